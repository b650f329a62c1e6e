// Running undo records: undoing and redoing a net's operations on the one
// time line it shares with its visual nets, dropping records, naming past
// operations and reporting the history (see undo.h).
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "core/console.h"
#include "core/errors.h"
#include "core/questions.h"
#include "core/typed.h"
#include "editing/commands.h"
#include "editing/undo.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/inferhooks.h"
#include "model/visualhooks.h"

__attribute__((visibility("default"))) int Ask_user_whether_to_proceed_if_cant_undo_pref_bn = 0;

namespace {

// Clears the net's running flag on every way out.
class NowUndoing {
public:
    explicit NowUndoing(NetUndos_bn& u) : u_(u) {
        if (u_.nowUndoing) FailAssert_hv("!bn.now_undoing", __FILE__, __LINE__);
        u_.nowUndoing = true;
    }
    ~NowUndoing() { u_.nowUndoing = false; }
    NowUndoing(const NowUndoing&) = delete;
    NowUndoing& operator=(const NowUndoing&) = delete;

private:
    NetUndos_bn& u_;
};

// Switches the net's automatic updating off for a group run and back on
// afterwards, also when a member throws.
class AutoUpdateOff {
public:
    explicit AutoUpdateOff(Bnet_bn* net) : net_(net && net->autoupdate ? net : nullptr) {
        if (net_) (void)net_->setAutoUpdateLocal(false);
    }
    // Switching back on updates beliefs when due; a failure there is left
    // in the error list and must not hide the group's own outcome.
    ~AutoUpdateOff() {
        if (!net_) return;
        try {
            (void)net_->setAutoUpdateLocal(true);
        } catch (...) {
            net_->autoupdate = true;
        }
    }
    AutoUpdateOff(const AutoUpdateOff&) = delete;
    AutoUpdateOff& operator=(const AutoUpdateOff&) = delete;

private:
    Bnet_bn* net_;
};

// Runs a member of a group: net records through undoBN, any other kind
// through its own undo().
void RunMember(UndoRec_hv* rec) {
    if (auto* bn = dynamic_cast<UndoRecBN_bn*>(rec)) (void)bn->undoBN();
    else rec->undo();
}

// The visual net whose list holds the step to run next, or null when the
// net's own list `own` does: among the newest records of the net's list and
// of the visual nets' lists (their redo lists with `redo`, else their undo
// lists), the one whose tick `wins` over every other.
template <class Wins>
Vnet_hv* StepOwner(Bnet_bn* net, const UndoList& own, bool redo, Wins wins) {
    Vnet_hv* owner = nullptr;
    if (!VisualHooks.undoList) return owner;
    const UndoRec_hv* best = own.newest();
    for (Vnet_hv* vn : net->vnets) {
        const UndoRec_hv* rec = vn ? VisualHooks.undoList(*vn, redo)->newest() : nullptr;
        if (rec && (!best || wins(rec->tick, best->tick))) {
            best = rec;
            owner = vn;
        }
    }
    return owner;
}

// Takes the newest record of `from` (the net's list, or a visual net's),
// runs it and puts it on `to`.  A record that throws is deleted, and every
// other record of the net and its visual nets with it.
bool RunNewest(Bnet_bn* net, UndoList& from, UndoList& to, bool print, const char* verb) {
    if (!net || from.empty()) return false;
    UndoRec_hv* rec = from.pop();
    try {
        if (print) {
            char buf[COMMAND_LABEL_LEN];
            Printf_hv("%s %s.\n", verb, GetCommandLabel_hv(rec->code, buf));
        }
        if (auto* bn = dynamic_cast<UndoRecBN_bn*>(rec)) (void)bn->undoBN();
        else rec->undoSub();
        to.push(rec);
    } catch (...) {
        DeleteUndoRec(rec);
        DiscardUndos(net, MaxTik);
        throw;
    }
    return true;
}

// Runs the members of a closed group and the visual records made while it
// was open (kept in its visual sub-records), merged by tick: undoing (not
// `ran`) from the newest, redoing from the oldest.  Each list is run from
// its position 0, then reversed for the next run.
void RunGroup(UndoRecBN_bn& group) {
    UndoList* members = group.members;
    UndoList& visual = group.vnStuff;
    const int nm = members ? members->num() : 0, nv = visual.num();
    int m = 0, v = 0;
    while (m < nm || v < nv) {
        bool takeVisual = m == nm;
        if (m < nm && v < nv) {
            const int64_t tm = members->at(m)->tick, tv = visual.at(v)->tick;
            takeVisual = group.ran ? tv < tm : tv > tm;
        }
        if (takeVisual) visual.at(v++)->undoSub();
        else RunMember(members->at(m++));
    }
    if (members) members->reverseList();
    visual.reverseList();
}

}  // namespace

