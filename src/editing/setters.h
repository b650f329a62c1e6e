// What the setters of nodes and nets share: the record of a node or net
// change, refusals by checking mode, normalising texts and arrays handed
// over, the visual follow-up of a change, link-name arrays, the retraction
// of calculated values, and the node forms of the legality checks.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <utility>

#include "editing/undo.h"
#include "model/bnet.h"
#include "model/linknames.h"
#include "model/settertexts.h"
#include "tables/tablealloc.h"

struct rept_hv;

// Exchanges the storage of two vectors.
template <class T>
void SwapVect(vect_hv<T>& a, vect_hv<T>& b) {
    std::swap(a.arr, b.arr);
    std::swap(a.N, b.N);
    std::swap(a.cap, b.cap);
}

// ---- Records ----

// The record of a change to one node of a net.
class NodeUndoRec : public UndoRecBN_bn {
public:
    NodeUndoRec(int code, Bnode_bn& node) : UndoRecBN_bn(code, node.net->undoer, node.net, &node) {}
};
// The record of a change to a net itself.
class NetUndoRec : public UndoRecBN_bn {
public:
    NetUndoRec(int code, Bnet_bn& net) : UndoRecBN_bn(code, net.undoer, &net, nullptr) {}
};

// Records the node's tables as they are, before an edit changes their shape
// or form in place (a CPT built from the function table, counts turned into
// probabilities); running the record exchanges the tables back.
void KeepRelnTables(Bnode_bn& nd, int code);

// Makes a record of type R for a node when its net records; null otherwise.
template <class R, class... Args>
R* NewNodeRec(Bnode_bn& node, Args&&... args) {
    if (!node.recordsUndo()) return nullptr;
    return NewUndoRec<R>(std::forward<Args>(args)...);
}

// Drops a record just made (null is ignored): takes it off its net's undo
// list when it is the newest record there, runs it back first when `run`
// is set (a change that failed half way), then deletes it.
void DelNewUndo(UndoRecBN_bn* rec, bool run);

// ---- Visual follow-up ----

// Shape-change kinds passed to the visual nets.
enum ShapeKindEN {
    SHAPE_NAME = 1, SHAPE_DISCRETE = 2, SHAPE_STATE_TEXTS = 8, SHAPE_STATES = 12, SHAPE_KIND = 16,
    SHAPE_LEVELS = 32, SHAPE_LINK_NAMES = 64
};
// Tells the node's visual nodes that their shape may have changed (kind:
// the mask of what changed): each is reformed, and its sub-record joins `rec`.
void ChangeShape(Bnode_bn& node, UndoRecBN_bn* rec, int kind);
// Runs the record's visual sub-records, newest first, except the steps of
// adding, removing and re-linking nodes, which their records replay.
void UndoChangeShape(UndoRecBN_bn& rec);
// Whether a visual sub-record is one of those steps (codes 5000, 5020, 5600, 5700).
bool IsVisualStepRecord(const UndoRec_hv* rec);

// ---- Net services the setters use ----

// Drops the probability bounds of a node.
void DropProbBound(Bnode_bn& node);
// Invalidates the beliefs of the nodes a change of `node` can reach.
// Least form until the graph walks serve d-connection: every node's.
void InvalidateConnectedBeliefs(Bnode_bn& node);
void InvalidateAllBeliefs(Bnet_bn& net);
// Uncompiles the net (drops its junction tree).
void Uncompile(Bnet_bn& net);
// Keeps the junction tree but drops its tables.
void InvalidateJuncTables(Bnet_bn& net);
// Retracts the node's calculated value, and depth first those of its
// children that have no entered state or real and hold one.
void RetractNodeCalcvalRecurse(Bnode_bn& node);

// ---- Link names ----

// FreeLinkNames_bn, CommonizeLinkNames_hv, UnCommonizeLinkNames_hv: model/linknames.h.
// The name of input i: its link name when set, else the parent's name.
const char* GetInputName(int i, const Bnode_bn& node);

// ---- Legality checks of a node ----

// Tests a node name (with every bit, repairing with fix), then whether
// another node of the node's net has it (bit 0x80).
int LegalNodeName(char* name, const Bnode_bn* node, char* buf, bool fix);
// Tests the link name of parent `predn`, unique among the node's inputs.
int LegalLinkName(const char* name, const Bnode_bn& node, int predn, int skip, char* buf);
// Tests a name for state `state` of the node's variable.
int CheckNodeStateName(const char* name, const Bnode_bn& node, int state, int skip, char* buf);
// The table checks over a node's tables (its parents and states).
rept_hv* CheckDetermin(int* table, const Bnode_bn& node, bool named, bool fix);
rept_hv* CheckDeterminv(float* table, Bnode_bn& node, bool named, bool fix);
rept_hv* CheckProbabs(float* probs, const Bnode_bn& node, bool normalized, bool named, bool fix, bool fixSmall,
                      bool zeroOk, bool undefOk, bool* hadUndef);
// The condition of a parent configuration: "A=a1,B=b0".
void PredStatesToStr(const Bnode_bn& node, const int* parentStates, char* buf, int size);

// ---- Revising the CPTs of a node list ----

// FillIfAbsentEN (model/relation.h): how a CPT is made for a node that has
// none when its table is revised.
// Readies the CPTs of `nodes` for revision as one undo group: a node that
// can't get a CPT is reported and dropped from the list (shortened in
// place); the others keep their order.
void StartReviseCPTs(BndList_bn& nodes, FillIfAbsentEN fill);
// Note the table change on every node of the list, after revising.
void EndReviseCPTs(const BndList_bn& nodes);
void EndChangeTables(const BndList_bn& nodes);
