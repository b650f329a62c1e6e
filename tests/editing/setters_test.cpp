// The setters of nodes and nets: one pattern over all of them (equal value,
// refusal, recording, undo and redo), then each setter's own rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "crypto/passwordkey.h"
#include "editing/secret.h"
#include "editing/setters.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

// Makes a new[] copy because the text setters take over the block they are given. A setter that
// refuses leaves it with the caller, who must then delete[] it.
char* S(const char* text) {
    char* out = new char[std::strlen(text) + 1];
    std::strcpy(out, text);
    return out;
}

std::string Str(const char* text) {
    return text ? text : "(null)";
}

// Gives each test a fresh net in which A (2 states) is the parent of B (3 states), with an undo
// list to count records in. Tests call a setter, compare its return value with Okay_rept_hv,
// NoReq_rept_hv or a numbered refusal, and then run newest() once to undo and again to redo.
// Members are public because the table of setter cases reaches them from lambdas outside the
// class.
class SettersTest : public StartedLibraryTest {
public:
    Bnet_bn* net = nullptr;
    Bnode_bn* a = nullptr;   // 2 states, parent of b
    Bnode_bn* b = nullptr;   // 3 states
    void SetUp() override {
        StartedLibraryTest::SetUp();
        net = new Bnet_bn("Setters", CurEnv_hv);
        a = net->newNode("A", 2);
        b = net->newNode("B", 3);
        b->addParent_(a);
        // addParent_ is paired with this line wherever these tests link nodes by hand; the
        // parent's list of children has to be filled as well.
        a->succs.add(b);
        // The undo list must be empty when a test begins, since the pattern test expects exactly
        // one record after its one change.
        net->undoer.setNumUndos(100, 0);
    }
    void TearDown() override {
        // The net goes before the library it was made in.
        CloseBnetAndFree(net);
        StartedLibraryTest::TearDown();
    }
    int numUndos() const { return net->undoer.undos.num(); }
    UndoRec_hv* newest() const { return net->undoer.undos.newest(); }
    // A new[] block for setProbsTable, which keeps it when it accepts the table.
    float* probs(std::vector<float> v) {
        float* out = new float[v.size()];
        std::copy(v.begin(), v.end(), out);
        return out;
    }
};

// ---- The pattern, over the setters ----------------------------------------------

struct PatternCase {
    const char* what;
    std::function<rept_hv*(SettersTest&)> change;   // a new value
    std::function<rept_hv*(SettersTest&)> same;     // the value it then holds
    // Gives the value as a string, so that texts, kinds and flags go through one comparison.
    std::function<std::string(SettersTest&)> read;
};

