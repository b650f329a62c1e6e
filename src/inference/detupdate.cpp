// Deterministic updating of calculated values, and the conversion of a CPT
// into a discrete function table.
//
// A node whose relation is a function of its parents (a state or real
// function table, or a deterministic equation) gets its calculated value
// from its parents' calculated values.  The whole-net form repeats passes
// until one pass changes nothing, so values flow down chains whatever the
// order of the node list; the recursive form evaluates ancestors first and
// marks the nodes it visits with a fresh label, so that a cycle among
// calculated values ends.
#include "inference/detupdate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "editing/setters.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "inference/beliefsvc.h"
#include "inference/findings.h"
#include "inference/impossible.h"
#include "model/bnet.h"
#include "tables/bnmultiarray.h"
#include "tables/functable.h"
#include "tables/pottable.h"

bool Do_deterministic_updating_before_every_belief_updating_pref = true;

namespace {

bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

// Known: a state for a node with states, a defined real otherwise.
bool IsKnown(const Bnode_bn& node) {
    if (node.getNumStates() > 0 && node.var.isDiscrete()) return node.calcval.state >= 0;
    return node.calcval.state >= 0 || Defined(node.calcval.real);
}

bool KnownStateOrReal(const Bnode_bn& node) { return node.calcval.state >= 0 || Defined(node.calcval.real); }

bool HasFuncTable(const Bnode_bn& node) { return node.rel.determin || node.rel.determinv; }

// The calculated value restarts from the node's finding.
void ResetCalcvalToFinding(Bnode_bn& node) {
    if (node.calcval.isValuU()) node.calcval.likeli = nullptr;
    else node.calcval.deleteLikeli_();
    node.calcval.dup(node.finding, node.getNumStates());
}

// The report of a combination of parent states that the function table
// declares impossible, naming the parents' calculated states.
rept_hv* ReportImpossible(Bnode_bn& node) {
    const int np = node.preds.num();
    vec_hv<int> states;
    for (int i = 0; i < np; ++i) states.add(node.preds[i]->calcval.state);
    return ImpossViolated(node, nullptr, np ? &states[0] : nullptr);
}

// The parents' values as text, "A=a1, B=2.5".
void ParentValuesText(const Bnode_bn& node, char* buf, size_t size) {
    size_t used = 0;
    buf[0] = 0;
    for (int i = 0; i < node.preds.num() && used + 1 < size; ++i) {
        const Bnode_bn* p = node.preds[i];
        char val[80];
        if (p->calcval.state >= 0) statetostr1(p->calcval.state, &p->var, val);
        else if (Defined(p->calcval.real)) Snprintf8_hv(val, sizeof val, "%g", p->calcval.real);
        else Snprintf8_hv(val, sizeof val, "?");
        const int k = Snprintf8_hv(buf + used, size - used, "%s%s=%s", i ? ", " : "", GetInputName(i, node), val);
        if (k < 0) break;
        used += (size_t)k;
    }
}

}  // namespace

// ---- One node ------------------------------------------------------------------------------------

