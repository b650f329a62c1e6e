// The multi-dimensional iterator (its setups, growth and index helpers) and
// the kernels' own rules: blocks over zero divisors, normalisation tolerance,
// ties of maxima, draws and the multiplexer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tables/multiarray_fixture.h"
#include "foundation/numparse.h"
#include "tables/multiarray.h"

namespace {

// Adds nothing to the node fixture but a suite name. These tests set up an iterator of their own,
// while BlockKernelTest further down starts from one already prepared.
class MaiterTest : public NetNodesTest {};

TEST_F(MaiterTest, EmptyListsWalkOneElementWithOffsetZero) {
    BndList_bn none;
    Maiter_hv it;
    int numinner = -7;
    // With no dimensions the walk still visits one element, so the kernels below treat src and dst
    // as single cells: the sum and the maximum of the one value 2.5 are 2.5.
    EXPECT_EQ(it.setupInner(none, none, nullptr, 4, &numinner, false), 0);
    EXPECT_EQ(numinner, 0);
    EXPECT_EQ(it.numdimns, 0);
    float src = 2.5f, dst = 0;
    SumFloatMulti_hv(it, &src, &dst, 0);
    EXPECT_EQ(dst, 2.5f);
    float mx = 0;
    MaxValFloatMulti_hv(it, &src, &mx, 0);
    EXPECT_EQ(mx, 2.5f);

    EXPECT_EQ(it.setupTwo(none, none, nullptr, 4), 0);
    float moved = 0;
    MoveMulti_hv(it, &src, &moved);
    EXPECT_EQ(moved, 2.5f);
    int pos = -9;
    // The single entry brings the running sum to 2.5, which meets a target of 2.5 but not one of
    // 3.0. A failed draw returns -1 and leaves pos as the caller set it.
    EXPECT_EQ(DrawFromFloatsMulti_ar_hv(it, &src, 2.5, &pos), 0);
    EXPECT_EQ(pos, 0);
    pos = -9;
    EXPECT_EQ(DrawFromFloatsMulti_ar_hv(it, &src, 3.0, &pos), -1);
    EXPECT_EQ(pos, -9);
    EXPECT_EQ(it.calcTableIndex(nullptr), 0);
    // The size and operation counts are 0 here although a walk handles one element, so they can't
    // be used as the number of visits for empty lists.
    EXPECT_EQ(it.calcSizeSpace1(), 0);
    EXPECT_EQ(it.calcNumOps2(), 0);
}

TEST_F(MaiterTest, SetupInnerPutsCommonNodesFirstInList2Order) {
    // List 2 (C, A) is a reordered subset of list 1 (A, B, C).
    Maiter_hv it;
    int numinner = -1;
    BndList_bn l1 = List({A, B, C}), l2 = List({C, A});
    EXPECT_EQ(it.setupInner(l1, l2, nullptr, 4, &numinner, false), 0);
    EXPECT_EQ(numinner, 1);
    ASSERT_EQ(it.numdimns, 3);
    // Dimensions C, A, then B as the inner block.
    EXPECT_EQ(std::vector<int>(it.sizes, it.sizes + 3), (std::vector<int>{4, 2, 3}));
    // Steps are in bytes. In A, B, C order with 4-byte cells, C moves 4, B moves 4 × 4 = 16 and A
    // moves 3 × 4 × 4 = 48; they are listed here in the iterator's order C, A, B.
    EXPECT_EQ(std::vector<int>(it.steps1, it.steps1 + 3), (std::vector<int>{4, 48, 16}));
    // A back step undoes a finished dimension: step × (size - 1), so 4 × 3 for C, 48 × 1 for A and
    // 16 × 2 for B.
    EXPECT_EQ(std::vector<int>(it.backs1, it.backs1 + 3), (std::vector<int>{12, 48, 32}));
    // In list 2 (C, A) a step of C passes two cells, 8 bytes, and A passes one. B is not in list
    // 2, so its step is 0 and array 2 stays on the same cell through the inner block.
    EXPECT_EQ(std::vector<int>(it.steps2, it.steps2 + 3), (std::vector<int>{8, 4, 0}));
    // Both maps go from a list position to an iterator dimension. C and A of list 2 are dimensions
    // 0 and 1; A, B and C of list 1 are dimensions 1, 2 and 0.
    EXPECT_EQ(std::vector<int>(it.dimof2.arr, it.dimof2.arr + 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(std::vector<int>(it.reorder1.arr, it.reorder1.arr + 3), (std::vector<int>{1, 2, 0}));

    // Array 2 comes in its own memory order, one element per block of B:
    // summing an array whose cell holds its B state + 10 × its flat index
    // gives 3 × 10 × index + 3 per destination cell.
    std::vector<float> src(24), dst(8, -1);
    // With k = c * 2 + a, the cell's place in list 2 order, the three B cells hold 100k, 100k + 1
    // and 100k + 2, which add up to 300k + 3. A mix-up of A and C would show as a wrong hundred.
    // The -1 first put in dst must not enter the sum.
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 4; ++c) src[(a * 3 + b) * 4 + c] = (float)(100 * (c * 2 + a) + b);
    SumFloatMulti_hv(it, src.data(), dst.data(), numinner);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(dst[k], 300.0f * k + 3) << k;
}

TEST_F(MaiterTest, SetupInnerHoldsList2ExtrasInTheOffsetOnly) {
    Maiter_hv it;
    int numinner = -1;
    // B is in list 2 but not in list 1, so it is not walked: its current state picks the slice of
    // array 2, and has to be set before the setup call that reads it.
    B->state39 = 2;
    BndList_bn l1 = List({A, C}), l2 = List({A, B, C});
    // B's step in A, B, C is 4 × 4 bytes; state 2 gives 32.
    EXPECT_EQ(it.setupInner(l1, l2, nullptr, 4, &numinner, false), 32);
    EXPECT_EQ(numinner, 0);
    // A's step still spans the whole of B and C, 3 × 4 × 4 = 48 bytes, so the walk jumps over the
    // B states that are not held.
    EXPECT_EQ(std::vector<int>(it.steps2, it.steps2 + 2), (std::vector<int>{48, 4}));
    // A node of list 2 that is held has no iterator dimension, which is marked by -1.
    EXPECT_EQ(it.dimof2[1], -1);
}

TEST_F(MaiterTest, SetupTwoBroadcastsArray1AlongNodesItLacks) {
    Maiter_hv it;
    D->state39 = 1;
    BndList_bn l1 = List({D, A}), l2 = List({A, B});
    // Here the returned offset is for array 1, whereas setupInner returned one for array 2. D's
    // step in (D, A) is two 4-byte cells, and state 1 gives 8 bytes.
    EXPECT_EQ(it.setupTwo(l1, l2, nullptr, 4), 4 * 2);
    EXPECT_EQ(it.steps1[0], 4);
    // The zero step and back step along B make array 1 repeat its cell for the three B states
    // before A moves on.
    EXPECT_EQ(it.steps1[1], 0);
    EXPECT_EQ(it.backs1[1], 0);
    EXPECT_EQ(it.steps2[0], 12);
    EXPECT_EQ(it.backs2[0], 12);
    EXPECT_EQ(it.calcSizeSpace2(), 24);
    EXPECT_EQ(it.calcNumOps2(), 6);
    float src[4] = {1, 2, 3, 4}, dst[6] = {0};
    // The iterator doesn't apply the offset itself; the caller adds it. The 8 bytes are two
    // floats, hence src + 2, and its values 3 and 4 are each written three times.
    MoveMulti_hv(it, src + 2, dst);   // D = 1 holds array 1 at its second row
    EXPECT_EQ(std::vector<float>(dst, dst + 6), (std::vector<float>{3, 3, 3, 4, 4, 4}));
}

TEST_F(MaiterTest, SetupGeneralWalksList2WithoutList3) {
    // Source over A, B; destination over B, C, A; C fixed at state 3.
    Maiter_hv it;
    C->state39 = 3;
    BndList_bn src = List({A, B}), dst = List({B, C, A}), fixed = List({C});
    int off1 = -1, off2 = -1;
    it.setupGeneral(src, dst, fixed, 4, nullptr, nullptr, &off1, &off2);
    EXPECT_EQ(it.numdimns, 2);
    EXPECT_EQ(off1, 0);
    // In B, C, A order one C state spans the two A cells, 8 bytes, so state 3 starts at byte 24.
    EXPECT_EQ(off2, 3 * 2 * 4);
    std::vector<float> s(6), d(24, -1);
    for (int i = 0; i < 6; ++i) s[i] = (float)i;
    // The offset counts bytes, so it is added to a char pointer; added to a float pointer it would
    // move four times too far. Cells for the other C states keep their -1.
    MoveMulti_hv(it, s.data(), (char*)d.data() + off2);
    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 4; ++c)
            for (int a = 0; a < 2; ++a)
                EXPECT_EQ(d[(b * 4 + c) * 2 + a], c == 3 ? (float)(a * 3 + b) : -1.0f);
}

TEST_F(MaiterTest, HeldNodesOutsideTheirStatesAreInternalFailures) {
    BndList_bn l1 = List({A}), l2 = List({A, B});
    // B has 3 states, so -1 and 3 are the values just outside its range on either side.
    for (int bad : {-1, 3}) {
        B->state39 = bad;
        Maiter_hv it;
        const char* cond = "(0 <= nd.state39 && nd.state39 < nd.getNumStates())";
        EXPECT_NE(FailureText([&] { it.setupInner(l1, l2, nullptr, 4, nullptr, false); }).find(cond),
                  std::string::npos)
            << bad;
        // The lists are swapped because setupTwo holds the extra nodes of its first list, while
        // setupInner holds those of its second. B has to be the extra one in both calls.
        EXPECT_NE(FailureText([&] { it.setupTwo(l2, l1, nullptr, 4); }).find(cond), std::string::npos) << bad;
    }
    // Held only as array 1 (only1): nothing of list 2 is read.
    Maiter_hv it;
    B->state39 = -1;
    EXPECT_EQ(FailureText([&] { it.setupInner(l1, l2, nullptr, 4, nullptr, true); }), "");
}

TEST_F(MaiterTest, IndexHelpersInvertEachOther) {
    Maiter_hv it;
    BndList_bn l = List({A, B, C});
    it.setupTwo(l, l, nullptr, 4);
    int idx[3] = {9, 9, 9};
    EXPECT_FALSE(it.calcVarIndexesFromTableIndex(idx, 0));
    EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{0, 0, 0}));
    // The offset is in bytes, and 24 × 4 is one past the last cell. The helper reports this by
    // returning true and wraps the indexes back to zeros.
    EXPECT_TRUE(it.calcVarIndexesFromTableIndex(idx, 24 * 4));
    EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{0, 0, 0}));
    // Both arrays have the same layout here, so the general, array 1 and array 2 helpers must
    // agree on each offset.
    for (int off = 0; off < 24 * 4; off += 4) {
        ASSERT_FALSE(it.calcVarIndexesFromTableIndex(idx, off));
        EXPECT_EQ(it.calcTableIndex(idx), off);
        EXPECT_EQ(it.calcTableIndex1(idx), off);
        EXPECT_EQ(it.calcTableIndex2(idx), off);
    }
    EXPECT_EQ(it.calcSizeSpace1(), 96);
    EXPECT_EQ(it.calcSizeSpace1(1), 96);
    EXPECT_EQ(it.calcNumOps2(), 24);
}

