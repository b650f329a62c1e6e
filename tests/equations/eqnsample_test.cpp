// Drawing node values from equations: the corner and block odometers
// against enumeration, discrete draws against their probabilities, real
// draws against the exact distribution (a Kolmogorov-Smirnov test against
// the truncated normal of a reference library), the bounds kept consistent
// while draws raise them, and the failures of hostile nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <boost/math/distributions/normal.hpp>

#include "support/net_fixture.h"
#include "cases/sampling.h"
#include "core/ApiCheck.h"
#include "editing/linkedits.h"
#include "equations/eqnsample.h"
#include "model/exprn.h"
#include "equations/nodecompile.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

class EqnSampleTest : public NetTest {
protected:
    std::unique_ptr<RandGen_hv> gen;

    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        gen = std::make_unique<RandGen_hv>("20261215", false, env);
    }
    void TearDown() override {
        gen.reset();
        NetTest::TearDown();
    }
    // A continuous node with these thresholds (none: without states).
    Bnode_bn* Continuous(const char* name, std::vector<double> thresholds) {
        const int S = thresholds.empty() ? 0 : (int)thresholds.size() - 1;
        Bnode_bn* nd = net->newNode(name, S);
        nd->var.discrete = CONTINUOUS_VAR;
        if (S > 0) {
            nd->var.levels = new double[thresholds.size()];
            std::copy(thresholds.begin(), thresholds.end(), nd->var.levels);
        }
        return nd;
    }
    void Eqn(Bnode_bn* node, const char* text) {
        rept_hv* r = node->setEquation(NewCopy(text), nullptr, 0, REGULAR_CHECK);
        ASSERT_TRUE(r == nullptr || r == NoReq_rept_hv) << text << ": " << Mesg(r);
    }
    // One draw for the node at its parents' values; the result code.
    int Draw(Bnode_bn* node, std::vector<double> parents, double& out) {
        parents.push_back(UndefDbl_hv);
        return RandomSamplePfunc(out, *node, parents.data(), net->eqncontext ? net->eqncontext : GlobalEqnContext_hv,
                                 OUTBOUNDS_ERROR, *gen);
    }
    // Each row's running sums as the kept bounds give them.
    static void ExpectCumsMatchBounds(const Bnode_bn* node) {
        const ProbBound* pb = node->probbound;
        ASSERT_NE(pb, nullptr);
        const int S = pb->numStates;
        const double* th = node->var.levels;
        for (int64_t row = 0; row < pb->numBlocks / S; ++row) {
            double sum = 0;
            for (int i = 0; i < S; ++i) {
                const float b = pb->bounds[row * S + i];
                if (b != ImpossFloat_hv) sum += (th[i + 1] - th[i]) * b;
                EXPECT_NEAR(pb->cums[row * S + i], sum, 1e-5 * (1 + sum)) << "row " << row << " interval " << i;
            }
        }
    }
};

