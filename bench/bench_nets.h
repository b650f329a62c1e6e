// Building blocks of the benchmarks' random nets.
#pragma once
#include <cstdint>
#include <cstdio>
#include <random>

#include <string>

#include "core/env.h"
#include "formats/netwrite.h"
#include "model/bnet.h"
#include "textio/FileStr.h"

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

// A net of `count` nodes of 10 states, node i with the three nodes before it
// as parents (a table of 10^4 numbers), each row drawn from 1 .. `spread`
// by a fixed xorshift sequence and normalised: the same net every run.
inline Bnet_bn* NewChainOfTens(const char* name, int count, int spread) {
    Bnet_bn* n = new Bnet_bn(name, CurEnv_hv);
    uint64_t s = 88172645463325252ull;
    for (int i = 0; i < count; ++i) {
        char nodeName[16];
        snprintf(nodeName, sizeof nodeName, "N%d", i);
        Bnode_bn* node = n->newNode(nodeName, 10);
        for (int k = 3; k >= 1; --k)
            if (i - k >= 0) node->addParent_(n->nodes[i - k]);
        const int rows = node->rel.numConfigs();
        float* t = new float[(size_t)rows * 10];
        for (int r = 0; r < rows; ++r) {
            float sum = 0;
            for (int j = 0; j < 10; ++j) {
                s ^= s << 13;
                s ^= s >> 7;
                s ^= s << 17;
                t[r * 10 + j] = (float)((s >> 40) % (uint64_t)spread + 1);
                sum += t[r * 10 + j];
            }
            for (int j = 0; j < 10; ++j) t[r * 10 + j] /= sum;
        }
        node->rel.setProbsTable(t, true);
    }
    for (Bnode_bn* nd : n->nodes)
        for (Bnode_bn* p : nd->preds) p->succs.add(nd);
    return n;
}

// The net as the text net writer writes it.
inline std::string NetFileText(Bnet_bn& net) {
    FileStr t(0, DefaultPrintBN_bn.line_width);
    CreateNetFile(t, net, DefaultPrintBN_bn);
    return std::string(t.start, (size_t)t.num());
}
