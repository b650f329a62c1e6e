// Random cases drawn from a net: both samplers against the enumerated
// posterior of a random net, the rejection rules of forward sampling, the
// junction-tree sampler's treatment of found and continuous nodes, the
// exported one-case draw and its argument checks, and random case lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cases/caselists.h"
#include "cases/caseset.h"
#include "cases/sampling.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "inference/possible.h"
#include "inference/random_net.h"
#include "support/net_text.h"
#include "jovira.h"
#include "model/bnodes.h"

namespace {

class SamplingTest : public RandomNetTest {
protected:
    RandGen_hv* gen = nullptr;
    // An empty net in place of the one a scene or round before built.
    void FreshNet() {
        delete net;
        net = new Bnet_bn("Inf", env);
    }
    void SetUp() override {
        RandomNetTest::SetUp();
        if (HasFatalFailure()) return;
        gen = NewRandGen("12345", env, false);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        DeleteRandGen(gen);
        Use_uniform_for_missing_distributions_during_simulation_pref = true;
        Enter_uniform_random_real_finding_to_match_random_state_pref = true;
        RandomNetTest::TearDown();
    }
    BnodesAPI* All() { return net->getNodesAPI(""); }
    // Draws with forward sampling until one try is accepted; the tries made.
    int64_t ForwardDraw(const BndList_bn& targets, int64_t maxTries, int* res = nullptr) {
        Bnodes_bn relevant;
        EXPECT_EQ(PrepareForwardSampling(targets, relevant), Okay_rept_hv) << LastErrorMesg();
        const int64_t label = net->newKlabel();
        for (Bnode_bn* nd : relevant) nd->klabel2 = label;
        SimScratch sc;
        int64_t tries = 0;
        const int r = SimulateNodesReject(relevant, label, maxTries, *gen, sc, &tries);
        if (res) *res = r;
        return tries;
    }
    int Latest() {
        rept_hv* r = LatestReport(FALSE_ALERT_ERR);
        return r ? r->number : 0;
    }
};

// The enumerated posterior of every node of a random net of about ten nodes
// given two state findings, and the state frequencies of 10^5 cases drawn by
// each sampler: within 0.01 of it.  Found nodes keep their state in every
// junction-tree case.
TEST_F(SamplingTest, BothSamplersMatchEnumeratedPosterior) {
    std::mt19937 rng(4242);
    RandomNet rn;
    for (;;) {
        rn = Make(rng, 0, 50000, 11);
        if (rn.nodes.size() >= 9) break;
        FreshNet();
    }
    const size_t n = rn.nodes.size();
    // Two findings of reasonable probability on the last two nodes.
    std::vector<int> state(n, -1);
    std::vector<std::vector<float>> lik(n);
    std::vector<std::vector<double>> prior, marg;
    (void)Enumerate(rn, state, lik, prior);
    for (size_t k : {n - 1, n - 2}) {
        int best = 0;
        for (int s = 1; s < rn.nodes[k]->getNumStates(); ++s)
            if (prior[k][(size_t)s] > prior[k][(size_t)best]) best = s;
        state[k] = best;
    }
    const double pf = Enumerate(rn, state, lik, marg);
    ASSERT_GT(pf, 0.02);
    Finding(rn.nodes[n - 1], state[n - 1]);
    Finding(rn.nodes[n - 2], state[n - 2]);
    BndList_bn all;
    for (Bnode_bn* nd : rn.nodes) all.add(nd);
    const int N = 100000;
    auto check = [&](const std::vector<std::vector<int>>& counts, const char* which) {
        for (size_t i = 0; i < n; ++i)
            for (size_t s = 0; s < marg[i].size(); ++s)
                EXPECT_NEAR(counts[i][s] / (double)N, marg[i][s], 0.01) << which << " node " << i << " state " << s;
    };
    auto zero = [&] {
        std::vector<std::vector<int>> c(n);
        for (size_t i = 0; i < n; ++i) c[i].assign((size_t)rn.nodes[i]->getNumStates(), 0);
        return c;
    };
    // Forward sampling with rejection.
    std::vector<std::vector<int>> counts = zero();
    Bnodes_bn relevant;
    ASSERT_EQ(PrepareForwardSampling(all, relevant), Okay_rept_hv);
    const int64_t label = net->newKlabel();
    for (Bnode_bn* nd : relevant) nd->klabel2 = label;
    SimScratch sc;
    int64_t totalTries = 0;
    for (int c = 0; c < N; ++c) {
        int64_t t = 0;
        ASSERT_EQ(SimulateNodesReject(relevant, label, 1000000, *gen, sc, &t), 0);
        totalTries += t;
        for (size_t i = 0; i < n; ++i) ++counts[i][(size_t)rn.nodes[i]->state39];
    }
    check(counts, "forward");
    // The acceptance ratio is the probability of the findings.
    EXPECT_NEAR(N / (double)totalTries, pf, 0.01);
    // Junction-tree sampling.
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    counts = zero();
    for (int c = 0; c < N; ++c) {
        ASSERT_EQ(SimulateCaseJuncNet(all, *gen), Okay_rept_hv);
        for (size_t i = 0; i < n; ++i) ++counts[i][(size_t)rn.nodes[i]->state39];
        ASSERT_EQ(rn.nodes[n - 1]->state39, state[n - 1]);
        ASSERT_EQ(rn.nodes[n - 2]->state39, state[n - 2]);
    }
    check(counts, "junction tree");
}

// Forward sampling's rejection rules on a net A -> B, with C having no
// table: without findings every try is accepted; a root's finding is taken,
// never drawn (an improbable one rejects nothing); a likelihood (1, 0)
// rejects exactly the draws of B's second state; C is uniform, or -12 with
// -2139 naming it when the uniform preference is off.
TEST_F(SamplingTest, ForwardSamplingRejectionRules) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 2);
    Bnode_bn* C = Node("C", 2);
    Link(A, B);
    CPT(A, {0.999f, 0.001f});
    CPT(B, {0.3f, 0.7f, 0.6f, 0.4f});
    const BndList_bn ab = List({A, B});
    for (int i = 0; i < 200; ++i) ASSERT_EQ(ForwardDraw(ab, 1000), 1);
    // A root with an improbable finding: taken as it stands.
    Finding(A, 1);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(ForwardDraw(ab, 1000), 1);
        ASSERT_EQ(A->state39, 1);
    }
    RetractAll();
    // A likelihood (1, 0) on B: only B's first state passes, after about
    // 1 / P(B = 0) tries on average.
    Likelihood(B, {1.0f, 0.0f});
    int64_t tries = 0;
    for (int i = 0; i < 2000; ++i) {
        tries += ForwardDraw(ab, 1000000);
        ASSERT_EQ(B->state39, 0);
    }
    const double pb0 = 0.999 * 0.3 + 0.001 * 0.6;
    EXPECT_NEAR(2000.0 / (double)tries, pb0, 0.04);
    RetractAll();
    // The node without a table: uniform, or a named failure.
    int zeros = 0;
    for (int i = 0; i < 4000; ++i) {
        ASSERT_EQ(ForwardDraw(List({C}), 10), 1);
        zeros += C->state39 == 0;
    }
    EXPECT_NEAR(zeros / 4000.0, 0.5, 0.04);
    Use_uniform_for_missing_distributions_during_simulation_pref = false;
    int res = 0;
    (void)ForwardDraw(List({C}), 10, &res);
    EXPECT_EQ(res, -12);
    std::string m;
    EXPECT_EQ(Latest(), -2139);
    EXPECT_NE(LastErrorMesg().find("'C'"), std::string::npos) << LastErrorMesg();
}

