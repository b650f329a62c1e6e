// Decision nets: expected utilities, policies and the net's expected
// utility from the strong junction tree.
#include <algorithm>
#include <string>

#include "infer_fixture.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "jovira.h"

namespace {

// X (0.4, 0.6) observed before D; U(x0,d0) = 100, U(x1,d1) = 50, else 0.
class DecisionTest : public InferTest {
protected:
    Bnode_bn *X = nullptr, *D = nullptr, *U = nullptr;
    void SetUp() override {
        InferTest::SetUp();
        X = Node("X", 2);
        D = Node("D", 2, DECISION_NODE);
        U = Node("U", 0, UTILITY_NODE);
        Link(X, D);
        Link(X, U);
        Link(D, U);
        CPT(X, {0.4f, 0.6f});
        Utils(U, {100, 0, 0, 50});   // (x0,d0) (x0,d1) (x1,d0) (x1,d1)
    }
};

TEST_F(DecisionTest, ExpectedUtilitiesPolicyAndNetUtility) {
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_VEC_NEAR(EU(D), (std::vector<double>{40, 30}), 1e-4);
    ASSERT_NE(D->rel.determin, nullptr);
    EXPECT_EQ(D->rel.determin[0], 0);
    EXPECT_EQ(D->rel.determin[1], 1);
    EXPECT_NEAR(NetExpectedUtility(*net), 70, 1e-4);
    EXPECT_VEC_NEAR(Bel(X), (std::vector<double>{0.4, 0.6}), 1e-6);
}

TEST_F(DecisionTest, ObservedParentConditionsTheUtilities) {
    Finding(X, 0);
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_VEC_NEAR(EU(D), (std::vector<double>{100, 0}), 1e-4);
    EXPECT_NEAR(NetExpectedUtility(*net), 100, 1e-4);
    EXPECT_NEAR(NetFindingsProb(*net), 0.4, 1e-6);
}

TEST_F(DecisionTest, AnyFindingInvalidatesEveryBelief) {
    Bnode_bn* Y = Node("Y", 2);   // unconnected to the rest
    CPT(Y, {0.5f, 0.5f});
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_EQ(NodeBeliefsValidity(*D), 2);
    Finding(Y, 1);
    for (Bnode_bn* nd : {X, D}) EXPECT_EQ(NodeBeliefsValidity(*nd), 0) << nd->getName();
    EXPECT_EQ(NodeBeliefsValidity(*Y), 2);   // certain at its finding
    Likelihood(Y, {0.5f, 1.0f});
    for (Bnode_bn* nd : {X, D, Y}) EXPECT_EQ(NodeBeliefsValidity(*nd), 0) << nd->getName();
    EXPECT_VEC_NEAR(EU(D), (std::vector<double>{40, 30}), 1e-4);
}

// The umbrella net: Weather (rain 0.3), a Forecast of it seen before the
// decision D (take, leave), and U(Weather, D).
class UmbrellaTest : public InferTest {
protected:
    Bnode_bn *W = nullptr, *F = nullptr, *D = nullptr, *U = nullptr;
    void SetUp() override {
        InferTest::SetUp();
        W = Node("Weather", 2);
        F = Node("Forecast", 3);
        D = Node("D", 2, DECISION_NODE);
        U = Node("U", 0, UTILITY_NODE);
        Link(W, F);
        Link(F, D);
        Link(W, U);
        Link(D, U);
        CPT(W, {0.3f, 0.7f});
        CPT(F, {0.6f, 0.25f, 0.15f, 0.1f, 0.2f, 0.7f});
        Utils(U, {70, 0, 20, 100});   // (rain,take) (rain,leave) (sun,take) (sun,leave)
        net->autoupdate = false;
    }
};

// A utility node's expected utility is its table weighted by the beliefs
// of its parents, with every decision before it decided.
TEST_F(UmbrellaTest, AUtilityNodeGivesItsExpectedValue) {
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    struct Case {
        int decision, forecast;
        double expected;
    } cases[] = {
        {1, -1, 70},                                       // leave: 0.7 x 100
        {0, -1, 0.3 * 70 + 0.7 * 20},                      // take
        {1, 0, (0.7 * 0.1 * 100) / (0.3 * 0.6 + 0.7 * 0.1)},   // leave, rain forecast
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        RetractAll();
        Finding(D, c.decision);
        if (c.forecast >= 0) Finding(F, c.forecast);
        const float* eu = GetNodeExpectedUtils_bn(U);
        ASSERT_NE(eu, nullptr);
        EXPECT_NEAR(eu[0], c.expected, 1e-4);
        int n = 0;
        EXPECT_NEAR(GetNodeExpectedUtils2_bn(U, &n)[0], c.expected, 1e-4);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(LastErrorNumber(), 0);
    }
    // The decision still open: refused, as before.
    RetractAll();
    EXPECT_EQ(GetNodeExpectedUtils_bn(U), BelvecXXX);
    EXPECT_EQ(LastErrorNumber(), -2366);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// The net's expected utility through the interface is a double: the
// undefined double, exactly, for a net without utilities and on failure.
TEST_F(UmbrellaTest, NetExpectedUtilityIsUndefinedWithoutUtilities) {
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    Finding(D, 1);
    EXPECT_NEAR(GetNetExpectedUtility_bn(net), 70, 1e-4);
    EXPECT_EQ(GetNetExpectedUtility_bn(nullptr), GetUndefDbl_hv());
    EXPECT_EQ(LastErrorNumber(), -5104);
    ClearErrors_ihv(*env, XXX_ERR, false);
    Bnet_bn* plain = new Bnet_bn("Plain", env);
    Bnode_bn* a = plain->newNode("A", 2);
    a->kind = NATURE_NODE;
    a->rel.setProbsTable(new float[2]{0.5f, 0.5f}, true);
    plain->updateNodelists_();
    ASSERT_EQ(CompileNetCliq(plain, false, false, false, false), nullptr);
    EXPECT_EQ(GetNetExpectedUtility_bn(plain), GetUndefDbl_hv());
    EnterFinding_bn(a, 1);
    EXPECT_EQ(GetNetExpectedUtility_bn(plain), GetUndefDbl_hv());
    EXPECT_EQ(LastErrorNumber(), 0);
    delete plain;
}

// D (3 states) with U(D) = (0, 10, 9); X0; X1 | D; X2 | X1, D; X3 | X0, X1.
// Nothing is seen before D, so the answer is 10 whatever X1 does; a tree
// that maximises D in a clique still holding its child X1 picks D per X1.
// Every order that eliminates the chance nodes before D is tried, and the
// one the search finds.
TEST_F(InferTest, TheStrongTreeMaximisesADecisionAfterWhatItCannotSee) {
    Bnode_bn* D = Node("D", 3, DECISION_NODE);
    Bnode_bn* X0 = Node("X0", 2);
    Bnode_bn* X1 = Node("X1", 3);
    Bnode_bn* X2 = Node("X2", 2);
    Bnode_bn* X3 = Node("X3", 2);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(D, U);
    Link(D, X1);
    Link(X1, X2);
    Link(D, X2);
    Link(X0, X3);
    Link(X1, X3);
    Utils(U, {0, 10, 9});
    CPT(X0, {0.3f, 0.7f});
    CPT(X1, {0.9f, 0.05f, 0.05f, 0.1f, 0.1f, 0.8f, 0.2f, 0.7f, 0.1f});
    CPT(X2, {0.5f, 0.5f, 0.2f, 0.8f, 0.6f, 0.4f, 0.1f, 0.9f, 0.3f, 0.7f, 0.9f, 0.1f,
             0.4f, 0.6f, 0.8f, 0.2f, 0.25f, 0.75f});
    CPT(X3, {0.6f, 0.4f, 0.1f, 0.9f, 0.5f, 0.5f, 0.3f, 0.7f, 0.8f, 0.2f, 0.45f, 0.55f});
    net->autoupdate = false;
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_NEAR(NetExpectedUtility(*net), 10, 1e-4);
    EXPECT_VEC_NEAR(EU(D), (std::vector<double>{0, 10, 9}), 1e-4);
    std::vector<Bnode_bn*> chance{X0, X1, X2, X3};
    std::sort(chance.begin(), chance.end());
    do {
        net->removeJuncTree();
        BndList_bn order;
        std::string names;
        for (Bnode_bn* nd : chance) {
            order.add(nd);
            names += nd->getName();
            names += ' ';
        }
        order.add(D);
        SCOPED_TRACE(names);
        ASSERT_EQ(net->setElimOrder(&order, CHANGE_NONE, NO_CHECK), nullptr);
        order.freeArr();
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        // The root holds the node eliminated last, and the messages flow
        // towards it (no other root is picked in a decision net).
        EXPECT_GE(net->junctree[0]->indexOf(D), 0);
        EXPECT_EQ(net->junctree[0]->treeRoot, net->junctree[0]);
        EXPECT_NEAR(NetExpectedUtility(*net), 10, 1e-4);
        EXPECT_VEC_NEAR(EU(D), (std::vector<double>{0, 10, 9}), 1e-4);
        ASSERT_NE(D->rel.determin, nullptr);
        EXPECT_EQ(D->rel.determin[0], 1);
        EXPECT_EQ(D->preds.num(), 0);
    } while (std::next_permutation(chance.begin(), chance.end()));
}

// Two decisions in one clique through a utility on both: D1 is made first.
class TwoDecisionTest : public InferTest {
protected:
    Bnode_bn *D1 = nullptr, *D2 = nullptr, *U = nullptr;
    void SetUp() override {
        InferTest::SetUp();
        D1 = Node("D1", 2, DECISION_NODE);
        D2 = Node("D2", 2, DECISION_NODE);
        U = Node("U", 0, UTILITY_NODE);
        Link(D1, D2);
        Link(D1, U);
        Link(D2, U);
        Utils(U, {1, 5, 3, 2});   // (d1=0,d2=0) (0,1) (1,0) (1,1)
    }
};

TEST_F(TwoDecisionTest, LaterDecisionUndefinedUntilTheEarlierIsMade) {
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    const std::vector<float> eu2 = EU(D2);
    ASSERT_EQ(eu2.size(), 2u);
    EXPECT_EQ(eu2[0], UndefFloat_hv);
    // The earlier decision sees the later one made optimally.
    EXPECT_VEC_NEAR(EU(D1), (std::vector<double>{5, 3}), 1e-5);
    EXPECT_NEAR(NetExpectedUtility(*net), 5, 1e-5);

    Finding(D1, 1);
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    EXPECT_VEC_NEAR(EU(D2), (std::vector<double>{3, 2}), 1e-5);
    EXPECT_VEC_NEAR(EU(D1), (std::vector<double>{0, 3}), 1e-5);   // decided: 0 elsewhere
}

// Weather (sun 0.7, rain 0.3) -> Satisfaction <- Umbrella, first blind, then
// with Weather -> Umbrella added.  Right after compiling, a policy never
// reads the one of the net before the edit: with automatic updating on or
// off it is the new net's answer (reading it updates the net).
TEST_F(DecisionTest, APolicyAfterRecompilingIsNeverTheOldNets) {
    for (const bool autoUpdate : {true, false}) {
        SCOPED_TRACE(autoUpdate);
        net_bn* n = NewNet_bn("Umbrella", env);
        node_bn* weather = NewNode_bn("Weather", 2, n);
        node_bn* umbrella = NewNode_bn("Umbrella", 2, n);
        node_bn* sat = NewNode_bn("Satisfaction", 0, n);
        SetNodeKind_bn(umbrella, DECISION_NODE);
        SetNodeKind_bn(sat, UTILITY_NODE);
        AddLink_bn(weather, sat);
        AddLink_bn(umbrella, sat);
        const prob_bn w[] = {0.7f, 0.3f};
        SetNodeProbs_bn(weather, nullptr, w);
        const double u[2][2] = {{20, 100}, {70, 0}};   // (weather, umbrella): take, leave
        for (int wi = 0; wi < 2; ++wi)
            for (int ui = 0; ui < 2; ++ui) {
                const int ps[] = {wi, ui};
                SetNodeFuncReal_bn(sat, ps, u[wi][ui]);
            }
        SetNetAutoUpdate_bn(n, autoUpdate ? 256 : 0);   // on: BELIEF_UPDATE
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        CompileNet_bn(n);
        GetNodeExpectedUtils_bn(umbrella);   // updates the blind net
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(GetNodeFuncState_bn(umbrella, nullptr), 1);   // blind: leave (76 against 35)
        AddLink_bn(weather, umbrella);
        CompileNet_bn(n);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const state_bn sun = 0, rain = 1;
        // With updating off too: reading the policy updates the net.
        EXPECT_EQ(GetNodeFuncState_bn(umbrella, &sun), 1);
        EXPECT_EQ(GetNodeFuncState_bn(umbrella, &rain), 0);
        EXPECT_NEAR(GetNetExpectedUtility_bn(n), 0.7 * 100 + 0.3 * 70, 1e-3);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        DeleteNet_bn(n);
    }
}

}  // namespace
