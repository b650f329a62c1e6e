// Whether the findings can occur (see possible.h).
#include "inference/possible.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "inference/propagate_internal.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

// Whether each cell of a table over some variables (their indexes in
// ascending order, the last one fastest) is above 0.
struct Support {
    std::vector<int> vars;
    std::vector<char> cells;
};

// The states the node's finding leaves possible: all of them without a
// finding, or with one that names no state (an interval, a Gaussian, a
// real without a state).
void FindingMask(const Bnode_bn& nd, std::vector<char>& mask) {
    const int n = nd.getNumStates();
    mask.assign((size_t)n, 1);
    const Valu2_bn& f = nd.finding;
    if (f.isValuU()) return;
    if (f.state >= 0 && f.state < n) {
        std::fill(mask.begin(), mask.end(), 0);
        mask[(size_t)f.state] = 1;
    } else if (f.hasLikeli()) {
        for (int i = 0; i < n; ++i) mask[(size_t)i] = f.likeli[i] > 0;
    }
}

bool HasFinding(const Bnode_bn& nd) {
    const Valu2_bn& f = nd.finding;
    return !f.isValuU() && (f.state >= 0 || f.hasLikeli());
}

class Elimination {
public:
    Elimination(Bnet_bn& net, double maxCells, const EqnSupportFn* eqn) : maxCells_(maxCells), eqn_(eqn) {
        build(net);
    }

    int run() {
        if (failed_) return -3;
        if (undecided_) return -1;
        const int r = sumOut();
        return r == 1 && unknown_ ? -1 : r;
    }

private:
    int sumOut() {
        const size_t nv = nodes_.size();
        gone_.assign(nv, 0);
        mark_.assign(nv, 0);
        varFactors_.assign(nv, {});
        for (size_t k = 0; k < factors_.size(); ++k) attach((int)k);
        // The variable whose factors span the fewest cells goes next (the
        // lowest index among equals).  Eliminating one changes the spans of
        // its neighbours only: they are costed again and queued anew, and a
        // queued entry whose cost is no longer the variable's is passed by.
        cost_.assign(nv, 0);
        std::vector<Queued> heap;
        heap.reserve(nv * 2);
        for (size_t v = 0; v < nv; ++v) {
            cost_[v] = unionCells((int)v);
            heap.push_back({cost_[v], (int)v});
        }
        std::make_heap(heap.begin(), heap.end(), Later);
        std::vector<int> u;
        for (size_t step = 0; step < nv; ++step) {
            int best = -1;
            while (!heap.empty()) {
                std::pop_heap(heap.begin(), heap.end(), Later);
                const Queued q = heap.back();
                heap.pop_back();
                if (gone_[(size_t)q.v] || q.cells != cost_[(size_t)q.v]) continue;
                best = q.v;
                break;
            }
            if (best < 0) break;
            if (cost_[(size_t)best] > maxCells_) return -1;
            gone_[(size_t)best] = 1;
            unionOf(best, u);
            if (!eliminate(best, u)) return 0;
            for (int w : u) {
                if (w == best) continue;
                cost_[(size_t)w] = unionCells(w);
                heap.push_back({cost_[(size_t)w], w});
                std::push_heap(heap.begin(), heap.end(), Later);
            }
        }
        for (size_t k = 0; k < factors_.size(); ++k)
            if (alive_[k] && factors_[k].vars.empty() && !factors_[k].cells[0]) return 0;
        return 1;
    }

    struct Queued {
        double cells;
        int v;
    };
    // Heap order: the fewest cells on top, then the lowest index.
    static bool Later(const Queued& a, const Queued& b) { return a.cells != b.cells ? a.cells > b.cells : a.v > b.v; }

    double maxCells_;
    const EqnSupportFn* eqn_;
    bool undecided_ = false;
    bool unknown_ = false;   // a node whose table is not known was read as giving every state
    bool failed_ = false;    // working out an equation's table made an error report
    std::vector<char> eqnCells_;
    std::vector<Bnode_bn*> nodes_;
    std::unordered_map<const Bnode_bn*, int> index_;
    std::vector<Support> factors_;
    std::vector<char> alive_;                   // per factor: not yet multiplied into another
    std::vector<std::vector<int>> varFactors_;  // per variable: the factors holding it (dead ones dropped lazily)
    std::vector<char> gone_;                    // per variable: summed out
    std::vector<double> cost_;                  // per variable: its present span
    std::vector<int> mark_;                     // per variable: the stamp of the last union it joined
    int stamp_ = 0;

    int states(int v) const { return nodes_[(size_t)v]->getNumStates(); }

