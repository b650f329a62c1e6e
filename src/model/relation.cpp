// Relations: their fields, installing and clearing tables, and the two
// forms of the CPT (see relation.h).
#include "model/relation.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/eqnhooks.h"
#include "model/linknames.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// Holds what ties a node to its parents: the CPT, the experience table, the function tables of
// states or reals, and the equation text with its compiled form. Function and experience tables
// have one entry for each parent configuration, and the CPT has a row of numStates() entries for
// each. probs_norm tells which form the CPT is in: probabilities, or rows scaled by their
// experience; normalize_ and unnormalize_ convert in place, while NormalizedView converts a copy.
// owns_data and ownbits decide which arrays may be freed, so they must move with the arrays.
// Installing a CPT or function table resets what was known about the tables and marks an existing
// equation as out of step.
template <class T>
T* DupArray(const T* src, int n) {
    if (!src || n <= 0) return nullptr;
    T* out = new T[(size_t)n];
    std::memcpy(out, src, sizeof(T) * (size_t)n);
    return out;
}

// Such values are markers, not numbers, and scaling must leave them as they are.
bool IsMarkerFloat(float x) {
    return x < MinRealFloat_hv || x == InfinityFloat_hv;
}

}  // namespace

Reln_bn::Reln_bn() : ExperBase(UndefDbl_hv) {}

// Keeps only the pointers, so both lists must outlive their use here.
void Reln_bn::init_(BndList_bn* p, BndList_bn* f) {
    preds = p;
    family = f;
}

bool Reln_bn::hasCPT() const {
    // A table object can exist without storage, so both are tested.
    return probs && probs->isAllocated();
}

// Saturates at INT_MAX: a relation whose parents have that many
// configurations can hold no table (none is made past MaxTableEntries_bn), so
// the count only has to be too large, never to wrap.
int Reln_bn::numConfigs() const {
    return preds ? NumProductChecked(*preds) : 1;
}

Bnode_bn* Reln_bn::outputNode() const {
    // The node itself stands last in its family, after its parents.
    return family && family->num() > 0 ? (*family)[family->num() - 1] : nullptr;
}

int Reln_bn::numStates() const {
    Bnode_bn* out = outputNode();
    return out ? out->getNumStates() : 0;
}

// Leaves the equation text and its compiled form alone; clear_ removes those too.
void Reln_bn::clearTables() {
    if (owns_data) {
        if (ownbits & OWN_EXPER_BIT) delete[] numcases;
        if (ownbits & OWN_DETERMIN_BIT) delete[] determin;
        if (ownbits & OWN_DETERMINV_BIT) delete[] determinv;
    }
    delete probs;
    probs = nullptr;
    numcases = nullptr;
    determin = nullptr;
    determinv = nullptr;
    // -1 has every bit set, so tables installed from now on count as owned.
    ownbits = -1;
    EqnDirty = 0;
    ExperBase = UndefDbl_hv;
    probs_norm = true;
    complete = 0;
}

void Reln_bn::clear_() {
    // A relation whose contents went to another one frees none of them.
    if (owns_data) {
        clearTables();
        delete[] eqntext;
        invalidateCompiledEqn();
        // The number of parents is needed to free the names, so preds must still be the list they
        // were made for.
        if (linknames) FreeLinkNames_bn(linknames, preds ? preds->num() : 0);
    } else {
        delete probs;   // a view: frees nothing
        probs = nullptr;
        numcases = nullptr;
        determin = nullptr;
        determinv = nullptr;
        // Now empty, the relation owns whatever it is given next.
        owns_data = true;
        ownbits = -1;
    }
    eqntext = nullptr;
    argorder = nullptr;
    eqncompiled = nullptr;
    linknames = nullptr;
    complete = -1;
}

