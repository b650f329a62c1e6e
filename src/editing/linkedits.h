// Changes of the parent lists of nodes: adding, removing, reordering and
// switching links, turning parents into stubs and stubs back into the nodes
// they stand for.  Everything goes through Bnode_bn::changePreds (a new
// parent list, tables reshaped) and Bnode_bn::switchPreds (parents replaced
// position by position, tables kept); the list operations here group their
// records into one undo group.
#pragma once
#include "editing/undo.h"
#include "editing/setters.h"
#include "model/bnet.h"
#include "model/links.h"

struct exprn_hv;

// Command codes of link edits.
inline constexpr int CMD_CHANGE_LINKS = 5600, CMD_ADD_NEW_SUCCS = 5610, CMD_REMOVE_LINKS = 5635,
                     CMD_SWITCH_PARENTS = 5700, CMD_DISCONNECT_LINKS = 5710, CMD_DISCONNECT_NODES = 5712,
                     CMD_RECONNECT_LINKS = 5720, CMD_RECONNECT_NODES = 5722, CMD_REMOVE_NODES = 5010;

// The record of changePreds: everything the change replaced.  Running it
// exchanges lists, maps, relation, delays and elimination order with the
// node's and the net's, so one record serves undo and redo.
class undo_BnodePreds : public NodeUndoRec {
public:
    BndList_bn predsSelf;           // the other parents-and-self list
    vec_hv<int> reorder, invorder;  // old-to-new (with the node) and new-to-old maps
    Reln_bn rel;                    // the other relation (over predsSelf)
    double* delays = nullptr;       // the other numeric delays
    exprn_hv** delayeqns = nullptr; // the other delay expressions
    int dims = 0;                   // the net's delay dimensions when made
    BndList_bn elimOrder;           // the net's other elimination order
    bool keptOrder = false;         // the order was left in the net
    BndList_bn stubs;               // stubs taken out of the net by the change
    bool stubsOut = true;           // whether `stubs` are out of the net now

    explicit undo_BnodePreds(Bnode_bn& node);
    ~undo_BnodePreds() override;
    void undo() override;
};

// The record of switchPreds.  Codes per position: 0 unchanged, 2 a new stub
// replaced the parent, 3 the same and a link name was made, 4 another node
// replaced the parent (5: 4 with the link name of 3 to drop).  Running it
// exchanges 2 with 4 and 3 with 5, so one record serves undo and redo.
class undo_BnodeSwitchPreds : public NodeUndoRec {
public:
    vec_hv<int> codes;
    BndList_bn predsSelf;           // the other parents-and-self list
    char** linknames = nullptr;     // the other link-name array
    BndList_bn elimOrder;
    bool keepLinks = false;
    BndList_bn stubs;               // stubs the record holds out of the net, by position (null elsewhere)

    undo_BnodeSwitchPreds(Bnode_bn& node, int n);
    ~undo_BnodeSwitchPreds() override;
    void undo() override;
};

// ---- List operations (cycle and duplicate mode 1) ----

// Appends the listed nodes to the child's parents; nothing for an empty list.
rept_hv* AddLinks(const BndList_bn& parents, Bnode_bn& child);
rept_hv* AddLink_ibn(Bnode_bn* parent, Bnode_bn* child);
// Drops from the list the nodes that already are parents of the child (the
// list is changed), then AddLinks.
rept_hv* AddNewPreds(BndList_bn& parents, Bnode_bn& child);
// Drops from the list the nodes already children of the node, then links
// the node to each remaining one, as one undo group.
void AddNewSuccs(Bnode_bn& node, BndList_bn& children);
// Removes link `index` of the child, keeping the table slice at the
// parent's finding (state 0 without one).
rept_hv* DeleteLink_ibn(int index, Bnode_bn* child);
// The parent changes that compiling makes (disconnected parents of
// decisions dropped, no-forgetting parents installed): ordinary changes with
// their undo records, except that the net keeps its elimination order and
// the junction tree being built (an order that lost a stub is dropped by
// the compile's own check).  The second takes over the list's storage, as
// changePreds does.
rept_hv* DeleteLinkWhileCompiling(int index, Bnode_bn* child);
rept_hv* SetParentsWhileCompiling(Bnode_bn& child, BndList_bn& parents);
// Removes the listed links (those of one child next to each other, in
// rising parent index) as one undo group.
void RemoveLinks(const BnLinkSpecList_bn& links);
// Replaces parent `index` of the child by `newpred`, or by a stub for null.
rept_hv* SwitchNodeParent_ibn(Bnode_bn* child, int index, Bnode_bn* newpred);
// Replaces every parent by a stub.
rept_hv* DisconnectNode(Bnode_bn& node, bool keepLinks);
void DisconnectNodes(const BndList_bn& nodes);
// Puts stubs in place of the listed links, as one undo group.
void DisconnectLinks(const BnLinkSpecList_bn& links);
// Replaces each stub parent by the net's node named by the stub's title.
void ReconnectNode(Bnode_bn& node);
void ReconnectNodes(const BndList_bn& nodes);
void ReconnectLinks(const BnLinkSpecList_bn& links);

// Makes every stub parent of the node a NATURE node (full checking).
void ConvertStubPredsToNatureNodes(Bnode_bn& node);

// Sets the scratch state of a parent about to be cut off: its finding's
// state, else 0.
void SetScratchStateForRemoval(Bnode_bn& parent);
// Runs a record made by a link edit or a group of them (members newest
// first); used by undo of compound operations and by tests.
void RunUndoRec(UndoRec_hv* rec);
