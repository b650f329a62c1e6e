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

#include "bench_library.h"
#include "cases/casefile.h"
#include "cases/caserecord.h"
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

constexpr int NumCases = 100000;

std::string NetsDir() {
    if (const char* d = std::getenv("JOVIRA_NETS")) return d;
    std::string here = __FILE__;
    std::string tree = here.substr(0, here.rfind('/'));
    tree = tree.substr(0, tree.rfind('/'));
    return tree + "/../shared/nets";
}

struct TesterNet {
    Bnet_bn* net = nullptr;
    std::string casePath;
    std::string problem;
    BndList_bn tested;   // the last three nodes
};

// Draws each case from the net's tables, parents before children.
void DrawCases(Bnet_bn* net, const std::string& path) {
    const int n = net->nodes.num();
    std::vector<int> order, value((size_t)n);
    std::vector<bool> done((size_t)n, false);
    while ((int)order.size() < n)
        for (int i = 0; i < n; ++i) {
            bool ready = !done[(size_t)i];
            for (Bnode_bn* p : net->nodes[i]->preds) ready = ready && done[(size_t)net->nodes.indexOf(p)];
            if (ready) done[(size_t)i] = true, order.push_back(i);
        }
    uint64_t s = 0x2545F4914F6CDD1Dull;
    FILE* f = fopen(path.c_str(), "wb");
    std::string line;
    for (int i = 0; i < n; ++i) line += std::string(i ? "\t" : "") + net->nodes[i]->getName();
    line += '\n';
    std::vector<int> ps;
    for (int c = 0; c < NumCases; ++c) {
        for (int i : order) {
            Bnode_bn* nd = net->nodes[i];
            ps.clear();
            for (Bnode_bn* p : nd->preds) ps.push_back(value[(size_t)net->nodes.indexOf(p)]);
            const float* p = GetNodeProbs_bn(nd, ps.data());
            s ^= s << 13, s ^= s >> 7, s ^= s << 17;
            const double x = (double)(s >> 11) * (1.0 / 9007199254740992.0);
            double acc = 0;
            int v = nd->getNumStates() - 1;
            for (int j = 0; p && j < nd->getNumStates(); ++j)
                if (x < (acc += p[j])) {
                    v = j;
                    break;
                }
            value[(size_t)i] = v;
        }
        for (int i = 0; i < n; ++i) line += std::string(i ? "\t" : "") + GetNodeStateName_bn(net->nodes[i], value[(size_t)i]);
        line += '\n';
        if (line.size() > (1 << 16)) fwrite(line.data(), 1, line.size(), f), line.clear();
    }
    fwrite(line.data(), 1, line.size(), f);
    fclose(f);
}

TesterNet& TheNet() {
    static TesterNet t = [] {
        TesterNet out;
        StartLibrary();
        const std::string path = NetsDir() + "/net/alarm.net";
        if (!std::ifstream(path).good()) {
            out.problem = "missing " + path;
            return out;
        }
        out.net = ReadForeignNetFile_hv(path.c_str(), 12, false);
        if (!out.net) {
            out.problem = "the net did not read";
            return out;
        }
        out.net->autoupdate = false;
        out.net->undoer.setNumUndos(0, 0);
        CompileNet_bn(out.net);
        const int n = out.net->nodes.num();
        for (int i = n - 3; i < n; ++i) out.tested.add(out.net->nodes[i]);
        out.casePath = "/tmp/jovira_bench_tester_" + std::to_string(getpid()) + ".cas";
        DrawCases(out.net, out.casePath);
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
        BndList_bn entered;
        for (Bnode_bn* nd : columns)
            if (nd && t.tested.indexOf(nd) < 0) entered.add(nd);
        icase_bn cs(columns, false);
        AddCaseNewEN sp = DONT_ADD_NEW, rp = DONT_ADD_NEW;
        strin_hv line;
        int rows = 0;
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
