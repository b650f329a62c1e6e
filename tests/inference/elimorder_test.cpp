// Improving the greedy elimination order of large trees: the order found is
// a true order of the nodes, its reported size is its real total clique
// size, it never exceeds the greedy one, it keeps the decision phases, it is
// the same on every run, and beliefs through it equal those through the
// greedy order.
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "infer_fixture.h"
#include "inference/elimorder.h"
#include "model/dconnect.h"

namespace {

class ElimOrderTest : public InferTest {
protected:
    // A random net of `n` nodes (2 to `maxStates` states, up to `maxParents`
    // parents among the nodes made before) with random CPTs.
    std::vector<Bnode_bn*> RandomNet(uint32_t seed, int n, int maxStates, int maxParents) {
        std::mt19937 rng(seed);
        std::vector<Bnode_bn*> nodes;
        for (int i = 0; i < n; ++i) {
            Bnode_bn* nd = Node(("N" + std::to_string(i)).c_str(), 2 + (int)(rng() % (unsigned)(maxStates - 1)));
            std::set<int> parents;
            const int want = i == 0 ? 0 : (int)(rng() % (unsigned)(maxParents + 1));
            // Parents mostly among the last few nodes made, some far back, so
            // the moral graph is long and narrow with a few shortcuts.
            for (int k = 0; k < want * 3 && (int)parents.size() < want; ++k) {
                const int back = rng() % 4 == 0 ? 1 + (int)(rng() % (unsigned)i) : 1 + (int)(rng() % 6u);
                if (back <= i) parents.insert(i - back);
            }
            for (int p : parents) Link(nodes[(size_t)p], nd);
            nodes.push_back(nd);
        }
        for (Bnode_bn* nd : nodes) {
            long rows = 1;
            for (Bnode_bn* p : nd->preds) rows *= p->getNumStates();
            const int s = nd->getNumStates();
            std::vector<float> t((size_t)(rows * s));
            for (long r = 0; r < rows; ++r) {
                double sum = 0;
                for (int k = 0; k < s; ++k) sum += t[(size_t)(r * s + k)] = 0.05f + (float)(rng() % 1000) / 1000.0f;
                for (int k = 0; k < s; ++k) t[(size_t)(r * s + k)] = (float)(t[(size_t)(r * s + k)] / sum);
            }
            CPT(nd, t);
        }
        return nodes;
    }
    BndList_bn Compiled() {
        BndList_bn all;
        for (Bnode_bn* nd : net->nodes) all.add(nd);
        FillMarkovBlanketFields(all, true);
        return all;
    }
    static std::vector<Bnode_bn*> Vec(const BndList_bn& l) { return std::vector<Bnode_bn*>(l.begin(), l.end()); }
    static bool SameNodes(const BndList_bn& a, const BndList_bn& b) {
        std::vector<Bnode_bn*> x = Vec(a), y = Vec(b);
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        return x == y && std::adjacent_find(x.begin(), x.end()) == x.end();
    }
};

// Nets on which the greedy rule leaves much larger trees than other rules:
// the improved order is a permutation of the nodes, its reported size is
// what EvalElimOrder says, it is smaller than the greedy one, and a second
// search finds the same order.
TEST_F(ElimOrderTest, ImprovedOrderIsSmallerTrueAndRepeatable) {
    struct Case {
        uint32_t seed;
        int n, maxStates, maxParents;
    };
    const Case cases[] = {{4, 60, 4, 3}, {7, 60, 4, 3}, {16, 60, 4, 3}, {3, 30, 4, 3}};
    int improved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        delete net;
        net = new Bnet_bn("Inf", env);
        RandomNet(c.seed, c.n, c.maxStates, c.maxParents);
        BndList_bn all = Compiled();
        BndList_bn greedy;
        double greedyCost = 0;
        ASSERT_EQ(Heuristic_Search_Elim_Order(greedy, &greedyCost, all), Okay_rept_hv);
        BndList_bn order;
        order.copy(greedy);
        double cost = -1;
        const bool better = ImproveElimOrder(order, &cost, all);
        ASSERT_TRUE(SameNodes(order, all));
        if (!better) {
            EXPECT_EQ(Vec(order), Vec(greedy));
            EXPECT_EQ(cost, -1);
            continue;
        }
        ++improved;
        EXPECT_LT(cost, greedyCost);
        EXPECT_EQ(EvalElimOrder(order), cost);
        BndList_bn again;
        again.copy(greedy);
        double againCost = 0;
        ASSERT_TRUE(ImproveElimOrder(again, &againCost, all));
        EXPECT_EQ(Vec(again), Vec(order));
        EXPECT_EQ(againCost, cost);
        // The driver uses it for trees this large.
        if (greedyCost > ElimOrderImproveAbove) {
            BndList_bn viaDriver = SearchForElimOrder(all, false);
            EXPECT_EQ(Vec(viaDriver), Vec(order));
        }
    }
    EXPECT_EQ(improved, 4);
}

