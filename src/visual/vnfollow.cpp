// How the drawing follows the edits of the model: the services the model
// and the edits above it ask of visual nets through VisualHooks, and their
// registration at start-up.
#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/typed.h"
#include "editing/addnodes.h"
#include "editing/undo.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/visualhooks.h"
#include "visual/vnet.h"
#include "visual/vnhooks.h"
#include "visual/vnlayout.h"
#include "visual/vnsteps.h"
#include "visual/vnundo.h"

namespace {

// ---- Nodes added to a net and removed from it ---------------------------------------

// The visual records a node record keeps of its nodes' visual nodes.
std::vector<UndoRecVN_hv*> VisualSteps(UndoRecBN_bn& rec) {
    std::vector<UndoRecVN_hv*> out;
    for (int age = 0; age < rec.vnStuff.num(); ++age)
        if (rec.vnStuff.at(age)->code == UNDO_REMOVE_NODES_CODE || rec.vnStuff.at(age)->code == UNDO_ADD_NODES_CODE)
            out.push_back(static_cast<UndoRecVN_hv*>(rec.vnStuff.at(age)));
    return out;
}

// Runs `step` over the steps (newest first as kept) in that order or the
// reverse.  Each step exchanges the drawing's stamp with its own, so undoing
// must go back through the steps in the reverse order of doing them.
template <class Step>
void ReplayInOrder(std::vector<UndoRecVN_hv*>& steps, bool newestFirst, Step&& step) {
    if (newestFirst)
        for (UndoRecVN_hv*& s : steps) step(s);
    else
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) step(*it);
}

// The visual nodes of removed nodes leave their visual nets and selections
// (kept for undo): the first time with new records kept in `rec`, after
// that by replaying them.
void TakeOutVisual(UndoRecBN_bn& rec, const BndList_bn& nodes) {
    std::vector<UndoRecVN_hv*> steps = VisualSteps(rec);
    if (!steps.empty()) {
        // Undoing an addition goes newest first, redoing a removal oldest
        // first, so that the drawing's stamps come back in their chain.
        ReplayInOrder(steps, steps[0]->code == UNDO_ADD_NODES_CODE,
                      [](UndoRecVN_hv*& step) { RemoveNodes1_vn(nullptr, &step); });
        return;
    }
    for (Bnode_bn* node : nodes)
        for (Vnode_hv* vn : node->vns) {
            if (!vn || !vn->vnet) continue;
            UndoRecVN_hv* step = nullptr;
            RemoveNodes1_vn(vn, &step);
            if (!PushVNStuff(&rec, step)) delete step;
        }
}

// Newly added nodes get their drawings: a node that still has visual nodes
// (a copy its copier placed, a node coming back) has them put into their
// visual nets; any other node (but a disconnected one) gets a new visual
// node in every visual net of the net, placed by `style` around `point`
// (without a point, unplaced: the visual check places it).  With style 0,
// and in a visual net a reader is filling, the adder places its nodes
// itself, so nodes without visual nodes are left alone there.  The steps'
// records go into `rec`, whose undo replays them.
void DrawNewNodes(Bnet_bn& net, UndoRecBN_bn& rec, const BndList_bn& nodes, int style, const double* point) {
    if (net.vnets.num() == 0) return;
    const bool makeNew = style != 0;
    if (style < 0 || style > 6 || style == 2 || (style != 3 && !point)) style = 0;
    const coord_hv at = point ? coord_hv((int)std::clamp(point[0], -1.0, 16383.0),
                                         (int)std::clamp(point[1], -1.0, 16383.0))
                              : coord_hv(-1, -1);
    std::vector<Bnode_bn*> fresh;
    for (Bnode_bn* node : nodes) {
        if (!node || node->isStub()) continue;
        if (node->vns.num() == 0) {
            if (makeNew && node->kind != DISCONNECTED_NODE) fresh.push_back(node);
            continue;
        }
        for (Vnode_hv* vn : node->vns) {
            if (!vn || !vn->vnet) continue;
            UndoRecVN_hv* step = nullptr;
            AddNodesExist2_vn(vn, &step);
            if (!PushVNStuff(&rec, step)) delete step;
        }
    }
    const int n = (int)fresh.size();
    for (Vnet_hv* vnet : net.vnets) {
        if (!vnet || vnet->readerPlaces) continue;
        for (int i = 0; i < n; ++i) {
            UndoRecVN_hv* step = nullptr;
            AddNodesNew2_vn(*fresh[(size_t)i], *vnet, &step, LayoutNewNode(*vnet, style, at, i, n));
            if (!PushVNStuff(&rec, step)) delete step;
        }
    }
}

