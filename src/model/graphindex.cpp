// The compact link index of large nets: making it, keeping it current, and
// the notes that make it stale.
#include "model/graphindex.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstring>
#include <new>

#include "model/bnet.h"
#include "model/graphwalk.h"

namespace {

std::atomic<int> MinNodes{4096};
// Link edits of nodes that belong to no net: they may join a net later
// without a note on it, so every index is stale after one.
std::atomic<int64_t> LooseStamp{0};
std::atomic<int64_t> Builds{0};

// Snapshot of what an index depends on, compared as a whole. The array pointer and count alone do
// not show nodes swapped in place; sameOrder compares the list contents for that.
GraphIndex_bn::Key CurrentKey(const Bnet_bn& net) {
    GraphIndex_bn::Key k;
    k.modelTick = net.modelTick;
    k.linkStamp = net.linkStamp;
    k.looseStamp = LooseStamp.load(std::memory_order_relaxed);
    k.nodesArr = net.nodes.arr;
    k.numNodes = net.nodes.num();
    return k;
}

}  // namespace

// Clamped to at least 1, so an empty net always falls below the limit and gets no index.
void SetGraphIndexMinNodes_bn(int count) { MinNodes.store(count < 1 ? 1 : count); }
int GetGraphIndexMinNodes_bn() { return MinNodes.load(); }
int64_t GraphIndexBuilds_bn() { return Builds.load(); }

void NoteLinksChanged_bn(Bnet_bn* net) {
    if (net) ++net->linkStamp;
    else LooseStamp.fetch_add(1, std::memory_order_relaxed);
}

void NoteLinksChanged_bn(Bnode_bn* node) { NoteLinksChanged_bn(node ? node->net : nullptr); }

void DeleteGraphIndex_bn(Bnet_bn& net) {
    delete net.graphIndex;
    net.graphIndex = nullptr;
}

// Rounds run from 1 to 2^24 - 1 because a mark keeps its low byte for flags. Round 0 is not handed
// out, so a zeroed mark belongs to no round.
uint32_t GraphIndex_bn::newRound() {
    if (++round >= (1u << 24)) {   // wrapped: clear the old marks once
        std::fill(mark.begin(), mark.end(), 0u);
        round = 1;
    }
    return round;
}

bool GraphIndex_bn::sameOrder(const Bnode_bn* const* list, int count) const {
    return count == n && (n == 0 || std::memcmp(list, listCopy.data(), sizeof(Bnode_bn*) * (size_t)n) == 0);
}

// `ids` must hold n numbers matching the net's present list. Nodes keep their numbers, so `rec`
// and `adj` stay valid and only the position tables are rewritten.
void GraphIndex_bn::noteReordered(Bnet_bn& net, const int* ids) {
    std::copy(ids, ids + n, order.begin());
    std::copy(net.nodes.arr, net.nodes.arr + n, listCopy.begin());
    // The set of nodes and their links are unchanged: only the list moved.
    key = CurrentKey(net);
    pendingKey = key;
}

