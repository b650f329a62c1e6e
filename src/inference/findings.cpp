// Entering, combining, checking and retracting the findings of nodes, with
// the undo record of each change.
//
// Every change of a finding runs in the same bracket: adjustForEvidBefore_
// (finding count unknown, clique tables re-initialised or only propagation
// stale, reachable beliefs invalidated), the change itself with its undo
// record, adjustForEvidAfter_ (beliefs of a state finding made certain,
// calculated value refreshed, added evidence multiplied into the home
// clique), then a change note of level 2, which runs automatic updating.
// All checks come before anything changes.
#include "inference/findings.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "inference/beliefsvc.h"
#include "inference/detupdate.h"
#include "inference/infhooks.h"
#include "model/bnet.h"
#include "tables/pottable.h"
#include "tables/value.h"
#include "foundation/stredit.h"

bool Inconsistency_errors_possible_when_autoupdate_is_off_pref = false;

namespace {
// Recognised by address only; its contents are never read.
const float UseCalcStateMarkerStore[1] = {1.0f};
}  // namespace
const float* const UseCalcStateMarker_bn = UseCalcStateMarkerStore;

namespace {

constexpr double REAL_TOLERANCE = 1e-5;

bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

// A special float (undefined, impossible, infinite ...) is compared as it is.
bool IsSpecialFloat(float x) { return x < MinRealFloat_hv || IsPosInfinity_hv(x); }

// The "because" part of a refusal, made into one installed error.
rept_hv* Refuse(int number, const char* wrap, const char* name, const char* reasonFmt, ...)
    __attribute__((format(printf, 4, 5)));
rept_hv* Refuse(int number, const char* wrap, const char* name, const char* reasonFmt, ...) {
    char reason[600];
    va_list ap;
    va_start(ap, reasonFmt);
    Vsnprintf8_hv(reason, sizeof reason, reasonFmt, ap);
    va_end(ap);
    return newerr_hv(number, wrap, name, reason);
}

constexpr const char* WRAP_STATE = "can't enter finding for >-node '%s', because %s";
constexpr const char* WRAP_LIKELI = "can't enter that negative or likelihood finding for >-node '%s', because %s";

// The numeric wrapper puts the value first.
rept_hv* RefuseReal(int number, double value, const char* name, const char* reasonFmt, ...)
    __attribute__((format(printf, 4, 5)));
rept_hv* RefuseReal(int number, double value, const char* name, const char* reasonFmt, ...) {
    char reason[600];
    va_list ap;
    va_start(ap, reasonFmt);
    Vsnprintf8_hv(reason, sizeof reason, reasonFmt, ap);
    va_end(ap);
    return newerr_hv(number, "can't enter numeric finding %g for node '%s', because %s", value, name, reason);
}

bool ChecksModel(const Bnode_bn& node) {
    return node.net && (node.net->autoupdate || Inconsistency_errors_possible_when_autoupdate_is_off_pref);
}

bool HasZeroEntry(const float* v, int n) {
    if (!v) return false;
    for (int i = 0; i < n; ++i)
        if (v[i] == 0) return true;
    return false;
}

// Whether the node's results are valid: a decision node's utilities, the
// beliefs of the others.
bool ResultsValid(const Bnode_bn& node) {
    if (node.kind == DECISION_NODE) return node.net && node.net->junc_step == JS_PROPAGATED;
    return node.beliefsValid != 0;
}

// What a belief of 0 in the node's float beliefs says of the evidence `w`
// (the indicator of `state` when null), worked out again in double: a
// belief below the float range reads 0 there.  ZERO_BELIEF_IMPOSSIBLE when
// the other findings leave it no chance (also where that can't be worked
// out: the float beliefs stand), ZERO_BELIEF_BEYOND_DOUBLE when it has one
// below the double range, ZERO_BELIEF_POSSIBLE otherwise.
enum ZeroBeliefEN { ZERO_BELIEF_POSSIBLE, ZERO_BELIEF_IMPOSSIBLE, ZERO_BELIEF_BEYOND_DOUBLE };
ZeroBeliefEN ZeroBelief(const Bnode_bn& node, const float* w, int state) {
    const int n = node.getNumStates();
    if (!node.net || n <= 0) return ZERO_BELIEF_IMPOSSIBLE;
    double small[64];
    std::vector<double> big;
    double* weights = small;
    if (n > 64) {
        big.resize((size_t)n);
        weights = big.data();
    }
    for (int s = 0; s < n; ++s)
        weights[s] = w ? (IsSpecialFloat(w[s]) || !(w[s] > 0) ? 0.0 : (double)w[s]) : (s == state ? 1.0 : 0.0);
    const int v = FindingPossibleInDouble(node.net, node, weights);
    return v == 1 ? ZERO_BELIEF_POSSIBLE : v == 2 ? ZERO_BELIEF_BEYOND_DOUBLE : ZERO_BELIEF_IMPOSSIBLE;
}

// The refusal of a finding that would leave findings too improbable for a
// double to hold.
rept_hv* RefuseBeyondDouble(const char* name) {
    return newerr_hv(-5862,
                     "can't enter finding for >-node '%s', because the probability of the findings would be below "
                     "the smallest number a double can hold (they are not inconsistent, only very improbable)",
                     name);
}

const char* StateText(int st, const Bnode_bn& node, char* buf) { return statetostr1(st, &node.var, buf); }

float* CopyVec(const float* p, int n) {
    if (!p || n <= 0) return nullptr;
    float* out = new float[(size_t)n];
    std::memcpy(out, p, sizeof(float) * (size_t)n);
    return out;
}

// Frees what a value owns in its vector slot (interval and Gaussian values
// hold a number there) and clears the slot.
void DropVector(Valu2_bn& v) {
    if (v.isValuU()) v.likeli = nullptr;
    else v.deleteLikeli_();
}

// Makes a record of the node's finding under `code` when its net records.
void RecordFinding(Bnode_bn& node, int code) {
    if (node.net && !node.net->building && node.recordsUndo()) (void)NewUndoRec<undo_BnodeEnterFinding>(code, node);
}

// The one-entry function table or CPT of a node without parents refuses
// the state: the model says the node can never be in it.
bool ModelForbidsState(const Bnode_bn& node, int state) {
    const Reln_bn& rel = node.rel;
    if (rel.determin) {
        const int f = rel.determin[0];
        return f != state && f != UNDEF_STATE;
    }
    if (rel.hasCPT()) {
        const PotTable_bn& t = *rel.probs;
        if (!t.data || state >= t.numEntries) return false;
        const float p = t.data[state];
        if (IsSpecialFloat(p)) return p == 0;
        return (double)p * t.factor == 0;
    }
    return false;
}

}  // namespace

