// Link edits: new parent lists with reshaped tables, parents switched to
// other nodes or to stubs, reconnection, and one undo record (or group) that
// runs each change back and forth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "editing/delays.h"
#include "editing/linkedits.h"
#include "editing/setters.h"
#include "equations/eqncontext.h"
#include "foundation/numparse.h"
#include "model/stubs.h"
#include "tables/pottable.h"

namespace {

// Drives edits of a node's parent list on a net of three nodes, a and b with 2 states and c with
// 3. The tests check each link from both ends (preds of the child, succs of the parent), the
// child's table and the undo records. A typical test makes a link, fills the child's CPT through
// setCPT, makes the edit and reads the outcome with names and cpt. Undo is tested by running a
// record: one run takes the edit back, the next makes it again, and the record stays in the list
// between runs.
class LinkEditsTest : public ThreeNodeNetTest {
protected:
    LinkEditsTest() : ThreeNodeNetTest("Links") {}
    // The new array is handed over to setProbsTable, so nothing is freed here. NO_CHECK lets
    // through rows that are not probabilities, such as the 0 to 11 of the reordering test. A
    // failed ASSERT leaves this helper but not the test that called it.
    void setCPT(Bnode_bn* nd, std::vector<float> v) {
        float* p = new float[v.size()];
        std::copy(v.begin(), v.end(), p);
        ASSERT_EQ(nd->setProbsTable(p, true, NO_CHECK), nullptr);
    }
    // Returns a copy, empty when the node has no CPT, so a lost table shows up as a failed
    // comparison and not as a read through probs.
    std::vector<float> cpt(Bnode_bn* nd) {
        if (!nd->rel.hasCPT()) return {};
        PotTable_bn& t = *nd->rel.probs;
        return std::vector<float>(t.data, t.data + t.numEntries);
    }
    std::vector<std::string> names(const BndList_bn& list) {
        std::vector<std::string> out;
        for (Bnode_bn* nd : list) out.push_back(nd ? nd->getName() : "(null)");
        return out;
    }
    UndoRec_hv* newest() { return net->undoer.undos.newest(); }
    int numUndos() { return net->undoer.undos.num(); }
    bool inNet(Bnode_bn* nd) { return net->nodes.indexOf(nd) >= 0; }
};

using V = std::vector<float>;
using N = std::vector<std::string>;

// A has 2 states, so c's 3 entries become 2 x 3 = 6, the old row repeated once for each state of
// A.
TEST_F(LinkEditsTest, AddedParentRepeatsTheTableAndUndoRedoRunsTheChange) {
    setCPT(c, {0.2f, 0.3f, 0.5f});
    const int before = numUndos();
    ASSERT_EQ(AddLink_ibn(a, c), nullptr);
    EXPECT_EQ(names(c->preds), (N{"A"}));
    EXPECT_EQ(names(a->succs), (N{"C"}));
    EXPECT_EQ(cpt(c), (V{0.2f, 0.3f, 0.5f, 0.2f, 0.3f, 0.5f}));
    // The table's node list holds the parent and then the node itself, A and C here.
    EXPECT_EQ(c->rel.probs->nodes.num(), 2);
    ASSERT_EQ(numUndos(), before + 1);
    EXPECT_EQ(newest()->code, 5600);

    // The same record is run twice: the first run restores the 3-entry table and both ends of the
    // link, the second brings back the 6 entries.
    RunUndoRec(newest());
    EXPECT_EQ(c->preds.num(), 0);
    EXPECT_EQ(a->succs.num(), 0);
    EXPECT_EQ(cpt(c), (V{0.2f, 0.3f, 0.5f}));
    RunUndoRec(newest());
    EXPECT_EQ(names(c->preds), (N{"A"}));
    EXPECT_EQ(names(a->succs), (N{"C"}));
    EXPECT_EQ(cpt(c).size(), 6u);
}

// The table has one row for each state of A. Deleting the link must pick one of them: row 1 when
// A's finding is 1, row 0 when the finding is 0 or there is none.
TEST_F(LinkEditsTest, RemovedParentKeepsTheSliceAtItsFindingOrStateZero) {
    struct Case {
        int finding;       // -1: none
        V expect;
    } cases[] = {{-1, {0.1f, 0.2f, 0.7f}}, {1, {0.6f, 0.3f, 0.1f}}, {0, {0.1f, 0.2f, 0.7f}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.finding);
        ASSERT_EQ(AddLink_ibn(a, c), nullptr);
        setCPT(c, {0.1f, 0.2f, 0.7f, 0.6f, 0.3f, 0.1f});
        // With -7 here, a deletion that took its row number from this field instead of the finding
        // would read outside the table.
        a->state39 = -7;   // stale scratch state from elsewhere
        if (k.finding >= 0) a->finding.setState(k.finding, a->var);
        else a->finding.state = UNDEF_STATE;
        ASSERT_EQ(DeleteLink_ibn(0, c), nullptr);
        EXPECT_EQ(c->preds.num(), 0);
        EXPECT_EQ(cpt(c), k.expect);
        // The next pass links A to c again, so the finding is cleared to keep the passes
        // independent.
        a->finding.state = UNDEF_STATE;
    }
}

// Each entry holds its own old index, so the result shows where it came from. The last node varies
// fastest: new index 3 is (b0, a1, c0), which was old (a1, b0, c0) at 1 x 6 + 0 x 3 + 0 = 6.
TEST_F(LinkEditsTest, ReorderingMovesEntriesWithTheirParents) {
    ASSERT_EQ(AddLinks(List({a, b}), *c), nullptr);
    std::vector<float> v;
    for (int i = 0; i < 12; ++i) v.push_back((float)i);
    setCPT(c, v);
    BndList_bn swapped = List({b, a});
    ASSERT_EQ(c->changePreds(swapped, nullptr, false, 1, 1, false), nullptr);
    EXPECT_EQ(names(c->preds), (N{"B", "A"}));
    // entry (b, a, c) = old (a, b, c)
    EXPECT_EQ(cpt(c), (V{0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11}));
    BndList_bn same = List({b, a});
    // A list equal to the present parents, order included, must come back as NoReq_rept_hv and
    // leave no record that would undo nothing.
    const int before = numUndos();
    EXPECT_EQ(c->changePreds(same, nullptr, false, 1, 1, false), NoReq_rept_hv);
    EXPECT_EQ(numUndos(), before);
}

// The fourth argument of changePreds governs cycles and the fifth duplicates. In these calls 0
// lets the case pass and 2 refuses it; AddLink_ibn makes the link and leaves a warning.
TEST_F(LinkEditsTest, CycleAndDuplicateChecksByMode) {
    ASSERT_EQ(AddLink_ibn(a, b), nullptr);
    // Warnings: the link is made all the same.
    ASSERT_EQ(AddLink_ibn(b, a), nullptr);
    EXPECT_NE(LatestReport(WARNING_ERR, -3200), nullptr);
    EXPECT_EQ(names(a->preds), (N{"B"}));
    ASSERT_EQ(AddLink_ibn(a, b), nullptr);
    EXPECT_NE(LatestReport(WARNING_ERR, -3208), nullptr);
    EXPECT_EQ(names(b->preds), (N{"A", "A"}));
    // The parent lists its child once even when the child lists that parent twice, so the two ends
    // of a link need not have equal counts.
    EXPECT_EQ(names(a->succs), (N{"B"}));
    // Refusals change nothing.
    ClearErrors_ihv(*env, XXX_ERR, false);
    // With both modes at 0 even c as its own parent goes through. This also gives c the parent B,
    // which the next refusal depends on.
    BndList_bn cyc = List({b, c});
    rept_hv* r = c->changePreds(cyc, nullptr, false, 0, 0, false);
    ASSERT_EQ(r, nullptr);
    // A leads to B and B to C, so C as a parent of A would close a loop.
    BndList_bn back = List({c});
    r = a->changePreds(back, nullptr, false, 2, 2, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3207);
    EXPECT_EQ(Mesg(r), "can't connect >-node 'C' to >-node 'A', because that would result in a cycle (with no time "
                       "delays)");
    // C as a parent would close a cycle here too, but mode 0 leaves that unchecked, so the refusal
    // can come from the repeated C alone.
    BndList_bn twice = List({b, c, c});
    r = a->changePreds(twice, nullptr, false, 0, 2, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3209);
    EXPECT_EQ(names(a->preds), (N{"B"}));
}

// A refusal must come before either end of the link is touched, so both c's parents and X's
// children are checked to be empty.
TEST_F(LinkEditsTest, RefusedParentsLeaveTheNodeAsItWas) {
    Bnet_bn other("Other", env);
    Bnode_bn* x = other.newNode("X", 2);
    BndList_bn foreign = List({x});
    rept_hv* r = c->changePreds(foreign, nullptr, false, 1, 1, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3212);
    EXPECT_EQ(Mesg(r), "can't connect >-node 'X' to >-node 'C', because they are in different >-net-s (Other and "
                       "Links respectively)");
    EXPECT_EQ(c->preds.num(), 0);
    EXPECT_EQ(x->succs.num(), 0);

    ASSERT_EQ(AddLink_ibn(a, c), nullptr);
    ASSERT_EQ(SwitchNodeParent_ibn(c, 0, nullptr), nullptr);
    Bnode_bn* stub = c->preds[0];
    // A stub stands in for a parent and may not have parents itself, whichever node is offered.
    BndList_bn toStub = List({b});
    r = stub->changePreds(toStub, nullptr, false, 1, 1, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3582);
    EXPECT_EQ(stub->preds.num(), 0);
}

// A node made with 0 states is continuous, so there are no states to index rows by and c's table
// has to go. The undo record must hold the old table, since undoing brings back its 3 entries.
TEST_F(LinkEditsTest, ContinuousParentDropsTheTables) {
    Bnode_bn* x = net->newNode("X", 0);
    setCPT(c, {0.2f, 0.3f, 0.5f});
    ASSERT_EQ(AddLink_ibn(x, c), nullptr);
    EXPECT_FALSE(c->rel.hasTables());
    RunUndoRec(newest());
    EXPECT_EQ(cpt(c), (V{0.2f, 0.3f, 0.5f}));
}

// The joint table would need 40000 x 40000 = 1.6 billion entries, 6.4 GB as floats. The failure
// must leave no half-made link: both ends are empty again, the 40000 old entries are still there
// and no undo record remains.
TEST_F(LinkEditsTest, TableTooLargeRunsTheChangeBack) {
    Bnode_bn* big = net->newNode("Big", 40000);
    Bnode_bn* wide = net->newNode("Wide", 40000);
    std::vector<float> v(40000, 1.0f / 40000);
    setCPT(wide, v);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const int before = numUndos();
    rept_hv* r = AddLink_ibn(big, wide);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(r->severity, ERROR_ERR);
    EXPECT_NE(Mesg(r).find("for >-CPTable of >-node Wide"), std::string::npos) << Mesg(r);
    EXPECT_EQ(wide->preds.num(), 0);
    EXPECT_EQ(big->succs.num(), 0);
    EXPECT_EQ(cpt(wide).size(), 40000u);
    EXPECT_EQ(numUndos(), before);
}

TEST_F(LinkEditsTest, DisconnectingPutsInANamedStubAndUndoTakesItOut) {
    ASSERT_EQ(AddLink_ibn(a, c), nullptr);
    setCPT(c, {0.1f, 0.2f, 0.7f, 0.6f, 0.3f, 0.1f});
    // The beliefs are set by hand, without inference, because the stub takes them over as its own
    // CPT.
    a->beliefs = new float[2]{0.25f, 0.75f};
    const int before = numUndos();
    ASSERT_EQ(SwitchNodeParent_ibn(c, 0, nullptr), nullptr);
    Bnode_bn* stub = c->preds[0];
    EXPECT_STREQ(stub->getName(), "X_A_1");
    EXPECT_EQ(stub->kind, DISCONNECTED_NODE);
    // The stub's title keeps the name of the node it replaced. ReconnectNode relies on it to find
    // the parent again.
    EXPECT_STREQ(stub->docn.title, "A");
    EXPECT_EQ(cpt(stub), (V{0.25f, 0.75f}));
    EXPECT_TRUE(inNet(stub));
    EXPECT_EQ(names(stub->succs), (N{"C"}));
    EXPECT_EQ(a->succs.num(), 0);
    EXPECT_EQ(cpt(c), (V{0.1f, 0.2f, 0.7f, 0.6f, 0.3f, 0.1f}));
    // The entries stay as they are, but the table has its own list of nodes, which must be
    // switched to the stub along with preds.
    EXPECT_EQ(c->rel.probs->nodes[0], stub);
    ASSERT_NE(c->rel.linknames, nullptr);
    // The link gets the old parent's name, so the input is still called A although the parent is
    // now X_A_1.
    EXPECT_STREQ(c->rel.linknames[0], "A");
    ASSERT_EQ(numUndos(), before + 1);
    EXPECT_EQ(newest()->code, 5700);
    // Disconnecting it again changes nothing.
    EXPECT_EQ(SwitchNodeParent_ibn(c, 0, nullptr), NoReq_rept_hv);

    RunUndoRec(newest());
    EXPECT_EQ(c->preds[0], a);
    EXPECT_FALSE(inNet(stub));
    // The link name came with the disconnection, so undoing must remove the array and not just the
    // entry.
    EXPECT_EQ(c->rel.linknames, nullptr);
    EXPECT_EQ(c->rel.probs->nodes[0], a);
    EXPECT_EQ(names(a->succs), (N{"C"}));
    RunUndoRec(newest());
    // Redoing brings back the same stub object, not a new one, so the record has to keep it alive
    // while it is out of the net.
    EXPECT_EQ(c->preds[0], stub);
    EXPECT_TRUE(inNet(stub));
}

TEST_F(LinkEditsTest, ReconnectingFindsTheParentByTitle) {
    ASSERT_EQ(AddLinks(List({a, b}), *c), nullptr);
    DisconnectNode(*c, false);
    Bnode_bn* sa = c->preds[0];
    EXPECT_TRUE(sa->isStub() && c->preds[1]->isStub());
    ReconnectNode(*c);
    EXPECT_EQ(names(c->preds), (N{"A", "B"}));
    EXPECT_FALSE(inNet(sa));
    // A parent that went meanwhile: the stub stays, with -3378.
    DisconnectNode(*c, false);
    // A can be removed here without touching c's links, because c is disconnected from it at this
    // point.
    BndList_bn gone = List({a});
    net->removeNodes(gone, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    ReconnectNode(*c);
    // One link that cannot be reconnected does not stop the rest: position 0 keeps its stub while
    // position 1 gets B back.
    EXPECT_TRUE(c->preds[0]->isStub());
    EXPECT_STREQ(c->preds[1]->getName(), "B");
    rept_hv* r = LatestReport(ERROR_ERR, -3378);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Mesg(r), "can't re-connect the #0 link of node 'C', because the original parent node (A) no longer "
                       "appears to be in the net");
}

// The CPT has one row for each of the parent's 2 states, so a parent with 3 does not fit it.
TEST_F(LinkEditsTest, SwitchingToAnIncompatibleParentIsRefused) {
    ASSERT_EQ(AddLink_ibn(a, c), nullptr);
    setCPT(c, {0.1f, 0.2f, 0.7f, 0.6f, 0.3f, 0.1f});
    Bnode_bn* three = net->newNode("Three", 3);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The refusal is not in the return value, which is the same as for no change. It has to be
    // looked up among the reports.
    EXPECT_EQ(SwitchNodeParent_ibn(c, 0, three), NoReq_rept_hv);
    rept_hv* r = LatestReport(ERROR_ERR, -3201);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Mesg(r), "can't connect, because node 'Three' has 3 states, but that parent of 'C' must have 2 states");
    EXPECT_EQ(c->preds[0], a);
    // A fitting one is taken, tables kept.
    ASSERT_EQ(SwitchNodeParent_ibn(c, 0, b), nullptr);
    EXPECT_EQ(c->preds[0], b);
    EXPECT_EQ(names(b->succs), (N{"C"}));
    EXPECT_EQ(a->succs.num(), 0);
    EXPECT_EQ(c->rel.probs->nodes[0], b);
}

