// The check of visual nets and nodes with its repairs, and the automatic
// layout: circles, the grid search and the places of added nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/net_fixture.h"
#include "editing/checks.h"
#include "foundation/random.h"
#include "model/bnode.h"
#include "visual/vnlayout.h"

namespace {

class VisualCheckTest : public NetTest {
protected:
    Vnet_hv* vn = nullptr;

    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        vn = new Vnet_hv(nullptr, NewStrCopy_hv("V1"));
        vn->linkWithReal(nullptr, *net);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    static void Link(Bnode_bn* p, Bnode_bn* c) {
        c->addParent_(p);
        if (p->succs.indexOf(c) < 0) p->succs.add(c);
    }
    // A parent P at (100, 100) linked to a child C at childAt, each with a
    // visual node of fixed size 40 x 20 and bounds to match.
    std::pair<Vnode_hv*, Vnode_hv*> LinkedPair(coord_hv childAt) {
        Bnode_bn* p = net->newNode("P", 2);
        Bnode_bn* c = net->newNode("C", 2);
        Link(p, c);
        Vnode_hv* vp = GetOrMakeVnode(p, vn, coord_hv(100, 100));
        Vnode_hv* vc = GetOrMakeVnode(c, vn, childAt);
        for (Vnode_hv* v : {vp, vc}) {
            v->size = coord_hv(40, 20);
            v->size_fixed = true;
            v->bounds.setFromCenterSize(v->centre, v->size);
        }
        return {vp, vc};
    }
    // n unlinked nodes, each with an unplaced visual node.
    VnodeList_hv Nodes(int n) {
        VnodeList_hv list;
        for (int i = 0; i < n; ++i) {
            Bnode_bn* nd = net->newNode(("N" + std::to_string(i)).c_str(), 2);
            list.add(GetOrMakeVnode(nd, vn, coord_hv(-1, -1)));
        }
        return list;
    }
    // Whether any two of the nodes' rectangles overlap.
    static bool AnyOverlap(const VnodeList_hv& list) {
        for (int i = 0; i < list.num(); ++i)
            for (int j = i + 1; j < list.num(); ++j) {
                const rect_hv &a = list[i]->bounds, &b = list[j]->bounds;
                if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) return true;
            }
        return false;
    }
    // Every node's rectangle lies within the drawing.
    static bool AllInside(const Vnet_hv& vnet) {
        for (const Vnode_hv* v : vnet.vnodes)
            if (v->bounds.left < 0 || v->bounds.top < 0 || v->bounds.right > vnet.drawSize().x ||
                v->bounds.bottom > vnet.drawSize().y)
                return false;
        return true;
    }
    static std::vector<coord_hv> Centres(const VnodeList_hv& list) {
        std::vector<coord_hv> at;
        for (const Vnode_hv* v : list) at.push_back(v->centre);
        return at;
    }
    static int Count(int number) {
        int n = 0;
        for (rept_hv* r = GetLatestError(FALSE_ALERT_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, number); r;
             r = GetLatestError(FALSE_ALERT_ERR, CurEnv_hv, r, 0, NUM_DISPLAY_ERR, number))
            ++n;
        return n;
    }
};

TEST_F(VisualCheckTest, AnUnnamedVisualNetIsNamedFixThenFix1) {
    Vnet_hv* other = new Vnet_hv(nullptr, NewStrCopy_hv(""));
    other->linkWithReal(nullptr, *net);
    delete[] vn->name;
    vn->name = NewStrCopy_hv("");
    CheckBNetFix(net, 0, true, false, true, false, false, true);
    EXPECT_EQ(Count(-3121), 2);
    EXPECT_STREQ(vn->name, "Fix");
    EXPECT_STREQ(other->name, "Fix1");
}

TEST_F(VisualCheckTest, CompletingAnEmptyVisualNetMakesAndPlacesItsNodes) {
    for (const char* name : {"A", "B", "C"}) net->newNode(name, 2);
    Link(net->nodes[0], net->nodes[1]);
    EXPECT_TRUE(CheckVnet(*vn, 0, false, true, true)) << LastErrorMesg();
    EXPECT_EQ(LastReportNumber(), 0) << Mesg(LatestReport(FALSE_ALERT_ERR));
    ASSERT_EQ(vn->vnodes.num(), 3);
    // On a circle of radius int(sqrtf(3) x 80) = 138, in the net's order:
    // the first at its right, the other two 120 degrees on, each side of
    // the triangle 138 x sqrt(3) long (less a grid step).  The circle about
    // the middle of (30, 10)-(376, 183) would reach above the drawing: it
    // is moved down into it.
    const coord_hv c0 = vn->vnodes[0]->centre, c1 = vn->vnodes[1]->centre, c2 = vn->vnodes[2]->centre;
    EXPECT_NEAR(c0.x, 203 + 138, 6);
    EXPECT_NEAR(c1.x, c2.x, 6);
    EXPECT_NEAR(c0.x - c1.x, 207, 8);
    EXPECT_NEAR(c1.y - c2.y, 239, 8);
    EXPECT_NEAR(c0.y, (c1.y + c2.y) / 2, 6);
    EXPECT_TRUE(AllInside(*vn));
    std::set<std::pair<int, int>> places;
    for (const Vnode_hv* v : vn->vnodes) {
        ASSERT_NE(v->centre, coord_hv(-1, -1));
        places.insert({v->centre.x, v->centre.y});
        EXPECT_GT(v->size.x, 0);
        EXPECT_EQ(v->bounds.right - v->bounds.left, v->size.x);
        EXPECT_GE(v->bounds.top, 0);
        EXPECT_GE(v->bounds.left, 0);
    }
    EXPECT_EQ(places.size(), 3u);
    const Vnode_hv* b = GetVnode(net->nodes[1], vn);
    ASSERT_EQ(b->links.num(), 1);
    EXPECT_TRUE(b->links[0].exists()) << "the link is laid";
    // A second check finds nothing to say.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_TRUE(CheckVnet(*vn, 0, false, false, true));
    EXPECT_EQ(LastReportNumber(), 0) << Mesg(LatestReport(FALSE_ALERT_ERR));
}

