// Nets, nodes and node lists: the fields that the interface frame, the
// argument checks and the environment's close rely on, the list of all open
// nets, and the host's listeners.
#pragma once
#include <cstdint>

#include "foundation/vect.h"

struct Enviro_hv;
struct Mutex_hv;
struct RandGen_hv;
struct Bnet_bn;
struct Bnode_bn;

inline constexpr uint16_t BNET_TAG_bn = 38053;
inline constexpr uint16_t BNODE_TAG_bn = 38054;
inline constexpr uint16_t BNODES_API_TAG_bn = 38055;
inline constexpr int NAME_MAX_bn = 30;

enum EventTypeEN { CREATE_EVENT = 1, DUPLICATE_EVENT = 2, REMOVE_EVENT = 4 };

// A listener answering this to REMOVE_EVENT keeps its net from being deleted.
inline constexpr int LISTENER_VETO_bn = -1003;

// The host's callback: (net or node, event, listener data, info).
typedef int (*ListenerFunc_bn)(const void* object, int event, void* listenerData, void* info);

struct Listener_bn {
    ListenerFunc_bn callback = nullptr;
    void* data = nullptr;     // identifies the entry
    int filter = -1;          // stored, never consulted
};
typedef vect_hv<Listener_bn> ListenerList_bn;

// Adds, replaces (same listener data) or, with a null callback, removes an entry.
void AddListener(ListenerList_bn& list, ListenerFunc_bn callback, void* data, int filter);
// Calls the global list first to last, then the object's own list last to
// first, and combines the answers; -1002 when a callback throws.
int CallUserCallbacks(const void* object, int event, void* info, ListenerList_bn& own,
                      ListenerList_bn& global);

// Global listener tables, called for every net and every node.
extern ListenerList_bn NetListeners;
extern ListenerList_bn NodeListeners;
inline constexpr int MAX_GLOBAL_LISTENERS_bn = 64;

// A list of nodes, the list type passed between subsystems.
class BndList_bn : public vec_hv<Bnode_bn*> {};

struct Bnode_bn {
    uint16_t tag = 38275;
    uint8_t deleted = 0;          // nonzero once the node is deleted
    Bnet_bn* net = nullptr;
    char name[NAME_MAX_bn + 1] = {0};
    int numStates = 0;            // 0 for a continuous node that is not discretized
    int state39 = -1;             // scratch state of operations that hold the node fixed
    uint64_t klabel = 0;          // traversal label
    ListenerList_bn listeners;
    void* userData = nullptr;

    Bnode_bn(const char* name, Bnet_bn* net, int numStates);
    ~Bnode_bn();
    Bnode_bn(const Bnode_bn&) = delete;
    Bnode_bn& operator=(const Bnode_bn&) = delete;

    int getNumStates() const { return numStates; }
    void addListener(ListenerFunc_bn callback, void* data, int filter) {
        AddListener(listeners, callback, data, filter);
    }
    int callUserCallbacks(int event, void* info);
};

// A node list handed to the host.
struct BnodesAPI {
    uint16_t tag = 38275;
    bool isConst = false;         // owned by the library; the host may not change it
    Bnet_bn* net = nullptr;
    BndList_bn nodes;

    BnodesAPI(Bnet_bn* net, bool isConst);
    ~BnodesAPI();
    BnodesAPI(const BnodesAPI&) = delete;
    BnodesAPI& operator=(const BnodesAPI&) = delete;
};

struct Bnet_bn {
    uint16_t tag = 38275;
    char name[NAME_MAX_bn + 1] = {0};
    Enviro_hv* env = nullptr;
    Mutex_hv* mutex = nullptr;    // the net's own recursive mutex
    BndList_bn nodes;             // owned
    ListenerList_bn listeners;
    void* userData = nullptr;
    bool exposed = false;         // handed to the host, so its listeners are called
    bool prototype = false;       // a library-owned model net, never in the list of nets
    RandGen_hv* randGen = nullptr;
    bool ownsRand = false;
    int64_t klabelCounter = 0;

    // A prototype net stays out of the list of all nets and is permanent.
    Bnet_bn(const char* name, Enviro_hv* env, bool prototype = false);
    ~Bnet_bn();
    Bnet_bn(const Bnet_bn&) = delete;
    Bnet_bn& operator=(const Bnet_bn&) = delete;

    // Makes a node owned by the net.
    Bnode_bn* newNode(const char* name, int numStates);
    uint64_t newKlabel();
    void addListener(ListenerFunc_bn callback, void* data, int filter) {
        AddListener(listeners, callback, data, filter);
    }
    int callUserCallbacks(int event, void* info);
    void setRand(RandGen_hv* generator, bool owns);
};

// Every open net, in creation order, under AllBnets_mutx.
extern vec_hv<Bnet_bn*> AllBnets_bn;

// Closes and frees a net (not a prototype); 2 when its owner refuses, else 0.
int CloseBnetAndFree(Bnet_bn* net);
// A fresh process-wide traversal label.
uint64_t New_BN_Klabel();

// Library-owned model objects made by InitBNFields_hv.
extern Bnet_bn* EmptyNet_bn;
extern Bnode_bn* EmptyNode_bn;
extern BndList_bn* EmptyNodeList_bn;
