// Cliques and separators of junction trees, their tables, and the steps
// that build a tree from an elimination order: fill-in, cliques, joining and
// home cliques.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <vector>

#include "core/errors.h"
#include "inference/tablewalk.h"
#include "model/bnodes.h"

struct rept_hv;

struct Bnet_bn;
struct Bnode_bn;

// d[j] = v for n cells in a row, four at a time.
inline void FillFloats(float* d, int n, float v) {
    int j = 0;
#if defined(__SSE2__)
    const __m128 x = _mm_set1_ps(v);
    for (; j + 4 <= n; j += 4) _mm_storeu_ps(d + j, x);
#endif
    for (; j < n; ++j) d[j] = v;
}

// A dense float table over a clique's members (last member fastest); the
// true value of an entry is entry × factor.
struct CliqTable_bn {
    float* data = nullptr;
    int size = 0;
    double factor = 1;
    // A lower bound on the table's positive cells (0: not known), kept so
    // that a product that can't fall below the float range skips the check
    // for underflow.
    float floor = 0;

    CliqTable_bn() = default;
    ~CliqTable_bn() { free(); }
    CliqTable_bn(const CliqTable_bn&) = delete;
    CliqTable_bn& operator=(const CliqTable_bn&) = delete;
    // Allocates `n` cells (keeping an allocation of that size); false when
    // memory is refused.
    bool alloc(int n);
    void free();
    bool isAllocated() const { return data != nullptr; }
    void fill(float v) {
        if (v == 0 && size > 0) std::memset(data, 0, sizeof(float) * (size_t)size);   // all bits 0 is +0
        else FillFloats(data, size, v);
        factor = 1;
        floor = v > 0 ? v : 0;
    }
    void swap(CliqTable_bn& o) {
        std::swap(data, o.data);
        std::swap(size, o.size);
        std::swap(factor, o.factor);
        std::swap(floor, o.floor);
    }
    // Moves the scale of the entries into the factor so that the largest is
    // 1 (nothing for an all-zero table).
    void rescale();
    double sum() const;
};

struct Clique_bn;

// The free part of a clique table under its held members, walked together
// with a second table whose stride for member m is strideOf(m) (the held
// members' coordinates in it go to the second offset, plus `otherBase`).
// Members of one state and held members are left out of the walk.
struct TableSlice_bn {
    int k = 0;
    int cells = 1;
    int a0 = 0, b0 = 0;
    int dims[64], sa[64], sb[64];

    template <class G>
    void build(const Clique_bn& c, G&& strideOf, int otherBase);
    // The slice alone (the second offset is the first's).
    void build(const Clique_bn& c);
    template <class F>
    void walk(F&& f) const {
        WalkSlice(k, dims, sa, sb, a0, b0, f);
    }
    template <class R>
    void walkRuns(R&& run) const {
        WalkSliceRuns(k, dims, sa, sb, a0, b0, run);
    }
    template <class B>
    void walkBlocks(std::vector<int>& scratch, B&& block) const {
        WalkSliceBlocks(k, dims, sa, sb, a0, b0, scratch, block);
    }
    // Runs along the last dimension too short to walk run by run.
    bool shortRuns() const { return k > 0 && dims[k - 1] < 64; }
};

// A slice kept between propagations: its shape in one block sized to its
// free dimensions, remade only when the clique's held states change.
struct SliceCache_bn {
    unsigned at = 0;                     // the clique's heldVersion it was made for (0: never)
    int k = 0;
    int a0 = 0, b0 = 0;
    std::vector<int> shape;              // dims, then strides in A, then strides in B

    void take(const TableSlice_bn& sl) {
        k = sl.k;
        a0 = sl.a0;
        b0 = sl.b0;
        shape.resize((size_t)(3 * (k > 0 ? k : 0)));
        for (int d = 0; d < k; ++d) {
            shape[(size_t)d] = sl.dims[d];
            shape[(size_t)(k + d)] = sl.sa[d];
            shape[(size_t)(2 * k + d)] = sl.sb[d];
        }
    }
    template <class F>
    void walk(F&& f) const {
        const int* s = shape.data();
        WalkSlice(k, s, s + k, s + 2 * k, a0, b0, f);
    }
    template <class R>
    void walkRuns(R&& run) const {
        const int* s = shape.data();
        WalkSliceRuns(k, s, s + k, s + 2 * k, a0, b0, run);
    }
    template <class B>
    void walkBlocks(std::vector<int>& scratch, B&& block) const {
        const int* s = shape.data();
        WalkSliceBlocks(k, s, s + k, s + 2 * k, a0, b0, scratch, block);
    }
    bool shortRuns() const { return k > 0 && shape[(size_t)(k - 1)] < 64; }
};

