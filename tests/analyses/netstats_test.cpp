// Net statistics and net comparison: counts of a small net against what
// its drawing shows, the totals' saturation, and the comparison report of
// a net with itself, with a renamed node, new states, changed links and
// tables, checked to leave both nets as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analyses/netstats.h"
#include "model/dagorder.h"
#include "inference/infer_fixture.h"
#include "support/net_text.h"
#include "textio/FileStr.h"

namespace {

class NetStatsTest : public InferTest {
protected:
    Bnet_bn* other = nullptr;
    void TearDown() override {
        delete other;
        InferTest::TearDown();
    }
    // A copy of the net (nodes, links and tables) under another name.
    Bnet_bn* Copy() {
        other = new Bnet_bn(*net, "Older", env, false, true, true, false, false, false, false);
        return other;
    }
    static std::string Compare(Bnet_bn& a, Bnet_bn& b) {
        FileStr o;
        CompareBnets(a, b, o);
        return Text(o);
    }
    // The report without its heading (the two net lines).
    static std::string Body(const std::string& report) {
        const size_t p = report.find("Compared To\n");
        const size_t q = report.find('\n', report.find("Net:  ", p) + 1);
        return report.substr(q + 1);
    }
};

// A diamond A -> B, A -> C, B -> D, C -> D, a separate pair E -> F, two
// lone constants and a likelihood and a state finding.
TEST_F(NetStatsTest, CountsOfASmallNet) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 3);
    Bnode_bn* c = Node("C", 2);
    Bnode_bn* d = Node("D", 2);
    Bnode_bn* e = Node("E", 4);
    Bnode_bn* f = Node("F", 2, DECISION_NODE);
    Node("K1", 0, CONSTANT_NODE);
    Node("K2", 0, CONSTANT_NODE);
    Link(a, b);
    Link(a, c);
    Link(b, d);
    Link(c, d);
    Link(e, f);
    net->nodeOrderState = 0;
    CPT(a, {0.5f, 0.5f});
    CPT(e, {0.25f, 0.25f, 0.25f, 0.25f});
    Finding(a, 1);
    Likelihood(e, {1, 0.5f, 0.5f, 1});
    AnalyzeBnet(*net);
    EXPECT_TRUE(net->statsValid);
    EXPECT_EQ(net->statsInts[STATS_GROUPS_bn], 4);   // diamond, pair, two constants
    EXPECT_EQ(net->statsInts[STATS_LONE_CONSTANTS_bn], 2);
    EXPECT_EQ(net->statsInts[STATS_LINKS_bn], 5);
    EXPECT_EQ(net->statsInts[STATS_LOOPS_bn], 1);
    EXPECT_EQ(net->statsInts[STATS_FINDINGS_bn], 1);
    EXPECT_EQ(net->statsInts[STATS_LIKELI_FINDINGS_bn], 1);
    // A 2, B 2·3, C 2·2, D 3·2·2, E 4 = 28; the decision F has 4 conditions.
    EXPECT_EQ(net->statsDbls[STATS_CPT_TOTAL_bn], 28);
    EXPECT_EQ(net->statsDbls[STATS_DECISION_TOTAL_bn], 4);
    // Parents come first in the regrouped list.
    EXPECT_LT(net->nodes.indexOf(a), net->nodes.indexOf(d));
}

TEST_F(NetStatsTest, TwoUnlinkedConstants) {
    Node("K1", 0, CONSTANT_NODE);
    Node("K2", 0, CONSTANT_NODE);
    AnalyzeBnet(*net);
    EXPECT_EQ(net->statsInts[STATS_LONE_CONSTANTS_bn], 2);
    EXPECT_EQ(net->statsInts[STATS_LINKS_bn], 0);
}

TEST_F(NetStatsTest, TotalsSkipContinuousParentsAndSaturate) {
    Bnode_bn* k = Node("K", 0);
    Bnode_bn* x = Node("X", 2);
    Link(k, x);
    Bnode_bn* y = Node("Y", 1000);
    for (int i = 0; i < 120; ++i) Link(Node("P", 1000), y);
    double cpt = -1, decn = -1;
    TotalProbs(List({k, x}), &cpt, &decn);
    EXPECT_EQ(cpt, 0);   // K has no states, X's parent none: both skipped
    EXPECT_EQ(decn, 0);
    TotalProbs(List({y, y}), &cpt, nullptr);
    EXPECT_GT(cpt, 1e305);
    EXPECT_LE(cpt, 1.8e305);
    int links = -1, stubs = -1;
    Bnode_bn* stub = Node("S", 2, DISCONNECTED_NODE);
    Link(stub, x);
    NumLinks_bn(List({x, y}), &links, &stubs);
    EXPECT_EQ(links, 121);
    EXPECT_EQ(stubs, 1);
}

