// Distributions made into tables over thresholds, through the exported
// interface: every distribution of the equation language but the noisy and
// multinomial families, continuous and discrete, over interval sets with open
// ends, whole-number and fractional thresholds, and parameters at the edges
// of their domains.  Each interval [lo, hi) is checked against its chance
// worked out here: the density integrated by Boost.Math's quadrature (used
// by the tests only), or the mass function summed over the whole numbers in
// the interval.  Beside them: the rows the faults were first seen in, the
// cumulative forms at the library's infinity, and the incomplete gamma and
// beta functions for large shapes against Boost.Math's.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/distributions.hpp>
#include <boost/math/quadrature/exp_sinh.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/quadrature/sinh_sinh.hpp>
#include <boost/math/quadrature/tanh_sinh.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "equations/distributions.h"
#include "equations/mathfns.h"
#include "foundation/numparse.h"
#include "jovira.h"

namespace {

namespace bm = boost::math;
namespace bq = boost::math::quadrature;
using Fn = std::function<double(double)>;
const double IEEE_INF = std::numeric_limits<double>::infinity();

class DistIntervalsTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    double inf = 0;   // the library's infinity
    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        net = NewNet_bn("Dists", env);
        inf = GetInfinityDbl_hv();
    }
    void TearDown() override {
        DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
    // The row a continuous node over `thresholds` gets from the equation
    // P(X|) = `dist` (X its first argument); empty, with the error in
    // `error`, when the conversion fails.
    std::vector<double> Row(const std::string& dist, const std::vector<double>& thresholds, std::string& error) {
        error.clear();
        ClearErrors_hv(env, XXX_ERR);
        node_bn* x = NewNode_bn("X", 0, net);
        const int n = (int)thresholds.size() - 1;
        SetNodeLevels_bn(x, n, thresholds.data());
        const std::string eqn = "P(X|) = " + dist;
        SetNodeEquation_bn(x, eqn.c_str());
        EquationToTable_bn(x, 1, 0, 0);
        std::vector<double> row;
        if (LastErrorNumber() != 0) {
            error = std::to_string(LastErrorNumber()) + " " + LastErrorMesg();
        } else if (const float* p = GetNodeProbs_bn(x, nullptr)) {
            row.assign(p, p + n);
        } else {
            error = "no table";
        }
        DeleteNode_bn(x);
        ClearErrors_hv(env, XXX_ERR);
        return row;
    }
    // Thresholds as the test writes them, with the IEEE infinities standing
    // for the library's.
    std::vector<double> Lib(std::vector<double> t) const {
        for (double& v : t)
            if (std::isinf(v)) v = v > 0 ? inf : -inf;
        return t;
    }
    static std::string Show(const std::vector<double>& t) {
        std::ostringstream s;
        for (double v : t) s << (std::isinf(v) ? (v > 0 ? "inf" : "-inf") : std::to_string(v)) << " ";
        return s.str();
    }
    // Compares the node's row with `expect` for each interval.
    void Expect(const std::string& dist, const std::vector<double>& thresholds, const std::vector<double>& expect,
                double tol = 1e-6) {
        std::string error;
        const std::vector<double> row = Row(dist, Lib(thresholds), error);
        ASSERT_EQ(error, "") << dist << " over " << Show(thresholds);
        ASSERT_EQ(row.size(), expect.size()) << dist;
        for (size_t i = 0; i < row.size(); ++i)
            EXPECT_NEAR(row[i], expect[i], tol) << dist << " over " << Show(thresholds) << " interval " << i;
    }
};

// ---- Oracles -------------------------------------------------------------------------------

// The integral of a density over [lo, hi] (either may be infinite), split
// at `splits` so each piece is smooth: tanh-sinh on finite pieces, which
// also takes singular ends, exp-sinh on half-lines.
double Integrate(const Fn& pdf, double lo, double hi, std::vector<double> splits) {
    // Pieces narrower than a millionth of where they lie are merged into
    // their neighbours (tanh-sinh needs room for its abscissas); a whole
    // interval that narrow is taken by Gauss-Kronrod.
    auto apart = [](double a, double b) { return b - a > 1e-6 * std::max(std::fabs(a), std::fabs(b)); };
    std::vector<double> pts{lo};
    std::sort(splits.begin(), splits.end());
    for (double s : splits)
        if (lo < s && s < hi && apart(pts.back(), s)) pts.push_back(s);
    if (pts.size() > 1 && !apart(pts.back(), hi)) pts.back() = hi;
    else pts.push_back(hi);
    double sum = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const double a = pts[i], b = pts[i + 1];
        if (std::isinf(a) && std::isinf(b)) sum += bq::sinh_sinh<double>().integrate(pdf);
        else if (std::isinf(a) || std::isinf(b)) sum += bq::exp_sinh<double>().integrate(pdf, a, b);
        else if (!apart(a, b)) sum += bq::gauss_kronrod<double, 61>::integrate(pdf, a, b, 15, 1e-12);
        else {
            // From 0, where tanh-sinh's abscissas next to the end never round
            // onto it.
            Fn shifted = [&](double u) { return pdf(a + u); };
            sum += bq::tanh_sinh<double>().integrate(shifted, 0.0, b - a);
        }
    }
    return sum;
}

// A continuous distribution: its call (X first), its density inside the
// support [lo, hi], and the points where the density is not smooth or
// where most of its mass lies, to split the integrals at.
struct Continuous {
    std::string call;
    Fn pdf;
    double lo, hi;
    std::vector<double> splits;
    double Chance(double a, double b) const {
        a = std::max(a, lo);
        b = std::min(b, hi);
        if (!(a < b)) return 0;
        Fn inside = [this](double x) { return x <= lo || x >= hi ? 0.0 : pdf(x); };
        return Integrate(inside, a, b, splits);
    }
};

template <class Dist>
Continuous FromBoost(const std::string& call, const Dist& d, std::vector<double> splits = {}) {
    const auto range = bm::support(d);
    for (double p : {1e-6, 1e-3, 0.05, 0.25, 0.5, 0.75, 0.95, 0.999, 1 - 1e-6}) splits.push_back(bm::quantile(d, p));
    double lo = range.first, hi = range.second;
    // Boost gives the largest double for an unbounded side.
    if (lo <= -std::numeric_limits<double>::max()) lo = -IEEE_INF;
    if (hi >= std::numeric_limits<double>::max()) hi = IEEE_INF;
    splits.push_back(lo);
    splits.push_back(hi);
    return {call, [d](double x) { return bm::pdf(d, x); }, lo, hi, splits};
}

// A discrete distribution: its call, its mass function on the whole
// numbers of [lo, hi] (hi may be infinite).
struct Discrete {
    std::string call;
    Fn pmf;
    double lo, hi;
    // The sum of the mass over the whole numbers n with a <= n < b; on an
    // unbounded side the sum runs until the terms have fallen below 1e-20
    // of the largest.
    double Chance(double a, double b) const {
        double first = std::max(std::ceil(a), lo), last = std::min(std::ceil(b) - 1, hi);
        double sum = 0, largest = 0;
        for (double n = first; n <= last && n < first + 1e7; n += 1) {
            const double p = pmf(n);
            sum += p;
            largest = std::max(largest, p);
            if (std::isinf(last) && largest > 0 && p < 1e-20 * largest && n > first + 10) break;
        }
        return sum;
    }
};

// Sets of thresholds: open ends, whole and fractional, and two around the
// mass of the distribution (at the increasing values of `around`), one open
// and one closed, which leaves the mass outside it out.
std::vector<std::vector<double>> ThresholdSets(const std::vector<double>& around) {
    std::vector<std::vector<double>> sets = {
        {-IEEE_INF, IEEE_INF},
        {-IEEE_INF, -1, 0, 1, 2, 3, 5, 10, IEEE_INF},
        {-IEEE_INF, -0.5, 0.25, 0.5, 1.5, 2.5, 7.5, IEEE_INF},
        {0, 1, 2, IEEE_INF},
        {-IEEE_INF, 0, 1},
    };
    std::vector<double> mid{-IEEE_INF};
    for (double v : around)
        if (v > mid.back()) mid.push_back(v);
    mid.push_back(IEEE_INF);
    sets.push_back(mid);
    if (mid.size() > 3) sets.push_back(std::vector<double>(mid.begin() + 1, mid.end() - 1));
    return sets;
}

// v to three significant figures, so thresholds read as a host would write
// them.
double Figures3(double v) {
    if (v == 0 || !std::isfinite(v)) return v;
    const double scale = std::pow(10, std::floor(std::log10(std::fabs(v))) - 2);
    return std::round(v / scale) * scale;
}

// ---- The sweep -----------------------------------------------------------------------------

class DistSweepTest : public DistIntervalsTest {
protected:
    // Each set of thresholds for the distribution: the row's chance of each
    // interval against the oracle's.
    template <class D>
    void Sweep(const D& d, const std::vector<double>& around) {
        for (const std::vector<double>& th : ThresholdSets(around)) {
            std::vector<double> expect;
            double total = 0;
            for (size_t i = 0; i + 1 < th.size(); ++i) {
                expect.push_back(d.Chance(th[i], th[i + 1]));
                total += expect.back();
            }
            // Thresholds that hold no mass make a row of zeros, which a node
            // without parents refuses.
            if (total < 1e-6) continue;
            // A table row sums to 1: mass outside the thresholds is left out.
            for (double& e : expect) e /= total;
            std::string error;
            const std::vector<double> got = Row(d.call, Lib(th), error);
            ASSERT_EQ(error, "") << d.call << " over " << Show(th);
            ASSERT_EQ(got.size(), expect.size());
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR(got[i], expect[i], 1e-6) << d.call << " over " << Show(th) << " interval " << i;
        }
    }
    template <class Dist>
    void SweepBoost(const std::string& call, const Dist& dist, std::vector<double> splits = {}) {
        std::vector<double> around;
        for (double p : {0.1, 0.25, 0.5, 0.75, 0.9}) around.push_back(Figures3(bm::quantile(dist, p)));
        Sweep(FromBoost(call, dist, splits), around);
    }
};

