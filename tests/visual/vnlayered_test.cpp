// The layered layout (columns by depth, a random search within columns,
// its cost) and the arc of a tree-augmented naive Bayes net.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "jovira.h"
#include "model/bnode.h"
#include "support/drawn_net.h"
#include "support/net_fixture.h"
#include "visual/vnet.h"
#include "visual/vnlayout.h"
#include "editing/undo.h"

namespace {

class LayeredTest : public NetTest {
protected:
    LayeredTest() : NetTest("Layers") {}
    Bnode_bn* Node(const char* name) { return net->newNode(name, 2); }
    void Link(Bnode_bn* p, Bnode_bn* c) { ASSERT_GE(AddLink_bn(p, c), 0); }
    Vnet_hv* Drawn() { return AddVnet(net); }
    VnodeList_hv All(Vnet_hv* vn) {
        VnodeList_hv out;
        for (Bnode_bn* nd : net->nodes) out.add(GetVnode(nd, vn));
        return out;
    }
    static coord_hv C(const Bnode_bn* nd) { return nd->vns[0]->centre; }
};

TEST_F(LayeredTest, ChainStandsInOneRowWithoutSearch) {
    Bnode_bn *a = Node("A"), *b = Node("B"), *c = Node("C");
    Link(a, b);
    Link(b, c);
    Vnet_hv* vn = Drawn();
    VnodeList_hv list = All(vn);
    rect_hv extent;
    FindExtentOfCenters(list, extent);
    const coord_hv avg = FindAverageSize(list);
    const int cw = (int)std::lround(2.0 * avg.x) + 20;
    StartOutput();
    LayoutLayered(list, false);
    const std::string out = Output();
    EXPECT_EQ(out.find("Cost ="), std::string::npos) << "one node per column: no search";
    EXPECT_EQ(C(a), vn->getClosestGridPoint(coord_hv(extent.left, extent.top)));
    EXPECT_EQ(C(b), vn->getClosestGridPoint(coord_hv(extent.left + cw, extent.top)));
    EXPECT_EQ(C(c), vn->getClosestGridPoint(coord_hv(extent.left + 2 * cw, extent.top)));
}

TEST_F(LayeredTest, CostOfLinksAndOfNodesInTheirWay) {
    Bnode_bn *p = Node("P"), *m = Node("M"), *n = Node("N"), *q = Node("Q");
    Link(p, n);
    struct Case {
        int pPos, mPos, nPos;
        long long cost;
    };
    // P in column 0, M in column 1, N in column 2; Q apart.
    const Case cases[] = {
        {0, 0, 0, 20},   // level link through M: 0 + 20
        {0, 1, 2, 12},   // M at 0 + (1 * 2) / 2 = 1: 2 + 10
        {0, 0, 2, 2},    // M off the line
        {1, 1, 0, 11},   // 1 + 10 (M at 1 + (1 * -1) / 2 = 1, truncated)
    };
    for (const Case& k : cases) {
        LayeredDesign d;
        d.place(p, 0, k.pPos);
        d.place(m, 1, k.mPos);
        d.place(n, 2, k.nPos);
        d.place(q, 3, 0);
        EXPECT_EQ(d.cost(), k.cost) << k.pPos << k.mPos << k.nPos;
    }
    // Three columns apart: each column between may add its own penalty.
    LayeredDesign d;
    d.place(p, 0, 0);
    d.place(m, 1, 0);
    d.place(q, 2, 0);
    d.place(n, 3, 0);
    EXPECT_EQ(d.cost(), 40);
}

TEST_F(LayeredTest, DisconnectedParentsCountForNothingAndASeedRepeats) {
    // D is a disconnected parent of E: E stands in column 0 with the roots.
    Bnode_bn *a = Node("A"), *b = Node("B"), *c = Node("C"), *d = Node("D"), *e = Node("E"), *g = Node("G");
    Link(a, b);
    Link(a, c);
    Link(d, e);
    Link(e, g);
    Bnode_bn* f = Node("F");
    Link(b, f);
    Link(c, f);
    d->kind = DISCONNECTED_NODE;   // as a copied node's parent left behind
    Vnet_hv* vn = Drawn();
    VnodeList_hv list = All(vn);
    list.removeOne(nullptr);
    std::vector<coord_hv> start;
    for (Vnode_hv* v : list) start.push_back(v->centre);
    auto run = [&] {
        SetNetRandomGen_bn(net, NewRandomGenerator_hv("7", env, nullptr), true);
        for (int i = 0; i < list.num(); ++i) list[i]->centre = start[(size_t)i];
        StartOutput();
        LayoutLayered(list, false);
        Output();
        std::vector<coord_hv> at;
        for (Bnode_bn* nd : {a, b, c, e, f}) at.push_back(C(nd));
        return at;
    };
    const std::vector<coord_hv> first = run();
    EXPECT_EQ(first[3].x, first[0].x) << "E in column 0 with A";
    EXPECT_EQ(first[1].x, first[2].x) << "B and C in column 1";
    EXPECT_GT(first[4].x, first[1].x) << "F in column 2";
    EXPECT_EQ(run(), first);
}

TEST_F(LayeredTest, TreeAugmentedArc) {
    // A root over m - 1 children, in a net of its own each time.
    std::vector<Bnet_bn*> nets;
    auto place = [&](int m) {
        Bnet_bn* own = new Bnet_bn("Tan", env);
        nets.push_back(own);
        std::vector<Bnode_bn*> nds;
        for (int i = 0; i < m; ++i) nds.push_back(own->newNode(("N" + std::to_string(i)).c_str(), 2));
        for (int i = 1; i < m; ++i) EXPECT_GE(AddLink_bn(nds[0], nds[(size_t)i]), 0);
        AddVnet(own);
        BndList_bn list;
        for (Bnode_bn* nd : nds) list.add(nd);
        LayoutAsTAN(list);
        return nds;
    };
    // Two nodes: the second straight below the root, (D + 50) / pi away.
    std::vector<Bnode_bn*> two = place(2);
    BndList_bn twoList;
    for (Bnode_bn* nd : two) twoList.add(nd);
    const coord_hv avg = FindAverageSize(Vnodes_hv(twoList, nullptr));
    const int s = std::max(avg.x, avg.y);
    const int D = s <= 30 ? 82 : s <= 39 ? (int)(2.4 * s + 10) : s <= 59 ? (int)(2.2 * s + 10) : (int)(2.0 * s + 10);
    const double R2 = (D + 50) / std::numbers::pi;
    EXPECT_EQ(C(two[1]).x, C(two[0]).x);
    EXPECT_EQ(C(two[1]).y - C(two[0]).y, (int)std::floor(R2 + 0.5));
    // Seven nodes: start angle pi, step pi / 5, arc D + 10.
    std::vector<Bnode_bn*> seven = place(7);
    const double step = std::numbers::pi / 5, R = (D + 10) / step;
    for (int i = 0; i < 6; ++i) {
        const double t = std::numbers::pi + i * step;
        EXPECT_EQ(C(seven[(size_t)i + 1]).x - C(seven[0]).x, (int)std::floor(R * std::cos(t) + 0.5)) << i;
        EXPECT_EQ(C(seven[(size_t)i + 1]).y - C(seven[0]).y, (int)std::floor(-R * std::sin(t) + 0.5)) << i;
    }
    EXPECT_NE(FailureText([&] { LayoutAsTAN(BndList_bn()); }).find("(nds_unsorted.num() >= 1)"), std::string::npos);
    for (Bnet_bn* own : nets) delete own;
}

}  // namespace

namespace {

class TanLayoutUndoTest : public DrawnNetTest {};

// The tree-augmented arc moves every node of the drawing: one undo puts
// them, their links and the drawing's size back, and redo moves them again.
TEST_F(TanLayoutUndoTest, UndoPutsTheNodesBack) {
    const std::string before = Text();
    LayoutAsTAN(net->nodes);
    const std::string laid = Text();
    ASSERT_NE(laid, before);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);
    ASSERT_TRUE(RedoLastOper(net, false));
    EXPECT_EQ(Text(), laid);
}

}  // namespace
