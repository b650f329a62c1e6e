// What the net model and its edits ask of inference, which registers itself
// at start-up: running the automatic update after a change, dropping the
// junction tree and the kept joint table, compiling, checking an
// elimination order.  While a hook is null there is nothing for it to act
// on: no tree or table to drop, no update run, no order to check.  Also the
// part of the belief cache the model reads.
#pragma once
#include "core/questions.h"
#include "foundation/vect.h"

struct rept_hv;
class BndList_bn;
struct Bnet_bn;
struct Bnode_bn;

// The belief cache of a net (inference/beliefcache.h): here only the nodes
// whose findings key it, which the model reads to know when a change of
// findings drops it.
struct Cache {
    vec_hv<Bnode_bn*> observable;
    virtual ~Cache() = default;
};

// Deletes the net's belief cache, if it has one.
void DeleteBnetCache(Bnet_bn* net);

struct InferHooks_bn {
    // Runs the automatic belief update when it is due; the no-action report
    // otherwise (null: NoReq_rept_hv).
    rept_hv* (*checkAutoUpdating)(Bnet_bn* net, bool3 ask) = nullptr;
    // Drops the net's junction tree and the nodes' home cliques.
    void (*deleteJuncTree)(Bnet_bn* net) = nullptr;
    // Frees the net's kept joint table.
    void (*deleteJointTable)(Bnet_bn* net) = nullptr;
    // Brings the net to a compiled junction tree (see inference/junctree.h).
    rept_hv* (*compileNetCliq)(Bnet_bn* net, bool optimize, bool checkSize, bool askEqn, bool report) = nullptr;
    // A constant's value changed: constants are registered again, the
    // junction tree goes and every belief is invalid.
    void (*constNodeChanged)(Bnode_bn& node) = nullptr;
    // Checks an elimination order against its net: NoReq_rept_hv when none
    // is set (null: likewise); otherwise a refusal.
    rept_hv* (*checkElimOrder)(const BndList_bn& order, Bnet_bn* net) = nullptr;
    // Before a decision's policy is read: a compiled decision net not yet
    // updated is updated (compiling leaves every policy undecided, the
    // update fills them), as a belief query would.  NoReq_rept_hv when
    // nothing was to do, else the update's report (null: likewise).
    rept_hv* (*fillPolicies)(Bnet_bn* net) = nullptr;
};
extern InferHooks_bn InferHooks;