TEST_F(MaiterTest, GrowthDiscardsExtraCountersAndShrinkingKeepsRoom) {
    Maiter_hv it;
    it.setNumDimns(3);
    it.setNumThreads(4);
    EXPECT_EQ(it.counters.num(), 4);
    // Fewer dimensions fit in the room already allocated, so the capacity of 3 and the four
    // counters stay.
    it.setNumDimns(2);
    EXPECT_EQ(it.allocdimns, 3);
    EXPECT_EQ(it.counters.num(), 4);
    it.setNumThreads(2);
    EXPECT_EQ(it.counters.num(), 4);
    // Growing past the allocated 3 dimensions leaves a single counter, so setNumThreads has to be
    // called again after such a growth, not before it.
    it.setNumDimns(6);
    EXPECT_EQ(it.allocdimns, 6);
    EXPECT_EQ(it.counters.num(), 1);
    // A count of -1 releases the room and is itself stored in numdimns.
    it.setNumDimns(-1);
    EXPECT_EQ(it.numdimns, -1);
    EXPECT_EQ(it.allocdimns, 0);
}

TEST_F(MaiterTest, NetNodesUseTheNetsIteratorOthersATemporary) {
    Bnode_bn loose(nullptr, "L", 2, NATURE_NODE);
    // The null entry is passed over, and the net is found through A. The loose node below has no
    // net, and an empty list has no node to ask, so both get a temporary.
    MakeMaiter onNet(List({nullptr, A}));
    EXPECT_EQ(onNet.get(), &net->maiter);
    EXPECT_FALSE(onNet.isTemporary());
    MakeMaiter off(List({&loose}));
    EXPECT_TRUE(off.isTemporary());
    MakeMaiter empty(List({}));
    EXPECT_TRUE(empty.isTemporary());
}

