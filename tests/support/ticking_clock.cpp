// The tests' clock of the stamps of change: every stamp a second after the
// one before.  A call that should change nothing but stamps the net or a
// node then fails its comparison every time, not only when the system
// clock's second happens to turn inside it.
#include <atomic>
#include <cstdint>

#include "model/docn.h"

namespace {
std::atomic<int64_t> NextStamp{1700000000};   // 2023-11-14
int64_t TickingClock() { return NextStamp.fetch_add(1, std::memory_order_relaxed); }
const bool Installed = (ChangeClock_bn = TickingClock, true);
}  // namespace