const char* NodeKindName_bn(int kind) {
    static const char* const names[] = {"unknown", "nature", "constant", "decision", "utility", "disconnected",
                                        "adversary"};
    return kind >= 0 && kind <= 6 ? names[kind] : "unknown";
}

// ---- The undo record ----------------------------------------------------------------------

undo_BnodeEnterFinding::undo_BnodeEnterFinding(int code, Bnode_bn& nd)
    : NodeUndoRec(code, nd), state(nd.finding.state), real(nd.finding.real), numstates(nd.getNumStates()) {
    if (nd.finding.isValuU()) likeli = nd.finding.likeli;   // the number in the slot, bit for bit
    else likeli = CopyVec(nd.finding.likeli, numstates);
    memsize = 144 + (!nd.finding.isValuU() && likeli ? 4 * (int64_t)numstates : 0);
}

undo_BnodeEnterFinding::~undo_BnodeEnterFinding() {
    if (state != VALU_INTERVAL && state != VALU_GAUSSIAN) delete[] likeli;
}

void undo_BnodeEnterFinding::undo() {
    Bnode_bn& nd = *node;
    nd.adjustForEvidBefore_(false);
    std::swap(nd.finding.state, state);
    std::swap(nd.finding.real, real);
    std::swap(nd.finding.likeli, likeli);
    if (nd.net) nd.net->invalidateJuncTablesInit();
    nd.adjustForEvidAfter_(nullptr, false, false);
}

