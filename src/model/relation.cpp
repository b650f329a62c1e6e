// Least form of relations (see relation.h).
#include "model/relation.h"

#include <cstring>
#include <utility>

#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/bnodes.h"

Reln_bn::Reln_bn() : ExperBase(UndefDbl_hv) {}

void Reln_bn::init_(BndList_bn* p, BndList_bn* f) {
    preds = p;
    family = f;
}

void Reln_bn::clear_() {
    delete[] eqntext;
    delete[] argorder;
    if (linknames) {
        int n = preds ? preds->num() : 0;
        for (int i = 0; i < n; ++i) delete[] linknames[i];
        delete[] linknames;
    }
    delete[] numcases;
    delete[] determin;
    delete[] determinv;
    eqntext = nullptr;
    argorder = nullptr;
    linknames = nullptr;
    numcases = nullptr;
    determin = nullptr;
    determinv = nullptr;
    complete = -1;
}

void Reln_bn::copyFrom_(const Reln_bn& o) {
    if (&o == this) return;
    delete[] eqntext;
    eqntext = NewStrCopy_hv(o.eqntext);
    EqnDirty = o.EqnDirty;
    ExperBase = o.ExperBase;
    chance = o.chance;
}

int Reln_bn::getMemUsed() const {
    return eqntext ? (int)std::strlen(eqntext) + 1 : 0;
}

void Reln_bn::swap(Reln_bn& o) {
    std::swap(owns_data, o.owns_data);
    std::swap(ownbits, o.ownbits);
    std::swap(ExperBase, o.ExperBase);
    std::swap(eqntext, o.eqntext);
    std::swap(argorder, o.argorder);
    std::swap(EqnDirty, o.EqnDirty);
    std::swap(linknames, o.linknames);
    std::swap(numcases, o.numcases);
    std::swap(determin, o.determin);
    std::swap(determinv, o.determinv);
    std::swap(complete, o.complete);
    std::swap(chance, o.chance);
}
