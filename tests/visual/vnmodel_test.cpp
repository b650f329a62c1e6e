// The visual net model: names, defaults and copies of visual nets, the
// prototypes of new nodes, z-order, visual labels, the graph each view
// shows, untitled documents, and the ties between visual and model nodes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "jovira.h"
#include "core/errors.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "tables/variable.h"
#include "visual/vnet.h"

namespace {

// Builds model nodes in the fixture's net, draws them in visual nets and compares the two sides.
// Nodes that exist when AddVnet runs get their drawn nodes from it, while a node made later has
// none until GetVnodeMake is asked to make it. A visual net made by constructor alone stands apart
// from the net until linkWithReal ties them. Some tests also use state that outlives one net, such
// as the label counter, CurNet and the untitled number, so they set it, clear it or read it first.
// Calls that must be refused run inside FailureText, which hands back the failure as text.
class VnModelTest : public NetTest {
protected:
    VnModelTest() : NetTest("Model") {}
    // A visual net of the test's net named `name`.
    Vnet_hv* Named(const char* name) {
        Vnet_hv* vn = new Vnet_hv(PrefVnetBN_bn, NewStrCopy_hv(name));
        // Linking is what makes the name count: setUniqueName compares only within a net, and does
        // nothing for an unlinked visual net.
        vn->linkWithReal(nullptr, *net);
        return vn;
    }
    // A fatal assertion in a helper returns from the helper only, so the calling test goes on
    // after a failed link.
    void Link(Bnode_bn* parent, Bnode_bn* child) { ASSERT_GE(AddLink_bn(parent, child), 0) << child->getName(); }
};

TEST_F(VnModelTest, UnnamedVisualNetsAreNumberedInTurn) {
    const Vnet_hv* none = nullptr;
    Vnet_hv first(none, nullptr), second(none, nullptr);
    ASSERT_EQ(first.name[0], 'V');
    // The number starts after the letter. The two are compared with each other, not with a fixed
    // value, because earlier unnamed nets may have used up numbers.
    EXPECT_EQ(std::atoi(second.name + 1), std::atoi(first.name + 1) + 1);
    EXPECT_EQ(first.tag, VNET_TAG_hv);
}

TEST_F(VnModelTest, UniqueNamesTakeTheNextFreeNumber) {
    struct Case {
        std::vector<const char*> others;
        const char* asked;
        const char* got;
    };
    const Case cases[] = {
        {{"Net12", "Net1"}, "Net12", "Net2"},              // Net12 gives Net1, which clashes and gives Net2
        {{"Other"}, "Free", "Free"},                        // no clash: the name as asked
        {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRS1"},   // cut to 19
        {{"Rain7", "Rain1", "Rain2"}, "Rain7", "Rain3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.asked);
        for (const char* o : k.others) Named(o);
        // The net to be renamed starts under a name that no case uses, so only the names in
        // `others` can clash with the one asked for.
        Vnet_hv* vn = Named("mine");
        vn->setUniqueName(k.asked);
        EXPECT_STREQ(vn->name, k.got);
        // Each case must start without visual nets, or names left by the case before would count
        // as taken.
        RemoveWindowsAndVnet(net);
    }
    Vnet_hv loose(PrefVnetBN_bn, NewStrCopy_hv("Loose"));
    loose.setUniqueName("Other");   // unlinked: nothing happens
    EXPECT_STREQ(loose.name, "Loose");
}

TEST_F(VnModelTest, DefaultsWithoutPrototypeAndTheEmptyName) {
    Vnet_hv vn((const Vnet_hv*)nullptr, NewStrCopy_hv("Plain"));
    EXPECT_EQ(vn.bounds, rect_hv(0, 0, 1080, 720));
    EXPECT_EQ(vn.pageSize, coord_hv(540, 720));
    EXPECT_EQ(vn.resolution, 72);
    EXPECT_TRUE(vn.gridSnap);
    EXPECT_EQ(vn.gridH, 6);
    EXPECT_EQ(vn.gridV, 6);
    EXPECT_EQ(vn.maxStates, 50);
    EXPECT_EQ(vn.labeling, LABEL_TITLE);
    EXPECT_EQ(vn.dispForm, BELIEFBARS_NODEDISP);
    EXPECT_EQ(vn.forcedForm, DEFAULT_NODEDISP);
    EXPECT_EQ(vn.backcolor, color4_hv(255, 255, 255, 255));
    EXPECT_EQ(vn.pagebreakcolor, color4_hv(166, 202, 240, 255));
    EXPECT_EQ(vn.influence_colors[0], color4_hv(215, 244, 204, 255));
    EXPECT_EQ(vn.influence_colors[2], color4_hv(160, 160, 160, 255));
    // Fatal, because the next line reads index 2.
    ASSERT_EQ(vn.linkcolors.num(), 3);
    EXPECT_EQ(vn.linkcolors[2], color4_hv(128, 0, 0, 255));
    EXPECT_GT(vn.nodesetStyles.num(), 0);
    EXPECT_EQ(vn.nodeFont.size, 10);
    EXPECT_EQ(vn.linkFont.size, 9);
    EXPECT_FLOAT_EQ(vn.max_link_width, 12.0f);
    EXPECT_EQ(vn.windowposn.left, -1);
    // Compared with a list built for 200 steps, so the check holds whatever capacity UndoList
    // makes of that number.
    EXPECT_EQ(vn.undos.capacity(), UndoList(200).capacity());
    EXPECT_EQ(vn.tick, MinTik);
    // Only the name differs from the net above: with the same null prototype, "Empty" gets no
    // nodeset styles and no link colours, where "Plain" got three colours.
    Vnet_hv empty((const Vnet_hv*)nullptr, NewStrCopy_hv("Empty"));
    EXPECT_EQ(empty.nodesetStyles.num(), 0);
    EXPECT_EQ(empty.linkcolors.num(), 0);
}

TEST_F(VnModelTest, PrototypeSettingsAreCopiedButNotItsIdentity) {
    Vnet_hv proto((const Vnet_hv*)nullptr, NewStrCopy_hv("Proto"));
    proto.gridH = 11;
    // Neither 0 nor 1, so the copy shows whether the value was carried over as it is or reduced to
    // a flag: 7 becomes 1.
    proto.hideLinks = 7;
    proto.labeling = LABEL_NAME;
    // View and edit mode are set away from 0 so that the zeros found in the copy prove they were
    // not taken over.
    proto.view = 2;
    proto.editmode = 4;
    proto.backcolor = color4_hv(1, 2, 3, 255);
    proto.PrinterSetting = new PrinterSettings_hv;
    proto.PrinterSetting->text = NewStrCopy_hv("setup");
    Vnet_hv copy(&proto, nullptr);
    EXPECT_EQ(copy.gridH, 11);
    EXPECT_EQ(copy.hideLinks, 1) << "copied as 0 or 1";
    EXPECT_EQ(copy.labeling, LABEL_NAME);
    EXPECT_EQ(copy.backcolor, color4_hv(1, 2, 3, 255));
    EXPECT_EQ(copy.view, 0);
    EXPECT_EQ(copy.editmode, 0);
    ASSERT_NE(copy.PrinterSetting, nullptr);
    // This compares addresses and the next check compares characters: the copy must hold equal
    // text in a buffer of its own, or a change to one net's setup would reach the other.
    ASSERT_NE(copy.PrinterSetting->text, proto.PrinterSetting->text);
    EXPECT_STREQ(copy.PrinterSetting->text, "setup");
    EXPECT_STRNE(copy.name, "Proto");
}

TEST_F(VnModelTest, HostObjectsMustBeGoneBeforeClosing) {
    Vnet_hv* vn = AddVnet(net);
    int window = 0;
    // Any non-null pointer counts as a host window still open. The address of a local will do,
    // since the test needs only its presence.
    vn->view_window = &window;
    EXPECT_NE(FailureText([&] { vn->closeAndFree(false, false); }).find("view_window"), std::string::npos);
    ASSERT_EQ(net->vnets.num(), 1) << "a refused close frees nothing";
    // This clears the host pointer, which is why the same close call now succeeds with 0. After
    // that call vn is freed and only the net may be used.
    vn->removeWindow();
    EXPECT_EQ(vn->closeAndFree(false, false), 0);
    EXPECT_EQ(net->vnets.num(), 0);
}

TEST_F(VnModelTest, PrototypesOfNewNodes) {
    Bnode_bn* b = DefaultNewBVNode_hv(5);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->getName(), "B");
    EXPECT_EQ(b->kind, NATURE_NODE);
    EXPECT_EQ(b->var.numstates, 2);
    EXPECT_EQ(b->var.statenames, TrueFalse_StateNames_bn);
    Bnode_bn* x = DefaultNewBVNode_hv(6);
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->getName(), "X");
    EXPECT_EQ(x->kind, NATURE_NODE);
    EXPECT_EQ(x->var.discrete, CONTINUOUS_VAR);
    EXPECT_EQ(x->var.measure, ORDINAL_MEASURE);
    // Kind 0 is a valid kind without a prototype, so it gives null, whereas 10 and -1 lie outside
    // the range and fail the check below.
    EXPECT_EQ(DefaultNewBVNode_hv(0), nullptr);
    EXPECT_STREQ(DefaultNewBVNode_hv(8)->getName(), "TITLE1");
    EXPECT_TRUE(DefaultNewBVNode_hv(9)->isNoteDocnNode());
    EXPECT_EQ(DefaultNewBVNode_hv(3)->var.measure, RATIO_MEASURE);
    EXPECT_NE(FailureText([] { DefaultNewBVNode_hv(10); }), "");
    EXPECT_NE(FailureText([] { DefaultNewBVNode_hv(-1); }), "");
}

TEST_F(VnModelTest, NewVBNetCopiesThePreferencesAndFillsThePrototypes) {
    // This net is not the fixture's, so the test has to get rid of it itself, which the last line
    // does by closing its only visual net.
    Bnet_bn* made = NewVBNet("Made", false, false);
    ASSERT_EQ(made->vnets.num(), 1);
    Vnet_hv* vn = made->vnets[0];
    EXPECT_EQ(vn->getBnet(), made);
    EXPECT_EQ(vn->gridH, PrefVnetBN_bn->gridH);
    // Pointer equality: the visual net refers to the very nodes that DefaultNewBVNode_hv returns,
    // not to copies. Changing one of them for a single net would change it for the others too.
    for (int k = 0; k < NUM_VNODE_KINDS; ++k) EXPECT_EQ(vn->newnodemodel[k], DefaultNewBVNode_hv(k));
    CheckFreeRLNet(*made);   // it still has its visual net: left alone
    ASSERT_EQ(made->vnets.num(), 1);
    vn->closeAndFree(false, true);   // the last visual net takes the net with it
}

TEST_F(VnModelTest, DisconnectedNodesGetNoVisualNode) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* s = a->newStubFor(net, false, true);
    ASSERT_TRUE(s && s->isStub());
    Vnet_hv* vn = AddVnet(net);
    EXPECT_TRUE(vn->checkPending);
    EXPECT_NE(GetVnode(a, vn), nullptr);
    // Even with making allowed, a stub yields null, and the next check shows that its own list of
    // visual nodes stays empty. Callers must therefore expect null from a making call.
    EXPECT_EQ(GetVnodeMake(*s, vn, true), nullptr);
    EXPECT_EQ(s->vns.num(), 0);
    EXPECT_EQ(vn->vnodes.num(), 1);
    EXPECT_EQ(GetNumNodesForVn(net), 1);
    // A missing visual node is made only when asked, at (200, 200).
    Bnode_bn* late = net->newNode("Late", 2);
    EXPECT_EQ(GetVnodeMake(*late, vn, false), nullptr);
    Vnode_hv* made = GetVnodeMake(*late, vn, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->centre, coord_hv(200, 200));
    EXPECT_EQ(made->tag, VNODE_TAG_hv);
    // Asking again returns the node made above, so a model node does not get a second drawn node
    // in the same visual net.
    EXPECT_EQ(GetVnodeMake(*late, vn, true), made);
}