// A probabilistic equation that gives every state probability 0 at the
// parents' drawn values declares them impossible: the report lists the
// parents' values.
TEST_F(SamplingTest, EquationImpossibleAtTheParentsValuesListsThem) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* X = Node("X", 2);
    Link(A, X);
    CPT(A, {1.0f, 0.0f});   // A is always at its first state, whose value is 0
    SetNodeEquation_bn(X, "P (X | A) = A > 0.5 ? 0.5 : 0");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    int res = 0;
    (void)ForwardDraw(List({A, X}), 3, &res);
    EXPECT_NE(res, 0);
    rept_hv* r = LatestReport(ERROR_ERR, -2102);
    ASSERT_NE(r, nullptr) << LastErrorNumber() << " " << LastErrorMesg();
    EXPECT_EQ(Mesg(r), "in the CPT of node X, parent conditions declared \"impossible\" have occurred: A=0");
    // At the other state the equation gives probabilities, and the draw goes through.
    ClearErrors_ihv(*env, XXX_ERR, false);
    CPT(A, {0.0f, 1.0f});
    (void)ForwardDraw(List({A, X}), 3, &res);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(LatestReport(ERROR_ERR, -2102), nullptr);
    EXPECT_TRUE(X->state39 == 0 || X->state39 == 1);
}

