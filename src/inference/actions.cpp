// Actions and calibrations (see actions.h).
#include "inference/actions.h"

#include <cmath>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "foundation/utils.h"
#include "editing/linkedits.h"
#include "editing/setters.h"
#include "editing/undo.h"
#include "inference/beliefs.h"
#include "inference/findings.h"
#include "inference/junctree.h"
#include "model/bnet.h"

namespace {

bool Failed(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// A net compiled now compiles itself again after the action cuts or
// restores links.  A flag already set stays set: a second action on a net
// that the first one left uncompiled must not turn it off.
void KeepAutoCompile(Bnet_bn& net) { net.autocompile = net.autocompile || net.junc_step > JS_NONE; }

// Inference reads an action node's table as uniform: when the node becomes
// an action or stops being one, the tables and beliefs made from its own
// table are stale.
void ReadTableAnew(Bnode_bn& node) {
    if (!node.net) return;
    node.net->invalidateJuncTablesInit();
    node.net->invalidateBeliefs();
}

// Keeps the net's auto-compile flag and the node's action flag as they
// were; running it exchanges both with the current ones.
class undo_BnodeEnterAction : public NodeUndoRec {
public:
    bool autocompile;
    bool isaction;
    undo_BnodeEnterAction(int code, Bnode_bn& node)
        : NodeUndoRec(code, node), autocompile(node.net->autocompile), isaction(node.isaction) {
        memsize = 120;
    }
    void undo() override {
        std::swap(net->autocompile, autocompile);
        if (node->isaction != isaction) ReadTableAnew(*node);
        std::swap(node->isaction, isaction);
    }
};

// The steps every action shares: the record, the auto-compile flag, and,
// for a node not yet an action, retracting its finding and cutting it off
// from its parents.
rept_hv* BeginAction(Bnode_bn& node, int code, int check) {
    if (node.net) {
        (void)NewNodeRec<undo_BnodeEnterAction>(node, code, node);
        KeepAutoCompile(*node.net);
    }
    if (node.isaction) return Okay_rept_hv;
    rept_hv* r = node.enterFinding(UNDEF_STATE, false, check);
    if (Failed(r)) return r;
    if (node.preds.num() > 0) {
        r = DisconnectNode(node, true);
        if (Failed(r)) return r;
    }
    // From here on inference reads the node as set from outside: its own
    // table no longer applies (it is read as uniform, see HasUsableCPT), so
    // whatever state the action chooses is possible.  The record above
    // gives the flag back when the action is undone or refused.
    node.isaction = true;
    ReadTableAnew(node);
    return Okay_rept_hv;
}

// Makes a call that changes the net in steps take back its own steps when
// it is refused.  The call's changes are kept as undo records even on a net
// that records none (the records go again when the call ends), so that a
// refusal runs them back, newest first.  A net compiled before the call is
// compiled and updated again after a run back, so that its beliefs are the
// ones it had.
class RunBackWhenRefused {
public:
    explicit RunBackWhenRefused(Bnet_bn* net) : net_(net) {
        if (!net_ || net_->undoer.building) return;
        since_ = NextTik_hv();
        compiled_ = net_->junc_step >= JS_TREE;
        propagated_ = net_->junc_step >= JS_PROPAGATED;
        NetUndos_bn& u = net_->undoer;
        if (u.recording) return;
        forced_ = true;
        count_ = u.countLimit;
        memory_ = u.memoryLimit;
        // Not recording, the net holds no records: those made now are the call's.
        u.countLimit = 1 << 30;
        u.memoryLimit = 9e18;
        u.setUndoingXXX(true);
    }
    ~RunBackWhenRefused() {
        if (!forced_) return;
        NetUndos_bn& u = net_->undoer;
        u.setUndoingXXX(false);
        u.countLimit = count_;
        u.memoryLimit = memory_;
        try {
            DiscardUndos(net_, MaxTik);
        } catch (...) {
        }
    }
    RunBackWhenRefused(const RunBackWhenRefused&) = delete;
    RunBackWhenRefused& operator=(const RunBackWhenRefused&) = delete;

    // Passes the call's report on; a refusal first runs back what the call
    // changed.  The call's own group must be closed by then.
    rept_hv* done(rept_hv* r) {
        if (!net_ || !Failed(r) || net_->undoer.building) return r;
        RunBackSince(net_, since_);
        if (compiled_ && net_->junc_step < JS_TREE) {
            // Compiling the net it was compiled as again is no change of the
            // host's: none of its records stay.
            const int64_t since = NextTik_hv();
            rept_hv* c = CompileNetCliq(net_, false, false, false, false);
            if (!Failed(c) && propagated_) (void)UpdateBeliefs(net_, -1, false, false);
            DropSince(since);
        } else if (propagated_ && net_->junc_step < JS_PROPAGATED) {
            const int64_t since = NextTik_hv();
            (void)UpdateBeliefs(net_, -1, false, false);
            DropSince(since);
        }
        return r;
    }

private:
    void DropSince(int64_t since) {
        while (net_->undoer.undos.newest() && net_->undoer.undos.newest()->tick > since &&
               net_->undoer.undos.newest()->status != OPEN_UNDO_GROUP)
            RemoveLastUndo(net_);
    }

    Bnet_bn* net_;
    int64_t since_ = 0;
    bool compiled_ = false, propagated_ = false, forced_ = false;
    int count_ = 0;
    double memory_ = 0;
};

const char* EntryWord(bool asAction) { return asAction ? "calibration action" : "calibration finding"; }

}  // namespace

rept_hv* Bnode_bn::enterAction(int state, int check) {
    // Ending an action on a node that is not one changes nothing.
    if (!isaction && state == UNDEF_STATE) return NoReq_rept_hv;
    RunBackWhenRefused guard(net);
    rept_hv* r = nullptr;
    {
        UndoGroupScope group(net ? &net->undoer : nullptr, net, 4400);
        if (isaction && state == UNDEF_STATE) {
            if (net) {
                (void)NewNodeRec<undo_BnodeEnterAction>(*this, 4400, *this);
                KeepAutoCompile(*net);
            }
            ReconnectNode(*this);
        } else {
            r = BeginAction(*this, 4400, check);
        }
        if (!Failed(r)) r = enterFinding(state, false, check);
        if (!Failed(r)) {
            isaction = state != UNDEF_STATE;
            r = Okay_rept_hv;
        }
    }
    return guard.done(r);
}

rept_hv* Bnode_bn::enterActionReal(double value, int check) {
    RunBackWhenRefused guard(net);
    rept_hv* r = nullptr;
    {
        UndoGroupScope group(net ? &net->undoer : nullptr, net, 4401);
        r = BeginAction(*this, 4401, check);
        if (!Failed(r)) r = enterReal(value, true, REGULAR_CHECK);
        if (!Failed(r)) {
            isaction = true;
            r = Okay_rept_hv;
        }
    }
    return guard.done(r);
}

rept_hv* Bnode_bn::enterActionCalib(const float* probs, int check) {
    // What can be checked before the action cuts the node's links and
    // retracts its finding is checked first; a refusal after that (a state
    // the findings make impossible) runs back the cut.
    rept_hv* r = CheckCalibrationBeforeAction(*this, probs);
    if (Failed(r)) return r;
    RunBackWhenRefused guard(net);
    {
        UndoGroupScope group(net ? &net->undoer : nullptr, net, 4402);
        r = BeginAction(*this, 4402, check);
        if (!Failed(r)) r = EnterNodeCalibration(*this, probs);
        if (!Failed(r)) {
            isaction = true;
            r = Okay_rept_hv;
        }
    }
    return guard.done(r);
}

// ---- Calibration ---------------------------------------------------------------------------------

rept_hv* CheckCalibrationAllowed(Bnode_bn& node, bool asAction) {
    const char* word = EntryWord(asAction);
    if (node.kind != NATURE_NODE && node.kind != DISCONNECTED_NODE)
        return newerr_hv(-3583, "can only enter %ss for >-nature_node-s (but %s is a %s >-node)", word,
                         node.getName(), NodeKindName_bn(node.kind));
    if (node.getNumStates() <= 0)
        return newerr_hv(-3584, "can only enter %ss for discrete >-node-s, but '%s' isn't", word, node.getName());
    if (NodeBeliefsValidity(node) && node.beliefs) return Okay_rept_hv;
    Bnet_bn* net = node.net;
    // A net that will compile itself (an action has just cut links) counts
    // as compiled.
    if (!net || (net->junc_step < JS_TREE && !net->autocompile))
        return newerr_hv(-3589,
                         "trying to enter a %s for >-node '%s', but >-net must be compiled first with this version of "
                         ">-Jovira",
                         word, node.getName());
    rept_hv* r = BringNetUpToDate(*net, false);
    if (Failed(r) || !NodeBeliefsValidity(node) || !node.beliefs)
        return newerr_hv(-3585, ">-exact_inference can not be done for >-node '%s', so can't enter a %s for it)",
                         node.getName(), word);
    return Okay_rept_hv;
}

namespace {

// The entries of a calibration vector: each from 0 to 1, summing to 1.
rept_hv* CheckCalibrationVector(const float* calibration, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // A negative entry could make the sum 1 and the likelihood negative.
        if (calibration[i] < 0 || calibration[i] > 1)
            return newerr_hv(-5793, "not a legal calibration vector, because entry %d is %g (it must be from 0 to 1)", i,
                             (double)calibration[i]);
        sum += calibration[i];
    }
    if (sum == 0) return newerr_hv(-3586, "not a legal calibration vector, because it consists of all zeros");
    if (!(std::fabs(sum - 1) <= 2e-6))
        return newerr_hv(-3587, "not a legal calibration vector, because it does not sum to one (sums to %g)", sum);
    return Okay_rept_hv;
}

}  // namespace