// A message multiplied into a clique's probability table later, by the
// clique's next walk: the ratio is the prob2 table of the separator at
// neighbour index `ni` (or `ratio`); `least` its least positive cell,
// `factor` what the table's factor is multiplied by, `top` its largest
// cell.
struct PendingMsg_bn {
    int ni;
    double least;
    double factor;
    double top;
    // The ratio's cells where they are not the separator's prob2 table (a
    // message kept from an earlier propagation, sent again).
    const float* ratio = nullptr;
};

// A message sent up through a separator, kept so that the next
// propagation from freshly filled tables can send it again instead of
// walking the subtree below: while the subtree's fills (Clique_bn::
// fillStamp) and held states make the same `stamp`, and no likelihood is
// multiplied into it, its walks would make this message bit for bit.
// `message` is the separator's new message (and, on its slice, the ratio
// sent), `least`, `factor` and `top` the pending entry it made, `sepFactor`
// the factor the separator took, `ones` whether it was 1 on every cell.
struct KeptMessage_bn {
    uint64_t stamp = 0;
    std::vector<float> message;
    double least = 0;
    double factor = 1;
    double top = 1;
    double sepFactor = 1;
    bool ones = false;
    // The stamp of the subtree's fills alone (its held states left out).
    uint64_t fills = 0;
};

// Statuses of a clique during one propagation.
enum CliqStatusEN { CLIQ_ROOT = 0, CLIQ_QUIET = 1, CLIQ_NEWS = 2, CLIQ_SENT = 3, CLIQ_HEARD = 4, CLIQ_DONE = 5 };

