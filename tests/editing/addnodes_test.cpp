// Putting nodes into a net and taking them out, with undo and redo.
#include <gtest/gtest.h>

#include "../model/graph_fixture.h"
#include "editing/addnodes.h"

namespace {

// Takes nodes out of a small net and puts them in, checking that links, names, elimination order
// and inherit lists follow, and that a refused change leaves the net as it was. Each test starts
// from the net built in SetUp, calls removeNodes, addNodes or one of the helpers that make nodes,
// and then looks at the net and often at its newest undo record. Calling undo() on a record
// reverses the change and turns the record round, so a second call on the same record is the redo.
// Nodes taken out stay readable while a record holds them.
class AddNodesTest : public GraphTest {
protected:
    // A -> B -> C, and D alone; the net records undo.
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;
    void SetUp() override {
        GraphTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so without this check
        // the lines below would go on with a net that may not be there.
        if (HasFatalFailure()) return;
        A = Node("A");
        B = Node("B");
        C = Node("C");
        D = Node("D");
        Link(A, B);
        Link(B, C);
        // Tests that want removed nodes freed at once set the count back to 0, which turns
        // recording off.
        net->undoer.setNumUndos(100, 0);
        // Tests below give nodes inherit lists by hand: the net is marked as
        // the net reader marks a net whose nodes it gives them.
        net->mayHoldInherits = true;
    }
    UndoRec_hv* newest() const { return net->undoer.undos.newest(); }
};

TEST_F(AddNodesTest, RemovingANodeWhoseChildStaysIsRefusedAndChangesNothing) {
    // B has A as its parent and is not in the list, so taking out A alone would leave B with a
    // link to a node outside the net.
    BndList_bn list = List({A});
    const int undos = net->undoer.undos.num();
    rept_hv* r = net->removeNodes(list);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3204);
    EXPECT_EQ(Mesg(r), "couldn't remove nodes from >-net 'G', because >-node 'A' to be removed has child >-node 'B' "
                       "which is not being removed");
    EXPECT_EQ(list.num(), 0) << "the caller's list is emptied even on failure";
    EXPECT_EQ(V(net->nodes), (std::vector<Bnode_bn*>{A, B, C, D}));
    EXPECT_EQ(V(A->succs), (std::vector<Bnode_bn*>{B}));
    EXPECT_FALSE(A->deleted);
    // A refused removal must not leave a record, or the next undo would reverse something that
    // never happened.
    EXPECT_EQ(net->undoer.undos.num(), undos);
}

TEST_F(AddNodesTest, RemovingANodeOfAnotherNetIsRefused) {
    // X has no links, so the net it belongs to is the one thing that stands against its removal.
    Bnet_bn other("Other", env);
    Bnode_bn* X = other.newNode("X", 2);
    BndList_bn list = List({X});
    rept_hv* r = net->removeNodes(list);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3205);
    EXPECT_NE(Mesg(r).find("trying to remove >-node 'X' that is not in this >-net (G)"), std::string::npos);
    EXPECT_EQ(other.nodes.num(), 1);
}

TEST_F(AddNodesTest, UndoAndRedoOfARemovalRestoreNodesLinksNamesAndOrder) {
    BndList_bn order = List({D, C, B, A});
    net->setElimOrder(&order, CHANGE_NONE, 0);
    // With the table built beforehand, the lookups by name below also show that it is kept in step
    // by removal, undo and redo.
    net->buildNodeNameHashTable();
    // Listed twice and with a null entry: each node is taken out once.
    BndList_bn list = List({B, nullptr, C, B});
    ASSERT_EQ(net->removeNodes(list), Okay_rept_hv);
    EXPECT_EQ(list.num(), 0);
    EXPECT_EQ(V(net->nodes), (std::vector<Bnode_bn*>{A, D}));
    EXPECT_TRUE(A->succs.num() == 0);
    // Both nodes can still be read here because the undo record keeps them; the mark says that
    // they are out of the net.
    EXPECT_TRUE(B->deleted && C->deleted);
    EXPECT_EQ(net->findNodeNamed("B"), nullptr);
    // The elimination order is dropped as a whole, not shortened to D and A; the record keeps the
    // full one for the undo.
    EXPECT_TRUE(net->elimOrder.isUndef());
    UndoRec_hv* rec = newest();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->code, UNDO_REMOVE_NODES_CODE);

    rec->undo();
    // The code now names the opposite change, which is how the same record serves for the redo.
    EXPECT_EQ(rec->code, UNDO_ADD_NODES_CODE);
    EXPECT_EQ(net->nodes.num(), 4);
    EXPECT_FALSE(B->deleted || C->deleted);
    EXPECT_EQ(V(A->succs), (std::vector<Bnode_bn*>{B}));
    EXPECT_EQ(V(B->succs), (std::vector<Bnode_bn*>{C}));
    EXPECT_EQ(V(C->preds), (std::vector<Bnode_bn*>{B}));
    EXPECT_EQ(net->findNodeNamed("C"), C);
    EXPECT_EQ(V(net->elimOrder), (std::vector<Bnode_bn*>{D, C, B, A}));

    rec->undo();   // redo
    EXPECT_EQ(V(net->nodes), (std::vector<Bnode_bn*>{A, D}));
    EXPECT_TRUE(B->deleted);
    EXPECT_EQ(net->findNodeNamed("B"), nullptr);
    // The held nodes go with the record when the net goes (ASan checks it).
}

