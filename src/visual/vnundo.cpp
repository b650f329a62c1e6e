// Undo records of visual nets and the visual operations that make them
// (see vnundo.h).
#include "visual/vnundo.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/errors.h"
#include "core/questions.h"
#include "editing/commands.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/bnode.h"

__attribute__((visibility("default"))) int Ask_user_whether_to_proceed_if_cant_undo_cosmetic_pref_hv = 0;

namespace {

// Once its records pass this many bytes, a visual net keeps its newest
// VNET_KEEP_RECORDS records and drops older ones.
constexpr double VNET_UNDO_MEMORY = 1000000;
constexpr int VNET_KEEP_RECORDS = 100;

// The net's records trim the visual nets' lists too: installed on the net
// when one of its visual nets first records.
void HookVisualDiscards(Bnet_bn* net) {
    if (!net || net->undoer.discardVisual) return;
    net->undoer.discardVisual = [net](int64_t tick) {
        for (Vnet_hv* vn : net->vnets) vn->discardOldUndosAndAllRedos(tick);
    };
    net->undoer.visualLists = [net](std::vector<UndoList*>& lists) {
        for (Vnet_hv* vn : net->vnets)
            if (vn) lists.push_back(&vn->undos);
    };
}


// An owned copy of a drawn link.
VnLink_hv* CopyLink(const VnLink_hv& link) {
    return new VnLink_hv(link);
}
[[noreturn]] void NotRunRecord() {
    FailAssert_hv("0", "VnHelperOps", __LINE__);
}

// Lists of nodes with a kept value each; the estimate grows with the count.
template <class V, class Get>
std::vector<std::pair<Vnode_hv*, V>> KeepEach(const std::vector<Vnode_hv*>& nodes, Get get) {
    std::vector<std::pair<Vnode_hv*, V>> out;
    out.reserve(nodes.size());
    for (Vnode_hv* vn : nodes)
        if (vn) out.emplace_back(vn, get(*vn));
    return out;
}

}  // namespace

// Exchanges two drawn links (path, label, bounds and the rest) without
// copying their points.
void SwapDrawnLinks(VnLink_hv& a, VnLink_hv& b) {
    std::swap(a.path.arr, b.path.arr);
    std::swap(a.path.N, b.path.N);
    std::swap(a.path.cap, b.path.cap);
    std::swap(a.bounds, b.bounds);
    std::swap(a.hasLabel, b.hasLabel);
    std::swap(a.labelRect, b.labelRect);
    std::swap(a.labelSeg, b.labelSeg);
    std::swap(a.shareseg, b.shareseg);
    std::swap(a.linewidth, b.linewidth);
    std::swap(a.color, b.color);
}

// ---- Records and their lists ------------------------------------------------------

UndoRecVN_hv::UndoRecVN_hv(int code_, Vnet_hv* vn) : UndoRec_hv(code_), savedStamp(vn ? vn->tick : 0), vnet(vn) {}

void UndoRecVN_hv::undoOper() {
    undo();
    if (members && !members->empty()) {
        for (int age = 0; age < members->num(); ++age)
            if (auto* m = dynamic_cast<UndoRecVN_hv*>(members->at(age))) m->undoOper();
            else members->at(age)->undo();
        members->reverseList();
    }
    if (vnet) std::swap(vnet->tick, savedStamp);
}

namespace {
// The innermost group of the net still open (an operation of the net is
// running), or null: the newest open header on its undo list.
UndoRecBN_bn* OpenGroup(Bnet_bn* net) {
    if (!net) return nullptr;
    const UndoList& list = net->undoer.undos;
    for (int age = 0; age < list.num(); ++age)
        if (list.at(age)->status == OPEN_UNDO_GROUP) return static_cast<UndoRecBN_bn*>(list.at(age));
    return nullptr;
}
}  // namespace

UndoRecVN_hv* EnterVnUndo(UndoRecVN_hv* rec) {
    std::unique_ptr<UndoRecVN_hv> own(rec);
    Vnet_hv* vn = rec->vnet;
    if (!vn) return nullptr;
    vn->clearRedosAndExcessUndos(rec->getMemSize());
    if (!vn->recordsUndoNow()) return nullptr;
    // Made inside an operation of the net (a command that changes the
    // drawing along with the model): the record goes with that operation,
    // so that one undo takes back both.  Otherwise it is a step of its own.
    if (UndoRecBN_bn* group = OpenGroup(vn->bnet)) group->vnStuff.push(rec);
    else vn->undos.push(rec);
    return own.release();
}

