// Changing the states of a node whose children hold large tables: a 4-state
// node A with 50 children, each with a CPT of 10^4 cells (A and a shared
// 50-state parent B, 50 states of its own), undo off.  Each iteration adds a
// state at index 0, removes it again, and reorders A's states by a rotation,
// all through the exported calls.  The baseline is one memcpy of every table
// an edit rewrites (the 50 child CPTs).  Counters give microseconds per edit
// and the ratio of each edit to the baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_library.h"
#include "jovira.h"
#include "core/env.h"
#include "model/bnet.h"

namespace {

constexpr int NumChildren = 50;
constexpr int ChildStates = 50;
constexpr int SharedStates = 50;

double Micros(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

void BM_StateEdits(benchmark::State& state) {
    StartLibrary();
    Bnet_bn* net = new Bnet_bn("Bench", CurEnv_hv);
    Bnode_bn* a = net->newNode("A", 4);
    Bnode_bn* b = net->newNode("B", SharedStates);
    const int cells = 4 * SharedStates * ChildStates;
    std::vector<float> probs((size_t)cells, 1.0f / ChildStates);
    for (int i = 0; i < NumChildren; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "C%d", i);
        Bnode_bn* c = net->newNode(name, ChildStates);
        c->addParent_(a);
        a->succs.add(c);
        c->addParent_(b);
        b->succs.add(c);
        SetNodeProbs_bn(c, nullptr, probs.data());
    }
    const float aProbs[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    SetNodeProbs_bn(a, nullptr, aProbs);
    std::vector<float> src((size_t)cells * NumChildren, 0.5f), dst((size_t)cells * NumChildren, 0);
    const int rotation[4] = {1, 2, 3, 0};
    double add = 0, remove = 0, reorder = 0, copy = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::memcpy(dst.data(), src.data(), sizeof(float) * src.size());
        benchmark::DoNotOptimize(dst.data());
        auto t1 = std::chrono::steady_clock::now();
        AddNodeStates_bn(a, 0, nullptr, 1, -1);
        auto t2 = std::chrono::steady_clock::now();
        RemoveNodeState_bn(a, 0);
        auto t3 = std::chrono::steady_clock::now();
        ReorderNodeStates_bn(a, rotation);
        auto t4 = std::chrono::steady_clock::now();
        copy += Micros(t0, t1);
        add += Micros(t1, t2);
        remove += Micros(t2, t3);
        reorder += Micros(t3, t4);
    }
    const double n = (double)state.iterations();
    state.counters["memcpy_us"] = copy / n;
    state.counters["add_us"] = add / n;
    state.counters["remove_us"] = remove / n;
    state.counters["reorder_us"] = reorder / n;
    state.counters["add_ratio"] = add / copy;
    state.counters["remove_ratio"] = remove / copy;
    state.counters["reorder_ratio"] = reorder / copy;
    if (GetNodeNumberStates_bn(a) != 4) state.SkipWithError("the edits failed");
    delete net;
}

BENCHMARK(BM_StateEdits)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
