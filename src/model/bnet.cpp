// Nets: construction, copy and destruction, the list of all nets, exposure
// to listeners, node-list maintenance, change notes, cached node lists by
// kind, traversal labels and the findings queries.
#include "model/bnet.h"
#include "model/nodesoptions.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/mutex.h"
#include "core/objectmutex.h"
#include "core/typed.h"
#include "crypto/passwordkey.h"
#include "foundation/HashTable.h"
#include "foundation/random.h"
#include "foundation/stredit.h"
#include "foundation/utils.h"
#include "model/exprn.h"
#include "model/edithooks.h"
#include "model/eqnhooks.h"
#include "model/graphindex.h"
#include "model/naming.h"
#include "model/nodelookup.h"
#include "model/nodesets.h"
#include "model/caserecord.h"
#include "model/ownedhooks.h"
#include "model/inferhooks.h"
#include "model/visualhooks.h"

vec_hv<Bnet_bn*> AllBnets_bn;
Bnet_bn* EmptyNet_bn = nullptr;
Bnode_bn* EmptyNode_bn = nullptr;
BndList_bn* EmptyNodeList_bn = nullptr;

namespace {

constexpr int64_t PROCESS_LABEL_START = 1000000000000000000LL;
int64_t ProcessKlabel = PROCESS_LABEL_START;

void CopyName(char* dst, const char* src) {
    Snprintf8_hv(dst, NAME_MAX_bn + 1, "%s", src ? src : "");
}

void JoinAllBnets(Bnet_bn* net) {
    MutexLock_hv lock(AllBnets_mutx);
    AllBnets_bn.add(net);
}

// Closes and frees the net's visual nets; 2 when one refuses.
int RemoveVnets(Bnet_bn* net) {
    return VisualHooks.removeVnets ? VisualHooks.removeVnets(net) : 0;
}

}  // namespace

// ---- Construction and destruction --------------------------------------------------

void Bnet_bn::initFields_() {
    undoer.building = true;
    undoer.modelStamp = &modelTick;
    modelTick = changeTick = NextTik_hv();
    savedTick = MinTik;
    for (BndList_bn& list : nodelists) list.setUndef();
    elimOrder.setUndef();
    eqncontext = new EqnConx_hv(GlobalEqnContext_hv);
    // Registered when first needed: nodes may come with their kind already
    // set (read from a file, copied), without passing an edit that notes it.
    constantsRegistered = false;
    autocompile = false;
    autoupdate = !CurrentAPIFuncName || !CurrentAPIFuncName[0];
    docn.whenchanged = ChangeTime_bn();
    nodesAPI.net = this;
    nodesAPI.isConst = true;
}

void Bnet_bn::finishConstruction_() {
    mutex = CreateObjectMutex_fc();
    tag = prototype ? (uint16_t)(BNET_TAG_bn | PERMANENT_TAG_BIT_hv) : BNET_TAG_bn;
    RegisterModelObject_hv(this);
    building = false;
    ASSERT_hv(undos1.num() == 0);
    undoOn = undoCountLimit != 0 || undoMemLimit != 0;
}

// Deletes the net's nodesets (each takes itself out of its members' lists).
// The net's list is emptied first, so that a nodeset leaving it does not
// search and shift the list of thousands each time.
static void DeleteNodesets(Bnet_bn& net) {
    vec_hv<nodeset_bn*> all;
    std::swap(all.arr, net.nodesets.arr);
    std::swap(all.N, net.nodesets.N);
    std::swap(all.cap, net.nodesets.cap);
    for (nodeset_bn* ns : all) delete ns;
    net.nodesets.freeArr();
}

Bnet_bn::Bnet_bn(const char* nm, Enviro_hv* environ, bool proto) : env(environ), nodesAPI(nullptr, true), prototype(proto) {
    initFields_();
    CopyName(name, nm);
    finishConstruction_();
    if (!prototype) JoinAllBnets(this);
}

