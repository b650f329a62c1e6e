// Sensitivity of a target node to findings at other nodes, mutual
// information and variance reductions, and the four exported functions.
#include "analyses/sensitivity.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <cstring>
#include <exception>
#include <new>

#include "analyses/forwardsample.h"
#include "cases/sampling.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/liveset.h"
#include "core/questions.h"
#include "core/typed.h"
#include "editing/autoupdate.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "inference/findings.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/caserecord.h"
#include "model/dconnect.h"
#include "tables/value.h"

namespace {

// NaN and the undefined marker both count as undefined; OneMeasure asks this before it divides one
// measure by another.
bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }
// A null report, the NoReq_rept_hv marker and anything milder than ERROR_ERR all pass as success,
// so a mere warning doesn't stop a calculation.
bool Failed(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }
void ThrowIfFailed(rept_hv* r) {
    if (Failed(r)) ThrowRept(r);
}

// The kinds that can be a target or a wiggle node. For a target of another kind the constructor
// throws -2375, while NewSensv drops such nodes from the wiggle list without a word.
bool WiggleKind(const Bnode_bn& nd) {
    return nd.kind == NATURE_NODE || nd.kind == DECISION_NODE || nd.kind == DISCONNECTED_NODE;
}

// A continuous target whose levels are missing or open at an end.
bool UnboundedContinuous(const Bnode_bn& t) {
    if (t.var.isDiscrete()) return false;
    const double* L = t.var.levels;
    // A continuous variable with n states has n + 1 levels, so L[0] and L[n] are its two outer
    // ends. An infinite end gives that state no midpoint, and so no mean or variance.
    const int n = t.getNumStates();
    if (!L) return true;
    return IsInfinity_hv(L[0]) || IsInfinity_hv(L[n]);
}

// The live sensitivity objects (so that a handle the host passes back is
// known live or gone before it is read), and the node watches by id.
LiveSet_hv& SensvObjects() {
    // Allocated once and never deleted, so it can still be used by code that runs while static
    // objects are being destroyed. The watch mutex and the watch map below are kept the same way.
    static LiveSet_hv* set = new LiveSet_hv;
    return *set;
}
std::mutex& WatchMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<int64_t, Sensv1_bn*>& Watches() {
    static auto* w = new std::map<int64_t, Sensv1_bn*>;
    return *w;
}
// Ids only grow and are not handed out again, so a late event carrying an old id can't reach a
// newer object that happens to sit at the same address.
std::atomic<int64_t> NextWatchId{1};

// The removal event of a watched node: the listener data is the watch id,
// so an event for an object already deleted finds nothing.
int WatchListener(const void* object, int event, void* data, void*) {
    if (event != REMOVE_EVENT) return 0;
    // The lock is held through noteRemoved. The destructor needs the same lock to erase its entry,
    // so the object found here can't disappear in the middle of the call.
    std::lock_guard<std::mutex> lock(WatchMutex());
    auto it = Watches().find((int64_t)(intptr_t)data);
    if (it != Watches().end()) it->second->noteRemoved(object);
    return 0;
}

Mutex_hv* SensvMutex(const void* object) {
    const Sensv1_bn* s = static_cast<const Sensv1_bn*>(object);
    // The net pointer is null once the target's removal has been heard, and then there is no net
    // mutex to give.
    return s->net ? APINetMutex_hv(s->net) : nullptr;
}

// The compile-or-sample answer last given in this process: 0 compile, 1 sample.
std::atomic<int> LastMethodAnswer{0};

// The format must hold exactly one %s, which is filled with the target's name.
[[noreturn]] void FlagError(int number, const char* format, const Bnode_bn* target) {
    ThrowRept(newerr_hv(number, format, target->getName()));
}

// Undo recording paused for the computation: the temporary findings are no
// change of the host's, and recording them would drop the redo list.
class PauseUndo {
public:
    // Keeps the setting it found rather than assuming that recording was on, so the destructor
    // brings back a pause that was already in force.
    explicit PauseUndo(Bnet_bn& net) : net_(net), was_(net.undoer.setUndoingXXX(false)) {}
    ~PauseUndo() { net_.undoer.setUndoingXXX(was_); }
    PauseUndo(const PauseUndo&) = delete;
    PauseUndo& operator=(const PauseUndo&) = delete;

private:
    Bnet_bn& net_;
    bool was_;
};

// In a decision net a finished propagation is enough. Elsewhere allBeliefsValid decides: a
// negative value means not yet determined, so it is worked out first, and only 1 counts as
// current.
bool BeliefsCurrent(Bnet_bn& net) {
    if (net.junc_step < JS_PROPAGATED) return false;
    if (net.isDecnNet()) return true;
    if (net.allBeliefsValid < 0) net.updateAllBeliefsValid_();
    return net.allBeliefsValid == 1;
}

// Brings the beliefs up to date: from the belief cache when it holds them,
// else by compiling when needed and propagating.
void MakeBeliefsCurrent(Bnet_bn& net) {
    if (BeliefsCurrent(net)) return;
    // Counts each time the beliefs were out of date, whereas "sensv_infers" below counts only the
    // times a propagation was really run. The difference is what the belief cache saved.
    IncrCacheCount(net, "sensv_poss_infers");
    // The cache is asked only once a junction tree exists. Its result is ignored because the
    // BeliefsCurrent test that follows tells whether it helped.
    if (net.junc_step >= JS_TREE) (void)RecoverCachedBeliefs(net);
    if (BeliefsCurrent(net)) return;
    if (net.junc_step < JS_TREE) ThrowIfFailed(CompileNetCliq(&net, false, true, true, false));
    ThrowIfFailed(UpdateBeliefs(&net, 0, false, false));
    IncrCacheCount(net, "sensv_infers");
}

