// Expression trees, function records and equation contexts (see exprn.h).
#include "model/exprn.h"
#include "model/eqnconst.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/utils.h"

// Builds, copies, compares and frees expression trees, and keeps the functions and constants they
// refer to in contexts. A tree owns its argument nodes, but only points at its function records
// and constants, which belong to a context. Names are looked up in a context and then in its
// parents, the latest addition first. The root context must exist before the built-in constants
// are added to it.
const char* Etype_Strs_hv[7] = {"none", "boolean", "state", "integer", "real", "numeric", "any"};
EqnVar_hv RealVar;
EqnConx_hv* GlobalEqnContext_hv = nullptr;
exprnn_hv Numc_0(0), Numc_1(1), Numc_Inf(0), Numc_NegInf(0);

namespace {

// Whether an argument slot holds a tree (not null, not the placeholder).
bool IsTree(const exprn_hv* e) { return e && (const void*)e != UNDEF_PTR; }

// A copy of a slot: the name duplicated, the type kept.
EqnVar_hv CopySlot(const EqnVar_hv& v) { return EqnVar_hv{v.name ? NewStrCopy_hv(v.name) : nullptr, v.type}; }

// Never returns, which lets DupExprn_hv end its switch without a value.
[[noreturn]] void BadKind() { FailAssert_hv("0", "Equation", __LINE__); }

}  // namespace

// ---- Tree nodes --------------------------------------------------------------------------------

exprnn_hv* exprn_hv::getNum() {
    ASSERT_hv(kind == NUMBER_EXPRN);
    return static_cast<exprnn_hv*>(this);
}

const exprnn_hv* exprn_hv::getNum() const {
    ASSERT_hv(kind == NUMBER_EXPRN);
    return static_cast<const exprnn_hv*>(this);
}

// Deleting the root frees the whole tree, as each argument frees its own. Null and placeholder
// slots are passed over, and the function record is not touched.
exprnf_hv::~exprnf_hv() {
    for (int i = 0; i < args.count; ++i)
        if (IsTree(args.items[i])) delete args.items[i];
}

int64_t exprnf_hv::getMemUsedItself1() const {
    // The argument array is counted by its capacity, not by the slots in use.
    int64_t mem = (int64_t)sizeof(*this) + (int64_t)sizeof(exprn_hv*) * args.capacity;
    for (int i = 0; i < args.count; ++i)
        if (IsTree(args.items[i])) mem += args.items[i]->getMemUsedItself1();
    return mem;
}

bool exprn_hv::equals(const exprn_hv* other) const {
    if (this == other) return true;
    if (!IsTree(this) || !IsTree(other)) return false;
    if (kind != other->kind) return false;
    switch (kind) {
        case NUMBER_EXPRN:
            // Only the value counts: two numbers with different digits or units are still equal.
            return static_cast<const exprnn_hv*>(this)->value == static_cast<const exprnn_hv*>(other)->value;
        case CONST_EXPRN:
            // Constants are compared by identity, so two constants of the same name and value in
            // different contexts differ. Functions below are treated the same way.
            return static_cast<const exprnc_hv*>(this)->constant == static_cast<const exprnc_hv*>(other)->constant;
        case VAR_EXPRN:
            return static_cast<const exprnv_hv*>(this)->index == static_cast<const exprnv_hv*>(other)->index;
        case FUNC_EXPRN: {
            const exprnf_hv* a = static_cast<const exprnf_hv*>(this);
            const exprnf_hv* b = static_cast<const exprnf_hv*>(other);
            if (a->func != b->func || a->args.count != b->args.count) return false;
            for (int i = 0; i < a->args.count; ++i) {
                const exprn_hv* x = a->args.items[i];
                // The pointer test comes first so that two null slots match; a null against a tree
                // does not.
                if (x != b->args.items[i] && (!x || !x->equals(b->args.items[i]))) return false;
            }
            return true;
        }
        default:
            return false;
    }
}

// ---- Function records --------------------------------------------------------------------------

func_hv::func_hv(char* name_, int count, EqnConx_hv* context_) : name(name_), context(context_) {
    varArity = count == -1;
    // A function of variable arity gets two formals, the second standing for all later arguments
    // (see formal). Negative counts other than -1 give none.
    const int n = varArity ? 2 : count > 0 ? count : 0;
    try {
        formals.reserve(n);
        for (int i = 0; i < n; ++i) formals.add(CopySlot(RealVar));
        result = CopySlot(RealVar);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the slot names
        // already copied are freed here.
        for (int i = 0; i < formals.count; ++i) delete[] formals.items[i].name;
        name = nullptr;   // the caller keeps its name when the record fails
        throw;
    }
}

