// Time-slice expansion: the copies, their links, positions, titles and
// names, the burn-in, the lookup by time, the refusals, and the beliefs of
// an unrolled chain against a hand computation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "inference/infer_fixture.h"
#include "analyses/expand.h"
#include "analyses/linkdelays.h"
#include "jovira.h"
#include "foundation/numparse.h"
#include "support/net_text.h"
#include "visual/vnet.h"

namespace {

using S = std::vector<std::string>;

S Names(const BndList_bn& list) {
    S out;
    for (Bnode_bn* nd : list) out.push_back(nd->getName());
    return out;
}

class ExpandTest : public InferTest {
protected:
    Bnet_bn* expanded = nullptr;
    void TearDown() override {
        delete expanded;
        InferTest::TearDown();
    }
    // X with persistence 1 and a link from itself of delay 1; Y (when asked)
    // a child of X without delay.
    Bnode_bn* Chain(bool withY) {
        Bnode_bn* x = Node("X", 2);
        AddLink_bn(x, x);
        EXPECT_NE(SetNodeInputDelay_bn(x, 0, 0, "1"), APIErrRetStr);
        EXPECT_EQ(SetNodePersistence_bn(x, 0, "1"), nullptr);
        float* t = new float[4]{0.9f, 0.1f, 0.3f, 0.7f};
        x->setProbsTable(t, true, NO_CHECK);
        if (withY) {
            Bnode_bn* y = Node("Y", 2);
            AddLink_bn(x, y);
            float* ty = new float[4]{0.8f, 0.2f, 0.25f, 0.75f};
            y->setProbsTable(ty, true, NO_CHECK);
        }
        return x;
    }
    Bnode_bn* Named(const char* name) { return expanded->findNodeNamed(name); }
};

TEST_F(ExpandTest, ASelfLinkUnrollsIntoSlices) {
    Chain(false);
    expanded = (Bnet_bn*)ExpandNet_bn(net, 0, 3, 0, nullptr);
    ASSERT_NE(expanded, nullptr) << LastErrorMesg();
    EXPECT_STREQ(expanded->name, "Inf_exp");
    S copies;
    for (Bnode_bn* nd : expanded->nodes)
        if (!nd->isStub()) copies.push_back(nd->getName());
    EXPECT_EQ(copies, (S{"X", "X1", "X2", "X3"}));
    const char* prev = nullptr;
    for (int t = 0; t <= 3; ++t) {
        Bnode_bn* nd = Named(copies[(size_t)t].c_str());
        SCOPED_TRACE(nd->getName());
        ASSERT_EQ(nd->preds.num(), 1);
        if (prev) EXPECT_STREQ(nd->preds[0]->getName(), prev);
        else EXPECT_TRUE(nd->preds[0]->isStub());
        EXPECT_EQ(nd->position[0], t);
        EXPECT_EQ(std::string(nd->docn.title), "X  [" + std::to_string(t) + "]");
        EXPECT_EQ(nd->delays, nullptr);
        prev = nd->getName();
    }
    // The copy valid at 2.5 is that of time 2, valid until 3.
    double time = 2.5;
    node_bn* at = GetNodeAtTime_bn(expanded, "X", &time);
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(at->getName(), "X2");
    EXPECT_EQ(time, 3);
    time = 7;
    EXPECT_EQ(GetNodeAtTime_bn(expanded, "X", &time), nullptr);
    EXPECT_EQ(time, 7);
    // The name may come as UTF-16; a character outside ASCII is refused.
    time = 0.5;
    const std::string wide = Utf16(u"X");
    at = GetNodeAtTime_bn(expanded, wide.c_str(), &time);
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(at->getName(), "X");
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string bad = Utf16(u"X\u00e9");
    EXPECT_EQ(GetNodeAtTime_bn(expanded, bad.c_str(), &time), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5182);
    // A failure gives the time no end of validity.
    EXPECT_EQ(time, UndefDbl_hv);
    ClearErrors_ihv(*env, XXX_ERR, false);
    time = 0.5;
    EXPECT_EQ(GetNodeAtTime_bn(expanded, nullptr, &time), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5266);
    EXPECT_EQ(time, UndefDbl_hv);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// A horizon no memory could hold is refused at once, with nothing built.
TEST_F(ExpandTest, AHugeHorizonIsRefused) {
    Chain(false);
    EXPECT_EQ(ExpandNet_bn(net, 0, 1e300, 0, nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2093);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// With a burn-in of 1 the first slice (and its stub) is absorbed away and
// the times start again at 0; the beliefs of the slices are those of the
// chain worked out by hand from a uniform past.
TEST_F(ExpandTest, BurnInAbsorbsTheFirstSliceAndKeepsTheChain) {
    Chain(true);
    expanded = (Bnet_bn*)ExpandNet_bn(net, 0, 3, 1, nullptr);
    ASSERT_NE(expanded, nullptr) << LastErrorMesg();
    S names = Names(expanded->nodes);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (S{"X1", "X2", "X3", "X4", "Y1", "Y2", "Y3", "Y4"}));
    // By hand: X0 from a uniform past, then X(t+1) = X(t) times the table.
    const double T[2][2] = {{0.9, 0.1}, {0.3, 0.7}};
    const double Yt[2][2] = {{0.8, 0.2}, {0.25, 0.75}};
    double px[2] = {(0.9 + 0.3) / 2, (0.1 + 0.7) / 2};
    delete net;
    net = expanded;
    expanded = nullptr;
    ASSERT_EQ(CompileAndUpdate(), nullptr) << LastErrorMesg();
    for (int t = 1; t <= 4; ++t) {
        const double nx[2] = {px[0] * T[0][0] + px[1] * T[1][0], px[0] * T[0][1] + px[1] * T[1][1]};
        px[0] = nx[0], px[1] = nx[1];
        Bnode_bn* x = net->findNodeNamed(("X" + std::to_string(t)).c_str());
        Bnode_bn* y = net->findNodeNamed(("Y" + std::to_string(t)).c_str());
        ASSERT_TRUE(x && y);
        EXPECT_EQ(x->position[0], t - 1);
        EXPECT_VEC_NEAR(Bel(x), (std::vector<double>{px[0], px[1]}), 1e-5);
        EXPECT_VEC_NEAR(Bel(y), (std::vector<double>{px[0] * Yt[0][0] + px[1] * Yt[1][0],
                                                     px[0] * Yt[0][1] + px[1] * Yt[1][1]}),
                        1e-5);
    }
}

// A net with a drawing expands into a net with a drawing of its own: the
// display settings copied, each slice drawn where the source's nodes stand,
// moved along by one slice's room per time step (the fastest nodes' extent
// plus a gap, on the grid), and the drawing grown to hold the slices.
TEST_F(ExpandTest, TheExpandedNetIsDrawnSliceBySlice) {
    // Thirteen slices, more than the source's drawing holds either way; and
    // two, where the horizon is X's persistence itself (no node changes
    // faster than the horizon, yet each has a second slice).
    struct Case {
        bool vertical;
        double burn;
        int R;   // the result time
    } cases[] = {{false, 0, 12}, {true, 0, 12}, {false, 1, 12}, {false, 0, 1}, {true, 0, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.vertical ? "down" : "across") + " burn " + std::to_string(k.burn) + " to " +
                     std::to_string(k.R));
        delete expanded;
        expanded = nullptr;
        delete net;
        net = new Bnet_bn("Inf", env);
        Chain(true);
        for (const char* name : {"X", "Y"}) SetNodeStateNames_bn(net->findNodeNamed(name), "lo, hi");
        Vnet_hv* vn = AddVnet(net);
        ASSERT_NE(vn, nullptr);
        vn->maxStates = 7;
        vn->gridH = vn->gridV = 5;
        SetNodeVisPosition_bn(net->findNodeNamed("X"), nullptr, 100, 50);
        SetNodeVisPosition_bn(net->findNodeNamed("Y"), nullptr, 100, 150);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ASSERT_TRUE(CheckVnet(*vn, 0, true, true, true));
        // The link X -> Y bent by hand, with its label moved.
        Vnode_hv* sy = GetVnode(net->findNodeNamed("Y"), vn);
        ASSERT_EQ(sy->links.num(), 1);
        ASSERT_TRUE(sy->links[0].exists());
        const coord_hv ends[2] = {sy->links[0].path[0], sy->links[0].path[sy->links[0].path.num() - 1]};
        sy->links[0].path.clear();
        for (coord_hv p : {ends[0], coord_hv(160, 100), ends[1]}) sy->links[0].path.add(p);
        sy->links[0].hasLabel = true;
        sy->links[0].labelRect = rect_hv(150, 90, 170, 110);
        const VnLink_hv bent = sy->links[0];
        const Vnode_hv* sx = GetVnode(net->findNodeNamed("X"), vn);
        ASSERT_GE(sx->links.num(), 1);
        const VnLink_hv loop = sx->links[0];
        const std::string sourceText = WrittenNetText(env, net);
        const rect_hv xb0 = GetVnode(net->findNodeNamed("X"), vn)->bounds;
        const rect_hv yb0 = GetVnode(net->findNodeNamed("Y"), vn)->bounds;
        const rect_hv xb(std::min(xb0.left, yb0.left), std::min(xb0.top, yb0.top), std::max(xb0.right, yb0.right),
                         std::max(xb0.bottom, yb0.bottom));

        const int R = k.R;
        expanded = ExpandTimeNet(*net, 0, R, k.burn, k.vertical);
        ASSERT_NE(expanded, nullptr) << LastErrorMesg();
        EXPECT_EQ(WrittenNetText(env, net), sourceText) << "the source is left as it was";
        ASSERT_EQ(expanded->vnets.num(), 1);
        Vnet_hv* ev = expanded->vnets[0];
        EXPECT_EQ(ev->maxStates, 7);
        EXPECT_EQ(ev->gridH, 5);
        EXPECT_EQ(ev->labeling, LABEL_TITLE);
        EXPECT_NE(ev, vn);

        // One slice's room: X and Y (both of persistence 1) are the fastest;
        // the width (height) of their drawing and a gap of 40 across, on the
        // grid of 5.
        const int across = k.vertical ? 0 : (xb.width() + 40 + 2) / 5 * 5;
        const int down = k.vertical ? (xb.height() + 2) / 5 * 5 : 0;
        const int first = k.burn > 0 ? 1 : 0;
        for (int t = first; t <= first + R; ++t) {
            SCOPED_TRACE(t);
            const std::string suffix = t ? std::to_string(t) : "";
            for (const char* name : {"X", "Y"}) {
                Bnode_bn* c = Named((name + suffix).c_str());
                ASSERT_NE(c, nullptr) << name;
                Vnode_hv* cv = GetVnode(c, ev);
                ASSERT_NE(cv, nullptr) << name;
                EXPECT_EQ(cv->vnet, ev);
                const int slice = t - first;
                EXPECT_EQ(cv->centre.x, 100 + slice * across) << name;
                EXPECT_EQ(cv->centre.y, (name[0] == 'X' ? 50 : 150) + slice * down) << name;
                // The bent link within the slice is the source's, moved
                // with the slice; the delayed link X -> X spans two slices
                // and is not the source's loop.
                const VnLink_hv& from = name[0] == 'Y' ? bent : loop;
                VnLink_hv moved = from;
                ShiftLink(moved, coord_hv(slice * across, slice * down));
                const bool carried = cv->links.num() > 0 && cv->links[0].path.num() == moved.path.num() &&
                                     std::equal(moved.path.begin(), moved.path.end(), cv->links[0].path.begin());
                EXPECT_EQ(carried, name[0] == 'Y') << name;
                if (name[0] == 'Y' && carried) {
                    EXPECT_TRUE(cv->links[0].hasLabel);
                    EXPECT_EQ(cv->links[0].labelRect, moved.labelRect);
                }
            }
        }
        if (R > 1) {
            EXPECT_GT(k.vertical ? ev->bounds.bottom : ev->bounds.right,
                      k.vertical ? vn->bounds.bottom : vn->bounds.right);
        }
        EXPECT_GE(ev->bounds.right, k.vertical ? 0 : xb.left + (R + 1) * across);
        EXPECT_GE(ev->bounds.bottom, k.vertical ? xb.top + (R + 1) * down : 0);

        // Written and read back, the drawing stays; an edit of it and its
        // undo give back the same text.
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const std::string text = WrittenNetText(env, expanded);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg() << text;
        EXPECT_NE(text.find("NodeMaxNumEntries = 7;"), std::string::npos) << text;
        stream_hv* in = NewMemoryStream_hv("exp.dne", env, nullptr);
        SetStreamContents_hv(in, text.c_str(), (long long)text.size(), true);
        net_bn* back = ReadNet_bn(in, 0x10 /* NO_WINDOW: keep the drawing */);
        DeleteStream_hv(in);
        ASSERT_NE(back, nullptr) << LastErrorMesg() << text;
        EXPECT_EQ(WrittenNetText(env, (Bnet_bn*)back), text);
        DeleteNet_bn(back);
        SetNetNumUndos_bn(expanded, 100, -1, nullptr);
        SetNodeVisPosition_bn(Named("X1"), nullptr, 400, 400);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NE(WrittenNetText(env, expanded), text);
        EXPECT_EQ(UndoNetLastOper_bn(expanded, -1), 0);
        EXPECT_EQ(WrittenNetText(env, expanded), text);
    }
}

// B changes faster than A (persistence 0.5 against 2) and reads A with a
// delay: with a burn-in, copies of B that expired are barren and removed
// with the stubs standing for A's past, which must leave the absorption's
// work list with them (the expanded net keeps no undo, so they are freed).
TEST_F(ExpandTest, BurnInRemovingBarrenCopiesDropsTheirStubsToo) {
    const std::string text = "// ~->[DNET-1]->~\nbnet Wide {\n"
                             "node A {discrete = TRUE; states = (a0, a1); kind = NATURE; position = (3, 4);\n"
                             "  persist = (2, 5); probs = (0.3, 0.7);};\n"
                             "node B {discrete = TRUE; states = (b0, b1); persist = (0.5, 2); kind = NATURE;\n"
                             "  parents = (A); delays = ((1, 2)); position = (5, 6);\n"
                             "  probs = ((0.9, 0.1), (0.2, 0.8));};\n};\n";
    stream_hv* in = NewMemoryStream_hv("wide.dne", env, nullptr);
    SetStreamContents_hv(in, text.c_str(), (long long)text.size(), 1);
    net_bn* wide = ReadNet_bn(in, 0);
    DeleteStream_hv(in);
    ASSERT_NE(wide, nullptr) << LastErrorMesg();
    expanded = (Bnet_bn*)ExpandNet_bn(wide, 0, 3, 1, nullptr);
    ASSERT_NE(expanded, nullptr) << LastErrorMesg();
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    for (Bnode_bn* nd : expanded->nodes) {
        EXPECT_EQ(nd->net, expanded) << nd->getName();
        for (Bnode_bn* p : nd->preds) EXPECT_GE(expanded->nodes.indexOf(p), 0) << nd->getName();
    }
    DeleteNet_bn(wide);
}

TEST_F(ExpandTest, NamesAndFileNames) {
    std::strcpy(net->name, "A_twenty_eight_letters_name_");
    Chain(false);
    net->filename = new char[32];
    std::strcpy(net->filename, "/tmp/dir/net.dne");
    expanded = (Bnet_bn*)ExpandNet_bn(net, 0, 0, 0, nullptr);
    ASSERT_NE(expanded, nullptr) << LastErrorMesg();
    EXPECT_EQ(std::string(expanded->name).size(), 30u);
    EXPECT_STREQ(expanded->filename, "/tmp/dir/net.exp.dne");
}

TEST_F(ExpandTest, Refusals) {
    Chain(false);
    struct Case {
        int dimn;
        double result, burn;
        int number;
        const char* mesg;
    } cases[] = {
        {-1, 1, 0, -5256, "argument 'dimn' must not be negative (it is -1)"},
        {1, 1, 0, -5257, "argument 'dimn' (= 1) must be less than the number of dimensions of the net (= 1)"},
        {0, -2.5, 0, -5258, "argument 'result_time' must not be negative (it is -2)"},
        {0, NAN, 0, -5258, "argument 'result_time' must not be negative (it is 0)"},
        {0, 1, -1e300, -5259, "argument 'burn_time' must not be negative (it is -2147483648)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(ExpandNet_bn(net, k.dimn, k.result, k.burn, nullptr), nullptr);
        EXPECT_EQ(LastErrorNumber(), k.number);
        EXPECT_EQ(LastErrorMesg(), k.mesg);
    }
    SetAPICheckLevel_hv(4);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ExpandNet_bn(net, 0, 1, 0, "fast"), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5260);
    SetAPICheckLevel_hv(3);
    ClearErrors_ihv(*env, XXX_ERR, false);
    double t = 1;
    EXPECT_EQ(GetNodeAtTime_bn(net, nullptr, &t), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5266);
    EXPECT_EQ(GetNodeAtTime_bn(net, "X", nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5267);
    // A cycle without delays can't be unrolled.
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    AddLink_bn(a, b);
    AddLink_bn(b, a);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ExpandNet_bn(net, 0, 1, 0, nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2660);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace
