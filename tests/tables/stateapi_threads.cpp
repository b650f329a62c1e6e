// State edits through the interface from two threads at once, each on a net
// of its own (added states get made-up names, children's tables are rebuilt):
// neither sees the other's work, and every table stays the right size.
#include <gtest/gtest.h>

#include <thread>

#include "support/library_fixture.h"
#include "jovira.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

class StateApiThreads : public StartedLibraryTest {};

TEST_F(StateApiThreads, EditsOnSeparateNetsStayApart) {
    Bnet_bn* nets[2];
    Bnode_bn* parents[2];
    Bnode_bn* children[2];
    for (int k = 0; k < 2; ++k) {
        nets[k] = new Bnet_bn(k ? "B" : "A", env);
        parents[k] = nets[k]->newNode("p", 3);
        children[k] = nets[k]->newNode("c", 2);
        children[k]->addParent_(parents[k]);
        parents[k]->succs.add(children[k]);
        const float probs[6] = {0.5f, 0.5f, 0.25f, 0.75f, 1, 0};
        SetNodeProbs_bn(children[k], nullptr, probs);
    }
    int wrong[2] = {0, 0};
    auto editor = [&](int k) {
        const int rotation[3] = {1, 2, 0};
        for (int i = 0; i < 300; ++i) {
            AddNodeStates_bn(parents[k], 0, nullptr, 2, -1);
            RemoveNodeState_bn(parents[k], 1);
            RemoveNodeState_bn(parents[k], 0);
            ReorderNodeStates_bn(parents[k], rotation);
            if (GetNodeNumberStates_bn(parents[k]) != 3 || children[k]->rel.probs->numEntries != 6) ++wrong[k];
        }
    };
    std::thread a(editor, 0), b(editor, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    for (Bnet_bn* n : nets) delete n;
}

}  // namespace
