// Shaping the junction tree (its root and separator strides) and filling
// its tables: each clique's table as the product of the CPTs homed there
// (kept from the last fill where nothing changed, or left for the first
// walk to multiply in), and findings multiplied into their home cliques.

#include "inference/propagate_internal.h"

namespace {


// ---- Shapes ----

// The strides in `sep` of each member of `c` (0 for members outside it).
void SepStridesFor(const Clique_bn& c, const Clique_bn& sep, std::vector<int>& out) {
    out.assign((size_t)c.num(), 0);
    for (int j = 0; j < sep.num(); ++j) {
        const int at = c.indexOf(sep[j]);
        ASSERT_hv(at >= 0);
        out[(size_t)at] = sep.strides[(size_t)j];
    }
}

// The root that leaves the least to walk twice.  Every clique between a
// finding and the root is walked on the way in and again on the way out,
// the root once: so the root is the clique that makes the expected cells of
// those paths least, as if four findings were entered on nodes drawn at
// random.  A finding on node x is entered into the clique holding x nearest
// the root, so a clique v (not the root) is on its path when x is in v's
// subtree (seen from the root) but not in its separator towards the root.
// The expectation for every root comes from one walk of the tree from
// clique 0 and one back.  Decision nets keep clique 0, which their
// elimination order made the root; a tree too small to matter as well.
// A tree without cliques (a net without nodes) has no root: null.
Clique_bn* PickRoot(Bnet_bn* net) {
    const int nc = net->junctree.num();
    if (nc == 0) return nullptr;
    Clique_bn* first = net->junctree[0];
    if (nc < 3 || net->isDecnNet() || !ChooseTreeRoot) return first;
    // The tree from clique 0: its order and each clique's parent.
    std::vector<Clique_bn*> order{first};
    std::vector<int> parent((size_t)nc, -2), sepUp((size_t)nc, 0);
    parent[0] = -1;
    for (size_t at = 0; at < order.size(); ++at) {
        Clique_bn* c = order[at];
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            Clique_bn* o = c->neighs[i];
            if (o->number < 0 || o->number >= nc || parent[(size_t)o->number] != -2) continue;
            parent[(size_t)o->number] = c->number;
            sepUp[(size_t)o->number] = c->seps[i]->num();
            order.push_back(o);
        }
    }
    if ((int)order.size() != nc) return first;
    // Per clique, the nodes whose clique nearest clique 0 it is (own), and
    // how many such lie in its subtree (below).
    std::unordered_map<const Bnode_bn*, int> nearest;
    std::vector<double> own((size_t)nc, 0), below((size_t)nc, 0);
    for (Clique_bn* c : order)
        for (int m = 0; m < c->num(); ++m)
            if (nearest.emplace((*c)[m], c->number).second) own[(size_t)c->number] += 1;
    const double n = (double)nearest.size();
    if (n == 0) return first;
    for (size_t i = order.size(); i-- > 0;) {
        const int v = order[i]->number;
        below[(size_t)v] += own[(size_t)v];
        if (parent[(size_t)v] >= 0) below[(size_t)parent[(size_t)v]] += below[(size_t)v];
    }
    // The chance that one of four findings' paths takes in a clique whose
    // subtree holds `count` nodes that its separator towards the root doesn't.
    auto taken = [n](double count) {
        const double miss = 1 - count / n;
        return 1 - miss * miss * miss * miss;
    };
    // A clique's share of the paths with clique 0 the root: the nodes of its
    // subtree (the below[v] whose nearest clique lies there, and its members
    // nearest elsewhere) less those of its separator towards clique 0.
    auto downward = [&](const Clique_bn* c) {
        const int v = c->number;
        return c->sizespace * taken(below[(size_t)v] + c->num() - own[(size_t)v] - sepUp[(size_t)v]);
    };
    double base = 0;
    for (size_t i = 1; i < order.size(); ++i) base += downward(order[i]);
    std::vector<double> change((size_t)nc, 0);
    Clique_bn* best = first;
    double bestCost = base;
    // change[v]: the cost with root v less that with root 0.  Moving the
    // root from p to its child v takes v's share out, and brings p's in as
    // seen from v: p's subtree then holds every node but the below[v] whose
    // cliques all lie in v's subtree, and p's separator towards v is v's.
    for (size_t i = 1; i < order.size(); ++i) {
        const Clique_bn* c = order[i];
        const int v = c->number, p = parent[(size_t)v];
        const Clique_bn* up = net->junctree[p];
        change[(size_t)v] = change[(size_t)p] - downward(c) + up->sizespace * taken(n - below[(size_t)v] - sepUp[(size_t)v]);
        if (base + change[(size_t)v] < bestCost * (1 - 1e-9)) {
            bestCost = base + change[(size_t)v];
            best = net->junctree[v];
        }
    }
    return best;
}

