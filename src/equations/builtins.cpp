// The built-in functions and operators, registered in the root context.
#include "equations/builtins.h"

#include "core/errors.h"
#include "equations/builtinbodies.h"
#include "model/exprn.h"
#include "foundation/strin.h"

// Builds one record per built-in function or operator of the equation language and appends it to
// the root context. NewBuiltinFunc_hv makes the bare record, the addfunc helpers attach a native
// routine and its argument types, and Oper adds what the parser needs for a symbol.
// InitBuiltinEqnFuncs_hv runs these over the whole table and keeps pointers to the records that
// other code recognises by address. Those pointers are null until it has run, and it needs
// GlobalEqnContext_hv to be set first.
func_hv* not_eqnfunc = nullptr;
func_hv* equal_eqnfunc = nullptr;
func_hv* not_equal_eqnfunc = nullptr;
func_hv* if_eqnfunc = nullptr;
func_hv* _not_eqnfunc = nullptr;
func_hv* _find0_eqnfunc = nullptr;
func_hv* _discretize_eqnfunc = nullptr;
func_hv* select0_eqnfunc = nullptr;
func_hv* _select0_eqnfunc = nullptr;
func_hv* _levels_eqnfunc = nullptr;
func_hv* select1_eqnfunc = nullptr;
func_hv* AsState_eqnfunc = nullptr;

namespace {

// Short names keep the table below readable; in each row the result type comes first, then the
// argument types.
constexpr EqnTypeEN BOOL = BOOLEAN_ETYPE, INT = INTEGER_ETYPE, REAL = REAL_ETYPE, NUM = NUMERIC_ETYPE,
                    ANY = ANY_ETYPE, STATE = STATE_ETYPE;

}  // namespace

