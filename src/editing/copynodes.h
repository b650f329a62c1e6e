// Copying nodes into a net (their own or another one), and adding the
// nodes of one net onto another, merging nodes of the same name.
#pragma once
#include "model/nodeops.h"
#include "foundation/geometry.h"

struct rept_hv;
struct Bnet_bn;
class BndList_bn;

typedef signed char bool3;

// How copies are named: KEEP keeps the source's name when the destination
// has no node of that name (numbering it otherwise, as FREE does); FREE is
// the name when free, else the name without its trailing digits followed by
// the lowest free number above them.  Both count the copies made earlier in
// the same operation as taken.
enum CopyNamingEN { COPY_NAMES_KEEP = 0, COPY_NAMES_FREE = 3 };

// Copies rewrite their equations so that the names of their source node and
// of its parents follow the copies' names (default on).
extern bool Adjust_eqn_when_name_changes_pref;
// Nodes added onto a net with a visual net are shifted clear of the drawing
// that is there (default on).
extern bool When_adding_on_net_shift_it_pref;

// The option text of the exported copy function, decoded.
struct CopyNodesOptions {
    bool links = true;
    bool tables = true;
    bool returnList = true;
    NodesetXferEN nodesets = NODESET_XFER_EXISTING;
    coord_hv shift;
};
// Searches the text (null: the defaults) for the option words anywhere in
// it; after "shift_x" and "shift_y" blanks and '=' are skipped and an
// integer is read (kept within the drawing's coordinate range).
CopyNodesOptions ParseCopyNodesOptions(const char* text);

// Copies the nodes (all of one net, no nulls) into `net` as one undo group:
// `naming` a CopyNamingEN; links and tables as asked (tables only with
// links); parents left behind become stubs in another net, and also within
// one net when `stubsInSameNet`, else the copy keeps them; nodeset
// memberships by `nodesets`; visual nodes in the destination's first visual
// net when the source has one (`visual`: 1 make one when missing, 0 never,
// -1 only for an empty destination), moved by `shift`.  `out` gets the
// copies in the list's order; when the destination refuses them it is
// empty, no copy remains and the report is returned (else null).
rept_hv* CopyBnodes1(BndList_bn& out, Bnet_bn* net, const BndList_bn& nodes, int naming, bool links, bool tables,
                     bool stubsInSameNet, NodesetXferEN nodesets, bool3 visual, coord_hv shift);

// Copies the listed nodes (null entries allowed) into `net`; `out` gets one
// entry per input entry, the copy or null.  The report of a refusal by the
// destination (then no copy remains), else null.
rept_hv* CopyBnodes(BndList_bn& out, Bnet_bn* net, const BndList_bn& nodes, int naming, bool links, bool tables,
                    bool stubsInSameNet, NodesetXferEN nodesets, coord_hv shift);

// Adds the listed nodes of another net (and their ancestors) onto `net`:
// a node whose name the net already has is merged into that node (states
// equalised, children and parents moved over, tables combined with the two
// experience weights; an undefined weight is asked on the console when
// needed).  NoReq_rept_hv for an empty list, null on success, the abort
// report when a question was cancelled (nothing then stays changed).
rept_hv* AddOnNet(Bnet_bn* net, double weightThis, const BndList_bn& nodes, double weightOther);

// Start-up hook: gives the net model its copying of nodes (a net's copy) and
// its check of a whole net (before saving).
void RegisterModelEdits_hv();