TEST_F(LinkEditsTest, RemovingAStubLinkHoldsTheStubInTheRecord) {
    ASSERT_EQ(AddLink_ibn(a, c), nullptr);
    ASSERT_EQ(SwitchNodeParent_ibn(c, 0, nullptr), nullptr);
    Bnode_bn* stub = c->preds[0];
    // Once its link is gone the stub serves no one and leaves the net, yet undo must be able to
    // bring it back, so the record holds it until then.
    ASSERT_EQ(DeleteLink_ibn(0, c), nullptr);
    EXPECT_FALSE(inNet(stub));
    RunUndoRec(newest());
    EXPECT_TRUE(inNet(stub));
    EXPECT_EQ(c->preds[0], stub);
    RunUndoRec(newest());
    EXPECT_FALSE(inNet(stub));
    // Without recording the stub goes at once (the sanitizer sees a leak otherwise).
    net->undoer.setUndoing(false);
    ASSERT_EQ(AddLink_ibn(b, c), nullptr);
    ASSERT_EQ(SwitchNodeParent_ibn(c, 0, nullptr), nullptr);
    ASSERT_EQ(DeleteLink_ibn(0, c), nullptr);
    EXPECT_EQ(c->preds.num(), 0);
}

TEST_F(LinkEditsTest, ListOperationsAreOneUndoGroup) {
    ASSERT_EQ(AddLinks(List({a, b}), *c), nullptr);
    // C is a child of A already and is listed twice. AddNewSuccs cuts the list down to the
    // children it really linked, which leaves B.
    BndList_bn kids = List({c, b, c});
    const int before = numUndos();
    AddNewSuccs(*a, kids);
    EXPECT_EQ(names(kids), (N{"B"}));
    EXPECT_EQ(numUndos(), before + 1);
    EXPECT_EQ(names(b->preds), (N{"A"}));

    BnLinkSpecList_bn links;
    // Both positions are counted as they stand before the call. Removing link 0 first would move B
    // from position 1 to 0, so RemoveLinks must allow for the shift.
    links.add(c, 0);
    links.add(c, 1);
    RemoveLinks(links);
    EXPECT_EQ(c->preds.num(), 0);
    EXPECT_EQ(newest()->code, 5635);
    RunUndoRec(newest());
    EXPECT_EQ(names(c->preds), (N{"A", "B"}));

    BndList_bn more = List({a, b, a});
    ASSERT_EQ(AddNewPreds(more, *c), NoReq_rept_hv);
    // Both nodes are parents already, so the list comes back empty and nothing is changed.
    EXPECT_EQ(more.num(), 0);
}

