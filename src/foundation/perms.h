// Reorders, permutations and combinations.
//
// A reorder is an int array over the old positions of a sequence: entry i
// is the new position of old item i, or DELETE_REORDER when the item does
// not survive.  Its inverse runs over the new positions: entry j is the old
// position of the item now at j, -1 for a new item, and SPLIT_REORDER where
// several old items meet.
//
// Functions that return an array take an output array or null; with null
// they return a new[] array of the right length that the caller owns.
#pragma once
#include <cstdint>

#include "foundation/vect.h"

inline constexpr int DELETE_REORDER = -1;
inline constexpr int SPLIT_REORDER = -2;

// Largest item count whose permutations can be ranked (20! fits 64 bits).
inline constexpr int MaxRankedPermutation_hv = 20;
// Largest item count the permutation enumerators step through (12! is
// about 4.8e8 steps); larger counts are refused rather than left to run
// practically forever.
inline constexpr int MaxEnumeratedPermutation_hv = 12;

// ---- Making reorders ----
int* MakeReverseReorder(int n, int* out);
int* MakeDeleteReorder_hv(int deleted, int n, int* out);
void MakeDeleteReorder_hv(vect_hv<int>& out, int deleted, int n);
int* MakeInsertReorder_hv(int inserted, int n, int* out);
void MakeInsertReorder_hv(vect_hv<int>& out, int inserted, int n);
int* MakeMoveReorder_hv(int source, int destination, int n, int* out);
int* MakeInverseReorder_hv(const int* reorder, int n, int inverse_len, int* out);
void MakeInverseReorder_hv(vect_hv<int>& out, const vect_hv<int>& reorder, int inverse_len);
// Entry i is the position in `to` of the name from[i]; a name that `to`
// lacks gets DELETE_REORDER.  Null names pair with the null names of `to`
// in order.  Repeated names pair with their repeats in order.
int* MakeReorderFromStrLists(const char* const* from, const char* const* to, int n, int* out);
int* MakeReorderFromNumLists(const double* from, const double* to, int n, int* out);
int* MakeReorderFromNumLists(const float* from, const float* to, int n, int* out);
int* MakeReorderFromNumLists(const int* from, const int* to, int n, int* out);

// ---- Changing, combining and testing ----
void ReverseReorder(int* arr, int n);
// The reorder doing reorder 1 then reorder 2, and its inverse; returns
// whether the result is a consistent mapping.
bool ComposeReorders(vect_hv<int>& result, vect_hv<int>& result_inv,
                     const vect_hv<int>& reorder1, const vect_hv<int>& inverse1,
                     const vect_hv<int>& reorder2, const vect_hv<int>& inverse2);
bool ComposeReorders(vect_hv<int>& result, vect_hv<int>& result_inv,
                     const vect_hv<int>& reorder1, int new_len1,
                     const vect_hv<int>& reorder2, int new_len2);
bool IsIdentityReorder(const int* arr, int n);
bool IsMonotonicReorder(const int* arr, int n);
bool IsNonstrictlyMonotonicReorder(const int* arr, int n);
bool IsValidReorder(const int* arr, int n, int new_len);
bool IsValidReorder(const vect_hv<int>& reorder, int new_len);
bool IsValidPermutation(const int* arr, int n);
bool IsValidPermutation(const vect_hv<int>& perm);
// Consistency of a reorder (n entries) with its inverse (m entries); either
// may be null, and then only the other's ranges are checked.
bool IsValidMapping(const int* reorder, int n, const int* inverse, int m);
bool IsValidMapping(const vect_hv<int>& reorder, const vect_hv<int>& inverse);

// ---- Permutations and combinations ----
// C(n, b) for 0 <= b <= n <= 64, from Pascal's triangle built once.
uint64_t NumCombinations(int n, int b);
// Rank (0-based, lexicographic) of b increasing ints out of 0..n-1, and back.
int64_t IntFromCombination(const int* combination, int n, int b);
void CombinationFromInt(int* out, int n, int b, int64_t rank);
// Rank (0-based, lexicographic) of a permutation of n <= 20 items, and back.
int64_t IntFromPermutation(const int* permutation, int n);
void PermutationFromInt(int* out, int n, int64_t rank);
// Step the array through all n! arrangements by Heap's algorithm, leaving
// it in the arrangement the algorithm ends with.
void EnumeratePermutationsNonrec(int* arr, int n);
void EnumeratePermutationsRec(int* arr, int extra, int n);
