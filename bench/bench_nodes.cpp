// Making, naming, renaming and deleting N nodes one at a time through the
// interface, for N = 10^4, 3*10^4 and 10^5, and reading a file of N/5
// nodesets: each step should take time linear in N, so the time per node
// (the counter per_node, in seconds) at 10^5 should stay within about twice
// that at 10^4.
//
//   make:    NewNode_bn with N distinct names
//   name:    NewNode_bn with the model "N*" (the lowest free number each time)
//   rename:  SetNodeName_bn of every node
//   delete:  DeleteNode_bn of every node, first made first
//   nodesets: ReadNet_bn of a file of N/5 nodes and N/5 nodesets of 3 members
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_library.h"
#include "jovira.h"

namespace {

enum Step { MAKE, NAME, RENAME, DELETE };

void Report(benchmark::State& state, int n) {
    state.counters["per_node"] =
        benchmark::Counter((double)n * (double)state.iterations(), benchmark::Counter::kIsRate |
                                                                        benchmark::Counter::kInvert);
}

void RunStep(benchmark::State& state, Step step) {
    StartLibrary();
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    const int n = (int)state.range(0);
    std::vector<std::string> names(n), renames(n);
    for (int i = 0; i < n; ++i) {
        names[(size_t)i] = "A" + std::to_string(i);
        renames[(size_t)i] = "R" + std::to_string(i);
    }
    for (auto _ : state) {
        state.PauseTiming();
        net_bn* net = NewNet_bn("Bench", env);
        SetNetNumUndos_bn(net, 0, 0, nullptr);
        std::vector<node_bn*> nodes((size_t)n);
        if (step != MAKE && step != NAME)
            for (int i = 0; i < n; ++i) nodes[(size_t)i] = NewNode_bn(names[(size_t)i].c_str(), 2, net);
        state.ResumeTiming();
        switch (step) {
            case MAKE:
                for (int i = 0; i < n; ++i) nodes[(size_t)i] = NewNode_bn(names[(size_t)i].c_str(), 2, net);
                break;
            case NAME:
                for (int i = 0; i < n; ++i) nodes[(size_t)i] = NewNode_bn("N*", 2, net);
                break;
            case RENAME:
                for (int i = 0; i < n; ++i) SetNodeName_bn(nodes[(size_t)i], renames[(size_t)i].c_str());
                break;
            case DELETE:
                for (int i = 0; i < n; ++i) DeleteNode_bn(nodes[(size_t)i]);
                break;
        }
        state.PauseTiming();
        DeleteNet_bn(net);
        ClearErrors_hv(env, 6);
        state.ResumeTiming();
    }
    Report(state, n);
}

void BM_MakeNodes(benchmark::State& state) { RunStep(state, MAKE); }
void BM_NameNodes(benchmark::State& state) { RunStep(state, NAME); }
void BM_RenameNodes(benchmark::State& state) { RunStep(state, RENAME); }
void BM_DeleteNodes(benchmark::State& state) { RunStep(state, DELETE); }

void BM_ReadNodesets(benchmark::State& state) {
    StartLibrary();
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    const int n = (int)state.range(0) / 5;
    std::string text = "// ~->[DNET-1]->~\nbnet T {\n";
    for (int i = 0; i < n; ++i)
        text += "node N" + std::to_string(i) + " {discrete = TRUE; states = (a, b); kind = NATURE; parents = ();};\n";
    for (int i = 0; i < n; ++i) {
        text += "NodeSet S" + std::to_string(i) + " {Nodes = (";
        for (int j = 0; j < 3; ++j) text += (j ? ",N" : "N") + std::to_string((i * 7 + j) % n);
        text += ");};\n";
    }
    text += "};\n";
    for (auto _ : state) {
        stream_hv* in = NewMemoryStream_hv("bench.dne", env, nullptr);
        SetStreamContents_hv(in, text.data(), (long long)text.size(), 1);
        net_bn* net = ReadNet_bn(in, 0);
        DeleteStream_hv(in);
        state.PauseTiming();
        DeleteNet_bn(net);
        state.ResumeTiming();
    }
    Report(state, n);
}

}  // namespace

BENCHMARK(BM_MakeNodes)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameNodes)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameNodes)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteNodes)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNodesets)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
