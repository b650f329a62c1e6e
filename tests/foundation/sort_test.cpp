// The non-recursive quicksort: empty and single arrays, equal runs without
// swaps, ordered, reversed, constant and random inputs of every size class,
// elements of odd sizes, comparison arguments, the companion index array,
// and the checks on the callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/SortT.h"

namespace {

// Both counters are file-wide because the callbacks get only element pointers and a size. Only the
// short-array test resets and reads them, while other sorts using CmpInts keep adding to Calls.
int Calls = 0;
int Swaps = 0;
int CmpInts(const void* a, const void* b) {
    ++Calls;
    int x = *(const int*)a, y = *(const int*)b;
    // Comparing instead of subtracting gives -1, 0 or 1 with no risk of signed overflow.
    return x < y ? -1 : x > y;
}
// The real exchange still happens, so a counted sort also moves its data.
void CountingSwap(void* a, void* b, int size) {
    ++Swaps;
    SwapInts_hv(a, b, size);
}

// Five shapes at each of nine sizes make 45 arrays. The fixed seed repeats the same data each run,
// so a failure can be reproduced.
std::vector<std::vector<int>> Inputs() {
    std::vector<std::vector<int>> all;
    std::mt19937 rng(12345);
    for (int n : {2, 3, 6, 7, 25, 26, 27, 100, 1000}) {
        std::vector<int> up(n), down(n), same(n, 4), rnd(n), few(n);
        for (int i = 0; i < n; ++i) {
            up[i] = i;
            down[i] = n - i;
            rnd[i] = (int)(rng() % 100000) - 50000;
            // Only the values 0, 1 and 2 occur, so longer arrays are full of duplicates.
            few[i] = (int)(rng() % 3);
        }
        for (auto* v : {&up, &down, &same, &rnd, &few}) all.push_back(*v);
    }
    return all;
}

TEST(Sort, NothingToDoForShortArrays) {
    // A null array is fine as long as the count is 0; with a count of 2 the last test expects an
    // assertion.
    Sort2_hv<int>(nullptr, 0);
    SortArr_hv(nullptr, 0, 4, CmpInts, nullptr, nullptr, nullptr, 0);
    Calls = Swaps = 0;
    int one = 5;
    SortArr_hv(&one, 1, 4, CmpInts, nullptr, CountingSwap, nullptr, 4);
    EXPECT_EQ(Calls + Swaps, 0);

    // Swaps is still 0 from above. Calls is not checked here, since finding the elements equal
    // takes comparisons.
    int same[6] = {3, 3, 3, 3, 3, 3};
    SortArr_hv(same, 6, 4, CmpInts, nullptr, CountingSwap, nullptr, 4);
    EXPECT_EQ(Swaps, 0);
}

TEST(Sort, EveryInputComesOutSorted) {
    for (const std::vector<int>& in : Inputs()) {
        std::vector<int> expect = in;
        // Comparing whole vectors with std::sort also catches lost or doubled values, and the
        // order among equal ints can't show.
        std::sort(expect.begin(), expect.end());

        std::vector<int> a = in;
        Sort2_hv(a.data(), (int)a.size());
        EXPECT_EQ(a, expect) << "Sort2_hv, n = " << in.size();

        std::vector<double> d(in.begin(), in.end());
        Sort2_hv(d.data(), (int)d.size());
        EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));

        std::vector<int> g = in;
        SortArr_hv(g.data(), (int)g.size(), 4, CmpInts, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(g, expect) << "SortArr_hv, n = " << in.size();
    }
}

// Elements of 12 and 40 bytes go through the block swaps.
template <int N>
struct Rec {
    int key;
    char pad[N - 4];
};
template <int N>
int CmpRec(const void* a, const void* b, void* arg) {
    int x = ((const Rec<N>*)a)->key, y = ((const Rec<N>*)b)->key;
    // With a sign of -1, keys 3 and 8 compare as -1 * -1 = 1, so 3 goes after 8 and the order is
    // descending.
    int sign = *(int*)arg;
    return sign * (x < y ? -1 : x > y);
}

