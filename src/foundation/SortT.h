// In-place sorting: one non-recursive quicksort (median-of-three pivots for
// long runs, selection sort for runs of 6 or fewer, an explicit stack of
// pending ranges) in a generic form with callbacks and a template form for
// arrays of numbers.  Neither is stable.
#pragma once
#include <cstdint>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/utils.h"

// Negative when *a goes before *b, 0 when equal, positive otherwise.
typedef int (*SortCmp2_hv)(const void* a, const void* b);
typedef int (*SortCmp3_hv)(const void* a, const void* b, void* arg);

// The quicksort over positions 0 .. n-1.  cmp(i, j) compares the elements
// at positions i and j; swap(i, j) exchanges them.  Pending ranges wait on
// a fixed stack: the larger part of each split waits, so its depth stays
// below the logarithm of n.
template <class Cmp, class Swap>
void QuickSortPositions_hv(int n, Cmp cmp, Swap swap) {
    if (n < 2) return;
    int stack[67];
    int top = 0;
    int first = 0, last = n - 1;
    for (;;) {
        int len = last - first + 1;
        if (len <= 6) {
            // Selection sort; the first of equal minima wins.
            for (int i = first; i < last; ++i) {
                int m = i;
                for (int j = i + 1; j <= last; ++j)
                    if (cmp(j, m) < 0) m = j;
                if (m != i) swap(i, m);
            }
            if (top == 0) return;
            last = stack[--top];
            first = stack[--top];
            continue;
        }
        int pivot = first + (len - 1) / 2;
        if (len > 25) {
            int mid = pivot, other = last - 1;
            if (cmp(first, mid) < 0) {
                if (!(cmp(mid, other) < 0)) pivot = cmp(first, other) < 0 ? other : first;
                else pivot = mid;
            } else {
                if (!(cmp(other, mid) < 0)) pivot = cmp(other, first) < 0 ? other : first;
                else pivot = mid;
            }
        }
        int left = first, right = last;
        for (;;) {
            while (cmp(right, pivot) > 0) --right;
            while (cmp(left, pivot) < 0) ++left;
            if (right <= left) break;
            swap(left, right);
            if (pivot == left) pivot = right;
            else if (pivot == right) pivot = left;
            ++left;
            --right;
        }
        VECT_ASSERT_hv(top + 2 <= 67);
        if (last - right < right - first) {
            stack[top++] = first;
            stack[top++] = right;
            first = right + 1;
        } else {
            stack[top++] = right + 1;
            stack[top++] = last;
            last = right;
        }
    }
}

// Sorts n numbers ascending by the type's '<' (int, int64_t, float, double).
template <class T>
void Sort2_hv(T* arr, int n) {
    ASSERT_hv(n >= 0);
    ASSERT_hv(n == 0 || (arr != nullptr && (const void*)arr != NADDR));
    QuickSortPositions_hv(
        n, [arr](int i, int j) { return arr[i] < arr[j] ? -1 : arr[j] < arr[i] ? 1 : 0; },
        [arr](int i, int j) { T t = arr[i]; arr[i] = arr[j]; arr[j] = t; });
}

// Sorts n elements of `elsize` bytes in place.  Exactly one of cmp2 and
// cmp3 is given (cmp3 receives cmpArg last); without a swap, the swap for
// the element size is used with the element size as its argument.
void SortArr_hv(void* arr, int n, int elsize, SortCmp2_hv cmp2, SortCmp3_hv cmp3, SwapFunc_hv swap,
                void* cmpArg, int swapArg);
void SortArrPtrs_hv(void** arr, int n, SortCmp2_hv cmp);
void SortArrPtrsArg_hv(void** arr, int n, SortCmp3_hv cmp, void* arg);
// Sorts the ints of a vector by a three-argument comparison.
void SortIntsByFuncVoid_hv(int* arr, int n, SortCmp3_hv cmp, void* arg);
// Sorts floats ascending (TestFloats_hv) and gives `indices` the same
// permutation.
void SortFloatsPermut_hv(float* floats, int n, int* indices);
