// Writing and reading a generated net of 1,000 nodes and about 10^7 table
// numbers through memory streams: bytes per second each way, the peak
// resident memory, and strtod over the same numbers for scale.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_library.h"
#include "bench_nets.h"
#include "core/env.h"
#include "formats/netwrite.h"
#include "model/bnet.h"
#include "tables/pottable.h"
#include "textio/FileStr.h"
#include "visual/vnet.h"

namespace {

// Node i has 10 states and the three nodes before it as parents: a CPT of
// 10^4 numbers, 10^7 in all.
Bnet_bn* BuildBigNet() {
    StartLibrary();
    static Bnet_bn* net = NewChainOfTens("Big", 1000, 1000);
    return net;
}

const std::string& BigText() {
    static const std::string text = NetFileText(*BuildBigNet());
    return text;
}

void PeakMemory(benchmark::State& state) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_MB"] = (double)u.ru_maxrss / 1024.0;
}

void BM_WriteNet(benchmark::State& state) {
    Bnet_bn* net = BuildBigNet();
    stream_hv* out = NewMemoryStream_hv("big.dne", nullptr, nullptr);
    long long bytes = 0;
    for (auto _ : state) {
        WriteNet_bn(net, out);
        GetStreamContents_hv(out, &bytes);
    }
    DeleteStream_hv(out);
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
    PeakMemory(state);
}
BENCHMARK(BM_WriteNet)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadNet(benchmark::State& state) {
    const std::string& text = BigText();
    stream_hv* in = NewMemoryStream_hv("big.dne", nullptr, nullptr);
    SetStreamContents_hv(in, text.data(), (long long)text.size(), 0);
    for (auto _ : state) {
        net_bn* net = ReadNet_bn(in, 0);
        if (!net) state.SkipWithError("the net did not read");
        state.PauseTiming();
        CloseBnetAndFree(net);
        state.ResumeTiming();
    }
    DeleteStream_hv(in);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
    PeakMemory(state);
}
BENCHMARK(BM_ReadNet)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same net with a drawing: a visual net whose nodes are laid out once
// (on a circle, which is quick), written and read with its visual section,
// to set against BM_WriteNet and BM_ReadNet.
Bnet_bn* BuildBigDrawnNet() {
    StartLibrary();
    static Bnet_bn* net = [] {
        Bnet_bn* n = NewChainOfTens("BigDrawn", 1000, 1000);
        Vnet_hv* vn = new Vnet_hv(nullptr, NewStrCopy_hv("V1"));
        vn->linkWithReal(nullptr, *n);
        for (Bnode_bn* nd : n->nodes) GetOrMakeVnode(nd, vn, coord_hv(-1, -1));
        CheckVnet(*vn, 0, true, true, true);
        return n;
    }();
    return net;
}

const std::string& BigDrawnText() {
    static const std::string text = NetFileText(*BuildBigDrawnNet());
    return text;
}

void BM_WriteNetWithDrawing(benchmark::State& state) {
    Bnet_bn* net = BuildBigDrawnNet();
    stream_hv* out = NewMemoryStream_hv("big.dne", nullptr, nullptr);
    long long bytes = 0;
    for (auto _ : state) {
        WriteNet_bn(net, out);
        GetStreamContents_hv(out, &bytes);
    }
    DeleteStream_hv(out);
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
    state.counters["visual_KB"] = (double)(BigDrawnText().size() - BigText().size()) / 1024.0;
}
BENCHMARK(BM_WriteNetWithDrawing)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadNetWithDrawing(benchmark::State& state) {
    const std::string& text = BigDrawnText();
    stream_hv* in = NewMemoryStream_hv("big.dne", nullptr, nullptr);
    SetStreamContents_hv(in, text.data(), (long long)text.size(), 0);
    for (auto _ : state) {
        net_bn* net = ReadNet_bn(in, 16);
        if (!net) state.SkipWithError("the net did not read");
        state.PauseTiming();
        CloseBnetAndFree(net);
        state.ResumeTiming();
    }
    DeleteStream_hv(in);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ReadNetWithDrawing)->Unit(benchmark::kMillisecond)->Iterations(2);

// strtod over the numbers of the same text, skipping everything else.
void BM_StrtodSameNumbers(benchmark::State& state) {
    const std::string& text = BigText();
    for (auto _ : state) {
        double sum = 0;
        const char* p = text.c_str();
        while (*p) {
            if ((*p >= '0' && *p <= '9') || *p == '.') {
                char* end;
                sum += std::strtod(p, &end);
                p = end;
            } else if (*p == '/' && p[1] == '/') {
                while (*p && *p != '\n') ++p;
            } else {
                ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_StrtodSameNumbers)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