// Small trees keep the greedy order exactly (the results that depend on it
// stay as they were), and orders it cannot work on are left alone.
TEST_F(ElimOrderTest, SmallTreesAndUnusableInputKeepTheGreedyOrder) {
    RandomNet(5, 12, 3, 2);
    BndList_bn all = Compiled();
    BndList_bn greedy;
    double greedyCost = 0;
    ASSERT_EQ(Heuristic_Search_Elim_Order(greedy, &greedyCost, all), Okay_rept_hv);
    ASSERT_LE(greedyCost, ElimOrderImproveAbove);
    EXPECT_EQ(Vec(SearchForElimOrder(all, false)), Vec(greedy));

    // An order that does not hold every node.
    BndList_bn part;
    for (int i = 0; i + 1 < greedy.num(); ++i) part.add(greedy[i]);
    EXPECT_FALSE(ImproveElimOrder(part, nullptr, all));
    EXPECT_EQ(part.num(), greedy.num() - 1);
    // Fewer than two nodes.
    BndList_bn one, oneOrder;
    one.add(all[0]);
    oneOrder.add(all[0]);
    EXPECT_FALSE(ImproveElimOrder(oneOrder, nullptr, one));
    EXPECT_EQ(oneOrder.num(), 1);
}

// In a decision net the improved order still eliminates by phase: first
// what is known before no decision, then the last decision, its parents,
// the decision before, and so on.
TEST_F(ElimOrderTest, ImprovedOrderKeepsDecisionPhases) {
    std::vector<Bnode_bn*> nodes = RandomNet(7, 60, 4, 3);
    // Two decisions with parents among the nature nodes, the later one
    // informed by the earlier one.
    Bnode_bn* D1 = Node("D1", 3, DECISION_NODE);
    Bnode_bn* D2 = Node("D2", 3, DECISION_NODE);
    Link(nodes[5], D1);
    Link(nodes[17], D1);
    Link(D1, D2);
    Link(nodes[30], D2);
    Link(D1, nodes[33]);
    Link(D2, nodes[38]);
    BndList_bn all = Compiled();
    auto phaseOf = [&](Bnode_bn* nd) {
        if (nd == D2) return 1;
        if (nd == D1) return 3;   // a parent of D2 too, but its own phase is assigned later
        if (nd == nodes[30]) return 2;
        if (nd == nodes[5] || nd == nodes[17]) return 4;
        return 0;
    };
    BndList_bn greedy;
    double greedyCost = 0;
    ASSERT_EQ(Heuristic_Search_Elim_Order(greedy, &greedyCost, all), Okay_rept_hv);
    BndList_bn order;
    order.copy(greedy);
    EXPECT_TRUE(ImproveElimOrder(order, nullptr, all));
    ASSERT_TRUE(SameNodes(order, all));
    for (int i = 1; i < order.num(); ++i)
        EXPECT_LE(phaseOf(order[i - 1]), phaseOf(order[i])) << order[i - 1]->getName() << " before " << order[i]->getName();
}

// Beliefs and the probability of the findings through the improved order
// equal those through the greedy order.
TEST_F(ElimOrderTest, BeliefsThroughTheImprovedOrderMatchTheGreedyOnes) {
    std::vector<Bnode_bn*> nodes = RandomNet(7, 60, 4, 3);
    BndList_bn all = Compiled();
    BndList_bn greedy;
    double greedyCost = 0;
    ASSERT_EQ(Heuristic_Search_Elim_Order(greedy, &greedyCost, all), Okay_rept_hv);
    BndList_bn improved;
    improved.copy(greedy);
    ASSERT_TRUE(ImproveElimOrder(improved, nullptr, all));

    std::vector<std::vector<float>> beliefs[2];
    double pFindings[2] = {0, 0};
    const BndList_bn* orders[2] = {&greedy, &improved};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        net->removeJuncTree();
        BndList_bn copy;
        copy.copy(*orders[k]);
        ASSERT_EQ(net->setElimOrder(&copy, CHANGE_NONE, 0), Okay_rept_hv);
        RetractAll();
        Finding(nodes[3], 1);
        Finding(nodes[21], 0);
        Likelihood(nodes[37], std::vector<float>((size_t)nodes[37]->getNumStates(), 0.5f));
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        EXPECT_EQ(EvalElimOrder(net->elimOrder), EvalElimOrder(*orders[k]));
        pFindings[k] = net->probFindings;
        for (Bnode_bn* nd : nodes) beliefs[k].push_back(Bel(nd));
    }
    EXPECT_NEAR(pFindings[1], pFindings[0], 1e-5 * pFindings[0]);
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(nodes[i]->getName());
        ASSERT_EQ(beliefs[1][i].size(), beliefs[0][i].size());
        for (size_t s = 0; s < beliefs[0][i].size(); ++s) EXPECT_NEAR(beliefs[1][i][s], beliefs[0][i][s], 1e-5);
    }
}

}  // namespace
