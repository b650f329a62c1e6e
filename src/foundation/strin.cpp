// Growable strings: appends of texts, numbers and encoded text, the printf
// that sizes its own room, whole-string edits, and the bounded formatters.
#include "foundation/strin.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/varargs.h"
#include "foundation/numparse.h"
#include "foundation/unicode.h"
#include "foundation/wipetext.h"
#include "textio/Print.h"
#include "foundation/stredit.h"

void (*TextBufferFreedHook_hv)(const char* buffer, size_t room) = nullptr;

namespace {

// The texts marked on this thread (WipingText_hv); a text destroyed while
// marked leaves a null entry, which its WipingText_hv removes.  The count of
// entries, a plain number, spares every other text's free a look at the list.
thread_local std::vector<const strin_hv*> WipingTexts;
thread_local int NumWipingTexts = 0;

// Zeroes n bytes in a way the compiler may not drop as a dead store.
void Wipe(char* p, size_t n) {
    if (!p || n == 0) return;
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

// Frees a buffer of `room` bytes that `owner` has let go: wiped first when
// the owner is marked, then shown to the hook.
void LetGo(const strin_hv& owner, char* p, long long room) {
    if (!p) return;
    if (room > 0 && NumWipingTexts > 0 && IsWipingText_hv(owner)) Wipe(p, (size_t)room);
    if (TextBufferFreedHook_hv) TextBufferFreedHook_hv(p, room > 0 ? (size_t)room : 0);
    VectFreeArr_hv(p);
}

const char UpperHex[] = "0123456789ABCDEF";

inline bool IsMarked(const char* p, long long len) {
    return len >= 2 && (unsigned char)p[0] == 0xFF && (unsigned char)p[1] == 0xFE;
}

// The hexadecimal digits in use for hexadecimal printers (lower case until
// start-up reads the setting).
inline const char* HexDigits() {
    return HexToAsciiArr_hv ? HexToAsciiArr_hv : HexToAsciiArrLower_hv;
}

// Makes room (strin_hv::makeRoom) and lets the buffer it replaced go when
// it goes out of scope, after the append has read what it needed from it.
struct OldBuffer {
    const strin_hv& s;
    long long room;
    char* p;
    OldBuffer(strin_hv& text, int more, int extra) : s(text), room(text.capacity()), p(text.makeRoom(more, extra)) {}
    OldBuffer(const strin_hv& text, char* old, long long oldRoom) : s(text), room(oldRoom), p(old) {}
    ~OldBuffer() { LetGo(s, p, room); }
    OldBuffer(const OldBuffer&) = delete;
    OldBuffer& operator=(const OldBuffer&) = delete;
};

// Encoders write through a sink twice: once to count the bytes, once to
// write them into room grown exactly once.
struct CountSink {
    long long n = 0;
    void put(char) { ++n; }
    void put(const char*, int k) { n += k; }
};
struct WriteSink {
    char* p;
    void put(char c) { *p++ = c; }
    void put(const char* s, int k) { std::memcpy(p, s, (size_t)k); p += k; }
};

template <class F>
void AppendEncoded(strin_hv& s, F&& encode) {
    CountSink count;
    encode(count);
    if (count.n > (long long)INT_MAX - s.num()) ThrowRept(VecOver_rept_hv);
    OldBuffer old(s, (int)count.n, 0);
    WriteSink w{s.endText};
    encode(w);
    s.endText = w.p;
}

// The quoted-text form of one byte.
template <class Sink>
inline void PutQuotedByte(Sink& out, unsigned char b) {
    static const char named[] = "btnvfr";       // bytes 8 to 13
    if (b == '"' || b == '\\') {
        out.put('\\');
        out.put((char)b);
    } else if (std::isprint(b)) {
        out.put((char)b);
    } else if (b >= 8 && b <= 13) {
        out.put('\\');
        out.put(named[b - 8]);
    } else {
        out.put('\\');
        out.put(UpperHex[b >> 4]);
        out.put(UpperHex[b & 15]);
    }
}

template <class Sink>
void PutQuoted(Sink& out, const char* p, long long n) {
    out.put('"');
    for (long long i = 0; i < n; ++i) PutQuotedByte(out, (unsigned char)p[i]);
    out.put('"');
}

// Decimal digits of a non-negative code.
template <class Sink>
inline void PutDecimal(Sink& out, unsigned long v) {
    char buf[24];
    int k = 0;
    do { buf[k++] = (char)('0' + v % 10); v /= 10; } while (v);
    while (k) out.put(buf[--k]);
}

}  // namespace

// ---- Construction and buffer ------------------------------------------------

strin_hv::strin_hv(const char* text) {
    if (!text || !text[0]) return;
    size_t n = std::strlen(text);
    if (n >= (size_t)INT_MAX - 1) ThrowRept(VecOver_rept_hv);
    start = VectNewArr_hv<char>((int)n + 1);
    std::memcpy(start, text, n + 1);
    endText = start + n;
    endRoom = start + n + 1;
}

strin_hv::strin_hv(const char* text, int n) {
    if (!text || n <= 0) return;
    if (n >= INT_MAX - 1) ThrowRept(VecOver_rept_hv);
    start = VectNewArr_hv<char>(n + 1);
    std::memcpy(start, text, (size_t)n);
    start[n] = 0;
    endText = start + n;
    endRoom = start + n + 1;
}

strin_hv::~strin_hv() {
    // A text still marked is wiped here; its mark is left with nothing to wipe.
    bool marked = false;
    if (NumWipingTexts > 0)
        for (const strin_hv*& t : WipingTexts)
            if (t == this) {
                t = nullptr;
                marked = true;
            }
    if (marked) Wipe(start, (size_t)capacity());
    LetGo(*this, start, capacity());
}

void strin_hv::realloc_(int n) {
    const long long room = capacity();
    char* old = nullptr;
    Vect3Realloc_hv(start, endText, endRoom, n, &old);
    LetGo(*this, old, room);
}

void strin_hv::reallocX_(int n) {
    const long long room = capacity();
    char* old = nullptr;
    Vect3ReallocX_hv(start, endText, endRoom, n, &old);
    LetGo(*this, old, room);
}

char* strin_hv::makeRoom(int more, int extra) {
    int freeRoom = (int)(endRoom - endText);
    if (more <= freeRoom) return nullptr;
    long long ask = (long long)more - freeRoom + extra;
    if (ask > INT_MAX) ThrowRept(VecOver_rept_hv);
    char* old = nullptr;
    Vect3ReallocX_hv(start, endText, endRoom, (int)ask, &old);
    return old;
}

strin_hv& strin_hv::copy(const strin_hv& other) {
    if (this == &other) return *this;
    int n = other.num();
    if (capacity() < n) {
        endText = start;
        realloc_(n);
    }
    if (n > 0) std::memcpy(start, other.start, (size_t)n);
    endText = start + n;
    return *this;
}

char* strin_hv::getCStr() {
    // A text that begins with the UTF-16 marker bytes is ended with three
    // zero bytes, so that it holds a whole zero unit whatever its length.
    int need = IsMarked(start, num()) ? 3 : 1;
    if (endRoom - endText < need) reallocX_(1);     // the one-more growth step
    if (endRoom - endText < need) reallocX_(need - (int)(endRoom - endText));
    for (int i = 0; i < need; ++i) endText[i] = 0;
    return start;
}

char* strin_hv::giveCStr() {
    char* p = getCStr();
    start = endText = endRoom = nullptr;
    return p;
}

// ---- Appending ----------------------------------------------------------------

strin_hv& strin_hv::addBytes(const char* p, long long n) {
    if (n <= 0) return *this;
    if (n <= endRoom - endText) {          // fits: no growth
        std::memcpy(endText, p, (size_t)n);
        endText += n;
        return *this;
    }
    if (n > (long long)INT_MAX - num()) ThrowRept(VecOver_rept_hv);
    OldBuffer old(*this, (int)n, 1);     // p may lie in the old buffer
    std::memcpy(endText, p, (size_t)n);
    endText += n;
    return *this;
}

strin_hv& strin_hv::add(const char* text) {
    if (!text) return *this;
    if (IsMarked(text, text[0] ? 2 : 0)) {
        // Read by the rule for texts handed over whole (Utf16UnitBytes_hv),
        // converted from an aligned copy of the units.
        size_t nbytes = Utf16UnitBytes_hv(text + 2, (size_t)-1);
        std::unique_ptr<char16_t[]> copy(new char16_t[nbytes / 2 + 1]);
        std::memcpy(copy.get(), text + 2, nbytes);
        copy[nbytes / 2] = 0;
        return addUnicode(copy.get());
    }
    return addBytes(text, (long long)std::strlen(text));
}

strin_hv& strin_hv::add(const strin_hv& other) { return addBytes(other.start, other.num()); }

strin_hv& strin_hv::add8(const char* text) {
    if (!text) return *this;
    return addBytes(text, (long long)std::strlen(text));
}

strin_hv& strin_hv::add(const char* text, int n) {
    if (!text) return *this;
    return addBytes(text, n);
}

strin_hv& strin_hv::add(int n) {
    if (endRoom - endText >= 12) {
        endText += sprint_int_hv(endText, n);
        return *this;
    }
    OldBuffer old(*this, 12, 0);
    endText += sprint_int_hv(endText, n);
    return *this;
}

strin_hv& strin_hv::add(double x) {
    OldBuffer old(*this, 30, 0);
    endText += SPrintf(endText, 30, "%g", x);
    return *this;
}

strin_hv& strin_hv::addch(char c, int n) {
    if (n <= 0) return *this;
    if (n <= endRoom - endText) {          // fits: no growth
        if (n == 1) *endText++ = c;
        else {
            std::memset(endText, c, (size_t)n);
            endText += n;
        }
        return *this;
    }
    if (n > INT_MAX - num()) ThrowRept(VecOver_rept_hv);
    OldBuffer old(*this, n, 0);
    std::memset(endText, c, (size_t)n);
    endText += n;
    return *this;
}

strin_hv& strin_hv::addSpacesTo(int col) {
    const char* lineStart = endText;
    while (lineStart > start && lineStart[-1] != '\n') --lineStart;
    long long column = 0;
    for (const char* p = lineStart; p < endText; ++p) column += *p == '\t' ? 4 : 1;
    if (col - column > 0) addch(' ', (int)(col - column));
    return *this;
}

strin_hv& strin_hv::addUnicode(const char16_t* text) {
    if (!text) return *this;
    const char16_t* p = text;
    if (*p == 0xFEFF) ++p;
    long long n = 0;
    while (p[n]) ++n;
    // Each unit gives at most 4 bytes (a pair gives 4 for two units), plus
    // the zero byte that the conversion writes after the text.
    long long need = 4 * n > 1 ? 4 * n : 1;
    if (need > (long long)INT_MAX - num()) ThrowRept(VecOver_rept_hv);
    char* old = nullptr;
    const long long room = capacity();
    if (endRoom - endText < need) Vect3Realloc_hv(start, endText, endRoom, (int)(num() + need), &old);
    OldBuffer keep(*this, old, room);       // text may lie in the old buffer
    endText += To_Utf8_From_Utf16_hv(endText, text);
    return *this;
}

strin_hv& strin_hv::addConvertingWhitespaceToBlanks(const char* text) {
    if (!text) return *this;
    long long n = (long long)std::strlen(text);
    AppendEncoded(*this, [=](auto& out) {
        for (long long i = 0; i < n; ++i) {
            unsigned char b = (unsigned char)text[i];
            out.put(std::isspace(b) ? ' ' : (char)b);
        }
    });
    return *this;
}

strin_hv& strin_hv::addUrlEncoded(const char* text, int len) {
    if (!text || len <= 0) return *this;
    const char* hex = HexDigits();
    AppendEncoded(*this, [=](auto& out) {
        for (int i = 0; i < len; ++i) {
            unsigned char b = (unsigned char)text[i];
            if (b < 128 && (std::isalnum(b) || b == '-' || b == '.' || b == '_' || b == '~')) {
                out.put((char)b);
            } else {
                out.put('%');
                out.put(hex[b >> 4]);
                out.put(hex[b & 15]);
            }
        }
    });
    return *this;
}

strin_hv& strin_hv::addQuoted(const strin_hv& s) {
    const char* p = s.start;                // read before any growth (s may be *this)
    long long n = s.num();
    AppendEncoded(*this, [=](auto& out) { PutQuoted(out, p, n); });
    return *this;
}

strin_hv& strin_hv::addQuoted(const char* text) {
    if (!text) return add("null");
    long long n = (long long)std::strlen(text);
    AppendEncoded(*this, [=](auto& out) { PutQuoted(out, text, n); });
    return *this;
}

strin_hv& strin_hv::addEscapingControlChars(const char* text) {
    if (!text) return add("null");
    long long n = (long long)std::strlen(text);
    const char* hex = HexDigits();
    AppendEncoded(*this, [=](auto& out) {
        static const char named[] = "btnvfr";   // bytes 8 to 13
        for (long long i = 0; i < n; ++i) {
            unsigned char b = (unsigned char)text[i];
            if (!std::iscntrl(b)) {
                out.put((char)b);
            } else if (b == 0) {
                out.put("\\0", 2);
            } else if (b >= 8 && b <= 13) {
                out.put('\\');
                out.put(named[b - 8]);
            } else if (b < 32) {
                out.put('\\');
                out.put(UpperHex[b >> 4]);
                out.put(UpperHex[b & 15]);
            } else {                             // 127 and up
                out.put('\\');
                out.put(hex[b >> 4]);
                out.put(hex[b & 15]);
            }
        }
    });
    return *this;
}

strin_hv& strin_hv::addHTML(const char16_t* text, int n) {
    if (!text || n <= 0) return *this;
    if (*text == 0xFEFF) ++text;
    AppendEncoded(*this, [=](auto& out) {
        for (int i = 0; i < n; ++i) {
            unsigned long c = text[i];
            if (c > 126 || c == '"' || c == '<' || c == '>' || c == '&' || c == '\'') {
                // A high surrogate followed by a low one is one character; any
                // other surrogate is written as a reference to its own value
                // and the unit after it is written on its own.
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
                    text[i + 1] <= 0xDFFF) {
                    c = 0x10000 + (c - 0xD800) * 1024 + (text[i + 1] - 0xDC00);
                    ++i;
                }
                out.put("&#", 2);
                PutDecimal(out, c);
                out.put(';');
            } else if (c < 32) {
                out.put(' ');
            } else {
                out.put((char)c);
            }
        }
    });
    return *this;
}