// The exported draw: argument errors by table, 0 tries giving -13 with the
// findings untouched, the delay-link refusal worded through "can't simulate
// case because", and a drawn case entered as findings (with the random-case
// mark, which the host's next finding clears).
TEST_F(SamplingTest, GenerateRandomCaseArgumentsAndOutcomes) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 2);
    Link(A, B);
    CPT(A, {0.5f, 0.5f});
    CPT(B, {0.0001f, 0.9999f, 0.5f, 0.5f});
    BnodesAPI* all = All();
    struct Bad {
        int method;
        double maxtries;
        void* gen;
        int number;
    } bads[] = {
        {3, 10, nullptr, -5541},
        {-1, 10, nullptr, -5541},
        {2, -1, nullptr, -5525},
        {2, 3e9, nullptr, -5525},
        {0, 10, (void*)&bads, -5189},
    };
    for (const Bad& b : bads) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(GenerateRandomCase_bn(all, b.method, b.maxtries, (randgen_hv*)b.gen), -1) << b.number;
        EXPECT_EQ(Latest(), b.number);
        EXPECT_FALSE(A->hasFinding() || B->hasFinding());
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    GenerateRandomCase_bn(all, 3, 10, nullptr);
    EXPECT_EQ(LastErrorMesg(), "argument 'method' should be 0, 1 or 2 with this version of Jovira (it is 3)");
    ClearErrors_ihv(*env, XXX_ERR, false);
    // No tries at all.
    Finding(B, 0);
    EXPECT_EQ(GenerateRandomCase_bn(all, FORWARD_SAMPLING, 0, gen), -13);
    EXPECT_EQ(B->finding.state, 0);
    EXPECT_FALSE(A->hasFinding());
    // One try against a finding of probability about 1/4000: rejected.
    EXPECT_EQ(GenerateRandomCase_bn(all, FORWARD_SAMPLING, 1, gen), -13);
    EXPECT_FALSE(A->hasFinding());
    EXPECT_FALSE(net->findingsRandomCase);
    RetractAll();
    // A drawn case: every node found, the mark set until the host enters one.
    EXPECT_EQ(GenerateRandomCase_bn(all, FORWARD_SAMPLING, 100, gen), 0);
    EXPECT_GE(A->finding.state, 0);
    EXPECT_GE(B->finding.state, 0);
    EXPECT_TRUE(net->findingsRandomCase);
    Finding(A, 1 - A->finding.state);
    EXPECT_FALSE(net->findingsRandomCase);
    RetractAll();
    // A delay link among the relevant nodes.
    net->numdimensions = 1;
    B->delays = new double[1]{1.0};
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GenerateRandomCase_bn(all, FORWARD_SAMPLING, 10, gen), -3);
    EXPECT_EQ(LastErrorMesg(), "can't simulate case because one of the >-node-s involved (B) has a delay link");
    EXPECT_EQ(LastError()->number, -2099);
    delete[] B->delays;
    B->delays = nullptr;
    net->numdimensions = 0;
}

// The default method comes to forward sampling on a net without findings:
// a maximum of tries it can't use there is the argument error it is with
// method 2 (-5525), not an internal error, and no finding is entered.
TEST_F(SamplingTest, DefaultMethodRefusesABadMaximumOfTries) {
    Bnode_bn* A = Node("A", 2);
    CPT(A, {0.5f, 0.5f});
    BnodesAPI* all = All();
    for (double maxtries : std::vector<double>{std::nan(""), -1.0, -INFINITY, INFINITY, InfinityDbl_hv, UndefDbl_hv, 1e300, 3e9}) {
        SCOPED_TRACE(maxtries);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(GenerateRandomCase_bn(all, DEFAULT_SAMPLING, maxtries, gen), -3);
        EXPECT_EQ(Latest(), -5525);
        EXPECT_EQ(LatestReport(XXX_ERR), nullptr);
        EXPECT_FALSE(A->hasFinding());
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GenerateRandomCase_bn(all, DEFAULT_SAMPLING, 5, gen), 0);
    EXPECT_TRUE(A->hasFinding());
}

