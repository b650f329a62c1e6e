// The text form of node values: reading states, intervals, likelihood lists,
// reals and Gaussians, the errors of the reader, and the writers that it
// reads back.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "tables/value.h"
#include "tables/variable.h"
#include "tables/var_fixture.h"

namespace {

using F = std::vector<float>;

// Reads texts into values and checks the result, the report number and the place where reading
// stopped, then writes values out and reads them back. What a text becomes depends on the
// variable: lmh has named states, cont cuts the reals into 0 to 10 and 10 to 20, and free_ has no
// states, so an interval or Gaussian is kept there as two numbers in real and upper. A successful
// read replaces the old value and a failed one leaves it alone, which is why many tests fill the
// value before they read.
class ValueTextTest : public StartedLibraryTest {
protected:
    Var lmh{DISCRETE_VAR, 3, {"low", "medium", "high"}};
    Var cont{CONTINUOUS_VAR, 2, {}, {0, 10, 20}};
    Var free_{CONTINUOUS_VAR, 0};

    // Reads `text`; the report number (0 for success) and where reading stopped.
    int Read(Valu2_bn& v, const std::string& text, Varbl_bn& var, OutBoundsEN policy = OUTBOUNDS_QUIET,
             int* stop = nullptr) {
        const char* end = nullptr;
        rept_hv* r = v.fromStringm(text.data(), text.data() + text.size(), var, policy, &end);
        if (stop) *stop = (int)(end - text.data());
        return r ? r->number : 0;
    }
    // A value without a vector gives an empty F, which keeps it apart from a vector of zeros such
    // as the one read from {}.
    static F Vec(const Valu2_bn& v, int n) { return v.hasLikeli() ? F(v.likeli, v.likeli + n) : F{}; }
    static std::string Write(const Valu2_bn& v, const Varbl_bn& var, bool human = false) {
        strin_hv s;
        if (human) v.toStringHuman(s, var, "none");
        else v.toStringm(s, var);
        return s.getCStr();
    }
    // The value takes over and frees the array it is given, so the entries are copied into a fresh
    // one. p needs one entry for each state of var.
    static void SetVec(Valu2_bn& v, const F& p, const Varbl_bn& var) {
        float* q = new float[p.size()];
        std::memcpy(q, p.data(), sizeof(float) * p.size());
        v.setLikeli(q, var);
    }
};

TEST_F(ValueTextTest, StatesAndNoValue) {
    Valu2_bn v;
    int stop;
    lmh.statetitles = Texts({nullptr, "Mid Point", nullptr});
    // stop counts the characters used. Blanks in front are skipped and those behind a value are
    // left: "  medium  " has 10 characters and stops at 8. A text of blanks only is used up whole.
    struct Case { const char* text; int state; int stop; };
    const Case cases[] = {
        {"high", 2, 4},        {"  medium  ", 1, 8},   {"Mid Point", 1, 9},  {"\"Mid Point\" x", 1, 11},
        {"#2", 2, 2},          {"#2 ", 2, 2},          {"2", 2, 1},          {"HIGH", 2, 4},
        {"high, low", 2, 4},   {"", UNDEF_STATE, 0},   {"   ", UNDEF_STATE, 3}, {"*", UNDEF_STATE, 1},
        {"?x", UNDEF_STATE, 1},
    };
    for (const Case& c : cases) {
        SetVec(v, {0.5f, 0.5f, 0}, lmh);   // what was there before goes
        ASSERT_EQ(Read(v, c.text, lmh, OUTBOUNDS_QUIET, &stop), 0) << c.text << ": " << LastErrorMesg();
        EXPECT_EQ(v.state, c.state) << c.text;
        EXPECT_FALSE(v.hasLikeli()) << c.text;
        EXPECT_EQ(stop, c.stop) << c.text;
    }
    Var lv(DISCRETE_VAR, 3, {}, {1, 2.5, 4});
    // The text matches the level of state 1; it is not taken as a state number.
    ASSERT_EQ(Read(v, "2.5", lv), 0);
    EXPECT_EQ(v.state, 1);
    EXPECT_EQ(v.real, 2.5);
}

TEST_F(ValueTextTest, IntervalsOfStatesAndLists) {
    Valu2_bn v;
    // Bounds are inclusive, so <medium covers low and medium. In a plain list a repeated state
    // keeps its largest weight, 0.8 in either order. After ~ the unlisted states get 1 and the
    // last weight given for a state wins, so 0.8 then 0.5 leaves 0.5.
    struct Case { const char* text; F vec; int state; };
    const Case cases[] = {
        {"<medium", {1, 1, 0}, UNDEF_STATE},           {">medium", {0, 1, 1}, UNDEF_STATE},
        {"[low/medium]", {1, 1, 0}, UNDEF_STATE},       {"~{high}", {1, 1, 0}, UNDEF_STATE},
        {"{low, high 0.5}", {1, 0, 0.5f}, UNDEF_STATE}, {"{medium 0.3}", {0, 0.3f, 0}, 1},
        {"{}", {0, 0, 0}, UNDEF_STATE},                 {"~{}", {1, 1, 1}, UNDEF_STATE},
        {"{low 0.5, low 0.8}", {0.8f, 0, 0}, 0},        {"{low 0.8, low 0.5}", {0.8f, 0, 0}, 0},
        {"~{low 0.5, low 0.8}", {0.8f, 1, 1}, UNDEF_STATE}, {"~{low 0.8, low 0.5}", {0.5f, 1, 1}, UNDEF_STATE},
        {"(low 1, high 0.2)", {1, 0, 0.2f}, UNDEF_STATE}, {"{[low,medium] 0.5, high}", {0.5f, 0.5f, 1}, UNDEF_STATE},
        {"{#0, 2 0.25}", {1, 0, 0.25f}, UNDEF_STATE},   {"{low,", {1, 0, 0}, 0},
        {"{0 0.2, 1 0.8}", {0.2f, 0.8f, 0}, UNDEF_STATE}, {"{0\t0.2/2 0.5}", {0.2f, 0, 0.5f}, UNDEF_STATE},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Read(v, c.text, lmh), 0) << c.text << ": " << LastErrorMesg();
        EXPECT_EQ(Vec(v, 3), c.vec) << c.text;
        EXPECT_EQ(v.state, c.state) << c.text;
    }
    // An interval over one state becomes that plain state without a vector, while a list naming
    // one state, like {medium 0.3}, keeps its vector as well.
    ASSERT_EQ(Read(v, "[low, low]", lmh), 0);
    EXPECT_EQ(v.state, 0);
    EXPECT_FALSE(v.hasLikeli());
    int stop;
    ASSERT_EQ(Read(v, "{low}}", lmh, OUTBOUNDS_QUIET, &stop), 0);
    EXPECT_EQ(stop, 6) << "a second closer ends the list after it";
    ASSERT_EQ(Read(v, "{low}", lmh, OUTBOUNDS_QUIET, &stop), 0);
    EXPECT_EQ(stop, 5);
}