rept_hv* DeterminUpdateNode(Bnode_bn& node, bool* changed, bool /*unused*/) {
    ASSERT_hv(node.net);
    Bnet_bn& net = *node.net;
    const int n = node.getNumStates();
    Valu2_bn& cv = node.calcval;
    const int oldState = cv.state;
    const double oldReal = cv.real;
    auto noteChanged = [&] {
        if (changed && (cv.state != oldState || !(cv.real == oldReal))) *changed = true;
    };

    if (node.kind == DECISION_NODE && KnownStateOrReal(node)) {
        if (cv.state < 0 || node.finding.state >= 0) return Okay_rept_hv;
    } else {
        int state = UNDEF_STATE;
        double real = UndefDbl_hv;
        vec_hv<double> parentValues;
        // An action's value is set from outside: the node's equation and
        // table do not compute it.
        const int eqn = node.isaction ? UNDEF_STATE : GetDeterminEqnResult(node, state, real, parentValues);
        if (eqn < 0 && eqn != UNDEF_STATE) return Okay_rept_hv;
        rept_hv* report = Okay_rept_hv;
        if (!node.isaction && !Defined(real) && (state == UNDEF_STATE || !node.var.isDiscrete())) {
            const int index = MultiArrCalcValToIndex(node.preds);
            if (index >= 0) {
                if (node.rel.determinv && !Defined(real)) {
                    const float x = node.rel.determinv[index];
                    if (x == ImpossFloat_hv) state = IMPOSS_STATE;
                    else if (x != UndefFloat_hv) real = (double)x;
                }
                if (node.rel.determin && state == UNDEF_STATE) state = node.rel.determin[index];
                if (state == IMPOSS_STATE) {
                    report = ReportImpossible(node);
                    state = UNDEF_STATE;
                    real = UndefDbl_hv;
                } else if (state != UNDEF_STATE && (state < 0 || state >= n)) {
                    // A fault of the table itself, not of the findings: it has its
                    // own number, outside the inconsistent-findings category.
                    return NewError_ihv_hv(false, NOTDISP_ERR, XXX_ERR, net.env, -5973,
                                           "internal error: function table of >-node '%s' holds state %d",
                                           node.getName(), state);
                }
            }
        }
        if (state >= 0 && Defined(real) && !node.var.areStateAndRealConsistent(state, real)) {
            char lo[40] = "?", hi[40] = "?", inputs[400];
            if (node.var.levels && !node.var.isDiscrete()) {
                Snprintf8_hv(lo, sizeof lo, "%g", node.var.levels[state]);
                Snprintf8_hv(hi, sizeof hi, "%g", node.var.levels[state + 1]);
            } else if (node.var.levels) {
                Snprintf8_hv(lo, sizeof lo, "%g", node.var.levels[state]);
                Snprintf8_hv(hi, sizeof hi, "%g", node.var.levels[state]);
            }
            ParentValuesText(node, inputs, sizeof inputs);
            report = newerr_hv(-2436,
                               "inconsistency between the table (gives interval [%s-%s]) and the equation (gives %g) of "
                               ">-node %s, for input %s.  Perhaps the table needs to be rebuilt from the equation",
                               lo, hi, real, node.getName(), inputs);
            state = UNDEF_STATE;
            real = UndefDbl_hv;
        }
        const char* from = node.preds.num() > 0 ? " from its parents' values" : "";
        const int held = cv.state;
        char heldText[80];
        cv.toStringReal(heldText, node.var);
        const int r = cv.addStateReal(state, real, node.var);
        if (r == 2) {
            char b1[80], b2[80];
            report = newerr_hv(-2437,
                               "inconsistency between the finding entered for >-node %s (= %s), and its state calculated "
                               "locally%s using the >-node's equation or table (= %s)",
                               node.getName(), statetostr1(held, &node.var, b1), from,
                               statetostr1(state, &node.var, b2));
        } else if (r == 1 && !net.findingsRandomCase) {
            report = newerr_hv(-2438,
                               "inconsistency between the value entered for >-node %s (= %s), and its value calculated "
                               "locally%s using the >-node's equation or table (= %g)",
                               node.getName(), heldText, from, real);
        }
        const bool didChange = cv.state != oldState || !(cv.real == oldReal);
        if (node.kind == UTILITY_NODE) {
            if (didChange) {
                net.invalidateJuncTablesInit();
                if (changed) *changed = true;
            }
            return report;
        }
        if (cv.state < 0 || node.finding.state >= 0) {
            noteChanged();
            return report;
        }
        if (node.kind != CONSTANT_NODE && net.junc_step > JS_INITIALIZED && didChange)
            EvidenceToPotential_bn(node, UseCalcStateMarker_bn);
        noteChanged();
        return report;
    }
    // A decided decision whose calculated state is not a finding: its state is evidence.
    if (node.kind != CONSTANT_NODE && node.kind != UTILITY_NODE && net.junc_step > JS_INITIALIZED)
        EvidenceToPotential_bn(node, UseCalcStateMarker_bn);
    noteChanged();
    return Okay_rept_hv;
}

// ---- Whole net -------------------------------------------------------------------------------------