TEST_F(DistSweepTest, ContinuousDistributionsMatchTheirDensities) {
    SweepBoost("UniformDist(X, -0.5, 2)", bm::uniform(-0.5, 2));
    SweepBoost("UniformDist(X, 3, 3.001)", bm::uniform(3, 3.001));
    SweepBoost("TriangularDist(X, 1, 2)", bm::triangular(-1, 1, 3), {1});
    SweepBoost("Triangular3Dist(X, 1, 0.5, 3)", bm::triangular(0.5, 1, 4), {1});
    SweepBoost("Triangular3Dist(X, 1, 0, 2)", bm::triangular(1, 1, 3), {1});
    SweepBoost("TriangularEnd3Dist(X, 0, 0, 2)", bm::triangular(0, 0, 2), {0});
    SweepBoost("TriangularEnd3Dist(X, 1.5, -1, 2)", bm::triangular(-1, 1.5, 2), {1.5});
    SweepBoost("NormalDist(X, 0, 1)", bm::normal(0, 1));
    SweepBoost("NormalDist(X, 2.5, 0.01)", bm::normal(2.5, 0.01));
    SweepBoost("NormalDist(X, -3, 100)", bm::normal(-3, 100));
    SweepBoost("LognormalDist(X, 0, 1)", bm::lognormal(0, 1));
    SweepBoost("LognormalDist(X, 2, 0.1)", bm::lognormal(2, 0.1));
    SweepBoost("LognormalDist(X, -1, 3)", bm::lognormal(-1, 3));
    SweepBoost("GammaDist(X, 2, 1)", bm::gamma_distribution<>(2, 1));
    SweepBoost("GammaDist(X, 0.5, 2)", bm::gamma_distribution<>(0.5, 2));
    SweepBoost("GammaDist(X, 0.1, 10)", bm::gamma_distribution<>(0.1, 10));
    SweepBoost("GammaDist(X, 1000, 1)", bm::gamma_distribution<>(1000, 1));
    SweepBoost("GammaDist(X, 1e5, 0.001)", bm::gamma_distribution<>(1e5, 0.001));
    SweepBoost("WeibullDist(X, 0.5, 2)", bm::weibull(0.5, 2));
    SweepBoost("WeibullDist(X, 3, 1)", bm::weibull(3, 1));
    SweepBoost("BetaDist(X, 0.5, 0.5)", bm::beta_distribution<>(0.5, 0.5));
    SweepBoost("BetaDist(X, 1, 1)", bm::beta_distribution<>(1, 1));
    SweepBoost("BetaDist(X, 2, 5)", bm::beta_distribution<>(2, 5));
    SweepBoost("BetaDist(X, 1000, 1000)", bm::beta_distribution<>(1000, 1000));
    {
        // Beta4 moves the beta distribution to [lo, hi]; the PERT form takes
        // the shapes 1 + 4 (mode - lo) / (hi - lo) and 1 + 4 (hi - mode) /
        // (hi - lo).
        const bm::beta_distribution<> b23(2, 3), b24(2, 4);
        const Continuous beta4{"Beta4Dist(X, 2, 3, -1, 4)", [b23](double x) { return bm::pdf(b23, (x + 1) / 5) / 5; },
                               -1, 4, {-1, 4, 0.5, 1, 2}};
        Sweep(beta4, {0, 0.5, 1, 1.5, 2.5});
        const Continuous pert{"BetaPertDist(X, 0, 1, 4)", [b24](double x) { return bm::pdf(b24, x / 4) / 4; }, 0, 4,
                              {0, 4, 1, 1.5, 2}};
        Sweep(pert, {0.5, 1, 1.5, 2, 3});
    }
    SweepBoost("ExponentialDist(X, 0.5)", bm::exponential(0.5));
    SweepBoost("ExponentialDist(X, 0.001)", bm::exponential(0.001));
    SweepBoost("LaplaceDist(X, 1, 2)", bm::laplace(1, 2), {1});
    SweepBoost("LogisticDist(X, 0, 0.5)", bm::logistic(0, 0.5));
    SweepBoost("ExtremeValueDist(X, 1, 2)", bm::extreme_value(1, 2));
    SweepBoost("ParetoDist(X, 3, 1)", bm::pareto(1, 3));
    SweepBoost("ParetoDist(X, 0.5, 2)", bm::pareto(2, 0.5));
    {
        // Levy: loc plus an inverse gamma of shape 1/2 and scale s/2.
        const double loc = 0.5, sc = 2;
        const bm::inverse_gamma ig(0.5, sc / 2);
        std::vector<double> splits{loc}, around;
        for (double p : {1e-6, 1e-3, 0.1, 0.25, 0.5, 0.75, 0.9, 0.999}) splits.push_back(loc + bm::quantile(ig, p));
        for (double p : {0.1, 0.25, 0.5, 0.75, 0.9}) around.push_back(loc + bm::quantile(ig, p));
        const Continuous levy{"LevyDist(X, 0.5, 2)",
                              [=](double x) {
                                  // Next to loc the exponential vanishes first.
                                  const double d = x - loc, e = std::exp(-sc / (2 * d));
                                  return e == 0 ? 0.0 : std::sqrt(sc / (2 * M_PI)) * e / (d * std::sqrt(d));
                              },
                              loc, IEEE_INF, splits};
        Sweep(levy, around);
    }
    SweepBoost("CauchyDist(X, 0, 1)", bm::cauchy(0, 1));
    SweepBoost("CauchyDist(X, 3, 0.1)", bm::cauchy(3, 0.1));
    SweepBoost("ChiSquareDist(X, 1)", bm::chi_squared(1));
    SweepBoost("ChiSquareDist(X, 2)", bm::chi_squared(2));
    SweepBoost("ChiSquareDist(X, 2000)", bm::chi_squared(2000));
    SweepBoost("StudentTDist(X, 1)", bm::students_t(1));
    SweepBoost("StudentTDist(X, 3.5)", bm::students_t(3.5));
    SweepBoost("StudentTDist(X, 1e6)", bm::students_t(1e6));
    SweepBoost("FDist(X, 2, 2)", bm::fisher_f(2, 2));
    SweepBoost("FDist(X, 1, 1)", bm::fisher_f(1, 1));
    SweepBoost("FDist(X, 5, 1000)", bm::fisher_f(5, 1000));
    SweepBoost("FDist(X, 1000, 1000)", bm::fisher_f(1000, 1000));
}

TEST_F(DistSweepTest, DiscreteDistributionsMatchTheirMassFunctions) {
    auto at = [](double v) { return [v](double n) { return n == v ? 1.0 : 0.0; }; };
    auto poisson = [](double lambda) {
        return [lambda](double n) { return bm::pdf(bm::poisson(lambda), n); };
    };
    auto binomial = [](double n, double p) {
        return [n, p](double k) { return bm::pdf(bm::binomial(n, p), k); };
    };
    auto negBinomial = [](double r, double p) {
        return [r, p](double k) { return bm::pdf(bm::negative_binomial(r, p), k); };
    };
    auto hypergeometric = [](unsigned n, unsigned k, unsigned total) {
        return [=](double j) { return bm::pdf(bm::hypergeometric_distribution<>(k, n, total), (unsigned)j); };
    };
    auto geometric = [](double p) { return [p](double k) { return p * std::pow(1 - p, k); }; };
    auto logarithmic = [](double p) { return [p](double k) { return -std::pow(p, k) / (k * std::log1p(-p)); }; };
    const Discrete cases[] = {
        {"PoissonDist(X, 4)", poisson(4), 0, IEEE_INF},
        {"PoissonDist(X, 0.001)", poisson(0.001), 0, IEEE_INF},
        {"PoissonDist(X, 2)", poisson(2), 0, IEEE_INF},
        {"PoissonDist(X, 1000)", poisson(1000), 0, IEEE_INF},
        {"PoissonDist(X, 100000)", poisson(1e5), 0, IEEE_INF},
        {"BinomialDist(X, 4, 0.3)", binomial(4, 0.3), 0, 4},
        {"BinomialDist(X, 10, 0)", at(0), 0, 10},
        {"BinomialDist(X, 10, 1)", at(10), 0, 10},
        {"BinomialDist(X, 0, 0.5)", at(0), 0, 0},
        {"BinomialDist(X, 1000, 0.5)", binomial(1000, 0.5), 0, 1000},
        {"NegBinomialDist(X, 3, 0.4)", negBinomial(3, 0.4), 0, IEEE_INF},
        {"NegBinomialDist(X, 1, 1)", at(0), 0, IEEE_INF},
        {"NegBinomialDist(X, 0, 0.5)", at(0), 0, IEEE_INF},
        {"NegBinomialDist(X, 50, 0.9)", negBinomial(50, 0.9), 0, IEEE_INF},
        {"GeometricDist(X, 0.3)", geometric(0.3), 0, IEEE_INF},
        {"GeometricDist(X, 1)", at(0), 0, IEEE_INF},
        {"GeometricDist(X, 0.001)", geometric(0.001), 0, IEEE_INF},
        {"LogarithmicDist(X, 0.5)", logarithmic(0.5), 1, IEEE_INF},
        {"LogarithmicDist(X, 0.999)", logarithmic(0.999), 1, IEEE_INF},
        {"LogarithmicDist(X, 1e-6)", logarithmic(1e-6), 1, IEEE_INF},
        {"HypergeometricDist(X, 5, 4, 10)", hypergeometric(5, 4, 10), 0, 4},
        {"HypergeometricDist(X, 8, 4, 10)", hypergeometric(8, 4, 10), 2, 4},
        {"HypergeometricDist(X, 0, 3, 10)", at(0), 0, 0},
        {"HypergeometricDist(X, 10, 3, 10)", at(3), 3, 3},
        {"HypergeometricDist(X, 500, 300, 1000)", hypergeometric(500, 300, 1000), 0, 300},
        {"DiscUniformDist(X, -2, 3)", [](double) { return 1.0 / 6; }, -2, 3},
        {"DiscUniformDist(X, 4, 4)", at(4), 4, 4},
        {"SingleDist(X, 2)", at(2), 2, 2},
        {"SingleDist(X, -1)", at(-1), -1, -1},
    };
    for (const Discrete& d : cases) {
        // Around the mass: the whole numbers at its quartiles, and halves
        // beside them.
        std::vector<double> around;
        double sum = 0;
        const double stop = std::isinf(d.hi) ? d.lo + 1e6 : d.hi;
        for (double n = d.lo, q = 0.25; n <= stop && q < 1; n += 1) {
            sum += d.pmf(n);
            while (q < 1 && sum >= q) {
                around.push_back(n - 0.5);
                around.push_back(n);
                around.push_back(n + 1);
                q += 0.25;
            }
        }
        std::sort(around.begin(), around.end());
        around.erase(std::unique(around.begin(), around.end()), around.end());
        Sweep(d, around);
    }
}
// ---- The rows the faults were seen in ----------------------------------------------------

