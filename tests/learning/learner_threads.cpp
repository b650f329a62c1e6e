// EM and gradient ascent on several threads at once, each with a learner,
// a caseset and a net of its own: every thread's net ends with the tables a
// run on the main thread alone learns from the same cases.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

class LearnerThreadsTest : public StartedLibraryTest {
protected:
    // Learns A -> B from cases with missing values by `method`; B's table,
    // row after row.
    std::vector<float> Learn(int method, int t) {
        net_bn* net = NewNet_bn(("L" + std::to_string(t)).c_str(), env);
        node_bn* a = NewNode_bn("A", 2, net);
        node_bn* b = NewNode_bn("B", 2, net);
        SetNodeStateNames_bn(a, "a0,a1");
        SetNodeStateNames_bn(b, "b0,b1");
        AddLink_bn(a, b);
        std::string text = "A B\n";
        for (int i = 0; i < 60; ++i)
            text += std::string(i % 4 == 0 ? "*" : i % 3 ? "a0" : "a1") + " " + (i % 5 == 0 ? "*" : i % 2 ? "b0" : "b1") +
                    "\n";
        stream_hv* s = NewMemoryStream_hv("t.cas", env, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        caseset_cs* cs = NewCaseset_cs(nullptr, env);
        AddFileToCaseset_cs(cs, s, 1.0, nullptr);
        learner_bn* l = NewLearner_bn(method, nullptr, env);
        SetLearnerRandomGen_bn(l, NewRandomGenerator_hv("9", env, nullptr), 1);
        nodelist_bn* list = NewNodeList2_bn(0, net);
        AddNodeToList_bn(a, list, -10);
        AddNodeToList_bn(b, list, -10);
        LearnCPTs_bn(l, list, cs, 1.0);
        std::vector<float> out;
        for (int pa = 0; pa < 2; ++pa) {
            const float* p = GetNodeProbs_bn(b, &pa);
            out.push_back(p ? p[0] : -1);
            out.push_back(p ? p[1] : -1);
        }
        DeleteNodeList_bn(list);
        DeleteLearner_bn(l);
        DeleteCaseset_cs(cs);
        DeleteStream_hv(s);
        DeleteNet_bn(net);
        return out;
    }
};

TEST_F(LearnerThreadsTest, EachThreadLearnsItsOwnNet) {
    const std::vector<float> em = Learn(3, 100), gradient = Learn(4, 101);
    constexpr int Threads = 4;
    std::vector<std::vector<float>> got(Threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < Threads; ++t) pool.emplace_back([t, &got, this] { got[(size_t)t] = Learn(t % 2 ? 4 : 3, t); });
    for (std::thread& th : pool) th.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(got[(size_t)t], t % 2 ? gradient : em) << t;
}

}  // namespace
