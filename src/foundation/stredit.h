// Editing of NUL-terminated texts in caller buffers: substitution, line
// ends, tabs and word wrap, case, non-printing characters, cutting to a
// length, trailing zeros and numbers, suffixes and tokens.
//
// Every function that writes into a separate destination takes the size of
// that destination (bytes for 8-bit text, units for 16-bit text, the
// terminator included) and cuts its result to fit: nothing is written past
// it.  "In place" means the destination may be the source.  An 8-bit form
// given a marked UTF-16 text (bytes 0xFF 0xFE first) hands the whole buffer,
// marker included, to its 16-bit form, so the result is again marked; such
// buffers must be 2-byte aligned.
#pragma once
#include <cstdarg>
#include <cstddef>

// ---- Substitution ----------------------------------------------------------

void SubstCharWithChar_hv(char* text, char from, char to);                 // in place
// Copies with every `from` written as `to`; in place allowed.  Returns
// false when the result had to be cut.
bool SubstCharWithChar_hv(char* dst, int dstSize, const char* src, char from, char to);
// Copies with each byte found at index i of fromSet written as toSet[i].
bool SubstCharsWithChars(char* dst, int dstSize, const char* src, const char* fromSet, const char* toSet);
// Copies with every `c` written as the text `repl`; not in place.  Returns
// the position of the terminator written.  The 8-bit form refuses a marked
// source; the mixed form widens the bytes (a marked source: its units).
char* SubstCharWithStr_hv(char* dst, int dstSize, const char* src, char c, const char* repl);
char16_t* SubstCharWithStr_hv(char16_t* dst, int dstSize, const char16_t* src, char16_t c,
                              const char16_t* repl);
char16_t* SubstCharWithStr_hv(char16_t* dst, int dstSize, const char* src, char c, const char16_t* repl);
// Copies with every occurrence of `sought` written as the byte `c`.
bool SubstStrWithChar_hv(char* dst, int dstSize, const char* src, const char* sought, char c);
// In place in a buffer of `size` bytes: replaces every occurrence of
// `sought` (non-overlapping, from the left) by `repl`.  Returns the number
// replaced, or -3 when the result would not fit (text unchanged).
int SubstStrWithStr_hv(char* text, int size, const char* sought, const char* repl);

// ---- Line ends -------------------------------------------------------------

// CR LF becomes LF (a lone CR stays); in place allowed.  Returns the new
// length (in units for 16-bit text, a marker unit included).
int ConvertWinToUnixLineEnds_hv(char* dst, int dstSize, const char* src);
int ConvertWinToUnixLineEnds_hv(char16_t* dst, int dstSize, const char16_t* src);
// Every CR becomes LF; in place allowed.  Returns the new length.
int ConvertMacToUnixLineEnds_hv(char* dst, int dstSize, const char* src);
int ConvertMacToUnixLineEnds_hv(char16_t* dst, int dstSize, const char16_t* src);
// Every LF becomes CR LF (also one already after a CR); not in place.
// Returns the position of the terminator written.
char* ConvertUnixToWinLineEnds_hv(char* dst, int dstSize, const char* src);
char16_t* ConvertUnixToWinLineEnds_hv(char16_t* dst, int dstSize, const char16_t* src);
char16_t* ConvertUnixToWinLineEnds_hv(char16_t* dst, int dstSize, const char* src);

// ---- Layout ----------------------------------------------------------------

// Every run of blanks becomes one tab; in place allowed.
bool TabifyString_hv(char* dst, int dstSize, const char* src);
bool TabifyString_hv(char16_t* dst, int dstSize, const char16_t* src);
// In place: turns white space into LF so that lines stay within
// maxLineLen characters where a blank allows; words are never split.
void PutLineBreaksForWordWrap_hv(char* text, int maxLineLen);
// Copies at most n characters and a terminator (dst holds n + 1), each run
// of non-printing characters becoming one blank (none after a blank).
void NonPrintingCharsToSpace_hv(const char* src, char* dst, int n);
void NonPrintingCharsToSpace_hv(const char16_t* src, char16_t* dst, int n);

// ---- Case ------------------------------------------------------------------

void ToLowerCase_hv(char* text);                                  // in place
void ToLowerCase_hv(char16_t* text);                              // 16-bit lowering rule
bool ToLowerCase_hv(char* dst, int dstSize, const char* src);     // 8-bit copy
void ToUpperCase_hv(char* text);
// In each word, the first character that is not punctuation goes to upper case.
void CapitalizeStr_hv(char* text);

// ---- Lengths, cutting and copying ------------------------------------------

int StrLenLimited_hv(const char* text, int limit);
// The first n bytes of `text` cut back to a whole character: n, less the
// bytes of a UTF-8 sequence those n hold only the start of.  Reads only
// text[0..n).  Every 8-bit cut of a text goes through it, so that no
// result ends inside a character.
int Utf8WholeLen_hv(const char* text, int n);
int StrLenLimited_hv(const char16_t* text, int limit);     // after one leading U+FEFF
int NumCharsInLimited(const char* text, int limit);       // units of a marked text
// Cuts to at most len characters (units after the marker of a marked text).
char* ShortenStr_hv(char* text, int len);
// Copies at most maxlen characters and a terminator: dst holds maxlen + 1
// bytes, or 2 x maxlen + 2 for a marked text (whose marker unit counts).
int CopyStrLimited_hv(char* dst, const char* src, int maxlen);
// Copies at most maxChars bytes and a NUL; a longer text ends in "...".
int CopyStrTruncDDD_hv(char* dst, const char* src, int maxChars);
// `text` when it has at most maxChars characters, else `buf` (maxChars + 1
// bytes) holding it cut with "...".
const char* TruncStr_hv(const char* text, int maxChars, char* buf);
// A new array (delete[]) holding a then b.
char* ConcatStrs_hv(const char* a, const char* b);
// Writes `over` laid on the start of `base`: max of the two lengths, cut to
// dstSize, without a terminator.  Returns the bytes written.
int OvStrings_hv(char* dst, int dstSize, const char* over, const char* base);

// ---- Numbers and tokens ----------------------------------------------------

// Drops the zeros after the last significant digit of a decimal number, and
// the point when nothing follows it: 2.500 -> 2.5, 3.000 -> 3, 1200 stays.
void RemoveTrailingZeros_hv(char* text);
// The number formed by the digits at the very end (-1 when none); *posn
// gets where they start (the length when none).
int GetNumAtStrEnd_hv(const char* text, int* posn);
int RemoveNumericSuffix(char* text);                      // 1 when removed
int RemoveSuffix(char* text, const char* suffix);         // 1 when removed
// Copies the next identifier (letters, digits, '_'; at most 30 kept) into
// buf (31 bytes); returns the position just after the whole identifier.
const char* gettoken_hv(char* buf, const char* text);

// ---- Formatting ------------------------------------------------------------

// Formats as vsnprintf does, except that no text is cut inside a UTF-8
// character: a %s cut by its precision (`%.40s`, `%.*s`) keeps whole
// characters, and so does a result cut to `size`.  Returns the length of
// the whole result (the precision's cuts made), as vsnprintf does; `buf`
// may be null when `size` is 0.  %n writes nothing back.
int Vsnprintf8_hv(char* buf, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
int Snprintf8_hv(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
