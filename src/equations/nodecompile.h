// Node equations kept compiled: the argument reordering between a node's
// inputs and its compiled function, refreshing and invalidating compiled
// equations, constant nodes as named constants of their net, the parents'
// values handed to an equation, and the rewriting of equation texts when
// nodes are renamed or copied.  The relation's own members (compileEqn,
// getEqnCompiled, makeArgReordering) are defined in nodecompile.cpp.
#pragma once
#include <cstdint>

struct rept_hv;
class BndList_bn;
struct Bnet_bn;
struct Bnode_bn;
template <class T>
class vec_hv;

// The values of the inputs (parents in link order, then the node) moved
// into the compiled function's argument order: `in` itself without a
// reordering, else `scratch` sized to `count`.  Argument slots no input maps
// to keep what the scratch vector held.
const double* ReorderArgs_hv(const double* in, const int* order, int count, vec_hv<double>& scratch);

// Discards and compiles one node's equation again: the no-action report
// without text, else the compile report (an error shown once).
rept_hv* RefreshEqn(Bnode_bn& node);
// RefreshEqn over a list, in order: the first report of error severity (the
// okay report when none), stopping at once on a user-halted report.
rept_hv* RefreshEqns(const BndList_bn& nodes);

// After a change to the node's states, levels or discreteness: its
// calculated values are retracted (from it downwards) and the compiled
// equations of the node and its children are dropped.
void InvalidateCompiledEqnsAndCalcval(Bnode_bn& node);

// Publishes each constant node of the net as a named constant of the net's
// equation context (shadowing a built-in of the same name for this net
// only), once until the net's flag is cleared.
void RegisterConstNodes(Bnet_bn& net);

// `out` (cleared; may be `in`) gets the nodes of `in` that have equation
// text, or a compiled equation when `requireCompiled`; constant nodes only
// when `includeConst`.
void GetNodesWithEqns(BndList_bn& out, const BndList_bn& in, bool includeConst, bool requireCompiled);

// The parents' calculated values, one per parent (a discrete parent's state
// as a real): false at the first parent without a value.
bool GetPredValsForEqnChecked(const Bnode_bn& node, vec_hv<double>& out);
// The parents' drawn values (the scratch state and real): a discrete parent
// without a drawn state gets it from its drawn real, and keeps it.  0, or -3
// when no state can be found (error -3417 made when `prefix` is given).
int GetPredValsForEqn(Bnode_bn& node, vec_hv<double>& out, const char* prefix);

// Rewriting equation texts.  Each parses the equation with name spans and
// replaces only the names that stand for the node concerned; an equation
// that does not parse is left as it is, with a warning (-2614, -2782, -3383).
// The texts written by the two rename functions are recorded for undo.
rept_hv* AdjustEqnsForNameChange(Bnode_bn& node, const char* newName);
rept_hv* AdjustEqnForParentNameChange(Bnode_bn& child, const Bnode_bn& parent, const char* newName);
rept_hv* AdjustEqnsForDupNode(const Bnode_bn& source, Bnode_bn& copy);

// Start-up: lets node renames and copies reach the rewriting above, and
// net compilation the refreshing, and deterministic updating the
// evaluation of equations.
void RegisterEquationEdits_hv();
