// Traversal walks, ancestor queries, delay links, label saving, scratch
// fields and position maps between node lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "graph_fixture.h"
#include "tables/multiarray_fixture.h"
#include "model/graphwalk.h"
#include "model/links.h"
#include "foundation/numparse.h"

namespace {

// Checks the position maps between node lists, then the walks over links: ancestors, descendants,
// connected sets, delayed links, sorted order and paths, and last the scratch fields kept on
// nodes. The map tests use the ready-made nodes A to E, while the walk tests build small graphs by
// hand with Link, whose call order fixes the link indexes and so the expected visiting order.
// Walks leave their state in the node records: klabel marks a visited node, and fromnd and
// fromlink tell how it was reached. A walk therefore needs a label no node carries yet, which the
// tests take from newKlabel.
class ReorderTest : public NetNodesTest {};

TEST_F(ReorderTest, PairsRepeatedNodesByOccurrence) {
    struct Case {
        std::vector<Bnode_bn*> from, to;
        std::vector<int> want;
    };
    // In the first case the first A takes position 1, B takes 0, the second A takes the next A at
    // 2, and C, which `to` lacks, gets -1.
    const std::vector<Case> cases = {
        {{A, B, A, C}, {B, A, A}, {1, 0, 2, -1}},
        {{A, A}, {A}, {0, -1}},
        {{A, A, B}, {A, B}, {0, 0, 1}},
        {{A, A}, {A, A}, {0, 1}},
        {{A, B}, {B}, {-1, 0}},
        {{A}, {B, A, A}, {1}},
        {{A, B}, {}, {-1, -1}},
        {{C, B, A}, {A, B, C}, {2, 1, 0}},
        {{A, A, A}, {A, B, A}, {0, 2, -1}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        // One slot more than needed, preset to 99, shows whether MakeReorder writes past the end
        // of the map.
        std::vector<int> map(c.from.size() + 1, 99);
        MakeReorder(c.from.data(), (int)c.from.size(), c.to.data(), (int)c.to.size(), map.data());
        EXPECT_EQ(std::vector<int>(map.begin(), map.end() - 1), c.want) << "case " << k;
        EXPECT_EQ(map.back(), 99) << "case " << k;
    }
    int untouched = 5;
    // With both counts zero the null lists must not be read, nor the map written.
    MakeReorder(nullptr, 0, nullptr, 0, &untouched);
    EXPECT_EQ(untouched, 5);
}

TEST_F(ReorderTest, LongListsPairTheSameWayAsShortOnes) {
    // Past the size where pairing switches from scanning to a map.
    std::vector<Bnode_bn*> pool = {A, B, C, D, E};
    std::vector<Bnode_bn*> from, to;
    // The steps cycle `from` through A, C, E, B, D (18 of each) and `to` through A, D, C, B (20 of
    // each). E has no partner and must map to -1; the other nodes have partners to spare.
    for (int i = 0; i < 90; ++i) from.push_back(pool[(i * 7) % 5]);
    for (int i = 0; i < 80; ++i) to.push_back(pool[(i * 3) % 4]);
    std::vector<int> map(from.size());
    MakeReorder(from.data(), (int)from.size(), to.data(), (int)to.size(), map.data());
    for (size_t i = 0; i < from.size(); ++i) {
        // Works out the partner by brute force: `earlier` counts equal entries before i, and the
        // partner is the entry of `to` with as many equal ones before it. At i = 5, the second A,
        // `earlier` is 1 and the second A of `to` stands at 4.
        int earlier = 0, count = 0, kth = -1;
        for (size_t j = 0; j < i; ++j) earlier += from[j] == from[i];
        for (size_t j = 0; j < to.size(); ++j)
            if (to[j] == from[i] && count++ == earlier) kth = (int)j;
        EXPECT_EQ(map[i], kth) << i;
    }
}

TEST_F(ReorderTest, LongListsWithEmptyEntriesPairByScanning) {
    std::vector<Bnode_bn*> from, to;
    // Empty entries stand at 0, 3, 6 and so on here, and at the odd positions of `to`. So entry 0
    // pairs with 1, and the A's at 1 and 2 pair with those at 0 and 2.
    for (int i = 0; i < 80; ++i) from.push_back(i % 3 ? A : nullptr);
    for (int i = 0; i < 80; ++i) to.push_back(i % 2 ? nullptr : A);
    std::vector<int> map(from.size());
    MakeReorder(from.data(), (int)from.size(), to.data(), (int)to.size(), map.data());
    EXPECT_EQ(map[0], 1) << "first empty entry pairs with the first empty one";
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], 2);
}

