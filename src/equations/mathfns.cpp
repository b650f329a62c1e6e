// Gamma, beta and the regularised incomplete beta and gamma functions.
#include "equations/mathfns.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "foundation/numparse.h"

namespace {
constexpr double SQRT_HALF = 0.7071067811865476;
constexpr double HALF_LN_TWO_PI = 0.91893853320467274;
// The fractions and the gamma series stop once a step changes the value by
// less than this, relative: a few units in the last place.
constexpr double CONVERGED = 1e-15;
// Near its mean the series or fraction for shape a takes a number of rounds
// that grows as the square root of a (the terms fall as e^(-n^2 / 2a)): about
// 9 sqrt(a) of them reach the double's precision.  The limits leave room
// four times over (and no more than 10^8 however large a is, or NaN).
int RoundsFor(double a) {
    const double r = 40 * std::sqrt(a);
    return 1000 + (r < 1e8 ? (int)r : 100000000);
}
// Above this shape the cube-root normal form answers for the incomplete
// gamma function (its error falls as 1 / a, below 1e-9 here), where the
// series would take tens of thousands of rounds.
constexpr double GAMMA_NORMAL_SHAPE = 1e8;
constexpr double TINY = 1e-300;

// Stirling's error: ln Gamma(z) - ((z - 1/2) ln z - z + ln sqrt(2 pi)), for
// z > 0.  From ln Gamma below 10; from its asymptotic series above, where
// the difference would lose digits to the size of ln Gamma.
double StirlingError(double z) {
    if (z < 10) return LogGamma_hv(z) - ((z - 0.5) * std::log(z) - z + HALF_LN_TWO_PI);
    const double r = 1 / z, r2 = r * r;
    return r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260 - r2 * (1.0 / 1680 - r2 / 1188))));
}

// ln(1 + u) - u; `log1pu` is ln(1 + u) found another way, taken when u is
// far from 0 (where 1 + u may have lost digits, and nothing cancels).
double Log1pMinus(double u, double log1pu) { return (std::fabs(u) <= 0.5 ? std::log1p(u) : log1pu) - u; }

// x^a e^-x / Gamma(a), the factor common to the gamma series and fraction.
// For a large both logarithms are huge and nearly cancel: there the ratio
// x / a and Stirling's error keep it to full precision.
double GammaPrefactor(double a, double x) {
    if (a < 10) return std::exp(a * std::log(x) - x - LogGamma_hv(a));
    const double u = (x - a) / a;
    return std::sqrt(a / (2 * 3.141592653589793)) *
           std::exp(a * Log1pMinus(u, std::log(x / a)) - StirlingError(a));
}

// ln(x^a e^-x / Gamma(a)), kept where the factor itself would underflow.
double LnGammaPrefactor(double a, double x) {
    if (a < 10) return a * std::log(x) - x - LogGamma_hv(a);
    const double u = (x - a) / a;
    return 0.5 * std::log(a / (2 * 3.141592653589793)) + a * Log1pMinus(u, std::log(x / a)) - StirlingError(a);
}

// The sum of the gamma series, P(a, x) without its prefactor, for x > 0 and
// x < a + 1; the bad value when it does not converge.
double GammaSeriesSum(double a, double x) {
    const int rounds = RoundsFor(a);
    double sum = 1 / a, term = sum, denom = a;
    for (int n = 1; n <= rounds; ++n) {
        denom += 1;
        term *= x / denom;
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * CONVERGED) return sum;
    }
    return BadDbl_hv;
}

// The gamma series: P(a, x) for x < a + 1, or the bad value.
double GammaSeries(double a, double x) {
    if (x == 0) return 0;
    const double sum = GammaSeriesSum(a, x);
    return sum == BadDbl_hv ? BadDbl_hv : sum * GammaPrefactor(a, x);
}

