// Number formats and printing: the number format and printer used for every
// floating value the library writes, integer, hexadecimal and character
// printers, memory amounts, ordinals, joined arrays, times and dates, and the
// bound on what printf produces.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <type_traits>

class strin_hv;
struct Enviro_hv;

extern const char HexToAsciiArrUpper_hv[17];
extern const char HexToAsciiArrLower_hv[17];
extern const char* HexToAsciiArr_hv;        // the table in use (lower case by default)
extern char CharSlashNamesArr[256][4];      // backslash form of each byte in quoted text
extern char CharNamesArr_hv[256][4];        // printable name of each byte for messages
extern unsigned char CharFromNameArr_hv[256];   // meaning of the byte after a backslash
extern unsigned char AsciiToHexArr_hv[103];     // value of a hexadecimal digit character
extern const char LabelDigits[61];
extern const char* const OrdinalStrs[11];
extern const char* const OrdinalStrsNumeric[11];
extern const char* ObjNames_hv[9];
extern bool Show_memory_amounts_in_mebibytes_pref;

// ---- Number format ----
struct NumFormat_hv {
    int32_t sigDigits;      // significant digits, at least 1; 32767 stands for 5
    int32_t maxWidth;       // most characters, sign included; 0 no limit
    int32_t notation;       // 0 fixed; 1 exponent beyond -4..6; 2 beyond -3..4; 3 always exponent
    bool removeNoise;       // clean rounding noise from the last three digits
    bool allIntDigits;      // in fixed form, keep every integer digit exact
    bool keepZeros;         // keep trailing zeros of the significant digits
    bool zeroPlus;          // kept for other formats; no effect on the text
    int32_t align;          // 0 left, 1 right, 2 centred
    int32_t padWidth;       // pad with blanks to at least this many characters
};

extern const NumFormat_hv RegularDblNF_hv;     // 12 digits, notation 2
extern const NumFormat_hv RegularFloatNF_hv;   // 6 digits, notation 2
extern const NumFormat_hv ExtraFloatNF_hv;     // 7 digits, notation 2, noise removed

// Writes the text of `num` by `format` into `buf` of `size` bytes and returns
// `buf`.  When the number's text cannot fit the buffer it is written as "*";
// padding is cut to the buffer.  A non-finite `num` fails an assertion.
char* PrintNumber_hv(char* buf, int size, double num, const NumFormat_hv& format);
template <int N>
inline char* PrintNumber_hv(char (&buf)[N], double num, const NumFormat_hv& format) {
    return PrintNumber_hv(buf, N, num, format);
}
// Appends the text of `num` to `s`.
strin_hv& PrintNumber_hv(strin_hv& s, double num, const NumFormat_hv& format);

// ---- Integers ----
// Decimal text of n, NUL-terminated; returns the number of characters.
// `out` holds 12 characters for an int, 21 for a 64-bit value.
int sprint_int_hv(char* out, int n);
int sprint_int_hv(char* out, long long n);
int sprint_int_hv(char16_t* out, int n);
int sprint_int_hv(char16_t* out, long long n);

// Hexadecimal digits of one value through HexToAsciiArr_hv, no terminator;
// returns the count.  32-bit values give 8 digits, 64-bit values and pointers
// 16; the terse pointer form gives two digits for each byte from the highest
// non-zero one down (at least one byte).
template <bool Terse, bool Unused, typename C, typename V>
int PrintHex(C* out, V value) {
    uint64_t v;
    int bytes;
    if constexpr (std::is_pointer_v<V>) { v = (uint64_t)(uintptr_t)value; bytes = (int)sizeof(void*); }
    else { v = (uint64_t)value; bytes = (int)sizeof(V); }
    if constexpr (sizeof(V) == 4) v &= 0xFFFFFFFFull;
    if constexpr (Terse) {
        bytes = 1;
        while (bytes < 8 && (v >> (8 * bytes)) != 0) ++bytes;
    }
    int n = 2 * bytes;
    for (int i = n - 1; i >= 0; --i) {
        out[i] = (C)HexToAsciiArr_hv[v & 0xF];
        v >>= 4;
    }
    return n;
}