func_hv* NewBuiltinFunc_hv(const char* name, int count, EqnTypeEN result) {
    ASSERT_hv(GlobalEqnContext_hv != nullptr);
    char* copy = NewStrCopy_hv(name);
    func_hv* f;
    // The name copy belongs to this function until the constructor returns; from then on the
    // record answers for it, so the later handler deletes only f.
    try {
        f = new func_hv(copy, count, GlobalEqnContext_hv);
    } catch (...) {
        delete[] copy;
        throw;
    }
    // Marks the body as a native routine; the caller must still set body.fixed or body.var to
    // match count.
    f->bodyIsTree = 0;
    f->result.type = result;
    try {
        GlobalEqnContext_hv->functions.add(f);
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

namespace {

// Variable arity: the type of the first argument and of every further one.
func_hv* addfunc(const char* name, EqnVarBody_hv body, EqnTypeEN result, EqnTypeEN first, EqnTypeEN rest) {
    // The signature of the routine picks between this overload and the two-argument one:
    // atan2_fcn, without a count, gets arity 2, while argmin0_fcn, which takes one, gets -1.
    // Changing a routine's signature therefore changes its arity here without an error.
    func_hv* f = NewBuiltinFunc_hv(name, -1, result);
    f->body.var = body;
    f->formals[0].type = first;
    f->formals[1].type = rest;
    return f;
}

func_hv* addfunc(const char* name, EqnFixedBody_hv body, EqnTypeEN result, EqnTypeEN arg) {
    func_hv* f = NewBuiltinFunc_hv(name, 1, result);
    f->body.fixed = body;
    f->formals[0].type = arg;
    return f;
}

func_hv* addfunc(const char* name, EqnFixedBody_hv body, EqnTypeEN result, EqnTypeEN arg1, EqnTypeEN arg2) {
    func_hv* f = NewBuiltinFunc_hv(name, 2, result);
    f->body.fixed = body;
    f->formals[0].type = arg1;
    f->formals[1].type = arg2;
    return f;
}

// Three arguments: one type for the first, one for the second and third.
func_hv* addfunc3(const char* name, EqnFixedBody_hv body, EqnTypeEN result, EqnTypeEN arg1, EqnTypeEN arg23) {
    // Needs its own name because five arguments with a fixed body already mean a two-argument
    // function.
    func_hv* f = NewBuiltinFunc_hv(name, 3, result);
    f->body.fixed = body;
    f->formals[0].type = arg1;
    f->formals[1].type = f->formals[2].type = arg23;
    return f;
}

// Makes f an operator.
func_hv* Oper(func_hv* f, const char* symbol, int precedence, bool leftAssoc = true, bool assoc = false,
              int lazy = 0) {
    // f is already in the context at this point, so only its fields are filled in.
    f->symbol = NewStrCopy_hv(symbol);
    f->precedence = precedence;
    f->leftAssoc = leftAssoc;
    f->assoc = assoc;
    f->lazy = lazy;
    return f;
}

}  // namespace

void InitBuiltinEqnFuncs_hv() {
    // Operators, tightest binding last.  Unary and binary minus share "-"
    // and are told apart by the number of operands.
    Oper(addfunc("neg", neg_fcn, NUM, NUM), "-", 2000);
    not_eqnfunc = Oper(addfunc("not", not_fcn, BOOL, BOOL), "!", 2000);
    equal_eqnfunc = Oper(addfunc("equal", equal_fcn, BOOL, ANY, ANY), "==", 1200);
    not_equal_eqnfunc = Oper(addfunc("not_equal", not_equal_fcn, BOOL, ANY, ANY), "!=", 1200);
    Oper(addfunc("less", less_fcn, BOOL, NUM, NUM), "<", 1300);
    Oper(addfunc("greater", greater_fcn, BOOL, NUM, NUM), ">", 1300);
    Oper(addfunc("less_eq", less_eq_fcn, BOOL, NUM, NUM), "<=", 1300);
    Oper(addfunc("greater_eq", greater_eq_fcn, BOOL, NUM, NUM), ">=", 1300);
    Oper(addfunc("approx_eq", approx_eq_fcn, BOOL, REAL, REAL), "~=", 1300);
    // The assoc flag goes only with variable-arity bodies: plus_fcn can sum any number of terms,
    // but minus_fcn reads exactly two, and regrouping a - b - c would change its value.
    Oper(addfunc("plus", plus_fcn, NUM, NUM, NUM), "+", 1500, true, true);
    Oper(addfunc("minus", minus_fcn, NUM, NUM, NUM), "-", 1500);
    Oper(addfunc("mult", mult_fcn, NUM, NUM, NUM), "*", 1600, true, true);
    Oper(addfunc("div", div_fcn, REAL, REAL, REAL), "/", 1600);
    // The two differ for negative operands: -7 %% 3 is 2, with the divisor's sign, while -7 % 3 is
    // -1, with the dividend's.
    Oper(addfunc("mod", mod_fcn, INT, INT, INT), "%%", 1600);
    Oper(addfunc("rem", rem_fcn, INT, INT, INT), "%", 1600);
    // Groups from the right: 2 ^ 3 ^ 2 is 2 ^ 9 = 512, not 8 ^ 2 = 64.
    Oper(addfunc("power", power_fcn, NUM, NUM, NUM), "^", 1700, false);
    // pow is written only as a call: no symbol, precedence 0.
    addfunc("pow", power_fcn, NUM, NUM, NUM)->leftAssoc = false;
    Oper(addfunc("and", and_fcn, BOOL, BOOL, BOOL), "&&", 900, true, true, LAZY_AND);
    Oper(addfunc("or", or_fcn, BOOL, BOOL, BOOL), "||", 800, true, true, LAZY_OR);
    // Right grouping makes a ? b : c ? d : e read as a ? b : (c ? d : e).
    if_eqnfunc = Oper(addfunc3("if", if_fcn, ANY, BOOL, ANY), "?", 700, false, false, LAZY_IF);
    if_eqnfunc->symbol2 = NewStrCopy_hv(":");

    // Plain functions.
    _not_eqnfunc = addfunc("_not", not_fcn, BOOL, BOOL);
    addfunc("sqrt", sqrt_fcn, REAL, REAL);
    addfunc("exp", exp_fcn, REAL, REAL);
    addfunc("log", log_fcn, REAL, REAL);
    addfunc("log2", log2_fcn, REAL, REAL);
    addfunc("log10", log10_fcn, REAL, REAL);
    addfunc("sin", sin_fcn, REAL, REAL);
    addfunc("cos", cos_fcn, REAL, REAL);
    addfunc("tan", tan_fcn, REAL, REAL);
    addfunc("asin", asin_fcn, REAL, REAL);
    addfunc("acos", acos_fcn, REAL, REAL);
    addfunc("atan", atan_fcn, REAL, REAL);
    addfunc("atan2", atan2_fcn, REAL, REAL, REAL);
    addfunc("sinh", sinh_fcn, REAL, REAL);
    addfunc("cosh", cosh_fcn, REAL, REAL);
    addfunc("tanh", tanh_fcn, REAL, REAL);
    addfunc("ceil", ceil_fcn, INT, REAL);
    addfunc("ceiling", ceil_fcn, INT, REAL);
    addfunc("floor", floor_fcn, INT, REAL);
    addfunc("frac", frac_fcn, REAL, REAL);
    addfunc("integer", integer_fcn, INT, REAL);
    addfunc("min", min_fcn, NUM, NUM, NUM)->assoc = true;
    addfunc("max", max_fcn, NUM, NUM, NUM)->assoc = true;
    addfunc("argmin0", argmin0_fcn, INT, REAL, REAL);
    addfunc("argmin1", argmin1_fcn, INT, REAL, REAL);
    addfunc("argmax0", argmax0_fcn, INT, REAL, REAL);
    addfunc("argmax1", argmax1_fcn, INT, REAL, REAL);
    addfunc("nearest0", nearest0_fcn, INT, NUM, NUM);
    addfunc("nearest1", nearest1_fcn, INT, NUM, NUM);
    // Unlike nearest0, gives the bad value when even the nearest entry does not match within the
    // tolerance.
    _find0_eqnfunc = addfunc("_find0", find0_fcn, INT, NUM, NUM);
    addfunc("member", member_fcn, BOOL, ANY, ANY)->lazy = LAZY_MEMBER;
    addfunc("discretize", discretize_fcn, INT, NUM, NUM);
    _discretize_eqnfunc = addfunc("_discretize", discretize_fcn, INT, NUM, NUM);
    // Three records share one body so that trees can tell them apart by pointer. The index counts
    // from 0 after itself: select0(2, a, b, c) gives c, where select1 gives b.
    select0_eqnfunc = addfunc("select0", select0_fcn, ANY, INT, ANY);
    _select0_eqnfunc = addfunc("_select0", select0_fcn, ANY, INT, ANY);
    _levels_eqnfunc = addfunc("_levels", select0_fcn, ANY, INT, ANY);
    select1_eqnfunc = addfunc("select1", select1_fcn, ANY, INT, ANY);
    select0_eqnfunc->lazy = _select0_eqnfunc->lazy = _levels_eqnfunc->lazy = LAZY_SELECT0;
    select1_eqnfunc->lazy = LAZY_SELECT1;
    addfunc("avg", avg_fcn, NUM, NUM, NUM);
    addfunc("mag", mag_fcn, NUM, NUM, NUM);
    // The argument orders differ though the types don't show it: clip takes lo, hi, x, but rect
    // takes x, lo, hi.
    addfunc3("clip", clip_fcn, NUM, NUM, NUM);
    addfunc3("rect", rect_fcn, NUM, NUM, NUM);
    AsState_eqnfunc = addfunc("AsState", AsState_fcn, STATE, NUM);
    addfunc("increasing", increasing_fcn, BOOL, REAL, REAL);
    addfunc("increasing_eq", increasing_eq_fcn, BOOL, REAL, REAL);
    addfunc("nondecreasing", increasing_eq_fcn, BOOL, REAL, REAL);
    // The first argument is the tolerance for comparing the other two.
    addfunc3("eqnear", eqnear_fcn, BOOL, REAL, REAL);
    // The step comes first: roundto(5, 12) is 5 * floor(14.5 / 5) = 10.
    addfunc("roundto", roundto_fcn, REAL, REAL, REAL);
    addfunc("round", round_fcn, INT, REAL);
    addfunc("sign", sign_fcn, INT, REAL);
    addfunc("abs", abs_fcn, NUM, NUM);
    // Has no lazy code, since every argument can flip the parity.
    addfunc("xor", xor_fcn, BOOL, BOOL, BOOL)->assoc = true;
    addfunc("factorial", factorial_fcn, INT, INT);
    addfunc("logfactorial", logfactorial_fcn, REAL, INT);
    addfunc("gamma", gamma_fcn, REAL, REAL);
    addfunc("loggamma", loggamma_fcn, REAL, REAL);
    addfunc("beta", beta_fcn, REAL, REAL, REAL);
    addfunc("erf", erf_fcn, REAL, REAL);
    addfunc("erfc", erfc_fcn, REAL, REAL);
    addfunc("logit", logit_fcn, REAL, REAL);
    addfunc("logistic", logistic_fcn, REAL, REAL);
    addfunc("binomial", binomial_fcn, INT, INT, INT);
    addfunc("multinomial", multinomial_fcn, INT, INT, INT);
    // Not the same as xor: three true arguments give 0 here but 1 there.
    addfunc("ExactlyOneTrue", ExactlyOneTrue_fcn, BOOL, BOOL, BOOL);
    addfunc("NumberTrue", NumberTrue_fcn, INT, BOOL, BOOL);
    addfunc("AllUnique", AllUnique_fcn, BOOL, ANY, ANY);
}

// The result is a literal or points into f->name, so the caller must not free it or use it after f
// is gone.
const char* PublicFuncName_hv(const func_hv* f) {
    if (!f || !f->name) return "";
    // These two come before the general rule because dropping the underscore would give "levels"
    // and "find0", which are not registered names.
    if (f == _levels_eqnfunc) return "select0";
    if (f == _find0_eqnfunc) return "nearest0";
    // "_discretize" becomes "discretize"; a name that is only "_" is kept, so the result isn't
    // empty.
    return f->name[0] == '_' && f->name[1] ? f->name + 1 : f->name;
}
