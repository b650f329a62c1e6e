// Selection, moves, alignment, spreading and snapping of visual nodes.
//
// A visual net selects nodes or links, never both.  Group moves stamp the
// moved nodes with one fresh visual label, so that a link between two moved
// nodes shifts whole instead of being laid anew.  The commands that move
// nodes push their undo record before they move anything.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "model/bnode.h"
#include "visual/vnedit.h"
#include "visual/vnlayout.h"
#include "visual/vnundo.h"

// Changes which nodes or links of a visual net are selected and where its nodes lie. The commands
// beginning with Do wrap a worker between pushing an undo record and touching the net; the workers
// push no record themselves. Node shifts are usually cut to the drawing's bounds, then possibly
// rounded to the grid, and the shift really applied is the one passed on to the links. Two pieces
// of state on the objects steer this: the net's gridSnap switch, which some commands set for their
// own duration, and the nodes' klabel, where a fresh label marks membership of a group until the
// node is stamped again.
bool Move_to_grid_pref_hv = true;
bool Nudging_uses_grid_pref_hv = true;

namespace {

std::vector<Vnode_hv*> ToVector(const VnodeList_hv& list) { return std::vector<Vnode_hv*>(list.begin(), list.end()); }

void CheckSelectionInvariant(const Vnet_hv& vn) {
    ASSERT_hv(vn.selectnodes.num() == 0 || vn.selectlinks.num() == 0);
}

// Sets the grid switch for the life of the object, putting it back on every
// way out.
class GridSwitch {
    Vnet_hv& vn_;
    bool saved_;
public:
    GridSwitch(Vnet_hv& vn, bool on) : vn_(vn), saved_(vn.gridSnap) { vn.gridSnap = on; }
    ~GridSwitch() { vn_.gridSnap = saved_; }
    GridSwitch(const GridSwitch&) = delete;
    GridSwitch& operator=(const GridSwitch&) = delete;
};

// Halves round upward, not away from zero: 2.5 gives 3 and -2.5 gives -2. The range is asserted
// before the cast because converting an out-of-range double to int is undefined.
int NearestInt(double v) {
    const double r = std::floor(v + 0.5);
    ASSERT_hv(r >= INT_MIN);
    ASSERT_hv(r <= INT_MAX);
    return (int)r;
}

// Truncation toward zero of a target coordinate, kept in the int range; a
// NaN (a step or spacing that is not a number) moves nothing.
int TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v <= INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return (int)v;
}

bool Holds(const VnodeList_hv& list, const Vnode_hv* vn) {
    return std::find(list.begin(), list.end(), vn) != list.end();
}

coord_hv Sub(coord_hv a, coord_hv b) { return coord_hv(a.x - b.x, a.y - b.y); }

}  // namespace

// ---- Node selection -----------------------------------------------------------------

void Vnet_hv::selectJustNodes(VnodeList_hv& list) {
    // The caller's array is taken over rather than copied, so the caller must not count on its
    // list afterwards. It must not be selectnodes itself, which is freed before the exchange.
    deselectAll();
    selectnodes.freeArr();
    std::swap(selectnodes.arr, list.arr);
    std::swap(selectnodes.N, list.N);
    std::swap(selectnodes.cap, list.cap);
}

void Vnet_hv::selectAlsoNodes(const VnodeList_hv& list) {
    if (list.num() == 0) return;
    // Stays behind the empty-list test, so that adding nothing leaves a link selection alone.
    selectlinks.clear();
    // Both branches drop nulls and duplicates: adding B, C, null, C to a selection of A, B gives
    // A, B, C.
    if (selectnodes.num() > 0) {
        for (Vnode_hv* vn : list)
            if (vn && !Holds(selectnodes, vn)) selectnodes.add(vn);
    } else {
        VnodeList_hv copy;
        for (Vnode_hv* vn : list)
            if (vn && !Holds(copy, vn)) copy.add(vn);
        selectJustNodes(copy);
    }
    CheckSelectionInvariant(*this);
}

void Vnet_hv::selectAllNodes() {
    const VnodeList_hv all = vnodes;
    selectAlsoNodes(all);
}

