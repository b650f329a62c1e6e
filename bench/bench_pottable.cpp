// Probability tables on nodes of a net, each case beside a naive loop in the
// same run: row normalisation of a CPT of 10^7 cells, and counting 10^7
// cases into a table by flat index, with and without increments too small
// for the cells' floats.  Items are cells (normalisation) or increments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "jovira.h"
#include "core/env.h"
#include "foundation/random.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

Bnet_bn* BenchNet() {
    static Bnet_bn* net = [] {
        environ_hv* e = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
        char mesg[MESG_LEN_hv];
        InitJovira2_bn(e, mesg);
        Bnet_bn* n = new Bnet_bn("bench", CurEnv_hv);
        n->setRand(NewRandGen("1", CurEnv_hv, false), true);
        return n;
    }();
    return net;
}

// A CPT of 10^7 cells: three parents of 100 states and a child of 10.
BndList_bn CptNodes() {
    static BndList_bn nodes = [] {
        BndList_bn l;
        for (int n : {100, 100, 100, 10}) l.add(BenchNet()->newNode("N", n));
        return l;
    }();
    return nodes;
}

const std::vector<float>& CptEntries(int n) {
    static std::vector<float> v = [n] {
        std::vector<float> e(n);
        uint64_t x = 88172645463325252ull;
        for (float& f : e) {
            x ^= x << 13; x ^= x >> 7; x ^= x << 17;
            f = (float)((x >> 40) % 1000 + 1);
        }
        return e;
    }();
    return v;
}

void BM_TableNormalizeRows(benchmark::State& state) {
    PotTable_bn t(CptNodes());
    t.allocateOrThrow();
    const std::vector<float>& src = CptEntries(t.numEntries);
    std::vector<float> sums(t.numEntries / 10);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(t.data, src.data(), 4 * src.size());
        t.factor = 2;
        state.ResumeTiming();
        benchmark::DoNotOptimize(t.normalizeProbsCheck(sums.data(), 10));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)t.numEntries);
}
BENCHMARK(BM_TableNormalizeRows)->Unit(benchmark::kMillisecond);

// The naive loop: walk the parent configurations with state counters,
// recompute each row's flat index from them, and normalise in float.
void BM_NaiveNormalizeRows(benchmark::State& state) {
    BndList_bn nodes = CptNodes();
    int np = nodes.num() - 1, nst = nodes[np]->getNumStates();
    int total = 1;
    for (Bnode_bn* nd : nodes) total *= nd->getNumStates();
    std::vector<float> t(total);
    const std::vector<float>& src = CptEntries(total);
    std::vector<float> sums(total / nst);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(t.data(), src.data(), 4 * src.size());
        state.ResumeTiming();
        std::vector<int> ctr(np, 0);
        for (int row = 0;; ++row) {
            int idx = 0;
            for (int i = 0; i < np; ++i) idx = idx * nodes[i]->getNumStates() + ctr[i];
            float* r = t.data() + idx * nst;
            float s = 0;
            for (int k = 0; k < nst; ++k) s += r[k];
            sums[row] = s;
            if (s != 0)
                for (int k = 0; k < nst; ++k) r[k] /= s;
            int i = np - 1;
            while (i >= 0 && ++ctr[i] == nodes[i]->getNumStates()) ctr[i--] = 0;
            if (i < 0) break;
        }
        benchmark::DoNotOptimize(t.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)total);
}
BENCHMARK(BM_NaiveNormalizeRows)->Unit(benchmark::kMillisecond);

// Counting: 10^7 increments of 1 at pseudo-random cells of a table of 1000.
// Cells start at 0 (every increment representable) or at 1e8, where a float
// step is 8 and an increment of 1 is lost to plain addition.
constexpr int kIncrements = 10000000;
constexpr int kCells = 1000;

const std::vector<int>& IncrIndexes() {
    static std::vector<int> v = [] {
        std::vector<int> ix(kIncrements);
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (int& i : ix) {
            x ^= x << 13; x ^= x >> 7; x ^= x << 17;
            i = (int)((x >> 33) % kCells);
        }
        return ix;
    }();
    return v;
}

// The relative error of the final count.
double CountError(const float* cells, float start) {
    double total = 0;
    for (int i = 0; i < kCells; ++i) total += (double)cells[i] - start;
    return (total - kIncrements) / kIncrements;
}

void BM_TableIncrEntry(benchmark::State& state) {
    float start = state.range(0) ? 1e8f : 0.0f;
    BndList_bn nodes;
    nodes.add(BenchNet()->newNode("cells", kCells));
    PotTable_bn t(nodes);
    const std::vector<int>& ix = IncrIndexes();
    double err = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.fill(start);
        state.ResumeTiming();
        for (int i : ix) t.incrEntry(i, 1.0f);
        benchmark::ClobberMemory();
        err = CountError(t.data, start);
    }
    state.counters["count_error"] = err;
    state.SetItemsProcessed(state.iterations() * (int64_t)kIncrements);
}
BENCHMARK(BM_TableIncrEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainFloatIncrement(benchmark::State& state) {
    float start = state.range(0) ? 1e8f : 0.0f;
    std::vector<float> cells(kCells);
    const std::vector<int>& ix = IncrIndexes();
    double err = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (float& c : cells) c = start;
        state.ResumeTiming();
        float* p = cells.data();
        for (int i : ix) p[i] += 1.0f;
        benchmark::ClobberMemory();
        err = CountError(p, start);
    }
    state.counters["count_error"] = err;
    state.SetItemsProcessed(state.iterations() * (int64_t)kIncrements);
}
BENCHMARK(BM_PlainFloatIncrement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
