// Error reports handed between threads: a thread may read another thread's
// report, but not clear it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/library_fixture.h"

namespace {

class ErrFuncsThreadsTest : public StartedLibraryTest {};

TEST_F(ErrFuncsThreadsTest, ClearingAnotherThreadsReportIsRefused) {
    report_hv* mine = NewError_hv(env, 7, ERROR_ERR, "mine");
    ASSERT_NE(mine, nullptr);
    int othersError = 0;
    bool othersStillThere = false;
    std::thread other([&] {
        EXPECT_EQ(ErrorNumber_hv(mine), 7);          // reading is allowed
        ClearError_hv(mine);
        report_hv* refusal = GetLastError_hv(env, ERROR_ERR, nullptr);
        othersError = refusal ? ErrorNumber_hv(refusal) : 0;
        othersStillThere = IsLiveReport_hv(mine);
        CleanupThreadEnding_hv(env);
    });
    other.join();
    EXPECT_EQ(othersError, 5715) << "the clearing thread gets an error of its own";
    EXPECT_TRUE(othersStillThere);
    // The report stays in its own thread's list, and that thread's counters
    // are untouched: its next errors are made as usual.
    ASSERT_EQ(NumPending(), 1);
    EXPECT_EQ(Pending(0), mine);
    int before = Num_repts_TLS;
    report_hv* next = NewError_hv(env, 8, ERROR_ERR, "next");
    EXPECT_EQ(ErrorNumber_hv(next), 8);
    EXPECT_EQ(Num_repts_TLS, before + 1);
    ClearError_hv(mine);
    EXPECT_EQ(NumPending(), 1);
}

}  // namespace