TEST_F(LinkEditsTest, DelayRowsFollowTheirParents) {
    ASSERT_EQ(AddLinks(List({a, b}), *c), nullptr);
    // With one dimension the delay arrays hold one entry for each parent: 3 for A and 4 for B.
    net->numdimensions = 1;
    c->delays = new double[2]{3, 4};
    c->delayeqns = new exprn_hv*[2]{new exprnn_hv(3), new exprnn_hv(4)};
    a->state39 = 0;
    BndList_bn np = List({b});
    ASSERT_EQ(c->changePreds(np, nullptr, false, 0, 0, false), nullptr);
    ASSERT_NE(c->delays, nullptr);
    // With A gone, B moves from position 1 to 0 and must take its 4 with it in both arrays.
    EXPECT_EQ(c->delays[0], 4);
    EXPECT_EQ(c->delayeqns[0]->getNum()->value, 4);
    BndList_bn add = List({b, a});
    ASSERT_EQ(c->changePreds(add, nullptr, false, 0, 0, false), nullptr);
    EXPECT_EQ(c->delays[0], 4);
    // A comes back as a new link, with delay 0 and no equation. Its earlier 3 is not remembered by
    // the node, just by the undo record.
    EXPECT_EQ(c->delays[1], 0);
    EXPECT_EQ(c->delayeqns[1], nullptr);
    // Index 0 is the newest record, so the adding is undone before the removal. The other order
    // would not meet the parent list that each record expects.
    RunUndoRec(net->undoer.undos.at(0));
    RunUndoRec(net->undoer.undos.at(1));
    EXPECT_EQ(names(c->preds), (N{"A", "B"}));
    EXPECT_EQ(c->delays[0], 3);
    EXPECT_EQ(c->delayeqns[1]->getNum()->value, 4);
}

