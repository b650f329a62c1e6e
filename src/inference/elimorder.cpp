// The search for an elimination order: greedy by the smallest family state
// space, with the decision-phase constraint of strong junction trees.
#include "inference/elimorder.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/utils.h"
#include "textio/Print.h"
#include "inference/clique.h"
#include "model/bnet.h"

namespace {

struct Work {
    const BndList_bn& nodes;
    int n;
    std::vector<std::vector<int>> adj;   // working neighbours (grows with fill-in)
    std::vector<int> elim;               // elimination step, INT_MAX while not eliminated
    std::vector<int> phase;
    std::vector<double> cost;
    std::vector<std::vector<int>> sets;  // stored sets of live neighbours
    std::vector<uint8_t> setAlive;
    std::vector<std::vector<int>> setsOf;   // per node: ids of stored sets holding it
    std::vector<int> stamp;
    int stampCounter = 0;
    std::vector<int> live;

    explicit Work(const BndList_bn& list) : nodes(list), n(list.num()) {}

    void liveNeighbours(int i, std::vector<int>& out) const {
        out.clear();
        for (int a : adj[(size_t)i])
            if (elim[(size_t)a] == INT_MAX) out.push_back(a);
    }

    double familyCost(int i) {
        liveNeighbours(i, live);
        // Inside a stored clique set: nothing new to pay.
        for (int s : setsOf[(size_t)i])
            if (setAlive[(size_t)s] && sets[(size_t)s].size() > live.size()) return 0;
        double c = nodes[i]->getNumStates();
        for (int a : live) c *= nodes[a]->getNumStates();
        return c;
    }
};

}  // namespace

rept_hv* Heuristic_Search_Elim_Order(BndList_bn& order, double* totalCost, const BndList_bn& nodes) {
    order.clear();
    if (totalCost) *totalCost = 0;
    Work w(nodes);
    const int n = w.n;
    w.adj.assign((size_t)n, {});
    w.elim.assign((size_t)n, INT_MAX);
    w.phase.assign((size_t)n, 0);
    w.cost.assign((size_t)n, 0);
    w.setsOf.assign((size_t)n, {});
    w.stamp.assign((size_t)n, 0);
    std::vector<int> saved((size_t)n);
    for (int i = 0; i < n; ++i) {
        saved[(size_t)i] = nodes[i]->workint;
        nodes[i]->workint = -1;
    }
    for (int i = 0; i < n; ++i) nodes[i]->workint = i;
    auto posOf = [&](const Bnode_bn* nd) -> int {
        if (!nd) return -1;
        const int p = nd->workint;
        return (p >= 0 && p < n && nodes[p] == nd) ? p : -1;
    };
    for (int i = 0; i < n; ++i) {
        ++w.stampCounter;
        w.stamp[(size_t)i] = w.stampCounter;
        for (Bnode_bn* m : nodes[i]->mblanket) {
            const int p = posOf(m);
            if (p < 0 || w.stamp[(size_t)p] == w.stampCounter) continue;
            w.stamp[(size_t)p] = w.stampCounter;
            w.adj[(size_t)i].push_back(p);
        }
    }
    // Decision phases: the last decision first.
    std::vector<int> decisions;
    for (int i = 0; i < n; ++i)
        if (nodes[i]->kind == DECISION_NODE) decisions.push_back(i);
    int k = 1;
    for (auto it = decisions.rbegin(); it != decisions.rend(); ++it, k += 2) {
        w.phase[(size_t)*it] = k;
        for (Bnode_bn* p : nodes[*it]->preds) {
            const int q = posOf(p);
            if (q >= 0) w.phase[(size_t)q] = k + 1;
        }
    }
    std::vector<int> perPhase((size_t)(2 * n + 2), 0);
    for (int i = 0; i < n; ++i) ++perPhase[(size_t)w.phase[(size_t)i]];
    for (int i = 0; i < n; ++i) w.cost[(size_t)i] = w.familyCost(i);

    std::vector<int> left((size_t)n);
    for (int i = 0; i < n; ++i) left[(size_t)i] = i;
    int curPhase = 0;
    double total = 0;
    std::vector<int> chosenLive;
    for (int step = 0; step < n; ++step) {
        while (perPhase[(size_t)curPhase] == 0) ++curPhase;
        int best = -1;
        size_t bestAt = 0;
        double bestCost = DBL_MAX;
        for (size_t j = 0; j < left.size(); ++j) {
            const int c = left[j];
            if (w.phase[(size_t)c] != curPhase) continue;
            if (w.cost[(size_t)c] < bestCost) {
                bestCost = w.cost[(size_t)c];
                best = c;
                bestAt = j;
                if (bestCost <= 0) break;
            }
        }
        ASSERT_hv(best >= 0);
        order.add(nodes[best]);
        w.elim[(size_t)best] = step;
        left.erase(left.begin() + (long)bestAt);
        --perPhase[(size_t)curPhase];
        total += bestCost;
        w.liveNeighbours(best, chosenLive);
        for (int s : w.setsOf[(size_t)best]) w.setAlive[(size_t)s] = 0;
        if (!chosenLive.empty()) {
            const int id = (int)w.sets.size();
            w.sets.push_back(chosenLive);
            w.setAlive.push_back(1);
            for (int a : chosenLive) {
                auto& so = w.setsOf[(size_t)a];
                // Drop ids of dead sets now and then so the lists stay short.
                if (so.size() > 16) {
                    size_t keep = 0;
                    for (int s : so)
                        if (w.setAlive[(size_t)s]) so[keep++] = s;
                    so.resize(keep);
                }
                so.push_back(id);
            }
        }
        // Fill-in among the live neighbours.
        for (int a : chosenLive) {
            ++w.stampCounter;
            for (int x : w.adj[(size_t)a]) w.stamp[(size_t)x] = w.stampCounter;
            for (int b : chosenLive) {
                if (b == a || w.stamp[(size_t)b] == w.stampCounter) continue;
                if (CompareNode(nodes[b], nodes[a]) < 0) {
                    w.adj[(size_t)a].push_back(b);
                    w.adj[(size_t)b].push_back(a);
                }
            }
        }
        // Only the chosen node's live neighbours changed: their live
        // neighbours, and the stored sets holding them (a set that held the
        // chosen node holds only its neighbours).
        for (int a : chosenLive) w.cost[(size_t)a] = w.familyCost(a);
    }
    for (int i = 0; i < n; ++i) nodes[i]->workint = saved[(size_t)i];
    if (totalCost) *totalCost = total;
    return Okay_rept_hv;
}