// The gamma continued fraction for x >= a + 1, without its prefactor, or
// the bad value:
// 1 / (x + 1 - a - 1 (1 - a) / (x + 3 - a - 2 (2 - a) / (x + 5 - a - ...)))
// by the modified Lentz method.
double GammaFractionSum(double a, double x) {
    const int rounds = RoundsFor(a);
    double b = x + 1 - a, c = 1 / TINY, d = 1 / b, h = d;
    for (int n = 1; n <= rounds; ++n) {
        const double an = -n * (n - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < TINY) d = TINY;
        c = b + an / c;
        if (std::fabs(c) < TINY) c = TINY;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < CONVERGED) return h;
    }
    return BadDbl_hv;
}

// Q(a, x) for x >= a + 1, or the bad value.
double GammaFraction(double a, double x) {
    const double h = GammaFractionSum(a, x);
    return h == BadDbl_hv ? BadDbl_hv : h * GammaPrefactor(a, x);
}

// Q(a, x) for a huge shape, from the cube-root transformation to the
// normal (the upper tail, so that small values keep their precision).
double GammaUpperNormal(double a, double x) {
    const double z = (std::cbrt(x / a) - (1 - 1 / (9 * a))) * 3 * std::sqrt(a);
    return ErrorFuncCompl_hv(z * SQRT_HALF) / 2;
}

void CheckGammaArgs(double a, double x) {
    ASSERT_hv(x >= 0);
    ASSERT_hv(a > 0);
}
}  // namespace

double LogGamma_hv(double x) { return LnAbsGamma_hv(x); }

double LogBetaFunc(double a, double b) { return LogGamma_hv(a) + LogGamma_hv(b) - LogGamma_hv(a + b); }

double BetaFunc_hv(double a, double b) { return std::exp(LogBetaFunc(a, b)); }

double LogGamma1(double x) {
    ASSERT_hv(x > 0);
    if (x < 1) return LogGamma1(x + 1) - std::log(x);
    if (x == 1 || x == 2) return 0;
    static const double coef[6] = {76.18009173, -86.50532033, 24.01409822,
                                   -1.231739516, 0.00120858003, -5.36382e-6};
    double y = x - 1;
    double ser = 1;
    for (int j = 0; j < 6; ++j) ser += coef[j] / (y + j + 1);
    double tmp = y + 5.5;
    return std::log(2.50662827465 * ser) - (tmp - (y + 0.5) * std::log(tmp));
}

double BetaIncCF(double a, double b, double x) {
    double am = 1, bm = 1, az = 1;
    double bz = 1 - (a + b) * x / (a + 1);
    const int steps = RoundsFor(std::max(a, b));
    for (int m = 1; m <= steps; ++m) {
        double twoM = 2.0 * m;
        // The even step, then the odd one.
        double d = m * (b - m) * x / ((a - 1 + twoM) * (a + twoM));
        double ap = az + d * am;
        double bp = bz + d * bm;
        d = -(a + m) * (a + b + m) * x / ((a + twoM) * (a + 1 + twoM));
        double app = ap + d * az;
        double bpp = bp + d * bz;
        double previous = az;
        am = ap / bpp;
        bm = bp / bpp;
        az = app / bpp;
        bz = 1;
        // The test takes az as it is, not its magnitude.
        if (std::fabs(az - previous) < CONVERGED * az) return az >= 0 ? az : BadDbl_hv;
    }
    return BadDbl_hv;
}

