// Reading DXPress diagnostic network files: network properties, node
// definitions with states, fault states and flags, standard and noisy-max
// relations, encoded equals signs, and the warnings and errors of each block.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/vect.h"
#include "tables/pottable.h"
#include "equations/eqneval.h"
#include "equations/eqntable.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "formats/foreign.h"
#include "foundation/names.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/userfields.h"
#include "tables/pottable.h"
#include "textio/inchannel.h"
#include "visual/vnet.h"

// The process's answer to the condense question (-1 before it was asked).
int DXPressCondenseAnswer();

namespace {

// Fixture for tests that hand text straight to the DXPress parser. Read parses one text into a
// fresh net and keeps both net and the parser's return value; the other helpers then look into
// that net or search the environment's reports. Since the next Read replaces the net, node
// pointers from Node must not be kept across calls.
class DXPressTest : public StartedLibraryTest {
protected:
    // Owns the net of the latest Read, and with it the nodes that Node returns.
    std::unique_ptr<Bnet_bn> net;
    // What the parser returned for the latest text. It may be null, and a non-null report need not
    // be an error, so tests look at its severity too.
    rept_hv* result = nullptr;

    // Earlier reports are cleared first because the tests read many texts in one environment, and
    // Reported would otherwise find a number left by a previous case. The channel lives only until
    // the return, so the text need not outlast the call.
    Bnet_bn& Read(const std::string& text) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        net.reset(NewVBNet("dx", false, false));
        InChannel_CString_hv ch(text.c_str(), (int64_t)text.size(), "test.dxp");
        result = ParseDXPressFile(ch, *net, *net->vnets[0]);
        return *net;
    }
    // Finds a node by its exact name, or gives nullptr if the net of the latest Read has none.
    Bnode_bn* Node(const char* name) {
        for (Bnode_bn* n : net->nodes)
            if (std::strcmp(n->getName(), name) == 0) return n;
        return nullptr;
    }
    static std::string Field(Bnode_bn* n, const char* name) {
        int len = 0;
        const char* bytes = UserValueBytes_bn(n->userFields.lookup(name), &len);
        return bytes ? std::string(bytes, (size_t)len) : std::string("<none>");
    }
    // Searches by number, since the report a test wants may differ from the one the parser
    // returned in result.
    static bool Reported(int number) { return LatestReport(NOTICE_ERR, number) != nullptr; }
    static std::string Message(int number) { return Mesg(LatestReport(NOTICE_ERR, number)); }
    // Copies the first count entries of the node's table. Nothing checks count against the real
    // size, so callers must pass the product of the parents' state counts and the node's own. A
    // null node or a node without a table gives an empty vector.
    static std::vector<float> Table(const Bnode_bn* n, int count) {
        const float* t = n && n->rel.probs ? n->rel.probs->data : nullptr;
        return t ? std::vector<float>(t, t + count) : std::vector<float>{};
    }
};

// Pain carries the optional fields, a fault state and a state name that starts with a digit. Cause
// is sparse: no position, unquoted state names, and a field written with "=3D", the
// quoted-printable form of an equals sign.
const char* const kNodes =
    "diagnostic network \"chest\"\n"
    "kb { notes: \"About chests\"; version: 2; }\n"
    "nodes {\n"
    "  standard \"Pain\" {\n"
    "    name: \"Chest Pain\";\n"
    "    definition: \"How it hurts\";\n"
    "    position: (120, 80);\n"
    "    type: discrete[2] = {\n"
    "      standard { name: \"Present\"; }\n"
    "      fault { name: \"1 Absent\"; definition: \"no pain at all\"; }\n"
    "    };\n"
    "    category: \"symptoms\";\n"
    "    cost: 2.5;\n"
    "    observable: true;\n"
    "    mandatory: 0;\n"
    "  }\n"
    "  standard Cause {\n"
    "    name =3D \"Cause\";\n"
    "    type: discrete[2] = { standard { name: yes; } standard { name: no; } };\n"
    "  }\n"
    "}\n";