void TouchVnet(Vnet_hv& vnet) {
    vnet.tick = NextTik_hv();
    vnet.latestTick = vnet.tick;
}

void SetVnodeDisplay(Vnode_hv& vnode, int form) {
    vnode.setNodeDisp(form);
}

// ---- The lists of a visual net ------------------------------------------------------

bool Vnet_hv::recordsUndoNow() const {
    return bnet && bnet->recordsUndo();
}

void Vnet_hv::undoDownTo(int64_t t) {
    while (!undos.empty() && undos.newest()->tick >= t) {
        auto* rec = static_cast<UndoRecVN_hv*>(undos.pop());
        try {
            rec->undoOper();
            redos.push(rec);
        } catch (...) {
            DeleteUndoRec(rec);
            throw;
        }
    }
}

void Vnet_hv::redoUpTo(int64_t t) {
    while (!redos.empty() && redos.newest()->tick <= t) {
        auto* rec = static_cast<UndoRecVN_hv*>(redos.pop());
        try {
            rec->undoOper();
            undos.push(rec);
        } catch (...) {
            DeleteUndoRec(rec);
            throw;
        }
    }
}

namespace {
// Runs the newest record of `from` and moves it to `to`; a record that
// throws is deleted with every other record of the net and its visual nets.
void RunNewest(Vnet_hv& vn, UndoList& from, UndoList& to, const char* verb) {
    auto* rec = static_cast<UndoRecVN_hv*>(from.pop());
    try {
        char buf[COMMAND_LABEL_LEN];
        RawPrintf_hv("%s %s.\n", verb, GetCommandLabel_hv(rec->code, buf));
        rec->undoOper();
        to.push(rec);
    } catch (...) {
        DeleteUndoRec(rec);
        if (vn.bnet) DiscardUndos(vn.bnet, MaxTik);
        else vn.discardOldUndosAndAllRedos(MaxTik);
        throw;
    }
}
}  // namespace

bool Vnet_hv::undoLastOp() {
    // The net and its visual nets share one time line.
    if (bnet && UndoLastOper(bnet, true)) return true;
    if (undos.empty()) {
        newerrbeep_hv(-2223, "cant UNDO because earlier states are not known, for >-net '%s'", netName());
        return false;
    }
    RunNewest(*this, undos, redos, "Undoing");
    return true;
}

bool Vnet_hv::redoOp() {
    if (bnet && RedoLastOper(bnet, true)) return true;
    if (redos.empty()) {
        newerrbeep_hv(-2224, "cant REDO because >-net is already up to date, for >-net '%s'", netName());
        return false;
    }
    RunNewest(*this, redos, undos, "Redoing");
    return true;
}

void Vnet_hv::discardOldUndosAndAllRedos(int64_t t) {
    UndoList::DeleteAllReverse(redos);
    while (!undos.empty() && undos.oldest()->tick <= t) DeleteUndoRec(undos.popBack());
}

void Vnet_hv::clearRedosAndExcessUndos(int64_t bytes) {
    // A drawing of a net: its steps are steps of the net's time line, under
    // the net's limits.
    if (bnet) {
        HookVisualDiscards(bnet);
        bnet->undoer.clearRedosAndExcessUndos(bytes);
        return;
    }
    int64_t cut = MaxTik;
    if (recordsUndoNow()) {
        cut = MinTik;
        const double over = (double)bytes + (double)undos.countMemory() - VNET_UNDO_MEMORY;
        const int64_t excess = over >= 9.2e18 ? INT64_MAX : over <= 0 ? 0 : (int64_t)over;
        if (excess > 0) {
            const int d = undos.determineDiscards(excess, VNET_KEEP_RECORDS);
            if (d != -1) cut = undos.at(d)->tick;
        }
    }
    discardOldUndosAndAllRedos(cut);
}

bool Vnet_hv::killUndoInfoCozCantUndo(int) {
    if (Ask_user_whether_to_proceed_if_cant_undo_cosmetic_pref_hv && recordsUndoNow() && !CantUndo_hv(0))
        return false;
    if (bnet) DiscardUndos(bnet, MaxTik);
    else discardOldUndosAndAllRedos(MaxTik);
    TouchVnet(*this);
    return true;
}

// ---- Record classes -------------------------------------------------------------

undo_vnetHideLinks::undo_vnetHideLinks(Vnet_hv* vn) : UndoRecVN_hv(800, vn), kept(vn->hideLinks) {
    memsize = 72;
}
void undo_vnetHideLinks::undo() {
    std::swap(vnet->hideLinks, kept);
}

