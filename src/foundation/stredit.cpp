// Editing of 8-bit and UTF-16 texts in caller buffers.
#include "foundation/stredit.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "foundation/unicode.h"

namespace {

// Rewrites, measures, cuts and formats texts held in caller buffers, both as bytes and as 16-bit
// units. Thin public functions check their pointers, pick a unit type (a char text that starts
// with the UTF-16 marker is handed on as units) and pass the work to a template shared by both
// widths. Output of the copying templates mostly runs through one bounded writer, which records
// whether something was dropped and then trims the end back to a whole character. The printf
// family follows the same rule through its own sink, which goes on counting after the buffer is
// full. U widens a char through unsigned char, so bytes from 0x80 up compare as 128 to 255 and not
// as negative numbers.
inline unsigned U(char c) { return (unsigned char)c; }
inline unsigned U(char16_t c) { return c; }

// The units of a marked text, handed over whole (the marker reads as the
// unit U+FEFF).  Such a buffer must be 2-byte aligned.
inline char16_t* Units(char* text) {
    ASSERT_hv(((uintptr_t)text & 1) == 0);
    return reinterpret_cast<char16_t*>(text);
}
inline const char16_t* Units(const char* text) {
    ASSERT_hv(((uintptr_t)text & 1) == 0);
    return reinterpret_cast<const char16_t*>(text);
}

// The units of a UTF-16 text cut back to a whole character: n, less one
// when the n units end in the first half of a surrogate pair.
int Utf16WholeLen(const char16_t* text, int n) {
    return n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF ? n - 1 : n;
}
// Two overloads under one name let the templates trim a cut result by the rule of their own unit
// type: UTF-8 sequences for char, surrogate pairs for char16_t.
inline int WholeLen(const char* text, int n) { return Utf8WholeLen_hv(text, n); }
inline int WholeLen(const char16_t* text, int n) { return Utf16WholeLen(text, n); }

// A bounded writer: at most size - 1 units, then always a terminator.  A
// result that had to be cut ends on a whole character.
template <class C>
struct Out {
    C* start;
    C* p;
    C* end;
    bool cut = false;
    // One unit is held back for the terminator, so size must be at least 1; the users of this type
    // assert that before building it. With size 4 the text "abcd" keeps "abc" and sets cut.
    Out(C* dst, int size) : start(dst), p(dst), end(dst + (size - 1)) {}
    void put(unsigned c) {
        if (p < end) *p++ = (C)c;
        else cut = true;
    }
    C* finish() {
        // Trimming happens only after a cut. A source that itself ends in half a character and
        // fits is copied as it stands.
        if (cut) p = start + WholeLen(start, (int)(p - start));
        *p = 0;
        // The address of the terminator is returned, so a caller gets the length by subtracting
        // dst, or can go on appending from there.
        return p;
    }
};

// One unit goes out for each unit read, so the write position never passes the read position and
// dst may be src itself. Returns false when the result was cut.
template <class C>
bool SubstCharT(C* dst, int size, const C* src, unsigned from, unsigned to) {
    ASSERT_hv(size >= 1);
    Out<C> out(dst, size);
    for (; *src; ++src) out.put(U(*src) == from ? to : U(*src));
    out.finish();
    return !out.cut;
}

// D, S and R may differ in width: units are widened one by one, with no decoding between UTF-8 and
// UTF-16. The result can be longer than the source, so dst must not be src, which the public
// callers assert. The loop stops at the first dropped unit, since what follows could not be stored
// either.
template <class D, class S, class R>
D* SubstCharWithStrT(D* dst, int size, const S* src, unsigned c, const R* repl) {
    ASSERT_hv(size >= 1);
    Out<D> out(dst, size);
    for (; *src && !out.cut; ++src) {
        if (U(*src) == c)
            for (const R* r = repl; *r; ++r) out.put(U(*r));
        else
            out.put(U(*src));
    }
    return out.finish();
}

// The output never gets ahead of the input, so this also works in place. The returned length
// counts units, including the marker when the text has one, and leaves out the terminator.
template <class C>
int WinToUnixT(C* dst, int size, const C* src) {
    ASSERT_hv(size >= 1);
    Out<C> out(dst, size);
    for (; *src; ++src) {
        // Only a carriage return directly before a line feed is dropped; a lone one stays. Looking
        // at src[1] is in bounds because *src is not the terminator here. "a\r\nb\rc" becomes
        // "a\nb\rc".
        if (*src == '\r' && src[1] == '\n') continue;
        out.put(U(*src));
    }
    return (int)(out.finish() - dst);
}

// Each carriage return becomes a line feed by itself, so a "\r\n" pair comes out as two line
// feeds. The length does not change unless the buffer cuts it.
template <class C>
int MacToUnixT(C* dst, int size, const C* src) {
    ASSERT_hv(size >= 1);
    Out<C> out(dst, size);
    for (; *src; ++src) out.put(*src == '\r' ? '\n' : U(*src));
    return (int)(out.finish() - dst);
}

// A whole run of spaces turns into a single tab, whatever its length, with no regard to columns:
// "a   b c" becomes "a\tb\tc". Tabs already present are copied.
template <class C>
bool TabifyT(C* dst, int size, const C* src) {
    ASSERT_hv(size >= 1);
    Out<C> out(dst, size);
    while (*src) {
        if (*src == ' ') {
            while (*src == ' ') ++src;
            out.put('\t');
        } else {
            out.put(U(*src++));
        }
    }
    out.finish();
    return !out.cut;
}

// Here n is the number of units kept, without the terminator, so dst needs room for n + 1. The
// caller supplies the test because the two widths disagree on what prints.
template <class C, class NonPrinting>
void NonPrintingT(const C* src, C* dst, int n, NonPrinting nonPrinting) {
    int k = 0;
    for (; *src && k < n; ++src) {
        unsigned c = U(*src);
        // A non-printing unit adds a space only when the output does not already end in one, so
        // "a\t\nb" gives "a b". Real spaces pass the test and are kept, even several in a row.
        if (!nonPrinting(c)) dst[k++] = (C)c;
        else if (k == 0 || dst[k - 1] != ' ') dst[k++] = ' ';
    }
    if (*src) k = WholeLen(dst, k);   // cut: on a whole character
    dst[k] = 0;
}

// The limit is tested before the unit is read, so at most limit units are touched and the text
// need not be terminated within them. Null counts as length 0.
template <class C>
int StrLenLimitedT(const C* text, int limit) {
    ASSERT_hv(limit >= 0);
    if (!text) return 0;
    int n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

}  // namespace

// ---- Substitution ----------------------------------------------------------

void SubstCharWithChar_hv(char* text, char from, char to) {
    char* str = text;
    ASSERT_hv(str);
    for (; *text; ++text)
        if (*text == from) *text = to;
}

bool SubstCharWithChar_hv(char* dst, int dstSize, const char* src, char from, char to) {
    char* deststr = dst;
    const char* srcstr = src;
    ASSERT_hv(deststr && srcstr);
    return SubstCharT(dst, dstSize, src, U(from), U(to));
}

// The two sets are matched by position: with fromSet "ab" and toSet "xy", "cab" becomes "cxy".
// toSet must therefore have a character for each one in fromSet. When a character occurs twice in
// fromSet, strchr finds the first and its partner is used.
bool SubstCharsWithChars(char* dst, int dstSize, const char* src, const char* fromSet, const char* toSet) {
    char* deststr = dst;
    const char* srcstr = src;
    ASSERT_hv(deststr);
    ASSERT_hv(srcstr);
    ASSERT_hv(fromSet && toSet && dstSize >= 1);
    Out<char> out(dst, dstSize);
    for (; *src; ++src) {
        const char* f = std::strchr(fromSet, *src);
        out.put(f ? U(toSet[f - fromSet]) : U(*src));
    }
    out.finish();
    return !out.cut;
}

char* SubstCharWithStr_hv(char* dst, int dstSize, const char* src, char c, const char* repl) {
    char* deststr = dst;
    const char* srcstr = src;
    const char* tostr = repl;
    ASSERT_hv(deststr && srcstr && tostr);
    ASSERT_hv(deststr != srcstr);
    ASSERT_hv(!IsMarkedUtf16_hv(srcstr));
    return SubstCharWithStrT(dst, dstSize, src, U(c), repl);
}

char16_t* SubstCharWithStr_hv(char16_t* dst, int dstSize, const char16_t* src, char16_t c,
                              const char16_t* repl) {
    ASSERT_hv(dst && src && repl);
    ASSERT_hv(dst != src);
    return SubstCharWithStrT(dst, dstSize, src, U(c), repl);
}

char16_t* SubstCharWithStr_hv(char16_t* dst, int dstSize, const char* src, char c, const char16_t* repl) {
    ASSERT_hv(dst && src && repl);
    ASSERT_hv((const void*)dst != (const void*)src);
    // The marker is stepped over, so dst receives bare units without it. An unmarked source goes
    // unit by unit instead: a byte of 0xC3 becomes U+00C3, not part of a decoded character.
    if (IsMarkedUtf16_hv(src)) return SubstCharWithStrT(dst, dstSize, Units(src) + 1, U(c), repl);
    return SubstCharWithStrT(dst, dstSize, src, U(c), repl);
}

bool SubstStrWithChar_hv(char* dst, int dstSize, const char* src, const char* sought, char c) {
    char* deststr = dst;
    const char* srcstr = src;
    ASSERT_hv(deststr && srcstr);
    ASSERT_hv(sought && dstSize >= 1);
    size_t s = std::strlen(sought);
    Out<char> out(dst, dstSize);
    while (*src) {
        // An empty sought text must never match: src would advance by 0 and the loop would not
        // end. It leaves the text as a plain copy.
        if (s > 0 && HasPrefix_hv(sought, src)) {
            out.put(U(c));
            src += s;
        } else {
            out.put(U(*src++));
        }
    }
    out.finish();
    return !out.cut;
}

// Replaces in place and returns the number of replacements, or -3 when the grown text and its
// terminator would not fit in size, in which case the text is untouched. size matters only when
// repl is longer than sought.
int SubstStrWithStr_hv(char* text, int size, const char* sought, const char* repl) {
    const char *str = text, *from_str = sought, *to_str = repl;
    ASSERT_hv(str && from_str && to_str);
    const int s = (int)std::strlen(sought), r = (int)std::strlen(repl);
    if (s == 0) return 0;           // an empty text has no occurrences to replace
    const int len = (int)std::strlen(text);
    int count = 0;
    if (s >= r) {
        // One pass from the left; the text never grows.
        char* w = text;
        const char* p = text;
        while (*p) {
            // Compared only where the sought text fits before the end (the
            // bytes from p on are still the original text's).
            if (*p == *sought && len - (p - text) >= s && std::memcmp(p, sought, (size_t)s) == 0) {
                std::memcpy(w, repl, (size_t)r);
                w += r;
                p += s;
                ++count;
            } else {
                *w++ = *p++;
            }
        }
        *w = 0;
        return count;
    }
    count = CountOccurrences_hv(sought, s, text, len);
    if (count == 0) return 0;
    // Computed in 64 bits so that many occurrences times a long replacement cannot overflow before
    // the size check. Turning "," into ", " in "a,b" gives 3 + 1 = 4, which needs size 5 or more.
    const int64_t grow = (int64_t)count * (r - s);
    if (len + grow >= size) return -3;
    // Move the text to the end of its new length, then rewrite it from the
    // left: the write position never passes the unread text.
    const int shift = (int)grow;
    // The extra byte carries the terminator along; the loop below stops on it at its new place.
    std::memmove(text + shift, text, (size_t)len + 1);
    char* w = text;
    const char* p = text + shift;
    for (int done = 0; *p;) {
        // The gap between w and p is (count - done) * (r - s), shrinking with each replacement
        // until both meet at the end. Testing done against count keeps a further match from
        // writing more than the room that was set aside.
        if (done < count && *p == *sought && std::strncmp(p, sought, (size_t)s) == 0) {
            std::memcpy(w, repl, (size_t)r);   // ends at or before p + s
            w += r;
            p += s;
            ++done;
        } else {
            *w++ = *p++;
        }
    }
    *w = 0;
    return count;
}

// ---- Line ends -------------------------------------------------------------

int ConvertWinToUnixLineEnds_hv(char* dst, int dstSize, const char* src) {
    const char* srcstr = src;
    char* deststr = dst;
    ASSERT_hv(srcstr && deststr);
    // A marked text is converted whole: its marker is an ordinary unit to the template, so the
    // result is marked too. dstSize is in bytes and is halved into units, so it must be at least 2
    // here, and the returned length is in units.
    if (IsMarkedUtf16_hv(src)) return WinToUnixT(Units(dst), dstSize / 2, Units(src));
    return WinToUnixT(dst, dstSize, src);
}

int ConvertWinToUnixLineEnds_hv(char16_t* dst, int dstSize, const char16_t* src) {
    ASSERT_hv(src && dst);
    return WinToUnixT(dst, dstSize, src);
}

int ConvertMacToUnixLineEnds_hv(char* dst, int dstSize, const char* src) {
    const char* srcstr = src;
    char* deststr = dst;
    ASSERT_hv(srcstr && deststr);
    if (IsMarkedUtf16_hv(src)) return MacToUnixT(Units(dst), dstSize / 2, Units(src));
    return MacToUnixT(dst, dstSize, src);
}

int ConvertMacToUnixLineEnds_hv(char16_t* dst, int dstSize, const char16_t* src) {
    ASSERT_hv(src && dst);
    return MacToUnixT(dst, dstSize, src);
}

char* ConvertUnixToWinLineEnds_hv(char* dst, int dstSize, const char* src) {
    const char* src_str = src;
    char* dest_str = dst;
    ASSERT_hv(dest_str && src_str);
    ASSERT_hv(dest_str != src_str);
    if (IsMarkedUtf16_hv(src)) {
        static const char16_t crlf[] = {u'\r', u'\n', 0};
        // The returned char pointer addresses the two-byte terminator of the UTF-16 result, so its
        // distance from dst is in bytes, unlike the unit counts that the other line end
        // conversions return.
        return (char*)SubstCharWithStrT(Units(dst), dstSize / 2, Units(src), '\n', crlf);
    }
    return SubstCharWithStr_hv(dst, dstSize, src, '\n', "\r\n");
}

char16_t* ConvertUnixToWinLineEnds_hv(char16_t* dst, int dstSize, const char16_t* src) {
    ASSERT_hv(dst && src);
    ASSERT_hv(dst != src);
    return SubstCharWithStr_hv(dst, dstSize, src, u'\n', u"\r\n");
}

char16_t* ConvertUnixToWinLineEnds_hv(char16_t* dst, int dstSize, const char* src) {
    ASSERT_hv(dst && src);
    return SubstCharWithStr_hv(dst, dstSize, src, '\n', u"\r\n");
}

// ---- Layout ----------------------------------------------------------------

bool TabifyString_hv(char* dst, int dstSize, const char* src) {
    char* dest_str = dst;
    const char* src_str = src;
    ASSERT_hv(dest_str && src_str);
    if (IsMarkedUtf16_hv(src)) return TabifyT(Units(dst), dstSize / 2, Units(src));
    return TabifyT(dst, dstSize, src);
}

bool TabifyString_hv(char16_t* dst, int dstSize, const char16_t* src) {
    ASSERT_hv(dst && src);
    return TabifyT(dst, dstSize, src);
}

// Wraps without changing the length: a white-space character is overwritten by a line feed, so the
// text can stay in its buffer. Existing line ends restart the count. With a limit of 5, "ab cd ef"
// becomes "ab cd\nef".
void PutLineBreaksForWordWrap_hv(char* text, int maxLineLen) {
    char* str = text;
    int max_line_len = maxLineLen;
    ASSERT_hv(str);
    ASSERT_hv(max_line_len >= 1);
    int len = 0;
    char* lastSpace = nullptr;
    for (char* p = text; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            len = 0;
            lastSpace = nullptr;
            continue;
        }
        ++len;
        // White space beyond the limit does not force a break; it becomes the best place for one,
        // and the next non-space character triggers it. A word longer than the limit has no such
        // place before it and stays whole.
        if (std::isspace((unsigned char)*p)) {
            lastSpace = p;
        } else if (len > maxLineLen && lastSpace) {
            *lastSpace = '\n';
            p = lastSpace;          // resume right after the new line end
            len = 0;
            lastSpace = nullptr;
        }
    }
}