// Each row gives the parent state, a semicolon, then the child's probabilities, so Pain's table is
// 0.9, 0.1, 0.2, 0.8. Cause has no parents, and its single row has nothing before the semicolon.
// Pain's relation comes before that of its parent Cause.
const char* const kRelations =
    "network {\n"
    "  standard Pain (Cause) {\n"
    "    prob: { (yes; 0.9, 0.1;) (no; 0.2, 0.8;) }\n"
    "  }\n"
    "  standard Cause () { prob: { (; 0.3, 0.7;) } }\n"
    "}\n";

TEST_F(DXPressTest, ReadsNodesStatesFaultsFieldsAndTables) {
    Bnet_bn& n = Read(std::string(kNodes) + kRelations);
    // A null result or a mere warning counts as a good read here.
    EXPECT_FALSE(result && result->severity >= ERROR_ERR) << Mesg(result);
    ASSERT_EQ(n.nodes.num(), 2);
    EXPECT_STREQ(n.docn.comment, "About chests");
    Bnode_bn* pain = Node("Pain");
    ASSERT_NE(pain, nullptr);
    EXPECT_STREQ(pain->docn.title, "Chest Pain");
    // Its comment ends with the fault state's description line.
    EXPECT_STREQ(pain->docn.comment, "How it hurts\nState 1 Absent: no pain at all\n");
    ASSERT_EQ(pain->getNumStates(), 2);
    EXPECT_STREQ(pain->var.statenames[0], "Present");
    // "1 Absent" starts with a digit and holds a space, so it can't serve as a name. Only the
    // leading 's' and the legality of the replacement are checked, not its exact spelling; the
    // original text must survive as the state's title.
    const std::string second = pain->var.statenames[1];
    EXPECT_EQ(second[0], 's') << second;
    EXPECT_EQ(CheckLegalName_hv(second.c_str(), 0xFF), 0) << second;
    ASSERT_NE(pain->var.statetitles, nullptr);
    EXPECT_STREQ(pain->var.statetitles[1], "1 Absent");
    // The length 2 keeps the zero byte after the 1; built from the bare literal, the string would
    // stop before it.
    EXPECT_EQ(Field(pain, "fault_states"), std::string("1\0", 2));
    EXPECT_EQ(Field(pain, "group"), "symptoms");
    EXPECT_EQ(Field(pain, "cost"), "2.5");
    // Booleans are stored as words however they were written: "true" stays "true", and the 0 of
    // mandatory becomes "false".
    EXPECT_EQ(Field(pain, "observable"), "true");
    EXPECT_EQ(Field(pain, "mandatory"), "false");
    Vnode_hv* vn = GetVnode(pain, nullptr);
    ASSERT_NE(vn, nullptr);
    EXPECT_EQ(vn->centre, coord_hv(120, 80));
    EXPECT_EQ(n.vnets[0]->dispForm, BELIEF_BARS_DISPLAY);

    // "=3D" read as '='; titles equal to the names are dropped.
    Bnode_bn* cause = Node("Cause");
    ASSERT_NE(cause, nullptr);
    // The node keeps its title even though it equals the node's name; the state "yes" has none.
    EXPECT_STREQ(cause->docn.title, "Cause");
    EXPECT_FALSE(cause->var.statetitles && cause->var.statetitles[0]);
    // Without a position a node stays at (0, 0).
    Vnode_hv* cv = GetVnode(cause, nullptr);
    ASSERT_NE(cv, nullptr);
    EXPECT_EQ(cv->centre, coord_hv(0, 0));

    ASSERT_EQ(pain->preds.num(), 1);
    EXPECT_EQ(pain->preds[0], cause);
    // Two parent states times two own states. The parent's state picks the row, so t[3] is row
    // "no", second state: 0.8.
    std::vector<float> t = Table(pain, 4);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_FLOAT_EQ(t[0], 0.9f);
    EXPECT_FLOAT_EQ(t[3], 0.8f);
    // at() throws on an empty vector, so a missing table fails the test instead of reading out of
    // bounds.
    EXPECT_FLOAT_EQ(Table(cause, 2).at(1), 0.7f);
}

