// Setters of a net's own fields: name, documentation, user data and
// fields, automatic updating, most-probable-explanation mode, elimination
// order and password key, each with its undo record.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "crypto/passwordkey.h"
#include "editing/secret.h"
#include "editing/setters.h"
#include "model/userfields.h"
#include "foundation/names.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "foundation/utils.h"
#include "model/inferhooks.h"
#include "foundation/stredit.h"

namespace {

// Undo exchanges the net's name with the kept one through a local copy, so the same record then
// serves redo. The constructor reads the present name and must therefore run before the new one is
// written.
class undo_BnetName : public NetUndoRec {
public:
    char kept[NAME_MAX_bn + 2] = {0};
    explicit undo_BnetName(Bnet_bn& n) : NetUndoRec(4700, n) { Snprintf8_hv(kept, sizeof kept, "%s", n.name); }
    void undo() override {
        char now[NAME_MAX_bn + 2];
        Snprintf8_hv(now, sizeof now, "%.30s", net->name);
        Snprintf8_hv(net->name, NAME_MAX_bn + 1, "%.30s", kept);
        Snprintf8_hv(kept, sizeof kept, "%s", now);
    }
};

// Serves both title and comment; the member pointer says which. The record owns `kept`, and since
// undo swaps the pointers, the destructor frees whichever string is not in the net at that time.
class NetTextRec : public NetUndoRec {
public:
    char* kept = nullptr;
    char* Docn_hv::*field;
    NetTextRec(int code, Bnet_bn& n, char* Docn_hv::*f) : NetUndoRec(code, n), field(f) {}
    ~NetTextRec() override { delete[] kept; }
    void undo() override { std::swap(net->docn.*field, kept); }
};

// For fields held as plain values. `slot` is a function that returns a reference to the field, and
// the constructor copies the present value through it, so the record must be made before the field
// is changed. Nothing is freed here: a kept pointer is only a pointer.
template <class T>
class NetValueRec : public NetUndoRec {
public:
    T kept;
    T& (*slot)(Bnet_bn&);
    NetValueRec(int code, Bnet_bn& n, T& (*s)(Bnet_bn&)) : NetUndoRec(code, n), kept(s(n)), slot(s) {}
    void undo() override { std::swap(slot(*net), kept); }
};
const char*& NetAuthor(Bnet_bn& n) { return n.docn.author; }
void*& NetUserData(Bnet_bn& n) { return n.userData; }

// Undo goes through setAutoUpdate with makeUndo false, so that running a record does not make
// another one. The present value is read first because the call overwrites it.
class undo_BnetAutoUpdate : public NetUndoRec {
public:
    bool kept;
    explicit undo_BnetAutoUpdate(Bnet_bn& n) : NetUndoRec(4710, n), kept(n.autoupdate) {}
    void undo() override {
        const bool now = net->autoupdate;
        net->setAutoUpdate(kept, false);
        kept = now;
    }
};

// After the most-probable-explanation mode changed: beliefs are worked out
// again from freshly initialised clique tables.
void AfterMPEChange(Bnet_bn& net) {
    // Cached results are of the other mode.
    DeleteBnetCache(&net);
    net.invalidateJuncTablesInit();
    InvalidateAllBeliefs(net);
    // The hook may be unset. It runs last, when the beliefs are already marked stale, and its
    // report is dropped.
    if (InferHooks.checkAutoUpdating) (void)InferHooks.checkAutoUpdating(&net, -1);
}

// Swaps the flag directly instead of calling setMPEMode, so running the record neither repeats the
// checks nor makes a new record, but the follow-up work is the same.
class undo_BnetMPEMode : public NetUndoRec {
public:
    bool kept;
    explicit undo_BnetMPEMode(Bnet_bn& n) : NetUndoRec(4715, n), kept(n.mpeMode) {}
    void undo() override {
        std::swap(net->mpeMode, kept);
        AfterMPEChange(*net);
    }
};

// A new order is also the step of a compile that found it: the beliefs an
// update after the compile made valid were not valid before it, and undo
// marks them stale again (removing the tree alone keeps beliefs valid), so
// that the net is as it was before the step.
// Likewise the policies: compiling marks each decision's policy undecided
// and the update fills it, so the record keeps each decision's function
// table and chance kind as they were, and exchanges them.
class undo_BnetElimOrder : public NetUndoRec {
public:
    struct Policy {
        Bnode_bn* node;
        int* table;   // owned copy, or null for none
        int chance;
    };
    BndList_bn kept;
    std::vector<Bnode_bn*> staleBeliefs;   // the nodes whose beliefs were not valid before
    std::vector<Policy> policies;
    // `kept` starts undefined, so when setElimOrder swaps it with the net's order, the net is left
    // with none until the new list moves in.
    explicit undo_BnetElimOrder(Bnet_bn& n) : NetUndoRec(4720, n) { kept.setUndef(); }
    // Each exchange in undo leaves the record owning the table it took out, so this frees the
    // copies on the record's side, whether it was last undone or redone.
    ~undo_BnetElimOrder() override {
        for (Policy& p : policies) delete[] p.table;
    }
    // A copy of the decision's function table, or null.
    static int* CopyPolicy(const Bnode_bn& nd) {
        if (!nd.rel.determin) return nullptr;
        const int rows = nd.rel.numConfigs();
        // At least one element is allocated, so that a table of no rows still gives a non-null
        // copy; null is kept for a decision without a table.
        int* copy = new int[(size_t)(rows > 0 ? rows : 1)];
        if (rows > 0) std::memcpy(copy, nd.rel.determin, sizeof(int) * (size_t)rows);
        return copy;
    }
    void keepPolicies() {
        for (Bnode_bn* nd : net->nodes)
            if (nd->kind == DECISION_NODE) policies.push_back({nd, CopyPolicy(*nd), nd->rel.chance});
    }
    // The junction tree is dropped after the orders are exchanged, as it belongs to the order
    // going out. Beliefs are only marked, not exchanged: every run of the record, redo included,
    // leaves the listed nodes stale.
    void undo() override {
        SwapVect(kept, net->elimOrder);
        Uncompile(*net);
        for (Bnode_bn* nd : staleBeliefs) nd->beliefsValid = 0;
        if (!staleBeliefs.empty()) net->allBeliefsValid = 0;
        for (Policy& p : policies) {
            Reln_bn& rel = p.node->rel;
            // The present table is copied before it is deleted, for the opposite run of the
            // record. The kept copy then passes to the relation, whose ownership bit is set to
            // match; a table the relation does not own is not deleted.
            int* now = CopyPolicy(*p.node);
            if (rel.ownsTable(OWN_DETERMIN_BIT)) delete[] rel.determin;
            rel.determin = p.table;
            if (p.table) rel.ownbits |= OWN_DETERMIN_BIT;
            else rel.ownbits &= ~OWN_DETERMIN_BIT;
            p.table = now;
            std::swap(rel.chance, p.chance);
            rel.complete = -1;
        }
    }
};

// Keeps the key a password change replaced; the key is wiped when the
// record goes.
class undo_BnetPassword : public NetUndoRec {
public:
    WipedPtr<PasswordKey> kept;
    explicit undo_BnetPassword(Bnet_bn& n) : NetUndoRec(4830, n) {}
    void undo() override { kept.exchange(net->password); }
};

// Two null keys are equal, and a null key differs from any other. Strong keys are compared over
// the whole array, where a zero byte does not end the comparison; the others are compared as text,
// up to the terminator or the end of the array.
bool SameKey(const PasswordKey* a, const PasswordKey* b) {
    if (!a || !b) return a == b;
    if (a->kind != b->kind || a->strong != b->strong) return false;
    if (a->strong || a->kind == STRONG_PASSWORD_KEY) return std::memcmp(a->key, b->key, sizeof a->key) == 0;
    return std::strncmp(a->text, b->text, sizeof a->text) == 0;
}

// Takes over `text`: it ends up in the net, or is deleted when it equals the present text after
// normalising. The former string goes to the undo record, or is deleted when none is made, before
// the slot is overwritten.
rept_hv* NetText(Bnet_bn& net, char* Docn_hv::*field, char* text, int code) {
    text = NormText(text);
    char*& slot = net.docn.*field;
    if (SameText(text, slot)) {
        delete[] text;
        return NoReq_rept_hv;
    }
    NetTextRec* rec = net.recordsUndo() ? NewUndoRec<NetTextRec>(code, net, field) : nullptr;
    if (rec) {
        rec->kept = slot;
        rec->memsize = 120 + TextSize(slot);
    } else delete[] slot;
    slot = text;
    net.noteChange(CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

}  // namespace

rept_hv* Bnet_bn::setName(const char* newName, int check) {
    if (!newName) newName = "";
    // An unchanged name makes no record and notes no change; a null name counts as the empty one.
    if (streql_hv(newName, name)) return NoReq_rept_hv;
    if (check != NO_CHECK) {
        char mesg[LEGAL_NAME_MESG_LEN] = {0};
        // The mask works out to 0x07F: the ten low bits of 0x3FF without bits 7 to 9, which are
        // 0x380.
        if (CheckLegalName_hv(newName, 0x3FF & ~0x380, mesg))
            return RefuseCheck(check, -3002, "can't change the name of >-net '%s' to '%.80s', because that %s", name,
                               newName, mesg);
    }
    undo_BnetName* rec = recordsUndo() ? NewUndoRec<undo_BnetName>(*this) : nullptr;
    if (rec) rec->memsize = 144;
    // Without checking, a longer name can get this far; only its first 30 bytes are stored.
    Snprintf8_hv(name, NAME_MAX_bn + 1, "%.30s", newName);
    noteChange(CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

rept_hv* Bnet_bn::setTitle(char* text) {
    return NetText(*this, &Docn_hv::title, text, 4800);
}
rept_hv* Bnet_bn::setComment(char* text) {
    return NetText(*this, &Docn_hv::comment, text, 4810);
}

rept_hv* Bnet_bn::setAuthor(char* text) {
    const char* shared = CommonizeAuthor_hv(NormText(text));
    // The shared string is compared, stored and recorded by pointer, and the former one is not
    // deleted, unlike a title or comment.
    if (shared == docn.author) return NoReq_rept_hv;
    auto* rec = recordsUndo() ? NewUndoRec<NetValueRec<const char*>>(4820, *this, NetAuthor) : nullptr;
    if (rec) rec->memsize = 120;
    docn.author = shared;
    noteChange(CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

// Neither the net nor the record frees the data here. Since undo can put the former pointer back,
// what it points to must outlive the record.
rept_hv* Bnet_bn::setUserData(void* data) {
    if (data == userData) return NoReq_rept_hv;
    auto* rec = recordsUndo() ? NewUndoRec<NetValueRec<void*>>(4865, *this, NetUserData) : nullptr;
    if (rec) rec->memsize = 120;
    userData = data;
    return Okay_rept_hv;
}

rept_hv* Bnet_bn::setUserField(const char* fieldName, const char* bytes, int length) {
    ASSERT_hv(fieldName != nullptr);
    // A negative length is refused only along with bytes; with null bytes it is passed on.
    if (length < 0 && bytes) return newerr_hv(-5175, "argument 'length' is negative (%lld)", (long long)length);
    // The net's undoer is handed on, as no record is made here.
    SetUserField_bn(userFields, fieldName, bytes, length, &undoer, this, nullptr);
    return Okay_rept_hv;
}

rept_hv* Bnet_bn::setAutoUpdate(bool on, bool makeUndo) {
    if (on == autoupdate) return NoReq_rept_hv;
    // The record reads the present value in its constructor, so it has to come before the
    // assignment. Its own undo passes makeUndo as false.
    auto* rec = makeUndo && recordsUndo() ? NewUndoRec<undo_BnetAutoUpdate>(*this) : nullptr;
    if (rec) rec->memsize = 120;
    autoupdate = on;
    noteChange(CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

rept_hv* Bnet_bn::setMPEMode(bool on, int check) {
    if (on == mpeMode) return NoReq_rept_hv;
    // Only turning the mode on has conditions; turning it off is accepted without checks.
    if (on && check != NO_CHECK) {
        // Brings the net's decision flag up to date before isDecnNet reads it. The nodes are also
        // scanned, so either sign of a decision is enough to refuse.
        updateWhetherDecnNet();
        bool decision = false;
        for (const Bnode_bn* nd : nodes)
            if (nd->kind == DECISION_NODE) decision = true;
        if (decision || isDecnNet())
            return RefuseCheck(check, -3465,
                               "can't find the most probable explanation (MPE) of >-net '%s' because it contains "
                               ">-decision_node-s",
                               name);
        for (const Bnode_bn* nd : nodes)
            if (nd->getNumStates() <= 0 && nd->kind != CONSTANT_NODE)
                return RefuseCheck(check, -3051,
                                   "can't find the most probable explanation (MPE) of >-net '%s' because it contains "
                                   ">-node '%s' which is not discrete or discretized",
                                   name, nd->getName());
    }
    auto* rec = recordsUndo() ? NewUndoRec<undo_BnetMPEMode>(*this) : nullptr;
    if (rec) rec->memsize = 120;
    mpeMode = on;
    AfterMPEChange(*this);
    return Okay_rept_hv;
}

namespace {

// Whether compiling puts the node in the junction tree.  Least form until
// the compile driver names its node set: every node but utility, constant
// and disconnected (documentation) nodes.
bool IsCompiledNode(const Bnode_bn& nd) {
    return nd.kind != UTILITY_NODE && nd.kind != CONSTANT_NODE && nd.kind != DISCONNECTED_NODE && !nd.isDocnNode();
}

// Checks an elimination order for the net: the error number and the
// problem (to complete the caller's message), or 0.
int ElimOrderProblem(Bnet_bn& net, const BndList_bn& list, char* buf, int size) {
    std::vector<const Bnode_bn*> seen;
    seen.reserve((size_t)list.num());
    for (int i = 0; i < list.num(); ++i) {
        const Bnode_bn* nd = list[i];
        if (!nd) {
            Snprintf8_hv(buf, (size_t)size, "contains a NULL");
            return -3556;
        }
        if (std::find(seen.begin(), seen.end(), nd) != seen.end()) {
            Snprintf8_hv(buf, (size_t)size, "contains a duplicate >-node (named '%s')", nd->getName());
            return -3277;
        }
        seen.push_back(nd);
        if (nd->net != &net) {
            Snprintf8_hv(buf, (size_t)size, "contains a >-node not in the >-net (>-node '%s' of >-net '%s')",
                          nd->getName(), nd->net ? nd->net->name : "");
            return -3277;
        }
        if (nd->kind == UTILITY_NODE) {
            Snprintf8_hv(buf, (size_t)size, "contains a >-utility_node (named '%s')", nd->getName());
            return -3277;
        }
        if (nd->isDocnNode()) {
            Snprintf8_hv(buf, (size_t)size, "contains a documentation node (named '%s')", nd->getName());
            return -3277;
        }
    }
    for (const Bnode_bn* nd : net.nodes)
        if (IsCompiledNode(*nd) && std::find(seen.begin(), seen.end(), nd) == seen.end()) {
            Snprintf8_hv(buf, (size_t)size, "is missing a >-node (named '%s')", nd->getName());
            return -3277;
        }
    return 0;
}

}  // namespace

// Takes over the list's storage on success and leaves the list empty; when the checks refuse it,
// the caller still has it. A null or undefined list removes the order.
rept_hv* Bnet_bn::setElimOrder(BndList_bn* list, ChangeLevelEN level, int check) {
    const bool none = !list || list->isUndef();
    if (none && elimOrder.isUndef()) return NoReq_rept_hv;
    if (!none && !elimOrder.isUndef() && list->num() == elimOrder.num()) {
        bool same = true;
        for (int i = 0; i < list->num() && same; ++i) same = (*list)[i] == elimOrder[i];
        if (same) {
            // The same nodes in the same sequence change nothing, but the storage was handed over,
            // so it is freed here.
            list->freeArr();
            return NoReq_rept_hv;
        }
    }
    if (!none && check != NO_CHECK) {
        char buf[200];
        if (const int number = ElimOrderProblem(*this, *list, buf, sizeof buf))
            return RefuseCheck(check, number, "couldn't set the elimination order of >-net '%s', because new list %s",
                               name, buf);
    }
    auto* rec = recordsUndo() ? NewUndoRec<undo_BnetElimOrder>(*this) : nullptr;
    if (rec) {
        // Order, stale beliefs and policies are all gathered before Uncompile and before a later
        // compile or update can alter them.
        SwapVect(rec->kept, elimOrder);
        for (Bnode_bn* nd : nodes)
            if (!nd->beliefsValid) rec->staleBeliefs.push_back(nd);
        rec->keepPolicies();
        int64_t policyBytes = 0;
        for (const auto& p : rec->policies) policyBytes += 24 + (p.table ? 4LL * p.node->rel.numConfigs() : 0);
        // For an order of capacity 10, a stale list of capacity 4 and one decision with a table of
        // 6 rows: 24 + 4 * 6 = 48 for the policy, so 128 + 8 * 14 + 48 = 288.
        rec->memsize = 128 + 8LL * (rec->kept.capacity() + (int64_t)rec->staleBeliefs.capacity()) + policyBytes;
    }
    // Frees the former order when no record has taken it.
    elimOrder.freeArr();
    elimOrder.setUndef();
    if (!none) {
        elimOrder.arr = list->arr;
        elimOrder.N = list->N;
        elimOrder.cap = list->cap;
        // The array now belongs to the net; the list must let go of it or both would free it.
        list->arr = nullptr;
        list->N = list->cap = 0;
    }
    Uncompile(*this);
    noteChange(level, 0);
    return Okay_rept_hv;
}

rept_hv* Bnet_bn::setPassword(PasswordKey* key, int /*check*/) {
    // Must come before `given` takes the key: otherwise the key still in use by the net would be
    // wiped on return.
    if (key == password) return NoReq_rept_hv;
    WipedPtr<PasswordKey> given(key);
    if (SameKey(key, password)) return NoReq_rept_hv;   // the given key is wiped and freed
    auto* rec = recordsUndo() ? NewUndoRec<undo_BnetPassword>(*this) : nullptr;
    // Without an undo record, the former key stays in this local and is wiped on return.
    WipedPtr<PasswordKey> former(password);
    password = given.release();
    if (rec) {
        // Read before the move below, which empties `former`.
        rec->memsize = former ? 216 : 120;
        rec->kept = std::move(former);
    }
    noteChange(CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

// Makes no undo record and notes no change. The former key is wiped on return, and the test for
// the same pointer keeps that from happening to the key that stays.
void Bnet_bn::setPasswordDirect(PasswordKey* key) {
    if (key == password) return;
    WipedPtr<PasswordKey> former(password);
    password = key;
}
