// Undo and redo lists of nets, and the editing services the net model calls
// to add, remove and copy nodes.
//
// Least form until the editing subsystem lands: the lists hold no records
// yet, and the node operations change the net without recording undo.
#pragma once
#include "foundation/vect.h"

class rept_hv;
struct Bnet_bn;
struct Bnode_bn;
class BndList_bn;

// An undo record; the editing subsystem derives the real ones from it.
class UndoRec_hv {
public:
    int command = 0;
    virtual ~UndoRec_hv() = default;
    virtual int getMemSize() const { return 0; }
};

// A list of undo (or redo) records, oldest first.
class UndoList {
public:
    vec_hv<UndoRec_hv*> recs;
    UndoList() { recs.realloc_(200); }
    ~UndoList() { DeleteAllReverse(*this); }
    UndoList(const UndoList&) = delete;
    UndoList& operator=(const UndoList&) = delete;
    int getNumElems() const { return recs.num(); }
    friend void DeleteAllReverse(UndoList& list);
};
void DeleteAllReverse(UndoList& list);

enum NodesetXferEN { NODESET_XFER_NONE = 1, NODESET_XFER_EXISTING = 2, NODESET_XFER_NEW = 3, NODESET_XFER_ALL = 4 };

// Adds a node to a net (no undo record yet); null on success.
rept_hv* AddNodeOnly(Bnode_bn* node, Bnet_bn* net);
// Empties the relations of the listed nodes.
void ClearNodeRelns(const BndList_bn& nodes);
// Copies the nodes into the net with the links among them (and tables) as
// asked; adds them to the net and returns the copies in `out`.
void CopyBnodes1(BndList_bn& out, Bnet_bn* net, const BndList_bn& nodes, int check, bool links, bool tables,
                 NodesetXferEN nodesets, bool visual);
