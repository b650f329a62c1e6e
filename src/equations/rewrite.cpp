// Rewriting expression trees in place (see rewrite.h).
#include "equations/rewrite.h"

#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"

namespace {

bool IsTree(const exprn_hv* e) { return e && (const void*)e != UNDEF_PTR; }

// A hidden function of the root context; its absence is an internal error.
func_hv* Hidden(const char* name) {
    func_hv* f = LookupFunc_hv(name, -1, GlobalEqnContext_hv);
    if (!f) FailAssert_hv("hidden equation function", "Equation", __LINE__);
    return f;
}

// Whether the tree applies the root context's function of that name.
bool Applies(const exprn_hv* e, const char* name) {
    if (!IsTree(e) || !e->isFuncExpr()) return false;
    const func_hv* f = static_cast<const exprnf_hv*>(e)->func;
    return f && f == LookupFunc_hv(name, -1, GlobalEqnContext_hv);
}

// f(first, x0, ..., xn-1), with room for all of them reserved at once.  On
// failure the application is freed without `first`, which stays with the
// caller.
template <class Num>
exprn_hv* Wrap(func_hv* f, exprn_hv* first, const Num* xs, int n) {
    if (n < 0 || (n > 0 && !xs)) n = 0;
    exprnf_hv* app = new exprnf_hv(f);
    try {
        app->args.reserve(n < INT32_MAX ? n + 1 : n);
        app->args.add(first);
        for (int i = 0; i < n; ++i) {
            exprnn_hv* num = new exprnn_hv((double)xs[i]);
            try {
                app->args.add(num);
            } catch (...) {
                delete num;
                throw;
            }
        }
    } catch (...) {
        if (app->args.count > 0 && app->args.items[0] == first) app->args.items[0] = nullptr;
        delete app;
        throw;
    }
    return app;
}

// Replaces *eqnv, an application, by its first argument, deleting the rest.
void KeepFirstArg(exprn_hv** eqnv) {
    exprnf_hv* app = static_cast<exprnf_hv*>(*eqnv);
    exprn_hv* first = app->args.count > 0 ? app->args.items[0] : nullptr;
    if (app->args.count > 0) app->args.items[0] = nullptr;
    delete app;
    *eqnv = first;
}

}  // namespace

exprn_hv* Make_Discretize_Eqn(exprn_hv* eqn, const double* thresholds, int n) {
    return Wrap(Hidden("_discretize"), eqn, thresholds, n);
}

exprn_hv* Make_Levels_Eqn(exprn_hv* eqn, const double* levels, int n) {
    if (!IsTree(eqn) || !eqn->isVar()) FailAssert_hv("eqn && eqn->isVar()", __FILE__, __LINE__);
    return Wrap(Hidden("_levels"), eqn, levels, n);
}

exprn_hv* Make_Level_To_State_Eqn(exprn_hv* eqn, const double* levels, int n) {
    return Wrap(Hidden("_find0"), eqn, levels, n);
}

exprn_hv* Make_Mapping_Eqn(exprn_hv* eqn, const int* map, int n) {
    return Wrap(Hidden("_select0"), eqn, map, n);
}

exprn_hv* Make_Priv_Negated_Eqn(exprn_hv* eqn) {
    return Wrap<double>(Hidden("_not"), eqn, nullptr, 0);
}

exprn_hv* Make_Bernoullied_Eqn(exprn_hv* eqn, int index, bool negate) {
    func_hv* bern = Hidden("_BernoulliDist");
    exprn_hv* v = new exprnv_hv(index);
    exprnf_hv* app = nullptr;
    try {
        if (negate) {
            exprn_hv* neg = Make_Priv_Negated_Eqn(v);
            v = neg;
        }
        app = new exprnf_hv(bern);
        app->args.reserve(2);
        app->args.add(v);
        app->args.add(eqn);
    } catch (...) {
        if (app) {
            app->args.count = 0;   // neither argument is the application's yet
            delete app;
        }
        delete v;
        throw;
    }
    return app;
}

void undo_make_levels_eqn(exprn_hv** eqnv) {
    if (eqnv && Applies(*eqnv, "_levels")) KeepFirstArg(eqnv);
}

void RepnsVarToJustVar(exprn_hv** eqnv) {
    if (eqnv && (Applies(*eqnv, "_levels") || Applies(*eqnv, "_discretize"))) KeepFirstArg(eqnv);
}

void RemoveOuterFuncCall(exprn_hv** eqnv) {
    if (!eqnv || !IsTree(*eqnv) || !(*eqnv)->isFuncExpr())
        FailAssert_hv("*eqnv && (*eqnv)->isFuncExpr()", __FILE__, __LINE__);
    KeepFirstArg(eqnv);
}

int AssocFlattenEqn(exprn_hv* eqn) {
    if (!IsTree(eqn) || !eqn->isFuncExpr()) return 0;
    exprnf_hv* app = static_cast<exprnf_hv*>(eqn);
    int merges = 0;
    for (int i = 0; i < app->args.count; ++i) merges += AssocFlattenEqn(app->args.items[i]);
    const func_hv* f = app->func;
    if (!f || !f->assoc || !f->varArity) return merges;
    // The merged argument list is built in a new array of its exact size
    // first, so that a failure leaves the tree as it was.
    auto same = [f](const exprn_hv* a) {
        return IsTree(a) && a->isFuncExpr() && static_cast<const exprnf_hv*>(a)->func == f;
    };
    long long total = 0;
    bool any = false;
    for (int i = 0; i < app->args.count; ++i) {
        const exprn_hv* a = app->args.items[i];
        if (same(a)) {
            total += static_cast<const exprnf_hv*>(a)->args.count;
            any = true;
        } else {
            ++total;
        }
    }
    if (!any) return merges;
    if (total > INT32_MAX) ThrowRept(VecOver_rept_hv);
    exprn_hv** items = new exprn_hv*[(size_t)(total > 0 ? total : 1)];
    int k = 0;
    for (int i = 0; i < app->args.count; ++i) {
        exprn_hv* a = app->args.items[i];
        if (!same(a)) {
            items[k++] = a;
            continue;
        }
        exprnf_hv* inner = static_cast<exprnf_hv*>(a);
        for (int j = 0; j < inner->args.count; ++j) items[k++] = inner->args.items[j];
        inner->args.count = 0;   // its arguments now belong to the outer call
        delete inner;
        ++merges;
    }
    delete[] app->args.items;
    app->args.items = items;
    app->args.count = k;
    app->args.capacity = (int)(total > 0 ? total : 1);
    return merges;
}
