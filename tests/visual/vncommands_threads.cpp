// Commands of the command layer on two threads at once, each on a net of
// its own: the settings the layer remembers for the process are shared
// under its lock, so the runs pass under ThreadSanitizer and each thread's
// nets come out as a run on its own would leave them.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "editing/tablefills.h"
#include "foundation/random.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/library_fixture.h"
#include "tables/pottable.h"
#include "visual/vncommands.h"
#include "visual/vnet.h"

namespace {

class VnCommandsThreadsTest : public StartedLibraryTest {};

TEST_F(VnCommandsThreadsTest, TwoThreadsShareTheRememberedSettings) {
    constexpr int kRounds = 40;
    bool sane[2] = {true, true};
    const auto work = [&](int t) {
        Bnet_bn* net = new Bnet_bn(t == 0 ? "Left" : "Right", CurEnv_hv);
        Bnode_bn* a = net->newNode("A", 2);
        Bnode_bn* c = net->newNode("C", 3);
        AddLink_bn((node_bn*)a, (node_bn*)c);
        net->undoer.setNumUndos(50, 0);
        net->setRand(NewRandGen(t == 0 ? "1" : "2", CurEnv_hv, false), true);
        Vnet_hv* vn = AddVnet(net);
        UniformizeNodesProbs(net->nodes);
        CompileNet_bn(net);
        for (int r = 0; r < kRounds; ++r) {
            RandomizeProbsRN(*vn, false);
            int method = -1;
            double param = -1;
            GetRandomizeSettings_vn(method, param);
            if (method < 0 || method > 3) sane[t] = false;
            c->enterFinding(r % 3, false, REGULAR_CHECK);
            BumpFinding(*vn, DOWN_ARROW_KEY);
            BumpFinding(*vn, LEFT_ARROW_KEY);
            BumpFinding(*vn, RIGHT_ARROW_KEY);
            DisplayUndoMemory(*vn);
            if (r % 10 == 0) ResetCommandMemory_vn();
        }
        // Every row of the randomized tables still sums to 1.
        for (Bnode_bn* nd : net->nodes) {
            const int n = nd->getNumStates(), rows = nd->rel.probs->numEntries / n;
            for (int row = 0; row < rows; ++row) {
                double sum = 0;
                for (int s = 0; s < n; ++s) sum += nd->rel.probs->data[row * n + s];
                if (sum < 1 - 1e-5 || sum > 1 + 1e-5) sane[t] = false;
            }
        }
        delete net;
        CleanupThreadEnding_hv(nullptr);
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    EXPECT_TRUE(sane[0]);
    EXPECT_TRUE(sane[1]);
}

}  // namespace
