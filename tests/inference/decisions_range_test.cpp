// Decision nets whose probabilities fall below the float range: findings
// of vanishing but real probability are answered, and every policy row of
// a configuration that can happen, however improbable, holds a best state.
// Also reading a decision's policy right after compiling.
#include <cmath>
#include <cstdio>
#include <vector>

#include "infer_fixture.h"
#include "foundation/numparse.h"
#include "jovira.h"

namespace {

// A -> B, D seeing both, U(A, B, D).  P(A = 0) = 1e-30 and P(B = 0 | A =
// 0) = 4e-25, so the configuration (a0, b0) has probability 4e-55, beyond
// the float range beside the others in the clique {A, B, D}.  U: at (a0, b0)
// d1 is worth 7.5 and d0 2.5; the best states of (a0, b0), (a0, b1), (a1,
// b0), (a1, b1) are d1, d0, d0, d1.
class TinyDecisionTest : public InferTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *D = nullptr, *U = nullptr;
    void SetUp() override {
        InferTest::SetUp();
        A = Node("A", 2);
        B = Node("B", 2);
        D = Node("D", 2, DECISION_NODE);
        U = Node("U", 0, UTILITY_NODE);
        Link(A, B);
        Link(A, D);
        Link(B, D);
        Link(A, U);
        Link(B, U);
        Link(D, U);
        CPT(A, {1e-30f, 1.0f});
        CPT(B, {4e-25f, 1.0f, 0.5f, 0.5f});
        Utils(U, {2.5f, 7.5f, 5.0f, 1.0f, 6.0f, 3.0f, 1.0f, 4.0f});   // (a, b, d)
        net->autoupdate = false;
    }
    // D's policy at A = a, B = b, its parents taken as it has them.
    int PolicyAt(int a, int b) {
        std::vector<int> ps;
        for (Bnode_bn* p : D->preds) ps.push_back(p == A ? a : b);
        return GetNodeFuncState_bn(D, ps.data());
    }
};

// With no findings every parent configuration has positive probability:
// each row of the policy is the best state of its configuration, the one of
// probability 4e-55 included.
TEST_F(TinyDecisionTest, EveryPolicyRowOfAPossibleConfigurationIsBest) {
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_NEAR(GetNetExpectedUtility_bn(net), 0.5 * 6 + 0.5 * 4, 1e-4);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_EQ(D->preds.num(), 2);
    const int want[2][2] = {{1, 0}, {0, 1}};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) EXPECT_EQ(PolicyAt(a, b), want[a][b]) << "a" << a << " b" << b;
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

// Findings whose probability (4e-55, 4e-55 x 1e-35) lies below the float
// range but within the double range are answered exactly and leave no
// error.  B = 0 never follows A = 1, so the finding B = 0 leaves only (a0,
// b0), whose product in the clique falls below the float range even with
// B held; the decision's expected utilities are those of (a0, b0).
TEST_F(TinyDecisionTest, FindingsBelowTheFloatRangeAreAnswered) {
    Bnode_bn* C = Node("C", 2);   // a further weight on the same side
    Link(B, C);
    CPT(C, {1e-35f, 1.0f, 0.5f, 0.5f});
    CPT(B, {4e-25f, 1.0f, 0.0f, 1.0f});
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    struct Case {
        bool withC;
        double prob;
    } cases[] = {{false, (double)1e-30f * (double)4e-25f}, {true, (double)1e-30f * (double)4e-25f * (double)1e-35f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withC);
        RetractNetFindings_bn(net);
        EnterFinding_bn(B, 0);
        if (c.withC) EnterFinding_bn(C, 0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const float* eu = GetNodeExpectedUtils_bn(D);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ASSERT_NE(eu, nullptr);
        EXPECT_NEAR(eu[0], 2.5, 1e-4);
        EXPECT_NEAR(eu[1], 7.5, 1e-4);
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), 7.5, 1e-4);
        EXPECT_NEAR(FindingsProbability_bn(net) / c.prob, 1.0, 1e-5);
        EXPECT_NEAR(GetNodeBeliefs_bn(A)[0], 1.0, 1e-6);
        EXPECT_EQ(PolicyAt(0, 0), 1);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
}

