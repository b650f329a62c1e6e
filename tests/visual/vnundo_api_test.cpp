// Undo through the exported interface over visual commands (styles and
// positions) interleaved with model edits: the net and its drawing share one time line, so each undo
// takes back exactly the newest step, whatever it changed, and each redo
// gives it back; the net written to memory after every undo and redo is the
// one written after that step, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "jovira.h"
#include "support/library_fixture.h"
#include "support/net_text.h"

namespace {

class VisualUndoApiTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    node_bn *a = nullptr, *b = nullptr;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        net = NewNet_bn("Steps", env);
        a = NewNode_bn("A", 2, net);
        b = NewNode_bn("B", 3, net);
        SetNetNumUndos_bn(net, 100, 1e8, nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
    std::string Written() { return WrittenNetText(env, net); }
};

TEST_F(VisualUndoApiTest, EachUndoTakesBackTheNewestStepWhateverItChanged) {
    const std::vector<std::function<void()>> steps = {
        [&] { SetNodeVisStyle_bn(a, nullptr, "Shape"); },   // the first step is a visual one
        [&] { SetNodeTitle_bn(a, "Alpha"); },
        [&] { SetNodeVisStyle_bn(b, nullptr, "BeliefBars"); },
        [&] { SetNodeVisStyle_bn(a, nullptr, "LabeledBox"); },
        [&] { AddLink_bn(a, b); },
        [&] { SetNodeVisStyle_bn(b, nullptr, "Meter"); },
        [&] { SetNodeStateName_bn(a, 0, "lo"); },
        [&] { SetNodeVisStyle_bn(a, nullptr, "Absent"); },
        [&] { SetNodeName_bn(b, "Beta"); },
        [&] { SetNodeVisPosition_bn(a, nullptr, 400, 300); },
        [&] { SetNodeVisStyle_bn(b, nullptr, "Default"); },
        [&] { SetNodeVisPosition_bn(b, nullptr, 2000, 1500); },   // grows the drawing
        [&] { SetNodeVisPosition_bn(a, nullptr, 1e300, HUGE_VAL); },   // to the largest drawing
        [&] { SetNodeTitle_bn(b, "B title"); },
    };
    // The drawing exists before the first step, so that every step is one
    // change of a net that has it.
    SetNodeVisStyle_bn(b, nullptr, "LabeledBox");
    SetNodeVisPosition_bn(a, nullptr, 100, 100);
    SetNetNumUndos_bn(net, 0, 0, nullptr);
    SetNetNumUndos_bn(net, 100, 1e8, nullptr);
    std::vector<std::string> texts{Written()};
    for (auto& step : steps) {
        step();
        ASSERT_EQ(LastError(), nullptr) << LastErrorMesg();
        texts.push_back(Written());
        ASSERT_NE(texts.back(), texts[texts.size() - 2]) << "step " << texts.size() - 1 << " changed nothing";
    }
    const int n = (int)steps.size();
    for (int i = n; i > 0; --i) {
        ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0) << "undo of step " << i << ": " << LastErrorMesg();
        EXPECT_EQ(Written(), texts[(size_t)i - 1]) << "after undoing step " << i;
    }
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), -1);
    for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(RedoNetOper_bn(net, -1), 0) << "redo of step " << i << ": " << LastErrorMesg();
        EXPECT_EQ(Written(), texts[(size_t)i]) << "after redoing step " << i;
    }
    EXPECT_EQ(RedoNetOper_bn(net, -1), -1);

    // Half-way back and a new step: the steps undone can't come back.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    SetNodeVisStyle_bn(a, nullptr, "BeliefLine");
    EXPECT_EQ(RedoNetOper_bn(net, -1), -1);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Written(), texts[(size_t)n - 3]);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// The case of the report: a rename, then a style change; one undo takes
// back the style change only, and redo gives it back.
TEST_F(VisualUndoApiTest, StyleChangeAfterARenameIsItsOwnStep) {
    SetNodeVisStyle_bn(a, nullptr, "Default");
    SetNetNumUndos_bn(net, 0, 0, nullptr);
    SetNetNumUndos_bn(net, 100, 1e8, nullptr);
    SetNodeName_bn(a, "Renamed");
    SetNodeVisStyle_bn(a, nullptr, "Meter");
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_STREQ(GetNodeName_bn(a), "Renamed");
    EXPECT_STRNE(GetNodeVisStyle_bn(a, nullptr), "Meter");
    ASSERT_EQ(RedoNetOper_bn(net, -1), 0);
    EXPECT_STREQ(GetNodeVisStyle_bn(a, nullptr), "Meter");
    EXPECT_STREQ(GetNodeName_bn(a), "Renamed");
    // With only a style change recorded, undo takes it back too.
    SetNetNumUndos_bn(net, 0, 0, nullptr);
    SetNetNumUndos_bn(net, 100, 1e8, nullptr);
    SetNodeVisStyle_bn(a, nullptr, "Shape");
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_STREQ(GetNodeVisStyle_bn(a, nullptr), "Meter");
}

