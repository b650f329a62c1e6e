// Global listeners registered and removed on one thread while nets on other
// threads send events: the calls run from a copy of the global list taken
// under its mutex, so neither side sees the other's half-made changes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "core/mutex.h"
#include "model/bnet.h"
#include "model/listeners.h"

namespace {

std::atomic<int> Heard{0};
int Hear(const void*, int, void*, void*) {
    Heard.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

class ListenerThreadsTest : public StartedLibraryTest {
protected:
    void TearDown() override {
        {
            MutexLock_hv a(NetListeners_mutx), b(NodeListeners_mutx);
            NetListeners.clear();
            NodeListeners.clear();
        }
        StartedLibraryTest::TearDown();
    }
};

TEST_F(ListenerThreadsTest, RegisteringWhileNetsSendEvents) {
    constexpr int kSenders = 3;
    constexpr int kNets = 60;
    std::atomic<bool> done{false};
    // The senders start once a listener is in: on a loaded machine they
    // could otherwise finish before the registrar thread first runs.
    std::atomic<bool> started{false};
    static char data[MAX_GLOBAL_LISTENERS_bn];

    std::thread registrar([&] {
        for (int round = 0; !done.load(); ++round) {
            void* d = &data[round % MAX_GLOBAL_LISTENERS_bn];
            AddNetListener_bn(nullptr, Hear, d, -1);
            AddNodeListener_bn(nullptr, Hear, d, -1);
            started.store(true);
            if (round % 3 == 0) {
                AddNetListener_bn(nullptr, nullptr, d, -1);
                AddNodeListener_bn(nullptr, nullptr, d, -1);
            }
        }
        CleanupThreadEnding_hv(nullptr);
    });
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&] {
            while (!started.load()) std::this_thread::yield();
            for (int i = 0; i < kNets; ++i) {
                Bnet_bn* net = new Bnet_bn("Sent", CurEnv_hv);
                net->newNode("A", 2);
                net->newNode("B", 3);
                net->exposeToApi();
                CloseBnetAndFree(net);
            }
            CleanupThreadEnding_hv(nullptr);
        });
    }
    for (std::thread& t : senders) t.join();
    done = true;
    registrar.join();
    EXPECT_GT(Heard.load(), 0);
    MutexLock_hv lock(NetListeners_mutx);
    EXPECT_LE(NetListeners.num(), MAX_GLOBAL_LISTENERS_bn);
}

}  // namespace
