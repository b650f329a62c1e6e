// Node lists: labels, duplicates, set operations by stamping traversal
// labels, order by name, lists read from text, and variable lists.
#include "model/bnodes.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "model/netnames.h"
#include "foundation/SortT.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/listnets.h"
#include "textio/Parser.h"
#include "textio/parsecontrol.h"

const BndList_bn EmptyBNodes;

namespace {

// A fresh label from the node's net, or from the process when it has none.
int64_t LabelFrom(const Bnode_bn* node) {
    return node && node->net ? node->net->newKlabel() : New_BN_Klabel();
}
// Looks at the first entry alone; an empty list, or a null or netless first entry, gets a
// process-wide label.
int64_t LabelFromFirst(const BndList_bn& list) {
    return LabelFrom(list.num() > 0 ? list[0] : nullptr);
}
const Bnode_bn* FirstWithNet(const BndList_bn& list) {
    for (const Bnode_bn* node : list)
        if (node && node->net) return node;
    return nullptr;
}

// The template argument picks the label field, so a walk stamping klabel2 leaves the marks in
// klabel alone. Null entries are skipped.
template <int64_t Bnode_bn::*Label>
void Stamp(const BndList_bn& list, int64_t label) {
    for (Bnode_bn* node : list)
        if (node) node->*Label = label;
}
// A null node counts as unlabeled, so callers can pass list entries unchecked.
template <int64_t Bnode_bn::*Label>
bool Has(const Bnode_bn* node, int64_t label) {
    return node && node->*Label == label;
}

// The nodes of a long list, for the set operations: labels on the node
// records would cost a cache miss per node of a large net, while this
// table of pointers stays small.  Open addressing, a power of two of
// slots, at most half full; one per thread, reused.
class NodeTable {
public:
    // Lists shorter than this are handled by labels: their records are few.
    static constexpr int MinEntries = 1024;