// Junction-tree draws: method 0 on a compiled net with a finding uses the
// tree (the found node is never contradicted, none rejected); a continuous
// node drawn in its first state [0, 10) gets a real there, or keeps its
// finding's real (none) with the reals preference off.
TEST_F(SamplingTest, JunctionTreeFoundAndContinuousNodes) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* T = Node("T", 2);
    const double th[3] = {0, 10, 20};
    T->var.setLevels(th, 3);
    T->var.discrete = CONTINUOUS_VAR;
    Link(A, T);
    CPT(A, {0.5f, 0.5f});
    CPT(T, {1.0f, 0.0f, 0.02f, 0.98f});
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    Finding(T, 0);
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    const BndList_bn at = List({A, T});
    int a0 = 0;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(SimulateCaseJuncNet(at, *gen), Okay_rept_hv);
        ASSERT_EQ(T->state39, 0);
        ASSERT_GE(T->value39, 0.0);
        ASSERT_LT(T->value39, 10.0);
        a0 += A->state39 == 0;
    }
    // P(A = 0 | T in [0, 10)) = 0.5 / (0.5 + 0.01).
    EXPECT_NEAR(a0 / 3000.0, 0.5 / 0.51, 0.02);
    RetractAll();
    Finding(A, 0);
    Enter_uniform_random_real_finding_to_match_random_state_pref = false;
    ASSERT_EQ(SimulateCaseJuncNet(at, *gen), Okay_rept_hv);
    EXPECT_EQ(T->state39, 0);
    EXPECT_EQ(T->value39, UndefDbl_hv);
    Enter_uniform_random_real_finding_to_match_random_state_pref = true;
    // Through the exported draw, method 0 picks the tree.
    BnodesAPI* all = All();
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(GenerateRandomCase_bn(all, DEFAULT_SAMPLING, 1, gen), 0);
        ASSERT_EQ(A->finding.state, 0);
        ASSERT_EQ(T->finding.state, 0);
        ASSERT_GE(T->finding.real, 0.0);
        ASSERT_LT(T->finding.real, 10.0);
        RetractAll();
        Finding(A, 0);
    }
}

// Random case lists: complete cases at missing fraction 0, empty ones at 1,
// frequencies of a tree-drawn list against the exact posterior (each case
// drawn given the findings as they stood, not the previous case), and the
// net's findings, undo list, automatic updating and redrawing level as before.
TEST_F(SamplingTest, AddRandomCasesKeepsTheNet) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 3);
    Link(A, B);
    CPT(A, {0.3f, 0.7f});
    CPT(B, {0.2f, 0.5f, 0.3f, 0.6f, 0.1f, 0.3f});
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    Finding(B, 2, false);
    net->undoer.setNumUndos(50, 1e7);
    ASSERT_TRUE(net->undoer.recording);
    const int undos = net->undos1.num();
    net->displayUpdateLevel = 2;
    net->autoupdate = true;
    Cases full(net->nodes);
    ASSERT_EQ(full.addRandomCases(20000, net, 0.0, *gen), 0);
    ASSERT_EQ(full.cases.num(), 20000);
    int a0 = 0;
    for (icase_bn* c : full.cases) {
        ASSERT_EQ(c->getState(1), 2);
        ASSERT_GE(c->getState(0), 0);
        a0 += c->getState(0) == 0;
    }
    // P(A = 0 | B = 2) = 0.3 * 0.3 / (0.3 * 0.3 + 0.7 * 0.3) = 0.3.
    EXPECT_NEAR(a0 / 20000.0, 0.3, 0.015);
    Cases none(net->nodes);
    ASSERT_EQ(none.addRandomCases(50, net, 1.0, *gen), 0);
    for (icase_bn* c : none.cases) EXPECT_FALSE(c->hasInfo());
    EXPECT_EQ(B->finding.state, 2);
    EXPECT_FALSE(A->hasFinding());
    EXPECT_EQ(net->undos1.num(), undos);
    EXPECT_TRUE(net->undoer.recording);
    EXPECT_TRUE(net->autoupdate);
    EXPECT_EQ(net->displayUpdateLevel, 2);
    Cases nothing(net->nodes);
    EXPECT_EQ(nothing.addRandomCases(-5, net, 0.0, *gen), 0);
    EXPECT_EQ(nothing.cases.num(), 0);
}

