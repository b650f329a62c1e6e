// Changes of the parent lists of nodes, with their undo records, and the
// list operations built on them (see linkedits.h).
#include "editing/linkedits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "model/exprn.h"
#include "model/graphwalk.h"
#include "model/inferhooks.h"
#include "model/linknames.h"
#include "model/naming.h"
#include "model/stubs.h"
#include "model/visualhooks.h"
#include "tables/pottable.h"

namespace {

const char* NetName(const Bnode_bn* node) {
    return node && node->net ? node->net->name : "none";
}

// A stub out of its net belongs to the record that took it out last: only
// that record frees it, however many records still list it.
void TakeStubOut(Bnode_bn* stub, const void* holder) {
    // The holder is written before the early return, so a stub that is already out changes hands
    // to the latest record, and an earlier record's HeldBy test then fails for it.
    if (!stub) return;
    stub->stubHolder = holder;
    if (stub->deleted) return;
    if (stub->net) {
        // The place has to be read while the stub is still in the list. With the nodes A, s, B it
        // is 1, and PutStubBack later uses it as the index to insert at.
        stub->stubPlace = stub->net->nodes.indexOf(stub);
        stub->net->removeNode_(*stub);
    }
    stub->deleted = true;
}

// The stub goes back where it was taken out (undo gives back the node list
// as it was), else first, as a new one.
void PutStubBack(Bnode_bn* stub) {
    if (!stub || !stub->deleted || !stub->net) return;
    stub->stubHolder = nullptr;
    stub->deleted = false;
    Bnet_bn& net = *stub->net;
    net.addNode_(*stub);
    const int place = stub->stubPlace;
    stub->stubPlace = -1;
    // Moving is tried just when addNode_ has put the stub first. A place of 0 is then already
    // right, -1 means that none was noted, and a place past the end of a list that has since
    // become shorter is ignored; in these cases the stub stays where addNode_ put it.
    if (place <= 0 || place >= net.nodes.num() || net.nodes[0] != stub) return;
    net.nodes.removeAt(0);
    net.nodes.insert(place, stub);
}

// Whether the stub is still a node, out of its net and held by `rec` (a
// listed stub may have been freed by the record that held it).
bool HeldBy(Bnode_bn* stub, const void* rec) {
    // The liveness test must come before anything that reads the stub, since the pointer may be
    // stale. It also lets a destructor meet the same stub twice in its list: after the first
    // FreeStub the second look finds no live object.
    return stub && IsLiveModelObject_hv(stub) && stub->isStub() && stub->deleted && stub->stubHolder == rec;
}

void FreeStub(Bnode_bn* stub) {
    if (!stub) return;
    stub->rel.clear_();
    delete stub;
}

// Whether the stub serves no node but `child` (it then goes with its link).
bool OnlyChildIs(const Bnode_bn& stub, const Bnode_bn* child) {
    // The child itself may still be among the successors, because the callers ask this before they
    // bring the successor lists up to date. A stub with no successors at all passes too.
    for (const Bnode_bn* c : stub.succs)
        if (c != child) return false;
    return true;
}

// Labels every node reachable from `node` by links without time delays.
int64_t LabelSyncDescendentsOf(Bnode_bn* node) {
    BndList_bn stack;
    stack.add(node);
    return LabelSyncDescendents(stack, NewKlabel(node), 3);
}

// Order counts: the same parents in another order are a different list, so changePreds treats a
// mere reordering as a change.
bool SameList(const BndList_bn& a, const BndList_bn& b) {
    if (a.num() != b.num()) return false;
    for (int i = 0; i < a.num(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Drawings that show the Markov net or the triangulation draw links that
// follow from the whole graph, not from one node's parent list: after a
// change of parents (made, undone or redone) every link of such a drawing
// is drawn anew.
void RedrawDerivedViews(const Bnode_bn& node) {
    if (VisualHooks.redrawDerivedViews) VisualHooks.redrawDerivedViews(node);
}

// Undo and redo come through here, while changePreds and switchPreds do the same work at separate
// points of their own. A node without a net has no tree or beliefs to drop.
void AfterLinkChange(Bnode_bn& node) {
    if (!node.net) return;
    if (InferHooks.deleteJuncTree) InferHooks.deleteJuncTree(node.net);
    InvalidateAllBeliefs(*node.net);
}

// Enters a finished record on its net's list, or deletes it when the net
// does not record now.
template <class R>
void EnterOrDiscard(std::unique_ptr<R>& rec, Bnode_bn& node) {
    // Ownership passes to the net's list only if enter() accepts the record. Either way `rec` is
    // empty afterwards, so callers must be done with it. Deleting the record also frees the stubs
    // that it still holds out of the net.
    if (node.recordsUndo() && rec->undos->enter(rec.get())) rec.release();
    else rec.reset();
}

// The visual nodes that follow a node's parents step by step: those of
// visual nets that show the net itself.
std::vector<Vnode_hv*> SteppedVnodes(const Bnode_bn& node) {
    // Without the hook the list is empty, so the loops over visual nodes in changePreds and
    // switchPreds do nothing and the model change runs without any drawing.
    return VisualHooks.steppedVnodes ? VisualHooks.steppedVnodes(node) : std::vector<Vnode_hv*>();
}

// The drawn links of a visual node across a change of parents (1 before,
// 2 after the model change), through the drawing's steps.
void ChangePreds1(Vnode_hv* vn, const vec_hv<int>* reorder, const vec_hv<int>* inverse, UndoRec_hv** rec) {
    if (VisualHooks.changePreds1) VisualHooks.changePreds1(vn, reorder, inverse, rec);
}

void ChangePreds2(Vnode_hv* vn, const vec_hv<int>* reorder, const vec_hv<int>* inverse, UndoRec_hv** rec) {
    if (VisualHooks.changePreds2) VisualHooks.changePreds2(vn, reorder, inverse, rec);
}

// The same across a switch of parents.
void SwitchPreds1(Vnode_hv* vn, const vec_hv<int>& codes, bool keepLinks, UndoRec_hv** rec) {
    if (VisualHooks.switchPreds1) VisualHooks.switchPreds1(vn, codes, keepLinks, rec);
}

void SwitchPreds2(Vnode_hv* vn, const vec_hv<int>& codes, bool keepLinks, UndoRec_hv** rec) {
    if (VisualHooks.switchPreds2) VisualHooks.switchPreds2(vn, codes, keepLinks, rec);
}

// The step records of one kind that a model record holds.
std::vector<UndoRec_hv*> StepRecords(UndoRecBN_bn& rec, int code) {
    std::vector<UndoRec_hv*> out;
    for (int age = 0; age < rec.vnStuff.num(); ++age)
        if (rec.vnStuff.at(age)->code == code) out.push_back(rec.vnStuff.at(age));
    return out;
}

// Hands the step records made by a change to its model record.
void KeepSteps(UndoRecBN_bn& rec, std::vector<UndoRec_hv*>& steps) {
    // A slot stays null when the drawing made no record for its visual node. A record that
    // PushVNStuff does not take has no other owner and is deleted here.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it && !PushVNStuff(&rec, *it)) delete *it;
    steps.clear();
}

}  // namespace

// ---- undo_BnodePreds -----------------------------------------------------------------------

undo_BnodePreds::undo_BnodePreds(Bnode_bn& nd) : NodeUndoRec(CMD_CHANGE_LINKS, nd) {
    elimOrder.setUndef();
}

// The record frees whichever side of the change it holds at the moment: the old parents' data
// after a change or redo, the new parents' data after an undo. predsSelf ends with the node
// itself, so the number of parents is one less than its length. The link names are freed first,
// with that count, and the pointer is cleared so that rel.clear_ cannot reach them again.
undo_BnodePreds::~undo_BnodePreds() {
    const int n = predsSelf.num() > 0 ? predsSelf.num() - 1 : 0;
    FreeLinkNames_bn(rel.linknames, n);
    rel.linknames = nullptr;
    rel.clear_();
    delete[] delays;
    DeleteArrEqn(delayeqns, n * dims);
    if (stubsOut)
        for (Bnode_bn* stub : stubs)
            if (HeldBy(stub, this)) FreeStub(stub);
}

// Serves both undo and redo: node and record exchange their contents, so running it a second time
// restores the state before the first run. The parent list, relation, delays and delay equations
// must be exchanged together, because the lengths of the others follow from the number of parents.
void undo_BnodePreds::undo() {
    Bnode_bn& nd = *node;
    // The drawn links see the exchanged lists through their records.
    SwapVect(reorder, invorder);
    std::vector<UndoRec_hv*> steps = StepRecords(*this, 5600);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) ChangePreds1(nullptr, &reorder, &invorder, &*it);
    // A copy of the outgoing list is kept because adjustSuccsOfPreds_ needs both lists after the
    // exchange.
    BndList_bn before = nd.preds;
    SwapVect(nd.preds_self, predsSelf);
    nd.syncPreds_();
    nd.rel.swap(rel);
    std::swap(nd.delays, delays);
    std::swap(nd.delayeqns, delayeqns);
    // When the change kept the elimination order, the record's own one is just the undefined value
    // from the constructor, and exchanging it would lose the net's order.
    if (!keptOrder && net) SwapVect(net->elimOrder, elimOrder);
    // Back in the reverse order of their taking out, each to its place.
    if (stubsOut)
        for (int i = stubs.num() - 1; i >= 0; --i) PutStubBack(stubs[i]);
    else
        for (Bnode_bn* stub : stubs) TakeStubOut(stub, this);
    stubsOut = !stubsOut;
    nd.adjustSuccsOfPreds_(before, nd.preds);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) ChangePreds2(nullptr, &reorder, &invorder, &*it);
    if (net) net->nodeOrderState = 0;
    RedrawDerivedViews(nd);
    UndoChangeShape(*this);
    AfterLinkChange(nd);
    nd.noteChange(CHANGE_STRUCTURE, 0);
}

// ---- undo_BnodeSwitchPreds -----------------------------------------------------------------

undo_BnodeSwitchPreds::undo_BnodeSwitchPreds(Bnode_bn& nd, int n) : NodeUndoRec(CMD_SWITCH_PARENTS, nd) {
    codes.realloc_(n);
    for (int i = 0; i < n; ++i) codes.add(0);
    elimOrder.setUndef();
}

// The node's present parent list is checked as well as the holder, so that a stub which still
// serves as a parent is not freed with the record.
undo_BnodeSwitchPreds::~undo_BnodeSwitchPreds() {
    const int n = predsSelf.num() > 0 ? predsSelf.num() - 1 : 0;
    FreeLinkNames_bn(linknames, n);
    // Stubs of the other list that are out of the net belong to this record.
    for (int i = 0; i < n; ++i) {
        Bnode_bn* p = predsSelf[i];
        if (HeldBy(p, this) && (!node || node->preds.indexOf(p) < 0)) FreeStub(p);
    }
}

// Like undo_BnodePreds::undo, this is its own inverse. The number of parents is the same on both
// sides, so the link positions stay put and the tables are told of the new parents by switchInputs
// instead of being exchanged.
void undo_BnodeSwitchPreds::undo() {
    Bnode_bn& nd = *node;
    // The codes tell per position what the switch does: 0 leaves it, 2 puts a stub in, 3 puts a
    // stub in and gives the link a new name, 4 puts in another node. Seen from the other side, a
    // stub put in is a stub replaced, so 2 and 4 change places, and 3 pairs with 5. The codes 2,
    // 0, 3 become 4, 0, 5, and the next run turns them back.
    for (int& c : codes) {
        if (c == 2) c = 4;
        else if (c == 4) c = 2;
        else if (c == 3) c = 5;
        else if (c == 5) c = 3;
    }
    std::vector<UndoRec_hv*> steps = StepRecords(*this, 5700);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) SwitchPreds1(nullptr, codes, keepLinks, &*it);
    BndList_bn before = nd.preds;
    SwapVect(nd.preds_self, predsSelf);
    nd.syncPreds_();
    std::swap(nd.rel.linknames, linknames);
    if (net) SwapVect(net->elimOrder, elimOrder);
    if (nd.rel.probs) nd.rel.probs->switchInputs(nd.preds_self);
    const int n = nd.preds.num();
    // Outgoing stubs leave the net before the incoming ones return. A stub that still stands at
    // another position of the new list stays in the net.
    for (int i = 0; i < n && i < before.num(); ++i) {
        if (before[i] == nd.preds[i]) continue;
        if (before[i] && before[i]->isStub() && before[i]->net == net && nd.preds.indexOf(before[i]) < 0)
            TakeStubOut(before[i], this);
    }
    // The stubs come back in the reverse order of their taking out, each to
    // its place.
    for (int i = std::min(n, before.num()) - 1; i >= 0; --i)
        if (before[i] != nd.preds[i] && nd.preds[i] && nd.preds[i]->isStub()) PutStubBack(nd.preds[i]);
    nd.adjustSuccsOfPreds_(before, nd.preds);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        SwitchPreds2(nullptr, codes, keepLinks, &*it);
    RedrawDerivedViews(nd);
    UndoChangeShape(*this);
    if (net) net->nodeOrderState = 0;
    AfterLinkChange(nd);
    nd.noteChange(CHANGE_TABLES, 0);
}

