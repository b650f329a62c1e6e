// The dense probability table: one float per joint configuration of an
// ordered node list, row-major with the last node varying fastest, and a
// double scale factor (true value = entry × factor) that keeps long products
// of small probabilities from underflowing in float.
//
// A table either owns its entries and the element array of its node list, or
// is a view of storage that belongs to someone else (a caller's array, or the
// table that a move went to).  A view never frees anything.
//
// Special floats are markers, never numbers: UndefFloat_hv (an entry not
// given), ImpossFloat_hv (an impossible condition), and more generally every
// entry below MinRealFloat_hv and an entry equal to InfinityFloat_hv.  When
// the factor changes, 0 and the markers stay exactly as they are and every
// other entry, negative ones included, is rescaled.
#pragma once
#include <bit>

#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/sceneh.h"

struct rept_hv;
struct Maiter_hv;
struct RandGen_hv;
class icase_bn;

// Tables larger than this many cells are never allocated.
inline constexpr int MaxTableEntries_bn = 536870910;

// The kinds of random distribution that randomizeProbVecs puts in each row:
// uniform entries; entries uniform from the parameter to 1; uniform
// fractions raised to the parameter's power; 10 to the power of minus a
// random integer below the parameter.  Each row is normalised.
enum RandomizeMethodEN { UNIFORM_RANDOMIZE = 0, DIFFUSE_RANDOMIZE = 1, SHARP_RANDOMIZE = 2, QUALITATIVE_RANDOMIZE = 3 };

// Whether a stored float is a marker rather than a number.
bool IsTableMarker_bn(float e);

// The largest count a table entry holds: the float just below the
// library's infinity (which, stored in a table, is a marker).
inline constexpr float LargestCount_bn = std::bit_cast<float>(InfinityFloatBits_hv - 1);
// Whether a count (an amount of cases, a weight, an expected count, a row's
// total) can be a float table entry: a number, not negative, at most
// LargestCount_bn.  Every place where counts become table entries asks this.
inline bool CountFitsEntry(double x) { return x >= 0 && x <= LargestCount_bn; }
// The answer of PotTable0_bn::incrEntry when the cell would pass
// LargestCount_bn (also the number of the error that reports it).
inline constexpr int INCR_PAST_RANGE = -5930;

class PotTable0_bn {
public:
    BndList_bn nodes;          // one dimension per node
    Varbls vars;               // the variables of `nodes` (fillVars); always the table's own
    float* data = nullptr;     // null when unallocated
    int capacity = 0;          // floats that `data` was allocated for
    int numEntries = 0;        // product of the state counts; -1 past the int range
    double factor = 1;         // scale factor, always > 0
    bool ownsData = true;      // owns `data` and the element array of `nodes`

    // ---- Construction and release ----
    PotTable0_bn() = default;
    // An owning table over a private copy of the list, without data.
    explicit PotTable0_bn(const BndList_bn& nodes);
    // A view: shares the list's element array and the caller's array, factor 1.
    PotTable0_bn(const BndList_bn& nodes, float* array);
    // An owning table over the nodes of the variables, without data.
    explicit PotTable0_bn(const Varbls& vars);
    // A deep copy (the report -2183 is made when the entries can't be copied,
    // leaving the copy unallocated).
    PotTable0_bn(const PotTable0_bn& other);
    // With move set, takes over what `other` holds (after making it owning)
    // and leaves `other` a view of it; otherwise a deep copy.
    PotTable0_bn(PotTable0_bn& other, bool move);
    PotTable0_bn& operator=(const PotTable0_bn&) = delete;
    ~PotTable0_bn();

    // These expect a table that holds nothing: freshly built or after free_.
    void init_(const BndList_bn& nodes);
    rept_hv* copyInit_(const PotTable0_bn& other, const BndList_bn* nodes = nullptr);
    void moveInit_(PotTable0_bn& other);

    void swap(PotTable0_bn& other, bool keepLists);
    // Frees what the table owns (nothing for a view); the table is then empty.
    void free_();
    void freeOrphan_();

    // ---- Ownership and node list ----
    bool isAllocated() const { return data != nullptr; }
    void makeOwnsData();
    // Installs `array` (a block of the library allocator when the table owns)
    // as the data, factor 1; with a receiver, the old data goes to it first.
    void setTable(float* array, PotTable0_bn* receiver = nullptr);
    // Hands the entries (true values, factor 1) to the caller, who frees them
    // with xfree_hv; the table is left unallocated.
    float* giveTable();
    void switchInputs(const BndList_bn& nodes);
    void switchInput(int i, Bnode_bn* node);
    void fixup_node_list(Bnode_bn* node);
    void changeToTableFor(const BndList_bn& nodes);
    void deallocIfAllAbsent();