// Findings that can't occur lie apart from the one node asked for: B
// copies A and A = 0 with B = 1; B = 1 where A's table never gives 1 and A
// is not drawn (the finding on B cuts it off from C); a root's finding its
// own table never gives.  Every method fails as junction-tree sampling
// does (its error, -2078), with the net as it was; findings that can occur
// give a case.
TEST_F(SamplingTest, FindingsThatCannotOccurFailEveryMethod) {
    struct Scene {
        const char* what;
        bool cChildOfB, cChildOfA;
        std::vector<float> a;
        int findingA, findingB;
        bool possible;
    };
    const Scene scenes[] = {
        {"A = 0 and B = 1 apart from C", false, false, {0.5f, 0.5f}, 0, 1, false},
        {"B = 1 cutting A off from C", true, false, {1.0f, 0.0f}, -1, 1, false},
        {"a root's finding its table never gives", false, true, {1.0f, 0.0f}, 1, -1, false},
        {"A = 0 and B = 0 apart from C", false, false, {0.5f, 0.5f}, 0, 0, true},
        {"B = 1 cutting A off from C, possible", true, false, {0.5f, 0.5f}, -1, 1, true},
    };
    struct Method {
        int method;
        bool compiled;
    };
    // Junction-tree sampling first: its error is the one every method gives.
    const Method methods[] = {{JUNCTION_TREE_SAMPLING, true}, {DEFAULT_SAMPLING, true}, {FORWARD_SAMPLING, true},
                              {DEFAULT_SAMPLING, false}, {FORWARD_SAMPLING, false}};
    bool first = true;
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.what);
        if (!first) FreshNet();
        first = false;
        Bnode_bn* A = Node("A", 2);
        Bnode_bn* B = Node("B", 2);
        Bnode_bn* C = Node("C", 2);
        Link(A, B);
        CPT(B, {1.0f, 0.0f, 0.0f, 1.0f});
        BndList_bn asked;
        asked.add(C);
        if (sc.cChildOfB) Link(B, C);
        if (sc.cChildOfA) Link(A, C);
        CPT(A, sc.a);
        CPT(C, sc.cChildOfA || sc.cChildOfB ? std::vector<float>{0.4f, 0.6f, 0.7f, 0.3f} : std::vector<float>{0.4f, 0.6f});
        net->updateNodelists_();
        int expected = 0;
        for (const Method& m : methods) {
            SCOPED_TRACE(m.method * 10 + m.compiled);
            net->removeJuncTree();
            if (m.compiled) {
                ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr) << LastErrorMesg();
            }
            for (Bnode_bn* nd : {A, B, C}) nd->enterFinding(UNDEF_STATE, false, NO_CHECK);
            if (sc.findingA >= 0) A->enterFinding(sc.findingA, false, NO_CHECK);
            if (sc.findingB >= 0) B->enterFinding(sc.findingB, false, NO_CHECK);
            ClearErrors_ihv(*env, XXX_ERR, false);
            const std::string before = WrittenNetText(env, net);
            const int res = GenerateRandomCase_ibn(asked, m.method, 1000, gen);
            if (sc.possible) {
                EXPECT_EQ(res, 0);
                EXPECT_EQ(Latest(), 0) << LastErrorMesg();
                EXPECT_GE(C->finding.state, 0);
                continue;
            }
            EXPECT_EQ(res, -3);
            if (m.method == JUNCTION_TREE_SAMPLING) expected = Latest();
            EXPECT_EQ(expected, -2078);
            EXPECT_EQ(Latest(), expected) << LastErrorMesg();
            EXPECT_FALSE(C->hasFinding());
            EXPECT_EQ(WrittenNetText(env, net), before);
            // No case was drawn: the findings are still the host's.
            EXPECT_FALSE(net->findingsRandomCase);
        }
    }
}

