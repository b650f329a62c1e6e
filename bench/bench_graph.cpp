// Graph queries on random nets of 10^4, 3*10^4 and 10^5 nodes (each node
// but the first has 1 to 3 parents among the 50 nodes before it, so the net
// is one connected group; 2 to 4 states; one node in 500 has a state
// finding): d-connection from one node with a lent stack, the ancestors of
// a deep node, regrouping and parents-first ordering after a structural
// change, union and intersection of the two halves of the node list, and
// looking up every node by name.  Each reports ns per node (per lookup for
// names); the figure at 10^5 should stay within twice that at 10^4.
//
// D-connection and grouping run over the net's compact link index; their
// runs whose second argument is 0 switch the index off and walk the node
// records, for comparison.  The ancestor walk reads and writes each reached
// node's record by its contract and walks the records in any case.  A node record is large, so at 10^5 nodes record walks leave
// the processor's caches.  The d-connection benchmark also reports the heap
// bytes in use and the list arrays before and after its timed searches:
// once the stack and the result list have grown, a search allocates
// nothing.  Times and rates are of the benchmark thread's CPU time (the
// library's default), so other work on a shared machine counts little.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <climits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_library.h"
#include "bench_nets.h"
#include "jovira.h"
#include "core/env.h"
#include "model/bnet.h"
#include "model/dagorder.h"
#include "model/dconnect.h"
#include "model/graphindex.h"
#include "model/graphwalk.h"

namespace {

// A random net of n nodes, built once per size.
Bnet_bn* RandomNet(int n) {
    StartLibrary();
    static std::map<int, Bnet_bn*> nets;
    Bnet_bn*& net = nets[n];
    if (net) return net;
    net = new Bnet_bn("Bench", CurEnv_hv);
    std::mt19937 rng(18);
    char name[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "N%d", i);
        Bnode_bn* nd = net->newNode(name, 2 + (int)(rng() % 3));
        const int parents = i == 0 ? 0 : 1 + (int)(rng() % 3);
        for (int k = 0; k < parents; ++k) {
            const int lo = i > 50 ? i - 50 : 0;
            Link(net->nodes[lo + (int)(rng() % (unsigned)(i - lo))], nd);
        }
        if (rng() % 500 == 0) nd->finding.setState(0, nd->var);
    }
    return net;
}

// Switches the link index on (when the run's second argument is 1) for the
// run's lifetime; off, every walk reads the node records.
class IndexSwitch {
public:
    explicit IndexSwitch(const benchmark::State& state) : saved_(GetGraphIndexMinNodes_bn()) {
        SetGraphIndexMinNodes_bn(state.range(1) ? 1 : INT_MAX);
    }
    ~IndexSwitch() { SetGraphIndexMinNodes_bn(saved_); }
    // Indexes made while timing (0 when every timed walk found it current).
    static void CountBuilds(benchmark::State& state, int64_t before) {
        state.counters["index_builds"] = (double)(GraphIndexBuilds_bn() - before);
    }
    IndexSwitch(const IndexSwitch&) = delete;
    IndexSwitch& operator=(const IndexSwitch&) = delete;

private:
    int saved_;
};

void Report(benchmark::State& state, int n, double perIteration) {
    state.counters["ns_per_node"] =
        benchmark::Counter((double)n * (double)state.iterations(), benchmark::Counter::kIsRate |
                                                                        benchmark::Counter::kInvert);
    (void)perIteration;
}