// A clique of the junction tree (number = its index in the net's vector), a
// separator (number -1) or a temporary clique (number -2).  The members are
// kept in ascending elimination index.
struct Clique_bn : public Bnodes_bn {
    std::vector<uint8_t> msgflags;       // per neighbour: the current message to it has been sent
    double sizespace = 1;                // product of the members' state counts
    int number = 0;
    int status = CLIQ_QUIET;
    int64_t klabel = 2;
    bool onlist = false;
    std::vector<Clique_bn*> neighs;
    std::vector<Clique_bn*> seps;        // parallel to neighs; owned by the lower-numbered clique
    CliqTable_bn prob, prob2, util, util2;
    // Working shape: per member its state count and stride in this table.
    std::vector<int> dims, strides;
    // Per neighbour: the stride of each member of this clique in the
    // separator's table (0 for members outside it).
    std::vector<std::vector<int>> sepStrides;
    // Separators only: sums of a message in double, in the thread's scratch
    // from the sending clique's walk to the end of the message (null or
    // stale otherwise).
    double* acc = nullptr;
    // Separators only: the message table holds 1 on its slice as the tables
    // were filled, no message having passed since (an unheld separator's
    // cells are then not written: they are read only once a message has
    // written them).
    bool onesMessage = false;
    // Separators only: a message sent up through it, kept to be sent again
    // (null when none is kept).
    std::unique_ptr<KeptMessage_bn> kept;
    // Separators only, from a kept message sent again to the message back
    // out: the old message's cells, read there instead of in prob (whose
    // cells the message back out writes).
    const float* oldAt = nullptr;
    // A stamp of what the last fill put into the probability table: the
    // node tables homed here, their entries and how they were read.
    uint64_t fillStamp = 0;
    // The parent in the propagation order (null for the root).
    Clique_bn* up = nullptr;
    int upIndex = -1;                    // index of `up` in neighs
    // Per neighbour: the index of this clique in that neighbour's lists.
    std::vector<int> backIndex;
    // Messages come in but not yet multiplied into the probability table,
    // in the order they came (empty between propagations).
    std::vector<PendingMsg_bn> pending;
    // The root (ShapeTree picks it) only: every clique, parents before
    // children.
    std::vector<Clique_bn*> treeOrder;
    bool mpeTables = false;              // root only: the tables were propagated by maxima
    // Per member: the state its tables are held at (the member's value is
    // known), or -1 for a free member.  Table operations walk only the slice
    // of the held states, and the probability table is 0 outside it, so a
    // reader of the whole table still sees the right values.
    std::vector<int> held;
    // Per member: its index in the tree's list of nodes (treeRoot->treeNodes).
    std::vector<int> memberAt;
    // Clique 0 of the tree this clique or separator belongs to (null before
    // the tree's tables are shaped).
    Clique_bn* treeRoot = nullptr;
    unsigned heldGen = 0;                // the tree's holdGen when `held` was last brought up to date
    // Raised whenever `held` or the shape changes (never reset), so slices
    // cached for the clique know when to be remade; and how many members
    // are held (0: every walk is the plain walk of the whole table).
    unsigned heldVersion = 1;
    int numHeld = 0;
    // The slice of this clique's probability table alone, and per neighbour
    // the slice walked with the separator's table (its strides sepStrides).
    SliceCache_bn selfSlice;
    std::vector<SliceCache_bn> sepSlices;
    // Clique 0 only: every member of the tree once, the state the tables
    // take each at (-1: free), and a count raised whenever one becomes held.
    std::vector<Bnode_bn*> treeNodes;
    std::vector<int> treeHeld;
    // Clique 0 only: per node of treeNodes, the smallest clique holding it
    // (the cheapest table to read its beliefs from).
    std::vector<Clique_bn*> smallestHolding;
    unsigned holdGen = 1;
    // Clique 0 only: some cell of the tree's probability tables fell below
    // the float range (to 0 or a denormal) since the tables were filled.
    // Such a cell is negligible beside the rest of its table, but later
    // evidence may leave little else: the driver then fills the tables
    // afresh with the findings held, where the cell keeps its value.
    bool lostMass = false;
    // Clique 0 only: the tables were last made in double (PropagateInDouble);
    // evidence added to them has them filled afresh instead.
    bool filledInDouble = false;
    // While a propagation runs: the probability table is 1 on every cell
    // times the node tables left in fillLeft (none: it takes no node
    // table), not written yet.  The first table into it is copied in (the
    // same cells as multiplying it into ones), and any other first use
    // writes the table (WriteOnesLeft).
    bool onesLeft = false;
    // A node table left to the clique's first walk (with onesLeft): its
    // entries, their count and least positive one, and the table's stride
    // for each member of the clique.
    struct FillLeft_bn {
        const float* table = nullptr;
        int cells = 0;
        double least = 0;
        std::vector<int> strides;
    };
    // With onesLeft, the table is the product of the first numFillLeft node
    // tables of fillLeft (in the order the fill takes them), not written
    // yet: the first walk multiplies them in before its messages, the first
    // one copied.  The probability table's factor and floor are already
    // those the fill would have left.  The vector keeps its room.
    std::vector<FillLeft_bn> fillLeft;
    int numFillLeft = 0;
    // What the fill found of each node table it multiplied in, in the
    // order it takes them: the entries' bits folded in four 64-bit lanes,
    // eight entries at a time; whether every entry is a plain probability
    // (none special, none negative); the least positive entry; the largest;
    // and the least of the rows' largest (rows of `rowLength` states).
    // Kept between fills: a table found with the same entries, length and
    // lanes is not scanned again.
    struct FillScan_bn {
        const float* data = nullptr;
        int cells = -1, rowLength = 0;
        uint64_t lane[4] = {};
        bool clean = false;
        float least = 0, top = 0, lowRow = 0;
        // Every row of rowLength entries sums to 1 (within 1e-5), all clean.
        bool rowsOne = false;
        // The table laid out in the clique's order, when a walk takes it
        // so, and the clique positions of its nodes in the table's order.
        std::vector<float> ordered;
        std::vector<int> orderedAt;
    };
    std::vector<FillScan_bn> fillScans;
    void noteLoss() {
        if (treeRoot) treeRoot->lostMass = true;
    }

    Clique_bn(const BndList_bn& nodes, int number);
    ~Clique_bn() = default;
    Clique_bn(const Clique_bn&) = delete;
    Clique_bn& operator=(const Clique_bn&) = delete;

