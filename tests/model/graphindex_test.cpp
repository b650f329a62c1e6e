// The compact link index: every walk that uses it gives exactly what the
// walk over the node records gives, the index goes stale on every kind of
// link or node-list edit, and the pointer tables of the set operations
// agree with the labelled ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "graph_fixture.h"
#include "model/dagorder.h"
#include "model/dconnect.h"
#include "model/graphindex.h"
#include "model/graphwalk.h"
#include "model/links.h"

namespace {

class GraphIndexTest : public GraphTest {
protected:
    void TearDown() override {
        SetGraphIndexMinNodes_bn(saved_);
        GraphTest::TearDown();
    }
    // A random net: each node gets up to 3 parents among the 30 before it,
    // now and then an empty link, a link from a later node (a cycle) or a
    // delayed link; some nodes get a state finding or a likelihood.
    void RandomNet(int n, unsigned seed, bool cycles) {
        std::mt19937 rng(seed);
        for (int i = 0; i < n; ++i) nodes.push_back(Node(("n" + std::to_string(i)).c_str()));
        for (int i = 1; i < n; ++i) {
            Bnode_bn* nd = nodes[i];
            const int parents = (int)(rng() % 4);
            for (int k = 0; k < parents; ++k) {
                const int lo = i > 30 ? i - 30 : 0;
                Bnode_bn* p = nodes[lo + (int)(rng() % (unsigned)(i - lo))];
                if (rng() % 25 == 0) nd->addParent_(nullptr);
                else if (nd->preds.indexOf(p) < 0) Link(p, nd);
            }
            if (cycles && rng() % 40 == 0 && i + 1 < n) Link(nodes[i + 1 + (int)(rng() % (unsigned)(n - i - 1))], nd);
            if (rng() % 30 == 0 && nd->preds.num() > 0) {
                delete[] nd->delays;
                nd->delays = new double[(size_t)nd->preds.num()]();
                nd->delays[0] = 1;
            }
            const unsigned f = rng() % 12;
            if (f == 0) nd->finding.setState(1, nd->var);
            else if (f == 1) nd->finding.setLikeli(new float[2]{1, 0.5f}, nd->var);
        }
    }
    // Runs `op` walking the records, then over a freshly made index, and
    // expects the same result from both.
    template <class Op>
    void ExpectSame(Op op, const char* what) {
        SetGraphIndexMinNodes_bn(INT_MAX);
        const auto plain = op();
        SetGraphIndexMinNodes_bn(1);
        ASSERT_NE(MakeGraphIndex_bn(*net), nullptr) << what;
        const auto indexed = op();
        EXPECT_EQ(plain, indexed) << what;
    }
    std::vector<Bnode_bn*> nodes;

private:
    int saved_ = GetGraphIndexMinNodes_bn();
};

TEST_F(GraphIndexTest, DConnectionMatchesTheRecordWalk) {
    RandomNet(300, 7, true);
    BndList_bn stack;
    for (int src : {0, 17, 150, 299})
        for (int variant = 0; variant < 8; ++variant) {
            const bool fromparent = variant & 1, listobserved = variant & 2, second = variant & 4;
            BndList_bn sources = List({nodes[src], nodes[(src * 7 + 3) % 300], nodes[src]});
            if (second) sources.add(nullptr);
            ExpectSame(
                [&] {
                    BndList_bn out;
                    if (second) GetD_ConnectedNodes2(out, sources, fromparent, listobserved, &stack);
                    else GetD_ConnectedNodes(out, sources, fromparent, listobserved, &stack);
                    EXPECT_EQ(stack.num(), 0);
                    return V(out);
                },
                "d-connection");
        }
}

TEST_F(GraphIndexTest, GroupingAndOrderMatchTheRecordWalk) {
    for (bool cycles : {false, true}) {
        nodes.clear();
        delete net;
        net = new Bnet_bn("G", env);
        RandomNet(250, cycles ? 5 : 6, cycles);
        // A second group, unconnected to the first.
        Bnode_bn* x = Node("x");
        Bnode_bn* y = Node("y");
        Link(x, y);
        std::mt19937 rng(3);
        std::vector<Bnode_bn*> shuffled(net->nodes.begin(), net->nodes.end());
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        auto restore = [&] {
            BndList_bn list;
            for (Bnode_bn* nd : shuffled) list.add(nd);
            net->setNodes_(list);
            net->nodeOrderState = 0;
        };
        SetGraphIndexMinNodes_bn(INT_MAX);
        restore();
        GroupSubconnected(*net);
        IntoDagOrder(*net);
        const std::vector<Bnode_bn*> plain = V(net->nodes);
        const std::vector<int> groups(net->conngroups.begin(), net->conngroups.end());
        const int plainCycles = net->statsInts[STATS_CYCLES_bn], plainState = net->nodeOrderState;
        EXPECT_EQ(plainCycles > 0, cycles);

        SetGraphIndexMinNodes_bn(1);
        restore();
        ASSERT_NE(MakeGraphIndex_bn(*net), nullptr);
        GroupSubconnected(*net);
        ASSERT_NE(UsableGraphIndex(*net), nullptr) << "a walk's own reordering keeps the index";
        IntoDagOrder(*net);
        EXPECT_EQ(V(net->nodes), plain);
        EXPECT_EQ(std::vector<int>(net->conngroups.begin(), net->conngroups.end()), groups);
        EXPECT_EQ(net->statsInts[STATS_CYCLES_bn], plainCycles);
        EXPECT_EQ(net->nodeOrderState, plainState);
        for (int i = 0; i < net->nodes.num(); ++i) EXPECT_EQ(net->nodes[i]->index, i);
    }
}

TEST_F(GraphIndexTest, EveryLinkOrNodeListEditMakesTheIndexStale) {
    RandomNet(60, 2, false);
    SetGraphIndexMinNodes_bn(1);
    auto made = [&] { return MakeGraphIndex_bn(*net) != nullptr && UsableGraphIndex(*net) != nullptr; };
    struct Edit {
        const char* what;
        std::function<void()> run;
    };
    Bnode_bn* loose = nullptr;
    const Edit edits[] = {
        {"a parent added", [&] { Link(nodes[3], nodes[40]); }},
        {"child lists rebuilt", [&] { AddToSuccsOfPredsChecked(List({nodes[40]})); }},
        {"a node added", [&] { loose = Node("loose"); }},
        {"a node removed", [&] { net->removeNode_(*loose); }},
        {"the list reordered", [&] {
             BndList_bn list(net->nodes);
             std::reverse(list.begin(), list.end());
             net->setNodes_(list);
         }},
        {"a change note", [&] { net->noteChange(CHANGE_STRUCTURE, 0); }},
        {"a link of a node of no net", [&] {
             auto* outside = new Bnode_bn(nullptr, "o", 2, NATURE_NODE);
             outside->addParent_(nodes[0]);
             delete outside;
         }},
        {"a direct edit, noted", [&] {
             nodes[50]->succs.add(nodes[51]);
             NoteLinksChanged_bn(nodes[50]);
         }},
    };
    for (const Edit& e : edits) {
        ASSERT_TRUE(made()) << e.what;
        e.run();
        EXPECT_EQ(UsableGraphIndex(*net), nullptr) << e.what;
    }
    delete loose;
    // What a walk finds after an edit is what the records say.
    ASSERT_TRUE(made());
    nodes[59]->preds_self.clear();
    nodes[59]->preds_self.add(nodes[59]);
    nodes[59]->syncPreds_();
    for (Bnode_bn* nd : nodes) nd->succs.removeOne(nodes[59]);
    Link(nodes[0], nodes[59]);
    BndList_bn list = List({nodes[59]});
    for (int k = 0; k < 3; ++k) {
        if (k == 2) {
            ASSERT_NE(MakeGraphIndex_bn(*net), nullptr);
        }
        list.N = 1;
        AddAncestorsBFS(list, net->newKlabel(), 3);
        EXPECT_EQ(V(list), (std::vector<Bnode_bn*>{nodes[59], nodes[0]})) << k;
    }
}

TEST_F(GraphIndexTest, NodesOutsideTheIndexWalkTheRecords) {
    RandomNet(40, 4, false);
    SetGraphIndexMinNodes_bn(1);
    // A parent in another net: the index can not be made.
    Bnet_bn other("O", env);
    Bnode_bn* far = other.newNode("far", 2);
    Link(far, nodes[10]);
    EXPECT_EQ(MakeGraphIndex_bn(*net), nullptr);
    EXPECT_EQ(MakeGraphIndex_bn(*net), nullptr);
    BndList_bn list = List({nodes[10]});
    AddAncestorsBFS(list, net->newKlabel(), 3);
    EXPECT_GE(list.indexOf(far), 0);
    // A source of another net beside nodes of this one.
    nodes[10]->preds_self.clear();
    nodes[10]->preds_self.add(nodes[10]);
    nodes[10]->syncPreds_();
    far->succs.clear();
    ASSERT_NE(MakeGraphIndex_bn(*net), nullptr);
    BndList_bn out;
    GetD_ConnectedNodes(out, List({nodes[5], far}), false, true, nullptr);
    EXPECT_GE(out.indexOf(far), 0);
    EXPECT_GE(out.indexOf(nodes[5]), 0);
}

// The index is made once walks over the records have read half the net
// in one state: small queries after each edit never make it.
TEST_F(GraphIndexTest, MadeOnlyAfterEnoughRecordWalks) {
    RandomNet(200, 9, false);
    SetGraphIndexMinNodes_bn(1);
    Bnode_bn* lone = Node("lone");   // d-connected to itself alone
    BndList_bn out;
    for (int k = 0; k < 50; ++k) {
        out.clear();
        GetD_ConnectedNodes(out, List({lone}), false, false, nullptr);
        EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{lone}));
    }
    EXPECT_EQ(UsableGraphIndex(*net), nullptr);
    // A walk over the whole net: the next query has the index.
    BndList_bn list = List({nodes[0]});
    CollectConnected(list, net->newKlabel(), 3);
    ASSERT_GT(list.num(), 100);
    EXPECT_NE(UsableGraphIndex(*net), nullptr);
    // Regrouping and ordering make it for the next as well, and keep it.
    Link(nodes[1], nodes[2]);
    EXPECT_EQ(UsableGraphIndex(*net), nullptr);
    net->nodeOrderState = 0;
    GroupSubconnected(*net);
    IntoDagOrder(*net);
    net->nodeOrderState = 0;
    GroupSubconnected(*net);
    EXPECT_NE(UsableGraphIndex(*net), nullptr);
}

