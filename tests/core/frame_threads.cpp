// Eight host threads calling exported functions at once, in every
// concurrency mode: each sees only its own errors, and the shared environment
// and shared reports stay consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 150;

class FrameThreadsTest : public ConcurrencyModeTest {};

// One host thread's work; returns a description of the first thing that
// went wrong, or the empty text.
std::string Work(environ_hv* env, int id) {
    char text[64];
    for (int i = 0; i < kRounds; ++i) {
        int number = id * 100 + (i % 100) + 1;
        std::snprintf(text, sizeof text, "thread %d round %d", id, i);
        report_hv* mine = NewError_hv(env, number, 5, text);
        if (!mine) return "NewError_hv failed";
        report_hv* found = GetError_hv(env, 5, nullptr);
        if (found != mine) return "GetError_hv found a report that is not this thread's";
        if (GetLastError_hv(env, 5, nullptr) != mine) return "GetLastError_hv";
        if (ErrorNumber_hv(mine) != number) return "ErrorNumber_hv";
        if (ErrorSeverity_hv(mine) != 5) return "ErrorSeverity_hv";
        if (!ErrorCategory_hv(0x80, mine)) return "ErrorCategory_hv";
        std::string expect = std::string("In function NewError_hv: ") + text;
        if (expect != ErrorMessage_hv(mine)) return "ErrorMessage_hv";
        // A report that every thread shares: its host text is built once.
        if (std::strcmp(ErrorMessage_hv(Warn_rept_hv), "General warning") != 0) return "shared report text";
        if (ArgumentChecking_hv(-1, env) != 3) return "ArgumentChecking_hv";
        if (UserAllowed_hv(env, -1) != 0) return "UserAllowed_hv";
        if (LimitMemoryUsage_hv(-1, env) <= 0) return "LimitMemoryUsage_hv";
        GetEnvironUserData_hv(env, 0);
        if (i % 3 == 0) ClearError_hv(mine);
        else ClearErrors_hv(env, 6);
        if (GetError_hv(env, 1, nullptr) != nullptr) return "list not empty after clearing";
        if (i % 10 == 0) {
            // Caught faults become this thread's errors.
            if (TestFaultRecovery_hv(env, 21 + (i / 10) % 4) != 1) return "TestFaultRecovery_hv";
            report_hv* fault = GetLastError_hv(env, 5, nullptr);
            if (!fault) return "fault not recorded";
            ClearError_hv(fault);
            if (GetError_hv(env, 1, nullptr) != nullptr) return "fault left other reports";
        }
    }
    NewError_hv(env, 1, 3, "left for the cleanup");
    CleanupThreadEnding_hv(env);
    if (Errs_TLS != nullptr) return "CleanupThreadEnding_hv left reports";
    return "";
}

TEST_P(FrameThreadsTest, EachThreadSeesOnlyItsOwnErrors) {
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            results[t] = Work(env, t + 1);
        });
    }
    // The main thread works at the same time on its own list.
    report_hv* own = NewError_hv(env, 999, 4, "main thread's warning");
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], "") << "thread " << t + 1;
    EXPECT_EQ(GetError_hv(env, 1, nullptr), own);
    EXPECT_EQ(GetError_hv(env, 1, own), nullptr);
    EXPECT_EQ(CurrentAPIFuncName, nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllModes, FrameThreadsTest,
                         ::testing::Values("Serialize", "NormalBlocking", "CallerAssuresSafety", "SingleThread"));

}  // namespace
