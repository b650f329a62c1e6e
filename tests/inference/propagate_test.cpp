// Exact beliefs of small nets against hand-worked answers, and of random
// nets against brute-force enumeration of the joint distribution.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "infer_fixture.h"
#include "inference/random_net.h"
#include "foundation/numparse.h"
#include "inference/detupdate.h"

namespace {

// A (0.2, 0.8) -> B with B|a0 (0.9, 0.1), B|a1 (0.3, 0.7) -> C with
// C|b0 (0.5, 0.5), C|b1 (0.1, 0.9).
class ChainTest : public InferTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr;
    void SetUp() override {
        InferTest::SetUp();
        A = Node("A", 2);
        B = Node("B", 2);
        C = Node("C", 2);
        Link(A, B);
        Link(B, C);
        CPT(A, {0.2f, 0.8f});
        CPT(B, {0.9f, 0.1f, 0.3f, 0.7f});
        CPT(C, {0.5f, 0.5f, 0.1f, 0.9f});
    }
};

TEST_F(ChainTest, BeliefsWithoutFindings) {
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_VEC_NEAR(Bel(A), (std::vector<double>{0.2, 0.8}), 1e-6);
    EXPECT_VEC_NEAR(Bel(B), (std::vector<double>{0.42, 0.58}), 1e-6);
    EXPECT_VEC_NEAR(Bel(C), (std::vector<double>{0.268, 0.732}), 1e-6);
    EXPECT_NEAR(NetFindingsProb(*net), 1.0, 1e-6);
    EXPECT_EQ(net->junc_step, JS_PROPAGATED);
}

TEST_F(ChainTest, StateFindingsGiveFindingsProbabilityAndPosteriors) {
    struct Case {
        int b;
        double pe, a0, a1;
    } cases[] = {{0, 0.42, 0.428571, 0.571429}, {1, 0.58, 0.0344828, 0.965517}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.b);
        RetractAll();
        Finding(B, k.b);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        EXPECT_NEAR(NetFindingsProb(*net), k.pe, 1e-6);
        EXPECT_VEC_NEAR(Bel(A), (std::vector<double>{k.a0, k.a1}), 1e-6);
        EXPECT_VEC_NEAR(Bel(B), (std::vector<double>{k.b == 0 ? 1.0 : 0.0, k.b == 0 ? 0.0 : 1.0}), 1e-7);
    }
}

TEST_F(ChainTest, MostProbableExplanationGivesMaxMarginalsWithLargestOne) {
    // A -> B alone: C would scale the maxima.
    delete net;
    net = new Bnet_bn("Inf", env);
    A = Node("A", 2);
    B = Node("B", 2);
    C = Node("C", 2);
    Link(A, B);
    CPT(A, {0.2f, 0.8f});
    CPT(B, {0.9f, 0.1f, 0.3f, 0.7f});
    CPT(C, {0.5f, 0.5f});
    net->mpeMode = true;
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_VEC_NEAR(Bel(A), (std::vector<double>{0.321429, 1}), 1e-6);
    EXPECT_VEC_NEAR(Bel(B), (std::vector<double>{0.428571, 1}), 1e-6);
    for (Bnode_bn* nd : {A, B, C}) {
        const std::vector<float> b = Bel(nd);
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(*std::max_element(b.begin(), b.end()), 1.0f);
    }
    // Back to sums: the tables are remade.
    net->mpeMode = false;
    net->invalidateBeliefs();
    EXPECT_VEC_NEAR(Bel(B), (std::vector<double>{0.42, 0.58}), 1e-6);
}

