// Connected groups and parents-first order.
#include "model/dagorder.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "model/bnet.h"
#include "model/graphindex.h"
#include "model/graphwalk.h"

// Orders a net's nodes into groups joined by links and, within each group, parents before
// children. GroupSubconnected records the group ends in net.conngroups, which IntoDagOrder then
// relies on; KeepOrderAsItStands sets the same fields without moving nodes when their order
// already serves. Both ordering steps try a walk over the link index first and fall back to the
// node records. nodeOrderState is 0 until the parents-first step is done, then 2 without cycles or
// 1 with them. The record walks stamp klabel, so one must not be started in the middle of another.
void GroupConnected(BndList_bn& out, vec_hv<int>& ends, const BndList_bn& nodes) {
    ends.clear();
    out.clear();
    const int n = nodes.num();
    if (n > out.capacity()) out.realloc_(n);
    if (n <= 0) return;
    // A fresh label means no node counts as visited yet, so old labels need no clearing.
    // Neighbours are tested by label alone, so nodes outside `nodes` that are linked to it are
    // pulled into `out` as well.
    const int64_t label = NewKlabel(nodes);
    for (Bnode_bn* start : nodes) {
        if (!start || start->klabel == label) continue;
        // `out` doubles as the queue: entries from `read` on still have to be expanded, and the
        // group is complete when `read` catches up.
        int read = out.num();
        start->klabel = label;
        out.add(start);
        while (read < out.num()) {
            Bnode_bn* nd = out[read++];
            for (Bnode_bn* p : nd->preds)
                if (p && p->klabel != label) {
                    // Stamped when queued, not when expanded, so that a node reached over two
                    // links is added once.
                    p->klabel = label;
                    out.add(p);
                }
            for (Bnode_bn* c : nd->succs)
                if (c && c->klabel != label) {
                    c->klabel = label;
                    out.add(c);
                }
        }
        // Each entry is the position after a group's last node: groups of 3 and 2 nodes give 3, 5.
        ends.add(out.num());
    }
}

namespace {

// GroupConnected of the whole net over its link index; false (nothing
// done) when the index does not know the net's node list as it stands.
bool IndexedGroupConnected(GraphIndex_bn& gi, BndList_bn& out, vec_hv<int>& ends, const Bnet_bn& net) {
    if (!gi.sameOrder(net.nodes.arr, net.nodes.num())) return false;
    const int n = gi.n;
    ends.clear();
    out.clear();
    if (n > out.capacity()) out.realloc_(n);
    const uint32_t round = gi.newRound();
    uint32_t* mark = gi.mark.data();
    // The result is left in gi.work, which GroupSubconnected passes to noteReordered; nothing may
    // reuse that array in between.
    int* res = gi.work.data();
    // A node's links run from rec[id].adj up to rec[id + 1].adj, so the records need one entry
    // past the last node.
    const GraphIndex_bn::NodeRec* rec = gi.rec.data();
    const int32_t* adj = gi.adj.data();
    int count = 0;
    for (int pos = 0; pos < n; ++pos) {
        // Starting nodes are taken in list order, so groups come out in the order of their first
        // nodes.
        const int start = gi.order[pos];
        if (mark[start] == round) continue;
        int read = count;
        mark[start] = round;
        res[count++] = start;
        while (read < count) {
            const int id = res[read++];
            // Parents then children, as they lie in adj.
            for (const int32_t* q = adj + rec[id].adj, *end = adj + rec[id + 1].adj; q < end; ++q) {
                const int nb = *q;
                if (nb >= 0 && mark[nb] != round) {
                    mark[nb] = round;
                    res[count++] = nb;
                }
            }
        }
        ends.add(count);
    }
    for (int i = 0; i < n; ++i) out.add(rec[res[i]].node);
    return true;
}

}  // namespace

