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
    // Replacing the entries moves a list made for no net to the other net,
    // whose nodes alone it then takes.
    nodelist_bn* loose = NewNodeList_bn(0, env);
    EXPECT_EQ(ErrorOf([&] { AddNodeToList_bn(a, loose, -10); }), 0);
    EXPECT_EQ(ErrorOf([&] { GetRelatedNodes_bn(loose, "children", p); }), 0);
    EXPECT_EQ(std::vector<Bnode_bn*>(loose->nodes.begin(), loose->nodes.end()), std::vector<Bnode_bn*>{q});
    EXPECT_EQ(loose->net, other);
    EXPECT_EQ(ErrorOf([&] { AddNodeToList_bn(a, loose, -10); }), -5264);
    EXPECT_EQ(ErrorOf([&] { GetNodesInNodeset_bn(loose, "G", net, nullptr); }), 0);
    EXPECT_EQ(std::vector<Bnode_bn*>(loose->nodes.begin(), loose->nodes.end()), std::vector<Bnode_bn*>{a});
    EXPECT_EQ(loose->net, net);
    DeleteNodeList_bn(loose);
    // A list made for a net is not moved by a function that replaces its
    // entries: each refuses the other net's nodes and leaves it as it was.
    nodelist_bn* given = NewNodeList2_bn(0, other);
    AddNodeToList_bn(q, given, -10);
    nodelist_bn* empty = NewNodeList2_bn(0, net);
    for (nodelist_bn* made : {list, empty}) {
        const std::vector<Bnode_bn*> was(made->nodes.begin(), made->nodes.end());
        const std::pair<const char*, std::function<void()>> replacing[] = {
            {"related", [&] { GetRelatedNodes_bn(made, "children", p); }},
            {"related of many", [&] { GetRelatedNodesMult_bn(made, "parents", given); }},
            {"nodeset", [&] { GetNodesInNodeset_bn(made, "G", other, nullptr); }},
        };
        for (const auto& c : replacing) {
            SCOPED_TRACE(c.first);
            EXPECT_EQ(ErrorOf(c.second), -5890);
            EXPECT_EQ(std::vector<Bnode_bn*>(made->nodes.begin(), made->nodes.end()), was);
            EXPECT_EQ(made->net, net);
        }
        // Its own net's nodes it still takes.
        EXPECT_EQ(ErrorOf([&] { GetNodesInNodeset_bn(made, "G", net, nullptr); }), 0);
        EXPECT_EQ(std::vector<Bnode_bn*>(made->nodes.begin(), made->nodes.end()), std::vector<Bnode_bn*>{a});
    }
    DeleteNodeList_bn(empty);
    DeleteNodeList_bn(given);
    // A list made for a net keeps to it while it holds only null entries.
    SetNthNode_bn(list, 0, nullptr);
    EXPECT_EQ(ErrorOf([&] { GetNodesInNodeset_bn(list, "G", other, "append"); }), -5890);
    EXPECT_EQ(entries(), (std::vector<Bnode_bn*>{nullptr}));
    EXPECT_EQ(list->net, net);
    // A list made for no net, holding only null entries, keeps nothing of
    // the net whose nodes it held.
    nodelist_bn* free = NewNodeList_bn(1, env);
    EXPECT_EQ(ErrorOf([&] { SetNthNode_bn(free, 0, a); }), 0);
    SetNthNode_bn(free, 0, nullptr);
    EXPECT_EQ(ErrorOf([&] { GetNodesInNodeset_bn(free, "G", other, "append"); }), 0);
    EXPECT_EQ(std::vector<Bnode_bn*>(free->nodes.begin(), free->nodes.end()), (std::vector<Bnode_bn*>{nullptr, p}));
    EXPECT_EQ(free->net, other);
    DeleteNodeList_bn(free);
    // A bad relation text is refused before the list is looked at.
    EXPECT_EQ(ErrorOf([&] { GetRelatedNodes_bn(list, "parents,append,cousins", a); }), -2755);
    EXPECT_EQ(list->net, net);
}

// A list the host made for one net takes no node of another, even while it
// is empty or holds only null entries (the host mixed up its nets); a list
// made for no net takes the first net whose node it is given.
TEST_F(ListOwnerTest, AListMadeForANetTakesNoOtherNetsNodeEvenWhileEmpty) {
    nodelist_bn* empty = NewNodeList2_bn(0, net);
    nodelist_bn* nulls = NewNodeList2_bn(2, net);
    EXPECT_EQ(ErrorOf([&] { AddNodeToList_bn(p, empty, -10); }), -5264);
    EXPECT_EQ(ErrorOf([&] { SetNthNode_bn(nulls, 1, p); }), -5265);
    EXPECT_EQ(LengthNodeList_bn(empty), 0);
    EXPECT_EQ(NthNode_bn(nulls, 1), nullptr);
    EXPECT_EQ(ErrorOf([&] { AddNodeToList_bn(a, empty, -10); }), 0);
    nodelist_bn* unowned = NewNodeList_bn(0, env);
    EXPECT_EQ(ErrorOf([&] { AddNodeToList_bn(p, unowned, -10); }), 0);
    EXPECT_EQ(ErrorOf([&] { AddNodeToList_bn(a, unowned, -10); }), -5264);
    DeleteNodeList_bn(unowned);
    DeleteNodeList_bn(nulls);
    DeleteNodeList_bn(empty);
}

}  // namespace