strin_hv& strin_hv::addSpecial(float x) {
    if (x == InfinityFloat_hv) return add("Inf");
    if (x == NegInfinityFloat_hv) return add("-Inf");
    if (x == UndefFloat_hv) return addch('?');
    if (x < MinRealFloat_hv) return *this;   // bad, impossible, wild and the like
    OldBuffer old(*this, 30, 0);
    endText += SPrintf(endText, 30, "%.5g", (double)x);
    return *this;
}

// ---- printf -------------------------------------------------------------------

// Formats into room of `size` bytes (terminator included) past the text.  The
// old buffer, when the room had to move, is freed only after formatting, so
// arguments may point into this string's own text.
int strin_hv::formatInto(long long size, const char* format, va_list args) {
    if (!format) return 0;
    if (size > (long long)INT_MAX - num()) ThrowRept(VecOver_rept_hv);
    OldBuffer old(*this, (int)size, 0);
    int r = Vsnprintf8_hv(endText, (size_t)size, format, args);
    if (r <= 0) return 0;
    // Cut to the room, the text ends on a whole character, perhaps short of
    // size - 1.
    endText += r < size - 1 ? r : (int)std::strlen(endText);
    return r;
}

int strin_hv::vprintf(const char* format, va_list args) {
    if (!format) return 0;
    va_list walk;
    va_copy(walk, args);
    int bound = MaxCharsToPrint_hv(format, walk);
    va_end(walk);
    return formatInto(bound < 0 ? 1001 : (long long)bound + 1, format, args);
}

