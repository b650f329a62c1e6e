// The search for an elimination order of a net's compiled nodes.
#pragma once
#include "model/bnodes.h"

struct rept_hv;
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
// Other greedy rules (fewest fill-in edges, fewest fill-in cells, smallest
// family) with near-ties spread by a generator of fixed seed, run on the
// moral graph of `nodes` while their work stays within a bound that grows
// with the total clique size of `order` (at most ElimOrderSearchMaxWork
// steps, ElimOrderSearchMaxRuns runs).  When one finds an order of smaller
// total clique size, `order` becomes it, its size goes to `cost` (when
// given) and the result is true; otherwise nothing changes.  Decision
// phases are kept as the greedy search keeps them.  A halt request or
// memory exhaustion of the thread ends the search early with the best
// order found so far.
bool ImproveElimOrder(BndList_bn& order, double* cost, const BndList_bn& nodes);
inline constexpr double ElimOrderImproveAbove = 1e5;
inline constexpr double ElimOrderSearchMaxWork = 3e8;
inline constexpr int ElimOrderSearchMaxRuns = 1000;
inline constexpr int ElimOrderSearchMaxMoves = 20000;
inline constexpr int ElimOrderSearchStallRuns = 90;      // runs without a better order before giving up
inline constexpr int ElimOrderSearchStallMoves = 1000;   // moves likewise (at least 4 per node)
inline constexpr int ElimOrderSearchMaxNodes = 20000;   // the simulation keeps an n-by-n bit matrix
// The order for compiling `nodes` (a copy for fewer than two nodes): the
// randomized search with `optimize`, else the greedy one, improved by
// ImproveElimOrder when its total clique size exceeds ElimOrderImproveAbove.
BndList_bn SearchForElimOrder(const BndList_bn& nodes, bool optimize);
