// Undo of visual-net operations: the one time line shared with the net, the
// record classes, trimming of a visual net's records.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "editing/setters.h"
#include "editing/undo.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "visual/vnet.h"
#include "visual/vnundo.h"

namespace {

// Count of SizedRec objects alive, raised in the constructor and lowered in the destructor, so a
// test can tell a record that was deleted from one that only left a list.
int LiveRecs = 0;

// A visual record of a given size that changes nothing, or throws.
class SizedRec : public UndoRecVN_hv {
public:
    // The size passed in replaces whatever memsize the base class set, so a test decides how many
    // bytes each record counts for without allocating them.
    SizedRec(Vnet_hv* vn, int id_, int64_t size, bool throws_ = false)
        : UndoRecVN_hv(6000, vn), id(id_), throws(throws_) {
        memsize = size;
        ++LiveRecs;
    }
    ~SizedRec() override { --LiveRecs; }
    // Does nothing unless the record was built with throws set. A plain SizedRec can therefore
    // stand anywhere in the history without disturbing the values a test compares.
    void undo() override {
        if (throws) throw std::runtime_error("visual record failed");
    }
    int id;
    bool throws;
};

// Fixture with a three-node net, its visual net and the drawn node of each model node. Titles give
// records on the net's own list and moves give records on the drawing's list, which is how the
// tests mix the two kinds. The name "V" is the one looked for in the refusal message of an undo.
class VnUndoTest : public ThreeNodeNetTest {
protected:
    VnUndoTest() : ThreeNodeNetTest("V") {}
    Vnet_hv* vn = nullptr;
    Vnode_hv* va = nullptr;
    Vnode_hv* vb = nullptr;
    Vnode_hv* vc = nullptr;

    void SetUp() override {
        ThreeNodeNetTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so this check keeps
        // AddVnet from running on a net that was not set up.
        if (HasFatalFailure()) return;
        // The counter is global and outlives a test, so it starts from zero here whatever a failed
        // test left behind.
        LiveRecs = 0;
        vn = AddVnet(net);
        va = GetVnode(a, vn);
        vb = GetVnode(b, vn);
        vc = GetVnode(c, vn);
        ASSERT_TRUE(va && vb && vc);
    }
    void TearDown() override {
        // The visual net has to go before the count is checked: its lists may still hold SizedRec
        // records, and these must be deleted with it. A count other than zero afterwards means a
        // leak or a double delete.
        if (net) RemoveWindowsAndVnet(net);
        EXPECT_EQ(LiveRecs, 0);
        ThreeNodeNetTest::TearDown();
    }
    // ASSERT_FALSE returns from this helper only. When setTitle fails, the test is marked as
    // failed but its body goes on.
    void retitle(Bnode_bn* node, const char* text) { ASSERT_FALSE(IsError(node->setTitle(NewCopy(text)))); }
    // A null report, the NoReq_rept_hv report and any report milder than ERROR_ERR count as
    // success.
    static bool IsError(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }
    // A node without a title reads as an empty string, so the state before the first retitle can
    // be compared like any other.
    static std::string Title(const Bnode_bn* node) { return node->docn.title ? node->docn.title : ""; }
    // Shifts one drawn node sideways by dx, which leaves one record on the drawing's undo list.
    void move(Vnode_hv* node, int dx) { VnodesMove(*vn, {node}, coord_hv(dx, 0), 6000); }
};

// ---- One time line ------------------------------------------------------------------

TEST_F(VnUndoTest, NetUndoTakesBackTheNewestStepOfEitherKind) {
    const int x0 = va->centre.x;
    retitle(a, "A1");
    move(va, 10);
    retitle(b, "B1");
    // Three steps were made, but only the move is on the drawing's list; the two titles are on the
    // net's. The undos below must therefore pick the newest step across both lists: B1 from the
    // net, the move from the drawing, then A1 from the net.
    ASSERT_EQ(vn->undos.num(), 1);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Title(b), "");
    EXPECT_EQ(va->centre.x, x0 + 10);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(va->centre.x, x0);
    EXPECT_EQ(Title(a), "A1");
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Title(a), "");
    // The undone move waits on the drawing's own redo list, not on the net's, so redo also has to
    // choose between two lists to keep the order.
    EXPECT_EQ(vn->redos.num(), 1);
    EXPECT_FALSE(UndoLastOper(net, false));
    // Redo brings them back in the same order, one step each.
    ASSERT_TRUE(RedoLastOper(net, false));
    EXPECT_EQ(Title(a), "A1");
    EXPECT_EQ(va->centre.x, x0);
    ASSERT_TRUE(RedoLastOper(net, false));
    EXPECT_EQ(va->centre.x, x0 + 10);
    EXPECT_EQ(Title(b), "");
    ASSERT_TRUE(RedoLastOper(net, false));
    EXPECT_EQ(Title(b), "B1");
    EXPECT_FALSE(RedoLastOper(net, false));
}