TEST_F(AddNodesTest, AddingIsUndoneByRemovingAndANameClashIsRefused) {
    // E is made outside any net and gets its parent first; the link to D is expected to hold once
    // addNodes has taken E in.
    Bnode_bn* E = new Bnode_bn(nullptr, "E", 2, NATURE_NODE);
    E->addParent_(D);
    BndList_bn list = List({E});
    ASSERT_EQ(net->addNodes(list, 1, nullptr, false, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(list.num(), 0);
    // Index 4 is the place after A to D, so the new node went to the end.
    EXPECT_EQ(net->nodes[4], E);
    EXPECT_EQ(E->net, net);
    EXPECT_EQ(V(D->succs), (std::vector<Bnode_bn*>{E}));
    EXPECT_EQ(newest()->code, UNDO_ADD_NODES_CODE);
    newest()->undo();
    EXPECT_EQ(net->nodes.num(), 4);
    EXPECT_EQ(D->succs.num(), 0);
    // E is not deleted by this test: the net took it over, and after the undo the record holds it.
    EXPECT_TRUE(E->deleted);

    Bnode_bn* twin = new Bnode_bn(nullptr, "A", 2, NATURE_NODE);
    BndList_bn again = List({twin});
    rept_hv* r = net->addNodes(again, 1, nullptr, false, true, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3214);
    EXPECT_EQ(Mesg(r), "can't add >-node A to >-net G because it already has a >-node with that name");
    EXPECT_EQ(again.num(), 1) << "a refused node stays with the caller";
    EXPECT_EQ(net->findNodeNamed("A"), A);
    // The refused node never passed to the net, so the test has to free it.
    delete twin;
}

TEST_F(AddNodesTest, WithoutUndoRemovedNodesAreFreedAtOnce) {
    net->undoer.setNumUndos(0, 0);
    ASSERT_FALSE(net->recordsUndo());
    // C has no children, so it can go alone. After the call its pointer must not be used, which is
    // why the checks look at the nodes that stay.
    BndList_bn list = List({C});
    ASSERT_EQ(net->removeNodes(list), Okay_rept_hv);
    EXPECT_EQ(V(net->nodes), (std::vector<Bnode_bn*>{A, B, D}));
    EXPECT_EQ(B->succs.num(), 0);
    EXPECT_EQ(net->undoer.undos.num(), 0);
    // An empty list asks for nothing.
    BndList_bn none;
    EXPECT_EQ(net->removeNodes(none), NoReq_rept_hv);
}

TEST_F(AddNodesTest, RemovedNodesLeaveEveryInheritListAndUndoPutsThemBack) {
    // D inherits from C, B and C in that order, A from C; C and B go.
    D->inherits.add(C);
    D->inherits.add(A);
    D->inherits.add(B);
    D->inherits.add(C);
    A->inherits.add(C);
    C->inherits.add(B);   // among the removed nodes: kept with them
    BndList_bn list = List({C, B});
    ASSERT_EQ(net->removeNodes(list), Okay_rept_hv);
    EXPECT_EQ(V(D->inherits), (std::vector<Bnode_bn*>{A}));
    EXPECT_EQ(A->inherits.num(), 0);
    // An entry between two removed nodes is left alone, as both ends are kept and return together.
    EXPECT_EQ(V(C->inherits), (std::vector<Bnode_bn*>{B}));
    UndoRec_hv* rec = newest();
    ASSERT_NE(rec, nullptr);
    rec->undo();
    EXPECT_EQ(V(D->inherits), (std::vector<Bnode_bn*>{C, A, B, C}));
    EXPECT_EQ(V(A->inherits), (std::vector<Bnode_bn*>{C}));
    rec->undo();   // redo
    EXPECT_EQ(V(D->inherits), (std::vector<Bnode_bn*>{A}));
    // A further undo after the redo shows that the positions survive a whole round and are not
    // used up by the first undo.
    rec->undo();
    EXPECT_EQ(V(D->inherits), (std::vector<Bnode_bn*>{C, A, B, C}));
}

TEST_F(AddNodesTest, NodesFreedAtOnceLeaveNoInheritEntryBehind) {
    // Without undo the removed node is freed at once: reading the inherit
    // list afterwards would touch freed memory (the address sanitizer sees it).
    net->undoer.setNumUndos(0, 0);
    D->inherits.add(C);
    // D stays in the net, so this entry must survive: entries naming a removed node go, not whole
    // lists.
    A->inherits.add(D);
    BndList_bn list = List({C});
    ASSERT_EQ(net->removeNodes(list), Okay_rept_hv);
    EXPECT_EQ(D->inherits.num(), 0);
    for (Bnode_bn* from : D->inherits) EXPECT_NE(from->getName(), nullptr);
    EXPECT_EQ(V(A->inherits), (std::vector<Bnode_bn*>{D}));
}

TEST_F(AddNodesTest, UndoingAnAdditionTakesTheNodeOutOfInheritListsAndRedoPutsItBack) {
    Bnode_bn* E = new Bnode_bn(nullptr, "E", 2, NATURE_NODE);
    BndList_bn list = List({E});
    ASSERT_EQ(net->addNodes(list, 1, nullptr, false, true, REGULAR_CHECK), Okay_rept_hv);
    // The entry is made after the addition was recorded, so the undo has to look for it in the net
    // as it is then, and keep it for the redo.
    D->inherits.add(E);
    UndoRec_hv* rec = newest();
    ASSERT_NE(rec, nullptr);
    rec->undo();
    EXPECT_EQ(D->inherits.num(), 0);
    rec->undo();
    EXPECT_EQ(V(D->inherits), (std::vector<Bnode_bn*>{E}));
}

// A negative result makes the removal fail; other events get 0, so this listener does not stand in
// their way.
int Refuser(const void*, int event, void*, void*) { return event == REMOVE_EVENT ? -7 : 0; }

TEST_F(AddNodesTest, AFailingListenerStopsTheRemoval) {
    net->exposeToApi();
    D->addListener(Refuser, nullptr, -1);
    BndList_bn list = List({D});
    rept_hv* r = net->removeNodes(list);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Mesg(r).rfind("couldn't remove nodes from >-net 'G', because ", 0), 0u) << Mesg(r);
    // The listener can still stop the removal as a whole, so its refusal must leave the node in
    // the net and unmarked.
    EXPECT_EQ(net->nodes.num(), 4);
    EXPECT_FALSE(D->deleted);
    net->exposed = false;
}

}  // namespace

