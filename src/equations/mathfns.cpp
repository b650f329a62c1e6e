// Gamma, beta and the regularised incomplete beta and gamma functions.
#include "equations/mathfns.h"

#include <cmath>

#include "core/errors.h"
#include "foundation/numparse.h"

namespace {
constexpr double SQRT_HALF = 0.7071067811865476;
// Both fractions and the gamma series stop once a step changes the value by
// less than this, relative.
constexpr double CONVERGED = 3e-7;
constexpr int BETA_CF_STEPS = 700;
constexpr int GAMMA_ROUNDS = 100;

// The gamma series: P(a, x) for x < a + 1, or the bad value.
double GammaSeries(double a, double x) {
    if (x == 0) return 0;
    double sum = 1 / a, term = sum, denom = a;
    for (int n = 1; n <= GAMMA_ROUNDS; ++n) {
        denom += 1;
        term *= x / denom;
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * CONVERGED)
            return sum * std::exp(a * std::log(x) - x - LogGamma_hv(a));
    }
    return BadDbl_hv;
}

// The gamma continued fraction: Q(a, x) for x >= a + 1, or the bad value.
// The running terms are renormalised by 1 / a1 at each round.
double GammaFraction(double a, double x) {
    double a0 = 1, a1 = x, b0 = 0, b1 = 1, fac = 1, previous = 0;
    for (int n = 1; n <= GAMMA_ROUNDS; ++n) {
        double na = n - a;
        a0 = (a1 + a0 * na) * fac;
        b0 = (b1 + b0 * na) * fac;
        double nfac = n * fac;
        a1 = x * a0 + nfac * a1;
        b1 = x * b0 + nfac * b1;
        if (a1 != 0) {
            fac = 1 / a1;
            double g = b1 * fac;
            if (std::fabs((g - previous) / g) < CONVERGED)
                return g * std::exp(a * std::log(x) - x - LogGamma_hv(a));
            previous = g;
        }
    }
    return BadDbl_hv;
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
    for (int m = 1; m <= BETA_CF_STEPS; ++m) {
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
        double f = std::exp(LogGamma_hv(a + b) - LogGamma_hv(a) - LogGamma_hv(b) + a * std::log(x) +
                            b * std::log(1 - x));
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
    if (x == INFINITY) return 1;   // the fraction would give no number
    if (x < a + 1) return GammaSeries(a, x);
    double q = GammaFraction(a, x);
    return q == BadDbl_hv ? BadDbl_hv : 1 - q;
}

double GammaIncCompl_hv(double a, double x) {
    CheckGammaArgs(a, x);
    if (x == INFINITY) return 0;
    if (x < a + 1) {
        double p = GammaSeries(a, x);
        return p == BadDbl_hv ? BadDbl_hv : 1 - p;
    }
    return GammaFraction(a, x);
}

double LogFactorialWhole_hv(double n) { return n <= 150 ? LogFactorial_hv((int)n) : LnAbsGamma_hv(n + 1); }
