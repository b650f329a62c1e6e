// Undo records of visual nets, and the visual operations that make them.
//
// Each visual net keeps its own undo and redo lists of visual records; the
// ticks of all records place the operations of a net and of its visual nets
// on one time line, so that undoing from either side takes back the newest
// operation whichever list it is in.  A visual record made while a net
// operation runs goes with it: handed to the net record (PushVNStuff), or,
// made by a visual operation while a group of the net is open, to the group.
//
// Every record class keeps the value that its operation replaced and swaps
// it with the current one when run, so one record serves undo and redo.
// Re-measuring and redrawing the nodes come with the full visual net; the
// records call the stand-ins, which do nothing yet.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/fonts.h"
#include "editing/undo.h"
#include "visual/vnet.h"

// The base of every visual record: the visual net changed and its change
// stamp when the record was made (swapped with the net's each run).
// Exchanges two drawn links whole (path, label, bounds and the rest): their
// point arrays change hands, nothing is copied.
void SwapDrawnLinks(VnLink_hv& a, VnLink_hv& b);

class UndoRecVN_hv : public UndoRec_hv {
public:
    int64_t savedStamp;
    Vnet_hv* vnet;

    UndoRecVN_hv(int code, Vnet_hv* vnet);
    // Runs the record in either direction: undo(), then the members newest
    // first (their order reversed afterwards), then the stamps swap.
    void undoOper();
    // Inside a model record the stamp swaps too.
    void undoSub() override { undoOper(); }
};

// Enters a visual record made by a visual operation on its visual net's undo
// list (while a group of the net is open, in the innermost open group), after
// trimming the lists for it.  When the visual net does not record, the record
// is deleted and null returned.  The record must not be in any list yet.
UndoRecVN_hv* EnterVnUndo(UndoRecVN_hv* rec);

// Makes a record of type R from `args` and enters it (EnterVnUndo).  A
// failure while making or entering it leaves no record behind.
template <class R, class... Args>
R* NewVnUndoRec(Args&&... args) {
    std::unique_ptr<R> rec(new R(std::forward<Args>(args)...));
    R* raw = rec.release();
    return static_cast<R*>(EnterVnUndo(raw));
}

// Gives the visual net a fresh change stamp (every visual operation does).
void TouchVnet(Vnet_hv& vnet);
// Reforms (re-measures) one visual node with the change flags, redrawing
// when asked.
inline void ReformVnode(Vnode_hv& vn, int flags, bool redraw) { vn.reform(false, flags, redraw); }
// Gives a visual node a display form (-1: the visual net's default) and
// lays it out anew.
void SetVnodeDisplay(Vnode_hv& vnode, int form);

// ---- Record classes ------------------------------------------------------------

// 800: the hide-links flag.
class undo_vnetHideLinks : public UndoRecVN_hv {
public:
    unsigned char kept;
    explicit undo_vnetHideLinks(Vnet_hv* vn);
    void undo() override;
};

// 802: the show-link-strengths flag.
class undo_vnetShowLinkStrengths : public UndoRecVN_hv {
public:
    int kept;
    explicit undo_vnetShowLinkStrengths(Vnet_hv* vn);
    void undo() override;
};

// 404: the horizontal and vertical grid spacing.
class undo_vnetGridSpace : public UndoRecVN_hv {
public:
    double keptH, keptV;
    explicit undo_vnetGridSpace(Vnet_hv* vn);
    void undo() override;
};

// 865, 870, 875, 880: the node labeling; every node is reformed.
class undo_vnetSetNodeLabeling : public UndoRecVN_hv {
public:
    int kept;
    undo_vnetSetNodeLabeling(int code, Vnet_hv* vn);
    void undo() override;
};

// Which font of a visual net a record keeps.
enum VnetFontSlotEN { VNET_NODE_FONT = 0, VNET_LINK_FONT = 1 };