// Corners and blocks run over the product of the entries, last entry
// fastest, and wrap back to the start; each corner's adjacent blocks are
// exactly the blocks whose boxes hold it.
TEST_F(EqnSampleTest, OdometersAgreeWithEnumeration) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* c = Continuous("C", {-1, 0, 2.5, 7});
    Bnode_bn* d = net->newNode("D", 3);
    const BndList_bn list = List({a, c, d});
    const std::vector<int> counts = {2, 4, 3};   // corners per entry
    double values[3];
    std::vector<int> corner = NewCornerStates(list, values);
    std::vector<std::vector<double>> seen;
    bool wrapped = false;
    for (int k = 0; k < 2 * 4 * 3; ++k) {
        ASSERT_FALSE(wrapped) << k;
        const int ia = k / 12, ic = k / 3 % 4, id = k % 3;
        EXPECT_EQ(corner, (std::vector<int>{ia, ic, id}));
        EXPECT_EQ(values[0], ia);
        EXPECT_EQ(values[1], c->var.levels[ic]);
        EXPECT_EQ(values[2], id);
        // The blocks that touch this corner.
        int lo[3], hi[3];
        AdjacentBlocks(corner.data(), list, lo, hi);
        std::set<std::vector<int>> adjacent, holding;
        std::vector<int> b(lo, lo + 3);
        do adjacent.insert(b);
        while (!NextMulti_hv(b.data(), lo, hi, 3));
        double blo[3], bhi[3];
        std::vector<int> block = NewBlockStates(list, blo, bhi);
        int blocks = 0;
        do {
            ++blocks;
            bool holds = true;
            for (int i = 0; i < 3; ++i) holds = holds && blo[i] <= values[i] && values[i] <= bhi[i];
            if (holds) holding.insert(block);
        } while (!NextBlock(block.data(), blo, bhi, list));
        EXPECT_EQ(blocks, 2 * 3 * 3);
        EXPECT_EQ(block, (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(bhi[1], 0);
        EXPECT_EQ(adjacent, holding) << "corner " << k;
        wrapped = NextCorner(corner.data(), values, list);
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(corner, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(values[1], -1);
}

// ---- Discrete nodes ----------------------------------------------------------------------

TEST_F(EqnSampleTest, DiscreteDrawsFollowTheStateProbabilities) {
    Bnode_bn* a = net->newNode("a", 2);
    Bnode_bn* x = net->newNode("x", 3);
    ASSERT_EQ(AddLink_ibn(a, x), nullptr);
    struct Case {
        const char* eqn;
        double parent;
        std::vector<double> probs;   // empty: no value possible (-11)
    } cases[] = {
        {"p (x | a) = 0.3", 0, {1 / 3.0, 1 / 3.0, 1 / 3.0}},
        {"p (x | a) = x == #2 ? 0.6 : (a == #1 ? 0.1 : 0.2)", 1, {0.125, 0.125, 0.75}},
        {"p (x | a) = x == #2 ? 0.6 : (a == #1 ? 0.1 : 0.2)", 0, {0.2, 0.2, 0.6}},
        {"p (x | a) = 0", 0, {}},
    };
    for (const Case& c : cases) {
        Eqn(x, c.eqn);
        const int N = 20000;
        std::vector<int> count(3, 0);
        for (int i = 0; i < N; ++i) {
            double v = -1;
            const int r = Draw(x, {c.parent}, v);
            if (c.probs.empty()) {
                ASSERT_EQ(r, -11) << c.eqn;
                break;
            }
            ASSERT_EQ(r, 0) << c.eqn << LastErrorMesg();
            ASSERT_TRUE(v == 0 || v == 1 || v == 2) << v;
            ++count[(size_t)v];
        }
        for (size_t s = 0; s < c.probs.size(); ++s) {
            const double p = c.probs[s] / (c.probs[0] + c.probs[1] + c.probs[2]);
            EXPECT_NEAR(count[s], N * p, 4 * std::sqrt(N * p * (1 - p))) << c.eqn << " state " << s;
        }
    }
    // Two states of 0.3 each: half and half.
    Bnode_bn* y = net->newNode("y", 2);
    ASSERT_EQ(AddLink_ibn(a, y), nullptr);
    Eqn(y, "p (y | a) = 0.3");
    int ones = 0;
    for (int i = 0; i < 10000; ++i) {
        double v = -1;
        ASSERT_EQ(Draw(y, {1}, v), 0);
        ones += v == 1;
    }
    EXPECT_NEAR(ones, 5000, 4 * 50);
}

TEST_F(EqnSampleTest, DeterministicNodesAreEvaluated) {
    Bnode_bn* a = net->newNode("a", 2);
    Bnode_bn* x = net->newNode("x", 3);
    x->var.levels = new double[3]{10, 20, 30};
    ASSERT_EQ(AddLink_ibn(a, x), nullptr);
    Eqn(x, "x (a) = 20 + 10 * a");
    double v = 0;
    ASSERT_EQ(Draw(x, {0}, v), 0) << LastErrorMesg();
    EXPECT_EQ(v, 20);   // state 1's number
    ASSERT_EQ(Draw(x, {1}, v), 0);
    EXPECT_EQ(v, 30);
    Bnode_bn* r = Continuous("r", {0, 10, 20});
    ASSERT_EQ(AddLink_ibn(a, r), nullptr);
    Eqn(r, "r (a) = 25 * a + 1");
    ASSERT_EQ(Draw(r, {0}, v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(Draw(r, {1}, v), -3);
    EXPECT_EQ(LastErrorNumber(), -2116);
}

// ---- Continuous nodes ------------------------------------------------------------------------

// The largest distance between the sample's distribution and `cdf`.
template <class F>
double KSDistance(std::vector<double> xs, F cdf) {
    std::sort(xs.begin(), xs.end());
    const double n = (double)xs.size();
    double d = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        const double f = cdf(xs[i]);
        d = std::max({d, std::fabs(f - (double)i / n), std::fabs((double)(i + 1) / n - f)});
    }
    return d;
}

// A normal child between finite thresholds draws the normal truncated to
// them, for each parent state; the bounds' running sums stay consistent as
// draws raise them.
TEST_F(EqnSampleTest, NormalChildPassesAKolmogorovSmirnovTest) {
    Bnode_bn* m = net->newNode("m", 2);
    m->var.levels = new double[2]{1, 2.5};
    Bnode_bn* x = Continuous("x", {-1, 0, 0.5, 1.5, 2, 4});
    ASSERT_EQ(AddLink_ibn(m, x), nullptr);
    Eqn(x, "p (x | m) = NormalDist (x, m, 0.8)");
    for (int ms = 0; ms < 2; ++ms) {
        const double mean = ms ? 2.5 : 1;
        boost::math::normal_distribution<double> normal(mean, 0.8);
        const double lo = boost::math::cdf(normal, -1.0), hi = boost::math::cdf(normal, 4.0);
        std::vector<double> xs;
        const int N = 4000;
        for (int i = 0; i < N; ++i) {
            double v = 0;
            ASSERT_EQ(Draw(x, {(double)ms}, v), 0) << LastErrorMesg();
            ASSERT_TRUE(v >= -1 && v < 4) << v;
            xs.push_back(v);
        }
        const double d = KSDistance(xs, [&](double v) { return (boost::math::cdf(normal, v) - lo) / (hi - lo); });
        // The 0.1% critical value of the test is 1.95 / sqrt(N).
        EXPECT_LT(d, 1.95 / std::sqrt((double)N)) << "m state " << ms;
    }
    ExpectCumsMatchBounds(x);
}

// Intervals where the density is zero or bad are never drawn; the others
// are drawn in proportion to their mass.
TEST_F(EqnSampleTest, UniformDensitiesAndHolesAreDrawnInProportion) {
    struct Case {
        const char* eqn;
        std::vector<double> thresholds;
        std::vector<double> mass;   // per interval
    } cases[] = {
        {"p (%s) = UniformDist (%s, 0, 2)", {0, 1, 2}, {0.5, 0.5}},
        {"p (%s) = %s <= 1 ? 0 : 1", {0, 1, 2, 4}, {0, 1 / 3.0, 2 / 3.0}},
        {"p (%s) = %s <= 1 ? NormalDist (%s, 0, -1) : 1", {0, 1, 2, 4}, {0, 1 / 3.0, 2 / 3.0}},
    };
    int k = 0;
    for (const Case& c : cases) {
        Bnode_bn* x = Continuous(("x" + std::to_string(k++)).c_str(), c.thresholds);
        char text[120];
        std::snprintf(text, sizeof text, c.eqn, x->getName(), x->getName(), x->getName());
        Eqn(x, text);
        const int N = 6000;
        std::vector<int> count(c.mass.size(), 0);
        for (int i = 0; i < N; ++i) {
            double v = 0;
            ASSERT_EQ(Draw(x, {}, v), 0) << c.eqn << LastErrorMesg();
            ASSERT_TRUE(v >= c.thresholds.front() && v < c.thresholds.back()) << v;
            const int st = (int)(std::upper_bound(c.thresholds.begin(), c.thresholds.end(), v) - c.thresholds.begin()) - 1;
            ++count[(size_t)st];
        }
        for (size_t s = 0; s < c.mass.size(); ++s)
            EXPECT_NEAR(count[s], N * c.mass[s], 4 * std::sqrt(N * c.mass[s] * (1 - c.mass[s])) + 1e-9)
                << c.eqn << " interval " << s;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// A density positive only inside one block, zero at every corner: the
// search inside the block finds it, and the bound is 1.1 times its peak.
TEST_F(EqnSampleTest, ADensityHiddenInsideABlockIsFound) {
    Bnode_bn* x = Continuous("x", {0, 1, 2});
    Eqn(x, "p (x) = x > 0.4 && x < 0.6 ? 5 : 0");
    for (int i = 0; i < 500; ++i) {
        double v = 0;
        ASSERT_EQ(Draw(x, {}, v), 0) << LastErrorMesg();
        ASSERT_TRUE(v > 0.4 && v < 0.6) << v;
    }
    ASSERT_NE(x->probbound, nullptr);
    EXPECT_EQ(x->probbound->bounds[0], ToFloatClip_hv(1.1 * 5));
    EXPECT_EQ(x->probbound->bounds[1], 0);
    ExpectCumsMatchBounds(x);
}

// Nodes the sampler can't draw for: each a clear error, and no bounds kept,
// so that the next draw tries again.
TEST_F(EqnSampleTest, HostileNodesFailClearly) {
    Bnode_bn* plain = Continuous("plain", {});   // no intervals
    Bnode_bn* x = Continuous("x", {0, 1, 2});
    ASSERT_EQ(AddLink_ibn(plain, x), nullptr);
    Eqn(x, "p (x | plain) = UniformDist (x, 0, 2)");
    double v = 0;
    EXPECT_EQ(Draw(x, {0.5}, v), -3);
    EXPECT_EQ(LastErrorNumber(), -2119);
    EXPECT_NE(LastErrorMesg().find("'plain'"), std::string::npos);
    EXPECT_EQ(x->probbound, nullptr);

    struct Case {
        std::vector<double> thresholds;
    } ends[] = {{{0, 1, InfinityDbl_hv}}, {{NegInfinityDbl_hv, 0, 1}}, {{0, 1, HUGE_VAL}}};
    int k = 0;
    for (const Case& c : ends) {
        Bnode_bn* y = Continuous(("y" + std::to_string(k++)).c_str(), c.thresholds);
        Eqn(y, (std::string("p (") + y->getName() + ") = 0.5").c_str());
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(Draw(y, {}, v), -3);
        EXPECT_EQ(LastErrorNumber(), -2118);
        EXPECT_EQ(y->probbound, nullptr);
    }

    // Parents of 2000 states each: more blocks than can be held, refused
    // before anything is allocated.
    Bnode_bn* z = Continuous("z", {0, 1});
    for (const char* name : {"P1", "P2", "P3"}) ASSERT_EQ(AddLink_ibn(net->newNode(name, 2000), z), nullptr);
    Eqn(z, "p (z | P1, P2, P3) = 1");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(Draw(z, {0, 0, 0}, v), -3);
    EXPECT_EQ(LastErrorNumber(), -2451);
    EXPECT_EQ(z->probbound, nullptr);
}

// A density far above its bounds almost everywhere (infinite at 0) needs
// too many tries: inside an exported call the draw stops with -2117 and
// -13; outside one, without user input, the default answer halts (-4).
TEST_F(EqnSampleTest, TooManyRejectionsStop) {
    Bnode_bn* x = Continuous("x", {0, 0.5, 1});
    Eqn(x, "p (x) = BetaDist (x, 0.5, 2)");
    double v = 0;
    int stopped = 0;
    CurrentAPIFuncName = "GenerateRandomCase_bn";
    for (int i = 0; i < 50 && stopped == 0; ++i) {
        const int r = Draw(x, {}, v);
        ASSERT_TRUE(r == 0 || r == -13) << r;
        if (r == -13) ++stopped;
    }
    CurrentAPIFuncName = nullptr;
    ASSERT_EQ(stopped, 1);
    EXPECT_EQ(LastErrorNumber(), -2117);
    EXPECT_NE(LastErrorMesg().find("value of 'x' with input x="), std::string::npos) << LastErrorMesg();
    ClearErrors_ihv(*env, XXX_ERR, false);
    int halted = 0;
    for (int i = 0; i < 50 && halted == 0; ++i) {
        const int r = Draw(x, {}, v);
        ASSERT_TRUE(r == 0 || r == -4) << r;
        halted += r == -4;
    }
    EXPECT_EQ(halted, 1);
}

// Bounds are dropped whenever the equation changes.
TEST_F(EqnSampleTest, BoundsFollowTheEquation) {
    Bnode_bn* x = Continuous("x", {0, 1, 2});
    Eqn(x, "p (x) = UniformDist (x, 0, 1)");
    double v = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Draw(x, {}, v), 0);
        EXPECT_LT(v, 1);
    }
    ASSERT_NE(x->probbound, nullptr);
    Eqn(x, "p (x) = UniformDist (x, 1, 2)");
    EXPECT_EQ(x->probbound, nullptr);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Draw(x, {}, v), 0);
        EXPECT_GE(v, 1);
    }
}

// Forward sampling of a net draws a node that has only a probabilistic
// equation from it: the real given each parent state follows the
// truncated normal's mean.
TEST_F(EqnSampleTest, ForwardSamplingDrawsFromTheEquation) {
    Bnode_bn* a = net->newNode("a", 2);
    float* prior = new float[2]{0.5f, 0.5f};
    ASSERT_EQ(a->setProbsTable(prior, true, REGULAR_CHECK), nullptr);
    Bnode_bn* x = Continuous("x", {-3, -1, 0, 1, 2, 3, 5});
    ASSERT_EQ(AddLink_ibn(a, x), nullptr);
    Eqn(x, "p (x | a) = NormalDist (x, 2 * a, 1)");
    Bnodes_bn relevant;
    ASSERT_EQ(PrepareForwardSampling(List({x}), relevant), Okay_rept_hv) << LastErrorMesg();
    std::vector<double> sum(2, 0), sq(2, 0), count(2, 0);
    for (int i = 0; i < 4000; ++i) {
        const int64_t label = net->newKlabel();
        for (Bnode_bn* nd : relevant) nd->klabel2 = label;
        SimScratch sc;
        int64_t tries = 0;
        ASSERT_EQ(SimulateNodesReject(relevant, label, 10, *gen, sc, &tries), 0) << LastErrorMesg();
        const int st = a->state39;
        ASSERT_TRUE(st == 0 || st == 1);
        const double v = x->value39;
        ASSERT_TRUE(v >= -3 && v < 5) << v;
        ASSERT_EQ(x->state39, (int)(std::upper_bound(x->var.levels, x->var.levels + 7, v) - x->var.levels) - 1);
        sum[(size_t)st] += v, sq[(size_t)st] += v * v, count[(size_t)st] += 1;
    }
    for (int st = 0; st < 2; ++st) {
        const double lo = -3 - 2.0 * st, hi = 5 - 2.0 * st;   // the ends in standard units
        boost::math::normal_distribution<double> unit;
        const double z = boost::math::cdf(unit, hi) - boost::math::cdf(unit, lo);
        const double mean = 2.0 * st + (boost::math::pdf(unit, lo) - boost::math::pdf(unit, hi)) / z;
        const double n = count[(size_t)st];
        const double m = sum[(size_t)st] / n, var = sq[(size_t)st] / n - m * m;
        EXPECT_NEAR(m, mean, 4 * std::sqrt(var / n)) << "a state " << st;
    }
}

}  // namespace
