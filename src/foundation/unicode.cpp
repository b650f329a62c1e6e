// Character encodings: decoding and encoding UTF-8, converting UTF-16 to UTF-8
// and to 8-bit text, detecting the encoding of file contents, finding
// non-ASCII characters, measuring texts and lowering 16-bit characters.
#include "foundation/unicode.h"

#include <cstddef>
#include <cstring>

#include "core/errors.h"
#include "foundation/strin.h"
#include "textio/Print.h"

// Indexed by a lead byte, gives the length its bit pattern announces. The zero entries drive the
// loops that skip stray bytes; the NUL entry is 1, so those loops stop at a terminator. 0xC0, 0xC1
// and 0xF5-0xF7 have a length here although no well-formed sequence starts with them, so a
// non-zero entry doesn't prove a valid lead; IsValidMultiLead decides that.
const unsigned char NumBytesInUtf8Table[256] = {
    // 0x00-0x7F: one byte
    1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,
    1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,
    1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,
    1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,
    // 0x80-0xBF: continuation bytes
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    // 0xC0-0xDF: two, 0xE0-0xEF: three, 0xF0-0xF7: four, 0xF8-0xFF: none
    2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2, 2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,
    3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3, 4,4,4,4,4,4,4,4,0,0,0,0,0,0,0,0,
};

// Lead-byte marker bits, indexed by sequence length. The entries for lengths 0 and 1 only fill the
// index, as a one-byte character carries no marker.
const unsigned char ByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

namespace {

// Result for malformed input. The decoders have moved past at least one byte when they return it,
// so a loop over bad text still advances.
constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

// Reads the little-endian unit at byte offset `i` of a marked text without
// assuming the text is aligned for char16_t.
inline char16_t UnitAt(const char* text, size_t i) {
    // The casts to unsigned char matter where plain char is signed: 0xE9 would otherwise widen to
    // a negative int and set all the upper bits. Bytes E9 00 give 0x00E9.
    return (char16_t)((unsigned char)text[i] | ((unsigned char)text[i + 1] << 8));
}

// Removes one mark at most and passes null through, so a caller that tolerates a doubled mark
// applies it twice.
inline const char16_t* SkipBom(const char16_t* s) { return (s && *s == 0xFEFF) ? s + 1 : s; }

// Lowest and highest allowed second byte after a lead byte; the later bytes
// of a sequence are always 0x80-0xBF.  These limits exclude over-long forms,
// surrogates and values above U+10FFFF.
inline void SecondByteRange(unsigned char lead, unsigned char& lo, unsigned char& hi) {
    // Without the four narrowed cases E0 80 80 would decode to U+0000, ED A0 80 to the surrogate
    // U+D800 and F4 90 80 80 to U+110000.
    lo = 0x80; hi = 0xBF;
    if (lead == 0xE0) lo = 0xA0;
    else if (lead == 0xED) hi = 0x9F;
    else if (lead == 0xF0) lo = 0x90;
    else if (lead == 0xF4) hi = 0x8F;
}

// A lead byte that can start a well-formed sequence of 2 to 4 bytes.
inline bool IsValidMultiLead(unsigned char b) { return b >= 0xC2 && b <= 0xF4; }

// Decodes one character from s[pos] (pos < len, s[pos] >= 0x80) without
// reading at or past len.  Sets `truncated` when the block ends inside an
// otherwise well-formed sequence.  Returns the code point or U+FFFD.
char32_t DecodeBounded(const unsigned char* s, int len, int& pos, bool& truncated) {
    // Set on every path, so the caller needn't initialise it.
    truncated = false;
    unsigned char b = s[pos];
    int L = NumBytesInUtf8Table[b];
    // Must come before the length is used: it is 0 for continuation bytes, and 2 or 4 for some
    // bytes that cannot lead.
    if (!IsValidMultiLead(b)) {
        // A run of bytes with table length 0 is swallowed with the bad one, so it yields a single
        // U+FFFD instead of one for each byte.
        ++pos;
        while (pos < len && NumBytesInUtf8Table[s[pos]] == 0) ++pos;
        return REPLACEMENT_CHAR;
    }
    // The shift leaves just the payload bits of the lead: 0x1F for length 2, 0x0F for 3, 0x07 for
    // 4. For E2 82 AC, cp goes 0x2, then 0x82, then 0x20AC.
    char32_t cp = b & (0x7F >> L);
    unsigned char lo, hi;
    SecondByteRange(b, lo, hi);
    ++pos;
    for (int i = 1; i < L; ++i) {
        // Reached only when the bytes before the end were all in range, as in a block that ends
        // after E2 82. A wrong byte before the end returns below with truncated still false.
        if (pos >= len) { truncated = true; return REPLACEMENT_CHAR; }
        unsigned char c = s[pos];
        // The offending byte may itself start a character, so it is left for the next call: E2 41
        // gives U+FFFD and then 'A'.
        if (c < lo || c > hi) return REPLACEMENT_CHAR;     // stops on the offending byte
        cp = (cp << 6) | (c & 0x3F);
        ++pos;
        // The narrowed limits apply to the second byte only.
        lo = 0x80; hi = 0xBF;
    }
    return cp;
}

}  // namespace

// ---------------------------------------------------------------------------
// UTF-8

