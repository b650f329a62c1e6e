// Reading a generated case data file of 10^6 rows and 20 columns (state
// labels, numbers and missing marks, tab-separated) into an in-memory case
// list, against a plain reader in the same run that splits each line at
// tabs and runs strtod on every field; rows/s and MB/s for each.  A third
// benchmark reads the rows into one reused case and counts the heap
// allocations made per row after the first thousand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench_library.h"
#include "cases/casefile.h"
#include "cases/caselists.h"
#include "core/env.h"
#include "core/errors.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

// Heap allocations of the whole program, counted by the replaced operators
// of bench_multiarray.cpp.
extern std::atomic<long long> g_allocs;

namespace {

constexpr int NumRows = 1000000;
constexpr int NumCols = 20;

// Columns 0-7: nodes with 5 named states, written by name; 8-15: continuous
// nodes (range -1000 .. 1000), written as numbers; 16-19: nodes with levels
// 1 .. 6, written as levels.  About one field in ten is '*'.
Bnet_bn* CaseNet() {
    StartLibrary();
    static Bnet_bn* net = [] {
        Bnet_bn* n = new Bnet_bn("CaseBench", CurEnv_hv);
        for (int c = 0; c < NumCols; ++c) {
            char name[16];
            snprintf(name, sizeof name, "V%d", c);
            Bnode_bn* nd = n->newNode(name, c < 8 ? 5 : c < 16 ? 0 : 6);
            if (c < 8) {
                char** names = new char*[5];
                for (int s = 0; s < 5; ++s) {
                    char buf[16];
                    snprintf(buf, sizeof buf, "state%d", s);
                    names[s] = NewStrCopy_hv(buf);
                }
                (void)nd->setStateNames(names, 0);
            } else if (c < 16) {
                const double range[2] = {-1000, 1000};
                nd->var.setLevels(range, 2);
            } else {
                const double levels[6] = {1, 2, 3, 4, 5, 6};
                nd->var.setLevels(levels, 6);
            }
        }
        return n;
    }();
    return net;
}

const std::string& CaseFilePath() {
    static const std::string path = [] {
        std::string p = "/tmp/jovira_bench_cases_" + std::to_string(getpid()) + ".cas";
        FILE* f = fopen(p.c_str(), "wb");
        uint64_t s = 88172645463325252ull;
        auto next = [&] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return s;
        };
        std::string line;
        for (int c = 0; c < NumCols; ++c) {
            if (c) line += '\t';
            line += "V" + std::to_string(c);
        }
        line += '\n';
        fwrite(line.data(), 1, line.size(), f);
        char buf[64];
        for (int r = 0; r < NumRows; ++r) {
            line.clear();
            for (int c = 0; c < NumCols; ++c) {
                if (c) line += '\t';
                const uint64_t x = next();
                if (x % 10 == 0) {
                    line += '*';
                } else if (c < 8) {
                    snprintf(buf, sizeof buf, "state%d", (int)((x >> 20) % 5));
                    line += buf;
                } else if (c < 16) {
                    snprintf(buf, sizeof buf, "%.6g", (double)((x >> 16) % 2000000) / 1000.0 - 1000.0);
                    line += buf;
                } else {
                    line += (char)('1' + (x >> 24) % 6);
                }
            }
            line += '\n';
            fwrite(line.data(), 1, line.size(), f);
        }
        fclose(f);
        std::atexit([] { std::remove(CaseFilePath().c_str()); });
        return p;
    }();
    return path;
}

long long FileSize(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    fseek(f, 0, SEEK_END);
    const long long n = ftell(f);
    fclose(f);
    return n;
}

void BM_AddCasesFromFile(benchmark::State& state) {
    Bnet_bn* net = CaseNet();
    const std::string& path = CaseFilePath();
    const long long bytes = FileSize(path);
    for (auto _ : state) {
        Cases cases(net->nodes);
        FileSpec_hv file(NewStrCopy_hv(path.c_str()), CurEnv_hv);
        if (cases.addCasesFromFile(file, net, false, nullptr) || cases.cases.num() != NumRows)
            state.SkipWithError("the cases did not read");
        state.PauseTiming();
        {
            Cases gone(BndList_bn{});
            std::swap(gone.cases, cases.cases);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * NumRows);
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}
BENCHMARK(BM_AddCasesFromFile)->Unit(benchmark::kMillisecond)->Iterations(2);

// Reads each row into one case, reused: the row reader's own cost, and its
// heap allocations per row after the first thousand rows.
void BM_ReadCaseRows(benchmark::State& state) {
    Bnet_bn* net = CaseNet();
    const std::string& path = CaseFilePath();
    const long long bytes = FileSize(path);
    double allocsPerRow = 0;
    for (auto _ : state) {
        FileSpec_hv file(NewStrCopy_hv(path.c_str()), CurEnv_hv);
        InChannel_hv* chan = OpenCaseFileChan(file, false);
        BndList_bn columns;
        int idCol = -1, freqCol = -1;
        ReadCaseFileHeading(file, net, columns, &idCol, &freqCol, DONT_ADD_NEW, nullptr, nullptr);
        icase_bn cs(net->nodes, false);
        AddCaseNewEN sp = REPORT_NEW, rp = REPORT_NEW;
        strin_hv line;
        int rows = 0;
        long long before = 0;
        for (;; ++rows) {
            if (rows == 1000) before = g_allocs.load();
            if (ReadCase(cs, *chan, columns, nullptr, idCol, freqCol, nullptr, sp, rp, line) == -13) break;
        }
        allocsPerRow = (double)(g_allocs.load() - before) / (rows - 1000);
        if (rows != NumRows) state.SkipWithError("the rows did not read");
        if (GetLatestError(NOTICE_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1))
            state.SkipWithError("the rows were not all read cleanly");
        file.close();
    }
    state.counters["allocs_per_row"] = allocsPerRow;
    state.SetItemsProcessed((int64_t)state.iterations() * NumRows);
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}
BENCHMARK(BM_ReadCaseRows)->Unit(benchmark::kMillisecond)->Iterations(2);

// The plain reader: lines split at tabs, strtod on every field.
void BM_PlainTabStrtodReader(benchmark::State& state) {
    const std::string& path = CaseFilePath();
    const long long bytes = FileSize(path);
    for (auto _ : state) {
        FILE* f = fopen(path.c_str(), "rb");
        char* line = nullptr;
        size_t cap = 0;
        double sum = 0;
        long long rows = -1;
        while (getline(&line, &cap, f) > 0) {
            ++rows;
            char* p = line;
            for (;;) {
                char* end = p;
                sum += std::strtod(p, &end);
                char* tab = std::strchr(p, '\t');
                if (!tab) break;
                p = tab + 1;
            }
        }
        free(line);
        fclose(f);
        benchmark::DoNotOptimize(sum);
        if (rows != NumRows) state.SkipWithError("the rows did not read");
    }
    state.SetItemsProcessed((int64_t)state.iterations() * NumRows);
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}
BENCHMARK(BM_PlainTabStrtodReader)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