    // Fills the table from the list; false when there is no memory for it.
    bool fill(const BndList_bn& list) {
        // The doubling ends at the first power of two holding at least twice the entries: 1024
        // nodes get 2048 slots, 1025 get 4096. The empty half is what ends the probing in has().
        size_t cap = 64;
        while (cap < 2 * (size_t)list.num()) cap *= 2;
        try {
            // assign also wipes what the previous use left, so nodes of an earlier list cannot be
            // found in this one.
            slots_.assign(cap, nullptr);
        } catch (const std::bad_alloc&) {
            // Running out of memory is not an error here: TableOf then returns null and the caller
            // falls back to stamping labels.
            return false;
        }
        mask_ = cap - 1;
        const int n = list.num();
        for (int i = 0; i < n; ++i) {
            // The entry ahead may be null; prefetch hashes the pointer value and never reads the
            // node.
            if (i + Ahead < n) prefetch(list[i + Ahead]);
            const Bnode_bn* nd = list[i];
            if (!nd) continue;
            size_t h = Hash(nd);
            while (slots_[h] && slots_[h] != nd) h = (h + 1) & mask_;
            slots_[h] = nd;
        }
        return true;
    }
    // The slots are met in no order; asking for the slot of an entry a few
    // places ahead lets the cache misses of a long list overlap.
    static constexpr int Ahead = 16;
    void prefetch(const Bnode_bn* nd) const { __builtin_prefetch(&slots_[Hash(nd)]); }
    bool has(const Bnode_bn* nd) const {
        if (!nd) return false;
        // The loop has no bound of its own: it ends because fill leaves at least half of the slots
        // null.
        for (size_t h = Hash(nd);; h = (h + 1) & mask_) {
            if (slots_[h] == nd) return true;
            if (!slots_[h]) return false;
        }
    }
    // This thread's table (its array is kept between uses).
    static NodeTable& mine() {
        thread_local NodeTable table;
        return table;
    }

private:
    size_t Hash(const Bnode_bn* nd) const {
        // The shift by 4 drops low address bits, which differ little between nodes; the
        // multiplication spreads the rest upward, and the shift by 24 brings well-mixed bits down
        // to where the mask picks them.
        return (size_t)(((uint64_t)(uintptr_t)nd >> 4) * 0x9E3779B97F4A7C15ull >> 24) & mask_;
    }
    std::vector<const Bnode_bn*> slots_;
    size_t mask_ = 0;
};

// The table of `list` when the list is long and memory allows, else null.
const NodeTable* TableOf(const BndList_bn& list) {
    if (list.num() < NodeTable::MinEntries) return nullptr;
    NodeTable& table = NodeTable::mine();
    return table.fill(list) ? &table : nullptr;
}

// out = a then the nodes of b not in a (see UnionNodes).
template <int64_t Bnode_bn::*Label>
void UnionBy(BndList_bn& out, const BndList_bn& a, const BndList_bn& b) {
    if (&out == &a && &a == &b) return;
    if (&out == &b) {
        if (b.num() == 0) {
            out.copy(a);
            return;
        }
        // The table is a snapshot of b taken before the loop, so adding to `out`, which is b
        // itself, does not disturb the lookups.
        if (const NodeTable* in = TableOf(b)) {
            const int n = a.num();
            for (int i = 0; i < n; ++i) {
                if (i + NodeTable::Ahead < n) in->prefetch(a[i + NodeTable::Ahead]);
                if (a[i] && !in->has(a[i])) out.add(a[i]);
            }
            return;
        }
        const int64_t L = LabelFromFirst(b);
        Stamp<Label>(b, L);
        const int n = a.num();
        for (int i = 0; i < n; ++i)
            if (a[i] && !Has<Label>(a[i], L)) out.add(a[i]);
        return;
    }
    if (a.num() == 0) {
        out.copy(b);
        return;
    }
    // With a long list the table is filled before `out` is written and holds its own pointers, so
    // copying a into `out` cannot affect it.
    if (const NodeTable* in = TableOf(a)) {
        if (&out != &a) out.copy(a);
        const int n = b.num();
        for (int i = 0; i < n; ++i) {
            if (i + NodeTable::Ahead < n) in->prefetch(b[i + NodeTable::Ahead]);
            if (b[i] && !in->has(b[i])) out.add(b[i]);
        }
        return;
    }
    // When a and b are the same list, every node of b carries the label and nothing is appended,
    // leaving a plain copy of a.
    const int64_t L = LabelFromFirst(a);
    Stamp<Label>(a, L);
    if (&out != &a) out.copy(a);
    const int n = b.num();
    for (int i = 0; i < n; ++i)
        if (b[i] && !Has<Label>(b[i], L)) out.add(b[i]);
}

// Saves the labels of a list's nodes and restores them when destroyed.
class LabelSaver {
    std::basic_string<int64_t> labels_;
    const BndList_bn& list_;
public:
    explicit LabelSaver(const BndList_bn& list) : list_(list) {
        for (const Bnode_bn* node : list) labels_.push_back(node ? node->klabel : 0);
    }
    ~LabelSaver() {
        for (int i = list_.num() - 1; i >= 0; --i)
            if (i < (int)labels_.size() && list_[i]) list_[i]->klabel = labels_[(size_t)i];
    }
};

// Compares pairs and touches no labels, which suits short lists. It returns the earliest entry
// that occurs again: for [x, y, y, x] that is x, whereas the label scan in findDup would return y,
// whose repeat comes first.
Bnode_bn* FindDupPairs(const BndList_bn& list) {
    const int n = list.num();
    for (int i = 0; i < n; ++i) {
        if (!list[i]) continue;
        for (int j = i + 1; j < n; ++j)
            if (list[j] == list[i]) return list[i];
    }
    return nullptr;
}

}  // namespace

// ---- Labels ---------------------------------------------------------------------------

int64_t BndList_bn::setKlabel() {
    const int64_t L = LabelFromFirst(*this);
    for (Bnode_bn* node : *this) node->klabel = L;
    return L;
}

// Takes the label from the first node that has a net, so a leading null or netless node does not
// force a process-wide label.
int64_t BndList_bn::setKlabel_NullOk() {
    const int64_t L = LabelFrom(FirstWithNet(*this));
    Stamp<&Bnode_bn::klabel>(*this, L);
    return L;
}

// `flags` must have room for one entry per list position; null nodes give false.
void NodesLabeled(const BndList_bn& list, int64_t label, bool* flags) {
    for (int i = 0; i < list.num(); ++i) flags[i] = Has<&Bnode_bn::klabel>(list[i], label);
}

