// The net tester on the alarm net (../shared/nets/net/alarm.net): 10^5 cases
// drawn with a fixed seed into a case file, tested on three nodes, against a
// baseline in the same run that reads the file, applies each case and
// propagates without a tester.  Skipped when the net file is missing.
#include <benchmark/benchmark.h>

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
#include "model/caserecord.h"
#include "core/env.h"
#include "formats/foreign.h"
#include "foundation/strin.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "testing/nettest.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

namespace {

// Times reading and scoring one sampled case file on a single shared net. The first benchmark to
// run has TheNet() read and compile the net and write the cases, and the later ones reuse both, so
// this setup stays outside the timed loops. Baseline() runs once for reading alone and once with
// propagation, which gives the tester's time something to be measured against. It retracts its
// findings after a pass because the next benchmark uses the same net.
constexpr int NumCases = 100000;

struct TesterNet {
    Bnet_bn* net = nullptr;
    std::string casePath;
    std::string problem;
    BndList_bn tested;   // the last three nodes
};

// The static's initializer runs once, so later calls return the same net and case file. If the net
// can't be read, `net` stays null and `problem` holds the reason, so callers test `net` before
// anything else.
TesterNet& TheNet() {
    static TesterNet t = [] {
        TesterNet out;
        out.net = ReadPublicNet("alarm", out.problem);
        if (!out.net) return out;
        CompileNet_bn(out.net);
        const int n = out.net->nodes.num();
        // Takes positions n - 3 to n - 1, so the net must have at least three nodes; with 10 nodes
        // these are 7, 8 and 9.
        for (int i = n - 3; i < n; ++i) out.tested.add(out.net->nodes[i]);
        out.casePath = "/tmp/jovira_bench_tester_" + std::to_string(getpid()) + ".cas";
        WriteSampledCaseFile(out.net, out.casePath, NumCases, 0x2545F4914F6CDD1Dull);
        std::atexit([] { std::remove(TheNet().casePath.c_str()); });
        return out;
    }();
    return t;
}

// Reading alone, then reading, applying and propagating: the baseline.
void Baseline(benchmark::State& state, bool propagate) {
    TesterNet& t = TheNet();
    if (!t.net) {
        state.SkipWithError(t.problem.c_str());
        return;
    }
    for (auto _ : state) {
        FileSpec_hv file(NewStrCopy_hv(t.casePath.c_str()), CurEnv_hv);
        InChannel_hv* chan = OpenCaseFileChan(file, false);
        BndList_bn columns;
        int idCol = -1, freqCol = -1;
        ReadCaseFileHeading(file, t.net, columns, &idCol, &freqCol, DONT_ADD_NEW, nullptr, nullptr);
        // Findings go only to columns that have a node and are not under test, so the baseline
        // propagates without being told the values of the tested nodes.
        BndList_bn entered;
        for (Bnode_bn* nd : columns)
            if (nd && t.tested.indexOf(nd) < 0) entered.add(nd);
        icase_bn cs(columns, false);
        AddCaseNewEN sp = DONT_ADD_NEW, rp = DONT_ADD_NEW;
        strin_hv line;
        int rows = 0;
        // Any return other than -13 counts as a row, and the total is checked against the number
        // of cases written.
        while (ReadCase(cs, *chan, columns, nullptr, idCol, freqCol, nullptr, sp, rp, line) != -13) {
            ++rows;
            if (!propagate) continue;
            cs.applyToFindings(&entered, 0, true, nullptr, nullptr);
            (void)UpdateBeliefs(t.net, -1, false, false);
        }
        if (rows != NumCases) state.SkipWithError("the rows did not read");
        file.close();
        RetractNetFindings_bn(t.net);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * NumCases);
}

void BM_TesterReadAlone(benchmark::State& state) { Baseline(state, false); }
BENCHMARK(BM_TesterReadAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TesterBaselinePropagate(benchmark::State& state) { Baseline(state, true); }
BENCHMARK(BM_TesterBaselinePropagate)->Unit(benchmark::kMillisecond)->Iterations(1);

// The tester over three nodes.
void BM_TesterThreeNodes(benchmark::State& state) {
    TesterNet& t = TheNet();
    if (!t.net) {
        state.SkipWithError(t.problem.c_str());
        return;
    }
    EnsureNetTestBreaks_hv();
    double bytesPerNode = 0;
    for (auto _ : state) {
        NetTest_bn* tester = StartTestingNet_ibn(t.tested, nullptr, -1, MixedBreaks.load(), MixedBreaksNum);
        FileSpec_hv file(NewStrCopy_hv(t.casePath.c_str()), CurEnv_hv);
        tester->statePolicy = tester->numberPolicy = DONT_ADD_NEW;
        rept_hv* r = TestWithCaseFile(*tester, file, nullptr);
        if (r || tester->cums[0].total != NumCases) state.SkipWithError("the cases were not all scored");
        // Adds the capacity of the three vectors, not their size, at 8 bytes an element:
        // capacities of 9, 3 and 3 add 120 bytes to the struct itself. This must be read before
        // EndTestingNet_ibn() ends the test.
        double bytes = 0;
        for (const cumul& c : tester->cums)
            bytes += sizeof c + 8.0 * (c.confusion.capacity() + c.hits.capacity() + c.totals.capacity());
        bytesPerNode = bytes / (double)tester->cums.size();
        EndTestingNet_ibn(tester);
    }
    state.counters["bytes_per_test_node"] = bytesPerNode;
    state.SetItemsProcessed((int64_t)state.iterations() * NumCases);
}
BENCHMARK(BM_TesterThreeNodes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
