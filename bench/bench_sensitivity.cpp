// Sensitivity to findings on the alarm and hailfinder nets
// (../shared/nets/net/, skipped when absent): mutual information and belief
// variance of one target against every nature node (building the object and
// its first query), for targets of 2, 3 and 4 or more states, with the cost
// of one full propagation under the same findings measured in the same run
// as the "baselines" counter; a repeated query without a change, through
// the exported function; and forward sampling's accepted samples per second
// with no findings and with a finding that rejects about 90 % of the draws.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "analyses/forwardsample.h"
#include "analyses/sensitivity.h"
#include "bench_cases.h"
#include "cases/sampling.h"
#include "core/env.h"
#include "core/errors.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

struct SensvNet {
    Bnet_bn* net = nullptr;
    std::string problem;
    BndList_bn nature;
    std::map<int, Bnode_bn*> targets;   // by state count: 2, 3, 4 (4 or more)
    double baselineSeconds = 0;
};

bool Ok(rept_hv* r) { return !r || r == NoReq_rept_hv || r->severity < ERROR_ERR; }

// Reads, compiles, enters a finding on the last nature node and picks the
// first targets of each size that the finding does not fix.
SensvNet& Net(const char* name) {
    static std::map<std::string, SensvNet> nets;
    auto it = nets.find(name);
    if (it != nets.end()) return it->second;
    SensvNet& s = nets[name];
    s.net = ReadPublicNet(name, s.problem);
    if (!s.net) return s;
    for (Bnode_bn* nd : s.net->nodes)
        if (nd->kind == NATURE_NODE && nd->getNumStates() > 0) s.nature.add(nd);
    if (!Ok(CompileNetCliq(s.net, false, true, false, false))) {
        s.problem = "the net did not compile";
        s.net = nullptr;
        return s;
    }
    Bnode_bn* found = s.nature[s.nature.num() - 1];
    (void)found->enterFinding(0, false, REGULAR_CHECK);
    for (Bnode_bn* nd : s.nature) {
        const int k = nd->getNumStates() >= 4 ? 4 : nd->getNumStates();
        if (nd != found && k >= 2 && !s.targets.count(k)) s.targets[k] = nd;
    }
    // One full propagation: the clique tables filled again and every
    // message passed.
    const int runs = 5;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        s.net->invalidateJuncTablesInit();
        (void)UpdateBeliefs(s.net, 0, false, false);
    }
    s.baselineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
    return s;
}

void BM_SensvAgainstEveryNode(benchmark::State& state, const char* name) {
    SensvNet& s = Net(name);
    if (!s.net) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    auto t = s.targets.find((int)state.range(0));
    if (t == s.targets.end()) {
        state.SkipWithError("no target of that size");
        return;
    }
    Bnode_bn* target = t->second;
    Bnode_bn* first = s.nature[0] == target ? s.nature[1] : s.nature[0];
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<Sensv1_bn> sv(NewSensv(target, s.nature, ENTROPY_SENSV | NODEVAR_SENSV, nullptr));
        benchmark::DoNotOptimize(sv->getMutualInfo(first));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["target_states"] = target->getNumStates();
    state.counters["baselines"] = seconds / (double)state.iterations() / s.baselineSeconds;
    state.counters["baseline_ms"] = s.baselineSeconds * 1e3;
}
BENCHMARK_CAPTURE(BM_SensvAgainstEveryNode, alarm, "alarm")->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SensvAgainstEveryNode, hailfinder, "hailfinder")
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);

// A query of an object already computed, with nothing changed since.
void BM_SensvRepeatedQuery(benchmark::State& state) {
    SensvNet& s = Net("alarm");
    if (!s.net) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    Bnode_bn* target = s.targets.begin()->second;
    std::unique_ptr<Sensv1_bn> sv(NewSensv(target, s.nature, ENTROPY_SENSV, nullptr));
    Bnode_bn* first = s.nature[0] == target ? s.nature[1] : s.nature[0];
    (void)sv->getMutualInfo(first);
    for (auto _ : state) benchmark::DoNotOptimize(GetMutualInfo_bn(sv.get(), first));
}
BENCHMARK(BM_SensvRepeatedQuery);

// Accepted samples per second over every node of alarm: no findings (every
// draw accepted), and a state finding of prior about 0.1 below some parents
// (about 90 % of the draws rejected).
void BM_ForwardSampling(benchmark::State& state) {
    static Bnet_bn* net = nullptr;
    static std::string problem;
    if (!net) net = ReadPublicNet("alarm", problem);
    if (!net) {
        state.SkipWithError(problem.c_str());
        return;
    }
    BndList_bn all;
    for (Bnode_bn* nd : net->nodes) all.add(nd);
    for (Bnode_bn* nd : net->nodes) (void)nd->retractFindings();
    double prior = 1;
    if (state.range(0) == 90) {
        // The non-root state whose prior is nearest 0.1, found by sampling.
        DeleteSampler(net->sampler);
        (void)InferByForwardSampling(all, 20000, nullptr, false, false, false, NetRandGen(net));
        Bnode_bn* best = nullptr;
        int bestState = 0;
        for (Bnode_bn* nd : net->nodes) {
            if (nd->preds.num() == 0 || !nd->beliefs) continue;
            for (int k = 0; k < nd->getNumStates(); ++k)
                if (!best || std::fabs(nd->beliefs[k] - 0.1) < std::fabs(prior - 0.1)) {
                    best = nd;
                    bestState = k;
                    prior = nd->beliefs[k];
                }
        }
        (void)best->enterFinding(bestState, false, REGULAR_CHECK);
    }
    int64_t accepted = 0, draws = 0;
    for (auto _ : state) {
        DeleteSampler(net->sampler);
        rept_hv* r = InferByForwardSampling(all, 20000, nullptr, false, false, false, NetRandGen(net));
        if (!Ok(r)) state.SkipWithError("sampling failed");
        accepted += net->sampler->numSamples;
        draws += net->sampler->numDraws;
    }
    state.SetItemsProcessed(accepted);
    state.counters["rejected_pct"] = draws > 0 ? 100.0 * (double)(draws - accepted) / (double)draws : 0;
    state.counters["accepted_per_s"] = benchmark::Counter((double)accepted, benchmark::Counter::kIsRate);
    for (Bnode_bn* nd : net->nodes) (void)nd->retractFindings();
}
BENCHMARK(BM_ForwardSampling)->Arg(0)->Arg(90)->Unit(benchmark::kMillisecond);

}  // namespace