void Vnet_hv::invertNodeSelection() {
    // Stamping the selected nodes turns the membership test into one label comparison per node
    // instead of a search. With no node selected, none carries the label and all nodes become
    // selected.
    const long long label = New_VN_Klabel_hv();
    selectnodes.setKlabel(label);
    VnodeList_hv rest;
    for (Vnode_hv* vn : vnodes)
        if (vn->klabel != label) rest.add(vn);
    selectJustNodes(rest);
}

void Vnet_hv::restoreSelection(VnodeList_hv& nodes, VnLinkSpecList_hv& links) {
    // Links win when both lists are filled, and the nodes are then ignored. Two empty lists clear
    // the selection. The list used is consumed.
    if (links.num() == 0) {
        selectJustNodes(nodes);
    } else {
        deselectAll();
        SelectJustLinks(*this, links);
    }
}

// Makes no check for a node that is already selected; a caller who can't rule that out should use
// selectAlsoNodes.
void Vnode_hv::selectFast() {
    if (!vnet) return;
    vnet->selectlinks.clear();
    vnet->selectnodes.add(this);
}

void Vnode_hv::deselectFast() {
    if (vnet) vnet->selectnodes.removeOne(this);
}

// ---- Link selection -----------------------------------------------------------------

void SelectJustLinks(Vnet_hv& vn, VnLinkSpecList_hv& list) {
    vn.deselectAll();
    vn.selectlinks.freeArr();
    std::swap(vn.selectlinks.arr, list.arr);
    std::swap(vn.selectlinks.N, list.N);
    std::swap(vn.selectlinks.cap, list.cap);
}

void SelectLink(VnLinkSpec_hv link) {
    if (!link.node || !link.node->vnet) return;
    Vnet_hv& vn = *link.node->vnet;
    vn.selectnodes.clear();
    vn.selectlinks.add(link);
}

void SelectAlsoLinks(Vnet_hv& vn, const VnLinkSpecList_hv& list) {
    if (list.num() == 0) return;
    vn.selectnodes.clear();
    if (vn.selectlinks.num() > 0) {
        for (const VnLinkSpec_hv& l : list) SelectLink(l);
    } else {
        // SelectJustLinks empties the list it is given, so a copy is sacrificed in place of the
        // caller's constant one.
        VnLinkSpecList_hv copy = list;
        SelectJustLinks(vn, copy);
    }
}

void DeselectLink(VnLinkSpec_hv link) {
    if (!link.node || !link.node->vnet) return;
    VnLinkSpecList_hv& sel = link.node->vnet->selectlinks;
    // A link is identified by its node together with its index there. Only the first match goes,
    // and the loop ends at once because removal shifts the later entries.
    for (int k = 0; k < sel.num(); ++k)
        if (sel[k].node == link.node && sel[k].index == link.index) {
            sel.removeAt(k);
            return;
        }
}

// ---- Moves --------------------------------------------------------------------------

coord_hv Vnet_hv::LimitShiftGrid(coord_hv shift, const rect_hv& r) const {
    rect_hv area = bounds;
    // Rounding to a grid point can move a centre by up to half a spacing, so the permitted area
    // shrinks by that much on each side beforehand. A gridH of 25 takes 12 off the left and right:
    // 0 to 1000 becomes 12 to 988. A spacing that is not finite takes nothing.
    if (Move_to_grid_pref_hv && gridSnap) {
        const int hx = std::isfinite(gridH) ? TruncToInt(gridH / 2) : 0;
        const int hy = std::isfinite(gridV) ? TruncToInt(gridV / 2) : 0;
        area = rect_hv(area.left + hx, area.top + hy, area.right - hx, area.bottom - hy);
    }
    return r.calcLimitedShiftToKeepInBounds(shift, area);
}

// Shifts the node alone and returns the shift applied; moving the links is left to the caller.
// Mode 0 respects only the bounds. Mode 2 also rounds to the grid whenever the net's grid is on,
// while mode 1 does so only if the limits altered the shift. Without a net the shift is applied as
// given.
coord_hv Vnode_hv::shiftBounded(coord_hv shift, int gridMode) {
    if (!vnet) {
        shiftBy(shift);
        return shift;
    }
    const rect_hv b = getRect();
    coord_hv d;
    if (gridMode == 0) {
        d = b.calcLimitedShiftToKeepInBounds(shift, vnet->bounds);
    } else {
        d = vnet->LimitShiftGrid(shift, b);
        if (vnet->gridSnap && (gridMode == 2 || !(d == shift))) {
            if (Move_to_grid_pref_hv) {
                // Here the resulting centre is put on the grid, so an off-grid node gets a
                // corrected shift: from 103, a shift of 10 aims at 113, and if the closest point
                // is 120 the shift becomes 17.
                const coord_hv target(centre.x + d.x, centre.y + d.y);
                d = Sub(vnet->getClosestGridPoint(target), centre);
            } else {
                d = vnet->GridMove(d);
            }
        }
    }
    shiftBy(d);
    return d;
}

