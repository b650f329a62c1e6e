// Listeners of nets and nodes.
#include "model/listeners.h"

#include <cstdio>
#include <string>

#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "foundation/stredit.h"

ListenerList_bn NetListeners;
ListenerList_bn NodeListeners;

const char* EventWord_bn(int event) {
    switch (event) {
    case CREATE_EVENT: return "CREATE_EVENT";
    case DUPLICATE_EVENT: return "DUPLICATE_EVENT";
    case REMOVE_EVENT: return "REMOVE_EVENT";
    default: return "UNKNOWN_EVENT";
    }
}

void AddListener(ListenerList_bn& list, ListenerFunc_bn callback, void* data, int filter) {
    for (int i = 0; i < list.num(); ++i) {
        if (list[i].data != data) continue;
        if (callback) {
            list[i].callback = callback;
            list[i].data = data;
            list[i].filter = filter;
        } else {
            list.removeAt(i);
        }
        return;
    }
    if (callback) list.add(Listener_bn{callback, data, filter});
}

void AddGlobalListener_bn(ListenerList_bn& list, Mutex_hv* mutex, ListenerFunc_bn callback, void* data, int filter,
                          int fullNumber, const char* kind) {
    MutexLock_hv lock(mutex);
    // The limit is checked before the list is searched, so a full list also
    // refuses a replacement; a removal always goes through.
    if (callback && list.num() >= MAX_GLOBAL_LISTENERS_bn)
        ThrowRept(newerr_hv(fullNumber, "Attempt to add more than %d global >-%s listeners", MAX_GLOBAL_LISTENERS_bn,
                            kind));
    AddListener(list, callback, data, filter);
}

namespace {

int CountUnder(const ListenerList_bn& list, Mutex_hv* mutex) {
    MutexLock_hv lock(mutex);
    return list.num();
}

}  // namespace

int CallUserCallbacks(const void* object, int event, void* info, ListenerList_bn& own, ListenerList_bn& global,
                      Mutex_hv* globalMutex, bool* vetoed) {
    if (vetoed) *vetoed = false;
    // The global entries are called from a copy: the live list may change
    // under another thread (or a callback) while they run.
    Listener_bn globals[MAX_GLOBAL_LISTENERS_bn];
    int numGlobal;
    {
        MutexLock_hv lock(globalMutex);
        numGlobal = global.num() < MAX_GLOBAL_LISTENERS_bn ? global.num() : MAX_GLOBAL_LISTENERS_bn;
        for (int i = 0; i < numGlobal; ++i) globals[i] = global[i];
    }
    int combined = 0;
    auto combine = [&](int answer) {
        if (answer == 0) return;
        if (answer == LISTENER_VETO_bn && vetoed) *vetoed = true;
        if (answer <= -1000 && answer != LISTENER_VETO_bn) answer = LISTENER_OUT_OF_RANGE_bn;
        if (answer < combined) combined = answer;
    };
    try {
        for (int i = 0; i < numGlobal; ++i) {
            if (i > 0 && CountUnder(global, globalMutex) != numGlobal) {
                newerr_hv(-3640, "Adding or removing global listeners while executing them");
                break;
            }
            combine(globals[i].callback(object, event, globals[i].data, info));
        }
        // Newest first.  A callback may change the list (a nested call), so
        // each entry is read afresh and positions past the end are skipped.
        for (int i = own.num() - 1; i >= 0; --i) {
            if (i >= own.num()) continue;
            const Listener_bn entry = own[i];
            combine(entry.callback(object, event, entry.data, info));
        }
    } catch (...) {
        return LISTENER_THREW_bn;
    }
    return combined;
}

int CallListenersReporting_bn(const void* object, int event, void* info, ListenerList_bn& own,
                              ListenerList_bn& global, Mutex_hv* globalMutex, const char* kind, const char* name,
                              int numThrew, int numRange, int numNegative) {
    if (own.num() == 0 && CountUnder(global, globalMutex) == 0) return 0;
    // Exported calls made by the listeners run as nested calls.
    const char* saved = CurrentAPIFuncName;
    char buf[101];
    Snprintf8_hv(buf, sizeof buf, "Callback of %s: ", saved ? saved : "");
    SwitchAPIFuncName_hv(buf);
    bool vetoed = false;
    int result = CallUserCallbacks(object, event, info, own, global, globalMutex, &vetoed);
    SwitchAPIFuncName_hv(saved);
    const char* word = EventWord_bn(event);
    if (result == LISTENER_THREW_bn) {
        // A host binding that turns its exception into report -2578 has the
        // message carried into this one.
        std::string why;
        rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
        if (r && r->number == -2578 && !r->isGeneric() && !IsEmergencyRept_hv(r)) {
            why = r->mesg ? r->mesg : "";
            r->clear();
        }
        newerr_hv(numThrew, "callback function for >-%s '%s' %s, threw an exception.  %s", kind, name, word,
                  why.c_str());
    } else if (result == LISTENER_OUT_OF_RANGE_bn) {
        newerr_hv(numRange, "callback function for >-%s '%s' %s, returned an out-of-range (<-1000) value", kind,
                  name, word);
    } else if (result < 0 && result != LISTENER_VETO_bn) {
        newerr_hv(numNegative, "callback function for >-%s '%s' %s, returned negative (%d)", kind, name, word,
                  result);
    }
    return vetoed ? LISTENER_VETO_bn : result;
}