    // Makes the two cliques neighbours through a new separator over `sepNodes`.
    void joinWith(Clique_bn* other, const BndList_bn& sepNodes);
    int numCells() const;
    // Recomputes dims and strides from the members (and frees every member).
    void shape();
    // Records every member the tree holds as held, without touching the
    // tables (they are filled afresh next).
    void holdKnown();
    // Holds the members that the tree holds since the last call, zeroing
    // the probability table outside their states.  1 when some member
    // became held, 0 when nothing changed, -1 when a held member's state
    // was withdrawn or changed (the tables no longer match the values and
    // must be filled afresh).
    int collapse() {
        if (!treeRoot || heldGen == treeRoot->holdGen) return 0;
        return collapseChanged();
    }
    // The cached slices, brought up to date first.
    const SliceCache_bn& slice() {
        if (selfSlice.at != heldVersion) remakeSelfSlice();
        return selfSlice;
    }
    const SliceCache_bn& sepSlice(int ni) {
        if ((size_t)ni >= sepSlices.size()) sepSlices.resize(neighs.size());
        SliceCache_bn& sc = sepSlices[(size_t)ni];
        if (sc.at != heldVersion) remakeSepSlice(ni);
        return sc;
    }
    // Marks `held` as changed: counts the held members afresh.
    void heldChanged();

  private:
    int collapseChanged();
    void remakeSelfSlice();
    void remakeSepSlice(int ni);
};

template <class G>
void TableSlice_bn::build(const Clique_bn& c, G&& strideOf, int otherBase) {
    k = 0;
    cells = 1;
    a0 = 0;
    b0 = otherBase;
    const int n = c.num();
    for (int m = 0; m < n; ++m) {
        const int h = c.held[(size_t)m];
        const int sm = strideOf(m);
        if (h >= 0) {
            a0 += h * c.strides[(size_t)m];
            b0 += h * sm;
        } else if (c.dims[(size_t)m] > 1) {
            // An allocated table has fewer than 31 free dimensions of
            // two or more states.
            ASSERT_hv(k < 64);
            if (k >= 64) continue;
            dims[k] = c.dims[(size_t)m];
            sa[k] = c.strides[(size_t)m];
            sb[k] = sm;
            cells *= dims[k];
            ++k;
        }
    }
    k = CoalesceSlice(k, dims, sa, sb);
}

inline void TableSlice_bn::build(const Clique_bn& c) {
    build(c, [&](int m) { return c.strides[(size_t)m]; }, 0);
}

// Writes a clique table left unwritten (Clique_bn::onesLeft): its ones,
// times the node tables left to it.
void WriteOnesLeft(Clique_bn& c);

// The tree's record of known states (kept in the root): made when the
// tables are shaped, brought up to the nodes' calculated states by
// `NoteKnownStates` (false when a held state was withdrawn or changed: the
// tables must then be filled afresh) or reset by `ResetKnownStates`.
void ShapeKnownStates(Clique_bn& root, const std::vector<Clique_bn*>& all);
bool NoteKnownStates(Clique_bn& root);
void ResetKnownStates(Clique_bn& root);
// Notes one node's known state in its home clique's tree.
bool NoteKnownState(Clique_bn& home, int member);

// A member's state as the tables see it: its calculated state when that is
// a valid state, else -1.
int KnownState(const Bnode_bn& node);

// Whether the node takes part in a junction tree (neither constant nor utility).
bool IsCompiledNode_bn(const Bnode_bn& node);
// Orders nodes by elimination index (for qsort of list entries).
int elim_order(const void* a, const void* b);

// Fills every ordered node's neighbours in the triangulated graph (returned,
// by position in the order) and elimination index (triangint).
void TriangFillin(const BndList_bn& order, std::vector<std::vector<int>>& triang);
// The cliques of a triangulated order, the one made last first.
void FindCliques(const BndList_bn& order, const std::vector<std::vector<int>>& triang,
                 std::vector<Clique_bn*>& cliques);
// Numbers the cliques by position and joins them into one tree.
void MakeJuncTree(std::vector<Clique_bn*>& cliques);
// The cliques of a decision net's order joined into a strong tree, whose
// root (clique 0) holds the node eliminated last: each message towards it
// removes only nodes eliminated before every node of its separator.
void MakeStrongJuncTree(const BndList_bn& order, const std::vector<std::vector<int>>& triang,
                        std::vector<Clique_bn*>& cliques);
// Home cliques for the compiled and utility nodes; the no-forgetting
// parents of the decision nodes, installed as link changes with their undo
// records.  The report of a failed parent change, else null.
rept_hv* AssignNodesToCliques(const BndList_bn& compiled, const BndList_bn& utility, std::vector<Clique_bn*>& cliques);
// Deletes every separator once and every clique, and empties the vector.
void DeleteCliques(vec_hv<Clique_bn*>& cliques);
// Total static size of a set of cliques with their separators (used by
// the order search).
double TotalCliqueSizesOf(const std::vector<Clique_bn*>& cliques);

// Close hook of the cliques (nothing to free).
void InitClique(bool start);
