// Nodes: construction from a prototype and by copy, delay and persistence
// data, exchange, destruction, memory estimate, documentation nodes and the
// node's change note.
#include "model/bnode.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "core/typed.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/discretizer.h"
#include "model/inferhooks.h"
#include "model/bnet.h"
#include "model/eqnhooks.h"
#include "model/exprn.h"
#include "model/graphindex.h"
#include "model/nodesets.h"
#include "model/visualhooks.h"

Bnode_bn* NewApiNodeModel = nullptr;
Bnode_bn* BnodeModelAddFromCases_bn = nullptr;

namespace {

// Exchanges buffer, length and capacity without touching the elements, so ownership of each array
// moves with its pointer and no entry is copied.
template <class T>
void SwapVect(vect_hv<T>& a, vect_hv<T>& b) {
    std::swap(a.arr, b.arr);
    std::swap(a.N, b.N);
    std::swap(a.cap, b.cap);
}

// Returns a new array that the caller owns. A null name becomes an empty string, and a name longer
// than NAME_MAX_bn is cut to that length; the -1 is passed when no cut is needed.
char* CopyNodeName(const char* name) {
    return NewStrCopy_hv(name ? name : "", NAME_MAX_bn < (long long)std::strlen(name ? name : "")
                                              ? NAME_MAX_bn
                                              : -1);
}

// Null comes back for a null source and also for a count of zero or less, so the -1 that
// NumFamilyConfigs gives for an oversized family ends up as no array at all.
float* DupFloats(const float* p, int n) {
    if (!p || n <= 0) return nullptr;
    float* out = new float[n];
    std::memcpy(out, p, sizeof(float) * (size_t)n);
    return out;
}

// Multiplies the state counts of the listed nodes. A null entry or a node without states counts as
// 1, so counts of 2, 3 and 0 give 6. The limit is tested after each factor: n is at most 2^30
// before a multiplication by an int, so the 64-bit product cannot overflow before -1 is returned.
int NumFamilyConfigs(const BndList_bn& family) {
    long long n = 1;
    for (const Bnode_bn* node : family) {
        n *= node && node->getNumStates() > 0 ? node->getNumStates() : 1;
        if (n > (1LL << 30)) return -1;
    }
    return (int)n;
}

// Whether the name is `prefix` followed by one or more digits and nothing else.
bool IsPrefixDigits(const char* name, const char* prefix) {
    // With the prefix "TITLE", the name "TITLE12" passes, while "TITLE" fails for want of a digit
    // and "TITLE1a" fails at the letter.
    size_t k = std::strlen(prefix);
    if (std::strncmp(name, prefix, k) != 0) return false;
    const char* p = name + k;
    if (!*p) return false;
    for (; *p; ++p)
        if (!std::isdigit((unsigned char)*p)) return false;
    return true;
}

}  // namespace

// ---- Construction ------------------------------------------------------------------

Bnode_bn::Bnode_bn(const Bnode_bn* proto, const char* nm, int numstates, NodeKindEN knd)
    : findvar(&var), calcvar(&var), parentsAPI(nullptr, true), childrenAPI(nullptr, true) {
    mblanket.setUndef();
    // The family list preds_self holds the parents followed by the node itself in the last slot.
    // That slot must be filled before syncPreds_ derives the parents list from it.
    preds_self.add(this);
    syncPreds_();
    rel.init_(&preds, &preds_self);
    if (proto) {
        kind = proto->kind;
        var.copy(proto->var, CopyNodeName(nm));
        net = proto->net;
        docn.author = proto->docn.author;
        docn.whochanged = proto->docn.whochanged;
        if (!rel.hasTables()) rel.chance = proto->rel.chance;
    } else {
        var.setName(nullptr);
        char* n = CopyNodeName(nm);
        delete[] var.name;
        var.name = n;
    }
    // An explicit kind overrides the prototype's. It has to be settled before the placeholder test
    // further down, which reads the final kind.
    if (knd != UNKNOWN_KIND) kind = knd;
    // A negative count keeps whatever the variable already has, zero makes the node continuous,
    // and a positive count makes it discrete.
    if (numstates >= 0) {
        if (numstates != var.numstates) {
            // The arrays sized by the old count go.
            FreeStateNames_bn(var.statenames, var.numstates);
            var.statenames = nullptr;
            // The temporary takes the titles and comments together with the count they were sized
            // by, and leaves scope with them. This is why the old count is handed over before
            // var.numstates is overwritten.
            Varbl_bn fresh;
            std::swap(var.statetitles, fresh.statetitles);
            std::swap(var.statecomments, fresh.statecomments);
            fresh.numstates = var.numstates;
            delete[] var.levels;
            var.levels = nullptr;
            var.numstates = numstates;
        }
        var.discrete = numstates > 0 ? DISCRETE_VAR : CONTINUOUS_VAR;
    }
    if (kind == DISCONNECTED_NODE) succs.realloc_(1);
    docn.whenchanged = ChangeTime_bn();
    intrans = false;
    tag = BNODE_TAG_bn;
    var.setBnode(this);
    // Registration comes last, once the tag and all fields are set, so a node whose construction
    // throws earlier is never registered.
    RegisterModelObject_hv(this);
}

