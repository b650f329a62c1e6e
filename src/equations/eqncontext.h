// The equation services the net model uses: the printed form of an
// expression and the freeing of a node's compiled equation and sampling
// bounds (expression trees and equation contexts are in model/exprn.h).
// The model reaches them through the hooks of model/eqnhooks.h.
#pragma once
#include "model/exprn.h"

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

// Fills the model's equation hooks (model/eqnhooks.h) with the services
// above; called once at start-up.
void RegisterEquationModelHooks_hv();