TEST_F(ValueTextTest, ReaderErrorsLeaveTheValueAsItWas) {
    // The variable is part of the case because the same kind of slip has its own number for states
    // and for reals: an unclosed "[low, high" gives -2812, and "[1, 2 " with a bracket after the
    // blank gives -2774 for cont.
    struct Case { const char* text; Varbl_bn* var; int number; };
    const Case cases[] = {
        {"[high, low]", &lmh, -2811},  {"[low", &lmh, -2808},        {"[low;high]", &lmh, -2809},
        {"[low, zz]", &lmh, -2810},    {"[low, high", &lmh, -2812},  {"[5, 6]", &lmh, -3628},
        {"nothing", &lmh, -3629},      {"~low", &lmh, -2778},        {"{[5,6]}", &lmh, -2814},
        {"{zz}", &lmh, -2878},         {"{5}", &lmh, -2779},          {"{low, }", &lmh, -2779},
        {"{low x}", &lmh, -2730},      {"{low -1}", &lmh, -2818},    {"{low 1 2}", &lmh, -2781},
        {"{low", &lmh, -2730},         {"{1+-x}", &cont, -2816},      {"{1+--2}", &cont, -2817},
        {"{low", &lmh, -2730},         {"abc", &cont, -2815},         {"3+x", &cont, -2784},
        {"3+-", &cont, -2783},         {"3+--1", &cont, -3845},       {"[x]", &cont, -2813},
        {"[1", &cont, -2775},          {"[1;2]", &cont, -2776},       {"[1, x]", &cont, -2777},
        {"[2, 1]", &cont, -2731},      {"[1, 2 ]", &cont, -2774},     {"{#", &lmh, -2779},
        // A state number run into a weight: no blank after it.
        {"{0.2, 0.8}", &lmh, -2819},   {"{1, 0.25}", &lmh, -2819},    {"{#0.5}", &lmh, -2819},
        {"~{2.0}", &lmh, -2819},       {"{1-0.5}", &lmh, -2819},
    };
    for (const Case& c : cases) {
        Valu2_bn v;
        // Two nonzero entries and no state, so a partial write by the reader would show. The
        // vector has lmh's three entries even in the cases read for cont, where it must come
        // through untouched too.
        SetVec(v, {0.25f, 1, 0}, lmh);
        ASSERT_EQ(Read(v, c.text, *c.var), c.number) << c.text << ": " << LastErrorMesg();
        EXPECT_EQ(Vec(v, 3), (F{0.25f, 1, 0})) << c.text;
        EXPECT_EQ(v.state, UNDEF_STATE);
    }
    Valu2_bn v;
    ASSERT_EQ(Read(v, "[high, low]", lmh), -2811);
    EXPECT_EQ(LastErrorMesg(), "illegal bracketed interval: first state is greater than second in '[high, low]'");
    EXPECT_EQ(LastError()->severity, ERROR_ERR);
    // '#' for a variable without states is shown, and names no state.
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Two reports come from one read: the returned one says that no value was found, and -2807 is
    // about the '#'. The list is cleared first so that the report found is from this call.
    EXPECT_EQ(Read(v, "#1", free_), -2815);
    EXPECT_NE(LatestReport(ERROR_ERR, -2807), nullptr);
}

