// Reading nets from text: the stamp, the net block and its passes, node
// fields, tables, and the round trip through the writer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "netfile_fixture.h"
#include "formats/netread.h"
#include "tables/pottable.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

// Feeds short net texts from memory to ParseBnetFile and checks both the net that comes back and
// the error numbers left in env. Read clears env's reports, parses, and keeps the result in
// `read`, which Node then searches, so Reported and Message speak only of the latest Read.
// Replacing `read` deletes the net before it, so a node pointer must not be used after the next
// Read. Net supplies the stamp and the enclosing block for tests that care only about the body.
// The table-driven tests run one Read per case, and the round-trip tests pass the net through Text
// and parse the result again.
class NetReadTest : public NetFileTest {
protected:
    // Owns the latest net; null after a text that gave none.
    std::unique_ptr<Bnet_bn> read;

    // Reads `text`; the net (also kept for deletion) or null.
    Bnet_bn* Read(const std::string& text) {
        // A new control for each call, so options set by one test case cannot leak into a later
        // plain read.
        BNParseControl control;
        return Read(text, control);
    }
    Bnet_bn* Read(const std::string& text, BNParseControl& control) {
        // Must come before the parse: a report left from an earlier read in the same test would
        // satisfy Reported, or fail the checks that expect no warning.
        ClearErrors_ihv(*env, XXX_ERR, false);
        InChannel_CString_hv ch(text.c_str(), (int64_t)text.size(), "test.dne");
        // The argument is evaluated before reset runs, so the new net is parsed while the old one
        // still exists, and only then is the old one deleted.
        read.reset(ParseBnetFile(ch, control, env));
        return read.get();
    }
    // Adds only the final `};`, so the body must end its own statements. "autoupdate = TRUE;\n"
    // becomes four lines: stamp, `bnet N {`, the statement, `};`.
    static std::string Net(const std::string& body) { return "// ~->[DNET-1]->~\nbnet N {\n" + body + "};\n"; }
    bool Reported(int number) { return LatestReport(NOTICE_ERR, number) != nullptr; }
    // Gives "" both for a missing report and for one without text, so a search in the result
    // simply fails and the test prints the message instead of dereferencing null.
    std::string Message(int number) {
        rept_hv* r = LatestReport(NOTICE_ERR, number);
        return r && r->mesg ? r->mesg : "";
    }
    // Compares names exactly, by a plain walk of the node list, so it does not lean on the net's
    // own lookup by name. Null when there is no net or no such node; callers that use the result
    // unchecked rely on an earlier ASSERT.
    Bnode_bn* Node(const char* name) {
        if (!read) return nullptr;
        for (Bnode_bn* n : read->nodes)
            if (std::strcmp(n->getName(), name) == 0) return n;
        return nullptr;
    }
    // A null array becomes an empty vector, so a comparison fails instead of crashing. The length
    // n is taken on trust: the caller works it out from the table, such as 2 parent states times 2
    // node states for 4.
    static std::vector<float> Floats(const float* p, int n) { return p ? std::vector<float>(p, p + n) : std::vector<float>{}; }
};

// Two parentless nodes with different state counts, 2 and 3, so that a child table built with its
// parents in the wrong order is noticed.
const char* const kAB =
    "node A {discrete = TRUE; states = (a0, a1); kind = NATURE; parents = (); probs = (0.3, 0.7);};\n"
    "node B {discrete = TRUE; states = (b0, b1, b2); kind = NATURE; parents = (); probs = (0.2, 0.3, 0.5);};\n";

// Placeholder parents (what deleting a node leaves its children) go in at
// the front of the net's node list as they are read: one declared after
// other nodes is still found by the node that names it, keeps its table,
// and leaves no warning.
TEST_F(NetReadTest, PlaceholdersDeclaredAfterOtherNodesAreFound) {
    // Serves as the snprintf format below, so it must hold exactly one %s and no other percent
    // sign.
    const std::string param = "param %s {discrete = TRUE; numstates = 2; kind = DISCONNECTED; probs = (0.4, 0.6); "
                              "title = \"A\";};\n";
    auto block = [&](const char* name) {
        // The filled text comes to about a hundred characters; snprintf would cut off a much
        // longer one without failing.
        char b[256];
        std::snprintf(b, sizeof b, param.c_str(), name);
        return std::string(b);
    };
    // The child has one row of two entries for each of the parent's two states, so 0.9 lands at
    // index 1 * 2 + 1 = 3.
    auto child = [](const char* name, const char* parent) {
        return std::string("node ") + name + " {discrete = TRUE; numstates = 2; kind = NATURE; parents = (" + parent +
               "); probs = ((0.5, 0.5), (0.1, 0.9));};\n";
    };
    // Placeholders and children alternate, so each later placeholder put in at the front shifts
    // the nodes already in the list. A position remembered from before the shift would then point
    // at the wrong node.
    ASSERT_NE(Read(Net(block("X_A_2") + child("B", "X_A_2") + block("X_A_1") + child("C", "X_A_1") +
                       block("X_A_3") + child("D", "X_A_3"))),
              nullptr);
    EXPECT_EQ(LatestNumber(NOTICE_ERR), 0) << Mesg(LatestReport(NOTICE_ERR));
    for (const char* name : {"B", "C", "D"}) {
        SCOPED_TRACE(name);
        Bnode_bn* nd = Node(name);
        ASSERT_NE(nd, nullptr);
        ASSERT_EQ(nd->preds.num(), 1);
        EXPECT_EQ(nd->preds[0]->kind, DISCONNECTED_NODE);
        EXPECT_STREQ(nd->preds[0]->docn.title, "A");
        ASSERT_TRUE(nd->rel.hasCPT());
        EXPECT_FLOAT_EQ(nd->rel.probs->data[3], 0.9f);
        ASSERT_TRUE(nd->preds[0]->rel.hasCPT());
        EXPECT_FLOAT_EQ(nd->preds[0]->rel.probs->data[1], 0.6f);
    }
    // Three placeholders and three children: a placeholder with a single child is used as it is,
    // not copied.
    EXPECT_EQ(read->nodes.num(), 6);
}

