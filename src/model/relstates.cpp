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

Decomp DecompAt(const BndList_bn& preds, int ip) {
    Decomp d;
    for (int i = 0; i < ip; ++i) d.outer *= preds[i]->getNumStates();
    d.states = preds[ip]->getNumStates();
    for (int i = ip + 1; i < preds.num(); ++i) d.inner *= preds[i]->getNumStates();
    return d;
}

// A new per-configuration table of `count` entries, or null with the report
// made (`number` and `what` name it).
template <class T>
T* NewTable(long long count, int number, const char* what, const Reln_bn& rel) {
    // The relation frees these with delete[]; the library's memory limit
    // is honoured as its allocator would.
    T* t = nullptr;
    const double bytes = (double)(count > 0 ? count : 1) * sizeof(T);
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
    const long long oldBlock = d.states * d.inner, newBlock = (long long)newNum * d.inner;
    std::vector<char> filled((size_t)(newNum > 0 ? newNum : 1), 0);
    for (long long s = 0; s < d.states; ++s)
        if (order[s] >= 0) filled[(size_t)order[s]] = 1;
    for (long long b = 0; b < d.outer; ++b) {
        const T* src = in + b * oldBlock;
        T* dst = out + b * newBlock;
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
    for (int s = 0; s < states; ++s) order[(size_t)s] = s < st ? s : (num < 0 && s == st ? -1 : s + num);
    return order;
}

// The CPT built from the function tables (a state table, else a real table
// read through the node's levels): rows of 1 at the entry's state, undefined
// rows for undefined entries and zeros for impossible ones.  Null when it
// can't be built; `err` then holds a report for an out-of-memory failure.
PotTable_bn* CPTFromFunction(const Reln_bn& rel, rept_hv*& err) {
    err = nullptr;
    Bnode_bn* out = rel.outputNode();
    const int n = rel.numConfigs(), m = rel.numStates();
    if (!out || m <= 0 || n < 0) return nullptr;
    std::vector<int> states;
    const int* det = rel.determin;
    if (!det) {
        if (!rel.determinv || !out->var.hasLevels()) return nullptr;
        states.resize((size_t)(n > 0 ? n : 1));
        rel.makeDeterminFromDeterminv(states.data(), rel.determinv);
        det = states.data();
    }
    PotTable_bn* t = new PotTable_bn(*rel.family);
    if (rept_hv* r = t->allocate()) {
        delete t;
        err = r;
        return nullptr;
    }
    for (int c = 0; c < n; ++c) {
        float* row = t->data + (size_t)c * m;
        const int st = det[c];
        for (int s = 0; s < m; ++s) row[s] = st == UNDEF_STATE ? UndefFloat_hv : (s == st ? 1.0f : 0.0f);
    }
    return t;
}

// The CPT to reshape: a view of the relation's data (the reshaping then
// allocates a table of its own and leaves the relation's alone), or with
// `toCounts` a private copy of it turned into counts, each row scaled by its
// experience.  Null with `err` set when the copy can't be had.
PotTable_bn* CPTToReshape(const Reln_bn& rel, bool toCounts, rept_hv*& err) {
    err = nullptr;
    const PotTable_bn& cur = *rel.probs;
    if (!toCounts) {
        auto* view = new PotTable_bn(cur.nodes, cur.data);
        view->factor = cur.factor;
        return view;
    }
    auto* t = new PotTable_bn(cur.nodes);
    if (rept_hv* r = t->allocate()) {
        delete t;
        err = r;
        return nullptr;
    }
    t->factor = cur.factor;
    const int m = cur.rowLength();
    const int rows = m > 0 ? cur.numEntries / m : 0;
    for (int r = 0; r < rows; ++r) {
        const double w = rel.numcases[r] >= 0 ? rel.numcases[r] : 1.0;
        const float* src = cur.data + (size_t)r * m;
        float* dst = t->data + (size_t)r * m;
        for (int k = 0; k < m; ++k) dst[k] = IsTableMarker_bn(src[k]) ? src[k] : (float)(src[k] * w);
    }
    return t;
}

}  // namespace

RelnStatesChange::~RelnStatesChange() {
    if (committed_) return;
    delete probs_;
    delete[] numcases_;
    delete[] determin_;
    delete[] determinv_;
}

void RelnStatesChange::start() {
    ASSERT_hv(!used_ && "one change per object");
    used_ = true;
    complete_ = rel_.complete;
    chance_ = rel_.chance;
    eqnDirty_ = rel_.EqnDirty;
    probsNorm_ = rel_.probs_norm;
}

void RelnStatesChange::setCPT(PotTable_bn* t) {
    delete probs_;
    probs_ = t;
    mask_ |= OWN_CPT_BIT;
}

