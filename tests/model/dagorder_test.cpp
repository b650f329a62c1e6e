// Connected groups, parents-first order, cycles, loops and order checks.
#include <gtest/gtest.h>

#include "graph_fixture.h"
#include "model/dagorder.h"
#include "model/graphwalk.h"

namespace {

// Builds small graphs and checks how nodes are grouped, sorted and tested for order.
// GroupSubconnected gathers connected nodes and IntoDagOrder then sorts inside those groups, so
// the tests call them in that sequence. The net's nodeOrderState carries the outcome: 2 when the
// order is settled, 1 when a cycle prevented that. The other functions work on lists passed to
// them and need no prior sorting.
class DagOrderTest : public GraphTest {};

TEST_F(DagOrderTest, GroupsThenSortsEachGroupParentsFirst) {
    Bnode_bn* C = Node("C");
    Bnode_bn* B = Node("B");
    Bnode_bn* A = Node("A");
    Link(A, B);
    GroupSubconnected(*net);
    EXPECT_EQ(V(net->nodes), (std::vector<Bnode_bn*>{C, B, A}));
    // Each entry is the index just past its group: C fills 0 to 1, B and A fill 1 to 3.
    EXPECT_EQ(std::vector<int>(net->conngroups.begin(), net->conngroups.end()), (std::vector<int>{1, 3}));
    EXPECT_EQ(net->nodeOrderState, 0);
    IntoDagOrder(*net);
    EXPECT_EQ(V(net->nodes), (std::vector<Bnode_bn*>{C, A, B}));
    EXPECT_EQ(net->statsInts[STATS_CYCLES_bn], 0);
    EXPECT_EQ(net->nodeOrderState, 2);
    EXPECT_EQ(C->index, 0);
    EXPECT_EQ(A->index, 1);
    EXPECT_EQ(B->index, 2);
    // State 2: both leave the list alone until the next structural change.
    net->nodes[0] = B;
    // B and C have now changed places by hand, which puts B before its parent A; a new sort would
    // show as a change at index 0.
    net->nodes[2] = C;
    GroupSubconnected(*net);
    IntoDagOrder(*net);
    EXPECT_EQ(net->nodes[0], B);
    // Undoes the exchange, so that list positions agree with each node's index field again.
    net->nodes[0] = C;
    net->nodes[2] = B;
}

TEST_F(DagOrderTest, CyclesCountAndSortAgain) {
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    Link(A, B);
    Link(B, A);
    GroupSubconnected(*net);
    IntoDagOrder(*net);
    EXPECT_EQ(net->nodes.num(), 2);
    EXPECT_EQ(net->statsInts[STATS_CYCLES_bn], 1);
    // State 1 is not settled, so the second pair of calls does the work again and must still keep
    // both nodes.
    EXPECT_EQ(net->nodeOrderState, 1);
    GroupSubconnected(*net);
    IntoDagOrder(*net);
    EXPECT_EQ(net->nodes.num(), 2);
    EXPECT_EQ(net->nodeOrderState, 1);
    Bnode_bn *child = nullptr, *parent = nullptr;
    // The search starts from A alone and reaches the cycle through B. Either link may be reported
    // as the closing one, so both answers pass.
    EXPECT_EQ(FindNumCycles(List({A}), false, true, &child, &parent), 1);
    EXPECT_TRUE((child == A && parent == B) || (child == B && parent == A));
}

TEST_F(DagOrderTest, DelayLinkCyclesCountOnlyWhenAsked) {
    net->numdimensions = 1;
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    Link(A, B);
    Link(B, A);
    SetDelays(A, {1});   // B -> A is a delay link
    // The second argument decides whether delay links count. Without B -> A only A -> B remains,
    // and there is no cycle.
    EXPECT_EQ(FindNumCycles(List({A, B}), false, false, nullptr, nullptr), 0);
    EXPECT_EQ(FindNumCycles(List({A, B}), true, false, nullptr, nullptr), 1);
    BndList_bn out;
    EXPECT_EQ(SortDagOrder(out, List({B, A})), 0);
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{A, B}));
    EXPECT_EQ(IsInDagOrder(List({A, B})), -1);
    EXPECT_FALSE(IsInWeakDagOrder(List({A, B})));   // the delay link counts here
    GroupSubconnected(*net);
    IntoDagOrder(*net);
    EXPECT_EQ(net->nodeOrderState, 2);
    EXPECT_EQ(FindNumCycles(EmptyBNodes, true, false, nullptr, nullptr), 0);
}