// Each case is run three times on a new net: recorded, then while building, then with undo off. A
// new setter joins the pattern by adding a row with a change, the same value again and a way to
// read it.
TEST_F(SettersTest, EverySetterFollowsThePattern) {
    const PatternCase cases[] = {
        {"node title", [](SettersTest& t) { return t.b->setTitle(S("Bee")); },
         [](SettersTest& t) { return t.b->setTitle(S("Bee")); }, [](SettersTest& t) { return Str(t.b->docn.title); }},
        {"node comment", [](SettersTest& t) { return t.b->setComment(S("note")); },
         [](SettersTest& t) { return t.b->setComment(S("note")); },
         [](SettersTest& t) { return Str(t.b->docn.comment); }},
        {"state title", [](SettersTest& t) { return t.b->setStateTitle(1, S("middle"), 3); },
         [](SettersTest& t) { return t.b->setStateTitle(1, S("middle"), 3); },
         [](SettersTest& t) { return Str(t.b->var.statetitles ? t.b->var.statetitles[1] : nullptr); }},
        {"node name", [](SettersTest& t) { return t.b->setName("Bravo", 3); },
         [](SettersTest& t) { return t.b->setName("Bravo", 3); }, [](SettersTest& t) { return Str(t.b->getName()); }},
        {"measure", [](SettersTest& t) { return t.b->setMeasure(ORDINAL_MEASURE, 3); },
         [](SettersTest& t) { return t.b->setMeasure(ORDINAL_MEASURE, 3); },
         [](SettersTest& t) { return std::to_string(t.b->var.measure); }},
        {"kind", [](SettersTest& t) { return t.b->setKind(DECISION_NODE, 3); },
         [](SettersTest& t) { return t.b->setKind(DECISION_NODE, 3); },
         [](SettersTest& t) { return std::to_string(t.b->kind); }},
        {"equation", [](SettersTest& t) { return t.b->setEquation(S("B (A) = A"), nullptr, 0, 3); },
         [](SettersTest& t) { return t.b->setEquation(S("B (A) = A"), nullptr, 0, 3); },
         [](SettersTest& t) { return Str(t.b->rel.eqntext); }},
        {"link name", [](SettersTest& t) { return t.b->setLinkName(0, S("x"), 0, 3); },
         [](SettersTest& t) { return t.b->setLinkName(0, S("x"), 0, 3); },
         [](SettersTest& t) { return Str(t.b->rel.linknames ? t.b->rel.linknames[0] : nullptr); }},
        {"net name", [](SettersTest& t) { return t.net->setName("Other", 3); },
         [](SettersTest& t) { return t.net->setName("Other", 3); }, [](SettersTest& t) { return Str(t.net->name); }},
        {"net title", [](SettersTest& t) { return t.net->setTitle(S("T")); },
         [](SettersTest& t) { return t.net->setTitle(S("T")); }, [](SettersTest& t) { return Str(t.net->docn.title); }},
        {"auto update", [](SettersTest& t) { return t.net->setAutoUpdate(!t.net->autoupdate, true); },
         [](SettersTest& t) { return t.net->setAutoUpdate(t.net->autoupdate, true); },
         [](SettersTest& t) { return std::to_string(t.net->autoupdate); }},
        {"MPE mode", [](SettersTest& t) { return t.net->setMPEMode(true, 3); },
         [](SettersTest& t) { return t.net->setMPEMode(true, 3); },
         [](SettersTest& t) { return std::to_string(t.net->mpeMode); }},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is rebuilt by hand inside the loop, so that a setter's effects and records
        // do not reach the next case.
        TearDown();
        SetUp();
        const std::string before = c.read(*this);
        EXPECT_EQ(c.change(*this), Okay_rept_hv);
        const std::string after = c.read(*this);
        // Guards the case itself: if the change left the value as it was, the undo checks below
        // would pass without testing anything.
        ASSERT_NE(before, after);
        ASSERT_EQ(numUndos(), 1);
        UndoRec_hv* rec = newest();
        // An equal value: nothing recorded, nothing noted.
        const int64_t tick = net->modelTick;
        EXPECT_EQ(c.same(*this), NoReq_rept_hv);
        EXPECT_EQ(numUndos(), 1);
        EXPECT_EQ(net->modelTick, tick);
        rec->undo();
        EXPECT_EQ(c.read(*this), before);
        // The record is run through a kept pointer: the first run restores the old value, the
        // second the new one.
        rec->undo();
        EXPECT_EQ(c.read(*this), after);
        // No record while building, nor when the net doesn't record.
        TearDown();
        SetUp();
        net->building = true;
        EXPECT_EQ(c.change(*this), Okay_rept_hv);
        net->building = false;
        EXPECT_EQ(numUndos(), 0);
        TearDown();
        SetUp();
        net->undoer.setUndoing(false);
        EXPECT_EQ(c.change(*this), Okay_rept_hv);
        // Switching off undo stops the recording alone; the change itself must still arrive.
        EXPECT_EQ(c.read(*this), after);
        EXPECT_EQ(numUndos(), 0);
    }
}

TEST_F(SettersTest, RefusalsLeaveEverythingAndTheTextWithTheCaller) {
    char* bad = S("not a name");
    // A copy, not the pointer, so the comparison after the refusal does not depend on storage that
    // belongs to the node.
    const std::string name = b->getName();
    rept_hv* r = b->setName(bad, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3063);
    EXPECT_EQ(std::string(r->mesg),
              "couldn't change the name of >-node B because new name 'not a name' contains a space.  Perhaps change "
              "title instead")
        << r->mesg;
    EXPECT_EQ(b->getName(), name);
    EXPECT_EQ(numUndos(), 0);
    EXPECT_STREQ(bad, "not a name") << "still the caller's";
    delete[] bad;
    // A name must be unique in the net, and this clash gives the same number as a badly formed
    // name. Just the message tells them apart.
    EXPECT_EQ(b->setName("A", 3)->number, -3063) << "another node's name";
    EXPECT_EQ(b->setName("A", 1)->number, -3063) << "check 1 refuses with the message too";
}

