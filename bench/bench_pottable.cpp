// Probability tables on nodes of a net, each case beside a naive loop in the
// same run: row normalisation of a CPT of 10^7 cells (by rows and by
// conditioning nodes), counting 10^7 cases into a table by flat index, with
// and without increments too small for the cells' floats, clique potentials
// multiplied and divided by a separator, and long chains of products.  Items
// are cells (normalisation, products, quotients) or increments.
#include <benchmark/benchmark.h>

#include <algorithm>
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
// recompute each row's flat index from them, and normalise each row with the
// table's arithmetic (sum in double, scale by its reciprocal, store float)
// but no checks for markers.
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
            double s = 0;
            for (int k = 0; k < nst; ++k) s += r[k];
            sums[row] = (float)s;
            if (s != 0) {
                double inv = 1 / s;
                for (int k = 0; k < nst; ++k) r[k] = (float)(r[k] * inv);
            }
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

void BM_TableNormalizeConditionals(benchmark::State& state) {
    PotTable_bn t(CptNodes());
    t.allocateOrThrow();
    const std::vector<float>& src = CptEntries(t.numEntries);
    BndList_bn parents;
    for (int i = 0; i < 3; ++i) parents.add(CptNodes()[i]);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(t.data, src.data(), 4 * src.size());
        t.factor = 2;
        state.ResumeTiming();
        double common = 0;
        t.normalizeConditionals(parents, &common);
        benchmark::DoNotOptimize(common);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)t.numEntries);
}
BENCHMARK(BM_TableNormalizeConditionals)->Unit(benchmark::kMillisecond);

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

// ---- Clique × and ÷ separator ----------------------------------------------------------
// A clique of k nodes of 4 states (k = 10, 11, 12: 2^20 to 2^24 cells) and a
// separator over three of them spread through the list (positions 1, k/2
// and k−2), so that neither the outer nor the inner walk is trivial.

struct Clique {
    BndList_bn nodes, sep;
    std::vector<int> sepPos;   // the clique positions of the separator's nodes
    std::vector<float> entries, sepEntries;
};

const Clique& CliqueOf(int k) {
    static Clique cliques[13];
    Clique& c = cliques[k];
    if (c.nodes.num() == 0) {
        for (int i = 0; i < k; ++i) c.nodes.add(BenchNet()->newNode("Q", 4));
        c.sepPos = {1, k / 2, k - 2};
        for (int p : c.sepPos) c.sep.add(c.nodes[p]);
        c.entries.resize((size_t)1 << (2 * k));
        uint64_t x = 0x2545F4914F6CDD1Dull;
        for (float& f : c.entries) {
            x ^= x << 13; x ^= x >> 7; x ^= x << 17;
            f = (float)((x >> 40) % 1000 + 1) * 1e-6f;
        }
        c.sepEntries.resize(64);
        for (int i = 0; i < 64; ++i) c.sepEntries[i] = 0.5f + (float)(i % 7) * 0.125f;
    }
    return c;
}

enum CombineOp { MULT_SEP, DIV_SEP, MULT_SAME };

void BM_TableCombine(benchmark::State& state) {
    const Clique& c = CliqueOf((int)state.range(0));
    CombineOp op = (CombineOp)state.range(1);
    PotTable_bn t(c.nodes), sep(c.sep), same(c.nodes);
    t.allocateOrThrow();
    sep.allocateOrThrow();
    std::memcpy(sep.data, c.sepEntries.data(), 4 * 64);
    if (op == MULT_SAME) {
        same.allocateOrThrow();
        for (int i = 0; i < same.numEntries; ++i) same.data[i] = 0.5f + (float)(i % 5) * 0.25f;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(t.data, c.entries.data(), 4 * c.entries.size());
        t.factor = 1;
        state.ResumeTiming();
        if (op == MULT_SEP) t.multBy39(sep);
        else if (op == DIV_SEP) t.divideBy39(sep);
        else t.multBy39(same);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)t.numEntries);
}
BENCHMARK(BM_TableCombine)->ArgsProduct({{10, 11, 12}, {MULT_SEP, DIV_SEP, MULT_SAME}})
    ->ArgNames({"nodes", "op"})->Unit(benchmark::kMillisecond);