// Copies one side of the links only: the parent and child lists of the copy point at the source's
// own neighbours, and no neighbour's list is changed here. A caller that wants the copy linked
// among other nodes has to replace those entries itself.
Bnode_bn::Bnode_bn(const Bnode_bn& src, Bnet_bn* dest, int rename, bool parents, bool children, bool delay_equations,
                   bool tables, NodesetXferEN /*nodesets*/, bool beliefs_, bool visual, int state_names)
    : kind(src.kind), isaction(src.isaction),
      // The renaming methods of new names come with node naming; until then
      // a copy keeps its source's name.
      var(src.var, CopyNodeName(src.getName()), state_names), findvar(&var), calcvar(&var),
      parentsAPI(dest, true), childrenAPI(dest, true) {
    (void)visual;
    try {
        userFields.copy(src.userFields);
        listeners.copy(src.listeners);
        docn.dup(src.docn, rename != 4);
        net = dest;
        // A copy made for no net remembers the source's net, which lets numDimensions still find
        // the dimension count that the delay and persistence arrays are laid out by.
        orignet = dest ? dest : src.net;
        finding.dup(src.finding, src.findvar->numstates);
        calcval.dup(src.calcval, src.calcvar->numstates);
        var.setBnode(this);
        if (parents) {
            // The copied family list ends with the source node, so its last slot is redirected to
            // the copy before the parents list is derived. Delays come after that, since their
            // array is sized by the number of parents.
            preds_self.copy(src.preds_self);
            preds_self[preds_self.num() - 1] = this;
            syncPreds_();
            dupDelays_(src, delay_equations);
        } else {
            preds_self.add(this);
            syncPreds_();
        }
        if (children) succs.copy(src.succs);
        else if (kind == DISCONNECTED_NODE) succs.realloc_(1);
        rel.init_(&preds, &preds_self);
        if (tables) {
            // The tables are laid out over the parents, so copying them without the parent list
            // would leave them with no matching dimensions.
            ASSERT_hv(parents && "predstoo");
            rel.copyFrom_(src.rel);
        }
        dupPersist_(src, delay_equations);
        // The position is laid out by the dimensions of the copy's net: a
        // dimension the source's net lacks is left undefined.
        const int Ds = src.numDimensions();
        const int Dd = dest ? dest->numdimensions : Ds;
        if (src.position && Ds > 0 && Dd > 0) {
            position = new double[(size_t)Dd];
            for (int d = 0; d < Dd; ++d) position[d] = d < Ds ? src.position[d] : UndefDbl_hv;
        }
        if (beliefs_) {
            beliefs = DupFloats(src.beliefs, src.getNumStates());
            utils = DupFloats(src.utils, src.getNumStates());
            beliefsValid = src.beliefsValid;
        }
        if (src.pconfigs) pconfigs = DupFloats(src.pconfigs, NumFamilyConfigs(src.preds_self));
        if (dest && dest == src.net) scratch.copy(src.scratch);
        if (src.fields) {
            fields = new int[40];
            std::memcpy(fields, src.fields, sizeof(int) * 40);
        }
        mblanket.setUndef();
    } catch (...) {
        freeOwned_();
        preds.arr = nullptr;
        preds.N = preds.cap = 0;
        throw;
    }
    intrans = false;
    tag = BNODE_TAG_bn;
    RegisterModelObject_hv(this);
}

// Falls back to one dimension when the node has neither a net nor a net of origin.
int Bnode_bn::numDimensions() const {
    Bnet_bn* n = getNetOrOrigin();
    return n ? n->numdimensions : 1;
}

