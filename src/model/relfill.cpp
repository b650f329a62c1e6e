// Relations: moving and sharing, the table allocators, the deterministic
// and completeness queries, and the making of state tables.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/discretizer.h"
#include "model/bnet.h"
#include "model/linknames.h"
#include "model/relation.h"
#include "tables/bnmultiarray.h"
#include "tables/functable.h"
#include "tables/pottable.h"

namespace {

// Whether `bytes` more would stay under the library's memory limit.  The
// per-configuration tables are new[] arrays, so the allocator's own check
// never sees them: the limit is applied here by hand.
bool FitsMemoryLimit(double bytes) {
    // A request of up to the small-block allowance passes without looking at the limit, even when
    // memory in use has already reached it.
    if (bytes <= (double)SmallBlockAllowance_hv()) return true;
    // The limit is a plain double that another thread may be setting, so it is read atomically.
    // Relaxed order is enough because no other data depends on the value read.
    const double limit = std::atomic_ref<double>(MaxMemoryLimit).load(std::memory_order_relaxed);
    return (double)MemoryInUse_hv() + bytes < limit;
}

// A table of `entries` entries filled with `fill` (12: left unset); null and
// an out-of-memory report `number` naming the node when it can't be had.
template <class T>
T* NewTable(double entries, double fill, int number, const char* what, const Reln_bn& rel,
            rept_hv** report = nullptr) {
    // Both element types in use, float and int, take 4 bytes. The count comes in as a double so
    // that a huge product of state numbers cannot wrap: 40 two-state parents give about 1.1e12
    // entries, which the range test below then refuses.
    const double bytes = entries * 4;
    T* t = nullptr;
    // No entries still allocates one element, so a null result stands for failure and not for an
    // empty table.
    if (entries >= 0 && entries < 2147483647.0 && FitsMemoryLimit(bytes))
        t = new (std::nothrow) T[(size_t)(entries > 0 ? entries : 1)];
    if (!t) {
        Bnode_bn* out = rel.outputNode();
        rept_hv* r = newerr_mem_hv(number, bytes, what, out ? out->getName() : "");
        if (report) *report = r;
        return nullptr;
    }
    // With a fill of 12 the memory holds garbage, so a caller passing 12 must write every entry
    // before any is read.
    if (fill != 12) std::fill(t, t + (size_t)entries, (T)fill);
    return t;
}

}  // namespace

// ---- Moving and sharing ----

Reln_bn::Reln_bn(Reln_bn&& o, BndList_bn* p, BndList_bn* f) : ExperBase(o.ExperBase) {
    // The new lists count when both are given; a single one is ignored and the other relation's
    // pair is used, so that parents and family stay matched.
    preds = p && f ? p : o.preds;
    family = p && f ? f : o.family;
    owns_data = o.owns_data;
    ownbits = o.ownbits;
    eqntext = o.eqntext;
    argorder = o.argorder;
    eqncompiled = o.eqncompiled;
    o.eqncompiled = nullptr;   // goes with the text; the other keeps only pointers it does not own
    EqnDirty = o.EqnDirty;
    linknames = o.linknames;
    numcases = o.numcases;
    determin = o.determin;
    determinv = o.determinv;
    complete = o.complete;
    probs_norm = o.probs_norm;
    tablestatus = o.tablestatus;
    chance = o.chance;
    if (o.probs) {
        // The other keeps a view of the data, owning nothing.
        probs = new PotTable_bn(*o.probs, true);
        // On new lists the moved CPT must refer to the new node, which is the last member of the
        // family.
        if (p && f && f->num() > 0) probs->fixup_node_list((*f)[f->num() - 1]);
    }
    // This must follow the copying of `owns_data` above, or the new relation would take over the
    // cleared flag and own nothing either.
    o.owns_data = false;
}

