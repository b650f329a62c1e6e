// Shared by the benchmarks that read public nets and draw case files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_library.h"
#include "formats/foreign.h"
#include "model/bnet.h"
#include "model/bnode.h"

// The nets folder: $JOVIRA_NETS, else ../shared/nets beside the work tree.
inline std::string NetsDir() {
    if (const char* d = std::getenv("JOVIRA_NETS")) return d;
    std::string here = __FILE__;                          // .../<tree>/bench/bench_cases.h
    std::string tree = here.substr(0, here.rfind('/'));   // .../<tree>/bench
    tree = tree.substr(0, tree.rfind('/'));               // .../<tree>
    return tree + "/../shared/nets";
}

// Reads a public Hugin net of the nets folder ("alarm" for net/alarm.net)
// with the library up, automatic updating off and no undo; null with
// `problem` saying why when the file is missing or does not read.
inline Bnet_bn* ReadPublicNet(const char* name, std::string& problem) {
    StartLibrary();
    const std::string path = NetsDir() + "/net/" + name + ".net";
    if (!std::ifstream(path).good()) {
        problem = "missing " + path;
        return nullptr;
    }
    Bnet_bn* net = ReadForeignNetFile_hv(path.c_str(), 12, false);
    if (!net) {
        problem = "the net did not read";
        return nullptr;
    }
    net->autoupdate = false;
    net->undoer.setNumUndos(0, 0);
    return net;
}

// A state of `nd` drawn from its table's row for the parent states `ps`
// with the xorshift generator `s` (the last state when the row falls short).
inline int DrawState(Bnode_bn* nd, const int* ps, uint64_t& s) {
    const float* p = GetNodeProbs_bn(nd, ps);
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    const double x = (double)(s >> 11) * (1.0 / 9007199254740992.0);
    double acc = 0;
    for (int j = 0; p && j < nd->getNumStates(); ++j)
        if (x < (acc += p[j])) return j;
    return nd->getNumStates() - 1;
}

// Writes `count` cases drawn from the net's tables, parents before children,
// by a fixed xorshift sequence from `seed`, as a tab-separated case file with
// a heading of node names: the same file every run.  With `hide`, each value
// is written as missing ('*') with that probability, drawn from a second
// fixed sequence.
inline void WriteSampledCaseFile(Bnet_bn* net, const std::string& path, int count, uint64_t seed,
                                 double hide = 0) {
    const int n = net->nodes.num();
    std::vector<std::vector<int>> parents((size_t)n);
    for (int i = 0; i < n; ++i)
        for (Bnode_bn* p : net->nodes[i]->preds) parents[(size_t)i].push_back(net->nodes.indexOf(p));
    std::vector<int> order, value((size_t)n), ps;
    std::vector<bool> done((size_t)n, false);
    while ((int)order.size() < n)
        for (int i = 0; i < n; ++i) {
            bool ready = !done[(size_t)i];
            for (int p : parents[(size_t)i]) ready = ready && done[(size_t)p];
            if (ready) done[(size_t)i] = true, order.push_back(i);
        }
    uint64_t s = seed ? seed : 1;
    uint64_t h = 0xD1B54A32D192ED03ull;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    std::string line;
    for (int i = 0; i < n; ++i) line += std::string(i ? "\t" : "") + net->nodes[i]->getName();
    line += '\n';
    for (int c = 0; c < count; ++c) {
        for (int i : order) {
            Bnode_bn* nd = net->nodes[i];
            ps.clear();
            for (int p : parents[(size_t)i]) ps.push_back(value[(size_t)p]);
            value[(size_t)i] = DrawState(nd, ps.data(), s);
        }
        for (int i = 0; i < n; ++i) {
            bool hidden = false;
            if (hide > 0) {
                h ^= h << 13, h ^= h >> 7, h ^= h << 17;
                hidden = (double)(h >> 11) * (1.0 / 9007199254740992.0) < hide;
            }
            line += std::string(i ? "\t" : "") + (hidden ? "*" : GetNodeStateName_bn(net->nodes[i], value[(size_t)i]));
        }
        line += '\n';
        if (line.size() > (1 << 16)) fwrite(line.data(), 1, line.size(), f), line.clear();
    }
    fwrite(line.data(), 1, line.size(), f);
    fclose(f);
}