// The naive loop: state counters over the clique, each cell's flat index and
// its separator index recomputed from them, plain float arithmetic.
void BM_NaiveCombine(benchmark::State& state) {
    const Clique& c = CliqueOf((int)state.range(0));
    CombineOp op = (CombineOp)state.range(1);
    int k = c.nodes.num();
    std::vector<int> m(k);
    for (int i = 0; i < k; ++i) m[i] = c.nodes[i]->getNumStates();
    std::vector<float> t(c.entries.size()), same(c.entries.size());
    for (size_t i = 0; i < same.size(); ++i) same[i] = 0.5f + (float)(i % 5) * 0.25f;
    const float* sep = c.sepEntries.data();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(t.data(), c.entries.data(), 4 * c.entries.size());
        state.ResumeTiming();
        std::vector<int> ctr(k, 0);
        for (;;) {
            int idx = 0;
            for (int i = 0; i < k; ++i) idx = idx * m[i] + ctr[i];
            if (op == MULT_SAME) {
                t[idx] *= same[idx];
            } else {
                int sidx = 0;
                for (int p : c.sepPos) sidx = sidx * m[p] + ctr[p];
                float d = sep[sidx];
                if (op == MULT_SEP) t[idx] *= d;
                else t[idx] = d != 0 ? t[idx] / d : 0.0f;
            }
            int i = k - 1;
            while (i >= 0 && ++ctr[i] == m[i]) ctr[i--] = 0;
            if (i < 0) break;
        }
        benchmark::DoNotOptimize(t.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)t.size());
}
BENCHMARK(BM_NaiveCombine)->ArgsProduct({{10, 11, 12}, {MULT_SEP, DIV_SEP, MULT_SAME}})
    ->ArgNames({"nodes", "op"})->Unit(benchmark::kMillisecond);

// ---- Chains of products -----------------------------------------------------------------
// 50 tables over X, Y (100 states each) or over one of them, entries near
// 1e-3, multiplied in a chain with makeProductOf.  A plain float product of
// the same entries reaches 0; the table keeps the magnitude in its factor.
// Counters: the final factor, the share of cells where the float product is
// 0, and the largest relative error of the table's true values against a
// product in log space.

void BM_TableProductChain(benchmark::State& state) {
    Bnode_bn* X = BenchNet()->newNode("X", 100);
    Bnode_bn* Y = BenchNet()->newNode("Y", 100);
    BndList_bn xy, xs, ys;
    xy.add(X); xy.add(Y); xs.add(X); ys.add(Y);
    const int kTables = 50;
    std::vector<PotTable_bn*> tables;
    for (int k = 0; k < kTables; ++k) {
        const BndList_bn& l = k % 3 == 0 ? xy : k % 3 == 1 ? xs : ys;
        PotTable_bn* t = new PotTable_bn(l);
        t->allocateOrThrow();
        for (int i = 0; i < t->numEntries; ++i) t->data[i] = 1e-3f * (1 + (float)((i * 31 + k * 7) % 17) / 16);
        tables.push_back(t);
    }
    PotTable_bn acc(xy), next(xy);
    for (auto _ : state) {
        acc.makeProductOf(*tables[0], *tables[1]);
        for (int k = 2; k < kTables; ++k) {
            next.makeProductOf(acc, *tables[k]);
            acc.swap(next, false);
        }
        benchmark::ClobberMemory();
    }
    // The float product and the log-space truth, cell by cell.
    int zeros = 0;
    double maxErr = 0;
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 100; ++y) {
            float plain = 1;
            double logTrue = 0;
            for (int k = 0; k < kTables; ++k) {
                const PotTable_bn& t = *tables[k];
                int i = k % 3 == 0 ? x * 100 + y : k % 3 == 1 ? x : y;
                plain *= t.data[i];
                logTrue += std::log((double)t.data[i]);
            }
            zeros += plain == 0;
            double got = std::log((double)acc.data[x * 100 + y]) + std::log(acc.factor);
            maxErr = std::max(maxErr, std::fabs(std::expm1(got - logTrue)));
        }
    state.counters["final_factor"] = acc.factor;
    state.counters["float_zero_share"] = zeros / 10000.0;
    state.counters["max_rel_err"] = maxErr;
    state.SetItemsProcessed(state.iterations() * (int64_t)(kTables - 1) * acc.numEntries);
    for (PotTable_bn* t : tables) delete t;
}
BENCHMARK(BM_TableProductChain)->Unit(benchmark::kMicrosecond);

}  // namespace
