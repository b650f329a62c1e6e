// The net model's kinds of handle, registered with the frame, and the
// argument checks of the model's contents.
#include "model/modelkinds.h"

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/liveset.h"
#include "textio/Print.h"
#include "model/bnet.h"

// ---- Live nets, nodes and node lists ----------------------------------------------------

namespace {
// Made on first use and never destroyed: model objects may be destroyed by
// static destructors at process exit.
LiveSet_hv& ModelObjects() {
    // The static holds a bare pointer, so process exit runs no destructor for the set, and C++
    // runs the initialisation once even when two threads make the first call together.
    static LiveSet_hv* set = new LiveSet_hv;
    return *set;
}
}  // namespace

// Nets, nodes and node lists share this one set, so membership says that an address is live, not
// which of the three it belongs to.
void RegisterModelObject_hv(const void* object) { ModelObjects().add(object); }
// Runs while an object is being destroyed, where an exception must not escape, hence noexcept.
void ForgetModelObject_hv(const void* object) noexcept { ModelObjects().remove(object); }
// Null is answered false before the set is searched. Only the address is compared and the object
// is not read, so a handle already freed may be asked about.
bool IsLiveModelObject_hv(const void* object) { return object && ModelObjects().contains(object); }

// ---- The kinds, as the frame knows them --------------------------------------------------

namespace {
// The ordinal word of a 0-based position ("first" for 0).
const char* Ordinal(int index, char* buf) { return GetOrdinalStr_0_Based_hv(index + 1, buf); }

// Only the object rule of mode 2 asks for these (in mode 1 a net's mutex is
// never one of the environment's); the frame has found the object live.
Mutex_hv* NetMutex(const void* object) { return static_cast<const Bnet_bn*>(object)->mutex; }
// Nodes and node lists answer with the mutex of their net, so work on either one locks against
// work on the whole net.
Mutex_hv* NodeMutex(const void* object) { return APINetMutex_hv(static_cast<const Bnode_bn*>(object)->net); }
Mutex_hv* NodeListMutex(const void* object) { return APINetMutex_hv(static_cast<const BnodesAPI*>(object)->net); }

// A node taken out of its net (kept for undo) is refused.
void CheckNode(const void* object, int, unsigned) {
    // The level is ignored: a deleted node is refused however light the checking.
    if (static_cast<const Bnode_bn*>(object)->deleted) APIArgError_hv(-5184, "deleted >-Bnode passed");
}

// The constness rule concerns the list itself and so holds at every level, while the entries are
// looked at only from level 2. The option bits say what the called function does with the list and
// which odd entries it accepts.
void CheckNodeList(const void* object, int level, unsigned options) {
    const BnodesAPI* nodes = static_cast<const BnodesAPI*>(object);
    if ((options & LIST_MAY_MODIFY) && nodes->isConst)
        APIArgError_hv(-5181, "you cannot pass a constant >-Bnodes to this function, since this function may modify "
                              "or delete it (duplicate it first?)");
    // The entries are checked from the level at which a single node is.
    if (level >= 2)
        ThrowIfError(APICheck_BndList(&nodes->nodes, level, (options & LIST_ALLOW_NULLS) != 0,
                                      (options & LIST_ALLOW_DUPLICATES) != 0));
}
}  // namespace

void RegisterModelKinds_hv() {
    // The frame is handed the address of the set, which stays valid because the set is never
    // destroyed.
    const LiveSet_hv* live = &ModelObjects();
    // Nets have no owner's check, so null is passed; for them the live set and the mutex are all
    // that is registered here.
    RegisterHandleKind_hv(BNET_TYPE, live, nullptr, NetMutex);
    RegisterHandleKind_hv(BNODE_TYPE, live, CheckNode, NodeMutex);
    RegisterHandleKind_hv(BNODES_TYPE, live, CheckNodeList, NodeListMutex);
}

Mutex_hv* APIFirstNodeMutex_hv(const BndList_bn& nodes) {
    // Only the first entry is consulted, so the mutex covers the other entries only when they
    // belong to the same net.
    return nodes.num() > 0 ? APINodeMutex_hv(nodes[0]) : nullptr;
}

// ---- Closing every net -------------------------------------------------------------------

bool CloseAllNets_bn() {
    // Held across the whole loop, so the list cannot be changed between two closes by another
    // thread that takes this mutex.
    MutexLock_hv lock(AllBnets_mutx);
    // Going from the end down, the removal of a closed net does not shift the entries still to be
    // visited.
    for (int i = AllBnets_bn.num() - 1; i >= 0; --i) {
        // A net's close may take other nets with it.
        if (i >= AllBnets_bn.num()) {
            // Set to the count, not the last index, because continue still runs the decrement.
            // With 5 nets, if closing number 4 leaves only 2, i comes round as 3, is set to 2 and
            // goes on at 1, the last one left. With none left it becomes -1 and the loop ends.
            i = AllBnets_bn.num();
            continue;
        }
        // An answer of 2 is the refusal. It stops the loop at once: nets closed before it stay
        // closed, and the older ones are not tried.
        if (CloseBnetAndFree(AllBnets_bn[i]) == 2) return false;
    }
    return true;
}

