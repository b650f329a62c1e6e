// Chunked process control and the developer report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/library_fixture.h"
#include "core/process.h"

namespace {

// Messages reach standard output; the modes are put back afterwards.
class ProcessTest : public StartedLibraryTest {
protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        env->consoleOutputMode = 1;
        env->messageOutputMode = 1;
    }
};

TEST_F(ProcessTest, ChunkWithoutIterationsPausesAtOnce) {
    Anytime p;
    InitProcess(&p);
    EXPECT_EQ(GetProcessMaxTotalIters(&p), 100);
    EXPECT_EQ(GetProcessAccuracy(&p), 400);
    SetProcessCallback(&p, &p);
    EXPECT_EQ(p.callback, nullptr);
    StartOutput();
    EXPECT_EQ(RunProcess(&p), 0);
    EXPECT_EQ(Output(), "Running Chunk starting at iter 0\n   Pause by XXX\n");
    EXPECT_EQ(GetProcessTotalItersDone(&p), 0);
    EXPECT_EQ(p.itersThisRun, 0);
}

TEST_F(ProcessTest, ChunksPauseAndFinishForTheirReasons) {
    struct Case { int maxIters; double minError; int chunkIters; const char* line; int result; int iters; };
    const Case cases[] = {
        {100, 0, 2, "   Pause by iters\n", 0, 2},
        {3, 0, 10, "Completely done by iters\n", 1, 3},
        {100, 396, 10, "Completely done by accuracy\n", 1, 2},
        {1, 398, 10, "Completely done by iters & accuracy\n", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Anytime p;
        InitProcess(&p);
        p.maxTotalIters = c.maxIters;
        SetMinError(&p, c.minError);
        SetProcessChunkIters(&p, c.chunkIters);
        SetProcessChunkTime(&p, 100);
        StartOutput();
        EXPECT_EQ(RunProcess(&p), c.result);
        EXPECT_EQ(Output(), std::string("Running Chunk starting at iter 0\n") + c.line);
        EXPECT_EQ(GetProcessTotalItersDone(&p), c.iters);
        EXPECT_EQ(GetProcessAccuracy(&p), 400 - 2 * c.iters);
    }
    Anytime timed;
    InitProcess(&timed);
    SetProcessChunkIters(&timed, 1000);
    SetProcessChunkTime(&timed, 0.25);
    StartOutput();
    EXPECT_EQ(RunProcess(&timed), 0);
    std::string out = Output();
    EXPECT_NE(out.find("   Pause by time\n"), std::string::npos) << out;
    // Each iteration sleeps 100 ms, so a 0.25 s chunk pauses after at most three;
    // a loaded machine may pause it sooner.
    EXPECT_GE(GetProcessTotalItersDone(&timed), 1);
    EXPECT_LE(GetProcessTotalItersDone(&timed), 3);
}

TEST_F(ProcessTest, SingleThreadPausingTestEndsByAccuracy) {
    StartOutput();
    EXPECT_EQ(SingleThreadPausingTest(), 50);
    std::string out = Output();
    EXPECT_EQ(out.rfind("Starting single-thread-pausing test\n", 0), 0u) << out;
    EXPECT_NE(out.find("   Pause by time\n"), std::string::npos) << out;
    const char* ending = "Completely done by accuracy\n   Error = 3e+02\nFinal end\n";
    ASSERT_GE(out.size(), std::strlen(ending));
    EXPECT_EQ(out.substr(out.size() - std::strlen(ending)), ending);
}

TEST_F(ProcessTest, DeveloperReportBySelectedPhrases) {
    EXPECT_STREQ(MakeDeveloperReport("nothing asked"), "End Developer Report\n");
    EXPECT_STREQ(MakeDeveloperReport(nullptr), "End Developer Report\n");
    newerr_hv(-2005, "abc");
    std::string rep = MakeDeveloperReport("Developer: ERRORS Report");
    EXPECT_EQ(rep.rfind("Developer Report: Errors Report\n", 0), 0u) << rep;
    EXPECT_NE(rep.find("2005"), std::string::npos) << rep;
    EXPECT_NE(rep.find("abc"), std::string::npos) << rep;
    EXPECT_EQ(rep.substr(rep.size() - 21), "End Developer Report\n");
    EXPECT_EQ(Test2(), 0);
    EXPECT_EQ(Test3(), 0);
    EXPECT_EQ(Test4(), 0);
}

}  // namespace
