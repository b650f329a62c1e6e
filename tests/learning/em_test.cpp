// EM learning: the rule that stops it (scores scripted), one step against a
// hand-written EM on a two-node net, shared tables, nodes that no case
// informs, the random start, and that the score never rises.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "learning/iterative_fixture.h"
#include "editing/setters.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "learning/em.h"
#include "learning/paramtable.h"

namespace {

// An EM learner whose scores come from a script and whose steps are counted.
class ScriptedEM : public EMAlgo {
public:
    // Each call of scoreOf uses up one score, but the last one stays and is repeated, so the
    // script can't run dry. It must hold at least one score before learn or explore is called, as
    // front() on an empty deque is undefined.
    std::deque<double> scores;
    int stepsRun = 0;
    using EMAlgo::EMAlgo;
    double scoreOf(WorkingData&) override {
        const double s = scores.front();
        if (scores.size() > 1) scores.pop_front();
        return s;
    }

protected:
    // Replaces the real step, so the net's tables stay put and the script alone decides when
    // learning ends.
    void step_() override { ++stepsRun; }
};

// Gives each test a compiled net A -> B. The last argument of SetCPT is the experience, which
// times the probabilities makes the prior counts: 3 and 2 for A, and 2.8, 1.2 and 0.8, 3.2 for the
// two rows of B. Tests that add nodes compile the net again.
class EMTest : public IterativeTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr;
    void SetUp() override {
        IterativeTest::SetUp();
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1");
        Link(A, B);
        SetCPT(A, {0.6f, 0.4f}, 5);
        SetCPT(B, {0.7f, 0.3f, 0.2f, 0.8f}, 4);
        CompileNet_bn(net);
    }
};

// What learn returns depends on how it ended. Stopped by the tolerance or by a worse score, it
// gives the number of steps run. Stopped by the limit while still improving, it gives the last
// relative change: from 8 to 7 is -1 / 8 = -0.125. With no step at all it gives the undefined
// value.
TEST_F(EMTest, StoppingRuleOnScriptedScores) {
    const double U = UndefDbl_hv;
    struct Row {
        const char* what;
        int limit;
        double tol;
        std::vector<double> scores;
        // The rows with tolerance 0.125 use numbers that are exact in binary: 10 to 8.75 and 8.75
        // to 7.65625 are both improvements of exactly 0.125. Such a step doesn't stop the
        // learning, yet when it is also the last one allowed, the result is the step count and not
        // the change.
        double result;
        int steps;
    } rows[] = {
        {"improvement falls below the tolerance", 1000, 1e-5, {10, 9, 8.99999999}, 2, 2},
        {"limit reached while improving", 3, 1e-5, {10, 9, 8, 7}, -0.125, 3},
        {"a worse step stops at once", 1000, 1e-5, {10, 11}, 1, 1},
        {"no step allowed", 0, 1e-5, {10}, U, 0},
        {"a score of 0 counts as no improvement", 1000, 1e-5, {0, 0}, 1, 1},
        {"last step exactly at the tolerance", 2, 0.125, {10, 8.75, 7.65625}, 2, 2},
        {"equal to the tolerance is not below it", 3, 0.125, {10, 8.75, 7.65625, 7.6}, 3, 3},
    };
    // The learner needs some data to point to, but its content has no influence here because
    // scoreOf ignores it.
    WorkingData& data = DataOf(List({A, B}), "A B\na0 b0\n");
    for (const Row& row : rows) {
        ScriptedEM em(List({A, B}), List({A, B}));
        em.data = &data;
        em.numberIterations = row.limit;
        em.tolerance = row.tol;
        em.scores.assign(row.scores.begin(), row.scores.end());
        const double got = em.learn();
        if (row.result == U)
            EXPECT_EQ(got, U) << row.what;
        else
            EXPECT_NEAR(got, row.result, 1e-12) << row.what;
        EXPECT_EQ(em.stepsRun, row.steps) << row.what;
    }
}

