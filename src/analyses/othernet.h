// One net as the oracle of another: tables of a net's nodes built from the
// beliefs of same-named nodes of a source net, and states ranked by their
// effect on a target node.
#pragma once

class BndList_bn;
struct Bnet_bn;
struct Bnode_bn;
struct rept_hv;
template <class T>
class vec_hv;

// Gives each listed node (all of one net) the table P(node | parents) that
// `source` implies, one row per parent configuration entered there as
// findings; one undo group (3240).  Nodes without counterparts keep their
// tables, their errors in the error list.
void BuildTablesUsingOtherNet(const BndList_bn& nodes, Bnet_bn& source);
// The new position of each state of `node`, ranked by the expected state
// index of `target` given it; the node's finding as before in every outcome.
// Okay, Abort_rept_hv when the user declines, or an error.
rept_hv* ReorderStatesByTargetNode(vec_hv<int>& order, Bnode_bn& node, Bnode_bn& target);
