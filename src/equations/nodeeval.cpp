// Evaluating node equations (see nodeeval.h).
#include "equations/nodeeval.h"

#include <cmath>
#include <cstdio>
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

// ln(1 - e^l), l <= 0.
double Log1mExp(double l) {
    if (l >= 0) return NEG_INF;
    return l > -0.6931471805599453 ? std::log(-std::expm1(l)) : std::log1p(-std::exp(l));
}

// ln P(lo < X <= hi) from the tails of `f` (ends already taken by
// IntervalEnd, lo <= hi); the bad value if a tail is.
double LnIntervalChance(const func_hv* f, const double* params, double lo, double hi) {
    const double lowLo = LnTailDist(lo, false, f->lnTail, params);
    if (lowLo == BadDbl_hv) return BadDbl_hv;
    if (lowLo > LN_HALF) {
        // Both ends above the median: the upper tails are the small ones.
        const double upLo = LnTailDist(lo, true, f->lnTail, params);
        const double upHi = LnTailDist(hi, true, f->lnTail, params);
        if (upLo == BadDbl_hv || upHi == BadDbl_hv) return BadDbl_hv;
        if (upLo == NEG_INF) return NEG_INF;
        return upLo + Log1mExp(upHi - upLo);
    }
    const double lowHi = LnTailDist(hi, false, f->lnTail, params);
    if (lowHi == BadDbl_hv) return BadDbl_hv;
    if (lowHi == NEG_INF) return NEG_INF;
    if (lowHi <= LN_HALF) return lowHi + Log1mExp(lowLo - lowHi);
    // Across the median: 1 - P(X <= lo) - P(X > hi), neither of them near 1.
    const double upHi = LnTailDist(hi, true, f->lnTail, params);
    if (upHi == BadDbl_hv) return BadDbl_hv;
    return std::log1p(-(std::exp(lowLo) + std::exp(upHi)));
}

// Refines a plain chance `plain` of [lo, hi) from the tails where it lost
// its digits; `below` is P(X <= lo) as the plain form gave it.  The tails'
// value where they give one, else `plain`.
double RefinedChance(const func_hv* f, const double* params, double lo, double hi, double below, double plain) {
    if (!f->lnTail) return plain;
    const bool refine = below > 0.5 ? plain < UPPER_REFINE_BELOW : plain < TINY_CHANCE;
    if (!refine) return plain;
    if (hi < lo) std::swap(lo, hi);
    const double ln = LnIntervalChance(f, params, lo, hi);
    return ln == BadDbl_hv || std::isnan(ln) ? plain : std::exp(ln);
}

// A row whose chances all lie below the double range: each chance from the
// tails in logarithms, given as its share of the row (which sums to 1).
// False when some tail has no value; all zeros when the row holds no mass
// at all.
bool RowFromTails(const func_hv* f, const double* params, const double* ends, int n, double* out) {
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
        return true;
    }
    double total = 0;
    for (int k = 0; k < n; ++k) {
        out[k] = std::exp(out[k] - top);
        total += out[k];
    }
    for (int k = 0; k < n; ++k) out[k] /= total;
    return true;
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
                         const double* bounds, int n, double* ends) {
    const exprnf_hv* call = BodyCall(eqn);
    if (!call || n < 1 || !bounds || !ends) return false;
    const func_hv* f = call->func;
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
    if (top < TINY_CHANCE && f->lnTail && !RowFromTails(f, v + 1, ends, n, out)) return false;
    return true;
}

// ---- Shapes ------------------------------------------------------------------------------

bool CanEvalByIntegral(const Bnode_bn& node, const ProbFunc_hv* eqn) {
    const exprnf_hv* call = BodyCall(eqn);
    if (!call) return false;
    const func_hv* f = call->func;
    if (f == NoisyMaxTableDist_eqnfunc || f == NoisySumTableDist_eqnfunc) return true;
    if (!Calc_eqn_to_table_using_integral_pref_bn || node.var.isDiscrete() || !f) return false;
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