    // ---- Allocation and sizes ----
    int size_space_() const;
    void alloc_init_();
    void allocateNoThrow();
    rept_hv* allocate();        // -2183 when unallocated afterwards
    void allocateOrThrow();     // throws -2717 when unallocated afterwards
    double getRequiredBytes() const;
    double getNumEntries() const;
    int getMemUsed() const;

    // ---- Indexing and rows ----
    int multidimn_index_(const int* states) const;
    int multidimn_no_last_index_(const int* states) const;
    float* getVecOverLastVar(const int* states);
    void setVecOverLastVar(int firstIndex, const float* vec);
    void setVecOverLastVar(const int* states, const float* vec);
    // The number of states of the last node (the row length); 1 without nodes.
    int rowLength() const;

    // ---- Scale factor ----
    void make_factor_do_(double new_factor);
    void make_factors_same_(PotTable0_bn& other);
    void updateSharedTable();
    void factor_fixes_underflow_();
    void checkOverflow();

    // ---- Queries ----
    bool hasZero() const;
    template <bool undefIsZero>
    bool hasOnlyOneNonzeroPerRow() const;
    bool isAllOnes(double tolerance) const;
    bool isAllZeros() const;
    bool isAllDefined(int* first = nullptr) const;
    bool isEqualAndSameRepn(const PotTable0_bn& other) const;
    double findMinValue() const;
    double sumOfElements() const;
    void copyToArray(double* out) const;
    void sumToArray(double* out) const;

    // ---- Scalar arithmetic ----
    void multBy(double x);
    void multAndAdd(double a, double b);
    void addNum(double x);
    void addProbab(double x);
    void fill(float v);

    // ---- Special values ----
    void substUndefWithZero();
    void substUndefImpossWithZero();
    void substUndefWithUniform();
    void substZeroWithImposs();
    void putImpossWhereZerosIn(const PotTable0_bn& other);

    // ---- Normalisation ----
    void normalizeToSumOne();
    int normalizeProbsCheck(float* sums, int rowLen);
    bool postpareLinkReversal();
    void multToUnnormalize(PotTable0_bn& dest, double ncases) const;
    void multToUnnormalize(PotTable0_bn& dest, const float* weights, int rowLen) const;

    // ---- Guarded increments ----
    // Each adds an amount to one cell.  A cell that would fall clearly
    // below 0 is refused with -2458, one whose count (the cell times the
    // factor) would pass LargestCount_bn with INCR_PAST_RANGE; a refused cell keeps
    // its value, bit for bit.
    int incrEntry(const int* states, float amount, float* old = nullptr, float** where = nullptr);
    // The common case (a table at factor 1 and an increment that leaves the
    // cell a larger non-negative float) runs inline; everything else goes to
    // incrEntrySlow, which gives the same result for the common case too.
    int incrEntry(int index, float amount, float* old = nullptr, float** where = nullptr) {
        float* d = data;
        // factor == 1 as one integer compare (1.0 has a single bit pattern).
        unsigned long long fbits;
        __builtin_memcpy(&fbits, &factor, sizeof fbits);
        if (__builtin_expect(d != nullptr && (unsigned)index < (unsigned)numEntries &&
                                 fbits == 0x3FF0000000000000ull, 1)) {
            float* cell = d + index;
            float o = *cell, e = o + amount;
            // A cell with its sign bit clear (0 or more, or a NaN that then
            // fails e > o) stays >= 0 when it grows; the rest take the slow
            // path, which gives them the same result.
            unsigned obits;
            __builtin_memcpy(&obits, cell, sizeof obits);
            if (__builtin_expect(e > o && !(obits >> 31) && e <= LargestCount_bn, 1)) {
                if (old) {
                    *old = o;
                    if (where) *where = cell;
                }
                *cell = e;
                return 0;
            }
        }
        return incrEntrySlow(index, amount, old, where);
    }
    int incrEntrySlow(int index, float amount, float* old, float** where);
    void undoIncrEntry(float* where, float* old);
    // The first row (of rowLength entries) whose total count, markers left
    // out, would not fit a table entry (CountFitsEntry), or -1: what counting
    // asks before the totals become experience.
    long long firstRowPastRange() const;

