// Nets and nodes: defaults, copies, documentation nodes, exposure, change
// notes, cached lists by kind, labels and the name table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "inference/infhooks.h"
#include "model/bnet.h"
#include "visual/vnet.h"
#include "foundation/numparse.h"

namespace {

class NetModelTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        net = new Bnet_bn("a_name_that_runs_well_past_thirty_characters", CurEnv_hv);
    }
    // The net is closed while the library is still running, so each test must leave it in a state
    // where closing is not refused.
    void TearDown() override {
        CloseBnetAndFree(net);
        StartedLibraryTest::TearDown();
    }
};

TEST_F(NetModelTest, NewNetDefaults) {
    EXPECT_EQ(net->tag, BNET_TAG_bn);
    // The name given has 44 characters; 30 are kept.
    EXPECT_EQ(std::string(net->name).size(), 30u);
    EXPECT_EQ(net->newKlabel(), 100);
    EXPECT_FALSE(net->undoOn);
    EXPECT_FALSE(net->isSaved());
    EXPECT_TRUE(net->autoupdate) << "made outside an exported call";
    EXPECT_EQ(AllBnets_bn[AllBnets_bn.num() - 1], net);
    EXPECT_EQ(net->undos1.capacity(), 200 + 1) << "room for 200 records, one ring slot kept free";
}

TEST_F(NetModelTest, NodesFromThePrototype) {
    ASSERT_NE(NewApiNodeModel, nullptr);
    // With -1 states and an unknown kind the node comes out as a discrete nature node of two
    // states; 0 states, as for C below, makes it continuous.
    Bnode_bn a(NewApiNodeModel, "A", -1, UNKNOWN_KIND);
    EXPECT_EQ(a.kind, NATURE_NODE);
    EXPECT_EQ(a.getNumStates(), 2);
    EXPECT_EQ(a.var.discrete, DISCRETE_VAR);
    EXPECT_EQ(a.var.bnode, &a);
    EXPECT_EQ(a.klabel, 2);
    // preds_self holds the node itself after its parents, so a node without parents has one entry
    // there and none in preds.
    ASSERT_EQ(a.preds_self.num(), 1);
    EXPECT_EQ(a.preds.num(), 0);
    Bnode_bn c(NewApiNodeModel, "C", 0, UNKNOWN_KIND);
    EXPECT_EQ(c.getNumStates(), 0);
    EXPECT_EQ(c.var.discrete, CONTINUOUS_VAR);
}

TEST_F(NetModelTest, DocumentationNodes) {
    struct Case { const char* name; NodeKindEN kind; bool docn; };
    // A documentation node must be a constant, and its name must be TITLE or NOTE in capitals
    // followed by digits alone, with at least one digit.
    const Case cases[] = {{"TITLE1", CONSTANT_NODE, true},  {"NOTE27", CONSTANT_NODE, true},
                          {"TITLE", CONSTANT_NODE, false},  {"TITLE1a", CONSTANT_NODE, false},
                          {"Title1", CONSTANT_NODE, false}, {"NOTE1", NATURE_NODE, false}};
    for (const Case& c : cases) {
        Bnode_bn node(nullptr, c.name, 2, c.kind);
        EXPECT_EQ(node.isDocnNode(), c.docn) << c.name;
    }
}

TEST_F(NetModelTest, CopiesBetweenNetsOfDifferentDimensions) {
    Bnet_bn* other = new Bnet_bn("Other", CurEnv_hv);
    net->numdimensions = 3;
    other->numdimensions = 2;
    Bnode_bn* p = net->newNode("P", 2);
    Bnode_bn* src = net->newNode("S", 2);
    src->addParent_(p);
    // delays and persist hold one value per dimension of the node's net, so their lengths must
    // follow numdimensions whenever a test changes it.
    src->delays = new double[3]{1, 2, 3};
    src->persist = new double[3]{4, 5, 6};
    // Going from 3 dimensions to 2, the copy takes the leading values: 1, 2 of the delays and 4, 5
    // of persist.
    Bnode_bn* copy = new Bnode_bn(*src, other, 0, true, false, false, false, NODESET_XFER_NONE, false, false, 0);
    AddNodeOnly(copy, other);
    EXPECT_EQ(copy->delays[0], 1);
    EXPECT_EQ(copy->delays[1], 2);
    EXPECT_EQ(copy->persist[1], 5);
    EXPECT_EQ(copy->preds_self[1], copy);
    ClearNodeRelns(other->nodes);
    copy->preds_self.N = 1;   // its parent belongs to the other net
    copy->syncPreds_();
    net->numdimensions = 1;
    other->numdimensions = 3;
    // One entry is what a node without parents has, so this drops P; syncPreds_ then brings preds
    // into line.
    src->preds_self.N = 1;
    src->syncPreds_();
    delete[] src->delays;
    src->delays = nullptr;
    delete[] src->persist;
    src->persist = new double[1]{7};
    Bnode_bn* wide = new Bnode_bn(*src, other, 0, false, false, false, false, NODESET_XFER_NONE, false, false, 0);
    AddNodeOnly(wide, other);
    EXPECT_EQ(wide->persist[0], 7);
    // Going from 1 dimension to 3, the value 7 is kept and the added dimensions are filled with
    // infinity.
    EXPECT_EQ(wide->persist[2], InfinityDbl_hv);
    EXPECT_EQ(CloseBnetAndFree(other), 0);
}

