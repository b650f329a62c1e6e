// Listeners of nets and nodes: the host's callbacks and their tables.
#pragma once
#include "foundation/vect.h"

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
typedef vec_hv<Listener_bn> ListenerList_bn;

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

// Calls the listeners with the thread's record of the running exported
// function switched to "Callback of <name>: " and reports a negative
// combined answer (other than the veto) under the given numbers.
int CallListenersReporting_bn(const void* object, int event, void* info, ListenerList_bn& own,
                              ListenerList_bn& global, const char* kind, const char* name, int numThrew,
                              int numRange, int numNegative);
