// What a net file holds reads back: every reader refuses numbers that no
// table can hold (so no table ever holds a NaN), every net the interface or a
// reader makes is written so that it reads back, and reading and writing
// again gives the same text, byte for byte, numbers and node order included.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/net_text.h"
#include "support/undated_streams.h"
#include "formats/foreign.h"
#include "formats/netwrite.h"
#include "model/bnet.h"
#include "tables/pottable.h"
#include "textio/fileutil.h"
#include "visual/vnet.h"

namespace {

std::string NetsDir() { return JOVIRA_NETS_DIR; }

// Where two texts first differ (the line of the difference), or "".
std::string FirstDifference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    size_t from = i == 0 ? std::string::npos : a.rfind('\n', i - 1);
    from = from == std::string::npos ? 0 : from + 1;
    return "[" + a.substr(from, 160) + "] vs [" + b.substr(from, 160) + "]";
}

// A NaN anywhere in the net's tables, findings or beliefs: the node's name.
std::string NodeHoldingNaN(const Bnet_bn& net) {
    const char* name = FirstNodeHoldingNaN(net);
    return name ? name : "";
}

class NetRoundTripTest : public UndatedStreamsTest {
protected:
    // Reads `text`, writes it, and reads and writes that twice more: the
    // three texts written are the same, and no read leaves an error.  The
    // first text written.
    std::string FixedPoint(const std::string& text, const std::string& what, int options = 0) {
        std::string written[3];
        std::string in = text;
        for (int i = 0; i < 3; ++i) {
            net_bn* net = Read(in, options);
            EXPECT_NE(net, nullptr) << what << " read " << i << ": " << LastErrorMesg();
            if (!net) return "";
            EXPECT_EQ(LastErrorNumber(), 0) << what << " read " << i << ": " << LastErrorMesg();
            EXPECT_EQ(NodeHoldingNaN(*net), "") << what << " read " << i;
            written[i] = Write(net);
            EXPECT_EQ(LastErrorNumber(), 0) << what << " write " << i << ": " << LastErrorMesg();
            DeleteNet_bn(net);
            ClearErrors_ihv(*env, XXX_ERR, false);
            in = written[i];
        }
        EXPECT_EQ(FirstDifference(written[0], written[1]), "") << what << ": first and second writing";
        EXPECT_EQ(FirstDifference(written[1], written[2]), "") << what << ": second and third writing";
        return written[0];
    }
    // Reads `text` (its errors allowed) and writes it; that text reads back
    // with no error and is written again identically.  The text written.
    std::string WrittenAfterAFaultyRead(const std::string& text, const std::string& what, int options = 16) {
        net_bn* net = Read(text, options);
        EXPECT_NE(net, nullptr) << what << ": " << LastErrorMesg();
        if (!net) return "";
        ClearErrors_ihv(*env, XXX_ERR, false);
        const std::string first = Write(net);
        DeleteNet_bn(net);
        net_bn* back = Read(first, 16);
        EXPECT_NE(back, nullptr) << what << ": " << LastErrorMesg();
        if (!back) return first;
        EXPECT_EQ(LastErrorNumber(), 0) << what << ": " << LastErrorMesg() << "\n" << first;
        EXPECT_EQ(FirstDifference(Write(back), first), "") << what;
        DeleteNet_bn(back);
        ClearErrors_ihv(*env, XXX_ERR, false);
        return first;
    }
    static std::string Node(const std::string& name, const std::string& body) {
        return "node " + name + " {\n" + body + "\t};\n";
    }
    static std::string Net(const std::string& nodes) {
        return "// ~->[DNET-1]->~\n\nbnet T {\nautoupdate = TRUE;\n" + nodes + "};\n";
    }
};

// ---- Numbers no table can hold ------------------------------------------------

// A root node A of two states with the given statement, and B below it.
std::string TwoNodes(const std::string& aStatement, const std::string& bProbs = "((0.2, 0.8), (0.3, 0.7))") {
    return "// ~->[DNET-1]->~\n\nbnet T {\nautoupdate = TRUE;\n"
           "node A {\n\tdiscrete = TRUE;\n\tstates = (a0, a1);\n\tkind = NATURE;\n\tchance = CHANCE;\n"
           "\tparents = ();\n" + aStatement + "\t};\n"
           "node B {\n\tdiscrete = TRUE;\n\tstates = (b0, b1);\n\tkind = NATURE;\n\tchance = CHANCE;\n"
           "\tparents = (A);\n\tprobs = " + bProbs + ";\n\t};\n};\n";
}

