// The value checkers and the model nodes made at start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <climits>

#include "support/library_fixture.h"
#include "core/env.h"
#include "core/errors.h"
#include "editing/checks.h"
#include "model/bnet.h"

namespace {

// Runs single values through the range checkers and asserts on the report, its text and what is
// left in the value. A valid value gives null; an invalid one gives a report and, when fixing is
// on, is replaced by the caller's default. The fix flag and the wording come either from a
// Checker, which holds the flag, a kind and a name, or from a flag and a printf-style format in
// the call. Limits that make no sense count as a fault of the caller and are tested apart from bad
// values. One test instead follows the model nodes until it closes the library itself.
class ChecksTest : public OwnLibraryTest {};

TEST_F(ChecksTest, EnumerationOutOfRange) {
    struct Case {
        int nbytes;
        long long value;
        // The field called count is in effect one past the largest valid value: 0 and 14 allow 0
        // to 13, and 3 and 4 allow just 3, which changes the wording to "should be".
        int min, count;
        const char* message;    // null when the value is valid
    };
    const Case cases[] = {
        {1, 200, 0, 14, "`kind` of node 'A' is too large (= 200, but maximum is 13)"},
        {1, 13, 0, 14, nullptr},
        {2, -5, 0, 4, "`kind` of node 'A' is too small (= -5, but minimum is 0)"},
        {2, 0, 0, 4, nullptr},
        {4, 5, 3, 4, "`kind` of node 'A' is 5, but it should be 3"},
        {4, -2147483647LL - 1, -3, 3, "`kind` of node 'A' is too small (= -2147483648, but minimum is -3)"},
    };
    Checker checker{false, "node", "A"};
    for (const Case& c : cases) {
        // The value is narrowed to each width, but only the variable matching nbytes is passed. A
        // byte of 200 must be read as unsigned to be reported as 200.
        uint8_t b = (uint8_t)c.value;
        int16_t s = (int16_t)c.value;
        int32_t i = (int32_t)c.value;
        void* p = c.nbytes == 1 ? (void*)&b : c.nbytes == 2 ? (void*)&s : (void*)&i;
        rept_hv* r = CheckEnum_hv(p, c.nbytes, c.min, c.count, 1, -3223, "kind", checker);
        if (!c.message) {
            EXPECT_EQ(r, nullptr) << c.value;
            continue;
        }
        ASSERT_NE(r, nullptr) << c.value;
        EXPECT_EQ(r->number, -3223);
        EXPECT_EQ(r->severity, ERROR_ERR);
        EXPECT_STREQ(r->mesg, c.message);
        EXPECT_EQ(r->fixed, ERR_REMAINS) << "no repair without the fix flag";
    }
}

TEST_F(ChecksTest, FixStoresTheDefaultInTheSameWidth) {
    Checker fix{true, "font", "Arial"};
    uint8_t b = 200;
    int16_t s = -1;
    int32_t i = 99;
    rept_hv* rb = CheckEnum_hv(&b, 1, 0, 7, 0, -1, "style", fix);
    // The three defaults differ (0, 6 and 3), so a default stored for the wrong call would show.
    rept_hv* rs = CheckEnum_hv(&s, 2, 0, 7, 6, -1, "style", fix);
    rept_hv* ri = CheckEnum_hv(&i, 4, 0, 7, 3, -1, "style", fix);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(s, 6);
    EXPECT_EQ(i, 3);
    for (rept_hv* r : {rb, rs, ri}) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->fixed, ERR_PATCHED);
    }
}

TEST_F(ChecksTest, EmptyRangeOrWidthIsAnInternalFault) {
    Checker checker;
    int v = 0;
    // A minimum of 5 with an end of 5 leaves no valid value, and below, 3 bytes is not one of the
    // widths 1, 2 and 4. Both are thrown as a report pointer instead of being returned.
    EXPECT_THROW(CheckEnum_hv(&v, 4, 5, 5, 0, -1, "f", checker), rept_hv*);
    EXPECT_THROW(CheckEnum_hv(&v, 3, 0, 5, 0, -1, "f", checker), rept_hv*);
}

