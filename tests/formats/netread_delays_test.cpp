// Link delays, persistence, units and findings as text in net files, and
// what reading a net does once its text is read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "netfile_fixture.h"
#include "equations/eqncontext.h"
#include "formats/netfile.h"
#include "formats/netread.h"
#include "textio/inchannel.h"
#include "textio/stream.h"
#include "visual/vnet.h"

namespace {

class NetDelaysTest : public NetFileTest {
protected:
    std::unique_ptr<Bnet_bn> read;

    Bnet_bn* Read(const std::string& text) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        InChannel_CString_hv ch(text.c_str(), (int64_t)text.size(), "test.dne");
        BNParseControl control;
        read.reset(ParseBnetFile(ch, control, env));
        return read.get();
    }
    // Reads through a memory stream with everything done after the text.
    Bnet_bn* ReadStream(const std::string& text, int mode) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        stream_hv* s = NewMemoryStream_hv("mem.dne", env, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        read.reset(ReadBnet(*s, mode, false, true));
        DeleteStream_hv(s);
        return read.get();
    }
    static std::string Net(const std::string& body) { return "// ~->[DNET-1]->~\nbnet N {\n" + body + "};\n"; }
    Bnode_bn* Node(const char* name) {
        if (!read) return nullptr;
        for (Bnode_bn* n : read->nodes)
            if (std::strcmp(n->getName(), name) == 0) return n;
        return nullptr;
    }
    static std::string Eqn(const exprn_hv* e) {
        if (!e) return "(none)";
        char* t = ToNewString(e, nullptr);
        std::string s = t;
        delete[] t;
        return s;
    }
    // A time-delay net of one dimension: A -> B with a delay of 2 and B
    // persisting 5; C -> B undelayed.
    void BuildDelayed() {
        net->numdimensions = 1;
        Bnode_bn* a = net->newNode("A", 2);
        Names(a, {"a0", "a1"});
        Probs(a, {0.3f, 0.7f});
        Bnode_bn* c = net->newNode("C", 2);
        Probs(c, {0.5f, 0.5f});
        Bnode_bn* b = net->newNode("B", 2);
        Names(b, {"b0", "b1"});
        Link(a, b);
        Link(c, b);
        Probs(b, {0.1f, 0.9f, 0.4f, 0.6f, 0.5f, 0.5f, 0.2f, 0.8f});
        b->delayeqns = new exprn_hv*[2]{new exprnn_hv(2), nullptr};
        b->persisteqns = new exprn_hv*[1]{new exprnn_hv(5)};
        for (Bnode_bn* n : net->nodes) n->docn.whenchanged = EmptyNode_bn->docn.whenchanged;
    }
};

const char* const kParents =
    "node A {discrete = TRUE; states = (a0, a1); kind = NATURE; parents = ();};\n"
    "node C {discrete = TRUE; numstates = 2; kind = NATURE; parents = ();};\n";

TEST_F(NetDelaysTest, DelaysAndPersistenceAreWrittenAndReadBackExactly) {
    BuildDelayed();
    const std::string text = Text(*net);
    EXPECT_NE(text.find("numdimensions = 1;\n"), std::string::npos) << text;
    // One vector per parent, a missing delay as 0.
    EXPECT_NE(text.find("\tdelays = (\n\t\t(2),\n\t\t(0));\n\tpersist = (5);\n"), std::string::npos) << text;
    ASSERT_NE(Read(text), nullptr);
    EXPECT_EQ(LatestReport(WARNING_ERR), nullptr) << Mesg(LatestReport(WARNING_ERR));
    Bnode_bn* b = Node("B");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->delayeqns, nullptr);
    EXPECT_EQ(Eqn(b->delayeqns[0]), "2");
    EXPECT_EQ(Eqn(b->delayeqns[1]), "0");
    ASSERT_NE(b->persisteqns, nullptr);
    EXPECT_EQ(Eqn(b->persisteqns[0]), "5");
    EXPECT_EQ(Text(*read), text);
    // Nodes without delays write neither statement.
    EXPECT_EQ(Node("A")->delayeqns, nullptr);
    EXPECT_EQ(text.find("persist", text.find("node A")), text.find("persist = (5)"));
}