// Whether findings can occur, worked out over whether each entry is above
// 0, against the enumerated probability of the findings on random nets
// with many zero entries (rows of zeros among them) and state and
// likelihood findings; and the one-case draw by every method on the same
// nets: a case or every try rejected when the findings can occur, else
// the failure with -2078.
TEST_F(SamplingTest, FindingsThatCannotOccurOnRandomNets) {
    std::mt19937 rng(3003);
    std::uniform_real_distribution<double> u(0, 1);
    int impossible = 0, possible = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) FreshNet();
        RandomNet rn = Make(rng, 0, 3000, 8);
        const size_t n = rn.nodes.size();
        for (Bnode_bn* nd : rn.nodes) {
            const int k = nd->getNumStates();
            float* t = nd->rel.probs->data;
            for (int r = 0; r + k <= nd->rel.probs->numEntries; r += k) {
                float sum = 0;
                for (int j = 0; j < k; ++j) sum += t[r + j] = u(rng) < 0.35 ? 0.0f : t[r + j];
                for (int j = 0; j < k && sum > 0; ++j) t[r + j] /= sum;
            }
        }
        std::vector<int> state(n, -1);
        std::vector<std::vector<float>> lik(n);
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            const double r = u(rng);
            const int k = rn.nodes[i]->getNumStates();
            if (r < 0.3) {
                state[i] = std::uniform_int_distribution<int>(0, k - 1)(rng);
            } else if (r < 0.4) {
                for (int j = 0; j < k; ++j) lik[i].push_back(u(rng) < 0.5 ? 0.0f : (float)u(rng));
                lik[i][0] = 0.5f;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            if (state[i] >= 0) rn.nodes[i]->enterFinding(state[i], false, NO_CHECK);
            else if (!lik[i].empty()) rn.nodes[i]->enterLikeliConst(lik[i].data(), false);
            any = any || state[i] >= 0 || !lik[i].empty();
        }
        if (!any) continue;
        std::vector<std::vector<double>> marg;
        const bool occurs = Enumerate(rn, state, lik, marg) > 0;
        EXPECT_EQ(FindingsCanOccur(*net, 1e7), occurs ? 1 : 0);
        (occurs ? possible : impossible)++;
        BndList_bn asked;
        asked.add(rn.nodes[(size_t)std::uniform_int_distribution<int>(0, (int)n - 1)(rng)]);
        for (int method : {FORWARD_SAMPLING, DEFAULT_SAMPLING, JUNCTION_TREE_SAMPLING}) {
            SCOPED_TRACE(method);
            if (method == JUNCTION_TREE_SAMPLING) {
                ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr);
            }
            ClearErrors_ihv(*env, XXX_ERR, false);
            const std::string before = WrittenNetText(env, net);
            const int res = GenerateRandomCase_ibn(asked, method, 2000, gen);
            if (occurs) {
                EXPECT_TRUE(res == 0 || res == -13) << res << " " << LastErrorMesg();
                if (res == 0) {
                    EXPECT_EQ(Latest(), 0) << LastErrorMesg();
                }
            } else {
                EXPECT_EQ(res, -3);
                EXPECT_EQ(Latest(), -2078) << LastErrorMesg();
                EXPECT_EQ(WrittenNetText(env, net), before);
            }
            if (res == 0) {
                // The case drawn replaced the asked node's finding: put it back.
                const size_t at = (size_t)(std::find(rn.nodes.begin(), rn.nodes.end(), asked[0]) - rn.nodes.begin());
                if (state[at] >= 0) asked[0]->enterFinding(state[at], false, NO_CHECK);
                else if (!lik[at].empty()) asked[0]->enterLikeliConst(lik[at].data(), false);
                else asked[0]->enterFinding(UNDEF_STATE, false, NO_CHECK);
            }
        }
    }
    EXPECT_GT(impossible, 15);
    EXPECT_GT(possible, 15);
}

