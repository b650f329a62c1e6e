// A change that keeps a whole copy of a node for undo, undone and then
// dropped with the redo list: the net's name table must still hold the
// node's own name text, so the net writes out and finds the node after.
#include <gtest/gtest.h>

#include <string>

#include "jovira.h"
#include "support/net_fixture.h"
#include "support/net_text.h"

namespace {

class WholeNodeUndoTest : public NetTest {
protected:
    WholeNodeUndoTest() : NetTest("Whole") {}
};

TEST_F(WholeNodeUndoTest, UndoneStateChangeThenANewEditKeepsTheNameTableValid) {
    net->undoer.setNumUndos(100, 0);
    Bnode_bn* d = NewNode_bn("D", 2, net);
    const std::string before = WrittenNetText(env, net);
    ASSERT_EQ(d->setStates(4, nullptr, nullptr, nullptr, nullptr, false, 3), nullptr);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    // A new edit drops the redo record, and the copy of the node with it.
    ASSERT_NE(NewNode_bn("E", 2, net), nullptr);
    EXPECT_EQ(GetNodeNamed_bn("D", net), d);
    const std::string after = WrittenNetText(env, net);
    EXPECT_NE(after.find("node D {"), std::string::npos);
    EXPECT_NE(after.find("node E {"), std::string::npos);
}

}  // namespace
