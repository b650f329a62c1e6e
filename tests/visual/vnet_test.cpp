// The windowless visual net: visual nodes stay linked to their node and
// their visual net through deletions, copies and kind changes, and the
// extent, drawing size and moves keep to the drawing bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "support/net_fixture.h"
#include "model/bnode.h"
#include "visual/vnet.h"

namespace {

// Exercises visual nets on a real net with no window. The fixture gives the inherited net one
// visual net, and the tests then add nodes, position them through SetNodeVisPosition_ibn and look
// at the result from both sides: a node's vns list and the visual net's vnodes list. Since the two
// lists mirror each other, a change made on one side is checked on the other.
class VnetTest : public NetTest {
protected:
    Vnet_hv* vnet = nullptr;
    void SetUp() override {
        NetTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check AddVnet could run on a net that was not set up.
        if (HasFatalFailure()) return;
        vnet = AddVnet(net);
    }
};

TEST_F(VnetTest, ExtentAndDrawingSizeFollowTheNodes) {
    rect_hv r;
    vnet->findExtent(r);
    EXPECT_EQ(r, rect_hv()) << "an empty visual net has a zero extent";
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    SetNodeVisPosition_ibn(*a, coord_hv(100, 100), nullptr);
    SetNodeVisPosition_ibn(*b, coord_hv(3000, 2000), nullptr);
    ASSERT_EQ(vnet->vnodes.num(), 2);
    vnet->findExtent(r);
    const rect_hv ra = GetVnode(a, vnet)->getRect(), rb = GetVnode(b, vnet)->getRect();
    // Node a lies up and left of b, so the extent takes its left and top from a and its right and
    // bottom from b.
    EXPECT_EQ(r.left, ra.left);
    EXPECT_EQ(r.top, ra.top);
    EXPECT_EQ(r.right, rb.right);
    EXPECT_EQ(r.bottom, rb.bottom);
    vnet->adjustDrawingSizeToFit(coord_hv(1000, 500));
    EXPECT_EQ(vnet->drawSize(), coord_hv((int)std::lround(1.2 * rb.right), (int)std::lround(1.2 * rb.bottom)));
    vnet->adjustDrawingSizeToFit(coord_hv(10000, 9000));
    EXPECT_EQ(vnet->drawSize(), coord_hv(10000, 9000)) << "content smaller than the size asked keeps the size";
    // With the 1.2 margin a node centred at 16000 would need at least 19200 each way, so the size
    // is cut to the maximum.
    SetNodeVisPosition_ibn(*b, coord_hv(16000, 16000), nullptr);
    vnet->adjustDrawingSizeToFit(coord_hv(10, 10));
    EXPECT_EQ(vnet->drawSize(), coord_hv(MaxDrawCoord_hv, MaxDrawCoord_hv));
}

TEST_F(VnetTest, MovesStayWithinTheDrawingBounds) {
    Bnode_bn* a = net->newNode("A", 2);
    SetNodeVisPosition_ibn(*a, coord_hv(100, 100), nullptr);
    Vnode_hv* vn = GetVnode(a, vnet);
    vnet->bounds = rect_hv(0, 0, 1000, 1000);
    vn->moveBy(coord_hv(50, -20), 1);
    EXPECT_EQ(vn->centre, coord_hv(150, 80));
    // From (150, 80) this would put the centre at (-4850, 5080), past the left and bottom borders
    // at once.
    vn->moveBy(coord_hv(-5000, 5000), 1);
    // Cut at the border, then put on the grid half a step in from it.
    const rect_hv r = vn->getRect();
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.left, 6);
    EXPECT_LE(r.bottom, 1000);
    EXPECT_GE(r.bottom, 994);
}

TEST_F(VnetTest, DeletingEitherSideUnlinksTheOther) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    SetNodeVisPosition_ibn(*a, coord_hv(100, 100), nullptr);
    SetNodeVisPosition_ibn(*b, coord_hv(200, 100), nullptr);
    Vnet_hv* second = AddVnet(net);
    EXPECT_EQ(a->vns.num(), 2);
    EXPECT_EQ(second->vnodes.num(), 2);
    // Taken off the net's list before the delete, so the list never holds a pointer to a freed
    // visual net.
    net->vnets.removeOne(second);
    delete second;   // the nodes lose their visual nodes in it
    EXPECT_EQ(a->vns.num(), 1);
    EXPECT_EQ(b->vns.num(), 1);
    FreeVnodes(a);   // the visual net loses the node's visual node
    EXPECT_EQ(vnet->vnodes.num(), 1);
    EXPECT_EQ(vnet->vnodes[0]->node, b);
}

TEST_F(VnetTest, SwappedNodesKeepTheirVisualNodesPointingAtThem) {
    Bnode_bn* a = net->newNode("A", 2);
    SetNodeVisPosition_ibn(*a, coord_hv(100, 100), nullptr);
    // A null result means the change succeeded; a must still be the node's address afterwards,
    // with its visual nodes pointing back at it.
    ASSERT_EQ(a->setKind(DECISION_NODE, REGULAR_CHECK), nullptr);
    for (Vnode_hv* vn : a->vns) EXPECT_EQ(vn->node, a);
    ASSERT_EQ(vnet->vnodes.num(), 1);
    EXPECT_EQ(vnet->vnodes[0]->node, a);
}

TEST_F(VnetTest, NewVBNetHasOneVisualNetAndCopiesKeepTheSettings) {
    Bnet_bn* made = NewVBNet("Made", false, false);
    ASSERT_EQ(made->vnets.num(), 1);
    made->vnets[0]->gridH = 33;
    made->vnets[0]->hideLinks = 1;
    Bnet_bn* copy = new Bnet_bn(*made, "Copy", nullptr, false, false, false, false, false, false, false);
    ASSERT_EQ(copy->vnets.num(), 1);
    EXPECT_EQ(copy->vnets[0]->gridH, 33);
    EXPECT_EQ(copy->vnets[0]->hideLinks, 1);
    // The copied visual net must belong to the copy, not still refer to the net it was copied
    // from.
    EXPECT_EQ(copy->vnets[0]->getBnet(), copy);
    delete copy;
    delete made;
}

}  // namespace