// ---- Nodes -------------------------------------------------------------------------

TEST_F(SettersTest, StateTitlesAndNames) {
    char* title = S("x");
    // B has states 0 to 2, so 5 is out of range. Check mode 0 does not skip this test, as the
    // write would land outside the array.
    rept_hv* r = b->setStateTitle(5, title, 0);
    delete[] title;   // refused: still the caller's
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3092) << "checked whatever the mode";
    // A null title at a bad position fails too, but with the general Fail_rept_hv and no numbered
    // report.
    EXPECT_EQ(b->setStateTitle(5, nullptr, 1), Fail_rept_hv);

    // Naming one state of a node without names names them all.
    EXPECT_EQ(b->setStateName(1, S("mid"), 0, 3), Okay_rept_hv);
    ASSERT_NE(b->var.statenames, nullptr);
    EXPECT_STREQ(b->var.statenames[0], "s0");
    EXPECT_STREQ(b->var.statenames[1], "mid");
    // A null name with flags 0 removes all names.
    EXPECT_EQ(b->setStateName(2, nullptr, 0, 3), Okay_rept_hv);
    EXPECT_EQ(b->var.statenames, nullptr);

    // A built-in set is stored shared, and copied before a one-name change.
    char** tf = new char*[2]{S("False"), S("True")};
    EXPECT_EQ(a->setStateNames(tf, 3), Okay_rept_hv);
    // The given texts match a built-in set, so the node points at that shared set and not at the
    // caller's array.
    ASSERT_TRUE(IsCommonStateNames(a->var.statenames));
    char** shared = a->var.statenames;
    // Writing "No" into the shared array would rename the state for other users of the set. The
    // node must switch to a copy of its own first.
    EXPECT_EQ(a->setStateName(0, S("No"), 0, 3), Okay_rept_hv);
    EXPECT_FALSE(IsCommonStateNames(a->var.statenames));
    EXPECT_STREQ(shared[0], "False") << "the built-in set is untouched";
    EXPECT_STREQ(a->var.statenames[0], "No");
    newest()->undo();
    // Undo brings back the old names, so the record must not depend on the copy that was edited.
    EXPECT_STREQ(a->var.statenames[0], "False");
}

// A block of exactly these bytes, made with new[], so that the address
// sanitizer sees any read past it.
char* Exact(const char* bytes, size_t n) {
    // The length is passed in because strlen would stop at the first zero byte, which in these
    // texts is often half of a unit.
    char* p = new char[n];
    std::memcpy(p, bytes, n);
    return p;
}

