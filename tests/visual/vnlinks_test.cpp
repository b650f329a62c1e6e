// Drawn links: where they meet their nodes, stubs from DISCONNECTED
// parents, links that follow moved nodes, straightening with undo, bounds
// and hit-testing.
#include <gtest/gtest.h>

#include <cmath>

#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "visual/vnet.h"

namespace {

// Checks the paths of drawn links: where their ends meet the node boxes, how they are first laid,
// and what moving, resizing, straightening and undo do to them. A link is held by the child's
// Vnode_hv, in links at the parent's index; its path runs from the parent's end, path[0], to the
// child's end, the last point. Place sets a node's box first and lays its links afterwards,
// because the ends are worked out from the boxes.
class VnLinkTest : public NetTest {
protected:
    VnLinkTest() : NetTest("Links") {}
    Vnet_hv* vn = nullptr;
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        vn = AddVnet(net);
        // Snapping is off so that the exact coordinates expected below do not depend on the grid
        // spacing.
        vn->gridSnap = false;
    }
    // A node of fixed size at `centre`, its links made.
    Vnode_hv* Place(Bnode_bn* nd, coord_hv centre, coord_hv size = coord_hv(40, 20)) {
        Vnode_hv* v = GetVnodeMake(*nd, vn, true);
        v->size = size;
        v->size_fixed = true;
        v->centre = centre;
        v->resize();
        // With the list emptied every link counts as missing, so all of them are laid again from
        // the box just set rather than keeping ends found for an earlier one.
        v->links.N = 0;
        v->createLinksWhereMissing();
        return v;
    }
    // Links `child` from a new stub standing for `p`.
    static void StubLink(Bnode_bn* p, Bnode_bn* child) {
        // The new parent is added last, so num() - 1 is its index, and the cut leaves the stub at
        // that same index.
        ASSERT_GE(AddLink_bn(p, child), 0);
        SwitchNodeParent_bn(child->preds.num() - 1, child, nullptr);   // cut: a stub takes its place
        ASSERT_TRUE(child->preds[child->preds.num() - 1]->isStub()) << LastErrorMesg();
    }
    // The direction of a stub as the layout measures it (up is positive).
    static double Direction(const Vnode_hv* v, int i) {
        // For a stub path[0] is the free end. Drawing y grows downward, so the y difference is
        // taken the other way round to make up positive.
        const coord_hv q = v->links[i].path[0];
        return std::atan2((double)(v->centre.y - q.y), (double)(q.x - v->centre.x));
    }
};

TEST_F(VnLinkTest, SideBySideBoxesAreJoinedOnTheCentreLine) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    ASSERT_EQ(AddLink_bn(a, b), 0);
    Vnode_hv* va = Place(a, coord_hv(100, 100));
    Vnode_hv* vb = Place(b, coord_hv(300, 100));
    vb->links.N = 0;
    vb->createLinksWhereMissing();
    ASSERT_EQ(vb->links.num(), 1);
    const VnLink_hv& l = vb->links[0];
    ASSERT_EQ(l.path.num(), 2);
    // Both centres are at y = 100, so the link runs level from the right edge of A at 120 to the
    // left edge of B at 280.
    EXPECT_EQ(l.path[0], coord_hv(va->bounds.right, 100));
    EXPECT_EQ(l.path[1], coord_hv(vb->bounds.left, 100));
    EXPECT_TRUE(vb->hasLinkDefaultPath(0));
    // A diagonal neighbour: the link leaves through the edge its ray crosses.
    va->centre = coord_hv(100, 300);
    va->resize();
    // The link belongs to B, so after A has been moved by hand its ends are set again through vb,
    // both at once.
    vb->posnEnds(0, true, true);
    // The centres are 200 apart on each axis, so the ray climbs at 45 degrees. From (100, 300) it
    // meets the top edge, 10 up, before the side, 20 across, which gives (110, 290).
    EXPECT_EQ(l.path[0], coord_hv(110, va->bounds.top));
    EXPECT_EQ(l.path[1], coord_hv(290, vb->bounds.bottom));
    // A target on the centre itself gives no direction, and the centre comes back unchanged.
    EXPECT_EQ(va->calcEdgePointInDirec(va->centre), va->centre);
    EXPECT_EQ(va->calcEdgePointInDirec(coord_hv(100, 0)), coord_hv(100, va->bounds.top));
}

