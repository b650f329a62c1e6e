// Joint probabilities of node lists (see jointprob.h), and their exported
// functions.
#include "inference/jointprob.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "jovira.h"
#include "model/caserecord.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/typed.h"
#include "foundation/numparse.h"
#include "inference/clique.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "inference/tablewalk.h"
#include "model/bnet.h"

namespace {

std::atomic<int64_t> FillCount{0};

bool Failed(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

bool Inconsistent(const rept_hv* r) { return Failed(r) && r->isInCategory((uint32_t)INCONSIS_FINDINGS_COND); }

// A scene state that a node's own findings rule out (another state found,
// a likelihood of 0 at it, or the node listed twice with two states): the
// scene has probability 0.
bool RuledOut(const rept_hv* r) { return Failed(r) && (r->number == -3310 || r->number == -3313); }

// Sum propagation for the scope: a net in most-probable-explanation mode
// leaves it, and on the way out goes back with its tables and beliefs
// marked stale, so that no sum-mode belief is taken for a max-marginal.
class SumModeScope {
public:
    explicit SumModeScope(Bnet_bn& net) : net_(net), was_(net.mpeMode) {
        if (was_) net_.mpeMode = false;
    }
    ~SumModeScope() {
        if (!was_) return;
        net_.mpeMode = true;
        net_.invalidateJuncTablesInit();
        for (Bnode_bn* nd : net_.nodes) SetNodeBeliefsInvalid(*nd);
        net_.allBeliefsValid = 0;
    }
    SumModeScope(const SumModeScope&) = delete;
    SumModeScope& operator=(const SumModeScope&) = delete;

private:
    Bnet_bn& net_;
    bool was_;
};

// Automatic updating is suspended for the scope.
class NoAutoUpdateScope {
public:
    explicit NoAutoUpdateScope(Bnet_bn& net) : net_(net), was_(net.autoupdate) { net_.autoupdate = false; }
    ~NoAutoUpdateScope() { net_.autoupdate = was_; }
    NoAutoUpdateScope(const NoAutoUpdateScope&) = delete;
    NoAutoUpdateScope& operator=(const NoAutoUpdateScope&) = delete;

private:
    Bnet_bn& net_;
    bool was_;
};

// Undo recording is paused for the scope: the findings entered and put back
// by a query are no change of the host's.
class NoUndoScope {
public:
    explicit NoUndoScope(Bnet_bn& net) : net_(net), was_(net.undoer.setUndoingXXX(false)) {}
    ~NoUndoScope() { net_.undoer.setUndoingXXX(was_); }
    NoUndoScope(const NoUndoScope&) = delete;
    NoUndoScope& operator=(const NoUndoScope&) = delete;

private:
    Bnet_bn& net_;
    bool was_;
};

// The smallest clique holding every node of the list; null when none does.
Clique_bn* SmallestCliqueContaining(const BndList_bn& nodes, Bnet_bn& net) {
    Clique_bn* best = nullptr;
    for (Clique_bn* c : net.junctree) {
        if (best && c->sizespace >= best->sizespace) continue;
        bool all = true;
        for (Bnode_bn* nd : nodes)
            if (!nd || c->indexOf(nd) < 0) {
                all = false;
                break;
            }
        if (all) best = c;
    }
    return best;
}

Bnet_bn* NetOf(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) return nd->net;
    return nullptr;
}

// The mixed-radix index of the states (first node most significant); -1
// when a state is out of its node's range.
long long SceneIndex(const BndList_bn& nodes, const int* states) {
    long long index = 0;
    for (int i = 0; i < nodes.num(); ++i) {
        const int n = nodes[i]->getNumStates();
        if (states[i] < 0 || states[i] >= n) return -1;
        index = index * n + states[i];
    }
    return index;
}

}  // namespace

int64_t JointTableFillCount() { return FillCount.load(); }

void DeleteJointTable(Bnet_bn* net) {
    delete net->jointTable;
    net->jointTable = nullptr;
}

rept_hv* SetEvidScene(const int* states, const BndList_bn& nodes, bool add) {
    for (int i = 0; i < nodes.num(); ++i) {
        rept_hv* r = nodes[i]->enterFinding(states[i], add, REGULAR_CHECK);
        if (Failed(r)) return r;
    }
    return Okay_rept_hv;
}