TEST_F(EMTest, ExploreReturnsTheStepWithTheBestTestScore) {
    WorkingData& data = DataOf(List({A, B}), "A B\na0 b0\n");
    // The start is scored as step 0, so a limit of 3 uses four scores. In {5, 4, 3, 3.5} step 2 is
    // best; in {5, 4, 4, 4} the earliest of the equal scores wins; in {5, 6, 7} no step beats the
    // start, which gives 0.
    struct Row {
        int limit;
        std::vector<double> scores;
        int best;
    } rows[] = {{0, {5}, 0}, {3, {5, 4, 3, 3.5}, 2}, {3, {5, 4, 4, 4}, 1}, {2, {5, 6, 7}, 0}};
    for (const Row& row : rows) {
        ScriptedEM em(List({A, B}), List({A, B}));
        em.data = em.testData = &data;
        em.numberIterations = row.limit;
        em.scores.assign(row.scores.begin(), row.scores.end());
        EXPECT_EQ(em.explore(), row.best);
        EXPECT_EQ(em.stepsRun, row.limit) << "explore runs exactly the limit";
    }
}

// Three EM steps against EM written out by hand for A -> B: each case's
// posterior over (A, B), counted into A's table when A or B is observed and
// into B's only when B is, times the weight, plus the prior and 1e-5.
TEST_F(EMTest, StepsMatchAHandWrittenEM) {
    const char* text = "A B\na0 b0\n* b1\na1 *\na1 b1\n* b0\na0 *\n";
    // The same six cases as the text, in the same order, with -1 for a missing value. The two must
    // be changed together.
    const int cases[][2] = {{0, 0}, {-1, 1}, {1, -1}, {1, 1}, {-1, 0}, {0, -1}};
    const double w = 2.0;
    double thA[2] = {0.6, 0.4}, thB[2][2] = {{0.7, 0.3}, {0.2, 0.8}};
    // Priors are fixed at the starting probabilities times experience and added anew in each step;
    // the counts of one step are not carried into the next.
    const double priorA[2] = {0.6 * 5, 0.4 * 5};
    const double priorB[2][2] = {{0.7 * 4, 0.3 * 4}, {0.2 * 4, 0.8 * 4}};
    WorkingData& data = DataOf(List({A, B}), text, w);
    EMAlgo em(List({A, B}), List({A, B}));
    em.data = &data;
    for (int step = 0; step < 3; ++step) {
        double cA[2] = {0, 0}, cB[2][2] = {{0, 0}, {0, 0}};
        for (const auto& c : cases) {
            double j[2][2], total = 0;
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) {
                    // Pairs that contradict the case get a joint of 0, and dividing by total makes
                    // the rest a posterior. For '* b1' in the first step the joints are 0.6 * 0.3
                    // = 0.18 and 0.4 * 0.8 = 0.32, so the case adds 0.36 to a0 and 0.64 to a1.
                    const bool fits = (c[0] < 0 || c[0] == a) && (c[1] < 0 || c[1] == b);
                    j[a][b] = fits ? thA[a] * thB[a][b] : 0;
                    total += j[a][b];
                }
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) {
                    if (c[0] >= 0 || c[1] >= 0) cA[a] += j[a][b] / total;
                    // With B unobserved the posterior of B given A is just B's current row, so
                    // such a case tells nothing about B's table.
                    if (c[1] >= 0) cB[a][b] += j[a][b] / total;
                }
        }
        std::vector<double> wantA, wantB;
        for (int a = 0; a < 2; ++a) wantA.push_back(cA[a] * w + priorA[a] + 1e-5);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) wantB.push_back(cB[a][b] * w + priorB[a][b] + 1e-5);
        em.doEMStep_();
        // Fatal, because the next step starts from these tables and would only repeat the
        // mismatch.
        ASSERT_TRUE(Near(Counts(A), wantA, 1e-5)) << "step " << step;
        ASSERT_TRUE(Near(Counts(B), wantB, 1e-5)) << "step " << step;
        // The expected probabilities for the next step come from the hand-made counts, not from
        // the net, so the two calculations stay independent.
        thA[0] = wantA[0] / (wantA[0] + wantA[1]);
        thA[1] = 1 - thA[0];
        for (int a = 0; a < 2; ++a) {
            thB[a][0] = wantB[(size_t)a * 2] / (wantB[(size_t)a * 2] + wantB[(size_t)a * 2 + 1]);
            thB[a][1] = 1 - thB[a][0];
        }
    }
    // Three steps have run, yet the expected number is 2 and not 6: the counter covers the latest
    // step.
    EXPECT_EQ(em.jointsSkipped, 2) << "only the cases 'a1 *' and 'a0 *' leave B's table alone";
}