TEST_F(NetStatsTest, CompareWithItselfAndRenamedNode) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Link(a, b);
    CPT(a, {0.5f, 0.5f});
    ASSERT_TRUE(Entered(b->setStateNames(new char*[2]{NewCopy("lo"), NewCopy("hi")}, REGULAR_CHECK)));
    const std::string self = Compare(*net, *net);
    EXPECT_EQ(self.substr(0, 63), "\n----------------------------------------------------\nNet:  Inf");
    EXPECT_EQ(Body(self), "\nNo changes to report.\n----------------------------------------------------\n\n");
    Bnet_bn* old = Copy();
    // The two renames below are changes: the net's stamps of change move.
    const std::string before = Unstamped(WrittenNetText(env, net) + WrittenNetText(env, old));
    ASSERT_TRUE(Entered(b->setName("Bee", REGULAR_CHECK)));
    const std::string t = Body(Compare(*net, *old));
    EXPECT_EQ(t, "\nNodes Added:  1\n    Bee (lo, hi)\n\nNodes Removed:  1\n    B (lo, hi)\n"
                 "----------------------------------------------------\n\n");
    ASSERT_TRUE(Entered(b->setName("B", REGULAR_CHECK)));
    EXPECT_EQ(Unstamped(WrittenNetText(env, net) + WrittenNetText(env, old)), before);
}

TEST_F(NetStatsTest, StatesLinksEquationsAndTables) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Bnode_bn* c = Node("C", 2);
    Bnode_bn* d = Node("D", 2);
    CPT(a, {0.5f, 0.5f});
    CPT(b, {0.5f, 0.5f});
    CPT(c, {0.5f, 0.5f});
    CPT(d, {0.5f, 0.5f});
    Bnet_bn* old = Copy();
    Bnode_bn* many = Node("Many", 12);
    char** names = new char*[12];
    for (int i = 0; i < 12; ++i) names[i] = NewCopy(("s" + std::to_string(i)).c_str());
    ASSERT_TRUE(Entered(many->setStateNames(names, REGULAR_CHECK)));
    // Labels by name, else by title: a state without either shows empty.
    ASSERT_TRUE(Entered(many->setStateTitle(3, NewCopy("three"), REGULAR_CHECK)));
    Link(a, b);                    // B: a new link and a new table
    CPT(b, {0.1f, 0.9f, 0.3f, 0.7f});
    CPT(c, {0.2f, 0.8f});          // C: only its table
    d->rel.setEqnText(NewCopy("P (D |) = 0.5"));
    const std::string t = Body(Compare(*net, *old));
    EXPECT_EQ(t,
              "\nNodes Added:  1\n    Many (s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, ...)\n"
              "\nLinks Added:  1\n    A -> B\n"
              "\nNodes with changed Equations:  1\n    Added 1:    D\n\n"
              "\nNodes with changed CPTs:  1  (out of 3 nodes not changed otherwise)\n    C\n"
              "----------------------------------------------------\n\n");
}

TEST_F(NetStatsTest, StateNamesAndCounts) {
    Bnode_bn* a = Node("A", 2);
    ASSERT_TRUE(Entered(a->setStateNames(new char*[2]{NewCopy("lo"), NewCopy("hi")}, REGULAR_CHECK)));
    Bnet_bn* old = Copy();
    ASSERT_TRUE(Entered(a->setStateNames(new char*[2]{NewCopy("lo"), NewCopy("top")}, REGULAR_CHECK)));
    EXPECT_EQ(Body(Compare(*net, *old)),
              "\nStates Added, node A: \ntop\n\nStates Removed, node A: \nhi\n"
              "----------------------------------------------------\n\n");
}

TEST_F(NetStatsTest, CritiqueHeading) {
    strin_hv o;
    CritiqueBnet(o, *net);
    EXPECT_EQ(Text(o), "Critique of net 'Inf'\n\n");
}

}  // namespace

namespace {

// On random nets the loop count equals the cycle rank of the undirected
// graph (links − nodes + connected groups), found here by union-find, and
// the group count the union-find's.
TEST_F(NetStatsTest, LoopsAndGroupsAgainstUnionFind) {
    uint32_t seed = 12345;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (uint32_t)n);
    };
    for (int round = 0; round < 20; ++round) {
        Bnet_bn* g = new Bnet_bn("G", env);
        const int n = 2 + rnd(9);
        std::vector<Bnode_bn*> nodes;
        for (int i = 0; i < n; ++i) nodes.push_back(g->newNode("N", 2));
        std::vector<int> parent(n);
        for (int i = 0; i < n; ++i) parent[i] = i;
        std::function<int(int)> find = [&](int x) { return parent[x] == x ? x : parent[x] = find(parent[x]); };
        int links = 0;
        for (int j = 1; j < n; ++j)
            for (int i = 0; i < j; ++i)
                if (rnd(100) < 30) {
                    nodes[j]->addParent_(nodes[i]);
                    nodes[i]->succs.add(nodes[j]);
                    ++links;
                    parent[find(i)] = find(j);
                }
        int groups = 0;
        for (int i = 0; i < n; ++i) groups += find(i) == i;
        AnalyzeBnet(*g);
        EXPECT_EQ(g->statsInts[STATS_LINKS_bn], links) << round;
        EXPECT_EQ(g->statsInts[STATS_GROUPS_bn], groups) << round;
        EXPECT_EQ(g->statsInts[STATS_LOOPS_bn], links - n + groups) << round;
        EXPECT_EQ(g->statsInts[STATS_CYCLES_bn], 0) << round;
        delete g;
    }
}

}  // namespace