// ---- The cost of a given order ------------------------------------------------------------------

double EvalElimOrder(const BndList_bn& order) {
    const int n = order.num();
    std::vector<int> saved((size_t)n);
    for (int i = 0; i < n; ++i) {
        saved[(size_t)i] = order[i]->workint;
        order[i]->workint = -1;
    }
    for (int i = 0; i < n; ++i) order[i]->workint = i;
    auto posOf = [&](const Bnode_bn* nd) -> int {
        if (!nd) return -1;
        const int p = nd->workint;
        return (p >= 0 && p < n && order[p] == nd) ? p : -1;
    };
    // Working neighbour lists by position; a stamp keeps each list free of
    // repeats as the live neighbours of eliminated nodes are merged in.
    std::vector<std::vector<int>> adj((size_t)n);
    std::vector<int> stamp((size_t)n, -1), most((size_t)n, 0);
    for (int i = 0; i < n; ++i) {
        stamp[(size_t)i] = i;
        for (Bnode_bn* m : order[i]->mblanket) {
            const int p = posOf(m);
            if (p < 0 || stamp[(size_t)p] == i) continue;
            stamp[(size_t)p] = i;
            adj[(size_t)i].push_back(p);
        }
    }
    std::fill(stamp.begin(), stamp.end(), -1);
    int tick = 0;
    double total = 0;
    std::vector<int> live;
    for (int s = 0; s < n; ++s) {
        live.clear();
        int first = -1;
        for (int a : adj[(size_t)s])
            if (a > s) {
                live.push_back(a);
                if (first < 0 || a < first) first = a;
            }
        const int f = (int)live.size();
        if (first >= 0 && most[(size_t)first] < f - 1) most[(size_t)first] = f - 1;
        // A family inside a clique already counted adds nothing.
        if (adj[(size_t)s].empty() || most[(size_t)s] < f) {
            double c = order[s]->getNumStates();
            for (int a : live) c *= order[a]->getNumStates();
            total += c;
        }
        for (int a : live) {
            ++tick;
            for (int x : adj[(size_t)a]) stamp[(size_t)x] = tick;
            stamp[(size_t)a] = tick;
            for (int b : live)
                if (stamp[(size_t)b] != tick) {
                    stamp[(size_t)b] = tick;
                    adj[(size_t)a].push_back(b);
                }
        }
    }
    for (int i = 0; i < n; ++i) order[i]->workint = saved[(size_t)i];
    return total;
}

// ---- The randomized search -----------------------------------------------------------------------

