// Geometry of drawn links: where a link meets its nodes, how new links,
// self loops and stubs from DISCONNECTED parents are laid, how links follow
// moved nodes, straightening, labels, bounds and hit-testing.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/errors.h"
#include "core/fonts.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/links.h"
#include "visual/vnet.h"
#include "visual/vnundo.h"

namespace {

// Lays out and hit-tests the drawn links of a net. A link is a list of points kept by the child
// node at the index of the parent: the first point is the parent end (or the free end of a stub),
// the last lies on the child's edge, and those between are joints. Creating, moving or resizing
// first sets the ends, then places the label, then computes the bounds. That order matters,
// because the label follows the path, the bounds take in the label, and hit-testing rejects a link
// by its bounds before looking at its points.
constexpr coord_hv UNDEFINED_POINT{-1, -1};

// A negative width or height is replaced on its own axis, so a node with size (-1, 30) counts as
// 40 by 30.
coord_hv SizeOrFallback(const Vnode_hv& vn) {
    return coord_hv(vn.size.x < 0 ? 40 : vn.size.x, vn.size.y < 0 ? 20 : vn.size.y);
}

coord_hv Clamped(coord_hv p, const Vnet_hv* vnet) {
    if (vnet) ClipByRect(p, vnet->bounds);
    return p;
}

// The parent of link i as drawn: its visual node, null for a DISCONNECTED parent.
Vnode_hv* ParentOf(const Vnode_hv& vn, int i) {
    if (vn.isDisconn(i)) return nullptr;
    return vn.getNthPred(i);
}

// Compares the model nodes, and holds only in view 0. In another view such a link gets no loop
// from createLinkIfMissing and goes through the ordinary two-point path.
bool IsSelfLink(const Vnode_hv& vn, int i) {
    return vn.vnet && vn.vnet->view == 0 && vn.node && i < vn.node->preds.num() && vn.node->preds[i] == vn.node;
}

// The number of links a node draws; its link array is grown to it.
void EnsureLinkArray(Vnode_hv& vn) {
    const int n = vn.getNumPreds();
    while (vn.links.num() < n) vn.links.add(VnLink_hv{});
}

// One link's share of a hit test: the best joint distance so far in `J`
// (6 at the start) and the best segment distance in `S` (5 at the start).
bool HowCloseIsPointToLink(const VnLink_hv& link, coord_hv p, int& J, int& S, int& segment, bool& onJoint) {
    if (!link.exists()) return false;
    // Stale bounds would make a link impossible to hit even with the point on its path, so each
    // change of path or label must be followed by updateLinkBounds.
    const rect_hv& b = link.bounds;
    if (!(p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom)) return false;
    bool found = false;
    // The label counts as a joint at distance 5: it is taken only while no joint has been found,
    // and a joint at distance 4 or less still replaces it.
    if (link.hasLabel && J > 5 && p.x >= link.labelRect.left && p.x < link.labelRect.right &&
        p.y >= link.labelRect.top && p.y < link.labelRect.bottom) {
        segment = -1;
        onJoint = true;
        J = 5;
        found = true;
    }
    for (int k = 0; k + 1 < link.path.num(); ++k) {
        const coord_hv a = link.path[k], c = link.path[k + 1];
        if (!PntNearCLineSeg(p, a, c, 5)) continue;
        const int d0 = DistanceM(p, a), d1 = DistanceM(p, c);
        // The parent end is tested with the first segment alone and reported as segment -1, as the
        // label is. Later joints are reported by the segment that ends in them, so segment k with
        // onJoint set means path[k + 1].
        if (k == 0 && d0 < J) {
            segment = -1;
            onJoint = true;
            J = d0;
            found = true;
        } else if (d1 < J) {
            segment = k;
            onJoint = true;
            J = d1;
            found = true;
        } else if (J == 6 && PntNearCLineSeg(p, a, c, S - 1)) {
            // A segment counts only while no joint has been found, and has to be within S - 1,
            // which starts at 4 and shrinks with each hit. A joint found later wins even if it is
            // farther: after a segment at distance 2, a joint at distance 5 takes over.
            segment = k;
            onJoint = false;
            S = DistCPntLineSeg(p, a, c);
            found = true;
        }
    }
    return found;
}

}  // namespace

