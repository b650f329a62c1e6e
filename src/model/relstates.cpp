// Reshaping a relation's tables for a change of states of its node or of one
// of its parents (see relstates.h).
//
// Layout: a per-configuration table (state table, real table, experience
// table) seen along parent ip is `outer` blocks, each holding one run of
// `inner` entries per state of that parent.  The CPT adds the node's own
// states as its last, fastest dimension.
//
// Every table that changes is built anew, so the relation is untouched until
// commit and an undo record can keep the old tables themselves instead of
// copies.  Fill values: a fill of exactly 1 stands for the default of each
// change (0 for the node's own new states, 1 / number of states for a
// parent's new rows, the base experience when the CPT holds counts).
#include "model/relstates.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// Null and the NoReq report count as success, so a prepare step that had nothing to do does not
// stop the caller.
bool Failed(rept_hv* r) {
    return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR;
}

// The base experience of the relation's node.
double ExperBaseOf(const Reln_bn& rel) {
    return rel.getExperBase();
}

const char* OutName(const Reln_bn& rel) {
    Bnode_bn* out = rel.outputNode();
    return out ? out->getName() : "";
}

// The parents list seen along parent ip.
struct Decomp {
    long long outer = 1, states = 0, inner = 1;
};

// A new per-configuration table of `count` entries, or null with the report
// made (`number` and `what` name it).
template <class T>
T* NewTable(long long count, int number, const char* what, const Reln_bn& rel) {
    // The relation frees these with delete[]; the library's memory limit
    // is honoured as its allocator would.
    T* t = nullptr;
    // The size is reckoned in double so that the product cannot wrap. A count of 0 still asks for
    // one entry, so a null result means failure and not an empty table. The entries come back
    // uninitialised, and the caller must write each of them.
    const double bytes = (double)(count > 0 ? count : 1) * sizeof(T);
    // A request within the small-block allowance passes without regard to the memory in use; a
    // larger one must fit under the limit together with what is already allocated.
    if (count >= 0 && count <= MaxTableEntries_bn &&
        (bytes <= (double)SmallBlockAllowance_hv() || (double)MemoryInUse_hv() + bytes <= MaxMemoryLimit))
        t = new (std::nothrow) T[(size_t)(count > 0 ? count : 1)];
    if (!t)
        newerr_hv(number, "not enough memory to create new %s table (with %lld entries) for variable %s", what,
                  count, OutName(rel));
    return t;
}

// A table over the parents with parent ip rearranged: the run of old state s
// goes to position order[s] (dropped for -1); runs that nothing fills get
// `fill`.
template <class T>
void Rearrange(T* out, const T* in, const Decomp& d, const int* order, int newNum, T fill) {
    // With outer 2, states 3, inner 2 and order {0, -1, 1}, the old block is 6 entries and the new
    // one 4. In block 1, old state 2 is read from in[10..11] and written to out[6..7], while state
    // 1 is skipped.
    const long long oldBlock = d.states * d.inner, newBlock = (long long)newNum * d.inner;
    // Which new positions receive a run depends on the order alone, so this is worked out once and
    // holds for every block.
    std::vector<char> filled((size_t)(newNum > 0 ? newNum : 1), 0);
    for (long long s = 0; s < d.states; ++s)
        if (order[s] >= 0) filled[(size_t)order[s]] = 1;
    for (long long b = 0; b < d.outer; ++b) {
        const T* src = in + b * oldBlock;
        T* dst = out + b * newBlock;
        // If two old states name the same position, the later one overwrites the earlier.
        for (long long s = 0; s < d.states; ++s)
            if (order[s] >= 0)
                std::memcpy(dst + order[s] * d.inner, src + s * d.inner, sizeof(T) * (size_t)d.inner);
        for (int s = 0; s < newNum; ++s)
            if (!filled[(size_t)s])
                for (long long i = 0; i < d.inner; ++i) dst[s * d.inner + i] = fill;
    }
}

// The order of adding `num` states at st, or of removing state st (num -1).
std::vector<int> ShiftOrder(int states, int st, int num) {
    std::vector<int> order((size_t)(states > 0 ? states : 1));
    // With 4 states, adding 2 at position 1 gives {0, 3, 4, 5}, which leaves positions 1 and 2 for
    // the fill. Removing state 1 gives {0, -1, 1, 2}, which leaves no gap.
    for (int s = 0; s < states; ++s) order[(size_t)s] = s < st ? s : (num < 0 && s == st ? -1 : s + num);
    return order;
}

}  // namespace

