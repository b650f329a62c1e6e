// Barren nodes (nothing observed or valued depends on them, so they can go
// without changing what the net says about the rest), the no-forgetting
// links a decision net needs to be solved correctly, and whether a
// decision can be decided now.
#pragma once
#include <cstdint>

#include "model/bnet.h"

inline constexpr int CMD_ADD_NOFORGET_LINKS = 640;

// Not a utility node, no finding of any kind, and not a query node.
bool IsBarrenCandidate(const Bnode_bn& node);
// One backward pass over a list in parents-first order: a candidate whose
// children all carry `label` (so none outside the list) receives it.
int64_t LabelBarrenNodes1(const BndList_bn& nodes, int64_t label);
// Labels every node reachable from the listed nodes through child links
// with `barrenLabel` or `otherLabel`; the list is the work stack and ends
// empty, its storage freed.
void LabelBarrenNodes(BndList_bn& nodes, int64_t barrenLabel, int64_t otherLabel);
// Keeps the barren nodes of the list, then appends their parents made
// barren by them (one level up); all carry `label`.
void NewlyBarrenNodes(BndList_bn& nodes, int64_t label);
// Labels the barren nodes among the net's nodes (stubs aside).
int64_t LabelBarrenNodesNet(Bnet_bn& net, int64_t label);
// The net's barren nodes, in the net's order (never stubs).
BndList_bn GetBarrenNodes(Bnet_bn& net);

// The missing no-forgetting links: fromNodes[i] -> toNodes[i] (a decision),
// so that every decision sees all earlier decisions of its connected part
// and their parents.  The net's node list is not reordered.  -2265 when the
// net has a cycle.
rept_hv* FindNoForgetLinks(Bnet_bn& net, BndList_bn& fromNodes, BndList_bn& toNodes);
// Adds them as one undoable operation (command 640); the finder's report.
rept_hv* AddNoForgetLinks(Bnet_bn& net);

// Whether the decision can be decided now, given nodes known to be barren:
// its one utility child sees nothing it does not see, and every other child
// is barren.  `reasons` (may be null) gets why not, at most 140 bytes.
bool IsReadyToDecide(Bnode_bn& decision, const BndList_bn& barrenNodes, char* reasons);