TEST_F(VnLinkTest, StubsGoUpAndAvoidEachOther) {
    Bnode_bn* p = net->newNode("P", 2);
    Bnode_bn* c = net->newNode("C", 2);
    Bnode_bn* tall = net->newNode("Tall", 2);
    StubLink(p, c);
    StubLink(p, tall);
    Vnode_hv* vc = Place(c, coord_hv(300, 300));
    ASSERT_TRUE(vc->links[0].exists());
    EXPECT_EQ(vc->links[0].path[0], coord_hv(300, 255)) << "45 above the centre of a node 20 high";
    EXPECT_EQ(vc->links[0].path[1], coord_hv(300, vc->bounds.top));
    Vnode_hv* vt = Place(tall, coord_hv(500, 300), coord_hv(40, 50));
    // Half the height plus 25 is 50 here, so the stub starts at 300 - 50. For the node 20 high the
    // same sum is only 35, less than the 45 it was given.
    EXPECT_EQ(vt->links[0].path[0], coord_hv(500, 250)) << "25 past the top of a node 50 high";

    Bnode_bn* two = net->newNode("Two", 2);
    StubLink(p, two);
    StubLink(net->newNode("Q", 2), two);
    Vnode_hv* v2 = Place(two, coord_hv(700, 300));
    // Two stubs share the half circle above the node, at 60 and 120 degrees. The tolerance allows
    // for path points being whole numbers.
    EXPECT_NEAR(Direction(v2, 0), M_PI / 3, 0.03);
    EXPECT_NEAR(Direction(v2, 1), 2 * M_PI / 3, 0.03);
    // A moved stub keeps its shape and meets the node's edge again.
    const coord_hv before = v2->links[0].path[0];
    v2->moveTo(coord_hv(720, 310));
    EXPECT_EQ(v2->links[0].path[0], coord_hv(before.x + 20, before.y + 10));
}

TEST_F(VnLinkTest, SelfLoopRisesAboveTheNode) {
    Bnode_bn* a = net->newNode("A", 2);
    ASSERT_GE(AddLink_bn(a, a), 0);
    Vnode_hv* va = Place(a, coord_hv(300, 300));
    ASSERT_EQ(va->links.num(), 1);
    const VnLink_hv& loop = va->links[0];
    // The five points are one end on the node's edge, left side, top, right side and the other end
    // on the edge.
    ASSERT_EQ(loop.path.num(), 5);
    EXPECT_EQ(loop.path[2], coord_hv(300, 256)) << "e = 22, g = 0: 44 above the centre";
    // The side points stand 22 out and 22 up from the centre, half as high as the top.
    EXPECT_EQ(loop.path[1], coord_hv(278, 278));
    EXPECT_EQ(loop.path[3], coord_hv(322, 278));
    EXPECT_EQ(loop.path[0].y, va->bounds.top);
    EXPECT_EQ(loop.path[4].y, va->bounds.top);
    va->doStraightenLink(0, false);
    EXPECT_EQ(va->links[0].path.num(), 5) << "a loop is never straightened";
    // A resized node's loop meets its new edge at both ends.
    va->size = coord_hv(60, 40);
    va->resize();
    va->recalcLinksAfterNodeResized(false);
    // Each end aims at its neighbour in the path, points 1 and 3, and not at the other end of the
    // loop.
    EXPECT_EQ(loop.path[0], va->calcEdgePointInDirec(loop.path[1]));
    EXPECT_EQ(loop.path[4], va->calcEdgePointInDirec(loop.path[3]));
    EXPECT_EQ(loop.path[0].y, va->bounds.top);
    va->size = coord_hv(40, 20);
    va->resize();
    va->recalcLinksAfterNodeResized(false);
    // A second loop on the same node is laid clear of the first.
    const int firstTop = loop.path[2].y;
    ASSERT_GE(AddLink_bn(a, a), 0);
    va->createLinksWhereMissing();
    ASSERT_EQ(va->links.num(), 2);
    // A smaller y is higher up, so the second loop passes above the first.
    EXPECT_LT(va->links[1].path[2].y, firstTop);
}

TEST_F(VnLinkTest, LinksFollowMovedNodes) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    ASSERT_EQ(AddLink_bn(a, b), 0);
    Vnode_hv* va = Place(a, coord_hv(100, 100));
    Vnode_hv* vb = Place(b, coord_hv(300, 100));
    vb->links.N = 0;
    vb->createLinksWhereMissing();
    VnLink_hv& l = vb->links[0];
    // Both moved together: the link shifts whole, its bend too.
    l.path.N = 0;
    l.path.add(coord_hv(120, 100));
    l.path.add(coord_hv(200, 40));
    l.path.add(coord_hv(280, 100));
    const long long label = New_VN_Klabel_hv();
    // The shared label marks both nodes as moving together, which is how shiftLinks can tell that
    // the whole path is to be shifted.
    va->klabel = vb->klabel = label;
    // Both nodes are shifted before any link is, so that the links are handled with both boxes
    // already in their new places.
    for (Vnode_hv* v : {va, vb}) v->shiftBy(coord_hv(10, 30));
    for (Vnode_hv* v : {va, vb}) v->shiftLinks(coord_hv(10, 30), label);
    // The bend moves from (200, 40) by (10, 30) once, although shiftLinks runs for both nodes.
    EXPECT_EQ(l.path[1], coord_hv(210, 70));
    EXPECT_EQ(l.path[0], coord_hv(130, 130));
    // One moved: the bend stays, the ends aim at it.
    vb->moveTo(coord_hv(310, 230));
    EXPECT_EQ(l.path[1], coord_hv(210, 70));
    // Only the moved child's end is worked out again, towards the bend next to it.
    EXPECT_EQ(l.path[2], vb->calcEdgePointInDirec(coord_hv(210, 70)));
    EXPECT_EQ(l.path[0], coord_hv(130, 130)) << "a bent link keeps its far end";
}

