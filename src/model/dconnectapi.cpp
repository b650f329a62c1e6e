// The related-node functions of the interface.
#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/typed.h"
#include "model/bnet.h"
#include "model/dconnect.h"

namespace {

// Stops at the first failed check, in an order that matters: null comes before the type test, and
// the type test before any field of the list is read. The nodes themselves are walked only at
// level 2 and up, where a report of ERROR_ERR or worse is thrown.
void CheckOutputList(const BnodesAPI* list, int level) {
    if (!list) APIArgError_hv(-5110, "NULL passed for the >-Bnodes");
    if (!IsLiveOfType_hv(list, BNODES_TYPE)) APIArgError_hv(-5180, "deleted or damaged >-Bnodes passed");
    if (list->isConst)
        APIArgError_hv(-5181, "you cannot pass a constant >-Bnodes to this function, since this function may modify "
                              "or delete it (duplicate it first?)");
    if (level >= 2) {
        rept_hv* r = APICheck_BndList(&list->nodes, level, true, true);
        if (r && r->severity >= ERROR_ERR) ThrowRept(r);
    }
}

// The net of the given list's nodes: its owner, else its first node's.
Bnet_bn* NetOfList(const BnodesAPI* list) {
    // The owner wins even when the list is empty. Without an owner, null slots are skipped and the
    // first real node decides; an empty list without an owner gives null.
    if (list->net) return list->net;
    for (const Bnode_bn* n : list->nodes)
        if (n) return n->net;
    return nullptr;
}

}  // namespace

JOVIRA_API void GetRelatedNodes_bn(nodelist_bn* related_nodes, const char* relation, node_bn* node) {
    APIFrameVoid_hv("GetRelatedNodes_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        // Below level 2 none of these checks run, yet node->net is read further down, so the
        // caller must then pass a live node.
        if (level >= 2) {
            CheckOutputList(related_nodes, level);
            APICheckNode_hv(node, level);
            if (!relation) APIArgError_hv(-5234, "argument 'relation' is NULL");
        }
        APIText_hv text(relation, -5182, "in argument 'relation', ");
        // The relation text must be ready first, since RelationKeepsList_ibn reads it to tell
        // ClaimListForNet how to treat the list. The claim precedes the search that fills the
        // list.
        ClaimListForNet(related_nodes, node->net, RelationKeepsList_ibn(text));
        // The inner search takes a list of given nodes, so the single node is wrapped in a list of
        // one.
        BndList_bn given;
        given.add(node);
        GetRelatedNodes_ibn(related_nodes->nodes, text, given);
    });
}

JOVIRA_API void GetRelatedNodesMult_bn(nodelist_bn* related_nodes, const char* relation, const nodelist_bn* nodes) {
    APIFrameVoid_hv("GetRelatedNodesMult_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            CheckOutputList(related_nodes, level);
            if (!nodes) APIArgError_hv(-5110, "NULL passed for the >-Bnodes");
            if (!IsLiveOfType_hv(nodes, BNODES_TYPE)) APIArgError_hv(-5180, "deleted or damaged >-Bnodes passed");
            {
                // The given nodes are only read here, and both flags are false where
                // CheckOutputList passes true.
                rept_hv* r = APICheck_BndList(&nodes->nodes, level, false, false);
                if (r && r->severity >= ERROR_ERR) ThrowRept(r);
            }
            if (!relation) APIArgError_hv(-5235, "argument 'relation' is NULL");
        }
        APIText_hv text(relation, -5182, "in argument 'relation', ");
        // The net comes from the given nodes, not from the output list, and is null when they name
        // none.
        ClaimListForNet(related_nodes, NetOfList(nodes), RelationKeepsList_ibn(text));
        GetRelatedNodes_ibn(related_nodes->nodes, text, nodes->nodes);
    });
}

JOVIRA_API bool_hv IsNodeRelated_bn(const node_bn* related_node, const char* relation, const node_bn* node) {
    return APIFrame_hv<bool_hv>("IsNodeRelated_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, false, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            APICheckNode_hv(related_node, level);
            APICheckNode_hv(node, level);
            if (!relation) APIArgError_hv(-5236, "argument 'relation' is NULL");
        }
        APIText_hv text(relation, -5182, "in argument 'relation', ");
        // The inner test takes non-const pointers, hence the casts.
        return (bool_hv)IsNodeRelated_ibn(const_cast<Bnode_bn*>(related_node), text, const_cast<Bnode_bn*>(node));
    });
}