// Open top intervals, where the incomplete gamma fraction and the F
// distribution's d1 x overflowed at the library's infinity; whole-number
// thresholds, where every discrete distribution gave P(lo < N <= hi) in
// place of P(lo <= N < hi); fractional ones, which the discrete cumulative
// forms refused; and shapes of some hundreds and more, where the gamma
// series and fraction gave up after 100 rounds.
TEST_F(DistIntervalsTest, RowsTheFaultsWereSeenIn) {
    const double e = std::exp(1.0);
    Expect("GammaDist(X, 2, 1)", {0, 1, IEEE_INF}, {1 - 2 / e, 2 / e});
    Expect("GammaDist(X, 0.5, 2)", {0, 1, IEEE_INF}, {std::erf(std::sqrt(0.5)), std::erfc(std::sqrt(0.5))});
    Expect("ChiSquareDist(X, 2)", {0, 1, IEEE_INF}, {1 - std::exp(-0.5), std::exp(-0.5)});
    Expect("FDist(X, 2, 2)", {0, 1, IEEE_INF}, {0.5, 0.5});
    const double below4 = std::exp(-4.0) * (1 + 4 + 8 + 32.0 / 3);
    Expect("PoissonDist(X, 4)", {-0.5, 3.5, IEEE_INF}, {below4, 1 - below4});
    const double e2 = std::exp(-2.0);
    Expect("PoissonDist(X, 2)", {-IEEE_INF, 0, 1, 2, IEEE_INF}, {0, e2, 2 * e2, 1 - 3 * e2});
    Expect("BinomialDist(X, 4, 0.3)", {-IEEE_INF, 0.5, 1.5, 2.5, IEEE_INF}, {0.2401, 0.4116, 0.2646, 0.0837});
    Expect("BinomialDist(X, 4, 0.3)", {0, 1, 2, 3, 4, 5}, {0.2401, 0.4116, 0.2646, 0.0756, 0.0081});
    Expect("NegBinomialDist(X, 2, 0.5)", {0, 1, 2.5, IEEE_INF}, {0.25, 0.25 + 0.1875, 1 - 0.6875});
    Expect("GeometricDist(X, 0.5)", {-IEEE_INF, 0, 1, 1.5, IEEE_INF}, {0, 0.5, 0.25, 0.25});
    Expect("LogarithmicDist(X, 0.5)", {-IEEE_INF, 1, 2, 2.5, IEEE_INF},
           {0, 0.5 / std::log(2.0), 0.125 / std::log(2.0), 1 - 0.625 / std::log(2.0)});
    // A Bernoulli child is a truth value: two intervals.  (Its probability
    // is written as a sum here, which the reader types as a real.)
    Expect("BernoulliDist(X, 0.25 + 0)", {-IEEE_INF, 0.5, IEEE_INF}, {0.75, 0.25});
    Expect("BernoulliDist(X, 0.25 + 0)", {0, 1, 2}, {0.75, 0.25});
    Expect("BernoulliDist(X, 0.25 + 0)", {-IEEE_INF, 1, IEEE_INF}, {0.75, 0.25});
    Expect("BernoulliDist(X, 0.25 + 0)", {-0.5, 0, IEEE_INF}, {0, 1});
    Expect("BernoulliDist(X, 0 + 0)", {-IEEE_INF, 0.5, IEEE_INF}, {1, 0});
    Expect("BernoulliDist(X, 1 + 0)", {-IEEE_INF, 1, IEEE_INF}, {0, 1});
    Expect("DiscUniformDist(X, 1, 4)", {-IEEE_INF, 1, 2.5, 4, IEEE_INF}, {0, 0.5, 0.25, 0.25});
    Expect("SingleDist(X, 2)", {0, 2, 4}, {0, 1});
    for (double a : {330.0, 400.0, 1000.0, 1e4, 1e6}) {
        const std::string shape = std::to_string(a);
        Expect("GammaDist(X, " + shape + ", 1)", {-IEEE_INF, a, IEEE_INF}, {bm::gamma_p(a, a), bm::gamma_q(a, a)});
        // P(N < a) for a Poisson count of mean a is Q(a, a).
        Expect("PoissonDist(X, " + shape + ")", {-IEEE_INF, a, IEEE_INF}, {bm::gamma_q(a, a), bm::gamma_p(a, a)});
    }
    EXPECT_NEAR(bm::gamma_p(1000.0, 1000.0), 0.5042, 1e-4);
}