TEST_F(VnModelTest, KindChangesShowOrHideTheNode) {
    // Undo room is set before the edits, since the undo further down needs the kind change to be
    // on record.
    net->undoer.setNumUndos(100, 0);
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    ASSERT_GE(AddLink_bn(a, b), 0);
    Vnet_hv* vn = AddVnet(net);
    // B's place decides where the stub will appear: y grows downwards, so 100 above (300, 400) is
    // (300, 300).
    SetNodeVisPosition_ibn(*b, coord_hv(300, 400), vn);
    SwitchNodeParent_bn(0, b, nullptr);   // a stub stands for A now
    Bnode_bn* stub = b->preds[0];
    ASSERT_TRUE(stub->isStub());
    EXPECT_EQ(GetVnode(stub, vn), nullptr);
    ASSERT_EQ(stub->setKind(NATURE_NODE, NO_CHECK), nullptr);
    Vnode_hv* shown = GetVnode(stub, vn);
    ASSERT_NE(shown, nullptr) << "no longer disconnected: it shows";
    EXPECT_EQ(shown->centre, coord_hv(300, 300)) << "above its first child";
    EXPECT_EQ(shown->getDispForm(), vn->dispForm);
    // The kind change was made on the model node, yet it is undone through the visual net, and one
    // step takes back both the kind and the drawn node.
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_TRUE(stub->isStub());
    // The drawn node came with the kind change, and goes with its undo: a
    // placeholder again has no drawn node of its own.
    EXPECT_EQ(GetVnode(stub, vn), nullptr) << "taken away with the change that made it";
}

