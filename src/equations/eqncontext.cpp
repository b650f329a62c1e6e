// Least form of expressions and equation contexts (see eqncontext.h).
#include "equations/eqncontext.h"

#include <cstring>

#include "foundation/strin.h"

EqnConx_hv* GlobalEqnContext_hv = nullptr;

exprn_hv::exprn_hv(const char* t) : text(NewStrCopy_hv(t ? t : "")) {}
exprn_hv::~exprn_hv() { delete[] text; }

void DeleteProbBound_hv(ProbBound* bound) {
    // No bounds are made until equations are compiled.
    (void)bound;
}

exprn_hv* DupExprn_hv(const exprn_hv* e) {
    return e ? new exprn_hv(e->text) : nullptr;
}

void DeleteArrEqn(exprn_hv** arr, int n) {
    if (!arr) return;
    for (int i = 0; i < n; ++i) delete arr[i];
    delete[] arr;
}

bool EqualArrEqn(exprn_hv* const* a, exprn_hv* const* b, int n) {
    if (a == b) return true;
    if (!a || !b) return false;
    for (int i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        if (!a[i] || !b[i] || std::strcmp(a[i]->text, b[i]->text) != 0) return false;
    }
    return true;
}

char* ToNewString(const exprn_hv* e, const EqnConx_hv*) {
    return NewStrCopy_hv(e ? e->text : "");
}

int ExprnMemUsed(const exprn_hv* e) {
    return e ? (int)sizeof(exprn_hv) + (int)std::strlen(e->text) + 1 : 0;
}