void Reln_bn::copyFrom_(const Reln_bn& o) {
    if (&o == this) return;
    // The compiled form is dropped and not copied; only the text comes over from the other
    // relation.
    invalidateCompiledEqn();
    delete[] eqntext;
    eqntext = NewStrCopy_hv(o.eqntext);
    EqnDirty = o.EqnDirty;
    ExperBase = o.ExperBase;
    chance = o.chance;
    probs_norm = o.probs_norm;
    // On a mismatch the equation and flags above have already been copied, and only the tables are
    // left out.
    tablestatus = o.tablestatus;
    // Tables are copied only between relations of the same shape.
    if (!family || !o.family || NumProductChecked(*family) != NumProductChecked(*o.family)) return;
    const int n = o.numConfigs();
    if (o.hasCPT()) {
        PotTable_bn* t = new PotTable_bn(*family);
        t->allocateOrThrow();
        std::memcpy(t->data, o.probs->data, sizeof(float) * (size_t)t->numEntries);
        // The factor belongs to the entries, so it has to travel with them.
        t->factor = o.probs->factor;
        delete probs;
        probs = t;
    }
    // A table the source lacks comes out null, since DupArray returns null for a null source.
    numcases = DupArray(o.numcases, n);
    determin = DupArray(o.determin, n);
    determinv = DupArray(o.determinv, n);
}

// Counts only what the relation owns, at 4 bytes an entry: 6 configurations add 24 for each owned
// array. The sum is kept in a wider type so that it can be capped at the largest int without
// wrapping.
int Reln_bn::getMemUsed() const {
    if (!owns_data) return 0;
    long long mem = eqntext ? (long long)std::strlen(eqntext) + 1 : 0;
    const int n = numConfigs();
    if (numcases && (ownbits & OWN_EXPER_BIT)) mem += 4LL * n;
    if (determin && (ownbits & OWN_DETERMIN_BIT)) mem += 4LL * n;
    if (determinv && (ownbits & OWN_DETERMINV_BIT)) mem += 4LL * n;
    if (probs) mem += probs->getMemUsed();
    return mem > 0x7FFFFFFF ? 0x7FFFFFFF : (int)mem;
}

// preds and family are not exchanged, so each relation keeps its own node and parents, and the
// contents must fit the other's shape.
void Reln_bn::swap(Reln_bn& o) {
    std::swap(owns_data, o.owns_data);
    std::swap(eqntext, o.eqntext);
    std::swap(argorder, o.argorder);
    std::swap(eqncompiled, o.eqncompiled);
    std::swap(linknames, o.linknames);
    swapTables(o);
    std::swap(tablestatus, o.tablestatus);
}

void Reln_bn::swapTables(Reln_bn& o) {
    std::swap(probs, o.probs);
    std::swap(numcases, o.numcases);
    std::swap(determin, o.determin);
    std::swap(determinv, o.determinv);
    // Goes with the arrays, so that a shared array is not freed by the relation receiving it.
    std::swap(ownbits, o.ownbits);
    std::swap(ExperBase, o.ExperBase);
    std::swap(complete, o.complete);
    std::swap(probs_norm, o.probs_norm);
    std::swap(chance, o.chance);
    std::swap(EqnDirty, o.EqnDirty);
}

// Takes over array and deletes it even when making the table fails. It must hold an entry for each
// entry of the family's table. The new table is complete before the old one is deleted, so a
// failure leaves the relation as it was.
void Reln_bn::setProbsTable(float* array, bool normalized) {
    if (!array) return;
    PotTable_bn* t = nullptr;
    try {
        t = new PotTable_bn(*family);
        t->allocateOrThrow();
    } catch (...) {
        delete t;
        delete[] array;
        throw;
    }
    std::memcpy(t->data, array, sizeof(float) * (size_t)t->numEntries);
    delete[] array;
    delete probs;
    probs = t;
    probs_norm = normalized;
    complete = -1;
    chance = UNKNOWN_CHANCE;
    if (eqntext) EqnDirty = 1;
}

