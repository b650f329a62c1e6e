// Array numerics over plain arrays with an int count: element-wise
// arithmetic, sums, minima and maxima, searches in ordered arrays,
// reordering blocks in place, allocation and copying, and ratio measures.
//
// A null array is allowed only with a count of 0.  An ordered array is
// ascending (non-decreasing) or descending (non-increasing); searches that
// accept both tell them apart by comparing the last element with the first.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/errors.h"
#include "foundation/vect.h"

// ---- Element-wise operations (dst may be an operand; n <= 0 does nothing) ----

template <class T>
void AddArr(T* dst, const T* a, const T* b, int n) {
    for (int i = 0; i < n; ++i) dst[i] = a[i] + b[i];
}

// dst = a + w * b, computed in double.
inline void AddArrWeighted(float* dst, const float* a, const float* b, int n, double w) {
    for (int i = 0; i < n; ++i) dst[i] = (float)((double)a[i] + w * (double)b[i]);
}

inline void SubtractArr_hv(float* dst, const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i) dst[i] = a[i] - b[i];
}

// dst = a - b; with rel_tol not 0, a difference smaller than rel_tol times
// the smaller operand magnitude is taken as rounding noise and made 0.
void SubtractArrFloats1_hv(float* dst, const float* a, const float* b, int n, float rel_tol);

inline void MultiplyArrFloats_hv(float* dst, const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i) dst[i] = a[i] * b[i];
}

// dst = a / b, 0 where b is 0.
void DivideArrFloats_hv(float* dst, const float* a, const float* b, int n);

// dst /= d where d is not 0; unchanged where it is 0.
inline void DivideByArrFloats(float* dst, const float* d, int n) {
    for (int i = 0; i < n; ++i)
        if (d[i] != 0) dst[i] = dst[i] / d[i];
}

// dst /= d where d is not 0; 0 where it is 0.
inline void DivideByArrFloats1(float* dst, const float* d, int n) {
    for (int i = 0; i < n; ++i) dst[i] = d[i] != 0 ? dst[i] / d[i] : 0.0f;
}

inline void MultArrByScalar_hv(double* arr, int n, double k) {
    for (int i = 0; i < n; ++i) arr[i] *= k;
}
inline void MultArrByScalar_hv(float* arr, int n, double k) {
    for (int i = 0; i < n; ++i) arr[i] = (float)((double)arr[i] * k);
}

// Sum in double, in index order.
inline double SumOf_hv(const float* arr, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += arr[i];
    return s;
}

// Running sum in double; returns `limit` itself as soon as the sum reaches it.
inline double SumOfLimited_hv(const float* arr, int n, double limit) {
    double s = 0;
    for (int i = 0; i < n; ++i) {
        s += arr[i];
        if (s >= limit) return limit;
    }
    return s;
}

// Prefix sums in place.
void AccumulateArrInts_hv(int* arr, int n);

// Each value within tol of the nearest integer becomes that integer.
void SnapToInteger_hv(float* vals, int n, double tol);

template <class P>
int CountArrPtr_hv(const P* p, const P* const* arr, int n) {
    int c = 0;
    for (int i = 0; i < n; ++i)
        if (arr[i] == p) ++c;
    return c;
}

// First index holding key, or -1.
template <class T>
int FindIndexInArr_hv(std::type_identity_t<T> key, const T* arr, int n) {
    for (int i = 0; i < n; ++i)
        if (arr[i] == key) return i;
    return -1;
}

// Equal element by element within relative tolerance tol; the same array is
// equal to itself and a null one to nothing.
bool EqualArrsDbl_hv(const double* a, const double* b, int n, double tol);

template <class T>
bool IsSorted(const T* arr, int n) {
    for (int i = 0; i + 1 < n; ++i)
        if (arr[i] > arr[i + 1]) return false;
    return true;
}
template <class T>
bool IsSortedDescending(const T* arr, int n) {
    for (int i = 0; i + 1 < n; ++i)
        if (arr[i] < arr[i + 1]) return false;
    return true;
}

// Removes each element equal to the one kept before it (the first of each
// run of equal values stays).
void RemoveAdjacentDups_hv(vect_hv<double>& v);

// Copies, packed and in order, each element of data whose mask byte equals
// key into out; returns the number copied.
int PickMasked_hv(const void* data, int n, int elem_size, const unsigned char* mask,
                  unsigned char key, void* out);

// A new array (new[]) of len + 1 doubles: arr with x inserted at index.
double* AddNthArrDouble_hv(double x, int index, const double* arr, int len);

// ---- Minima and maxima (ties go to the first occurrence) ----

float MinArrValue_hv(const float* arr, int n);
float MaxArrValue_hv(const float* arr, int n);
int MinArrIndex_hv(const float* arr, int n);
int MaxArrIndex_hv(const float* arr, int n);
int MaxArrIndex_hv(const int* arr, int n);
void ValMinMaxArrFloat_hv(const float* arr, int n, double* min_out, double* max_out);
void ValMinMaxArrDouble_hv(const double* arr, int n, double* min_out, double* max_out);
void MinMaxArrFloat_hv(const float* arr, int n, int* imin_out, int* imax_out);
void MinMaxArrDouble_hv(const double* arr, int n, int* imin_out, int* imax_out);
// Ignores undefined entries; both outputs undefined when none is defined.
void ValMinMaxArrDoubleUndef(const double* arr, int n, double* min_out, double* max_out);
// Index of the largest value and, in second_out, of the second largest;
// values at or below FLT_MIN are never chosen.
int GetArgMax2(const float* arr, int n, int* second_out);

