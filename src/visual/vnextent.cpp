// Sizes and places of visual nodes, the grid, extents of node groups and
// the node under a point.  Every node stays inside the drawing, which never
// exceeds 16383 units on a side.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/errors.h"
#include "model/bnode.h"
#include "visual/vnet.h"
#include "visual/vnparts.h"

namespace {

// The size used where a node's is automatic and not yet known.
constexpr coord_hv FALLBACK_SIZE{40, 20};

coord_hv KnownSize(const Vnode_hv& vn) {
    return coord_hv(vn.size.x < 0 ? FALLBACK_SIZE.x : vn.size.x, vn.size.y < 0 ? FALLBACK_SIZE.y : vn.size.y);
}

// A spacing the grid can round to: a number above 0 and at most the
// drawing's size (anything else, as a damaged file may give, leaves points
// where they are).
bool UsableSpacing(double g) { return std::isfinite(g) && g > 0 && g <= MaxDrawCoord_hv; }

int ClampToInt(double v) {
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return (int)v;
}

// int(int((v + sign x int(g/2)) / g) x g), with the sign of v (halves away
// from zero) or +1 (halves up), in double so that no step overflows.
int GridRound(int v, double g, bool halfAway) {
    const long long half = (long long)(g * 0.5);
    const long long sign = halfAway ? (v < 0 ? -1 : v > 0 ? 1 : 0) : 1;
    const int steps = ClampToInt(std::trunc((double)((long long)v + sign * half) / g));
    return ClampToInt(std::trunc(steps * g));
}

}  // namespace

void Vnode_hv::calcSize() {
    if (!size_fixed) {
        const int form = getDispForm();
        coord_hv s = getPartSize(form);
        if (s.x < 0) s = form == ABSENT_NODEDISP || form == POINT_NODEDISP ? coord_hv(2, 2) : coord_hv(16, 16);
        // A label longer than the largest drawing (a long title) is cut to
        // it: no node outgrows the drawing it stands in.
        size = coord_hv(std::min(s.x, MaxDrawCoord_hv), std::min(s.y, MaxDrawCoord_hv));
    }
    if (vnet) vnet->enlargeDrawingSize(size);
}

coord_hv Vnode_hv::updateBounds_() {
    if (size.x < 0 || size.y < 0) calcSize();
    bounds.setFromCenterSize(centre, KnownSize(*this));
    if (vnet) {
        const rect_hv before = bounds;
        bounds.moveToTryFit(vnet->bounds);
        if (!(bounds == before)) {
            centre.x += bounds.left - before.left;
            centre.y += bounds.top - before.top;
            bounds.setFromCenterSize(centre, KnownSize(*this));
        }
    }
    return coord_hv(bounds.right, bounds.bottom);
}

void Vnode_hv::resize() {
    calcSize();
    updateBounds_();
}

rect_hv GetBoundsIncludingSelfLinks(Vnode_hv& vn) {
    vn.updateBounds_();
    rect_hv r = vn.bounds;
    const Bnode_bn* self = vn.getBnode();
    for (int i = 0; i < vn.links.num(); ++i) {
        const VnLink_hv& link = vn.links[i];
        if (!link.exists()) continue;
        const bool own = vn.vnet && vn.vnet->view == 0 && self && i < self->preds.num() && self->preds[i] == self;
        if (!own && !vn.isDisconn(i)) continue;
        if (link.bounds.left == -1) vn.updateLinkBounds(i);
        r.expandToInclude(link.bounds);
    }
    return r;
}

void Vnode_hv::moveTo(coord_hv target) {
    const coord_hv s = KnownSize(*this);
    const int hw = (s.x + 1) / 2, hh = (s.y + 1) / 2;
    target.x = std::clamp(target.x, MaxDimnRect_hv.left + hw, std::max(MaxDimnRect_hv.left + hw, MaxDimnRect_hv.right - hw));
    target.y = std::clamp(target.y, MaxDimnRect_hv.top + hh, std::max(MaxDimnRect_hv.top + hh, MaxDimnRect_hv.bottom - hh));
    if (vnet) {
        // Room for the node with its stubs and loops, centred on the target.
        const rect_hv all = GetBoundsIncludingSelfLinks(*this);
        rect_hv want;
        want.setFromCenterSize(target, coord_hv(all.width(), all.height()));
        vnet->enlargeDrawingSize(coord_hv(want.right, want.bottom));
    }
    if (bounds == rect_hv()) bounds.setFromCenterSize(centre, s);
    const coord_hv d(target.x - centre.x, target.y - centre.y);
    shiftBy(d);
    klabel = New_VN_Klabel_hv();
    shiftLinks(d, klabel);
}