    // ---- Function tables ----
    // Fills the table with the 0/1 rows of a function table (one child state
    // per row), impossible rows as zeros; factor 1.
    rept_hv* makeFromDetermin(const int* determin, const BndList_bn& unused);

    // ==== Variables, iterator, checks and lookups ====
    // Refills `vars` from `nodes` and returns it.
    const Varbls& fillVars();
    // The iterator of the net of the first node, or null (no node, or no
    // net): the caller then holds a temporary one with MakeMaiter.
    Maiter_hv* getMaiterTry() const;
    // For each configuration of `condnodes`, scales the block over the other
    // nodes to sum 1; *commonsum (may be null) gets the true sum shared by
    // every block, or BadDbl_hv.  Factor 1 afterwards.
    void normalizeConditionals(const BndList_bn& condnodes, double* commonsum);
    // CheckProbabs on the entries (brought to factor 1) as a conditional
    // table: the last node is the child, the others its parents.
    rept_hv* checkProbs(bool normalized, bool named, bool fix, bool fixSmall, bool zeroOk, bool undefOk,
                        bool* hadUndef);
    // The true value of the cell a case picks; when the case lacks the last
    // node, `st` is its state.  A case without a state for each of its nodes
    // makes error -2565 and gives -1; an undefined entry gives UndefFloat_hv.
    double lookup(const icase_bn& cs, int st) const;

    // ==== Combining tables (potcombine.cpp) ====
    // In the operations below, a node of an operand that the result lacks is
    // read at its scratch state `state39`, which the caller sets first; an
    // operand lacking some of the result's nodes is broadcast over them.
    // The products and quotients return the result's factor.
    double multBy39(const PotTable0_bn& other);
    // 0 / 0 gives 0.  A non-zero entry over a zero divisor makes error -2240
    // with its configuration (given back in *err when asked) and leaves the
    // table as it was.
    double divideBy39(const PotTable0_bn& other, rept_hv** err = nullptr);
    // this = t1 × t2, allocating this table (-2717 thrown).
    double makeProductOf(const PotTable0_bn& t1, const PotTable0_bn& t2);
    // this = t1 / t2 into this allocated table (0 where t2 is 0).
    double quotientOf(const PotTable0_bn& t1, const PotTable0_bn& t2, rept_hv** err = nullptr);
    // this += other.  With lastMatches, other's last node stands for this
    // table's last node (the two last dimensions are aligned).
    void addOn39(const PotTable0_bn& other, bool lastMatches);
    // this −= other; a difference small against the tolerance becomes 0.
    void subtractOff39(const PotTable0_bn& other, double tolerance);
    // this = t1 − t2, allocating this table; t1 and t2 are first brought to
    // the same factor.
    void calcSubtraction(PotTable0_bn& t1, PotTable0_bn& t2, double tolerance);
    // this = the source summed over the nodes this table lacks.  Nodes of
    // this table that the source lacks are held at state39: only that slice
    // is written, the other cells keep their true values.  `reorder` maps
    // the source's nodes to this table's positions (may be null).
    void marginalizeFrom(const PotTable0_bn& source, const int* reorder = nullptr);
    // this = the largest source entry over the nodes this table lacks;
    // argmax (may be null) gets, per cell, the states of those nodes (in the
    // source's order) at the first largest entry.
    void maxOf(const PotTable0_bn& source, int* argmax);
    // Each cell takes the source's cell with the same states (a copy, a
    // transposition, a slice at state39 or a broadcast); factor the source's.
    void copyDataFrom(const PotTable0_bn& source, const int* reorder = nullptr);
    // Copies the source's slice at the fixed nodes' state39 into this
    // table's same slice.
    void copyMultDataFrom39(const PotTable0_bn& source, const BndList_bn& fixed);
    // Factor 1, then writes the block of n floats into every cell of the
    // slice over `slice` of an array over `layout` (the layout's other nodes
    // at state39).
    void copyMultDataFrom39(const BndList_bn& layout, const float* block, int n, const BndList_bn& slice);
    // The source has one node fewer: source cell k goes to the cell where
    // that node is in state states[k].
    void putDataFrom(const PotTable0_bn& source, const int* states);
    // The source has one node more: cell k comes from the source cell where
    // that node is in state states[k].
    void pickDataFrom(const PotTable0_bn& source, const int* states);
    // ---- The same under a scene (potcombine.cpp) ----
    // Each first puts the scene's states into the scratch states of the
    // nodes of both tables that the scene holds, then runs its ...39 form.
    // Nodes of `other` that neither this table nor the scene holds are read
    // at whatever scratch state they already have.
    double multBy(const PotTable0_bn& other, const SceneH& scene);
    double divideBy(const PotTable0_bn& other, const SceneH& scene, rept_hv** err = nullptr);
    void addOn(const PotTable0_bn& other, const SceneH& scene, bool lastMatches);
    void subtractOff(const PotTable0_bn& other, const SceneH& scene, double tolerance);
    // Copies the source's slice at the scene's states into the same slice
    // of this table: this table's nodes that the scene holds stay fixed at
    // their scene states, the source's nodes that this table lacks are read
    // at theirs.
    void copyMultDataFrom(const PotTable0_bn& source, const SceneH& scene);
    // Removes every node (but the last with keepLast) on which the entries
    // do not depend (cross: odds ratios, else plain ratios, within 1.00002);
    // returns how many.  `remaining` (may be null) gets the final list.
    int removeVacuousLinks(BndList_bn* remaining, bool keepLast, bool cross);