// ---- The bracket ----------------------------------------------------------------------------

void Bnode_bn::adjustForEvidBefore_(bool add) {
    if (!net) return;
    net->hasFindings = -1;
    if (net->junc_step < JS_EVIDENCE || !add) {
        net->invalidateJuncTablesInit();
        RetractNodeCalcvalRecurse(*this);
    } else {
        InvalidatePropagated_bn(*net);
    }
    InvalidateBeliefsOfDConnected_bn(*this, true);
}

void Bnode_bn::adjustForEvidAfter_(const float* likelihood, bool add, bool noAutoUpdate) {
    const int n = getNumStates();
    if (n > 0) {
        if (!beliefs) beliefs = NewUniformBelvec_hv(n);
        const int st = finding.state;
        // Max-marginals also have a 1 at their best state: only a vector
        // that is certain at the state is kept.
        if (st >= 0 && st < n && (beliefs[st] != 1 || !IsDeterminBelvec_hv(beliefs, n)))
            SetDeterminBelvec_hv(beliefs, st, n);
        if (kind == NATURE_NODE && st >= 0) SetBeliefsValid_bn(*this);
    }
    if (!noAutoUpdate && kind == CONSTANT_NODE) NotifyConstNodeChanged_bn(*this);
    if (add && net && net->autoupdate) {
        calcval.addSetLikeli(finding, var);
    } else {
        DropVector(calcval);
        calcval.dup(finding, n);
    }
    if (net && kind != CONSTANT_NODE && kind != UTILITY_NODE && net->junc_step > JS_INITIALIZED && add)
        EvidenceToPotential_bn(*this, likelihood);
    if (!noAutoUpdate && net) (void)CheckAutoUpdating(net, -1);
}

// ---- States -----------------------------------------------------------------------------------

