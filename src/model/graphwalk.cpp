// Traversal labels, graph walks, ancestor tests, delay links and scratch
// fields of nodes.
#include "model/graphwalk.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/errors.h"
#include "model/bnet.h"
#include "model/graphindex.h"
#include "model/links.h"

// ---- Labels ------------------------------------------------------------------------------

int64_t NewKlabel(const Bnode_bn* node) {
    return node && node->net ? node->net->newKlabel() : New_BN_Klabel();
}

int64_t NewKlabel(const BndList_bn& list) {
    for (const Bnode_bn* node : list)
        if (node) return NewKlabel(node);
    return New_BN_Klabel();
}

LabelSaver_bn::LabelSaver_bn(const BndList_bn& list) : nodes(list) {
    const int n = list.num();
    if (n > 0) labels.realloc_(n);
    for (const Bnode_bn* node : list) labels.add(node ? node->klabel : 0);
}

LabelSaver_bn::LabelSaver_bn(const BndList_bn& list, bool) : LabelSaver_bn(list) {}

LabelSaver_bn::~LabelSaver_bn() {
    if (restored) return;
    try {
        restore();
    } catch (...) {
        // The failed check has recorded its report; a destructor goes no
        // further than that.
    }
}

void LabelSaver_bn::restore() {
    restored = true;   // a failed restore is not tried again on destruction
    ASSERT_hv(nodes.num() == labels.num());
    for (int i = 0; i < nodes.num(); ++i)
        if (nodes[i]) nodes[i]->klabel = labels[i];
}

// ---- Breadth-first walks -----------------------------------------------------------------

namespace {

enum class Follow { Parents, Children, Both };

// Scans the start nodes; true when one carried `stop` (the list is cut
// right after it).
bool StartBreadthFirst(BndList_bn& list, int64_t label, int64_t stop) {
    for (int i = 0; i < list.num(); ++i) {
        Bnode_bn* node = list[i];
        if (!node) continue;
        node->fromnd = nullptr;
        if (node->klabel == stop) {
            list.N = i + 1;
            return true;
        }
        node->klabel = label;
    }
    return false;
}

// Takes a neighbour reached from `from` (through its link `link`, or -1):
// true when it carried `stop`, which ends the walk with it last in the list.
inline bool Reach(BndList_bn& list, Bnode_bn* nb, Bnode_bn* from, int link, int64_t label, int64_t stop) {
    nb->fromnd = from;
    if (link >= 0) nb->fromlink = link;
    list.add(nb);
    if (nb->klabel == stop) return true;
    nb->klabel = label;
    return false;
}

int64_t RecordBreadthFirst(BndList_bn& list, int64_t label, int64_t stop, Follow follow);

// The breadth-first walks read the node records even where the link index
// exists: each reached node's record is read and written (its label and
// the link it was reached by) whatever the walk does, and measured over
// the index the walk was slower on large nets, not faster.  A walk still
// counts towards making the index for the other walks.
int64_t BreadthFirst(BndList_bn& list, int64_t label, int64_t stop, Follow follow) {
    const int64_t result = RecordBreadthFirst(list, label, stop, follow);
    for (const Bnode_bn* nd : list)
        if (nd) {
            NoteRecordWalk_bn(nd, list.num());
            break;
        }
    return result;
}

// BreadthFirst over the node records.
int64_t RecordBreadthFirst(BndList_bn& list, int64_t label, int64_t stop, Follow follow) {
    if (StartBreadthFirst(list, label, stop)) return label;
    for (int i = 0; i < list.num(); ++i) {
        Bnode_bn* node = list[i];
        if (!node) continue;
        if (follow != Follow::Children) {
            const BndList_bn& preds = node->preds;
            for (int j = 0; j < preds.num(); ++j) {
                Bnode_bn* p = preds[j];
                if (!p || p->klabel == label) continue;
                if (Reach(list, p, node, follow == Follow::Parents ? j : -1, label, stop)) return label;
            }
        }
        if (follow != Follow::Parents) {
            const BndList_bn& succs = node->succs;
            for (int j = 0; j < succs.num(); ++j) {
                Bnode_bn* c = succs[j];
                if (!c || c->klabel == label) continue;
                if (Reach(list, c, node, -1, label, stop)) return label;
            }
        }
    }
    return label;
}

}  // namespace

int64_t AddAncestorsBFS(BndList_bn& list, int64_t label, int64_t stop) {
    return BreadthFirst(list, label, stop, Follow::Parents);
}