bool HasNodeLabeled(int64_t label, const BndList_bn& list) {
    for (const Bnode_bn* node : list)
        if (Has<&Bnode_bn::klabel>(node, label)) return true;
    return false;
}

int CountLabeledNodes(const BndList_bn& list, int64_t label) {
    int n = 0;
    for (const Bnode_bn* node : list) n += Has<&Bnode_bn::klabel>(node, label) ? 1 : 0;
    return n;
}

void BndList_bn::addNodesLabeled(int64_t label, const BndList_bn& other) {
    // The count is fixed before the loop, so adding a list's labeled nodes to itself does not
    // chase its own growing end.
    const int n = other.num();
    for (int i = 0; i < n; ++i)
        if (Has<&Bnode_bn::klabel>(other[i], label)) add(other[i]);
}

// Builds the result aside before freeing the old array of `out`, so `out` may be the same list as
// `list`.
void ThoseNodesLabeled(BndList_bn& out, int64_t label, const BndList_bn& list) {
    BndList_bn result;
    result.addNodesLabeled(label, list);
    // Trims storage when more than about half is unused: 3 nodes in a capacity of 9 are trimmed (8
    // < 9), in a capacity of 8 they are not.
    if (result.num() == 0 || result.num() * 2 + 2 < result.capacity()) result.realloc_(result.num());
    out.freeArr();
    std::swap(out.arr, result.arr);
    std::swap(out.N, result.N);
    std::swap(out.cap, result.cap);
}

// Compacts in place, keeping the order; k never passes i, so no entry is overwritten before it is
// read. Null entries count as unlabeled and go.
void BndList_bn::removeUnlabeled(int64_t label) {
    int k = 0;
    for (int i = 0; i < num(); ++i)
        if (Has<&Bnode_bn::klabel>(arr[i], label)) arr[k++] = arr[i];
    // A count of zero or less is left alone, so a -1 standing for a list not yet computed, as in a
    // node's mblanket, is not turned into an empty list.
    if (N > 0) N = k;
}

// The counterpart of removeUnlabeled; null entries carry no label and so stay.
void BndList_bn::removeLabeled(int64_t label) {
    int k = 0;
    for (int i = 0; i < num(); ++i)
        if (!Has<&Bnode_bn::klabel>(arr[i], label)) arr[k++] = arr[i];
    if (N > 0) N = k;
}

// ---- Duplicates ---------------------------------------------------------------------------

void BndList_bn::removeDups() {
    Stamp<&Bnode_bn::klabel>(*this, 2);
    int k = 0;
    for (int i = 0; i < num(); ++i) {
        Bnode_bn* node = arr[i];
        if (!node) {
            arr[k++] = node;
            continue;
        }
        if (node->klabel == 7) continue;
        node->klabel = 7;
        arr[k++] = node;
    }
    if (N > 0) N = k;
}

// Up to 7 entries are compared in pairs, leaving labels untouched; longer lists have their klabel
// overwritten.
Bnode_bn* BndList_bn::findDup() {
    if (num() <= 7) return FindDupPairs(*this);
    Stamp<&Bnode_bn::klabel>(*this, 2);
    for (Bnode_bn* node : *this) {
        if (!node) continue;
        if (node->klabel == 7) return node;
        node->klabel = 7;
    }
    return nullptr;
}

void BndList_bn::removeDups2() {
    // The saver needs the original positions, which removeDups shifts in this list, so it works on
    // a copy. Being declared after the copy, the saver is destroyed first and still finds it.
    BndList_bn before(*this);
    LabelSaver saver(before);
    removeDups();
}

Bnode_bn* BndList_bn::findDup2() {
    if (num() <= 15) return FindDupPairs(*this);
    LabelSaver saver(*this);
    // The result is computed before the saver's destructor puts the old labels back.
    return findDup();
}

// ---- Set operations -----------------------------------------------------------------------------