#include "editing/newnodes.h"

namespace {

TEST_F(AddNodesTest, NewNodesFromModelsAndDocumentationNodes) {
    Bnode_bn* e = AddNewNode(net, nullptr, "A", nullptr);
    ASSERT_NE(e, nullptr);
    // The wanted name is taken, so the next free letter is used. E counts as taken in turn, and
    // the copy of C below becomes F.
    EXPECT_STREQ(e->getName(), "E") << "A to D are taken";
    EXPECT_EQ(e->getNumStates(), 2);
    Bnode_bn* copy = AddNewNode(net, C, "C", nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getName(), "F");
    Bnode_bn* t = AddDocnNode(net, "About this net", nullptr, 0, true);
    ASSERT_NE(t, nullptr);
    // The given text becomes the title of the node, while its name is a made one that can be
    // looked up.
    EXPECT_STREQ(t->getName(), "TITLE1");
    EXPECT_EQ(t->kind, CONSTANT_NODE);
    EXPECT_TRUE(t->isDocnNode());
    EXPECT_STREQ(t->docn.title, "About this net");
    EXPECT_EQ(newest()->code, 1470) << "one undo group";
    ASSERT_EQ(RemoveNode1(t), Okay_rept_hv);
    EXPECT_EQ(net->findNodeNamed("TITLE1"), nullptr);
}

}  // namespace

namespace {

TEST_F(AddNodesTest, SplittingMakesOneIndicatorPerState) {
    Bnode_bn* level = net->newNode("Level", 3);
    // The array and its strings are made on the heap and handed to setStateNames; the test does
    // not free them afterwards.
    char** names = new char*[3]{NewCopy("low"), NewCopy("mid"), NewCopy("high")};
    ASSERT_EQ(level->setStateNames(names, 3), Okay_rept_hv);
    ASSERT_EQ(SplitNode(level), Okay_rept_hv);
    const char* expect[3] = {"low_Level", "mid_Level", "high_Level"};
    for (int i = 0; i < 3; ++i) {
        Bnode_bn* ind = net->findNodeNamed(expect[i]);
        ASSERT_NE(ind, nullptr) << expect[i];
        ASSERT_EQ(ind->preds.num(), 1);
        EXPECT_EQ(ind->preds[0], level);
        EXPECT_STREQ(ind->var.statenames[0], "true");
        ASSERT_NE(ind->rel.determin, nullptr);
        // The table holds state indexes, and state 0 is "true", so 0 means that the indicator is
        // on. For mid_Level (i = 1) the three entries are 1, 0, 1.
        for (int j = 0; j < 3; ++j) EXPECT_EQ(ind->rel.determin[j], j == i ? 0 : 1) << i << j;
    }
    EXPECT_EQ(level->succs.num(), 3);
}

}  // namespace
