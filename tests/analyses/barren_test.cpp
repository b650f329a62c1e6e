// Barren nodes (against a direct recursive definition on random nets),
// no-forgetting links with their undo, and decision readiness.
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "inference/infer_fixture.h"
#include "support/net_text.h"
#include "analyses/barren.h"
#include "model/graphwalk.h"
#include "editing/undo.h"

namespace {

using S = std::vector<std::string>;

// Keeps the list's order, so the comparisons below check the order of the nodes as well as which
// ones are present.
S Names(const BndList_bn& list) {
    S out;
    for (Bnode_bn* nd : list) out.push_back(nd->getName());
    return out;
}

class BarrenTest : public InferTest {};

TEST_F(BarrenTest, AChainIsBarrenUpToItsLastFinding) {
    Bnode_bn* x = Node("X", 2);
    Bnode_bn* y = Node("Y", 2);
    Bnode_bn* z = Node("Z", 2);
    Link(x, y);
    Link(y, z);
    CPT(x, {0.5f, 0.5f});
    CPT(y, {0.5f, 0.5f, 0.5f, 0.5f});
    CPT(z, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(Names(GetBarrenNodes(*net)), (S{"X", "Y", "Z"}));
    Finding(z, 1);
    // Z has a finding, so Y has a nonbarren child, and X in turn has one in Y: a finding at the
    // end of the chain keeps all three.
    EXPECT_EQ(Names(GetBarrenNodes(*net)), S{});
    RetractAll();
    Finding(y, 0);
    EXPECT_EQ(Names(GetBarrenNodes(*net)), (S{"Z"}));
    // The one-pass form on a parents-first list agrees.
    const int64_t L = NewKlabel(net->nodes);
    // The nodes were created as X, Y, Z, so net->nodes already has parents before children. A node
    // is barren if its klabel equals L afterwards, and L is a new label, so marks from earlier
    // walks can't match it.
    LabelBarrenNodes1(net->nodes, L);
    EXPECT_TRUE(z->klabel == L && y->klabel != L && x->klabel != L);
    // With Z's finding gone and Y's kept, Y's parent is barren only once
    // Y is: NewlyBarrenNodes from Z brings in nothing more.
    BndList_bn fresh = List({z});
    // The list is both input and output: it goes in holding Z, and nodes that became barren are
    // appended to it. Each call gets its own new label.
    NewlyBarrenNodes(fresh, NewKlabel(net->nodes));
    EXPECT_EQ(Names(fresh), (S{"Z"}));
    RetractAll();
    fresh = List({z});
    NewlyBarrenNodes(fresh, NewKlabel(net->nodes));
    EXPECT_EQ(Names(fresh), (S{"Z", "Y"}));
}

// A node is barren when it is a candidate (not a utility, no finding) and
// all its children are barren: checked against that recursion directly on
// random nets with utilities, findings and stubs.
TEST_F(BarrenTest, BarrenNodesMatchTheRecursiveDefinition) {
    // A fixed seed gives the same 60 nets on every run, so the trial number in a failure's trace
    // is enough to find the net again.
    std::mt19937 rng(3);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("T", env);
        const int n = 1 + (int)(rng() % 10);
        std::vector<Bnode_bn*> nodes;
        for (int i = 0; i < n; ++i) {
            const bool util = rng() % 6 == 0;
            nodes.push_back(Node(("N" + std::to_string(i)).c_str(), util ? 0 : 2, util ? UTILITY_NODE : NATURE_NODE));
            // Links run only from an earlier node to a later one, so the net can't have a cycle
            // and the recursion below must end. A utility node never becomes a parent.
            for (int j = 0; j < i; ++j)
                if (nodes[(size_t)j]->kind != UTILITY_NODE && rng() % 3 == 0) Link(nodes[(size_t)j], nodes.back());
        }
        for (Bnode_bn* nd : nodes)
            if (nd->kind == NATURE_NODE && rng() % 5 == 0) {
                // The finding is written straight into the field; these nodes are given no tables,
                // and barrenness needs only the links, kinds and findings.
                nd->finding.state = 0;
            }
        std::map<Bnode_bn*, bool> memo;
        // A std::function, because the lambda has to call itself by name. The memo means a node
        // reached through several parents is worked out once.
        std::function<bool(Bnode_bn*)> barren = [&](Bnode_bn* nd) {
            auto it = memo.find(nd);
            if (it != memo.end()) return it->second;
            bool b = nd->kind != UTILITY_NODE && !nd->hasFinding();
            // A node without children skips the loop, so its own kind and finding decide. With
            // barren(c) on the left of &&, each child is visited even after b has turned false;
            // the result doesn't depend on that.
            for (Bnode_bn* c : nd->succs) b = barren(c) && b;
            return memo[nd] = b;
        };
        // Built in creation order, which GetBarrenNodes must therefore return too.
        S want;
        for (Bnode_bn* nd : nodes)
            if (barren(nd)) want.push_back(nd->getName());
        EXPECT_EQ(Names(GetBarrenNodes(*net)), want);
        for (Bnode_bn* nd : nodes) nd->finding.state = -3;
    }
}

TEST_F(BarrenTest, NoForgettingLinksAreAddedAsOneUndo) {
    net->undoer.setNumUndos(100, 0);
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* d1 = Node("D1", 2, DECISION_NODE);
    Bnode_bn* x = Node("X", 2);
    Bnode_bn* d2 = Node("D2", 2, DECISION_NODE);
    Bnode_bn* e = Node("E", 2, DECISION_NODE);   // a part of its own
    Link(a, d1);
    Link(d1, x);
    Link(x, d2);
    CPT(a, {0.5f, 0.5f});
    CPT(x, {0.5f, 0.5f, 0.5f, 0.5f});
    BndList_bn from, to;
    ASSERT_EQ(FindNoForgetLinks(*net, from, to), nullptr);
    // The two lists are parallel: entry i is the link from[i] to to[i], here A to D2 and D1 to D2.
    // D2 comes after D1 through X, so it must remember D1 and what D1 knew, while X is its parent
    // already. E is a decision too, but unconnected, so it gets no link.
    EXPECT_EQ(Names(from), (S{"A", "D1"}));
    EXPECT_EQ(Names(to), (S{"D2", "D2"}));
    const std::string before = WrittenNetText(env, net);
    ASSERT_EQ(AddNoForgetLinks(*net), nullptr);
    EXPECT_EQ(Names(d2->preds), (S{"X", "A", "D1"}));
    EXPECT_EQ(net->undoer.undos.newest()->code, CMD_ADD_NOFORGET_LINKS);
    // Both lists still hold the two entries of the first call, so a count of 0 also shows that the
    // function empties them first.
    ASSERT_EQ(FindNoForgetLinks(*net, from, to), nullptr);
    EXPECT_EQ(from.num(), 0);
    // Two links were added, yet a single undo has to take both away.
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(WrittenNetText(env, net), before);
    (void)e;
    // A cycle is refused and nothing is added.
    Link(d2, a);
    // D2 to A closes the loop A, D1, X, D2, A, which leaves no order of decisions to work from.
    rept_hv* r = AddNoForgetLinks(*net);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2265);
    EXPECT_EQ(Mesg(r), "there is a cycle (loop of links pointing in the same direction)");
}

