// Discretizing and TAN structure counting.  makeLevelsFromData on 10^6
// random values for 5 states against std::sort of the same values in the
// same run, with the bytes the discretizer holds after compaction; and the
// TAN counting pass (30 attributes of 3 states and a class: 435 pair
// tables) over 10^5 cases against reading the same file alone, with the
// pair tables' memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_library.h"
#include "cases/casefile.h"
#include "core/env.h"
#include "foundation/strin.h"
#include "learning/counting.h"
#include "model/discretizer.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/pottable.h"
#include "tables/variable.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

namespace {

constexpr int NumValues = 1000000;
constexpr int NumAttrs = 30;
constexpr int NumTanCases = 100000;

// Drawn once on first use and then shared, so both benchmarks work on identical values. Rounding
// to hundredths makes duplicates common: nearly all values lie between -20 and 220, which leaves
// only about 24000 distinct ones among the million.
const std::vector<double>& RandomValues() {
    static const std::vector<double> v = [] {
        std::mt19937_64 gen(12345);
        std::normal_distribution<double> d(100, 30);
        std::vector<double> out(NumValues);
        for (double& x : out) x = std::round(d(gen) * 100) / 100;
        return out;
    }();
    return v;
}

void BM_MakeLevelsFromData(benchmark::State& state) {
    StartLibrary();
    Varbl_bn var("x", CONTINUOUS_VAR, 0);
    const std::vector<double>& values = RandomValues();
    int held = 0;
    for (auto _ : state) {
        // A fresh object each iteration, so feeding in the million entries is timed along with the
        // choice of levels.
        Discretizer d(var);
        for (double x : values) d.addEntry(x);
        d.setDesiredNumStates(5);
        d.setLeeway(0.2);
        d.makeLevelsFromData();
        int n = 0;
        // The caller owns the returned array and must free it with delete[]; only the count n is
        // used.
        delete[] d.giveLevels(&n);
        d.compact();
        // Read after compact(), so it shows what remains once the levels have been handed over;
        // the counter reports the last iteration.
        held = d.getMemUsed();
        benchmark::DoNotOptimize(n);
    }
    state.counters["bytes_after_compact"] = held;
    state.SetItemsProcessed((int64_t)state.iterations() * NumValues);
}
BENCHMARK(BM_MakeLevelsFromData)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same values copied and sorted.
void BM_SortSameValues(benchmark::State& state) {
    const std::vector<double>& values = RandomValues();
    for (auto _ : state) {
        std::vector<double> v;
        // Appended one at a time without reserve, as the discretizer receives its entries, so the
        // vector's regrowth is included in the time.
        for (double x : values) v.push_back(x);
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * NumValues);
}
BENCHMARK(BM_SortSameValues)->Unit(benchmark::kMillisecond)->Iterations(5);

// The net, its attribute and class nodes, and the case file written for them, shared by the two
// TAN benchmarks.
struct TanData {
    Bnet_bn* net = nullptr;
    BndList_bn attrs;
    Bnode_bn* cls = nullptr;
    std::string path;
};

// Built on the first call, which both benchmarks make before their timing loop, so generating the
// file is not measured.
TanData& TheTanData() {
    static TanData t = [] {
        StartLibrary();
        TanData out;
        out.net = new Bnet_bn("TanBench", CurEnv_hv);
        for (int i = 0; i < NumAttrs; ++i) out.attrs.add(out.net->newNode(("A" + std::to_string(i)).c_str(), 3));
        out.cls = out.net->newNode("C", 3);
        for (Bnode_bn* nd : out.attrs) SetNodeStateNames_bn(nd, "state0,state1,state2");
        SetNodeStateNames_bn(out.cls, "state0,state1,state2");
        // The process id keeps benchmark processes running at the same time from writing to one
        // another's file.
        out.path = "/tmp/jovira_bench_tan_" + std::to_string(getpid()) + ".cas";
        // Closed, and so flushed, when the lambda returns, before a benchmark can open the path
        // for reading.
        std::ofstream f(out.path);
        for (int i = 0; i < NumAttrs; ++i) f << "A" << i << '\t';
        f << "C\n";
        std::mt19937 gen(7);
        for (int k = 0; k < NumTanCases; ++k) {
            // The class is drawn first because the attributes depend on it, though its column is
            // written last, matching the heading.
            const int c = (int)(gen() % 3);
            int prev = c;
            for (int i = 0; i < NumAttrs; ++i) {
                // About three times in five the state follows from the previous attribute and the
                // class, otherwise it is uniform. With c = 1 and prev = 1 the dependent choice
                // gives 2, then 0, then 1, so neighbouring attributes are related given the class.
                const int x = gen() % 5 < 3 ? (prev + c) % 3 : (int)(gen() % 3);
                f << "state" << x << '\t';
                prev = x;
            }
            f << "state" << c << '\n';
        }
        std::atexit([] { std::remove(TheTanData().path.c_str()); });
        return out;
    }();
    return t;
}

void BM_TanCountingPass(benchmark::State& state) {
    TanData& t = TheTanData();
    double tableBytes = 0;
    for (auto _ : state) {
        // Keeps the pointers for deletion after the pass; tables holds the same pointers for the
        // counting call.
        std::vector<PotTable_bn*> owned;
        vec_hv<PotTable_bn*> tables;
        // Reset each iteration so that the counter gives the memory of one pass, not the sum of
        // all passes.
        tableBytes = 0;
        // Taking l below k visits each unordered pair once: 1 + 2 + ... + 29 = 435 tables, each
        // over two attributes and the class, 3 x 3 x 3 state combinations.
        for (int k = 1; k < NumAttrs; ++k)
            for (int l = 0; l < k; ++l) {
                BndList_bn trio;
                trio.add(t.attrs[k]);
                trio.add(t.attrs[l]);
                trio.add(t.cls);
                auto* p = new PotTable_bn(trio);
                p->allocateOrThrow();
                // Counts must start from zero; the fill comes after the allocation that provides
                // data.
                std::fill(p->data, p->data + p->numEntries, 0.0f);
                tableBytes += (double)p->numEntries * sizeof(float);
                owned.push_back(p);
                tables.add(p);
            }
        BndList_bn counted;
        for (Bnode_bn* a : t.attrs) counted.add(a);
        counted.add(t.cls);
        // A new file object each iteration, so every pass starts at the heading.
        FileSpec_hv file(NewStrCopy_hv(t.path.c_str()), CurEnv_hv);
        IncorpStats stats;
        rept_hv* r = DoCaseFile(*t.net, counted, file, tables, &stats);
        // SkipWithError only marks the run as failed and does not leave the loop body, so the
        // tables are still deleted below.
        if (r || stats.casesRead != NumTanCases) state.SkipWithError("the cases were not all counted");
        for (PotTable_bn* p : owned) delete p;
    }
    state.counters["pair_tables"] = NumAttrs * (NumAttrs - 1) / 2;
    state.counters["pair_table_bytes"] = tableBytes;
    state.SetItemsProcessed((int64_t)state.iterations() * NumTanCases);
}
BENCHMARK(BM_TanCountingPass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TanReadAlone(benchmark::State& state) {
    TanData& t = TheTanData();
    for (auto _ : state) {
        FileSpec_hv file(NewStrCopy_hv(t.path.c_str()), CurEnv_hv);
        InChannel_hv* chan = OpenCaseFileChan(file, false);
        BndList_bn columns;
        int idCol = -1, freqCol = -1;
        // Must come before the case object and the row loop: it consumes the heading line and
        // fills the columns and the two column indexes that they use.
        ReadCaseFileHeading(file, t.net, columns, &idCol, &freqCol, DONT_ADD_NEW, nullptr, nullptr);
        icase_bn cs(columns, false);
        AddCaseNewEN sp = DONT_ADD_NEW, rp = DONT_ADD_NEW;
        strin_hv line;
        // The loop stops at -13 and counts every other result as a row; the total is then checked
        // against the number of cases written.
        int rows = 0;
        while (ReadCase(cs, *chan, columns, nullptr, idCol, freqCol, nullptr, sp, rp, line) != -13) ++rows;
        if (rows != NumTanCases) state.SkipWithError("the rows did not read");
        file.close();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * NumTanCases);
}
BENCHMARK(BM_TanReadAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