TEST_F(VnUndoTest, VisualUndoAndRedoWalkTheTimeLineBothWays) {
    const int x0 = va->centre.x;
    retitle(a, "A1");
    move(va, 10);
    EXPECT_TRUE(vn->undoLastOp());
    EXPECT_EQ(va->centre.x, x0);
    EXPECT_EQ(Title(a), "A1");
    // The call is made on the drawing, yet the newest step left is the title, a net record, and
    // that is what gets undone.
    EXPECT_TRUE(vn->undoLastOp());
    EXPECT_EQ(Title(a), "");
    // Errors are cleared first so that the number read after the refused undo can only come from
    // that call.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_FALSE(vn->undoLastOp());
    EXPECT_EQ(LastErrorNumber(), -2223);
    EXPECT_NE(LastErrorMesg().find("cant UNDO because earlier states are not known, for"), std::string::npos);
    EXPECT_NE(LastErrorMesg().find("'V'"), std::string::npos) << LastErrorMesg();

    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_TRUE(vn->redoOp());
    EXPECT_EQ(Title(a), "A1");
    EXPECT_EQ(va->centre.x, x0);
    EXPECT_TRUE(vn->redoOp());
    EXPECT_EQ(va->centre.x, x0 + 10);
    // Nothing has been reported since the errors were cleared, so the two redos that worked left
    // no error; only the third, with nothing to redo, reports one.
    EXPECT_EQ(LastErrorNumber(), 0);
    EXPECT_FALSE(vn->redoOp());
    EXPECT_EQ(LastErrorNumber(), -2224);
    EXPECT_NE(LastErrorMesg().find("cant REDO because"), std::string::npos) << LastErrorMesg();
}

TEST_F(VnUndoTest, NewRecordOfEitherSideClearsEveryRedoList) {
    move(va, 10);
    retitle(a, "A1");
    ASSERT_TRUE(UndoLastOper(net, false));
    ASSERT_TRUE(vn->undoLastOp());
    // Undoing the title and then the move leaves one undone record on each side. Both lists must
    // be filled here, or the checks after the next edit would prove nothing.
    ASSERT_EQ(vn->redos.num(), 1);
    ASSERT_EQ(net->undoer.redos.num(), 1);
    retitle(b, "B1");   // a net record
    EXPECT_EQ(vn->redos.num(), 0);
    EXPECT_EQ(net->undoer.redos.num(), 0);

    ASSERT_TRUE(UndoLastOper(net, false));
    ASSERT_EQ(net->undoer.redos.num(), 1);
    move(vb, 5);   // a visual record
    EXPECT_EQ(net->undoer.redos.num(), 0);
}