// Finds where the line from the centre towards `target` leaves the node; the target gives a
// direction only and may lie at any distance. For a 40 by 20 node at (100,100) and target
// (200,130), the line would cross the height of the bottom edge 33 to the right, beyond the half
// width of 20, so it leaves by the right side at y = 100 + 20 * 30 / 100 = 106.
coord_hv Vnode_hv::calcEdgePointInDirec(coord_hv target, int) const {
    const coord_hv c = centre;
    const coord_hv s = SizeOrFallback(*this);
    const int w = s.x, h = s.y;
    const int dx = target.x - c.x, dy = target.y - c.y;
    if (dx == 0 && dy == 0) return c;
    const rect_hv b = getRect();
    // The outline here is an ellipse, and the angle to the target serves as its parameter. The
    // point is therefore on the ellipse, but exactly on the line to the target only if width and
    // height are equal or the target is straight along an axis.
    if (getDispForm() == SHAPE_NODEDISP) {
        const float a = std::atan2((float)dy, (float)dx);
        return coord_hv(c.x + (int)(w * std::cos(a) * 0.5f), c.y + (int)(h * std::sin(a) * 0.5f));
    }
    if (dx == 0) {
        if (w < -1) return c;
        return coord_hv(c.x, dy <= 0 ? b.top : b.bottom);
    }
    // A level line has no crossing with the top or bottom, and the test keeps the division from
    // being by zero. The products are long long so that large coordinates don't overflow.
    if (dy != 0) {
        const long long k = (long long)dx * (h / 2) / std::llabs(dy);
        if (std::llabs(k) <= w / 2) return coord_hv(c.x + (int)k, dy <= 0 ? b.top : b.bottom);
    }
    return coord_hv(dx <= 0 ? b.left : b.right, c.y + (int)((long long)(w / 2) * dy / std::llabs(dx)));
}

// Moves the chosen ends to the node edges and leaves the joints where they are. The parent end is
// left alone if the parent has no drawn node. Label and bounds are not touched, so callers redo
// both afterwards.
void Vnode_hv::posnEnds(int i, bool parentEnd, bool childEnd) {
    ASSERT_hv(i >= 0 && i < links.num());
    VnLink_hv& link = links[i];
    const int n = link.path.num();
    if (n < 2) return;
    Vnode_hv* P = ParentOf(*this, i);
    if (childEnd) {
        // With both ends of a straight link free to move, each aims at the other node's centre and
        // the old points are not read. Aiming at the old opposite end instead would make the
        // result depend on where the link was before.
        if (n == 2 && parentEnd && P) {
            link.path[1] = calcEdgePointInDirec(P->centre);
        } else {
            link.path[n - 1] = calcEdgePointInDirec(link.path[n - 2]);
            if (!(parentEnd && P)) return;
        }
        if (n == 2) {
            link.path[0] = P->calcEdgePointInDirec(centre);
            return;
        }
    } else if (!(parentEnd && P)) {
        return;
    }
    // The child end aimed at path[n - 2] and this one aims at path[1], so on a link with joints
    // the two ends are independent of each other.
    link.path[0] = P->calcEdgePointInDirec(link.path[1]);
}

void Vnode_hv::updateLinkBounds(int i) {
    VnLink_hv& link = links[i];
    const int n = link.path.num();
    if (n < 2) return;
    // Points before shareseg are left out of the box; the clamp keeps the start on the path if
    // joints have been removed.
    const int from = std::clamp(link.shareseg, 0, n - 1);
    rect_hv r;
    r.setToJustEnclose(link.path[from], link.path[n - 1]);
    for (int k = from + 1; k < n - 1; ++k) r.expandToInclude(link.path[k]);
    const int lw = link.linewidth;
    // For widths of 0 or more the margin is at least 5, the reach of the hit test, so a point near
    // the line isn't rejected by the box. Width 1 gives max(3, 5, 4) = 5, and width 10 gives
    // max(12, 10, 4) = 12.
    const int margin = std::max({lw + 2, lw / 2 + 5, 4});
    r.left -= margin;
    r.top -= margin;
    r.right += margin;
    r.bottom += margin;
    if (link.hasLabel) r.expandToInclude(link.labelRect);
    link.bounds = r;
}

