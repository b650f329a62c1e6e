// Whole state sets of a node: the node's and its children's tables, the
// finding, refusals, and one undo for all; the rollback of a discreteness
// change whose table conversion can't be had.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "editing/setters.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

// Returns a new[] copy with room for the terminating zero, because a setter that accepts a text
// keeps it and a string literal could not be freed later.
char* S(const char* text) {
    char* out = new char[std::strlen(text) + 1];
    std::strcpy(out, text);
    return out;
}

// The outer array and each text are allocated separately, and a null entry stays null. An empty
// vector gives a zero-length array, not null, so a test that means "no names given" has to pass
// nullptr itself.
char** Names(std::vector<const char*> v) {
    char** out = new char*[v.size()];
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i] ? S(v[i]) : nullptr;
    return out;
}

// The caller chooses the length by meaning: n values when they are state-numbers, n + 1 when they
// are the thresholds that bound n states.
double* Levels(std::vector<double> v) {
    double* out = new double[v.size()];
    std::copy(v.begin(), v.end(), out);
    return out;
}

// A node without a name table, or with a null entry in it, reads as empty strings, so the result
// has one element per state and can be compared without null checks.
std::vector<std::string> NamesOf(const Bnode_bn& nd) {
    std::vector<std::string> out;
    for (int i = 0; i < nd.getNumStates(); ++i)
        out.push_back(nd.var.statenames && nd.var.statenames[i] ? nd.var.statenames[i] : "");
    return out;
}

class StateSettersTest : public StartedLibraryTest {
public:
    Bnet_bn* net = nullptr;
    Bnode_bn* a = nullptr;   // 2 states "lo", "hi", parent of b; has a CPT
    Bnode_bn* b = nullptr;   // 3 states; has a CPT over a
    void SetUp() override {
        StartedLibraryTest::SetUp();
        net = new Bnet_bn("States", CurEnv_hv);
        a = net->newNode("A", 2);
        b = net->newNode("B", 3);
        link(a, b);
        ASSERT_EQ(a->setStateNames(Names({"lo", "hi"}), 3), Okay_rept_hv);
        ASSERT_EQ(a->setProbsTable(new float[2]{0.3f, 0.7f}, true, 3), Okay_rept_hv);
        // One row of three for each state of a, so the entry for a's state i and b's state j is
        // data[i * 3 + j]. The 0.8 at index 5 is a = "hi" (1) with b = 2. The link to a has to
        // exist first, since it gives the table its two rows.
        ASSERT_EQ(b->setProbsTable(new float[6]{0.2f, 0.3f, 0.5f, 0.1f, 0.1f, 0.8f}, true, 3), Okay_rept_hv);
        // Comes after the nodes and tables are built; tests rely on numUndos() being 0 when their
        // body starts.
        net->undoer.setNumUndos(100, 0);
    }
    void TearDown() override {
        CloseBnetAndFree(net);
        StartedLibraryTest::TearDown();
    }
    // Both directions have to be entered: the child's parents give its table its shape, and the
    // parent's successors are the way from a changed node to the children whose tables stop
    // fitting.
    static void link(Bnode_bn* parent, Bnode_bn* child) {
        child->addParent_(parent);
        parent->succs.add(child);
    }
    int numUndos() const { return net->undoer.undos.num(); }
    UndoRec_hv* newest() const { return net->undoer.undos.newest(); }
    // Runs the newest record; a group runs its members, newest first.
    void undoNewest() const {
        // The pointer is taken once and must not be null, so at least one record has to exist. For
        // a group the members run first and the group's own undo last; plain newest()->undo() is
        // enough for a record without members.
        UndoRec_hv* rec = newest();
        if (rec->members)
            for (int i = 0; i < rec->members->num(); ++i) rec->members->at(i)->undo();
        rec->undo();
    }
};

