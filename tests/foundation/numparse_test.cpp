// Special values and number readers.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "support/library_fixture.h"
#include "jovira.h"

namespace {

// Checks the special values first by their bits, then each family of readers that turns text into
// numbers, using tables of text, expected value, end position and error number. The readers differ
// on purpose in what they accept: some stop at the first character that doesn't fit, others demand
// the whole text, and they disagree on a leading plus sign and on blanks. A change to one grammar
// should therefore be checked against its own table. Special words give finite library values
// instead of the C library's infinities and NaNs.
TEST(SpecialValues, ExactBitPatternsAndNeverNaNOrInfinite) {
    InitGlobals_hv(true, 1);
    struct D { double v; uint64_t bits; } dbl[] = {
        {InfinityDbl_hv, 0x7FEFF7D0F16C2E09ull}, {NegInfinityDbl_hv, 0xFFEFF7D0F16C2E09ull},
        {UndefDbl_hv, 0xFFEFEFA6115F8D89ull},    {BadDbl_hv, 0xFFEFE77F5CA669ABull},
        {ImpossDbl_hv, 0xFFEFDF5CD0105197ull},   {WildDbl_hv, 0xFFEFD73E68701461ull},
        {MinRealDbl_hv, 0xFFEF5F5F5F5F5F5Eull},
    };
    for (const D& d : dbl) {
        EXPECT_EQ(std::bit_cast<uint64_t>(d.v), d.bits);
        EXPECT_TRUE(std::isfinite(d.v));
    }
    struct F { float v; uint32_t bits; } flt[] = {
        {InfinityFloat_hv, 0x7F7FBE86u}, {NegInfinityFloat_hv, 0xFF7FBE86u}, {UndefFloat_hv, 0xFF7F7D30u},
        {BadFloat_hv, 0xFF7F3BFAu},      {ImpossFloat_hv, 0xFF7EFAE6u},      {WildFloat_hv, 0xFF7EB9F2u},
        {MinRealFloat_hv, 0xFF7AFAFAu},
    };
    for (const F& f : flt) {
        EXPECT_EQ(std::bit_cast<uint32_t>(f.v), f.bits);
        EXPECT_TRUE(std::isfinite(f.v));
    }
    // The doubles are DBL_MAX divided by the listed factors.
    EXPECT_EQ(InfinityDbl_hv, DBL_MAX / 1.001);
    EXPECT_EQ(UndefDbl_hv, -DBL_MAX / 1.002);
    EXPECT_EQ(MinRealDbl_hv, -DBL_MAX / 1.02);
    EXPECT_EQ(GetInfinityDbl_hv(), InfinityDbl_hv);
    EXPECT_EQ(GetUndefDbl_hv(), UndefDbl_hv);
}

}  // namespace