void Vnode_hv::reform(bool recolor, int mask, bool redraw) {
    // Parts measured their texts when built: after a change of labels,
    // states, kind or fonts they are built anew when next measured.
    if (mask & (0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x4000)) deleteParts();
    adjustPartsToChanges(mask, redraw);
    if (mask & ~0x1C00) {
        resize();
        recalcLinksAfterNodeResized(recolor);
    }
    if (mask & 0x40) {
        // Input names changed: labels come, go or change size (the bounds
        // hold the label, so they follow).
        const int n = std::min(links.num(), getNumPreds());
        for (int i = 0; i < n; ++i)
            if (links[i].exists()) {
                adjustLinkLabel(i);
                updateLinkBounds(i);
            }
    }
}

coord_hv Vnet_hv::GridMove(coord_hv d) const {
    if (!gridSnap || !UsableSpacing(gridH) || !UsableSpacing(gridV)) return d;
    return coord_hv(GridRound(d.x, gridH, true), GridRound(d.y, gridV, true));
}

coord_hv Vnet_hv::getClosestGridPoint(coord_hv p) const {
    if (!gridSnap || !UsableSpacing(gridH) || !UsableSpacing(gridV)) return p;
    return coord_hv(GridRound(p.x, gridH, false), GridRound(p.y, gridV, false));
}

bool AddToExtent(const VnodeList_hv& list, rect_hv& r, bool withLinks, bool hasInitial) {
    if (list.num() <= 0) return hasInitial;
    bool have = hasInitial;
    const auto add = [&](const rect_hv& b) {
        if (have) r.expandToInclude(b);
        else r = b;
        have = true;
    };
    for (const Vnode_hv* vn : list) {
        if (!vn) continue;
        add(vn->getRect());
        if (withLinks)
            for (const VnLink_hv& link : vn->links)
                if (link.exists() && link.bounds.left != -1) add(link.bounds);
    }
    return have;
}

bool FindExtent(const VnodeList_hv& list, rect_hv& r, bool withLinks) {
    r = rect_hv();
    return AddToExtent(list, r, withLinks, false);
}

bool Vnet_hv::addToExtent(rect_hv& r, bool hasInitial) const { return AddToExtent(vnodes, r, true, hasInitial); }

bool FindExtentOfLinks(const VnodeList_hv& list, rect_hv& r, long long klabel, bool hasInitial) {
    bool have = hasInitial;
    for (const Vnode_hv* vn : list) {
        if (!vn) continue;
        const int n = std::min(vn->links.num(), vn->getNumPreds());
        for (int i = 0; i < n; ++i) {
            const VnLink_hv& link = vn->links[i];
            if (!link.exists() || link.bounds.left == -1) continue;
            if (!vn->isDisconn(i)) {
                const Vnode_hv* parent = vn->getNthPred(i);
                if (!parent || parent->klabel != klabel) continue;
            }
            if (have) r.expandToInclude(link.bounds);
            else r = link.bounds;
            have = true;
        }
    }
    return have;
}

void FindExtentOfCenters(const VnodeList_hv& list, rect_hv& r) {
    r = rect_hv();
    bool first = true;
    for (const Vnode_hv* vn : list) {
        if (!vn) continue;
        if (first) r = rect_hv(vn->centre.x, vn->centre.y, vn->centre.x, vn->centre.y);
        else r.expandToInclude(vn->centre);
        first = false;
    }
}

void FindThoseTouchingRect(const VnodeList_hv& list, const rect_hv& r, VnodeList_hv& out) {
    for (Vnode_hv* vn : list)
        if (vn && vn->getRect().overlaps(r)) out.add(vn);
}

coord_hv FindAverageSize(const VnodeList_hv& list) {
    ASSERT_hv(list.num() > 0);
    long long w = 0, h = 0;
    for (const Vnode_hv* vn : list) {
        const coord_hv s = KnownSize(*vn);
        w += s.x;
        h += s.y;
    }
    return coord_hv((int)(w / list.num()), (int)(h / list.num()));
}

bool IsThereNodeAtPoint(coord_hv p, const VnodeList_hv* list, Vnode_hv** out) {
    if (out) *out = nullptr;
    if (!list) return false;
    for (int i = list->num() - 1; i >= 0; --i) {
        Vnode_hv* vn = (*list)[i];
        if (!vn) continue;
        const rect_hv b = vn->getRect();
        if (p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom) {
            if (out) *out = vn;
            return true;
        }
    }
    return false;
}