char32_t GetNextChar_hv(const char*& p) {
    const unsigned char* s = (const unsigned char*)p;
    unsigned char b = *s;
    if (b < 0x80) {
        // At the terminator the pointer stays put, so repeated calls keep returning 0 and cannot
        // run past the end. A caller's loop has to stop on 0.
        if (b) ++p;
        return b;
    }
    if (!IsValidMultiLead(b)) {
        // A stray continuation byte or an impossible lead: skip it with the
        // continuation bytes that follow it.
        ++s;
        while (NumBytesInUtf8Table[*s] == 0) ++s;
        p = (const char*)s;
        return REPLACEMENT_CHAR;
    }
    int L = NumBytesInUtf8Table[b];
    // Same arithmetic as DecodeBounded, but the end is recognised by the NUL and not by a length.
    char32_t cp = b & (0x7F >> L);
    unsigned char lo, hi;
    SecondByteRange(b, lo, hi);
    ++s;
    for (int i = 1; i < L; ++i) {
        unsigned char c = *s;
        // NUL is below every possible lo, so this one test also keeps the decoder from reading
        // past the terminator of a text cut inside a sequence.
        if (c < lo || c > hi) {         // truncated or malformed (a NUL included): stop on it
            p = (const char*)s;
            return REPLACEMENT_CHAR;
        }
        cp = (cp << 6) | (c & 0x3F);
        ++s;
        lo = 0x80; hi = 0xBF;
    }
    p = (const char*)s;
    return cp;
}

// Index form of the decoder above: pos is a byte offset, advanced by the length consumed and left
// unchanged at the terminator.
char32_t GetNextChar_hv(const char* text, int& pos) {
    const char* p = text + pos;
    char32_t cp = GetNextChar_hv(p);
    pos = (int)(p - text);
    return cp;
}

// Returns 0 for values above U+10FFFF, which PutNextChar_hv takes as "write nothing". Surrogate
// values are not rejected and count as three bytes.
int NumBytesInUtf8_hv(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp < 0x10000) return 3;
    if (cp < 0x110000) return 4;
    return 0;
}

// Writes no terminator and checks no room: p must have NumBytesInUtf8_hv(cp) bytes free. For an
// unencodable value p stays where it is and the result is 0.
int PutNextChar_hv(char*& p, char32_t cp) {
    int n = NumBytesInUtf8_hv(cp);
    if (n == 0) return 0;
    // Filled from the last byte back, because the low six bits come off first. U+20AC stores AC,
    // then 82, and leaves 2 for the lead byte, 0xE0 | 2 = E2.
    for (int i = n - 1; i > 0; --i) {
        p[i] = (char)(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    // By now cp holds only the bits that fit beside the marker; a one-byte character is stored as
    // it is.
    p[0] = (char)(cp | (n == 1 ? 0 : ByteMark[n]));
    p += n;
    return n;
}

// Counts neither the terminator nor a leading U+FEFF, so a caller sizing a buffer has to add one
// byte.
int NumBytesInUtf8_hv(const char16_t* text) {
    if (!text) return 0;
    const char16_t* s = SkipBom(text);
    int count = 0;
    while (*s) {
        char16_t u = *s;
        if (u < 0x80) { count += 1; ++s; }
        else if (u < 0x800) { count += 2; ++s; }
        else if (u >= 0xD800 && u <= 0xDBFF) {
            // Looking at s[1] first keeps the step of two from jumping over the terminator when a
            // high surrogate is the last unit.
            if (s[1]) { count += 4; s += 2; }
            else { count += 3; ++s; }
        } else { count += 3; ++s; }
    }
    return count;
}

// Tries the two UTF-16 marks first, then decodes the block as UTF-8 until something settles the
// answer. A null or empty block counts as ASCII.
CharEncodingEN FindCharEncoding(const char* bytes, int len) {
    if (!bytes || len <= 0) return ASCII_ENCODING;
    const unsigned char* s = (const unsigned char*)bytes;
    // A mark needs two bytes. A block holding the single byte 0xFF falls through to the decoder
    // and is reported as invalid UTF-8.
    if (len > 1) {
        if (s[0] == 0xFF && s[1] == 0xFE) return UTF16LE_ENCODING;
        if (s[0] == 0xFE && s[1] == 0xFF) return UTF16BE_ENCODING;
    }
    // Every byte is examined.  A sequence cut short only by the end of the
    // block (a block may be the first part of a file) counts as UTF-8.
    bool nonAscii = false;
    int pos = 0;
    while (pos < len) {
        // DecodeBounded requires a byte of 0x80 or more, so ASCII is stepped over here.
        if (s[pos] < 0x80) { ++pos; continue; }     // ASCII, zero bytes included
        bool truncated;
        char32_t cp = DecodeBounded(s, len, pos, truncated);
        // Has to be tested before the replacement character, since DecodeBounded returns U+FFFD
        // for a cut sequence as well.
        if (truncated) return UTF8_ENCODING;
        if (cp == REPLACEMENT_CHAR) return INVALID_UTF8_ENCODING;
        nonAscii = true;
    }
    return nonAscii ? UTF8_ENCODING : ASCII_ENCODING;
}

// ---------------------------------------------------------------------------
// UTF-16 to UTF-8 and back

namespace {

// Converts n units into at most `room` bytes; *written receives the bytes
// written (whole characters only).
RetEN Utf16ToUtf8(char* dst, int room, const char16_t* src, int n, int* written) {
    char* d = dst;
    // A negative room is treated as none, so end never lies before dst.
    char* end = dst + (room > 0 ? room : 0);
    int i = 0;
    RetEN ret = RET_DONE;
    while (i < n) {
        char32_t cp = src[i];
        int used = 1;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The unit can't be judged without its successor, so conversion stops in front of it
            // with everything earlier already written. The caller decides what becomes of it.
            if (i + 1 >= n) { ret = RET_HIGH_SURROGATE_AT_END; break; }
            char16_t lo = src[i + 1];
            // A high surrogate without a low one after it keeps its own value and is written as a
            // three-byte sequence; a lone low surrogate is treated the same way.
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // Each half carries ten bits. D83D DE00 gives 0x10000 + 0x3D * 1024 + 0x200 =
                // 0x1F600.
                cp = 0x10000 + (cp - 0xD800) * 1024 + (lo - 0xDC00);
                used = 2;
            }
        }
        int nb = NumBytesInUtf8_hv(cp);
        // Checked before writing, so a character is stored whole or not at all and PutNextChar_hv
        // never passes end.
        if (end - d < nb) { ret = RET_ROOM_EXHAUSTED; break; }
        PutNextChar_hv(d, cp);
        i += used;
    }
    // Set for early stops too, so the caller knows where the valid output ends. No terminator is
    // added.
    if (written) *written = (int)(d - dst);
    return ret;
}

}  // namespace

