// The public-net benchmark: the networks of ../shared/nets, compiled and
// propagated single-threaded.  For each net: compile time (order search,
// triangulation, cliques, tables), clique cells, and the time of one round
// (enter 5 to 10 findings, propagate, read every belief, retract), the
// median of several rounds.  Findings are states of a configuration
// forward-sampled with a fixed seed, so every set is possible.
//
// Nets are read from their Hugin copies (../shared/nets/net) through the
// library's foreign-file entry; pathfinder, which is there only as plain BIF
// (../shared/nets/bif), through the benchmark's converter to the library's
// text net format.  A net whose file is missing is skipped.  The peak resident memory of the process is
// reported with each net: run one net per process (--benchmark_filter=/link$)
// for a per-net figure.  The library's memory limit holds unless
// JOVIRA_BENCH_MEMORY_GB sets another.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "bench_library.h"
#include "bif2net.h"
#include "core/env.h"
#include "model/nodeops.h"
#include "core/memory.h"
#include "formats/foreign.h"
#include "formats/netread.h"
#include "inference/beliefs.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "tables/pottable.h"
#include "textio/inchannel.h"

namespace {

const char* const PublicNets[] = {"alarm", "hailfinder", "win95pts", "pathfinder", "andes",
                                  "pigs",  "water",      "munin",    "link"};
constexpr int NUM_PUBLIC_NETS = (int)(sizeof PublicNets / sizeof PublicNets[0]);
constexpr int FINDING_SETS = 16;

double PeakMemoryMB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_maxrss / 1024.0;
}

struct Loaded {
    Bnet_bn* net = nullptr;
    std::string problem;
    std::string source;   // "hugin" or "bif"
    std::vector<std::vector<std::pair<Bnode_bn*, int>>> findings;
};

// Draws a configuration of the whole net from its tables, parents first.
std::vector<int> ForwardSample(Bnet_bn* net, std::mt19937& rng) {
    std::map<Bnode_bn*, int> state;
    std::vector<int> out;
    std::uniform_real_distribution<double> u(0, 1);
    // Repeated passes until every node is set: the net's order need not be topological.
    std::vector<Bnode_bn*> left(net->nodes.begin(), net->nodes.end());
    while (!left.empty()) {
        std::vector<Bnode_bn*> next;
        for (Bnode_bn* nd : left) {
            bool ready = true;
            long long row = 0;
            for (Bnode_bn* p : nd->preds) {
                auto it = state.find(p);
                if (it == state.end()) {
                    ready = false;
                    break;
                }
                row = row * p->getNumStates() + it->second;
            }
            if (!ready) {
                next.push_back(nd);
                continue;
            }
            const int n = nd->getNumStates();
            const float* t = nd->rel.probs ? nd->rel.probs->data + row * n : nullptr;
            double x = u(rng), acc = 0;
            int s = n - 1;
            for (int k = 0; t && k < n; ++k) {
                acc += t[k];
                if (x < acc) {
                    s = k;
                    break;
                }
            }
            state[nd] = s;
        }
        if (next.size() == left.size()) break;   // a cycle: cannot happen in a net read
        left.swap(next);
    }
    for (Bnode_bn* nd : net->nodes) out.push_back(state.count(nd) ? state[nd] : 0);
    return out;
}