TEST_F(VisualCheckTest, HeightsOutOfOrderAreReportedAndRenumbered) {
    VnodeList_hv list = Nodes(3);
    for (int i = 0; i < 3; ++i) list[i]->centre = coord_hv(100 + 100 * i, 100);
    list[0]->height = 3;
    list[1]->height = 1;
    list[2]->height = 2;
    CheckVnet(*vn, 0, true, false, false);
    rept_hv* r = LatestReport(ERROR_ERR, -3155);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(Mesg(r).find("'N1' is 1 < 3"), std::string::npos) << Mesg(r);
    std::vector<int> heights;
    std::vector<std::string> names;
    for (const Vnode_hv* v : vn->vnodes) {
        heights.push_back(v->height);
        names.push_back(v->node->getName());
    }
    EXPECT_EQ(heights, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(names, (std::vector<std::string>{"N1", "N2", "N0"}));
}

TEST_F(VisualCheckTest, ALinkStartingFarFromItsParentIsNoted) {
    auto [vp, vc] = LinkedPair(coord_hv(300, 100));
    vc->links.add(VnLink_hv{});
    struct Case {
        int startX;       // the link's first point, on the parent's row
        bool noted;
    } cases[] = {{130, false}, {114, false}, {160, true}, {40, true}};
    for (const Case& k : cases) {
        vc->links[0].path.clear();
        vc->links[0].path.add(coord_hv(k.startX, 100));
        vc->links[0].path.add(coord_hv(280, 100));
        vc->updateLinkBounds(0);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_TRUE(CheckVnet(*vn, 0, false, false, true)) << k.startX << ": " << LastErrorMesg();
        EXPECT_EQ(LatestReport(NOTICE_ERR, -3186) != nullptr, k.noted) << k.startX;
        EXPECT_EQ(LatestReport(NOTICE_ERR, -3187), nullptr) << k.startX;
    }
    CheckVnet(*vn, 0, true, false, true);
    EXPECT_EQ(vc->links[0].path[0], vp->calcEdgePointInDirec(coord_hv(280, 100))) << "patched onto the edge";
}

// A node that is its own parent is drawn with a loop, never a straight
// path: completing lays the loop, and a second check keeps it.
TEST_F(VisualCheckTest, ASelfLinkIsDrawnAsALoop) {
    Bnode_bn* a = net->newNode("A", 2);
    Link(a, a);
    Vnode_hv* va = GetOrMakeVnode(a, vn, coord_hv(200, 150));
    va->links.add(VnLink_hv{});
    va->links[0].path.add(coord_hv(100, 50));
    va->links[0].path.add(coord_hv(200, 150));
    CheckVnet(*vn, 0, false, true, true);
    ASSERT_EQ(va->links.num(), 1);
    const int points = va->links[0].path.num();
    EXPECT_GT(points, 2);
    CheckVnet(*vn, 0, false, true, true);
    EXPECT_EQ(va->links[0].path.num(), points);
}

TEST_F(VisualCheckTest, SettingsOutOfRangeAreReportedAndReset) {
    struct Case {
        const char* what;
        void (*set)(Vnet_hv&);
        int number;
        bool (*fixed)(const Vnet_hv&);
    } cases[] = {
        {"resolution", [](Vnet_hv& v) { v.resolution = 1000; }, -3138,
         [](const Vnet_hv& v) { return v.resolution == 72; }},
        {"magnification", [](Vnet_hv& v) { v.magnification = 0; }, -3139,
         [](const Vnet_hv& v) { return v.magnification == 1; }},
        {"labeling", [](Vnet_hv& v) { v.labeling = 9; }, -3126, [](const Vnet_hv& v) { return v.labeling == 2; }},
        {"grid", [](Vnet_hv& v) { v.gridH = 0; }, -3145, [](const Vnet_hv& v) { return v.gridH == 6; }},
        {"node font", [](Vnet_hv& v) { v.nodeFont.size = 0; }, -3128,
         [](const Vnet_hv& v) { return v.nodeFont.size == 10; }},
        {"link colours", [](Vnet_hv& v) { v.linkcolors.clear(); }, -3132,
         [](const Vnet_hv& v) { return v.linkcolors.num() == 3; }},
        // A drawing too small to stand a node on is refused and repaired
        // to a usable size, not kept for the nodes to pile up in.
        {"drawing of no size", [](Vnet_hv& v) { v.bounds = rect_hv(0, 0, 0, 0); }, -3140,
         [](const Vnet_hv& v) { return v.drawSize() == coord_hv(2000, 1000); }},
        {"drawing 9 high", [](Vnet_hv& v) { v.bounds = rect_hv(0, 0, 1080, 9); }, -3140,
         [](const Vnet_hv& v) { return v.drawSize() == coord_hv(1080, 1000); }},
    };
    for (const Case& c : cases) {
        c.set(*vn);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_FALSE(CheckVnet(*vn, 0, false, false, true)) << c.what;
        EXPECT_NE(LatestReport(ERROR_ERR, c.number), nullptr) << c.what;
        EXPECT_FALSE(c.fixed(*vn)) << c.what << ": a check without fixing changes nothing";
        CheckVnet(*vn, 0, true, false, true);
        EXPECT_TRUE(c.fixed(*vn)) << c.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_TRUE(CheckVnet(*vn, 0, false, false, true)) << c.what << ": " << LastErrorMesg();
    }
}

// Nodes without a place, as in a net read without a drawing, each get a
// place of their own: no two boxes overlap, all on a drawing grown to hold
// them, and the same places for the same net.
// Completing a drawing whose nodes have no place runs the layout: more than
// 25 nodes, none placed, go through the grid search (outside an exported
// function), exactly as Layout places them from the same generator state
// in the region the check gives (30, 10) to (30 + round(200 sqrt n),
// 10 + round(100 sqrt n)); each in its own cell, inside the drawing, and
// again the same from the same state.
TEST_F(VisualCheckTest, TheCheckPlacesNodesWithoutAPlaceByTheGridSearch) {
    constexpr int n = 30;
    VnodeList_hv list = Nodes(n);
    for (int i = 1; i < n; ++i) Link(list[(i - 1) / 2]->node, list[i]->node);
    auto complete = [&] {
        net->setRand(NewRandGen("11", env, false), true);
        for (Vnode_hv* v : vn->vnodes) v->centre = coord_hv(-1, -1);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_TRUE(CheckVnet(*vn, 0, false, true, true)) << LastErrorMesg();
        return Centres(vn->vnodes);
    };
    const std::vector<coord_hv> first = complete();
    EXPECT_FALSE(AnyOverlap(vn->vnodes));
    EXPECT_TRUE(AllInside(*vn));
    std::set<std::pair<int, int>> places;
    for (const coord_hv& c : first) places.insert({c.x, c.y});
    EXPECT_EQ(places.size(), (size_t)n);
    EXPECT_EQ(complete(), first) << "the same generator state, the same places";

    net->setRand(NewRandGen("11", env, false), true);
    for (Vnode_hv* v : vn->vnodes) v->centre = coord_hv(-1, -1);
    const int root200 = (int)std::floor(200 * std::sqrt(30.0) + 0.5), root100 = (int)std::floor(100 * std::sqrt(30.0) + 0.5);
    Layout(vn->vnodes, rect_hv(30, 10, 30 + root200, 10 + root100), false, true, false, 4);
    EXPECT_EQ(Centres(vn->vnodes), first);
}

// Fewer nodes without a place go on the circle; so do they, whatever their
// number, when some nodes have a place and the grid search would move all;
// more than 25 that the grid search does not place (while an exported
// function runs, or beside placed nodes) go in rows, each in its own place.
TEST_F(VisualCheckTest, TheCheckChoosesTheCircleOrRowsByHowManyLackAPlace) {
    vn->bounds = rect_hv(0, 0, 4000, 4000);
    VnodeList_hv list = Nodes(40);
    for (int i = 0; i < 40; ++i) list[i]->centre = coord_hv(120 + 180 * (i % 10), 60 + 80 * (i / 10));
    CheckVnet(*vn, 0, false, true, true);
    ASSERT_TRUE(CheckVnet(*vn, 0, false, false, true)) << LastErrorMesg();
    const std::vector<coord_hv> placed = Centres(list);
    // Ten without a place beside thirty placed: the circle of 40, at the
    // angles of their list positions, the thirty where they were.
    for (int i = 0; i < 10; ++i) list[i]->centre = coord_hv(-1, -1);
    CheckVnet(*vn, 0, false, true, true);
    std::vector<coord_hv> got = Centres(list);
    for (int i = 10; i < 40; ++i) EXPECT_EQ(got[(size_t)i], placed[(size_t)i]) << i;
    const int r = (int)(std::sqrt(40.0f) * 80.0);
    for (int i = 1; i < 10; ++i) {
        const double t0 = 0, t = -2 * std::numbers::pi * i / 40;
        EXPECT_NEAR(got[(size_t)i].x - got[0].x, std::cos(t) * r - std::cos(t0) * r, 7) << i;
        EXPECT_NEAR(got[(size_t)i].y - got[0].y, -(std::sin(t) * r), 7) << i;
    }
    EXPECT_TRUE(AllInside(*vn));
    // Thirty without a place beside ten placed: rows below them, no two
    // overlapping.
    VnodeList_hv rows;
    for (int i = 0; i < 30; ++i) {
        list[i]->centre = coord_hv(-1, -1);
        rows.add(list[i]);
    }
    CheckVnet(*vn, 0, false, true, true);
    EXPECT_FALSE(AnyOverlap(rows));
    EXPECT_TRUE(AllInside(*vn));
    for (int i = 30; i < 40; ++i) EXPECT_EQ(list[i]->centre, placed[(size_t)i]) << i;
    for (const Vnode_hv* v : rows) EXPECT_GT(v->bounds.top, list[39]->bounds.bottom);
}

TEST_F(VisualCheckTest, NodesWithoutAPlaceEachGetTheirOwn) {
    constexpr int n = 1000;
    Nodes(n);
    net->setRand(NewRandGen("3", env, false), true);
    CheckVnet(*vn, 0, false, true, true);
    EXPECT_EQ(LastError(), nullptr) << LastErrorMesg();
    ASSERT_EQ(vn->vnodes.num(), n);
    std::vector<rect_hv> boxes;
    std::vector<coord_hv> centres;
    for (const Vnode_hv* v : vn->vnodes) {
        boxes.push_back(v->bounds);
        centres.push_back(v->centre);
        EXPECT_GE(v->bounds.left, 0);
        EXPECT_GE(v->bounds.top, 0);
        EXPECT_LE(v->bounds.right, vn->drawSize().x);
        EXPECT_LE(v->bounds.bottom, vn->drawSize().y);
    }
    int overlaps = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes[i].left < boxes[j].right && boxes[j].left < boxes[i].right && boxes[i].top < boxes[j].bottom &&
                boxes[j].top < boxes[i].bottom)
                ++overlaps;
    EXPECT_EQ(overlaps, 0);
    // Laid out again from nothing and the same generator state: the same
    // places.
    for (Vnode_hv* v : vn->vnodes) v->centre = coord_hv(-1, -1);
    net->setRand(NewRandGen("3", env, false), true);
    CheckVnet(*vn, 0, false, true, true);
    for (int i = 0; i < n; ++i) EXPECT_EQ(vn->vnodes[i]->centre, centres[(size_t)i]) << i;
}