// The test is x <= limit, so small rounding errors and negative values alike become 0: with a
// limit of 1e-14, both 4e-15 and -3e-17 do. The undefined value is itself a huge negative number
// and must be let through explicitly, or it would turn into a 0.
void RoundOff(std::vector<double>& v, double limit) {
    for (double& x : v)
        if (x != UndefDbl_hv && x <= limit) x = 0;
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

Sensv1_bn::Sensv1_bn(Bnode_bn* t, const BndList_bn& list, int f, Userwait_hv* prog)
    : target(t), nodes(list), flags(f), net(t->net), progress(prog), calcTick(INT64_MIN), targetMean(UndefDbl_hv),
      targetVariance(UndefDbl_hv), entropy(UndefDbl_hv), curBelVar(UndefDbl_hv) {
    // Nothing is calculated here. The constructor checks the request, sizes the result arrays that
    // the flags ask for and registers the object; calcTick starts at INT64_MIN so that the first
    // query runs calculate.
    if (net) {
        net->updateWhetherDecnNet();
        if (net->isDecnNet())
            ThrowRept(newerr_hv(-2362,
                                "can't calculate sensitivity for >-node '%s', because it is in a >-net containing "
                                ">-decision_node-s",
                                t->getName()));
    }
    if (!WiggleKind(*t))
        ThrowRept(newerr_hv(-2375, "can't calculate sensitivity for >-node '%s', because it is a %s >-node",
                            t->getName(), NodeKindName_bn(t->kind)));
    const int nT = t->getNumStates();
    if (nT <= 0)
        ThrowRept(newerr_hv(-2330,
                            "can't calculate sensitivity for >-node '%s', because it is for a continuous variable, "
                            "and hasn't been discretized",
                            t->getName()));
    // Missing numeric values for a discrete target are an error, but an infinite end only gives a
    // warning: the belief measures can still be had, and calculateWork marks the real-valued ones
    // undefined.
    if (flags & REAL_SENSV) {
        if (!t->var.isDiscrete()) {
            if (UnboundedContinuous(*t))
                newwarn_hv(-2332,
                           "cant calculate real valued based sensitivities (mean real or variance) for >-node '%s', "
                           "because it contains +/- INFINITY for a range endpoint",
                           t->getName());
        } else if (!t->var.levels) {
            ThrowRept(newerr_hv(-2331,
                                "can't calculate expected real value (min, max or variance) for >-node '%s', because %s",
                                t->getName(), "its states haven't been assigned numeric values"));
        }
    }
    const int n = nodes.num();
    for (Bnode_bn* nd : nodes)
        if (nd->getNumStates() <= 0)
            ThrowRept(newerr_hv(-3663, ">-node '%s' must have discretization intervals for this operation",
                                nd->getName()));
    // Declared outside the try blocks so that the handlers can report the size of the allocation
    // that failed.
    size_t bytes = 0;
    try {
        dconnected.assign((size_t)n, 0);
        wiggleBeliefs.resize((size_t)n);
        for (int i = 0; i < n; ++i) {
            bytes = sizeof(double) * (size_t)nodes[i]->getNumStates();
            wiggleBeliefs[(size_t)i].assign((size_t)nodes[i]->getNumStates(), 0.0);
        }
    } catch (const std::bad_alloc&) {
        ThrowRept(newerr_mem_hv(-2333, (double)bytes, "sensitivity belief array"));
    }
    try {
        if (flags & RATIO_SENSV) {
            sratio.resize((size_t)n);
            for (int i = 0; i < n; ++i) {
                bytes = sizeof(double) * (size_t)nodes[i]->getNumStates() * (size_t)nT;
                // One ratio for each pair of target state t and node state y, at t + y * nT. A
                // utility node keeps an empty matrix, which SRatioMatrix answers with null.
                if (nodes[i]->kind != UTILITY_NODE) sratio[(size_t)i].assign(bytes / sizeof(double), 0.0);
            }
        }
    } catch (const std::bad_alloc&) {
        ThrowRept(newerr_mem_hv(-2329, (double)bytes, "sensitivity matrices"));
    }
    targetBeliefs.assign((size_t)nT, 0.0);
    // The belief arrays have one cell per node and target state, at t + i * nT. With nT = 3, state
    // 1 of node 2 is cell 1 + 2 * 3 = 7.
    const size_t cells = (size_t)n * (size_t)nT;
    if ((flags & BELIEF_SENSV) && (flags & RANGE_SENSV)) {
        probmin.assign(cells, 0.0);
        probmax.assign(cells, 0.0);
    }
    if ((flags & BELIEF_SENSV) && (flags & VARIANCE_SENSV)) probvar.assign(cells, 0.0);
    // realGiven[i][y] is to hold the target's mean given that node i is in state y; the ranges and
    // variance reductions are derived from it.
    if (flags & REAL_SENSV) {
        realGiven.resize((size_t)n);
        for (int i = 0; i < n; ++i) realGiven[(size_t)i].assign((size_t)nodes[i]->getNumStates(), 0.0);
        if (flags & RANGE_SENSV) {
            realmin.assign((size_t)n, 0.0);
            realmax.assign((size_t)n, 0.0);
        }
        if (flags & VARIANCE_SENSV) variance_reduc.assign((size_t)n, 0.0);
    }
    if (flags & NODEVAR_SENSV) varbel.assign((size_t)n, 0.0);
    if (flags & ENTROPY_SENSV) mutinfo.assign((size_t)n, 0.0);
    // Leaves each node its position as a hint for getWndIndex. The field belongs to the node, not
    // to this object, so other code may overwrite it and the hint is checked before use.
    for (int i = 0; i < n; ++i) nodes[i]->workint = i;
    // One flag per wiggle node and a last one, at index n, for the target.
    removed.assign((size_t)n + 1, 0);
    // Registration comes after the checks and allocations. A constructor that throws gets no
    // destructor call, so registering earlier could leave a watch or a live-set entry pointing at
    // an object that was never finished.
    watchNodes();
    tag = SENSV_TAG_bn;
    SensvObjects().add(this);
}

Sensv1_bn::~Sensv1_bn() {
    // Taken out of the live set first, so from here on a handle to this object is no longer
    // recognised as live.
    SensvObjects().remove(this);
    // Pair counts kept for this object serve no one else.
    if (net && net->sampler && net->sampler->sensv == this && !IsInUse(net->sampler)) DeleteSampler(net->sampler);
    unwatchNodes();
    tag = 38276;
}

void Sensv1_bn::watchNodes() {
    watchId = NextWatchId.fetch_add(1);
    {
        // The map entry is made before the listeners are added, so a removal event finds the
        // object from the first listener on.
        std::lock_guard<std::mutex> lock(WatchMutex());
        Watches()[watchId] = this;
    }
    void* data = (void*)(intptr_t)watchId;
    for (Bnode_bn* nd : nodes) nd->addListener(&WatchListener, data, REMOVE_EVENT);
    target->addListener(&WatchListener, data, REMOVE_EVENT);
}

void Sensv1_bn::unwatchNodes() {
    {
        // Erasing the entry first makes any event that still arrives find nothing, even while the
        // listeners are being taken off below.
        std::lock_guard<std::mutex> lock(WatchMutex());
        Watches().erase(watchId);
    }
    // A node that was removed may have been freed since: only the nodes no
    // removal was heard of are still there to be told.
    void* data = (void*)(intptr_t)watchId;
    for (int i = 0; i < nodes.num(); ++i)
        if (!removed[(size_t)i] && IsLiveOfType_hv(nodes[i], BNODE_TYPE)) nodes[i]->addListener(nullptr, data, 0);
    if (!removed[(size_t)nodes.num()] && IsLiveOfType_hv(target, BNODE_TYPE)) target->addListener(nullptr, data, 0);
}

void Sensv1_bn::noteRemoved(const void* node) {
    // The loop goes on after a match and the target is tested as well, because one node can be
    // listed more than once or be both wiggle node and target. Each of its flags must be set,
    // since unwatchNodes relies on them.
    for (int i = 0; i < nodes.num(); ++i)
        if (nodes[i] == node) {
            removed[(size_t)i] = 1;
            nodeRemoved = true;
        }
    if (target == node) {
        removed[(size_t)nodes.num()] = 1;
        nodeRemoved = true;
        net = nullptr;   // the net may go with it
    }
}

// The queries call this before they read a node. Once nodeRemoved is set it stays set, so the
// object remains unusable even if the node is later brought back.
void Sensv1_bn::checkNodesAlive() {
    bool gone = nodeRemoved;
    // A node taken out by undoing its addition announces nothing: its
    // deleted mark (while an undo record keeps it) or its absence from the
    // live objects tells.
    for (int i = 0; !gone && i <= nodes.num(); ++i) {
        const Bnode_bn* nd = i < nodes.num() ? nodes[i] : target;
        // The order matters: a node must be known live before its deleted mark and its net are
        // read.
        gone = !IsLiveOfType_hv(nd, BNODE_TYPE) || nd->deleted || nd->net != net;
    }
    if (gone) {
        nodeRemoved = true;
        ThrowRept(newerr_hv(-5879,
                            "the sensitivity object can't be used any more, because its target >-node or one of its "
                            "wiggle >-node-s has been deleted"));
    }
}

// Keeps only the nodes that can be measured: not null, in the target's net, of a suitable kind and
// with states. Asking later about a dropped node ends in getWndIndex with -2516, or with -2376 if
// its kind is unsuitable. The caller owns the result and gives it back through DeleteSensv.
Sensv1_bn* NewSensv(Bnode_bn* target, const BndList_bn& list, int flags, Userwait_hv* progress) {
    BndList_bn kept;
    for (Bnode_bn* nd : list)
        if (nd && nd->net == target->net && WiggleKind(*nd) && nd->getNumStates() > 0) kept.add(nd);
    return new Sensv1_bn(target, kept, flags, progress);
}

void DeleteSensv(Sensv1_bn* s) { delete s; }

// ---- Small queries ------------------------------------------------------------------------------

int Sensv1_bn::numTargetStates() const { return target->getNumStates(); }

// The real value that stands for state t: the level itself for a discrete target, the middle of
// the interval for a continuous one. With levels 0, 10, 30, state 1 gives (10 + 30) / 2 = 20.
double Sensv1_bn::valueOf(int t) const {
    const double* L = target->var.levels;
    if (!L) return UndefDbl_hv;
    if (target->var.isDiscrete()) return L[t];
    return (L[t] + L[t + 1]) / 2;
}

int Sensv1_bn::getWndIndex(Bnode_bn* node) {
    // The hint is used only if it is in range and the list really holds this node there; otherwise
    // the list is searched.
    const int h = node->workint;
    if (h >= 0 && h < nodes.num() && nodes[h] == node) return h;
    const int i = nodes.indexOf(node);
    if (i >= 0) return i;
    if (WiggleKind(*node))
        ThrowRept(newerr_hv(-2516,
                            "request for sensitivity to a wiggle >-node (%s) that was not in the initial list of "
                            ">-node-s that sensitivity was calculated for",
                            node->getName()));
    ThrowRept(newerr_hv(-2376, "can't calculate sensitivity with respect to wiggle >-node '%s', because it is a %s >-node",
                        node->getName(), NodeKindName_bn(node->kind)));
}

// The flags are tested before calculate, so a request that can't be met costs no inference. The
// tests also guard the indexing, because an array that wasn't asked for is empty. The state t must
// lie in 0 to numTargetStates() - 1, and any of the out pointers may be null.
void Sensv1_bn::getBeliefChange(Bnode_bn* node, int t, double* var, double* min, double* max, double* cur) {
    checkNodesAlive();
    if (!(flags & BELIEF_SENSV))
        FlagError(-2523,
                  "currently requesting amount of belief change (in sensitivity of >-node %s to findings), but earlier "
                  "didn't ask for that (BELIEF_SENSV) to be calculated",
                  target);
    if (var && !(flags & VARIANCE_SENSV))
        FlagError(-2524,
                  "currently requesting variance of belief change (in sensitivity of >-node %s to findings), but "
                  "earlier didn't ask for that (VARIANCE_SENSV) to be calculated",
                  target);
    if ((min || max) && !(flags & RANGE_SENSV))
        FlagError(-2525,
                  "currently requesting min or max amount of belief change (in sensitivity of >-node %s to "
                  "findings), but earlier didn't ask for that (RANGE_SENSV) to be calculated",
                  target);
    const int i = getWndIndex(node);
    calculate();
    const size_t k = (size_t)t + (size_t)i * (size_t)numTargetStates();
    if (var) *var = probvar[k];
    if (min) *min = probmin[k];
    if (max) *max = probmax[k];
    if (cur) *cur = targetBeliefs[(size_t)t];
}

// Follows the pattern of getBeliefChange, with one value per node rather than one per target
// state. For a target with an infinite end the results are the undefined value, not an error.
void Sensv1_bn::getRealChange(Bnode_bn* node, double* var, double* min, double* max, double* mean) {
    checkNodesAlive();
    if (!(flags & REAL_SENSV))
        FlagError(-2526,
                  "currently requesting degree of change to the real mean (in sensitivity of >-node %s to findings), "
                  "but earlier didn't ask for that (REAL_SENSV) to be calculated",
                  target);
    if (var && !(flags & VARIANCE_SENSV))
        FlagError(-2527,
                  "currently requesting variance of change to the real mean (in sensitivity of >-node %s to "
                  "findings), but earlier didn't ask for that (VARIANCE_SENSV) to be calculated",
                  target);
    if ((min || max) && !(flags & RANGE_SENSV))
        FlagError(-2528,
                  "currently requesting min or max amount of change to the real mean (in sensitivity of >-node %s to "
                  "findings), but earlier didn't ask for that (RANGE_SENSV) to be calculated",
                  target);
    const int i = getWndIndex(node);
    calculate();
    if (var) *var = variance_reduc[(size_t)i];
    if (min) *min = realmin[(size_t)i];
    if (max) *max = realmax[(size_t)i];
    if (mean) *mean = targetMean;
}

// The matrix holds P(y|t) / P(y) at t + y * nT: with two target states, t = 1 and y = 3 is cell 7.
// It stays the object's own memory, and its contents change when a later query recalculates.
const double* Sensv1_bn::SRatioMatrix(Bnode_bn* node) {
    checkNodesAlive();
    if (!(flags & RATIO_SENSV))
        FlagError(-2522,
                  "currently requesting sensitivity ratio (in sensitivity of >-node %s to findings), but earlier "
                  "didn't ask for that (RATIO_SENSV) to be calculated",
                  target);
    const int i = getWndIndex(node);
    calculate();
    return sratio[(size_t)i].empty() ? nullptr : sratio[(size_t)i].data();
}

double Sensv1_bn::getVarianceOfBeliefs(Bnode_bn* node) {
    checkNodesAlive();
    if (!(flags & NODEVAR_SENSV))
        FlagError(-2521,
                  "currently requesting variance of >-node beliefs (in sensitivity of >-node %s to findings), but "
                  "earlier didn't ask for that (NODEVAR_SENSV) to be calculated",
                  target);
    const int i = getWndIndex(node);
    calculate();
    return varbel[(size_t)i];
}

double Sensv1_bn::getVarianceOfBeliefsCur() {
    checkNodesAlive();
    calculate();
    // Worked out on first request and kept until calculateWork resets it. The sum p(1-p)² is what
    // the varbel sum would give if the wiggle node were the target itself; beliefs of 0.5 and 0.5
    // give 0.125 + 0.125 = 0.25.
    if (curBelVar == UndefDbl_hv) {
        double v = 0;
        for (double p : targetBeliefs) v += p * (1 - p) * (1 - p);
        curBelVar = v;
    }
    return curBelVar;
}

double Sensv1_bn::getEntropy() {
    checkNodesAlive();
    calculate();
    if (entropy == UndefDbl_hv) {
        double h = 0;
        // States with p = 0 are skipped, since log2(0) is minus infinity and 0 times that is NaN.
        // The result is in bits: beliefs 0.5, 0.25, 0.25 give 0.5 + 0.5 + 0.5 = 1.5.
        for (double p : targetBeliefs)
            if (p != 0) h -= p * std::log2(p);
        entropy = h + 0.0;   // an exact zero stays +0
    }
    return entropy;
}

double Sensv1_bn::getMutualInfo(Bnode_bn* node) {
    checkNodesAlive();
    // Knowing the target itself removes its whole entropy, so the answer needs neither
    // ENTROPY_SENSV nor the target's presence in the list.
    if (node == target) return getEntropy();
    if (!(flags & ENTROPY_SENSV))
        FlagError(-2520,
                  "currently requesting entropy reduction (i.e. mutual information) in sensitivity of >-node %s to "
                  "findings, but earlier didn't ask for that (ENTROPY_SENSV) to be calculated",
                  target);
    const int i = getWndIndex(node);
    calculate();
    return mutinfo[(size_t)i];
}

double Sensv1_bn::getVarianceRealCur() {
    checkNodesAlive();
    if (!(flags & REAL_SENSV))
        FlagError(-2519,
                  "currently requesting variance of real values (in sensitivity of >-node %s to findings), but "
                  "earlier didn't ask for that (REAL_SENSV) to be calculated",
                  target);
    calculate();
    return targetVariance;
}

double Sensv1_bn::getVarianceReduction(Bnode_bn* node) {
    checkNodesAlive();
    if (!(flags & REAL_SENSV))
        FlagError(-2517,
                  "currently requesting variance of real values (in sensitivity of >-node %s to findings), but "
                  "earlier didn't ask for that (REAL_SENSV) to be calculated",
                  target);
    // A finding at the target removes its whole variance, so this case needs REAL_SENSV but not
    // VARIANCE_SENSV, and the target need not be listed.
    if (node == target) {
        calculate();
        return targetVariance;
    }
    if (!(flags & VARIANCE_SENSV))
        FlagError(-2518,
                  "currently requesting variance of real values (in sensitivity of >-node %s to findings), but "
                  "earlier didn't ask for that (VARIANCE_SENSV) to be calculated",
                  target);
    const int i = getWndIndex(node);
    calculate();
    return variance_reduc[(size_t)i];
}

bool Sensv1_bn::isIndep(Bnode_bn* node) {
    checkNodesAlive();
    const int i = getWndIndex(node);
    calculate();
    // D-separation settles the matter without numbers. For a connected node the measures decide: a
    // non-zero mutual information means dependent, while a zero is confirmed by varbel when it was
    // calculated, since that is rounded off at a far smaller limit. With neither array a connected
    // node is reported as dependent.
    if (!dconnected[(size_t)i]) return true;
    if (!mutinfo.empty() && mutinfo[(size_t)i] != 0) return false;
    if (!varbel.empty()) return varbel[(size_t)i] == 0;
    return !mutinfo.empty();
}

void Sensv1_bn::orderNodes(BndList_bn& list, int what) {
    checkNodesAlive();
    const std::vector<double>* key = nullptr;
    // A measure is used only if `what` names it and it was calculated; otherwise varbel serves. If
    // that is missing too, the list keeps its order.
    if ((what & REAL_SENSV) && !variance_reduc.empty()) key = &variance_reduc;
    else if ((what & ENTROPY_SENSV) && !mutinfo.empty()) key = &mutinfo;
    else if (!varbel.empty()) key = &varbel;
    if (!key) return;
    // The key points to a member array that calculate refills in place, so the pointer remains
    // good, but the values may be read only after this call.
    calculate();
    std::vector<std::pair<double, Bnode_bn*>> v;
    v.reserve((size_t)list.num());
    // getWndIndex throws for a node that wasn't among the wiggle nodes. The list is written only
    // after the sort, so it is unchanged in that case.
    for (Bnode_bn* nd : list) v.emplace_back((*key)[(size_t)getWndIndex(nd)], nd);
    // Larger first; equal values keep their order.  The undefined value is
    // a huge negative number, so undefined measures come last.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = 0; i < list.num(); ++i) list[i] = v[(size_t)i].second;
}

// ---- The computation --------------------------------------------------------------------------

void Sensv1_bn::calculate() {
    checkNodesAlive();
    // The results are kept as long as the net's change tick stands where the last calculation left
    // it, so a series of queries on an unchanged net costs one calculation.
    if (!net || calcTick == net->changeTick) return;
    Bnet_bn& nt = *net;
    // What is put back on every way out: the target's finding as it was,
    // written straight back (entered again through the node's own entry, a
    // likelihood with one non-zero entry or a real would not come back the
    // same).
    BndList_bn targetOnly;
    targetOnly.add(target);
    icase_bn savedFinding(targetOnly, true);
    // The sums need ordinary probabilities, so most-probable-explanation mode is switched off for
    // the calculation and put back afterwards.
    const bool mpe = nt.mpeMode;
    rept_hv* failure = nullptr;
    // Holds an exception of any other type until the finding and the mode have been put back, and
    // only then is it thrown on.
    std::exception_ptr other;
    {
        // These two guards live until the end of the block, which includes putting back the
        // finding and the mode. That work is therefore not recorded for undo either, and sets off
        // no automatic update.
        PauseUndo pause(nt);
        AutoUpdateSuspension noAuto(&nt);
        bool touched = false;
        try {
            if (mpe) ThrowIfFailed(nt.setMPEMode(false, NO_CHECK));
            calculateWork(touched);
        } catch (rept_hv* r) {
            failure = r ? r : Fail_rept_hv;
        } catch (const std::bad_alloc&) {
            failure = newerr_mem_hv(-2333, 0, "sensitivity belief array");
        } catch (...) {
            other = std::current_exception();
        }
        // The target's finding as it was, when a state of it was entered.
        if (touched) {
            try {
                savedFinding.applyToFindings();
            } catch (rept_hv* r) {
                // An error from putting the finding back replaces the calculation's own only if it
                // is more severe, so the host hears of the worse one.
                if (!failure || (r && failure->severity < r->severity)) failure = r ? r : Fail_rept_hv;
            }
        }
        try {
            if (mpe && !nt.mpeMode) (void)nt.setMPEMode(true, NO_CHECK);
        } catch (rept_hv* r) {
            if (!failure) failure = r;
        }
    }
    // Read after everything has been put back, so that ticks used up by the temporary findings
    // don't make the next query calculate again.
    calcTick = nt.changeTick;
    if (other) {
        calcTick = INT64_MIN;
        std::rethrow_exception(other);
    }
    if (failure) {
        // A failed computation is not kept as if it had succeeded.
        calcTick = INT64_MIN;
        ThrowRept(failure);
    }
}

void Sensv1_bn::calculateWork(bool& touched) {
    Bnet_bn& nt = *net;
    const int n = nodes.num();
    const int nT = numTargetStates();
    // The entropy and curBelVar are worked out only on request, so resetting them here is what
    // makes the getters derive them again from the new beliefs.
    targetMean = targetVariance = entropy = curBelVar = UndefDbl_hv;
    bool doReal = (flags & REAL_SENSV) != 0;
    if (doReal && UnboundedContinuous(*target)) {
        newwarn_hv(-2332,
                   "cant calculate real valued based sensitivities (mean real or variance) for >-node '%s', because "
                   "it contains +/- INFINITY for a range endpoint",
                   target->getName());
        // Arrays that weren't asked for are empty, and filling them does nothing.
        std::fill(realmin.begin(), realmin.end(), UndefDbl_hv);
        std::fill(realmax.begin(), realmax.end(), UndefDbl_hv);
        std::fill(variance_reduc.begin(), variance_reduc.end(), UndefDbl_hv);
        doReal = false;
    }
    // Which wiggle nodes a finding at the target could reach.
    {
        BndList_bn src, conn;
        src.add(target);
        GetD_ConnectedNodes(conn, src, false, true, nullptr);
        // A fresh label marks the connected nodes, so marks left by earlier searches need no
        // clearing. The target is labelled explicitly, so that it counts as connected when it is
        // itself on the wiggle list.
        const int64_t label = nt.newKlabel();
        for (Bnode_bn* nd : conn) nd->klabel = label;
        target->klabel = label;
        for (int i = 0; i < n; ++i) dconnected[(size_t)i] = nodes[i]->klabel == label;
    }
    // The method: exact inference, unless the net is not compiled and the
    // user at the console chooses sampling.
    useSampling = false;
    // The question is put only when no exported function is running; a call through the API goes
    // straight to exact inference.
    if (nt.junc_step < JS_TREE && !CurrentAPIFuncName) {
        static const char* const answers[2] = {"Compile", "Use Sampling"};
        std::unique_ptr<strin_hv> a(AskChoice_hv(-9095, 0, "Compile,Use Sampling,Cancel",
                                                 answers[LastMethodAnswer.load()],
                                                 "This net is not yet compiled.  Do you want to compile it or use "
                                                 "approximate sampling instead?"));
        // No answer at all is treated as Cancel, which leaves through Abort_rept_hv before any
        // finding has been touched.
        const char* text = a ? a->getCStr() : "Cancel";
        if (!std::strcmp(text, "Cancel")) ThrowRept(Abort_rept_hv);
        useSampling = !std::strcmp(text, "Use Sampling");
        LastMethodAnswer.store(useSampling ? 1 : 0);
    }
    Sampler* smp = nullptr;
    if (useSampling) {
        // Counts gathered for other nodes or another object can't be added to, so they are dropped
        // first. Those of the same problem stay and are extended.
        DeleteSamplerIfDifferentProblem(nt, nodes, this);
        const int64_t have = GetNumSamples(nt.sampler);
        // The number asked for grows with what is already there: 10000 at first, then 1000000
        // while at most 99999 samples are held, and after that four times the holding, so 200000
        // samples lead to a request for 800000.
        const int64_t count = !nt.sampler ? 10000 : have <= 99999 ? 1000000 : 4 * have;
        ThrowIfFailed(InferByForwardSampling(nodes, count, this, false, false, false, NetRandGen(&nt)));
        smp = nt.sampler;
    } else {
        MakeBeliefsCurrent(nt);
    }
    // The target's beliefs: from the pair counts after sampling (the
    // target is drawn but not among the counted nodes).
    if (smp && n > 0 && smp->numSamples > 0 && smp->counts) {
        // Each sample falls in exactly one state of node 0, so summing its pair counts over y
        // gives the target's own counts; any other wiggle node would do as well. With w = 2,
        // target state 1 is the sum of cells 1, 3, 5 and so on.
        const int w = smp->targetWidth();
        for (int t = 0; t < nT; ++t) {
            double c = 0;
            for (int y = 0; y < nodes[0]->getNumStates(); ++y) c += (double)smp->counts[0][t + w * y];
            targetBeliefs[(size_t)t] = c / (double)smp->numSamples;
        }
    } else {
        const float* b = target->beliefs;
        if (!b) ThrowRept(newerr_hv(-5880, "the beliefs of >-node '%s' could not be found", target->getName()));
        // Copied now, because entering the target's states below changes the beliefs held in the
        // nodes.
        for (int t = 0; t < nT; ++t) targetBeliefs[(size_t)t] = b[t];
    }
    if (doReal) {
        const double* L = target->var.levels;
        double mean = 0, var = 0;
        bool fromSamples = false;
        // Sampling has summed the real values actually drawn, so mean and variance come from those
        // sums and not from interval midpoints.
        if (smp && n > 0 && smp->targetSum && smp->numSamples > 0) {
            double s = 0, sq = 0;
            for (int y = 0; y < nodes[0]->getNumStates(); ++y) {
                s += smp->targetSum[0][y];
                sq += smp->targetSumSq[0][y];
            }
            mean = s / (double)smp->numSamples;
            var = sq / (double)smp->numSamples - mean * mean;
            fromSamples = true;
        }
        if (!fromSamples) {
            for (int t = 0; t < nT; ++t) mean += targetBeliefs[(size_t)t] * valueOf(t);
            for (int t = 0; t < nT; ++t) {
                const double d = valueOf(t) - mean;
                double term = d * d;
                // A continuous target is taken as evenly spread within each interval, which adds
                // width² / 12 to the variance: an interval from 0 to 6 adds 36 / 12 = 3.
                if (!target->var.isDiscrete()) term += (L[t + 1] - L[t]) * (L[t + 1] - L[t]) / 12;
                var += targetBeliefs[(size_t)t] * term;
            }
        }
        targetMean = mean;
        targetVariance = var;
    }
    for (int i = 0; i < n; ++i) {
        const float* b = nodes[i]->beliefs;
        const int ny = nodes[i]->getNumStates();
        if (smp) {
            const int idx = smp->indexOf(nodes[i]);
            for (int y = 0; y < ny; ++y)
                wiggleBeliefs[(size_t)i][(size_t)y] =
                    idx >= 0 && smp->stateCounts[idx]
                        ? (double)smp->stateCounts[idx][y] / (double)std::max<int64_t>(smp->numSamples, 1)
                        : 0.0;
        } else {
            if (!b) ThrowRept(newerr_hv(-5880, "the beliefs of >-node '%s' could not be found", nodes[i]->getName()));
            for (int y = 0; y < ny; ++y) wiggleBeliefs[(size_t)i][(size_t)y] = b[y];
        }
        // The loop over target states adds into these arrays, so the sums of an earlier
        // calculation must be cleared first.
        if (!varbel.empty()) varbel[(size_t)i] = 0;
        if (!mutinfo.empty()) mutinfo[(size_t)i] = 0;
        if (doReal) std::fill(realGiven[(size_t)i].begin(), realGiven[(size_t)i].end(), 0.0);
        if (!probvar.empty())
            for (int t = 0; t < nT; ++t) probvar[(size_t)t + (size_t)i * nT] = 0;
    }
    std::vector<float> Qf;
    std::vector<double> Q;
    bool firstSampledState = true;
    for (int t = 0; t < nT; ++t) {
        const double Pt = targetBeliefs[(size_t)t];
        // A certain or impossible state needs no finding: the first would change nothing, and the
        // second would contradict the evidence. A certain state gets ratio 1 and its own value as
        // the mean for each y, an impossible one an undefined ratio, and both a range that is just
        // Pt.
        if (Pt == 1 || Pt == 0) {
            const double r = Pt == 1 ? 1.0 : UndefDbl_hv;
            for (int i = 0; i < n; ++i) {
                const int ny = nodes[i]->getNumStates();
                if (!sratio.empty() && !sratio[(size_t)i].empty())
                    for (int y = 0; y < ny; ++y) sratio[(size_t)i][(size_t)t + (size_t)y * nT] = r;
                const size_t k = (size_t)t + (size_t)i * nT;
                if (!probmin.empty()) probmin[k] = probmax[k] = Pt;
                if (Pt == 1 && doReal)
                    for (int y = 0; y < ny; ++y) realGiven[(size_t)i][(size_t)y] = smp ? targetMean : valueOf(t);
            }
            continue;
        }
        if (!smp) {
            // Set before the finding is entered, so that calculate puts the old one back even if
            // entering it fails halfway.
            touched = true;
            ThrowIfFailed(target->enterFinding(t, false, REGULAR_CHECK));
            MakeBeliefsCurrent(nt);
        }
        for (int i = 0; i < n; ++i) {
            Bnode_bn& nd = *nodes[i];
            const int ny = nd.getNumStates();
            Q.assign((size_t)ny, 0.0);
            if (smp) {
                Qf.assign((size_t)ny, 0.0f);
                // The pair counts stand in for a propagation here: they supply the node's
                // distribution given target state t, and the net's findings are left alone.
                GetSensvProbab(Qf.data(), *smp, t, nd);
                for (int y = 0; y < ny; ++y) Q[(size_t)y] = Qf[(size_t)y];
            } else {
                if (!nd.beliefs)
                    ThrowRept(newerr_hv(-5880, "the beliefs of >-node '%s' could not be found", nd.getName()));
                for (int y = 0; y < ny; ++y) Q[(size_t)y] = nd.beliefs[y];
            }
            // Averaged over P(y) the ratio is 1, so the smallest is at most 1 and the largest at
            // least 1. Starting from 1 therefore doesn't distort the range, and it gives an
            // unconnected node the range Pt to Pt.
            double lo = 1, hi = 1;
            const std::vector<double>& Py = wiggleBeliefs[(size_t)i];
            const bool hasRatio = !sratio.empty() && !sratio[(size_t)i].empty();
            if (dconnected[(size_t)i]) {
                for (int y = 0; y < ny; ++y) {
                    // A state with P(y) = 0 gets the neutral ratio 1 instead of a division by
                    // zero; its weight in the variance sums is 0 anyway.
                    const double r = Py[(size_t)y] == 0 ? 1.0 : Q[(size_t)y] / Py[(size_t)y];
                    // With r = 0 the logarithm would be minus infinity, and its product with Q = 0
                    // would be NaN. The term q·log q goes to 0 there, so 0 is used.
                    const double lg = r == 0 ? 0.0 : std::log2(r);
                    if (hasRatio) sratio[(size_t)i][(size_t)t + (size_t)y * nT] = r;
                    lo = std::min(lo, r);
                    hi = std::max(hi, r);
                    // The change that finding y makes to the target's belief, P(t|y) - P(t): with
                    // r = 1.6 and Pt = 0.4 it is 0.24.
                    const double d = (r - 1) * Pt;
                    if (!probvar.empty()) probvar[(size_t)t + (size_t)i * nT] += d * d * Py[(size_t)y];
                    // The weight Pt * Q is the joint probability of t and y, and the sum runs over
                    // target states as well. With Pt = 0.4 and Q = 0.8 the term is 0.24² * 0.32,
                    // about 0.0184. For probvar above, the weight is P(y) and each target state
                    // keeps its own sum.
                    if (!varbel.empty()) varbel[(size_t)i] += d * d * Pt * Q[(size_t)y];
                    // Mutual information in bits, the sum of P(t,y) * log2(r). The same numbers
                    // contribute 0.32 * log2(1.6), about 0.217; terms with r below 1 are negative.
                    if (!mutinfo.empty()) mutinfo[(size_t)i] += Q[(size_t)y] * Pt * lg;
                    if (doReal) {
                        if (smp) {
                            // The sampled mean given y doesn't depend on t, so it is read only in
                            // the first pass that gets this far.
                            if (firstSampledState) realGiven[(size_t)i][(size_t)y] = GetExpectedTGivenWState(*smp, nd, y);
                        } else {
                            // r * Pt is P(t|y), so adding it times the state's value over the
                            // passes builds up the target's mean given y.
                            realGiven[(size_t)i][(size_t)y] += r * Pt * valueOf(t);
                        }
                    }
                }
            } else {
                if (hasRatio)
                    for (int y = 0; y < ny; ++y) sratio[(size_t)i][(size_t)t + (size_t)y * nT] = 1;
                if (doReal)
                    for (int y = 0; y < ny; ++y) realGiven[(size_t)i][(size_t)y] = targetMean;
            }
            if (!probmin.empty()) {
                // A ratio times Pt is P(t|y), so these are the lowest and highest beliefs in t
                // that a finding at this node can bring about.
                probmin[(size_t)t + (size_t)i * nT] = lo * Pt;
                probmax[(size_t)t + (size_t)i * nT] = hi * Pt;
            }
        }
        firstSampledState = false;
    }
    if (doReal) {
        for (int i = 0; i < n; ++i) {
            const std::vector<double>& g = realGiven[(size_t)i];
            const std::vector<double>& Py = wiggleBeliefs[(size_t)i];
            if (dconnected[(size_t)i]) {
                double s = 0, lo = g.empty() ? targetMean : g[0], hi = lo;
                for (size_t y = 0; y < g.size(); ++y) {
                    s += g[y] * g[y] * Py[y];
                    lo = std::min(lo, g[y]);
                    hi = std::max(hi, g[y]);
                }
                // The mean square of the conditional means less the square of the overall mean is
                // how much of the variance a finding here removes on average. Means of 10 and 20,
                // equally likely, give 250 - 225 = 25.
                if (!variance_reduc.empty()) variance_reduc[(size_t)i] = s - targetMean * targetMean;
                if (!realmin.empty()) {
                    realmin[(size_t)i] = lo;
                    realmax[(size_t)i] = hi;
                }
            } else {
                if (!variance_reduc.empty()) variance_reduc[(size_t)i] = 0;
                if (!realmin.empty()) realmin[(size_t)i] = realmax[(size_t)i] = targetMean;
            }
        }
    }
    // Beliefs are held as floats, so independent nodes can end up with tiny non-zero measures.
    // Rounding these to exact zeros is what lets isIndep compare with 0.
    RoundOff(probvar, 1e-14);
    RoundOff(varbel, 1e-14);
    RoundOff(mutinfo, 1.3e-7);
    // The reduction is a difference of two numbers near the squared mean, so its error grows with
    // that square and the limit is relative to it. Sampled values get a wider limit.
    if (doReal) RoundOff(variance_reduc, targetMean * targetMean * (smp ? 1e-5 : 1.02e-7));
}

// ---- One-number helpers -----------------------------------------------------------------------

namespace {

// Builds a throwaway object with `a` as target and `b` as wiggle node. Both queries share one
// calculation, because the second finds the change tick unmoved. A reported error, such as `b`
// being of an unsuitable kind, is cleared and comes back as the undefined value.
double OneMeasure(Bnode_bn* a, Bnode_bn* b, bool fraction, Userwait_hv* progress, bool mi) {
    try {
        BndList_bn list;
        if (fraction && mi) list.add(a);
        list.add(b);
        std::unique_ptr<Sensv1_bn> s(NewSensv(a, list, mi ? ENTROPY_SENSV : REAL_SENSV | VARIANCE_SENSV, progress));
        const double v = mi ? s->getMutualInfo(b) : s->getVarianceReduction(b);
        if (!fraction) return v;
        const double whole = mi ? s->getMutualInfo(a) : s->getVarianceReduction(a);
        if (!Defined(v) || !Defined(whole)) return UndefDbl_hv;
        // A target with nothing left to explain gives the fraction 0 rather than a division by
        // zero. Otherwise 0.25 bits out of an entropy of 1 gives 0.25.
        return whole == 0 ? 0 : v / whole;
    } catch (rept_hv* r) {
        if (r && !r->isGeneric()) r->clear();
        return UndefDbl_hv;
    }
}

}  // namespace

// In bits, or with `fraction` as a share of the entropy of `a`.
double CalcMutualInfo(Bnode_bn* a, Bnode_bn* b, bool fraction, Userwait_hv* progress) {
    return OneMeasure(a, b, fraction, progress, true);
}

// The reduction in the variance of `a`, or with `fraction` its share of that variance. A discrete
// `a` without numeric state values gives the undefined value.
double CalcVarianceReal(Bnode_bn* a, Bnode_bn* b, bool fraction, Userwait_hv* progress) {
    return OneMeasure(a, b, fraction, progress, false);
}

// Ties the handle type to the live set and the mutex lookup above; the exported functions rely on
// both when they test a handle and choose a lock.
void RegisterSensvKind_hv() {
    RegisterHandleKind_hv(SENSV_TYPE, &SensvObjects(), nullptr, &SensvMutex);
    RegisterForwardSampling_hv();
}

// ---- The exported functions -----------------------------------------------------------------

namespace {

// Below check level 2 the node is not examined, so the callers test for null themselves.
void CheckNodeArg(const Bnode_bn* node, int level) {
    if (level >= 2) APICheckNode_hv(node, level);
}

Sensv1_bn* CheckedSensv(sensv_bn* s, int level) {
    (void)level;
    // Known live before its memory is read.
    if (!s) APIArgError_hv(-5155, "NULL passed for the >-Sensv");
    // Tested at whatever check level is set, unlike the nodes, since a handle kept too long would
    // otherwise lead to freed memory.
    if (!IsLiveOfType_hv(s, SENSV_TYPE)) APIArgError_hv(-5156, "deleted or damaged >-Sensv passed");
    return s;
}

}  // namespace

JOVIRA_API sensv_bn* NewSensvToFinding_bn(const node_bn* node, const nodelist_bn* nodes, int what) {
    return APIFrame_hv<sensv_bn*>("NewSensvToFinding_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, nullptr,
                                  [&]() -> sensv_bn* {
        const int level = APICheckLevel_hv();
        CheckNodeArg(node, level);
        if (level >= 2) {
            if (!nodes) APIArgError_hv(-5110, "NULL passed for the >-Bnodes");
            APICheckNodeList_hv(nodes, level, false);
        } else if (!nodes || !node) {
            return nullptr;
        }
        // Every listed node, not only the first: a node of another net
        // would be read while this net's findings change.
        const BndList_bn& list = nodes->nodes;
        // NewSensv would silently drop a node of another net; here the host is told instead.
        for (Bnode_bn* nd : list)
            if (nd && nd->net != node->net)
                APIArgError_hv(-5601, "target >-node %s is in different >-net from wiggle >-node-s (eg, %s)",
                               node->getName(), nd->getName());
        return NewSensv(const_cast<Bnode_bn*>(node), list, what, nullptr);
    });
}

JOVIRA_API void DeleteSensvToFinding_bn(sensv_bn* s) {
    // Deleting null does nothing, and is settled before a lock is looked for.
    if (!s) return;
    APIFrameVoid_hv("DeleteSensvToFinding_bn", APILOCK_OBJECT, APIObjectMutex_hv(s, SENSV_TYPE), false, [&] {
        // The test is made inside the frame, so a second deletion of the same handle finds it gone
        // from the live set and is reported.
        if (!IsLiveOfType_hv(s, SENSV_TYPE)) APIArgError_hv(-5156, "deleted or damaged >-Sensv passed");
        DeleteSensv(s);
    });
}

JOVIRA_API double GetMutualInfo_bn(sensv_bn* s, const node_bn* node) {
    return APIFrame_hv<double>("GetMutualInfo_bn", APILOCK_OBJECT, APIObjectMutex_hv(s, SENSV_TYPE), true, -1.0,
                               [&]() -> double {
        const int level = APICheckLevel_hv();
        CheckNodeArg(node, level);
        // A mutual information is never negative after rounding, so -1.0 can't be taken for a
        // result.
        if (!node) return -1.0;
        Sensv1_bn* sv = CheckedSensv(s, level);
        return sv->getMutualInfo(const_cast<Bnode_bn*>(node));
    });
}

JOVIRA_API double GetVarianceOfReal_bn(sensv_bn* s, const node_bn* node) {
    return APIFrame_hv<double>("GetVarianceOfReal_bn", APILOCK_OBJECT, APIObjectMutex_hv(s, SENSV_TYPE), true, -1.0,
                               [&]() -> double {
        const int level = APICheckLevel_hv();
        CheckNodeArg(node, level);
        if (!node) return -1.0;
        Sensv1_bn* sv = CheckedSensv(s, level);
        // Passes on the undefined value when the target has an infinite end, so a caller has to
        // tell that apart from the -1.0 given for a null node.
        return sv->getVarianceReduction(const_cast<Bnode_bn*>(node));
    });
}