TEST_F(NetDelaysTest, DelaysBeforeTheParentsWaitForThemAndLeaveWhenTheyDiffer) {
    // Stated before the parents, in the block of a node whose parent comes later.
    ASSERT_NE(Read(Net("node B {discrete = TRUE; states = (b0, b1); kind = NATURE;\n"
                       "  delays = ((1, 0), (2, 3)); parents = (A, C);};\n" +
                       std::string(kParents))),
              nullptr);
    Bnode_bn* b = Node("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(read->numdimensions, 2);
    ASSERT_NE(b->delayeqns, nullptr);
    EXPECT_EQ(Eqn(b->delayeqns[0]) + Eqn(b->delayeqns[1]) + Eqn(b->delayeqns[2]) + Eqn(b->delayeqns[3]), "1023");
    // Two vectors but one parent: the parents stay, the delays go.
    ASSERT_NE(Read(Net(std::string(kParents) + "node B {discrete = TRUE; numstates = 2; kind = NATURE;\n"
                                               "  delays = ((1), (2)); parents = (A);};\n")),
              nullptr);
    EXPECT_NE(LatestReport(ERROR_ERR, -3403), nullptr);
    ASSERT_NE(Node("B"), nullptr);
    EXPECT_EQ(Node("B")->preds.num(), 1);
    EXPECT_EQ(Node("B")->delayeqns, nullptr);
    // A parents list that never reads leaves no delays behind either.
    ASSERT_NE(Read(Net("node B {discrete = TRUE; numstates = 2; kind = NATURE;\n"
                       "  delays = ((1)); parents = (Nowhere);};\n")),
              nullptr);
    ASSERT_NE(Node("B"), nullptr);
    EXPECT_EQ(Node("B")->preds.num(), 0);
    EXPECT_EQ(Node("B")->delayeqns, nullptr);
}

TEST_F(NetDelaysTest, BadDelaysAndPersistenceAreRefusedWithTheirNumbers) {
    struct Case {
        const char* statements;
        int number;
    } cases[] = {
        {"delays = 1;", -2958},
        {"delays = (1);", -2959},
        {"delays = ((1 +));", -3342},
        {"delays = ((sqrt ()));", -3342},
        {"delays = ((true));", -3024},
        {"delays = ((1;", -2960},
        {"delays = ((1), (1, 2));", -2961},
        {"delays = ((1) (2));", -2962},
        {"delays = ((1)(2));", -2962},
        {"numdimensions = 2; delays = ((1), (1));", -2963},
        {"delays = ((1), (1), (1));", -2964},
        {"persist = 1;", -2965},
        {"persist = (y *);", -3343},
        {"persist = (false);", -3026},
        {"persist = (1;", -2966},
        {"persist = (1 2);", -3343},
        {"numdimensions = 3; persist = (1, 2);", -2967},
        {"persist = (\"text\");", -3343},
    };
    for (const Case& c : cases) {
        std::string body = std::string(kParents) + "node B {discrete = TRUE; numstates = 2; kind = NATURE; parents = (A, C);\n";
        std::string stmts = c.statements;
        // Net statements go before the nodes.
        std::string netPart;
        if (stmts.rfind("numdimensions", 0) == 0) {
            const size_t semi = stmts.find(';');
            netPart = stmts.substr(0, semi + 1) + "\n";
            stmts = stmts.substr(semi + 1);
        }
        ASSERT_NE(Read(Net(netPart + body + stmts + "\n};\n")), nullptr) << c.statements;
        EXPECT_NE(LatestReport(NOTICE_ERR, c.number), nullptr)
            << c.statements << ": " << Mesg(LatestReport(NOTICE_ERR));
        Bnode_bn* b = Node("B");
        ASSERT_NE(b, nullptr) << c.statements;
        EXPECT_EQ(b->delayeqns, nullptr) << c.statements;
        EXPECT_EQ(b->persisteqns, nullptr) << c.statements;
        Text(*read);   // sizes agree with the net's dimensions (ASan)
    }
    // Empty lists store nothing and report nothing.
    ASSERT_NE(Read(Net(std::string(kParents) +
                       "node B {discrete = TRUE; numstates = 2; kind = NATURE; parents = (A, C); delays = (); persist = ();};\n")),
              nullptr);
    EXPECT_EQ(LatestReport(WARNING_ERR), nullptr) << Mesg(LatestReport(WARNING_ERR));
    EXPECT_EQ(Node("B")->delayeqns, nullptr);
    EXPECT_EQ(Node("B")->persisteqns, nullptr);
    // An expression ends at its own list's ',' or ')', past its own
    // parentheses; file comments inside count as blanks.
    const std::string head =
        std::string(kParents) + "node B {discrete = TRUE; numstates = 2; kind = NATURE; parents = (A, C);\n";
    ASSERT_NE(Read(Net(head + "  delays = ((-1.5e0 // late\n), (3)); persist = (INFINITY);};\n")), nullptr);
    EXPECT_EQ(LatestReport(WARNING_ERR), nullptr) << Mesg(LatestReport(WARNING_ERR));
    ASSERT_NE(Node("B")->delayeqns, nullptr);
    EXPECT_EQ(Eqn(Node("B")->delayeqns[0]), "-1.5");
    EXPECT_EQ(Eqn(Node("B")->delayeqns[1]), "3");
    ASSERT_NE(Read(Net(head + "  delays = (((2)), (3)); persist = (INFINITY);};\n")), nullptr);
    EXPECT_EQ(LatestReport(WARNING_ERR), nullptr) << Mesg(LatestReport(WARNING_ERR));
    ASSERT_NE(Node("B")->delayeqns, nullptr);
    EXPECT_EQ(Eqn(Node("B")->delayeqns[0]), "2");
    ASSERT_NE(Node("B")->persisteqns, nullptr);
    EXPECT_EQ(Eqn(Node("B")->persisteqns[0]), "INFINITY");
}

// Delays are whole expressions: names not yet known become constants of the
// net (the constant nodes they name may come later), numbers keep every
// digit, and the net is written back the same.
TEST_F(NetDelaysTest, DelayExpressionsWithNamesReadAndWriteBackTheSame) {
    const std::string head =
        std::string(kParents) + "node B {discrete = TRUE; numstates = 2; kind = NATURE; parents = (A, C);\n";
    ASSERT_NE(ReadStream(Net(head + "  delays = ((k + 1), (1.234567 * 2)); persist = (max (2, lag));};\n"), 2),
              nullptr);
    // The constants k and lag have no nodes, so the equations have no
    // value: that is reported once the net is read, and the net is read
    // all the same (so they are warnings).
    EXPECT_EQ(Mesg(LatestReport(WARNING_ERR, -5895)), "error in delay equation for link A -> B:  it gives no value");
    EXPECT_EQ(Mesg(LatestReport(WARNING_ERR, -5896)),
              "error in persistence equation for >-node 'B':  it gives no value");
    Bnode_bn* b = Node("B");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->delayeqns, nullptr);
    EXPECT_EQ(Eqn(b->delayeqns[0]), "k + 1");
    EXPECT_EQ(Eqn(b->delayeqns[1]), "1.234567 * 2");
    ASSERT_NE(b->persisteqns, nullptr);
    EXPECT_EQ(Eqn(b->persisteqns[0]), "max (2, lag)");
    EXPECT_NE(LookupConst_hv("k", read->eqncontext), nullptr);
    EXPECT_EQ(LookupConst_hv("k", GlobalEqnContext_hv), nullptr);
    // A delay of constants has its value; one naming an unknown constant
    // keeps the value it had (none yet: 0).
    ASSERT_NE(b->delays, nullptr);
    EXPECT_DOUBLE_EQ(b->delays[1], 1.234567 * 2);
    EXPECT_EQ(b->delays[0], 0);
    const std::string once = Text(*read);
    ASSERT_NE(Read(once), nullptr);
    EXPECT_EQ(Text(*read), once);
}