// Builds the walk order from the root (PickRoot) and every stride table.
void ShapeTree(Bnet_bn* net) {
    Clique_bn* root = PickRoot(net);
    if (!root) return;
    for (Clique_bn* c : net->junctree) {
        c->shape();
        c->sepStrides.resize(c->neighs.size());
        c->sepSlices.assign(c->neighs.size(), SliceCache_bn());
        c->backIndex.resize(c->neighs.size());
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            c->seps[i]->shape();
            SepStridesFor(*c, *c->seps[i], c->sepStrides[i]);
            Clique_bn* o = c->neighs[i];
            for (size_t j = 0; j < o->neighs.size(); ++j)
                if (o->neighs[j] == c && o->seps[j] == c->seps[i]) c->backIndex[i] = (int)j;
        }
        c->up = nullptr;
        c->upIndex = -1;
    }
    root->treeOrder.clear();
    root->treeOrder.push_back(root);
    for (size_t at = 0; at < root->treeOrder.size(); ++at) {
        Clique_bn* c = root->treeOrder[at];
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            Clique_bn* o = c->neighs[i];
            if (o == c->up) continue;
            o->up = c;
            o->upIndex = c->backIndex[i];
            root->treeOrder.push_back(o);
        }
    }
    std::vector<Clique_bn*> all;
    for (Clique_bn* c : net->junctree) {
        all.push_back(c);
        for (size_t i = 0; i < c->neighs.size(); ++i)
            if (c->number < c->neighs[i]->number) all.push_back(c->seps[i]);
    }
    ShapeKnownStates(*root, all);
}

// ---- Table fills ----

using FillScan_bn = Clique_bn::FillScan_bn;

// The entries' bits in four lanes: eight entries at a time, then the last
// cells % 8 one at a time, lane after lane.
void FoldEntries(const float* table, int cells, uint64_t* lane) {
    lane[0] = 0x243f6a8885a308d3ull, lane[1] = 0x13198a2e03707344ull;
    lane[2] = 0xa4093822299f31d0ull, lane[3] = 0x082efa98ec4e6c89ull;
    auto fold = [](uint64_t& l, uint64_t w) {
        l = (l ^ w) * 0x9e3779b97f4a7c15ull;
        l ^= l >> 32;
    };
    int i = 0;
    for (; i + 8 <= cells; i += 8) {
        uint64_t w[4];
        std::memcpy(w, table + i, sizeof w);
        for (int k = 0; k < 4; ++k) fold(lane[k], w[k]);
    }
    for (int k = 0; i < cells; ++i, ++k) {
        uint32_t w;
        std::memcpy(&w, table + i, sizeof w);
        fold(lane[k % 4], w);
    }
}

// Scans a table's entries into s (its lanes folded already); rows of n.
void ScanEntries(const float* table, int cells, int n, FillScan_bn& s) {
    s.clean = true;
    for (int i = 0; s.clean && i < cells; ++i) s.clean = !IsSpecial(table[i]) && table[i] >= 0;
    float least = FLT_MAX, top = 0, lowRow = FLT_MAX;
    for (int i = 0; i < cells; ++i)
        if (table[i] > 0 && table[i] < least) least = table[i];
    if (n > 0 && cells % n == 0) {
        for (int r = 0; r < cells; r += n) {
            float rowTop = 0;
            for (int j = 0; j < n; ++j) rowTop = table[r + j] > rowTop ? table[r + j] : rowTop;
            top = rowTop > top ? rowTop : top;
            lowRow = rowTop < lowRow ? rowTop : lowRow;
        }
    }
    s.least = least;
    s.top = top;
    s.lowRow = lowRow;
    s.rowsOne = s.clean && n > 0 && cells % n == 0 && RowsOfOne(table, cells, n);
}

