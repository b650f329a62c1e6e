// The nodeset functions of the interface: membership of single nodes, the
// names of all nodesets, the nodes of a nodeset, a nodeset's colour and the
// order of nodesets.  Each is a thin frame over the nodeset workers.
#include <cstring>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/typed.h"
#include "model/bnet.h"
#include "model/nodesets.h"
#include "model/visualhooks.h"

namespace {

// These prefixes go to APIText_hv along with an error number, so that a complaint about a text can
// say which argument it came in.
const char NodesetPrefix[] = "in argument 'nodeset', ";
const char OptionsPrefix[] = "in argument 'options', ";
const char OrderPrefix[] = "in argument 'nodeset_order', ";

// Below level 2 nothing is tested here, so the caller must then pass a valid net: the functions
// below use it without a test of their own.
void CheckNet(const Bnet_bn* net, int level) {
    if (level >= 2) APICheckNet_hv(net, level);
}

// Only a null name is refused, and only from level 2 up; an empty one passes. At lower levels a
// null goes on to the code after the check, which has to cope with it.
void CheckNullName(const char* name, int level) {
    if (level >= 2 && !name) APIArgError_hv(-5252, "argument 'nodeset' is NULL");
}

// The error number comes from the caller because it differs by function: -5232 for the colour,
// -5238 for listing and reordering.
void CheckNoVis(const void* vis, int number, int level) {
    if (level >= 2 && vis)
        APIArgError_hv(number, "argument 'vis' should be 0 with this version of >-Jovira (it is %p)", vis);
}

}  // namespace

// Unlike removal and the membership test, this does not call CheckNullName, so a null name is left
// to AddNodeToNodeset_ibn at every checking level.
JOVIRA_API void AddNodeToNodeset_bn(node_bn* node, const char* nodeset) {
    APIFrameVoid_hv("AddNodeToNodeset_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv name(nodeset, -5182, NodesetPrefix);
        APICheckNodeFrom2_hv(node, level);
        AddNodeToNodeset_ibn(node, name);
    });
}

JOVIRA_API void RemoveNodeFromNodeset_bn(node_bn* node, const char* nodeset) {
    APIFrameVoid_hv("RemoveNodeFromNodeset_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv name(nodeset, -5182, NodesetPrefix);
        APICheckNodeFrom2_hv(node, level);
        CheckNullName(name, level);
        RemoveNodeFromNodeset_ibn(node, name);
    });
}

JOVIRA_API bool IsNodeInNodeset_bn(const node_bn* node, const char* nodeset) {
    return APIFrame_hv<bool>("IsNodeInNodeset_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, false, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv name(nodeset, -5182, NodesetPrefix);
        APICheckNodeFrom2_hv(node, level);
        CheckNullName(name, level);
        return IsMemberOfNodeset_ibn(node, name);
    });
}

JOVIRA_API const char* GetAllNodesets_bn(net_bn* net, bool include_system, void* vis) {
    return APIFrame_hv<const char*>("GetAllNodesets_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, "error",
                                    [&]() -> const char* {
        const int level = APICheckLevel_hv();
        CheckNet(net, level);
        CheckNoVis(vis, -5238, level);
        // Unchecked, a visual net of this net may be named; anything else is ignored.
        Vnet_hv* vnet = nullptr;
        // The type tag is tested before the hook gets the pointer, and the hook may be unset. If
        // any of the three tests fails, vnet stays null and the nodesets are listed without a
        // visual net.
        if (vis && IsOfType(vis, VNET_TYPE) && VisualHooks.asVnetOf) vnet = VisualHooks.asVnetOf(vis, net);
        return net->getAllNodesets(include_system, vnet);
    });
}

// Only net->nodes is searched, so the net's define nodes and auxiliary nodes are not looked at.
JOVIRA_API void GetNodesInNodeset_bn(nodelist_bn* nodes, const char* nodeset, net_bn* net, const char* options) {
    APIFrameVoid_hv("GetNodesInNodeset_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv name(nodeset, -5182, NodesetPrefix);
        APIText_hv opts(options, -5182, OptionsPrefix);
        CheckNet(net, level);
        if (level >= 2) APICheckNodeList_hv(nodes, level, true, true, true);
        CheckNullName(name, level);
        // The word counts anywhere in the text and in lower case only. Null options, or options
        // without it, mean that the old contents are replaced.
        const bool append = opts.get() && std::strstr(opts.get(), "append");
        ClaimListForNet(nodes, net, append);
        if (!append) nodes->nodes.clear();
        // Reached with a null name only when the checks are low. The list has already been
        // claimed, and emptied unless appending, so the caller gets an empty list or its old
        // entries.
        if (!name.get()) return;
        GetNodesInNodeset(nodes->nodes, name, net->nodes);
    });
}

// Changes no nodeset: the list is checked from level 2 up, then error -5747 is recorded whatever
// the arguments. With no net argument, the lock is taken through the list.
JOVIRA_API void SetNodesInNodeset_bn(const char* nodeset, const nodelist_bn* nodes) {
    APIFrameVoid_hv("SetNodesInNodeset_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, [&] {
        (void)nodeset;
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckNodeList_hv(nodes, level, false, false, false);
        newerr_hv(-5747, "setting all the nodes of a >-nodeset at once is not available with this version of >-Jovira");
    });
}

JOVIRA_API int SetNodesetColor_bn(const char* nodeset, int color, net_bn* net, void* vis) {
    return APIFrame_hv<int>("SetNodesetColor_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, -1, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv name(nodeset, -5182, NodesetPrefix);
        CheckNet(net, level);
        CheckNoVis(vis, -5232, level);
        // Without an installed hook no colour is set and the result is -1. Neither the colour's
        // range nor a null name is checked here; both go to the hook as they are.
        return VisualHooks.setNodesetColor ? VisualHooks.setNodesetColor(name, color, net) : -1;
    });
}

JOVIRA_API void ReorderNodesets_bn(net_bn* net, const char* nodeset_order, void* vis) {
    APIFrameVoid_hv("ReorderNodesets_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv order(nodeset_order, -5182, OrderPrefix);
        CheckNet(net, level);
        CheckNoVis(vis, -5238, level);
        if (level >= 2 && !order.get()) APIArgError_hv(-5758, "argument 'nodeset_order' is NULL");
        // Without a hook the call ends quietly, with the order unchanged and no error reported.
        if (VisualHooks.reorderNodesets) VisualHooks.reorderNodesets(net, order);
    });
}
