// The library allocator: spare reserve, memory limit, per-thread exhaustion state.
#pragma once
#include <cstddef>
#include <cstdint>

extern thread_local int rex_hv;             // 0 normal, -5 memory exhausted, -4 halting
extern void* const NADDR;                   // stands for "no block"
extern void* const UNDEF_PTR;               // stands for "pointer not yet set"
extern double MaxMemoryLimit;               // bytes
extern "C" int Allow_surpassing_memory_limit_for_blocks_smaller_than_pref;

void  InitMemory_hv(bool start);
void* xmalloc_hv(long long nbytes);         // throws on failure
void* xmallocf_hv(long long nbytes);        // NULL on failure (error made)
void* new_mayfail(long long nbytes);        // NULL on failure (error made)
void  xfree_hv(void* block);
long long xsizeof_hv(const void* block);
long long xsizeofd_hv(const void* block);
bool  SpareReserveExists_hv();
int64_t GetMasterTicks();