// Both relations end up pointing at the same per-configuration arrays, so the ownership masks are
// what prevents a double delete. The equation text and link names are copied instead, and the
// compiled equation is left null here, to be made from the copied text on first use.
Reln_bn::Reln_bn(Reln_bn& o, int mask) : ExperBase(o.ExperBase) {
    preds = o.preds;
    family = o.family;
    owns_data = o.owns_data;
    eqntext = NewStrCopy_hv(o.eqntext);
    EqnDirty = o.EqnDirty;
    linknames = o.linknames ? DupLinkNames_bn(o.linknames, o.preds ? o.preds->num() : 0, 0) : nullptr;
    numcases = o.numcases;
    determin = o.determin;
    determinv = o.determinv;
    complete = o.complete;
    probs_norm = o.probs_norm;
    tablestatus = o.tablestatus;
    chance = o.chance;
    if (o.probs) {
        if (mask & OWN_CPT_BIT) {
            o.probs->makeOwnsData();
            probs = new PotTable_bn(*o.probs, true);
        } else {
            // Without the CPT bit this relation gets a table of its own. The data is copied when
            // there is some; an unallocated table stays without data.
            probs = new PotTable_bn(*family);
            if (o.probs->isAllocated()) {
                // A constructor that throws does not run its own destructor, so what was made so
                // far is freed by hand. The per-configuration tables are left alone: the other's
                // `ownbits` have not been changed yet, so their ownership is still as it was.
                if (rept_hv* r = probs->copy(*o.probs)) {
                    delete probs;
                    delete[] eqntext;
                    FreeLinkNames_bn(linknames, o.preds ? o.preds->num() : 0);
                    ThrowRept(r);
                }
            }
        }
    }
    // The two masks are complements, so each table has one owner. A mask of 3 gives this relation
    // the CPT and the experience table, and leaves the state and real function tables to the
    // other.
    ownbits = mask;
    o.ownbits = ~mask;
}

// ---- Allocators ----

float* Reln_bn::newCPTable(double fill) const {
    // The CPT has one entry per combination of parent states and node state. With parents of 3 and
    // 2 states and a node of 4 that is 24 entries, against 6 in each per-configuration table.
    return NewTable<float>(family ? NumProductBig(*family) : 0, fill, -3376,
                           "to make full >-CPTable for >-node '%s'", *this);
}

// Without a parent list there is still one configuration, hence the 1 here where the CPT allocator
// uses 0 for a missing family. The two function-table allocators count the same way.
float* Reln_bn::newExperTable(double fill) const {
    return NewTable<float>(preds ? NumProductBig(*preds) : 1, fill, -2076,
                           "to make full >-expertable for >-node '%s'", *this);
}

float* Reln_bn::newDeterminvTable(double fill) const {
    return NewTable<float>(preds ? NumProductBig(*preds) : 1, fill, -2201,
                           "to make full >-functable for >-node '%s'", *this);
}

int* Reln_bn::newDeterminTable(int fill) const {
    return NewTable<int>(preds ? NumProductBig(*preds) : 1, fill, -2136,
                         "to make full >-functable for >-node '%s'", *this);
}

double Reln_bn::getExperBase() const {
    if (ExperBase != UndefDbl_hv) return ExperBase;
    const double base = BaseExperience_bn;
    if (base >= 0) return base;
    const int m = numStates();
    return m > 0 ? -base / m : -base;
}

// ---- Determinism and completeness ----

int Reln_bn::isEqnDetermin() const {
    // The first character alone decides: text starting "p (X | A) =" gives 0 and text starting "X
    // (A) =" gives 1.
    if (!eqntext) return -1;
    return eqntext[0] == 'p' || eqntext[0] == 'P' ? 0 : 1;
}

// A known kind is returned without looking at the tables. For an unknown one, a function table
// beside the CPT settles the matter before the CPT's rows have to be scanned.
int Reln_bn::tableChanceKind() const {
    if (chance != UNKNOWN_CHANCE) return chance;
    if (hasCPT()) return determin || determinv || probs->hasOnlyOneNonzeroPerRow<false>() ? DETERMIN_TYPE : CHANCE_TYPE;
    return determin || determinv ? DETERMIN_TYPE : UNKNOWN_CHANCE;
}

// The test for no table comes first so that an empty relation keeps its kind. Past it there is
// some table, so an unknown kind is settled one way or the other and stored.
int Reln_bn::isTableDetermin() {
    if (!hasCPT() && !determin && !determinv) return -1;
    chance = tableChanceKind();
    if (chance == INVERTABLE_TYPE || chance == DETERMIN_TYPE) return 1;
    return chance == CHANCE_TYPE ? 0 : -1;
}