rept_hv* Bnode_bn::enterFinding(int state, bool add, int check) {
    // Findings the host enters are its own, no longer a drawn random case.
    if (net) net->findingsRandomCase = false;
    const int n = getNumStates();
    const Valu2_bn& f = finding;
    // Replacing a state with itself is no change, whether or not the real
    // holds the state's level.
    if (!add && state == f.state && !f.hasLikeli() && !f.isValuU() &&
        (!Defined(f.real) || (state >= 0 && var.isDiscrete() && var.levels && f.real == var.levels[state])))
        return NoReq_rept_hv;
    if (add && (state == UNDEF_STATE || state == f.state)) return NoReq_rept_hv;

    char b1[80], b2[80];
    if (check != NO_CHECK) {
        const char* nm = getName();
        if (n <= 0 && !(state == UNDEF_STATE && !add))
            return Refuse(-3316, WRAP_STATE, nm, "the >-node is continuous without any discretization intervals defined");
        if (state >= n && n > 0)
            return Refuse(-3300, WRAP_STATE, nm, "new finding is too large (%d, but states are numbered from 0 to %d)",
                          state, n - 1);
        if (state < 0 && state != UNDEF_STATE)
            return Refuse(-3301, WRAP_STATE, nm, "new finding is negative (%d), and is not UNDEF_STATE (%d)", state,
                          UNDEF_STATE);
        if (add) {
            if (f.state < 0 && f.hasLikeli() && f.likeli[state] == 0)
                return Refuse(-3313, WRAP_STATE, nm,
                              "new finding '%s' contradicts previous negative or likelihood findings for this >-node",
                              StateText(state, *this, b1));
            if (f.state >= 0 && f.state != state)
                return Refuse(-3310, WRAP_STATE, nm, "new finding '%s' contradicts previous finding '%s' for this >-node",
                              StateText(state, *this, b1), StateText(f.state, *this, b2));
        }
        // An action's state is set from outside: the node's table and its
        // parents say nothing about it.
        if (ChecksModel(*this) && !isaction && state != UNDEF_STATE) {
            if (preds.num() == 0 && kind != DECISION_NODE && ModelForbidsState(*this, state))
                return Refuse(-3315, WRAP_STATE, nm,
                              "new finding '%s' is inconsistent with the model's stated value for this >-node",
                              StateText(state, *this, b1));
            bool toNature = true;
            if (calcval.state >= 0 && calcval.state != state) {
                if (add || f.state < 0)
                    return Refuse(-3319, WRAP_STATE, nm,
                                  "new finding '%s' contradicts state '%s' calculated from the parent >-node-s of this >-node",
                                  StateText(state, *this, b1), StateText(calcval.state, *this, b2));
                toNature = kind == NATURE_NODE;
            }
            if (toNature && kind == NATURE_NODE && beliefsValid && beliefs && beliefs[state] == 0) {
                const bool refuse = add || (f.state < 0 && (!f.hasLikeli() || !HasZeroEntry(f.likeli, n)));
                const ZeroBeliefEN zero = refuse ? ZeroBelief(*this, nullptr, state) : ZERO_BELIEF_POSSIBLE;
                if (zero == ZERO_BELIEF_BEYOND_DOUBLE) return RefuseBeyondDouble(nm);
                if (zero == ZERO_BELIEF_IMPOSSIBLE)
                    return Refuse(-3302, WRAP_STATE, nm,
                                  "new finding '%s' is inconsistent with findings for other >-node-s, according to this model",
                                  StateText(state, *this, b1));
            }
        }
    }
    if (net) adjustForEvidBefore_(add);
    RecordFinding(*this, 4410);
    if (!add) {
        if (finding.isValuU()) finding.likeli = nullptr;
        finding.setState(state, var);
    } else {
        finding.addState(state, var);
    }
    if (state == UNDEF_STATE && !add) isaction = false;
    if (net) adjustForEvidAfter_(UseCalcStateMarker_bn, add, true);
    noteChange(CHANGE_FINDINGS, 0);
    return Okay_rept_hv;
}

// ---- Reals ---------------------------------------------------------------------------------------

