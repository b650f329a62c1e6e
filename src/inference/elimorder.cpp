// The search for an elimination order: greedy by the smallest family state
// space, with the decision-phase constraint of strong junction trees.
#include "inference/elimorder.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <climits>
#include <new>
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
#include "inference/junctree.h"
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

// Neighbour lists by position in `nodes`, each free of repeats, taken from
// the nodes' Markov blankets; blanket members outside the list are left
// out. With `phase`, also the decision phases of the greedy search: the last
// decision gets 1 and its parents 2, the one before it 3 and 4, and so on.
// The nodes' work integers serve the lookup and are put back afterwards.
void BlanketAdjacency(const BndList_bn& nodes, std::vector<std::vector<int>>& adj, std::vector<int>* phase) {
    const int n = nodes.num();
    adj.assign((size_t)n, {});
    if (phase) phase->assign((size_t)n, 0);
    std::vector<int> saved((size_t)n), stamp((size_t)n, -1);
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
        stamp[(size_t)i] = i;
        for (Bnode_bn* m : nodes[i]->mblanket) {
            const int p = posOf(m);
            if (p < 0 || stamp[(size_t)p] == i) continue;
            stamp[(size_t)p] = i;
            adj[(size_t)i].push_back(p);
        }
    }
    if (phase) {
        int k = 1;
        for (int i = n - 1; i >= 0; --i) {
            if (nodes[i]->kind != DECISION_NODE) continue;
            (*phase)[(size_t)i] = k;
            for (Bnode_bn* p : nodes[i]->preds) {
                const int q = posOf(p);
                if (q >= 0) (*phase)[(size_t)q] = k + 1;
            }
            k += 2;
        }
    }
    for (int i = 0; i < n; ++i) nodes[i]->workint = saved[(size_t)i];
}

}  // namespace

