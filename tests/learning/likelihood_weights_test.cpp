// The mean negative log-likelihood of a caseset whose case weights sum past
// the largest double: the mean is a ratio of weighted sums, so scaling every
// weight by one factor must leave it as it is.  Checked against the same
// cases at weight 1 and against the value worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "learning/learning_fixture.h"

namespace {

class LikelihoodWeightsTest : public LearningTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr;
    void SetUp() override {
        LearningTest::SetUp();
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1");
        Link(A, B);
        const float pa[2] = {0.25f, 0.75f};
        SetNodeProbs_bn(A, nullptr, pa);
        const float pb[2][2] = {{0.5f, 0.5f}, {0.9f, 0.1f}};
        for (int a = 0; a < 2; ++a) SetNodeProbs_bn(B, &a, pb[a]);
        CompileNet_bn(net);
    }
    double Score(const std::string& text, double* zero = nullptr) {
        caseset_cs* cs = NewCaseset_cs("cs", env);
        AddFileToCaseset_cs(cs, Mem("w.cas", text), 1.0, nullptr);
        const double score = CalcMeanNegLogLikeli_bn(net, cs, nullptr, zero);
        DeleteCaseset_cs(cs);
        return score;
    }
};

TEST_F(LikelihoodWeightsTest, WeightsPastTheLargestDoubleKeepTheMean) {
    // P(a0 b0) = 1/8, P(a1 b0) = 0.675, P(a1 b1) = 0.075.
    const double byHand = -(std::log(0.125) + std::log(0.675) + std::log(0.075)) / 3;
    const std::string rows = "a0 b0\na1 b0\na1 b1\n";
    EXPECT_NEAR(Score("A B\n" + rows), byHand, 1e-6);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    // Each weight alone is finite; their sum (3e308) is not.
    for (const char* w : {"1e308", "1.7e308", "5e307"}) {
        std::string text = "NumCases A B\n";
        for (const char* row : {"a0 b0\n", "a1 b0\n", "a1 b1\n"}) text += std::string(w) + " " + row;
        double zero = -1;
        EXPECT_NEAR(Score(text, &zero), byHand, 1e-6) << w;
        EXPECT_EQ(zero, 0);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    // Weights far apart: each keeps its share (the small one's is 1e300 in
    // 3e308 here, below the tolerance), and two moderate ones theirs.
    EXPECT_NEAR(Score("NumCases A B\n1e300 a0 b0\n1.5e308 a1 b0\n1.5e308 a1 b0\n"), -std::log(0.675), 1e-6);
    EXPECT_NEAR(Score("NumCases A B\n1e300 a0 b0\n3e300 a1 b0\n"),
                -(std::log(0.125) + 3 * std::log(0.675)) / 4, 1e-6);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

// Impossible cases whose weights sum past the largest double have no weight
// to report: the call fails with an error rather than report infinity.
TEST_F(LikelihoodWeightsTest, ZeroProbabilityWeightThatOverflowsIsAnError) {
    const float sure[2] = {1, 0};
    SetNodeProbs_bn(A, nullptr, sure);
    CompileNet_bn(net);
    double zero = -1;
    EXPECT_EQ(Score("NumCases A B\n1e308 a1 b0\n1e308 a1 b1\n1 a0 b0\n", &zero), -1);
    EXPECT_EQ(LastErrorNumber(), -5959);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_NEAR(Score("NumCases A B\n1e308 a1 b0\n1 a0 b0\n", &zero), std::log(2.0), 1e-6);
    EXPECT_EQ(zero, 1e308);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

}  // namespace
