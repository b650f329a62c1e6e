// The interactive layout command: the user picks the grid search or the
// layered layout, and one undo record (450) takes the nodes back to where
// they stood, links and all.
#include <cstring>
#include <memory>
#include <vector>

#include "core/questions.h"
#include "foundation/strin.h"
#include "visual/vnlayout.h"
#include "visual/vnundo.h"

namespace {

// The grid search of the command stops as the one of `Layout` does: once
// fewer than one move in this many improves the arrangement.
constexpr int AUTO_LAYOUT_MIN_GAIN_RATE = 4000;

}  // namespace

bool DoAutoLayoutAs(const VnodeList_hv& nodes, const char* style) {
    if (nodes.num() < 2 || !nodes[0] || !nodes[0]->vnet || !style) return false;
    const bool grid = std::strcmp(style, "Grid") == 0;
    if (!grid && std::strcmp(style, "Layered") != 0) return false;
    // A halting thread would stop either layout before its first move: no
    // record and no new stamp for a layout that does not run.
    if (LayoutHalting()) return false;
    Vnet_hv& vnet = *nodes[0]->vnet;
    std::vector<Vnode_hv*> list;
    list.reserve((size_t)nodes.num());
    for (Vnode_hv* v : nodes)
        if (v) list.push_back(v);
    NewVnUndoRec<undo_vnodesMove>(450, &vnet, list);
    if (grid) LayoutAsRectArray(nodes, false, AUTO_LAYOUT_MIN_GAIN_RATE, 0.0);
    else LayoutLayered(nodes, false);
    TouchVnet(vnet);
    return true;
}

void DoAutoLayout(const VnodeList_hv& nodes) {
    if (nodes.num() < 2 || !nodes[0] || !nodes[0]->vnet) return;
    std::unique_ptr<strin_hv> answer(AskChoice_hv(-9116, 0, "Grid,Layered", "Grid", "Choose layout style"));
    DoAutoLayoutAs(nodes, answer ? answer->getCStr() : "Cancel");
}