rept_hv* Heuristic_Search_Elim_Order(BndList_bn& order, double* totalCost, const BndList_bn& nodes) {
    order.clear();
    if (totalCost) *totalCost = 0;
    // The search's working memory counts against the library's memory
    // limit: about 90 bytes per node and 4 per neighbour entry to start,
    // growing with the fill-in and the stored sets.  It is checked before
    // the start and at every step.
    double workBytes = 90.0 * nodes.num();
    for (const Bnode_bn* nd : nodes) workBytes += 4.0 * (nd && nd->mblanket.num() > 0 ? nd->mblanket.num() : 0);
    auto exhausted = [&]() -> rept_hv* {
        order.clear();
        return newerr_mem_hv(-2296, 0, "to find elim order");
    };
    if (!WorkingMemoryFits(workBytes)) return exhausted();
    Work w(nodes);
    const int n = w.n;
    w.adj.assign((size_t)n, {});
    w.elim.assign((size_t)n, INT_MAX);
    w.phase.assign((size_t)n, 0);
    w.cost.assign((size_t)n, 0);
    w.setsOf.assign((size_t)n, {});
    w.stamp.assign((size_t)n, 0);
    BlanketAdjacency(nodes, w.adj, &w.phase);
    std::vector<int> perPhase((size_t)(2 * n + 2), 0);
    for (int i = 0; i < n; ++i) ++perPhase[(size_t)w.phase[(size_t)i]];
    for (int i = 0; i < n; ++i) w.cost[(size_t)i] = w.familyCost(i);

    std::vector<int> left((size_t)n);
    for (int i = 0; i < n; ++i) left[(size_t)i] = i;
    int curPhase = 0;
    double total = 0;
    std::vector<int> chosenLive;
    for (int step = 0; step < n; ++step) {
        if (!WorkingMemoryFits(workBytes)) return exhausted();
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
            workBytes += 32.0 + 8.0 * (double)chosenLive.size();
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
                    workBytes += 8.0;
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
    if (totalCost) *totalCost = total;
    return Okay_rept_hv;
}

// ---- The cost of a given order ------------------------------------------------------------------

double EvalElimOrder(const BndList_bn& order) {
    const int n = order.num();
    // Working neighbour lists by position; a stamp keeps each list free of
    // repeats as the live neighbours of eliminated nodes are merged in.
    std::vector<std::vector<int>> adj;
    BlanketAdjacency(order, adj, nullptr);
    std::vector<int> stamp((size_t)n, -1), most((size_t)n, 0);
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
    MakeJuncTree(cliques);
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

// ---- Improving a large greedy order ---------------------------------------------------------------
//
// The greedy rule above picks the smallest family at each step.  On nets
// whose trees run to millions of cells, that rule alone often leaves
// several times the total size that other rules find: fewest fill-in edges,
// fewest fill-in cells, and the same rules with their near-ties broken at
// random.  `ImproveElimOrder` replays such rules on the moral graph and keeps
// the order with the smallest total clique size.  It is deterministic (a
// fixed seed), respects the decision phases, and its work is bounded by a
// share of the cells of the order it starts from, so it costs far less than
// one propagation through the tree it may avoid.

namespace {

// A small generator of its own, so the orders found are the same on every
// platform and do not disturb the net's or the environment's generator.
struct SplitMix {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }
};

enum class Rule { MinWeight, MinFill, MinWeightedFill };

// The moral graph of the nodes to order, by position, with the decision
// phases and the state counts.
struct MoralGraph {
    int n = 0;
    std::vector<std::vector<int>> adj;
    std::vector<int> phase;
    std::vector<double> states;
    std::vector<double> logStates;
};

// One simulated elimination: a bit matrix for adjacency tests beside the
// neighbour lists, both shrinking as nodes go.
class Eliminator {
public:
    explicit Eliminator(const MoralGraph& g)
        : g_(g), n_(g.n), words_((size_t)(g.n + 63) / 64) {}

    // Eliminates every node by `rule`; with `noise` above 0, each
    // candidate's score is spread by up to that fraction at random, so that
    // near-ties go either way.  Returns the total clique size of the order
    // (written to `out`), or a negative number once `work` passes `budget`.
    double run(Rule rule, double noise, SplitMix& rng, std::vector<int>& out, double& work, double budget) {
        reset();
        work += resetWork();
        out.clear();
        std::vector<int> perPhase((size_t)(2 * n_ + 2), 0);
        for (int i = 0; i < n_; ++i) ++perPhase[(size_t)g_.phase[(size_t)i]];
        for (int i = 0; i < n_; ++i) score_[(size_t)i] = scoreOf(rule, i, work);
        int curPhase = 0;
        double total = 0;
        for (int step = 0; step < n_; ++step) {
            if (work > budget) return -1;
            while (perPhase[(size_t)curPhase] == 0) ++curPhase;
            int best = -1;
            double bestScore = DBL_MAX;
            for (int i : alive_) {
                if (g_.phase[(size_t)i] != curPhase) continue;
                double s = score_[(size_t)i];
                // Weights are logarithms, so their spread is added; fill-ins
                // are counts, so theirs is a factor.
                if (noise > 0) s = rule == Rule::MinWeight ? s + noise * rng.unit() : s * (1 + noise * rng.unit());
                if (s < bestScore) {
                    bestScore = s;
                    best = i;
                }
            }
            work += (double)alive_.size();
            --perPhase[(size_t)curPhase];
            total += eliminate(best, work);
            out.push_back(best);
            // Scores that may have changed: the eliminated node's neighbours
            // (their families) and, for the fill rules, their neighbours.
            ++tick_;
            for (int a : last_) mark(a);
            if (rule != Rule::MinWeight)
                for (int a : last_)
                    for (int b : nb_[(size_t)a]) mark(b);
            for (int x : touched_) score_[(size_t)x] = scoreOf(rule, x, work);
        }
        return total;
    }

    // The total clique size of eliminating in the given order, or a
    // negative number once `work` passes `budget`.
    double evaluate(const std::vector<int>& order, double& work, double budget) {
        reset();
        work += resetWork();
        double total = 0;
        for (int v : order) {
            if (work > budget) return -1;
            total += eliminate(v, work);
        }
        return total;
    }

private:
    // What starting a simulation costs, in the same units as the rest.
    double resetWork() const { return 4.0 * n_ + (double)n_ * (double)words_; }
    void reset() {
        nb_ = g_.adj;
        bits_.assign((size_t)n_ * words_, 0);
        for (int i = 0; i < n_; ++i)
            for (int a : nb_[(size_t)i]) setBit(i, a);
        alive_.resize((size_t)n_);
        where_.resize((size_t)n_);
        for (int i = 0; i < n_; ++i) alive_[(size_t)i] = where_[(size_t)i] = i;
        score_.assign((size_t)n_, 0);
        stamp_.assign((size_t)n_, 0);
        most_.assign((size_t)n_, -1);
        pending_.resize((size_t)n_);
        for (auto& p : pending_) p.clear();
        hasParent_.assign((size_t)n_, 0);
        family_.assign((size_t)n_, 0);
        tick_ = 0;
    }
    bool adjacent(int a, int b) const { return (bits_[(size_t)a * words_ + (size_t)b / 64] >> (b % 64)) & 1u; }
    void setBit(int a, int b) { bits_[(size_t)a * words_ + (size_t)b / 64] |= uint64_t(1) << (b % 64); }
    void clearBit(int a, int b) { bits_[(size_t)a * words_ + (size_t)b / 64] &= ~(uint64_t(1) << (b % 64)); }
    void mark(int x) {
        if (stamp_[(size_t)x] == tick_) return;
        stamp_[(size_t)x] = tick_;
        touched_.push_back(x);
    }

    double scoreOf(Rule rule, int i, double& work) {
        const auto& nb = nb_[(size_t)i];
        double weight = g_.logStates[(size_t)i];
        for (int a : nb) weight += g_.logStates[(size_t)a];
        if (rule == Rule::MinWeight) {
            work += (double)nb.size();
            return weight;
        }
        double fill = 0;
        for (size_t x = 0; x < nb.size(); ++x)
            for (size_t y = x + 1; y < nb.size(); ++y)
                if (!adjacent(nb[x], nb[y]))
                    fill += rule == Rule::MinFill ? 1.0 : g_.states[(size_t)nb[x]] * g_.states[(size_t)nb[y]];
        work += (double)nb.size() * (double)nb.size() / 2 + 1;
        // The family weight only breaks ties between equal fill-ins.
        return fill + weight * 1e-6 / (weight + 1);
    }

    // Removes node v, joins its neighbours, and returns what its family adds
    // to the total: its size when it is not inside a clique already counted.
    // A family lies inside an earlier one exactly when v is the first of an
    // earlier node's neighbours to go and has one neighbour fewer than that
    // node had.
    double eliminate(int v, double& work) {
        touched_.clear();
        const std::vector<int> nbs = nb_[(size_t)v];
        last_ = nbs;
        for (int u : pending_[(size_t)v]) {
            if (hasParent_[(size_t)u]) continue;
            hasParent_[(size_t)u] = 1;
            most_[(size_t)v] = std::max(most_[(size_t)v], family_[(size_t)u] - 1);
        }
        pending_[(size_t)v].clear();
        const int f = (int)nbs.size();
        family_[(size_t)v] = f;
        double add = 0;
        if (most_[(size_t)v] < f) {
            add = g_.states[(size_t)v];
            for (int a : nbs) add *= g_.states[(size_t)a];
        }
        for (int a : nbs) {
            pending_[(size_t)a].push_back(v);
            auto& l = nb_[(size_t)a];
            for (size_t k = 0; k < l.size(); ++k)
                if (l[k] == v) {
                    l[k] = l.back();
                    l.pop_back();
                    break;
                }
            clearBit(a, v);
        }
        for (size_t x = 0; x < nbs.size(); ++x)
            for (size_t y = x + 1; y < nbs.size(); ++y) {
                const int a = nbs[x], b = nbs[y];
                if (adjacent(a, b)) continue;
                setBit(a, b);
                setBit(b, a);
                nb_[(size_t)a].push_back(b);
                nb_[(size_t)b].push_back(a);
            }
        work += (double)f * (double)f / 2 + (double)f;
        const int at = where_[(size_t)v];
        alive_[(size_t)at] = alive_.back();
        where_[(size_t)alive_[(size_t)at]] = at;
        alive_.pop_back();
        nb_[(size_t)v].clear();
        return add;
    }

    const MoralGraph& g_;
    const int n_;
    const size_t words_;
    std::vector<std::vector<int>> nb_;
    std::vector<uint64_t> bits_;
    std::vector<int> alive_, where_;
    std::vector<double> score_;
    std::vector<int> stamp_, touched_, last_;
    std::vector<int> most_, family_;
    std::vector<std::vector<int>> pending_;
    std::vector<uint8_t> hasParent_;
    int tick_ = 0;
};


// The moral graph of `nodes` by position, with the phases that the greedy
// search gives them; false when a node has no states (its families cost
// nothing, so no order is better than another).
bool BuildMoralGraph(const BndList_bn& nodes, MoralGraph& g) {
    const int n = nodes.num();
    g.n = n;
    g.adj.assign((size_t)n, {});
    g.phase.assign((size_t)n, 0);
    g.states.assign((size_t)n, 0);
    g.logStates.assign((size_t)n, 0);
    for (int i = 0; i < n; ++i) {
        const int s = nodes[i]->getNumStates();
        if (s <= 0) return false;
        g.states[(size_t)i] = s;
        g.logStates[(size_t)i] = std::log((double)s);
    }
    BlanketAdjacency(nodes, g.adj, &g.phase);
    // The graph must be symmetric for the simulation: a blanket that names
    // a node whose own blanket misses it still makes one edge.
    for (int i = 0; i < n; ++i)
        for (int a : g.adj[(size_t)i])
            if (std::find(g.adj[(size_t)a].begin(), g.adj[(size_t)a].end(), i) == g.adj[(size_t)a].end())
                g.adj[(size_t)a].push_back(i);
    return true;
}

bool ImproveElimOrderOf(BndList_bn& order, double* cost, const BndList_bn& nodes) {
    const int n = nodes.num();
    MoralGraph g;
    if (!BuildMoralGraph(nodes, g)) return false;
    // Every order of a complete graph makes the one clique of all nodes.
    bool complete = true;
    for (int i = 0; i < n && complete; ++i) complete = (int)g.adj[(size_t)i].size() == n - 1;
    if (complete) return false;
    const double start = EvalElimOrder(order);
    // The work allowed, in adjacency probes and score terms (a few ns each):
    // about what one pass over the starting tree's cells costs, so the
    // search never costs more than a fraction of a round it may save.
    const double budget = std::min(ElimOrderSearchMaxWork, std::max(start, 1.0));
    Eliminator sim(g);
    SplitMix rng{0x6A6F76697261ull};
    std::vector<int> tried, bestOrder;
    double best = start, work = 0;
    // The plain rules first, then the same rules with near-ties spread.
    static const Rule rules[] = {Rule::MinFill, Rule::MinWeightedFill, Rule::MinWeight};
    static const double spread[] = {0.0, 0.0, 0.0, 0.3, 0.3, 0.5};
    // Each phase also ends when it has long stopped finding better orders.
    int lastBetter = 0;
    for (int run = 0; run < ElimOrderSearchMaxRuns && work < budget / 2 && run - lastBetter <= ElimOrderSearchStallRuns;
         ++run) {
        if (rex_hv == -4 || rex_hv == -5) break;   // asked to halt, or out of memory: the caller sees it
        const Rule rule = rules[run % 3];
        double noise = spread[std::min(run, 5)];
        if (rule == Rule::MinWeight && noise > 0) noise = 1.0;   // in log units: up to a factor e
        const double total = sim.run(rule, noise, rng, tried, work, budget);
        if (total > 0 && total < best) {
            best = total;
            bestOrder = tried;
            lastBetter = run;
        }
    }
    // Then single moves on the best order found: a node taken out and put
    // back elsewhere in its phase, kept when the total does not grow (equal
    // totals let the search cross plateaus).
    if (!bestOrder.empty()) {
        std::vector<int> trial;
        const int stall = std::max(ElimOrderSearchStallMoves, 4 * n);
        lastBetter = 0;
        for (int move = 0; move < ElimOrderSearchMaxMoves && work < budget && move - lastBetter <= stall; ++move) {
            if (rex_hv == -4 || rex_hv == -5) break;
            const int from = (int)(rng.next() % (uint64_t)n), to = (int)(rng.next() % (uint64_t)n);
            if (from == to || g.phase[(size_t)bestOrder[(size_t)from]] != g.phase[(size_t)bestOrder[(size_t)to]]) continue;
            trial = bestOrder;
            const int moved = trial[(size_t)from];
            trial.erase(trial.begin() + from);
            trial.insert(trial.begin() + to, moved);
            const double total = sim.evaluate(trial, work, budget);
            if (total > 0 && total <= best) {
                if (total < best) lastBetter = move;
                best = total;
                bestOrder.swap(trial);
            }
        }
    }
    if (bestOrder.empty()) return false;
    order.clear();
    for (int i : bestOrder) order.add(nodes[i]);
    if (cost) *cost = best;
    return true;
}

}  // namespace

bool ImproveElimOrder(BndList_bn& order, double* cost, const BndList_bn& nodes) {
    const int n = nodes.num();
    if (n < 2 || n > ElimOrderSearchMaxNodes || order.num() != n) return false;
    // Only an improvement: when the simulation's own memory cannot be had,
    // the order stays as it was.
    try {
        return ImproveElimOrderOf(order, cost, nodes);
    } catch (const std::bad_alloc&) {
        return false;
    }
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
    double cost = 0;
    rept_hv* r = Heuristic_Search_Elim_Order(order, &cost, nodes);
    if (r && r->severity >= ERROR_ERR) {
        order.clear();
        for (Bnode_bn* nd : nodes) order.add(nd);
        return order;
    }
    // Small trees keep the greedy order as it is; large ones are worth a
    // bounded search for a smaller one.
    if (cost > ElimOrderImproveAbove) (void)ImproveElimOrder(order, nullptr, nodes);
    return order;
}
