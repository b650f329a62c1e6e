// Reshaping a relation's tables when its node or a parent gains, loses or
// reorders states: the entries keep their meaning, the bookkeeping fields
// follow, a table shared with another relation is left alone, and a failure
// to allocate leaves the relation exactly as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/net_fixture.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/relstates.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

void Link(Bnode_bn* parent, Bnode_bn* child) {
    child->addParent_(parent);
    parent->succs.add(child);
}

std::vector<float> CPT(const Bnode_bn* nd) {
    const PotTable_bn* t = nd->rel.probs;
    if (!t || !t->data) return {};
    std::vector<float> out(t->data, t->data + t->numEntries);
    for (float& x : out)
        if (!IsTableMarker_bn(x)) x = (float)(x * t->factor);
    return out;
}

std::vector<int> Determin(const Bnode_bn* nd) {
    const int n = NumProduct(nd->preds);
    return nd->rel.determin ? std::vector<int>(nd->rel.determin, nd->rel.determin + n) : std::vector<int>{};
}

void SetCPT(Bnode_bn* nd, std::vector<float> v, bool normalized = true) {
    float* a = new float[v.size()];
    std::copy(v.begin(), v.end(), a);
    nd->rel.setProbsTable(a, normalized);
}

void SetDetermin(Bnode_bn* nd, std::vector<int> v) {
    int* a = new int[v.size()];
    std::copy(v.begin(), v.end(), a);
    nd->rel.setDeterminTable(a);
}

class RelnStatesTest : public MemoryLimitNetTest {
protected:
    RelnStatesTest() : MemoryLimitNetTest("R") {}
};

