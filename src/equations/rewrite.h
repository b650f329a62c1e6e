// Rewriting expression trees in place: wrapping a variable in one of the
// hidden conversion functions of the root context and unwrapping it again,
// negating a boolean, and merging nested calls of associative functions.
// (The per-link arrays of a node's link delays and persistence are
// normalised by model/exprn.h.)
//
// A wrapper takes over the tree passed in as its first argument and returns
// the new application; when it fails while it is being built it frees
// itself and the tree stays with the caller.
#pragma once
#include "model/exprn.h"

// _discretize(e, t0, ..., tn-1).
exprn_hv* Make_Discretize_Eqn(exprn_hv* eqn, const double* thresholds, int n);
// _levels(v, l0, ..., ln-1); v must be a variable node (internal error
// otherwise).
exprn_hv* Make_Levels_Eqn(exprn_hv* eqn, const double* levels, int n);
// _find0(e, l0, ..., ln-1): a computed level back to the index of its level.
exprn_hv* Make_Level_To_State_Eqn(exprn_hv* eqn, const double* levels, int n);
// _select0(e, m0, ..., mn-1): one variable's states onto another's.
exprn_hv* Make_Mapping_Eqn(exprn_hv* eqn, const int* map, int n);
// _not(e).
exprn_hv* Make_Priv_Negated_Eqn(exprn_hv* eqn);
// _BernoulliDist(v, e), with v the variable `index`, as _not(v) when
// `negate` is set.
exprn_hv* Make_Bernoullied_Eqn(exprn_hv* eqn, int index, bool negate);

// A _levels application becomes the variable inside it; anything else is
// left alone.
void undo_make_levels_eqn(exprn_hv** eqnv);
// The same for _levels and _discretize applications.
void RepnsVarToJustVar(exprn_hv** eqnv);
// The application becomes its first argument; the rest is deleted.  It
// must be an application (internal error otherwise).
void RemoveOuterFuncCall(exprn_hv** eqnv);

// Merges nested calls of associative variable-arity functions into one
// call, depth first; the number of merges.
int AssocFlattenEqn(exprn_hv* eqn);