TEST_F(NetModelTest, CopiesOfTheNet) {
    net->newNode("A", 2);
    net->undoCountLimit = 5;
    net->vnets.add(new Vnet_hv(net, "first"));
    net->vnets.add(new Vnet_hv(net, "second"));
    // With these flags the copy gets no nodes and just the first of the two visual nets. It has
    // undo on, though the test never turns that on in the source.
    Bnet_bn* copy = new Bnet_bn(*net, "Copy", nullptr, false, false, false, true, true, true, false);
    EXPECT_EQ(copy->nodes.num(), 0);
    ASSERT_EQ(copy->vnets.num(), 1);
    EXPECT_STREQ(copy->vnets[0]->name, "first");
    EXPECT_EQ(copy->undoCountLimit, 5);
    EXPECT_TRUE(copy->undoOn);
    CloseBnetAndFree(copy);
    const int before = AllBnets_bn.num();
    // not_nodes without not_links is refused and the copy never joins the list.
    EXPECT_THROW(new Bnet_bn(*net, "Bad", nullptr, false, false, false, false, false, true, false), rept_hv*);
    // A constructor that throws has its memory released, so an entry left in the list would point
    // at a dead net.
    EXPECT_EQ(AllBnets_bn.num(), before);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

int Veto(const void*, int, void*, void*) { return LISTENER_VETO_bn; }
int Count(const void*, int event, void* data, void*) {
    if (event == REMOVE_EVENT) ++*static_cast<int*>(data);
    return 0;
}

TEST_F(NetModelTest, NodeListenersHearRemovalEvenWhenTheNetRefuses) {
    Bnode_bn* a = net->newNode("A", 2);
    int heard = 0;
    a->addListener(Count, &heard, -1);
    net->addListener(Veto, nullptr, -1);
    net->exposeToApi();
    // A return of 2 means the close was refused. The net and its nodes live on, which is why a
    // second attempt can be made and the node's listener hears that one too.
    EXPECT_EQ(CloseBnetAndFree(net), 2);
    EXPECT_TRUE(net->exposed);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(CloseBnetAndFree(net), 2);
    EXPECT_EQ(heard, 2);
    // A null function takes the listener off. If the veto stayed, the close in TearDown would be
    // refused as well.
    net->addListener(nullptr, nullptr, -1);
    a->addListener(nullptr, &heard, -1);   // `heard` ends with the test; the close comes later
}

TEST_F(NetModelTest, ChangeNotes) {
    // Equal ticks make the net count as saved. Findings move changeTick alone, so it stays saved;
    // a documentation change unsaves it but keeps the cached beliefs.
    net->savedTick = net->modelTick;
    const int64_t model = net->modelTick, change = net->changeTick;
    net->noteChange(CHANGE_FINDINGS, 0);
    EXPECT_EQ(net->modelTick, model);
    EXPECT_GT(net->changeTick, change);
    EXPECT_TRUE(net->isSaved());
    net->beliefCache = new Cache;
    net->noteChange(CHANGE_DOCN, 0);
    EXPECT_FALSE(net->isSaved());
    EXPECT_NE(net->beliefCache, nullptr);
    // The stages the notes leave, with no automatic update bringing them back.
    net->autoupdate = false;
    net->junc_step = JS_PROPAGATED;
    // A change of kind drops the cache and leaves the junction tree's stage alone, whereas a
    // change of tables takes the stage back to allocated tables.
    net->noteChange(CHANGE_KIND, 0);
    EXPECT_EQ(net->beliefCache, nullptr);
    EXPECT_EQ(net->junc_step, JS_PROPAGATED);
    net->noteChange(CHANGE_TABLES, 0);
    EXPECT_EQ(net->junc_step, TABLES_ALLOC_JS);
    net->building = true;
    const int64_t t = net->changeTick;
    net->noteChange(CHANGE_STRUCTURE, 0);
    EXPECT_EQ(net->changeTick, t) << "nothing while building";
    net->building = false;
    // A constant's findings change is noted at level 3, dropping the cache.
    Bnode_bn* k = net->newNode("K", 2);
    k->kind = CONSTANT_NODE;
    // The cache is set after the node is made, so only the findings note on the constant can
    // account for its loss.
    net->beliefCache = new Cache;
    k->noteChange(CHANGE_FINDINGS, 0);
    EXPECT_EQ(net->beliefCache, nullptr);
}

TEST_F(NetModelTest, NodeListsByKindAndTheHandle) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* t = net->newNode("TITLE1", 2);
    t->kind = CONSTANT_NODE;
    Bnode_bn* d = new Bnode_bn(nullptr, "D", 2, DISCONNECTED_NODE);
    AddNodeOnly(d, net);
    EXPECT_EQ(net->nodes[0], d) << "disconnected nodes go first";
    struct Case { const char* options; int count; int error; };
    // A is a nature node, TITLE1 a documentation node and D a disconnected one. By default only A
    // is listed; include_docn adds TITLE1 and include_input adds D, with a comma or a space
    // between options. An unknown option, even a known name with a trailing space, reports -5255
    // and still returns the one-node list.
    const Case cases[] = {{nullptr, 1, 0},
                          {"", 1, 0},
                          {"include_docn,include_input", 3, 0},
                          {"include_input include_docn", 3, 0},
                          {"include_input", 2, 0},
                          {"include_docn", 2, 0},
                          {"NATURE_NODE", 1, 0},
                          {"CONSTANT_NODE", 1, 0},
                          {"DISCONNECTED_NODE", 1, 0},
                          {"NATURE_NODE ", 1, -5255},
                          {"nonsense", 1, -5255}};
    for (const Case& c : cases) {
        BnodesAPI* h = net->getNodesAPI(c.options);
        EXPECT_EQ(h->nodes.num(), c.count) << (c.options ? c.options : "null");
        EXPECT_TRUE(h->isConst);
        EXPECT_EQ(LastErrorNumber(), c.error);
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    }
    EXPECT_EQ(net->getNodesAPI(nullptr)->nodes[0], a);
    net->removeNode_(*a);
    EXPECT_EQ(net->theNodes<7>().num(), 0) << "lists are rebuilt after the node list changed";
    // Taking a node out does not delete it, so it is put back for TearDown to free with the net.
    net->addNode_(*a);
}