// An unexpected version is only a warning: the net is still read. The wording follows the number,
// so version 2 gives "a new version" and -1 gives "a old version".
TEST_F(NetReadTest, StampVersionOtherThanOneWarns) {
    struct Case {
        const char* version;
        const char* word;
    } cases[] = {{"2", "new"}, {"0", "unknown"}, {"-1", "old"}};
    for (const Case& c : cases) {
        std::string text = std::string("// ~->[DNET-") + c.version + "]->~\nbnet N {autoupdate = TRUE;};\n";
        EXPECT_NE(Read(text), nullptr) << c.version;
        EXPECT_NE(Message(-2912).find(std::string("a ") + c.word + " version"), std::string::npos)
            << c.version << ": " << Message(-2912);
    }
    // The control case: with version 1 the same report must be absent. Read has cleared the
    // reports of the loop above, so none of those can be seen here.
    Read(Net("autoupdate = TRUE;\n"));
    EXPECT_FALSE(Reported(-2912));
}

// Two ways to get no net at all, told apart by number: a text without the stamp gives -4109, and a
// stamped text with no net block gives -3341.
TEST_F(NetReadTest, TopLevelTexts) {
    EXPECT_EQ(Read("bnet N {autoupdate = TRUE;};\n"), nullptr);
    EXPECT_NE(Message(-4109).find("is not a "), std::string::npos) << Message(-4109);
    EXPECT_EQ(Read("// ~->[DNET-1]->~\nfoo;\n"), nullptr);
    EXPECT_TRUE(Reported(-3341));
    // Only the first net is read.
    ASSERT_NE(Read(Net(kAB) + "bnet Second {node Z {discrete = TRUE; numstates = 2; kind = NATURE; parents = ();};};"),
              nullptr);
    EXPECT_STREQ(read->name, "N");
    EXPECT_EQ(read->nodes.num(), 2);
    EXPECT_EQ(Node("Z"), nullptr);
}

// C's table cannot be sized when C is first met, because A's number of states is still unknown.
// Once A has been read, 2 states of A times 2 of C make the 4 entries checked here.
TEST_F(NetReadTest, TableBeforeItsParentsBlockIsReadInALaterPass) {
    ASSERT_NE(Read(Net("node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (A);\n"
                       "  probs = ((0.1, 0.9), (0.6, 0.4));};\n" +
                       std::string(kAB))),
              nullptr);
    Bnode_bn* c = Node("C");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->rel.hasCPT());
    EXPECT_EQ(Floats(c->rel.probs->data, 4), (std::vector<float>{0.1f, 0.9f, 0.6f, 0.4f}));
    EXPECT_EQ(c->preds.num(), 1);
    // Exactly one link back from A: going over C again must not link the pair a second time.
    EXPECT_EQ(Node("A")->succs.num(), 1);
    // The failed first attempt must leave no report behind, since a later pass put it right.
    EXPECT_FALSE(Reported(-2941));
    // A parent never declared: the last pass reports the list and the table.
    ASSERT_NE(Read(Net("node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (Q);\n"
                       "  probs = ((0.1, 0.9), (0.6, 0.4));};\n")),
              nullptr);
    EXPECT_TRUE(Reported(-3294));
    EXPECT_TRUE(Reported(-2941));
    // Only the table is lost; C itself stays in the net, or Node would return null here.
    EXPECT_FALSE(Node("C")->rel.hasCPT());
}

// Each case: the net's body, the report expected (0: none), and a check.
struct BodyCase {
    const char* name;
    std::string body;
    int number;
    // Left empty when the report is all that matters; the loop tests for that before calling. The
    // net passed in belongs to the fixture and is gone after the next case's Read.
    std::function<void(Bnet_bn*, NetReadTest*)> check;
};