void GroupSubconnected(Bnet_bn& net) {
    // An ordered net keeps its groups: regrouping an order with cycles
    // would move its nodes again at every save.
    if (net.nodeOrderState != 0) return;
    BndList_bn grouped;
    GraphIndex_bn* gi = UsableGraphIndex(net);
    if (gi && IndexedGroupConnected(*gi, grouped, net.conngroups, net)) {
        // The old order is kept for undo before setNodes_ replaces it.
        KeepNodeOrderForUndo(net, grouped);
        net.setNodes_(grouped);
        gi->noteReordered(net, gi->work.data());
    } else {
        // Asked before the nodes are moved, as NoteRecordReorder_bn needs the answer from before
        // the change.
        const bool pending = GraphIndexPending_bn(net);
        GroupConnected(grouped, net.conngroups, net.nodes);
        KeepNodeOrderForUndo(net, grouped);
        net.setNodes_(grouped);
        NoteRecordReorder_bn(net, net.nodes.num(), pending);
    }
    // The nodes are grouped but not yet sorted, and IntoDagOrder does nothing unless the state is
    // 0.
    net.nodeOrderState = 0;
    vec_hv<int>& g = net.conngroups;
    if (g.num() == 0) {
        g.freeArr();
    } else if (g.capacity() > 2 * g.num() + 2) {
        // Copied out, freed and added back to give up spare room. With 3 groups this happens once
        // the capacity passes 8.
        vec_hv<int> trimmed;
        trimmed.realloc_(g.num());
        trimmed.add(g.arr, g.num());
        g.freeArr();
        g.add(trimmed.arr, trimmed.num());
    }
}

namespace {

// The depth-first post-order over parents shared by the sort and the cycle
// count.  Members (klabel2 == member) are written to `out` when given.
// Returns the number of cycle-closing links; with `stopatfirst`, 1 at the
// first one, naming it.
struct ParentsFirstWalk {
    // klabel holds a node's progress: `open` while its parents are being walked, `done` once it is
    // finished, anything else when not yet met. The two labels must be fresh and distinct.
    int64_t open, done;
    bool withdelays;
    BndList_bn stack;

    int run(Bnode_bn* const* nds, int n, BndList_bn* out, int64_t member, bool stopatfirst, Bnode_bn** child,
            Bnode_bn** parent) {
        int cycles = 0;
        for (int i = 0; i < n; ++i) {
            Bnode_bn* start = nds[i];
            if (!start || start->klabel == done) continue;
            stack.add(start);
            while (stack.num() > 0) {
                // A node is left on the stack when opened and its parents go on top, so it is seen
                // again only after they are finished. That second sight pops and writes it, which
                // puts parents first.
                Bnode_bn* t = stack[stack.num() - 1];
                if (t->klabel == open) {
                    --stack.N;
                    t->klabel = done;
                    if (out && t->klabel2 == member) out->add(t);
                } else if (t->klabel == done) {
                    // A node pushed by several children before it was reached leaves spare
                    // entries, dropped here.
                    --stack.N;
                } else {
                    t->klabel = open;
                    // Pushed last to first, so the first parent is on top and walked first: a
                    // child C with parents A, B comes out as A, B, C.
                    for (int j = t->preds.num() - 1; j >= 0; --j) {
                        Bnode_bn* p = t->preds[j];
                        if (!p) continue;
                        if (!withdelays && t->delays && IsDelayLink(*t, j)) continue;
                        // An open parent is on the path being walked, or is the node itself, so
                        // this link closes a cycle. It is counted but not followed, which keeps
                        // the walk finite.
                        if (p->klabel == open) {
                            ++cycles;
                            if (stopatfirst) {
                                if (child) *child = t;
                                if (parent) *parent = p;
                                // Emptied so that the walk object does not start its next run on
                                // leftovers.
                                stack.clear();
                                return 1;
                            }
                        } else if (p->klabel != done) {
                            stack.add(p);
                        }
                    }
                }
            }
        }
        return cycles;
    }
};

}  // namespace