    // ---- Chance (random.cpp) ----
    // Replaces every row (the entries over the last node) by a random
    // probability vector of the method's kind, drawn in memory order from
    // `gen`; factor 1 afterwards.  A method outside 0 to 3 changes nothing.
    void randomizeProbVecs(RandomizeMethodEN method, double parameter, RandGen_hv& gen);
    // Walks the slice over `slice` (this table's other nodes at state39) and
    // returns the flat index over `slice` of the first cell at which the
    // running sum of true values reaches `target`; *position (may be null)
    // gets that cell's float index from `data`.  A table without nodes gives
    // 0.  A target the slice never reaches is an internal failure.
    int drawRandomlyFrom(const BndList_bn& slice, double target, int* position);

    // ---- Link effects (linkeffect.cpp) ----
    // The largest measure(min, max) along the dimension at `position` over
    // the stored entries (factor not applied); `vars` must be filled.
    double calcEffectOfVar(int position, double (*measure)(double, double)) const;

protected:
    // Forgets the node array without freeing it (shared, or already freed).
    void releaseNodeArray();
    void takePrivateNodeArray();
    void scaleEntries(double ratio);
    int checkedIndex(int index) const;

public:
    // ---- Adjustment to state changes of one node (potadjust.cpp) ----
    // `position` names the node's dimension (-1 the last node); its node still
    // has its old number of states.  New cells get `value` (unscaled).  On
    // any failure the table is left exactly as it was.
    //
    // Old state j goes to new state newOrder[j], or is dropped for -1.
    // NoReq_rept_hv when unallocated.
    rept_hv* adjustForStatesChanged_(int position, const int* newOrder, int newNumStates, float value);
    // Inserts `count` states before state `first` (0 to the old count).
    rept_hv* adjustForStatesAdded_(int position, int first, int count, float value);
    // Removes state `st`; with normaliseRows (the last node only) each row is
    // normalised again, and *rowEmptied (when given) tells whether a row that
    // held probability was left all zero.
    rept_hv* adjustForStateRemoved_(int position, int st, bool normaliseRows, bool* rowEmptied = nullptr);
    // Old state j goes to position newOrder[j] (a permutation).
    rept_hv* adjustForStatesReordered(int position, const int* newOrder);
};

// The table with the operations that first release what it holds.
class PotTable_bn : public PotTable0_bn {
public:
    using PotTable0_bn::PotTable0_bn;
    PotTable_bn() = default;

    void dealloc();
    void reset(const BndList_bn& nodes);
    rept_hv* copy(const PotTable0_bn& other);
    void moveFrom(PotTable0_bn& other);
    // Resets the table to `nodes` and, unless dropData is set or `old` is
    // unallocated, carries old's entries into the new layout (`reorder` maps
    // old's nodes to the new positions; may be null).  -2183 when it can't
    // allocate (the table is then unallocated).
    rept_hv* changeInputs(const BndList_bn& nodes, const int* reorder, bool dropData, const PotTable0_bn& old);
    // Fills `vars` and returns the first position (all but the last node
    // with skipLast) whose calcEffectOfVar is largest; 0 with one variable
    // or no position to evaluate.
    int findStrongestVar(bool skipLast, double (*measure)(double, double));
};

// Whether the entries of a table over `nodes` do not depend on the node at
// `position`: along every line over that node's states (the other nodes
// fixed), f(min, max) stays within 1.00002, f being crossratio_hv with
// `cross` and absratio_hv without.
bool IsVacuousLinkOf(const BndList_bn& nodes, int position, const float* entries, bool cross);
