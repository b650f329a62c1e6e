// The update of a net's beliefs: fills the junction tree's tables where
// needed, enters the findings, passes the messages, and reads the
// findings' probability from the root; the switches that choose among the
// code paths of propagation.

#include "inference/possible.h"
#include "inference/propagate_internal.h"

// ---- The update driver ---------------------------------------------------------------------------

rept_hv* InconsistentFindings(Bnet_bn* net, int number) {
    // Without findings a total of 0 comes from the tables alone: a row of
    // zeros for a condition that can occur.
    rept_hv* r = net->updateHasFinding_()
                     ? newerr_hv(number, "according to this model, the >-finding-(s) entered are inconsistent%s",
                                 NetHasImposs(*net) ? " (or a condition declared impossible is actually possible)" : "")
                     : newerr_hv(number,
                                 "according to this model, every configuration of >-net '%s' has probability 0, with "
                                 "no >-finding-s entered (some table gives a condition that can occur a row of all "
                                 "zeros%s)",
                                 net->name,
                                 NetHasImposs(*net) ? ", or a condition declared impossible is actually possible" : "");
    if (r) r->addCategory(INCONSIS_FINDINGS_COND);
    return r;
}

namespace {

// The propagation-mode word of the net while an update runs.
thread_local int PropagationMode = 0;

}  // namespace