TEST_F(VnModelTest, ZOrderInsertionAndMovingToFront) {
    Vnet_hv* vn = AddVnet(net);
    std::vector<Vnode_hv*> v;
    for (const char* nm : {"A", "B", "C", "D"}) {
        Bnode_bn* nd = net->newNode(nm, 2);
        v.push_back(GetVnodeMake(*nd, vn, true));
    }
    ASSERT_EQ(vn->getMaxZOrder(), 4);
    // A node of the top height is appended; a lower one goes after its equals.
    Bnode_bn* e = net->newNode("E", 2);
    auto* ve = new Vnode_hv(vn, e);
    // A to D have heights 1 to 4. With height 2, E goes after B, its equal, and before C, which
    // gives A, B, E, C, D and puts E at index 2.
    ve->height = 2;
    ve->linkWithNetAndReal();
    ASSERT_EQ(vn->vnodes.num(), 5);
    EXPECT_EQ(vn->vnodes[2], ve);
    EXPECT_EQ(vn->vnodes[1], v[1]);
    VnodeList_hv front;
    // D is added before A, against their z-order, to show that the order of this list does not
    // matter: the result is B, E, C, A, D.
    front.add(v[3]);   // the top node
    front.add(v[0]);
    MoveNodesToFront(front, false);
    std::vector<Vnode_hv*> order(vn->vnodes.begin(), vn->vnodes.end());
    EXPECT_EQ(order, (std::vector<Vnode_hv*>{v[1], ve, v[2], v[0], v[3]})) << "on top in their z-order";
    // Moving renumbers the whole net from 1 to 5, so the height that B and E shared is gone.
    for (int i = 0; i < vn->vnodes.num(); ++i) EXPECT_EQ(vn->vnodes[i]->height, i + 1);
}

