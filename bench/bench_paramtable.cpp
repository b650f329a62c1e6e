// Parameter tables of 10^7 parameters (a child of 10 states under three
// parents of 100), each operation beside a plain loop over std::vector<double>
// doing the same arithmetic in the same run: dotProduct, scaleAndAddOn, add
// and normalizeMagnitude.  Items are parameters.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "jovira.h"
#include "core/env.h"
#include "learning/paramtable.h"
#include "model/bnet.h"

namespace {

// Times arithmetic on large parameter tables against plain loops over vectors of equal length. The
// net and its child node are built once, on first use, and shared by the table cases, with the
// environment initialised before the net is created. Each benchmark then makes its own pair of
// operands, filled before timing starts from the same two seeds on both sides. The updating
// operations write their result back into x, so each iteration starts from the previous one's
// output.
Bnet_bn* ParamNet() {
    static Bnet_bn* net = [] {
        environ_hv* e = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
        char mesg[MESG_LEN_hv];
        InitJovira2_bn(e, mesg);
        return new Bnet_bn("paramtables", CurEnv_hv);
    }();
    return net;
}

// Three parents of 100 states and 10 child states give 100 * 100 * 100 * 10 = 10^7 parameters. The
// child is also entered in each parent's succs, so the link can be followed both ways.
Bnode_bn* BigChild() {
    static Bnode_bn* child = [] {
        Bnet_bn* net = ParamNet();
        Bnode_bn* c = net->newNode("C", 10);
        for (int i = 0; i < 3; ++i) {
            Bnode_bn* p = net->newNode("P", 100);
            c->addParent_(p);
            p->succs.add(c);
        }
        return c;
    }();
    return child;
}

// Must stay equal to the parameter count that BigChild's state counts produce, or the plain loops
// would do a different amount of work.
constexpr int64_t kParams = 10000000;

// Values in [0.5, 1.5) from a fixed xorshift stream.
void Fill(double* v, int64_t n, uint64_t seed) {
    // The added 1 keeps seed 0 from giving a zero state, which xorshift could never leave.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (int64_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v[i] = 0.5 + (double)(x >> 11) * 0x1.0p-53;
    }
}

// Items are parameters; the time per parameter in ns is 1e9 / items_per_second.
void PerElement(benchmark::State& state, int64_t n) { state.SetItemsProcessed(state.iterations() * n); }

struct Tables {
    ParameterTable x{BigChild()};
    ParameterTable y{BigChild()};
    Tables() {
        Fill(x.parameters, x.length, 1);
        Fill(y.parameters, y.length, 2);
    }
};

// Uses the same seeds as Tables, so both sides start from the same numbers. Each vector takes 80
// MB, the pair 160 MB.
struct Vectors {
    std::vector<double> x = std::vector<double>(kParams);
    std::vector<double> y = std::vector<double>(kParams);
    Vectors() {
        Fill(x.data(), kParams, 1);
        Fill(y.data(), kParams, 2);
    }
};

void BM_ParamDotProduct(benchmark::State& state) {
    Tables t;
    for (auto _ : state) benchmark::DoNotOptimize(t.x.dotProduct(t.y));
    PerElement(state, t.x.length);
}
BENCHMARK(BM_ParamDotProduct)->Unit(benchmark::kMillisecond);

void BM_PlainDotProduct(benchmark::State& state) {
    Vectors v;
    for (auto _ : state) {
        double s = 0;
        for (size_t i = 0; i < v.x.size(); ++i) s += v.x[i] * v.y[i];
        benchmark::DoNotOptimize(s);
    }
    PerElement(state, kParams);
}
BENCHMARK(BM_PlainDotProduct)->Unit(benchmark::kMillisecond);

// x × 0.5 + y keeps the values bounded however many iterations run.
void BM_ParamScaleAndAddOn(benchmark::State& state) {
    Tables t;
    for (auto _ : state) {
        // Each entry of x approaches twice its y: with x = 1 and y = 1 it goes 1.5, 1.75, 1.875
        // and on towards 2.
        t.x.scaleAndAddOn(0.5, &t.y);
        benchmark::ClobberMemory();
    }
    PerElement(state, t.x.length);
}
BENCHMARK(BM_ParamScaleAndAddOn)->Unit(benchmark::kMillisecond);

void BM_PlainScaleAndAddOn(benchmark::State& state) {
    Vectors v;
    for (auto _ : state) {
        double* x = v.x.data();
        const double* y = v.y.data();
        for (size_t i = 0; i < v.x.size(); ++i) x[i] = x[i] * 0.5 + y[i];
        benchmark::ClobberMemory();
    }
    PerElement(state, kParams);
}
BENCHMARK(BM_PlainScaleAndAddOn)->Unit(benchmark::kMillisecond);

void BM_ParamAdd(benchmark::State& state) {
    Tables t;
    for (auto _ : state) {
        t.x.add(t.y, 0.5, 0.25);
        benchmark::ClobberMemory();
    }
    PerElement(state, t.x.length);
}
BENCHMARK(BM_ParamAdd)->Unit(benchmark::kMillisecond);

void BM_PlainAdd(benchmark::State& state) {
    Vectors v;
    for (auto _ : state) {
        double* x = v.x.data();
        const double* y = v.y.data();
        // Also bounded, as x tends to y / 2: from x = 1 and y = 1 it goes 0.75, 0.625 and on
        // towards 0.5.
        for (size_t i = 0; i < v.x.size(); ++i) x[i] = x[i] * 0.5 + y[i] * 0.25;
        benchmark::ClobberMemory();
    }
    PerElement(state, kParams);
}
BENCHMARK(BM_PlainAdd)->Unit(benchmark::kMillisecond);

// Rows of 10; once normalised a row stays of unit length, and each
// iteration does the same work again.
void BM_ParamNormalizeMagnitude(benchmark::State& state) {
    Tables t;
    for (auto _ : state) {
        t.x.normalizeMagnitude();
        benchmark::ClobberMemory();
    }
    PerElement(state, t.x.length);
}
BENCHMARK(BM_ParamNormalizeMagnitude)->Unit(benchmark::kMillisecond);

void BM_PlainNormalizeMagnitude(benchmark::State& state) {
    Vectors v;
    for (auto _ : state) {
        double* x = v.x.data();
        // x moves on by 10 in the loop header, so the continue for a zero row still steps to the
        // next row.
        for (int64_t r = 0; r < kParams / 10; ++r, x += 10) {
            double ss = 0;
            for (int k = 0; k < 10; ++k) ss += x[k] * x[k];
            if (ss == 0) continue;
            // Ten entries of 1 give ss = 10 and a length of about 3.162, so each becomes about
            // 0.316 and the squares sum to 1.
            const double len = std::sqrt(ss);
            for (int k = 0; k < 10; ++k) x[k] /= len;
        }
        benchmark::ClobberMemory();
    }
    PerElement(state, kParams);
}
BENCHMARK(BM_PlainNormalizeMagnitude)->Unit(benchmark::kMillisecond);

}  // namespace