// Block form: reports only the status. A leading U+FEFF is converted like any other unit, and a
// terminator appears only if src includes the zero unit among its n.
RetEN ToUtf8FromUtf16_hv(char* dst, int room, const char16_t* src, int n) {
    return Utf16ToUtf8(dst, room, src, n, nullptr);
}

int To_Utf8_From_Utf16_hv(char* utf8_str, const char16_t* ustr) {
    // A null source still leaves a valid empty text in the buffer, provided there is a buffer.
    if (!ustr || !utf8_str) {
        // Recorded as an internal error, but the caller goes on with an empty text.
        errxxx_hv(1000, "%s-%d (%s).", "unicode", __LINE__, "ustr && utf8_str");
        if (utf8_str) *utf8_str = 0;
        return 0;
    }
    char* dst = utf8_str;
    const char16_t* src = ustr;
    // The two calls together accept a text that begins with a doubled U+FEFF.
    const char16_t* s = SkipBom(src);
    s = SkipBom(s);
    int n = 0;
    while (s[n]) ++n;
    ++n;                                        // the zero unit becomes the terminator
    // A unit needs at most three bytes, and a pair four for its two units, so 4 * n never cuts the
    // output. It is not the real size of the buffer: the caller must supply enough. As the zero
    // unit is part of n, a final high surrogate isn't last and gets written as three bytes.
    Utf16ToUtf8(dst, 4 * n, s, n, nullptr);
    return (int)std::strlen(dst);
}

// Bounded form: size includes the terminator, and the result is cut between characters. With size
// 6, units of 1, 2 and 3 bytes give only the first two, because 3 + 3 exceeds the 5 bytes
// available.
int To_Utf8_From_Utf16_hv(char* dst, int size, const char16_t* src) {
    if (!dst || size <= 0) return 0;
    *dst = 0;
    if (!src) return 0;
    const char16_t* s = SkipBom(SkipBom(src));
    int n = 0;
    while (s[n]) ++n;
    int written = 0;
    // A high surrogate at the very end is written alone, as the whole-text form does.
    RetEN r = Utf16ToUtf8(dst, size - 1, s, n, &written);
    // Three bytes is the length of a surrogate written alone; if they aren't free beside the
    // terminator, the unit is dropped.
    if (r == RET_HIGH_SURROGATE_AT_END && size - 1 - written >= 3) {
        // PutNextChar_hv advances the pointer it is given, so it gets a copy and dst stays at the
        // start for the terminator.
        char* d = dst + written;
        written += PutNextChar_hv(d, s[n - 1]);
    }
    dst[written] = 0;
    return written;
}

// hi must be a high surrogate, which is not checked. If lo is no low surrogate, hi is returned
// alone and the caller has to treat lo as a separate character.
char32_t To_Utf32_From_Utf16_Pair(char16_t hi, char16_t lo) {
    if (lo >= 0xDC00 && lo <= 0xDFFF)
        return 0x10000 + ((char32_t)hi - 0xD800) * 1024 + ((char32_t)lo - 0xDC00);
    return hi;
}

// Turns a text marked FE FF into one marked FF FE, in place. The mark is swapped with the rest, so
// a second call finds FF FE and does nothing.
void FixUnicodeByteOrder_hv(char* text) {
    if (!text || (unsigned char)text[0] != 0xFE || (unsigned char)text[1] != 0xFF) return;
    // Both bytes must be zero to end the text, since one zero byte is normal: 'A' is stored as 00
    // 41. The text therefore needs a two-byte terminator.
    for (char* p = text; p[0] || p[1]; p += 2) {
        char t = p[0];
        p[0] = p[1];
        p[1] = t;
    }
}

// Widens exactly len bytes and writes no terminator. The cast keeps byte 0xE9 as unit 0x00E9 where
// plain char is signed.
void ToUtf16FromAscii(char16_t* dst, const char* src, int len) {
    for (int i = 0; i < len; ++i) dst[i] = (unsigned char)src[i];
}

// dest needs one unit for each character plus the terminator. The source's own FF FE marker is not
// copied.
void ToUnicodeFromAscii_hv(char16_t* dest, const char* src) {
    ASSERT_hv(dest);
    if (!src) { *dest = 0; return; }
    if (IsMarkedUtf16_hv(src)) {
        size_t i = 2;
        // Read through UnitAt because src is a byte pointer and may lie at an odd address.
        for (char16_t u; (u = UnitAt(src, i)) != 0; i += 2) *dest++ = u;
    } else {
        for (const unsigned char* s = (const unsigned char*)src; *s; ++s) *dest++ = *s;
    }
    *dest = 0;
}

// The result has two possible owners. For a marked text it points into text, holder is left
// untouched and the pointer lasts only as long as text does; otherwise a new array is stored in
// holder and returned.
const char16_t* ToUnicode_hv(const char* text, arx<char16_t>& holder) {
    if (!text) return nullptr;
    if (IsMarkedUtf16_hv(text)) return reinterpret_cast<const char16_t*>(text + 2);
    size_t len = std::strlen(text);
    char16_t* arr = new char16_t[len + 1];
    ToUnicodeFromAscii_hv(arr, text);
    holder = arr;
    return arr;
}

