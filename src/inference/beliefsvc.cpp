// The propagation services that findings, deterministic updating and the
// queries use, over the junction tree's own operations.
#include "inference/beliefsvc.h"

#include <vector>

#include "core/errors.h"
#include "inference/beliefs.h"
#include "inference/findings.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "model/bnet.h"

void SetBeliefsValid_bn(Bnode_bn& node) {
    SetNodeBeliefsValid_(node);
}

void InvalidatePropagated_bn(Bnet_bn& net) {
    net.invalidatePropagated();
}

void InvalidateBeliefsOfDConnected_bn(Bnode_bn& node, bool withFindings) {
    if (!node.net) {
        node.beliefsValid = 0;
        return;
    }
    BndList_bn sources;
    sources.add(&node);
    node.net->invalidateBeliefsOf_D_Connected(sources, withFindings);
}

void NotifyConstNodeChanged_bn(Bnode_bn& node) {
    Bnet_bn* net = node.net;
    if (!net) return;
    net->constantsRegistered = false;
    net->removeJuncTree();
    net->invalidateBeliefs();
}

void EvidenceToPotential_bn(Bnode_bn& node, const float* likelihood) {
    Bnet_bn* net = node.net;
    if (!net) return;
    if (net->junc_step < TABLES_ALLOC_JS || !node.homecliq || node.kind == CONSTANT_NODE ||
        node.kind == UTILITY_NODE) {
        // No potential to take it: the next update starts over.
        net->invalidateJuncTablesInit();
        return;
    }
    if (likelihood == UseCalcStateMarker_bn) {
        // Exactly the new state: a vector held before is in the potential already.
        const int n = node.getNumStates(), s = node.calcval.state;
        if (s < 0 || s >= n) {
            net->invalidateJuncTablesInit();
            return;
        }
        std::vector<float> indicator((size_t)n, 0.0f);
        indicator[(size_t)s] = 1;
        EvidenceToPotential(node, indicator.data());
    } else {
        EvidenceToPotential(node, likelihood);
    }
    net->invalidatePropagated();
}

rept_hv* UpdateNetBeliefs_bn(Bnet_bn& net, bool compile) {
    // Findings seen before are answered from the belief cache when every
    // belief comes back from it.
    if (net.beliefCache && RecoverCachedBeliefs(net) == 0 && NetBeliefsAllValid(net)) return Okay_rept_hv;
    return BringNetUpToDate(net, compile);
}