bool Reln_bn::settlesDetermin() const {
    int kind = tableChanceKind();
    if (kind == UNKNOWN_CHANCE) {
        const int eqn = isEqnDetermin();
        // The equation is consulted when the tables leave the kind unknown, which happens when
        // there are none.
        if (eqn >= 0) kind = eqn == 1 ? DETERMIN_TYPE : CHANCE_TYPE;
    }
    if (kind != DETERMIN_TYPE) return false;
    // A state table already shows the relation to be deterministic, and without CPT data there are
    // no rows that could contradict the kind.
    if (determin || !hasCPT() || !probs->data) return true;
    // The state table settling would make from the CPT: each row's one
    // nonzero entry must be a probability of 1 (any count normalises to
    // it), or a marker.
    const PotTable_bn& t = *probs;
    const int n = t.rowLength();
    if (n <= 0) return true;
    const float undef = UndefFloat_hv, imposs = ImpossFloat_hv;
    for (int r = 0; r + n <= t.numEntries; r += n)
        for (int k = 0; k < n; ++k) {
            const float e = t.data[r + k];
            if (e == 0 || e == undef || e == imposs) continue;
            // Stored entries are multiplied by the table's factor before the test: 0.5 with a
            // factor of 2 is a probability of 1. The product is rounded to float so that digits
            // beyond float precision don't spoil the comparison. In counts form the size does not
            // matter, since a lone count of 7 normalises to 7/7.
            if (!probs_norm ? !(e > 0 && e <= FLT_MAX) : (float)(e * t.factor) != 1.0f) return false;
        }
    return true;
}

// Evidence is taken in order: tables, then the equation, then the stored kind. With a table
// present this also settles `chance`, so the call can change the relation.
bool Reln_bn::isDetermin() {
    const int t = isTableDetermin();
    if (t >= 0) return t == 1;
    const int e = isEqnDetermin();
    if (e >= 0) return e == 1;
    return chance == INVERTABLE_TYPE || chance == DETERMIN_TYPE;
}

bool Reln_bn::doesUserWantDetermin() const {
    return determin || (!hasCPT() && (chance == INVERTABLE_TYPE || chance == DETERMIN_TYPE));
}

// Because the kind is already deterministic here, the kind test inside `makeDeterminFromProbs`
// passes without examining the CPT, and it is the mapping of the rows that decides. The attempt
// may leave the CPT normalised and its factor folded in even when the mapping fails.
void Reln_bn::reconcileDetermin() {
    if (chance == DETERMIN_TYPE && !determin && hasCPT() && makeDeterminFromProbs(false) != 0)
        chance = CHANCE_TYPE;
}

// `complete` caches the answer: 1 yes, 0 no, -1 not known. On a cached yes `where` is left
// untouched, so callers should read it after a false answer.
bool Reln_bn::isCPTableComplete(int* where) {
    // A cached yes without a CPT is stale (the CPT went another way): look again.
    if (complete == 1) {
        if (hasCPT()) return true;
        complete = -1;
    }
    if (!hasCPT() && !determin && !determinv) {
        // Nothing to build a CPT from: no need to make (and show) a report.
        complete = 0;
        if (where) *where = -2;
        return false;
    }
    // The function table is expanded into a CPT, so a question about completeness may allocate a
    // full table that then stays in the relation.
    if (!hasCPT()) {
        rept_hv* r = makeProbsFromDetermin_();
        // `NoReq_rept_hv` is a non-null report that is no failure, so it has to be told apart
        // before the severity is looked at.
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            complete = 0;
            if (where) *where = -2;
            // An ordinary failure is already expressed by false and -2, so its report is cleared;
            // an out-of-memory report is left standing.
            if (!r->isInCategory(OUT_OF_MEMORY_COND) && !r->isGeneric()) r->clear();
            return false;
        }
        if (!hasCPT()) {
            complete = 0;
            if (where) *where = -2;
            return false;
        }
        // A cached no belonged to the time without a CPT; resetting it makes the scan below look
        // at the new table.
        complete = -1;
    }
    // A cached no answers the plain question, but a caller wanting the position needs a fresh scan
    // to find it.
    if (!where && complete == 0) return false;
    const bool all = probs->isAllDefined(where);
    complete = all ? 1 : 0;
    return all;
}