// Nodes defined by an equation alone (no table made): the check reads the
// states their equation gives under each configuration of the parents, as
// the draw does, so findings the equation rules out fail every method
// with -2078 and the net unchanged, and findings it allows give a case.
// Without that reading the check never calls such findings possible.
TEST_F(SamplingTest, FindingsOnNodesDefinedByEquationsAlone) {
    struct Scene {
        const char* what;
        const char* eqnA;   // null: A has a uniform table
        const char* eqnB;   // null: no node B
        int findingA, findingB;
        bool possible;
    };
    const Scene scenes[] = {
        {"B copies A, A = 0 and B = 1", nullptr, "B (A) = A", 0, 1, false},
        {"B copies A, A = 0 and B = 0", nullptr, "B (A) = A", 0, 0, true},
        {"B the other of A, B = 0 alone", nullptr, "B (A) = 1 - A", -1, 0, true},
        {"B copies A which is always 0, B = 1", "A () = 0", "B (A) = A", -1, 1, false},
        {"a root always 0 found 1", "A () = 0", nullptr, 1, -1, false},
        {"a root always 0 found 0", "A () = 0", nullptr, 0, -1, true},
    };
    bool first = true;
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.what);
        if (!first) FreshNet();
        first = false;
        ClearErrors_ihv(*env, XXX_ERR, false);
        Bnode_bn* A = Node("A", 2);
        Bnode_bn* C = Node("C", 2);
        CPT(C, {0.4f, 0.6f});
        Bnode_bn* B = nullptr;
        if (sc.eqnA) {
            SetNodeEquation_bn(A, sc.eqnA);
        } else {
            CPT(A, {0.5f, 0.5f});
        }
        if (sc.eqnB) {
            B = Node("B", 2);
            Link(A, B);
            SetNodeEquation_bn(B, sc.eqnB);
        }
        net->updateNodelists_();
        ASSERT_EQ(Latest(), 0) << LastErrorMesg();
        if (sc.findingA >= 0) A->enterFinding(sc.findingA, false, NO_CHECK);
        if (B && sc.findingB >= 0) B->enterFinding(sc.findingB, false, NO_CHECK);
        // Alone, the check can't tell the equations' tables.
        EXPECT_EQ(FindingsCanOccur(*net, 1e7), -1);
        BndList_bn asked;
        asked.add(C);
        for (int method : {FORWARD_SAMPLING, DEFAULT_SAMPLING}) {
            SCOPED_TRACE(method);
            ClearErrors_ihv(*env, XXX_ERR, false);
            const std::string before = WrittenNetText(env, net);
            const int res = GenerateRandomCase_ibn(asked, method, 1000, gen);
            if (sc.possible) {
                EXPECT_EQ(res, 0);
                EXPECT_EQ(Latest(), 0) << LastErrorMesg();
                EXPECT_GE(C->finding.state, 0);
                C->enterFinding(UNDEF_STATE, false, NO_CHECK);
            } else {
                EXPECT_EQ(res, -3);
                EXPECT_EQ(Latest(), -2078) << LastErrorMesg();
                EXPECT_EQ(WrittenNetText(env, net), before);
            }
        }
    }
}

// A long chain X0 -> ... -> Xn whose links copy the state, with X0 never 1:
// a finding Xn = 1 can't occur and Xn = 0 can.  The check sums the chain
// out in time near linear in its length: 4000 links take a few hundredths
// of a second (the budget below is a hundred times that), where costing
// every variable against every table at each step took tens of minutes.
TEST_F(SamplingTest, FindingsCanOccurOnALongChainQuickly) {
    const int n = 4000;
    std::vector<Bnode_bn*> chain;
    chain.reserve(n);
    for (int i = 0; i < n; ++i) {
        chain.push_back(Node(("X" + std::to_string(i)).c_str(), 2));
        if (i > 0) {
            Link(chain[(size_t)i - 1], chain.back());
            CPT(chain.back(), {1.0f, 0.0f, 0.0f, 1.0f});
        }
    }
    CPT(chain[0], {1.0f, 0.0f});
    net->updateNodelists_();
    const auto start = std::chrono::steady_clock::now();
    for (int s : {1, 0}) {
        SCOPED_TRACE(s);
        chain.back()->enterFinding(s, false, NO_CHECK);
        EXPECT_EQ(FindingsCanOccur(*net, 1e7), s == 0 ? 1 : 0);
        // A finding halfway: the chain on both sides of it is summed out.
        chain[n / 2]->enterFinding(0, false, NO_CHECK);
        EXPECT_EQ(FindingsCanOccur(*net, 1e7), s == 0 ? 1 : 0);
        chain[n / 2]->enterFinding(UNDEF_STATE, false, NO_CHECK);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
}

}  // namespace
