// Link names and lists, their order, directed paths and child lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graph_fixture.h"
#include "model/graphwalk.h"
#include "model/links.h"

namespace {

// Checks the functions that sort, collect and trace links, on small nets built by hand. A link is
// named by its child and an index into that child's parents, so the order of the Link calls in a
// test fixes the indexes it expects: after Link(z, b) and Link(a, b), the link a -> b is {b, 1}.
// Results are copied into vectors and compared with their order included. Moving or adding a Link
// call therefore changes the expected values further down.
class LinksTest : public GraphTest {};

std::vector<BnLinkSpec_bn> Vl(const BnLinkSpecList_bn& links) {
    return std::vector<BnLinkSpec_bn>(links.begin(), links.end());
}

TEST_F(LinksTest, SortLinksByChildNameThenAddressThenIndex) {
    Bnode_bn* a = Node("a");
    Bnode_bn* ab = Node("ab");
    Bnode_bn* b = Node("b");
    Bnode_bn* high = Node("\xC3z");   // a byte above 127 sorts after ASCII letters
    Bnode_bn* p = Node("p");
    for (Bnode_bn* c : {a, ab, high}) Link(p, c);
    // Two links from the same parent enter b, so {b, 0} and {b, 1} agree in name and address and
    // the index has to decide.
    Link(p, b);
    Link(p, b);
    // Children of two nets whose names agree over the full 30 characters
    // (and differ only after them) go by address.
    Bnet_bn* other = new Bnet_bn("H", env);
    // Nothing links into these two nodes. Sorting goes by the child and the index, so {x1, 0}
    // needs no parent behind it.
    Bnode_bn* x1 = Node("x23456789012345678901234567890_tail_one");
    Bnode_bn* x2 = other->newNode("x23456789012345678901234567890_tail_two", 2);
    // Which node gets the lower address depends on the allocator, so the expected order is worked
    // out at run time.
    Bnode_bn* lo = x1 < x2 ? x1 : x2;
    Bnode_bn* hi = x1 < x2 ? x2 : x1;
    // As an unsigned byte \xC3 is 195, above 'x' at 120, so `high` comes last; read as a signed
    // char it would be -61 and come first.
    const std::vector<BnLinkSpec_bn> want = {{a, 0}, {ab, 0}, {b, 0}, {b, 1}, {lo, 0}, {hi, 0}, {high, 0}};

    std::mt19937 gen(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<BnLinkSpec_bn> shuffled = want;
        std::shuffle(shuffled.begin(), shuffled.end(), gen);
        BnLinkSpecList_bn links;
        for (const BnLinkSpec_bn& l : shuffled) links.add(l);
        SortLinks(links);
        EXPECT_EQ(Vl(links), want) << "round " << round;
    }
    BnLinkSpec_bn same(b, 1);
    EXPECT_EQ(link_greater(&same, &same), 0);
    BnLinkSpec_bn l1(x1, 0), l2(x2, 0);
    // The sign must swap with the arguments for a sort to be consistent. A result of 0 both ways
    // would pass this line, so the next one rules it out.
    EXPECT_EQ(link_greater(&l1, &l2), -link_greater(&l2, &l1));
    EXPECT_NE(link_greater(&l1, &l2), 0);
    delete other;
}

TEST_F(LinksTest, NodePairsDropRepeatsWithinARun) {
    Bnode_bn* P = Node("P");
    Bnode_bn* Q = Node("Q");
    Bnode_bn* X = Node("X");
    Bnode_bn* Y = Node("Y");
    Link(P, X);
    Link(P, X);
    Link(Q, X);
    Link(P, Y);
    // Storage beyond the lists' length holds nodes that must not count as
    // pairs already given.
    BndList_bn parents = List({Q, P, P, Q}), children = List({X, X, X, X});
    parents.N = children.N = 0;
    BnLinkSpecList_bn links = LinksEntering(List({X, Y}));
    // Sorted, the links are {X, 0}, {X, 1}, {X, 2}, {Y, 0} with parents P, P, Q, P. The second P
    // -> X is dropped, while P comes again for Y because that pair is a new one.
    SortLinks(links);
    LinksToNodePairs(links, parents, children);
    EXPECT_EQ(V(parents), (std::vector<Bnode_bn*>{P, Q, P}));
    EXPECT_EQ(V(children), (std::vector<Bnode_bn*>{X, X, Y}));

    // A child whose links are not consecutive gives its pair again.
    BnLinkSpecList_bn split;
    split.add(X, 0);
    split.add(Y, 0);
    split.add(X, 1);
    BndList_bn ps, cs;
    // Repeats are dropped among neighbouring links of one child, so a caller that wants each pair
    // once must group the links by child first, as SortLinks does above.
    LinksToNodePairs(split, ps, cs);
    EXPECT_EQ(V(ps), (std::vector<Bnode_bn*>{P, P, P}));
    EXPECT_EQ(V(cs), (std::vector<Bnode_bn*>{X, Y, X}));
}

TEST_F(LinksTest, DirectedPathListsTheLinksFromTheFromEnd) {
    Bnode_bn* z = Node("z");
    Bnode_bn* a = Node("a");
    Bnode_bn* b = Node("b");
    Bnode_bn* c = Node("c");
    // z is made the first parent of b and c so that the links on the path have index 1; a path
    // reported with index 0 throughout would fail.
    Link(z, b);
    Link(a, b);   // index 1 of b
    Link(z, c);
    Link(b, c);   // index 1 of c

    BnLinkSpecList_bn path;
    EXPECT_TRUE(DirectedPath1(path, a, c));
    EXPECT_EQ(Vl(path), (std::vector<BnLinkSpec_bn>{{b, 1}, {c, 1}}));

    BnLinkSpecList_bn none;
    // z has no parents, so {z, 99} names no link. It marks the list, which a failed search must
    // hand back as it was.
    none.add(z, 99);
    EXPECT_FALSE(DirectedPath1(none, c, a));
    EXPECT_EQ(Vl(none), (std::vector<BnLinkSpec_bn>{{z, 99}})) << "nothing appended";

    BnLinkSpecList_bn self;
    // A node reaches itself over zero links: the answer is true with nothing added, so an empty
    // list alone does not mean that no path was found.
    EXPECT_TRUE(DirectedPath1(self, a, a));
    EXPECT_EQ(self.num(), 0);

    // A direct link beats the longer way round; `to` is left as it was.
    Link(a, c);
    BndList_bn to = List({z, c});
    BnLinkSpecList_bn shortest;
    EXPECT_TRUE(DirectedPath(shortest, List({a}), to));
    // a is now the third parent of c, hence index 2; the way over b would give {b, 1} and {c, 1}.
    // The other target, z, has no parents and cannot be reached.
    EXPECT_EQ(Vl(shortest), (std::vector<BnLinkSpec_bn>{{c, 2}}));
    EXPECT_EQ(V(to), (std::vector<Bnode_bn*>{z, c}));

    BnLinkSpecList_bn empty;
    BndList_bn noNodes;
    EXPECT_FALSE(DirectedPath(empty, noNodes, to));
    EXPECT_FALSE(DirectedPath(empty, List({a}), noNodes));
}

TEST_F(LinksTest, LinkToCycle) {
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    Bnode_bn* C = Node("C");
    Link(C, A);
    Link(B, A);   // index 1 of A
    Link(A, B);
    Link(A, C);
    Link(B, C);
    // The given link comes first, then the links that lead from its child back to its parent. For
    // A -> B that is B -> A; the longer way B -> C -> A is not taken.
    EXPECT_EQ(Vl(LinkToCycle(BnLinkSpec_bn(B, 0))), (std::vector<BnLinkSpec_bn>{{B, 0}, {A, 1}}));
    BnLinkSpecList_bn off = LinkToCycle(BnLinkSpec_bn(C, 1));   // B -> C; C -> A -> B closes it
    EXPECT_EQ(Vl(off), (std::vector<BnLinkSpec_bn>{{C, 1}, {A, 0}, {B, 0}}));
    Bnode_bn* D = Node("D");
    Link(D, C);
    // D has no parents, so nothing leads from C back to it. An index C does not have gives the
    // same empty list, so a caller cannot tell the two cases apart.
    EXPECT_EQ(LinkToCycle(BnLinkSpec_bn(C, 2)).num(), 0) << "D is on no cycle";
    EXPECT_EQ(LinkToCycle(BnLinkSpec_bn(C, 7)).num(), 0) << "no such link";
}

TEST_F(LinksTest, AdjustSuccsTouchesOnlyParentsThatChange) {
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    Bnode_bn* C = Node("C");
    Bnode_bn* X = Node("X");
    Bnode_bn* Y = Node("Y");
    Link(A, X);
    Link(B, Y);
    Link(B, X);
    Link(C, Y);
    ASSERT_EQ(V(B->succs), (std::vector<Bnode_bn*>{Y, X}));
    // The old parents come first, the new ones second. A is among the old alone and loses X, C is
    // among the new alone and gains it at the end, and B is in both and keeps its list.
    X->adjustSuccsOfPreds_(List({A, B}), List({B, C}));
    EXPECT_EQ(V(A->succs), (std::vector<Bnode_bn*>{}));
    EXPECT_EQ(V(B->succs), (std::vector<Bnode_bn*>{Y, X})) << "unchanged, order kept";
    EXPECT_EQ(V(C->succs), (std::vector<Bnode_bn*>{Y, X}));

    // Repeated parents among the old and the new are served once.
    X->adjustSuccsOfPreds_(List({B, C}), List({A, A, B}));
    EXPECT_EQ(V(A->succs), (std::vector<Bnode_bn*>{X}));
    EXPECT_EQ(V(C->succs), (std::vector<Bnode_bn*>{Y}));
    X->adjustSuccsOfPreds_(List({A, A, B}), BndList_bn());
    EXPECT_EQ(A->succs.num(), 0);
    EXPECT_EQ(V(B->succs), (std::vector<Bnode_bn*>{Y}));
}

TEST_F(LinksTest, ChildListsHoldEachChildOnce) {
    Bnode_bn* P = Node("P");
    Bnode_bn* Q = Node("Q");
    Bnode_bn* X = Node("X");
    X->addParent_(P);
    X->addParent_(Q);
    X->addParent_(P);
    AddToSuccsOfPreds(List({X}));
    // P is a parent of X twice, at index 0 and 2, but a child list holds nodes rather than links,
    // so X stands in it once.
    EXPECT_EQ(V(P->succs), (std::vector<Bnode_bn*>{X}));
    EXPECT_EQ(V(Q->succs), (std::vector<Bnode_bn*>{X}));
    AddToSuccsOfPredsChecked(List({X}));
    EXPECT_EQ(P->succs.num(), 1);
    EXPECT_EQ(Q->succs.num(), 1);
    RemoveFromSuccsOfPreds(List({X}));
    EXPECT_EQ(P->succs.num(), 0);
    EXPECT_EQ(Q->succs.num(), 0);
    AddToSuccsOfPredsChecked(List({X}));
    EXPECT_EQ(V(P->succs), (std::vector<Bnode_bn*>{X}));
}

TEST_F(LinksTest, CollectingLinks) {
    Bnode_bn* S = Node("S");
    S->kind = DISCONNECTED_NODE;
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    Bnode_bn* C = Node("C");
    Link(S, A);
    Link(A, B);
    Link(S, B);
    Link(A, C);
    Link(B, C);
    Link(A, C);

    // The links follow the order of the nodes given, then the parent index: B first with its two,
    // then A.
    EXPECT_EQ(Vl(LinksEntering(List({B, A}))), (std::vector<BnLinkSpec_bn>{{B, 0}, {B, 1}, {A, 0}}));

    BnLinkSpecList_bn inter;
    // Both ends must lie in the list. A -> B qualifies, while S -> A and S -> B start outside it.
    AddInterconnLinks(inter, List({A, B}));
    EXPECT_EQ(Vl(inter), (std::vector<BnLinkSpec_bn>{{B, 0}}));

    BnLinkSpecList_bn disc;
    AddDisconnLinks(disc, List({A, B, C}));
    EXPECT_EQ(Vl(disc), (std::vector<BnLinkSpec_bn>{{A, 0}, {B, 1}}));

    BndList_bn stubs;
    AddStubNodes(stubs, List({A, B, nullptr, C}));
    EXPECT_EQ(V(stubs), (std::vector<Bnode_bn*>{S}));

    // Out of A (and B), except into B: both links A => C, and B -> C.
    B->klabel = 1234;
    const BndList_bn within = List({B});
    EXPECT_EQ(Vl(LinksExiting(List({A}), within)), (std::vector<BnLinkSpec_bn>{{C, 0}, {C, 2}}));
    // The links into C come in index order, not grouped by parent: A has 0 and 2, and B's link 1
    // stands between them.
    EXPECT_EQ(Vl(LinksExiting(List({A, B}), within)), (std::vector<BnLinkSpec_bn>{{C, 0}, {C, 1}, {C, 2}}));
    EXPECT_EQ(LinksExiting(BndList_bn(), within).num(), 0);
    EXPECT_EQ(B->klabel, 1234) << "labels of `within` restored";

    BndList_bn kids, parents;
    AddSuccs(kids, inter);
    AddPreds(parents, LinksEntering(List({C})));
    EXPECT_EQ(V(kids), (std::vector<Bnode_bn*>{B}));
    EXPECT_EQ(V(parents), (std::vector<Bnode_bn*>{A, B}));
}

}  // namespace
