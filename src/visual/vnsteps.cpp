// The visual steps of model edits: nodes added and removed, parents changed
// or switched, node shapes changed.  The editing operations call a step once
// per visual node concerned.  On the first run (`*rec` null) the step makes
// its record, which the caller keeps inside its own model record, and gives
// the drawing a fresh change stamp; replayed with the record (on undo and
// redo) it takes what it works on from the record and exchanges the
// drawing's stamp with the one the record saved.  Link objects of unchanged
// parents move between arrays without being copied, so undo gives back the
// very links with their drawn paths.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/errors.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "visual/vnedit.h"
#include "visual/vnsteps.h"
#include "visual/vnundo.h"

namespace {

template <class T>
void SwapArrays(vec_hv<T>& a, vec_hv<T>& b) {
    std::swap(a.arr, b.arr);
    std::swap(a.N, b.N);
    std::swap(a.cap, b.cap);
}

// First run: the record is made by `make` and handed out, and the drawing
// gets a fresh stamp.  Replay: the drawing's stamp and the record's change
// places.  Returns the record.
template <class R, class Make>
R* StartStep(UndoRecVN_hv** rec, Make&& make) {
    if (rec && *rec) {
        R* r = static_cast<R*>(*rec);
        if (r->vnet) std::swap(r->vnet->tick, r->savedStamp);
        return r;
    }
    R* r = make();
    if (rec) *rec = r;
    if (r->vnet) TouchVnet(*r->vnet);
    return r;
}

bool RedrawsBeliefs(const Vnet_hv* vn) {
    const Bnet_bn* net = vn ? vn->getBnet() : nullptr;
    return net && net->autoupdate;
}

}  // namespace

// ---- Nodes added and removed ------------------------------------------------------------

Vnode_hv* AddNodesNew2_vn(Bnode_bn& node, Vnet_hv& vn, UndoRecVN_hv** rec, coord_hv centre) {
    // Undo gives back the stamp from before the node was made (linking and
    // sizing it may stamp the drawing on their own).
    const auto before = vn.tick;
    auto* v = new Vnode_hv(&vn, &node);
    v->linkWithNetAndReal();
    v->centre = centre;
    v->resize();
    v->createLinksWhereMissing();
    auto* r = StartStep<undo_vnetAddRemoveNodes>(rec, [&] {
        auto* made = new undo_vnetAddRemoveNodes(5000, *v);
        made->savedStamp = before;
        return made;
    });
    if (!rec) delete r;
    return v;
}

void AddNodesExist2_vn(Vnode_hv* vnode, UndoRecVN_hv** rec) {
    auto* r = StartStep<undo_vnetAddRemoveNodes>(rec, [&] { return new undo_vnetAddRemoveNodes(5000, *vnode); });
    // Without a caller's record the step's own goes at the end.
    std::unique_ptr<undo_vnetAddRemoveNodes> own(rec ? nullptr : r);
    Vnode_hv* v = r->vnode;
    if (!v || !v->vnet) return;
    Vnet_hv& vn = *v->vnet;
    vn.removed_nodes.removeOne(v);
    if (std::find(vn.vnodes.begin(), vn.vnodes.end(), v) != vn.vnodes.end()) return;
    if (r->zIndex < 0) {
        vn.installNode(*v);
        return;
    }
    // Back at its old place in the z-order; when the heights were renumbered
    // while it was out, they are renumbered again so that they rise with
    // the order as they did before.
    vn.installNode(*v);
    vn.vnodes.removeOne(v);
    const int at = std::min(r->zIndex, vn.vnodes.num());
    vn.vnodes.add(v);
    for (int i = vn.vnodes.num() - 1; i > at; --i) vn.vnodes[i] = vn.vnodes[i - 1];
    vn.vnodes[at] = v;
    for (int i = 1; i < vn.vnodes.num(); ++i)
        if (vn.vnodes[i]->height <= vn.vnodes[i - 1]->height) {
            vn.resolveNodeZOrders();
            break;
        }
}

void RemoveNodes1_vn(Vnode_hv* vnode, UndoRecVN_hv** rec) {
    auto* r = StartStep<undo_vnetAddRemoveNodes>(rec, [&] { return new undo_vnetAddRemoveNodes(5020, *vnode); });
    std::unique_ptr<undo_vnetAddRemoveNodes> own(rec ? nullptr : r);
    Vnode_hv* v = r->vnode;
    if (!v || !v->vnet) return;
    Vnet_hv& vn = *v->vnet;
    vn.selectnodes.removeOne(v);
    for (int k = vn.selectlinks.num() - 1; k >= 0; --k)
        if (vn.selectlinks[k].node == v) vn.selectlinks.removeAt(k);
    const auto it = std::find(vn.vnodes.begin(), vn.vnodes.end(), v);
    if (it == vn.vnodes.end()) return;
    const int at = (int)(it - vn.vnodes.begin());
    r->zIndex = at;
    vn.vnodes.removeAt(at);
    vn.removed_nodes.add(v);
}

// ---- Parents changed ----------------------------------------------------------------------

