// Filling, resetting and clearing the probability tables of node lists.
// Each list operation gathers its records under one undo group and keeps the
// net from updating beliefs until the whole list is done.
#pragma once

struct rept_hv;
class BndList_bn;
struct Bnode_bn;

// Completes the incomplete CPTs of the listed nature and disconnected
// nodes: a row holding an undefined entry becomes uniform (a table of counts
// is normalised first, its row totals going to experience).  Undo group 3200.
void FillMissingCPTs(const BndList_bn& nodes);
// Makes each listed node's CPT uniform; a node without states is skipped
// with warning -2671.  Undo group 3140.
void UniformizeNodesProbs(const BndList_bn& nodes);
// Gives the node (discrete or discretized) a uniform CPT; -2183 when it
// can't be allocated, with no change.
rept_hv* UniformizeNodeProbs(Bnode_bn* node);
// Removes every table of the listed nodes.  Undo group 3100.
void RemoveRelnTable(const BndList_bn& nodes);