TEST_F(VnModelTest, VisualLabelCounterWarnsAndWraps) {
    // The counter holds the last label given out, so the next call returns one more, here exactly
    // the value at which the notice is raised.
    SetVnKlabelCounter_hv(LLONG_MAX - 10000000LL - 1);
    // Older reports are cleared first, so that a notice found below can only come from the next
    // call.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(New_VN_Klabel_hv(), LLONG_MAX - 10000000LL);
    EXPECT_NE(LatestReport(NOTICE_ERR, -2069), nullptr);
    SetVnKlabelCounter_hv(LLONG_MAX - 1001);
    EXPECT_EQ(New_VN_Klabel_hv(), LLONG_MAX - 1000);   // the first of the last thousand
    // Past the last thousand the counter starts over at 101 and never reaches the overflow of a
    // signed 64-bit number.
    EXPECT_EQ(New_VN_Klabel_hv(), 101);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(VnModelTest, UndirectedViewsSplitNeighboursByName) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* m = net->newNode("M", 2);
    Bnode_bn* z = net->newNode("Z", 2);
    Link(a, m);
    Link(m, z);
    Vnet_hv* vn = AddVnet(net);
    Vnode_hv* va = GetVnode(a, vn);
    Vnode_hv* vm = GetVnode(m, vn);
    Vnode_hv* vz = GetVnode(z, vn);
    EXPECT_EQ(vm->getLinkDirection(0), 1);
    // Setting the view is enough: the same visual nodes answer from another graph at once. M's
    // neighbours are now split by name, A before it and Z after it.
    vn->view = 1;
    EXPECT_EQ(vm->getNumPreds(), 1);
    EXPECT_EQ(vm->getNumSuccs(), 1);
    EXPECT_EQ(vm->getNthPred(0), va);
    EXPECT_EQ(vm->getNthSucc(0), vz);
    EXPECT_EQ(vm->getLinkDirection(0), 0);
    EXPECT_EQ(vm->getLinkName(0), nullptr);
    int room[1];
    // The count goes in as the room in the array and comes out as the number of indexes found, so
    // it has to be set again before the second call.
    int count = 1;
    EXPECT_EQ(vm->getIndexesOfPred(va, room, &count), room);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(room[0], 0);
    count = 1;
    vm->getIndexesOfPred(vz, room, &count);
    // Z sorts after M and is a successor in this view, so nothing is found for it among the
    // predecessors.
    EXPECT_EQ(count, 0);
    // Co-parents are Markov neighbours too: Z sees A through nothing, M through its parent.
    EXPECT_EQ(vz->getNumPreds(), 1);
    EXPECT_EQ(va->getNumSuccs(), 1);
    // The triangulated view has no graph without an elimination order.
    vn->view = 2;
    EXPECT_EQ(vm->getNumPreds(), 0);
}

