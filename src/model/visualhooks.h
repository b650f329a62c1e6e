// What the model and the subsystems above it ask of the drawing: the visual
// nets of a net follow its edits (nodes added, removed, copied, relinked;
// parents changed; undo steps) through these services, which the drawing
// fills in at start-up.  The visual nets and nodes are only named here.
// While a service is null there is no drawing to act on: a call does
// nothing, and a query answers as for a net without visual nets.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/vect.h"

struct Bnet_bn;
struct Bnode_bn;
class BndList_bn;
class Vnet_hv;
class Vnode_hv;
class UndoRec_hv;
class UndoRecBN_bn;
class UndoList;
struct NodesetStyle;

struct VisualHooks_bn {
    // ---- Nets and nodes coming and going ----
    // Gives `dest` a duplicate of the first visual net of `src` (its
    // settings, no visual nodes).
    void (*copyVnet)(const Bnet_bn& src, Bnet_bn& dest) = nullptr;
    // After a net copy: the copied visual net gets what its nodes lack, and
    // with `links` the links drawn as the source draws them.
    void (*completeCopiedVnet)(const Bnet_bn& src, Bnet_bn& dest, bool links) = nullptr;
    // Closes and frees every visual net of the net; 2 when one refuses.
    int (*removeVnets)(Bnet_bn* net) = nullptr;
    // Frees the node's visual nodes, taking each out of its visual net.
    void (*freeVnodes)(Bnode_bn* node) = nullptr;
    // Points the node's visual nodes back at it.
    void (*relinkVnodes)(Bnode_bn& node) = nullptr;
    // Memory estimate of one visual node.
    int (*vnodeMemUsed)(const Vnode_hv& vnode) = nullptr;
    // A new visual net for the net, with a visual node for each node.
    Vnet_hv* (*addVnet)(Bnet_bn* net) = nullptr;
    // Records that the net's first visual net was just made, so that undo
    // takes it off the net and redo gives it back (nothing when the net
    // records no undo).
    void (*noteVnetMade)(Bnet_bn& net, int code) = nullptr;
    // A new net with one visual net; exposed to the API when asked.
    Bnet_bn* (*newVisualNet)(const char* name, bool expose) = nullptr;
    // A new untitled net document, not exposed, whose drawing is at least
    // `size`; its visual net in `*vnet`.
    Bnet_bn* (*newNetDocument)(coord_hv size, Vnet_hv** vnet) = nullptr;

    // ---- Names, checks and queries of visual nets ----
    // `vis` when it is a visual net of `net`, else null.
    Vnet_hv* (*asVnetOf)(void* vis, const Bnet_bn* net) = nullptr;
    Vnet_hv* (*vnetOfVnode)(const Vnode_hv& vnode) = nullptr;
    // The visual net's name (null when it has none).
    const char* (*vnetName)(const Vnet_hv& vnet) = nullptr;
    // Gives the visual net a name no other visual net of its net has.
    void (*setUniqueVnetName)(Vnet_hv& vnet) = nullptr;
    // Checks a visual net (see CheckVnet); true when no new error was raised.
    bool (*checkVnet)(Vnet_hv& vnet, int disp, bool fix, bool complete, bool checkNodes) = nullptr;
    // Checks one visual node in full (see CheckVnode); true when no new
    // error was raised.
    bool (*checkVnode)(Vnode_hv& vnode, int disp, bool fix, bool complete) = nullptr;
    // The centre of a visual node.
    coord_hv (*vnodeCentre)(const Vnode_hv& vnode) = nullptr;

    // ---- Nodeset styles ----
    // The style of a nodeset a user makes.
    const NodesetStyle* defaultNewNodesetStyle = nullptr;
    // The style named `name` in the net's first visual net, or null.
    const NodesetStyle* (*nodesetStyleOf)(const Bnet_bn& net, const char* name) = nullptr;
    // Appends (removes) the style of a nodeset; with `rec`, the record that
    // takes the change back.
    void (*addNodesetStyle)(Vnet_hv& vnet, const char* name, const NodesetStyle* style, UndoRec_hv** rec) = nullptr;
    void (*removeNodesetStyle)(Vnet_hv& vnet, const char* name, UndoRec_hv** rec) = nullptr;
    void (*renameNodesetStyle)(Vnet_hv& vnet, const char* newName, const char* oldName) = nullptr;
    // Appends the style names, last entry first (built-in ones when asked).
    void (*listNodesetStyles)(const Vnet_hv& vnet, bool includeBuiltin, vec_hv<const char*>& names) = nullptr;
    // The workers of SetNodesetColor_bn and ReorderNodesets_bn.
    int (*setNodesetColor)(const char* name, int colour, Bnet_bn* net) = nullptr;
    void (*reorderNodesets)(Bnet_bn* net, const char* text) = nullptr;

