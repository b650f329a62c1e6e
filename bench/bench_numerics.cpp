// Random doubles from a library generator against the standard 64-bit
// Mersenne twister, and belief-vector kernels against plain loops doing the
// same arithmetic.  Items are random numbers or vector entries.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "foundation/ProbUtils.h"
#include "foundation/arrays.h"
#include "foundation/random.h"

namespace {

// Times random doubles and float vector kernels, with setup done before the timed loops. The
// generators run on from one fixed seed, so successive iterations draw successive numbers. The
// vector cases take their length from the benchmark argument and count that many items per
// iteration. Normalisation works in place on the same vector, so after the first iteration it
// handles one whose sum is already about 1, in the library case and the plain loop alike.
void BM_RandGenFrac(benchmark::State& state) {
    RandGen_hv gen("12345", false, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(NewRandomFrac_hv(gen));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandGenFrac);

void BM_Mt19937_64Uniform(benchmark::State& state) {
    std::mt19937_64 eng(12345);
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    for (auto _ : state) benchmark::DoNotOptimize(dist(eng));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Mt19937_64Uniform);

// Entries cycle through 1 to 7, so none is zero and the sum is positive: n = 8 gives 1 to 7 and
// then 1, which sums to 29.
std::vector<float> MakeVector(int n) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = (float)(1 + i % 7);
    return v;
}

void BM_NormalizeBelvec(benchmark::State& state) {
    int n = (int)state.range(0);
    std::vector<float> v = MakeVector(n);
    for (auto _ : state) {
        double sum;
        NormalizeBelvec_hv(v.data(), n, &sum);
        benchmark::DoNotOptimize(sum);
        // Makes the compiler treat the vector's memory as observed, so the in-place stores have to
        // be carried out in each iteration.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NormalizeBelvec)->Arg(8)->Arg(64)->Arg(1024);

// The same normalisation written out: a double sum from the last entry,
// then each entry times the reciprocal.
void BM_NormalizePlainLoop(benchmark::State& state) {
    int n = (int)state.range(0);
    std::vector<float> v = MakeVector(n);
    for (auto _ : state) {
        float* p = v.data();
        double sum = 0;
        for (int i = n - 1; i >= 0; --i) sum += p[i];
        // A zero sum leaves the vector as it is and avoids dividing by zero. For n = 8 the first
        // pass has k = 1/29, turning the entry 7 into about 0.241.
        if (sum != 0) {
            double k = 1 / sum;
            for (int i = 0; i < n; ++i) p[i] = (float)(p[i] * k);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NormalizePlainLoop)->Arg(8)->Arg(64)->Arg(1024);

void BM_CheckBelvec(benchmark::State& state) {
    int n = (int)state.range(0);
    std::vector<float> v = MakeVector(n);
    double sum;
    // Normalised once before timing, so the check runs over the same normalised vector each time.
    NormalizeBelvec_hv(v.data(), n, &sum);
    for (auto _ : state) benchmark::DoNotOptimize(CheckBelvec_hv(v.data(), n));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CheckBelvec)->Arg(64)->Arg(1024);

void BM_MultiplyArrFloats(benchmark::State& state) {
    int n = (int)state.range(0);
    std::vector<float> a = MakeVector(n), b = MakeVector(n), d(n);
    for (auto _ : state) {
        // The product goes to a separate array, so a and b keep their values and every iteration
        // multiplies the same numbers.
        MultiplyArrFloats_hv(d.data(), a.data(), b.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MultiplyArrFloats)->Arg(64)->Arg(1024);

void BM_MultiplyPlainLoop(benchmark::State& state) {
    int n = (int)state.range(0);
    std::vector<float> a = MakeVector(n), b = MakeVector(n), d(n);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) d[i] = a[i] * b[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MultiplyPlainLoop)->Arg(64)->Arg(1024);

}  // namespace
