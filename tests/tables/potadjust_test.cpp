// Rebuilding tables when the states of one of their nodes change: adding,
// removing, reordering and mapping states, ownership of shared tables, and
// allocation failures that must leave the table as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "support/net_fixture.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

using F = std::vector<float>;

class PotAdjustTest : public MemoryLimitNetTest {
protected:
    PotAdjustTest() : MemoryLimitNetTest("adjust") {}

    BndList_bn List(std::initializer_list<int> counts) { return FreshNodes(counts); }
    static void Set(PotTable0_bn& t, const F& v) {
        t.allocateOrThrow();
        ASSERT_EQ(t.numEntries, (int)v.size());
        std::memcpy(t.data, v.data(), 4 * v.size());
    }
    static F Entries(const PotTable0_bn& t) { return t.data ? F(t.data, t.data + t.numEntries) : F{}; }
    void LowMemoryLimit() { MaxMemoryLimit = (double)MemoryInUse_hv() + 1000000; }
};

TEST_F(PotAdjustTest, AddingStates) {
    PotTable_bn t(List({2, 2}));
    Set(t, {0.2f, 0.8f, 0.4f, 0.6f});
    ASSERT_EQ(t.adjustForStatesAdded_(-1, 2, 1, 9), nullptr);
    EXPECT_EQ(Entries(t), (F{0.2f, 0.8f, 9, 0.4f, 0.6f, 9}));

    // Two states before state 0 of a 2-state parent over a 3-state child.
    PotTable_bn p(List({2, 3}));
    Set(p, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(p.adjustForStatesAdded_(0, 0, 2, 7), nullptr);
    EXPECT_EQ(Entries(p), (F{7, 7, 7, 7, 7, 7, 1, 2, 3, 4, 5, 6}));

    // A parent gaining a state in the middle under a normalised 3-state table,
    // the new rows uniform.
    PotTable_bn c(List({2, 3}));
    Set(c, {0.2f, 0.3f, 0.5f, 1, 0, 0});
    ASSERT_EQ(c.adjustForStatesAdded_(0, 1, 1, 1.0f / 3), nullptr);
    EXPECT_EQ(Entries(c), (F{0.2f, 0.3f, 0.5f, 1.0f / 3, 1.0f / 3, 1.0f / 3, 1, 0, 0}));

    // A middle dimension: blocks of `after` cells move whole.
    PotTable_bn m(List({2, 2, 2}));
    Set(m, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(m.adjustForStatesAdded_(1, 1, 1, 0), nullptr);
    EXPECT_EQ(Entries(m), (F{1, 2, 0, 0, 3, 4, 5, 6, 0, 0, 7, 8}));
    EXPECT_EQ(m.capacity, 12);
    EXPECT_EQ(m.factor, 1);
}

TEST_F(PotAdjustTest, RemovingStates) {
    PotTable_bn t(List({2, 2}));
    Set(t, {0.2f, 0.8f, 0, 1});
    bool emptied = false;
    ASSERT_EQ(t.adjustForStateRemoved_(-1, 1, true, &emptied), nullptr);
    EXPECT_EQ(Entries(t), (F{1, 0}));
    EXPECT_TRUE(emptied);

    PotTable_bn u(List({2, 2}));
    Set(u, {0.5f, 0.5f, 0, 0});
    ASSERT_EQ(u.adjustForStateRemoved_(-1, 1, true, &emptied), nullptr);
    EXPECT_EQ(Entries(u), (F{1, 0}));
    EXPECT_FALSE(emptied) << "a row that was all zeros before";

    // Rows with undefined or impossible entries, and rows already summing to 1.
    const float U = UndefFloat_hv, I = ImpossFloat_hv;
    PotTable_bn r(List({3, 3}));
    Set(r, {0.2f, U, 0.6f, I, 0.3f, 0.3f, 0.5f, 0.5f, 0.1f});
    ASSERT_EQ(r.adjustForStateRemoved_(-1, 1, true, &emptied), nullptr);
    const double sum = (double)0.5f + (double)0.1f;
    EXPECT_EQ(Entries(r), (F{0.25f, 0.75f, I, 0.3f, (float)(0.5f / sum), (float)(0.1f / sum)}));
    (void)emptied;

    // A parent losing a state: its row goes.
    PotTable_bn s(List({4, 1}));
    Set(s, {0, 1, 2, -3});
    ASSERT_EQ(s.adjustForStateRemoved_(0, 1, false), nullptr);
    EXPECT_EQ(Entries(s), (F{0, 2, -3}));

    // Normalising is only for the last node.
    PotTable_bn bad(List({2, 2}));
    Set(bad, {1, 2, 3, 4});
    EXPECT_NE(ThrownReport([&] { bad.adjustForStateRemoved_(0, 1, true); }), nullptr);
    EXPECT_EQ(Entries(bad), (F{1, 2, 3, 4}));
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(PotAdjustTest, ReorderingAndMapping) {
    PotTable_bn t(List({3, 2}));
    Set(t, {1, 2, 3, 4, 5, 6});
    int order[] = {2, 0, 1};
    ASSERT_EQ(t.adjustForStatesReordered(0, order), nullptr);
    EXPECT_EQ(Entries(t), (F{3, 4, 5, 6, 1, 2}));

    PotTable_bn c(List({2, 3}));
    Set(c, {1, 2, 3, 4, 5, 6});
    int map[] = {1, -1, 0};
    ASSERT_EQ(c.adjustForStatesChanged_(-1, map, 2, 9), Okay_rept_hv);
    EXPECT_EQ(Entries(c), (F{3, 1, 6, 4}));
    PotTable_bn w(List({2, 3}));
    Set(w, {1, 2, 3, 4, 5, 6});
    int widen[] = {0, 2, 3};
    ASSERT_EQ(w.adjustForStatesChanged_(-1, widen, 4, 0), nullptr);
    EXPECT_EQ(Entries(w), (F{1, 0, 2, 3, 4, 0, 5, 6}));
    // A table whose size disagrees with its nodes is refused before any change.
    EXPECT_NE(ThrownReport([&] { c.adjustForStatesAdded_(-1, 0, 1, 0); }), nullptr);
    EXPECT_EQ(Entries(c), (F{3, 1, 6, 4}));

    int dup[] = {0, 0, 1};
    PotTable_bn d(List({3}));
    Set(d, {1, 2, 3});
    EXPECT_NE(ThrownReport([&] { d.adjustForStatesReordered(-1, dup); }), nullptr);
    EXPECT_EQ(Entries(d), (F{1, 2, 3}));
    EXPECT_NE(ThrownReport([&] { d.adjustForStatesAdded_(3, 0, 1, 0); }), nullptr) << "no such position";
    EXPECT_NE(ThrownReport([&] { d.adjustForStatesAdded_(0, 4, 1, 0); }), nullptr);
    EXPECT_NE(ThrownReport([&] { d.adjustForStateRemoved_(0, 3, false); }), nullptr);
    EXPECT_NE(ThrownReport([&] { d.adjustForStatesChanged_(0, nullptr, 3, 0); }), nullptr);
    EXPECT_EQ(Entries(d), (F{1, 2, 3}));
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(PotAdjustTest, SharedTablesEndOwningNewData) {
    BndList_bn nodes = List({2, 2});
    PotTable_bn owner(nodes);
    Set(owner, {0.2f, 0.8f, 0.4f, 0.6f});
    int order[] = {1, 0};
    int map[] = {1, 0};
    for (int op = 0; op < 4; ++op) {
        PotTable0_bn view(owner.nodes, owner.data);
        ASSERT_FALSE(view.ownsData);
        bool emptied;
        switch (op) {
        case 0: ASSERT_EQ(view.adjustForStatesAdded_(-1, 0, 1, 0), nullptr); break;
        case 1: ASSERT_EQ(view.adjustForStateRemoved_(-1, 0, true, &emptied), nullptr); break;
        case 2: ASSERT_EQ(view.adjustForStatesReordered(-1, order), nullptr); break;
        case 3: ASSERT_EQ(view.adjustForStatesChanged_(-1, map, 2, 0), nullptr); break;
        }
        EXPECT_TRUE(view.ownsData) << op;
        EXPECT_NE(view.data, owner.data) << op;
        EXPECT_NE(view.nodes.arr, owner.nodes.arr) << op;
        EXPECT_EQ(Entries(owner), (F{0.2f, 0.8f, 0.4f, 0.6f})) << op;
    }
    // Unallocated: ownership is settled (added, removed) or nothing happens.
    PotTable0_bn empty(nodes, nullptr);
    EXPECT_EQ(empty.adjustForStatesChanged_(-1, map, 2, 0), NoReq_rept_hv);
    EXPECT_FALSE(empty.ownsData);
    EXPECT_EQ(empty.adjustForStatesAdded_(-1, 0, 1, 0), nullptr);
    EXPECT_TRUE(empty.ownsData);
    EXPECT_FALSE(empty.isAllocated());
    EXPECT_NE(empty.nodes.arr, nodes.arr);
}

TEST_F(PotAdjustTest, AllocationFailureLeavesTheTableAsItWas) {
    // A table of a million cells whose rebuild can't be allocated.
    BndList_bn nodes = List({1000, 1000});
    PotTable_bn t(nodes);
    t.allocateOrThrow();
    t.fill(0.5f);
    float* before = t.data;
    LowMemoryLimit();
    rept_hv* r = t.adjustForStatesAdded_(-1, 0, 1, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2835);
    EXPECT_NE(Mesg(r).find("not enough memory to create new CPT table (with 1001000 entries) for variable N"),
              std::string::npos) << Mesg(r);
    EXPECT_EQ(t.data, before);
    EXPECT_EQ(t.numEntries, 1000000);
    EXPECT_EQ(t.data[999999], 0.5f);

    int map[1000];
    for (int i = 0; i < 1000; ++i) map[i] = i;
    r = t.adjustForStatesChanged_(-1, map, 1001, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3937);
    EXPECT_EQ(t.data, before);

    // A view must copy to remove or reorder; an owner compacts in place.
    PotTable0_bn view(t.nodes, t.data);
    r = view.adjustForStateRemoved_(-1, 0, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2826);
    EXPECT_FALSE(view.ownsData);
    EXPECT_EQ(view.data, before);
    EXPECT_NE(view.adjustForStatesReordered(-1, map), nullptr);
    EXPECT_EQ(view.data, before);
    MaxMemoryLimit = savedLimit;
    ClearErrors_ihv(*env, XXX_ERR, false);
    LowMemoryLimit();
    EXPECT_EQ(t.adjustForStateRemoved_(0, 999, false), nullptr);
    EXPECT_EQ(t.numEntries, 999000);
    EXPECT_EQ(t.data, before);

    // Past the int range no allocation is tried.
    PotTable_bn big(List({50000, 40000}));
    big.allocateNoThrow();
    ASSERT_FALSE(big.isAllocated());
    PotTable_bn wide(List({46341, 1}));
    wide.allocateOrThrow();
    r = wide.adjustForStatesAdded_(-1, 0, 46340, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3935);
    EXPECT_EQ(wide.numEntries, 46341);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace
