// Belief and value queries.
//
// Sums run in double; a distribution passed in or read from the node is
// used as it is (not renormalised).  Continuous nodes spread each state's
// probability evenly over its interval.
#include "inference/queries.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "inference/beliefsvc.h"
#include "inference/detupdate.h"
#include "inference/findings.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/caserecord.h"
#include "model/graphwalk.h"

bool Calc_expected_value_even_if_unbounded_range_pref = true;

// In decisions.cpp.
double UtilityNodeExpectation(const Bnode_bn& node);

namespace {

bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }
bool Infinite(double x) { return IsInfinity_hv(x); }
bool Failed(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

bool ResultsValid(const Bnode_bn& node) {
    Bnet_bn* net = node.net;
    if (node.kind == DECISION_NODE) return net && net->junc_step == JS_PROPAGATED;
    // A belief that no finding since the last update reached stands only
    // while the findings together stay possible: a finding elsewhere that
    // contradicts the model fails every query of the net alike, so with
    // findings entered and not yet propagated the update runs first.
    if (node.beliefsValid != 0 && net && net->junc_step >= JS_TREE && net->junc_step < JS_PROPAGATED &&
        net->updateHasFinding_())
        return false;
    return node.beliefsValid != 0;
}

// The node's beliefs for the value queries by mode, or null.
const float* BeliefsByMode(Bnode_bn& node, int mode) {
    if (!ResultsValid(node) && mode == BELIEFS_UPDATE && node.net) {
        rept_hv* r = UpdateNetBeliefs_bn(*node.net, false);
        if (Failed(r)) return nullptr;
    }
    if (!ResultsValid(node) && mode != BELIEFS_STORED) return nullptr;
    return node.beliefs;
}

// The ends of state `s` of a continuous node, the unbounded end intervals
// given the width of their neighbours; false when an end stays infinite.
struct Intervals {
    const double* t;
    int n;
    double first, last;   // the outer thresholds after extrapolation
    bool ok;
    explicit Intervals(const Varbl_bn& var) : t(var.levels), n(var.numstates), first(0), last(0), ok(false) {
        if (!t || n <= 0) return;
        first = t[0];
        last = t[n];
        const bool unbounded = Infinite(first) || Infinite(last);
        if (!unbounded) {
            ok = true;
            return;
        }
        if (!Calc_expected_value_even_if_unbounded_range_pref || n < 3) return;
        if (Infinite(first)) first = 2 * t[1] - t[2];
        if (Infinite(last)) last = 2 * t[n - 1] - t[n - 2];
        ok = !Infinite(first) && !Infinite(last);
    }
    double lo(int s) const { return s == 0 ? first : t[s]; }
    double hi(int s) const { return s == n - 1 ? last : t[s + 1]; }
};

// The value of a state of a discrete node: its level, or its index.
double StateValue(const Bnode_bn& node, int s) {
    return node.var.levels ? node.var.levels[s] : (double)s;
}

// Uniform over [a, b]: mean and deviation.
void UniformMoments(double a, double b, double& mean, double& sd) {
    mean = (a + b) / 2;
    const double v = ((a + b) * (a + b) - a * b) / 3 - mean * mean;
    sd = std::sqrt(v > 0 ? v : 0);
    // Ends near the double range overflow the squares: halves first.
    if (!std::isfinite(mean) || !std::isfinite(v)) {
        mean = a / 2 + b / 2;
        sd = std::fabs(b / 2 - a / 2) / std::sqrt(3.0);
    }
}

// Whether the node's own finding or calculated value answers the query
// without a distribution: the value, deviation or width follow.
enum KnownEN { NOT_KNOWN, KNOWN_POINT, KNOWN_INTERVAL };
KnownEN KnownValue(Bnode_bn& node, double& value, double& a, double& b) {
    if (Defined(node.finding.real) && !node.finding.isValuU()) {
        value = node.finding.real;
        return KNOWN_POINT;
    }
    DeterminUpdateNodeRecurse(node);
    const Valu2_bn& cv = node.calcval;
    const bool continuous = !node.var.isDiscrete();
    if ((continuous || node.var.hasLevels()) && Defined(cv.real) && !cv.isValuU()) {
        value = cv.real;
        return KNOWN_POINT;
    }
    const int s = cv.state;
    if (s < 0 || s >= node.getNumStates()) return NOT_KNOWN;
    if (!continuous) {
        value = StateValue(node, s);
        return KNOWN_POINT;
    }
    if (!node.var.levels) return NOT_KNOWN;
    a = node.var.levels[s];
    b = node.var.levels[s + 1];
    if (Infinite(a) || Infinite(b)) return NOT_KNOWN;
    return KNOWN_INTERVAL;
}

// The distribution for a value query: the given vector, else the node's
// beliefs by mode; null when unavailable.
const float* Distribution(Bnode_bn& node, int mode, const float* given) {
    if (given) return given;
    if (!node.net || node.net->mpeMode) return nullptr;
    return BeliefsByMode(node, mode);
}

void SetOut(double* p, double v) {
    if (p) *p = v;
}

}  // namespace

