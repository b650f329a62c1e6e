// The simplex maximiser: maxima of smooth functions against a grid search,
// a density that is zero at every corner of its box, trials outside the box
// never evaluated, the evaluation count and budget, and the equation
// objective against the equation evaluated directly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support/net_fixture.h"
#include "editing/linkedits.h"
#include "equations/maximiser.h"
#include "equations/nodecompile.h"
#include "equations/nodeeval.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

// An objective that records every point it is asked about.
struct Probe {
    std::function<double(const double*)> f;
    int ndim = 0;
    std::vector<double> lo, hi;
    int calls = 0;
    int outside = 0;
    static double Call(const double* x, void* data) {
        Probe& p = *static_cast<Probe*>(data);
        ++p.calls;
        for (int j = 0; j < p.ndim; ++j)
            if (x[j] < p.lo[(size_t)j] || x[j] > p.hi[(size_t)j]) ++p.outside;
        return p.f(x);
    }
};

class Simplex {
public:
    explicit Simplex(int n) : ndim(n) { AllocAmoeba_hv(p, y, n); }
    ~Simplex() { FreeAmoeba_hv(p, y, ndim); }
    int ndim;
    double** p = nullptr;
    double* y = nullptr;
};

// The largest value on a fine grid of the box (1 or 2 dimensions).
double GridMax(const Probe& pr, int steps) {
    double best = NegInfinityDbl_hv;
    std::vector<double> x((size_t)pr.ndim);
    const int n2 = pr.ndim == 2 ? steps : 0;
    for (int i = 0; i <= steps; ++i)
        for (int k = 0; k <= n2; ++k) {
            x[0] = pr.lo[0] + (pr.hi[0] - pr.lo[0]) * i / steps;
            if (pr.ndim == 2) x[1] = pr.lo[1] + (pr.hi[1] - pr.lo[1]) * k / steps;
            best = std::max(best, pr.f(x.data()));
        }
    return best;
}

class MaximiserTest : public StartedLibraryTest {};