int strin_hv::vprintf(int maxlen, const char* format, va_list args) {
    return formatInto(maxlen > 0 ? (long long)maxlen + 1 : 1, format, args);
}

int strin_hv::printf(const char* format, ...) {
    RETURN_WITH_VA_LIST(format, args, vprintf(format, args));
}

int strin_hv::printf(int maxlen, const char* format, ...) {
    RETURN_WITH_VA_LIST(format, args, vprintf(maxlen, format, args));
}

// ---- Whole-string operations --------------------------------------------------

double strin_hv::toDouble(const char** end) const { return StrinToDouble_hv(start, endText, end); }

double strin_hv::toDoubleStd(const char** end) const { return StrinToDoubleStd_hv(start, endText, end); }

bool strin_hv::hasSuffixIndex(int* posn) const {
    int n = num();
    if (n < 3) return false;
    char last = start[n - 1];
    char open = last == ')' ? '(' : last == ']' ? '[' : 0;
    if (!open) return false;
    for (int i = n - 2; i >= 0; --i)
        if (start[i] == open) {
            if (posn) *posn = i + 1;
            return true;
        }
    return false;
}

int strin_hv::convertUnixToWinLineEnds() {
    int n = num();
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (start[i] == '\n' && (i == 0 || start[i - 1] != '\r')) ++k;
    if (k == 0) return 0;
    long long newLen = (long long)n + k;
    if (newLen + 1 > INT_MAX) ThrowRept(VecOver_rept_hv);
    if (capacity() < newLen + 1) realloc_((int)newLen + 1);
    // Backwards, so every byte moves once; the writes stay at or past the
    // byte being read.
    long long write = newLen;
    for (int read = n - 1; read >= 0; --read) {
        char c = start[read];
        start[--write] = c;
        if (c == '\n' && (read == 0 || start[read - 1] != '\r')) start[--write] = '\r';
    }
    ASSERT_hv(write == 0);
    endText = start + newLen;
    return k;
}