// One fully given form is enough, whatever the others hold. Undefined entries alone count as
// missing; an impossible entry counts as given. Unlike `isCPTableComplete`, this neither builds a
// CPT nor updates the cache.
bool Reln_bn::isTableAllPresent() const {
    if (complete == 1 && hasCPT()) return true;
    if (hasCPT() && probs->isAllDefined()) return true;
    const int n = numConfigs();
    if (determin && std::find(determin, determin + n, UNDEF_STATE) == determin + n) return true;
    if (determinv && std::find(determinv, determinv + n, UndefFloat_hv) == determinv + n) return true;
    return false;
}

// ---- State tables ----

int Reln_bn::makeDeterminFromProbs(bool force) {
    // An existing state table is kept even with `force`; it is not made again from the CPT.
    if (determin) return 0;
    if (!hasCPT()) return -3;
    if (!force && isTableDetermin() != 1) return -3;
    int* table = newDeterminTable(12);
    if (!table) return -5;
    // The mapping reads the raw data, so the entries must be true probabilities: counts are
    // normalised first, then the scale factor is brought to 1. Both steps change the CPT itself
    // and remain when the mapping fails.
    if (!probs_norm) normalize_();
    if (probs->factor != 1) probs->make_factor_do_(1);
    if (!MapProbsToDetermin(table, probs->data, *family, force)) {
        delete[] table;
        return -3;
    }
    determin = table;
    ownbits |= OWN_DETERMIN_BIT;
    return 0;
}

void Reln_bn::makeDeterminTable(int state) {
    if (!determin) {
        // The new table is allocated before anything is dropped, so when memory runs out the
        // relation still has its old tables.
        int* table = newDeterminTable(state);
        if (!table) {
            Bnode_bn* out = outputNode();
            ThrowRept(newerr_mem_hv(-2373, 4.0 * numConfigs(), "to make full >-functable for >-node '%s'",
                                    out ? out->getName() : ""));
        }
        delete probs;
        probs = nullptr;
        dropFuncAndExperTables();
        setDeterminTable(table);
        return;
    }
    if (state == 12) return;
    // Filling a shared table in place would change the other relation as well, so a private copy
    // is made first.
    if (!ownsTable(OWN_DETERMIN_BIT)) {
        if (rept_hv* r = makeDeterminTableOwned()) ThrowRept(r);
    }
    std::fill(determin, determin + numConfigs(), state);
    complete = -1;
}

rept_hv* Reln_bn::makeDeterminTableOwned() {
    // An ownership bit counts only together with `owns_data`, so setting the bit on a relation
    // that owns nothing would leak the copy.
    ASSERT_hv(owns_data);
    if (determin && !(ownbits & OWN_DETERMIN_BIT)) {
        const int n = numConfigs();
        int* copy = FitsMemoryLimit(4.0 * n) ? new (std::nothrow) int[(size_t)(n > 0 ? n : 1)] : nullptr;
        if (!copy) {
            Bnode_bn* out = outputNode();
            // The shared table stays, still not owned: the caller stops.
            return newerr_hv(-3938, "not enough memory to create a new deterministic table (with %d entries) for variable %s",
                             n, out ? out->getName() : "");
        }
        std::memcpy(copy, determin, sizeof(int) * (size_t)n);
        // The former pointer is dropped without a delete because the table belongs to another
        // relation.
        determin = copy;
    }
    ownbits |= OWN_DETERMIN_BIT;
    return nullptr;
}

// The pointers are cleared whether owned or not, but deleted only when owned. The kind and
// completeness go back to unknown because they may have rested on the dropped tables. `ownbits` is
// left as it is.
void Reln_bn::dropFuncAndExperTables() {
    if (owns_data) {
        if (ownbits & OWN_EXPER_BIT) delete[] numcases;
        if (ownbits & OWN_DETERMIN_BIT) delete[] determin;
        if (ownbits & OWN_DETERMINV_BIT) delete[] determinv;
    }
    numcases = nullptr;
    determin = nullptr;
    determinv = nullptr;
    chance = UNKNOWN_CHANCE;
    complete = -1;
    if (eqntext) EqnDirty = 1;
}

