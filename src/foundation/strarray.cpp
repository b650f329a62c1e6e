// String arrays.
#include "foundation/strarray.h"

#include <cctype>
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/HashTable.h"
#include "foundation/SortT.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "foundation/unicode.h"

// ---- vec_strings -----------------------------------------------------------

vec_strings::~vec_strings() {
    // The strings go first, because freeing them walks arr.
    freeStrings();
    freeArr();
}

void vec_strings::freeStrings() {
    for (int i = 0; i < N; ++i) delete[] arr[i];
    // A negative count frees nothing and is left as it was.
    if (N > 0) N = 0;
}

void vec_strings::copyStrings(const vect_hv<char*>& from) {
    freeStrings();
    // Clears a negative count, which freeStrings leaves alone. `from` must be another vector,
    // since this one's strings are already gone here.
    N = 0;
    if (cap < from.N) realloc_(from.N);
    for (int i = 0; i < from.N; ++i) add(DupStr_hv(from.arr[i]));
}

// ---- Marked UTF-16 texts ---------------------------------------------------

static inline char16_t UnitAt(const char* text, size_t i) {
    char16_t u;
    // Unit i starts at byte 2 + 2i, after the two-byte mark, so unit 3 is bytes 8 and 9. Copying
    // the bytes works at an odd address too.
    memcpy(&u, text + 2 + 2 * i, 2);
    return u;
}

// Whether two marked texts hold the same units.
static bool SameMarkedText(const char* a, const char* b) {
    for (size_t i = 0;; ++i) {
        char16_t x = UnitAt(a, i), y = UnitAt(b, i);
        if (x != y) return false;
        // The units are equal here, so one zero means both texts end together, and neither is read
        // past its end.
        if (x == 0) return true;
    }
}

// Exact equality of a non-null text with a non-null entry.
static bool SameText(const char* text, const char* entry) {
    // strcmp would stop at the zero byte inside a unit such as 41 00, so marked texts are compared
    // unit by unit, and only with marked entries.
    if (IsMarkedUtf16_hv(text)) return IsMarkedUtf16_hv(entry) && SameMarkedText(text, entry);
    return strcmp(text, entry) == 0;
}

static bool IsEmptyText(const char* s) {
    if (!s) return false;
    // An empty marked text still starts with its nonzero mark, so its first unit decides. Null
    // does not count as empty.
    if (IsMarkedUtf16_hv(s)) return UnitAt(s, 0) == 0;
    return *s == 0;
}

// ---- Splitting and building ----------------------------------------------

void StringToArrStringsInPlace_hv(char* text, vect_hv<char*>& items) {
    // The items point into text, which is cut up with zero bytes and must outlive them.
    if (!text) return;
    char* p = text;
    // White space before a first comma makes that comma close an empty item;
    // a comma right at the start closes nothing.
    bool afterComma = isspace((unsigned char)*p) != 0;
    while (*p) {
        unsigned char c = (unsigned char)*p;
        if (c == ',') {
            *p = 0;
            // Nothing but white space since the last comma: an empty item.
            if (afterComma) items.addOne(p);
            // A comma after an item only ends it, but a second one then adds an empty item: "a,,b"
            // gives "a", "", "b". A trailing comma adds nothing, as items are added only at a
            // comma or a word.
            afterComma = true;
            ++p;
        } else if (isspace(c)) {
            *p++ = 0;
        } else {
            // White space also separates items, so "a b" gives two. The zero that ends this one is
            // written when the main loop reaches the character after it.
            items.addOne(p);
            while (*p && *p != ',' && !isspace((unsigned char)*p)) ++p;
            afterComma = false;
        }
    }
}

void StringToArrStrings_hv(const char* text, vec_strings& items) {
    if (!text) return;
    size_t n = strlen(text);
    // The splitter writes into its text, so it gets a copy. The parts point into that copy, and
    // each is duplicated before the copy is freed.
    char* work = new char[n + 1];
    memcpy(work, text, n + 1);
    vec_hv<char*> parts;
    try {
        StringToArrStringsInPlace_hv(work, parts);
        for (int i = 0; i < parts.num(); ++i) {
            // Three zero bytes end each piece: a reader that takes a piece
            // beginning FF FE for UTF-16 still meets a whole zero unit in it.
            size_t k = strlen(parts[i]);
            // With k = 3 the units after the mark are bytes 2-3 and 4-5, and byte 5 is the third
            // zero.
            char* item = new char[k + 3];
            memcpy(item, parts[i], k);
            item[k] = item[k + 1] = item[k + 2] = 0;
            try {
                items.addOne(item);
            } catch (...) {
                // The item belongs to the list only once addOne has returned.
                delete[] item;
                throw;
            }
        }
    } catch (...) {
        delete[] work;
        throw;
    }
    delete[] work;
}

