// Listeners of nets and nodes: the host's callbacks, the lists that hold
// them, and how they are called and their answers combined and reported.
//
// Each net and each node has its own list; two process-wide lists hold the
// listeners called for every net and for every node.  The process-wide lists
// are changed only under their mutexes, and calls are made from a copy taken
// under the mutex, so another thread may register or remove listeners while
// events are being sent.
#pragma once
#include "jovira.h"
#include "foundation/vect.h"

struct Mutex_hv;

// CREATE_EVENT 1, DUPLICATE_EVENT 2, REMOVE_EVENT 4 (declared for the host).
typedef eventtype_bn EventTypeEN;

// A net listener answering this to REMOVE_EVENT keeps its net from being deleted.
inline constexpr int LISTENER_VETO_bn = -1003;
// Combined answers: any answer of -1000 or lower other than the veto, and a
// callback that threw.
inline constexpr int LISTENER_OUT_OF_RANGE_bn = -1001;
inline constexpr int LISTENER_THREW_bn = -1002;

// The host's callback: (net or node, event, listener data, info).
typedef listener_bn ListenerFunc_bn;

struct Listener_bn {
    ListenerFunc_bn callback = nullptr;
    void* data = nullptr;     // identifies the entry
    int filter = -1;          // stored, never consulted
};
typedef vec_hv<Listener_bn> ListenerList_bn;

// The word naming an event in messages ("UNKNOWN_EVENT" for any other value).
const char* EventWord_bn(int event);

// Adds, replaces (same listener data: callback and filter overwritten, the
// position kept) or, with a null callback, removes an entry.
void AddListener(ListenerList_bn& list, ListenerFunc_bn callback, void* data, int filter);

// Calls the listeners of an object for an event: the global list first to
// last (from a copy taken under `globalMutex`; when its count changes while
// they run, error -3640 and the rest of the global list is skipped), then
// the object's own list last to first.  The answers combine to the lowest
// mapped answer (0 is no answer; -1000 and lower, other than the veto,
// become -1001); a callback that throws stops the calls and gives -1002.
// `vetoed` (may be null) is set when any callback answered the veto.
int CallUserCallbacks(const void* object, int event, void* info, ListenerList_bn& own, ListenerList_bn& global,
                      Mutex_hv* globalMutex, bool* vetoed);

// Global listener tables, called for every net and every node, each under
// its mutex (NetListeners_mutx, NodeListeners_mutx) and at most 64 entries.
extern ListenerList_bn NetListeners;
extern ListenerList_bn NodeListeners;
inline constexpr int MAX_GLOBAL_LISTENERS_bn = 64;

// Calls the listeners of an object: 0 without calling when both lists are
// empty.  While they run, the thread's record of the running exported
// function reads "Callback of <name>: ", so exported functions called from a
// callback run as nested calls.  A negative combined answer is reported
// under the given numbers (`kind` is "Bnet" or "Bnode", `name` the object's):
// `numThrew` for a throw, `numRange` for an out-of-range answer,
// `numNegative` for any other negative answer; the veto is not reported.
// Returns the veto when any callback vetoed (whatever else happened), else
// the combined answer.
int CallListenersReporting_bn(const void* object, int event, void* info, ListenerList_bn& own,
                              ListenerList_bn& global, Mutex_hv* globalMutex, const char* kind, const char* name,
                              int numThrew, int numRange, int numNegative);

// Registers a global listener under `mutex`: with a callback, a list that
// already holds 64 entries refuses with error `fullNumber` "Attempt to add
// more than %d global >-<kind> listeners" (thrown); a removal is always
// accepted.
void AddGlobalListener_bn(ListenerList_bn& list, Mutex_hv* mutex, ListenerFunc_bn callback, void* data, int filter,
                          int fullNumber, const char* kind);