namespace {
// x^a (1-x)^b / B(a, b), the factor in front of the beta fraction.  With
// either count large the logarithms of the powers and of B are huge and
// nearly cancel: there Stirling's form of the gammas leaves only the small
// differences ln(1 + u) - u about the mean, each to full precision.
double BetaPrefactor(double a, double b, double x) {
    const double small = std::min(a, b), big = std::max(a, b);
    if (big < 10 || small < 1e-8 || big > 1e15)
        return std::exp(LogGamma_hv(a + b) - LogGamma_hv(a) - LogGamma_hv(b) + a * std::log(x) +
                        b * std::log1p(-x));
    // x (a + b) / a = 1 + u1 and (1 - x) (a + b) / b = 1 + u2, where
    // a u1 + b u2 = 0 takes out the linear terms.  t = x b - (1 - x) a
    // multiplies the larger count by the smaller side, which 1 - x keeps
    // exactly (near 1), so it loses no digits to that count's size.
    const double s = a + b, t = x * b - (1 - x) * a, u1 = t / a, u2 = -t / b;
    const double powers = a * Log1pMinus(u1, std::log(x) + std::log1p(b / a)) +
                          b * Log1pMinus(u2, std::log1p(-x) + std::log1p(a / b));
    return std::sqrt(a * b / s) / std::sqrt(2 * 3.141592653589793) *
           std::exp(powers + StirlingError(s) - StirlingError(a) - StirlingError(b));
}
}  // namespace

double BetaIncomplete_hv(double a, double b, double x) {
    if (a == 0) return b == 0 ? 0.5 : 1;
    if (b == 0 || x == 0) return 0;
    if (x == 1) return 1;
    double result;
    if (a > 2000000 && b > 2000000) {
        // Both counts huge: the normal approximation.
        double s = a + b;
        result = 0.5 + ErrorFunc_hv(((x - a / s) / (std::sqrt(a * b / (s + 1)) / s)) * SQRT_HALF) / 2;
    } else {
        const double f = BetaPrefactor(a, b, x);
        // Arguments outside the domain give no number here already.
        if (std::isnan(f)) return BadDbl_hv;
        if (x < (a + 1) / (a + b + 2)) {
            double cf = BetaIncCF(a, b, x);
            if (cf == BadDbl_hv) return BadDbl_hv;
            result = f * cf / a;
        } else {
            double cf = BetaIncCF(b, a, 1 - x);
            if (cf == BadDbl_hv) return BadDbl_hv;
            result = 1 - f * cf / b;
        }
    }
    // Arguments outside the domain (x outside 0..1, negative counts) give
    // no number; the caller sees the bad value.
    return std::isnan(result) ? BadDbl_hv : result;
}

double GammaInc_hv(double a, double x) {
    CheckGammaArgs(a, x);
    if (IsPosInfinity_hv(x)) return 1;   // the fraction would give no number
    if (a > GAMMA_NORMAL_SHAPE) return 1 - GammaUpperNormal(a, x);
    if (x < a + 1) return GammaSeries(a, x);
    double q = GammaFraction(a, x);
    return q == BadDbl_hv ? BadDbl_hv : 1 - q;
}

double GammaIncCompl_hv(double a, double x) {
    CheckGammaArgs(a, x);
    if (IsPosInfinity_hv(x)) return 0;
    if (a > GAMMA_NORMAL_SHAPE) return GammaUpperNormal(a, x);
    if (x < a + 1) {
        double p = GammaSeries(a, x);
        return p == BadDbl_hv ? BadDbl_hv : 1 - p;
    }
    return GammaFraction(a, x);
}

double LogFactorialWhole_hv(double n) { return n <= 150 ? LogFactorial_hv((int)n) : LnAbsGamma_hv(n + 1); }

// ---- Tails in logarithms ---------------------------------------------------------------------
// The distribution functions above give values in double, which a tail far
// from the mass leaves at 0 (or at 1, for its complement).  These give the
// logarithm of a tail, so that masses far beyond the double range still
// keep their proportions.

namespace {
constexpr double LN_HALF = -0.69314718055994531;
const double NEG_INF = -std::numeric_limits<double>::infinity();
// Below this a value is taken again in logarithms: it has lost digits to
// the double's subnormal range, or is about to.
constexpr double LOG_FROM = 1e-290;

// ln(1 - e^l) for l <= 0, to full precision at both ends.
double Log1mExp(double l) {
    if (l >= 0) return NEG_INF;
    return l > -0.6931471805599453 ? std::log(-std::expm1(l)) : std::log1p(-std::exp(l));
}
}  // namespace