// ---- Kernels -------------------------------------------------------------------------

// Sets up list 1 = A, B (2 × 3) against list 2 = A: blocks of 3 over each A.
class BlockKernelTest : public NetNodesTest {
protected:
    Maiter_hv it;
    int numinner = 0;
    void SetUp() override {
        NetNodesTest::SetUp();
        if (HasFatalFailure()) return;
        BndList_bn l1 = List({A, B}), l2 = List({A});
        // B is missing from list 2 and becomes the one inner dimension. Array 1 is two blocks of
        // three cells, a * 3 + b, and array 2 has one cell per block.
        it.setupInner(l1, l2, nullptr, 4, &numinner, false);
        ASSERT_EQ(numinner, 1);
    }
};

TEST_F(BlockKernelTest, ZeroOverZeroIsPlusZeroAndNonZeroOverZeroStops) {
    float a[6] = {-0.0f, 0, -0.0f, 2, 4, 6};
    float v[2] = {0, 2};
    EXPECT_EQ(DivFloatMulti_hv(it, a, v, numinner), nullptr);
    // The sign bit is tested because -0.0 == 0 holds, so a plain comparison would let a negative
    // zero through.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::signbit(a[i])) << i;
    EXPECT_EQ(std::vector<float>(a + 3, a + 6), (std::vector<float>{1, 2, 3}));

    float b[6] = {2, 4, 6, 0, 5, 7};
    float w[2] = {2, 0};
    // The first block is divided by 2. In the second the divisor is 0: the leading 0 is accepted
    // and the 5 stops the walk. The array is then left partly divided, so a caller that needs it
    // intact can run FindNonzeroOverZeroMulti_hv first.
    int* at = DivFloatMulti_hv(it, b, w, numinner);
    ASSERT_NE(at, nullptr);
    // The result points to the iterator's own counter, one state per dimension. The caller doesn't
    // own it and should read it before using the iterator again.
    EXPECT_EQ(at, it.counters[0]);
    EXPECT_EQ(at[0], 1);   // A = 1
    EXPECT_EQ(at[1], 1);   // B = 1
    EXPECT_EQ(std::vector<float>(b, b + 6), (std::vector<float>{1, 2, 3, 0, 5, 7}));

    float c[6] = {2, 4, 6, -0.0f, 5, 7};
    at = FindNonzeroOverZeroMulti_hv(it, c, w, numinner);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at[1], 1);
    EXPECT_EQ(std::vector<float>(c, c + 6), (std::vector<float>{2, 4, 6, -0.0f, 5, 7}));
    EXPECT_TRUE(std::signbit(c[3])) << "the check writes nothing";
}

