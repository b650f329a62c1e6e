// Drawing a continuous node's value from its equation by rejection:
// `p (x | m, s) = NormalDist (x, m, s)` with x of 20 intervals over [0, 20)
// and parents m (10 means) and s (10 spreads).  The bound building (all
// 10 x 10 x 20 blocks, per build, with blocks per second as a counter),
// and draws once the bounds are kept (random parent states, draws per
// second), against drawing the same truncated normal with the standard
// library's normal generator and rejection of values outside the range.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "bench_library.h"
#include "core/env.h"
#include "editing/linkedits.h"
#include "equations/eqnsample.h"
#include "model/exprn.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

struct EqnSampleBench {
    Bnet_bn* net = nullptr;
    Bnode_bn* x = nullptr;
    RandGen_hv* gen = nullptr;
    std::vector<double> means, spreads;

    EqnSampleBench() {
        StartLibrary();
        net = new Bnet_bn("EqnSample", CurEnv_hv);
        Bnode_bn* m = net->newNode("m", 10);
        Bnode_bn* s = net->newNode("s", 10);
        m->var.levels = new double[10];
        s->var.levels = new double[10];
        for (int i = 0; i < 10; ++i) {
            means.push_back(m->var.levels[i] = 1 + 2 * i);
            spreads.push_back(s->var.levels[i] = 0.5 + 0.5 * i);
        }
        x = net->newNode("x", 20);
        x->var.discrete = CONTINUOUS_VAR;
        x->var.levels = new double[21];
        for (int i = 0; i <= 20; ++i) x->var.levels[i] = i;
        AddLink_ibn(m, x);
        AddLink_ibn(s, x);
        x->setEquation(NewStrCopy_hv("p (x | m, s) = NormalDist (x, m, s)"), nullptr, 0, 3);
        gen = new RandGen_hv("7", false, CurEnv_hv);
    }
    ~EqnSampleBench() {
        delete gen;
        delete net;
    }
    int draw(double mState, double sState, double& v) {
        double in[3] = {mState, sState, UndefDbl_hv};
        return RandomSamplePfunc(v, *x, in, net->eqncontext ? net->eqncontext : GlobalEqnContext_hv, OUTBOUNDS_ERROR,
                                 *gen);
    }
};

EqnSampleBench& Fixture() {
    static EqnSampleBench b;
    return b;
}

void BM_EqnSampleBoundBuilding(benchmark::State& state) {
    EqnSampleBench& b = Fixture();
    double v = 0;
    for (auto _ : state) {
        DeleteProbBound_hv(b.x->probbound);
        b.x->probbound = nullptr;
        if (b.draw(3, 3, v) != 0) state.SkipWithError("draw failed");
        benchmark::DoNotOptimize(v);
    }
    state.counters["blocks/s"] = benchmark::Counter(2000.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EqnSampleBoundBuilding)->Unit(benchmark::kMillisecond);

void BM_EqnSampleDraws(benchmark::State& state) {
    EqnSampleBench& b = Fixture();
    double v = 0;
    if (!b.x->probbound) b.draw(0, 0, v);
    std::mt19937 rng(11);
    for (auto _ : state) {
        const int m = (int)(rng() % 10), s = (int)(rng() % 10);
        if (b.draw(m, s, v) != 0) state.SkipWithError("draw failed");
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_EqnSampleDraws);

// The same truncated normals drawn by hand: a normal value, rejected while
// outside [0, 20).
void BM_HandWrittenTruncatedNormalDraws(benchmark::State& state) {
    EqnSampleBench& b = Fixture();
    std::mt19937_64 rng(11);
    std::mt19937 pick(11);
    for (auto _ : state) {
        const int m = (int)(pick() % 10), s = (int)(pick() % 10);
        std::normal_distribution<double> normal(b.means[(size_t)m], b.spreads[(size_t)s]);
        double v;
        do v = normal(rng);
        while (v < 0 || v >= 20);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_HandWrittenTruncatedNormalDraws);

}  // namespace