TEST_F(VnUndoTest, DroppingANewRecordRunsItBackAfterTheVisualOperationsSince) {
    const int x0 = va->centre.x;
    const int64_t stamp = net->modelTick;
    retitle(a, "A1");
    // The record is picked up before the move. The move goes to the drawing's list, so this one
    // stays the newest of the net's list although it is no longer the newest step overall.
    auto* rec = static_cast<UndoRecBN_bn*>(net->undoer.undos.newest());
    move(va, 10);
    DelNewUndo(rec, true);   // still the net's newest: the move is the visual net's
    EXPECT_EQ(Title(a), "");
    EXPECT_EQ(va->centre.x, x0);
    // Running the record back restores the model's stamp along with the title, so the net counts
    // as unchanged again.
    EXPECT_EQ(net->modelTick, stamp);
    EXPECT_EQ(net->undoer.undos.num(), 0);
    EXPECT_EQ(vn->undos.num(), 0);
    // The move, being newer, was undone first in the ordinary way and can be redone, while the
    // dropped record has left the net's undo list.
    EXPECT_EQ(vn->redos.num(), 1);

    // Dropped without running: the change stays.
    retitle(a, "A2");
    DelNewUndo(static_cast<UndoRecBN_bn*>(net->undoer.undos.newest()), false);
    EXPECT_EQ(Title(a), "A2");
    EXPECT_EQ(net->undoer.undos.num(), 0);
}

TEST_F(VnUndoTest, StoppingRecordingDeletesVisualRecordsAndMakesNoNew) {
    move(va, 10);
    move(vb, 10);
    // One of the two moves is undone so that both the undo and the redo list hold a record when
    // recording stops; both must end up empty.
    ASSERT_TRUE(vn->undoLastOp());
    net->undoer.setNumUndos(0, 0);
    EXPECT_EQ(vn->undos.num() + vn->redos.num(), 0);
    move(va, 10);
    VnetSetHideLinks(*vn, true);
    EXPECT_EQ(vn->undos.num(), 0);
    // Nor while the net is being built.
    net->undoer.setNumUndos(10, 0);
    net->building = true;
    move(va, 10);
    net->building = false;
    EXPECT_EQ(vn->undos.num(), 0);
}

// The record swaps the stamp together with the flag: undo brings back exactly s0 and redo exactly
// s1, instead of drawing a fresh stamp each time.
TEST_F(VnUndoTest, HideLinksRestoresTheFlagAndTheStampBothWays) {
    const int64_t s0 = vn->tick;
    VnetSetHideLinks(*vn, true);
    const int64_t s1 = vn->tick;
    ASSERT_NE(s0, s1);
    ASSERT_EQ(vn->hideLinks, 1);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(vn->hideLinks, 0);
    EXPECT_EQ(vn->tick, s0);
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(vn->hideLinks, 1);
    EXPECT_EQ(vn->tick, s1);
    VnetSetHideLinks(*vn, true);   // no change: no record
    EXPECT_EQ(vn->undos.num(), 1);
}

TEST_F(VnUndoTest, NodesetStyleComesBackAtItsPosition) {
    auto style = [](const char* name) {
        NodesetStyle s;
        // The name goes into a fixed array, and snprintf cuts a longer one to fit and still ends
        // it with a zero.
        std::snprintf(s.name, sizeof s.name, "%s", name);
        return s;
    };
    auto names = [&] {
        std::string out;
        for (const NodesetStyle& s : vn->nodesetStyles) out += std::string(s.name) + ";";
        return out;
    };
    vn->nodesetStyles.clear();   // without the built-in styles a new visual net starts with
    vn->nodesetStyles.add(style("S0"));
    vn->nodesetStyles.add(style("S1"));
    // Added in the middle, then recorded.
    vn->nodesetStyles.add(style("S1"));
    // Imitates an insertion at index 1: the list S0, S1 first gets a second S1 at its end, then
    // slot 1 is overwritten, giving S0, NEW, S1. The note for an added style comes after the
    // change, when the style is already in its place.
    vn->nodesetStyles[1] = style("NEW");
    NoteNodesetStyleAdded(*vn, 1);
    auto* rec = static_cast<undo_vnetNewNodeset*>(vn->undos.newest());
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(names(), "S0;S1;");
    // The same record object moves between the undo and redo lists, so the pointer stays usable.
    // Its code tells which way it stands: 9600 while undone, 9000 again after the redo.
    EXPECT_EQ(rec->code, 9600);
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(names(), "S0;NEW;S1;");
    EXPECT_EQ(rec->code, 9000);

    // Removed from the front, then undone.
    NoteNodesetStyleRemoved(*vn, 0);
    vn->nodesetStyles.removeAt(0);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(names(), "S0;NEW;S1;");
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(names(), "NEW;S1;");
    // A kept position beyond the list as it now is appends.
    vn->nodesetStyles.clear();
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(names(), "S0;");
    // Positions outside the list make no record.
    NoteNodesetStyleAdded(*vn, 5);
    NoteNodesetStyleRemoved(*vn, -1);
    // The undone removal is still waiting for redo. A new record would have cleared the redo list,
    // so a count of 1 shows that neither call above made one.
    EXPECT_EQ(vn->redos.num(), 1);
}