// The visual nodes come back into their visual nets, by their heights.
void PutBackVisual(UndoRecBN_bn& rec) {
    std::vector<UndoRecVN_hv*> steps = VisualSteps(rec);
    if (steps.empty()) return;
    // Undoing a removal goes newest first, redoing an addition oldest first.
    ReplayInOrder(steps, steps[0]->code == UNDO_REMOVE_NODES_CODE,
                  [](UndoRecVN_hv*& step) { AddNodesExist2_vn(nullptr, &step); });
}

// ---- Changes of parents ------------------------------------------------------------------

// Drawings that show the Markov net or the triangulation draw links that
// follow from the whole graph, not from one node's parent list: after a
// change of parents (made, undone or redone) every link of such a drawing
// is drawn anew.
void RedrawDerivedViews(const Bnode_bn& node) {
    if (!node.net) return;
    for (Vnet_hv* vn : node.net->vnets) {
        if (!vn || vn->view == 0) continue;
        FreeAllLinksOf(vn->vnodes);
        for (Vnode_hv* v : vn->vnodes)
            if (v) v->createLinksWhereMissing();
    }
}

// The visual nodes that follow a node's parents step by step: those of
// visual nets that show the net itself.
std::vector<Vnode_hv*> SteppedVnodes(const Bnode_bn& node) {
    std::vector<Vnode_hv*> out;
    for (Vnode_hv* vn : node.vns)
        if (vn && vn->vnet && vn->vnet->view == 0) out.push_back(vn);
    return out;
}

// Runs a step whose record the edit holds as a plain undo record: the
// record the step leaves goes back to `*rec`, also when the step throws.
template <class Step>
void WithStepRecord(UndoRec_hv** rec, Step&& step) {
    UndoRecVN_hv* r = static_cast<UndoRecVN_hv*>(*rec);
    try {
        step(&r);
    } catch (...) {
        *rec = r;
        throw;
    }
    *rec = r;
}

void ChangePredsBefore(Vnode_hv* vn, const vec_hv<int>* reorder, const vec_hv<int>* inverse, UndoRec_hv** rec) {
    WithStepRecord(rec, [&](UndoRecVN_hv** r) { ChangePreds1_vn(vn, reorder, inverse, r); });
}

void ChangePredsAfter(Vnode_hv* vn, const vec_hv<int>* reorder, const vec_hv<int>* inverse, UndoRec_hv** rec) {
    WithStepRecord(rec, [&](UndoRecVN_hv** r) { ChangePreds2_vn(vn, reorder, inverse, r); });
}

void SwitchPredsBefore(Vnode_hv* vn, const vec_hv<int>& codes, bool keepLinks, UndoRec_hv** rec) {
    WithStepRecord(rec, [&](UndoRecVN_hv** r) { SwitchPreds1_vn(vn, codes, keepLinks, r); });
}

void SwitchPredsAfter(Vnode_hv* vn, const vec_hv<int>& codes, bool keepLinks, UndoRec_hv** rec) {
    WithStepRecord(rec, [&](UndoRecVN_hv** r) { SwitchPreds2_vn(vn, codes, keepLinks, r, nullptr); });
}

