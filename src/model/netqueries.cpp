// Node-list filters and node queries.
#include "model/netqueries.h"

#include <climits>
#include <cstring>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "foundation/strsearch.h"
#include "model/bnet.h"
#include "model/graphwalk.h"

// Answers questions about nodes and filters node lists by findings, kind, tables, states, delays
// and belief validity. The small finding predicates build on each other and feed the list filters
// and counters. The Add functions append to what the output list already holds, whereas
// PutConstNodesFirst and GetNodesWithTables clear it first. Null entries are tolerated in the
// lists and usually skipped, though a few functions compare or keep them.
bool HasStateFinding(const Bnode_bn& node) { return node.finding.state >= 0; }

bool HasRealFinding(const Bnode_bn& node) {
    // Compared bit for bit: the undefined value is itself a NaN pattern,
    // and any other NaN counts as a value.
    const double x = node.finding.real;
    return std::memcmp(&x, &UndefDbl_hv, sizeof x) != 0;
}

bool HasLikeliFindingNode(const Bnode_bn& node) { return node.finding.hasLikeli(); }

bool HasPosEvid(const Bnode_bn& node) { return HasStateFinding(node) || HasRealFinding(node); }

bool HasAnyFinding(const Bnode_bn& node) { return HasPosEvid(node) || HasLikeliFindingNode(node); }

void AddNodesWithFindings(BndList_bn& out, const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes)
        if (nd && HasAnyFinding(*nd)) out.add(nd);
}

void AddNodesWithoutFindings(BndList_bn& out, const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes)
        if (nd && !HasAnyFinding(*nd)) out.add(nd);
}

void AddNodesWithPosEvid(BndList_bn& out, const BndList_bn& nodes) {
    // Reserves for the worst case, in which each node qualifies, so the loop need not grow the
    // list.
    if (out.num() + nodes.num() > out.capacity()) out.reallocX_(out.num() + nodes.num());
    for (Bnode_bn* nd : nodes)
        if (nd && HasPosEvid(*nd)) out.add(nd);
}

void AddNodesWithLikeliFindings(BndList_bn& out, const BndList_bn& nodes) {
    // Stricter than HasLikeliFinding: the state must also be -3. A node with a likelihood and a
    // state of 0 or more is therefore left out here, though AddNodesWithFindings includes it.
    for (Bnode_bn* nd : nodes)
        if (nd && HasLikeliFindingNode(*nd) && nd->finding.state == -3) out.add(nd);
}

int NumPosEvidNodes(const BndList_bn& nodes) {
    int n = 0;
    for (const Bnode_bn* nd : nodes)
        if (nd && HasPosEvid(*nd)) ++n;
    return n;
}

bool HasSomeFinding(const BndList_bn& nodes) {
    for (const Bnode_bn* nd : nodes)
        if (nd && HasAnyFinding(*nd)) return true;
    return false;
}

bool HasLikeliFinding(const BndList_bn& nodes) {
    for (const Bnode_bn* nd : nodes)
        if (nd && HasLikeliFindingNode(*nd)) return true;
    return false;
}

void AddNodesOfKind(BndList_bn& out, NodeKindEN kind, const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes)
        if (nd && nd->kind == kind) out.add(nd);
}

// Two passes keep the relative order within both groups, and nulls go with the non-constants: {A,
// C1, null, C2} with constants C1 and C2 becomes {C1, C2, A, null}.
void PutConstNodesFirst(BndList_bn& out, const BndList_bn& nodes) {
    // The output is cleared before the input is read, so using one list for both would lose its
    // nodes.
    ASSERT_hv(&out != &nodes);
    out.clear();
    if (nodes.num() > out.capacity()) out.realloc_(nodes.num());
    for (Bnode_bn* nd : nodes)
        if (nd && nd->kind == CONSTANT_NODE) out.add(nd);
    for (Bnode_bn* nd : nodes)
        if (!nd || nd->kind != CONSTANT_NODE) out.add(nd);
}

void GetNodesWithTables(BndList_bn& out, const BndList_bn& nodes) {
    ASSERT_hv(&out != &nodes);
    out.clear();
    if (nodes.num() > out.capacity()) out.realloc_(nodes.num());
    for (Bnode_bn* nd : nodes)
        if (nd && nd->rel.hasMainTable()) out.add(nd);
}