TEST_F(NetRoundTripTest, TheTextReaderRefusesWhatTheSettersRefuseWithItsPosition) {
    struct Case {
        const char* what;
        std::string text;
        int error;
        const char* mesg;   // a part of the message
    } cases[] = {
        {"probability 1e39", TwoNodes("\tprobs = (1e39, 0.5);\n"), -5900, "number 1e+39 for >-node 'A' is past the range of a float"},
        {"probability inf", TwoNodes("\tprobs = (inf, 0.5);\n"), -5900, "is not a finite number"},
        {"probability -1e39", TwoNodes("\tprobs = (0.5, -1e39);\n"), -5900, "past the range of a float"},
        {"probability -inf", TwoNodes("\tprobs = (0.5, -inf);\n"), -5900, "is not a finite number"},
        {"child row 1e39", TwoNodes("\tprobs = (0.5, 0.5);\n", "((0.2, 0.8), (1e39, 0.7))"), -5900, ">-node 'B'"},
        {"likelihood inf", TwoNodes("\tprobs = (0.5, 0.5);\n\tlikelihood = (inf, 1);\n"), -3318,
         "because it is greater than one (inf) at index 0"},
        {"likelihood 1e39", TwoNodes("\tprobs = (0.5, 0.5);\n\tlikelihood = (1, 1e39);\n"), -3318,
         "greater than one (1e+39) at index 1"},
        {"likelihood negative", TwoNodes("\tprobs = (0.5, 0.5);\n\tlikelihood = (-0.5, 1);\n"), -3318,
         "it has a negative value (-0.5) at index 0"},
        {"belief 1e39", TwoNodes("\tprobs = (0.5, 0.5);\n\tbelief = (1e39, 0);\n"), -5900, "past the range"},
        {"experience 1e39", TwoNodes("\tprobs = (0.5, 0.5);\n\tnumcases = 1e39;\n"), -5900, "past the range"},
    };
    for (const Case& c : cases) {
        net_bn* net = Read(c.text);
        ASSERT_NE(net, nullptr) << c.what << ": " << LastErrorMesg();
        EXPECT_EQ(LastError(), nullptr) << c.what << ": a net returned leaves warnings only";
        rept_hv* r = LatestReport(WARNING_ERR, c.error);
        ASSERT_NE(r, nullptr) << c.what << ": " << LastErrorMesg();
        EXPECT_NE(Mesg(r).find(c.mesg), std::string::npos) << c.what << ": " << Mesg(r);
        EXPECT_NE(Mesg(r).find("on line "), std::string::npos) << c.what << ": " << Mesg(r);
        Bnet_bn* bn = static_cast<Bnet_bn*>(net);
        EXPECT_EQ(NodeHoldingNaN(*bn), "") << c.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
        // Compiled, the net gives proper beliefs (the refused table counts
        // as missing) and no NaN.
        CompileNet_bn(net);
        ClearErrors_ihv(*env, XXX_ERR, false);
        for (const char* name : {"A", "B"}) {
            const float* b = GetNodeBeliefs_bn(GetNodeNamed_bn(name, net));
            if (!b) continue;
            EXPECT_FALSE(std::isnan(b[0]) || std::isnan(b[1])) << c.what << " " << name;
            EXPECT_NEAR((double)b[0] + b[1], 1.0, 1e-6) << c.what << " " << name;
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        DeleteNet_bn(net);
    }
}

TEST_F(NetRoundTripTest, ForeignReadersRefuseWhatNoTableCanHold) {
    struct Case {
        const char* what;
        int kind;
        std::string text;
        int error;
    } cases[] = {
        {"XML BIF 1e39", XML_BNET_FILETYPE,
         "<BIF VERSION=\"0.3\"><NETWORK><NAME>N</NAME>"
         "<VARIABLE TYPE=\"nature\"><NAME>A</NAME><OUTCOME>a0</OUTCOME><OUTCOME>a1</OUTCOME></VARIABLE>"
         "<DEFINITION><FOR>A</FOR><TABLE>1e39 0.5</TABLE></DEFINITION></NETWORK></BIF>",
         -5900},
        {"XML BIF inf", XML_BNET_FILETYPE,
         "<BIF VERSION=\"0.3\"><NETWORK><NAME>N</NAME>"
         "<VARIABLE TYPE=\"nature\"><NAME>A</NAME><OUTCOME>a0</OUTCOME><OUTCOME>a1</OUTCOME></VARIABLE>"
         "<DEFINITION><FOR>A</FOR><TABLE>0.5 inf</TABLE></DEFINITION></NETWORK></BIF>",
         -5900},
        {"Hugin 1e39", HUGIN_FILETYPE,
         "net { }\nnode A { states = (\"a0\" \"a1\"); }\npotential (A) { data = (1e39 0.5); }\n", -5900},
        {"Hugin inf", HUGIN_FILETYPE,
         "net { }\nnode A { states = (\"a0\" \"a1\"); }\npotential (A) { data = (inf 0.5); }\n", -5900},
        {"DSC 1e39", DSC_FILETYPE,
         "network N { }\nnode A { type : discrete [2] = { \"a0\", \"a1\" }; }\n"
         "probability ( A ) { 1e39, 0.5; }\n",
         -5901},
        {"DSC inf", DSC_FILETYPE,
         "network N { }\nnode A { type : discrete [2] = { \"a0\", \"a1\" }; }\n"
         "probability ( A ) { 0.5, inf; }\n",
         -5901},
    };
    for (const Case& c : cases) {
        Bnet_bn* net = ReadForeignNetText_hv(c.text.data(), (int64_t)c.text.size(), "n.x", c.kind);
        EXPECT_NE(LatestReport(ERROR_ERR, c.error), nullptr) << c.what << ": " << LastErrorMesg();
        EXPECT_NE(LastErrorMesg().find("line "), std::string::npos) << c.what << ": " << LastErrorMesg();
        if (net) {
            EXPECT_EQ(NodeHoldingNaN(*net), "") << c.what;
            // The row was not taken: A has no table of (1, 1.2e-38).
            Bnode_bn* a = net->findNodeNamed("A");
            if (a && a->rel.probs) {
                EXPECT_NE(a->rel.probs->data[0] * a->rel.probs->factor, 1.0f) << c.what;
            }
        }
        delete net;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// ---- Nets that read back -----------------------------------------------------

TEST_F(NetRoundTripTest, AFindingOnStatesFromADefineNodeReadsBack) {
    const std::string text =
        "// ~->[DNET-1]->~\n\nbnet T {\nautoupdate = TRUE;\n\n"
        "define node D {\n\tdiscrete = TRUE;\n\tstates = (lo, hi);\n\tkind = NATURE;\n\t};\n\n" +
        Node("N (D)", "\tdiscrete = TRUE;\n\tkind = NATURE;\n\tchance = CHANCE;\n\tparents = ();\n"
                      "\tprobs = (0.3, 0.7);\n\tevidence = hi;\n") +
        Node("M", "\tdiscrete = TRUE;\n\tnumstates = 3;\n\tkind = NATURE;\n\tchance = CHANCE;\n\tparents = ();\n"
                  "\tprobs = (0.25, 0.25, 0.5);\n\tevidence = #2;\n") +
        "};\n";
    const std::string written = FixedPoint(text, "define node finding");
    EXPECT_NE(written.find("evidence = hi;"), std::string::npos) << written;
    net_bn* net = Read(written);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(GetNodeFinding_bn(GetNodeNamed_bn("N", net)), 1);
    EXPECT_EQ(GetNodeFinding_bn(GetNodeNamed_bn("M", net)), 2);
    DeleteNet_bn(net);
}

TEST_F(NetRoundTripTest, ANodeThatIsItsOwnParentReadsBackWithItsTable) {
    net_bn* net = NewNet_bn("Loop", env);
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* b = NewNode_bn("B", 2, net);
    AddLink_bn(a, b);
    AddLink_bn(a, a);   // a cycle, reported, and made
    ClearErrors_ihv(*env, XXX_ERR, false);
    const float row0[2] = {0.1f, 0.9f}, row1[2] = {0.6f, 0.4f};
    const int s0[1] = {0}, s1[1] = {1};
    SetNodeProbs_bn(a, s0, row0);
    SetNodeProbs_bn(a, s1, row1);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string text = Write(net);
    DeleteNet_bn(net);
    EXPECT_NE(text.find("parents = (A);"), std::string::npos) << text;
    const std::string again = FixedPoint(text, "self parent");
    EXPECT_EQ(again, text);
    net = Read(text);
    ASSERT_NE(net, nullptr);
    node_bn* a2 = GetNodeNamed_bn("A", net);
    ASSERT_EQ(LengthNodeList_bn(GetNodeParents_bn(a2)), 1);
    EXPECT_EQ(NthNode_bn(GetNodeParents_bn(a2), 0), a2);
    EXPECT_FLOAT_EQ(GetNodeProbs_bn(a2, s1)[0], 0.6f);
    // Beliefs of a net with a cycle fail, and the count says so: a host
    // reading that many entries of the stand-in vector would overrun it.
    int count = 99;
    GetNodeBeliefs2_bn(a2, &count);
    EXPECT_EQ(count, -1);
    EXPECT_LT(LastErrorNumber(), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

// A node takes a field from the first node of its inherit list that has it,
// when its shape takes the value; the file written from it must give it the
// same.  B's discreteness differs from A's (which A got only after B
// inherited from it): B keeps the state names it holds, written.  A, whose
// discreteness is settled only after its list was searched (the define
// node's failed), takes W's state names once it is settled, as the file
// written from it will.
TEST_F(NetRoundTripTest, InheritedFieldsAreWrittenAsTheReaderTakesThem) {
    struct Case {
        const char* what;
        const char* wDiscrete;   // W's discrete statement
        const char* node;        // a node whose state names are checked
    };
    const Case cases[] = {
        {"shape differs from the first source", "", "B"},
        {"discreteness settled after inheriting", "\tdiscrete = TRB9UE;\n", "A"},
    };
    for (const Case& c : cases) {
        const std::string text =
            "// ~->[DNET-1]->~\n\nbnet Inh {\nautoupdate = TRUE;\n"
            "define node W {\n" + std::string(c.wDiscrete) +
            "\tstates = (sun, rain);\n\tkind = NATURE;\n\tparents = ();\n\t};\n"
            "node A (W) {\n\ttitle = \"a\";\n\t};\n"
            "node B (A, W) {\n\tparents = (A);\n\tprobs = ((0.5, 0.5), (0.1, 0.9));\n\t};\n};\n";
        for (int options : {0, 16}) {
            const std::string written = WrittenAfterAFaultyRead(text, c.what, options);
            net_bn* net = Read(written, options);
            ASSERT_NE(net, nullptr) << c.what;
            node_bn* n = GetNodeNamed_bn(c.node, net);
            ASSERT_NE(n, nullptr) << c.what;
            ASSERT_EQ(GetNodeNumberStates_bn(n), 2) << c.what;
            EXPECT_STREQ(GetNodeStateName_bn(n, 0), "sun") << c.what << "\n" << written;
            EXPECT_STREQ(GetNodeStateName_bn(n, 1), "rain") << c.what << "\n" << written;
            ClearErrors_ihv(*env, XXX_ERR, false);
            DeleteNet_bn(net);
        }
    }
}

// Define nodes are written before ordinary nodes, so a define node that
// inherits from an ordinary node read before it writes what it took from
// it and names only define nodes in its list: the file reads back.
TEST_F(NetRoundTripTest, ADefineNodeInheritingFromAnOrdinaryNodeWritesWhatItTook) {
    const std::string text =
        "// ~->[DNET-1]->~\n\nbnet T {\nautoupdate = TRUE;\n"
        "define node W {\n\tkind = NATURE;\n\t};\n" +
        Node("N", "\tdiscrete = TRUE;\n\tstates = (lo, hi);\n\tkind = NATURE;\n\tchance = CHANCE;\n"
                  "\tparents = ();\n\tprobs = (0.3, 0.7);\n") +
        "define node D (N, W) {\n\t};\n" +
        Node("M (D)", "\tkind = NATURE;\n\tchance = CHANCE;\n\tparents = ();\n\tprobs = (0.4, 0.6);\n") +
        "};\n";
    const std::string written = WrittenAfterAFaultyRead(text, "define from ordinary", 0);
    EXPECT_NE(written.find("define node D (W) {"), std::string::npos) << written;
    net_bn* net = Read(written);
    ASSERT_NE(net, nullptr);
    node_bn* m = GetNodeNamed_bn("M", net);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(GetNodeNumberStates_bn(m), 2);
    EXPECT_STREQ(GetNodeStateName_bn(m, 1), "hi") << written;
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

// A function table of values whose entries are all impossible reads back as
// a table of values (not of states), on every kind of node that holds one.
TEST_F(NetRoundTripTest, AFunctionTableOfImpossibleValuesReadsBackAsValues) {
    struct Case {
        const char* what;
        const char* head;   // the statements before `parents`
    };
    const Case cases[] = {
        {"continuous nature", "\tdiscrete = FALSE;\n\tkind = NATURE;\n"},
        {"utility", "\tdiscrete = FALSE;\n\tkind = UTILITY;\n"},
    };
    for (const Case& c : cases) {
        const std::string text = Net(Node("A", "\tdiscrete = TRUE;\n\tstates = (a0, a1);\n\tkind = NATURE;\n"
                                               "\tparents = ();\n\tprobs = (0.3, 0.7);\n") +
                                     Node("F", std::string(c.head) +
                                                   "\tparents = (A);\n\tfunctable = (1e-32, @imposs);\n"));
        const std::string written = FixedPoint(text, c.what);
        net_bn* net = Read(written);
        ASSERT_NE(net, nullptr) << c.what;
        node_bn* f = GetNodeNamed_bn("F", net);
        ASSERT_NE(f, nullptr) << c.what;
        for (int s = 0; s < 2; ++s) {
            const int states[1] = {s};
            EXPECT_FLOAT_EQ((float)GetNodeFuncReal_bn(f, states), 1e-32f) << c.what << " row " << s << "\n" << written;
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        DeleteNet_bn(net);
    }
}

// A `numstates` statement that disagrees with the count a state list gave
// fails and leaves that count settled, so the names are checked (and
// repaired) as on any node: the file written then reads back cleanly,
// whether the node defines others or not.
TEST_F(NetRoundTripTest, ANumstatesThatDisagreesWithItsStateListLeavesTheListsCount) {
    for (const char* head : {"define node W", "node W"}) {
        const std::string text = Net(std::string(head) +
                                     " {\n\tdiscrete = TRUE;\n\tstates = (su#n, rain);\n\tkind = NATURE;\n"
                                     "\tnumstates = 3;\n\tparents = ();\n\t};\n");
        net_bn* net = Read(text, 16);
        ASSERT_NE(net, nullptr) << head;
        EXPECT_NE(LatestReport(WARNING_ERR, -2949), nullptr) << head;
        EXPECT_NE(LatestReport(WARNING_ERR, -3275), nullptr) << head << ": the names are checked";
        EXPECT_EQ(LastError(), nullptr) << head;
        ClearErrors_ihv(*env, XXX_ERR, false);
        DeleteNet_bn(net);
        const std::string written = WrittenAfterAFaultyRead(text, head);
        EXPECT_EQ(written.find('#'), std::string::npos) << head << "\n" << written;
    }
}

// A statement of a visual block that fails leaves its field as it was and
// the statements around it are read, whatever made it fail: a word that is
// no value (thrown by the value reader, in a field or a nodeset style), or a
// list that runs on; the net is written so that it reads back cleanly.
TEST_F(NetRoundTripTest, AVisualStatementThatFailsKeepsItsFieldAndTheBlockReadsBack) {
    struct Case {
        const char* what;
        const char* statement;
        const char* gone;   // a part of the failing statement
        bool after;         // the statements after it are read
    };
    const Case cases[] = {
        {"usegrid word", "usegrid = MAYBE_NOT;", "MAYBE_NOT", true},
        {"integer word", "NodeMaxNumEntries = many;", "many", true},
        {"nodeset style of a word", "NodeSet S {BuiltIn = 1; Color = red;};", "NodeSet S", true},
        {"unclosed list", "drawingbounds = (1200, 9ltIn = 1;", "1200", true},
        {"unclosed bracket after a style's name", "NodeSet Nod// [x;", "NodeSet Nod ", true},
    };
    for (const Case& c : cases) {
        const std::string text =
            "// ~->[DNET-1]->~\n\nbnet N {\nautoupdate = TRUE;\n\nvisual V1 {\n"
            "\tdefdispform = LABELBOX;\n\tresolution = 73;\n\t" + std::string(c.statement) +
            "\n\tmagnification = 2;\n\t};\n\n" +
            Node("A", "\tdiscrete = TRUE;\n\tstates = (a0, a1);\n\tkind = NATURE;\n\tparents = ();\n"
                      "\tprobs = (0.3, 0.7);\n\tvisual V1 {\n\t\tcenter = (100, 50);\n\t\t};\n") +
            "};\n";
        const std::string written = WrittenAfterAFaultyRead(text, c.what);
        EXPECT_EQ(written.find(c.gone), std::string::npos) << c.what << "\n" << written;
        EXPECT_NE(written.find("resolution = 73;"), std::string::npos) << c.what << "\n" << written;
        EXPECT_NE(written.find("center = (100, 50);"), std::string::npos) << c.what << "\n" << written;
        EXPECT_EQ(written.find("magnification = 2;") != std::string::npos, c.after) << c.what << "\n" << written;
    }
}

// ---- Fixed points --------------------------------------------------------------

TEST_F(NetRoundTripTest, FloatsAreWrittenSoThatTheyReadBackBitForBit) {
    // Rows of floats that need eight or nine digits, rows that sum to one
    // only within float rounding, and small and huge counts.
    std::mt19937 gen(35);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::string rows;
    std::vector<float> expect;
    for (int r = 0; r < 64; ++r) {
        float p = u(gen);
        if (r % 8 == 0) p = std::nextafter(1.0f / 3, 1.0f);
        const float q = 1.0f - p;
        rows += (r ? ", " : "") + std::string("(");
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.9g, %.9g)", (double)p, (double)q);
        rows += buf;
        expect.push_back(p);
        expect.push_back(q);
    }
    // A of 64 states feeds B: one row of B per state of A.
    std::string states;
    for (int i = 0; i < 64; ++i) states += (i ? ", s" : "s") + std::to_string(i);
    std::string aProbs = "(";
    for (int i = 0; i < 64; ++i) aProbs += (i ? ", " : "") + std::string("0.015625");
    aProbs += ")";
    const std::string text = Net(
        Node("A", "\tdiscrete = TRUE;\n\tstates = (" + states + ");\n\tkind = NATURE;\n\tchance = CHANCE;\n"
                  "\tparents = ();\n\tprobs = " + aProbs + ";\n") +
        Node("B", "\tdiscrete = TRUE;\n\tstates = (b0, b1);\n\tkind = NATURE;\n\tchance = CHANCE;\n"
                  "\tparents = (A);\n\tprobs = (" + rows + ");\n\tlikelihood = (0.123456791, 1);\n"));
    const std::string written = FixedPoint(text, "floats");
    net_bn* net = Read(written);
    ASSERT_NE(net, nullptr);
    node_bn* b = GetNodeNamed_bn("B", net);
    const float* table = GetNodeProbs_bn(b, nullptr);
    ASSERT_NE(table, nullptr);
    int moved = 0;
    for (size_t i = 0; i < expect.size(); ++i) moved += table[i] != expect[i];
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(GetNodeLikelihood_bn(b)[0], 0.123456791f);
    DeleteNet_bn(net);
}

// Every public net, in every format with a reader, read and written as a text
// net, read and written again, gives the same text each time.
TEST_F(NetRoundTripTest, EveryPublicNetIsAFixedPointOfReadingAndWriting) {
    struct Kind {
        const char* sub;
        const char* ext;
        int kind;
    } kinds[] = {{"/net/", ".net", HUGIN_FILETYPE},
                 {"/xmlbif/", ".xml", XML_BNET_FILETYPE},
                 {"/dsc/", ".dsc", DSC_FILETYPE}};
    int seen = 0;
    for (const Kind& k : kinds) {
        const std::string dir = NetsDir() + k.sub;
        for (const std::string& f : FilesIn(dir, k.ext)) {
            ++seen;
            ClearErrors_ihv(*env, XXX_ERR, false);
            Bnet_bn* n = ReadForeignNetFile_hv((dir + f).c_str(), k.kind, false);
            ASSERT_NE(n, nullptr) << f << ": " << LastErrorMesg();
            EXPECT_EQ(NodeHoldingNaN(*n), "") << f;
            const std::string first = Write(static_cast<net_bn*>(n));
            delete n;
            EXPECT_EQ(LastErrorNumber(), 0) << f << ": " << LastErrorMesg();
            // With the visual blocks read, as a window reads them.
            FixedPoint(first, f, 16);
        }
    }
    EXPECT_GT(seen, 0) << "no public networks in " << NetsDir();
}

}  // namespace

namespace {

std::string SeedsDir(const char* target) { return std::string(JOVIRA_TEST_DATA_DIR) + "/../../fuzz/seeds/" + target; }

std::string FileText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The fuzz target's check, on the nets of its seeds (those it once failed
// on among them): a net read, even with errors, is written so that it reads
// back with none and is written again identically.
// A net with directed cycles (which compiling refuses) is written in the
// order it was read in once ordered: the order of its cycles' nodes no
// longer changes from one save to the next.  (The file is a faulty one a
// fuzz run found; its net has a cycle of two nodes.)
TEST_F(NetRoundTripTest, ANetWithCyclesIsWrittenInOneOrder) {
    const std::string text = FileText(SeedsDir("fuzz_netread") + "/cycle-written-in-two-orders.dne");
    ASSERT_FALSE(text.empty());
    std::string written[3];
    std::string in = text;
    for (int i = 0; i < 3; ++i) {
        net_bn* net = Read(in, 16);
        ASSERT_NE(net, nullptr) << "read " << i << ": " << LastErrorMesg();
        written[i] = Write(net);
        // Saving twice in a row gives the same text too.
        EXPECT_EQ(FirstDifference(Write(net), written[i]), "") << "second save of read " << i;
        DeleteNet_bn(net);
        ClearErrors_ihv(*env, XXX_ERR, false);
        in = written[i];
    }
    EXPECT_EQ(FirstDifference(written[0], written[1]), "");
    EXPECT_EQ(FirstDifference(written[1], written[2]), "");
}

// Input placeholders stand where the file puts them, so reading and writing
// keep their order: two before their child (they swapped at each reading),
// and one after its child on a delayed link, which the order does not
// follow (the copy of a node linked twice with delays is written so), in
// nets of one and of two delay dimensions, a delay of 0 in the second.
TEST_F(NetRoundTripTest, InputPlaceholdersStandWhereTheFileWritesThem) {
    const std::string param = "\tdiscrete = TRUE;\n\tstates = (a0, a1);\n\tkind = DISCONNECTED;\n";
    auto child = [](const char* parents, const char* delays) {
        return Node("B", std::string("\tdiscrete = TRUE;\n\tstates = (b0, b1);\n\tkind = NATURE;\n\tparents = ") +
                             parents + ";\n" + (delays ? std::string("\tdelays = ") + delays + ";\n" : ""));
    };
    auto P = [&](const char* name) { return "param " + std::string(name) + " {\n" + param + "\t};\n"; };
    struct Case {
        const char* what;
        std::string nodes;
        std::vector<const char*> order;   // the blocks' names as written
    } cases[] = {
        {"two before their child", P("X1") + P("X2") + child("(X1, X2)", nullptr), {"X1", "X2", "B"}},
        {"two in the other order", P("X2") + P("X1") + child("(X1, X2)", nullptr), {"X2", "X1", "B"}},
        {"one after its child, one dimension", P("X1") + child("(X1, X2)", "(\n\t\t(0),\n\t\t(2))") + P("X2"),
         {"X1", "B", "X2"}},
        {"one after its child, second delay 0", P("X1") + child("(X1, X2)", "(\n\t\t(1, 0),\n\t\t(2, 0))") + P("X2"),
         {"X1", "B", "X2"}},
    };
    for (const Case& c : cases) {
        const std::string written = FixedPoint(Net(c.nodes), c.what);
        size_t at = 0;
        for (const char* name : c.order) {
            const size_t found = written.find(std::string(" ") + name + " {\n", at);
            ASSERT_NE(found, std::string::npos) << c.what << ": " << name << " out of place\n" << written;
            at = found;
        }
    }
}

// A placeholder given parents loses them when read (it stands for a parent
// and has none); the parents lose it as a child too, so that saving, which
// drops the placeholder as unused, leaves no child list naming it.
TEST_F(NetRoundTripTest, APlaceholderGivenParentsLeavesNoParentNamingIt) {
    const std::string param = "\tdiscrete = TRUE;\n\tstates = (a0, a1);\n\tkind = DISCONNECTED;\n";
    const std::string p = Node("P", "\tdiscrete = TRUE;\n\tstates = (p0, p1);\n\tkind = NATURE;\n\tparents = ();\n");
    for (const char* parents : {"(P)", "(X, P)", "(P, X)"}) {
        const std::string x = "param X {\n" + param + "\tparents = " + parents + ";\n\t};\n";
        const std::string written = WrittenAfterAFaultyRead(Net(p + x), parents);
        EXPECT_EQ(written.find("param X"), std::string::npos) << parents << "\n" << written;
    }
}

// A node whose table turns out deterministic when the net is saved is drawn
// as deterministic (a size of its own) in the file: a link bent from it ends
// on its edge as reading the file back lays it, so the text is a fixed point.
TEST_F(NetRoundTripTest, ANodeSettledDeterministicOnSavingIsDrawnSoInTheFile) {
    const std::string p = Node("P", "\tdiscrete = TRUE;\n\tstates = (p0, p1);\n\tkind = NATURE;\n\tparents = ();\n"
                                    "\tprobs = (0, 1);\n\tvisual V1 {\n\t\t};\n");
    const std::string c = Node("C", "\tdiscrete = TRUE;\n\tstates = (c0, c1);\n\tkind = NATURE;\n\tparents = (P);\n"
                                    "\tprobs = ((0.9, 0.1), (0.2, 0.8));\n");
    const std::string drawn = "Vnet V2 {\n\trealnet = T;\n\tnode C {\n\t\tlink 1 {\n"
                              "\t\t\tpath = ((60, 40), (120, 140), (200, 150));\n\t\t\t};\n\t\t};\n\t};\n";
    const std::string text = "// ~->[DNET-1]->~\n\nbnet T {\nautoupdate = TRUE;\nvisual V1 {\n\t};\n" + p + c + "};\n\n" + drawn;
    const std::string written = FixedPoint(text, "settled on saving", 16);
    EXPECT_NE(written.find("chance = DETERMIN"), std::string::npos) << written;
}

// A placeholder is written without a parents statement; a drawing block of
// its own is read all the same (it asked for the parents statement first),
// so the text reads back without an error and is written again the same.
TEST_F(NetRoundTripTest, APlaceholderWithADrawingOfItsOwnReadsBack) {
    const std::string x = "param X {\n\tdiscrete = TRUE;\n\tstates = (a0, a1);\n\tkind = DISCONNECTED;\n"
                          "\tvisual V1 {\n\t\tcenter = (282, 78);\n\t\tdispform = ABSENT;\n\t\t};\n\t};\n";
    const std::string b = Node("B", "\tdiscrete = TRUE;\n\tstates = (b0, b1);\n\tkind = NATURE;\n\tparents = (X);\n"
                                    "\tvisual V1 {\n\t\tcenter = (60, 78);\n\t\t};\n");
    const std::string text = "// ~->[DNET-1]->~\n\nbnet T {\nautoupdate = TRUE;\nvisual V1 {\n\t};\n" + x + b + "};\n";
    const std::string written = FixedPoint(text, "placeholder drawn", 16);
    EXPECT_NE(written.find("\tvisual V1 {\n\t\tcenter = (282, 78);\n\t\tdispform = ABSENT;"), std::string::npos) << written;
}

// Levels the check replaces take with them a real finding read against
// them: kept, it was written as a value outside the new levels, which the
// reader refuses.
TEST_F(NetRoundTripTest, ARealFindingGoesWithTheLevelsItWasReadAgainst) {
    for (const char* finding : {"[2, 2]", "2", "3+-1"}) {
        const std::string t = Node("Temp", "\tdiscrete = FALSE;\n\tlevels = (-INFINITY, 200, 0.5, INFINITY);\n"
                                           "\tkind = NATURE;\n\tparents = ();\n\tFinding = " + std::string(finding) + ";\n");
        const std::string written = WrittenAfterAFaultyRead(Net(t), finding);
        EXPECT_EQ(written.find("value ="), std::string::npos) << finding << "\n" << written;
    }
}

// A placeholder that only a define node names is in use: saving keeps it,
// and the define node does not name a freed node.
TEST_F(NetRoundTripTest, APlaceholderNamedOnlyByADefineNodeIsKept) {
    const std::string x = "param X {\n\tdiscrete = TRUE;\n\tstates = (a0, a1);\n\tkind = DISCONNECTED;\n\t};\n";
    const std::string w = "define " + Node("W", "\tdiscrete = TRUE;\n\tstates = (w0, w1);\n\tkind = NATURE;\n"
                                                "\tparents = (X);\n");
    const std::string written = WrittenAfterAFaultyRead(Net(x + w), "define node's placeholder");
    EXPECT_NE(written.find("param X"), std::string::npos) << written;
}

// A node labelled by a title wider than the largest drawing is measured no
// wider than the drawing: the file reads back with no error and is written
// again the same.
TEST_F(NetRoundTripTest, ANodeWithATitleWiderThanAnyDrawingReadsBack) {
    const std::string a = Node("A", "\tdiscrete = TRUE;\n\tstates = (a0, a1);\n\tkind = NATURE;\n\tparents = ();\n"
                                    "\ttitle = \"" + std::string(4000, 'W') + "\";\n\tvisual V1 {\n\t\t};\n");
    const std::string text = "// ~->[DNET-1]->~\n\nbnet T {\nautoupdate = TRUE;\nvisual V1 {\n\tnodelabeling = TITLE;\n\t};\n" +
                             a + "};\n";
    FixedPoint(text, "long title", 16);
    net_bn* net = Read(text, 16);
    ASSERT_NE(net, nullptr);
    Vnode_hv* vn = GetVnode(GetNodeNamed_bn("A", net), nullptr);
    ASSERT_NE(vn, nullptr);
    EXPECT_GT(vn->size.x, 1000);
    EXPECT_LE(vn->bounds.right, 16383);
    DeleteNet_bn(net);
}

// A node whose array of state names holds no name (every entry left null)
// has unnamed states, as one without the array has: the net is written
// without an error or a warning, the states stay unnamed in the net and in
// the file (its count written), and the text reads back as the same net.
TEST_F(NetRoundTripTest, StatesWhoseNamesAreAllMissingAreWrittenUnnamed) {
    net_bn* net = NewNet_bn("Unnamed", nullptr);
    ASSERT_NE(net, nullptr);
    node_bn* a = NewNode_bn("A", 3, net);
    node_bn* b = NewNode_bn("B", 2, net);
    ASSERT_TRUE(a && b);
    ASSERT_GE(AddLink_bn(a, b), 0);
    a->var.statenames = new char*[3]();
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string first = Write(net);
    EXPECT_EQ(LatestNumber(WARNING_ERR), 0) << Mesg(LatestReport(WARNING_ERR));
    EXPECT_NE(first.find("\tnumstates = 3;\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("s0"), std::string::npos) << first;
    for (int s = 0; s < 3; ++s) EXPECT_EQ(a->var.statenames[s], nullptr) << "state " << s << ": saving changed the net";
    // A file takes the same text.
    const std::string path = Path("unnamed.dne");
    stream_hv* file = Keep(NewFileStream_hv(path.c_str(), env, nullptr));
    WriteNet_bn(net, file);
    EXPECT_EQ(LatestNumber(WARNING_ERR), 0) << Mesg(LatestReport(WARNING_ERR));
    EXPECT_EQ(ReadFile(path), first);
    net_bn* back = Read(first, 16);
    ASSERT_NE(back, nullptr) << LastErrorMesg();
    EXPECT_EQ(LatestNumber(WARNING_ERR), 0) << Mesg(LatestReport(WARNING_ERR));
    node_bn* a2 = GetNodeNamed_bn("A", back);
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(GetNodeNumberStates_bn(a2), 3);
    for (int s = 0; s < 3; ++s) EXPECT_STREQ(GetNodeStateName_bn(a2, s), GetNodeStateName_bn(a, s)) << "state " << s;
    EXPECT_EQ(FirstDifference(Write(back), first), "");
    DeleteNet_bn(back);
    DeleteNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(NetRoundTripTest, TheNetReaderSeedsReadBackAfterWriting) {
    const std::string dir = SeedsDir("fuzz_netread");
    int seen = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            ++seen;
            const std::string text = FileText(dir + "/" + e->d_name);
            for (int options : {0, 16}) {
                net_bn* net = Read(text, options);
                // What evaluating the net's link delays reports comes again
                // with every reading of the same net.
                const int delayError = LastErrorNumber() == -2531 ? -2531 : 0;
                ClearErrors_ihv(*env, XXX_ERR, false);
                if (!net) continue;
                const std::string what = std::string(e->d_name) + " options " + std::to_string(options);
                const std::string first = Write(net);
                DeleteNet_bn(net);
                ClearErrors_ihv(*env, XXX_ERR, false);
                net_bn* back = Read(first, 16);
                ASSERT_NE(back, nullptr) << what << ": " << LastErrorMesg();
                EXPECT_EQ(LastErrorNumber(), delayError) << what << ": " << LastErrorMesg() << "\n" << first;
                EXPECT_EQ(FirstDifference(Write(back), first), "") << what;
                DeleteNet_bn(back);
                ClearErrors_ihv(*env, XXX_ERR, false);
            }
        }
        closedir(d);
    }
    EXPECT_GT(seen, 0);
}

// A state named with a leading '_' (legal) is found by name in a table of
// states, as the Ergo reader's net with such a state is written.
TEST_F(NetRoundTripTest, AStateNameStartingWithAnUnderscoreReadsBackInAFunctionTable) {
    const std::string seed = FileText(SeedsDir("fuzz_dxergo") + "/ergo-state-name-underscore");
    ASSERT_GT(seed.size(), 1u);
    Bnet_bn* ergo = ReadForeignNetText_hv(seed.data() + 1, (int64_t)seed.size() - 1, "seed.erg", ERGO_FILETYPE);
    ClearErrors_ihv(*env, XXX_ERR, false);
    if (ergo) {
        const std::string first = Write(ergo);
        delete ergo;
        FixedPoint(first, "ergo seed", 16);
    }
    const std::string text = Net(
        Node("A", "\tdiscrete = TRUE;\n\tstates = (_low, _high);\n\tkind = NATURE;\n\tchance = CHANCE;\n"
                  "\tparents = ();\n\tprobs = (0.5, 0.5);\n") +
        Node("B", "\tdiscrete = TRUE;\n\tstates = (_x, y);\n\tkind = NATURE;\n\tchance = DETERMIN;\n"
                  "\tparents = (A);\n\tfunctable = (_x, y);\n"));
    const std::string written = FixedPoint(text, "underscore states");
    EXPECT_NE(written.find("_x"), std::string::npos) << written;
}

}  // namespace