TEST_F(EMTest, FullyObservedDataGivesCountsTimesWeightPlusPrior) {
    // NumCases multiplies a row before the weight does: a0 has 3 + 1 = 4 cases, hence 4 * 0.5 + 3
    // for A. Nothing is missing, so each posterior is 0 or 1 and the starting tables matter just
    // through the prior.
    WorkingData& data = DataOf(List({A, B}), "A B NumCases\na0 b0 3\na0 b1 1\na1 b1 2\n", 0.5);
    EMAlgo em(List({A, B}), List({A, B}));
    em.data = &data;
    em.doEMStep_();
    const double e = 1e-5;
    EXPECT_TRUE(Near(Counts(A), {4 * 0.5 + 3 + e, 2 * 0.5 + 2 + e}));
    EXPECT_TRUE(Near(Counts(B), {3 * 0.5 + 2.8 + e, 1 * 0.5 + 1.2 + e, 0 + 0.8 + e, 2 * 0.5 + 3.2 + e}));
}

TEST_F(EMTest, NodeThatNoCaseInformsKeepsItsPrior) {
    // C hangs below A and is never observed: it has no observed descendant.
    Bnode_bn* C = Node("C", "c0,c1,c2");
    Link(A, C);
    SetCPT(C, {0.2f, 0.3f, 0.5f, 0.6f, 0.3f, 0.1f}, 10);
    CompileNet_bn(net);
    const std::vector<double> before = Counts(C);
    WorkingData& data = DataOf(List({A, B, C}), "A B C\na0 b0 *\n* b1 *\na1 * *\n");
    EMAlgo em(List({A, B, C}), List({A, B, C}));
    em.data = &data;
    em.numberIterations = 5;
    em.learn();
    std::vector<double> want = before;
    // Up to five steps run but 1e-5 is expected once, since each step begins again from the prior
    // instead of adding to the last result.
    for (double& x : want) x += 1e-5;
    EXPECT_TRUE(Near(Counts(C), want, 1e-6));
    EXPECT_EQ(em.jointsSkipped, 3 + 1) << "C's table is left alone by every case, B's by 'a1 * *'";
}

TEST_F(EMTest, NodesSharingATableEndIdenticalWithHalfTheTotal) {
    Bnode_bn* X1 = Node("X1", "x0,x1");
    Bnode_bn* X2 = Node("X2", "x0,x1");
    Link(A, X1);
    Link(A, X2);
    SetCPT(X1, {0.5f, 0.5f, 0.1f, 0.9f}, 2);
    SetCPT(X2, {0.7f, 0.3f, 0.4f, 0.6f}, 4);
    // The same CPT_ID on both nodes is what makes them share a table; their starting tables and
    // experiences differ on purpose, so that the merging shows.
    X1->setUserField("CPT_ID", "s", 1);
    X2->setUserField("CPT_ID", "s", 1);
    CompileNet_bn(net);
    WorkingData& data = DataOf(List({A, X1, X2}), "A X1 X2\na0 x0 x1\na1 x1 x1\na0 x0 x0\n");
    EMAlgo em(List({A, X1, X2}), List({A, X1, X2}));
    em.data = &data;
    em.doEMStep_();
    // Both nodes' counts, both priors and 1e-5, halved.
    const std::vector<double> obs = {3, 1, 0, 2};       // (x0, x1) given a0, then given a1
    const std::vector<double> prior = {1 + 2.8, 1 + 1.2, 0.2 + 1.6, 1.8 + 2.4};
    std::vector<double> want;
    // 1e-5 goes in once for the pair, not once for each node. The first entry is (3 + 3.8 + 1e-5)
    // / 2 = 3.400005.
    for (size_t i = 0; i < 4; ++i) want.push_back((obs[i] + prior[i] + 1e-5) / 2);
    EXPECT_TRUE(Near(Counts(X1), want));
    EXPECT_EQ(Counts(X1), Counts(X2));
}