// Takes ownership of the table, which must not be the one already installed, since that is deleted
// first.
void Reln_bn::setProbs(PotTable_bn* table, bool normalized) {
    if (!table) return;
    delete probs;
    probs = table;
    probs_norm = normalized;
    complete = -1;
    chance = UNKNOWN_CHANCE;
    // The table no longer comes from the equation, so the two may disagree.
    if (eqntext) EqnDirty = 1;
}

void Reln_bn::setDeterminTable(int* table) {
    // Null here means dropping the tables, whereas setRealTable ignores it.
    if (!table) {
        dropFuncAndExperTables();
        return;
    }
    if (owns_data && (ownbits & OWN_DETERMIN_BIT)) delete[] determin;
    determin = table;
    ownbits |= OWN_DETERMIN_BIT;
    chance = DETERMIN_TYPE;
    complete = -1;
    if (eqntext) EqnDirty = 1;
}

void Reln_bn::setRealTable(float* table) {
    if (!table) return;
    // A shared array is only let go; its owner frees it.
    if (owns_data && (ownbits & OWN_DETERMINV_BIT)) delete[] determinv;
    determinv = table;
    ownbits |= OWN_DETERMINV_BIT;
    chance = DETERMIN_TYPE;
    complete = -1;
    if (eqntext) EqnDirty = 1;
}

namespace {

// Turns the rows of counts in `table` (m entries a row) into probabilities,
// writing each row's total into `sums`.  With `fromCases` (the counts carry
// experience: learned ones always do), a row whose counts came to nothing
// (cases unlearned down to none, or none counted over a base experience of
// 0) is no distribution: it becomes uniform, with its experience of 0, as it
// was before any case; other tables keep their rows as they are.  The code
// of normalizeProbsCheck.
int NormalizeCountRows(PotTable_bn& table, float* sums, int m, bool fromCases) {
    const int code = table.normalizeProbsCheck(sums, m);
    if (fromCases) {
        const long long rows = table.numEntries / m;
        // A row of four zero counts becomes 0.25 in each place.
        const float uniform = (float)(1.0 / m);
        float* p = table.data;
        for (long long r = 0; r < rows; ++r, p += m) {
            if (sums[r] != 0) continue;
            bool zero = true;
            // A total of 0 alone does not prove the row empty, so each entry is checked.
            for (int k = 0; k < m && zero; ++k) zero = p[k] == 0;
            if (zero) std::fill(p, p + m, uniform);
        }
    }
    return code;
}

}  // namespace

void Reln_bn::normalize_() {
    if (probs_norm || !hasCPT()) {
        probs_norm = true;
        return;
    }
    const int m = numStates();
    if (m <= 0) {
        probs_norm = true;
        return;
    }
    // The row totals go into the experience table; a shared one is left to
    // its owner and a private one made.
    const bool had = numcases != nullptr;
    float* sums = numcases;
    // An own experience table is overwritten in place; otherwise the totals go into a new array
    // that is installed below.
    if (!had || !ownsTable(OWN_EXPER_BIT)) {
        sums = newExperTable(12);
        // Leaves probs_norm false and the counts untouched, so a later call can try again.
        if (!sums) return;
    }
    // A row of counts 3 and 1 becomes 0.75 and 0.25, with 4 as its experience.
    const int code = NormalizeCountRows(*probs, sums, m, had);
    if (sums != numcases) {
        if (!had && (code == 20 || code == -20)) {
            delete[] sums;   // every row summed to 1 (or 0): no experience to keep
        } else {
            // A shared table replaced here is not freed, since it belongs to another owner.
            numcases = sums;
            ownbits |= OWN_EXPER_BIT;
        }
    }
    probs_norm = true;
}