int SortDagOrder(BndList_bn& new_nds, const BndList_bn& nds) {
    // `new_nds` is cleared before the walk reads `nds`, so the two must be different lists.
    ASSERT_hv(&nds != &new_nds);
    // Membership goes into klabel2 because the walk overwrites klabel. Parents outside the list
    // are walked through, so order carried by them is respected, but they are not written.
    const int64_t member = NewKlabel(nds);
    for (Bnode_bn* nd : nds)
        if (nd) nd->klabel2 = member;
    ParentsFirstWalk walk;
    walk.open = NewKlabel(nds);
    walk.done = NewKlabel(nds);
    walk.withdelays = false;
    new_nds.clear();
    if (nds.num() > new_nds.capacity()) new_nds.realloc_(nds.num());
    return walk.run(nds.arr, nds.num(), &new_nds, member, false, nullptr, nullptr);
}

namespace {

// The walk of IntoDagOrder over the link index: the same order and cycle
// count, with the open, done and member marks kept in the index.  False
// (nothing done) when the index does not know the node list as it stands.
bool IndexedDagOrder(GraphIndex_bn& gi, Bnet_bn& net, BndList_bn& sorted, int& cycles) {
    const int n = gi.n;
    if (!gi.sameOrder(net.nodes.arr, net.nodes.num())) return false;
    // The ends must rise and stay within n before they are used to index gi.order.
    int from = 0;
    for (int end : net.conngroups)
        if (end < from || end > n) return false;   // left to the record walk's checks
        else from = end;
    int* group = gi.group.data();
    from = 0;
    int g = 0;
    for (int end : net.conngroups) {
        for (int i = from; i < end; ++i) group[gi.order[i]] = g;
        from = end;
        ++g;
    }
    // Positions after the last group end belong to no group; -1 keeps their nodes out of the
    // result, so the count below falls short of n.
    for (int i = from; i < n; ++i) group[gi.order[i]] = -1;
    const uint32_t open = gi.newRound();
    const uint32_t done = gi.newRound();
    if (open >= done) {   // the rounds wrapped between the two
        // After a wrap the new values could equal marks left by earlier rounds, so the marks are
        // zeroed and the walk starts again with two fresh rounds.
        std::fill(gi.mark.begin(), gi.mark.end(), 0u);
        return IndexedDagOrder(gi, net, sorted, cycles);
    }
    uint32_t* state = gi.mark.data();
    const GraphIndex_bn::NodeRec* rec = gi.rec.data();
    const int32_t* adj = gi.adj.data();
    const uint8_t* delayed = gi.adjDelayed.data();
    std::vector<int>& stack = gi.work2;
    int* res = gi.work.data();
    int count = 0;
    cycles = 0;
    from = 0;
    g = 0;
    for (int end : net.conngroups) {
        for (int i = from; i < end; ++i) {
            const int start = gi.order[i];
            if (state[start] == done) continue;
            stack.clear();
            stack.push_back(start);
            while (!stack.empty()) {
                const int t = stack.back();
                if (state[t] == open) {
                    stack.pop_back();
                    state[t] = done;
                    // A node met from another group's walk is marked done but not written, which
                    // also shows up as a short count.
                    if (group[t] == g) res[count++] = t;
                } else if (state[t] == done) {
                    stack.pop_back();
                } else {
                    state[t] = open;
                    const int first = rec[t].adj;
                    // The parents are the first `npreds` entries of a node's links. They are
                    // pushed in reverse as in ParentsFirstWalk, which gives the same order.
                    for (int k = first + rec[t].npreds - 1; k >= first; --k) {
                        const int p = adj[k];
                        if (p < 0 || delayed[k]) continue;
                        if (state[p] == open) ++cycles;
                        else if (state[p] != done) stack.push_back(p);
                    }
                }
            }
        }
        from = end;
        ++g;
    }
    if (count != n) return false;   // left to the record walk's checks
    sorted.clear();
    sorted.realloc_(n);
    for (int i = 0; i < n; ++i) sorted.add(rec[res[i]].node);
    return true;
}

}  // namespace

