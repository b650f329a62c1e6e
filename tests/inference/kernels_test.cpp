// The clique-table kernels on the layouts that pick their different paths:
// a node of many states (long runs, walked run by run), many binary nodes
// (short runs, walked in blocks), cliques held at findings, likelihoods,
// and cliques that take no table of their own.  Beliefs and the
// probability of the findings are checked against enumeration.
#include <random>

#include "inference/random_net.h"

namespace {

class KernelsTest : public RandomNetTest {
protected:
    std::mt19937 rng{2024};

    void RandomCPT(Bnode_bn* nd, int rows) {
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        const int n = nd->getNumStates();
        std::vector<float> t((size_t)(rows * n));
        for (int r = 0; r < rows; ++r) {
            float sum = 0;
            for (int s = 0; s < n; ++s) sum += (t[(size_t)(r * n + s)] = u(rng));
            for (int s = 0; s < n; ++s) t[(size_t)(r * n + s)] /= sum;
        }
        CPT(nd, t);
    }

    // An update that succeeded (or found nothing to do).
    bool Updated() {
        rept_hv* r = UpdateBeliefs(net, -1, false, false);
        return r == nullptr || r == NoReq_rept_hv || r->severity < ERROR_ERR;
    }

    // Beliefs of every node and P(findings) against enumeration.
    void ExpectOracle(const RandomNet& rn, const std::vector<int>& state, const std::vector<std::vector<float>>& lik) {
        std::vector<std::vector<double>> marg;
        const double pe = Enumerate(rn, state, lik, marg);
        EXPECT_NEAR(net->probFindings, pe, 1e-5 * pe + 1e-12);
        for (size_t i = 0; i < rn.nodes.size(); ++i) {
            SCOPED_TRACE(rn.nodes[i]->getName());
            EXPECT_VEC_NEAR(Bel(rn.nodes[i]), marg[i], 2e-5);
        }
    }
};

// W (70 states) with binary parents A, B and a binary child C; D (3 states)
// hangs off C.  W's clique is walked in runs of 70 cells, the others in
// blocks; findings and likelihoods hold and weight the tables.
TEST_F(KernelsTest, LongAndShortRunsAgreeWithEnumeration) {
    RandomNet rn;
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 2);
    Bnode_bn* W = Node("W", 70);
    Bnode_bn* C = Node("C", 2);
    Bnode_bn* D = Node("D", 3);
    Link(A, W), Link(B, W), Link(A, B), Link(W, C), Link(A, C), Link(C, D);
    rn.nodes = {A, B, W, C, D};
    rn.parents = {{}, {0}, {0, 1}, {2, 0}, {3}};
    RandomCPT(A, 1), RandomCPT(B, 2), RandomCPT(W, 4), RandomCPT(C, 140), RandomCPT(D, 2);
    struct Case {
        const char* what;
        std::vector<int> state;
        std::vector<std::vector<float>> lik;
    };
    std::vector<float> wlik(70);
    for (int s = 0; s < 70; ++s) wlik[(size_t)s] = (float)((s * 37) % 11) / 10.0f;
    const Case cases[] = {
        {"no findings", {-1, -1, -1, -1, -1}, {{}, {}, {}, {}, {}}},
        {"child of the wide node known", {-1, -1, -1, 1, -1}, {{}, {}, {}, {}, {}}},
        {"wide node known", {-1, -1, 33, -1, 2}, {{}, {}, {}, {}, {}}},
        {"likelihood on the wide node", {-1, 0, -1, -1, -1}, {{}, {}, wlik, {}, {}}},
        {"likelihood on a leaf", {-1, -1, -1, -1, -1}, {{}, {}, {}, {}, {0.2f, 1.0f, 0.0f}}},
    };
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RetractAll();
        for (size_t i = 0; i < rn.nodes.size(); ++i) {
            if (c.state[i] >= 0) Finding(rn.nodes[i], c.state[i]);
            if (!c.lik[i].empty()) Likelihood(rn.nodes[i], c.lik[i]);
        }
        ASSERT_TRUE(Updated());
        ExpectOracle(rn, c.state, c.lik);
    }
}

// Ten binary nodes, each with up to three of the nodes before it as parents:
// cliques of short dimensions walked in blocks, findings added one at a
// time (incremental rounds) and then all retracted (tables filled afresh).
TEST_F(KernelsTest, BinaryNetsInBlocksAgreeWithEnumeration) {
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("Kn", env);
        RandomNet rn;
        char name[8];
        for (int i = 0; i < 10; ++i) {
            std::snprintf(name, sizeof name, "N%d", i);
            rn.nodes.push_back(Node(name, 2));
            rn.parents.emplace_back();
            for (int j = std::max(0, i - 4); j < i; ++j)
                if (rng() % 2 && rn.parents.back().size() < 3) {
                    Link(rn.nodes[(size_t)j], rn.nodes.back());
                    rn.parents.back().push_back(j);
                }
            RandomCPT(rn.nodes.back(), 1 << rn.parents.back().size());
        }
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        std::vector<int> state(10, -1);
        std::vector<std::vector<float>> lik(10);
        ExpectOracle(rn, state, lik);
        for (int k = 0; k < 3; ++k) {
            const size_t i = rng() % 10;
            if (state[i] >= 0) continue;
            state[i] = (int)(rng() % 2);
            Finding(rn.nodes[i], state[i], true);
            ASSERT_TRUE(Updated());
            ExpectOracle(rn, state, lik);
        }
        RetractAll();
        ASSERT_TRUE(Updated());
        ExpectOracle(rn, std::vector<int>(10, -1), lik);
    }
}

}  // namespace
