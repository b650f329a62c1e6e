// Traversal labels and the walks every graph query is built from, ancestor
// tests, delay links, and per-node scratch fields (positions, states).
//
// A walk draws a fresh label, stamps each node it reaches with it in
// `klabel`, and takes a node already carrying it as visited; labels are
// never cleared.  Fresh labels never take the small values 2, 3 and 7, so
// a stop label of 3 never stops a walk and 2 and 7 serve as fixed marks.
#pragma once
#include <cstdint>

#include "foundation/HashTable.h"
#include "foundation/vect.h"

struct Bnode_bn;
struct Bnet_bn;
class BndList_bn;
class Bnodes_bn;
class Varbl_bn;
class BnLinkSpecList_bn;

// A fresh label for work on a list: from the net of its first non-null node
// when that node has one, else from the process-wide counter.
int64_t NewKlabel(const BndList_bn& list);
// The same for one node (null: process-wide).
int64_t NewKlabel(const Bnode_bn* node);

// Saves the labels of a list's nodes and writes them back on restore() or
// when it goes out of scope.  The list itself is watched, not copied; its
// length must not change meanwhile (a failed internal check otherwise).
class LabelSaver_bn {
public:
    explicit LabelSaver_bn(const BndList_bn& list);
    LabelSaver_bn(const BndList_bn& list, bool nullok);
    ~LabelSaver_bn();
    LabelSaver_bn(const LabelSaver_bn&) = delete;
    LabelSaver_bn& operator=(const LabelSaver_bn&) = delete;
    void restore();

private:
    const BndList_bn& nodes;
    vec_hv<int64_t> labels;   // one per entry, 0 for a null entry
    bool restored = false;
};

// ---- List-growing walks ------------------------------------------------------------------
// Each takes the start nodes in `list`, changes the list in place, stamps
// reached nodes with `label`, and stops early at a node carrying `stop`.
//
// Breadth-first (AddAncestorsBFS, AddDescendentsBFS, CollectConnected): the
// list ends as the start nodes then every reached node once, in the order
// reached; `fromnd` (and for ancestors `fromlink`, the position of the node
// among `fromnd`'s parents) names the link by which each was first reached.
// A start node carrying `stop` cuts the list after the first such; a reached
// one ends the walk as the list's last node, keeping its old label.
//
// Depth-first (LabelAncestors, LabelSyncAncestors, LabelSyncDescendents):
// the list is the stack and ends empty, or ending with the node that
// carried `stop` (a start node carrying it: the last such).  They return
// the label.  The Sync walks stay within one time slice: they do not cross
// time-delay links.
typedef int64_t (*NodeWalk_bn)(BndList_bn& list, int64_t label, int64_t stop);

int64_t AddAncestorsBFS(BndList_bn& list, int64_t label, int64_t stop);
int64_t AddDescendentsBFS(BndList_bn& list, int64_t label, int64_t stop);
int64_t CollectConnected(BndList_bn& list, int64_t label, int64_t stop);
int64_t LabelAncestors(BndList_bn& list, int64_t label, int64_t stop);
int64_t LabelSyncAncestors(BndList_bn& list, int64_t label, int64_t stop);
int64_t LabelSyncDescendents(BndList_bn& list, int64_t label, int64_t stop);

// Runs the walk from one node; the last node of the list afterwards, or null
// when it ended empty (for a depth-first walk: the node carrying `stop`).
Bnode_bn* OneOrigin(NodeWalk_bn walk, Bnode_bn* node, int64_t label, int64_t stop);

// Breadth-first ancestor walks with a filter, no stop label and `fromnd`
// untouched: a parent is taken (appended and stamped) only when accepted;
// a refused one is asked again when met through another link.
typedef bool (*AcceptPred_bn)(Bnode_bn* parent, void* arg);
typedef bool (*AcceptLink_bn)(Bnode_bn* child, int link, void* arg);
void AddAncestorsBFS1(BndList_bn& list, int64_t label, AcceptPred_bn accept, void* arg);
void AddAncestorsBFS2(BndList_bn& list, int64_t label, AcceptLink_bn accept, void* arg);

