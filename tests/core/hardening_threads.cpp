// Host threads and the error lists: emergency errors raised on two threads at
// once each reach their own thread, the client language may change while
// another thread reads messages, and a thread's list is freed when the thread
// cleans up (at any stage of the library) or simply ends.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"

namespace {

class HardeningThreadsTest : public StartedLibraryTest {
protected:
    void TearDown() override {
        if (env) env->failureText[0] = 0;
        StartedLibraryTest::TearDown();
    }
};

// The number and host text of the calling thread's latest error, then clears
// its list.
std::pair<int, std::string> TakeLatestError(environ_hv* env) {
    std::pair<int, std::string> out{0, ""};
    if (report_hv* r = GetLastError_hv(env, 5, nullptr)) out = {ErrorNumber_hv(r), ErrorMessage_hv(r)};
    ClearErrors_hv(env, 6);
    return out;
}

TEST_F(HardeningThreadsTest, EmergencyErrorsStayWithTheirThread) {
    Enviro_hv damaged;    // tagged as under construction
    auto damagedEnvCall = [&] { ControlConcurrency_hv(&damaged, "ExternalThreads", "NormalBlocking"); };
    auto damagedSwitchCall = [&] { GetEnvironUserData_hv(&damaged, 0); };
    // What each call leaves when it runs alone.
    damagedEnvCall();
    const auto envFault = TakeLatestError(env);
    damagedSwitchCall();
    const auto switchFault = TakeLatestError(env);
    ASSERT_EQ(envFault.first, 5139);
    ASSERT_EQ(switchFault.first, 5527);

    constexpr int kRounds = 20000;
    std::atomic<int> ready{0};
    std::atomic<bool> done{false};
    auto worker = [&](auto call, std::pair<int, std::string> expected, int* mismatches) {
        ready.fetch_add(1);
        while (ready.load() < 3) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i) {
            call();
            if (TakeLatestError(env) != expected) ++*mismatches;
        }
        CleanupThreadEnding_hv(env);
    };
    int envMismatches = 0, switchMismatches = 0;
    std::thread a(worker, damagedEnvCall, envFault, &envMismatches);
    std::thread b(worker, damagedSwitchCall, switchFault, &switchMismatches);
    // A third thread keeps setting the client language meanwhile.
    std::thread c([&] {
        ready.fetch_add(1);
        while (!done.load()) SetLanguage_hv(env, "C");
        CleanupThreadEnding_hv(env);
    });
    a.join();
    b.join();
    done.store(true);
    c.join();
    EXPECT_EQ(envMismatches, 0);
    EXPECT_EQ(switchMismatches, 0);
}

// Reports made and destroyed on some threads while others look reports up:
// a live report is always found, however the registry changes meanwhile.
TEST_F(HardeningThreadsTest, LiveReportsAreFoundWhileOthersComeAndGo) {
    std::vector<rept_hv*> kept;
    for (int i = 0; i < 200; ++i) kept.push_back(new rept_hv(1, ERROR_ERR, nullptr, true));
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    auto churn = [&] {
        std::vector<rept_hv*> batch;
        for (int round = 0; round < 40; ++round) {
            for (int i = 0; i < 300; ++i) batch.push_back(new rept_hv(1, ERROR_ERR, nullptr, true));
            for (rept_hv* r : batch) delete r;
            batch.clear();
        }
    };
    auto look = [&] {
        while (!done.load())
            for (rept_hv* r : kept)
                if (!IsLiveReport_hv(r)) misses.fetch_add(1);
    };
    std::thread w1(churn), w2(churn), r1(look), r2(look);
    w1.join();
    w2.join();
    done.store(true);
    r1.join();
    r2.join();
    EXPECT_EQ(misses.load(), 0);
    for (rept_hv* r : kept) delete r;
}

TEST_F(HardeningThreadsTest, EndingThreadFreesItsList) {
    report_hv* left = nullptr;
    std::thread([&] { left = NewError_hv(env, 3, 5, "left behind"); }).join();
    ASSERT_NE(left, nullptr);
    // The report went with its thread: the handle is now refused.
    EXPECT_EQ(ErrorNumber_hv(left), 0);
    EXPECT_EQ(LastErrorNumber(), -5140);
}

// A worker's list outlives the close of the library (only the closing
// thread's list goes with it); the worker can still clean up, before the
// library is made again and after.
TEST(HardeningThreadsStages, CleanupWorksAfterCloseAndBeforeStartUp) {
    for (bool remade : {false, true}) {
        ASSERT_TRUE(StartLibrary());
        environ_hv* env = CurEnv_hv;
        std::atomic<int> phase{0};
        bool hadList = false, cleared = false;
        std::thread worker([&] {
            hadList = NewError_hv(env, 1, 5, "worker's") != nullptr && Errs_TLS != nullptr;
            phase.store(1);
            while (phase.load() != 2) std::this_thread::yield();
            CleanupThreadEnding_hv(remade ? env : nullptr);
            cleared = Errs_TLS == nullptr;
        });
        while (phase.load() != 1) std::this_thread::yield();
        CloseLibrary();
        if (remade) {
            ASSERT_EQ(NewJoviraEnviron_hv(nullptr, nullptr, nullptr), env);
        }
        phase.store(2);
        worker.join();
        EXPECT_TRUE(hadList) << (remade ? "remade" : "closed");
        EXPECT_TRUE(cleared) << (remade ? "remade" : "closed");
        MainEnv.failureText[0] = 0;
        CloseLibrary();
    }
}

}  // namespace
