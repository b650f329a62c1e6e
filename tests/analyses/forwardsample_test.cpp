// Forward sampling into the net's sampler: draws and the probability of the
// findings, samples kept between runs, repeatable runs, accuracy against
// exact inference, the refusals, the draw limit, and belief updating of an
// uncompiled net by sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analyses/forwardsample.h"
#include "analyses/sensitivity.h"
#include "cases/sampling.h"
#include "foundation/random.h"
#include "inference/queries.h"
#include "inference/random_net.h"
#include "inference/samplinghook.h"

namespace {

class ForwardSampleTest : public RandomNetTest {
protected:
    Bnode_bn *a = nullptr, *b = nullptr, *c = nullptr;
    randgen_hv* gen = nullptr;

    // A (2) -> B (3) -> C (2).
    void SetUp() override {
        RandomNetTest::SetUp();
        if (HasFatalFailure()) return;
        a = Node("A", 2);
        b = Node("B", 3);
        c = Node("C", 2);
        Link(a, b);
        Link(b, c);
        CPT(a, {0.3f, 0.7f});
        CPT(b, {0.6f, 0.3f, 0.1f, 0.2f, 0.2f, 0.6f});
        CPT(c, {0.9f, 0.1f, 0.5f, 0.5f, 0.1f, 0.9f});
        gen = NewRandomGenerator_hv("4711", env, nullptr);
    }
    void TearDown() override {
        DeleteRandomGen_hv(gen);
        RandomNetTest::TearDown();
    }
    rept_hv* Sample(int64_t count, const BndList_bn* nodes = nullptr) {
        return InferByForwardSampling(nodes ? *nodes : List({a, b, c}), count, nullptr, false, false, false, gen);
    }
    static bool Ok(rept_hv* r) { return r == nullptr || r == Okay_rept_hv; }
};

TEST_F(ForwardSampleTest, WithoutFindingsEveryDrawIsAccepted) {
    ASSERT_TRUE(Ok(Sample(2000)));
    ASSERT_NE(net->sampler, nullptr);
    EXPECT_EQ(net->sampler->numSamples, 2000);
    EXPECT_EQ(net->sampler->numDraws, 2000);
    EXPECT_EQ(net->probFindings, 1.0);
    EXPECT_FALSE(IsInUse(net->sampler));
    // Beliefs are the counts.
    int64_t sum = 0;
    for (int s = 0; s < 3; ++s) sum += net->sampler->stateCounts[1][s];
    EXPECT_EQ(sum, 2000);
    EXPECT_FLOAT_EQ(b->beliefs[0], (float)net->sampler->stateCounts[1][0] / 2000);
}

// A root's state finding is not tested by rejection: its prior multiplies
// the estimate of P(findings); a finding below is estimated by rejection.
TEST_F(ForwardSampleTest, ProbabilityOfFindings) {
    Finding(a, 1);
    ASSERT_TRUE(Ok(Sample(3000)));
    EXPECT_EQ(net->sampler->numDraws, 3000);
    EXPECT_NEAR(net->probFindings, 0.7, 1e-7);
    EXPECT_EQ(a->beliefs[1], 1.0f);
    Finding(c, 0);   // a change of findings drops the sampler
    EXPECT_EQ(net->sampler, nullptr);
    ASSERT_TRUE(Ok(Sample(20000)));
    // P(A=1, C=0) = 0.7 * (0.2*0.9 + 0.2*0.5 + 0.6*0.1) = 0.238.
    const double p = 0.238, se = std::sqrt(p * (1 - p) / (double)net->sampler->numDraws);
    EXPECT_NEAR(net->probFindings, p, 4 * se);
    EXPECT_GT(net->sampler->numDraws, net->sampler->numSamples);
}

// A second run on the same problem draws only the difference; a smaller
// count draws nothing and recomputes the beliefs; another node list starts over.
TEST_F(ForwardSampleTest, SamplesAccumulateBetweenRuns) {
    ASSERT_TRUE(Ok(Sample(1000)));
    Sampler* first = net->sampler;
    ASSERT_TRUE(Ok(Sample(500)));
    EXPECT_EQ(net->sampler, first);
    EXPECT_EQ(net->sampler->numDraws, 1000);
    ASSERT_TRUE(Ok(Sample(2500)));
    EXPECT_EQ(net->sampler->numSamples, 2500);
    EXPECT_EQ(net->sampler->numDraws, 2500);
    const BndList_bn two = List({a, b});
    ASSERT_TRUE(Ok(Sample(100, &two)));
    EXPECT_EQ(net->sampler->numSamples, 100);
    EXPECT_EQ(InferByForwardSampling(BndList_bn(), 10, nullptr, false, false, false, gen), NoReq_rept_hv);
}

TEST_F(ForwardSampleTest, ASeedRepeatsItsBeliefs) {
    std::vector<float> first;
    for (int run = 0; run < 2; ++run) {
        DeleteSampler(net->sampler);
        DeleteRandomGen_hv(gen);
        gen = NewRandomGenerator_hv("99", env, nullptr);
        ASSERT_TRUE(Ok(Sample(5000)));
        std::vector<float> now;
        for (Bnode_bn* nd : {a, b, c}) now.insert(now.end(), nd->beliefs, nd->beliefs + nd->getNumStates());
        if (run == 0) first = now;
        else EXPECT_EQ(now, first);
    }
}

TEST_F(ForwardSampleTest, Refusals) {
    // A node without a table, when missing tables are not taken as uniform.
    Bnode_bn* d = Node("D", 2);
    Link(c, d);
    const bool saved = Use_uniform_for_missing_distributions_during_simulation_pref;
    Use_uniform_for_missing_distributions_during_simulation_pref = false;
    const BndList_bn four = List({a, b, c, d});
    rept_hv* r = Sample(10, &four);
    Use_uniform_for_missing_distributions_during_simulation_pref = saved;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3415);
    EXPECT_FALSE(IsInUse(net->sampler));
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Most probable explanation mode.
    DeleteSampler(net->sampler);
    net->mpeMode = true;
    r = Sample(10);
    net->mpeMode = false;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3412);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A decision net.
    Node("Dec", 2, DECISION_NODE);
    r = Sample(10);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3411);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// Findings that reject every draw: without user input sampling stops once