void NonPrintingCharsToSpace_hv(const char* src, char* dst, int n) {
    const char* str = src;
    char* buf = dst;
    ASSERT_hv(str && buf);
    if (n < 0) n = 0;
    if (IsMarkedUtf16_hv(src)) {
        // The bytes allowed become units: n = 10 gives 4 units plus a two-byte terminator. Taking
        // one off before halving keeps the result within the n + 1 bytes that the 8-bit case also
        // needs.
        NonPrintingCharsToSpace_hv(Units(src), Units(dst), (n - 1) / 2);
        return;
    }
    // Bytes above '~' count as non-printing too, so each multi-byte UTF-8 character shrinks to a
    // space. The 16-bit version replaces only control units below 32 and 127, and keeps accented
    // letters.
    NonPrintingT(src, dst, n, [](unsigned c) { return c < ' ' || c > '~'; });
}

void NonPrintingCharsToSpace_hv(const char16_t* src, char16_t* dst, int n) {
    ASSERT_hv(src && dst);
    if (n < 0) n = 0;
    NonPrintingT(src, dst, n, [](unsigned c) { return c < 32 || c == 127; });
}

// ---- Case ------------------------------------------------------------------

void ToLowerCase_hv(char* text) {
    char* str = text;
    ASSERT_hv(str);
    if (IsMarkedUtf16_hv(text)) {
        ToLowerCase_hv(Units(text));
        return;
    }
    // The cast to unsigned char is required: tolower is undefined for negative values other than
    // EOF, and a plain char may be negative. The mapping works on single bytes and follows the C
    // locale in force.
    for (; *text; ++text) *text = (char)std::tolower((unsigned char)*text);
}

