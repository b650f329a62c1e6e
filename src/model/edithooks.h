// What the net model asks of the editing subsystem, which registers itself
// at start-up (RegisterModelEdits_hv).  While a hook is null the model does
// without: a copied net gets no nodes, and a net being saved is taken as
// consistent.
#pragma once
#include "foundation/geometry.h"
#include "model/nodeops.h"

struct rept_hv;
struct Bnet_bn;
class BndList_bn;

struct ModelEditHooks_bn {
    // Copies nodes into a net as one undo group (CopyBnodes1,
    // editing/copynodes.h): the copies go into `out`; the report of a
    // refusal, else null.  `visual` is a bool3 (1, 0 or -1).
    rept_hv* (*copyNodes)(BndList_bn& out, Bnet_bn* net, const BndList_bn& nodes, int naming, bool links,
                          bool tables, bool stubsInSameNet, NodesetXferEN nodesets, signed char visual,
                          coord_hv shift) = nullptr;
    // Checks a whole net, repairing with `fix` (CheckBNetFix,
    // editing/checks.h): whether no new report of severity error or worse
    // appeared.
    bool (*checkNetFix)(Bnet_bn* net, int disp, bool fix, bool fix_small, bool check_nodes, bool reserved,
                        bool node_values, bool visual) = nullptr;
};
extern ModelEditHooks_bn ModelEditHooks;