// ---- Ordered-array searches ----

// On an ascending array: -1 below the first element, n - 1 at or above the
// last; otherwise the first index equal to x, or the last index below x.
template <class T>
int FindByBisection_hv(std::type_identity_t<T> x, const T* arr, int n) {
    if (n <= 0) return -1;
    if (x >= arr[n - 1]) return n - 1;
    if (x < arr[0]) return -1;
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        ASSERT_hv(arr[lo] <= arr[hi]);
        int mid = (lo + hi) / 2;
        if (arr[mid] > x) hi = mid;
        else if (arr[mid] < x) lo = mid;
        else {
            if (mid == 0 || arr[mid - 1] != x) return mid;
            hi -= 2;
        }
    }
    return lo;
}

inline int FindByBisection_hv(int x, const vect_hv<int>& v) {
    return FindByBisection_hv<int>(x, v.arr, v.N);
}

// On a descending array: 0 at or above the first element, n below the last;
// otherwise the last index equal to x, or the first index below x.
template <class T>
int FindByBisectionDescending(std::type_identity_t<T> x, const T* arr, int n) {
    if (n <= 0) return 0;
    if (x >= arr[0]) return 0;
    if (x < arr[n - 1]) return n;
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        ASSERT_hv(arr[lo] >= arr[hi]);
        int mid = (lo + hi + 1) / 2;
        if (x > arr[mid]) hi = mid;
        else if (x < arr[mid]) lo = mid;
        else {
            if (mid == n - 1 || arr[mid + 1] != x) return mid;
            lo += 2;
        }
    }
    return hi;
}

// The interval of n boundaries (n - 1 intervals, either direction) holding
// x: -1 below the range, n - 1 above it; a value on an inner boundary
// belongs to the interval of larger values.
int PosnArrDouble1_hv(double x, const double* bounds, int n);

// Index of the element of an ordered array closest to x; an exact tie goes
// to the smaller value.
int FindIndexOfClosestElementInOrderedArray_hv(double x, const double* arr, int n);
// The same on any array: the first element at the smallest distance.
int FindIndexOfClosestElement_hv(double x, const double* arr, int n);

// Where to insert x to keep an ordered array ordered, or where x already
// stands; hint (-1 for none) is a position tried first.
int FindIndexToAddNewElementToOrderedArray(double x, const double* arr, int n, int hint);
int FindIndexToAddNewElementToOrderedArray(float x, const float* arr, int n, int hint);

// ---- Reordering and allocation ----

// Moves block i of arr (num_blocks blocks of block_len elements) to block
// position new_posns[i]; new_posns is a permutation of 0..num_blocks-1.
template <class T>
void ReorderArrayBlocksInplace(T* arr, int block_len, int num_blocks, const int* new_posns) {
    if (block_len <= 0 || num_blocks <= 0) return;
    long long total = (long long)block_len * num_blocks;
    T stackbuf[100];
    T* buf = total <= 100 ? stackbuf : new T[total];
    for (long long i = 0; i < total; ++i) buf[i] = arr[i];
    for (int b = 0; b < num_blocks; ++b) {
        int to = new_posns[b];
        if (to < 0 || to >= num_blocks) {
            if (buf != stackbuf) delete[] buf;
            ASSERT_hv(0 <= to && to < num_blocks);
        }
        const T* src = buf + (long long)b * block_len;
        T* dst = arr + (long long)to * block_len;
        for (int k = 0; k < block_len; ++k) dst[k] = src[k];
    }
    if (buf != stackbuf) delete[] buf;
}

// New arrays from the standard allocation (throws on failure).
double* NewArray_hv(int n, double value);
float* DupArrayBitwise(const float* src, int n);

// Resizes arr, null or a block of the memory system (made by new_realloc;
// freed with xfree_hv), to new_len doubles, keeping the common prefix.
// Growing that fails throws memory error -3600; shrinking that fails keeps
// the old array unchanged.
void new_realloc(double*& arr, int old_len, int new_len);

// New arrays from the memory system (xmallocf_hv; free with xfree_hv);
// null when the allocation fails, for the caller to report.
float* NewArrayBig_hv(int n, float value);
int* NewArrayBig_hv(int n, int value);
char* NewArrayBig_hv(int n, char value);
float* DupArrayBig(const float* src, int n);
// Doubles to floats, keeping the special values as their float forms.
float* NewArrFloatFromDouble_Big(const double* src, int n);

// ---- Ratios ----

double absratio_hv(double a, double b);
// Odds ratio of two probabilities.
double crossratio_hv(double a, double b);
inline double absdiff(double a, double b) { return std::fabs(a - b); }