// ---- Beliefs and utilities --------------------------------------------------------------------

template <bool ZerosOnFail>
const float* GetNodeBeliefs_ibn(Bnode_bn& node, rept_hv** report) {
    if (report) *report = Okay_rept_hv;
    const int n = node.getNumStates();
    if (n <= 0) return nullptr;
    rept_hv* r = Okay_rept_hv;
    if (node.kind != NATURE_NODE && node.kind != DISCONNECTED_NODE && node.kind != DECISION_NODE) {
        r = newerr_hv(-2364, "'%s' is a %s >-node, but can only get beliefs of a >-nature_node or >-decision_node",
                      node.getName(), NodeKindName_bn(node.kind));
    } else if (!ResultsValid(node) && node.net) {
        r = UpdateNetBeliefs_bn(*node.net, false);
    }
    if (report) *report = r;
    if (Failed(r)) return ZerosOnFail ? GetConstZeroedBelvec_hv(n) : GetConstUndefBelvec_hv(n);
    // Beliefs that could not be computed yet: provisional ones.
    if (!node.beliefs) InitBeliefIfNecc(node, false);
    return node.beliefs;
}
template const float* GetNodeBeliefs_ibn<true>(Bnode_bn&, rept_hv**);
template const float* GetNodeBeliefs_ibn<false>(Bnode_bn&, rept_hv**);

const float* GetNodeExpectedUtils_ibn(Bnode_bn& node, rept_hv** report) {
    if (report) *report = Okay_rept_hv;
    const int n = node.getNumStates();
    rept_hv* r = Okay_rept_hv;
    if (node.kind != DECISION_NODE && node.kind != UTILITY_NODE) {
        r = newerr_hv(-2365,
                      "'%s' is a %s >-node, but can only get expected utilities of a >-decision_node or a >-utility_node",
                      node.getName(), NodeKindName_bn(node.kind));
        if (report) *report = r;
        return nullptr;
    }
    if (Bnode_bn* earlier = FindUndecidedAncestor(&node)) {
        r = newerr_hv(-2366,
                      "can't get the expected utilities of >-node '%s', because it has a previous decision (ie, ancestor "
                      "node or missing link in decision sequence) '%s' without a definite finding",
                      node.getName(), earlier->getName());
    } else if (!ResultsValid(node) && node.net) {
        r = UpdateNetBeliefs_bn(*node.net, false);
    }
    if (report) *report = r;
    const int m = node.kind == DECISION_NODE ? n : 1;
    if (m <= 0) return nullptr;
    if (!node.utils) node.utils = new float[(size_t)m]();
    if (Failed(r) && node.kind == DECISION_NODE)
        for (int i = 0; i < m; ++i) node.utils[i] = 0;
    // A utility node's one entry is its expected value, worked out here
    // from its home clique (propagation computes only the decisions').
    if (node.kind == UTILITY_NODE) {
        double eu = UndefDbl_hv;
        if (!Failed(r) && node.net && node.net->junc_step >= JS_PROPAGATED) eu = UtilityNodeExpectation(node);
        node.utils[0] = eu == UndefDbl_hv ? UndefFloat_hv : (float)eu;
    }
    return node.utils;
}

// ---- Expected value ------------------------------------------------------------------------------

