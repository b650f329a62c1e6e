// A set of object addresses that many threads search at once while one
// writer at a time changes it.  The library keeps one for each family of
// handles it gives the host (reports; nets, nodes and node lists), so that a
// handle the host passes back can be known live or gone without reading the
// memory it points at.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// An open-addressed set (linear probing, at most half full) that writers
// change under a mutex and readers search without one: a sequence count,
// odd while a writer works, tells a reader to search again, so readers on
// many threads share no written memory.  Every slot and the sequence count
// are atomics.  A table that is outgrown stays allocated, since a reader may
// still be searching it (the tables only double, so the kept ones take less
// room than the one in use).  Sets are meant to live for the whole process.
class LiveSet_hv {
    struct Table {
        int bits;
        size_t mask;
        std::atomic<uintptr_t>* slots;   // 0 for an empty slot
        explicit Table(int b);
        size_t home(uintptr_t key) const {
            return (size_t)(((uint64_t)(key >> 4) * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
        }
    };

    std::mutex writeMutex_;
    std::atomic<uint64_t> sequence_{0};
    std::atomic<Table*> table_;
    size_t count_ = 0;                   // guarded by writeMutex_
    std::vector<Table*> outgrown_;       // guarded by writeMutex_

    void beginWrite();
    void endWrite();
    static void place(Table* t, uintptr_t key);
    void grow();

public:
    LiveSet_hv();
    LiveSet_hv(const LiveSet_hv&) = delete;
    LiveSet_hv& operator=(const LiveSet_hv&) = delete;

    // Adds an address (null is ignored; an address added twice is kept twice
    // and must be removed twice).
    void add(const void* p);
    // Removes one entry of the address; nothing when it is not there.
    void remove(const void* p) noexcept;
    bool contains(const void* p) const;
};
