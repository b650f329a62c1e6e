// Adding a node to a net without an undo record, and emptying relations
// (the copying of nodes is in editing/copynodes.cpp).
#include "model/nodeops.h"

#include "core/errors.h"
#include "model/bnet.h"

rept_hv* AddNodeOnly(Bnode_bn* node, Bnet_bn* net) {
    BndList_bn one;
    one.add(node);
    return net->addNodes(one, 0, nullptr, true, false, NO_CHECK);
}

void ClearNodeRelns(const BndList_bn& nodes) {
    for (Bnode_bn* node : nodes)
        if (node) node->rel.clear_();
}