int64_t AddDescendentsBFS(BndList_bn& list, int64_t label, int64_t stop) {
    return BreadthFirst(list, label, stop, Follow::Children);
}

int64_t CollectConnected(BndList_bn& list, int64_t label, int64_t stop) {
    return BreadthFirst(list, label, stop, Follow::Both);
}

namespace {

// Labels the nodes of `list` and adds, breadth first, the ancestors reached
// through the links that accept(node, j) lets pass (j the parent's place).
template <class Accept>
void AddAcceptedAncestors(BndList_bn& list, int64_t label, Accept accept) {
    for (Bnode_bn* node : list)
        if (node) node->klabel = label;
    for (int i = 0; i < list.num(); ++i) {
        Bnode_bn* node = list[i];
        if (!node) continue;
        for (int j = 0; j < node->preds.num(); ++j) {
            Bnode_bn* p = node->preds[j];
            if (!p || p->klabel == label || !accept(node, j)) continue;
            p->klabel = label;
            list.add(p);
        }
    }
}

}  // namespace

void AddAncestorsBFS1(BndList_bn& list, int64_t label, AcceptPred_bn accept, void* arg) {
    AddAcceptedAncestors(list, label, [&](Bnode_bn* node, int j) { return accept(node->preds[j], arg); });
}

void AddAncestorsBFS2(BndList_bn& list, int64_t label, AcceptLink_bn accept, void* arg) {
    AddAcceptedAncestors(list, label, [&](Bnode_bn* node, int j) { return accept(node, j, arg); });
}

// ---- Depth-first walks -------------------------------------------------------------------

namespace {

// Scans the start nodes last to first; true when one carried `stop` (the
// list is cut right after it).
bool StartDepthFirst(BndList_bn& list, int64_t label, int64_t stop) {
    for (int i = list.num() - 1; i >= 0; --i) {
        Bnode_bn* node = list[i];
        if (!node) continue;
        if (node->klabel == stop) {
            list.N = i + 1;
            return true;
        }
        node->klabel = label;
    }
    return false;
}

// Pushes a neighbour not yet carrying the label; true when it carried `stop`.
inline bool Push(BndList_bn& list, Bnode_bn* nb, int64_t label, int64_t stop) {
    list.add(nb);
    if (nb->klabel == stop) return true;
    nb->klabel = label;
    return false;
}

// Whether a link from `parent` into `child` without a delay exists.
bool HasUndelayedLinkFrom(const Bnode_bn& child, const Bnode_bn* parent) {
    for (int j = 0; j < child.preds.num(); ++j)
        if (child.preds[j] == parent && !IsDelayLink(child, j)) return true;
    return false;
}

template <bool Sync>
int64_t DepthFirstUp(BndList_bn& list, int64_t label, int64_t stop) {
    if (StartDepthFirst(list, label, stop)) return label;
    while (list.num() > 0) {
        Bnode_bn* node = list[--list.N];
        if (!node) continue;
        const bool delayed = Sync && node->delays;
        for (int j = node->preds.num() - 1; j >= 0; --j) {
            Bnode_bn* p = node->preds[j];
            if (!p || p->klabel == label) continue;
            if (delayed && IsDelayLink(*node, j)) continue;
            if (Push(list, p, label, stop)) return label;
        }
    }
    return label;
}

}  // namespace

int64_t LabelAncestors(BndList_bn& list, int64_t label, int64_t stop) {
    return DepthFirstUp<false>(list, label, stop);
}

int64_t LabelSyncAncestors(BndList_bn& list, int64_t label, int64_t stop) {
    return DepthFirstUp<true>(list, label, stop);
}

int64_t LabelSyncDescendents(BndList_bn& list, int64_t label, int64_t stop) {
    if (StartDepthFirst(list, label, stop)) return label;
    while (list.num() > 0) {
        Bnode_bn* node = list[--list.N];
        if (!node) continue;
        for (int j = node->succs.num() - 1; j >= 0; --j) {
            Bnode_bn* c = node->succs[j];
            if (!c || c->klabel == label) continue;
            if (c->delays && !HasUndelayedLinkFrom(*c, node)) continue;
            if (Push(list, c, label, stop)) return label;
        }
    }
    return label;
}

