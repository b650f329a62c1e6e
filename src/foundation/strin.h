// Growable 8-bit text (start, end of text, end of room).  A text that begins
// with the bytes 0xFF 0xFE holds UTF-16 after them; appending one through
// add(const char*) converts it to UTF-8.  The terminating NUL is written on
// request and not counted.
//
// Only a text handed over whole by its owner (a host's text, a message) may
// be read by its first bytes: a marked text is read in 16-bit units to its
// zero unit, which lies past the end of an 8-bit text that merely begins with
// those bytes.  A piece the library cuts out of another text (an extension, a
// file name, the tail of a path, an item of a list) or reads from a file or
// a memory block is 8-bit text of a known length: it goes in through
// add8(text), add(text, n) or strin_hv(text, n), which never look at its
// first bytes.
// strinu is the 16-bit counterpart.  Both keep the three-pointer layout of
// vect3_hv and grow by its rule.
#pragma once
#include <cstdarg>
#include <cstddef>
#include "foundation/vect3.h"

struct color4_hv;

class strin_hv {
public:
    char* start = nullptr;
    char* endText = nullptr;
    char* endRoom = nullptr;

    strin_hv() = default;
    // A copy of the 8-bit text up to its first zero byte (never read as
    // UTF-16, whatever its first bytes); null gives no buffer.
    explicit strin_hv(const char* text);
    // A copy of exactly the `n` bytes at `text`, as 8-bit text.
    strin_hv(const char* text, int n);
    ~strin_hv();
    strin_hv(const strin_hv&) = delete;
    strin_hv& operator=(const strin_hv&) = delete;

    int num() const { return (int)(endText - start); }
    int length() const { return num(); }
    int capacity() const { return (int)(endRoom - start); }
    bool empty() const { return endText == start; }
    const char* data() const { return start; }
    void clear() { endText = start; }
    void setLength(int n) { endText = start + n; }

    // Buffer growth (the vector growth rule).
    void realloc_(int n);
    void reallocX_(int n);
    void reserveMore(int n) { if (endRoom - endText < n) reallocX_(n - (int)(endRoom - endText)); }
    // Makes room for `more` bytes past the text; when short, grows by the
    // growth rule for the shortfall plus `extra`.  When the buffer moves, the
    // old one is returned (else null): the caller lets it go as strin.cpp's appends do
    // (wiped first for a marked text, see wipetext.h) once it has read from it.
    char* makeRoom(int more, int extra);
    // Makes the text a copy of other's; the room becomes exactly other's
    // length when it is smaller.
    strin_hv& copy(const strin_hv& other);

    char* getCStr();          // NUL-terminated (not counted); never null
    char* giveCStr();         // hands the buffer to the caller (delete[])

    // A text handed over whole: one that begins 0xFF 0xFE is UTF-16 up to its
    // zero unit and is appended as UTF-8; any other is appended up to its NUL.
    strin_hv& add(const char* text);
    strin_hv& add(const strin_hv& other);
    strin_hv& add(const char* text, int n);        // exactly n bytes, as 8-bit text
    strin_hv& add8(const char* text);               // up to its NUL, as 8-bit text
    strin_hv& add(int n);
    strin_hv& add(double x);
    strin_hv& addch(char c, int n = 1);
    strin_hv& addSpacesTo(int col);
    strin_hv& addUnicode(const char16_t* text);
    strin_hv& addConvertingWhitespaceToBlanks(const char* text);
    strin_hv& addUrlEncoded(const char* text, int len);
    strin_hv& addQuoted(const strin_hv& s);
    strin_hv& addQuoted(const char* text);
    strin_hv& addEscapingControlChars(const char* text);
    strin_hv& addHTML(const char16_t* text, int n);
    strin_hv& addSpecial(float x);
    // addHex(*this, color) of core/fonts.h ('#' and six hexadecimal digits),
    // defined beside it.
    strin_hv& addHex(const color4_hv& color);
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int printf(int maxlen, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int vprintf(const char* format, va_list args);
    int vprintf(int maxlen, const char* format, va_list args);

    // The number at the start of the text, read by StrinToDouble_hv or by
    // StrinToDoubleStd_hv (foundation/numparse.h); `end` may be null.
    double toDouble(const char** end = nullptr) const;
    double toDoubleStd(const char** end = nullptr) const;

    bool hasSuffixIndex(int* posn) const;
    int convertUnixToWinLineEnds();
    int replaceCharWithStr(char c, const char* repl);
    void replace(const char* from, const char* to);

private:
    strin_hv& addBytes(const char* p, long long n);
    int formatInto(long long size, const char* format, va_list args);
};

char* DupStr_hv(const strin_hv& s);
// A copy of the first `len` bytes of `text` (of all of it, up to its NUL, when
// `len` is negative), ended with three zero bytes (so a copy that begins
// with the UTF-16 marker bytes still holds a whole zero unit).  Made with
// new[] (delete[] frees it);
// null for a null text.  The bytes are copied as they are, 8-bit or not.
char* NewStrCopy_hv(const char* text, long long len = -1);
// Copies `src` into `dst`, a buffer of `size` bytes, cut to fit and always
// ended (nothing is written when `size` is 0): a marked UTF-16 text is cut at
// a whole unit (see Utf16UnitBytes_hv) and ended with a 16-bit zero, any
// other text with a NUL.  A null `src` gives the empty text.  Returns the
// bytes copied, the ending not counted.
size_t CopyStrCut_hv(char* dst, size_t size, const char* src);
// The bytes taken by the units of a marked UTF-16 text, `units` pointing just
// past its marker: whole units up to its 16-bit zero unit, and at most
// `limit` bytes.  A text that begins with the marker bytes must end with a
// whole zero unit (or be bounded by `limit`); an 8-bit text that may begin
// with them is read through the 8-bit paths (add8, lengths) instead.
size_t Utf16UnitBytes_hv(const char* units, size_t limit);
// The placeholder that stands for a marked UTF-16 text inside 8-bit messages:
// "~~~", with "\r\n" or "\r" after it when the text's last unit is a line
// feed or a return.  The text is read to its zero unit, and at most `size`
// bytes (marker included) when `size` is given.
const char* NoUni(const char* text, size_t size = (size_t)-1);
int SPrintf(char* buf, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int SnPrintf(char* buf, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Growable 16-bit text over vect3_hv<char16_t>; it grows one unit at a time
// by the growth rule and frees its buffer when destroyed.
class strinu : public vect3_hv<char16_t> {
public:
    strinu() = default;
    ~strinu() { freeArr(); }
    strinu(const strinu&) = delete;
    strinu& operator=(const strinu&) = delete;

    int length() const { return num(); }
    strinu& add(char16_t c);
    strinu& add(const char16_t* text);             // up to its zero unit
    strinu& add(const char16_t* text, int n);      // exactly n units
    char16_t* getCStr();      // a zero unit past the text (not counted); never null
    char16_t* giveCStr();     // hands the buffer to the caller (delete[])
};
