// Edits of drawings with undo: the visual steps that follow model edits,
// selection, moves, alignment and spreading, display settings, and the
// node position and style functions of the exported interface.
#pragma once
#include "foundation/geometry.h"
#include "visual/vnet.h"


// ---- Preferences of moves ----
// A moved node goes to the closest grid point (else the shift is rounded
// to whole grid steps).
extern bool Move_to_grid_pref_hv;
// A nudge counts in grid steps when the grid is on.
extern bool Nudging_uses_grid_pref_hv;

// ---- Selection of links ----
void SelectJustLinks(Vnet_hv& vnet, VnLinkSpecList_hv& list);
void SelectLink(VnLinkSpec_hv link);
void SelectAlsoLinks(Vnet_hv& vnet, const VnLinkSpecList_hv& list);
void DeselectLink(VnLinkSpec_hv link);

// ---- Moves, alignment, spreading, snapping ----
// Moves a group as one block; returns the shift applied.  No undo record.
coord_hv MoveNodes_vn(const VnodeList_hv& list, coord_hv shift, int gridMode);
// The move command (6000): moves the list (grid mode 1) and brings it to the front.
void DoMovePosn(const VnodeList_hv& list, coord_hv shift);
// How nodes are aligned or spaced.
enum AlignWayEN { ALIGN_NONE = 0, ALIGN_CENTERS = 1, ALIGN_NEAR_EDGE = 2, ALIGN_FAR_EDGE = 3, ALIGN_GAPS = 4 };
void AlignNodes(const VnodeList_hv& list, bool row, int align, int space);
void DoAlignNodes(const VnodeList_hv& list, bool row, int align, int space, bool useGrid, int code);
void SpreadOut(const VnodeList_hv& list, dcoord_hv factor, bool fromCorner, bool cornerOfNodes);
void DoSpreadOut(const VnodeList_hv& list, dcoord_hv factor, bool fromCorner, bool cornerOfNodes);
void DoSnapToGrid(const VnodeList_hv& list);

// ---- Display settings ----
void ResizeNodes(const VnodeList_hv& nodes);
// The fonts of the listed nodes (the visual net's node font: none of their own).
void DoSetNodesFont(const VnodeList_hv& nodes, const FontSpec_hv& desc, int code);
// Switches the graph the visual net shows (805 net, 810 Markov net, 815
// triangulated); cannot be undone.  An error report or null.
rept_hv* ChangeNetDispRN(int code, Vnet_hv& vnet);

// ---- Node position and style (the workers of the exported functions) ----
// The node's visual node in `vn` (its first when null), its centre into the
// non-null outputs, (0,0) when it has none; returns it.
Vnode_hv* GetNodeVisPosition_ibn(const Bnode_bn& node, const Vnet_hv* vn, double* x, double* y);
coord_hv GetNodeVisPosition(const Bnode_bn& node, const Vnet_hv* vn);
const char* GetNodeVisStyle_ibn(const Bnode_bn& node, const Vnet_hv* vn);
void SetNodeVisStyle_ibn(Bnode_bn& node, Vnet_hv* vn, const char* style);
// Makes the node's visual node the whole selection of its visual net.
void SelectAndScrollToNode(Bnode_bn& node, Vnet_hv* vn);
void SelectNodes(const BndList_bn& nodes, Vnet_hv& vn, bool also);
void SelectNodes(const BndList_bn& nodes, Bnet_bn& net, bool also);
// The drawn width of a link: its display strength times the maximum link
// width, never below 1.
double CalcLinkWidth(VnLinkSpec_hv link);