TEST_F(VnModelTest, MemoryEstimateAndCopies) {
    Bnode_bn* child = net->newNode("Child", 2);
    for (const char* nm : {"P1", "P2", "P3"}) Link(net->newNode(nm, 2), child);
    Vnet_hv* vn = AddVnet(net);
    Vnode_hv* v = GetVnode(child, vn);
    v->createLinksWhereMissing();
    ASSERT_EQ(v->links.num(), 3);
    EXPECT_EQ(v->getMemUsed(true), 3 * (int)sizeof(VnLink_hv*));
    v->fields = new int[10]();
    // The fields add 60 to the estimate, and passing false leaves out the links' share, which is
    // one pointer's size for each link.
    EXPECT_EQ(v->getMemUsed(true), 3 * (int)sizeof(VnLink_hv*) + 60);
    EXPECT_EQ(v->getMemUsed(false), 60);
    // Copies own their link paths: freeing one leaves the other whole.  The
    // rest of each link (label, bounds, width, colour) comes over as it is.
    VnLink_hv& l0 = v->links[0];
    // The values are set by hand and differ from one another, so that a field skipped or mixed up
    // in copying shows in the comparison below.
    l0.hasLabel = true;
    l0.labelRect = rect_hv(5, 6, 7, 8);
    l0.labelSeg = 1;
    l0.shareseg = 1;
    l0.linewidth = 3;
    l0.color = color4_hv(10, 20, 30, 255);
    vec_hv<Vnode_hv*> copies;
    vec_hv<Vnode_hv*> from;
    from.add(v);
    DupVnodes(copies, from, nullptr);
    ASSERT_EQ(copies.num(), 1);
    ASSERT_EQ(copies[0]->links.num(), 3);
    EXPECT_NE(copies[0]->links[0].path.arr, v->links[0].path.arr);
    EXPECT_EQ(copies[0]->links[0].path[0], v->links[0].path[0]);
    for (int i = 0; i < 3; ++i) {
        const VnLink_hv &c = copies[0]->links[i], &o = v->links[i];
        EXPECT_EQ(c.path.num(), o.path.num());
        EXPECT_EQ(c.bounds, o.bounds);
        EXPECT_EQ(c.hasLabel, o.hasLabel);
        EXPECT_EQ(c.labelRect, o.labelRect);
        EXPECT_EQ(c.labelSeg, o.labelSeg);
        EXPECT_EQ(c.shareseg, o.shareseg);
        EXPECT_EQ(c.linewidth, o.linewidth);
        EXPECT_EQ(c.color, o.color);
    }
    // The source has a fields array but the copy starts without one, so the two never point at the
    // same memory.
    EXPECT_EQ(copies[0]->fields, nullptr);
    FreeVnodes(copies);
    EXPECT_EQ(copies.num(), 0);
    // Read after the copies are freed: the source still has both ends of its straight link, which
    // a shared path would have lost.
    EXPECT_EQ(v->links[0].path.num(), 2);
}

TEST_F(VnModelTest, ToRealNoDocnLeavesOutTitleAndNoteNodes) {
    Bnode_bn* title = net->newNode("TITLE1", 0);
    ASSERT_EQ(title->setKind(CONSTANT_NODE, REGULAR_CHECK), nullptr);
    ASSERT_TRUE(title->isDocnNode());
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    Vnet_hv* vn = AddVnet(net);
    BndList_bn out;
    // The result keeps the order of the visual nodes, so with the title node, made first, left
    // out, A and B move up to places 0 and 1.
    vn->vnodes.toRealNoDocn(out);
    ASSERT_EQ(out.num(), 2);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b);
    BndList_bn all;
    vn->vnodes.toReal(all);
    EXPECT_EQ(all.num(), 3);
}