TEST_F(ChecksTest, ModelNodesLiveFromStartUpToClose) {
    ASSERT_NE(NewNodeModel_bn, nullptr);
    EXPECT_STREQ(NewNodeModel_bn->getName(), "NewNode");
    EXPECT_STREQ(CasesNodeModel_bn->getName(), "CasesNodeModel");
    EXPECT_EQ(Mesg(CheckBnet(nullptr, 0)), "Bnet is NULL");
    char mesg[MESG_LEN_hv];
    // The test closes the library by hand, since the pointers can be seen going back to null only
    // after that.
    CloseJovira_bn(&MainEnv, mesg);
    EXPECT_EQ(NewNodeModel_bn, nullptr);
    EXPECT_EQ(CasesNodeModel_bn, nullptr);
}

// The tests on this fixture raise reports on purpose and clear them from the current environment
// before they end.
class ValueCheckTest : public StartedLibraryTest {};

TEST_F(ValueCheckTest, IntegersAgainstTheirRange) {
    struct Case {
        // Both limits are inclusive here, unlike the exclusive end that CheckEnum_hv takes: 10
        // passes in 0 to 10.
        int value, min, max;
        const char* message;   // null when valid
    };
    const Case cases[] = {
        {12, 0, 10, "`count` of node 'A' is too large (= 12, but maximum is 10)"},
        {-1, 0, 10, "`count` of node 'A' is too small (= -1, but minimum is 0)"},
        {5, 3, 3, "`count` of node 'A' is 5, but it should be 3"},
        {3, 3, 3, nullptr},
        {0, 0, 10, nullptr},
        {10, 0, 10, nullptr},
        {INT_MIN, INT_MIN + 1, INT_MAX, "`count` of node 'A' is too small (= -2147483648, but minimum is -2147483647)"},
    };
    for (bool fix : {false, true}) {
        Checker checker{fix, "node", "A"};
        for (const Case& c : cases) {
            // A fresh copy for each case, because the checker takes the value by reference and may
            // overwrite it.
            int v = c.value;
            rept_hv* r = CheckInt_hv(v, c.min, c.max, 7, -3223, "count", checker);
            if (!c.message) {
                EXPECT_EQ(r, nullptr);
                EXPECT_EQ(v, c.value);
                continue;
            }
            ASSERT_NE(r, nullptr) << c.value;
            EXPECT_STREQ(r->mesg, c.message);
            EXPECT_EQ(r->number, -3223);
            EXPECT_EQ(r->severity, ERROR_ERR);
            // The default is stored as given, without being held to the range: 5 checked against 3
            // to 3 becomes 7.
            EXPECT_EQ(v, fix ? 7 : c.value);
            EXPECT_EQ(r->fixed, fix ? ERR_PATCHED : ERR_REMAINS);
        }
    }
    int v = 0;
    // A minimum above the maximum is the caller's mistake, so it asserts instead of reporting the
    // value.
    EXPECT_TRUE(Asserts([&] { CheckInt_hv(v, 2, 1, 0, -1, "f", Checker{}); }));
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

TEST_F(ValueCheckTest, DoublesIncludingNotANumber) {
    // Every ordered comparison with NaN is false, so a test of the form "below min or above max"
    // would let it pass. The cases expect it to be reported as too large.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value, min, max;
        const char* message;
    };
    // The texts show doubles to 30 significant digits: 1.5 is exact in binary and stays short,
    // while 0.1 shows its stored value. An infinite value passes when the maximum is infinite too,
    // as the limits are inclusive.
    const Case cases[] = {
        {nan, 0, 1, "`prob` of node 'A' is too large (= nan, but maximum is 1)"},
        {nan, 3, 3, "`prob` of node 'A' is nan, but it should be 3"},
        {1.5, 0, 1, "`prob` of node 'A' is too large (= 1.5, but maximum is 1)"},
        {0.1, 0.5, 1, "`prob` of node 'A' is too small (= 0.100000000000000005551115123126, but minimum is 0.5)"},
        {-inf, 0, 1, "`prob` of node 'A' is too small (= -inf, but minimum is 0)"},
        {inf, 0, inf, nullptr},
        {1, 0, 1, nullptr},
    };
    Checker checker{true, "node", "A"};
    for (const Case& c : cases) {
        double v = c.value;
        rept_hv* r = CheckDouble_hv(v, c.min, c.max, 0.25, -3224, "prob", checker);
        if (!c.message) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->mesg, c.message);
        EXPECT_EQ(v, 0.25);
        EXPECT_EQ(r->fixed, ERR_PATCHED);
    }
    double v = 0;
    EXPECT_TRUE(Asserts([&] { CheckDouble_hv(v, nan, 1, 0, -1, "f", checker); }));
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