TEST_F(DagOrderTest, SortRespectsPathsThroughOutsideNodes) {
    Bnode_bn* B = Node("B");
    Bnode_bn* C = Node("C");
    Bnode_bn* D = Node("D");
    Link(B, C);
    Link(C, D);
    BndList_bn out;
    // C is not in the list, yet the path B -> C -> D still puts B before D.
    SortDagOrder(out, List({B, D}));
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{B, D}));
    SortDagOrder(out, List({D, B}));
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{B, D}));
    BndList_bn same = List({B});
    // Output and input may not be the same list here; the call must fail with a message.
    EXPECT_NE(FailureText([&] { SortDagOrder(same, same); }), "");
}

TEST_F(DagOrderTest, Loops) {
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    Bnode_bn* C = Node("C");
    Bnode_bn* D = Node("D");
    Link(A, B);
    Link(A, C);
    EXPECT_EQ(FindNumLoops(List({A})), 0);   // a tree
    Link(B, D);
    Link(C, D);
    EXPECT_EQ(FindNumLoops(List({D})), 1);   // a diamond, reached from any node
    Bnode_bn* E = Node("E");
    Bnode_bn* F = Node("F");
    Link(E, F);
    // Two links between one pair are not a loop, so the answer stays 0.
    Link(E, F);
    EXPECT_EQ(FindNumLoops(List({E})), 0);   // a double link
    // Loops add up over separate components: one from the diamond, none from E and F.
    EXPECT_EQ(FindNumLoops(List({A, E})), 1);
}

TEST_F(DagOrderTest, OrderChecks) {
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    Bnode_bn* X = Node("X");
    Link(A, B);
    // The result is the index of a node that comes after its own child, here the second A, or -1
    // if the order holds.
    EXPECT_EQ(IsInDagOrder(List({A, B, A})), 2);
    EXPECT_EQ(IsInDagOrder(List({B, A})), 1);
    EXPECT_EQ(IsInDagOrder(List({A, B})), -1);
    EXPECT_EQ(IsInDagOrder(EmptyBNodes), -1);
    EXPECT_TRUE(IsInWeakDagOrder(List({B})));   // parents outside the list
    EXPECT_TRUE(IsInWeakDagOrder(EmptyBNodes));
    EXPECT_FALSE(IsInWeakDagOrder(List({B, A})));
    Link(X, X);
    EXPECT_FALSE(IsInWeakDagOrder(List({X})));
}

TEST_F(DagOrderTest, MissingConnectedKeepsLabels) {
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    Bnode_bn* C = Node("C");
    Link(A, B);
    Link(B, C);
    EXPECT_EQ(FindMissingConnected(net->nodes), nullptr);
    EXPECT_TRUE(ContainsAllConnected(net->nodes));
    A->klabel = 11;
    C->klabel = 13;
    // Null entries are skipped. C is listed but its parent B is not, so B is returned.
    EXPECT_EQ(FindMissingConnected(List({C, nullptr})), B);
    EXPECT_EQ(FindMissingConnected(List({B, C})), A);
    // The search must leave the callers' labels as it found them.
    EXPECT_EQ(A->klabel, 11);
    EXPECT_EQ(C->klabel, 13);
}

TEST_F(DagOrderTest, EmptyNetIsOrdered) {
    GroupSubconnected(*net);
    IntoDagOrder(*net);
    EXPECT_EQ(net->nodes.num(), 0);
    EXPECT_EQ(net->nodeOrderState, 2);
    EXPECT_EQ(net->statsInts[STATS_CYCLES_bn], 0);
}

TEST_F(DagOrderTest, GroupedOrderOfALargerNetIsParentsFirst) {
    // Two components interleaved in the list, one with a path through
    // several generations.
    std::vector<Bnode_bn*> n;
    // The nodes are created with descendants first, so the list order has to be reversed within
    // each component.
    for (int i = 0; i < 8; ++i) n.push_back(Node(("N" + std::to_string(i)).c_str()));
    Link(n[6], n[4]);
    Link(n[4], n[2]);
    Link(n[2], n[0]);
    Link(n[6], n[0]);
    Link(n[7], n[5]);
    Link(n[5], n[3]);
    Link(n[3], n[1]);
    GroupSubconnected(*net);
    IntoDagOrder(*net);
    EXPECT_EQ(net->nodeOrderState, 2);
    EXPECT_EQ(IsInDagOrder(net->nodes), -1);
    EXPECT_TRUE(IsInWeakDagOrder(net->nodes));
    ASSERT_EQ(net->conngroups.num(), 2);
    EXPECT_EQ(net->conngroups[0], 4);
    // The first group is the even-numbered one. The digit's character code has the same parity as
    // the digit, since '0' is 48.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(net->nodes[i]->getName()[1] % 2, 0);
}

}  // namespace
