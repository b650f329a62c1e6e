// Learning from incomplete cases on the alarm net (../shared/nets/net/alarm.net):
// 10^5 cases forward-sampled with a fixed seed, a fifth of the values left
// out.  One EM step against one likelihood-score pass over the same cases
// in the same run, with the heap allocations each makes per case and the
// family joints an EM step computes and skips; the steps EM takes from
// random tables to a tolerance of 1e-6; and gradient ascent on the first
// 10^4 cases: time and evaluations per iteration, and the time it takes to
// reach the score EM reaches on those cases against EM's total time.
// Skipped when the net file is missing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_cases.h"
#include "bench_library.h"
#include "cases/caselists.h"
#include "core/env.h"
#include "core/errors.h"
#include "editing/setters.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "inference/junctree.h"
#include "learning/em.h"
#include "learning/gradient.h"
#include "learning/workingdata.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/stream.h"

extern std::atomic<long long> g_allocs;

namespace {

constexpr int NumCases = 100000;
constexpr int GradientCases = 10000;

std::string& CasePath() {
    static std::string path = [] {
        std::string p = "/tmp/jovira_bench_emlearn_" + std::to_string(getpid()) + ".cas";
        std::atexit([] { std::remove(CasePath().c_str()); });
        return p;
    }();
    return path;
}

// A fresh alarm net with the cases read into memory over all its nodes (the
// first `count` of them).
struct Setup {
    Bnet_bn* net = nullptr;
    std::unique_ptr<Cases> cases;
    std::string problem;
    explicit Setup(int count) {
        net = ReadPublicNet("alarm", problem);
        if (!net) return;
        static bool written = false;
        if (!written) {
            WriteSampledCaseFile(net, CasePath(), NumCases, 0x9E3779B97F4A7C15ull, 0.2);
            written = true;
        }
        cases.reset(new Cases(net->nodes));
        FileSpec_hv file(NewStrCopy_hv(CasePath().c_str()), CurEnv_hv);
        if (cases->addCasesFromFile(file, net, false, nullptr)) problem = "the cases did not read";
        while (cases->cases.num() > count) {
            delete cases->cases[cases->cases.num() - 1];
            cases->cases.N -= 1;
        }
        cases->removeEmpties();
        CompileNetCliq(net, false, false, false, false);
    }
    ~Setup() {
        cases.reset();
        if (net) DeleteNet_bn(net);
    }
    // Removes every table and gives each a random start from seed 1.
    void RandomStart(LearningAlgo& algo) {
        RandGen_hv* gen = NewRandGen("1", CurEnv_hv, false);
        algo.initCPTs(*gen);
        DeleteRandGen(gen);
    }
    void RemoveTables() {
        for (Bnode_bn* nd : net->nodes) nd->clearTables();
        BndList_bn all = net->nodes;
        StartReviseCPTs(all, FILL_UNDEFINED);
    }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One EM step over the 10^5 cases, from the net's own tables.
void BM_EMStep(benchmark::State& state) {
    Setup s(NumCases);
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    WorkingData data(*s.cases, 1.0);
    EMAlgo em(s.net->nodes, s.net->nodes);
    em.data = &data;
    em.doEMStep_();   // the first step makes the scratch arrays
    double allocsPerCase = 0;
    for (auto _ : state) {
        const long long before = g_allocs.load();
        try {
            em.doEMStep_();
        } catch (rept_hv* r) {
            state.SkipWithError(r && r->mesg ? r->mesg : "the step failed");
            return;
        }
        allocsPerCase = (double)(g_allocs.load() - before) / data.numCases();
    }
    state.counters["allocs_per_case"] = allocsPerCase;
    state.counters["joints_computed"] = (double)em.jointsComputed;
    state.counters["joints_skipped"] = (double)em.jointsSkipped;
    state.SetItemsProcessed((int64_t)state.iterations() * data.numCases());
}
BENCHMARK(BM_EMStep)->Unit(benchmark::kMillisecond)->Iterations(3);

// One likelihood-score pass over the same incomplete cases.
void BM_EMScorePass(benchmark::State& state) {
    Setup s(NumCases);
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    WorkingData data(*s.cases, 1.0);
    double score = CalcMeanNegLogLikeli(data, *s.net, nullptr);
    double allocsPerCase = 0;
    for (auto _ : state) {
        const long long before = g_allocs.load();
        score = CalcMeanNegLogLikeli(data, *s.net, nullptr);
        allocsPerCase = (double)(g_allocs.load() - before) / data.numCases();
    }
    state.counters["score"] = score;
    state.counters["allocs_per_case"] = allocsPerCase;
    state.SetItemsProcessed((int64_t)state.iterations() * data.numCases());
}
BENCHMARK(BM_EMScorePass)->Unit(benchmark::kMillisecond)->Iterations(3);

// EM from random tables to a relative improvement of 1e-6.
void BM_EMToTolerance(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Setup s(NumCases);
        if (!s.problem.empty()) {
            state.SkipWithError(s.problem.c_str());
            return;
        }
        WorkingData data(*s.cases, 1.0);
        s.RemoveTables();
        EMAlgo em(s.net->nodes, s.net->nodes);
        em.data = &data;
        em.numberIterations = 1000;
        em.tolerance = 1e-6;
        s.RandomStart(em);
        state.ResumeTiming();
        const double steps = em.learn();
        state.counters["steps"] = steps;
        state.counters["score"] = CalcMeanNegLogLikeli(data, *s.net, nullptr);
    }
}
BENCHMARK(BM_EMToTolerance)->Unit(benchmark::kSecond)->Iterations(1);

// Gradient ascent on the first 10^4 cases against EM on the same cases,
// both from the same random tables.
void BM_GradientAgainstEM(benchmark::State& state) {
    for (auto _ : state) {
        double emScore = 0, emSeconds = 0, emSteps = 0;
        {
            Setup s(GradientCases);
            if (!s.problem.empty()) {
                state.SkipWithError(s.problem.c_str());
                return;
            }
            WorkingData data(*s.cases, 1.0);
            s.RemoveTables();
            EMAlgo em(s.net->nodes, s.net->nodes);
            em.data = &data;
            em.numberIterations = 1000;
            em.tolerance = 1e-6;
            s.RandomStart(em);
            const auto t0 = std::chrono::steady_clock::now();
            emSteps = em.learn();
            emSeconds = Seconds(t0);
            emScore = CalcMeanNegLogLikeli(data, *s.net, nullptr);
        }
        Setup s(GradientCases);
        WorkingData data(*s.cases, 1.0);
        s.RemoveTables();
        GradientAscent ga(s.net->nodes, s.net->nodes);
        ga.data = &data;
        ga.numberIterations = 1000;
        ga.tolerance = 1e-7;
        s.RandomStart(ga);
        std::vector<double> trace;
        LearningAlgo::scoreTrace = &trace;
        const auto t0 = std::chrono::steady_clock::now();
        ga.learn();
        const double gaSeconds = Seconds(t0);
        LearningAlgo::scoreTrace = nullptr;
        const int iterations = (int)trace.size() - 1;
        // The first iteration within 1e-3 of EM's score, its time taken as
        // a share of the whole run.
        int reached = -1;
        for (int i = 0; i <= iterations; ++i)
            if (trace[(size_t)i] <= emScore * (1 + 1e-3)) {
                reached = i;
                break;
            }
        state.counters["ga_ms_per_iter"] = iterations > 0 ? 1000 * gaSeconds / iterations : 0;
        state.counters["ga_evals_per_iter"] = iterations > 0 ? (double)ga.evaluations / iterations : 0;
        state.counters["ga_iters"] = iterations;
        state.counters["ga_score"] = trace.empty() ? 0 : trace.back();
        state.counters["ga_s_to_em_score"] = reached < 0 ? -1 : gaSeconds * reached / (iterations > 0 ? iterations : 1);
        state.counters["em_score"] = emScore;
        state.counters["em_s"] = emSeconds;
        state.counters["em_steps"] = emSteps;
    }
}
BENCHMARK(BM_GradientAgainstEM)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