TEST_F(BarrenTest, ReadinessOfDecisions) {
    Bnode_bn* x = Node("X", 2);
    Bnode_bn* y = Node("Y", 2);
    Bnode_bn* d = Node("D", 2, DECISION_NODE);
    Bnode_bn* u = Node("U", 0, UTILITY_NODE);
    Bnode_bn* b = Node("B", 2);
    Link(x, d);
    Link(d, u);
    Link(x, u);
    Link(d, b);
    char why[140] = "";
    // The caller says which nodes are barren. With an empty list B counts as nonbarren and blocks
    // D; with B in the list it is ignored, and U, whose parents X and D are known at D, is
    // acceptable.
    EXPECT_FALSE(IsReadyToDecide(*d, BndList_bn(), why));
    EXPECT_STREQ(why, "it has a nonbarren child ('B') which is not a utility node");
    EXPECT_TRUE(IsReadyToDecide(*d, List({b}), why));
    Link(y, u);
    EXPECT_FALSE(IsReadyToDecide(*d, List({b}), why));
    EXPECT_STREQ(why, "its child >-utility_node 'U' has parents that it doesn't have");
    Bnode_bn* u2 = Node("U2", 0, UTILITY_NODE);
    Link(d, u2);
    // U still has the unknown parent Y, but the second utility child is the reason reported, so
    // that check takes precedence.
    EXPECT_FALSE(IsReadyToDecide(*d, List({b}), why));
    EXPECT_STREQ(why, "it has more than one child >-utility_node ('U' and 'U2')");
    Bnode_bn* lone = Node("L", 2, DECISION_NODE);
    // A decision with no links at all counts as ready; it needs a utility child only once it is
    // connected, as the link from X shows.
    EXPECT_TRUE(IsReadyToDecide(*lone, BndList_bn(), why));
    Link(x, lone);
    EXPECT_FALSE(IsReadyToDecide(*lone, BndList_bn(), why));
    EXPECT_STREQ(why, "it does not have a child utility node");
}

}  // namespace
