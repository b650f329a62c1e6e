// Recording edits for undo: 100,000 title edits of one node through its
// setter with the net's count limit at 100, against the same edits with
// recording off.  Each edit copies the new title and, when recording, makes
// a record that keeps the title it replaced; once the list is full every
// record drops the oldest.  The counters give the cost per edit over the
// first and the last 10,000 edits, which should match: trimming is constant
// work per edit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "bench_library.h"
#include "jovira.h"
#include "core/env.h"
#include "editing/setters.h"
#include "model/bnet.h"

namespace {

constexpr int NumEdits = 100000;
constexpr int Chunk = 10000;

char* Copy(const char* s) {
    size_t n = strlen(s) + 1;
    char* p = new char[n];
    memcpy(p, s, n);
    return p;
}

void RunEdits(benchmark::State& state, bool recording) {
    StartLibrary();
    char text[32];
    double first = 0, last = 0;
    for (auto _ : state) {
        Bnet_bn* net = new Bnet_bn("Bench", CurEnv_hv);
        Bnode_bn* node = net->newNode("A", 2);
        if (recording) net->undoer.setNumUndos(100, 0);
        auto chunkStart = std::chrono::steady_clock::now();
        for (int i = 0; i < NumEdits; ++i) {
            snprintf(text, sizeof text, "title %d", i);
            node->setTitle(Copy(text));
            if ((i + 1) % Chunk == 0) {
                auto now = std::chrono::steady_clock::now();
                double ns = std::chrono::duration<double, std::nano>(now - chunkStart).count() / Chunk;
                if (i + 1 == Chunk) first += ns;
                if (i + 1 == NumEdits) last += ns;
                chunkStart = now;
            }
        }
        benchmark::DoNotOptimize(node->docn.title);
        CloseBnetAndFree(net);
    }
    state.counters["first10k_ns_per_edit"] = first / (double)state.iterations();
    state.counters["last10k_ns_per_edit"] = last / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * NumEdits);
}

void BM_TitleEditsRecorded(benchmark::State& state) {
    RunEdits(state, true);
}
void BM_TitleEditsUnrecorded(benchmark::State& state) {
    RunEdits(state, false);
}
BENCHMARK(BM_TitleEditsRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleEditsUnrecorded)->Unit(benchmark::kMillisecond);

}  // namespace