coord_hv Vnode_hv::moveBy(coord_hv shift, int gridMode) {
    const coord_hv d = shiftBounded(shift, gridMode);
    // The label is new for this node alone, so no neighbour shares it and no link counts as having
    // both ends moved.
    klabel = New_VN_Klabel_hv();
    shiftLinks(d, klabel);
    return d;
}

// All nodes must belong to the net of the first one. The group gets a single common shift, limited
// by the extent of its nodes and links together, so relative positions survive; the grid rounds
// that shift and not each centre.
coord_hv MoveNodes_vn(const VnodeList_hv& list, coord_hv shift, int gridMode) {
    if (list.num() == 0) return shift;
    if (list.num() == 1) return list[0]->moveBy(shift, gridMode);
    Vnet_hv* vn = list[0]->vnet;
    const long long label = New_VN_Klabel_hv();
    list.setKlabel(label);
    rect_hv r;
    FindExtent(list, r, false);
    FindExtentOfLinks(list, r, label, true);
    coord_hv d = shift;
    if (vn) {
        if (gridMode == 0) {
            d = r.calcLimitedShiftToKeepInBounds(shift, vn->bounds);
        } else {
            d = vn->LimitShiftGrid(shift, r);
            if (gridMode == 2 || !(d == shift)) d = vn->GridMove(d);
        }
    }
    // Every node is shifted before any link, so that shiftLinks finds both ends of a link at their
    // final places.
    for (Vnode_hv* v : list) v->shiftBy(d);
    for (Vnode_hv* v : list) v->shiftLinks(d, label);
    return d;
}

void DoMovePosn(const VnodeList_hv& list, coord_hv shift) {
    if (list.num() == 0 || !list[0]->vnet) return;
    Vnet_hv& vn = *list[0]->vnet;
    NewVnUndoRec<undo_vnodesMove>(6000, &vn, ToVector(list));
    // Mode 1 leaves a shift that fits the bounds exactly as asked, which matters to
    // nudgeSelection, since it has already done its own grid rounding.
    MoveNodes_vn(list, shift, 1);
    MoveNodesToFront(list, true);
    TouchVnet(vn);
}

void Vnet_hv::nudgeSelection(dcoord_hv steps) {
    if (selectnodes.num() == 0) return;
    const coord_hv c = selectnodes[0]->centre;
    coord_hv offset;
    // With the grid in use a step is one grid spacing, otherwise one drawing unit. The first
    // selected node determines the offset for the whole selection.
    if (Nudging_uses_grid_pref_hv && gridSnap) {
        const coord_hv by(TruncToInt(steps.x * gridH), TruncToInt(steps.y * gridV));
        if (Move_to_grid_pref_hv) {
            const coord_hv p = getClosestGridPoint(coord_hv(c.x + by.x, c.y + by.y));
            // An axis without a step keeps offset 0, so nudging an off-grid node sideways doesn't
            // also make it hop vertically.
            offset = coord_hv(steps.x != 0 ? p.x - c.x : 0, steps.y != 0 ? p.y - c.y : 0);
        } else {
            offset = by;
        }
    } else {
        offset = coord_hv(TruncToInt(steps.x), TruncToInt(steps.y));
    }
    const VnodeList_hv list = selectnodes;
    DoMovePosn(list, offset);
}

// ---- Alignment and equal spacing ------------------------------------------------------

namespace {

// The coordinate a node is aligned or spaced by along one axis: `x` picks
// the axis, `way` the centre (1), near edge (2, 4) or far edge (3 and others).
int EdgeOf(const Vnode_hv& vn, bool x, int way) {
    if (way == 1) return x ? vn.centre.x : vn.centre.y;
    if (way == 2 || way == 4) return x ? vn.bounds.left : vn.bounds.top;
    return x ? vn.bounds.right : vn.bounds.bottom;
}

void MoveAlong(Vnode_hv& vn, bool x, int by) {
    // A node already in place is left alone, even off the grid. Others are rounded when the grid
    // is on, so they may land beside the exact target.
    if (by == 0) return;
    const int mode = vn.vnet && vn.vnet->gridSnap ? 2 : 0;
    vn.moveBy(x ? coord_hv(by, 0) : coord_hv(0, by), mode);
}

}  // namespace