// The number of equations to free is worked out from the current parents and dimensions, so this
// must run while both still match the arrays.
void Bnode_bn::dropLinkDelays_() {
    DeleteArrEqn(delayeqns, preds.num() * numDimensions());
    delayeqns = nullptr;
    delete[] delays;
    delays = nullptr;
}

void Bnode_bn::dupDelays_(const Bnode_bn& src, bool equations) {
    Bnet_bn* srcNet = src.getNetOrOrigin();
    ASSERT_hv(srcNet);
    ASSERT_hv(preds.num() == src.preds.num());
    const int Ds = srcNet->numdimensions;
    Bnet_bn* own = getNetOrOrigin();
    const int Dd = own ? own->numdimensions : Ds;
    // Only the dimensions both nets have are copied. The arrays are row by row, one row per
    // parent, and the row length may differ: going from 3 dimensions to 2, the entry for parent 1,
    // dimension 0 moves from index 3 to index 2. Dimensions the source lacks keep the zero or null
    // the array starts with.
    const int C = Ds < Dd ? Ds : Dd;
    const int P = preds.num();
    dropLinkDelays_();
    if (src.delays && P * Dd > 0) {
        delays = new double[(size_t)P * Dd]();
        for (int i = 0; i < P; ++i)
            for (int j = 0; j < C; ++j) delays[i * Dd + j] = src.delays[i * Ds + j];
    }
    if (src.delayeqns && equations && P * Dd > 0) {
        delayeqns = new exprn_hv*[(size_t)P * Dd]();
        for (int i = 0; i < P; ++i)
            for (int j = 0; j < C; ++j) delayeqns[i * Dd + j] = DupExprn_hv(src.delayeqns[i * Ds + j]);
    }
}

void Bnode_bn::dupPersist_(const Bnode_bn& src, bool equations) {
    // Leaves before the assertion below, so a source with nothing to copy need not have a net.
    if (!src.persist && !(src.persisteqns && equations)) return;
    Bnet_bn* srcNet = src.getNetOrOrigin();
    ASSERT_hv(srcNet);
    const int Ds = srcNet->numdimensions;
    Bnet_bn* own = getNetOrOrigin();
    const int Dd = own ? own->numdimensions : Ds;
    const int C = Ds < Dd ? Ds : Dd;
    if (src.persist && Dd > 0) {
        persist = new double[Dd];
        // A dimension the source's net lacks gets infinite persistence, unlike delays, where it
        // gets zero.
        for (int j = 0; j < Dd; ++j) persist[j] = j < C ? src.persist[j] : InfinityDbl_hv;
    }
    if (src.persisteqns && equations && Dd > 0) {
        persisteqns = new exprn_hv*[Dd]();
        for (int j = 0; j < C; ++j) persisteqns[j] = DupExprn_hv(src.persisteqns[j]);
    }
}

// ---- Destruction -----------------------------------------------------------------

void Bnode_bn::freeOwned_() {
    if (VisualHooks.freeVnodes) VisualHooks.freeVnodes(this);
    delete[] beliefs;
    delete[] utils;
    delete[] fields;
    delete discretizer;
    beliefs = utils = nullptr;
    fields = nullptr;
    discretizer = nullptr;
    // The equation arrays carry no length of their own, so their sizes come from the net's
    // dimensions and the parent count. Both the net and the parents list must therefore still be
    // intact when this runs.
    const int dims = numDimensions();
    DeleteArrEqn(delayeqns, preds.num() * dims);
    DeleteArrEqn(persisteqns, dims);
    delete[] delays;
    delete[] persist;
    delete[] position;
    delete[] pconfigs;
    delayeqns = persisteqns = nullptr;
    delays = persist = position = nullptr;
    pconfigs = nullptr;
    if (EqnModelHooks.deleteProbBound) EqnModelHooks.deleteProbBound(probbound);
    probbound = nullptr;
    docn.free_();
    rel.clear_();
}

Bnode_bn::~Bnode_bn() {
    ForgetModelObject_hv(this);
    tag = DELETED_TAG_hv;
    // A node freed while a nodeset still lists it leaves the nodeset, so
    // that no member outlives its node.
    for (nodeset_bn* ns : nodesets)
        if (ns) ns->members.removeOne(this);
    parentsAPI.markDeleted();
    childrenAPI.markDeleted();
    freeOwned_();
    // The parents list views the buffer of preds_self, which frees it.
    preds.arr = nullptr;
    preds.N = preds.cap = 0;
}

