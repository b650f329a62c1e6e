// The continuous distributions' densities and cumulative forms against
// Boost.Math's (used by the tests only) over interior points of each, and
// their answers at the edges and for invalid parameters.
#include <gtest/gtest.h>

#include <boost/math/distributions.hpp>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "equations/distributions.h"
#include "equations/mathfns.h"
#include "foundation/numparse.h"

namespace {

namespace bm = boost::math;
using Fn = std::function<double(double)>;

// Each test runs between its own pair of InitFunctions_hv calls, true before the body and false
// after. GoogleTest runs TearDown even when an assertion ends the body early, so the pair stays
// matched and no test depends on what another left behind.
class DistributionsTest : public ::testing::Test {
protected:
    void SetUp() override { InitFunctions_hv(true); }
    void TearDown() override { InitFunctions_hv(false); }
};

// How close a value must be: relative for closed forms, absolute through
// the normal tables and through the incomplete beta and gamma fractions.
struct Tol {
    // The two parts add up: the allowed error is rel * |expected| + abs, so a zero rel leaves a
    // purely absolute bound.
    double rel, abs;
};
// For an expected 0.5 this allows 5e-10. The tiny absolute part counts only when the expected
// value is 0 or close to the bottom of the double range, where the relative part vanishes.
constexpr Tol CLOSED{1e-9, 1e-300};
// Being absolute, this is loose in the lower tail: at a cumulative of 0.005 an error of 1e-6 is
// 2e-4 of the value.
constexpr Tol FRACTION{0, 1e-6};
// The scale is the factor that multiplies the standard normal value in the formula under test,
// because it multiplies the table's error too. A standard deviation of 0.3 gives 1/0.3, so about
// 3.3e-10.
Tol Table(double scale) { return {0, 1e-10 * scale}; }

// One parameter set of one distribution: our density and cumulative beside
// Boost's, checked at Boost's quantiles for probabilities spread over (0, 1).
template <class Dist>
void Check(const std::string& what, const Dist& ref, const Fn& dens, const Fn& cum, std::function<Tol(double)> densTol,
           Tol cumTol) {
    // Taking the points as quantiles makes them follow the location and scale of each parameter
    // set, and keeps them off the ends of the support, where a density may be infinite or jump.
    for (double p : {0.005, 0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95, 0.995}) {
        double x = bm::quantile(ref, p);
        // The reference cumulative is computed again from x instead of reusing p, so rounding
        // inside quantile does not count as an error of the function under test.
        double d = bm::pdf(ref, x), c = bm::cdf(ref, x);
        // The density's tolerance is asked for at each point because it can depend on x, as it
        // does for the lognormal.
        Tol td = densTol(x);
        // A NaN from either side fails here, since no comparison with it holds. EXPECT lets the
        // remaining points run after a failure.
        EXPECT_NEAR(dens(x), d, td.rel * std::fabs(d) + td.abs) << what << " density at " << x;
        EXPECT_NEAR(cum(x), c, cumTol.rel * std::fabs(c) + cumTol.abs) << what << " cumulative at " << x;
    }
}

std::string Name(const char* dist, std::initializer_list<double> params) {
    std::string s = dist;
    for (double p : params) s += " " + std::to_string(p);
    return s;
}

// Wraps the constant as a function of x, the form in which Check takes the density's tolerance.
auto Closed = [](double) { return CLOSED; };

TEST_F(DistributionsTest, LocationScaleFamiliesMatchBoost) {
    // The lambdas below capture loc, s and w by reference. That is sound because Check calls them
    // before it returns, while the loop variables are still alive.
    for (double loc : {-2.0, 0.0, 3.5})
        for (double s : {0.3, 1.0, 4.0}) {
            // The density is the standard one at (x - loc) / s, divided by s, so its table error
            // grows by 1 / s. The cumulative has no such factor and keeps the plain tolerance.
            Check(Name("Normal", {loc, s}), bm::normal(loc, s), [&](double x) { return NormalDist(x, loc, s); },
                  [&](double x) { return CumNormalDist(x, loc, s); }, [&](double) { return Table(1 / s); }, Table(1));
            // Here the density is also divided by x, which matters near 0. With loc -2 and s 4 the
            // 0.005 quantile is about 4.5e-6, and the tolerance there rises to about 5.5e-6.
            Check(Name("Lognormal", {loc, s}), bm::lognormal(loc, s),
                  [&](double x) { return LognormalDist(x, loc, s); },
                  [&](double x) { return CumLognormalDist(x, loc, s); },
                  [&](double x) { return Table(1 / (s * x)); }, Table(1));
            Check(Name("Laplace", {loc, s}), bm::laplace(loc, s), [&](double x) { return LaplaceDist(x, loc, s); },
                  [&](double x) { return CumLaplaceDist(x, loc, s); }, Closed, CLOSED);
            Check(Name("Logistic", {loc, s}), bm::logistic(loc, s), [&](double x) { return LogisticDist(x, loc, s); },
                  [&](double x) { return CumLogisticDist(x, loc, s); }, Closed, CLOSED);
            // Boost's extreme_value is the form for the largest value, with cumulative
            // exp(-exp((loc - x) / s)). A form for the smallest value would be its mirror image
            // and fail.
            Check(Name("ExtremeValue", {loc, s}), bm::extreme_value(loc, s),
                  [&](double x) { return ExtremeValueDist(x, loc, s); },
                  [&](double x) { return CumExtremeValueDist(x, loc, s); }, Closed, CLOSED);
            Check(Name("Cauchy", {loc, s}), bm::cauchy(loc, s), [&](double x) { return CauchyDist(x, loc, s); },
                  [&](double x) { return CumCauchyDist(x, loc, s); }, Closed, CLOSED);
            // Levy: loc plus an inverse gamma of shape 1/2 and scale s/2.
            bm::inverse_gamma ig(0.5, s / 2);
            for (double p : {0.01, 0.2, 0.5, 0.8, 0.97}) {
                // The inverse gamma starts at 0, so y is the distance above loc, and the library
                // is given loc + y.
                double y = bm::quantile(ig, p);
                // Comparing the ratio with 1 makes the bound relative at 1e-9 with no absolute
                // slack. It needs a nonzero reference, which these interior quantiles provide.
                EXPECT_NEAR(LevyDist(loc + y, loc, s) / bm::pdf(ig, y), 1.0, 1e-9) << loc << "," << s << "," << y;
                EXPECT_NEAR(CumLevyDist(loc + y, loc, s) / bm::cdf(ig, y), 1.0, 1e-9) << loc << "," << s << "," << y;
            }
            // The same w serves as the length of the uniform interval, as the half width of the
            // symmetric triangle, and as the left width of the lopsided ones, whose right width is
            // s.
            for (double w : {0.5, 2.0}) {
                Check(Name("Uniform", {loc, w}), bm::uniform(loc, loc + w),
                      [&](double x) { return UniformDist(x, loc, loc + w); },
                      [&](double x) { return CumUniformDist(x, loc, loc + w); }, Closed, CLOSED);
                // TriangularDist takes the peak and one half width, while Boost takes lower end,
                // mode and upper end. Loc 3.5 with w 2 is the triangle on 1.5 to 5.5.
                Check(Name("Triangular", {loc, w}), bm::triangular(loc - w, loc, loc + w),
                      [&](double x) { return TriangularDist(x, loc, w); },
                      [&](double x) { return CumTriangularDist(x, loc, w); }, Closed, CLOSED);
                // Triangular3Dist takes the widths to the left and right of the peak. With loc
                // 3.5, w 2 and s 4 it is given 2 and 4.
                Check(Name("Triangular3", {loc, w, s}), bm::triangular(loc - w, loc, loc + s),
                      [&](double x) { return Triangular3Dist(x, loc, w, s); },
                      [&](double x) { return CumTriangular3Dist(x, loc, w, s); }, Closed, CLOSED);
                // The same triangle again, but this function takes the end points themselves: for
                // the same numbers it is given 1.5 and 7.5. Mixing up the two conventions would
                // show as a mismatch with the shared reference.
                Check(Name("TriangularEnd3", {loc, w, s}), bm::triangular(loc - w, loc, loc + s),
                      [&](double x) { return TriangularEnd3Dist(x, loc, loc - w, loc + s); },
                      [&](double x) { return CumTriangularEnd3Dist(x, loc, loc - w, loc + s); }, Closed, CLOSED);
            }
        }
}

TEST_F(DistributionsTest, ShapeFamiliesMatchBoost) {
    // Shape 0.5 makes the gamma, Weibull and beta densities unbounded at 0, shape 1 is the border
    // case, and the larger shapes give a density that starts from 0.
    for (double shape : {0.5, 1.0, 2.5, 9.0})
        for (double scale : {0.4, 1.0, 3.0}) {
            Check(Name("Gamma", {shape, scale}), bm::gamma_distribution<>(shape, scale),
                  [&](double x) { return GammaDist(x, shape, scale); },
                  [&](double x) { return CumGammaDist(x, shape, scale); }, Closed, FRACTION);
            Check(Name("Weibull", {shape, scale}), bm::weibull(shape, scale),
                  [&](double x) { return WeibullDist(x, shape, scale); },
                  [&](double x) { return CumWeibullDist(x, shape, scale); }, Closed, CLOSED);
            // The arguments are swapped on purpose: Boost's pareto takes scale before shape,
            // ParetoDist shape before scale.
            Check(Name("Pareto", {shape, scale}), bm::pareto(scale, shape),
                  [&](double x) { return ParetoDist(x, shape, scale); },
                  [&](double x) { return CumParetoDist(x, shape, scale); }, Closed, CLOSED);
            // Boost's exponential takes a rate, so the loop's scale is used as a rate here: 0.4
            // means a mean of 2.5.
            Check(Name("Exponential", {scale}), bm::exponential(scale),
                  [&](double x) { return ExponentialDist(x, scale); },
                  [&](double x) { return CumExponentialDist(x, scale); }, Closed, CLOSED);
            // The beta family, plain, moved to [lo, hi], and in PERT form.
            Check(Name("Beta", {shape, scale}), bm::beta_distribution<>(shape, scale),
                  [&](double x) { return BetaDist(x, shape, scale); },
                  [&](double x) { return CumBetaDist(x, shape, scale); }, Closed, FRACTION);
            const double lo = -1.5, hi = 2.5;
            // The loop's scale acts as the second shape parameter of the beta, not as a stretch;
            // lo and hi do the stretching.
            bm::beta_distribution<> beta(shape, scale);
            for (double p : {0.01, 0.3, 0.5, 0.7, 0.99}) {
                // The map from [0, 1] to [lo, hi] is x = -1.5 + 4 z, so z = 0.5 lands on x = 0.5.
                double z = bm::quantile(beta, p), x = lo + z * (hi - lo);
                // Stretching the interval by 4 lowers the density by the same factor, so it is
                // multiplied back before the ratio is taken. The cumulative is unchanged by the
                // map and is compared directly.
                EXPECT_NEAR(Beta4Dist(x, shape, scale, lo, hi) * (hi - lo) / bm::pdf(beta, z), 1.0, 1e-9) << x;
                EXPECT_NEAR(CumBeta4Dist(x, shape, scale, lo, hi), bm::cdf(beta, z), 1e-6) << x;
            }
        }
    // Degrees of freedom need not be whole, hence 0.5 and 7.5. The small values also give very
    // heavy tails, which puts the outer quantiles far out.
    for (double dof : {0.5, 1.0, 3.0, 7.5, 30.0}) {
        Check(Name("ChiSquare", {dof}), bm::chi_squared(dof), [&](double x) { return ChiSquareDist(x, dof); },
              [&](double x) { return CumChiSquareDist(x, dof); }, Closed, FRACTION);
        Check(Name("StudentT", {dof}), bm::students_t(dof), [&](double x) { return StudentTDist(x, dof); },
              [&](double x) { return CumStudentTDist(x, dof); }, Closed, FRACTION);
        for (double d2 : {1.0, 4.0, 12.0})
            Check(Name("F", {dof, d2}), bm::fisher_f(dof, d2), [&](double x) { return FDist(x, dof, d2); },
                  [&](double x) { return CumFDist(x, dof, d2); }, Closed, FRACTION);
    }
    // PERT: a beta of shapes 1 + 4 (mode - lo) / (hi - lo) and
    // 1 + 4 (hi - mode) / (hi - lo) on [lo, hi].
    for (double mode : {0.2, 1.0, 3.7}) {
        const double lo = 0, hi = 4;
        // The two shapes add up to 6 whatever the mode. Mode 1 gives 1 + 4 * 1/4 = 2 and 1 + 4 *
        // 3/4 = 4; mode 3.7 gives 4.7 and 1.3.
        bm::beta_distribution<> beta(1 + 4 * (mode - lo) / (hi - lo), 1 + 4 * (hi - mode) / (hi - lo));
        for (double p : {0.01, 0.3, 0.5, 0.7, 0.99}) {
            double z = bm::quantile(beta, p), x = lo + z * (hi - lo);
            EXPECT_NEAR(BetaPertDist(x, lo, mode, hi) * (hi - lo) / bm::pdf(beta, z), 1.0, 1e-9) << mode << "," << x;
            EXPECT_NEAR(CumBetaPertDist(x, lo, mode, hi), bm::cdf(beta, z), 1e-6) << mode << "," << x;
        }
    }
}

// With a standard deviation of 0 the density is refused, but the cumulative still answers as a
// step: 0 at the mean itself and 1 just above it. A change to parameter checks must keep that
// difference.
TEST_F(DistributionsTest, EdgesAndSteps) {
    struct Case {
        const char* what;
        double got, expect;
    };
    // Infinity is both an argument and an answer below. The overflow rows use x = 1e-320: for the
    // beta with a = 0.01 the power x^(a - 1) is about 10^317, beyond the largest double, and the
    // expected answer is infinity.
    const double Inf = InfinityDbl_hv, NegInf = NegInfinityDbl_hv;
    // Some expected values by hand: the beta with a = 1, b = 3 is 3 (1 - x)^2, so 3 at 0, and
    // stretched over [0, 2] it halves to 1.5. The Pareto is 0 at its scale and 2 / 2^3 = 0.25 at x
    // = 2. A triangle with left width 0 and right width 2 peaks at 2 / (0 + 2) = 1.
    const Case cases[] = {
        {"normal with sd 0", NormalDist(1, 0, 0), BadDbl_hv},
        {"normal step at the mean", CumNormalDist(0, 0, 0), 0},
        {"normal step above the mean", CumNormalDist(1e-300, 0, 0), 1},
        {"normal at infinity", NormalDist(Inf, 0, 1), 0},
        {"normal at minus infinity", NormalDist(NegInf, 0, 1), 0},
        {"normal cumulative at infinity", CumNormalDist(Inf, 5, 2), 1},
        {"normal cumulative at minus infinity", CumNormalDist(NegInf, 5, 2), 0},
        {"uniform on a point", UniformDist(2, 2, 2), BadDbl_hv},
        {"uniform at its top", UniformDist(2, 0, 2), 0.5},
        {"uniform cumulative at its top", CumUniformDist(2, 0, 2), 1},
        {"uniform below", UniformDist(-1, 0, 2), 0},
        {"beta at 0 with a < 1", BetaDist(0, 0.5, 2), Inf},
        {"beta at 0 with a = 1", BetaDist(0, 1, 3), 3},
        {"beta at 0 with a > 1", BetaDist(0, 2, 3), 0},
        {"beta at 1 with b < 1", BetaDist(1, 2, 0.5), Inf},
        {"beta at 1 with b = 1", BetaDist(1, 4, 1), 4},
        {"beta outside", BetaDist(1.5, 2, 2), 0},
        {"beta4 with a = 0", Beta4Dist(1, 0, 1, 0, 2), BadDbl_hv},
        {"beta4 infinite at its end", Beta4Dist(0, 0.5, 1, 0, 2), Inf},
        {"beta4 moved", Beta4Dist(0, 1, 3, 0, 2), 1.5},
        {"pert with mode at an end", BetaPertDist(1, 0, 0, 2), BadDbl_hv},
        {"pareto at its scale", ParetoDist(1, 2, 1), 0},
        {"pareto above", ParetoDist(2, 2, 1), 0.25},
        {"laplace cumulative at loc", CumLaplaceDist(3, 3, 2), 0.5},
        {"logistic far below", LogisticDist(-1e6, 0, 1), 0},
        {"logistic cumulative far below", CumLogisticDist(-1e6, 0, 1), 0},
        {"exponential below 0", ExponentialDist(-1, 2), 0},
        {"triangle outside", TriangularDist(5, 0, 1), 0},
        {"triangle3 one-sided", Triangular3Dist(0, 0, 0, 2), 1},
        {"triangle3 cumulative one-sided", CumTriangular3Dist(-0.5, 0, 0, 2), 0},
        {"triangleEnd3 above", CumTriangularEnd3Dist(9, 1, 0, 2), 1},
        {"F density overflowing", FDist(1e-320, 0.01, 3), Inf},
        {"beta density overflowing", BetaDist(1e-320, 0.01, 3), Inf},
        {"gamma cumulative at infinity", CumGammaDist(INFINITY, 2, 1), 1},
    };
    // The comparison is exact, with no rounding allowed. It also relies on BadDbl_hv being equal
    // to itself, which a NaN would not be.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expect) << c.what;
}

TEST_F(DistributionsTest, InvalidParametersGiveBad) {
    // Zero is not invalid everywhere. One zero width of Triangular3Dist is accepted in the edge
    // cases above, so here both are 0 or one is negative; likewise CumNormalDist refuses -1 but
    // not 0. For the forms with a mode, a mode outside the ends is refused, as in
    // TriangularEnd3Dist(0, 3, 0, 2).
    const double bad[] = {
        UniformDist(0, 1, 0), CumUniformDist(0, 1, 1), TriangularDist(0, 0, 0), CumTriangularDist(0, 0, -1),
        Triangular3Dist(0, 0, -1, 2), CumTriangular3Dist(0, 0, 0, 0), TriangularEnd3Dist(0, 3, 0, 2),
        CumTriangularEnd3Dist(0, 1, 1, 1), NormalDist(0, 0, -1), CumNormalDist(0, 0, -1),
        LognormalDist(1, 0, 0), CumLognormalDist(1, 0, -1), GammaDist(1, 0, 1), CumGammaDist(1, 1, 0),
        WeibullDist(1, -1, 1), CumWeibullDist(1, 1, 0), BetaDist(0.5, 0, 1), CumBetaDist(0.5, 1, -1),
        Beta4Dist(0.5, 1, 1, 1, 1), CumBeta4Dist(0.5, 1, 1, 2, 1), CumBetaPertDist(1, 2, 1, 3),
        ExponentialDist(1, 0), CumExponentialDist(1, -2), LaplaceDist(0, 0, 0), CumLaplaceDist(0, 0, -1),
        LogisticDist(0, 0, 0), CumLogisticDist(0, 0, 0), ExtremeValueDist(0, 0, 0), CumExtremeValueDist(0, 0, -1),
        ParetoDist(2, 0, 1), CumParetoDist(2, 1, 0), LevyDist(1, 0, 0), CumLevyDist(1, 0, -1),
        CauchyDist(0, 0, 0), CumCauchyDist(0, 0, -1), ChiSquareDist(1, 0), CumChiSquareDist(1, -1),
        StudentTDist(0, 0), CumStudentTDist(0, -1), FDist(1, 0, 1), CumFDist(1, 1, 0),
    };
    // The values carry no names, so a failure prints the position, counted from 0 in reading
    // order: case 8 is NormalDist(0, 0, -1). Inserting an entry shifts the numbers after it.
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) EXPECT_EQ(bad[i], BadDbl_hv) << "case " << i;
}

}  // namespace