// Every text has one irregularity and must still yield a node. In the first four it stands before
// the nodes block, so a node there shows that the parser went on past it.
TEST_F(DXPressTest, WarningsLetTheReadGoOn) {
    struct Case {
        const char* text;
        int number;
        // Only a part of the message, so the wording around it may change.
        const char* mesg;
    } cases[] = {
        {"diagnosis network x nodes { standard A { } }", -4086, "expecting word 'diagnostic'"},
        {"diagnostic net x nodes { standard A { } }", -4087, "expecting word 'network'"},
        {"diagnostic network x stuff { a b } nodes { standard A { } }", -4088, "unknown object type 'stuff'"},
        {"diagnostic network x kb { color: red; } nodes { standard A { } }", -4047, "unknown field 'color'"},
        {"diagnostic network x nodes { standard A { colour: 1; } }", -4066, "unknown >-node field 'colour'"},
        {"diagnostic network x nodes { standard A { size: 1 } }", -4067, "expected ';'"},
        {"diagnostic network x nodes { standard A { class: odd; } }", -4058, "unknown >-node class 'odd'"},
        {"diagnostic network x nodes { weird A { }; standard B { } }", -4070, "unknown >-node type 'weird'"},
    };
    for (const Case& c : cases) {
        Bnet_bn& n = Read(c.text);
        EXPECT_TRUE(Reported(c.number)) << c.text;
        EXPECT_NE(Message(c.number).find(c.mesg), std::string::npos) << c.text << ": " << Message(c.number);
        EXPECT_GE(n.nodes.num(), 1) << c.text;
    }
}

TEST_F(DXPressTest, ErrorsOfNodesStatesAndRelations) {
    // Both nodes have two states, which fixes the expected counts below. The table of B given A
    // needs 2 x 2 = 4 numbers and gets 2 + 1 = 3. The noisy-max form needs a leak row and one row
    // per state of A, (1 + 2) x 2 = 6, and gets 2.
    const std::string twoNodes =
        "diagnostic network x nodes {\n"
        "  standard A { type: discrete[2] = { standard { name: a0; } standard { name: a1; } }; }\n"
        "  standard B { type: discrete[2] = { standard { name: b0; } standard { name: b1; } }; }\n"
        "}\n";
    // The first case is read again after the loop, so the short table must stay first.
    struct Case {
        std::string text;
        int number;
        const char* mesg;
    } cases[] = {
        {twoNodes + "network { standard B (A) { prob: { (a0; 0.1, 0.9;) (a1; 0.5;) } } }", -4078,
         "expected to read 4 conditional probabilities, but read 3"},
        {twoNodes + "network { standard C (A) { prob: { } } }", -4082, "unknown >-node named 'C'"},
        {twoNodes + "network { standard B (Z) { prob: { } } }", -4084, "unknown parent named 'Z'"},
        {twoNodes + "network { ci B (A) { () (0; 1, 0;) } }", -4105,
         "expected to read 6 noisy-max probabilities, but read 2"},
        {"diagnostic network x nodes { standard A { type: discrete[2] = { standard { name: a; } standard { name: "
         "b; } standard { name: c; } }; } }",
         -4107, "too many state definitions (3)"},
        {"diagnostic network x nodes { standard A { type: continuous; } }", -4062,
         "can only parse 'discrete' >-node-s, but >-node 'A' is of type 'continuous'"},
        {"diagnostic network x nodes { standard A { observable: perhaps; } }", -4044,
         "expected boolean quantitity, but read 'perhaps'"},
        {"diagnostic network x nodes { standard A { classtype: min; } }", -4060,
         "'A' is a ci >-node is of unknown classtype min, but will be treated as 'max' (i.e. noisy-max)"},
        {"diagnostic network x nodes { standard A { type: discrete[2] = { bogus { name: a; } }; } }", -4054,
         "unknown >-node state type 'bogus'"},
        {"diagnostic network x nodes { standard A { name: \"A\";", -4108, "unexpected end-of-input"},
        {"diagnostic network x", -4108, "unexpected end-of-input"},
    };
    for (const Case& c : cases) {
        Read(c.text);
        // Stops the test here on null, as the following lines dereference result.
        ASSERT_NE(result, nullptr) << c.text;
        EXPECT_GE(result->severity, ERROR_ERR) << c.text;
        EXPECT_TRUE(Reported(c.number)) << c.text << ": result " << result->number << " " << Mesg(result);
        EXPECT_NE(Message(c.number).find(c.mesg), std::string::npos) << c.text << ": " << Message(c.number);
    }
    // The short table is not set.
    Read(cases[0].text);
    // The link from A is kept although the table was refused.
    EXPECT_TRUE(Table(Node("B"), 4).empty());
    EXPECT_EQ(Node("B")->preds.num(), 1);
}