// Adding, removing and renaming states: the node's and its children's tables
// go (they no longer fit), and one undo brings everything back.
TEST_F(StateSettersTest, NewStateSetsClearTablesAndOneUndoRestoresAll) {
    struct Case {
        const char* what;
        int n;
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {"add", 3, {"lo", "mid", "hi"}},
        {"remove", 1, {"only"}},
        {"rename", 2, {"low", "high"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once and will run TearDown after the body, so
        // tearing down first keeps the calls paired while each case gets a fresh net.
        TearDown();
        SetUp();
        ASSERT_EQ(b->setTitle(S("keeps")), Okay_rept_hv);
        // Gives the old state set something besides names that must disappear with the change and
        // return with the undo.
        ASSERT_EQ(a->setStateTitle(1, S("High"), 3), Okay_rept_hv);
        // Counted after the two title calls, so the + 1 below measures setStates alone.
        const int undosBefore = numUndos();
        const int64_t tick = net->modelTick;
        // After the count and the names come the levels, then the map from old to new states. With
        // both null, states are matched by name only.
        ASSERT_EQ(a->setStates(c.n, Names(c.names), nullptr, nullptr, nullptr, false, 3), Okay_rept_hv);
        EXPECT_EQ(numUndos(), undosBefore + 1);
        EXPECT_NE(net->modelTick, tick);
        EXPECT_EQ(a->getNumStates(), c.n);
        EXPECT_EQ(NamesOf(*a), std::vector<std::string>(c.names.begin(), c.names.end()));
        EXPECT_EQ(a->var.statetitles, nullptr) << "titles went with the old states";
        EXPECT_FALSE(a->rel.hasTables());
        EXPECT_FALSE(b->rel.hasTables()) << "the child's table no longer fits";
        ASSERT_NE(a->beliefs, nullptr);
        // Checks the last entry, which exists only if the array was resized: 1/3 after adding, 1
        // after removing, 1/2 after renaming.
        EXPECT_FLOAT_EQ(a->beliefs[c.n - 1], 1.0f / (float)c.n) << "uniform beliefs over the new states";

        newest()->undo();
        EXPECT_EQ(a->getNumStates(), 2);
        EXPECT_EQ(NamesOf(*a), (std::vector<std::string>{"lo", "hi"}));
        ASSERT_NE(a->var.statetitles, nullptr);
        EXPECT_STREQ(a->var.statetitles[1], "High");
        ASSERT_TRUE(a->rel.hasCPT());
        EXPECT_FLOAT_EQ(a->rel.probs->data[1], 0.7f);
        // The node itself stands last in its table's node list, and the restored table has to
        // point at the live node.
        EXPECT_EQ(a->rel.probs->nodes[a->rel.probs->nodes.num() - 1], a) << "the CPT names its node";
        ASSERT_TRUE(b->rel.hasCPT());
        EXPECT_FLOAT_EQ(b->rel.probs->data[5], 0.8f);
        EXPECT_STREQ(b->docn.title, "keeps");

        // The record stays the newest after it has run and swaps the two situations, so running it
        // again brings the new states back.
        newest()->undo();
        EXPECT_EQ(a->getNumStates(), c.n) << "a second run redoes";
        EXPECT_FALSE(b->rel.hasTables());
    }
}

TEST_F(StateSettersTest, TheFindingFollowsTheMapElseTheName) {
    // By map: old state 1 ("hi") becomes state 0.
    a->finding.setState(1, a->var);
    // Indexed by old state, holding the new one; -1 means the old state has no successor. The
    // finding on 1 therefore becomes map[1] = 0, although neither old name occurs among the new
    // ones.
    const int map[2] = {-1, 0};
    ASSERT_EQ(a->setStates(2, Names({"x", "y"}), nullptr, map, nullptr, false, 3), Okay_rept_hv);
    EXPECT_EQ(a->finding.state, 0);
    // By name: "x" moves to position 2.
    ASSERT_EQ(a->setStates(3, Names({"z", "w", "x"}), nullptr, nullptr, nullptr, false, 3), Okay_rept_hv);
    EXPECT_EQ(a->finding.state, 2);
    // Gone from the names: no finding.
    ASSERT_EQ(a->setStates(2, Names({"p", "q"}), nullptr, nullptr, nullptr, false, 3), Okay_rept_hv);
    EXPECT_EQ(a->finding.state, UNDEF_STATE);
    // A map entry past the new states gives none, not an out-of-range state.
    a->finding.setState(1, a->var);
    // Only states 0 and 1 exist afterwards, so map[1] = 7 is out of range for the finding on state
    // 1 and must end as UNDEF_STATE.
    const int wild[2] = {0, 7};
    ASSERT_EQ(a->setStates(2, Names({"p", "r"}), nullptr, wild, nullptr, false, 3), Okay_rept_hv);
    EXPECT_EQ(a->finding.state, UNDEF_STATE);
}

TEST_F(StateSettersTest, TheSameStateSetIsNoRequest) {
    const int64_t tick = net->modelTick;
    EXPECT_EQ(a->setStates(2, Names({"lo", "hi"}), nullptr, nullptr, nullptr, false, 3), NoReq_rept_hv);
    // A map that sends each state to itself asks for no more than a null map does.
    const int identity[2] = {0, 1};
    EXPECT_EQ(a->setStates(2, Names({"lo", "hi"}), nullptr, identity, nullptr, false, 3), NoReq_rept_hv);
    EXPECT_EQ(numUndos(), 0);
    EXPECT_EQ(net->modelTick, tick);
    EXPECT_TRUE(b->rel.hasCPT()) << "nothing was cleared";
    // Names of only empty texts count as none: b has none, so no change.
    EXPECT_EQ(b->setStates(3, Names({"", nullptr, ""}), nullptr, nullptr, nullptr, false, 3), NoReq_rept_hv);
    // A map that moves states is a change even with the same names.
    const int swap[2] = {1, 0};
    EXPECT_EQ(a->setStates(2, Names({"lo", "hi"}), nullptr, swap, nullptr, false, 3), Okay_rept_hv);
}

TEST_F(StateSettersTest, EmptyNamesGiveANodeWithoutNames) {
    ASSERT_EQ(a->setStates(3, Names({"", "", ""}), nullptr, nullptr, nullptr, false, 3), Okay_rept_hv);
    EXPECT_EQ(a->getNumStates(), 3);
    EXPECT_EQ(a->var.statenames, nullptr);
}

TEST_F(StateSettersTest, RefusalsLeaveEverythingAndTheArraysWithTheCaller) {
    Bnode_bn* c = net->newNode("C", 0);   // continuous, undiscretized
    const int undosAtStart = numUndos();   // adding C is itself recorded
    struct Case {
        const char* what;
        // A pointer to member, resolved against the running fixture through this->*, so the table
        // holds no node address of its own.
        Bnode_bn* StateSettersTest::*node;
        int n;
        std::vector<const char*> names;
        std::vector<double> levels;
        int number;
        // Null when only the start of the message is compared, as for the two name refusals, which
        // share their opening words and their number.
        const char* mesg;
    };
    const Case cases[] = {
        {"negative", &StateSettersTest::a, -1, {}, {}, -3054,
         "can't change the number of states of >-node 'A' to -1, because that is negative"},
        {"none for a discrete node", &StateSettersTest::a, 0, {}, {}, -3096,
         "can't change the number of states of >-node 'A' to 0, because it is a discrete >-node, and discrete "
         ">-node-s must have at least one state"},
        {"names repeated", &StateSettersTest::a, 2, {"x", "x"}, {}, -3068, nullptr},
        {"name with a space", &StateSettersTest::a, 2, {"x y", "z"}, {}, -3068, nullptr},
        {"undefined state-number", &StateSettersTest::a, 2, {}, {1, UndefDbl_hv}, -3280,
         "couldn't change the state-numbers of >-node A, because new ones have an undefined state-number (the "
         "second one)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bnode_bn* nd = this->*k.node;
        const int states = nd->getNumStates();
        const std::vector<std::string> names = NamesOf(*nd);
        // An empty list becomes a null argument, meaning no names were given, which differs from
        // an array of empty texts.
        char** given = k.names.empty() ? nullptr : Names(k.names);
        double* levels = k.levels.empty() ? nullptr : Levels(k.levels);
        rept_hv* r = nd->setStates(k.n, given, levels, nullptr, nullptr, false, 3);
        ASSERT_NE(r, nullptr);
        ASSERT_FALSE(r->isGeneric());
        EXPECT_EQ(r->number, k.number);
        if (k.mesg) {
            EXPECT_STREQ(r->mesg, k.mesg);
        } else {
            // rfind with position 0 can match only at the very start, so this is a "starts with"
            // test.
            EXPECT_EQ(std::string(r->mesg).rfind("couldn't change the state names of >-node 'A', because new ", 0), 0u)
                << r->mesg;
        }
        EXPECT_EQ(nd->getNumStates(), states);
        EXPECT_EQ(NamesOf(*nd), names);
        EXPECT_TRUE(a->rel.hasCPT());
        EXPECT_TRUE(b->rel.hasCPT());
        EXPECT_EQ(numUndos(), undosAtStart);
        // Still the caller's: freeing them is sound.
        if (given) FreeStateNames_bn(given, (int)k.names.size());
        delete[] levels;
    }
    // A continuous node given states but no thresholds.
    double* undef = Levels({UndefDbl_hv, UndefDbl_hv, UndefDbl_hv});
    // Two states need three thresholds. An array holding only undefined values counts as having
    // none, hence the same refusal as for missing thresholds.
    rept_hv* r = c->setStates(2, nullptr, undef, nullptr, nullptr, false, 3);
    delete[] undef;   // refused: still the caller's
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3085);
    EXPECT_STREQ(r->mesg,
                 "can't make >-node 'C' have 2 states, because it is a continuous >-node and no discretization "
                 "thresholds are defined");
    EXPECT_EQ(c->getNumStates(), 0);
    // Thresholds out of order.
    double* bad = Levels({0, 2, 1});
    // The step from 0 to 2 rises and the one from 2 to 1 falls, so the thresholds bound no proper
    // sequence of intervals.
    r = c->setStates(2, nullptr, bad, nullptr, nullptr, false, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3284);
    EXPECT_EQ(std::string(r->mesg).rfind("couldn't change the discretization thresholds of >-node C, because new "
                                         "ones mostly ascend",
                                         0),
              0u)
        << r->mesg;
    delete[] bad;
}

TEST_F(StateSettersTest, ThresholdsConvertTheRealTableAndWarnOfValuesOutside) {
    Bnode_bn* c = net->newNode("C", 0);
    link(a, c);
    // One real value for each state of a: 0.5 for "lo" and 7 for "hi".
    ASSERT_EQ(c->setRealTable(new float[2]{0.5f, 7}, 0), Okay_rept_hv);
    rept_hv* r = c->setStates(2, nullptr, Levels({0, 1, 2}), nullptr, nullptr, false, 3);
    ASSERT_NE(r, nullptr);
    // A warning, not a refusal: the change is made all the same. With thresholds 0, 1, 2 the value
    // 0.5 falls in the first interval and becomes state 0, while 7 lies past the last threshold
    // and becomes UNDEF_STATE.
    EXPECT_EQ(r->number, -3657);
    EXPECT_STREQ(r->mesg, "some values of the deterministic table were outside the range of the discretization");
    EXPECT_EQ(c->getNumStates(), 2);
    ASSERT_NE(c->rel.determin, nullptr);
    EXPECT_EQ(c->rel.determin[0], 0);
    EXPECT_EQ(c->rel.determin[1], UNDEF_STATE);
    EXPECT_EQ(c->rel.determinv, nullptr);
    // The reals have to come back from the record, because they can't be recomputed from states:
    // the 7 survives only as UNDEF_STATE.
    newest()->undo();
    EXPECT_EQ(c->getNumStates(), 0);
    ASSERT_NE(c->rel.determinv, nullptr);
    EXPECT_FLOAT_EQ(c->rel.determinv[1], 7);
    // Thresholds that cover every value: no warning.
    newest()->undo();
    EXPECT_EQ(c->setStates(2, nullptr, Levels({0, 1, 8}), nullptr, nullptr, false, 3), Okay_rept_hv);
}

// A conversion table past the memory limit: the node is put back from the
// record's copy and the record is dropped.
TEST_F(StateSettersTest, AFailedConversionRollsBackAndDropsTheRecord) {
    // The many parent states make C's table large, one entry for each of the 6000, so that its
    // converted copy can't fit in the small allowance set below.
    Bnode_bn* p = net->newNode("P", 6000);
    Bnode_bn* c = net->newNode("C", 0);
    link(p, c);
    float* reals = new float[6000];
    for (int i = 0; i < 6000; ++i) reals[i] = (float)(i % 3);
    ASSERT_EQ(c->setRealTable(reals, 0), Okay_rept_hv);
    // The rollback has to work in both modes: with recording off there must still be a way back to
    // the old table, and with it on no record may be left behind.
    for (bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        net->undoer.setUndoing(recording);
        if (!recording) net->undoer.setUndoingXXX(false);
        else net->undoer.setNumUndos(100, 0);
        const int undos = numUndos();
        const double limit = MaxMemoryLimit;
        // Leaves about 1000 bytes above current use, far less than a table of 6000 ints takes.
        MaxMemoryLimit = (double)MemoryInUse_hv() + 1000;
        rept_hv* r = c->setDiscrete(DISCRETE_VAR, false, 3);
        // Restored before the first assertion, since a failing ASSERT returns from the test at
        // once and would leave the low limit in force for later tests.
        MaxMemoryLimit = limit;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -3069);
        EXPECT_NE(std::string(r->mesg).find("to convert value table of >-node C"), std::string::npos) << r->mesg;
        EXPECT_EQ(numUndos(), undos);
        EXPECT_EQ(c->var.discrete, CONTINUOUS_VAR);
        EXPECT_EQ(c->getNumStates(), 0);
        ASSERT_NE(c->rel.determinv, nullptr);
        // Entry 5 was filled with 5 % 3 = 2, so the original reals are back in place.
        EXPECT_FLOAT_EQ(c->rel.determinv[5], 2);
        EXPECT_EQ(c->rel.determin, nullptr);
    }
}

}  // namespace

