// Edits of drawn links: inserting and removing joints, shifting, scaling
// and snapping a link, replacing or straightening links with undo, and the
// saved positions that undo records of moves keep.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "foundation/utils.h"
#include "model/bnode.h"
#include "visual/vnet.h"
#include "visual/vnundo.h"

namespace {

// The visual node of the parent of link i as drawn: null for a
// DISCONNECTED parent (which shows no node) or one without a visual node.
Vnode_hv* DrawnParent(const Vnode_hv& vn, int i) {
    if (vn.isDisconn(i)) return nullptr;
    return vn.getNthPred(i);
}

bool LinkExists(const Vnode_hv& vn, int i) { return i >= 0 && i < vn.links.num() && vn.links[i].exists(); }

// origin + round((v - origin) x scale) on one axis, kept on the largest
// drawing: a scale far from 1 (or not a number) cannot carry a point off it.
int ScaleAxis(int v, int origin, double scale, int lo, int hi) {
    double t = ((double)v - origin) * scale + origin;
    if (!(t >= lo)) t = lo;   // also a NaN
    if (t > hi) t = hi;
    return RoundToInt_hv(t);
}

coord_hv ScalePoint(coord_hv p, coord_hv origin, dcoord_hv scale) {
    const rect_hv& r = MaxDimnRect_hv;
    return coord_hv(ScaleAxis(p.x, origin.x, scale.x, r.left, r.right),
                    ScaleAxis(p.y, origin.y, scale.y, r.top, r.bottom));
}

coord_hv Snapped(const Vnet_hv* vnet, coord_hv p) { return vnet ? vnet->getClosestGridPoint(p) : p; }

coord_hv Take(const vec_hv<coord_hv>& saved, int& index) {
    ASSERT_hv(index >= 0 && index < saved.num());
    return saved[index++];
}

// The links out of `vn` into successors that do not carry `klabel` and have
// links, in successor order and, per successor, in parent-index order (laid
// or not).
template <class F>
void ForEachLinkToUnlabelledSucc(const Vnode_hv& vn, long long klabel, F&& f) {
    // The children in an order of their own, not their parent's child list:
    // undoing later steps may give a child back its place in that list
    // elsewhere, and a saved link must come back to the link it was saved
    // from.
    const int ns = vn.getNumSuccs();
    std::vector<Vnode_hv*> children;
    children.reserve((size_t)(ns > 0 ? ns : 0));
    for (int j = 0; j < ns; ++j) children.push_back(vn.getNthSucc(j));
    std::sort(children.begin(), children.end(), std::less<Vnode_hv*>());
    for (size_t j = 0; j < children.size(); ++j) {
        Vnode_hv* child = children[j];
        if (!child || child->klabel == klabel || child->links.num() == 0) continue;
        if (j > 0 && children[j - 1] == child) continue;
        int room[8];
        int count = 8;
        int* idx = child->getIndexesOfPred(&vn, room, &count);
        try {
            for (int k = 0; k < count; ++k)
                if (idx[k] >= 0 && idx[k] < child->links.num()) f(child->links[idx[k]]);
        } catch (...) {
            if (idx != room) delete[] idx;
            throw;
        }
        if (idx != room) delete[] idx;
    }
}

}  // namespace

// ---- One link ---------------------------------------------------------------------

VnLink_hv CloneInsertingSeg(const VnLink_hv& link, int k, coord_hv p) {
    ASSERT_hv(0 <= k && k < link.path.num() - 1);
    VnLink_hv copy = link;
    copy.path.N = 0;
    for (int j = 0; j < link.path.num(); ++j) {
        copy.path.add(link.path[j]);
        if (j == k) copy.path.add(p);
    }
    if (k < copy.shareseg) ++copy.shareseg;
    if (copy.labelSeg > k) ++copy.labelSeg;
    return copy;
}

