// Reorders, permutations and combinations.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

#include "core/errors.h"
#include "foundation/perms.h"

namespace {

using IV = std::vector<int>;

// Copies n ints out of an array allocated with new[] and then frees it, so results compare by
// value. The callers pass nullptr as the output buffer, which makes the Make functions return a
// fresh array. A result that points at a caller's own buffer, such as out below, must not come
// here, because delete[] would hit stack memory.
IV Take(int* arr, int n) {
    IV v(arr, arr + n);
    delete[] arr;
    return v;
}

vec_hv<int> V(const IV& v) {
    vec_hv<int> r;
    for (int x : v) r.add(x);
    return r;
}

TEST(MakeReorder, SimpleShapes) {
    // Entry i holds the new position of item i, not the item found at position i. Item 4 goes to
    // 1, so items 1, 2 and 3 each shift up by one, while 0 and 5 stay.
    EXPECT_EQ(Take(MakeMoveReorder_hv(4, 1, 6, nullptr), 6), (IV{0, 2, 3, 4, 1, 5}));
    EXPECT_EQ(Take(MakeMoveReorder_hv(1, 4, 6, nullptr), 6), (IV{0, 4, 1, 2, 3, 5}));
    EXPECT_EQ(Take(MakeMoveReorder_hv(2, 2, 4, nullptr), 4), (IV{0, 1, 2, 3}));
    // The deleted item gets -1 and the later ones close the gap: 3 goes to 2 and 4 goes to 3.
    EXPECT_EQ(Take(MakeDeleteReorder_hv(2, 5, nullptr), 5), (IV{0, 1, -1, 2, 3}));
    // The count is the number of old items, so new position 2 is left vacant and the result names
    // positions up to 4. Inserting at 4, the end, shifts nothing.
    EXPECT_EQ(Take(MakeInsertReorder_hv(2, 4, nullptr), 4), (IV{0, 1, 3, 4}));
    EXPECT_EQ(Take(MakeInsertReorder_hv(4, 4, nullptr), 4), (IV{0, 1, 2, 3}));
    EXPECT_EQ(Take(MakeReverseReorder(4, nullptr), 4), (IV{3, 2, 1, 0}));
    int out[3];
    // Given a buffer, the function fills it and returns the same pointer, so there is nothing to
    // free.
    EXPECT_EQ(MakeReverseReorder(3, out), out);

    vec_hv<int> v;
    MakeDeleteReorder_hv(v, 0, 3);
    EXPECT_EQ(IV(v.begin(), v.end()), (IV{-1, 0, 1}));
    // The vector overload sets the length as well: v held three entries from the deletion and now
    // holds two.
    MakeInsertReorder_hv(v, 1, 2);
    EXPECT_EQ(IV(v.begin(), v.end()), (IV{0, 2}));

    // Valid positions run from 0 to n - 1. The error is thrown as a pointer, so a handler has to
    // name rept_hv*.
    EXPECT_THROW(MakeDeleteReorder_hv(5, 5, out), rept_hv*);
    EXPECT_THROW(MakeMoveReorder_hv(0, 6, 6, nullptr), rept_hv*);
}

TEST(MakeReorder, Inverse) {
    const int r[3] = {1, 1, -1};
    // Positions 0 and 2 are claimed by no item and get -1. Position 1 is claimed by items 0 and 1,
    // so no single source exists and it gets -2.
    EXPECT_EQ(Take(MakeInverseReorder_hv(r, 3, 3, nullptr), 3), (IV{-1, -2, -1}));
    const int del[5] = {0, 1, -1, 2, 3};
    // Inverting a deletion gives the matching insertion and the reverse, which the next pair
    // checks.
    EXPECT_EQ(Take(MakeInverseReorder_hv(del, 5, 4, nullptr), 4), (IV{0, 1, 3, 4}));
    const int ins[4] = {0, 1, 3, 4};
    EXPECT_EQ(Take(MakeInverseReorder_hv(ins, 4, 5, nullptr), 5), (IV{0, 1, -1, 2, 3}));
    const int out_of_range[2] = {0, 2};
    EXPECT_THROW(MakeInverseReorder_hv(out_of_range, 2, 2, nullptr), rept_hv*);
    vec_hv<int> inv;
    // Items 0, 1 and 2 go to 2, 0 and 1, so position 0 is filled from item 1, position 1 from item
    // 2 and position 2 from item 0.
    MakeInverseReorder_hv(inv, V({2, 0, 1}), 3);
    EXPECT_EQ(IV(inv.begin(), inv.end()), (IV{1, 2, 0}));
}

TEST(MakeReorder, FromLists) {
    const char* from1[3] = {"x", "y", "x"};
    const char* to1[3] = {"x", "x", "y"};
    // Equal names pair up in order, each target being used once: the first x takes 0, the second x
    // takes 1, and y takes 2.
    EXPECT_EQ(Take(MakeReorderFromStrLists(from1, to1, 3, nullptr), 3), (IV{0, 2, 1}));
    // A name the other list lacks is deleted, never sent to position 0.
    const char* from2[1] = {"z"};
    const char* to2[1] = {"x"};
    EXPECT_EQ(Take(MakeReorderFromStrLists(from2, to2, 1, nullptr), 1), (IV{DELETE_REORDER}));
    // Null names pair with null names in order.
    const char* from3[4] = {nullptr, "b", nullptr, "a"};
    const char* to3[4] = {"a", nullptr, "b", nullptr};
    EXPECT_EQ(Take(MakeReorderFromStrLists(from3, to3, 4, nullptr), 4), (IV{1, 2, 3, 0}));
    const char* to4[4] = {"a", "c", "b", nullptr};
    // This list has a single null, at position 3. The first null name takes it and the second is
    // deleted; "c" has no source and leaves no trace in the result.
    EXPECT_EQ(Take(MakeReorderFromStrLists(from3, to4, 4, nullptr), 4), (IV{3, 2, -1, 0}));

    const double df[4] = {2.5, 0, 0, 7}, dt[4] = {0, 7, 2.5, 0};
    // Numbers follow the same pairing rule as names: the two zeros take positions 0 and 3 in
    // order.
    EXPECT_EQ(Take(MakeReorderFromNumLists(df, dt, 4, nullptr), 4), (IV{2, 0, 3, 1}));
    const float ff[2] = {1, 9}, ft[2] = {9, 2};
    EXPECT_EQ(Take(MakeReorderFromNumLists(ff, ft, 2, nullptr), 2), (IV{-1, 0}));
    const int xf[3] = {0, 5, 0}, xt[3] = {5, 0, 0};
    EXPECT_EQ(Take(MakeReorderFromNumLists(xf, xt, 3, nullptr), 3), (IV{1, 0, 2}));
}

TEST(ReorderTests, Predicates) {
    const int id[3] = {0, 1, 2}, mono[3] = {0, -1, 2}, split[3] = {0, -2, 2}, nonstrict[4] = {0, 0, -2, 1};
    EXPECT_TRUE(IsIdentityReorder(id, 3));
    // A null reorder stands for the identity, whatever the length.
    EXPECT_TRUE(IsIdentityReorder(nullptr, 5));
    EXPECT_FALSE(IsIdentityReorder(mono, 3));
    EXPECT_TRUE(IsMonotonicReorder(mono, 3));
    // The -1 in mono is skipped when order is judged, but -2 fails the strict test. The nonstrict
    // test accepts both -2 and repeated positions.
    EXPECT_FALSE(IsMonotonicReorder(split, 3));
    EXPECT_FALSE(IsMonotonicReorder(nonstrict, 4));
    EXPECT_TRUE(IsNonstrictlyMonotonicReorder(nonstrict, 4));
    const int down[2] = {1, 0};
    EXPECT_FALSE(IsNonstrictlyMonotonicReorder(down, 2));

    EXPECT_TRUE(IsValidReorder(mono, 3, 3));
    EXPECT_FALSE(IsValidReorder(mono, 3, 2));        // position 2 beyond the new length
    const int twice[3] = {1, 1, 0};
    // Both positions fit the new length of 2, so it is the repeated 1 that makes this invalid.
    EXPECT_FALSE(IsValidReorder(twice, 3, 2));
    EXPECT_TRUE(IsValidReorder(V({-1, 0}), 1));
    EXPECT_TRUE(IsValidPermutation(id, 3));
    // A permutation may not delete, so the -1 that a valid reorder allows is refused here.
    EXPECT_FALSE(IsValidPermutation(mono, 3));
    EXPECT_FALSE(IsValidPermutation(V({0, 2, 2})));
    EXPECT_TRUE(IsValidPermutation(nullptr, 0));
    std::vector<int> big(1000);
    std::iota(big.rbegin(), big.rend(), 0);
    EXPECT_TRUE(IsValidPermutation(big.data(), 1000));

    // The two maps must agree in both directions: 0 goes to 1 and 1 names 0 back, 2 goes to 0 and
    // 0 names 2 back.
    EXPECT_TRUE(IsValidMapping(V({1, -1, 0}), V({2, 0})));
    EXPECT_FALSE(IsValidMapping(V({1, -1, 0}), V({2, 1})));   // 1 is not named back
    EXPECT_FALSE(IsValidMapping(V({1, -3, 0}), V({2, 0})));   // bad negative entry
    // A target shared by several sources is named back as -2, the same form MakeInverseReorder_hv
    // produces.
    EXPECT_TRUE(IsValidMapping(V({1, 1, -1}), V({-1, -2, -1})));
    // With both maps null the lengths need not match. With one map given, its entries are still
    // held to the other length, so 5 fails against 3.
    EXPECT_TRUE(IsValidMapping(nullptr, 4, nullptr, 7));
    const int only[2] = {1, 5};
    EXPECT_FALSE(IsValidMapping(only, 2, nullptr, 3));

    int r[5] = {1, 2, 3, 4, 5};
    ReverseReorder(r, 5);
    EXPECT_EQ(IV(r, r + 5), (IV{5, 4, 3, 2, 1}));
    ReverseReorder(nullptr, 1);
}

TEST(ReorderTests, Compose) {
    // Delete item 1 of four, then move the last of the three to the front.
    vec_hv<int> r1 = V({0, -1, 1, 2}), r2 = V({1, 2, 0});
    vec_hv<int> res, resInv;
    // The numbers 3 and 3 are the lengths after each stage. Item 0 goes 0 then 1, item 2 goes 1
    // then 2, item 3 goes 2 then 0, and item 1 stays deleted.
    EXPECT_TRUE(ComposeReorders(res, resInv, r1, 3, r2, 3));
    EXPECT_EQ(IV(res.begin(), res.end()), (IV{1, -1, 2, 0}));
    EXPECT_EQ(IV(resInv.begin(), resInv.end()), (IV{3, 0, 2}));
    // Applying the composition equals applying the two in turn.
    std::vector<char> items = {'a', 'b', 'c', 'd'}, mid(3), end1(3), end2(3);
    // Deleted items are skipped, since -1 is no index into mid.
    for (int i = 0; i < 4; ++i) if (r1[i] >= 0) mid[r1[i]] = items[i];
    for (int i = 0; i < 3; ++i) end1[r2[i]] = mid[i];
    for (int i = 0; i < 4; ++i) if (res[i] >= 0) end2[res[i]] = items[i];
    EXPECT_EQ(end1, end2);

    // Insertion then reversal, through explicit inverses.
    vec_hv<int> a = V({0, 2}), ainv = V({0, -1, 1}), b = V({2, 1, 0}), binv = V({2, 1, 0});
    EXPECT_TRUE(ComposeReorders(res, resInv, a, ainv, b, binv));
    EXPECT_EQ(IV(res.begin(), res.end()), (IV{2, 0}));
    // The slot that the insertion left vacant is position 1 after the reversal too, so it has no
    // source and reads -1.
    EXPECT_EQ(IV(resInv.begin(), resInv.end()), (IV{1, -1, 0}));
    vec_hv<int> wrong = V({0, 1});
    // The first stage produces three positions but wrong has two entries, so the stages cannot be
    // chained.
    EXPECT_THROW(ComposeReorders(res, resInv, a, ainv, wrong, binv), rept_hv*);
}

TEST(Combinations, CountsAndRanks) {
    EXPECT_EQ(NumCombinations(64, 32), 1832624140942590534ull);
    EXPECT_EQ(NumCombinations(0, 0), 1u);
    EXPECT_EQ(NumCombinations(10, 3), 120u);
    EXPECT_THROW(NumCombinations(65, 1), rept_hv*);
    EXPECT_THROW(NumCombinations(5, 6), rept_hv*);

    // Ranks follow the lexicographic order of the increasing lists.
    const IV order[6] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (int rank = 0; rank < 6; ++rank) {
        int c[2];
        CombinationFromInt(c, 4, 2, rank);
        EXPECT_EQ(IV(c, c + 2), order[rank]) << rank;
        EXPECT_EQ(IntFromCombination(order[rank].data(), 4, 2), rank);
    }
    // Every rank of C(9, 4) round-trips to a distinct increasing list.
    std::set<IV> seen;
    for (int rank = 0; rank < 126; ++rank) {
        int c[4];
        CombinationFromInt(c, 9, 4, rank);
        // Sorted with no equal neighbours means strictly increasing.
        ASSERT_TRUE(std::is_sorted(c, c + 4) && std::adjacent_find(c, c + 4) == c + 4);
        ASSERT_EQ(IntFromCombination(c, 9, 4), rank);
        seen.insert(IV(c, c + 4));
    }
    EXPECT_EQ(seen.size(), 126u);
    int c[3];
    // C(4, 3) is 4, so ranks run from 0 to 3 and 4 is the first one refused.
    EXPECT_THROW(CombinationFromInt(c, 4, 3, 4), rept_hv*);
    // The largest rank of the largest triangle entry.
    std::vector<int> top(32);
    // The list 32 to 63 is the last in lexicographic order, so its rank is C(64, 32) - 1.
    std::iota(top.begin(), top.end(), 32);
    EXPECT_EQ((uint64_t)IntFromCombination(top.data(), 64, 32), 1832624140942590533ull);
}

TEST(Permutations, RanksAndLimits) {
    const int p[3] = {2, 0, 1};
    // The rank is 2 * 2! + 0 * 1! = 4, counting at each place the smaller items still unused.
    EXPECT_EQ(IntFromPermutation(p, 3), 4);
    int out[3];
    PermutationFromInt(out, 3, 4);
    EXPECT_EQ(IV(out, out + 3), (IV{2, 0, 1}));
    PermutationFromInt(out, 3, 5);
    EXPECT_EQ(IV(out, out + 3), (IV{2, 1, 0}));
    // Ranks follow lexicographic order.
    IV perm = {0, 1, 2, 3, 4};
    // The walk must start from the sorted order, or next_permutation would skip the lower ranks
    // and the counter would not match.
    int rank = 0;
    do {
        ASSERT_EQ(IntFromPermutation(perm.data(), 5), rank);
        int back[5];
        PermutationFromInt(back, 5, rank);
        ASSERT_EQ(IV(back, back + 5), perm);
        ++rank;
    } while (std::next_permutation(perm.begin(), perm.end()));
    // 20 items still fit 64 bits; 21 are refused instead of overflowing.
    std::vector<int> last(20);
    // Descending order is the last permutation, so the rank is 20! - 1.
    std::iota(last.rbegin(), last.rend(), 0);
    EXPECT_EQ(IntFromPermutation(last.data(), 20), 2432902008176639999LL);
    std::vector<int> big(21);
    std::iota(big.begin(), big.end(), 0);
    EXPECT_THROW(IntFromPermutation(big.data(), 21), rept_hv*);
    // The length is refused whatever the rank, even 0.
    EXPECT_THROW(PermutationFromInt(big.data(), 21, 0), rept_hv*);
    EXPECT_THROW(PermutationFromInt(out, 3, 6), rept_hv*);
    const int outOfRange[2] = {0, 2};
    EXPECT_THROW(IntFromPermutation(outOfRange, 2), rept_hv*);
}

TEST(Permutations, EnumeratorsAgreeAndAreBounded) {
    for (int n = 0; n <= 8; ++n) {
        IV a(n), b(n);
        std::iota(a.begin(), a.end(), 0);
        std::iota(b.begin(), b.end(), 0);
        EnumeratePermutationsNonrec(a.data(), n);
        EnumeratePermutationsRec(b.data(), 0, n);
        // Only the final arrangement each enumerator leaves is compared, not the orders in
        // between. Sizes start at 0, so an empty list must be accepted.
        EXPECT_EQ(a, b) << n;
        IV sorted = a;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i);
    }
    int three[3] = {0, 1, 2};
    EnumeratePermutationsNonrec(three, 3);
    EXPECT_EQ(IV(three, three + 3), (IV{2, 1, 0}));  // Heap's sequence ends 2, 1, 0 for three items
    // One item over the limit must be refused by its size alone; the entries are all zero and do
    // not form a permutation.
    std::vector<int> many(MaxEnumeratedPermutation_hv + 1);
    EXPECT_THROW(EnumeratePermutationsNonrec(many.data(), (int)many.size()), rept_hv*);
    EXPECT_THROW(EnumeratePermutationsRec(many.data(), 0, (int)many.size()), rept_hv*);
}

}  // namespace