void AlignNodes(const VnodeList_hv& list, bool row, int align, int space) {
    const int n = list.num();
    if (n < 2) return;
    // A column lines up x and spaces along y; a row the other way round.
    const bool alignX = !row;
    if (align != 0) {
        // Far edges line up on the largest value, everything else on the smallest, centres
        // included. Left edges at 40, 10 and 25 with align 2 give target 10 and moves of -30, 0
        // and -15.
        int target = EdgeOf(*list[0], alignX, align);
        for (const Vnode_hv* vn : list) {
            const int v = EdgeOf(*vn, alignX, align);
            if (align == 3) target = std::max(target, v);
            else target = std::min(target, v);
        }
        for (Vnode_hv* vn : list) MoveAlong(*vn, alignX, target - EdgeOf(*vn, alignX, align));
    }
    if (space == 0 || n < 3) return;
    const bool spaceX = row;
    // Sorting a copy keeps the caller's order. The two outermost nodes stay put and only those
    // between them move, hence the need for three.
    VnodeList_hv sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), [spaceX](const Vnode_hv* a, const Vnode_hv* b) {
        return spaceX ? a->centre.x < b->centre.x : a->centre.y < b->centre.y;
    });
    const Vnode_hv& first = *sorted[0];
    const Vnode_hv& last = *sorted[n - 1];
    if (space == 4) {
        const auto sizeOf = [spaceX](const Vnode_hv& vn) {
            const int s = spaceX ? vn.size.x : vn.size.y;
            return s < 0 ? (spaceX ? 40 : 20) : s;
        };
        double total = 0;
        for (const Vnode_hv* vn : sorted) total += sizeOf(*vn);
        const double nearFirst = EdgeOf(first, spaceX, 2);
        // Equalises the gaps between nodes rather than their positions. Widths 20, 40 and 30
        // spanning 0 to 150 leave 60 for two gaps, so the middle node starts at 30 + 0 + 20 = 50.
        // If the sizes exceed the span, the gap is negative and the nodes overlap evenly.
        const double gap = ((EdgeOf(last, spaceX, 3) - nearFirst) - total) / (n - 1);
        double before = sizeOf(first);
        for (int i = 1; i <= n - 2; ++i) {
            Vnode_hv& vn = *sorted[i];
            const int target = TruncToInt(i * gap + nearFirst + before);
            MoveAlong(vn, spaceX, target - EdgeOf(vn, spaceX, 2));
            before += sizeOf(vn);
        }
        return;
    }
    const int way = space == 1 || space == 2 ? space : 3;
    const double start = EdgeOf(first, spaceX, way), end = EdgeOf(last, spaceX, way);
    // Each target is computed from the start, so truncation doesn't accumulate: five nodes from 0
    // to 100 put the inner ones at 25, 50 and 75.
    const double step = (end - start) / (n - 1);
    for (int i = 1; i <= n - 2; ++i) {
        Vnode_hv& vn = *sorted[i];
        MoveAlong(vn, spaceX, TruncToInt(i * step + start) - EdgeOf(vn, spaceX, way));
    }
}

void DoAlignNodes(const VnodeList_hv& list, bool row, int align, int space, bool useGrid, int code) {
    if (list.num() < 2 || !list[0]->vnet) return;
    Vnet_hv& vn = *list[0]->vnet;
    // MoveAlong reads this switch to choose its grid mode, so it must be set before AlignNodes
    // runs.
    GridSwitch grid(vn, useGrid);
    NewVnUndoRec<undo_vnodesMove>(code, &vn, ToVector(list));
    AlignNodes(list, row, align, space);
    TouchVnet(vn);
}

// ---- Spreading and snapping -------------------------------------------------------------