func_hv::func_hv(const func_hv& o)
    : context(o.context), varArity(o.varArity), bodyIsTree(o.bodyIsTree), bodyType(o.bodyType),
      precedence(o.precedence), leftAssoc(o.leftAssoc), assoc(o.assoc), lazy(o.lazy), cumulative(o.cumulative),
      cumulativeVar(o.cumulativeVar), lnTail(o.lnTail), lnChance(o.lnChance), lnDensity(o.lnDensity) {
    // Cleared before anything can throw, so the record never holds a stray body pointer.
    body.any = nullptr;
    try {
        name = o.name ? NewStrCopy_hv(o.name) : nullptr;
        symbol = o.symbol ? NewStrCopy_hv(o.symbol) : nullptr;
        symbol2 = o.symbol2 ? NewStrCopy_hv(o.symbol2) : nullptr;
        formals.reserve(o.formals.count);
        for (int i = 0; i < o.formals.count; ++i) formals.add(CopySlot(o.formals.items[i]));
        result = CopySlot(o.result);
        // A tree body is duplicated, since each record deletes its own; any other body is shared
        // as a plain pointer. The context pointer is shared too, and the copy is not added to that
        // context's list.
        if (bodyIsTree) body.tree = DupExprn_hv(o.body.tree);
        else body.any = o.body.any;
    } catch (...) {
        // The vector of formals frees itself; the texts it holds do not.
        delete[] name;
        delete[] symbol;
        delete[] symbol2;
        delete[] result.name;
        for (int i = 0; i < formals.count; ++i) delete[] formals.items[i].name;
        throw;
    }
}

func_hv::~func_hv() {
    delete[] name;
    delete[] symbol;
    delete[] symbol2;
    delete[] result.name;
    for (int i = 0; i < formals.count; ++i) delete[] formals.items[i].name;
    // Only a tree body is owned. Without the flag the pointer is left alone.
    if (bodyIsTree && body.tree) delete body.tree;
    name = symbol = symbol2 = result.name = nullptr;
    formals.count = 0;
    body.any = nullptr;
}

const EqnVar_hv& func_hv::formal(int i) const {
    ASSERT_hv(formals.count > 0 && i >= 0);
    // An index past the end gives the last formal: with two formals, argument 5 is described by
    // the second.
    return formals.items[i < formals.count - 1 ? i : formals.count - 1];
}

// ---- Contexts ----------------------------------------------------------------------------------

EqnConx_hv::EqnConx_hv(EqnConx_hv* parent) {
    if (parent) {
        parents.reserve(32);
        // The parent is only referred to and never freed from here, so it must outlive this
        // context.
        parents.add(parent);
    }
}

EqnConx_hv::~EqnConx_hv() {
    // The value frees its likelihood vector unless it holds an interval or a
    // Gaussian; the variable record frees its own parts.
    for (int i = 0; i < constants.count; ++i) delete constants.items[i];
    // Retired constants stay allocated until the context goes, and are freed together with the
    // current ones.
    for (int i = 0; i < retired.count; ++i) delete retired.items[i];
    for (int i = 0; i < functions.count; ++i) delete functions.items[i];
    constants.count = retired.count = functions.count = 0;
}

namespace {

// The first name may be null and then matches nothing; the second must not be, which the lookups
// ensure beforehand. Comparing first characters spares most calls of strcmp.
bool SameName(const char* a, const char* b) { return a && a[0] == b[0] && std::strcmp(a, b) == 0; }

// A count of -1 asks for any arity, and a function of variable arity accepts any count.
bool ArityFits(const func_hv* f, int count) { return count == -1 || f->varArity || f->formals.count == count; }

// The search shared by the lookups: this context's entries from the last
// added, then each parent from the last added, depth first.  `depth` stops a
// context that is its own ancestor from looping.
template <class T, class Match>
T* Search(const EqnConx_hv* cx, const EqnVec_hv<T*> EqnConx_hv::*list, const Match& match, int depth) {
    // An entry of the context hides those of its parents, and a later entry hides an earlier one
    // of the same name.
    if (!cx || depth > 1000) return nullptr;
    const EqnVec_hv<T*>& v = cx->*list;
    for (int i = v.count - 1; i >= 0; --i)
        if (v.items[i] && match(v.items[i])) return v.items[i];
    for (int i = cx->parents.count - 1; i >= 0; --i)
        if (T* found = Search<T>(cx->parents.items[i], list, match, depth + 1)) return found;
    return nullptr;
}

}  // namespace

