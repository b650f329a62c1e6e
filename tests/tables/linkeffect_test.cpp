// Link-effect measures: divergences between a child's rows for the states of
// a parent, the spread along one dimension, and the strongest variable.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/net_fixture.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/linkeffect.h"
#include "tables/pottable.h"

namespace {

double Spread(double lo, double hi) { return hi - lo; }

class LinkEffectTest : public NetTest {
protected:
    Bnode_bn *P = nullptr, *Q = nullptr, *R = nullptr, *C = nullptr;

    LinkEffectTest() : NetTest("links") {}
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        P = net->newNode("P", 2);
        Q = net->newNode("Q", 2);
        R = net->newNode("R", 3);
        C = net->newNode("C", 2);
    }
};

TEST_F(LinkEffectTest, RowDivergenceIsOneBitOneWayAndInfiniteTheOther) {
    const float sure[2] = {1, 0}, even[2] = {0.5f, 0.5f};
    EXPECT_DOUBLE_EQ(RowDivergence(sure, even, 2), 1.0);
    EXPECT_EQ(RowDivergence(even, sure, 2), InfinityDbl_hv);
    EXPECT_EQ(RowDivergence(even, even, 2), 0.0);
}

TEST_F(LinkEffectTest, RowsNotDependingOnTheParentGiveZero) {
    // Over (P, Q, C): the rows depend on Q only.
    const std::vector<float> t = {0.3f, 0.7f, 0.6f, 0.4f, 0.3f, 0.7f, 0.6f, 0.4f};
    BndList_bn nodes = List({P, Q, C});
    EXPECT_EQ(CalcLinkEffectOnCpt(t.data(), nodes, 0, nullptr, nullptr, nullptr), 0.0);
    EXPECT_EQ(CalcMaxLinkEffectOnCpt(t.data(), nodes, 0), 0.0);
    EXPECT_GT(CalcLinkEffectOnCpt1(t.data(), nodes, 1, nullptr, nullptr), 0.0);
    EXPECT_GT(CalcMaxLinkEffectOnCpt(t.data(), nodes, 1), 0.0);
}

TEST_F(LinkEffectTest, UnweightedEffectIsTheMeanOverRowsAndMaxTheLargestPair) {
    const std::vector<float> t = {0.5f, 0.5f, 0.25f, 0.75f};
    BndList_bn nodes = List({P, C});
    const double d01 = RowDivergence(&t[0], &t[2], 2), d10 = RowDivergence(&t[2], &t[0], 2);
    double largest = -1;
    EXPECT_NEAR(CalcLinkEffectOnCpt(t.data(), nodes, 0, nullptr, nullptr, &largest), (d01 + d10) / 2, 1e-12);
    EXPECT_DOUBLE_EQ(largest, std::max(d01, d10));
    EXPECT_DOUBLE_EQ(CalcMaxLinkEffectOnCpt(t.data(), nodes, 0), std::max(d01, d10));
    // With weights the pairs are summed, each times both its weights.
    const float w[2] = {2, 3};
    EXPECT_NEAR(CalcLinkEffectOnCpt(t.data(), nodes, 0, w, nullptr, nullptr), 6 * (d01 + d10), 1e-9);
}

TEST_F(LinkEffectTest, AnInfiniteDivergenceIsTheResultAtOnce) {
    const std::vector<float> t = {0.5f, 0.5f, 1, 0};
    BndList_bn nodes = List({P, C});
    double largest = 0;
    EXPECT_EQ(CalcLinkEffectOnCpt(t.data(), nodes, 0, nullptr, nullptr, &largest), InfinityDbl_hv);
    EXPECT_EQ(largest, InfinityDbl_hv);
    EXPECT_EQ(CalcMaxLinkEffectOnCpt(t.data(), nodes, 0), InfinityDbl_hv);
}

// Rows of weight 0 whose pairs are infinite: skipped when no largest output
// is asked for; with one they are evaluated, the largest becomes infinite
// and the weighted total leaves them out.
TEST_F(LinkEffectTest, ZeroWeightRowsDoNotCountButShowInTheLargest) {
    const std::vector<float> t = {0.5f, 0.5f, 0.25f, 0.75f, 1, 0};
    BndList_bn nodes = List({R, C});
    const float w[3] = {1, 1, 0};
    const double d01 = RowDivergence(&t[0], &t[2], 2), d10 = RowDivergence(&t[2], &t[0], 2);
    EXPECT_NEAR(CalcLinkEffectOnCpt(t.data(), nodes, 0, w, nullptr, nullptr), d01 + d10, 1e-12);
    double largest = 0;
    EXPECT_NEAR(CalcLinkEffectOnCpt(t.data(), nodes, 0, w, nullptr, &largest), d01 + d10, 1e-12);
    EXPECT_EQ(largest, InfinityDbl_hv);
}

