// Character encodings: UTF-8, UTF-16 (marked by the bytes 0xFF 0xFE) and ASCII.
//
// A "marked" text is a char* whose first two bytes are 0xFF 0xFE; UTF-16
// units in little-endian order follow, ended by a zero unit.
#pragma once
#include <cstddef>
#include <cstdint>

// The encoding of a block of bytes.
enum CharEncodingEN {
    ASCII_ENCODING = 0,         // plain ASCII
    UTF8_ENCODING = 1,          // UTF-8 with at least one non-ASCII character
    UTF16LE_ENCODING = 2,       // begins FF FE
    UTF16BE_ENCODING = 3,       // begins FE FF
    INVALID_UTF8_ENCODING = 4   // not valid UTF-8
};

// Result of the UTF-16 to UTF-8 conversion.
enum RetEN { RET_DONE = 0, RET_ROOM_EXHAUSTED = -5, RET_HIGH_SURROGATE_AT_END = -10 };

extern const unsigned char NumBytesInUtf8Table[256];
extern const unsigned char ByteMark[5];

// Holder of one array that it frees (delete[]) when given another and when
// destroyed.
template <class T>
class arx {
    T* p_ = nullptr;
public:
    arx() = default;
    explicit arx(T* p) : p_(p) {}
    ~arx() { delete[] p_; }
    arx(const arx&) = delete;
    arx& operator=(const arx&) = delete;
    arx& operator=(T* p) { if (p != p_) { delete[] p_; p_ = p; } return *this; }
    T* get() const { return p_; }
    operator T*() const { return p_; }
    T* release() { T* p = p_; p_ = nullptr; return p; }
};

inline bool IsMarkedUtf16_hv(const char* text) {
    return text && (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE;
}

// ---- UTF-8 ----
// Decodes the character at p and advances p past it; 0 at the terminator (p
// stays).  Every malformed sequence (stray continuation byte, over-long form,
// surrogate, value above U+10FFFF, truncated sequence) gives U+FFFD.
char32_t GetNextChar_hv(const char*& p);
char32_t GetNextChar_hv(const char* text, int& pos);
// Writes the UTF-8 bytes of cp; returns their number (0, nothing written,
// above U+10FFFF).
int PutNextChar_hv(char*& p, char32_t cp);
int NumBytesInUtf8_hv(char32_t cp);
int NumBytesInUtf8_hv(const char16_t* text);
CharEncodingEN FindCharEncoding(const char* bytes, int len);

// ---- UTF-16 to UTF-8 and back ----
// Converts exactly n units into at most room bytes; no terminator.
RetEN ToUtf8FromUtf16_hv(char* dst, int room, const char16_t* src, int n);
// Converts a whole zero-ended UTF-16 text (terminator included) to UTF-8; `dst`
// holds 4 bytes per unit counted with the terminator.  Returns strlen(dst).
int To_Utf8_From_Utf16_hv(char* dst, const char16_t* src);
// The same into a buffer of `size` bytes (size >= 1); the text is cut at a
// whole character when it does not fit.  Returns strlen(dst).
int To_Utf8_From_Utf16_hv(char* dst, int size, const char16_t* src);
char32_t To_Utf32_From_Utf16_Pair(char16_t hi, char16_t lo);
void FixUnicodeByteOrder_hv(char* text);
void ToUtf16FromAscii(char16_t* dst, const char* src, int len);
void ToUnicodeFromAscii_hv(char16_t* dst, const char* src);
const char16_t* ToUnicode_hv(const char* text, arx<char16_t>& holder);
char16_t* ToUnicode_hv(char* text, arx<char16_t>& holder);

// ---- UTF-16 to 8-bit ----
void ToAsciiFromUnicode_hv(char* dst, const char16_t* src);
void ToAsciiFromUnicode_hv(char* dst, const char16_t* src, int n);
void ToBytesFromUnicode(char* dst, int size, const char16_t* src);
void ToAsciiFromUnicodeApprox_hv(char* dst, const char16_t* src, char repl);
char* ToAsciiFromUnicodeApprox_hv(char* dst, const char16_t* src);
char* ToAsciiFromUnicodeApprox_hv(char* dst, const char16_t* src, int n);
char* NewStr8FromUnicode_hv(const char16_t* src);

// ---- Non-ASCII detection ----
bool HasNonAsciiChar_hv(const char* text);
bool HasNonAsciiChar_hv(const char16_t* text);
bool HasNonAsciiChar_hv(const char16_t* p, const char16_t* end);
int FindNonAsciiCharPosn_hv(const char* text);
int FindNonAsciiCharPosn_hv(const char16_t* text);
int FindNonAsciiCharPosn_hv(const char16_t* p, const char16_t* end);
int FindNonAsciiCharPosnV(const char* text);
char32_t FindNonAsciiChar_hv(const char* text);
char32_t FindNonAsciiChar_hv(const char16_t* text);
char32_t FindNonAsciiChar_hv(const char16_t* p, const char16_t* end);

// ---- Sizes and copies ----
int GetNumBytesIn_hv(const char* text);
int GetNumBytesIn_hv(const char16_t* text);
int GetNumBytesUsed_hv(const char* text);
// A copy (delete[] to free) of a text read to its own end and never past
// `size` bytes: an 8-bit text up to its NUL, a marked UTF-16 text in whole
// units up to its zero unit.  The copy ends with three zero bytes, a whole
// zero unit wherever it is read from.  A piece of a file gives its length as
// `size`; only a text handed over whole (a host's text, or a copy the
// library made) may be copied without one.  Null for null.
char* DupStr_hv(const char* text, size_t size);
char* DupStr_hv(const char* text);              // whole: DupStr_hv(text, SIZE_MAX)
char16_t* DupStr_hv(const char16_t* text);      // delete[] to free
const char16_t* wcschr_my_hv(const char16_t* text, char16_t c);

// ---- Case ----
char16_t My_towlower(char16_t ch);