// ---- Copies, saved relations and handing tables out ----

namespace {

// A private copy of a per-configuration table, checked like the allocators.
template <class T>
T* CopyTable(const T* src, int entries, int number, const Reln_bn& rel, rept_hv** report = nullptr) {
    // Null means both no source table and a failed copy; a caller that must tell them apart passes
    // `report`, which is written on failure.
    if (!src) return nullptr;
    T* t = NewTable<T>(entries, 12, number,
                       number == -2198 ? "to make full >-expertable for >-node '%s'"
                                       : "to make full >-functable for >-node '%s'",
                       rel, report);
    if (t && entries > 0) std::memcpy(t, src, sizeof(T) * (size_t)entries);
    return t;
}

// The ownership bits are read at the time of the call, so this must run before the relation's
// `ownbits` or `owns_data` is rewritten.
template <class T>
void FreeIfOwned(T*& table, int bit, const Reln_bn& rel) {
    if (table && rel.owns_data && (rel.ownbits & bit)) delete[] table;
    table = nullptr;
}

bool IsMarker(float x) {
    return x < MinRealFloat_hv || x >= InfinityFloat_hv;
}

}  // namespace

int* DupDetermin(const Bnode_bn& node) {
    return CopyTable(node.rel.determin, NumProduct(node.preds), -2199, node.rel);
}
float* DupDeterminv(const Bnode_bn& node) {
    return CopyTable(node.rel.determinv, NumProduct(node.preds), -2200, node.rel);
}
float* DupExper(const Bnode_bn& node) {
    return CopyTable(node.rel.numcases, NumProduct(node.preds), -2198, node.rel);
}

// The function and experience tables are not touched, nor is `complete`; a leftover 1 without a
// CPT is caught by `isCPTableComplete`.
void Reln_bn::reset(BndList_bn* p, BndList_bn* f) {
    preds = p;
    family = f;
    delete probs;   // a view frees nothing of what it shows
    probs = nullptr;
    EqnDirty = 0;
}

rept_hv* Reln_bn::copyInit_(const Reln_bn& o, BndList_bn* p, BndList_bn* f) {
    ASSERT_hv(!hasTables() && !eqntext && !linknames && "copyInit_ into an empty relation");
    preds = p;
    family = f;
    // The count comes from the new parent list, so the lists must be set first. The copies below
    // read this many entries from the other's arrays, which is why the two shapes must agree.
    const int n = numConfigs();
    ASSERT_hv(n == o.numConfigs() && "copyInit_ onto lists of the same shape");
    rept_hv* first = nullptr;
    auto keep = [&first](rept_hv* r) {
        if (!first && r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) first = r;
    };
    owns_data = true;
    ownbits = -1;
    linknames = o.linknames ? DupLinkNames_bn(o.linknames, preds ? preds->num() : 0, 0) : nullptr;
    // The copy compiles its equation against its own inputs when first used.
    eqntext = NewStrCopy_hv(o.eqntext);
    EqnDirty = o.EqnDirty;
    if (o.hasCPT() && family) {
        auto* t = new PotTable_bn(*family);
        if (rept_hv* r = t->copy(*o.probs)) {
            keep(r);
            delete t;
        } else {
            probs = t;
            probs->fixup_node_list(outputNode());
        }
    }
    // This is not reset between the copies, as it is written on failure alone. An old report
    // passed to `keep` again changes nothing, because the first error is already held.
    rept_hv* r = nullptr;
    numcases = CopyTable(o.numcases, n, -2198, *this, &r);
    keep(r);
    determin = CopyTable(o.determin, n, -2199, *this, &r);
    keep(r);
    determinv = CopyTable(o.determinv, n, -2200, *this, &r);
    keep(r);
    ExperBase = o.ExperBase;
    probs_norm = o.probs_norm;
    complete = o.complete;
    chance = o.chance;
    tablestatus = o.tablestatus;
    return first;
}

void Reln_bn::freeOrphan_() {
    clear_();
    complete = 0;
}

// When this relation had text "A" and the other none, the swap leaves "A" with the other; the
// pointer is then moved back, so that one relation holds it and it is freed once.
void Reln_bn::swapExceptNullEqn(Reln_bn& o) {
    swap(o);
    if (!eqntext && o.eqntext) {
        eqntext = o.eqntext;
        o.eqntext = nullptr;
    }
}

