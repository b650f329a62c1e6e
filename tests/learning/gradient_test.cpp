// Gradient-ascent learning: the bracket and Brent's method on functions of
// one variable with known minima, the line search leaving the nodes at its
// best point, restarts of the direction, and learning that reaches the
// maximum-likelihood score worked out by counting.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "learning/iterative_fixture.h"
#include "foundation/numparse.h"
#include "learning/gradient.h"
#include "learning/paramtable.h"

namespace {

// A function of t alone, counting its evaluations.
class Curve : public LineFunction {
public:
    std::function<double(double)> f;
    Curve(Bnet_bn& net, const BndList_bn& nodes, std::function<double(double)> fn)
        : LineFunction(net, nodes), f(std::move(fn)) {}

protected:
    double valueAt_(double t) override { return f(t); }
};

class GradientTest : public IterativeTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr;
    void SetUp() override {
        IterativeTest::SetUp();
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1,b2");
        Link(A, B);
        SetCPT(A, {0.5f, 0.5f}, 1);
        SetCPT(B, {0.2f, 0.3f, 0.5f, 0.6f, 0.3f, 0.1f}, 1);
        CompileNet_bn(net);
    }
};

TEST_F(GradientTest, CheckForZeroKeepsTheSign) {
    const double rows[][2] = {{0, 1e-20},     {-1e-30, -1e-20}, {0.5, 0.5},
                              {1e-30, 1e-20}, {-0.5, -0.5},     {-1e-20, -1e-20}};
    for (const auto& r : rows) EXPECT_EQ(Bracket::checkForZero(r[0]), r[1]) << r[0];
}