// ---- Walks ---------------------------------------------------------------------------------

class WalkTest : public GraphTest {
protected:
    // Null until Diamond() runs; tests that need another shape leave them so and use local nodes.
    Bnode_bn *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    // The diamond a -> b, a -> c, b -> d, c -> d.
    void Diamond() {
        a = Node("a");
        b = Node("b");
        c = Node("c");
        d = Node("d");
        // The order of these calls matters: b becomes link 0 of d and c link 1, and walks take
        // parents in that order.
        Link(a, b);
        Link(a, c);
        Link(b, d);
        Link(c, d);
    }
};

TEST_F(WalkTest, BreadthFirstAncestorsOfADiamond) {
    Diamond();
    Bnode_bn* x = Node("x");
    Link(x, b);   // a stands at index 0 of b, x at 1
    BndList_bn list = List({d});
    // The walk must clear this on its start nodes, or following fromnd back from an ancestor would
    // not end at d.
    d->fromnd = a;   // stale, from an earlier walk
    AddAncestorsBFS(list, net->newKlabel(), 3);
    // d brings in b and c, then b brings in a and x. When c is expanded, a is already labelled, so
    // its fromnd stays b.
    EXPECT_EQ(V(list), (std::vector<Bnode_bn*>{d, b, c, a, x}));
    EXPECT_EQ(d->fromnd, nullptr);
    EXPECT_EQ(b->fromnd, d);
    EXPECT_EQ(c->fromnd, d);
    EXPECT_EQ(c->fromlink, 1);
    EXPECT_EQ(a->fromnd, b);
    EXPECT_EQ(a->fromlink, 0);
    EXPECT_EQ(x->fromlink, 1);

    BndList_bn down = List({a});
    AddDescendentsBFS(down, net->newKlabel(), 3);
    EXPECT_EQ(V(down), (std::vector<Bnode_bn*>{a, b, c, d}));
    BndList_bn all = List({c});
    CollectConnected(all, net->newKlabel(), 3);
    // At c the parent a comes before the child d; then a brings in b, and b brings in x.
    EXPECT_EQ(V(all), (std::vector<Bnode_bn*>{c, a, d, b, x}));
}

TEST_F(WalkTest, StopLabelCutsTheWalk) {
    Diamond();
    Bnode_bn* p = Node("p");
    Bnode_bn* q = Node("q");
    Link(p, q);
    const int64_t stop = net->newKlabel();
    // Start list: q, b (stop), c, a (stop): breadth-first cuts after b,
    // depth-first after a; nothing beyond the start nodes is visited.
    using Walk = int64_t (*)(BndList_bn&, int64_t, int64_t);
    struct Case { Walk walk; std::vector<Bnode_bn*> want; };
    const Case cases[] = {
        {AddAncestorsBFS, {q, b}}, {AddDescendentsBFS, {q, b}}, {CollectConnected, {q, b}},
        {LabelAncestors, {q, b, c, a}}, {LabelSyncAncestors, {q, b, c, a}}, {LabelSyncDescendents, {q, b, c, a}},
    };
    for (const Case& k : cases) {
        // Set anew for each walk, so that no case depends on labels left by the one before.
        b->klabel = a->klabel = stop;
        const int64_t label = net->newKlabel();
        BndList_bn list = List({q, b, c, a});
        k.walk(list, label, stop);
        EXPECT_EQ(V(list), k.want);
        // p is the parent of q, and d a child of b and c. Neither is in the start list, so a label
        // on one of them would mean the walk went on past the stop.
        EXPECT_NE(p->klabel, label);
        EXPECT_NE(d->klabel, label);
    }
    // A stop node reached on the way ends the walk as the last entry and
    // keeps its label.
    BndList_bn list = List({d});
    // b may still carry the stop label from the loop; the walk would then end there and never
    // reach a.
    b->klabel = 2;
    a->klabel = stop;
    AddAncestorsBFS(list, net->newKlabel(), stop);
    EXPECT_EQ(V(list), (std::vector<Bnode_bn*>{d, b, c, a}));
    EXPECT_EQ(a->klabel, stop);
    // LabelAncestors returns the stop node it met, or null if it ran out of nodes. AddAncestorsBFS
    // returns the last node reached even without a stop, so there a non-null result does not mean
    // that a stop node was found.
    EXPECT_EQ(OneOrigin(LabelAncestors, d, net->newKlabel(), stop), a);
    EXPECT_EQ(OneOrigin(LabelAncestors, d, net->newKlabel(), 3), nullptr);
    EXPECT_EQ(OneOrigin(AddAncestorsBFS, d, net->newKlabel(), 3), a) << "breadth-first: the last reached";

    BndList_bn empty;
    // With nothing to walk, the label passed in comes straight back.
    EXPECT_EQ(LabelAncestors(empty, 77, 3), 77);
    AddAncestorsBFS(empty, 78, 3);
    EXPECT_EQ(empty.num(), 0);
}