namespace {

TEST_F(StateSettersTest, IncrementsMakeTheCPTAndUndoRemovesIt) {
    ASSERT_EQ(b->clearTables(), Okay_rept_hv);
    const int undos = numUndos();
    // The parent's state first, then the node's own: a = 1 and b = 2 lead to entry 1 * 3 + 2 = 5.
    const int states[2] = {1, 2};
    EXPECT_EQ(b->incrProbEntry(states, 3), 0);
    ASSERT_TRUE(b->rel.hasCPT());
    EXPECT_FALSE(b->rel.probs_norm) << "counts";
    // Entries are stored scaled, so the count of 3 appears only after multiplying by the table's
    // factor.
    EXPECT_FLOAT_EQ(b->rel.probs->data[5] * (float)b->rel.probs->factor, 3);
    EXPECT_EQ(numUndos(), undos + 1);
    newest()->undo();
    EXPECT_FALSE(b->rel.hasCPT());
    Bnode_bn* c = net->newNode("C", 0);
    const int none[1] = {0};
    EXPECT_EQ(c->incrProbEntry(none, 1), -3) << "no states";
}

TEST_F(StateSettersTest, RevisingCPTsDropsNodesWithoutStatesAndIsOneUndo) {
    Bnode_bn* c = net->newNode("C", 0);
    ASSERT_EQ(b->clearTables(), Okay_rept_hv);
    const int undos = numUndos();
    BndList_bn list;
    list.add(a);
    list.add(c);
    list.add(b);
    // Removes c from the caller's list, keeping the order of the others, and reports it through
    // the environment's error list, from which the test fetches it below. Nodes without a table
    // get one filled with zeros.
    StartReviseCPTs(list, FILL_ZEROS);
    ASSERT_EQ(list.num(), 2);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);
    rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, 100, -3614);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "can't make a >-CPTable because it is a continuous variable which hasn't been discretized");
    ASSERT_TRUE(b->rel.hasCPT());
    EXPECT_FLOAT_EQ(b->rel.probs->data[0], 0);
    // a had a normalized table, which is switched to counts; the undo has to bring that flag back
    // too.
    EXPECT_FALSE(a->rel.probs_norm) << "ready to count";
    // Takes the same, already shortened list. The work from start to end counts as one record,
    // which is why undoNewest and its walk over the members is used here.
    EndReviseCPTs(list);
    EXPECT_EQ(numUndos(), undos + 1) << "one group";
    undoNewest();
    EXPECT_FALSE(b->rel.hasCPT());
    EXPECT_TRUE(a->rel.probs_norm);
    list.freeArr();
}