// The scan of a table into slot s: kept from the last fill where the slot
// holds the same entries, length and lanes.
const FillScan_bn& ScanOfTable(const float* table, int cells, int n, FillScan_bn& s) {
    uint64_t lane[4];
    FoldEntries(table, cells, lane);
    if (s.data == table && s.cells == cells && s.rowLength == n && std::memcmp(lane, s.lane, sizeof lane) == 0) return s;
    s.data = table;
    s.cells = cells;
    s.rowLength = n;
    s.ordered.clear();
    std::memcpy(s.lane, lane, sizeof lane);
    ScanEntries(table, cells, n, s);
    return s;
}

// Mixes into h the stamp of a node's table multiplied into clique c as
// MultiplyInto reads it: the node, the table's nodes (with the state of
// each one outside the clique) and the bits of its entries, as `scan` folded them.
uint64_t StampOfFill(uint64_t h, const Clique_bn& c, const Bnode_bn& node, const BndList_bn& nodes,
                     const FillScan_bn& scan) {
    h = MixStamp(h, (uint64_t)(uintptr_t)&node);
    int cells = 1;
    for (Bnode_bn* nd : nodes) {
        h = MixStamp(h, (uint64_t)(uintptr_t)nd);
        if (c.indexOf(nd) < 0) h = MixStamp(h, (uint64_t)(int64_t)nd->state39);
        cells *= nd->getNumStates();
    }
    h = MixStamp(h, (uint64_t)cells);
    for (uint64_t l : scan.lane) h = MixStamp(h, l);
    return h;
}

// Multiplies `table` (over `nodes`, last fastest) into the clique's table;
// nodes outside the clique are read at their scratch state.  A probability
// table is kept in float range after.
// With `onesPending` the probability table's slice is taken to be all ones
// not yet written (the first table multiplied into a fresh clique), and the
// flag is cleared.
// `least`, when known, is the least positive entry among the table's first
// `leastCells`.
void MultiplyInto(Clique_bn& c, CliqTable_bn& dest, const BndList_bn& nodes, const float* table, bool add,
                  bool* onesPending = nullptr, float least = 0, int leastCells = 0) {
    const int k = c.num();
    int sub[64];
    std::vector<int> bigsub;
    int* s = sub;
    if (k > 64) {
        bigsub.assign((size_t)k, 0);
        s = bigsub.data();
    } else {
        for (int i = 0; i < k; ++i) s[i] = 0;
    }
    int stride = 1, base = 0;
    for (int j = nodes.num() - 1; j >= 0; --j) {
        Bnode_bn* nd = nodes[j];
        const int at = c.indexOf(nd);
        if (at >= 0) s[at] += stride;
        else base += (nd->state39 > 0 ? nd->state39 : 0) * stride;
        stride *= nd->getNumStates();
    }
    float* d = dest.data;
    // Utility tables are added whole; probabilities only on the held slice.
    if (add) {
        WalkMapped(k, c.dims.data(), s, dest.size, base, [&](int i, int t) { d[i] += table[t]; });
        return;
    }
    TableSlice_bn sl;
    sl.build(c, [s](int m) { return s[m]; }, base);
    if (leastCells != stride) {
        least = FLT_MAX;
        for (int i = 0; i < stride; ++i)
            if (table[i] > 0 && table[i] < least) least = table[i];
    }
    if (onesPending && *onesPending) {
        *onesPending = false;
        KeepInRange(c, MultiplyChecked<true>(c, sl, table, least));
    } else {
        KeepInRange(c, MultiplyChecked(c, sl, table, least));
    }
}

// The node's CPT as plain probabilities: rows with undefined entries become
// uniform, markers and negative entries 0.  Returns the data directly when
// nothing needs changing.  `scan` is set to the scan of the table returned:
// `kept` (kept from the last fill where the entries are the same), or
// `spare` for a copy.
const float* CPTForInference(Bnode_bn& node, std::vector<float>& copy, FillScan_bn& kept, FillScan_bn& spare,
                             const FillScan_bn*& scan) {
    PotTable_bn* p = node.rel.probs;
    const int n = node.getNumStates();
    const int total = p->numEntries;
    scan = &ScanOfTable(p->data, total, n, kept);
    if (p->factor == 1 && scan->clean) return p->data;
    // The copy's memory counts against the library's limit; null when it
    // cannot be had.
    if ((size_t)total > copy.capacity() && !WorkingMemoryFits(4.0 * total)) return nullptr;
    copy.assign((size_t)total, 0);
    for (int r = 0; r + n <= total; r += n) {
        bool undef = false;
        for (int j = 0; j < n; ++j) undef = undef || p->data[r + j] == UndefFloat_hv;
        for (int j = 0; j < n; ++j) {
            const float e = p->data[r + j];
            copy[(size_t)(r + j)] = undef ? 1.0f / (float)n : (IsSpecial(e) || e < 0) ? 0 : (float)(e * p->factor);
        }
    }
    FoldEntries(copy.data(), total, spare.lane);
    ScanEntries(copy.data(), total, n, spare);
    scan = &spare;
    return copy.data();
}

}  // namespace