namespace {

// Error number of a report, 0 for success.
int Num(rept_hv* r) { return r ? r->number : 0; }

TEST(SpecialWords, MatchWordsAndReturnPositionAfterThem) {
    // The position counts everything consumed, blanks included: "-  inf" is a sign, two blanks and
    // three letters, so 6. A sign before the question mark is taken but does not change the value.
    struct Case { const char* text; double* want; int after; } cases[] = {
        {"?", &UndefDbl_hv, 1},          {"x", &ImpossDbl_hv, 1},         {"*", &WildDbl_hv, 1},
        {"undefined,", &UndefDbl_hv, 9}, {"UNDEF", &UndefDbl_hv, 5},       {"Infinity", &InfinityDbl_hv, 8},
        {"INF)", &InfinityDbl_hv, 3},    {"infinite", &InfinityDbl_hv, 8}, {"-inf", &NegInfinityDbl_hv, 4},
        {"-  inf", &NegInfinityDbl_hv, 6}, {"-?", &UndefDbl_hv, 2},      {"impossible", &ImpossDbl_hv, 10},
        {"@imposs", &ImpossDbl_hv, 7},   {"@undef", &UndefDbl_hv, 6},      {"ANY", &WildDbl_hv, 3},
        {"any", &WildDbl_hv, 3},
    };
    for (const Case& c : cases) {
        double v = 0;
        const char* end = specialnum(&v, c.text);
        ASSERT_NE(end, nullptr) << c.text;
        EXPECT_EQ(v, *c.want) << c.text;
        EXPECT_EQ(end - c.text, c.after) << c.text;
    }
    // Case matters for the single letter, as "x" is matched and "X" is not. "any" is refused when
    // a blank or more letters follow it, although "undefined," and "INF)" above match with a
    // delimiter after them.
    for (const char* t : {"X", "anything", "any ", "nan", "5", "", "un"}) {
        double v = 7;
        EXPECT_EQ(specialnum(&v, t), nullptr) << t;
    }
}

// Shared by the reader that works inside a longer text and the one that takes a whole text; the
// latter has no end pointer, so its cases leave endAt at 0.
struct ReadCase {
    const char* text;
    double value;      // checked when err is 0
    int endAt;         // offset of the end, -1 for a null end
    int err;
};

TEST(NumberInsideText, ReadsLibraryGrammarOnly) {
    const ReadCase cases[] = {
        {"  -3.5e2,", -350, 8, 0},     {"0,", 0, 1, 0},                {"0x1F", 0, 1, 0},
        {"7 ", 7, 1, 0},               {"   ", UndefDbl_hv, 3, 0},     {"-inf", NegInfinityDbl_hv, 4, 0},
        {"- inf", NegInfinityDbl_hv, 5, 0}, {"@imposs", ImpossDbl_hv, 7, 0}, {"x", ImpossDbl_hv, 1, 0},
        {".5;", 0.5, 2, 0},            {"12.25e-1z", 1.225, 8, 0},     {"1e", 1, 1, 0},
        {"00.5", 0.5, 4, 0},           {"2.", 2, 2, 0},
        {"1234567890.0987654321e10", 1234567890.0987654321e10, 24, 0},
        // Refused: '+', upper-case X, and the C library's own words and forms.
        {"+5", 0, 0, -2677},           {"X", 0, 0, -2677},             {"nan", 0, 0, -2677},
        {"  -nan", 0, 2, -2677},       {"-", 0, 0, -2677},             {"1e999", 0, 0, -2677},
    };
    for (const ReadCase& c : cases) {
        // Both results start from values that the successful cases don't expect, so a reader that
        // fails to write them is noticed.
        double v = -1;
        const char* end = nullptr;
        rept_hv* r = str_to_double2(&v, c.text, &end);
        EXPECT_EQ(Num(r), c.err) << c.text;
        if (c.err == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        // On an error the end is where the number should have begun, after any blanks: 2 for "
        // -nan", but 0 for "1e999" even though its digits are well formed.
        EXPECT_EQ(end - c.text, c.endAt) << c.text;
    }
    double v = 0;
    // Starts as a non-null pointer to prove that null text sets the end to null as well. Null text
    // counts as undefined and not as an error.
    const char* end = "unchanged";
    EXPECT_EQ(str_to_double2(&v, nullptr, &end), nullptr);
    EXPECT_EQ(v, UndefDbl_hv);
    EXPECT_EQ(end, nullptr);
}

TEST(NumberInsideText, OverflowGivesLibraryInfinityNeverTrueInfinity) {
    double v = 0;
    // Overflow reports an error and still stores a value, so a caller that ignores the report gets
    // the finite library infinity with the right sign.
    EXPECT_NE(str_to_double2(&v, "1e999", nullptr), nullptr);
    EXPECT_EQ(v, InfinityDbl_hv);
    EXPECT_NE(str_to_double2(&v, "-1e999", nullptr), nullptr);
    EXPECT_EQ(v, NegInfinityDbl_hv);
}

// The exact short-number path must agree bit for bit with the C library.
TEST(NumberInsideText, AgreesWithCLibraryOnManyValues) {
    // A fixed seed makes each run test the same texts, so a failure can be repeated. It must not
    // be zero, because shifts and exclusive-ors of zero would yield zero forever.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        seed ^= seed << 13; seed ^= seed >> 7; seed ^= seed << 17;
        return seed;
    };
    char text[64];
    for (int i = 0; i < 200000; ++i) {
        uint64_t r = next();
        int digits = 1 + (int)(r % 19);
        // The point may fall at 0 or after the last digit, and the loop below then writes none, so
        // plain integers are covered too. The exponent runs from -30 to 30.
        int point = (int)((r >> 8) % (digits + 1));
        int expo = (int)((r >> 16) % 61) - 30;
        int k = 0;
        // Bits 40 and 41 decide on the sign and the exponent separately, giving all four
        // combinations. The longest text is a sign, 19 digits, a point and "e-30", 25 characters
        // in a buffer of 64.
        if (r & (1ull << 40)) text[k++] = '-';
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) text[k++] = '.';
            text[k++] = (char)('0' + next() % 10);
        }
        if (r & (1ull << 41)) k += std::snprintf(text + k, sizeof text - k, "e%d", expo);
        text[k] = 0;
        double v = 0;
        const char* end = nullptr;
        ASSERT_EQ(str_to_double2(&v, text, &end), nullptr) << text;
        double want = std::strtod(text, nullptr);
        // Comparing bits also tells -0.0 from 0.0, which == would accept as the same. The
        // assertion ends the loop at the first mismatch instead of reporting thousands.
        ASSERT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(want)) << text;
        ASSERT_EQ(*end, 0) << text;
    }
}