void ToLowerCase_hv(char16_t* text) {
    char16_t* str = text;
    ASSERT_hv(str);
    for (; *text; ++text) *text = LowerUnit16_hv(*text);
}

bool ToLowerCase_hv(char* dst, int dstSize, const char* src) {
    const char* srcstr = src;
    char* deststr = dst;
    ASSERT_hv(srcstr && deststr);
    ASSERT_hv(dstSize >= 1);
    Out<char> out(dst, dstSize);
    for (; *src; ++src) out.put((unsigned)std::tolower((unsigned char)*src));
    out.finish();
    return !out.cut;
}

void ToUpperCase_hv(char* text) {
    char* str = text;
    ASSERT_hv(str);
    for (; *text; ++text) *text = (char)std::toupper((unsigned char)*text);
}

// Raises the first character of each word, where words are divided by white space alone. Leading
// punctuation is passed over, so "(hello" becomes "(Hello", while the apostrophe in "don't" starts
// no new word. A leading digit uses up the word start: "3d" stays as it is.
void CapitalizeStr_hv(char* text) {
    char* str = text;
    ASSERT_hv(str);
    bool wordStart = true;
    for (; *text; ++text) {
        unsigned char c = (unsigned char)*text;
        if (std::isspace(c)) wordStart = true;
        else if (wordStart && !std::ispunct(c)) {
            *text = (char)std::toupper(c);
            wordStart = false;
        }
    }
}