rept_hv* Bnode_bn::enterReal(double value, bool add, int check) {
    // Findings the host enters are its own, no longer a drawn random case.
    if (net) net->findingsRandomCase = false;
    const int n = getNumStates();
    const Valu2_bn& f = finding;
    if (std::isnan(value)) value = UndefDbl_hv;
    // The same real by replacement is no change, also where its state came with it.
    if (!add && value == f.real && !f.hasLikeli() && !f.isValuU()) return NoReq_rept_hv;
    if (!add && !Defined(value) && !f.isSet() && !f.isValuU()) return NoReq_rept_hv;
    if (add && (!Defined(value) || value == f.real)) return NoReq_rept_hv;
    const char* nm = getName();
    const bool defined = Defined(value);
    if (check != NO_CHECK) {
        if (defined && var.isDiscrete() && !var.hasLevels())
            return RefuseReal(-3317, value, nm, "the >-node is discrete without any numbers attached to states");
        if (add && Defined(f.real) && !eqf_hv(value, f.real, REAL_TOLERANCE))
            return RefuseReal(-3311, value, nm, "it contradicts previously entered value %g", f.real);
    }
    if (ChecksModel(*this) && defined && Defined(calcval.real) && !eqf_hv(value, calcval.real, REAL_TOLERANCE) &&
        (add || !Defined(f.real)))
        return RefuseReal(-3320, value, nm, "it contradicts value %g calculated from parent >-node values", calcval.real);
    int st = UNDEF_STATE;
    if (defined && var.hasLevels() && n > 0) {
        // Quietly: the refusals below tell what went wrong.
        st = var.toStateFromRealModify(value, OUTBOUNDS_QUIET);
        if (st == VAL_TOO_HIGH)
            return RefuseReal(-3309, value, nm, "it is higher than highest allowable (%g%s)", var.findMaxValue(),
                              var.getUnitsStringBlank());
        if (st == VAL_TOO_LOW)
            return RefuseReal(-3308, value, nm, "it is less than lowest allowable (%g%s)", var.findMinValue(),
                              var.getUnitsStringBlank());
        if (st < 0 && var.isDiscrete())
            return RefuseReal(-3314, value, nm, "there is no state labeled with that number");
        if (st < 0) st = UNDEF_STATE;
    }
    if (ChecksModel(*this) && ResultsValid(*this) && st >= 0 && beliefs && beliefs[st] == 0 &&
        !(!add && (f.state >= 0 || HasZeroEntry(f.hasLikeli() ? f.likeli : nullptr, n)))) {
        const ZeroBeliefEN zero =
            kind == NATURE_NODE || kind == DISCONNECTED_NODE ? ZeroBelief(*this, nullptr, st) : ZERO_BELIEF_IMPOSSIBLE;
        if (zero == ZERO_BELIEF_BEYOND_DOUBLE) return RefuseBeyondDouble(nm);
        if (zero == ZERO_BELIEF_IMPOSSIBLE)
            return RefuseReal(-3312, value, nm, "it is inconsistent with previous findings, according to this model");
    }
    // Adding is tried on a copy first, so that a refusal leaves no trace.
    if (add) {
        Valu2_bn trial;
        trial.dup(finding, n);
        const int r = trial.addStateReal(st, value, var);
        DropVector(trial);
        if (r != 0) return RefuseReal(-3321, value, nm, "it is inconsistent with findings previously entered for this node");
    }
    if (net) adjustForEvidBefore_(add);
    RecordFinding(*this, 4415);
    if (!add) {
        DropVector(finding);
        finding.state = st;
        finding.real = value;
        if (!defined) finding.state = UNDEF_STATE;
    } else {
        (void)finding.addStateReal(st, value, var);
    }
    if (!defined) isaction = false;
    if (net) adjustForEvidAfter_(UseCalcStateMarker_bn, add, true);
    noteChange(CHANGE_FINDINGS, 0);
    return Okay_rept_hv;
}

// ---- Likelihoods ----------------------------------------------------------------------------------

