// Gamma, beta, the incomplete beta and gamma functions, binomial
// coefficients and the normal tables, checked against Boost.Math (used by
// the tests only) and against sums written here.
#include <gtest/gtest.h>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/binomial.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "equations/mathfns.h"
#include "foundation/numparse.h"

namespace {

class SpecialFnsTest : public ::testing::Test {
protected:
    void SetUp() override { InitFunctions_hv(true); }
    void TearDown() override { InitFunctions_hv(false); }
};

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

bool IsBad(double v) { return v == BadDbl_hv; }

TEST_F(SpecialFnsTest, BetaIncompleteAtItsEdges) {
    struct Case {
        double a, b, x, expect;
    };
    const Case cases[] = {
        {0, 0, 0.3, 0.5}, {0, 0, 0.9, 0.5}, {0, 2, 0.3, 1}, {0, 2, 0, 1},
        {2, 0, 0.3, 0},   {2, 3, 0, 0},     {2, 3, 1, 1},   {0.5, 0.5, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BetaIncomplete_hv(c.a, c.b, c.x), c.expect) << c.a << "," << c.b << "," << c.x;
    // I_0.4(2, 3) = 1 - 0.6^4 - 4 * 0.4 * 0.6^3 = 0.5248.
    EXPECT_NEAR(BetaIncomplete_hv(2, 3, 0.4), 0.5248, 1e-6);
    // Symmetry I_x(a, b) = 1 - I_{1-x}(b, a), through both branches.
    EXPECT_NEAR(BetaIncomplete_hv(3, 7, 0.2) + BetaIncomplete_hv(7, 3, 0.8), 1.0, 1e-6);
}

TEST_F(SpecialFnsTest, BetaIncompleteMatchesBoost) {
    const double params[] = {0.3, 0.5, 1, 2, 3.5, 10, 50, 300};
    const double xs[] = {0.001, 0.01, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 0.99, 0.999};
    for (double a : params)
        for (double b : params)
            for (double x : xs) {
                double v = BetaIncomplete_hv(a, b, x);
                ASSERT_FALSE(IsBad(v)) << a << "," << b << "," << x;
                EXPECT_NEAR(v, boost::math::ibeta(a, b, x), 1e-6) << a << "," << b << "," << x;
            }
}

TEST_F(SpecialFnsTest, BetaIncompleteWithHugeCountsIsNormal) {
    // Above two million on both sides the normal approximation answers.
    // It leaves out the skew of the beta distribution, which moves the
    // value by at most about a tenth of the skewness.
    const double as[] = {2.5e6, 4e6};
    for (double a : as)
        for (double b : as) {
            double s = a + b;
            double mean = a / s, sd = std::sqrt(a * b / (s + 1)) / s;
            double skew = 2 * std::fabs(b - a) * std::sqrt(s + 1) / ((s + 2) * std::sqrt(a * b));
            for (double z = -3; z <= 3; z += 0.5) {
                double x = mean + z * sd;
                EXPECT_NEAR(BetaIncomplete_hv(a, b, x), boost::math::ibeta(a, b, x), skew / 10 + 1e-6)
                    << a << "," << b << "," << z;
            }
        }
}

TEST_F(SpecialFnsTest, BetaIncompleteGivesBadWhereItHasNoValue) {
    struct Case {
        double a, b, x;
    };
    const Case cases[] = {
        {2, 3, -0.5}, {2, 3, 1.5}, {2, 3, NaN}, {NaN, 3, 0.4}, {2, NaN, 0.4}, {Inf, 3, 0.4},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(IsBad(BetaIncomplete_hv(c.a, c.b, c.x))) << c.a << "," << c.b << "," << c.x;
    // A fraction that never settles runs out of steps and gives up.
    EXPECT_TRUE(IsBad(BetaIncCF(2, 3, NaN)));
}

TEST_F(SpecialFnsTest, IncompleteGammaMatchesBoost) {
    const double as[] = {0.1, 0.5, 1, 1.5, 2, 5, 10, 20, 40};
    const double xs[] = {0.001, 0.1, 0.5, 1, 2, 3, 5, 10, 20, 40, 60, 100};
    for (double a : as)
        for (double x : xs) {
            double p = GammaInc_hv(a, x), q = GammaIncCompl_hv(a, x);
            ASSERT_FALSE(IsBad(p) || IsBad(q)) << a << "," << x;
            EXPECT_NEAR(p, boost::math::gamma_p(a, x), 1e-6) << a << "," << x;
            EXPECT_NEAR(q, boost::math::gamma_q(a, x), 1e-6) << a << "," << x;
            EXPECT_DOUBLE_EQ(p + q, 1.0) << a << "," << x;
        }
    for (double x = 0; x <= 30; x += 0.37) EXPECT_NEAR(GammaInc_hv(1, x), 1 - std::exp(-x), 1e-7) << x;
    EXPECT_EQ(GammaInc_hv(3, 0), 0.0);
    EXPECT_EQ(GammaIncCompl_hv(3, 0), 1.0);
    EXPECT_EQ(GammaInc_hv(2, Inf), 1.0);
    EXPECT_EQ(GammaIncCompl_hv(2, Inf), 0.0);
}

TEST_F(SpecialFnsTest, IncompleteGammaRefusesAndGivesUp) {
    // Outside the domain: the internal assertions end the computation.
    const double bad[][2] = {{0, 1}, {-1, 1}, {1, -1}, {1, NaN}, {NaN, 1}};
    for (const auto& c : bad) {
        EXPECT_THROW(GammaInc_hv(c[0], c[1]), rept_hv*) << c[0] << "," << c[1];
        EXPECT_THROW(GammaIncCompl_hv(c[0], c[1]), rept_hv*) << c[0] << "," << c[1];
    }
    // Near x = a for large a the series and the fraction take thousands of
    // rounds, and have them.
    for (double x : {9990.0, 10010.0}) {
        EXPECT_NEAR(GammaInc_hv(1e4, x), boost::math::gamma_p(1e4, x), 1e-12) << x;
        EXPECT_NEAR(GammaIncCompl_hv(1e4, x), boost::math::gamma_q(1e4, x), 1e-12) << x;
    }
}

TEST_F(SpecialFnsTest, GammaAndBetaFunctions) {
    const double xs[] = {0.05, 0.3, 0.5, 0.99, 1, 1.5, 2, 2.5, 3.7, 10, 31.3, 170.5};
    for (double x : xs) {
        EXPECT_EQ(LogGamma_hv(x), std::lgamma(x)) << x;
        // The Lanczos form is good to about 2e-10.
        EXPECT_NEAR(LogGamma1(x), std::log(boost::math::tgamma(x)), 1e-9 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
        for (double y : xs) {
            if (x + y > 170) continue;
            double beta = boost::math::beta(x, y);
            EXPECT_NEAR(BetaFunc_hv(x, y) / beta, 1.0, 1e-9) << x << "," << y;
            EXPECT_NEAR(LogBetaFunc(x, y), std::log(beta), 1e-9 * std::max(1.0, std::fabs(std::log(beta))));
        }
    }
    EXPECT_EQ(LogGamma1(1), 0.0);
    EXPECT_EQ(LogGamma1(2), 0.0);
    EXPECT_TRUE(std::isinf(LogGamma_hv(0)));
    EXPECT_THROW(LogGamma1(0), rept_hv*);
    EXPECT_THROW(LogGamma1(-2), rept_hv*);
    EXPECT_THROW(LogGamma1(NaN), rept_hv*);
}

TEST_F(SpecialFnsTest, BinomialCoefficients) {
    EXPECT_EQ(BinomialCoefficient_hv(5, 2), 10.0);
    // Pascal's triangle, exact in doubles up to n = 56.
    double row[57] = {1};
    for (int n = 1; n <= 56; ++n) {
        for (int k = n; k > 0; --k) row[k] += row[k - 1];
        for (int k = 0; k <= n; ++k) EXPECT_NEAR(BinomialCoefficient_hv(n, k) / row[k], 1.0, 1e-14) << n << "," << k;
    }
    // Through the table's edge and beyond it.
    const int ns[] = {100, 150, 151, 200, 1000, 1020};
    for (int n : ns)
        for (int k : {0, 1, 2, n / 3, n / 2, n - 1, n})
            EXPECT_NEAR(BinomialCoefficient_hv(n, k) / boost::math::binomial_coefficient<double>(n, k), 1.0, 1e-9)
                << n << "," << k;
    EXPECT_EQ(BinomialCoefficient_hv(200, 1), 200.0);
    EXPECT_TRUE(std::isinf(BinomialCoefficient_hv(1100, 550)));
    EXPECT_THROW(BinomialCoefficient_hv(3, 4), rept_hv*);
    EXPECT_THROW(BinomialCoefficient_hv(3, -1), rept_hv*);
    EXPECT_THROW(BinomialCoefficient_hv(-1, -2), rept_hv*);
    EXPECT_THROW(BitsToStore(-1), rept_hv*);
    EXPECT_EQ(BitsToStore(0x7FFFFFFFFFFFFFFFll), 63);
}

TEST_F(SpecialFnsTest, NormalFunctionsAgreeWithBoost) {
    boost::math::normal_distribution<double> normal;
    for (double x = -9; x <= 9; x += 0.0731) {
        EXPECT_NEAR(mygauss_acc_hv(x), boost::math::pdf(normal, x), 1e-15) << x;
        EXPECT_NEAR(myerf_acc_hv(x), boost::math::cdf(normal, x) - 0.5, 1e-15) << x;
        EXPECT_NEAR(mygauss_hv(x), boost::math::pdf(normal, x), 1e-10) << x;
        EXPECT_NEAR(myerf_hv(x), boost::math::cdf(normal, x) - 0.5, 1e-10) << x;
        double tail = boost::math::cdf(boost::math::complement(normal, x));
        EXPECT_NEAR(myerfc_hv(x) / tail, 1.0, 1e-12) << x;
        EXPECT_EQ(myerfc_acc_hv(x), myerfc_hv(x)) << x;
    }
}

TEST_F(SpecialFnsTest, NormalFunctionsAtNonNumbers) {
    EXPECT_EQ(mygauss_hv(Inf), 0.0);
    EXPECT_EQ(mygauss_hv(-Inf), 0.0);
    EXPECT_EQ(myerf_hv(Inf), 0.5);
    EXPECT_EQ(myerf_hv(-Inf), -0.5);
    EXPECT_EQ(myerfc_hv(Inf), 0.0);
    EXPECT_EQ(myerfc_hv(-Inf), 1.0);
    EXPECT_EQ(erfdiff_hv(-Inf, Inf, nullptr), 1.0);
    // NaN never becomes a table index.
    EXPECT_TRUE(std::isnan(mygauss_hv(NaN)));
    EXPECT_TRUE(std::isnan(myerf_hv(NaN)));
    EXPECT_TRUE(std::isnan(erfdiff_hv(NaN, 1, nullptr)));
}

TEST_F(SpecialFnsTest, WidenedTablesStayAccurate) {
    // A finer and longer grid: the erf table is rebuilt on it, to its own
    // reach, and both forms keep to the exact ones.
    BuildGaussTable_hv(240, 4);
    for (double x = -4.5; x <= 4.5; x += 0.00731) {
        EXPECT_NEAR(mygauss_hv(x), mygauss_acc_hv(x), 1e-12) << x;
        EXPECT_NEAR(myerf_hv(x), myerf_acc_hv(x), 1e-12) << x;
    }
    BuildErfTable_hv(120, 5);
    for (double x = -6; x <= 6; x += 0.00731) EXPECT_NEAR(myerf_hv(x), myerf_acc_hv(x), 1e-12) << x;
    // A narrower request changes nothing.
    double before = myerf_hv(4.9);
    BuildGaussTable_hv(10, 1);
    EXPECT_EQ(myerf_hv(4.9), before);
    // Grids that cannot be built are refused and the tables kept.
    EXPECT_THROW(BuildGaussTable_hv(240, NaN), rept_hv*);
    InitFunctions_hv(false);
    EXPECT_THROW(BuildGaussTable_hv(0, 2), rept_hv*);
    EXPECT_THROW(BuildGaussTable_hv(120, -1), rept_hv*);
    EXPECT_THROW(BuildGaussTable_hv(120, 1e12), rept_hv*);
    EXPECT_EQ(mygauss_hv(0.3), mygauss_acc_hv(0.3));
    // Close, then start again: the same values.
    InitFunctions_hv(true);
    EXPECT_NEAR(myerf_hv(1.234), myerf_acc_hv(1.234), 1e-10);
}

}  // namespace