int strin_hv::replaceCharWithStr(char c, const char* repl) {
    ASSERT_hv(repl);
    int n = num();
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (start[i] == c) ++k;
    if (k == 0) return 0;
    size_t r = std::strlen(repl);
    if (r == 0) {
        char* w = start;
        for (int i = 0; i < n; ++i)
            if (start[i] != c) *w++ = start[i];
        endText = w;
        return k;
    }
    long long newLen = (long long)n + (long long)k * ((long long)r - 1);
    if (newLen + 1 > INT_MAX) ThrowRept(VecOver_rept_hv);
    // The replacement may lie in this very buffer, which is rewritten below.
    std::unique_ptr<char[]> replCopy;
    if (VectPointsInto_hv(repl, start, capacity())) {
        replCopy.reset(new char[r]);
        std::memcpy(replCopy.get(), repl, r);
        repl = replCopy.get();
    }
    if (capacity() < newLen + 1) realloc_((int)newLen + 1);
    long long write = newLen - 1;
    for (int read = n - 1; read >= 0; --read) {
        if (start[read] == c) {
            write -= (long long)r;
            std::memcpy(start + write + 1, repl, r);
        } else {
            start[write--] = start[read];
        }
    }
    ASSERT_hv(write == -1);
    endText = start + newLen;
    return k;
}

