// Link names and lists, directed paths, and child-list upkeep.
#include "model/links.h"

#include "core/errors.h"
#include "foundation/SortT.h"
#include "model/bnet.h"
#include "model/graphindex.h"
#include "model/graphwalk.h"

// Collects parent links as child-and-index pairs, orders them, finds directed paths and cycles
// through them, and keeps each parent's child list in step with the parent lists. A link stores no
// parent: it is looked up in the child's parent list at each call, so editing that list changes
// what a link means, and an index out of range gives null. Most functions mark nodes with fresh
// labels in klabel, a field they share with the graph walks, so a mark holds only until other code
// stamps the same node.
Bnode_bn* BnLinkSpec_bn::parent() const {
    if (!child || index < 0 || index >= child->preds.num()) return nullptr;
    return child->preds[index];
}

// ---- Collecting links --------------------------------------------------------------------

BnLinkSpecList_bn LinksEntering(const BndList_bn& nodes) {
    BnLinkSpecList_bn links;
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        for (int i = 0; i < node->preds.num(); ++i) links.add(node, i);
    }
    return links;
}

// Lists the links that run from a node of `from` to a child outside `within`. The two sets are
// marked in separate fields, because a node may be in both and would lose one mark if they shared
// klabel.
BnLinkSpecList_bn LinksExiting(const BndList_bn& from, const BndList_bn& within) {
    BnLinkSpecList_bn links;
    if (from.num() <= 0) return links;
    // Must come before the stamping below, since it records the labels to be put back.
    LabelSaver_bn saver(within);
    const int64_t W = NewKlabel(from), F = NewKlabel(from);
    for (Bnode_bn* node : within)
        if (node) node->klabel = W;
    for (Bnode_bn* node : from)
        if (node) node->klabel2 = F;
    for (Bnode_bn* node : from) {
        if (!node) continue;
        for (Bnode_bn* child : node->succs) {
            if (!child || child->klabel == W) continue;
            for (int j = 0; j < child->preds.num(); ++j) {
                const Bnode_bn* p = child->preds[j];
                if (p && p->klabel2 == F) links.add(child, j);
            }
            // From here the child looks like a node of `within`, so reaching it again through
            // another parent does not list its links twice. The loop above has already taken its
            // links from every node of `from`.
            child->klabel = W;
        }
    }
    saver.restore();
    return links;
}

void AddInterconnLinks(BnLinkSpecList_bn& links, const BndList_bn& nodes) {
    const int64_t L = NewKlabel(nodes);
    // All nodes are stamped before any link is tested, because a parent may stand later in the
    // list than its child.
    for (Bnode_bn* node : nodes)
        if (node) node->klabel = L;
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        for (int j = 0; j < node->preds.num(); ++j) {
            const Bnode_bn* p = node->preds[j];
            if (p && p->klabel == L) links.add(node, j);
        }
    }
}

void AddDisconnLinks(BnLinkSpecList_bn& links, const BndList_bn& nodes) {
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        for (int j = 0; j < node->preds.num(); ++j) {
            const Bnode_bn* p = node->preds[j];
            if (p && p->kind == DISCONNECTED_NODE) links.add(node, j);
        }
    }
}

// Appends each disconnected parent once and returns the label stamped on those appended, so the
// caller can recognise them. Entries already in `list` are not stamped beforehand, so a stub
// present there is appended again.
int64_t AddStubNodes(BndList_bn& list, const BndList_bn& nodes) {
    const int64_t L = NewKlabel(nodes);
    for (const Bnode_bn* node : nodes) {
        if (!node) continue;
        for (Bnode_bn* p : node->preds) {
            if (!p || p->kind != DISCONNECTED_NODE || p->klabel == L) continue;
            p->klabel = L;
            list.add(p);
        }
    }
    return L;
}

// ---- Ordering and converting -------------------------------------------------------------

int link_greater(const void* av, const void* bv) {
    const BnLinkSpec_bn& a = *static_cast<const BnLinkSpec_bn*>(av);
    const BnLinkSpec_bn& b = *static_cast<const BnLinkSpec_bn*>(bv);
    if (a.child != b.child) {
        const char* na = a.child ? a.child->getName() : nullptr;
        const char* nb = b.child ? b.child->getName() : nullptr;
        const unsigned char* x = reinterpret_cast<const unsigned char*>(na ? na : "");
        const unsigned char* y = reinterpret_cast<const unsigned char*>(nb ? nb : "");
        for (int k = 0; k < NAME_MAX_bn; ++k) {
            if (x[k] != y[k]) return x[k] > y[k] ? 1 : -1;   // a shorter name ends in 0
            if (x[k] == 0) break;
        }
        return a.child > b.child ? 1 : -1;
    }
    return a.index > b.index ? 1 : a.index < b.index ? -1 : 0;
}

void SwapBnLinkSpecs(void* a, void* b, int) {
    BnLinkSpec_bn* x = static_cast<BnLinkSpec_bn*>(a);
    BnLinkSpec_bn* y = static_cast<BnLinkSpec_bn*>(b);
    const BnLinkSpec_bn t = *x;
    *x = *y;
    *y = t;
}

void SortLinks(BnLinkSpecList_bn& links) {
    if (links.num() < 2) return;
    SortArr_hv(links.arr, links.num(), (int)sizeof(BnLinkSpec_bn), link_greater, nullptr, SwapBnLinkSpecs,
               nullptr, 0);
}