TEST_F(ValueTextTest, RealsIntervalsAndGaussians) {
    Valu2_bn v;
    ASSERT_EQ(Read(v, "15", cont), 0);
    EXPECT_EQ(v.state, 1);
    EXPECT_EQ(v.real, 15);
    // The interval has 5 of its 10 units on each side of the level at 10, so both states get 0.5.
    // [12, 18] lies within one state and gives just that state.
    ASSERT_EQ(Read(v, "[5, 15]", cont), 0);
    EXPECT_EQ(Vec(v, 2), (F{0.5f, 0.5f}));
    ASSERT_EQ(Read(v, "[12, 18]", cont), 0);
    EXPECT_EQ(v.state, 1);
    ASSERT_EQ(Read(v, "[7,7]", cont), 0);
    EXPECT_EQ(v.state, 0);
    EXPECT_EQ(v.real, 7);
    ASSERT_EQ(Read(v, "<10", cont), 0);
    EXPECT_EQ(v.state, 0);
    ASSERT_EQ(Read(v, "12+-0", cont), 0);
    EXPECT_EQ(v.real, 12);
    // List entries may be intervals or Gaussians. 15+-1 is five deviations away from both 10 and
    // 20, and its state gets the full weight 1.
    ASSERT_EQ(Read(v, "{[0,10] 0.5, 15+-1}", cont), 0);
    EXPECT_EQ(Vec(v, 2), (F{0.5f, 1}));
    ASSERT_EQ(Read(v, "5+-100", cont), 0);
    EXPECT_TRUE(v.hasLikeli());

    int stop;
    // Without states nothing is spread over a vector: the mean goes to real and the deviation to
    // upper. An interval uses the same two fields for its ends, and state tells which of the two
    // it is.
    ASSERT_EQ(Read(v, "3+-0.5", free_), 0);
    EXPECT_EQ(v.state, VALU_GAUSSIAN);
    EXPECT_EQ(v.real, 3);
    EXPECT_EQ(v.upper, 0.5);
    ASSERT_EQ(Read(v, "[1, 4]", free_), 0);
    EXPECT_EQ(v.state, VALU_INTERVAL);
    EXPECT_EQ(v.real, 1);
    EXPECT_EQ(v.upper, 4);
    // The blank ends the number, so this reads as a plain 3 and stops after one character, with
    // the rest left to the caller.
    ASSERT_EQ(Read(v, "3 +- 0.5", free_, OUTBOUNDS_QUIET, &stop), 0);
    EXPECT_EQ(v.state, UNDEF_STATE);
    EXPECT_EQ(v.real, 3);
    EXPECT_EQ(stop, 1);
    ASSERT_EQ(Read(v, "2+-1e400", free_), 0) << "an infinite deviation is no value";
    EXPECT_FALSE(v.isSet());
}