// ---- Running one record ---------------------------------------------------------------

rept_hv* UndoRecBN_bn::undoBN() {
    if (node && !TagIsType_hv(node->tag, BNODE_TYPE))
        return newerr_hv(-2349, "can't undo/redo because of garbled record (%d)", code);
    if (status == OPEN_UNDO_GROUP || status == ABORTED_UNDO_GROUP) {
        // Reported, then run as a single record.
        errxxx_hv(1000, "%s-%d (%s).", "undoredo", __LINE__,
                  "status != OPEN_UNDO_GROUP && status != ABORTED_UNDO_GROUP");
    } else if (status == CLOSED_UNDO_GROUP) {
        if ((!members || members->empty()) && vnStuff.empty()) return nullptr;
        const bool autoCompile = net && net->autocompile;
        {
            AutoUpdateOff off(net);
            const int orderNow = net ? net->nodeOrderState : 0;
            if (!ran) exchangeSettled(true);
            RunGroup(*this);
            if (ran) exchangeSettled(false);
            exchangeOrderState(orderNow);
            ran = !ran;
            if (net && (autoCompile || net->autocompile) && InferHooks.compileNetCliq)
                (void)InferHooks.compileNetCliq(net, false, true, false, false);
        }
        return nullptr;
    }
    NowUndoing running(*undos);
    // The documentation of the last change goes back with the change.
    const bool hasNet = net && TagIsType_hv(net->tag, BNET_TYPE);
    const int64_t netWhenNow = hasNet ? net->docn.whenchanged : 0, nodeWhenNow = node ? node->docn.whenchanged : 0;
    const char* netWhoNow = hasNet ? net->docn.whochanged : nullptr;
    const char* nodeWhoNow = node ? node->docn.whochanged : nullptr;
    // The order the node list had before the change was sorted: put back
    // before the change is taken back, and after it is made again.
    const int orderNow = hasNet ? net->nodeOrderState : 0;
    if (!ran) exchangeSettled(true);
    undo();
    if (ran) exchangeSettled(false);
    if (hasNet) exchangeOrderState(orderNow);
    ran = !ran;
    if (hasNet) {
        net->docn.whenchanged = netWhen;
        net->docn.whochanged = netWho;
        netWhen = netWhenNow;
        netWho = netWhoNow;
    }
    if (node) {
        node->docn.whenchanged = nodeWhen;
        node->docn.whochanged = nodeWho;
        nodeWhen = nodeWhenNow;
        nodeWho = nodeWhoNow;
    }
    if (node && node->kind == CONSTANT_NODE && InferHooks.constNodeChanged) InferHooks.constNodeChanged(*node);
    if (undos->modelStamp) std::swap(*undos->modelStamp, savedStamp);
    if (net) {
        // The belief cache is dropped here once nets keep one.
        if (net->beliefCache) DeleteBnetCache(net);
        if (InferHooks.checkAutoUpdating) (void)InferHooks.checkAutoUpdating(net, true);
    }
    return nullptr;
}

// ---- Undo and redo -----------------------------------------------------------------

// The net and its visual nets share one time line: undo takes back the
// newest step of either kind, and redo gives back the step undone last (of
// the newest redo records, the one of the oldest tick).  A visual record
// made inside an operation of the net is kept in that operation's record,
// so that it is no step of its own.
bool UndoLastOper(Bnet_bn* net, bool print) {
    if (!net) return false;
    if (Vnet_hv* vn = StepOwner(net, net->undoer.undos, false, [](int64_t a, int64_t b) { return a > b; }))
        return RunNewest(net, *VisualHooks.undoList(*vn, false), *VisualHooks.undoList(*vn, true), print, "Undoing");
    return RunNewest(net, net->undoer.undos, net->undoer.redos, print, "Undoing");
}

bool RedoLastOper(Bnet_bn* net, bool print) {
    if (!net) return false;
    if (Vnet_hv* vn = StepOwner(net, net->undoer.redos, true, [](int64_t a, int64_t b) { return a < b; }))
        return RunNewest(net, *VisualHooks.undoList(*vn, true), *VisualHooks.undoList(*vn, false), print, "Redoing");
    return RunNewest(net, net->undoer.redos, net->undoer.undos, print, "Redoing");
}