bool HasUsableCPT(const Bnode_bn& node) {
    // An action sets the node from outside: its own table says nothing
    // then, and it is read as uniform, so that no state the action chooses
    // is impossible whatever the table gives it.
    if (node.isaction) return false;
    const PotTable_bn* p = node.rel.probs;
    return p && p->data && p->numEntries > 0 && p->nodes.num() == node.preds.num() + 1;
}

namespace {

rept_hv* AllocateTables(Bnet_bn* net) {
    const bool decn = net->isDecnNet();
    for (Clique_bn* c : net->junctree) {
        const int cells = c->numCells();
        if (cells < 0 || !c->prob.alloc(cells) || (decn && !c->util.alloc(cells))) goto fail;
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            if (c->number > c->neighs[i]->number) continue;
            Clique_bn* s = c->seps[i];
            const int sc = s->numCells();
            s->kept.reset();
            s->oldAt = nullptr;
            if (sc < 0 || !s->prob.alloc(sc) || !s->prob2.alloc(sc)) goto fail;
            if (decn && (!s->util.alloc(sc) || !s->util2.alloc(sc))) goto fail;
        }
    }
    return Okay_rept_hv;
fail:
    DeAllocateCliquePotentials(net);
    return newerr_mem_hv(-2698, 4 * TotalCliqueSizes(net, false, nullptr, nullptr, nullptr), "to do >-exact_inference");
}

}  // namespace

void DeAllocateCliquePotentials(Bnet_bn* net) {
    for (Clique_bn* c : net->junctree) {
        c->prob.free();
        c->prob2.free();
        c->util.free();
        c->util2.free();
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            if (c->number > c->neighs[i]->number) continue;
            Clique_bn* s = c->seps[i];
            s->prob.free();
            s->prob2.free();
            s->util.free();
            s->util2.free();
            s->acc = nullptr;
            s->kept.reset();
            s->oldAt = nullptr;
        }
    }
}