// The repairs leave every list consistent: the net is freed afterwards
// without a dangling pointer or a node freed twice.
TEST_F(VisualCheckTest, RepairsOfNodeListsLeaveNothingDangling) {
    VnodeList_hv list = Nodes(3);
    for (int i = 0; i < 3; ++i) list[i]->centre = coord_hv(100 + 100 * i, 100);
    // A disconnected node shown as other than absent.
    Bnode_bn* d = list[0]->node;
    d->kind = DISCONNECTED_NODE;
    // A node standing twice in the visual net's list.
    vn->vnodes.add(list[1]);
    // A model node with two visual nodes in one visual net.
    Vnode_hv* second = new Vnode_hv(vn, list[2]->node);
    second->centre = coord_hv(500, 500);
    second->linkWithNetAndReal();
    vn->selectnodes.add(second);
    CheckVnet(*vn, 0, true, false, true);
    EXPECT_NE(LatestReport(ERROR_ERR, -3551), nullptr);
    EXPECT_NE(LatestReport(ERROR_ERR, -3157), nullptr);
    EXPECT_NE(LatestReport(ERROR_ERR, -3152), nullptr);
    EXPECT_EQ(list[0]->dispForm, ABSENT_NODEDISP);
    EXPECT_EQ(d->vns.num(), 1);
    EXPECT_EQ(vn->vnodes.num(), 3);
    EXPECT_EQ(list[2]->node->vns.num(), 1);
    EXPECT_EQ(vn->selectnodes.num(), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_TRUE(CheckVnet(*vn, 0, false, false, true)) << LastErrorMesg();
}

// Bounds that do not follow from the centre and size are told corner by
// corner, the upper-left (-3179) then the lower-right (-3180), and with
// fixing each corner is set to the one computed.
TEST_F(VisualCheckTest, NodeBoundsAreCheckedCornerByCorner) {
    Bnode_bn* a = net->newNode("A", 2);
    Vnode_hv* va = GetOrMakeVnode(a, vn, coord_hv(200, 150));
    va->size = coord_hv(40, 20);
    va->size_fixed = true;
    va->bounds.setFromCenterSize(va->centre, va->size);
    const rect_hv right = va->bounds;
    struct Case {
        const char* what;
        rect_hv bounds;
        bool upperLeft, lowerRight;
    } cases[] = {
        {"upper-left", rect_hv(right.left - 3, right.top, right.right, right.bottom), true, false},
        {"lower-right", rect_hv(right.left, right.top, right.right, right.bottom + 7), false, true},
        {"both", rect_hv(0, 0, 0, 0), true, true},
        {"as computed", right, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        va->bounds = c.bounds;
        ClearErrors_ihv(*env, XXX_ERR, false);
        CheckVnet(*vn, 0, false, false, true);
        EXPECT_EQ(Count(-3179) > 0, c.upperLeft);
        EXPECT_EQ(Count(-3180) > 0, c.lowerRight);
        EXPECT_EQ(va->bounds, c.bounds) << "reported, not repaired";
        ClearErrors_ihv(*env, XXX_ERR, false);
        CheckVnet(*vn, 0, true, false, true);
        EXPECT_EQ(va->bounds, right);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_TRUE(CheckVnet(*vn, 0, false, false, true)) << LastErrorMesg();
    }
}

// A link's bounds follow its path: stale bounds are told (-3189) and the
// fresh ones kept, even without fixing; completing keeps them silently.
TEST_F(VisualCheckTest, StaleLinkBoundsAreToldAndRecomputed) {
    auto [vp, vc] = LinkedPair(coord_hv(300, 200));
    vc->links.N = 0;
    vc->createLinksWhereMissing();
    ASSERT_TRUE(vc->links[0].exists());
    const rect_hv fresh = vc->links[0].bounds;
    ClearErrors_ihv(*env, XXX_ERR, false);
    ASSERT_TRUE(CheckVnet(*vn, 0, false, false, true)) << LastErrorMesg();
    for (bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "completing" : "checking");
        vc->links[0].bounds = rect_hv(1, 2, 3, 4);
        ClearErrors_ihv(*env, XXX_ERR, false);
        CheckVnet(*vn, 0, false, complete, true);
        EXPECT_EQ(vc->links[0].bounds, fresh);
        EXPECT_EQ(Count(-3189), complete ? 0 : 1);
        if (!complete) {
            const std::string m = Mesg(LatestReport(ERROR_ERR, -3189));
            EXPECT_NE(m.find("has the wrong BOUNDS (=1,2,3,4 instead of"),
                      std::string::npos)
                << m;
        }
    }
}

// Completing lays a path whose first point is undefined afresh: from the
// parent's edge to the child's; a path of other than two points is told.
TEST_F(VisualCheckTest, AnUndefinedLinkPathIsLaidAfreshWhenCompleting) {
    auto [vp, vc] = LinkedPair(coord_hv(300, 100));
    for (int points : {2, 3, 5}) {
        SCOPED_TRACE(points);
        vc->links.N = 0;
        vc->links.add(VnLink_hv{});
        for (int k = 0; k < points; ++k) vc->links[0].path.add(k == 0 ? coord_hv(-1, -1) : coord_hv(150 + k, 300));
        ClearErrors_ihv(*env, XXX_ERR, false);
        CheckVnet(*vn, 0, false, true, true);
        EXPECT_EQ(Count(-3185), points == 2 ? 0 : 1);
        if (points != 2) {
            const std::string m = Mesg(LatestReport(ERROR_ERR, -3185));
            EXPECT_NE(m.find("has undefined path, but its number of segments is defined to be " +
                             std::to_string(points - 1)),
                      std::string::npos)
                << m;
        }
        const VnLink_hv& link = vc->links[0];
        ASSERT_EQ(link.path.num(), 2);
        EXPECT_EQ(link.path[0], vp->calcEdgePointInDirec(vc->centre));
        EXPECT_EQ(link.path[1], vc->calcEdgePointInDirec(vp->centre));
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_TRUE(CheckVnet(*vn, 0, false, false, true)) << LastErrorMesg();
    }
}

// A visual node drawn in no visual net keeps a size within the largest
// drawing (-3176, repaired to 50 x 20).
TEST_F(VisualCheckTest, TheSizeOfANodeWithoutAVisualNetIsChecked) {
    Bnode_bn* a = net->newNode("A", 2);
    struct Case {
        coord_hv size;
        bool told;
        coord_hv after;   // each axis out of range takes its own default
    } cases[] = {{coord_hv(40, 20), false, coord_hv(40, 20)},    {coord_hv(16383, 0), false, coord_hv(16383, 0)},
                 {coord_hv(16384, 20), true, coord_hv(50, 20)},  {coord_hv(40, -1), true, coord_hv(40, 20)},
                 {coord_hv(-5, -5), true, coord_hv(50, 20)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.x) + " x " + std::to_string(c.size.y));
        Vnode_hv* loose = new Vnode_hv(nullptr, a);
        loose->linkWithReal();
        loose->size = c.size;
        ClearErrors_ihv(*env, XXX_ERR, false);
        bool needsLayout = false;
        CheckVnode(*loose, 1, 0, true, false, needsLayout);
        EXPECT_EQ(Count(-3176) > 0, c.told);
        EXPECT_EQ(loose->size, c.after);
        loose->unlinkFromReal();
        delete loose;
    }
}

