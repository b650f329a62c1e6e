// Platform layer: threads, clocks, sleeping, floating-point control, user and
// machine queries, random bytes from the operating system.
#pragma once
#include <cstdint>
#include <cstddef>

uint64_t GetThreadID_fc();                  // the calling thread's id
int64_t  GetMillisecTicks_fc_hv();          // monotonic millisecond clock
void     Sleep_fc(int millisecs);
int      NumberOfCores_fc();                // always >= 1
const char* GetUserName_fc();               // the platform user name (static text)
// Fills `buf` with `n` random bytes from the operating system; false on failure.
bool     GetOSRandomBytes_fc(void* buf, size_t n);
void     Beep_fc_hv();
