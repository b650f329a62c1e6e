// Graph queries on random nets of 10^4 and 10^5 nodes (each node but the
// first has 1 to 3 parents among the 50 nodes before it, so the net is one
// connected group; 2 to 4 states; one node in 500 has a state finding): d-connection from one node with a lent stack, the
// ancestors of a deep node, regrouping and parents-first ordering after a
// structural change, union and intersection of the two halves of the node
// list, and looking up every node by name.  Each reports ns per node (per
// lookup for names); the figure at 10^5 should stay within twice that at
// 10^4.  A node record is large, so at 10^5 nodes the walks leave the
// processor's caches: the 3*10^4 runs show where the cost per node steps
// up.  The d-connection benchmark also reports the heap bytes in use and
// the list arrays before and after its timed searches: once the stack and
// the result list have grown, a search allocates nothing.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <random>

#include "bench_library.h"
#include "jovira.h"
#include "core/env.h"
#include "model/bnet.h"
#include "model/dagorder.h"
#include "model/dconnect.h"
#include "model/graphwalk.h"

namespace {

void Link(Bnode_bn* p, Bnode_bn* c) {
    c->addParent_(p);
    if (p->succs.indexOf(c) < 0) p->succs.add(c);
}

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

void Report(benchmark::State& state, int n, double perIteration) {
    state.counters["ns_per_node"] =
        benchmark::Counter((double)n * (double)state.iterations(), benchmark::Counter::kIsRate |
                                                                        benchmark::Counter::kInvert);
    (void)perIteration;
}

void BM_DConnectedLentStack(benchmark::State& state) {
    const int n = (int)state.range(0);
    Bnet_bn* net = RandomNet(n);
    BndList_bn sources, out, stack;
    sources.add(net->nodes[n / 2]);
    GetD_ConnectedNodes(out, sources, false, false, &stack);   // grow the lists once
    const size_t reached = (size_t)out.num();
    Bnode_bn** outArr = out.arr;
    Bnode_bn** stackArr = stack.arr;
    const size_t heapBefore = mallinfo2().uordblks;
    for (auto _ : state) {
        out.clear();
        GetD_ConnectedNodes(out, sources, false, false, &stack);
        benchmark::DoNotOptimize(out.arr);
    }
    const size_t heapAfter = mallinfo2().uordblks;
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
    for (auto _ : state) {
        net->nodeOrderState = 0;   // as after a structural change
        GroupSubconnected(*net);
        IntoDagOrder(*net);
    }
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
    for (auto _ : state)
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(net->findNodeNamed(net->nodes[i]->getName()));
    Report(state, n, 0);
}

BENCHMARK(BM_DConnectedLentStack)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AncestorsOfDeepNode)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupAndOrder)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnionIntersectHalves)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindEveryName)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
