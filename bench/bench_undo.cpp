// Recording edits for undo, and undoing and redoing them.
//
// 100,000 title edits of one node through its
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
#include <ctime>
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

// Renaming a node back and forth through the exported setter, 100,000 times,
// with the count limit at 100 set through the interface; optionally each
// edit is followed by an undo and a redo through the interface.  Every new
// record drops the redo list and, once 100 are kept, the oldest record, so
// the cost per edit must stay flat: the counters give the mean over the first
// and the last 10,000 edits, in the thread's processor time (so that other
// work on the machine does not blur the comparison).
double ThreadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec * 1e9 + (double)ts.tv_nsec;
}

void RunRenames(benchmark::State& state, bool undoRedo) {
    StartLibrary();
    double first = 0, last = 0;
    int failures = 0;
    for (auto _ : state) {
        net_bn* net = NewNet_bn("Bench", CurEnv_hv);
        node_bn* node = NewNode_bn("A", 2, net);
        SetNetNumUndos_bn(net, 100, 0, nullptr);
        double chunkStart = ThreadCpuNs();
        for (int i = 0; i < NumEdits; ++i) {
            SetNodeName_bn(node, (i & 1) ? "A" : "B");
            if (undoRedo) {
                failures += UndoNetLastOper_bn(net, -1) != 0;
                failures += RedoNetOper_bn(net, -1) != 0;
            }
            if ((i + 1) % Chunk == 0) {
                const double now = ThreadCpuNs();
                const double ns = (now - chunkStart) / Chunk;
                if (i + 1 == Chunk) first += ns;
                if (i + 1 == NumEdits) last += ns;
                chunkStart = now;
            }
        }
        benchmark::DoNotOptimize(GetNodeName_bn(node));
        DeleteNet_bn(net);
    }
    if (failures) state.SkipWithError("an undo or redo failed");
    state.counters["first10k_ns_per_edit"] = first / (double)state.iterations();
    state.counters["last10k_ns_per_edit"] = last / (double)state.iterations();
    state.counters["last_over_first"] = first > 0 ? last / first : 0;
    state.SetItemsProcessed(state.iterations() * NumEdits);
}

void BM_RenamesRecorded(benchmark::State& state) {
    RunRenames(state, false);
}
void BM_RenamesWithUndoAndRedo(benchmark::State& state) {
    RunRenames(state, true);
}
BENCHMARK(BM_RenamesRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenamesWithUndoAndRedo)->Unit(benchmark::kMillisecond);

}  // namespace
