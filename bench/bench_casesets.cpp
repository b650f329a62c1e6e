// Counting the case positions of a 10^6-line case file (the layout a
// caseset learns once), in lines/s, against a plain getline loop over the
// same file in the same run; and walking a 10^5-row file case by case into
// findings with ReadNetFindings3_bn(CASE_POSN_NEXT) through an open stream,
// in cases/s, with the time of the last 1,000 cases over that of the first
// 1,000 (it must stay near 1: no step may grow with the position).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_library.h"
#include "cases/casefile.h"
#include "cases/caseset.h"
#include "core/env.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

namespace {

// A file of `rows` cases over five nodes of three states, with an ID column,
// a comment every 50 lines; made once per size.
std::string CaseFile(int rows) {
    const std::string path = "/tmp/jovira_bench_casesets_" + std::to_string(rows) + "_" + std::to_string(getpid()) + ".cas";
    FILE* f = fopen(path.c_str(), "wb");
    fprintf(f, "IDnum\tV0\tV1\tV2\tV3\tV4\n");
    for (int r = 0; r < rows; ++r) {
        if (r % 50 == 0) fprintf(f, "// block %d\n", r / 50);
        fprintf(f, "%d\ts%d\ts%d\t*\ts%d\ts%d\n", r + 1, r % 3, (r / 3) % 3, (r / 7) % 3, (r / 11) % 3);
    }
    fclose(f);
    // The files go when the run ends.
    static std::vector<std::string> made;
    if (made.empty()) std::atexit([] {
        for (const std::string& p : made) std::remove(p.c_str());
    });
    made.push_back(path);
    return path;
}

Bnet_bn* Net() {
    StartLibrary();
    static Bnet_bn* net = [] {
        Bnet_bn* n = new Bnet_bn("CasesetBench", CurEnv_hv);
        for (int c = 0; c < 5; ++c) {
            char name[8];
            snprintf(name, sizeof name, "V%d", c);
            Bnode_bn* nd = n->newNode(name, 3);
            (void)nd->setStateNames(new char*[3]{NewStrCopy_hv("s0"), NewStrCopy_hv("s1"), NewStrCopy_hv("s2")}, 0);
        }
        return n;
    }();
    return net;
}

void BM_CountCasePositions(benchmark::State& state) {
    static const std::string path = CaseFile(1000000);
    Bnet_bn* net = Net();
    long long lines = 0;
    for (auto _ : state) {
        Caseset cs(nullptr);
        cs.addCasesTextFile(new FileSpec_hv(strin_hv(path.c_str())), 1.0);
        FileSpec_hv* f = cs.getFileFavorText(0, nullptr);
        InChannel_hv* chan = OpenCaseFileChan(*f, false);
        CaseFileInfo_hv* info = cs.getFileInfo(0, *chan, net, nullptr);
        if (!info || info->numCases != 1000000) state.SkipWithError("wrong count of cases");
        lines += 1000000 + 1000000 / 50 + 1;
        f->close();
    }
    state.counters["lines/s"] = benchmark::Counter((double)lines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CountCasePositions)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainGetlineLoop(benchmark::State& state) {
    static const std::string path = CaseFile(1000000);
    long long lines = 0;
    for (auto _ : state) {
        std::ifstream in(path);
        std::string line;
        long long n = 0;
        while (std::getline(in, line)) ++n;
        benchmark::DoNotOptimize(n);
        lines += n;
    }
    state.counters["lines/s"] = benchmark::Counter((double)lines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainGetlineLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WalkCasesIntoFindings(benchmark::State& state) {
    static const std::string path = CaseFile(100000);
    Bnet_bn* net = Net();
    nodelist_bn* list = NewNodeList2_bn(0, net);
    for (Bnode_bn* nd : net->nodes) AddNodeToList_bn(nd, list, -10);
    stream_hv* file = NewFileStream_hv(path.c_str(), CurEnv_hv, nullptr);
    double firstK = 0, lastK = 0;
    long long cases = 0;
    for (auto _ : state) {
        // The host keeps the stream open for the walk.
        (void)OpenCaseFileChan(*file, false);
        file->afterLastCase = -1;
        long long n = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (;;) {
            if (n == 1000) firstK = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (n == 99000) t0 = std::chrono::steady_clock::now();
            if (ReadNetFindings3_bn(CASE_POSN_NEXT, file, 0, list, nullptr, nullptr) == NO_MORE_CASES) break;
            ++n;
        }
        lastK = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (n != 100000) state.SkipWithError("wrong count of cases walked");
        cases += n;
        file->close();
    }
    state.counters["cases/s"] = benchmark::Counter((double)cases, benchmark::Counter::kIsRate);
    state.counters["last1k/first1k"] = firstK > 0 ? lastK / firstK : 0;
    DeleteStream_hv(file);
    DeleteNodeList_bn(list);
}
BENCHMARK(BM_WalkCasesIntoFindings)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