// ---- Lists -------------------------------------------------------------------------

void Bnode_bn::syncPreds_() {
    // The parents list is a view of preds_self without its last entry and owns nothing. Any step
    // that may reallocate or replace that buffer has to be followed by this call, or the view
    // would point at the old memory.
    NoteLinksChanged_bn(this);
    preds.arr = preds_self.arr;
    preds.N = preds_self.num() > 0 ? preds_self.num() - 1 : 0;
    preds.cap = preds.N;
}

void Bnode_bn::addParent_(Bnode_bn* parent) {
    // The new parent overwrites the node's own slot and the node is appended again: [A, this]
    // becomes [A, B, this], and the parents list then has two entries. The parent's child list is
    // left to the caller.
    preds_self[preds_self.num() - 1] = parent;
    preds_self.add(this);
    syncPreds_();
}

// ---- Exchange ----------------------------------------------------------------------

void Bnode_bn::swap(Bnode_bn& o) {
    // Exchanges contents while both objects keep their addresses. Pointers to either node held in
    // the lists of other nodes are not changed here.
    std::swap(intrans, o.intrans);
    std::swap(deleted, o.deleted);
    std::swap(userData, o.userData);
    userFields.swap(o.userFields);
    SwapVect(listeners, o.listeners);
    std::swap(kind, o.kind);
    var.swap(o.var);
    docn.swap(o.docn);
    SwapVect(preds_self, o.preds_self);
    // After the exchange each family list ends with the other node, so [B, o] is turned back into
    // [B, this], and likewise for the other side.
    preds_self[preds_self.num() - 1] = this;
    o.preds_self[o.preds_self.num() - 1] = &o;
    SwapVect(succs, o.succs);
    rel.swap(o.rel);
    std::swap(delayeqns, o.delayeqns);
    std::swap(persisteqns, o.persisteqns);
    std::swap(delays, o.delays);
    std::swap(persist, o.persist);
    std::swap(position, o.position);
    SwapVect(nodesets, o.nodesets);
    std::swap(net, o.net);
    std::swap(orignet, o.orignet);
    std::swap(isdef, o.isdef);
    SwapVect(vns, o.vns);
    // Each node now holds the other's visual nodes, so these are linked to their new holder.
    if (VisualHooks.relinkVnodes) {
        VisualHooks.relinkVnodes(*this);
        VisualHooks.relinkVnodes(o);
    }
    SWAPc(finding, o.finding);
    SWAPc(calcval, o.calcval);
    std::swap(isaction, o.isaction);
    std::swap(beliefs, o.beliefs);
    std::swap(utils, o.utils);
    std::swap(discretizer, o.discretizer);
    std::swap(pconfigs, o.pconfigs);
    SwapVect(scratch, o.scratch);
    std::swap(fields, o.fields);
    SwapVect(mblanket, o.mblanket);
    std::swap(triangdata, o.triangdata);
    std::swap(triangint, o.triangint);
    std::swap(homecliq, o.homecliq);
    std::swap(probbound, o.probbound);
    // The buffers have changed hands, so both parent views are rebuilt, and then each relation is
    // pointed at the lists of the node it now belongs to.
    syncPreds_();
    o.syncPreds_();
    rel.init_(&preds, &preds_self);
    o.rel.init_(&o.preds, &o.preds_self);
}

// ---- Memory, documentation nodes, change notes ------------------------------------------