// The prototypes of new nodes: an entry that is no model node is told
// (-3150) and, with fixing, replaced by the library's prototype of its kind;
// completing fills the empty entries.
TEST_F(VisualCheckTest, PrototypesOfNewNodesAreModelNodes) {
    Bnet_bn other("Other", env);
    Bnode_bn* fake = other.newNode("F", 2);
    fake->tag = 0;
    vn->newnodemodel[2] = fake;
    CheckVnet(*vn, 0, false, false, true);
    EXPECT_EQ(Count(-3150), 1);
    EXPECT_NE(Mesg(LatestReport(ERROR_ERR, -3150)).find("`newnodemodel` #2 of VISUAL net"), std::string::npos)
        << Mesg(LatestReport(ERROR_ERR, -3150));
    EXPECT_EQ(vn->newnodemodel[2], fake) << "not repaired without fixing";
    ClearErrors_ihv(*env, XXX_ERR, false);
    CheckVnet(*vn, 0, true, false, true);
    EXPECT_EQ(vn->newnodemodel[2], DefaultNewBVNode_hv(2));
    EXPECT_EQ(vn->newnodemodel[3], nullptr) << "an empty entry stays empty unless completing";
    fake->tag = BNODE_TAG_bn;
    ClearErrors_ihv(*env, XXX_ERR, false);
    CheckVnet(*vn, 0, false, true, true);
    EXPECT_EQ(Count(-3150), 0);
    for (int k = 0; k < NUM_VNODE_KINDS; ++k) EXPECT_EQ(vn->newnodemodel[k], DefaultNewBVNode_hv(k)) << k;
}