void GetJointProbabilities(std::vector<double>& out, const BndList_bn& nodes, Bnet_bn& net) {
    double cells = 1;
    for (Bnode_bn* nd : nodes) cells *= nd->getNumStates() > 0 ? nd->getNumStates() : 1;
    if (cells > 1e8) ThrowRept(newerr_mem_hv(-2717, 8 * cells, "to make full %d dimensional table", nodes.num()));
    if (nodes.num() == 0) {
        out.assign(1, 1.0);
        return;
    }
    if (net.junc_step < JS_TREE)
        ThrowRept(newerr_hv(-2752, "can't find joint probability, because >-net '%s' hasn't been recently compiled",
                            net.name));
    Clique_bn* clique = SmallestCliqueContaining(nodes, net);
    ASSERT_hv(clique != nullptr);
    SumModeScope sum(net);
    rept_hv* r = UpdateBeliefs(&net, 0, false, true);
    try {
        out.assign((size_t)cells, 0.0);
    } catch (const std::bad_alloc&) {
        ThrowRept(newerr_mem_hv(-2717, 8 * cells, "to make full %d dimensional table", nodes.num()));
    }
    if (Inconsistent(r)) return;
    if (Failed(r)) ThrowRept(r);
    // Re-find the clique: the update may have compiled again.
    clique = SmallestCliqueContaining(nodes, net);
    ASSERT_hv(clique != nullptr && clique->prob.isAllocated());
    // Per clique member, its stride in the output (a node listed twice adds
    // both strides, so only the cells where its two entries agree fill).
    const int k = clique->num();
    // Kept per thread between calls: learning asks for a family joint per
    // node and case, and must not allocate for each.
    thread_local std::vector<int> strides;
    strides.assign((size_t)k, 0);
    int stride = 1;
    for (int j = nodes.num() - 1; j >= 0; --j) {
        strides[(size_t)clique->indexOf(nodes[j])] += stride;
        stride *= nodes[j]->getNumStates();
    }
    const float* d = clique->prob.data;
    double* o = out.data();
    WalkMapped(k, clique->dims.data(), strides.data(), clique->prob.size, 0, [&](int i, int t) { o[t] += d[i]; });
    double total = 0;
    for (double x : out) total += x;
    if (total > 0)
        for (double& x : out) x /= total;
    FillCount.fetch_add(1);
}

double JointProbabCalc(const BndList_bn& nodes, const int* states) {
    if (nodes.num() == 0) return 1;
    Bnet_bn* net = NetOf(nodes);
    if (!net) return UndefDbl_hv;
    NoAutoUpdateScope noAuto(*net);
    SumModeScope sum(*net);
    rept_hv* r = UpdateBeliefs(net, 0, false, true);
    if (Inconsistent(r)) return ImpossDbl_hv;
    if (Failed(r)) return UndefDbl_hv;
    const double p0 = net->probFindings;
    if (p0 == 0) return ImpossDbl_hv;
    double answer = UndefDbl_hv;
    {
        RestoreFindingsOnExit restore(nodes);
        NoUndoScope noUndo(*net);
        r = SetEvidScene(states, nodes, true);
        if (!Failed(r)) r = UpdateBeliefs(net, 0, false, false);
        if (!Failed(r)) {
            answer = net->probFindings / p0;
        } else if (Inconsistent(r) || RuledOut(r)) {
            if (!r->isGeneric()) r->clear();
            answer = 0;
        }
    }
    return answer;
}

double JointProbability_ibn(const BndList_bn& nodes, const int* states) {
    if (nodes.num() == 0) return 1;
    Bnet_bn* net = NetOf(nodes);
    if (!net) return UndefDbl_hv;
    JointTable_bn* kept = net->jointTable;
    const bool reuse = kept && kept->stamp == net->changeTick && kept->nodes.num() == nodes.num() &&
                       std::memcmp(&kept->nodes[0], &nodes[0], sizeof(Bnode_bn*) * (size_t)nodes.num()) == 0;
    if (!reuse) {
        if (net->junc_step < JS_TREE) {
            newerr_hv(-2337, "can't find joint probability, because >-net '%s' hasn't been recently compiled",
                      net->name);
            return UndefDbl_hv;
        }
        if (!SmallestCliqueContaining(nodes, *net)) return JointProbabCalc(nodes, states);
        if (!kept) kept = net->jointTable = new JointTable_bn;
        kept->stamp = -1;
        try {
            GetJointProbabilities(kept->entries, nodes, *net);
        } catch (rept_hv*) {
            return UndefDbl_hv;
        }
        kept->nodes.copy(nodes);
        kept->stamp = net->changeTick;
    }
    const long long index = SceneIndex(nodes, states);
    if (index < 0 || (size_t)index >= kept->entries.size()) return UndefDbl_hv;
    return kept->entries[(size_t)index];
}

