// Number formats and printing.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "textio/Print.h"

namespace {

std::string Print(double x, const NumFormat_hv& f) {
    // 600 bytes hold even the longest plain number tested here, the 310 characters of -DBL_MAX.
    char buf[600];
    return PrintNumber_hv(buf, x, f);
}

// Fields not named here keep their values from RegularDblNF_hv. A width of 0 means no limit. The
// cases below show the notations: 0 writes no exponent, 1 uses one from 1e7 up and for 1e-5, 2
// already from 1e5, and 3 even for 12.
NumFormat_hv Fmt(int digits, int width, int notation) {
    NumFormat_hv f = RegularDblNF_hv;
    f.sigDigits = digits;
    f.maxWidth = width;
    f.notation = notation;
    return f;
}

// Twelve significant digits hide the binary error of 0.1 + 0.2, and negative zero loses its sign.
// Plain notation ends between 99999 and 100000 at the upper side and between 0.001 and 0.0001 at
// the lower.
TEST(PrintNumber, RegularDoubleFormat) {
    struct Case { double x; const char* text; } cases[] = {
        {0, "0"},           {-0.0, "0"},          {2.5, "2.5"},        {-2.5, "-2.5"},
        {1.0 / 3, "0.333333333333"}, {0.001, "0.001"}, {0.0001, "1e-4"}, {0.00015, "1.5e-4"},
        {99999, "99999"},   {100000, "1e5"},      {123456, "1.23456e5"}, {0.1 + 0.2, "0.3"},
        {-1e-300, "-1e-300"}, {1e300, "1e300"},   {12345.678, "12345.678"},
    };
    for (const Case& c : cases) EXPECT_EQ(Print(c.x, RegularDblNF_hv), c.text) << c.x;
    // Widened to double, 0.1f is about 0.10000000149, so the float format must stop before those
    // digits. The extra format also drops a small remainder on either side of a whole number.
    EXPECT_EQ(Print(0.1f, RegularFloatNF_hv), "0.1");
    EXPECT_EQ(Print(1.000001, ExtraFloatNF_hv), "1");
    EXPECT_EQ(Print(2.999997, ExtraFloatNF_hv), "3");
}

// The longest form that fits is chosen: "Infinity" needs 8 characters and "Inf" 3, each one more
// with a minus sign, and below that "*" is printed. An undefined value prints as nothing, but
// padding still applies to it.
TEST(PrintNumber, SpecialValuesByWidth) {
    struct Case { double x; int width; const char* text; } cases[] = {
        {InfinityDbl_hv, 2, "*"},       {InfinityDbl_hv, 3, "Inf"},     {InfinityDbl_hv, 7, "Inf"},
        {InfinityDbl_hv, 8, "Infinity"}, {InfinityDbl_hv, 0, "Infinity"},
        {NegInfinityDbl_hv, 3, "*"},    {NegInfinityDbl_hv, 4, "-Inf"}, {NegInfinityDbl_hv, 8, "-Inf"},
        {NegInfinityDbl_hv, 9, "-Infinity"}, {UndefDbl_hv, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Print(c.x, Fmt(12, c.width, 2)), c.text) << c.width;
    NumFormat_hv padded = RegularDblNF_hv;
    padded.padWidth = 3;
    EXPECT_EQ(Print(UndefDbl_hv, padded), "   ");
}

// Rounding comes before the choice of notation: 99999.7 at 5 digits becomes 100000 and so prints
// as 1e5. A narrow width costs digits after the point, which are cut and not rounded, as in
// 12345.67 for width 8. Integer digits cannot be given up, so 1234567 in width 5 gives "*", and so
// does 0.0001, which needs 6 characters.
TEST(PrintNumber, NotationLimitsWidthsAndDigitRules) {
    struct Case { double x; NumFormat_hv f; const char* text; } cases[] = {
        {9999999, Fmt(12, 0, 1), "9999999"},   {1e7, Fmt(12, 0, 1), "1e7"},
        {0.0001, Fmt(12, 0, 1), "0.0001"},     {1e-5, Fmt(12, 0, 1), "1e-5"},
        {12, Fmt(12, 0, 3), "1.2e1"},           {1e-7, Fmt(12, 0, 0), "0.0000001"},
        {99999.7, Fmt(5, 0, 2), "1e5"},         {123456, Fmt(12, 6, 2), "1.23e5"},
        {123456, Fmt(12, 2, 2), "*"},           {-1.234, Fmt(4, 4, 2), "-1.2"},
        {123456, Fmt(3, 0, 0), "123000"},       {12345.678, Fmt(12, 8, 0), "12345.67"},
        {12345.678, Fmt(12, 6, 0), "12345."},   {1234567, Fmt(12, 5, 0), "*"},
        {0.000123456, Fmt(12, 7, 0), "0.00012"}, {0.0001, Fmt(12, 5, 0), "*"},
        {0.0001, Fmt(12, 3, 0), "*"},           {9.97, Fmt(3, 0, 2), "9.97"},
    };
    for (const Case& c : cases) EXPECT_EQ(Print(c.x, c.f), c.text) << c.x << " width " << c.f.maxWidth;

    // With removeNoise a value close to a rounder one takes that one: 9.97 at 3 digits prints as
    // 10, though the table above keeps it as 9.97 without the flag. keepZeros then fills up to the
    // number of significant digits, so 1.001 at 4 digits gives 1.000.
    NumFormat_hv noise = Fmt(3, 0, 2);
    noise.removeNoise = true;
    EXPECT_EQ(Print(9.97, noise), "10");
    noise.sigDigits = 4;
    noise.keepZeros = true;
    EXPECT_EQ(Print(1.001, noise), "1.000");
    NumFormat_hv keep = RegularDblNF_hv;
    keep.keepZeros = true;
    EXPECT_EQ(Print(2.5, keep), "2.50000000000");
    // Without this flag 123456 at 3 digits prints as 123000. With it the digits before the point
    // are all kept, and only the fraction is rounded away.
    NumFormat_hv allInt = Fmt(3, 0, 0);
    allInt.allIntDigits = true;
    EXPECT_EQ(Print(123456, allInt), "123456");
    EXPECT_EQ(Print(123456.7, allInt), "123457");

    // "12.3" fills the width of 4 exactly, whereas 100 has no room for a point and a zero and is
    // padded on the left. Align 0 puts the blanks after the number, 1 before it and 2 on both
    // sides; another value such as 5 throws.
    NumFormat_hv pct = Fmt(3, 4, 0);
    pct.keepZeros = true;
    pct.align = 1;
    pct.padWidth = 4;
    EXPECT_EQ(Print(12.345, pct), "12.3");
    EXPECT_EQ(Print(100, pct), " 100");
    pct.align = 2;
    pct.padWidth = 6;
    EXPECT_EQ(Print(7, pct), " 7.00 ");
    pct.align = 0;
    EXPECT_EQ(Print(7, pct), "7.00  ");
    pct.align = 5;
    EXPECT_ANY_THROW(Print(7, pct));
}

TEST(PrintNumber, NeverWritesPastTheBufferAndRefusesNonFinite) {
    std::vector<char> small(4);      // exact-size heap block: the address checker sees any overrun
    // Six digits do not fit into 4 bytes, so "*" is written instead of a number that would read as
    // a different value.
    PrintNumber_hv(small.data(), (int)small.size(), 123456.0, Fmt(3, 0, 0));
    EXPECT_STREQ(small.data(), "*");
    NumFormat_hv padded = RegularDblNF_hv;
    padded.padWidth = 50;
    padded.align = 1;
    // The pad width of 50 is limited to the 3 characters the buffer can hold before its
    // terminator, and the number still stands at the right.
    PrintNumber_hv(small.data(), (int)small.size(), 5.0, padded);
    EXPECT_STREQ(small.data(), "  5");
    char big[600];
    PrintNumber_hv(big, -DBL_MAX, Fmt(12, 0, 0));      // every integer digit of the largest double
    // One minus sign and 309 digits make 310 characters.
    EXPECT_EQ(std::strlen(big), 310u);
    // The IEEE infinity is not InfinityDbl_hv, which prints as a word in another test; here it is
    // refused with an exception, as is NaN.
    EXPECT_ANY_THROW(PrintNumber_hv(big, INFINITY, RegularDblNF_hv));
    EXPECT_ANY_THROW(PrintNumber_hv(big, std::nan(""), RegularDblNF_hv));
}

TEST(PrintNumber, AgreesWithPrintfGeneralFormat) {
    // Twelve significant digits read back as the same twelve-digit rounding.
    uint64_t seed = 88172645463325252ull;
    char buf[64], want[64];
    for (int i = 0; i < 20000; ++i) {
        // A shift-and-xor generator with a fixed start gives the same numbers on each run, so a
        // failure can be repeated.
        seed ^= seed << 13; seed ^= seed >> 7; seed ^= seed << 17;
        // The upper 53 bits, as many as a double holds exactly, are scaled by a power of two from
        // -150 to 49, which covers very small and very large values.
        double x = std::ldexp((double)(seed >> 11), (int)(seed % 200) - 150);
        if (seed & 1) x = -x;
        PrintNumber_hv(buf, x, RegularDblNF_hv);
        std::snprintf(want, sizeof want, "%.11e", x);
        // The two texts are laid out differently, so they are compared by the value they read back
        // to. "%.11e" writes one digit before the point and 11 after it, twelve in all.
        ASSERT_EQ(std::strtod(buf, nullptr), std::strtod(want, nullptr)) << buf << " vs " << want;
    }
}

TEST(IntegerPrinters, DecimalAndHexadecimal) {
    char buf[32];
    // The smallest values of both types are included because their positive counterparts cannot be
    // represented, so a printer that just negates its argument would overflow.
    struct Case { long long n; const char* text; } cases[] = {
        {0, "0"}, {7, "7"}, {-45, "-45"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
        {LLONG_MIN, "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sprint_int_hv(buf, c.n), (int)std::strlen(c.text));
        EXPECT_STREQ(buf, c.text);
        // The int and 16-bit forms are run only for values an int can hold, as the cast would
        // change the others.
        if (c.n >= INT_MIN && c.n <= INT_MAX) {
            sprint_int_hv(buf, (int)c.n);
            EXPECT_STREQ(buf, c.text);
            char16_t wide[32];
            sprint_int_hv(wide, (int)c.n);
            EXPECT_EQ(std::u16string(wide), std::u16string(c.text, c.text + std::strlen(c.text)));
        }
    }

    // The buffer is cleared before each call so that the digits are followed by a zero and nothing
    // from an earlier case remains.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ((PrintHex<false, false, char, int>(buf, -2)), 8);
    EXPECT_STREQ(buf, "fffffffe");
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ((PrintHex<false, false, char, long long>(buf, 0x1234)), 16);
    EXPECT_STREQ(buf, "0000000000001234");
    std::memset(buf, 0, sizeof buf);
    // With the first flag set, leading zeros are dropped, but only in whole bytes: 0x12345 keeps
    // one zero to make 6 digits, and null still prints one byte.
    EXPECT_EQ((PrintHex<true, false, char, const void*>(buf, (const void*)0x12345)), 6);
    EXPECT_STREQ(buf, "012345");
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ((PrintHex<true, false, char, const void*>(buf, nullptr)), 2);
    EXPECT_STREQ(buf, "00");

    unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 0xAB, 0xCD};
    // Ten bytes take 20 digits, 9 blanks between them and one more blank after the eighth byte, 30
    // characters in all.
    EXPECT_EQ((PrintHexBytes<true, true, char>(buf, sizeof buf, bytes, 10)), 30);
    EXPECT_STREQ(buf, "00 01 02 03 04 05 06 07  ab cd");
    EXPECT_EQ((PrintHexBytes<true, false, char>(buf, 6, bytes + 8, 2)), 4);
    EXPECT_STREQ(buf, "abcd");
    // Four bytes leave room for 3 characters and the terminator; a second byte would need 4, so
    // only "ab" is written.
    EXPECT_EQ((PrintHexBytes<true, false, char>(buf, 4, bytes + 8, 2)), 2);   // cut at a whole byte
    EXPECT_STREQ(buf, "ab");

    const char* terse = PrintPointerTerse((const void*)0x00F0, buf);
    // The text is read through the returned pointer, not through `buf`, so the test does not
    // depend on where in the buffer it begins.
    EXPECT_STREQ(terse, "f0");
}

TEST(CharacterTables, QuotedFormsNamesAndHexValues) {
    struct Case { int b; const char* slash; const char* name; } cases[] = {
        {0, "\\00", "\\0"},  {10, "\\n", "\\n"},  {8, "\\b", "\\b"},   {13, "\\r", "\\r"},
        {32, "\\20", " "},   {'"', "\\\"", "\""}, {'\\', "\\\\", "\\"}, {'A', "\\41", "A"},
        {'_', "\\5F", "_"},  {127, "\\7F", "\\7F"}, {200, "\\C8", "\\C8"}, {'|', "\\|", "|"},
    };
    // The first table gives a form fit for quoted text, which uses an escape even for 'A'. The
    // second gives a readable name, where printable characters stand for themselves.
    for (const Case& c : cases) {
        EXPECT_STREQ(charname_hv((unsigned char)c.b), c.slash) << c.b;
        EXPECT_STREQ(CharName_hv((unsigned char)c.b), c.name) << c.b;
    }
    // The table is indexed by the character after a backslash. A hex digit maps to '0' as a sign
    // that a hex pair may follow, '|' maps to 0 because it stands for nothing, and the quote maps
    // to itself.
    EXPECT_EQ(CharFromNameArr_hv['n'], 10);
    EXPECT_EQ(CharFromNameArr_hv['7'], '0');
    EXPECT_EQ(CharFromNameArr_hv['E'], '0');
    EXPECT_EQ(CharFromNameArr_hv['|'], 0);
    EXPECT_EQ(CharFromNameArr_hv['"'], '"');
    EXPECT_EQ(AsciiToHexArr_hv['f'], 15);
    EXPECT_EQ(AsciiToHexArr_hv['B'], 11);
    EXPECT_EQ(AsciiToHexArr_hv['G'], 0);

    EXPECT_EQ(GetCharForDigit_hv(0), '0');
    EXPECT_EQ(GetCharForDigit_hv(23), 'N');
    EXPECT_EQ(GetCharForDigit_hv(24), 'P');      // capital O is left out
    EXPECT_EQ(GetCharForDigit_hv(59), 'z');
    EXPECT_EQ(GetCharForDigit_hv(60), '_');
    EXPECT_ANY_THROW(GetCharForDigit_hv(-1));
    // This variant orders its digits differently: the small letters come first, up to 'z' for 35,
    // and the capitals follow.
    EXPECT_EQ(GetCharForDigitBaseN(35), 'z');
    EXPECT_EQ(GetCharForDigitBaseN(36), 'A');
}

TEST(MemoryAmounts, DecimalAndBinaryUnits) {
    char buf[20];
    struct Case { double amount; const char* dec; const char* bin; } cases[] = {
        {999, "999 bytes", "999 bytes"}, {1536, "1.536 KB", "1.5 KiB"},
        {2.5e6, "2.5 MB", "2.384 MiB"},  {3e9, "3 GB", "2.794 GiB"}, {1.2e15, "1200 TB", "1091 TiB"},
    };
    for (const Case& c : cases) {
        // The preference is a global, so it is set before each check and left false at the end for
        // whatever runs later.
        Show_memory_amounts_in_mebibytes_pref = false;
        EXPECT_STREQ(PrintMemAmount(c.amount, buf), c.dec);
        Show_memory_amounts_in_mebibytes_pref = true;
        EXPECT_STREQ(PrintMemAmount(c.amount, buf), c.bin);
    }
    Show_memory_amounts_in_mebibytes_pref = false;
    // TB is the largest unit, so bigger amounts only get a larger number: 1e40 / 1e12 is 1e28,
    // written with an exponent so that it fits the 20 bytes.
    EXPECT_STREQ(PrintMemAmount(1e40, buf), "1e+28 TB");
}

// The number is used as it stands, with no shift: 0 is "zeroth" and 1 is "first". Words go up to
// ten. After that the last digit picks the suffix, except for endings 11 to 13, so 101 gives
// "101st" but 111 gives "111th".
TEST(Ordinals, WordsAndSuffixes) {
    char buf[BUF_GetOrdinalStr];
    struct Case { int n; const char* text; } cases[] = {
        {0, "zeroth"}, {1, "first"}, {10, "tenth"}, {11, "11th"}, {12, "12th"}, {13, "13th"},
        {21, "21st"},  {22, "22nd"}, {23, "23rd"},  {101, "101st"}, {111, "111th"}, {112, "112th"},
        {INT_MAX, "2147483647th"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetOrdinalStr_0_Based_hv(c.n, buf), c.text);
    EXPECT_STREQ(GetOrdinalStrNumeric_0_Based_hv(3, buf), "3rd");
    EXPECT_STREQ(GetOrdinalStrNumeric_0_Based_hv(42, buf), "42nd");
    EXPECT_ANY_THROW(GetOrdinalStr_0_Based_hv(-1, buf));
}

TEST(Arrays, IntegersStopWithPointsWhenFull) {
    const int values[] = {1, 22, 333, 4444};
    char buf[32];
    EXPECT_STREQ(PrintArrInt<true>(buf, sizeof buf, values, 4, ", "), "1, 22, 333, 4444");
    std::vector<char> small(12);
    // "1, 22, 333" with the two points needs 12 characters and a terminator, one byte too many, so
    // the list stops after 22. In 2 bytes only a single point fits.
    EXPECT_STREQ(PrintArrInt<true>(small.data(), 12, values, 4, ", "), "1, 22..");
    std::vector<char> tiny(2);
    EXPECT_STREQ(PrintArrInt<true>(tiny.data(), 2, values, 4, ", "), ".");
    EXPECT_STREQ(PrintArrInt<true>(buf, sizeof buf, values, 0, ", "), "");
}

TEST(Arrays, DoublesWithUndefinedSeparators) {
    strin_hv s;
    const double values[] = {1, UndefDbl_hv, 2, InfinityDbl_hv, NegInfinityDbl_hv};
    PrintArrDbl_hv(s, values, 5, ", ", ",", "%g");
    // An undefined value prints as nothing and is followed by the second separator instead of the
    // first, which gives ", " before it and "," after it.
    EXPECT_EQ(std::string(s.getCStr()), "1, ,2, INFINITY, -INFINITY");
    strin_hv none;
    PrintArrDbl_hv(none, values, 0, ", ", ",", "%g");
    EXPECT_EQ(none.num(), 0);
}

TEST(Arrays, JoinedStringsBoundedAndWide) {
    const char* strs[] = {"ab", nullptr, "c|d"};
    char buf[32];
    // A null string counts as empty but keeps its separators. The returned pointer is at the
    // terminating zero, so more text can be added from there.
    char* end = PrintArrStrs_hv(buf, sizeof buf, strs, 3, ", ");
    EXPECT_STREQ(buf, "ab, , c|d");
    EXPECT_EQ(end, buf + 9);
    std::vector<char> small(5);
    end = PrintArrStrs_hv(small.data(), 5, strs, 3, ", ");
    EXPECT_STREQ(small.data(), "ab, ");
    EXPECT_EQ(*end, 0);

    // The separator is a single character here, and where it occurs inside a string it is
    // replaced, so the joined text can be split again. A zero separator is refused, as is a null
    // array with a count above 0.
    end = PrintArrStrsRepl_hv(buf, sizeof buf, strs, 3, '|', "\\|");
    EXPECT_STREQ(buf, "ab||c\\|d");
    EXPECT_ANY_THROW(PrintArrStrsRepl_hv(buf, sizeof buf, strs, 3, '\0', "x"));
    EXPECT_ANY_THROW(PrintArrStrs_hv(buf, sizeof buf, nullptr, 3, ","));

    // The literal holds the mark FF FE, one UTF-16 unit and a two-byte end, made of the last
    // written zero and the one the compiler adds.
    const char marked[] = "\xFF\xFE\xE9\0\0";
    const char* mixed[] = {"a", marked};
    char16_t wide[16];
    const char16_t sep[] = {0xFEFF, u';', 0};
    char16_t* wend = PrintArrStrs_hv(wide, 16, mixed, 2, sep);
    // The result carries one mark at its front; those of the separator and of the marked string
    // are left out, while the plain string is widened.
    EXPECT_EQ(std::u16string(wide), std::u16string(u"\uFEFFa;\u00E9"));
    EXPECT_EQ(*wend, 0);
    PrintArrStrsRepl_hv(wide, 16, strs, 3, '|', "/");
    EXPECT_EQ(std::u16string(wide), std::u16string(u"\uFEFFab||c/d"));
}

TEST(TimesAndDates, FixedShapes) {
    // Eight characters and the terminator fill the buffer exactly. The clock changes between runs,
    // so only the shape can be checked.
    char buf[9];
    PrintCurrentTime(buf);
    ASSERT_EQ(std::strlen(buf), 8u);
    EXPECT_EQ(buf[2], ':');
    EXPECT_EQ(buf[5], ':');
    PrintCurrentDate(buf);
    ASSERT_EQ(std::strlen(buf), 8u);
    EXPECT_EQ(buf[2], '-');
    char t[32];
    // 1970 had 365 days, so that many days after the epoch is the start of 1971 in UTC. The return
    // value counts the characters without the terminator.
    EXPECT_EQ(PrintUtcTime(t, sizeof t, "%Y-%m-%d %H:%M", (time_t)86400 * 365), 16u);
    EXPECT_STREQ(t, "1971-01-01 00:00");
}

// Returns the bound and, where there is one, checks it against what the C library really writes. A
// negative bound means the format was not understood, so there is nothing to compare.
int Bound(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = MaxCharsToPrint_hv(fmt, ap);
    // The caller's list is untouched: it still yields the first argument.
    va_list again;
    va_copy(again, ap);
    char out[2048];
    // vsnprintf returns the full length even when the output is cut, so the buffer size does not
    // limit the comparison.
    int actual = std::vsnprintf(out, sizeof out, fmt, again);
    va_end(again);
    va_end(ap);
    if (n >= 0) {
        EXPECT_GE(n, actual) << fmt;
    }
    return n;
}

// The bound alone, for forms whose text the C library would read differently.
int BoundOnly(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = MaxCharsToPrint_hv(fmt, ap);
    va_end(ap);
    return n;
}

// For a 16-bit format the bound counts 16-bit units, not bytes.
int WideBound(const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = MaxCharsToPrint_hv(fmt, ap);
    va_end(ap);
    return n;
}

TEST(PrintfBound, CoversWhatPrintfWrites) {
    EXPECT_EQ(Bound("ab%%c"), 4);
    // An int is counted as 11 characters whatever its value, the length of -2147483648. A field
    // width matters only when it is larger: 5 changes nothing, while 12 does.
    EXPECT_EQ(Bound("%d", -2147483647 - 1), 11);
    EXPECT_EQ(Bound("%5d|%-30s|%12d", 3, "abc", 4), 11 + 1 + 30 + 1 + 12);
    // A null string is counted as the 6 characters of "(null)".
    EXPECT_EQ(Bound("%s", (const char*)nullptr), 6);
    EXPECT_EQ(Bound("%.2s", "abcdef"), 2);
    EXPECT_EQ(Bound("%lld %llx", -9223372036854775807LL, ~0ULL), 41);
    int local = 0;
    EXPECT_EQ(Bound("%p", (void*)&local), 18);
    EXPECT_EQ(Bound("%c", 'x'), 1);
    EXPECT_EQ(Bound("%g %e", 1e300, -1e-300), 59);
    // The bound for %f depends on the size of the value: 1e300 adds 300 to the 29 counted for 0.0.
    EXPECT_EQ(Bound("%f", 1e300), 329);
    EXPECT_EQ(Bound("%f", 0.0), 29);
    // No exact number is expected from these calls; they rely on the comparison made inside Bound.
    Bound("%#o %#lo", -1, ~0UL);
    Bound("%.40f %.30e", 1.0 / 3, 1.0 / 3);
    Bound("%+.20d %zu", 5, (size_t)123);
    Bound("%Lf", (long double)1e100);
    const char16_t wide[] = {0xFEFF, u'a', 0xE9, 0};
    // The mark is not counted; 'a' takes one byte in UTF-8 and U+00E9 takes two.
    EXPECT_EQ(BoundOnly("%S", wide), 3);           // UTF-8 bytes of the 16-bit text
    EXPECT_EQ(BoundOnly("%.1S", wide), 1);
    EXPECT_EQ(BoundOnly("%lc", 0x20AC), 3);
    const char16_t wfmt[] = {u'%', u'S', u'|', u'%', u'd', 0};
    EXPECT_EQ(WideBound(wfmt, wide, 5), 2 + 1 + 11);   // 16-bit units after the U+FEFF
    // A width taken from the arguments, the I32 size and %a give no bound but -1, so a caller must
    // test for a negative result before using it as a size.
    EXPECT_EQ(Bound("%*d", 3, 4), -1);
    EXPECT_EQ(BoundOnly("%I32d", 4), -1);
    EXPECT_EQ(Bound("%a", 1.0), -1);
}

}  // namespace