// the draws pass 1000 times the count asked for, keeping what it drew.
TEST_F(ForwardSampleTest, ImpossibleFindingsStopAtTheDrawLimit) {
    CPT(c, {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f});
    Finding(c, 1);
    rept_hv* r = Sample(5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5878);
    EXPECT_EQ(net->sampler->numSamples, 0);
    EXPECT_EQ(net->sampler->numDraws, 5001);
    EXPECT_FALSE(IsInUse(net->sampler));
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// Findings apart from the nodes sampled that can't occur together (a copy
// of X found 1 while X is found 0) are refused with the error of belief
// updating, before any draw.
TEST_F(ForwardSampleTest, FindingsApartThatCannotOccurAreRefused) {
    Bnode_bn* x = Node("X", 2);
    Bnode_bn* y = Node("Y", 2);
    Link(x, y);
    CPT(x, {0.5f, 0.5f});
    CPT(y, {1.0f, 0.0f, 0.0f, 1.0f});
    Finding(x, 0);
    y->enterFinding(1, false, NO_CHECK);
    rept_hv* r = Sample(50);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2078);
    EXPECT_EQ(net->sampler ? net->sampler->numDraws : 0, 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    Finding(y, 0);
    EXPECT_TRUE(Ok(Sample(50)));
}

// With 10^5 samples every belief lies within 4 standard errors of exact
// inference, on random nets with a finding.
TEST_F(ForwardSampleTest, BeliefsAgreeWithExactInference) {
    for (unsigned seed = 3; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        delete net;
        net = new Bnet_bn("Inf", env);
        std::mt19937 rng(seed);
        RandomNet rn = Make(rng, 0, 5000, 7);
        std::vector<int> found(rn.nodes.size(), -1);
        const size_t f = rn.nodes.size() - 1;
        found[f] = 0;
        Finding(rn.nodes[f], 0);
        std::vector<std::vector<double>> exact;
        const double pe = Enumerate(rn, found, std::vector<std::vector<float>>(rn.nodes.size()), exact);
        BndList_bn all;
        for (Bnode_bn* nd : rn.nodes) all.add(nd);
        ASSERT_TRUE(Ok(InferByForwardSampling(all, 100000, nullptr, false, false, false, gen)));
        const double N = (double)net->sampler->numSamples;
        for (size_t i = 0; i < rn.nodes.size(); ++i)
            for (int s = 0; s < rn.nodes[i]->getNumStates(); ++s) {
                const double p = exact[i][(size_t)s];
                const double se = std::sqrt(p * (1 - p) / N) + 1e-9;
                EXPECT_NEAR(rn.nodes[i]->beliefs[s], p, 4 * se) << rn.nodes[i]->getName() << " state " << s;
            }
        const double seP = std::sqrt(pe * (1 - pe) / (double)net->sampler->numDraws);
        EXPECT_NEAR(net->probFindings, pe, 4 * seP + 1e-9);
    }
}

// Pair counts for a sensitivity target: P(Y | T = t) from the counts.
TEST_F(ForwardSampleTest, PairCountsOfASensitivityTarget) {
    std::unique_ptr<Sensv1_bn> s(NewSensv(a, List({b}), ENTROPY_SENSV, nullptr));
    ASSERT_TRUE(Ok(InferByForwardSampling(List({b}), 40000, s.get(), false, false, false, gen)));
    std::vector<float> q(3);
    GetSensvProbab(q.data(), *net->sampler, 0, *b);
    EXPECT_NEAR(q[0], 0.6, 0.02);
    EXPECT_NEAR(q[2], 0.1, 0.02);
    GetSensvProbab(q.data(), *net->sampler, 1, *b);
    EXPECT_NEAR(q[2], 0.6, 0.02);
    // Deleting the object drops the sampler that served it.
    s.reset();
    EXPECT_EQ(net->sampler, nullptr);
}

// Belief updating of an uncompiled net samples when the host allows it;
// otherwise it asks for compiling (-2077).
TEST_F(ForwardSampleTest, UncompiledNetUpdatesBySamplingWhenAllowed) {
    rept_hv* r = nullptr;
    GetNodeBeliefs_ibn<false>(*c, &r);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2077);
    ClearErrors_ihv(*env, XXX_ERR, false);
    Allow_infer_by_sampling_pref = true;
    const float* bel = GetNodeBeliefs_ibn<false>(*c, &r);
    Allow_infer_by_sampling_pref = false;
    EXPECT_TRUE(Ok(r)) << (r ? r->mesg : "");
    ASSERT_NE(net->sampler, nullptr);
    EXPECT_EQ(net->sampler->numSamples, 10000);
    // P(C=0) = 0.3*(0.54+0.15+0.01) + 0.7*(0.18+0.1+0.06) = 0.448.
    EXPECT_NEAR(bel[0], 0.448, 4 * std::sqrt(0.448 * 0.552 / 10000));
}

}  // namespace