void IntoDagOrder(Bnet_bn& net) {
    // A net already ordered is left alone. Otherwise conngroups must hold the group ends for the
    // node list as it stands, since both walks take their ranges from it.
    if (net.nodeOrderState != 0) return;
    BndList_bn sorted;
    int cycles = 0;
    GraphIndex_bn* gi = net.conngroups.num() > 0 ? UsableGraphIndex(net) : nullptr;
    if (gi && IndexedDagOrder(*gi, net, sorted, cycles)) {
        // The old order is saved first, then replaced, then the index is told; IndexNodes comes
        // last because the positions have changed.
        KeepNodeOrderForUndo(net, sorted);
        net.setNodes_(sorted);
        gi->noteReordered(net, gi->work.data());
        net.statsInts[STATS_CYCLES_bn] = cycles;
        net.nodeOrderState = cycles == 0 ? 2 : 1;
        IndexNodes(net);
        return;
    }
    const bool pending = GraphIndexPending_bn(net);
    if (net.conngroups.num() > 0) {
        const int n = net.nodes.num();
        sorted.realloc_(n);
        // One walk for all groups: each group's members are stamped with a
        // member label of their own, and every group is written straight
        // after the previous one.
        ParentsFirstWalk walk;
        // One open and one done label serve the whole net, so a node finished in one group is not
        // walked again in the next.
        walk.open = net.newKlabel();
        walk.done = net.newKlabel();
        walk.withdelays = false;
        int from = 0;
        for (int end : net.conngroups) {
            ASSERT_hv(from <= end && end <= n);
            // With its own member label per group, a walk writes just the nodes of that group.
            const int64_t member = net.newKlabel();
            for (int i = from; i < end; ++i) net.nodes[i]->klabel2 = member;
            cycles += walk.run(net.nodes.arr + from, end - from, &sorted, member, false, nullptr, nullptr);
            from = end;
        }
        ASSERT_hv(sorted.num() == n);
    }
    KeepNodeOrderForUndo(net, sorted);
    net.setNodes_(sorted);
    net.statsInts[STATS_CYCLES_bn] = cycles;
    net.nodeOrderState = cycles == 0 ? 2 : 1;
    IndexNodes(net);
    NoteRecordReorder_bn(net, net.nodes.num(), pending);
}

// True when each link whose parent stands after its child lies inside one strongly connected
// component, so that only cycles break the order. The order B, A with a link A to B fails; add a
// link B to A and it passes, as no order could satisfy both.
bool IsInDagOrderButCycles(const BndList_bn& nodes) {
    const int n = nodes.num();
    std::unordered_map<const Bnode_bn*, int> at;
    at.reserve((size_t)n);
    for (int i = 0; i < n; ++i)
        if (nodes[i]) at[nodes[i]] = i;
    // The strongly connected components over links other than delay links
    // (an iterative Tarjan walk); a parent outside the list is left out.
    const auto parentAt = [&](int v, int j) -> int {
        const Bnode_bn& t = *nodes[v];
        Bnode_bn* p = t.preds[j];
        if (!p || (t.delays && IsDelayLink(t, j))) return -1;
        const auto it = at.find(p);
        return it == at.end() ? -1 : it->second;
    };
    // `index` is the visiting number (-1 when not met), `low` the smallest number known to be
    // reachable, `comp` the component (-1 while undecided) and `next` the next parent to try,
    // which lets the loop resume a node where it left off.
    std::vector<int> index((size_t)n, -1), low((size_t)n, 0), comp((size_t)n, -1), stack, next((size_t)n, 0);
    // `path` stands in for the recursion, while `stack` holds the nodes whose component is still
    // undecided.
    std::vector<int> path;
    int counter = 0, comps = 0;
    for (int root = 0; root < n; ++root) {
        if (!nodes[root] || index[(size_t)root] >= 0) continue;
        path.push_back(root);
        index[(size_t)root] = low[(size_t)root] = counter++;
        stack.push_back(root);
        while (!path.empty()) {
            const int v = path.back();
            const int np = nodes[v]->preds.num();
            if (next[(size_t)v] < np) {
                const int w = parentAt(v, next[(size_t)v]++);
                if (w < 0) continue;
                if (index[(size_t)w] < 0) {
                    index[(size_t)w] = low[(size_t)w] = counter++;
                    stack.push_back(w);
                    path.push_back(w);
                } else if (comp[(size_t)w] < 0) {
                    // Reached only for a node still on `stack`; one whose component is settled
                    // cannot be in a cycle with v and must not lower its value.
                    low[(size_t)v] = std::min(low[(size_t)v], index[(size_t)w]);
                }
                continue;
            }
            path.pop_back();
            // Hands the result to the node this one was reached from, as a return from recursion
            // would.
            if (!path.empty()) low[(size_t)path.back()] = std::min(low[(size_t)path.back()], low[(size_t)v]);
            // Nothing above v on `stack` reaches further back than v, so those nodes and v form
            // one component.
            if (low[(size_t)v] == index[(size_t)v]) {
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    comp[(size_t)w] = comps;
                } while (w != v);
                ++comps;
            }
        }
    }
    for (int v = 0; v < n; ++v) {
        if (!nodes[v]) continue;
        for (int j = 0; j < nodes[v]->preds.num(); ++j) {
            const int w = parentAt(v, j);
            if (w > v && comp[(size_t)w] != comp[(size_t)v]) return false;
        }
    }
    return true;
}

