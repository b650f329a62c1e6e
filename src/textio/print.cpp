// Number formats and printing.
#include "textio/Print.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/env.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"

// Turns numbers, characters, ordinals, arrays and clock times into text, in caller buffers or
// strin_hv strings. A floating number goes through FormatNumber, which takes rounded digits from
// MakeDigits and picks plain or exponent form; PaddingFor then works out the blanks and
// PrintNumber_hv delivers the result. The string joiners share Sink, a bounded writer that drops
// what does not fit. The character tables are global state, filled at load and again by InitPrint
// in phase 1; phase 2 sets the hexadecimal case and memory unit that later calls read. The last
// part bounds the length of printf output from its format and arguments.
const char HexToAsciiArrUpper_hv[17] = "0123456789ABCDEF";
const char HexToAsciiArrLower_hv[17] = "0123456789abcdef";
const char* HexToAsciiArr_hv = HexToAsciiArrLower_hv;
// Four bytes hold the longest name: a backslash, two hexadecimal digits and the NUL.
char CharSlashNamesArr[256][4];
char CharNamesArr_hv[256][4];
unsigned char CharFromNameArr_hv[256];
// The size ends at 'f' (code 102), so an index must be checked against that before the lookup.
unsigned char AsciiToHexArr_hv[103];
// The letters O and l are left out because they look like 0 and 1, which leaves 60 digits plus the
// NUL.
const char LabelDigits[61] = "0123456789ABCDEFGHIJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
const char* const OrdinalStrs[11] = {"zeroth", "first", "second", "third", "fourth", "fifth",
                                     "sixth", "seventh", "eighth", "ninth", "tenth"};
const char* const OrdinalStrsNumeric[11] = {"0th", "1st", "2nd", "3rd", "4th", "5th",
                                            "6th", "7th", "8th", "9th", "10th"};
const char* ObjNames_hv[9];
bool Show_memory_amounts_in_mebibytes_pref = false;

//                                         digits  width notation noise allInt keep0 zero+ align pad
const NumFormat_hv RegularDblNF_hv   = {12, 0, 2, false, false, false, false, 0, 0};
const NumFormat_hv RegularFloatNF_hv = {6, 0, 2, false, false, false, false, 0, 0};
// Seven digits are asked for and noise removal is on, so a value such as 1.200002 prints as 1.2.
const NumFormat_hv ExtraFloatNF_hv   = {7, 0, 2, true, false, false, false, 0, 0};

namespace {

// Program settings are read through this until the settings store exists;
// an absent setting reads as false.
bool ReadBoolSetting(const char* name) {
    (void)name;
    return false;
}

// Rewrites each table entry from constants, so running it a second time gives the same contents.
// Later steps overwrite entries set by earlier ones, so their order matters.
void BuildCharTables() {
    static const char* const names[9] = {"user", "bnet", "node", "NodeSet", "visual",
                                         "visual", "node", "link", "part"};
    for (int i = 0; i < 9; ++i) ObjNames_hv[i] = names[i];

    for (int b = 0; b < 256; ++b) {
        char* slot = CharSlashNamesArr[b];
        // Code 95, the underscore, is left out of the ranges, so it gets the hexadecimal name \5F,
        // as letters and digits do.
        bool punct = (b >= 33 && b <= 47) || (b >= 58 && b <= 64) || (b >= 91 && b <= 94) ||
                     b == 96 || (b >= 123 && b <= 126);
        slot[0] = '\\';
        if (punct) {
            slot[1] = (char)b;
            slot[2] = 0;
        } else {
            slot[1] = HexToAsciiArrUpper_hv[b >> 4];
            slot[2] = HexToAsciiArrUpper_hv[b & 0xF];
            slot[3] = 0;
        }
    }
    // The order follows the character codes 8 to 13: backspace, tab, newline, vertical tab, form
    // feed, carriage return.
    static const char escapes[6] = {'b', 't', 'n', 'v', 'f', 'r'};
    for (int i = 0; i < 6; ++i) {
        CharSlashNamesArr[8 + i][1] = escapes[i];
        CharSlashNamesArr[8 + i][2] = 0;
    }

    // Copied after the escapes are in place, so both tables name the control characters alike; the
    // changes below affect just the copy.
    std::memcpy(CharNamesArr_hv, CharSlashNamesArr, sizeof CharNamesArr_hv);
    CharNamesArr_hv[0][1] = '0';
    CharNamesArr_hv[0][2] = 0;
    for (int b = 32; b <= 126; ++b) {
        CharNamesArr_hv[b][0] = (char)b;
        CharNamesArr_hv[b][1] = 0;
    }

    // The reverse lookup, indexed by the character after a backslash. Punctuation stands for
    // itself, so identity is the starting point.
    for (int b = 0; b < 256; ++b) CharFromNameArr_hv[b] = (unsigned char)b;
    for (int i = 0; i < 6; ++i) CharFromNameArr_hv[(unsigned char)escapes[i]] = (unsigned char)(8 + i);
    // Digits and capital A to F share the value '0', which marks the start of a hexadecimal code
    // rather than a finished character. Lower-case b and f keep their escape meanings, 8 and 12.
    for (int c = '0'; c <= '9'; ++c) CharFromNameArr_hv[c] = '0';
    for (int c = 'A'; c <= 'F'; ++c) CharFromNameArr_hv[c] = '0';
    CharFromNameArr_hv[(unsigned char)'|'] = 0;

    // Characters that are not hexadecimal digits give 0, the same as '0', so the table cannot be
    // used to validate input.
    std::memset(AsciiToHexArr_hv, 0, sizeof AsciiToHexArr_hv);
    for (int c = '0'; c <= '9'; ++c) AsciiToHexArr_hv[c] = (unsigned char)(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) AsciiToHexArr_hv[c] = (unsigned char)(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) AsciiToHexArr_hv[c] = (unsigned char)(c - 'a' + 10);
}

// The tables are also built when the library is loaded, so that code running
// before start-up (and programs that never start it) see them filled.
const bool TablesBuiltAtLoad = (BuildCharTables(), true);

}  // namespace