undo_vnetShowLinkStrengths::undo_vnetShowLinkStrengths(Vnet_hv* vn)
    : UndoRecVN_hv(802, vn), kept(vn->showLinkStrengths) {
    memsize = 72;
}
void undo_vnetShowLinkStrengths::undo() {
    std::swap(vnet->showLinkStrengths, kept);
}

undo_vnetGridSpace::undo_vnetGridSpace(Vnet_hv* vn) : UndoRecVN_hv(404, vn), keptH(vn->gridH), keptV(vn->gridV) {
    memsize = (int64_t)sizeof(*this);
}
void undo_vnetGridSpace::undo() {
    std::swap(vnet->gridH, keptH);
    std::swap(vnet->gridV, keptV);
}

undo_vnetSetNodeLabeling::undo_vnetSetNodeLabeling(int code_, Vnet_hv* vn)
    : UndoRecVN_hv(code_, vn), kept(vn->labeling) {
    memsize = (int64_t)sizeof(*this);
}
void undo_vnetSetNodeLabeling::undo() {
    std::swap(vnet->labeling, kept);
    vnet->reformAllAndRedraw(true, true, 1);
}

undo_vnetSetFont::undo_vnetSetFont(int code_, Vnet_hv* vn, int slot_)
    : UndoRecVN_hv(code_, vn), kept(slot_ == VNET_LINK_FONT ? vn->linkFont : vn->nodeFont), slot(slot_) {
    for (Vnode_hv* v : vn->vnodes) centres.emplace_back(v, v->centre);
    memsize = (int64_t)sizeof(*this) + (int64_t)sizeof(centres[0]) * (int64_t)centres.capacity();
}
void undo_vnetSetFont::undo() {
    FontSpec_hv& current = slot == VNET_LINK_FONT ? vnet->linkFont : vnet->nodeFont;
    std::swap(current, kept);
    vnet->derivedTextSize = vnet->nodeFont.size * vnet->textScale / 10;
    vnet->max_link_width = (float)current.size * vnet->max_link_width10 / 10.0f;
    for (auto& [v, c] : centres) {
        const coord_hv now = v->centre;
        v->shiftBy(coord_hv(c.x - now.x, c.y - now.y));
        c = now;
    }
    vnet->reformAllAndRedraw(true, true, 0x4000);
}

namespace {
std::vector<std::pair<coord_hv, rect_hv>> SizesOf(const std::vector<Vnode_hv*>& vnodes) {
    std::vector<std::pair<coord_hv, rect_hv>> out;
    out.reserve(vnodes.size());
    for (const Vnode_hv* vn : vnodes) out.emplace_back(vn->size, vn->bounds);
    return out;
}
}  // namespace

undo_vnetSetNodeStyle::undo_vnetSetNodeStyle(int code_, Vnet_hv* vn, const std::vector<Vnode_hv*>& list)
    : UndoRecVN_hv(code_, vn), nodes(KeepEach<int>(list, [](Vnode_hv& v) { return v.dispForm; })),
      keptDefault(vn->dispForm), keptBounds(vn->bounds) {
    if (nodes.empty()) reshaped.assign(vn->vnodes.begin(), vn->vnodes.end());
    else
        for (const auto& [v, form] : nodes) reshaped.push_back(v);
    places = SaveNodeLinkPosns(reshaped);
    sizes = SizesOf(reshaped);
    memsize = (int64_t)sizeof(*this) + (int64_t)(sizeof(void*) + sizeof(int)) * (int64_t)nodes.capacity() +
              (int64_t)sizeof(void*) * (int64_t)reshaped.capacity() +
              (int64_t)sizeof(coord_hv) * (int64_t)places.capacity() +
              (int64_t)sizeof(sizes[0]) * (int64_t)sizes.capacity();
}
void undo_vnetSetNodeStyle::undo() {
    std::vector<coord_hv> now = SaveNodeLinkPosns(reshaped);
    std::vector<std::pair<coord_hv, rect_hv>> sizesNow = SizesOf(reshaped);
    const rect_hv boundsNow = vnet->bounds;
    if (nodes.empty()) {
        std::swap(vnet->dispForm, keptDefault);
        for (Vnode_hv* vn : vnet->vnodes) vn->deleteParts();
        vnet->reformAllAndRedraw(true, false, 0);
    } else {
        for (auto& [vn, form] : nodes) {
            const int current = vn->dispForm;
            SetVnodeDisplay(*vn, form);
            form = current;
        }
    }
    // The places and the drawing's size the reshaping changed go back too.
    vnet->bounds = keptBounds;
    keptBounds = boundsNow;
    const size_t n = std::min(reshaped.size(), places.size());
    for (size_t i = 0; i < n; ++i)
        reshaped[i]->shiftBy(coord_hv(places[i].x - reshaped[i]->centre.x, places[i].y - reshaped[i]->centre.y));
    for (size_t i = 0; i < reshaped.size() && i < sizes.size(); ++i) {
        reshaped[i]->size = sizes[i].first;
        reshaped[i]->bounds = sizes[i].second;
    }
    RestoreNodeLinkPosns(reshaped, places, reshaped.size());
    places.swap(now);
    sizes.swap(sizesNow);
}