TEST_F(ValueCheckTest, CoordinatesReportEachComponent) {
    Checker checker{true, "VISUAL node", "B"};
    coord_hv p{-5, 900};
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    // Both components are out of range and each makes its own report. The one returned is X's, the
    // first, while Y's is the latest in the environment.
    rept_hv* r = CheckCoord_hv(p, coord_hv{0, 0}, coord_hv{100, 500}, coord_hv{1, 2}, -3230, "position", checker);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "X component of `position` in VISUAL node 'B' is too small (= -5, but minimum is 0)");
    EXPECT_EQ(LastErrorMesg(), "Y component of `position` in VISUAL node 'B' is too large (= 900, but maximum is 500)");
    EXPECT_EQ(p, (coord_hv{1, 2}));

    coord_hv q{50, 7};
    r = CheckCoord_hv(q, coord_hv{0, 3}, coord_hv{100, 3}, coord_hv{1, 3}, -3230, "size", Checker{false, "k", "n"});
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "Y component of `size` in k 'n' is 7, but it should be 3");
    EXPECT_EQ(q, (coord_hv{50, 7}));
    EXPECT_EQ(CheckCoord_hv(q, coord_hv{0, 0}, coord_hv{100, 100}, coord_hv{}, -1, "size", checker), nullptr);
    // The limits for X run from 1 down to 0; one reversed component is enough to assert, although
    // those for Y are in order.
    EXPECT_TRUE(Asserts([&] { CheckCoord_hv(q, coord_hv{1, 0}, coord_hv{0, 9}, coord_hv{}, -1, "f", checker); }));
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

TEST_F(ValueCheckTest, CallerFormats) {
    int i = 40;
    // The variable is passed both by reference and as a format argument. The format gets a copy
    // made before the repair, so the message says 40 although i ends as 3.
    rept_hv* r = CheckInt_hv(i, 0, 31, 3, -3300, true, "width %d of column %s", i, "C");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "width 40 of column C");
    EXPECT_EQ(i, 3);
    EXPECT_EQ(r->fixed, ERR_PATCHED);
    // Now 3 is within the range, so the format is not used and no report is made.
    EXPECT_EQ(CheckInt_hv(i, 0, 31, 3, -3300, false, "never %d", 1), nullptr);

    double d = -2;
    r = CheckDouble_hv(d, 0, 1, 0.5, -3301, false, "bad %g", d);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "bad -2");
    EXPECT_EQ(d, -2);
    // No format: the default alone.
    EXPECT_EQ(CheckDouble_hv(d, 0, 1, 0.5, -3301, true, nullptr), nullptr);
    // With fix on and no format, the value is still replaced but no report comes back.
    EXPECT_EQ(d, 0.5);

    int16_t e = 9;
    r = CheckEnum_hv(&e, 2, 0, 4, 1, -3302, true, "style %d", (int)e);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "style 9");
    EXPECT_EQ(e, 1);

    coord_hv c{5, -5};
    r = CheckCoord_hv(c, coord_hv{0, 0}, coord_hv{10, 10}, coord_hv{1, 1}, -3303, true, "at %d,%d", c.x, c.y);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "at 5,-5");
    // Only the component at fault takes its default: X keeps its 5 and Y goes from -5 to 1.
    EXPECT_EQ(c, (coord_hv{5, 1}));

    bool b = true;
    EXPECT_EQ(CheckBool_hv(b, false, -1, "flag", Checker{true, "node", "A"}), nullptr);
    EXPECT_EQ(CheckBool_hv(b, false, -1, true, "flag"), nullptr);
    // True is a valid bool, so the default of false must not be stored even with fix on.
    EXPECT_TRUE(b);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

}  // namespace
