// The random generator a net draws from: the exported setter.
#include "core/ApiCheck.h"
#include "foundation/random.h"
#include "jovira.h"
#include "model/bnet.h"

JOVIRA_API void SetNetRandomGen_bn(net_bn* net, randgen_hv* gen, bool_hv is_private) {
    // Under the net's lock: a call drawing from the net's generator on
    // another thread must not see it replaced (and a private one freed).
    APIFrameVoid_hv("SetNetRandomGen_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        int level = APICheckLevel_hv();
        if (level >= 2) APICheckNet_hv(net, level);
        RandGen_hv* g = CheckRandGenArg_hv(gen, level);
        if (!net) ThrowRept(Fail_rept_hv);  // unchecked levels: fail rather than crash
        net->setRand(g, is_private != 0);
    });
}