TEST_F(NetDelaysTest, TheDimensionCountStaysWithWhatWasSizedByIt) {
    // Positions of two numbers, then a net statement of three dimensions:
    // refused, and the positions keep fitting.
    ASSERT_NE(Read(Net(std::string(kParents) + "node P {discrete = TRUE; numstates = 2; kind = NATURE; parents = ();\n"
                                               "  position = (1, 2);};\n"
                                               "numdimensions = 3;\n")),
              nullptr);
    EXPECT_NE(LatestReport(ERROR_ERR, -5815), nullptr);
    EXPECT_EQ(read->numdimensions, 2);
    const std::string text = Text(*read);
    EXPECT_NE(text.find("position = (1, 2);"), std::string::npos) << text;
    // A bad count after positions keeps the count too.
    ASSERT_NE(Read(Net(std::string(kParents) + "node P {discrete = TRUE; numstates = 2; kind = NATURE; parents = ();\n"
                                               "  position = (1, 2);};\n"
                                               "numdimensions = -4;\n")),
              nullptr);
    EXPECT_EQ(read->numdimensions, 2);
    // Delays and a later position of another length.
    ASSERT_NE(Read(Net(std::string(kParents) + "node B {discrete = TRUE; numstates = 2; kind = NATURE; parents = (A);\n"
                                               "  delays = ((1));};\n"
                                               "node Q {discrete = TRUE; numstates = 2; kind = NATURE; parents = ();\n"
                                               "  position = (1, 2);};\n")),
              nullptr);
    EXPECT_NE(LatestReport(ERROR_ERR, -2968), nullptr);
    EXPECT_EQ(read->numdimensions, 1);
    Text(*read);
}

