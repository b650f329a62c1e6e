// Relations: readying a CPT for counting (with what undoing it needs),
// adding to one cell, and merging another relation's table into this one.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/relation.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// The confidence last given for a CPT without experience: the default of
// the next question.  Threads on different nets may ask at once.
std::atomic<double> LastConfidence{1.0};

bool IsError(const rept_hv* r) {
    return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR;
}

// A private copy of a table of n entries (new[]); null for none.
template <class T>
T* CopyOf(const T* src, int n) {
    if (!src) return nullptr;
    T* out = new T[(size_t)(n > 0 ? n : 1)];
    if (n > 0) std::memcpy(out, src, sizeof(T) * (size_t)n);
    return out;
}

// The confidence in a CPT that has probabilities but no experience: asked
// of the user when questions may be asked, else the last answer.  True when
// the question was cancelled.
bool AskConfidence(const char* name, double& confidence) {
    double value = LastConfidence.load(std::memory_order_relaxed);
    if (AskNumber_hv(value, nullptr, 0, std::numeric_limits<double>::infinity(), false,
                     "Enter confidence in existing >-CPTable (equivalent number of cases or experience) for >-node %s:",
                     name))
        return true;
    LastConfidence.store(value, std::memory_order_relaxed);
    confidence = value == 0 ? 1e-10 : value;
    return false;
}

}  // namespace

double LastCPTConfidence_bn() { return LastConfidence.load(std::memory_order_relaxed); }
void SetLastCPTConfidence_bn(double confidence) { LastConfidence.store(confidence, std::memory_order_relaxed); }

rept_hv* Reln_bn::prepareForLearning(bool toCounts, FillIfAbsentEN fill, Reln_bn* saved) {
    Bnode_bn* out = outputNode();
    const char* name = out ? out->getName() : "";
    const int rows = numConfigs();
    // The saved relation gets the tables as they are, so that undoing puts
    // them back exactly (the CPT in its own form, the experience table, a
    // folded state table).
    if (saved) {
        ASSERT_hv(saved != this);
        saved->clearTables();
        saved->probs_norm = probs_norm;
        saved->ExperBase = ExperBase;
        saved->EqnDirty = EqnDirty;
        saved->chance = chance;
        saved->complete = -1;
        saved->ownbits = 0;
        if (hasCPT()) {
            saved->probs = new PotTable_bn(*family);
            if (rept_hv* r = saved->probs->copy(*probs)) return r;
        }
        if (numcases) {
            saved->numcases = CopyOf(numcases, rows);
            saved->ownbits |= OWN_EXPER_BIT;
        }
    }
    // A state table is folded into the CPT.
    if (determin) {
        if (!hasCPT()) {
            rept_hv* r = makeProbsFromDetermin_();
            if (IsError(r)) return r;
        }
        if (saved) {
            saved->determin = determin;
            if (ownsTable(OWN_DETERMIN_BIT)) saved->ownbits |= OWN_DETERMIN_BIT;
            ownbits &= ~OWN_DETERMIN_BIT;
        } else if (ownsTable(OWN_DETERMIN_BIT)) {
            delete[] determin;
        }
        determin = nullptr;
    }
    // A CPT of nothing but undefined entries counts as absent.
    if (hasCPT()) {
        probs->deallocIfAllAbsent();
        if (!probs->isAllocated()) complete = 0;
    }
    const bool hadCPT = hasCPT();
    if (hadCPT) {
        if (!isCPTableComplete())
            return newerr_hv(-2473, "can't learn revised >-CPTable, because some probabilities in >-CPTable are already present, and some aren't");
        if (numcases || !probs_norm) {
            if (toCounts) unnormalize_();
        } else {
            if (CurrentAPIFuncName && CurrentAPIFuncName[0])
                return newerr_hv(-2474, "can't learn revised >-CPTable, because >-node already has a >-CPTable but not its confidence (experience).  Provide experience values or remove existing >-CPTable before doing this operation");
            double confidence = 1;
            if (AskConfidence(name, confidence)) return Abort_rept_hv;
            probs->multBy(confidence);   // every row now totals the confidence
            probs_norm = false;
        }
    } else {
        const int m = numStates();
        if (m <= 0)
            return newerr_hv(-3059, "can't make a >-CPTable because it is a continuous variable which hasn't been discretized");
        const double cells = family ? NumProductBig(*family) : 0;
        if (cells > 4e8)
            return newerr_hv(-3625, "can't create >-CPTable for >-node '%s', because the >-CPTable would be too large (%g), due to too many parent >-node-s",
                             name, cells);
        float value;
        // An experience table of only "not given" (-1) entries is no experience.
        const bool given = numcases && std::any_of(numcases, numcases + rows, [](float e) { return e != -1; });
        if (given) {
            const float first = numcases[0];
            for (int i = 0; i < rows; ++i)
                if (numcases[i] != first || std::isnan(numcases[i]))
                    return newerr_hv(-3626, "before learning starts (i.e. CPTs are absent), experience table must be absent or all its values must be the same");
            ExperBase = (double)first / m;
            value = (float)ExperBase;
        } else if (fill == FILL_BASE_EXPERIENCE) {
            value = (float)getExperBase();
        } else if (fill == FILL_ZEROS) {
            value = 0;
        } else {
            value = UndefFloat_hv;
        }
        if (!probs) probs = new PotTable_bn(*family);
        if (rept_hv* r = probs->allocate()) return r;
        probs->factor = 1;
        probs->fill(value);
        probs_norm = false;
    }
    // A CPT that was there is known complete now; counting keeps it so.
    if (!hadCPT) complete = -1;
    chance = UNKNOWN_CHANCE;
    if (eqntext) EqnDirty = 1;
    return Okay_rept_hv;
}