// Marked texts, each in a block of exactly its bytes: sized, compared,
// stored and added as state names in whole units up to their zero unit.
TEST_F(SettersTest, MarkedTextsAreReadInWholeUnits) {
    // n is the size of the block, and size is what TextSize should return, counting the two mark
    // bytes and the closing zero unit. For "ab" that is 2 + 4 + 2 = 8.
    struct Case { const char* bytes; size_t n; int64_t size; bool empty; };
    // The literals are split after \xFE because a hex escape runs on through following hex digits
    // and would swallow the 'a'. The closing zero byte that the compiler adds is counted in n.
    const Case cases[] = {
        {"\xFF\xFE\0", 4, 4, true},
        {"\xFF\xFE" "ok\0", 6, 6, false},             // one unit (U+6B6F), then the zero unit
        {"\xFF\xFE" "a\0b\0\0", 8, 8, false},          // a whole UTF-16 text
        {"\xFF\xFE" "a\0\0\x01\0\0", 8, 8, false},     // U+0100 after 'a'
        {"\xFF\xFE\0\x01\0", 6, 6, false},            // U+0100 first: not empty
        {"\xFF\xFE\0\x4E\x8C\x4E\0", 8, 8, false},     // U+4E00 U+4E8C
        {"\xFF\xFE" "a\0\0\0\0", 7, 6, false},         // odd length: the zero unit ends it
    };
    for (const Case& c : cases) {
        char* t = Exact(c.bytes, c.n);
        EXPECT_EQ(TextSize(t), c.size) << c.n;
        EXPECT_EQ(IsEmptyText(t), c.empty) << c.n;
        // Comparing a text with itself makes SameText run to the end, where reading one unit too
        // many would leave the block.
        EXPECT_TRUE(SameText(t, t)) << c.n;
        delete[] t;
    }
    // Stored as a state title (the setter takes the block), then replaced.
    EXPECT_EQ(b->setStateTitle(0, Exact("\xFF\xFE" "ok\0", 6), 0), Okay_rept_hv);
    EXPECT_EQ(b->setStateTitle(0, Exact("\xFF\xFE\0", 4), 0), Okay_rept_hv);
    // Passes whether the empty title is stored as an empty text or as no title.
    EXPECT_TRUE(IsEmptyText(b->var.statetitles ? b->var.statetitles[0] : nullptr));
    // Added as the name of one new state: refused, the node as it was.
    char* name = Exact("\xFF\xFE\0", 4);
    // The name holds a mark and a zero unit, so it is an empty name. The refusal leaves the block
    // with the test, which frees it below.
    rept_hv* r = b->addStates(-1, name, 1, 1.0f, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(r->severity, ERROR_ERR);
    delete[] name;
    EXPECT_EQ(b->getNumStates(), 3);
}

// The elimination order depends on the kinds of the nodes, so a real change of kind drops it. The
// record must carry the order as well as the kind, because one undo restores both.
TEST_F(SettersTest, KindChanges) {
    BndList_bn order;
    order.add(b);
    order.add(a);
    ASSERT_EQ(net->setElimOrder(&order, CHANGE_NONE, 3), Okay_rept_hv);
    // The equal value has to be noticed before the order is dropped.
    EXPECT_EQ(b->setKind(NATURE_NODE, 3), NoReq_rept_hv);
    EXPECT_EQ(net->elimOrder.num(), 2) << "an unchanged kind keeps the order";
    ASSERT_EQ(b->setKind(DECISION_NODE, 3), Okay_rept_hv);
    EXPECT_TRUE(net->elimOrder.isUndef());
    newest()->undo();
    EXPECT_EQ(b->kind, NATURE_NODE);
    ASSERT_EQ(net->elimOrder.num(), 2);
    EXPECT_EQ(net->elimOrder[0], b);
    rept_hv* r = a->setKind(UTILITY_NODE, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3083);
    EXPECT_EQ(a->kind, NATURE_NODE);
}

TEST_F(SettersTest, DiscreteToContinuousAndBack) {
    // The vector lives until the end of this statement, so the node needs its own copy of the
    // levels.
    b->var.setLevels(std::vector<double>{1, 2, 5}.data(), 3);
    ASSERT_EQ(b->setDiscrete(CONTINUOUS_VAR, false, 3), Okay_rept_hv);
    ASSERT_EQ(b->var.numLevels(), 4);
    // Three discrete states have one level each, but three intervals need 3 + 1 = 4 bounds. The
    // last level is repeated to make the fourth.
    EXPECT_EQ(std::vector<double>(b->var.levels, b->var.levels + 4), (std::vector<double>{1, 2, 5, 5}));

    // A real function table made discrete gives one state per distinct value.
    Bnode_bn* c = net->newNode("C", 0);
    c->addParent_(a);
    a->succs.add(c);
    c->addParent_(b);
    b->succs.add(c);
    ASSERT_EQ(c->var.discrete, CONTINUOUS_VAR);
    // One value for each of the 2 x 3 parent combinations. The third differs from 0.5 by about
    // 0.0000001 and must not become a state of its own.
    float* reals = new float[6]{0.5f, 2, 0.5000001f, 7, 2, 0.5f};
    ASSERT_EQ(c->setRealTable(reals, 0), Okay_rept_hv);
    ASSERT_EQ(c->setDiscrete(DISCRETE_VAR, false, 3), Okay_rept_hv);
    ASSERT_EQ(c->getNumStates(), 3);
    EXPECT_EQ(std::vector<double>(c->var.levels, c->var.levels + 3), (std::vector<double>{0.5, 2, 7}));
    ASSERT_NE(c->rel.determin, nullptr);
    // Each real value is replaced by the index of its level: 0.5 gives 0, 2 gives 1 and 7 gives 2,
    // so the table reads 0, 1, 0, 2, 1, 0.
    EXPECT_EQ(std::vector<int>(c->rel.determin, c->rel.determin + 6), (std::vector<int>{0, 1, 0, 2, 1, 0}));
    // The state table takes the place of the real one; the node does not keep both.
    EXPECT_EQ(c->rel.determinv, nullptr);
}

TEST_F(SettersTest, ContinuousWithoutLevelsDropsStatesAndTablesOneUndoRestores) {
    ASSERT_EQ(a->setProbsTable(probs({0.3f, 0.7f}), true, 3), Okay_rept_hv);
    ASSERT_EQ(b->setProbsTable(probs({0.2f, 0.3f, 0.5f, 0.1f, 0.1f, 0.8f}), true, 3), Okay_rept_hv);
    ASSERT_EQ(a->setStateNames(new char*[2]{S("lo"), S("hi")}, 3), Okay_rept_hv);
    const int before = numUndos();
    // A has no levels to make intervals from, so its 2 states go. That also invalidates B's table,
    // whose rows are indexed by them, and changes in both nodes must fit into one record.
    ASSERT_EQ(a->setDiscrete(CONTINUOUS_VAR, false, 3), Okay_rept_hv);
    EXPECT_EQ(numUndos(), before + 1);
    EXPECT_EQ(a->getNumStates(), 0);
    EXPECT_FALSE(a->rel.hasTables());
    EXPECT_FALSE(b->rel.hasTables()) << "the child's table is gone too";
    EXPECT_EQ(a->var.statenames, nullptr);
    newest()->undo();
    EXPECT_EQ(a->getNumStates(), 2);
    EXPECT_EQ(a->var.discrete, DISCRETE_VAR);
    // States, names and the tables of both nodes come back together. A table restored without its
    // states would have no valid size.
    ASSERT_TRUE(a->rel.hasCPT());
    EXPECT_FLOAT_EQ(a->rel.probs->data[1], 0.7f);
    ASSERT_TRUE(b->rel.hasCPT());
    EXPECT_FLOAT_EQ(b->rel.probs->data[5], 0.8f);
    EXPECT_STREQ(a->var.statenames[1], "hi");
    newest()->undo();
    EXPECT_EQ(a->getNumStates(), 0) << "a second run redoes";
    EXPECT_FALSE(b->rel.hasTables());
}

// ---- Tables ------------------------------------------------------------------------

TEST_F(SettersTest, FunctionTableReplacesTheCPT) {
    ASSERT_EQ(b->setProbsTable(probs({0.2f, 0.3f, 0.5f, 0.1f, 0.1f, 0.8f}), true, 3), Okay_rept_hv);
    // One state index for each state of A. The node holds either a CPT or a function table, so
    // this drops the CPT into the undo record.
    ASSERT_EQ(b->setDeterminTable(new int[2]{0, 2}, 3), Okay_rept_hv);
    EXPECT_FALSE(b->rel.hasCPT());
    newest()->undo();
    ASSERT_TRUE(b->rel.hasCPT());
    EXPECT_EQ(b->rel.determin, nullptr);
    EXPECT_FLOAT_EQ(b->rel.probs->data[2], 0.5f);
    // B has states 0 to 2, so 3 is one too high.
    int* bad = new int[2]{0, 3};
    rept_hv* r = b->setDeterminTable(bad, 3);
    EXPECT_EQ(bad[1], 3) << "a refused table stays with the caller, unrepaired";
    delete[] bad;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3267);
    // Finding the text at position 0 makes this a test of how the message begins; the rest of it
    // is left open.
    EXPECT_EQ(std::string(r->mesg).rfind("couldn't change the >-functable of >-node 'B', because new ", 0), 0u)
        << r->mesg;
}