// The CPT is not handled here: it stays in place, and `clearTables2` hands it over or deletes it.
// What `saved` held is freed first, while its own ownership bits still describe it.
void Reln_bn::prepSetTable_(Reln_bn* saved, bool keepExper) {
    if (saved) {
        // The saved relation takes the tables over; what it held of its own goes.
        FreeIfOwned(saved->determin, OWN_DETERMIN_BIT, *saved);
        FreeIfOwned(saved->determinv, OWN_DETERMINV_BIT, *saved);
        FreeIfOwned(saved->numcases, OWN_EXPER_BIT, *saved);
        saved->determin = determin;
        saved->determinv = determinv;
        saved->numcases = keepExper ? nullptr : numcases;
        // A relation that owned nothing passes on a mask of 0. `saved` can then have `owns_data`
        // set and still free none of the tables it was handed.
        saved->ownbits = owns_data ? ownbits : 0;
        saved->owns_data = true;
        saved->probs_norm = probs_norm;
        saved->complete = complete;
        saved->EqnDirty = EqnDirty;
        determin = nullptr;
        determinv = nullptr;
        if (!keepExper) numcases = nullptr;
    } else {
        FreeIfOwned(determin, OWN_DETERMIN_BIT, *this);
        FreeIfOwned(determinv, OWN_DETERMINV_BIT, *this);
        if (!keepExper) FreeIfOwned(numcases, OWN_EXPER_BIT, *this);
    }
    // Tables installed from now on are the relation's own; a kept
    // experience table stays as owned as it was.
    const bool sharedExper = keepExper && numcases && !ownsTable(OWN_EXPER_BIT);
    // Starting from all bits set, the experience bit is taken out for a kept table that belongs
    // elsewhere, or it would later be deleted twice. The test above had to read the old bits
    // before they are replaced here.
    ownbits = sharedExper ? ~OWN_EXPER_BIT : -1;
    owns_data = true;
    chance = UNKNOWN_CHANCE;
    complete = -1;
    if (eqntext) EqnDirty = 1;
}

void Reln_bn::clearTables2(Reln_bn* saved) {
    prepSetTable_(saved, false);
    // These two override what `prepSetTable_` has just set: with no tables left, none can be out
    // of step with the equation, and completeness is a plain no. `saved` already has the former
    // values.
    EqnDirty = 0;
    complete = 0;
    if (saved) {
        delete saved->probs;
        saved->probs = probs;
    } else {
        delete probs;
    }
    probs = nullptr;
}

// Meant for the relation left behind by the move constructor. Everything it points to now belongs
// to the new holder, so the pointers are forgotten first and ownership is switched on afterwards.
void Reln_bn::makeNotOwnsDataIntoClearAndOwns() {
    ASSERT_hv(!owns_data);
    delete probs;   // a view: the data went with the contents
    probs = nullptr;
    numcases = nullptr;
    determin = nullptr;
    determinv = nullptr;
    eqntext = nullptr;
    argorder = nullptr;
    eqncompiled = nullptr;
    linknames = nullptr;
    ExperBase = UndefDbl_hv;
    complete = 0;
    ownbits = -1;
    owns_data = true;
}

void Reln_bn::freeSetProbs() {
    FreeIfOwned(numcases, OWN_EXPER_BIT, *this);
    FreeIfOwned(determin, OWN_DETERMIN_BIT, *this);
    FreeIfOwned(determinv, OWN_DETERMINV_BIT, *this);
    delete probs;
    probs = nullptr;
}

// The ownership bits travel with the tables they describe. `owns_data` is not exchanged, since
// `prepSetTable_` leaves it set on both sides. As this is an exchange, `saved` ends up with the
// tables being undone.
void Reln_bn::undoSetProbs(Reln_bn& o) {
    std::swap(probs, o.probs);
    std::swap(numcases, o.numcases);
    std::swap(determin, o.determin);
    std::swap(determinv, o.determinv);
    std::swap(probs_norm, o.probs_norm);
    std::swap(ownbits, o.ownbits);
    std::swap(EqnDirty, o.EqnDirty);
    chance = UNKNOWN_CHANCE;
    complete = -1;
}