void StringToArrStringsInPlace_hv(char* text, char sep, vect_hv<char*>& items) {
    if (!text || !*text) return;
    char* piece = text;
    bool first = true;
    for (char* p = text;; ++p) {
        if (*p == sep || *p == 0) {
            // Read before the separator is overwritten with zero, or each separator would look
            // like the end.
            bool atEnd = *p == 0;
            bool empty = p == piece;
            // Empty pieces are kept only in the middle: with ',' as separator, ",a,,b," gives "a",
            // "", "b".
            if (!(empty && (first || atEnd))) items.addOne(piece);
            if (atEnd) return;
            *p = 0;
            piece = p + 1;
            first = false;
        }
    }
}

void MakeVectOfSubstrings(const char* block, vect_hv<const char*>& items) {
    if (!block) return;
    // The block is a run of zero-ended strings closed by an empty one, so "ab\0c\0\0" gives "ab"
    // and "c". The items point into the block.
    for (const char* p = block; *p; p += strlen(p) + 1) items.addOne(p);
}

// ---- Joining ---------------------------------------------------------------

char* ArrStringsToString_hv(const char* const* arr, int n) {
    strin_hv out;
    if (arr)
        for (int i = 0; i < n; ++i) {
            // The line break depends on the position alone, so a null entry leaves an empty line
            // and later entries keep their line numbers.
            if (i > 0) out.addch('\n');
            if (arr[i]) out.add8(arr[i]);
        }
    return out.giveCStr();
}

char* ArrStringsToStringQuoted(const vect_hv<char*>& items, char sep) {
    strin_hv out;
    for (int i = 0; i < items.num(); ++i) {
        if (i > 0) out.addch(sep);
        out.addch('"');
        // A null item still gets its pair of quotes, which keeps the count of fields.
        if (items[i]) out.add8(items[i]);
        out.addch('"');
    }
    return out.giveCStr();
}

// ---- Lookups ---------------------------------------------------------------

int LookupStr_hv(const char* text, const char* const* names, int n, int start) {
    ASSERT_hv(0 <= start);
    if (!names || n <= 0) return -1;
    // Null finds the first null entry, and an empty text below finds the first empty one; both
    // scan from 0 whatever start is.
    if (!text) {
        for (int i = 0; i < n; ++i)
            if (!names[i]) return i;
        return -1;
    }
    if (!*text) {
        for (int i = 0; i < n; ++i)
            if (names[i] && !*names[i]) return i;
        return -1;
    }
    // start is where the search begins, not a limit: with n = 5 and start = 3 the order is 3, 4,
    // 0, 1, 2. Among duplicates, start therefore decides which is found.
    if (start >= n) start = 0;
    for (int i = start; i < n; ++i)
        if (names[i] && SameText(text, names[i])) return i;
    for (int i = 0; i < start; ++i)
        if (names[i] && SameText(text, names[i])) return i;
    return -1;
}

static bool SameBytes(const strin_hv& text, const char* entry) {
    size_t n = (size_t)text.num();
    // The length is compared first, so a text holding a zero byte matches no entry.
    return strlen(entry) == n && memcmp(entry, text.start, n) == 0;
}

int LookupStr_hv(const strin_hv& text, const char* const* names, int n, int start) {
    ASSERT_hv(0 <= start && start <= n);
    if (!names || n <= 0) return -1;
    if (start >= n) start = 0;
    for (int i = start; i < n; ++i)
        if (names[i] && SameBytes(text, names[i])) return i;
    for (int i = 0; i < start; ++i)
        if (names[i] && SameBytes(text, names[i])) return i;
    return -1;
}

