// A host's node list holds the nodes of one net: every function that puts
// nodes into a host's list refuses nodes of another net while the list keeps
// entries of its own net (the list would hold two nets' nodes and be guarded
// by the wrong net's lock), and changes nothing then.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/ApiCheck.h"
#include "jovira.h"
#include "model/bnet.h"

namespace {

class ListOwnerTest : public ThreeNodeNetTest {
protected:
    ListOwnerTest() : ThreeNodeNetTest("Mine") {}
    Bnet_bn* other = nullptr;
    Bnode_bn* p = nullptr;
    Bnode_bn* q = nullptr;
    nodelist_bn* list = nullptr;
    void SetUp() override {
        ThreeNodeNetTest::SetUp();
        if (HasFatalFailure()) return;
        AddLink_bn(a, b);
        AddNodeToNodeset_bn(a, "G");
        other = new Bnet_bn("Other", env);
        p = other->newNode("P", 2);
        q = other->newNode("Q", 2);
        AddLink_bn(p, q);
        AddNodeToNodeset_bn(p, "G");
        list = NewNodeList2_bn(0, net);
        AddNodeToList_bn(a, list, -10);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    void TearDown() override {
        DeleteNodeList_bn(list);
        delete other;
        ThreeNodeNetTest::TearDown();
    }
    int ErrorOf(const std::function<void()>& f) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        f();
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
    std::vector<Bnode_bn*> entries() const { return {list->nodes.begin(), list->nodes.end()}; }
};

TEST_F(ListOwnerTest, NodesOfAnotherNetAreRefusedWhileTheListKeepsItsOwn) {
    nodelist_bn* given = NewNodeList2_bn(0, other);
    AddNodeToList_bn(q, given, -10);
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"nodeset, append", [&] { GetNodesInNodeset_bn(list, "G", other, "append"); }},
        {"parents, append", [&] { GetRelatedNodes_bn(list, "parents,append", q); }},
        {"children, union", [&] { GetRelatedNodes_bn(list, "children, union", p); }},
        {"ancestors, intersection", [&] { GetRelatedNodes_bn(list, "ancestors intersection", q); }},
        {"descendents, subtract", [&] { GetRelatedNodes_bn(list, "descendents,subtract", p); }},
        {"many, append", [&] { GetRelatedNodesMult_bn(list, "parents,append", given); }},
        {"add one", [&] { AddNodeToList_bn(p, list, -10); }},
        {"set one", [&] { SetNthNode_bn(list, 0, p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int number = ErrorOf(c.call);
        EXPECT_TRUE(number == -5890 || number == -5264 || number == -5265) << number;
        EXPECT_EQ(entries(), std::vector<Bnode_bn*>{a});
        EXPECT_EQ(list->net, net);
    }
    // The nodes of the list's own net are taken.
    EXPECT_EQ(ErrorOf([&] { GetRelatedNodes_bn(list, "children,append", a); }), 0);
    EXPECT_EQ(entries(), (std::vector<Bnode_bn*>{a, b}));
    EXPECT_EQ(ErrorOf([&] { GetNodesInNodeset_bn(list, "G", net, "append"); }), 0);
    EXPECT_EQ(entries(), (std::vector<Bnode_bn*>{a, b, a}));
    DeleteNodeList_bn(given);
}

TEST_F(ListOwnerTest, AListThatKeepsNothingChangesNet) {
    // Replacing the entries moves the list to the other net, whose nodes
    // alone it then takes.
    EXPECT_EQ(ErrorOf([&] { GetRelatedNodes_bn(list, "children", p); }), 0);
    EXPECT_EQ(entries(), std::vector<Bnode_bn*>{q});
    EXPECT_EQ(list->net, other);
    EXPECT_EQ(ErrorOf([&] { AddNodeToList_bn(a, list, -10); }), -5264);
    EXPECT_EQ(ErrorOf([&] { GetNodesInNodeset_bn(list, "G", net, nullptr); }), 0);
    EXPECT_EQ(entries(), std::vector<Bnode_bn*>{a});
    EXPECT_EQ(list->net, net);
    // A list of null entries keeps nothing of its net.
    SetNthNode_bn(list, 0, nullptr);
    EXPECT_EQ(ErrorOf([&] { GetNodesInNodeset_bn(list, "G", other, "append"); }), 0);
    EXPECT_EQ(entries(), (std::vector<Bnode_bn*>{nullptr, p}));
    EXPECT_EQ(list->net, other);
    // A bad relation text is refused before the list is looked at.
    EXPECT_EQ(ErrorOf([&] { GetRelatedNodes_bn(list, "parents,append,cousins", a); }), -2755);
    EXPECT_EQ(list->net, other);
}

}  // namespace