// The whole calculated value again, once it is in the tables, must not be
// counted twice: the net goes back to filling its tables afresh.
TEST_F(ChainTest, EvidenceOfANodeAlreadyInTheTablesIsNotCountedTwice) {
    Likelihood(B, {0.2f, 0.6f});
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    // A: 0.2 * (0.9*0.2 + 0.1*0.6) = 0.048, 0.8 * (0.3*0.2 + 0.7*0.6) = 0.384.
    const std::vector<double> a = {0.048 / 0.432, 0.384 / 0.432};
    EXPECT_VEC_NEAR(Bel(A), a, 1e-6);
    for (int round = 0; round < 2; ++round) {
        EvidenceToPotential(*B, nullptr);
        net->invalidatePropagated();
        net->invalidateBeliefs();
        EXPECT_EQ(net->junc_step, TABLES_ALLOC_JS);
        ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
        EXPECT_VEC_NEAR(Bel(A), a, 1e-6);
    }
    // A likelihood added through the node multiplies in only the new factor.
    net->autoupdate = false;
    ASSERT_EQ(B->enterLikeliConst(std::vector<float>{1.0f, 0.5f}.data(), true), Okay_rept_hv);
    EXPECT_EQ(net->junc_step, JS_EVIDENCE);
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    // B's likelihood is now (0.2, 0.3): A 0.2 * 0.21 = 0.042, 0.8 * 0.27 = 0.216.
    EXPECT_VEC_NEAR(Bel(A), (std::vector<double>{0.042 / 0.258, 0.216 / 0.258}), 1e-6);
}

TEST_F(ChainTest, UpdatingAValidNetDoesNothing) {
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_EQ(UpdateBeliefs(net, -1, false, false), NoReq_rept_hv);
}

TEST_F(ChainTest, ImpossibleFindingsFailAndLeaveProbabilityZero) {
    CPT(B, {1.0f, 0.0f, 1.0f, 0.0f});
    Finding(B, 1);
    rept_hv* r = CompileAndUpdate();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2078);
    EXPECT_STREQ(r->mesg, "according to this model, the >-finding-(s) entered are inconsistent");
    EXPECT_EQ(net->probFindings, 0);
    EXPECT_EQ(Bel(A).size(), 0u);   // failure, not provisional beliefs
}

// Findings of tiny but representable probability: P(B=1) = 1e-30 and
// P(C=1 | B=1) = 1e-30, so P(B=1, C=1) = 1e-60, a cell that a float table
// made before the findings can't hold.  Entered before the tables are made,
// after them (added to a propagated tree, or replacing), or with a third
// likelihood on A: the same answer.
TEST_F(ChainTest, TinyFindingsGiveTheSameAnswerWhenEverEntered) {
    CPT(B, {1.0f - 1e-30f, 1e-30f, 1.0f - 1e-30f, 1e-30f});
    CPT(C, {0.5f, 0.5f, 1.0f - 1e-30f, 1e-30f});
    enum When { BEFORE, AFTER_ADDED, AFTER_REPLACING, AFTER_ONE_BY_ONE };
    for (When when : {BEFORE, AFTER_ADDED, AFTER_REPLACING, AFTER_ONE_BY_ONE}) {
        SCOPED_TRACE(when);
        net->removeJuncTree();
        RetractAll();
        if (when == BEFORE) {
            Finding(B, 1);
            Finding(C, 1);
            ASSERT_EQ(CompileAndUpdate(), nullptr);
        } else {
            ASSERT_EQ(CompileAndUpdate(), nullptr);
            if (when == AFTER_ONE_BY_ONE) {
                Finding(B, 1, true);
                ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
                EXPECT_NEAR(NetFindingsProb(*net) / 1e-30, 1, 1e-5);
            }
            Finding(B, 1, when != AFTER_REPLACING);
            Finding(C, 1, when != AFTER_REPLACING);
            rept_hv* r = UpdateBeliefs(net, -1, false, false);
            ASSERT_TRUE(r == nullptr || r == NoReq_rept_hv) << r->number << " " << r->mesg;
        }
        EXPECT_NEAR(NetFindingsProb(*net) / 1e-60, 1, 1e-5);
        EXPECT_VEC_NEAR(Bel(A), (std::vector<double>{0.2, 0.8}), 1e-6);
        // Evidence on A as well moves nothing but the total.
        Likelihood(A, {1.0f, 0.5f});
        ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
        EXPECT_NEAR(NetFindingsProb(*net) / 0.6e-60, 1, 1e-5);
        EXPECT_VEC_NEAR(Bel(A), (std::vector<double>{0.2 / 0.6, 0.4 / 0.6}), 1e-6);
    }
}