// ---- Lengths, cutting and copying ------------------------------------------

int Utf8WholeLen_hv(const char* text, int n) {
    // Returns how many of the first n bytes to keep so that they do not end inside a UTF-8
    // sequence. The n bytes must be readable; no terminator is looked for.
    if (!text || n <= 0) return 0;
    // Back over the continuation bytes (10xxxxxx) at the end, at most three,
    // to the byte that leads them; a lead whose sequence needs more bytes
    // than the n hold goes with them.
    int lead = n;
    while (lead > 0 && n - lead < 3 && (U(text[lead - 1]) & 0xC0) == 0x80) --lead;
    // Nothing but continuation bytes means there is no lead to judge by, so the text is kept as
    // given. The same goes for an ASCII byte, or one that cannot lead a sequence, found in the
    // lead position.
    if (lead == 0) return n;
    const unsigned c = U(text[lead - 1]);
    if (c < 0xC0 || c > 0xF7) return n;
    const int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // n - (lead - 1) is the number of bytes present from the lead on. For 'a' E2 82 with n = 3,
    // lead is 2, the sequence needs 3 bytes and has 2, so the result is 1 and only 'a' stays.
    return n - (lead - 1) < need ? lead - 1 : n;
}

int StrLenLimited_hv(const char* text, int limit) { return StrLenLimitedT(text, limit); }