// Casting const away is sound here: the result points either into the caller's own writable text
// or into a newly allocated array.
char16_t* ToUnicode_hv(char* text, arx<char16_t>& holder) {
    return const_cast<char16_t*>(ToUnicode_hv(static_cast<const char*>(text), holder));
}

// ---------------------------------------------------------------------------
// UTF-16 to 8-bit

void ToAsciiFromUnicode_hv(char* dest, const char16_t* src) {
    // Keeps the low byte of each unit and drops the rest without notice: U+0141 becomes 0x41, 'A'.
    // dest needs one byte per unit plus the terminator.
    ASSERT_hv(src && dest);
    src = SkipBom(src);
    while (*src) *dest++ = (char)(*src++ & 0xFF);
    *dest = 0;
}

// Counted form: zero units are copied like others and no terminator is written. With n of 0 or
// less dest is left untouched.
void ToAsciiFromUnicode_hv(char* dest, const char16_t* src, int n) {
    ASSERT_hv(src && dest);
    if (n <= 0) return;
    if (*src == 0xFEFF) ++src;
    for (int i = 0; i < n; ++i) dest[i] = (char)(src[i] & 0xFF);
}

void ToBytesFromUnicode(char* dest, int dest_size, const char16_t* src) {
    ASSERT_hv(src && dest);
    ASSERT_hv(dest_size > 0);
    src = SkipBom(src);
    // The last byte is kept for the terminator, so a dest_size of 4 holds at most three characters
    // and longer input is cut.
    char* end = dest + dest_size - 1;
    while (*src && dest < end) {
        // A unit above 255 is reported, and its low byte is still stored.
        if (*src > 255) errxxx_hv(1000, "%s-%d (%s).", "unicode", __LINE__, "*src <= 255");
        *dest++ = (char)(*src++ & 0xFF);
    }
    *dest = 0;
}

void ToAsciiFromUnicodeApprox_hv(char* dest, const char16_t* src, char repl) {
    ASSERT_hv(src && dest);
    src = SkipBom(src);
    // One byte out for each unit in, so positions match those of the source after its mark; a
    // surrogate pair becomes two repl characters.
    for (; *src; ++src) *dest++ = *src < 128 ? (char)*src : repl;
    *dest = 0;
}

// Returns the position after the last byte written and adds no terminator. A non-ASCII unit takes
// two bytes, so dest needs up to 2 * n.
char* ToAsciiFromUnicodeApprox_hv(char* dest, const char16_t* src, int n) {
    ASSERT_hv(src && dest);
    if (n > 0 && *src == 0xFEFF) ++src;
    for (int i = 0; i < n; ++i) {
        char16_t u = src[i];
        if (u < 128) *dest++ = (char)u;
        else {
            *dest++ = HexToAsciiArr_hv[(u >> 4) & 0xF];
            *dest++ = HexToAsciiArr_hv[u & 0xF];
        }
    }
    return dest;
}

// Terminated form, needing up to two bytes per unit plus one. It returns the address of the
// terminator, so more text can be appended there.
char* ToAsciiFromUnicodeApprox_hv(char* dest, const char16_t* src) {
    ASSERT_hv(src && dest);
    const char16_t* s = SkipBom(src);
    int n = 0;
    while (s[n]) ++n;
    char* end = ToAsciiFromUnicodeApprox_hv(dest, s, n);
    *end = 0;
    return end;
}

