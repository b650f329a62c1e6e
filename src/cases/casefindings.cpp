// Making a case's values the findings of its nodes: exchanged with the
// findings (the undo record of applying a case runs that), written straight
// in as one undoable step for loops over many cases, or entered node by node
// through the nodes' own finding entry so that each combines with what the
// node holds.
#include <cmath>

#include "cases/caseset.h"
#include "core/errors.h"
#include "editing/autoupdate.h"
#include "model/nodeops.h"
#include "editing/setters.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "inference/beliefcache.h"
#include "inference/beliefsvc.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "model/bnet.h"

namespace {

bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

// Whether a value holds a state, a real or a vector.
bool Informative(const Valu2_bn& v) { return v.state >= 0 || Defined(v.real) || v.hasLikeli(); }

// Whether a node's finding `f` would change on taking the value `v`: another
// state, another real, or likelihood vectors that are not both absent, not
// the same array and not equal within the belief-vector tolerance.
bool Differs(const Valu2_bn& v, const Valu2_bn& f, int numStates) {
    if (v.state != f.state) return true;
    const bool dv = Defined(v.real), df = Defined(f.real);
    if (dv != df || (dv && v.real != f.real)) return true;
    if (v.isValuU()) return v.upper != f.upper;
    if (v.likeli == f.likeli) return false;
    if (!v.likeli || !f.likeli) return true;
    return !AreEqualBelvecs_hv(v.likeli, f.likeli, numStates);
}

// The first non-null node of an array, or null.
Bnode_bn* FirstNode(Bnode_bn* const* nodes, int n) {
    for (int i = 0; i < n; ++i)
        if (nodes[i]) return nodes[i];
    return nullptr;
}

// The non-null entries of an array, as a list.
BndList_bn PresentNodes(Bnode_bn* const* nodes, int n) {
    BndList_bn list;
    for (int i = 0; i < n; ++i)
        if (nodes[i]) list.add(nodes[i]);
    return list;
}

// A node about to take a state finding whose beliefs (a decision node's
// expected utilities) are valid gets beliefs certain of that state.
void BeliefsForNewFinding(Bnode_bn& nd, const Valu2_bn& v) {
    const int n = nd.getNumStates();
    if (v.state < 0 || v.state >= n || !nd.beliefs) return;
    const bool valid = nd.kind == DECISION_NODE ? IsNodeUtilsValid(nd) : nd.beliefsValid != 0;
    if (valid)
        for (int s = 0; s < n; ++s) nd.beliefs[s] = s == v.state ? 1.0f : 0.0f;
}

// After the findings of the nodes changed, the beliefs of every node
// d-connected to them are stale, also those of nodes that hold a finding
// themselves: a likelihood finding leaves the node's beliefs open to every
// other finding.
void InvalidateReached(Bnet_bn* net, const BndList_bn& changed) {
    net->invalidateBeliefsOf_D_Connected(changed, true);
    // A state finding fixes its own node's belief, as entering it does (and
    // as every later invalidation leaves it): undoing and redoing a case
    // gives back the beliefs the findings fixed.
    for (Bnode_bn* nd : changed) {
        const int n = nd->getNumStates(), st = nd->finding.state;
        if (nd->kind != NATURE_NODE || st < 0 || st >= n) continue;
        if (!nd->beliefs) nd->beliefs = NewUniformBelvec_hv(n);
        SetDeterminBelvec_hv(nd->beliefs, st, n);
        SetBeliefsValid_bn(*nd);
    }
}

// The undo record of applying a case: the receiving nodes with their
// findings as they were.  Running it exchanges those with the present
// findings, so the same record undoes and redoes.
class undo_applyToFindings : public NetUndoRec {
public:
    BndList_bn nodes;   // the case below shares this list's array
    icase_bn kept;

    undo_applyToFindings(Bnet_bn& net, Bnode_bn* const* list, int n)
        : NetUndoRec(5800, net), nodes(PresentNodes(list, n)), kept(nodes, true) {
        int64_t bytes = 200 + 32 * (int64_t)nodes.num();
        for (int i = 0; i < kept.numVars(); ++i)
            if (kept.values[(size_t)i].hasLikeli()) bytes += 4 * (int64_t)nodes[i]->getNumStates();
        memsize = bytes;
    }
    void undo() override {
        net->hasFindings = -1;
        kept.swapWithFindings();
    }
};

}  // namespace

// ---- Exchanging -------------------------------------------------------------------------

void icase_bn::swapWithFindings() {
    Bnode_bn* first = FirstNode(nodes, numVars());
    Bnet_bn* net = first ? first->net : nullptr;
    if (!net || !values) return;
    AutoUpdateSuspension pause(net);
    net->invalidateJuncTablesInit();
    net->hasFindings = -1;
    for (int i = 0; i < numVars(); ++i) {
        Bnode_bn* nd = nodes[i];
        if (!nd) continue;
        Valu2_bn& v = values[(size_t)i];
        const bool changed = Differs(v, nd->finding, nd->getNumStates());
        BeliefsForNewFinding(*nd, v);
        SWAPc(v, nd->finding);
        if (changed && nd->kind == CONSTANT_NODE) NotifyConstNodeChanged_bn(*nd);
    }
    const BndList_bn present = PresentNodes(nodes, numVars());
    InvalidateReached(net, present);
    // A cache keyed on other nodes no longer knows the findings.
    if (BeliefCache_bn* cache = static_cast<BeliefCache_bn*>(net->beliefCache);
        cache && !cache->observableSet.empty()) {
        for (const Bnode_bn* nd : present)
            if (!cache->observableSet.count(nd)) {
                DeleteBnetCache(net);
                break;
            }
    }
    net->noteChange(CHANGE_FINDINGS, 0);
}

