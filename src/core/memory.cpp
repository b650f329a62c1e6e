// The library allocator.
//
// Blocks carry a 16-byte header (size and a check word) so the allocator can
// count the bytes it has handed out and hold them under MaxMemoryLimit.  A
// spare reserve of 200000 bytes is kept aside; when the system allocator
// fails, the reserve is given back so that error reporting can still run, and
// the next xfree_hv takes it again.
#include "core/memory.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "core/platform.h"
#include "jovira.h"
#include "textio/Print.h"

thread_local int rex_hv = 0;

namespace {
char NoBlockMarker;
char UndefPtrMarker;

constexpr uint64_t BLOCK_MAGIC = 0x4A6F7669614D656DULL;   // marks live blocks
constexpr uint64_t FREED_MAGIC = 0x4A6F76696146726EULL;   // marks freed blocks
// Requests above this are beyond what any process here can get; they fail at
// once instead of being passed to the system allocator.
constexpr long long LARGEST_REQUEST = 1LL << 40;

struct BlockHeader {
    int64_t size;
    uint64_t magic;
};
static_assert(sizeof(BlockHeader) == 16, "the header keeps blocks 16-byte aligned");

std::atomic<void*> sparetank_hv{nullptr};
std::atomic<bool> MemSysInited{false};
std::atomic<long long> LiveBytes{0};
// Set while the final out-of-memory report is being made and thrown.
std::atomic<bool> OutOfMemoryFailing{false};

int64_t MasterStart = -1;
int64_t MasterPrevious = -1;

// Takes `nbytes` from the system allocator with a header in front; NULL when
// it fails.  Counts the block as live.
void* RawAllocate(long long nbytes) {
    long long n = nbytes > 0 ? nbytes : 1;
    if (n > LARGEST_REQUEST) return nullptr;
    BlockHeader* h = static_cast<BlockHeader*>(std::malloc((size_t)n + sizeof(BlockHeader)));
    if (!h) return nullptr;
    h->size = n;
    h->magic = BLOCK_MAGIC;
    LiveBytes.fetch_add(n, std::memory_order_relaxed);
    return h + 1;
}

// Whether a request of `nbytes` fits under the limit with the reserve in place.
bool WithinLimit(long long nbytes) {
    if (!sparetank_hv.load(std::memory_order_acquire)) return false;
    double total = (double)LiveBytes.load(std::memory_order_relaxed) + (double)nbytes;
    return std::atomic_ref<double>(MaxMemoryLimit).load(std::memory_order_relaxed) > total;
}

// Gives the reserve up when the system has run out; true when there was one.
bool ReleaseReserve() {
    MutexLock_hv lock(SpareTank_mutx);
    void* tank = sparetank_hv.exchange(nullptr);
    if (!tank) return false;
    std::free(tank);
    return true;
}

void RefillReserve() {
    MutexLock_hv lock(SpareTank_mutx);
    if (!sparetank_hv.load() && MemSysInited.load())
        sparetank_hv.store(std::malloc((size_t)SPARE_RESERVE_BYTES_hv));
}

// Makes the refusal of a request that would pass the limit: -3364 from
// xmallocf_hv and xmalloc_hv, -3363 from new_mayfail.
rept_hv* LimitRefusal(int number, long long nbytes) {
    char amount[40];
    PrintMemAmount((double)nbytes, amount);
    rept_hv* r = newerrwait_hv(number,
        ">-Jovira-'s memory usage has reached the limit placed on it: request for %s failing",
        amount);
    if (r && !r->isGeneric()) r->addCategory(OUT_OF_MEMORY_COND);
    return r;
}
}  // namespace

void* const NADDR = &NoBlockMarker;
void* const UNDEF_PTR = &UndefPtrMarker;
double MaxMemoryLimit = DEFAULT_MEMORY_LIMIT_hv;
extern "C" {
JOVIRA_API int Allow_surpassing_memory_limit_for_blocks_smaller_than_pref = 20000;
}
int64_t MemoryUsedByBigMem = 0;
int64_t MemoryUsedByVects = 0;

void InitMemory_hv(bool start) {
    if (start) {
        if (MemSysInited.load()) return;
        MemSysInited.store(true);
        MemoryUsedByBigMem = 0;
        MemoryUsedByVects = 0;
        RefillReserve();
    } else {
        {
            MutexLock_hv lock(SpareTank_mutx);
            std::free(sparetank_hv.exchange(nullptr));
        }
        MemSysInited.store(false);
        MemoryUsedByBigMem = 0;
        MemoryUsedByVects = 0;
    }
}