void Vnode_hv::adjustLinkLabel(int i) {
    VnLink_hv& link = links[i];
    // Mode 3 labels each link that has a name, mode 2 keeps just the labels already there, mode 1
    // labels links from DISCONNECTED parents, and other values remove the label. Without a vnet
    // the mode is 0, so the code past the early return can use vnet.
    const int mode = vnet ? vnet->linklabels : 0;
    bool wanted = false;
    if (mode == 3) wanted = true;
    else if (mode == 2) wanted = link.hasLabel;
    else if (mode == 1) wanted = isDisconn(i);
    const char* name = getLinkName(i);
    if (!wanted || !name || !name[0] || link.path.num() < 2) {
        link.hasLabel = false;
        return;
    }
    fontobjv f{FONT_TAG, vnet->linkFont};
    const coord_hv ts = StringSize_fc(nullptr, name, &f);
    const int W = ts.x, H = ts.y;
    // A new label starts on the first segment, while an existing one stays on the segment it was
    // on.
    if (!link.hasLabel) link.labelSeg = 0;
    link.hasLabel = true;
    const int seg = std::clamp(link.labelSeg, 0, link.path.num() - 2);
    const coord_hv P = link.path[seg], Q = link.path[seg + 1];
    const int dx = Q.x - P.x, dy = Q.y - P.y;
    // -1 marks a side not set yet. The cases below fix one horizontal and one vertical side from
    // the segment's start, and the rest follow from the text size.
    int left = -1, top = -1, right = -1, bottom = -1;
    // On a steep segment the label goes to the right of it. If the line leans right, the label is
    // pushed further by what the line drifts over the text height: dx 30, dy 60 and H 12 give 2 +
    // 6 = 8.
    if (std::abs(dx) < std::abs(dy)) {
        if (dy >= 0) top = P.y;
        else bottom = P.y;
        left = P.x + 2 + (dx > 0 ? dx * H / std::abs(dy) : 0);
    } else if (dx <= 0 && dy >= 0) {
        left = P.x;
        top = P.y + 2;
    } else {
        // y grows downwards, so a rising segment gets its label below the start and a falling one
        // above it, off the line in both cases.
        if (dy < 0) top = P.y + 2;
        else bottom = P.y - 2;
        if (dx > 0) {
            left = P.x;
        } else {
            right = P.x;
            left = P.x - W;
        }
    }
    if (top == -1) top = bottom - H;
    if (right == -1) right = left + W;
    if (bottom == -1) bottom = top + H;
    if (left == -1) left = right - W;
    rect_hv r(left, top, right, bottom);
    r.moveToTryFit(vnet->bounds);
    link.labelRect = r;
}

// Resets the link's colour to the net's first link colour as well as redoing label and bounds.
// Code that must keep the colour calls adjustLinkLabel and updateLinkBounds itself.
void Vnode_hv::updateLink(int i) {
    VnLink_hv& link = links[i];
    if (vnet && vnet->linkcolors.num() > 0) link.color = vnet->linkcolors[0];
    link.color.set = 255;
    adjustLinkLabel(i);
    updateLinkBounds(i);
}

namespace {

// Lays the last segment of a link from a DISCONNECTED parent by its offset
// from the node's edge to its free end, from the node's edge in that
// direction.  The free end stays inside the drawing, as a new link's does: a
// node pushed to the edge would otherwise draw it outside (at negative
// coordinates), which the check before saving then moves.  Held in, the
// free end gives a shorter offset in another direction, so the segment is
// laid again by that one until laying it changes nothing: what this leaves
// is laid the same by the reader, which lays every such link again, and a
// net written reads back to the same text.  Each round that holds the end
// in shortens the offset, and a round that doesn't settles it.
void LayStub(const Vnode_hv& vn, VnLink_hv& link) {
    const int n = link.path.num();
    if (n < 2) return;
    coord_hv P = link.path[n - 2], Q = link.path[n - 1];
    // With bounds starting at y = 0, an edge point (100,20) and a free end (100,-25) give the
    // offset (0,-45). The first round holds the end at (100,0), the second has the offset (0,-20),
    // lays the same points again and stops. The limit on rounds ends the loop even if the points
    // don't settle.
    for (int round = 0; round < 4 * MaxDrawCoord_hv; ++round) {
        const coord_hv d(P.x - Q.x, P.y - Q.y);
        const coord_hv q2 = vn.calcEdgePointInDirec(coord_hv(vn.centre.x + d.x, vn.centre.y + d.y));
        const coord_hv p2 = Clamped(coord_hv(q2.x + d.x, q2.y + d.y), vn.vnet);
        if (p2 == P && q2 == Q) break;
        P = p2;
        Q = q2;
    }
    link.path[n - 1] = Q;
    link.path[n - 2] = P;
}

}  // namespace

