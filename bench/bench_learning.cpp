// Learning from cases on the alarm net (../shared/nets/net/alarm.net): 10^5
// cases forward-sampled with a fixed seed and written as a case file.  A
// counting pass over all nodes, against reading the same file alone (rows
// parsed into one reused case, nothing counted) in the same run, with the
// heap allocations each makes per row; and the likelihood score of the net
// over the same cases.  Skipped when the net file is missing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_cases.h"
#include "bench_library.h"
#include "cases/casefile.h"
#include "cases/caseset.h"
#include "core/env.h"
#include "core/errors.h"
#include "formats/foreign.h"
#include "foundation/strin.h"
#include "learning/counting.h"
#include "learning/workingdata.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

// Heap allocations of the whole program, counted by the replaced operators
// of bench_multiarray.cpp.
extern std::atomic<long long> g_allocs;

namespace {

constexpr int NumCases = 100000;

struct Alarm {
    Bnet_bn* net = nullptr;
    std::string casePath;
    std::string problem;
};

Alarm& TheAlarm() {
    static Alarm a = [] {
        Alarm out;
        out.net = ReadPublicNet("alarm", out.problem);
        if (!out.net) return out;
        out.casePath = "/tmp/jovira_bench_learning_" + std::to_string(getpid()) + ".cas";
        WriteSampledCaseFile(out.net, out.casePath, NumCases, 0x9E3779B97F4A7C15ull);
        std::atexit([] { std::remove(TheAlarm().casePath.c_str()); });
        return out;
    }();
    return a;
}

// Counting every case into every node's table.
void BM_CountingPass(benchmark::State& state) {
    Alarm& a = TheAlarm();
    if (!a.net) {
        state.SkipWithError(a.problem.c_str());
        return;
    }
    double allocsPerRow = 0;
    for (auto _ : state) {
        FileSpec_hv file(NewStrCopy_hv(a.casePath.c_str()), CurEnv_hv);
        IncorpStats stats;
        const long long before = g_allocs.load();
        rept_hv* r = IncorpCaseFile(*a.net, a.net->nodes, file, 1.0, &stats);
        allocsPerRow = (double)(g_allocs.load() - before) / NumCases;
        if (r || stats.casesUsed != NumCases) state.SkipWithError("the cases were not all counted");
    }
    state.counters["allocs_per_row"] = allocsPerRow;
    state.SetItemsProcessed((int64_t)state.iterations() * NumCases);
}
BENCHMARK(BM_CountingPass)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file read alone: every row parsed into one reused case.
void BM_CountingReadAlone(benchmark::State& state) {
    Alarm& a = TheAlarm();
    if (!a.net) {
        state.SkipWithError(a.problem.c_str());
        return;
    }
    double allocsPerRow = 0;
    for (auto _ : state) {
        FileSpec_hv file(NewStrCopy_hv(a.casePath.c_str()), CurEnv_hv);
        const long long before = g_allocs.load();
        InChannel_hv* chan = OpenCaseFileChan(file, false);
        BndList_bn columns;
        int idCol = -1, freqCol = -1;
        ReadCaseFileHeading(file, a.net, columns, &idCol, &freqCol, DONT_ADD_NEW, nullptr, nullptr);
        icase_bn cs(columns, false);
        AddCaseNewEN sp = DONT_ADD_NEW, rp = DONT_ADD_NEW;
        strin_hv line;
        int rows = 0;
        while (ReadCase(cs, *chan, columns, nullptr, idCol, freqCol, nullptr, sp, rp, line) != -13) ++rows;
        allocsPerRow = (double)(g_allocs.load() - before) / NumCases;
        if (rows != NumCases) state.SkipWithError("the rows did not read");
        file.close();
    }
    state.counters["allocs_per_row"] = allocsPerRow;
    state.SetItemsProcessed((int64_t)state.iterations() * NumCases);
}
BENCHMARK(BM_CountingReadAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// The mean negative log-likelihood of the net over the same cases.
void BM_ScorePass(benchmark::State& state) {
    Alarm& a = TheAlarm();
    if (!a.net) {
        state.SkipWithError(a.problem.c_str());
        return;
    }
    // The tables counted by the benchmarks above are as good as any.
    double score = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Caseset cs(nullptr, new FileSpec_hv(NewStrCopy_hv(a.casePath.c_str()), CurEnv_hv), 1.0);
        BndList_bn nodes = a.net->nodes;
        rept_hv* r = cs.derive(nodes, a.net);
        if (r) state.SkipWithError("the cases did not read");
        WorkingData data(*cs.cases, 1.0);
        CompileNet_bn(a.net);
        state.ResumeTiming();
        try {
            score = CalcMeanNegLogLikeli(data, *a.net, nullptr);
        } catch (rept_hv* r) {
            std::string why = std::string("the score failed: ") + (r && r->mesg ? r->mesg : "");
            state.SkipWithError(why.c_str());
        }
    }
    state.counters["score"] = score;
    state.SetItemsProcessed((int64_t)state.iterations() * NumCases);
}
BENCHMARK(BM_ScorePass)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