// The node font or the link font of the visual net; the derived text size
// follows the node font.
class undo_vnetSetFont : public UndoRecVN_hv {
public:
    FontSpec_hv kept;
    int slot;   // VnetFontSlotEN
    // The centres of the nodes: a node grown near the drawing's edge is
    // pushed in, and comes back where it was.
    std::vector<std::pair<Vnode_hv*, coord_hv>> centres;
    undo_vnetSetFont(int code, Vnet_hv* vn, int slot);
    void undo() override;
};

// 830 to 855: the display form of listed nodes, or (no nodes) the visual
// net's default form.
class undo_vnetSetNodeStyle : public UndoRecVN_hv {
public:
    std::vector<std::pair<Vnode_hv*, int>> nodes;
    int keptDefault;
    // The nodes the change reshapes (the listed ones, or all for the
    // default form), their centres and links (SaveNodeLinkPosns) and the
    // drawing's size: a node that grows near the drawing's edge is pushed
    // in and the drawing may grow, and both come back.
    std::vector<Vnode_hv*> reshaped;
    std::vector<coord_hv> places;
    rect_hv keptBounds;
    // The size and bounds of each reshaped node: measuring it again for its
    // old form need not give the size it had (one kept from a copy).
    std::vector<std::pair<coord_hv, rect_hv>> sizes;
    undo_vnetSetNodeStyle(int code, Vnet_hv* vn, const std::vector<Vnode_hv*>& nodes);
    void undo() override;
};

// 862: the largest number of states displayed, of listed nodes or the default.
class undo_vnetSetNumStatesDisplayed : public UndoRecVN_hv {
public:
    std::vector<std::pair<Vnode_hv*, int>> nodes;
    int keptDefault;
    undo_vnetSetNumStatesDisplayed(Vnet_hv* vn, const std::vector<Vnode_hv*>& nodes);
    void undo() override;
};

// The fonts of listed visual nodes.
class undo_vnodesSetFont : public UndoRecVN_hv {
public:
    std::vector<std::pair<Vnode_hv*, FontSpec_hv>> nodes;
    // Where each node stood (a grown node is pushed in from the edge).
    std::vector<coord_hv> centres;
    undo_vnodesSetFont(int code, Vnet_hv* vn, const std::vector<Vnode_hv*>& nodes);
    void undo() override;
};

// 4050: a node that changed shape (its states, kind or labels changed), and
// the change flags it is reformed with.  Reforming lays the node's links
// and those out of it anew for its new size, and measures the node; laying
// them again for the old size need not give back what was drawn (a loop or
// a bent link drawn by hand, a size kept from a copy), so the record keeps
// the node's place, size and links, the links out of it and the drawing's
// size as they were (`whole`), and each run puts back the kept ones and
// keeps those it replaced.  A change whose own visual steps exchange the
// node's links (parents added, removed or switched) leaves them to those
// steps, which undo runs before this record: the record keeps the rest
// (`steps`), and reforming lays copies of the node's links, which keeps its
// own.  A drawing that draws its links from the whole graph draws them
// anew: the record then keeps the centre alone and reforms the node.
class undo_vnodeChangeShape : public UndoRecVN_hv {
public:
    // What the reshaping changes of the drawing.
    struct Drawn {
        coord_hv centre, size;
        rect_hv bounds, drawing;
        std::vector<VnLink_hv> links;              // the node's own
        std::vector<std::pair<Vnode_hv*, int>> out;   // links out of it: child, input index
        std::vector<VnLink_hv> outLinks;
        std::vector<const VnLink_hv*> outArrays;   // each child's link array then
    };
    Vnode_hv* vnode;
    int flags;
    Drawn kept;
    bool whole;
    // With the change's own steps in a drawing of the net itself (not
    // `whole`): the record keeps all but the node's own links, which the
    // steps give back.
    bool steps;
    // Whether the change gave the drawing a fresh stamp: a record that did
    // not leaves the stamp alone on undo and redo too.
    bool stamps = true;
    undo_vnodeChangeShape(Vnode_hv& vnode, int flags, bool whole, bool steps = false);
    void undo() override;
};