TEST_F(ValueTextTest, NumbersOutsideTheRangeFollowThePolicy) {
    // A single number, an interval [x, x] and a deviation of 0 alike.
    for (const char* text : {"25", "[25,25]", "25+-0"}) {
        // A new variable for each text, since the stretch policy below moves its top level.
        Var c(CONTINUOUS_VAR, 2, {}, {0, 10, 20});
        Valu2_bn v;
        // A known state beforehand shows the difference: the quiet policy must clear it, the error
        // policy must keep it.
        v.setState(0, c);
        ASSERT_EQ(Read(v, text, c, OUTBOUNDS_QUIET), 0) << text;
        EXPECT_FALSE(v.isSet()) << text << ": never the old value kept";
        v.setState(0, c);
        EXPECT_EQ(Read(v, text, c, OUTBOUNDS_ERROR), -2025) << text;
        EXPECT_EQ(v.state, 0) << text;
        // Stretching moves the top level from 20 to 25, so 25 now belongs to state 1.
        ASSERT_EQ(Read(v, text, c, OUTBOUNDS_STRETCH), 0) << text;
        EXPECT_EQ(v.state, 1) << text;
        EXPECT_EQ(c.levels[2], 25) << text;
    }
    Var c(CONTINUOUS_VAR, 2, {}, {0, 10, 20});
    Valu2_bn v;
    ASSERT_EQ(Read(v, "[25, 30]", c, OUTBOUNDS_QUIET), 0);
    EXPECT_FALSE(v.isSet()) << "both ends above the range";
    // An interval that is only partly outside has its own number, -2023. Under the quiet policy
    // the next read keeps the part inside, 5 to 20, as a vector.
    EXPECT_EQ(Read(v, "[-5, 5]", c, OUTBOUNDS_ERROR), -2023);
    ASSERT_EQ(Read(v, "[5, 30]", c, OUTBOUNDS_QUIET), 0);
    EXPECT_TRUE(v.hasLikeli());

    // No states, but two levels that act as a range from 0 to 1; the policies apply to it as well,
    // and stretching moves the upper level to 5.
    Var ranged(CONTINUOUS_VAR, 0, {}, {0, 1});
    ASSERT_EQ(Read(v, "5", ranged, OUTBOUNDS_QUIET), 0);
    EXPECT_FALSE(v.isSet());
    EXPECT_EQ(Read(v, "5", ranged, OUTBOUNDS_ERROR), -2025);
    ASSERT_EQ(Read(v, "5", ranged, OUTBOUNDS_STRETCH_NOTE), 0);
    EXPECT_EQ(v.real, 5);
    EXPECT_EQ(ranged.levels[1], 5);
}

