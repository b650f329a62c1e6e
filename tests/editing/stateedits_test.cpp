// State edits of a node: adding, removing and reordering states and
// changing levels, with the node's and children's tables, the finding, the
// beliefs and the undo records following; an edit without memory fails whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/errors.h"
#include "editing/setters.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

// Returns a new[] copy because the edits take over the texts they are given. A literal could not
// be freed. When an edit is refused, the test deletes the copy itself.
char* S(const char* text) {
    char* out = new char[std::strlen(text) + 1];
    std::strcpy(out, text);
    return out;
}

// Writes the edge on both ends, in the child's parents and the parent's succs. Edits of the parent
// must reach the child's table, so link before giving the child a table sized for that parent.
void Link(Bnode_bn* parent, Bnode_bn* child) {
    child->addParent_(parent);
    parent->succs.add(child);
}

// Copies the entries out, so a snapshot taken before an edit stays usable after the node's table
// has been replaced. A node without a table gives an empty vector.
std::vector<float> CPT(const Bnode_bn* nd) {
    const PotTable_bn* t = nd->rel.probs;
    if (!t || !t->data) return {};
    return std::vector<float>(t->data, t->data + t->numEntries);
}

// Gives one entry per state whatever the name array holds: a null array, the UNDEF_PTR marker and
// a null name all read as "".
std::vector<std::string> NamesOf(const Bnode_bn* nd) {
    std::vector<std::string> out;
    char** names = nd->var.statenames;
    for (int i = 0; i < nd->getNumStates(); ++i)
        out.push_back(names && (void*)names != UNDEF_PTR && names[i] ? names[i] : "");
    return out;
}

// Rows follow one another, one per combination of parent states, with the node's own states
// running fastest. Only a pointer is passed on, so v must have exactly rows times states entries.
// The array is not deleted here.
void SetCPT(Bnode_bn* nd, std::vector<float> v) {
    float* a = new float[v.size()];
    std::copy(v.begin(), v.end(), a);
    ASSERT_EQ(nd->setProbsTable(a, true, NO_CHECK), Okay_rept_hv);
}

// For a node with intervals, pass one more threshold than there are states: {0, 10, 20} makes two
// intervals.
double* Levels(std::vector<double> v) {
    double* out = new double[v.size()];
    std::copy(v.begin(), v.end(), out);
    return out;
}

// a (3 states "a", "b", "c") -> x (2 states), each with a CPT.
class StateEditsTest : public MemoryLimitNetTest {
protected:
    StateEditsTest() : MemoryLimitNetTest("E") {}
    Bnode_bn* a = nullptr;
    Bnode_bn* x = nullptr;
    void SetUp() override {
        MemoryLimitNetTest::SetUp();
        a = net->newNode("A", 3);
        x = net->newNode("X", 2);
        Link(a, x);
        char** names = new char*[3]{S("a"), S("b"), S("c")};
        ASSERT_EQ(a->setStateNames(names, REGULAR_CHECK), Okay_rept_hv);
        SetCPT(a, {0.2f, 0.3f, 0.5f});
        // One row of two for each state of a: 0.1 0.9 for "a", 0.4 0.6 for "b", 0.7 0.3 for "c".
        SetCPT(x, {0.1f, 0.9f, 0.4f, 0.6f, 0.7f, 0.3f});
    }
    // Call this before the edits whose undo records a test counts or runs.
    void Record() { net->undoer.setNumUndos(100, 0); }
    UndoRec_hv* Newest() { return net->undoer.undos.newest(); }
};