TEST_F(LinkEffectTest, BadListsAndPositionsAreInternalFailures) {
    const std::vector<float> t(8, 0.5f);
    BndList_bn nodes = List({P, Q, C});
    EXPECT_NE(FailureText([&] { CalcLinkEffectOnCpt(t.data(), EmptyBNodes, 0, nullptr, nullptr, nullptr); })
                  .find("nds.hasSome()"),
              std::string::npos);
    for (int pos : {-1, 3})
        EXPECT_NE(FailureText([&] { CalcMaxLinkEffectOnCpt(t.data(), nodes, pos); }).find("0 <= iwnd && iwnd < nds.num()"),
                  std::string::npos)
            << pos;
    EXPECT_NE(FailureText([&] { MaxProbsDiff(t.data(), nodes, 3, Spread, 0, 1, nullptr, nullptr); })
                  .find("0 <= iwnd && iwnd < nds.num()"),
              std::string::npos);
    // The child's own position has no rows to compare (it would read past
    // the table).
    EXPECT_FALSE(FailureText([&] { CalcMaxLinkEffectOnCpt(t.data(), nodes, 2); }).empty());
}

TEST_F(LinkEffectTest, MaxProbsDiffStopsAsSoonAsTheAnswerIsKnown) {
    BndList_bn nodes = List({P, C});
    // Lines along P: (0.3, 0.3) and (0.7, 0.7).
    const std::vector<float> flat = {0.3f, 0.7f, 0.3f, 0.7f};
    double lo = 0, hi = 0;
    EXPECT_TRUE(MaxProbsDiff(flat.data(), nodes, 0, Spread, -1, 1e-5, &lo, &hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);
    // Lines along P: spreads 0.2, then 0.4; the walk stops at the first
    // above the bound.
    const std::vector<float> steep = {0.3f, 0.7f, 0.5f, 0.3f};
    EXPECT_FALSE(MaxProbsDiff(steep.data(), nodes, 0, Spread, -1, 1e-5, nullptr, &hi));
    EXPECT_NEAR(hi, 0.2, 1e-6);
    // Below the low bound the smallest is reported and the walk stops.
    EXPECT_FALSE(MaxProbsDiff(steep.data(), nodes, 0, Spread, 0.3, 10, &lo, nullptr));
    EXPECT_NEAR(lo, 0.2, 1e-6);
    // Along the child's own dimension: lines (0.3, 0.7) and (0.5, 0.3).
    EXPECT_TRUE(MaxProbsDiff(steep.data(), nodes, 1, Spread, 0, 1, &lo, &hi));
    EXPECT_NEAR(lo, 0.2, 1e-6);
    EXPECT_NEAR(hi, 0.4, 1e-6);
}

TEST_F(LinkEffectTest, StrongestVariableIsTheFirstOfTheLargest) {
    PotTable_bn one(List({C}));
    one.allocateOrThrow();
    one.data[0] = 0.1f, one.data[1] = 0.9f;
    EXPECT_EQ(one.findStrongestVar(true, Spread), 0);

    // Over (P, Q, C) with equal effects of P and Q: the first wins.
    PotTable_bn tie(List({P, Q, C}));
    tie.allocateOrThrow();
    const float e[8] = {0.5f, 0.5f, 0.3f, 0.7f, 0.3f, 0.7f, 0.1f, 0.9f};
    for (int i = 0; i < 8; ++i) tie.data[i] = e[i];
    EXPECT_EQ(tie.findStrongestVar(true, Spread), 0);
    // Q stronger than P.
    const float f[8] = {0.5f, 0.5f, 0.1f, 0.9f, 0.4f, 0.6f, 0.2f, 0.8f};
    for (int i = 0; i < 8; ++i) tie.data[i] = f[i];
    EXPECT_EQ(tie.findStrongestVar(true, Spread), 1);
    // The child counts only when asked for.
    for (int i = 0; i < 8; ++i) tie.data[i] = i % 2 ? 0.99f : 0.01f;
    EXPECT_EQ(tie.findStrongestVar(true, Spread), 0);
    EXPECT_EQ(tie.findStrongestVar(false, Spread), 2);
    EXPECT_NEAR(tie.calcEffectOfVar(2, Spread), 0.98, 1e-6);

    EXPECT_NE(FailureText([&] { tie.calcEffectOfVar(3, Spread); }).find("0 <= varn && varn < vars.num()"),
              std::string::npos);
}

}  // namespace
