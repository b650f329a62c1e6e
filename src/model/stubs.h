// Node copies within and between nets, and stub nodes: disconnected nodes
// that stand in one parent position for a parent that was cut off.
#pragma once
#include <vector>

#include "model/nodeops.h"
#include "model/bnodes.h"

struct Bnet_bn;
struct Bnode_bn;

// A name unique in `net` (its nodes and auxiliary nodes, and `also` when
// given): `model` followed by the lowest free number from 1, the model cut
// so that the whole stays within 30 characters.  A new[] string.
char* NumberedNodeName(const char* model, const Bnet_bn* net, const BndList_bn* also = nullptr);
// The name for link i of `node` when parent i is replaced by a stub: the
// parent's name, numbered until no other link of the node has it, at most
// 30 characters.  A new[] string.
char* MakeStubLinkName(const Bnode_bn& node, int i);

// A copy of `node` for `net` (null for a null node); see the node copy
// constructor for the flags.
Bnode_bn* DupBnode(const Bnode_bn* node, Bnet_bn* net, int rename, bool parents, bool children,
                   bool delay_equations, bool tables, NodesetXferEN nodesets, bool beliefs, bool visual,
                   int state_names);
// Copies of `nodes` for `net`, in order, linked among themselves: a parent
// that was copied is replaced by its copy (tables follow), others stay.
// With `rename` non-zero a copy whose name is taken gets a numbered name.
// The copies are in no node list and no child list; the caller adds them.
BndList_bn DupBnodes(const BndList_bn& nodes, Bnet_bn& net, int rename, bool links, bool tables,
                     NodesetXferEN nodesets);
// A bare copy (no links, tables or delays) added to `net`.
Bnode_bn* DupBnodeOnly(const Bnode_bn& node, Bnet_bn& net);
// Listener events after a duplication: DUPLICATE_EVENT to each source, and
// with `create` CREATE_EVENT to each copy.
void CallCallbacksDupNodes(const BndList_bn& sources, const BndList_bn& copies, bool create);

// Holds nodes while an operation calls listeners over them and walks them
// after: a listener may not remove a held node nor delete its net (refused
// as for the node it is told about, -5845 and -5846), so the operation never
// walks a freed one.  Null entries are passed over.
class HoldNodesForListeners_bn {
    BndList_bn nodes_;
    std::vector<Bnet_bn*> nets_;
public:
    explicit HoldNodesForListeners_bn(const BndList_bn& nodes);
    ~HoldNodesForListeners_bn();
    HoldNodesForListeners_bn(const HoldNodesForListeners_bn&) = delete;
    HoldNodesForListeners_bn& operator=(const HoldNodesForListeners_bn&) = delete;
};
// Destroys every node of the list (relations cleared first) and empties it.
void FreeNodes(BndList_bn& nodes, bool unlink_visual);
// Replaces parent i of `node` by a new stub, naming the link after the
// parent when it has no name.  Child lists are the caller's to update.
void ChangePredToStub(Bnode_bn& node, int i, bool use_beliefs, bool install);