Bnet_bn::Bnet_bn(const Bnet_bn& src, const char* nm, Enviro_hv* environ, bool api, bool not_window, bool not_visual,
                 bool not_tables, bool not_links, bool not_nodes, bool not_nodesets)
    : env(environ ? environ : src.env), nodesAPI(nullptr, true) {
    // Checked before anything is allocated, so a refused copy leaves nothing behind.
    ASSERT_hv(!not_visual || not_window);
    ASSERT_hv(!not_nodes || not_links);
    ASSERT_hv(!not_links || not_tables);
    try {
        initFields_();
        autocompile = src.autocompile;
        autoupdate = src.autoupdate;
        listeners.copy(src.listeners);
        docn.dup(src.docn, true);
        docn.whenchanged = ChangeTime_bn();
        userFields.copy(src.userFields);
        numdimensions = src.numdimensions;
        undoCountLimit = src.undoCountLimit;
        undoMemLimit = src.undoMemLimit;
        lenientDecnFindings = src.lenientDecnFindings;
        CopyName(name, nm ? nm : src.name);
        if (!not_visual && src.vnets.num() > 0 && src.vnets[0] && VisualHooks.copyVnet)
            VisualHooks.copyVnet(src, *this);
        if (api) const_cast<Bnet_bn&>(src).callUserCallbacks(DUPLICATE_EVENT, this);
        // Empty nodesets of the same names; the copied nodes join them.
        if (!not_nodesets)
            for (const nodeset_bn* ns : src.nodesets)
                if (ns) newNodeset(ns->name, nullptr, ns, false);
        BndList_bn copies;
        if (ModelEditHooks.copyNodes)
            ThrowIfError(ModelEditHooks.copyNodes(copies, this, not_nodes ? EmptyBNodes : src.nodes, 0, !not_links,
                                                  !not_tables, false,
                                                  not_nodesets ? NODESET_XFER_NONE : NODESET_XFER_EXISTING,
                                                  (signed char)(not_visual ? 0 : 1), coord_hv()));
        // The copied visual net gets what its nodes' copies lack (their links).
        if (!not_visual && vnets.num() > 0 && vnets[0] && VisualHooks.completeCopiedVnet)
            VisualHooks.completeCopiedVnet(src, *this, !not_links);
        if (!not_nodes && !src.elimOrder.isUndef()) {
            BndList_bn order;
            for (Bnode_bn* node : src.elimOrder) {
                Bnode_bn* mine = nullptr;
                for (Bnode_bn* c : nodes)
                    if (node && std::strcmp(c->getName(), node->getName()) == 0) { mine = c; break; }
                order.add(mine);
            }
            setElimOrder(&order, CHANGE_NONE, 0);
        }
        mutex = CreateObjectMutex_fc();
        tag = BNET_TAG_bn;
        RegisterModelObject_hv(this);
        building = false;
        ASSERT_hv(undos1.num() == 0);
        undoOn = undoCountLimit != 0 || undoMemLimit != 0;
    } catch (...) {
        DeleteNodesets(*this);
        ClearNodeRelns(nodes);
        for (Bnode_bn* node : nodes) delete node;
        RemoveVnets(this);
        RetireObjectMutex_fc(mutex);
        delete eqncontext;
        throw;
    }
    JoinAllBnets(this);
    if (api) exposeToApi();
}

// Called while a net that still lists projects is destroyed, so that they let
// go of it; set by the project files module (formats/project.cpp).
void (*NetLeavingProjects_bn)(Bnet_bn& net) = nullptr;

NetOwnedHooks_bn NetOwnedHooks;