int LookupStrInsens_hv(const char* text, const char* const* names, int n, bool exactFirst, int start) {
    if (!names || n <= 0) return -1;
    ASSERT_hv(0 <= start && start < n);
    // An exact match wins over an earlier one that differs in case: "b" in {"B", "b"} gives 1 with
    // exactFirst and 0 without, from start 0.
    if (exactFirst) {
        int i = LookupStr_hv(text, names, n, start);
        if (i >= 0) return i;
    }
    // Marked texts can be found only by the exact pass above.
    if (!text || IsMarkedUtf16_hv(text)) return -1;
    for (int i = start; i < n; ++i)
        if (!IsMarkedUtf16_hv(names[i]) && streqli_hv(text, names[i])) return i;
    for (int i = 0; i < start; ++i)
        if (!IsMarkedUtf16_hv(names[i]) && streqli_hv(text, names[i])) return i;
    return -1;
}

static bool SameBytesInsens(const strin_hv& text, const char* entry) {
    size_t n = (size_t)text.num();
    if (strlen(entry) != n) return false;
    // toupper is undefined for negative values other than EOF, hence the casts for bytes above
    // 127.
    for (size_t i = 0; i < n; ++i)
        if (toupper((unsigned char)entry[i]) != toupper((unsigned char)text.start[i])) return false;
    return true;
}

int LookupStrInsens_hv(const strin_hv& text, const char* const* names, int n, bool exactFirst, int start) {
    ASSERT_hv(0 <= start && start <= n);
    if (!names || n <= 0) return -1;
    // Here a marked text is refused before the exact pass, unlike in the form above.
    if (text.num() >= 2 && IsMarkedUtf16_hv(text.start)) return -1;
    if (exactFirst) {
        int i = LookupStr_hv(text, names, n, start);
        if (i >= 0) return i;
    }
    for (int i = 0; i < n; ++i)
        if (names[i] && !IsMarkedUtf16_hv(names[i]) && SameBytesInsens(text, names[i])) return i;
    return -1;
}

// ---- Comparing -------------------------------------------------------------

bool EqlArrStrs_hv(const char* const* a, const char* const* b, int n, bool exact) {
    if (a == b) return true;
    // A null array equals one whose entries are all null or empty.
    if (!a || !b) {
        const char* const* other = a ? a : b;
        for (int i = 0; i < n; ++i)
            if (other[i] && !IsEmptyText(other[i])) return false;
        return true;
    }
    for (int i = 0; i < n; ++i) {
        bool same = exact ? EqualStr_hv(a[i], b[i]) : strequali_hv(a[i], b[i]);
        if (!same) return false;
    }
    return true;
}

bool EqualArrStrs_hv(const char* const* a, const char* const* b, int n, bool exact) {
    if (a == b) return true;
    // Stricter than EqlArrStrs_hv: a null array equals only another null one, even when n is 0.
    if (!a || !b) return false;
    for (int i = 0; i < n; ++i) {
        bool same = exact ? EqlStr_hv(a[i], b[i]) : streqli_hv(a[i], b[i]);
        if (!same) return false;
    }
    return true;
}

bool IsSubsetOfStrs(const char* const* a, int na, const char* const* b, int nb) {
    if (na > nb) return false;
    if (a == b) return true;
    if (!a || na <= 0) return true;
    if (!b || nb <= 0) return false;
    HashTable_hv table;
    table.init_("SubsetWork", 4 * nb, false, 0.5, 2.0, HashString_hv, EqualStrings_hv);
    // Repeats in b are harmless here, so the result of enter is ignored. Each string of a then
    // costs one lookup instead of a scan of b.
    for (int i = 0; i < nb; ++i) table.enter(b[i], nullptr, RETURN_DUP_HASH);
    for (int i = 0; i < na; ++i)
        if (table.retrieveIndex(a[i]) < 0) return false;
    return true;
}

bool IsSubsetOfUniqueStrs(const char* const* a, int na, const char* const* b, int nb) {
    if (!b || nb <= 0) return !a || na <= 0;
    // An empty a returns before b is checked for repeats.
    if (!a || na <= 0) return true;
    HashTable_hv table;
    table.init_("UniqueSubsetWork", 4 * nb, true, 0.5, 2.0, HashString_hv, EqualStrings_hv);
    for (int i = 0; i < nb; ++i)
        if (table.enter(b[i], nullptr, RETURN_DUP_HASH) < 0) return false;   // repeated in b
    for (int i = 0; i < na; ++i) {
        int slot = table.retrieveIndex(a[i]);
        if (slot < 0 || table.values[slot] == NADDR) return false;
        // Marks the entry of b as used, so each can match once: {"x", "x"} against {"x", "y"}
        // fails at the second "x".
        table.values[slot] = NADDR;
    }
    return true;
}

