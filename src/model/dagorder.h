// Connected groups and parents-first order of a net's node list, and the
// related checks: directed cycles, undirected loops, whether a list is in
// parents-first order, whether a list is closed under links.
//
// Time-delay links join time slices: the ordering and the default cycle
// count skip them, so a net whose only cycles pass through delay links
// still counts as acyclic here.
#pragma once

class BndList_bn;
struct Bnet_bn;
struct Bnode_bn;
template <class T> class vec_hv;

// The entry of a net's statistics that holds the cycle count of the last
// ordering.
inline constexpr int STATS_CYCLES_bn = 0;

// Regroups the net's node list by connected group and records the groups'
// end positions (nothing when the order state is 1 or 2, whose groups stand
// as recorded); order state 0 after.
void GroupSubconnected(Bnet_bn& net);
// Puts each connected group into parents-first order when the order state
// is 0; records the cycle count, sets the state to 2 (no cycles) or 1, and
// renumbers the nodes.  Relies on GroupSubconnected having run since the
// last structural change.
void IntoDagOrder(Bnet_bn& net);
// `out` = the nodes regrouped by connected group (breadth-first from each
// group's first node, parents before children); `ends` = each group's end
// position.  `nodes` must hold every neighbour of its nodes.
void GroupConnected(BndList_bn& out, vec_hv<int>& ends, const BndList_bn& nodes);
// Writes the nodes of `nds` into `new_nds` in parents-first order (paths
// through outside nodes respected); returns the number of cycle-closing
// links met.  The two lists must differ.
int SortDagOrder(BndList_bn& new_nds, const BndList_bn& nds);
// Whether every node of the list comes after its parents in it, but for a
// parent on a directed cycle with it (delay links aside, as the ordering
// skips them): what IntoDagOrder makes of a net with cycles, so that such an
// order can be kept as it stands.
bool IsInDagOrderButCycles(const BndList_bn& nodes);
// When the net's node list already has every connected group together and
// every node after its parents (a net with directed cycles: but for parents
// on a cycle with their child, as IntoDagOrder leaves them), keeps it as it
// stands: records the groups and the cycle count as the ordering would and
// sets the order state to 2 (or 1).  Grouping starts afresh from each
// group's first node and would move the nodes of a list in that order.
// False, with nothing changed, when the list must be ordered.
bool KeepOrderAsItStands(Bnet_bn& net);
// The number of cycle-closing links among the ancestors of the nodes;
// delay links are followed only with `withdelays`.  With `stopatfirst` the
// first one ends the search and names its child and parent (when given).
int FindNumCycles(const BndList_bn& nodes, bool withdelays, bool stopatfirst, Bnode_bn** child,
                  Bnode_bn** parent);
// The number of independent undirected loops in the part of the net
// connected to the nodes.
int FindNumLoops(const BndList_bn& nodes);
// -1 when no node is an ancestor (through undelayed links) of, or the same
// as, an earlier node; else the position of the first node that is.
int IsInDagOrder(const BndList_bn& nodes);
// Whether no node has a parent at its own position or later in the list.
bool IsInWeakDagOrder(const BndList_bn& nodes);
// The first parent or child of a listed node that is not listed; null when
// none.  The labels of the list's nodes are left as they were.
Bnode_bn* FindMissingConnected(const BndList_bn& nodes);
inline bool ContainsAllConnected(const BndList_bn& nodes) { return FindMissingConnected(nodes) == nullptr; }
