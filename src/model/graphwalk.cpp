// Walks and position maps over node lists.
#include "model/graphwalk.h"

#include <unordered_map>
#include <vector>

#include "model/bnet.h"

namespace {

// Lists this small are paired by scanning, which needs no memory and beats a
// map; larger ones go through a map from node to its positions in `to`.
constexpr long long SCAN_LIMIT = 4096;

void ReorderByScan(Bnode_bn* const* from, int nf, Bnode_bn* const* to, int nt, int* map) {
    for (int i = 0; i < nf; ++i) {
        Bnode_bn* nd = from[i];
        int earlier = 0;   // occurrences of nd in from before i
        for (int j = 0; j < i; ++j)
            if (from[j] == nd) ++earlier;
        int count = 0, first = -1, kth = -1;
        for (int j = 0; j < nt; ++j) {
            if (to[j] != nd) continue;
            if (count == 0) first = j;
            if (count == earlier) kth = j;
            ++count;
        }
        map[i] = count == 1 ? first : kth;
    }
}

void ReorderByMap(Bnode_bn* const* from, int nf, Bnode_bn* const* to, int nt, int* map) {
    struct Slots {
        std::vector<int> positions;   // in `to`, smallest first
        size_t used = 0;               // occurrences in `from` met so far
    };
    std::unordered_map<Bnode_bn*, Slots> where;
    where.reserve((size_t)nt);
    for (int j = 0; j < nt; ++j) where[to[j]].positions.push_back(j);
    for (int i = 0; i < nf; ++i) {
        auto found = where.find(from[i]);
        if (found == where.end()) {
            map[i] = -1;
            continue;
        }
        Slots& s = found->second;
        if (s.positions.size() == 1)
            map[i] = s.positions[0];
        else
            map[i] = s.used < s.positions.size() ? s.positions[s.used++] : -1;
    }
}

}  // namespace

void MakeReorder(Bnode_bn* const* from, int nf, Bnode_bn* const* to, int nt, int* map) {
    if (nf <= 0) return;
    if (nt < 0) nt = 0;
    if (nf == 1) {
        map[0] = -1;
        for (int j = 0; j < nt; ++j)
            if (to[j] == from[0]) {
                map[0] = j;
                break;
            }
        return;
    }
    if (nt < 2) {
        bool matched = false;
        for (int i = 0; i < nf; ++i) {
            map[i] = -1;
            if (nt == 1 && !matched && from[i] == to[0]) {
                map[i] = 0;
                matched = true;
            }
        }
        return;
    }
    if ((long long)nf * (nf + nt) <= SCAN_LIMIT)
        ReorderByScan(from, nf, to, nt, map);
    else
        ReorderByMap(from, nf, to, nt, map);
}

void MakeReorder(const BndList_bn& from, const BndList_bn& to, int* map) {
    MakeReorder(from.arr, from.num(), to.arr, to.num(), map);
}