bool AreAllStringsNumeric(const char* const* arr, int n) {
    // Tested before the null check, so an empty list counts as numeric even when arr is null.
    if (n == 0) return true;
    if (!arr) return false;
    for (int i = 0; i < n; ++i)
        if (!arr[i] || !IsNumericString(arr[i])) return false;
    return true;
}

// ---- Copying, classifying, freeing, measuring, sorting -----------------------

char** DupArrStrings_hv(const char* const* arr, int n) {
    if (!arr) return nullptr;
    if (n < 0) n = 0;
    // The slots start as null, so the cleanup after a failed copy can free all n of them. There is
    // at least one slot, so an empty array still gives a non-null result.
    char** out = new char*[n > 0 ? n : 1]();
    try {
        for (int i = 0; i < n; ++i) out[i] = arr[i] ? DupStr_hv(arr[i]) : nullptr;
    } catch (...) {
        FreeArrStrings_hv(out, n);
        throw;
    }
    return out;
}

void FreeArrStrings_hv(char** arr, int n) {
    // The two marker addresses stand for no array and must not reach delete[].
    if (!arr || (void*)arr == NADDR || (void*)arr == UNDEF_PTR) return;
    for (int i = 0; i < n; ++i) delete[] arr[i];
    delete[] arr;
}

// When some entry has text, the result adds 1 for empty entries and 2 for null ones, as found
// before any change: {"a", null, ""} gives 3. It is 4 when no entry has text and 5 for a null
// array. Mode 1 only reports, mode 2 turns nulls into empty strings, and mode 4 frees empty
// strings and makes them null.
template <int mode>
int StrsNullEmpty_hv(char** arr, int n) {
    static_assert(mode == 1 || mode == 2 || mode == 4);
    if (!arr) return 5;
    if (n <= 0) return 4;
    int found = 0;
    bool anyText = false;
    for (int i = 0; i < n; ++i) {
        if (!arr[i]) {
            found |= 2;
            if constexpr (mode == 2) arr[i] = new char[2]();
        } else if (IsEmptyText(arr[i])) {
            found |= 1;
            if constexpr (mode == 4) {
                delete[] arr[i];
                arr[i] = nullptr;
            }
        } else {
            anyText = true;
        }
    }
    return anyText ? found : 4;
}

// The body is in this source file, so other files can link only to the modes instantiated here.
template int StrsNullEmpty_hv<1>(char**, int);
template int StrsNullEmpty_hv<2>(char**, int);
template int StrsNullEmpty_hv<4>(char**, int);

int64_t GetNumBytesUsed_hv(const char* const* arr, int n) {
    if (!arr) return 0;
    int64_t total = 0;
    // The 8 is added for null entries too, as each takes a pointer's room in the array.
    for (int i = 0; i < n; ++i) total += 8 + GetNumBytesUsed_hv(arr[i]);
    return total;
}

int strcmpv(const void* pa, const void* pb) {
    // The sort passes element addresses, so each argument points to a string pointer. Nulls sort
    // first.
    const char* a = *static_cast<const char* const*>(pa);
    const char* b = *static_cast<const char* const*>(pb);
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    for (;; ++a, ++b) {
        // Folding to lower case puts '_' (95) before the letters (from 97). Strings that differ
        // only in case compare equal, so their order after sorting is not fixed.
        int x = tolower((unsigned char)*a), y = tolower((unsigned char)*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

void SortArrStrings_hv(char** arr, int n) {
    if (!arr || n <= 1) return;
    SortArrPtrs_hv(reinterpret_cast<void**>(arr), n, strcmpv);
}

void SwapOther_hv(void* a, void* b, int elsize) {
    if (elsize <= 0) return;
    // The stack buffer bounds the element size. The two elements must not overlap, as memcpy
    // requires.
    ASSERT_hv(elsize <= MAX_SWAP_SIZE);
    unsigned char tmp[MAX_SWAP_SIZE];
    memcpy(tmp, a, (size_t)elsize);
    memcpy(a, b, (size_t)elsize);
    memcpy(b, tmp, (size_t)elsize);
}