namespace {

// Whether an answer may hang on cells lost to underflow: some were lost
// since the tables were filled, and what remains is too small to tell them
// from nothing (inconsistent, or a probability of the findings so small
// that a lost cell, below 1e-26 of its table, may have been part of it).
bool MassLossMatters(Bnet_bn* net, double probFindings, bool refilled) {
    Clique_bn* root = Root(net);
    return !refilled && root && root->lostMass && probFindings < 1e-9;
}

// Brings the tables up to date with the findings, passes the messages and
// computes the beliefs: Okay_rept_hv or a failure.  Null, with `refill`
// set, when the tables must be filled afresh and everything done again
// (only when `refilled` is false).
rept_hv* PropagateOnce(Bnet_bn* net, bool refilled, bool& refill) {
    refill = false;
    auto again = [&]() -> rept_hv* {
        refill = true;
        return nullptr;
    };
    // Where the messages go one walk per clique (sums, no utilities), a
    // clique that takes no node table is left at ones unwritten for its
    // first message to be copied into.  Any still unwritten when this
    // returns are written; should it throw, the tables are filled afresh
    // by the next update.
    const bool leaveOnes = !net->mpeMode && !net->isDecnNet();
    struct OnesGuard {
        Bnet_bn* net;
        ~OnesGuard() {
            bool left = false;
            for (Clique_bn* c : net->junctree) {
                left = left || c->onesLeft;
                c->onesLeft = false;
                c->numFillLeft = 0;
            }
            if (left) net->invalidateJuncTablesInit();
        }
    } guard{net};
    // Whether the tables are filled by this call (not left filled by an
    // earlier one), so that nothing but the evidence below has touched them.
    bool filledNow = false;
    if (net->junc_step == JS_TREE) {
        if (rept_hv* r = MakeCliquesPotentials(net, leaveOnes)) return r;
        net->junc_step = JS_INITIALIZED;
        filledNow = true;
    } else if (net->junc_step == TABLES_ALLOC_JS) {
        if (rept_hv* r = InitCliquesPotentials(net, leaveOnes)) return r;
        net->junc_step = JS_INITIALIZED;
        filledNow = true;
    }
    if (net->junc_step == JS_INITIALIZED) {
        net->probFindings = 1;
        net->expUtility = UndefDbl_hv;
        if (Root(net)) EvidenceToPotentials(net);
        net->junc_step = JS_EVIDENCE;
    }
    const bool hasFindings = net->updateHasFinding_();
    if (net->junc_step == JS_EVIDENCE) {
        const int rc = UpdateCliques(net, filledNow);
        for (Clique_bn* c : net->junctree) WriteOnesLeft(*c);
        if (rc == -5)   // nothing was passed: the net stays where it was
            return newerr_mem_hv(-2698, 4 * TotalCliqueSizes(net, false, nullptr, nullptr, nullptr),
                                 "to do >-exact_inference");
        if ((rc == -11 || rc == -12) && MassLossMatters(net, 0, refilled)) return again();
        if (rc == -12) {
            // The tables hold half a propagation: they are filled afresh
            // next time, and the findings stay as they are.
            net->probFindings = 0;
            net->invalidateJuncTablesInit();
            return newerr_hv(-5862,
                             "can't update the beliefs of >-net '%s', because the probability of the findings entered "
                             "is below the smallest number a double can hold (they are not inconsistent, only very "
                             "improbable)",
                             net->name);
        }
        if (rc == -11) net->probFindings = 0;
        else if (net->probFindings > 1) net->probFindings = 1;
        if (rc == 1 && !Root(net)) net->probFindings = 1;
        if (rc == -11 || (hasFindings && net->probFindings == 0)) {
            net->probFindings = 0;
            // A total of 0 is a failure whether or not there are findings.
            return InconsistentFindings(net, hasFindings ? -2078 : -2378);
        }
        if (MassLossMatters(net, net->probFindings, refilled)) return again();
        net->junc_step = JS_PROPAGATED;
    }
    double normaliser = 1;
    const bool decn = net->isDecnNet();
    if (decn) {
        // A decision's expected utilities and policy are worked out on
        // copies of its home clique's tables (three doubles per cell): when
        // one cannot be had under the memory limit, no belief is computed,
        // and the next update computes them from the propagated tables.
        for (Bnode_bn* nd : net->theNodes<11>()) {
            if (nd->kind != DECISION_NODE || !nd->homecliq) continue;
            const double cells = nd->homecliq->prob.size;
            if (WorkingMemoryFits(24.0 * cells)) continue;
            net->junc_step = JS_EVIDENCE;
            return newerr_mem_hv(-2368, 4.0 * cells, "for clique updating");
        }
    }
    for (Bnode_bn* nd : net->theNodes<11>()) {
        // Beliefs that no change since the last update reached are still
        // right.  Max-marginals are not: a finding d-separated from a node
        // still moves the best configuration it is maximised over.
        if (!decn && !net->mpeMode && nd->beliefsValid == 2 && nd->beliefs) continue;
        CalcBeliefFromPotential(*nd, normaliser);
        if (normaliser == 0) break;
    }
    if (normaliser == 0) {
        if (MassLossMatters(net, 0, refilled)) {
            // Beliefs read from these tables are made again from the new ones.
            for (Bnode_bn* nd : net->theNodes<11>()) SetNodeBeliefsInvalid(*nd);
            return again();
        }
        net->probFindings = 0;
        return InconsistentFindings(net, -2378);
    }
    return Okay_rept_hv;
}

// Drops the float attempt's report once the pass in double has answered:
// the call either succeeded or fails for the reason the double pass gives.
void DropFloatAnswer(rept_hv* floatAnswer) {
    if (floatAnswer && floatAnswer != NoReq_rept_hv && !floatAnswer->isGeneric()) floatAnswer->clear();
}

// After a refill that lost cells again: the tables made and propagated in
// double (sums, or maxima for the most probable configuration), and every
// belief read from them.  `floatAnswer` stands where nothing could be done
// in double; otherwise it is dropped, so that the call leaves one answer.
rept_hv* PropagateRefillInDouble(Bnet_bn* net, rept_hv* floatAnswer) {
    int outcome = 2;
    rept_hv* r = PropagateInDouble(net, outcome);
    if (outcome == 2 && !r) return floatAnswer;
    DropFloatAnswer(floatAnswer);
    if (r) return r;
    const bool hasFindings = net->updateHasFinding_();
    if (outcome == 1) {
        net->probFindings = 0;
        net->junc_step = JS_EVIDENCE;
        return InconsistentFindings(net, hasFindings ? -2078 : -2378);
    }
    net->junc_step = JS_PROPAGATED;
    double normaliser = 1;
    for (Bnode_bn* nd : net->theNodes<11>()) {
        CalcBeliefFromPotential(*nd, normaliser);
        if (normaliser == 0) break;
    }
    if (normaliser == 0) {
        net->probFindings = 0;
        return InconsistentFindings(net, -2378);
    }
    return Okay_rept_hv;
}

// A decision net whose float pass lost cells: its policies and expected
// utilities hang on every configuration of positive probability, however
// small, so it is solved again in double.  `floatAnswer` stands where
// nothing could be done in double; a failure of it does not stand beside
// the answer found.
rept_hv* SolveDecisionsRefillInDouble(Bnet_bn* net, rept_hv* floatAnswer) {
    int outcome = 2;
    rept_hv* r = SolveDecisionsInDouble(net, outcome);
    const bool floatFailed = floatAnswer && floatAnswer != Okay_rept_hv && floatAnswer != NoReq_rept_hv &&
                             floatAnswer->severity >= ERROR_ERR;
    if (r != Okay_rept_hv) {
        // The double pass's reason (below the double range, memory) is the
        // one the call leaves.
        if (floatFailed && floatAnswer != r && !floatAnswer->isGeneric()) floatAnswer->clear();
        return r;
    }
    if (outcome == 2) return floatAnswer;
    if (outcome == 1) {
        net->probFindings = 0;
        net->junc_step = JS_EVIDENCE;
        if (floatFailed) return floatAnswer;
        return InconsistentFindings(net, net->updateHasFinding_() ? -2078 : -2378);
    }
    if (floatFailed && !floatAnswer->isGeneric()) floatAnswer->clear();
    net->junc_step = JS_PROPAGATED;
    return Okay_rept_hv;
}

}  // namespace

int FusedWalkMinCells = 4096;
bool SendKeptMessages = true;
bool MultiplyLeadingTablesFirst = true;
bool LeaveFillsToWalks = true;
bool ChooseTreeRoot = true;
#if defined(__x86_64__)
bool UseAvx2 = __builtin_cpu_supports("avx2");
#else
bool UseAvx2 = false;
#endif

