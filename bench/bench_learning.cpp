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

// The nets folder: $JOVIRA_NETS, else ../shared/nets beside the work tree.
std::string NetsDir() {
    if (const char* d = std::getenv("JOVIRA_NETS")) return d;
    std::string here = __FILE__;
    std::string tree = here.substr(0, here.rfind('/'));
    tree = tree.substr(0, tree.rfind('/'));
    return tree + "/../shared/nets";
}

struct Alarm {
    Bnet_bn* net = nullptr;
    std::string casePath;
    std::string problem;
};

// Draws the cases from the net's tables, parents first, and writes them.
void WriteCases(Bnet_bn* net, const std::string& path) {
    const int n = net->nodes.num();
    std::vector<std::vector<int>> parents((size_t)n);
    std::vector<std::vector<double>> theta((size_t)n);
    for (int i = 0; i < n; ++i) {
        Bnode_bn* nd = net->nodes[i];
        int rows = 1;
        for (Bnode_bn* p : nd->preds) {
            parents[(size_t)i].push_back(net->nodes.indexOf(p));
            rows *= p->getNumStates();
        }
        std::vector<int> ps(parents[(size_t)i].size() + 1, 0);
        for (int r = 0; r < rows; ++r) {
            int rest = r;
            for (int j = (int)ps.size() - 2; j >= 0; --j) {
                const int k = net->nodes[parents[(size_t)i][(size_t)j]]->getNumStates();
                ps[(size_t)j] = rest % k;
                rest /= k;
            }
            const float* p = GetNodeProbs_bn(nd, ps.data());
            for (int s = 0; s < nd->getNumStates(); ++s) theta[(size_t)i].push_back(p ? p[s] : 0);
        }
    }
    std::vector<int> order;
    std::vector<bool> done((size_t)n, false);
    while ((int)order.size() < n) {
        for (int i = 0; i < n; ++i) {
            if (done[(size_t)i]) continue;
            bool ready = true;
            for (int p : parents[(size_t)i]) ready = ready && done[(size_t)p];
            if (ready) {
                done[(size_t)i] = true;
                order.push_back(i);
            }
        }
    }
    uint64_t s = 0x9E3779B97F4A7C15ull;
    FILE* f = fopen(path.c_str(), "wb");
    std::string line;
    for (int i = 0; i < n; ++i) line += std::string(i ? "\t" : "") + net->nodes[i]->getName();
    line += '\n';
    fwrite(line.data(), 1, line.size(), f);
    std::vector<int> value((size_t)n);
    for (int c = 0; c < NumCases; ++c) {
        for (int i : order) {
            const int k = net->nodes[i]->getNumStates();
            int r = 0;
            for (int p : parents[(size_t)i]) r = r * net->nodes[p]->getNumStates() + value[(size_t)p];
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            const double x = (double)(s >> 11) * (1.0 / 9007199254740992.0);
            double acc = 0;
            int v = k - 1;
            for (int j = 0; j < k; ++j) {
                acc += theta[(size_t)i][(size_t)(r * k + j)];
                if (x < acc) {
                    v = j;
                    break;
                }
            }
            value[(size_t)i] = v;
        }
        line.clear();
        for (int i = 0; i < n; ++i) {
            if (i) line += '\t';
            line += GetNodeStateName_bn(net->nodes[i], value[(size_t)i]);
        }
        line += '\n';
        fwrite(line.data(), 1, line.size(), f);
    }
    fclose(f);
}

Alarm& TheAlarm() {
    static Alarm a = [] {
        Alarm out;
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
        out.casePath = "/tmp/jovira_bench_learning_" + std::to_string(getpid()) + ".cas";
        WriteCases(out.net, out.casePath);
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