double GetNodeExpectedValue_ibn(Bnode_bn& node, double* stdDev, int mode, const float* beliefs) {
    ASSERT_hv(node.kind == NATURE_NODE || node.kind == DISCONNECTED_NODE);
    SetOut(stdDev, UndefDbl_hv);
    if (!beliefs) {
        double v = 0, a = 0, b = 0;
        const KnownEN k = KnownValue(node, v, a, b);
        if (k == KNOWN_POINT) {
            SetOut(stdDev, 0);
            return v;
        }
        if (k == KNOWN_INTERVAL) {
            double mean, sd;
            UniformMoments(a, b, mean, sd);
            SetOut(stdDev, sd);
            return mean;
        }
    }
    const int n = node.getNumStates();
    const float* p = Distribution(node, mode, beliefs);
    if (!p && n > 0) return UndefDbl_hv;
    if (n <= 0) {
        SetOut(stdDev, 0);
        return 0;
    }
    // The first two moments with every value divided by `scale`; false when
    // a value is unbounded.
    const bool continuous = !node.var.isDiscrete();
    std::optional<Intervals> iv;   // a discrete node's levels are no thresholds
    if (continuous) {
        iv.emplace(node.var);
        if (!iv->ok) return UndefDbl_hv;
    }
    double mean = 0, msq = 0;
    auto moments = [&](double scale) {
        mean = msq = 0;
        for (int s = 0; s < n; ++s) {
            if (p[s] == 0) continue;
            if (continuous) {
                // Means left by sampling are not kept by nodes yet, so the beliefs decide.
                const double a = iv->lo(s) / scale, b = iv->hi(s) / scale;
                mean += p[s] * (a + b) / 2;
                msq += p[s] * ((a + b) * (a + b) - a * b) / 3;
            } else {
                const double v = StateValue(node, s);
                if (Infinite(v)) return false;
                mean += p[s] * (v / scale);
                msq += p[s] * (v / scale) * (v / scale);
            }
        }
        return true;
    };
    if (!moments(1)) return UndefDbl_hv;
    double scale = 1;
    if (!std::isfinite(mean) || !std::isfinite(msq)) {
        // Values near the end of the double range: their squares (or sums)
        // overflow, so the moments are taken of the values scaled to at most
        // 1 and scaled back, rather than reported as infinite.
        double largest = 0;
        for (int s = 0; s < n; ++s) {
            if (p[s] == 0) continue;
            const double m = continuous ? std::max(std::fabs(iv->lo(s)), std::fabs(iv->hi(s)))
                                        : std::fabs(StateValue(node, s));
            largest = std::max(largest, m);
        }
        scale = largest;
        moments(scale);
    }
    const double var = msq - mean * mean;
    SetOut(stdDev, var > 0 ? std::sqrt(var) * scale : 0);
    return mean * scale;
}

// ---- Median and central interval -------------------------------------------------------------------

double GetNodeMedianValue_ibn(Bnode_bn& node, double* width, double* low, double mass, int mode,
                              const float* beliefs) {
    ASSERT_hv(node.kind == NATURE_NODE || node.kind == DISCONNECTED_NODE);
    ASSERT_hv(mass >= 0 && mass <= 1);
    SetOut(width, UndefDbl_hv);
    SetOut(low, UndefDbl_hv);
    if (!beliefs) {
        double v = 0, a = 0, b = 0;
        const KnownEN k = KnownValue(node, v, a, b);
        if (k == KNOWN_POINT) {
            SetOut(width, 0);
            SetOut(low, v);
            return v;
        }
        if (k == KNOWN_INTERVAL) {
            const double mid = (a + b) / 2, w = mass * std::fabs(b - a);
            SetOut(width, w);
            SetOut(low, mid - w / 2);
            return mid;
        }
    }
    const int n = node.getNumStates();
    const float* p = Distribution(node, mode, beliefs);
    if (!p || n <= 0) return UndefDbl_hv;
    const double c = (1 - mass) / 2, u = (1 + mass) / 2;
    const bool wantEnds = width || low;
    double median = UndefDbl_hv, lower = UndefDbl_hv, upper = UndefDbl_hv, lastEnd = UndefDbl_hv;
    // The cumulative probability in the beliefs' own precision, so that
    // beliefs 0.2 and 0.3 make exactly one half, not a hair above it.
    float P = 0;
    if (!node.var.isDiscrete()) {
        const Intervals iv(node.var);
        if (!iv.ok) return UndefDbl_hv;
        for (int s = 0; s < n; ++s) {
            if (p[s] == 0) continue;
            const double a = iv.lo(s), b = iv.hi(s), P0 = P;
            P += p[s];
            const double P1 = P;
            lastEnd = b;
            if (!Defined(median) && P1 > 0.5) {
                median = ((P1 - 0.5) * a + (0.5 - P0) * b) / p[s];
                if (!wantEnds) return median;
            }
            if (!Defined(lower) && P1 > c) lower = ((P1 - c) * a + (c - P0) * b) / p[s];
            if (P1 > u) {
                upper = ((P1 - u) * a + (u - P0) * b) / p[s];
                break;
            }
        }
    } else {
        if (node.var.levels && (node.var.measure == NOMINAL_MEASURE || node.var.measure == PROXIMAL_MEASURE))
            return UndefDbl_hv;
        for (int s = 0; s < n; ++s) {
            if (p[s] == 0) continue;
            P += p[s];
            const double v = StateValue(node, s);
            lastEnd = v;
            if (!Defined(median) && P > 0.5) {
                median = v;
                if (!wantEnds) return median;
            }
            if (!Defined(lower) && P > c) lower = v;
            if (P > u) {
                upper = v;
                break;
            }
        }
    }
    // Rounding can keep the sum from passing u: the interval then ends
    // where the last state of positive probability ends.
    if (!Defined(upper)) upper = lastEnd;
    if (!Defined(lower)) lower = lastEnd;
    if (Defined(upper) && Defined(lower)) {
        SetOut(width, std::fabs(upper - lower));
        SetOut(low, lower < upper ? lower : upper);
    }
    return median;
}