TEST_F(NetDelaysTest, FindingStatementsAndUnits) {
    struct Case {
        const char* statements;
        int state;
        float like0;   // first likelihood entry, or -1 for none
        int error;
    } cases[] = {
        {"Finding = b1;", 1, -1, 0},
        {"Finding = (b0 0.25, b1);", UNDEF_STATE, 0.25f, 0},
        // Not weights by position: "0.25" would split into state 0 and .25.
        {"Finding = (0.25, 1);", UNDEF_STATE, -1, -3344},
        // Read in a later pass when it comes before the states.
        {"Finding = b1; states = (b0, b1);", 1, -1, 0},
        {"Finding = zzz;", UNDEF_STATE, -1, -3344},
        {"Finding = b0 b1;", UNDEF_STATE, -1, -3344},
        {"evidence = b0; Finding = b1;", 0, -1, -4139},
        {"evidence = b1; Finding = b1;", 1, -1, 0},
    };
    for (const Case& c : cases) {
        std::string stmts = c.statements;
        const bool ownStates = stmts.find("states =") != std::string::npos;
        ASSERT_NE(Read(Net("node B {discrete = TRUE; " + std::string(ownStates ? "" : "states = (b0, b1); ") +
                           "kind = NATURE; parents = (); " + stmts + "};\n")),
                  nullptr)
            << c.statements;
        Bnode_bn* b = Node("B");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->finding.state, c.state) << c.statements;
        if (c.like0 >= 0) {
            ASSERT_TRUE(b->finding.hasLikeli()) << c.statements;
            EXPECT_FLOAT_EQ(b->finding.likeli[0], c.like0) << c.statements;
        }
        if (c.error) EXPECT_NE(LatestReport(ERROR_ERR, c.error), nullptr) << c.statements;
        else EXPECT_EQ(LatestReport(WARNING_ERR), nullptr) << c.statements << ": " << Mesg(LatestReport(WARNING_ERR));
    }
    // Units are written and not read back: reading leaves them as they were.
    ASSERT_NE(Read(Net("node T {discrete = FALSE; kind = NATURE; parents = (); units = \" m\";};\n")), nullptr);
    EXPECT_EQ(LatestReport(WARNING_ERR), nullptr) << Mesg(LatestReport(WARNING_ERR));
    ASSERT_NE(Node("T"), nullptr);
    EXPECT_EQ(Node("T")->var.units, nullptr);
}