// Findings of probability 0 are still refused, with one error.
TEST_F(TinyDecisionTest, InconsistentFindingsAreStillRefused) {
    CPT(B, {0.0f, 1.0f, 0.5f, 0.5f});
    CompileNet_bn(net);
    EnterFinding_bn(A, 0);
    EnterFinding_bn(B, 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GetNetExpectedUtility_bn(net), GetUndefDbl_hv());
    EXPECT_EQ(LastErrorNumber(), -2078) << LastErrorMesg();
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// Right after compiling, before anything updates the net, reading the
// policy fills it (every reader of the function table), as a belief query
// does; it never answers "undecided".
TEST_F(TinyDecisionTest, ReadingAPolicyAfterCompilingFillsIt) {
    const double levels[2] = {10, 20};
    SetNodeLevels_bn(D, 2, levels);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    enum Reader { FUNC_STATE, FUNC_REAL, TABLE_STATE, TABLE_REAL };
    for (Reader reader : {FUNC_STATE, FUNC_REAL, TABLE_STATE, TABLE_REAL}) {
        SCOPED_TRACE(reader);
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const int ps[2] = {1, 1};
        int s = UNDEF_STATE;
        switch (reader) {
        case FUNC_STATE:
            s = GetNodeFuncState_bn(D, ps);
            break;
        case FUNC_REAL: {
            const double v = GetNodeFuncReal_bn(D, ps);
            s = v == 10 ? 0 : v == 20 ? 1 : UNDEF_STATE;
            break;
        }
        case TABLE_STATE: {
            const void* t = GetNodeTable_bn(D, "function.state", ps);
            s = t ? *static_cast<const int*>(t) : UNDEF_STATE;
            break;
        }
        case TABLE_REAL: {
            const void* t = GetNodeTable_bn(D, "function", ps);
            const float v = t ? *static_cast<const float*>(t) : 0;
            s = v == 10 ? 0 : v == 20 ? 1 : UNDEF_STATE;
            break;
        }
        }
        EXPECT_EQ(s, 1);   // the best state at (a1, b1)
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        // A net that can't be updated says why, rather than "undecided".
        const int a0[1] = {0};
        const float never[2] = {0, 1}, back[2] = {4e-25f, 1};
        SetNodeProbs_bn(B, a0, never);
        EnterFinding_bn(A, 0);
        EnterFinding_bn(B, 0);
        CompileNet_bn(net);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(GetNodeFuncState_bn(D, ps), UNDEF_STATE);
        EXPECT_EQ(LastErrorNumber(), -2078) << LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
        RetractNetFindings_bn(net);
        SetNodeProbs_bn(B, a0, back);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
}

// A chain X0 -> ... -> X11 where each step to state 0 has probability
// 1e-30 (and none from state 1), a decision D with U(X0, D): the finding
// X11 = 0 has probability 1e-360, below the double range.  The update fails
// with one error, that one, and no report of inconsistent findings.
TEST_F(InferTest, DecisionFindingsBelowTheDoubleRangeLeaveOneError) {
    std::vector<Bnode_bn*> x;
    char name[8];
    for (int i = 0; i < 12; ++i) {
        std::snprintf(name, sizeof name, "X%d", i);
        x.push_back(Node(name, 2));
        if (i == 0) {
            CPT(x[0], {1e-30f, 1.0f});
        } else {
            Link(x[(size_t)i - 1], x[(size_t)i]);
            CPT(x[(size_t)i], {1e-30f, 1.0f, 0.0f, 1.0f});
        }
    }
    Bnode_bn* D = Node("D", 2, DECISION_NODE);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(x[0], U);
    Link(D, U);
    Utils(U, {1, 2, 3, 4});
    net->autoupdate = false;
    CompileNet_bn(net);
    EnterFinding_bn(x.back(), 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(GetNetExpectedUtility_bn(net), GetUndefDbl_hv());
    int errors = 0, number = 0;
    for (report_hv* e = GetError_hv(env, ERROR_ERR, nullptr); e; e = GetError_hv(env, ERROR_ERR, e)) {
        ++errors;
        number = ErrorNumber_hv(e);
    }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(number, 5862);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// Optimising decisions with a finding whose probability lies below the
// float range (a likelihood on a root, and a state of a child): the answer
// is compiling's, with no error, where absorbing in float alone read the
// finding's probability as 0 and refused it as inconsistent.  A finding of
// probability 0 is still refused, and leaves the policy as it was.
TEST_F(InferTest, OptimisingTakesFindingsBelowTheFloatRange) {
    struct Case {
        const char* name;
        std::vector<float> priorX, likX;   // X's table and its likelihood (empty: none)
        std::vector<float> yGivenX;        // Y's table
        int stateY;                        // Y's finding (-1: none)
        double eu;                         // the expected utility, by hand
        int best;                          // D's best state
    };
    // U(X, D): X0 (2.5, 7.5), X1 (5, 1), X2 (4, 5).  The findings leave X
    // at X1 (first case: P(e) = 4.9e-49) or X0 (second case: P(e) = 1e-50).
    const Case cases[] = {
        {"likelihood", {4.9e-30f, 4.9e-14f, 1.0f}, {1e-30f, 1e-35f, 0.0f}, {0.5f, 0.5f, 0.2f, 0.8f, 0.9f, 0.1f}, -1, 5, 0},
        {"child state", {1e-25f, 1.0f, 0.0f}, {}, {1e-25f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}, 0, 7.5, 1},
        {"impossible", {1e-25f, 1.0f, 0.0f}, {}, {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete net;
        net = new Bnet_bn("Optimise", env);
        Bnode_bn* X = Node("X", 3);
        Bnode_bn* Y = Node("Y", 2);
        Bnode_bn* D = Node("D", 2, DECISION_NODE);
        Bnode_bn* U = Node("U", 0, UTILITY_NODE);
        Link(X, Y);
        Link(X, U);
        Link(D, U);
        CPT(X, c.priorX);
        CPT(Y, c.yGivenX);
        Utils(U, {2.5f, 7.5f, 5.0f, 1.0f, 4.0f, 5.0f});
        net->autoupdate = false;
        if (!c.likX.empty()) Likelihood(X, c.likX);
        if (c.stateY >= 0) Finding(Y, c.stateY);
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const int none = 0;
        nodelist_bn* list = NewNodeList2_bn(0, net);
        AddNodeToList_bn(D, list, -10);
        if (c.eu == 0) {
            GetNetExpectedUtility_bn(net);
            EXPECT_NE(LastErrorNumber(), 0);
            ClearErrors_ihv(*env, XXX_ERR, false);
            OptimizeDecisions_bn(list);
            EXPECT_NE(LastErrorNumber(), 0);
            ClearErrors_ihv(*env, XXX_ERR, false);
            DeleteNodeList_bn(list);
            continue;
        }
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), c.eu, 1e-4);
        EXPECT_EQ(GetNodeFuncState_bn(D, &none), c.best);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        OptimizeDecisions_bn(list);
        DeleteNodeList_bn(list);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), c.eu, 1e-4);
        EXPECT_EQ(GetNodeFuncState_bn(D, &none), c.best);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

}  // namespace
