// Node sizes and places inside the drawing, the drawing size, the grid,
// extents of node groups and the node under a point.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "visual/vnet.h"

namespace {

// Checks the geometry of a visual net: where a node's box may lie, how the drawing's size is
// bounded, how offsets and points round to the grid, and which nodes an area or a point finds.
// SetUp gives each test a net with one visual net, and Fixed puts nodes of known size into it, so
// that the expected rectangles can be worked out by hand. The steps within a test build on each
// other, since they change the same vn: its size, grid spacing and node order carry over to the
// lines that follow.
class VnExtentTest : public NetTest {
protected:
    VnExtentTest() : NetTest("Extent") {}
    Vnet_hv* vn = nullptr;
    void SetUp() override {
        NetTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is tested here
        // before net is used.
        if (HasFatalFailure()) return;
        vn = AddVnet(net);
    }
    // A node of fixed size placed at `centre`.
    Vnode_hv* Fixed(const char* name, coord_hv size, coord_hv centre) {
        Vnode_hv* v = GetVnodeMake(*net->newNode(name, 2), vn, true);
        v->size = size;
        v->size_fixed = true;
        v->centre = centre;
        // Comes last because it works out bounds from the size and centre set above. It can also
        // move the centre to keep the box inside the drawing, so v->centre may differ from the
        // argument afterwards.
        v->resize();
        return v;
    }
};

TEST_F(VnExtentTest, FallbackSizesAndKeepingInsideTheDrawing) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* stub = a->newStubFor(net, false, true);
    ASSERT_TRUE(stub);
    auto* box = new Vnode_hv(vn, stub);   // a stub's box has no size of its own
    box->linkWithNetAndReal();
    box->dispForm = LABELBOX_NODEDISP;
    box->centre = coord_hv(300, 300);
    box->resize();
    EXPECT_EQ(box->size, coord_hv(16, 16));
    box->setNodeDisp(ABSENT_NODEDISP);
    // No resize call is needed here: setNodeDisp brings the size up to date itself.
    EXPECT_EQ(box->size, coord_hv(2, 2));
    EXPECT_EQ(box->getStyle(), std::string("Absent"));

    Vnode_hv* corner = Fixed("Corner", coord_hv(40, 20), coord_hv(5, 5));
    // Half the size is (20, 10), so a centre at (5, 5) would put the left edge at -15 and the top
    // at -5. The centre moves just far enough for both edges to stand at 0.
    EXPECT_EQ(corner->centre, coord_hv(20, 10));
    EXPECT_EQ(corner->bounds, rect_hv(0, 0, 40, 20));
    Vnode_hv* far = Fixed("Far", coord_hv(40, 20), coord_hv(5000, 5000));
    EXPECT_EQ(far->bounds.right, vn->bounds.right);
    EXPECT_EQ(far->bounds.bottom, vn->bounds.bottom);
    // moveTo grows the drawing instead, up to its largest size.
    far->moveTo(coord_hv(20000, 3000));
    // Half the width is 20, so this is the last centre whose right edge still fits. The y of 3000
    // is within range and is kept.
    EXPECT_EQ(far->centre, coord_hv(MaxDrawCoord_hv - 20, 3000));
    EXPECT_EQ(vn->bounds.right, MaxDrawCoord_hv);
    EXPECT_GT(far->klabel, 100);
}

