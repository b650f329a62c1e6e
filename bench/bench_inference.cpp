// Exact inference on generated nets: compiling (order search, fill-in,
// cliques, joining), and a round of inference (findings entered,
// propagated, every belief read) done in full against incrementally (one
// finding added to a propagated net).  Nets: a chain of 1000 binary nodes,
// binary grids of 10x10 and 20x20 (parents left and above), and random DAGs
// of 100, 1000 and 5000 nodes with 2-4 states and up to 3 parents drawn
// from the 8 nodes before (a wider draw makes the tables of a 5000-node net
// far too large for exact inference).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "bench_library.h"
#include "bench_nets.h"
#include "core/env.h"
#include "model/nodeops.h"
#include "inference/beliefs.h"
#include "inference/clique.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

Bnet_bn* MakeNet(int kind) {
    StartLibrary();
    auto* net = new Bnet_bn("bench", CurEnv_hv);
    net->autoupdate = false;
    std::mt19937 rng(1234 + kind);
    char name[24];
    std::vector<Bnode_bn*> v;
    auto node = [&](int states) {
        std::snprintf(name, sizeof name, "N%d", (int)v.size());
        v.push_back(net->newNode(name, states));
        v.back()->kind = NATURE_NODE;
        return v.back();
    };
    if (kind == 0) {
        for (int i = 0; i < 1000; ++i) {
            node(2);
            if (i) Link(v[(size_t)i - 1], v[(size_t)i]);
        }
    } else if (kind == 1 || kind == 2) {
        const int w = kind == 1 ? 10 : 20;
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < w; ++j) {
                Bnode_bn* nd = node(2);
                if (i) Link(v[(size_t)((i - 1) * w + j)], nd);
                if (j) Link(v[(size_t)(i * w + j - 1)], nd);
            }
    } else {
        const int n = kind == 3 ? 100 : kind == 4 ? 1000 : 5000;
        std::uniform_int_distribution<int> states(2, 4), parents(0, 3);
        for (int i = 0; i < n; ++i) {
            Bnode_bn* nd = node(states(rng));
            const int k = std::min(parents(rng), i);
            for (int j = 0; j < k; ++j) {
                const int lo = std::max(0, i - 8);
                std::uniform_int_distribution<int> pick(lo, i - 1);
                Bnode_bn* p = v[(size_t)pick(rng)];
                if (nd->preds.indexOf(p) < 0) Link(p, nd);
            }
        }
    }
    net->updateNodelists_();
    RandomCPTs(net, rng);
    return net;
}

const char* const KindNames[] = {"chain1000", "grid10x10", "grid20x20", "dag100", "dag1000", "dag5000"};

Bnet_bn* NetOf(int kind) {
    static std::map<int, Bnet_bn*> nets;
    Bnet_bn*& n = nets[kind];
    if (!n) n = MakeNet(kind);
    return n;
}

void ReadAllBeliefs(Bnet_bn* net) {
    for (Bnode_bn* nd : net->nodes) benchmark::DoNotOptimize(NodeBeliefs(*nd));
}

// 5 to 10 findings spread over the net; `extra` is one more node kept free.
void BaseFindings(Bnet_bn* net, std::vector<Bnode_bn*>& chosen, Bnode_bn*& extra) {
    std::mt19937 rng(99);
    const int n = net->nodes.num();
    const int k = 5 + (int)(rng() % 6);
    chosen.clear();
    for (int i = 0; i < k; ++i) chosen.push_back(net->nodes[(int)(rng() % (unsigned)n)]);
    extra = net->nodes[(int)(rng() % (unsigned)n)];
    for (Bnode_bn* c : chosen)
        if (c == extra) extra = net->nodes[(extra->index + 1) % n];
}

void EnterBase(Bnet_bn* net, const std::vector<Bnode_bn*>& chosen) {
    for (Bnode_bn* nd : net->nodes) nd->retractFindings();
    for (Bnode_bn* c : chosen)
        if (!c->hasFinding()) c->enterFinding(0, false, 0);
}

void BM_Compile(benchmark::State& state) {
    Bnet_bn* net = NetOf((int)state.range(0));
    state.SetLabel(KindNames[state.range(0)]);
    for (auto _ : state) {
        net->removeJuncTree();
        net->elimOrder.freeArr();
        net->elimOrder.setUndef();
        CompileNetCliq(net, false, false, false, false);
    }
    state.counters["cliques"] = net->junctree.num();
    state.counters["cells"] = TotalCliqueSizes(net, false, nullptr, nullptr, nullptr);
}

void BM_RoundFull(benchmark::State& state) {
    Bnet_bn* net = NetOf((int)state.range(0));
    state.SetLabel(KindNames[state.range(0)]);
    CompileNetCliq(net, false, false, false, false);
    std::vector<Bnode_bn*> chosen;
    Bnode_bn* extra = nullptr;
    BaseFindings(net, chosen, extra);
    for (auto _ : state) {
        EnterBase(net, chosen);
        extra->enterFinding(0, false, 0);
        UpdateBeliefs(net, -1, false, false);
        ReadAllBeliefs(net);
    }
}

void BM_RoundIncremental(benchmark::State& state) {
    Bnet_bn* net = NetOf((int)state.range(0));
    state.SetLabel(KindNames[state.range(0)]);
    CompileNetCliq(net, false, false, false, false);
    std::vector<Bnode_bn*> chosen;
    Bnode_bn* extra = nullptr;
    BaseFindings(net, chosen, extra);
    for (auto _ : state) {
        state.PauseTiming();
        EnterBase(net, chosen);
        UpdateBeliefs(net, -1, false, false);
        ReadAllBeliefs(net);
        state.ResumeTiming();
        // Added to what the node holds, the finding goes straight into the
        // propagated tree: an incremental round.
        extra->enterFinding(0, true, NO_CHECK);
        UpdateBeliefs(net, -1, false, false);
        ReadAllBeliefs(net);
    }
}

BENCHMARK(BM_Compile)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
// The 20x20 grid is left out of the rounds: the greedy order gives it
// tables of about 2e11 cells, beyond exact inference.
BENCHMARK(BM_RoundFull)->Arg(0)->Arg(1)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundIncremental)->Arg(0)->Arg(1)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