int StrLenLimited_hv(const char16_t* text, int limit) {
    // A marker is stepped over before counting, so neither the result nor the limit includes it.
    if (text && *text == 0xFEFF) ++text;
    return StrLenLimitedT(text, limit);
}

int NumCharsInLimited(const char* text, int limit) {
    if (IsMarkedUtf16_hv(text)) return StrLenLimited_hv(Units(text) + 1, limit);
    return StrLenLimited_hv(text, limit);
}

char* ShortenStr_hv(char* text, int len) {
    // Null and a negative length mean leave alone, not cut to nothing; a length of 0 does empty
    // the text. For a marked text len counts the units after the marker.
    if (text == nullptr || len < 0) return text;
    if (IsMarkedUtf16_hv(text)) {
        // Units read by the rule for texts handed over whole, and no more
        // than one past the `len` kept: the text is cut only when that one
        // was read whole.
        size_t keep = 2 * (size_t)len;
        if (Utf16UnitBytes_hv(text + 2, keep + 2) <= keep) return text;
        text[2 + keep] = text[3 + keep] = 0;
        return text;
    }
    // text[len] is read only once len non-NUL bytes have been seen, so the read stays within the
    // text and its terminator. A text of exactly len bytes is not trimmed.
    if (StrLenLimitedT(text, len) == len && text[len]) text[Utf8WholeLen_hv(text, len)] = 0;
    return text;
}

// dst needs maxlen + 1 bytes for an 8-bit text, but 2 * maxlen + 2 for a marked one, where maxlen
// counts units including the marker. The result is the length in the same measure, without the
// terminator.
int CopyStrLimited_hv(char* dst, const char* src, int maxlen) {
    ASSERT_hv(src && dst);
    if (maxlen <= 0) {
        dst[0] = 0;
        return 0;
    }
    if (IsMarkedUtf16_hv(src)) {
        // The marker unit, then the units read by the rule for texts handed
        // over whole, up to maxlen in all.
        int n = 1 + (int)(Utf16UnitBytes_hv(src + 2, 2 * ((size_t)maxlen - 1)) / 2);
        std::memcpy(dst, src, 2 * (size_t)n);
        dst[2 * n] = dst[2 * n + 1] = 0;
        return n;
    }
    int n = StrLenLimitedT(src, maxlen);
    // Trimming applies only when more text follows. A source that ends exactly at maxlen is copied
    // in full.
    if (n == maxlen && src[n]) n = Utf8WholeLen_hv(src, n);
    std::memcpy(dst, src, (size_t)n);
    dst[n] = 0;
    return n;
}

// maxChars counts bytes and includes the dots, so dst needs maxChars + 1. "abcdefgh" with 6
// becomes "abc...". The returned length can be less than maxChars when a multi-byte character did
// not fit before the dots.
int CopyStrTruncDDD_hv(char* dst, const char* src, int maxChars) {
    const char* dest = dst;
    int max_chars = maxChars;
    ASSERT_hv(dest && src);
    ASSERT_hv(max_chars >= 0);
    const int n = StrLenLimitedT(src, maxChars);
    if (src[n] == 0) {
        std::memcpy(dst, src, (size_t)n);
        dst[n] = 0;
        return n;
    }
    // Cut: the whole characters that leave room for "...", then the dots.
    if (maxChars < 3) {
        std::memset(dst, '.', (size_t)maxChars);
        dst[maxChars] = 0;
        return maxChars;
    }
    const int keep = Utf8WholeLen_hv(src, maxChars - 3);
    std::memmove(dst, src, (size_t)keep);
    // Four bytes are copied, so the terminator comes with the dots.
    std::memcpy(dst + keep, "...", 4);
    return keep + 3;
}