// After a commit the pointers still stand here, but the tables belong to the relation, so freeing
// them would leave it with dangling tables.
RelnStatesChange::~RelnStatesChange() {
    if (committed_) return;
    delete probs_;
    delete[] numcases_;
    delete[] determin_;
    delete[] determinv_;
}

// Takes the relation's bookkeeping fields and state counts into this object at the first prepare
// call. Later calls return at once, so they go on from the fields and counts the earlier changes
// left instead of reading the relation afresh.
void RelnStatesChange::start() {
    if (used_) return;
    used_ = true;
    complete_ = rel_.complete;
    chance_ = rel_.chance;
    eqnDirty_ = rel_.EqnDirty;
    probsNorm_ = rel_.probs_norm;
    const int np = rel_.preds ? rel_.preds->num() : 0;
    // One entry per parent and then the node's own count, so back() is the node's count even when
    // there are no parents.
    sizes_.resize((size_t)np + 1);
    for (int i = 0; i < np; ++i) sizes_[(size_t)i] = (*rel_.preds)[i]->getNumStates();
    sizes_[(size_t)np] = rel_.numStates();
}

// The tables as the changes prepared so far leave them.
float* RelnStatesChange::curCPT() const {
    // A set bit in mask_ means the table is replaced, and a null pointer with its bit set means it
    // is dropped. Testing the pointer alone would bring the relation's old table back after a
    // drop. The three getters below follow the same rule.
    if (mask_ & OWN_CPT_BIT) return probs_ ? probs_->data : nullptr;
    return rel_.hasCPT() ? rel_.probs->data : nullptr;
}
float* RelnStatesChange::curNumcases() const { return (mask_ & OWN_EXPER_BIT) ? numcases_ : rel_.numcases; }
int* RelnStatesChange::curDetermin() const { return (mask_ & OWN_DETERMIN_BIT) ? determin_ : rel_.determin; }
float* RelnStatesChange::curDeterminv() const { return (mask_ & OWN_DETERMINV_BIT) ? determinv_ : rel_.determinv; }

// Multiplies the parents' current counts; a node without parents has one configuration. Past the
// table limit it stops and answers the limit plus one, a count that NewTable and NewCPTCells
// refuse.
long long RelnStatesChange::configs() const {
    // Only asked for when a table exists, whose size bounds the product.
    long long n = 1;
    for (size_t i = 0; i + 1 < sizes_.size(); ++i) {
        n *= sizes_[i];
        if (n > MaxTableEntries_bn) return (long long)MaxTableEntries_bn + 1;
    }
    return n;
}

// The per-configuration tables seen along parent ip (the CPT adds the
// node's own states as the fastest dimension).
static Decomp DecompOf(const std::vector<long long>& sizes, int ip, bool cpt) {
    // For sizes {2, 3, 4, 5}, where 5 is the node's own count, parent 1 gives outer 2, states 3
    // and inner 4, or inner 20 when seen through the CPT.
    Decomp d;
    const int np = (int)sizes.size() - 1;
    for (int i = 0; i < ip; ++i) d.outer *= sizes[(size_t)i];
    d.states = sizes[(size_t)ip];
    for (int i = ip + 1; i < np; ++i) d.inner *= sizes[(size_t)i];
    if (cpt) d.inner *= sizes[(size_t)np];
    return d;
}

void RelnStatesChange::setCPT(PotTable_bn* t) {
    delete probs_;
    probs_ = t;
    mask_ |= OWN_CPT_BIT;
}

// Installs new CPT cells (an xmallocf_hv block of `count` floats) as the
// prepared CPT, over the relation's family, with the factor given.
void RelnStatesChange::setCPTCells(float* cells, long long count, double factor) {
    // Takes over the ownership of `cells`. On a second change the cells of the first are freed
    // here, and those are what curCPT() returned, so the caller must have finished reading them.
    if (!probs_) {
        auto* t = new PotTable_bn(rel_.probs ? rel_.probs->nodes : *rel_.family);
        setCPT(t);
    } else {
        xfree_hv(probs_->data);
        probs_->data = nullptr;
    }
    probs_->data = cells;
    // The count has already passed the table limit in NewCPTCells before it is narrowed here.
    probs_->numEntries = (int)count;
    probs_->capacity = (int)count;
    probs_->factor = factor;
    mask_ |= OWN_CPT_BIT;
}