// A faulty statement must cost no more than itself: each of these bodies still has to give a net.
// Where a value is missing or contradicted, the check pins down what the reader puts in its place.
TEST_F(NetReadTest, StatementErrorsAndTheirRepairs) {
    // Returns null for an unknown name, and most checks use the result directly, so a case must
    // name a node that its body really leaves in the net.
    auto node = [](Bnet_bn* n, const char* name) -> Bnode_bn* {
        for (Bnode_bn* x : n->nodes)
            if (!std::strcmp(x->getName(), name)) return x;
        return nullptr;
    };
    // Some outcomes worth knowing: the first of two nodes with one name wins, so A stays a NATURE
    // node; a missing numstates becomes 2; when states = (x, y) meets numstates = 3, the two named
    // states win; and the three levels 0, 10, 20 bound two intervals, hence 2 states.
    const std::vector<BodyCase> cases = {
        {"duplicate node", std::string(kAB) + "node A {discrete = FALSE; kind = UTILITY; parents = ();};\n", -2928,
         [&](Bnet_bn* n, NetReadTest*) { EXPECT_EQ(node(n, "A")->kind, NATURE_NODE); }},
        {"lower-case elimorder", std::string(kAB) + "elimorder = (A, B);\n", 0, nullptr},
        {"Elimorder", std::string(kAB) + "Elimorder = (A, B);\n", -3291, nullptr},
        {"missing kind", "node A {discrete = TRUE; numstates = 2; parents = ();};\n", -2942,
         [&](Bnet_bn* n, NetReadTest*) { EXPECT_EQ(node(n, "A")->kind, NATURE_NODE); }},
        {"missing numstates", "node A {discrete = TRUE; kind = NATURE; parents = ();};\n", -2942,
         [&](Bnet_bn* n, NetReadTest*) { EXPECT_EQ(node(n, "A")->getNumStates(), 2); }},
        {"numstates 0", "node A {discrete = TRUE; numstates = 0; kind = NATURE; parents = ();};\n", -2948, nullptr},
        {"numstates past the node limit",
         "node A {discrete = TRUE; numstates = 2000000000; kind = NATURE; parents = ();};\n", -2977,
         [&](Bnet_bn* n, NetReadTest*) { EXPECT_LE(node(n, "A")->getNumStates(), MaxTableEntries_bn); }},
        {"numstates against states", "node A {states = (x, y); numstates = 3; discrete = TRUE; kind = NATURE; parents = ();};\n",
         -2949, [&](Bnet_bn* n, NetReadTest*) { EXPECT_EQ(node(n, "A")->getNumStates(), 2); }},
        {"states then same numstates", "node A {states = (x, y); numstates = 2; discrete = TRUE; kind = NATURE; parents = ();};\n",
         0, nullptr},
        {"inputs against parents", std::string(kAB) +
             "node C {discrete = TRUE; numstates = 2; kind = NATURE; inputs = (p, q); parents = (A, B, A);};\n",
         -3403, [&](Bnet_bn* n, NetReadTest*) {
             // Two input names cannot be matched to three parents, so the names are dropped as a
             // whole while the links are kept. A is listed twice and counts as two parents, which
             // makes 3.
             EXPECT_EQ(node(n, "C")->rel.linknames, nullptr);
             EXPECT_EQ(node(n, "C")->preds.num(), 3);
         }},
        {"local measure and input kind", "node A {discrete = TRUE; numstates = 2; measure = LOCAL; kind = ASSUME; parents = ();};\n", 0,
         [&](Bnet_bn* n, NetReadTest*) {
             // LOCAL and ASSUME are other words for values the program holds as PROXIMAL_MEASURE
             // and CONSTANT_NODE; both are accepted without a warning.
             EXPECT_EQ(node(n, "A")->var.measure, PROXIMAL_MEASURE);
             EXPECT_EQ(node(n, "A")->kind, CONSTANT_NODE);
         }},
        {"bad chance word", "node A {discrete = TRUE; numstates = 2; kind = NATURE; chance = MAYBE; parents = ();};\n", -2947, nullptr},
        {"discrete TRUE gives one state", "node A {discrete = TRUE; kind = NATURE; parents = ();};\n", -2942,
         [&](Bnet_bn* n, NetReadTest*) { EXPECT_GE(node(n, "A")->getNumStates(), 1); }},
        {"levels of a continuous node", "node T {discrete = FALSE; levels = (0, 10, 20); kind = NATURE; parents = ();};\n", 0,
         [&](Bnet_bn* n, NetReadTest*) { EXPECT_EQ(node(n, "T")->getNumStates(), 2); }},
        {"param parent of two nodes",
         "param P {discrete = TRUE; numstates = 2; parents = ();};\n"
         "node X {discrete = TRUE; numstates = 2; kind = NATURE; parents = (P); probs = (0.5, 0.5, 0.5, 0.5);};\n"
         "node Y {discrete = TRUE; numstates = 2; kind = NATURE; parents = (P);};\n",
         0, [&](Bnet_bn* n, NetReadTest*) {
             // A param node named as parent by two nodes ends up as two separate parents, one for
             // each child, so each has a single successor.
             Bnode_bn* x = node(n, "X");
             Bnode_bn* y = node(n, "Y");
             ASSERT_TRUE(x && y);
             EXPECT_NE(x->preds[0], y->preds[0]);
             EXPECT_EQ(x->preds[0]->kind, DISCONNECTED_NODE);
             EXPECT_EQ(y->preds[0]->kind, DISCONNECTED_NODE);
             EXPECT_EQ(x->preds[0]->succs.num(), 1);
             EXPECT_EQ(y->preds[0]->succs.num(), 1);
             // The table keeps its own list of nodes, apart from preds. Both must name the same
             // copy of the parent, or the table would describe a node that X is not linked to.
             EXPECT_EQ(x->rel.probs->nodes[0], x->preds[0]);
         }},
        // Each copy owns its names: the net is freed with each array once.
        // A likelihood in a finding's text is held to what the likelihood
        // field allows: an entry above one was kept and written as a
        // likelihood that no reader takes back.
        {"finding text with a likelihood above one",
         "node A {discrete = TRUE; states = (a0, a1, a2); kind = NATURE; parents = (); Finding = (0 0.25, 0 5);};\n",
         -3318, [&](Bnet_bn* n, NetReadTest*) { EXPECT_FALSE(node(n, "A")->finding.isSet()); }},
        {"finding text with likelihoods", "node A {discrete = TRUE; states = (a0, a1, a2); kind = NATURE; parents = (); "
                                          "Finding = {a0 0.5, a2};};\n",
         0, [&](Bnet_bn* n, NetReadTest*) {
             // The text {a0 0.5, a2} turns into one number per state: a0 has the 0.5 given, a1 is
             // not named and gets 0, and a2 is named without a number and gets 1.
             const Valu2_bn& f = node(n, "A")->finding;
             ASSERT_TRUE(f.hasLikeli());
             EXPECT_EQ(Floats(f.likeli, 3), (std::vector<float>{0.5f, 0, 1}));
         }},
        {"param with named states parent of two nodes",
         "param P {discrete = TRUE; states = (lo, hi); parents = ();};\n"
         "node X {discrete = TRUE; numstates = 2; kind = NATURE; parents = (P);};\n"
         "node Y {discrete = TRUE; numstates = 2; kind = NATURE; parents = (P);};\n",
         0, [&](Bnet_bn* n, NetReadTest*) {
             Bnode_bn* x = node(n, "X");
             Bnode_bn* y = node(n, "Y");
             ASSERT_TRUE(x && y);
             ASSERT_NE(x->preds[0], y->preds[0]);
             // The copies must hold different arrays with equal contents: were the pointer shared,
             // freeing both nodes would free the same names twice.
             EXPECT_NE(x->preds[0]->var.statenames, y->preds[0]->var.statenames);
             EXPECT_STREQ(y->preds[0]->var.statenames[1], "hi");
         }},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Read(Net(c.body)), nullptr);
        // A nonzero number only has to be among the reports; others may stand beside it. Zero is
        // the stricter case and rules out any warning.
        if (c.number) EXPECT_TRUE(Reported(c.number));
        else EXPECT_EQ(LatestReport(WARNING_ERR), nullptr) << Mesg(LatestReport(WARNING_ERR));
        if (c.check) c.check(read.get(), this);
    }
}