namespace {

// Each node's table is multiplied into its clique from objects of its own
// scattered in memory, which a round's walks over the large tables have
// pushed out of the caches: waiting for them one after another costs more
// than the small tables' products.  So the fill asks for them ahead, in
// steps that follow the pointers: a node's object eight nodes ahead, its
// table and clique objects four ahead, their arrays two ahead.
void AskAheadForFill(const BndList_bn& nodes, int at) {
    const int n = nodes.num();
    if (at + 8 < n) {
        const char* o = (const char*)nodes[at + 8];
        for (size_t l = 0; l < sizeof(Bnode_bn); l += 64) __builtin_prefetch(o + l);
    }
    if (at + 4 < n) {
        const Bnode_bn* x = nodes[at + 4];
        if (x->rel.probs) __builtin_prefetch(x->rel.probs);
        if (const char* h = (const char*)x->homecliq)
            for (size_t l = 0; l < 256; l += 64) __builtin_prefetch(h + l);
    }
    if (at + 2 < n) {
        const Bnode_bn* x = nodes[at + 2];
        if (const PotTable_bn* p = x->rel.probs) {
            __builtin_prefetch(p->data);
            __builtin_prefetch(p->nodes.arr);
        }
        if (const Clique_bn* h = x->homecliq) {
            __builtin_prefetch(h->prob.data, 1);
            __builtin_prefetch(h->dims.data());
            __builtin_prefetch(h->strides.data());
            __builtin_prefetch(h->held.data());
            __builtin_prefetch(h->arr);
        }
    }
}

// What a fill knows of the node tables it leaves to a clique's first walk:
// whether it may still leave them (`open`), a lower bound on the largest
// cell of their product and an upper bound on it.
struct LeftFills_bn {
    bool open = false;
    double low = 1, high = 1;
};

// The node table (over `nodes`, last fastest; its scan in `scan`) laid out
// with its nodes in the clique's order, where they come in another order
// and the table is small beside the clique; else the table itself.  With
// the nodes in the clique's order, every eight cells in a row of the
// clique's table meet cells of the copy at most eight apart, which the
// walks read in one vector each; in another order they may lie far apart.
// The copy is kept in the scan until the entries change; `strides` (each
// member's stride in the table) become those of the copy.
const float* InCliqueOrder(const Clique_bn& c, const BndList_bn& nodes, const float* table, int cells, FillScan_bn& scan,
                           std::vector<int>& strides) {
    const int m = nodes.num();
    if (m > 64 || (double)cells * 32 > (double)c.prob.size) return table;
    int at[64];
    bool inOrder = true;
    for (int j = 0; j < m; ++j) {
        at[j] = c.indexOf(nodes[j]);
        for (int i = 0; i < j; ++i)
            if (at[i] == at[j]) return table;   // a member twice over: left as it is
        inOrder = inOrder && (j == 0 || at[j] > at[j - 1]);
    }
    if (inOrder) return table;
    // Each member's stride in the copy: the product of the states of the
    // members after it in the clique.
    int copyStride[64];
    for (int j = 0; j < m; ++j) {
        int st = 1;
        for (int i = 0; i < m; ++i)
            if (at[i] > at[j]) st *= nodes[i]->getNumStates();
        copyStride[j] = st;
    }
    if (scan.ordered.size() != (size_t)cells || !std::equal(at, at + m, scan.orderedAt.begin(), scan.orderedAt.end())) {
        scan.ordered.resize((size_t)cells);
        scan.orderedAt.assign(at, at + m);
        // Odometer over the table's cells in its own order.
        int idx[64] = {};
        int to = 0;
        for (int i = 0; i < cells; ++i) {
            scan.ordered[(size_t)to] = table[i];
            for (int j = m - 1; j >= 0; --j) {
                to += copyStride[j];
                if (++idx[j] < nodes[j]->getNumStates()) break;
                to -= copyStride[j] * idx[j];
                idx[j] = 0;
            }
        }
    }
    for (int j = 0; j < m; ++j) strides[(size_t)at[j]] = copyStride[j];
    return scan.ordered.data();
}

// Leaves the node's table (its CPT's own entries) to the clique's first
// walk, where that walk makes the same cells as multiplying it in now:
// every member of the table is in the clique, no product can fall below the
// float range (as MultiplyChecked finds it), and the largest cell of the
// product stays well within range, so that keeping it in range moves
// nothing (at least the product of the least row maxima: picking the
// nodes' states parents first, each row at its largest, gives a cell that
// large).  The clique's floor becomes what the product would leave.
bool LeaveToWalk(Clique_bn& c, const Bnode_bn& node, const float* table, FillScan_bn& scan, LeftFills_bn& lf) {
    const BndList_bn& nodes = node.rel.probs->nodes;
    const int n = node.getNumStates();
    const int cells = node.rel.probs->numEntries;
    if (n <= 0 || cells % n != 0 || nodes.num() == 0 || nodes[nodes.num() - 1] != &node) return false;
    const float least = scan.least, top = scan.top, lowRow = scan.lowRow;
    const double low = lf.low * lowRow, high = lf.high * top;
    if (MayUnderflow(c.prob.floor, (float)std::min((double)least, 1e30)) || !(low >= 2e-12) || !(high <= 1e11))
        return false;
    if ((size_t)c.numFillLeft >= c.fillLeft.size()) c.fillLeft.resize((size_t)c.numFillLeft + 1);
    Clique_bn::FillLeft_bn& f = c.fillLeft[(size_t)c.numFillLeft];
    f.strides.assign((size_t)c.num(), 0);
    int stride = 1;
    for (int j = nodes.num() - 1; j >= 0; --j) {
        const int at = c.indexOf(nodes[j]);
        if (at < 0) return false;
        f.strides[(size_t)at] += stride;
        stride *= nodes[j]->getNumStates();
    }
    if (stride != cells) return false;
    f.table = InCliqueOrder(c, nodes, table, cells, scan, f.strides);
    f.cells = cells;
    f.least = least;
    ++c.numFillLeft;
    c.onesLeft = true;
    c.prob.floor = FloorTimes(c.prob.floor, least);
    lf.low = low;
    lf.high = high;
    return true;
}

}  // namespace