TEST_F(SettersTest, ProbabilityVectors) {
    ASSERT_EQ(b->setProbsTable(probs({0.2f, 0.3f, 0.5f, 0.1f, 0.1f, 0.8f}), true, 3), Okay_rept_hv);
    // Picks the row for state 1 of A, which lies at entries 3 to 5 of the 6.
    const int states[1] = {1};
    const int n = numUndos();
    // The middle value is off by 0.0000001, which counts as equal, so rounding noise does not fill
    // the undo list.
    const float close[3] = {0.1f, 0.1000001f, 0.8f};
    EXPECT_EQ(b->setProbsEntry(states, close, true, 3), NoReq_rept_hv);
    EXPECT_EQ(numUndos(), n);
    // The sum is 1.00001. That is too far from 1 for probabilities, but with the third argument
    // false the numbers are taken as counts, which need not sum to 1.
    const float over[3] = {0.2f, 0.3f, 0.50001f};
    rept_hv* r = b->setProbsEntry(states, over, true, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3072);
    EXPECT_EQ(b->setProbsEntry(states, over, false, 3), Okay_rept_hv) << "as counts it passes";
    const float vec[3] = {0.6f, 0.2f, 0.2f};
    ASSERT_EQ(b->setProbsEntry(states, vec, true, 3), Okay_rept_hv);
    EXPECT_FLOAT_EQ(b->rel.probs->data[3], 0.6f);
    newest()->undo();
    // Compares the entry's share of its row, 0.50001 / 1.00001, so the check holds whether the row
    // is kept as given or scaled to sum to 1.
    EXPECT_NEAR(b->rel.probs->data[5] / (b->rel.probs->data[3] + b->rel.probs->data[4] + b->rel.probs->data[5]),
                0.50001 / 1.00001, 1e-5);
}