rept_hv* Reln_bn::setProbsVecOverLastVar(int config, const float* vec, bool normalized) {
    const int n = numStates();
    ASSERT_hv(vec && n > 0 && config >= 0 && config < numConfigs() && "row of the CPT");
    if (!hasCPT()) {
        // The function table has to be expanded while it still exists, since `prepSetTable_`
        // further down frees it. The rows not being written thus keep their meaning in the CPT.
        rept_hv* r = determin || determinv ? makeProbsFromDetermin_() : NoReq_rept_hv;
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return r;
        if (!hasCPT()) {
            rept_hv* fail = nullptr;
            // Undefined entries mark the other configurations as not yet given.
            float* t = NewTable<float>(family ? NumProductBig(*family) : 0, UndefFloat_hv, -3376,
                                       "to make full >-CPTable for >-node '%s'", *this, &fail);
            if (!t) return fail;
            setProbsTable(t, normalized);
        }
    }
    // `probs_norm` describes the whole table, so all rows are brought to the form of the new one;
    // a row of counts among probabilities would be misread.
    if (probs_norm && !normalized) unnormalize_();
    else if (!probs_norm && normalized) normalize_();
    prepSetTable_(nullptr, true);
    // Rows lie one after another, so with 3 states the row of configuration 5 starts at entry 15.
    probs->setVecOverLastVar(config * n, vec);
    probs_norm = normalized;
    return nullptr;
}

rept_hv* Reln_bn::setProbsVecOverLastVar(const int* parentStates, const float* vec, bool normalized) {
    int config = 0;
    const int np = preds ? preds->num() : 0;
    for (int i = 0; i < np; ++i) {
        const int ns = (*preds)[i]->getNumStates();
        ASSERT_hv(parentStates && parentStates[i] >= 0 && parentStates[i] < ns && "parent state");
        // The last parent varies fastest. With parents of 3 and 2 states, the states 2 and 1 give
        // 2, then 2 * 2 + 1 = 5; without parents the index stays 0.
        config = config * ns + parentStates[i];
    }
    return setProbsVecOverLastVar(config, vec, normalized);
}

int* Reln_bn::giveDeterminTable_(bool& owned) {
    // Ownership is worked out before the pointer is cleared. When `owned` is false the table still
    // belongs to another relation and the caller must not delete it.
    owned = determin && ownsTable(OWN_DETERMIN_BIT);
    int* t = determin;
    determin = nullptr;
    return t;
}

float* Reln_bn::giveDeterminvTable_(bool& owned) {
    owned = determinv && ownsTable(OWN_DETERMINV_BIT);
    float* t = determinv;
    determinv = nullptr;
    return t;
}

void Reln_bn::updateMinMax() {
    if (!determinv) return;
    const int n = numConfigs();
    bool any = false;
    double lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        const float e = determinv[i];
        if (IsMarker(e)) continue;
        // `any` makes the first real value set both ends, so the starting zeros don't enter the
        // range: 5, undefined, 2 gives 2 to 5, not 0 to 5.
        if (!any || e < lo) lo = e;
        if (!any || e > hi) hi = e;
        any = true;
    }
    if (!any) return;
    minval = lo;
    maxval = hi;
}

void GetNodesWithMissingCPTs(BndList_bn& out, const BndList_bn& nodes) {
    // `out` must be a different list from `nodes`, which would otherwise be emptied before it is
    // read.
    out.clear();
    for (Bnode_bn* nd : nodes) {
        if (!nd) continue;
        if (nd->kind == NATURE_NODE || nd->kind == DISCONNECTED_NODE) {
            // This can build and keep a CPT for a node that has just a function table, so the
            // nodes may change although they are merely being listed.
            if (!nd->rel.isCPTableComplete()) out.add(nd);
        } else if (nd->kind == UTILITY_NODE) {
            const float* t = nd->rel.determinv;
            bool whole = t != nullptr;
            const int n = nd->rel.numConfigs();
            // An impossible value counts as defined here; the loop stops at the first undefined
            // one.
            for (int i = 0; whole && i < n; ++i) whole = t[i] != UndefFloat_hv;
            if (!whole) out.add(nd);
        }
    }
}
