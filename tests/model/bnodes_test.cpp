// Node lists: set operations, duplicates, order by name, lists from text,
// and the node-list functions of the interface.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "model/bnet.h"

namespace {

// Exercises node lists at two levels: the internal BndList_bn operations, and the exported list
// functions that report faults through the environment. One net with four nodes is made before
// each test and closed after it, and the helpers turn node vectors into lists and back so that
// results compare with their order and duplicates intact. Since errors stay recorded, a test
// clears them with ClearErrors_ihv before it goes on to expect a different number or none.
class NodeListTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr, *X = nullptr;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        net = new Bnet_bn("Lists", CurEnv_hv);
        A = net->newNode("A", 2);
        B = net->newNode("B", 2);
        C = net->newNode("C", 2);
        // X is the variable but "Ab" is the name: it sorts between A and B, and the text "X" finds
        // no node.
        X = net->newNode("Ab", 2);
    }
    void TearDown() override {
        CloseBnetAndFree(net);
        StartedLibraryTest::TearDown();
    }
    static BndList_bn L(std::vector<Bnode_bn*> nodes) {
        BndList_bn l;
        for (Bnode_bn* n : nodes) l.add(n);
        return l;
    }
    static std::vector<Bnode_bn*> V(const BndList_bn& l) { return std::vector<Bnode_bn*>(l.begin(), l.end()); }
};

TEST_F(NodeListTest, SetOperations) {
    BndList_bn out;
    // Entries of the second list are checked against the first list, not against each other, so B
    // is skipped but C goes in twice.
    UnionNodes(out, L({A, B}), L({B, C, C}));
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{A, B, C, C}));
    BndList_bn b = L({B, C});
    // The output is also the second input. Its own entries stay in front and only the missing A is
    // added, giving B, C, A.
    UnionNodes(b, L({A, B}), b);
    EXPECT_EQ(V(b), (std::vector<Bnode_bn*>{B, C, A}));
    BndList_bn a = L({A, B});
    IntersectNodes(out, a, a);
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{A, B}));
    // Here the output is the first input, so the result must be right even though the list changes
    // while it is being worked on.
    IntersectNodes(a, a, L({C, B}));
    EXPECT_EQ(V(a), (std::vector<Bnode_bn*>{B}));
    SubtractNodeLists(out, L({A, B, C}), L({B}));
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{A, C}));
    BndList_bn self = L({A, B});
    self.remove(self);
    EXPECT_EQ(self.num(), 0);
    // With -1 the comparison covers the shorter list; with 3 it fails because the first list has
    // only two entries.
    EXPECT_TRUE(HasSamePrefix(L({A, B}), L({A, B, C}), -1));
    EXPECT_FALSE(HasSamePrefix(L({A, B}), L({A, B, C}), 3));
    EXPECT_TRUE(IsSameNodes(L({A, A}), L({A, B})));
    EXPECT_TRUE(HaveSomeTheSame(L({A, C}), L({B, C})));
    EXPECT_TRUE(L({A, C}).isSubsetAndSameOrder(L({A, B, C})));
    EXPECT_FALSE(L({C, A}).isSubsetAndSameOrder(L({A, B, C})));
}

TEST_F(NodeListTest, Duplicates) {
    BndList_bn l = L({A, B, A, C, B});
    l.removeDups();
    EXPECT_EQ(V(l), (std::vector<Bnode_bn*>{A, B, C}));
    // removeDups uses klabel for its marks and leaves 7 in it, so labels set earlier do not
    // survive the call.
    for (Bnode_bn* n : l) EXPECT_EQ(n->klabel, 7);
    // Which duplicate is reported varies. With five entries it is A, the earliest entry that has a
    // twin, although B repeats sooner. With eight it is C, whose repeat at index 4 comes first,
    // although A stands before it.
    EXPECT_EQ(L({A, B, C, B, A}).findDup(), A);
    EXPECT_EQ(L({A, C, X, B, C, B, A, X}).findDup(), C);
    A->klabel = 123;
    BndList_bn sixteen;
    // C sits at the even indexes and A at the odd ones, so C is both the earliest entry with a
    // twin and the first to repeat.
    for (int i = 0; i < 15; ++i) sixteen.add(i % 2 ? A : C);
    EXPECT_EQ(sixteen.findDup2(), C);
    EXPECT_EQ(A->klabel, 123);
    sixteen.add(B);
    EXPECT_EQ(sixteen.findDup2(), C);
    EXPECT_EQ(A->klabel, 123) << "labels are restored";
}

TEST_F(NodeListTest, OrderByName) {
    EXPECT_LT(CompareNode(A, X), 0);
    Bnode_bn* lower = net->newNode("a", 2);
    EXPECT_LT(CompareNode(X, lower), 0) << "'Ab' before 'a' in byte order";
    BndList_bn l = L({C, lower, A, X, B});
    SortNodes(l);
    EXPECT_EQ(V(l), (std::vector<Bnode_bn*>{A, X, B, C, lower}));
    EXPECT_TRUE(l.containsSorted(A));
    EXPECT_TRUE(l.containsSorted(lower));
    EXPECT_TRUE(l.containsSorted(B));
    BndList_bn m = L({A, C});
    // Both lists must already be in name order; C occurs in each but is kept once.
    MergeSortedNodeLists(m, L({B, C, lower}));
    EXPECT_EQ(V(m), (std::vector<Bnode_bn*>{A, B, C, lower}));
}