TEST_F(SettersTest, WildcardWritesASliceAndOneUndoRestoresTheTable) {
    Bnode_bn* c = net->newNode("C", 2);
    c->addParent_(a);
    a->succs.add(c);
    c->addParent_(b);
    b->succs.add(c);
    ASSERT_EQ(c->setDeterminTable(new int[6]{0, 0, 0, 0, 0, 0}, 3), Okay_rept_hv);
    // State 1 of A with every state of B selects entries 3, 4 and 5. Three entries are written,
    // but one record must cover them.
    const int states[2] = {1, EVERY_STATE};
    const int n = numUndos();
    ASSERT_EQ(c->setDeterminEntry(states, 1, 3), Okay_rept_hv);
    EXPECT_EQ(numUndos(), n + 1);
    EXPECT_EQ(std::vector<int>(c->rel.determin, c->rel.determin + 6), (std::vector<int>{0, 0, 0, 1, 1, 1}));
    newest()->undo();
    EXPECT_EQ(std::vector<int>(c->rel.determin, c->rel.determin + 6), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c->setDeterminEntry(states, -5, 3)->number, -3088);
    // C has states 0 and 1, so 2 is just past the end. It has its own number, apart from the
    // negative value above.
    EXPECT_EQ(c->setDeterminEntry(states, 2, 3)->number, -3089);
}

TEST_F(SettersTest, ExperienceEntries) {
    const int states[1] = {0};
    // One entry cannot be set while the node has no experience table; the call refuses and does
    // not make one.
    EXPECT_EQ(b->setExperEntry(states, 3, 3)->number, -3074);
    ASSERT_EQ(b->setExperTable(new float[2]{5, 5}, 3), Okay_rept_hv);
    // -1 is accepted and stored as it is while -0.5 is refused, so a plain test for negative
    // values would be wrong here.
    EXPECT_EQ(b->setExperEntry(states, -1, 3), Okay_rept_hv);
    EXPECT_EQ(b->rel.numcases[0], -1);
    rept_hv* r = b->setExperEntry(states, -0.5, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3073);
    EXPECT_EQ(b->rel.numcases[0], -1);
}

// ---- Equations and nets ---------------------------------------------------------------