// ---- changePreds ---------------------------------------------------------------------------

rept_hv* Bnode_bn::changePreds(BndList_bn& np, vec_hv<int>* given, bool dropTables, int cycleMode, int dupMode,
                               bool keepElimOrder) {
    // The map in `given` belongs to this call from here on and is freed on every return. `np` is
    // used up as well: the early returns free it, and a completed change leaves the caller's list
    // empty through the exchanges below.
    std::unique_ptr<vec_hv<int>> givenOwner(given);
    const int nold = preds.num(), nnew = np.num();
    if (SameList(np, preds)) {
        np.freeArr();
        return NoReq_rept_hv;
    }
    for (Bnode_bn* p : np) {
        if (!p || p->tag != BNODE_TAG_bn || p->deleted) {
            np.freeArr();
            return newerr_hv(-3212, "can't connect a missing or deleted >-node to >-node '%s'", getName());
        }
        if (p->net != net) {
            rept_hv* r = newerr_hv(-3212,
                                   "can't connect >-node '%s' to >-node '%s', because they are in different >-net-s "
                                   "(%s and %s respectively)",
                                   p->getName(), getName(), NetName(p), NetName(this));
            np.freeArr();
            return r;
        }
        // This test sits inside the loop over the new parents, so a disconnected node can still be
        // given an empty list, which removes its parents.
        if (kind == DISCONNECTED_NODE) {
            rept_hv* r = newerr_hv(-3582,
                                   "can't connect >-node '%s' to >-node '%s', because the latter is a disconnected "
                                   "node, so it can only act as a parent",
                                   p->getName(), getName());
            np.freeArr();
            return r;
        }
    }
    if (!net) {
        np.freeArr();
        return newerr_hv(-3212, "can't change the parents of >-node '%s', because it is in no >-net", getName());
    }
    // The two maps; the node itself is appended to the old-to-new one.
    vec_hv<int> reorder, invorder;
    // reorder gives the new position of each old parent, or -1 if its link goes; invorder gives
    // the old position of each new parent, or -1 if the link is new. Going from A, B, C to A, C,
    // reorder is 0, -1, 1 with a final 2 for the node itself, and invorder is 0, 2.
    reorder.realloc_(nold + 1);
    for (int i = 0; i < nold; ++i) reorder.add(-1);
    if (given) {
        if (given->num() != nold) {
            np.freeArr();
            ASSERT_hv(given->num() == nold && "reorder size");
            return Fail_rept_hv;
        }
        for (int i = 0; i < nold; ++i) {
            const int r = (*given)[i];
            // An entry of the given map counts just when it is in range and names the same node in
            // both lists; anything else is taken as a removed link. This keeps later indexing by
            // the maps within bounds.
            reorder[i] = r >= 0 && r < nnew && np[r] == preds[i] ? r : -1;
        }
    } else if (nold > 0) {
        MakeReorder(preds, np, reorder.arr);
    }
    reorder.add(nnew);
    invorder.realloc_(nnew > 0 ? nnew : 1);
    for (int i = 0; i < nnew; ++i) invorder.add(-1);
    for (int i = 0; i < nold; ++i)
        if (reorder[i] >= 0) invorder[reorder[i]] = i;
    // Both flags can be set by one call, and both stay false for a pure reordering. They decide
    // whether the cycle and duplicate checks run and which kind of change is noted at the end.
    bool removed = false, added = false;
    for (int i = 0; i < nold; ++i)
        if (reorder[i] < 0) removed = true;
    for (int i = 0; i < nnew; ++i)
        if (invorder[i] < 0) added = true;
    // Tables are laid out by the parents' states, so one parent without states makes the whole
    // call drop them, whatever the caller asked for.
    for (Bnode_bn* p : np)
        if (p->getNumStates() <= 0) dropTables = true;

    // A new parent that is already reachable from this node without a delay would close a loop,
    // which is why the descendants are labelled and not the ancestors. Links that are kept are not
    // tested. Mode 0 skips the check, mode 1 warns about the first such parent and goes on, and
    // other modes refuse the whole change.
    if (cycleMode != 0 && added) {
        const int64_t label = LabelSyncDescendentsOf(this);
        for (int i = 0; i < nnew; ++i) {
            if (invorder[i] >= 0 || np[i]->klabel != label) continue;
            if (cycleMode == 1) {
                newwarn_hv(-3200, "connecting >-node '%s' to >-node '%s' results in a cycle (with no time delays)",
                           np[i]->getName(), getName());
                break;
            }
            rept_hv* r = newerr_hv(-3207,
                                   "can't connect >-node '%s' to >-node '%s', because that would result in a cycle "
                                   "(with no time delays)",
                                   np[i]->getName(), getName());
            np.freeArr();
            return r;
        }
    }
    if (dupMode != 0 && added) {
        for (int i = 0; i < nnew; ++i) {
            if (invorder[i] >= 0) continue;
            // A new link is a duplicate if its parent is in the old list or came earlier among the
            // new ones. The modes work as for cycles: skip, warn once, or refuse.
            bool twice = preds.indexOf(np[i]) >= 0;
            for (int j = 0; j < i && !twice; ++j)
                if (invorder[j] < 0 && np[j] == np[i]) twice = true;
            if (!twice) continue;
            if (dupMode == 1) {
                newwarn_hv(-3208,
                           "connecting >-node '%s' to >-node '%s' results in multiple links between the same two "
                           ">-node-s",
                           np[i]->getName(), getName());
                break;
            }
            rept_hv* r = newerr_hv(-3209, "can't connect >-node '%s' to >-node '%s', because they are already connected",
                                   np[i]->getName(), getName());
            np.freeArr();
            return r;
        }
    }
    // The refusals above return before the parents, relation or net have been altered, so they
    // need no undoing. From here on a failure has to be run back through the record.
    DropProbBound(*this);

    // The record takes what the change replaces.
    std::unique_ptr<undo_BnodePreds> rec(new undo_BnodePreds(*this));
    // The number of delay dimensions is kept in the record, since its destructor needs it to free
    // the delay equations and does not ask the net.
    rec->dims = net->numdimensions > 0 ? net->numdimensions : 0;
    rec->keptOrder = keepElimOrder;
    // Elimination order, junction tree and node order go stale with the links. The order moves
    // into the record for undo, and the net is left with an undefined one. Callers that change
    // links during a compile ask to keep all three.
    if (!keepElimOrder) {
        SwapVect(rec->elimOrder, net->elimOrder);
        net->elimOrder.freeArr();
        net->elimOrder.setUndef();
        if (InferHooks.deleteJuncTree) InferHooks.deleteJuncTree(net);
        net->nodeOrderState = 0;
    }
    // The drawn links step aside before the parents change.
    rec->reorder = reorder;
    rec->invorder = invorder;
    std::vector<Vnode_hv*> vnodes = SteppedVnodes(*this);
    std::vector<UndoRec_hv*> steps(vnodes.size(), nullptr);
    for (size_t k = 0; k < vnodes.size(); ++k) ChangePreds1(vnodes[k], &rec->reorder, &rec->invorder, &steps[k]);
    // A removed parent's slice is read at its scratch state.
    for (int i = 0; i < nold; ++i) {
        Bnode_bn* p = preds[i];
        // A state already in range is left alone, which is how the choice made by
        // SetScratchStateForRemoval gets here. With 3 states, 2 stays and -1 or 3 becomes 0.
        if (reorder[i] < 0 && (p->state39 < 0 || p->state39 >= p->getNumStates())) p->state39 = 0;
    }
    const BndList_bn oldpreds = preds;
    // A family list is the parents followed by the node itself. The two exchanges below then leave
    // the new family in the node and the old one in the record, whose destructor counts on that
    // last entry.
    np.add(this);
    SwapVect(preds_self, np);
    syncPreds_();
    SwapVect(rec->predsSelf, np);
    rec->rel.swap(rel);
    // Stubs whose links go leave the net with the record.
    for (int i = 0; i < nold; ++i) {
        Bnode_bn* p = oldpreds[i];
        if (reorder[i] < 0 && p->isStub() && preds.indexOf(p) < 0 && rec->stubs.indexOf(p) < 0 &&
            OnlyChildIs(*p, this)) {
            TakeStubOut(p, rec.get());
            rec->stubs.add(p);
        }
    }
    adjustSuccsOfPreds_(oldpreds, preds);
    // Delay rows follow their parents.
    const int D = rec->dims;
    // The old arrays move to the record whole, and the node gets arrays of its own below, because
    // node and record each free theirs.
    rec->delays = delays;
    rec->delayeqns = delayeqns;
    delays = nullptr;
    delayeqns = nullptr;
    // Row p holds D values starting at p * D. With D = 2 and invorder 0, 2, the new row 1 (entries
    // 2 and 3) is copied from the old row 2 (entries 4 and 5). The array starts zeroed, so a new
    // parent has no delay.
    if (D > 0 && rec->delays && nnew > 0) {
        delays = new double[(size_t)nnew * D]();
        for (int p = 0; p < nnew; ++p)
            if (invorder[p] >= 0)
                std::memcpy(delays + (size_t)p * D, rec->delays + (size_t)invorder[p] * D, sizeof(double) * D);
    }
    if (D > 0 && rec->delayeqns && nnew > 0) {
        // Equations are duplicated and not shared, since the record deletes its own set. Entries
        // of new parents stay null.
        delayeqns = new exprn_hv*[(size_t)nnew * D]();
        for (int p = 0; p < nnew; ++p)
            if (invorder[p] >= 0)
                for (int d = 0; d < D; ++d)
                    delayeqns[p * D + d] = DupExprn_hv(rec->delayeqns[invorder[p] * D + d]);
    }
    SwapVect(rec->reorder, reorder);
    SwapVect(rec->invorder, invorder);

    // Reshape the relation; a failure runs the whole change back.
    BndList_bn oldfamily = rec->predsSelf;
    // The node's relation became the record's fresh one in the swap above; it is now built up from
    // the old relation in rec->rel, using both maps to match old inputs with new ones.
    rept_hv* r = rel.changeInputs(oldfamily, oldpreds, preds_self, preds, rec->reorder.arr, rec->invorder.arr,
                                  dropTables, rec->rel);
    // The second drawing step runs and its records are kept even if changeInputs failed, because
    // rec->undo() works through the step records to bring the drawing back.
    for (size_t k = 0; k < vnodes.size(); ++k) ChangePreds2(vnodes[k], &rec->reorder, &rec->invorder, &steps[k]);
    KeepSteps(*rec, steps);
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
        // The record is never entered on this path. After undo() it holds the rejected new side,
        // which goes with it when the function returns, while the stubs it took out are in the net
        // again.
        rec->undo();
        return r;
    }
    // The delays counted are those of the old parents, which the record now holds: 3 old parents
    // and D = 2 add 8 * 3 * 2 = 48 bytes.
    rec->memsize = 424 + rec->rel.getMemUsed() + 8LL * (rec->predsSelf.num() + rec->reorder.num() +
                                                        rec->invorder.num() + rec->stubs.num()) +
                   (rec->delays ? 8LL * nold * D : 0);
    RedrawDerivedViews(*this);
    ChangeShape(*this, rec.get(), SHAPE_LINK_NAMES);
    InvalidateAllBeliefs(*net);
    // Entered before the change is noted: an automatic compile that the note
    // sets off makes records of its own, which must come after this one.
    EnterOrDiscard(rec, *this);
    // Removal outweighs addition when a call does both. With neither, only the order of the
    // parents differs, and the change is noted as CHANGE_DOCN.
    noteChange(removed ? CHANGE_STRUCTURE : added ? CHANGE_4 : CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

// ---- switchPreds ---------------------------------------------------------------------------

rept_hv* Bnode_bn::switchPreds(BndList_bn& np, int cycleMode, int dupMode, bool stubTables, bool keepLinks) {
    const int n = preds.num();
    if (np.num() != n) {
        np.freeArr();
        ASSERT_hv(np.num() == n && "switchPreds length");
        return Fail_rept_hv;
    }
    bool any = false;
    // In `np` a null asks for a stub at that position and the present parent asks for no change. A
    // null where a stub already stands is no request either.
    for (int i = 0; i < n; ++i)
        if (np[i] ? np[i] != preds[i] : !preds[i]->isStub()) any = true;
    if (n == 0 || !any) {
        np.freeArr();
        return NoReq_rept_hv;
    }
    vec_hv<int> codes;
    codes.realloc_(n);
    for (int i = 0; i < n; ++i) codes.add(0);
    int64_t desc = 0;
    bool descDone = false;
    // Any table, the experience table too, is laid out by the parents' states.
    const bool strict = rel.hasTables();
    for (int i = 0; i < n; ++i) {
        Bnode_bn* e = np[i];
        Bnode_bn* old = preds[i];
        if (!e) {
            codes[i] = old->isStub() ? 0 : 2;
            continue;
        }
        if (e == old) continue;
        // Unlike the misfits found further down, a node that is deleted or from another net ends
        // the whole call, and by a throw instead of a returned report. The list is freed first
        // because the throw leaves this function.
        if (e->tag != BNODE_TAG_bn || e->deleted || e->net != net) {
            rept_hv* r = newerr_hv(-3213,
                                   "can't connect >-node '%s' to >-node '%s', because they are in different >-net-s "
                                   "(%s and %s respectively)",
                                   e->tag == BNODE_TAG_bn ? e->getName() : "?", getName(),
                                   e->tag == BNODE_TAG_bn ? NetName(e) : "none", NetName(this));
            np.freeArr();
            ThrowRept(r);
        }
        char fmt[140];
        // The fit is 1 when the new parent can replace the old one, 0 when it cannot, and anything
        // else allows it with a warning. When it is not 1, `fmt` is used as a format with two
        // strings: who is meant, then where.
        const int fit = AreValueCompatible(e->var, old->var, strict, fmt);
        if (fit != 1) {
            char who[80], where[120], text[400];
            Snprintf8_hv(who, sizeof who, "node '%s'", e->getName());
            const char* ln = rel.linknames ? rel.linknames[i] : nullptr;
            if (ln) Snprintf8_hv(where, sizeof where, "the '%s' parent of '%s'", ln, getName());
            else Snprintf8_hv(where, sizeof where, "that parent of '%s'", getName());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            Snprintf8_hv(text, sizeof text, fmt, who, where);
#pragma GCC diagnostic pop
            // A refusal costs just this position: the old parent is put back into the list, its
            // code stays 0, and the loop goes on. The error is reported, but the return value does
            // not carry it.
            if (fit == 0) {
                newerr_hv(-3201, "can't connect, because %s", text);
                np[i] = old;
                continue;
            }
            newwarn_hv(-3215, "warning: %s", text);
        }
        if (cycleMode != 0) {
            // The labelling walks the graph, so it is done once, at the first position that needs
            // it, and serves the remaining ones. No link changes during this loop, so the label
            // stays valid.
            if (!descDone) {
                desc = LabelSyncDescendentsOf(this);
                descDone = true;
            }
            if (e->klabel == desc) {
                if (cycleMode == 1) {
                    newwarn_hv(-3202,
                               "connecting >-node '%s' to >-node '%s' results in a directed cycle (with no time "
                               "delays)",
                               e->getName(), getName());
                } else {
                    newerr_hv(-3203,
                              "can't connect >-node '%s' to >-node '%s', because that would result in a directed "
                              "cycle (with no time delays)",
                              e->getName(), getName());
                    np[i] = old;
                    continue;
                }
            }
        }
        if (dupMode != 0) {
            bool twice = preds.indexOf(e) >= 0;
            // Only earlier positions that passed their checks have code 4, so a parent refused
            // there does not count as a first link.
            for (int j = 0; j < i && !twice; ++j)
                if (codes[j] == 4 && np[j] == e) twice = true;
            if (twice) {
                if (dupMode == 1) {
                    newwarn_hv(-3210,
                               "connecting >-node '%s' to >-node '%s' results in multiple links between the same two "
                               ">-node-s",
                               e->getName(), getName());
                } else {
                    newerr_hv(-3211, "can't connect >-node '%s' to >-node '%s', because they are already connected",
                              e->getName(), getName());
                    np[i] = old;
                    continue;
                }
            }
        }
        codes[i] = 4;
    }
    // Refused positions were set back to the old parent, so a call that began with something to do
    // may have nothing left. It then ends before any record is made.
    bool change = false;
    for (int c : codes)
        if (c) change = true;
    if (!change) {
        np.freeArr();
        return NoReq_rept_hv;
    }
    if (!net) {
        np.freeArr();
        return newerr_hv(-3213, "can't switch the parents of >-node '%s', because it is in no >-net", getName());
    }
    std::unique_ptr<undo_BnodeSwitchPreds> rec(new undo_BnodeSwitchPreds(*this, n));
    rec->keepLinks = keepLinks;
    SwapVect(rec->elimOrder, net->elimOrder);
    net->elimOrder.freeArr();
    net->elimOrder.setUndef();
    if (InferHooks.deleteJuncTree) InferHooks.deleteJuncTree(net);
    net->nodeOrderState = 0;

    std::vector<Vnode_hv*> vnodes = SteppedVnodes(*this);
    std::vector<UndoRec_hv*> steps(vnodes.size(), nullptr);
    for (size_t k = 0; k < vnodes.size(); ++k) SwitchPreds1(vnodes[k], codes, keepLinks, &steps[k]);
    const BndList_bn oldpreds = preds;
    // The places meant for stubs hold the old parents for now, so the list has no null in it while
    // stubs are being made. It also lets the catch block tell, by comparing with oldpreds, which
    // stubs were really made.
    for (int i = 0; i < n; ++i)
        if (!np[i]) np[i] = preds[i];  // stubs come below
    np.add(this);
    SwapVect(preds_self, np);
    syncPreds_();
    SwapVect(rec->predsSelf, np);
    // The record keeps the original names, and the node works on a copy, because names for stub
    // links may be written into the array below.
    rec->linknames = rel.linknames;
    rel.linknames = rel.linknames ? DupLinkNames_bn(rel.linknames, n, 2) : nullptr;
    try {
        for (int i = 0; i < n; ++i) {
            if (codes[i] == 2) {
                Bnode_bn* old = oldpreds[i];
                // The array is zeroed, so links without a name read as null; a link that has one
                // keeps it.
                if (!rel.linknames) rel.linknames = new char*[(size_t)n]();
                if (!rel.linknames[i]) {
                    rel.linknames[i] = NewStubLinkName(*this, i);
                    // Code 3 marks that the name came with the stub. The record must receive the
                    // codes after this loop, not before it.
                    codes[i] = 3;
                }
                preds_self[i] = old->newStubFor(net, stubTables, true);
            } else if (codes[i] == 4) {
                Bnode_bn* old = oldpreds[i];
                // An old stub replaced by a real node leaves the net if no position here and no
                // other node uses it. The record becomes its holder, so undo can put it back.
                if (old->isStub() && old->net == net && preds.indexOf(old) < 0 && OnlyChildIs(*old, this))
                    TakeStubOut(old, rec.get());
            }
        }
    } catch (...) {
        // Put back what was done so far.
        for (int i = 0; i < n; ++i)
            if ((codes[i] == 2 || codes[i] == 3) && preds_self[i] != oldpreds[i]) {
                Bnode_bn* stub = preds_self[i];
                TakeStubOut(stub, nullptr);
                FreeStub(stub);
                preds_self[i] = oldpreds[i];
            }
        for (int i = 0; i < n; ++i)
            if (codes[i] == 4 && oldpreds[i]->isStub()) PutStubBack(oldpreds[i]);
        // The copied names are freed and the originals return from the record. Its pointer must be
        // cleared, or its destructor, which runs as the exception leaves, would free names that
        // the node uses again.
        FreeLinkNames_bn(rel.linknames, n);
        rel.linknames = rec->linknames;
        rec->linknames = nullptr;
        SwapVect(preds_self, rec->predsSelf);
        syncPreds_();
        SwapVect(net->elimOrder, rec->elimOrder);
        // The drawn links go back to the node.
        for (size_t k = 0; k < vnodes.size(); ++k) {
            // The visual nodes were already prepared for the switch, so they are told before their
            // step records are deleted; no model record will take those records over.
            SwitchPreds1(vnodes[k], codes, keepLinks, &steps[k]);
            delete steps[k];
        }
        throw;
    }
    rel.linknames = CommonizeLinkNames_hv(rel.linknames, n);
    if (rel.probs) rel.probs->switchInputs(preds_self);
    for (size_t k = 0; k < vnodes.size(); ++k) SwitchPreds2(vnodes[k], codes, keepLinks, &steps[k]);
    KeepSteps(*rec, steps);
    SwapVect(rec->codes, codes);
    adjustSuccsOfPreds_(oldpreds, preds);
    rec->memsize = 200 + 16LL * n;
    RedrawDerivedViews(*this);
    ChangeShape(*this, rec.get(), SHAPE_LINK_NAMES);
    InvalidateAllBeliefs(*net);
    EnterOrDiscard(rec, *this);   // before the note, as in changePreds
    noteChange(CHANGE_TABLES, 0);
    return Okay_rept_hv;
}

// ---- List operations -----------------------------------------------------------------------

void SetScratchStateForRemoval(Bnode_bn& parent) {
    // The state entered as a finding is used if there is a valid one, else the first state. With 3
    // states a finding of 1 gives 1, and -1 or 3 gives 0. changePreds leaves a value in range as
    // it is.
    const int st = parent.finding.state;
    parent.state39 = st >= 0 && st < parent.getNumStates() ? st : 0;
}

rept_hv* AddLinks(const BndList_bn& parents, Bnode_bn& child) {
    if (parents.num() == 0) return NoReq_rept_hv;
    // New links go after the existing ones, so present link positions do not shift. Cycles and
    // duplicate links only raise warnings here. A null parent is not filtered out and comes back
    // as an error from changePreds.
    BndList_bn np = child.preds;
    np.add(parents.arr, parents.num());
    return child.changePreds(np, nullptr, false, 1, 1, false);
}

rept_hv* AddLink_ibn(Bnode_bn* parent, Bnode_bn* child) {
    BndList_bn one;
    one.add(parent);
    return AddLinks(one, *child);
}

rept_hv* AddNewPreds(BndList_bn& parents, Bnode_bn& child) {
    BndList_bn keep;
    // Both present parents and repeats are dropped, and the caller's list is rewritten to what is
    // really added: if the child has A, the list A, B, B becomes B.
    for (Bnode_bn* p : parents)
        if (child.preds.indexOf(p) < 0 && keep.indexOf(p) < 0) keep.add(p);
    parents.clear();
    parents.add(keep.arr, keep.num());
    return AddLinks(parents, child);
}

void AddNewSuccs(Bnode_bn& node, BndList_bn& children) {
    UndoGroupScope group(node.net ? &node.net->undoer : nullptr, node.net, CMD_ADD_NEW_SUCCS);
    BndList_bn keep;
    for (Bnode_bn* c : children)
        if (node.succs.indexOf(c) < 0 && keep.indexOf(c) < 0) keep.add(c);
    children.clear();
    children.add(keep.arr, keep.num());
    // Each child gets its own changePreds and its own record, which is why the call opens an undo
    // group. An error stops the loop by a throw, so later children get no link.
    for (Bnode_bn* c : children) {
        rept_hv* r = AddLink_ibn(&node, c);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
    }
}

namespace {

// Removes the listed parent positions of one child in one changePreds.
rept_hv* RemovePositions(Bnode_bn& child, const vec_hv<int>& positions, bool keepElimOrder = false) {
    const int n = child.preds.num();
    // The map is handed over to changePreds, which frees it. It is needed when the same parent is
    // linked twice: for A, A with position 0 removed, the new list is A and the map -1, 0 says
    // which of the two links stays. Nodes alone could not tell them apart.
    auto* map = new vec_hv<int>;
    map->realloc_(n > 0 ? n : 1);
    BndList_bn np;
    for (int i = 0; i < n; ++i) {
        bool gone = false;
        // An index that is not in the parent list matches nothing, and a repeated one does no
        // harm. If nothing matches, changePreds sees an unchanged list and returns NoReq_rept_hv.
        for (int k : positions)
            if (k == i) gone = true;
        if (gone) {
            map->add(-1);
            SetScratchStateForRemoval(*child.preds[i]);
        } else {
            map->add(np.num());
            np.add(child.preds[i]);
        }
    }
    return child.changePreds(np, map, false, 1, 1, keepElimOrder);
}

Bnet_bn* FirstNet(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) return nd->net;
    return nullptr;
}

}  // namespace

