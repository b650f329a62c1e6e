// Densities and cumulative distribution functions of the continuous
// distributions.
#include "equations/distributions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "textio/Print.h"

#include "equations/mathfns.h"
#include "foundation/numparse.h"

namespace {
constexpr double PI = 3.141592653589793;
// Above this the exponential of a log-density overflows.
constexpr double MAX_EXP_ARG = 709;

// Phi(z), the standard normal distribution function, as the probability
// from minus infinity to z.
double Phi(double z) { return erfdiff_hv(NegInfinityDbl_hv, z, nullptr); }

// The density of the beta distribution on [0, 1] (a, b > 0).
double BetaDensity(double x, double a, double b) {
    if (x < 0 || x > 1) return 0;
    if (x == 0) return a < 1 ? InfinityDbl_hv : a == 1 ? b : 0;
    if (x == 1) return b < 1 ? InfinityDbl_hv : b == 1 ? a : 0;
    double ln = (a - 1) * std::log(x) + (b - 1) * std::log(1 - x) - LogBetaFunc(a, b);
    return ln > MAX_EXP_ARG ? InfinityDbl_hv : std::exp(ln);
}

double CumBeta(double x, double a, double b) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return BetaIncomplete_hv(a, b, x);
}

// The shape parameters of the PERT form of the beta distribution; false
// unless lo < mode < hi.
bool PertShape(double lo, double mode, double hi, double& a, double& b) {
    if (!(lo < mode && mode < hi)) return false;
    double mean = (lo + 4 * mode + hi) / 6;
    a = 6 * (mean - lo) / (hi - lo);
    b = 6 * (hi - mean) / (hi - lo);
    return true;
}
// P(a, x) and Q(a, x) that give the bad value, instead of failing their
// checks, for arguments outside a > 0, x >= 0 (NaN among them): the bodies
// never throw.
double LowerGamma(double a, double x) { return a > 0 && x >= 0 ? GammaInc_hv(a, x) : BadDbl_hv; }
double UpperGamma(double a, double x) { return a > 0 && x >= 0 ? GammaIncCompl_hv(a, x) : BadDbl_hv; }

// A distribution function's value at either infinity (or beyond): 1 above,
// 0 below.  Formulas computed there would overflow or stop short of the
// limit (a tiny rate or shape meets the library's finite infinity).
double Limit(double x) { return x > 0 ? 1 : 0; }

// The cumulative forms of the discrete distributions count the whole
// numbers up to x: x becomes its floor; false for NaN.
bool Floored(double& x) {
    if (std::isnan(x)) return false;
    x = std::floor(x);
    return true;
}

bool WholeTrunc(double v) { return IsWholeTrunc_hv(v); }
bool WholeFloor(double v) { return IsWholeFloor_hv(v); }
double LnFact(double n) { return LogFactorialWhole_hv(n); }
// ln (n choose k) for whole 0 <= k <= n.
double LnChoose(double n, double k) { return LnFact(n) - LnFact(k) - LnFact(n - k); }
}  // namespace

double UniformDist(double x, double lo, double hi) {
    if (lo >= hi) return BadDbl_hv;
    return lo <= x && x <= hi ? 1 / (hi - lo) : 0;
}

double CumUniformDist(double x, double lo, double hi) {
    if (lo >= hi) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x < lo) return 0;
    if (x > hi) return 1;
    return (x - lo) / (hi - lo);
}

double TriangularDist(double x, double mode, double w) {
    if (w <= 0) return BadDbl_hv;
    double v = (w - std::fabs(x - mode)) / (w * w);
    return v > 0 ? v : 0;
}

double CumTriangularDist(double x, double mode, double w) {
    if (w <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x < mode) {
        double d = x - (mode - w);
        return d <= 0 ? 0 : d * d / (2 * w * w);
    }
    double e = mode + w - x;
    return e <= 0 ? 1 : 1 - e * e / (2 * w * w);
}

double Triangular3Dist(double x, double mode, double left, double right) {
    if (left < 0 || right < 0 || left + right == 0) return BadDbl_hv;
    double s = left + right;
    if (x < mode) {
        double d = x - (mode - left);
        return d <= 0 ? 0 : 2 * d / (left * s);
    }
    double e = mode + right - x;
    return e <= 0 ? 0 : 2 * e / (right * s);
}

double CumTriangular3Dist(double x, double mode, double left, double right) {
    if (left < 0 || right < 0 || left + right == 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    double s = left + right;
    if (x < mode) {
        double d = x - (mode - left);
        return d <= 0 ? 0 : d * d / (left * s);
    }
    double e = mode + right - x;
    return e <= 0 ? 1 : 1 - e * e / (right * s);
}

double TriangularEnd3Dist(double x, double mode, double lo, double hi) {
    if (!(lo <= mode && mode <= hi && hi > lo)) return BadDbl_hv;
    if (x < mode) return x <= lo ? 0 : 2 * (x - lo) / ((mode - lo) * (hi - lo));
    return x >= hi ? 0 : 2 * (hi - x) / ((hi - mode) * (hi - lo));
}

double CumTriangularEnd3Dist(double x, double mode, double lo, double hi) {
    if (!(lo <= mode && mode <= hi && hi > lo)) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x < mode) return x <= lo ? 0 : (x - lo) * (x - lo) / ((mode - lo) * (hi - lo));
    return x >= hi ? 1 : 1 - (hi - x) * (hi - x) / ((hi - mode) * (hi - lo));
}