TEST_F(SettersTest, EquationsAndCalculatedValues) {
    // After the mark bytes each character takes two bytes, low byte first: 'x', then U+00E9, then
    // the zero unit. Even check mode 0 refuses the character.
    char* utf16 = new char[8]{(char)0xFF, (char)0xFE, 'x', 0, (char)0xE9, 0, 0, 0};
    rept_hv* r = b->setEquation(utf16, nullptr, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3095);
    EXPECT_STREQ(r->mesg, "equation for >-node B has invalid character U+00E9");
    delete[] utf16;
    // Blank text counts as no equation, and the node has none yet, so nothing changes.
    EXPECT_EQ(b->setEquation(S("   "), nullptr, 0, 3), NoReq_rept_hv);

    Bnode_bn* c = net->newNode("C", 2);
    c->addParent_(b);
    b->succs.add(c);
    Bnode_bn* d = net->newNode("D", 2);
    d->addParent_(b);
    b->succs.add(d);
    // The calculated values are set by hand to see which ones the new equation clears: B's own,
    // and those of children without a finding.
    b->calcval.state = 1;
    c->calcval.state = 0;
    d->calcval.state = 1;
    d->finding.state = 1;
    ASSERT_EQ(b->setEquation(S("B (A) = A"), nullptr, 0, 3), Okay_rept_hv);
    EXPECT_EQ(b->calcval.state, UNDEF_STATE);
    EXPECT_EQ(c->calcval.state, UNDEF_STATE);
    EXPECT_EQ(d->calcval.state, 1) << "a child with a finding keeps its value";
}

TEST_F(SettersTest, NetNames) {
    const char* forty = "abcdefghijabcdefghijabcdefghijabcdefghij";
    // The name has 40 characters and the limit is 30. Check mode 3 refuses it, while mode 0 cuts
    // it to the first 30 and reports success.
    rept_hv* r = net->setName(forty, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3002);
    EXPECT_STREQ(net->name, "Setters");
    EXPECT_EQ(net->setName(forty, 0), Okay_rept_hv);
    EXPECT_EQ(std::string(net->name), std::string(forty, 30));
}

TEST_F(SettersTest, MPEWithADecisionNode) {
    ASSERT_EQ(b->setKind(DECISION_NODE, 3), Okay_rept_hv);
    rept_hv* r = net->setMPEMode(true, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3465);
    EXPECT_FALSE(net->mpeMode);
    // MPE mode is off already, so this is no change, with or without a decision node.
    EXPECT_EQ(net->setMPEMode(false, 3), NoReq_rept_hv);
}

TEST_F(SettersTest, PasswordKeys) {
    PasswordKey* k1 = nullptr;
    PasswordKey* k2 = nullptr;
    PasswordKey* k1again = nullptr;
    ASSERT_EQ(NewPasswordKey(&k1, "first secret", false), Okay_rept_hv);
    ASSERT_EQ(NewPasswordKey(&k2, "second secret", false), Okay_rept_hv);
    ASSERT_EQ(NewPasswordKey(&k1again, "first secret", false), Okay_rept_hv);
    ASSERT_EQ(net->setPassword(k1, 3), Okay_rept_hv);
    // Keys are compared by content: this one is another object made from the same text, and the
    // net goes on holding k1.
    EXPECT_EQ(net->setPassword(k1again, 3), NoReq_rept_hv) << "an equal key";
    EXPECT_EQ(net->password, k1);
    ASSERT_EQ(net->setPassword(k2, 3), Okay_rept_hv);
    newest()->undo();
    EXPECT_EQ(net->password, k1);
    newest()->undo();
    EXPECT_EQ(net->password, k2);

    // A key replaced directly is wiped before it is freed.
    static std::vector<std::string> seen;
    seen.clear();
    WipedBlockObserver_hv = [](const void* block, size_t n) {
        seen.emplace_back((const char*)block, n);
    };
    PasswordKey* k3 = nullptr;
    ASSERT_EQ(NewPasswordKey(&k3, "third secret", false), Okay_rept_hv);
    // The net holds k2 here, after the second run of the record, so k2 is the one block that the
    // observer should see.
    net->setPasswordDirect(k3);
    // Reset before the checks, so that no later wipe reaches the observer, whichever way the test
    // ends.
    WipedBlockObserver_hv = nullptr;
    ASSERT_EQ(seen.size(), 1u);
    // The observer must find the whole structure zero already, which shows that the wipe came
    // before its call.
    EXPECT_EQ(seen[0], std::string(sizeof(PasswordKey), '\0'));
    EXPECT_EQ(net->password, k3);
}

}  // namespace