bool MemorySystemRunning_hv() {
    return MemSysInited.load();
}

bool SpareReserveExists_hv() {
    return sparetank_hv.load(std::memory_order_acquire) != nullptr;
}

long long MemoryInUse_hv() {
    return LiveBytes.load(std::memory_order_relaxed);
}

long long SmallBlockAllowance_hv() {
    // Clamped before the conversion: a limit near the top of the double range
    // has a thousandth that no long long holds.
    double limit = std::atomic_ref<double>(MaxMemoryLimit).load(std::memory_order_relaxed);
    double share = limit / 1000;
    long long perMille = share >= 9.2e18 ? LLONG_MAX : share > 0 ? (long long)share : 0;
    long long pref = Allow_surpassing_memory_limit_for_blocks_smaller_than_pref;
    return pref > perMille ? pref : perMille;
}

void* xmallocf_hv(long long nbytes) {
    if (!WithinLimit(nbytes) && nbytes > SmallBlockAllowance_hv()) {
        LimitRefusal(-3364, nbytes);
        return nullptr;
    }
    ASSERT_hv(nbytes >= 0);
    return RawAllocate(nbytes);
}

void* new_mayfail(long long nbytes) {
    if (!WithinLimit(nbytes) && nbytes > SmallBlockAllowance_hv()) {
        // The limit stays where the host put it: raising it on every refusal
        // would let the library creep past it.
        char amount[40];
        PrintMemAmount((double)nbytes, amount);
        RawPrintf_hv("\nJovira's memory usage has reached the limit placed on it: request for %s failing\n",
                     amount);
        LimitRefusal(-3363, nbytes);
        return nullptr;
    }
    ASSERT_hv(nbytes >= 0);
    return RawAllocate(nbytes);
}

void* xmalloc_hv(long long nbytes) {
    ASSERT_hv(nbytes >= 0);
    if (!WithinLimit(nbytes) && nbytes > SmallBlockAllowance_hv())
        ThrowRept(LimitRefusal(-3364, nbytes));
    if (void* p = RawAllocate(nbytes)) return p;
    MutexLock_hv tankLock(SpareTank_mutx);
    if (void* p = RawAllocate(nbytes)) return p;
    rex_hv = -5;
    if (ReleaseReserve()) {
        if (void* p = RawAllocate(nbytes)) {
            newwarn_hv(-2043, "dangerously low on memory. (%lld)", nbytes);
            return p;
        }
    }
    MutexLock_hv memLock(Memory_mutx);
    // A second exhaustion while the first report is being made (the report
    // itself needs memory) falls back on the shared internal-failure report.
    if (OutOfMemoryFailing.exchange(true)) ThrowRept(XXX_rept_hv);
    struct ClearGuard {
        ~ClearGuard() { OutOfMemoryFailing.store(false); }
    } guard;
    rept_hv* r = AlertEmergencyError_hv(-3391, "Out of memory (%lld bytes needed)", nbytes);
    ThrowRept(r ? r : NoMem_rept_hv);
}

void xfree_hv(void* block) {
    ASSERT_hv(block != UNDEF_PTR);
    if (!block || block == NADDR) return;
    BlockHeader* h = static_cast<BlockHeader*>(block) - 1;
    // A block that is not ours (or is freed twice) is refused rather than
    // handed to the system allocator, which would corrupt the heap.
    ASSERT_hv(h->magic == BLOCK_MAGIC);
    h->magic = FREED_MAGIC;
    LiveBytes.fetch_sub(h->size, std::memory_order_relaxed);
    std::free(h);
    if (!sparetank_hv.load(std::memory_order_acquire) && MemSysInited.load()) RefillReserve();
}

// Block sizes are not monitored on this system.
long long xsizeof_hv(const void* block) {
    if (!block || block == NADDR) return 0;
    return -1;
}

long long xsizeofd_hv(const void* block) {
    if (!block || block == NADDR) return 0;
    return 0x7FFFFFFFFFFFFFFFLL;
}

void PrintUnfreeMem() {}
void ResetMemChecking() {}
void PrintMemPtrs(int) {}
bool IsMemPtrValid(const void*) { return true; }

int64_t GetMasterTicks() {
    MutexLock_hv lock(MasterTik_mutx);
    if (MasterStart < 0) {
        MasterStart = GetMillisecTicks_fc_hv();
        MasterPrevious = 0;
        return 0;
    }
    int64_t t = GetMillisecTicks_fc_hv() - MasterStart;
    if (t <= MasterPrevious) t = MasterPrevious + 1;
    MasterPrevious = t;
    return t;
}