int MaxNumPreds(const BndList_bn& nodes) {
    int m = 0;
    for (const Bnode_bn* nd : nodes)
        if (nd && nd->preds.num() > m) m = nd->preds.num();
    return m;
}

int MaxNumStates(const BndList_bn& nodes) {
    int m = 0;
    for (const Bnode_bn* nd : nodes)
        if (nd && nd->getNumStates() > m) m = nd->getNumStates();
    return m;
}

// One node without states makes the result 0 at once. A list that is empty or holds only nulls
// returns INT_MAX, which callers must not take for a real count.
int MinNumStates(const BndList_bn& nodes) {
    int m = INT_MAX;
    for (const Bnode_bn* nd : nodes) {
        if (!nd) continue;
        const int s = nd->getNumStates();
        if (s <= 0) return 0;
        if (s < m) m = s;
    }
    return m;
}

// Compares position by position, and by number of states only, not their names. A null matches
// only a null, and two empty lists are compatible.
bool AreStateCompatible(const BndList_bn& a, const BndList_bn& b) {
    if (a.num() != b.num()) return false;
    for (int i = 0; i < a.num(); ++i) {
        if (!a[i] || !b[i]) {
            if (a[i] != b[i]) return false;
            continue;
        }
        if (a[i]->getNumStates() != b[i]->getNumStates()) return false;
    }
    return true;
}

bool DoAllNodesHaveSameStates(const BndList_bn& nodes) {
    // The first node is the reference for all the others, so the list must not be empty or start
    // with null.
    ASSERT_hv(nodes.num() > 0 && nodes[0]);
    const Bnode_bn* first = nodes[0];
    const int ns = first->getNumStates();
    char want[NAME_MAX_bn + 1], got[NAME_MAX_bn + 1];
    for (int i = 1; i < nodes.num(); ++i) {
        const Bnode_bn* nd = nodes[i];
        // This pass must finish before the names are compared: it rules out nulls, which the next
        // loop dereferences, and ensures that each st below ns exists in each node.
        if (!nd || nd->getNumStates() != ns) return false;
    }
    for (int st = 0; st < ns; ++st) {
        statetostr2(st, &first->var, want, NAME_MAX_bn);
        for (int i = 1; i < nodes.num(); ++i) {
            statetostr2(st, &nodes[i]->var, got, NAME_MAX_bn);
            if (std::strcmp(want, got) != 0) return false;
        }
    }
    return true;
}

// Counts links, not nodes: a node with two delayed links adds 2.
int NumDelayLinks_bn(const BndList_bn& nodes) {
    int n = 0;
    for (const Bnode_bn* nd : nodes) {
        if (!nd || !nd->delays) continue;
        for (int j = 0; j < nd->preds.num(); ++j)
            if (IsDelayLink(*nd, j)) ++n;
    }
    return n;
}

bool HasDelayLink(const Bnode_bn& node) {
    if (!node.delays) return false;
    for (int j = 0; j < node.preds.num(); ++j)
        if (IsDelayLink(node, j)) return true;
    return false;
}

namespace {

// Gives 0 when there is no net or its count is not positive, which LinkOrdinalDelay treats as
// having no delays.
int Dimensions(const Bnode_bn& node) {
    const Bnet_bn* net = node.getNetOrOrigin();
    return net && net->numdimensions > 0 ? net->numdimensions : 0;
}

}  // namespace

// Ranks link j among the links from the same parent by delay in one dimension, starting at 1; 0
// means no delay or an argument out of range. Three links from one parent with delays 0, 2 and 5
// get ranks 0, 1 and 2. Equal delays share a rank: 1, 1 and 3 give 1, 1 and 3.
int LinkOrdinalDelay(const Bnode_bn& node, int j, int dim) {
    const int D = Dimensions(node);
    if (!node.delays || D <= 0 || j < 0 || j >= node.preds.num() || dim < 0 || dim >= D) return 0;
    // Row k of the delay array holds link k's delays, one per dimension.
    const double dj = node.delays[(size_t)j * D + dim];
    if (dj == 0) return 0;
    const Bnode_bn* parent = node.preds[j];
    int rank = 1;
    for (int k = 0; k < node.preds.num(); ++k) {
        if (k == j || node.preds[k] != parent) continue;
        const double dk = node.delays[(size_t)k * D + dim];
        if (dk != 0 && dk < dj) ++rank;
    }
    return rank;
}

