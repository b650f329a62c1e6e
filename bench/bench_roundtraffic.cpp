// A findings round on public nets against the machine's memory bandwidth.
// One round: retract every finding, enter a set of 2 to 8 findings (states
// of a configuration forward-sampled with a fixed seed, so every set is
// possible), propagate, read every node's beliefs.  Reported per net:
//   round_ms    median thread CPU time of a round (each findings set once)
//   cells       cells of the clique and separator tables (every one is
//               walked at least once by a round that starts from retraction)
//   MB          the bytes that implies: 4 per float cell read and 4 written
//   GBps        MB over round_ms: the round's effective bandwidth
//   copy_GBps   a memcpy of a buffer as large as the tables, in the same run
//               (bytes read plus bytes written over its median time)
//   ratio       GBps / copy_GBps (1 would be a round at memory speed)
// Nets are read from ../shared/nets/net (or $JOVIRA_NETS/net); a missing
// one is skipped.  Run one net per process for clean figures, e.g.
// --benchmark_filter='RoundTraffic/0$' for munin (arguments in the order of
// TrafficNets below).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "bench_library.h"
#include "core/memory.h"
#include "inference/beliefs.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

const char* const TrafficNets[] = {"munin", "link", "andes", "pigs", "water"};
constexpr int NUM_TRAFFIC_NETS = (int)(sizeof TrafficNets / sizeof TrafficNets[0]);
constexpr int TRAFFIC_SETS = 16;

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct TrafficNet {
    Bnet_bn* net = nullptr;
    std::string problem;
    std::vector<std::vector<std::pair<Bnode_bn*, int>>> sets;
};

// One configuration drawn from the net's tables, parents first, by a
// xorshift sequence: the same draw every run.
std::vector<int> SampleConfig(Bnet_bn* net, uint64_t& s) {
    const int n = net->nodes.num();
    std::vector<int> value((size_t)n, -1), ps;
    bool progress = true;
    while (progress) {
        progress = false;
        for (int i = 0; i < n; ++i) {
            if (value[(size_t)i] >= 0) continue;
            Bnode_bn* nd = net->nodes[i];
            ps.clear();
            bool ready = true;
            for (Bnode_bn* p : nd->preds) {
                const int v = value[(size_t)net->nodes.indexOf(p)];
                ready = ready && v >= 0;
                ps.push_back(v);
            }
            if (!ready) continue;
            value[(size_t)i] = DrawState(nd, ps.data(), s);
            progress = true;
        }
    }
    return value;
}

TrafficNet& TrafficNetOf(int which) {
    static std::map<int, TrafficNet> nets;
    auto found = nets.find(which);
    if (found != nets.end()) return found->second;
    TrafficNet& t = nets[which];
    if (const char* gb = std::getenv("JOVIRA_BENCH_MEMORY_GB")) MaxMemoryLimit = std::atof(gb) * 1e9;
    t.net = ReadPublicNet(TrafficNets[which], t.problem);
    if (!t.net) return t;
    uint64_t s = 0x9e3779b97f4a7c15ull + (uint64_t)which;
    const int n = t.net->nodes.num();
    for (int k = 0; k < TRAFFIC_SETS; ++k) {
        std::vector<int> config = SampleConfig(t.net, s);
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        const int count = 2 + (int)(s % 7);
        std::vector<std::pair<Bnode_bn*, int>> set;
        std::vector<bool> used((size_t)n, false);
        while ((int)set.size() < count && (int)set.size() < n) {
            s ^= s << 13, s ^= s >> 7, s ^= s << 17;
            const int i = (int)(s % (uint64_t)n);
            if (used[(size_t)i] || config[(size_t)i] < 0) continue;
            used[(size_t)i] = true;
            set.emplace_back(t.net->nodes[i], config[(size_t)i]);
        }
        t.sets.push_back(set);
    }
    return t;
}

// Median seconds of a memcpy of `bytes`, over several copies.
double CopySeconds(size_t bytes) {
    std::unique_ptr<char[]> a(new char[bytes]), b(new char[bytes]);
    std::memset(a.get(), 1, bytes);
    std::memset(b.get(), 2, bytes);
    std::vector<double> times;
    for (int r = 0; r < 9; ++r) {
        const double t0 = ThreadSeconds();
        std::memcpy(r % 2 ? a.get() : b.get(), r % 2 ? b.get() : a.get(), bytes);
        benchmark::ClobberMemory();
        times.push_back(ThreadSeconds() - t0);
    }
    benchmark::DoNotOptimize(a[bytes / 2]);
    return Median(times);
}

void BM_RoundTraffic(benchmark::State& state) {
    const int which = (int)state.range(0);
    TrafficNet& t = TrafficNetOf(which);
    state.SetLabel(TrafficNets[which]);
    if (!t.net) {
        state.SkipWithError(t.problem.c_str());
        return;
    }
    rept_hv* r = CompileNetCliq(t.net, false, false, false, false);
    if (r && r->severity >= ERROR_ERR) {
        state.SkipWithError(r->mesg ? r->mesg : "compile failed");
        return;
    }
    std::vector<double> times;
    size_t k = 0;
    for (auto _ : state) {
        const auto& set = t.sets[k++ % t.sets.size()];
        const double t0 = ThreadSeconds();
        for (Bnode_bn* nd : t.net->nodes) nd->retractFindings();
        for (const auto& [node, s] : set) node->enterFinding(s, false, 0);
        rept_hv* u = UpdateBeliefs(t.net, -1, false, false);
        if (u && u->severity >= ERROR_ERR) {
            state.SkipWithError(u->mesg ? u->mesg : "propagation failed");
            return;
        }
        for (Bnode_bn* nd : t.net->nodes) benchmark::DoNotOptimize(NodeBeliefs(*nd));
        times.push_back(ThreadSeconds() - t0);
    }
    for (Bnode_bn* nd : t.net->nodes) nd->retractFindings();
    const double cells = TotalCliqueSizes(t.net, false, nullptr, nullptr, nullptr);
    const double round = Median(times);
    const double bytes = 8 * cells;
    const double copy = CopySeconds((size_t)(4 * cells));
    const double gbps = round > 0 ? bytes / round / 1e9 : 0;
    const double copyGbps = copy > 0 ? 8 * cells / copy / 1e9 : 0;
    state.counters["round_ms"] = round * 1e3;
    state.counters["cells"] = cells;
    state.counters["MB"] = bytes / 1e6;
    state.counters["GBps"] = gbps;
    state.counters["copy_GBps"] = copyGbps;
    state.counters["ratio"] = copyGbps > 0 ? gbps / copyGbps : 0;
}

void RoundTrafficArgs(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < NUM_TRAFFIC_NETS; ++i) b->Arg(i);
}

BENCHMARK(BM_RoundTraffic)
    ->Name("RoundTraffic")
    ->Apply(RoundTrafficArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(TRAFFIC_SETS)
    ->MeasureProcessCPUTime();

}  // namespace