TEST_F(GradientTest, SearchFindsTheMinimumOnEitherSide) {
    struct Row {
        const char* what;
        std::function<double(double)> f;
        double xmin;
    } rows[] = {
        {"ahead of the start", [](double t) { return 1 + (t - 0.37) * (t - 0.37); }, 0.37},
        {"behind the start: the points are swapped", [](double t) { return 2 + (t + 1) * (t + 1); }, -1},
        {"far ahead", [](double t) { return 5 + std::pow(t - 40, 2) / 100; }, 40},
        {"not a parabola", [](double t) { return 3 + std::cosh(t - 0.8); }, 0.8},
    };
    for (const Row& row : rows) {
        Curve fn(*net, net->nodes, row.f);
        Bracket br(fn, 0, 0.1);
        EXPECT_LE(br.fb, br.fa) << row.what;
        EXPECT_LE(br.fb, br.fc) << row.what;
        EXPECT_GT((br.b - br.a) * (br.c - br.b), 0) << row.what << ": b lies between a and c";
        LineSearch search;
        search.search(fn, 0, 0.1, nullptr);
        // Brent stops once the values at x and w differ by 1e-4 relative:
        // the point is then within the square root of that of the minimum.
        EXPECT_NEAR(search.xmin, row.xmin, 0.03 * (1 + std::fabs(row.xmin))) << row.what;
        EXPECT_EQ(search.fmin, row.f(search.xmin)) << row.what;
        EXPECT_LT(search.steps, 100) << row.what;
    }
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(GradientTest, EndlessDescentStopsBracketingAfterAHundredSteps) {
    Curve fn(*net, net->nodes, [](double t) { return -t; });
    Bracket br(fn, 0, 0.1);
    EXPECT_EQ(br.extensions, 100);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2631);
    EXPECT_EQ(Mesg(r), "too many iterations in bracket");
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The search goes on from the last points.
    LineSearch search;
    search.search(fn, 0, 0.1, nullptr);
    EXPECT_GE(search.xmin, br.b);
    EXPECT_LT(fn.bestValue, -1e6) << "the lowest value met is kept";
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(GradientTest, StepSizeNeverFallsBelowItsFloor) {
    LineSearch s;
    s.a = -1, s.b = 1, s.x = 0.5, s.w = 0.5 + 1e-12, s.v = 0.5 - 1e-12;
    s.fx = 1, s.fw = 2, s.fv = 3, s.e = 1, s.d = 1;
    const double tol1 = 0.5 * 1e-4 + 1e-10;
    for (int i = 0; i < 20; ++i) {
        const double d = s.findStepSize();
        ASSERT_GE(std::fabs(d), tol1 * (1 - 1e-6)) << i;
        s.x += d * 1e-9;   // a point that hardly moves
    }
    s.fw = s.fx;   // converged: the values at x and w agree
    EXPECT_EQ(s.findStepSize(), 0);
}

// The line search leaves the nodes at the lowest score it met, also when the
// last point it tried was worse; and over learning the score never rises.
TEST_F(GradientTest, LineSearchInstallsItsBestPoint) {
    WorkingData& data = DataOf(List({A, B}), "A B\na0 b0\na0 b0\na1 b2\n* b1\na1 *\na0 b2\n");
    GradientAscent ga(List({A, B}), List({A, B}));
    ga.data = &data;
    GradientTables G(List({A, B})), D(List({A, B}));
    double gg = 0;
    ga.initializeGradient(D, G, &gg);
    ASSERT_GT(gg, 0);
    double previous = CalcMeanNegLogLikeli(data, *net, nullptr);
    for (int i = 0; i < 6; ++i) {
        ga.lineSearch(D, nullptr);
        const double now = CalcMeanNegLogLikeli(data, *net, nullptr);
        EXPECT_NEAR(now, ga.lastSearchBest, 1e-6 * now) << i;
        EXPECT_LE(now, previous * (1 + 1e-6)) << i;
        previous = now;
        ga.computeDirection(D, G, &gg, i, nullptr);
    }
}

// Brent's last probe beside the minimum is worse than the point it probes
// from: the search moves back to its best point before it returns.
TEST_F(GradientTest, SearchEndsAtItsBestPointAfterAWorseLastTrial) {
    Curve fn(*net, net->nodes, [](double t) { return 1 + (t - 0.37) * (t - 0.37); });
    const double best = SearchAndKeepBest(fn, nullptr);
    EXPECT_GT(fn.lastTrialValue, best) << "the fixture's last trial should be worse";
    EXPECT_EQ(best, fn.bestValue);
    EXPECT_EQ(fn.lastPoint, fn.bestPoint);
    EXPECT_EQ(fn.f(fn.lastPoint), best);
}

TEST_F(GradientTest, RestartPeriodOfOneKeepsThePlainGradient) {
    WorkingData& data = DataOf(List({A, B}), "A B\na0 b0\na1 b2\n* b1\n");
    GradientAscent ga(List({A, B}), List({A, B}));
    ga.data = &data;
    GradientTables G(List({A, B})), D(List({A, B}));
    double gg = 0;
    ga.initializeGradient(D, G, &gg);
    ga.lineSearch(D, nullptr);
    ga.restartPeriod = 1;
    ga.computeDirection(D, G, &gg, 0, nullptr);
    EXPECT_EQ(D.print(), G.print());
    EXPECT_NEAR(gg, G.dotProduct(G), 1e-15);
    // A longer period restarts at its last step.
    ga.restartPeriod = 100;
    ga.lineSearch(D, nullptr);
    ga.computeDirection(D, G, &gg, 99, nullptr);
    EXPECT_EQ(D.print(), G.print());
}

TEST_F(GradientTest, NoCasesMeansAZeroGradient) {
    WorkingData& data = DataOf(List({A, B}), "A B\n");
    const std::string before = Text();
    GradientAscent ga(List({A, B}), List({A, B}));
    ga.data = &data;
    ga.numberIterations = 50;
    env->consoleOutputMode = 1;
    env->messageOutputMode = 1;
    StartOutput();
    const double r = ga.learn();
    EXPECT_EQ(Output(), "Gradient is zero.\n");
    EXPECT_EQ(r, UndefDbl_hv);
    EXPECT_EQ(Text(), before);
    ga.numberIterations = 0;
    ga.data = &DataOf(List({A, B}), "A B\na0 b1\n");
    EXPECT_EQ(ga.learn(), UndefDbl_hv);
    EXPECT_EQ(Text(), before) << "a limit of 0 moves nothing";
}

// With complete data the best score is the one of the counted frequencies:
// -sum over families of n(x, u) ln(n(x, u) / n(u)), divided by the cases.
TEST_F(GradientTest, LearningReachesTheMaximumLikelihoodScore) {
    const char* text = "A B\na0 b0\na0 b0\na0 b1\na0 b2\na1 b2\na1 b0\na1 b1\na0 b0\na1 b2\n";
    const double nA[2] = {5, 4};
    const double nAB[2][3] = {{3, 1, 1}, {1, 1, 2}};
    double best = 0;
    for (int a = 0; a < 2; ++a) {
        best -= nA[a] * std::log(nA[a] / 9);
        for (int b = 0; b < 3; ++b)
            if (nAB[a][b] > 0) best -= nAB[a][b] * std::log(nAB[a][b] / nA[a]);
    }
    best /= 9;
    WorkingData& data = DataOf(List({A, B}), text);
    GradientAscent ga(List({A, B}), List({A, B}));
    ga.data = &data;
    ga.numberIterations = 200;
    ga.tolerance = 1e-9;
    double previous = CalcMeanNegLogLikeli(data, *net, nullptr);
    ga.learn();
    const double got = CalcMeanNegLogLikeli(data, *net, nullptr);
    EXPECT_LT(got, previous);
    EXPECT_NEAR(got, best, 2e-3 * best);
    EXPECT_GE(got, best * (1 - 1e-6));
    EXPECT_TRUE(Near(Probs(A), {5.0 / 9, 4.0 / 9}, 2e-2));
    EXPECT_EQ(GetNodeFinding_bn(A), UNDEF_STATE);
}

}  // namespace