// What stands behind a visual net or node is told by its tag: a null visual
// net or node ends the check (thrown), and a model net or node of another
// kind counts as none, nothing of it read.
TEST_F(VisualCheckTest, WhatStandsBehindAVisualNetOrNodeIsToldByItsTag) {
    auto thrown = [](auto&& check) {
        try {
            check();
        } catch (rept_hv* r) {
            return r ? r->number : 1;
        }
        return 0;
    };
    EXPECT_EQ(thrown([] { CheckVnet(static_cast<Vnet_hv*>(nullptr), 0, true, true, true); }), -3119);
    bool needsLayout = false;
    EXPECT_EQ(thrown([&] { CheckVnode(static_cast<Vnode_hv*>(nullptr), 1, 0, true, true, needsLayout); }), -3163);
    // Another kind of object, zeros past its tag.
    alignas(std::max_align_t) unsigned char other[4096] = {};
    const uint16_t tag = TypeTag_hv(CASESET_TYPE);
    std::memcpy(other, &tag, sizeof tag);

    Bnode_bn* a = net->newNode("A", 2);
    Vnode_hv* va = GetOrMakeVnode(a, vn, coord_hv(100, 100));
    Bnet_bn* const realNet = vn->bnet;
    vn->bnet = reinterpret_cast<Bnet_bn*>(other);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_FALSE(CheckVnet(*vn, 0, true, true, true));
    vn->bnet = realNet;
    EXPECT_EQ(Count(-3123), 1);
    EXPECT_NE(Mesg(LatestReport(ERROR_ERR, -3123)).find("VISUAL net 'V1' has unknown type of `realnet`"),
              std::string::npos)
        << Mesg(LatestReport(ERROR_ERR, -3123));

    va->node = reinterpret_cast<Bnode_bn*>(other);
    ClearErrors_ihv(*env, XXX_ERR, false);
    for (int pass : {1, 2}) EXPECT_EQ(CheckVnode(*va, pass, 0, true, true, needsLayout), pass == 2);
    va->node = a;
    EXPECT_EQ(Count(-3168), 1);
    EXPECT_NE(Mesg(LatestReport(ERROR_ERR, -3168)).find("`real`"), std::string::npos);
    EXPECT_EQ(Count(-3171), 0) << "nothing of the other object is read";

    // The same visual net and node, as they should be, pass.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_TRUE(CheckVnet(*vn, 0, true, true, true)) << LastErrorMesg();
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_TRUE(CheckVnet(*vn, 0, false, false, true)) << LastErrorMesg();
}