int FindNumCycles(const BndList_bn& nodes, bool withdelays, bool stopatfirst, Bnode_bn** child,
                  Bnode_bn** parent) {
    if (nodes.num() <= 0) return 0;
    ParentsFirstWalk walk;
    // No list is written, so membership is irrelevant and 0 is passed for it. `child` and `parent`
    // are set only when `stopatfirst` is given and a cycle is found.
    walk.open = NewKlabel(nodes);
    walk.done = NewKlabel(nodes);
    walk.withdelays = withdelays;
    return walk.run(nodes.arr, nodes.num(), nullptr, 0, stopatfirst, child, parent);
}

// Counts independent loops with link directions ignored. Between nodes joined by single links, a
// link that did not lead to a new node is met from both ends, hence the halving. A triangle gives
// a count of 2 and so 1 loop.
int FindNumLoops(const BndList_bn& nodes) {
    const int64_t label = NewKlabel(nodes);
    BndList_bn stack;
    long count = 0;
    for (Bnode_bn* start : nodes) {
        if (!start || start->klabel == label) continue;
        start->klabel = label;
        start->fromnd = nullptr;
        stack.add(start);
        while (stack.num() > 0) {
            Bnode_bn* x = stack[--stack.N];
            for (int pass = 0; pass < 2; ++pass) {
                const BndList_bn& nbs = pass == 0 ? x->preds : x->succs;
                for (int j = nbs.num() - 1; j >= 0; --j) {
                    Bnode_bn* nb = nbs[j];
                    if (!nb) continue;
                    if (nb->klabel == label) {
                        // The link back to the node this one was reached from is part of the
                        // walk's tree, not a loop.
                        if (nb != x->fromnd) ++count;
                    } else {
                        nb->klabel = label;
                        nb->fromnd = x;
                        stack.add(nb);
                    }
                }
            }
        }
    }
    return (int)(count / 2);
}

// Returns the position of the first node found to be an ancestor of an earlier one, or -1 when the
// order holds or the list is empty. In the order C, P with a link P to C, C stamps P, and the
// result is 1.
int IsInDagOrder(const BndList_bn& nodes) {
    if (nodes.num() <= 0) return -1;
    const int64_t label = NewKlabel(nodes);
    BndList_bn stack;
    for (int i = 0; i < nodes.num(); ++i) {
        Bnode_bn* nd = nodes[i];
        if (!nd) continue;
        if (nd->klabel == label) return i;
        stack.clear();
        stack.add(nd);
        LabelSyncAncestors(stack, label, 3);
    }
    return -1;
}