// ---- Entropy ---------------------------------------------------------------------------------------

double GetNodeEntropy(Bnode_bn& node, int mode, const float* beliefs) {
    ASSERT_hv(node.kind == NATURE_NODE || node.kind == DISCONNECTED_NODE);
    const Valu2_bn& f = node.finding;
    const Valu2_bn& cv = node.calcval;
    if (f.state >= 0 || (Defined(f.real) && !f.isValuU()) || cv.state >= 0 || (Defined(cv.real) && !cv.isValuU()))
        return 0;
    const int n = node.getNumStates();
    if (!beliefs && (!node.net || node.net->mpeMode || n <= 0)) return UndefDbl_hv;
    if (n <= 0) return 0;
    const float* p = Distribution(node, mode, beliefs);
    if (!p) return UndefDbl_hv;
    float sum = 0;
    for (int s = 0; s < n; ++s)
        if (p[s] != 0) sum += p[s] * std::log2(p[s]);
    return sum == 0 ? 0.0 : -(double)sum;
}

// ---- Net results -----------------------------------------------------------------------------------

namespace {

// Brings the net's results for its current findings up to date: true when
// its probability of the findings and expected utility are those of the
// findings now entered, propagated or restored from the belief cache (a
// restored entry was stored under exactly these findings).  `r` receives
// the update's report.
bool NetResultsCurrent(Bnet_bn& net, rept_hv*& r) {
    r = Okay_rept_hv;
    if (net.junc_step >= JS_PROPAGATED) return true;
    if (net.beliefCache && RecoverCachedBeliefs(net) == 0) return true;
    r = UpdateNetBeliefs_bn(net, false);
    if (Failed(r)) return false;
    if (net.junc_step >= JS_PROPAGATED) return true;
    // The update found every belief valid from the cache.
    return net.beliefCache && RecoverCachedBeliefs(net) == 0;
}

}  // namespace

double GetNetExpectedUtility_ibn(Bnet_bn& net) {
    // Decision optimisation's answer, while it stands, compiled or not.
    if (net.holdsOptimizedAnswer()) return net.optimizedUtility;
    rept_hv* r = nullptr;
    if (!NetResultsCurrent(net, r)) return UndefDbl_hv;
    // A net without utility nodes has no expected utility.
    if (net.theNodes<9>().num() == 0) return UndefDbl_hv;
    const double eu = net.expUtility;
    return std::isnan(eu) ? UndefDbl_hv : eu;
}

double GetFindingsProbab_ibn(Bnet_bn& net, rept_hv** report, bool keepError) {
    if (report) *report = Okay_rept_hv;
    if (net.hasFindings < 0) net.updateHasFinding_();
    if (net.hasFindings == 0) return 1;
    if (net.junc_step < JS_PROPAGATED) {
        rept_hv* r = nullptr;
        if (!NetResultsCurrent(net, r)) {
            if (Failed(r) && r->isInCategory(INCONSIS_FINDINGS_COND)) {
                if (!keepError && !r->isGeneric()) r->clear();
                return 0;
            }
            if (report) *report = Failed(r) ? r : Fail_rept_hv;
            return -1;
        }
    }
    return net.probFindings;
}

