// Small questions asked of node lists and nodes: findings, kinds, tables,
// state and parent counts, time-delay links, positions among parents.
//
// Finding classes: a state finding has a state that is not negative; a real
// finding a real value other than the undefined one (a NaN counts); a
// likelihood finding a likelihood vector.  Positive evidence is a state or
// a real finding.  Filters append to `out` in the order of `nodes`.
#pragma once
#include "model/bnode.h"

bool HasStateFinding(const Bnode_bn& node);
bool HasRealFinding(const Bnode_bn& node);
bool HasLikeliFindingNode(const Bnode_bn& node);
bool HasPosEvid(const Bnode_bn& node);
bool HasAnyFinding(const Bnode_bn& node);

void AddNodesWithFindings(BndList_bn& out, const BndList_bn& nodes);
void AddNodesWithoutFindings(BndList_bn& out, const BndList_bn& nodes);
void AddNodesWithPosEvid(BndList_bn& out, const BndList_bn& nodes);
// Nodes with a likelihood vector whose finding has no state (state -3).
void AddNodesWithLikeliFindings(BndList_bn& out, const BndList_bn& nodes);
int NumPosEvidNodes(const BndList_bn& nodes);
bool HasSomeFinding(const BndList_bn& nodes);
bool HasLikeliFinding(const BndList_bn& nodes);
void AddNodesOfKind(BndList_bn& out, NodeKindEN kind, const BndList_bn& nodes);
// `out` = the constant nodes, then all the others, each in list order.
void PutConstNodesFirst(BndList_bn& out, const BndList_bn& nodes);
// `out` = the nodes with a probability, state function or real function table.
void GetNodesWithTables(BndList_bn& out, const BndList_bn& nodes);
// Whether the beliefs of all the nodes are up to date (true for an empty
// list); a decision node's expected utilities count as its beliefs.
bool AreAllBeliefsValid(const BndList_bn& nodes);
int MaxNumPreds(const BndList_bn& nodes);
int MaxNumStates(const BndList_bn& nodes);
// INT_MAX for an empty list; 0 as soon as a node without states is met.
int MinNumStates(const BndList_bn& nodes);
bool AreStateCompatible(const BndList_bn& a, const BndList_bn& b);
// Whether every node has the first node's number of states and, state by
// state, its short state label.  The list must not be empty.
bool DoAllNodesHaveSameStates(const BndList_bn& nodes);
// The number of time-delay links into the nodes.
int NumDelayLinks_bn(const BndList_bn& nodes);

// Whether some link of the node carries a delay (false without `delays`).
bool HasDelayLink(const Bnode_bn& node);
// The rank of link j's delay in dimension `dim` among the delayed links
// from the same parent (1 for the smallest); 0 when the link has no delay
// there.  Link j's delays are row j of the node's delay array.
int LinkOrdinalDelay(const Bnode_bn& node, int j, int dim);
int IndexOfPred(const Bnode_bn* parent, const Bnode_bn& node);
// Every position of `parent` among the node's parents, increasing.  Written
// into `array` when its capacity `size` suffices, else into a new[] array
// (one entry per parent) that the caller owns; `size` gets the count.
int* GetIndexesOfPred(const Bnode_bn* parent, const Bnode_bn& node, int* array, int& size);
// No children and only disconnected parents (or none).
bool IsSolitary(const Bnode_bn& node);
// Whether the node or a child has a probability or function table.
bool HasTableSuccs(const Bnode_bn& node);
// Whether the node has the user field "CPT_ID" (nodes that share a table
// carry equal ones).
bool HasCPTableID(const Bnode_bn& node);
// Whether both nodes have a "CPT_ID" field and the two texts are equal.
bool HasSameCPTable(const Bnode_bn& a, const Bnode_bn& b);
inline bool IsQueryNode(const Bnode_bn&) { return false; }

// Sets the net's number of time-delay dimensions.  A net only ever becomes
// a time-delay net (0 to 1); asking for the number it has does nothing.
// Any other change is refused as an internal error (recorded, not thrown)
// and the number stays.  True when the net has `n` dimensions afterwards.
bool ChangeNumDimns(Bnet_bn& net, int n);