// Two table cells whose product in one clique falls below the float range
// while the findings leave nothing else: A (3 states) has P(a1) = 4e-31 and
// P(a2) = 6e-31, and B = b1 has probability `small` given a1 or a2 and 0
// given a0.  The exact posterior of A is (0, 0.4, 0.6), P(findings) =
// 1e-30 * small; a product among the subnormal floats must not shift it,
// nor one below them make the findings "inconsistent".  Entered as a state
// (held) or as a likelihood (not held), before or after the tables are made.
TEST_F(InferTest, ProductBelowTheFloatRangeInOneCliqueKeepsTheExactAnswer) {
    Bnode_bn* X = Node("X", 3);
    Bnode_bn* Y = Node("Y", 2);
    Link(X, Y);
    CPT(X, {1.0f, 4e-31f, 6e-31f});
    for (double small : {1e-10, 1e-25, 1e-30}) {
        for (int how = 0; how < 4; ++how) {
            SCOPED_TRACE(std::to_string(small) + " how " + std::to_string(how));
            net->removeJuncTree();
            RetractAll();
            CPT(Y, {1.0f, 0.0f, 1.0f - (float)small, (float)small, 1.0f - (float)small, (float)small});
            const bool before = how < 2, likelihood = how % 2 == 1;
            auto enter = [&] {
                if (likelihood) Likelihood(Y, {0.0f, 1.0f});
                else Finding(Y, 1);
            };
            if (before) {
                enter();
                ASSERT_EQ(CompileAndUpdate(), nullptr);
            } else {
                ASSERT_EQ(CompileAndUpdate(), nullptr);
                enter();
                rept_hv* r = UpdateBeliefs(net, -1, false, false);
                ASSERT_TRUE(r == nullptr || r == NoReq_rept_hv) << r->number << " " << r->mesg;
            }
            EXPECT_VEC_NEAR(Bel(X), (std::vector<double>{0, 0.4, 0.6}), 1e-6);
            EXPECT_NEAR(NetFindingsProb(*net) / (1e-30 * (double)(float)small), 1, 1e-5);
            // A further finding goes into tables made in double: the answer
            // follows it, and retracting it gives the first one back.
            Likelihood(X, {1.0f, 1.0f, 0.5f});
            ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
            EXPECT_VEC_NEAR(Bel(X), (std::vector<double>{0, 0.4 / 0.7, 0.3 / 0.7}), 1e-6);
            EXPECT_NEAR(NetFindingsProb(*net) / (0.7e-30 * (double)(float)small), 1, 1e-5);
            {
                NoAutoUpdate hold(net);
                ASSERT_TRUE(Entered(X->retractFindings()));
            }
            ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
            EXPECT_VEC_NEAR(Bel(X), (std::vector<double>{0, 0.4, 0.6}), 1e-6);
        }
    }
}

TEST_F(ChainTest, ZeroTotalFailsAndNamesImpossibleConditions) {
    // Without findings the text blames the tables, not findings.
    struct Case {
        bool finding;
        int number;
        const char* text;
    } cases[] = {
        {true, -2078,
         "according to this model, the >-finding-(s) entered are inconsistent (or a condition declared impossible is "
         "actually possible)"},
        {false, -2378,
         "according to this model, every configuration of >-net 'Inf' has probability 0, with no >-finding-s entered "
         "(some table gives a condition that can occur a row of all zeros, or a condition declared impossible is "
         "actually possible)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        net->removeJuncTree();
        RetractAll();
        // Every row of A impossible: the model gives everything probability 0.
        CPT(A, {0.0f, 0.0f});
        A->rel.probs->data[0] = ImpossFloat_hv;
        if (k.finding) Finding(C, 0);
        rept_hv* r = CompileAndUpdate();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, k.number);
        EXPECT_EQ(Mesg(r), k.text);
        EXPECT_EQ(NetFindingsProb(*net), UndefDbl_hv);
        EXPECT_TRUE(Bel(B).empty());
    }
}

TEST_F(ChainTest, UncompiledNetRefusesToUpdate) {
    rept_hv* r = UpdateBeliefs(net, -1, false, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2077);
    EXPECT_STREQ(r->mesg, "can't update beliefs because >-net 'Inf' needs to be compiled");
}

TEST_F(ChainTest, FindingInvalidatesExactlyTheDConnectedNodes) {
    Bnode_bn* D = Node("D", 2);   // unconnected
    CPT(D, {0.5f, 0.5f});
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    Finding(C, 0);
    EXPECT_EQ(NodeBeliefsValidity(*A), 0);
    EXPECT_EQ(NodeBeliefsValidity(*B), 0);
    EXPECT_EQ(NodeBeliefsValidity(*C), 2);   // certain at its finding
    EXPECT_EQ(NodeBeliefsValidity(*D), 2);
}

