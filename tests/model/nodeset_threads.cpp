// Nodesets of one net changed from several threads through the interface:
// each call holds the net's lock, so memberships, styles and the listing
// stay consistent; nets on other threads share only the built-in styles.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/nodesets.h"
#include "visual/vnet.h"

namespace {

class NodesetThreadsTest : public StartedLibraryTest {};

TEST_F(NodesetThreadsTest, OneNetChangedFromSeveralThreads) {
    net_bn* net = NewNet_bn("Shared", nullptr);
    ASSERT_NE(net, nullptr);
    std::vector<node_bn*> nodes;
    for (int i = 0; i < 8; ++i) nodes.push_back(NewNode_bn(("N" + std::to_string(i)).c_str(), 2, net));
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            const std::string own = "Set" + std::to_string(t);
            for (int r = 0; r < kRounds; ++r) {
                node_bn* nd = nodes[(size_t)((r + t) % 8)];
                AddNodeToNodeset_bn(nd, own.c_str());
                AddNodeToNodeset_bn(nd, "Common");
                (void)IsNodeInNodeset_bn(nd, ":TwoState");
                (void)SetNodesetColor_bn(own.c_str(), r, net, nullptr);
                (void)GetAllNodesets_bn(net, true, nullptr);
                if (r % 3 == 0) RemoveNodeFromNodeset_bn(nd, "Common");
                if (r % 50 == 0) ReorderNodesets_bn(net, own.c_str(), nullptr);
            }
            CleanupThreadEnding_hv(nullptr);
        });
    // A net of this thread's own at the same time.
    Bnet_bn* mine = new Bnet_bn("Mine", CurEnv_hv);
    AddVnet(mine);
    for (int r = 0; r < kRounds; ++r) (void)mine->getAllNodesets(true, nullptr);
    delete mine;
    for (std::thread& w : workers) w.join();

    for (nodeset_bn* ns : net->nodesets)
        for (Bnode_bn* m : ns->members) {
            int listed = 0;
            for (nodeset_bn* back : m->nodesets) listed += back == ns;
            EXPECT_EQ(listed, 1) << ns->name << " " << m->getName();
        }
    for (int t = 0; t < kThreads; ++t) {
        const std::string own = "Set" + std::to_string(t);
        EXPECT_NE(net->findNodesetNamed(own.c_str()), nullptr);
        EXPECT_EQ(SetNodesetColor_bn(own.c_str(), -1, net, nullptr), kRounds - 1);
    }
    DeleteNet_bn(net);
}

}  // namespace