Bnet_bn::~Bnet_bn() {
    // A handle of the net is refused from here on, without its memory being read.
    ForgetModelObject_hv(this);
    if (projs.num() > 0 && NetLeavingProjects_bn) NetLeavingProjects_bn(*this);
    unexposeToApi();
    RemoveVnets(this);
    if (!prototype) {
        MutexLock_hv lock(AllBnets_mutx);
        AllBnets_bn.removeOne(this);
    }
    UndoList::DeleteAllReverse(redos);
    UndoList::DeleteAllReverse(undos1);
    delete cachedCase;
    cachedCase = nullptr;
    DeleteNodesets(*this);
    tag = DELETED_TAG_hv;
    DeleteBnetCache(this);
    if (InferHooks.deleteJointTable) InferHooks.deleteJointTable(this);
    RetireObjectMutex_fc(mutex);
    mutex = nullptr;
    if (InferHooks.deleteJuncTree) InferHooks.deleteJuncTree(this);
    junctree.freeArr();
    if (sampler && NetOwnedHooks.deleteSampler) NetOwnedHooks.deleteSampler(sampler);
    setRand(nullptr, false);
    delete eqncontext;
    delete nameTable;
    DeleteGraphIndex_bn(*this);
    DeleteNameIndex_bn(*this);
    DeleteNameHints_bn(*this);
    ClearNodeRelns(nodes);
    ClearNodeRelns(definenodes);
    nodesAPI.markDeleted();
    for (Bnode_bn* node : nodes) delete node;
    for (Bnode_bn* node : definenodes) delete node;
    if (casefile && NetOwnedHooks.deleteCaseset) NetOwnedHooks.deleteCaseset(casefile);
    delete[] nodesetListText;
    delete[] reportText;
    setPasswordDirect(nullptr);
    delete[] fieldStatus;
    delete[] filename;
}

Bnode_bn* Bnet_bn::newNode(const char* nm, int states) {
    Bnode_bn* node = new Bnode_bn(nullptr, nm, states, NATURE_NODE);
    AddNodeOnly(node, this);
    return node;
}

// ---- Exposure and lifetime -------------------------------------------------------------

void Bnet_bn::exposeToApi() {
    if (exposed) return;
    exposed = true;
    callUserCallbacks(CREATE_EVENT, nullptr);
    for (int i = 0; i < nodes.num(); ++i) nodes[i]->callUserCallbacks(CREATE_EVENT, nullptr);
}

bool Bnet_bn::unexposeToApi() {
    if (!exposed) return false;
    // Every node hears of the removal; only the net's listeners may refuse.
    for (int i = 0; i < nodes.num(); ++i) nodes[i]->callUserCallbacks(REMOVE_EVENT, nullptr);
    if (callUserCallbacks(REMOVE_EVENT, nullptr) == LISTENER_VETO_bn) return true;
    exposed = false;
    return false;
}

int CloseBnetAndFree(Bnet_bn* net) {
    if (!net || net->prototype || (net->tag & PERMANENT_TAG_BIT_hv)) return 0;
    // Its listeners are running: the call that announces the event still
    // works on the net.
    if (net->hearing > 0) return 2;
    if (net->unexposeToApi()) return 2;
    if (RemoveVnets(net) == 2) return 2;
    delete net;
    return 0;
}

int Bnet_bn::callUserCallbacks(int event, void* info) {
    if (!exposed) return 1;
    // A listener may call the library: the net stays while it runs.
    ++hearing;
    int answer = 0;
    try {
        answer = CallListenersReporting_bn(this, event, info, listeners, NetListeners, NetListeners_mutx, "Bnet",
                                           name, -3636, -3637, -5173);
    } catch (...) {
        --hearing;
        throw;
    }
    --hearing;
    return answer;
}

void Bnet_bn::setRand(RandGen_hv* generator, bool owns) {
    // The generator counts the net among its holders, so the host can't
    // delete it under the net, nor give a private one to a second object.
    ReplaceRandGen(randGen, ownsRand, generator, owns);
}