// Smooth functions of one and two dimensions: the best found is close to
// the grid's, y[0] is the largest value, and nothing outside the box is
// evaluated.
TEST_F(MaximiserTest, FindsTheMaximumInsideTheBox) {
    struct Case {
        const char* what;
        int ndim;
        std::vector<double> lo, hi;
        std::function<double(const double*)> f;
    } cases[] = {
        {"bump, 1-D", 1, {0}, {10}, [](const double* x) { return std::exp(-(x[0] - 3.3) * (x[0] - 3.3)); }},
        {"bump, 2-D", 2, {-1, -1}, {2, 3},
         [](const double* x) { return std::exp(-(x[0] - 0.4) * (x[0] - 0.4) - 2 * (x[1] - 1.7) * (x[1] - 1.7)); }},
        {"rising to a corner", 2, {0, 0}, {1, 1}, [](const double* x) { return 1 + x[0] + 2 * x[1]; }},
        {"normal density", 2, {-3, 0.5}, {3, 4},
         [](const double* x) { return std::exp(-0.5 * (x[0] / x[1]) * (x[0] / x[1])) / x[1]; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Probe pr{k.f, k.ndim, k.lo, k.hi};
        Simplex s(k.ndim);
        int nfunc = 0;
        ASSERT_FALSE(PrepareAmoeba_hv(k.lo.data(), k.hi.data(), k.ndim, Probe::Call, nfunc, s.p, s.y, &pr));
        EXPECT_EQ(nfunc, k.ndim);
        const int r = MaximizeFuncAmoeba_hv(s.p, s.y, k.ndim, 1e-6, Probe::Call, k.lo.data(), k.hi.data(), 2000,
                                            nfunc, &pr);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(pr.outside, 0);
        const double grid = GridMax(pr, 400);
        EXPECT_NEAR(s.y[0], grid, 1e-3 * std::fabs(grid));
        EXPECT_GE(s.y[0], grid - 1e-3 * std::fabs(grid));
        EXPECT_EQ(s.y[0], k.f(s.p[0]));
        for (int i = 1; i <= k.ndim; ++i) EXPECT_GE(s.y[0], s.y[i]);
    }
}

// A density positive only inside its box: the corners give 0, random tries
// find it, and the search climbs from there.
TEST_F(MaximiserTest, InteriorDensityIsFoundByRandomTries) {
    Probe pr{[](const double* x) {
                 const double d = (x[0] - 0.6) * (x[0] - 0.6) + (x[1] - 0.3) * (x[1] - 0.3);
                 return d < 0.09 ? 0.09 - d : 0.0;
             },
             2, {0, 0}, {1, 1}};
    Simplex s(2);
    RandGen_hv* gen = CurEnv_hv->randGen;
    ASSERT_NE(gen, nullptr);
    int nfunc = 0;
    ASSERT_EQ(Prepare2Amoeba_hv(pr.lo.data(), pr.hi.data(), 2, Probe::Call, 50, nfunc, s.p, s.y, &pr, *gen), 0);
    bool positive = false;
    for (int i = 0; i <= 2; ++i) positive = positive || s.y[i] > 0;
    EXPECT_TRUE(positive);
    MaximizeFuncAmoeba_hv(s.p, s.y, 2, 0.01, Probe::Call, pr.lo.data(), pr.hi.data(), 200, nfunc, &pr);
    EXPECT_NEAR(s.y[0], 0.09, 0.01);
    EXPECT_EQ(pr.outside, 0);

    // Zero everywhere: -3 after the corners and every try, each counted.
    Probe zero{[](const double*) { return 0.0; }, 2, {0, 0}, {1, 1}};
    nfunc = 0;
    EXPECT_EQ(Prepare2Amoeba_hv(zero.lo.data(), zero.hi.data(), 2, Probe::Call, 50, nfunc, s.p, s.y, &zero, *gen),
              -3);
    EXPECT_EQ(nfunc, 2 + 50);
    EXPECT_EQ(zero.calls, 3 + 50);
}

// A flat objective converges at the first test, and ends after one
// restart; the budget ends a search that would go on.
TEST_F(MaximiserTest, ConvergenceRestartAndBudget) {
    Probe flat{[](const double*) { return 2.0; }, 3, {0, 0, 0}, {1, 1, 1}};
    Simplex s(3);
    int nfunc = 0;
    PrepareAmoeba_hv(flat.lo.data(), flat.hi.data(), 3, Probe::Call, nfunc, s.p, s.y, &flat);
    EXPECT_EQ(MaximizeFuncAmoeba_hv(s.p, s.y, 3, 0.1, Probe::Call, flat.lo.data(), flat.hi.data(), 200, nfunc, &flat),
              0);
    EXPECT_EQ(nfunc, 6);          // the corners, then the restart's points
    EXPECT_EQ(flat.calls, 8);     // each counts ndim of its ndim + 1

    Probe steep{[](const double* x) { return std::exp(-1e4 * (x[0] - 0.123) * (x[0] - 0.123)); }, 1, {0}, {1}};
    Simplex t(1);
    nfunc = 0;
    PrepareAmoeba_hv(steep.lo.data(), steep.hi.data(), 1, Probe::Call, nfunc, t.p, t.y, &steep);
    EXPECT_EQ(MaximizeFuncAmoeba_hv(t.p, t.y, 1, 1e-12, Probe::Call, steep.lo.data(), steep.hi.data(), 5, nfunc,
                                    &steep),
              -3);
    EXPECT_GE(nfunc, 5);
    EXPECT_GE(t.y[0], t.y[1]);
}

// Trials that leave the box are not evaluated and never accepted.
TEST_F(MaximiserTest, TrialsOutsideTheBoxAreNotEvaluated) {
    Probe pr{[](const double* x) { return x[0]; }, 1, {0}, {1}};
    Simplex s(1);
    s.p[0][0] = 0.5;
    s.p[1][0] = 0.9;
    s.y[0] = 0.5;
    s.y[1] = 0.9;
    double psum[1] = {1.4}, ptry[1];
    int nfunc = 0;
    // Reflecting 0.5 through 0.9 gives 1.3, past the box.
    EXPECT_EQ(amotry(s.p, s.y, psum, 1, Probe::Call, pr.lo.data(), pr.hi.data(), 0, nfunc, ptry, -1.0, &pr),
              NegInfinityDbl_hv);
    EXPECT_EQ(pr.calls, 0);
    EXPECT_EQ(nfunc, 0);
    EXPECT_EQ(s.p[0][0], 0.5);
    EXPECT_EQ(psum[0], 1.4);
    // Halfway is inside, better, and taken.
    EXPECT_EQ(amotry(s.p, s.y, psum, 1, Probe::Call, pr.lo.data(), pr.hi.data(), 0, nfunc, ptry, 0.5, &pr), 0.7);
    EXPECT_EQ(s.p[0][0], 0.7);
    EXPECT_DOUBLE_EQ(psum[0], 1.6);
    EXPECT_EQ(nfunc, 1);
}

// The equation objective is the equation's value at the point, reordered.
TEST_F(MaximiserTest, EquationObjective) {
    Bnet_bn* net = new Bnet_bn("M", env);
    Bnode_bn* m = net->newNode("m", 0);
    m->var.discrete = CONTINUOUS_VAR;
    Bnode_bn* x = net->newNode("x", 0);
    x->var.discrete = CONTINUOUS_VAR;
    ASSERT_EQ(AddLink_ibn(m, x), nullptr);
    SetNodeEquation_bn(x, "p (x | m) = NormalDist (x, m, 2)");
    ASSERT_NE(x->rel.getEqnCompiled(), nullptr);
    PMfuncData d;
    d.context = net->eqncontext;
    d.eqn = x->rel.eqncompiled;
    d.order = x->rel.argorder;
    d.count = 2;
    const double pi = std::acos(-1.0);
    for (double mx : {0.0, 1.5}) {
        const double point[] = {mx, 1.0};   // m, then x
        const double want = std::exp(-0.5 * ((1.0 - mx) / 2) * ((1.0 - mx) / 2)) / (2 * std::sqrt(2 * pi));
        EXPECT_NEAR(PMfunc(point, &d), want, 1e-12);
    }
    // Its maximum over a box of m and x is the density's peak.
    double** p = nullptr;
    double* y = nullptr;
    AllocAmoeba_hv(p, y, 2);
    const double lo[] = {0, -5}, hi[] = {1, 5};
    int nfunc = 0;
    PrepareAmoeba_hv(lo, hi, 2, PMfunc, nfunc, p, y, &d);
    MaximizeFuncAmoeba_hv(p, y, 2, 0.1, PMfunc, lo, hi, 200, nfunc, &d);
    EXPECT_NEAR(y[0], 1 / (2 * std::sqrt(2 * pi)), 0.02);
    EXPECT_LE(nfunc, 200 + 4);
    FreeAmoeba_hv(p, y, 2);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(y, nullptr);
    delete net;
}

}  // namespace