void RemoveSeg(VnLink_hv& link, int k) {
    const int rmseg = k;
    ASSERT_hv(0 <= rmseg && rmseg < link.path.num());
    // A link keeps at least its two ends.
    ASSERT_hv(link.path.num() > 2);
    link.path.removeAt(rmseg);
    if (link.shareseg > rmseg) --link.shareseg;
    if (link.labelSeg > rmseg) --link.labelSeg;
    // Removing the last point leaves the label on the new last segment.
    link.labelSeg = std::min(link.labelSeg, link.path.num() - 2);
}

void ShiftLink(VnLink_hv& link, coord_hv d) {
    for (coord_hv& p : link.path) p = coord_hv(p.x + d.x, p.y + d.y);
    if (link.hasLabel)
        link.labelRect = rect_hv(link.labelRect.left + d.x, link.labelRect.top + d.y, link.labelRect.right + d.x,
                                 link.labelRect.bottom + d.y);
    link.bounds = rect_hv(link.bounds.left + d.x, link.bounds.top + d.y, link.bounds.right + d.x,
                          link.bounds.bottom + d.y);
}

void MagnifyLink(Vnode_hv& child, int i, dcoord_hv scale, coord_hv origin) {
    if (!LinkExists(child, i)) return;
    VnLink_hv& link = child.links[i];
    for (coord_hv& p : link.path) p = Snapped(child.vnet, ScalePoint(p, origin, scale));
    if (link.hasLabel) {
        const coord_hv size(link.labelRect.width(), link.labelRect.height());
        const coord_hv centre(link.labelRect.left + size.x / 2, link.labelRect.top + size.y / 2);
        link.labelRect.setFromCenterSize(Snapped(child.vnet, ScalePoint(centre, origin, scale)), size);
    }
    child.updateLinkBounds(i);
}

void SnapLinkToGrid(Vnode_hv& child, int i, long long klabel) {
    if (!LinkExists(child, i)) return;
    VnLink_hv& link = child.links[i];
    const Vnode_hv* parent = DrawnParent(child, i);
    if (!parent) {
        link.path[0] = Snapped(child.vnet, link.path[0]);
    } else if (parent->klabel == klabel && link.path.num() > 2) {
        for (int k = 1; k + 1 < link.path.num(); ++k) link.path[k] = Snapped(child.vnet, link.path[k]);
    }
    child.posnEnds(i, true, true);
    child.adjustLinkLabel(i);
    child.updateLinkBounds(i);
}

void RePosnVLink(VnLinkSpec_hv desc, bool parentEnd, bool childEnd) {
    if (!desc.node || !LinkExists(*desc.node, desc.index)) return;
    desc.node->posnEnds(desc.index, parentEnd, childEnd);
    desc.node->adjustLinkLabel(desc.index);
    desc.node->updateLinkBounds(desc.index);
}

// ---- Link edits with undo ------------------------------------------------------------

void DoMoveLink(const VnLink_hv& link, Vnode_hv& vnd, int i) {
    ASSERT_hv(i >= 0 && i < vnd.links.num());   // vnd.links
    ASSERT_hv(link.path.num() >= 2);
    if (&link == &vnd.links[i]) return;
    if (vnd.vnet) NewVnUndoRec<undo_vnlinkMove>(6010, vnd, i);
    vnd.links[i] = link;
    vnd.adjustLinkLabel(i);
    vnd.updateLinkBounds(i);
    if (vnd.vnet) TouchVnet(*vnd.vnet);
}

void StraightenSelectedLinks(Vnet_hv& vnet) {
    VnLinkSpecList_hv links;
    if (vnet.selectlinks.num() > 0) {
        links = vnet.selectlinks;
    } else if (vnet.selectnodes.num() > 0) {
        GetVLinksEntering(vnet.selectnodes, links);
    } else {
        GetVLinksEntering(vnet.vnodes, links);
    }
    const int64_t since = NextTik_hv();
    for (const VnLinkSpec_hv& desc : links)
        if (desc.node) desc.node->doStraightenLink(desc.index, true);
    // One call is one undo step: the records of the later links become
    // members of the first one's (each keeps a link of its own, so the
    // order they run in does not matter).  Inside an operation of the net
    // they went to its group, which is one step already.
    UndoList& list = vnet.undos;
    int n = 0;
    while (n < list.num() && list.at(n)->tick > since) ++n;
    if (n < 2) return;
    UndoList* later = new UndoList(list, n - 1);
    UndoRec_hv* first = list.pop();
    first->members = later;
    list.push(first);   // cannot grow: a place was just freed
}