TEST(WholeTextNumber, AcceptsOnlyCompleteNumbersAndWords) {
    // Here a leading blank and a plus sign are fine before digits, but a blank before a word or
    // after a number is not. Text after a matched word, as in "inf5", gives -4001; other leftovers
    // and unknown words give -4002.
    const ReadCase cases[] = {
        {"7", 7, 0, 0},          {"?", UndefDbl_hv, 0, 0},  {"any", WildDbl_hv, 0, 0},
        {"ANY", WildDbl_hv, 0, 0}, {"", UndefDbl_hv, 0, 0}, {" +2.5e1", 25, 0, 0},
        {"-0.125", -0.125, 0, 0}, {"Infinity", InfinityDbl_hv, 0, 0}, {"undefined", UndefDbl_hv, 0, 0},
        {"?5", 0, 0, -4001},     {"inf5", 0, 0, -4001},     {"anything", 0, 0, -4002},
        {"1.5abc", 0, 0, -4002}, {"0x10", 0, 0, -4002},     {" inf", 0, 0, -4002},
        {"nan", 0, 0, -4002},    {"5 ", 0, 0, -4002},       {"0x1p3", 0, 0, -4002},
    };
    for (const ReadCase& c : cases) {
        double v = -1;
        EXPECT_EQ(Num(str_to_double_hv(&v, c.text)), c.err) << c.text;
        if (c.err == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v = 1;
    EXPECT_EQ(str_to_double_hv(&v, nullptr), nullptr);
    EXPECT_EQ(v, UndefDbl_hv);
}

TEST(WholeTextNumber, RefusesUtf16TextNamingFirstNonAsciiCharacter) {
    // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
    // follows, so the 5 would otherwise join the FE. The written zeros and the implicit one
    // complete the 16-bit digit and the 16-bit terminator.
    const char ascii[] = "\xFF\xFE" "5\0\0";
    const char accented[] = "\xFF\xFE" "5\0\xE9\0\0";
    double v = 0;
    rept_hv* r = str_to_double_hv(&v, ascii);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -4134);
    if (r->mesg) {
        // Text that is wholly ASCII has no character to name, so the message shows the terminator,
        // U+0000. The message is looked at only when the report has one.
        EXPECT_NE(std::strstr(r->mesg, "U+0000"), nullptr) << r->mesg;
    }
    r = str_to_double_hv(&v, accented);
    ASSERT_NE(r, nullptr);
    if (r->mesg) {
        EXPECT_NE(std::strstr(r->mesg, "U+00E9"), nullptr) << r->mesg;
    }
}

TEST(OtherDoubleReaders, DelimitedAndConsoleForms) {
    double v = 0;
    const char* end = nullptr;
    int err = 0;
    // strtod2_hv: delimited, no '+', failure gives undefined at the start.
    v = strtod2_hv("  12.5kg", &end, &err);
    EXPECT_EQ(v, 12.5);
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(end, "kg");
    const char* t = "  +3";
    v = strtod2_hv(t, &end, &err);
    EXPECT_EQ(v, UndefDbl_hv);
    EXPECT_EQ(err, -3);
    // The end stands at the plus sign, past the two blanks, and not at the very start of the text.
    EXPECT_EQ(end, t + 2);
    // strtod1_hv: the C grammar but never "inf", "nan" or hexadecimal.
    v = strtod1_hv(" +3x", &end, &err);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(end, "x");
    t = "inf";
    strtod1_hv(t, &end, &err);
    EXPECT_EQ(err, -3);
    EXPECT_EQ(end, t);
    v = strtod1_hv("0x10", &end, &err);
    // The zero is read as a number of its own and reading stops at the x.
    EXPECT_EQ(v, 0);
    EXPECT_STREQ(end, "x10");
    // strtodouble2_hv
    EXPECT_EQ(strtodouble2_hv(&v, " \t", &end), 0);
    EXPECT_EQ(v, UndefDbl_hv);
    EXPECT_EQ(strtodouble2_hv(&v, "-inf ", &end), 0);
    EXPECT_EQ(v, NegInfinityDbl_hv);
    EXPECT_EQ(strtodouble2_hv(&v, "4e2 ", &end), 0);
    EXPECT_EQ(v, 400);
    EXPECT_EQ(strtodouble2_hv(&v, "abc", &end), -3);

    // strtonum_hv: significant digits and the trailing check.
    int sig = 0;
    EXPECT_EQ(strtonum_hv(&v, " 0.00120 ", &sig, nullptr), 0);
    EXPECT_EQ(v, 0.0012);
    // Leading zeros don't count but trailing ones do, so 0.00120 has the three digits 1, 2 and 0.
    EXPECT_EQ(sig, 3);
    EXPECT_EQ(strtonum_hv(&v, "3.14159265358979323", &sig, nullptr), 0);
    // The text has 18 digits, but the count goes no higher than 15.
    EXPECT_EQ(sig, 15);
    EXPECT_EQ(strtonum_hv(&v, "imposs", &sig, nullptr), 0);
    EXPECT_EQ(v, ImpossDbl_hv);
    // A special word has no digits to count and gives this fixed number instead.
    EXPECT_EQ(sig, 32767);
    EXPECT_EQ(strtonum_hv(&v, "0.000e5", &sig, nullptr), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(sig, 1);
    // With a null end pointer the whole text has to be used up, though trailing blanks are
    // allowed, as in " 0.00120 " above. Given an end pointer, the same text succeeds and stops
    // after 12.
    EXPECT_EQ(strtonum_hv(&v, "12 x", &sig, nullptr), -3);
    EXPECT_EQ(strtonum_hv(&v, "12 x", &sig, &end), 0);
    EXPECT_STREQ(end, " x");
    EXPECT_EQ(strtonum_hv(&v, "", &sig, nullptr), 0);
    EXPECT_EQ(v, UndefDbl_hv);
}

TEST(StringOwnReader, AccumulatesWithTablePowers) {
    // An exponent letter with nothing after it is left unread, so "1e" ends at 1, yet "1e+" is
    // consumed in full. A zero mantissa stays 0 even with the exponent 400, where a 1 becomes the
    // library infinity. A lone sign consumes nothing.
    struct Case { const char* text; double value; int endAt; } cases[] = {
        {"-0.25", -0.25, 5}, {"-.5", -0.5, 3}, {"2.", 2, 2},     {"1e+", 1, 3},   {"1e", 1, 1},
        {"+7x", 7, 2},       {"3.5E2", 350, 5}, {"1e-3]", 1e-3, 4}, {"", UndefDbl_hv, 0},
        {"abc", UndefDbl_hv, 0}, {"-", UndefDbl_hv, 0}, {"1e400", InfinityDbl_hv, 5},
        {"0e400", 0, 5},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        const char* stop = c.text + std::strlen(c.text);
        EXPECT_EQ(StrinToDouble_hv(c.text, stop, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.endAt) << c.text;
    }
    // The text need not be terminated: nothing past the end is read.
    const char digits[3] = {'4', '2', '9'};
    const char* end = nullptr;
    // The stop pointer is two characters in, so the 9 that follows must not turn 42 into 429.
    EXPECT_EQ(StrinToDouble_hv(digits, digits + 2, &end), 42);
    EXPECT_EQ(StrinToDoubleStd_hv(digits, digits + 2, &end), 42);
    EXPECT_EQ(end, digits + 2);
    EXPECT_EQ(StrinToDoubleStd_hv("nan", "nan" + 3, &end), UndefDbl_hv);
}

TEST(IntegerReaders, ParseIntegerCheckedStopsBeforeOverflow) {
    const char* stop = nullptr;
    const char* t = "2147483648";
    // The last digit would pass INT_MAX, so it is left unread and the value so far is returned. A
    // caller detects the overflow by finding a digit at the stop position.
    EXPECT_EQ(ParseInteger(t, nullptr, &stop), 214748364);
    EXPECT_EQ(stop, t + 9);
    t = "2147483647!";
    EXPECT_EQ(ParseInteger(t, nullptr, &stop), 2147483647);
    EXPECT_EQ(stop, t + 10);
    t = "-";
    EXPECT_EQ(ParseInteger(t, nullptr, &stop), 0);
    // A sign without digits is still consumed, and the value is 0.
    EXPECT_EQ(stop, t + 1);
    t = "+123456";
    EXPECT_EQ(ParseInteger(t, t + 4, &stop), 123);
    EXPECT_EQ(stop, t + 4);
    EXPECT_EQ((ParseInteger<long long>("-9223372036854775807", nullptr, &stop)), -9223372036854775807LL);
    // The text is 2 to the power 32 plus 1, which leaves 1. The extra parentheses are needed
    // because the preprocessor would split the macro argument at the comma between the template
    // arguments.
    EXPECT_EQ((ParseInteger<int, false>("4294967297", nullptr, &stop)), 1);   // wraps around
    EXPECT_EQ((ParseInteger<long long, false>("18446744073709551617", nullptr, &stop)), 1);
}

TEST(IntegerReaders, HexadecimalForms) {
    int n = 0;
    EXPECT_EQ(ParseHexInteger("fF10z", 16, &n), 0xFF10u);
    EXPECT_EQ(n, 4);
    // Sixteen digits fill 64 bits, so reading stops there although 40 were allowed and two more
    // follow.
    EXPECT_EQ(ParseHexInteger("123456789abcdef012", 40, &n), 0x123456789abcdef0ull);
    EXPECT_EQ(n, 16);
    EXPECT_EQ(ParseHexInteger("abc", 0, &n), 0u);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ParseHexInteger("g", 4, &n), 0u);
    EXPECT_EQ(n, 0);

    int64_t v = 5;
    const char* end = nullptr;
    EXPECT_EQ(HexStrToIntChecked(&v, " -1f;", &end), nullptr);
    EXPECT_EQ(v, -31);
    EXPECT_STREQ(end, ";");
    // Sixteen digits without a sign are taken as a bit pattern, so all ones give -1. The same
    // digits with a minus sign are refused below.
    EXPECT_EQ(HexStrToIntChecked(&v, "FFFFFFFFFFFFFFFF", &end), nullptr);
    EXPECT_EQ(v, -1);
    v = 5;
    EXPECT_EQ(Num(HexStrToIntChecked(&v, "  ", &end)), -3435);
    EXPECT_EQ(Num(HexStrToIntChecked(&v, "g1", &end)), -3436);
    EXPECT_EQ(Num(HexStrToIntChecked(&v, "-FFFFFFFFFFFFFFFF", &end)), -3392);
    // All three failures leave the earlier value in place.
    EXPECT_EQ(v, 5);
}

TEST(IntegerReaders, CheckedAndLiberalIntReaders) {
    // This reader takes a number at the front, so the comma after 42 is no error. Hexadecimal text
    // may fill all 32 bits, which makes 0xFFFFFFFF -1, while a decimal number has to fit the
    // signed range.
    struct Case { const char* text; int value; int err; } checked[] = {
        {"0x7FFFFFFF", 2147483647, 0}, {"0xFFFFFFFF", -1, 0},  {" 42,", 42, 0},   {"-17", -17, 0},
        {"0x123456789", 0, -4133},     {"abc", 0, -2681},      {"3000000000", 0, -2681},
        {"0x", 0, -2681},
    };
    for (const Case& c : checked) {
        int v = 99;
        const char* end = nullptr;
        EXPECT_EQ(Num(Convert_Str_To_Int_Checked_hv(&v, c.text, &end)), c.err) << c.text;
        EXPECT_EQ(v, c.err ? 99 : c.value) << c.text;
    }
    // The liberal reader needs the whole text but also accepts fractions and exponents. Halves
    // round upwards, so 2.5 gives 3 and -2.5 gives -2.
    Case liberal[] = {
        {"2.5", 3, 0},       {"-2.5", -2, 0},      {"0x10", 16, 0},    {" 77", 77, 0},
        {"1e3", 1000, 0},    {"3e9", 0, -4030},    {"2147483648", 0, -4030},
        {"-2147483649", 0, -4030}, {"12abc", 0, -4031}, {"nan", 0, -4031}, {"0x1G", 0, -4031},
        {"0x", 0, -4031},    {"0x12345678901", 0, -4132},
    };
    for (const Case& c : liberal) {
        int v = 99;
        EXPECT_EQ(Num(Convert_Whole_Str_To_Int_Liberal_hv(&v, c.text)), c.err) << c.text;
        // 99 is the value set before the call, so a failed conversion must not touch the output.
        EXPECT_EQ(v, c.err ? 99 : c.value) << c.text;
    }
}

TEST(TextClassifiers, IntegerNumericAndPrefix) {
    // The prefix length is looser than the numeric test: "e5" and "-" have prefixes of 2 and 1
    // without being numbers. A plus sign is accepted by none of the three.
    struct Case { const char* text; bool isInt; bool isNum; int prefix; } cases[] = {
        {"12", true, true, 2},       {"-3", true, true, 2},       {"1.5", false, true, 3},
        {".5", false, true, 2},      {"5.", false, true, 2},      {"-1e-3", false, true, 5},
        {"1e", false, true, 2},      {"", false, false, 0},       {"-", false, false, 1},
        {"1.5x", false, false, 3},   {"+1", false, false, 0},     {"e5", false, false, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIntegerString(c.text), c.isInt) << c.text;
        EXPECT_EQ(IsNumericString(c.text), c.isNum) << c.text;
        EXPECT_EQ(LengthOfNumericPrefix(c.text), c.prefix) << c.text;
    }
    EXPECT_FALSE(IsIntegerString(nullptr));
    EXPECT_FALSE(IsNumericString(nullptr));
    const char* t = "123.45";
    EXPECT_EQ(LengthOfNumericPrefix(t, t + 4), 4);

    unsigned char out[4] = {0};
    // Digits are taken in pairs: 0a, Ff and z1 make three bytes, and the odd 7 at the end adds
    // none.
    EXPECT_EQ(ParseHexBlob(out, "0aFfz17"), 3);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0x01);   // 'z' is not a digit and counts as 0
}

TEST(Conversions, RoundingClippingAndFloats) {
    EXPECT_EQ(RoundToInt_hv(2.5), 3);
    EXPECT_EQ(RoundToInt_hv(-2.5), -2);
    // Rounds down and not towards zero, so -0.5 gives -1.
    EXPECT_EQ(ToIntTruncRx_hv(-0.5), -1);
    EXPECT_EQ(RoundToIntClipped_hv(3e9), INT_MAX);
    EXPECT_EQ(RoundToIntClipped_hv(-3e9), INT_MIN);
    // Adding a half and rounding down gives 0 here. Out of range, the clipped form gives the
    // nearest limit where RoundToInt_hv throws.
    EXPECT_EQ(RoundToIntClipped_hv(-0.5), 0);
    EXPECT_ANY_THROW(RoundToInt_hv(3e9));
    EXPECT_ANY_THROW(ToIntTruncRx_hv(std::nan("")));

    // A special double becomes the float of the same meaning instead of being clipped. Ordinary
    // values are held within the float range at both ends, so a tiny nonzero value keeps its sign
    // and does not become 0.
    struct Case { double in; float out; } clip[] = {
        {InfinityDbl_hv, InfinityFloat_hv}, {UndefDbl_hv, UndefFloat_hv}, {NegInfinityDbl_hv, NegInfinityFloat_hv},
        {ImpossDbl_hv, ImpossFloat_hv},     {WildDbl_hv, WildFloat_hv},   {BadDbl_hv, BadFloat_hv},
        {1e300, FLT_MAX},                   {-1e300, -FLT_MAX},           {1e-300, FLT_MIN},
        {-1e-300, -FLT_MIN},                {MinRealDbl_hv, -FLT_MAX},    {0.5, 0.5f},
    };
    for (const Case& c : clip) EXPECT_EQ(ToFloatClip_hv(c.in), c.out) << c.in;
    EXPECT_EQ(ToFloatFromDblRx_hv(UndefDbl_hv), UndefFloat_hv);
    EXPECT_EQ(ToFloatFromDblRx_hv(-1e-40), -FLT_MIN);
    // Too large a value throws here instead of being clipped, whereas a too small one still
    // becomes the smallest normal float.
    EXPECT_ANY_THROW(ToFloatFromDblRx_hv(1e300));

    EXPECT_EQ(ilog2_hv(1024), 10);
    EXPECT_EQ(ilog2_hv(1500), 11);
    // Rounding is done on the exponent: log10 of 0.002 is about -2.7 and goes to -3, log10 of
    // 0.004 is about -2.4 and goes to -2.
    EXPECT_EQ(RoundToPowerOfTen(0.002), 1e-3);
    EXPECT_EQ(RoundToPowerOfTen(0.004), 1e-2);
    EXPECT_EQ(RoundToPowerOfTen(2.5e80), 1e80);
    EXPECT_EQ(IntPower(2.0f, 10), 1024.0f);
    EXPECT_EQ(IntPower(2.0f, -2), 0.25f);
    EXPECT_EQ(IntPower(5.0f, 0), 1.0f);
    for (int i = 0; i < 120; ++i) {
        char power[16];
        std::snprintf(power, sizeof power, "1e%d", i - 60);
        // Entry i holds ten to the power i - 60, so the 120 entries run from 1e-60 to 1e59. Each
        // has to equal the C library's result exactly.
        EXPECT_EQ(PowerTenTable_hv[i], std::strtod(power, nullptr)) << power;
    }

    // The tolerance is relative: 0.001 of 100 allows a difference of about 0.1, so 99.9 passes and
    // 99.8 does not. Zero against a tiny value and numbers of opposite sign fail even at 0.5.
    EXPECT_TRUE(eqf_hv(100, 99.9, 0.001));
    EXPECT_FALSE(eqf_hv(100, 99.8, 0.001));
    EXPECT_FALSE(eqf_hv(0, 1e-300, 0.5));
    EXPECT_FALSE(eqf_hv(-1, 1, 0.5));
    EXPECT_TRUE(eqf_hv(-2, -2.0000001, 1e-6));
}

}  // namespace