template <int N>
void SortRecords() {
    std::mt19937 rng(7);
    std::vector<Rec<N>> recs(500);
    for (auto& r : recs) {
        r.key = (int)(rng() % 1000);
        // The padding is derived from the key, e.g. key 300 fills it with 44. The mask keeps the
        // value within 0 to 127, which fits a char whether signed or not.
        std::memset(r.pad, r.key & 0x7F, sizeof r.pad);
    }
    int descending = -1;
    SortArr_hv(recs.data(), (int)recs.size(), (int)sizeof(Rec<N>), nullptr, CmpRec<N>, nullptr, &descending, 0);
    for (size_t i = 0; i < recs.size(); ++i) {
        if (i) {
            EXPECT_GE(recs[i - 1].key, recs[i].key);
        }
        // Index N - 5 is the last byte of the record, so a swap that moved only the front part
        // would leave it out of step with the key.
        EXPECT_EQ(recs[i].pad[N - 5], (char)(recs[i].key & 0x7F)) << "record kept whole";
    }
}

TEST(Sort, RecordsOfOtherSizesAndComparisonArgument) {
    SortRecords<12>();
    SortRecords<40>();
}

int CmpPtrTargets(const void* a, const void* b) {
    // The array elements are themselves pointers, so the callback receives a pointer to a pointer
    // and dereferences twice.
    int x = **(int* const*)a, y = **(int* const*)b;
    return x < y ? -1 : x > y;
}

TEST(Sort, PointersAndIntsByFunction) {
    int vals[5] = {9, 2, 7, 1, 5};
    void* ptrs[5];
    for (int i = 0; i < 5; ++i) ptrs[i] = &vals[i];
    SortArrPtrs_hv(ptrs, 5, CmpPtrTargets);
    for (int i = 1; i < 5; ++i) EXPECT_LE(*(int*)ptrs[i - 1], *(int*)ptrs[i]);

    std::vector<int> ints = {5, 3, 9, 1, 7, 2, 8, 6, 4, 0};
    int descending = -1;
    SortIntsByFuncVoid_hv(
        ints.data(), (int)ints.size(),
        [](const void* a, const void* b, void* arg) {
            int x = *(const int*)a, y = *(const int*)b;
            return *(int*)arg * (x < y ? -1 : x > y);
        },
        &descending);
    EXPECT_EQ(ints, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST(Sort, FloatsCarryTheirIndexes) {
    float f[3] = {3, 1, 2};
    int idx[3] = {0, 1, 2};
    SortFloatsPermut_hv(f, 3, idx);
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{1, 2, 3}));
    // The indexes travel with their floats: 1 came from position 1, 2 from position 2 and 3 from
    // position 0.
    EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{1, 2, 0}));

    std::mt19937 rng(3);
    std::vector<float> big(300), orig;
    std::vector<int> pos(300);
    for (int i = 0; i < 300; ++i) { big[i] = (float)(rng() % 50); pos[i] = i; }
    orig = big;
    SortFloatsPermut_hv(big.data(), 300, pos.data());
    for (int i = 0; i < 300; ++i) {
        if (i) {
            EXPECT_LE(big[i - 1], big[i]);
        }
        // With 300 values drawn from 50, ties are certain and their order is open, so the test
        // follows each index back to its original value instead of expecting one permutation.
        EXPECT_EQ(orig[pos[i]], big[i]);
    }
}

TEST(Sort, CallbackAndArgumentChecks) {
    int a[3] = {3, 1, 2};
    auto cmp3 = [](const void*, const void*, void*) { return 0; };
    // Exactly one comparison callback must be given: both together are refused here, and neither
    // on the next line.
    EXPECT_TRUE(Asserts([&] { SortArr_hv(a, 3, 4, CmpInts, cmp3, nullptr, nullptr, 0); }));
    EXPECT_TRUE(Asserts([&] { SortArr_hv(a, 3, 4, nullptr, nullptr, nullptr, nullptr, 0); }));
    EXPECT_TRUE(Asserts([&] { SortArr_hv(a, -1, 4, CmpInts, nullptr, nullptr, nullptr, 0); }));
    EXPECT_TRUE(Asserts([&] { SortArr_hv(a, 3, 0, CmpInts, nullptr, nullptr, nullptr, 0); }));
    EXPECT_TRUE(Asserts([&] { Sort2_hv<int>(nullptr, 2); }));
}

}  // namespace