double LnPhi_hv(double z) {
    if (std::isnan(z)) return z;
    if (z > 0) return std::log1p(-std::erfc(z * SQRT_HALF) / 2);
    const double p = std::erfc(-z * SQRT_HALF) / 2;
    if (p > LOG_FROM) return std::log(p);
    if (std::isinf(z)) return NEG_INF;
    // The asymptotic series of Mills' ratio: Phi(z) = phi(z) / |z| (1 - 1/z^2
    // + 3/z^4 - 15/z^6 + 105/z^8 ...), which from |z| = 37 on is exact to
    // the double's precision in these terms.
    const double r = 1 / (z * z);
    const double series = 1 - r * (1 - r * (3 - r * (15 - r * 105)));
    const double ln = -0.5 * z * z - std::log(-z) - HALF_LN_TWO_PI + std::log(series);
    // Beyond about 1e154 deviations z^2 overflows: the tail is still there.
    return std::isinf(ln) ? LnBeyond_hv : ln;
}

double LnGammaInc_hv(double a, double x, bool upper) {
    if (!(a > 0) || !(x >= 0)) return BadDbl_hv;
    if (x == 0) return upper ? 0 : NEG_INF;
    if (IsPosInfinity_hv(x) || std::isinf(x)) return upper ? NEG_INF : 0;
    if (a > GAMMA_NORMAL_SHAPE) {
        const double z = (std::cbrt(x / a) - (1 - 1 / (9 * a))) * 3 * std::sqrt(a);
        return LnPhi_hv(upper ? -z : z);
    }
    if (x < a + 1) {
        const double sum = GammaSeriesSum(a, x);
        if (sum == BadDbl_hv) return BadDbl_hv;
        const double lnP = std::log(sum) + LnGammaPrefactor(a, x);
        return upper ? Log1mExp(lnP) : lnP;
    }
    const double h = GammaFractionSum(a, x);
    if (h == BadDbl_hv) return BadDbl_hv;
    const double lnQ = std::log(h) + LnGammaPrefactor(a, x);
    return upper ? lnQ : Log1mExp(lnQ);
}

namespace {
// ln I_x(a, b) by the fraction, for x below the mean, where the value is
// the small tail.
double LnBetaFraction(double a, double b, double x, double oneMinusX) {
    const double plain = BetaIncomplete_hv(a, b, x);
    if (plain == BadDbl_hv) return BadDbl_hv;
    if (plain > LOG_FROM) return std::log(plain);
    const double cf = BetaIncCF(a, b, x);
    if (cf == BadDbl_hv) return BadDbl_hv;
    const double lnPre = a * std::log(x) + b * std::log(oneMinusX) - LogBetaFunc(a, b);
    return lnPre + std::log(cf) - std::log(a);
}
}  // namespace

double LnBetaInc_hv(double a, double b, double x, double oneMinusX) {
    if (std::isnan(x) || std::isnan(oneMinusX)) return BadDbl_hv;
    if (a == 0) return b == 0 ? LN_HALF : 0;
    if (b == 0 || x <= 0) return NEG_INF;
    if (oneMinusX <= 0) return 0;
    if (a > 2000000 && b > 2000000) {
        const double s = a + b;
        return LnPhi_hv((x - a / s) / (std::sqrt(a * b / (s + 1)) / s));
    }
    if (x < (a + 1) / (a + b + 2)) return LnBetaFraction(a, b, x, oneMinusX);
    // Past the mean the value is at least about a half: its complement,
    // the other tail, is the small one.
    const double other = LnBetaFraction(b, a, oneMinusX, x);
    return other == BadDbl_hv ? BadDbl_hv : Log1mExp(other);
}