// ---- Index arguments ----------------------------------------------------------------------

void APICheckStateIndex_hv(int state, const Bnode_bn* node) {
    // UNDEF_STATE is what a lookup of a state name that names no state
    // answers (without an error): the message says so, since the host most
    // likely passed that answer on unchecked.
    if (state < 0 || state >= node->getNumStates())
        APIArgError_hv(-5106,
                       "passed >-int_state (=%d) for >-Bnode '%s' is out of bounds (it must be between 0 and %d "
                       "inclusive)%s",
                       state, node->getName(), node->getNumStates() - 1,
                       state == UNDEF_STATE ? "; -3 is UNDEF_STATE, which GetStateNamed_bn answers for a name that "
                                              "names no state of the node"
                                            : "");
}

void APICheckParentIndex_hv(int index, const Bnode_bn* node, int numParents) {
    // The count comes from the caller and is not read from the node. With 3 parents, 0 to 2 pass;
    // with none, every index is refused.
    if (index < 0 || index >= numParents)
        APIArgError_hv(-5109,
                       "passed parent_index (=%d) for >-Bnode '%s' is out of bounds (>-Bnode has %d parents, so it "
                       "must be between 0 and %d inclusive)",
                       index, node->getName(), numParents, numParents - 1);
}

// ---- Shared checks --------------------------------------------------------------------------

void APICheckNodesInNet(const BndList_bn& list, const Bnet_bn& net, const char* which) {
    // Entries are read here without a live check, so each must already be known to be null or
    // live. Nets are compared by address, not by name.
    for (Bnode_bn* nd : list)
        if (nd && nd->net != &net)
            APIArgError_hv(-5792, "the >-node-s of the list passed are not all in one >-net (%s is not in the %s, %s)",
                           nd->getName(), which, net.name);
}

// The checks run from cheap to costly and the first failure is returned. Their order matters: each
// entry is known live before it is read, and the duplicate and deep passes run only after the
// first loop has accepted every entry.
rept_hv* APICheck_BndList(const BndList_bn* list, int level, bool allow_nulls, bool allow_duplicates) {
    // A null list passes too, so a caller that needs a list must test for that itself.
    if (level < 2 || !list) return Okay_rept_hv;
    int n = list->num();
    if (n < 0) return newerr_hv(-5119, ">-Bnodes passed has a negative number of >-Bnode-s (%d)", n);
    char ord[BUF_GetOrdinalStr];
    Bnet_bn* net = nullptr;
    for (int i = 0; i < n; ++i) {
        const Bnode_bn* node = (*list)[i];
        if (!node) {
            if (allow_nulls) continue;
            return newerr_hv(-5120, ">-Bnodes passed contains a NULL (entry %d)", i);
        }
        // Must stay ahead of the next test, which reads the node's memory; a freed node has to be
        // refused before that.
        if (!IsLiveOfType_hv(node, BNODE_TYPE))
            return newerr_hv(-5145, ">-Bnodes passed contains a deleted or damaged >-Bnode (the %s one)",
                             Ordinal(i, ord));
        // A node kept for undo is still live and so passes the test above; its flag is what
        // refuses it.
        if (node->deleted)
            return newerr_hv(-5145, ">-Bnodes passed contains a deleted >-Bnode (the %s one)", Ordinal(i, ord));
        // From here on the checks a single node gets only from level 3.
        if (level < 3) continue;
        // The first entry that has a net sets the one the rest are compared with. A later entry
        // may have no net at all, which is why the message guards against null.
        if (!net) net = node->net;
        else if (node->net != net)
            return newerr_hv(-5121, ">-Bnodes passed contains >-Bnode-s from 2 different >-Bnet-s ('%s' and '%s')",
                             net->name, node->net ? node->net->name : "");
    }
    // Duplicates are found in one pass by stamping each node with a fresh label: for A, B, A the
    // first two are stamped, and the third entry already carries the label. The stamps stay on the
    // nodes afterwards, so this must not run in the middle of another walk that relies on klabel.
    if (!allow_duplicates && n >= 2 && level >= 3) {
        // No net is known when the entries are all null or belong to none; the label then comes
        // from the general source.
        int64_t label = net ? net->newKlabel() : New_BN_Klabel();
        for (int i = 0; i < n; ++i) {
            Bnode_bn* node = (*list)[i];
            if (!node) continue;
            if (node->klabel == label) return newerr_hv(-5122, ">-Bnodes passed contains duplicate '%s'", node->getName());
            node->klabel = label;
        }
    }
    if (level >= 4) {
        for (int i = 0; i < n; ++i) {
            const Bnode_bn* node = (*list)[i];
            if (!node) continue;
            HandleDeepCheck_hv deep = HandleKinds_hv[BNODE_TYPE].deepCheck;
            // A kind may have no deep check, and its nodes then pass. Reports milder than a
            // warning are passed over and the walk goes on.
            rept_hv* r = deep ? deep(node) : nullptr;
            if (r && r->severity >= WARNING_ERR) return r;
        }
    }
    return Okay_rept_hv;
}

