// A net without a drawing gets one when a host first asks where or how a
// node is drawn: every node then has a place of its own, on a drawing grown
// to hold them all.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "jovira.h"
#include "support/library_fixture.h"
#include "support/net_text.h"
#include "visual/vnet.h"

namespace {

class NodePlacesApiTest : public StartedLibraryTest {};

TEST_F(NodePlacesApiTest, EveryNodeOfANetWithoutADrawingGetsItsOwnPlace) {
    constexpr int n = 1000;
    net_bn* net = NewNet_bn("Many", env);
    std::vector<node_bn*> nodes;
    for (int i = 0; i < n; ++i) nodes.push_back(NewNode_bn(("N" + std::to_string(i)).c_str(), 2, net));
    SetNodeVisStyle_bn(nodes[0], nullptr, "Default");   // the drawing is made, every node placed
    ASSERT_EQ(LastError(), nullptr) << LastErrorMesg();
    std::set<std::pair<double, double>> places;
    for (node_bn* node : nodes) {
        double x = -1, y = -1;
        GetNodeVisPosition_bn(node, nullptr, &x, &y);
        EXPECT_GT(x, 0);
        EXPECT_GT(y, 0);
        places.insert({x, y});
    }
    EXPECT_EQ(places.size(), (size_t)n);
    DeleteNet_bn(net);
}

// Nodes added to a drawn net get no place until the check before a save
// lays them out; undo and redo then give back, byte for byte, the net each
// save wrote, and saving again writes the same.
TEST_F(NodePlacesApiTest, NodesPlacedBySavingComeBackTheSameAfterUndoAndRedo) {
    net_bn* net = NewNet_bn("Placed", env);
    node_bn* a = NewNode_bn("A", 2, net);
    NewNode_bn("B", 2, net);
    SetNodeVisStyle_bn(a, nullptr, "Default");   // the drawing is made
    SetNetNumUndos_bn(net, 100, 1e8, nullptr);
    ASSERT_EQ(LastError(), nullptr) << LastErrorMesg();
    std::vector<std::string> texts{WrittenNetText(env, net)};
    node_bn *c = nullptr, *d = nullptr;
    const std::vector<std::function<void()>> steps = {
        [&] { c = NewNode_bn("C", 2, net); },
        [&] { d = NewNode_bn("D", 3, net); },
        [&] { AddLink_bn(c, d); },
        [&] { NewNode_bn("E", 2, net); },
    };
    for (auto& step : steps) {
        step();
        ASSERT_EQ(LastError(), nullptr) << LastErrorMesg();
        texts.push_back(WrittenNetText(env, net));
        ASSERT_NE(texts.back(), texts[texts.size() - 2]);
        EXPECT_EQ(WrittenNetText(env, net), texts.back()) << "a second save writes the same";
    }
    const std::string& last = texts.back();
    EXPECT_NE(last.find("E"), std::string::npos);
    const int n = (int)steps.size();
    for (int i = n; i > 0; --i) {
        ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0) << "undo of step " << i << ": " << LastErrorMesg();
        EXPECT_EQ(WrittenNetText(env, net), texts[(size_t)i - 1]) << "after undoing step " << i;
    }
    for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(RedoNetOper_bn(net, -1), 0) << "redo of step " << i << ": " << LastErrorMesg();
        EXPECT_EQ(WrittenNetText(env, net), texts[(size_t)i]) << "after redoing step " << i;
    }
    DeleteNet_bn(net);
}

// At the complete checking level a node argument's visual nodes are
// checked in full: a drawn node passes, and one whose visual node was
// spoiled is refused with an error, the node left as it was.
TEST_F(NodePlacesApiTest, TheCompleteCheckOfANodeLooksAtItsVisualNodes) {
    net_bn* net = NewNet_bn("Deep", env);
    node_bn* a = NewNode_bn("A", 2, net);
    NewNode_bn("B", 2, net);
    SetNodeVisStyle_bn(a, nullptr, "Default");
    const int level = ArgumentChecking_hv(4, env);   // COMPLETE_CHECK
    SetNodeTitle_bn(a, "Alpha");
    EXPECT_EQ(LastError(), nullptr) << LastErrorMesg();
    ASSERT_EQ(a->vns.num(), 1);
    a->vns[0]->height = 0;
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodeTitle_bn(a, "Beta");
    EXPECT_NE(LastError(), nullptr);
    ArgumentChecking_hv(level, env);
    EXPECT_STREQ(GetNodeTitle_bn(a), "Alpha");
    a->vns[0]->height = 1;
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

}  // namespace
