// Array numerics and ordered-array search: the exact rules for ties, runs
// of equal values and values outside the array, checked on tables of cases
// and against a plain linear statement of each rule on random arrays.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"

namespace {

using Vec = std::vector<double>;

// The ascending search gives the index of the last element not above x, and -1 when x is below
// them all or the array is empty. A run of equal values gives its first index, as 2 in {1, 2, 2,
// 2, 3} gives 1. A run that reaches the end of the array gives the last index instead, so 2 in {1,
// 2, 2} gives 2.
TEST(Bisection, AscendingCases) {
    struct Case { Vec arr; double x; int expect; };
    const Case cases[] = {
        {{1, 3, 5, 7}, 0, -1}, {{1, 3, 5, 7}, 1, 0}, {{1, 3, 5, 7}, 4, 1}, {{1, 3, 5, 7}, 6, 2},
        {{1, 3, 5, 7}, 7, 3},  {{1, 3, 5, 7}, 9, 3}, {{1, 2, 2, 2, 3}, 2, 1}, {{1, 2, 2}, 2, 2},
        {{}, 5, -1},           {{2, 2, 2, 3}, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindByBisection_hv<double>(c.x, c.arr.data(), (int)c.arr.size()), c.expect)
            << ::testing::PrintToString(c.arr) << " x=" << c.x;
}

// Here the result is the index of the first element below x, and the element count when there is
// none: 0 in {7, 5, 3, 1} gives 4. A hit gives the last index of its run, as 3 in {5, 3, 3, 3, 1}
// gives 3. An empty array gives 0, where the ascending search gives -1.
TEST(Bisection, DescendingCases) {
    struct Case { Vec arr; double x; int expect; };
    const Case cases[] = {
        {{7, 5, 3, 1}, 8, 0}, {{7, 5, 3, 1}, 7, 0}, {{7, 5, 3, 1}, 6, 1}, {{7, 5, 3, 1}, 4, 2},
        {{7, 5, 3, 1}, 1, 3}, {{7, 5, 3, 1}, 0, 4}, {{5, 3, 3, 3, 1}, 3, 3}, {{}, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindByBisectionDescending<double>(c.x, c.arr.data(), (int)c.arr.size()), c.expect)
            << ::testing::PrintToString(c.arr) << " x=" << c.x;
}

// The rules as plain scans, for arrays with long runs of equal values.
int LinearAscending(const std::vector<int>& a, int x) {
    int n = (int)a.size();
    if (n == 0) return -1;
    // This test has to come before the scan for equality. For 2 in {1, 2, 2} it returns 2, while
    // the scan would stop at index 1.
    if (x >= a[n - 1]) return n - 1;
    for (int i = 0; i < n; ++i)
        if (a[i] == x) return i;
    // When x falls in a gap the answer is the last smaller element, and r stays -1 if x is below
    // the first one.
    int r = -1;
    for (int i = 0; i < n; ++i)
        if (a[i] < x) r = i;
    return r;
}
int LinearDescending(const std::vector<int>& a, int x) {
    int n = (int)a.size();
    // A value equal to the first element gives 0 even when it starts a run: 5 in {5, 5, 3} stops
    // here, though the backward scan below would return 1.
    if (n == 0 || x >= a[0]) return 0;
    for (int i = n - 1; i >= 0; --i)
        if (a[i] == x) return i;
    for (int i = 0; i < n; ++i)
        if (a[i] < x) return i;
    return n;
}

TEST(Bisection, AgreesWithLinearRuleOnRandomRuns) {
    // The fixed seed makes a failing trial come up again on the next run.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 3000; ++trial) {
        // n can be 0, so the empty array is among the trials.
        int n = (int)(rng() % 40);
        std::vector<int> a(n);
        int v = (int)(rng() % 3);
        for (int& e : a) {
            e = v;
            // The value steps up one time in three, by 1 or 2. That gives runs of about three
            // equal elements and leaves gaps, so x is sometimes absent.
            if (rng() % 3 == 0) v += 1 + (int)(rng() % 2);
        }
        // x runs from -1 to v + 1, which reaches below the first element and above the last.
        int x = (int)(rng() % (v + 3)) - 1;
        ASSERT_EQ(FindByBisection_hv<int>(x, a.data(), n), LinearAscending(a, x))
            << ::testing::PrintToString(a) << " x=" << x;
        // The overload taking a vect_hv must agree with the pointer and count form. vv points at
        // the storage of a, so a must not be resized while vv is in use.
        vect_hv<int> vv;
        vv.arr = a.data();
        vv.N = n;
        ASSERT_EQ(FindByBisection_hv(x, vv), LinearAscending(a, x));
        std::vector<int> d(a.rbegin(), a.rend());
        ASSERT_EQ(FindByBisectionDescending<int>(x, d.data(), n), LinearDescending(d, x))
            << ::testing::PrintToString(d) << " x=" << x;
    }
}

TEST(Bisection, OutOfOrderArrayIsAnInternalError) {
    // The last element is above x, so the search can't settle the answer at the end of the array,
    // and the values fall before they rise again. The error arrives as a thrown pointer.
    const double bad[6] = {1, 1, 1, 0, 0, 2};
    EXPECT_THROW(FindByBisection_hv<double>(1, bad, 6), rept_hv*);
}

TEST(OrderedSearch, IntervalOfBoundaries) {
    const double up[3] = {0, 10, 20}, down[3] = {20, 10, 0};
    struct Case { double x; int up, down; };
    // An inner boundary belongs to the interval it is the lower bound of: 10 gives interval 1
    // going up and interval 0 going down. The top value 20 has no such interval and joins the one
    // below it. Outside values give -1 when too small and 2 when too large, whichever way the
    // array runs.
    const Case cases[] = {{-1, -1, -1}, {0, 0, 1}, {10, 1, 0}, {20, 1, 0}, {25, 2, 2}, {5, 0, 1}, {15, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PosnArrDouble1_hv(c.x, up, 3), c.up) << c.x;
        EXPECT_EQ(PosnArrDouble1_hv(c.x, down, 3), c.down) << c.x;
    }
}

TEST(OrderedSearch, Closest) {
    const double up[2] = {0, 10}, down[2] = {10, 0};
    // A tie goes to the smaller value, not the lower index: 5 is as near to 0 as to 10, and 0 sits
    // at index 0 going up and index 1 going down.
    EXPECT_EQ(FindIndexOfClosestElementInOrderedArray_hv(5, up, 2), 0);
    EXPECT_EQ(FindIndexOfClosestElementInOrderedArray_hv(5, down, 2), 1);
    const double up5[5] = {0, 1, 4, 9, 16};
    EXPECT_EQ(FindIndexOfClosestElementInOrderedArray_hv(6, up5, 5), 2);
    EXPECT_EQ(FindIndexOfClosestElementInOrderedArray_hv(7, up5, 5), 3);
    EXPECT_EQ(FindIndexOfClosestElementInOrderedArray_hv(-3, up5, 5), 0);
    EXPECT_EQ(FindIndexOfClosestElementInOrderedArray_hv(99, up5, 5), 4);
    const double any[5] = {5, 1, 9, 1, 3};
    EXPECT_EQ(FindIndexOfClosestElement_hv(2, any, 5), 1);  // first of the equally close
    EXPECT_EQ(FindIndexOfClosestElement_hv(3, any, 5), 4);
}

TEST(OrderedSearch, WhereToInsert) {
    const double up[3] = {1, 3, 5}, down[3] = {5, 3, 1};
    struct Case { double x; int up, down; };
    // Inserting x at the returned index keeps the array in order, so the index can equal the
    // count, as for 6 going up. A value already present gives its own index. The last argument is
    // a position hint, and -1 means none.
    const Case cases[] = {{4, 2, 1}, {3, 1, 1}, {0, 0, 3}, {6, 3, 0}, {5, 2, 0}, {1, 0, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(FindIndexToAddNewElementToOrderedArray(c.x, up, 3, -1), c.up) << c.x;
        EXPECT_EQ(FindIndexToAddNewElementToOrderedArray(c.x, down, 3, -1), c.down) << c.x;
    }
    const double runs[5] = {5, 3, 3, 3, 1};
    EXPECT_EQ(FindIndexToAddNewElementToOrderedArray(3.0, runs, 5, -1), 1);  // first index holding it
    EXPECT_EQ(FindIndexToAddNewElementToOrderedArray(3.0, runs, 5, 3), 3);   // the hint is tried first
    const float f[1] = {2};
    // One element shows no direction, and the array is then taken as ascending: 3 goes after 2.
    EXPECT_EQ(FindIndexToAddNewElementToOrderedArray(3.0f, f, 1, -1), 1);
    EXPECT_EQ(FindIndexToAddNewElementToOrderedArray(2.0f, f, 1, -1), 0);
    EXPECT_EQ(FindIndexToAddNewElementToOrderedArray(2.0, nullptr, 0, -1), 0);
}

TEST(MinMax, TiesGoToTheFirst) {
    const float a[3] = {1, 3, 3}, b[3] = {2, 1, 1};
    EXPECT_EQ(MaxArrIndex_hv(a, 3), 1);
    EXPECT_EQ(MinArrIndex_hv(b, 3), 1);
    const int ia[4] = {4, 9, 9, 0};
    EXPECT_EQ(MaxArrIndex_hv(ia, 4), 1);
    EXPECT_EQ(MinArrValue_hv(b, 3), 1.0f);
    EXPECT_EQ(MaxArrValue_hv(a, 3), 3.0f);
    int imin = -1, imax = -1;
    const double d[5] = {3, 1, 7, 1, 7};
    MinMaxArrDouble_hv(d, 5, &imin, &imax);
    EXPECT_EQ(imin, 1);
    EXPECT_EQ(imax, 2);
    double mn = 0, mx = 0;
    // A null output pointer is accepted for a bound the caller doesn't want.
    ValMinMaxArrDouble_hv(d, 5, &mn, nullptr);
    EXPECT_EQ(mn, 1);
    const float f[2] = {-2, 5};
    ValMinMaxArrFloat_hv(f, 2, &mn, &mx);
    EXPECT_EQ(mn, -2);
    EXPECT_EQ(mx, 5);
    // Undefined entries are skipped. If nothing else is in the range, as in the call with length
    // 1, both bounds come back undefined.
    const double u[4] = {UndefDbl_hv, 4, UndefDbl_hv, -1};
    ValMinMaxArrDoubleUndef(u, 4, &mn, &mx);
    EXPECT_EQ(mn, -1);
    EXPECT_EQ(mx, 4);
    ValMinMaxArrDoubleUndef(u, 1, &mn, &mx);
    EXPECT_EQ(mn, UndefDbl_hv);
    EXPECT_EQ(mx, UndefDbl_hv);
    EXPECT_THROW(MaxArrIndex_hv(a, 0), rept_hv*);
}

TEST(MinMax, ArgMax2) {
    int second = -1;
    const float eq[2] = {0.5f, 0.5f}, zero[2] = {0, 0}, mix[4] = {0.1f, 0.7f, 0.2f, 0.6f};
    EXPECT_EQ(GetArgMax2(eq, 2, &second), 0);
    EXPECT_EQ(second, 1);
    // With all values zero the second index equals the first, so callers can't count on two
    // different indices.
    EXPECT_EQ(GetArgMax2(zero, 2, &second), 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(GetArgMax2(mix, 4, &second), 1);
    EXPECT_EQ(second, 3);
}

TEST(ElementWise, ArithmeticAndSums) {
    float a[3] = {1, 2, 3}, b[3] = {4, 0, 0.5f}, d[3];
    AddArrWeighted(d, a, b, 3, 0.5);
    EXPECT_EQ(d[0], 3.0f);
    DivideArrFloats_hv(d, a, b, 3);
    EXPECT_EQ(d[1], 0.0f);  // divisor 0 gives 0
    EXPECT_EQ(d[2], 6.0f);
    float m[2] = {ImpossFloat_hv, 1}, one[2] = {1, 1};
    EXPECT_THROW(DivideArrFloats_hv(d, m, one, 2), rept_hv*);
    float e[3] = {8, 8, 8};
    // The two in-place divisions differ on a zero divisor: this one leaves the element as it was,
    // and DivideByArrFloats1 sets it to 0.
    DivideByArrFloats(e, b, 3);
    EXPECT_EQ(e[1], 8.0f);
    float e1[3] = {8, 8, 8};
    DivideByArrFloats1(e1, b, 3);
    EXPECT_EQ(e1[1], 0.0f);
    EXPECT_EQ(e1[2], 16.0f);

    // A difference below the relative tolerance is rounding noise.
    float x[2] = {1.0f, 100.0f}, y[2] = {1.0000001f, 90.0f};
    SubtractArrFloats1_hv(d, x, y, 2, 1e-5f);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 10.0f);
    // With tolerance 0 even the last-bit difference between 1 and 1.0000001f must survive.
    SubtractArrFloats1_hv(d, x, y, 2, 0);
    EXPECT_NE(d[0], 0.0f);

    const float half[3] = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(SumOfLimited_hv(half, 3, 1), 1.0);
    EXPECT_EQ(SumOfLimited_hv(half, 3, 5), 1.5);
    EXPECT_EQ(SumOf_hv(half, 3), 1.5);
    int acc[4] = {1, 2, 3, 4};
    AccumulateArrInts_hv(acc, 4);
    EXPECT_EQ(acc[3], 10);

    // An element moves only if it is within the tolerance of a whole number: 2.0004 is 0.0004 away
    // and snaps, 2.6 is 0.4 away and stays.
    float snap[3] = {2.0004f, 2.6f, -1.0003f};
    SnapToInteger_hv(snap, 3, 0.001);
    EXPECT_EQ(snap[0], 2.0f);
    EXPECT_EQ(snap[1], 2.6f);
    EXPECT_EQ(snap[2], -1.0f);
    SnapToInteger_hv(nullptr, 3, 0.1);

    const double p[3] = {1, 2, 2};
    EXPECT_EQ(FindIndexInArr_hv<double>(2, p, 3), 1);
    EXPECT_EQ(FindIndexInArr_hv<double>(9, p, 3), -1);
    const double q[3] = {1, 2, 2.0000001};
    EXPECT_TRUE(EqualArrsDbl_hv(p, q, 3, 1e-6));
    EXPECT_FALSE(EqualArrsDbl_hv(p, q, 3, 1e-9));
    EXPECT_FALSE(EqualArrsDbl_hv(p, nullptr, 3, 1));
    EXPECT_TRUE(IsSorted(p, 3));
    EXPECT_FALSE(IsSortedDescending(p, 3));
    int k = 3;
    // Matches are counted by address, not by the value pointed to, and the null entry is passed
    // over.
    const int* ptrs[4] = {&k, nullptr, &k, &acc[0]};
    EXPECT_EQ(CountArrPtr_hv<int>(&k, ptrs, 4), 2);
}

TEST(ElementWise, DupsMasksInsertion) {
    vec_hv<double> v;
    // The last 1 stays because a 2 separates it from the earlier ones.
    for (double x : {1.0, 1.0, 2.0, 2.0, 2.0, 1.0, 3.0}) v.add(x);
    RemoveAdjacentDups_hv(v);
    EXPECT_EQ(Vec(v.begin(), v.end()), (Vec{1, 2, 1, 3}));

    const unsigned char mask[5] = {1, 0, 1, 1, 0};
    const short s[5] = {10, 11, 12, 13, 14};
    short so[5] = {};
    // Elements whose mask byte equals the fifth argument are packed together and their count is
    // returned: 10, 12 and 13 here.
    EXPECT_EQ(PickMasked_hv(s, 5, sizeof(short), mask, 1, so), 3);
    EXPECT_EQ(so[2], 13);
    const char c3[16] = "abcdefghijklmno";
    char co[16] = {};
    EXPECT_EQ(PickMasked_hv(c3, 5, 3, mask, 0, co), 2);  // odd element size, byte-wise
    EXPECT_STREQ(co, "defmno");

    const double base[3] = {1, 2, 3};
    // The result is a new array of n + 1 elements that the caller frees with delete[]. Index 4 is
    // past the append position of a three-element array and throws.
    double* grown = AddNthArrDouble_hv(9, 1, base, 3);
    EXPECT_EQ(Vec(grown, grown + 4), (Vec{1, 9, 2, 3}));
    delete[] grown;
    EXPECT_THROW(AddNthArrDouble_hv(9, 4, base, 3), rept_hv*);
}

TEST(Reorder, BlocksInPlace) {
    double a[6] = {0, 1, 10, 11, 20, 21};
    // posns[k] is where block k goes, not where it comes from: block 0 moves to place 2, so {0, 1}
    // ends up last.
    const int posns[3] = {2, 0, 1};
    ReorderArrayBlocksInplace(a, 2, 3, posns);
    EXPECT_EQ(Vec(a, a + 6), (Vec{10, 11, 20, 21, 0, 1}));
    // Past 100 elements the copy goes to the heap.
    std::vector<int> big(300);
    for (int i = 0; i < 300; ++i) big[i] = i;
    std::vector<int> rev(100);
    for (int i = 0; i < 100; ++i) rev[i] = 99 - i;
    ReorderArrayBlocksInplace(big.data(), 3, 100, rev.data());
    EXPECT_EQ(big[0], 297);
    EXPECT_EQ(big[299], 2);
    // A position outside the blocks is refused before anything is written out of range.
    const int bad[3] = {0, 3, 1};
    EXPECT_THROW(ReorderArrayBlocksInplace(a, 2, 3, bad), rept_hv*);
    const char* names[3] = {"a", "b", "c"};
    const int shift[3] = {1, 2, 0};
    ReorderArrayBlocksInplace(names, 1, 3, shift);
    EXPECT_STREQ(names[0], "c");
}

TEST(Allocation, CopiesAndConversions) {
    double* a = NewArray_hv(3, 2.5);
    EXPECT_EQ(a[2], 2.5);
    delete[] a;

    double* r = nullptr;
    // A null pointer with old size 0 makes this a first allocation. Later calls need the true old
    // count, and they keep the elements common to both sizes.
    new_realloc(r, 0, 3);
    for (int i = 0; i < 3; ++i) r[i] = i + 0.5;
    new_realloc(r, 3, 6);
    EXPECT_EQ(r[2], 2.5);
    r[5] = 7;
    new_realloc(r, 6, 2);
    EXPECT_EQ(r[1], 1.5);
    xfree_hv(r);

    const float f[3] = {1, 2, 3};
    float* d = DupArrayBitwise(f, 3);
    EXPECT_EQ(d[2], 3.0f);
    delete[] d;
    EXPECT_EQ(DupArrayBitwise(nullptr, 3), nullptr);

    float* b = NewArrayBig_hv(4, 0.5f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[3], 0.5f);
    float* bd = DupArrayBig(b, 4);
    EXPECT_EQ(bd[0], 0.5f);
    xfree_hv(b);
    xfree_hv(bd);

    // Finite values outside the float range are clamped to the largest float. 1e-300 becomes
    // FLT_MIN rather than 0, so a nonzero value stays nonzero, while a real 0 stays 0.
    const double src[7] = {1e300, -1e300, 0, 0.25, UndefDbl_hv, InfinityDbl_hv, 1e-300};
    float* c = NewArrFloatFromDouble_Big(src, 7);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], FLT_MAX);
    EXPECT_EQ(c[1], -FLT_MAX);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_EQ(c[3], 0.25f);
    EXPECT_EQ(c[4], UndefFloat_hv);
    EXPECT_EQ(c[5], InfinityFloat_hv);  // infinity keeps its float form
    EXPECT_EQ(c[6], FLT_MIN);
    xfree_hv(c);
}

// new_realloc under the memory limit needs the library up.
class ArraysMemory : public LibrarySuiteTest {};

TEST_F(ArraysMemory, ReallocRefusedByTheLimit) {
    double* r = nullptr;
    new_realloc(r, 0, 30000);                             // 240 KB
    ASSERT_NE(r, nullptr);
    // This is the last element that the shrink to 10000 would keep.
    r[9999] = 3;
    double* before = r;
    double oldLimit = LimitMemoryUsage_hv(200000, env);  // below what is in use already
    new_realloc(r, 30000, 10000);                         // shrinking fails: nothing changes
    EXPECT_EQ(r, before);
    EXPECT_EQ(r[9999], 3);
    rept_hv* thrown = nullptr;
    try {
        new_realloc(r, 30000, 40000);                     // growing fails: memory error
    } catch (rept_hv* e) {
        thrown = e;
    }
    // The limit is restored before the assertion, which would leave the test on failure and keep
    // the low limit in force.
    LimitMemoryUsage_hv(oldLimit, env);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(ErrorNumber_hv(thrown), 3600);
    EXPECT_EQ(r, before);
    ClearErrors_hv(env, 6);
    xfree_hv(r);
}

TEST(Ratios, EdgeValues) {
    EXPECT_EQ(absratio_hv(2, 0), InfinityDbl_hv);
    EXPECT_EQ(absratio_hv(0, 0), 1);
    EXPECT_EQ(absratio_hv(-2, -4), 2);
    EXPECT_EQ(absratio_hv(3, 6), 2);
    EXPECT_EQ(absratio_hv(-3, 6), InfinityDbl_hv);
    // The larger odds are divided by the smaller: 0.5 has odds 1 and 0.25 has odds 1/3, which
    // gives 3 in either order. Equal arguments give 1, even at 0 or 1 where the odds break down.
    EXPECT_EQ(crossratio_hv(0.5, 0.25), 3);
    EXPECT_EQ(crossratio_hv(0.25, 0.5), 3);
    EXPECT_EQ(crossratio_hv(0, 0.5), InfinityDbl_hv);
    EXPECT_EQ(crossratio_hv(0, 0), 1);
    EXPECT_EQ(crossratio_hv(1, 0.5), InfinityDbl_hv);
    EXPECT_EQ(crossratio_hv(1, 1), 1);
    EXPECT_EQ(absdiff(2, 5), 3);
}

}  // namespace