// A table statement over parents A (2 states) and B (3), for a node C of two
// states.
struct TableCase {
    const char* name;
    // Goes inside C's braces after the parents list, so it must end with its own semicolon.
    std::string stmt;
    int number;
    std::vector<float> probs;   // expected CPT (empty: none)
};

TEST_F(NetReadTest, TablesFlatNestedAndBroken) {
    // Rows run with the last parent changing fastest, so the entry for (a, b, c) is at (a * 3 + b)
    // * 2 + c. For a1, b0, c1 that is (1 * 3 + 0) * 2 + 1 = 7, which holds .6.
    const std::vector<float> t = {.1f, .9f, .2f, .8f, .3f, .7f, .4f, .6f, .5f, .5f, .6f, .4f};
    const std::vector<TableCase> cases = {
        {"flat", "probs = (.1, .9, .2, .8, .3, .7, .4, .6, .5, .5, .6, .4);", 0, t},
        {"nested", "probs = (((.1, .9), (.2, .8), (.3, .7)), ((.4, .6), (.5, .5), (.6, .4)));", 0, t},
        {"written form with comments",
         "probs = \n // c0 c1 // A B\n  (.1, .9,  // a0 b0\n   .2, .8,  // a0 b1\n   .3, .7, // a0 b2\n   .4, .6, "
         "// a1 b0\n   .5, .5, // a1 b1\n   .6, .4); // a1 b2\n",
         0, t},
        {"block entries", "probs = ((.1, .9), (.4, .6), (.5, .5), (.6, .4)));", 0,
         {.1f, .9f, .1f, .9f, .1f, .9f, .4f, .6f, .5f, .5f, .6f, .4f}},
        {"short vector", "probs = (((.1), (.2, .8), (.3, .7)), ((.4, .6), (.5, .5), (.6, .4)));", -2978, {}},
        {"extra close", "probs = (.1, .9, .2, .8, .3, .7, .4, .6, .5, .5, .6, .4));", -2986, {}},
        {"too few", "probs = (.1, .9, .2, .8);", -3609, {}},
        {"unknown escape", "probs = (@what, .9, .2, .8, .3, .7, .4, .6, .5, .5, .6, .4);", -2979, {}},
        {"hexadecimal entry", "probs = (0x10, 1, .2, .8, .3, .7, .4, .6, .5, .5, .6, .4);", -2978, {}},
        {"negative entry", "probs = (-.1, 1.1, .2, .8, .3, .7, .4, .6, .5, .5, .6, .4);", -2978, {}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A and B come first, so the table's size, 2 * 3 * 2 = 12, is known when C's statement is
        // read. "too few" offers 4 of those 12, and "short vector" gives one entry where C needs
        // two.
        ASSERT_NE(Read(Net(std::string(kAB) + "node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (A, B); " +
                           c.stmt + "};\n")),
                  nullptr);
        Bnode_bn* cn = Node("C");
        ASSERT_NE(cn, nullptr);
        if (c.number) EXPECT_TRUE(Reported(c.number)) << Mesg(LatestReport(NOTICE_ERR));
        else EXPECT_EQ(LatestReport(WARNING_ERR), nullptr) << Mesg(LatestReport(WARNING_ERR));
        // A refused entry is named for what it is.
        const std::string mesg = Mesg(LatestReport(ERROR_ERR, -2978));
        // Three cases share the number -2978, so the number alone does not show why an entry was
        // refused; the message has to be checked as well. The statement's own text picks out the
        // case.
        if (c.stmt.find("0x10") != std::string::npos) {
            EXPECT_NE(mesg.find("not a number"), std::string::npos) << mesg;
        }
        if (c.stmt.find("-.1") != std::string::npos) {
            EXPECT_NE(mesg.find("negative"), std::string::npos) << mesg;
        }
        // A refused table must be absent altogether, not left partly filled with the entries read
        // before the fault.
        if (c.probs.empty()) EXPECT_FALSE(cn->rel.hasCPT());
        else {
            ASSERT_TRUE(cn->rel.hasCPT());
            // The comparison is exact, so even a tiny rescaling of a row that already sums to one
            // would fail here.
            EXPECT_EQ(Floats(cn->rel.probs->data, 12), c.probs);
        }
    }
}

// Between the entries of a table the comma may be left out, unless the
// text's lists are read strictly: then it is an error and no table is made.
TEST_F(NetReadTest, AMissingCommaBetweenTableEntriesCountsOnlyWhenListsAreStrict) {
    // Starts from the settings used for nets and changes only the list strictness, so a different
    // outcome can come from nothing else. The controls below hold a pointer to it, so it must
    // outlive their reads.
    ParseControl strict = NetParseControl_bn();
    strict.listStrictness = 2;
    const std::vector<float> t = {.1f, .9f, .4f, .6f};
    // The comma is missing in two different places: between plain numbers, and between two
    // bracketed rows.
    for (const char* stmt : {"probs = (.1, .9 .4, .6);", "probs = ((.1, .9) (.4, .6));"}) {
        SCOPED_TRACE(stmt);
        const std::string text =
            Net(std::string(kAB) + "node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (A); " +
                stmt + "};\n");
        // The same text is read twice, first leniently and then strictly. The lenient read must
        // give the full table, which shows that the comma is the text's only fault.
        ASSERT_NE(Read(text), nullptr);
        EXPECT_FALSE(Reported(-2985));
        ASSERT_TRUE(Node("C")->rel.hasCPT());
        EXPECT_EQ(Floats(Node("C")->rel.probs->data, 4), t);
        BNParseControl control;
        control.text_control = &strict;
        ASSERT_NE(Read(text, control), nullptr);
        EXPECT_NE(Message(-2985).find("missing comma (,) in table entry ["), std::string::npos) << Message(-2985);
        EXPECT_FALSE(Node("C")->rel.hasCPT());
        EXPECT_TRUE(Node("A")->rel.hasCPT()) << "the nodes after it are read";
    }
    // With every comma in place the strict reading gives the same table.
    BNParseControl control;
    control.text_control = &strict;
    ASSERT_NE(Read(Net(std::string(kAB) +
                       "node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (A); "
                       "probs = ((.1, .9), (.4, .6));};\n"),
                   control),
              nullptr);
    EXPECT_FALSE(Reported(-2985));
    ASSERT_TRUE(Node("C")->rel.hasCPT());
    EXPECT_EQ(Floats(Node("C")->rel.probs->data, 4), t);
}

// A belief vector read is a probability vector: rounding is mended, and a
// vector that is no probability vector is refused (-3020), the node left
// without beliefs.
TEST_F(NetReadTest, BeliefIsCheckedAsAProbabilityVector) {
    // (0.2, 0.3, 0.5000009) is off by 9e-7 and counts as rounding, while (0.2, 0.3, 0.4) sums to
    // 0.9 and does not. (0.5, -0.2, 0.7) sums to 1 and is still refused, so the sum alone is not
    // enough: a negative entry must be caught too.
    struct Case {
        const char* belief;
        bool kept;
    } cases[] = {
        {"(0.2, 0.3, 0.5)", true},       {"(0.2, 0.3, 0.5000009)", true}, {"(0.2, 0.3, 0.4)", false},
        {"(0.5, -0.2, 0.7)", false},     {"(0, 0, 0)", false},            {"(0.2, 0.3, 1e30)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.belief);
        ASSERT_NE(Read(Net("node A {discrete = TRUE; states = (a0, a1, a2); kind = NATURE; parents = (); "
                           "probs = (0.2, 0.3, 0.5); belief = " +
                           std::string(c.belief) + ";};\n")),
                  nullptr);
        Bnode_bn* a = Node("A");
        ASSERT_NE(a, nullptr);
        // Checks both directions at once: a refused vector must be reported, and a kept one must
        // not be.
        EXPECT_EQ(Reported(-3020), !c.kept) << Message(-3020);
        if (!c.kept) {
            // Nothing of the refused vector may remain. The loop then moves on, since the checks
            // below read through this pointer.
            EXPECT_EQ(a->beliefs, nullptr);
            EXPECT_FALSE(Message(-3020).empty());
            continue;
        }
        ASSERT_NE(a->beliefs, nullptr);
        double sum = 0;
        for (int i = 0; i < 3; ++i) sum += a->beliefs[i];
        // The tolerance is tighter than the 9e-7 excess in the second case, so that vector passes
        // only if it was really rescaled and not merely accepted.
        EXPECT_NEAR(sum, 1.0, 3e-7);
        EXPECT_NEAR(a->beliefs[0], 0.2, 1e-6);
    }
}

// A field that inheritance filled before the node's own statement came: the
// statement is refused with the reason and the field marked failed, not
// reported as a second statement.
TEST_F(NetReadTest, AnOwnStatementAfterInheritanceFilledItsFieldIsRefused) {
    // The order of N's statements matters. `evidence = b` needs N's states, and b is a state of D,
    // so D's states are taken over at that point; N's own `states = (x, y)` then arrives too late.
    // Moving it before the evidence would remove the conflict being tested.
    const std::string text = Net(
        "define node D {discrete = TRUE; states = (a, b); kind = NATURE;};\n"
        "node N (D) {discrete = TRUE; kind = NATURE; parents = (); evidence = b; states = (x, y);\n"
        "  probs = (0.5, 0.5);};\n");
    // Both settings lead to the same conflict but to different advice, so each case carries its
    // own number and the part of the message that must appear.
    struct Case {
        bool inheritFirst, singlePass;
        int number;
        const char* text;
    } cases[] = {
        {true, false, -2935, "`states` statement should appear earlier.  Or reread with 'Inherit in First Pass' off"},
        {false, true, -2936, "`states` statement already inherited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        BNParseControl control;
        control.inherit_first = c.inheritFirst;
        control.single_pass = c.singlePass;
        ASSERT_NE(Read(text, control), nullptr);
        EXPECT_NE(Message(c.number).find(c.text), std::string::npos) << Message(c.number);
        EXPECT_FALSE(Reported(-2937)) << Message(-2937);
        Bnode_bn* n = Node("N");
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(n->getNumStates(), 2);
        EXPECT_STREQ(n->var.statenames[0], "a") << "the inherited states stay";
    }
}

// A functable has one entry per state of A, so two here. What the entries look like decides the
// array used: determin for states of C, determinv for real values.
TEST_F(NetReadTest, FunctionAndExperienceTables) {
    const std::string head = std::string(kAB) + "node C {discrete = TRUE; states = (c0, c1, c2); kind = NATURE; parents = (A); ";
    // The 0.5 makes this a table of real values, even though the entry before it is undefined, so
    // the kind cannot be settled from the first entry alone.
    ASSERT_NE(Read(Net(head + "functable = (@undef, 0.5);};\n")), nullptr);
    EXPECT_NE(Node("C")->rel.determinv, nullptr);
    EXPECT_EQ(Node("C")->rel.determin, nullptr);
    // With nothing but undefined entries there is no number to suggest real values, and the table
    // is kept as states.
    ASSERT_NE(Read(Net(head + "functable = (@undef, @undef);};\n")), nullptr);
    ASSERT_NE(Node("C")->rel.determin, nullptr);
    EXPECT_EQ(Node("C")->rel.determin[0], UNDEF_STATE);
    // #2 picks a state by its index counted from zero, so it means c2, and c1 picks one by name;
    // the two forms may be mixed. A table of states also sets chance to DETERMIN_TYPE.
    ASSERT_NE(Read(Net(head + "functable = (#2, c1);};\n")), nullptr);
    ASSERT_NE(Node("C")->rel.determin, nullptr);
    EXPECT_EQ(Node("C")->rel.determin[0], 2);
    EXPECT_EQ(Node("C")->rel.determin[1], 1);
    EXPECT_EQ(Node("C")->rel.chance, DETERMIN_TYPE);
    // An unknown name, an index past C's last state #2, and an unreadable entry. The good c1 after
    // each of them does not save the table.
    for (const char* bad : {"(nosuch, c1)", "(#9, c1)", "(%x, c1)"}) {
        ASSERT_NE(Read(Net(head + "functable = " + bad + ";};\n")), nullptr);
        EXPECT_TRUE(Reported(-2980)) << bad;
        EXPECT_EQ(Node("C")->rel.determin, nullptr) << bad;
    }
    // The table is 2 rows of 3. A single numcases value stands for both rows, so 1 is stored as
    // {1, 1}.
    ASSERT_NE(Read(Net(head + "probs = (1, 0, 0, 0, 1, 0); numcases = 1;};\n")), nullptr);
    ASSERT_NE(Node("C")->rel.numcases, nullptr);
    EXPECT_EQ(Floats(Node("C")->rel.numcases, 2), (std::vector<float>{1, 1}));
}

// Twelve parents of 100 states make 10 to the 24th rows, far past what 64 bits can count (about
// 1.8 times 10 to the 19th). The limit therefore has to be applied while the sizes are multiplied,
// since a wrapped product could look small.
TEST_F(NetReadTest, HugeTableIsRefusedWithoutAllocating) {
    std::string body;
    std::string parents;
    for (int i = 0; i < 12; ++i) {
        body += "node P" + std::to_string(i) + " {discrete = TRUE; numstates = 100; kind = NATURE; parents = ();};\n";
        parents += (i ? ", P" : "P") + std::to_string(i);
    }
    body += "node C {discrete = TRUE; numstates = 2; kind = NATURE; parents = (" + parents + "); probs = (0.5, 0.5);};\n";
    ASSERT_NE(Read(Net(body)), nullptr);
    EXPECT_TRUE(Reported(-2974));
    EXPECT_FALSE(Node("C")->rel.hasCPT());
}

// Compares texts, not nets, so a field that the writer leaves out would go unnoticed. BuildWeather
// fills the fixture's `net`, which is separate from the `read` that the text is parsed into.
TEST_F(NetReadTest, WrittenNetReadsBackToTheSameText) {
    BuildWeather();
    Bnode_bn* first = net->nodes[0];
    first->finding.addState(1, first->var);
    Bnode_bn* second = net->nodes[1];
    // A likelihood has one number per state, so the array's two entries rely on this node having
    // two states.
    second->finding.addLikeli(new float[2]{0.75f, 0.25f}, second->var);
    // The quotes and the line break must be escaped by the writer and restored by the reader, or
    // the title would end early.
    net->docn.title = NewStrCopy_hv("A \"quoted\" title\nover two lines");
    // Must agree with the two coordinates given to each node's position below.
    net->numdimensions = 2;
    for (Bnode_bn* n : net->nodes) {
        n->position = new double[2]{1.5, -2};
        n->docn.whenchanged = EmptyNode_bn->docn.whenchanged;
    }
    net->userFields.set("Owner", "me", 2);
    first->userFields.set("k", "v", 1);
    const std::string text = Text(*net);
    ASSERT_NE(Read(text), nullptr) << text;
    EXPECT_EQ(LatestReport(WARNING_ERR), nullptr) << Mesg(LatestReport(WARNING_ERR)) << "\n" << text;
    const std::string again = Text(*read);
    // Units are written but not read back.
    EXPECT_EQ(again, text);
}

}  // namespace

namespace {

// Hostile texts: every one reads to a net or to nothing, never a crash,
// hang or runaway allocation.  Then a few hundred byte mutations of the
// golden file, the same way.
TEST_F(NetReadTest, InheritingNodesTakeWhatTheyDoNotStateAndAreWrittenWithOnlyTheirDifferences) {
    // A chain of two steps: Today takes from the define node Weather, and Tomorrow takes from
    // Today. Today states only a title and Tomorrow only a table, so whatever else they hold must
    // have been inherited.
    const std::string text = Net(
        "define node Weather {discrete = TRUE; states = (sun, rain); kind = NATURE; chance = CHANCE;\n"
        "  parents = (); probs = (0.6, 0.4); title = \"a day's weather\";};\n"
        "node Today (Weather) {title = \"today\";};\n"
        "node Tomorrow (Today) {probs = (0.5, 0.5);};\n");
    ClearErrors_ihv(*env, XXX_ERR, false);
    InChannel_CString_hv ch(text.c_str(), (int64_t)text.size(), "test.dne");
    BNParseControl control;
    control.inherit_first = true;
    control.copy_inherited = true;
    read.reset(ParseBnetFile(ch, control, env));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    Bnode_bn* today = Node("Today");
    Bnode_bn* tomorrow = Node("Tomorrow");
    ASSERT_TRUE(today && tomorrow);
    // From the define node: states, kind and table; its own title.
    ASSERT_EQ(today->getNumStates(), 2);
    EXPECT_STREQ(today->var.statenames[1], "rain");
    ASSERT_TRUE(today->rel.hasCPT() && tomorrow->rel.hasCPT());
    EXPECT_EQ(Floats(today->rel.probs->data, 2), (std::vector<float>{0.6f, 0.4f}));
    EXPECT_STREQ(today->docn.title, "today");
    // An ordinary node in a list gives every field: Today's title too.
    EXPECT_STREQ(tomorrow->docn.title, "today");
    EXPECT_EQ(Floats(tomorrow->rel.probs->data, 2), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(Reported(-2942), false);
    // Written: the lists, and only the fields that differ.
    const std::string first = Text(*read);
    EXPECT_NE(first.find("node Today (Weather) {"), std::string::npos) << first;
    const size_t at = first.find("node Tomorrow (Today) {");
    ASSERT_NE(at, std::string::npos) << first;
    // Cuts out Tomorrow's block alone, up to the first `};`. Searching the full text would also
    // find the states and titles written for other nodes.
    const std::string block = first.substr(at, first.find("};", at) - at);
    EXPECT_EQ(block.find("states"), std::string::npos) << block;
    EXPECT_EQ(block.find("title"), std::string::npos) << block;
    EXPECT_NE(block.find("probs"), std::string::npos) << block;
    // And read back to the same text.
    InChannel_CString_hv ch2(first.c_str(), (int64_t)first.size(), "again.dne");
    BNParseControl control2;
    control2.inherit_first = true;
    control2.copy_inherited = true;
    std::unique_ptr<Bnet_bn> again(ParseBnetFile(ch2, control2, env));
    ASSERT_NE(again, nullptr);
    // Gives both nets the same change time, so the texts can differ only in what the reader and
    // writer made of them.
    again->docn.whenchanged = read->docn.whenchanged;
    EXPECT_EQ(Text(*again), first);
}

// The limits here are on time, and the shape of the lists is what makes a careless search explode.
TEST_F(NetReadTest, WideAndDeepInheritListsReadQuickly) {
    // 300 define nodes, each inheriting from every earlier one twice over,
    // then nodes at the ends of long chains: each list is searched once per
    // field, and chains past the depth limit fall back to the required
    // fields' defaults instead of recursing without end.
    std::string body = "define node D0 {discrete = TRUE; states = (a, b); kind = NATURE; parents = ();};\n";
    for (int i = 1; i < 300; ++i) {
        body += "define node D" + std::to_string(i) + " (";
        // Names up to 40 earlier nodes, each twice, and the next line closes the list with D0. D50
        // thus lists D49 down to D10 twice over and then D0, 81 names. A search that followed each
        // name anew would multiply its work at each level.
        for (int j = i - 1; j >= 0 && j >= i - 40; --j) body += "D" + std::to_string(j) + ", D" + std::to_string(j) + ", ";
        body += "D0) {};\n";
    }
    body += "node X (D299) {};\n";
    for (int i = 0; i < 50; ++i)
        body += "node Y" + std::to_string(i) + " (" + (i ? "Y" + std::to_string(i - 1) : std::string("X")) + ") {};\n";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NE(Read(Net(body)), nullptr);
    // A loose limit: it is there to catch growth that explodes with depth, not a modest slowdown.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    Bnode_bn* x = Node("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->getNumStates(), 2);
    ASSERT_NE(Node("Y49"), nullptr);
    // Asks only for a usable node: at the end of so long a chain the states may be inherited or
    // may be a default.
    EXPECT_GE(Node("Y49")->getNumStates(), 1);
}

TEST_F(NetReadTest, InheritListsThatMeetAgainAreWrittenQuickly) {
    // Two define nodes at each of 40 levels, each inheriting from both of the
    // level before: looking for where each field of X comes from, the writer
    // once followed every path down the lists, 2 to the 32nd of them.
    std::string body = "define node A0 {};\ndefine node B0 {};\n";
    for (int i = 1; i < 40; ++i) {
        const std::string up = std::to_string(i - 1), here = std::to_string(i);
        body += "define node A" + here + " (A" + up + ", B" + up + ") {};\n";
        body += "define node B" + here + " (A" + up + ", B" + up + ") {};\n";
    }
    // X states fields that none of the define nodes has, so the writer can only learn that they
    // are not inherited by searching the lists to their end.
    body += "node X (A39) {discrete = TRUE; states = (a, b); kind = NATURE; parents = (); title = \"x\";};\n";
    ASSERT_NE(Read(Net(body)), nullptr);
    // The clock starts after the read, so only the writer is timed.
    const auto start = std::chrono::steady_clock::now();
    const std::string text = Text(*read);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const size_t at = text.find("node X (A39) {");
    ASSERT_NE(at, std::string::npos) << text;
    // Nothing is inherited, so every field X holds is written.
    const std::string block = text.substr(at, text.find("};", at) - at);
    EXPECT_NE(block.find("states = (a, b)"), std::string::npos) << block;
    EXPECT_NE(block.find("title = \"x\""), std::string::npos) << block;
}

TEST_F(NetReadTest, ManyNodesAreFoundByNameWithoutScanningTheNet) {
    // 20,000 nodes, each the child of the one before and of a define node
    // named after it: every parent, inherit list and duplicate is found by
    // name.  A scan of the node list for each name took quadratic time.
    const int n = 20000;
    std::string body = "define node D {discrete = TRUE; states = (s, t); kind = NATURE;};\n";
    for (int i = 0; i < n; ++i) {
        const std::string name = "N" + std::to_string(i);
        // N0 gets an empty parents list; each later node names the one just before it, as in `node
        // N5 (D) {parents = (N4);};`.
        body += "node " + name + " (D) {parents = (" + (i ? "N" + std::to_string(i - 1) : "") + ");};\n";
    }
    // N7 stands near the front and its double at the very end, after all 20,000 names are known.
    body += "node N7 (D) {parents = ();};\n";   // a duplicate name
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NE(Read(Net(body)), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_TRUE(Reported(-2928)) << "the second N7 is a duplicate";
    // Neither the define node D nor the second N7 is counted among the net's nodes.
    ASSERT_EQ(read->nodes.num(), n);
    // Samples 21 nodes, at 1, 998, 1995 and so on. It relies on nodes keeping the order of the
    // text, so that Ni is at index i; starting at 1 leaves out N0, which has no parent.
    for (int i = 1; i < n; i += 997) {
        Bnode_bn* node = read->nodes[i];
        ASSERT_EQ(node->preds.num(), 1);
        EXPECT_EQ(node->preds[0], read->nodes[i - 1]) << node->getName();
        EXPECT_EQ(node->getNumStates(), 2) << "inherited from D";
    }
}

TEST_F(NetReadTest, HostileTextsNeverBreakTheReader) {
    const std::vector<std::string> texts = {
        "",
        "// ~->[DNET-1]->~",
        "// ~->[DNET-1]->~\nbnet",
        "// ~->[DNET-1]->~\nbnet N {",
        "// ~->[DNET-1]->~\nbnet N { node A {",
        "// ~->[DNET-1]->~\nbnet N { node A { probs = (((((((((((",
        "// ~->[DNET-1]->~\nbnet N { node A { discrete = TRUE; numstates = 2147483647; kind = NATURE; parents = "
        "(); probs = (0.5); }; };",
        "// ~->[DNET-1]->~\nbnet N { node A { discrete = TRUE; numstates = -5; }; };",
        "// ~->[DNET-1]->~\nbnet N { node A { parents = (A); discrete = TRUE; numstates = 2; kind = NATURE; probs = "
        "(0.5, 0.5, 0.5, 0.5); }; };",
        "// ~->[DNET-1]->~\nbnet N { node A { parents = (B); }; node B { parents = (A); }; };",
        "// ~->[DNET-1]->~\nbnet N { ;;;;}}}}))))(((( node { }; node A B C; param; define; user U1 { x = ",
        "// ~->[DNET-1]->~\nbnet N { position = (1, 2); node A { position = (1, 2, 3); levels = (1e308, -1e308, "
        "INFINITY); }; };",
        "// ~->[DNET-1]->~\nbnet N { node A { states = (a, b); statetitles = (\"x\"); likelihood = (1, 0, 1); "
        "belief = (1); evidence = zz; value = 5; }; };",
        "// ~->[DNET-1]->~\nbnet N { node A { discrete = TRUE; states = (a, b); kind = NATURE; parents = (); "
        "functable = (#99999999999, -1, #-1); numcases = (((1))); ExperBase = -1; }; };",
        "// ~->[DNET-1]->~\nbnet N { ElimOrder = (A, A, A); whenchanged = -1e300; numdimensions = 99999999; };",
    };
    // A null net is an acceptable result. When there is one it is also written, because a net
    // patched together from broken text can upset the writer as easily as the reader.
    for (const std::string& t : texts) {
        Read(t);
        if (read) Text(*read);
    }
    std::string golden = Text(*[&] {
        BuildWeather();
        return net;
    }());
    // A fixed seed makes each run try the same edits, so a failure can be repeated. Changing the
    // seed, the alphabet or the order of calls to next changes all the texts after that point.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        // Drops the low bits, which repeat with very short periods in a generator of this kind;
        // the small remainders taken below would otherwise follow a pattern.
        return seed >> 8;
    };
    // Mostly characters with a meaning in the net syntax, so that edits disturb its structure and
    // not just its names. Uses of sizeof subtract 1 to leave out the terminating zero.
    const char alphabet[] = "(){};,=\"#@-.0123456789abcdefxyz \n/";
    for (int round = 0; round < 300; ++round) {
        std::string t = golden;
        const int edits = 1 + (int)(next() % 6);
        for (int e = 0; e < edits; ++e) {
            // The text must not be empty here. One to six edits remove at most 8 characters each,
            // 48 in all, so the golden text has to be longer than that.
            const size_t at = next() % t.size();
            switch (next() % 3) {
                case 0: t[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
                // Removes 1 to 8 characters; std::string shortens the count by itself when it runs
                // past the end.
                case 1: t.erase(at, 1 + next() % 8); break;
                default: t.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
            }
        }
        Read(t);
        if (read) {
            // Asks less than the round-trip test does: the written text must parse to some net,
            // but need not come out the same again.
            const std::string w = Text(*read);
            // What the writer makes reads back.
            InChannel_CString_hv ch(w.c_str(), (int64_t)w.size(), "again.dne");
            BNParseControl control;
            std::unique_ptr<Bnet_bn> again(ParseBnetFile(ch, control, env));
            EXPECT_NE(again, nullptr) << w;
        }
    }
    // Drops the reports left by the last broken text, so that none remain in env when the test
    // ends.
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace

namespace {

// Texts made of many small faults stay quick to read: each fault costs a
// report and a skip, never a rescan of the text.
TEST_F(NetReadTest, ManyFaultsReadInLinearTime) {
    std::string body;
    // 20,000 unknown statements, one to a line, to be skipped before the first node is reached.
    for (int i = 0; i < 20000; ++i) body += "w" + std::to_string(i) + " = 1;\n";
    std::string nodes;
    // Each node carries two troubles: its parent is the node after it, not yet declared when it is
    // first met, and it ends with an unknown word. The parent of the last one, N2000, is never
    // declared at all.
    for (int i = 0; i < 2000; ++i)
        nodes += "node N" + std::to_string(i) + " {discrete = TRUE; numstates = 2; kind = NATURE; parents = (N" +
                 std::to_string(i + 1) + "); probs = (0.5, 0.5, 0.5, 0.5); bogus" + std::to_string(i) + ";};\n";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NE(Read(Net(body + nodes)), nullptr);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(secs, 60.0);
    // All 2,000 nodes survive their faults, so the speed was not gained by giving up early.
    EXPECT_EQ(read->nodes.num(), 2000);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace
