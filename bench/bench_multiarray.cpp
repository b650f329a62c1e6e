// The table walks of inference on nodes of a net (so the net's iterator is
// used): summing out onto trailing nodes, leading nodes and a permuted
// subset; multiplying and dividing a clique by a separator; moving a table
// into the same layout, with its first two nodes swapped and reversed.
// Each reports nanoseconds per cell and heap allocations per call after a
// warm-up call, beside a naive loop that recomputes every flat index from
// the state counters (and memcpy for the identical move).
//
// Arguments: the table size class, 0 for about 2^20 cells, 1 for about 2^24.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bench_library.h"
#include "jovira.h"
#include "core/env.h"
#include "model/bnet.h"
#include "tables/bnmultiarray.h"
#include "tables/multiarray.h"

// ---- Counting heap allocations ----------------------------------------------------

// The replaced operators pair malloc with free; the compiler cannot see that
// every operator new below comes from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Read by the other benchmarks that count allocations.
std::atomic<long long> g_allocs{0};

void* operator new(std::size_t size) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A net whose nodes have mixed state counts, the product about 2^20 (size
// class 0) or 2^24 (class 1).
struct Fixture {
    Bnet_bn* net;
    std::vector<Bnode_bn*> nodes;
    long long cells = 1;

    explicit Fixture(int sizeClass) {
        StartLibrary();
        net = new Bnet_bn("Bench", CurEnv_hv);
        // 3·4·5·2·7·4·3·5·2·6 = 1,209,600 (~2^20.2); ·4·3 = 14,515,200 (~2^23.8)
        static const int states[] = {3, 4, 5, 2, 7, 4, 3, 5, 2, 6, 4, 3};
        int count = sizeClass == 0 ? 10 : 12;
        char name[8];
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "N%d", i);
            nodes.push_back(net->newNode(name, states[i]));
            cells *= states[i];
        }
    }
    ~Fixture() { delete net; }
    BndList_bn list(const std::vector<int>& positions) const {
        BndList_bn l;
        for (int p : positions) l.add(nodes[p]);
        return l;
    }
    BndList_bn all() const {
        BndList_bn l;
        for (Bnode_bn* nd : nodes) l.add(nd);
        return l;
    }
};

std::vector<float> Values(long long n, unsigned seed) {
    std::vector<float> v((size_t)n);
    unsigned x = seed;
    for (float& f : v) {
        x = x * 1664525u + 1013904223u;
        f = 0.5f + (float)(x >> 8) / (float)(1u << 24);   // 0.5 to 1.5
    }
    return v;
}

// Strides (in elements) of each node of `l` within a dense table over `l`.
std::vector<long long> Strides(const BndList_bn& l) {
    std::vector<long long> s((size_t)l.num());
    long long k = 1;
    for (int i = l.num() - 1; i >= 0; --i) {
        s[(size_t)i] = k;
        k *= l[i]->getNumStates();
    }
    return s;
}

// The naive walk over the cells of `walk` (odometer order): for every cell
// the flat indexes of both arrays are computed afresh from the counters.
struct Naive {
    std::vector<int> sizes;
    std::vector<long long> st1, st2;   // per walk node; 0 where the array lacks it

    Naive(const BndList_bn& walk, const BndList_bn& l1, const BndList_bn& l2) {
        std::vector<long long> s1 = Strides(l1), s2 = Strides(l2);
        for (int d = 0; d < walk.num(); ++d) {
            sizes.push_back(walk[d]->getNumStates());
            long long a = 0, b = 0;
            for (int i = 0; i < l1.num(); ++i)
                if (l1[i] == walk[d]) a = s1[(size_t)i];
            for (int i = 0; i < l2.num(); ++i)
                if (l2[i] == walk[d]) b = s2[(size_t)i];
            st1.push_back(a);
            st2.push_back(b);
        }
    }
    template <class F>
    void run(F&& f) const {
        const int nd = (int)sizes.size();
        int cnt[64] = {0};
        for (;;) {
            long long i1 = 0, i2 = 0;
            for (int d = 0; d < nd; ++d) {
                i1 += cnt[d] * st1[(size_t)d];
                i2 += cnt[d] * st2[(size_t)d];
            }
            f(i1, i2);
            int d = nd - 1;
            while (d >= 0 && ++cnt[d] == sizes[(size_t)d]) cnt[d--] = 0;
            if (d < 0) return;
        }
    }
};

void Report(benchmark::State& state, long long cells, long long allocsBefore) {
    long long allocs = g_allocs.load() - allocsBefore;
    state.counters["ns_per_cell"] = benchmark::Counter((double)cells, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
    state.counters["allocs_per_call"] = (double)allocs / (double)state.iterations();
}

// Destinations of the sums: the last three nodes, the first three, and
// three nodes from the middle in another order.
std::vector<int> SumTarget(int which, int n) {
    if (which == 0) return {n - 3, n - 2, n - 1};
    if (which == 1) return {0, 1, 2};
    return {6, 2, 4};
}
const char* const kSumNames[] = {"trailing", "leading", "permuted_subset"};

void BM_SumOut(benchmark::State& state) {
    Fixture f((int)state.range(0));
    const int which = (int)state.range(1);
    BndList_bn src = f.all(), dst = f.list(SumTarget(which, (int)f.nodes.size()));
    std::vector<float> a = Values(f.cells, 1), out((size_t)NumProduct(dst));
    auto call = [&] {
        Maiter_hv& it = f.net->maiter;
        int numinner = 0;
        int off = it.setupInner(src, dst, nullptr, 4, &numinner, false);
        SumFloatMulti_hv(it, a.data(), out.data() + off / 4, numinner);
    };
    call();
    long long before = g_allocs.load();
    for (auto _ : state) {
        call();
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, f.cells, before);
    state.SetLabel(kSumNames[which]);
}

void BM_SumOutNaive(benchmark::State& state) {
    Fixture f((int)state.range(0));
    const int which = (int)state.range(1);
    BndList_bn src = f.all(), dst = f.list(SumTarget(which, (int)f.nodes.size()));
    std::vector<float> a = Values(f.cells, 1), out((size_t)NumProduct(dst));
    std::vector<double> acc(out.size());
    Naive walk(src, src, dst);
    long long before = g_allocs.load();
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0.0);
        walk.run([&](long long i1, long long i2) { acc[(size_t)i2] += a[(size_t)i1]; });
        for (size_t k = 0; k < out.size(); ++k) out[k] = (float)acc[k];
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, f.cells, before);
    state.SetLabel(kSumNames[which]);
}

// The separator of the clique: three nodes spread over it.
std::vector<int> Separator() { return {1, 4, 6}; }

void BM_MultProbsArrays(benchmark::State& state) {
    Fixture f((int)state.range(0));
    BndList_bn clique = f.all(), sep = f.list(Separator());
    std::vector<float> a = Values(f.cells, 2), s = Values(NumProduct(sep), 3), inv(s.size());
    for (size_t k = 0; k < s.size(); ++k) inv[k] = 1 / s[k];
    int turn = 0;
    MultProbsArrays(a.data(), clique, s.data(), sep);
    long long before = g_allocs.load();
    for (auto _ : state) {
        // Alternating factors keep the table's values from drifting.
        MultProbsArrays(a.data(), clique, (++turn & 1) ? inv.data() : s.data(), sep);
        benchmark::DoNotOptimize(a.data());
    }
    Report(state, f.cells, before);
}

void BM_DivideProbsArrays(benchmark::State& state) {
    Fixture f((int)state.range(0));
    BndList_bn clique = f.all(), sep = f.list(Separator());
    std::vector<float> a = Values(f.cells, 2), s = Values(NumProduct(sep), 3), inv(s.size());
    for (size_t k = 0; k < s.size(); ++k) inv[k] = 1 / s[k];
    int turn = 0;
    DivideProbsArrays(a.data(), clique, s.data(), sep);
    long long before = g_allocs.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(DivideProbsArrays(a.data(), clique, (++turn & 1) ? inv.data() : s.data(), sep));
        benchmark::DoNotOptimize(a.data());
    }
    Report(state, f.cells, before);
}

template <bool Divide>
void NaiveBroadcast(benchmark::State& state) {
    Fixture f((int)state.range(0));
    BndList_bn clique = f.all(), sep = f.list(Separator());
    std::vector<float> a = Values(f.cells, 2), s = Values(NumProduct(sep), 3), inv(s.size());
    for (size_t k = 0; k < s.size(); ++k) inv[k] = 1 / s[k];
    Naive walk(clique, clique, sep);
    int turn = 0;
    long long before = g_allocs.load();
    for (auto _ : state) {
        const float* v = (++turn & 1) ? inv.data() : s.data();
        walk.run([&](long long i1, long long i2) {
            double x = a[(size_t)i1], w = v[(size_t)i2];
            a[(size_t)i1] = Divide ? (float)(x / w) : (float)(x * w);
        });
        benchmark::DoNotOptimize(a.data());
    }
    Report(state, f.cells, before);
}
void BM_MultProbsArraysNaive(benchmark::State& state) { NaiveBroadcast<false>(state); }
void BM_DivideProbsArraysNaive(benchmark::State& state) { NaiveBroadcast<true>(state); }

// Destination layouts of the moves: identical, first two swapped, reversed.
std::vector<int> MoveLayout(int which, int n) {
    std::vector<int> p;
    for (int i = 0; i < n; ++i) p.push_back(i);
    if (which == 1) std::swap(p[0], p[1]);
    if (which == 2) std::reverse(p.begin(), p.end());
    return p;
}
const char* const kMoveNames[] = {"identical", "swap_first_two", "reversal"};

void BM_MoveMultiDimn(benchmark::State& state) {
    Fixture f((int)state.range(0));
    const int which = (int)state.range(1);
    BndList_bn src = f.all(), dst = f.list(MoveLayout(which, (int)f.nodes.size()));
    std::vector<float> a = Values(f.cells, 4), out((size_t)f.cells);
    MoveMultiDimn(out.data(), dst, a.data(), src, nullptr, 4);
    long long before = g_allocs.load();
    for (auto _ : state) {
        MoveMultiDimn(out.data(), dst, a.data(), src, nullptr, 4);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, f.cells, before);
    state.SetLabel(kMoveNames[which]);
}

void BM_MoveMultiDimnNaive(benchmark::State& state) {
    Fixture f((int)state.range(0));
    const int which = (int)state.range(1);
    BndList_bn src = f.all(), dst = f.list(MoveLayout(which, (int)f.nodes.size()));
    std::vector<float> a = Values(f.cells, 4), out((size_t)f.cells);
    Naive walk(dst, src, dst);
    long long before = g_allocs.load();
    for (auto _ : state) {
        walk.run([&](long long i1, long long i2) { out[(size_t)i2] = a[(size_t)i1]; });
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, f.cells, before);
    state.SetLabel(kMoveNames[which]);
}

void BM_MoveMemcpy(benchmark::State& state) {
    Fixture f((int)state.range(0));
    std::vector<float> a = Values(f.cells, 4), out((size_t)f.cells);
    long long before = g_allocs.load();
    for (auto _ : state) {
        std::memcpy(out.data(), a.data(), sizeof(float) * (size_t)f.cells);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, f.cells, before);
}

}  // namespace

BENCHMARK(BM_SumOut)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumOutNaive)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultProbsArrays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultProbsArraysNaive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DivideProbsArrays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DivideProbsArraysNaive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveMultiDimn)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveMultiDimnNaive)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
