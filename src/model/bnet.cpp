// Nets, nodes, node lists, the list of all nets, and listeners.
#include "model/bnet.h"

#include <cstdio>
#include <cstring>

#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/mutex.h"
#include "foundation/random.h"

vec_hv<Bnet_bn*> AllBnets_bn;
ListenerList_bn NetListeners;
ListenerList_bn NodeListeners;
Bnet_bn* EmptyNet_bn = nullptr;
Bnode_bn* EmptyNode_bn = nullptr;
BndList_bn* EmptyNodeList_bn = nullptr;

namespace {
constexpr uint16_t TAG_DESTROYED = 38276;
constexpr uint16_t TAG_PERMANENT_BIT = 0x100;

int64_t GlobalKlabel = 0;

void CopyName(char* dst, const char* src) {
    snprintf(dst, NAME_MAX_bn + 1, "%s", src ? src : "");
}

const char* EventWord(int event) {
    switch (event) {
    case CREATE_EVENT: return "CREATE_EVENT";
    case DUPLICATE_EVENT: return "DUPLICATE_EVENT";
    case REMOVE_EVENT: return "REMOVE_EVENT";
    default: return "UNKNOWN_EVENT";
    }
}

// Runs the listeners with the thread's record of the running exported
// function switched to "Callback of <name>: ", so that exported calls made by
// the listeners run as nested calls; the record is restored afterwards.
int CallWithCallbackName(const void* object, int event, void* info, ListenerList_bn& own,
                         ListenerList_bn& global) {
    const char* saved = CurrentAPIFuncName;
    char buf[101];
    snprintf(buf, sizeof buf, "Callback of %s: ", saved ? saved : "");
    SwitchAPIFuncName_hv(buf);
    int result = CallUserCallbacks(object, event, info, own, global);
    SwitchAPIFuncName_hv(saved);
    return result;
}

// Reports a negative combined answer of listeners; the veto is not a fault.
void ReportListenerResult(int result, const char* kind, const char* name, int event, int numThrew,
                          int numRange, int numNegative) {
    if (result >= 0 || result == LISTENER_VETO_bn) return;
    if (result == -1002)
        newerr_hv(numThrew, "callback function for >-%s '%s' %s, threw an exception.  %s", kind, name,
                  EventWord(event), "");
    else if (result == -1001)
        newerr_hv(numRange, "callback function for >-%s '%s' %s, returned an out-of-range (<-1000) value", kind,
                  name, EventWord(event));
    else
        newerr_hv(numNegative, "callback function for >-%s '%s' %s, returned negative (%d)", kind, name,
                  EventWord(event), result);
}
}  // namespace

void AddListener(ListenerList_bn& list, ListenerFunc_bn callback, void* data, int filter) {
    for (int i = 0; i < list.num(); ++i) {
        if (list[i].data != data) continue;
        if (callback) {
            list[i].callback = callback;
            list[i].filter = filter;
        } else {
            list.removeAt(i);
        }
        return;
    }
    if (callback) list.add(Listener_bn{callback, data, filter});
}

int CallUserCallbacks(const void* object, int event, void* info, ListenerList_bn& own,
                      ListenerList_bn& global) {
    int combined = 0;
    auto combine = [&combined](int answer) {
        if (answer == 0) return;
        if (answer <= -1000 && answer != LISTENER_VETO_bn) answer = -1001;
        combined = answer < combined ? answer : 0;
    };
    try {
        const int globalCount = global.num();
        for (int i = 0; i < global.num(); ++i) {
            if (i > 0 && global.num() != globalCount) {
                newerr_hv(-3640, "Adding or removing global listeners while executing them");
                break;
            }
            combine(global[i].callback(object, event, global[i].data, info));
        }
        for (int i = own.num() - 1; i >= 0; --i) {
            if (i >= own.num()) continue;
            combine(own[i].callback(object, event, own[i].data, info));
        }
    } catch (...) {
        return -1002;
    }
    return combined;
}

// ---- Nodes ---------------------------------------------------------------------

