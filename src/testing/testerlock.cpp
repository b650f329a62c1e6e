// The lock of a net tester: the net of its first node.
#include "core/ApiCheck.h"
#include "model/modelkinds.h"
#include "testing/nettest.h"

Mutex_hv* APITesterMutex_hv(const NetTest_bn* tester) {
    if (APIConcurrencyMode_hv() != 2) return nullptr;
    // A deleted tester is known by the live set before its memory is read.
    return IsLiveOfTypeNumber_hv(tester, NETTEST_TYPE) ? APIFirstNodeMutex_hv(tester->nodes) : nullptr;
}