int IndexOfPred(const Bnode_bn* parent, const Bnode_bn& node) {
    return node.preds.indexOf(parent);
}

// On entry size is the capacity of array; on return it is the number of indexes found. If the
// result is not the pointer passed in, it was made with new[] and the caller must free it.
int* GetIndexesOfPred(const Bnode_bn* parent, const Bnode_bn& node, int* array, int& size) {
    const int cap = array ? size : 0;
    int* out = array;
    int n = 0;
    bool enlarged = false;
    for (int j = 0; j < node.preds.num(); ++j) {
        if (node.preds[j] != parent) continue;
        // Growth happens at most once, as the new array has room for all parents. With capacity 2
        // and parents {P, Q, P, P}, indexes 0 and 2 go into the caller's array; index 3 triggers
        // the copy, giving {0, 2, 3}.
        if (n >= cap && !enlarged) {
            int* bigger = new int[(size_t)node.preds.num()];
            if (n > 0) std::memcpy(bigger, out, sizeof(int) * (size_t)n);
            out = bigger;
            enlarged = true;
        }
        out[n++] = j;
    }
    size = n;
    return out;
}

// Parents of kind DISCONNECTED_NODE do not count as connections, so a node whose links all come
// from such stubs is still solitary.
bool IsSolitary(const Bnode_bn& node) {
    if (node.succs.num() > 0) return false;
    for (const Bnode_bn* p : node.preds)
        if (p && p->kind != DISCONNECTED_NODE) return false;
    return true;
}

bool HasTableSuccs(const Bnode_bn& node) {
    // The node's own table is enough; children are only looked at when it has none.
    if (node.rel.hasMainTable()) return true;
    for (const Bnode_bn* c : node.succs)
        if (c && c->rel.hasMainTable()) return true;
    return false;
}

namespace {
// The text of the node's "CPT_ID" field, or null when it has none (a value
// without storage counts as none).
const char* CPTableID(const Bnode_bn& node) {
    const UserValue_bn* value = node.userFields.lookup("CPT_ID");
    return value && value->arr && value->num() > 0 ? value->arr : nullptr;
}
}  // namespace

bool HasCPTableID(const Bnode_bn& node) { return CPTableID(node) != nullptr; }

bool HasSameCPTable(const Bnode_bn& a, const Bnode_bn& b) {
    const char* ida = CPTableID(a);
    const char* idb = CPTableID(b);
    // Two nodes that both lack an ID are not the same: both must have one.
    return ida && idb && streql_hv(ida, idb);
}

bool AreAllBeliefsValid(const BndList_bn& nodes) {
    if (nodes.num() <= 0) return true;
    Bnet_bn* net = nodes[0] ? nodes[0]->net : nullptr;
    // Quick answer from the first node's net. A net-wide yes settles it, but a no does not,
    // because the listed nodes may be valid while others in the net are not, so control falls
    // through to the node check.
    if (net) {
        if (net->isDecnNet()) {
            if (net->junc_step == JS_PROPAGATED) return true;
        } else {
            // A value of -1 means the cached answer must be worked out before it is read.
            if (net->allBeliefsValid == -1) net->updateAllBeliefsValid_();
            if (net->allBeliefsValid != 0) return true;
        }
    }
    for (const Bnode_bn* nd : nodes) {
        if (!nd) continue;
        // Decision nodes are judged by whether their own net has been propagated, not by
        // beliefsValid.
        const bool valid = nd->kind == DECISION_NODE ? nd->net && nd->net->junc_step == JS_PROPAGATED
                                                     : nd->beliefsValid != 0;
        if (!valid) return false;
    }
    return true;
}

bool ChangeNumDimns(Bnet_bn& net, int n) {
    if (net.numdimensions == n) return true;
    // Apart from keeping the same number, 0 to 1 is the only change accepted; 0 to 2 or 1 to 0
    // reports an error and returns false with the net unchanged.
    if (net.numdimensions == 0 && n == 1) {
        net.numdimensions = 1;
        return true;
    }
    // The delay and persistence arrays of the net's nodes are laid out by
    // the number of dimensions, so it cannot change under them.
    errxxx_hv(1000, "%s-%d (%s).", "netqueries", __LINE__, "0");
    return false;
}