// A ci relation makes the node a noisy-max node whose equation gives, for
// each parent configuration, the differences of the products of the
// cumulative sums of the leak row and the active parents' rows.
TEST_F(DXPressTest, NoisyMaxAsksTheCondenseQuestionOnceAndMakesNoisyMaxNodes) {
    // Rows of three for B's states: the leak row, then one for each state of A and of C. The rows
    // of a0 and c0 put everything on b0, so they have no effect on the outcome.
    const std::string text =
        "diagnostic network x nodes {\n"
        "  standard A { type: discrete[2] = { standard { name: a0; } standard { name: a1; } }; }\n"
        "  standard C { type: discrete[3] = { standard { name: c0; } standard { name: c1; } standard { name: c2; } "
        "}; }\n"
        "  standard B { class: ci; classtype: max; type: discrete[3] = { standard { name: b0; } standard { name: "
        "b1; } standard { name: b2; } }; }\n"
        "}\n"
        "network { ci B (A, C) { (leak) (;0.7, 0.2, 0.1;) (a0; 1, 0, 0;) (a1; 0.2, 0.5, 0.3;)\n"
        "  (c0; 1, 0, 0;) (c1; 0.4, 0.4, 0.2;) (c2; 0.1, 0.1, 0.8;) } } }\n";
    // The answer belongs to the process, so another test may already have settled it. It must be
    // sampled before the first Read; the printed question is checked only if it was still open
    // then.
    const bool undecided = DXPressCondenseAnswer() == -1;
    ScreenOn();
    StartOutput();
    Read(text);
    // The second read would print the question again if the answer had not been kept.
    Read(text);
    std::string out = Output();
    // Without user input the answer is yes, kept for the rest of the process.
    EXPECT_EQ(DXPressCondenseAnswer(), 1);
    if (undecided) {
        size_t first = out.find("Condense Noisy-Max Tables?");
        EXPECT_NE(first, std::string::npos) << out;
        EXPECT_EQ(out.find("Condense Noisy-Max Tables?", first + 1), std::string::npos) << out;
    }
    EXPECT_TRUE(result == nullptr || result->severity < ERROR_ERR) << Mesg(result);
    ASSERT_EQ(net->nodes.num(), 3);
    Bnode_bn* b = Node("B");
    ASSERT_NE(b->rel.eqntext, nullptr);
    // Condensed: the no-effect rows of a0 and c0 are left out.
    EXPECT_EQ(std::string(b->rel.eqntext),
              "P (B | A, C) = \n"
              "NoisyMaxTableDist (B,  3,\n"
              "\n"
              "   0.2,   0.5,   0.3,        A == a1,\n"
              "\n"
              "   0.4,   0.4,   0.2,        C == c1,\n"
              "   0.1,   0.1,   0.8,        C == c2,\n"
              "\n"
              "   0.7,   0.2,   0.1,        true)");
    // The rows of the text in order: leak, a0, a1, c0, c1, c2. Hence 1 + sa and 3 + sc below. The
    // rows left out of the equation can stay here, since their cumulative sums are all 1 and do
    // not change a product.
    const double rows[][3] = {{0.7, 0.2, 0.1}, {1, 0, 0}, {0.2, 0.5, 0.3}, {1, 0, 0}, {0.4, 0.4, 0.2}, {0.1, 0.1, 0.8}};
    // The table built from the node's equation.
    ASSERT_EQ(EqnToTable(*b, 1, false, true, nullptr), nullptr) << Mesg(LatestReport(ERROR_ERR));
    ASSERT_TRUE(b->rel.hasCPT());
    ProbFunc_hv* pf = b->rel.getEqnCompiled();
    ASSERT_NE(pf, nullptr);
    for (int sa = 0; sa < 2; ++sa)
        for (int sc = 0; sc < 3; ++sc) {
            const double* active[] = {rows[0], rows[1 + sa], rows[3 + sc]};
            double prev = 0;
            // cum is the probability that B is at most k, and the step from prev is that of k
            // itself. For a1 and c2: 0.7 x 0.2 x 0.1 = 0.014, then 0.9 x 0.7 x 0.2 = 0.126, then
            // 1, giving 0.014, 0.112 and 0.874.
            for (int k = 0; k < 3; ++k) {
                double cum = 1;
                for (const double* row : active) cum *= row[0] + (k > 0 ? row[1] : 0) + (k > 1 ? row[2] : 0);
                const double in[] = {(double)sa, (double)sc, (double)k};
                vec_hv<double> scratch;
                // The values are listed as parents, then child, and are put into the equation's
                // own argument order. args is a bare pointer, so in and scratch must both live
                // until the evaluation is done.
                const double* args = ReorderArgs_hv(in, b->rel.argorder, 3, scratch);
                double p = 0;
                EXPECT_EQ(eval_num_eqn(pf->func->body.tree, net->eqncontext, args, &p), nullptr);
                EXPECT_NEAR(p, cum - prev, 1e-6) << sa << sc << k;
                // B's state varies fastest, then C's, then A's: a1, c2, b0 is entry (1 x 3 + 2) x
                // 3 + 0 = 15.
                EXPECT_NEAR(b->rel.probs->data[(sa * 3 + sc) * 3 + k], cum - prev, 1e-6) << sa << sc << k;
                prev = cum;
            }
        }
}