TEST_F(VnModelTest, UntitledDocumentsCarryOneNumber) {
    // Walk to the 99th document, then one more wraps to 0.
    for (int guard = 0; guard < 200; ++guard) {
        // Read before the document is made, because making it moves the counter on.
        const int num = UntitledWindowNum_hv.load();
        Vnet_hv* vn = NewBnetDocument_hv(false);
        ASSERT_NE(vn, nullptr);
        Bnet_bn* made = vn->getBnet();
        EXPECT_EQ(CurNet, made);
        EXPECT_EQ(made->savedTick, MinTik);
        // Copied into strings because the net is deleted before they are checked.
        const std::string name = made->name, path = made->filename;
        // The new document became the current net, so the global is cleared before the delete and
        // does not point at freed memory.
        CurNet = nullptr;
        delete made;
        EXPECT_EQ(name, "Untitled_" + std::to_string(num));
        EXPECT_NE(path.find("Untitled-" + std::to_string(num) + ".jova"), std::string::npos) << path;
        if (num == 99) {
            EXPECT_EQ(UntitledWindowNum_hv.load(), 0);
            return;
        }
    }
    FAIL() << "the counter never reached 99";
}

TEST_F(VnModelTest, NetCopySharesNoVisualObjectWithItsSource) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    Link(a, b);
    Vnet_hv* vn = AddVnet(net);
    SetNodeVisPosition_ibn(*a, coord_hv(100, 100), vn);
    SetNodeVisPosition_ibn(*b, coord_hv(300, 140), vn);
    // The link from A to B bent by hand through a point below both: the copy
    // draws it the same way, in a path of its own.
    Vnode_hv* vb = GetVnode(b, vn);
    ASSERT_EQ(vb->links.num(), 1);
    ASSERT_TRUE(vb->links[0].exists());
    VnLink_hv& bent = vb->links[0];
    // Taken by value: emptying the path keeps its array, and the points added next overwrite the
    // old ones in place.
    const coord_hv first = bent.path[0], last = bent.path[bent.path.num() - 1];
    bent.path.N = 0;
    bent.path.add(first);
    bent.path.add(coord_hv(200, 300));
    bent.path.add(last);
    // Writing to the path directly leaves the bounds stale, and the bounds are compared with the
    // copy's below.
    vb->updateLinkBounds(0);
    Bnet_bn* copy = new Bnet_bn(*net, "Copy", nullptr, false, false, false, false, false, false, false);
    ASSERT_EQ(copy->vnets.num(), 1);
    Vnet_hv* cv = copy->vnets[0];
    ASSERT_NE(cv, vn);
    ASSERT_EQ(cv->vnodes.num(), vn->vnodes.num());
    for (const char* nm : {"A", "B"}) {
        // The two nets have different node objects, so matching nodes are found by name in each.
        Vnode_hv* from = GetVnode(net->findNodeNamed(nm), vn);
        Vnode_hv* to = GetVnode(copy->findNodeNamed(nm), cv);
        ASSERT_NE(to, nullptr);
        EXPECT_NE(to, from);
        EXPECT_EQ(to->vnet, cv);
        EXPECT_EQ(to->centre, from->centre);
        ASSERT_EQ(to->links.num(), from->links.num());
        for (int i = 0; i < to->links.num(); ++i) {
            const VnLink_hv& l = to->links[i];
            const VnLink_hv& m = from->links[i];
            ASSERT_EQ(l.path.num(), m.path.num()) << nm;
            EXPECT_NE(l.path.begin(), m.path.begin());
            for (int k = 0; k < l.path.num(); ++k) EXPECT_EQ(l.path[k], m.path[k]) << nm << " point " << k;
            EXPECT_EQ(l.bounds, m.bounds) << nm;
        }
    }
    // The copy is deleted before the last look at the source, so a visual node owned by both would
    // be missed there.
    delete copy;
    EXPECT_EQ(vn->vnodes.num(), 2) << "the source keeps its visual nodes";
}

}  // namespace