    // The findings' nodes, the nodes whose tables declare a condition
    // impossible (a row of zeros), and their ancestors: every other node
    // has some state above 0 whatever its parents.  Constants are read at
    // their values, as exact inference reads them.
    void build(Bnet_bn& net) {
        std::vector<Bnode_bn*> stack;
        for (Bnode_bn* nd : net.nodes)
            if (nd && nd->kind != UTILITY_NODE && nd->kind != CONSTANT_NODE &&
                (HasFinding(*nd) || (!nd->isaction && RelnHasImposs(nd->rel, false))))
                stack.push_back(nd);
        while (!stack.empty()) {
            Bnode_bn* nd = stack.back();
            stack.pop_back();
            if (index_.count(nd)) continue;
            if (nd->getNumStates() <= 0) {
                undecided_ = true;
                return;
            }
            index_[nd] = (int)nodes_.size();
            nodes_.push_back(nd);
            for (Bnode_bn* p : nd->preds)
                if (p && p->kind != CONSTANT_NODE && !index_.count(p)) stack.push_back(p);
        }
        std::vector<char> mask;
        for (Bnode_bn* nd : nodes_) {
            addTable(*nd);
            if (undecided_) return;
            if (!HasFinding(*nd)) continue;
            FindingMask(*nd, mask);
            Support f;
            f.vars.push_back(index_[nd]);
            f.cells = mask;
            factors_.push_back(std::move(f));
        }
    }

    // The node's table as a support over its members, the members that are
    // no variables here (constants) held at their values.
    void addTable(Bnode_bn& nd) {
        if (nd.kind != NATURE_NODE && nd.kind != DISCONNECTED_NODE) return;
        const int n = nd.getNumStates();
        const bool cpt = HasUsableCPT(nd);
        const bool function = !cpt && !nd.isaction && nd.rel.determin && !nd.rel.hasCPT();
        // A node defined by its equation alone, its table not made: the
        // states the equation gives under each configuration of its parents.
        bool equation = false;
        if (!cpt && !function && !nd.isaction && !nd.rel.hasMainTable() && nd.rel.eqntext && nd.rel.eqntext[0]) {
            const int r = eqn_ && *eqn_ ? (*eqn_)(nd, eqnCells_) : 0;
            if (r == -3) {
                failed_ = undecided_ = true;
                return;
            }
            if (r != 1) {
                unknown_ = true;
                return;
            }
            equation = true;
        }
        if (!cpt && !function && !equation) return;   // uniform: every state possible
        std::vector<Bnode_bn*> members;
        if (cpt) {
            for (Bnode_bn* m : nd.rel.probs->nodes) members.push_back(m);
        } else {
            for (Bnode_bn* p : nd.preds) members.push_back(p);
            members.push_back(&nd);
        }
        // Table strides of the members, and the offset of the fixed ones.
        std::vector<int> stride(members.size(), 0);
        int base = 0, total = 1;
        for (size_t j = members.size(); j-- > 0;) {
            Bnode_bn* m = members[j];
            const int k = m ? m->getNumStates() : 0;
            if (k <= 0) {
                undecided_ = true;
                return;
            }
            stride[j] = total;
            if (!index_.count(m)) {
                const int s = m->finding.state;
                base += (s > 0 && s < k ? s : 0) * total;
            }
            total *= k;
        }
        if ((cpt && total != nd.rel.probs->numEntries) || (equation && (size_t)total != eqnCells_.size())) {
            undecided_ = true;
            return;
        }
        Support f;
        for (Bnode_bn* m : members)
            if (index_.count(m)) f.vars.push_back(index_[m]);
        std::sort(f.vars.begin(), f.vars.end());
        f.vars.erase(std::unique(f.vars.begin(), f.vars.end()), f.vars.end());
        std::vector<int> fs(f.vars.size(), 0);   // table stride of each variable of f
        for (size_t j = 0; j < members.size(); ++j) {
            auto it = index_.find(members[j]);
            if (it == index_.end()) continue;
            const size_t at = (size_t)(std::lower_bound(f.vars.begin(), f.vars.end(), it->second) - f.vars.begin());
            fs[at] += stride[j];
        }
        double cells = 1;
        for (int v : f.vars) cells *= states(v);
        if (cells > maxCells_) {
            undecided_ = true;
            return;
        }
        f.cells.assign((size_t)cells, 0);
        const float* data = cpt ? nd.rel.probs->data : nullptr;
        const double factor = cpt ? nd.rel.probs->factor : 1;
        std::vector<int> x(f.vars.size(), 0);
        for (size_t c = 0; c < f.cells.size(); ++c) {
            int t = base;
            for (size_t j = 0; j < x.size(); ++j) t += x[j] * fs[j];
            if (cpt) {
                // A row with an undefined entry is read as uniform.
                const int row = t - t % n;
                bool undef = false;
                for (int j = 0; j < n; ++j) undef = undef || data[row + j] == UndefFloat_hv;
                const float e = data[t];
                f.cells[c] = undef || (!IsSpecial(e) && e > 0 && (double)e * factor > 0);
            } else if (equation) {
                f.cells[c] = eqnCells_[(size_t)t];
            } else {
                const int s = nd.rel.determin[t / n];
                f.cells[c] = s == UNDEF_STATE || s == t % n;
            }
            for (size_t j = x.size(); j-- > 0;) {
                if (++x[j] < states(f.vars[j])) break;
                x[j] = 0;
            }
        }
        factors_.push_back(std::move(f));
    }

