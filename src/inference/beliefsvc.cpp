// Least form of the propagation services until the junction tree lands:
// there is no tree to multiply evidence into, so added evidence lowers the
// stage for a full update, and updating reports that nothing can be done.
#include "inference/beliefsvc.h"

#include "core/errors.h"
#include "inference/findings.h"
#include "inference/infhooks.h"
#include "model/bnet.h"
#include "model/dconnect.h"

void SetBeliefsValid_bn(Bnode_bn& node) {
    node.beliefsValid = 2;
    if (node.net) node.net->allBeliefsValid = -1;
}

void InvalidatePropagated_bn(Bnet_bn& net) {
    net.invalidatePropagated();
}

void InvalidateBeliefsOfDConnected_bn(Bnode_bn& node, bool withFindings) {
    Bnet_bn* net = node.net;
    if (!net) {
        node.beliefsValid = 0;
        return;
    }
    net->allBeliefsValid = 0;
    net->invalidatePropagated();
    net->updateWhetherDecnNet();
    if (net->isDecn) {
        for (Bnode_bn* nd : net->nodes)
            if (withFindings || nd == &node || !nd->hasFinding() || nd->kind == DECISION_NODE) nd->beliefsValid = 0;
        return;
    }
    BndList_bn sources;
    sources.add(&node);
    BndList_bn reached;
    GetD_ConnectedNodes2(reached, sources, false, true, nullptr);
    for (Bnode_bn* nd : reached)
        if (nd && (withFindings || nd == &node || !nd->hasFinding() || nd->kind == DECISION_NODE))
            nd->beliefsValid = 0;
}

void NotifyConstNodeChanged_bn(Bnode_bn& node) {
    Bnet_bn* net = node.net;
    if (!net) return;
    net->constantsRegistered = false;
    DeleteJuncTree(net);
    for (Bnode_bn* nd : net->nodes) nd->beliefsValid = 0;
    net->allBeliefsValid = 0;
}

void EvidenceToPotential_bn(Bnode_bn& node, const float* /*likelihood*/) {
    // No tree holds evidence yet: the next update must start over.
    if (node.net) node.net->invalidateJuncTablesInit();
}

rept_hv* UpdateNetBeliefs_bn(Bnet_bn& net, bool /*compile*/) {
    return net.junc_step == JS_PROPAGATED ? Okay_rept_hv : NoReq_rept_hv;
}
