// Tables allocated only when the library's memory limit leaves room.
#include "tables/tablealloc.h"

#include "core/memory.h"

namespace {
// Whether n entries of `size` bytes fit under the library's memory limit.
bool TableFits(int64_t n, int64_t size) {
    if (n < 0) return false;
    const double bytes = (double)(n > 0 ? n : 1) * (double)size;
    return bytes <= (double)SmallBlockAllowance_hv() || (double)MemoryInUse_hv() + bytes <= MaxMemoryLimit;
}
}  // namespace

float* NewFloatTableMayFail(int64_t n) {
    return TableFits(n, 4) ? new float[(size_t)(n > 0 ? n : 1)] : nullptr;
}
int* NewIntTableMayFail(int64_t n) {
    return TableFits(n, 4) ? new int[(size_t)(n > 0 ? n : 1)] : nullptr;
}