TEST_F(WalkTest, FilteredAncestorWalks) {
    Diamond();
    BndList_bn list = List({d});
    // Refuse b: a is still reached through c.
    AddAncestorsBFS1(
        list, net->newKlabel(), [](Bnode_bn* p, void* arg) { return p != static_cast<Bnode_bn*>(arg); }, b);
    EXPECT_EQ(V(list), (std::vector<Bnode_bn*>{d, c, a}));
    BndList_bn list2 = List({d});
    // Follow only link 0 of each node.
    AddAncestorsBFS2(list2, net->newKlabel(), [](Bnode_bn*, int j, void*) { return j == 0; }, nullptr);
    // Link 0 of d is b and link 0 of b is a. c hangs on link 1 of d, so the filter turns it down.
    EXPECT_EQ(V(list2), (std::vector<Bnode_bn*>{d, b, a}));
}

TEST_F(WalkTest, AncestorTests) {
    Diamond();
    Bnode_bn* e = Node("e");
    Link(a, e);
    // Adds a second parent entry to e, while Link keeps a single child entry in a.
    Link(a, e);   // two direct links only
    // `anc` counts a node as its own ancestor. `nondirect` needs a path through some other node: a
    // reaches d by way of b, but two parallel links from a to e are not enough.
    struct Case { Bnode_bn *x, *y; bool anc, nondirect; };
    const Case cases[] = {
        {a, a, true, false}, {a, d, true, true}, {b, d, true, false}, {a, e, true, false},
        {d, a, false, false}, {e, d, false, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(IsAncestorNode(k.x, k.y), k.anc) << k.x->getName() << " " << k.y->getName();
        EXPECT_EQ(IsNondirectAncestor(k.x, k.y), k.nondirect) << k.x->getName() << " " << k.y->getName();
    }
    Link(b, c);   // a -> b -> c besides a -> c
    EXPECT_TRUE(IsNondirectAncestor(a, c));

    Bnode_bn* origin = nullptr;
    Bnode_bn* lone = Node("lone");
    EXPECT_EQ(AncestorNode3(List({a}), List({lone, d, e}), &origin), a);
    EXPECT_EQ(origin, e) << "the last origin is walked first";
    origin = lone;
    EXPECT_EQ(AncestorNode3(List({b}), List({lone, d}), &origin), b);
    EXPECT_EQ(origin, d);
    // Preset again to tell an untouched variable from a written one: the next call must leave it
    // alone, while the failed search after that sets it to null.
    origin = lone;
    EXPECT_EQ(AncestorNode3(List({d}), List({d, lone}), &origin), d);
    EXPECT_EQ(origin, lone) << "a target that is an origin leaves `out` alone";
    EXPECT_EQ(AncestorNode3(List({e}), List({d}), &origin), nullptr);
    EXPECT_EQ(origin, nullptr);
}

TEST_F(WalkTest, UndecidedAncestor) {
    Diamond();
    Bnode_bn* dec1 = Node("dec1");
    Bnode_bn* dec2 = Node("dec2");
    dec1->kind = dec2->kind = DECISION_NODE;
    // The kinds were written straight into the records, so the node lists kept by the net are
    // reset too; they could otherwise still reflect the old kinds.
    net->nodelistsReset = true;
    for (BndList_bn& l : net->nodelists) l.N = -1;
    Link(dec1, a);
    Link(dec2, c);
    EXPECT_EQ(FindUndecidedAncestor(d), dec1);
    // State 0 is a real finding, so dec1 now counts as decided. The search from d moves on to dec2
    // above c, while b has only dec1 above it and gets null.
    dec1->finding.state = 0;
    EXPECT_EQ(FindUndecidedAncestor(d), dec2);
    EXPECT_EQ(FindUndecidedAncestor(b), nullptr);
    EXPECT_EQ(FindUndecidedAncestor(dec2), nullptr) << "not its own ancestor here";
    // Belongs to no net and has no parents, and the query must still answer null.
    Bnode_bn loose(nullptr, "loose", 2, DECISION_NODE);
    EXPECT_EQ(FindUndecidedAncestor(&loose), nullptr);
}

TEST_F(WalkTest, SortedAncestorsPutParentsFirst) {
    Diamond();
    const int64_t key = net->newKlabel();
    // Here the label is input rather than a visiting mark: the caller must put the key on the
    // nodes that may appear before calling SortedAncestors.
    for (Bnode_bn* n : {a, b, c, d}) n->klabel = key;
    Bnodes_bn out;
    EXPECT_EQ(SortedAncestors(List({d}), out, key), 0);
    ASSERT_EQ(out.num(), 4);
    std::vector<Bnode_bn*> got = V(out);
    // Only relative positions are compared, since b and c have no order between them: a, b, c, d
    // and a, c, b, d are both right.
    auto pos = [&](Bnode_bn* n) { return std::find(got.begin(), got.end(), n) - got.begin(); };
    EXPECT_LT(pos(a), pos(b));
    EXPECT_LT(pos(a), pos(c));
    EXPECT_LT(pos(b), pos(d));
    EXPECT_LT(pos(c), pos(d));
    // Only nodes carrying the key: without a's key, a is left out.
    const int64_t key2 = net->newKlabel();
    for (Bnode_bn* n : {b, c, d}) n->klabel = key2;
    EXPECT_EQ(SortedAncestors(List({d}), out, key2), 0);
    // Three rather than seven also shows that `out` is refilled, not appended to.
    EXPECT_EQ(out.num(), 3);

    Bnode_bn* x = Node("x");
    Bnode_bn* y = Node("y");
    Bnode_bn* z = Node("z");
    Link(x, y);
    Link(y, z);
    Link(z, x);
    const int64_t key3 = net->newKlabel();
    for (Bnode_bn* n : {x, y, z}) n->klabel = key3;
    // A ring has no parents-first order, so the result is above zero to report it. Each node must
    // still come out exactly once, which the sorted comparison checks without fixing an order.
    EXPECT_GE(SortedAncestors(List({x, y, z}), out, key3), 1);
    std::vector<Bnode_bn*> cyc = V(out);
    std::sort(cyc.begin(), cyc.end());
    std::vector<Bnode_bn*> want = {x, y, z};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(cyc, want);
}

TEST_F(WalkTest, TimeDelayLinks) {
    net->numdimensions = 2;
    Bnode_bn* p = Node("p");   // link 0 of x: delay 0 / 1
    Bnode_bn* q = Node("q");   // link 1 of x: no delay
    Bnode_bn* r = Node("r");   // link 2 of x: NaN / 0
    Bnode_bn* x = Node("x");
    Link(p, x);
    Link(q, x);
    Link(r, x);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One row of two values per link: {0, 1} for p, {0, 0} for q and {NaN, 0} for r. A link counts
    // as delayed if either value is other than zero, NaN included.
    SetDelays(x, {0, 1, 0, 0, nan, 0});
    EXPECT_TRUE(IsDelayLink(*x, 0));
    EXPECT_FALSE(IsDelayLink(*x, 1));
    EXPECT_TRUE(IsDelayLink(*x, 2));
    // x has links 0 to 2, so index 3 is past the end and gives false; p has no links at all.
    EXPECT_FALSE(IsDelayLink(*x, 3));
    EXPECT_FALSE(IsDelayLink(*p, 0));

    const int64_t up = net->newKlabel();
    BndList_bn list = List({x});
    LabelSyncAncestors(list, up, 3);
    EXPECT_NE(p->klabel, up);
    EXPECT_EQ(q->klabel, up);
    EXPECT_NE(r->klabel, up) << "a NaN delay is a delay";

    const int64_t down = net->newKlabel();
    BndList_bn from_p = List({p});
    LabelSyncDescendents(from_p, down, 3);
    EXPECT_NE(x->klabel, down);
    BndList_bn from_q = List({q});
    // Can reuse the label `down` because the walk from p stopped at the delayed link and left x
    // unlabelled.
    LabelSyncDescendents(from_q, down, 3);
    EXPECT_EQ(x->klabel, down);

    // A second link from p without delay lets both walks through.
    Link(p, x);
    // The whole table is replaced, as four links of two dimensions need eight values. The new row
    // 3, {0, 0}, is the undelayed link from p.
    SetDelays(x, {0, 1, 0, 0, nan, 0, 0, 0});
    const int64_t again = net->newKlabel();
    BndList_bn l2 = List({x});
    LabelSyncAncestors(l2, again, 3);
    EXPECT_EQ(p->klabel, again);
    const int64_t down2 = net->newKlabel();
    BndList_bn l3 = List({p});
    LabelSyncDescendents(l3, down2, 3);
    EXPECT_EQ(x->klabel, down2);

    // The second argument picks the dimension: in 0 only r has a delay (NaN), in 1 only p.
    // Dimension 5 does not exist and gives an empty list.
    EXPECT_EQ(V(DelayedPreds(List({x, p}), 0)), (std::vector<Bnode_bn*>{r}));
    EXPECT_EQ(V(DelayedPreds(List({x}), 1)), (std::vector<Bnode_bn*>{p}));
    EXPECT_EQ(DelayedPreds(List({x}), 5).num(), 0);
}

TEST_F(WalkTest, FastestDelayedCycle) {
    const double inf = std::numeric_limits<double>::infinity();
    net->numdimensions = 1;
    Bnode_bn* x = Node("x");
    Bnode_bn* y = Node("y");
    Bnode_bn* z = Node("z");
    Bnode_bn* off = Node("off");
    Link(off, x);
    Link(x, y);   // y: link 0
    Link(y, x);   // x: link 1
    // off leads into the cycle but is not on one, so the answer is infinity. Zero would mean a
    // cycle without delay, as on the next line.
    EXPECT_EQ(FastestDelayedCycle(off, 0), inf);
    EXPECT_EQ(FastestDelayedCycle(x, 0), 0) << "no delays anywhere";
    SetDelays(y, {1});
    // Row 0 belongs to the link from off. The cycle adds 1 for x to y and 2 for y to x, giving 3
    // from either node.
    SetDelays(x, {0, 2});
    EXPECT_EQ(FastestDelayedCycle(x, 0), 3);
    EXPECT_EQ(FastestDelayedCycle(y, 0), 3);
    // A second cycle x -> z -> x of total delay 2 wins.
    Link(x, z);
    Link(z, x);   // x: link 2
    SetDelays(z, {1.5});
    SetDelays(x, {0, 2, 0.5});
    // By way of z the sum is 1.5 + 0.5 = 2, which beats 3 by way of y.
    EXPECT_EQ(FastestDelayedCycle(x, 0), 2);
    // Through a NaN or negative delay no cycle can be sized.
    SetDelays(x, {0, std::nan(""), -4});
    EXPECT_EQ(FastestDelayedCycle(x, 0), inf);
    EXPECT_EQ(FastestDelayedCycle(nullptr, 0), inf);
}

TEST_F(WalkTest, NeighboursOfLists) {
    Diamond();
    BndList_bn kids;
    AddSuccs(kids, List({a, b, c}));
    EXPECT_EQ(V(kids), (std::vector<Bnode_bn*>{b, c, d})) << "b and c are children of a";
    BndList_bn parents;
    AddPreds(parents, List({d, b, c}));
    // d brings in b and c although both are in the input list; a, the parent of both, is added
    // once.
    EXPECT_EQ(V(parents), (std::vector<Bnode_bn*>{b, c, a}));
}

// ---- Walks against a plain reachability matrix on random graphs -------------------------

TEST_F(WalkTest, RandomGraphsAgreeWithReachability) {
    std::mt19937 gen(12);
    for (int round = 0; round < 30; ++round) {
        const int n = 2 + (int)(gen() % 9);
        std::vector<Bnode_bn*> nd;
        // The round is part of the name because nodes of earlier rounds stay in the same net.
        for (int i = 0; i < n; ++i) nd.push_back(Node(("r" + std::to_string(round) + "_" + std::to_string(i)).c_str()));
        std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));   // reach[i][j]: i ancestor of j
        for (int i = 0; i < n; ++i) reach[i][i] = true;
        for (int k = 0; k < n * 2; ++k) {
            int i = (int)(gen() % n), j = (int)(gen() % n);
            if (i == j) continue;
            Link(nd[i], nd[j]);   // cycles and repeated links allowed
        }
        for (int m = 0; m < n; ++m)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (!reach[i][j])
                        for (Bnode_bn* p : nd[j]->preds)
                            if (p == nd[i]) reach[i][j] = true;
        // The middle node m must be the outermost loop: when m is tried, paths through all smaller
        // middle nodes are already known, so one pass is enough.
        for (int m = 0; m < n; ++m)   // closure
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (reach[i][m] && reach[m][j]) reach[i][j] = true;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                ASSERT_EQ(IsAncestorNode(nd[i], nd[j]), reach[i][j]) << round << ": " << i << " " << j;
                BnLinkSpecList_bn path;
                ASSERT_EQ(DirectedPath1(path, nd[i], nd[j]), reach[i][j]);
                // The path is a chain of real links from i to j.
                Bnode_bn* at = nd[i];
                for (const BnLinkSpec_bn& link : path) {
                    ASSERT_EQ(link.parent(), at);
                    at = link.child;
                }
                // When i equals j an empty path is fine: `at` has not moved and is already nd[j].
                if (reach[i][j]) {
                    EXPECT_EQ(at, nd[j]);
                }
            }
        for (int j = 0; j < n; ++j) {
            BndList_bn list = List({nd[j]});
            AddAncestorsBFS(list, net->newKlabel(), 3);
            int want = 0;
            for (int i = 0; i < n; ++i) want += reach[i][j];
            // The start node is in the list and reach[j][j] is true, so both counts include it.
            EXPECT_EQ(list.num(), want);
        }
    }
}