void Reln_bn::undoPrepareForLearning(Reln_bn& saved) {
    std::swap(probs, saved.probs);
    std::swap(numcases, saved.numcases);
    std::swap(determin, saved.determin);
    std::swap(probs_norm, saved.probs_norm);
    std::swap(ExperBase, saved.ExperBase);
    std::swap(EqnDirty, saved.EqnDirty);
    std::swap(chance, saved.chance);
    // Only the experience and state tables changed hands.
    const int moved = OWN_EXPER_BIT | OWN_DETERMIN_BIT;
    const int mine = ownbits & moved;
    ownbits = (ownbits & ~moved) | (saved.ownbits & moved);
    saved.ownbits = (saved.ownbits & ~moved) | mine;
    complete = -1;
    saved.complete = -1;
}

int Reln_bn::incrProbEntry(const int* states, float amount, float* old, float** cell) {
    ASSERT_hv(hasCPT());
    if (probs_norm) unnormalize_();
    chance = UNKNOWN_CHANCE;
    if (eqntext) EqnDirty = 1;
    float was = 0;
    const int result = probs->incrEntry(states, amount, &was, cell);
    if (old) *old = was;
    // Counting into a defined cell keeps a complete CPT complete.
    if (!(was >= 0) || IsTableMarker_bn(was)) complete = -1;
    return result;
}

void Reln_bn::undoIncrProbEntry(float* cell, float* old) {
    ASSERT_hv(hasCPT());
    if (probs_norm) unnormalize_();
    probs->undoIncrEntry(cell, old);
    chance = UNKNOWN_CHANCE;
    complete = -1;
}

rept_hv* Reln_bn::addToTable(double wthis, const Reln_bn& other, double wother, bool subtractBase) {
    ASSERT_hv(!hasCPT() || !probs_norm || numcases);
    ASSERT_hv(!other.hasCPT() || !other.probs_norm || other.numcases);
    if (wother == 0) return NoReq_rept_hv;
    const int rows = numConfigs();
    if (!determinv) {
        if (other.determinv) {
            determinv = CopyOf(other.determinv, rows);
            ownbits |= OWN_DETERMINV_BIT;
            return Okay_rept_hv;
        }
        // This CPT: undefined and impossible as 0, in counts form, weighted.
        if (!probs) probs = new PotTable_bn(*family);
        const bool had = probs->isAllocated();
        probs->substUndefImpossWithZero();
        if (!probs->isAllocated()) return probs->allocate();
        if (!had) probs_norm = false;
        if (probs_norm) unnormalize_();
        if (wthis != 1) probs->multBy(wthis);
        // The other's CPT is read through a copy, so the other stays as it is.
        PotTable_bn theirs(*other.family);
        if (other.hasCPT()) {
            if (rept_hv* r = theirs.copy(*other.probs)) return r;
        }
        theirs.substUndefImpossWithZero();
        if (!theirs.isAllocated()) return theirs.allocate();
        if (other.hasCPT() && other.probs_norm) {
            const int m = other.numStates();
            const double base = other.getExperBase() * m;
            float* p = theirs.data;
            for (int r = 0; r < other.numConfigs(); ++r, p += m) {
                const double w = other.numcases && other.numcases[r] >= 0 ? other.numcases[r] : base;
                for (int k = 0; k < m; ++k) p[k] = (float)(p[k] * w);
            }
        }
        if (wother != 1) theirs.multBy(wother);
        probs->addOn39(theirs, true);
        if (subtractBase) probs->addNum(-other.getExperBase());
    } else if (other.determinv) {
        // Entry by entry, weighted; undefined on either side stays undefined.
        if (!ownsTable(OWN_DETERMINV_BIT)) {
            determinv = CopyOf(determinv, rows);
            ownbits |= OWN_DETERMINV_BIT;
        }
        for (int i = 0; i < rows; ++i) {
            const float a = determinv[i], b = other.determinv[i];
            if (a == UndefFloat_hv || b == UndefFloat_hv) determinv[i] = UndefFloat_hv;
            else if (a == ImpossFloat_hv || b == ImpossFloat_hv) determinv[i] = ImpossFloat_hv;
            else determinv[i] = (float)(wthis * a + wother * b);
        }
    }
    complete = -1;
    chance = UNKNOWN_CHANCE;
    if (eqntext) EqnDirty = 1;
    return Okay_rept_hv;
}