// The factor goes along unchanged when cells are rearranged or turned into counts; 1 stands in
// when there is no CPT to take it from.
double RelnStatesChange::curFactor() const {
    if ((mask_ & OWN_CPT_BIT) && probs_) return probs_->factor;
    return rel_.probs ? rel_.probs->factor : 1.0;
}

// Replaces a prepared table and records the replacement in mask_. The old one is freed at once,
// and it may be the very source of the new one, so the new table must be filled before this call.
// A null table records a drop.
template <class T>
void RelnStatesChange::setTable(T*& slot, T* table, int bit) {
    if (table != slot) delete[] slot;
    slot = table;
    mask_ |= bit;
}

// A failure frees what was prepared: the object then changes nothing.
#define PREPARE_FAIL(report)              \
    do {                                  \
        rept_hv* r_ = (report);           \
        delete probs_;                    \
        delete[] numcases_;               \
        delete[] determin_;               \
        delete[] determinv_;              \
        probs_ = nullptr;                 \
        numcases_ = nullptr;              \
        determin_ = nullptr;              \
        determinv_ = nullptr;             \
        mask_ = 0;                        \
        return r_ ? r_ : NoMem_rept_hv;   \
    } while (0)

namespace {

// New CPT cells, or null with the report made.
float* NewCPTCells(long long count, const char* name, rept_hv*& err) {
    err = nullptr;
    float* out = nullptr;
    // Four bytes per float cell. The block comes from the library's allocator because setCPTCells
    // releases such cells with xfree_hv, unlike the other tables, which use new[] and delete[].
    if (count >= 0 && count <= MaxTableEntries_bn) out = static_cast<float*>(xmallocf_hv(4LL * (count > 0 ? count : 1)));
    if (!out)
        err = newerr_hv(-2835, "not enough memory to create new CPT table (with %lld entries) for variable %s", count,
                        name);
    return out;
}

}  // namespace

// Builds the rearranged cells from the CPT as prepared so far and installs them. It relies on
// sizes_ still holding the old count of `dim`, which is why callers update sizes_ afterwards.
// Without a CPT there is nothing to do and the answer is null, the same as for success.
rept_hv* RelnStatesChange::rearrangeCPT(int dim, const int* order, int newNum, float fill) {
    const float* cur = curCPT();
    if (!cur) return nullptr;
    const int np = (int)sizes_.size() - 1;
    Decomp d;
    if (dim < np) d = DecompOf(sizes_, dim, true);
    else {
        // For the node's own states each row is one block and each state a run of one cell. With 6
        // configurations and 3 states growing to 4, 18 cells become 24.
        d.outer = configs();
        d.states = sizes_[(size_t)np];
        d.inner = 1;
    }
    const long long count = d.outer * newNum * d.inner;
    rept_hv* err = nullptr;
    float* out = NewCPTCells(count, OutName(rel_), err);
    if (!out) return err;
    Rearrange(out, cur, d, order, newNum, fill);
    setCPTCells(out, count, curFactor());
    return nullptr;
}

// Turns the CPT as prepared into counts (each row times its experience),
// when the experience table goes while the CPT holds probabilities.
rept_hv* RelnStatesChange::cptToCounts() {
    // A row 0.25, 0.75 with experience 8 becomes 2, 6. Marker cells are copied as they are, since
    // multiplying would destroy them. The caller drops the experience table and clears probsNorm_
    // afterwards.
    const float* cur = curCPT();
    const float* exper = curNumcases();
    if (!cur || !exper) return nullptr;
    const long long rows = configs(), m = sizes_.back();
    rept_hv* err = nullptr;
    float* out = NewCPTCells(rows * m, OutName(rel_), err);
    if (!out) return err;
    for (long long r = 0; r < rows; ++r) {
        // Negative experience, such as the -1 given to new rows by prepareParentStatesChanged,
        // weighs 1, so the row keeps its values.
        const double w = exper[r] >= 0 ? exper[r] : 1.0;
        for (long long k = 0; k < m; ++k) {
            const float x = cur[r * m + k];
            out[r * m + k] = IsTableMarker_bn(x) ? x : (float)(x * w);
        }
    }
    setCPTCells(out, rows * m, curFactor());
    return nullptr;
}

// The conversion must precede the drop because cptToCounts reads the experience through
// curNumcases(). A CPT already in counts is left as it is.
rept_hv* RelnStatesChange::dropExperience() {
    if (!curNumcases()) return nullptr;
    if (curCPT() && probsNorm_) {
        if (rept_hv* r = cptToCounts()) return r;
    }
    setTable(numcases_, (float*)nullptr, OWN_EXPER_BIT);
    if (curCPT()) probsNorm_ = false;
    return nullptr;
}

