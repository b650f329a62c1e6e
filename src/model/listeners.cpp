// Listeners of nets and nodes.
#include "model/listeners.h"

#include <cstdio>

#include "core/ApiCheck.h"
#include "core/errors.h"

ListenerList_bn NetListeners;
ListenerList_bn NodeListeners;

namespace {
const char* EventWord(int event) {
    switch (event) {
    case CREATE_EVENT: return "CREATE_EVENT";
    case DUPLICATE_EVENT: return "DUPLICATE_EVENT";
    case REMOVE_EVENT: return "REMOVE_EVENT";
    default: return "UNKNOWN_EVENT";
    }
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

int CallListenersReporting_bn(const void* object, int event, void* info, ListenerList_bn& own,
                              ListenerList_bn& global, const char* kind, const char* name, int numThrew,
                              int numRange, int numNegative) {
    // Exported calls made by the listeners run as nested calls.
    const char* saved = CurrentAPIFuncName;
    char buf[101];
    snprintf(buf, sizeof buf, "Callback of %s: ", saved ? saved : "");
    SwitchAPIFuncName_hv(buf);
    int result = CallUserCallbacks(object, event, info, own, global);
    SwitchAPIFuncName_hv(saved);
    if (result >= 0 || result == LISTENER_VETO_bn) return result;
    if (result == -1002)
        newerr_hv(numThrew, "callback function for >-%s '%s' %s, threw an exception.  %s", kind, name,
                  EventWord(event), "");
    else if (result == -1001)
        newerr_hv(numRange, "callback function for >-%s '%s' %s, returned an out-of-range (<-1000) value", kind,
                  name, EventWord(event));
    else
        newerr_hv(numNegative, "callback function for >-%s '%s' %s, returned negative (%d)", kind, name,
                  EventWord(event), result);
    return result;
}