undo_vnetSetNumStatesDisplayed::undo_vnetSetNumStatesDisplayed(Vnet_hv* vn, const std::vector<Vnode_hv*>& list)
    : UndoRecVN_hv(862, vn), nodes(KeepEach<int>(list, [](Vnode_hv& v) { return v.maxStates; })),
      keptDefault(vn->maxStates) {
    memsize = (int64_t)sizeof(*this) + (int64_t)(sizeof(void*) + sizeof(int)) * (int64_t)nodes.capacity();
}
void undo_vnetSetNumStatesDisplayed::undo() {
    if (nodes.empty()) {
        std::swap(vnet->maxStates, keptDefault);
        vnet->reformAllAndRedraw(true, true, 4);
        return;
    }
    for (auto& [vn, n] : nodes) {
        std::swap(vn->maxStates, n);
        SetVnodeDisplay(*vn, vn->dispForm);
    }
}

undo_vnodesSetFont::undo_vnodesSetFont(int code_, Vnet_hv* vn, const std::vector<Vnode_hv*>& list)
    : UndoRecVN_hv(code_, vn), nodes(KeepEach<FontSpec_hv>(list, [](Vnode_hv& v) { return v.font; })) {
    for (auto& [v, f] : nodes) centres.push_back(v->centre);
    memsize = (int64_t)sizeof(*this) + (int64_t)(2 * sizeof(void*) + sizeof(FontSpec_hv)) * (int64_t)nodes.capacity();
}
void undo_vnodesSetFont::undo() {
    for (size_t i = 0; i < nodes.size() && i < centres.size(); ++i) {
        auto& [vn, font] = nodes[i];
        const coord_hv now = vn->centre;
        std::swap(vn->font, font);
        vn->shiftBy(coord_hv(centres[i].x - now.x, centres[i].y - now.y));
        ReformVnode(*vn, 0x4000, true);
        centres[i] = now;
    }
}

namespace {

// The node's place, size and links, the links out of it (each once, a
// loop into the node counted with its own) and the drawing's size.
undo_vnodeChangeShape::Drawn TakeDrawn(const Vnode_hv& vn) {
    undo_vnodeChangeShape::Drawn d;
    d.centre = vn.centre;
    d.size = vn.size;
    d.bounds = vn.bounds;
    if (vn.vnet) d.drawing = vn.vnet->bounds;
    d.links.assign(vn.links.begin(), vn.links.end());
    const int ns = vn.getNumSuccs();
    for (int j = 0; j < ns; ++j) {
        Vnode_hv* child = vn.getNthSucc(j);
        if (!child || child == &vn || child->links.num() == 0) continue;
        int room[8];
        int count = 8;
        int* idx = child->getIndexesOfPred(&vn, room, &count);
        for (int k = 0; k < count; ++k)
            if (idx[k] >= 0 && idx[k] < child->links.num()) d.out.emplace_back(child, idx[k]);
        if (idx != room) delete[] idx;
    }
    // A child linked twice from the node is listed once per link.
    std::sort(d.out.begin(), d.out.end());
    d.out.erase(std::unique(d.out.begin(), d.out.end()), d.out.end());
    d.outLinks.reserve(d.out.size());
    d.outArrays.reserve(d.out.size());
    for (const auto& [child, i] : d.out) {
        d.outLinks.push_back(child->links[i]);
        d.outArrays.push_back(child->links.arr);
    }
    return d;
}

void PutDrawn(Vnode_hv& vn, undo_vnodeChangeShape::Drawn& d) {
    vn.centre = d.centre;
    vn.size = d.size;
    vn.bounds = d.bounds;
    if (vn.vnet) vn.vnet->bounds = d.drawing;
    // The node's link array holds as many links as it did (its elements
    // are not destroyed with it, so the points of those it drops go first).
    const int n = (int)d.links.size();
    for (int i = n; i < vn.links.num(); ++i) vn.links[i].path.freeArr();
    if (vn.links.num() > n) vn.links.N = n;
    for (int i = 0; i < n; ++i)
        if (i < vn.links.num()) SwapDrawnLinks(vn.links[i], d.links[(size_t)i]);
        else vn.links.add(d.links[(size_t)i]);
    for (size_t k = 0; k < d.out.size(); ++k) {
        auto& [child, i] = d.out[k];
        if (i < child->links.num()) SwapDrawnLinks(child->links[i], d.outLinks[k]);
    }
}

int64_t DrawnSize(const undo_vnodeChangeShape::Drawn& d) {
    int64_t n = (int64_t)sizeof(VnLink_hv) * (int64_t)(d.links.capacity() + d.outLinks.capacity()) +
                (int64_t)sizeof(d.out[0]) * (int64_t)d.out.capacity() +
                (int64_t)sizeof(void*) * (int64_t)d.outArrays.capacity();
    for (const VnLink_hv& l : d.links) n += (int64_t)sizeof(coord_hv) * l.path.capacity();
    for (const VnLink_hv& l : d.outLinks) n += (int64_t)sizeof(coord_hv) * l.path.capacity();
    return n;
}

}  // namespace

