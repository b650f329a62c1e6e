// Visual nets of two nets built on two threads at once: the process-wide
// counters of visual-net names and visual labels hand each thread its own
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "visual/vnet.h"

namespace {

// Runs the same loop on two threads, each with its own net, and collects the name and label drawn
// in every round. Only the counters behind them are shared, so the check waits until both threads
// are done and then merges the results into sets, where a value handed out twice would make the
// set too small.
class VnetThreadsTest : public StartedLibraryTest {};

TEST_F(VnetThreadsTest, TwoNetsGetDistinctNamesAndLabels) {
    constexpr int kRounds = 100;
    // Each thread writes only the slot of its own index, so these need no lock; they are read
    // after the join.
    std::vector<std::string> names[2];
    std::vector<long long> labels[2];
    const auto work = [&](int t) {
        Bnet_bn* net = new Bnet_bn(t == 0 ? "Left" : "Right", CurEnv_hv);
        for (int i = 0; i < 5; ++i) net->newNode(("N" + std::to_string(i)).c_str(), 2);
        for (int r = 0; r < kRounds; ++r) {
            Vnet_hv* vn = AddVnet(net);
            names[t].push_back(vn->name);
            labels[t].push_back(New_VN_Klabel_hv());
            vn->vnodes.setKlabel(labels[t].back());
            MoveNodesToFront(vn->vnodes, false);
            // Odd rounds close their visual net, so creation is mixed with removal; the other 50
            // stay until the net is deleted.
            if (r % 2) vn->closeAndFree(false, false);
        }
        delete net;
        CleanupThreadEnding_hv(nullptr);
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    std::set<std::string> allNames;
    std::set<long long> allLabels;
    for (int t = 0; t < 2; ++t) {
        allNames.insert(names[t].begin(), names[t].end());
        allLabels.insert(labels[t].begin(), labels[t].end());
        // Sorting alone would let equal neighbours pass; the set sizes below, 2 * 100 = 200, rule
        // out repeats.
        EXPECT_TRUE(std::is_sorted(labels[t].begin(), labels[t].end()));
    }
    EXPECT_EQ(allNames.size(), 2u * kRounds);
    EXPECT_EQ(allLabels.size(), 2u * kRounds);
}

}  // namespace