// Every cumulative form is 1 at the library's infinity and at the IEEE one
// (and beyond the library's, in between), and 0 at their negatives, with
// valid parameters however extreme: the limits, not formulas that overflow
// or fall short at a finite stand-in.
TEST_F(DistIntervalsTest, CumulativeFormsReachTheirLimitsAtInfinity) {
    using Cum = std::function<double(double)>;
    const std::vector<std::pair<std::string, Cum>> forms = {
        {"Uniform", [](double x) { return CumUniformDist(x, -1e308, 1e308); }},
        {"Triangular", [](double x) { return CumTriangularDist(x, 1e307, 1e307); }},
        {"Triangular3", [](double x) { return CumTriangular3Dist(x, 0, 1e308, 1e308); }},
        {"TriangularEnd3", [](double x) { return CumTriangularEnd3Dist(x, 0, -1e308, 1e308); }},
        {"Normal", [](double x) { return CumNormalDist(x, 0, 1e308); }},
        {"Lognormal", [](double x) { return CumLognormalDist(x, 0, 1000); }},
        {"Gamma", [](double x) { return CumGammaDist(x, 2, 1); }},
        {"Gamma small scale", [](double x) { return CumGammaDist(x, 0.5, 1e-3); }},
        {"Gamma huge scale", [](double x) { return CumGammaDist(x, 2, 1e300); }},
        {"Weibull", [](double x) { return CumWeibullDist(x, 0.001, 1); }},
        {"Beta", [](double x) { return CumBetaDist(x, 0.5, 0.5); }},
        {"Beta4", [](double x) { return CumBeta4Dist(x, 2, 3, -1e308, 1e308); }},
        {"BetaPert", [](double x) { return CumBetaPertDist(x, -1, 0, 1); }},
        {"Exponential", [](double x) { return CumExponentialDist(x, 1e-305); }},
        {"Laplace", [](double x) { return CumLaplaceDist(x, 0, 1e305); }},
        {"Logistic", [](double x) { return CumLogisticDist(x, 0, 1e305); }},
        {"ExtremeValue", [](double x) { return CumExtremeValueDist(x, 0, 1e305); }},
        {"Pareto", [](double x) { return CumParetoDist(x, 0.001, 1); }},
        {"Levy", [](double x) { return CumLevyDist(x, 0, 1e305); }},
        {"Cauchy", [](double x) { return CumCauchyDist(x, 0, 1e305); }},
        {"ChiSquare", [](double x) { return CumChiSquareDist(x, 2); }},
        {"StudentT", [](double x) { return CumStudentTDist(x, 0.5); }},
        {"F", [](double x) { return CumFDist(x, 2, 2); }},
        {"F tiny", [](double x) { return CumFDist(x, 1e-3, 1e3); }},
        {"Single", [](double x) { return CumSingleDist(x, 2); }},
        {"Bernoulli", [](double x) { return CumBernoulliDist(x, 0.3); }},
        {"DiscUniform", [](double x) { return CumDiscUniformDist(x, -5, 5); }},
        {"Binomial", [](double x) { return CumBinomialDist(x, 10, 0.3); }},
        {"Poisson", [](double x) { return CumPoissonDist(x, 4); }},
        {"Poisson large", [](double x) { return CumPoissonDist(x, 1e6); }},
        {"NegBinomial", [](double x) { return CumNegBinomialDist(x, 3, 0.4); }},
        {"Geometric", [](double x) { return CumGeometricDist(x, 1e-300); }},
        {"Logarithmic", [](double x) { return CumLogarithmicDist(x, 0.999); }},
    };
    const double between = std::nextafter(inf, IEEE_INF);
    for (const auto& [name, cum] : forms) {
        for (double top : {inf, between, IEEE_INF}) EXPECT_EQ(cum(top), 1.0) << name << " at " << top;
        for (double bottom : {-inf, -between, -IEEE_INF}) EXPECT_EQ(cum(bottom), 0.0) << name << " at " << bottom;
    }
    // The predicate itself: the library's infinity and anything beyond it,
    // never NaN, the largest real below it, or the other special values.
    EXPECT_TRUE(IsPosInfinity_hv(inf) && IsPosInfinity_hv(between) && IsPosInfinity_hv(IEEE_INF));
    EXPECT_TRUE(IsNegInfinity_hv(-inf) && IsNegInfinity_hv(-between) && IsNegInfinity_hv(-IEEE_INF));
    EXPECT_FALSE(IsInfinity_hv(std::nextafter(inf, 0.0)) || IsInfinity_hv(std::nextafter(-inf, 0.0)));
    EXPECT_FALSE(IsInfinity_hv(std::numeric_limits<double>::quiet_NaN()) || IsInfinity_hv(0.0));
    for (double special : {UndefDbl_hv, BadDbl_hv, ImpossDbl_hv, WildDbl_hv, MinRealDbl_hv})
        EXPECT_FALSE(IsInfinity_hv(special)) << special;
    EXPECT_TRUE(IsPosInfinity_hv(InfinityFloat_hv) && IsNegInfinity_hv(NegInfinityFloat_hv));
    EXPECT_TRUE(IsPosInfinity_hv(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(IsInfinity_hv(std::nextafter(InfinityFloat_hv, 0.0f)) || IsInfinity_hv(UndefFloat_hv));
}

// The incomplete gamma and beta functions to ten digits, relative, for
// shapes up to a million, about their means where the series and fractions
// take longest, against Boost.Math's.
TEST_F(DistIntervalsTest, IncompleteGammaAndBetaForLargeShapes) {
    for (double a : {0.5, 3.0, 30.0, 330.0, 400.0, 1000.0, 1e4, 1e5, 1e6}) {
        const double sd = std::sqrt(a);
        for (double z : {-8.0, -3.0, -1.0, -0.3, 0.0, 0.3, 1.0, 3.0, 8.0}) {
            const double x = a + z * sd;
            if (!(x > 0)) continue;
            const double p = GammaInc_hv(a, x), q = GammaIncCompl_hv(a, x);
            const double bp = bm::gamma_p(a, x), bq = bm::gamma_q(a, x);
            EXPECT_NEAR(p, bp, 1e-10 * bp + 1e-300) << "P(" << a << ", " << x << ")";
            EXPECT_NEAR(q, bq, 1e-10 * bq + 1e-300) << "Q(" << a << ", " << x << ")";
        }
    }
    for (double a : {0.5, 10.0, 1000.0, 1e5, 1e6})
        for (double b : {0.5, 10.0, 1000.0, 1e5, 1e6}) {
            const double s = a + b, mean = a / s, sd = std::sqrt(a * b / (s + 1)) / s;
            for (double z : {-5.0, -2.0, -0.5, 0.0, 0.5, 2.0, 5.0}) {
                const double x = mean + z * sd;
                if (!(x > 0 && x < 1)) continue;
                const double v = BetaIncomplete_hv(a, b, x), ref = bm::ibeta(a, b, x);
                EXPECT_NEAR(v, ref, 1e-10 * ref + 1e-300) << "I(" << a << ", " << b << ", " << x << ")";
            }
        }
}


// ---- Far tails ---------------------------------------------------------------------------------
// Rows of distributions whose mass lies far below or far above the
// thresholds, against Boost.Math's distribution functions in long double
// (whose range reaches 1e-4951): each interval's chance from the tail it
// lies in, the row normalised.  Cells are compared relative to their own
// size, so that the proportions of the small ones count too.

using LD = long double;

struct FarCase {
    std::string call;
    std::vector<double> thresholds;
    std::function<LD(LD lo, LD hi)> chance;   // P(lo <= X < hi)
};

// The chance of [lo, hi) from the cumulative form and its complement in
// long double, on the side of the median each end lies.
template <class Dist>
std::function<LD(LD, LD)> TailChance(const Dist& d, bool whole = false) {
    return [d, whole](LD lo, LD hi) -> LD {
        // A whole-number distribution counts the whole numbers below hi.
        auto end = [whole](LD t) { return whole ? std::ceil(t) - 1 : t; };
        auto F = [&](LD x) -> LD {
            if (std::isinf(x)) return x > 0 ? 1 : 0;
            const auto r = bm::support(d);
            if (x < r.first) return 0;
            if (x >= r.second) return 1;
            return bm::cdf(d, x);
        };
        auto S = [&](LD x) -> LD {
            if (std::isinf(x)) return x > 0 ? 0 : 1;
            const auto r = bm::support(d);
            if (x < r.first) return 1;
            if (x >= r.second) return 0;
            return bm::cdf(bm::complement(d, x));
        };
        const LD a = end(lo), b = end(hi);
        if (F(a) > 0.5L) return S(a) - S(b);
        return F(b) - F(a);
    };
}

// The chance of [lo, hi) for a distribution of whole numbers from its mass
// in logarithms, summed in long double over the whole numbers from `first`
// on (an open top: until the terms no longer count).
std::function<LD(LD, LD)> MassChance(std::function<LD(LD)> lnMass, LD first) {
    return [lnMass, first](LD lo, LD hi) -> LD {
        LD sum = 0;
        const LD from = std::max(std::ceil(lo), first), to = std::ceil(hi) - 1;
        for (LD n = from; n <= to && n < from + 1e6L; n += 1) {
            const LD t = std::exp(lnMass(n));
            sum += t;
            if (std::isinf(to) && t < sum * 1e-30L && n > from + 10) break;
        }
        return sum;
    };
}

LD LnChooseL(LD n, LD k) { return std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1); }

std::function<LD(LD)> HypergeometricLnMass(LD n, LD k, LD total) {
    return [=](LD x) -> LD {
        if (x < 0 || x > n || x > k || x < n - (total - k)) return -INFINITY;
        return LnChooseL(k, x) + LnChooseL(total - k, n - x) - LnChooseL(total, n);
    };
}

std::function<LD(LD)> LogarithmicLnMass(LD p) {
    return [=](LD x) -> LD { return x < 1 ? -INFINITY : x * std::log(p) - std::log(x) - std::log(-std::log1p(-p)); };
}

class FarTailTest : public DistIntervalsTest {
protected:
    void Check(const FarCase& c) {
        std::vector<LD> expect;
        LD total = 0;
        for (size_t i = 0; i + 1 < c.thresholds.size(); ++i) {
            expect.push_back(c.chance(c.thresholds[i], c.thresholds[i + 1]));
            total += expect.back();
        }
        ASSERT_GT(total, 0) << c.call << ": the oracle's row is all zero";
        std::string error;
        const std::vector<double> got = Row(c.call, Lib(c.thresholds), error);
        ASSERT_EQ(error, "") << c.call;
        ASSERT_EQ(got.size(), expect.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const double e = (double)(expect[i] / total);
            // A cell below the float range is stored at its smallest values
            // (a chance that is not zero stays possible).
            if (e < 1e-25) {
                EXPECT_LT(got[i], 1e-25) << c.call << " interval " << i;
                if (expect[i] > 0) {
                    EXPECT_GT(got[i], 0) << c.call << " interval " << i << " became impossible";
                }
            } else
                EXPECT_NEAR(got[i], e, 2e-6 * e) << c.call << " over " << Show(c.thresholds) << " interval " << i;
        }
    }
};

TEST_F(FarTailTest, RowsKeepTheirProportionsHoweverFarTheMassLies) {
    const std::vector<double> t{0, 1, 2, 4, 8};
    const double inf = IEEE_INF;
    const std::vector<FarCase> cases = {
        // The rows of the report: means 9 to 100 deviations below, and above.
        {"NormalDist(X, -9, 1)", t, TailChance(bm::normal_distribution<LD>(-9, 1))},
        {"NormalDist(X, -12, 1)", t, TailChance(bm::normal_distribution<LD>(-12, 1))},
        {"NormalDist(X, -30, 1)", t, TailChance(bm::normal_distribution<LD>(-30, 1))},
        {"NormalDist(X, -100, 1)", t, TailChance(bm::normal_distribution<LD>(-100, 1))},
        {"NormalDist(X, 30, 1)", t, TailChance(bm::normal_distribution<LD>(30, 1))},
        {"NormalDist(X, 100, 1)", t, TailChance(bm::normal_distribution<LD>(100, 1))},
        {"NormalDist(X, 0, 1)", {-inf, 0, 5, 8, 10, 20, inf}, TailChance(bm::normal_distribution<LD>(0, 1))},
        {"LognormalDist(X, -50, 1)", t, TailChance(bm::lognormal_distribution<LD>(-50, 1))},
        {"LognormalDist(X, 10, 0.1)", t, TailChance(bm::lognormal_distribution<LD>(10, 0.1))},
        {"GammaDist(X, 1, 0.01)", t, TailChance(bm::gamma_distribution<LD>(1, 0.01))},
        {"GammaDist(X, 1000, 1)", t, TailChance(bm::gamma_distribution<LD>(1000, 1))},
        {"GammaDist(X, 3, 0.005)", t, TailChance(bm::gamma_distribution<LD>(3, 0.005))},
        {"ChiSquareDist(X, 2000)", t, TailChance(bm::chi_squared_distribution<LD>(2000))},
        {"ChiSquareDist(X, 1)", {0, 100, 200, 400, inf}, TailChance(bm::chi_squared_distribution<LD>(1))},
        {"WeibullDist(X, 2, 0.1)", t, TailChance(bm::weibull_distribution<LD>(2, 0.1))},
        {"WeibullDist(X, 50, 100)", t, TailChance(bm::weibull_distribution<LD>(50, 100))},
        {"ExponentialDist(X, 100)", t, TailChance(bm::exponential_distribution<LD>(100))},
        {"ExponentialDist(X, 1e-20)", t, TailChance(bm::exponential_distribution<LD>(1e-20))},
        {"LaplaceDist(X, -50, 1)", t, TailChance(bm::laplace_distribution<LD>(-50, 1))},
        {"LaplaceDist(X, -800, 1)", t, TailChance(bm::laplace_distribution<LD>(-800, 1))},
        {"LaplaceDist(X, 800, 1)", t, TailChance(bm::laplace_distribution<LD>(800, 1))},
        {"LogisticDist(X, -50, 1)", t, TailChance(bm::logistic_distribution<LD>(-50, 1))},
        {"LogisticDist(X, 800, 1)", t, TailChance(bm::logistic_distribution<LD>(800, 1))},
        {"ExtremeValueDist(X, -50, 1)", t, TailChance(bm::extreme_value_distribution<LD>(-50, 1))},
        {"ExtremeValueDist(X, 14, 2)", t, TailChance(bm::extreme_value_distribution<LD>(14, 2))},
        {"ParetoDist(X, 100, 0.01)", t, TailChance(bm::pareto_distribution<LD>(0.01, 100))},
        {"LevyDist(X, 0, 50000)", t, TailChance(bm::inverse_gamma_distribution<LD>(0.5, 25000))},
        {"CauchyDist(X, -1e5, 1)", t, TailChance(bm::cauchy_distribution<LD>(-1e5, 1))},
        {"StudentTDist(X, 3)", {100, 200, 400, 800, inf}, TailChance(bm::students_t_distribution<LD>(3))},
        {"StudentTDist(X, 1000)", {60, 70, 80, inf}, TailChance(bm::students_t_distribution<LD>(1000))},
        {"FDist(X, 1000, 1000)", {2, 3, 4, 8, inf}, TailChance(bm::fisher_f_distribution<LD>(1000, 1000))},
        {"BetaDist(X, 1000, 1)", {0, 0.1, 0.2, 0.5, 0.6}, TailChance(bm::beta_distribution<LD>(1000, 1))},
        {"BetaDist(X, 1, 1000)", {0, 0.1, 0.2, 0.5, 1}, TailChance(bm::beta_distribution<LD>(1, 1000))},
        {"Beta4Dist(X, 1000, 1, 0, 16)", t, [](LD lo, LD hi) {
             return TailChance(bm::beta_distribution<LD>(1000, 1))(lo / 16, hi / 16);
         }},
        {"BinomialDist(X, 1000, 0.999)", t, TailChance(bm::binomial_distribution<LD>(1000, 0.999), true)},
        {"BinomialDist(X, 1000, 0.0001)", t, TailChance(bm::binomial_distribution<LD>(1000, 0.0001), true)},
        {"PoissonDist(X, 1000)", t, TailChance(bm::poisson_distribution<LD>(1000), true)},
        {"PoissonDist(X, 0.001)", t, TailChance(bm::poisson_distribution<LD>(0.001), true)},
        {"NegBinomialDist(X, 1000, 0.01)", t, TailChance(bm::negative_binomial_distribution<LD>(1000, 0.01), true)},
        {"GeometricDist(X, 0.999)", t, TailChance(bm::geometric_distribution<LD>(0.999), true)},
        // Mass far above the thresholds, and far below them.
        {"HypergeometricDist(X, 1000, 1000, 2000)", t, MassChance(HypergeometricLnMass(1000, 1000, 2000), 0)},
        {"HypergeometricDist(X, 200, 200, 1000000)", {50, 100, 150, 200, 201},
         MassChance(HypergeometricLnMass(200, 200, 1000000), 0)},
        {"HypergeometricDist(X, 100, 200, 1000)", {-1, 0, 1, 60, 100},
         MassChance(HypergeometricLnMass(100, 200, 1000), 0)},
        {"LogarithmicDist(X, 0.001)", {200, 210, 220, 250, inf}, MassChance(LogarithmicLnMass(0.001L), 1)},
        {"LogarithmicDist(X, 0.5)", {1, 2, 1500, 1510, inf}, MassChance(LogarithmicLnMass(0.5L), 1)},
        // Tails whose formulas overflowed or underflowed a step before the
        // chances do: e^-z past 745 scales, (x / scale)^shape below 1e-308.
        {"ExtremeValueDist(X, -1000, 1)", t, TailChance(bm::extreme_value_distribution<LD>(-1000, 1))},
        {"WeibullDist(X, 2, 1e200)", t, TailChance(bm::weibull_distribution<LD>(2, 1e200))},
        {"ExponentialDist(X, 1e-320)", t, TailChance(bm::exponential_distribution<LD>(1e-320L))},
        // The other side of those above that had one side only.
        {"FDist(X, 1000, 1000)", {0, 0.1, 0.2, 0.3, 0.5}, TailChance(bm::fisher_f_distribution<LD>(1000, 1000))},
        {"NegBinomialDist(X, 1000, 0.999)", {0, 100, 200, 400, inf},
         TailChance(bm::negative_binomial_distribution<LD>(1000, 0.999L), true)},
        {"GeometricDist(X, 1e-9)", t, TailChance(bm::geometric_distribution<LD>(1e-9L), true)},
        {"BetaPertDist(X, 0, 15.9, 16)", t, [](LD lo, LD hi) {
             // Shapes 1 + 4 (mode - lo) / (hi - lo) and 1 + 4 (hi - mode) / (hi - lo).
             return TailChance(bm::beta_distribution<LD>(1 + 4 * 15.9L / 16, 1 + 4 * 0.1L / 16))(lo / 16, hi / 16);
         }},
    };
    for (const FarCase& c : cases) Check(c);
}

TEST_F(FarTailTest, ANormalMeanBeyondEveryRangeGivesItsNearestIntervalTheMass) {
    // 1000 deviations out the chances are beyond even long double: the row
    // is the interval next to the mass, as the tails' proportions give.
    for (const auto& [call, at] :
         std::vector<std::pair<std::string, int>>{{"NormalDist(X, -1000, 1)", 0}, {"NormalDist(X, 1000, 1)", 3}}) {
        std::string error;
        const std::vector<double> row = Row(call, {0, 1, 2, 4, 8}, error);
        ASSERT_EQ(error, "") << call;
        ASSERT_EQ(row.size(), 4u);
        // The others are possible still: the least a float table holds.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row[(size_t)i], i == at ? 1.0 : (double)FLT_MIN) << call << " interval " << i;
    }
    // An exponential tail keeps the same proportions however far out: a
    // logistic a million scales below gives [0, 1), [1, 2), [2, 4), [4, 8)
    // the shares (1 - 1/e) e^-lo, normalised.
    std::string error;
    const std::vector<double> row = Row("LogisticDist(X, -1e6, 1)", {0, 1, 2, 4, 8}, error);
    ASSERT_EQ(error, "");
    const double ends[] = {0, 1, 2, 4, 8};
    double expect[4], total = 0;
    for (int i = 0; i < 4; ++i) total += expect[i] = std::exp(-ends[i]) - std::exp(-ends[i + 1]);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(row[(size_t)i], expect[i] / total, 1e-6) << "interval " << i;
}

TEST_F(FarTailTest, RowsWithNoMassAtAllAreReported) {
    // A parent whose second state moves all the mass above the thresholds'
    // top: that row is truly all zero, made uniform, and the host is told.
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* x = NewNode_bn("X", 0, net);
    const double levels[] = {0, 1, 2};
    SetNodeLevels_bn(x, 2, levels);
    AddLink_bn(a, x);
    SetNodeEquation_bn(x, "P(X|A) = A == 0 ? UniformDist(X, 0, 2) : UniformDist(X, 10, 20)");
    ClearErrors_hv(env, XXX_ERR);
    EquationToTable_bn(x, 1, 0, 0);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(LastReportNumber(), -3809);
    const float* p = GetNodeProbs_bn(x, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p[0], 0.5f);
    EXPECT_FLOAT_EQ(p[2], 0.5f);
    EXPECT_FLOAT_EQ(p[3], 0.5f);
}

TEST_F(FarTailTest, TailsBeyondEvenTheLogarithmsRangeGiveTheNearestIntervalTheMass) {
    // e^-z, (x / scale)^shape and z^2 overflow here: the tails are e^(-huge)
    // with huge beyond the double range, and two of them differ by e^(e^700)
    // at least, so the interval next to the mass has it all; the others are
    // possible still.
    const std::vector<std::pair<std::string, int>> cases = {
        {"ExtremeValueDist(X, 1000, 1)", 3},     // lower tail e^(-e^1000)
        {"WeibullDist(X, 150, 0.5)", 0},         // upper tail e^(-(2x)^150)
        {"WeibullDist(X, 1000, 0.01)", 0},       // (100 x)^1000 overflows
        {"NormalDist(X, 100, 1e-160)", 3},       // z^2 overflows
        {"NormalDist(X, -100, 1e-160)", 0},
    };
    for (const auto& [call, at] : cases) {
        std::string error;
        const std::vector<double> row = Row(call, {0, 1, 2, 4, 8}, error);
        ASSERT_EQ(error, "") << call;
        ASSERT_EQ(row.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row[(size_t)i], i == at ? 1.0 : (double)FLT_MIN) << call << " interval " << i;
    }
    // Where the support ends the chance is 0, not just small.
    std::string error;
    const std::vector<double> row = Row("WeibullDist(X, 1000, 0.01)", {-2, -1, 0, 1, 2}, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(row, (std::vector<double>{0, 0, 1, FLT_MIN}));
}

// Heavy tails far out: the chance of an interval 10^k scales out is a
// difference of two tails that agree to k digits.  Against the density
// integrated in long double.
TEST_F(FarTailTest, HeavyTailsFarOutKeepEveryDigit) {
    auto integrate = [](std::function<LD(LD)> pdf, LD a, LD b) {
        return bq::gauss_kronrod<LD, 61>::integrate(pdf, a, b, 10, 1e-16L);
    };
    struct Heavy {
        std::string call;
        std::vector<double> thresholds;
        std::function<LD(LD)> pdf;
    };
    const LD pi = 3.141592653589793238462643383279503L;
    std::vector<Heavy> cases;
    for (LD loc : {-1e6L, -1e9L, -1e12L, 1e12L}) {
        std::ostringstream call;
        call << "CauchyDist(X, " << (double)loc << ", 1)";
        cases.push_back({call.str(), {0, 1, 2, 4, 8}, [=](LD x) { return 1 / (pi * (1 + (x - loc) * (x - loc))); }});
    }
    cases.push_back({"CauchyDist(X, 0, 1e-9)", {1, 1.5, 2, 3}, [=](LD x) {
                         const LD z = x / 1e-9L;
                         return 1 / (pi * 1e-9L * (1 + z * z));
                     }});
    cases.push_back({"ParetoDist(X, 2, 1)", {1e9, 1e9 + 1, 1e9 + 2, 1e9 + 4}, [](LD x) { return 2 / (x * x * x); }});
    cases.push_back({"ParetoDist(X, 0.5, 3)", {1e12, 1e12 + 10, 1e12 + 20}, [](LD x) {
                         return 0.5L * std::sqrt(3.0L) / (x * std::sqrt(x));
                     }});
    // Tails read from their incomplete beta and gamma forms, and the normal
    // one on an interval far narrower than a deviation.
    cases.push_back({"StudentTDist(X, 3)", {-1e6 - 4, -1e6 - 2, -1e6 - 1, -1e6}, [](LD x) {
                         return bm::pdf(bm::students_t_distribution<LD>(3), x);
                     }});
    cases.push_back({"StudentTDist(X, 1)", {1e9, 1e9 + 1, 1e9 + 3}, [](LD x) {
                         return bm::pdf(bm::students_t_distribution<LD>(1), x);
                     }});
    cases.push_back({"FDist(X, 2, 2)", {1e8, 1e8 + 1, 1e8 + 3}, [](LD x) {
                         return bm::pdf(bm::fisher_f_distribution<LD>(2, 2), x);
                     }});
    cases.push_back({"LevyDist(X, 0, 1)", {1e10, 1e10 + 1, 1e10 + 3}, [](LD x) {
                         return bm::pdf(bm::inverse_gamma_distribution<LD>(0.5, 0.5), x);
                     }});
    cases.push_back({"LognormalDist(X, 0, 1)", {1e5, 1e5 + 1, 1e5 + 3}, [](LD x) {
                         return bm::pdf(bm::lognormal_distribution<LD>(0, 1), x);
                     }});
    cases.push_back({"NormalDist(X, 0, 1)", {2, 2 + 1e-9, 2 + 3e-9}, [](LD x) {
                         return bm::pdf(bm::normal_distribution<LD>(0, 1), x);
                     }});
    for (const Heavy& c : cases) {
        std::vector<LD> expect;
        LD total = 0;
        for (size_t i = 0; i + 1 < c.thresholds.size(); ++i) {
            expect.push_back(integrate(c.pdf, c.thresholds[i], c.thresholds[i + 1]));
            total += expect.back();
        }
        std::string error;
        const std::vector<double> got = Row(c.call, c.thresholds, error);
        ASSERT_EQ(error, "") << c.call;
        ASSERT_EQ(got.size(), expect.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const double e = (double)(expect[i] / total);
            EXPECT_NEAR(got[i], e, 1e-6 * e) << c.call << " interval " << i;
        }
    }
}

// ---- Conditionals and mixtures -----------------------------------------------------------

// A continuous X with a parent A of two states and an equation that picks
// or weighs distributions of X: both rows against the distributions'
// chances in long double, weighed.
class MixtureTest : public FarTailTest {
protected:
    using Chance = std::function<LD(LD, LD)>;
    struct Part {
        LD weight;
        Chance chance;
    };
    void CheckRows(const std::string& eqn, const std::vector<double>& thresholds,
                   const std::vector<std::vector<Part>>& rows, int samples = 1) {
        ClearErrors_hv(env, XXX_ERR);
        node_bn* a = NewNode_bn("A", 2, net);
        node_bn* x = NewNode_bn("X", 0, net);
        const int n = (int)thresholds.size() - 1;
        const std::vector<double> lib = Lib(thresholds);
        SetNodeLevels_bn(x, n, lib.data());
        AddLink_bn(a, x);
        SetNodeEquation_bn(x, eqn.c_str());
        EquationToTable_bn(x, samples, 0, 0);
        ASSERT_EQ(LastErrorNumber(), 0) << eqn << ": " << LastErrorMesg();
        EXPECT_NE(LastReportNumber(), -3809) << eqn << ": a row was made uniform";
        const float* p = GetNodeProbs_bn(x, nullptr);
        ASSERT_NE(p, nullptr);
        for (size_t r = 0; r < rows.size(); ++r) {
            std::vector<LD> expect;
            LD total = 0;
            for (int i = 0; i < n; ++i) {
                LD c = 0;
                for (const Part& part : rows[r]) c += part.weight * part.chance(thresholds[i], thresholds[i + 1]);
                expect.push_back(c);
                total += c;
            }
            ASSERT_GT(total, 0);
            for (int i = 0; i < n; ++i) {
                const double e = (double)(expect[(size_t)i] / total), got = p[r * n + i];
                if (e < 1e-25) {
                    EXPECT_LT(got, 1e-25) << eqn << " row " << r << " interval " << i;
                    if (expect[(size_t)i] > 0) {
                        EXPECT_GT(got, 0) << eqn << " row " << r << " interval " << i;
                    }
                } else {
                    EXPECT_NEAR(got, e, 2e-6 * e) << eqn << " row " << r << " interval " << i;
                }
            }
        }
        DeleteNode_bn(x);
        DeleteNode_bn(a);
        ClearErrors_hv(env, XXX_ERR);
    }
};

TEST_F(MixtureTest, ConditionalsPickTheirBranchesDistributionFarOut) {
    const std::vector<double> t{0, 1, 2, 4, 8};
    const auto n30 = TailChance(bm::normal_distribution<LD>(-30, 1));
    const auto n0 = TailChance(bm::normal_distribution<LD>(0, 1));
    const auto p1000 = TailChance(bm::poisson_distribution<LD>(1000), true);
    // The report's equation: the row of A = 0 lies 30 deviations out.
    CheckRows("P(X|A) = A == 0 ? NormalDist(X, -30, 1) : NormalDist(X, 0, 1)", t, {{{1, n30}}, {{1, n0}}});
    // Asked for samples, a table by integral needs none.
    CheckRows("P(X|A) = A == 0 ? NormalDist(X, -30, 1) : NormalDist(X, 0, 1)", t, {{{1, n30}}, {{1, n0}}}, 10);
    // Nested, in the call form, with a whole-number distribution and a
    // parameter computed from the parent.
    CheckRows("P(X|A) = if(A == 1, PoissonDist(X, 1000), A == 0 ? NormalDist(X, -30 - A, 1) : 0)", t,
              {{{1, n30}}, {{1, p1000}}});
}

TEST_F(MixtureTest, WeighedSumsOfDistributionsAddTheirChances) {
    const std::vector<double> t{0, 1, 2, 4, 8};
    const auto n30 = TailChance(bm::normal_distribution<LD>(-30, 1));
    const auto n40 = TailChance(bm::normal_distribution<LD>(-40, 2));
    const auto n1 = TailChance(bm::normal_distribution<LD>(1, 1));
    const auto e05 = TailChance(bm::exponential_distribution<LD>(0.5));
    const auto g = TailChance(bm::gamma_distribution<LD>(1000, 1));
    // Both parts far below: the rows keep the proportions of the sum.
    CheckRows("P(X|A) = A == 0 ? 0.3 * NormalDist(X, -30, 1) + 0.7 * NormalDist(X, -40, 2) : GammaDist(X, 1000, 1)",
              t, {{{0.3L, n30}, {0.7L, n40}}, {{1, g}}});
    // Weights from the parent, a quotient, and a part beside an ordinary one.
    CheckRows("P(X|A) = (A + 1) * NormalDist(X, -30, 1) / 4 + NormalDist(X, 1, 1) * (1 - A) / 2", t,
              {{{0.25L, n30}, {0.5L, n1}}, {{0.5L, n30}}});
    // Ordinary mixtures, over open ends, match their densities' integrals.
    CheckRows("P(X|A) = 0.25 * NormalDist(X, 1, 1) + 0.75 * ExponentialDist(X, 0.5)", {-IEEE_INF, 0, 1, 2, 4, IEEE_INF},
              {{{0.25L, n1}, {0.75L, e05}}, {{0.25L, n1}, {0.75L, e05}}});
}

TEST_F(MixtureTest, RowsTrulyZeroAreReportedAsTheEquationsZeros) {
    // A branch whose distribution lies wholly outside the thresholds: its
    // row is truly zero, made uniform, and the host is told the equation
    // gave zero (not that sampling found nothing: nothing is sampled).
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* x = NewNode_bn("X", 0, net);
    const double levels[] = {0, 1, 2};
    SetNodeLevels_bn(x, 2, levels);
    AddLink_bn(a, x);
    SetNodeEquation_bn(x, "P(X|A) = A == 0 ? NormalDist(X, -1000, 1) : 0.5 * UniformDist(X, 10, 20)");
    ClearErrors_hv(env, XXX_ERR);
    EquationToTable_bn(x, 1, 0, 0);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_EQ(LastReportNumber(), -3809);
    EXPECT_NE(Mesg(LatestReport(FALSE_ALERT_ERR)).find("its equation specified zero"), std::string::npos)
        << Mesg(LatestReport(FALSE_ALERT_ERR));
    const float* p = GetNodeProbs_bn(x, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], FLT_MIN);
    EXPECT_FLOAT_EQ(p[2], 0.5f);
    EXPECT_FLOAT_EQ(p[3], 0.5f);
}

TEST_F(MixtureTest, FactorsBelowZeroWhoseProductIsAboveZeroWeighTheDistribution) {
    // Each factor of the weight is below 0 for one row or both, their
    // product never: the rows are the distribution's chances.
    const std::vector<double> t{0, 1, 2, 4};
    const auto n0 = TailChance(bm::normal_distribution<LD>(0, 1));
    const auto n30 = TailChance(bm::normal_distribution<LD>(-30, 1));
    CheckRows("P(X|A) = (A - 2) * (A - 3) * NormalDist(X, 0, 1)", t, {{{1, n0}}, {{1, n0}}});
    CheckRows("P(X|A) = (A - 2) * NormalDist(X, -30, 1) / (A - 2) + 0 * NormalDist(X, 0, 1)", t,
              {{{1, n30}}, {{1, n30}}});
}

TEST_F(MixtureTest, WeightsWithNoChanceAsAnswerFailTheConversion) {
    // A weight below 0, not a number, or a quotient by 0 gives no chance:
    // the conversion fails naming the row, and the table stays as it was.
    // A conditional nested past any reasonable depth is sampled instead.
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* x = NewNode_bn("X", 0, net);
    const double levels[] = {0, 1, 2};
    SetNodeLevels_bn(x, 2, levels);
    AddLink_bn(a, x);
    const float before[] = {0.25f, 0.75f, 0.5f, 0.5f};
    { const int s0[] = {0}, s1[] = {1};
    SetNodeProbs_bn(x, s0, before);
    SetNodeProbs_bn(x, s1, before + 2); }
    for (const char* eqn : {"P(X|A) = (A - 1) * NormalDist(X, 0, 1)", "P(X|A) = sqrt(A - 1) * NormalDist(X, 0, 1)",
                            "P(X|A) = NormalDist(X, 0, 1) / A", "P(X|A) = A == 1 ? NormalDist(X, 0, -A) : NormalDist(X, 0, 1)",
                            // Weighed by 0, a distribution's parameters are
                            // still checked.
                            "P(X|A) = 0 * NormalDist(X, 0, -1) + NormalDist(X, 0, 1)",
                            "P(X|A) = NormalDist(X, 0, 1) + (A - A) * NormalDist(X, 0, A - 1)"}) {
        SetNodeEquation_bn(x, eqn);
        ClearErrors_hv(env, XXX_ERR);
        EquationToTable_bn(x, 1, 0, 0);
        EXPECT_EQ(LastErrorNumber(), -2353) << eqn << ": " << LastErrorMesg();
        EXPECT_NE(LastErrorMesg().find("Condition was"), std::string::npos) << LastErrorMesg();
        const float* p = GetNodeProbs_bn(x, nullptr);
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], before[i]) << eqn << " cell " << i;
    }
    std::string deep = "NormalDist(X, 0, 1)";
    for (int i = 0; i < 100; ++i) deep = "(A == 0 ? " + deep + " : NormalDist(X, 1, 1))";
    SetNodeEquation_bn(x, ("P(X|A) = " + deep).c_str());
    ClearErrors_hv(env, XXX_ERR);
    EquationToTable_bn(x, 20, 0, 0);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ClearErrors_hv(env, XXX_ERR);
}