void BM_DConnectedLentStack(benchmark::State& state) {
    const int n = (int)state.range(0);
    Bnet_bn* net = RandomNet(n);
    IndexSwitch use(state);
    BndList_bn sources, out, stack;
    sources.add(net->nodes[n / 2]);
    // Grow the lists (and make the index: it is made when asked for twice).
    for (int k = 0; k < 2; ++k) {
        out.clear();
        GetD_ConnectedNodes(out, sources, false, false, &stack);
    }
    const size_t reached = (size_t)out.num();
    Bnode_bn** outArr = out.arr;
    Bnode_bn** stackArr = stack.arr;
    const size_t heapBefore = mallinfo2().uordblks;
    const int64_t builds = GraphIndexBuilds_bn();
    for (auto _ : state) {
        out.clear();
        GetD_ConnectedNodes(out, sources, false, false, &stack);
        benchmark::DoNotOptimize(out.arr);
    }
    const size_t heapAfter = mallinfo2().uordblks;
    IndexSwitch::CountBuilds(state, builds);
    state.counters["reached"] = (double)reached;
    state.counters["heap_bytes_grown"] = (double)heapAfter - (double)heapBefore;
    state.counters["arrays_moved"] = (out.arr != outArr || stack.arr != stackArr) ? 1 : 0;
    state.counters["ns_per_node"] = benchmark::Counter((double)reached * (double)state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AncestorsOfDeepNode(benchmark::State& state) {
    const int n = (int)state.range(0);
    Bnet_bn* net = RandomNet(n);
    BndList_bn list;
    size_t reached = 0;
    for (int k = 0; k < 2; ++k) {
        list.clear();
        list.add(net->nodes[n - 1]);
        AddAncestorsBFS(list, NewKlabel(list), 3);
    }
    for (auto _ : state) {
        list.clear();
        list.add(net->nodes[n - 1]);
        AddAncestorsBFS(list, NewKlabel(list), 3);
        reached = (size_t)list.num();
    }
    state.counters["reached"] = (double)reached;
    state.counters["ns_per_node"] = benchmark::Counter((double)reached * (double)state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GroupAndOrder(benchmark::State& state) {
    const int n = (int)state.range(0);
    Bnet_bn* net = RandomNet(n);
    IndexSwitch use(state);
    for (int k = 0; k < 2; ++k) {
        net->nodeOrderState = 0;
        GroupSubconnected(*net);
        IntoDagOrder(*net);
    }
    const int64_t builds = GraphIndexBuilds_bn();
    for (auto _ : state) {
        net->nodeOrderState = 0;   // as after a structural change
        GroupSubconnected(*net);
        IntoDagOrder(*net);
    }
    IndexSwitch::CountBuilds(state, builds);
    state.counters["groups"] = (double)net->conngroups.num();
    Report(state, n, 0);
}

void BM_UnionIntersectHalves(benchmark::State& state) {
    const int n = (int)state.range(0);
    Bnet_bn* net = RandomNet(n);
    // Two overlapping halves: the first two thirds and the last two thirds.
    BndList_bn a, b, out;
    for (int i = 0; i < 2 * n / 3; ++i) a.add(net->nodes[i]);
    for (int i = n / 3; i < n; ++i) b.add(net->nodes[i]);
    for (auto _ : state) {
        UnionNodes(out, a, b);
        IntersectNodes(out, a, b);
        benchmark::DoNotOptimize(out.arr);
    }
    Report(state, n, 0);
}

void BM_FindEveryName(benchmark::State& state) {
    const int n = (int)state.range(0);
    Bnet_bn* net = RandomNet(n);
    // The name table is built here: the lookup itself does not build it
    // yet, and without it every lookup is a scan of the node list.
    if (!net->nameTable) net->buildNodeNameHashTable();
    // The names are copied out first so that the loop times the lookups,
    // not the reads of the names from the node records.
    std::vector<std::string> names;
    names.reserve((size_t)n);
    for (int i = 0; i < n; ++i) names.emplace_back(net->nodes[i]->getName());
    for (int k = 0; k < 2; ++k) benchmark::DoNotOptimize(net->findNodeNamed(names[0].c_str()));
    for (auto _ : state)
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(net->findNodeNamed(names[(size_t)i].c_str()));
    Report(state, n, 0);
}

BENCHMARK(BM_DConnectedLentStack)->ArgsProduct({{10000, 30000, 100000}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AncestorsOfDeepNode)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupAndOrder)->ArgsProduct({{10000, 30000, 100000}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnionIntersectHalves)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindEveryName)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