func_hv* LookupFunc_hv(const char* name, int count, const EqnConx_hv* context) {
    if (!name || !name[0]) return nullptr;
    return Search<func_hv>(context, &EqnConx_hv::functions,
                           [&](const func_hv* f) { return SameName(f->name, name) && ArityFits(f, count); }, 0);
}

func_hv* LookupOper_hv(const char* symbol, int count, const EqnConx_hv* context) {
    if (!symbol || !symbol[0]) return nullptr;
    // Operators live in the same list as functions and are found by `symbol`; symbol2 is not
    // searched.
    return Search<func_hv>(context, &EqnConx_hv::functions,
                           [&](const func_hv* f) { return SameName(f->symbol, symbol) && ArityFits(f, count); }, 0);
}

EqnConst_hv* LookupConst_hv(const char* name, const EqnConx_hv* context) {
    if (!name || !name[0]) return nullptr;
    return Search<EqnConst_hv>(context, &EqnConx_hv::constants,
                               [&](const EqnConst_hv* c) { return SameName(c->var.name, name); }, 0);
}

namespace {

// Makes the constant's variable a copy of the model under the constant's
// name.  State names are always copied, never shared with the built-in
// sets: the root context's constants outlive those sets at close.
void CopyModel(EqnConst_hv& c, const Varbl_bn* model, const char* name) {
    if (model) {
        c.var.copy(*model, NewStrCopy_hv(name));
        c.var.statenames = UnCommonizeStateNames_hv(c.var.statenames, c.var.numstates);
    } else {
        // Without a model the constant is a plain real.
        Varbl_0_bn plain;
        plain.discrete = CONTINUOUS_VAR;
        c.var.copy(plain, NewStrCopy_hv(name));
    }
}

// Whether the constant's variable already is the model (names aside).
bool HoldsModel(const EqnConst_hv& c, const Varbl_bn* model) {
    // Without a model, the constant fits if it already is what CopyModel would make: continuous,
    // with no states and no levels.
    if (!model) return c.var.discrete == CONTINUOUS_VAR && c.var.numstates == 0 && !c.var.levels;
    Varbl_0_bn view(*model, true);   // shares the model's parts, owns nothing
    view.name = c.var.name;
    return c.var.equals(view);
}

void StoreValue(EqnConst_hv& c, double x) {
    Varbl_0_bn& var = c.var;
    Valu2_bn& v = c.value;
    v.deleteLikeli_();
    const bool defined = x != UndefDbl_hv && !std::isnan(x);
    if (var.discrete == CONTINUOUS_VAR) {
        v.real = x;
        // A continuous variable with levels also gets the interval that x falls in, searched among
        // its numstates + 1 levels. An undefined or NaN value, or a plain real without levels,
        // gets no state.
        v.state = defined && var.levels && var.numstates > 0 ? PosnArrDouble1_hv(x, var.levels, var.numstates + 1)
                                                             : UNDEF_STATE;
        return;
    }
    // Truncated to an int; a value that no int holds is no state.
    const int st = x > -2147483649.0 && x < 2147483648.0 ? (int)x : INT_MIN;
    // For a discrete variable the value is a state number: 2.9 becomes state 2, which is accepted
    // only if the variable has at least 3 states.
    if (!(st == UNDEF_STATE || (0 <= st && st < var.getNumStates())))
        FailAssert_hv("st == UNDEF_STATE || (0 <= st && st < var.getNumStates())", "Value", __LINE__);
    v.state = st;
    // The real value is looked up from the state's level, not taken from x, and stays undefined
    // where the variable has no such levels.
    v.real = var.discrete == DISCRETE_VAR && var.levels && st >= 0 ? var.levels[st] : UndefDbl_hv;
}

}  // namespace

