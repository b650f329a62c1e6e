// The brute-force oracle of decision nets: a diagram made by a test (its
// nodes, their tables as written) solved as a decision tree.
//
// The oracle enumerates the whole joint table over the variables in the
// order they become known (what is seen before the first decision, the
// first decision, what is seen next, ..., what is never seen), sums out
// what is seen and maximises over each decision from the back: the maximal
// expected utility, each decision's expected utility per state with the
// earlier decisions made, and the best states for every history.  It uses
// nothing of the library but the nodes' tables as the test wrote them.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "model/bnet.h"

struct RandomID {
    // Chance and decision nodes in the order made (parents first).
    std::vector<Bnode_bn*> nodes;
    std::vector<bool> decision;
    std::vector<std::vector<int>> parents;
    std::vector<std::vector<float>> cpt;
    // Utility nodes: parents and tables.
    std::vector<std::vector<int>> uparents;
    std::vector<std::vector<float>> utable;
    std::vector<int> decisions;   // positions of the decisions, in their sequence
    // Per node, the finding on it as a weight per state (empty: none).
    std::vector<std::vector<double>> finding;
};

// The brute-force solution of a diagram with some decisions already made.
class DecisionTree {
public:
    DecisionTree(const RandomID& id, const std::vector<int>& made) : id_(id) {
        // Variables in the order they become known.
        const size_t n = id.nodes.size();
        std::vector<int> seenAt(n, (int)id.decisions.size());   // before which decision a chance node is seen
        for (size_t k = 0; k < id.decisions.size(); ++k)
            for (int p : id.parents[(size_t)id.decisions[k]])
                if (!id.decision[(size_t)p]) seenAt[(size_t)p] = std::min(seenAt[(size_t)p], (int)k);
        for (size_t k = 0; k <= id.decisions.size(); ++k) {
            for (size_t i = 0; i < n; ++i)
                if (!id.decision[i] && seenAt[i] == (int)k) vars_.push_back((int)i);
            if (k < id.decisions.size()) vars_.push_back(id.decisions[k]);
        }
        dims_.clear();
        for (int v : vars_) dims_.push_back(id.nodes[(size_t)v]->getNumStates());
        // The joint: P(chance | decisions) and P x U.
        size_t cells = 1;
        for (int d : dims_) cells *= (size_t)d;
        std::vector<double> p(cells), pu(cells);
        std::vector<int> x(n, 0), at(vars_.size(), 0);
        for (size_t c = 0; c < cells; ++c) {
            size_t rem = c;
            for (size_t j = vars_.size(); j-- > 0;) {
                x[(size_t)vars_[j]] = (int)(rem % (size_t)dims_[j]);
                rem /= (size_t)dims_[j];
            }
            double pr = 1;
            for (size_t i = 0; i < n; ++i) {
                if (id.decision[i]) continue;
                int row = 0;
                for (int q : id.parents[i]) row = row * id.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
                pr *= id.cpt[i][(size_t)(row * id.nodes[i]->getNumStates() + x[i])];
                if (i < id.finding.size() && !id.finding[i].empty()) pr *= id.finding[i][(size_t)x[i]];
            }
            double u = 0;
            for (size_t k = 0; k < id.uparents.size(); ++k) {
                int row = 0;
                for (int q : id.uparents[k]) row = row * id.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
                u += id.utable[k][(size_t)row];
            }
            p[c] = pr;
            pu[c] = pr * u;
        }
        // From the back: sum what is seen, maximise or read each decision.
        std::vector<int> dims = dims_;
        atDecision_.assign(id.decisions.size(), {});
        for (size_t j = vars_.size(); j-- > 0;) {
            const int v = vars_[j];
            const int nd = dims[j];
            if (id.decision[(size_t)v]) {
                const size_t k = (size_t)(std::find(id.decisions.begin(), id.decisions.end(), v) - id.decisions.begin());
                atDecision_[k] = {p, pu, dims};
            }
            const size_t outer = p.size() / (size_t)nd;
            std::vector<double> p2(outer, 0), pu2(outer, 0);
            int pick = -1;
            if (id.decision[(size_t)v]) {
                const size_t k = (size_t)(std::find(id.decisions.begin(), id.decisions.end(), v) - id.decisions.begin());
                if (k < made.size()) pick = made[k];
            }
            for (size_t o = 0; o < outer; ++o) {
                if (!id.decision[(size_t)v]) {
                    for (int s = 0; s < nd; ++s) {
                        p2[o] += p[o * (size_t)nd + (size_t)s];
                        pu2[o] += pu[o * (size_t)nd + (size_t)s];
                    }
                } else if (pick >= 0) {
                    p2[o] = p[o * (size_t)nd + (size_t)pick];
                    pu2[o] = pu[o * (size_t)nd + (size_t)pick];
                } else {
                    // What came before does not hang on this decision.
                    p2[o] = p[o * (size_t)nd];
                    double best = -HUGE_VAL;
                    for (int s = 0; s < nd; ++s) best = std::max(best, pu[o * (size_t)nd + (size_t)s]);
                    pu2[o] = best;
                }
            }
            p.swap(p2);
            pu.swap(pu2);
            dims.pop_back();
        }
        meu_ = pu[0] / p[0];
    }

    double maxExpectedUtility() const { return meu_; }