// ---- Discrete nodes, state by state ------------------------------------------------------

class DiscreteFarTest : public FarTailTest {
protected:
    // The row of a discrete X of `n` states whose equation is `dist`.
    std::vector<double> StateRow(const std::string& dist, int n, std::string& error) {
        error.clear();
        ClearErrors_hv(env, XXX_ERR);
        node_bn* x = NewNode_bn("X", n, net);
        const std::string eqn = "P(X|) = " + dist;
        SetNodeEquation_bn(x, eqn.c_str());
        EquationToTable_bn(x, 1, 0, 0);
        std::vector<double> row;
        if (LastErrorNumber() != 0) error = std::to_string(LastErrorNumber()) + " " + LastErrorMesg();
        else if (const float* p = GetNodeProbs_bn(x, nullptr)) row.assign(p, p + n);
        else error = "no table";
        DeleteNode_bn(x);
        ClearErrors_hv(env, XXX_ERR);
        return row;
    }
};

TEST_F(DiscreteFarTest, StateRowsKeepTheirProportionsInLogarithms) {
    const std::vector<std::pair<std::string, std::function<LD(LD)>>> cases = {
        {"PoissonDist(X, 1000)", [](LD k) { return std::log(bm::pdf(bm::poisson_distribution<LD>(1000), k)); }},
        {"BinomialDist(X, 2000, 0.9)",
         [](LD k) { return std::log(bm::pdf(bm::binomial_distribution<LD>(2000, 0.9L), k)); }},
        {"NegBinomialDist(X, 1000, 0.01)",
         [](LD k) { return std::log(bm::pdf(bm::negative_binomial_distribution<LD>(1000, 0.01L), k)); }},
        {"GeometricDist(X, 1e-300)", [](LD k) { return std::log(1e-300L) + k * std::log1p(-1e-300L); }},
        {"HypergeometricDist(X, 1000, 1000, 2000)", HypergeometricLnMass(1000, 1000, 2000)},
        // A conditional chooses the distribution; the product a weight.
        {"1 > 0 ? 2 * PoissonDist(X, 1000) : PoissonDist(X, 1)",
         [](LD k) { return std::log(2 * bm::pdf(bm::poisson_distribution<LD>(1000), k)); }},
    };
    for (const auto& [dist, lnMass] : cases) {
        std::string error;
        const std::vector<double> row = StateRow(dist, 4, error);
        ASSERT_EQ(error, "") << dist;
        LD top = -INFINITY;
        for (int k = 0; k < 4; ++k) top = std::max(top, lnMass(k));
        LD total = 0;
        for (int k = 0; k < 4; ++k) total += std::exp(lnMass(k) - top);
        for (int k = 0; k < 4; ++k) {
            const double e = (double)(std::exp(lnMass(k) - top) / total);
            if (e < 1e-25) {
                EXPECT_EQ(row[(size_t)k], FLT_MIN) << dist << " state " << k;
            } else {
                EXPECT_NEAR(row[(size_t)k], e, 2e-6 * e) << dist << " state " << k;
            }
        }
    }
}

