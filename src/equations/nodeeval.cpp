// Evaluating node equations (see nodeeval.h).
#include "equations/nodeeval.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "editing/setters.h"
#include "equations/builtins.h"
#include "equations/distributions.h"
#include "equations/eqneval.h"
#include "equations/eqntable.h"
#include "equations/mathfns.h"
#include "foundation/stredit.h"
#include "model/exprn.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "model/condtext.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "inference/detupdate.h"
#include "inference/eqnrefresh.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/relation.h"

bool Calc_eqn_to_table_using_integral_pref_bn = true;

namespace {

bool IsError(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// The function application that is the body of a compiled equation, or null.
const exprnf_hv* BodyCall(const ProbFunc_hv* eqn) {
    if (!eqn || !eqn->func || !eqn->func->bodyIsTree) return nullptr;
    const exprn_hv* body = eqn->func->body.tree;
    if (!body || (const void*)body == UNDEF_PTR || !body->isFuncExpr()) return nullptr;
    return static_cast<const exprnf_hv*>(body);
}

const exprn_hv* BodyOf(const ProbFunc_hv* eqn) {
    if (!eqn || !eqn->func || !eqn->func->bodyIsTree) return nullptr;
    return eqn->func->body.tree;
}

// The parents' input values as text, "none" for a node without parents.
std::string InputText(const double* inputs, const Bnode_bn& node) {
    strin_hv text;
    PredValsToStr(inputs, node, text, "none");
    return text.start ? std::string(text.start, (size_t)text.num()) : std::string();
}

// Rewords an evaluator's error in the terms of the node and shows it.
void RewordAndShow(rept_hv* r, const std::string& message) {
    if (!r || r->isGeneric()) return;
    RewordRept(r, "%s", message.c_str());
    r->display(DIALOG_ERR, NO_HALT, false);
}

std::string MesgOf(const rept_hv* r) { return r && r->mesg ? std::string(r->mesg) : std::string(); }

// Where a distribution's cumulative form, P(N <= x), is taken for a
// threshold t: an interval [lo, hi) holds a value on lo and not one on hi,
// so the chance below t is wanted, which for a distribution of whole
// numbers (its x typed integer or truth value) is P(N <= ceil(t) - 1).
double IntervalEnd(const func_hv* f, double t) {
    const bool whole = !f->varArity && f->formals.count > 0 && f->formals[0].type != REAL_ETYPE;
    return whole ? std::ceil(t) - 1 : t;
}

// ---- Interval chances from the tails ------------------------------------------------------
// An interval's chance as the difference of two cumulative values loses
// what lies beyond the double's precision: above the median both values
// are near 1 and a small chance comes out rounded (or 0, once the
// distribution function reaches 1.0, about 8 deviations out for the
// normal), and far below the mass both values underflow.  Where the plain
// difference is that small, a distribution with logarithmic tails gives
// the chance from them instead; a row whose every chance lies below the
// double range is given by its proportions.

constexpr double LN_HALF = -0.69314718055994531;
const double NEG_INF = -std::numeric_limits<double>::infinity();
// A plain chance below this is found again from the tails: on the upper
// side its rounding would reach a float's precision, and below it values
// lose digits to the double's subnormal range.
constexpr double UPPER_REFINE_BELOW = 1e-6;
constexpr double TINY_CHANCE = 1e-290;
// The chance given to a cell whose chance is above 0 but below the double
// range: a table stores it as its smallest positive float, so that a cell
// that is possible never becomes impossible.
const double LEAST_CHANCE = std::numeric_limits<double>::denorm_min();
const double LN_TINY_CHANCE = std::log(TINY_CHANCE);
// The most a sampled density's logarithm may change across an interval
// (at its ends and at the point sampled) for the value at one point times
// the width to stand for the interval's mass far out: within about 5%.
constexpr double LN_SPREAD_OF_ONE_POINT = 0.1;

// A chance `v` whose logarithm is `ln`: at least LEAST_CHANCE unless it is
// truly 0.
double Possible(double v, double ln) { return v > 0 || ln == NEG_INF ? v : LEAST_CHANCE; }

// ln(1 - e^l), l <= 0.
double Log1mExp(double l) {
    if (l >= 0) return NEG_INF;
    return l > -0.6931471805599453 ? std::log(-std::expm1(l)) : std::log1p(-std::exp(l));
}

// The nodes and weights of 20-point Gauss-Legendre quadrature on [-1, 1]
// (the 10 positive nodes; the rule is symmetric), found once by Newton's
// method on the Legendre polynomial.
struct GaussLegendre {
    static constexpr int HALF = 10;
    double node[HALF], weight[HALF];
    GaussLegendre() {
        constexpr int n = 2 * HALF;
        for (int i = 0; i < HALF; ++i) {
            double x = std::cos(3.141592653589793 * (i + 0.75) / (n + 0.5)), dp = 1;
            for (int iter = 0; iter < 100; ++iter) {
                double p0 = 1, p1 = x;
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = n * (x * p1 - p0) / (x * x - 1);
                const double step = p1 / dp;
                x -= step;
                if (std::fabs(step) < 1e-16) break;
            }
            node[i] = x;
            weight[i] = 2 / ((1 - x * x) * dp * dp);
        }
    }
};

// ln of the density's integral over [lo, hi] in a common scale, for an
// interval that holds so little of the tail beyond it that the difference
// of its two tails would lose digits: there the density changes little
// across it, and the rule is exact to the double's precision.
double LnDensityIntegral(const func_hv* f, const double* params, double lo, double hi) {
    static const GaussLegendre rule;
    const double mid = lo / 2 + hi / 2, half = hi / 2 - lo / 2;
    if (!(half > 0) || !std::isfinite(mid)) return BadDbl_hv;
    double ln[2 * GaussLegendre::HALF];
    double top = NEG_INF;
    for (int i = 0; i < GaussLegendre::HALF; ++i)
        for (int side = 0; side < 2; ++side) {
            const double x = mid + (side ? half : -half) * rule.node[i];
            const double v = f->lnDensity(x, params);
            if (v == BadDbl_hv || std::isnan(v) || v == LnBeyond_hv) return BadDbl_hv;
            ln[2 * i + side] = v;
            top = std::max(top, v);
        }
    if (top == NEG_INF) return NEG_INF;
    double sum = 0;
    for (int i = 0; i < GaussLegendre::HALF; ++i)
        sum += rule.weight[i] * (std::exp(ln[2 * i] - top) + std::exp(ln[2 * i + 1] - top));
    return top + std::log(sum * half);
}

// Two tails closer than this in logarithms leave their difference to the
// density's integral.
constexpr double NEAR_TAILS = 0.01;

// Whether `f`'s chances may come from its density: a distribution of reals
// with a logarithmic density.
bool IntegrableDensity(const func_hv* f) {
    return f->lnDensity && !f->varArity && f->formals.count > 0 && f->formals[0].type == REAL_ETYPE;
}

// ln P(lo < X <= hi) from the tails of `f` (ends already taken by
// IntervalEnd, lo <= hi); the bad value if a tail is.  LnBeyond_hv for a
// chance that is not 0 but whose logarithm is beyond the double range.
double LnIntervalChance(const func_hv* f, const double* params, double lo, double hi) {
    if (f->lnChance) return f->lnChance(lo, hi, params);
    const double lowLo = LnTailDist(lo, false, f->lnTail, params);
    if (lowLo == BadDbl_hv) return BadDbl_hv;
    if (lowLo > LN_HALF) {
        // Both ends above the median: the upper tails are the small ones.
        const double upLo = LnTailDist(lo, true, f->lnTail, params);
        const double upHi = LnTailDist(hi, true, f->lnTail, params);
        if (upLo == BadDbl_hv || upHi == BadDbl_hv) return BadDbl_hv;
        if (upLo == NEG_INF || upLo == LnBeyond_hv) return upLo;
        if (upLo - upHi < NEAR_TAILS && IntegrableDensity(f)) {
            const double ln = LnDensityIntegral(f, params, lo, hi);
            if (ln != BadDbl_hv) return ln;
        }
        return upLo + Log1mExp(upHi - upLo);
    }
    const double lowHi = LnTailDist(hi, false, f->lnTail, params);
    if (lowHi == BadDbl_hv) return BadDbl_hv;
    if (lowHi == NEG_INF || lowHi == LnBeyond_hv) return lowHi;
    if (lowHi <= LN_HALF) {
        if (lowHi - lowLo < NEAR_TAILS && IntegrableDensity(f)) {
            const double ln = LnDensityIntegral(f, params, lo, hi);
            if (ln != BadDbl_hv) return ln;
        }
        return lowHi + Log1mExp(lowLo - lowHi);
    }
    // Across the median: 1 - P(X <= lo) - P(X > hi), neither of them near 1.
    const double upHi = LnTailDist(hi, true, f->lnTail, params);
    if (upHi == BadDbl_hv) return BadDbl_hv;
    return std::log1p(-(std::exp(lowLo) + std::exp(upHi)));
}

// Refines a plain chance `plain` of [lo, hi) from the tails where it lost
// its digits; `below` is P(X <= lo) as the plain form gave it.  The tails'
// value where they give one, else `plain`.  A distribution with a direct
// form of its chances takes it always.
double RefinedChance(const func_hv* f, const double* params, double lo, double hi, double below, double plain) {
    if (!f->lnTail && !f->lnChance) return plain;
    // Below the median a chance under a millionth of the tail up to its top
    // end has lost six digits or more to the difference.
    const bool refine = f->lnChance || (below > 0.5 ? plain < UPPER_REFINE_BELOW
                                                    : plain < TINY_CHANCE ||
                                                          (IntegrableDensity(f) && plain < 1e-6 * (below + plain)));
    if (!refine) return plain;
    if (hi < lo) std::swap(lo, hi);
    const double ln = LnIntervalChance(f, params, lo, hi);
    return ln == BadDbl_hv || std::isnan(ln) ? plain : Possible(std::exp(ln), ln);
}

// A row whose chances all lie below the double range: each chance from the
// tails in logarithms, given as its share of the row (which sums to 1), and
// in `lnTotal` the logarithm of the row's sum.  False when some tail has no
// value; all zeros (lnTotal minus infinity) when the row holds no mass at
// all.
bool RowFromTails(const func_hv* f, const double* params, const double* ends, int n, double* out,
                  double& lnTotal) {
    double top = NEG_INF;
    for (int k = 0; k < n; ++k) {
        double lo = ends[k], hi = ends[k + 1];
        if (hi < lo) std::swap(lo, hi);
        const double ln = LnIntervalChance(f, params, lo, hi);
        if (ln == BadDbl_hv || std::isnan(ln)) return false;
        out[k] = ln;
        top = std::max(top, ln);
    }
    if (top == NEG_INF) {
        for (int k = 0; k < n; ++k) out[k] = 0;
        lnTotal = NEG_INF;
        return true;
    }
    if (top == LnBeyond_hv) {
        // Even the logarithms are beyond the double range (an extreme-value
        // or Weibull tail thousands of scales out).  Two such chances differ
        // by a factor of e^(e^700) at least, so the interval next to the
        // mass holds it all: the last one when the mass lies above.
        const bool above = LnTailDist(ends[0], true, f->lnTail, params) > LN_HALF;
        int pick = -1;
        for (int k = 0; k < n; ++k)
            if (out[k] == LnBeyond_hv && (pick < 0 || above)) pick = k;
        for (int k = 0; k < n; ++k) out[k] = k == pick ? 1 : out[k] == LnBeyond_hv ? LEAST_CHANCE : 0;
        lnTotal = LnBeyond_hv;
        return true;
    }
    double total = 0;
    for (int k = 0; k < n; ++k) {
        const double ln = out[k];
        out[k] = Possible(std::exp(ln - top), ln);
        total += out[k];
    }
    for (int k = 0; k < n; ++k) out[k] = Possible(out[k] / total, out[k] > 0 ? 0 : NEG_INF);
    lnTotal = top + std::log(total);
    return true;
}

// ---- Conditionals and mixtures -------------------------------------------------------------
// A body that picks a distribution of X by a condition on the parents, or
// weighs distributions of X and adds them (c ? D1 : D2, w1 * D1 + w2 * D2,
// D / w), has the interval chances of its distributions, weighed and added.
// Each distribution's row is found as for a body that is that one call, as
// r[k] e^s, and the rows are added in a common scale, so that rows far
// below the double range keep their proportions.

constexpr int MAX_MIXTURE_DEPTH = 64;

bool Valid(const exprn_hv* e) { return e && (const void*)e != UNDEF_PTR; }

bool IsBuiltin(const func_hv* f, const char* name) {
    return f && !f->bodyIsTree && f->context == GlobalEqnContext_hv && f->name && std::strcmp(f->name, name) == 0;
}

// A distribution with a cumulative form applied to the node's own value
// (variable 0) and parameters that do not mention it.
bool IsDistributionOfX(const exprn_hv* e) {
    if (!Valid(e) || !e->isFuncExpr()) return false;
    const exprnf_hv* call = static_cast<const exprnf_hv*>(e);
    const func_hv* f = call->func;
    if (!f || f == NoisySumTableDist_eqnfunc || f == NoisyMaxTableDist_eqnfunc) return false;
    if (!(f->varArity ? f->cumulativeVar != nullptr : f->cumulative != nullptr)) return false;
    const int n = call->args.count;
    if (n < 1 || n > 20) return false;
    const exprn_hv* first = call->args[0];
    if (!Valid(first) || !first->isVar() || static_cast<const exprnv_hv*>(first)->index != 0) return false;
    for (int i = 1; i < n; ++i)
        if (!Valid(call->args[i]) || VarAppearsInEqn(0, call->args[i])) return false;
    return true;
}

bool IsZeroNumber(const exprn_hv* e) {
    double v = 1;
    return Valid(e) && ExprnNumber(e, &v) && v == 0;
}

bool FreeOfX(const exprn_hv* e) { return Valid(e) && !VarAppearsInEqn(0, e); }

// Whether `e` is a conditional, sum, weighing or single distribution of X
// whose every distribution has a cumulative form.
bool IsMixtureOfX(const exprn_hv* e, int depth = 0) {
    if (depth > MAX_MIXTURE_DEPTH || !Valid(e) || !e->isFuncExpr()) return false;
    if (IsDistributionOfX(e)) return true;
    const exprnf_hv* call = static_cast<const exprnf_hv*>(e);
    const func_hv* f = call->func;
    const int n = call->args.count;
    auto branch = [depth](const exprn_hv* b) { return IsZeroNumber(b) || IsMixtureOfX(b, depth + 1); };
    if (f == if_eqnfunc && n == 3)
        return FreeOfX(call->args[0]) && branch(call->args[1]) && branch(call->args[2]) &&
               !(IsZeroNumber(call->args[1]) && IsZeroNumber(call->args[2]));
    if (IsBuiltin(f, "plus") && n >= 2) {
        bool some = false;
        for (int i = 0; i < n; ++i) {
            if (!branch(call->args[i])) return false;
            some = some || !IsZeroNumber(call->args[i]);
        }
        return some;
    }
    if (IsBuiltin(f, "mult") && n >= 2) {
        int withX = 0;
        for (int i = 0; i < n; ++i) {
            if (FreeOfX(call->args[i])) continue;
            if (!IsMixtureOfX(call->args[i], depth + 1)) return false;
            ++withX;
        }
        return withX == 1;
    }
    if (IsBuiltin(f, "div") && n == 2) return IsMixtureOfX(call->args[0], depth + 1) && FreeOfX(call->args[1]);
    return false;
}

// The rows of one distribution call over the n intervals between bounds,
// as out[k] e^scale (scale minus infinity for a row of zeros); `ends` is
// room for n + 1 values.  False, with `failed` set to the call's function,
// when a parameter or cumulative value is bad.
bool LeafRow(const exprnf_hv* call, const EqnConx_hv* context, const double* args, const double* bounds, int n,
             double* ends, double* out, double& scale, const func_hv*& failed) {
    const func_hv* f = call->func;
    failed = f;
    if (!f || f == NoisySumTableDist_eqnfunc) return false;
    const bool hasCum = f->varArity ? f->cumulativeVar != nullptr : f->cumulative != nullptr;
    const int count = call->args.count;
    if (!hasCum || count < 1 || count > 20) return false;
    double v[20];
    for (int i = 1; i < count; ++i) {
        double x = BadDbl_hv;
        (void)eval_num_eqn(call->args[i], context, args, &x);
        if (x == BadDbl_hv) return false;
        v[i] = x;
    }
    double prev = BadDbl_hv, top = 0;
    for (int k = 0; k <= n; ++k) {
        ends[k] = v[0] = IntervalEnd(f, bounds[k]);
        double c = BadDbl_hv;
        if (f->varArity) f->cumulativeVar(count, v, c);
        else f->cumulative(v, c);
        if (c == BadDbl_hv || std::isnan(c)) return false;
        if (k > 0) {
            out[k - 1] = RefinedChance(f, v + 1, ends[k - 1], ends[k], std::min(c, prev), std::fabs(c - prev));
            top = std::max(top, out[k - 1]);
        }
        prev = c;
    }
    scale = top > 0 ? 0 : NEG_INF;
    if (top < TINY_CHANCE && (f->lnTail || f->lnChance) && !RowFromTails(f, v + 1, ends, n, out, scale)) return false;
    failed = nullptr;
    return true;
}

// A sum of rows r[k] e^scale, and room for one more row and its ends.
struct MixtureRow {
    double* acc;
    double scale;
    double* leaf;
    double* ends;
    int n;
    const func_hv* failed;
};

// Adds the row leaf[k] e^s to the sum.
void AddToMixture(MixtureRow& m, double s) {
    if (s == NEG_INF) return;
    if (m.scale == NEG_INF) {
        for (int k = 0; k < m.n; ++k) m.acc[k] = m.leaf[k];
        m.scale = s;
        return;
    }
    double own = 1, added = 1;
    if (s > m.scale) {
        own = std::exp(m.scale - s);
        m.scale = s;
    } else {
        added = std::exp(s - m.scale);
    }
    for (int k = 0; k < m.n; ++k)
        m.acc[k] = Possible(m.acc[k] * own, m.acc[k] > 0 ? 0 : NEG_INF) +
                   Possible(m.leaf[k] * added, m.leaf[k] > 0 ? 0 : NEG_INF);
}

// A weight: a finite number (false otherwise).  Factors below 0 are
// allowed, the sign of their product being checked at the distribution.
bool Weight(const exprn_hv* e, const EqnConx_hv* context, const double* args, double& w) {
    w = BadDbl_hv;
    (void)eval_num_eqn(e, context, args, &w);
    return w != BadDbl_hv && std::isfinite(w);
}

// Adds the rows of the mixture `e`, weighed by e^lnw (times -1 when
// `negative`), to m: false for a distribution weighed below 0.
bool Accumulate(const exprn_hv* e, double lnw, MixtureRow& m, const EqnConx_hv* context, const double* args,
                const double* bounds, int depth, bool negative = false) {
    if (depth > MAX_MIXTURE_DEPTH || !Valid(e)) return false;
    if (IsZeroNumber(e)) return true;
    if (!e->isFuncExpr()) return false;
    const exprnf_hv* call = static_cast<const exprnf_hv*>(e);
    if (IsDistributionOfX(e)) {
        // A distribution weighed by 0 adds nothing, but its parameters are
        // checked all the same: a bad one fails the equation.
        double s = NEG_INF;
        if (!LeafRow(call, context, args, bounds, m.n, m.ends, m.leaf, s, m.failed)) return false;
        if (lnw == NEG_INF) return true;
        if (negative) return false;
        AddToMixture(m, s == NEG_INF ? s : s + lnw);
        return true;
    }
    const func_hv* f = call->func;
    const int n = call->args.count;
    if (f == if_eqnfunc && n == 3) {
        double c = BadDbl_hv;
        (void)eval_num_eqn(call->args[0], context, args, &c);
        if (c == BadDbl_hv || std::isnan(c)) return false;
        return Accumulate(call->args[c != 0 ? 1 : 2], lnw, m, context, args, bounds, depth + 1, negative);
    }
    if (IsBuiltin(f, "plus")) {
        for (int i = 0; i < n; ++i)
            if (!Accumulate(call->args[i], lnw, m, context, args, bounds, depth + 1, negative)) return false;
        return true;
    }
    if (IsBuiltin(f, "mult")) {
        const exprn_hv* inner = nullptr;
        for (int i = 0; i < n; ++i) {
            const exprn_hv* a = call->args[i];
            if (!FreeOfX(a)) {
                inner = a;
                continue;
            }
            double w;
            if (!Weight(a, context, args, w)) return false;
            if (w < 0) negative = !negative;
            lnw += w == 0 ? NEG_INF : std::log(std::fabs(w));
        }
        return inner && Accumulate(inner, lnw, m, context, args, bounds, depth + 1, negative);
    }
    if (IsBuiltin(f, "div") && n == 2) {
        double w;
        if (!Weight(call->args[1], context, args, w) || w == 0) return false;
        return Accumulate(call->args[0], lnw - std::log(std::fabs(w)), m, context, args, bounds, depth + 1,
                          w < 0 ? !negative : negative);
    }
    return false;
}

// The chances of a mixture's n intervals into out (of n), with 2n + 1
// values of room in `scratch`: the chances themselves, or with
// `proportions` a row whose chances all lie below the double range as its
// shares of the row, the chances being out[k] e^lnScale.
bool MixtureChances(const exprn_hv* body, const EqnConx_hv* context, const double* args, const double* bounds, int n,
                    double* out, double* scratch, bool proportions, const func_hv*& failed, double& lnScale) {
    MixtureRow m{out, NEG_INF, scratch + n + 1, scratch, n, nullptr};
    lnScale = 0;
    for (int k = 0; k < n; ++k) out[k] = 0;
    const bool ok = Accumulate(body, 0, m, context, args, bounds, 0);
    failed = m.failed;
    if (!ok) return false;
    if (m.scale == NEG_INF) return true;
    double top = 0, total = 0;
    for (int k = 0; k < n; ++k) {
        top = std::max(top, out[k]);
        total += out[k];
    }
    if (!(top > 0)) return true;
    if (!proportions || std::log(top) + m.scale >= LN_TINY_CHANCE) {
        for (int k = 0; k < n; ++k)
            if (out[k] > 0) out[k] = Possible(std::exp(std::log(out[k]) + m.scale), 0);
        return true;
    }
    for (int k = 0; k < n; ++k)
        if (out[k] > 0) out[k] = Possible(out[k] / total, 0);
    lnScale = m.scale + std::log(total);
    return true;
}

// ---- Values in logarithms ----------------------------------------------------------------

// ln of the body's value at the arguments, for bodies made of
// distributions with a logarithmic form, conditionals, sums, products and
// quotients: the bad value for a part with no value, or a negative one.
double LnBodyValue(const exprn_hv* e, const EqnConx_hv* context, const double* args, int depth) {
    if (depth > MAX_MIXTURE_DEPTH || !Valid(e)) return BadDbl_hv;
    if (e->isFuncExpr()) {
        const exprnf_hv* call = static_cast<const exprnf_hv*>(e);
        const func_hv* f = call->func;
        const int n = call->args.count;
        if (f && f->lnDensity && !f->varArity && n >= 1 && n <= 20) {
            double v[20];
            for (int i = 0; i < n; ++i) {
                v[i] = BadDbl_hv;
                (void)eval_num_eqn(call->args[i], context, args, &v[i]);
                if (v[i] == BadDbl_hv) return BadDbl_hv;
            }
            return f->lnDensity(v[0], v + 1);
        }
        if (f == if_eqnfunc && n == 3) {
            double c = BadDbl_hv;
            (void)eval_num_eqn(call->args[0], context, args, &c);
            if (c == BadDbl_hv || std::isnan(c)) return BadDbl_hv;
            return LnBodyValue(call->args[c != 0 ? 1 : 2], context, args, depth + 1);
        }
        const bool plus = IsBuiltin(f, "plus"), mult = IsBuiltin(f, "mult"), div = IsBuiltin(f, "div") && n == 2;
        if (plus || mult || div) {
            double ln[20];
            if (n < 1 || n > 20) return BadDbl_hv;
            double top = NEG_INF;
            for (int i = 0; i < n; ++i) {
                ln[i] = LnBodyValue(call->args[i], context, args, depth + 1);
                if (ln[i] == BadDbl_hv || std::isnan(ln[i])) return BadDbl_hv;
                top = std::max(top, ln[i]);
            }
            if (plus) {
                if (top == NEG_INF) return NEG_INF;
                double sum = 0;
                for (int i = 0; i < n; ++i) sum += std::exp(ln[i] - top);
                return top + std::log(sum);
            }
            if (div) {
                if (ln[1] == NEG_INF) return BadDbl_hv;
                return ln[0] == NEG_INF ? NEG_INF : ln[0] - ln[1];
            }
            double sum = 0;
            for (int i = 0; i < n; ++i) {
                if (ln[i] == NEG_INF) return NEG_INF;
                sum += ln[i];
            }
            // Factors each above 0 whose logarithms overflowed in the sum.
            return sum == NEG_INF ? LnBeyond_hv : sum;
        }
    }
    double v = BadDbl_hv;
    (void)eval_num_eqn(e, context, args, &v);
    if (v == BadDbl_hv || std::isnan(v) || v < 0) return BadDbl_hv;
    return v == 0 ? NEG_INF : std::log(v);
}

// Whether the body has a part with a logarithmic form.
bool HasLnDensity(const exprn_hv* e, int depth = 0) {
    if (depth > MAX_MIXTURE_DEPTH || !Valid(e) || !e->isFuncExpr()) return false;
    const exprnf_hv* call = static_cast<const exprnf_hv*>(e);
    if (call->func && call->func->lnDensity) return true;
    for (int i = 0; i < call->args.count; ++i)
        if (HasLnDensity(call->args[i], depth + 1)) return true;
    return false;
}

bool HasThresholds(const Bnode_bn& node) {
    return !node.var.isDiscrete() && node.var.levels && node.var.numstates > 0;
}

// The probability that the sum of the active noisy-sum groups lies in
// [low, high).  `v` holds the evaluated arguments (v[0] unused), n of them.
// 0 with *out set; -1 for a bad argument list; -2 for too many
// combinations.
int NoisySumProb(const double* v, int n, double low, double high, double& out) {
    struct Group {
        int first;   // position of its first pair
        int count;   // pairs
        bool rest;   // an extra entry of value 0 takes the remaining probability
        double restProb;
    };
    std::vector<Group> groups;
    double combos = 1;
    for (int pos = 2; pos < n;) {
        if (pos + 1 >= n) return -1;
        const double t = v[pos], c = v[pos + 1];
        if (!(c >= 0) || c != std::floor(c) || c > (double)(n - pos)) return -1;
        const int count = (int)c;
        const int first = pos + 2;
        if (first + 2 * (int64_t)count > n) return -1;
        pos = first + 2 * count;
        if (t == 0) continue;
        // Probabilities computed from the parents may fall outside [0, 1]
        // or sum past 1: the bad value, not an internal failure.
        double sum = 0;
        for (int k = 0; k < count; ++k) {
            const double p = v[first + 2 * k];
            if (!(p >= 0 && p <= 1)) return -1;
            sum += p;
        }
        if (sum > 1 + 0.000002) return -1;
        Group g{first, count, sum < 0.999998, 1 - sum};
        groups.push_back(g);
        combos *= (double)(count + (g.rest ? 1 : 0));
    }
    if (groups.empty()) {
        out = low <= 0 && 0 < high ? 1 : 0;
        return 0;
    }
    if (combos > MAX_NOISY_SUM_COMBINATIONS) return -2;
    const size_t ng = groups.size();
    std::vector<int> at(ng, 0);
    double result = 0;
    for (;;) {
        double total = 0, weight = 1;
        for (size_t g = 0; g < ng; ++g) {
            const Group& gr = groups[g];
            if (at[g] < gr.count) {
                weight *= v[gr.first + 2 * at[g]];
                total += v[gr.first + 2 * at[g] + 1];
            } else {
                weight *= gr.restProb;
            }
        }
        if (low <= total && total < high) result += weight;
        // The first group's entry changes fastest.
        size_t g = 0;
        for (; g < ng; ++g) {
            const int size = groups[g].count + (groups[g].rest ? 1 : 0);
            if (++at[g] < size) break;
            at[g] = 0;
        }
        if (g == ng) break;
    }
    out = result;
    return 0;
}

}  // namespace

// ---- The body on argument values ---------------------------------------------------------

rept_hv* EvalProbEqn(double& out, const ProbFunc_hv* eqn, const double* args, const EqnConx_hv* context) {
    const exprn_hv* body = BodyOf(eqn);
    if (!body) {
        out = UndefFloat_hv;
        return newerr_hv(-3406, "couldn't obtain compiled equation");
    }
    double value = BadDbl_hv;
    rept_hv* r = eval_num_eqn(body, context, args, &value);
    if (eqn->deterministic) {
        out = value;
        return r;
    }
    if (IsError(r)) {
        out = UndefFloat_hv;
        return r;
    }
    if (value == BadDbl_hv) {
        out = ImpossFloat_hv;
    } else if (value < 0 && value != (double)ImpossFloat_hv) {
        out = UndefFloat_hv;
        return newerr_hv(-2114, "probability equation generated negative value (%g)", value);
    } else {
        out = value;
    }
    return r;
}

// ---- Deterministic nodes -----------------------------------------------------------------

int EvalEqnDeterminNode(double& out, Bnode_bn& node, const double* inputs, const EqnConx_hv* context,
                        OutBoundsEN bounds) {
    const ProbFunc_hv* eqn = node.rel.eqncompiled;
    ASSERT_hv(eqn && eqn->deterministic && "deterministic compiled equation");
    const int np = node.preds.num();
    vec_hv<double> scratch;
    const double* args = ReorderArgs_hv(inputs, node.rel.argorder, np + 1, scratch);
    double value = BadDbl_hv;
    rept_hv* r = EvalProbEqn(value, eqn, args, context);
    if (IsError(r)) {
        const std::string mesg = MesgOf(r);
        const std::string input = InputText(inputs, node);
        char head[200];
        Snprintf8_hv(head, sizeof head, " in equation of >-node %s, with input ", node.getName());
        RewordAndShow(r, mesg + head + input);
        return EQN_EVAL_FAILED;
    }
    if (value == BadDbl_hv) return EQN_EVAL_NO_VALUE;
    const int n = node.getNumStates();
    if (node.var.isDiscrete()) {
        const int rounded = RoundToIntClipped_hv(value);
        if (eqf_hv((double)rounded, value, 1e-5)) {
            if (rounded >= 0 && rounded < n) {
                out = rounded;
                return EQN_EVAL_OK;
            }
            const std::string input = InputText(inputs, node);
            if (rounded == UNDEF_STATE)
                newerr_hv(-3416,
                          "equation for node %s is returning an undefined value; could one of its parents have an "
                          "undefined value (-3)?  \nInput is %s",
                          node.getName(), input.c_str());
            else
                newerr_hv(-2115,
                          "since %s is discrete, its equation should return a state-index between 0 and %d, but it is "
                          "returning %d with input %s",
                          node.getName(), n - 1, rounded, input.c_str());
            return EQN_EVAL_FAILED;
        }
        const std::string input = InputText(inputs, node);
        newerr_hv(-2574,
                  "since %s is discrete, its equation should return a state-index, which is an integer, but it is "
                  "returning %g with input %s",
                  node.getName(), value, input.c_str());
        return EQN_EVAL_FAILED;
    }
    out = value;
    if (HasThresholds(node) && value != UndefDbl_hv) {
        double lo = 0, hi = 0;
        node.var.findMinMaxValue(lo, hi);
        if (!(lo <= value && value <= hi)) {
            switch (bounds) {
                case OUTBOUNDS_QUIET: return EQN_EVAL_FAILED;
                case OUTBOUNDS_STRETCH:
                case OUTBOUNDS_STRETCH_NOTE:
                    node.var.expandRangeToInclude(value, bounds == OUTBOUNDS_STRETCH_NOTE);
                    return EQN_EVAL_OK;
                default: {
                    const std::string input = InputText(inputs, node);
                    newerr_hv(-2116,
                              "equation for %s is returning %g, which is not between the lowest (%g) and highest (%g) "
                              "discretization thresholds.  Its input is %s",
                              node.getName(), value, lo, hi, input.c_str());
                    return EQN_EVAL_FAILED;
                }
            }
        }
    }
    return EQN_EVAL_OK;
}

// ---- Chance nodes ------------------------------------------------------------------------

int EvalEqnChanceNode(double& out, Bnode_bn& node, const double* inputs, const double* args, int state,
                      const EqnConx_hv* context) {
    rept_hv* r = EvalProbEqn(out, node.rel.eqncompiled, args, context);
    if (IsError(r)) {
        const std::string mesg = MesgOf(r);
        const std::string input = InputText(inputs, node);
        char buf[200];
        const char* label = statetostr1(state, &node.var, buf);
        std::string text = mesg + " in equation of >-node " + node.getName() + " for state " + (label ? label : "") +
                           ", with input " + input;
        RewordAndShow(r, text);
        return EQN_EVAL_FAILED;
    }
    if (out == BadDbl_hv) return EQN_EVAL_NO_VALUE;
    return EQN_EVAL_OK;
}

// ---- Interval probabilities --------------------------------------------------------------

void EvalIntervalProbEqn(double& out, const ProbFunc_hv* eqn, const EqnConx_hv* context, const double* args,
                         double low, double high) {
    const exprn_hv* body = BodyOf(eqn);
    if (Valid(body) && !IsDistributionOfX(body) && IsMixtureOfX(body)) {
        // A conditional or a mixture: its distributions' chances, weighed.
        const double bounds[2] = {low, high};
        double scratch[3];
        double p = 0, lnScale = 0;
        const func_hv* failed = nullptr;
        if (MixtureChances(body, context, args, bounds, 1, &p, scratch, false, failed, lnScale)) {
            out = p;
            return;
        }
        out = ImpossFloat_hv;
        const func_hv* named = failed ? failed : static_cast<const exprnf_hv*>(body)->func;
        char list[120];
        Snprintf8_hv(list, sizeof list, "interval %g to %g", low, high);
        newerr_hv(-2584, "error evaluating function:  %s (%s)", named ? PublicFuncName_hv(named) : "?", list);
        return;
    }
    const exprnf_hv* call = BodyCall(eqn);
    ASSERT_hv(call && "interval probability of a function application");
    if (!call) {
        out = ImpossFloat_hv;
        return;
    }
    const func_hv* f = call->func;
    const int n = call->args.count;
    double local[20];
    std::vector<double> heap;
    double* v = local;
    if (n > 20) {
        heap.assign((size_t)n, 0.0);
        v = heap.data();
    }
    for (int i = 0; i < n && i < 20; ++i) v[i] = 0;
    bool bad = n < 1;
    for (int i = 1; i < n && !bad; ++i) {
        double x = BadDbl_hv;
        rept_hv* r = eval_num_eqn(call->args[i], context, args, &x);
        (void)r;
        v[i] = x;
        if (x == BadDbl_hv) bad = true;
    }
    double result = BadDbl_hv;
    if (!bad && f == NoisySumTableDist_eqnfunc) {
        const int code = NoisySumProb(v, n, low, high, result);
        if (code == -2) {
            out = ImpossFloat_hv;
            newerr_hv(-5866,
                      "NoisySumTableDist of equation has more than %g combinations of its groups to add up for one "
                      "interval, which is too many",
                      MAX_NOISY_SUM_COMBINATIONS);
            return;
        }
        if (code < 0) bad = true;
    } else if (!bad) {
        double c1 = BadDbl_hv, c2 = BadDbl_hv;
        const bool hasCum = f && (f->varArity ? f->cumulativeVar != nullptr : f->cumulative != nullptr);
        if (hasCum) {
            v[0] = IntervalEnd(f, low);
            if (f->varArity) f->cumulativeVar(n, v, c1);
            else f->cumulative(v, c1);
            v[0] = IntervalEnd(f, high);
            if (f->varArity) f->cumulativeVar(n, v, c2);
            else f->cumulative(v, c2);
        }
        if (c1 == BadDbl_hv || c2 == BadDbl_hv || std::isnan(c1) || std::isnan(c2)) bad = true;
        else
            result = RefinedChance(f, v + 1, IntervalEnd(f, low), IntervalEnd(f, high), std::min(c1, c2),
                                   std::fabs(c2 - c1));
    }
    if (bad) {
        out = ImpossFloat_hv;
        // The first argument is the interval of the state being computed,
        // not whichever end of it was tried last.
        std::string list;
        char num[80];
        Snprintf8_hv(num, sizeof num, "interval %g to %g, ", low, high);
        list += num;
        for (int i = 1; i < n; ++i) {
            Snprintf8_hv(num, sizeof num, "%g, ", v[i]);
            list += num;
        }
        if (list.size() >= 2) list.resize(list.size() - 2);
        newerr_hv(-2584, "error evaluating function:  %s (%s)", f ? PublicFuncName_hv(f) : "?", list.c_str());
        return;
    }
    out = result;
}

bool EvalIntervalProbRow(double* out, const ProbFunc_hv* eqn, const EqnConx_hv* context, const double* args,
                         const double* bounds, int n, double* scratch, double* lnScale) {
    const exprn_hv* body = BodyOf(eqn);
    if (lnScale) *lnScale = 0;
    if (!Valid(body) || !body->isFuncExpr() || n < 1 || !bounds || !scratch) return false;
    const func_hv* failed = nullptr;
    const exprnf_hv* call = static_cast<const exprnf_hv*>(body);
    double scale = 0;
    const bool ok = !IsDistributionOfX(body) && IsMixtureOfX(body)
                        ? MixtureChances(body, context, args, bounds, n, out, scratch, true, failed, scale)
                        : LeafRow(call, context, args, bounds, n, scratch, out, scale, failed);
    // A plain row (scale 0) or zeros (minus infinity) are the chances
    // themselves.
    if (ok && lnScale && scale != NEG_INF) *lnScale = scale;
    return ok;
}

bool EvalStateRowInLogs(double* cells, const ProbFunc_hv* eqn, const EqnConx_hv* context, double* args, int ownSlot,
                        int n, double* scratch, const double* values, const double* widths, double* lnScale,
                        const double* bounds) {
    // ln of the value of state i: the body at its value, times its width.
    auto lnAt = [&](int i) {
        args[ownSlot] = values ? values[i] : i;
        const double ln = LnBodyValue(BodyOf(eqn), context, args, 0);
        if (!widths || ln == BadDbl_hv || std::isnan(ln) || ln == NEG_INF) return ln;
        return widths[i] > 0 ? ln + std::log(widths[i]) : BadDbl_hv;
    };
    const exprn_hv* body = BodyOf(eqn);
    if (lnScale) *lnScale = 0;
    if (!Valid(body) || ownSlot < 0 || n < 1 || !cells || !scratch || !HasLnDensity(body)) return false;
    double plainTop = 0;
    for (int i = 0; i < n; ++i) plainTop = std::max(plainTop, cells[i]);
    if (plainTop >= TINY_CHANCE) {
        // An ordinary row: only the cells that came out 0 are looked at
        // again, and those that are not truly 0 get the least chance, so
        // that they stay possible.
        bool lost = false;
        for (int i = 0; i < n; ++i) {
            if (cells[i] != 0) continue;
            const double ln = lnAt(i);
            if (ln == BadDbl_hv || std::isnan(ln) || ln == NEG_INF) continue;
            cells[i] = LEAST_CHANCE;
            lost = true;
        }
        return lost;
    }
    // A value at one point times its interval's width stands for the
    // interval's mass only where the value hardly changes across it.  An
    // interval with an infinite end has no such bound (the mass beyond the
    // point sampled may be all of it), and far out a light tail falls by
    // many times its value within an interval: such a row is left as it
    // came, its zeros reported as sampling finding nothing.
    if (bounds)
        for (int i = 0; i < n; ++i)
            if (IsInfinity_hv(bounds[i]) || IsInfinity_hv(bounds[i + 1])) return false;
    double top = NEG_INF;
    for (int i = 0; i < n; ++i) {
        const double ln = lnAt(i);
        if (ln == BadDbl_hv || std::isnan(ln)) return false;
        scratch[i] = ln;
        top = std::max(top, ln);
        if (!bounds || !values) continue;
        const double at = values[i];
        double low = NEG_INF, high = NEG_INF;
        for (double x : {bounds[i], bounds[i + 1]}) {
            args[ownSlot] = x;
            const double end = LnBodyValue(body, context, args, 0);
            if (end == BadDbl_hv || std::isnan(end) || end == NEG_INF || end == LnBeyond_hv) return false;
            low = low == NEG_INF ? end : std::min(low, end);
            high = high == NEG_INF ? end : std::max(high, end);
        }
        args[ownSlot] = at;
        const double mid = LnBodyValue(body, context, args, 0);
        if (mid == BadDbl_hv || std::isnan(mid) || mid == NEG_INF || mid == LnBeyond_hv) return false;
        low = std::min(low, mid);
        high = std::max(high, mid);
        if (high - low > LN_SPREAD_OF_ONE_POINT) return false;
    }
    if (top == NEG_INF) return false;   // truly all zero
    if (top == LnBeyond_hv) {
        // Every value beyond the logarithms' range: no proportions to keep.
        for (int i = 0; i < n; ++i) cells[i] = scratch[i] == LnBeyond_hv ? 1 : 0;
        if (lnScale) *lnScale = LnBeyond_hv;
        return true;
    }
    double total = 0;
    for (int i = 0; i < n; ++i) {
        cells[i] = Possible(std::exp(scratch[i] - top), scratch[i]);
        total += cells[i];
    }
    for (int i = 0; i < n; ++i) cells[i] = Possible(cells[i] / total, cells[i] > 0 ? 0 : NEG_INF);
    if (lnScale) *lnScale = top + std::log(total);
    return true;
}

// ---- Shapes ------------------------------------------------------------------------------

bool CanEvalByIntegral(const Bnode_bn& node, const ProbFunc_hv* eqn) {
    const exprnf_hv* call = BodyCall(eqn);
    if (!call) return false;
    const func_hv* f = call->func;
    if (f == NoisyMaxTableDist_eqnfunc || f == NoisySumTableDist_eqnfunc) return true;
    if (!Calc_eqn_to_table_using_integral_pref_bn || node.var.isDiscrete() || !f) return false;
    // Distributions of X chosen by conditions on the parents, or weighed and
    // added: the chances of their distributions.
    if (IsMixtureOfX(call)) return true;
    if (!(f->varArity ? f->cumulativeVar != nullptr : f->cumulative != nullptr)) return false;
    const int n = call->args.count;
    if (n < 1) return false;
    const exprn_hv* first = call->args[0];
    if (!first || (const void*)first == UNDEF_PTR || !first->isVar() ||
        static_cast<const exprnv_hv*>(first)->index != 0)
        return false;
    for (int i = 1; i < n; ++i)
        if (VarAppearsInEqn(0, call->args[i])) return false;
    return true;
}

Bnode_bn* GetEqualityConstrainedNode(const Bnode_bn& node, const Bnode_bn* parent) {
    if (node.preds.num() < 2) return nullptr;
    const exprnf_hv* call = BodyCall(node.rel.eqncompiled);
    if (!call) return nullptr;
    bool negated = false;
    if ((call->func == not_eqnfunc || call->func == _not_eqnfunc) && call->args.count == 1) {
        const exprn_hv* inner = call->args[0];
        if (!inner || (const void*)inner == UNDEF_PTR || !inner->isFuncExpr()) return nullptr;
        call = static_cast<const exprnf_hv*>(inner);
        negated = true;
    }
    if ((call->func != equal_eqnfunc && call->func != not_equal_eqnfunc) || call->args.count != 2) return nullptr;
    int seen[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        const exprn_hv* a = call->args[i];
        if (!a || (const void*)a == UNDEF_PTR || !a->isVar()) return nullptr;
        seen[i] = static_cast<const exprnv_hv*>(a)->index;
    }
    if (!((seen[0] == 0 && seen[1] == 1) || (seen[0] == 1 && seen[1] == 0))) return nullptr;
    if (node.getNumStates() != 2) return nullptr;
    if (!IsBoolStateNames_bn(node.var.statenames, nullptr)) return nullptr;
    // The reader already wraps the test in _not for a true-first pair of
    // names, so the tree's value is the state index itself.
    const bool truthWhenEqual = (call->func == equal_eqnfunc) != negated;
    const int stateWhenEqual = truthWhenEqual ? 1 : 0;
    if (node.calcval.state == stateWhenEqual) return nullptr;
    Bnode_bn* first = node.preds[0];
    return first == parent ? node.preds[1] : first;
}

// ---- Deterministic updating --------------------------------------------------------------

namespace {

// The deterministic equation at the parents' calculated values.
int DeterminEqnResult(Bnode_bn& node, int& state, double& real, vec_hv<double>& parentValues) {
    const ProbFunc_hv* eqn = node.rel.eqntext ? node.rel.getEqnCompiled() : nullptr;
    if (!eqn || !eqn->deterministic) return UNDEF_STATE;
    if (!GetPredValsForEqnChecked(node, parentValues)) return UNDEF_STATE;
    EqnConx_hv* cx = GlobalEqnContext_hv;
    if (node.net) {
        RegisterConstNodes(*node.net);
        if (node.net->eqncontext) cx = node.net->eqncontext;
    }
    parentValues.add(UndefDbl_hv);   // the node's own slot
    double value = UndefDbl_hv;
    const int code = EvalEqnDeterminNode(value, node, parentValues.arr, cx, OUTBOUNDS_ERROR);
    parentValues.N = node.preds.num();
    if (code < 0) return code;
    if (node.var.isDiscrete()) {
        const int s = (int)value;
        ASSERT_hv(s == UNDEF_STATE || (s >= 0 && s < node.getNumStates()));
        state = s;
    } else {
        real = value;
    }
    return 0;
}

bool DeterminEqnUsable(Bnode_bn& node) {
    if (!node.rel.eqntext) return false;
    const ProbFunc_hv* eqn = node.rel.getEqnCompiled();
    return eqn && eqn->deterministic;
}

}  // namespace

void RegisterEqnEvaluation_hv() {
    DeterminEqnResultHook = &DeterminEqnResult;
    DeterminEqnUsableHook = &DeterminEqnUsable;
    EqnsToTablesQueryHook = &EqnsToTablesQuery;
}
