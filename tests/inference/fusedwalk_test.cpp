// Propagation in one walk per clique and direction against message by
// message: two copies of each random net take the same sequence of
// findings (states, likelihoods, retractions, changes), one with every
// clique walked once per direction and one with every message walked on
// its own.  Their beliefs and probabilities of the findings must agree bit
// for bit at every step, and both with the enumeration of the joint
// distribution.  Some nets have extreme table entries, so that products
// fall below the float range and the checked products are taken.
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "inference/random_net.h"

namespace {

class FusedWalkTest : public RandomNetTest {
protected:
    Bnet_bn* twin = nullptr;
    int savedMin = FusedWalkMinCells;

    void TearDown() override {
        FusedWalkMinCells = savedMin;
        delete twin;
        twin = nullptr;
        RandomNetTest::TearDown();
    }

    // Updates `n` walking cliques of at least `minCells` cells once per
    // direction; false when the update failed.
    static bool UpdateWith(Bnet_bn* n, int minCells) {
        FusedWalkMinCells = minCells;
        rept_hv* r = UpdateBeliefs(n, -1, false, false);
        return r == nullptr || r == NoReq_rept_hv || r->severity < ERROR_ERR;
    }

    // Every belief's bits, and P(findings), of a net's nodes in order.
    static std::vector<uint32_t> Bits(Bnet_bn* n, double& pe) {
        std::vector<uint32_t> out;
        for (Bnode_bn* nd : n->nodes) {
            const float* b = nd->beliefs;
            for (int s = 0; b && s < nd->getNumStates(); ++s) {
                uint32_t u;
                std::memcpy(&u, &b[s], 4);
                out.push_back(u);
            }
        }
        pe = n->probFindings;
        return out;
    }
};

TEST_F(FusedWalkTest, OneWalkPerCliqueMatchesMessageByMessageBitForBit) {
    std::mt19937 rng(551);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        const bool extreme = trial % 3 == 1;
        // The same net twice: the second from the same draws.
        delete twin;
        twin = nullptr;
        delete net;
        net = new Bnet_bn("F", env);
        std::mt19937 copy = rng;
        RandomNet rn = Make(rng, extreme ? 0.2 : 0, 20000, 11);
        Bnet_bn* first = net;
        net = new Bnet_bn("G", env);
        RandomNet rt = Make(copy, extreme ? 0.2 : 0, 20000, 11);
        twin = net;
        net = first;
        for (Bnet_bn* n : {net, twin}) {
            n->autoupdate = false;
            rept_hv* r = CompileNetCliq(n, false, false, false, false);
            ASSERT_FALSE(r && r->severity >= ERROR_ERR) << r->mesg;
        }
        const size_t count = rn.nodes.size();
        std::vector<int> state(count, -1);
        std::vector<std::vector<float>> lik(count);
        std::string log;
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        for (int step = 0; step < 12; ++step) {
            const size_t i = rng() % count;
            const int ns = rn.nodes[i]->getNumStates();
            const int action = (int)(rng() % 6);
            if (action == 0) {
                RetractAll();
                std::swap(net, twin);
                RetractAll();
                std::swap(net, twin);
                state.assign(count, -1);
                for (auto& l : lik) l.clear();
                log += " retract-all";
            } else if (action <= 3) {
                const int s = (int)(rng() % (unsigned)ns);
                Finding(rn.nodes[i], s);
                Finding(rt.nodes[i], s);
                state[i] = s;
                lik[i].clear();
                log += " state " + std::to_string(i) + "=" + std::to_string(s);
            } else {
                std::vector<float> l;
                for (int s = 0; s < ns; ++s) l.push_back(u(rng));
                Likelihood(rn.nodes[i], l);
                Likelihood(rt.nodes[i], l);
                state[i] = -1;
                lik[i] = l;
                log += " likelihood " + std::to_string(i);
            }
            SCOPED_TRACE(log);
            const bool okFused = UpdateWith(net, 0);
            const bool okSingly = UpdateWith(twin, INT_MAX);
            ASSERT_EQ(okFused, okSingly);
            std::vector<std::vector<double>> marg;
            const double pe = Enumerate(rn, state, lik, marg);
            if (!okFused) {
                ClearErrors_ihv(*env, XXX_ERR, false);
                EXPECT_LT(pe, 1e-30);
                continue;
            }
            double peFused = 0, peSingly = 0;
            const std::vector<uint32_t> fused = Bits(net, peFused), singly = Bits(twin, peSingly);
            ASSERT_EQ(fused, singly);
            ASSERT_EQ(peFused, peSingly);
            if (pe < 1e-290) continue;
            EXPECT_NEAR(peFused / pe, 1, 1e-4);
            for (size_t j = 0; j < count; ++j)
                for (int s = 0; s < rn.nodes[j]->getNumStates(); ++s)
                    EXPECT_NEAR(rn.nodes[j]->beliefs[s], marg[j][(size_t)s], 2e-5) << "node " << j << " state " << s;
        }
    }
}

}  // namespace