TEST_F(VnLinkTest, StraighteningRecordsOnlyRealChanges) {
    net->undoer.setNumUndos(100, 0);
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    ASSERT_EQ(AddLink_bn(a, b), 0);
    Place(a, coord_hv(100, 100));
    Vnode_hv* vb = Place(b, coord_hv(300, 100));
    vb->links.N = 0;
    vb->createLinksWhereMissing();
    vb->doStraightenLink(0, true);
    EXPECT_EQ(vn->undos.num(), 0) << "a 2-point link is already straight";
    VnLink_hv& l = vb->links[0];
    const coord_hv bend(200, 30);
    l.path.add(l.path[1]);
    l.path[1] = bend;
    vb->doStraightenLink(0, true);
    EXPECT_EQ(l.path.num(), 2);
    // The first call changed nothing and left no record, so the single one here belongs to the
    // bend just removed.
    EXPECT_EQ(vn->undos.num(), 1);
    ASSERT_TRUE(vn->undoLastOp());
    ASSERT_EQ(l.path.num(), 3);
    EXPECT_EQ(l.path[1], bend);
}

TEST_F(VnLinkTest, BoundsAndHitTesting) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    ASSERT_EQ(AddLink_bn(a, b), 0);
    Place(a, coord_hv(100, 100));
    Vnode_hv* vb = Place(b, coord_hv(300, 100));
    vb->links.N = 0;
    vb->createLinksWhereMissing();
    VnLink_hv& l = vb->links[0];
    struct Case {
        int width, margin;
    };
    for (const Case& k : {Case{1, 5}, Case{2, 6}, Case{4, 7}, Case{10, 12}, Case{0, 5}}) {
        SCOPED_TRACE(k.width);
        l.linewidth = k.width;
        vb->updateLinkBounds(0);
        // The points' rectangle holds its last row and column.
        EXPECT_EQ(l.bounds, rect_hv(120 - k.margin, 100 - k.margin, 281 + k.margin, 101 + k.margin));
    }
    // The loop ends with a width of 0, so the width and the bounds are set back before the hit
    // tests.
    l.linewidth = 1;
    vb->updateLinkBounds(0);
    VnodeList_hv list;
    list.add(vb);
    Vnode_hv* hit = nullptr;
    // The starting values differ from the results expected, so the checks show that the call fills
    // them in.
    int index = -1, segment = 0, dist = 0;
    bool joint = true;
    EXPECT_TRUE(IsThereLinkAtPoint(coord_hv(200, 102), nullptr, &list, vn, hit, index, &segment, &joint, &dist));
    EXPECT_EQ(hit, vb);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(joint);
    // This point is one unit across and one down from the parent's end at (120, 100), so the joint
    // is reported rather than the segment.
    EXPECT_TRUE(IsThereLinkAtPoint(coord_hv(121, 101), nullptr, &list, vn, hit, index, &segment, &joint, &dist));
    EXPECT_TRUE(joint);
    EXPECT_EQ(segment, -1) << "the parent's end";
    EXPECT_FALSE(IsThereLinkAtPoint(coord_hv(200, 130), nullptr, &list, vn, hit, index, &segment, &joint, &dist));
    // Away from the joints a segment is hit up to 4 off the line, not 5.
    EXPECT_TRUE(IsThereLinkAtPoint(coord_hv(200, 104), nullptr, &list, vn, hit, index, &segment, &joint, &dist));
    EXPECT_EQ(segment, 0);
    EXPECT_FALSE(joint);
    EXPECT_EQ(dist, 4);
    EXPECT_FALSE(IsThereLinkAtPoint(coord_hv(200, 105), nullptr, &list, vn, hit, index, &segment, &joint, &dist));
    vn->hideLinks = 1;
    // The point lies exactly on the line, so only hideLinks can make it miss, and hit is cleared
    // as well.
    EXPECT_FALSE(IsThereLinkAtPoint(coord_hv(200, 100), nullptr, &list, vn, hit, index, &segment, &joint, &dist));
    EXPECT_EQ(hit, nullptr);
}

}  // namespace