// A position is undoable; one that moves nothing and grows nothing is no
// step at all.
TEST_F(VisualUndoApiTest, PositionIsAStepUnlessNothingMoved) {
    SetNodeVisPosition_bn(a, nullptr, 200, 150);
    SetNetNumUndos_bn(net, 0, 0, nullptr);
    SetNetNumUndos_bn(net, 100, 1e8, nullptr);
    const std::string before = Written();
    SetNodeVisPosition_bn(a, nullptr, 200.7, 150.2);   // truncated to where it is
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), -1);
    SetNodeVisPosition_bn(a, nullptr, 0, 0);
    double x = -1, y = -1;
    GetNodeVisPosition_bn(a, nullptr, &x, &y);
    EXPECT_GT(x, 0);   // shifted so that its box stays inside the drawing
    EXPECT_GT(y, 0);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Written(), before);
    GetNodeVisPosition_bn(a, nullptr, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// A style that makes a node near the drawing's edge larger pushes it in
// from the edge; undo puts back the style, the place and the whole drawing,
// and redo the pushed place.
TEST_F(VisualUndoApiTest, UndoingAStyleGivesBackThePlaceItPushedTheNodeFrom) {
    SetNodeVisPosition_bn(a, nullptr, 100, 28);
    SetNetNumUndos_bn(net, 0, 0, nullptr);
    SetNetNumUndos_bn(net, 100, 1e8, nullptr);
    double x = -1, y = -1;
    GetNodeVisPosition_bn(a, nullptr, &x, &y);
    const double x0 = x, y0 = y;
    const std::string before = Written();
    SetNodeVisStyle_bn(a, nullptr, "Meter");   // taller: pushed down to 50
    GetNodeVisPosition_bn(a, nullptr, &x, &y);
    ASSERT_NE(y, y0) << "the style no longer pushes the node: the fixture shows nothing";
    const std::string after = Written();
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    GetNodeVisPosition_bn(a, nullptr, &x, &y);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
    EXPECT_EQ(Written(), before);
    ASSERT_EQ(RedoNetOper_bn(net, -1), 0);
    EXPECT_EQ(Written(), after);
}

// Placing or styling a node of a net without a drawing makes the drawing:
// one step, whose undo takes the drawing away again and whose redo gives
// it back as it was.
TEST_F(VisualUndoApiTest, UndoingTheCallThatMadeTheDrawingTakesItAway) {
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"SetNodeVisPosition", [&] { SetNodeVisPosition_bn(a, nullptr, 300, 200); }},
        {"SetNodeVisStyle", [&] { SetNodeVisStyle_bn(b, nullptr, "Meter"); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        const std::string before = Written();
        ASSERT_EQ(before.find("visual"), std::string::npos);
        call();
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const std::string after = Written();
        ASSERT_NE(after.find("visual"), std::string::npos);
        ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(Written(), before);
        EXPECT_STREQ(GetNodeVisStyle_bn(b, nullptr), "None");
        ASSERT_EQ(RedoNetOper_bn(net, -1), 0);
        EXPECT_EQ(Written(), after);
        ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
        // A new edit drops the undone drawing with the redo list.
        SetNodeTitle_bn(a, what);
        EXPECT_EQ(RedoNetOper_bn(net, -1), -1);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// Deleting the net while the undone drawing waits on the redo list frees it.
TEST_F(VisualUndoApiTest, ANetDeletedWithAnUndoneDrawingOnItsRedoListFreesIt) {
    node_bn* c = NewNode_bn("C", 2, net);
    AddLink_bn(a, c);
    SetNodeVisPosition_bn(c, nullptr, 300, 200);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    DeleteNet_bn(net);
    net = NewNet_bn("Again", env);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// Reversing a link into a node with a placeholder parent turns the
// placeholder into a node, which the drawing then shows; undo takes that
// drawn node away again (the placeholder had none), and redo gives it back.
TEST_F(VisualUndoApiTest, UndoingAReversalTakesBackTheDrawnNodeOfAPlaceholder) {
    node_bn* c = NewNode_bn("C", 2, net);
    AddLink_bn(a, b);
    AddLink_bn(c, b);
    SetNodeVisPosition_bn(a, nullptr, 100, 60);
    SetNodeVisPosition_bn(b, nullptr, 160, 200);
    SetNodeVisPosition_bn(c, nullptr, 260, 60);
    DeleteNode_bn(a);   // B keeps a placeholder parent
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string before = Written();
    ReverseLink_bn(c, b);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string after = Written();
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Written(), before);
    ASSERT_EQ(RedoNetOper_bn(net, -1), 0);
    EXPECT_EQ(Written(), after);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Written(), before);
}

}  // namespace