rept_hv* InitCliquesPotentials(Bnet_bn* net, bool leaveOnes) {
    if (net->junctree.num() == 0) return Okay_rept_hv;
    const bool decn = net->isDecnNet();
    // Every table starts held at the states known now: 1 on that slice and 0
    // elsewhere, which is the evidence of those states already in.
    ResetKnownStates(*Root(net));
    Root(net)->lostMass = false;
    Root(net)->filledInDouble = false;
    // The ones of a clique's slice are written by the first table multiplied
    // into it (as that table's entries), or filled in at the end for a
    // clique that takes none; cells outside the slice are zeroed now.
    // Kept per thread between calls: a belief update per case allocates
    // nothing here once the largest tree has been seen.
    thread_local std::vector<char> pending;
    pending.assign((size_t)net->junctree.num(), 0);
    // Large unheld cliques may leave their node tables to their first walk
    // (see LeaveToWalk).
    thread_local std::vector<LeftFills_bn> left;
    left.assign((size_t)net->junctree.num(), LeftFills_bn{});
    for (Clique_bn* c : net->junctree) {
        c->onesLeft = false;
        c->numFillLeft = 0;
        c->holdKnown();
        c->fillStamp = MixStamp((uint64_t)c->number, (uint64_t)c->prob.size);
        left[(size_t)c->number].open =
            leaveOnes && LeaveFillsToWalks && c->numHeld == 0 && c->prob.size >= FusedWalkMinCells;
        if (c->prob.size > 0) {
            if (c->numHeld > 0) c->prob.fill(0);
            c->prob.factor = 1;
            c->prob.floor = 1;
            pending[(size_t)c->number] = 1;
        } else {
            FillSlice(*c, 1);
        }
        if (c->util.isAllocated()) c->util.fill(0);
        c->pending.clear();
        c->status = CLIQ_NEWS;
        std::fill(c->msgflags.begin(), c->msgflags.end(), 0);
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            if (c->number > c->neighs[i]->number) continue;
            Clique_bn& sep = *c->seps[i];
            sep.holdKnown();
            // An unheld separator's ones are read by nobody: a message over
            // ones skips dividing by them and writes every cell (see
            // FinishMessage), so they are only noted.
            if (sep.numHeld > 0) {
                FillSlice(sep, 1);
            } else {
                sep.prob.factor = 1;
                sep.prob.floor = 1;
            }
            sep.oldAt = nullptr;
            sep.onesMessage = true;
            if (c->seps[i]->util.isAllocated()) c->seps[i]->util.fill(0);
        }
    }
    // Constant parents are read at their values.
    for (Bnode_bn* nd : net->nodes)
        if (nd->kind == CONSTANT_NODE) nd->state39 = nd->finding.state;
    std::vector<float> copy;
    FillScan_bn spare;
    // The tables each clique has taken so far: its slot in fillScans.
    thread_local std::vector<int> fillsTaken;
    fillsTaken.assign((size_t)net->junctree.num(), 0);
    for (int at = 0; at < net->nodes.num(); ++at) {
        AskAheadForFill(net->nodes, at);
        Bnode_bn* nd = net->nodes[at];
        if (nd->kind == NATURE_NODE || nd->kind == DISCONNECTED_NODE) {
            Clique_bn* h = nd->homecliq;
            ASSERT_hv(h != nullptr);
            if (!nd->rel.probs_norm && nd->rel.probs) nd->rel.normalize_();
            const bool hp = h->number >= 0 && h->number < (int)pending.size() && pending[(size_t)h->number];
            // Open while nothing has been written into the clique's table.
            LeftFills_bn* lf = left[(size_t)h->number].open ? &left[(size_t)h->number] : nullptr;
            if (HasUsableCPT(*nd)) {
                const size_t slot = (size_t)fillsTaken[(size_t)h->number]++;
                if (slot >= h->fillScans.size()) h->fillScans.resize(slot + 1);
                const FillScan_bn* found = nullptr;
                const float* cpt = CPTForInference(*nd, copy, h->fillScans[slot], spare, found);
                if (!cpt) {
                    // The tables are freed, as after any failure to make
                    // them: the next update makes them afresh.
                    rept_hv* r = newerr_mem_hv(-2699, 4.0 * nd->rel.probs->numEntries,
                                               "to handle incomplete >-CPTable-s for inference");
                    DeAllocateCliquePotentials(net);
                    if (net->junc_step > JS_TREE) net->junc_step = JS_TREE;
                    return r;
                }
                FillScan_bn& scan = h->fillScans[slot];
                h->fillStamp = StampOfFill(h->fillStamp, *h, *nd, nd->rel.probs->nodes, *found);
                if (lf && cpt == nd->rel.probs->data && LeaveToWalk(*h, *nd, cpt, scan, *lf)) {
                    pending[(size_t)h->number] = 0;
                    continue;
                }
                // The tables left so far are written before this one.
                if (lf) lf->open = false;
                WriteOnesLeft(*h);
                bool ones = pending[(size_t)h->number] != 0;
                MultiplyInto(*h, h->prob, nd->rel.probs->nodes, cpt, false, &ones, found->least,
                             nd->rel.probs->numEntries);   // kept in range there
                pending[(size_t)h->number] = 0;
            } else if (lf) {
                // Uniform: its scale alone (a table left to the walk has its
                // largest cell well within range, so nothing moves).
                if (nd->getNumStates() > 1) h->prob.factor /= nd->getNumStates();
                h->fillStamp = MixStamp(MixStamp(h->fillStamp, (uint64_t)(uintptr_t)nd), (uint64_t)nd->getNumStates());
            } else {
                if (hp) {
                    FillSlice(*h, 1);
                    pending[(size_t)h->number] = 0;
                }
                if (nd->getNumStates() > 1) h->prob.factor /= nd->getNumStates();   // uniform
                h->fillStamp = MixStamp(MixStamp(h->fillStamp, (uint64_t)(uintptr_t)nd), (uint64_t)nd->getNumStates());
                KeepInRange(*h);
            }
        } else if (nd->kind == UTILITY_NODE && decn) {
            Clique_bn* h = nd->homecliq;
            ASSERT_hv(h != nullptr);
            if (!h->util.isAllocated()) continue;
            if (nd->calcval.real != UndefDbl_hv) {
                for (int i = 0; i < h->util.size; ++i) h->util.data[i] += (float)nd->calcval.real;
            } else if (nd->rel.determinv) {
                const int configs = nd->rel.numConfigs();
                copy.assign((size_t)(configs > 0 ? configs : 1), 0);
                for (int i = 0; i < configs; ++i) {
                    const float e = nd->rel.determinv[i];
                    copy[(size_t)i] = IsSpecial(e) ? 0 : e;
                }
                MultiplyInto(*h, h->util, nd->preds, copy.data(), true);
            }
        }
    }
    // A clique that took no table is all ones on its slice: unheld, it may
    // be left unwritten for its first message to be copied into.
    for (Clique_bn* c : net->junctree) {
        if (!pending[(size_t)c->number]) continue;
        if (leaveOnes && c->numHeld == 0) {
            c->onesLeft = true;
        } else if (c->numHeld > 0) {
            // Zeroed above: only its slice is written.
            float* d = c->prob.data;
            ForSlice(*c, [d](int i) { d[i] = 1; });
        } else {
            FillSlice(*c, 1);
        }
    }
    Clique_bn* root = Root(net);
    root->mpeTables = net->mpeMode;
    return Okay_rept_hv;
}

