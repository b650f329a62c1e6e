// The belief cache and joint probabilities on a generated 1000-node DAG
// (2-4 states, up to 3 parents drawn from the 8 nodes before, as the
// inference benchmarks make it): two finding sets entered in turn with
// every belief read, recovered from the cache against propagated; and the
// joint probability of three nodes of one clique over all their
// configurations, from the kept joint table against entering each
// configuration as findings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_library.h"
#include "bench_nets.h"
#include "core/env.h"
#include "inference/clique.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "inference/scene.h"
#include "model/bnet.h"

namespace {

Bnet_bn* MakeDag1000() {
    StartLibrary();
    auto* net = new Bnet_bn("cachebench", CurEnv_hv);
    net->autoupdate = false;
    std::mt19937 rng(1234 + 4);
    std::vector<Bnode_bn*> v;
    std::uniform_int_distribution<int> states(2, 4), parents(0, 3);
    char name[24];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "N%d", i);
        Bnode_bn* nd = net->newNode(name, states(rng));
        nd->kind = NATURE_NODE;
        v.push_back(nd);
        const int k = std::min(parents(rng), i);
        for (int j = 0; j < k; ++j) {
            std::uniform_int_distribution<int> pick(std::max(0, i - 8), i - 1);
            Bnode_bn* p = v[(size_t)pick(rng)];
            if (nd->preds.indexOf(p) >= 0) continue;
            Link(p, nd);
        }
    }
    net->updateNodelists_();
    RandomCPTs(net, rng);
    CompileNetCliq(net, false, false, false, false);
    UpdateBeliefs(net, -1, false, false);
    return net;
}

Bnet_bn* Dag() {
    static Bnet_bn* net = MakeDag1000();
    return net;
}

// Findings at six nodes spread over the net; the second set differs in
// every state.
void EnterSet(Bnet_bn* net, int which) {
    RetractNetFindings_bn(net);
    for (int i = 0; i < 6; ++i) {
        Bnode_bn* nd = net->nodes[97 + 150 * i];
        EnterFinding_bn(nd, which % nd->getNumStates());
    }
}

void ReadAll(Bnet_bn* net) {
    for (Bnode_bn* nd : net->nodes) benchmark::DoNotOptimize(GetNodeBeliefs_bn(nd));
}

// range(0): 1 cache on (recovering), 0 off (propagating).
void BM_TwoFindingSetsReadAll(benchmark::State& state) {
    Bnet_bn* net = Dag();
    const bool on = state.range(0) == 1;
    ControlNetCaching_bn(net, "delete", nullptr, nullptr);
    if (on) ControlNetCaching_bn(net, "on", nullptr, nullptr);
    state.SetLabel(on ? "cache on" : "cache off");
    for (int w = 0; w < 2; ++w) {
        EnterSet(net, w);
        ReadAll(net);
    }
    int which = 0;
    for (auto _ : state) {
        EnterSet(net, which);
        ReadAll(net);
        which ^= 1;
    }
    ControlNetCaching_bn(net, "delete", nullptr, nullptr);
    RetractNetFindings_bn(net);
}
BENCHMARK(BM_TwoFindingSetsReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first three members of the first clique that has at least three.
nodelist_bn* CliqueTriple(Bnet_bn* net) {
    static nodelist_bn* list = nullptr;
    if (list) return list;
    list = NewNodeList2_bn(0, net);
    for (Clique_bn* c : net->junctree)
        if (c->num() >= 3) {
            for (int i = 0; i < 3; ++i) AddNodeToList_bn((*c)[i], list, -10);
            break;
        }
    return list;
}

// range(0): 1 the kept joint table (one marginalisation per walk), 0 by
// entering each configuration as findings.  Items are configurations.
void BM_JointOverCliqueTriple(benchmark::State& state) {
    Bnet_bn* net = Dag();
    RetractNetFindings_bn(net);
    nodelist_bn* list = CliqueTriple(net);
    const BndList_bn& nodes = list->nodes;
    const bool kept = state.range(0) == 1;
    state.SetLabel(kept ? "JointProbability_bn" : "C_JointProbabCalc");
    std::vector<int> states((size_t)nodes.num(), 0);
    int64_t configs = 0;
    for (auto _ : state) {
        DeleteJointTable(net);
        std::fill(states.begin(), states.end(), 0);
        do {
            benchmark::DoNotOptimize(kept ? JointProbability_bn(list, states.data())
                                          : C_JointProbabCalc(list, states.data()));
            ++configs;
        } while (!NextScene(states.data(), nodes));
    }
    state.SetItemsProcessed(configs);
}
BENCHMARK(BM_JointOverCliqueTriple)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
