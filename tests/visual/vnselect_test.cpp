// Selection, moves, alignment, equal spacing, spreading and snapping of
// visual nodes, each checked against positions worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/drawn_net.h"
#include "core/questions.h"

namespace {

class VnSelectTest : public DrawnNetTest {
protected:
    static std::string Names(const VnodeList_hv& list) {
        std::string s;
        for (const Vnode_hv* v : list) s += v->getNameReal();
        return s;
    }
    void MoveTo(Vnode_hv* v, coord_hv c) { v->shiftBy(coord_hv(c.x - v->centre.x, c.y - v->centre.y)); }
};

// ---- Selection ------------------------------------------------------------------------

TEST_F(VnSelectTest, SelectingNodesNeverDuplicatesAndInvertingKeepsZOrder) {
    VnodeList_hv first = Vlist({va, vb});
    vn->selectJustNodes(first);
    EXPECT_EQ(first.num(), 0);   // its storage was taken over
    vn->selectAlsoNodes(Vlist({vb, vc, vc}));
    EXPECT_EQ(Names(vn->selectnodes), "ABC");
    // Links selected: adding nodes empties the link selection.
    VnLinkSpecList_hv links;
    links.add(VnLinkSpec_hv{vc, 0});
    SelectJustLinks(*vn, links);
    EXPECT_EQ(vn->selectnodes.num(), 0);
    vn->selectAlsoNodes(Vlist({va, va}));
    EXPECT_EQ(Names(vn->selectnodes), "A");
    EXPECT_EQ(vn->selectlinks.num(), 0);
    vn->invertNodeSelection();
    EXPECT_EQ(Names(vn->selectnodes), "BCDE");
    // Links may be selected twice; the first equal entry goes.
    SelectLink(VnLinkSpec_hv{vc, 1});
    VnLinkSpecList_hv more;
    more.add(VnLinkSpec_hv{vc, 1});
    SelectAlsoLinks(*vn, more);
    EXPECT_EQ(vn->selectlinks.num(), 2);
    EXPECT_EQ(vn->selectnodes.num(), 0);
    DeselectLink(VnLinkSpec_hv{vc, 1});
    EXPECT_EQ(vn->selectlinks.num(), 1);
}

// ---- Moves ----------------------------------------------------------------------------

TEST_F(VnSelectTest, MoveNearTheBorderIsCutThereAndSnapsWhenAsked) {
    const int right = vn->bounds.right;
    MoveTo(vb, coord_hv(right - 30, 100));   // 10 units from the border
    EXPECT_EQ(vb->moveBy(coord_hv(30, 0), 0), coord_hv(10, 0));
    EXPECT_EQ(vb->bounds.right, right);
    // Grid of 6, moves to the grid: the cut move leaves the centre on a grid
    // point at least half a step in from the border.
    vn->gridSnap = true;
    vn->gridH = vn->gridV = 6;
    MoveTo(vb, coord_hv(right - 30, 100));
    vb->moveBy(coord_hv(30, 0), 1);
    EXPECT_EQ(vb->centre.x % 6, 0);
    EXPECT_EQ(vb->centre.y % 6, 0);
    EXPECT_LE(vb->bounds.right, right);
    // Not cut: mode 1 leaves the move as given.
    MoveTo(vb, coord_hv(301, 101));
    EXPECT_EQ(vb->moveBy(coord_hv(5, 0), 1), coord_hv(5, 0));
}

TEST_F(VnSelectTest, GroupMoveShiftsALinkBetweenMovedNodesWhole) {
    VnLink_hv bent = CloneInsertingSeg(vc->links[0], 0, coord_hv(60, 180));
    vc->links[0] = bent;
    const VnLink_hv before = vc->links[0];
    EXPECT_EQ(MoveNodes_vn(Vlist({va, vc}), coord_hv(25, 7), 0), coord_hv(25, 7));
    ASSERT_EQ(vc->links[0].path.num(), before.path.num());
    for (int k = 0; k < before.path.num(); ++k)
        EXPECT_EQ(vc->links[0].path[k], coord_hv(before.path[k].x + 25, before.path[k].y + 7)) << k;
}

TEST_F(VnSelectTest, MoveCommandBringsNodesToFrontAndUndoRestoresZOrder) {
    const std::string order = [&] {
        std::string s;
        for (const Vnode_hv* v : vn->vnodes) s += v->getNameReal() + std::to_string(v->height);
        return s;
    }();
    DoMovePosn(Vlist({va}), coord_hv(10, 10));
    EXPECT_EQ(vn->vnodes[vn->vnodes.num() - 1], va);
    ASSERT_TRUE(vn->undoLastOp());
    std::string now;
    for (const Vnode_hv* v : vn->vnodes) now += v->getNameReal() + std::to_string(v->height);
    EXPECT_EQ(now, order);
    EXPECT_EQ(va->centre, coord_hv(100, 100));
}

// ---- Alignment and spacing ---------------------------------------------------------------

TEST_F(VnSelectTest, AlignsAndSpacesByCentresEdgesAndGaps) {
    // A column aligned by centres: x = 10, 40, 25 (the node's half width is
    // 20, so the drawing starts them 100 further right) all go to the least.
    MoveTo(va, coord_hv(110, 100));
    MoveTo(vb, coord_hv(140, 200));
    MoveTo(vc, coord_hv(125, 300));
    AlignNodes(Vlist({va, vb, vc}), false, 1, 0);
    EXPECT_EQ(vb->centre.x, 110);
    EXPECT_EQ(vc->centre.x, 110);
    // Right edges, in a column: all to the greatest.
    MoveTo(vb, coord_hv(170, 200));
    AlignNodes(Vlist({va, vb, vc}), false, 3, 0);
    EXPECT_EQ(va->bounds.right, 190);
    // Equal spacing by centres of y = 100, 110, 200 puts the middle at 150.
    MoveTo(va, coord_hv(300, 100));
    MoveTo(vb, coord_hv(300, 110));
    MoveTo(vc, coord_hv(300, 200));
    AlignNodes(Vlist({vc, va, vb}), false, 0, 1);
    EXPECT_EQ(vb->centre.y, 150);
    EXPECT_EQ(va->centre.y, 100);
    EXPECT_EQ(vc->centre.y, 200);
    // By gaps, heights 20: edges 100..120, 110..130, 200..220 give a gap of
    // (220 - 100 - 60) / 2 = 30, so the middle top edge goes to 150.
    MoveTo(va, coord_hv(300, 110));
    MoveTo(vb, coord_hv(300, 120));
    MoveTo(vc, coord_hv(300, 210));
    AlignNodes(Vlist({va, vb, vc}), false, 0, 4);
    EXPECT_EQ(vb->bounds.top, 150);
    // A row by left edges: x spacing of 100, 130, 400 -> 250.
    MoveTo(va, coord_hv(120, 50));
    MoveTo(vb, coord_hv(150, 90));
    MoveTo(vc, coord_hv(420, 70));
    AlignNodes(Vlist({va, vb, vc}), true, 2, 2);
    EXPECT_EQ(vb->bounds.left, 250);
    EXPECT_EQ(va->bounds.top, 40);
    EXPECT_EQ(vb->bounds.top, 40);
}

TEST_F(VnSelectTest, AlignCommandRecordsUnderItsCodeAndPutsTheGridBack) {
    DoAlignNodes(Vlist({va, vb, vc}), false, 1, 0, true, 422);
    EXPECT_FALSE(vn->gridSnap);
    ASSERT_EQ(vn->undos.num(), 1);
    EXPECT_EQ(vn->undos.newest()->code, 422);
    DoAlignNodes(Vlist({va}), false, 1, 0, true, 422);
    EXPECT_EQ(vn->undos.num(), 1);   // fewer than two nodes: nothing
}

// ---- Spreading and snapping --------------------------------------------------------------

TEST_F(VnSelectTest, SpreadingDoublesDistancesFromTheCentre) {
    const VnodeList_hv all = Vlist({va, vb, vc, vd});
    // Far enough from the drawing's edges that no move is cut.
    for (Vnode_hv* v : all) MoveTo(v, coord_hv(v->centre.x + 300, v->centre.y + 300));
    rect_hv r;
    FindExtentOfCenters(all, r);
    const coord_hv o((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    std::vector<coord_hv> before;
    for (const Vnode_hv* v : all) before.push_back(v->centre);
    SpreadOut(all, dcoord_hv(2, 2), false, false);
    for (int i = 0; i < all.num(); ++i) {
        EXPECT_EQ(all[i]->centre.x - o.x, 2 * (before[(size_t)i].x - o.x)) << i;
        EXPECT_EQ(all[i]->centre.y - o.y, 2 * (before[(size_t)i].y - o.y)) << i;
    }
    // Factor 1 does nothing; the command still records.
    DoSpreadOut(all, dcoord_hv(1, 1), false, false);
    EXPECT_EQ(vn->undos.num(), 1);
    EXPECT_EQ(vn->undos.newest()->code, 440);
}

TEST_F(VnSelectTest, SnapToGridWithTheGridOffSnapsReportsAndLeavesItOff) {
    vn->gridH = vn->gridV = 6;
    MoveTo(va, coord_hv(101, 103));
    MoveTo(vb, coord_hv(300, 102));
    ScreenOn();
    StartOutput();
    DoSnapToGrid(Vlist({va, vb, vc}));
    const std::string out = Output();
    EXPECT_NE(out.find("2 nodes moved to grid (1 already in place)."), std::string::npos) << out;
    EXPECT_EQ(va->centre, coord_hv(102, 102));
    EXPECT_EQ(vb->centre, coord_hv(300, 102));
    EXPECT_FALSE(vn->gridSnap);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(va->centre, coord_hv(101, 103));
}

TEST_F(VnSelectTest, GridQuestionWithoutUserInputKeepsBothSpacingsButRecords) {
    env->userInputMode = 0;
    vn->gridH = 7;
    vn->gridV = 9;
    vn->queryAndSetGridSize();
    EXPECT_EQ(vn->gridH, 7);
    EXPECT_EQ(vn->gridV, 9);
    ASSERT_EQ(vn->undos.num(), 1);
    EXPECT_EQ(vn->undos.newest()->code, 404);
}

TEST_F(VnSelectTest, NudgeCountsGridSteps) {
    VnodeList_hv sel = Vlist({va});
    vn->selectJustNodes(sel);
    vn->nudgeSelection(dcoord_hv(3, 0));
    EXPECT_EQ(va->centre, coord_hv(103, 100));
    vn->gridSnap = true;
    vn->gridH = vn->gridV = 6;
    vn->nudgeSelection(dcoord_hv(1, 0));
    // 103 + 6 = 109, whose closest grid point is 108; y stays.
    EXPECT_EQ(va->centre, coord_hv(108, 100));
    EXPECT_EQ(vn->undos.num(), 2);
    // Steps that are not numbers move nothing.
    vn->gridSnap = false;
    vn->nudgeSelection(dcoord_hv(std::nan(""), std::nan("")));
    EXPECT_EQ(va->centre, coord_hv(108, 100));
}

}  // namespace
