// String arrays: arrays of NUL-terminated texts with a separate count.
//
// Entries may be null and may be 8-bit or marked UTF-16 texts.  An array made
// by DupArrStrings_hv belongs, with its strings, to its maker, who frees it
// with FreeArrStrings_hv.  All strings are allocated with new[].
#pragma once
#include <cstdint>
#include "foundation/vect.h"

class strin_hv;

// An owning vector of texts: frees every non-null string and the array when
// destroyed.
class vec_strings : public vect_hv<char*> {
public:
    vec_strings() = default;
    ~vec_strings();
    vec_strings(const vec_strings&) = delete;
    vec_strings& operator=(const vec_strings&) = delete;
    // Frees the strings held, then appends a copy of each of `from`'s.
    void copyStrings(const vect_hv<char*>& from);
    // Frees the strings held and empties the vector (the array stays).
    void freeStrings();
};

// ---- Splitting and building ----------------------------------------------

// Splits `text` in place at commas and white space: separators are
// overwritten by NULs and a pointer to each item is appended.  Two commas
// with only white space between them stand for one empty item; a comma at
// the very start and a last comma followed only by white space add none.
void StringToArrStringsInPlace_hv(char* text, vect_hv<char*>& items);
// The same split, appending copies; `text` is left unchanged.
void StringToArrStrings_hv(const char* text, vec_strings& items);
// Splits `text` in place at every `sep`; every piece is an item except an
// empty first and an empty last piece.
void StringToArrStringsInPlace_hv(char* text, char sep, vect_hv<char*>& items);
// Appends a pointer to each text of a block of NUL-ended texts that ends
// with an empty text.
void MakeVectOfSubstrings(const char* block, vect_hv<const char*>& items);

// ---- Joining (new texts, delete[]) -----------------------------------------

// The items joined with a line feed between consecutive ones; a null item
// adds nothing; a marked UTF-16 item is added as UTF-8.
char* ArrStringsToString_hv(const char* const* arr, int n);
// Each item in double quotes (as it is, no escaping), separated by `sep`.
char* ArrStringsToStringQuoted(const vect_hv<char*>& items, char sep);

// ---- Lookups (index or -1) ------------------------------------------------

// The first entry equal to `text`, searching from `start` to the end and
// then from 0 (from 0 when start >= n).  An empty text finds the first empty
// entry and a null text the first null entry, both searching from 0.
int LookupStr_hv(const char* text, const char* const* names, int n, int start = 0);
// The first non-null entry holding exactly the string's bytes.
int LookupStr_hv(const strin_hv& text, const char* const* names, int n, int start = 0);
// Exact lookup first when `exactFirst`, then ignoring case (8-bit texts only).
int LookupStrInsens_hv(const char* text, const char* const* names, int n, bool exactFirst,
                       int start = 0);
int LookupStrInsens_hv(const strin_hv& text, const char* const* names, int n, bool exactFirst,
                       int start = 0);

// ---- Comparing -------------------------------------------------------------

// Null equals an empty text; a null array equals one of null or empty texts.
bool EqlArrStrs_hv(const char* const* a, const char* const* b, int n, bool exact);
// Null equals only null; a null array equals only itself.
bool EqualArrStrs_hv(const char* const* a, const char* const* b, int n, bool exact);
// Whether every text of `a` occurs in `b`.
bool IsSubsetOfStrs(const char* const* a, int na, const char* const* b, int nb);
// The same, with each text of `b` matched at most once and no text twice in `b`.
bool IsSubsetOfUniqueStrs(const char* const* a, int na, const char* const* b, int nb);
bool AreAllStringsNumeric(const char* const* arr, int n);

// ---- Copying, classifying, freeing, measuring, sorting -----------------------

char** DupArrStrings_hv(const char* const* arr, int n);
// Frees every entry and the array; null, NADDR and UNDEF_PTR are left alone.
void FreeArrStrings_hv(char** arr, int n);

// Classification of an array's entries: 5 null array; 4 no entry is a
// non-empty text; otherwise 1 (an empty text seen) + 2 (a null seen).
// Mode 1 changes nothing; mode 2 replaces nulls by new empty texts; mode 4
// frees empty texts and sets their entries to null.
template <int mode> int StrsNullEmpty_hv(char** arr, int n);

int64_t GetNumBytesUsed_hv(const char* const* arr, int n);
// Sorts the pointers, ignoring case, nulls first.
void SortArrStrings_hv(char** arr, int n);
// Order of two entries given by their addresses (a `char* const*` each):
// 0 for the same pointer, nulls first, then case-insensitive.
int strcmpv(const void* a, const void* b);

// Swaps two elements of 1 to 24 bytes; nothing for size <= 0.
inline constexpr int MAX_SWAP_SIZE = 24;
void SwapOther_hv(void* a, void* b, int size);
