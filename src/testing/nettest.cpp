// Net testers.
#include "testing/nettest.h"

#include "core/mutex.h"

double* NetTestBreaks_bn = nullptr;

void InitNetTestBreaks_hv(bool start) {
    MutexLock_hv lock(InitGlobal_mutx);
    if (start) {
        if (NetTestBreaks_bn) return;
        double* table = new double[NUM_TEST_BREAKS_bn];
        for (int i = 0; i < NUM_TEST_BREAKS_bn - 1; ++i) table[i] = i / 1000.0;
        table[NUM_TEST_BREAKS_bn - 1] = 1.0;
        NetTestBreaks_bn = table;
    } else {
        delete[] NetTestBreaks_bn;
        NetTestBreaks_bn = nullptr;
    }
}