rept_hv* CheckCalibrationBeforeAction(Bnode_bn& node, const float* calibration) {
    // Worded as the calibration itself words them.
    const char* word = EntryWord(false);
    if (node.kind != NATURE_NODE && node.kind != DISCONNECTED_NODE)
        return newerr_hv(-3583, "can only enter %ss for >-nature_node-s (but %s is a %s >-node)", word,
                         node.getName(), NodeKindName_bn(node.kind));
    if (node.getNumStates() <= 0)
        return newerr_hv(-3584, "can only enter %ss for discrete >-node-s, but '%s' isn't", word, node.getName());
    // The action lets the net compile itself again when it is compiled now
    // or already set to compile itself (see BeginAction); any other net
    // would refuse the calibration.
    if (!node.net || (node.net->junc_step <= JS_NONE && !node.net->autocompile))
        return newerr_hv(-3589,
                         "trying to enter a %s for >-node '%s', but >-net must be compiled first with this version of "
                         ">-Jovira",
                         word, node.getName());
    if (!calibration) return Okay_rept_hv;
    return CheckCalibrationVector(calibration, node.getNumStates());
}

namespace {

rept_hv* EnterCalibrationSteps(Bnode_bn& node, const float* calibration);

}  // namespace

rept_hv* EnterNodeCalibration(Bnode_bn& node, const float* calibration) {
    // A refusal after the node's finding was retracted (the calibration
    // still conflicts without it) gives the finding back.
    RunBackWhenRefused guard(node.net);
    return guard.done(EnterCalibrationSteps(node, calibration));
}