rept_hv* Bnet_bn::setAutoUpdateLocal(bool on) {
    if (autoupdate == on) return nullptr;
    autoupdate = on;
    if (!on) return nullptr;
    return InferHooks.checkAutoUpdating ? InferHooks.checkAutoUpdating(this, -1) : NoReq_rept_hv;
}

// ---- Node list maintenance ---------------------------------------------------------------

// Adds the node to the list and the name index: at the end, or at the front
// for a DISCONNECTED node unless `atEnd` (a reader keeping its file's order).
void Bnet_bn::addNode_(Bnode_bn& node, bool atEnd) {
    nodelistsReset = false;
    ++linkStamp;
    if (node.kind == DISCONNECTED_NODE && !atEnd) nodes.insert(0, &node);
    else nodes.add(&node);
    if (!nameTable) return;
    int r = nameTable->enter(node.getName(), &node, RETURN_DUP_HASH);
    if (r < -1) newerr_hv(-2673, "trying to add duplicate entry %s to hash table '%s'", node.getName(), nameTable->name);
}

void Bnet_bn::removeNode_(Bnode_bn& node) {
    nodelistsReset = false;
    ++linkStamp;
    nodes.removeOne(&node);
    forgetNodeName(node, node.getName());
}

void Bnet_bn::setNodes_(BndList_bn& list) {
    nodes.freeArr();
    nodes.arr = list.arr;
    nodes.N = list.N;
    nodes.cap = list.cap;
    list.arr = nullptr;
    list.N = list.cap = 0;
    nodelistsReset = false;
    ++linkStamp;
}

// buildNodeNameHashTable, findNodeNamed, findNodeLabeled: model/nodelookup.cpp.

// ---- Change notes -------------------------------------------------------------------------

void Bnet_bn::noteChange(ChangeLevelEN level, long time) {
    beforeChange(level, time);
    afterChange(level, time);
}

void Bnet_bn::constantNamesChanged() {
    constantsRegistered = false;
    // A compiled equation holds the constant each name read: after the
    // change a name may stand for another one (a built-in the node had
    // shadowed, or a node that now shadows one), so none is kept, and
    // neither are the sampling bounds worked out from them.
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        node->rel.invalidateCompiledEqn();
        if (EqnModelHooks.deleteProbBound) EqnModelHooks.deleteProbBound(node->probbound);
        node->probbound = nullptr;
    }
}

void Bnet_bn::beforeChange(ChangeLevelEN level, long time) {
    if (building || level == CHANGE_NONE) return;
    if (time == 0) time = (long)ChangeTime_bn();
    const int64_t tick = NextTik_hv();
    changeTick = tick;
    if (level != CHANGE_FINDINGS) modelTick = tick;
    docn.whochanged = CurUser_bn();
    docn.whenchanged = time;
    statsValid = false;
    delete cachedCase;
    cachedCase = nullptr;
    if (level != CHANGE_FINDINGS) hasImpossEntries = -1;
    if (level >= CHANGE_FINDINGS && sampler && NetOwnedHooks.deleteIdleSampler)
        NetOwnedHooks.deleteIdleSampler(sampler);
    if (level >= CHANGE_KIND) {
        DeleteBnetCache(this);
        samplingPrepared = false;
        scaleFactor = 1.0;
    }
    if (level >= CHANGE_4) invalidateJuncTablesInit();
}

void Bnet_bn::afterChange(ChangeLevelEN level, long) {
    if (building || level == CHANGE_NONE) return;
    // A failing automatic update is the update's to show; the change stands.
    if (InferHooks.checkAutoUpdating) (void)InferHooks.checkAutoUpdating(this, -1);
}

// ---- Cached node lists by kind ----------------------------------------------------------------

