// Case files through the exported findings-file functions, as a host uses
// them (streams closed between calls): appending N rows with
// WriteNetFindings_bn to a file named by path, to one memory stream and to
// two memory streams in turn; and walking N cases with
// ReadNetFindings3_bn(CASE_POSN_NEXT) from a named file and from a memory
// stream; reading at positions kept from a walk, and appending a row and
// reading it back at the position returned, each timed over 1,000 cases in
// a file that already holds N.  For N = 10^3, 2^16, 10^4 and 10^5 the
// counter us/row (us/case) must stay flat: no step may grow with the file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_library.h"
#include "core/env.h"
#include "core/errors.h"

namespace {

struct Net {
    net_bn* net = nullptr;
    nodelist_bn* list = nullptr;
    node_bn* nodes[5] = {};
};

// Five nodes of three named states.
Net& TheNet() {
    StartLibrary();
    static Net made = [] {
        Net n;
        n.net = NewNet_bn("FindingsFileBench", CurEnv_hv);
        n.list = NewNodeList2_bn(0, n.net);
        for (int c = 0; c < 5; ++c) {
            char name[8];
            snprintf(name, sizeof name, "V%d", c);
            n.nodes[c] = NewNode_bn(name, 3, n.net);
            SetNodeStateNames_bn(n.nodes[c], "s0,s1,s2");
            AddNodeToList_bn(n.nodes[c], n.list, -10);
        }
        return n;
    }();
    return made;
}

// The findings of row r.
void EnterRow(Net& n, long long r) {
    RetractNetFindings_bn(n.net);
    for (int c = 0; c < 5; ++c)
        if ((r + c) % 7 != 0) EnterFinding_bn(n.nodes[c], (int)((r / (c + 1)) % 3));
}

std::string TempPath(const char* what) {
    return "/tmp/jovira_bench_findings_" + std::string(what) + "_" + std::to_string(getpid()) + ".cas";
}

bool Failed() {
    report_hv* err = GetError_hv(CurEnv_hv, ERROR_ERR, nullptr);
    if (!err) return false;
    fprintf(stderr, "error %d: %s\n", ErrorNumber_hv(err), ErrorMessage_hv(err));
    ClearErrors_hv(CurEnv_hv, XXX_ERR);
    return true;
}

void Finish(benchmark::State& state, long long rows, double seconds, const char* unit) {
    state.SetItemsProcessed(rows);
    state.counters[unit] = rows > 0 ? 1e6 * seconds / (double)rows : 0;
}

void BM_AppendRowsNamedFile(benchmark::State& state) {
    Net& n = TheNet();
    const long long rows = state.range(0);
    const std::string path = TempPath("append");
    double seconds = 0;
    for (auto _ : state) {
        std::remove(path.c_str());
        stream_hv* file = NewFileStream_hv(path.c_str(), CurEnv_hv, nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        for (long long r = 0; r < rows; ++r) {
            EnterRow(n, r);
            if (WriteNetFindings_bn(n.list, file, r, 1.5) < 0) break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (Failed()) state.SkipWithError("a row was not written");
        DeleteStream_hv(file);
    }
    std::remove(path.c_str());
    Finish(state, rows * state.iterations(), seconds, "us/row");
}
BENCHMARK(BM_AppendRowsNamedFile)->Arg(1000)->Arg(65536)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void AppendToMemory(benchmark::State& state, int numStreams) {
    Net& n = TheNet();
    const long long rows = state.range(0);
    double seconds = 0;
    for (auto _ : state) {
        stream_hv* mem[2] = {NewMemoryStream_hv("first.cas", CurEnv_hv, nullptr),
                             NewMemoryStream_hv("second.cas", CurEnv_hv, nullptr)};
        const auto t0 = std::chrono::steady_clock::now();
        for (long long r = 0; r < rows; ++r) {
            EnterRow(n, r);
            if (WriteNetFindings_bn(n.list, mem[r % numStreams], r, 1.5) < 0) break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (Failed()) state.SkipWithError("a row was not written");
        DeleteStream_hv(mem[0]);
        DeleteStream_hv(mem[1]);
    }
    Finish(state, rows * state.iterations(), seconds, "us/row");
}

void BM_AppendRowsMemoryStream(benchmark::State& state) { AppendToMemory(state, 1); }
BENCHMARK(BM_AppendRowsMemoryStream)->Arg(1000)->Arg(65536)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AppendRowsTwoMemoryStreams(benchmark::State& state) { AppendToMemory(state, 2); }
BENCHMARK(BM_AppendRowsTwoMemoryStreams)
    ->Arg(1000)
    ->Arg(65536)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The text of a case file of `rows` rows over the five nodes.
std::string CaseText(long long rows) {
    std::string text = "IDnum\tV0\tV1\tV2\tV3\tV4\n";
    char buf[96];
    for (long long r = 0; r < rows; ++r) {
        snprintf(buf, sizeof buf, "%lld\ts%lld\ts%lld\t*\ts%lld\ts%lld\n", r, r % 3, (r / 3) % 3, (r / 7) % 3,
                 (r / 11) % 3);
        text += buf;
    }
    return text;
}

void Walk(benchmark::State& state, stream_hv* file, long long rows) {
    Net& n = TheNet();
    double seconds = 0;
    for (auto _ : state) {
        long long walked = 0;
        const auto t0 = std::chrono::steady_clock::now();
        long long posn = ReadNetFindings3_bn(CASE_POSN_FIRST, file, 0, n.list, nullptr, nullptr);
        while (posn != NO_MORE_CASES && posn >= 0) {
            ++walked;
            posn = ReadNetFindings3_bn(CASE_POSN_NEXT, file, 0, n.list, nullptr, nullptr);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (walked != rows || Failed()) state.SkipWithError("the walk did not read every case");
    }
    Finish(state, rows * state.iterations(), seconds, "us/case");
}

void BM_WalkCasesNamedFile(benchmark::State& state) {
    (void)TheNet();   // starts the library before any stream is made
    const long long rows = state.range(0);
    const std::string path = TempPath("walk");
    const std::string text = CaseText(rows);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    stream_hv* file = NewFileStream_hv(path.c_str(), CurEnv_hv, nullptr);
    Walk(state, file, rows);
    DeleteStream_hv(file);
    std::remove(path.c_str());
}
BENCHMARK(BM_WalkCasesNamedFile)->Arg(1000)->Arg(65536)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WalkCasesMemoryStream(benchmark::State& state) {
    (void)TheNet();   // starts the library before any stream is made
    const long long rows = state.range(0);
    const std::string text = CaseText(rows);
    stream_hv* mem = NewMemoryStream_hv("walk.cas", CurEnv_hv, nullptr);
    SetStreamContents_hv(mem, text.data(), (long long)text.size(), 1);
    Walk(state, mem, rows);
    DeleteStream_hv(mem);
}
BENCHMARK(BM_WalkCasesMemoryStream)->Arg(1000)->Arg(65536)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Reads at positions kept from a walk of the file, spread over all of it.
void ReadAtKept(benchmark::State& state, stream_hv* file, long long rows) {
    Net& n = TheNet();
    std::vector<long long> kept;
    kept.reserve((size_t)rows);
    for (long long p = ReadNetFindings3_bn(CASE_POSN_FIRST, file, 0, n.list, nullptr, nullptr); p >= 0;
         p = ReadNetFindings3_bn(CASE_POSN_NEXT, file, 0, n.list, nullptr, nullptr))
        kept.push_back(p);
    if ((long long)kept.size() != rows || Failed()) {
        state.SkipWithError("the walk did not read every case");
        return;
    }
    const long long reads = 1000;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (long long i = 0; i < reads; ++i) {
            const long long at = kept[(size_t)((i * 7919) % rows)];
            if (ReadNetFindings3_bn(at, file, 0, n.list, nullptr, nullptr) != at) break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (Failed()) state.SkipWithError("a case was not read");
    }
    Finish(state, reads * state.iterations(), seconds, "us/case");
}

void BM_ReadAtKeptPositionNamedFile(benchmark::State& state) {
    (void)TheNet();   // starts the library before any stream is made
    const long long rows = state.range(0);
    const std::string path = TempPath("kept");
    const std::string text = CaseText(rows);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    stream_hv* file = NewFileStream_hv(path.c_str(), CurEnv_hv, nullptr);
    ReadAtKept(state, file, rows);
    DeleteStream_hv(file);
    std::remove(path.c_str());
}
BENCHMARK(BM_ReadAtKeptPositionNamedFile)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadAtKeptPositionMemoryStream(benchmark::State& state) {
    (void)TheNet();   // starts the library before any stream is made
    const long long rows = state.range(0);
    const std::string text = CaseText(rows);
    stream_hv* mem = NewMemoryStream_hv("kept.cas", CurEnv_hv, nullptr);
    SetStreamContents_hv(mem, text.data(), (long long)text.size(), 1);
    ReadAtKept(state, mem, rows);
    DeleteStream_hv(mem);
}
BENCHMARK(BM_ReadAtKeptPositionMemoryStream)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(1);

// Appends a row and reads it back at the position returned, 1,000 times,
// to a file that holds N cases first.
void WriteAndReadBack(benchmark::State& state, stream_hv* file) {
    Net& n = TheNet();
    const long long rows = 1000;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (long long r = 0; r < rows; ++r) {
            EnterRow(n, r);
            const long long at = WriteNetFindings_bn(n.list, file, r, -1);
            if (at < 0 || ReadNetFindings3_bn(at, file, 0, n.list, nullptr, nullptr) != at) break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (Failed()) state.SkipWithError("a case was not written or read back");
    }
    Finish(state, rows * state.iterations(), seconds, "us/case");
}

void BM_WriteAndReadBackNamedFile(benchmark::State& state) {
    (void)TheNet();   // starts the library before any stream is made
    const std::string path = TempPath("back");
    const std::string text = CaseText(state.range(0));
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    stream_hv* file = NewFileStream_hv(path.c_str(), CurEnv_hv, nullptr);
    WriteAndReadBack(state, file);
    DeleteStream_hv(file);
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteAndReadBackNamedFile)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WriteAndReadBackMemoryStream(benchmark::State& state) {
    (void)TheNet();   // starts the library before any stream is made
    const std::string text = CaseText(state.range(0));
    stream_hv* mem = NewMemoryStream_hv("back.cas", CurEnv_hv, nullptr);
    SetStreamContents_hv(mem, text.data(), (long long)text.size(), 1);
    WriteAndReadBack(state, mem);
    DeleteStream_hv(mem);
}
BENCHMARK(BM_WriteAndReadBackMemoryStream)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