TEST_F(LinkEditsTest, StubsBecomeNatureNodesAndOneDelayGoesOnManyLinks) {
    ASSERT_EQ(AddLinks(List({a, b}), *c), nullptr);
    DisconnectNode(*c, false);
    ConvertStubPredsToNatureNodes(*c);
    EXPECT_EQ(c->preds[0]->kind, NATURE_NODE);
    EXPECT_EQ(c->preds[1]->kind, NATURE_NODE);
    ReconnectNode(*c);
    EXPECT_EQ(c->preds[0]->kind, NATURE_NODE);   // no longer stubs: they stay

    ASSERT_EQ(AddLink_ibn(a, b), nullptr);
    BnLinkSpecList_bn links;
    links.add(c, 0);
    links.add(c, 1);
    // The links lie on two children, c and b, yet the call must leave a single record.
    links.add(b, 0);
    exprnn_hv two(2);
    const int before = numUndos();
    SetLinksDelays(&two, links, 0, *net);
    EXPECT_EQ(numUndos(), before + 1);
    EXPECT_EQ(newest()->code, 1460);
    EXPECT_EQ(net->numdimensions, 1);
    ASSERT_NE(c->delays, nullptr);
    EXPECT_EQ(c->delays[0], 2);
    EXPECT_EQ(c->delays[1], 2);
    EXPECT_EQ(b->delays[0], 2);
    RunUndoRec(newest());
    EXPECT_EQ(c->delayeqns, nullptr);
    EXPECT_EQ(b->delayeqns, nullptr);
    // The first delay raised the net's dimensions from 0 to 1, so undoing has to lower them again
    // along with dropping the equations.
    EXPECT_EQ(net->numdimensions, 0);
}

}  // namespace