namespace {

// Each discrete distribution's probabilities against Boost's, and its
// cumulative against the running sum of its own probabilities and against
// Boost's cumulative.
template <class Dist>
void CheckDiscrete(const std::string& what, const Dist& ref, const Fn& prob, const Fn& cum, int hi, Tol cumTol) {
    // The sum starts at x = 0, so it equals the cumulative only for distributions with no
    // probability below 0. The families passed in meet this.
    double sum = 0;
    for (int x = 0; x <= hi; ++x) {
        double p = prob(x);
        sum += p;
        // The probabilities are held to 1e-9 relative whatever cumTol is; that argument loosens
        // the cumulative checks alone.
        EXPECT_NEAR(p, bm::pdf(ref, x), 1e-9 * bm::pdf(ref, x) + 1e-300) << what << " at " << x;
        EXPECT_NEAR(cum(x), bm::cdf(ref, x), cumTol.rel * bm::cdf(ref, x) + cumTol.abs) << what << " at " << x;
        // The extra 1e-12 covers the rounding gathered by adding up to 61 terms. This check ties
        // the two functions to each other, so they cannot drift apart within their separate
        // tolerances to Boost.
        EXPECT_NEAR(cum(x), sum, cumTol.rel * sum + cumTol.abs + 1e-12) << what << " summed to " << x;
    }
}

TEST_F(DistributionsTest, DiscreteFamiliesMatchBoost) {
    for (int n : {1, 4, 17, 60})
        for (double p : {0.05, 0.3, 0.5, 0.93}) {
            // The cast is needed because a braced list of double does not accept a non-constant
            // int. The range ends at n, where the cumulative has to reach 1.
            CheckDiscrete(Name("Binomial", {(double)n, p}), bm::binomial(n, p),
                          [&](double x) { return BinomialDist(x, n, p); },
                          [&](double x) { return CumBinomialDist(x, n, p); }, n, FRACTION);
            // Here x counts the failures before the nth success and has no upper end, so the check
            // stops at 40. For n = 60 and p = 0.05 the mean is 1140, so just the far lower tail is
            // seen.
            CheckDiscrete(Name("NegBinomial", {(double)n, p}), bm::negative_binomial(n, p),
                          [&](double x) { return NegBinomialDist(x, n, p); },
                          [&](double x) { return CumNegBinomialDist(x, n, p); }, 40, FRACTION);
            // The count is again of failures, before the first success, so the probability at 0 is
            // p itself.
            CheckDiscrete(Name("Geometric", {p}), bm::geometric(p), [&](double x) { return GeometricDist(x, p); },
                          [&](double x) { return CumGeometricDist(x, p); }, 40, CLOSED);
        }
    for (double lambda : {0.2, 1.0, 4.5, 20.0})
        CheckDiscrete(Name("Poisson", {lambda}), bm::poisson(lambda), [&](double x) { return PoissonDist(x, lambda); },
                      [&](double x) { return CumPoissonDist(x, lambda); }, 50, FRACTION);
    for (unsigned total : {5u, 20u, 90u})
        for (unsigned k : {0u, 3u, total / 2, total})
            for (unsigned n : {1u, 4u, total}) {
                // Boost takes the marked count, the sample size and the total, while
                // HypergeometricDist takes x, then sample size n, then marked count k.
                bm::hypergeometric ref(k, n, total);
                for (unsigned x = 0; x <= std::min(n, k); ++x) {
                    // A sample of n needs n - x unmarked items, and there are total - k. With
                    // total 5, k 3 and n 4, x = 0 and 1 are impossible. The test is written as a
                    // sum because n - (total - k) could wrap round in unsigned arithmetic. Boost
                    // raises a domain error for such x, so they are not passed to it.
                    if (x + (total - k) < n) {
                        EXPECT_EQ(HypergeometricDist(x, n, k, total), 0.0) << total << "," << k << "," << n << "," << x;
                        continue;
                    }
                    double expect = bm::pdf(ref, x);
                    EXPECT_NEAR(HypergeometricDist(x, n, k, total), expect, 1e-9 * expect)
                        << total << "," << k << "," << n << "," << x;
                }
                // One more marked item than can be drawn must give exactly 0, not the bad value.
                EXPECT_EQ(HypergeometricDist(std::min(n, k) + 1, n, k, total), 0.0);
            }
}

TEST_F(DistributionsTest, SmallDiscreteFamiliesByEnumeration) {
    // A discrete uniform over -2..5 and a Bernoulli: probabilities summed by
    // hand against the cumulative.
    double sum = 0;
    // The range goes two steps past each end, so the flat parts of the cumulative, 0 below and 1
    // above, are checked too.
    for (int x = -4; x <= 7; ++x) {
        double p = DiscUniformDist(x, -2, 5);
        // There are 8 values from -2 to 5, and 1/8 is exact in binary, so equality can be
        // demanded.
        EXPECT_EQ(p, x >= -2 && x <= 5 ? 1.0 / 8 : 0.0) << x;
        sum += p;
        EXPECT_NEAR(CumDiscUniformDist(x, -2, 5), sum, 1e-15) << x;
    }
    // Each row is x, p and the expected probability. Values of x other than 0 and 1 are answered
    // with 0, not refused.
    const double bern[][3] = {{0, 0.3, 0.7}, {1, 0.3, 0.3}, {2, 0.3, 0}, {-1, 0.3, 0}};
    for (const auto& c : bern) EXPECT_DOUBLE_EQ(BernoulliDist(c[0], c[1]), c[2]) << c[0];
    EXPECT_DOUBLE_EQ(CumBernoulliDist(0, 0.3), 0.7);
    EXPECT_EQ(CumBernoulliDist(-1, 0.3), 0.0);
    EXPECT_EQ(CumBernoulliDist(1, 0.3), 1.0);
    // The second argument is the one point that holds the whole probability.
    EXPECT_EQ(SingleDist(3, 3), 1.0);
    EXPECT_EQ(SingleDist(2, 3), 0.0);
    EXPECT_EQ(CumSingleDist(4, 3), 1.0);
    EXPECT_EQ(CumSingleDist(2, 3), 0.0);
}

TEST_F(DistributionsTest, DiscreteEdges) {
    // Degenerate parameters that still have a meaning are answered. With n = 0 the negative
    // binomial needs no successes, so its whole probability sits at 0: the probability at 2 is 0
    // and the cumulative there is 1. A negative n is refused.
    struct Case {
        const char* what;
        double got, expect;
    };
    // The probabilities refuse an x that is not whole, while the cumulatives round it down:
    // PoissonDist(2.7, 1) is bad, but CumPoissonDist(2.7, 1) equals the value at 2. Size is
    // treated unevenly as well: a binomial n of 3e9 is refused, yet a Bernoulli cumulative at 1e12
    // is 1.
    const Case cases[] = {
        {"binomial from the exact coefficient", BinomialDist(2, 4, 0.5), 0.375},
        {"binomial above n", BinomialDist(5, 4, 0.5), 0},
        {"binomial below 0", BinomialDist(-1, 4, 0.5), 0},
        {"binomial not whole", BinomialDist(1.5, 4, 0.5), BadDbl_hv},
        {"binomial n beyond int", BinomialDist(1, 3e9, 0.5), BadDbl_hv},
        {"binomial p 0", BinomialDist(0, 4, 0), 1},
        {"binomial p 1", BinomialDist(4, 4, 1), 1},
        {"binomial p 1 below n", BinomialDist(3, 4, 1), 0},
        {"binomial p out of range", BinomialDist(1, 4, 1.01), BadDbl_hv},
        {"binomial cumulative p 1 below n", CumBinomialDist(3, 4, 1), 0},
        {"binomial cumulative above n", CumBinomialDist(7, 4, 0.3), 1},
        {"binomial cumulative p 0", CumBinomialDist(0, 4, 0), 1},
        {"poisson not whole", PoissonDist(2.7, 1), BadDbl_hv},
        {"poisson cumulative floors", CumPoissonDist(2.7, 1), CumPoissonDist(2, 1)},
        {"poisson cumulative at infinity", CumPoissonDist(INFINITY, 3), 1},
        {"poisson cumulative below 0", CumPoissonDist(-0.5, 3), 0},
        {"poisson lambda 0", PoissonDist(1, 0), BadDbl_hv},
        {"poisson far beyond the factorial table", PoissonDist(1e10, 1), 0},
        {"negbinomial p 1", NegBinomialDist(0, 3, 1), 1},
        {"negbinomial n 0", NegBinomialDist(2, 0, 0.5), 0},
        {"negbinomial n negative", NegBinomialDist(2, -1, 0.5), BadDbl_hv},
        {"negbinomial p 0", NegBinomialDist(2, 3, 0), BadDbl_hv},
        {"negbinomial cumulative n 0", CumNegBinomialDist(2, 0, 0.5), 1},
        {"negbinomial cumulative n negative", CumNegBinomialDist(2, -1, 0.5), BadDbl_hv},
        {"geometric p 1", GeometricDist(0, 1), 1},
        {"geometric p 1 cumulative", CumGeometricDist(-1, 1), 0},
        {"geometric not whole", GeometricDist(0.5, 0.5), BadDbl_hv},
        {"hypergeometric k above total", HypergeometricDist(1, 2, 6, 5), BadDbl_hv},
        {"hypergeometric not whole", HypergeometricDist(1, 2.5, 3, 5), BadDbl_hv},
        {"hypergeometric too few unmarked", HypergeometricDist(0, 4, 3, 5), 0},
        {"discuniform hi below lo", DiscUniformDist(1, 3, 2), BadDbl_hv},
        {"discuniform not whole", DiscUniformDist(1.5, 0, 2), BadDbl_hv},
        {"bernoulli p out of range", BernoulliDist(1, -0.1), BadDbl_hv},
        {"bernoulli cumulative beyond int", CumBernoulliDist(1e12, 0.5), 1},
        {"bernoulli cumulative floors", CumBernoulliDist(0.5, 0.3), CumBernoulliDist(0, 0.3)},
        {"binomial cumulative floors", CumBinomialDist(1.5, 4, 0.3), CumBinomialDist(1, 4, 0.3)},
        {"single not whole", SingleDist(1.5, 1.5), BadDbl_hv},
    };
    // Exact equality suits rows such as BinomialDist(2, 4, 0.5), which is 6/16 = 0.375 with no
    // rounding, and the floored rows, which compare two calls that should reduce to the same x.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expect) << c.what;
}

}  // namespace