rept_hv* DeleteLink_ibn(int index, Bnode_bn* child) {
    vec_hv<int> one;
    one.add(index);
    return RemovePositions(*child, one);
}

rept_hv* DeleteLinkWhileCompiling(int index, Bnode_bn* child) {
    vec_hv<int> one;
    one.add(index);
    return RemovePositions(*child, one, true);
}

rept_hv* SetParentsWhileCompiling(Bnode_bn& child, BndList_bn& parents) {
    // Cycle and duplicate checks are both off, and the elimination order survives. The caller's
    // list is used up by the call.
    return child.changePreds(parents, nullptr, false, 0, 0, true);
}

void RemoveLinks(const BnLinkSpecList_bn& links) {
    if (links.num() == 0) return;
    Bnet_bn* net = links[0].child ? links[0].child->net : nullptr;
    UndoGroupScope group(net ? &net->undoer : nullptr, net, CMD_REMOVE_LINKS);
    // Consecutive specs of one child go into a single change, so their indices all refer to the
    // parent list before it. For A, B, C the positions 0 and 2 leave B, whereas one by one the 2
    // would point past the shortened list. Specs of the same child must therefore stand next to
    // each other.
    for (int i = 0; i < links.num();) {
        Bnode_bn* child = links[i].child;
        vec_hv<int> positions;
        for (; i < links.num() && links[i].child == child; ++i) positions.add(links[i].index);
        rept_hv* r = RemovePositions(*child, positions);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
    }
}

