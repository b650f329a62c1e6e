// Least form of node editing: the net changes without undo records.
#include "editing/nodeops.h"

#include "core/errors.h"
#include "model/bnet.h"
#include "model/nodesets.h"

// NO_CHECK leaves the validity of the node and its name to the caller.
rept_hv* AddNodeOnly(Bnode_bn* node, Bnet_bn* net) {
    BndList_bn one;
    one.add(node);
    return net->addNodes(one, 0, nullptr, true, false, NO_CHECK);
}

// Null entries are skipped, so a list with gaps may be passed.
void ClearNodeRelns(const BndList_bn& nodes) {
    for (Bnode_bn* node : nodes)
        if (node) node->rel.clear_();
}

void CopyBnodes1(BndList_bn& out, Bnet_bn* net, const BndList_bn& nodes, int /*check*/, bool links, bool tables,
                 NodesetXferEN nodesets, bool visual) {
    // The list is emptied before nodes is read, so out must not be the same list as nodes.
    out.clear();
    for (Bnode_bn* src : nodes) {
        Bnode_bn* copy = new Bnode_bn(*src, net, 0, false, false, false, false, nodesets, false, visual, 0);
        out.add(copy);
        net->addNode_(*copy);
        nodeset_bn::CopyNodesetsToNewNode(copy, src, nodesets);
    }
    if (!links) return;
    // Links among the copied nodes, in the parents' order, by position.
    for (int i = 0; i < nodes.num(); ++i) {
        // The first loop added one copy per source in order, so out[i] is the copy of nodes[i].
        Bnode_bn* src = nodes[i];
        Bnode_bn* copy = out[i];
        for (Bnode_bn* parent : src->preds) {
            int k = -1;
            for (int j = 0; j < nodes.num(); ++j)
                if (nodes[j] == parent) { k = j; break; }
            // A parent outside the list gets no link: for nodes [A, B] where B has parents X and
            // A, the copy of B is linked from out[0] alone.
            if (k < 0) continue;
            copy->addParent_(out[k]);
            out[k]->succs.add(copy);
        }
        if (tables) copy->rel.copyFrom_(src->rel);
    }
}
