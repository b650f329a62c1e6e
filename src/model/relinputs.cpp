// Reshaping a relation when its node's parents list changes: links added,
// removed or reordered.  Every surviving table entry keeps its meaning: an
// entry moves with its parents to their new positions, an added parent's
// dimension repeats the old entries for each of its states, and a removed
// parent's dimension is reduced to the slice at that parent's state39.
#include <cstdio>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "foundation/stredit.h"
#include "model/settertexts.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "foundation/strarray.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/linknames.h"
#include "model/relation.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// The name a new link takes when the node has link names: the parent's
// name, or for a stub the default name of its position.
char* NewInputName(const BndList_bn& preds, int p) {
    const Bnode_bn* parent = preds[p];
    if (parent && parent->kind != DISCONNECTED_NODE) return NewStrCopy_hv(parent->getName());
    if (DefaultLinkNames_bn && p < 21) return NewStrCopy_hv(DefaultLinkNames_bn[p]);
    char buf[24];
    Snprintf8_hv(buf, sizeof buf, "Arg%d", p);
    return NewStrCopy_hv(buf);
}

// A per-configuration table of the old parents carried to the new ones;
// null (and *failed set) when it can't be allocated.
template <class T>
T* CarryTable(const T* old, const BndList_bn& oldpreds, const BndList_bn& newpreds, const int* reorder,
              bool& failed) {
    if (!old) return nullptr;
    const long long n = NumProduct(newpreds);
    if (n <= 0 || n > MaxTableEntries_bn) {
        failed = true;
        return nullptr;
    }
    T* out = new (std::nothrow) T[(size_t)n];
    if (!out) {
        failed = true;
        return nullptr;
    }
    static_assert(sizeof(T) == 4, "tables of 4-byte entries");
    MoveMultiDimn(out, newpreds, old, oldpreds, reorder, 4);
    return out;
}

}  // namespace

rept_hv* Reln_bn::changeInputs(const BndList_bn& oldfamily, const BndList_bn& oldpreds, const BndList_bn& newfamily,
                               const BndList_bn& newpreds, const int* reorder, const int* invorder, bool dropTables,
                               Reln_bn& saved) {
    (void)oldfamily;
    ASSERT_hv(reorder && (invorder || newpreds.num() == 0));
    // Whatever was left here is forgotten (the saved relation holds it).
    probs = nullptr;
    numcases = nullptr;
    determin = nullptr;
    determinv = nullptr;
    linknames = nullptr;
    eqntext = nullptr;
    delete[] argorder;
    argorder = nullptr;
    owns_data = true;
    ownbits = 0;
    complete = -1;
    EqnDirty = 0;
    // The equation is copied: the saved relation keeps its own for undo.
    eqntext = NewStrCopy_hv(saved.eqntext);
    invalidateCompiledEqn();
    init_(const_cast<BndList_bn*>(&newpreds), const_cast<BndList_bn*>(&newfamily));
    ExperBase = saved.ExperBase;
    probs_norm = saved.probs_norm;
    chance = saved.chance;
    tablestatus = saved.tablestatus;

    const int nnew = newpreds.num();
    if (saved.linknames && saved.linknames != (char**)UNDEF_PTR) {
        char** names = new char*[(size_t)(nnew > 0 ? nnew : 1)]();
        try {
            for (int p = 0; p < nnew; ++p) {
                const int o = invorder[p];
                names[p] = o >= 0 ? NewStrCopy_hv(saved.linknames[o]) : NewInputName(newpreds, p);
            }
        } catch (...) {
            FreeArrStrings_hv(names, nnew);
            throw;
        }
        linknames = CommonizeLinkNames_hv(names, nnew);
    }

    if (saved.probs) {
        PotTable_bn* t = new PotTable_bn(newfamily);
        probs = t;
        rept_hv* r = t->changeInputs(newfamily, reorder, dropTables, *saved.probs);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            delete probs;
            probs = nullptr;
            return RewordRept(r, "%s for >-CPTable of >-node %s", r->mesg ? r->mesg : "",
                              outputNode() ? outputNode()->getName() : "");
        }
        if (!t->isAllocated()) {
            delete probs;
            probs = nullptr;
        }
    }
    if (dropTables) {
        ExperBase = UndefDbl_hv;
        probs_norm = true;
        return Okay_rept_hv;
    }
    complete = -1;
    chance = UNKNOWN_CHANCE;
    bool failed = false;
    numcases = CarryTable(saved.numcases, oldpreds, newpreds, reorder, failed);
    if (numcases) ownbits |= OWN_EXPER_BIT;
    determin = CarryTable(saved.determin, oldpreds, newpreds, reorder, failed);
    if (determin) ownbits |= OWN_DETERMIN_BIT;
    determinv = CarryTable(saved.determinv, oldpreds, newpreds, reorder, failed);
    if (determinv) ownbits |= OWN_DETERMINV_BIT;
    if (failed) return NoMem_rept_hv;
    if (eqntext && hasTables()) EqnDirty = 1;
    return Okay_rept_hv;
}