// ---- Label saving and scratch fields ------------------------------------------------------

TEST_F(WalkTest, LabelSaverRestoresAndFailsOnAChangedList) {
    Diamond();
    a->klabel = 11;
    b->klabel = 12;
    {
        // The empty entry must be skipped both when saving and when the saver's destructor puts
        // the labels back at the closing brace.
        BndList_bn list = List({a, nullptr, b});
        LabelSaver_bn saver(list);
        list.setKlabel_NullOk();
    }
    EXPECT_EQ(a->klabel, 11);
    EXPECT_EQ(b->klabel, 12);

    BndList_bn list = List({a, b});
    std::string text = FailureText([&] {
        LabelSaver_bn saver(list);
        a->klabel = b->klabel = 99;
        // Two labels were saved but the list now has one node. The check must fail before any
        // label is written, so a keeps 99 instead of going back to 11.
        list.N = 1;
        saver.restore();
    });
    EXPECT_NE(text.find("nodes.num() == labels.num()"), std::string::npos) << text;
    EXPECT_EQ(a->klabel, 99) << "nothing restored";

    // Left to the destructor, the failure is reported and goes no further.
    list.N = 2;
    // Old reports are cleared so that the one found below must come from this destructor.
    ClearErrors_ihv(*env, XXX_ERR, false);
    StartOutput();
    EXPECT_FALSE(Asserts([&] {
        LabelSaver_bn saver(list, true);
        list.N = 1;
    }));
    Output();
    rept_hv* r = LatestReport(XXX_ERR, 1000);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(Mesg(r).find("nodes.num() == labels.num()"), std::string::npos);
}