namespace {

rept_hv* EnterCalibrationSteps(Bnode_bn& node, const float* calibration) {
    rept_hv* r = CheckCalibrationAllowed(node, false);
    if (Failed(r)) return r;
    const int n = node.getNumStates();
    r = CheckCalibrationVector(calibration, n);
    if (Failed(r)) return r;
    auto zeroConflict = [&] {
        for (int i = 0; i < n; ++i)
            if (node.beliefs[i] == 0 && calibration[i] != 0) return i;
        return -1;
    };
    if (zeroConflict() >= 0) {
        if (node.hasFinding()) {
            // Retracting the finding leaves an action an action: the node
            // stays cut off from its parents.
            const bool action = node.isaction;
            r = node.enterFinding(UNDEF_STATE, false, REGULAR_CHECK);
            node.isaction = action;
            if (Failed(r)) return r;
            r = node.net ? BringNetUpToDate(*node.net, false) : nullptr;
            if (Failed(r) || !NodeBeliefsValidity(node) || !node.beliefs)
                return newerr_hv(-3621,
                                 ">-exact_inference can not be done for >-node '%s', so can't enter a calibration for it)",
                                 node.getName());
        }
        const int i = zeroConflict();
        if (i >= 0)
            return newerr_hv(-3588,
                             "calibration for state %d must be zero, because belief for that state is zero, but it is %g",
                             i, (double)calibration[i]);
    }
    float* like = new float[(size_t)n];
    double mx = 0;
    for (int i = 0; i < n; ++i) {
        const double v = calibration[i] != 0 ? (double)calibration[i] / node.beliefs[i] : 0;
        like[i] = (float)v;
        if (v > mx) mx = v;
    }
    if (mx > 0)
        for (int i = 0; i < n; ++i) like[i] = (float)(like[i] / mx);
    return node.enterLikeli(like, true, REGULAR_CHECK);
}

}  // namespace