rept_hv* DoDeterministicUpdating(Bnet_bn& net) {
    // The node list is copied (updating may rebuild the net's own list) into
    // a per-thread buffer kept between calls, so that a belief update per
    // case (learning, testing) allocates nothing here; a nested call, should
    // an evaluation lead back here, gets a list of its own.
    thread_local BndList_bn scratch;
    thread_local bool scratchBusy = false;
    BndList_bn own;
    const bool useScratch = !scratchBusy;
    BndList_bn& list = useScratch ? scratch : own;
    struct Release {
        bool on;
        ~Release() { if (on) scratchBusy = false; }
    } release{useScratch};
    if (useScratch) scratchBusy = true;
    list.copy(net.theNodes<2>());
    for (Bnode_bn* nd : list) nd->klabel = 2;
    // Each pass fixes at least one more node when it changes anything, so
    // more passes than nodes would mean values that never settle.
    for (int pass = 0; pass <= list.num(); ++pass) {
        bool changed = false;
        for (Bnode_bn* nd : list) {
            if (nd->kind == DECISION_NODE) continue;
            rept_hv* r = DeterminUpdateNode(*nd, &changed, true);
            if (r && r != NoReq_rept_hv && r->severity > WARNING_ERR) return r;
        }
        if (!changed) break;
    }
    return Okay_rept_hv;
}

// ---- Recursive evaluation ------------------------------------------------------------------------

namespace {

bool Evaluable(Bnode_bn& node) {
    return node.net && (HasFuncTable(node) || PrepareDeterminReln(node));
}

// Parents first; the node itself once all are known.
bool EvaluateFromParents(Bnode_bn& node, long long label) {
    for (Bnode_bn* p : node.preds)
        if (!p || !DeterminUpdateNodeRecurse_Cycle(*p, label)) return KnownStateOrReal(node);
    (void)DeterminUpdateNode(node, nullptr, true);
    return KnownStateOrReal(node);
}

}  // namespace

bool DeterminUpdateNodeRecurse(Bnode_bn& node) {
    Bnet_bn* net = node.net;
    if (net && net->junc_step > JS_EVIDENCE && Do_deterministic_updating_before_every_belief_updating_pref)
        return KnownStateOrReal(node);
    ResetCalcvalToFinding(node);
    if (IsKnown(node)) return true;
    if (!Evaluable(node)) return KnownStateOrReal(node);
    const long long label = net->newKlabel();
    node.klabel = label;
    return EvaluateFromParents(node, label);
}

bool DeterminUpdateNodeRecurse_Cycle(Bnode_bn& node, long long label) {
    if (node.klabel != label) ResetCalcvalToFinding(node);
    if (IsKnown(node)) return true;
    if (!Evaluable(node)) return false;
    if (node.klabel == label) return false;   // on the current path, or tried already
    node.klabel = label;
    (void)EvaluateFromParents(node, label);
    return IsKnown(node);
}

// ---- Equations --------------------------------------------------------------------------------------

int (*DeterminEqnResultHook)(Bnode_bn& node, int& state, double& real, vec_hv<double>& parentValues) = nullptr;
bool (*DeterminEqnUsableHook)(Bnode_bn& node) = nullptr;

int GetDeterminEqnResult(Bnode_bn& node, int& state, double& real, vec_hv<double>& parentValues) {
    // The equation subsystem evaluates; until it has registered, no
    // equation gives an answer.
    if (!DeterminEqnResultHook) return UNDEF_STATE;
    return DeterminEqnResultHook(node, state, real, parentValues);
}

bool PrepareDeterminReln(Bnode_bn& node) {
    if (HasFuncTable(node)) return true;
    if (!node.rel.eqntext || !DeterminEqnUsableHook) return false;
    return DeterminEqnUsableHook(node);
}

bool DeterminvAllDefined(const Bnode_bn& node) {
    const float* t = node.rel.determinv;
    if (!t) return false;
    const int n = node.rel.numConfigs();
    for (int i = 0; i < n; ++i)
        if (t[i] == UndefFloat_hv) return false;
    return true;
}

// ---- Tables ------------------------------------------------------------------------------------------

bool Bnet_bn::hasDecnPrematureFinding() {
    for (const Bnode_bn* d : theNodes<8>()) {
        if (d->finding.state < 0) continue;
        for (const Bnode_bn* p : d->preds)
            if (p && p->kind == DECISION_NODE && p->finding.state < 0) return true;
    }
    return false;
}
