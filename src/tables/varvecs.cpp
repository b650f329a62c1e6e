// Belief and likelihood vectors over a variable's states: rectangles and
// normal curves laid over the states of a discrete or discretized variable.
#include "tables/varvecs.h"

#include <cmath>

#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "foundation/mathfns.h"
#include "tables/variable.h"

// ---- Over a variable's states ----
//
// A continuous variable with n states holds n + 1 thresholds L[0..n]; state
// i covers L[i] to L[i+1].  The thresholds are taken as ascending.

namespace {

bool actsDiscrete(const Varbl_bn& var) { return var.numstates > 0; }
bool isContinuousWithStates(const Varbl_bn& var) {
    return var.discrete == CONTINUOUS_VAR && var.numstates > 0 && var.levels != nullptr;
}

// Walks the states the interval lo..hi covers: onZero(i) for a state it
// misses, onWhole(i) for one it covers whole (or, at the ends, one it falls
// inside), onFrac(i, num, den) for one it covers the fraction num / den of.
template <class Zero, class Whole, class Frac>
void walkRect(const double* L, int n, double lo, double hi, Zero onZero, Whole onWhole, Frac onFrac) {
    if (lo > L[n - 1]) {
        for (int i = 0; i < n - 1; ++i) onZero(i);
        onWhole(n - 1);
        return;
    }
    int st = 0;
    while (st < n - 1 && L[st + 1] < lo) ++st;
    for (int i = 0; i < st; ++i) onZero(i);
    if (lo == L[st + 1] && st < n - 1) {
        onZero(st);
        ++st;
    }
    if (lo <= L[st] || hi <= L[st + 1]) onWhole(st);
    else onFrac(st, L[st + 1] - lo, L[st + 1] - L[st]);
    int k = st + 1;
    while (k < n && L[k + 1] < hi) onWhole(k++);
    if (k >= n) return;
    if (hi == L[k + 1]) onWhole(k);
    else if (L[k] < hi && hi < L[k + 1]) onFrac(k, hi - L[k], L[k + 1] - L[k]);
    else onZero(k);  // hi at or below the state's lower threshold
    for (int i = k + 1; i < n; ++i) onZero(i);
}

// Distance from x to the interval lo..hi (0 inside).
double distToState(double x, double lo, double hi) {
    if (x < lo) return lo - x;
    if (x > hi) return x - hi;
    return 0;
}

}  // namespace

void SetRectStatesLikevec(float* vec, int lo, int hi, const Varbl_bn& var) {
    ASSERT_hv(actsDiscrete(var));
    int n = var.numstates;
    ASSERT_hv(0 <= lo && lo <= hi && hi < var.getNumStates());
    for (int i = 0; i < n; ++i) vec[i] = lo <= i && i <= hi ? 1.0f : 0.0f;
}

void SetRectStatesBelvec(float* vec, int lo, int hi, const Varbl_bn& var) {
    ASSERT_hv(actsDiscrete(var));
    int n = var.numstates;
    ASSERT_hv(0 <= lo && lo <= hi && hi < var.getNumStates());
    float v = (float)(1.0 / (hi - lo + 1));
    for (int i = 0; i < n; ++i) vec[i] = lo <= i && i <= hi ? v : 0.0f;
}

void SetRectLikevec(float* vec, double lo, double hi, const Varbl_bn& var) {
    ASSERT_hv(isContinuousWithStates(var));
    ASSERT_hv(lo <= hi);
    const double* L = var.levels;
    int n = var.numstates;
    ASSERT_hv(L[0] <= L[n]);
    walkRect(L, n, lo, hi, [&](int i) { vec[i] = 0; }, [&](int i) { vec[i] = 1; },
             [&](int i, double num, double den) { vec[i] = (float)(num / den); });
}

void IncrRectLikevec(float* vec, double weight, double lo, double hi, const Varbl_bn& var) {
    ASSERT_hv(isContinuousWithStates(var));
    ASSERT_hv(lo <= hi);
    const double* L = var.levels;
    int n = var.numstates;
    ASSERT_hv(L[0] <= L[n]);
    auto raise = [&](int i, float v) {
        if (v > vec[i]) vec[i] = v;
    };
    walkRect(L, n, lo, hi, [](int) {}, [&](int i) { raise(i, (float)weight); },
             [&](int i, double num, double den) { raise(i, (float)((num * weight) / den)); });
}

void SetRectBelvec_hv(float* vec, double lo, double hi, const Varbl_bn& var) {
    ASSERT_hv(isContinuousWithStates(var));
    ASSERT_hv(lo <= hi);
    const double* L = var.levels;
    int n = var.numstates;
    // The variable's range: its first and last thresholds, smaller first.
    double mn = L[0] < L[n] ? L[0] : L[n], mx = L[0] < L[n] ? L[n] : L[0];
    double a = lo > mn ? lo : mn, b = hi < mx ? hi : mx;
    double prev = 0;
    for (int i = 0; i < n; ++i) {
        double t = L[i + 1];
        double cum = a >= t ? 0 : b <= t ? 1 : (t - a) / (b - a);
        vec[i] = (float)(cum - prev);
        prev = cum;
    }
}

void SetGaussLikevec(float* vec, double mean, double sd, const Varbl_bn& var) {
    ASSERT_hv(isContinuousWithStates(var));
    const double* L = var.levels;
    for (int i = 0; i < var.numstates; ++i) {
        double d = distToState(mean, L[i], L[i + 1]);
        if (d == 0) vec[i] = 1;
        else if (d >= 40 * sd) vec[i] = 0;
        else vec[i] = (float)std::exp(-(d / sd) * (d / sd) / 2);
    }
}

void IncrGaussLikevec(float* vec, double weight, double mean, double sd, const Varbl_bn& var) {
    ASSERT_hv(isContinuousWithStates(var));
    const double* L = var.levels;
    for (int i = 0; i < var.numstates; ++i) {
        double d = distToState(mean, L[i], L[i + 1]);
        float v;
        if (d == 0) v = (float)weight;
        else if (d < 40 * sd) v = (float)(weight * std::exp(-(d / sd) * (d / sd) / 2));
        else continue;
        if (v > vec[i]) vec[i] = v;
    }
}

void SetGaussBelvec_hv(float* vec, double mean, double sd, const Varbl_bn& var) {
    ASSERT_hv(isContinuousWithStates(var));
    const double* L = var.levels;
    int n = var.numstates;
    if (sd == 0) {
        for (int i = 0; i < n; ++i) vec[i] = L[i] <= mean && mean < L[i + 1] ? 1.0f : 0.0f;
    } else {
        // An infinite threshold passes through as it is, so erfdiff_hv sees
        // it beyond every finite argument.
        auto z = [&](double t) {
            return IsInfinity_hv(t) ? t : (t - mean) / sd;
        };
        double cache[2] = {0, 0};
        for (int i = 0; i < n; ++i) vec[i] = (float)std::fabs(erfdiff_hv(z(L[i]), z(L[i + 1]), cache));
    }
    NormalizeBelvec_hv(vec, n, nullptr);
}