void UnionNodes(BndList_bn& out, const BndList_bn& a, const BndList_bn& b) { UnionBy<&Bnode_bn::klabel>(out, a, b); }
// Stamps klabel2, so a caller can form unions while its own klabel marks stay valid. For long
// lists both versions may use the table and stamp nothing.
void UnionNodes2(BndList_bn& out, const BndList_bn& a, const BndList_bn& b) { UnionBy<&Bnode_bn::klabel2>(out, a, b); }

// Overwrites klabel of the nodes in `other`. Null entries of this list survive, because
// removeLabeled keeps them.
void BndList_bn::remove(const BndList_bn& other) {
    if (num() <= 0 || other.num() <= 0) return;
    if (&other == this) {
        N = 0;
        return;
    }
    const int64_t L = LabelFromFirst(other);
    Stamp<&Bnode_bn::klabel>(other, L);
    removeLabeled(L);
}

void SubtractNodeLists(BndList_bn& out, const BndList_bn& a, const BndList_bn& b) {
    if (&a == &b || a.num() <= 0) {
        out.clear();
        return;
    }
    if (&out == &a) {
        out.remove(b);
        return;
    }
    if (b.num() <= 0) {
        out.copy(a);
        return;
    }
    const int64_t L = LabelFromFirst(b);
    Stamp<&Bnode_bn::klabel>(b, L);
    // The result is gathered aside so that `out` may be b, which must stay whole until the walk
    // over a is done.
    BndList_bn result;
    for (Bnode_bn* node : a)
        if (!Has<&Bnode_bn::klabel>(node, L)) result.add(node);
    out.N = 0;
    out.copy(result);
}

// Duplicates and order come from the list that is walked, not the one that is marked. That is
// normally a; when `out` is a, b is walked instead, so a = [x, y] and b = [y, x] give [y, x]. Null
// entries are dropped.
void IntersectNodes(BndList_bn& out, const BndList_bn& a, const BndList_bn& b) {
    if (&out == &a && &a == &b) return;
    if (a.num() <= 0 || b.num() <= 0) {
        out.clear();
        return;
    }
    if (&a == &b) {
        out.copy(a);
        return;
    }
    const bool outIsA = &out == &a;
    const BndList_bn& stamped = outIsA ? a : b;
    const BndList_bn& walked = outIsA ? b : a;
    if (const NodeTable* in = TableOf(stamped)) {
        BndList_bn result;
        const int n = walked.num();
        for (int i = 0; i < n; ++i) {
            if (i + NodeTable::Ahead < n) in->prefetch(walked[i + NodeTable::Ahead]);
            if (in->has(walked[i])) result.add(walked[i]);
        }
        out.N = 0;
        out.copy(result);
        return;
    }
    const int64_t L = LabelFromFirst(stamped);
    Stamp<&Bnode_bn::klabel>(stamped, L);
    BndList_bn result;
    for (Bnode_bn* node : walked)
        if (Has<&Bnode_bn::klabel>(node, L)) result.add(node);
    out.N = 0;
    out.copy(result);
}

// Null entries never count as shared. Labels of b's nodes are overwritten unless one of the lists
// is empty.
bool HaveSomeTheSame(const BndList_bn& a, const BndList_bn& b) {
    if (a.num() <= 0 || b.num() <= 0) return false;
    const int64_t L = LabelFromFirst(b);
    Stamp<&Bnode_bn::klabel>(b, L);
    for (const Bnode_bn* node : a)
        if (Has<&Bnode_bn::klabel>(node, L)) return true;
    return false;
}

// Order and null entries of a are ignored. An empty a is a subset of anything; with an empty b the
// fresh label is on no node, so a real node in a gives false.
bool IsSubsetNodes(const BndList_bn& a, const BndList_bn& b) {
    if (&a == &b) return true;
    const int64_t L = LabelFrom(FirstWithNet(b));
    Stamp<&Bnode_bn::klabel>(b, L);
    for (const Bnode_bn* node : a)
        if (node && node->klabel != L) return false;
    return true;
}

bool IsSameNodes(const BndList_bn& a, const BndList_bn& b) {
    return a.num() == b.num() && IsSubsetNodes(a, b);
}

