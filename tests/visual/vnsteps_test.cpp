// Edits of a drawn net with undo: every undoable command, model or visual,
// gives back the very net file it started from, and redo the one it made;
// and the visual steps that follow model edits (nodes removed, parents
// changed or switched, shapes) with their selections, links and stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/drawn_net.h"
#include "cases/casefile.h"
#include "core/memory.h"
#include "textio/FileStr.h"
#include "textio/stream.h"
#include "editing/linkedits.h"
#include "model/nodeops.h"
#include "editing/undo.h"
#include "model/bnet.h"
#include "visual/vncommands.h"
#include "visual/vnlayout.h"
#include "visual/vnsteps.h"

namespace {

// Most tests here work by snapshot: they read the net's text and the drawing's tick, make an edit,
// and compare both again after undo and redo. Where the text can't tell, as with selections or
// which object a link is, they compare the selection or the address of the link's points.
class VnStepsTest : public DrawnNetTest {
protected:
    // Spells the link selection in its stored order, each link as the child's name and the link's
    // index followed by a space: links 1 and 2 of C give "C1 C2 ". Order therefore counts in the
    // comparisons.
    static std::string Sel(const Vnet_hv& v) {
        std::string s;
        for (const VnLinkSpec_hv& l : v.selectlinks) s += std::string(l.node->getNameReal()) + std::to_string(l.index) + " ";
        return s;
    }
};

// ---- One table over the undoable commands ---------------------------------------------------

// Adding a node to a nodeset it has to create makes two operations (the
// nodeset, then the node joining it): those cases undo and redo twice.
TEST_F(VnStepsTest, UndoGivesBackTheNetFileAndRedoTheEditedOne) {
    FontSpec_hv big;
    big.size = 20;
    struct Case {
        const char* name;
        std::function<void()> apply;
        // How many times the loop below calls undo, and then redo, for one apply; an entry that
        // gives no number gets one.
        int steps = 1;
    };
    vec_hv<coord_hv> bent;
    bent.add(coord_hv(100, 110));
    bent.add(coord_hv(150, 180));
    bent.add(coord_hv(200, 240));
    const std::vector<Case> cases = {
        {"move", [&] { DoMovePosn(Vlist({va, vc}), coord_hv(30, 12)); }},
        {"nudge", [&] { VnodeList_hv l = Vlist({vd}); vn->selectJustNodes(l); vn->nudgeSelection(dcoord_hv(3, -2)); }},
        {"align column", [&] { DoAlignNodes(Vlist({va, vb, vc}), false, 1, 0, false, 422); }},
        {"align row with gaps", [&] { DoAlignNodes(Vlist({va, vb, vc, vd}), true, 2, 4, false, 434); }},
        {"spread", [&] { DoSpreadOut(Vlist({va, vb, vc, vd}), dcoord_hv(1.5, 2), false, false); }},
        {"snap to grid", [&] { DoSnapToGrid(Vlist({va, vb, vc, vd})); }},
        {"node style", [&] { VnodeList_hv l = Vlist({vc}); vn->doSetNodeStyle(&l, 855); }},
        {"default style", [&] { vn->doSetNodeStyle(nullptr, 845); }},
        {"labeling", [&] { vn->doSetNodeLabeling(875); }},
        {"states shown", [&] { VnodeList_hv l = Vlist({va, vc}); vn->doSetNumStatesDisplayed(&l, 1); }},
        {"default states shown", [&] { vn->doSetNumStatesDisplayed(nullptr, 2); }},
        {"node fonts", [&] { DoSetNodesFont(Vlist({va, vb}), big, 54); }},
        {"node font", [&] { vn->doSetDefaultFont(big, false, 50); }},
        {"link font", [&] { vn->doSetDefaultFont(big, true, 52); }},
        {"style by the interface", [&] { SetNodeVisStyle_bn(d, nullptr, "Shape"); }},
        {"add link", [&] { ASSERT_GE(AddLink_bn(a, d), 0); }},
        {"delete link", [&] { DeleteLink_bn(0, c); }},
        {"parent to a stub", [&] { SwitchNodeParent_bn(1, c, nullptr); }},
        {"parent to another node", [&] { SwitchNodeParent_bn(0, c, e); }},
        {"delete node", [&] { DeleteNode_bn(d); }},
        {"new nodeset", [&] { AddNodeToNodeset_bn(e, "Group"); }},
        {"nodeset style", [&] {
             // The style is appended directly, which records nothing by itself;
             // NoteNodesetStyleAdded is then told the index of the new last entry and makes the
             // undo record. Copying entry 0 needs a drawing that already has a style.
             vn->nodesetStyles.add(vn->nodesetStyles[0]);
             NoteNodesetStyleAdded(*vn, vn->nodesetStyles.num() - 1);
         }},
        {"hide links", [&] { VnetSetHideLinks(*vn, true); }},
        {"link strengths", [&] { VnetSetShowLinkStrengths(*vn, 0); }},
        {"link path", [&] { VnlinkMove(*vc, 0, bent, 460); }},
        {"layered layout", [&] { ASSERT_TRUE(DoAutoLayoutAs(Vlist({va, vb, vc, vd, ve}), "Layered")); }},
        {"grid layout", [&] { DoAutoLayout(Vlist({va, vb, vc, vd, ve})); }},
        {"retitle", [&] { SetNodeTitle_bn(b, "A much longer title than before"); }},
        {"states", [&] { SetNodeStateNames_bn(a, "yes, no"); }},
        {"delete two nodes", [&] { VnodeList_hv l = Vlist({vd, ve}); DeleteNodesRN(l); }},
        {"new node", [&] { ASSERT_NE(NewNode_bn("F", 2, net), nullptr); }},
        {"new node by the drawing", [&] { ASSERT_NE(vn->addNode(0, coord_hv(250, 330), false), nullptr); }},
        {"copy of linked nodes", [&] {
             // A is a parent of C, so copying the two together also has to copy the link between
             // them, and one undo must take back nodes and link. Both lists belong to the test and
             // are freed here; the copied nodes stay in the net.
             nodelist_bn* from = NewNodeList2_bn(0, net);
             AddNodeToList_bn(a, from, 0);
             AddNodeToList_bn(c, from, 1);
             nodelist_bn* copies = CopyNodes_bn(from, net, nullptr);
             ASSERT_NE(copies, nullptr);
             EXPECT_EQ(LengthNodeList_bn(copies), 2);
             DeleteNodeList_bn(copies);
             DeleteNodeList_bn(from);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Some cases select nodes or links, so the selection of the case before is dropped first.
        vn->deselectAll();
        // Has to run before the text and the tick are read, so that what it stamps belongs to the
        // state undo must return to.
        StampLongAgo();
        const std::string before = Text();
        const int64_t stamp = vn->tick;
        k.apply();
        // An ASSERT that fails inside a case leaves only its lambda, not this loop, so errors of
        // the edit are checked again here.
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const std::string after = Text();
        // An edit that did nothing would pass every undo comparison below, so the text must have
        // changed.
        EXPECT_NE(after, before);
        for (int i = 0; i < k.steps; ++i) ASSERT_TRUE(vn->undoLastOp());
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(vn->tick, stamp);
        for (int i = 0; i < k.steps; ++i) ASSERT_TRUE(vn->redoOp());
        EXPECT_EQ(Text(), after);
        // The second undo shows that redo left a record that can itself be undone, and it puts the
        // net back for the next case.
        for (int i = 0; i < k.steps; ++i) ASSERT_TRUE(vn->undoLastOp());
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(vn->tick, stamp);
        // Each test of the table starts from the same history.
        DiscardUndos(net, MaxTik);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

TEST_F(VnStepsTest, EachVisualCommandMakesOneRecordUnderItsCode) {
    FontSpec_hv big;
    big.size = 20;
    struct Case {
        // The code the record must carry. Aligning, node style, labeling and fonts take it from
        // the caller; moving, spreading, snapping, the grid question and the states shown supply
        // their own.
        int code;
        std::function<void()> apply;
    };
    const std::vector<Case> cases = {
        {6000, [&] { DoMovePosn(Vlist({va}), coord_hv(3, 3)); }},
        {424, [&] { DoAlignNodes(Vlist({va, vb}), false, 1, 0, false, 424); }},
        {440, [&] { DoSpreadOut(Vlist({va, vb}), dcoord_hv(2, 1), true, true); }},
        {402, [&] { DoSnapToGrid(Vlist({va})); }},
        {404, [&] { vn->queryAndSetGridSize(); }},
        {835, [&] { VnodeList_hv l = Vlist({va}); vn->doSetNodeStyle(&l, 835); }},
        {880, [&] { vn->doSetNodeLabeling(880); }},
        {862, [&] { VnodeList_hv l = Vlist({va}); vn->doSetNumStatesDisplayed(&l, 3); }},
        {54, [&] { DoSetNodesFont(Vlist({va}), big, 54); }},
        {50, [&] { vn->doSetDefaultFont(big, false, 50); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        // Starting from an empty history makes the count of 1 below mean one record from this
        // command, not one left by the case before.
        vn->discardOldUndosAndAllRedos(MaxTik);
        // Some commands report what they did, as snapping does; the text is captured and thrown
        // away.
        StartOutput();
        k.apply();
        Output();
        ASSERT_EQ(vn->undos.num(), 1);
        EXPECT_EQ(vn->undos.newest()->code, k.code);
        // A record must count at least its own structure; the upper bound only catches a size that
        // is wildly off for edits of one or two nodes.
        EXPECT_GE(vn->undos.newest()->getMemSize(), (int64_t)sizeof(UndoRecVN_hv));
        EXPECT_LT(vn->undos.newest()->getMemSize(), 10000);
    }
}

TEST_F(VnStepsTest, CheckAfterASwitchThatKeptTheLinksChangesNothingTheSecondTime) {
    BndList_bn np = c->preds;
    // A null entry asks for the parent at that place to be replaced by a stub. With the last
    // argument true the drawn links are kept, so the first check may still find something to put
    // right; the second must find nothing.
    np[0] = nullptr;
    c->switchPreds(np, 1, 1, false, true);
    CheckVnet(*vn, 0, true, true, true);
    const std::string once = Text();
    CheckVnet(*vn, 0, true, true, true);
    EXPECT_EQ(Text(), once);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(VnStepsTest, DelayLinksAreHatchedAndColouredInTheNetView) {
    EXPECT_FALSE(vc->isHatchedLink(0));
    EXPECT_EQ(vc->getLinkColor(0), 0);
    // C has only links 0 and 1. Asking for link 7 must give the plain colour 0 and not read past
    // the end of the links.
    EXPECT_EQ(vc->getLinkColor(7), 0);
    EXPECT_FALSE(vc->isHidden());
    vc->setNodeDisp(ABSENT_NODEDISP);
    EXPECT_TRUE(vc->isHidden());
}

// ---- Nodes removed ---------------------------------------------------------------------

TEST_F(VnStepsTest, RemovedNodeLeavesTheSelectionAndComesBackByHeightUnselected) {
    // D stands before A in the selection, so its removal has to close the gap and leave A at index
    // 0.
    VnodeList_hv sel = Vlist({vd, va});
    vn->selectJustNodes(sel);
    const int height = vd->height;
    DeleteNode_bn(d);
    EXPECT_EQ(vn->selectnodes.num(), 1);
    EXPECT_EQ(vn->selectnodes[0], va);
    // The visual node leaves the drawing but is not destroyed: the undo record keeps it, and the
    // same pointer must be found in the list again after undo.
    EXPECT_EQ(std::find(vn->vnodes.begin(), vn->vnodes.end(), vd), vn->vnodes.end());
    ASSERT_TRUE(vn->undoLastOp());
    ASSERT_NE(std::find(vn->vnodes.begin(), vn->vnodes.end(), vd), vn->vnodes.end());
    EXPECT_EQ(vd->height, height);
    EXPECT_EQ(vn->selectnodes.num(), 1);
    // Redo takes it out again, and the net's node order is the one undo gave.
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(std::find(vn->vnodes.begin(), vn->vnodes.end(), vd), vn->vnodes.end());
    ASSERT_TRUE(vn->undoLastOp());
    ASSERT_EQ(net->nodes.num(), 5);
    // Index 3 is D's place among A to E; an undo that appended the node would put it at 4.
    EXPECT_EQ(net->nodes[3], d);
}

TEST_F(VnStepsTest, RemovedChildTakesItsSelectedLinksAlong) {
    VnLinkSpecList_hv links;
    // A link is named by its child node and the place of the parent, so D's link 0 goes with D,
    // while C's link 1 must stay selected.
    links.add(VnLinkSpec_hv{vd, 0});
    links.add(VnLinkSpec_hv{vc, 1});
    SelectJustLinks(*vn, links);
    DeleteNode_bn(d);
    EXPECT_EQ(Sel(*vn), "C1 ");
}

// ---- Parents changed and switched ---------------------------------------------------------

TEST_F(VnStepsTest, RemovingAParentCarriesTheLinkSelectionOverAndUndoPutsTheRestoredFirst) {
    // E becomes C's third parent, so its link has index 2.
    ASSERT_EQ(AddLink_bn(e, c), 2);
    VnLinkSpecList_hv links;
    links.add(VnLinkSpec_hv{vc, 1});
    links.add(VnLinkSpec_hv{vc, 2});
    SelectJustLinks(*vn, links);
    // The address of the points serves as the link's identity: finding it again later shows that
    // the link was moved and not rebuilt.
    const coord_hv* thirdPath = vc->links[2].path.arr;
    DeleteLink_bn(1, c);
    // This C1 is the former C2. The selected link 1 went with its parent, and the selected link 2
    // moved down one place and took its selection along.
    EXPECT_EQ(Sel(*vn), "C1 ");
    ASSERT_EQ(vc->links.num(), 2);
    // The link of the old parent 2 moved to place 1, points and all.
    EXPECT_EQ(vc->links[1].path.arr, thirdPath);
    ASSERT_TRUE(vn->undoLastOp());
    // Undo moves the surviving link back to index 2 and selects the restored link 1 as well,
    // placing it ahead of the other.
    EXPECT_EQ(Sel(*vn), "C1 C2 ");
    ASSERT_EQ(vc->links.num(), 3);
    EXPECT_EQ(vc->links[2].path.arr, thirdPath);
}

TEST_F(VnStepsTest, SwitchKeepsOrRemakesLinksAndUndoBringsBackTheSameObjects) {
    const vec_hv<coord_hv> before0 = vc->links[0].path;
    const coord_hv* old1 = vc->links[1].path.arr;
    // Kept links: parent 1 becomes a stub, its drawn link stays as it was.
    BndList_bn np = c->preds;
    np[1] = nullptr;
    rept_hv* r = c->switchPreds(np, 1, 1, false, true);
    // Success can come back as a null report, as NoReq_rept_hv or as a report milder than
    // ERROR_ERR.
    ASSERT_TRUE(!r || r == NoReq_rept_hv || r->severity < ERROR_ERR) << Mesg(r);
    ASSERT_TRUE(c->preds[1]->isStub());
    EXPECT_EQ(vc->links[0].path.num(), before0.num());
    EXPECT_EQ(vc->links[1].path.num(), 2);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(vc->links[1].path.arr, old1);
    // Without keeping them, the stub gets a new link; undo gives back the
    // old object, redo the one the switch made.
    SwitchNodeParent_bn(1, c, nullptr);
    const coord_hv* made = vc->links[1].path.arr;
    // The old points are still alive, since the undo below gives back the same address, so a newly
    // made link can't happen to get that address.
    EXPECT_NE(made, old1);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(vc->links[1].path.arr, old1);
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(vc->links[1].path.arr, made);
}

TEST_F(VnStepsTest, DrawingsOfTheMarkovNetFollowParentChangesAndTheirUndo) {
    CompileNet_bn(net);
    // ChangeNetDispRN returns null when it accepts the view; it needs the net compiled first,
    // hence the order of these calls.
    ASSERT_EQ(ChangeNetDispRN(810, *vn), nullptr);
    ASSERT_EQ(vn->view, 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    net->undoer.setNumUndos(100, 0);
    // Every node draws one link per neighbour of the view, each drawn.
    const auto drawnAsTheViewSays = [&] {
        for (Vnode_hv* v : vn->vnodes) {
            // In this view getNumPreds counts neighbours, not the parents in the net, so an edit
            // that changes the compiled graph can alter it for nodes the edit never named.
            if (v->links.num() != v->getNumPreds()) return false;
            for (const VnLink_hv& l : v->links)
                if (!l.exists()) return false;
        }
        return true;
    };
    ASSERT_TRUE(drawnAsTheViewSays());
    const int before = vd->getNumPreds();
    // The automatic compile after each edit and its undo makes records of
    // its own: undo must still give back the stamps from before the edit.
    // (A net read from a file that says it compiles automatically does
    // so; saving leaves the net's own setting alone.)
    net->autocompile = true;
    StampLongAgo();
    // Read once for all three cases. That works because each pass of the loop ends with an undo
    // that returns the net to this text.
    const std::string text = Text();
    struct Case {
        const char* name;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"add", [&] { ASSERT_GE(AddLink_bn(a, d), 0); }},
        {"switch", [&] { SwitchNodeParent_bn(0, c, e); }},
        {"remove", [&] { DeleteLink_bn(0, d); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.apply();
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_TRUE(drawnAsTheViewSays());
        const std::string after = Text();
        EXPECT_NE(after, text);
        ASSERT_TRUE(vn->undoLastOp());
        EXPECT_TRUE(drawnAsTheViewSays());
        EXPECT_EQ(Text(), text);
        ASSERT_TRUE(vn->redoOp());
        // Redo has to rebuild the links of the view too: the net text alone would not show a
        // neighbour left without a drawn link.
        EXPECT_TRUE(drawnAsTheViewSays());
        EXPECT_EQ(Text(), after);
        ASSERT_TRUE(vn->undoLastOp());
    }
    EXPECT_EQ(vd->getNumPreds(), before);
}

TEST_F(VnStepsTest, UndoOfRemovingANodeWhoseParentBecameAStub) {
    // The stub takes the place of D's parent before D is deleted, so undoing the deletion must
    // restore D together with that stub and not with the parent it had earlier.
    SwitchNodeParent_bn(0, d, nullptr);
    const std::string switched = Text();
    DeleteNode_bn(d);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(Text(), switched);
    // This second undo takes back the switch itself, and redo makes it again; the restored D must
    // still be fit for both.
    ASSERT_TRUE(vn->undoLastOp());
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(Text(), switched);
}

// ---- Nodesets and shapes ------------------------------------------------------------------------

TEST_F(VnStepsTest, RemovingAnUnknownNodesetStyleDoesNothing) {
    // The address is a marker that is never followed. If the call stored anything through the
    // pointer, even null, the comparison below would show it.
    UndoRec_hv* rec = reinterpret_cast<UndoRec_hv*>(0x1);
    const int n = vn->nodesetStyles.num();
    RemoveNodeset_vn(*vn, "NoSuchSet", &rec);
    EXPECT_EQ(rec, reinterpret_cast<UndoRec_hv*>(0x1));
    EXPECT_EQ(vn->nodesetStyles.num(), n);
}

TEST_F(VnStepsTest, ShapeChangeStampsUnlessOnlyStylesChanged) {
    const int64_t t0 = vn->tick;
    UndoRecVN_hv* rec = nullptr;
    // This change makes a record but leaves the stamp alone, so having a record and being stamped
    // are separate results.
    ChangeNodeShape2_vn(vc, &rec, 0x1000, false, false);
    EXPECT_EQ(vn->tick, t0);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->code, 4050);
    // The step hands its record to the caller, who must free it when it goes into no history.
    delete rec;
    ChangeNodeShape2_vn(vc, nullptr, 1, false, true);
    EXPECT_EQ(vn->tick, t0);
    // The same change as the call before, apart from the last argument: true held the stamp back,
    // false lets it move.
    ChangeNodeShape2_vn(vc, nullptr, 1, false, false);
    EXPECT_NE(vn->tick, t0);
}

TEST_F(VnStepsTest, RetitledNodeIsReformedAndUndoGivesBackItsSizeAndTheStamp) {
    vb->size_fixed = false;
    // A size of (-1, -1) stands for a node not yet measured, so resize takes a new size from the
    // label.
    vb->size = coord_hv(-1, -1);
    vb->resize();
    // Writing the field directly makes no undo record, so the first undo below reaches the
    // retitling. The reform that follows measures B with its old title shown, which gives the size
    // undo must return to.
    vn->labeling = 2;   // titles shown
    vb->reform(false, -1, false);
    const coord_hv size = vb->size;
    const std::string before = Text();
    const int64_t stamp = vn->tick;
    SetNodeTitle_bn(b, "A title much longer than the name of the node");
    EXPECT_GT(vb->size.x, size.x) << "the node is measured anew";
    EXPECT_NE(vn->tick, stamp);
    const std::string after = Text();
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(vb->size, size);
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(vn->tick, stamp);
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(Text(), after);
    // A node never measured is left where it stands until it is laid out.
    ve->size = coord_hv(-1, -1);
    ve->size_fixed = false;
    ve->centre = coord_hv(0, 0);
    SetNodeTitle_bn(e, "Another long title for the node");
    EXPECT_EQ(ve->centre, coord_hv(0, 0));
}

TEST_F(VnStepsTest, StepRecordsAreNeverRunOnTheirOwn) {
    UndoRecVN_hv* rec = nullptr;
    RemoveNodes1_vn(vd, &rec);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->code, 5020);
    // A step record is only part of a larger command, so running it by itself must trip an
    // assertion. It is reversed by the matching step, as the next call does.
    EXPECT_TRUE(Asserts([&] { rec->undoOper(); }));
    // With a null node, the step learns from the record which node to put back. The record
    // outlives the call and is freed by the test.
    AddNodesExist2_vn(nullptr, &rec);
    EXPECT_NE(std::find(vn->vnodes.begin(), vn->vnodes.end(), vd), vn->vnodes.end());
    delete rec;
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Without a record the steps keep none: the node goes out and back by
    // its height.
    const int height = vd->height;
    // With no record to hold it, the node taken out is the caller's to keep; vd stays valid and is
    // passed back by hand below.
    RemoveNodes1_vn(vd, nullptr);
    EXPECT_EQ(std::find(vn->vnodes.begin(), vn->vnodes.end(), vd), vn->vnodes.end());
    AddNodesExist2_vn(vd, nullptr);
    ASSERT_NE(std::find(vn->vnodes.begin(), vn->vnodes.end(), vd), vn->vnodes.end());
    EXPECT_EQ(vd->height, height);
}

TEST_F(VnStepsTest, NewVisualNodeIsPlacedSizedAndLinked) {
    Bnode_bn* f = net->newNode("F", 2);
    // The link is made before F has a visual node, so the step that creates the node must find the
    // link and draw it, not wait for a later link edit.
    ASSERT_EQ(AddLink_bn(d, f), 0);
    Vnode_hv* vf = AddNodesNew2_vn(*f, *vn, nullptr, coord_hv(500, 500));
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(GetVnode(f, vn), vf);
    EXPECT_EQ(vf->centre, coord_hv(500, 500));
    EXPECT_GT(vf->size.x, 0);
    ASSERT_EQ(vf->links.num(), 1);
    EXPECT_TRUE(vf->links[0].exists());
}

// ---- Where a dragged link end lands ----------------------------------------------------------------

TEST_F(VnStepsTest, CheckReconnTellsWhereADraggedEndLands) {
    struct Case {
        coord_hv end;
        bool result, out1, out2;
        Vnode_hv** node;
    };
    // The table stores addresses of node pointers, so the case that lands on no node needs a null
    // pointer to point at.
    Vnode_hv* none = nullptr;
    const Case cases[] = {
        {va->centre, false, false, false, &va},                   // still on its own parent
        {coord_hv(va->bounds.right + 5, 100), false, false, false, &va},   // near enough to it
        {vb->centre, true, true, true, &vb},                      // on another node
        {coord_hv(600, 600), true, true, false, &none},           // in the open: disconnect
    };
    for (const Case& k : cases) {
        VnLink_hv link = vc->links[0];
        // Point 0 is the parent end of the path. Link 0 of C hangs on A there, which is why ending
        // on A counts as no change.
        link.path[0] = k.end;
        // The outputs start as the opposite of what is expected, and the node as an address no
        // node has, so a call that leaves one unset fails.
        bool o1 = !k.out1, o2 = !k.out2;
        Vnode_hv* at = reinterpret_cast<Vnode_hv*>(0x1);
        EXPECT_EQ(CheckReconn(link, *vc, 0, &o1, &o2, &at), k.result) << k.end.x;
        EXPECT_EQ(o1, k.out1) << k.end.x;
        EXPECT_EQ(o2, k.out2) << k.end.x;
        EXPECT_EQ(at, *k.node) << k.end.x;
        // The three outputs may be null; the result must be the same without them.
        EXPECT_FALSE(CheckReconn(link, *vc, 0, nullptr, nullptr, nullptr) != k.result);
    }
}

}  // namespace

// ---- Nodes added --------------------------------------------------------------------------

// A node added to a net with two drawings is drawn in both by the addition;
// undo takes both visual nodes out and gives back both stamps, redo puts the
// very same visual nodes back.
TEST_F(VnStepsTest, AddedNodeIsDrawnInEveryDrawingWithTheAdditionsUndo) {
    Vnet_hv* other = AddVnet(net);
    ASSERT_NE(other, nullptr);
    // Each drawing has its own stamp, so both are kept: undoing in one drawing must also restore
    // the other's.
    const int64_t stamp = vn->tick, otherStamp = other->tick;
    const std::string before = Text();
    Bnode_bn* f = reinterpret_cast<Bnode_bn*>(NewNode_bn("F", 2, net));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->vns.num(), 2);
    Vnode_hv* vf = GetVnode(f, vn);
    Vnode_hv* of = GetVnode(f, other);
    ASSERT_NE(vf, nullptr);
    ASSERT_NE(of, nullptr);
    EXPECT_NE(std::find(vn->vnodes.begin(), vn->vnodes.end(), vf), vn->vnodes.end());
    EXPECT_NE(vn->tick, stamp);
    EXPECT_NE(other->tick, otherStamp);
    const int64_t madeStamp = vn->tick, otherMadeStamp = other->tick;
    const std::string after = Text();
    // A single undo, asked of one drawing, takes the node out of the net and out of both drawings.
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(vn->tick, stamp);
    EXPECT_EQ(other->tick, otherStamp);
    EXPECT_EQ(std::find(vn->vnodes.begin(), vn->vnodes.end(), vf), vn->vnodes.end());
    EXPECT_EQ(std::find(other->vnodes.begin(), other->vnodes.end(), of), other->vnodes.end());
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(Text(), after);
    EXPECT_EQ(vn->tick, madeStamp);
    EXPECT_EQ(other->tick, otherMadeStamp);
    // The pointers are compared, not just the contents: redo must put back the visual nodes undo
    // took out, since records made later may refer to them.
    EXPECT_EQ(GetVnode(f, vn), vf);
    EXPECT_EQ(GetVnode(f, other), of);
}

// Nodes added without a placement (as a reader builds a net) are left to
// their adder, and a net without a drawing gets none from an addition.
TEST_F(VnStepsTest, AdditionsThatPlaceNothingLeaveTheDrawingAlone) {
    const int64_t stamp = vn->tick;
    // The node is built without a net and then put in by AddNodeOnly with no position given, so it
    // gets no visual node and the drawing's stamp stays.
    auto* f = new Bnode_bn(nullptr, "F", 2, NATURE_NODE);
    ASSERT_EQ(AddNodeOnly(f, net), Okay_rept_hv);
    EXPECT_EQ(f->vns.num(), 0);
    EXPECT_EQ(vn->tick, stamp);

    // NewNode_bn draws a node only in drawings that exist already; this net has none, and the
    // addition must not create one.
    net_bn* bare = NewNet_bn("Bare", reinterpret_cast<environ_hv*>(env));
    ASSERT_NE(bare, nullptr);
    auto* g = reinterpret_cast<Bnode_bn*>(NewNode_bn("G", 2, bare));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->vns.num(), 0);
    EXPECT_EQ(reinterpret_cast<Bnet_bn*>(bare)->vnets.num(), 0);
    DeleteNet_bn(bare);
}

// Nodes the case reader adds to a drawn net are drawn where it puts them,
// one addition each, and undoing them gives back the net file and stamp.
TEST_F(VnStepsTest, NodesAddedFromACaseFileAreDrawnAtTheReadersPlaces) {
    const std::string before = Text();
    const int64_t stamp = vn->tick;
    // A is already in the net, while P1 and P2 are not, so reading this heading adds exactly two
    // nodes.
    const std::string text = "A\tP1\tP2\n";
    FileSpec_hv file(MemoryStreamTag_hv{}, NewCopy("x.cas"), env, nullptr);
    // The two extra bytes hold zeros after the text and are not counted in the length passed on.
    // The file takes over the block, so the test does not free it.
    char* block = (char*)xmalloc_hv((long long)text.size() + 2);
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = block[text.size() + 1] = 0;
    file.setOwnedContents(block, (int64_t)text.size());
    BndList_bn columns;
    int idCol = -1, freqCol = -1;
    ASSERT_NE(OpenCaseFileChan(file, false), nullptr);
    try {
        ReadCaseFileHeading(file, net, columns, &idCol, &freqCol, QUIETLY_ADD_NEW, nullptr, nullptr);
    } catch (...) {
        FAIL() << LastErrorMesg();
    }
    ASSERT_EQ(columns.num(), 3);
    // The preferred position is cut to whole units, as node centres are integers.
    const coord_hv first((int)Added_nodes_posn_of_first_pref[0], (int)Added_nodes_posn_of_first_pref[1]);
    // Column 0 is A, which was drawn before; only the added nodes are looked at. The first takes
    // the preferred place and the second must not land on top of it.
    for (int i = 1; i < 3; ++i) {
        ASSERT_NE(columns[i], nullptr);
        const Vnode_hv* v = GetVnode(columns[i], vn);
        ASSERT_NE(v, nullptr) << i;
        if (i == 1) EXPECT_EQ(v->centre, first);
        else EXPECT_NE(v->centre, first);
    }
    columns.freeArr();
    // Each added node is its own operation, so two undos are needed: the first takes out P2, the
    // second P1.
    ASSERT_TRUE(vn->undoLastOp());
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(vn->tick, stamp);
}
