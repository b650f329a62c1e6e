// The built-in functions and operators of the equation language and its
// probability distributions, added to the root context at start-up.
#pragma once
#include <cstdint>

struct func_hv;
enum EqnTypeEN : int32_t;

// Adds every built-in function and operator to GlobalEqnContext_hv, in the
// order of the language's table (the operators first).
void InitBuiltinEqnFuncs_hv();
// Adds every probability distribution to GlobalEqnContext_hv, after the
// built-in functions and the constants.
void InitProbFuncs_hv();

// A new record of the root context for a native body (count as for
// func_hv: -1 for variable arity), with its result type and every argument
// real, appended to the context's functions.  The caller sets the body.
func_hv* NewBuiltinFunc_hv(const char* name, int count, EqnTypeEN result);

// Records of the root context that the parser, the evaluator, the rewrites
// and the table makers recognise in trees.  Set at start-up; they belong to
// the root context and go with it at close.
extern func_hv* not_eqnfunc;
extern func_hv* equal_eqnfunc;
extern func_hv* not_equal_eqnfunc;
extern func_hv* if_eqnfunc;
extern func_hv* _not_eqnfunc;
extern func_hv* _find0_eqnfunc;
extern func_hv* _discretize_eqnfunc;
extern func_hv* select0_eqnfunc;
extern func_hv* _select0_eqnfunc;
extern func_hv* _levels_eqnfunc;
extern func_hv* select1_eqnfunc;
extern func_hv* AsState_eqnfunc;
extern func_hv* _BernoulliDist_eqnfunc;
extern func_hv* MultinomialDist_eqnfunc;
extern func_hv* NoisyOrMultiDist_eqnfunc;
extern func_hv* NoisyOrDist_eqnfunc;
extern func_hv* NoisyAndDist_eqnfunc;
extern func_hv* NoisyMaxTableDist_eqnfunc;
extern func_hv* NoisySumTableDist_eqnfunc;
// The name a message shows for f: a hidden function the reader adds
// (_find0, _discretize, _select0, _not, _BernoulliDist ...) is shown by the
// name of the public function it stands for, without its underscore.
const char* PublicFuncName_hv(const func_hv* f);

// Evaluator codes of the lazy built-ins: which arguments are computed.
enum : int {
    LAZY_AND = 1,       // in order, up to the first that is 0
    LAZY_OR = 2,        // in order, up to the first that is true
    LAZY_IF = 3,        // the condition, then the branch it selects
    LAZY_SELECT0 = 4,   // the index i, then argument i + 1
    LAZY_SELECT1 = 5,   // the index i, then argument i
    LAZY_MEMBER = 9     // the first, then the others up to an exact match
};
