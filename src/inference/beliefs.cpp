// Beliefs from clique tables: each node's marginal on the smallest clique
// holding it (its home clique in decision nets),
// normalised (max-marginals scaled to a largest entry of 1 in
// most-probable-explanation mode), and the accessors the rest of the
// library reads beliefs through.
#include "inference/beliefs.h"

#include <cstring>
#include <vector>

#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "inference/clique.h"
#include "inference/junctree.h"
#include "inference/tablewalk.h"
#include "model/bnet.h"

void CalcDecisionUtils(Bnode_bn& node);   // decisions.cpp

namespace {

float* EnsureVector(float*& vec, int n) {
    if (!vec) vec = new float[(size_t)(n > 0 ? n : 1)]();
    return vec;
}

}  // namespace

namespace {

// The clique to read a node's beliefs from: after a propagation every clique
// holding the node has the same marginal on it, so the smallest one is read
// (the home clique when none is smaller).  Decision nets read the home
// clique.
Clique_bn* BeliefClique(Bnode_bn& node) {
    Clique_bn* h = node.homecliq;
    if (!h || !h->treeRoot || (node.net && node.net->isDecnNet())) return h;
    const Clique_bn& root = *h->treeRoot;
    const int at = h->indexOf(&node);
    if (at < 0 || (size_t)at >= h->memberAt.size()) return h;
    const size_t i = (size_t)h->memberAt[(size_t)at];
    Clique_bn* s = i < root.smallestHolding.size() ? root.smallestHolding[i] : nullptr;
    return s && s->sizespace < h->sizespace && s->prob.data && s->indexOf(&node) >= 0 ? s : h;
}

}  // namespace

void CalcBeliefFromPotential(Bnode_bn& node, double& normaliser) {
    Clique_bn* h = BeliefClique(node);
    ASSERT_hv(h != nullptr);
    const int n = node.getNumStates();
    if (node.kind == DECISION_NODE) {
        EnsureVector(node.utils, n);
        CalcDecisionUtils(node);
        normaliser = 1;
        return;
    }
    float* bel = EnsureVector(node.beliefs, n);
    SetNodeBeliefsInvalid(node);
    const int at = h->indexOf(&node);
    ASSERT_hv(at >= 0);
    double small[64];
    std::vector<double> big;
    double* acc = small;
    if (n > 64) {
        big.assign((size_t)n, 0);
        acc = big.data();
    } else {
        for (int i = 0; i < n; ++i) acc[i] = 0;
    }
    // Only the slice of the clique's held states is read (the table is 0
    // elsewhere); a held node's own marginal is all at its state.
    if (h->collapse() < 0 && node.net) node.net->invalidateJuncTablesInit();
    const float* d = h->prob.data;
    const bool byMax = node.net && node.net->mpeMode;
    const int step = h->strides[(size_t)at];
    const int span = step * n;
    if (h->numHeld == 0 && step > 0 && span > 0 && h->dims[(size_t)at] == n && h->prob.size % span == 0) {
        // Nothing held: the whole table in blocks of the node's states (each
        // entry meets its state's sum in the same order as the slice walk).
        const int total = h->prob.size;
        for (int b = 0; b < total; b += span)
            for (int s = 0; s < n; ++s) {
                const float* run = d + b + s * step;
                double a = acc[s];
                if (byMax) {
                    for (int j = 0; j < step; ++j)
                        if (run[j] > a) a = run[j];
                } else {
                    for (int j = 0; j < step; ++j) a += run[j];
                }
                acc[s] = a;
            }
    } else {
        TableSlice_bn sl;
        sl.build(*h, [at](int m) { return m == at ? 1 : 0; }, 0);
        if (byMax) sl.walk([&](int i, int t) {
            if (d[i] > acc[t]) acc[t] = d[i];
        });
        else sl.walkRuns([&](int a, int b, int m, int la, int lb) { AddRunInto(acc, d, a, b, m, la, lb); });
    }
    double total = 0;
    for (int i = 0; i < n; ++i) {
        if (byMax) total = acc[i] > total ? acc[i] : total;
        else total += acc[i];
    }
    normaliser = total * h->prob.factor;
    if (total > 0)
        for (int i = 0; i < n; ++i) bel[i] = (float)(acc[i] / total);
    if (total <= 0) return;
    SetNodeBeliefsValid_(node);
}

// ---- Accessors ---------------------------------------------------------------------------------

rept_hv* BringNetUpToDate(Bnet_bn& net, bool compile) {
    if (net.junc_step < JS_TREE && (compile || net.autocompile)) {
        rept_hv* r = CompileNetCliq(&net, false, false, false, false);
        if (r && r->severity >= ERROR_ERR) return r;
    }
    return UpdateBeliefs(&net, -1, false, false);
}

namespace {

bool Failed(rept_hv* r) {
    return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR;
}

}  // namespace

const float* NodeBeliefs(Bnode_bn& node) {
    if (!node.net || node.kind == DECISION_NODE || node.kind == UTILITY_NODE || node.kind == CONSTANT_NODE)
        return nullptr;
    if (node.beliefsValid && node.beliefs && node.net->junc_step == JS_PROPAGATED) return node.beliefs;
    if (Failed(BringNetUpToDate(*node.net, false))) return nullptr;
    return node.beliefsValid ? node.beliefs : nullptr;
}

const float* NodeExpectedUtils(Bnode_bn& node) {
    if (!node.net || node.kind != DECISION_NODE) return nullptr;
    if (Failed(BringNetUpToDate(*node.net, false))) return nullptr;
    return IsNodeUtilsValid(node) ? node.utils : nullptr;
}

int NodeBeliefsValidity(const Bnode_bn& node) {
    if (node.kind == DECISION_NODE) return IsNodeUtilsValid(node) ? 2 : 0;
    return node.beliefsValid;
}

bool NetBeliefsAllValid(Bnet_bn& net) {
    net.updateAllBeliefsValid_();
    return net.allBeliefsValid == 1;
}

double NetFindingsProb(Bnet_bn& net) {
    if (Failed(BringNetUpToDate(net, false))) return UndefDbl_hv;
    return net.junc_step == JS_PROPAGATED ? net.probFindings : UndefDbl_hv;
}

double NetExpectedUtility(Bnet_bn& net) {
    if (net.holdsOptimizedAnswer()) return net.optimizedUtility;
    if (Failed(BringNetUpToDate(net, false))) return UndefDbl_hv;
    return net.junc_step == JS_PROPAGATED ? net.expUtility : UndefDbl_hv;
}