void strin_hv::replace(const char* from, const char* to) {
    ASSERT_hv(from && from[0]);
    // The result is built apart and swapped in at the end, so a failure part
    // way leaves the text as it was, and `from` and `to` may point into it.
    const char* old = start;
    long long n = num();
    long long fl = (long long)std::strlen(from);
    strin_hv out;
    WipingText_hv wipeOut(out, IsWipingText_hv(*this));   // its growth copies hold this text
    long long run = 0, i = 0;
    while (i < n) {
        if (old[i] == from[0] && n - i >= fl && std::memcmp(old + i, from, (size_t)fl) == 0) {
            out.addBytes(old + run, i - run);
            out.add(to);
            i += fl;
            run = i;
        } else {
            ++i;
        }
    }
    out.addBytes(old + run, n - run);
    LetGo(*this, start, capacity());
    start = out.start;
    endText = out.endText;
    endRoom = out.endRoom;
    out.start = out.endText = out.endRoom = nullptr;
}

// ---- Free functions -------------------------------------------------------------

char* DupStr_hv(const strin_hv& s) {
    int n = s.num();
    int zeros = IsMarked(s.start, n) ? 3 : 1;   // a whole zero unit, as getCStr
    char* copy = new char[(size_t)n + zeros];
    if (n > 0) std::memcpy(copy, s.start, (size_t)n);
    std::memset(copy + n, 0, (size_t)zeros);
    return copy;
}

char* NewStrCopy_hv(const char* text, long long len) {
    if (!text) return nullptr;
    size_t n = len < 0 ? std::strlen(text) : (size_t)len;
    // Three zero bytes end the copy: an 8-bit text that begins with the
    // UTF-16 marker bytes still ends in a whole zero unit for any reader that
    // takes it for UTF-16.
    char* copy = new char[n + 3];
    if (n) std::memcpy(copy, text, n);
    copy[n] = copy[n + 1] = copy[n + 2] = 0;
    return copy;
}

