// Links named by child and parent position, lists of them, directed paths
// that explain a cycle, and the upkeep of every node's child list.
#pragma once
#include <cstdint>

#include "foundation/vect.h"

struct Bnode_bn;
class BndList_bn;

// The link from the parent at position `index` of the child's `preds` to
// the child.  A parent linked twice to one child gives two names.
struct BnLinkSpec_bn {
    Bnode_bn* child = nullptr;
    int index = 0;

    BnLinkSpec_bn() = default;
    BnLinkSpec_bn(Bnode_bn* c, int i) : child(c), index(i) {}
    Bnode_bn* parent() const;
    bool operator==(const BnLinkSpec_bn& o) const { return child == o.child && index == o.index; }
};

// A growable list of link names, owned by whoever holds it.
class BnLinkSpecList_bn : public vec_hv<BnLinkSpec_bn> {
public:
    BnLinkSpecList_bn() = default;
    void add(Bnode_bn* child, int index) { vec_hv<BnLinkSpec_bn>::add(BnLinkSpec_bn(child, index)); }
    using vec_hv<BnLinkSpec_bn>::add;
};

// ---- Collecting links --------------------------------------------------------------------

// Every link into a node of the list, node by node, link by link.
BnLinkSpecList_bn LinksEntering(const BndList_bn& nodes);
// Every link whose parent is in `from` and whose child is not in `within`;
// the labels of `within` are the same afterwards.
BnLinkSpecList_bn LinksExiting(const BndList_bn& from, const BndList_bn& within);
// Appends every link whose child and parent are both in the list.
void AddInterconnLinks(BnLinkSpecList_bn& links, const BndList_bn& nodes);
// Appends every link into a node of the list from a disconnected node.
void AddDisconnLinks(BnLinkSpecList_bn& links, const BndList_bn& nodes);
// Appends the disconnected parents of the nodes, once each; returns the
// label stamped on them.
int64_t AddStubNodes(BndList_bn& list, const BndList_bn& nodes);

// ---- Ordering and converting -------------------------------------------------------------

// 1 when link a goes after link b, -1 before, 0 equal: by the child's name
// (first 30 characters, bytes unsigned, a prefix first), then by the child's
// address, then by the parent position.  Takes two BnLinkSpec_bn addresses.
int link_greater(const void* a, const void* b);
// Exchanges two link names (the size is not used).
void SwapBnLinkSpecs(void* a, void* b, int size);
// Sorts in link_greater order (not stable).
void SortLinks(BnLinkSpecList_bn& links);
// Appends to the two parallel lists the parent and child of each link,
// leaving out a pair already given within the current run of links of one
// child.
void LinksToNodePairs(const BnLinkSpecList_bn& links, BndList_bn& parents, BndList_bn& children);

// ---- Directed paths ----------------------------------------------------------------------

// Whether some node of `from` is an ancestor of, or the same as, some node
// of `to`; when so, appends the links of a shortest such path to `path`,
// from the `from` end to the `to` end.  `to` is grown while searching and
// cut back to its length on entry.
bool DirectedPath(BnLinkSpecList_bn& path, const BndList_bn& from, BndList_bn& to);
bool DirectedPath1(BnLinkSpecList_bn& path, Bnode_bn* a, Bnode_bn* b);
// The link followed by the links of a path from its child back to its
// parent, which together make a directed cycle; empty when there is none.
BnLinkSpecList_bn LinkToCycle(const BnLinkSpec_bn& link);

// ---- Child lists -------------------------------------------------------------------------
// Every node's `succs` holds each child once, however many links join them.
// (Bnode_bn::adjustSuccsOfPreds_ is defined with these.)

// Removes each node from the child list of each of its parents.
void RemoveFromSuccsOfPreds(const BndList_bn& nodes);
// Adds each node to the child list of each of its distinct parents; the
// node must not be there yet.  Leaves the parents' labels at 7.
void AddToSuccsOfPreds(const BndList_bn& nodes);
// The same, adding a node only where it is missing.
void AddToSuccsOfPredsChecked(const BndList_bn& nodes);