TEST_F(NetModelTest, Labels) {
    EXPECT_EQ(net->newKlabel(), 100);
    EXPECT_EQ(net->newKlabel(), 101);
    Bnode_bn* a = net->newNode("A", 2);
    a->klabel = 500;
    // klabelCounter holds the next label to hand out. This is the last one before the count
    // returns to 100; from there labels repeat, so the 500 on A could match a new one and is set
    // back to 2.
    net->klabelCounter = 999999999999998999LL;
    EXPECT_EQ(net->newKlabel(), 999999999999998999LL);
    EXPECT_EQ(net->newKlabel(), 100);
    EXPECT_EQ(net->newKlabel(), 101);
    EXPECT_EQ(a->klabel, 2) << "old labels cannot look fresh";
    // Process labels start above 10^18, beyond the range of the nets' own, so the two sorts cannot
    // be equal.
    EXPECT_GT(New_BN_Klabel(), 1000000000000000000LL);
}

TEST(ProcessLabels, FirstIsOneAbove10To18) {
    SetProcessKlabel_bn(1000000000000000000LL);
    EXPECT_EQ(New_BN_Klabel(), 1000000000000000001LL);
    // Here the value set is the last label issued, not the next. One more label fits, 1000 below
    // the largest 64-bit integer, and then the count returns to 10^18 + 1.
    SetProcessKlabel_bn(9223372036854774806LL);
    EXPECT_EQ(New_BN_Klabel(), 9223372036854774807LL);
    EXPECT_EQ(New_BN_Klabel(), 1000000000000000001LL);
}

TEST_F(NetModelTest, NameTableKeepsTheEarlierNode) {
    Bnode_bn* a = net->newNode("A", 2);
    net->buildNodeNameHashTable();
    Bnode_bn* twin = new Bnode_bn(nullptr, "A", 2, NATURE_NODE);
    // The duplicate is reported but still joins the node list; only the name table passes it over.
    AddNodeOnly(twin, net);
    EXPECT_EQ(LastErrorNumber(), -2673);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    EXPECT_EQ(net->findNodeNamed("A"), a);
    net->removeNode_(*twin);
    // Removing the twin must not take out the entry of the same name that belongs to the first
    // node.
    EXPECT_EQ(net->findNodeNamed("A"), a);
    net->removeNode_(*a);
    EXPECT_EQ(net->findNodeNamed("A"), nullptr);
    // Both nodes go back into the net, so that closing it frees them.
    net->addNode_(*a);
    net->addNode_(*twin);
}

}  // namespace