rept_hv* VastTablesRept() {
    rept_hv* r = newerr_hv(-3765,
                           "compiled successfully, but will not be able to do >-exact_inference because the "
                           "tables would be vastly too large (unless significant findings are entered)");
    if (r) r->addCategory(OUT_OF_MEMORY_COND);
    return r;
}

rept_hv* OverMemoryLimitRept(Bnet_bn* net, double bytes) {
    return newerr_mem_hv(-3632, bytes, "to compile/update >-net '%s' (see >-LimitMemoryUsage_hv)", net->name);
}

// Sets every decision's policy to undecided (-3 for each parent
// configuration) until propagation fills it; kept while the net holds
// decision optimisation's answer (decisions.cpp).
void MarkPoliciesUndecided(Bnet_bn* net);

rept_hv* MakeCliquesPotentials(Bnet_bn* net, bool leaveOnes) {
    const double bytes = 4 * TotalCliqueSizes(net, true, nullptr, nullptr, nullptr);
    const bool inside = CurrentAPIFuncName != nullptr;
    if (bytes > 1e13) {
        if (inside) return VastTablesRept();
        return newerr_mem_hv(-2759, bytes, "to compile/update this >-net");
    }
    if (inside && bytes > MaxMemoryLimit) return OverMemoryLimitRept(net, bytes);
    ShapeTree(net);
    // Decisions start undecided, unless they hold decision optimisation's
    // answer, which stands until a change.
    MarkPoliciesUndecided(net);
    if (rept_hv* r = AllocateTables(net)) return r;
    return InitCliquesPotentials(net, leaveOnes);
}