// The node check's list of visual nodes: an entry that is no visual node is
// told (-3253) and, with fixing, dropped; with check_visual every other
// entry gets its own check in full, as the deepest argument check does.
TEST_F(VisualCheckTest, TheNodeCheckTellsWrongEntriesAndChecksEachVisualNode) {
    Bnode_bn* a = net->newNode("A", 2);
    Vnode_hv* va = GetOrMakeVnode(a, vn, coord_hv(100, 100));
    CheckVnet(*vn, 0, false, true, true);
    ClearErrors_ihv(*env, XXX_ERR, false);
    ASSERT_TRUE(CheckBNodeFix(a, 0, false, false, false, true)) << LastErrorMesg();

    a->vns.add(reinterpret_cast<Vnode_hv*>(vn));   // a visual net is no visual node
    EXPECT_FALSE(CheckBNodeFix(a, 0, false, false, false, false));
    EXPECT_EQ(Count(-3253), 1);
    EXPECT_EQ(a->vns.num(), 2) << "not repaired without fixing";
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_FALSE(CheckBNodeFix(a, 0, true, false, false, false));
    ASSERT_EQ(a->vns.num(), 1);
    EXPECT_EQ(a->vns[0], va);
    ASSERT_NE(LatestReport(ERROR_ERR, -3253), nullptr);
    EXPECT_EQ(LatestReport(ERROR_ERR, -3253)->fixed, ERR_PATCHED);

    struct Case {
        const char* what;
        std::function<void()> spoil;
        int number;
    } cases[] = {
        {"display form", [&] { va->dispForm = 42; }, -3169},
        {"height", [&] { va->height = 0; }, -3173},
        {"centre", [&] { va->centre = coord_hv(-40, 100); }, -3178},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_TRUE(CheckBNodeFix(a, 0, false, false, false, false)) << "not looked at without check_visual";
        EXPECT_FALSE(CheckBNodeFix(a, 0, false, false, false, true));
        EXPECT_EQ(Count(c.number), 1);
        ClearErrors_ihv(*env, XXX_ERR, false);
        const rept_hv* r = CheckBnode(a, 0);
        ASSERT_NE(r, nullptr) << "the deepest argument check sees it";
        EXPECT_EQ(r->number, c.number);
        ClearErrors_ihv(*env, XXX_ERR, false);
        CheckBNodeFix(a, 0, true, false, false, true);
        EXPECT_EQ(Count(c.number), 1);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_TRUE(CheckBNodeFix(a, 0, false, false, false, true)) << "repaired: " << LastErrorMesg();
    }
}