size_t Utf16UnitBytes_hv(const char* units, size_t limit) {
    // Whole units up to the 16-bit zero: a unit whose first byte is zero
    // (U+0100, U+4E00, U+AC00, ...) is a character like any other.
    size_t n = 0;
    while (n + 2 <= limit && (units[n] != 0 || units[n + 1] != 0)) n += 2;
    return n;
}

size_t CopyStrCut_hv(char* dst, size_t size, const char* src) {
    if (size == 0) return 0;
    if (!src) src = "";
    if (IsMarkedUtf16_hv(src)) {
        // Whole units only, with room for the marker and the two-byte ending.
        size_t n = size >= 4 ? 2 + Utf16UnitBytes_hv(src + 2, size - 4) : 0;
        std::memmove(dst, src, n);
        dst[n] = 0;
        if (n + 1 < size) dst[n + 1] = 0;
        return n;
    }
    size_t n = 0;
    while (n + 1 < size && src[n]) ++n;
    std::memmove(dst, src, n);
    dst[n] = 0;
    return n;
}

const char* NoUni(const char* text, size_t size) {
    if (!text || size < 2 || !IsMarked(text, text[0] ? 2 : 0)) return "~~~";
    size_t n = Utf16UnitBytes_hv(text + 2, size - 2);
    if (n < 2) return "~~~";
    const unsigned char* last = reinterpret_cast<const unsigned char*>(text) + 2 + n - 2;
    unsigned unit = last[0] | (last[1] << 8);
    if (unit == '\n') return "~~~\r\n";
    if (unit == '\r') return "~~~\r";
    return "~~~";
}

int SPrintf(char* buf, int size_buf, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int nchars = Vsnprintf8_hv(size_buf > 0 ? buf : nullptr, size_buf > 0 ? (size_t)size_buf : 0,
                                format, args);
    va_end(args);
    ASSERT_hv(nchars >= 0);
    ASSERT_hv(nchars < size_buf);
    return nchars;
}

int SnPrintf(char* buf, int size, const char* format, ...) {
    if (size <= 0 || !buf) return 0;
    va_list args;
    va_start(args, format);
    int r = Vsnprintf8_hv(buf, (size_t)size, format, args);
    va_end(args);
    if (r < 0) {
        buf[0] = 0;
        return 0;
    }
    return r;
}

// ---- strinu ----------------------------------------------------------------------

strinu& strinu::add(char16_t c) {
    vect3_hv<char16_t>::add(c);
    return *this;
}

strinu& strinu::add(const char16_t* text, int n) {
    if (!text || n <= 0) return *this;
    vect3_hv<char16_t>::add(text, n);
    return *this;
}

strinu& strinu::add(const char16_t* text) {
    if (!text) return *this;
    long long n = 0;
    while (text[n]) ++n;
    if (n > (long long)INT_MAX - num()) ThrowRept(VecOver_rept_hv);
    return add(text, (int)n);
}

char16_t* strinu::getCStr() {
    if (endElems == endRoom) reallocX_(1);
    *endElems = 0;
    return start;
}

char16_t* strinu::giveCStr() {
    char16_t* p = getCStr();
    start = endElems = endRoom = nullptr;
    return p;
}

// ---- Texts that are wiped -------------------------------------------------------

WipingText_hv::WipingText_hv(strin_hv& text, bool on) : text_(on ? &text : nullptr) {
    if (!text_) return;
    WipingTexts.push_back(text_);
    ++NumWipingTexts;
}

WipingText_hv::~WipingText_hv() {
    if (!text_) return;
    // The text's own entry when it still lives; otherwise one left empty
    // by a marked text's destruction (they are all alike).
    auto& list = WipingTexts;
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == text_) {
            Wipe(text_->start, (size_t)text_->capacity());
            list.erase(list.begin() + (long)i);
            --NumWipingTexts;
            return;
        }
    for (size_t i = list.size(); i-- > 0;)
        if (!list[i]) {
            list.erase(list.begin() + (long)i);
            --NumWipingTexts;
            return;
        }
}

bool IsWipingText_hv(const strin_hv& text) {
    if (NumWipingTexts == 0) return false;
    for (const strin_hv* t : WipingTexts)
        if (t == &text) return true;
    return false;
}