Bnode_bn* OneOrigin(NodeWalk_bn walk, Bnode_bn* node, int64_t label, int64_t stop) {
    BndList_bn list;
    list.add(node);
    walk(list, label, stop);
    return list.num() > 0 ? list[list.num() - 1] : nullptr;
}

// ---- Neighbours of lists -----------------------------------------------------------------

namespace {

void AddNeighbours(BndList_bn& list, const BndList_bn& nodes, bool children) {
    const int64_t L = NewKlabel(nodes);
    for (const Bnode_bn* node : nodes) {
        if (!node) continue;
        const BndList_bn& nbs = children ? node->succs : node->preds;
        for (Bnode_bn* nb : nbs) {
            if (!nb || nb->klabel == L) continue;
            nb->klabel = L;
            list.add(nb);
        }
    }
}

}  // namespace

void AddSuccs(BndList_bn& list, const BndList_bn& nodes) { AddNeighbours(list, nodes, true); }
void AddPreds(BndList_bn& list, const BndList_bn& nodes) { AddNeighbours(list, nodes, false); }

void AddSuccs(BndList_bn& list, const BnLinkSpecList_bn& links) {
    const int64_t L = New_BN_Klabel();
    for (const BnLinkSpec_bn& link : links) {
        Bnode_bn* c = link.child;
        if (!c || c->klabel == L) continue;
        c->klabel = L;
        list.add(c);
    }
}

void AddPreds(BndList_bn& list, const BnLinkSpecList_bn& links) {
    const int64_t L = New_BN_Klabel();
    for (const BnLinkSpec_bn& link : links) {
        Bnode_bn* p = link.parent();
        if (!p || p->klabel == L) continue;
        p->klabel = L;
        list.add(p);
    }
}

// ---- Ancestor queries --------------------------------------------------------------------

bool IsAncestorNode(Bnode_bn* a, Bnode_bn* b) {
    if (!a || !b) return false;
    const int64_t L1 = NewKlabel(a);
    a->klabel = L1;
    const int64_t L2 = NewKlabel(a);
    return OneOrigin(LabelAncestors, b, L2, L1) != nullptr;
}

bool IsNondirectAncestor(Bnode_bn* a, Bnode_bn* b) {
    if (!a || !b) return false;
    const int64_t L1 = NewKlabel(a);
    a->klabel = L1;
    const int64_t L2 = NewKlabel(a);
    b->klabel = L2;
    BndList_bn list;
    for (Bnode_bn* p : b->preds)
        if (p != a) list.add(p);
    LabelAncestors(list, L2, L1);
    return list.num() > 0;
}

Bnode_bn* AncestorNode3(const BndList_bn& targets, const BndList_bn& origins, Bnode_bn** out) {
    BndList_bn work(origins);
    const int64_t D = NewKlabel(origins);
    for (Bnode_bn* t : targets)
        if (t) t->klabel = D;
    LabelAncestors(work, NewKlabel(origins), D);
    if (work.num() == 0) {
        if (out) *out = nullptr;
        return nullptr;
    }
    Bnode_bn* found = work[work.num() - 1];
    if (out) {
        for (int i = 0; i < work.num() && i < origins.num(); ++i)
            if (work[i] != origins[i]) {
                *out = origins[i];
                break;
            }
    }
    return found;
}

Bnode_bn* FindUndecidedAncestor(Bnode_bn* node) {
    if (!node || !node->net) return nullptr;
    const int64_t L = NewKlabel(node);
    BndList_bn list;
    list.add(node);
    LabelAncestors(list, L, 3);
    node->klabel = 2;
    const BndList_bn& decisions = node->net->theNodes<8>();
    for (Bnode_bn* d : decisions)
        if (d && d->klabel == L && d->finding.state < 0) return d;
    return nullptr;
}

int SortedAncestors(const BndList_bn& list, Bnodes_bn& out, int64_t key) {
    const int64_t open = NewKlabel(list), done = NewKlabel(list);
    out.clear();
    int cycles = 0;
    std::vector<Bnode_bn*> stack;
    for (Bnode_bn* start : list) {
        if (!start || start->klabel != key) continue;
        stack.push_back(start);
        while (!stack.empty()) {
            Bnode_bn* t = stack.back();
            if (t->klabel == open) {
                stack.pop_back();
                t->klabel = done;
                out.add(t);
            } else if (t->klabel == done) {
                stack.pop_back();
            } else if (t->klabel == key) {
                t->klabel = open;
                for (int j = t->preds.num() - 1; j >= 0; --j) {
                    Bnode_bn* p = t->preds[j];
                    if (!p) continue;
                    if (p->klabel == open) ++cycles;
                    else if (p->klabel == key) stack.push_back(p);
                }
            } else {
                stack.pop_back();   // only nodes carrying a label of this walk are pushed
            }
        }
    }
    return cycles;
}