TEST_F(StateSettersTest, AWholeRelationHandsItsTablesOver) {
    Reln_bn reln;
    // Built on b's own parent list and self list, so the relation has the shape b expects: one
    // entry per state of a.
    reln.init_(&b->preds, &b->preds_self);
    reln.determin = new int[2]{2, 0};
    // With true as the second argument the caller's relation receives a table in exchange. It must
    // be a separate array from the node's, or both would own the same memory.
    ASSERT_EQ(b->setReln(reln, true, 3), Okay_rept_hv);
    ASSERT_NE(b->rel.determin, nullptr);
    EXPECT_EQ(b->rel.determin[0], 2);
    EXPECT_FALSE(b->rel.hasCPT());
    ASSERT_NE(reln.determin, nullptr) << "a copy came back";
    EXPECT_NE(reln.determin, b->rel.determin);
    undoNewest();
    EXPECT_TRUE(b->rel.hasCPT());
    EXPECT_EQ(b->rel.determin, nullptr);
    // A refused table stays out of the node.
    Reln_bn bad;
    bad.init_(&b->preds, &b->preds_self);
    // b has states 0 to 2, so 7 is no state of it and the whole relation is refused, leaving the
    // CPT that the undo just restored.
    bad.determin = new int[2]{7, 0};
    rept_hv* r = b->setReln(bad, false, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(r->severity, ERROR_ERR);
    EXPECT_TRUE(b->rel.hasCPT());
}

}  // namespace