TEST_F(WalkTest, ScratchIndexesAndStates) {
    Diamond();
    // Numbers the nodes by position: c 0, a 1, d 2, b 3. ListNodesIndex67 then puts each node at
    // its number, whatever the order of the list it is given.
    Index67Nodes(List({c, a, d, b}));
    EXPECT_EQ(V(ListNodesIndex67(List({a, b, c, d}))), (std::vector<Bnode_bn*>{c, a, d, b}));
    // Four nodes allow the indexes 0 to 3, so these are the nearest values outside on either side.
    for (int bad : {-1, 4}) {
        d->index67 = bad;
        std::string text = FailureText([&] { ListNodesIndex67(List({a, b, c, d})); });
        EXPECT_NE(text.find("0 <= nd->index67 && nd->index67 < nds.num()"), std::string::npos) << bad;
    }
    IndexNodes(*net);
    EXPECT_EQ(c->index, net->nodes.indexOf(c));

    a->state39 = 0;
    b->state39 = -1;
    c->state39 = 1;
    d->state39 = -3;
    // Counts states of zero and up: a with 0 and c with 1. Negative states and the empty entry are
    // passed over.
    EXPECT_EQ(NumState39Nodes(List({a, b, c, d, nullptr})), 2);

    HashTable5<const Varbl_bn*, int> scene;
    scene.enter(&a->var, 1);
    scene.enter(&b->var, 0);
    // Crosses the two filters: a is in the scene but not listed, d is listed but not in the scene,
    // and only b is in both.
    vec_hv<Varbl_bn*> vars;
    vars.add(&b->var);
    vars.add(nullptr);
    vars.add(&d->var);
    Set39FromScene(scene, vars);
    EXPECT_EQ(a->state39, 0) << "not among the listed variables";
    EXPECT_EQ(b->state39, 0);
    EXPECT_EQ(d->state39, -3) << "not in the scene";
    // Without a list of variables the whole scene is applied, so a now gets its 1.
    Set39FromScene(scene);
    EXPECT_EQ(a->state39, 1);
}

