// The search for an elimination order of a net's compiled nodes.
#pragma once
#include "model/bnodes.h"

class rept_hv;
struct RandGen_hv;

// The greedy search: at each step the node of the current decision phase
// whose family (the node with its neighbours not yet eliminated) has the
// smallest state space; a node whose family lies inside a clique already
// met costs nothing.  Writes the order and its total cost.
rept_hv* Heuristic_Search_Elim_Order(BndList_bn& order, double* totalCost, const BndList_bn& nodes);
// The total size of the cliques that eliminating in `order` makes.
double EvalElimOrder(const BndList_bn& order);
// The randomized search: a population of up to 40 orders (the net's own or
// the greedy one first) improved by moving one node at a time; at most n!
// tries for n <= 100 nodes, else until the thread is asked to halt.  Each
// better order found shows the memory and time its tree would need on the
// console.  Abort_rept_hv when asked to halt before starting.
rept_hv* Stochastic_Search_Elim_Order(BndList_bn& order, const BndList_bn& nodes, RandGen_hv& gen);
// The order for compiling `nodes` (a copy for fewer than two nodes): the
// randomized search with `optimize`, else the greedy one.
BndList_bn SearchForElimOrder(const BndList_bn& nodes, bool optimize);
