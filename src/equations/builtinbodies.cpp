// The routines behind the built-in functions and operators.
#include "equations/builtinbodies.h"

#include <cmath>

#include "core/errors.h"
#include "equations/mathfns.h"
#include "foundation/numparse.h"

namespace {
// Tolerances of the tolerant comparisons.
constexpr double APPROX_TOL = 2e-5;
constexpr double MEMBER_TOL = 1e-8;
constexpr double FIND_TOL = 1e-5;
// Below this the logistic function is taken as 0.
constexpr double LOGISTIC_FLOOR = -700;

inline bool True(double v) { return v != 0; }   // NaN counts as true
inline double Bool(bool b) { return b ? 1 : 0; }

// The 0-based position of the argument that `better` prefers, ties keeping
// the earliest; the bad value for no arguments.
template <class Better>
double BestPosition(int n, const double* a, Better better) {
    if (n <= 0) return BadDbl_hv;
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (better(a[i], a[best])) best = i;
    return best;
}

// The 0-based position among a[1..n-1] nearest to a[0], ties keeping the
// earliest; -1 when there are fewer than two arguments.
int NearestPosition(int n, const double* a) {
    if (n < 2) return -1;
    const double x = a[0];
    int best = 0;
    double bestDist = std::fabs(x - a[1]);
    for (int i = 1; i + 1 < n; ++i) {
        double d = std::fabs(x - a[i + 1]);
        if (d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

// A 0-based position made 1-based; the special values below MinRealDbl_hv
// (the bad value among them) and the infinity value pass unchanged.
double OneBased(double pos) { return pos < MinRealDbl_hv || IsPosInfinity_hv(pos) ? pos : pos + 1; }

// The index argument of the select functions, truncated toward zero, when
// it lies in [lo, hi]; else -1.  Never converts a value outside that range.
int SelectIndex(double v, int lo, int hi) {
    double t = std::trunc(v);
    return t >= lo && t <= hi ? (int)t : -1;
}
}  // namespace

// ---------------------------------------------------------------------------
// Operators

void neg_fcn(const double* a, double& r) { r = -a[0]; }
void not_fcn(const double* a, double& r) { r = Bool(a[0] == 0); }
void equal_fcn(const double* a, double& r) { r = Bool(a[0] == a[1]); }
void not_equal_fcn(const double* a, double& r) { r = Bool(!(a[0] == a[1])); }
void less_fcn(const double* a, double& r) { r = Bool(a[0] < a[1]); }
void greater_fcn(const double* a, double& r) { r = Bool(a[0] > a[1]); }
void less_eq_fcn(const double* a, double& r) { r = Bool(a[0] <= a[1]); }
void greater_eq_fcn(const double* a, double& r) { r = Bool(a[0] >= a[1]); }
void approx_eq_fcn(const double* a, double& r) { r = Bool(eqf_hv(a[0], a[1], APPROX_TOL)); }

void plus_fcn(int n, const double* a, double& r) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += a[i];
    r = sum;
}

void minus_fcn(const double* a, double& r) { r = a[0] - a[1]; }

void mult_fcn(int n, const double* a, double& r) {
    // A zero ends the product: later arguments, infinite or not a number,
    // are never multiplied in.
    double product = 1;
    for (int i = 0; i < n; ++i) {
        if (a[i] == 0) {
            r = 0;
            return;
        }
        product *= a[i];
    }
    r = product;
}

void div_fcn(const double* a, double& r) {
    if (a[1] == 0)
        r = a[0] == 0 ? 0 : BadDbl_hv;
    else
        r = a[0] / a[1];
}

void mod_fcn(const double* a, double& r) {
    // The result takes the sign of the divisor.
    r = a[1] == 0 ? 0 : a[0] - a[1] * std::floor(a[0] / a[1]);
}

void rem_fcn(const double* a, double& r) {
    // The result takes the sign of the dividend.
    r = a[1] == 0 ? 0 : std::fmod(a[0], a[1]);
}

void power_fcn(const double* a, double& r) { r = a[0] == 0 && a[1] == 0 ? BadDbl_hv : std::pow(a[0], a[1]); }

void and_fcn(int n, const double* a, double& r) {
    for (int i = 0; i < n; ++i)
        if (!True(a[i])) {
            r = 0;
            return;
        }
    r = 1;
}

void or_fcn(int n, const double* a, double& r) {
    for (int i = 0; i < n; ++i)
        if (True(a[i])) {
            r = 1;
            return;
        }
    r = 0;
}

void if_fcn(const double* a, double& r) { r = True(a[0]) ? a[1] : a[2]; }

// ---------------------------------------------------------------------------
// Functions of one real

void sqrt_fcn(const double* a, double& r) { r = a[0] >= 0 ? std::sqrt(a[0]) : BadDbl_hv; }
void exp_fcn(const double* a, double& r) { r = std::exp(a[0]); }
void log_fcn(const double* a, double& r) { r = a[0] > 0 ? std::log(a[0]) : BadDbl_hv; }
void log2_fcn(const double* a, double& r) { r = a[0] > 0 ? std::log2(a[0]) : BadDbl_hv; }
void log10_fcn(const double* a, double& r) { r = a[0] > 0 ? std::log10(a[0]) : BadDbl_hv; }
void sin_fcn(const double* a, double& r) { r = std::sin(a[0]); }
void cos_fcn(const double* a, double& r) { r = std::cos(a[0]); }
void tan_fcn(const double* a, double& r) { r = std::tan(a[0]); }
void asin_fcn(const double* a, double& r) { r = a[0] >= -1 && a[0] <= 1 ? std::asin(a[0]) : BadDbl_hv; }
void acos_fcn(const double* a, double& r) { r = a[0] >= -1 && a[0] <= 1 ? std::acos(a[0]) : BadDbl_hv; }
void atan_fcn(const double* a, double& r) { r = std::atan(a[0]); }
void atan2_fcn(const double* a, double& r) { r = std::atan2(a[0], a[1]); }
void sinh_fcn(const double* a, double& r) { r = std::sinh(a[0]); }
void cosh_fcn(const double* a, double& r) { r = std::cosh(a[0]); }
void tanh_fcn(const double* a, double& r) { r = std::tanh(a[0]); }
// A value of magnitude 2^52 or more is whole already and comes back as it
// is, which the math library's rounding does on its own.  Adding 0 turns a
// negative zero (ceil(-0.5)) into 0, so a whole result never prints as -0.
void ceil_fcn(const double* a, double& r) { r = std::ceil(a[0]) + 0.0; }
void floor_fcn(const double* a, double& r) { r = std::floor(a[0]) + 0.0; }
void frac_fcn(const double* a, double& r) { r = a[0] - std::trunc(a[0]); }
void integer_fcn(const double* a, double& r) { r = std::trunc(a[0]) + 0.0; }

// ---------------------------------------------------------------------------
// Positions, selection and lists

void min_fcn(int n, const double* a, double& r) {
    double pos = BestPosition(n, a, [](double v, double best) { return v < best; });
    r = pos == BadDbl_hv ? BadDbl_hv : a[(int)pos];
}

void max_fcn(int n, const double* a, double& r) {
    double pos = BestPosition(n, a, [](double v, double best) { return v > best; });
    r = pos == BadDbl_hv ? BadDbl_hv : a[(int)pos];
}

void argmin0_fcn(int n, const double* a, double& r) {
    r = BestPosition(n, a, [](double v, double best) { return v < best; });
}
void argmax0_fcn(int n, const double* a, double& r) {
    r = BestPosition(n, a, [](double v, double best) { return v > best; });
}

void argmin1_fcn(int n, const double* a, double& r) {
    argmin0_fcn(n, a, r);
    r = OneBased(r);
}
void argmax1_fcn(int n, const double* a, double& r) {
    argmax0_fcn(n, a, r);
    r = OneBased(r);
}

void nearest0_fcn(int n, const double* a, double& r) {
    int pos = NearestPosition(n, a);
    r = pos < 0 ? BadDbl_hv : pos;
}

void nearest1_fcn(int n, const double* a, double& r) {
    nearest0_fcn(n, a, r);
    r = OneBased(r);
}

void find0_fcn(int n, const double* a, double& r) {
    int pos = NearestPosition(n, a);
    r = pos < 0 || !eqf_hv(a[pos + 1], a[0], FIND_TOL) ? BadDbl_hv : pos;
}

void member_fcn(int n, const double* a, double& r) {
    if (n <= 0) {
        r = BadDbl_hv;
        return;
    }
    for (int i = 1; i < n; ++i)
        if (eqf_hv(a[i], a[0], MEMBER_TOL)) {
            r = 1;
            return;
        }
    r = 0;
}

void discretize_fcn(int n, const double* a, double& r) {
    if (n <= 0) {
        r = BadDbl_hv;
        return;
    }
    // Counts the leading thresholds that are not above x; a NaN x is above
    // none, so every threshold counts.
    int below = 0;
    for (int i = 1; i < n && !(a[i] > a[0]); ++i) ++below;
    r = below;
}

void select0_fcn(int n, const double* a, double& r) {
    int i = n >= 1 ? SelectIndex(a[0], 0, n - 2) : -1;
    r = i < 0 ? BadDbl_hv : a[i + 1];
}

void select1_fcn(int n, const double* a, double& r) {
    int i = n >= 1 ? SelectIndex(a[0], 1, n - 1) : -1;
    r = i < 0 ? BadDbl_hv : a[i];
}

void avg_fcn(int n, const double* a, double& r) {
    if (n <= 0) {
        r = BadDbl_hv;
        return;
    }
    plus_fcn(n, a, r);
    r /= n;
}

void mag_fcn(int n, const double* a, double& r) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += a[i] * a[i];
    r = std::sqrt(sum);
}

void clip_fcn(const double* a, double& r) {
    const double lo = a[0], hi = a[1], x = a[2];
    if (lo > hi)
        r = BadDbl_hv;
    else if (x < lo)
        r = lo;
    else
        r = x < hi ? x : hi;
}

void rect_fcn(const double* a, double& r) {
    const double x = a[0], lo = a[1], hi = a[2];
    r = lo > hi ? BadDbl_hv : Bool(lo <= x && x <= hi);
}

void AsState_fcn(const double*, double& r) {
    newerr_hv(-2580,
              "attempt to evaluate 'AsState' function.  It should only be used as the first part of a deterministic "
              "function equation for a discrete >-node with levels");
    r = BadDbl_hv;
}

void increasing_fcn(int n, const double* a, double& r) {
    for (int i = 0; i + 1 < n; ++i)
        if (a[i + 1] <= a[i] || eqf_hv(a[i], a[i + 1], APPROX_TOL)) {
            r = 0;
            return;
        }
    r = 1;
}

void increasing_eq_fcn(int n, const double* a, double& r) {
    for (int i = 0; i + 1 < n; ++i)
        if (a[i + 1] < a[i] && !eqf_hv(a[i], a[i + 1], APPROX_TOL)) {
            r = 0;
            return;
        }
    r = 1;
}

void eqnear_fcn(const double* a, double& r) { r = Bool(eqf_hv(a[1], a[2], a[0])); }

void roundto_fcn(const double* a, double& r) {
    const double step = a[0], x = a[1];
    r = step > 0 ? step * std::floor((x + step / 2) / step) : BadDbl_hv;
}

void round_fcn(const double* a, double& r) {
    // Halves round up, also below zero.  The fraction is taken exactly, so
    // 0.49999999999999994 rounds to 0 and odd values beyond 2^52 stay as they
    // are, where adding 0.5 first would round them up.
    const double x = a[0];
    const double f = std::floor(x);
    r = (x - f >= 0.5 ? f + 1 : f) + 0.0;
}

void sign_fcn(const double* a, double& r) { r = a[0] > 0 ? 1 : a[0] == 0 ? 0 : -1; }
void abs_fcn(const double* a, double& r) { r = std::fabs(a[0]); }

void xor_fcn(int n, const double* a, double& r) {
    bool odd = false;
    for (int i = 0; i < n; ++i) odd ^= True(a[i]);
    r = Bool(odd);
}

// ---------------------------------------------------------------------------
// Counting and special functions

void factorial_fcn(const double* a, double& r) {
    r = IsWholeTrunc_hv(a[0]) && a[0] >= 0 ? Factorial_hv((int)a[0]) : BadDbl_hv;
}

void logfactorial_fcn(const double* a, double& r) {
    r = IsWholeTrunc_hv(a[0]) && a[0] >= 0 ? LogFactorial_hv((int)a[0]) : BadDbl_hv;
}

void gamma_fcn(const double* a, double& r) { r = a[0] >= 0 ? std::exp(LogGamma_hv(a[0])) : BadDbl_hv; }
void loggamma_fcn(const double* a, double& r) { r = a[0] >= 0 ? LogGamma_hv(a[0]) : BadDbl_hv; }
void beta_fcn(const double* a, double& r) { r = a[0] > 0 && a[1] > 0 ? BetaFunc_hv(a[0], a[1]) : BadDbl_hv; }
void erf_fcn(const double* a, double& r) { r = ErrorFunc_hv(a[0]); }
void erfc_fcn(const double* a, double& r) { r = ErrorFuncCompl_hv(a[0]); }
void logit_fcn(const double* a, double& r) { r = a[0] > 0 && a[0] < 1 ? std::log(a[0] / (1 - a[0])) : BadDbl_hv; }
void logistic_fcn(const double* a, double& r) { r = a[0] < LOGISTIC_FLOOR ? 0 : 1 / (1 + std::exp(-a[0])); }

void binomial_fcn(const double* a, double& r) {
    const double n = a[0], k = a[1];
    if (IsWholeTrunc_hv(n) && IsWholeTrunc_hv(k) && 0 <= k && k <= n)
        r = BinomialCoefficient_hv((int)n, (int)k);
    else
        r = BadDbl_hv;
}

void multinomial_fcn(int n, const double* a, double& r) {
    double total = 0, lnDenom = 0;
    for (int i = 0; i < n; ++i) {
        if (!IsWholeTrunc_hv(a[i]) || a[i] < 0) {
            r = BadDbl_hv;
            return;
        }
        total += a[i];
        lnDenom += LogFactorial_hv((int)a[i]);
    }
    r = std::floor(std::exp(LogFactorialWhole_hv(total) - lnDenom) + 0.5);
}

void ExactlyOneTrue_fcn(int n, const double* a, double& r) {
    int count = 0;
    for (int i = 0; i < n && count < 2; ++i) count += True(a[i]);
    r = Bool(count == 1);
}

void NumberTrue_fcn(int n, const double* a, double& r) {
    int count = 0;
    for (int i = 0; i < n; ++i) count += True(a[i]);
    r = count;
}

void AllUnique_fcn(int n, const double* a, double& r) {
    // Pairwise: bodies allocate nothing, so there is no sorted copy.
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (a[i] == a[j]) {
                r = 0;
                return;
            }
    r = 1;
}
