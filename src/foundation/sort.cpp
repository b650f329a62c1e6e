// The generic forms of the quicksort: element addresses, caller callbacks.
#include "foundation/SortT.h"

// Sorts arrays in place by handing QuickSortPositions_hv a comparison and a swap that take two
// positions, so the quicksort needs no element type. Exactly one of cmp2 and cmp3 must be set;
// cmp3 also receives cmpArg. The pointer and int forms go through SortArr_hv with a swap for their
// size, while the float form calls the quicksort directly.
void SortArr_hv(void* arr, int n, int elsize, SortCmp2_hv cmp2, SortCmp3_hv cmp3, SwapFunc_hv swap,
                void* cmpArg, int swapArg) {
    ASSERT_hv((cmp2 == nullptr) != (cmp3 == nullptr));
    ASSERT_hv(n >= 0);
    ASSERT_hv(elsize >= 1);
    ASSERT_hv(n == 0 || (arr != nullptr && arr != NADDR));
    if (n < 2) return;
    if (swap == nullptr) {
        swap = GetSwapFunc_hv(elsize);
        swapArg = elsize;
    }
    char* base = static_cast<char*>(arr);
    // Widening before the multiplication keeps a large array's byte offset from overflowing int.
    auto at = [base, elsize](int i) { return base + (size_t)i * (size_t)elsize; };
    auto doSwap = [&](int i, int j) { swap(at(i), at(j), swapArg); };
    if (cmp2)
        QuickSortPositions_hv(n, [&](int i, int j) { return cmp2(at(i), at(j)); }, doSwap);
    else
        QuickSortPositions_hv(n, [&](int i, int j) { return cmp3(at(i), at(j), cmpArg); }, doSwap);
}

void SortArrPtrs_hv(void** arr, int n, SortCmp2_hv cmp) {
    SortArr_hv(arr, n, (int)sizeof(void*), cmp, nullptr, SwapPtrs_hv, nullptr, (int)sizeof(void*));
}

void SortArrPtrsArg_hv(void** arr, int n, SortCmp3_hv cmp, void* arg) {
    SortArr_hv(arr, n, (int)sizeof(void*), nullptr, cmp, SwapPtrs_hv, arg, (int)sizeof(void*));
}

void SortIntsByFuncVoid_hv(int* arr, int n, SortCmp3_hv cmp, void* arg) {
    SortArr_hv(arr, n, (int)sizeof(int), nullptr, cmp, SwapInts_hv, arg, (int)sizeof(int));
}

void SortFloatsPermut_hv(float* floats, int n, int* indices) {
    ASSERT_hv(n >= 0);
    ASSERT_hv(n == 0 || (floats != nullptr && indices != nullptr));
    QuickSortPositions_hv(
        n, [floats](int i, int j) { return TestFloats_hv(&floats[i], &floats[j]); },
        [floats, indices](int i, int j) {
            // Each index moves with its float, so indices that began as 0..n-1 end as the sorting
            // permutation.
            float f = floats[i]; floats[i] = floats[j]; floats[j] = f;
            int k = indices[i]; indices[i] = indices[j]; indices[j] = k;
        });
}