// 6000, 440, 402, 450 or an alignment's code: the centres of the moved nodes,
// then the path points of the links into and out of them.
class undo_vnodesMove : public UndoRecVN_hv {
public:
    std::vector<Vnode_hv*> vnodes;
    std::vector<coord_hv> kept;
    // The visual net's nodes in z-order with their heights (a move brings
    // nodes to the front).
    std::vector<std::pair<Vnode_hv*, int>> zorder;
    // The drawing's bounds: a layout or a spread that moves nodes may grow
    // the drawing to hold them, and undo gives back its size with the places.
    rect_hv bounds;
    undo_vnodesMove(int code, Vnet_hv* vn, const std::vector<Vnode_hv*>& vnodes);
    void undo() override;
};

// 4140, 1750: a visual net's drawing size as it was before a command that
// may enlarge it (nodes that grow with their new states).
class undo_vnetDrawingSize : public UndoRecVN_hv {
public:
    rect_hv kept;
    undo_vnetDrawingSize(int code, Vnet_hv* vn);
    void undo() override;
};
// Records the drawing size of each of the net's visual nets (`code` names
// the command), so that undo gives it back with the command's other changes.
void RecordDrawingSizes(Bnet_bn* net, int code);

// 460, 6010: the drawn link into a node from its parent `index`.
class undo_vnlinkMove : public UndoRecVN_hv {
public:
    Vnode_hv* vnode;
    int index;
    VnLink_hv* kept;   // owned
    undo_vnlinkMove(int code, Vnode_hv& vnode, int index);
    ~undo_vnlinkMove() override;
    void undo() override;
};

// 9000 (a style was added) and 9600 (a style was removed): the position of a
// nodeset style in the visual net's list and a copy of it.  Each run adds or
// removes it in turn and switches the code, so that the label always names
// what redo would do.
class undo_vnetNewNodeset : public UndoRecVN_hv {
public:
    int position;
    NodesetStyle style;
    undo_vnetNewNodeset(int code, Vnet_hv* vn, int position, const NodesetStyle& style);
    void undo() override;
};

// 5000, 5020: a visual node added or removed with its model node.  Travels
// only inside the model record, which replays the step with it; never run.
class undo_vnetAddRemoveNodes : public UndoRecVN_hv {
public:
    Vnode_hv* vnode;
    // The node's place in its visual net's z-order when it was taken out
    // (-1: not yet taken out): it goes back there, whatever its height says
    // after the heights were renumbered.
    int zIndex = -1;
    undo_vnetAddRemoveNodes(int code, Vnode_hv& vnode);
    void undo() override;
};

// 5600: a node's drawn links across a change of its parent list.  The
// index lists are the model record's (seen through references, so that its
// exchange of them on undo reaches the record).  `links` holds the link
// array the node does not hold now; `selected` the link selection entries
// taken out.  Never run: the model record replays the steps with it.
class undo_vnetChangePreds : public UndoRecVN_hv {
public:
    Vnode_hv* vnode;
    const vec_hv<int>* reorder;
    const vec_hv<int>* inverse;
    vec_hv<VnLink_hv> links;
    vec_hv<VnLinkSpec_hv> selected;
    // The runs of the second step so far (the first run, then undo and redo
    // in turn), and whether the node had no link array before the change
    // (undo gives it none again).
    int runs = 0;
    bool hadNone = false;
    // Each link moved from the old parent index `from` to the new `to`,
    // with what it shows on the side the node does not hold now.
    struct Moved {
        int to, from;
        VnLink_hv other;
    };
    std::vector<Moved> moved;
    undo_vnetChangePreds(Vnode_hv& vnode, const vec_hv<int>* reorder, const vec_hv<int>* inverse);
    ~undo_vnetChangePreds() override;
    void undo() override;
};