// The node's own states: the state table shifts entries at or above the
// insertion point and keeps the special entries.
TEST_F(RelnStatesTest, OwnStatesAddedShiftTheStateTable) {
    struct Case {
        int st, num;
        std::vector<int> want;
    };
    const Case cases[] = {{3, 2, {0, 1, 2, -3, -4}}, {0, 2, {2, 3, 4, -3, -4}}, {1, 1, {0, 2, 3, -3, -4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.st);
        BndList_bn nodes = FreshNodes({5, 3});
        Bnode_bn* p = nodes[0];
        Bnode_bn* x = nodes[1];
        Link(p, x);
        SetDetermin(x, {0, 1, 2, -3, -4});
        EXPECT_EQ(x->rel.adjustForStatesAdded_(c.st, c.num, 1), Okay_rept_hv);
        EXPECT_EQ(Determin(x), c.want);
    }
}

TEST_F(RelnStatesTest, OwnStatesAddedFillTheCPTAndTurnExperienceIntoCounts) {
    BndList_bn nodes = FreshNodes({2, 2});
    Bnode_bn* p = nodes[0];
    Bnode_bn* x = nodes[1];
    Link(p, x);
    SetCPT(x, {0.25f, 0.75f, 1, 0});
    ASSERT_EQ(x->rel.adjustForStatesAdded_(1, 1, 1), Okay_rept_hv);
    EXPECT_EQ(CPT(x), (std::vector<float>{0.25f, 0, 0.75f, 1, 0, 0})) << "default fill is 0 for probabilities";
    EXPECT_TRUE(x->rel.probs_norm);

    // With an experience table: counts, the new cells get the base experience.
    Bnode_bn* y = net->newNode("Y", 2);
    Link(p, y);
    SetCPT(y, {0.5f, 0.5f, 0.25f, 0.75f});
    y->rel.setExperTable(new float[2]{4, 8});
    y->rel.ExperBase = 2;
    ASSERT_EQ(y->rel.adjustForStatesAdded_(2, 1, 1), Okay_rept_hv);
    EXPECT_FALSE(y->rel.probs_norm);
    EXPECT_EQ(y->rel.numcases, nullptr);
    EXPECT_EQ(CPT(y), (std::vector<float>{2, 2, 2, 2, 6, 2}));

    // Undefined fill leaves the completeness unknown.
    y->rel.complete = 1;
    ASSERT_EQ(y->rel.adjustForStatesAdded_(0, 1, UndefFloat_hv), Okay_rept_hv);
    EXPECT_EQ(y->rel.complete, -1);
    EXPECT_EQ(y->rel.probs->data[0], UndefFloat_hv);
}

TEST_F(RelnStatesTest, OwnStateRemovedMarksImpossibleEntriesAndEmptiedRows) {
    BndList_bn nodes = FreshNodes({4, 3});
    Bnode_bn* p = nodes[0];
    Bnode_bn* x = nodes[1];
    Link(p, x);
    SetDetermin(x, {0, 1, 2, -3});
    x->rel.chance = CHANCE_TYPE;
    bool emptied = false;
    ASSERT_EQ(x->rel.adjustForStateRemoved_(1, &emptied), Okay_rept_hv);
    EXPECT_EQ(Determin(x), (std::vector<int>{0, -4, 1, -3}));
    EXPECT_TRUE(emptied);
    EXPECT_EQ(x->rel.chance, UNKNOWN_CHANCE);
    EXPECT_EQ(x->rel.complete, -1);

    // A complete CPT of probabilities is normalised again; a row left with
    // nothing is reported.
    Bnode_bn* y = net->newNode("Y", 2);
    Bnode_bn* q = net->newNode("Q", 2);
    Link(q, y);
    SetCPT(y, {0.2f, 0.8f, 0, 1});
    emptied = false;
    ASSERT_EQ(y->rel.adjustForStateRemoved_(1, &emptied), Okay_rept_hv);
    EXPECT_EQ(CPT(y), (std::vector<float>{1, 0}));
    EXPECT_TRUE(emptied);
}

TEST_F(RelnStatesTest, ParentStatesAddedGiveUniformRowsAndBuildTheCPTFromAFunction) {
    BndList_bn nodes = FreshNodes({2, 3});
    Bnode_bn* p = nodes[0];
    Bnode_bn* x = nodes[1];
    Link(p, x);
    SetCPT(x, {0.2f, 0.3f, 0.5f, 0, 1, 0});
    ASSERT_EQ(x->rel.adjustForParentStatesAdded_(0, 2, 1, 1), Okay_rept_hv);
    const float third = 1.0f / 3;
    EXPECT_EQ(CPT(x), (std::vector<float>{0.2f, 0.3f, 0.5f, 0, 1, 0, third, third, third}));

    // Only a state table: it becomes a CPT, the table goes.
    Bnode_bn* y = net->newNode("Y", 2);
    Link(p, y);
    SetDetermin(y, {1, 0});
    y->rel.chance = DETERMIN_TYPE;
    ASSERT_EQ(y->rel.adjustForParentStatesAdded_(0, 0, 1, 1), Okay_rept_hv);
    EXPECT_EQ(y->rel.determin, nullptr);
    EXPECT_EQ(CPT(y), (std::vector<float>{0.5f, 0.5f, 0, 1, 1, 0}));
    EXPECT_EQ(y->rel.chance, UNKNOWN_CHANCE);

    // A real table grows with undefined entries.
    Bnode_bn* z = net->newNode("Z", 0);
    Link(p, z);
    z->rel.setRealTable(new float[2]{1.5f, 2.5f});
    ASSERT_EQ(z->rel.adjustForParentStatesAdded_(0, 1, 2, 1), Okay_rept_hv);
    ASSERT_NE(z->rel.determinv, nullptr);
    const float* r = z->rel.determinv;
    EXPECT_EQ(r[0], 1.5f);
    EXPECT_EQ(r[1], UndefFloat_hv);
    EXPECT_EQ(r[2], UndefFloat_hv);
    EXPECT_EQ(r[3], 2.5f);
}

TEST_F(RelnStatesTest, ParentStateRemovedAndReorderedKeepEachRowWithItsCondition) {
    BndList_bn nodes = FreshNodes({2, 3, 2});
    Bnode_bn* a = nodes[0];
    Bnode_bn* b = nodes[1];
    Bnode_bn* x = nodes[2];
    Link(a, x);
    Link(b, x);
    // Row r holds (r/10, 1 - r/10); experience r + 1.
    std::vector<float> cpt;
    for (int r = 0; r < 6; ++r) {
        cpt.push_back(r / 10.0f);
        cpt.push_back(1 - r / 10.0f);
    }
    SetCPT(x, cpt);
    x->rel.setExperTable(new float[6]{1, 2, 3, 4, 5, 6});
    ASSERT_EQ(x->rel.adjustForParentStateRemoved_(1, 1), Okay_rept_hv);
    std::vector<float> got = CPT(x);
    ASSERT_EQ(got.size(), 8u);
    const int rows[4] = {0, 2, 3, 5};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[(size_t)(2 * i)], rows[i] / 10.0f);
    ASSERT_NE(x->rel.numcases, nullptr);
    EXPECT_EQ(std::vector<float>(x->rel.numcases, x->rel.numcases + 4), (std::vector<float>{1, 3, 4, 6}));

    // Reordering a parent's states moves whole rows.
    Bnode_bn* y = net->newNode("Y", 2);
    Bnode_bn* c = net->newNode("C", 3);
    Link(c, y);
    SetCPT(y, {0.1f, 0.9f, 0.2f, 0.8f, 0.3f, 0.7f});
    SetDetermin(y, {0, 1, 1});
    const int order[3] = {2, 0, 1};
    ASSERT_EQ(y->rel.adjustForParentStatesReordered(0, order), Okay_rept_hv);
    EXPECT_EQ(CPT(y), (std::vector<float>{0.2f, 0.8f, 0.3f, 0.7f, 0.1f, 0.9f}));
    EXPECT_EQ(Determin(y), (std::vector<int>{1, 1, 0}));
}