// Inserts `num` states before position st, with st equal to the old count meaning at the end. The
// function table is renumbered, the experience goes, and each CPT row is widened with the fill.
rept_hv* RelnStatesChange::prepareStatesAdded(int st, int num, float fill) {
    start();
    const int m = (int)sizes_.back();
    ASSERT_hv(0 <= st && st <= m);
    ASSERT_hv(num >= 0);
    ownDone_ = true;
    if ((chance_ == INVERTABLE_TYPE || chance_ == DETERMIN_TYPE) && fill != 0) chance_ = UNKNOWN_CHANCE;
    // Written as a negation so that a NaN fill makes the relation incomplete too, not just a
    // negative one.
    if (complete_ == 1 && !(fill >= 0)) complete_ = -1;
    if (const int* det = curDetermin(); det && num > 0) {
        const long long n = configs();
        int* t = NewTable<int>(n, -2827, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        // Adding 2 states at 1 turns entry 1 into 3 and 4 into 6, while 0 stays.
        for (long long i = 0; i < n; ++i) t[i] = det[i] >= st ? det[i] + num : det[i];
        setTable(determin_, t, OWN_DETERMIN_BIT);
    }
    if (rept_hv* r = dropExperience()) PREPARE_FAIL(r);
    // Must follow dropExperience, which may just have turned probabilities into counts. A CPT
    // still in probabilities gets 0, so its rows keep their sums; one in counts gets the base
    // experience.
    if (fill == 1) fill = probsNorm_ ? 0.0f : (float)ExperBaseOf(rel_);
    if (curCPT() && num > 0) {
        const std::vector<int> order = ShiftOrder(m, st, num);
        if (rept_hv* r = rearrangeCPT((int)sizes_.size() - 1, order.data(), m + num, fill)) PREPARE_FAIL(r);
    }
    // Set last, because the rearranging above reads the old count.
    sizes_.back() = m + num;
    return Okay_rept_hv;
}

rept_hv* RelnStatesChange::prepareStateRemoved(int st) {
    start();
    const int m = (int)sizes_.back();
    ASSERT_hv(0 <= st && st < m);
    ownDone_ = true;
    if (chance_ == CHANCE_TYPE) chance_ = UNKNOWN_CHANCE;
    complete_ = -1;
    if (rel_.eqntext && rel_.hasTables()) eqnDirty_ = 1;
    if (const int* det = curDetermin()) {
        const long long n = configs();
        int* t = NewTable<int>(n, -2829, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        for (long long i = 0; i < n; ++i) {
            const int e = det[i];
            // With state 2 removed, an entry 3 becomes 2 and an entry 2 becomes impossible, since
            // the state it named is gone.
            if (e == st) {
                t[i] = IMPOSS_STATE;
                emptied_ = true;
            } else t[i] = e > st ? e - 1 : e;
        }
        setTable(determin_, t, OWN_DETERMIN_BIT);
    }
    if (rept_hv* r = dropExperience()) PREPARE_FAIL(r);
    if (const float* before = curCPT()) {
        // Rows are normalised again only for a complete CPT of probabilities.
        const long long rows = configs();
        // All that is needed from the old rows is gathered before rearrangeCPT, because that call
        // may free the cells `before` points at.
        const float undef = UndefFloat_hv, imposs = ImpossFloat_hv;
        bool allDefined = true;
        for (long long i = 0; i < rows * m && allDefined; ++i) allDefined = before[i] != undef;
        // A CPT that had an experience table is in counts by now, so its rows are merely shortened
        // and not rescaled.
        const bool normalise = probsNorm_ && allDefined;
        // Marks the rows that had some defined, nonzero cell, so that a row that was already all
        // zeros is not reported as emptied by this removal.
        std::vector<char> held((size_t)(rows > 0 ? rows : 1), 0);
        for (long long r = 0; r < rows; ++r)
            for (int k = 0; k < m; ++k)
                if (before[r * m + k] != 0 && before[r * m + k] != undef) held[(size_t)r] = 1;
        const std::vector<int> order = ShiftOrder(m, st, -1);
        if (rept_hv* r = rearrangeCPT((int)sizes_.size() - 1, order.data(), m - 1, 0)) PREPARE_FAIL(r);
        if (normalise) {
            // rearrangeCPT has put the new cells into probs_, so rescaling in place does not touch
            // the relation's own CPT.
            float* cells = probs_->data;
            const int k = m - 1;
            for (long long r = 0; r < rows; ++r) {
                float* row = cells + r * k;
                double sum = 0;
                bool hasImposs = false;
                for (int i = 0; i < k; ++i) {
                    if (row[i] == undef) continue;
                    if (row[i] == imposs) hasImposs = true;
                    sum += row[i];
                }
                // Rows with an impossible marker are left alone, as are those that already sum to
                // 1 within a millionth, which spares them needless rounding.
                if (hasImposs || (sum > 0.999999 && sum < 1.000001)) continue;
                // A zero sum cannot be divided by. The row stays all zeros and is reported only if
                // it held something before.
                if (sum == 0) {
                    if (held[(size_t)r]) emptied_ = true;
                    continue;
                }
                // Removing the first state of 0.5, 0.3, 0.2 leaves 0.3, 0.2 with sum 0.5, which
                // becomes 0.6, 0.4.
                for (int i = 0; i < k; ++i)
                    if (row[i] != undef) row[i] = (float)(row[i] / sum);
            }
        }
    }
    sizes_.back() = m - 1;
    return Okay_rept_hv;
}

rept_hv* RelnStatesChange::prepareStatesChanged(const int* newOrder, int newNum, float fill) {
    ASSERT_hv(newOrder);
    ASSERT_hv(newNum >= 1);
    start();
    const int m = (int)sizes_.back();
    for (int s = 0; s < m; ++s) ASSERT_hv(newOrder[s] >= -1 && newOrder[s] < newNum);
    ownDone_ = true;
    if (const int* det = curDetermin()) {
        const long long n = configs();
        int* t = NewTable<int>(n, -3938, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        for (long long i = 0; i < n; ++i) {
            const int e = det[i];
            // Entries outside 0..m-1 are no state numbers and must not index newOrder; they pass
            // through unchanged.
            t[i] = e >= 0 && e < m ? (newOrder[e] < 0 ? IMPOSS_STATE : newOrder[e]) : e;
        }
        setTable(determin_, t, OWN_DETERMIN_BIT);
    }
    // A permutation keeps every row whole, so the experience stays.
    bool permutation = newNum == m;
    // An order {1, 2, 0} over 3 states keeps the experience, while {0, -1, 1} loses it because the
    // rows lose a cell.
    for (int s = 0; s < m && permutation; ++s) permutation = newOrder[s] >= 0;
    if (!permutation) {
        if (rept_hv* r = dropExperience()) PREPARE_FAIL(r);
    }
    if (curCPT()) {
        if (rept_hv* r = rearrangeCPT((int)sizes_.size() - 1, newOrder, newNum, fill)) PREPARE_FAIL(r);
    }
    sizes_.back() = newNum;
    return Okay_rept_hv;
}

// Adds `num` states before position st of parent ip, so whole new rows appear. The state function
// is carried on as a CPT, the real function gets undefined entries for the new rows, and the
// experience table is dropped.
rept_hv* RelnStatesChange::prepareParentStatesAdded(int ip, int st, int num, float fill) {
    start();
    ASSERT_hv(rel_.preds && 0 <= ip && ip < rel_.preds->num());
    ASSERT_hv(!ownDone_ && "a node's parent positions are changed before its own states");
    ASSERT_hv(0 <= st && st <= sizes_[(size_t)ip]);
    ASSERT_hv(num >= 0);
    const int states = (int)sizes_[(size_t)ip];
    // Without tables only the count changes. It must still be recorded, because a later change
    // prepared by this object works with it.
    if (!curCPT() && !curDetermin() && !curDeterminv() && !curNumcases()) {
        sizes_[(size_t)ip] = states + num;
        return Okay_rept_hv;
    }
    if (chance_ == INVERTABLE_TYPE || chance_ == DETERMIN_TYPE) chance_ = UNKNOWN_CHANCE;
    if (complete_ == 1 && !(fill >= 0)) complete_ = -1;
    const long long m = sizes_.back();
    // The number of old configurations, taken before sizes_ is updated, since the function tables
    // read below still have that length.
    const long long n = configs();
    // Without CPT data the CPT is built from the function tables; from here
    // it carries the state function, whose table goes.
    const bool hadCPT = curCPT() != nullptr;
    if (!hadCPT) {
        const int* det = curDetermin();
        std::vector<int> fromReal;
        // The real function can yield states only if the node has levels, and it is converted only
        // while the prepared configuration count equals the relation's own.
        if (!det && curDeterminv() && rel_.outputNode() && rel_.outputNode()->var.hasLevels() && n == rel_.numConfigs()) {
            fromReal.resize((size_t)(n > 0 ? n : 1));
            rel_.makeDeterminFromDeterminv(fromReal.data(), curDeterminv());
            det = fromReal.data();
        }
        if (det && m > 0) {
            rept_hv* err = nullptr;
            float* cells = NewCPTCells(n * m, OutName(rel_), err);
            if (!cells) PREPARE_FAIL(err);
            // Each row gets a single 1: entry 1 among 3 states gives 0, 1, 0. An undefined entry
            // makes the whole row undefined.
            for (long long c = 0; c < n; ++c)
                for (long long s = 0; s < m; ++s)
                    cells[c * m + s] = det[c] == UNDEF_STATE ? UndefFloat_hv : (s == det[c] ? 1.0f : 0.0f);
            setCPTCells(cells, n * m, 1.0);
            probsNorm_ = true;
        }
    }
    // Comes after the conversion, since `det` may point at the very table this frees.
    if (curDetermin()) setTable(determin_, (int*)nullptr, OWN_DETERMIN_BIT);
    const std::vector<int> order = ShiftOrder(states, st, num);
    const Decomp d = DecompOf(sizes_, ip, false);
    const long long newCount = d.outer * (states + num) * d.inner;
    if (const float* real = curDeterminv()) {
        float* t = NewTable<float>(newCount, -2828, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        Rearrange(t, real, d, order.data(), states + num, UndefFloat_hv);
        setTable(determinv_, t, OWN_DETERMINV_BIT);
    }
    if (curNumcases()) {
        // dropExperience is not used here because it would also multiply a CPT just built from a
        // function; that one keeps its 0 and 1 cells.
        if (hadCPT && probsNorm_) {
            if (rept_hv* r = cptToCounts()) PREPARE_FAIL(r);
        }
        setTable(numcases_, (float*)nullptr, OWN_EXPER_BIT);
        if (curCPT()) probsNorm_ = false;
    }
    // Has to come after the experience step, which settles the form of the CPT. With probabilities
    // and 4 own states each new cell is 0.25, so a new row sums to 1; with counts it is the base
    // experience.
    if (fill == 1) fill = probsNorm_ ? (float)(1.0 / (m > 0 ? m : 1)) : (float)ExperBaseOf(rel_);
    if (curCPT()) {
        if (rept_hv* r = rearrangeCPT(ip, order.data(), states + num, fill)) PREPARE_FAIL(r);
    }
    sizes_[(size_t)ip] = states + num;
    return Okay_rept_hv;
}

// Removing state 1 of 3 passes the order {0, -1, 1} with 2 states. The order fills every remaining
// position, so the fill of 0 goes unused.
rept_hv* RelnStatesChange::prepareParentStateRemoved(int ip, int st) {
    start();
    ASSERT_hv(rel_.preds && 0 <= ip && ip < rel_.preds->num());
    ASSERT_hv(!ownDone_ && "a node's parent positions are changed before its own states");
    ASSERT_hv(0 <= st && st < sizes_[(size_t)ip]);
    const int states = (int)sizes_[(size_t)ip];
    const std::vector<int> order = ShiftOrder(states, st, -1);
    return prepareParentStatesChanged(ip, order.data(), states - 1, 0, false, true);
}

rept_hv* RelnStatesChange::prepareParentStatesChanged(int ip, const int* newOrder, int newNum, float fill,
                                                      bool reorder, bool removal) {
    start();
    ASSERT_hv(rel_.preds && 0 <= ip && ip < rel_.preds->num());
    ASSERT_hv(!ownDone_ && "a node's parent positions are changed before its own states");
    ASSERT_hv(newOrder);
    // Removing a parent's last remaining state may leave 0 states; every other change must keep at
    // least one.
    ASSERT_hv(newNum >= (removal ? 0 : 1));
    const int states = (int)sizes_[(size_t)ip];
    for (int s = 0; s < states; ++s) ASSERT_hv(newOrder[s] >= -1 && newOrder[s] < newNum);
    // Equal counts, no dropped state and no position taken twice together prove a permutation.
    if (reorder) {
        ASSERT_hv(newNum == states);
        std::vector<char> seen((size_t)newNum, 0);
        for (int s = 0; s < states; ++s) {
            ASSERT_hv(newOrder[s] >= 0 && !seen[(size_t)newOrder[s]]);
            seen[(size_t)newOrder[s]] = 1;
        }
    }
    if (!curCPT() && !curDetermin() && !curDeterminv() && !curNumcases()) {
        sizes_[(size_t)ip] = newNum;
        return Okay_rept_hv;
    }
    // The fields are touched after the early return above, so a relation without tables keeps
    // them. A pure reorder moves whole rows and alters none of them.
    if (removal) {
        if (chance_ == CHANCE_TYPE) chance_ = UNKNOWN_CHANCE;
        complete_ = -1;
        if (rel_.eqntext) eqnDirty_ = 1;
    } else if (!reorder) {
        chance_ = UNKNOWN_CHANCE;
        complete_ = -1;
    }
    // One layout serves the state, real and experience tables, so they stay aligned row for row.
    // It is taken from the old counts, as sizes_ changes at the end.
    const Decomp d = DecompOf(sizes_, ip, false);
    const long long newCount = d.outer * newNum * d.inner;
    if (const int* det = curDetermin()) {
        int* t = NewTable<int>(newCount, -2830, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        Rearrange(t, det, d, newOrder, newNum, UNDEF_STATE);
        setTable(determin_, t, OWN_DETERMIN_BIT);
    }
    if (const float* real = curDeterminv()) {
        float* t = NewTable<float>(newCount, -2831, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        Rearrange(t, real, d, newOrder, newNum, UndefFloat_hv);
        setTable(determinv_, t, OWN_DETERMINV_BIT);
    }
    // The experience of the remaining rows stays.
    if (const float* exper = curNumcases()) {
        float* t = NewTable<float>(newCount, -2832, "experience", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        // New rows have no experience, marked by -1, which cptToCounts later weighs as 1.
        Rearrange(t, exper, d, newOrder, newNum, -1.0f);
        setTable(numcases_, t, OWN_EXPER_BIT);
    }
    if (curCPT()) {
        if (rept_hv* r = rearrangeCPT(ip, newOrder, newNum, fill)) PREPARE_FAIL(r);
    }
    sizes_[(size_t)ip] = newNum;
    return Okay_rept_hv;
}

#undef PREPARE_FAIL

void RelnStatesChange::commit(Reln_bn* saved) {
    ASSERT_hv(!committed_);
    // From here the destructor must leave the prepared tables alone, because they pass to the
    // relation.
    committed_ = true;
    // Every change of states invalidates the compiled equation.
    rel_.invalidateCompiledEqn();
    const bool frees = rel_.owns_data;
    // Read before `give` changes the bits, so each old table is judged by the ownership it had
    // before the commit.
    const int oldBits = rel_.ownbits;
    // Swaps one table in. The old one goes to `saved` along with its ownership bit, or is freed if
    // the relation owned it; a table the relation merely borrowed is left alone.
    auto give = [&](auto*& live, auto* fresh, auto*& keep, int bit) {
        if (!(mask_ & bit)) return;
        auto* old = live;
        live = fresh;
        if (saved) {
            keep = old;
            if (oldBits & bit) saved->ownbits |= bit;
            else saved->ownbits &= ~bit;
        } else if (old && frees && (oldBits & bit)) {
            delete[] old;
        }
        if (fresh) rel_.ownbits |= bit;
    };
    // The old fields are copied before the new values are written at the end; an undo needs them
    // together with the old tables.
    if (saved) {
        ASSERT_hv(!(mask_ & OWN_CPT_BIT) || !saved->probs);
        saved->owns_data = true;
        saved->complete = rel_.complete;
        saved->chance = rel_.chance;
        saved->EqnDirty = rel_.EqnDirty;
        saved->probs_norm = rel_.probs_norm;
        saved->ExperBase = rel_.ExperBase;
    }
    // `give` binds its third argument by reference, so it needs a variable even without an undo
    // record; in that case it is not written.
    float* dummyF = nullptr;
    int* dummyI = nullptr;
    give(rel_.numcases, numcases_, saved ? saved->numcases : dummyF, OWN_EXPER_BIT);
    give(rel_.determin, determin_, saved ? saved->determin : dummyI, OWN_DETERMIN_BIT);
    give(rel_.determinv, determinv_, saved ? saved->determinv : dummyF, OWN_DETERMINV_BIT);
    // The CPT is an object of its own and not an array, so it is released with delete and handled
    // apart from `give`.
    if (mask_ & OWN_CPT_BIT) {
        PotTable_bn* old = rel_.probs;
        if (probs_) probs_->makeOwnsData();
        rel_.probs = probs_;
        if (saved) saved->probs = old;
        else delete old;
    }
    // Written even when mask_ is 0. The values come from start(), so at least one prepare call
    // must come before the commit.
    rel_.complete = complete_;
    rel_.chance = chance_;
    rel_.EqnDirty = eqnDirty_;
    rel_.probs_norm = probsNorm_;
}

// The exchange is its own inverse: a second call with the same mask puts everything back, so one
// record can serve for undo and redo. The describing fields are exchanged whatever the mask.
void SwapRelnTables(Reln_bn& a, Reln_bn& b, int mask) {
    auto swapBit = [&](int bit) {
        // Both bits are read before either is written; otherwise the second assignment would see
        // the first one's result.
        const bool inA = a.ownbits & bit, inB = b.ownbits & bit;
        a.ownbits = inB ? (a.ownbits | bit) : (a.ownbits & ~bit);
        b.ownbits = inA ? (b.ownbits | bit) : (b.ownbits & ~bit);
    };
    if (mask & OWN_CPT_BIT) std::swap(a.probs, b.probs);
    if (mask & OWN_EXPER_BIT) {
        std::swap(a.numcases, b.numcases);
        swapBit(OWN_EXPER_BIT);
    }
    if (mask & OWN_DETERMIN_BIT) {
        std::swap(a.determin, b.determin);
        swapBit(OWN_DETERMIN_BIT);
    }
    if (mask & OWN_DETERMINV_BIT) {
        std::swap(a.determinv, b.determinv);
        swapBit(OWN_DETERMINV_BIT);
    }
    std::swap(a.complete, b.complete);
    std::swap(a.chance, b.chance);
    std::swap(a.EqnDirty, b.EqnDirty);
    std::swap(a.probs_norm, b.probs_norm);
    std::swap(a.ExperBase, b.ExperBase);
}

// ---- The relation's own operations: one change, committed at once ----

namespace {

template <class F>
rept_hv* RunChange(Reln_bn& rel, F&& prepare, bool* emptied = nullptr) {
    RelnStatesChange change(rel);
    rept_hv* r = prepare(change);
    // On failure the change object is destroyed without a commit and the relation keeps its
    // tables. `emptied` is not written then.
    if (Failed(r)) return r;
    // No undo record is kept, so the replaced tables that the relation owned are freed here.
    change.commit(nullptr);
    if (emptied) *emptied = change.rowEmptied();
    return Okay_rept_hv;
}

}  // namespace

rept_hv* Reln_bn::adjustForStatesAdded_(int st, int num, float fill) {
    return RunChange(*this, [&](RelnStatesChange& c) { return c.prepareStatesAdded(st, num, fill); });
}

rept_hv* Reln_bn::adjustForStateRemoved_(int st, bool* emptied) {
    return RunChange(*this, [&](RelnStatesChange& c) { return c.prepareStateRemoved(st); }, emptied);
}

rept_hv* Reln_bn::adjustForStatesChanged_(const int* newOrder, int newNum, float fill) {
    return RunChange(*this, [&](RelnStatesChange& c) { return c.prepareStatesChanged(newOrder, newNum, fill); });
}

rept_hv* Reln_bn::adjustForStatesReordered(const int* newOrder) {
    // The count stays the same and a true permutation fills every position, so the fill of 0 is
    // not used.
    return adjustForStatesChanged_(newOrder, numStates(), 0);
}

rept_hv* Reln_bn::adjustForParentStatesAdded_(int ip, int st, int num, float fill) {
    return RunChange(*this, [&](RelnStatesChange& c) { return c.prepareParentStatesAdded(ip, st, num, fill); });
}

rept_hv* Reln_bn::adjustForParentStateRemoved_(int ip, int st) {
    return RunChange(*this, [&](RelnStatesChange& c) { return c.prepareParentStateRemoved(ip, st); });
}

rept_hv* Reln_bn::adjustForParentStatesReordered(int ip, const int* newOrder) {
    ASSERT_hv(preds && 0 <= ip && ip < preds->num());
    // The parent's count as it stands now, so this must run before the parent variable itself is
    // changed.
    const int n = (*preds)[ip]->getNumStates();
    return RunChange(*this,
                     [&](RelnStatesChange& c) { return c.prepareParentStatesChanged(ip, newOrder, n, 0, true, false); });
}

rept_hv* Reln_bn::adjustForParentStatesChanged_(int ip, const int* newOrder, int newNum, float fill) {
    return RunChange(
        *this, [&](RelnStatesChange& c) { return c.prepareParentStatesChanged(ip, newOrder, newNum, fill, false, false); });
}