double GetJointProbability(const icase_bn& c) {
    BndList_bn nodes;
    for (int i = 0; i < c.numVars(); ++i) nodes.add(c.nodes[i]);
    std::vector<int> states((size_t)(c.numVars() > 0 ? c.numVars() : 1), UNDEF_STATE);
    for (int i = 0; i < c.numVars(); ++i) states[(size_t)i] = c.getState(i);
    for (Bnode_bn* nd : nodes)
        if (!nd) return UndefDbl_hv;
    return JointProbability_ibn(nodes, states.data());
}

// ---- Exported functions --------------------------------------------------------------------------

namespace {

void CheckList(const BnodesAPI* nodes, const int* states, int level, bool nullStatesAllowed) {
    if (level < 2) return;
    if (!nodes) APIArgError_hv(-5110, "NULL passed for the >-Bnodes");
    if (!IsLiveOfType_hv(nodes, BNODES_TYPE)) APIArgError_hv(-5180, "deleted or damaged >-Bnodes passed");
    if (level >= 2) ThrowIfError(APICheck_BndList(&nodes->nodes, level, false, true));
    if (!states && nodes->nodes.num() > 0 && !nullStatesAllowed)
        APIArgError_hv(-5111, "NULL passed for the vector of >-node states");
}

// Every node of the list in one net: the answer is that net's.
void CheckOneNet(const BnodesAPI* nodes) {
    const BndList_bn& l = nodes->nodes;
    if (l.num() == 0) return;
    Bnet_bn* net = l[0] ? l[0]->net : nullptr;
    for (Bnode_bn* nd : l)
        if (!nd || !nd->net || nd->net != net)
            APIArgError_hv(-5792, "the >-node-s of the list passed are not all in one >-net (%s is not in the >-net of %s)",
                           nd ? nd->getName() : "a NULL entry", l[0] ? l[0]->getName() : "the first entry");
}

void CheckStates(const BnodesAPI* nodes, const int* states, int level) {
    CheckOneNet(nodes);
    if (!states && nodes->nodes.num() > 0) APIArgError_hv(-5111, "NULL passed for the vector of >-node states");
    if (level >= 3 && nodes->nodes.num() > 0)
        ThrowIfError(APICheck_nodestates(states, nodes->nodes, false, false, false, nullptr));
}

double Answer(double p) { return p == ImpossDbl_hv ? UndefDbl_hv : p; }

}  // namespace

JOVIRA_API double JointProbability_bn(const nodelist_bn* nodes, const int* states) {
    return APIFrame_hv<double>("JointProbability_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, UndefDbl_hv,
                               [&] {
        const int level = APICheckLevel_hv();
        CheckList(nodes, states, level, false);
        if (level >= 2) CheckStates(nodes, states, level);
        if (nodes->nodes.num() == 0) return 1.0;
        return Answer(JointProbability_ibn(nodes->nodes, states));
    });
}

JOVIRA_API double GetJointProbability_bn(const nodelist_bn* nodes, const int* states, int num_entries) {
    return APIFrame_hv<double>("GetJointProbability_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true,
                               UndefDbl_hv, [&] {
        const int level = APICheckLevel_hv();
        CheckList(nodes, states, level, true);
        // The count is checked at every level: it is what keeps the reads
        // within the host's vector.
        if (!nodes || !IsLiveOfType_hv(nodes, BNODES_TYPE)) APIArgError_hv(-5180, "deleted or damaged >-Bnodes passed");
        if (num_entries != nodes->nodes.num())
            APIArgError_hv(-3943,
                           "the vector of states passed has %d entries, but it must have one for each node in the list "
                           "(i.e. %d entries)",
                           num_entries, nodes->nodes.num());
        if (level >= 2) CheckStates(nodes, states, level);
        if (nodes->nodes.num() == 0) return 1.0;
        return Answer(JointProbability_ibn(nodes->nodes, states));
    });
}

JOVIRA_API double C_JointProbabCalc(const nodelist_bn* nodes, const int* states) {
    return APIFrame_hv<double>("C_JointProbabCalc", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, UndefDbl_hv,
                               [&] {
        const int level = APICheckLevel_hv();
        CheckList(nodes, states, level, false);
        if (level >= 2) CheckStates(nodes, states, level);
        return Answer(JointProbabCalc(nodes->nodes, states));
    });
}