TEST_F(EMTest, RandomStartRepeatsWithTheSameGeneratorState) {
    Bnode_bn* C = Node("C", "c0,c1,c2");
    Link(A, C);
    auto startOnce = [&](const char* seed) {
        // C's table is wiped and set up again as undefined on each call, because initCPTs leaves a
        // table that already holds values alone; without this the second call would just return
        // the first one's numbers.
        DeleteNodeTables_bn(C);
        BndList_bn list = List({C});
        StartReviseCPTs(list, FILL_UNDEFINED);
        EXPECT_EQ(C->rel.probs->data[0], UndefFloat_hv);
        RandGen_hv* gen = NewRandGen(seed, env, false);
        // B is on the list too, though its table is filled, so that the check at the end can show
        // it was passed over.
        EMAlgo em(List({A, B, C}), List({A, B, C}));
        em.initCPTs(*gen);
        DeleteRandGen(gen);
        return Probs(C);
    };
    const std::vector<double> first = startOnce("7"), again = startOnce("7"), other = startOnce("8");
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // Limited rows with 0.7: every entry at least 0.7 / (3 entries of at most 1).
    for (double p : first) EXPECT_GE(p, 0.7 / 3 - 1e-6);
    // Tables that hold values are left as they were.
    EXPECT_TRUE(Near(Probs(B), {0.7, 0.3, 0.2, 0.8}));
}

TEST_F(EMTest, ZeroLimitLeavesTheStartAndExploreGivesZero) {
    WorkingData& data = DataOf(List({A, B}), "A B\na0 b0\n* b1\n");
    EMAlgo em(List({A, B}), List({A, B}));
    const std::string before = Text();
    em.data = em.testData = &data;
    em.numberIterations = 0;
    EXPECT_EQ(em.learn(), UndefDbl_hv);
    EXPECT_EQ(em.explore(), 0);
    EXPECT_EQ(Text(), before);
}

// EM never makes the score worse (beyond float rounding of the tables), and
// ends with the case nodes' findings retracted.
TEST_F(EMTest, ScoreNeverRisesAndFindingsAreRetracted) {
    WorkingData& data = DataOf(List({A, B}), "A B\na0 b0\n* b1\na1 *\na1 b1\n* b0\na0 *\n* b1\n");
    EMAlgo em(List({A, B}), List({A, B}));
    em.data = &data;
    // One step per learn call lets the score be checked between steps, and each call continues
    // from the tables the previous one left.
    em.numberIterations = 1;
    em.tolerance = 0;
    double previous = CalcMeanNegLogLikeli(data, *net, nullptr);
    for (int i = 0; i < 20; ++i) {
        em.learn();
        const double now = CalcMeanNegLogLikeli(data, *net, nullptr);
        EXPECT_LE(now, previous * (1 + 1e-6)) << "step " << i;
        previous = now;
    }
    EXPECT_EQ(GetNodeFinding_bn(A), UNDEF_STATE);
    EXPECT_EQ(GetNodeFinding_bn(B), UNDEF_STATE);
}

}  // namespace
