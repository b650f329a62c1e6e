// The equation services the net model uses: expression trees and equation
// contexts (exprn.h), the printed form of an expression, the memory an
// expression holds, and the compiled equation of a node.
#pragma once
#include "equations/exprn.h"

// Sampling bounds cached for a node's equation.
struct ProbBound;
void DeleteProbBound_hv(ProbBound* bound);
// The compiled equation of a node; deleting null does nothing.
struct ProbFunc_hv;
void DeleteProbFunc_hv(ProbFunc_hv* compiled);

// The expression printed into a new string (delete[]); an empty string for
// null.  The tree must hold no variables (see eqneval.h for printing with
// a variable list).
char* ToNewString(const exprn_hv* e, const EqnConx_hv* context);
// Memory held by an expression; 0 for null.
int64_t ExprnMemUsed(const exprn_hv* e);
