// The undo functions of the interface: undoing and redoing a net's
// operations, setting how much history a net keeps, and naming the last
// operation.
#include <cmath>
#include <cstdint>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "editing/undo.h"
#include "model/bnet.h"

namespace {

const char OptionsPrefix[] = "in argument 'options', ";

// The shared checks of a net argument (from level 2; deep ones at level 4).
void CheckNet(const Bnet_bn* net, int level) {
    if (level >= 2) APICheckNet_hv(net, level);
}

void CheckToWhen(long long to_when, int number, int level) {
    if (level >= 2 && to_when != -1)
        APIArgError_hv(number, "argument 'to_when' must be -1 with this version of >-Jovira");
}

// Whole bytes: rounded down; -1 (keep the limit) and values too large to
// hold a fraction stay as they are.
double WholeMemoryLimit(double memory_limit) {
    if (memory_limit == -1 || !(std::fabs(memory_limit) < 4503599627370496.0)) return memory_limit;
    return std::floor(memory_limit);
}

// A listener of the net or its nodes runs inside one of the net's
// operations, whose undo record is still open: nothing may be undone or
// redone under it.
void CheckNotHearing(const Bnet_bn* net, const char* what) {
    if (net && net->hearing > 0)
        APIArgError_hv(-5847, "can't %s an operation of >-net '%s' from inside a listener of it or its >-node-s",
                       what, net->name);
}

}  // namespace

JOVIRA_API int UndoNetLastOper_bn(net_bn* net, long long to_when) {
    return APIFrame_hv<int>("UndoNetLastOper_hv", APILOCK_OBJECT, APINetMutex_hv(net), true, -1, [&]() -> int {
        const int level = APICheckLevel_hv();
        CheckNet(net, level);
        CheckToWhen(to_when, -5680, level);
        CheckNotHearing(net, "undo");
        return UndoLastOper(net, false) ? 0 : -1;
    });
}

JOVIRA_API int RedoNetOper_bn(net_bn* net, long long to_when) {
    return APIFrame_hv<int>("RedoNetOper_hv", APILOCK_OBJECT, APINetMutex_hv(net), true, -1, [&]() -> int {
        const int level = APICheckLevel_hv();
        CheckNet(net, level);
        CheckToWhen(to_when, -5681, level);
        CheckNotHearing(net, "redo");
        return RedoLastOper(net, false) ? 0 : -1;
    });
}

JOVIRA_API void SetNetNumUndos_bn(net_bn* net, int count_limit, double memory_limit, const char* options) {
    APIFrameVoid_hv("SetNetNumUndos_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        const int level = APICheckLevel_hv();
        CheckNet(net, level);
        if (level >= 2 && count_limit < -1)
            APIArgError_hv(-5702, "argument 'count_limit' must not be negative (unless it is -1), but it is %d",
                           count_limit);
        if (level >= 2 && !(memory_limit == -1 || memory_limit >= 0))
            APIArgError_hv(-5711, "argument 'memory_limit' must not be negative (unless it is -1), but it is %g",
                           memory_limit);
        APIText_hv opts(options, -5182, OptionsPrefix);
        if (level >= 4 && opts.get() && opts.get()[0])
            APIArgError_hv(-5703,
                           "argument 'options' must be empty or null (0) with this version of >-Jovira, but it "
                           "is:  %.80s",
                           opts.get());
        net->undoer.setNumUndos(count_limit, WholeMemoryLimit(memory_limit));
    });
}

JOVIRA_API const char* GetNetOper_bn(net_bn* net) {
    return APIFrame_hv<const char*>("GetNetOper_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, APIErrRetStr,
                                    [&]() -> const char* {
        CheckNet(net, APICheckLevel_hv());
        // Not offered by this version: refused with the report the library
        // makes for what it does not offer (nothing went wrong inside it).
        ThrowRept(newerr_hv(-2195, "that is not yet available with this version of >-Jovira"));
    });
}
