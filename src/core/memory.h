// The library allocator: spare reserve, memory limit, per-thread exhaustion
// state.
//
// Every block of xmalloc_hv, xmallocf_hv and new_mayfail carries a small
// header holding its size, so the allocator knows how many bytes are live;
// such blocks must be freed with xfree_hv (never with free or delete).  A
// request that would take the live total past MaxMemoryLimit is refused,
// except for small blocks (up to the larger of
// Allow_surpassing_memory_limit_for_blocks_smaller_than_pref and a
// thousandth of the limit), which still succeed so that error reporting and
// small bookkeeping keep working.
#pragma once
#include <cstddef>
#include <cstdint>

extern thread_local int rex_hv;             // 0 normal, -5 memory exhausted, -4 halting
extern void* const NADDR;                   // stands for "no block"
extern void* const UNDEF_PTR;               // stands for "pointer not yet set"
extern double MaxMemoryLimit;               // bytes
extern "C" int Allow_surpassing_memory_limit_for_blocks_smaller_than_pref;

inline constexpr long long SPARE_RESERVE_BYTES_hv = 200000;
inline constexpr double DEFAULT_MEMORY_LIMIT_hv = 2e9;

void  InitMemory_hv(bool start);
void* xmalloc_hv(long long nbytes);         // throws on failure
void* xmallocf_hv(long long nbytes);        // NULL on failure (error made)
void* new_mayfail(long long nbytes);        // NULL on failure (error made)
void  xfree_hv(void* block);
long long xsizeof_hv(const void* block);
long long xsizeofd_hv(const void* block);
bool  SpareReserveExists_hv();
int64_t GetMasterTicks();

// Whether the memory system runs (between InitMemory_hv(true) and (false)).
bool  MemorySystemRunning_hv();
// Bytes in live blocks of the library allocator (headers not counted).
long long MemoryInUse_hv();
// The size of the blocks that still get through past the limit.
long long SmallBlockAllowance_hv();

// Debugging entry points that do nothing on this system.
void  PrintUnfreeMem();
void  ResetMemChecking();
void  PrintMemPtrs(int n);
bool  IsMemPtrValid(const void* block);

extern int64_t MemoryUsedByBigMem;
extern int64_t MemoryUsedByVects;
