// The dense probability table: storage and its limits, ownership of views
// and moves, indexing and rows, the scale factor, and the operations on one
// table's entries.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/memory.h"
#include "foundation/ProbUtils.h"
#include "foundation/containers.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

// Checks a table that keeps float entries beside one double factor, the true value being entry
// times factor. A test stores entries with a chosen factor, runs an operation, then inspects raw
// entries and factor separately, so a change of representation shows as well as a change of value.
// Bits compares floats by pattern where 0 and -0, or a marker's exact value, must be told apart.
// Refusals are checked too: misuse through Asserts, failed allocation through the report that is
// returned, thrown or left pending. The limits on size, the ownership of storage and the random
// rounding of small increments have tests of their own.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

class PotTableTest : public MemoryLimitNetTest {
protected:
    PotTableTest() : MemoryLimitNetTest("tables") {}

    // Takes one state count per node: List({2, 3}) gives a table of 6 entries in rows of 3.
    BndList_bn List(std::initializer_list<int> counts) { return FreshNodes(counts); }
    // Allocates the table and stores these entries with this factor.
    static void Set(PotTable0_bn& t, const std::vector<float>& v, double factor = 1) {
        // Allocation comes first because it sets data and numEntries. A failed ASSERT here leaves
        // this helper but not the calling test, which would then go on with entries and factor not
        // set.
        t.allocateOrThrow();
        ASSERT_EQ(t.numEntries, (int)v.size());
        std::memcpy(t.data, v.data(), 4 * v.size());
        // Assigned directly, without rescaling, so the true values become v times this factor.
        t.factor = factor;
    }
    static std::vector<float> Entries(const PotTable0_bn& t) {
        // Raw stored entries, not multiplied by the factor. An unallocated table gives an empty
        // vector.
        return t.data ? std::vector<float>(t.data, t.data + t.numEntries) : std::vector<float>{};
    }
    // Whether the latest pending report is this out-of-memory table report.
    static void ExpectTableMemReport(rept_hv* r, int number, int nnodes) {
        // Has to be an ASSERT: the lines below read through r.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, number);
        std::string want = "to make full " + std::to_string(nnodes) + " dimensional table";
        EXPECT_NE(Mesg(r).find(want), std::string::npos) << Mesg(r);
        EXPECT_NE(Mesg(r).find("not enough memory"), std::string::npos) << Mesg(r);
    }
    // Tight enough that any large block is refused, not really allocated.
    void LowMemoryLimit() { MaxMemoryLimit = (double)MemoryInUse_hv() + 1000000; }
};

// ---- Storage and its limits ----------------------------------------------------

TEST_F(PotTableTest, TableWithoutNodesHasOneCell) {
    // A product over no nodes is 1, hence the single cell. The index needs no states either, so a
    // null state array is accepted.
    PotTable_bn t{BndList_bn()};
    EXPECT_EQ(t.size_space_(), 1);
    EXPECT_FALSE(t.isAllocated());
    EXPECT_EQ(t.getNumEntries(), 1.0);
    ASSERT_EQ(t.allocate(), nullptr);
    EXPECT_EQ(t.numEntries, 1);
    EXPECT_EQ(t.multidimn_index_(nullptr), 0);
    t.fill(0.25f);
    EXPECT_EQ(t.sumOfElements(), 0.25);
}

TEST_F(PotTableTest, SizesPastTheIntRangeAreNeverAllocated) {
    PotTable_bn t(List({50000, 50000}));
    // 50000 × 50000 is 2.5e9, past the int maximum of 2147483647, so the int size is reported as
    // -1. The byte count is worked out in double and still gives the real 1e10.
    EXPECT_EQ(t.size_space_(), -1);
    EXPECT_EQ(t.getRequiredBytes(), 4 * 2.5e9);
    t.allocateNoThrow();
    EXPECT_FALSE(t.isAllocated());
    EXPECT_EQ(t.numEntries, -1);
    EXPECT_EQ(LatestReport(NOTICE_ERR, -3364), nullptr) << "the allocator is not asked";

    // One failure, three outcomes: allocateNoThrow leaves no allocator report, allocate returns
    // report -2183, and allocateOrThrow throws -2717 with the same text.
    ExpectTableMemReport(t.allocate(), -2183, 2);
    EXPECT_FALSE(t.isAllocated());
    rept_hv* thrown = ThrownReport([&] { t.allocateOrThrow(); });
    ExpectTableMemReport(thrown, -2717, 2);

    // Saturation of the product far past the double range.
    PotTable_bn huge(List({1000000000, 1000000000, 1000000000, 1000000000, 1000000000, 1000000000,
                           1000000000, 1000000000, 1000000000, 1000000000, 1000000000, 1000000000,
                           1000000000, 1000000000, 1000000000, 1000000000, 1000000000, 1000000000,
                           1000000000, 1000000000, 1000000000, 1000000000, 1000000000, 1000000000,
                           1000000000, 1000000000, 1000000000, 1000000000, 1000000000, 1000000000,
                           1000000000, 1000000000, 1000000000, 1000000000, 1000000000}));
    // The 35 factors of 1e9 would give 1e315, beyond a double. The count stops at about a
    // thousandth of the largest double, which leaves room to multiply by 4 bytes per entry without
    // reaching infinity.
    EXPECT_EQ(huge.getNumEntries(), 1.7976931348623156e305);
    EXPECT_TRUE(std::isfinite(huge.getRequiredBytes()));
}

TEST_F(PotTableTest, LargestTableIsAskedForAndOneMoreCellIsNot) {
    // Lowered first, so that the request which does reach the allocator is refused instead of
    // taking 2 GB.
    LowMemoryLimit();
    // The largest accepted size is 536870910 entries, 2147483640 bytes. Report -3364 comes from
    // the allocator, so its absence or presence shows on which side of the limit a request was
    // stopped.
    PotTable_bn over(List({536870911}));
    over.allocateNoThrow();
    EXPECT_FALSE(over.isAllocated());
    EXPECT_EQ(LatestReport(NOTICE_ERR, -3364), nullptr) << "refused without asking the allocator";
    ExpectTableMemReport(over.allocate(), -2183, 1);

    // Pending reports are dropped so that what is found below belongs to the second table.
    ClearErrors_ihv(*env, XXX_ERR, false);
    PotTable_bn limit(List({536870910}));
    limit.allocateNoThrow();
    EXPECT_FALSE(limit.isAllocated());
    EXPECT_NE(LatestReport(NOTICE_ERR, -3364), nullptr) << "the allocator was asked and refused";
    EXPECT_EQ(limit.getRequiredBytes(), 4.0 * 536870910);
}

TEST_F(PotTableTest, OddStateCountsGiveEmptyTables) {
    // A node without states (or a corrupt negative count) gives no cells.
    for (int count : {0, -7}) {
        // The plain product for -7 would be -21, yet the size is 0, the same as for a node with no
        // states. Allocation then succeeds with nothing to store.
        PotTable_bn t(List({3, count}));
        EXPECT_EQ(t.size_space_(), 0) << count;
        ASSERT_EQ(t.allocate(), nullptr);
        // Either answer from isAllZeros is accepted when there are no entries.
        EXPECT_TRUE(t.isAllZeros() || t.numEntries == 0);
        EXPECT_EQ(t.sumOfElements(), 0.0);
    }
}

