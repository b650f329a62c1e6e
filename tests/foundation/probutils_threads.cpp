// The shared constant vectors and Pascal's triangle are read without a lock
// while other threads grow or build them.  Run under ThreadSanitizer, these
// tests show that publication is race-free; everywhere they check that no
// reader ever sees a vector that is too short or not yet filled.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/ProbUtils.h"
#include "foundation/perms.h"
#include "foundation/numparse.h"

namespace {

constexpr int NumThreads = 8;

// Starts all threads together so that first uses collide.
template <class Body>
void RunTogether(Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < NumThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < NumThreads) std::this_thread::yield();
            body(t);
        });
    for (auto& th : threads) th.join();
}

TEST(ConstVectorThreads, ReadersSeeFilledVectorsWhileCachesGrow) {
    std::atomic<int> bad{0};
    RunTogether([&](int t) {
        for (int round = 0; round < 300; ++round) {
            int n = 1 + (round * 7 + t * 13) % (40 + round * 3);
            const float* ones = GetConstUniformLikelihood_hv(n);
            const float* zeros = GetConstZeroedBelvec_hv(n);
            const float* undef = GetConstUndefBelvec_hv(n);
            int st = (round + t) % n;
            const float* det = GetConstDeterminBelvec_hv(st, n);
            for (int i = 0; i < n; ++i) {
                if (ones[i] != 1.0f || zeros[i] != 0.0f || undef[i] != UndefFloat_hv ||
                    det[i] != (i == st ? 1.0f : 0.0f))
                    bad.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(bad.load(), 0);
}

TEST(PascalThreads, FirstUseFromManyThreads) {
    std::atomic<int> bad{0};
    RunTogether([&](int t) {
        // C(64, 32) needs every row below it complete.
        if (NumCombinations(64, 32) != 1832624140942590534ull) bad.fetch_add(1);
        for (int n = t; n <= 64; n += NumThreads)
            for (int k = 0; k <= n; ++k)
                if (NumCombinations(n, k) != NumCombinations(n, n - k)) bad.fetch_add(1);
    });
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