void icase_bn::applyToFindings() { applyToFindings(nullptr, 0, false, nullptr, nullptr); }

// ---- Applying in one step ---------------------------------------------------------------

void icase_bn::applyToFindings(const BndList_bn* list, bool3 undo, bool spareConstants, bool* anyFinding,
                               bool* changed) const {
    if (anyFinding) *anyFinding = false;
    if (changed) *changed = false;
    Bnode_bn* const* L = list ? (list->num() > 0 ? &(*list)[0] : nullptr) : nodes;
    const int numL = list ? list->num() : numVars();
    Bnode_bn* first = FirstNode(L, numL);
    Bnet_bn* net = first ? first->net : nullptr;
    if (!net) return;
    if (undo == 1 || (undo < 0 && net->recordsUndo())) (void)NewUndoRec<undo_applyToFindings>(*net, L, numL);
    net->invalidateJuncTablesInit();
    net->hasFindings = -1;

    auto spared = [&](const Bnode_bn* nd) { return spareConstants && nd->kind == CONSTANT_NODE; };
    // With a list, its nodes and the case's carry labels of their own, so
    // that membership either way is known at once.
    int64_t inList = 0, inCase = 0;
    if (list) {
        inList = net->newKlabel();
        for (int j = 0; j < numL; ++j)
            if (L[j]) L[j]->klabel2 = inList;
        inCase = net->newKlabel();
        for (int i = 0; i < numVars(); ++i)
            if (nodes[i]) nodes[i]->klabel = inCase;
    }
    auto receives = [&](const Bnode_bn* nd) { return nd && (!list || nd->klabel2 == inList) && !spared(nd); };

    // A belief cache keyed on the findings of some nodes stays good while
    // only those nodes change.
    if (BeliefCache_bn* cache = static_cast<BeliefCache_bn*>(net->beliefCache);
        cache && !cache->observableSet.empty()) {
        bool keep = true;
        for (int i = 0; i < numVars() && keep; ++i) {
            const Bnode_bn* nd = nodes[i];
            if (receives(nd) && !cache->observableSet.count(nd))
                keep = !Differs(values[(size_t)i], nd->finding, nd->getNumStates());
        }
        for (int j = 0; list && j < numL && keep; ++j) {
            const Bnode_bn* nd = L[j];
            if (nd && !spared(nd) && nd->klabel != inCase && !cache->observableSet.count(nd))
                keep = !nd->finding.isSet();
        }
        if (!keep) DeleteBnetCache(net);
    }

    // The list's nodes outside the case lose their findings.
    for (int j = 0; list && j < numL; ++j) {
        Bnode_bn* nd = L[j];
        if (!nd || spared(nd) || nd->klabel == inCase) continue;
        if (nd->finding.isSet() && changed) *changed = true;
        Valu2_bn empty;
        SWAPc(nd->finding, empty);
    }

    // The case's values become the findings of the list's nodes.
    for (int i = 0; i < numVars(); ++i) {
        Bnode_bn* nd = nodes[i];
        if (!receives(nd)) continue;
        const Valu2_bn& v = values[(size_t)i];
        const int n = nd->getNumStates();
        if (anyFinding && Informative(v)) *anyFinding = true;
        const bool differs = Differs(v, nd->finding, n);
        if (differs && changed) *changed = true;
        BeliefsForNewFinding(*nd, v);
        nd->finding.dup(v, n);
        if (differs && nd->kind == CONSTANT_NODE) NotifyConstNodeChanged_bn(*nd);
    }

    // The list of receiving nodes is kept per thread between calls: learning
    // and testing apply one case per round and must not allocate for each.
    thread_local BndList_bn present;
    present.clear();
    for (int j = 0; j < numL; ++j)
        if (L[j]) present.add(L[j]);
    InvalidateReached(net, present);
    net->noteChange(CHANGE_FINDINGS, 0);
}

// ---- Applying node by node ----------------------------------------------------------------

rept_hv* icase_bn::applyToFindingsSlow(bool add, const BndList_bn* list) const {
    if (numVars() == 0) return NoReq_rept_hv;
    int64_t label = 0;
    if (list) {
        Bnode_bn* head = FirstNode(list->num() > 0 ? &(*list)[0] : nullptr, list->num());
        if (!head) return NoReq_rept_hv;
        label = head->net ? head->net->newKlabel() : New_BN_Klabel();
        for (Bnode_bn* nd : *list)
            if (nd) nd->klabel = label;
    }
    Bnode_bn* first = FirstNode(nodes, numVars());
    AutoUpdateSuspension pause(first ? first->net : nullptr);
    // Entries are not checked, except that an added state or real is
    // checked against what the node holds: unchecked, the node's entry
    // would keep its finding and answer success.
    const int check = add ? QUICK_CHECK : NO_CHECK;
    rept_hv* last = Okay_rept_hv;
    for (int i = 0; i < numVars(); ++i) {
        Bnode_bn* nd = nodes[i];
        if (!nd || (list && nd->klabel != label)) continue;
        const Valu2_bn& v = values[(size_t)i];
        rept_hv* r;
        if (!nd->var.isDiscrete() && Defined(v.real)) r = nd->enterReal(v.real, add, check);
        else if (v.hasLikeli()) {
            if (v.state < 0 || v.likeli[v.state] != 1.0f) r = nd->enterLikeliConst(v.likeli, add);
            else r = nd->enterFinding(v.state, add, check);
        }
        else if (v.state >= 0) r = nd->enterFinding(v.state, add, check);
        else if (!add) r = nd->retractFindings();
        else continue;
        last = r;
        if (r && r != NoReq_rept_hv && r != Okay_rept_hv && r->severity >= ERROR_ERR) return r;
    }
    return last;
}
