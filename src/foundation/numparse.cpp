// Special values, the words that name them, and the readers that turn text
// into numbers.
#include "foundation/numparse.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <locale.h>

#include "core/console.h"
#include "core/errors.h"
#include "core/platform.h"
#include "foundation/unicode.h"
#include "textio/Print.h"
#include "jovira.h"

// Constant-initialised from their bit patterns so that code running before
// start-up already sees the right values; InitGlobals_hv sets them again.
double InfinityDbl_hv    = std::bit_cast<double>(InfinityDblBits_hv);
double NegInfinityDbl_hv = std::bit_cast<double>(NegInfinityDblBits_hv);
double UndefDbl_hv       = std::bit_cast<double>(UndefDblBits_hv);
double BadDbl_hv         = std::bit_cast<double>(BadDblBits_hv);
double ImpossDbl_hv      = std::bit_cast<double>(ImpossDblBits_hv);
double WildDbl_hv        = std::bit_cast<double>(WildDblBits_hv);
// ToFloatClip_hv looks for the negative infinity and the undefined, impossible, wild and bad
// values only below this value, so their bit patterns must stay beneath it.
double MinRealDbl_hv     = std::bit_cast<double>(MinRealDblBits_hv);
float InfinityFloat_hv    = std::bit_cast<float>(InfinityFloatBits_hv);
float NegInfinityFloat_hv = std::bit_cast<float>(NegInfinityFloatBits_hv);
float UndefFloat_hv       = std::bit_cast<float>(UndefFloatBits_hv);
float BadFloat_hv         = std::bit_cast<float>(BadFloatBits_hv);
float ImpossFloat_hv      = std::bit_cast<float>(ImpossFloatBits_hv);
float WildFloat_hv        = std::bit_cast<float>(WildFloatBits_hv);
float MinRealFloat_hv     = std::bit_cast<float>(MinRealFloatBits_hv);

// Stays 0 until InitGlobals_hv runs with `start` set and phase 1.
uint64_t MainThread = 0;

// The special values are ordinary writable variables, so this restores any that were changed. The
// list has to stay in step with the initialisers above: a value missing here would keep whatever
// was last stored in it.
static void SetSpecialValues() {
    InfinityDbl_hv    = std::bit_cast<double>(InfinityDblBits_hv);
    NegInfinityDbl_hv = std::bit_cast<double>(NegInfinityDblBits_hv);
    UndefDbl_hv       = std::bit_cast<double>(UndefDblBits_hv);
    BadDbl_hv         = std::bit_cast<double>(BadDblBits_hv);
    ImpossDbl_hv      = std::bit_cast<double>(ImpossDblBits_hv);
    WildDbl_hv        = std::bit_cast<double>(WildDblBits_hv);
    MinRealDbl_hv     = std::bit_cast<double>(MinRealDblBits_hv);
    InfinityFloat_hv    = std::bit_cast<float>(InfinityFloatBits_hv);
    NegInfinityFloat_hv = std::bit_cast<float>(NegInfinityFloatBits_hv);
    UndefFloat_hv       = std::bit_cast<float>(UndefFloatBits_hv);
    BadFloat_hv         = std::bit_cast<float>(BadFloatBits_hv);
    ImpossFloat_hv      = std::bit_cast<float>(ImpossFloatBits_hv);
    WildFloat_hv        = std::bit_cast<float>(WildFloatBits_hv);
    MinRealFloat_hv     = std::bit_cast<float>(MinRealFloatBits_hv);
}

// Acts only for start-up in phase 1; for other arguments it changes nothing and still returns 0.
// MainThread takes the id obtained during this call, so the call belongs on the thread that is to
// count as the main one.
int InitGlobals_hv(bool start, int phase) {
    if (start && phase == 1) {
        SetSpecialValues();
        MainThread = GetThreadID_fc();
    }
    // The log file's path is the host's text (the library never makes one):
    // the close leaves it as the host set it.
    return 0;
}

// ---------------------------------------------------------------------------
// Powers of ten and digits

const double PowerTenTable_hv[120] = {
1e-60, 1e-59, 1e-58, 1e-57, 1e-56, 1e-55, 1e-54, 1e-53, 1e-52, 1e-51,
1e-50, 1e-49, 1e-48, 1e-47, 1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41,
1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31,
1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21,
1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11,
1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1,
1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29,
1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39,
1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49,
1e50, 1e51, 1e52, 1e53, 1e54, 1e55, 1e56, 1e57, 1e58, 1e59

};