// ---- Evidence ----------------------------------------------------------------------------------

void FindingsToCalcVal(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes) {
        if (!nd) continue;
        if (nd->calcval.isValuU()) nd->calcval.likeli = nullptr;
        else nd->calcval.deleteLikeli_();
        nd->calcval.state = nd->finding.state;
        nd->calcval.real = nd->finding.real;
        if (nd->finding.isValuU()) nd->calcval.upper = nd->finding.upper;
        else if (nd->finding.likeli) {
            const int n = nd->getNumStates();
            nd->calcval.likeli = new float[(size_t)(n > 0 ? n : 1)];
            std::memcpy(nd->calcval.likeli, nd->finding.likeli, sizeof(float) * (size_t)n);
        }
    }
}

void EvidenceToPotential(Bnode_bn& node, const float* likelihood) {
    ASSERT_hv(node.kind != CONSTANT_NODE && node.kind != UTILITY_NODE);
    ASSERT_hv(node.homecliq != nullptr);
    ASSERT_hv(node.net && node.net->junc_step >= TABLES_ALLOC_JS);
    // Tables made in double hold cells no float product may touch again:
    // the next update fills them afresh with this evidence in.
    if (Clique_bn* root = Root(node.net); root && root->filledInDouble && node.net->junc_step >= JS_EVIDENCE) {
        node.net->invalidateJuncTablesInit();
        return;
    }
    // From stage 4 on every node's calculated value is in its home clique
    // already: multiplying the whole of it again would count an earlier
    // likelihood twice, so the tables are filled afresh at the next update.
    if (!likelihood && node.net->junc_step >= JS_EVIDENCE) {
        if (node.calcval.state >= 0 || node.calcval.hasLikeli()) node.net->invalidateJuncTablesInit();
        return;
    }
    const float* vec = likelihood;
    if (!vec && node.calcval.hasLikeli()) vec = node.calcval.likeli;
    const int known = KnownState(node);
    if (!vec && known < 0) return;
    // A known state is taken by holding the home clique at it: its table is
    // zeroed outside that state once, and later operations walk only the
    // slice.  A vector is multiplied into the slice.
    Clique_bn& c = *node.homecliq;
    const int at = c.indexOf(&node);
    ASSERT_hv(at >= 0);
    if (!NoteKnownState(c, at) || c.collapse() < 0) {
        node.net->invalidateJuncTablesInit();
        return;
    }
    if (vec && at >= 0) {
        WriteOnesLeft(c);
        bool lost = false;
        if (c.held[(size_t)at] >= 0) {
            const float w = vec[c.held[(size_t)at]];
            if (w != 1) {
                float* d = c.prob.data;
                ForSlice(c, [&](int i) {
                    const float a = d[i];
                    d[i] = a * w;
                    lost |= Underflowed(d[i], a, w);
                });
            }
        } else {
            TableSlice_bn sl;
            sl.build(c, [at](int m) { return m == at ? 1 : 0; }, 0);
            float* d = c.prob.data;
            sl.walk([&](int i, int t) {
                const float a = d[i];
                d[i] = a * vec[t];
                lost |= Underflowed(d[i], a, vec[t]);
            });
        }
        if (lost) c.noteLoss();
        c.prob.floor = 0;   // found afresh by the next product
        KeepInRange(c);
    }
    c.status = CLIQ_NEWS;
    std::fill(c.msgflags.begin(), c.msgflags.end(), 0);
}

void EvidenceToPotentials(Bnet_bn* net) {
    for (Bnode_bn* nd : net->nodes) {
        if (nd->kind != NATURE_NODE && nd->kind != DISCONNECTED_NODE && nd->kind != DECISION_NODE) continue;
        if (nd->calcval.state >= 0 || nd->calcval.hasLikeli()) EvidenceToPotential(*nd, nullptr);
    }
}

