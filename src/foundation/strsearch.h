// Comparison and search of texts: equality with and without case, prefix
// and suffix tests, substring search, option-driven search and small
// character tests.
//
// Texts are 8-bit or UTF-16.  A `const char*` whose first two bytes are
// 0xFF 0xFE is a marked UTF-16 text; functions that say so read it as its
// units.  8-bit case folding uses the C library's tolower in the current
// locale; the 16-bit lowering rule is towlower when that changes the unit,
// else My_towlower.  Where a function takes a sought text and a text, the
// sought text comes first.
#pragma once
#include <cstddef>

// ---- Equality of 8-bit texts -----------------------------------------------

// Exact; the same pointer is equal, null equals nothing else.
bool streql_hv(const char* a, const char* b);
// Exact; null equals the empty text.
bool strequal_hv(const char* a, const char* b);
// Ignoring case; null as streql_hv.
bool streqli_hv(const char* a, const char* b);
// Ignoring case; null as strequal_hv.
bool strequali_hv(const char* a, const char* b);
// Case-insensitive ordering: 1 when a sorts after b, -1 before, 0 equal; a
// proper prefix sorts first.  Both texts must be non-null.
int strcasecmp_hv(const char* a, const char* b);

// ---- Equality of texts that may be UTF-16 -----------------------------------
// A 16-bit argument skips one leading U+FEFF; a marked text on either side is
// compared unit by unit with the other side (a byte b compares as unit b).

// Null equals an empty text.
bool EqualStr_hv(const char* a, const char* b);
bool EqualStr_hv(const char16_t* a, const char* b);
bool EqualStr_hv(const char16_t* a, const char16_t* b);
// Null equals only null.
bool EqlStr_hv(const char* a, const char* b);
bool EqlStr_hv(const char16_t* a, const char* b);
bool EqlStr_hv(const char16_t* a, const char16_t* b);
// Ignoring case for units of 255 or less; a marked `const char*` argument
// makes the comparison exact.
bool EqlStrInsens_hv(const char* a, const char* b);
bool EqlStrInsens_hv(const char16_t* a, const char* b);
bool EqlStrInsens_hv(const char16_t* a, const char16_t* b);

// Equal, or equal up to a point after which both rests are decimal digits
// only ("node12" and "node7", "node" and "node3").
bool EqualStrsExceptNumericSuffix_hv(const char* a, const char* b);

// ---- Prefix and suffix tests -----------------------------------------------

// Whether `text` begins with `prefix`: a null prefix is a prefix of
// everything, a null text has only the empty prefix.  No U+FEFF is skipped.
bool HasPrefix_hv(const char* prefix, const char* text);
bool HasPrefix_hv(const char16_t* prefix, const char* text);
bool HasPrefix_hv(const char* prefix, const char16_t* text);
bool HasPrefix_hv(const char16_t* prefix, const char16_t* text);
// 8-bit only; both must be non-null.
bool HasSuffix_hv(const char* suffix, const char* text);
// Compares at most n characters ignoring case: 0 when they agree (or both
// end together first), else 1 or -1 by the first difference (a text that
// ends first is smaller).  Both must be non-null.
int ComparePrefixInsens_hv(const char* a, const char* b, int n);
int ComparePrefixInsens_hv(const char16_t* a, const char* b, int n);
int ComparePrefixInsens_hv(const char16_t* a, const char16_t* b, int n);
bool HasPrefixInsens_hv(const char* prefix, const char* text);
// Ignoring case and the characters that are skipped: for 8-bit text every
// byte outside '!'..'~', for 16-bit text the blank, units 1-31 and 127.
bool HasPrefixInsensSkipNonprinting_hv(const char* prefix, const char* text);
bool HasPrefixInsensSkipNonprinting_hv(const char16_t* prefix, const char* text);
bool HasPrefixInsensSkipNonprinting_hv(const char* prefix, const char16_t* text);
bool HasPrefixInsensSkipNonprinting_hv(const char16_t* prefix, const char16_t* text);

// ---- Substring search ------------------------------------------------------
// Each returns the first character of the match inside `text`, or null.

// Exact.  Null for a null text, the text itself for an empty sought text; a
// marked sought text is never found in an 8-bit text.
const char* FindSubstr_hv(const char* sought, const char* text);
const char16_t* FindSubstr_hv(const char* sought, const char16_t* text);
const char16_t* FindSubstr_hv(const char16_t* sought, const char16_t* text);
// The text's characters are lowered before comparison; `sought` must already
// be lower case.
const char* FindSubstrInsens_hv(const char* sought, const char* text);
const char16_t* FindSubstrInsens_hv(const char* sought, const char16_t* text);
const char16_t* FindSubstrInsens_hv(const char16_t* sought, const char16_t* text);
// The first occurrence lying wholly within [first, last).
const char* FindSubstrBE(const char* first, const char* last, const char* sought);
const char16_t* FindSubstrBE(const char16_t* first, const char16_t* last, const char16_t* sought);
// Search of [start, end) with options; `backward` visits candidates from the
// last one.  Whole words are bounded by characters that are neither
// alphanumeric nor '_' (or, with spaceDelimited, by white space).
const char* SearchText(const char* start, const char* end, const char* sought, bool ignoreCase,
                       bool wholeWord, bool spaceDelimited, bool backward);
const char16_t* SearchText(const char16_t* start, const char16_t* end, const char16_t* sought,
                           bool ignoreCase, bool wholeWord, bool spaceDelimited, bool backward);

// ---- Characters and counts -------------------------------------------------

int FindOneOfChars_hv(const char* text, const char* set);      // index or -1
int FindOneOfCharsRev(const char* text, const char* set);      // last index or -1
bool ContainsAnyCharFrom_hv(const char* text, const char* set);
// The first white-space character, or the terminator.
const char* FindFirstSpaceInStr_hv(const char* text);
// The first '"' in [p, end), stepping over a backslash and the character
// after it; a position at or after `end` when there is none.
const char* FindNextQuote(const char* p, const char* end);
int CountOccurrencesChar_hv(const char* text, char c);
// Non-overlapping occurrences within the first textLen bytes (-1: strlen).
int CountOccurrences_hv(const char* sought, int soughtLen, const char* text, int textLen);

// ---- Tests -----------------------------------------------------------------

bool IsWhitespaceOnly_hv(const char* text);
bool IsWhitespaceOnly_hv(const char16_t* text);
bool HasNonPrintingChar_hv(const char* text);
bool HasNonPrintingChar_hv(const char16_t* text);
// Fewer than n characters, measured no further than n.
bool IsStrShorterThan_hv(const char* text, int n);
bool IsStrShorterThan_hv(const char16_t* text, int n);
bool IsLowerCase_hv(const char* text);
bool IsLowerCase_hv(const char16_t* text);

// The 16-bit lowering rule for one unit.
char16_t LowerUnit16_hv(char16_t u);