// Turns links into parallel parent and child lists, dropping a pair that repeats within a run of
// links with the same child. Two links from A to C in a row give one pair, but with a link to D
// between them both are kept; links sorted by child avoid that.
void LinksToNodePairs(const BnLinkSpecList_bn& links, BndList_bn& parents, BndList_bn& children) {
    const int n = links.num();
    if (n <= 0) return;
    if (parents.num() + n > parents.capacity()) parents.reallocX_(parents.num() + n - parents.capacity());
    if (children.num() + n > children.capacity()) children.reallocX_(children.num() + n - children.capacity());
    int runStart = parents.num();   // first pair of the current child's run
    const Bnode_bn* runChild = nullptr;
    for (int k = 0; k < n; ++k) {
        const BnLinkSpec_bn& link = links[k];
        Bnode_bn* parent = link.parent();
        if (k == 0 || link.child != runChild) {
            runChild = link.child;
            runStart = parents.num();
        } else {
            bool repeated = false;
            for (int i = runStart; i < parents.num(); ++i)
                if (parents[i] == parent) {
                    repeated = true;
                    break;
                }
            if (repeated) continue;
        }
        parents.add(parent);
        children.add(link.child);
    }
}

// ---- Directed paths ----------------------------------------------------------------------

bool DirectedPath(BnLinkSpecList_bn& path, const BndList_bn& from, BndList_bn& to) {
    // Climbs breadth-first from `to` through parents until it meets a node stamped S, so the path
    // found has the fewest links. A node in both lists counts as found and adds no links.
    if (from.num() <= 0 || to.num() <= 0) return false;
    const int length = to.num();
    const int64_t S = NewKlabel(from);
    for (Bnode_bn* node : from)
        if (node) node->klabel = S;
    AddAncestorsBFS(to, NewKlabel(from), S);
    Bnode_bn* last = to.num() > 0 ? to[to.num() - 1] : nullptr;
    const bool found = last && last->klabel == S;
    if (found) {
        // The walk went upward, so following fromnd from the node where it stopped leads back
        // down, and the links are added in order from `from` to `to`.
        for (Bnode_bn* cur = last; cur->fromnd; cur = cur->fromnd) path.add(cur->fromnd, cur->fromlink);
    }
    // The walk appended ancestors to the caller's list; setting the length back drops them.
    to.N = length;
    return found;
}

bool DirectedPath1(BnLinkSpecList_bn& path, Bnode_bn* a, Bnode_bn* b) {
    BndList_bn from, to;
    from.add(a);
    to.add(b);
    return DirectedPath(path, from, to);
}

// The cycle is the link itself followed by a path from its child back to its parent. For A -> B ->
// C -> A and the link A -> B, the result is A -> B, B -> C, C -> A. Without such a path the list
// comes back empty.
BnLinkSpecList_bn LinkToCycle(const BnLinkSpec_bn& link) {
    BnLinkSpecList_bn cycle;
    cycle.realloc_(32);
    cycle.add(link);
    Bnode_bn* parent = link.parent();
    if (!parent || !DirectedPath1(cycle, link.child, parent)) cycle.clear();
    return cycle;
}

// ---- Child lists -------------------------------------------------------------------------

void RemoveFromSuccsOfPreds(const BndList_bn& nodes) {
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        NoteLinksChanged_bn(node);
        for (Bnode_bn* p : node->preds)
            if (p) p->succs.removeOne(node);
    }
}

// Changes only the child lists of parents that differ. With old parents A, B and new parents B, C,
// C, this node leaves A's list, stays where it is in B's and enters C's once.
void Bnode_bn::adjustSuccsOfPreds_(const BndList_bn& oldpreds, const BndList_bn& newpreds) {
    NoteLinksChanged_bn(this);
    // With no new parents nothing gets stamped, and 3 is never drawn as a fresh label, so every
    // old parent counts as dropped.
    const int64_t keep = newpreds.num() > 0 ? NewKlabel(this) : 3;
    for (Bnode_bn* p : newpreds)
        if (p) p->klabel = keep;
    for (Bnode_bn* p : oldpreds)
        if (p && p->klabel != keep) p->succs.removeOne(this);
    const int64_t had = NewKlabel(this);
    for (Bnode_bn* p : oldpreds)
        if (p) p->klabel = had;
    for (Bnode_bn* p : newpreds) {
        if (!p || p->klabel == had) continue;
        p->succs.add(this);
        // Marks the parent as done, so a second link from it does not add this node again.
        p->klabel = had;
    }
}

// Adds each node once to each distinct parent's child list, without looking whether it is there
// already; AddToSuccsOfPredsChecked does look, at the cost of a search per link.
void AddToSuccsOfPreds(const BndList_bn& nodes) {
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        NoteLinksChanged_bn(node);
        // A parent shared with an earlier node still carries 7 from that node's turn; without this
        // reset it would be skipped and miss the current child.
        for (Bnode_bn* p : node->preds)
            if (p) p->klabel = 2;
        for (Bnode_bn* p : node->preds) {
            if (!p || p->klabel == 7) continue;
            p->succs.add(node);
            p->klabel = 7;
        }
    }
}

void AddToSuccsOfPredsChecked(const BndList_bn& nodes) {
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        NoteLinksChanged_bn(node);
        for (Bnode_bn* p : node->preds)
            if (p && p->succs.indexOf(node) < 0) p->succs.add(node);
    }
}
