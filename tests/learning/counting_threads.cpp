// Counting on several threads at once, each into a net of its own through
// the exported function: every net ends with its own file's counts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

// Runs four threads that each build, count into and delete a net of their own, while all of them
// work in the one env of the fixture. Thread t feeds 200 cases, with a1 wherever i is a multiple
// of t + 2, so the right counts differ from net to net and a mix-up shows. Each thread leaves two
// numbers in got, which the main thread compares after the joins with counts it works out again.
class CountingThreadsTest : public StartedLibraryTest {};

TEST_F(CountingThreadsTest, EachThreadCountsIntoItsOwnNet) {
    constexpr int Threads = 4;
    // Sized before any thread starts, and each thread writes just elements 2t and 2t + 1, so no
    // lock is needed. A -1 left over means the thread never stored its result; -2 means the node
    // gave no probabilities.
    std::vector<double> got(Threads * 2, -1);
    std::vector<std::thread> pool;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop changes it while earlier threads still run.
        pool.emplace_back([t, &got, this] {
            net_bn* net = NewNet_bn(("N" + std::to_string(t)).c_str(), env);
            node_bn* a = NewNode_bn("A", 2, net);
            SetNodeStateNames_bn(a, "a0,a1");
            std::string text = "A\n";
            for (int i = 0; i < 200; ++i) text += (i % (t + 2) == 0) ? "a1\n" : "a0\n";
            stream_hv* s = NewMemoryStream_hv("t.cas", env, nullptr);
            SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
            nodelist_bn* list = NewNodeList2_bn(0, net);
            AddNodeToList_bn(a, list, -10);
            ReviseCPTsByCaseFile_bn(s, list, 0, 1);
            const float* p = GetNodeProbs_bn(a, nullptr);
            const double e = GetNodeExperience_bn(a, nullptr);
            // Probability times experience turns the table back into a count for the state.
            got[(size_t)t * 2] = p ? p[0] * e : -2;
            got[(size_t)t * 2 + 1] = p ? p[1] * e : -2;
            DeleteNodeList_bn(list);
            DeleteStream_hv(s);
            DeleteNet_bn(net);
        });
    }
    // The joins must come before got is read, and before pool is destroyed: destroying a joinable
    // std::thread ends the program.
    for (std::thread& th : pool) th.join();
    for (int t = 0; t < Threads; ++t) {
        int ones = 0;
        for (int i = 0; i < 200; ++i) ones += i % (t + 2) == 0;
        // One is expected in each state on top of the cases. For t = 1, the multiples of 3 below
        // 200 number 67, giving 134 for a0 and 68 for a1.
        EXPECT_NEAR(got[(size_t)t * 2], 1 + 200 - ones, 1e-3) << t;
        EXPECT_NEAR(got[(size_t)t * 2 + 1], 1 + ones, 1e-3) << t;
    }
}

}  // namespace
