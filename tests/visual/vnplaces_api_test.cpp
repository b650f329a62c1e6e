// A net without a drawing gets one when a host first asks where or how a
// node is drawn: every node then has a place of its own, on a drawing grown
// to hold them all.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "jovira.h"
#include "support/library_fixture.h"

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

}  // namespace
