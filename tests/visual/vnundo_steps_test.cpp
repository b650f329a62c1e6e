// The visual operations interleaved with model edits on a drawn net: the net
// and its drawing share one time line, so each undo takes back exactly the
// newest step and each redo gives it back; the net written with its drawing
// after each undo and redo is the one written after that step, byte for
// byte.  A command that changes the model and the drawing under one group
// (its drawing's size, a move made while it runs) is one step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editing/undo.h"
#include "support/drawn_net.h"
#include "visual/vnundo.h"

namespace {

class VnUndoStepsTest : public DrawnNetTest {
protected:
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // Runs the steps, then undoes them all and redoes them all, comparing
    // the written net after every run with the one after that step.
    void WalkBackAndForth(const std::vector<Step>& steps) {
        std::vector<std::string> texts{Text()};
        for (const Step& s : steps) {
            s.run();
            ASSERT_EQ(LastErrorNumber(), 0) << s.what << ": " << LastErrorMesg();
            texts.push_back(Text());
            ASSERT_NE(texts.back(), texts[texts.size() - 2]) << s.what << " changed nothing written";
        }
        for (size_t i = steps.size(); i > 0; --i) {
            ASSERT_TRUE(UndoLastOper(net, false)) << "undo of " << steps[i - 1].what;
            ASSERT_EQ(Text(), texts[i - 1]) << "after undoing " << steps[i - 1].what;
        }
        EXPECT_FALSE(UndoLastOper(net, false));
        for (size_t i = 1; i <= steps.size(); ++i) {
            ASSERT_TRUE(RedoLastOper(net, false)) << "redo of " << steps[i - 1].what;
            ASSERT_EQ(Text(), texts[i]) << "after redoing " << steps[i - 1].what;
        }
        EXPECT_FALSE(RedoLastOper(net, false));
    }
    void Retitle(Bnode_bn* nd, const char* title) { SetNodeTitle_bn((node_bn*)nd, title); }
};

TEST_F(VnUndoStepsTest, EachUndoTakesBackTheNewestStepOfEitherKind) {
    StampLongAgo();
    vec_hv<coord_hv> bent;
    bent.add(vc->centre);
    bent.add(coord_hv(150, 180));
    bent.add(va->centre);
    FontSpec_hv big;
    big.size = 20;
    const std::vector<Step> steps = {
        {"move A (first, before any model step)", [&] { VnodesMove(*vn, {va}, coord_hv(15, 0), 6000); }},
        {"retitle A", [&] { Retitle(a, "Alpha"); }},
        {"hide links", [&] { VnetSetHideLinks(*vn, true); }},
        {"style of B", [&] { VnetSetNodeStyle(*vn, {vb}, BELIEFBARS_NODEDISP, 845); }},
        {"rename B", [&] { SetNodeName_bn((node_bn*)b, "Beta"); }},
        {"grid spacing", [&] { VnetSetGridSpace(*vn, 7, 9); }},
        {"link D -> E", [&] { AddLink_bn((node_bn*)d, (node_bn*)e); }},
        {"labeling", [&] { VnetSetNodeLabeling(*vn, LABEL_NAME_TITLE); }},
        {"states shown by C", [&] { VnetSetNumStatesDisplayed(*vn, {vc}, 2); }},
        {"state name of C", [&] { SetNodeStateName_bn((node_bn*)c, 0, "low"); }},
        {"bend link A -> C", [&] { VnlinkMove(*vc, 0, bent, 6010); }},
        {"place D far out", [&] { VnodeMoveTo(*vd, coord_hv(3000, 2500), 6000); }},
        {"retitle E", [&] { Retitle(e, "Epsilon"); }},
        {"node font", [&] { VnetSetFont(*vn, VNET_NODE_FONT, big, 50); }},
        {"comment of the net", [&] { SetNetComment_bn((net_bn*)net, "commented"); }},
        {"link strengths shown", [&] { VnetSetShowLinkStrengths(*vn, 0); }},
        {"fonts of A and B", [&] { VnodesSetFont(*vn, {va, vb}, big, 50); }},
        {"link font", [&] { VnetSetFont(*vn, VNET_LINK_FONT, big, 52); }},
        {"style of every node", [&] { VnetSetNodeStyle(*vn, {}, SHAPE_NODEDISP, 840); }},
    };
    WalkBackAndForth(steps);

    // Half-way back, a new step of either kind drops what could be redone.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(UndoLastOper(net, false));
    const std::string before = Text();
    VnodesMove(*vn, {ve}, coord_hv(0, 30), 6000);
    EXPECT_FALSE(RedoLastOper(net, false));
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);
}

// A command that changes the model while it grows the drawing and moves a
// node: everything made while its group was open is one step, taken back
// and given back whole, in the order it was made.
TEST_F(VnUndoStepsTest, ACommandsVisualRecordsGoWithItsGroup) {
    StampLongAgo();
    auto command = [&] {
        UndoGroupScope group(&net->undoer, net, 4140);
        RecordDrawingSizes(net, 4140);
        Retitle(a, "Grown");
        vn->bounds.right += 500;   // as a node grown by new states enlarges it
        VnodesMove(*vn, {va, vc}, coord_hv(40, 0), 6000);
        Retitle(c, "Moved");
    };
    WalkBackAndForth({{"move B", [&] { VnodesMove(*vn, {vb}, coord_hv(5, 5), 6000); }},
                      {"command", command},
                      {"style of A", [&] { VnetSetNodeStyle(*vn, {va}, SHAPE_NODEDISP, 840); }}});
    // The style and the command undone: only the move before them is left,
    // and the command's drawing records went with it.
    ASSERT_TRUE(UndoLastOper(net, false));
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(vn->undos.num(), 1);
    EXPECT_EQ(net->undoer.undos.num(), 0);
    EXPECT_EQ(net->undoer.redos.num(), 1);
}

// The drawing's own undo (a host's menu) walks the same time line.
TEST_F(VnUndoStepsTest, TheDrawingsUndoWalksTheSameTimeLine) {
    StampLongAgo();
    const std::string t0 = Text();
    Retitle(a, "A1");
    const std::string t1 = Text();
    VnetSetHideLinks(*vn, true);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(Text(), t1);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(Text(), t0);
    ASSERT_TRUE(vn->redoOp());
    EXPECT_EQ(Text(), t1);
}

}  // namespace