undo_vnodeChangeShape::undo_vnodeChangeShape(Vnode_hv& vn, int flags_, bool whole_, bool steps_)
    : UndoRecVN_hv(4050, vn.vnet), vnode(&vn), flags(flags_), whole(whole_), steps(steps_) {
    if (whole || steps) {
        kept = TakeDrawn(vn);
        // The change's own steps give back the node's links.
        if (!whole) kept.links.clear();
    } else {
        kept.centre = vn.centre;
    }
    memsize = (int64_t)sizeof(*this) + DrawnSize(kept);
}
void undo_vnodeChangeShape::undo() {
    // The exchange of stamps that follows changes nothing.
    if (!stamps && vnet) savedStamp = vnet->tick;
    if (!whole && steps) {
        // The steps run before this one gave back the node's links as they
        // were drawn on this side; reforming builds the parts for what the
        // node shows, and the place, size, links out of it and the drawing's
        // size go back to those kept, the node's own links to those the
        // steps gave back (laying them anew for a measured size need not
        // give what was drawn).
        // Reforming lays copies of the links, and the node keeps its own.
        Drawn now = TakeDrawn(*vnode);
        const int n = std::min((int)now.links.size(), vnode->links.num());
        for (int i = 0; i < n; ++i) SwapDrawnLinks(vnode->links[i], now.links[(size_t)i]);
        ReformVnode(*vnode, flags, true);
        for (int i = 0; i < n; ++i) SwapDrawnLinks(vnode->links[i], now.links[(size_t)i]);
        now.links.clear();
        vnode->centre = kept.centre;
        vnode->size = kept.size;
        vnode->bounds = kept.bounds;
        if (vnet) vnet->bounds = kept.drawing;
        // A child whose own link array the change exchanged too (its
        // parents changed with it) keeps the ends laid for it.
        for (size_t k = 0; k < kept.out.size(); ++k) {
            auto& [child, i] = kept.out[k];
            if (i < child->links.num() && k < kept.outArrays.size() && child->links.arr == kept.outArrays[k])
                SwapDrawnLinks(child->links[i], kept.outLinks[k]);
        }
        kept = std::move(now);
        return;
    }
    if (!whole) {
        std::swap(vnode->centre, kept.centre);
        ReformVnode(*vnode, flags, true);
        return;
    }
    // The parts are built anew for what the node shows now; the place,
    // size and links go back to those kept, exactly as they were drawn.
    Drawn now = TakeDrawn(*vnode);
    ReformVnode(*vnode, flags, true);
    PutDrawn(*vnode, kept);
    kept = std::move(now);
}

namespace {
std::vector<std::pair<Vnode_hv*, int>> ZOrderOf(const Vnet_hv* vn) {
    std::vector<std::pair<Vnode_hv*, int>> out;
    if (!vn) return out;
    out.reserve((size_t)vn->vnodes.num());
    for (Vnode_hv* v : vn->vnodes) out.emplace_back(v, v->height);
    return out;
}
// Puts back a saved z-order when it holds the very nodes the visual net
// holds now (nodes added or removed since are taken back by newer records
// first, so this only guards).
void RestoreZOrder(Vnet_hv* vn, const std::vector<std::pair<Vnode_hv*, int>>& z) {
    if (!vn || (int)z.size() != vn->vnodes.num()) return;
    for (const auto& [v, h] : z)
        if (std::find(vn->vnodes.begin(), vn->vnodes.end(), v) == vn->vnodes.end()) return;
    for (size_t i = 0; i < z.size(); ++i) {
        vn->vnodes[(int)i] = z[i].first;
        z[i].first->height = z[i].second;
    }
}
}  // namespace