TEST_F(ValueTextTest, Writing) {
    Var abc(DISCRETE_VAR, 3, {"a", "b", "c"});
    // The states of a nominal variable have no order, so runs of them are not written as
    // intervals. {1, 1, 0.25} comes out as ~{c 0.25}, which names only the state that differs from
    // 1.
    abc.measure = NOMINAL_MEASURE;
    Valu2_bn v;
    struct Case { F vec; const char* text; const char* human; };
    const Case nominal[] = {
        {{1, 0.5f, 0}, "{a, b 0.5}", "{a, b 0.5}"},
        {{1, 1, 0.25f}, "~{c 0.25}", "~{c 0.25}"},
        {{0, 1, 0}, "b", "b"},
        {{0, 0, 0}, "{}", "{}"},
    };
    for (const Case& c : nominal) {
        SetVec(v, c.vec, abc);
        EXPECT_EQ(Write(v, abc), c.text);
        EXPECT_EQ(Write(v, abc, true), c.human);
    }
    Var abcd(DISCRETE_VAR, 4, {"a", "b", "c", "d"});
    // With an order, neighbouring states of weight 1 can be written as an interval or a bound: {0,
    // 1, 1, 0} is [b,c]. A gap, as in {1, 0, 1, 0}, falls back to a list. The human form prefers
    // titles to names.
    abcd.measure = ORDINAL_MEASURE;
    abcd.statetitles = Texts({nullptr, "Bee", nullptr, nullptr});
    const Case ordinal[] = {
        {{0, 1, 1, 0}, "[b,c]", "[Bee, c]"},
        {{1, 1, 0, 0}, "<b", "<Bee"},
        {{0, 0, 1, 1}, ">c", ">c"},
        {{1, 1, 1, 1}, "*", "*"},
        {{1, 0, 1, 0}, "{a, c}", "{a, c}"},
    };
    for (const Case& c : ordinal) {
        SetVec(v, c.vec, abcd);
        EXPECT_EQ(Write(v, abcd), c.text);
        EXPECT_EQ(Write(v, abcd, true), c.human);
    }
    Valu2_bn none;
    EXPECT_EQ(Write(none, abc), "*");
    EXPECT_EQ(Write(none, abc, true), "none");
    // This setting is global: 0 writes a missing value as empty text. It is put back below because
    // later tests expect '*'.
    CaseFileMissingChar = 0;
    EXPECT_EQ(Write(none, abc), "");
    CaseFileMissingChar = '*';

    SetVec(v, {0, 1}, cont);
    EXPECT_EQ(Write(v, cont), "#1") << "a single state";
    Var cont3(CONTINUOUS_VAR, 3, {}, {0, 10, 20, 30});
    SetVec(v, {0, 1, 1}, cont3);
    // Bounds of a continuous variable are written as levels, not states: states 1 and 2 of cont3
    // start at 10 and run to the top, so one bound is enough.
    EXPECT_EQ(Write(v, cont3), ">10");
    SetVec(v, {1, 1, 0}, cont3);
    EXPECT_EQ(Write(v, cont3), "<20");
    Var cont4(CONTINUOUS_VAR, 4, {}, {0, 10, 20, 30, 40});
    SetVec(v, {0, 1, 1, 0}, cont4);
    EXPECT_EQ(Write(v, cont4), "[10,30]");
    Valu2_bn back;
    ASSERT_EQ(Read(back, "[10,30]", cont4), 0);
    // The ends 10 and 30 are the edges of states 1 and 2, and touching an edge gives the
    // neighbouring state no weight.
    EXPECT_EQ(Vec(back, 4), (F{0, 1, 1, 0}));
    SetVec(v, {1, 0.5f}, cont);
    EXPECT_EQ(Write(v, cont), "{#0, #1 0.5}");
    // When a real is present the text shows it and not the state, with enough digits to read back
    // the same double.
    v.setStateReal(1, 0.1 + 0.2, cont);
    EXPECT_EQ(Write(v, cont), "0.30000000000000004") << "a real is never rounded off";
    v.setStateReal(1, 12.5, cont);
    EXPECT_EQ(Write(v, cont), "12.5");
    v.makeGaussian(3, 0.5);
    EXPECT_EQ(Write(v, free_), "3+-0.5");
    v.makeInterval(1, 4);
    EXPECT_EQ(Write(v, free_), "[1,4]");
}