// ---- Layout ------------------------------------------------------------------------

class LayoutTest : public VisualCheckTest {
protected:
    void SetUp() override {
        VisualCheckTest::SetUp();
        if (HasFatalFailure()) return;
        vn->gridSnap = false;   // positions exactly as computed
        vn->bounds = rect_hv(0, 0, 4000, 4000);
    }
    // Where the circle puts node i of n with radii rx, ry about (cx, cy).
    static coord_hv OnCircle(int i, int n, int cx, int cy, int rx, int ry) {
        const double t = -2 * std::numbers::pi * i / n;
        return coord_hv(cx + (int)std::floor(std::cos(t) * rx + 0.5), cy - (int)std::floor(std::sin(t) * ry + 0.5));
    }
    static bool OnTheCircle(const VnodeList_hv& list, int cx, int cy, int r) {
        for (int i = 0; i < list.num(); ++i)
            if (!(list[i]->centre == OnCircle(i, list.num(), cx, cy, r, r))) return false;
        return true;
    }
};

TEST_F(LayoutTest, UpTo25NodesGoOnACircleAndMoreToTheGridSearch) {
    VnodeList_hv list = Nodes(25);
    Layout(list, rect_hv(0, 0, 2000, 2000), false, true, false, 0);
    EXPECT_TRUE(OnTheCircle(list, 1000, 1000, 400));
    list.add(Nodes(1)[0]);
    for (Vnode_hv* v : list) v->centre = coord_hv(-1, -1);
    Layout(list, rect_hv(0, 0, 2000, 2000), false, true, true, 0);
    EXPECT_TRUE(OnTheCircle(list, 1000, 1000, (int)(std::sqrt(26.0f) * 80.0))) << "no grid search";
    for (Vnode_hv* v : list) v->centre = coord_hv(-1, -1);
    Layout(list, rect_hv(0, 0, 2000, 2000), false, true, false, 0.5);
    EXPECT_FALSE(OnTheCircle(list, 1000, 1000, (int)(std::sqrt(26.0f) * 80.0)));
    for (const Vnode_hv* v : list) EXPECT_NE(v->centre, coord_hv(-1, -1));
}

TEST_F(LayoutTest, ACircleFittedInItsAreaKeepsToIt) {
    VnodeList_hv list = Nodes(12);
    Layout(list, rect_hv(1000, 1000, 1400, 1300), true, true, false, 0);
    for (int i = 0; i < list.num(); ++i) EXPECT_EQ(list[i]->centre, OnCircle(i, 12, 1200, 1150, 180, 143)) << i;
}

// A circle that would pass the drawing's left or upper edge is moved
// right and down whole, and the drawing grows to hold it: every node ends
// inside, the nodes as far apart as on the circle.
TEST_F(LayoutTest, ACircleStaysInsideTheDrawing) {
    vn->bounds = rect_hv(0, 0, 300, 200);
    VnodeList_hv list = Nodes(12);
    for (Vnode_hv* v : list) v->size = coord_hv(40, 20);
    Layout(list, rect_hv(0, 0, 200, 200), false, true, false, 0);
    const int r = (int)(std::sqrt(12.0f) * 80.0);
    for (int i = 0; i < 12; ++i) {
        const coord_hv want = OnCircle(i, 12, 0, 0, r, r);
        EXPECT_EQ(list[i]->centre.x - list[0]->centre.x, want.x - r) << i;
        EXPECT_EQ(list[i]->centre.y - list[0]->centre.y, want.y) << i;
    }
    EXPECT_TRUE(AllInside(*vn));
    EXPECT_GE(vn->drawSize().x, 2 * r + 40);
    EXPECT_GE(vn->drawSize().y, 2 * r + 20);
    // A circle wider than the largest drawing (more than 10,484 nodes): the
    // drawing grows to the largest, and each node stays at its edge.
    VnodeList_hv many = Nodes(10600);
    for (Vnode_hv* v : many) v->size = coord_hv(40, 20);
    Layout(many, rect_hv(0, 0, 4000, 4000), false, true, true, 0);
    EXPECT_EQ(vn->drawSize(), coord_hv(MaxDrawCoord_hv, MaxDrawCoord_hv));
    EXPECT_TRUE(AllInside(*vn));
}

