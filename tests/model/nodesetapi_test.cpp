// The nodeset functions of the interface as a host calls them, with hostile
// arguments: null and UTF-16 names, foreign vis pointers, node lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/ApiCheck.h"
#include "jovira.h"
#include "model/nodesets.h"
#include "visual/vnet.h"

namespace {

using Names = std::vector<std::string>;

// These tests go through the interface functions, most of which report trouble through the error
// list and not by their result. Many checks therefore read LastErrorNumber(), and errors are
// cleared between steps so that an earlier number cannot pass for a new one.
class NodesetApiTest : public ThreeNodeNetTest {
protected:
    NodesetApiTest() : ThreeNodeNetTest("Api") {}
    void TearDown() override {
        // Some tests lower the checking level to 1. Restoring 3 here, not at the end of each test,
        // also covers a test that an ASSERT ended early.
        SetAPICheckLevel_hv(3);
        NetTest::TearDown();
    }
    Names names(const nodelist_bn* list) {
        Names out;
        for (Bnode_bn* nd : list->nodes) out.push_back(nd ? nd->getName() : "(null)");
        return out;
    }
};

TEST_F(NodesetApiTest, MembershipThroughTheInterface) {
    AddNodeToNodeset_bn(a, "G");
    AddNodeToNodeset_bn(c, "G");
    EXPECT_EQ(LastErrorNumber(), 0);
    EXPECT_TRUE(IsNodeInNodeset_bn(a, "G"));
    EXPECT_FALSE(IsNodeInNodeset_bn(b, "G"));
    RemoveNodeFromNodeset_bn(a, "G");
    EXPECT_FALSE(IsNodeInNodeset_bn(a, "G"));
    RemoveNodeFromNodeset_bn(a, "G");   // not a member: nothing
    EXPECT_EQ(LastErrorNumber(), 0);
    for (Bnode_bn* nd : {a, b, c}) EXPECT_TRUE(IsNodeInNodeset_bn(nd, ":Node"));
    // No user nodeset is called Node, so the name without a colon finds nothing, although each of
    // the three nodes is in the category :Node.
    EXPECT_FALSE(IsNodeInNodeset_bn(a, "Node"));
    // Categories are refused for changes.
    AddNodeToNodeset_bn(a, ":Decision");
    EXPECT_EQ(LastErrorNumber(), -2743);
    ClearErrors_ihv(*env, XXX_ERR, false);
    RemoveNodeFromNodeset_bn(a, ":Decision");
    EXPECT_EQ(LastErrorNumber(), -2744);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // For an addition, null counts as an illegal name and gives -2880; the membership question
    // reports it as a null argument, -5252.
    AddNodeToNodeset_bn(a, nullptr);
    EXPECT_EQ(LastErrorNumber(), -2880);
}

TEST_F(NodesetApiTest, NamesMayComeAsUtf16AndOnlyAsciiIsTaken) {
    // The bytes FF FE mark the text as UTF-16 with the low byte first: G, r and p each take a byte
    // pair. The closing zero unit is made of the last written zero and the one the compiler adds
    // to the literal.
    static const char wide[] = "\xFF\xFEG\0r\0p\0\0";   // "Grp", ended by a zero unit
    AddNodeToNodeset_bn(a, wide);
    EXPECT_EQ(LastErrorNumber(), 0);
    EXPECT_TRUE(IsNodeInNodeset_bn(a, "Grp"));
    EXPECT_TRUE(IsNodeInNodeset_bn(a, wide));
    // The second unit is 0x00E9, which is not ASCII. The name is refused as a whole, not shortened
    // to "G", and the message names the argument at fault.
    static const char accented[] = "\xFF\xFEG\0\xE9\0\0";
    AddNodeToNodeset_bn(b, accented);
    EXPECT_EQ(LastErrorNumber(), -5182);
    EXPECT_EQ(LastErrorMesg().rfind("in argument 'nodeset', ", 0), 0u) << LastErrorMesg();
    EXPECT_FALSE(IsNodeInNodeset_bn(b, "Grp"));
    // An odd number of bytes before the zero unit: the units pair the bytes
    // differently, and what is not ASCII is refused.
    static const char odd[] = "\xFF\xFEGr\0\0";
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_FALSE(IsNodeInNodeset_bn(c, odd));
    EXPECT_EQ(LastErrorNumber(), -5182);
}

TEST_F(NodesetApiTest, ANullNameIsRefusedFromLevelTwo) {
    EXPECT_FALSE(IsNodeInNodeset_bn(a, nullptr));
    EXPECT_EQ(LastErrorNumber(), -5252);
    EXPECT_EQ(LastErrorMesg(), "argument 'nodeset' is NULL");
    ClearErrors_ihv(*env, XXX_ERR, false);
    nodelist_bn* list = NewNodeList2_bn(0, net);
    GetNodesInNodeset_bn(list, nullptr, net, nullptr);
    EXPECT_EQ(LastErrorNumber(), -5252);
    // At level 1 the same null name goes unreported: the question answers false and the list stays
    // empty.
    SetAPICheckLevel_hv(1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_FALSE(IsNodeInNodeset_bn(a, nullptr));
    GetNodesInNodeset_bn(list, nullptr, net, nullptr);
    EXPECT_EQ(LastErrorNumber(), 0);
    EXPECT_EQ(LengthNodeList_bn(list), 0);
    DeleteNodeList_bn(list);
}

TEST_F(NodesetApiTest, TheListingAndItsVisArgument) {
    AddVnet(net);
    AddNodeToNodeset_bn(a, "G");
    EXPECT_EQ(std::string(GetAllNodesets_bn(net, false, nullptr)), "G");
    const char* listed = GetAllNodesets_bn(net, true, nullptr);
    // User nodesets come first under their plain names, then the built-in ones with a colon.
    EXPECT_EQ(std::string(listed).substr(0, 9), "G,:Title,");
    // This compares the two pointers, not the text: a repeated call with nothing changed in
    // between returns the same buffer.
    EXPECT_EQ(GetAllNodesets_bn(net, true, nullptr), listed);
    int dummy = 0;
    // A refused call returns the text "error" and not null, so a host that prints the result has
    // something to print.
    EXPECT_STREQ(GetAllNodesets_bn(net, true, &dummy), "error");
    EXPECT_EQ(LastErrorNumber(), -5238);
    EXPECT_EQ(LastErrorMesg().rfind("argument 'vis' should be 0 with this version of >-Jovira (it is ", 0), 0u);
    // Unchecked, the net's own visual net may be named; other pointers are ignored.
    SetAPICheckLevel_hv(1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(std::string(GetAllNodesets_bn(net, false, net->vnets[0])), "G");
    EXPECT_EQ(std::string(GetAllNodesets_bn(net, false, &dummy)), "G");
    SetAPICheckLevel_hv(3);
    EXPECT_STREQ(GetAllNodesets_bn(nullptr, true, nullptr), "error");
    EXPECT_EQ(LastErrorNumber(), -5104);
}

TEST_F(NodesetApiTest, NodesOfANodesetReplaceOrExtendTheList) {
    AddNodeToNodeset_bn(c, "G");
    AddNodeToNodeset_bn(a, "G");
    nodelist_bn* list = NewNodeList2_bn(0, net);
    // The last argument chooses between replacing and extending: null and "no" replace what the
    // list held, "append" keeps it.
    GetNodesInNodeset_bn(list, "G", net, nullptr);
    EXPECT_EQ(names(list), (Names{"C", "A"})) << "member order";
    // Appending does not look for duplicates: A was in the list from G and is added again as a
    // two-state node.
    GetNodesInNodeset_bn(list, ":TwoState", net, "append");
    EXPECT_EQ(names(list), (Names{"C", "A", "A", "B"})) << "net order, appended";
    GetNodesInNodeset_bn(list, ":TwoState", net, "no");
    EXPECT_EQ(names(list), (Names{"A", "B"}));
    GetNodesInNodeset_bn(list, "Nobody", net, "append");
    EXPECT_EQ(names(list), (Names{"A", "B"}));
    // An unknown nodeset counts as an empty one. Appending it changed nothing above; replacing
    // with it empties the list.
    GetNodesInNodeset_bn(list, "Nobody", net, nullptr);
    EXPECT_EQ(names(list), Names{});
    // A library-owned list is refused.
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The cast is needed to pass the net's own node list where a changeable one is expected. The
    // call must refuse it, since filling it would overwrite the net's nodes.
    GetNodesInNodeset_bn(const_cast<nodelist_bn*>(GetNetNodes2_bn(net, nullptr)), "G", net, nullptr);
    EXPECT_EQ(LastErrorNumber(), -5181);
    ClearErrors_ihv(*env, XXX_ERR, false);
    GetNodesInNodeset_bn(nullptr, "G", net, nullptr);
    EXPECT_EQ(LastErrorNumber(), -5110);
    DeleteNodeList_bn(list);
}

TEST_F(NodesetApiTest, SettingAllMembersIsAnOrdinaryErrorThatChangesNothing) {
    AddNodeToNodeset_bn(a, "G");
    nodelist_bn* list = NewNodeList2_bn(0, net);
    // The list holds all three nodes, so if the call did take effect, b would turn up in G.
    GetNodesInNodeset_bn(list, ":Node", net, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodesInNodeset_bn("G", list);
    EXPECT_EQ(LastErrorNumber(), -5747);
    EXPECT_EQ(LastErrorMesg(),
              "setting all the nodes of a >-nodeset at once is not available with this version of >-Jovira");
    EXPECT_EQ(LatestReport(XXX_ERR), nullptr);
    EXPECT_FALSE(IsNodeInNodeset_bn(b, "G"));
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A null list is reported as such, -5110, ahead of the message that the function is not
    // available.
    SetNodesInNodeset_bn("G", nullptr);
    EXPECT_EQ(LastErrorNumber(), -5110);
    DeleteNodeList_bn(list);
}

TEST_F(NodesetApiTest, ColoursAndOrderThroughTheInterface) {
    AddNodeToNodeset_bn(a, "G");
    AddNodeToNodeset_bn(a, "H");
    // The result is the colour before the call. The style was made with its colour disabled, which
    // reads as -2. Passing -1 reads the colour without changing it, while a result of -1 means
    // failure.
    EXPECT_EQ(SetNodesetColor_bn("G", 0xFF0000, net, nullptr), -2) << "the net got a visual net";
    EXPECT_EQ(SetNodesetColor_bn("G", -1, net, nullptr), 0xFF0000);
    EXPECT_EQ(SetNodesetColor_bn("Nobody", 5, net, nullptr), -1);
    EXPECT_EQ(LastErrorNumber(), -2761);
    ClearErrors_ihv(*env, XXX_ERR, false);
    int dummy = 0;
    // A foreign vis pointer is refused before the colour is touched, which the read below
    // confirms.
    EXPECT_EQ(SetNodesetColor_bn("G", 5, net, &dummy), -1);
    EXPECT_EQ(LastErrorNumber(), -5232);
    EXPECT_EQ(SetNodesetColor_bn("G", -1, net, nullptr), 0xFF0000) << "unchanged";
    ReorderNodesets_bn(net, "G, H", nullptr);
    EXPECT_EQ(std::string(GetAllNodesets_bn(net, false, nullptr)), "G,H");
    // The order may be UTF-16 too; this one holds the single name H. H moves to the front and G,
    // which is not named, follows.
    ReorderNodesets_bn(net, "\xFF\xFEH\0\0", nullptr);
    EXPECT_EQ(std::string(GetAllNodesets_bn(net, false, nullptr)), "H,G");
    ClearErrors_ihv(*env, XXX_ERR, false);
    ReorderNodesets_bn(net, "G", &dummy);
    EXPECT_EQ(LastErrorNumber(), -5238);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The hyphen makes the second name illegal, and then the whole order is dropped: G, though
    // legal and named first, does not move.
    ReorderNodesets_bn(net, "G, bad-name", nullptr);
    EXPECT_EQ(LastErrorNumber(), -2881);
    EXPECT_EQ(std::string(GetAllNodesets_bn(net, false, nullptr)), "H,G");
    ReorderNodesets_bn(net, nullptr, nullptr);
    EXPECT_EQ(std::string(GetAllNodesets_bn(net, false, nullptr)), "H,G");
    // An 8-bit order text with a name that begins FF FE: that name is not
    // read as UTF-16 (past its end), it is illegal.
    static const char marked[] = "G\t\xFF\xFE\xFF\xFEK\0K\0n*eat\0\0";
    ClearErrors_ihv(*env, XXX_ERR, false);
    ReorderNodesets_bn(net, marked, nullptr);
    EXPECT_EQ(LastErrorNumber(), -2881);
    EXPECT_EQ(std::string(GetAllNodesets_bn(net, false, nullptr)), "H,G");
}

// Nodesets are copied unless the options text says "no_node_sets". Nodes are looked up by name in
// the copy, because a, b and c belong to the source net.
TEST_F(NodesetApiTest, CopyNetCopiesNodesetsUnlessAskedNot) {
    AddNodeToNodeset_bn(b, "G");
    net_bn* copy = CopyNet_bn(net, "Copy", nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(IsNodeInNodeset_bn(copy->findNodeNamed("B"), "G"));
    EXPECT_FALSE(IsNodeInNodeset_bn(copy->findNodeNamed("A"), "G"));
    DeleteNet_bn(copy);
    net_bn* bare = CopyNet_bn(net, "Bare", nullptr, "no_node_sets");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->nodesets.num(), 0);
    EXPECT_FALSE(IsNodeInNodeset_bn(bare->findNodeNamed("B"), "G"));
    DeleteNet_bn(bare);
}

}  // namespace