namespace {
// Exchanges what two drawn links show, each keeping its own point array
// (grown only when the other's points do not fit).
void ExchangeDrawnContent(VnLink_hv& a, VnLink_hv& b) {
    VnLink_hv t = a;
    a = b;
    b = t;
}
}  // namespace

void ChangePreds1_vn(Vnode_hv* vnode, const vec_hv<int>* reorder, const vec_hv<int>* inverse, UndoRecVN_hv** rec) {
    ASSERT_hv(rec);
    auto* r = StartStep<undo_vnetChangePreds>(
        rec, [&] { return new undo_vnetChangePreds(*vnode, reorder, inverse); });
    Vnode_hv& v = *r->vnode;
    // The model's old-to-new list may carry one more entry, for the node itself.
    ASSERT_hv(r->reorder->num() >= v.getNumPreds() && "reorder->num() == vnd->getNumPreds()");
    SwapArrays(v.links, r->links);
    r->memsize = (int64_t)sizeof(*r) + (int64_t)sizeof(VnLinkSpec_hv) * (r->selected.capacity() +
                                                                          v.vnet->selectlinks.capacity()) +
                 (int64_t)sizeof(VnLink_hv) * r->reorder->num();
}

void ChangePreds2_vn(Vnode_hv* vnode, const vec_hv<int>* reorder, const vec_hv<int>* inverse, UndoRecVN_hv** rec) {
    ASSERT_hv(rec && *rec && "*undo != NULL");
    (void)vnode;
    (void)reorder;
    (void)inverse;
    auto* r = static_cast<undo_vnetChangePreds*>(*rec);
    Vnode_hv& v = *r->vnode;
    const int n = v.getNumPreds();
    const vec_hv<int>& ro = *r->reorder;
    const vec_hv<int>& inv = *r->inverse;
    ASSERT_hv(inv.num() >= n && "invorder->num() == vnd->getNumPreds()");
    // A node that had no link array before the change (its links not laid
    // yet) gets none back on undo; the first run and redo lay them.
    const int run = r->runs++;
    if (run == 0) r->hadNone = r->links.num() == 0;
    const bool undoing = run % 2 == 1;
    if (v.links.num() == 0 && !(undoing && r->hadNone))
        for (int j = 0; j < n; ++j) v.links.add(VnLink_hv{});
    // The first run lays the links of new parents; undo and redo give back
    // the links each side held, a link not laid yet staying so (writing
    // lays it for the file only, turned away from the links then laid).
    for (int j = 0; j < n && j < v.links.num(); ++j) {
        const int from = inv[j];
        if (from >= 0 && from < r->links.num()) {
            if (run == 0 && r->links[from].exists()) r->moved.push_back({j, from, r->links[from]});
            SwapDrawnLinks(v.links[j], r->links[from]);
        } else if (run == 0 && !v.links[j].exists()) {
            v.createLinkIfMissing(j);
        }
    }
    if (run == 0) {
        r->memsize += (int64_t)sizeof(r->moved[0]) * (int64_t)r->moved.capacity();
        for (const auto& m : r->moved) r->memsize += (int64_t)sizeof(coord_hv) * m.other.path.capacity();
    }
    // A moved link may be laid anew after the change (the node reformed for
    // its new parents): each replay gives it the points and label it had on
    // the side it comes back to, and keeps those it had on the other.
    if (run > 0)
        for (auto& m : r->moved) {
            const int at = undoing ? m.from : m.to;
            if (at < v.links.num()) ExchangeDrawnContent(v.links[at], m.other);
        }
    // The link selection follows the new parent indexes; entries of removed
    // parents stay in the record and come back first on the next run.
    Vnet_hv& vn = *v.vnet;
    vec_hv<VnLinkSpec_hv> kept;
    SwapArrays(kept, r->selected);
    vec_hv<VnLinkSpec_hv> out;
    for (const VnLinkSpec_hv& e : vn.selectlinks) {
        if (e.node != &v) {
            kept.add(e);
        } else if (e.index >= 0 && e.index < ro.num() && ro[e.index] >= 0) {
            kept.add(VnLinkSpec_hv{e.node, ro[e.index]});
        } else {
            out.add(e);
        }
    }
    SwapArrays(vn.selectlinks, kept);
    SwapArrays(r->selected, out);
    if (vn.selectnodes.num() > 0 && vn.selectlinks.num() > 0) vn.selectnodes.clear();
}

// ---- Parents switched ------------------------------------------------------------------------

void SwitchPreds1_vn(Vnode_hv* vnode, const vec_hv<int>& codes, bool keepLinks, UndoRecVN_hv** rec) {
    ASSERT_hv(rec);
    (void)codes;
    (void)keepLinks;
    auto* r = StartStep<undo_vnetSwitchPreds>(
        rec, [&] { return new undo_vnetSwitchPreds(*vnode, vnode->getNumPreds()); });
    // The array the node drew before goes to the record whole (it owns the
    // links the switch replaces), and the record's comes back on a replay.
    SwapArrays(r->vnode->links, r->links);
}

