// The visual steps that follow model edits (see vnsteps.cpp).  The editing
// operations call them once per visual node concerned and keep the records
// they hand out inside their own records; undo and redo replay the steps
// with those records.
#pragma once
#include "foundation/geometry.h"
#include "foundation/vect.h"

struct Bnode_bn;
class Vnet_hv;
class Vnode_hv;
struct VnLink_hv;
class UndoRecVN_hv;

// A new visual node for a model node that has none, centred at `centre`,
// with its links.
Vnode_hv* AddNodesNew2_vn(Bnode_bn& node, Vnet_hv& vn, UndoRecVN_hv** rec, coord_hv centre);
// A visual node taken out by a removal goes back into its visual net (by its height).
void AddNodesExist2_vn(Vnode_hv* vnode, UndoRecVN_hv** rec);
// Takes a visual node out of its visual net and its selections (kept for undo).
void RemoveNodes1_vn(Vnode_hv* vnode, UndoRecVN_hv** rec);
// A change of a node's parent list, before (1) and after (2) the model
// change.  `reorder`: per old parent its new index (negative: removed);
// `inverse`: per new parent its old index (negative: new).  The lists must
// live as long as the record.
void ChangePreds1_vn(Vnode_hv* vnode, const vec_hv<int>* reorder, const vec_hv<int>* inverse, UndoRecVN_hv** rec);
void ChangePreds2_vn(Vnode_hv* vnode, const vec_hv<int>* reorder, const vec_hv<int>* inverse, UndoRecVN_hv** rec);
// A switch of parents position by position (codes 0 unchanged, 2 or 3 a new
// stub, 4 another node), before (1) and after (2) the model change.
void SwitchPreds1_vn(Vnode_hv* vnode, const vec_hv<int>& codes, bool keepLinks, UndoRecVN_hv** rec);
void SwitchPreds2_vn(Vnode_hv* vnode, const vec_hv<int>& codes, bool keepLinks, UndoRecVN_hv** rec,
                     vec_hv<VnLink_hv>* newLinks);
// Reforms a visual node after a change of what it shows (mask of changes);
// with `rec`, a record (4050) that puts its centre back.
void ChangeNodeShape2_vn(Vnode_hv* vnode, UndoRecVN_hv** rec, int mask, bool, bool noStamp);
// Where the parent end of link i of `child` has been dragged to: true with
// the node to connect to (`outNode`), or false when the link stays or is to
// be disconnected (`outNode` null).
bool CheckReconn(const VnLink_hv& link, const Vnode_hv& child, int i, bool* out1, bool* out2, Vnode_hv** outNode);

// ---- Edits of a host's selection (visual/vnentries.cpp) ----
class VnodeList_hv;
struct VnLinkSpec_hv;
// A link from `from` to `to`; with `group`, from every selected node to `to`
// when `from` is selected, else from `from` to every selected node when `to` is.
void AddLink_vn(Vnode_hv& from, Vnode_hv& to, bool group);
// Asks for the delay of the selected links (clearing the link selection
// unless that failed); the number of selected links when there are none.
int DelaySelectLinks_vn(Vnet_hv& vn);
void ReverseNodesLinks_vn(const VnodeList_hv& list, Vnet_hv& vn);
void ReverseLinks_vn(vec_hv<VnLinkSpec_hv>& links, Vnet_hv& vn);
// Makes `newParent` (null: a stub) parent i of `child`, the given drawn
// link becoming the new link.
void ReConnectLink_vn(Vnode_hv& child, int i, Vnode_hv* newParent, VnLink_hv* link);
void ReconnectNodes_vn(const VnodeList_hv& list);
void ReconnectLinks_vn(const vec_hv<VnLinkSpec_hv>& links);
void DisconnectNodes_vn(const VnodeList_hv& list);
void DisconnectLinks_vn(const vec_hv<VnLinkSpec_hv>& links);
// Remove the model nodes (links) of the list, which is emptied.
void DeleteVnodes(VnodeList_hv& list);
void DeleteVLinks(vec_hv<VnLinkSpec_hv>& links);
// Reverses the selected links, then every link leaving the selected nodes,
// clearing each selection it used.
void ReverseSelected(Vnet_hv& vn);