template <class T>
void RelnStatesChange::setTable(T*& slot, T* table, int bit) {
    delete[] slot;
    slot = table;
    mask_ |= bit;
}

template <class F>
rept_hv* RelnStatesChange::reshapeCPT(PotTable_bn* t, bool toCounts, F&& adjust) {
    if (!t) {
        rept_hv* err = nullptr;
        t = CPTToReshape(rel_, toCounts, err);
        if (!t) return err ? err : NoMem_rept_hv;
    }
    rept_hv* r = adjust(*t);
    if (Failed(r)) {
        delete t;
        return r;
    }
    setCPT(t);
    return nullptr;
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

bool RelnStatesChange::dropExperience(bool hasCPT) {
    const bool toCounts = rel_.numcases && hasCPT && probsNorm_;
    if (rel_.numcases) {
        setTable(numcases_, (float*)nullptr, OWN_EXPER_BIT);
        if (hasCPT) probsNorm_ = false;
    }
    return toCounts;
}

rept_hv* RelnStatesChange::prepareStatesAdded(int st, int num, float fill) {
    const int m = rel_.numStates();
    ASSERT_hv(0 <= st && st <= m);
    ASSERT_hv(num >= 0);
    start();
    if ((chance_ == INVERTABLE_TYPE || chance_ == DETERMIN_TYPE) && fill != 0) chance_ = UNKNOWN_CHANCE;
    if (complete_ == 1 && !(fill >= 0)) complete_ = -1;
    const long long n = rel_.numConfigs();
    if (rel_.determin && num > 0) {
        int* t = NewTable<int>(n, -2827, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        for (long long i = 0; i < n; ++i) {
            const int e = rel_.determin[i];
            t[i] = e >= st ? e + num : e;
        }
        setTable(determin_, t, OWN_DETERMIN_BIT);
    }
    const bool hasCPT = rel_.hasCPT();
    const bool toCounts = dropExperience(hasCPT);
    if (fill == 1) fill = probsNorm_ ? 0.0f : (float)ExperBaseOf(rel_);
    if (hasCPT && (num > 0 || toCounts)) {
        if (rept_hv* r = reshapeCPT(nullptr, toCounts,
                                    [&](PotTable_bn& t) { return t.adjustForStatesAdded_(-1, st, num, fill); }))
            PREPARE_FAIL(r);
    }
    return Okay_rept_hv;
}

rept_hv* RelnStatesChange::prepareStateRemoved(int st) {
    const int m = rel_.numStates();
    ASSERT_hv(0 <= st && st < m);
    start();
    if (chance_ == CHANCE_TYPE) chance_ = UNKNOWN_CHANCE;
    complete_ = -1;
    if (rel_.eqntext && rel_.hasTables()) eqnDirty_ = 1;
    const long long n = rel_.numConfigs();
    if (rel_.determin) {
        int* t = NewTable<int>(n, -2829, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        for (long long i = 0; i < n; ++i) {
            const int e = rel_.determin[i];
            if (e == st) {
                t[i] = IMPOSS_STATE;
                emptied_ = true;
            } else t[i] = e > st ? e - 1 : e;
        }
        setTable(determin_, t, OWN_DETERMIN_BIT);
    }
    const bool hasCPT = rel_.hasCPT();
    const bool toCounts = dropExperience(hasCPT);
    if (hasCPT) {
        // Rows are normalised again only for a complete CPT of probabilities.
        const bool normalise = probsNorm_ && rel_.probs->isAllDefined();
        bool rowEmptied = false;
        if (rept_hv* r = reshapeCPT(nullptr, toCounts, [&](PotTable_bn& t) {
                return t.adjustForStateRemoved_(-1, st, normalise, &rowEmptied);
            }))
            PREPARE_FAIL(r);
        if (rowEmptied) emptied_ = true;
    }
    return Okay_rept_hv;
}

rept_hv* RelnStatesChange::prepareStatesChanged(const int* newOrder, int newNum, float fill) {
    ASSERT_hv(newOrder);
    ASSERT_hv(newNum >= 1);
    const int m = rel_.numStates();
    for (int s = 0; s < m; ++s) ASSERT_hv(newOrder[s] >= -1 && newOrder[s] < newNum);
    start();
    const long long n = rel_.numConfigs();
    if (rel_.determin) {
        int* t = NewTable<int>(n, -3938, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        for (long long i = 0; i < n; ++i) {
            const int e = rel_.determin[i];
            t[i] = e >= 0 && e < m ? (newOrder[e] < 0 ? IMPOSS_STATE : newOrder[e]) : e;
        }
        setTable(determin_, t, OWN_DETERMIN_BIT);
    }
    const bool hasCPT = rel_.hasCPT();
    const bool toCounts = dropExperience(hasCPT);
    if (hasCPT) {
        if (rept_hv* r = reshapeCPT(nullptr, toCounts, [&](PotTable_bn& t) {
                return t.adjustForStatesChanged_(-1, newOrder, newNum, fill);
            }))
            PREPARE_FAIL(r);
    }
    return Okay_rept_hv;
}

rept_hv* RelnStatesChange::prepareParentStatesAdded(int ip, int st, int num, float fill) {
    ASSERT_hv(rel_.preds && 0 <= ip && ip < rel_.preds->num());
    ASSERT_hv(0 <= st && st <= (*rel_.preds)[ip]->var.getNumStates());
    ASSERT_hv(num >= 0);
    start();
    if (!rel_.hasCPT() && !rel_.determin && !rel_.determinv) return Okay_rept_hv;
    if (chance_ == INVERTABLE_TYPE || chance_ == DETERMIN_TYPE) chance_ = UNKNOWN_CHANCE;
    if (complete_ == 1 && !(fill >= 0)) complete_ = -1;
    const Decomp d = DecompAt(*rel_.preds, ip);
    const long long newCount = d.outer * (d.states + num) * d.inner;
    // Without CPT data the CPT is built from the function tables; from here
    // it carries the state function, whose table goes.
    PotTable_bn* built = nullptr;
    bool hasCPT = rel_.hasCPT();
    if (!hasCPT) {
        rept_hv* err = nullptr;
        built = CPTFromFunction(rel_, err);
        if (!built && err) PREPARE_FAIL(err);
        if (built) {
            hasCPT = true;
            probsNorm_ = true;
        }
    }
    if (rel_.determin) setTable(determin_, (int*)nullptr, OWN_DETERMIN_BIT);
    const std::vector<int> order = ShiftOrder((int)d.states, st, num);
    if (rel_.determinv) {
        float* t = NewTable<float>(newCount, -2828, "deterministic", rel_);
        if (!t) {
            delete built;
            PREPARE_FAIL(nullptr);
        }
        Rearrange(t, rel_.determinv, d, order.data(), (int)d.states + num, UndefFloat_hv);
        setTable(determinv_, t, OWN_DETERMINV_BIT);
    }
    const bool toCounts = rel_.numcases && rel_.hasCPT() && probsNorm_;
    if (rel_.numcases) {
        setTable(numcases_, (float*)nullptr, OWN_EXPER_BIT);
        if (hasCPT) probsNorm_ = false;
    }
    const int m = rel_.numStates();
    if (fill == 1) fill = probsNorm_ ? (float)(1.0 / (m > 0 ? m : 1)) : (float)ExperBaseOf(rel_);
    if (hasCPT) {
        if (rept_hv* r = reshapeCPT(built, toCounts,
                                    [&](PotTable_bn& t) { return t.adjustForStatesAdded_(ip, st, num, fill); }))
            PREPARE_FAIL(r);
    }
    return Okay_rept_hv;
}

rept_hv* RelnStatesChange::prepareParentStateRemoved(int ip, int st) {
    ASSERT_hv(rel_.preds && 0 <= ip && ip < rel_.preds->num());
    ASSERT_hv(0 <= st && st < (*rel_.preds)[ip]->var.getNumStates());
    start();
    if (!rel_.hasCPT() && !rel_.determin && !rel_.determinv) return Okay_rept_hv;
    if (chance_ == CHANCE_TYPE) chance_ = UNKNOWN_CHANCE;
    complete_ = -1;
    if (rel_.eqntext) eqnDirty_ = 1;
    const Decomp d = DecompAt(*rel_.preds, ip);
    const long long newCount = d.outer * (d.states - 1) * d.inner;
    const std::vector<int> order = ShiftOrder((int)d.states, st, -1);
    const int newNum = (int)d.states - 1;
    if (rel_.determin) {
        int* t = NewTable<int>(newCount, -2830, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        Rearrange(t, rel_.determin, d, order.data(), newNum, UNDEF_STATE);
        setTable(determin_, t, OWN_DETERMIN_BIT);
    }
    if (rel_.determinv) {
        float* t = NewTable<float>(newCount, -2831, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        Rearrange(t, rel_.determinv, d, order.data(), newNum, UndefFloat_hv);
        setTable(determinv_, t, OWN_DETERMINV_BIT);
    }
    // The experience of the remaining rows stays.
    if (rel_.numcases) {
        float* t = NewTable<float>(newCount, -2832, "experience", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        Rearrange(t, rel_.numcases, d, order.data(), newNum, -1.0f);
        setTable(numcases_, t, OWN_EXPER_BIT);
    }
    if (rel_.hasCPT()) {
        if (rept_hv* r = reshapeCPT(nullptr, false,
                                    [&](PotTable_bn& t) { return t.adjustForStateRemoved_(ip, st, false); }))
            PREPARE_FAIL(r);
    }
    return Okay_rept_hv;
}

rept_hv* RelnStatesChange::prepareParentStatesChanged(int ip, const int* newOrder, int newNum, float fill,
                                                      bool reorder) {
    ASSERT_hv(rel_.preds && 0 <= ip && ip < rel_.preds->num());
    ASSERT_hv(newOrder);
    ASSERT_hv(newNum >= 1);
    const Decomp d = DecompAt(*rel_.preds, ip);
    for (long long s = 0; s < d.states; ++s) ASSERT_hv(newOrder[s] >= -1 && newOrder[s] < newNum);
    if (reorder) {
        ASSERT_hv(newNum == d.states);
        std::vector<char> seen((size_t)newNum, 0);
        for (long long s = 0; s < d.states; ++s) {
            ASSERT_hv(newOrder[s] >= 0 && !seen[(size_t)newOrder[s]]);
            seen[(size_t)newOrder[s]] = 1;
        }
    }
    start();
    if (!rel_.hasCPT() && !rel_.determin && !rel_.determinv) return Okay_rept_hv;
    if (!reorder) {
        chance_ = UNKNOWN_CHANCE;
        complete_ = -1;
    }
    const long long newCount = d.outer * newNum * d.inner;
    if (rel_.determin) {
        int* t = NewTable<int>(newCount, -2830, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        Rearrange(t, rel_.determin, d, newOrder, newNum, UNDEF_STATE);
        setTable(determin_, t, OWN_DETERMIN_BIT);
    }
    if (rel_.determinv) {
        float* t = NewTable<float>(newCount, -2831, "deterministic", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        Rearrange(t, rel_.determinv, d, newOrder, newNum, UndefFloat_hv);
        setTable(determinv_, t, OWN_DETERMINV_BIT);
    }
    if (rel_.numcases) {
        float* t = NewTable<float>(newCount, -2832, "experience", rel_);
        if (!t) PREPARE_FAIL(nullptr);
        Rearrange(t, rel_.numcases, d, newOrder, newNum, -1.0f);
        setTable(numcases_, t, OWN_EXPER_BIT);
    }
    if (rel_.hasCPT()) {
        if (rept_hv* r = reshapeCPT(nullptr, false, [&](PotTable_bn& t) {
                return reorder ? t.adjustForStatesReordered(ip, newOrder)
                               : t.adjustForStatesChanged_(ip, newOrder, newNum, fill);
            }))
            PREPARE_FAIL(r);
    }
    return Okay_rept_hv;
}

#undef PREPARE_FAIL

void RelnStatesChange::commit(Reln_bn* saved) {
    ASSERT_hv(!committed_);
    committed_ = true;
    // Every change of states invalidates the compiled equation.
    rel_.invalidateCompiledEqn();
    const bool frees = rel_.owns_data;
    const int oldBits = rel_.ownbits;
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
    if (saved) {
        ASSERT_hv(!(mask_ & OWN_CPT_BIT) || !saved->probs);
        saved->owns_data = true;
        saved->complete = rel_.complete;
        saved->chance = rel_.chance;
        saved->EqnDirty = rel_.EqnDirty;
        saved->probs_norm = rel_.probs_norm;
        saved->ExperBase = rel_.ExperBase;
    }
    float* dummyF = nullptr;
    int* dummyI = nullptr;
    give(rel_.numcases, numcases_, saved ? saved->numcases : dummyF, OWN_EXPER_BIT);
    give(rel_.determin, determin_, saved ? saved->determin : dummyI, OWN_DETERMIN_BIT);
    give(rel_.determinv, determinv_, saved ? saved->determinv : dummyF, OWN_DETERMINV_BIT);
    if (mask_ & OWN_CPT_BIT) {
        PotTable_bn* old = rel_.probs;
        if (probs_) probs_->makeOwnsData();
        rel_.probs = probs_;
        if (saved) saved->probs = old;
        else delete old;
    }
    rel_.complete = complete_;
    rel_.chance = chance_;
    rel_.EqnDirty = eqnDirty_;
    rel_.probs_norm = probsNorm_;
}

void SwapRelnTables(Reln_bn& a, Reln_bn& b, int mask) {
    auto swapBit = [&](int bit) {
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
    if (Failed(r)) return r;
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
    const int n = (*preds)[ip]->getNumStates();
    return RunChange(*this,
                     [&](RelnStatesChange& c) { return c.prepareParentStatesChanged(ip, newOrder, n, 0, true); });
}

rept_hv* Reln_bn::adjustForParentStatesChanged_(int ip, const int* newOrder, int newNum, float fill) {
    return RunChange(
        *this, [&](RelnStatesChange& c) { return c.prepareParentStatesChanged(ip, newOrder, newNum, fill, false); });
}