void SwitchPreds2_vn(Vnode_hv* vnode, const vec_hv<int>& codes, bool keepLinks, UndoRecVN_hv** rec,
                     vec_hv<VnLink_hv>* newLinks) {
    ASSERT_hv(rec && *rec && "*undo != NULL");
    (void)vnode;
    auto* r = static_cast<undo_vnetSwitchPreds*>(*rec);
    Vnode_hv& v = *r->vnode;
    // A replay: the first step put the other array back; a node that had
    // no link array before the switch gets none back on undo.
    const int run = r->runs++;
    if (run == 0) r->hadNone = r->links.num() == 0;
    if (v.links.num() > 0 || (run % 2 == 1 && r->hadNone)) return;
    const int n = v.getNumPreds();
    if (newLinks && newLinks->num() > 0) SwapArrays(v.links, *newLinks);
    else v.links = r->links;
    while (v.links.num() < n) v.links.add(VnLink_hv{});
    for (int i = 0; i < n; ++i) {
        const int code = i < codes.num() ? codes[i] : 0;
        if (code == 0 || keepLinks) continue;
        const bool stub = v.isDisconn(i);
        VnLink_hv& link = v.links[i];
        if (newLinks && link.exists()) {
            if (code == 4 && !stub) link.hasLabel = false;
            else if ((code == 2 || code == 3) && stub && !link.hasLabel) {
                link.hasLabel = true;
                link.labelRect = rect_hv();
                link.labelSeg = 0;
            }
            v.posnEnds(i, link.path[0].x == -1, link.path[link.path.num() - 1].x == -1);
            v.adjustLinkLabel(i);
            v.updateLinkBounds(i);
        } else if (stub) {
            v.fitNewLink(i, false);
        } else {
            if (!link.exists()) {
                link = VnLink_hv{};
                v.createLinkIfMissing(i);
                if (!link.exists()) continue;
            }
            v.posnEnds(i, true, link.path.num() == 2);
            if (code == 4) link.hasLabel = false;
            v.updateLink(i);
        }
    }
}

// ---- Shapes -----------------------------------------------------------------------------

void ChangeNodeShape2_vn(Vnode_hv* vnode, UndoRecVN_hv** rec, int mask, bool, bool noStamp) {
    if (!vnode) return;
    const bool stamps = !noStamp && (mask & ~0x1C00) != 0 && vnode->vnet;
    if (rec) {
        // With a record, `noStamp` tells that the change's own visual steps
        // already moved the node's links (and stamped the drawing): undo
        // replays them first, and this record only reforms the node.  So
        // it does in a drawing of the Markov net or the triangulation,
        // whose links a change of parents draws anew from the whole graph.
        const bool whole = !noStamp && vnode->vnet && vnode->vnet->view == 0;
        const bool steps = noStamp && vnode->vnet && vnode->vnet->view == 0;
        auto* r = new undo_vnodeChangeShape(*vnode, mask, whole, steps);
        r->stamps = stamps;
        *rec = r;
    }
    vnode->reform(false, mask, RedrawsBeliefs(vnode->vnet));
    if (stamps) TouchVnet(*vnode->vnet);
}

// ---- Where a dragged link end lands --------------------------------------------------------

bool CheckReconn(const VnLink_hv& link, const Vnode_hv& child, int i, bool* out1, bool* out2, Vnode_hv** outNode) {
    bool o1 = false, o2 = false, result = false;
    Vnode_hv* node = nullptr;
    const coord_hv p = link.path.num() > 0 ? link.path[0] : coord_hv(-1, -1);
    const bool stub = child.isDisconn(i);
    Vnode_hv* current = child.getNthPred(i);
    const auto distance = [](coord_hv q, const rect_hv& r) {
        const long long dx = q.x < r.left ? (long long)r.left - q.x : q.x > r.right ? (long long)q.x - r.right : 0;
        const long long dy = q.y < r.top ? (long long)r.top - q.y : q.y > r.bottom ? (long long)q.y - r.bottom : 0;
        return dx > dy ? dx : dy;
    };
    if (!stub && current && distance(p, current->bounds) <= link.linewidth / 2 + 9) {
        node = current;
    } else {
        const bool fromReal = !stub;
        Vnode_hv* at = nullptr;
        Vnode_hv* lnode = nullptr;
        int li = 0;
        if (child.vnet && IsThereNodeAtPoint(p, &child.vnet->vnodes, &at) && at) {
            node = at;
            o1 = fromReal;
            o2 = true;
            result = true;
        } else if (child.vnet &&
                   IsThereLinkAtPoint(p, nullptr, &child.vnet->vnodes, child.vnet, lnode, li, nullptr, nullptr,
                                      nullptr) &&
                   lnode && !lnode->isDisconn(li) && !(lnode == &child && li == i) &&
                   lnode->getNthPred(li) != &child) {
            node = lnode->getNthPred(li);
            o1 = fromReal;
            o2 = true;
            result = true;
        } else {
            o1 = fromReal;
            result = fromReal;
            node = fromReal ? nullptr : current;
        }
    }
    if (out1) *out1 = o1;
    if (out2) *out2 = o2;
    if (outNode) *outNode = node;
    return result;
}