TEST_F(VnExtentTest, DrawingSize) {
    EXPECT_EQ(vn->drawSize(), coord_hv(1080, 720));
    vn->enlargeDrawingSize(coord_hv(20000, 100));
    // Each axis is handled by itself: 20000 is cut to 16383, while 100 is less than the present
    // 720 and changes nothing.
    EXPECT_EQ(vn->drawSize(), coord_hv(16383, 720));
    vn->changeDrawingSize(coord_hv(2000, 2000));
    Fixed("Wide", coord_hv(40, 20), coord_hv(580, 290));   // reaches (600, 300)
    vn->adjustDrawingSizeToFit(coord_hv(500, 500));
    // The node reaches x = 600, past the 500 asked, so the width comes out larger than asked. Its
    // bottom at 300 fits, so the height is the 500 asked.
    EXPECT_EQ(vn->drawSize(), coord_hv(720, 500));
    vn->changeDrawingSize(coord_hv(2000, 2000));
    RemoveWindowsAndVnet(net);
    // The old pointer is replaced at once, as its visual net has just been removed.
    vn = AddVnet(net);
    vn->changeDrawingSize(coord_hv(3000, 3000));
    Fixed("Small", coord_hv(40, 20), coord_hv(100, 100));
    vn->adjustDrawingSizeToFit(coord_hv(500, 500));
    EXPECT_EQ(vn->drawSize(), coord_hv(500, 500)) << "shrinks to the size asked";
    // Sizes off the drawing's range are brought into 0..16383.
    struct Case {
        coord_hv asked, got;
    };
    for (const Case& k : {Case{{-5, 20000}, {0, 16383}}, Case{{INT_MIN, INT_MAX}, {0, 16383}}, Case{{7, 9}, {7, 9}}}) {
        SCOPED_TRACE(k.asked.x);
        vn->changeDrawingSize(k.asked);
        EXPECT_EQ(vn->drawSize(), k.got);
        vn->enlargeDrawingSize(k.asked);
        EXPECT_GE(vn->drawSize().x, k.got.x);
        EXPECT_LE(vn->drawSize().x, 16383);
        vn->adjustDrawingSizeToFit(k.asked);
        // The fitted size also depends on the nodes present, so only its range is checked.
        EXPECT_TRUE(vn->drawSize().x >= 0 && vn->drawSize().x <= 16383 && vn->drawSize().y >= 0 &&
                    vn->drawSize().y <= 16383);
    }
}