TEST_F(NodeListTest, ListsFromText) {
    struct Case { const char* text; int mode; int result; std::vector<Bnode_bn*> nodes; int error; };
    // The mode decides what an unknown name does: 0 skips it, 1 adds a null entry, 2 adds a null
    // entry and reports -3295, and 3 gives up with -1, an empty list and -3294.
    const Case cases[] = {
        {"A, B, X", 1, 1, {A, B, nullptr}, 0},
        {"A,B", 1, 0, {A, B}, 0},
        {"A, X", 0, 1, {A}, 0},
        {"A, X", 2, 1, {A, nullptr}, -3295},
        {"A, X, B", 3, -1, {}, -3294},
        {nullptr, 1, 0, {}, 0},
        {"\xFF\xFE" "A\0\0", 1, -1, {}, -4136},
    };
    for (const Case& c : cases) {
        BndList_bn l;
        EXPECT_EQ(l.addNodesNamed(c.text, net->nodes, c.mode), c.result) << (c.text ? c.text : "null");
        EXPECT_EQ(V(l), c.nodes);
        EXPECT_EQ(LastErrorNumber(), c.error);
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    }
}

TEST_F(NodeListTest, InterfaceFunctions) {
    nodelist_bn* l = NewNodeList2_bn(3, net);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(LengthNodeList_bn(l), 3);
    // Position -10 stands for the last entry, which is still null here, so a null result without
    // an error is correct.
    EXPECT_EQ(NthNode_bn(l, -10), nullptr);
    EXPECT_EQ(LastErrorNumber(), 0);
    ClearNodeList_bn(l);
    AddNodeToList_bn(A, l, -10);
    AddNodeToList_bn(B, l, LengthNodeList_bn(l));
    // The list grows as A, then A B, then C A B, which the index checks below depend on.
    AddNodeToList_bn(C, l, 0);
    EXPECT_EQ(NthNode_bn(l, 0), C);
    EXPECT_EQ(NthNode_bn(l, -10), B);
    // With three entries, position 3 would be the end; 4 lies past it and is refused, leaving the
    // list as it was.
    AddNodeToList_bn(C, l, 4);
    EXPECT_EQ(LastErrorNumber(), -5207);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    EXPECT_EQ(IndexOfNodeInList_bn(B, l, 0), 2);
    EXPECT_EQ(IndexOfNodeInList_bn(B, l, 3), -1);
    EXPECT_EQ(IndexOfNodeInList_bn(B, l, 4), -1);
    EXPECT_EQ(LastErrorNumber(), -5254);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);

    Bnet_bn* other = new Bnet_bn("Other", CurEnv_hv);
    Bnode_bn* O = other->newNode("O", 2);
    // A list that holds nodes of one net refuses a node of another, whether it is added or set.
    AddNodeToList_bn(O, l, -10);
    EXPECT_EQ(LastErrorNumber(), -5264);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    SetNthNode_bn(l, 0, O);
    EXPECT_EQ(LastErrorNumber(), -5265);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    nodelist_bn* nulls = NewNodeList_bn(2, CurEnv_hv);
    SetNthNode_bn(nulls, 1, A);
    AddNodeToList_bn(O, nulls, 0);
    EXPECT_EQ(LastErrorNumber(), -5264);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    // Once A is replaced by null, no entry ties the list to a net any more, so O is accepted.
    SetNthNode_bn(nulls, 1, nullptr);
    AddNodeToList_bn(O, nulls, 0);
    EXPECT_EQ(LastErrorNumber(), 0);
    EXPECT_EQ(nulls->net, other) << "a list of null entries takes the node's net";
    DeleteNodeList_bn(nulls);

    nodelist_bn* empty = NewNodeList2_bn(0, net);
    // The last index of an empty list works out as 0 - 1, hence the -1 in the message.
    EXPECT_EQ(RemoveNthNode_bn(empty, -10), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5209);
    EXPECT_NE(Mesg(LastError()).find("(it is -1)"), std::string::npos);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    // An index far past the end removes the last entry, here B from C A B.
    EXPECT_EQ(RemoveNthNode_bn(l, INT_MAX), B);
    EXPECT_EQ(LengthNodeList_bn(l), 2);

    // This is the net's own list: it can be neither deleted nor cleared by a caller, but a
    // duplicate of it can be changed.
    nodelist_bn* own = net->getNodesAPI(nullptr);
    DeleteNodeList_bn(own);
    EXPECT_EQ(LastErrorNumber(), -5227);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    ClearNodeList_bn(own);
    EXPECT_EQ(LastErrorNumber(), -5181);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    nodelist_bn* dup = DupNodeList_bn(own);
    ASSERT_NE(dup, nullptr);
    AddNodeToList_bn(A, dup, -10);
    EXPECT_EQ(LengthNodeList_bn(dup), LengthNodeList_bn(own) + 1);

    EXPECT_EQ(LengthNodeList_bn(nullptr), 0);
    EXPECT_EQ(DupNodeList_bn(nullptr), nullptr);
    EXPECT_EQ(LastReportNumber(), 0);
    EXPECT_EQ(NewNodeList_bn(-1, CurEnv_hv), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5204);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    DeleteNodeList_bn(dup);
    DeleteNodeList_bn(empty);
    DeleteNodeList_bn(l);
    CloseBnetAndFree(other);
}

}  // namespace
