// Spike tables: tables over the open nodes of a list, collapsed in place as
// nodes become fixed.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/memory.h"
#include "model/bnet.h"
#include "tables/spike.h"

namespace {

// Nodes of 2, 3 and 4 states give a full table of 24 cells. The tests fix and free nodes through
// calcval.state, which the tables read to decide which nodes of a list they cover; the base class
// supplies the means to lower the memory limit for the failure tests.
class SpikeTest : public MemoryLimitNetTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr;

    SpikeTest() : MemoryLimitNetTest("spikes") {}
    void SetUp() override {
        MemoryLimitNetTest::SetUp();
        if (HasFatalFailure()) return;
        A = net->newNode("A", 2);
        B = net->newNode("B", 3);
        C = net->newNode("C", 4);
    }
    // Fixing changes just the node: a table built earlier keeps its list and entries until a call
    // such as checkCollapse or resetAllocate looks at the states again. -1 marks a node as open,
    // so state 0 counts as fixed.
    static void Fix(Bnode_bn* n, int st) { n->calcval.state = st; }
    static void Free(Bnode_bn* n) { n->calcval.state = -1; }
};

TEST_F(SpikeTest, FixedNodesAreLeftOut) {
    Fix(B, 1);
    // The constructor picks the open nodes but allocates nothing; resetAllocate does that.
    spike_bn t(List({A, B, C}));
    ASSERT_EQ(t.nodes.num(), 2);
    EXPECT_EQ(t.nodes[0], A);
    EXPECT_EQ(t.nodes[1], C);
    EXPECT_FALSE(t.isAllocated());
    Fix(A, 0);
    Fix(C, 3);
    ASSERT_EQ(t.resetAllocate(List({A, B, C})), nullptr);
    EXPECT_EQ(t.nodes.num(), 0);
    // With every node fixed the table shrinks to a single cell, not to none.
    EXPECT_EQ(t.numEntries, 1);
}

TEST_F(SpikeTest, NothingFixedNothingToCollapse) {
    spike_bn t(List({A, B, C}));
    ASSERT_EQ(t.resetAllocate(List({A, B, C})), nullptr);
    for (int i = 0; i < t.numEntries; ++i) t.data[i] = (float)i;
    float* before = t.data;
    // A result of 1 means there was nothing to collapse and 0 that the table was collapsed; the
    // unchanged data pointer shows that no new array was made.
    EXPECT_EQ(t.checkCollapse(), 1);
    EXPECT_EQ(t.doCollapse(), 1);
    EXPECT_EQ(t.data, before);
    EXPECT_EQ(t.nodes.num(), 3);
}

TEST_F(SpikeTest, CollapseKeepsTheSliceAndTheFactor) {
    spike_bn t(List({A, B, C}));
    ASSERT_EQ(t.resetAllocate(List({A, B, C})), nullptr);
    // Each entry holds its own index, so after the collapse it tells which cell it came from.
    for (int i = 0; i < t.numEntries; ++i) t.data[i] = (float)i;
    t.factor = 0.125;
    Fix(B, 2);
    EXPECT_EQ(t.checkCollapse(), 0);
    ASSERT_EQ(t.nodes.num(), 2);
    EXPECT_EQ(t.nodes[0], A);
    EXPECT_EQ(t.nodes[1], C);
    EXPECT_EQ(t.factor, 0.125);
    ASSERT_EQ(t.numEntries, 8);
    // The old index of (a, b, c) is (a * 3 + b) * 4 + c. With b = 2, the cell a = 1, c = 3 moves
    // from 23 to 7 and must still hold 23.
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.data[a * 4 + c], (float)((a * 3 + 2) * 4 + c));
    EXPECT_EQ(t.checkCollapse(), 1) << "B is gone from the table";
}

TEST_F(SpikeTest, CollapseOfAnUnallocatedTableOnlyChangesItsList) {
    spike_bn t(List({A, B, C}));
    Fix(A, 1);
    // There are no entries to slice, yet the call reports 0 because the list did change.
    EXPECT_EQ(t.doCollapse(), 0);
    EXPECT_FALSE(t.isAllocated());
    ASSERT_EQ(t.nodes.num(), 2);
    EXPECT_EQ(t.nodes[0], B);
}