// ---- Time-delay links --------------------------------------------------------------------

namespace {

int NumDimensions(const Bnode_bn& node) {
    const Bnet_bn* net = node.getNetOrOrigin();
    return net && net->numdimensions > 0 ? net->numdimensions : 0;
}

// The delay of link j in dimension dim; 0 when the node has none there.
double LinkDelay(const Bnode_bn& node, int j, int dim) {
    const int D = NumDimensions(node);
    if (!node.delays || dim < 0 || dim >= D || j < 0 || j >= node.preds.num()) return 0;
    return node.delays[(size_t)j * D + dim];
}

}  // namespace

bool IsDelayLink(const Bnode_bn& node, int j) {
    const int D = NumDimensions(node);
    if (!node.delays || j < 0 || j >= node.preds.num()) return false;
    for (int d = 0; d < D; ++d)
        if (node.delays[(size_t)j * D + d] != 0) return true;   // NaN too
    return false;
}

BndList_bn DelayedPreds(const BndList_bn& list, int dim) {
    BndList_bn out;
    const int64_t L = NewKlabel(list);
    for (const Bnode_bn* node : list) {
        if (!node || !node->delays) continue;
        for (int j = 0; j < node->preds.num(); ++j) {
            Bnode_bn* p = node->preds[j];
            if (!p || p->klabel == L || LinkDelay(*node, j, dim) == 0) continue;
            p->klabel = L;
            out.add(p);
        }
    }
    return out;
}

double FastestDelayedCycle(Bnode_bn* node, int dim) {
    const double INF = std::numeric_limits<double>::infinity();
    if (!node) return INF;
    const int64_t L = NewKlabel(node);
    node->walkval = 0;
    node->klabel = L;
    BndList_bn stack;
    stack.add(node);
    double best = INF;
    while (stack.num() > 0) {
        Bnode_bn* q = stack[--stack.N];
        for (int j = 0; j < q->preds.num(); ++j) {
            Bnode_bn* p = q->preds[j];
            if (!p) continue;
            const double delay = LinkDelay(*q, j, dim);
            // A NaN or negative delay gives no usable sum, and a negative
            // cycle would lower the distances for ever.
            if (!(delay >= 0)) continue;
            const double c = q->walkval + delay;
            if (c > best) continue;
            if (p->klabel != L) {
                p->walkval = c;
                p->klabel = L;
                stack.add(p);
            } else if (p->walkval > c) {
                p->walkval = c;
                stack.add(p);
            }
            if (p == node && c < best) best = c;
        }
    }
    return best;
}

// ---- Scratch fields ----------------------------------------------------------------------

void Index67Nodes(const BndList_bn& list) {
    for (int i = 0; i < list.num(); ++i)
        if (list[i]) list[i]->index67 = i;
}

void IndexNodes(Bnet_bn& net) {
    for (int i = 0; i < net.nodes.num(); ++i)
        if (net.nodes[i]) net.nodes[i]->index = i;
}

BndList_bn ListNodesIndex67(const BndList_bn& nds) {
    BndList_bn out;
    const int n = nds.num();
    if (n <= 0) return out;
    out.realloc_(n);
    for (int i = 0; i < n; ++i) out.add(nullptr);
    for (Bnode_bn* nd : nds) {
        if (!nd) continue;
        ASSERT_hv(0 <= nd->index67 && nd->index67 < nds.num());
        out[nd->index67] = nd;
    }
    return out;
}

int NumState39Nodes(const BndList_bn& list) {
    int count = 0;
    for (const Bnode_bn* node : list)
        if (node && node->state39 >= 0) ++count;
    return count;
}

void Set39FromScene(const HashTable5<const Varbl_bn*, int>& scene, const vect_hv<Varbl_bn*>& vars) {
    if (scene.getSize() == 0) return;
    for (const Varbl_bn* var : vars) {
        if (!var || !var->bnode) continue;
        const int slot = scene.retrieveIndex(var);
        if (slot >= 0) var->bnode->state39 = scene.getValue(slot);
    }
}

