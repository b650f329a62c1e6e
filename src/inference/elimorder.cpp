// The search for an elimination order: greedy by the smallest family state
// space, with the decision-phase constraint of strong junction trees.
#include "inference/elimorder.h"

#include <cfloat>
#include <climits>

#include "core/errors.h"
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

BndList_bn SearchForElimOrder(const BndList_bn& nodes, bool /*optimize*/) {
    BndList_bn order;
    if (nodes.num() < 2) {
        for (Bnode_bn* nd : nodes) order.add(nd);
        return order;
    }
    rept_hv* r = Heuristic_Search_Elim_Order(order, nullptr, nodes);
    if (r && r->severity >= ERROR_ERR) {
        order.clear();
        for (Bnode_bn* nd : nodes) order.add(nd);
    }
    return order;
}
