// The search for an elimination order of a net's compiled nodes.
#pragma once
#include "model/bnodes.h"

class rept_hv;

// The greedy search: at each step the node of the current decision phase
// whose family (the node with its neighbours not yet eliminated) has the
// smallest state space; a node whose family lies inside a clique already
// met costs nothing.  Writes the order and its total cost.
rept_hv* Heuristic_Search_Elim_Order(BndList_bn& order, double* totalCost, const BndList_bn& nodes);
// The order for compiling `nodes` (a copy for fewer than two nodes).
BndList_bn SearchForElimOrder(const BndList_bn& nodes, bool optimize);