TEST_F(RelnStatesTest, OwnReorderMovesColumnsAndStateEntries) {
    BndList_bn nodes = FreshNodes({2, 3});
    Bnode_bn* p = nodes[0];
    Bnode_bn* x = nodes[1];
    Link(p, x);
    SetCPT(x, {0.2f, 0.3f, 0.5f, 0, 1, 0});
    const int order[3] = {1, 2, 0};
    ASSERT_EQ(x->rel.adjustForStatesReordered(order), Okay_rept_hv);
    EXPECT_EQ(CPT(x), (std::vector<float>{0.5f, 0.2f, 0.3f, 0, 0, 1}));
    Bnode_bn* y = net->newNode("Y", 3);
    Link(p, y);
    SetDetermin(y, {2, -3});
    ASSERT_EQ(y->rel.adjustForStatesReordered(order), Okay_rept_hv);
    EXPECT_EQ(Determin(y), (std::vector<int>{0, -3}));
}

// A table the relation does not own (shared with another relation, as an
// undo record's copy does) is never written: the relation ends owning new
// tables and the sharer keeps the old entries.
TEST_F(RelnStatesTest, SharedTablesAreLeftToTheSharer) {
    BndList_bn nodes = FreshNodes({2, 3});
    Bnode_bn* p = nodes[0];
    Bnode_bn* x = nodes[1];
    Link(p, x);
    int shared[2] = {0, 2};
    x->rel.determin = shared;
    x->rel.ownbits &= ~OWN_DETERMIN_BIT;
    ASSERT_EQ(x->rel.adjustForStatesAdded_(0, 1, 0), Okay_rept_hv);
    EXPECT_NE(x->rel.determin, shared);
    EXPECT_TRUE(x->rel.ownbits & OWN_DETERMIN_BIT);
    EXPECT_EQ(Determin(x), (std::vector<int>{1, 3}));
    EXPECT_EQ(shared[0], 0);
    EXPECT_EQ(shared[1], 2);

    // A CPT that is a view of someone's array.
    Bnode_bn* y = net->newNode("Y", 2);
    Link(p, y);
    float outside[4] = {0.5f, 0.5f, 0.1f, 0.9f};
    y->rel.probs = new PotTable_bn(y->preds_self, outside);
    ASSERT_EQ(y->rel.adjustForParentStateRemoved_(0, 0), Okay_rept_hv);
    EXPECT_TRUE(y->rel.probs->ownsData);
    EXPECT_NE(y->rel.probs->data, outside);
    EXPECT_EQ(CPT(y), (std::vector<float>{0.1f, 0.9f}));
    EXPECT_EQ(outside[0], 0.5f);
}