// ---- Random nets against enumeration ----

TEST_F(RandomNetTest, BeliefsAndFindingsProbabilityMatchEnumeration) {
    std::mt19937 rng(20261214);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("R", env);
        RandomNet rn = Make(rng);
        const size_t n = rn.nodes.size();
        std::vector<int> state(n, -1);
        std::vector<std::vector<float>> lik(n);
        std::uniform_int_distribution<int> kind(0, 5);
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        std::vector<size_t> free;
        for (size_t i = 0; i < n; ++i) {
            const int k = kind(rng);
            if (k == 0) state[i] = (int)(rng() % (unsigned)rn.nodes[i]->getNumStates());
            else if (k == 1) {
                for (int s = 0; s < rn.nodes[i]->getNumStates(); ++s) lik[i].push_back(u(rng));
            } else {
                free.push_back(i);
            }
            if (state[i] >= 0) Finding(rn.nodes[i], state[i]);
            else if (!lik[i].empty()) Likelihood(rn.nodes[i], lik[i]);
        }
        std::vector<std::vector<double>> marg;
        double pe = Enumerate(rn, state, lik, marg);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        EXPECT_NEAR(NetFindingsProb(*net), pe, 1e-5 * pe);
        for (size_t i = 0; i < n; ++i) EXPECT_VEC_NEAR(Bel(rn.nodes[i]), marg[i], 1e-6);
        if (free.empty()) continue;
        // One more finding, propagated incrementally, then the same net in full.
        const size_t f = free[rng() % free.size()];
        state[f] = (int)(rng() % (unsigned)rn.nodes[f]->getNumStates());
        Finding(rn.nodes[f], state[f], true);
        EXPECT_EQ(net->junc_step, JS_EVIDENCE);
        pe = Enumerate(rn, state, lik, marg);
        ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
        EXPECT_NEAR(NetFindingsProb(*net), pe, 1e-5 * pe);
        std::vector<std::vector<float>> incremental;
        for (size_t i = 0; i < n; ++i) {
            incremental.push_back(Bel(rn.nodes[i]));
            EXPECT_VEC_NEAR(incremental.back(), marg[i], 1e-6);
        }
        net->invalidateJuncTablesInit();
        net->invalidateBeliefs();
        for (Bnode_bn* nd : rn.nodes) nd->beliefsValid = 0;
        ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
        for (size_t i = 0; i < n; ++i) {
            const std::vector<float> full = Bel(rn.nodes[i]);
            ASSERT_EQ(full.size(), incremental[i].size());
            for (size_t s = 0; s < full.size(); ++s) EXPECT_NEAR(full[s], incremental[i][s], 1e-6);
        }
    }
}

}  // namespace

namespace {

// A -> B -> C with B = A and C = 1 - B, each as a state function table
// beside its 0/1 CPT.  Updating first works out the values that follow from
// the findings (deterministic updating), when the preference asks for it.
class DeterministicUpdateTest : public InferTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr;
    bool saved = true;
    void SetUp() override {
        InferTest::SetUp();
        saved = Do_deterministic_updating_before_every_belief_updating_pref;
        A = Node("A", 2);
        B = Node("B", 2);
        C = Node("C", 2);
        Link(A, B);
        Link(B, C);
        CPT(A, {0.3f, 0.7f});
        B->rel.setDeterminTable(new int[2]{0, 1});
        C->rel.setDeterminTable(new int[2]{1, 0});
        CPT(B, {1, 0, 0, 1});
        CPT(C, {0, 1, 1, 0});
    }
    void TearDown() override {
        Do_deterministic_updating_before_every_belief_updating_pref = saved;
        InferTest::TearDown();
    }
};

TEST_F(DeterministicUpdateTest, UpdatingWorksOutTheValuesThatFollowWhenAsked) {
    struct Case {
        bool pref;
        int b, c;   // calculated states after the update
    } cases[] = {{true, 1, 0}, {false, UNDEF_STATE, UNDEF_STATE}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pref);
        Do_deterministic_updating_before_every_belief_updating_pref = k.pref;
        net->removeJuncTree();
        RetractAll();
        Finding(A, 1);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        EXPECT_EQ(B->calcval.state, k.b);
        EXPECT_EQ(C->calcval.state, k.c);
        // The beliefs are the same either way.
        EXPECT_VEC_NEAR(Bel(C), (std::vector<double>{1, 0}), 1e-7);
        EXPECT_NEAR(NetFindingsProb(*net), 0.7, 1e-6);
        // An added finding at the top flows down at the next update too.
        RetractAll();
        ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
        Finding(A, 0, true);
        ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
        EXPECT_EQ(C->calcval.state, k.pref ? 1 : UNDEF_STATE);
        EXPECT_VEC_NEAR(Bel(C), (std::vector<double>{0, 1}), 1e-7);
    }
}