rept_hv* Bnode_bn::enterLikeli(float* p, bool add, int check) {
    // Findings the host enters are its own, no longer a drawn random case.
    if (net) net->findingsRandomCase = false;
    const int n = getNumStates();
    bool allOnes = p != nullptr;
    if (p)
        for (int i = 0; i < n; ++i)
            if (p[i] != 1) { allOnes = false; break; }
    if (!p || allOnes) {
        if (p != finding.likeli || finding.isValuU()) delete[] p;
        return add ? NoReq_rept_hv : enterFinding(UNDEF_STATE, false, check);
    }
    const Valu2_bn& f = finding;
    if (!add && f.hasLikeli() && (p == f.likeli || AreEqualBelvecs_hv(p, f.likeli, n))) {
        if (p != f.likeli) delete[] p;
        return NoReq_rept_hv;
    }
    const char* nm = getName();
    rept_hv* refusal = nullptr;
    char b1[80];
    if (check != NO_CHECK) {
        bool allZero = true;
        for (int i = 0; i < n; ++i)
            if (p[i] != 0) { allZero = false; break; }
        if (allZero) refusal = Refuse(-3303, WRAP_LIKELI, nm, "it consists of all zeros");
        else if (kind != NATURE_NODE && kind != DISCONNECTED_NODE)
            refusal = Refuse(-3304, WRAP_LIKELI, nm, "negative or likelihood findings are not allowed for %s >-node-s",
                             NodeKindName_bn(kind));
        else
            for (int i = 0; i < n; ++i) {
                if (p[i] < 0 || std::isnan(p[i])) {
                    refusal = Refuse(-3318, WRAP_LIKELI, nm, "it has a negative value (%g) at index %d", (double)p[i], i);
                    break;
                }
                if (p[i] > 1) {
                    refusal = Refuse(-3318, WRAP_LIKELI, nm, "it is greater than one (%g) at index %d", (double)p[i], i);
                    break;
                }
            }
    }
    if (!refusal && add) {
        if (f.state >= 0 && f.state < n && p[f.state] == 0)
            refusal = Refuse(-3306, WRAP_LIKELI, nm, "it is inconsistent with previous finding (%s) for this >-node",
                             StateText(f.state, *this, b1));
        else if (f.hasLikeli() && AreInconsistentBelvecs_hv(f.likeli, p, n))
            refusal = Refuse(-3307, WRAP_LIKELI, nm,
                             "it is inconsistent with previous negative or likelihood findings for this >-node");
    }
    if (!refusal && ChecksModel(*this) && ResultsValid(*this)) {
        const float* bel = kind == DECISION_NODE ? utils : beliefs;
        const bool replacingHard = !add && (f.state >= 0 || HasZeroEntry(f.hasLikeli() ? f.likeli : nullptr, n));
        if (bel && AreInconsistentBelvecs_hv(p, bel, n) && !replacingHard) {
            const ZeroBeliefEN zero = kind == DECISION_NODE ? ZERO_BELIEF_IMPOSSIBLE : ZeroBelief(*this, p, -1);
            if (zero == ZERO_BELIEF_BEYOND_DOUBLE) refusal = RefuseBeyondDouble(nm);
            else if (zero == ZERO_BELIEF_IMPOSSIBLE)
                refusal = Refuse(-3305, WRAP_LIKELI, nm,
                                 "it is inconsistent with findings for other >-node-s, according to this model");
        }
    }
    if (refusal) {
        delete[] p;
        return refusal;
    }
    if (net) adjustForEvidBefore_(add);
    RecordFinding(*this, 4417);
    if (!add) {
        if (finding.isValuU()) finding.likeli = nullptr;
        finding.setLikeli(p, var);
    } else {
        finding.addLikeliSave(p, var);
    }
    // Adding multiplied the vector into one already held and freed nothing:
    // the potential gets the new factor, read before it is freed.
    if (net) adjustForEvidAfter_(p, add, true);
    if (add && finding.likeli != p) delete[] p;
    noteChange(CHANGE_FINDINGS, 0);
    return Okay_rept_hv;
}

rept_hv* Bnode_bn::enterLikeliConst(const float* p, bool add) {
    return enterLikeli(p ? CopyVec(p, getNumStates()) : nullptr, add, REGULAR_CHECK);
}

rept_hv* Bnode_bn::enterValue(const Valu2_bn& v, bool add, int check) {
    if (var.isDiscrete()) {
        if (v.state >= 0) return enterFinding(v.state, add, check);
        if (Defined(v.real)) return enterReal(v.real, add, check);
        if (v.hasLikeli()) return enterLikeliConst(v.likeli, add);
        return add ? NoReq_rept_hv : enterFinding(UNDEF_STATE, false, REGULAR_CHECK);
    }
    if (Defined(v.real) && !v.isValuU()) return enterReal(v.real, add, check);
    if (v.state >= 0) return enterFinding(v.state, add, check);
    if (v.hasLikeli()) return enterLikeliConst(v.likeli, add);
    return add ? NoReq_rept_hv : enterReal(UndefDbl_hv, false, REGULAR_CHECK);
}

