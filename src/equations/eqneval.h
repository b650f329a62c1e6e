// Printing expression trees back as equation text, and computing their
// values.
#pragma once
#include "model/exprn.h"

struct rept_hv;
class strin_hv;

// Appends the tree as equation text.  `vars` (n entries) names the tree's
// variables by index; `enclosing` is the function of the operator
// application that holds this node (null at the top and inside the
// arguments of a call), and `firstArg` whether the node is its first
// argument.  A null tree appends nothing.
void PrintExprn(strin_hv& out, const exprn_hv* tree, const EqnVar_hv* vars, int n, const EqnConx_hv* context,
                const func_hv* enclosing = nullptr, bool firstArg = false);
// A user function or a node's deterministic equation: name (a, b) = body.
void PrintFunc(strin_hv& out, const func_hv& f, const EqnConx_hv* context);

// The tree's value for the given values of its variables (one per variable
// of its list: a real, or a state index for a discrete variable) into
// *result: the okay report (null), or the last error made while computing
// it (-2354 for a function whose value went bad, -2280 for a constant
// without a value), with *result BadDbl_hv.  Safe to call from several
// threads at once on the same tree.
rept_hv* eval_num_eqn(const exprn_hv* tree, const EqnConx_hv* context, const double* values, double* result);