double NormalDist(double x, double mean, double sd) {
    if (sd <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return 0;
    return mygauss_hv((x - mean) / sd) / sd;
}

double CumNormalDist(double x, double mean, double sd) {
    if (sd < 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (sd == 0) return mean < x ? 1 : 0;
    return Phi((x - mean) / sd);
}

double LognormalDist(double x, double mu, double sigma) {
    if (sigma <= 0) return BadDbl_hv;
    if (x <= 0) return 0;
    return mygauss_hv((std::log(x) - mu) / sigma) / (sigma * x);
}

double CumLognormalDist(double x, double mu, double sigma) {
    if (sigma <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x <= 0) return 0;
    return Phi((std::log(x) - mu) / sigma);
}

double GammaDist(double x, double shape, double scale) {
    if (shape <= 0 || scale <= 0) return BadDbl_hv;
    if (x <= 0) return 0;
    return std::exp((shape - 1) * std::log(x) - x / scale - LogGamma_hv(shape) - shape * std::log(scale));
}

double CumGammaDist(double x, double shape, double scale) {
    if (shape <= 0 || scale <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x <= 0) return 0;
    return LowerGamma(shape, x / scale);
}

double WeibullDist(double x, double shape, double scale) {
    if (shape <= 0 || scale <= 0) return BadDbl_hv;
    if (x <= 0) return 0;
    double c = std::pow(x / scale, shape);
    return shape / x * c * std::exp(-c);
}

double CumWeibullDist(double x, double shape, double scale) {
    if (shape <= 0 || scale <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x <= 0) return 0;
    return 1 - std::exp(-std::pow(x / scale, shape));
}

double BetaDist(double x, double a, double b) {
    if (a <= 0 || b <= 0) return BadDbl_hv;
    return BetaDensity(x, a, b);
}

double CumBetaDist(double x, double a, double b) {
    if (a <= 0 || b <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    return CumBeta(x, a, b);
}

double Beta4Dist(double x, double a, double b, double lo, double hi) {
    if (hi <= lo || a <= 0 || b <= 0) return BadDbl_hv;
    double d = BetaDensity((x - lo) / (hi - lo), a, b);
    // The infinity value passes through undivided.
    return IsPosInfinity_hv(d) ? d : d / (hi - lo);
}

double CumBeta4Dist(double x, double a, double b, double lo, double hi) {
    if (hi <= lo || a <= 0 || b <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    return CumBeta((x - lo) / (hi - lo), a, b);
}

double BetaPertDist(double x, double lo, double mode, double hi) {
    double a, b;
    if (!PertShape(lo, mode, hi, a, b)) return BadDbl_hv;
    return Beta4Dist(x, a, b, lo, hi);
}

double CumBetaPertDist(double x, double lo, double mode, double hi) {
    double a, b;
    if (!PertShape(lo, mode, hi, a, b)) return BadDbl_hv;
    return CumBeta4Dist(x, a, b, lo, hi);
}

double ExponentialDist(double x, double rate) {
    if (rate <= 0) return BadDbl_hv;
    if (x < 0) return 0;
    return rate * std::exp(-rate * x);
}

double CumExponentialDist(double x, double rate) {
    if (rate <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x < 0) return 0;
    return 1 - std::exp(-rate * x);
}

double LaplaceDist(double x, double loc, double scale) {
    if (scale <= 0) return BadDbl_hv;
    return std::exp(-std::fabs(x - loc) / scale) / (2 * scale);
}

double CumLaplaceDist(double x, double loc, double scale) {
    if (scale <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    double d = x - loc;
    double sign = d > 0 ? 1 : d < 0 ? -1 : 0;
    return (1 + sign * (1 - std::exp(-std::fabs(d) / scale))) / 2;
}

double LogisticDist(double x, double loc, double scale) {
    if (scale <= 0) return BadDbl_hv;
    double t = std::exp(-(x - loc) / scale);
    // Far below loc t overflows: the density's limit there is 0.
    if (IsPosInfinity_hv(t)) return 0;
    return t / (scale * (1 + t) * (1 + t));
}

double CumLogisticDist(double x, double loc, double scale) {
    if (scale <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    return 1 / (1 + std::exp(-(x - loc) / scale));
}

double ExtremeValueDist(double x, double loc, double scale) {
    if (scale <= 0) return BadDbl_hv;
    double z = (x - loc) / scale;
    return std::exp(-z - std::exp(-z)) / scale;
}

double CumExtremeValueDist(double x, double loc, double scale) {
    if (scale <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    return std::exp(-std::exp(-(x - loc) / scale));
}

double ParetoDist(double x, double shape, double scale) {
    if (shape <= 0 || scale <= 0) return BadDbl_hv;
    if (x <= scale) return 0;
    return shape / scale * std::pow(scale / x, shape + 1);
}

double CumParetoDist(double x, double shape, double scale) {
    if (shape <= 0 || scale <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x <= scale) return 0;
    return 1 - std::pow(scale / x, shape);
}

double LevyDist(double x, double loc, double scale) {
    if (scale <= 0) return BadDbl_hv;
    if (x <= loc) return 0;
    double d = x - loc;
    return std::sqrt(scale / (2 * PI * d * d * d)) * std::exp(-scale / (2 * d));
}

double CumLevyDist(double x, double loc, double scale) {
    if (scale <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x <= loc) return 0;
    return ErrorFuncCompl_hv(std::sqrt(scale / (2 * (x - loc))));
}

double CauchyDist(double x, double loc, double scale) {
    if (scale <= 0) return BadDbl_hv;
    double z = (x - loc) / scale;
    return 1 / (PI * scale * (1 + z * z));
}

double CumCauchyDist(double x, double loc, double scale) {
    if (scale <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    return std::atan((x - loc) / scale) / PI + 0.5;
}

double ChiSquareDist(double x, double dof) {
    double k = dof / 2;
    if (k <= 0) return BadDbl_hv;
    if (x <= 0) return 0;
    return std::exp((k - 1) * std::log(x) - x / 2 - LogGamma_hv(k) - std::log(2.0) * k);
}

double CumChiSquareDist(double x, double dof) {
    double k = dof / 2;
    if (k <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x <= 0) return 0;
    return LowerGamma(k, x / 2);
}

double StudentTDist(double x, double dof) {
    if (dof <= 0) return BadDbl_hv;
    return std::exp(LogGamma_hv((dof + 1) / 2) - LogGamma_hv(dof / 2)) / std::sqrt(PI * dof) *
           std::pow(1 + x * x / dof, -(dof + 1) / 2);
}

double CumStudentTDist(double x, double dof) {
    if (dof <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    double c = BetaIncomplete_hv(dof / 2, 0.5, dof / (x * x + dof));
    if (c == BadDbl_hv) return BadDbl_hv;
    return x <= 0 ? c / 2 : 1 - c / 2;
}

double FDist(double x, double d1, double d2) {
    if (d1 <= 0 || d2 <= 0) return BadDbl_hv;
    if (x <= 0) return 0;
    double c = d1 * x / (d1 * x + d2);
    double ln = d1 / 2 * std::log(c) + d2 / 2 * std::log(1 - c) - std::log(x) - LogBetaFunc(d1 / 2, d2 / 2);
    return ln > MAX_EXP_ARG ? InfinityDbl_hv : std::exp(ln);
}

double CumFDist(double x, double d1, double d2) {
    if (d1 <= 0 || d2 <= 0) return BadDbl_hv;
    if (IsInfinity_hv(x)) return Limit(x);
    if (x <= 0) return 0;
    // d1 x / (d1 x + d2) as 1 / (1 + d2 / (d1 x)), which keeps its value
    // where d1 x would overflow.
    return BetaIncomplete_hv(d1 / 2, d2 / 2, 1 / (1 + d2 / (d1 * x)));
}

double SingleDist(double x, double s) {
    if (!WholeFloor(x)) return BadDbl_hv;
    return x == s ? 1 : 0;
}

double CumSingleDist(double x, double s) {
    if (!Floored(x)) return BadDbl_hv;
    return x >= s ? 1 : 0;
}

double BernoulliDist(double x, double p) {
    if (!WholeTrunc(x) || !(p >= 0 && p <= 1)) return BadDbl_hv;
    return x == 0 ? 1 - p : x == 1 ? p : 0;
}

double CumBernoulliDist(double x, double p) {
    if (!Floored(x) || !(p >= 0 && p <= 1)) return BadDbl_hv;
    return x == 0 ? 1 - p : x < 0 ? 0 : 1;
}

namespace {
// False unless x, lo and hi pass the truncation test and hi >= lo.
bool DiscUniformBounds(double x, double lo, double hi) {
    if (!WholeTrunc(x) || !WholeTrunc(lo) || !WholeTrunc(hi)) return false;
    return hi >= lo;
}
}  // namespace

double DiscUniformDist(double x, double lo, double hi) {
    if (!DiscUniformBounds(x, lo, hi)) return BadDbl_hv;
    return lo <= x && x <= hi ? 1 / (hi - lo + 1) : 0;
}

double CumDiscUniformDist(double x, double lo, double hi) {
    if (!Floored(x) || !DiscUniformBounds(0, lo, hi)) return BadDbl_hv;
    if (x < lo) return 0;
    if (x > hi) return 1;
    return (x - lo + 1) / (hi - lo + 1);
}

double BinomialDist(double x, double n, double p) {
    if (!WholeTrunc(n) || !WholeTrunc(x) || !(p >= 0 && p <= 1)) return BadDbl_hv;
    if (p == 0) return x == 0 ? 1 : 0;
    if (p == 1) return x == n ? 1 : 0;
    if (x < 0 || x > n) return 0;
    double L = LnChoose(n, x);
    // Small coefficients are made exact whole numbers.
    if (L < 34.5) L = std::log(std::floor(std::exp(L) + 0.5));
    return std::exp(L + x * std::log(p) + (n - x) * std::log(1 - p));
}

double CumBinomialDist(double x, double n, double p) {
    if (!WholeFloor(n) || !Floored(x) || !(p >= 0 && p <= 1)) return BadDbl_hv;
    if (p == 0) return x < 0 ? 0 : 1;
    if (p == 1) return x < 0 || x < n ? 0 : 1;
    if (x < 0) return 0;
    if (x > n) return 1;
    return BetaIncomplete_hv(n - x, x + 1, 1 - p);
}

double PoissonDist(double x, double lambda) {
    if (!(lambda > 0) || !WholeFloor(x)) return BadDbl_hv;
    if (x < 0) return 0;
    return std::exp(x * std::log(lambda) - lambda - LnFact(x));
}

double CumPoissonDist(double x, double lambda) {
    if (!(lambda > 0)) return BadDbl_hv;
    if (x < 0) return 0;
    // The gamma series has no terms to sum at an infinite shape.
    if (IsPosInfinity_hv(x)) return 1;
    return UpperGamma(std::floor(x) + 1, lambda);
}

double HypergeometricDist(double x, double n, double k, double total) {
    if (!WholeTrunc(x) || !WholeTrunc(n) || !WholeTrunc(k) || !WholeTrunc(total)) return BadDbl_hv;
    if (!(0 <= k && k <= total && 0 <= n && n <= total)) return BadDbl_hv;
    if (x < 0 || x > n || x > k || x < n - (total - k)) return 0;
    return std::exp(LnChoose(k, x) + LnChoose(total - k, n - x) - LnChoose(total, n));
}

namespace {
// False unless n, k and total pass the truncation test and 0 <= k, n <= total.
bool HypergeometricParams(double n, double k, double total) {
    if (!WholeTrunc(n) || !WholeTrunc(k) || !WholeTrunc(total)) return false;
    return 0 <= k && k <= total && 0 <= n && n <= total;
}
}  // namespace

double CumHypergeometricDist(double x, double n, double k, double total) {
    if (!Floored(x) || !HypergeometricParams(n, k, total)) return BadDbl_hv;
    const double lo = std::max(0.0, n - (total - k)), hi = std::min(n, k);
    if (x < lo) return 0;
    if (x >= hi) return 1;
    // The mass rises to its mode and falls after it: the side of x away
    // from the mode is summed, from x outwards, until its terms no longer
    // count.  Each term follows from the one before by the ratio of
    // neighbouring masses.
    const double mode = std::floor((n + 1) * (k + 1) / (total + 2));
    const double other = total - k - n;   // n - j + other = the unmarked left
    if (x < mode) {
        double term = HypergeometricDist(x, n, k, total), sum = 0;
        for (double j = x; j >= lo && term > 0; j -= 1) {
            sum += term;
            if (term <= sum * 1e-17) break;
            term *= j * (other + j) / ((k - j + 1) * (n - j + 1));
        }
        return sum;
    }
    double term = HypergeometricDist(x + 1, n, k, total), tail = 0;
    for (double j = x + 1; j <= hi && term > 0; j += 1) {
        tail += term;
        if (term <= tail * 1e-17) break;
        term *= (k - j) * (n - j) / ((j + 1) * (other + j + 1));
    }
    return 1 - tail;
}

double NegBinomialDist(double x, double n, double p) {
    if (!WholeTrunc(n) || !WholeTrunc(x) || !(p > 0 && p <= 1)) return BadDbl_hv;
    if (p == 1) return x == 0 ? 1 : 0;
    if (n < 0) return BadDbl_hv;
    if (n == 0) return x == 0 ? 1 : 0;
    if (x < 0) return 0;
    return std::exp(LnFact(n + x - 1) - LnFact(x) - LnFact(n - 1) + n * std::log(p) + x * std::log(1 - p));
}

double CumNegBinomialDist(double x, double n, double p) {
    if (!WholeFloor(n) || !Floored(x) || !(p > 0 && p <= 1)) return BadDbl_hv;
    if (p == 1 || n == 0) return x < 0 ? 0 : 1;
    if (n < 0) return BadDbl_hv;
    if (x < 0) return 0;
    if (IsPosInfinity_hv(x)) return 1;
    return BetaIncomplete_hv(n, x + 1, p);
}

double GeometricDist(double x, double p) {
    if (!WholeFloor(x) || !(p > 0 && p <= 1)) return BadDbl_hv;
    if (p == 1) return x == 0 ? 1 : 0;
    if (x < 0) return 0;
    return p * std::pow(1 - p, x);
}

double CumGeometricDist(double x, double p) {
    if (!Floored(x) || !(p > 0 && p <= 1)) return BadDbl_hv;
    if (x < 0) return 0;
    if (p == 1 || IsPosInfinity_hv(x)) return 1;
    return -std::expm1((x + 1) * std::log1p(-p));
}

// ---- Tails in logarithms ------------------------------------------------------------------

namespace {
const double NEG_INF = -std::numeric_limits<double>::infinity();
constexpr double LN_HALF = -0.69314718055994531;

// The two tails of a value: ln P(X <= x), or ln P(X > x) when `upper`,
// given the one that is small.
double Pick(bool upper, double lnLower, double lnUpper) { return upper ? lnUpper : lnLower; }
// ln(1 - e^l), l <= 0.
double Log1mExp(double l) {
    if (l >= 0) return NEG_INF;
    return l > -0.6931471805599453 ? std::log(-std::expm1(l)) : std::log1p(-std::exp(l));
}
// ln(1 - e^-c) given ln c, to full precision for c small (where it is
// about ln c) and large.
double LnOneMinusExpNeg(double lnc) {
    if (lnc < -18) {
        const double c = std::exp(lnc);
        return lnc - c / 2;
    }
    return Log1mExp(-std::exp(lnc));
}
// A tail that is above 0 and whose logarithm a formula overflowed.
double Finite(double ln) { return ln == NEG_INF ? LnBeyond_hv : ln; }
// ln(1 + e^t) without overflow.
double Softplus(double t) { return t > 0 ? t + std::log1p(std::exp(-t)) : std::log1p(std::exp(t)); }
// The tails at a value no greater than the lower end of the support: all
// the mass above it.
double Below(bool upper) { return upper ? 0 : NEG_INF; }
double Above(bool upper) { return upper ? NEG_INF : 0; }
// A tail from the smaller one, `lnSmall` being the lower tail when
// `smallIsLower`.
double FromSmall(bool upper, bool smallIsLower, double lnSmall) {
    if (lnSmall == BadDbl_hv) return BadDbl_hv;
    return upper != smallIsLower ? lnSmall : Log1mExp(lnSmall);
}
// ln I_y(a, b) or the other tail, ln I_{1-y}(b, a), with 1 - y given.
double BetaTail(double a, double b, double y, double oneMinusY, bool upper) {
    return upper ? LnBetaInc_hv(b, a, oneMinusY, y) : LnBetaInc_hv(a, b, y, oneMinusY);
}
}  // namespace

double LnTailDist(double x, bool upper, double (*tail)(double x, const double* p, bool upper), const double* p) {
    if (std::isnan(x)) return BadDbl_hv;
    if (IsInfinity_hv(x) || std::isinf(x)) return x > 0 ? Above(upper) : Below(upper);
    return tail(x, p, upper);
}

double LnTailNormal(double x, const double* p, bool upper) {
    const double mean = p[0], sd = p[1];
    if (!(sd >= 0)) return BadDbl_hv;
    if (sd == 0) return mean < x ? Above(upper) : Below(upper);
    const double z = (x - mean) / sd;
    return LnPhi_hv(upper ? -z : z);
}

double LnTailLognormal(double x, const double* p, bool upper) {
    if (!(p[1] > 0)) return BadDbl_hv;
    if (x <= 0) return Below(upper);
    const double z = (std::log(x) - p[0]) / p[1];
    return LnPhi_hv(upper ? -z : z);
}

double LnTailGamma(double x, const double* p, bool upper) {
    if (!(p[0] > 0 && p[1] > 0)) return BadDbl_hv;
    if (x <= 0) return Below(upper);
    return LnGammaInc_hv(p[0], x / p[1], upper);
}

double LnTailChiSquare(double x, const double* p, bool upper) {
    if (!(p[0] > 0)) return BadDbl_hv;
    if (x <= 0) return Below(upper);
    return LnGammaInc_hv(p[0] / 2, x / 2, upper);
}

double LnTailWeibull(double x, const double* p, bool upper) {
    if (!(p[0] > 0 && p[1] > 0)) return BadDbl_hv;
    if (x <= 0) return Below(upper);
    // c = (x / scale)^shape from its logarithm, which stays finite where c
    // overflows (the mass far below x) or underflows (far above it).
    const double r = x / p[1];
    const double lnc = p[0] * (r > 0 && std::isfinite(r) ? std::log(r) : std::log(x) - std::log(p[1]));
    return upper ? Finite(-std::exp(lnc)) : LnOneMinusExpNeg(lnc);
}

double LnTailExponential(double x, const double* p, bool upper) {
    if (!(p[0] > 0)) return BadDbl_hv;
    if (x < 0) return Below(upper);
    if (x == 0) return Below(upper);
    const double u = p[0] * x;
    if (upper) return Finite(-u);
    return LnOneMinusExpNeg(u > 0 && std::isfinite(u) ? std::log(u) : std::log(p[0]) + std::log(x));
}

double LnTailLaplace(double x, const double* p, bool upper) {
    if (!(p[1] > 0)) return BadDbl_hv;
    const double d = (x - p[0]) / p[1];
    // The tail on the side of x away from loc is half the exponential's.
    return FromSmall(upper, d < 0, Finite(LN_HALF - std::fabs(d)));
}

double LnTailLogistic(double x, const double* p, bool upper) {
    if (!(p[1] > 0)) return BadDbl_hv;
    const double z = (x - p[0]) / p[1];
    return Finite(Pick(upper, -Softplus(-z), -Softplus(z)));
}

double LnTailExtremeValue(double x, const double* p, bool upper) {
    if (!(p[1] > 0)) return BadDbl_hv;
    const double z = (x - p[0]) / p[1];
    // P(X <= x) = e^-t with t = e^-z: below the mass t overflows, and the
    // lower tail is beyond the double range even in logarithms; above it t
    // underflows, and the upper tail 1 - e^-t is t itself.
    if (!upper) return Finite(-std::exp(-z));
    return LnOneMinusExpNeg(-z);
}

double LnTailPareto(double x, const double* p, bool upper) {
    if (!(p[0] > 0 && p[1] > 0)) return BadDbl_hv;
    if (x <= p[1]) return Below(upper);
    return FromSmall(upper, false, Finite(p[0] * std::log(p[1] / x)));
}

double LnChancePareto(double lo, double hi, const double* p) {
    const double shape = p[0], scale = p[1];
    if (!(shape > 0 && scale > 0) || std::isnan(lo) || std::isnan(hi)) return BadDbl_hv;
    if (!(lo < hi) || hi <= scale) return NEG_INF;
    if (lo < scale) lo = scale;
    if (IsInfinity_hv(hi) || std::isinf(hi)) return LnTailPareto(lo, p, true);
    // (scale / lo)^shape (1 - (lo / hi)^shape), with ln(lo / hi) from the
    // width: no two near-equal tails are subtracted.
    const double lnLoOverHi = -std::log1p((hi - lo) / lo);
    return Finite(shape * std::log(scale / lo)) + Log1mExp(shape * lnLoOverHi);
}

double LnTailLevy(double x, const double* p, bool upper) {
    if (!(p[1] > 0)) return BadDbl_hv;
    if (x <= p[0]) return Below(upper);
    // P(X <= x) = erfc(u) = 2 Phi(-u sqrt 2); above it erf(u), which keeps
    // its digits for small u as 1 - erfc(u) would not.
    const double u = std::sqrt(p[1] / (2 * (x - p[0])));
    if (upper) return std::log(std::erf(u));
    return -LN_HALF + LnPhi_hv(-u * 1.4142135623730951);
}

double LnTailCauchy(double x, const double* p, bool upper) {
    if (!(p[1] > 0)) return BadDbl_hv;
    const double z = (x - p[0]) / p[1];
    // P(X > x) = atan2(1, z) / pi, which keeps its digits for large z.
    return Finite(std::log(std::atan2(1.0, upper ? z : -z) / 3.141592653589793));
}

double LnChanceCauchy(double lo, double hi, const double* p) {
    const double loc = p[0], scale = p[1];
    if (!(scale > 0) || std::isnan(lo) || std::isnan(hi)) return BadDbl_hv;
    const bool loInf = IsInfinity_hv(lo) || std::isinf(lo), hiInf = IsInfinity_hv(hi) || std::isinf(hi);
    if (loInf && lo > 0) return NEG_INF;
    if (hiInf && hi < 0) return NEG_INF;
    if (!(lo < hi)) return NEG_INF;
    if (loInf && hiInf) return 0;
    if (loInf) return LnTailCauchy(hi, p, false);
    if (hiInf) return LnTailCauchy(lo, p, true);
    // atan(b) - atan(a) = atan2(b - a, 1 + a b) for standardized ends a < b:
    // the width is taken from the ends themselves, so an interval 10^k
    // scales out keeps every digit, where the difference of its two tails
    // would keep 16 - k of them.
    const double a = (lo - loc) / scale, b = (hi - loc) / scale;
    double width = (hi - lo) / scale;
    if (std::isinf(width)) width = b - a;
    return Finite(std::log(std::atan2(width, 1 + a * b) / 3.141592653589793));
}

double LnTailStudentT(double x, const double* p, bool upper) {
    const double dof = p[0];
    if (!(dof > 0)) return BadDbl_hv;
    // The tail beyond |x| on either side is I_{dof/(dof+x^2)}(dof/2, 1/2) / 2.
    const double x2 = x * x;
    const double far = LnBetaInc_hv(dof / 2, 0.5, dof / (dof + x2), x2 / (dof + x2));
    if (far == BadDbl_hv) return BadDbl_hv;
    return FromSmall(upper, x <= 0, far + LN_HALF);
}

double LnTailF(double x, const double* p, bool upper) {
    const double d1 = p[0], d2 = p[1];
    if (!(d1 > 0 && d2 > 0)) return BadDbl_hv;
    if (x <= 0) return Below(upper);
    return BetaTail(d1 / 2, d2 / 2, 1 / (1 + d2 / (d1 * x)), 1 / (1 + d1 * x / d2), upper);
}

double LnTailBeta(double x, const double* p, bool upper) {
    if (!(p[0] > 0 && p[1] > 0)) return BadDbl_hv;
    if (x <= 0) return Below(upper);
    if (x >= 1) return Above(upper);
    return BetaTail(p[0], p[1], x, 1 - x, upper);
}

double LnTailBeta4(double x, const double* p, bool upper) {
    const double a = p[0], b = p[1], lo = p[2], hi = p[3];
    if (!(hi > lo && a > 0 && b > 0)) return BadDbl_hv;
    if (x <= lo) return Below(upper);
    if (x >= hi) return Above(upper);
    return BetaTail(a, b, (x - lo) / (hi - lo), (hi - x) / (hi - lo), upper);
}

double LnTailBetaPert(double x, const double* p, bool upper) {
    double q[4] = {0, 0, p[0], p[2]};
    if (!PertShape(p[0], p[1], p[2], q[0], q[1])) return BadDbl_hv;
    return LnTailBeta4(x, q, upper);
}

double LnTailBinomial(double x, const double* p, bool upper) {
    const double n = p[0], q = p[1];
    if (!WholeFloor(n) || !(q >= 0 && q <= 1)) return BadDbl_hv;
    x = std::floor(x);
    if (x < 0) return Below(upper);
    if (x >= n) return Above(upper);
    if (q == 0) return Above(upper);
    if (q == 1) return Below(upper);
    // P(N <= x) = I_{1-q}(n - x, x + 1).
    return BetaTail(n - x, x + 1, 1 - q, q, upper);
}

double LnTailPoisson(double x, const double* p, bool upper) {
    if (!(p[0] > 0)) return BadDbl_hv;
    x = std::floor(x);
    if (x < 0) return Below(upper);
    // P(N <= x) = Q(x + 1, lambda).
    return LnGammaInc_hv(x + 1, p[0], !upper);
}

double LnTailNegBinomial(double x, const double* p, bool upper) {
    const double n = p[0], q = p[1];
    if (!WholeFloor(n) || !(q > 0 && q <= 1) || n < 0) return BadDbl_hv;
    x = std::floor(x);
    if (x < 0) return Below(upper);
    if (q == 1 || n == 0) return Above(upper);
    // P(N <= x) = I_q(n, x + 1).
    return BetaTail(n, x + 1, q, 1 - q, upper);
}

namespace {
// ln of the hypergeometric mass at whole x inside its support.
double LnHypergeometricMass(double x, double n, double k, double total) {
    return LnChoose(k, x) + LnChoose(total - k, n - x) - LnChoose(total, n);
}
}  // namespace

double LnTailHypergeometric(double x, const double* p, bool upper) {
    const double n = p[0], k = p[1], total = p[2];
    if (!HypergeometricParams(n, k, total) || std::isnan(x)) return BadDbl_hv;
    x = std::floor(x);
    const double lo = std::max(0.0, n - (total - k)), hi = std::min(n, k);
    if (x < lo) return Below(upper);
    if (x >= hi) return Above(upper);
    // The side of x away from the mode is the small tail: its mass at the
    // end next to x times the sum of the masses relative to it, which fall
    // from 1 (as the cumulative form sums them).
    const double mode = std::floor((n + 1) * (k + 1) / (total + 2));
    const double other = total - k - n;
    double rel = 0, term = 1;
    if (x < mode) {
        for (double j = x; j >= lo && term > 0; j -= 1) {
            rel += term;
            if (term <= rel * 1e-17) break;
            term *= j * (other + j) / ((k - j + 1) * (n - j + 1));
        }
        return FromSmall(upper, true, Finite(LnHypergeometricMass(x, n, k, total) + std::log(rel)));
    }
    for (double j = x + 1; j <= hi && term > 0; j += 1) {
        rel += term;
        if (term <= rel * 1e-17) break;
        term *= (k - j) * (n - j) / ((j + 1) * (other + j + 1));
    }
    return FromSmall(upper, false, Finite(LnHypergeometricMass(x + 1, n, k, total) + std::log(rel)));
}

double LnTailGeometric(double x, const double* p, bool upper) {
    const double q = p[0];
    if (!(q > 0 && q <= 1)) return BadDbl_hv;
    x = std::floor(x);
    if (x < 0) return Below(upper);
    if (q == 1) return Above(upper);
    return FromSmall(upper, false, (x + 1) * std::log1p(-q));
}

// ---- Densities and masses in logarithms -------------------------------------------------------
// ln of the bodies above, for values far below the double range: the bad
// value where the body gives it, minus infinity where it gives 0.

double LnDensityNormal(double x, const double* p) {
    const double mean = p[0], sd = p[1];
    if (!(sd > 0) || std::isnan(x)) return BadDbl_hv;
    if (IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    const double z = (x - mean) / sd;
    return Finite(-0.5 * z * z - 0.91893853320467274 - std::log(sd));
}

double LnDensityLognormal(double x, const double* p) {
    const double mu = p[0], sigma = p[1];
    if (!(sigma > 0) || std::isnan(x)) return BadDbl_hv;
    if (x <= 0 || IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    const double lx = std::log(x), z = (lx - mu) / sigma;
    return Finite(-0.5 * z * z - 0.91893853320467274 - std::log(sigma) - lx);
}

double LnDensityLevy(double x, const double* p) {
    const double loc = p[0], scale = p[1];
    if (!(scale > 0) || std::isnan(x)) return BadDbl_hv;
    if (x <= loc || IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    const double d = x - loc;
    return Finite(0.5 * std::log(scale / (2 * PI)) - 1.5 * std::log(d) - scale / (2 * d));
}

double LnDensityStudentT(double x, const double* p) {
    const double dof = p[0];
    if (!(dof > 0) || std::isnan(x)) return BadDbl_hv;
    if (IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    const double r = x * x / dof;
    // ln(1 + x^2 / dof), also where x^2 overflows.
    const double lnTerm = std::isfinite(r) ? std::log1p(r) : 2 * std::log(std::fabs(x)) - std::log(dof);
    return Finite(LogGamma_hv((dof + 1) / 2) - LogGamma_hv(dof / 2) - 0.5 * std::log(PI * dof) -
                  (dof + 1) / 2 * lnTerm);
}

double LnDensityF(double x, const double* p) {
    const double d1 = p[0], d2 = p[1];
    if (!(d1 > 0 && d2 > 0) || std::isnan(x)) return BadDbl_hv;
    if (x <= 0 || IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    // c = d1 x / (d1 x + d2) and 1 - c, in logarithms from their ratios.
    const double lnC = -std::log1p(d2 / (d1 * x)), lnOneMinusC = -std::log1p(d1 * x / d2);
    return Finite(d1 / 2 * lnC + d2 / 2 * lnOneMinusC - std::log(x) - LogBetaFunc(d1 / 2, d2 / 2));
}

double LnDensityGamma(double x, const double* p) {
    const double shape = p[0], scale = p[1];
    if (!(shape > 0 && scale > 0) || std::isnan(x)) return BadDbl_hv;
    if (x <= 0 || IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    return Finite((shape - 1) * std::log(x) - x / scale - LogGamma_hv(shape) - shape * std::log(scale));
}

double LnDensityChiSquare(double x, const double* p) {
    const double k = p[0] / 2;
    if (!(k > 0) || std::isnan(x)) return BadDbl_hv;
    if (x <= 0 || IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    return Finite((k - 1) * std::log(x) - x / 2 - LogGamma_hv(k) - std::log(2.0) * k);
}

double LnDensityExponential(double x, const double* p) {
    const double rate = p[0];
    if (!(rate > 0) || std::isnan(x)) return BadDbl_hv;
    if (x < 0 || IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    return Finite(std::log(rate) - rate * x);
}

double LnDensityLaplace(double x, const double* p) {
    const double loc = p[0], scale = p[1];
    if (!(scale > 0) || std::isnan(x)) return BadDbl_hv;
    if (IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    return Finite(-std::fabs(x - loc) / scale - std::log(2 * scale));
}

double LnDensityLogistic(double x, const double* p) {
    const double loc = p[0], scale = p[1];
    if (!(scale > 0) || std::isnan(x)) return BadDbl_hv;
    if (IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    // t / (1 + t)^2 with t = e^-|z|, the density being even in z.
    const double a = std::fabs((x - loc) / scale);
    return Finite(-a - 2 * std::log1p(std::exp(-a)) - std::log(scale));
}

double LnDensityExtremeValue(double x, const double* p) {
    const double loc = p[0], scale = p[1];
    if (!(scale > 0) || std::isnan(x)) return BadDbl_hv;
    if (IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    const double z = (x - loc) / scale;
    return Finite(-z - std::exp(-z) - std::log(scale));
}

double LnDensityWeibull(double x, const double* p) {
    const double shape = p[0], scale = p[1];
    if (!(shape > 0 && scale > 0) || std::isnan(x)) return BadDbl_hv;
    if (x <= 0 || IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    const double r = x / scale;
    const double lnc = shape * (r > 0 && std::isfinite(r) ? std::log(r) : std::log(x) - std::log(scale));
    return Finite(std::log(shape / x) + lnc - std::exp(lnc));
}

double LnDensityCauchy(double x, const double* p) {
    const double loc = p[0], scale = p[1];
    if (!(scale > 0) || std::isnan(x)) return BadDbl_hv;
    if (IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    const double z = (x - loc) / scale, z2 = z * z;
    const double lnTerm = std::isfinite(z2) ? std::log1p(z2) : 2 * std::log(std::fabs(z));
    return Finite(-std::log(PI * scale) - lnTerm);
}

double LnDensityPareto(double x, const double* p) {
    const double shape = p[0], scale = p[1];
    if (!(shape > 0 && scale > 0) || std::isnan(x)) return BadDbl_hv;
    if (x <= scale || IsInfinity_hv(x) || std::isinf(x)) return NEG_INF;
    return Finite(std::log(shape / scale) + (shape + 1) * std::log(scale / x));
}

namespace {
// ln of the beta density inside (0, 1); at its ends, where the body gives
// special values, the bad value (the plain value stands).
double LnBetaDensity(double x, double a, double b) {
    if (x < 0 || x > 1) return NEG_INF;
    if (x == 0 || x == 1 || std::isnan(x)) return BadDbl_hv;
    return Finite((a - 1) * std::log(x) + (b - 1) * std::log1p(-x) - LogBetaFunc(a, b));
}
}  // namespace

double LnDensityBeta(double x, const double* p) {
    if (!(p[0] > 0 && p[1] > 0)) return BadDbl_hv;
    return LnBetaDensity(x, p[0], p[1]);
}

double LnDensityBeta4(double x, const double* p) {
    const double a = p[0], b = p[1], lo = p[2], hi = p[3];
    if (!(hi > lo && a > 0 && b > 0)) return BadDbl_hv;
    const double ln = LnBetaDensity((x - lo) / (hi - lo), a, b);
    return ln == BadDbl_hv || ln == NEG_INF ? ln : Finite(ln - std::log(hi - lo));
}

double LnDensityBetaPert(double x, const double* p) {
    double q[4] = {0, 0, p[0], p[2]};
    if (!PertShape(p[0], p[1], p[2], q[0], q[1])) return BadDbl_hv;
    return LnDensityBeta4(x, q);
}

double LnDensityPoisson(double x, const double* p) {
    const double lambda = p[0];
    if (!(lambda > 0) || !WholeFloor(x)) return BadDbl_hv;
    if (x < 0) return NEG_INF;
    return Finite(x * std::log(lambda) - lambda - LnFact(x));
}

double LnDensityBinomial(double x, const double* p) {
    const double n = p[0], q = p[1];
    if (!WholeTrunc(n) || !WholeTrunc(x) || !(q >= 0 && q <= 1)) return BadDbl_hv;
    if (q == 0) return x == 0 ? 0 : NEG_INF;
    if (q == 1) return x == n ? 0 : NEG_INF;
    if (x < 0 || x > n) return NEG_INF;
    return Finite(LnChoose(n, x) + x * std::log(q) + (n - x) * std::log1p(-q));
}

double LnDensityNegBinomial(double x, const double* p) {
    const double n = p[0], q = p[1];
    if (!WholeTrunc(n) || !WholeTrunc(x) || !(q > 0 && q <= 1)) return BadDbl_hv;
    if (q == 1) return x == 0 ? 0 : NEG_INF;
    if (n < 0) return BadDbl_hv;
    if (n == 0) return x == 0 ? 0 : NEG_INF;
    if (x < 0) return NEG_INF;
    return Finite(LnFact(n + x - 1) - LnFact(x) - LnFact(n - 1) + n * std::log(q) + x * std::log1p(-q));
}

double LnDensityGeometric(double x, const double* p) {
    const double q = p[0];
    if (!WholeFloor(x) || !(q > 0 && q <= 1)) return BadDbl_hv;
    if (q == 1) return x == 0 ? 0 : NEG_INF;
    if (x < 0) return NEG_INF;
    return Finite(std::log(q) + x * std::log1p(-q));
}

double LnDensityHypergeometric(double x, const double* p) {
    const double n = p[0], k = p[1], total = p[2];
    if (!WholeTrunc(x) || !HypergeometricParams(n, k, total)) return BadDbl_hv;
    if (x < 0 || x > n || x > k || x < n - (total - k)) return NEG_INF;
    return Finite(LnHypergeometricMass(x, n, k, total));
}

namespace {
// Sums of the logarithmic series stop once a term adds less than this,
// relative.
constexpr double SERIES_EPS = 1e-17;
// Above this many terms neither sum is taken: the tail is found from its
// integral instead.
constexpr double MAX_SERIES_TERMS = 1e6;
constexpr double EULER_GAMMA = 0.57721566490153286;

// e^z E1(z), where E1(z) is the exponential integral, the integral from z
// to infinity of e^-t / t, for z > 0: its power series up to 1, a continued
// fraction beyond (which gives the product itself, so that it keeps its
// value where e^-z underflows).
double ExpIntegralE1Scaled(double z) {
    if (z <= 1) {
        double sum = 0, term = 1;
        for (int k = 1; k < 60; ++k) {
            term *= -z / k;   // (-z)^k / k!
            double t = -term / k;
            sum += t;
            if (std::fabs(t) <= std::fabs(sum) * SERIES_EPS) break;
        }
        return std::exp(z) * (-EULER_GAMMA - std::log(z) + sum);
    }
    // 1 / (z + 1 - 1 / (z + 3 - 4 / (z + 5 - ...))), by the modified Lentz
    // method.
    constexpr double TINY = 1e-300;
    double b = z + 1, c = 1 / TINY, d = 1 / b, h = d;
    for (int i = 1; i < 1000; ++i) {
        double an = -(double)i * i;
        b += 2;
        d = 1 / (an * d + b);
        c = b + an / c;
        double del = c * d;
        h *= del;
        if (std::fabs(del - 1) <= 1e-16) break;
    }
    return h;
}

// The Euler-Maclaurin sum of the logarithmic series' tail beyond n - 1
// (see LogSeriesTail) without its factor e^(-c n), c = -ln p.
double LogSeriesTailScaled(double n, double c) {
    return ExpIntegralE1Scaled(c * n) + 1 / (2 * n) + (c + 1 / n) / (12 * n) -
           (c * c * c + 3 * c * c / n + 6 * c / (n * n) + 6 / (n * n * n)) / (720 * n);
}

// The sum over j > x of p^j / j (0 < p < 1, whole x >= 1), which is the
// incomplete beta integral B(p; x + 1, 0).  `terms` is about the number of
// terms the series needs to vanish.
double LogSeriesTail(double x, double p, double terms) {
    const double n = x + 1;
    if (terms <= MAX_SERIES_TERMS) {
        double pj = std::pow(p, n), sum = 0;
        for (double j = n; pj > 0; j += 1, pj *= p) {
            double t = pj / j;
            sum += t;
            if (t <= sum * SERIES_EPS) break;
        }
        return sum;
    }
    // Past a million terms each changes the next by a factor within 4e-5 of
    // 1, so the sum is its integral plus the Euler-Maclaurin corrections:
    // the integral of e^(-c t) / t from n on is E1(c n), with c = -ln p.
    const double c = -std::log(p);
    return std::exp(-c * n) * LogSeriesTailScaled(n, c);
}

// ln of the same sum, which keeps its value where the sum underflows.
double LnLogSeriesTail(double x, double p, double terms) {
    const double n = x + 1;
    if (terms <= MAX_SERIES_TERMS) {
        // p^n / n times the sum of p^k n / (n + k), whose terms fall from 1.
        double pk = 1, rel = 0;
        for (double k = 0; pk > 0; k += 1, pk *= p) {
            const double t = pk * n / (n + k);
            rel += t;
            if (t <= rel * SERIES_EPS) break;
        }
        return n * std::log(p) - std::log(n) + std::log(rel);
    }
    const double c = -std::log(p);
    return -c * n + std::log(LogSeriesTailScaled(n, c));
}
}  // namespace

double LogarithmicDist(double x, double p) {
    if (!WholeFloor(x) || !(p > 0 && p < 1)) return BadDbl_hv;
    if (x < 1) return 0;
    return -std::pow(p, x) / (x * std::log1p(-p));
}

double CumLogarithmicDist(double x, double p) {
    if (!Floored(x) || !(p > 0 && p < 1)) return BadDbl_hv;
    if (x < 1) return 0;
    if (IsPosInfinity_hv(x)) return 1;
    const double lnQ = std::log1p(-p);   // ln(1 - p) < 0
    // The series' terms shrink by p each step: the tail beyond x takes about
    // this many terms to vanish, the head up to x takes x.  The shorter one is
    // summed.
    const double tailTerms = std::log(SERIES_EPS) / std::log(p);
    if (x <= tailTerms && x <= MAX_SERIES_TERMS) {
        double pj = p, sum = 0;
        for (double j = 1; j <= x; j += 1, pj *= p) sum += pj / j;
        return -sum / lnQ;
    }
    return 1 + LogSeriesTail(x, p, tailTerms) / lnQ;
}

double LnTailLogarithmic(double x, const double* p, bool upper) {
    const double q = p[0];
    if (!(q > 0 && q < 1) || std::isnan(x)) return BadDbl_hv;
    x = std::floor(x);
    if (x < 1) return Below(upper);
    if (std::isinf(x)) return Above(upper);
    // P(X > x) = the series' tail beyond x over -ln(1 - q); the lower tail
    // is never small (P(X = 1) is at least 1 / e^4 for q < 1 - 1e-16).
    const double tailTerms = std::log(SERIES_EPS) / std::log(q);
    const double lnUpper = Finite(LnLogSeriesTail(x, q, tailTerms) - std::log(-std::log1p(-q)));
    if (upper) return lnUpper;
    return lnUpper > LN_HALF ? std::log(CumLogarithmicDist(x, q)) : Log1mExp(lnUpper);
}

double LnDensityLogarithmic(double x, const double* p) {
    const double q = p[0];
    if (!WholeFloor(x) || !(q > 0 && q < 1)) return BadDbl_hv;
    if (x < 1) return NEG_INF;
    return Finite(x * std::log(q) - std::log(x) - std::log(-std::log1p(-q)));
}

// ---------------------------------------------------------------------------
// Families of variable arity

namespace {
// The probability q that no active cause fires, from pairs (condition,
// probability) starting at args[2]; a pair takes part when `active` says
// so.  False when a probability of an active pair is outside [0, 1].
template <class Active>
bool NoisyScan(int count, const double* args, Active active, double& q) {
    q = 1 - args[1];
    for (int i = 2; i + 1 < count && q != 0; i += 2) {
        if (!active(args[i])) continue;
        double p = args[i + 1];
        if (!(p >= 0 && p <= 1)) return false;
        q *= 1 - p;
    }
    return true;
}

// The ordinal of a 1-based argument position, as error messages name it.
const char* Ordinal(int position, char* buf) {
    static const char* const small[] = {"", "1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th", "10th"};
    if (position >= 1 && position <= 10) return small[position];
    return GetOrdinalStr_0_Based_hv(position, buf);
}

// The chance that a noisy-or-multi child is triggered into state s
// (1 <= s < m) by its leak and clauses; the bad value after an error report.
double TriggerProb(int count, const double* args, int m, int s) {
    double q = 1 - args[2 + s];
    char buf[BUF_GetOrdinalStr];
    for (int i = m + 2; i < count && q != 0; i += 3) {
        if (args[i] == 0) continue;
        if (i + 2 >= count) {
            newerr_hv(-3346, "missing final %s of last clause in NoisyOrMultiDist",
                      i + 1 >= count ? "two arguments" : "argument");
            return BadDbl_hv;
        }
        double t = std::trunc(args[i + 1]);
        if (t == 0) {
            newerr_hv(-3347,
                      "%s argument (=0) indicates the state that gets triggered, but it should not be state 0, "
                      "since state 0 is the \"normal\" state for NoisyOrMultiDist",
                      Ordinal(i + 2, buf));
            return BadDbl_hv;
        }
        if (!(t >= 1 && t < m)) {
            newerr_hv(-3348,
                      "%s argument is %g, but it should be in [1,num_states] range since it indicates the state "
                      "triggered by this clause for NoisyOrMultiDist",
                      Ordinal(i + 2, buf), args[i + 1]);
            return BadDbl_hv;
        }
        if (t != s) continue;
        double p = args[i + 2];
        if (!(p >= 0 && p <= 1)) {
            newerr_hv(-3349,
                      "%s argument is %g, but it should be in [0,1] range since it is a probability for "
                      "NoisyOrMultiDist",
                      Ordinal(i + 3, buf), p);
            return BadDbl_hv;
        }
        q *= 1 - p;
    }
    return 1 - q;
}

// The number of states m of a noisy family, truncated, or 0 when it is not
// a number; a value beyond the int range becomes INT_MAX, which no
// argument list can satisfy.
int NumStates(double v) {
    double t = std::trunc(v);
    if (!(t >= INT_MIN)) return t < 0 ? INT_MIN : 0;   // minus infinity, or NaN
    return t > INT_MAX ? INT_MAX : (int)t;
}

// The child's state x as an index in 0..m-1, or -1.
int ChildState(double x, int m) { return x >= 0 && x < m && x == std::floor(x) ? (int)x : -1; }
}  // namespace

double NoisyOrDist(int count, const double* args) {
    if (count < 2) {
        newerr_hv(-2769, "less than 2 arguments to NoisyOrDist");
        return BadDbl_hv;
    }
    if (count % 2) {
        newerr_hv(-2770, "odd number of arguments to NoisyOrDist");
        return BadDbl_hv;
    }
    double q;
    if (!NoisyScan(count, args, [](double c) { return c != 0; }, q)) return BadDbl_hv;
    return args[0] != 0 ? 1 - q : q;
}

double NoisyAndDist(int count, const double* args) {
    if (count < 2) {
        newerr_hv(-2771, "less than 2 arguments to NoisyAndDist");
        return BadDbl_hv;
    }
    if (count % 2) {
        newerr_hv(-2772, "odd number of arguments to NoisyAndDist");
        return BadDbl_hv;
    }
    double q;
    if (!NoisyScan(count, args, [](double c) { return c != 1; }, q)) return BadDbl_hv;
    return args[0] != 0 ? q : 1 - q;
}

double NoisyOrMultiDist(int count, const double* args) {
    if (count < 3) {
        newerr_hv(-3350, "less than 3 arguments to NoisyOrMultiDist");
        return BadDbl_hv;
    }
    int m = NumStates(args[1]);
    if (m < 1) {
        newerr_hv(-3351, "second argument (num_states) to NoisyOrMultiDist must be at least 1, but it is %g",
                  std::trunc(args[1]));
        return BadDbl_hv;
    }
    if (count < (long long)m + 2) {
        newerr_hv(-3352,
                  "there should be %d leak probabilities (including the normal state \"leak\") since there are %d "
                  "states in NoisyOrMultiDist",
                  m, m);
        return BadDbl_hv;
    }
    // A child state outside the declared states has no leak to read.
    int x = ChildState(args[0], m);
    if (x < 0) return BadDbl_hv;
    if (x >= 1) return TriggerProb(count, args, m, x);
    double sum = 0;
    for (int s = 1; s < m; ++s) {
        double t = TriggerProb(count, args, m, s);
        if (t == BadDbl_hv) return BadDbl_hv;
        sum += t;
    }
    return std::max(args[2], 1 - sum);
}

double NoisyMaxTableDist(int count, const double* args) {
    if (count < 2) {
        newerr_hv(-2514, "wrong number of arguments to NoisyMaxTableDist");
        return BadDbl_hv;
    }
    int m = NumStates(args[1]);
    if (m < 1) {
        newerr_hv(-2513,
                  "number of states for output >-node in NoisyMaxTableDist is declared %d, but it must be 1 or more",
                  m);
        return BadDbl_hv;
    }
    const long long clause = (long long)m + 1;
    if ((count - 2) % clause != 0) {
        newerr_hv(-2514, "wrong number of arguments to NoisyMaxTableDist");
        return BadDbl_hv;
    }
    // A child state outside the declared states would sum outside a clause.
    int x = ChildState(args[0], m);
    if (x < 0) return BadDbl_hv;
    double hi = 1, lo = 1;
    for (long long i = 2; i < count; i += clause) {
        const double* probs = args + i;
        if (probs[m] == 0) continue;
        double below = 0;
        for (int s = 0; s < x; ++s) below += probs[s];
        hi *= below + probs[x];
        lo *= below;
    }
    if (x == 0) lo = 0;
    if (x == m - 1 && !eqf_hv(hi, 1, 2e-6)) {
        newerr_hv(-2515, "a probability vector in NoisyMaxDist doesn't sum to 1");
        return BadDbl_hv;
    }
    return hi - lo;
}

double NoisySumTableDist(int, const double*) {
    newerr_hv(-2548, "convert this equation to >-CPTable before using, since it contains the NoisySumTableDist function");
    return BadDbl_hv;
}

double MultinomialDist(int count, const double* args) {
    if (count < 4) {
        newerrwait_hv(-2764, "MultinomialDist has only %d arguments, but there must be at least 4", count);
        return BadDbl_hv;
    }
    if (count % 2) {
        newerrwait_hv(-2765,
                      "the number of arguments to MultinomialDist must be even (i.e. same number of k and p args) but "
                      "it is odd (=%d)",
                      count);
        return BadDbl_hv;
    }
    const bool x = args[0] != 0;
    const double impossible = x ? 0 : 1;
    const double n = args[1];
    if (!(n == -1 || n >= 0)) {
        newerrwait_hv(-3878, "argument 'n' of MultinomialDist must not be negative, but it is %g", n);
        return BadDbl_hv;
    }
    if (!WholeTrunc(n)) {
        newerrwait_hv(-2766, "argument 'n' of MultinomialDist must be an integer, but it is %g", n);
        return BadDbl_hv;
    }
    double sumK = 0, sumP = 0;
    bool zeroWeight = false;
    for (int i = 2, pair = 1; i + 1 < count; i += 2, ++pair) {
        double k = args[i], p = args[i + 1];
        if (k < 0) {
            newerrwait_hv(-3879, "argument k[%d] of MultinomialDist must not be negative, but it is %g", pair, k);
            return BadDbl_hv;
        }
        if (!WholeTrunc(k)) {
            newerrwait_hv(-2767, "argument k[%d] of MultinomialDist must be an integer, but it is %g", pair, k);
            return BadDbl_hv;
        }
        if (p < 0) {
            newerrwait_hv(-3880, "argument p[%d] of MultinomialDist must not be negative, but it is %g", pair, p);
            return BadDbl_hv;
        }
        sumK += k;
        sumP += p;
        if (k > 0 && p == 0) zeroWeight = true;
        // More counts than draws: impossible whatever follows.  With n = -1
        // (any total) there is no such bound.
        if (n >= 0 && sumK > n) return impossible;
    }
    if ((n != -1 && sumK != n) || sumP == 0 || zeroWeight) return impossible;
    double L = LnFact(sumK);
    for (int i = 2; i + 1 < count; i += 2)
        if (args[i] > 0) L += args[i] * std::log(args[i + 1] / sumP) - LnFact(args[i]);
    if (L > 0) L = 0;
    return x ? std::exp(L) : 1 - std::exp(L);
}