// The states run parallel to the nodes, so there must be at least as many as the list has entries.
// The child changes only the error number and wording, not what is accepted. The first bad entry
// ends the check.
rept_hv* APICheck_nodestates(const int* states, const BndList_bn& nodes, bool allow_undef, bool allow_imposs,
                             bool allow_every, const Bnode_bn* child) {
    char ord[BUF_GetOrdinalStr];
    const char* cn = child ? child->getName() : "";
    for (int i = 0; i < nodes.num(); ++i) {
        const Bnode_bn* node = nodes[i];
        // A null node's place is skipped and its state is not looked at.
        if (!node) continue;
        int st = states[i];
        const char* o = Ordinal(i, ord);
        // Tested before the state's value, so even a permitted special value is refused for a node
        // without states.
        if (node->getNumStates() <= 0) {
            if (child)
                return newerr_hv(-5123,
                                 "can't use a vector of states for parent >-node-s of '%s', because they contain "
                                 ">-node '%s' which is not discrete or discretized",
                                 cn, node->getName());
            return newerr_hv(-5124,
                             "can't use a vector of states for these >-node-s, because they contain >-node '%s' "
                             "which is not discrete or discretized",
                             node->getName());
        }
        // The three special values, -3, -4 and -5, are each tested ahead of the general negative
        // test, so that one not allowed here gets its own message.
        if (st == -3 && !allow_undef) {
            if (child)
                return newerr_hv(-5125,
                                 "vector of states (for parent >-node-s of '%s') contains an >-undef_state_indicator "
                                 "(%d) for >-node '%s' as the %s entry",
                                 cn, st, node->getName(), o);
            return newerr_hv(-5126,
                             "vector of states passed contains an >-undef_state_indicator (%d) for >-node '%s' as "
                             "the %s entry",
                             st, node->getName(), o);
        }
        if (st == -4 && !allow_imposs) {
            if (child)
                return newerr_hv(-5127,
                                 "vector of states (for parent >-node-s of '%s') contains an >-imposs_cond_indicator "
                                 "(%d or x) for >-node '%s' as the %s entry",
                                 cn, st, node->getName(), o);
            return newerr_hv(-5128,
                             "vector of states passed contains an >-imposs_cond_indicator (%d or x) for >-node '%s' "
                             "as the %s entry",
                             st, node->getName(), o);
        }
        if (st == -5 && !allow_every) {
            if (child)
                return newerr_hv(-5136,
                                 "vector of states (for parent >-node-s of '%s') contains an >-every_state_indicator "
                                 "(%d or *) for >-node '%s' as the %s entry",
                                 cn, st, node->getName(), o);
            return newerr_hv(-5137,
                             "vector of states passed contains an >-every_state_indicator (%d or *) for >-node '%s' "
                             "as the %s entry",
                             st, node->getName(), o);
        }
        // Special values not allowed have returned by now, so this picks out the permitted ones:
        // -4 passes when allow_imposs is set, while -6 is refused whatever the flags.
        bool special = (st == -3 && allow_undef) || (st == -4 && allow_imposs) || (st == -5 && allow_every);
        if (st < 0 && !special) {
            if (child)
                return newerr_hv(-5129,
                                 "vector of states (for parent >-node-s of '%s') contains a negative entry (%d) for "
                                 ">-node '%s' as the %s entry",
                                 cn, st, node->getName(), o);
            return newerr_hv(-5130,
                             "vector of states passed contains a negative entry (%d) for >-node '%s' at as the %s "
                             "entry",
                             st, node->getName(), o);
        }
        // For a node of 3 states, 2 passes and 3 is refused. Permitted special values are negative
        // and pass this test.
        if (st >= node->getNumStates()) {
            if (child)
                return newerr_hv(-5131,
                                 "vector of states (for parent >-node-s of '%s') contains entry %d (at index %d), "
                                 "which is too large (>-node '%s' has only %d states, and first state is 0)",
                                 cn, st, i, node->getName(), node->getNumStates());
            return newerr_hv(-5132,
                             "vector of states passed contains entry %d (at index %d), which is too large (>-node "
                             "'%s' has only %d states, and first state is 0)",
                             st, i, node->getName(), node->getNumStates());
        }
    }
    // An empty list arrives here without the states being read, so they may then be null.
    return Okay_rept_hv;
}
