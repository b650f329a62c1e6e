// Relations: moving and sharing, the table allocators, the deterministic
// and completeness queries, and the making of state tables.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "learning/discretizer.h"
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
    if (bytes <= (double)SmallBlockAllowance_hv()) return true;
    const double limit = std::atomic_ref<double>(MaxMemoryLimit).load(std::memory_order_relaxed);
    return (double)MemoryInUse_hv() + bytes < limit;
}

// A table of `entries` entries filled with `fill` (12: left unset); null and
// an out-of-memory report `number` naming the node when it can't be had.
template <class T>
T* NewTable(double entries, double fill, int number, const char* what, const Reln_bn& rel) {
    const double bytes = entries * 4;
    T* t = nullptr;
    if (entries >= 0 && entries < 2147483647.0 && FitsMemoryLimit(bytes))
        t = new (std::nothrow) T[(size_t)(entries > 0 ? entries : 1)];
    if (!t) {
        Bnode_bn* out = rel.outputNode();
        newerr_mem_hv(number, bytes, what, out ? out->getName() : "");
        return nullptr;
    }
    if (fill != 12) std::fill(t, t + (size_t)entries, (T)fill);
    return t;
}

}  // namespace

// ---- Moving and sharing ----

Reln_bn::Reln_bn(Reln_bn&& o, BndList_bn* p, BndList_bn* f) : ExperBase(o.ExperBase) {
    preds = p && f ? p : o.preds;
    family = p && f ? f : o.family;
    owns_data = o.owns_data;
    ownbits = o.ownbits;
    eqntext = o.eqntext;
    argorder = o.argorder;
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
        if (p && f && f->num() > 0) probs->fixup_node_list((*f)[f->num() - 1]);
    }
    o.owns_data = false;
}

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
            probs = new PotTable_bn(*family);
            if (o.probs->isAllocated()) {
                if (rept_hv* r = probs->copy(*o.probs)) {
                    delete probs;
                    delete[] eqntext;
                    FreeLinkNames_bn(linknames, o.preds ? o.preds->num() : 0);
                    ThrowRept(r);
                }
            }
        }
    }
    ownbits = mask;
    o.ownbits = ~mask;
}

// ---- Allocators ----

float* Reln_bn::newCPTable(double fill) const {
    return NewTable<float>(family ? NumProductBig(*family) : 0, fill, -3376,
                           "to make full >-CPTable for >-node '%s'", *this);
}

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
    if (!eqntext) return -1;
    return eqntext[0] == 'p' || eqntext[0] == 'P' ? 0 : 1;
}

int Reln_bn::isTableDetermin() {
    if (hasCPT() && chance == UNKNOWN_CHANCE) {
        if (determin || determinv || probs->hasOnlyOneNonzeroPerRow<false>()) {
            chance = DETERMIN_TYPE;
            return 1;
        }
        chance = CHANCE_TYPE;
        return 0;
    }
    if (!hasCPT()) {
        if (!determin && !determinv) return -1;
        if (chance == UNKNOWN_CHANCE) {
            chance = DETERMIN_TYPE;
            return 1;
        }
    }
    if (chance == INVERTABLE_TYPE || chance == DETERMIN_TYPE) return 1;
    return chance == CHANCE_TYPE ? 0 : -1;
}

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

void Reln_bn::reconcileDetermin() {
    if (chance == DETERMIN_TYPE && !determin && hasCPT() && makeDeterminFromProbs(false) != 0)
        chance = CHANCE_TYPE;
}

bool Reln_bn::isCPTableComplete(int* where) {
    // A cached yes without a CPT is stale (the CPT went another way): look again.
    if (complete == 1) {
        if (hasCPT()) return true;
        complete = -1;
    }
    if (!hasCPT()) {
        rept_hv* r = makeProbsFromDetermin_();
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            complete = 0;
            if (where) *where = -2;
            if (!r->isInCategory(OUT_OF_MEMORY_COND) && !r->isGeneric()) r->clear();
            return false;
        }
        if (!hasCPT()) {
            complete = 0;
            if (where) *where = -2;
            return false;
        }
        complete = -1;
    }
    if (!where && complete == 0) return false;
    const bool all = probs->isAllDefined(where);
    complete = all ? 1 : 0;
    return all;
}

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
    if (determin) return 0;
    if (!hasCPT()) return -3;
    if (!force && isTableDetermin() != 1) return -3;
    int* table = newDeterminTable(12);
    if (!table) return -5;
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
    if (!ownsTable(OWN_DETERMIN_BIT)) {
        if (rept_hv* r = makeDeterminTableOwned()) ThrowRept(r);
    }
    std::fill(determin, determin + numConfigs(), state);
    complete = -1;
}

rept_hv* Reln_bn::makeDeterminTableOwned() {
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
        determin = copy;
    }
    ownbits |= OWN_DETERMIN_BIT;
    return nullptr;
}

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