// ---- Most probable configuration ------------------------------------------------------------------

namespace {

// Undo recording is paused for the scope: the findings a query enters and
// puts back are no change of the host's.
class NoUndoScope {
    Bnet_bn& net_;
    bool was_;
public:
    explicit NoUndoScope(Bnet_bn& net) : net_(net), was_(net.undoer.setUndoingXXX(false)) {}
    ~NoUndoScope() { net_.undoer.setUndoingXXX(was_); }
    NoUndoScope(const NoUndoScope&) = delete;
    NoUndoScope& operator=(const NoUndoScope&) = delete;
};

class KeepMPEMode {
    Bnet_bn& net_;
    bool was_;
public:
    explicit KeepMPEMode(Bnet_bn& net) : net_(net), was_(net.mpeMode) {}
    ~KeepMPEMode() {
        if (net_.mpeMode != was_) (void)net_.setMPEMode(was_, NO_CHECK);
    }
    KeepMPEMode(const KeepMPEMode&) = delete;
    KeepMPEMode& operator=(const KeepMPEMode&) = delete;
};

// The state of largest belief (lowest index on equal values) and whether
// the second largest is within 2e-6 of it.
int Largest(const Bnode_bn& node, bool& nearTie) {
    const int n = node.getNumStates();
    const float* b = node.beliefs;
    nearTie = false;
    if (!b) return 0;
    int best = 0;
    for (int s = 1; s < n; ++s)
        if (b[s] > b[best]) best = s;
    double second = -1;
    for (int s = 0; s < n; ++s)
        if (s != best && b[s] > second) second = b[s];
    nearTie = second >= 0 && eqf_hv(b[best], second, 2e-6);
    return best;
}

}  // namespace

void MostProbableConfig_ibn(const BndList_bn& nodes, int* states, int /*unused*/) {
    if (nodes.num() <= 0) return;
    Bnet_bn* net = nodes[0] ? nodes[0]->net : nullptr;
    bool same = net && nodes.num() == net->nodes.num();
    for (int i = 0; same && i < nodes.num(); ++i) same = nodes[i] == net->nodes[i];
    if (!same) {
        newerr_hv(-2350, "with this version of >-Jovira, >-Bnodes passed must be >-GetNetNodes2_bn(net,NULL), but it isn't");
        return;
    }
    // The query records no undo step: switching to max-products and back,
    // and the findings entered and put back on a tie, are none of the
    // host's changes.
    NoUndoScope noUndo(*net);
    KeepMPEMode keepMode(*net);
    if (rept_hv* r = net->setMPEMode(true, REGULAR_CHECK); Failed(r)) return;
    rept_hv* r = UpdateNetBeliefs_bn(*net, net->junc_step == JS_NONE);
    if (Failed(r)) return;
    std::vector<int> chosen((size_t)nodes.num(), 0);
    for (int i = 0; i < nodes.num(); ++i) {
        Bnode_bn& nd = *nodes[i];
        if (nd.getNumStates() < 2) continue;
        bool tie = false;
        chosen[(size_t)i] = Largest(nd, tie);
        if (!tie) continue;
        // A tie: fix the nodes one by one, so that every later choice
        // agrees with the earlier ones.  The host's findings are put back
        // as they were, written straight in: entered again through the
        // nodes' own entry, a likelihood with one non-zero entry would come
        // back as a plain state.
        RestoreFindingsOnExit keep(nodes);
        for (int j = 0; j < nodes.num(); ++j) {
            Bnode_bn& m = *nodes[j];
            if (m.getNumStates() < 2) {
                chosen[(size_t)j] = 0;
                continue;
            }
            bool mTie = false;
            chosen[(size_t)j] = Largest(m, mTie);
            if (Failed(m.enterFinding(chosen[(size_t)j], false, REGULAR_CHECK))) break;
            if (mTie && Failed(UpdateNetBeliefs_bn(*net, false))) break;
        }
        break;
    }
    for (int i = 0; i < nodes.num(); ++i) states[i] = chosen[(size_t)i];
}
