// Display settings with undo: labeling, states shown, fonts and the graph a
// visual net shows.
#include <gtest/gtest.h>

#include "support/drawn_net.h"
#include "model/bnet.h"
#include "model/bnodes.h"

namespace {

// Text size and labels show in these tests through the measured size of a node, so SetUp turns off
// the fixed sizes of the drawn net and measures each node from its label.
class VnSettingsTest : public DrawnNetTest {
protected:
    void SetUp() override {
        DrawnNetTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function; without this check
        // the loop would use nodes that may not exist.
        if (HasFatalFailure()) return;
        // Sizes measured from the labels, so that fonts show in them.
        for (Vnode_hv* v : {va, vb, vc, vd, ve}) {
            v->size_fixed = false;
            v->resize();
        }
    }
};

TEST_F(VnSettingsTest, LabelingUndoesAndRedoes) {
    const int before = vn->labeling;
    const coord_hv size = vc->size;
    SetNodeTitle_bn(c, "A title far longer than the name");
    // The retitling above is undoable too. Both histories are emptied so that the labeling change
    // is the newest record and the undo below takes back that alone.
    vn->discardOldUndosAndAllRedos(MaxTik);
    DiscardUndos(net, MaxTik);
    vn->doSetNodeLabeling(875);
    EXPECT_EQ(vn->labeling, LABEL_NAME_TITLE);
    EXPECT_EQ(vn->undos.newest()->code, 875);
    EXPECT_GT(vc->size.x, size.x);   // re-measured with the title
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(vn->labeling, before);
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(vn->labeling, LABEL_NAME_TITLE);
    // Codes outside the four change nothing and record nothing.
    const int n = vn->undos.num();
    vn->doSetNodeLabeling(866);
    EXPECT_EQ(vn->labeling, LABEL_NAME_TITLE);
    EXPECT_EQ(vn->undos.num(), n);
}

TEST_F(VnSettingsTest, StatesShownComeBackExactly) {
    // The two nodes start from different values, so undo passes only if the record kept one old
    // value per node.
    va->maxStates = -1;
    vc->maxStates = 5;
    VnodeList_hv two = Vlist({va, vc});
    vn->doSetNumStatesDisplayed(&two, 2);
    EXPECT_EQ(va->maxStates, 2);
    EXPECT_EQ(vc->maxStates, 2);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(va->maxStates, -1);
    EXPECT_EQ(vc->maxStates, 5);
    // The default, with any value stored.
    vn->doSetNumStatesDisplayed(nullptr, -7);
    EXPECT_EQ(vn->maxStates, -7);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(vn->maxStates, 50);
}

TEST_F(VnSettingsTest, NodeFontSetsLinkWidthAndResizesLinkFontResizesNothing) {
    FontSpec_hv big;
    big.size = 20;
    // The width comes out as max_link_width10 times the font size over 10: 12 * 20 / 10 = 24 for
    // the node font, 12 * 30 / 10 = 36 for the link font below.
    vn->max_link_width10 = 12;
    const coord_hv size = vc->size;
    vn->doSetDefaultFont(big, false, 50);
    EXPECT_FLOAT_EQ(vn->max_link_width, 24);
    EXPECT_GT(vc->size.x, size.x);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(vc->size, size);
    FontSpec_hv link;
    link.size = 30;
    vn->doSetDefaultFont(link, true, 52);
    EXPECT_FLOAT_EQ(vn->max_link_width, 36);
    EXPECT_EQ(vc->size, size);
    EXPECT_EQ(vn->linkFont.size, 30);
}

TEST_F(VnSettingsTest, NodesGivenTheNetFontDropTheirOwn) {
    FontSpec_hv big;
    big.size = 18;
    DoSetNodesFont(Vlist({va, vb}), big, 54);
    EXPECT_EQ(va->font.size, 18);
    // Given a font equal to the net's, the node stores size 0 instead of a copy; undo has to bring
    // back its own 18.
    DoSetNodesFont(Vlist({va}), vn->nodeFont, 54);
    EXPECT_EQ(va->font.size, 0);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(va->font.size, 18);
}

TEST_F(VnSettingsTest, TriangulatedViewNumbersTheEliminationOrder) {
    // Refused before the net is compiled.
    EXPECT_EQ(ChangeNetDispRN(810, *vn)->number, -2129);
    EXPECT_EQ(LastErrorMesg(), "can't view Markov net because >-net has not been compiled");
    EXPECT_EQ(vn->view, 0);
    // The refusal left an error behind, which would fail the check of LastErrorNumber after the
    // compile.
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Each node's triangint must come out as its place in this list: C 0, A 1, B 2.
    BnodesAPI order(net, false);
    for (Bnode_bn* n : {c, a, b, d, e}) order.nodes.add(n);
    SetNetElimOrder_bn(net, &order);
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(ChangeNetDispRN(815, *vn), nullptr);
    EXPECT_EQ(vn->view, 2);
    EXPECT_EQ(c->triangint, 0);
    EXPECT_EQ(a->triangint, 1);
    EXPECT_EQ(b->triangint, 2);
    EXPECT_EQ(ChangeNetDispRN(805, *vn), nullptr);
    EXPECT_EQ(vn->view, 0);
    ASSERT_EQ(vc->links.num(), 2);
    EXPECT_TRUE(vc->links[0].exists());
}

}  // namespace
