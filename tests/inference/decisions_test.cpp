// Decision nets: expected utilities, policies and the net's expected
// utility from the strong junction tree.
#include "infer_fixture.h"
#include "foundation/numparse.h"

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

}  // namespace
