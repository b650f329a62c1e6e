// The drawings of a net kept across the check that writing a net runs.
#include "visual/vnkept.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "model/bnet.h"
#include "model/bnode.h"

namespace {

template <class T>
void Refill(vec_hv<T>& list, const std::vector<T>& from) {
    list.clear();
    for (const T& x : from) list.add(x);
}

}  // namespace

DrawingsKept::DrawingsKept(Bnet_bn& net) : net_(net) {
    for (Vnet_hv* vnet : net.vnets) {
        if (!vnet) continue;
        Drawing d;
        d.vnet = vnet;
        d.bounds = vnet->bounds;
        d.nodes.reserve((size_t)vnet->vnodes.num());
        for (Vnode_hv* vn : vnet->vnodes) {
            if (!vn) continue;
            Node n{vn, vn->node, vn->centre, vn->size, vn->bounds, vn->size_fixed, vn->dispForm, vn->height, {}};
            n.links.assign(vn->links.arr, vn->links.arr + vn->links.num());
            d.nodes.push_back(std::move(n));
        }
        d.selected.assign(vnet->selectnodes.arr, vnet->selectnodes.arr + vnet->selectnodes.num());
        d.selectedLinks.assign(vnet->selectlinks.arr, vnet->selectlinks.arr + vnet->selectlinks.num());
        d.styles.assign(vnet->nodesetStyles.arr, vnet->nodesetStyles.arr + vnet->nodesetStyles.num());
        d.linkColors.assign(vnet->linkcolors.arr, vnet->linkcolors.arr + vnet->linkcolors.num());
        d.saveDisplay = vnet->saveDisplay;
        drawings_.push_back(std::move(d));
    }
}

DrawingsKept::~DrawingsKept() { restore(); }

void DrawingsKept::restore() {
    if (restored_) return;
    restored_ = true;
    for (Drawing& d : drawings_) {
        // A drawing taken off the net meanwhile is left alone.
        Vnet_hv* vnet = d.vnet;
        if (std::find(net_.vnets.arr, net_.vnets.arr + net_.vnets.num(), vnet) == net_.vnets.arr + net_.vnets.num())
            continue;
        // Each noted visual node with its model node.
        std::unordered_map<const Vnode_hv*, const Bnode_bn*> noted;
        for (const Node& n : d.nodes) noted.emplace(n.vn, n.node);
        // Visual nodes the check made go again, out of every list; those
        // taken out with their model nodes (unused placeholders removed
        // before writing) stay where the removal put them.
        std::vector<Vnode_hv*> made;
        std::unordered_set<const Vnode_hv*> in;
        for (Vnode_hv* vn : vnet->vnodes) {
            if (!vn) continue;
            const auto at = noted.find(vn);
            if (at != noted.end() && at->second == vn->node) in.insert(vn);
            else made.push_back(vn);
        }
        for (Vnode_hv* vn : made) {
            vn->unlinkFromNet();
            vnet->selectnodes.removeOne(vn);
            delete vn;   // leaves its model node's list
        }
        vnet->vnodes.clear();
        for (Node& n : d.nodes) {
            if (!in.count(n.vn)) continue;
            Vnode_hv& vn = *n.vn;
            vn.centre = n.centre;
            vn.size = n.size;
            vn.bounds = n.bounds;
            vn.size_fixed = n.sizeFixed;
            vn.dispForm = n.dispForm;
            vn.height = n.height;
            // Links the check added go (their paths first: the array frees
            // no element).
            for (int i = (int)n.links.size(); i < vn.links.num(); ++i) vn.links[i].path.freeArr();
            while (vn.links.num() > (int)n.links.size()) vn.links.removeAt(vn.links.num() - 1);
            while (vn.links.num() < (int)n.links.size()) vn.links.add(VnLink_hv{});
            for (size_t i = 0; i < n.links.size(); ++i) vn.links[(int)i] = n.links[i];
            vnet->vnodes.add(n.vn);
        }
        vnet->selectnodes.clear();
        for (Vnode_hv* vn : d.selected)
            if (in.count(vn)) vnet->selectnodes.add(vn);
        vnet->selectlinks.clear();
        for (const VnLinkSpec_hv& s : d.selectedLinks)
            if (in.count(s.node)) vnet->selectlinks.add(s);
        vnet->bounds = d.bounds;
        Refill(vnet->nodesetStyles, d.styles);
        Refill(vnet->linkcolors, d.linkColors);
        vnet->saveDisplay = d.saveDisplay;
    }
}