rept_hv* Bnode_bn::retractFindings() {
    // Retracting an action ends it: its parents are linked again.
    if (isaction) return enterAction(UNDEF_STATE, REGULAR_CHECK);
    rept_hv* r = var.isDiscrete() ? enterFinding(UNDEF_STATE, false, REGULAR_CHECK)
                                  : enterReal(UndefDbl_hv, false, REGULAR_CHECK);
    // A likelihood on a continuous node goes too.
    if (r == NoReq_rept_hv && finding.isSet()) r = enterFinding(UNDEF_STATE, false, REGULAR_CHECK);
    isaction = false;
    return r;
}

// ---- Free operations ------------------------------------------------------------------------------

rept_hv* EnterFindingNot_ibn(Bnode_bn& node, int state) {
    const int n = node.getNumStates();
    if (n == 1)
        return newerr_hv(-2327, "can't enter a negative finding for >-node '%s', since it has only 1 state",
                         node.getName());
    if (n == 2) return node.enterFinding(1 - state, true, REGULAR_CHECK);
    float* v = new float[(size_t)(n > 0 ? n : 1)];
    for (int i = 0; i < n; ++i) v[i] = i == state ? 0.0f : 1.0f;
    return node.enterLikeli(v, true, REGULAR_CHECK);
}

void EnterUvfFinding_ibn(Bnode_bn& node, const char* text, const char** end, bool add, OutBoundsEN bounds,
                         CheckEN check) {
    Valu2_bn v;
    const char* stop = text;
    rept_hv* r = v.fromStringm(text, text + std::strlen(text), node.var, bounds, &stop);
    if (end) *end = r ? text : stop;
    if (!r) (void)node.enterValue(v, add, check);
    DropVector(v);
}

int GetNodeFinding_ibn(const Bnode_bn& node) {
    const Valu2_bn& f = node.finding;
    if (f.state >= 0) return f.state;
    if (!f.hasLikeli()) return UNDEF_STATE;
    const int n = node.getNumStates();
    if (n <= 0) return -1;
    int nonzero = 0, last = -1;
    bool differ = false, zero = false;
    for (int i = 0; i < n; ++i) {
        if (f.likeli[i] == 0) {
            zero = true;
            continue;
        }
        if (last >= 0 && f.likeli[i] != f.likeli[last]) differ = true;
        last = i;
        ++nonzero;
    }
    if (nonzero == 1) return last;
    if (differ) return -6;
    return zero ? -7 : UNDEF_STATE;
}

int CalcNodeState_ibn(Bnode_bn& node) {
    ASSERT_hv(node.getNumStates() > 0);
    DeterminUpdateNodeRecurse(node);
    return node.calcval.state;
}

double CalcNodeValue_ibn(Bnode_bn& node) {
    ASSERT_hv(!node.var.isDiscrete() || node.var.hasLevels());
    DeterminUpdateNodeRecurse(node);
    return node.calcval.real;
}

// ---- Retracting a node list ----------------------------------------------------------------------

namespace {

// Automatic updating is off for the scope when it was on.
struct AutoUpdateOff {
    Bnet_bn* net;
    bool was;
    explicit AutoUpdateOff(Bnet_bn* n) : net(n), was(n && n->autoupdate) {
        if (was) net->setAutoUpdateLocal(false);
    }
    ~AutoUpdateOff() {
        if (was) (void)net->setAutoUpdateLocal(true);
    }
};

}  // namespace

rept_hv* RemoveEvid(const BndList_bn& nodes) {
    if (nodes.num() == 0) return NoReq_rept_hv;
    Bnet_bn* net = FirstNetOf(nodes);
    if (!net) return NoReq_rept_hv;
    AutoUpdateOff pause(net);
    UndoGroupScope group(&net->undoer, net, 620);
    net->setCaseIndex(-2);
    rept_hv* first = nullptr;
    for (Bnode_bn* nd : nodes) {
        if (!nd || nd->kind == CONSTANT_NODE) continue;
        rept_hv* r = nd->retractFindings();
        if (!first && r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) first = r;
    }
    if (net->findingsRandomCase && !net->updateHasFinding_()) net->findingsRandomCase = false;
    return first;
}