undo_vnodesMove::undo_vnodesMove(int code_, Vnet_hv* vn, const std::vector<Vnode_hv*>& list)
    : UndoRecVN_hv(code_, vn), vnodes(list), kept(SaveNodeLinkPosns(list)), zorder(ZOrderOf(vn)), bounds(vn ? vn->bounds : rect_hv()) {
    memsize = (int64_t)sizeof(*this) + 8 * (int64_t)vnodes.capacity() + (int64_t)sizeof(coord_hv) * (int64_t)kept.capacity() +
              16 * (int64_t)zorder.capacity();
}
void undo_vnodesMove::undo() {
    std::vector<std::pair<Vnode_hv*, int>> zNow = ZOrderOf(vnet);
    RestoreZOrder(vnet, zorder);
    zorder.swap(zNow);
    std::vector<coord_hv> now = SaveNodeLinkPosns(vnodes);
    const size_t n = std::min(vnodes.size(), kept.size());
    for (size_t i = 0; i < n; ++i) {
        Vnode_hv* vn = vnodes[i];
        vn->shiftBy(coord_hv(kept[i].x - vn->centre.x, kept[i].y - vn->centre.y));
    }
    RestoreNodeLinkPosns(vnodes, kept, vnodes.size());
    kept.swap(now);
    if (vnet) std::swap(vnet->bounds, bounds);
}

undo_vnetDrawingSize::undo_vnetDrawingSize(int code_, Vnet_hv* vn) : UndoRecVN_hv(code_, vn), kept(vn->bounds) {
    memsize = (int64_t)sizeof(*this);
}
void undo_vnetDrawingSize::undo() {
    std::swap(vnet->bounds, kept);
}

void RecordDrawingSizes(Bnet_bn* net, int code) {
    if (!net) return;
    for (Vnet_hv* vn : net->vnets)
        if (vn) EnterVnUndo(new undo_vnetDrawingSize(code, vn));
}

undo_vnlinkMove::undo_vnlinkMove(int code_, Vnode_hv& vn, int index_)
    : UndoRecVN_hv(code_, vn.vnet), vnode(&vn), index(index_), kept(nullptr) {
    memsize = 172;
    kept = index >= 0 && index < vn.links.num() ? CopyLink(vn.links[index]) : new VnLink_hv;
}
undo_vnlinkMove::~undo_vnlinkMove() {
    delete kept;
}
void undo_vnlinkMove::undo() {
    // The node may have lost the link since (the record of that change is
    // newer and has been taken back first, so this only guards).
    if (index < 0 || index >= vnode->links.num()) return;
    SwapDrawnLinks(vnode->links[index], *kept);
}

undo_vnetNewNodeset::undo_vnetNewNodeset(int code_, Vnet_hv* vn, int pos, const NodesetStyle& st)
    : UndoRecVN_hv(code_, vn), position(pos), style(st) {
    memsize = 112;
}
void undo_vnetNewNodeset::undo() {
    vec_hv<NodesetStyle>& styles = vnet->nodesetStyles;
    if (code == 9000) {
        // Taken out again: the later styles move up by one.
        if (position >= 0 && position < styles.num()) {
            style = styles[position];
            styles.removeAt(position);
        }
        code = 9600;
        return;
    }
    if (position < 0 || position >= styles.num()) {
        // Appended at the end (the kept position, when it was one, is beyond
        // the list as it is now).
        styles.add(style);
        if (position >= 0) position = styles.num() - 1;
    } else {
        styles.add(styles[styles.num() - 1]);
        for (int i = styles.num() - 2; i > position; --i) styles[i] = styles[i - 1];
        styles[position] = style;
    }
    code = 9000;
}

undo_vnetAddRemoveNodes::undo_vnetAddRemoveNodes(int code_, Vnode_hv& vn)
    : UndoRecVN_hv(code_, vn.vnet), vnode(&vn) {
    memsize = (int64_t)sizeof(*this);
}
void undo_vnetAddRemoveNodes::undo() {
    NotRunRecord();
}

undo_vnetChangePreds::undo_vnetChangePreds(Vnode_hv& vn, const vec_hv<int>* ro, const vec_hv<int>* inv)
    : UndoRecVN_hv(5600, vn.vnet), vnode(&vn), reorder(ro), inverse(inv) {}
