// Building blocks of the benchmarks' random nets.
#pragma once
#include <random>

#include "model/bnet.h"

// Makes p a parent of c (once).
inline void Link(Bnode_bn* p, Bnode_bn* c) {
    c->addParent_(p);
    if (p->succs.indexOf(c) < 0) p->succs.add(c);
}

// Gives every node of the net a random conditional table: each row drawn
// from U(0.05, 1) and normalised.
inline void RandomCPTs(Bnet_bn* net, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0.05f, 1.0f);
    for (Bnode_bn* nd : net->nodes) {
        long long rows = 1;
        for (Bnode_bn* p : nd->preds) rows *= p->getNumStates();
        const int n = nd->getNumStates();
        float* t = new float[(size_t)(rows * n)];
        for (long long r = 0; r < rows; ++r) {
            float sum = 0;
            for (int s = 0; s < n; ++s) sum += (t[r * n + s] = u(rng));
            for (int s = 0; s < n; ++s) t[r * n + s] /= sum;
        }
        nd->rel.setProbsTable(t, true);
    }
}