int Bnode_bn::getMemUsed() const {
    // An estimate summed in 64 bits from the parts' own figures and the array sizes, with 8 bytes
    // taken for each pointer or double and 4 for each float.
    long long mem = userFields.getMemUsed() + 24LL * listeners.capacity() + var.getMemUsed() + docn.getMemUsed();
    mem += 8LL * preds_self.capacity() + 8LL * succs.capacity() + rel.getMemUsed();
    const int D = numDimensions();
    const int P = preds.num();
    if (delayeqns) {
        mem += 8LL * D * P;
        for (int i = 0; i < D * P; ++i) mem += ExprnMemUsed(delayeqns[i]);
    }
    if (persisteqns) {
        mem += 8LL * D;
        for (int i = 0; i < D; ++i) mem += ExprnMemUsed(persisteqns[i]);
    }
    if (delays) mem += 8LL * D * P;
    if (persist) mem += 8LL * D;
    if (position) mem += 8LL * D;
    mem += 8LL * nodesets.capacity() + 8LL * vns.capacity();
    for (const Vnode_hv* vn : vns) mem += (VisualHooks.vnodeMemUsed ? VisualHooks.vnodeMemUsed(*vn) : 0) + 184;
    const int n = getNumStates();
    if (finding.hasLikeli()) mem += 4LL * n;
    if (calcval.hasLikeli()) mem += 4LL * n;
    if (beliefs) mem += 4LL * n;
    if (utils) mem += 4LL * n;
    if (pconfigs) mem += 4LL * n;
    if (discretizer) mem += discretizer->getMemUsed() + 112;
    mem += 4LL * index67s.capacity() + 8LL * scratch.capacity() + 8LL * (mblanket.capacity());
    // The array holds 40 ints of 4 bytes each.
    if (fields) mem += 160;
    // A total too large for an int is reported as the largest int instead of wrapping negative.
    return mem > 0x7FFFFFFF ? 0x7FFFFFFF : (int)mem;
}

bool Bnode_bn::isTitleDocnNode() const {
    return kind == CONSTANT_NODE && IsPrefixDigits(getName(), "TITLE");
}

bool Bnode_bn::isNoteDocnNode() const {
    return kind == CONSTANT_NODE && IsPrefixDigits(getName(), "NOTE");
}

// Stamps the node first, then passes the change on to its net. A time of 0 means now, and
// CHANGE_NONE leaves even the stamp alone.
void Bnode_bn::noteChange(ChangeLevelEN level, long time) {
    if (level == CHANGE_NONE) return;
    if (time == 0) time = (long)ChangeTime_bn();
    docn.whenchanged = time;
    docn.whochanged = CurUser_bn();
    if (kind == CONSTANT_NODE && level >= CHANGE_FINDINGS) {
        // A constant changed: constants must be registered again and the
        // compiled junction tree goes.
        if (net) {
            net->constantsRegistered = false;
            if (InferHooks.deleteJuncTree) InferHooks.deleteJuncTree(net);
            // Equations anywhere in the net may read the constant, so every node loses its bound
            // and its valid beliefs, not just this node's children.
            for (Bnode_bn* node : net->nodes) {
                if (EqnModelHooks.deleteProbBound) EqnModelHooks.deleteProbBound(node->probbound);
                node->probbound = nullptr;
                node->beliefsValid = 0;
            }
        }
        if (level <= CHANGE_KIND) level = CHANGE_KIND;
    }
    if (!net) return;
    // The belief cache is made over a fixed list of observable nodes. A finding at a node outside
    // that list is something the cache does not account for, so the whole cache is dropped; a
    // finding at a listed node leaves it in place.
    if (level == CHANGE_FINDINGS && net->beliefCache && net->beliefCache->observable.num() > 0) {
        bool found = false;
        for (Bnode_bn* node : net->beliefCache->observable)
            if (node == this) { found = true; break; }
        if (!found) DeleteBnetCache(net);
    }
    net->noteChange(level, time);
}

int Bnode_bn::callUserCallbacks(int event, void* info) {
    // A node outside any net, or in a net the host has not been told of, calls no listener and
    // answers 1.
    if (!net || !net->exposed) return 1;
    // A listener may call the library: the node and its net stay while it runs.
    Bnet_bn* owner = net;
    // These are counters because a listener can trigger further callbacks on the same node. The
    // net is held in a local so that the decrement reaches the same net that was incremented, even
    // if the node's net pointer changes meanwhile.
    ++hearing;
    ++owner->hearing;
    int answer = 0;
    try {
        answer = CallListenersReporting_bn(this, event, info, listeners, NodeListeners, NodeListeners_mutx, "Bnode",
                                           getName(), -3638, -3639, -5174);
    } catch (...) {
        // Without this an exception would leave the counts raised, and the net would go on looking
        // as if its listeners were running.
        --hearing;
        --owner->hearing;
        throw;
    }
    --hearing;
    --owner->hearing;
    return answer;
}

const char* GetBnodeName(const Bnode_bn& node) { return node.getName(); }
const char* GetEqnOfNode(const Bnode_bn& node) { return node.rel.eqntext; }
bool IsBnodeIntrans(const Bnode_bn& node) { return node.intrans; }