// Append, once each, the children (parents) of the nodes of `nodes`.  Nodes
// already in `list` are not consulted; a node of `nodes` is appended when it
// is a child (parent) of another.
void AddSuccs(BndList_bn& list, const BndList_bn& nodes);
void AddPreds(BndList_bn& list, const BndList_bn& nodes);
// Append, once each, the child (parent) nodes of the links.
void AddSuccs(BndList_bn& list, const BnLinkSpecList_bn& links);
void AddPreds(BndList_bn& list, const BnLinkSpecList_bn& links);

// ---- Ancestor queries --------------------------------------------------------------------

// Whether a is b or an ancestor of b.
bool IsAncestorNode(Bnode_bn* a, Bnode_bn* b);
// Whether a reaches b by a directed path other than a single link a -> b.
bool IsNondirectAncestor(Bnode_bn* a, Bnode_bn* b);
// The first target met among the ancestors of the origins (origins
// included), or null; `out` (may be null) receives the origin whose
// ancestors held it (left alone when the target is an origin; null when
// there is no result).
Bnode_bn* AncestorNode3(const BndList_bn& targets, const BndList_bn& origins, Bnode_bn** out);
// A decision node of the node's net, ancestor of the node, without a state
// finding; null when none (or the node has no net).
Bnode_bn* FindUndecidedAncestor(Bnode_bn* node);
// Fills `out` with the nodes carrying `key` reachable from the list's nodes
// through parents carrying `key`, parents first; returns the number of
// links found closing a cycle.
int SortedAncestors(const BndList_bn& list, Bnodes_bn& out, int64_t key);

// ---- Time-delay links --------------------------------------------------------------------

// Whether link j of the node carries a delay in some dimension (a NaN
// delay counts as one).
bool IsDelayLink(const Bnode_bn& node, int j);
// The distinct parents linked to the list's nodes by a delay in dimension
// `dim` (a NaN delay counts).
BndList_bn DelayedPreds(const BndList_bn& list, int dim);
// The smallest total delay in dimension `dim` of a directed cycle through
// the node; infinity when there is none.  Links whose delay is NaN or
// negative are not followed (their sum means nothing).
double FastestDelayedCycle(Bnode_bn* node, int dim);

// ---- Scratch fields ----------------------------------------------------------------------

// Sets each node's index67 to its position in the list.
void Index67Nodes(const BndList_bn& list);
// Sets each node's working index to its position in the net's node list.
void IndexNodes(Bnet_bn& net);
// The same nodes placed at the positions given by their index67 (each must
// lie within the list's length: a failed internal check otherwise).
BndList_bn ListNodesIndex67(const BndList_bn& nodes);
// The number of nodes whose state39 is not negative.
int NumState39Nodes(const BndList_bn& list);
// Copies the scene's state of each variable it holds into the state39 of
// the variable's node (of the listed variables, or of every one it holds).
void Set39FromScene(const HashTable5<const Varbl_bn*, int>& scene, const vect_hv<Varbl_bn*>& vars);
void Set39FromScene(const HashTable5<const Varbl_bn*, int>& scene);
// Converts value i into a state of node i's variable, into states[i]; a
// value that gives no state (nor undefined or impossible) stores -3 and
// makes the result -3; else 0.
int ValsToStates(const double* values, const BndList_bn& list, int* states);

// For each position i of `from`, writes into map[i] the position in `to` of
// node i of `from`, or -1 when `to` lacks it.  The k-th occurrence of a node
// in `from` pairs with its k-th occurrence in `to` (further ones get -1); a
// node that `to` holds once maps every occurrence to that position, except
// that a one-node `to` is matched once.
void MakeReorder(const BndList_bn& from, const BndList_bn& to, int* map);
void MakeReorder(Bnode_bn* const* from, int numfrom, Bnode_bn* const* to, int numto, int* map);