bool Allow_infer_by_sampling_pref = false;
rept_hv* (*UpdateBySamplingHook)(Bnet_bn* net, bool mpe, bool display) = nullptr;

rept_hv* UpdateBeliefsNoImpossCheck(Bnet_bn* net, bool3 mode, bool /*flag*/, bool display) {
    if (net->junc_step > JS_EVIDENCE) {
        if (net->isDecnNet()) return NoReq_rept_hv;
        if (net->allBeliefsValid < 0) net->updateAllBeliefsValid_();
        if (net->allBeliefsValid == 1) return NoReq_rept_hv;
    }
    const int savedMode = PropagationMode;
    PropagationMode = mode > 0 ? 2 : mode == 0 ? 0 : (PropagationMode == 2 ? 2 : 0);
    struct Restore {
        int saved;
        ~Restore() { PropagationMode = saved; }
    } restore{savedMode};
    // Without a junction tree the beliefs can only be sampled, when the host allows it.
    if (net->junc_step < JS_TREE && Allow_infer_by_sampling_pref && UpdateBySamplingHook)
        return UpdateBySamplingHook(net, PropagationMode == 2, display);
    if (net->junc_step < JS_TREE || (net->junctree.num() == 0 && net->theNodes<14>().num() > 0))
        return newerr_hv(-2077, "can't update beliefs because >-net '%s' needs to be compiled", net->name);
    // Tables propagated the other way (sums against maxima) are remade.
    if (net->junc_step > TABLES_ALLOC_JS && Root(net) && Root(net)->mpeTables != net->mpeMode)
        net->invalidateJuncTablesInit();
    if (net->junc_step < JS_EVIDENCE) FindingsToCalcVal(net->nodes);
    // Values that follow from the findings through functions go in as
    // evidence too (and a finding that contradicts one is refused here).
    if (Do_deterministic_updating_before_every_belief_updating_pref) {
        rept_hv* r = DoDeterministicUpdating(*net);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return r;
    }
    // States that became known are held from here on; tables held at a
    // state that has since been withdrawn or changed can't be mended in
    // place: they are filled afresh.
    if (net->junc_step >= JS_INITIALIZED && Root(net) && !NoteKnownStates(*Root(net)))
        net->invalidateJuncTablesInit();
    // An update stopped half way by an exception (memory running out)
    // leaves messages and beliefs that no later pass can finish: the tables
    // are filled afresh and every belief made again by the next update.
    struct HalfWayGuard {
        Bnet_bn* net;
        int entered = std::uncaught_exceptions();
        ~HalfWayGuard() {
            if (std::uncaught_exceptions() <= entered) return;
            net->invalidateJuncTablesInit();
            for (Bnode_bn* nd : net->nodes) SetNodeBeliefsInvalid(*nd);
        }
    } halfWay{net};
    // Cells that underflowed may be all that later evidence leaves: when the
    // findings come out inconsistent or of vanishing probability after such
    // a loss, the tables are filled once more from the tables of the nodes,
    // now with the findings held, so that only the cells they allow are
    // multiplied (and kept in range) and the answer does not depend on
    // whether the findings came before or after the tables were made.
    for (int attempt = 0;; ++attempt) {
        bool refill = false;
        rept_hv* r = PropagateOnce(net, attempt > 0, refill);
        // Cells lost again with the findings held: a product in one clique
        // spans more than the float range.  Sums (or maxima) in double then.
        if (!refill && attempt > 0 && !net->isDecnNet() && Root(net) && Root(net)->lostMass)
            r = PropagateRefillInDouble(net, r);
        else if (!refill && net->isDecnNet() && !net->mpeMode && Root(net) && Root(net)->lostMass)
            r = SolveDecisionsRefillInDouble(net, r);
        if (!refill) {
            if (r != Okay_rept_hv) return r;
            break;
        }
        net->invalidateJuncTablesInit();
    }
    IncrCacheCount(*net, "infers_computed");
    (void)StoreBeliefsInCache(*net);
    return Okay_rept_hv;
}

rept_hv* UpdateBeliefs(Bnet_bn* net, bool3 mode, bool flag, bool display) {
    const bool saved = net->updating;
    net->updating = true;
    net->impossCondsMatter = false;
    rept_hv* r = nullptr;
    try {
        r = UpdateBeliefsNoImpossCheck(net, mode, flag, display);
    } catch (...) {
        net->updating = saved;
        throw;
    }
    net->updating = saved;
    const bool failed = r && r != NoReq_rept_hv && r->severity >= ERROR_ERR;
    // A total of 0 without findings fails too, and still has the check run.
    if (failed && !(r->number == -2378 && !net->updateHasFinding_())) return r;
    if (!net->updateHasFinding_() && net->probFindings >= 0 && net->probFindings < 0.999998) {
        rept_hv* ri = UpdateTriggersImpossCheck(net);
        if (!failed && ri) return ri;
    }
    return r;
}
