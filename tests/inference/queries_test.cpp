// Belief and value queries: beliefs without propagation, expected value,
// deviation, median, central interval and entropy over given and stored
// distributions, and the checks of the query functions.
#include <cmath>
#include <string>

#include "inference/findings_fixture.h"
#include "foundation/ProbUtils.h"
#include "inference/queries.h"

namespace {

// Fixture for the query tests. It starts each test with an empty error list and puts back the one
// global preference that a test here changes. A test that provokes an error must take or clear it
// before the next check, or that check would see the old error.
class QueriesTest : public FindingsTest {
protected:
    void SetUp() override {
        FindingsTest::SetUp();
        // This preference is global and outlives a test, so its value is saved here and restored
        // in TearDown, even when a test stops early at a failed ASSERT.
        savedUnbounded = Calc_expected_value_even_if_unbounded_range_pref;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        Calc_expected_value_even_if_unbounded_range_pref = savedUnbounded;
        FindingsTest::TearDown();
    }
    // Reads the number of the last error, then clears the errors, so that each call reports only
    // what happened since the one before. The tests take 0 to mean that there was none.
    int TakeError() {
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
    bool savedUnbounded = true;
};

TEST_F(QueriesTest, BeliefsOfAUtilityNodeAreRefused) {
    Bnode_bn* u = Node("U", 0);
    ASSERT_EQ(u->setKind(UTILITY_NODE, REGULAR_CHECK), Okay_rept_hv);
    Bnode_bn* d = Node("D", 2);
    ASSERT_EQ(d->setKind(UTILITY_NODE, NO_CHECK), Okay_rept_hv);
    EXPECT_EQ(GetNodeBeliefs_bn(d), BelvecXXX);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2364);
    EXPECT_EQ(Mesg(r), "'D' is a utility >-node, but can only get beliefs of a >-nature_node or >-decision_node");
    ClearErrors_ihv(*env, XXX_ERR, false);
    int n = 5;
    // With no node there is no number of states to give, so the count is overwritten with -1
    // rather than keeping its earlier 5.
    EXPECT_EQ(GetNodeBeliefs2_bn(nullptr, &n), BelvecXXX);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(TakeError(), -5105);
}

TEST_F(QueriesTest, AStateFindingIsCertainWithoutPropagation) {
    Bnode_bn* a = Node("A", 3);
    Bnode_bn* b = Node("B", 2);
    Link(a, b);
    EnterFinding_bn(a, 1);
    ASSERT_EQ(TakeError(), 0);
    // The net was never compiled, so there is no junction tree: the belief of A has to come from
    // the finding alone. State 1 of 3 gives (0, 1, 0). B has no finding, so it stays not updated.
    EXPECT_EQ(net->junc_step, JS_NONE);
    EXPECT_TRUE(IsBeliefUpdated_bn(a));
    EXPECT_FALSE(IsBeliefUpdated_bn(b));
    int n = 0;
    const float* bel = GetNodeBeliefs2_bn(a, &n);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(bel[0], 0);
    EXPECT_EQ(bel[1], 1);
    EXPECT_EQ(bel[2], 0);
    EXPECT_EQ(GetNodeEntropy(*a, BELIEFS_VALID_ONLY, nullptr), 0);
}

TEST_F(QueriesTest, AContinuousFindingIsItsOwnValue) {
    Bnode_bn* c = Continuous("C", {0, 10, 20});
    EnterNodeValue_bn(c, 3.5);
    ASSERT_EQ(TakeError(), 0);
    double sd = -1, w = -1;
    // The finding is a point inside the first interval, not the interval itself: the mean is 3.5,
    // not the midpoint 5, and both the deviation and the width of the central interval are 0.
    EXPECT_EQ(GetNodeExpectedValue_bn(c, &sd, nullptr, nullptr), 3.5);
    EXPECT_EQ(sd, 0);
    double q = -1;
    EXPECT_EQ(GetNodeMedianValue_bn(c, &q, &w, 0.5), 3.5);
    EXPECT_EQ(q, 3.5);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(GetNodeEntropy(*c, BELIEFS_UPDATE, nullptr), 0);
}

TEST_F(QueriesTest, ContinuousDistributionOverFiniteThresholds) {
    Bnode_bn* c = Continuous("C", {0, 10, 20});
    const float p[2] = {0.5f, 0.5f};
    double sd = 0;
    // Probability is spread evenly within each interval. The means are 5 and 15, so the expected
    // value is 0.5*5 + 0.5*15 = 10. The variance is 25 between the intervals plus 10*10/12 within
    // them, which is 100/3.
    EXPECT_DOUBLE_EQ(GetNodeExpectedValue_ibn(*c, &sd, BELIEFS_UPDATE, p), 10);
    EXPECT_NEAR(sd, std::sqrt(100.0 / 3), 1e-9);
    double width = 0, low = 0;
    // A central mass of 0.5 leaves 0.25 in each tail. The 0.25 point lies halfway through the
    // first interval, at 5, and the 0.75 point halfway through the second, at 15, so the width is
    // 10.
    EXPECT_DOUBLE_EQ(GetNodeMedianValue_ibn(*c, &width, &low, 0.5, BELIEFS_UPDATE, p), 10);
    EXPECT_DOUBLE_EQ(low, 5);
    EXPECT_DOUBLE_EQ(width, 10);
    // Without interval outputs the median comes straight away.
    EXPECT_DOUBLE_EQ(GetNodeMedianValue_ibn(*c, nullptr, nullptr, 0.5, BELIEFS_UPDATE, p), 10);
}

TEST_F(QueriesTest, UnboundedEndsTakeTheWidthOfTheirNeighbours) {
    Bnode_bn* c = Continuous("C", {NegInfinityDbl_hv, 0, 10, InfinityDbl_hv});
    const float p[3] = {0.25f, 0.5f, 0.25f};
    // As thresholds -10, 0, 10, 20: means -5, 5, 15.
    EXPECT_DOUBLE_EQ(GetNodeExpectedValue_ibn(*c, nullptr, BELIEFS_UPDATE, p), 5);
    double width = 0, low = 0;
    // A mass of 1 asks for the whole range, which shows the two substituted end thresholds
    // directly: low is -10 and low + width is 20.
    GetNodeMedianValue_ibn(*c, &width, &low, 1, BELIEFS_UPDATE, p);
    EXPECT_DOUBLE_EQ(low, -10);
    EXPECT_DOUBLE_EQ(low + width, 20);
    Calc_expected_value_even_if_unbounded_range_pref = false;
    // With the preference off, an infinite end makes both results undefined. That holds for the
    // median too, although the 0.5 point falls in the bounded middle interval.
    EXPECT_EQ(GetNodeExpectedValue_ibn(*c, nullptr, BELIEFS_UPDATE, p), UndefDbl_hv);
    EXPECT_EQ(GetNodeMedianValue_ibn(*c, nullptr, nullptr, 0.5, BELIEFS_UPDATE, p), UndefDbl_hv);
}

TEST_F(QueriesTest, DiscreteMediansByLevelAndMeasure) {
    Bnode_bn* d = Node("D", 3);
    const double levels[] = {1, 2, 3};
    d->var.setLevels(levels, 3);
    const float p[3] = {0.2f, 0.3f, 0.5f};
    // After the second state the sum is 0.5, which is not above 0.5.
    EXPECT_EQ(GetNodeMedianValue_ibn(*d, nullptr, nullptr, 0, BELIEFS_UPDATE, p), 3);
    double mean = GetNodeExpectedValue_ibn(*d, nullptr, BELIEFS_UPDATE, p);
    EXPECT_NEAR(mean, 0.2 + 0.6 + 1.5, 1e-6);
    // States of a nominal node have no order, so a median has no meaning, even though the levels
    // and probabilities are unchanged.
    d->var.measure = NOMINAL_MEASURE;
    EXPECT_EQ(GetNodeMedianValue_ibn(*d, nullptr, nullptr, 0, BELIEFS_UPDATE, p), UndefDbl_hv);
}

TEST_F(QueriesTest, TheCentralIntervalNeverComesFromTheUndefinedValue) {
    Bnode_bn* d = Node("D", 3);
    // Sums to just under 1: the walk ends before passing (1 + mass) / 2.
    const float p[3] = {0.2f, 0.3f, 0.49999f};
    double width = 0, low = 0;
    // The upper target is (1 + 1) / 2 = 1, but the sum stops at 0.99999, so the upper end must
    // fall back to the last state. No levels are set, so the state numbers serve as values: 0 to
    // 2, width 2.
    EXPECT_EQ(GetNodeMedianValue_ibn(*d, &width, &low, 1, BELIEFS_UPDATE, p), 2);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(width, 2);
    Bnode_bn* c = Continuous("C", {0, 10, 20, 30});
    // The last interval has probability 0, so the upper end falls back to 20, where the
    // probability ends, and not to the last threshold 30.
    const float q[3] = {0.5f, 0.49999f, 0};
    GetNodeMedianValue_ibn(*c, &width, &low, 1, BELIEFS_UPDATE, q);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(width, 20);
}

TEST_F(QueriesTest, EntropyInBits) {
    Bnode_bn* d = Node("D", 2);
    const float half[2] = {0.5f, 0.5f}, sure[2] = {1, 0};
    EXPECT_DOUBLE_EQ(GetNodeEntropy(*d, BELIEFS_UPDATE, half), 1);
    const double zero = GetNodeEntropy(*d, BELIEFS_UPDATE, sure);
    EXPECT_EQ(zero, 0);
    // Negating a zero sum would give -0.0, which compares equal to 0 and so passes the check
    // above; only the sign bit tells the two apart.
    EXPECT_FALSE(std::signbit(zero));
}

// The same stored beliefs are asked for under different modes. BELIEFS_VALID_ONLY refuses them
// while beliefsValid is 0, whereas BELIEFS_STORED takes them as they are: 0*0.25 + 1*0.75 = 0.75,
// with state numbers as values.
TEST_F(QueriesTest, ValueQueriesByMode) {
    Bnode_bn* d = Node("D", 2);
    d->beliefs = Vec({0.25f, 0.75f});
    d->beliefsValid = 0;
    EXPECT_EQ(GetNodeExpectedValue_ibn(*d, nullptr, BELIEFS_VALID_ONLY, nullptr), UndefDbl_hv);
    EXPECT_DOUBLE_EQ(GetNodeExpectedValue_ibn(*d, nullptr, BELIEFS_STORED, nullptr), 0.75);
    d->beliefsValid = 2;
    EXPECT_DOUBLE_EQ(GetNodeExpectedValue_ibn(*d, nullptr, BELIEFS_VALID_ONLY, nullptr), 0.75);
    // In this mode beliefs are maxima scaled so that the largest is 1, not a distribution that
    // sums to 1, so no mean or entropy can be taken from them, even when they are stored and
    // valid.
    net->mpeMode = true;
    EXPECT_EQ(GetNodeExpectedValue_ibn(*d, nullptr, BELIEFS_STORED, nullptr), UndefDbl_hv);
    EXPECT_EQ(GetNodeEntropy(*d, BELIEFS_STORED, nullptr), UndefDbl_hv);
    net->mpeMode = false;
}

TEST_F(QueriesTest, ChecksOfTheValueFunctions) {
    Bnode_bn* d = Node("D", 2);
    double x = 0, sd = 7;
    // The third and fourth pointers are reserved and must be null; each has its own error number.
    // The deviation starts at 7 to show that a refused call overwrites it with the undefined
    // value.
    EXPECT_EQ(GetNodeExpectedValue_bn(d, &sd, &x, nullptr), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5613);
    EXPECT_EQ(sd, UndefDbl_hv);
    // The reserved arguments are checked before the node.
    EXPECT_EQ(GetNodeExpectedValue_bn(nullptr, nullptr, nullptr, &x), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5614);
    // NAN is in the list because every ordered comparison with it is false: a check written as q <
    // 0 or q > 1 would let it through.
    for (double q : {-0.1, 1.5, (double)NAN}) {
        EXPECT_EQ(GetNodeMedianValue_bn(d, nullptr, nullptr, q), UndefDbl_hv);
        EXPECT_EQ(TakeError(), -5270);
    }
    Bnode_bn* decn = Node("Decide", 2);
    ASSERT_EQ(decn->setKind(DECISION_NODE, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(GetNodeExpectedValue_bn(decn, nullptr, nullptr, nullptr), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5271);
    EXPECT_EQ(GetNodeMedianValue_bn(decn, nullptr, nullptr, 0.5), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5272);
}

TEST_F(QueriesTest, QuantilesOfTheMedianFunction) {
    Bnode_bn* c = Continuous("C", {0, 10, 20});
    c->beliefs = Vec({0.5f, 0.5f});
    c->beliefsValid = 2;
    double q = 0, w = 0;
    // The last argument here is a quantile, not the central mass that the _ibn form takes, and the
    // outputs come in the other order: quantile, then width. The return value stays the median,
    // 10, whichever quantile is asked for. For 0.25 the quantile is 5, and the interval from 5 to
    // 15 has width 10.
    EXPECT_DOUBLE_EQ(GetNodeMedianValue_bn(c, &q, &w, 0.25), 10);
    EXPECT_DOUBLE_EQ(q, 5);
    EXPECT_DOUBLE_EQ(w, 10);
    EXPECT_DOUBLE_EQ(GetNodeMedianValue_bn(c, &q, &w, 0.75), 10);
    EXPECT_DOUBLE_EQ(q, 15);
}

TEST_F(QueriesTest, ExpectedUtilitiesNeedEarlierDecisionsDecided) {
    Bnode_bn* d = Node("D", 2);
    Bnode_bn* u = Node("U", 0);
    ASSERT_EQ(d->setKind(DECISION_NODE, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(u->setKind(UTILITY_NODE, REGULAR_CHECK), Okay_rept_hv);
    Link(d, u);
    Bnode_bn* nature = Node("N", 2);
    EXPECT_EQ(GetNodeExpectedUtils_bn(nature), BelvecXXX);
    EXPECT_EQ(TakeError(), -2365);
    EXPECT_EQ(GetNodeExpectedUtils_bn(u), BelvecXXX);
    // The _ibn form hands its report back through the argument, so the text, which names the
    // undecided decision D, can be checked as well as the number.
    rept_hv* r = nullptr;
    (void)GetNodeExpectedUtils_ibn(*u, &r);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2366);
    EXPECT_EQ(Mesg(r), "can't get the expected utilities of >-node 'U', because it has a previous decision (ie, ancestor "
                       "node or missing link in decision sequence) 'D' without a definite finding");
}

TEST_F(QueriesTest, FindingsProbabilityWithoutFindingsIsOne) {
    Node("A", 2);
    // The net is not compiled here: with no findings the answer is 1 without any propagation.
    EXPECT_EQ(FindingsProbability_bn(net), 1);
    EXPECT_EQ(GetFindingsProbab_bn(net), 1);
    // A probability can't be negative, so -1 marks failure apart from a true 0.
    EXPECT_EQ(GetFindingsProbab_bn(nullptr), -1);
    EXPECT_EQ(TakeError(), -5104);
}

TEST_F(QueriesTest, MostProbableConfigNeedsTheNetsOwnList) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Link(a, b);
    int states[2] = {-9, -9};
    // The list holds both nodes of the net, but in reverse order, and is refused. The -9 entries
    // show that no state was written, and mpeMode must not be left on by the refused call.
    MostProbableConfig_ibn(List({b, a}), states, 0);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2350);
    EXPECT_EQ(Mesg(r), "with this version of >-Jovira, >-Bnodes passed must be >-GetNetNodes2_bn(net,NULL), but it isn't");
    EXPECT_EQ(states[0], -9);
    EXPECT_FALSE(net->mpeMode);
    MostProbableConfig_ibn(BndList_bn(), states, 0);   // nothing to do
    EXPECT_EQ(states[0], -9);
}

// A finding that contradicts a deterministic root, or a state of probability
// 0, in one part of the net, entered with automatic updating off: a query
// of a node in another part (whose belief no finding reached) fails as the
// same query of a fresh copy read from the net's text does, and succeeds
// again once the finding is retracted.
TEST_F(QueriesTest, AnImpossibleFindingElsewhereFailsEveryQueryAsInAFreshCopy) {
    struct Case {
        const char* what;
        int error;
    } cases[] = {{"function table", -2437}, {"zero probability", -2078}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        net_bn* n = NewNet_bn("Parts", env);
        node_bn* r = NewNode_bn("R", 3, n);
        node_bn* x = NewNode_bn("X", 2, n);
        node_bn* y = NewNode_bn("Y", 2, n);
        AddLink_bn(x, y);
        // R has no link to X or Y. In the first case its function always gives state 0, so a
        // finding of state 2 contradicts the function; in the second, state 2 merely has
        // probability 0. The two give different error numbers.
        if (k.error == -2437) {
            SetNodeFuncState_bn(r, nullptr, 0);
        } else {
            const float pr[] = {0.5f, 0.5f, 0};
            SetNodeProbs_bn(r, nullptr, pr);
        }
        const float px[] = {0.3f, 0.7f}, py[] = {0.9f, 0.1f, 0.2f, 0.8f};
        SetNodeProbs_bn(x, nullptr, px);
        SetNodeProbs_bn(y, nullptr, py);
        SetNetAutoUpdate_bn(n, 0);
        CompileNet_bn(n);
        // This query makes the belief of Y valid before the finding exists. Since R can't reach Y,
        // that belief stays numerically right, and a query that simply returned it would miss the
        // inconsistency.
        ASSERT_NE(GetNodeBeliefs_bn(y), nullptr);
        ASSERT_EQ(TakeError(), 0);
        EnterFinding_bn(r, 2);
        ASSERT_EQ(TakeError(), 0) << "accepted: automatic updating is off";
        // The fresh copy.
        stream_hv* out = NewMemoryStream_hv("parts.dne", env, nullptr);
        WriteNet_bn(n, out);
        long long length = 0;
        const char* text = GetStreamContents_hv(out, &length);
        stream_hv* in = NewMemoryStream_hv("parts.dne", env, nullptr);
        SetStreamContents_hv(in, text, length, 1);
        DeleteStream_hv(out);
        net_bn* fresh = ReadNet_bn(in, 0);
        DeleteStream_hv(in);
        ASSERT_NE(fresh, nullptr);
        // Updating is turned off in the copy too, so that compiling it raises no error and the
        // failure appears at the query, as in the edited net.
        SetNetAutoUpdate_bn(fresh, 0);
        CompileNet_bn(fresh);
        ASSERT_EQ(TakeError(), 0);
        for (net_bn* m : {n, fresh}) {
            SCOPED_TRACE(m == n ? "edited" : "fresh");
            (void)GetNodeBeliefs_bn(GetNodeNamed_bn("Y", m));
            EXPECT_EQ(TakeError(), k.error);
            (void)GetNodeBeliefs_bn(GetNodeNamed_bn("X", m));
            // X is asked after the error from Y was taken, so the failure has to be reported again
            // for each query, not just once.
            EXPECT_EQ(TakeError(), k.error);
            // Retracting the only finding must clear the failed state: Y is then back to 0.3*0.9 +
            // 0.7*0.2 = 0.41 for its first state, with no error.
            RetractNodeFindings_bn(GetNodeNamed_bn("R", m));
            const float* b = GetNodeBeliefs_bn(GetNodeNamed_bn("Y", m));
            ASSERT_NE(b, nullptr);
            EXPECT_NEAR(b[0], 0.3 * 0.9 + 0.7 * 0.2, 1e-6);
            EXPECT_EQ(TakeError(), 0);
        }
        // Both nets were made in this test, apart from the fixture's own net, so they are deleted
        // here at the end of each case.
        DeleteNet_bn(fresh);
        DeleteNet_bn(n);
    }
}

}  // namespace
