// Recording edits for undo: 100,000 title edits of one node with the count
// limit at 100, against the same edits with recording off.  Each edit copies
// the new title and, when recording, makes a record that keeps the title it
// replaced; once the list is full every record drops the oldest.  The
// counters give the cost per edit over the first and the last 10,000 edits,
// which should match: trimming is constant work per edit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "editing/undo.h"

namespace {

constexpr int NumEdits = 100000;
constexpr int Chunk = 10000;

char* Copy(const char* s) {
    size_t n = strlen(s) + 1;
    char* p = new char[n];
    memcpy(p, s, n);
    return p;
}

// The record of a title change: owns the title it replaced.
class TitleRec : public UndoRecBN_bn {
public:
    TitleRec(NetUndos_bn& u, char*& slot_) : UndoRecBN_bn(4300, u, nullptr, nullptr), slot(slot_), kept(slot_) {
        memsize = 200;
    }
    ~TitleRec() override { delete[] kept; }
    void undo() override { std::swap(slot, kept); }
    char*& slot;
    char* kept;
};

// One title edit in the setter's way: compare, record, store.
void SetTitle(NetUndos_bn& undos, char*& title, const char* text) {
    if (title && strcmp(title, text) == 0) return;
    char* fresh = Copy(text);
    if (undos.records()) {
        NewUndoRec<TitleRec>(undos, title);   // the record now owns the old title
    } else {
        delete[] title;
    }
    title = fresh;
}

void RunEdits(benchmark::State& state, bool recording) {
    char text[32];
    double first = 0, last = 0;
    for (auto _ : state) {
        NetUndos_bn undos;
        if (recording) undos.setNumUndos(100, 0);
        char* title = nullptr;
        auto chunkStart = std::chrono::steady_clock::now();
        for (int i = 0; i < NumEdits; ++i) {
            snprintf(text, sizeof text, "title %d", i);
            SetTitle(undos, title, text);
            if ((i + 1) % Chunk == 0) {
                auto now = std::chrono::steady_clock::now();
                double ns = std::chrono::duration<double, std::nano>(now - chunkStart).count() / Chunk;
                if (i + 1 == Chunk) first += ns;
                if (i + 1 == NumEdits) last += ns;
                chunkStart = now;
            }
        }
        benchmark::DoNotOptimize(title);
        delete[] title;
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