// A visual node never measured yet (a reader's fresh node, left where the
// reader put it) has no shape to reform: it is measured when it is first
// laid out or checked.
void ReformShape(Vnode_hv& vn, UndoRec_hv** rec, int mask, bool noStamp) {
    if (!vn.vnet || vn.size.x < 0 || vn.size.y < 0) return;
    UndoRecVN_hv* sub = nullptr;
    ChangeNodeShape2_vn(&vn, rec ? &sub : nullptr, mask, false, noStamp);
    if (rec) *rec = sub;
}

void ShowAsShape(Bnode_bn& node, const Vnode_hv& beside) {
    if (beside.vnet)
        if (Vnode_hv* v = GetVnode(&node, beside.vnet)) v->setNodeDisp(SHAPE_NODEDISP);
}

// ---- Copies of nets and nodes -------------------------------------------------------------

void CopyVnet(const Bnet_bn& src, Bnet_bn& dest) {
    Vnet_hv* vn = new Vnet_hv(*src.vnets[0], nullptr);
    vn->bnet = &dest;
    dest.vnets.add(vn);
}

void CompleteCopiedVnet(const Bnet_bn& src, Bnet_bn& dest, bool links) {
    CheckVnet(*dest.vnets[0], 0, true, true, true);
    if (links) CopyDrawnLinks(src, dest);
}

// Copies are placed on the whole of the largest drawing; the drawing gets
// its size back after.
void OpenDrawing(Vnet_hv& vnet, rect_hv& oldBounds, coord_hv& oldSize) {
    // The drawing may grow to hold what is placed: its size is kept for the
    // undo of the operation placing it (inside that operation's step).
    EnterVnUndo(new undo_vnetDrawingSize(5000, &vnet));
    oldBounds = vnet.bounds;
    oldSize = vnet.drawSize();
    vnet.bounds = rect_hv{0, 0, MaxDrawCoord_hv, MaxDrawCoord_hv};
}

void CloseDrawing(Vnet_hv& vnet, const rect_hv& oldBounds, coord_hv oldSize, bool fit) {
    vnet.bounds = oldBounds;
    if (fit) vnet.adjustDrawingSizeToFit(oldSize);
    else vnet.changeDrawingSize(oldSize);
}

// Gives the copy a visual node in `vnet` where its source stands in the
// source net's first visual net (the source's display settings with it).
void PlaceCopy(Bnode_bn& copy, const Bnode_bn& src, Vnet_hv* vnet) {
    const Vnet_hv* from = src.net && src.net->vnets.num() > 0 ? src.net->vnets[0] : nullptr;
    const Vnode_hv* sv = from ? GetVnode(&src, from) : nullptr;
    Vnode_hv* vn = GetOrMakeVnode(&copy, vnet, sv ? sv->centre : coord_hv(100, 60));
    if (!sv) return;
    vn->size_fixed = sv->size_fixed;
    vn->font = sv->font;
    vn->dispForm = sv->dispForm;
    vn->maxStates = sv->maxStates;
    // A size of its own goes with the copy; any other is measured here, by
    // this drawing's display settings (which may show the node otherwise
    // than the source's do), as the node is measured when its text is read
    // back, so that its links are laid on the edges it will have there.
    if (sv->size_fixed) vn->size = sv->size;
    else vn->calcSize();
}

void MoveVnodeBy(Bnode_bn& node, Vnet_hv& vnet, coord_hv shift) {
    if (Vnode_hv* vn = GetVnode(&node, &vnet)) vn->moveBy(shift, 0);
}

// ---- Nets expanded into time slices ------------------------------------------------------

Vnet_hv* ExpandedVnet(const Bnet_bn& src, Bnet_bn& dest, int labeling) {
    if (src.vnets.num() == 0 || !src.vnets[0]) return nullptr;
    const Vnet_hv& from = *src.vnets[0];
    // The settings alone: the text the source's drawing was read from
    // describes the source's nodes, not the slices.
    Vnet_hv* vn = new Vnet_hv(&from, from.name ? NewStrCopy_hv(from.name) : nullptr);
    try {
        vn->tick = vn->latestTick = NextTik_hv();
        vn->labeling = labeling;
        for (int k = 0; k < NUM_VNODE_KINDS; ++k) vn->newnodemodel[k] = DefaultNewBVNode_hv(k);
        vn->linkWithReal(nullptr, dest);
    } catch (...) {
        delete vn;
        throw;
    }
    return vn;
}