rept_hv* Bnode_bn::removeLinksFrom(const BndList_bn& nodes) {
    if (nodes.num() == 0 || preds.num() == 0) return NoReq_rept_hv;
    vec_hv<int> positions;
    // Every position is looked at, so a parent with several links to this node loses all of them
    // in one change.
    for (int i = 0; i < preds.num(); ++i)
        if (nodes.indexOf(preds[i]) >= 0) positions.add(i);
    if (positions.num() == 0) return Okay_rept_hv;
    return RemovePositions(*this, positions);
}

rept_hv* Bnode_bn::removeLinksFrom(Bnode_bn* nd) {
    BndList_bn one;
    one.add(nd);
    return removeLinksFrom(one);
}

rept_hv* SwitchNodeParent_ibn(Bnode_bn* child, int index, Bnode_bn* newpred) {
    BndList_bn np = child->preds;
    // A null newpred disconnects the link, since switchPreds puts a stub at a null entry. The
    // index must be a valid parent position.
    np[index] = newpred;
    return child->switchPreds(np, 1, 1, true, false);
}

rept_hv* DisconnectNode(Bnode_bn& node, bool keepLinks) {
    BndList_bn np;
    // A list of nulls asks for a stub at each position. Parents that are stubs already are left as
    // they are, and if there is nothing else switchPreds returns NoReq_rept_hv.
    for (int i = 0; i < node.preds.num(); ++i) np.add(nullptr);
    return node.switchPreds(np, 1, 1, true, keepLinks);
}

