// Random cases from a 30-node net.  The forward-sampling case-file writer
// making 10^5 cases into a memory stream, against a plain ancestral-sampling
// loop over the same tables writing the same state names; and, with a
// finding of prior 1 %, a case drawn from the junction tree against one
// drawn by forward sampling with rejection (per accepted case, with the
// acceptance ratio as a counter).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_library.h"
#include "bench_nets.h"
#include "cases/sampling.h"
#include "cases/simulate.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/pottable.h"
#include "textio/stream.h"

namespace {

// 29 nodes of three named states, each with up to two of the six nodes
// before it as parents and random tables, and a two-state node E whose
// second state has probability 0.01 whatever its parent (the last node).
struct SamplingBench {
    Bnet_bn* net = nullptr;
    BndList_bn nodes;
    Bnode_bn* E = nullptr;
    RandGen_hv* gen = nullptr;

    SamplingBench() {
        StartLibrary();
        net = new Bnet_bn("Sampling", CurEnv_hv);
        net->autoupdate = false;
        std::mt19937 rng(4242);
        char name[16];
        for (int i = 0; i < 29; ++i) {
            std::snprintf(name, sizeof name, "N%d", i);
            Bnode_bn* nd = net->newNode(name, 3);
            (void)nd->setStateNames(new char*[3]{NewStrCopy_hv("s0"), NewStrCopy_hv("s1"), NewStrCopy_hv("s2")},
                                    NO_CHECK);
            for (int k = 0; k < 2 && i > 0; ++k) {
                Bnode_bn* p = nodes[std::uniform_int_distribution<int>(std::max(0, i - 6), i - 1)(rng)];
                if (nd->preds.indexOf(p) < 0) Link(p, nd);
            }
            nodes.add(nd);
        }
        RandomCPTs(net, rng);
        E = net->newNode("E", 2);
        (void)E->setStateNames(new char*[2]{NewStrCopy_hv("no"), NewStrCopy_hv("yes")}, NO_CHECK);
        Link(nodes[28], E);
        E->rel.setProbsTable(new float[6]{0.99f, 0.01f, 0.99f, 0.01f, 0.99f, 0.01f}, true);
        nodes.add(E);
        gen = NewRandGen("99", CurEnv_hv, false);
    }
};

SamplingBench& Bench() {
    static SamplingBench* b = new SamplingBench;
    return *b;
}

std::unique_ptr<FileSpec_hv> MemStream() {
    return std::make_unique<FileSpec_hv>(MemoryStreamTag_hv{}, NewStrCopy_hv("bench.cas"), CurEnv_hv, nullptr);
}

void BM_ForwardWriter1e5(benchmark::State& state) {
    SamplingBench& b = Bench();
    (void)b.E->enterFinding(UNDEF_STATE, false, NO_CHECK);
    for (auto _ : state) {
        auto out = MemStream();
        if (MakeCaseFileByForwardSampling(b.nodes, 100000, *out, -1, 0, false, *b.gen) != 0)
            state.SkipWithError("the writer failed");
        benchmark::DoNotOptimize(out->getString(nullptr));
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ForwardWriter1e5)->Unit(benchmark::kMillisecond);

// The same cases by a loop of its own: parents first (the net's order), each
// row found by the parents' states, a state drawn by its cumulative sum, its
// name appended; the text handed to a memory stream.
void BM_PlainAncestralLoop1e5(benchmark::State& state) {
    SamplingBench& b = Bench();
    const int n = b.nodes.num();
    std::vector<int> st((size_t)n);
    std::vector<std::vector<int>> parents((size_t)n);
    for (int i = 0; i < n; ++i)
        for (Bnode_bn* p : b.nodes[i]->preds) parents[(size_t)i].push_back(b.nodes.indexOf(p));
    for (auto _ : state) {
        auto out = MemStream();
        std::string text;
        for (int i = 0; i < n; ++i) {
            if (i > 0) text += '\t';
            text += b.nodes[i]->getName();
        }
        text += '\n';
        std::string line;
        for (int c = 0; c < 100000; ++c) {
            line.clear();
            for (int i = 0; i < n; ++i) {
                Bnode_bn* nd = b.nodes[i];
                const int k = nd->getNumStates();
                int row = 0;
                for (int q : parents[(size_t)i]) row = row * b.nodes[q]->getNumStates() + st[(size_t)q];
                const float* p = nd->rel.probs->data + (size_t)row * k;
                double u = NewRandomFrac_hv(*b.gen);
                int s = 0;
                for (; s < k - 1; ++s) {
                    u -= p[s];
                    if (u < 0) break;
                }
                st[(size_t)i] = s;
                if (i > 0) line += '\t';
                line += nd->var.statenames[s];
            }
            line += '\n';
            out->write(line.data(), (int64_t)line.size());
        }
        benchmark::DoNotOptimize(out->getString(nullptr));
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PlainAncestralLoop1e5)->Unit(benchmark::kMillisecond);

// Per accepted case, with E = yes (prior 0.01).
void BM_ForwardPerAcceptedCase(benchmark::State& state) {
    SamplingBench& b = Bench();
    (void)b.E->enterFinding(1, false, NO_CHECK);
    Bnodes_bn relevant;
    (void)PrepareForwardSampling(b.nodes, relevant);
    const int64_t label = b.net->newKlabel();
    for (Bnode_bn* nd : relevant) nd->klabel2 = label;
    SimScratch sc;
    int64_t tries = 0, accepted = 0;
    for (auto _ : state) {
        int64_t t = 0;
        if (SimulateNodesReject(relevant, label, 1000000, *b.gen, sc, &t) != 0) state.SkipWithError("no case");
        tries += t;
        ++accepted;
    }
    state.counters["acceptance"] = accepted / (double)(tries > 0 ? tries : 1);
    (void)b.E->enterFinding(UNDEF_STATE, false, NO_CHECK);
}
BENCHMARK(BM_ForwardPerAcceptedCase);

void BM_JunctionTreePerAcceptedCase(benchmark::State& state) {
    SamplingBench& b = Bench();
    if (b.net->junc_step < JS_TREE) (void)CompileNetCliq(b.net, false, false, false, false);
    (void)b.E->enterFinding(1, false, NO_CHECK);
    (void)UpdateBeliefs(b.net, -1, false, false);
    for (auto _ : state)
        if (SimulateCaseJuncNet(b.nodes, *b.gen) != Okay_rept_hv) state.SkipWithError("no case");
    state.counters["acceptance"] = 1;
    (void)b.E->enterFinding(UNDEF_STATE, false, NO_CHECK);
}
BENCHMARK(BM_JunctionTreePerAcceptedCase);

}  // namespace