const char* TruncStr_hv(const char* text, int maxChars, char* buf) {
    const char* str = text;
    int max_chars = maxChars;
    ASSERT_hv(str && buf);
    ASSERT_hv(max_chars >= 0);
    // INT_MAX is tested first because maxChars + 1 would overflow. A text that fits is returned
    // itself and buf is not written, so the caller must use the returned pointer and keep the
    // original text alive as long as it does.
    if (maxChars == INT_MAX || IsStrShorterThan_hv(text, maxChars + 1)) return text;
    CopyStrTruncDDD_hv(buf, text, maxChars);
    return buf;
}

// The result comes from new[] and belongs to the caller, who releases it with delete[].
char* ConcatStrs_hv(const char* a, const char* b) {
    const char *str1 = a, *str2 = b;
    ASSERT_hv(str1 && str2);
    size_t la = std::strlen(a), lb = std::strlen(b);
    char* r = new char[la + lb + 1];
    std::memcpy(r, a, la);
    std::memcpy(r + la, b, lb + 1);
    return r;
}

// Lays one text over another from the left: "ab" over "wxyz" gives "abyz" and returns 4. Up to
// dstSize characters are written and no terminator is added, so the returned count is what marks
// the end. A null text on either side counts as empty.
int OvStrings_hv(char* dst, int dstSize, const char* over, const char* base) {
    ASSERT_hv(dst);
    if (base == nullptr) base = "";
    int lo = over ? (int)std::strlen(over) : 0;
    int lb = (int)std::strlen(base);
    int total = lo > lb ? lo : lb;
    if (total > dstSize) total = dstSize < 0 ? 0 : dstSize;
    for (int i = 0; i < total; ++i) dst[i] = i < lo ? over[i] : base[i];
    return total;
}

// ---- Numbers and tokens ----------------------------------------------------

void RemoveTrailingZeros_hv(char* text) {
    char* str = text;
    ASSERT_hv(str);
    int len = (int)std::strlen(text);
    if (len == 0) return;
    int e = len - 1;
    while (e > 0 && std::isspace((unsigned char)text[e])) --e;
    int z = e;
    while (z > 0 && text[z] == '0') --z;
    char c = text[z];
    if (c == '.') {
        text[z] = 0;
    } else if (c >= '1' && c <= '9') {
        // Zeros after a non-zero digit may go only if the digits before it lead back to a point.
        // "1.050" finds one and becomes "1.05"; "100" and the exponent in "1.5e10" do not, and
        // stay.
        int k = z - 1;
        while (k >= 0 && std::isdigit((unsigned char)text[k])) --k;
        if (k >= 0 && text[k] == '.') text[z + 1] = 0;
    }
}

// Where the run of digits ending the text starts (the length when none).
static int DigitsAtEnd(const char* text, int len) {
    int i = len;
    while (i > 0 && std::isdigit((unsigned char)text[i - 1])) --i;
    return i;
}

// "scan012" returns 12 and sets posn to 4. Without digits at the end it returns -1 and posn is the
// length of the text. A minus sign is not part of the run, so a real result is never negative.
int GetNumAtStrEnd_hv(const char* text, int* posn) {
    const char* str = text;
    ASSERT_hv(str);
    int len = (int)std::strlen(text);
    int i = DigitsAtEnd(text, len);
    if (posn) *posn = i;
    if (i == len) return -1;
    long v = std::strtol(text + i, nullptr, 10);
    // strtol settles at its largest value on overflow, so a run of digits too long for int ends up
    // as INT_MAX.
    return v > INT_MAX ? INT_MAX : (int)v;
}

int RemoveNumericSuffix(char* text) {
    char* str = text;
    ASSERT_hv(str);
    int len = (int)std::strlen(text);
    int i = DigitsAtEnd(text, len);
    if (i == len) return 0;
    text[i] = 0;
    return 1;
}

int RemoveSuffix(char* text, const char* suffix) {
    char* str = text;
    ASSERT_hv(suffix && str);
    size_t s = std::strlen(suffix), t = std::strlen(text);
    // The length test comes first because t - s is unsigned and would wrap. An empty suffix
    // matches and returns 1 with the text unchanged.
    if (s > t || std::memcmp(text + t - s, suffix, s) != 0) return 0;
    text[t - s] = 0;
    return 1;
}