TEST_F(DiscreteFarTest, AValueBelowTheDoubleRangeBesideOrdinaryOnesStaysPossible) {
    // P(2) = 3e-400 and P(3) = 1e-600 round to 0 in double; P(0) and P(1)
    // are ordinary.  States the distribution cannot reach stay 0.
    const std::vector<std::pair<std::string, std::vector<bool>>> cases = {
        {"BinomialDist(X, 3, 1e-200)", {true, true, true, true}},
        {"BinomialDist(X, 2, 1e-200)", {true, true, true, false}},
        {"LogarithmicDist(X, 1e-200)", {false, true, true, true}},
        {"PoissonDist(X, 1e-200)", {true, true, true, true}},
    };
    for (const auto& [dist, possible] : cases) {
        std::string error;
        const std::vector<double> row = StateRow(dist, 4, error);
        ASSERT_EQ(error, "") << dist;
        for (int k = 0; k < 4; ++k) {
            if (possible[(size_t)k]) {
                EXPECT_GT(row[(size_t)k], 0) << dist << " state " << k;
            } else {
                EXPECT_EQ(row[(size_t)k], 0) << dist << " state " << k;
            }
        }
    }
}

TEST_F(DiscreteFarTest, SampledRowsBelowTheDoubleRangeAddUpInOneScale) {
    // A continuous parent C in [1000, 2000) sampled: each sample's row of a
    // Poisson count of mean C lies far below the double range, in
    // proportions (1, C, C^2 / 2, C^3 / 6) / ..., and weighed by C^3 e^-C /
    // 6 the samples with the smallest C outweigh the others by e^100s: the
    // row is that of the least C drawn, not an average of proportions (which
    // would put the third state's share at 3 / 1500 of the fourth's).  The
    // same through intervals of a continuous X.
    node_bn* c = NewNode_bn("C", 0, net);
    const double cLevels[] = {1000, 2000};
    SetNodeLevels_bn(c, 1, cLevels);
    for (bool discrete : {true, false}) {
        node_bn* x = NewNode_bn("X", discrete ? 4 : 0, net);
        if (!discrete) {
            const double levels[] = {-0.5, 0.5, 1.5, 2.5, 3.5};
            SetNodeLevels_bn(x, 4, levels);
        }
        AddLink_bn(c, x);
        SetNodeEquation_bn(x, "P(X|C) = PoissonDist(X, C)");
        ClearErrors_hv(env, XXX_ERR);
        EquationToTable_bn(x, 200, 0, 0);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NE(LastReportNumber(), -3809) << "a row was made uniform";
        const float* p = GetNodeProbs_bn(x, nullptr);
        ASSERT_NE(p, nullptr);
        // The least C drawn, from the last two shares, gives the others.
        const double least = 3 * p[3] / p[2];
        EXPECT_GE(least, 1000) << (discrete ? "discrete" : "continuous");
        EXPECT_LT(least, 1020) << (discrete ? "discrete" : "continuous");
        EXPECT_NEAR(p[1] / p[2], 2 / least, 1e-5 / least);
        DeleteNode_bn(x);
    }
    ClearErrors_hv(env, XXX_ERR);
}