void Set39FromScene(const HashTable5<const Varbl_bn*, int>& scene) {
    for (int i = 0; i < scene.getSize(); ++i) {
        const Varbl_bn* var = scene.keys[i];
        if (!var || (const void*)var == (const void*)DummyNULLRepl || !var->bnode) continue;
        var->bnode->state39 = scene.getValue(i);
    }
}

int ValsToStates(const double* values, const BndList_bn& list, int* states) {
    int result = 0;
    for (int i = 0; i < list.num(); ++i) {
        Bnode_bn* node = list[i];
        int st = node ? node->var.toStateFromRealModify(values[i], OUTBOUNDS_QUIET) : -3;
        if (st < 0 && st != -3 && st != -4) {
            st = -3;
            result = -3;
        }
        states[i] = st;
    }
    return result;
}

// ---- Position maps -----------------------------------------------------------------------

namespace {

// Lists this small are paired by scanning, which touches no node and beats
// the bookkeeping; larger ones go through the nodes' scratch fields.
constexpr long long SCAN_LIMIT = 4096;

void ReorderByScan(Bnode_bn* const* from, int nf, Bnode_bn* const* to, int nt, int* map) {
    for (int i = 0; i < nf; ++i) {
        Bnode_bn* nd = from[i];
        int earlier = 0;   // occurrences of nd in from before i
        for (int j = 0; j < i; ++j)
            if (from[j] == nd) ++earlier;
        int count = 0, first = -1, kth = -1;
        for (int j = 0; j < nt; ++j) {
            if (to[j] != nd) continue;
            if (count == 0) first = j;
            if (count == earlier) kth = j;
            ++count;
        }
        map[i] = count == 1 ? first : kth;
    }
}

// Pairs through the nodes' scratch fields in linear time and no allocation
// once the nodes' position vectors have room.  index67 is -2 for a node not
// in `to`, its only position there, or -1 when it occurs several times, its
// positions then standing in index67s from the largest to the smallest.
// Every entry must be a node.
void ReorderByScratch(Bnode_bn* const* from, int nf, Bnode_bn* const* to, int nt, int* map) {
    for (int i = 0; i < nf; ++i) from[i]->index67 = -2;
    for (int j = 0; j < nt; ++j) to[j]->index67 = -2;
    for (int j = nt - 1; j >= 0; --j) {
        Bnode_bn* nd = to[j];
        if (nd->index67 == -2) {
            nd->index67 = j;
        } else if (nd->index67 >= 0) {
            nd->index67s.clear();
            if (nd->index67s.capacity() == 0) nd->index67s.realloc_(32);
            nd->index67s.add(nd->index67);
            nd->index67s.add(j);
            nd->index67 = -1;
        } else {
            nd->index67s.add(j);
        }
    }
    for (int i = 0; i < nf; ++i) {
        Bnode_bn* nd = from[i];
        if (nd->index67 != -1) {
            map[i] = nd->index67 >= 0 ? nd->index67 : -1;
            continue;
        }
        vec_hv<int>& rest = nd->index67s;
        map[i] = rest[rest.num() - 1];
        --rest.N;
        if (rest.num() == 0) nd->index67 = -2;
    }
}

bool HasNull(Bnode_bn* const* nodes, int n) {
    for (int i = 0; i < n; ++i)
        if (!nodes[i]) return true;
    return false;
}

}  // namespace

void MakeReorder(Bnode_bn* const* from, int nf, Bnode_bn* const* to, int nt, int* map) {
    if (nf <= 0) return;
    if (nt < 0) nt = 0;
    if (nf == 1) {
        map[0] = -1;
        for (int j = 0; j < nt; ++j)
            if (to[j] == from[0]) {
                map[0] = j;
                break;
            }
        return;
    }
    if (nt < 2) {
        bool matched = false;
        for (int i = 0; i < nf; ++i) {
            map[i] = -1;
            if (nt == 1 && !matched && from[i] == to[0]) {
                map[i] = 0;
                matched = true;
            }
        }
        return;
    }
    if ((long long)nf * (nf + nt) <= SCAN_LIMIT || HasNull(from, nf) || HasNull(to, nt))
        ReorderByScan(from, nf, to, nt, map);
    else
        ReorderByScratch(from, nf, to, nt, map);
}

void MakeReorder(const BndList_bn& from, const BndList_bn& to, int* map) {
    MakeReorder(from.arr, from.num(), to.arr, to.num(), map);
}