void SpreadOut(const VnodeList_hv& list, dcoord_hv factor, bool fromCorner, bool cornerOfNodes) {
    if ((factor.x == 1 && factor.y == 1) || list.num() == 0 || !list[0]->vnet) return;
    Vnet_hv& vn = *list[0]->vnet;
    rect_hv r;
    FindExtentOfCenters(list, r);
    // The point that stays fixed: the drawing's origin, unless the middle or the top left corner
    // of the nodes' centres is chosen below.
    coord_hv o(0, 0);
    if (!fromCorner) o = coord_hv((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    else if (cornerOfNodes) o = coord_hv(r.left, r.top);
    const double w = (double)r.right - o.x, h = (double)r.bottom - o.y;
    const double wantX = std::floor(w * factor.x + 0.5) + o.x + 150;
    const double wantY = std::floor(h * factor.y + 0.5) + o.y + 150;
    // The drawing must grow before the nodes move, since moveBy would otherwise cut their shifts
    // at the old bounds. From origin 0, a rightmost centre at 400 with factor 2 asks for 800 + 150
    // = 950.
    vn.enlargeDrawingSize(coord_hv(TruncToInt(std::min<double>(wantX, MaxDrawCoord_hv)),
                                   TruncToInt(std::min<double>(wantY, MaxDrawCoord_hv))));
    const long long label = New_VN_Klabel_hv();
    list.setKlabel(label);
    // Links between two listed nodes are scaled in a pass of their own, because moveBy gives each
    // node a new klabel and would spoil the comparison with the shared label.
    for (Vnode_hv* v : list) {
        const int n = std::min(v->links.num(), v->getNumPreds());
        for (int i = 0; i < n; ++i) {
            if (v->isDisconn(i)) continue;
            const Vnode_hv* p = v->getNthPred(i);
            if (p && p->klabel == label) MagnifyLink(*v, i, factor, o);
        }
    }
    for (Vnode_hv* v : list) {
        const coord_hv c = v->centre;
        // Only the difference is passed: a centre at 300 with origin 100 and factor 1.5 shifts by
        // 200 * 0.5 = 100, to 400.
        v->moveBy(coord_hv(NearestInt(((double)c.x - o.x) * (factor.x - 1)),
                           NearestInt(((double)c.y - o.y) * (factor.y - 1))),
                  2);
    }
}

void DoSpreadOut(const VnodeList_hv& list, dcoord_hv factor, bool fromCorner, bool cornerOfNodes) {
    if (list.num() == 0 || !list[0]->vnet) return;
    Vnet_hv& vn = *list[0]->vnet;
    NewVnUndoRec<undo_vnodesMove>(440, &vn, ToVector(list));
    SpreadOut(list, factor, fromCorner, cornerOfNodes);
    TouchVnet(vn);
}

void Vnet_hv::snapToGrid(const VnodeList_hv& list) {
    // Holds for the whole snap whatever the net's own setting, which returns on exit.
    GridSwitch grid(*this, true);
    const long long label = New_VN_Klabel_hv();
    list.setKlabel(label);
    int moved = 0, left = 0;
    for (Vnode_hv* v : list) {
        const coord_hv p = getClosestGridPoint(v->centre);
        if (p == v->centre) {
            ++left;
        } else {
            v->shiftBy(Sub(p, v->centre));
            ++moved;
        }
    }
    // Links follow once all nodes are in place, including those of nodes that didn't have to move.
    for (Vnode_hv* v : list)
        for (int i = 0; i < v->links.num(); ++i) SnapLinkToGrid(*v, i, label);
    Printf_hv("%d >-node-s moved to grid (%d already in place).\n", moved, left);
}

void DoSnapToGrid(const VnodeList_hv& list) {
    if (list.num() == 0 || !list[0]->vnet) return;
    Vnet_hv& vn = *list[0]->vnet;
    NewVnUndoRec<undo_vnodesMove>(402, &vn, ToVector(list));
    vn.snapToGrid(list);
    TouchVnet(vn);
}

void Vnet_hv::queryAndSetGridSize() {
    NewVnUndoRec<undo_vnetGridSpace>(this);
    double h = gridH;
    // A true result means no new value: here it ends the command without asking for the vertical
    // spacing, whereas at the second question the horizontal one already set is kept.
    if (AskNumber_hv(h, nullptr, 0.01, bounds.width() / 2.0, false, "Enter horizontal grid spacing:")) return;
    gridH = h;
    double v = gridV;
    if (!AskNumber_hv(v, nullptr, 0.01, bounds.height() / 2.0, false, "Enter vertical grid spacing:")) gridV = v;
    TouchVnet(*this);
}
