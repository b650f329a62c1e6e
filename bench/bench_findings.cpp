// Findings and beliefs through the interface on generated nets: a
// retract-and-enter cycle that reads every node's beliefs, against a full
// update; a finding added to a propagated net; and reading beliefs that are
// already valid, which should cost little more than the frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_library.h"
#include "core/env.h"
#include "inference/junctree.h"
#include "model/bnet.h"

namespace {

// A layered net of n nodes with three states, each with up to two earlier
// parents, random CPTs, compiled and updated.
struct GenNet {
    Bnet_bn* net = nullptr;
    std::vector<Bnode_bn*> nodes;
    explicit GenNet(int n) {
        StartLibrary();
        net = new Bnet_bn("Bench", CurEnv_hv);
        net->autoupdate = false;
        std::mt19937 rng(12345);
        for (int i = 0; i < n; ++i) {
            Bnode_bn* nd = net->newNode("N", 3);
            for (int k = 0; k < 2 && i > 0; ++k) {
                Bnode_bn* p = nodes[std::uniform_int_distribution<int>(std::max(0, i - 6), i - 1)(rng)];
                bool dup = false;
                for (Bnode_bn* q : nd->preds) dup |= q == p;
                if (dup) continue;
                nd->addParent_(p);
                p->succs.add(nd);
            }
            int rows = 1;
            for (Bnode_bn* q : nd->preds) rows *= q->getNumStates();
            float* cpt = new float[(size_t)rows * 3];
            for (int r = 0; r < rows; ++r) {
                float a = 0.1f + std::uniform_real_distribution<float>(0, 1)(rng), b = 0.1f + std::uniform_real_distribution<float>(0, 1)(rng),
                      c = 0.1f + std::uniform_real_distribution<float>(0, 1)(rng);
                const float s = a + b + c;
                cpt[r * 3] = a / s;
                cpt[r * 3 + 1] = b / s;
                cpt[r * 3 + 2] = c / s;
            }
            nd->rel.setProbsTable(cpt, true);
            nodes.push_back(nd);
        }
        CompileNetCliq(net, false, false, false, false);
        UpdateBeliefs(net, -1, false, false);
    }
    ~GenNet() { delete net; }
    void ReadAll() {
        for (Bnode_bn* nd : nodes) benchmark::DoNotOptimize(GetNodeBeliefs_bn(nd));
    }
};

void BM_RetractEnterReadAll(benchmark::State& state) {
    GenNet g((int)state.range(0));
    Bnode_bn* x = g.nodes[g.nodes.size() / 2];
    int s = 0;
    for (auto _ : state) {
        RetractNodeFindings_bn(x);
        EnterFinding_bn(x, s);
        s = (s + 1) % 3;
        g.ReadAll();
    }
}
BENCHMARK(BM_RetractEnterReadAll)->Arg(20)->Arg(100);

void BM_FullUpdateReadAll(benchmark::State& state) {
    GenNet g((int)state.range(0));
    for (auto _ : state) {
        g.net->invalidateJuncTablesInit();
        g.net->invalidateBeliefs();
        g.ReadAll();
    }
}
BENCHMARK(BM_FullUpdateReadAll)->Arg(20)->Arg(100);

// Adding a finding to propagated potentials: only the home clique takes it.
void BM_AddFindingReadAll(benchmark::State& state) {
    GenNet g((int)state.range(0));
    Bnode_bn* x = g.nodes[g.nodes.size() / 2];
    Bnode_bn* y = g.nodes.back();
    int s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RetractNodeFindings_bn(y);
        EnterFinding_bn(x, 0);
        g.ReadAll();
        state.ResumeTiming();
        EnterFinding_bn(y, s);
        s = (s + 1) % 3;
        g.ReadAll();
    }
}
BENCHMARK(BM_AddFindingReadAll)->Arg(20)->Arg(100);

void BM_GetNodeBeliefsValid(benchmark::State& state) {
    GenNet g(20);
    Bnode_bn* x = g.nodes[5];
    benchmark::DoNotOptimize(GetNodeBeliefs_bn(x));
    for (auto _ : state) benchmark::DoNotOptimize(GetNodeBeliefs_bn(x));
}
BENCHMARK(BM_GetNodeBeliefsValid);

}  // namespace