// X in a parameter: the row is sampled, each cell the density at a point of
// its interval times the width.  Far out every density is below the double
// range; the row is found again in logarithms only where one point stands
// for its interval's mass.
class SampledFarTest : public FarTailTest {
protected:
    // Converts P(X|) = `call` over `levels` with `samples` samples, the
    // node's table set beforehand to `before`: the error number, and the row.
    int Convert(const std::string& call, const std::vector<double>& levels, std::vector<double>& row, int samples = 5) {
        ClearErrors_hv(env, XXX_ERR);
        node_bn* x = NewNode_bn("X", 0, net);
        const int n = (int)levels.size() - 1;
        const std::vector<double> lib = Lib(levels);
        SetNodeLevels_bn(x, n, lib.data());
        std::vector<float> before((size_t)n);
        for (int i = 0; i < n; ++i) before[(size_t)i] = (float)(i + 1) / (float)(n * (n + 1) / 2);
        SetNodeProbs_bn(x, nullptr, before.data());
        SetNodeEquation_bn(x, ("P(X|) = " + call).c_str());
        EquationToTable_bn(x, samples, 0, 0);
        const int err = LastErrorNumber();
        const float* p = GetNodeProbs_bn(x, nullptr);
        row.clear();
        if (p) row.assign(p, p + n);
        if (err != 0) {
            // A failed conversion leaves the table as it was.
            EXPECT_NE(Mesg(LastError()).find("no nonzero probability was discovered by sampling"), std::string::npos)
                << call << ": " << LastErrorMesg();
            EXPECT_EQ(row, std::vector<double>(before.begin(), before.end())) << call << ": the table changed";
        }
        DeleteNode_bn(x);
        ClearErrors_hv(env, XXX_ERR);
        return err;
    }
};

TEST_F(SampledFarTest, RowsWithAnOpenIntervalAreNotGuessedFromOnePoint) {
    // The mass lies beyond an infinite end, out of the sampling's reach: one
    // point of the open interval times a width says nothing of it, so the
    // row is not made from such points (it once came out (0.57, 0.14, 0.29)
    // for a Cauchy centred at 1e300 with no report).  It fails as a row
    // with nothing found, the table left as it was.
    const double inf = IEEE_INF;
    for (const auto& [call, levels] : std::vector<std::pair<std::string, std::vector<double>>>{
             {"CauchyDist(X, 1e300, 1 + 0 * X)", {-inf, 0, 1, inf}},
             {"LaplaceDist(X, -900, 1 + 0 * X)", {-inf, 0, 1, inf}},
             {"NormalDist(X, -40, 1 + 0 * X)", {0, 1, 2, inf}},
             {"CauchyDist(X, -1e300, 1 + 0 * X)", {0, 1e-3, 2e-3, inf}}}) {
        std::vector<double> row;
        EXPECT_EQ(Convert(call, levels, row), -3810) << call << " over " << Show(levels);
    }
    // With a parent, the row is made uniform and the host told why.
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* x = NewNode_bn("X", 0, net);
    const std::vector<double> levels = Lib({-IEEE_INF, 0, 1, IEEE_INF});
    SetNodeLevels_bn(x, 3, levels.data());
    AddLink_bn(a, x);
    SetNodeEquation_bn(x, "P(X|A) = A == 0 ? CauchyDist(X, 1e300, 1 + 0 * X) : NormalDist(X, 0.5, 1 + 0 * X)");
    ClearErrors_hv(env, XXX_ERR);
    EquationToTable_bn(x, 5, 0, 0);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(LastReportNumber(), -3809);
    const float* p = GetNodeProbs_bn(x, nullptr);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(p[i], 1.0f / 3) << "interval " << i;
    ClearErrors_hv(env, XXX_ERR);
}