TEST_F(NetDelaysTest, ReadingANetWorksOutDelaysAndSetsUpItsDisplays) {
    BuildDelayed();
    const std::string text = Text(*net);
    ASSERT_NE(ReadStream(text, 2), nullptr) << LastErrorMesg();
    Bnode_bn* b = Node("B");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->delays, nullptr);
    const int ia = b->preds.indexOf(Node("A"));
    ASSERT_GE(ia, 0);
    EXPECT_EQ(b->delays[ia], 2);
    EXPECT_EQ(b->delays[1 - ia], 0);
    ASSERT_NE(b->persist, nullptr);
    EXPECT_EQ(b->persist[0], 5);
    // Mode 2 gives a net without a display one, not written unless asked.
    ASSERT_EQ(read->vnets.num(), 1);
    EXPECT_FALSE(read->vnets[0]->saveDisplay);
    EXPECT_EQ(read->vnets[0]->savedTick, read->vnets[0]->latestTick);
    EXPECT_EQ(read->vnets[0]->bnet, read.get());
    // Modes 0 and 1 make none; the nodes are in parents-first order.
    for (int mode : {0, 1}) {
        ASSERT_NE(ReadStream(text, mode), nullptr);
        EXPECT_EQ(read->vnets.num(), 0) << mode;
        for (int i = 0; i < read->nodes.num(); ++i)
            for (Bnode_bn* p : read->nodes[i]->preds) EXPECT_LT(read->nodes.indexOf(p), i) << mode;
    }
}

// Hostile delay texts and byte mutations of a delayed net: never a crash,
// a leak or an array sized for another count (ASan watches the writer).
TEST_F(NetDelaysTest, HostileDelayTextsNeverBreakTheReader) {
    const std::vector<std::string> texts = {
        Net("node B {delays = ((((((((((((1"),
        Net("node B {delays = ((\"unclosed"),
        Net("node B {delays = ((1), (2)); delays = ((3)); parents = (A);};"),
        Net("node B {persist = (1); persist = (1, 2); position = (1, 2, 3);};"),
        Net("node B {delays = ((1, 2)); parents = (B);}; numdimensions = 1;"),
        Net("define node D {delays = ((1)); parents = (A);}; node A {parents = ();}; node B (D) {};"),
        Net("node A {parents = ();}; define node D {parents = (A); delays = ((7));}; node B (D) {discrete = TRUE;};"),
        Net("node B {inputs = (x); delays = ((1), (2)); parents = (A, C);}; node A {}; node C {};"),
        Net("node B {Finding = ; Finding = {{{{; Finding = [1,; states = (a);};"),
        Net("node B {discrete = FALSE; Finding = [1, 2]; Finding = 3;};"),
        Net("param P {delays = ((1));}; node A {parents = (P); delays = ((2));}; node C {parents = (P);};"),
    };
    for (const std::string& t : texts) {
        Read(t);
        if (read) Text(*read);
        ReadStream(t, 2);
        if (read) Text(*read);
    }
    BuildDelayed();
    const std::string golden = Text(*net);
    uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const char alphabet[] = "(){};,=\"#@-.0123456789abxyz \n/";
    for (int round = 0; round < 300; ++round) {
        std::string t = golden;
        const int edits = 1 + (int)(next() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = next() % t.size();
            switch (next() % 3) {
                case 0: t[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
                case 1: t.erase(at, 1 + next() % 8); break;
                default: t.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
            }
        }
        Read(t);
        if (!read) continue;
        const std::string w = Text(*read);
        InChannel_CString_hv ch(w.c_str(), (int64_t)w.size(), "again.dne");
        BNParseControl control;
        std::unique_ptr<Bnet_bn> again(ParseBnetFile(ch, control, env));
        EXPECT_NE(again, nullptr) << w;
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace
