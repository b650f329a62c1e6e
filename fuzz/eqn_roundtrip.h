// What the equation fuzz targets share: the normal form under which a tree
// and the tree read back from its printed text are compared.
#pragma once
#include <cstring>

#include "model/exprn.h"
#include "foundation/utils.h"

// A prefix minus of a plain number literal becomes the negative literal
// (the two print alike), depth first.
inline void FoldNegatedNumbers(exprn_hv** e) {
    if (!*e || !(*e)->isFuncExpr()) return;
    exprnf_hv* f = static_cast<exprnf_hv*>(*e);
    for (int i = 0; i < f->args.count; ++i) FoldNegatedNumbers(&f->args.items[i]);
    if (f->func && f->func->name && std::strcmp(f->func->name, "neg") == 0 && f->func->symbol && f->args.count == 1 &&
        f->args[0] && f->args[0]->kind == NUMBER_EXPRN && f->args[0]->getNum()->units == nullptr) {
        exprn_hv* n = f->args[0];
        n->getNum()->value = -n->getNum()->value;
        f->args.items[0] = nullptr;
        delete f;
        *e = n;
    }
}

// Whether the tree holds one of the hidden functions (names beginning with
// '_'), which equation text cannot call.
inline bool HasHiddenCall(const exprn_hv* e) {
    if (!e || !e->isFuncExpr()) return false;
    const exprnf_hv* f = static_cast<const exprnf_hv*>(e);
    if (f->func && f->func->name && f->func->name[0] == '_') return true;
    for (int i = 0; i < f->args.count; ++i)
        if (HasHiddenCall(f->args[i])) return true;
    return false;
}

// Whether the tree holds a call of the function named `name`.
inline bool HasCallOf(const exprn_hv* e, const char* name) {
    if (!e || !e->isFuncExpr()) return false;
    const exprnf_hv* f = static_cast<const exprnf_hv*>(e);
    if (f->func && f->func->name && std::strcmp(f->func->name, name) == 0) return true;
    for (int i = 0; i < f->args.count; ++i)
        if (HasCallOf(f->args[i], name)) return true;
    return false;
}