// ---- Saved positions ---------------------------------------------------------------

void SaveLinkPosns(const VnLink_hv& link, vec_hv<coord_hv>& saved) {
    saved.add(coord_hv(link.path.num(), link.hasLabel ? 1 : 0));
    for (const coord_hv& p : link.path) saved.add(p);
    if (link.hasLabel) {
        saved.add(coord_hv(link.labelRect.left, link.labelRect.top));
        saved.add(coord_hv(link.labelRect.right, link.labelRect.bottom));
    }
    saved.add(coord_hv(link.bounds.left, link.bounds.top));
    saved.add(coord_hv(link.bounds.right, link.bounds.bottom));
}

void RestoreLinkPosns(VnLink_hv& link, const vec_hv<coord_hv>& saved, int& index) {
    const coord_hv head = Take(saved, index);
    const int n = head.x;
    ASSERT_hv(n >= 0 && n <= saved.num() - index);
    link.path.N = 0;
    for (int k = 0; k < n; ++k) link.path.add(saved[index++]);
    link.hasLabel = head.y != 0;
    if (link.hasLabel) {
        const coord_hv a = Take(saved, index), b = Take(saved, index);
        link.labelRect = rect_hv(a.x, a.y, b.x, b.y);
    }
    const coord_hv a = Take(saved, index), b = Take(saved, index);
    link.bounds = rect_hv(a.x, a.y, b.x, b.y);
}

void SaveVnodeLinkPosns(const Vnode_hv& vnode, vec_hv<coord_hv>& saved, long long klabel) {
    // Links not laid yet too: a step may lay them, and its undo takes that back.
    for (const VnLink_hv& link : vnode.links) SaveLinkPosns(link, saved);
    ForEachLinkToUnlabelledSucc(vnode, klabel, [&](VnLink_hv& link) { SaveLinkPosns(link, saved); });
}

void RestoreVnodeLinkPosns(Vnode_hv& vnode, const vec_hv<coord_hv>& saved, long long klabel, int& index) {
    for (VnLink_hv& link : vnode.links) RestoreLinkPosns(link, saved, index);
    ForEachLinkToUnlabelledSucc(vnode, klabel, [&](VnLink_hv& link) { RestoreLinkPosns(link, saved, index); });
}

void SaveNodeLinkPosns(const VnodeList_hv& nodes, vec_hv<coord_hv>& saved) {
    const long long stamp = New_VN_Klabel_hv();
    nodes.setKlabel(stamp);
    // Room for the centre and about one link per node.
    const long long want = saved.num() + 16LL * nodes.num();
    if (want < INT_MAX && saved.capacity() < want) saved.realloc_((int)want);
    for (const Vnode_hv* vn : nodes) saved.add(vn ? vn->centre : coord_hv(-1, -1));
    for (const Vnode_hv* vn : nodes)
        if (vn) SaveVnodeLinkPosns(*vn, saved, stamp);
}

void RestoreNodeLinkPosns(const VnodeList_hv& nodes, const vec_hv<coord_hv>& saved) {
    int index = 0;
    for (Vnode_hv* vn : nodes) {
        const coord_hv c = Take(saved, index);
        if (vn) vn->shiftBy(coord_hv(c.x - vn->centre.x, c.y - vn->centre.y));
    }
    const long long stamp = New_VN_Klabel_hv();
    nodes.setKlabel(stamp);
    for (Vnode_hv* vn : nodes)
        if (vn) RestoreVnodeLinkPosns(*vn, saved, stamp, index);
}