Bnode_bn::Bnode_bn(const char* nm, Bnet_bn* owner, int states) : net(owner), numStates(states) {
    CopyName(name, nm);
    tag = BNODE_TAG_bn;
}

Bnode_bn::~Bnode_bn() {
    listeners.freeArr();
    deleted = 1;
    tag = TAG_DESTROYED;
}

int Bnode_bn::callUserCallbacks(int event, void* info) {
    if (!net || !net->exposed) return 1;
    if (listeners.num() == 0 && NodeListeners.num() == 0) return 0;
    int result = CallWithCallbackName(this, event, info, listeners, NodeListeners);
    ReportListenerResult(result, "Bnode", name, event, -3638, -3639, -5174);
    return result;
}

BnodesAPI::BnodesAPI(Bnet_bn* owner, bool constant) : isConst(constant), net(owner) {
    tag = BNODES_API_TAG_bn;
}

BnodesAPI::~BnodesAPI() {
    tag = TAG_DESTROYED;
}

// ---- Nets ----------------------------------------------------------------------

Bnet_bn::Bnet_bn(const char* nm, Enviro_hv* environ, bool proto) : env(environ), prototype(proto) {
    CopyName(name, nm);
    mutex = CreateMutex_fc();
    if (!prototype) {
        MutexLock_hv lock(AllBnets_mutx);
        AllBnets_bn.add(this);
    }
    tag = prototype ? (uint16_t)(BNET_TAG_bn | TAG_PERMANENT_BIT) : BNET_TAG_bn;
}

Bnet_bn::~Bnet_bn() {
    if (!prototype) {
        MutexLock_hv lock(AllBnets_mutx);
        AllBnets_bn.removeOne(this);
    }
    for (Bnode_bn* node : nodes) delete node;
    nodes.freeArr();
    listeners.freeArr();
    setRand(nullptr, false);
    DeleteMutex_fc(mutex);
    mutex = nullptr;
    tag = TAG_DESTROYED;
}

Bnode_bn* Bnet_bn::newNode(const char* nm, int states) {
    Bnode_bn* node = new Bnode_bn(nm, this, states);
    nodes.add(node);
    return node;
}

uint64_t Bnet_bn::newKlabel() {
    return (uint64_t)IncrAtomic(klabelCounter, 1);
}

int Bnet_bn::callUserCallbacks(int event, void* info) {
    if (!exposed) return 1;
    if (listeners.num() == 0 && NetListeners.num() == 0) return 0;
    int result = CallWithCallbackName(this, event, info, listeners, NetListeners);
    ReportListenerResult(result, "Bnet", name, event, -3636, -3637, -5173);
    return result;
}

void Bnet_bn::setRand(RandGen_hv* generator, bool owns) {
    if (ownsRand && randGen && randGen != generator) DeleteRandGen(randGen);
    randGen = generator;
    ownsRand = owns;
}

uint64_t New_BN_Klabel() {
    return (uint64_t)IncrAtomic(GlobalKlabel, 1);
}

int CloseBnetAndFree(Bnet_bn* net) {
    if (!net || net->prototype) return 0;
    if (net->exposed) {
        // The nodes hear of the removal first; only the net's listeners may refuse.
        for (Bnode_bn* node : net->nodes) node->callUserCallbacks(REMOVE_EVENT, nullptr);
        if (net->callUserCallbacks(REMOVE_EVENT, nullptr) == LISTENER_VETO_bn) return 2;
        net->exposed = false;
    }
    delete net;
    return 0;
}

// ---- Start-up hooks --------------------------------------------------------------

// Built-in link-name sets: none are needed until relations exist.
void InitBNode_bn(bool) {}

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
    }
}

void InitBNFields_hv(bool start) {
    if (start) {
        if (EmptyNet_bn) return;
        EmptyNet_bn = new Bnet_bn("", CurEnv_hv, true);
        EmptyNode_bn = EmptyNet_bn->newNode("Empty_Node", 0);
        EmptyNode_bn->tag |= TAG_PERMANENT_BIT;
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

// Default nodeset styles: none until nodesets exist.
void InitNodesets(bool, Enviro_hv*) {}
