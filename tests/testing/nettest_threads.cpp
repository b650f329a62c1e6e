// First uses of the tester's bin tables on several threads at once build
// each table once, and every thread reads the same, complete tables.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "testing/nettest.h"

namespace {

class NetTestThreadsTest : public StartedLibraryTest {};

TEST_F(NetTestThreadsTest, FirstUsesBuildEachTableOnce) {
    InitNetTestBreaks_hv(false);   // no tester is alive: start from nothing
    constexpr int N = 8;
    std::vector<const double*> mixed(N), extreme(N), even(N);
    std::vector<int> lastBins(N);
    std::vector<std::thread> threads;
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] {
            EnsureNetTestBreaks_hv();
            mixed[i] = MixedBreaks.load(std::memory_order_acquire);
            extreme[i] = ExtremeBreaks.load(std::memory_order_acquire);
            even[i] = EvenBreaks.load(std::memory_order_acquire);
            lastBins[i] = TestBinOf(1.0f, mixed[i], 1083) + TestBinOf(0.5f, extreme[i], 1401) +
                          TestBinOf(0.0015f, even[i], 1002);
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(mixed[i], mixed[0]);
        EXPECT_EQ(extreme[i], extreme[0]);
        EXPECT_EQ(even[i], even[0]);
        EXPECT_EQ(lastBins[i], 1082 + 900 + 2);
    }
    EXPECT_EQ(MixedBreaksNum, 1084);
}

}  // namespace
