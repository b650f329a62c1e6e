// The grid-search layout of 50, 200 and 1,000 nodes, each linked to two
// earlier ones: the time of one search and its start and final costs.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_library.h"
#include "foundation/random.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "visual/vnlayout.h"

namespace {

// Each iteration builds a random net of two-state nodes and a visual node for each while the clock
// is paused, then resumes it for LayoutAsRectArray and pauses it again to free the net. The costs
// and iteration count of the last search become the counters.
void BM_GridSearchLayout(benchmark::State& state) {
    StartLibrary();
    const int n = (int)state.range(0);
    LayoutResult result;
    for (auto _ : state) {
        state.PauseTiming();
        Bnet_bn* net = new Bnet_bn("Layout", CurEnv_hv);
        net->setRand(NewRandGen("11", CurEnv_hv, false), true);
        Vnet_hv* vn = new Vnet_hv(nullptr, NewStrCopy_hv("V1"));
        vn->linkWithReal(nullptr, *net);
        VnodeList_hv list;
        // Seeding inside the loop gives the same links on every iteration for a given n.
        uint64_t s = 88172645463325252ull;
        for (int i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "N%d", i);
            Bnode_bn* nd = net->newNode(name, 2);
            for (int k = 0; k < 2 && i > 0; ++k) {
                s ^= s << 13, s ^= s >> 7, s ^= s << 17;
                // The remainder lies in 0 to i-1, so parents always precede their child and no
                // cycle can form; the i > 0 test above avoids a modulo by zero.
                Bnode_bn* p = net->nodes[(int)(s % (uint64_t)i)];
                // A repeated draw is dropped, not redrawn: for i = 1 both draws give 0, so N1 has
                // one parent.
                if (nd->preds.indexOf(p) >= 0) continue;
                nd->addParent_(p);
                p->succs.add(nd);
            }
            list.add(GetOrMakeVnode(nd, vn, coord_hv(-1, -1)));
        }
        state.ResumeTiming();
        result = LayoutAsRectArray(list, false, 4000, 60, false);
        state.PauseTiming();
        delete net;
        state.ResumeTiming();
    }
    state.counters["start_cost"] = (double)result.startCost;
    state.counters["final_cost"] = (double)result.finalCost;
    state.counters["iterations"] = (double)result.iterations;
}
BENCHMARK(BM_GridSearchLayout)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