TEST_F(StateEditsTest, AddedStatesMoveTheFindingAndWidenEveryVector) {
    a->finding.setState(2, a->var);
    // Inserts two states in front of index 1. The finding stays on "c", whose index goes from 2 to
    // 4, and the null name text leads to generated names.
    ASSERT_EQ(a->addStates(1, nullptr, 2, 1, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(NamesOf(a), (std::vector<std::string>{"a", "added_state_1", "added_state_2", "b", "c"}));
    EXPECT_EQ(a->finding.state, 4);
    // The new states get probability 0 in the node's own row, so the old entries still add up to 1
    // without rescaling.
    EXPECT_EQ(CPT(a), (std::vector<float>{0.2f, 0, 0, 0.3f, 0.5f}));
    // x has two states, so the rows for the new states of a are uniform at 1/2 each; the old rows
    // keep their values and move along with their states.
    const float h = 0.5f;
    EXPECT_EQ(CPT(x), (std::vector<float>{0.1f, 0.9f, h, h, h, h, 0.4f, 0.6f, 0.7f, 0.3f}));
    // A likelihood finding gets zeros for the new states.
    float* lik = new float[5]{1, 1, 1, 0.5f, 0.25f};
    a->finding.setLikeli(lik, a->var);
    // Position -1 appends, so the new state is index 5 and the likelihoods at 0 to 4 keep their
    // places.
    ASSERT_EQ(a->addStates(-1, S("d"), 1, 0, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_TRUE(a->finding.hasLikeli());
    EXPECT_EQ(a->finding.likeli[5], 0.0f);
    EXPECT_EQ(a->finding.likeli[4], 0.25f);
    EXPECT_EQ(NamesOf(a).back(), "d");
    // Adding none does nothing.
    EXPECT_EQ(a->addStates(0, nullptr, 0, 1, REGULAR_CHECK), NoReq_rept_hv);
    // Checks of the arguments.
    char* taken = S("b");
    // "b" still names another state, so the edit is refused before anything changes hands.
    rept_hv* r = a->addStates(1, taken, 1, 1, REGULAR_CHECK);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(r->number, -2704);
    delete[] taken;   // a refused text stays with the caller
    r = a->addStates(1, nullptr, -1, 1, REGULAR_CHECK);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(r->number, -2689);
}

TEST_F(StateEditsTest, RemovingAStateDropsTheFindingOnItAndKeepsZeroBeliefs) {
    a->finding.setState(1, a->var);
    // The finding was on the removed state, so it is cleared rather than passed to a neighbour.
    // The row left over, 0.2 and 0.5, is divided by its sum 0.7; x just loses its middle row.
    ASSERT_EQ(a->removeState(1, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(a->finding.state, UNDEF_STATE);
    EXPECT_EQ(NamesOf(a), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(CPT(x), (std::vector<float>{0.1f, 0.9f, 0.7f, 0.3f}));
    ASSERT_EQ(CPT(a).size(), 2u);
    EXPECT_NEAR(CPT(a)[0], 0.2 / 0.7, 1e-6) << "the node's row is normalised again";

    // Beliefs: a state of belief exactly 0 leaves them valid.
    a->beliefs = new float[2]{1, 0};
    a->beliefsValid = 1;
    // Appending extends the beliefs to 1, 0, 0, and removing index 1 takes out one of the zeros,
    // which leaves 1, 0. Neither step shifts any belief, so the valid flag survives both.
    ASSERT_EQ(a->addStates(-1, nullptr, 1, 0, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(a->removeState(1, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(a->beliefsValid, 1);
    ASSERT_NE(a->beliefs, nullptr);
    EXPECT_EQ(a->beliefs[0], 1.0f);
    EXPECT_EQ(a->beliefs[1], 0.0f);
    // One with some belief invalidates them.
    a->beliefs[0] = 0.5f;
    a->beliefs[1] = 0.5f;
    ASSERT_EQ(a->removeState(0, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(a->beliefsValid, 0);
    // The only state can't go.
    rept_hv* r = a->removeState(0, REGULAR_CHECK);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(r->number, -2692);
}

TEST_F(StateEditsTest, ARowLeftAllZerosWarnsAndTheRemovalStands) {
    // Removing state 1 of x leaves 0, 0.4 and 0.7 as one-entry rows. The last two normalise to 1,
    // but the first sums to 0, can't be scaled and stays 0.
    SetCPT(x, {0, 1, 0.4f, 0.6f, 0.7f, 0.3f});
    // Drops earlier reports, so that the warning found below can only come from this removal. The
    // edit itself returns Okay_rept_hv, so the warning has to be looked up.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(x->removeState(1, REGULAR_CHECK), Okay_rept_hv);
    rept_hv* w = LatestReport(WARNING_ERR, -2708);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(Mesg(w).find("removing state 1 from"), std::string::npos) << Mesg(w);
    EXPECT_EQ(x->getNumStates(), 1);
    EXPECT_EQ(CPT(x), (std::vector<float>{0, 1, 1}));
}

TEST_F(StateEditsTest, RecordsRestoreTablesFindingsAndNamesBothWays) {
    Record();
    struct Case {
        const char* what;
        std::function<rept_hv*()> edit;
    };
    // order[i] is the new index of old state i: "a" goes to 2, "b" to 0 and "c" to 1, which gives
    // b, c, a.
    const int order[3] = {2, 0, 1};
    // The three edits treat a finding on state 0 differently: adding at index 1 leaves it there,
    // removing state 0 clears it, and reordering moves it to 2.
    const Case cases[] = {
        {"add", [&] { return a->addStates(1, S("n1 n2"), 2, 1, REGULAR_CHECK); }},
        {"remove", [&] { return a->removeState(0, REGULAR_CHECK); }},
        {"reorder", [&] { return a->reorderStates(order, REGULAR_CHECK, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->finding.setState(0, a->var);
        const auto names = NamesOf(a);
        const auto cptA = CPT(a), cptX = CPT(x);
        // Counted after the finding is set, so the difference measures the edit alone: one record,
        // though the tables of both a and x change.
        const int undos = net->undoer.undos.num();
        ASSERT_EQ(c.edit(), Okay_rept_hv);
        ASSERT_EQ(net->undoer.undos.num(), undos + 1);
        const auto editedNames = NamesOf(a);
        const auto editedA = CPT(a), editedX = CPT(x);
        const int editedFinding = a->finding.state;
        UndoRec_hv* rec = Newest();
        // The same record is run three times: back, forward, back. Each run must therefore leave
        // in the record what the next one needs. The last run also returns a to its three original
        // states for the next case.
        rec->undo();
        EXPECT_EQ(NamesOf(a), names);
        EXPECT_EQ(CPT(a), cptA);
        EXPECT_EQ(CPT(x), cptX);
        EXPECT_EQ(a->finding.state, 0);
        rec->undo();
        EXPECT_EQ(NamesOf(a), editedNames) << "a second run redoes";
        EXPECT_EQ(CPT(a), editedA);
        EXPECT_EQ(CPT(x), editedX);
        EXPECT_EQ(a->finding.state, editedFinding);
        rec->undo();
        EXPECT_EQ(NamesOf(a), names);
    }
}

TEST_F(StateEditsTest, ReorderingChecksItsOrder) {
    // With three states the legal targets are 0 to 2, so the 3 in bad is out of range; dup sends
    // two states to index 0.
    const int bad[3] = {0, 3, 1}, dup[3] = {0, 0, 1};
    rept_hv* r = a->reorderStates(bad, REGULAR_CHECK, nullptr);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(r->number, -2695);
    r = a->reorderStates(dup, REGULAR_CHECK, nullptr);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(r->number, -2696);
    EXPECT_NE(Mesg(r).find("second"), std::string::npos) << Mesg(r);
    EXPECT_EQ(NamesOf(a), (std::vector<std::string>{"a", "b", "c"}));
    // An ordinal node warns and is reordered.
    a->var.measure = ORDINAL_MEASURE;
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Old state 0 goes to 1, 1 to 2 and 2 to 0, so the names read c, a, b and the finding on "a"
    // follows it to index 1.
    const int order[3] = {1, 2, 0};
    a->finding.setState(0, a->var);
    EXPECT_EQ(a->reorderStates(order, REGULAR_CHECK, nullptr), Okay_rept_hv);
    EXPECT_NE(LatestReport(WARNING_ERR, -2694), nullptr);
    EXPECT_EQ(NamesOf(a), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(a->finding.state, 1);
}

// Out of memory for a child's table: nothing of the node or its children
// changes, the undo list included.
TEST_F(StateEditsTest, AnEditWithoutMemoryFailsWhole) {
    Record();
    BndList_bn big = FreshNodes({100, 100});
    Bnode_bn* y = net->newNode("Y", 10);
    Link(big[0], y);
    Link(big[1], y);
    Link(a, y);
    // y has 100 * 100 * 3 = 30,000 rows of 10 entries. Its table is large enough to exceed the
    // limit set below, while those of a and x are tiny.
    float* probs = new float[300000];
    for (int i = 0; i < 300000; ++i) probs[i] = 0.1f;
    ASSERT_EQ(y->setProbsTable(probs, true, NO_CHECK), Okay_rept_hv);
    const auto cptA = CPT(a), cptX = CPT(x);
    const float* yData = y->rel.probs->data;
    const int undos = net->undoer.undos.num();
    // Leaves room for the small tables but not for a new one for y: a fourth state of a needs
    // 400,000 floats (1,600,000 bytes), and even removing a state needs 200,000 floats (800,000
    // bytes).
    MaxMemoryLimit = (double)MemoryInUse_hv() + 200000;
    rept_hv* r = a->addStates(0, nullptr, 1, 1, REGULAR_CHECK);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_GE(r->severity, ERROR_ERR);
    EXPECT_EQ(a->getNumStates(), 3);
    EXPECT_EQ(CPT(a), cptA);
    EXPECT_EQ(CPT(x), cptX);
    // Comparing the pointer shows that y still has the very same array, not a rebuilt one with
    // equal values.
    EXPECT_EQ(y->rel.probs->data, yData);
    EXPECT_EQ(net->undoer.undos.num(), undos);
    r = a->removeState(0, REGULAR_CHECK);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(a->getNumStates(), 3);
    EXPECT_EQ(CPT(x), cptX);
    MaxMemoryLimit = savedLimit;
    // With the limit restored the same call succeeds, so the failed attempts left the node fit for
    // editing. y grows to 100 * 100 * 4 * 10 entries.
    EXPECT_EQ(a->addStates(0, nullptr, 1, 1, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(y->rel.probs->numEntries, 400000);
}

// Levels: the finding is read again through new thresholds.
TEST_F(StateEditsTest, NewThresholdsRefitAContinuousFinding) {
    Bnode_bn* c = net->newNode("C", 0);
    ASSERT_EQ(c->setStates(2, nullptr, Levels({0, 10, 20}), nullptr, nullptr, false, REGULAR_CHECK), Okay_rept_hv);
    c->finding.setStateReal(0, 12.5, c->var);
    // The state is worked out from the real value 12.5, not from the old index: it lies below 15,
    // so state 0, and with the threshold back at 10 it falls in state 1.
    ASSERT_EQ(c->setLevels(Levels({0, 15, 20}), REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(c->finding.state, 0);
    ASSERT_EQ(c->setLevels(Levels({0, 10, 20}), REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(c->finding.state, 1);
    EXPECT_EQ(c->finding.real, 12.5);
    ASSERT_EQ(c->setLevels(Levels({0, 5, 10}), REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(c->finding.state, UNDEF_STATE);
    EXPECT_EQ(c->finding.real, UndefDbl_hv) << "outside the new range";
    // One interval 0 to 20 cut down to 0 to 10: 12.5 is gone.
    Bnode_bn* d = net->newNode("D", 0);
    ASSERT_EQ(d->setStates(1, nullptr, Levels({0, 20}), nullptr, nullptr, false, REGULAR_CHECK), Okay_rept_hv);
    d->finding.setStateReal(0, 12.5, d->var);
    ASSERT_EQ(d->setLevels(Levels({0, 10}), REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(d->finding.state, UNDEF_STATE);
    EXPECT_EQ(d->finding.real, UndefDbl_hv);
    // The node's own array, or an equal one, changes nothing.
    EXPECT_EQ(c->setLevels(c->var.levels, REGULAR_CHECK), NoReq_rept_hv);
    EXPECT_EQ(c->setLevels(Levels({0, 5, 10}), REGULAR_CHECK), NoReq_rept_hv);
    // Thresholds can't go while there are states.
    rept_hv* r = c->setLevels(nullptr, REGULAR_CHECK);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(r->number, -3086);
    ASSERT_NE(c->var.levels, nullptr);
}

TEST_F(StateEditsTest, ThresholdsMustHoldTheRealFunctionTable) {
    Bnode_bn* c = net->newNode("C", 0);
    ASSERT_EQ(c->setStates(2, nullptr, Levels({0, 10, 20}), nullptr, nullptr, false, REGULAR_CHECK), Okay_rept_hv);
    // c has no parents, so its function table is the single value 15, which every new range must
    // include.
    c->rel.setRealTable(new float[1]{15});
    struct Case {
        std::vector<double> levels;
        int number;
    };
    // 15 lies below the first range and above the second, and each side has its own error number.
    const Case cases[] = {{{16, 18, 30}, -3050}, {{0, 5, 12}, -3058}};
    for (const Case& k : cases) {
        double* lv = Levels(k.levels);
        rept_hv* r = c->setLevels(lv, REGULAR_CHECK);
        ASSERT_NE(r, Okay_rept_hv);
        EXPECT_EQ(r->number, k.number);
        delete[] lv;
    }
    EXPECT_EQ(c->var.levels[2], 20);
    // A value equal to the end threshold still counts as inside, so 15 is accepted; lowering that
    // end to 14 through setLevel then leaves it outside.
    EXPECT_EQ(c->setLevels(Levels({10, 12, 15}), REGULAR_CHECK), Okay_rept_hv);
    rept_hv* r = c->setLevel(2, 14, REGULAR_CHECK);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(r->number, -3060);
}

TEST_F(StateEditsTest, OneLevelAndItsUndo) {
    Record();
    // A discrete node without levels: every state gets the level.
    ASSERT_EQ(a->setLevel(1, 7, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_NE(a->var.levels, nullptr);
    EXPECT_EQ(a->var.levels[0], 7);
    EXPECT_EQ(a->var.levels[2], 7);
    ASSERT_EQ(a->setLevels(Levels({1, 2, 3}), REGULAR_CHECK), Okay_rept_hv);
    a->finding.setState(2, a->var);
    // The finding is on state 2, so its real value follows that state's level from 3 to 30.
    ASSERT_EQ(a->setLevel(2, 30, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(a->finding.real, 30);
    Newest()->undo();
    EXPECT_EQ(a->var.levels[2], 3);
    // The node has three states, so -1 and 3 are the nearest indices outside 0 to 2, each with its
    // own error number.
    rept_hv* r = a->setLevel(-1, 4, REGULAR_CHECK);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(r->number, -3066);
    r = a->setLevel(3, 4, REGULAR_CHECK);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(r->number, -3067);
    EXPECT_NE(Mesg(r).find("state-number"), std::string::npos);
}

TEST_F(StateEditsTest, RemovingTheLastThresholdRemovesTheLastInterval) {
    Bnode_bn* c = net->newNode("C", 0);
    ASSERT_EQ(c->setStates(3, nullptr, Levels({0, 10, 20, 30}), nullptr, nullptr, false, REGULAR_CHECK),
              Okay_rept_hv);
    // Index 3 is no state of this node, whose states are 0 to 2, but it is its last threshold, 30.
    // Taking it away removes the interval from 20 to 30.
    ASSERT_EQ(c->removeState(3, REGULAR_CHECK), Okay_rept_hv);
    // Must stop the test on failure, since the next line reads three thresholds, one more than the
    // two states.
    ASSERT_EQ(c->getNumStates(), 2);
    EXPECT_EQ(std::vector<double>(c->var.levels, c->var.levels + 3), (std::vector<double>{0, 10, 20}));
}

}  // namespace