bool NodeInListKind_bn(const Bnode_bn* node, int kind) {
    const NodeKindEN k = node->kind;
    switch (kind) {
    case 2: return !node->isDocnNode();
    case 3: return k == CONSTANT_NODE;
    case 4: return k != CONSTANT_NODE;
    case 5: return k == DISCONNECTED_NODE;
    case 6: return k != DISCONNECTED_NODE;
    case 7: return k == NATURE_NODE;
    case 8: return k == DECISION_NODE;
    case 9: return k == UTILITY_NODE;
    case 10: return k == NATURE_NODE || k == DISCONNECTED_NODE;
    case 11: return k == NATURE_NODE || k == DECISION_NODE || k == DISCONNECTED_NODE;
    case 12: return !node->isDocnNode() && k != DISCONNECTED_NODE;
    case 13: return k != CONSTANT_NODE && k != DISCONNECTED_NODE;
    case 14: return k != CONSTANT_NODE && k != UTILITY_NODE;
    default: return false;
    }
}

void Bnet_bn::updateNodelists_() {
    if (nodelistsReset) return;
    for (BndList_bn& list : nodelists) list.setUndef();
    nodelistsReset = true;
}

const BndList_bn& Bnet_bn::nodesOfKind(int kind) {
    ASSERT_hv(kind >= 1 && kind <= NUM_NODELIST_KINDS_bn);
    updateNodelists_();
    BndList_bn& list = nodelists[kind - 1];
    if (list.isUndef()) {
        list.N = 0;
        try {
            for (Bnode_bn* node : nodes)
                if (NodeInListKind_bn(node, kind)) list.add(node);
        } catch (...) {
            // Memory ran out part way: the list is made again next time
            // rather than kept short.
            list.setUndef();
            throw;
        }
    }
    return list;
}

bool NodesOptionsKind(const char* options, int& kind, bool& whole) {
    kind = 12;
    whole = false;
    const bool emptyUtf16 = options && (unsigned char)options[0] == 0xFF && (unsigned char)options[1] == 0xFE &&
                            options[2] == 0 && options[3] == 0;
    if (!options || !options[0] || emptyUtf16) return true;
    const bool input = std::strstr(options, "include_input") != nullptr;
    const bool docnw = std::strstr(options, "include_docn") != nullptr;
    if (input && docnw) whole = true;
    else if (docnw) kind = 6;
    else if (input) kind = 2;
    else if (!std::strcmp(options, "NATURE_NODE")) kind = 7;
    else if (!std::strcmp(options, "CONSTANT_NODE")) kind = 3;
    else if (!std::strcmp(options, "DECISION_NODE")) kind = 8;
    else if (!std::strcmp(options, "UTILITY_NODE")) kind = 9;
    else if (!std::strcmp(options, "DISCONNECTED_NODE")) kind = 5;
    else return false;
    return true;
}

BnodesAPI* Bnet_bn::getNodesAPI(const char* options) {
    int kind = 12;
    bool whole = false;
    if (!NodesOptionsKind(options, kind, whole)) newerr_hv(-5255, "unrecognized 'options' passed: %.80s", options);
    // The handle holds a copy of the chosen list, so rebuilding the cached
    // lists never leaves the host reading freed storage.
    const BndList_bn& chosen = whole ? nodes : nodesOfKind(kind);
    nodesAPI.nodes.N = 0;
    nodesAPI.nodes.copy(chosen);
    return &nodesAPI;
}

// ---- Labels ---------------------------------------------------------------------------------

int64_t Bnet_bn::newKlabel() {
    const int64_t v = klabelCounter;
    if (v > 999999999989999999LL) {
        if (v == 999999999990000000LL) newnotice_hv(-3631, "will soon recycle 'unique' labels");
        if (v > 999999999999998999LL) {
            klabelCounter = 101;
            // Old labels must not look fresh once the counter starts again.
            for (Bnode_bn* node : nodes) node->klabel = node->klabel2 = 2;
            return 100;
        }
    }
    klabelCounter = v + 1;
    return v;
}

