// Node-list filters, counts and node queries.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "graph_fixture.h"
#include "editing/setters.h"
#include "model/netqueries.h"

namespace {

// Checks the helpers that filter, count and compare nodes over a list, and those that answer
// questions about one node's parents and delays. The graph fixture supplies the net and short ways
// to make nodes, links and lists; the tests then often set findings, kinds or dimensions straight
// in the fields, to reach states without going through other code. Results are compared as ordered
// vectors, so the order of a list matters as much as its members. Some helpers append to the list
// they are given and others replace it, which the tests show by starting from a list that is not
// empty.
class NetQueriesTest : public GraphTest {
protected:
    // The new array is handed over to the finding; nothing here deletes it.
    static void Likeli(Bnode_bn* nd, float a, float b) { nd->finding.setLikeli(new float[2]{a, b}, nd->var); }
};

TEST_F(NetQueriesTest, FindingClasses) {
    Bnode_bn* S = Node("S");    // state
    Bnode_bn* R = Node("R");    // real only
    Bnode_bn* Q = Node("Q");    // likelihood only
    Bnode_bn* SQ = Node("SQ");  // likelihood and state
    Bnode_bn* N = Node("N");    // nothing
    Bnode_bn* NaN = Node("NaN");   // a NaN real counts as a value
    S->finding.setState(1, S->var);
    R->finding.real = 2.5;
    Likeli(Q, 1, 0.5f);
    Likeli(SQ, 1, 0.5f);
    // Written straight to the field so that the state stands beside the likelihood. A definite
    // value then outranks it: SQ is listed with the positive evidence and left out of the
    // likelihood list.
    SQ->finding.state = 0;
    NaN->finding.real = std::nan("");
    const BndList_bn all = net->nodes;
    BndList_bn out;
    AddNodesWithPosEvid(out, all);
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{S, R, SQ, NaN}));
    EXPECT_EQ(NumPosEvidNodes(all), 4);
    out.clear();
    AddNodesWithLikeliFindings(out, all);
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{Q}));
    out.clear();
    AddNodesWithFindings(out, all);
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{S, R, Q, SQ, NaN}));
    // N is already in the list and is also the one node without a finding, so it ends up there
    // twice: appending does not check for duplicates.
    out = List({N});
    AddNodesWithoutFindings(out, all);   // appends, never removes
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{N, N}));
    EXPECT_TRUE(HasSomeFinding(all));
    EXPECT_FALSE(HasSomeFinding(List({N})));
    EXPECT_TRUE(HasLikeliFinding(all));
    EXPECT_FALSE(HasLikeliFinding(List({S, R})));
}

TEST_F(NetQueriesTest, CountsOverLists) {
    Bnode_bn* A = Node("A");
    Bnode_bn* B = net->newNode("B", 4);
    Bnode_bn* Z = net->newNode("Z", 0);   // no states
    Link(A, B);
    // The second link from the same parent takes its own position, so B has 2 parents in the count
    // below.
    Link(A, B);
    // The minimum of no nodes is INT_MAX, so a caller must rule out an empty list before using it
    // as a size.
    EXPECT_EQ(MinNumStates(EmptyBNodes), INT_MAX);
    EXPECT_EQ(MaxNumStates(EmptyBNodes), 0);
    EXPECT_EQ(MaxNumPreds(EmptyBNodes), 0);
    EXPECT_EQ(MinNumStates(List({B, A})), 2);
    EXPECT_EQ(MinNumStates(List({B, Z, A})), 0);
    EXPECT_EQ(MaxNumStates(List({A, B, Z})), 4);
    EXPECT_EQ(MaxNumPreds(List({A, B})), 2);
    EXPECT_TRUE(AreStateCompatible(List({A, B}), List({A, B})));
    // Lists are compared position by position: counts 2, 4 against 4, 2 do not fit, though the
    // same nodes are in both.
    EXPECT_FALSE(AreStateCompatible(List({A, B}), List({B, A})));
    EXPECT_FALSE(AreStateCompatible(List({A}), List({A, A})));
    Bnode_bn* A2 = Node("A2");
    EXPECT_TRUE(DoAllNodesHaveSameStates(List({A, A2})));
    EXPECT_FALSE(DoAllNodesHaveSameStates(List({A, B})));
    EXPECT_TRUE(DoAllNodesHaveSameStates(List({Z})));
    char** names = new char*[2]{NewCopy("lo"), NewCopy("hi")};
    ASSERT_EQ(A2->setStateNames(names, 0), nullptr);
    // Both nodes still have two states, but only A2 names them. Both orders are tried, as the
    // named node may come first or second.
    EXPECT_FALSE(DoAllNodesHaveSameStates(List({A, A2})));
    EXPECT_FALSE(DoAllNodesHaveSameStates(List({A2, A})));
    // An empty list breaks the precondition and must end in a failure text, not in an answer.
    EXPECT_NE(FailureText([] { DoAllNodesHaveSameStates(EmptyBNodes); }), "");
}

TEST_F(NetQueriesTest, KindsAndOrdering) {
    Bnode_bn* A = Node("A");
    Bnode_bn* K1 = Node("K1");
    Bnode_bn* B = Node("B");
    Bnode_bn* K2 = Node("K2");
    K1->kind = CONSTANT_NODE;
    K2->kind = CONSTANT_NODE;
    BndList_bn out = List({B});
    // The old content does not stay in front: B appears once, at its place in the net, after the
    // constant nodes.
    PutConstNodesFirst(out, net->nodes);
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{K1, K2, A, B}));
    out.clear();
    AddNodesOfKind(out, CONSTANT_NODE, net->nodes);
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{K1, K2}));
    B->rel.setDeterminTable(new int[1]{0});
    // Replaces the list, unlike the Add methods: K1 and K2 are gone afterwards.
    GetNodesWithTables(out, net->nodes);
    EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{B}));
    // B has no children here, so its own table is what counts.
    EXPECT_TRUE(HasTableSuccs(*B));
    EXPECT_FALSE(HasTableSuccs(*A));
}