// ---- Ownership, views and moves ------------------------------------------------

TEST_F(PotTableTest, ViewSharesTheCallersStorageAndFreesNothing) {
    BndList_bn l = List({2, 2});
    float arr[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    long long before = MemoryInUse_hv();
    {
        // The view points at both the caller's node list and array, so neither counts as its
        // memory. Both must outlive it.
        PotTable0_bn v(l, arr);
        EXPECT_FALSE(v.ownsData);
        EXPECT_EQ(v.data, arr);
        EXPECT_EQ(v.nodes.arr, l.arr);
        EXPECT_EQ(v.numEntries, 4);
        EXPECT_EQ(v.getMemUsed(), 0);
        v.free_();
        EXPECT_EQ(v.data, arr) << "a view is left as it is";
    }
    EXPECT_EQ(MemoryInUse_hv(), before);
    EXPECT_EQ(arr[3], 0.4f);
    EXPECT_EQ(l.num(), 2) << "the caller's list is intact";

    // Made owning, it copies both, and the caller's array no longer changes.
    PotTable0_bn v(l, arr);
    v.makeOwnsData();
    EXPECT_TRUE(v.ownsData);
    EXPECT_NE(v.data, arr);
    EXPECT_NE(v.nodes.arr, l.arr);
    // One write to the entries and one to the node list: both must land in the private copies.
    v.data[0] = 9;
    v.switchInput(0, l[1]);
    EXPECT_EQ(arr[0], 0.1f);
    EXPECT_EQ(l[0]->getNumStates(), 2) << "the caller's list is not changed";
    // 8 bytes for each slot of the node list, counted by capacity and not by length, plus 4
    // entries of 4 bytes.
    EXPECT_EQ(v.getMemUsed(), 8 * v.nodes.capacity() + 16);
}

TEST_F(PotTableTest, MoveLeavesTheSourceAViewThatFreesNothing) {
    // On the heap so that the source can be destroyed while the destination still uses the block.
    PotTable_bn* src = new PotTable_bn(List({2, 3}));
    Set(*src, {1, 2, 3, 4, 5, 6}, 0.5);
    float* entries = src->data;
    // The second argument true asks for a move instead of a copy.
    PotTable_bn dst(*src, true);
    EXPECT_TRUE(dst.ownsData);
    EXPECT_FALSE(src->ownsData);
    EXPECT_EQ(dst.data, entries);
    EXPECT_EQ(dst.factor, 0.5);
    // This pointer stays valid only as long as the new owner keeps the block.
    EXPECT_EQ(src->data, entries) << "the source still reads the same entries";
    // Measured after the move, so a release of the shared block by src would show as a drop.
    long long before = MemoryInUse_hv();
    src->free_();
    delete src;   // releasing the view frees nothing
    EXPECT_EQ(MemoryInUse_hv(), before);
    EXPECT_EQ(Entries(dst), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    // Moving out of a view first gives the source a private copy.
    float arr[2] = {0.25f, 0.75f};
    BndList_bn l = List({2});
    PotTable0_bn view(l, arr);
    // A view has no block to hand over, and arr must not end up with an owner that would free it.
    // Hence the copy.
    PotTable0_bn moved(view, true);
    EXPECT_TRUE(moved.ownsData);
    EXPECT_NE(moved.data, arr);
    moved.data[0] = 0;
    EXPECT_EQ(arr[0], 0.25f);

    // moveFrom releases what the target held first; moving onto itself is a no-op.
    PotTable_bn target(List({4}));
    target.fill(1);
    // The block first allocated by src has now passed through dst to target, and dst is left a
    // view of it. Since target is declared later, it is destroyed first, and dst then has nothing
    // to free.
    target.moveFrom(dst);
    EXPECT_EQ(target.data, entries);
    target.moveFrom(target);
    EXPECT_TRUE(target.ownsData);
}

TEST_F(PotTableTest, OwningHolderReleasesItsTable) {
    long long before = MemoryInUse_hv();
    {
        ox<PotTable_bn const> held(new PotTable_bn(List({1000})));
        // The holder exposes its table as const, so the cast is needed to fill it and make memory
        // use rise.
        const_cast<PotTable_bn&>(*held).fill(1);
        EXPECT_GT(MemoryInUse_hv(), before);
        // A holder without a table must also go out of scope without trouble.
        ox<PotTable_bn const> empty;
    }
    EXPECT_EQ(MemoryInUse_hv(), before);
}

TEST_F(PotTableTest, CopiesAreDeepAndKeepTheFactor) {
    PotTable_bn a(List({2, 2}));
    // The marker and the factor 0.5 are there because isEqualAndSameRepn looks at the stored form,
    // which a copy has to reproduce.
    Set(a, {0.1f, 0.2f, UndefFloat_hv, 0.4f}, 0.5);
    PotTable_bn b(a);
    EXPECT_NE(b.data, a.data);
    EXPECT_NE(b.nodes.arr, a.nodes.arr);
    EXPECT_EQ(b.factor, 0.5);
    EXPECT_TRUE(b.isEqualAndSameRepn(a));
    b.data[0] = 7;
    EXPECT_EQ(a.data[0], 0.1f);
    EXPECT_FALSE(b.isEqualAndSameRepn(a));

    // Over another list of the same size.
    BndList_bn other = List({2, 2});
    PotTable_bn c;
    // Entries come from a, nodes from the given list. A null return means success.
    ASSERT_EQ(c.copyInit_(a, &other), nullptr);
    EXPECT_EQ(c.nodes[0], other[0]);
    EXPECT_TRUE(Asserts([&] {
        PotTable_bn d;
        // One node with 4 states has as many entries as two nodes with 2, so a matching entry
        // count is not enough for the list to be accepted.
        BndList_bn shortList = List({4});
        d.copyInit_(a, &shortList);
    }));

    // An unallocated source gives an unallocated copy; copying onto itself does nothing.
    PotTable_bn empty(List({3}));
    PotTable_bn e(empty);
    EXPECT_FALSE(e.isAllocated());
    EXPECT_EQ(b.copy(b), nullptr);
    EXPECT_EQ(b.data[0], 7);
}

TEST_F(PotTableTest, CopyThatCannotAllocateReportsAndStaysUnallocated) {
    PotTable_bn big(List({400000}));
    big.fill(1);
    // Set after the source is filled. The copy needs 1.6 MB of entries and the limit leaves about
    // 1 MB, so the node list gets copied and the entries do not.
    LowMemoryLimit();
    PotTable_bn copy;
    ExpectTableMemReport(copy.copy(big), -2183, 1);
    EXPECT_FALSE(copy.isAllocated());
    EXPECT_EQ(copy.nodes.num(), 1);
}

TEST_F(PotTableTest, SwapKeepsOwnershipConsistent) {
    PotTable_bn a(List({2}));
    Set(a, {1, 2}, 3);
    float arr[2] = {5, 6};
    BndList_bn l = List({2});
    PotTable0_bn v(l, arr);
    // Keeping the lists while one table owns and the other shares: both end
    // owning their lists, and nothing is freed twice (the sanitizer checks).
    a.swap(v, true);
    EXPECT_TRUE(a.ownsData);
    EXPECT_TRUE(v.ownsData);
    EXPECT_EQ(Entries(a), (std::vector<float>{5, 6}));
    EXPECT_EQ(Entries(v), (std::vector<float>{1, 2}));
    EXPECT_EQ(v.factor, 3);
    EXPECT_EQ(a.factor, 1);

    BndList_bn la = List({3});
    PotTable_bn b(la);
    b.fill(0.5f);
    Bnode_bn* aFirst = a.nodes[0];
    // With false the node lists change places too, so a grows from 2 entries to 3.
    a.swap(b, false);
    EXPECT_EQ(a.nodes[0], la[0]);
    EXPECT_EQ(b.nodes[0], aFirst);
    EXPECT_EQ(a.numEntries, 3);
    a.swap(a, false);
    EXPECT_EQ(a.numEntries, 3);
}

TEST_F(PotTableTest, GiveAndSetTableHandOverTheEntries) {
    PotTable_bn t(List({2}));
    Set(t, {1, 3}, 0.25);
    // The receiver of a bare array has no factor to apply, so it is folded in first: 1 × 0.25 and
    // 3 × 0.25. The block now belongs to the caller.
    float* given = t.giveTable();
    EXPECT_FALSE(t.isAllocated());
    EXPECT_EQ(given[0], 0.25f) << "handed out as true values";
    EXPECT_EQ(given[1], 0.75f);

    // An owning table takes over an installed block; factor 1.
    t.factor = 9;
    t.setTable(given);
    EXPECT_EQ(t.data, given);
    EXPECT_EQ(t.factor, 1);
    EXPECT_EQ(t.capacity, 2);

    // With a receiver, the old data goes to it with its factor.
    t.factor = 2;
    PotTable_bn receiver(List({2}));
    // Two floats. The block comes from the library's allocator because the table takes ownership
    // of it.
    float* fresh = static_cast<float*>(xmallocf_hv(8));
    fresh[0] = fresh[1] = 0.5f;
    t.setTable(fresh, &receiver);
    EXPECT_EQ(receiver.data, given);
    EXPECT_EQ(receiver.factor, 2);
    EXPECT_EQ(t.data, fresh);
    EXPECT_EQ(t.factor, 1);
    // The receiver still holds the block it was given above, which a second hand-over would
    // overwrite.
    EXPECT_TRUE(Asserts([&] { t.setTable(nullptr, &receiver); })) << "the receiver must hold no data";

    t.setTable(nullptr);
    EXPECT_FALSE(t.isAllocated());
}

TEST_F(PotTableTest, NodeListChanges) {
    BndList_bn l = List({2, 3});
    PotTable_bn t(l);
    t.fill(1);
    float* kept = t.data;

    // A smaller table reuses the array (its entries are then stale).
    BndList_bn smaller = List({2, 2});
    // 4 entries fit in the capacity of 6, so the array stays and capacity keeps its old value. The
    // 9 entries of the larger list do not fit, and a new array replaces it.
    t.changeToTableFor(smaller);
    EXPECT_EQ(t.data, kept);
    EXPECT_EQ(t.numEntries, 4);
    EXPECT_EQ(t.capacity, 6);
    EXPECT_EQ(t.nodes[1], smaller[1]);
    BndList_bn larger = List({3, 3});
    t.changeToTableFor(larger);
    EXPECT_EQ(t.numEntries, 9);
    EXPECT_EQ(t.capacity, 9);

    // The last node may change only to one of the same size.
    Bnode_bn* three = net->newNode("three", 3);
    t.fixup_node_list(three);
    EXPECT_EQ(t.nodes[1], three);
    EXPECT_TRUE(Asserts([&] { t.fixup_node_list(net->newNode("four", 4)); }));
    // Valid positions here are 0 and 1. A table without nodes, below, has no last node to replace.
    EXPECT_TRUE(Asserts([&] { t.switchInput(2, three); }));
    EXPECT_TRUE(Asserts([&] { PotTable_bn(BndList_bn()).fixup_node_list(three); }));

    // Resetting over its own list copies the list before freeing it.
    t.reset(t.nodes);
    EXPECT_EQ(t.nodes.num(), 2);
    EXPECT_EQ(t.nodes[1], three);
    EXPECT_FALSE(t.isAllocated());

    // Unlike reset, this drops the node list as well, and the table still counts as an owner
    // afterwards.
    t.dealloc();
    EXPECT_EQ(t.nodes.num(), 0);
    EXPECT_TRUE(t.ownsData);

    // A view taking another list shares it; allocating makes it private.
    float arr[6] = {};
    PotTable0_bn v(l, arr);
    // The array arr has room for the 4 entries needed, but it is the caller's, so the view gets
    // its own block instead of reusing it.
    v.changeToTableFor(smaller);
    EXPECT_TRUE(v.ownsData);
    EXPECT_NE(v.data, arr);
    EXPECT_NE(v.nodes.arr, smaller.arr);
}

TEST_F(PotTableTest, DeallocIfAllAbsent) {
    PotTable_bn t(List({3}));
    t.fill(UndefFloat_hv);
    t.deallocIfAllAbsent();
    EXPECT_FALSE(t.isAllocated());
    // A stored 0 is a real value, so a single one is enough to keep the block.
    Set(t, {UndefFloat_hv, 0, UndefFloat_hv});
    t.deallocIfAllAbsent();
    EXPECT_TRUE(t.isAllocated());
}

// ---- Indexing and rows -------------------------------------------------------------

TEST_F(PotTableTest, IndexesAreRowMajorWithTheLastNodeFastest) {
    PotTable_bn t(List({2, 3, 4}));
    t.fill(0);
    const int s[3] = {1, 2, 3};
    // Worked out as (1 × 3 + 2) × 4 + 3 = 23. Without the last state it is the start of the row,
    // (1 × 3 + 2) × 4 = 20.
    EXPECT_EQ(t.multidimn_index_(s), 23);
    EXPECT_EQ(t.multidimn_no_last_index_(s), 20);
    EXPECT_EQ(t.rowLength(), 4);
    PotTable_bn one(List({5}));
    // With one node the whole table is a single row, which starts at 0.
    EXPECT_EQ(one.multidimn_no_last_index_(s), 0);
    EXPECT_TRUE(Asserts([&] { PotTable_bn(BndList_bn()).multidimn_no_last_index_(s); }));
}

TEST_F(PotTableTest, RowsAreWrittenAsTrueValues) {
    PotTable_bn t(List({2, 2}));
    t.fill(0);
    t.factor = 4;
    const float row[2] = {0.2f, 0.8f};
    // The number is the entry index where the row starts, not the row number, so 2 means the
    // second row. Values are divided by the factor on the way in: 0.2 / 4 = 0.05 and 0.8 / 4 =
    // 0.2.
    t.setVecOverLastVar(2, row);
    EXPECT_EQ(t.data[2], 0.05f);
    EXPECT_EQ(t.data[3], 0.2f);
    const int s[2] = {0, -1};   // the last state is not read
    const float marked[2] = {UndefFloat_hv, 0.4f};
    t.setVecOverLastVar(s, marked);
    EXPECT_EQ(t.data[0], UndefFloat_hv) << "markers are not scaled";
    EXPECT_EQ(t.data[1], 0.1f);

    // Reading a row brings the factor to 1.
    const int s1[2] = {1, 0};
    // The result points into the table itself, so a caller reads raw entries. They equal the true
    // values only once the factor is 1.
    float* r = t.getVecOverLastVar(s1);
    EXPECT_EQ(t.factor, 1);
    EXPECT_EQ(r, t.data + 2);
    EXPECT_FLOAT_EQ(r[0], 0.2f);
    EXPECT_FLOAT_EQ(r[1], 0.8f);

    // Rows outside the table, and unallocated tables, are refused.
    EXPECT_TRUE(Asserts([&] { t.setVecOverLastVar(3, row); }));
    EXPECT_TRUE(Asserts([&] { t.setVecOverLastVar(-2, row); }));
    const int far[2] = {7, 0};
    EXPECT_TRUE(Asserts([&] { t.getVecOverLastVar(far); }));
    PotTable_bn un(List({2}));
    EXPECT_TRUE(Asserts([&] { un.getVecOverLastVar(s); }));
}

// ---- Scale factor -------------------------------------------------------------------------

TEST_F(PotTableTest, RescalingKeepsZerosAndMarkersExactly) {
    PotTable_bn t(List({6}));
    Set(t, {0, ImpossFloat_hv, UndefFloat_hv, -2, 3, InfinityFloat_hv});
    // Going from factor 1 to 2 halves ordinary entries, negative ones included, so the true values
    // stay the same. Zero, infinity and the two markers carry no magnitude to adjust.
    t.make_factor_do_(2);
    EXPECT_EQ(t.factor, 2);
    EXPECT_EQ(Bits(t.data[0]), Bits(0.0f));
    EXPECT_EQ(Bits(t.data[1]), Bits(ImpossFloat_hv));
    EXPECT_EQ(Bits(t.data[2]), Bits(UndefFloat_hv));
    EXPECT_EQ(t.data[3], -1);
    EXPECT_EQ(t.data[4], 1.5f);
    EXPECT_EQ(Bits(t.data[5]), Bits(InfinityFloat_hv));

    // Rescaling never produces an infinity or a marker.
    t.make_factor_do_(1e-300);
    // Going from factor 2 to 1e-300 multiplies entries by 2e300, so 1.5 no longer fits in a float
    // and stops at the largest finite one. On the negative side the stop is MinRealFloat_hv, which
    // is not read as a marker.
    EXPECT_EQ(t.data[4], FLT_MAX);
    EXPECT_EQ(t.data[3], MinRealFloat_hv);
    EXPECT_FALSE(IsTableMarker_bn(t.data[3]));

    // The factor must be positive: entries are divided by it, and their signs would otherwise
    // change.
    EXPECT_TRUE(Asserts([&] { t.make_factor_do_(0); }));
    EXPECT_TRUE(Asserts([&] { t.make_factor_do_(-1); }));
    EXPECT_TRUE(Asserts([&] { t.make_factor_do_(NAN); }));

    PotTable_bn un(List({2}));
    un.factor = 3;
    un.make_factor_do_(5);
    EXPECT_EQ(un.factor, 3) << "an unallocated table is left as it was";
}

TEST_F(PotTableTest, UnderflowGuard) {
    struct Case { std::vector<float> entries; double factor; std::vector<float> want; double wantFactor; };
    const float u = UndefFloat_hv;
    float limit = 1e-10f;   // the smallest float whose sum reaches 1e-10
    // The nearest float to 1e-10 may lie just below the double 1e-10, which would put the boundary
    // case on the wrong side.
    if ((double)limit < 1e-10) limit = std::nextafter(limit, 1.0f);
    // A sum smaller in size than 1e-10 is moved into the factor. For the first case 0.25e-12 +
    // 0.75e-12 = 1e-12, so the entries become 0.25 and 0.75. The size of the sum is used, so
    // negative entries keep their sign and the factor stays positive. A zero sum gives nothing to
    // divide by.
    const Case cases[] = {
        {{0.25e-12f, 0.75e-12f}, 1, {0.25f, 0.75f}, 1e-12},
        {{limit, 0}, 1, {limit, 0}, 1},   // at the limit: left
        {{0, 0}, 1, {0, 0}, 1},
        {{-0.5e-12f, -0.5e-12f}, 2, {-0.5f, -0.5f}, 2e-12},
        {{1e-12f, u}, 1, {1, u}, 1e-12},   // a marker does not hide the underflow
    };
    for (const Case& c : cases) {
        PotTable_bn t(List({2}));
        Set(t, c.entries, c.factor);
        t.factor_fixes_underflow_();
        EXPECT_NEAR(t.factor, c.wantFactor, c.wantFactor * 1e-6) << c.entries[0];
        for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(t.data[i], c.want[i]) << c.entries[0] << " " << i;
    }
    PotTable_bn un(List({2}));
    un.factor_fixes_underflow_();   // nothing to do
    EXPECT_FALSE(un.isAllocated());
}

TEST_F(PotTableTest, OverflowGuardAndCommonFactor) {
    PotTable_bn t(List({2}));
    // The sum is 2^34 + 3 × 2^34 = 2^36, which becomes the factor. Powers of two keep the
    // quotients exact, so plain equality works.
    Set(t, {0x1p34f, 0x3p34f});
    t.checkOverflow();
    EXPECT_EQ(t.data[0], 0.25f);
    EXPECT_EQ(t.data[1], 0.75f);
    EXPECT_EQ(t.factor, 0x1p36);
    PotTable_bn u(List({2}));
    EXPECT_TRUE(Asserts([&] { u.checkOverflow(); }));

    PotTable_bn a(List({2})), b(List({2}));
    Set(a, {1, 2}, 2);
    Set(b, {1, 2}, 8);
    // The larger factor, 8, is kept here, so b is untouched and a's entries shrink by 2 / 8: the 2
    // becomes 0.5.
    a.make_factors_same_(b);
    EXPECT_EQ(a.factor, 8);
    EXPECT_EQ(b.factor, 8);
    EXPECT_EQ(a.data[1], 0.5f);
    EXPECT_EQ(b.data[1], 2);
    a.factor = 3;
    // Folds the factor into the entries: 0.5 × 3 = 1.5.
    a.updateSharedTable();
    EXPECT_EQ(a.factor, 1);
    EXPECT_EQ(a.data[1], 1.5f);
}

// ---- Queries -----------------------------------------------------------------------------------

TEST_F(PotTableTest, Queries) {
    const float u = UndefFloat_hv, im = ImpossFloat_hv;
    PotTable_bn t(List({2, 3}));
    // Answers for a table with no entries yet: the two forms of hasOnlyOneNonzeroPerRow disagree,
    // and the first undefined entry is reported at 0. A sum has no sensible answer and is refused.
    EXPECT_FALSE(t.hasZero());
    EXPECT_TRUE(t.hasOnlyOneNonzeroPerRow<true>());
    EXPECT_FALSE(t.hasOnlyOneNonzeroPerRow<false>());
    EXPECT_FALSE(t.isAllOnes(0.1));
    EXPECT_FALSE(t.isAllZeros());
    int first = -1;
    EXPECT_FALSE(t.isAllDefined(&first));
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(Asserts([&] { t.sumOfElements(); }));

    // The rows are {0, 1, undefined} and {0, 0, 2}. The true form skips the undefined entry; the
    // false form counts it, which gives the first row two.
    Set(t, {0, 1, u, 0, 0, 2}, 0.5);
    EXPECT_TRUE(t.hasZero());
    EXPECT_TRUE(t.hasOnlyOneNonzeroPerRow<true>());
    EXPECT_FALSE(t.hasOnlyOneNonzeroPerRow<false>()) << "an undefined entry counts";
    EXPECT_FALSE(t.isAllDefined(&first));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(t.findMinValue(), UndefDbl_hv) << "a marker is read as its double marker";

    double out[6];
    t.copyToArray(out);
    EXPECT_EQ(out[1], 0.5);
    EXPECT_EQ(out[2], UndefDbl_hv) << "markers pass through unscaled";
    EXPECT_EQ(out[5], 1);
    for (double& d : out) d = 1;
    // The marker has to go before anything is summed. The array held 1 in each place, so its last
    // one becomes 1 + 2 × 0.5 = 2.
    t.data[2] = 0;
    t.sumToArray(out);
    EXPECT_EQ(out[5], 2);
    EXPECT_EQ(t.sumOfElements(), 1.5);
    EXPECT_EQ(t.findMinValue(), 0);

    // The tolerance applies to true values: 4.1 × 0.25 = 1.025 and 3.9 × 0.25 = 0.975 are both
    // 0.025 away from 1.
    Set(t, {4, 4, 4, 4.1f, 3.9f, 4}, 0.25);
    EXPECT_TRUE(t.isAllOnes(0.03));
    EXPECT_FALSE(t.isAllOnes(0.01));
    Set(t, {0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(t.isAllZeros());
    EXPECT_TRUE(t.isAllDefined());
    // An impossible entry still counts as defined.
    t.data[0] = im;
    EXPECT_TRUE(t.isAllDefined());

    PotTable0_bn view(t.nodes, t.data);
    EXPECT_TRUE(view.isEqualAndSameRepn(t));
    PotTable_bn shorter(List({2}));
    shorter.fill(0);
    EXPECT_FALSE(shorter.isEqualAndSameRepn(t));
    PotTable_bn un(List({2}));
    // Equality needs entries on both sides, so an unallocated table does not even equal itself.
    EXPECT_FALSE(un.isEqualAndSameRepn(un));
}

// ---- Scalar arithmetic ----------------------------------------------------------------------

TEST_F(PotTableTest, MultByMovesMagnitudeIntoTheFactor) {
    const float u = UndefFloat_hv, im = ImpossFloat_hv;
    struct Case { double x, factor; std::vector<float> want; double wantFactor; };
    // Normally x goes into the factor and the entries stay as they are. A negative x flips the
    // signs of ordinary entries instead. Zero clears the entries and keeps the factor, which must
    // stay positive. In the last case 1e-400 would be 0 as a double, so the factor stays and the
    // entries take the 1e-200, which turns even the markers into -0.
    const Case cases[] = {
        {0.5, 1, {0.5f, 0, u, im, -1}, 0.5},
        {1, 3, {0.5f, 0, u, im, -1}, 3},
        {0, 2, {0, 0, 0, 0, 0}, 2},                       // markers included
        {-2, 1, {-0.5f, 0, u, im, 1}, 2},                  // the factor stays positive
        {1e-200, 1e-200, {0, 0, -0.0f, -0.0f, -0.0f}, 1e-200},   // the product underflows
    };
    for (const Case& c : cases) {
        PotTable_bn t(List({5}));
        Set(t, {0.5f, 0, u, im, -1}, c.factor);
        t.multBy(c.x);
        EXPECT_EQ(t.factor, c.wantFactor) << c.x;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Bits(t.data[i]), Bits(c.want[i])) << c.x << " at " << i;
    }
    // A product past the double range moves what doesn't fit into the entries.
    PotTable_bn t(List({2}));
    Set(t, {1, 2}, 1e300);
    t.multBy(1e10);
    EXPECT_TRUE(std::isfinite(t.factor));
    // The true value 2e310 does not fit in a double, so the product is checked through logarithms.
    EXPECT_NEAR(std::log10(t.data[1]) + std::log10(t.factor), std::log10(2.0) + 310, 1e-6);
    EXPECT_TRUE(Asserts([&] { t.multBy(NAN); }));
    PotTable_bn un(List({2}));
    EXPECT_TRUE(Asserts([&] { un.multBy(2); }));
}

TEST_F(PotTableTest, AdditionsWorkOnStoredEntries) {
    const float u = UndefFloat_hv, im = ImpossFloat_hv;
    PotTable_bn t(List({4}));
    Set(t, {0.1f, -0.5f, u, im}, 2);
    t.addNum(1);   // adds 0.5 to each stored entry
    EXPECT_FLOAT_EQ(t.data[0], 0.6f);
    EXPECT_EQ(Bits(t.data[1]), Bits(0.0f)) << "cancellation gives an exact zero";
    EXPECT_EQ(t.data[2], u);
    EXPECT_EQ(t.data[3], im);
    // As a stored amount this is 5e-41, far below half a float step at 0.6.
    t.addNum(1e-40);   // too small to change a float
    EXPECT_FLOAT_EQ(t.data[0], 0.6f);

    Set(t, {0.3f, 0.5f, im, u});
    // The float 0.3f is about 1.2e-8 above the double 0.3, and that remainder must come out as an
    // exact zero.
    t.addProbab(-0.3);
    EXPECT_EQ(Bits(t.data[0]), Bits(0.0f));
    EXPECT_FLOAT_EQ(t.data[1], 0.2f);
    EXPECT_EQ(t.data[2], im);
    EXPECT_EQ(t.data[3], u);

    Set(t, {1, 0, -1, u}, 2);
    // In stored terms the added 1 is 0.5, so 1 becomes 1 × 3 + 0.5 = 3.5. As true values, 2 × 3 +
    // 1 = 7 = 3.5 × 2.
    t.multAndAdd(3, 1);
    EXPECT_EQ(t.data[0], 3.5f);
    EXPECT_EQ(t.data[1], 0.5f);
    EXPECT_EQ(t.data[2], -1) << "negative entries are left";
    EXPECT_EQ(t.data[3], u);
}

TEST_F(PotTableTest, FillKeepsTinyValuesInTheFactor) {
    struct Case { float v; float wantEntry; double wantFactor; };
    // Four entries of 1e-12 sum to 4e-12, too small to keep in floats, so the sum becomes the
    // factor and 0.25 stays in each entry. Markers and zero leave the factor at 1.
    const Case cases[] = {
        {1e-12f, 0.25f, 4.0 * (double)1e-12f},
        {-1e-12f, -0.25f, 4.0 * (double)1e-12f},
        {0.5f, 0.5f, 1},
        {0, 0, 1},
        {UndefFloat_hv, UndefFloat_hv, 1},
        {ImpossFloat_hv, ImpossFloat_hv, 1},
    };
    for (const Case& c : cases) {
        PotTable_bn t(List({2, 2}));
        t.fill(c.v);
        EXPECT_DOUBLE_EQ(t.factor, c.wantFactor) << c.v;
        for (float e : Entries(t)) EXPECT_EQ(e, c.wantEntry) << c.v;
        EXPECT_NEAR(t.data[0] * t.factor, (double)c.v, std::fabs(c.v) * 1e-6) << c.v;
    }
    PotTable_bn big(List({50000, 50000}));
    ExpectTableMemReport(ThrownReport([&] { big.fill(1); }), -2717, 2);
}

// ---- Special values ---------------------------------------------------------------------------

TEST_F(PotTableTest, SubstitutionsOfSpecialValues) {
    const float u = UndefFloat_hv, im = ImpossFloat_hv;
    PotTable_bn t(List({2, 2}));
    Set(t, {u, 0.5f, im, -1});
    t.substUndefWithZero();
    EXPECT_EQ(Entries(t), (std::vector<float>{0, 0.5f, im, -1}));
    // Besides the impossible marker this clears the ordinary negative -1. The three substitutions
    // build on one another's result.
    t.substUndefImpossWithZero();
    EXPECT_EQ(Entries(t), (std::vector<float>{0, 0.5f, 0, 0}));
    t.substZeroWithImposs();
    EXPECT_EQ(Entries(t), (std::vector<float>{im, 0.5f, im, im}));

    PotTable_bn zeros(List({2, 2}));
    Set(zeros, {0, 1, 1, 0});
    Set(t, {1, 2, 3, 4});
    // Changes only the places where the other table holds 0, so both need the same number of
    // entries.
    t.putImpossWhereZerosIn(zeros);
    EXPECT_EQ(Entries(t), (std::vector<float>{im, 2, 3, im}));
    PotTable_bn other(List({3}));
    other.fill(0);
    EXPECT_TRUE(Asserts([&] { t.putImpossWhereZerosIn(other); }));

    // Undefined entries take an equal share of what their row leaves; the
    // factor is brought to 1 first.
    Set(t, {u, u, 0.5f, u}, 0.5);
    // The first row is empty, so its two entries share 1 and get 0.5 each. In the second, 0.5 ×
    // 0.5 = 0.25 is already taken and the one undefined entry gets 0.75.
    t.substUndefWithUniform();
    EXPECT_EQ(t.factor, 1);
    EXPECT_EQ(Entries(t), (std::vector<float>{0.5f, 0.5f, 0.25f, 0.75f}));

    // Unallocated tables are allocated and filled.
    PotTable_bn a(List({4})), b(List({4})), c(List({4}));
    a.substUndefWithZero();
    b.substUndefImpossWithZero();
    c.substUndefWithUniform();
    // Without entries, uniform means 1 / 4 over the row of 4. A table with no nodes has no row to
    // share out, so it is refused.
    EXPECT_TRUE(a.isAllZeros());
    EXPECT_TRUE(b.isAllZeros());
    EXPECT_EQ(Entries(c), (std::vector<float>(4, 0.25f)));
    EXPECT_TRUE(Asserts([] { PotTable_bn(BndList_bn()).substUndefWithUniform(); }));

    // When allocation fails they stay unallocated.
    PotTable_bn huge(List({50000, 50000}));
    huge.substUndefWithZero();
    huge.substUndefWithUniform();
    EXPECT_FALSE(huge.isAllocated());
}

// ---- Normalisation -------------------------------------------------------------------------------

TEST_F(PotTableTest, NormalizeToSumOneLeavesMarkersOut) {
    const float u = UndefFloat_hv, im = ImpossFloat_hv;
    PotTable_bn t(List({4}));
    Set(t, {1, 3, u, im}, 5);
    // Only 1 and 3 count towards the sum 4. The factor 5 cancels out and is replaced by 1. An
    // all-zero table cannot be divided by its sum, but its factor still goes to 1.
    t.normalizeToSumOne();
    EXPECT_EQ(t.factor, 1);
    EXPECT_EQ(Entries(t), (std::vector<float>{0.25f, 0.75f, u, im}));
    Set(t, {0, 0, 0, 0}, 3);
    t.normalizeToSumOne();
    EXPECT_TRUE(t.isAllZeros());
    EXPECT_EQ(t.factor, 1);
}

TEST_F(PotTableTest, RowNormalisationCodesAndSums) {
    PotTable_bn t(List({3, 2}));
    Set(t, {0.2f, 0.2f, 0, 0, 0.5f, 0.5f});
    float sums[3] = {-1, -1, -1};
    // The second argument is the row length, so 6 entries make 3 rows and fill 3 slots with the
    // sums from before normalising. One row is rescaled, one is zero and one is already
    // normalised, and 0 reports such a mixture.
    EXPECT_EQ(t.normalizeProbsCheck(sums, 2), 0) << "the rows' codes differ";
    EXPECT_FLOAT_EQ(t.data[0], 0.5f);
    EXPECT_FLOAT_EQ(t.data[1], 0.5f);
    EXPECT_EQ(std::vector<float>(t.data + 2, t.data + 6), (std::vector<float>{0, 0, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(sums[0], 0.4f);
    EXPECT_EQ(sums[1], 0);
    EXPECT_EQ(sums[2], 1);

    // Codes by row: -20 for a zero sum, 20 when already normalised, -16 for
    // an impossible row, whose slot is 1 and stays 1 under a factor.
    struct Case { std::vector<float> rows; int code; float sum0; };
    const float u = UndefFloat_hv, im = ImpossFloat_hv;
    const Case cases[] = {
        {{0, 0, 0, 0}, -20, 0},
        {{u, u, u, u}, -20, 0},
        {{0.5f, 0.5f, 1, 0}, 20, 2},
        {{0.5f, im, im, 0.5f}, -16, 1},
    };
    for (const Case& c : cases) {
        PotTable_bn r(List({2, 2}));
        // The factor 2 shows that codes go by the stored entries: rows that sum to 1 give code 20,
        // while their slot holds the true total 2. Undefined entries count as nothing.
        Set(r, c.rows, 2);
        float s[2] = {-1, -1};
        EXPECT_EQ(r.normalizeProbsCheck(s, 2), c.code) << c.rows[0];
        EXPECT_EQ(s[0], c.sum0) << c.rows[0];
        EXPECT_EQ(r.factor, 1);
    }
    PotTable_bn imposs(List({2}));
    Set(imposs, {0.5f, im});
    float slot = 0;
    EXPECT_EQ(imposs.normalizeProbsCheck(&slot, 2), -16);
    EXPECT_EQ(slot, 1);
    // A row with an impossible entry is left as it stands, not scaled up to 1.
    EXPECT_EQ(Entries(imposs), (std::vector<float>{0.5f, im}));

    // No sums array; a bad row length; a stray negative value.
    Set(t, {1, 1, 1, 1, 1, 1});
    // Null is accepted when the caller does not want the sums.
    EXPECT_EQ(t.normalizeProbsCheck(nullptr, 2), 0);
    EXPECT_EQ(t.data[5], 0.5f);
    // 4 does not divide the 6 entries into whole rows, and 0 gives no rows at all.
    EXPECT_TRUE(Asserts([&] { t.normalizeProbsCheck(nullptr, 4); }));
    EXPECT_TRUE(Asserts([&] { t.normalizeProbsCheck(nullptr, 0); }));
    t.data[0] = -0.5f;
    EXPECT_TRUE(Asserts([&] { t.normalizeProbsCheck(nullptr, 2); }));
}

// The table's row normalisation gives bit for bit what the belief-vector
// normalisation gives row by row, on rows of ordinary values of every size
// (tiny, huge, zeros) and rows with markers.
TEST_F(PotTableTest, RowNormalisationMatchesTheBeliefVectorForm) {
    // Row counts that do and do not divide into the blocks of rows summed
    // together, and row lengths below, at and past a whole vector of entries.
    const struct { int rows, n; } shapes[] = {{4000, 5}, {1001, 8}, {603, 3}, {7, 1}, {2, 13}, {999, 10}, {41, 4}, {9, 6}};
    // The seed is fixed, so a mismatch can be reproduced.
    RandGen_hv gen("99", false, nullptr);
    for (auto [rows, n] : shapes) {
        PotTable_bn t(List({rows, n}));
        t.allocateOrThrow();
        std::vector<float> ref(rows * n);
        // -0 has its sign bit set but is an ordinary entry.
        const float kinds[] = {0, 1e-40f, 1e-38f, 3e-30f, 0.1f, 0.7f, 1, 12345, 3e38f, -0.0f};
        for (int i = 0; i < rows * n; ++i) {
            // The draw is used as an index, so 10 must match the length of kinds. Scaling by a
            // random fraction then varies the low bits, where a different order of summing would
            // show.
            float v = kinds[NewRandomInt_hv(10, gen)] * (float)(0.5 + NewRandomFrac_hv(gen));
            if (NewRandomInt_hv(200, gen) == 0) v = UndefFloat_hv;
            // Drawn after the undefined marker, so it wins when both come up.
            if (NewRandomInt_hv(400, gen) == 0) v = ImpossFloat_hv;
            ref[i] = t.data[i] = v;
        }
        std::vector<float> sums(rows), refSums(rows);
        t.normalizeProbsCheck(sums.data(), n);
        for (int r = 0; r < rows; ++r) {
            // Normalises ref in place, one row at a time, from the same starting values the table
            // had.
            int code = NormalizeBelvecCheck_hv(ref.data() + r * n, n, &refSums[r]);
            (void)code;
            // Compared as bits, since == would treat 0 and -0 as equal and reject two identical
            // NaNs.
            ASSERT_EQ(Bits(sums[r]), Bits(refSums[r])) << rows << "x" << n << " row " << r;
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(Bits(t.data[r * n + k]), Bits(ref[r * n + k])) << rows << "x" << n << " row " << r;
        }
    }
}

// The sum slots hold the rows' true totals (the float sum times the
// factor), plain rows and rows with markers alike; an impossible row's
// placeholder 1 is not scaled.
TEST_F(PotTableTest, RowSumSlotsCarryTheFactor) {
    const int rows = 9, n = 5;
    PotTable_bn t(List({rows, n}));
    t.allocateOrThrow();
    std::vector<float> ref(rows * n);
    for (int i = 0; i < rows * n; ++i) ref[i] = t.data[i] = 0.1f * (float)(1 + i % 7);
    // One marker in row 2 and one in row 6, so plain rows lie before, between and after them.
    ref[2 * n + 1] = t.data[2 * n + 1] = UndefFloat_hv;
    ref[6 * n + 3] = t.data[6 * n + 3] = ImpossFloat_hv;
    t.factor = 2.5;
    std::vector<float> sums(rows);
    t.normalizeProbsCheck(sums.data(), n);
    EXPECT_EQ(t.factor, 1);
    for (int r = 0; r < rows; ++r) {
        float slot = 0;
        const int code = NormalizeBelvecCheck_hv(ref.data() + r * n, n, &slot);
        // The reference vector knows nothing of the factor, so its sum is scaled here, in double
        // and rounded once. Code -16 marks the slot that holds a placeholder.
        const float want = code == -16 ? slot : (float)((double)slot * 2.5);
        EXPECT_EQ(Bits(sums[r]), Bits(want)) << "row " << r;
    }
}

TEST_F(PotTableTest, PostpareLinkReversal) {
    PotTable_bn t(List({2, 2}));
    Set(t, {0.5f, 0.49999f, 1.2f, 0.1f});
    // The first row sums to 0.99999, short of 1, and is cleared. In the second, 1.2 is cut to 1
    // and 0.1 stays, with no rescaling of the row.
    EXPECT_FALSE(t.postpareLinkReversal());
    EXPECT_EQ(Entries(t), (std::vector<float>{0, 0, 1, 0.1f}));

    Set(t, {0.25f, 0.25f, 0, 0}, 2);   // true sums 1 and 0
    // Judged on true sums: the stored 0.5 would fall short, but times 2 it is 1, so the row
    // survives.
    EXPECT_FALSE(t.postpareLinkReversal());
    EXPECT_EQ(t.factor, 1);
    EXPECT_EQ(Entries(t), (std::vector<float>{0.5f, 0.5f, 0, 0}));

    Set(t, {0.3f, 0.3f, 0, 0});
    // The row sum 0.6 falls short as well, so nothing is left in the table, which is what true
    // reports.
    EXPECT_TRUE(t.postpareLinkReversal());
    EXPECT_TRUE(t.isAllZeros());
}

TEST_F(PotTableTest, UnnormalizeIntoCounts) {
    const float im = ImpossFloat_hv;
    PotTable_bn probs(List({2, 2}));
    Set(probs, {0.25f, 0.75f, 0.5f, im}, 2);
    PotTable_bn counts(List({2, 2}));
    // A single count goes into the factor, 2 × 10 = 20, and the entries are copied unchanged.
    probs.multToUnnormalize(counts, 10);
    EXPECT_EQ(counts.factor, 20);
    EXPECT_EQ(Entries(counts), Entries(probs));

    const float w[2] = {4, 8};
    // Separate weights for the rows cannot share one factor, so they go into the entries: 0.25 × 4
    // = 1, 0.75 × 4 = 3 and 0.5 × 8 = 4. The factor stays 2 and the marker passes through.
    probs.multToUnnormalize(counts, w, 2);
    EXPECT_EQ(counts.factor, 2);
    EXPECT_EQ(Entries(counts), (std::vector<float>{1, 3, 4, im}));

    // Zero or negative case counts keep the factor positive.
    probs.multToUnnormalize(counts, 0);
    EXPECT_GT(counts.factor, 0);
    // The impossible marker is cleared too when the count is 0.
    EXPECT_TRUE(counts.isAllZeros());

    // A view destination gets its own data, the viewed array untouched.
    float arr[4] = {9, 9, 9, 9};
    PotTable0_bn view(counts.nodes, arr);
    probs.multToUnnormalize(view, 1);
    EXPECT_TRUE(view.ownsData);
    EXPECT_NE(view.data, arr);
    EXPECT_EQ(arr[0], 9);
    EXPECT_EQ(view.data[0], 0.25f);

    PotTable_bn wrong(List({3}));
    EXPECT_TRUE(Asserts([&] { probs.multToUnnormalize(wrong, 1); }));
    EXPECT_TRUE(Asserts([&] { probs.multToUnnormalize(counts, UndefDbl_hv); }));
    PotTable_bn un(List({2, 2}));
    EXPECT_TRUE(Asserts([&] { un.multToUnnormalize(counts, 1); }));
}

// ---- Guarded increments -------------------------------------------------------------------------

TEST_F(PotTableTest, IncrementsByStates) {
    struct Case { float cell; float amount; double factor; int result; float want; };
    // An amount is divided by the factor before it is added: 2 / 4 = 0.5. A result slightly below
    // 0 is taken as rounding and becomes 0, as with 1e-7 - 1.1e-6 = -1e-6, while 1e-7 - 1e-5 =
    // -9.9e-6 is refused with -2458.
    const Case cases[] = {
        {1, 2, 1, 0, 3},
        {1, 2, 4, 0, 1.5f},               // the amount is a true value
        {1e-7f, -1.1e-6f, 1, 0, 0},        // just below 0 becomes 0
        {1e-7f, -1e-5f, 1, -2458, 1e-7f},  // refused: the cell stays bit for bit
        {0.3f, -0.3f, 1, 0, 0},
    };
    for (const Case& c : cases) {
        PotTable_bn t(List({2, 3}));
        t.fill(0);
        t.factor = c.factor;
        const int s[2] = {1, 2};
        t.data[5] = c.cell;
        float old = -1;
        float* where = nullptr;
        // The old value and the cell's address are handed back even when the increment is refused,
        // so the undo below works for every case.
        EXPECT_EQ(t.incrEntry(s, c.amount, &old, &where), c.result) << c.cell << " " << c.amount;
        EXPECT_EQ(Bits(t.data[5]), Bits(c.want)) << c.cell << " " << c.amount;
        EXPECT_EQ(Bits(old), Bits(c.cell));
        EXPECT_EQ(where, t.data + 5);
        t.undoIncrEntry(where, &old);
        EXPECT_EQ(Bits(t.data[5]), Bits(c.cell));
    }
    PotTable_bn t(List({2, 3}));
    t.fill(0);
    const int bad[2] = {2, 0};
    // State 2 is out of range for a node with 2 states. The index form refuses 6, one past the
    // last entry, and -1.
    EXPECT_TRUE(Asserts([&] { t.incrEntry(bad, 1); }));
    EXPECT_TRUE(Asserts([&] { t.incrEntry(6, 1); }));
    EXPECT_TRUE(Asserts([&] { t.incrEntry(-1, 1); }));
    PotTable_bn un(List({2}));
    EXPECT_TRUE(Asserts([&] { un.incrEntry(0, 1); }));
}

TEST_F(PotTableTest, IndexIncrementsBelowFloatPrecisionKeepTheTrueSumOnAverage) {
    // 1 + 1e-8 is 1 in float, so every increment is lost to plain addition.
    const int n = 2000000;
    const float amount = 1e-8f;
    auto run = [&](uint32_t* bits) {
        // The rounding draws from the net's generator, so each run installs a new one with the
        // same seed.
        net->setRand(NewRandGen("2024", env, false), true);
        PotTable_bn t(List({2}));
        t.fill(1);
        // Floats just above 1 are about 1.2e-7 apart, so an increment of 1e-8 cannot be stored.
        // Rounding up by a whole step about once in 12 times keeps the expected total right:
        // 2000000 × 1e-8 = 0.02, or about 168000 steps.
        for (int i = 0; i < n; ++i) ASSERT_EQ(t.incrEntry(1, amount), 0);
        *bits = Bits(t.data[1]);
        EXPECT_EQ(t.data[0], 1);
    };
    uint32_t first = 0, second = 0;
    run(&first);
    run(&second);
    EXPECT_EQ(first, second) << "the same seed gives the same counts";
    double total = std::bit_cast<float>(first) - 1.0;
    // The result depends on random draws, so 10 percent is allowed. Chance variation over that
    // many steps is well under 1 percent.
    EXPECT_NEAR(total, n * (double)amount, 0.1 * n * (double)amount);

    float plain = 1;
    for (int i = 0; i < 1000; ++i) plain += amount;
    EXPECT_EQ(plain, 1) << "plain float addition loses them all";

    // Decreases are not rounded; a refused one leaves the cell.
    PotTable_bn t(List({2}));
    t.fill(0);
    t.data[0] = 1e-7f;
    EXPECT_EQ(t.incrEntry(0, -1e-5f), -2458);
    EXPECT_EQ(Bits(t.data[0]), Bits(1e-7f));
    // Here 1e-7 - 1.05e-6 = -9.5e-7 is close enough to 0 to be accepted, unlike the -9.9e-6 above.
    EXPECT_EQ(t.incrEntry(0, -1.05e-6f), 0);
    EXPECT_EQ(Bits(t.data[0]), Bits(0.0f));

    // An increment that no step can represent is refused.
    t.data[1] = std::bit_cast<float>(1u);   // the smallest positive float
    t.factor = 1e10;
    // The stored amount would be 1e-40 / 1e10 = 1e-50, far below the smallest float of about
    // 1.4e-45. This refusal has its own code, distinct from that of a decrease below 0.
    EXPECT_EQ(t.incrEntry(1, 1e-40f), -2457);
    EXPECT_EQ(Bits(t.data[1]), 1u);
}

TEST_F(PotTableTest, IndexIncrementsWithoutANetUseTheEnvironmentsGenerator) {
    // The node is built with a null net, so there is no net whose generator could be used for the
    // rounding.
    Bnode_bn loose(nullptr, "loose", 2, NATURE_NODE);
    BndList_bn l;
    l.add(&loose);
    PotTable_bn t(l);
    t.fill(1);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(t.incrEntry(0, 1e-8f), 0);
    // The draws are not seeded here, so no exact total can be expected, just that the count has
    // not fallen.
    EXPECT_GE(t.data[0], 1);
    // With no nodes there is not even a node to ask for a net, and the single cell at index 0 must
    // still take an increment.
    PotTable_bn none{BndList_bn()};
    none.fill(1);
    EXPECT_EQ(none.incrEntry(0, 1e-8f), 0);
}

}  // namespace