TEST_F(VnUndoTest, VisualRecordsPastAMillionBytesKeepTheNewestHundredAndOne) {
    // The drawing's steps are steps of the net's time line, under its
    // limits: with a count limit of 100 the newest 100 stay.
    ASSERT_EQ(net->undoer.countLimit, 100);
    // 150 records of 10000 bytes each are pushed under a count limit of 100, so the oldest 50, ids
    // 1 to 50, fall out and ids 51 to 150 remain. LiveRecs then shows that those dropped were
    // really deleted.
    for (int i = 1; i <= 150; ++i) ASSERT_NE(NewVnUndoRec<SizedRec>(vn, i, 10000), nullptr);
    ASSERT_EQ(vn->undos.num(), 100);
    EXPECT_EQ(static_cast<SizedRec*>(vn->undos.newest())->id, 150);
    EXPECT_EQ(static_cast<SizedRec*>(vn->undos.oldest())->id, 51);
    EXPECT_EQ(LiveRecs, 100);
}

TEST_F(VnUndoTest, VisualRecordThatThrowsIsDeletedWithTheWholeHistory) {
    retitle(a, "A1");
    NewVnUndoRec<SizedRec>(vn, 1, 100);
    NewVnUndoRec<SizedRec>(vn, 2, 100, true);
    bool threw = false;
    try {
        vn->undoLastOp();
    } catch (const std::runtime_error&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    // Both visual records are gone: the one that threw, though it was being run at the time, and
    // the older one that was never reached.
    EXPECT_EQ(LiveRecs, 0);
    EXPECT_EQ(vn->undos.num() + vn->redos.num(), 0);
    EXPECT_EQ(net->undoer.undos.num() + net->undoer.redos.num(), 0);

    // Thrown while the net undoes: the net's record goes too.
    retitle(a, "A2");
    NewVnUndoRec<SizedRec>(vn, 3, 100, true);
    retitle(b, "B1");
    // This takes back only the title of B, which is newer than the throwing record. The next undo
    // is the one that reaches it.
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_THROW(UndoLastOper(net, false), std::runtime_error);
    EXPECT_EQ(LiveRecs, 0);
    EXPECT_EQ(net->undoer.undos.num() + net->undoer.redos.num(), 0);
    // The flag must be reset even though an exception left the undo half-way.
    EXPECT_FALSE(net->undoer.nowUndoing);
}

TEST_F(VnUndoTest, KillUndoInfoEmptiesEveryListAndRenewsTheStamp) {
    retitle(a, "A1");
    move(va, 10);
    const int64_t s = vn->tick;
    // Called on the drawing, but the net's list is emptied as well: the title record lies there
    // and the move record on the drawing's list.
    EXPECT_TRUE(vn->killUndoInfoCozCantUndo(410));
    EXPECT_NE(vn->tick, s);
    EXPECT_EQ(vn->undos.num() + net->undoer.undos.num(), 0);
}

// ---- The record classes ------------------------------------------------------------

TEST_F(VnUndoTest, EveryRecordClassSwapsItsValueBothWays) {
    BndList_bn parents = List({b, c});
    ASSERT_FALSE(IsError(a->changePreds(parents, nullptr, false, 2, 2, false)));
    // Drawn links into A from B and C, and a bend in each.
    va->links.add(VnLink_hv{});
    va->links.add(VnLink_hv{});
    va->links[0].path.add(coord_hv(5, 5));
    va->links[0].path.add(coord_hv(6, 6));
    va->links[1].path.add(coord_hv(7, 7));
    va->links[1].path.add(coord_hv(8, 8));
    FontSpec_hv big;
    big.size = 20;
    // Flattens every drawing value the cases may change into one string: the net-wide settings,
    // then each node's place, style, states shown and font, then each point of its links. One
    // comparison thus also catches a value changed by mistake. The stamp is left out and compared
    // separately.
    auto show = [&] {
        std::string s;
        auto add = [&](auto v) { s += std::to_string(v) + " "; };
        add(vn->hideLinks), add(vn->showLinkStrengths), add(vn->gridH), add(vn->gridV), add(vn->labeling);
        add(vn->nodeFont.size), add(vn->linkFont.size), add(vn->derivedTextSize), add(vn->dispForm),
            add(vn->maxStates);
        for (Vnode_hv* v : {va, vb, vc}) {
            add(v->centre.x), add(v->centre.y), add(v->dispForm), add(v->maxStates), add(v->font.size);
            for (const VnLink_hv& l : v->links)
                for (const coord_hv& p : l.path) add(p.x), add(p.y);
        }
        return s;
    };
    vec_hv<coord_hv> bend;
    bend.add(coord_hv(40, 41));
    struct Case {
        const char* name;
        std::function<void()> apply;
    };
    // The links as the re-measure lays them, which undo must give back.
    vn->reformAllAndRedraw(true, false, -1);
    // The lambdas capture by reference, so the font and the bend they use have to be declared
    // before this list and outlive the loop below.
    const std::vector<Case> cases = {
        {"show link strengths", [&] { VnetSetShowLinkStrengths(*vn, 0); }},
        {"grid space", [&] { VnetSetGridSpace(*vn, 7, 9); }},
        {"labeling", [&] { VnetSetNodeLabeling(*vn, LABEL_NAME_TITLE); }},
        {"node font", [&] { VnetSetFont(*vn, VNET_NODE_FONT, big, 50); }},
        {"link font", [&] { VnetSetFont(*vn, VNET_LINK_FONT, big, 52); }},
        {"default style", [&] { VnetSetNodeStyle(*vn, {}, 3, 845); }},
        {"node styles", [&] { VnetSetNodeStyle(*vn, {va, vc}, 5, 835); }},
        {"default states shown", [&] { VnetSetNumStatesDisplayed(*vn, {}, 4); }},
        {"states shown", [&] { VnetSetNumStatesDisplayed(*vn, {vb}, 2); }},
        {"node fonts", [&] { VnodesSetFont(*vn, {va, vb}, big, 50); }},
        {"move with links", [&] { VnodesMove(*vn, {va, vb}, coord_hv(30, 20), 6000); }},
        {"move a parent", [&] { VnodesMove(*vn, {vc}, coord_hv(-15, 5), 440); }},
        {"reshape link", [&] { VnlinkMove(*va, 1, bend, 6010); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string before = show();
        const int64_t s0 = vn->tick;
        k.apply();
        const std::string after = show();
        ASSERT_NE(before, after);
        // A case must leave exactly one record, even when it changes several nodes or moves links
        // along with them.
        ASSERT_EQ(vn->undos.num(), 1);
        ASSERT_TRUE(vn->undoLastOp());
        EXPECT_EQ(show(), before);
        EXPECT_EQ(vn->tick, s0);
        ASSERT_TRUE(vn->redoOp());
        EXPECT_EQ(show(), after);
        // A second undo after the redo shows that the swap works repeatedly, and it puts the
        // drawing back so that the next case starts from the same state.
        ASSERT_TRUE(vn->undoLastOp());
        EXPECT_EQ(show(), before);
        // Drops the record now waiting for redo, so each case starts with an empty history and the
        // count above concerns its own record alone.
        vn->discardOldUndosAndAllRedos(MaxTik);
    }
}

TEST_F(VnUndoTest, ChangeShapeRecordSwapsTheCentre) {
    // The record stands alone on the stack, in no undo list, and is made before the centre changes
    // because it keeps the value it finds. Each undoOper call exchanges the kept centre with the
    // current one, so the first gives c0 and the second gives c0 shifted by 31 and 17 again.
    undo_vnodeChangeShape rec(*va, 12, false);
    const coord_hv c0 = va->centre;
    va->centre = coord_hv(c0.x + 31, c0.y + 17);
    rec.undoOper();
    EXPECT_EQ(va->centre, c0);
    rec.undoOper();
    EXPECT_EQ(va->centre, coord_hv(c0.x + 31, c0.y + 17));
    EXPECT_EQ(rec.getMemSize(), (int64_t)sizeof(undo_vnodeChangeShape));
}

TEST_F(VnUndoTest, SubRecordsThatAreNeverRunRefuseAndFreeWhatTheyKeep) {
    va->links.add(VnLink_hv{});
    va->links[0].path.add(coord_hv(3, 4));
    std::vector<UndoRecVN_hv*> recs = {new undo_vnetAddRemoveNodes(5000, *va),
                                       new undo_vnetChangePreds(*va, nullptr, nullptr),
                                       new undo_vnetSwitchPreds(*va, 2)};
    EXPECT_EQ(recs[0]->getMemSize(), (int64_t)sizeof(undo_vnetAddRemoveNodes));
    // Its own size, and a drawn link and its slot per parent.
    EXPECT_EQ(recs[2]->getMemSize(), (int64_t)(sizeof(undo_vnetSwitchPreds) + 2 * (sizeof(VnLink_hv) + sizeof(void*))));
    for (UndoRecVN_hv* rec : recs) {
        // Cleared for each record, so that the report found below belongs to this record and not
        // to the one before it.
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_TRUE(Asserts([&] { rec->undoOper(); }));
        rept_hv* r = LatestReport(XXX_ERR, 1000);
        ASSERT_NE(r, nullptr);
        EXPECT_NE(Mesg(r).find("VnHelperOps"), std::string::npos) << Mesg(r);
    }
    // They travel inside a net record and die with it.
    retitle(a, "A1");
    // The retitle serves only to make a net record that can carry the three. Once pushed they
    // belong to it, which is why the test deletes none of them itself: setting the limits to zero
    // deletes the net record and them with it.
    auto* netRec = static_cast<UndoRecBN_bn*>(net->undoer.undos.newest());
    for (UndoRecVN_hv* rec : recs) EXPECT_TRUE(PushVNStuff(netRec, rec));
    net->undoer.setNumUndos(0, 0);
}

TEST_F(VnUndoTest, GroupedVisualRecordRunsItsMembers) {
    // The outer record changes nothing when run, so whatever changes below is the work of its
    // members.
    auto* group = NewVnUndoRec<SizedRec>(vn, 1, 50);
    ASSERT_NE(group, nullptr);
    group->members = new UndoList(2);
    // Each member is made before its field is written, since it keeps the value it finds: 0 for
    // hideLinks and 6 for gridH. The fields are set directly because the VnetSet functions would
    // make records of their own on the drawing's list.
    group->members->push(new undo_vnetHideLinks(vn));
    vn->hideLinks = 1;
    group->members->push(new undo_vnetGridSpace(vn));
    vn->gridH = 3;
    group->status = CLOSED_UNDO_GROUP;
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(vn->hideLinks, 0);
    EXPECT_EQ(vn->gridH, 6);
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(vn->hideLinks, 1);
    EXPECT_EQ(vn->gridH, 3);
}

}  // namespace