// The links a record holds are its own: their points go with it.
static void FreeHeldLinks(vec_hv<VnLink_hv>& links) {
    for (VnLink_hv& l : links) l.path.freeArr();
    links.freeArr();
}
undo_vnetChangePreds::~undo_vnetChangePreds() {
    FreeHeldLinks(links);
}
void undo_vnetChangePreds::undo() {
    NotRunRecord();
}

undo_vnetSwitchPreds::undo_vnetSwitchPreds(Vnode_hv& vn, int n) : UndoRecVN_hv(5700, vn.vnet), vnode(&vn), numPreds(n) {
    memsize = (int64_t)sizeof(*this) + (int64_t)(sizeof(VnLink_hv) + sizeof(void*)) * (n > 0 ? n : 0);
}
undo_vnetSwitchPreds::~undo_vnetSwitchPreds() {
    FreeHeldLinks(links);
}
void undo_vnetSwitchPreds::undo() {
    NotRunRecord();
}

undo_vnetMade::undo_vnetMade(int code_, Bnet_bn& net_, Vnet_hv* vn)
    : UndoRecBN_bn(code_, net_.undoer, &net_, nullptr), drawing(vn) {
    memsize = (int64_t)sizeof(*this);
}
undo_vnetMade::~undo_vnetMade() {
    if (!held || !drawing) return;
    // Its nodes are unhooked from the model nodes, which may be gone.
    for (Vnode_hv* v : drawing->vnodes) v->node = nullptr;
    for (Vnode_hv* v : drawing->removed_nodes) v->node = nullptr;
    delete drawing;
}
void undo_vnetMade::undo() {
    if (!drawing || !net) return;
    if (!held) {
        for (Vnode_hv* v : drawing->vnodes) v->unlinkFromReal();
        drawing->unlinkFromReal();
    } else {
        drawing->linkWithReal(nullptr, *net);
        for (Vnode_hv* v : drawing->vnodes) v->linkWithReal();
    }
    held = !held;
}

void ChangeVnodeMade(Bnode_bn& node, int code, const std::function<void(Vnode_hv&)>& change) {
    Bnet_bn* net = node.net;
    if (!net || net->vnets.num() > 0 || node.isStub()) {
        if (Vnode_hv* v = GetVnodeMake(node, nullptr, true)) change(*v);
        return;
    }
    UndoGroupScope group(&net->undoer, net, code);
    Vnode_hv* v = GetVnodeMake(node, nullptr, true);
    if (net->vnets.num() > 0) NewUndoRec<undo_vnetMade>(code, *net, net->vnets[0]);
    if (v) change(*v);
}

// ---- Saving and restoring positions -------------------------------------------------

std::vector<coord_hv> SaveNodeLinkPosns(const std::vector<Vnode_hv*>& vnodes) {
    VnodeList_hv list;
    for (Vnode_hv* vn : vnodes) list.add(vn);
    vec_hv<coord_hv> saved;
    SaveNodeLinkPosns(list, saved);
    return std::vector<coord_hv>(saved.begin(), saved.end());
}

void RestoreNodeLinkPosns(const std::vector<Vnode_hv*>& vnodes, const std::vector<coord_hv>& saved, size_t pos) {
    VnodeList_hv list;
    for (Vnode_hv* vn : vnodes) list.add(vn);
    vec_hv<coord_hv> kept;
    if (!saved.empty()) kept.add(saved.data(), (int)saved.size());
    const long long stamp = New_VN_Klabel_hv();
    list.setKlabel(stamp);
    int index = (int)pos;
    for (Vnode_hv* vn : vnodes)
        if (vn) RestoreVnodeLinkPosns(*vn, kept, stamp, index);
}

// ---- Visual operations ------------------------------------------------------------

void VnetSetHideLinks(Vnet_hv& vnet, bool hide) {
    if ((vnet.hideLinks != 0) == hide) return;
    NewVnUndoRec<undo_vnetHideLinks>(&vnet);
    vnet.hideLinks = hide ? 1 : 0;
    TouchVnet(vnet);
}

void VnetSetShowLinkStrengths(Vnet_hv& vnet, int show) {
    if (vnet.showLinkStrengths == show) return;
    NewVnUndoRec<undo_vnetShowLinkStrengths>(&vnet);
    vnet.showLinkStrengths = show;
    TouchVnet(vnet);
}

void VnetSetGridSpace(Vnet_hv& vnet, double h, double v) {
    if (vnet.gridH == h && vnet.gridV == v) return;
    NewVnUndoRec<undo_vnetGridSpace>(&vnet);
    vnet.gridH = h;
    vnet.gridV = v;
    TouchVnet(vnet);
}