// Walks from the end, so stamped nodes are those at this position or later; a stamped parent is
// therefore out of order. Direct parents alone are looked at, delay links included, and parents
// outside the list are ignored.
bool IsInWeakDagOrder(const BndList_bn& nodes) {
    const int64_t label = NewKlabel(nodes);
    for (int i = nodes.num() - 1; i >= 0; --i) {
        Bnode_bn* nd = nodes[i];
        if (!nd) continue;
        nd->klabel = label;
        for (Bnode_bn* p : nd->preds)
            if (p && p->klabel == label) return false;
    }
    return true;
}

Bnode_bn* FindMissingConnected(const BndList_bn& nodes) {
    // Made before the stamping below, so that it sees the labels as they were on entry.
    LabelSaver_bn saver(nodes, true);
    const int64_t label = NewKlabel(nodes);
    for (Bnode_bn* nd : nodes)
        if (nd) nd->klabel = label;
    // The whole list is stamped before this pass, so an unstamped neighbour is one the list lacks.
    // The first is returned, a node's parents before its children; null means the list is closed
    // under links.
    for (Bnode_bn* nd : nodes) {
        if (!nd) continue;
        for (Bnode_bn* p : nd->preds)
            if (p && p->klabel != label) return p;
        for (Bnode_bn* c : nd->succs)
            if (c && c->klabel != label) return c;
    }
    return nullptr;
}

// Takes the present order as final when it is parents-first, or broken only by cycles, and each
// connected group stands in one piece. On false the groups and the order state are untouched and
// the ordering still has to be done.
bool KeepOrderAsItStands(Bnet_bn& net) {
    const int n = net.nodes.num();
    if (n == 0) return false;
    int cycles = 0;
    if (IsInDagOrder(net.nodes) != -1) {
        cycles = FindNumCycles(net.nodes, false, false, nullptr, nullptr);
        // With no cycles the nodes are simply out of order; with cycles, the order may stand if
        // nothing else breaks it.
        if (cycles == 0 || !IsInDagOrderButCycles(net.nodes)) return false;
    }
    std::unordered_map<const Bnode_bn*, int> at;
    at.reserve((size_t)n);
    for (int i = 0; i < n; ++i) at[net.nodes[i]] = i;
    std::vector<int> root((size_t)n);
    for (int i = 0; i < n; ++i) root[(size_t)i] = i;
    // Union-find over positions; the lookup shortens the chain as it climbs.
    auto find = [&](int i) {
        while (root[(size_t)i] != i) i = root[(size_t)i] = root[(size_t)root[(size_t)i]];
        return i;
    };
    for (int i = 0; i < n; ++i)
        for (Bnode_bn* p : net.nodes[i]->preds) {
            // A null parent entry ends the attempt as well.
            const auto it = p ? at.find(p) : at.end();
            if (it == at.end()) return false;   // a parent outside the list: left to the ordering
            const int a = find(i), b = find(it->second);
            // The smaller position becomes the root, so a group's root is its first position.
            if (a != b) root[(size_t)std::max(a, b)] = std::min(a, b);
        }
    std::vector<int> ends;
    std::vector<char> closed((size_t)n, 0);
    // A change of root between neighbours ends the previous group. Roots A A B B give the ends 2
    // and 4, while A B A fails at the third position because A is already closed.
    for (int i = 0; i < n; ++i) {
        const int r = find(i);
        if (i > 0 && r != find(i - 1)) {
            closed[(size_t)find(i - 1)] = 1;
            ends.push_back(i);
        }
        if (closed[(size_t)r]) return false;   // a group met again after another
    }
    ends.push_back(n);
    // The net is written to only now, after the last test that can return false.
    net.conngroups.clear();
    for (int e : ends) net.conngroups.add(e);
    net.statsInts[STATS_CYCLES_bn] = cycles;
    net.nodeOrderState = cycles == 0 ? 2 : 1;
    IndexNodes(net);
    return true;
}
