// Net testers.
#pragma once
#include <cstdint>

#include "model/bnet.h"

inline constexpr uint16_t NETTEST_TAG_bn = 38069;
inline constexpr int NUM_TEST_BREAKS_bn = 1002;

// A net tester: the nodes under test.  The frame locks the net of the first.
struct NetTest_bn {
    uint16_t tag = NETTEST_TAG_bn;
    BndList_bn nodes;
    ~NetTest_bn() { tag = 38276; }
};

// Even break points of the score tables: entry i is i / 1000 (0 to 1), and
// the last entry repeats 1 as the end mark.  Null outside start-up..close.
extern double* NetTestBreaks_bn;

// Builds (true, under InitGlobal_mutx) or frees (false) the break table.
void InitNetTestBreaks_hv(bool start);

// The mutex of the object rule in mode 2 for a net tester: the net of its
// first node (null in other modes, and for a null or wrongly tagged tester).
Mutex_hv* APITesterMutex_hv(const NetTest_bn* tester);
