// The interactive layout command: the style question, one undo record that
// gives back the drawing exactly, repeatable runs and a halting thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/memory.h"
#include "editing/undo.h"
#include "support/drawn_net.h"
#include "support/question_feed.h"
#include "visual/vnedit.h"
#include "visual/vnlayout.h"

namespace {

class AutoLayoutTest : public DrawnNetTest {
protected:
    VnodeList_hv All() { return Vlist({va, vb, vc, vd, ve}); }
    std::vector<coord_hv> Centres() {
        std::vector<coord_hv> out;
        for (Vnode_hv* v : {va, vb, vc, vd, ve}) out.push_back(v->centre);
        return out;
    }
    void Seed(const char* seed) { SetNetRandomGen_bn(net, NewRandomGenerator_hv(seed, env, nullptr), true); }
};

TEST_F(AutoLayoutTest, EachStyleMakesOneRecordThatGivesTheDrawingBack) {
    // Without user input the question takes "Grid"; typed 2 gives "Layered".
    struct Case {
        const char* name;
        const char* typed;   // null: no user input
    };
    const Case cases[] = {{"grid by default", nullptr}, {"layered", "2\n"}};
    ScreenOn();
    env->userInputMode = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        vn->discardOldUndosAndAllRedos(MaxTik);
        Seed("11");
        const std::string before = Text();
        const int64_t stamp = vn->tick;
        QuestionFeed feed;
        const int mode = env->userInputMode;
        if (k.typed) {
            ASSERT_TRUE(feed.feed(k.typed));
            env->userInputMode = 1;
        }
        StartOutput();
        DoAutoLayout(All());
        const std::string out = Output();
        env->userInputMode = mode;
        feed.close();
        if (k.typed) {
            EXPECT_NE(out.find("Choose layout style"), std::string::npos) << out;
        }
        EXPECT_NE(out.find(k.typed ? "Cost =" : "Quality ="), std::string::npos) << out;
        ASSERT_EQ(vn->undos.num(), 1);
        UndoRec_hv* rec = vn->undos.newest();
        EXPECT_EQ(rec->code, 450);
        // Its own size, 8 bytes per listed node and per saved point at least.
        EXPECT_GE(rec->getMemSize(), (int64_t)sizeof(undo_vnodesMove) + 8 * 5 + 8 * 5);
        EXPECT_NE(vn->tick, stamp);
        const std::string after = Text();
        ASSERT_TRUE(vn->undoLastOp());
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(vn->tick, stamp);
        ASSERT_TRUE(vn->redoOp());
        EXPECT_EQ(Text(), after);
        ASSERT_TRUE(vn->undoLastOp());
    }
}

// A layout or a spread that places nodes beyond the drawing grows it: undo
// gives back the drawing's size with the places, redo the grown one, each
// byte for byte in the net's text.
TEST_F(AutoLayoutTest, UndoingAMoveThatGrewTheDrawingGivesBackItsSize) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"layered layout", [&] { ASSERT_TRUE(DoAutoLayoutAs(All(), "Layered")); }},
        {"grid layout", [&] { ASSERT_TRUE(DoAutoLayoutAs(All(), "Grid")); }},
        {"spread out", [&] { DoSpreadOut(All(), dcoord_hv(3, 3), false, false); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        vn->discardOldUndosAndAllRedos(MaxTik);
        Seed("11");
        // Nodes in a row, in a drawing just large enough for them.
        int x = 30;
        for (Vnode_hv* v : {va, vb, vc, vd, ve}) {
            v->centre = coord_hv(x, 20);
            v->resize();
            x += 50;
        }
        for (Vnode_hv* v : {va, vb, vc, vd, ve}) v->recalcLinksAfterNodesMoved();
        vn->bounds = rect_hv{0, 0, 260, 40};
        const rect_hv drawing = vn->bounds;
        const std::string before = Text();
        k.run();
        EXPECT_FALSE(vn->bounds == drawing) << "the drawing did not grow";
        ASSERT_EQ(vn->undos.num(), 1);
        const std::string after = Text();
        ASSERT_TRUE(vn->undoLastOp());
        EXPECT_TRUE(vn->bounds == drawing);
        EXPECT_EQ(Text(), before);
        ASSERT_TRUE(vn->redoOp());
        EXPECT_EQ(Text(), after);
    }
}

TEST_F(AutoLayoutTest, TheLayeredStyleIsTheLayeredLayoutAndASeedRepeatsIt) {
    // The command's layout against the layout itself, from the same start
    // and the same generator state.
    const std::vector<coord_hv> start = Centres();
    const auto put = [&] {
        for (int i = 0; i < 5; ++i) All()[i]->centre = start[(size_t)i];
        for (Vnode_hv* v : All()) v->resize();
    };
    Seed("5");
    StartOutput();
    LayoutLayered(All(), false);
    Output();
    const std::vector<coord_hv> direct = Centres();
    for (const char* style : {"Layered", "Grid"}) {
        SCOPED_TRACE(style);
        std::vector<coord_hv> runs[2];
        for (std::vector<coord_hv>& run : runs) {
            put();
            Seed("5");
            StartOutput();
            ASSERT_TRUE(DoAutoLayoutAs(All(), style));
            Output();
            run = Centres();
        }
        EXPECT_EQ(runs[0], runs[1]);
        if (std::string(style) == "Layered") {
            EXPECT_EQ(runs[0], direct);
        }
        EXPECT_NE(runs[0], start);
    }
}

TEST_F(AutoLayoutTest, OneNodeACancelOrAHaltingThreadChangesNothing) {
    const std::string before = Text();
    const int64_t stamp = vn->tick;
    vn->discardOldUndosAndAllRedos(MaxTik);
    ScreenOn();
    // One node: nothing is asked or done.
    QuestionFeed feed;
    ASSERT_TRUE(feed.feed("2\n"));
    const int mode = env->userInputMode;
    env->userInputMode = 1;
    StartOutput();
    DoAutoLayout(Vlist({va}));
    EXPECT_EQ(Output(), "");
    env->userInputMode = mode;
    EXPECT_EQ(feed.rest(), "2\n");
    // A host's cancel, or an answer that is no style.
    EXPECT_FALSE(DoAutoLayoutAs(All(), "Cancel"));
    EXPECT_FALSE(DoAutoLayoutAs(All(), "grid"));
    EXPECT_FALSE(DoAutoLayoutAs(All(), nullptr));
    EXPECT_EQ(vn->undos.num(), 0);
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(vn->tick, stamp);
    // A halting thread: neither layout moves a node.
    const std::vector<coord_hv> start = Centres();
    for (const char* style : {"Grid", "Layered"}) {
        rex_hv = -4;
        StartOutput();
        EXPECT_FALSE(DoAutoLayoutAs(All(), style));
        Output();
        rex_hv = 0;
        EXPECT_EQ(Centres(), start) << style;
        EXPECT_EQ(vn->undos.num(), 0) << style;
        EXPECT_EQ(vn->tick, stamp) << style;
    }
}

}  // namespace
