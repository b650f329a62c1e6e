// Link reversal: the link from a parent A into a child B is turned around,
// each node takes on the other's parents, and both tables are recomputed so
// that the joint distribution the net stands for does not change.  A child
// with a real function (a utility node) instead gets its expectation over A,
// and A no link from it.
//
// A reversal is made of ordinary undoable edits (parent lists, tables,
// delays) gathered in one undo group under command 1455, so one undo takes
// it back exactly and redo makes it again; the list operations gather their
// reversals under 1450.
#pragma once
#include "model/bnet.h"
#include "model/links.h"

inline constexpr int CMD_REVERSE_LINKS = 1450, CMD_REVERSE_LINK = 1455;

// 0 when the link from `parent` to `child` may be reversed; 1 when it would
// close a directed cycle (asked only with `checkCycle`); 2 for another
// reason about the parent (or the link), -2 for one about the child.
// `reasons` (may be null) gets the reason, at most 140 bytes with its end.
int LinkReversable1(Bnode_bn& parent, Bnode_bn& child, bool checkCycle, char* reasons);
// LinkReversable1 with the cycle test: the magnitude of its result, and in
// *childReason (may be null) whether it concerned the child.
int LinkReversable(Bnode_bn& parent, Bnode_bn& child, char* reasons, bool* childReason = nullptr);
// Whether some link leaving `node` can't be reversed (cycles not asked);
// `reasons` (may be null) gets which and why, at most 178 bytes.
bool AllLinksReversable(Bnode_bn& node, char* reasons);

// Reverses the link from `parent` into `child`.  With `removeVacuous` the
// new tables drop the parents they do not depend on; with
// `skipParentTable` the parent ends without a probability table (it is
// about to go).  `check` (a CheckEN) other than 0 tests legality first
// (-3405).  A reversal that would lose table data fails with -2145 before
// any change; -2841 when every row of the child's new table is deficient;
// -2143 when the new tables can't be made.  On any failure nothing changed.
rept_hv* ReverseLink1(Bnode_bn& child, Bnode_bn& parent, bool removeVacuous, bool skipParentTable, int check);

// Reverses the listed links as one undoable operation, in passes so that a
// link blocked by a cycle is tried again after the others; -2060, -2061,
// -2062 for what could not be reversed.
rept_hv* ReverseLinks(const BnLinkSpecList_bn& links, bool removeVacuous, bool skipLastParentTable);
// Reverses links entering `node` until it has no parents (-2142 when one
// can't be).
rept_hv* ReverseLinksEntering(Bnode_bn& node);
// Reverses every link from a listed node to a node outside the list.
rept_hv* ReverseLinksSoHasNoSuccs(const BndList_bn& nodes, bool skipParentTable);