namespace {

// The memory and time that the tree of `order` would need, on the console.
void PrintOrderNeeds(const BndList_bn& order) {
    std::vector<std::vector<int>> triang;
    TriangFillin(order, triang);
    std::vector<Clique_bn*> cliques;
    FindCliques(order, triang, cliques);
    MakeJuncTree(cliques, false);
    const double cells = TotalCliqueSizesOf(cliques) + 180.0 * (double)cliques.size();
    vec_hv<Clique_bn*> owned;
    for (Clique_bn* c : cliques) owned.add(c);
    DeleteCliques(owned);
    const double seconds = 80 * cells * GetTimeToMultiplyFloats_hv();
    char mem[64];
    PrintMemAmount(4 * cells, mem);
    Printf_hv("%77s\r", "");
    Printf_hv("Max Required:");
    Printf_hv("  Memory = %-10s", mem);
    if (seconds >= 0.002) {
        if (seconds < 1) Printf_hv("  Time = %d ms", (int)(seconds * 1000));
        else if (seconds < 3600) Printf_hv("  Time = %.2f sec (with sufficient RAM)", seconds);
        else Printf_hv("  Time = %.5g hour (with sufficient RAM)", seconds / 3600);
    }
    Printf_hv("    \r");
}

struct Member {
    BndList_bn order;
    double cost = -1;   // -1: not worked out yet
};

}  // namespace

rept_hv* Stochastic_Search_Elim_Order(BndList_bn& order, const BndList_bn& nodes, RandGen_hv& gen) {
    ASSERT_hv(nodes.num() > 0 && "nds.hasSome()");
    if (rex_hv == -4) return Abort_rept_hv;
    const int n = nodes.num();
    // At most n! different orders: no more tries than that for small nets.
    double bound = -1;
    if (n <= 100) {
        bound = 1;
        for (int i = 2; i <= n; ++i) bound *= i;
    }
    constexpr int POPULATION = 40;
    std::vector<Member> pop;
    double best = DBL_MAX;
    order.clear();
    Bnet_bn* net = nodes[0]->net;
    rept_hv* ended = nullptr;
    for (double j = 1; bound < 0 || j <= bound; ++j) {
        if (rex_hv == -4) break;
        Member made;
        int parent = -1;
        if (pop.empty()) {
            if (net && !net->elimOrder.isUndef() && net->elimOrder.num() == n) {
                made.order.copy(net->elimOrder);
            } else {
                rept_hv* r = Heuristic_Search_Elim_Order(made.order, &made.cost, nodes);
                if (r && r != Okay_rept_hv && r->severity >= ERROR_ERR) {
                    ended = r;
                    break;
                }
            }
        } else if ((int)pop.size() >= POPULATION || j < 2000 || (int)pop.size() >= ilog2_hv(std::floor(j / 1000))) {
            // Mutate: one node moved to another place.  (Below 2000 tries the
            // population is not grown: log2 of j/1000 rounds to 0 or less.)
            parent = NewRandomInt_hv((int)pop.size(), gen);
            made.order.copy(pop[(size_t)parent].order);
            const int from = NewRandomInt_hv(n, gen), to = NewRandomInt_hv(n, gen);
            ASSERT_hv(from >= 0 && from < n && to >= 0 && to < n);
            Bnode_bn* moved = made.order[from];
            if (from < to)
                for (int i = from; i < to; ++i) made.order[i] = made.order[i + 1];
            else
                for (int i = from; i > to; --i) made.order[i] = made.order[i - 1];
            made.order[to] = moved;
        } else {
            rept_hv* r = Heuristic_Search_Elim_Order(made.order, &made.cost, nodes);
            if (r && r != Okay_rept_hv && r->severity >= ERROR_ERR) {
                if (r->isInCategory(USER_HALTED_COND)) {
                    ended = r;
                    break;
                }
                continue;
            }
        }
        if (made.cost < 0) made.cost = EvalElimOrder(made.order);
        if (made.cost <= 0) continue;
        const double cost = made.cost;
        if (parent >= 0) {
            if (cost >= pop[(size_t)parent].cost) continue;
            pop[(size_t)parent].order.copy(made.order);
            pop[(size_t)parent].cost = cost;
        } else {
            pop.push_back(Member{});
            pop.back().order.copy(made.order);
            pop.back().cost = cost;
        }
        if (cost < best) {
            best = cost;
            order.copy(made.order);
            PrintOrderNeeds(order);
        }
    }
    if (rex_hv == -4) rex_hv = 0;
    return ended ? ended : Okay_rept_hv;
}

BndList_bn SearchForElimOrder(const BndList_bn& nodes, bool optimize) {
    BndList_bn order;
    if (nodes.num() < 2) {
        for (Bnode_bn* nd : nodes) order.add(nd);
        return order;
    }
    if (optimize) {
        Bnet_bn* net = nodes[0]->net;
        RandGen_hv* gen = net && net->randGen ? net->randGen : CurEnv_hv ? CurEnv_hv->randGen : nullptr;
        if (gen) {
            (void)Stochastic_Search_Elim_Order(order, nodes, *gen);
            if (order.num() == nodes.num()) return order;
        }
        order.clear();
    }
    rept_hv* r = Heuristic_Search_Elim_Order(order, nullptr, nodes);
    if (r && r->severity >= ERROR_ERR) {
        order.clear();
        for (Bnode_bn* nd : nodes) order.add(nd);
    }
    return order;
}