TEST_F(SpikeTest, ResetAllocateKeepsDataOnlyForTheSameOpenNodes) {
    spike_bn t(List({A, B, C}));
    ASSERT_EQ(t.resetAllocate(List({A, B, C})), nullptr);
    t.data[5] = 42;
    float* before = t.data;
    // The same open nodes (a fixed node in between is skipped).
    Fix(B, 0);
    // B is fixed, so u covers A and C from the start, while t still covers all three nodes.
    spike_bn u(List({A, B, C}));
    ASSERT_EQ(u.resetAllocate(List({A, B, C})), nullptr);
    u.data[3] = 7;
    float* ubefore = u.data;
    ASSERT_EQ(u.resetAllocate(List({A, B, C})), nullptr);
    EXPECT_EQ(u.data, ubefore);
    EXPECT_EQ(u.data[3], 7);
    Free(B);
    // With B open again the list matches the one t was allocated for, so its array and entries
    // stay.
    ASSERT_EQ(t.resetAllocate(List({A, B, C})), nullptr);
    EXPECT_EQ(t.data, before);
    EXPECT_EQ(t.data[5], 42);
    // Another order resets and reallocates.
    ASSERT_EQ(t.resetAllocate(List({C, B, A})), nullptr);
    EXPECT_EQ(t.nodes[0], C);
    EXPECT_TRUE(t.isAllocated());
    // A list with one more open node does not match either.
    ASSERT_EQ(u.resetAllocate(List({A, B, C})), nullptr);
    EXPECT_EQ(u.nodes.num(), 3);
}

TEST_F(SpikeTest, ChangeToTableForReusesALargeEnoughArray) {
    spike_bn t(List({A, B, C}));
    t.changeToTableFor(List({A, B, C}));
    ASSERT_TRUE(t.isAllocated());
    float* before = t.data;
    Fix(C, 1);
    t.changeToTableFor(List({A, B, C}));
    EXPECT_EQ(t.data, before);
    // The array made for 24 cells is kept for 6, so numEntries tells the size in use, not the size
    // of the array.
    EXPECT_EQ(t.numEntries, 6);
    EXPECT_EQ(t.factor, 1);
}

TEST_F(SpikeTest, OutOfMemoryReportsAndCollapseLeavesTheTable) {
    Bnode_bn* big = net->newNode("Big_node_with_a_long_name", 30000);
    Bnode_bn* big2 = net->newNode("Another_big_node", 30000);
    spike_bn t(List({big, big2}));
    LowMemoryLimit();
    rept_hv* r = t.resetAllocate(List({big, big2}));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2009);
    EXPECT_NE(Mesg(r).find("for a table over >-node-s: Big_node_with_a_long_name,Another_big_node"), std::string::npos)
        << Mesg(r);
    EXPECT_FALSE(t.isAllocated());
    // r is read before this point, since the errors are cleared here. The limit must go back up
    // too, or the allocation of 2 * 1000 * 1000 cells below would fail.
    ClearErrors_ihv(*env, XXX_ERR, false);
    MaxMemoryLimit = savedLimit;

    // A collapse whose smaller table can't be had leaves the table as it was.
    Bnode_bn* mid = net->newNode("Mid", 1000);
    Bnode_bn* mid2 = net->newNode("Mid2", 1000);
    spike_bn s(List({A, mid, mid2}));
    ASSERT_EQ(s.resetAllocate(List({A, mid, mid2})), nullptr);
    s.data[0] = 3;
    float* before = s.data;
    Fix(A, 1);
    // Lowered only once s has its array, so it is the new array of 1,000,000 cells that can't be
    // had. doCollapse then returns -5 and s goes on covering A, although A is fixed.
    LowMemoryLimit();
    EXPECT_EQ(s.doCollapse(), -5);
    EXPECT_EQ(s.data, before);
    EXPECT_EQ(s.nodes.num(), 3);
    EXPECT_EQ(s.data[0], 3);
}

TEST_F(SpikeTest, LongNameListsAreCut) {
    BndList_bn many;
    // Twelve names of at least 22 characters need over 264, well past the 100 allowed for the
    // list.
    for (int i = 0; i < 12; ++i) many.add(net->newNode("Node_with_twenty_chars", 100));
    spike_bn t(many);
    rept_hv* r = t.resetAllocate(many);   // 100^12 cells: never allocated
    ASSERT_NE(r, nullptr);
    std::string m = Mesg(r);
    size_t at = m.find("for a table over >-node-s: ");
    ASSERT_NE(at, std::string::npos) << m;
    std::string names = m.substr(at + std::strlen("for a table over >-node-s: "));
    // Keeps the part before the dots; the + 3 below counts them towards the limit. Without dots
    // the whole rest would be kept, which the last check catches.
    names = names.substr(0, names.find("..."));
    EXPECT_LE(names.size() + 3, 100u) << m;
    EXPECT_NE(m.find("..."), std::string::npos);
}

}  // namespace