namespace {

TEST_F(SettersTest, EliminationOrderRefusals) {
    Bnode_bn* u = net->newNode("U", 0);
    // The kind is written straight to the field, which leaves no undo record and skips the
    // setter's checks.
    u->kind = UTILITY_NODE;
    struct Case {
        std::vector<Bnode_bn*> order;
        int number;
        const char* problem;
    };
    // The first order names B as missing but not U, and the last is refused for holding U: a
    // utility node has no place in the order. Three of the cases share a number, so the text is
    // compared as well.
    const Case cases[] = {
        {{a}, -3277, "is missing a >-node (named 'B')"},
        {{a, b, a}, -3277, "contains a duplicate >-node (named 'A')"},
        {{a, nullptr, b}, -3556, "contains a NULL"},
        {{a, b, u}, -3277, "contains a >-utility_node (named 'U')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        BndList_bn order;
        for (Bnode_bn* nd : c.order) order.add(nd);
        rept_hv* r = net->setElimOrder(&order, CHANGE_NONE, 3);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, c.number);
        EXPECT_EQ(std::string(r->mesg),
                  std::string("couldn't set the elimination order of >-net 'Setters', because new list ") + c.problem);
        EXPECT_TRUE(net->elimOrder.isUndef());
        order.freeArr();
    }
}

}  // namespace

// Renaming keeps the net's name index in step, both ways through the record.
TEST_F(SettersTest, RenameFollowsTheNameIndex) {
    // The index has to exist before the renaming, otherwise the test would not show that setName
    // keeps it up to date.
    net->buildNodeNameHashTable();
    ASSERT_EQ(net->findNodeNamed("A"), a);
    ASSERT_EQ(a->setName("Alpha", REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(net->findNodeNamed("Alpha"), a);
    // The old entry must leave the index too, or a lookup of "A" would still lead to the renamed
    // node.
    EXPECT_EQ(net->findNodeNamed("A"), nullptr);
    EXPECT_EQ(b->setName("Alpha", REGULAR_CHECK)->number, -3063) << "the index knows the name is taken";
    newest()->undo();
    EXPECT_STREQ(a->getName(), "A");
    EXPECT_EQ(net->findNodeNamed("A"), a);
    EXPECT_EQ(net->findNodeNamed("Alpha"), nullptr);
    newest()->undo();
    EXPECT_EQ(net->findNodeNamed("Alpha"), a) << "running the record again redoes";
}

// A constant node named TITLE and digits documents the net and stays out of
// the ordinary node list; renaming it out of that form (and undoing) moves it.
TEST_F(SettersTest, RenamingADocumentationNodeRebuildsTheListsByKind) {
    // The node's kind stays the same throughout. Its name alone decides whether it is listed, so
    // setName and its undo must refresh the lists by kind although no kind changed.
    Bnode_bn* t = net->newNode("TITLE1", 0);
    t->kind = CONSTANT_NODE;
    auto inOrdinary = [&] {
        // Asks the net for the list on each call, since a renaming may have rebuilt it.
        const BndList_bn& ordinary = net->nodesOfKind(12);
        for (Bnode_bn* n : ordinary)
            if (n == t) return true;
        return false;
    };
    ASSERT_TRUE(t->isTitleDocnNode());
    EXPECT_FALSE(inOrdinary());
    ASSERT_EQ(t->setName("Heading", REGULAR_CHECK), Okay_rept_hv);
    EXPECT_TRUE(inOrdinary());
    newest()->undo();
    EXPECT_STREQ(t->getName(), "TITLE1");
    EXPECT_FALSE(inOrdinary());
}

// Input names: a link's own name, else the parent's; at the parent count the
// node's own name, never an entry past the link-name array.
TEST_F(SettersTest, InputNamesStopAtTheParents) {
    EXPECT_STREQ(GetInputName(0, *b), "A");
    // B has one parent, so index 1 equals the parent count and stands for the node itself.
    EXPECT_STREQ(GetInputName(1, *b), "B");
    char** names = new char*[1];
    // The array is sized for the one parent, so the bounds test in GetInputName must come before
    // it reads a link name; index 1 would lie past the end.
    names[0] = S("cause");
    ASSERT_EQ(b->setLinkNames(names, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_STREQ(GetInputName(0, *b), "cause");
    EXPECT_STREQ(GetInputName(1, *b), "B") << "the link-name array has one entry only";
}