TEST_F(NetQueriesTest, PositionsAmongParents) {
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    Bnode_bn* C = Node("C");
    Link(B, C);
    Link(A, C);
    Link(B, C);
    EXPECT_EQ(IndexOfPred(B, *C), 0);
    EXPECT_EQ(IndexOfPred(C, *C), -1);
    int small[1] = {-9};
    int size = 1;
    // On entry size is the room, on return the number of matches. B stands at positions 0 and 2,
    // which is more than the room of 1, so a new array comes back that the caller must delete.
    // With enough room the caller's own array is returned.
    int* got = GetIndexesOfPred(B, *C, small, size);   // too small: a new array
    ASSERT_NE(got, small);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 2);
    delete[] got;
    int room[3];
    size = 3;
    EXPECT_EQ(GetIndexesOfPred(A, *C, room, size), room);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(room[0], 1);
    size = 0;
    EXPECT_EQ(GetIndexesOfPred(C, *C, nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
    // Input names: the parent at each position, the node itself past them.
    EXPECT_STREQ(GetInputName(1, *C), "A");
    // C has three parents at 0 to 2, so 3 is the first position past them.
    EXPECT_STREQ(GetInputName(3, *C), "C");
}

TEST_F(NetQueriesTest, SolitaryNodes) {
    Bnode_bn* A = Node("A");
    Bnode_bn* D = Node("D");
    Bnode_bn* B = Node("B");
    EXPECT_TRUE(IsSolitary(*A));
    D->kind = DISCONNECTED_NODE;
    Link(D, A);
    // A link from a disconnected node does not count, so A is still solitary until B is linked.
    EXPECT_TRUE(IsSolitary(*A));
    Link(B, A);
    EXPECT_FALSE(IsSolitary(*A));
    EXPECT_FALSE(IsSolitary(*B));
    EXPECT_FALSE(IsQueryNode(*A));
}

TEST_F(NetQueriesTest, DelayLinksAndTheirRanks) {
    net->numdimensions = 1;
    Bnode_bn* P = Node("P");
    Bnode_bn* Q = Node("Q");
    Bnode_bn* C = Node("C");
    Link(P, C);
    Link(P, C);
    Link(Q, C);
    Link(P, C);
    Link(P, C);
    EXPECT_FALSE(HasDelayLink(*C));
    EXPECT_EQ(LinkOrdinalDelay(*C, 0, 0), 0);
    SetDelays(C, {1, 3, 1, 2, 0});
    EXPECT_TRUE(HasDelayLink(*C));
    // Four of C's five delays are non-zero, and P adds none, having no parents.
    EXPECT_EQ(NumDelayLinks_bn(List({C, P})), 4);
    const int want[] = {1, 3, 1, 2, 0};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(LinkOrdinalDelay(*C, j, 0), want[j]) << j;
    EXPECT_EQ(LinkOrdinalDelay(*C, 5, 0), 0);
    EXPECT_EQ(LinkOrdinalDelay(*C, -1, 0), 0);
}

TEST_F(NetQueriesTest, LinkDelayRowsInTwoDimensions) {
    // Link j's delays are row j of the array: j * 2 + d.
    net->numdimensions = 2;
    Bnode_bn* P = Node("P");
    Bnode_bn* C = Node("C");
    Link(P, C);
    Link(P, C);
    Link(P, C);
    SetDelays(C, {0, 2, 0, 0, 0, 1});
    EXPECT_EQ(LinkOrdinalDelay(*C, 0, 0), 0);
    EXPECT_EQ(LinkOrdinalDelay(*C, 0, 1), 2);
    EXPECT_EQ(LinkOrdinalDelay(*C, 1, 1), 0);
    EXPECT_EQ(LinkOrdinalDelay(*C, 2, 1), 1);
    EXPECT_EQ(LinkOrdinalDelay(*C, 2, 2), 0);   // no such dimension
    // The rows are {0, 2}, {0, 0} and {0, 1}. A link counts once if any of its dimensions has a
    // delay, so the middle one is left out.
    EXPECT_EQ(NumDelayLinks_bn(List({C})), 2);
}

// A net becomes a time-delay net once (0 to 1); asking for what it has does
// nothing; any other change is an internal error that leaves the count.
TEST_F(NetQueriesTest, DimensionsOnlyGrowFromNoneToOne) {
    struct Case {
        int from, to;
        bool ok;
        int after;
    } cases[] = {{0, 0, true, 0}, {0, 1, true, 1}, {1, 1, true, 1}, {2, 2, true, 2}, {0, 2, false, 0},
                 {1, 2, false, 1}, {1, 0, false, 1}, {2, 1, false, 2}, {0, -1, false, 0}, {0, INT_MAX, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        // Set directly, because the call under test never leads to 2 by itself.
        net->numdimensions = c.from;
        // Old reports must go first, or the one found below could belong to an earlier case.
        ClearErrors_ihv(*env, XXX_ERR, false);
        StartOutput();
        EXPECT_EQ(ChangeNumDimns(*net, c.to), c.ok);
        Output();
        EXPECT_EQ(net->numdimensions, c.after);
        rept_hv* r = LatestReport(XXX_ERR, 1000);
        EXPECT_EQ(r != nullptr, !c.ok);
        if (r) {
            EXPECT_NE(Mesg(r).find("(0)"), std::string::npos) << Mesg(r);
        }
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    net->numdimensions = 0;
}

}  // namespace