void VnetSetNodeLabeling(Vnet_hv& vnet, int labeling) {
    if (vnet.labeling == labeling) return;
    const int code = 865 + 5 * std::clamp(labeling - 1, 0, 3);
    NewVnUndoRec<undo_vnetSetNodeLabeling>(code, &vnet);
    vnet.labeling = labeling;
    vnet.reformAllAndRedraw(true, true, 1);
    TouchVnet(vnet);
}

void VnetSetFont(Vnet_hv& vnet, int slot, const FontSpec_hv& font, int code) {
    NewVnUndoRec<undo_vnetSetFont>(code, &vnet, slot);
    FontSpec_hv& current = slot == VNET_LINK_FONT ? vnet.linkFont : vnet.nodeFont;
    current = font;
    vnet.derivedTextSize = vnet.nodeFont.size * vnet.textScale / 10;
    vnet.reformAllAndRedraw(true, true, 0x4000);
    TouchVnet(vnet);
}

void VnetSetNodeStyle(Vnet_hv& vnet, const std::vector<Vnode_hv*>& nodes, int form, int code) {
    NewVnUndoRec<undo_vnetSetNodeStyle>(code, &vnet, nodes);
    if (nodes.empty()) {
        vnet.dispForm = form;
        vnet.reformAllAndRedraw(true, true, 0);
    } else {
        for (Vnode_hv* vn : nodes)
            if (vn) SetVnodeDisplay(*vn, form);
    }
    TouchVnet(vnet);
}

void VnetSetNumStatesDisplayed(Vnet_hv& vnet, const std::vector<Vnode_hv*>& nodes, int maxStates) {
    NewVnUndoRec<undo_vnetSetNumStatesDisplayed>(&vnet, nodes);
    if (nodes.empty()) {
        vnet.maxStates = maxStates;
        vnet.reformAllAndRedraw(true, true, 4);
    } else {
        for (Vnode_hv* vn : nodes)
            if (vn) {
                vn->maxStates = maxStates;
                SetVnodeDisplay(*vn, vn->dispForm);
            }
    }
    TouchVnet(vnet);
}

void VnodesSetFont(Vnet_hv& vnet, const std::vector<Vnode_hv*>& nodes, const FontSpec_hv& font, int code) {
    NewVnUndoRec<undo_vnodesSetFont>(code, &vnet, nodes);
    for (Vnode_hv* vn : nodes)
        if (vn) {
            vn->font = font;
            ReformVnode(*vn, 0x4000, true);
        }
    TouchVnet(vnet);
}

void VnodesMove(Vnet_hv& vnet, const std::vector<Vnode_hv*>& nodes, coord_hv offset, int code) {
    if (nodes.empty() || (offset.x == 0 && offset.y == 0)) return;
    NewVnUndoRec<undo_vnodesMove>(code, &vnet, nodes);
    for (Vnode_hv* vn : nodes) vn->moveBy(offset, 0);
    TouchVnet(vnet);
}

void VnodeMoveTo(Vnode_hv& vnode, coord_hv target, int code) {
    Vnet_hv* vnet = vnode.vnet;
    if (!vnet) {
        vnode.moveTo(target);
        return;
    }
    // The record keeps the place and the drawing's size before the move, so
    // that one undo gives back both.
    std::unique_ptr<undo_vnodesMove> rec(new undo_vnodesMove(code, vnet, {&vnode}));
    const coord_hv was = vnode.centre;
    const rect_hv drawing = vnet->bounds;
    vnode.moveTo(target);
    TouchVnet(*vnet);
    if (vnode.centre == was && vnet->bounds == drawing) return;
    EnterVnUndo(rec.release());
}

void VnlinkMove(Vnode_hv& vnode, int index, const vec_hv<coord_hv>& path, int code) {
    if (!vnode.vnet || index < 0 || index >= vnode.links.num()) return;
    NewVnUndoRec<undo_vnlinkMove>(code, vnode, index);
    vnode.links[index].path = path;
    TouchVnet(*vnode.vnet);
}

void NoteNodesetStyleAdded(Vnet_hv& vnet, int position) {
    if (position < 0 || position >= vnet.nodesetStyles.num()) return;
    NewVnUndoRec<undo_vnetNewNodeset>(9000, &vnet, position, vnet.nodesetStyles[position]);
    TouchVnet(vnet);
}

void NoteNodesetStyleRemoved(Vnet_hv& vnet, int position) {
    if (position < 0 || position >= vnet.nodesetStyles.num()) return;
    NewVnUndoRec<undo_vnetNewNodeset>(9600, &vnet, position, vnet.nodesetStyles[position]);
    TouchVnet(vnet);
}
