// Barren nodes, no-forgetting links and decision readiness (see barren.h).
#include "analyses/barren.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "core/errors.h"
#include "editing/linkedits.h"
#include "editing/undo.h"
#include "model/dagorder.h"
#include "model/graphwalk.h"
#include "foundation/stredit.h"

namespace {

// Query nodes would be kept like observed ones; none are marked in this
// system, so the test always answers no.
bool IsQueryNode(const Bnode_bn&) { return false; }

// The format attribute lets the compiler check callers' arguments against the format string; it
// sits on a separate declaration because GCC does not accept it there on a definition.
void Say(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Say(char* out, const char* format, ...) {
    if (!out) return;
    va_list ap;
    va_start(ap, format);
    Vsnprintf8_hv(out, 140, format, ap);
    va_end(ap);
}

}  // namespace

// This tests the node alone. Whether it is really barren also depends on its children, which the
// labelling functions below check.
bool IsBarrenCandidate(const Bnode_bn& node) {
    return node.kind != UTILITY_NODE && !node.hasFinding() && !IsQueryNode(node);
}

// One pass is enough because reading a parents-first list from its end meets children before their
// parents. With A -> B -> C and no findings, C gets the label, then B, then A; a finding on C
// leaves all three without it.
int64_t LabelBarrenNodes1(const BndList_bn& nodes, int64_t label) {
    for (int i = nodes.num() - 1; i >= 0; --i) {
        Bnode_bn* nd = nodes[i];
        if (!nd || !IsBarrenCandidate(*nd)) continue;
        // Stays true for a node with no children, so a childless candidate is barren at once.
        bool all = true;
        for (Bnode_bn* c : nd->succs)
            if (c && c->klabel != label) all = false;
        if (all) nd->klabel = label;
    }
    return label;
}

void LabelBarrenNodes(BndList_bn& nodes, int64_t barrenLabel, int64_t otherLabel) {
    // Depth first through child links, children before their parent; a
    // child still in progress (a cycle through delays) counts as barren.
    const int64_t inProgress = NewKlabel(nodes);
    // One node on the explicit stack, which replaces recursion so that a long chain can't exhaust
    // the call stack. `next` is the index of the child to look at next; `bad` is set once a child
    // is found not barren.
    struct Frame {
        Bnode_bn* node;
        int next;
        bool bad;
    };
    std::vector<Frame> stack;
    for (Bnode_bn* start : nodes) {
        // An earlier start may have settled this node already. Both labels must therefore be
        // fresh: a node still carrying one from before would be skipped unexamined.
        if (!start || start->klabel == barrenLabel || start->klabel == otherLabel) continue;
        stack.push_back({start, 0, false});
        while (!stack.empty()) {
            Frame& f = stack.back();
            Bnode_bn* nd = f.node;
            if (f.next == 0 && nd->klabel != inProgress) {
                // The node settles its own answer here, so its children are not walked from it,
                // and its parent on the stack is marked bad as well.
                if (!IsBarrenCandidate(*nd)) {
                    nd->klabel = otherLabel;
                    stack.pop_back();
                    if (!stack.empty()) stack.back().bad = true;
                    continue;
                }
                nd->klabel = inProgress;
            }
            // One bad child decides the matter, so the remaining children are not visited.
            if (!f.bad && f.next < nd->succs.num()) {
                Bnode_bn* c = nd->succs[f.next++];
                if (!c || c->klabel == barrenLabel || c->klabel == inProgress) continue;
                if (c->klabel == otherLabel) {
                    f.bad = true;
                    continue;
                }
                // The push may move the stack's storage and leave `f` dangling, hence the
                // immediate return to the loop top, which fetches it again.
                stack.push_back({c, 0, false});
                continue;
            }
            // Copied out because `f` is gone after the pop.
            const bool bad = f.bad;
            nd->klabel = bad ? otherLabel : barrenLabel;
            stack.pop_back();
            if (bad && !stack.empty()) stack.back().bad = true;
        }
    }
    nodes.freeArr();
}

void NewlyBarrenNodes(BndList_bn& nodes, int64_t label) {
    // The labelling empties the list it is given, and the original is still needed below.
    BndList_bn copy(nodes);
    LabelBarrenNodes(copy, label, NewKlabel(nodes));
    BndList_bn kept;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->klabel == label) kept.add(nd);
    // Fixed before parents are appended, so their own parents are not tried. For A -> B -> C
    // without findings and a list of just C, the result is C, B; A stays out.
    const int firstPass = kept.num();
    for (int i = 0; i < firstPass; ++i)
        for (Bnode_bn* p : kept[i]->preds) {
            // The label test also stops a parent shared by two kept nodes from being added twice.
            if (!p || p->klabel == label || !IsBarrenCandidate(*p)) continue;
            bool all = true;
            for (Bnode_bn* c : p->succs)
                if (c && c->klabel != label) all = false;
            if (!all) continue;
            p->klabel = label;
            kept.add(p);
        }
    nodes = kept;
}

