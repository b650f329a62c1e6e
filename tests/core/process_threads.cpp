// The developer self-test of the platform's threading, run small.
#include <gtest/gtest.h>

#include <string>

#include "support/library_fixture.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/process.h"
#include "foundation/strin.h"

namespace {

TEST(ProcessThreads, EachRunCountsRight) {
    DataForEachThread records[MAX_THREADS];
    for (int width = 0; width < 2; ++width)
        for (int method = 0; method < 3; ++method)
            for (int raw = 0; raw < 2; ++raw) {
                SCOPED_TRACE(testing::Message() << "width " << width << " method " << method << " raw " << raw);
                TestParams tp;
                tp.width = width;
                tp.method = method;
                tp.raw = raw != 0;
                tp.num_threads = 4;
                tp.num_iters = 20002;         // shared unevenly: each thread does 5000
                int64_t r = TestMultiThreadTask(records, tp);
                EXPECT_GE(r, 0);
                EXPECT_EQ(tp.errcode, 0);
                EXPECT_TRUE(tp.readMonotonic);
            }
    TestParams tooMany;
    tooMany.num_threads = MAX_THREADS + 1;
    EXPECT_THROW(TestMultiThreadTask(records, tooMany), rept_hv*);
}

// The full form brings up an environment only when none is ready, and takes
// down only the one it made.
TEST(ProcessThreads, FullTestLeavesTheEnvironmentAsItFoundIt) {
    Enviro_hv* before = CurEnv_hv;
    int stage = before ? before->stage : 0;
    strin_hv text;
    EXPECT_EQ(TestMultiThread(true, &text, 2000), 0);
    int after = CurEnv_hv ? CurEnv_hv->stage : 0;
    EXPECT_EQ(after, stage == ENV_CREATED ? ENV_READY : stage);

    std::string out = text.getCStr();
    EXPECT_EQ(out.rfind("\nTest System Multithread Behavior:\n--------------------------------\nNumber of cores = ", 0), 0u)
        << out;
    EXPECT_NE(out.find("Processor type:  Unknown\n"), std::string::npos);
    EXPECT_NE(out.find("If the test deadlocks now, recursive entry to mutexes is not allowed.\n"
                       "Recursive entry to mutexes is allowed.\n"), std::string::npos);
    int lines = 0;
    for (size_t p = 0; (p = out.find("threads:", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, 36);
    EXPECT_NE(out.find("int64 mutex  raw 20 threads:"), std::string::npos) << out;
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;

    // With the environment up, the full form keeps it up.
    ASSERT_TRUE(StartLibrary());
    strin_hv again;
    EXPECT_EQ(TestMultiThread(true, &again, 200), 0);
    ASSERT_NE(CurEnv_hv, nullptr);
    EXPECT_EQ(CurEnv_hv->stage, ENV_READY);
}

}  // namespace