// Gives up on a null node, a node listed twice, a link leading outside the net, too many links or
// a failed allocation. `built` is cleared first, so a half-filled index is not handed out.
bool GraphIndex_bn::build(Bnet_bn& net) {
    built = false;
    Builds.fetch_add(1, std::memory_order_relaxed);
    const int count = net.nodes.num();
    try {
        n = count;
        rec.assign((size_t)count + 1, NodeRec{nullptr, 0, 0});
        for (int i = 0; i < count; ++i) rec[i].node = net.nodes[i];
        // A power of two at least twice the node count: 5000 nodes give 16384 slots. The mask
        // needs the power of two, and the free slots guarantee that every probe ends.
        size_t cap = 16;
        while (cap < 2 * (size_t)count) cap *= 2;
        hashKeys.assign(cap, nullptr);
        hashIds.assign(cap, -1);
        hashMask = cap - 1;
        // All nodes must be hashed before any links are copied, since a parent or child may stand
        // later in the list.
        for (int i = 0; i < count; ++i) {
            Bnode_bn* nd = rec[i].node;
            if (!nd) return false;
            size_t h = Hash(nd) & hashMask;
            while (hashKeys[h]) {
                if (hashKeys[h] == nd) return false;   // a node listed twice
                h = (h + 1) & hashMask;
            }
            hashKeys[h] = nd;
            hashIds[h] = i;
        }
        adj.clear();
        adjDelayed.clear();
        for (int i = 0; i < count; ++i) {
            const Bnode_bn& nd = *rec[i].node;
            // With links starting at 10, two parents and one child, the parents take 10 and 11,
            // the child 12, and the next node starts at 13. Null links are stored as -1 to keep
            // link positions.
            rec[i].adj = (int32_t)adj.size();
            rec[i].npreds = nd.preds.num() > 0 ? nd.preds.num() : 0;
            for (int j = 0; j < nd.preds.num(); ++j) {
                Bnode_bn* p = nd.preds[j];
                const int id = p ? idOf(p) : -1;
                if (p && id < 0) return false;   // a parent outside the net
                adj.push_back(id);
                adjDelayed.push_back(p && nd.delays && IsDelayLink(nd, j) ? 1 : 0);
            }
            for (int j = 0; j < nd.succs.num(); ++j) {
                Bnode_bn* c = nd.succs[j];
                const int id = c ? idOf(c) : -1;
                if (c && id < 0) return false;   // a child outside the net
                adj.push_back(id);
                // Keeps the two arrays parallel. Delays are recorded on parent entries only, so 0
                // here says nothing about the child's link.
                adjDelayed.push_back(0);
            }
            if (adj.size() > (size_t)INT32_MAX) return false;
        }
        rec[count].adj = (int32_t)adj.size();
        listCopy.assign(net.nodes.arr, net.nodes.arr + count);
        order.resize((size_t)count);
        for (int i = 0; i < count; ++i) order[i] = i;
        mark.assign((size_t)count, 0u);
        group.assign((size_t)count, 0);
        work.resize((size_t)count);
        work2.clear();
        work2.reserve((size_t)count);
        round = 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
    built = true;
    return true;
}

namespace {

// A new state resets the work count and any earlier failure; a failed build is not retried until
// the key changes.
GraphIndex_bn* Usable(Bnet_bn& net, bool now) {
    if (net.nodes.num() < MinNodes.load(std::memory_order_relaxed) || net.building) return nullptr;
    const GraphIndex_bn::Key key = CurrentKey(net);
    GraphIndex_bn* gi = net.graphIndex;
    if (!gi) {
        gi = new (std::nothrow) GraphIndex_bn;
        if (!gi) return nullptr;
        net.graphIndex = gi;
    }
    if (gi->built && gi->key == key) return gi;
    if (!(gi->pendingKey == key)) {   // first ask in this state
        gi->pendingKey = key;
        gi->pendingWork = 0;
        gi->built = gi->failed = false;
    }
    // For 10000 nodes, 5000 records must have been read first; `now` skips only this wait.
    if (gi->failed || (!now && gi->pendingWork < key.numNodes / 2)) return nullptr;
    if (!gi->build(net)) {
        gi->failed = true;
        return nullptr;
    }
    gi->key = key;
    return gi;
}

}  // namespace

GraphIndex_bn* UsableGraphIndex(Bnet_bn& net) { return Usable(net, false); }
GraphIndex_bn* MakeGraphIndex_bn(Bnet_bn& net) { return Usable(net, true); }

// Work counts only if an index was already asked for in this same state.
void NoteRecordWalk_bn(const Bnode_bn* node, int64_t records) {
    Bnet_bn* net = node ? node->net : nullptr;
    if (!net || !net->graphIndex || records <= 0) return;
    GraphIndex_bn& gi = *net->graphIndex;
    if (gi.pendingKey == CurrentKey(*net)) gi.pendingWork += records;
}

GraphIndex_bn* UsableGraphIndexFor(const Bnode_bn* const* list, int count) {
    for (int i = 0; i < count; ++i)
        if (list[i]) return list[i]->net ? UsableGraphIndex(*list[i]->net) : nullptr;
    return nullptr;
}

bool GraphIndexPending_bn(const Bnet_bn& net) {
    return net.graphIndex && !net.graphIndex->built && net.graphIndex->pendingKey == CurrentKey(net);
}

// Moves the pending state to the key after the reorder, so work already counted is kept instead of
// being reset at the next ask.
void NoteRecordReorder_bn(Bnet_bn& net, int64_t records, bool pending) {
    if (!pending || !net.graphIndex) return;
    net.graphIndex->pendingKey = CurrentKey(net);
    net.graphIndex->pendingWork += records;
}