EqnConst_hv* AddEqnConst_hv(EqnConx_hv* context, const char* name, double value, int mode, const Varbl_bn* model) {
    ASSERT_hv(context && name);
    EqnConst_hv* c = nullptr;
    // Mode 1 adds only a name not yet visible here or in a parent, and returns null otherwise.
    // Mode 2 adds without looking, so the new constant hides an older one. Mode 3 reuses a
    // constant of this context only. Other modes reuse any visible one, even a parent's.
    if (mode == 1) {
        if (LookupConst_hv(name, context)) return nullptr;
    } else if (mode == 3) {
        for (int i = context->constants.count - 1; i >= 0 && !c; --i)
            if (SameName(context->constants.items[i]->var.name, name)) c = context->constants.items[i];
    } else if (mode != 2) {
        c = LookupConst_hv(name, context);
    }
    if (!c) {
        EqnConst_hv* made = new EqnConst_hv;
        try {
            made->context = context;
            // The variable must be in place before the value is stored, because StoreValue reads
            // its kind and levels.
            CopyModel(*made, model, name);
            StoreValue(*made, value);
            // Added last, so the context never lists a half-made constant, and a failure needs
            // only the delete below.
            context->constants.add(made);
        } catch (...) {
            delete made;
            throw;
        }
        return made;
    }
    // Changed in place, so expressions that point at this constant see the new value.
    UpdateEqnConst_hv(*c, value, model);
    return c;
}

void UpdateEqnConst_hv(EqnConst_hv& c, double value, const Varbl_bn* model) {
    // A variable that already fits is kept, which avoids copying the model on each change of
    // value.
    if (!HoldsModel(c, model)) {
        c.value.deleteLikeli_();
        // The name is copied before the old variable (which holds it) goes.
        const std::string name = c.getName() ? c.getName() : "";
        CopyModel(c, model, name.c_str());
    }
    // Runs even when the variable was kept, and after any change of it, since the state is worked
    // out from the new levels.
    StoreValue(c, value);
}

// ---- Whole trees -------------------------------------------------------------------------------

exprn_hv* DupExprn_hv(const exprn_hv* tree) {
    // Null gives null, but a placeholder must be filtered out by the caller, as its kind would be
    // read next.
    if (!tree) return nullptr;
    switch (tree->kind) {
        case NUMBER_EXPRN: {
            const exprnn_hv* n = static_cast<const exprnn_hv*>(tree);
            // The units are cloned because each number node gets its own; digits and value are
            // copied as they are.
            return new exprnn_hv(n->value, n->digits, UnitsMeasure_hv::clone(n->units));
        }
        case CONST_EXPRN:
            // The copy points at the same constant, so both trees follow later changes of its
            // value.
            return new exprnc_hv(static_cast<const exprnc_hv*>(tree)->constant);
        case VAR_EXPRN:
            return new exprnv_hv(static_cast<const exprnv_hv*>(tree)->index);
        case FUNC_EXPRN: {
            const exprnf_hv* f = static_cast<const exprnf_hv*>(tree);
            exprnf_hv* out = new exprnf_hv(f->func);
            out->writtenAsCall = f->writtenAsCall;
            try {
                // Room is made before the first child is copied, so a finished child isn't left
                // without an owner while the array grows.
                out->args.reserve(f->args.count);
                for (int i = 0; i < f->args.count; ++i) {
                    const exprn_hv* a = f->args.items[i];
                    // Nulls and placeholders are carried over unchanged, which keeps the argument
                    // positions.
                    out->args.add(IsTree(a) ? DupExprn_hv(a) : const_cast<exprn_hv*>(a));
                }
            } catch (...) {
                // Frees the arguments copied so far along with the node.
                delete out;
                throw;
            }
            return out;
        }
        default:
            BadKind();
    }
}

exprn_hv** DupArrEqn(exprn_hv* const* array, int n) {
    if (!array) return nullptr;
    ASSERT_hv(n >= 0);
    // One slot at least, so an empty array still gives a non-null result. The slots start as null,
    // which lets DeleteArrEqn clean up after a failure partway.
    exprn_hv** out = new exprn_hv*[(size_t)(n > 0 ? n : 1)]();
    try {
        for (int i = 0; i < n; ++i) out[i] = IsTree(array[i]) ? DupExprn_hv(array[i]) : array[i];
    } catch (...) {
        DeleteArrEqn(out, n);
        throw;
    }
    return out;
}

bool EqualArrEqn(exprn_hv* const* a, exprn_hv* const* b, int n) {
    // Two null arrays are equal, but a null array differs from one full of nulls. Both arrays must
    // have n slots.
    if (a == b) return true;
    if (!a || !b) return false;
    for (int i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        if (!a[i] || !a[i]->equals(b[i])) return false;
    }
    return true;
}

void DeleteArrEqn(exprn_hv** array, int n) {
    if (!array) return;
    // Frees the trees and then the array, so n must be its full length or the trees beyond it
    // leak.
    for (int i = 0; i < n; ++i)
        if (IsTree(array[i])) delete array[i];
    delete[] array;
}

