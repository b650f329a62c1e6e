// The routines behind the built-in functions and operators: one table of
// cases, then checks against independent oracles (integer arithmetic,
// Pascal's triangle, exact factorials, a binary search), and the one routine
// that reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "equations/builtinbodies.h"
#include "foundation/mathfns.h"
#include "foundation/numparse.h"
#include "support/library_fixture.h"

namespace {

using Fixed = void (*)(const double*, double&);
using Var = void (*)(int, const double*, double&);

// A routine of either form.
struct Body {
    // Each constructor sets one of the two pointers and leaves the other null, and the call
    // operator tells the forms apart by testing fixed. A new constructor must keep to that.
    Fixed fixed = nullptr;
    Var var = nullptr;
    // The constructors are left implicit so that a table row can name a routine directly. The
    // routine's own signature picks the overload, so div_fcn becomes a Fixed body and plus_fcn a
    // Var one.
    Body(Fixed f) : fixed(f) {}
    Body(Var v) : var(v) {}
    // Runs the routine on the list and hands back what it wrote through its reference parameter. A
    // Fixed routine is not told how many arguments there are, so the caller must list as many as
    // it reads; a Var routine gets the count as well.
    double operator()(const std::vector<double>& args) const {
        // The preset is a value that no row expects. A routine that returns without writing its
        // result, or adds to it without first clearing it, therefore shows up: plus() would give
        // 12345 and not 0.
        double r = 12345;
        // An empty list reaches a Var routine as count 0 with a null pointer, so rows such as
        // plus() and avg() also require that the routine reads no argument when the count is 0.
        if (fixed)
            fixed(args.data(), r);
        else
            var((int)args.size(), args.empty() ? nullptr : args.data(), r);
        return r;
    }
};

class BuiltinBodiesTest : public StartedLibraryTest {};

// NaN serves only as an argument. It compares unequal to everything, itself included, so a row
// that expected it could not pass either comparison below.
const double NaN = std::numeric_limits<double>::quiet_NaN();
// The IEEE infinity, used beside the library's own InfinityDbl_hv: mult(0, ...) must give 0 for
// both.
const double Inf = std::numeric_limits<double>::infinity();

// Each row is run once and checked for its value and for leaving no error behind. Rows that expect
// BAD thus require bad arguments to be answered by the value alone, without a report.
TEST_F(BuiltinBodiesTest, TableOfCases) {
    const double BAD = BadDbl_hv, INFV = InfinityDbl_hv;
    struct Case {
        // Only a label for the failure message; nothing parses it, so it has to be kept in step
        // with the arguments by hand.
        const char* what;
        Body body;
        // Given in the routine's own order, which differs between neighbours: clip takes low,
        // high, x while rect takes x, low, high; roundto takes the unit first, and eqnear the
        // tolerance first.
        std::vector<double> args;
        // The value also chooses the comparison: BAD and 0 must match exactly, other values within
        // a relative bound.
        double expect;
    };
    // Some rules the rows fix together. Truth is being unequal to 0, so NaN and negatives count as
    // true and NumberTrue(1, 0, NaN, -2) is 3. Ties go to the first position: argmax0(3, 7, 7) is
    // 1. Selectors drop the fraction before the range check, so select0(-0.5, 10, 20) takes 10. An
    // empty list gives the neutral value where there is one (plus 0, mult 1, and 1, or 0) and BAD
    // for avg, min and argmax1. For round(0.49999999999999994), adding 0.5 in doubles gives
    // exactly 1, so a bare floor(x + 0.5) would answer 1 and not 0.
    const Case cases[] = {
        // Arithmetic.
        {"0 / 0", div_fcn, {0, 0}, 0},
        {"5 / 0", div_fcn, {5, 0}, BAD},
        {"-6 / 4", div_fcn, {-6, 4}, -1.5},
        {"mod(-7, 3)", mod_fcn, {-7, 3}, 2},
        {"mod(7, -3)", mod_fcn, {7, -3}, -2},
        {"rem(-7, 3)", rem_fcn, {-7, 3}, -1},
        {"mod(4, 0)", mod_fcn, {4, 0}, 0},
        {"rem(4, 0)", rem_fcn, {4, 0}, 0},
        {"-x", neg_fcn, {2.5}, -2.5},
        {"a - b", minus_fcn, {2, 5}, -3},
        {"plus()", plus_fcn, {}, 0},
        {"plus(1, 2, 3.5)", plus_fcn, {1, 2, 3.5}, 6.5},
        {"mult()", mult_fcn, {}, 1},
        {"mult(2, 3, 4)", mult_fcn, {2, 3, 4}, 24},
        {"mult(0, Infinity)", mult_fcn, {0, INFV}, 0},
        {"mult(0, inf)", mult_fcn, {0, Inf}, 0},
        {"mult(0, NaN)", mult_fcn, {0, NaN}, 0},
        {"mult(3, 0, NaN)", mult_fcn, {3, 0, NaN}, 0},
        {"0 ^ 0", power_fcn, {0, 0}, BAD},
        {"0 ^ 2", power_fcn, {0, 2}, 0},
        {"2 ^ 10", power_fcn, {2, 10}, 1024},
        {"2 ^ -1", power_fcn, {2, -1}, 0.5},
        {"sqrt(-1)", sqrt_fcn, {-1}, BAD},
        {"sqrt(0)", sqrt_fcn, {0}, 0},
        {"sqrt(2.25)", sqrt_fcn, {2.25}, 1.5},
        {"mag()", mag_fcn, {}, 0},
        {"mag(3, 4)", mag_fcn, {3, 4}, 5},
        {"avg()", avg_fcn, {}, BAD},
        {"avg(1, 2, 6)", avg_fcn, {1, 2, 6}, 3},
        {"min()", min_fcn, {}, BAD},
        {"min(3, -1, 2)", min_fcn, {3, -1, 2}, -1},
        {"max(3, -1, 2)", max_fcn, {3, -1, 2}, 3},
        {"abs(-3)", abs_fcn, {-3}, 3},
        {"sign(-0.1)", sign_fcn, {-0.1}, -1},
        {"sign(0)", sign_fcn, {0}, 0},
        {"sign(4)", sign_fcn, {4}, 1},
        {"sign(NaN)", sign_fcn, {NaN}, -1},
        {"log(0)", log_fcn, {0}, BAD},
        {"log(-1)", log_fcn, {-1}, BAD},
        {"log2(8)", log2_fcn, {8}, 3},
        {"log10(1000)", log10_fcn, {1000}, 3},
        {"log2(0)", log2_fcn, {0}, BAD},
        {"log10(-5)", log10_fcn, {-5}, BAD},
        {"asin(1.5)", asin_fcn, {1.5}, BAD},
        {"acos(-1.01)", acos_fcn, {-1.01}, BAD},
        {"acos(1)", acos_fcn, {1}, 0},
        {"atan2(1, 0)", atan2_fcn, {1, 0}, M_PI / 2},
        {"atan2(0, -1)", atan2_fcn, {0, -1}, M_PI},
        {"exp(0)", exp_fcn, {0}, 1},
        {"logit(0)", logit_fcn, {0}, BAD},
        {"logit(1)", logit_fcn, {1}, BAD},
        {"logit(0.5)", logit_fcn, {0.5}, 0},
        {"logistic(-701)", logistic_fcn, {-701}, 0},
        {"logistic(0)", logistic_fcn, {0}, 0.5},
        // Rounding.
        {"round(-2.5)", round_fcn, {-2.5}, -2},
        {"round(2.5)", round_fcn, {2.5}, 3},
        {"round(-2.6)", round_fcn, {-2.6}, -3},
        {"round(0.49999999999999994)", round_fcn, {0.49999999999999994}, 0},
        {"round(2^52 + 1)", round_fcn, {4503599627370497.0}, 4503599627370497.0},
        {"roundto(0.25, 1.1)", roundto_fcn, {0.25, 1.1}, 1},
        {"roundto(10, -15)", roundto_fcn, {10, -15}, -10},
        {"roundto(0, 3)", roundto_fcn, {0, 3}, BAD},
        {"roundto(-1, 3)", roundto_fcn, {-1, 3}, BAD},
        {"floor(-2.5)", floor_fcn, {-2.5}, -3},
        {"ceil(-2.5)", ceil_fcn, {-2.5}, -2},
        {"ceil(2^53 + 2)", ceil_fcn, {9007199254740994.0}, 9007199254740994.0},
        {"integer(-2.75)", integer_fcn, {-2.75}, -2},
        {"frac(-2.75)", frac_fcn, {-2.75}, -0.75},
        {"frac(2.75)", frac_fcn, {2.75}, 0.75},
        {"clip(0, 10, 12)", clip_fcn, {0, 10, 12}, 10},
        {"clip(0, 10, -1)", clip_fcn, {0, 10, -1}, 0},
        {"clip(0, 10, 4)", clip_fcn, {0, 10, 4}, 4},
        {"clip(10, 0, 4)", clip_fcn, {10, 0, 4}, BAD},
        {"rect(5, 0, 10)", rect_fcn, {5, 0, 10}, 1},
        {"rect(10, 0, 10)", rect_fcn, {10, 0, 10}, 1},
        {"rect(11, 0, 10)", rect_fcn, {11, 0, 10}, 0},
        {"rect(5, 10, 0)", rect_fcn, {5, 10, 0}, BAD},
        // Comparisons and logic.
        {"NaN == NaN", equal_fcn, {NaN, NaN}, 0},
        {"NaN != NaN", not_equal_fcn, {NaN, NaN}, 1},
        {"2 == 2", equal_fcn, {2, 2}, 1},
        {"1 < 2", less_fcn, {1, 2}, 1},
        {"2 > 2", greater_fcn, {2, 2}, 0},
        {"2 <= 2", less_eq_fcn, {2, 2}, 1},
        {"1 >= 2", greater_eq_fcn, {1, 2}, 0},
        {"1 ~= 1.00001", approx_eq_fcn, {1, 1.00001}, 1},
        {"1 ~= 1.0001", approx_eq_fcn, {1, 1.0001}, 0},
        {"0 ~= 1e-300", approx_eq_fcn, {0, 1e-300}, 0},
        {"-1 ~= 1", approx_eq_fcn, {-1, 1}, 0},
        {"eqnear(0.1, 1, 1.05)", eqnear_fcn, {0.1, 1, 1.05}, 1},
        {"eqnear(0.01, 1, 1.05)", eqnear_fcn, {0.01, 1, 1.05}, 0},
        {"!0", not_fcn, {0}, 1},
        {"!NaN", not_fcn, {NaN}, 0},
        {"!-3", not_fcn, {-3}, 0},
        {"and()", and_fcn, {}, 1},
        {"and(1, 0, NaN)", and_fcn, {1, 0, NaN}, 0},
        {"and(1, NaN)", and_fcn, {1, NaN}, 1},
        {"or()", or_fcn, {}, 0},
        {"or(0, NaN)", or_fcn, {0, NaN}, 1},
        {"or(0, 0)", or_fcn, {0, 0}, 0},
        {"xor()", xor_fcn, {}, 0},
        {"xor(1, 1, 1)", xor_fcn, {1, 1, 1}, 1},
        {"xor(1, 2)", xor_fcn, {1, 2}, 0},
        {"if(NaN, 1, 2)", if_fcn, {NaN, 1, 2}, 1},
        {"if(0, 1, 2)", if_fcn, {0, 1, 2}, 2},
        {"ExactlyOneTrue()", ExactlyOneTrue_fcn, {}, 0},
        {"ExactlyOneTrue(0, 1, 0)", ExactlyOneTrue_fcn, {0, 1, 0}, 1},
        {"ExactlyOneTrue(1, 0, 1)", ExactlyOneTrue_fcn, {1, 0, 1}, 0},
        {"NumberTrue(1, 0, NaN, -2)", NumberTrue_fcn, {1, 0, NaN, -2}, 3},
        {"AllUnique()", AllUnique_fcn, {}, 1},
        {"AllUnique(1, 2, 1)", AllUnique_fcn, {1, 2, 1}, 0},
        {"AllUnique(NaN, NaN)", AllUnique_fcn, {NaN, NaN}, 1},
        {"AllUnique(1, 1.0000001)", AllUnique_fcn, {1, 1.0000001}, 1},
        {"member(2, 1, 2.0000000001)", member_fcn, {2, 1, 2.0000000001}, 1},
        {"member(2, 1, 2.0001)", member_fcn, {2, 1, 2.0001}, 0},
        {"member()", member_fcn, {}, BAD},
        {"member(2)", member_fcn, {2}, 0},
        {"member(0, 1e-300)", member_fcn, {0, 1e-300}, 0},
        {"increasing(1, 1.00001)", increasing_fcn, {1, 1.00001}, 0},
        {"increasing(1, 2, 3)", increasing_fcn, {1, 2, 3}, 1},
        {"increasing(1, 3, 2)", increasing_fcn, {1, 3, 2}, 0},
        {"increasing(5)", increasing_fcn, {5}, 1},
        {"increasing()", increasing_fcn, {}, 1},
        {"nondecreasing(1, 0.99999)", increasing_eq_fcn, {1, 0.99999}, 1},
        {"nondecreasing(1, 1, 2)", increasing_eq_fcn, {1, 1, 2}, 1},
        {"nondecreasing(1, 0.9)", increasing_eq_fcn, {1, 0.9}, 0},
        // Selection and positions.
        {"argmax0(3, 7, 7)", argmax0_fcn, {3, 7, 7}, 1},
        {"argmax1(3, 7, 7)", argmax1_fcn, {3, 7, 7}, 2},
        {"argmin0(3, 1, 1)", argmin0_fcn, {3, 1, 1}, 1},
        {"argmin1(3, 1, 1)", argmin1_fcn, {3, 1, 1}, 2},
        {"argmin0()", argmin0_fcn, {}, BAD},
        {"argmax1()", argmax1_fcn, {}, BAD},
        {"nearest0(5, 1, 4, 6)", nearest0_fcn, {5, 1, 4, 6}, 1},
        {"nearest1(5, 1, 4, 6)", nearest1_fcn, {5, 1, 4, 6}, 2},
        {"nearest0(-9, 1, 4, 6)", nearest0_fcn, {-9, 1, 4, 6}, 0},
        {"nearest0(5)", nearest0_fcn, {5}, BAD},
        {"nearest1(5)", nearest1_fcn, {5}, BAD},
        {"_find0(5, 1, 4, 6)", find0_fcn, {5, 1, 4, 6}, BAD},
        {"_find0(4, 1, 4, 6)", find0_fcn, {4, 1, 4, 6}, 1},
        {"_find0(6.000001, 1, 4, 6)", find0_fcn, {6.000001, 1, 4, 6}, 2},
        {"_find0(4)", find0_fcn, {4}, BAD},
        {"select0(1, 10, 20, 30)", select0_fcn, {1, 10, 20, 30}, 20},
        {"select0(1.9, 10, 20, 30)", select0_fcn, {1.9, 10, 20, 30}, 20},
        {"select0(-0.5, 10, 20)", select0_fcn, {-0.5, 10, 20}, 10},
        {"select0(3, 10, 20, 30)", select0_fcn, {3, 10, 20, 30}, BAD},
        {"select0(-1, 10, 20, 30)", select0_fcn, {-1, 10, 20, 30}, BAD},
        {"select0(1e300, 10)", select0_fcn, {1e300, 10}, BAD},
        {"select0(NaN, 10)", select0_fcn, {NaN, 10}, BAD},
        {"select0(0)", select0_fcn, {0}, BAD},
        {"select0()", select0_fcn, {}, BAD},
        {"select1(1, 10, 20, 30)", select1_fcn, {1, 10, 20, 30}, 10},
        {"select1(3, 10, 20, 30)", select1_fcn, {3, 10, 20, 30}, 30},
        {"select1(0, 10, 20, 30)", select1_fcn, {0, 10, 20, 30}, BAD},
        {"select1(4, 10, 20, 30)", select1_fcn, {4, 10, 20, 30}, BAD},
        {"select1()", select1_fcn, {}, BAD},
        {"discretize(5, 1, 3, 7)", discretize_fcn, {5, 1, 3, 7}, 2},
        {"discretize(0, 1, 3, 7)", discretize_fcn, {0, 1, 3, 7}, 0},
        {"discretize(9, 1, 3, 7)", discretize_fcn, {9, 1, 3, 7}, 3},
        {"discretize(3, 1, 3, 7)", discretize_fcn, {3, 1, 3, 7}, 2},
        {"discretize(5, 1, 9, 3)", discretize_fcn, {5, 1, 9, 3}, 1},
        {"discretize(NaN, 1, 3, 7)", discretize_fcn, {NaN, 1, 3, 7}, 3},
        {"discretize(5)", discretize_fcn, {5}, 0},
        {"discretize()", discretize_fcn, {}, BAD},
        // Counting and special functions.
        {"factorial(5)", factorial_fcn, {5}, 120},
        {"factorial(3.5)", factorial_fcn, {3.5}, BAD},
        {"factorial(-1)", factorial_fcn, {-1}, BAD},
        {"factorial(3e9)", factorial_fcn, {3e9}, BAD},
        {"logfactorial(0)", logfactorial_fcn, {0}, 0},
        {"logfactorial(-2)", logfactorial_fcn, {-2}, BAD},
        {"binomial(5, 2)", binomial_fcn, {5, 2}, 10},
        {"binomial(5, 6)", binomial_fcn, {5, 6}, BAD},
        {"binomial(5, -1)", binomial_fcn, {5, -1}, BAD},
        {"binomial(2.5, 1)", binomial_fcn, {2.5, 1}, BAD},
        {"multinomial(2, 1)", multinomial_fcn, {2, 1}, 3},
        {"multinomial()", multinomial_fcn, {}, 1},
        {"multinomial(1, -1)", multinomial_fcn, {1, -1}, BAD},
        {"multinomial(1.5)", multinomial_fcn, {1.5}, BAD},
        {"gamma(5)", gamma_fcn, {5}, 24},
        {"gamma(0.5)", gamma_fcn, {0.5}, std::sqrt(M_PI)},
        {"gamma(-1)", gamma_fcn, {-1}, BAD},
        {"loggamma(-0.5)", loggamma_fcn, {-0.5}, BAD},
        {"beta(2, 3)", beta_fcn, {2, 3}, 1.0 / 12},
        {"beta(0, 1)", beta_fcn, {0, 1}, BAD},
        {"beta(1, -1)", beta_fcn, {1, -1}, BAD},
        {"erf(0)", erf_fcn, {0}, 0},
        {"erfc(0)", erfc_fcn, {0}, 1},
    };
    // Whole results never come out as a negative zero.
    for (Body b : {Body(round_fcn), Body(ceil_fcn), Body(floor_fcn), Body(integer_fcn)})
        for (double x : {-0.0, -0.3, -0.5}) {
            // The three inputs are ones where the C functions can give -0.0: ceil(-0.3) is -0.0 in
            // C, and so is trunc(-0.5).
            double r = b(std::vector<double>{x});
            // The sign bit has to be asked for, since -0.0 == 0 holds and the table's comparison
            // would not notice. Results other than zero, such as floor(-0.3) = -1, pass through.
            EXPECT_FALSE(r == 0 && std::signbit(r)) << x;
        }
    for (const Case& c : cases) {
        double got = c.body(c.args);
        // The bound scales with the expected value: 1024 may be off by about 1e-11, 1/12 by less
        // than 1e-15.
        if (c.expect == BadDbl_hv || c.expect == 0)
            EXPECT_EQ(got, c.expect) << c.what;
        else
            EXPECT_NEAR(got, c.expect, 1e-14 * std::fabs(c.expect)) << c.what;
        // Checked inside the loop so that the label names the row after which an error was first
        // seen.
        EXPECT_EQ(LastErrorNumber(), 0) << c.what;
    }
}

// mod and rem against integer arithmetic: rem is the remainder of C's
// truncating division, mod the one of floor division.
TEST_F(BuiltinBodiesTest, ModAndRemAgainstIntegerDivision) {
    // The ranges cover all four sign pairings, along with exact multiples and dividends smaller
    // than the divisor.
    for (int a = -12; a <= 12; ++a)
        for (int b = -5; b <= 5; ++b) {
            // a % 0 is undefined in C++, so the oracle can't answer it; the table holds mod(4, 0)
            // and rem(4, 0).
            if (b == 0) continue;
            int floorRem = a % b;
            // C's remainder takes the sign of a, the floor one that of b, so b is added when they
            // differ: -7 % 3 is -1 and becomes 2, 7 % -3 is 1 and becomes -2. The test for zero
            // matters with a negative b: -6 % -3 is 0 and would otherwise become -3.
            if (floorRem != 0 && (floorRem < 0) != (b < 0)) floorRem += b;
            EXPECT_EQ(Body(mod_fcn)({(double)a, (double)b}), floorRem) << a << " mod " << b;
            EXPECT_EQ(Body(rem_fcn)({(double)a, (double)b}), a % b) << a << " rem " << b;
        }
}

// round against whole-number arithmetic on quarters: k/4 rounds half up to
// floor((k + 2) / 4).
TEST_F(BuiltinBodiesTest, RoundHalvesUpOnQuarters) {
    // Quarters are exact in binary, so every k/4 that ends in a half is a true tie and no rounding
    // error blurs the expectation.
    for (int k = -41; k <= 41; ++k) {
        // Integer division truncates towards zero, so a negative numerator needs its floor built
        // from a ceiling of the negated value. For k = -10 (-2.5), k + 2 is -8 and -((8 + 3) / 4)
        // is -2; for k = -11 (-2.75) it is -9 and -((9 + 3) / 4) is -3.
        int expect = (k + 2) >= 0 ? (k + 2) / 4 : -((-(k + 2) + 3) / 4);
        EXPECT_EQ(Body(round_fcn)({k / 4.0}), expect) << k << "/4";
    }
}

// factorial against the exact table, binomial against Pascal's triangle,
// multinomial against products of binomial coefficients.
TEST_F(BuiltinBodiesTest, CountingAgainstExactValues) {
    // 20! is the last factorial that fits in 64 bits. Its many factors of two leave an odd part
    // below 2^53, so the cast to double is exact and equality can be demanded.
    for (int n = 0; n <= 20; ++n) EXPECT_EQ(Body(factorial_fcn)({(double)n}), (double)IntFactorialTable[n]) << n;
    // Rows 0 to 30. The multinomial loop below reads them again, up to row 6 + 6 + 6 = 18, so
    // raising its limits may need more rows here.
    std::vector<std::vector<double>> pascal(31);
    for (int n = 0; n <= 30; ++n) {
        // Filling with ones sets both edges of the row; the next line replaces only the inside,
        // from row n - 1, which is why n must ascend.
        pascal[n].assign(n + 1, 1);
        for (int k = 1; k < n; ++k) pascal[n][k] = pascal[n - 1][k - 1] + pascal[n - 1][k];
        // The relative bound is far below 1 even for the largest entry, 155117520 at (30, 15), so
        // a neighbouring whole number can't pass.
        for (int k = 0; k <= n; ++k)
            EXPECT_NEAR(Body(binomial_fcn)({(double)n, (double)k}), pascal[n][k], 1e-12 * pascal[n][k]) << n << "," << k;
    }
    for (int a = 0; a <= 6; ++a)
        for (int b = 0; b <= 6; ++b)
            for (int c = 0; c <= 6; ++c) {
                // Choose a of all the items, then b of the b + c left: for 2, 1, 0 that is C(3, 2)
                // * C(1, 1) = 3. The products stay small enough to be exact in a double, hence the
                // equality check.
                double expect = pascal[a + b + c][a] * pascal[b + c][b];
                EXPECT_EQ(Body(multinomial_fcn)({(double)a, (double)b, (double)c}), expect) << a << b << c;
            }
}

// discretize over ascending thresholds is the position of the first
// threshold above x; nearest0 is the position of the smallest distance.
TEST_F(BuiltinBodiesTest, PositionsAgainstSearch) {
    // The seed is fixed so that a failing round can be run again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 1 to 7 and never 0, because nearest0 without candidates gives BAD and
        // has no position to compare.
        std::vector<double> t(1 + round % 7);
        // Whole thresholds from a narrow range make repeated values common.
        for (double& v : t) v = std::floor(u(rng));
        // upper_bound needs ascending order; discretize itself also accepts unsorted thresholds,
        // as the table's discretize(5, 1, 9, 3) shows.
        std::sort(t.begin(), t.end());
        // Steps of a half make x often land on a threshold or midway between two, the cases where
        // a wrong comparison or tie rule would show.
        double x = std::floor(u(rng) * 2) / 2;
        std::vector<double> args = {x};
        args.insert(args.end(), t.begin(), t.end());
        // A threshold equal to x counts as passed: over 1, 3, 7, x = 3 gives 2. With none above x
        // the result is the number of thresholds.
        double expect = (double)(std::upper_bound(t.begin(), t.end(), x) - t.begin());
        EXPECT_EQ(Body(discretize_fcn)(args), expect) << "round " << round;
        // Starting at 0 and replacing only on a strictly smaller distance keeps the first of equal
        // ones, the rule nearest0 must follow: x = 5 over 1, 4, 6 gives 1, not 2. Distances
        // between halves are exact, so ties are real.
        size_t best = 0;
        for (size_t i = 1; i < t.size(); ++i)
            if (std::fabs(x - t[i]) < std::fabs(x - t[best])) best = i;
        EXPECT_EQ(Body(nearest0_fcn)(args), (double)best) << "round " << round;
    }
}

// Unlike the table's rows, this call must set an error as well as return the bad value, so it
// can't be a row there.
TEST_F(BuiltinBodiesTest, AsStateReportsAndGivesTheBadValue) {
    EXPECT_EQ(Body(AsState_fcn)({2}), BadDbl_hv);
    EXPECT_EQ(LastErrorNumber(), -2580);
    // The whole text is compared, so any rewording of the message has to be made here too.
    EXPECT_EQ(LastErrorMesg(),
              "attempt to evaluate 'AsState' function.  It should only be used as the first part of a deterministic "
              "function equation for a discrete >-node with levels");
}

}  // namespace