// Does nothing when start is false. Phase 1 needs no settings; phase 2 reads them. A
// messageOutputMode other than -1 counts as already chosen and is kept. The result is 0 in every
// case.
int InitPrint(bool start, int phase, Enviro_hv* env) {
    if (!start) return 0;
    if (phase == 1) {
        BuildCharTables();
        // The legal-name character mapping is set up here once that module exists.
        if (env && env->messageOutputMode == -1) env->messageOutputMode = 1;
    } else if (phase == 2) {
        HexToAsciiArr_hv = ReadBoolSetting("Show_hexadecimal_in_upper_case") ? HexToAsciiArrUpper_hv
                                                                              : HexToAsciiArrLower_hv;
        Show_memory_amounts_in_mebibytes_pref = ReadBoolSetting("Show_memory_amounts_in_mebibytes");
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Numbers

namespace {

constexpr int MAX_SIG_DIGITS = 40;
// The longest plain fraction needs a sign, "0.", 323 zeros, 40 digits and a NUL, 367 bytes in all,
// so FormatNumber can write without checking the buffer's end.
constexpr int NUM_TEXT_ROOM = 420;   // sign, 309 integer digits or 323 leading zeros, 40 digits

// Stands for g[0].g[1]g[2]... times ten to the power x. The digits carry no NUL, so len must be
// used.
struct DigitString {
    char g[MAX_SIG_DIGITS + 8];
    int len;
    int x;          // decimal exponent of the first digit
};

// The significant digits of mag (> 0, finite) rounded to E digits by printf,
// with the noise and trailing-zero rules applied.
void MakeDigits(double mag, int E, const NumFormat_hv& f, DigitString& d) {
    char tmp[MAX_SIG_DIGITS + 16];
    // The e format puts one digit before the point, so a precision of E - 1 yields E digits. With
    // E = 4, 1234.56 becomes 1.235e+03, giving the digits 1235 and x = 3.
    Snprintf8_hv(tmp, sizeof tmp, "%.*e", E - 1, mag);
    const char* sp = tmp;
    d.len = 0;
    for (; *sp && *sp != 'e'; ++sp)
        if (*sp >= '0' && *sp <= '9') d.g[d.len++] = *sp;
    ASSERT_hv(*sp != '\0');
    d.x = std::atoi(sp + 1);

    // Looks for a tail left by binary rounding: 00 followed by 0 to 3, or 99 followed by 7 to 9.
    // At least three digits are needed for the test to stay inside the array.
    if (E >= 3 && f.removeNoise) {
        char z = d.g[d.len - 3], y = d.g[d.len - 2], x = d.g[d.len - 1];
        if (x >= '0' && x <= '3' && y == '0' && z == '0') {
            // Cannot empty the string: with just three digits the first would have to be 0, and a
            // positive number's first digit is not.
            d.len -= 3;
        } else if (x >= '7' && x <= '9' && y == '9' && z == '9') {
            d.len -= 3;
            // Dropping a 99x tail means rounding up, so the carry runs left over further nines.
            // For 0.2999998 at seven digits, 2999 remains, three nines are passed and 2 becomes 3,
            // giving 0.3.
            int i = d.len - 1;
            while (i >= 0 && d.g[i] == '9') --i;
            // Nothing but nines was left, so the carry makes a new leading 1 and the exponent
            // rises: 9.98 at three digits becomes 10.
            if (i < 0) {
                d.g[0] = '1';
                d.len = 1;
                d.x += 1;
            } else {
                d.g[i] += 1;
                d.len = i + 1;
            }
        }
    }
    // Noise removal may have shortened the digits, so zeros are put back up to E when they are to
    // be kept; otherwise trailing zeros go, but one digit stays.
    if (f.keepZeros) {
        while (d.len < E) d.g[d.len++] = '0';
    } else {
        while (d.len > 1 && d.g[d.len - 1] == '0') --d.len;
    }
}

// x is the exponent after rounding. Under notation 2, 12345 (x = 4) stays plain and 123456 (x = 5)
// takes the exponent form; 0.00123 stays plain and 0.000123 does not.
bool UseExponentForm(int notation, int x) {
    switch (notation) {
        case 1: return x < -4 || x > 6;
        case 2: return x < -3 || x > 4;
        case 3: return true;
        default: return false;
    }
}

// Writes the number's text (no padding) into out (NUM_TEXT_ROOM bytes) and
// returns its length.
int FormatNumber(char* out, double num, const NumFormat_hv& f) {
    // Real infinities and NaN are refused. The undefined and infinite values handled below are
    // particular doubles recognised by equality.
    ASSERT_hv(std::isfinite(num));
    // A width of 0 or less means no limit. The wide type keeps the sums with zeros and exponents
    // below from overflowing.
    long long W = f.maxWidth > 0 ? f.maxWidth : INT_MAX;
    int D = f.sigDigits == 32767 ? 5 : f.sigDigits;
    // At least one digit is needed, since MakeDigits passes E - 1 as a precision.
    if (D < 1) D = 1;

    // Writes from the start of out, so a later put("*") also replaces a minus sign that is already
    // there.
    auto put = [&](const char* s) {
        int n = (int)std::strlen(s);
        std::memcpy(out, s, (size_t)n + 1);
        return n;
    };
    if (num == UndefDbl_hv) return put("");
    // The thresholds follow the text lengths: "Inf" takes 3 characters and "Infinity" 8, and the
    // negative forms take one more.
    if (num == InfinityDbl_hv) return put(W <= 2 ? "*" : W <= 7 ? "Inf" : "Infinity");
    if (num == NegInfinityDbl_hv) return put(W <= 3 ? "*" : W <= 8 ? "-Inf" : "-Infinity");

    char* p = out;
    double mag = num;
    // Wp is the width left for digits once the sign has taken its place.
    long long Wp = W;
    if (num < 0) {
        *p++ = '-';
        mag = -num;
        Wp = W - 1;
    }
    // More digits than the width could not be shown, so they are not asked for. W is at least 1,
    // so E is too.
    int E = (int)(D < W ? D : W);
    if (E > MAX_SIG_DIGITS) E = MAX_SIG_DIGITS;

    DigitString d;
    // MakeDigits needs a positive value, so zero gets its single digit here, and keepZeros does
    // not lengthen it.
    if (mag == 0) {
        p = out;                                // negative zero prints without a sign
        Wp = W;
        d.g[0] = '0';
        d.len = 1;
        d.x = 0;
    } else {
        MakeDigits(mag, E, f, d);
    }

    bool expForm = UseExponentForm(f.notation, d.x);
    // Too few digits were made to reach the units place, so the number is converted again with
    // enough. In notation 0 with three digits, 12345 would print as 12300; with E raised to 5 it
    // prints in full.
    if (!expForm && f.allIntDigits && mag != 0 && E <= d.x) {
        E = d.x + 1 > MAX_SIG_DIGITS ? MAX_SIG_DIGITS : d.x + 1;
        MakeDigits(mag, E, f, d);
        // More digits can undo a round-up: 9999.7 has exponent 4 at three digits but 3 at five, so
        // the form is chosen again.
        expForm = UseExponentForm(f.notation, d.x);
    }

    if (expForm) {
        char expPart[16];
        // The exponent is written without a plus sign or leading zeros, as in 1.5e7, which saves
        // width.
        int elen = Snprintf8_hv(expPart, sizeof expPart, "e%d", d.x);
        char mant[MAX_SIG_DIGITS + 8];
        int mlen = 0;
        mant[mlen++] = d.g[0];
        if (d.len > 1) {
            mant[mlen++] = '.';
            std::memcpy(mant + mlen, d.g + 1, (size_t)d.len - 1);
            mlen += d.len - 1;
        }
        // The mantissa is cut, not rounded again, to save the exponent. For 123456789 at width 7,
        // 1.234568 is cut to five characters, giving 1.234e8. If the exponent alone fills the
        // width, a star is printed.
        if (mlen + elen > Wp) {
            if (elen >= Wp) return put("*");
            mlen = (int)(Wp - elen);
        }
        std::memcpy(p, mant, (size_t)mlen);
        p += mlen;
        std::memcpy(p, expPart, (size_t)elen);
        p += elen;
    } else if (d.x >= 0) {
        int intDigits = d.x + 1;
        // Integer digits cannot be dropped without changing the size of the number, so a star is
        // printed instead.
        if (intDigits > Wp) return put("*");
        // Places beyond the rounded digits are filled with zeros: 123 with x = 5 prints as 123000.
        for (int i = 0; i < intDigits; ++i) *p++ = i < d.len ? d.g[i] : '0';
        // R is the width left after the integer part. The point uses one place, so at most R - 1
        // decimals follow, and the rest are cut.
        long long R = Wp - intDigits;
        if (d.len > intDigits && R >= 1) {
            *p++ = '.';
            long long more = d.len - intDigits;
            if (more > R - 1) more = R - 1;
            std::memcpy(p, d.g + intDigits, (size_t)more);
            p += more;
        }
    } else {
        // With x = -3 two zeros follow the point, as in 0.00123.
        int zeros = -d.x - 1;
        // "0." and the zeros must leave room for at least one digit.
        if (2LL + zeros >= Wp) return put("*");
        *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', (size_t)zeros);
        p += zeros;
        // At width 6, 0.00123 has room for 6 - 2 - 2 = 2 digits and prints as 0.0012.
        long long room = Wp - 2 - zeros;
        long long nd = d.len < room ? d.len : room;
        std::memcpy(p, d.g, (size_t)nd);
        p += nd;
    }
    *p = 0;
    return (int)(p - out);
}

// Blanks before and after a text of length len for the format's padding.
void PaddingFor(const NumFormat_hv& f, int len, int& before, int& after) {
    before = after = 0;
    // Padding does not shorten text: one as long as padWidth or longer gets no blanks.
    if (f.padWidth <= 0 || len >= f.padWidth) return;
    int blanks = f.padWidth - len;
    switch (f.align) {
        case 0: after = blanks; break;
        case 1: before = blanks; break;
        // When the blanks are odd in number the extra one goes after the text, so three split into
        // one and two.
        case 2: before = blanks / 2; after = blanks - before; break;
        default: ASSERT_hv(f.align >= 0 && f.align <= 2);
    }
}

}  // namespace

// Formats into a local buffer first, then fits the result to size. The text takes priority over
// padding, and buf ends with a NUL whenever size is positive.
char* PrintNumber_hv(char* buf, int size, double num, const NumFormat_hv& format) {
    if (!buf || size <= 0) return buf;
    char text[NUM_TEXT_ROOM];
    int len = FormatNumber(text, num, format);
    // A number cut short would read as a different number, so one that does not fit becomes a
    // star, or an empty string when size is 1.
    if (len > size - 1) len = (size >= 2) ? (std::memcpy(text, "*", 2), 1) : 0;
    int before, after;
    PaddingFor(format, len, before, after);
    int room = size - 1 - len;
    // Blanks before the text use the spare room first; those after it get what is left.
    if (before > room) before = room;
    if (after > room - before) after = room - before;
    char* p = buf;
    std::memset(p, ' ', (size_t)before);
    p += before;
    std::memcpy(p, text, (size_t)len);
    p += len;
    std::memset(p, ' ', (size_t)after);
    p += after;
    *p = 0;
    return buf;
}

// Appends to s. There is no buffer size to respect here, so the text and its padding go in whole.
strin_hv& PrintNumber_hv(strin_hv& s, double num, const NumFormat_hv& format) {
    char text[NUM_TEXT_ROOM];
    int len = FormatNumber(text, num, format);
    int before, after;
    PaddingFor(format, len, before, after);
    if (before) s.addch(' ', before);
    s.add(text, len);
    if (after) s.addch(' ', after);
    return s;
}

// ---------------------------------------------------------------------------
// Integers

namespace {
// Digits come out lowest first, so they are collected in tmp and copied back in reverse. The do
// loop runs at least once, so 0 prints as "0". Returns the length without the NUL.
template <typename C, typename U>
int PrintUnsigned(C* out, U mag, bool negative) {
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = (char)('0' + (int)(mag % 10));
        mag /= 10;
    } while (mag);
    int k = 0;
    if (negative) out[k++] = (C)'-';
    while (n) out[k++] = (C)tmp[--n];
    out[k] = 0;
    return k;
}
}  // namespace

int sprint_int_hv(char* out, int n) {
    // Negating in unsigned arithmetic is defined even for INT_MIN, where -n would overflow. That
    // value prints as -2147483648, so out needs 12 bytes.
    unsigned mag = n < 0 ? 0u - (unsigned)n : (unsigned)n;
    return PrintUnsigned(out, mag, n < 0);
}
int sprint_int_hv(char* out, long long n) {
    // The same unsigned negation covers the lowest 64-bit value, whose text needs 21 units with
    // the sign and NUL.
    unsigned long long mag = n < 0 ? 0ull - (unsigned long long)n : (unsigned long long)n;
    return PrintUnsigned(out, mag, n < 0);
}
int sprint_int_hv(char16_t* out, int n) {
    unsigned mag = n < 0 ? 0u - (unsigned)n : (unsigned)n;
    return PrintUnsigned(out, mag, n < 0);
}
int sprint_int_hv(char16_t* out, long long n) {
    unsigned long long mag = n < 0 ? 0ull - (unsigned long long)n : (unsigned long long)n;
    return PrintUnsigned(out, mag, n < 0);
}

// buf must hold 20 bytes. The result points into buf past the 0x prefix and leading zeros, so it
// lasts as long as buf does and need not equal it.
const char* PrintPointerTerse(const void* p, char* buf) {
    Snprintf8_hv(buf, 20, "%p", p);
    const char* s = buf;
    while (*s == 'x' || *s == '0') ++s;
    // If the text was nothing but zeros and x, step back one so that the result is not empty.
    if (*s == 0 && s > buf) --s;
    return s;
}

// buf must hold 20 bytes. 1500000 prints as "1.5 MB", or as "1.431 MiB" with the binary
// preference.
char* PrintMemAmount(double amount, char* buf) {
    if (amount < 1000) {
        Snprintf8_hv(buf, 20, "%.0f bytes", amount);
        return buf;
    }
    // The unit is chosen by these decimal limits in both modes, so 1000 bytes prints as 0.9766 KiB
    // in binary units. The order, largest first, lets the search stop at the first limit reached.
    static const double thresholds[4] = {1e12, 1e9, 1e6, 1e3};
    static const double binary[4] = {1099511627776.0, 1073741824.0, 1048576.0, 1024.0};
    static const char* const dec[4] = {"%.4g TB", "%.4g GB", "%.4g MB", "%.4g KB"};
    static const char* const bin[4] = {"%.4g TiB", "%.4g GiB", "%.4g MiB", "%.4g KiB"};
    int i = 0;
    while (i < 3 && amount < thresholds[i]) ++i;
    if (Show_memory_amounts_in_mebibytes_pref)
        Snprintf8_hv(buf, 20, bin[i], amount / binary[i]);
    else
        Snprintf8_hv(buf, 20, dec[i], amount / thresholds[i]);
    return buf;
}

// ---------------------------------------------------------------------------
// Characters

void FmtCharName::print(strin_hv& s) const {
    // The range test comes first because isprint is defined just for unsigned char values and EOF.
    // Its answer for codes above 127 depends on the locale.
    if (ch >= 0 && ch < 256 && std::isprint(ch)) {
        s.addch((char)ch);
    } else if (ch >= 0 && ch < 32) {
        s.add8(CharNamesArr_hv[ch]);
    } else if (ch >= 32 && ch <= 126) {
        s.addch('\\');
        s.addch((char)ch);
    } else {
        // Two hexadecimal digits, or four for a code beyond one byte.
        unsigned v = (unsigned)ch;
        char t[12];
        int k = 0;
        t[k++] = '\\';
        // A negative ch becomes a large unsigned value and takes eight digits, which with the
        // backslash still fit in t.
        int digits = v > 0xFF ? (v > 0xFFFF ? 8 : 4) : 2;
        for (int i = digits - 1; i >= 0; --i) t[k++] = HexToAsciiArr_hv[(v >> (4 * i)) & 0xF];
        s.add(t, k);
    }
}

strin_hv& operator<<(strin_hv& s, FmtCharName c) {
    c.print(s);
    return s;
}

// 24 gives P here, because O is skipped, while GetCharForDigitBaseN gives o. Values from 60 up
// give an underscore.
char GetCharForDigit_hv(int x) {
    ASSERT_hv(x >= 0);
    return x < 60 ? LabelDigits[x] : '_';
}

// Covers bases up to 62, lower case before upper. A value out of range, negative ones included,
// gives an underscore.
char GetCharForDigitBaseN(int x) {
    if (x >= 0 && x <= 9) return (char)('0' + x);
    if (x >= 10 && x <= 35) return (char)('a' + x - 10);
    if (x >= 36 && x <= 61) return (char)('A' + x - 36);
    return '_';
}

// ---------------------------------------------------------------------------
// Ordinals

const char* GetOrdinalStr_0_Based_hv(int nn, char* buf) {
    ASSERT_hv(nn >= 0);
    // Small numbers return a shared constant and leave buf untouched, so callers must use the
    // returned pointer.
    if (nn <= 10) return OrdinalStrs[nn];
    int len = sprint_int_hv(buf, nn);
    char* sp = buf + len;
    const char* suffix = "th";
    // nn is at least 11 here, so there is a tens digit to read. A tens digit of 1 keeps "th": 111
    // gives 111th, but 121 gives 121st.
    if (buf[len - 2] != '1') {
        switch (buf[len - 1]) {
            case '1': suffix = "st"; break;
            case '2': suffix = "nd"; break;
            case '3': suffix = "rd"; break;
            default: break;
        }
    }
    sp[0] = suffix[0];
    sp[1] = suffix[1];
    sp += 2;
    ASSERT_hv(sp < buf + BUF_GetOrdinalStr);
    *sp = 0;
    return buf;
}

const char* GetOrdinalStrNumeric_0_Based_hv(int nn, char* buf) {
    ASSERT_hv(nn >= 0);
    // Above 10 the worded form is numeric already, so the work is handed to it.
    if (nn <= 10) return OrdinalStrsNumeric[nn];
    return GetOrdinalStr_0_Based_hv(nn, buf);
}

// ---------------------------------------------------------------------------
// Arrays

template <>
char* PrintArrInt<true>(char* buf, int bufLen, const int* values, int n, const char* sep) {
    if (!buf || bufLen <= 0) return buf;
    char* p = buf;
    char* end = buf + bufLen;
    *p = 0;
    if (!sep) sep = "";
    long long S = (long long)std::strlen(sep);
    for (int i = 0; i < n; ++i) {
        char digits[16];
        int L = sprint_int_hv(digits, values[i]);
        // Keeps two places for the dots unless this is the last value. With room for 10, a comma
        // and the values 100, 200, 300, the needs are 6, 9 and 11; the third fails, leaving
        // "100,200..".
        long long need = (p - buf) + L + S + (i < n - 1 ? 2 : 0);
        if (need >= bufLen) {
            for (int k = 0; k < 2 && p < end - 1; ++k) *p++ = '.';
            *p = 0;
            return buf;
        }
        if (i > 0) {
            std::memcpy(p, sep, (size_t)S);
            p += S;
        }
        // The NUL is copied along with the digits, so the buffer is a finished string after each
        // value.
        std::memcpy(p, digits, (size_t)L + 1);
        p += L;
    }
    return buf;
}

namespace {
// Appends an 8-bit separator that may be marked UTF-16.
void AddSeparator(strin_hv& s, const char* sep) {
    if (!sep) return;
    if (!IsMarkedUtf16_hv(sep)) {
        s.add(sep);
        return;
    }
    // Copy the units out, as the text need not be aligned for char16_t.
    int n = 0;
    // Skips the two-byte mark and counts units until both bytes are zero. Testing single bytes
    // would stop inside a plain letter, whose high byte is zero.
    const unsigned char* b = (const unsigned char*)sep + 2;
    while (b[2 * n] || b[2 * n + 1]) ++n;
    char16_t* units = new char16_t[(size_t)n + 1];
    // Units are stored low byte first. The loop runs to n inclusive so that the terminator is
    // copied too.
    for (int i = 0; i <= n; ++i) units[i] = (char16_t)(b[2 * i] | (b[2 * i + 1] << 8));
    // Adding to the string may throw, so the temporary array is freed on that path before the
    // exception goes on.
    try {
        s.addUnicode(units);
    } catch (...) {
        delete[] units;
        throw;
    }
    delete[] units;
}
}  // namespace

void PrintArrDbl_hv(strin_hv& s, const double* values, int n, const char* sep, const char* sepUndef,
                    const char* fmt) {
    // The format is given exactly one double, so a caller's fmt must take just that.
    if (!fmt) fmt = "%g";
    for (int i = 0; i < n; ++i) {
        double v = values[i];
        // An undefined value on either side selects sepUndef. With "," and ";", the values 1,
        // undefined, 2 give "1; ;2", since an undefined value prints as a blank.
        if (i > 0) AddSeparator(s, (v == UndefDbl_hv || values[i - 1] == UndefDbl_hv) ? sepUndef : sep);
        if (v == InfinityDbl_hv) s.add("INFINITY");
        else if (v == NegInfinityDbl_hv) s.add("-INFINITY");
        else if (v == UndefDbl_hv) s.addch(' ');
        else s.printf(fmt, v);
    }
}

namespace {

// Bounded writer of 8-bit or 16-bit units that keeps room for a NUL.
template <typename C>
struct Sink {
    C* p;
    C* last;     // position of the last unit, reserved for the NUL
    // Units beyond the end are dropped silently. p does not pass last, so callers can store the
    // NUL at p without a test.
    void put(C c) {
        if (p < last) *p++ = c;
    }
    void putText(const char* s, bool allowMarked) {
        if (!s) return;
        if (allowMarked && sizeof(C) == 2 && IsMarkedUtf16_hv(s)) {
            const unsigned char* b = (const unsigned char*)s + 2;
            size_t i = 0;
            // A byte order mark in the middle of joined text would count as a character, so it is
            // skipped here.
            if ((b[0] | (b[1] << 8)) == 0xFEFF) i = 2;
            for (; b[i] || b[i + 1]; i += 2) put((C)(b[i] | (b[i + 1] << 8)));
            return;
        }
        // Reading through unsigned char keeps bytes above 127 from becoming negative and widening
        // to wrong 16-bit units.
        for (const unsigned char* b = (const unsigned char*)s; *b; ++b) put((C)*b);
    }
};

template <typename C>
void PutWide(Sink<C>& k, const C* s) {
    if (!s) return;
    for (; *s; ++s) k.put(*s);
}

}  // namespace

// Returns the position of the NUL, not dest, so more text can be added from there. A null string
// adds nothing, but its separators still appear.
char* PrintArrStrs_hv(char* dest, int destSize, const char* const* strs, int n, const char* sep) {
    ASSERT_hv(strs);
    if (!dest || destSize <= 0) return dest;
    Sink<char> k{dest, dest + destSize - 1};
    for (int i = 0; i < n; ++i) {
        if (i > 0) k.putText(sep, false);
        k.putText(strs[i], false);
    }
    *k.p = 0;
    return k.p;
}

char16_t* PrintArrStrs_hv(char16_t* dest, int destSize, const char* const* strs, int n, const char16_t* sep) {
    ASSERT_hv(strs);
    if (!dest || destSize <= 0) return dest;
    Sink<char16_t> k{dest, dest + destSize - 1};
    // One byte order mark opens the whole result; with n of 0 the result is an empty string
    // without it.
    if (n >= 1) k.put(0xFEFF);
    if (sep && *sep == 0xFEFF) ++sep;
    for (int i = 0; i < n; ++i) {
        if (i > 0) PutWide(k, sep);
        k.putText(strs[i], true);
    }
    *k.p = 0;
    return k.p;
}

// Occurrences of sep inside a string are replaced, so those left mark the joins, provided repl_sep
// does not contain sep. With ',' and ";", the strings "a,b" and "c" give "a;b,c".
char* PrintArrStrsRepl_hv(char* dest, int destSize, const char* const* strs, int n, char sep,
                          const char* repl_sep) {
    ASSERT_hv(strs);
    ASSERT_hv(dest && sep && repl_sep);
    if (destSize <= 0) return dest;
    Sink<char> k{dest, dest + destSize - 1};
    for (int i = 0; i < n; ++i) {
        if (i > 0) k.put(sep);
        if (!strs[i]) continue;
        for (const char* s = strs[i]; *s; ++s) {
            if (*s == sep) k.putText(repl_sep, false);
            else k.put(*s);
        }
    }
    *k.p = 0;
    return k.p;
}

char16_t* PrintArrStrsRepl_hv(char16_t* dest, int destSize, const char* const* strs, int n, char sep,
                              const char* repl_sep) {
    ASSERT_hv(strs);
    ASSERT_hv(dest && sep && repl_sep);
    if (destSize <= 0) return dest;
    Sink<char16_t> k{dest, dest + destSize - 1};
    if (n >= 1) k.put(0xFEFF);
    // Declared outside the loop because repl may point into it and is used for each string.
    arx<char16_t> replHold;
    const char16_t* repl = ToUnicode_hv(repl_sep, replHold);
    // The cast stops a separator above 127 from being sign-extended, which would keep it from
    // matching the units below.
    char16_t wsep = (unsigned char)sep;
    for (int i = 0; i < n; ++i) {
        if (i > 0) k.put(wsep);
        if (!strs[i]) continue;
        arx<char16_t> hold;
        const char16_t* s = ToUnicode_hv(strs[i], hold);
        // The result has its own byte order mark already, so the one belonging to this string is
        // left out.
        if (IsMarkedUtf16_hv(strs[i]) && *s == 0xFEFF) ++s;
        for (; *s; ++s) {
            if (*s == wsep) PutWide(k, repl);
            else k.put(*s);
        }
    }
    *k.p = 0;
    return k.p;
}

// ---------------------------------------------------------------------------
// Time

char* PrintCurrentTime(char* buf) {
    time_t now = std::time(nullptr);
    struct tm t;
    if (now == (time_t)0 || now == (time_t)-1 || !localtime_r(&now, &t)) {
        Snprintf8_hv(buf, 9, "??:??:??");
        return buf;
    }
    // The hour is padded with a blank and the rest with zeros, as in " 9:05:07". The remainders
    // hold each field to two digits, so eight characters and the NUL fit the 9 bytes.
    Snprintf8_hv(buf, 9, "%2u:%02u:%02u", (unsigned)t.tm_hour % 100u, (unsigned)t.tm_min % 100u,
                  (unsigned)t.tm_sec % 100u);
    return buf;
}

// buf must hold 9 bytes, and the date is local. The order is year, month, day, so the text sorts
// by date within a century.
char* PrintCurrentDate(char* buf) {
    time_t now = std::time(nullptr);
    struct tm t;
    if (now == (time_t)0 || now == (time_t)-1 || !localtime_r(&now, &t)) {
        Snprintf8_hv(buf, 9, "~~??");
        return buf;
    }
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted before two digits are kept.
    Snprintf8_hv(buf, 9, "%02u-%02u-%02u", (unsigned)(t.tm_year + 1900) % 100u, (unsigned)(t.tm_mon + 1) % 100u,
                  (unsigned)t.tm_mday % 100u);
    return buf;
}

// Returns the length without the NUL. A result of 0 can mean a failed conversion or, from
// strftime, text that did not fit, in which case buf must not be read.
size_t PrintLocalTime(char* buf, size_t size, const char* fmt, time_t time) {
    struct tm t;
    if (!localtime_r(&time, &t)) {
        if (size > 0) buf[0] = 0;
        return 0;
    }
    return std::strftime(buf, size, fmt, &t);
}

// Differs from PrintLocalTime in using UTC, so the result does not depend on the machine's time
// zone.
size_t PrintUtcTime(char* buf, size_t size, const char* fmt, time_t time) {
    struct tm t;
    if (!gmtime_r(&time, &t)) {
        if (size > 0) buf[0] = 0;
        return 0;
    }
    return std::strftime(buf, size, fmt, &t);
}

// ---------------------------------------------------------------------------
// printf bound

namespace {

size_t Len16(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Walks the format as printf would and adds up the most characters each part can give, without the
// NUL. Each argument must be fetched with its right type even when its value does not matter, or
// the later ones would be misread. Returns -1 for a format it cannot bound.
template <typename C>
int MaxCharsImpl(const C* fmt, va_list args) {
    if (!fmt) return 0;
    constexpr bool wide = sizeof(C) == 2;
    va_list ap;
    // Works on a copy so that the caller can still print with args afterwards.
    va_copy(ap, args);
    long long total = 0;
    int result = 0;
    for (const C* p = fmt; *p; ++p) {
        if (*p != '%') { ++total; continue; }
        ++p;
        if (*p == '%') { ++total; continue; }
        while (*p == ' ' || *p == '#' || *p == '+' || *p == '-') ++p;
        long long width = 0;
        // A width held in an argument is not supported. The loop is left by break so that va_end
        // still runs.
        if (*p == '*') { result = -1; break; }
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        long long prec = -1;
        if (*p == '.') {
            ++p;
            if (*p == '*') { result = -1; break; }
            prec = 0;
            while (*p >= '0' && *p <= '9') prec = prec * 10 + (*p++ - '0');
        }
        bool isLong = false, isLongDouble = false, lmod = false;
        // L marks both integers and floating values, because the conversion letter that decides
        // between them comes later.
        if (*p == 'L') { isLong = isLongDouble = true; ++p; }
        else if (*p == 'l') {
            isLong = lmod = true;
            ++p;
            if (*p == 'l') ++p;
        } else if (*p == 'I') {
            if (p[1] == '6' && p[2] == '4') { isLong = true; p += 3; }
            else { result = -1; break; }
        } else if (*p == 'h') {
            // Arguments of type char and short are promoted to int in a variadic call, so h and hh
            // need no flag.
            ++p;
            if (*p == 'h') ++p;
        } else if (*p == 'z' || *p == 'j' || *p == 't') {
            isLong = true;
            ++p;
        }
        long long bound;
        switch (*p) {
            case 'd': case 'i': case 'u': case 'x': case 'X':
                if (isLong) (void)va_arg(ap, long long); else (void)va_arg(ap, int);
                // The longest int is -2147483648, with 11 characters; the longest 64-bit values
                // take 20.
                bound = isLong ? 20 : 11;
                // A precision above the usual bound sets the number of digits, and one more place
                // is left for a sign.
                if (prec > bound) bound = prec + 1;
                break;
            case 'o':
                // Octal takes more digits than decimal, and '#' adds a zero.
                if (isLong) (void)va_arg(ap, long long); else (void)va_arg(ap, int);
                // Each octal digit holds three bits, so 64 bits need 22 digits and 32 bits need
                // 11, plus the added zero.
                bound = isLong ? 23 : 12;
                if (prec > bound) bound = prec + 1;
                break;
            case 'e': case 'E': case 'g': case 'G': case 'f': case 'F': {
                double v = isLongDouble ? (double)va_arg(ap, long double) : va_arg(ap, double);
                bound = 29;
                // The f form writes out the whole integer part, so the power of ten is added:
                // 1e300 adds 300. Small values add theirs too, which just makes the bound looser.
                if ((*p == 'f' || *p == 'F') && v != 0 && std::isfinite(v))
                    bound += (long long)std::llround(std::fabs(std::log10(std::fabs(v))));
                // The base figure allows for the default six decimals; each further one adds a
                // character.
                if (prec > 6) bound += prec - 6;
                break;
            }
            case 'c':
                if (lmod) {
                    int c = va_arg(ap, int);
                    // In 16-bit output a character may need a surrogate pair, hence 2; in 8-bit
                    // output its UTF-8 length counts.
                    bound = wide ? 2 : NumBytesInUtf8_hv((char32_t)(unsigned)c);
                } else {
                    (void)va_arg(ap, int);
                    bound = 1;
                }
                break;
            case 'C': {
                int c = va_arg(ap, int);
                bound = wide ? 2 : NumBytesInUtf8_hv((char32_t)(unsigned)c);
                break;
            }
            case 's':
                if (!lmod) {
                    const char* s = va_arg(ap, const char*);
                    // With a precision the string is not measured, since it may then lack a NUL. A
                    // null pointer counts as the six characters of "(null)".
                    bound = prec >= 0 ? prec : (s ? (long long)std::strlen(s) : 6);
                    break;
                }
                // With an l modifier the argument is 16-bit text, which the S case handles.
                [[fallthrough]];
            case 'S': {
                const char16_t* s = va_arg(ap, const char16_t*);
                if (prec >= 0) bound = prec;
                else if (!s) bound = 6;
                else if (wide) bound = (long long)Len16(*s == 0xFEFF ? s + 1 : s);
                else bound = NumBytesInUtf8_hv(s);
                break;
            }
            case 'n':
                (void)va_arg(ap, void*);
                // Prints nothing, but its pointer still has to be taken from the list.
                bound = 0;
                break;
            case 'p':
                (void)va_arg(ap, void*);
                // Enough for 0x and the 16 digits of a 64-bit address.
                bound = 18;
                break;
            default:
                // The argument type of an unknown letter is not known, so nothing after it could
                // be fetched reliably. A format ending in a lone % also lands here.
                result = -1;
                break;
        }
        if (result < 0) break;
        // Width is a minimum, so it counts just when it exceeds the bound: %8d counts 11 and %20d
        // counts 20.
        total += width > bound ? width : bound;
        if (!*p) break;
    }
    va_end(ap);
    if (result < 0) return -1;
    // The total is kept in a wider type and held to INT_MAX, so a huge width cannot turn into a
    // negative result that looks like failure.
    return total > INT_MAX ? INT_MAX : (int)total;
}

}  // namespace

int MaxCharsToPrint_hv(const char* fmt, va_list args) { return MaxCharsImpl(fmt, args); }
int MaxCharsToPrint_hv(const char16_t* fmt, va_list args) { return MaxCharsImpl(fmt, args); }