void CarrySliceLinks(Bnode_bn& copy, const Bnode_bn& src, Vnet_hv& vnet) {
    const Vnet_hv* from = src.net && src.net->vnets.num() > 0 ? src.net->vnets[0] : nullptr;
    const Vnode_hv* sv = from ? GetVnode(&src, from) : nullptr;
    Vnode_hv* vn = GetVnode(&copy, &vnet);
    const int n = copy.preds.num();
    if (!sv || !vn || n != src.preds.num()) return;
    const coord_hv d(vn->centre.x - sv->centre.x, vn->centre.y - sv->centre.y);
    for (int i = 0; i < std::min(n, sv->links.num()); ++i) {
        const VnLink_hv& link = sv->links[i];
        // A straight link without a label is laid anew on the copy's nodes.
        if (!link.exists() || (!link.hasLabel && sv->hasLinkDefaultPath(i))) continue;
        // A link from another slice (a delayed one) spans other places than
        // the source's: it is laid anew too.
        const Vnode_hv* sp = src.preds[i] ? GetVnode(src.preds[i], from) : nullptr;
        const Vnode_hv* cp = copy.preds[i] ? GetVnode(copy.preds[i], &vnet) : nullptr;
        if (!sp || !cp || cp->centre.x - sp->centre.x != d.x || cp->centre.y - sp->centre.y != d.y) continue;
        while (vn->links.num() < n) vn->links.add(VnLink_hv{});
        VnLink_hv moved = link;
        ShiftLink(moved, d);
        vn->links[i] = moved;
    }
}

bool NodesExtent(const Bnet_bn& src, const BndList_bn& nodes, rect_hv& extent) {
    extent = rect_hv();
    if (src.vnets.num() == 0 || !src.vnets[0]) return false;
    VnodeList_hv drawn;
    for (const Bnode_bn* nd : nodes)
        if (Vnode_hv* v = GetVnode(nd, src.vnets[0])) drawn.add(v);
    if (drawn.num() == 0) return false;
    FindExtent(drawn, extent, false);
    return true;
}

// ---- New nets with a drawing ---------------------------------------------------------------

Bnet_bn* NewVisualNet(const char* name, bool expose) { return NewVBNet(name, false, expose); }

Bnet_bn* NewNetDocument(coord_hv size, Vnet_hv** vnet) {
    *vnet = NewBnetDocument_hv(false);
    ASSERT_hv(*vnet);
    (*vnet)->enlargeDrawingSize(size);
    return (*vnet)->getBnet();
}

// ---- Nodeset styles -------------------------------------------------------------------------

Vnet_hv* AsVnetOf(void* vis, const Bnet_bn* net) {
    if (!vis || !IsOfType(vis, VNET_TYPE)) return nullptr;
    Vnet_hv* vn = static_cast<Vnet_hv*>(vis);
    return vn->bnet == net ? vn : nullptr;
}

const NodesetStyle* NodesetStyleOf(const Bnet_bn& net, const char* name) {
    return FindStyleNamed(name, net.vnets[0]->nodesetStyles);
}

}  // namespace