// What the writer writes, the reader reads back: over random state and
// likelihood values of discrete variables, and over reals, intervals and
// Gaussians of continuous ones.
TEST_F(ValueTextTest, ReadsBackWhatItWrites) {
    RandGen_hv gen("7", false, env);
    Var nominal(DISCRETE_VAR, 5, {"a", "b", "c", "d", "other"});
    nominal.measure = NOMINAL_MEASURE;
    Var ordinal(DISCRETE_VAR, 4, {"w", "x", "y", "z"});
    ordinal.measure = ORDINAL_MEASURE;
    Var unnamed(DISCRETE_VAR, 3);
    Var* vars[] = {&nominal, &ordinal, &unnamed, &cont};
    // Includes awkward weights: a tiny one, one far above 1, and the largest float below 1.
    const float picks[] = {0, 1, 0.5f, 0.3f, 1e-9f, 123456.7f, 0.99999994f};
    for (int round = 0; round < 3000; ++round) {
        Varbl_bn& var = *vars[round % 4];
        const int n = var.numstates;
        Valu2_bn v;
        // Variables repeat after 4 rounds and plain states after 7; these have no common factor,
        // so each variable gets both kinds of value.
        if (round % 7 == 0) {
            v.setState((int)(NewRandomFrac_hv(gen) * n), var);
        } else {
            F p((size_t)n);
            for (float& x : p) x = picks[(int)(NewRandomFrac_hv(gen) * 7)];
            SetVec(v, p, var);
        }
        std::string text = Write(v, var);
        Valu2_bn back;
        ASSERT_EQ(Read(back, text, var), 0) << text << ": " << LastErrorMesg();
        EXPECT_EQ(back.state, v.state) << text;
        // A single state stands for its one-hot vector.
        auto asVec = [n](const Valu2_bn& x) {
            F p = Vec(x, n);
            if (p.empty() && x.state >= 0) {
                p.assign((size_t)n, 0.0f);
                p[(size_t)x.state] = 1;
            }
            return p;
        };
        F want = asVec(v), got = asVec(back);
        bool allOnes = !want.empty();
        for (float x : want) allOnes = allOnes && x == 1;
        if (allOnes && got.empty()) continue;   // all ones read back as no value
        ASSERT_EQ(got.size(), want.size()) << text;
        for (int i = 0; i < (int)want.size(); ++i) {
            char digits[32];
            // Weights are written with seven digits, so the expected value is rounded the same
            // way: 0.99999994 becomes 0.9999999 and reads back as a slightly smaller float. The
            // reals further down must match exactly.
            snprintf(digits, sizeof digits, "%.7g", (double)want[i]);
            EXPECT_EQ(got[i], (float)strtod(digits, nullptr)) << text << " at " << i;
        }
    }
    for (double x : {0.1 + 0.2, 1.0 / 3, 19.999999999999996, 1e-300, 0.0}) {
        Valu2_bn v, back;
        v.setStateReal(UNDEF_STATE, x, free_);
        ASSERT_EQ(Read(back, Write(v, free_), free_), 0);
        EXPECT_EQ(back.real, x);
        // For these x, none of them negative, x / 7 + 1 is at least 1. A deviation of 0 would read
        // back as a plain number.
        v.makeGaussian(x, x / 7 + 1);
        ASSERT_EQ(Read(back, Write(v, free_), free_), 0);
        EXPECT_EQ(back.state, VALU_GAUSSIAN);
        EXPECT_EQ(back.real, x);
        EXPECT_EQ(back.upper, x / 7 + 1);
        // -x - 1 is below x for each x here, giving [-1,0] for 0; ends in the wrong order would be
        // refused by the reader.
        v.makeInterval(-x - 1, x);
        ASSERT_EQ(Read(back, Write(v, free_), free_), 0);
        EXPECT_EQ(back.state, VALU_INTERVAL);
        EXPECT_EQ(back.real, -x - 1);
        EXPECT_EQ(back.upper, x);
    }

}

TEST_F(ValueTextTest, HostileTexts) {
    Valu2_bn v;
    // Bytes that look like a UTF-16 marker, NULs inside the span, and a
    // span that is not NUL-terminated are read as 8-bit text of that length.
    const std::string texts[] = {std::string("\xFF\xFE" "a\0b\0", 6), std::string("lo\0w", 4), "{low 0.5, high",
                                 std::string(100000, '{'), "{" + std::string(5000, '#') + "}", "[" + std::string(300, '9')};
    for (const std::string& t : texts) {
        std::vector<char> exact(t.begin(), t.end());   // nothing after the span
        const char* end = nullptr;
        rept_hv* r = v.fromStringm(exact.data(), exact.data() + exact.size(), lmh, OUTBOUNDS_QUIET, &end);
        (void)r;
        // Whether these texts read as a value or an error is left open; the reader only has to
        // stop within the span it was given.
        EXPECT_TRUE(end >= exact.data() && end <= exact.data() + exact.size());
    }
    ASSERT_EQ(Read(v, "{low 1e300}", lmh), 0) << "a weight past the float range is held at its largest";
    EXPECT_EQ(Vec(v, 3), (F{FLT_MAX, 0, 0}));
    // Both ends overflow to infinity and are equal, so this becomes a single infinite real. An
    // infinite deviation, in contrast, gives no value.
    ASSERT_EQ(Read(v, "[1e999,1e999]", free_), 0);
    EXPECT_EQ(v.real, InfinityDbl_hv);
    // A null span counts as empty text: no report, and the infinite real from the read above is
    // cleared.
    EXPECT_EQ(v.fromStringm(nullptr, nullptr, lmh, OUTBOUNDS_QUIET), nullptr);
    strin_hv empty;
    EXPECT_EQ(v.fromStringm(empty, lmh, OUTBOUNDS_QUIET), nullptr);
    EXPECT_FALSE(v.isSet());
}

}  // namespace