// Gives the probabilities of a relation without changing it. Tables already in the wanted form are
// borrowed, so the relation must stay alive and unchanged while the view is used; others are
// copied first.
NormalizedView::NormalizedView(const Reln_bn& rel, bool unitFactor) {
    numcases_ = rel.numcases;
    if (!rel.hasCPT()) return;
    probs_ = rel.probs;
    const int m = rel.numStates();
    const bool counts = !rel.probs_norm && m > 0;
    if (!counts && !(unitFactor && rel.probs->factor != 1)) return;
    ownProbs_.reset(new PotTable_bn());
    if (rept_hv* r = ownProbs_->copy(*rel.probs)) ThrowRept(r);
    probs_ = ownProbs_.get();
    if (counts) {
        ownExper_.reset(rel.newExperTable(12));
        if (!ownExper_) ThrowRept(NoMem_rept_hv);   // the allocator told what it could not make
        const int code = NormalizeCountRows(*ownProbs_, ownExper_.get(), m, rel.numcases != nullptr);
        // As in normalize_, rows that already summed to 1 or 0 yield no experience when the
        // relation had none.
        if (!rel.numcases && (code == 20 || code == -20)) ownExper_.reset();
        numcases_ = ownExper_.get();
    }
    if (unitFactor && ownProbs_->factor != 1) ownProbs_->make_factor_do_(1);
}

NormalizedView::~NormalizedView() = default;

// Returns null when the view only borrowed the table. Otherwise the copy goes to the caller, and
// the view forgets it.
std::unique_ptr<PotTable_bn> NormalizedView::takeProbs() {
    if (ownProbs_) probs_ = nullptr;
    return std::move(ownProbs_);
}

void Reln_bn::unnormalize_() {
    if (!probs_norm || !hasCPT()) {
        probs_norm = false;
        return;
    }
    const int rows = numConfigs();
    const int m = numStates();
    // The base is per state and the table holds row totals, so a base of 1 with 3 states gives 3.
    const double base = getExperBase() * m;
    if (!numcases) {
        // Filled here: a base of 12 would read as "leave unset".
        float* exper = newExperTable(12);
        // Returns with probs_norm still true, which matches the unscaled entries.
        if (!exper) return;
        std::fill(exper, exper + rows, (float)base);
        numcases = exper;
        ownbits |= OWN_EXPER_BIT;
    }
    float* p = probs->data;
    for (int r = 0; r < rows; ++r, p += m) {
        // A row without experience (-1) counts as the base experience.
        const double w = numcases[r] >= 0 ? numcases[r] : base;
        // The reverse of normalize_: 0.75 and 0.25 with an experience of 4 become 3 and 1.
        for (int k = 0; k < m; ++k)
            if (!IsMarkerFloat(p[k])) p[k] = (float)(p[k] * w);
    }
    probs_norm = false;
}

// Takes over the table. Rows of counts carry the old experience in their scale, so they must
// become probabilities before it is replaced.
void Reln_bn::setExperTable(float* table) {
    normalize_();
    if (owns_data && (ownbits & OWN_EXPER_BIT)) delete[] numcases;
    numcases = table;
    ownbits |= OWN_EXPER_BIT;
}

// Hands the array out, with owned telling whether it was this relation's to free.
float* Reln_bn::saveExperTable(bool& owned) {
    normalize_();
    owned = owns_data && (ownbits & OWN_EXPER_BIT);
    float* t = numcases;
    numcases = nullptr;
    return t;
}

// Exchanges the table together with its ownership, so a second call with the same arguments
// reverses the first.
void Reln_bn::undoSetExperTable(float*& table, bool& owned) {
    normalize_();
    // Read after normalize_, which may have put an owned table in place of a shared one.
    bool mine = owns_data && (ownbits & OWN_EXPER_BIT);
    std::swap(numcases, table);
    if (owned) ownbits |= OWN_EXPER_BIT;
    else ownbits &= ~OWN_EXPER_BIT;
    owned = mine;
}

void Reln_bn::invalidateCompiledEqn() {
    // The compiled form and its reordering belong to the relation that owns
    // the text; one whose contents moved on points at them no longer.
    if (owns_data) {
        if (EqnModelHooks.deleteProbFunc) EqnModelHooks.deleteProbFunc(eqncompiled);
        delete[] argorder;
    }
    eqncompiled = nullptr;
    argorder = nullptr;
}

