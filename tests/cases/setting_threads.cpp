// One setting stepped from several threads at once: the frame locks the net
// of its first node, so no step is lost and the setting ends where the total
// count of steps puts it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "jovira.h"

namespace {

class SettingThreadsTest : public StartedLibraryTest {};

TEST_F(SettingThreadsTest, StepsFromManyThreadsAreNeverLost) {
    net_bn* net = NewNet_bn("Shared", env);
    node_bn* x = NewNode_bn("X", 2, net);
    node_bn* y = NewNode_bn("Y", 3, net);
    nodelist_bn* list = NewNodeList2_bn(0, net);
    AddNodeToList_bn(x, list, -10);
    AddNodeToList_bn(y, list, -10);
    setting_bn* s = NewSetting_bn(list, false);
    ASSERT_NE(s, nullptr);
    constexpr int kThreads = 4, kSteps = 500;
    std::vector<int> wraps(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSteps; ++i) wraps[(size_t)t] += NextSetting_bn(s) ? 1 : 0;
            // Reading from another thread takes the same lock.
            (void)GetSettingState_bn(s, y);
        });
    for (std::thread& th : threads) th.join();
    const int total = kThreads * kSteps;
    int wrapped = 0;
    for (int w : wraps) wrapped += w;
    EXPECT_EQ(wrapped, total / 6);
    EXPECT_EQ(GetSettingState_bn(s, x), total % 6 / 3);
    EXPECT_EQ(GetSettingState_bn(s, y), total % 6 % 3);
    EXPECT_EQ(LastErrorNumber(), 0);
    DeleteSetting_bn(s);
    DeleteNodeList_bn(list);
    DeleteNet_bn(net);
}

}  // namespace