// The set operations of long lists, against sets built by hand: order,
// duplicates, empty entries and every aliasing of the output.
TEST_F(GraphIndexTest, LongListSetOperations) {
    for (int i = 0; i < 3000; ++i) nodes.push_back(Node("s"));
    BndList_bn a, b;
    for (int i = 0; i < 2000; ++i) a.add(nodes[i]);
    a.add(nullptr);
    a.add(nodes[5]);
    for (int i = 1000; i < 3000; ++i) b.add(nodes[i]);
    b.add(nullptr);
    b.add(nodes[2999]);
    b.add(nodes[2999]);
    auto unionOf = [](const BndList_bn& x, const BndList_bn& y) {
        std::vector<Bnode_bn*> r(x.begin(), x.end());
        std::set<Bnode_bn*> in(x.begin(), x.end());
        for (Bnode_bn* nd : y)
            if (nd && !in.count(nd)) r.push_back(nd);
        return r;
    };
    auto meet = [](const BndList_bn& walked, const BndList_bn& kept) {
        std::vector<Bnode_bn*> r;
        std::set<Bnode_bn*> in(kept.begin(), kept.end());
        for (Bnode_bn* nd : walked)
            if (nd && in.count(nd)) r.push_back(nd);
        return r;
    };
    BndList_bn out;
    UnionNodes(out, a, b);
    EXPECT_EQ(V(out), unionOf(a, b));
    UnionNodes2(out, b, a);
    EXPECT_EQ(V(out), unionOf(b, a));
    BndList_bn aa(a);
    UnionNodes(aa, aa, b);
    EXPECT_EQ(V(aa), unionOf(a, b));
    BndList_bn bb(b);
    UnionNodes(bb, a, bb);   // b then the nodes of a not in b
    std::vector<Bnode_bn*> want(b.begin(), b.end());
    for (Bnode_bn* nd : meet(a, a))
        if (std::find(b.begin(), b.end(), nd) == b.end()) want.push_back(nd);
    EXPECT_EQ(V(bb), want);
    IntersectNodes(out, a, b);
    EXPECT_EQ(V(out), meet(a, b));
    aa = a;
    IntersectNodes(aa, aa, b);   // the walk goes over b
    EXPECT_EQ(V(aa), meet(b, a));
    // Labels on the records are left alone.
    nodes[1500]->klabel = 12345;
    UnionNodes(out, a, b);
    IntersectNodes(out, a, b);
    EXPECT_EQ(nodes[1500]->klabel, 12345);
}

}  // namespace
