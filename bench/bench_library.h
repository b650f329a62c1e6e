// Shared by the benchmarks that need the library up.
#pragma once
#include "jovira.h"

// Brings the library up once for every run.
inline void StartLibrary() {
    static bool started = [] {
        char mesg[600];
        environ_hv* e = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
        return InitJovira2_bn(e, mesg) == 0;
    }();
    (void)started;
}