    // ---- Visual steps of model edits; their records go into the model record ----
    // The visual nodes of removed nodes leave their visual nets (kept in
    // `rec`, or replayed from it).
    void (*takeOutVisual)(UndoRecBN_bn& rec, const BndList_bn& nodes) = nullptr;
    // Newly added nodes get their drawings, placed by `style` around `point`.
    void (*drawNewNodes)(Bnet_bn& net, UndoRecBN_bn& rec, const BndList_bn& nodes, int style,
                         const double* point) = nullptr;
    // The visual nodes kept in `rec` come back into their visual nets.
    void (*putBackVisual)(UndoRecBN_bn& rec) = nullptr;
    // After the node's kind changed (also by undo); `rec`, the record of the
    // change (null when none is kept), keeps the visual nodes made for a
    // placeholder that became a node, which its undo takes out again.
    void (*kindChanged)(Bnode_bn& node, int oldKind, int newKind, UndoRecBN_bn* rec) = nullptr;
    // Drawings of the Markov net or the triangulation draw every link anew.
    void (*redrawDerivedViews)(const Bnode_bn& node) = nullptr;
    // The node's visual nodes that follow its parents step by step.
    std::vector<Vnode_hv*> (*steppedVnodes)(const Bnode_bn& node) = nullptr;
    // The drawn links across a change of parents, before (1) and after (2)
    // the model change (see ChangePreds1_vn); `rec` is in and out.
    void (*changePreds1)(Vnode_hv* vnode, const vec_hv<int>* reorder, const vec_hv<int>* inverse,
                         UndoRec_hv** rec) = nullptr;
    void (*changePreds2)(Vnode_hv* vnode, const vec_hv<int>* reorder, const vec_hv<int>* inverse,
                         UndoRec_hv** rec) = nullptr;
    // The same across a switch of parents (see SwitchPreds1_vn).
    void (*switchPreds1)(Vnode_hv* vnode, const vec_hv<int>& codes, bool keepLinks, UndoRec_hv** rec) = nullptr;
    void (*switchPreds2)(Vnode_hv* vnode, const vec_hv<int>& codes, bool keepLinks, UndoRec_hv** rec) = nullptr;
    // Reforms a measured visual node after a change of what it shows (mask
    // of changes); with `rec`, a record that puts it back.
    void (*reformShape)(Vnode_hv& vnode, UndoRec_hv** rec, int mask, bool noStamp) = nullptr;
    // Gives the node's visual node in the visual net of `beside` the shape display.
    void (*showAsShape)(Bnode_bn& node, const Vnode_hv& beside) = nullptr;

    // ---- Undo lists of visual nets ----
    // The visual net's undo list, or its redo list.
    UndoList* (*undoList)(Vnet_hv& vnet, bool redo) = nullptr;
    // Takes back every visual operation not earlier than `tick`.
    void (*undoDownTo)(Vnet_hv& vnet, int64_t tick) = nullptr;
    // Deletes every redo record and the undo records not later than `tick`.
    void (*discardUndos)(Vnet_hv& vnet, int64_t tick) = nullptr;

    // ---- Placing copied nodes ----
    // The visual net's change stamp, read and set.
    int64_t (*vnetStamp)(const Vnet_hv& vnet) = nullptr;
    void (*setVnetStamp)(Vnet_hv& vnet, int64_t stamp) = nullptr;
    // Opens the drawing to its largest size for placing, keeping its bounds
    // and size; closing puts them back (with `fit` grown to the content).
    void (*openDrawing)(Vnet_hv& vnet, rect_hv& oldBounds, coord_hv& oldSize) = nullptr;
    void (*closeDrawing)(Vnet_hv& vnet, const rect_hv& oldBounds, coord_hv oldSize, bool fit) = nullptr;
    // The rectangle holding every visual node of the visual net.
    void (*findExtent)(const Vnet_hv& vnet, rect_hv& extent) = nullptr;
    // Gives the copy a visual node in `vnet` where its source stands in the
    // source net's first visual net.
    void (*placeCopy)(Bnode_bn& copy, const Bnode_bn& src, Vnet_hv* vnet) = nullptr;
    // Moves the node's visual node in `vnet`, with its links, by `shift`.
    void (*moveVnodeBy)(Bnode_bn& node, Vnet_hv& vnet, coord_hv shift) = nullptr;

    // ---- Drawing a net expanded into time slices ----
    // Gives `dest` a visual net with the display settings of the first
    // visual net of `src` (its name, no visual nodes, none of the text it
    // was read from), node labels by `labeling` (LabelingEN) and the default
    // prototypes of new nodes; null when `src` has no visual net.
    Vnet_hv* (*expandedVnet)(const Bnet_bn& src, Bnet_bn& dest, int labeling) = nullptr;
    // The rectangle holding the visual nodes of `nodes` in the first visual
    // net of `src`; false when none of them is drawn there.
    bool (*nodesExtent)(const Bnet_bn& src, const BndList_bn& nodes, rect_hv& extent) = nullptr;
    // An offset rounded to the visual net's grid (unchanged without a grid).
    coord_hv (*gridMove)(const Vnet_hv& vnet, coord_hv offset) = nullptr;
    // Grows the drawing to at least `size`, each side at most 16383.
    void (*enlargeDrawing)(Vnet_hv& vnet, coord_hv size) = nullptr;
    // Gives the copy's drawn links in `vnet` the bent paths and label places
    // of its source's links in the source net's first visual net, moved as
    // far as the copy stands from its source; only links whose parent's
    // copy moved by as much (in the same slice) are given theirs.
    void (*carrySliceLinks)(Bnode_bn& copy, const Bnode_bn& src, Vnet_hv& vnet) = nullptr;

    // ---- Layout ----
    // Places a tree-augmented naive Bayes net (see LayoutAsTAN).
    void (*layoutAsTAN)(const BndList_bn& nodes) = nullptr;
};
extern VisualHooks_bn VisualHooks;