// Returns the label left on the nodes of `out`, so the caller can go on testing membership with
// it. Null entries are dropped and first occurrences keep their order.
int64_t UniqueNodes(BndList_bn& out, const BndList_bn& in) {
    const int64_t L = New_BN_Klabel();
    BndList_bn result;
    for (Bnode_bn* node : in) {
        if (!node || node->klabel == L) continue;
        node->klabel = L;
        result.add(node);
    }
    out.N = 0;
    out.copy(result);
    return L;
}

Bnet_bn* FirstNetOf(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) return nd->net;
    return nullptr;
}

// A k of -1 means the length of the shorter list: lists of 3 and 5 nodes are compared over 3
// entries, while k = 4 fails at once because one list is too short.
bool HasSamePrefix(const BndList_bn& a, const BndList_bn& b, int k) {
    if (k == -1) k = a.num() < b.num() ? a.num() : b.num();
    if (a.num() < k || b.num() < k) return false;
    if (k <= 0 || &a == &b) return true;
    for (int i = 0; i < k; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Walks both lists once, and j never goes back: [x, z] is found in [x, y, z] but [z, x] is not.
// Each entry of `other` is used up by a match, so a node twice here must be there twice.
bool BndList_bn::isSubsetAndSameOrder(const BndList_bn& other) const {
    int j = 0;
    for (int i = 0; i < num(); ++i) {
        while (j < other.num() && other[j] != arr[i]) ++j;
        if (j >= other.num()) return false;
        ++j;
    }
    return true;
}

// A negative start searches from the beginning; a null node finds the first null entry.
int BndList_bn::indexOf(const Bnode_bn* node, int start) const {
    for (int i = start < 0 ? 0 : start; i < num(); ++i)
        if (arr[i] == node) return i;
    return -1;
}

// The node is appended first just to grow the list by one, then the tail is shifted up and the
// node stored in the gap. `index` must lie between 0 and the old count, which appends.
void BndList_bn::insert(int index, Bnode_bn* node) {
    add(node);
    for (int i = num() - 1; i > index; --i) arr[i] = arr[i - 1];
    arr[index] = node;
}

// ---- Order by name --------------------------------------------------------------------------------

int CompareNode(const Bnode_bn* a, const Bnode_bn* b) {
    if (a == b) return 0;
    int c = std::strncmp(a->getName(), b->getName(), NAME_MAX_bn);
    if (c) return c < 0 ? -1 : 1;
    return a < b ? -1 : 1;
}

int CompareNodePtrs(const void* a, const void* b) {
    return CompareNode(*static_cast<Bnode_bn* const*>(a), *static_cast<Bnode_bn* const*>(b));
}

// Unlike CompareNode, leaves nodes of equal name tied, so a list sorted this way need not be in
// the order containsSorted expects when names repeat.
int byname(const void* a, const void* b) {
    return std::strcmp((*static_cast<Bnode_bn* const*>(a))->getName(), (*static_cast<Bnode_bn* const*>(b))->getName());
}

void SortNodes(BndList_bn& list) {
    SortArrPtrs_hv(reinterpret_cast<void**>(list.arr), list.num(), CompareNodePtrs);
}

void SortNodesByName(BndList_bn& list) {
    SortArrPtrs_hv(reinterpret_cast<void**>(list.arr), list.num(), byname);
}

Bnodes_bn::Bnodes_bn(const BndList_bn& list, int (*compare)(const void*, const void*)) {
    copy(list);
    SortArrPtrs_hv(reinterpret_cast<void**>(arr), num(), compare);
}

// The list must be in CompareNode order, as SortNodes leaves it. The two ends are tested first,
// which rejects nodes outside the range early and sets up the bounds of the binary search.
bool BndList_bn::containsSorted(const Bnode_bn* node) const {
    int n = num();
    if (n <= 0) return false;
    int c = CompareNode(node, arr[n - 1]);
    if (c == 0) return true;
    if (c > 0) return false;
    c = CompareNode(node, arr[0]);
    if (c == 0) return true;
    if (c < 0) return false;
    int lo = 0, hi = n - 1;   // node lies strictly between arr[lo] and arr[hi]
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        c = CompareNode(node, arr[mid]);
        if (c == 0) return true;
        if (c < 0) hi = mid;
        else lo = mid;
    }
    return false;
}

// Both lists must be in CompareNode order without null entries; a node in both appears once in the
// result.
void MergeSortedNodeLists(BndList_bn& a, const BndList_bn& b) {
    const int na = a.num(), nb = b.num();
    if (nb <= 0) return;
    if (na <= 0) {
        a.copy(b);
        return;
    }
    const int total = na + nb;
    if (a.capacity() < total) a.realloc_(total);
    for (int i = na; i < total; ++i) a.arr[i] = nullptr;
    // Merges from the back so that a's own entries are not overwritten before they are read: w
    // stays at or above i. For a = [A, C] and b = [B, C], C goes to slot 3 once, B to 2 and A to
    // 1, leaving slot 0 unused.
    int i = na - 1, j = nb - 1, w = total - 1;
    while (i >= 0 && j >= 0) {
        Bnode_bn* x = a.arr[i];
        Bnode_bn* y = b[j];
        if (x == y) {
            a.arr[w--] = x;
            --i;
            --j;
        } else if (CompareNode(x, y) > 0) {
            a.arr[w--] = x;
            --i;
        } else {
            a.arr[w--] = y;
            --j;
        }
    }
    while (j >= 0) a.arr[w--] = b[j--];
    while (i >= 0) a.arr[w--] = a.arr[i--];
    // Each shared node leaves one unused slot at the front; the result is moved down over them, by
    // memmove because the ranges can overlap. In the example start is 1 and len is 3.
    const int start = w + 1;
    const int len = total - start;
    if (start > 0) std::memmove(a.arr, a.arr + start, sizeof(Bnode_bn*) * (size_t)len);
    a.N = len;
}

// ---- Lists from text ---------------------------------------------------------------------------------

int BndList_bn::addNodesNamed(const char* text, const BndList_bn& from, int mode) {
    if (!text) return 0;
    // The bytes FF FE are the byte-order mark of little-endian UTF-16. Such text is refused with
    // an error and -1, before the byte-wise parser would stop at its first zero byte.
    if ((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE) {
        size_t n = Utf16UnitBytes_hv(text + 2, (size_t)1 << 20) / 2;
        std::u16string units(n, u'\0');
        for (size_t i = 0; i < n; ++i)
            units[i] = (char16_t)((unsigned char)text[2 + 2 * i] | ((unsigned char)text[3 + 2 * i] << 8));
        const char* prefix = "in the list of node names, ";
        rept_hv* r = MakeUnicodeErrorV_hv(-4136, units.c_str(), prefix);
        // A plain message is raised when no error report with the Unicode text could be made.
        if (!r) newerr_hv(-4136, "%sUTF-16 text is not accepted for a list of node names", prefix);
        return -1;
    }
    CharProps_hv* classes = MakeStdCharProps_hv();
    // The underscore is left out of the punctuation, so it keeps its standard class.
    AddCharProp_hv(classes, "!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~", PUNC_CHAR_PROP);
    ParseControl control;
    control.classes = classes;
    int result;
    try {
        InChannel_CString_hv channel(text);
        Parser_CString_hv parser(control, channel);
        result = ParseBnodeList(parser, *this, 'a', mode, &from, nullptr, nullptr);
    } catch (...) {
        // The table is a new[] array owned here and must be freed on both ways out. The channel
        // and parser, which use it through `control`, have been destroyed by the end of the try
        // block.
        delete[] classes;
        throw;
    }
    delete[] classes;
    return result;
}

Bnodes_bn::Bnodes_bn(const char* text, const BndList_bn& from) {
    addNodesNamed(text, from, 1);
}

// ---- Variable lists -------------------------------------------------------------------------------------

Varbls::Varbls(const BndList_bn& nodes) {
    NodesToVarbls(*this, nodes);
}

// Keeps positions: entry i of `vars` belongs to node i, and a null node gives a null variable. The
// pointers lead into the nodes themselves, so they are good only as long as the nodes live.
void NodesToVarbls(vect_hv<Varbl_bn*>& vars, const BndList_bn& nodes) {
    vars.clear();
    for (Bnode_bn* node : nodes) vars.add(node ? &node->var : nullptr);
}

// The way back relies on each variable's bnode link; null variables give null nodes, so positions
// match here too.
void VarblsToNodes(BndList_bn& nodes, const vect_hv<Varbl_bn*>& vars) {
    nodes.clear();
    for (Varbl_bn* var : vars) nodes.add(var ? var->bnode : nullptr);
}

BndList_bn::BndList_bn(const vect_hv<Varbl_bn*>& vars) {
    VarblsToNodes(*this, vars);
}

// ---- The host's handle ------------------------------------------------------------------------------------

BnodesAPI::BnodesAPI(Bnet_bn* owner, bool constant) : isConst(constant), net(owner) {
    tag = BNODES_API_TAG_bn;
    RegisterModelObject_hv(this);
}

namespace {
// The lists made for one net, guarded by their mutex.
std::unordered_set<const BnodesAPI*>& ListsMadeForNet() {
    static std::unordered_set<const BnodesAPI*> lists;
    return lists;
}
std::mutex ListsMadeForNet_mutx;
}  // namespace

void MarkListMadeForNet(const BnodesAPI* list) {
    std::lock_guard<std::mutex> lock(ListsMadeForNet_mutx);
    ListsMadeForNet().insert(list);
}

bool IsListMadeForNet(const BnodesAPI* list) {
    std::lock_guard<std::mutex> lock(ListsMadeForNet_mutx);
    return ListsMadeForNet().count(list) != 0;
}

BnodesAPI::~BnodesAPI() {
    ForgetModelObject_hv(this);
    {
        std::lock_guard<std::mutex> lock(ListsMadeForNet_mutx);
        // Without this, a later list allocated at the same address would pass for one made for a
        // net.
        ListsMadeForNet().erase(this);
    }
    tag = 38276;
}

// May change the list as well as answer: a list with no net, or holding nothing but null entries,
// is moved to `net`. One marked as made for its net is never moved, even when empty.
bool TakesNodesOf(BnodesAPI* list, Bnet_bn* net) {
    if (list->net == net) return true;
    if (list->net && IsListMadeForNet(list)) return false;
    bool empty = true;
    for (const Bnode_bn* n : list->nodes)
        if (n) {
            empty = false;
            break;
        }
    if (!list->net || empty) {
        list->net = net;
        return true;
    }
    return false;
}

// Called before nodes of `net` go into the list; `keeps` tells whether its present nodes stay. If
// they do, TakesNodesOf decides; if not, the list simply changes net unless it is marked as made
// for another. A null net claims nothing.
void ClaimListForNet(BnodesAPI* list, Bnet_bn* net, bool keeps) {
    if (!net) return;
    // A list made for one net takes no node of another, even while empty or
    // about to be emptied: it is not moved to the other net.
    if (!keeps && list->net && list->net != net && IsListMadeForNet(list))
        ThrowRept(newerr_hv(-5890,
                            "can't put >-node-s of net named '%s' into the list, because it was made for a "
                            "different net (named '%s')",
                            ListNetName(net), ListNetName(list->net)));
    if (!keeps) {
        list->net = net;
        return;
    }
    if (!TakesNodesOf(list, net))
        ThrowRept(newerr_hv(-5890,
                            "can't put >-node-s of net named '%s' into the list, because it holds nodes from a "
                            "different net (named '%s')",
                            ListNetName(net), ListNetName(list->net)));
}

const char* ListNetName(const Bnet_bn* net) {
    if (!net) return "";
    // The list may outlast its net, so the pointer is checked to be a live net before its name is
    // read.
    return IsLiveOfType_hv(net, BNET_TYPE) ? net->name : "(deleted)";
}

// Moves the array into the new handle without copying it; the caller's list is left empty and no
// longer owns the storage. The caller owns the returned handle.
BnodesAPI* MakeAPI_nodelist(BndList_bn& list, Bnet_bn* net) {
    BnodesAPI* api = new BnodesAPI(net, false);
    // Releases whatever the new handle's own list holds before its array pointer is overwritten.
    api->nodes.freeArr();
    api->nodes.arr = list.arr;
    api->nodes.N = list.N;
    api->nodes.cap = list.cap;
    list.arr = nullptr;
    list.N = list.cap = 0;
    return api;
}

BnodesAPI* MakeAPI_nodelist(BndList_bn* list, Bnet_bn* net) {
    return list ? MakeAPI_nodelist(*list, net) : nullptr;
}