void DisconnectNodes(const BndList_bn& nodes) {
    Bnet_bn* net = FirstNet(nodes);
    UndoGroupScope group(net ? &net->undoer : nullptr, net, CMD_DISCONNECT_NODES);
    for (Bnode_bn* nd : nodes)
        if (nd) DisconnectNode(*nd, false);
}

void DisconnectLinks(const BnLinkSpecList_bn& links) {
    if (links.num() == 0) return;
    Bnet_bn* net = links[0].child ? links[0].child->net : nullptr;
    UndoGroupScope group(net ? &net->undoer : nullptr, net, CMD_DISCONNECT_LINKS);
    for (int i = 0; i < links.num();) {
        Bnode_bn* child = links[i].child;
        BndList_bn np = child->preds;
        // Stubs take over the positions of the parents they replace, so the indices of later specs
        // stay valid, unlike in RemoveLinks. Grouping still gives one record per run of specs with
        // the same child.
        for (; i < links.num() && links[i].child == child; ++i) np[links[i].index] = nullptr;
        child->switchPreds(np, 1, 1, true, false);
    }
}

namespace {

// The node a stub stands for, or null (with the error of `number`).
Bnode_bn* StubOriginal(Bnode_bn& child, int i, int number) {
    Bnode_bn* stub = child.preds[i];
    const char* title = stub->docn.title;
    // The stub's title serves as the name of the node to look for, and whichever node bears that
    // name now is taken. A match that is itself a stub is refused, since linking to it would leave
    // the node disconnected.
    Bnode_bn* orig = title && child.net ? child.net->findNodeNamed(title) : nullptr;
    if (!orig || orig->isStub())
        newerr_hv(number,
                  "can't re-connect the #%d link of node '%s', because the original parent node (%s) no longer "
                  "appears to be in the net",
                  i, child.getName(), title ? title : "");
    return orig && !orig->isStub() ? orig : nullptr;
}

}  // namespace