// Picks a direction above the node for a stub from a DISCONNECTED parent, as far as possible in
// angle from the links already laid, then a length that clears the node. Any earlier path of link
// i is replaced.
void Vnode_hv::fitNewLink(int i, bool deleteOld) {
    ASSERT_hv(i >= 0 && i < links.num());
    const int n = getNumPreds();
    ASSERT_hv(i < n);
    const coord_hv c = centre;
    // 10 stands for no link. Candidate angles lie between 0 and pi, so they are at least 6.8 from
    // it but less than 2 pi from a real angle, and a real link always decides the score before an
    // empty entry.
    std::vector<float> dir((size_t)n, 10.0f);
    for (int j = 0; j < n && j < links.num(); ++j) {
        const VnLink_hv& l = links[j];
        if (!l.exists() || l.path[0] == UNDEFINED_POINT) continue;
        const coord_hv Q = l.path[l.path.num() - 2];
        // The y difference is turned round so that positive angles point up on the screen, as the
        // candidate angles do.
        dir[(size_t)j] = std::atan2((float)(c.y - Q.y), (float)(Q.x - c.x));
    }
    const float old = dir[(size_t)i];
    dir[(size_t)i] = 10.0f;
    int best = 0;
    double bestScore = 0;
    for (int k = 0; k < n; ++k) {
        const double theta = (k + 1) * M_PI / (n + 1);
        double score = 7;
        for (float a : dir) score = std::min(score, std::fabs(theta - a));
        // When a stub is laid anew, directions away from its old one gain up to 0.35, reached at
        // 0.7 radians, so fitting again tends to move it elsewhere.
        if (old != 10.0f) {
            const double diff = std::fabs(theta - old);
            score += diff < 0.7 ? diff / 2 : 0.35;
        }
        // Ties keep the lowest k, the direction furthest to the right. The first of three stubs on
        // a bare node gets 45 degrees and length 70, an offset of (49,-49).
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    const int k = best;
    int L;
    switch (n) {
        case 1: L = 45; break;
        case 2: L = k == 0 ? 55 : 70; break;
        case 3: L = k == 2 ? 67 : 70; break;
        case 4: L = k == 1 ? 53 : k == 2 ? 75 : k == 3 ? 80 : 70; break;
        case 5: L = k == 1 ? 54 : 70; break;
        case 6: L = 70; break;
        default: L = (int)(30 * std::sqrt((double)n)); break;
    }
    const double theta = (k + 1) * M_PI / (n + 1);
    int dx = (int)(std::cos(theta) * L), dy = (int)(-L * std::sin(theta));
    const coord_hv s = SizeOrFallback(*this);
    int L2 = -1;
    // Tells whether the stub leaves by the top or by a side, and lengthens it until its free end
    // is 25 above the top or 35 beyond the side. A single stub on a node 60 high has length 45,
    // just 15 above the top, so it becomes (25 - 15) / 1 + 45 = 55.
    if ((long long)s.y * std::abs(dx) < (long long)s.x * std::abs(dy)) {
        const int m = std::abs(dy) - s.y / 2;
        if (m < 25) L2 = (int)((25 - m) / std::fabs(std::sin(theta)) + L);
    } else {
        const int m = std::abs(dx) - s.x / 2;
        if (m < 35) L2 = (int)((35 - m) / std::fabs(std::cos(theta)) + L);
    }
    if (L2 >= 0) {
        dx = (int)(std::cos(theta) * L2);
        dy = (int)(-L2 * std::sin(theta));
    }
    // The old link's storage serves the new one, which it replaces.
    (void)deleteOld;
    VnLink_hv& link = links[i];
    link.path.clear();
    link.path.add(Clamped(coord_hv(c.x + dx, c.y + dy), vnet));
    link.path.add(calcEdgePointInDirec(link.path[0]));
    // Settled as the reader lays it, so that it reads back the same.
    LayStub(*this, link);
    link.shareseg = 0;
    updateLink(i);
}

void Vnode_hv::refitDisconnLink(int i) {
    ASSERT_hv(i >= 0 && i < links.num() && links[i].exists());
    VnLink_hv& link = links[i];
    // The offset between the last two points is kept and laid from the node's present centre, so
    // the stub follows a moved or resized node.
    LayStub(*this, link);
    adjustLinkLabel(i);
    updateLinkBounds(i);
}

void Vnode_hv::createLinkIfMissing(int i) {
    EnsureLinkArray(*this);
    if (i < 0 || i >= links.num() || links[i].exists()) return;
    if (isDisconn(i)) {
        fitNewLink(i, false);
        return;
    }
    VnLink_hv& link = links[i];
    link.path.clear();
    if (IsSelfLink(*this, i)) {
        // A loop above the node, made taller until it is clear of the node's
        // other incoming links.
        const coord_hv c = centre;
        int e = vnet ? vnet->GridMove(coord_hv(0, Self_loop_size_pref_hv / 2)).y : Self_loop_size_pref_hv / 2;
        const int hgt = size.y < 0 ? 20 : size.y;
        int g = 0;
        // Raises the loop when e is less than the node's height. Without a grid, e = 12 and a
        // height of 20 give g = 4, so the side points are 16 above the centre and the top 28.
        if (e < hgt) g = vnet ? vnet->GridMove(coord_hv(0, (hgt - e) / 2)).y : (hgt - e) / 2;
        coord_hv top = Clamped(coord_hv(c.x, c.y - 2 * e - g), vnet);
        VnodeList_hv self;
        self.add(this);
        for (int tries = 0; tries < 12; ++tries) {
            Vnode_hv* hitNode = nullptr;
            int hitIndex = 0, distance = 0;
            // The top is accepted once the node's nearest other link is more than 3 away;
            // otherwise the loop grows by one grid step, at most 12 times.
            if (!IsThereLinkAtPoint(top, nullptr, &self, nullptr, hitNode, hitIndex, nullptr, nullptr, &distance) ||
                distance > 3)
                break;
            const coord_hv next = Clamped(coord_hv(c.x, c.y - 2 * (e + (int)(vnet ? vnet->gridV : 6)) - g), vnet);
            // At the edge of the drawing the clamp stops the top from rising, and more rounds
            // would change nothing.
            if (next.y == top.y) break;
            e += (int)(vnet ? vnet->gridV : 6);
            top = next;
        }
        link.path.add(c);
        link.path.add(Clamped(coord_hv(c.x - e, c.y - e - g), vnet));
        link.path.add(top);
        link.path.add(Clamped(coord_hv(c.x + e, c.y - e - g), vnet));
        link.path.add(c);
        // The ends were put at the centre as placeholders; they move to the edge now that the side
        // points they aim at are known.
        link.path[0] = calcEdgePointInDirec(link.path[1]);
        link.path[4] = calcEdgePointInDirec(link.path[3]);
        updateLink(i);
        return;
    }
    // Placeholders that give the path its two points; posnEnds returns at once on a shorter path.
    link.path.add(UNDEFINED_POINT);
    link.path.add(UNDEFINED_POINT);
    posnEnds(i, true, true);
    updateLink(i);
}

void Vnode_hv::createLinksWhereMissing() {
    EnsureLinkArray(*this);
    const int n = getNumPreds();
    // Connected links come first because fitNewLink steers stubs away from the links already laid.
    for (int i = 0; i < n; ++i)
        if (!isDisconn(i)) createLinkIfMissing(i);
    for (int i = 0; i < n; ++i)
        if (isDisconn(i)) createLinkIfMissing(i);
}

// `label` marks the nodes that move together. Links inside that group, and stubs, shift whole with
// their joints; links crossing its border keep their joints and get new ends. The centre must
// already be the new one, since posnEnds aims from it.
void Vnode_hv::shiftLinks(coord_hv d, long long label) {
    const int n = std::min(links.num(), getNumPreds());
    for (int i = 0; i < n; ++i) {
        VnLink_hv& link = links[i];
        if (!link.exists()) continue;
        Vnode_hv* P = ParentOf(*this, i);
        if (!P || P->klabel == label) {
            ShiftLink(link, d);
        } else {
            // The parent end of a straight link aims at this node's centre and so turns with it.
            // With joints it aims at path[1], which hasn't moved.
            posnEnds(i, link.path.num() == 2, true);
            adjustLinkLabel(i);
            updateLinkBounds(i);
        }
    }
    const int ns = getNumSuccs();
    for (int j = 0; j < ns; ++j) {
        Vnode_hv* child = getNthSucc(j);
        // A labelled child is left out because its own call shifts the link; a loop was dealt with
        // above.
        if (!child || child->klabel == label || child->links.num() == 0 || child == this) continue;
        int room[8];
        int count = 8;
        // One node can be a parent of the same child several times, hence a list of indexes.
        // `count` goes in as the room available and comes back as the number found; a result other
        // than `room` is a heap array that must be deleted here.
        int* idx = child->getIndexesOfPred(this, room, &count);
        for (int k = 0; k < count; ++k) {
            const int i = idx[k];
            if (i < 0 || i >= child->links.num() || !child->links[i].exists()) continue;
            child->posnEnds(i, true, child->links[i].path.num() == 2);
            child->adjustLinkLabel(i);
            child->updateLinkBounds(i);
        }
        if (idx != room) delete[] idx;
    }
}

void Vnode_hv::recalcLinksAfterNodesMoved() {
    for (int i = 0; i < links.num(); ++i) {
        if (!links[i].exists()) continue;
        if (isDisconn(i)) refitDisconnLink(i);
        else {
            posnEnds(i, true, true);
            adjustLinkLabel(i);
            updateLinkBounds(i);
        }
    }
}

void Vnode_hv::recalcLinksAfterNodeResized(bool recolor) {
    for (int i = 0; i < links.num(); ++i) {
        if (!links[i].exists()) continue;
        if (recolor) updateLink(i);
        if (isDisconn(i)) refitDisconnLink(i);
        else {
            // The parents haven't changed, so their ends stay.
            posnEnds(i, false, true);
            adjustLinkLabel(i);
            updateLinkBounds(i);
        }
    }
    // The links out of the node (a loop into itself too) get their parent ends anew.
    const int ns = getNumSuccs();
    for (int j = 0; j < ns; ++j) {
        Vnode_hv* child = getNthSucc(j);
        if (!child) continue;
        int room[8];
        int count = 8;
        int* idx = child->getIndexesOfPred(this, room, &count);
        for (int k = 0; k < count; ++k)
            if (idx[k] >= 0 && idx[k] < child->links.num() && child->links[idx[k]].exists()) {
                child->posnEnds(idx[k], true, false);
                child->updateLinkBounds(idx[k]);
            }
        if (idx != room) delete[] idx;
    }
}

void Vnode_hv::doStraightenLink(int i, bool withUndo) {
    if (i < 0 || i >= links.num() || !links[i].exists() || links[i].path.num() == 2 || IsSelfLink(*this, i)) return;
    // The undo record has to be made before the path is cut, while the joints are still there to
    // save.
    if (withUndo && vnet) NewVnUndoRec<undo_vnlinkMove>(460, *this, i);
    VnLink_hv& link = links[i];
    // Keeps the parent or free end and one former joint, which the code below overwrites with the
    // child's edge point.
    link.path.N = 2;
    link.shareseg = 0;
    if (link.labelSeg > 0) link.labelSeg = 0;
    if (isDisconn(i)) {
        link.path[1] = calcEdgePointInDirec(link.path[0]);
        // Settled as the reader lays it, so that it reads back the same.
        LayStub(*this, link);
        updateLink(i);
    } else {
        posnEnds(i, true, true);
        adjustLinkLabel(i);
        updateLinkBounds(i);
    }
    if (vnet) TouchVnet(*vnet);
}

void Vnode_hv::straightenLinks(bool withUndo) {
    for (int i = 0; i < links.num(); ++i) doStraightenLink(i, withUndo);
}

// True if the path is what createLinkIfMissing would lay, so nothing about it needs recording. A
// link not laid yet counts as default; a stub never does, since its free end can't be derived from
// the nodes. The comparison is exact, so one unit of difference makes it false.
bool Vnode_hv::hasLinkDefaultPath(int i) const {
    if (isDisconn(i)) return false;
    if (i < 0 || i >= links.num() || !links[i].exists()) return true;
    const VnLink_hv& link = links[i];
    if (link.path.num() != 2) return false;
    const Vnode_hv* P = ParentOf(*this, i);
    if (!P) return false;
    return link.path[0] == P->calcEdgePointInDirec(centre) && link.path[1] == calcEdgePointInDirec(P->centre);
}

// Searches `specs` and then `nodes`, sharing the best distances so that later candidates must beat
// earlier ones. If links are hidden in `vnet`, it returns before writing `segment`, `onJoint` or
// `distance`.
bool IsThereLinkAtPoint(coord_hv p, const vec_hv<VnLinkSpec_hv>* specs, const VnodeList_hv* nodes,
                        const Vnet_hv* vnet, Vnode_hv*& node, int& i, int* segment, bool* onJoint, int* distance) {
    node = nullptr;
    i = 0;
    if (vnet && vnet->hideLinks) return false;
    int J = 6, S = 5, seg = 0;
    bool joint = false;
    const auto consider = [&](Vnode_hv* vn, int k) {
        if (!vn || k < 0 || k >= vn->links.num()) return;
        if (vn->vnet && vn->vnet->hideLinks) return;
        if (HowCloseIsPointToLink(vn->links[k], p, J, S, seg, joint)) {
            node = vn;
            i = k;
        }
    };
    // Both lists are walked from the back, so of two links equally near, the one whose entry comes
    // later wins.
    if (specs)
        for (int s = specs->num() - 1; s >= 0; --s) consider((*specs)[s].node, (*specs)[s].index);
    if (nodes)
        for (int s = nodes->num() - 1; s >= 0; --s) {
            Vnode_hv* vn = (*nodes)[s];
            if (vn)
                for (int k = 0; k < vn->links.num(); ++k) consider(vn, k);
        }
    if (segment) *segment = seg;
    if (onJoint) *onJoint = joint;
    // With no hit this is 5, the starting value of S, so the return value and not the distance
    // tells whether a link was found.
    if (distance) *distance = std::min(J, S);
    return node && (J <= 5 || S <= 4);
}

// ---- Lists of drawn links ------------------------------------------------------------

VnLinkSpecs_hv::VnLinkSpecs_hv(const BnLinkSpecList_bn& links, const Vnet_hv& vnet) {
    if (links.num() > 0) realloc_(links.num());
    for (const BnLinkSpec_bn& l : links)
        if (Vnode_hv* vn = GetVnode(l.child, &vnet)) add(VnLinkSpec_hv{vn, l.index});
}

// Appends without clearing `out`, and includes links not laid yet and stubs, so users of the list
// must check that a link exists.
void GetVLinksEntering(const VnodeList_hv& nodes, VnLinkSpecList_hv& out) {
    for (Vnode_hv* vn : nodes) {
        if (!vn) continue;
        const int n = vn->getNumPreds();
        for (int i = 0; i < n; ++i) out.add(VnLinkSpec_hv{vn, i});
    }
}

void GetChildLinks(const VnodeList_hv& nodes, VnLinkSpecList_hv& out, const VnodeList_hv& exclude) {
    for (const Vnode_hv* vn : nodes) {
        if (!vn) continue;
        const int ns = vn->getNumSuccs();
        for (int j = 0; j < ns; ++j) {
            Vnode_hv* child = vn->getNthSucc(j);
            if (!child || std::find(exclude.begin(), exclude.end(), child) != exclude.end()) continue;
            int room[8];
            int count = 8;
            int* idx = child->getIndexesOfPred(vn, room, &count);
            for (int k = 0; k < count; ++k) out.add(VnLinkSpec_hv{child, idx[k]});
            if (idx != room) delete[] idx;
        }
    }
}

void FreeAllLinksOf(const VnodeList_hv& nodes) {
    for (Vnode_hv* vn : nodes) {
        if (!vn) continue;
        // The paths are freed first, while the array that holds them can still be walked.
        for (VnLink_hv& link : vn->links) link.path.freeArr();
        vn->links.freeArr();
    }
}

void RemoveLinkLabel(Vnode_hv& vnode, int i) {
    // The bounds still cover the old label until they are next computed. In label mode 3, or mode
    // 1 for a stub, the next adjustLinkLabel brings the label back.
    if (i >= 0 && i < vnode.links.num() && vnode.links[i].exists()) vnode.links[i].hasLabel = false;
}

int GetNumForLinkDisp_hv(int n) { return n + 1; }