// The result is plain 8-bit when every unit is below 128, otherwise a text marked FF FE; readers
// must test for the marker. The caller owns the array and frees it with delete[].
char* NewStr8FromUnicode_hv(const char16_t* src) {
    if (!src) return nullptr;
    const char16_t* s = SkipBom(src);
    int n = 0;
    bool ascii = true;
    for (; s[n]; ++n)
        if (s[n] >= 128) ascii = false;
    if (ascii) {
        char* out = new char[n + 1];
        for (int i = 0; i < n; ++i) out[i] = (char)s[i];
        out[n] = 0;
        return out;
    }
    // Two bytes of marker, two per unit and two for the zero unit: a single U+00E9 takes six
    // bytes, FF FE E9 00 00 00.
    char* out = new char[2 + 2 * (size_t)n + 2];
    out[0] = (char)0xFF;
    out[1] = (char)0xFE;
    for (int i = 0; i <= n; ++i) {              // the zero unit included
        // Stored byte by byte, low byte first, so the layout doesn't depend on the machine's byte
        // order or on alignment.
        out[2 + 2 * i] = (char)(s[i] & 0xFF);
        out[3 + 2 * i] = (char)(s[i] >> 8);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Non-ASCII detection

bool HasNonAsciiChar_hv(const char* text) { return FindNonAsciiCharPosn_hv(text) >= 0; }
bool HasNonAsciiChar_hv(const char16_t* text) { return FindNonAsciiCharPosn_hv(text) >= 0; }
bool HasNonAsciiChar_hv(const char16_t* p, const char16_t* end) {
    return FindNonAsciiCharPosn_hv(p, end) >= 0;
}

// Returns a byte index, or -1. A marked text gives 0 because its 0xFF already counts as non-ASCII;
// FindNonAsciiCharPosnV handles such texts.
int FindNonAsciiCharPosn_hv(const char* text) {
    if (!text) return -1;
    for (const unsigned char* s = (const unsigned char*)text; *s; ++s)
        if (*s >= 128) return (int)(s - (const unsigned char*)text);
    return -1;
}

// The index counts from the unit after a skipped U+FEFF, so a caller must skip the mark as well
// before using it.
int FindNonAsciiCharPosn_hv(const char16_t* text) {
    if (!text) return -1;
    const char16_t* s = SkipBom(text);
    for (int i = 0; s[i]; ++i)
        if (s[i] >= 128) return i;
    return -1;
}

int FindNonAsciiCharPosn_hv(const char16_t* p, const char16_t* end) {
    if (!p || p >= end) return -1;
    // The mark is 0xFEFF and would otherwise itself be found as the first non-ASCII unit.
    if (*p == 0xFEFF) ++p;
    for (const char16_t* s = p; s < end; ++s)
        if (*s >= 128) return (int)(s - p);
    return -1;
}

int FindNonAsciiCharPosnV(const char* text) {
    if (!IsMarkedUtf16_hv(text)) return FindNonAsciiCharPosn_hv(text);
    size_t i = 2;
    // A marker may be followed by a U+FEFF unit; it is skipped and the index counted from the unit
    // after it.
    if (UnitAt(text, i) == 0xFEFF) i += 2;
    size_t first = i;
    for (char16_t u; (u = UnitAt(text, i)) != 0; i += 2)
        if (u >= 128) return (int)((i - first) / 2);
    return -1;
}

// 0 can stand for "none" because a character found here is never below 128. A malformed sequence
// at that place gives U+FFFD.
char32_t FindNonAsciiChar_hv(const char* text) {
    int pos = FindNonAsciiCharPosn_hv(text);
    if (pos < 0) return 0;
    return GetNextChar_hv(text, pos);
}

char32_t FindNonAsciiChar_hv(const char16_t* p, const char16_t* end) {
    int pos = FindNonAsciiCharPosn_hv(p, end);
    if (pos < 0) return 0;
    // pos was counted from behind the mark, so p has to be moved the same way before indexing.
    if (*p == 0xFEFF) ++p;
    char16_t u = p[pos];
    // The second half is read only if it lies before end; a high surrogate as the last unit is
    // returned by itself.
    if (u >= 0xD800 && u <= 0xDBFF && p + pos + 1 < end) return To_Utf32_From_Utf16_Pair(u, p[pos + 1]);
    return u;
}

char32_t FindNonAsciiChar_hv(const char16_t* text) {
    int pos = FindNonAsciiCharPosn_hv(text);
    if (pos < 0) return 0;
    const char16_t* s = SkipBom(text);
    char16_t u = s[pos];
    // A zero unit after the high surrogate is the terminator, not a second half.
    if (u >= 0xD800 && u <= 0xDBFF && s[pos + 1]) return To_Utf32_From_Utf16_Pair(u, s[pos + 1]);
    return u;
}

// ---------------------------------------------------------------------------
// Sizes and copies

namespace {
// Units after the marker of a marked text, not counting a second U+FEFF.
int MarkedUnits(const char* text) {
    // Starts behind the FF FE marker. For FF FE 41 00 42 00 00 00 the result is 2.
    size_t i = 2;
    if (UnitAt(text, i) == 0xFEFF) i += 2;
    size_t first = i;
    while (UnitAt(text, i) != 0) i += 2;
    return (int)((i - first) / 2);
}
}  // namespace

int GetNumBytesIn_hv(const char* text) {
    if (!text) return 0;
    // Two bytes for the marker plus two per unit, without the terminator: 6 for a marked "AB",
    // against 2 for the same text in 8 bits.
    if (IsMarkedUtf16_hv(text)) return 2 + 2 * MarkedUnits(text);
    return (int)std::strlen(text);
}

int GetNumBytesIn_hv(const char16_t* text) {
    if (!text) return 0;
    const char16_t* s = SkipBom(text);
    int n = 0;
    while (s[n]) ++n;
    // Bytes, not units, and without mark or terminator.
    return 2 * n;
}

// Includes the terminator, two bytes wide for a marked text: 8 for a marked "AB", 3 for an 8-bit
// one. Null uses 0 bytes, while an empty text uses 1.
int GetNumBytesUsed_hv(const char* text) {
    if (!text) return 0;
    if (IsMarkedUtf16_hv(text)) return 2 + 2 * MarkedUnits(text) + 2;
    return (int)std::strlen(text) + 1;
}

char* DupStr_hv(const char* text, size_t size) {
    if (!text) return nullptr;
    // The marker is looked at only within `size`: a piece of one or no byte
    // is 8-bit text.
    const size_t n = size >= 2 && IsMarkedUtf16_hv(text) ? 2 + Utf16UnitBytes_hv(text + 2, size - 2)
                                                         : strnlen(text, size);
    // Three zero bytes end the copy whichever way it is read. Should n be odd, say 5, bytes 6 and
    // 7 still form a complete zero unit at an even offset. The caller owns the array.
    char* out = new char[n + 3];
    if (n) std::memcpy(out, text, n);
    out[n] = out[n + 1] = out[n + 2] = 0;
    return out;
}

// With the largest size as limit only the text's own terminator ends the copy.
char* DupStr_hv(const char* text) { return DupStr_hv(text, SIZE_MAX); }

char16_t* DupStr_hv(const char16_t* text) {
    if (!text) return nullptr;
    size_t n = 0;
    while (text[n]) ++n;
    char16_t* out = new char16_t[n + 1];
    // The + 1 brings the zero unit along. A leading U+FEFF is copied as it stands.
    std::memcpy(out, text, (n + 1) * sizeof(char16_t));
    return out;
}

const char16_t* wcschr_my_hv(const char16_t* text, char16_t c) {
    for (;; ++text) {
        // Tested before the end check, so searching for 0 returns the terminator and not null.
        // text must not be null.
        if (*text == c) return text;
        if (*text == 0) return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Case

// Generated from the simple lower-case mappings of the Unicode Character
// Database 16.0 (Basic Multilingual Plane), with the exceptions this library
// keeps for compatibility with its stored files.  Each line is a range of
// units that share one offset, every unit or every second unit.
char16_t My_towlower(char16_t ch) {
    // Widened to int so that the offsets, many of them negative, are applied before narrowing
    // back. The nested tests on c form a binary search: a leaf sees only units within its bounds,
    // so a new range must go in the leaf that covers it, or be split where it crosses a bound.
    // Units matching no line come back unchanged.
    const int c = ch;
    if (c < 0x048A) {
        if (c < 0x01DE) {
            if (c < 0x0191) {
                if (c < 0x0139) {
                    if (c < 0x009F) {
                        if (c >= 0x0041 && c <= 0x005A) return (char16_t)(c + 32);
                        // The & 1 test picks every second unit from the start of the range: 0x8A
                        // gives 0x9A, 0x8C gives 0x9C, and 0x8B stays. Unicode has control
                        // characters here, but these values are letters in Windows-1252, as is
                        // 0x9F below, which becomes 0xFF.
                        if (c >= 0x008A && c <= 0x008C && ((c - 0x008A) & 1) == 0) return (char16_t)(c + 16);
                        return ch;
                    }
                    if (c == 0x009F) return (char16_t)(c + 96);
                    // Split in two around 0xD7, the multiplication sign, which has no case.
                    if (c >= 0x00C0 && c <= 0x00D6) return (char16_t)(c + 32);
                    if (c >= 0x00D8 && c <= 0x00DE) return (char16_t)(c + 32);
                    // Capitals are the even units here and the small letter follows each. This
                    // takes U+0130 to the dotless U+0131, where Unicode's simple mapping gives
                    // U+0069, so regenerating the table from the database alone would change
                    // results.
                    if (c >= 0x0100 && c <= 0x0136 && ((c - 0x0100) & 1) == 0) return (char16_t)(c + 1);
                    return ch;
                }
                if (c < 0x0179) {
                    // Capitals sit on odd units in this stretch, which is why parity is measured
                    // from the start of the range and not taken from c.
                    if (c >= 0x0139 && c <= 0x0147 && ((c - 0x0139) & 1) == 0) return (char16_t)(c + 1);
                    if (c >= 0x014A && c <= 0x0176 && ((c - 0x014A) & 1) == 0) return (char16_t)(c + 1);
                    // The small letter lies back in Latin-1: 0x178 - 121 = 0xFF.
                    if (c == 0x0178) return (char16_t)(c - 121);
                    return ch;
                }
                if (c < 0x0182) {
                    if (c >= 0x0179 && c <= 0x017D && ((c - 0x0179) & 1) == 0) return (char16_t)(c + 1);
                    if (c == 0x0181) return (char16_t)(c + 210);
                    return ch;
                }
                if (c >= 0x0182 && c <= 0x0184 && ((c - 0x0182) & 1) == 0) return (char16_t)(c + 1);
                if (c == 0x0187) return (char16_t)(c + 1);
                if (c == 0x018B) return (char16_t)(c + 1);
                return ch;
            }
            if (c < 0x01B8) {
                if (c < 0x01A7) {
                    if (c == 0x0191) return (char16_t)(c + 1);
                    if (c == 0x0198) return (char16_t)(c + 1);
                    if (c >= 0x01A0 && c <= 0x01A4 && ((c - 0x01A0) & 1) == 0) return (char16_t)(c + 1);
                    return ch;
                }
                if (c == 0x01A7) return (char16_t)(c + 1);
                if (c == 0x01AC) return (char16_t)(c + 1);
                if (c == 0x01AF) return (char16_t)(c + 1);
                if (c >= 0x01B3 && c <= 0x01B5 && ((c - 0x01B3) & 1) == 0) return (char16_t)(c + 1);
                return ch;
            }
            if (c < 0x01C5) {
                if (c == 0x01B8) return (char16_t)(c + 1);
                if (c == 0x01BC) return (char16_t)(c + 1);
                // Three forms stand in a row: capital 0x1C4, title case 0x1C5, small 0x1C6. The
                // first moves by 2 and the second by 1, so both reach 0x1C6; the groups at 0x1C7,
                // 0x1CA and 0x1F1 work alike.
                if (c == 0x01C4) return (char16_t)(c + 2);
                return ch;
            }
            if (c < 0x01C8) {
                if (c == 0x01C5) return (char16_t)(c + 1);
                if (c == 0x01C7) return (char16_t)(c + 2);
                return ch;
            }
            if (c == 0x01C8) return (char16_t)(c + 1);
            if (c == 0x01CA) return (char16_t)(c + 2);
            // The first hit, 0x1CB, is the title-case form belonging to 0x1CA; from 0x1CD on these
            // are ordinary capital and small pairs.
            if (c >= 0x01CB && c <= 0x01DB && ((c - 0x01CB) & 1) == 0) return (char16_t)(c + 1);
            return ch;
        }
        if (c < 0x0246) {
            if (c < 0x023A) {
                if (c < 0x01F2) {
                    if (c >= 0x01DE && c <= 0x01EE && ((c - 0x01DE) & 1) == 0) return (char16_t)(c + 1);
                    if (c == 0x01F1) return (char16_t)(c + 2);
                    return ch;
                }
                if (c >= 0x01F2 && c <= 0x01F4 && ((c - 0x01F2) & 1) == 0) return (char16_t)(c + 1);
                if (c >= 0x01F8 && c <= 0x021E && ((c - 0x01F8) & 1) == 0) return (char16_t)(c + 1);
                if (c == 0x0220) return (char16_t)(c - 130);
                if (c >= 0x0222 && c <= 0x0232 && ((c - 0x0222) & 1) == 0) return (char16_t)(c + 1);
                return ch;
            }
            if (c < 0x023E) {
                // The partner is in a distant block: 0x23A + 10795 = 0x2C65.
                if (c == 0x023A) return (char16_t)(c + 10795);
                if (c == 0x023B) return (char16_t)(c + 1);
                if (c == 0x023D) return (char16_t)(c - 163);
                return ch;
            }
            if (c < 0x0243) {
                if (c == 0x023E) return (char16_t)(c + 10792);
                if (c == 0x0241) return (char16_t)(c + 1);
                return ch;
            }
            if (c == 0x0243) return (char16_t)(c - 195);
            if (c == 0x0244) return (char16_t)(c + 69);
            if (c == 0x0245) return (char16_t)(c + 71);
            return ch;
        }
        if (c < 0x03D8) {
            if (c < 0x038F) {
                if (c >= 0x0246 && c <= 0x024E && ((c - 0x0246) & 1) == 0) return (char16_t)(c + 1);
                if (c >= 0x0370 && c <= 0x0372 && ((c - 0x0370) & 1) == 0) return (char16_t)(c + 1);
                if (c == 0x0376) return (char16_t)(c + 1);
                return ch;
            }
            if (c == 0x038F) return (char16_t)(c + 63);
            // 0x3A2 is unassigned, hence the two ranges. Capital sigma 0x3A3 gives 0x3C3, never
            // the final form 0x3C2.
            if (c >= 0x0391 && c <= 0x03A1) return (char16_t)(c + 32);
            if (c >= 0x03A3 && c <= 0x03AB) return (char16_t)(c + 32);
            if (c == 0x03CF) return (char16_t)(c + 8);
            return ch;
        }
        if (c < 0x03FA) {
            if (c >= 0x03D8 && c <= 0x03EE && ((c - 0x03D8) & 1) == 0) return (char16_t)(c + 1);
            if (c == 0x03F4) return (char16_t)(c - 60);
            if (c == 0x03F7) return (char16_t)(c + 1);
            if (c == 0x03F9) return (char16_t)(c - 7);
            return ch;
        }
        if (c < 0x0400) {
            if (c == 0x03FA) return (char16_t)(c + 1);
            if (c >= 0x03FD && c <= 0x03FF) return (char16_t)(c - 130);
            return ch;
        }
        // Two Cyrillic blocks with different distances: 0x401 becomes 0x451, while 0x410 becomes
        // 0x430.
        if (c >= 0x0400 && c <= 0x040F) return (char16_t)(c + 80);
        if (c >= 0x0410 && c <= 0x042F) return (char16_t)(c + 32);
        if (c >= 0x0460 && c <= 0x0480 && ((c - 0x0460) & 1) == 0) return (char16_t)(c + 1);
        return ch;
    }
    if (c < 0x1FFA) {
        if (c < 0x1F58) {
            if (c < 0x1E00) {
                if (c < 0x04C1) {
                    if (c >= 0x048A && c <= 0x04BE && ((c - 0x048A) & 1) == 0) return (char16_t)(c + 1);
                    // An exception to the pairs on both sides, its small form being 0x4CF. It also
                    // shifts the parity, so capitals are odd from 0x4C1 to 0x4CD and even again
                    // from 0x4D0.
                    if (c == 0x04C0) return (char16_t)(c + 15);
                    return ch;
                }
                if (c >= 0x04C1 && c <= 0x04CD && ((c - 0x04C1) & 1) == 0) return (char16_t)(c + 1);
                if (c >= 0x04D0 && c <= 0x0526 && ((c - 0x04D0) & 1) == 0) return (char16_t)(c + 1);
                if (c >= 0x0531 && c <= 0x0556) return (char16_t)(c + 48);
                // Georgian capitals go to 0x10D0 onwards. The Unicode database maps them to 0x2D00
                // onwards, so this is another line that must survive a regeneration.
                if (c >= 0x10A0 && c <= 0x10C5) return (char16_t)(c + 48);
                return ch;
            }
            if (c < 0x1F08) {
                if (c >= 0x1E00 && c <= 0x1E94 && ((c - 0x1E00) & 1) == 0) return (char16_t)(c + 1);
                // Capital sharp s goes to the Latin-1 letter: 0x1E9E - 7615 = 0xDF.
                if (c == 0x1E9E) return (char16_t)(c - 7615);
                if (c >= 0x1EA0 && c <= 0x1EFE && ((c - 0x1EA0) & 1) == 0) return (char16_t)(c + 1);
                return ch;
            }
            if (c < 0x1F28) {
                // In extended Greek the small letters come before their capitals, so offsets turn
                // negative: 0x1F08 becomes 0x1F00.
                if (c >= 0x1F08 && c <= 0x1F0F) return (char16_t)(c - 8);
                if (c >= 0x1F18 && c <= 0x1F1F) return (char16_t)(c - 8);
                return ch;
            }
            if (c >= 0x1F28 && c <= 0x1F2F) return (char16_t)(c - 8);
            if (c >= 0x1F38 && c <= 0x1F3F) return (char16_t)(c - 8);
            if (c >= 0x1F48 && c <= 0x1F4F) return (char16_t)(c - 8);
            return ch;
        }
        if (c < 0x1FBC) {
            if (c < 0x1F98) {
                if (c >= 0x1F58 && c <= 0x1F5F) return (char16_t)(c - 8);
                if (c >= 0x1F68 && c <= 0x1F6F) return (char16_t)(c - 8);
                if (c >= 0x1F88 && c <= 0x1F8F) return (char16_t)(c - 8);
                return ch;
            }
            if (c >= 0x1F98 && c <= 0x1F9F) return (char16_t)(c - 8);
            if (c >= 0x1FA8 && c <= 0x1FAF) return (char16_t)(c - 8);
            if (c >= 0x1FB8 && c <= 0x1FB9) return (char16_t)(c - 8);
            // Accented vowels have their small forms together from 0x1F70 on, so each group needs
            // its own distance: 0x1FBA - 74 = 0x1F70, and 0x1FC8 - 86 = 0x1F72 further down.
            if (c >= 0x1FBA && c <= 0x1FBB) return (char16_t)(c - 74);
            return ch;
        }
        if (c < 0x1FDA) {
            if (c == 0x1FBC) return (char16_t)(c - 9);
            if (c >= 0x1FC8 && c <= 0x1FCB) return (char16_t)(c - 86);
            if (c == 0x1FCC) return (char16_t)(c - 9);
            if (c >= 0x1FD8 && c <= 0x1FD9) return (char16_t)(c - 8);
            return ch;
        }
        if (c < 0x1FEA) {
            if (c >= 0x1FDA && c <= 0x1FDB) return (char16_t)(c - 100);
            if (c >= 0x1FE8 && c <= 0x1FE9) return (char16_t)(c - 8);
            return ch;
        }
        if (c >= 0x1FEA && c <= 0x1FEB) return (char16_t)(c - 112);
        if (c == 0x1FEC) return (char16_t)(c - 7);
        if (c >= 0x1FF8 && c <= 0x1FF9) return (char16_t)(c - 128);
        return ch;
    }
    if (c < 0x2C72) {
        if (c < 0x2C62) {
            if (c < 0x2160) {
                if (c >= 0x1FFA && c <= 0x1FFB) return (char16_t)(c - 126);
                if (c == 0x1FFC) return (char16_t)(c - 9);
                // The only letter-like symbol lowered here; the Ohm, Kelvin and Angstrom signs
                // (0x2126, 0x212A, 0x212B) are returned unchanged.
                if (c == 0x2132) return (char16_t)(c + 28);
                return ch;
            }
            // Roman numerals and, on the next line, circled letters are symbols that nevertheless
            // come in capital and small sets: 0x2160 becomes 0x2170 and 0x24B6 becomes 0x24D0.
            if (c >= 0x2160 && c <= 0x216F) return (char16_t)(c + 16);
            if (c >= 0x24B6 && c <= 0x24CF) return (char16_t)(c + 26);
            if (c >= 0x2C00 && c <= 0x2C2E) return (char16_t)(c + 48);
            if (c == 0x2C60) return (char16_t)(c + 1);
            return ch;
        }
        if (c < 0x2C67) {
            // These capitals were given code points far from their small letters, so each has its
            // own offset: 0x2C62 - 10743 = 0x26B.
            if (c == 0x2C62) return (char16_t)(c - 10743);
            if (c == 0x2C63) return (char16_t)(c - 3814);
            if (c == 0x2C64) return (char16_t)(c - 10727);
            return ch;
        }
        if (c < 0x2C6E) {
            if (c >= 0x2C67 && c <= 0x2C6B && ((c - 0x2C67) & 1) == 0) return (char16_t)(c + 1);
            if (c == 0x2C6D) return (char16_t)(c - 10780);
            return ch;
        }
        if (c == 0x2C6E) return (char16_t)(c - 10749);
        if (c == 0x2C6F) return (char16_t)(c - 10783);
        if (c == 0x2C70) return (char16_t)(c - 10782);
        return ch;
    }
    if (c < 0xA722) {
        if (c < 0x2C80) {
            if (c == 0x2C72) return (char16_t)(c + 1);
            if (c == 0x2C75) return (char16_t)(c + 1);
            if (c >= 0x2C7E && c <= 0x2C7F) return (char16_t)(c - 10815);
            return ch;
        }
        if (c >= 0x2C80 && c <= 0x2CE2 && ((c - 0x2C80) & 1) == 0) return (char16_t)(c + 1);
        if (c >= 0x2CEB && c <= 0x2CED && ((c - 0x2CEB) & 1) == 0) return (char16_t)(c + 1);
        if (c >= 0xA640 && c <= 0xA66C && ((c - 0xA640) & 1) == 0) return (char16_t)(c + 1);
        if (c >= 0xA680 && c <= 0xA696 && ((c - 0xA680) & 1) == 0) return (char16_t)(c + 1);
        return ch;
    }
    if (c < 0xA77E) {
        if (c >= 0xA722 && c <= 0xA72E && ((c - 0xA722) & 1) == 0) return (char16_t)(c + 1);
        if (c >= 0xA732 && c <= 0xA76E && ((c - 0xA732) & 1) == 0) return (char16_t)(c + 1);
        if (c >= 0xA779 && c <= 0xA77B && ((c - 0xA779) & 1) == 0) return (char16_t)(c + 1);
        // Breaks the run of pairs, as its small form is 0x1D79; from 0xA77E on capitals are even
        // again.
        if (c == 0xA77D) return (char16_t)(c - 35332);
        return ch;
    }
    if (c < 0xA790) {
        if (c >= 0xA77E && c <= 0xA786 && ((c - 0xA77E) & 1) == 0) return (char16_t)(c + 1);
        if (c == 0xA78B) return (char16_t)(c + 1);
        return ch;
    }
    if (c >= 0xA790 && c <= 0xA792 && ((c - 0xA790) & 1) == 0) return (char16_t)(c + 1);
    if (c >= 0xA7A0 && c <= 0xA7A8 && ((c - 0xA7A0) & 1) == 0) return (char16_t)(c + 1);
    // Full-width A to Z, 0xFF21 becoming 0xFF41.
    if (c >= 0xFF21 && c <= 0xFF3A) return (char16_t)(c + 32);
    // Surrogates end up here unchanged too, so characters above U+FFFF are not lowered by this
    // function.
    return ch;
}