void ReconnectNode(Bnode_bn& node) {
    if (!node.net) return;
    BndList_bn np = node.preds;
    for (int i = 0; i < np.num(); ++i)
        if (np[i]->isStub()) {
            Bnode_bn* orig = StubOriginal(node, i, -3378);
            // Without an original the entry keeps its stub, so the other links of the node are
            // still reconnected. switchPreds then takes out the replaced stubs that no other node
            // uses.
            if (orig) np[i] = orig;
        }
    node.switchPreds(np, 1, 1, true, false);
}

void ReconnectNodes(const BndList_bn& nodes) {
    Bnet_bn* net = FirstNet(nodes);
    UndoGroupScope group(net ? &net->undoer : nullptr, net, CMD_RECONNECT_NODES);
    for (Bnode_bn* nd : nodes)
        if (nd) ReconnectNode(*nd);
}

void ReconnectLinks(const BnLinkSpecList_bn& links) {
    if (links.num() == 0 || !links[0].child || !links[0].child->net) return;
    Bnet_bn* net = links[0].child->net;
    UndoGroupScope group(&net->undoer, net, CMD_RECONNECT_LINKS);
    for (int i = 0; i < links.num();) {
        Bnode_bn* child = links[i].child;
        BndList_bn np = child->preds;
        for (; i < links.num() && links[i].child == child; ++i) {
            const int k = links[i].index;
            // A spec whose link is not disconnected is passed over, and its entry stays the
            // present parent, which switchPreds reads as no change.
            if (!np[k]->isStub()) continue;
            Bnode_bn* orig = StubOriginal(*child, k, -3377);
            if (orig) np[k] = orig;
        }
        child->switchPreds(np, 1, 1, true, false);
    }
}

void ConvertStubPredsToNatureNodes(Bnode_bn& node) {
    for (Bnode_bn* p : node.preds)
        if (p && p->isStub()) {
            rept_hv* r = p->setKind(NATURE_NODE, REGULAR_CHECK);
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
        }
}

void RunUndoRec(UndoRec_hv* rec) {
    if (!rec) return;
    if (rec->members) {
        // Members newest first for undo; the same order reversed afterwards
        // serves the next run (redo).
        for (int age = 0; age < rec->members->num(); ++age) RunUndoRec(rec->members->at(age));
        rec->members->reverseList();
    }
    rec->undo();
}