Loaded& NetOf(int which) {
    static std::map<int, Loaded> nets;
    auto found = nets.find(which);
    if (found != nets.end()) return found->second;
    Loaded& l = nets[which];
    StartLibrary();
    // $JOVIRA_BENCH_MEMORY_GB raises the library's memory limit for the
    // nets whose junction trees pass the default.
    if (const char* gb = std::getenv("JOVIRA_BENCH_MEMORY_GB")) MaxMemoryLimit = std::atof(gb) * 1e9;
    // The Hugin copy through the library's foreign-file entry where there
    // is one (unless $JOVIRA_BENCH_SOURCE is "bif"), else the plain BIF copy
    // through the converter and the text net reader.
    const std::string hugin = NetsDir() + "/net/" + PublicNets[which] + ".net";
    const char* source = std::getenv("JOVIRA_BENCH_SOURCE");
    const bool useBif = source && std::string(source) == "bif";
    if (!useBif && std::ifstream(hugin).good()) {
        l.net = ReadForeignNetFile_hv(hugin.c_str(), 12, false);
        l.source = "hugin";
        if (!l.net) {
            l.problem = "the Hugin file did not read: " + hugin;
            return l;
        }
    } else {
        const std::string path = NetsDir() + "/bif/" + PublicNets[which] + ".bif";
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            l.problem = "missing " + path;
            return l;
        }
        std::stringstream ss;
        ss << f.rdbuf();
        std::string error;
        std::string text = BifToNetText(ss.str(), &error);
        if (text.empty()) {
            l.problem = "conversion failed: " + error;
            return l;
        }
        InChannel_CString_hv ch(text.c_str(), (int64_t)text.size(), PublicNets[which]);
        BNParseControl control;
        l.net = ParseBnetFile(ch, control, CurEnv_hv);
        l.source = "bif";
        if (!l.net) {
            l.problem = "the converted text did not read";
            return l;
        }
    }
    l.net->autoupdate = false;
    std::mt19937 rng(20261214 + which);
    for (int k = 0; k < FINDING_SETS; ++k) {
        std::vector<int> config = ForwardSample(l.net, rng);
        const int n = l.net->nodes.num();
        const int count = 5 + (int)(rng() % 6);
        std::vector<std::pair<Bnode_bn*, int>> set;
        std::vector<bool> used((size_t)n, false);
        while ((int)set.size() < count && (int)set.size() < n) {
            int i = (int)(rng() % (unsigned)n);
            if (used[(size_t)i]) continue;
            used[(size_t)i] = true;
            set.emplace_back(l.net->nodes[i], config[(size_t)i]);
        }
        l.findings.push_back(set);
    }
    return l;
}

void BM_PublicNetCompile(benchmark::State& state) {
    Loaded& l = NetOf((int)state.range(0));
    state.SetLabel(std::string(PublicNets[state.range(0)]) + " (" + l.source + ")");
    if (!l.net) {
        state.SkipWithError(l.problem.c_str());
        return;
    }
    for (auto _ : state) {
        l.net->removeJuncTree();
        l.net->elimOrder.freeArr();
        l.net->elimOrder.setUndef();
        rept_hv* r = CompileNetCliq(l.net, false, false, false, false);
        if (r && r->severity >= ERROR_ERR) {
            state.SkipWithError(r->mesg ? r->mesg : "compile failed");
            return;
        }
    }
    state.counters["nodes"] = l.net->nodes.num();
    state.counters["cliques"] = l.net->junctree.num();
    state.counters["cells"] = TotalCliqueSizes(l.net, false, nullptr, nullptr, nullptr);
    state.counters["peak_MB"] = PeakMemoryMB();
}

void BM_PublicNetRound(benchmark::State& state) {
    Loaded& l = NetOf((int)state.range(0));
    state.SetLabel(std::string(PublicNets[state.range(0)]) + " (" + l.source + ")");
    if (!l.net) {
        state.SkipWithError(l.problem.c_str());
        return;
    }
    rept_hv* r = CompileNetCliq(l.net, false, false, false, false);
    if (r && r->severity >= ERROR_ERR) {
        state.SkipWithError(r->mesg ? r->mesg : "compile failed");
        return;
    }
    size_t k = 0;
    for (auto _ : state) {
        const auto& set = l.findings[k++ % l.findings.size()];
        for (const auto& [node, s] : set) node->enterFinding(s, false, 0);
        rept_hv* u = UpdateBeliefs(l.net, -1, false, false);
        if (u && u->severity >= ERROR_ERR) {
            state.SkipWithError(u->mesg ? u->mesg : "propagation failed");
            return;
        }
        for (Bnode_bn* nd : l.net->nodes) benchmark::DoNotOptimize(NodeBeliefs(*nd));
        for (Bnode_bn* nd : l.net->nodes) nd->retractFindings();
    }
    state.counters["cells"] = TotalCliqueSizes(l.net, false, nullptr, nullptr, nullptr);
    state.counters["peak_MB"] = PeakMemoryMB();
}

BENCHMARK(BM_PublicNetCompile)->DenseRange(0, NUM_PUBLIC_NETS - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublicNetRound)
    ->DenseRange(0, NUM_PUBLIC_NETS - 1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
