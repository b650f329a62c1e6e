// Random nets of small state spaces, and the enumeration of their joint
// distribution that serves as the oracle of exact inference: the posterior
// of every node and the probability of the findings, in double, from the
// nodes' tables alone.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "inference/infer_fixture.h"


struct RandomNet {
    std::vector<Bnode_bn*> nodes;
    std::vector<std::vector<int>> parents;   // by index
};

// Joint probability of every configuration, times the likelihoods of the
// findings; returns P(findings) and fills the posterior marginals (byMax:
// the max-marginals, scaled to a largest entry of 1).
inline double Enumerate(const RandomNet& rn, const std::vector<int>& state, const std::vector<std::vector<float>>& lik,
                        bool byMax, std::vector<std::vector<double>>& marg) {
    const size_t n = rn.nodes.size();
    marg.assign(n, {});
    for (size_t i = 0; i < n; ++i) marg[i].assign((size_t)rn.nodes[i]->getNumStates(), 0);
    std::vector<int> x(n, 0);
    double total = 0;
    while (true) {
        double p = 1;
        for (size_t i = 0; i < n && p != 0; ++i) {
            Bnode_bn* nd = rn.nodes[i];
            int row = 0;
            for (int q : rn.parents[i]) row = row * rn.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
            p *= nd->rel.probs->data[row * nd->getNumStates() + x[i]];
            if (state[i] >= 0 && x[i] != state[i]) p = 0;
            if (!lik[i].empty()) p *= lik[i][(size_t)x[i]];
        }
        total += p;
        for (size_t i = 0; i < n; ++i) {
            double& m = marg[i][(size_t)x[i]];
            m = byMax ? std::max(m, p) : m + p;
        }
        size_t d = n;
        while (d-- > 0) {
            if (++x[d] < rn.nodes[d]->getNumStates()) break;
            x[d] = 0;
        }
        if (d == (size_t)-1) break;
    }
    for (auto& m : marg) {
        const double top = byMax ? *std::max_element(m.begin(), m.end()) : total;
        for (double& v : m) v = top > 0 ? v / top : 0;
    }
    return total;
}

inline double Enumerate(const RandomNet& rn, const std::vector<int>& state, const std::vector<std::vector<float>>& lik,
                        std::vector<std::vector<double>>& marg) {
    return Enumerate(rn, state, lik, false, marg);
}

class RandomNetTest : public InferTest {
protected:
    // A random net of up to `maxNodes` nodes with random tables, its joint state
    // space kept to `maxSpace` (nodes past it get 2 states).  With `tiny`
    // above 0, that share of the table entries is made extreme (1e-20 to
    // 1e-35 before its row is normalised), so products of a few of them
    // fall below the float range.
    RandomNet Make(std::mt19937& rng, double tiny = 0, double maxSpace = 300000, int maxNodes = 12) {
        RandomNet rn;
        std::uniform_int_distribution<int> nn(1, maxNodes), ns(2, 4);
        std::uniform_real_distribution<float> u(0.01f, 1.0f);
        const int n = nn(rng);
        double space = 1;
        char name[16];
        for (int i = 0; i < n; ++i) {
            int s = ns(rng);
            if (space * s > maxSpace) s = 2;
            space *= s;
            std::snprintf(name, sizeof name, "N%d", i);
            rn.nodes.push_back(Node(name, s));
            rn.parents.emplace_back();
            std::uniform_int_distribution<int> np(0, i < 3 ? i : 3);
            const int k = np(rng);
            for (int j = 0; j < k; ++j) {
                std::uniform_int_distribution<int> pick(0, i - 1);
                const int p = pick(rng);
                bool dup = false;
                for (int q : rn.parents.back()) dup = dup || q == p;
                if (dup) continue;
                rn.parents.back().push_back(p);
                Link(rn.nodes[(size_t)p], rn.nodes.back());
            }
        }
        for (size_t i = 0; i < rn.nodes.size(); ++i) {
            Bnode_bn* nd = rn.nodes[i];
            int rows = 1;
            for (int q : rn.parents[i]) rows *= rn.nodes[(size_t)q]->getNumStates();
            std::vector<float> t;
            for (int r = 0; r < rows; ++r) {
                std::vector<float> row;
                float sum = 0;
                for (int s = 0; s < nd->getNumStates(); ++s) {
                    float v = u(rng);
                    if (tiny > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < tiny)
                        v = (float)std::pow(10.0, -std::uniform_real_distribution<double>(20, 35)(rng));
                    row.push_back(v);
                    sum += row.back();
                }
                for (float v : row) t.push_back(v / sum);
            }
            CPT(nd, t);
        }
        return rn;
    }
};