    // Enters factor k in the lists of its variables.
    void attach(int k) {
        if ((size_t)k >= alive_.size()) alive_.resize((size_t)k + 1, 1);
        alive_[(size_t)k] = 1;
        for (int w : factors_[(size_t)k].vars) varFactors_[(size_t)w].push_back(k);
    }

    // The variables of the live factors holding v, with v, in ascending
    // order; the dead factors leave v's list on the way.
    void unionOf(int v, std::vector<int>& out) {
        out.clear();
        if (++stamp_ == 0) {
            std::fill(mark_.begin(), mark_.end(), 0);
            stamp_ = 1;
        }
        std::vector<int>& list = varFactors_[(size_t)v];
        size_t keep = 0;
        for (int k : list) {
            if (!alive_[(size_t)k]) continue;
            list[keep++] = k;
            for (int w : factors_[(size_t)k].vars)
                if (mark_[(size_t)w] != stamp_) {
                    mark_[(size_t)w] = stamp_;
                    out.push_back(w);
                }
        }
        list.resize(keep);
        if (mark_[(size_t)v] != stamp_) out.push_back(v);
        std::sort(out.begin(), out.end());
    }

    double unionCells(int v) {
        unionOf(v, scratch_);
        double cells = 1;
        for (int w : scratch_) cells *= states(w);
        return cells;
    }
    std::vector<int> scratch_;

    // Replaces the factors holding v by their product summed over v (as
    // "and" and "or"); false when that leaves no cell above 0.
    // `u` is v's union (unionOf), which also left v's list with its live
    // factors only.
    bool eliminate(int v, const std::vector<int>& u) {
        std::vector<Support> with;
        for (int k : varFactors_[(size_t)v]) {
            with.push_back(std::move(factors_[(size_t)k]));
            alive_[(size_t)k] = 0;
        }
        varFactors_[(size_t)v].clear();
        Support out;
        for (int w : u)
            if (w != v) out.vars.push_back(w);
        // Strides into each factor and into the result, per variable of u.
        std::vector<std::vector<int>> fs(with.size(), std::vector<int>(u.size(), 0));
        for (size_t k = 0; k < with.size(); ++k) {
            int s = 1;
            for (size_t j = with[k].vars.size(); j-- > 0;) {
                const size_t at = (size_t)(std::lower_bound(u.begin(), u.end(), with[k].vars[j]) - u.begin());
                fs[k][at] = s;
                s *= states(with[k].vars[j]);
            }
        }
        std::vector<int> os(u.size(), 0);
        int cells = 1;
        for (size_t j = u.size(); j-- > 0;) {
            if (u[j] == v) continue;
            os[j] = cells;
            cells *= states(u[j]);
        }
        out.cells.assign((size_t)cells, 0);
        std::vector<int> x(u.size(), 0);
        bool any = false;
        for (;;) {
            int o = 0;
            for (size_t j = 0; j < u.size(); ++j) o += x[j] * os[j];
            if (!out.cells[(size_t)o]) {
                bool all = true;
                for (size_t k = 0; k < with.size() && all; ++k) {
                    int t = 0;
                    for (size_t j = 0; j < u.size(); ++j) t += x[j] * fs[k][j];
                    all = with[k].cells[(size_t)t] != 0;
                }
                if (all) {
                    out.cells[(size_t)o] = 1;
                    any = true;
                }
            }
            size_t d = u.size();
            while (d-- > 0) {
                if (++x[d] < states(u[d])) break;
                x[d] = 0;
            }
            if (d == (size_t)-1) break;
        }
        if (!any) return false;
        factors_.push_back(std::move(out));
        attach((int)factors_.size() - 1);
        return true;
    }
};

}  // namespace

int FindingsCanOccur(Bnet_bn& net, double maxCells, const EqnSupportFn* eqn) {
    Elimination e(net, maxCells, eqn);
    return e.run();
}
