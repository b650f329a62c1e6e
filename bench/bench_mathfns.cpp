// The table forms of the standard normal density and distribution against
// the exact forms, on the same points in the same run; each reports the
// largest difference from the exact form as the counter max_err.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_library.h"
#include "foundation/mathfns.h"

namespace {

// Points spread over [-2, 2], the tables' reach at start-up, in a scattered
// order so that consecutive calls do not walk the table in step.
const std::vector<double>& Points() {
    static const std::vector<double> pts = [] {
        const int n = 4096;
        std::vector<double> v(n);
        for (int i = 0; i < n; ++i) v[i] = -2 + 3.999 * ((i * 2654435761u) % n) / n + 1e-4 * (i % 7);
        return v;
    }();
    return pts;
}

// Interval boundaries over [-2, 2], where the tables answer.
const std::vector<double>& Bounds() {
    static const std::vector<double> b = [] {
        const int n = 1024;
        std::vector<double> v(n + 1);
        for (int i = 0; i <= n; ++i) v[i] = -2 + 4.0 * i / n;
        return v;
    }();
    return b;
}

template <double (*F)(double)>
void RunPoints(benchmark::State& state, double (*exact)(double)) {
    StartLibrary();
    const std::vector<double>& pts = Points();
    double maxErr = 0;
    for (double x : pts) maxErr = std::max(maxErr, std::fabs(F(x) - exact(x)));
    for (auto _ : state)
        for (double x : pts) benchmark::DoNotOptimize(F(x));
    state.SetItemsProcessed(state.iterations() * (int64_t)pts.size());
    state.counters["max_err"] = maxErr;
}

void BM_GaussTable(benchmark::State& state) { RunPoints<mygauss_hv>(state, mygauss_acc_hv); }
void BM_GaussExact(benchmark::State& state) { RunPoints<mygauss_acc_hv>(state, mygauss_acc_hv); }
void BM_ErfTable(benchmark::State& state) { RunPoints<myerf_hv>(state, myerf_acc_hv); }
void BM_ErfExact(benchmark::State& state) { RunPoints<myerf_acc_hv>(state, myerf_acc_hv); }
BENCHMARK(BM_GaussTable);
BENCHMARK(BM_GaussExact);
BENCHMARK(BM_ErfTable);
BENCHMARK(BM_ErfExact);

// The probabilities of consecutive intervals, as a Gaussian belief vector
// sums them: with the cache each boundary is evaluated once.
void BM_ErfDiffCached(benchmark::State& state) {
    StartLibrary();
    const std::vector<double>& b = Bounds();
    double maxErr = 0;
    {
        double cache[2] = {0, 0};
        for (size_t i = 0; i + 1 < b.size(); ++i) {
            double exact = myerf_acc_hv(b[i + 1]) - myerf_acc_hv(b[i]);
            maxErr = std::max(maxErr, std::fabs(erfdiff_hv(b[i], b[i + 1], cache) - exact));
        }
    }
    for (auto _ : state) {
        double cache[2] = {0, 0};
        for (size_t i = 0; i + 1 < b.size(); ++i) benchmark::DoNotOptimize(erfdiff_hv(b[i], b[i + 1], cache));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(b.size() - 1));
    state.counters["max_err"] = maxErr;
}
BENCHMARK(BM_ErfDiffCached);

// The same intervals from the exact form, two evaluations each.
void BM_ErfDiffExact(benchmark::State& state) {
    StartLibrary();
    const std::vector<double>& b = Bounds();
    for (auto _ : state)
        for (size_t i = 0; i + 1 < b.size(); ++i)
            benchmark::DoNotOptimize(myerf_acc_hv(b[i + 1]) - myerf_acc_hv(b[i]));
    state.SetItemsProcessed(state.iterations() * (int64_t)(b.size() - 1));
    state.counters["max_err"] = 0;
}
BENCHMARK(BM_ErfDiffExact);

}  // namespace