bool UndoLastOperIfAfter(Bnet_bn* net, int64_t tick, bool print) {
    if (!net || net->undoer.undos.empty() || net->undoer.undos.newest()->tick <= tick) return false;
    return RunNewest(net, net->undoer.undos, net->undoer.redos, print, "Undoing");
}

bool RedoLastOperIfBefore(Bnet_bn* net, int64_t tick, bool print) {
    if (!net || net->undoer.redos.empty() || net->undoer.redos.newest()->tick >= tick) return false;
    return RunNewest(net, net->undoer.redos, net->undoer.undos, print, "Redoing");
}

void RunBackSince(Bnet_bn* net, int64_t tick) {
    if (!net) return;
    for (;;) {
        UndoList* from = &net->undoer.undos;
        if (Vnet_hv* vn = StepOwner(net, net->undoer.undos, false, [](int64_t a, int64_t b) { return a > b; }))
            from = VisualHooks.undoList(*vn, false);
        UndoRec_hv* rec = from->newest();
        if (!rec || rec->tick <= tick || rec->status == OPEN_UNDO_GROUP || rec->status == ABORTED_UNDO_GROUP) return;
        from->pop();
        try {
            if (auto* bn = dynamic_cast<UndoRecBN_bn*>(rec)) (void)bn->undoBN();
            else rec->undoSub();
        } catch (...) {
            DeleteUndoRec(rec);
            DiscardUndos(net, MaxTik);
            throw;
        }
        DeleteUndoRec(rec);
    }
}

void RemoveLastUndo(Bnet_bn* net) {
    if (!net || net->undoer.undos.empty()) return;
    std::unique_ptr<UndoRecBN_bn> rec(static_cast<UndoRecBN_bn*>(net->undoer.undos.pop()));
    if (net->undoer.modelStamp) std::swap(*net->undoer.modelStamp, rec->savedStamp);
    if (VisualHooks.undoDownTo)
        for (Vnet_hv* vn : net->vnets) VisualHooks.undoDownTo(*vn, rec->tick);
    DeleteUndoRec(rec.release());
}

void DiscardUndos(Bnet_bn* net, int64_t tick) {
    if (!net) return;
    // The visual nets go first, as the net's own discard would do through
    // its hook (which only a visual net that recorded has installed).
    if (VisualHooks.discardUndos)
        for (Vnet_hv* vn : net->vnets) VisualHooks.discardUndos(*vn, tick);
    net->undoer.discardOldUndosAndAllRedos(tick);
}

// ---- Naming and reporting ---------------------------------------------------------------

int GetPrevOper(const Bnet_bn* net, int nth, char* label, Bnode_bn** node) {
    ASSERT_hv(nth >= 0);
    if (label) label[0] = 0;
    if (node) *node = nullptr;
    if (!net || nth >= net->undoer.undos.num()) return 0;
    auto* rec = static_cast<UndoRecBN_bn*>(net->undoer.undos.at(nth));
    if (label) {
        char buf[COMMAND_LABEL_LEN];
        const char* text = GetCommandLabel_hv(rec->code, buf);
        Snprintf8_hv(label, COMMAND_LABEL_LEN, "%s", text);
    }
    if (node) *node = rec->node;
    return rec->code;
}

bool KillUndoInfoCozCantUndo(Bnet_bn* net, int) {
    if (!net) return true;
    if (Ask_user_whether_to_proceed_if_cant_undo_pref_bn == 1 && net->recordsUndo() && !CantUndo_hv(0)) return false;
    DiscardUndos(net, MaxTik);
    return true;
}

bool ReportUndos(strin_hv& text, const Bnet_bn* net, int max, const char* separator, bool brief) {
    if (!net) return false;
    const UndoList& redos = net->undoer.redos;
    const UndoList& undos = net->undoer.undos;
    char buf[COMMAND_LABEL_LEN];
    int written = 0;
    auto sep = [&] {
        if (written > 0 && separator) text.add8(separator);
    };
    int r = 0;
    for (; r < redos.num() && written < max; ++r) {
        sep();
        const int code = redos.at(r)->code;
        if (brief) text.add8("u.").add8(GetCommandNameBrief_hv(code, buf));
        else text.add8("u").add(code);
        ++written;
    }
    if (r < redos.num()) {
        if (separator) text.add8(separator);
        text.add8("..");
    }
    if (written >= max - 1) max += 2;
    for (int u = 0; u < undos.num() && written < max; ++u) {
        sep();
        const int code = undos.at(u)->code;
        if (brief) text.add8(GetCommandNameBrief_hv(code, buf));
        else text.add(code);
        ++written;
    }
    return written > 0;
}