TEST_F(BlockKernelTest, NormalisationToleranceAndCommonSum) {
    const double bad = BadDbl_hv;
    struct Case {
        float in[6], want[6];
        double common;
    };
    const Case cases[] = {
        // Sums 1.0000005 (left) and 2 (halved) differ.
        {{0.5f, 0.5000005f, 0, 1, 0.5f, 0.5f}, {0.5f, 0.5000005f, 0, 0.5f, 0.25f, 0.25f}, bad},
        // 0.5 and 0.5000002 are the same sum.
        {{0.5f, 0, 0, 0, 0.5000002f, 0}, {1, 0, 0, 0, 1, 0}, 0.5},
        {{0.25f, 0.25f, 0, 0.3f, 0, 0.3f}, {0.5f, 0.5f, 0, 0.5f, 0, 0.5f}, bad},
        // Blocks of zeros stay.
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        float a[6];
        std::copy(c.in, c.in + 6, a);
        double common = 0;
        NormalizeFloatMulti_hv(it, a, numinner, &common);
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(a[i], c.want[i]) << i;
        EXPECT_EQ(common, c.common);
    }
    float b[6] = {0.5f, 0.5000005f, 0, 1, 1, 0};
    NormalizeFloatMulti_hv(it, b, numinner, nullptr);
    // Compared exactly, since the few units of rounding that EXPECT_FLOAT_EQ allows could hide so
    // small a rescaling.
    EXPECT_EQ(b[1], 0.5000005f) << "within 1e-6 of 1: untouched";
    EXPECT_EQ(b[3], 0.5f);
}