TEST_F(SampledFarTest, FiniteRowsFarOutKeepTheirProportionsWhereOnePointStandsForItsInterval) {
    // Against the densities' integrals in long double: a heavy tail far out
    // is nearly flat across each interval, as is a light one over intervals
    // narrow beside its scale, and their rows keep their proportions.  A
    // light tail over wide intervals falls by e^40 and more within each: a
    // point sampled there is off by as much, so those rows fail as rows
    // with nothing found rather than come out wrong.
    struct Case {
        std::string call;
        std::vector<double> levels;
        std::function<LD(LD)> pdf;   // empty: the row is refused
    };
    const bm::cauchy_distribution<LD> cauchy(-1e300L, 1);
    const bm::students_t_distribution<LD> student(2);
    const bm::laplace_distribution<LD> laplace(-900, 1);
    const std::vector<Case> cases = {
        {"CauchyDist(X, -1e300, 1 + 0 * X)", {0, 1, 2, 4, 8}, [&](LD x) { return bm::pdf(cauchy, x); }},
        {"StudentTDist(X, 2 + 0 * X)", {1e200, 1.005e200, 1.01e200, 1.02e200},
         [&](LD x) { return bm::pdf(student, x); }},
        {"LaplaceDist(X, -900, 1 + 0 * X)", {0, 0.01, 0.03, 0.06}, [&](LD x) { return bm::pdf(laplace, x); }},
        {"NormalDist(X, -40, 1 + 0 * X)", {0, 1, 2, 4, 8}, {}},
        {"NormalDist(X, 50, 1 + 0 * X)", {0, 1, 2, 4, 8}, {}},
        {"GammaDist(X, 1000 + 0 * X, 1)", {0, 1, 2, 4, 8}, {}},
        {"LaplaceDist(X, -900, 1 + 0 * X)", {0, 1, 2}, {}},
        {"WeibullDist(X, 2 + 0 * X, 0.001)", {1, 2, 4, 8}, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> row;
        const int err = Convert(c.call, c.levels, row);
        if (!c.pdf) {
            EXPECT_EQ(err, -3810) << c.call << " over " << Show(c.levels);
            continue;
        }
        ASSERT_EQ(err, 0) << c.call;
        std::vector<LD> mass;
        LD total = 0;
        for (size_t i = 0; i + 1 < c.levels.size(); ++i) {
            mass.push_back(bq::gauss_kronrod<LD, 31>::integrate(c.pdf, c.levels[i], c.levels[i + 1], 0, 0));
            total += mass.back();
        }
        ASSERT_GT(total, 0);
        for (size_t i = 0; i < row.size(); ++i) {
            const double e = (double)(mass[i] / total);
            EXPECT_NEAR(row[i], e, 0.06 * e) << c.call << " over " << Show(c.levels) << " interval " << i;
        }
    }
}

// The logarithmic forms against Boost.Math's in long double, where the
// plain forms are 0.
TEST_F(DistIntervalsTest, LogarithmicFormsMatchLongDouble) {
    auto near = [](double got, LD want, const char* what) {
        EXPECT_NEAR(got, (double)want, 1e-11 * std::max<double>(1, std::fabs((double)want))) << what;
    };
    const double poisson[] = {1000};
    near(LnDensityPoisson(3, poisson), std::log(bm::pdf(bm::poisson_distribution<LD>(1000), 3)), "Poisson");
    const double binomial[] = {2000, 0.9};
    near(LnDensityBinomial(5, binomial), std::log(bm::pdf(bm::binomial_distribution<LD>(2000, 0.9L), 5)), "Binomial");
    const double negBinomial[] = {1000, 0.01};
    near(LnDensityNegBinomial(2, negBinomial),
         std::log(bm::pdf(bm::negative_binomial_distribution<LD>(1000, 0.01L), 2)), "NegBinomial");
    const double normal[] = {-100, 1};
    near(LnDensityNormal(0, normal), std::log(bm::pdf(bm::normal_distribution<LD>(-100, 1), 0)), "Normal");
    const double hyper[] = {1000, 1000, 2000};
    near(LnDensityHypergeometric(1, hyper), HypergeometricLnMass(1000, 1000, 2000)(1), "Hypergeometric");
    // Every continuous density with a logarithmic form, far out (where the
    // plain one is 0 or nearly) and at an ordinary point.
    struct Dens {
        const char* name;
        double (*ln)(double, const double*);
        std::vector<double> params;
        std::function<LD(LD)> pdf;
        std::vector<double> at;
    };
    const std::vector<Dens> densities = {
        {"Lognormal", LnDensityLognormal, {0, 1}, [](LD x) { return bm::pdf(bm::lognormal_distribution<LD>(0, 1), x); },
         {1e-30, 2, 1e30}},
        {"Levy", LnDensityLevy, {0, 2}, [](LD x) { return bm::pdf(bm::inverse_gamma_distribution<LD>(0.5, 1), x); },
         {1e-3, 2, 1e20}},
        {"StudentT", LnDensityStudentT, {3}, [](LD x) { return bm::pdf(bm::students_t_distribution<LD>(3), x); },
         {-1e200, 0.5, 1e10}},
        {"F", LnDensityF, {1000, 1000}, [](LD x) { return bm::pdf(bm::fisher_f_distribution<LD>(1000, 1000), x); },
         {0.1, 1, 5}},
        {"Gamma", LnDensityGamma, {1000, 1}, [](LD x) { return bm::pdf(bm::gamma_distribution<LD>(1000, 1), x); },
         {1, 1000, 3000}},
        {"ChiSquare", LnDensityChiSquare, {3}, [](LD x) { return bm::pdf(bm::chi_squared_distribution<LD>(3), x); },
         {1e-300, 2, 3000}},
        {"Exponential", LnDensityExponential, {2}, [](LD x) { return bm::pdf(bm::exponential_distribution<LD>(2), x); },
         {0, 1, 1000}},
        {"Laplace", LnDensityLaplace, {1, 2}, [](LD x) { return bm::pdf(bm::laplace_distribution<LD>(1, 2), x); },
         {-3000, 1, 3000}},
        {"Logistic", LnDensityLogistic, {1, 2}, [](LD x) { return bm::pdf(bm::logistic_distribution<LD>(1, 2), x); },
         {-3000, 1.5, 3000}},
        {"ExtremeValue", LnDensityExtremeValue, {1, 2},
         [](LD x) { return bm::pdf(bm::extreme_value_distribution<LD>(1, 2), x); }, {-10, 1.5, 3000}},
        {"Weibull", LnDensityWeibull, {3, 2}, [](LD x) { return bm::pdf(bm::weibull_distribution<LD>(3, 2), x); },
         {1e-120, 2, 20}},
        {"Cauchy", LnDensityCauchy, {1, 2}, [](LD x) { return bm::pdf(bm::cauchy_distribution<LD>(1, 2), x); },
         {-1e200, 1.5, 1e12}},
        {"Pareto", LnDensityPareto, {3, 2}, [](LD x) { return bm::pdf(bm::pareto_distribution<LD>(2, 3), x); },
         {2.5, 1e100}},
        {"Beta", LnDensityBeta, {1000, 2}, [](LD x) { return bm::pdf(bm::beta_distribution<LD>(1000, 2), x); },
         {0.01, 0.5, 0.999}},
        {"Beta4", LnDensityBeta4, {1000, 2, -1, 3},
         [](LD x) { return bm::pdf(bm::beta_distribution<LD>(1000, 2), (x + 1) / 4) / 4; }, {0, 2.9}},
        {"BetaPert", LnDensityBetaPert, {0, 1, 4},
         [](LD x) { return bm::pdf(bm::beta_distribution<LD>(2, 4), x / 4) / 4; }, {0.001, 1, 3.9}},
        {"Normal", LnDensityNormal, {-100, 1}, [](LD x) { return bm::pdf(bm::normal_distribution<LD>(-100, 1), x); },
         {-99, 0, 30}},
    };
    for (const Dens& d : densities)
        for (double x : d.at) {
            const std::string what = std::string(d.name) + " at " + std::to_string(x);
            near(d.ln(x, d.params.data()), std::log(d.pdf(x)), what.c_str());
        }
    // Outside the support: 0, so minus infinity; invalid parameters: bad.
    const double gamma[] = {2, 1}, badGamma[] = {-1, 1};
    EXPECT_EQ(LnDensityGamma(-1, gamma), -IEEE_INF);
    EXPECT_EQ(LnDensityGamma(1, badGamma), BadDbl_hv);
    // Tails: the hypergeometric's both ways, and the logarithmic's by the
    // series and, with p near 1, by its integral (the oracle: the integral
    // of t^x / (1 - t) from 0 to p, t = p e^-u, in long double).
    const LD below = MassChance(HypergeometricLnMass(1000, 1000, 2000), 0)(-1, 4);
    near(LnTailHypergeometric(3, hyper, false), std::log(below), "Hypergeometric lower");
    near(LnTailHypergeometric(996, hyper, true), std::log(below), "Hypergeometric upper (symmetric)");
    const double q[] = {0.999999999};
    for (double x : {1e3, 1e12}) {
        const LD p = q[0], lnp = std::log(p);
        auto f = [=](LD u) { return std::exp((x + 1) * (lnp - u)) / (1 - p * std::exp(-u)); };
        const LD tail = bq::exp_sinh<LD>().integrate(f, 0.0L, (LD)INFINITY) / -std::log1p(-p);
        near(LnTailLogarithmic(x, q, true), std::log(tail), "Logarithmic upper");
    }
    const double q2[] = {0.001};
    near(LnTailLogarithmic(300, q2, true), std::log(MassChance(LogarithmicLnMass(0.001L), 1)(301, INFINITY)),
         "Logarithmic upper, series");
}

}  // namespace