// Out of memory: the error, and every table as it was.
TEST_F(RelnStatesTest, AnAllocationFailureChangesNothing) {
    BndList_bn nodes = FreshNodes({100, 100, 10});
    Bnode_bn* a = nodes[0];
    Bnode_bn* b = nodes[1];
    Bnode_bn* x = nodes[2];
    Link(a, x);
    Link(b, x);
    x->rel.setProbsTable(new float[100000](), true);
    int* det = new int[10000]();
    x->rel.determin = det;
    float* before = x->rel.probs->data;
    LowMemoryLimit();
    MaxMemoryLimit = (double)MemoryInUse_hv() + 100000;
    rept_hv* r = x->rel.adjustForParentStatesAdded_(0, 0, 50, 1);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_GE(r->severity, ERROR_ERR);
    EXPECT_EQ(x->rel.probs->data, before);
    EXPECT_EQ(x->rel.determin, det);
    EXPECT_EQ(x->rel.probs->numEntries, 100000);
    r = x->rel.adjustForStatesAdded_(0, 5, 1);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_EQ(r->number, -2835);
    EXPECT_EQ(x->rel.probs->data, before);
    EXPECT_EQ(x->rel.determin, det);
    // Removing or reordering a parent's states reshapes a copy of the CPT: a
    // copy that can't be made is a failure, never a null table.
    r = x->rel.adjustForParentStateRemoved_(0, 1);
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_GE(r->severity, ERROR_ERR);
    std::vector<int> rotation(100);
    for (int i = 0; i < 100; ++i) rotation[i] = (i + 1) % 100;
    r = x->rel.adjustForParentStatesReordered(0, rotation.data());
    ASSERT_NE(r, Okay_rept_hv);
    EXPECT_GE(r->severity, ERROR_ERR);
    EXPECT_EQ(x->rel.probs->data, before);
    EXPECT_EQ(x->rel.determin, det);
    EXPECT_EQ(x->rel.probs->numEntries, 100000);
}

// A broken precondition throws before anything changes.
TEST_F(RelnStatesTest, BrokenPreconditionsThrowFirst) {
    BndList_bn nodes = FreshNodes({2, 3});
    Bnode_bn* p = nodes[0];
    Bnode_bn* x = nodes[1];
    Link(p, x);
    SetCPT(x, {0.2f, 0.3f, 0.5f, 0, 1, 0});
    float* before = x->rel.probs->data;
    const int dup[3] = {0, 0, 1};
    EXPECT_TRUE(Asserts([&] { x->rel.adjustForStatesAdded_(4, 1, 0); }));
    EXPECT_TRUE(Asserts([&] { x->rel.adjustForStateRemoved_(3); }));
    EXPECT_TRUE(Asserts([&] { x->rel.adjustForParentStatesAdded_(1, 0, 1, 0); }));
    EXPECT_TRUE(Asserts([&] { x->rel.adjustForParentStatesReordered(0, nullptr); }));
    EXPECT_TRUE(Asserts([&] { x->rel.adjustForParentStatesReordered(0, dup); }));
    EXPECT_EQ(x->rel.probs->data, before);
    EXPECT_EQ(CPT(x), (std::vector<float>{0.2f, 0.3f, 0.5f, 0, 1, 0}));
}

// Two steps: a prepared change leaves the relation alone until committed;
// the replaced tables go to a saved relation and come back by a swap.
TEST_F(RelnStatesTest, CommitHandsTheOldTablesToTheSavedRelation) {
    BndList_bn nodes = FreshNodes({2, 2});
    Bnode_bn* p = nodes[0];
    Bnode_bn* x = nodes[1];
    Link(p, x);
    SetCPT(x, {0.5f, 0.5f, 0.25f, 0.75f});
    float* before = x->rel.probs->data;
    Reln_bn saved;
    saved.init_(&x->preds, &x->preds_self);
    {
        RelnStatesChange change(x->rel);
        ASSERT_EQ(change.prepareParentStatesAdded(0, 2, 1, 0), Okay_rept_hv);
        EXPECT_EQ(x->rel.probs->data, before);
        change.commit(&saved);
        EXPECT_EQ(change.mask(), OWN_CPT_BIT);
        ASSERT_NE(saved.probs, nullptr);
        EXPECT_EQ(saved.probs->data, before);
        EXPECT_EQ(CPT(x), (std::vector<float>{0.5f, 0.5f, 0.25f, 0.75f, 0, 0}));
        SwapRelnTables(x->rel, saved, change.mask());
    }
    EXPECT_EQ(x->rel.probs->data, before);
    // A change prepared and dropped frees what it made.
    RelnStatesChange dropped(x->rel);
    ASSERT_EQ(dropped.prepareStatesAdded(0, 3, 0), Okay_rept_hv);
}

}  // namespace