TEST_F(DeterministicUpdateTest, AFindingAgainstAFunctionIsNamedWhenAsked) {
    struct Case {
        bool pref;
        int number;
    } cases[] = {{true, -2437}, {false, -2078}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pref);
        Do_deterministic_updating_before_every_belief_updating_pref = k.pref;
        net->removeJuncTree();
        RetractAll();
        Finding(A, 1);
        {
            NoAutoUpdate hold(net);
            ASSERT_EQ(C->enterFinding(1, false, NO_CHECK), Okay_rept_hv);
        }
        rept_hv* r = CompileAndUpdate();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, k.number);
        if (k.pref) {
            EXPECT_EQ(Mesg(r), "inconsistency between the finding entered for >-node C (= state1), and its state "
                               "calculated locally from its parents' values using the >-node's equation or table "
                               "(= state0)");
        }
        EXPECT_TRUE(Bel(B).empty());
    }
}

// Provisional beliefs of a node whose beliefs are not valid: certain at a
// calculated state; a parentless node's own table when the preference says
// so (counts normalised, an undefined entry given what the others leave, an
// impossible one 0); else uniform.
TEST_F(InferTest, ProvisionalBeliefs) {
    const bool savedPref = If_beliefs_invalid_and_no_parents_then_use_cpt_to_display_beliefs_pref;
    Bnode_bn* P = Node("P", 3);
    Bnode_bn* Q = Node("Q", 2);
    Link(P, Q);
    struct Case {
        const char* what;
        bool pref;
        std::vector<float> cpt;
        int calcState;
        std::vector<double> expected;
    } cases[] = {
        {"uniform without the preference", false, {0.2f, 0.3f, 0.5f}, -3, {1 / 3.0, 1 / 3.0, 1 / 3.0}},
        {"the table", true, {0.2f, 0.3f, 0.5f}, -3, {0.2, 0.3, 0.5}},
        {"a calculated state first", true, {0.2f, 0.3f, 0.5f}, 2, {0, 0, 1}},
        {"an undefined entry", true, {0.2f, UndefFloat_hv, 0.5f}, -3, {0.2, 0.3, 0.5}},
        {"an impossible entry", true, {0.4f, ImpossFloat_hv, 0.6f}, -3, {0.4, 0, 0.6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        If_beliefs_invalid_and_no_parents_then_use_cpt_to_display_beliefs_pref = k.pref;
        CPT(P, k.cpt);
        P->calcval.state = k.calcState;
        P->beliefsValid = 0;
        delete[] P->beliefs;
        P->beliefs = nullptr;
        InitBeliefIfNecc(*P, false);
        ASSERT_NE(P->beliefs, nullptr);
        EXPECT_VEC_NEAR(std::vector<float>(P->beliefs, P->beliefs + 3), k.expected, 1e-6);
        EXPECT_EQ(P->beliefsValid, 0);
    }
    // Counts are normalised first; a node with parents stays uniform.
    P->calcval.state = -3;
    CPT(P, {2, 2, 4});
    P->rel.probs_norm = false;
    InitBeliefIfNecc(*P, true);
    EXPECT_VEC_NEAR(std::vector<float>(P->beliefs, P->beliefs + 3), (std::vector<double>{0.25, 0.25, 0.5}), 1e-6);
    CPT(Q, {0.9f, 0.1f, 0.2f, 0.8f, 0.5f, 0.5f});
    InitBeliefIfNecc(*Q, true);
    EXPECT_VEC_NEAR(std::vector<float>(Q->beliefs, Q->beliefs + 2), (std::vector<double>{0.5, 0.5}), 1e-6);
    If_beliefs_invalid_and_no_parents_then_use_cpt_to_display_beliefs_pref = savedPref;
}

}  // namespace