// Subnormal doubles, which the writer prints, read back; only overflow is an
// error.  (The C library reports a range error for them.)
class SubnormalNumbersTest : public StartedLibraryTest {};

TEST_F(SubnormalNumbersTest, SubnormalsReadBackInEveryReader) {
    // 2.2250738585072009e-308 lies just below the smallest normal double, and 4.94e-324 reads as
    // the smallest subnormal, so both ends of the range are covered.
    const double values[] = {4.94e-324, -4.94e-324, 2.2250738585072009e-308, 1.5e-310, 1e-320};
    for (double want : values) {
        char text[40];
        // Seventeen significant digits are enough to bring back the same double, so the
        // comparisons below can be exact.
        std::snprintf(text, sizeof text, "%.17g", want);
        double v = 0;
        EXPECT_EQ(str_to_double_hv(&v, text), nullptr) << text;
        EXPECT_EQ(v, want) << text;
        // Cleared before each reader, so a value left by the one before can't pass for its result.
        v = 0;
        EXPECT_EQ(str_to_double2(&v, text, nullptr), nullptr) << text;
        EXPECT_EQ(v, want) << text;
        int err = -1;
        EXPECT_EQ(strtod2_hv(text, nullptr, &err), want) << text;
        EXPECT_EQ(err, 0) << text;
        v = 0;
        EXPECT_EQ(strtodouble2_hv(&v, text, nullptr), 0) << text;
        EXPECT_EQ(v, want) << text;
    }
    double v = 0;
    EXPECT_NE(str_to_double_hv(&v, "1e400"), nullptr);
    // Just above the largest double, about 1.7977e308, so this overflows by a small margin where
    // 1e400 does so by a large one.
    EXPECT_NE(str_to_double_hv(&v, "-1.8e308"), nullptr);
}