    // Decision k's expected utility per state, the earlier ones made as
    // given: its history averaged by its probability.
    std::vector<double> expectedUtilities(size_t k, const std::vector<int>& made) const {
        const Table& t = atDecision_[k];
        const int nd = t.dims.back();
        std::vector<double> num((size_t)nd, 0), den((size_t)nd, 0);
        forHistories(k, made, [&](size_t h, const std::vector<int>&) {
            for (int s = 0; s < nd; ++s) {
                num[(size_t)s] += t.pu[h * (size_t)nd + (size_t)s];
                den[(size_t)s] += t.p[h * (size_t)nd + (size_t)s];
            }
        });
        std::vector<double> eu((size_t)nd);
        for (int s = 0; s < nd; ++s) eu[(size_t)s] = num[(size_t)s] / den[(size_t)s];
        return eu;
    }

    // Calls f(history, values) for every history of decision k that agrees
    // with the decisions made; values holds each node's state (-1: not yet
    // known).
    template <class F>
    void forHistories(size_t k, const std::vector<int>& made, F&& f) const {
        const Table& t = atDecision_[k];
        const size_t len = t.dims.size() - 1;
        size_t histories = 1;
        for (size_t j = 0; j < len; ++j) histories *= (size_t)t.dims[j];
        std::vector<int> values(id_.nodes.size(), -1);
        for (size_t h = 0; h < histories; ++h) {
            size_t rem = h;
            for (size_t j = len; j-- > 0;) {
                values[(size_t)vars_[j]] = (int)(rem % (size_t)t.dims[j]);
                rem /= (size_t)t.dims[j];
            }
            bool agrees = true;
            for (size_t e = 0; e < made.size() && e < k; ++e)
                agrees = agrees && values[(size_t)id_.decisions[e]] == made[e];
            if (agrees) f(h, values);
        }
    }

    // The probability of a history and the expected utility of each state
    // of decision k after it.
    void history(size_t k, size_t h, double& prob, std::vector<double>& eu) const {
        const Table& t = atDecision_[k];
        const int nd = t.dims.back();
        prob = t.p[h * (size_t)nd];
        eu.assign((size_t)nd, 0);
        for (int s = 0; s < nd; ++s)
            eu[(size_t)s] = prob > 0 ? t.pu[h * (size_t)nd + (size_t)s] / prob : 0;
    }

private:
    struct Table {
        std::vector<double> p, pu;
        std::vector<int> dims;
    };
    const RandomID& id_;
    std::vector<int> vars_, dims_;
    std::vector<Table> atDecision_;
    double meu_ = 0;
};

// The state decision d's policy table gives for these values of the nodes
// (-1: not yet known), its parents taken as they stand; -2 when the table
// is missing or reads a node not yet known.
inline int PolicyFor(const RandomID& id, const Bnode_bn* d, const std::vector<int>& values) {
    if (!d->rel.determin) return -2;
    int idx = 0;
    for (int j = 0; j < d->preds.num(); ++j) {
        const Bnode_bn* p = d->preds[j];
        const auto it = std::find(id.nodes.begin(), id.nodes.end(), p);
        if (it == id.nodes.end()) return -2;
        const int v = values[(size_t)(it - id.nodes.begin())];
        if (v < 0) return -2;
        idx = idx * p->getNumStates() + v;
    }
    return d->rel.determin[idx];
}

// The choices of every decision's policy as the net holds them now, at
// every history of probability above `minProb` (earlier decisions at any
// state; 0: every history that can happen), each checked to be a best state
// there by the tree (made with no decision made); in decision order, then
// history order.  `tol` is the slack on expected utilities.
inline std::vector<int> ExpectOptimalPolicies(const RandomID& id, const DecisionTree& tree, double tol,
                                              const char* who, double minProb = 1e-9) {
    std::vector<int> chosen;
    for (size_t k = 0; k < id.decisions.size(); ++k) {
        const Bnode_bn* d = id.nodes[(size_t)id.decisions[k]];
        tree.forHistories(k, {}, [&](size_t h, const std::vector<int>& values) {
            double prob = 0;
            std::vector<double> eu;
            tree.history(k, h, prob, eu);
            if (!(prob > minProb)) return;
            const int s = PolicyFor(id, d, values);
            chosen.push_back(s);
            ASSERT_GE(s, 0) << who << ": " << d->getName() << " has no choice at history " << h;
            ASSERT_LT(s, d->getNumStates());
            const double best = *std::max_element(eu.begin(), eu.end());
            EXPECT_GE(eu[(size_t)s], best - tol)
                << who << ": " << d->getName() << " history " << h << " of probability " << prob;
        });
    }
    return chosen;
}

// Two ways of solving agree: where the tree's best state of a history is
// best by more than `tol`, both chose it (ties may be broken either way).
inline void ExpectSameChoices(const RandomID& id, const DecisionTree& tree, double tol, const std::vector<int>& a,
                              const std::vector<int>& b, double minProb = 1e-9) {
    ASSERT_EQ(a.size(), b.size());
    size_t at = 0;
    for (size_t k = 0; k < id.decisions.size(); ++k) {
        const Bnode_bn* d = id.nodes[(size_t)id.decisions[k]];
        tree.forHistories(k, {}, [&](size_t h, const std::vector<int>&) {
            double prob = 0;
            std::vector<double> eu;
            tree.history(k, h, prob, eu);
            if (!(prob > minProb)) return;
            std::vector<double> sorted(eu);
            std::sort(sorted.rbegin(), sorted.rend());
            if (sorted.size() < 2 || sorted[0] - sorted[1] > tol) {
                EXPECT_EQ(a[at], b[at]) << d->getName() << " history " << h;
            }
            ++at;
        });
    }
}