bool VarAppearsInEqn(int index, const exprn_hv* tree) {
    if (!IsTree(tree)) return false;
    if (tree->kind == VAR_EXPRN) return static_cast<const exprnv_hv*>(tree)->index == index;
    if (tree->kind != FUNC_EXPRN) return false;
    const exprnf_hv* f = static_cast<const exprnf_hv*>(tree);
    // Only the arguments are searched, not the body of the function being called.
    for (int i = 0; i < f->args.count; ++i)
        if (VarAppearsInEqn(index, f->args.items[i])) return true;
    return false;
}

int64_t ExprnMemUsed(const exprn_hv* e) {
    return e && (const void*)e != UNDEF_PTR ? e->getMemUsedItself1() : 0;
}

void KeepNumbersExact(exprn_hv* e) {
    if (!IsTree(e)) return;
    // Changes the nodes of this tree in place, reaching numbers at any depth through the
    // arguments.
    if (e->kind == NUMBER_EXPRN) e->getNum()->digits = FULL_EQN_DIGITS;
    else if (e->isFuncExpr())
        for (int i = 0; i < static_cast<exprnf_hv*>(e)->args.count; ++i)
            KeepNumbersExact(static_cast<exprnf_hv*>(e)->args[i]);
}

bool ExprnNumber(const exprn_hv* e, double* value) {
    if (!e || (const void*)e == UNDEF_PTR) return false;
    if (e->kind == NUMBER_EXPRN) {
        *value = e->getNum()->value;
        return true;
    }
    if (e->kind == CONST_EXPRN) {
        const EqnConst_hv* c = static_cast<const exprnc_hv*>(e)->constant;
        // A named constant counts as a number only when its variable is continuous; its current
        // value is read. When the result is false, `value` is left untouched, and function calls
        // are not evaluated even if all their arguments are numbers.
        if (c && c->var.discrete == CONTINUOUS_VAR) {
            *value = c->value.real;
            return true;
        }
    }
    return false;
}

// ---- Per-link arrays of expressions ----------------------------------------------------------

namespace {

void NullifyEqual(exprn_hv** arr, int n, double x) {
    if (!arr || n <= 0) return;
    for (int i = 0; i < n; ++i) {
        exprn_hv* e = arr[i];
        // Only literal numbers are removed. A constant node stays even if its value equals x.
        if (IsTree(e) && e->kind == NUMBER_EXPRN && e->getNum()->value == x) {
            delete e;
            arr[i] = nullptr;
        }
    }
}

void DeleteIfAllNull(exprn_hv*** arrv, int n) {
    for (int i = 0; i < n; ++i)
        if ((*arrv)[i]) return;
    // No tree is left in the array at this point, so freeing the array alone is enough. The
    // caller's pointer is cleared through the extra level of indirection.
    delete[] *arrv;
    *arrv = nullptr;
}

}  // namespace

void NullifyInfinityArrEqn(exprn_hv** arr, int n) { NullifyEqual(arr, n, InfinityDbl_hv); }

void NullifyZeroArrEqn(exprn_hv** arr, int n) { NullifyEqual(arr, n, 0); }

void DeleteIfFullOfNullOrInfinity(exprn_hv*** arrv, int n) {
    if (!arrv || !*arrv) return;
    // The infinities must become null first for the all-null test to work: {infinity, null} is
    // freed, while {infinity, 5} stays as {null, 5}.
    NullifyInfinityArrEqn(*arrv, n);
    DeleteIfAllNull(arrv, n);
}

void DeleteIfFullOfNullOrZero(exprn_hv*** arrv, int n) {
    if (!arrv || !*arrv) return;
    // The same for zeros, so a null slot left by this function came from a zero or was null
    // before.
    NullifyZeroArrEqn(*arrv, n);
    DeleteIfAllNull(arrv, n);
}

// ---- The built-in constants --------------------------------------------------------------------

void InitBuiltinEqnConsts_hv() {
    EqnConx_hv* root = GlobalEqnContext_hv;
    ASSERT_hv(root);
    // Mode 4 finds an existing constant of the name, so running this again updates the five
    // instead of adding duplicates.
    AddEqnConst_hv(root, "pi", 3.141592653589793, 4, ContinVarModel);
    // Radians in one degree, pi / 180, so 180 * deg gives pi.
    AddEqnConst_hv(root, "deg", 0.017453292519943295, 4, ContinVarModel);
    AddEqnConst_hv(root, "Infinity", InfinityDbl_hv, 4, ContinVarModel);
    AddEqnConst_hv(root, "true", 1, 4, BoolVarModel);
    AddEqnConst_hv(root, "false", 0, 4, BoolVarModel);
}
