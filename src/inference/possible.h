// Whether the findings of a net can occur at all, worked out without a
// junction tree: the nodes' tables and findings are read as exact
// inference reads them, only as whether each entry is above 0, and the
// variables are summed out (as "or") one by one.  Samplers that draw only
// part of a net use it to tell findings that can't occur elsewhere.
#pragma once
#include <functional>
#include <vector>

struct Bnet_bn;
struct Bnode_bn;
struct rept_hv;

// For a node defined by an equation alone: whether each of its states can
// occur under each configuration of its parents (the parents' states in
// the order of its parents, then the node's own state, the last fastest),
// in `cells`.  1 when given, 0 when it can't be known, -3 when working it
// out made an error report.
using EqnSupportFn = std::function<int(Bnode_bn& node, std::vector<char>& cells)>;

// 1 when some configuration of the net agrees with every finding and has
// probability above 0 (however small), 0 when none does, -1 when that
// can't be told: the answer would need a table of more than `maxCells`
// cells, or a node whose table is not known (one defined by an equation
// alone, without `eqn` or where it can't tell) would have to be read as
// giving every state.  Such a node can't make findings possible that are
// shown impossible without it, so 0 stays a proof.  -3 when `eqn` made an
// error report.
int FindingsCanOccur(Bnet_bn& net, double maxCells, const EqnSupportFn* eqn = nullptr);

// The error that belief updating gives when the findings (or, without
// findings, the tables alone) leave a total of 0: number -2078 or -2378.
rept_hv* InconsistentFindings(Bnet_bn* net, int number);
