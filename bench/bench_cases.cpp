// Cases made findings: a case over 40 nodes of a compiled 50-node net
// applied in one step, against the same findings entered node by node
// through the exported functions; each alone and followed by a belief
// update.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench_library.h"
#include "bench_nets.h"
#include "cases/caseset.h"
#include "core/env.h"
#include "inference/junctree.h"
#include "model/bnet.h"

namespace {

// A layered net of 50 three-state nodes, each with up to two of the six
// nodes before it as parents, compiled and updated, with automatic updating
// off; and 64 cases of random states over its first 40 nodes.
struct CaseBench {
    Bnet_bn* net = nullptr;
    std::vector<Bnode_bn*> nodes;
    BndList_bn caseNodes;
    std::vector<std::unique_ptr<icase_bn>> cases;

    explicit CaseBench(bool undo) {
        StartLibrary();
        net = new Bnet_bn("Cases", CurEnv_hv);
        net->autoupdate = false;
        std::mt19937 rng(4242);
        for (int i = 0; i < 50; ++i) {
            Bnode_bn* nd = net->newNode("N", 3);
            for (int k = 0; k < 2 && i > 0; ++k)
                Link(nodes[std::uniform_int_distribution<int>(std::max(0, i - 6), i - 1)(rng)], nd);
            nodes.push_back(nd);
        }
        RandomCPTs(net, rng);
        CompileNetCliq(net, false, false, false, false);
        UpdateBeliefs(net, -1, false, false);
        if (undo) net->undoer.setNumUndos(50, 0);
        for (int i = 0; i < 40; ++i) caseNodes.add(nodes[(size_t)i]);
        for (int c = 0; c < 64; ++c) {
            cases.emplace_back(new icase_bn(caseNodes, false));
            for (int i = 0; i < 40; ++i)
                cases.back()->values[(size_t)i].setState((int)(rng() % 3), nodes[(size_t)i]->var);
        }
    }
    ~CaseBench() { delete net; }
    void EnterNodeByNode(const icase_bn& cs) {
        for (int i = 0; i < cs.numVars(); ++i) EnterFinding_bn(cs.nodes[i], cs.values[(size_t)i].state);
    }
    void ReadOne() { benchmark::DoNotOptimize(GetNodeBeliefs_bn(nodes.back())); }
};

void BM_ApplyCase40(benchmark::State& state) {
    CaseBench b(state.range(0) != 0);
    size_t k = 0;
    for (auto _ : state) {
        b.cases[k]->applyToFindings(nullptr, -1, false, nullptr, nullptr);
        k = (k + 1) % b.cases.size();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_ApplyCase40)->Arg(0)->Arg(1);

void BM_EnterCase40NodeByNode(benchmark::State& state) {
    CaseBench b(state.range(0) != 0);
    size_t k = 0;
    for (auto _ : state) {
        b.EnterNodeByNode(*b.cases[k]);
        k = (k + 1) % b.cases.size();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_EnterCase40NodeByNode)->Arg(0)->Arg(1);

// The same followed by the belief update a loop over cases does next.
void BM_ApplyCase40Update(benchmark::State& state) {
    CaseBench b(false);
    size_t k = 0;
    for (auto _ : state) {
        b.cases[k]->applyToFindings(nullptr, -1, false, nullptr, nullptr);
        b.ReadOne();
        k = (k + 1) % b.cases.size();
    }
}
BENCHMARK(BM_ApplyCase40Update);

void BM_EnterCase40NodeByNodeUpdate(benchmark::State& state) {
    CaseBench b(false);
    size_t k = 0;
    for (auto _ : state) {
        b.EnterNodeByNode(*b.cases[k]);
        b.ReadOne();
        k = (k + 1) % b.cases.size();
    }
}
BENCHMARK(BM_EnterCase40NodeByNodeUpdate);

}  // namespace
