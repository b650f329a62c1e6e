// Sensitivity objects on several threads: each thread its own net, and
// objects made on one thread queried and deleted on another, under the
// nets' own locks; the watch on deleted nodes is shared by all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "jovira.h"
#include "support/library_fixture.h"

namespace {

class SensvThreadsTest : public StartedLibraryTest {};

// A uniform, B = A with probability 0.9: the mutual information of A with B.
net_bn* NoisyCopy(environ_hv* env, node_bn*& a, node_bn*& b, nodelist_bn*& list) {
    net_bn* n = NewNet_bn("Th", env);
    a = NewNode_bn("A", 2, n);
    b = NewNode_bn("B", 2, n);
    AddLink_bn(a, b);
    const float pa[] = {0.5f, 0.5f};
    SetNodeProbs_bn(a, nullptr, pa);
    const int s0[] = {0}, s1[] = {1};
    const float b0[] = {0.9f, 0.1f}, b1[] = {0.1f, 0.9f};
    SetNodeProbs_bn(b, s0, b0);
    SetNodeProbs_bn(b, s1, b1);
    CompileNet_bn(n);
    list = NewNodeList2_bn(1, n);
    SetNthNode_bn(list, 0, b);
    return n;
}

TEST_F(SensvThreadsTest, ObjectsMadeOnOneThreadServeAnother) {
    constexpr int N = 4;
    std::vector<net_bn*> nets(N);
    std::vector<node_bn*> as(N), bs(N);
    std::vector<nodelist_bn*> lists(N);
    std::vector<sensv_bn*> made(N);
    for (int i = 0; i < N; ++i) nets[i] = NoisyCopy(env, as[i], bs[i], lists[i]);
    std::vector<std::thread> threads;
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] { made[i] = NewSensvToFinding_bn(as[i], lists[i], ENTROPY_SENSV); });
    for (auto& t : threads) t.join();
    threads.clear();
    std::vector<double> mi(N);
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] {
            const int j = (i + 1) % N;   // another thread's object
            for (int k = 0; k < 20; ++k) {
                EnterFinding_bn(bs[j], k % 2);
                RetractNetFindings_bn(nets[j]);
                mi[j] = GetMutualInfo_bn(made[j], bs[j]);
            }
            DeleteSensvToFinding_bn(made[j]);
            CleanupThreadEnding_hv(env);
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < N; ++i) {
        EXPECT_NEAR(mi[i], 0.531004, 1e-6);
        DeleteNodeList_bn(lists[i]);
        DeleteNet_bn(nets[i]);
    }
}

}  // namespace