// 5700: a node's drawn links across a switch of parents.  `links` holds the
// link array the node does not hold now.  Never run.
class undo_vnetSwitchPreds : public UndoRecVN_hv {
public:
    Vnode_hv* vnode;
    int numPreds;
    vec_hv<VnLink_hv> links;
    // As in undo_vnetChangePreds.
    int runs = 0;
    bool hadNone = false;
    undo_vnetSwitchPreds(Vnode_hv& vnode, int numPreds);
    ~undo_vnetSwitchPreds() override;
    void undo() override;
};

// A drawing made for a net that had none by a call that places or styles a
// node: a model record, so that the one undo step of the call takes the
// drawing off the net again (kept here, with its nodes unhooked from the
// model nodes) and redo gives it back.  A record deleted while it holds the
// drawing deletes it.
class undo_vnetMade : public UndoRecBN_bn {
public:
    Vnet_hv* drawing;
    bool held = false;   // the drawing is off the net, in the record
    undo_vnetMade(int code, Bnet_bn& net, Vnet_hv* drawing);
    ~undo_vnetMade() override;
    void undo() override;
};

// The node's visual node in its net's first drawing, made when missing (the
// drawing too).  `change` then runs on it; a drawing made here is part of
// the one undo step of `code` that `change` makes.
void ChangeVnodeMade(Bnode_bn& node, int code, const std::function<void(Vnode_hv&)>& change);

// ---- Visual operations that record themselves -----------------------------------

// Each changes the visual net, renews its stamp and leaves its record on
// the visual net's undo list when the net records.  Nothing happens for a
// value equal to the current one.
void VnetSetHideLinks(Vnet_hv& vnet, bool hide);
void VnetSetShowLinkStrengths(Vnet_hv& vnet, int show);
void VnetSetGridSpace(Vnet_hv& vnet, double h, double v);
void VnetSetNodeLabeling(Vnet_hv& vnet, int labeling);
void VnetSetFont(Vnet_hv& vnet, int slot, const FontSpec_hv& font, int code);
// The display form of the listed nodes; with none, the default form.
void VnetSetNodeStyle(Vnet_hv& vnet, const std::vector<Vnode_hv*>& nodes, int form, int code);
void VnetSetNumStatesDisplayed(Vnet_hv& vnet, const std::vector<Vnode_hv*>& nodes, int maxStates);
void VnodesSetFont(Vnet_hv& vnet, const std::vector<Vnode_hv*>& nodes, const FontSpec_hv& font, int code);
// Moves the nodes and their links by the offset (kept within the drawing).
void VnodesMove(Vnet_hv& vnet, const std::vector<Vnode_hv*>& nodes, coord_hv offset, int code);
// Moves one node's centre to `target` as Vnode_hv::moveTo does (kept inside
// the largest drawing, the drawing grown to hold it).  The record keeps the
// node's place and links and the drawing's size; none is made when nothing
// moved or grew.
void VnodeMoveTo(Vnode_hv& vnode, coord_hv target, int code);
// Gives the drawn link into `vnode` from parent `index` the path points.
void VnlinkMove(Vnode_hv& vnode, int index, const vec_hv<coord_hv>& path, int code);
// Records a nodeset style just added at `position` of the visual net's list
// (code 9000), or one about to be removed from it (9600).
void NoteNodesetStyleAdded(Vnet_hv& vnet, int position);
void NoteNodesetStyleRemoved(Vnet_hv& vnet, int position);

// The centres of the nodes, then their links as SaveNodeLinkPosns of a
// visual-node list saves them (read back by RestoreNodeLinkPosns).
std::vector<coord_hv> SaveNodeLinkPosns(const std::vector<Vnode_hv*>& vnodes);
// Puts the links saved after the centres back, reading `saved` from `pos`
// on; the nodes must have the links they had when saved.
void RestoreNodeLinkPosns(const std::vector<Vnode_hv*>& vnodes, const std::vector<coord_hv>& saved, size_t pos);

// Whether to ask before a visual operation that cannot be undone empties
// the history (0 by default: never ask).
extern "C" int Ask_user_whether_to_proceed_if_cant_undo_cosmetic_pref_hv;