// Two hexadecimal digits per byte of `n` bytes into `out` of `size`
// characters.  Spaced: a blank between bytes and a second blank after every
// eighth byte.  Terminated: a NUL follows.  Stops at a whole byte when the
// room runs out; returns the characters written, NUL not counted.
template <bool Terminated, bool Spaced, typename C>
int PrintHexBytes(C* out, int size, const void* bytes, int n) {
    const unsigned char* b = (const unsigned char*)bytes;
    int room = size - (Terminated ? 1 : 0);
    int k = 0;
    for (int i = 0; i < n; ++i) {
        int need = 2 + ((Spaced && i > 0) ? ((i % 8 == 0) ? 2 : 1) : 0);
        if (k + need > room) break;
        if (Spaced && i > 0) {
            out[k++] = (C)' ';
            if (i % 8 == 0) out[k++] = (C)' ';
        }
        out[k++] = (C)HexToAsciiArr_hv[b[i] >> 4];
        out[k++] = (C)HexToAsciiArr_hv[b[i] & 0xF];
    }
    if (Terminated && size > 0) out[k] = 0;
    return k;
}

// "%p" of p in `buf` (20 characters); returns a pointer past the leading 'x'
// and '0' characters.
const char* PrintPointerTerse(const void* p, char* buf);
// A byte count as text ("999 bytes", "1.536 KB"), in `buf` of 20 characters.
char* PrintMemAmount(double amount, char* buf);

// ---- Characters ----
struct FmtCharName {
    int ch;
    explicit FmtCharName(int c) : ch(c) {}
    void print(strin_hv& s) const;
};
strin_hv& operator<<(strin_hv& s, FmtCharName c);
inline const char* CharName_hv(unsigned char ch) { return CharNamesArr_hv[ch]; }
inline const char* charname_hv(unsigned char ch) { return CharSlashNamesArr[ch]; }
char GetCharForDigit_hv(int x);
char GetCharForDigitBaseN(int x);

// ---- Ordinals ----
inline constexpr int BUF_GetOrdinalStr = 14;
// The ordinal of nn itself: "zeroth", "first", ... "tenth", then "11th",
// "21st", "112th"; `buf` holds BUF_GetOrdinalStr characters.
const char* GetOrdinalStr_0_Based_hv(int nn, char* buf);
const char* GetOrdinalStrNumeric_0_Based_hv(int nn, char* buf);

// ---- Arrays ----
template <bool Bounded>
char* PrintArrInt(char* buf, int bufLen, const int* values, int n, const char* sep);
template <>
char* PrintArrInt<true>(char* buf, int bufLen, const int* values, int n, const char* sep);
void PrintArrDbl_hv(strin_hv& s, const double* values, int n, const char* sep,
                    const char* sepUndef, const char* fmt);
// Join strings with `sep` into `dest` of `destSize` units (cut to fit); returns
// the position of the terminating NUL.
char* PrintArrStrs_hv(char* dest, int destSize, const char* const* strs, int n, const char* sep);
char16_t* PrintArrStrs_hv(char16_t* dest, int destSize, const char* const* strs, int n, const char16_t* sep);
char* PrintArrStrsRepl_hv(char* dest, int destSize, const char* const* strs, int n, char sep,
                          const char* repl_sep);
char16_t* PrintArrStrsRepl_hv(char16_t* dest, int destSize, const char* const* strs, int n, char sep,
                              const char* repl_sep);

// ---- Time ----
char* PrintCurrentTime(char* buf);      // 9 characters
char* PrintCurrentDate(char* buf);      // 9 characters
size_t PrintLocalTime(char* buf, size_t size, const char* fmt, time_t time);
size_t PrintUtcTime(char* buf, size_t size, const char* fmt, time_t time);

// An upper bound on the characters printf would produce, or -1 when unknown.
int MaxCharsToPrint_hv(const char* fmt, va_list args);
int MaxCharsToPrint_hv(const char16_t* fmt, va_list args);

int InitPrint(bool start, int phase, struct Enviro_hv* env);
