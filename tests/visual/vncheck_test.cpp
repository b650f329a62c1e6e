// The check of visual nets and nodes with its repairs, and the automatic
// layout: circles, the grid search and the places of added nodes.
#include <gtest/gtest.h>

#include <cmath>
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
    // In a row from the drawing's upper left corner, in the net's order.
    EXPECT_LT(vn->vnodes[0]->centre.x, vn->vnodes[1]->centre.x);
    EXPECT_EQ(vn->vnodes[0]->centre.y, vn->vnodes[1]->centre.y);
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
TEST_F(VisualCheckTest, NodesWithoutAPlaceEachGetTheirOwn) {
    constexpr int n = 1000;
    Nodes(n);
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
    // Laid out again from nothing: the same places.
    for (Vnode_hv* v : vn->vnodes) v->centre = coord_hv(-1, -1);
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
