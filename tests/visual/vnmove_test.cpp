// Edits of drawn links: joints inserted and removed, links scaled and
// snapped to the grid, replaced and straightened with undo, saved and
// restored positions, the lists of links of nodes, and the extents of
// stubs and self loops.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>
#include <limits>
#include <string>

#include "jovira.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/links.h"
#include "support/edit_steps.h"
#include "support/net_fixture.h"
#include "visual/vnet.h"
#include "visual/vnundo.h"

namespace {

// Every field of a drawn link, so that two states compare in full.
std::string Dump(const VnLink_hv& l) {
    std::string s;
    auto add = [&](int v) { s += std::to_string(v) + " "; };
    for (const coord_hv& p : l.path) add(p.x), add(p.y);
    s += "| ";
    add(l.bounds.left), add(l.bounds.top), add(l.bounds.right), add(l.bounds.bottom);
    add(l.hasLabel);
    if (l.hasLabel) add(l.labelRect.left), add(l.labelRect.top), add(l.labelRect.right), add(l.labelRect.bottom);
    add(l.labelSeg), add(l.shareseg), add(l.linewidth);
    return s;
}

std::string DumpAll(std::initializer_list<const Vnode_hv*> nodes) {
    std::string s;
    for (const Vnode_hv* v : nodes) {
        s += std::to_string(v->centre.x) + "," + std::to_string(v->centre.y) + " [" +
             std::to_string(v->bounds.left) + " " + std::to_string(v->bounds.top) + "]\n";
        for (const VnLink_hv& l : v->links) s += "  " + Dump(l) + "\n";
    }
    return s;
}

VnLink_hv PathOf(std::initializer_list<coord_hv> points) {
    VnLink_hv l;
    for (coord_hv p : points) l.path.add(p);
    return l;
}

class VnMoveTest : public ThreeNodeNetTest {
protected:
    VnMoveTest() : ThreeNodeNetTest("Move") {}
    Vnet_hv* vn = nullptr;
    void SetUp() override {
        ThreeNodeNetTest::SetUp();
        if (HasFatalFailure()) return;
        vn = AddVnet(net);
        vn->gridSnap = false;
    }
    // The node's visual node, of fixed size at `centre`, its links made anew.
    Vnode_hv* Place(Bnode_bn* nd, coord_hv centre, coord_hv size = coord_hv(40, 20)) {
        Vnode_hv* v = GetVnodeMake(*nd, vn, true);
        v->size = size;
        v->size_fixed = true;
        v->centre = centre;
        v->resize();
        v->links.N = 0;
        v->createLinksWhereMissing();
        return v;
    }
    // Bends link i of the node through `joint`, its ends laid anew.
    static void Bend(Vnode_hv* v, int i, coord_hv joint) {
        VnLink_hv& l = v->links[i];
        l = CloneInsertingSeg(l, 0, joint);
        v->posnEnds(i, true, true);
        v->updateLinkBounds(i);
    }
};

// ---- Joints ------------------------------------------------------------------------

TEST_F(VnMoveTest, InsertingAndRemovingJointsKeepSharedAndLabelSegments) {
    // Inserting at k shifts counts of segments after k; removing point k
    // shifts counts greater than k.  Removing the inserted point undoes it.
    struct Case {
        int shareseg, labelSeg, k, insShare, insLabel, rmShare, rmLabel;
    };
    // Path of 4 points (segments 0..2).
    const Case cases[] = {
        {1, 2, 0, 2, 3, 0, 1},   // both after segment 0
        {1, 2, 1, 1, 3, 1, 1},   // shared part before, label after
        {1, 2, 2, 1, 2, 1, 1},   // the label's segment merges into the one before
        {0, 0, 0, 0, 0, 0, 0},
        {3, 1, 2, 4, 1, 2, 1},
    };
    const VnLink_hv base = PathOf({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k * 100 + c.shareseg * 10 + c.labelSeg);
        VnLink_hv l = base;
        l.shareseg = c.shareseg;
        l.labelSeg = c.labelSeg;
        VnLink_hv ins = CloneInsertingSeg(l, c.k, coord_hv(99, 99));
        ASSERT_EQ(ins.path.num(), 5);
        EXPECT_EQ(ins.path[c.k + 1], coord_hv(99, 99));
        EXPECT_EQ(ins.path[c.k], l.path[c.k]);
        EXPECT_EQ(ins.path[c.k + 2], l.path[c.k + 1]);
        EXPECT_EQ(ins.shareseg, c.insShare);
        EXPECT_EQ(ins.labelSeg, c.insLabel);
        EXPECT_EQ(l.path.num(), 4) << "the source is left alone";
        VnLink_hv rm = l;
        RemoveSeg(rm, c.k);
        EXPECT_EQ(rm.shareseg, c.rmShare);
        EXPECT_EQ(rm.labelSeg, c.rmLabel);
        RemoveSeg(ins, c.k + 1);
        EXPECT_EQ(Dump(ins), Dump(l));
    }
    // Every k, shared count and label segment: removing the inserted point
    // gives back the link.
    for (int k = 0; k < 3; ++k)
        for (int s = 0; s <= 3; ++s)
            for (int lab = 0; lab <= 2; ++lab) {
                VnLink_hv l = base;
                l.shareseg = s;
                l.labelSeg = lab;
                VnLink_hv ins = CloneInsertingSeg(l, k, coord_hv(5, 5));
                RemoveSeg(ins, k + 1);
                EXPECT_EQ(Dump(ins), Dump(l)) << k << " " << s << " " << lab;
            }
    // Removing the child end keeps the label on a segment that exists.
    VnLink_hv last = base;
    last.labelSeg = 2;
    RemoveSeg(last, 3);
    EXPECT_EQ(last.labelSeg, 1);
}

TEST_F(VnMoveTest, JointEditsOutsideTheLinkFailTheInternalCheck) {
    const VnLink_hv two = PathOf({{0, 0}, {10, 0}});
    const VnLink_hv three = PathOf({{0, 0}, {5, 5}, {10, 0}});
    for (int k : {-1, 1, 2, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(k);
        EXPECT_NE(FailureText([&] { CloneInsertingSeg(two, k, coord_hv(1, 1)); }), "");
        VnLink_hv l = three;
        EXPECT_NE(FailureText([&] { RemoveSeg(l, k < 0 || k > 2 ? k : 3); }), "");
        EXPECT_EQ(Dump(l), Dump(three));
    }
    // Ends are never removed from a straight link: it would stop being drawn.
    VnLink_hv l = two;
    EXPECT_NE(FailureText([&] { RemoveSeg(l, 0); }), "");
    EXPECT_EQ(l.path.num(), 2);
}

// ---- Scaling and snapping -------------------------------------------------------------

TEST_F(VnMoveTest, MagnifyScalesAboutTheOriginAndSnapsToTheGrid) {
    ASSERT_GE(AddLink_bn(a, b), 0);
    Place(a, coord_hv(60, 60));
    Vnode_hv* vb = Place(b, coord_hv(400, 400));
    vn->gridSnap = true;   // spacing 6
    VnLink_hv& l = vb->links[0];
    l = PathOf({{100, 100}, {160, 130}, {220, 100}});
    l.hasLabel = true;
    l.labelRect = rect_hv(150, 119, 170, 129);   // centre (160, 124)
    MagnifyLink(*vb, 0, dcoord_hv(2, 0.5), coord_hv(100, 100));
    // (160,130) -> (220,115) -> grid (222,114); (220,100) -> (340,100) ->
    // (342,102); (100,100) stays and snaps to (102,102).
    ASSERT_EQ(l.path.num(), 3);
    EXPECT_EQ(l.path[0], coord_hv(102, 102));
    EXPECT_EQ(l.path[1], coord_hv(222, 114));
    EXPECT_EQ(l.path[2], coord_hv(342, 102));
    // The label keeps its size; its centre (160,124) -> (220,112) -> (222,114).
    EXPECT_EQ(l.labelRect, rect_hv(212, 109, 232, 119));
    EXPECT_EQ(l.bounds, rect_hv(97, 97, 348, 119));

    // Scales that would throw points off the drawing keep them on it.
    vn->gridSnap = false;
    for (double s : {1e12, -1e12, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(s);
        l = PathOf({{100, 100}, {160, 130}, {220, 100}});
        MagnifyLink(*vb, 0, dcoord_hv(s, s), coord_hv(150, 150));
        for (const coord_hv& p : l.path) {
            EXPECT_TRUE(p.x >= 0 && p.x <= MaxDrawCoord_hv && p.y >= 0 && p.y <= MaxDrawCoord_hv);
        }
    }
    // Scale 1 with the grid off changes nothing; a missing link is skipped.
    l = PathOf({{100, 100}, {160, 130}, {220, 100}});
    vb->updateLinkBounds(0);
    const std::string before = Dump(l);
    MagnifyLink(*vb, 0, dcoord_hv(1, 1), coord_hv(7, 9));
    EXPECT_EQ(Dump(l), before);
    MagnifyLink(*vb, 5, dcoord_hv(2, 2), coord_hv(0, 0));
}

TEST_F(VnMoveTest, SnappingMovesStubEndsAndJointsOfLinksMovedTogether) {
    ASSERT_GE(AddLink_bn(a, c), 0);
    Vnode_hv* va = Place(a, coord_hv(100, 100));
    ASSERT_GE(AddLink_bn(b, c), 0);
    SwitchNodeParent_bn(1, c, nullptr);   // a stub stands for B
    ASSERT_TRUE(c->preds[1]->isStub());
    Vnode_hv* vc = Place(c, coord_hv(300, 301));
    vn->gridSnap = true;
    Bend(vc, 0, coord_hv(200, 41));
    VnLink_hv& stub = vc->links[1];
    stub.path[0] = coord_hv(301, 250);
    // The parent not moved with the node: the joint stays, the ends aim at it.
    SnapLinkToGrid(*vc, 0, New_VN_Klabel_hv());
    EXPECT_EQ(vc->links[0].path[1], coord_hv(200, 41));
    EXPECT_EQ(vc->links[0].path[0], va->calcEdgePointInDirec(coord_hv(200, 41)));
    EXPECT_EQ(vc->links[0].path[2], vc->calcEdgePointInDirec(coord_hv(200, 41)));
    // Moved with it: the joint goes to the grid.
    const long long label = New_VN_Klabel_hv();
    va->klabel = label;
    SnapLinkToGrid(*vc, 0, label);
    EXPECT_EQ(vc->links[0].path[1], coord_hv(198, 42));
    EXPECT_EQ(vc->links[0].path[2], vc->calcEdgePointInDirec(coord_hv(198, 42)));
    // A stub's free end snaps, its other end meets the node again.
    SnapLinkToGrid(*vc, 1, label);
    EXPECT_EQ(stub.path[0], coord_hv(300, 252));
    EXPECT_EQ(stub.path[1], vc->calcEdgePointInDirec(coord_hv(300, 252)));
}

// ---- Replacing and straightening with undo -----------------------------------------------

TEST_F(VnMoveTest, MovedLinkIsRecordedAndUndoneWhole) {
    ASSERT_GE(AddLink_bn(a, b), 0);
    SetNodeInputName_bn(b, 0, "cause");
    vn->linklabels = 3;
    Place(a, coord_hv(100, 100));
    Vnode_hv* vb = Place(b, coord_hv(300, 100));
    vb->createLinksWhereMissing();
    vb->adjustLinkLabel(0);
    vb->updateLinkBounds(0);
    ASSERT_TRUE(vb->links[0].hasLabel);
    const std::string before = DumpAll({vb});
    const int64_t stamp = vn->tick;

    VnLink_hv bent = CloneInsertingSeg(vb->links[0], 0, coord_hv(200, 30));
    bent.labelSeg = 1;
    DoMoveLink(bent, *vb, 0);
    ASSERT_EQ(vn->undos.num(), 1);
    EXPECT_EQ(vn->undos.newest()->code, 6010);
    EXPECT_NE(vn->tick, stamp);
    const VnLink_hv& l = vb->links[0];
    ASSERT_EQ(l.path.num(), 3);
    EXPECT_EQ(l.labelSeg, 1);
    // On its new segment, from (200,30) down to the right: below the joint.
    EXPECT_EQ(l.labelRect.left, 200);
    EXPECT_EQ(l.labelRect.bottom, 28);
    EXPECT_LE(l.bounds.top, 30 - 5);
    const std::string after = DumpAll({vb});

    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(DumpAll({vb}), before);
    EXPECT_EQ(vn->tick, stamp);
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(DumpAll({vb}), after);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(DumpAll({vb}), before);

    EXPECT_NE(FailureText([&] { DoMoveLink(bent, *vb, 1); }), "");
    EXPECT_NE(FailureText([&] { DoMoveLink(PathOf({{1, 1}}), *vb, 0); }), "");
    EXPECT_EQ(DumpAll({vb}), before);
}

TEST_F(VnMoveTest, StraighteningTakesTheSelectedLinksElseTheSelectedNodesElseAll) {
    ASSERT_GE(AddLink_bn(a, b), 0);
    ASSERT_GE(AddLink_bn(a, c), 0);
    Place(a, coord_hv(100, 100));
    Vnode_hv* vb = Place(b, coord_hv(300, 100));
    Vnode_hv* vc = Place(c, coord_hv(300, 300));
    vb->createLinksWhereMissing();
    vc->createLinksWhereMissing();
    const std::string straight = DumpAll({vb, vc});
    auto bendBoth = [&] {
        Bend(vb, 0, coord_hv(200, 40));
        Bend(vc, 0, coord_hv(150, 250));
    };
    struct Case {
        const char* name;
        std::function<void()> select;
        bool b, c;
    };
    const std::vector<Case> cases = {
        {"a selected link", [&] { vn->selectlinks.add(VnLinkSpec_hv{vc, 0}); }, false, true},
        {"a selected node", [&] { vn->selectnodes.add(vb); }, true, false},
        {"nothing selected", [] {}, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        vn->deselectAll();
        bendBoth();
        const std::string bent = DumpAll({vb, vc});
        const std::string bentText = editsteps::NetText(net, env);
        const int modelSteps = net->undoer.undos.num();
        k.select();
        StraightenSelectedLinks(*vn);
        EXPECT_EQ(vb->links[0].path.num(), k.b ? 2 : 3);
        EXPECT_EQ(vc->links[0].path.num(), k.c ? 2 : 3);
        // One call, one undo step, however many links it straightened.
        EXPECT_EQ(vn->undos.num(), 1);
        EXPECT_EQ(net->undoer.undos.num(), modelSteps);
        if (k.b && k.c) {
            EXPECT_EQ(DumpAll({vb, vc}), straight) << "straightened links are the links as made";
        }
        const std::string straightText = editsteps::NetText(net, env);
        ASSERT_TRUE(vn->undoLastOp());
        EXPECT_EQ(vn->undos.num(), 0);
        EXPECT_EQ(DumpAll({vb, vc}), bent);
        EXPECT_EQ(editsteps::NetText(net, env), bentText);
        ASSERT_TRUE(vn->redoOp());
        EXPECT_EQ(editsteps::NetText(net, env), straightText);
        ASSERT_TRUE(vn->undoLastOp());
        vn->discardOldUndosAndAllRedos(MaxTik);
        vn->deselectAll();
        StraightenSelectedLinks(*vn);
        EXPECT_EQ(DumpAll({vb, vc}), straight);
        vn->discardOldUndosAndAllRedos(MaxTik);
        StraightenSelectedLinks(*vn);
        EXPECT_EQ(vn->undos.num(), 0) << "straight links record nothing";
    }
}

TEST_F(VnMoveTest, RePosnVLinkRecomputesTheAskedEnds) {
    ASSERT_GE(AddLink_bn(a, b), 0);
    Vnode_hv* va = Place(a, coord_hv(100, 100));
    Vnode_hv* vb = Place(b, coord_hv(300, 100));
    vb->createLinksWhereMissing();
    Bend(vb, 0, coord_hv(200, 40));
    va->shiftBy(coord_hv(0, 100));
    vb->shiftBy(coord_hv(0, 50));
    const VnLink_hv was = vb->links[0];
    RePosnVLink(VnLinkSpec_hv{vb, 0}, false, false);
    EXPECT_EQ(vb->links[0].path[0], was.path[0]);
    RePosnVLink(VnLinkSpec_hv{vb, 0}, false, true);
    EXPECT_EQ(vb->links[0].path[0], was.path[0]);
    EXPECT_EQ(vb->links[0].path[2], vb->calcEdgePointInDirec(coord_hv(200, 40)));
    RePosnVLink(VnLinkSpec_hv{vb, 0}, true, false);
    EXPECT_EQ(vb->links[0].path[0], va->calcEdgePointInDirec(coord_hv(200, 40)));
    EXPECT_EQ(vb->links[0].path[1], coord_hv(200, 40));
    // Missing links and nodes are passed over.
    RePosnVLink(VnLinkSpec_hv{vb, 3}, true, true);
    RePosnVLink(VnLinkSpec_hv{nullptr, 0}, true, true);
}

// ---- Saved positions ---------------------------------------------------------------

TEST_F(VnMoveTest, SavedPositionsHaveTheirLayoutAndComeBack) {
    VnLink_hv l = PathOf({{1, 2}, {3, 4}, {5, 6}});
    l.bounds = rect_hv(0, 1, 7, 8);
    vec_hv<coord_hv> saved;
    SaveLinkPosns(l, saved);
    const coord_hv plain[] = {{3, 0}, {1, 2}, {3, 4}, {5, 6}, {0, 1}, {7, 8}};
    ASSERT_EQ(saved.num(), 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(saved[k], plain[k]) << k;
    l.hasLabel = true;
    l.labelRect = rect_hv(10, 11, 12, 13);
    saved.N = 0;
    SaveLinkPosns(l, saved);
    ASSERT_EQ(saved.num(), 8);
    EXPECT_EQ(saved[4], coord_hv(10, 11));
    EXPECT_EQ(saved[5], coord_hv(12, 13));
    EXPECT_EQ(saved[7], coord_hv(7, 8));

    // Restoring grows or cuts the path to the saved count.
    for (int n : {1, 3, 7}) {
        VnLink_hv other = PathOf({{9, 9}});
        for (int k = 1; k < n; ++k) other.path.add(coord_hv(k, k));
        other.hasLabel = true;
        int index = 0;
        RestoreLinkPosns(other, saved, index);
        EXPECT_EQ(index, 8);
        EXPECT_EQ(Dump(other), Dump(l));
    }
    // A link without a label reads no label rectangle.
    VnLink_hv bare = PathOf({{0, 0}, {1, 1}});
    int index = 0;
    vec_hv<coord_hv> plainSaved;
    SaveLinkPosns(PathOf({{4, 4}, {5, 5}}), plainSaved);
    RestoreLinkPosns(bare, plainSaved, index);
    EXPECT_EQ(index, plainSaved.num());

    // Cut short or with a hostile count, the saved positions fail the
    // internal check instead of being read past their end.
    for (int cut : {0, 1, 3, 5, 7}) {
        vec_hv<coord_hv> part;
        for (int k = 0; k < cut; ++k) part.add(saved[k]);
        VnLink_hv t = l;
        int at = 0;
        EXPECT_NE(FailureText([&] { RestoreLinkPosns(t, part, at); }), "") << cut;
    }
    for (int count : {-1, 1000, std::numeric_limits<int>::max()}) {
        vec_hv<coord_hv> bad = saved;
        bad[0] = coord_hv(count, 0);
        VnLink_hv t = l;
        int at = 0;
        EXPECT_NE(FailureText([&] { RestoreLinkPosns(t, bad, at); }), "") << count;
    }
}

TEST_F(VnMoveTest, GroupPositionsSaveEachLinkOnceAndUndoAMove) {
    // A -> B -> C, and a stub into B.
    ASSERT_GE(AddLink_bn(a, b), 0);
    ASSERT_GE(AddLink_bn(b, c), 0);
    ASSERT_GE(AddLink_bn(c, b), 0);
    SwitchNodeParent_bn(1, b, nullptr);
    SetNodeInputName_bn(b, 1, "outside");
    Vnode_hv* va = Place(a, coord_hv(100, 100));
    Vnode_hv* vb = Place(b, coord_hv(300, 100));
    Vnode_hv* vc = Place(c, coord_hv(300, 300));
    Bend(vc, 0, coord_hv(380, 200));
    ASSERT_TRUE(vb->links[1].hasLabel) << "a stub's input name is shown";
    VnodeList_hv moved;
    moved.add(va);
    moved.add(vb);
    vec_hv<coord_hv> saved;
    SaveNodeLinkPosns(moved, saved);
    EXPECT_EQ(va->klabel, vb->klabel);
    // Centres; B's two links (A -> B once, by its child); B -> C (bent).
    const int expect = 2 + (1 + 2 + 2) + (1 + 2 + 2 + 2) + (1 + 3 + 2);
    EXPECT_EQ(saved.num(), expect);
    EXPECT_EQ(saved[0], coord_hv(100, 100));
    EXPECT_EQ(saved[1], coord_hv(300, 100));
    const std::string before = DumpAll({va, vb, vc});

    va->moveTo(coord_hv(150, 180));
    vb->moveTo(coord_hv(500, 420));
    vc->moveTo(coord_hv(200, 600));
    EXPECT_NE(DumpAll({va, vb, vc}), before);
    vc->moveTo(coord_hv(300, 300));
    RestoreNodeLinkPosns(moved, saved);
    EXPECT_EQ(DumpAll({va, vb, vc}), before);

    // The undo record of a move keeps whole links: their labels come back.
    VnodesMove(*vn, {vb}, coord_hv(40, 60), 6000);
    vb->recalcLinksAfterNodesMoved();
    ASSERT_EQ(vn->undos.num(), 1);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(DumpAll({va, vb, vc}), before);
}

// ---- Lists of links -----------------------------------------------------------------

TEST_F(VnMoveTest, LinkListsOfNodes) {
    // A -> B twice, A -> C, B -> C.
    BndList_bn twice = List({a, a});
    rept_hv* r = b->changePreds(twice, nullptr, false, 0, 0, false);
    ASSERT_FALSE(r && r != NoReq_rept_hv && r->severity >= ERROR_ERR);
    ASSERT_GE(AddLink_bn(a, c), 0);
    ASSERT_GE(AddLink_bn(b, c), 0);
    Vnode_hv* va = Place(a, coord_hv(100, 100));
    Vnode_hv* vb = Place(b, coord_hv(300, 100));
    Vnode_hv* vc = Place(c, coord_hv(300, 300));
    auto show = [](const VnLinkSpecList_hv& l) {
        std::string s;
        for (const VnLinkSpec_hv& k : l) s += std::string(k.node ? k.node->getNameReal() : "?") + std::to_string(k.index) + " ";
        return s;
    };
    VnodeList_hv ab;
    ab.add(va);
    ab.add(vb);
    VnLinkSpecList_hv out;
    out.add(VnLinkSpec_hv{vc, 9});
    GetVLinksEntering(ab, out);
    EXPECT_EQ(show(out), "C9 B0 B1 ") << "appended to what was there";
    out.N = 0;
    GetChildLinks(ab, out, EmptyVNodes);
    EXPECT_EQ(show(out), "B0 B1 C0 C1 ");
    out.N = 0;
    GetChildLinks(ab, out, ab);
    EXPECT_EQ(show(out), "C0 C1 ") << "links within the list are left out";

    BnLinkSpecList_bn model;
    model.add(c, 1);
    model.add((Bnode_bn*)nullptr, 0);
    model.add(b, 1);
    Bnode_bn* stub = a->newStubFor(net, false, true);
    model.add(stub, 0);   // a DISCONNECTED node has no visual node
    VnLinkSpecs_hv specs(model, *vn);
    EXPECT_EQ(show(specs), "C1 B1 ");

    // Labels and whole link arrays go.
    SetNodeInputName_bn(c, 0, "x");
    vn->linklabels = 3;
    vc->adjustLinkLabel(0);
    ASSERT_TRUE(vc->links[0].hasLabel);
    RemoveLinkLabel(*vc, 0);
    EXPECT_FALSE(vc->links[0].hasLabel);
    RemoveLinkLabel(*vc, 7);
    RemoveLinkLabel(*vc, -1);
    FreeAllLinksOf(ab);
    EXPECT_EQ(vb->links.num(), 0);
    EXPECT_EQ(vb->links.arr, nullptr);
    EXPECT_EQ(vc->links.num(), 2);
    vb->createLinksWhereMissing();
    EXPECT_EQ(vb->links.num(), 2);
    EXPECT_EQ(GetNumForLinkDisp_hv(0), 1);
    EXPECT_EQ(GetNumForLinkDisp_hv(2), 3);
}

// ---- Extents of stubs and loops ----------------------------------------------------------

TEST_F(VnMoveTest, BoundsWithSelfLinksAndExtentsOfLinks) {
    ASSERT_GE(AddLink_bn(a, a), 0);
    ASSERT_GE(AddLink_bn(a, b), 0);
    ASSERT_GE(AddLink_bn(c, b), 0);
    SwitchNodeParent_bn(1, b, nullptr);
    Vnode_hv* va = Place(a, coord_hv(300, 300));
    Vnode_hv* vb = Place(b, coord_hv(500, 300));
    // The loop tops out 44 above A's centre; its bounds 5 more.
    const rect_hv withLoop = GetBoundsIncludingSelfLinks(*va);
    EXPECT_EQ(withLoop.top, 256 - 5);
    EXPECT_EQ(withLoop.bottom, va->bounds.bottom);
    // B's link from A is not its own; its stub is: 45 up and more.
    const rect_hv withStub = GetBoundsIncludingSelfLinks(*vb);
    EXPECT_EQ(withStub.top, vb->links[1].bounds.top);
    EXPECT_EQ(withStub.left, vb->bounds.left);
    // Bounds never computed are computed first.
    vb->links[1].bounds = rect_hv(-1, -1, -1, -1);
    EXPECT_EQ(GetBoundsIncludingSelfLinks(*vb), withStub);

    VnodeList_hv list;
    list.add(va);
    list.add(vb);
    rect_hv r(1, 2, 3, 4);
    const long long label = New_VN_Klabel_hv();
    // Without the label: the loop (A is its own parent, not stamped) does not
    // count, the stub does.
    ASSERT_TRUE(FindExtentOfLinks(list, r, label, false));
    EXPECT_EQ(r, vb->links[1].bounds);
    va->klabel = label;
    ASSERT_TRUE(FindExtentOfLinks(list, r, label, false));
    rect_hv all = va->links[0].bounds;
    all.expandToInclude(vb->links[0].bounds);
    all.expandToInclude(vb->links[1].bounds);
    EXPECT_EQ(r, all);
    // With an initial rectangle it is kept in.
    rect_hv grown(0, 0, 1, 1);
    ASSERT_TRUE(FindExtentOfLinks(list, grown, label, true));
    EXPECT_EQ(grown.left, 0);
    EXPECT_EQ(grown.top, 0);
    // Nothing that counts: untouched, false.
    VnodeList_hv none;
    none.add(vn->vnodes[vn->vnodes.num() - 1] == vb ? va : vb);
    FreeAllLinksOf(none);
    rect_hv untouched(1, 2, 3, 4);
    EXPECT_EQ(FindExtentOfLinks(none, untouched, label, false), false);
    EXPECT_EQ(untouched, rect_hv(1, 2, 3, 4));
    EXPECT_TRUE(FindExtentOfLinks(none, untouched, label, true));

    // moveTo makes room for the loop above the node: moved to the bottom
    // edge, the drawing grows by the loop's share below the centre.
    const int drawing = vn->bounds.bottom;
    va->moveTo(coord_hv(300, drawing - 5));
    const rect_hv after = GetBoundsIncludingSelfLinks(*va);
    EXPECT_EQ(va->centre, coord_hv(300, drawing - 5));
    EXPECT_EQ(vn->bounds.bottom, drawing - 5 - after.height() / 2 + after.height());
}

// ---- Re-measured nodes -------------------------------------------------------------

TEST_F(VnMoveTest, ReformedNodesRefitTheirLinks) {
    // A -> B -> C in a row; B changes form and with it its size.
    ASSERT_GE(AddLink_bn(a, b), 0);
    ASSERT_GE(AddLink_bn(b, c), 0);
    Place(a, coord_hv(100, 100));
    Vnode_hv* vb = Place(b, coord_hv(300, 100));
    Vnode_hv* vc = Place(c, coord_hv(500, 100));
    vb->createLinksWhereMissing();
    vc->createLinksWhereMissing();
    vb->size_fixed = false;
    vb->setNodeDisp(ABSENT_NODEDISP);
    ASSERT_EQ(vb->size, coord_hv(2, 2));
    EXPECT_EQ(vb->links[0].path[1], coord_hv(299, 100)) << "into B's new left edge";
    EXPECT_EQ(vc->links[0].path[0], coord_hv(301, 100)) << "out of B's new right edge";
    EXPECT_TRUE(vb->hasLinkDefaultPath(0));
    EXPECT_TRUE(vc->hasLinkDefaultPath(0));

    // Input names changed: the labels follow, and the bounds hold them.
    vn->linklabels = 3;
    SetNodeInputName_bn(c, 0, "driver");
    vc->reform(false, 0x40, false);
    ASSERT_TRUE(vc->links[0].hasLabel);
    rect_hv b = vc->links[0].bounds;
    b.expandToInclude(vc->links[0].labelRect);
    EXPECT_EQ(b, vc->links[0].bounds);
    SetNodeInputName_bn(c, 0, nullptr);
    vc->reform(false, 0x40, false);
    EXPECT_FALSE(vc->links[0].hasLabel);
}

// ---- Copies of visual nodes ------------------------------------------------------------

TEST_F(VnMoveTest, DuplicatedNodesKeepExactlyTheirRoom) {
    Vnode_hv* va = Place(a, coord_hv(100, 100));
    vec_hv<Vnode_hv*> in;
    in.add(va);
    struct Case {
        int startCap, inCount, cap;
    };
    // Capacity above twice the count plus 2 shrinks to the count.
    for (const Case& k : {Case{40, 1, 1}, Case{4, 1, 4}, Case{5, 1, 1}, Case{40, 0, 0}, Case{0, 0, 0}}) {
        SCOPED_TRACE(k.startCap * 10 + k.inCount);
        vec_hv<Vnode_hv*> out;
        if (k.startCap > 0) out.realloc_(k.startCap);
        vec_hv<Vnode_hv*> src;
        for (int i = 0; i < k.inCount; ++i) src.add(va);
        DupVnodes(out, src, b);
        EXPECT_EQ(out.num(), k.inCount);
        EXPECT_EQ(out.capacity(), k.cap);
        if (k.cap == 0) {
            EXPECT_EQ(out.arr, nullptr);
        }
        for (Vnode_hv* v : out) {
            EXPECT_NE(v, va);
            EXPECT_EQ(v->node, b);
            v->node = nullptr;   // never linked to B
            delete v;
        }
        out.N = 0;
    }
}

}  // namespace