// buf needs 31 bytes. A longer token is stored cut to 30 characters, yet the returned pointer lies
// past the whole token, so repeated calls do not see its tail as another one. At the end of the
// text buf is empty, which tells a caller to stop.
const char* gettoken_hv(char* buf, const char* text) {
    ASSERT_hv(buf && text);
    auto isIdent = [](char c) { return std::isalnum((unsigned char)c) || c == '_'; };
    while (*text && !isIdent(*text)) ++text;
    int n = 0;
    for (; isIdent(*text); ++text)
        if (n < 30) buf[n++] = *text;
    buf[n] = 0;
    return text;
}

// ---- Formatting that ends on whole characters ------------------------------

namespace {

// The result of a format, written into the caller's buffer as far as it
// goes and counted whole.
struct FormatSink {
    char* buf;
    size_t size;
    size_t len = 0;
    void add(const char* text, size_t n) {
        // Written as len + 1 < size so that a size of 0 cannot wrap below zero. len grows even
        // when nothing is stored, which is how the full length of a cut result is known.
        if (len + 1 < size) {
            const size_t room = size - 1 - len;
            std::memcpy(buf + len, text, n < room ? n : room);
        }
        len += n;
    }
    void pad(size_t n) {
        static const char blanks[] = "                                ";
        while (n > 0) {
            const size_t k = n < sizeof blanks - 1 ? n : sizeof blanks - 1;
            add(blanks, k);
            n -= k;
        }
    }
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
// One conversion other than %s, by the C library (its spec built from the
// caller's, one argument of the type its length letters name).
template <class T>
void FormatOne(FormatSink& out, const char* spec, T value) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec, value);
    if (n < 0) return;
    if ((size_t)n < sizeof small) {
        out.add(small, (size_t)n);
        return;
    }
    char* big = new char[(size_t)n + 1];
    std::snprintf(big, (size_t)n + 1, spec, value);
    out.add(big, (size_t)n);
    delete[] big;
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace

// Whether every conversion of `format` is a number (or %%): the C library
// formats those alike, and only the cut at the buffer's end can fall inside
// a character (of the format's own text).  Written tables format every
// entry so: this keeps them at one library call each.
static bool NumbersOnly(const char* format) {
    for (const char* p = std::strchr(format, '%'); p; p = std::strchr(p, '%')) {
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        while (*p && std::strchr("-+ #0*.0123456789hlL", *p)) ++p;
        // Conversions such as %s, %c and %p, and length letters outside the set above such as z or
        // j, answer false and take the slower path. So does a format that ends inside a
        // conversion.
        if (!*p || !std::strchr("diouxXeEfFgG", *p)) return false;
        ++p;
    }
    return true;
}

// Returns the length the whole result would have, so a value of size or more means it was cut. A
// null buf or size 0 only measures. With size 3 and the bytes 61 C3 A9 it stores just "a" and
// returns 3.
int Vsnprintf8_hv(char* buf, size_t size, const char* format, va_list args) {
    if (format && NumbersOnly(format)) {
        va_list ap;
        // Arguments are read from a copy, so the caller's args is not advanced and may be used
        // again.
        va_copy(ap, args);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        const int n = std::vsnprintf(buf, buf ? size : 0, format, ap);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        va_end(ap);
        // Cut to the buffer: on a whole character.
        if (n >= 0 && buf && size > 0 && (size_t)n >= size)
            buf[Utf8WholeLen_hv(buf, (int)(size - 1 > INT_MAX ? INT_MAX : size - 1))] = 0;
        return n;
    }
    FormatSink out{buf, buf ? size : 0};
    va_list ap;
    va_copy(ap, args);
    const char* f = format ? format : "";
    while (*f) {
        const char* pct = std::strchr(f, '%');
        if (!pct) {
            out.add(f, std::strlen(f));
            break;
        }
        out.add(f, (size_t)(pct - f));
        f = pct + 1;
        if (*f == '%') {
            out.add("%", 1);
            ++f;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        char spec[64];
        // The spec is rebuilt within 64 bytes: at most 9 for the percent sign and flags, 10 digits
        // of width, 11 for the point and precision, 2 length letters, the conversion and a
        // terminator, 34 in all. The caps on flags, width and precision keep that sum true.
        size_t k = 0;
        spec[k++] = '%';
        bool left = false;
        while (*f && std::strchr("-+ #0'", *f)) {
            if (*f == '-') left = true;
            if (k < 8) spec[k++] = *f;
            ++f;
        }
        long width = -1;
        if (*f == '*') {
            // A star is replaced by its number, because FormatOne passes one value and no separate
            // width. As in C, a negative width means left alignment: -5 for "%*d" yields the spec
            // "%-5d".
            width = va_arg(ap, int);
            if (width < 0) {
                left = true;
                width = -width;
                if (k < 9) spec[k++] = '-';
            }
            ++f;
        } else if (std::isdigit((unsigned char)*f)) {
            width = std::strtol(f, const_cast<char**>(&f), 10);
        }
        long precision = -1;
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                // A negative precision given through a star counts as none, as in C: it fails the
                // >= 0 tests below and is left out of the spec.
                precision = va_arg(ap, int);
                ++f;
            } else {
                precision = std::isdigit((unsigned char)*f) ? std::strtol(f, const_cast<char**>(&f), 10) : 0;
            }
        }
        if (width > INT_MAX / 2) width = INT_MAX / 2;
        if (precision > INT_MAX / 2) precision = INT_MAX / 2;
        if (width >= 0) k += (size_t)std::snprintf(spec + k, 12, "%ld", width);
        if (precision >= 0) k += (size_t)std::snprintf(spec + k, 13, ".%ld", precision);
        char length[3] = {0, 0, 0};
        if (*f == 'h' || *f == 'l') {
            length[0] = *f++;
            if (*f == length[0]) length[1] = *f++;
        } else if (*f && std::strchr("jztLq", *f)) {
            length[0] = *f++;
        }
        const char conv = *f;
        // A format that ends in the middle of a conversion stops here; the unfinished piece is not
        // printed.
        if (!conv) break;
        ++f;
        for (const char* l = length; *l; ++l) spec[k++] = *l;
        spec[k++] = conv;
        spec[k] = 0;
        const bool wide = length[0] == 'l' && length[1] == 0;
        const bool longlong = (length[0] == 'l' && length[1] == 'l') || length[0] == 'q';
        switch (conv) {
            case 's': {
                if (wide) {
                    FormatOne(out, spec, va_arg(ap, const wchar_t*));
                    break;
                }
                const char* text = va_arg(ap, const char*);
                if (!text) {
                    FormatOne(out, spec, text);
                    break;
                }
                size_t n;
                if (precision >= 0) {
                    // The length is limited by the precision before anything else is read, so a
                    // text without a terminator is allowed if it holds that many bytes. "%5.2s"
                    // with 'a' C3 A9 keeps only 'a', and four blanks go before it.
                    n = (size_t)StrLenLimitedT(text, (int)precision);
                    // A text its precision cuts keeps whole characters only.
                    if ((long)n == precision) n = (size_t)Utf8WholeLen_hv(text, (int)n);
                } else {
                    n = std::strlen(text);
                }
                const size_t w = width > 0 ? (size_t)width : 0;
                if (!left && w > n) out.pad(w - n);
                out.add(text, n);
                if (left && w > n) out.pad(w - n);
                break;
            }
            // Each argument must be fetched with the type the caller passed, or the ones after it
            // would be misread. Types shorter than int arrive promoted to int; the h letters stay
            // in the spec, so the library narrows the value.
            case 'd':
            case 'i':
                if (length[0] == 'j') FormatOne(out, spec, va_arg(ap, intmax_t));
                else if (length[0] == 'z' || length[0] == 't') FormatOne(out, spec, va_arg(ap, ptrdiff_t));
                else if (longlong) FormatOne(out, spec, va_arg(ap, long long));
                else if (wide) FormatOne(out, spec, va_arg(ap, long));
                else FormatOne(out, spec, va_arg(ap, int));
                break;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                if (length[0] == 'j') FormatOne(out, spec, va_arg(ap, uintmax_t));
                else if (length[0] == 'z' || length[0] == 't') FormatOne(out, spec, va_arg(ap, size_t));
                else if (longlong) FormatOne(out, spec, va_arg(ap, unsigned long long));
                else if (wide) FormatOne(out, spec, va_arg(ap, unsigned long));
                else FormatOne(out, spec, va_arg(ap, unsigned));
                break;
            case 'c':
                if (wide) FormatOne(out, spec, va_arg(ap, wint_t));
                else FormatOne(out, spec, va_arg(ap, int));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (length[0] == 'L') FormatOne(out, spec, va_arg(ap, long double));
                else FormatOne(out, spec, va_arg(ap, double));
                break;
            case 'p': FormatOne(out, spec, va_arg(ap, void*)); break;
            // The pointer is still fetched, so that the arguments after it stay in step.
            case 'n': (void)va_arg(ap, void*); break;   // writes nothing back
            // An unknown conversion is copied as written, from its percent sign on, and takes no
            // argument of its own.
            default: out.add(pct, (size_t)(f - pct)); break;
        }
    }
    va_end(ap);
    if (out.size > 0) {
        size_t end = out.len;
        // Cut to the buffer: on a whole character.
        if (end >= out.size) end = (size_t)Utf8WholeLen_hv(out.buf, (int)(out.size - 1 > INT_MAX ? INT_MAX : out.size - 1));
        out.buf[end] = 0;
    }
    return out.len > INT_MAX ? INT_MAX : (int)out.len;
}

int Snprintf8_hv(char* buf, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Vsnprintf8_hv(buf, size, format, args);
    va_end(args);
    return n;
}
