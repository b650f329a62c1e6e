// Node lists: the list type passed between subsystems, its set operations
// by traversal labels, ordering by name, lists read from text, the parallel
// lists of variables, and the host's node-list handle.
#pragma once
#include <cstdint>

#include "foundation/vect.h"

struct Bnet_bn;
struct Bnode_bn;
class Varbl_bn;
class strin_hv;

inline constexpr uint16_t BNODES_API_TAG_bn = 38055;

// A list of nodes.  Entries are borrowed; the list frees only its array.
class BndList_bn : public vec_hv<Bnode_bn*> {
public:
    BndList_bn() = default;
    BndList_bn(const BndList_bn& o) : vec_hv<Bnode_bn*>(o) {}
    BndList_bn& operator=(const BndList_bn& o) {
        vec_hv<Bnode_bn*>::operator=(o);
        return *this;
    }
    // The nodes of the variables (a null variable gives a null node).
    explicit BndList_bn(const vect_hv<Varbl_bn*>& vars);

    // A fresh label from the net of the first node, stamped on every node.
    int64_t setKlabel();
    // The same, skipping null entries.
    int64_t setKlabel_NullOk();
    void addNodesLabeled(int64_t label, const BndList_bn& other);
    void removeUnlabeled(int64_t label);
    void removeLabeled(int64_t label);
    // Keeps the first occurrence of each node (labels end as 7).
    void removeDups();
    Bnode_bn* findDup();
    void removeDups2();
    Bnode_bn* findDup2();
    // Removes every node of `other`.
    void remove(const BndList_bn& other);
    // Whether this list's nodes occur in `other` in the same order.
    bool isSubsetAndSameOrder(const BndList_bn& other) const;
    // For a list sorted by CompareNode.
    bool containsSorted(const Bnode_bn* node) const;
    // Appends the nodes named in `text` (comma separated), found in `from`;
    // returns the count of unknown names, or -1 after an error.
    int addNodesNamed(const char* text, const BndList_bn& from, int mode);
    int indexOf(const Bnode_bn* node, int start = 0) const;
    // Inserts at `index`, moving later entries up.
    void insert(int index, Bnode_bn* node);
    // Texts of the list (model/condtext.cpp): "(" the names joined by
    // ", " ")", a null entry adding only its separator; and the names with
    // `separator` (when not null) between them.  Both append and return the
    // whole text.
    const char* printToString(strin_hv& text) const;
    const char* print(strin_hv& text, const char* separator) const;
};

// A node list with further constructors.
class Bnodes_bn : public BndList_bn {
public:
    Bnodes_bn() = default;
    explicit Bnodes_bn(const vect_hv<Varbl_bn*>& vars) : BndList_bn(vars) {}
    // The nodes named in `text` (unknown names give null entries).
    Bnodes_bn(const char* text, const BndList_bn& from);
    // A copy sorted by `compare` (given the addresses of two entries).
    Bnodes_bn(const BndList_bn& list, int (*compare)(const void*, const void*));
};

// The variables of a node list, entry by entry.
class Varbls : public vec_hv<Varbl_bn*> {
public:
    Varbls() = default;
    explicit Varbls(const BndList_bn& nodes);
};
void NodesToVarbls(vect_hv<Varbl_bn*>& vars, const BndList_bn& nodes);
void VarblsToNodes(BndList_bn& nodes, const vect_hv<Varbl_bn*>& vars);

extern const BndList_bn EmptyBNodes;

// Labels.
void NodesLabeled(const BndList_bn& list, int64_t label, bool* flags);
bool HasNodeLabeled(int64_t label, const BndList_bn& list);
int CountLabeledNodes(const BndList_bn& list, int64_t label);
void ThoseNodesLabeled(BndList_bn& out, int64_t label, const BndList_bn& list);

// Set operations.
void UnionNodes(BndList_bn& out, const BndList_bn& a, const BndList_bn& b);
void UnionNodes2(BndList_bn& out, const BndList_bn& a, const BndList_bn& b);
void SubtractNodeLists(BndList_bn& out, const BndList_bn& a, const BndList_bn& b);
void IntersectNodes(BndList_bn& out, const BndList_bn& a, const BndList_bn& b);
bool HaveSomeTheSame(const BndList_bn& a, const BndList_bn& b);
bool IsSubsetNodes(const BndList_bn& a, const BndList_bn& b);
bool IsSameNodes(const BndList_bn& a, const BndList_bn& b);
int64_t UniqueNodes(BndList_bn& out, const BndList_bn& in);
bool HasSamePrefix(const BndList_bn& a, const BndList_bn& b, int k);
// The net of the first listed node that is in one; null when none is.
Bnet_bn* FirstNetOf(const BndList_bn& nodes);

// Order by name.
int CompareNode(const Bnode_bn* a, const Bnode_bn* b);
// The sort comparisons receive the addresses of two list entries.
int CompareNodePtrs(const void* a, const void* b);
int byname(const void* a, const void* b);
void SortNodes(BndList_bn& list);
void SortNodesByName(BndList_bn& list);
void MergeSortedNodeLists(BndList_bn& a, const BndList_bn& b);

// The host's node-list handle: library-owned lists are constant.
struct BnodesAPI {
    uint16_t tag = 38275;
    bool isConst = false;
    Bnet_bn* net = nullptr;       // owner net, or null while unknown
    BndList_bn nodes;

    BnodesAPI(Bnet_bn* net, bool isConst);
    ~BnodesAPI();
    BnodesAPI(const BnodesAPI&) = delete;
    BnodesAPI& operator=(const BnodesAPI&) = delete;
    // Marks a library-owned handle deleted.
    void markDeleted() { tag = 38276; }
};

// Whether the host's list may take nodes of `net` beside its entries: it may
// when `net` is its owner, or when it has no owner or holds only null
// entries, and it then takes `net` as its owner.  All the functions that
// put nodes into a host's list go through here or ClaimListForNet, so that
// a list never holds the nodes of two nets (it is guarded by its owner's lock).
bool TakesNodesOf(BnodesAPI* list, Bnet_bn* net);
// For a function about to fill the host's list with nodes of `net`: when
// the list keeps its entries (`keeps`) and holds nodes of another net, it is
// refused (-5890) and nothing changes; otherwise `net` becomes its owner.
// A null `net` (no node will come) changes nothing.
void ClaimListForNet(BnodesAPI* list, Bnet_bn* net, bool keeps);
// The name of a list's owner net for a message ("" for none); a list may
// outlive its net, whose name is then not read.
const char* ListNetName(const Bnet_bn* net);

// A new host-owned handle that takes over the list's array.
BnodesAPI* MakeAPI_nodelist(BndList_bn& list, Bnet_bn* net);
BnodesAPI* MakeAPI_nodelist(BndList_bn* list, Bnet_bn* net);
