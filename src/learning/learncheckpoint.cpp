// Putting a net back as it was before a learning call that failed.
#include "learning/learncheckpoint.h"

#include <cstring>
#include <utility>

#include "core/errors.h"
#include "editing/setters.h"
#include "editing/undo.h"
#include "foundation/utils.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/relation.h"
#include "model/visualhooks.h"
#include "tables/pottable.h"

namespace {

bool SameList(const BndList_bn& a, const BndList_bn& b) {
    if (a.num() != b.num()) return false;
    for (int i = 0; i < a.num(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

LearnCheckpoint::LearnCheckpoint(Bnet_bn& net, const BndList_bn& nodes)
    : net_(net), netWho_(net.docn.whochanged), netWhen_(net.docn.whenchanged) {
    since_ = NextTik_hv();
    tablesSince_ = since_;
    compiled_ = net.junc_step >= JS_TREE;
    propagated_ = net.junc_step >= JS_PROPAGATED;
    // Compiling gives a net without an elimination order one.
    hadElimOrder_ = !net.elimOrder.isUndef();
    if (hadElimOrder_) elimOrder_ = net.elimOrder;
    const int64_t label = net.newKlabel();
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net == &net) nd->klabel = label;
    nodes_.reserve((size_t)net.nodes.num());
    for (Bnode_bn* nd : net.nodes) {
        if (!nd) continue;
        Kept k{nd, nullptr, nullptr, nd->docn.whochanged, nd->docn.whenchanged};
        if (nd->klabel == label) {
            k.rel.reset(new Reln_bn);
            rept_hv* r = k.rel->copyInit_(nd->rel, &nd->preds, &nd->preds_self);
            k.rel->tablestatus = nd->rel.tablestatus;
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
            k.probs = nd->rel.probs;
        }
        nodes_.push_back(std::move(k));
    }
    // The redo steps wait aside (see giveBackRedos), last, so that a
    // checkpoint that could not be made has moved nothing.
    auto setAside = [this](UndoList& list) {
        if (list.empty()) return;
        redos_.emplace_back(&list, std::unique_ptr<UndoList>(new UndoList(list.num())));
        UndoList::MoveList(*redos_.back().second, list);
    };
    setAside(net.undoer.redos);
    if (VisualHooks.undoList)
        for (Vnet_hv* vn : net.vnets)
            if (vn) setAside(*VisualHooks.undoList(*vn, true));
}

LearnCheckpoint::~LearnCheckpoint() {
    try {
        giveBackRedos();
    } catch (...) {
    }
}

void LearnCheckpoint::giveBackRedos() {
    if (redos_.empty()) return;
    // A step made since makes the redo steps stale, as any new step does.
    bool made = net_.undoer.undos.newest() && net_.undoer.undos.newest()->tick > since_;
    if (VisualHooks.undoList)
        for (Vnet_hv* vn : net_.vnets) {
            const UndoRec_hv* rec = vn ? VisualHooks.undoList(*vn, false)->newest() : nullptr;
            if (rec && rec->tick > since_) made = true;
        }
    for (auto& [list, kept] : redos_) {
        if (made || !list->empty()) UndoList::DeleteAllReverse(*kept);
        else UndoList::MoveList(*list, *kept);
    }
    redos_.clear();
}

void LearnCheckpoint::tablesFromNow() {
    tablesSince_ = NextTik_hv();
}

void LearnCheckpoint::restore() {
    if (spent_) return;
    spent_ = true;
    // The call's own undo records run back, newest first, and go: what the
    // call changed through them (a compile that dropped a decision's link to
    // a placeholder, an elimination order, tables readied for learning) is
    // put back by them, so that older records find the net they were made on.
    // The records of the tables' revision go unrun: they may point into
    // cells the failure already moved, and the relations are put back below
    // from the copies, the CPT objects in place.  Those made before it (a
    // compile's dropped decision links, its elimination order) run back,
    // newest first, so that older records find the net they were made on.
    for (;;) {
        const UndoRec_hv* rec = net_.undoer.undos.newest();
        if (!rec || rec->tick <= tablesSince_ || rec->status == OPEN_UNDO_GROUP) break;
        RemoveLastUndo(&net_);
    }
    RunBackSince(&net_, since_);
    giveBackRedos();
    for (Kept& k : nodes_) {
        if (!k.rel) continue;
        Bnode_bn& nd = *k.node;
        // The CPT object the node had before, still in place and of the same
        // size, takes its former values in its own array (older undo records
        // may point into it), and goes back in place of the copy.
        PotTable_bn* orig = nd.rel.probs;
        PotTable_bn* copy = k.rel->probs;
        if (orig && orig == k.probs && orig->ownsData && copy && orig->data && copy->data && orig->numEntries > 0 &&
            orig->numEntries == copy->numEntries && orig->capacity >= orig->numEntries) {
            std::memcpy(orig->data, copy->data, sizeof(float) * (size_t)orig->numEntries);
            orig->factor = copy->factor;
            std::swap(nd.rel.probs, k.rel->probs);
        }
        // The copy holds the same text, links and tables; the learned ones
        // leave with it.
        nd.rel.swap(*k.rel);
        nd.rel.invalidateCompiledEqn();
        nd.adjustForRelnChange(true, true);
    }
    if (!compiled_ && net_.junc_step >= JS_TREE)
        Uncompile(net_);
    else
        InvalidateJuncTables(net_);
    if (!hadElimOrder_) {
        net_.elimOrder.setUndef();
    } else if (!SameList(net_.elimOrder, elimOrder_)) {
        net_.elimOrder = elimOrder_;
    }
    // A net whose beliefs were up to date gets them again, from the same
    // tables over the same tree.
    if (propagated_) {
        if (net_.junc_step < JS_TREE) (void)CompileNetCliq(&net_, false, false, false, false);
        if (net_.junc_step >= JS_TREE) (void)UpdateBeliefs(&net_, -1, false, false);
    }
    for (Kept& k : nodes_) {
        k.node->docn.whochanged = k.who;
        k.node->docn.whenchanged = k.when;
    }
    net_.docn.whochanged = netWho_;
    net_.docn.whenchanged = netWhen_;
}
