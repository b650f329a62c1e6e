// Mutexes and emulated atomics under contention from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/memory.h"
#include "core/mutex.h"

namespace {

// Together these give 80000 passes through each contended section, and the expected totals below
// are derived from them.
constexpr int Threads = 4;
constexpr int Rounds = 20000;

TEST(MutexThreads, AtomicIncrementsAreNotLost) {
    int counter = 0;
    int64_t wide = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds; ++i) {
                IncrAtomic(counter, 1);
                IncrAtomicMutex(wide, 2, NextTik_mutx);
            }
        });
    // The totals may be read without a lock only after every thread is joined; destroying a
    // std::thread that is still joinable would also end the program.
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, Threads * Rounds);
    // Each round adds 2, so the total is 2 * 4 * 20000 = 160000.
    EXPECT_EQ(wide, 2LL * Threads * Rounds);
}

TEST(MutexThreads, RecursiveMutexExcludesOtherThreads) {
    Mutex_hv* m = CreateMutex_fc();
    long long shared = 0;    // guarded by m
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds; ++i) {
                MutexLock_hv outer(m);
                // A mutex that was not recursive would block here forever. The locks are released
                // in reverse order, so other threads get in only when outer goes away.
                MutexLock_hv inner(m);     // the same thread again
                shared += 1;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(shared, (long long)Threads * Rounds);
    DeleteMutex_fc(m);
}

TEST(MutexThreads, AllocatorCountsBlocksFromManyThreads) {
    long long before = MemoryInUse_hv();
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([] {
            // Sizes run from 64 to 163 bytes, so a free that subtracted a size other than the one
            // added would show up as a drift in the live total.
            for (int i = 0; i < 2000; ++i) xfree_hv(xmallocf_hv(64 + i % 100));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(MemoryInUse_hv(), before);
}

TEST(MutexThreads, MasterTicksStayUniqueAcrossThreads) {
    // Sized up front so the outer vector never reallocates while threads run; each thread appends
    // only to its own inner vector and needs no lock. That is why t is captured by value below.
    std::vector<std::vector<int64_t>> seen(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) seen[t].push_back(GetMasterTicks());
        });
    for (auto& th : threads) th.join();
    std::vector<int64_t> all;
    for (auto& v : seen) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    // After sorting, equal ticks are neighbours, so one pass over the 2000 values finds a repeat
    // between any two threads.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

}  // namespace