TEST_F(VnExtentTest, Grid) {
    struct Case {
        int in, move;
    };
    // The expected moves are multiples of 6: 8 / 6 = 1.33 gives 6, while 9 / 6 = 1.5 is a half and
    // goes away from zero to 12, as -9 goes to -12.
    const Case cases[] = {{8, 6}, {9, 12}, {-9, -12}, {2, 0}, {-2, 0}, {0, 0}, {3, 6}, {-3, -6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(vn->GridMove(coord_hv(k.in, k.in)), coord_hv(k.move, k.move));
    }
    EXPECT_EQ(vn->getClosestGridPoint(coord_hv(10, 15)), coord_hv(12, 18));
    EXPECT_EQ(vn->getClosestGridPoint(coord_hv(14, 20)), coord_hv(12, 18));
    // Offsets at the ends of the int range round without overflowing.
    EXPECT_EQ(vn->GridMove(coord_hv(INT_MAX, INT_MIN)), coord_hv(2147483646, -2147483646));
    // Against the nearest multiple: halves away from zero for offsets, up for points.
    for (int g = 1; g <= 13; ++g) {
        vn->gridH = vn->gridV = g;
        for (int x = -100; x <= 100; ++x) {
            const int nearest = (int)std::round((double)x / g) * g;
            ASSERT_EQ(vn->GridMove(coord_hv(x, -x)), coord_hv(nearest, -nearest)) << g << " " << x;
            if (x >= 0) {
                const int up = (int)std::floor((double)x / g + 0.5) * g;
                ASSERT_EQ(vn->getClosestGridPoint(coord_hv(x, x)).x, up) << g << " " << x;
            }
        }
    }
    // A spacing that is no usable number leaves offsets and points alone.
    for (double bad : {0.0, -6.0, std::nan(""), HUGE_VAL, 1e300, 16384.0}) {
        SCOPED_TRACE(bad);
        vn->gridH = bad;
        vn->gridV = 6;
        // One bad spacing turns off both axes: 9 would round to 12 by the good spacing of 6, yet
        // it stays 9.
        EXPECT_EQ(vn->GridMove(coord_hv(8, 9)), coord_hv(8, 9));
        EXPECT_EQ(vn->getClosestGridPoint(coord_hv(10, 15)), coord_hv(10, 15));
        vn->gridH = 6;
        vn->gridV = bad;
        EXPECT_EQ(vn->GridMove(coord_hv(8, 9)), coord_hv(8, 9));
    }
    vn->gridV = 6;
    vn->gridH = 10;
    // Each axis uses its own spacing: 14 by 10 gives 10, and 9 by 6 gives 12.
    EXPECT_EQ(vn->GridMove(coord_hv(14, 9)), coord_hv(10, 12));
    vn->gridSnap = false;
    EXPECT_EQ(vn->GridMove(coord_hv(8, -9)), coord_hv(8, -9));
    EXPECT_EQ(vn->getClosestGridPoint(coord_hv(10, 15)), coord_hv(10, 15));
}

TEST_F(VnExtentTest, ExtentsAndTheNodeUnderAPoint) {
    // Starts with other values to show that an empty list also resets the rectangle.
    rect_hv r(1, 2, 3, 4);
    EXPECT_FALSE(FindExtent(vn->vnodes, r, true));
    EXPECT_EQ(r, rect_hv());
    Vnode_hv* low = Fixed("Low", coord_hv(40, 20), coord_hv(100, 100));
    Vnode_hv* high = Fixed("High", coord_hv(40, 20), coord_hv(110, 105));
    Vnode_hv* other = Fixed("Other", coord_hv(20, 20), coord_hv(300, 50));
    EXPECT_TRUE(FindExtent(vn->vnodes, r, true));
    // The boxes span x 80 to 120, 90 to 130 and 290 to 310, and y 90 to 110, 95 to 115 and 40 to
    // 60; this is their union.
    EXPECT_EQ(r, rect_hv(80, 40, 310, 115));
    FindExtentOfCenters(vn->vnodes, r);
    EXPECT_EQ(r, rect_hv(100, 50, 300, 105));
    Vnode_hv* hit = nullptr;
    EXPECT_TRUE(IsThereNodeAtPoint(coord_hv(105, 102), &vn->vnodes, &hit));
    // The point lies in both Low and High; High was placed later and is in front.
    EXPECT_EQ(hit, high);
    MoveNodesToFront(VnodeList_hv(), false);
    VnodeList_hv front;
    front.add(low);
    MoveNodesToFront(front, false);
    EXPECT_TRUE(IsThereNodeAtPoint(coord_hv(105, 102), &vn->vnodes, &hit));
    EXPECT_EQ(hit, low);
    EXPECT_FALSE(IsThereNodeAtPoint(coord_hv(200, 200), &vn->vnodes, &hit));
    EXPECT_EQ(hit, nullptr);
    EXPECT_TRUE(IsThereNodeAtPoint(coord_hv(290, 40), &vn->vnodes, &hit)) << "left and top edges are inside";
    EXPECT_FALSE(IsThereNodeAtPoint(coord_hv(310, 60), &vn->vnodes, &hit)) << "right and bottom are not";
    VnodeList_hv touching;
    // Low ends at x = 120 and Other begins at 290, so both merely meet this rectangle, while High
    // reaches 130.
    FindThoseTouchingRect(vn->vnodes, rect_hv(120, 0, 290, 200), touching);
    ASSERT_EQ(touching.num(), 1) << "edges that only touch do not count";
    EXPECT_EQ(touching[0], high);
    // The widths add up to 100, and 100 / 3 is cut to 33.
    EXPECT_EQ(FindAverageSize(vn->vnodes), coord_hv(33, 20));
    // With links, the extent holds their bounds too.
    ASSERT_GE(AddLink_bn(low->node, other->node), 0);
    // Emptying the list makes the link count as missing, so the next call lays it afresh.
    other->links.N = 0;
    other->createLinksWhereMissing();
    ASSERT_TRUE(other->links[0].exists());
    FindExtent(vn->vnodes, r, false);
    EXPECT_EQ(r, rect_hv(80, 40, 310, 115));
    FindExtent(vn->vnodes, r, true);
    EXPECT_TRUE(other->links[0].bounds.isSubsetOf(r));
    // A link bent far out widens the extent.
    other->links[0].path.add(other->links[0].path[1]);
    other->links[0].path[1] = coord_hv(200, 500);
    // The link stores its bounds, so they must be worked out again after its path is edited by
    // hand.
    other->updateLinkBounds(0);
    FindExtent(vn->vnodes, r, true);
    EXPECT_EQ(r.bottom, other->links[0].bounds.bottom);
    EXPECT_GT(r.bottom, 500);
    (void)other;
}

}  // namespace
