// Random nets with tiny tables against the enumeration in double: the
// most probable configuration by max-products, and findings entered one at
// a time with automatic updating on (refused exactly when they leave the
// findings no chance).
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "inference/random_net.h"
#include "jovira.h"

namespace {

// Checks the inference engine against brute force: each trial builds a small random net, compiles
// it, enters findings and compares the library's answers with sums or maxima over all
// configurations. The test keeps its own copy of the findings in state (-1 for none) and lik
// (empty for none), indexed like rn.nodes, and this copy must match what the net holds or the
// comparison means nothing. The error list is shared by all calls, so it is cleared before each
// call whose errors are examined. Probabilities are compared as ratios, since many lie far below
// what an absolute tolerance could tell from 0.
class TinyRandomTest : public RandomNetTest {
protected:
    static std::vector<int> Errors() {
        std::vector<int> out;
        for (rept_hv* r = LatestReport(ERROR_ERR); r; r = GetLatestError(ERROR_ERR, CurEnv_hv, r, 0, NUM_DISPLAY_ERR, -1))
            out.push_back(r->number);
        return out;
    }
    // The joint probability of one configuration times the likelihoods.
    static double Joint(const RandomNet& rn, const std::vector<int>& x, const std::vector<int>& state,
                        const std::vector<std::vector<float>>& lik) {
        // Kept in double: two likelihoods of 1e-30 already multiply to 1e-60, which a float would
        // turn into 0.
        double p = 1;
        for (size_t i = 0; i < rn.nodes.size(); ++i) {
            Bnode_bn* nd = rn.nodes[i];
            int row = 0;
            // Mixed-radix row number, the last parent fastest. With parents of 2 and 3 states at 1
            // and 2, row goes 0, 1, then 1 * 3 + 2 = 5, the last of the six rows.
            for (int q : rn.parents[i]) row = row * rn.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
            p *= nd->rel.probs->data[row * nd->getNumStates() + x[i]];
            if (state[i] >= 0 && x[i] != state[i]) p = 0;
            if (!lik[i].empty()) p *= lik[i][(size_t)x[i]];
        }
        return p;
    }
    std::vector<std::vector<float>> FindingsReadBack(const RandomNet& rn) {
        std::vector<std::vector<float>> out;
        for (Bnode_bn* nd : rn.nodes) {
            // The finding comes first and any likelihood entries follow, so comparing two results
            // shows a change in either, or a likelihood that appeared or vanished.
            std::vector<float> v{(float)GetNodeFinding_bn(nd)};
            if (const float* l = GetNodeLikelihood_bn(nd)) v.insert(v.end(), l, l + nd->getNumStates());
            out.push_back(v);
        }
        return out;
    }
};

// Findings of every kind (states, likelihoods with one non-zero entry,
// likelihoods down to 1e-30): the configuration found reaches the largest
// joint, the host's findings read back the same after the call, and the
// query leaves no undo step.
TEST_F(TinyRandomTest, MostProbableConfigurationOfTinyRandomNets) {
    std::mt19937 rng(961);
    int answered = 0, tiny = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("R", env);
        RandomNet rn = Make(rng, 0.5, 3000, 8);
        const size_t n = rn.nodes.size();
        // Some tables uniform: their nodes tie, and the search fixes the
        // nodes one at a time.
        for (size_t i = 0; i < n; ++i)
            if (rng() % 4 == 0) {
                PotTable_bn* t = rn.nodes[i]->rel.probs;
                for (int e = 0; e < t->numEntries; ++e) t->data[e] = 1.0f / (float)rn.nodes[i]->getNumStates();
            }
        // With updating off, findings that contradict each other can still all be entered without
        // an error; the contradiction has to surface in the query.
        net->autoupdate = false;
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        std::vector<int> state(n, -1);
        std::vector<std::vector<float>> lik(n);
        for (size_t i = 0; i < n; ++i) {
            const int ns = rn.nodes[i]->getNumStates();
            // Values 3 to 5 enter nothing, so about half the nodes stay free.
            const unsigned k = rng() % 6;
            if (k == 0) {
                state[i] = (int)(rng() % (unsigned)ns);
                EnterFinding_bn(rn.nodes[i], state[i]);
            } else if (k == 1) {
                // One non-zero entry, not 1.
                lik[i].assign((size_t)ns, 0.0f);
                // This fixes the state as firmly as a state finding would, but also scales every
                // joint by 0.001 or 1e-30.
                lik[i][rng() % (unsigned)ns] = rng() % 2 ? 0.001f : 1e-30f;
                EnterNodeLikelihood2_bn(rn.nodes[i], lik[i].data(), ns);
            } else if (k == 2) {
                lik[i].assign((size_t)ns, 0.0f);
                // No entry is 0, so this kind alone never rules a configuration out; it only makes
                // the joints very small.
                for (float& x : lik[i]) x = rng() % 3 == 0 ? 1e-25f : 0.5f;
                EnterNodeLikelihood2_bn(rn.nodes[i], lik[i].data(), ns);
            }
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        }
        std::vector<std::vector<double>> marg;
        const double pe = Enumerate(rn, state, lik, true, marg);
        // Set after the findings are in, so that entering them leaves nothing to undo and the
        // check after the query sees the query's own doing.
        SetNetNumUndos_bn(net, 100, -1, nullptr);
        const auto before = FindingsReadBack(rn);
        std::vector<int> config(n, -9);
        ClearErrors_ihv(*env, XXX_ERR, false);
        MostProbableConfig_bn(GetNetNodes2_bn(net, nullptr), config.data(), 0);
        EXPECT_EQ(FindingsReadBack(rn), before);
        EXPECT_EQ(UndoNetLastOper_bn(net, -1), -1) << "the query left an undo step";
        // Findings without a possible configuration must produce an error. It is cleared before
        // moving on, because the next trial asserts that no error is pending.
        if (!(pe > 0)) {
            EXPECT_FALSE(Errors().empty());
            ClearErrors_ihv(*env, XXX_ERR, false);
            continue;
        }
        ASSERT_EQ(Errors(), std::vector<int>()) << LastErrorMesg() << " pe " << pe;
        ++answered;
        // The configuration reaches the largest joint.
        std::vector<int> x(n);
        // The configuration comes in the order of the net's own node list, which need not be that
        // of rn.nodes, so each node is looked up.
        for (size_t i = 0; i < n; ++i) x[i] = config[(size_t)net->nodes.indexOf(rn.nodes[i])];
        // The largest joint, by enumeration.
        std::vector<int> y(n, 0);
        double top = 0;
        // Counts through all configurations like an odometer, the last node fastest. Two nodes of
        // 2 states give 00, 01, 10, 11; then both digits wrap to 0, d passes below 0 to
        // (size_t)-1, and the loop ends.
        while (true) {
            top = std::max(top, Joint(rn, y, state, lik));
            size_t d = n;
            while (d-- > 0) {
                if (++y[d] < rn.nodes[d]->getNumStates()) break;
                y[d] = 0;
            }
            if (d == (size_t)-1) break;
        }
        // Below about 1e-38 a float loses precision and then becomes 0, so these trials show that
        // the search copes with such products.
        if (top < 1e-38) ++tiny;
        const double got = Joint(rn, x, state, lik);
        // Joints are compared, not states: with ties several configurations are equally good and
        // any of them is right.
        EXPECT_NEAR(got / top, 1, 1e-4) << "config joint " << got << " best " << top;
        // Sums again afterwards, exact.
        std::vector<std::vector<double>> sums;
        const double ps = Enumerate(rn, state, lik, false, sums);
        EXPECT_NEAR(GetFindingsProbab_bn(net) / ps, 1, 1e-4);
        EXPECT_EQ(Errors(), std::vector<int>()) << LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // Guards against a test that passes because hardly any trial reached the checks.
    EXPECT_GT(answered, 100);
    EXPECT_GT(tiny, 10);
}

// Findings entered one at a time with automatic updating on: each is
// refused exactly when the enumeration gives the findings probability 0,
// and the beliefs after each are exact.
TEST_F(TinyRandomTest, EntryChecksOfTinyRandomNets) {
    std::mt19937 rng(9602);
    int refused = 0, accepted = 0, tinyAccepted = 0;
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("R", env);
        RandomNet rn = Make(rng, 0.6, 3000, 8);
        const size_t n = rn.nodes.size();
        // Some rows deterministic, so that some findings are impossible.
        for (size_t i = 0; i < n; ++i) {
            if (rng() % 3) continue;
            Bnode_bn* nd = rn.nodes[i];
            const int ns = nd->getNumStates();
            int rows = 1;
            for (int q : rn.parents[i]) rows *= rn.nodes[(size_t)q]->getNumStates();
            std::vector<float> t((size_t)(rows * ns), 0.0f);
            // Each row gets a single 1 at a random state. With 3 states, row 2 occupies entries 6
            // to 8 and one of them is set.
            for (int r = 0; r < rows; ++r) t[(size_t)(r * ns) + rng() % (unsigned)ns] = 1;
            CPT(nd, t);
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        SetNetAutoUpdate_bn(net, 0);
        CompileNet_bn(net);
        // Turned on only after compiling, so that each entry below is checked as it is made.
        SetNetAutoUpdate_bn(net, 256);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        std::vector<int> state(n, -1);
        std::vector<std::vector<float>> lik(n);
        for (int step = 0; step < 6; ++step) {
            const size_t i = rng() % n;
            Bnode_bn* nd = rn.nodes[i];
            const int ns = nd->getNumStates();
            // The new finding goes into copies, which replace state and lik only once it is
            // accepted; a refused one leaves the record unchanged for the later steps.
            std::vector<int> st = state;
            std::vector<std::vector<float>> lk = lik;
            const unsigned k = rng() % 3;
            const int s = (int)(rng() % (unsigned)ns);
            if (state[i] >= 0 || !lik[i].empty()) continue;   // a fresh node each time
            if (k == 0) {
                st[i] = s;
            } else if (k == 1) {
                lk[i].assign((size_t)ns, 0.0f);
                lk[i][(size_t)s] = 1e-20f;
                // The neighbouring state wraps round: with 3 states and s = 2 it is state 0. When
                // it gets 1e-30 and s is impossible, the finding still has a chance and must be
                // accepted.
                lk[i][(size_t)((s + 1) % ns)] = rng() % 2 ? 0.0f : 1e-30f;
            } else {
                lk[i].assign((size_t)ns, 1.0f);
                // Excluding state s equals a likelihood of 1 everywhere but at s, a form the
                // enumeration can use.
                lk[i][(size_t)s] = 0;
            }
            std::vector<std::vector<double>> marg;
            const double pe = Enumerate(rn, st, lk, false, marg);
            ClearErrors_ihv(*env, XXX_ERR, false);
            if (k == 0) EnterFinding_bn(nd, s);
            else if (k == 1) EnterNodeLikelihood2_bn(nd, lk[i].data(), ns);
            else EnterFindingNot_bn(nd, s);
            const std::vector<int> errs = Errors();
            if (pe > 0) {
                EXPECT_EQ(errs, std::vector<int>()) << "kind " << k << " pe " << pe << " " << LastErrorMesg();
                ++accepted;
                // Possible but below the float range, so a check that rounded to 0 would wrongly
                // refuse these.
                if (pe < 1e-38) ++tinyAccepted;
                // After an unexpected error the net and the test's record may disagree, so the
                // trial's remaining steps would prove nothing.
                if (!errs.empty()) break;
                state = st;
                lik = lk;
                EXPECT_NEAR(GetFindingsProbab_bn(net) / pe, 1, 1e-4);
                for (size_t j = 0; j < n; ++j) {
                    const float* b = GetNodeBeliefs_bn(rn.nodes[j]);
                    ASSERT_NE(b, nullptr) << LastErrorMesg();
                    // The tolerance has an absolute and a relative part: a belief of 0.5 may be
                    // off by 1e-5 + 5e-5 = 6e-5.
                    for (int t = 0; t < rn.nodes[j]->getNumStates(); ++t)
                        EXPECT_NEAR(b[t], marg[j][(size_t)t], 1e-5 + 1e-4 * marg[j][(size_t)t]);
                }
                EXPECT_EQ(Errors(), std::vector<int>()) << LastErrorMesg();
            } else {
                ++refused;
                // One refusal must give one report, not a chain of them.
                EXPECT_EQ(errs.size(), 1u) << "kind " << k;
                EXPECT_EQ(GetNodeFinding_bn(nd), -3) << "kind " << k;
            }
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(refused, 20);
    EXPECT_GT(accepted, 100);
    EXPECT_GT(tinyAccepted, 10);
}

}  // namespace