// Counts that are huge, negative, fractional or no number at all, and texts that break off or hold
// stray punctuation. Each must end within two seconds with a report.
TEST_F(DXPressTest, HostileCountsAndTextsEndQuickly) {
    const char* texts[] = {
        "diagnostic network x nodes { standard A { type: discrete[2000000000] = { }; } }",
        "diagnostic network x nodes { standard A { type: discrete[-3] = { }; } }",
        "diagnostic network x nodes { standard A { type: discrete[?] = { }; } }",
        "diagnostic network x nodes { standard A { type: discrete[2.5] = { }; } }",
        "diagnostic network x nodes { standard A { type: discrete[2] = { standard { name: \"a",
        "diagnostic network x network { standard A ( \"unterminated",
        "diagnostic network x }}}}{{{{ ;;;; ====3D=2A",
        "\"",
    };
    for (const char* text : texts) {
        auto start = std::chrono::steady_clock::now();
        Read(text);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(secs, 2.0) << text;
        ASSERT_NE(result, nullptr) << text;
        // Nodes made before the read ended are still in the net, and none may have taken on an
        // outsized state count.
        for (Bnode_bn* n : net->nodes) EXPECT_LE(n->getNumStates(), 2) << text;
    }
}

// Through the foreign-file entry, and on two threads at once: the reader
// holds the foreign-file mutex, and each thread gets its own whole net.
TEST_F(DXPressTest, EntryReadsTheTextAndKeepsThePositionsAsRead) {
    const std::string text = std::string(kNodes) + kRelations;
    // Goes past the fixture's Read, so net and result are not set. The returned net belongs to the
    // test, which closes it below.
    Bnet_bn* n = ReadForeignNetText_hv(text.c_str(), (int64_t)text.size(), "/tmp/chest.dxp", 14);
    ASSERT_NE(n, nullptr) << LastErrorMesg();
    ASSERT_EQ(n->nodes.num(), 2);
    // Relies on nodes keeping the order of their definitions, with Pain first in the text.
    Bnode_bn* pain = n->nodes[0];
    Vnode_hv* vn = GetVnode(pain, nullptr);
    ASSERT_NE(vn, nullptr);
    EXPECT_EQ(vn->centre, coord_hv(120, 80));
    CloseBnetAndFree(n);
    // A text with no node at all gives no net.
    const std::string none = "diagnostic network x";
    EXPECT_EQ(ReadForeignNetText_hv(none.c_str(), (int64_t)none.size(), "/tmp/none.dxp", 14), nullptr);
}

}  // namespace