TEST_F(LayoutTest, OnlyTheUnplacedOfManyGoOnTheCircle) {
    VnodeList_hv list = Nodes(30);
    for (int i = 0; i < 30; ++i)
        if (i % 3) list[i]->centre = coord_hv(200 + 10 * i, 300 + 5 * i);
    Layout(list, rect_hv(0, 0, 2000, 2000), false, true, false, 0);
    const int r = (int)(std::sqrt(30.0f) * 80.0);
    for (int i = 0; i < 30; ++i) {
        const coord_hv want = i % 3 ? coord_hv(200 + 10 * i, 300 + 5 * i) : OnCircle(i, 30, 1000, 1000, r, r);
        EXPECT_EQ(list[i]->centre, want) << i;
    }
    // A node with only its x set keeps it and gets the circle's y.
    list[1]->centre = coord_hv(377, -1);
    Layout(list, rect_hv(0, 0, 2000, 2000), false, true, false, 0);
    EXPECT_EQ(list[1]->centre, coord_hv(377, OnCircle(1, 30, 1000, 1000, r, r).y));
}

// The grid search on a fresh grid: 30 nodes in 5 columns (of 24 rows), a
// cost no worse than where it started, and the same layout again from the
// same generator state.
TEST_F(LayoutTest, TheGridSearchRepeatsForTheSameGeneratorState) {
    VnodeList_hv list = Nodes(30);
    for (int i = 1; i < 30; ++i) Link(list[(i - 1) / 2]->node, list[i]->node);
    auto run = [&] {
        RandGen_hv* gen = NewRandGen("7", env, false);
        net->setRand(gen, true);
        for (Vnode_hv* v : list) v->centre = coord_hv(-1, -1);
        LayoutResult r;
        try {
            r = LayoutAsRectArray(list, false, 4000, 0, false);
        } catch (rept_hv*) {
            ADD_FAILURE() << LastErrorMesg();
        }
        std::vector<coord_hv> at;
        for (const Vnode_hv* v : list) at.push_back(v->centre);
        EXPECT_LE(r.finalCost, r.startCost);
        EXPECT_GT(r.iterations, 0);
        return at;
    };
    const std::vector<coord_hv> first = run();
    EXPECT_EQ(run(), first);
    std::set<int> columns;
    for (const coord_hv& c : first) columns.insert(c.x);
    EXPECT_LE(columns.size(), 5u);
    EXPECT_GE(columns.size(), 2u);
}

TEST_F(LayoutTest, NodesAddedInARowShareItEvenly) {
    EXPECT_EQ(LayoutNewNode(*vn, 4, coord_hv(500, 300), 0, 3), coord_hv(420, 300));
    EXPECT_EQ(LayoutNewNode(*vn, 4, coord_hv(500, 300), 1, 3), coord_hv(500, 300));
    EXPECT_EQ(LayoutNewNode(*vn, 4, coord_hv(500, 300), 2, 3), coord_hv(580, 300));
    EXPECT_EQ(LayoutNewNode(*vn, 5, coord_hv(500, 300), 0, 1), coord_hv(500, 240));
    EXPECT_EQ(LayoutNewNode(*vn, 6, coord_hv(500, 300), 0, 1), coord_hv(500, 360));
    EXPECT_EQ(LayoutNewNode(*vn, 0, coord_hv(500, 300), 0, 1), coord_hv(-1, -1));
    EXPECT_EQ(LayoutNewNode(*vn, 3, coord_hv(500, 300), 0, 1), coord_hv(0, 0));
    // A row wider than the drawing is shrunk into it.
    const coord_hv last = LayoutNewNode(*vn, 4, coord_hv(10, 10), 99, 100);
    EXPECT_LE(last.x, vn->bounds.right);
    EXPECT_GE(LayoutNewNode(*vn, 4, coord_hv(10, 10), 0, 100).x, 0);
}

// The cost of a node against an enumeration of its links.
TEST_F(LayoutTest, TheCostIsTwentyTimesTheSquaredGridDistanceToEachNeighbour) {
    VnodeList_hv list = Nodes(4);
    Bnode_bn* a = list[0]->node;
    Link(list[1]->node, a);
    Link(list[1]->node, list[2]->node);
    Link(a, list[3]->node);
    LayoutDesign d;
    d.setSize(4, 4);
    d.place(a, 0);
    d.place(list[1]->node, 5);    // (1, 1)
    d.place(list[3]->node, 15);   // (3, 3)
    // list[2] is not laid out: it does not count.
    EXPECT_EQ(FindCost(d, a, coord_hv(0, 0)), 20 * (2 + 18));
    EXPECT_EQ(FindCost(d, a, coord_hv(2, 1)), 20 * (1 + 5));
    EXPECT_EQ(FindCost(d, nullptr, coord_hv(0, 0)), 0);
}

}  // namespace