void RegisterVisualHooks_hv() {
    VisualHooks_bn h;
    h.copyVnet = &CopyVnet;
    h.completeCopiedVnet = &CompleteCopiedVnet;
    h.removeVnets = &RemoveWindowsAndVnet;
    h.freeVnodes = static_cast<void (*)(Bnode_bn*)>(&FreeVnodes);
    h.relinkVnodes = &RelinkVnodes;
    h.vnodeMemUsed = [](const Vnode_hv& vn) { return vn.getMemUsed(); };
    h.addVnet = &AddVnet;
    h.noteVnetMade = [](Bnet_bn& net, int code) {
        if (net.vnets.num() > 0 && net.vnets[0]) (void)NewUndoRec<undo_vnetMade>(code, net, net.vnets[0]);
    };
    h.newVisualNet = &NewVisualNet;
    h.newNetDocument = &NewNetDocument;

    h.asVnetOf = &AsVnetOf;
    h.vnetOfVnode = [](const Vnode_hv& vn) { return vn.vnet; };
    h.vnetName = [](const Vnet_hv& vn) -> const char* { return vn.name; };
    h.setUniqueVnetName = [](Vnet_hv& vn) { vn.setUniqueName(nullptr); };
    h.checkVnet = &CheckVnet;
    h.checkVnode = [](Vnode_hv& vn, int disp, bool fix, bool complete) {
        bool needsLayout = false;   // a node without a place waits for its visual net's layout
        return CheckVnode(vn, 1, disp, fix, complete, needsLayout);
    };
    h.vnodeCentre = [](const Vnode_hv& vn) { return vn.centre; };

    h.defaultNewNodesetStyle = &DefaultNewNodesetStyle;
    h.nodesetStyleOf = &NodesetStyleOf;
    h.addNodesetStyle = &AddNodeset_vn;
    h.removeNodesetStyle = &RemoveNodeset_vn;
    h.renameNodesetStyle = [](Vnet_hv& vn, const char* newName, const char* oldName) {
        (void)vn.setNodesetName(newName, oldName);
    };
    h.listNodesetStyles = [](const Vnet_hv& vn, bool includeBuiltin, vec_hv<const char*>& names) {
        vn.getAllNodesets(includeBuiltin, names);
    };
    h.setNodesetColor = [](const char* name, int colour, Bnet_bn* net) {
        return SetNodesetColor_ibn(name, colour, net, nullptr);
    };
    h.reorderNodesets = &ReorderNodesets_ibn;

    h.takeOutVisual = &TakeOutVisual;
    h.drawNewNodes = &DrawNewNodes;
    h.putBackVisual = &PutBackVisual;
    h.kindChanged = &FixVisForKindChange;
    h.redrawDerivedViews = &RedrawDerivedViews;
    h.steppedVnodes = &SteppedVnodes;
    h.changePreds1 = &ChangePredsBefore;
    h.changePreds2 = &ChangePredsAfter;
    h.switchPreds1 = &SwitchPredsBefore;
    h.switchPreds2 = &SwitchPredsAfter;
    h.reformShape = &ReformShape;
    h.showAsShape = &ShowAsShape;

    h.undoList = [](Vnet_hv& vn, bool redo) { return redo ? &vn.redos : &vn.undos; };
    h.undoDownTo = [](Vnet_hv& vn, int64_t tick) { vn.undoDownTo(tick); };
    h.discardUndos = [](Vnet_hv& vn, int64_t tick) { vn.discardOldUndosAndAllRedos(tick); };

    h.vnetStamp = [](const Vnet_hv& vn) { return vn.tick; };
    h.setVnetStamp = [](Vnet_hv& vn, int64_t stamp) { vn.tick = stamp; };
    h.openDrawing = &OpenDrawing;
    h.closeDrawing = &CloseDrawing;
    h.findExtent = [](const Vnet_hv& vn, rect_hv& extent) { vn.findExtent(extent); };
    h.placeCopy = &PlaceCopy;
    h.moveVnodeBy = &MoveVnodeBy;

    h.expandedVnet = &ExpandedVnet;
    h.carrySliceLinks = &CarrySliceLinks;
    h.nodesExtent = &NodesExtent;
    h.gridMove = [](const Vnet_hv& vn, coord_hv d) { return vn.GridMove(d); };
    h.enlargeDrawing = [](Vnet_hv& vn, coord_hv size) { vn.enlargeDrawingSize(size); };

    h.layoutAsTAN = &LayoutAsTAN;
    // Every environment registers the same services: a later registration
    // leaves the table alone, since nets on other threads may be reading it.
    if (VisualHooks.copyVnet != h.copyVnet) VisualHooks = h;
}