int64_t New_BN_Klabel() {
    std::atomic_ref<int64_t> counter(ProcessKlabel);
    const int64_t v = counter.fetch_add(1) + 1;
    if (v == 9223372036844775807LL) newnotice_hv(-2241, "will soon recycle 'unique' labels");
    if (v >= 9223372036854774807LL) counter.store(PROCESS_LABEL_START);
    return v;
}

void SetProcessKlabel_bn(int64_t value) {
    std::atomic_ref<int64_t>(ProcessKlabel).store(value);
}

// ---- Queries -----------------------------------------------------------------------------------

int Bnet_bn::getNumFindings() const {
    int n = 0;
    for (const Bnode_bn* node : nodes)
        if (node->kind != CONSTANT_NODE && node->hasFinding()) ++n;
    return n;
}

bool Bnet_bn::hasFinding_() const {
    for (const Bnode_bn* node : nodes)
        if (node->kind != CONSTANT_NODE && node->hasFinding()) return true;
    return false;
}

bool Bnet_bn::updateHasFinding_() {
    const bool has = hasFinding_();
    hasFindings = has ? 1 : 0;
    if (!has) findingsRelated = false;
    return has;
}

bool Bnet_bn::hasLikeliFinding() const {
    for (const Bnode_bn* node : nodes)
        if (node->finding.hasLikeli()) return true;
    return false;
}

void Bnet_bn::updateWhetherDecnNet() {
    isDecn = false;
    for (const Bnode_bn* node : nodes)
        if (node->kind == DECISION_NODE || node->kind == UTILITY_NODE) { isDecn = true; return; }
}

bool Bnet_bn::isDecnNet() {
    if (junc_step == JS_NONE) updateWhetherDecnNet();
    return isDecn;
}

bool Bnet_bn::hasDecnStateFinding() {
    for (const Bnode_bn* node : theNodes<8>())
        if (node->finding.state >= 0) return true;
    return false;
}

Bnet_bn* GetCurrentBnet() {
    return IsOfType(CurNet, BNET_TYPE) ? CurNet : nullptr;
}

Bnet_bn* GetBnetBlind(void* object) {
    return IsOfType(object, BNODE_TYPE) ? static_cast<Bnode_bn*>(object)->net : nullptr;
}

// ---- Start-up hooks ------------------------------------------------------------------------------

// InitBNode_bn, which builds the shared link-name sets: model/linknames.cpp.

void InitBNUtils_bn(bool start) {
    MutexLock_hv netLock(NetListeners_mutx);
    MutexLock_hv nodeLock(NodeListeners_mutx);
    if (start) {
        // Room for every entry up front, so the tables never move while their
        // listeners are being called.
        if (NetListeners.capacity() < MAX_GLOBAL_LISTENERS_bn) NetListeners.realloc_(MAX_GLOBAL_LISTENERS_bn);
        if (NodeListeners.capacity() < MAX_GLOBAL_LISTENERS_bn) NodeListeners.realloc_(MAX_GLOBAL_LISTENERS_bn);
    } else {
        NetListeners.freeArr();
        NodeListeners.freeArr();
        // The list of all nets is empty by now (close frees every net
        // first); should a net still be open, its entry is kept rather than
        // lost with the storage.
        if (AllBnets_bn.num() <= 0) AllBnets_bn.freeArr();
    }
}

void InitBNFields_hv(bool start) {
    if (start) {
        if (EmptyNet_bn) return;
        EmptyNet_bn = new Bnet_bn("Empty_Net", CurEnv_hv, true);
        EmptyNode_bn = EmptyNet_bn->newNode("Empty_Node", 0);
        EmptyNode_bn->tag |= PERMANENT_TAG_BIT_hv;
        EmptyNodeList_bn = new BndList_bn;
        EmptyNodeList_bn->add(EmptyNode_bn);
    } else {
        delete EmptyNodeList_bn;
        EmptyNodeList_bn = nullptr;
        delete EmptyNet_bn;     // takes the empty node with it
        EmptyNet_bn = nullptr;
        EmptyNode_bn = nullptr;
    }
}