TEST_F(BlockKernelTest, EqualMaximaGiveTheFirstAndArgMaxFollowsArray2) {
    float a[6] = {1, 7, 7, 9, 2, 9};
    float mx[2] = {0, 0};
    int at[2] = {-1, -1};
    // setupInner is given no third list, so the steps of the position array are filled in by hand
    // before the call. Array 3 follows array 2 but has numinner ints per cell, hence the factor,
    // which is 1 here.
    for (int d = 0; d < it.numdimns; ++d) {
        it.steps3[d] = it.steps2[d] * numinner;
        it.backs3[d] = it.backs2[d] * numinner;
    }
    MaxFloatMulti_hv(it, a, mx, at, numinner);
    EXPECT_EQ(mx[0], 7);
    EXPECT_EQ(mx[1], 9);
    // The position is the B state within the block: 7 first appears at state 1 of {1, 7, 7}, and 9
    // at state 0 of {9, 2, 9}.
    EXPECT_EQ(at[0], 1);
    EXPECT_EQ(at[1], 0);
    int only[2] = {-1, -1};
    MaxAtFloatMulti_hv(it, a, only, numinner);
    EXPECT_EQ(only[0], 1);
    // Comparisons with NaN are false. A leading NaN is therefore never replaced, while one after
    // the 3 is passed over and 4 still wins.
    float nan[6] = {NAN, 1, 2, 3, NAN, 4};
    MaxValFloatMulti_hv(it, nan, mx, numinner);
    EXPECT_TRUE(std::isnan(mx[0])) << "the first element stands";
    EXPECT_EQ(mx[1], 4) << "a later NaN never wins";
}

TEST_F(BlockKernelTest, MultiplyAndAddSkipTheirNeutralValues) {
    float a[6] = {NAN, 2, -0.0f, 1, 2, 3};
    float f[2] = {0, 1};
    MultFloatMulti_hv(it, a, f, numinner);
    // A factor of 0 has to store zeros rather than multiply, as NaN × 0 is NaN and -0.0 × 0 keeps
    // its minus sign.
    EXPECT_EQ(a[0], 0);
    EXPECT_FALSE(std::signbit(a[2]));
    EXPECT_EQ(a[5], 3);
    float b[6] = {0, 2, 3, 0, 1, 1};
    float g[2] = {0, 0.5f};
    AddFloatMulti_hv(it, b, g, numinner);
    EXPECT_EQ(std::vector<float>(b, b + 6), (std::vector<float>{0, 2, 3, 0.5f, 1.5f, 1.5f}));
}