int64_t LabelBarrenNodesNet(Bnet_bn& net, int64_t label) {
    BndList_bn nodes;
    for (Bnode_bn* nd : net.nodes)
        if (nd && !nd->isStub()) nodes.add(nd);
    LabelBarrenNodes(nodes, label, NewKlabel(net.nodes));
    return label;
}

BndList_bn GetBarrenNodes(Bnet_bn& net) {
    const int64_t label = LabelBarrenNodesNet(net, NewKlabel(net.nodes));
    BndList_bn out;
    for (Bnode_bn* nd : net.nodes)
        if (nd && !nd->isStub() && nd->klabel == label) out.add(nd);
    return out;
}

// ---- No-forgetting links -----------------------------------------------------------------

rept_hv* FindNoForgetLinks(Bnet_bn& net, BndList_bn& fromNodes, BndList_bn& toNodes) {
    fromNodes.clear();
    toNodes.clear();
    // Each connected part in parents-first order, worked out on a copy so
    // that the net's own order stays as it is.
    BndList_bn grouped;
    // Each entry is the index just past a part's last node in `grouped`, so a part runs from the
    // previous end up to this one.
    vec_hv<int> ends;
    GroupConnected(grouped, ends, net.nodes);
    std::vector<BndList_bn> groups;
    int start = 0;
    for (int e : ends) {
        BndList_bn part, sorted;
        for (int i = start; i < e; ++i) part.add(grouped[i]);
        start = e;
        // All parts are sorted before any link is collected, so on a cycle both output lists are
        // still empty.
        if (SortDagOrder(sorted, part) > 0)
            return newerr_hv(-2265, "there is a cycle (loop of links pointing in the same direction)");
        groups.push_back(sorted);
    }
    for (const BndList_bn& group : groups) {
        BndList_bn knowns;
        std::unordered_set<const Bnode_bn*> isKnown;
        for (Bnode_bn* d : group) {
            if (!d || d->kind != DECISION_NODE) continue;
            const int64_t parentLabel = NewKlabel(d);
            for (Bnode_bn* p : d->preds)
                if (p) p->klabel = parentLabel;
            // Say D1 has parent X and a later D2 has parent Y. At D2 the known nodes are X and D1,
            // giving X -> D2 and D1 -> D2. Links run from earlier to later in the sorted order, so
            // they can't close a cycle.
            for (Bnode_bn* k : knowns)
                if (k->klabel != parentLabel) {
                    fromNodes.add(k);
                    toNodes.add(d);
                }
            for (Bnode_bn* p : d->preds)
                if (p && isKnown.insert(p).second) knowns.add(p);
            // Holds because of the parents-first order: a decision becomes known on its own turn
            // or as the parent of a later decision, and its own turn comes first.
            ASSERT_hv(!isKnown.count(d) && "decn->getKlabel() != inknows");
            isKnown.insert(d);
            knowns.add(d);
        }
    }
    return Okay_rept_hv;
}

rept_hv* AddNoForgetLinks(Bnet_bn& net) {
    UndoGroupScope group(&net.undoer, &net, CMD_ADD_NOFORGET_LINKS);
    BndList_bn from, to;
    // The links are collected in full before any is added, so the parent and child lists are not
    // altered while being walked.
    rept_hv* r = FindNoForgetLinks(net, from, to);
    if (r && r->severity >= ERROR_ERR) return r;
    for (int i = 0; i < from.num(); ++i) AddLink_ibn(from[i], to[i]);
    return r;
}

// ---- Readiness ---------------------------------------------------------------------------

bool IsReadyToDecide(Bnode_bn& decision, const BndList_bn& barrenNodes, char* reasons) {
    Bnode_bn* util = nullptr;
    for (Bnode_bn* c : decision.succs) {
        if (!c) continue;
        if (c->kind == UTILITY_NODE) {
            if (util) {
                Say(reasons, "it has more than one child >-utility_node ('%s' and '%s')", util->getName(), c->getName());
                return false;
            }
            util = c;
            continue;
        }
        if (barrenNodes.indexOf(c) < 0) {
            Say(reasons, "it has a nonbarren child ('%s') which is not a utility node", c->getName());
            return false;
        }
    }
    if (util) {
        BndList_bn family(decision.preds);
        // The decision is itself a parent of its utility node, so it must carry the label too.
        // With parent X, a utility node fed by X and the decision passes; one also fed by Y does
        // not.
        family.add(&decision);
        LabelSaver_bn saved(family);
        const int64_t L = NewKlabel(&decision);
        for (Bnode_bn* nd : family)
            if (nd) nd->klabel = L;
        for (Bnode_bn* p : util->preds)
            if (p && p->klabel != L) {
                Say(reasons, "its child >-utility_node '%s' has parents that it doesn't have", util->getName());
                return false;
            }
        return true;
    }
    // With no utility child, only a decision cut off from the net counts as ready: no children at
    // all, barren ones included, and no parents other than stubs.
    bool solitary = decision.succs.num() == 0;
    for (Bnode_bn* p : decision.preds)
        if (p && !p->isStub()) solitary = false;
    if (!solitary) Say(reasons, "it does not have a child utility node");
    return solitary;
}