namespace {

const double DigitDbl[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Exact powers of ten for the fast conversion path.
const double ExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The range '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage return.
// Unlike isspace, the test doesn't depend on the locale, and the terminator fails it, so SkipSpace
// stops at the end of a text.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
inline bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline const char* SkipSpace(const char* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

inline double PowTen(int p) {
    // Index 60 holds 1e0, so -59 to 59 map to entries 1 to 119. Beyond that, pow gives infinity
    // for a huge exponent and 0 for a very negative one, which callers must allow for.
    if (p >= -59 && p <= 59) return PowerTenTable_hv[p + 60];
    return std::pow(10.0, p);
}

// The C locale, so that the decimal point is always '.' whatever locale the
// host program has set.
locale_t CLocale() {
    // Created by the first call, with the once-only initialisation of a function static, and kept
    // for the life of the process; callers must not free it.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

// Case-insensitive test that `p` begins with the lower-case word `w`.
bool StartsWithInsens(const char* p, const char* w) {
    // Only `p` is folded to lower case, and running out of `p` first is a mismatch. The cast to
    // unsigned char is needed because tolower is undefined for negative char values. Text after
    // the word is left for the caller to judge.
    for (; *w; ++p, ++w)
        if (*p == 0 || (char)std::tolower((unsigned char)*p) != *w) return false;
    return true;
}

// Delimits a number of the library's grammar at p: an optional sign ('+'
// only when allowPlus), digits, an optional '.' with digits, and an optional
// exponent ('E' or 'e', an optional sign, digits).  The exponent is taken only
// when a digit follows it.  Returns the end of the number, or p when it holds
// no digit.
const char* DelimitNumber(const char* p, bool allowPlus) {
    const char* s = p;
    if (*s == '-' || (allowPlus && *s == '+')) ++s;
    bool digits = false;
    while (IsDigit(*s)) { ++s; digits = true; }
    if (*s == '.') {
        // The '.' is looked past with a second pointer and taken only if a digit stands on either
        // side. So "5." and ".5" are numbers, while a lone "." or "-." makes the function return
        // p.
        const char* t = s + 1;
        while (IsDigit(*t)) { ++t; digits = true; }
        if (digits) s = t;
    }
    if (!digits) return p;
    if (*s == 'e' || *s == 'E') {
        // The same look-ahead serves the exponent: in "1e+x" no digit follows the sign, so the
        // number ends after the "1" and the caller sees "e+x" as the rest.
        const char* t = s + 1;
        if (*t == '+' || *t == '-') ++t;
        if (IsDigit(*t)) {
            while (IsDigit(*t)) ++t;
            s = t;
        }
    }
    return s;
}

// Converts the delimited number [s, e) (from DelimitNumber).  Short numbers
// are converted exactly without the C library: up to 15 significant digits
// scaled by an exact power of ten give the correctly rounded double.  Returns
// false on a range error; the value is then the library's infinity for an
// overflow, or what the C library gives for an underflow.
bool ConvertDelimited(const char* s, const char* e, double* value) {
    const char* p = s;
    bool neg = false;
    // The sign is kept apart from the mantissa and applied at the end, so "-0" comes out as
    // negative zero.
    if (*p == '-' || *p == '+') { neg = (*p == '-'); ++p; }
    uint64_t mant = 0;
    int sig = 0, scale = 0;
    bool fast = true;
    while (p < e && IsDigit(*p)) {
        if (sig > 0 || *p != '0') {
            // Leading zeros don't count, so 0.00012 has two significant digits. Fifteen digits
            // stay below 2^53, which a double holds exactly; a sixteenth ends the fast path, and
            // the general case then starts again from `s`, so the half-built mantissa doesn't
            // matter.
            if (++sig > 15) { fast = false; break; }
        }
        mant = mant * 10 + (uint64_t)(*p - '0');
        ++p;
    }
    if (fast && p < e && *p == '.') {
        ++p;
        while (p < e && IsDigit(*p)) {
            if (sig > 0 || *p != '0') {
                if (++sig > 15) { fast = false; break; }
            }
            mant = mant * 10 + (uint64_t)(*p - '0');
            // Each digit after the point is added to the mantissa as if there were no point, and
            // the scale remembers the shift: "1.25e3" gives mantissa 125 and scale -2, then +3
            // from the exponent makes 1, so the result is 125 * 10 = 1250.
            --scale;
            ++p;
        }
    }
    if (fast && p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        bool eneg = false;
        if (*p == '+' || *p == '-') { eneg = (*p == '-'); ++p; }
        int ex = 0;
        while (p < e && IsDigit(*p)) {
            // Further exponent digits are read but no longer added once the value reaches 100000,
            // so a long exponent can't overflow the int. Such a scale falls outside the exact
            // table and goes to the C library.
            if (ex < 100000) ex = ex * 10 + (*p - '0');
            ++p;
        }
        scale += eneg ? -ex : ex;
    }
    // 1e22 is the largest power of ten that a double holds exactly. With both operands exact, the
    // single multiplication or division below rounds once, which is what makes the result
    // correctly rounded.
    if (fast && scale >= -22 && scale <= 22) {
        double v = (double)mant;
        // Negative scales divide by the positive power, since 0.1, 0.01 and so on have no exact
        // double: 125 with scale -2 is 125 / 100, not 125 * 0.01.
        v = scale >= 0 ? v * ExactPow10[scale] : v / ExactPow10[-scale];
        *value = neg ? -v : v;
        return true;
    }

    // The general case: the C library on a copy (stack up to 40 characters).
    size_t len = (size_t)(e - s);
    char stackBuf[41];
    char* buf = len <= 40 ? stackBuf : new char[len + 1];
    // The copy gives strtod_l a terminator exactly at `e`, so it can't read on into text that
    // DelimitNumber left out.
    std::memcpy(buf, s, len);
    buf[len] = 0;
    int savedErrno = errno;
    // strtod_l sets errno on an error but doesn't clear it on success, so an old value would look
    // like a failure. The caller's errno is put back afterwards.
    errno = 0;
    char* cend = nullptr;
    double v = strtod_l(buf, &cend, CLocale());
    // The C library reports a range error for subnormal results (and for
    // results that underflow to zero) as well as for overflow: only an
    // infinite result is out of range, so that every value the writer
    // prints reads back.
    bool ok = errno == 0 || (errno == ERANGE && !std::isinf(v));
    errno = savedErrno;
    if (buf != stackBuf) delete[] buf;
    if (std::isinf(v)) {
        // The IEEE infinity is replaced by the library's own value, so that later comparisons with
        // InfinityDbl_hv and NegInfinityDbl_hv recognise the result.
        v = v > 0 ? InfinityDbl_hv : NegInfinityDbl_hv;
        ok = false;
    }
    *value = v;
    return ok;
}

// The first character outside ASCII in the units after the marker of a
// marked text (a surrogate pair combined); 0 when there is none.
char32_t FirstNonAsciiInMarked(const char* text) {
    // The units start after a two-byte marker and are put together low byte first, byte by byte,
    // so the text needs no alignment. It must end in a zero unit, or the loop runs on.
    const unsigned char* b = (const unsigned char*)text + 2;
    auto unit = [&](size_t i) { return (char32_t)(b[2 * i] | (b[2 * i + 1] << 8)); };
    size_t i = unit(0) == 0xFEFF ? 1 : 0;
    for (; unit(i) != 0; ++i) {
        char32_t u = unit(i);
        if (u < 128) continue;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // Reading the next unit stays inside the text, because at worst it is the terminating
            // zero. The pair D83D DE00 gives 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600; a high
            // surrogate without its partner is returned as it is.
            char32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) return 0x10000 + (u - 0xD800) * 1024 + (lo - 0xDC00);
        }
        return u;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Special words

const char* specialnum(double* value, const char* str) {
    // Returns the position just after the word, or null with *value untouched when there is none.
    // That lets the readers try it first and then go on to the number grammar at the same place.
    ASSERT_hv(str);
    const char* p = str;
    bool neg = false;
    // The sign matters only to "inf"; before the other words it is accepted and ignored. For "-5"
    // no word matches, null is returned, and the caller parses from its own pointer, which still
    // includes the '-'.
    if (*p == '-') {
        neg = true;
        p = SkipSpace(p + 1);
    }
    if (*p == '@') ++p;
    auto skipLetters = [](const char* q) {
        while (IsAlpha(*q)) ++q;
        return q;
    };
    // These one-character forms match whatever follows them, so a caller that needs the whole text
    // to be a word must check the returned position itself.
    switch (*p) {
        case '?': *value = UndefDbl_hv; return p + 1;
        case 'x': *value = ImpossDbl_hv; return p + 1;
        case '*': *value = WildDbl_hv; return p + 1;
        default: break;
    }
    if (StartsWithInsens(p, "undef")) {
        *value = UndefDbl_hv;
        // Any letters that follow are swallowed, so "undefined" is read whole, as are "infinity"
        // and "impossible" in the branches below.
        return skipLetters(p + 5);
    }
    if (StartsWithInsens(p, "inf")) {
        *value = neg ? NegInfinityDbl_hv : InfinityDbl_hv;
        return skipLetters(p + 3);
    }
    if (StartsWithInsens(p, "imposs")) {
        *value = ImpossDbl_hv;
        return skipLetters(p + 6);
    }
    // This word must end the text: "anything" is not taken as a special value.
    if (StartsWithInsens(p, "any") && p[3] == 0) {
        *value = WildDbl_hv;
        return p + 3;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Readers of doubles

rept_hv* str_to_double2(double* value, const char* text, const char** end) {
    // A prefix reader: null, empty or blank text counts as undefined and not as an error, and
    // whatever follows the number is left for the caller at *end. A null return means success.
    if (!text) {
        *value = UndefDbl_hv;
        if (end) *end = nullptr;
        return nullptr;
    }
    const char* p = SkipSpace(text);
    if (*p == 0) {
        *value = UndefDbl_hv;
        if (end) *end = p;
        return nullptr;
    }
    // Settles a plain zero without the general path. In "0x10" the value is 0 and *end points at
    // the 'x', because hexadecimal is not part of this grammar.
    if (*p == '0' && !(p[1] == '.' || IsDigit(p[1]) || p[1] == 'E' || p[1] == 'e')) {
        *value = 0;
        if (end) *end = p + 1;
        return nullptr;
    }
    if (!IsDigit(*p)) {
        const char* after = specialnum(value, p);
        if (after) {
            if (end) *end = after;
            return nullptr;
        }
    }
    const char* e = DelimitNumber(p, false);
    if (e == p + 1) {                   // a single digit
        *value = DigitDbl[*p - '0'];
        if (end) *end = e;
        return nullptr;
    }
    // The empty case is tested first because ConvertDelimited needs at least one digit. On a range
    // error *value has already been written, so callers must go by the returned error and not by
    // the value. *end goes back to where the number starts.
    if (e == p || !ConvertDelimited(p, e, value)) {
        if (end) *end = p;
        return newerrwait_hv(-2677, "there is not a valid number starting with '%.40s'", p);
    }
    if (end) *end = e;
    return nullptr;
}

rept_hv* str_to_double_hv(double* value, const char* text) {
    // Unlike str_to_double2, the whole text must be one number or word. Null and "" still count as
    // undefined, without an error.
    if (!text || *text == 0) {
        *value = UndefDbl_hv;
        return nullptr;
    }
    if (IsDigit(text[0]) && text[1] == 0) {
        *value = DigitDbl[text[0] - '0'];
        return nullptr;
    }
    // Has to come before the byte-wise parsing below, since marked text holds two-byte units. Such
    // text is refused here whatever it spells.
    if (IsMarkedUtf16_hv(text))
        return newerrwait_hv(-4134, "not a valid number, because it contains the character U+%04X",
                             (unsigned)FirstNonAsciiInMarked(text));
    if (!IsDigit(text[0])) {
        const char* after = specialnum(value, text);
        if (after) {
            // specialnum has already stored its value when text follows the word, so *value is
            // changed even though an error is returned, as for "inf 5".
            if (*after == 0) return nullptr;
            return newerrwait_hv(-4001, "'%.40s' is not a valid number", text);
        }
    }
    // Leading white space and a '+' are accepted; "nan", "inf", hexadecimal
    // forms and anything after the number are not.
    const char* p = SkipSpace(text);
    const char* e = DelimitNumber(p, true);
    bool ok = e != p && ConvertDelimited(p, e, value);
    if (!ok || *e != 0) return newerrwait_hv(-4002, "'%.40s' is not a valid number", text);
    return nullptr;
}

double strtod2_hv(const char* text, const char** end, int* error) {
    const char* p = SkipSpace(text);
    const char* e = DelimitNumber(p, false);
    double v = UndefDbl_hv;
    int err = 0;
    // -3 means that no number was found and ERANGE that it doesn't fit. Either way the result is
    // the undefined value and *end is the first character after the white space, so nothing counts
    // as read.
    if (e == p) err = -3;
    else if (!ConvertDelimited(p, e, &v)) err = ERANGE;
    if (err) {
        v = UndefDbl_hv;
        e = p;
    }
    if (error) *error = err;
    if (end) *end = e;
    return v;
}

// Differs from strtod2_hv in three ways: a leading '+' is accepted; without a number the result is
// 0 and *end is the original `text`, white space included; and on a range error the converted
// value is kept, with *end after the number.
double strtod1_hv(const char* text, const char** end, int* error) {
    const char* p = SkipSpace(text);
    const char* e = DelimitNumber(p, true);
    double v = 0;
    int err = 0;
    if (e == p) {
        err = -3;
        e = text;
    } else if (!ConvertDelimited(p, e, &v)) {
        err = ERANGE;
    }
    if (error) *error = err;
    if (end) *end = e;
    return v;
}

int strtodouble2_hv(double* num, const char* str, const char** end) {
    ASSERT_hv(num);
    ASSERT_hv(str);
    const char* p = SkipSpace(str);
    if (*p == 0) {
        *num = UndefDbl_hv;
        if (end) *end = p;
        return 0;
    }
    if (!IsDigit(*p)) {
        const char* after = specialnum(num, p);
        if (after) {
            if (end) *end = after;
            return 0;
        }
    }
    int err = 0;
    const char* e = nullptr;
    *num = strtod2_hv(p, &e, &err);
    if (end) *end = e;
    // No number and a number out of range both come back as -3; *num is then the undefined value
    // and *end the start of the number.
    return (err == 0 && e != p && *num != UndefDbl_hv) ? 0 : -3;
}

int strtonum_hv(double* num, const char* str, int* sigdigits, const char** end) {
    ASSERT_hv(num);
    if (!str || *str == 0) {
        *num = UndefDbl_hv;
        if (end) *end = str;
        return 0;
    }
    const char* p = SkipSpace(str);
    const char* reached = nullptr;
    const char* after = nullptr;
    if (!IsDigit(*p) && *p != '.') after = specialnum(num, p);
    if (after) {
        // A special word has no digits to count, so it reports 32767, far above the limit of 15
        // used for numbers.
        if (sigdigits) *sigdigits = 32767;
        reached = after;
    } else {
        const char* q = p;
        if (*q == '-') q = SkipSpace(q + 1);
        while (*q == '.' || *q == '0') ++q;
        // Counts the digits from the first nonzero one, passing over the point, trailing zeros
        // included: "0.0120" counts 1, 2 and 0 and reports 3. More than 15 are reported as 15.
        int count = 0;
        const char* r = q;
        for (; IsDigit(*r) || *r == '.'; ++r)
            if (IsDigit(*r)) ++count;
        if (count > 0) {
            if (sigdigits) *sigdigits = count < 15 ? count : 15;
            int err = 0;
            // An overflow such as "1e999" returns -3 either way but leaves different values:
            // undefined from strtod2_hv, the library's infinity from strtod1_hv. *end is not
            // written on that return.
            if (end) *num = strtod2_hv(p, &reached, &err);
            else *num = strtod1_hv(p, &reached, &err);
            if (err != 0 || reached == p) return -3;
        } else {
            *num = 0;
            if (sigdigits) *sigdigits = 1;
            reached = q;
            if (*reached == 'e' || *reached == 'E') {
                ++reached;
                while (IsDigit(*reached)) ++reached;
            }
        }
    }
    if (end) {
        *end = reached;
        return 0;
    }
    // Without `end` the caller can't see what was left over, so anything but white space after the
    // number is a failure.
    return *SkipSpace(reached) == 0 ? 0 : -3;
}

double StrinToDouble_hv(const char* start, const char* endText, const char** end) {
    const char* p = start;
    // The characters need not be terminated, so the end is checked before each read of *p.
    auto more = [&] { return p < endText; };
    bool neg = false;
    if (more() && (*p == '-' || *p == '+')) { neg = (*p == '-'); ++p; }
    double value = 0;
    bool digits = false;
    while (more() && IsDigit(*p)) {
        value = value * 10 + (*p - '0');
        digits = true;
        ++p;
    }
    if (more() && *p == '.') {
        ++p;
        double f = 0;
        int nf = 0;
        while (more() && IsDigit(*p)) {
            f = f * 10 + (*p - '0');
            ++nf;
            digits = true;
            ++p;
        }
        // The fraction is gathered as a whole number and scaled once: "12.34" is 12 + 34 * 0.01.
        // This is plain double arithmetic, so the last bits can differ from what ConvertDelimited
        // gives.
        if (nf) value += f * PowTen(-nf);
    }
    if (!digits) {
        if (end) *end = start;
        return UndefDbl_hv;
    }
    if (more() && (*p == 'E' || *p == 'e')) {
        const char* q = p + 1;
        bool eneg = false, sign = false;
        if (q < endText && (*q == '+' || *q == '-')) { eneg = (*q == '-'); sign = true; ++q; }
        // A sign commits to the exponent even without digits, so "5e+" is consumed whole with the
        // value 5, while for "5e" the number ends before the 'e'.
        if (sign || (q < endText && IsDigit(*q))) {
            int n = 0;
            while (q < endText && IsDigit(*q)) {
                if (n < 100000) n = n * 10 + (*q - '0');
                ++q;
            }
            p = q;
            // Zero is left alone because PowTen can return infinity, and 0 times infinity would be
            // NaN: "0e999" stays 0.
            if (value != 0 && n != 0) value *= PowTen(eneg ? -n : n);
        }
    }
    if (std::isinf(value)) value = InfinityDbl_hv;
    if (end) *end = p;
    return neg ? (value == InfinityDbl_hv ? NegInfinityDbl_hv : -value) : value;
}

double StrinToDoubleStd_hv(const char* start, const char* endText, const char** end) {
    // Copy out at most the characters of the number's grammar, so the C
    // library never reads past the string's end.
    size_t n = 0;
    const char* p = start;
    while (p + n < endText && (IsDigit(p[n]) || p[n] == '-' || p[n] == '+' || p[n] == '.' ||
                               p[n] == 'e' || p[n] == 'E'))
        ++n;
    char stackBuf[41];
    char* buf = n <= 40 ? stackBuf : new char[n + 1];
    if (n) std::memcpy(buf, p, n);   // an empty string may have no buffer at all
    buf[n] = 0;
    // The copied run may hold more than one number's worth of characters, such as "1-2";
    // DelimitNumber picks the valid start, here "1".
    const char* e = DelimitNumber(buf, false);
    double v = UndefDbl_hv;
    // The range result is not passed on: an overflow gives the library's infinity, and text
    // without a number keeps the undefined value.
    if (e != buf) ConvertDelimited(buf, e, &v);
    // `e` points into the copy, so its offset is carried over to the caller's text, and this must
    // happen before the copy is freed.
    if (end) *end = start + (e - buf);
    if (buf != stackBuf) delete[] buf;
    return v;
}

// ---------------------------------------------------------------------------
// Integer readers

uint64_t ParseHexInteger(const char* text, int maxdigits, int* numread) {
    // Sixteen digits fill the 64-bit result; one more would shift the first out. The terminator
    // isn't a hexadecimal digit, so a short text ends the loop by itself: "1Fz" with a limit of 4
    // gives 31 and *numread 2.
    if (maxdigits > 16) maxdigits = 16;
    uint64_t v = 0;
    int n = 0;
    for (; n < maxdigits; ++n) {
        int d = HexDigitValue(text[n]);
        if (d < 0) break;
        v = (v << 4) | (uint64_t)d;
    }
    if (numread) *numread = n;
    return v;
}

rept_hv* HexStrToIntChecked(int64_t* value, const char* text, const char** end) {
    const char* p = SkipSpace(text);
    const char* start = p;
    // Set at once so that every error return below leaves *end at the start of the number; only
    // success moves it on.
    if (end) *end = start;
    bool neg = false;
    if (*p == '-') { neg = true; ++p; }
    if (HexDigitValue(*p) < 0) {
        if (*p == 0) return newerrwait_hv(-3435, "no number present where there should be a hexadecimal number");
        return newerrwait_hv(-3436, "expecting a hexadecimal digit, but encountered '%c'", *p);
    }
    uint64_t v = 0;
    for (int d; (d = HexDigitValue(*p)) >= 0; ++p) v = (v << 4) | (uint64_t)d;
    int len = (int)(p - start);
    // Digits beyond the sixteenth have already pushed the first ones out of `v`, so the length is
    // what reveals an overflow. It is measured from `start` and thus counts a leading '-' as well.
    if (len > 16)
        return newerrwait_hv(-3392, "hexadecimal number %.*s is out-of-range", len < 40 ? len : 40, start);
    // Negated as unsigned, where wrapping is defined: "-1F" becomes the two's complement pattern
    // of -31.
    if (neg) v = 0 - v;
    *value = (int64_t)v;
    if (end) *end = p;
    return nullptr;
}

namespace {
// Hexadecimal digits after "0x" at p (p points at the '0'); *stop at the end
// of the digits.  Returns false when no digit follows the "0x".
bool ReadHex32(const char* p, const char** stop, unsigned* out) {
    const char* q = p + 2;
    unsigned v = 0;
    // Overflow isn't detected here: after eight digits the high bits fall away. Callers compare
    // *stop with the start to refuse longer numbers.
    for (int d; (d = HexDigitValue(*q)) >= 0; ++q) v = (v << 4) | (unsigned)d;
    *stop = q;
    *out = v;
    return q > p + 2;
}

// A decimal int at p by strtol, leaving errno as it was: false when no
// digit was read or the value is out of int's range; *e is where it stopped.
bool StrtolInt(const char* p, char** e, int* out) {
    int savedErrno = errno;
    errno = 0;
    long v = std::strtol(p, e, 10);
    // Where long is 64 bits wide, errno stays 0 for values such as 3000000000, so int's range
    // needs a test of its own. *out is written only on success.
    bool ok = errno == 0 && *e != p && v >= INT_MIN && v <= INT_MAX;
    errno = savedErrno;
    if (ok) *out = (int)v;
    return ok;
}

// The failure of the checked integer reader at p.
rept_hv* NotAnInteger(const char* p, const char** end) {
    if (end) *end = p;
    return newerrwait_hv(-2681, "a valid integer number is required, but instead there is '%.8s..'", p);
}
}  // namespace

rept_hv* Convert_Str_To_Int_Checked_hv(int* value, const char* text, const char** end) {
    const char* p = SkipSpace(text);
    if (p[0] == '0' && p[1] == 'x') {
        const char* q;
        unsigned v;
        if (!ReadHex32(p, &q, &v)) return NotAnInteger(p, end);
        int len = (int)(q - p);
        // Ten characters are "0x" and eight digits, the full 32 bits. Leading zeros count too, so
        // "0x000000001" is refused. "0xFFFFFFFF" fits and becomes -1.
        if (len > 10) {
            if (end) *end = p;
            return newerrwait_hv(-4133, "hexadecimal number %.*s is out-of-range", len < 40 ? len : 40, p);
        }
        *value = (int)v;
        if (end) *end = q;
        return nullptr;
    }
    char* e = nullptr;
    if (!StrtolInt(p, &e, value)) return NotAnInteger(p, end);
    if (end) *end = e;
    return nullptr;
}

rept_hv* Convert_Whole_Str_To_Int_Liberal_hv(int* value, const char* text) {
    const char* p = SkipSpace(text);
    if (p[0] == '0' && p[1] == 'x') {
        const char* q;
        unsigned v;
        // When this fails, as for "0x" or "0x1G", the attempts below fail as well, since they stop
        // at the 'x', and the text ends in the error for an invalid integer.
        if (ReadHex32(p, &q, &v) && *q == 0) {
            if (q - p > 10) return newerrwait_hv(-4132, "hexadecimal number %.40s is out-of-range", p);
            *value = (int)v;
            return nullptr;
        }
    }
    {
        char* e = nullptr;
        int v;
        if (StrtolInt(p, &e, &v) && *e == 0) {
            *value = v;
            return nullptr;
        }
    }
    // The last attempt takes any decimal number and rounds it: "1e3" gives 1000 and "2.5" gives 3.
    const char* e = DelimitNumber(p, true);
    double x = 0;
    if (e == p || *e != 0 || !ConvertDelimited(p, e, &x))
        return newerrwait_hv(-4031, "'%.40s' is not a valid integer number", text);
    // Must come before RoundToInt_hv, which asserts its range: bad input becomes an error return
    // here. With x no greater than INT_MAX, adding 0.5 and taking the floor can't leave the range.
    if (x < INT_MIN || x > INT_MAX)
        return newerrwait_hv(-4030, "number %g out-of-range (must be between %d and %d)", x, INT_MIN, INT_MAX);
    *value = RoundToInt_hv(x);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Text classifiers

bool IsIntegerString(const char* text) {
    // Checks the form only: an optional '-' and digits, without white space or '+'. A digit run
    // too long for an int still passes.
    if (!text) return false;
    const char* p = text;
    if (*p == '-') ++p;
    if (!IsDigit(*p)) return false;
    while (IsDigit(*p)) ++p;
    return *p == 0;
}

bool IsNumericString(const char* text) {
    if (!text) return false;
    const char* p = text;
    if (*p == '-') ++p;
    bool digits = false;
    while (IsDigit(*p)) { ++p; digits = true; }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) { ++p; digits = true; }
    }
    if (!digits) return false;
    // The digits of the exponent are optional here, so "1e" passes, although DelimitNumber would
    // end that number before the 'e'.
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        while (IsDigit(*p)) ++p;
    }
    return *p == 0;
}

int LengthOfNumericPrefix(const char* text, const char* end) {
    if (!text) return 0;
    const char* p = text;
    // A null `end` means that the text is limited by its terminator alone; otherwise whichever
    // comes first stops the scan.
    auto more = [&] { return (end == nullptr || p < end) && *p != 0; };
    // Every part is optional, so the result is a length and no proof of a number: "-12.5kg" gives
    // 5, but "-" alone gives 1.
    if (more() && *p == '-') ++p;
    while (more() && IsDigit(*p)) ++p;
    if (more() && *p == '.') {
        ++p;
        while (more() && IsDigit(*p)) ++p;
    }
    if (more() && (*p == 'e' || *p == 'E')) {
        ++p;
        if (more() && (*p == '+' || *p == '-')) ++p;
        while (more() && IsDigit(*p)) ++p;
    }
    return (int)(p - text);
}

int LengthOfNumericPrefix(const char* text) { return LengthOfNumericPrefix(text, nullptr); }

int ParseHexBlob(unsigned char* out, const char* text) {
    int n = 0;
    // The bound keeps the index inside the part of the table up to 'f' (102); higher characters
    // count as 0 instead of being refused.
    auto val = [](char c) { return (unsigned char)c < 103 ? AsciiToHexArr_hv[(unsigned char)c] : 0; };
    // Two characters make one byte, the first as the high half, and an odd last one is dropped.
    // `out` needs room for half the length of the text.
    for (const char* p = text; p[0] && p[1]; p += 2) out[n++] = (unsigned char)((val(p[0]) << 4) | val(p[1]));
    return n;
}

// ---------------------------------------------------------------------------
// Conversions

int ToIntTruncRx_hv(double x) {
    // Takes the floor, so negative values go down: -1.5 gives -2, not -1. NaN fails both range
    // checks.
    double r = std::floor(x);
    ASSERT_hv(r >= INT_MIN);
    ASSERT_hv(r <= INT_MAX);
    return (int)r;
}

int RoundToInt_hv(double x) {
    // Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2. The range is checked
    // after rounding and before the cast, which is undefined for a value that doesn't fit.
    double r = std::floor(x + 0.5);
    ASSERT_hv(r >= INT_MIN);
    ASSERT_hv(r <= INT_MAX);
    return (int)r;
}

int RoundToIntClipped_hv(double x) {
    if (x > INT_MAX) return INT_MAX;
    if (x < INT_MIN) return INT_MIN;
    // NaN gets past both comparisons above, since they are false for it, and must be caught before
    // the cast to int.
    if (std::isnan(x)) return 0;
    double r = std::floor(x + 0.5);
    return r > INT_MAX ? INT_MAX : (int)r;
}

float ToFloatClip_hv(double x) {
    if (x == 0 || std::isnan(x)) return (float)x;
    // Keeps a nonzero value nonzero: 1e-40 becomes FLT_MIN and doesn't turn into a subnormal float
    // or 0.
    if (std::fabs(x) < FLT_MIN) return x > 0 ? FLT_MIN : -FLT_MIN;
    if (x > 0) {
        if (x == InfinityDbl_hv) return InfinityFloat_hv;
        return x > FLT_MAX ? FLT_MAX : (float)x;
    }
    // The special values are matched before clipping, since the last line would otherwise turn
    // those beyond float's range into -FLT_MAX and lose their meaning.
    if (x < MinRealDbl_hv) {
        if (x == NegInfinityDbl_hv) return NegInfinityFloat_hv;
        if (x == UndefDbl_hv) return UndefFloat_hv;
        if (x == ImpossDbl_hv) return ImpossFloat_hv;
        if (x == WildDbl_hv) return WildFloat_hv;
        if (x == BadDbl_hv) return BadFloat_hv;
    }
    return x < -FLT_MAX ? -FLT_MAX : (float)x;
}

float ToFloatFromDblRx_hv(double dbl) {
    // The special values have to be translated before the asserts, which accept only ordinary
    // values strictly between -FLT_MAX and FLT_MAX. Where ToFloatClip_hv clips a large value, this
    // function treats it as a broken precondition.
    if (dbl == InfinityDbl_hv) return InfinityFloat_hv;
    if (dbl == NegInfinityDbl_hv) return NegInfinityFloat_hv;
    if (dbl == UndefDbl_hv) return UndefFloat_hv;
    if (dbl == ImpossDbl_hv) return ImpossFloat_hv;
    if (dbl == WildDbl_hv) return WildFloat_hv;
    if (dbl == BadDbl_hv) return BadFloat_hv;
    ASSERT_hv(dbl < FLT_MAX);
    ASSERT_hv(dbl > -FLT_MAX);
    if (dbl != 0 && std::fabs(dbl) < FLT_MIN) return dbl > 0 ? FLT_MIN : -FLT_MIN;
    return (float)dbl;
}

// The factor is 1 / ln 2, so this is the base-2 logarithm rounded to the nearest integer and not
// cut down: 5 gives 2 (2.32) and 6 gives 3 (2.58). x must be positive and finite, or the cast to
// int is undefined.
int ilog2_hv(double x) { return (int)std::floor(std::log(x) * 1.4426950408889634 + 0.5); }

double RoundToPowerOfTen(double x) {
    // Rounds on the logarithmic scale, so the switch from 1 to 10 comes at about 3.16: 3 gives 1
    // and 4 gives 10.
    double p = std::floor(std::log10(x) + 0.5);
    if (p >= -59 && p <= 59) return PowerTenTable_hv[(int)p + 60];
    return std::pow(10.0, p);
}

float IntPower(float x, int n) {
    bool inv = n < 0;
    // Negating as unsigned keeps INT_MIN well defined, where -n would overflow.
    unsigned m = inv ? 0u - (unsigned)n : (unsigned)n;
    float result = 1.0f, base = x;
    // Squares the base once per bit of the exponent and multiplies in the powers whose bit is set:
    // for n = 5 (binary 101) these are x and x^4. An exponent of 0 gives 1.
    while (m) {
        if (m & 1) result *= base;
        base *= base;
        m >>= 1;
    }
    return inv ? 1.0f / result : result;
}

bool eqf_hv(double a, double b, double tolerance) {
    if (a == 0) return b == 0;
    // The smaller magnitude is divided by the larger, so the tolerance is relative and the order
    // of a and b doesn't matter: 100 and 99 give 0.99, equal at a tolerance of 0.02. Opposite
    // signs give a negative ratio, and the test for a == 0 above prevents 0 / 0.
    double ratio = std::fabs(a) >= std::fabs(b) ? b / a : a / b;
    return ratio >= 1 - tolerance;
}

extern "C" JOVIRA_API double GetInfinityDbl_hv(void) { return InfinityDbl_hv; }
extern "C" JOVIRA_API double GetUndefDbl_hv(void) { return UndefDbl_hv; }