// Takes over the text, which must not be the one already held. Returns whether a main table exists
// that may not match the new equation; a null text removes the equation and gives false.
bool Reln_bn::setEqnText(char* text) {
    if (owns_data) delete[] eqntext;
    eqntext = text;
    invalidateCompiledEqn();
    EqnDirty = text && hasMainTable() ? 1 : 0;
    return EqnDirty != 0;
}

// Fills every entry even when some real value has no state; the result is then UNDEF_STATE instead
// of 0. Entries that were undefined to begin with do not change the result.
int Reln_bn::makeDeterminFromDeterminv(int* out, const float* reals) const {
    Bnode_bn* node = outputNode();
    ASSERT_hv(node && node->var.hasLevels());
    const int n = numConfigs();
    int result = 0;
    for (int i = 0; i < n; ++i) {
        const float x = reals[i];
        // The two markers are tested first so that they are not looked up as ordinary values.
        if (x == ImpossFloat_hv) out[i] = IMPOSS_STATE;
        else if (x == UndefFloat_hv) out[i] = UNDEF_STATE;
        else {
            int st = node->var.toStateFromReal(x);
            if (st < 0) {
                out[i] = UNDEF_STATE;
                result = UNDEF_STATE;
            } else out[i] = st;
        }
    }
    return result;
}

// Needs room in out for one entry per parent configuration. With levels 0, 5, 10, state 1 becomes
// 5.
void MakeDeterminvFromDetermin(float* out, const int* states, const Bnode_bn& node) {
    ASSERT_hv(node.var.hasLevels());
    const int n = NumProduct(node.preds);
    const double* levels = node.var.getLevels();
    for (int i = 0; i < n; ++i) {
        const int s = states[i];
        // Tested ahead of the range check so that an impossible entry keeps its own marker and
        // does not become undefined.
        if (s == IMPOSS_STATE) out[i] = ImpossFloat_hv;
        else if (s < 0 || s >= node.var.numLevels()) out[i] = UndefFloat_hv;
        else out[i] = (float)levels[s];
    }
}

rept_hv* Reln_bn::makeProbsFromDetermin_() {
    // An existing CPT is kept as it is.
    if (hasCPT()) return NoReq_rept_hv;
    Bnode_bn* out = outputNode();
    const char* name = out ? out->getName() : "";
    if (!determin) {
        if (!determinv) return newerr_hv(-2281, ">-node '%s' has no table", name);
        if (!out || !out->var.hasLevels())
            return newerr_hv(-2282, ">-node '%s' is missing %s", name,
                             out && out->var.isDiscrete() ? "state-numbers" : "discretization thresholds");
        const int n = numConfigs();
        int* states = new (std::nothrow) int[(size_t)(n > 0 ? n : 1)];
        if (!states) return newerr_hv(-2183, "to make full %d dimensional table", family->num());
        makeDeterminFromDeterminv(states, determinv);
        // The derived states are installed as the relation's own table and stay there even if
        // making the CPT fails below.
        determin = states;
        if (ownbits != -1) ownbits |= OWN_DETERMIN_BIT;
    }
    PotTable_bn* t = new PotTable_bn(*family);
    if (rept_hv* r = t->allocate()) {
        delete t;
        return r;
    }
    const int n = numConfigs(), m = numStates();
    for (int c = 0; c < n; ++c) {
        // Widened before multiplying, so the offset is not computed in int.
        float* row = t->data + (size_t)c * m;
        const int st = determin[c];
        // With three states, state 1 gives 0, 1, 0. An undefined state fills the row with the
        // undefined marker, and an impossible one matches no column and leaves zeros.
        for (int s = 0; s < m; ++s) row[s] = st == UNDEF_STATE ? UndefFloat_hv : (s == st ? 1.0f : 0.0f);
    }
    setProbs(t, true);
    if (ownbits != -1) ownbits |= OWN_CPT_BIT;
    chance = UNKNOWN_CHANCE;
    return nullptr;
}