TEST_F(BlockKernelTest, NegativeNuminnerFailsBeforeWriting) {
    float a[6] = {1, 2, 3, 4, 5, 6}, v[2] = {5, 5};
    const std::vector<float> before(a, a + 6), vbefore(v, v + 2);
    double common = 42;
    std::vector<std::function<void()>> kernels = {
        [&] { SumFloatMulti_hv(it, a, v, -1); },
        [&] { MaxFloatMulti_hv(it, a, v, nullptr, -1); },
        [&] { DivFloatMulti_hv(it, a, v, -1); },
        [&] { MultFloatMulti_hv(it, a, v, -1); },
        [&] { AddFloatMulti_hv(it, a, v, -1); },
        [&] { NormalizeFloatMulti_hv(it, a, -1, &common); },
        [&] { MakeMuxTable_hv(it, reinterpret_cast<int*>(a), -1); },
    };
    for (size_t k = 0; k < kernels.size(); ++k) {
        EXPECT_NE(FailureText(kernels[k]).find("(numinner >= 0)"), std::string::npos) << k;
        EXPECT_EQ(std::vector<float>(a, a + 6), before) << k;
        EXPECT_EQ(std::vector<float>(v, v + 2), vbefore) << k;
    }
    EXPECT_EQ(common, 42);
}

TEST_F(MaiterTest, DrawStopsWhereTheRunningSumReachesTheTarget) {
    Maiter_hv it;
    BndList_bn l = List({A, B});
    it.setupTwo(l, l, nullptr, 4);
    float p[6] = {0, 0.25f, 0, 0.25f, 0.5f, 0};
    int pos = -1;
    // The running sums are 0, 0.25, 0.25, 0.5, 1 and 1. A target of 0 is met at once, so it draws
    // cell 0 although that cell's probability is 0. For 0.3 the first sum to reach it is 0.5, at
    // cell 3.
    EXPECT_EQ(DrawFromFloatsMulti_ar_hv(it, p, 0, &pos), 0);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(DrawFromFloatsMulti_ar_hv(it, p, 0.3, &pos), 3);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(DrawFromFloatsMulti_ar_hv(it, p, 1.0, nullptr), 4);
    pos = -7;
    EXPECT_EQ(DrawFromFloatsMulti_ar_hv(it, p, 1.01, &pos), -1);
    EXPECT_EQ(pos, -7);
    float nan[6] = {NAN, 1, 1, 1, 1, 1};
    // The NaN stays in the running sum, so no comparison with the target succeeds and the draw
    // fails.
    EXPECT_EQ(DrawFromFloatsMulti_ar_hv(it, nan, 0.5, &pos), -1);
}

TEST_F(MaiterTest, CopiesOfOddElementSizesAndSizeZero) {
    Maiter_hv it;
    BndList_bn l = List({A, B}), t = List({B, A});
    // Three-byte elements fit no built-in type, so whole elements must be moved byte for byte: 6
    // cells × 3 bytes fill the 18-byte buffers. Only the cells change places, not the bytes inside
    // them.
    it.setupTwo(l, t, nullptr, 3);
    char src[18], dst[18] = {0};
    for (int i = 0; i < 18; ++i) src[i] = (char)i;
    MoveMulti_hv(it, src, dst);
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 2; ++a)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(dst[(b * 2 + a) * 3 + k], src[(a * 3 + b) * 3 + k]);
    const char value[3] = {'x', 'y', 'z'};
    StoreMulti_hv(it, dst, value);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(dst[i], value[i % 3]);
    it.setupTwo(l, t, nullptr, 0);
    MoveMulti_hv(it, nullptr, nullptr);   // size 0: nothing is touched
}

TEST_F(MaiterTest, MuxTableReadsTheSelectedDataNode) {
    // Address A (2 states); data nodes B and E (3 states each).
    Maiter_hv it;
    BndList_bn all = List({A, B, E}), addr = List({A});
    int numinner = 0;
    // Both data nodes are absent from the address list, so they form the inner block and numinner
    // is 2.
    it.setupInner(all, addr, nullptr, 4, &numinner, true);
    ASSERT_EQ(numinner, 2);
    int table[18];
    MakeMuxTable_hv(it, table, numinner);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 3; ++b)
            for (int e = 0; e < 3; ++e) EXPECT_EQ(table[(a * 3 + b) * 3 + e], a == 0 ? b : e);
}

}  // namespace