TEST_F(WalkTest, ValuesToStates) {
    Diamond();
    int states[3] = {9, 9, 9};
    const double good[3] = {1, 0, 1};
    EXPECT_EQ(ValsToStates(good, List({a, b, c}), states), 0);
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 0);
    EXPECT_EQ(states[2], 1);
    const double bad[3] = {1, 5, 0};   // 5 is beyond b's two states
    // The bad value does not end the loop: b gets -3 and c is still filled in.
    EXPECT_EQ(ValsToStates(bad, List({a, b, c}), states), -3);
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], -3);
    EXPECT_EQ(states[2], 0);
    const double undef[1] = {UndefDbl_hv};
    // A -3 in `states` can mean undefined or out of range; only the return value tells them apart.
    EXPECT_EQ(ValsToStates(undef, List({a}), states), 0) << "undefined stays undefined without failing";
    EXPECT_EQ(states[0], -3);
}

TEST_F(WalkTest, LongChainsNeedNoDeepRecursion) {
    // Long enough that a walk using one level of recursion per node would risk running out of
    // stack.
    const int n = 20000;
    std::vector<Bnode_bn*> chain;
    for (int i = 0; i < n; ++i) {
        chain.push_back(Node(("n" + std::to_string(i)).c_str()));
        if (i > 0) Link(chain[i - 1], chain[i]);
    }
    EXPECT_TRUE(IsAncestorNode(chain.front(), chain.back()));
    EXPECT_FALSE(IsAncestorNode(chain.back(), chain.front()));
    const int64_t key = net->newKlabel();
    for (Bnode_bn* nd : chain) nd->klabel = key;
    Bnodes_bn out;
    EXPECT_EQ(SortedAncestors(List({chain.back()}), out, key), 0);
    ASSERT_EQ(out.num(), n);
    EXPECT_EQ(out[0], chain.front());
    EXPECT_EQ(out[n - 1], chain.back());
    BnLinkSpecList_bn path;
    EXPECT_TRUE(DirectedPath1(path, chain.front(), chain.back()));
    // A path lists links, not nodes: 20000 nodes in a row are joined by 19999 links.
    EXPECT_EQ(path.num(), n - 1);
    // Closes the chain into one ring without delays, so the search from the middle has to go all
    // the way round and adds up to 0.
    Link(chain.back(), chain.front());
    EXPECT_EQ(FastestDelayedCycle(chain[n / 2], 0), 0);
}

}  // namespace
