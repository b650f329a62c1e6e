// Beliefs and the probability of the findings through the interface, over
// random nets and random sequences of findings (entered, changed, negated,
// retracted, likelihoods), with the belief cache on and off, against the
// enumeration of the joint distribution.  Some nets have extreme table
// entries (down to 1e-35), and some likelihoods extreme entries or zeros,
// so that products of a few of them fall below the float range and
// findings reach probabilities down to the double range's end.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "inference/random_net.h"
#include "jovira.h"

namespace {

class FindingsOracleTest : public RandomNetTest {
protected:
    // What the oracle takes a node's finding to be.
    struct Evidence {
        std::vector<int> state;
        std::vector<std::vector<float>> lik;
        void clear(size_t i) {
            state[i] = -1;
            lik[i].clear();
        }
    };

    // One random change of findings, made through the interface and noted
    // for the oracle.
    void Step(std::mt19937& rng, const RandomNet& rn, Evidence& ev, std::string& log) {
        const size_t n = rn.nodes.size();
        const size_t i = rng() % n;
        Bnode_bn* nd = rn.nodes[i];
        const int ns = nd->getNumStates();
        const bool has = ev.state[i] >= 0 || !ev.lik[i].empty();
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        const int action = (int)(rng() % 10);
        if (action == 0) {
            RetractNetFindings_bn(net);
            for (size_t j = 0; j < n; ++j) ev.clear(j);
            log += " retract-all";
            return;
        }
        if (has && action < 5) {
            RetractNodeFindings_bn(nd);
            ev.clear(i);
            log += " retract " + std::to_string(i);
            if (action < 3) return;   // else changed to a new finding below
        } else if (has) {
            return;
        }
        const int kind = (int)(rng() % 3);
        if (kind == 0) {
            const int s = (int)(rng() % (unsigned)ns);
            EnterFinding_bn(nd, s);
            ev.state[i] = s;
            log += " state " + std::to_string(i) + "=" + std::to_string(s);
        } else if (kind == 1) {
            // Some likelihoods have entries far below the float range's
            // reach when multiplied by a table's tiny cells, or zeros.
            std::vector<float> l;
            const bool extreme = rng() % 3 == 0;
            for (int s = 0; s < ns; ++s) {
                const int pick = extreme ? (int)(rng() % 4) : 3;
                l.push_back(pick == 0   ? 0.0f
                            : pick == 1 ? (float)std::pow(10.0, -std::uniform_real_distribution<double>(20, 37)(rng))
                                        : u(rng));
            }
            if (*std::max_element(l.begin(), l.end()) == 0) l[0] = 1;
            EnterNodeLikelihood2_bn(nd, l.data(), ns);
            ev.lik[i] = l;
            log += " likelihood " + std::to_string(i);
        } else {
            const int s = (int)(rng() % (unsigned)ns);
            EnterFindingNot_bn(nd, s);
            if (ns == 2) {
                ev.state[i] = 1 - s;
            } else {
                ev.lik[i].assign((size_t)ns, 1.0f);
                ev.lik[i][(size_t)s] = 0;
            }
            log += " not " + std::to_string(i) + "=" + std::to_string(s);
        }
    }
};

TEST_F(FindingsOracleTest, SequencesOfFindingsWithTheCacheOnAndOff) {
    std::mt19937 rng(20261216);
    for (int trial = 0; trial < 80; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("R", env);
        const bool extreme = trial % 2 == 1;
        const bool cached = trial % 4 >= 2;
        RandomNet rn = Make(rng, extreme ? 0.2 : 0, 2000, 9);
        net->autoupdate = false;
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        if (cached) ControlNetCaching_bn(net, "on", nullptr, nullptr);
        const size_t n = rn.nodes.size();
        Evidence ev{std::vector<int>(n, -1), std::vector<std::vector<float>>(n)};
        std::string log;
        for (int step = 0; step < 25; ++step) {
            Step(rng, rn, ev, log);
            SCOPED_TRACE(log);
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            std::vector<std::vector<double>> marg;
            const double pe = Enumerate(rn, ev.state, ev.lik, marg);
            // Findings of probability 0 fail as inconsistent; below the
            // double range (but not 0) they may fail as too improbable to
            // represent, never as inconsistent and never with a wrong
            // answer.
            if (pe == 0 || pe < 1e-300) {
                const double got = GetFindingsProbab_bn(net);
                const int err = LastErrorNumber();
                ClearErrors_ihv(*env, XXX_ERR, false);
                if (pe == 0) {
                    EXPECT_TRUE(err == -2078 || (err == 0 && got == 0)) << err << " " << got;
                } else if (err != 0) {
                    EXPECT_EQ(err, -5862);
                } else {
                    EXPECT_NEAR(got / pe, 1, 1e-4);
                }
                continue;
            }
            // The probability first or the beliefs first: the same answers.
            const bool probFirst = rng() % 2 == 0;
            if (probFirst) {
                EXPECT_NEAR(GetFindingsProbab_bn(net) / pe, 1, 1e-4);
            }
            std::vector<size_t> order(n);
            for (size_t j = 0; j < n; ++j) order[j] = j;
            std::shuffle(order.begin(), order.end(), rng);
            for (size_t j : order) {
                const float* b = GetNodeBeliefs_bn(rn.nodes[j]);
                ASSERT_NE(b, nullptr);
                for (int s = 0; s < rn.nodes[j]->getNumStates(); ++s)
                    EXPECT_NEAR(b[s], marg[j][(size_t)s], 2e-5) << "node " << j << " state " << s;
            }
            EXPECT_NEAR(FindingsProbability_bn(net) / pe, 1, 1e-4);
            if (!probFirst) {
                EXPECT_NEAR(GetFindingsProbab_bn(net) / pe, 1, 1e-4);
            }
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            if (HasFailure()) return;
        }
    }
}

}  // namespace
