// Exact name lookup in a large net, through the compact copy of the name
// table: the same answers as the table, before and after every kind of
// edit of the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/HashTable.h"
#include "jovira.h"
#include "support/net_fixture.h"

namespace {

class NameIndexTest : public NetTest {
protected:
    static constexpr int Count = 4500;   // above the size where the copy is used
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 0; i < Count; ++i) nodes.push_back(net->newNode(NameOf(i).c_str(), 2));
    }
    // Short names, and names longer than a slot holds that differ only at
    // their ends.
    static std::string NameOf(int i) {
        return i % 3 == 0 ? "LongNodeNameSharing_" + std::to_string(i) : "N" + std::to_string(i);
    }
    // Looks up every node twice over (enough for the copy to be made) and
    // expects each to be found.
    void ExpectAllFound() {
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < (int)nodes.size(); ++i)
                if (nodes[i]) {
                    ASSERT_EQ(net->findNodeNamed(nodes[i]->getName()), nodes[i]) << i;
                }
        ASSERT_NE(net->nameIndex, nullptr);
    }
    std::vector<Bnode_bn*> nodes;
};

TEST_F(NameIndexTest, FindsEveryNameAndNothingElse) {
    ExpectAllFound();
    EXPECT_EQ(net->findNodeNamed("N1x"), nullptr);
    EXPECT_EQ(net->findNodeNamed(""), nullptr);
    EXPECT_EQ(net->findNodeNamed("LongNodeNameSharing_1"), nullptr);
    EXPECT_EQ(net->findNodeNamed("LongNodeNameSharing_30"), nodes[30]);
    EXPECT_EQ(net->findNodeNamed(nullptr), nullptr);
    // Auxiliary nodes are found after the net's own.
    auto* aux = new Bnode_bn(nullptr, "Aux1", 2, NATURE_NODE);
    net->auxnodes.add(aux);
    EXPECT_EQ(net->findNodeNamed("Aux1"), aux);
    net->auxnodes.clear();
    delete aux;
}

TEST_F(NameIndexTest, FollowsEveryEditOfTheTable) {
    ExpectAllFound();
    // A rename through the interface.
    SetNodeName_bn(nodes[7], "Renamed7");
    EXPECT_EQ(net->findNodeNamed("N7"), nullptr);
    EXPECT_EQ(net->findNodeNamed("Renamed7"), nodes[7]);
    ExpectAllFound();
    // A node removed, and one added.
    net->removeNode_(*nodes[8]);
    EXPECT_EQ(net->findNodeNamed("N8"), nullptr);
    Bnode_bn* gone = nodes[8];
    nodes[8] = nullptr;
    ExpectAllFound();
    EXPECT_EQ(net->findNodeNamed("N8"), nullptr);
    net->addNode_(*gone);
    EXPECT_EQ(net->findNodeNamed("N8"), gone);
    nodes[8] = gone;
    ExpectAllFound();
    // The table made afresh.
    delete net->nameTable;
    net->nameTable = nullptr;
    SetNodeName_bn(nodes[10], "Ten");
    EXPECT_EQ(net->findNodeNamed("Ten"), nodes[10]);
    EXPECT_EQ(net->findNodeNamed("N10"), nullptr);
    ExpectAllFound();
    // Deleting a node through the interface.
    DeleteNode_bn(nodes[11]);
    nodes[11] = nullptr;
    EXPECT_EQ(net->findNodeNamed("N11"), nullptr);
    ExpectAllFound();
}

}  // namespace
