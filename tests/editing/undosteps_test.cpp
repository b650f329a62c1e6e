// Calls that must leave exactly one undo step when they change something and
// none when they fail, and whose undo gives back the written net byte for
// byte: learning that fails after compiling a decision net, nodesets and
// their colours, state-number and level changes of a parent, user fields,
// and the count limit over the drawing's steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/edit_steps.h"
#include "support/library_fixture.h"

namespace {

class UndoStepsTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    std::vector<stream_hv*> streams;
    std::vector<caseset_cs*> casesets;
    std::vector<learner_bn*> learners;

    void TearDown() override {
        for (learner_bn* l : learners) DeleteLearner_bn(l);
        for (caseset_cs* c : casesets) DeleteCaseset_cs(c);
        for (stream_hv* s : streams) DeleteStream_hv(s);
        DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
    std::string Text() { return editsteps::NetText(net, env); }
    int Steps() { return editsteps::UndoSteps(net); }
    net_bn* Read(const std::string& text) {
        stream_hv* s = NewMemoryStream_hv("n.dne", env, nullptr);
        streams.push_back(s);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), true);
        net_bn* n = ReadNet_bn(s, 0);
        EXPECT_NE(n, nullptr) << LastErrorMesg();
        return n;
    }
    caseset_cs* Cases(const std::string& text) {
        stream_hv* s = NewMemoryStream_hv("c.cas", env, nullptr);
        streams.push_back(s);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), true);
        caseset_cs* cs = NewCaseset_cs(nullptr, env);
        AddFileToCaseset_cs(cs, s, 1.0, nullptr);
        casesets.push_back(cs);
        return cs;
    }
    learner_bn* Learner(int method) {
        learner_bn* l = NewLearner_bn(method, nullptr, env);
        learners.push_back(l);
        return l;
    }
    nodelist_bn* List(std::initializer_list<const char*> names) {
        nodelist_bn* l = NewNodeList2_bn(0, net);
        for (const char* nm : names) AddNodeToList_bn(GetNodeNamed_bn(nm, net), l, -10);
        return l;
    }
    // Undoes every step, checking each text against those kept on the way
    // up, then redoes every step the same way.
    void WalkDownAndUp(const std::vector<std::string>& texts) {
        for (size_t i = texts.size() - 1; i > 0; --i) {
            ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0) << i;
            const std::string now = Text();
            ASSERT_TRUE(now == texts[i - 1]) << i << ": " << editsteps::FirstDifference(texts[i - 1], now);
        }
        EXPECT_EQ(UndoNetLastOper_bn(net, -1), -1);
        for (size_t i = 1; i < texts.size(); ++i) {
            ASSERT_EQ(RedoNetOper_bn(net, -1), 0) << i;
            const std::string now = Text();
            ASSERT_TRUE(now == texts[i]) << i << ": " << editsteps::FirstDifference(texts[i], now);
        }
    }
};

// A decision net: D decides with P and a placeholder (its parent Q was
// deleted) as parents, U rates D, and A has a CPT without experience, so
// EM learning of A fails (-2474) after the compile inside it dropped the
// placeholder's link into D.  With `placeholder` false, D keeps a real
// parent that compiling leaves alone, and the call must still change
// nothing.
const char* DecisionNet =
    "// ~->[DNET-1]->~\n"
    "bnet Dec {\n"
    "node A {kind = NATURE; discrete = TRUE; states = (a0, a1); parents = (); probs = (0.4, 0.6);};\n"
    "node P {kind = NATURE; discrete = TRUE; states = (p0, p1); parents = (A); probs = ((0.3, 0.7), (0.6, 0.4));};\n"
    "node Q {kind = NATURE; discrete = TRUE; states = (q0, q1); parents = (); probs = (0.5, 0.5);};\n"
    "node D {kind = DECISION; discrete = TRUE; states = (d0, d1); parents = (P, Q);};\n"
    "node U {kind = UTILITY; discrete = FALSE; parents = (D, A); functable = ((1, 2), (3, 4));};\n"
    "};\n";

TEST_F(UndoStepsTest, FailedEMLearningOfADecisionNetPutsBackWhatItsCompileChanged) {
    for (bool placeholder : {true, false}) {
        SCOPED_TRACE(placeholder ? "placeholder parent" : "plain decision net");
        if (net) DeleteNet_bn(net);
        net = Read(DecisionNet);
        ASSERT_NE(net, nullptr);
        SetNetNumUndos_bn(net, 1000, 0, nullptr);
        std::vector<std::string> texts{Text()};
        if (placeholder) {
            DeleteNode_bn(GetNodeNamed_bn("Q", net));
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            texts.push_back(Text());
            ASSERT_NE(texts.back().find("param "), std::string::npos) << texts.back();
        }
        const float pp[4] = {0.2f, 0.8f, 0.5f, 0.5f};
        SetNodeProbs_bn(GetNodeNamed_bn("P", net), nullptr, pp);
        texts.push_back(Text());
        const int depth = Steps();
        nodelist_bn* list = List({"A"});
        EXPECT_EQ(LearnCPTs_bn(Learner(3), list, Cases("A P\na0 p1\na1 *\n"), 1), GetUndefDbl_hv());
        DeleteNodeList_bn(list);
        EXPECT_EQ(LastErrorNumber(), -2474) << LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(Steps(), depth);
        const std::string after = Text();
        EXPECT_TRUE(after == texts.back()) << editsteps::FirstDifference(texts.back(), after);
        WalkDownAndUp(texts);
    }
}

// A net A (2) -> B (2) -> C (2), B with an equation in A and C with one in
// B, recording; `drawn` places each node.
class SmallNetTest : public UndoStepsTest {
protected:
    node_bn *a = nullptr, *b = nullptr, *c = nullptr;
    void Make(bool drawn) {
        net = NewNet_bn("S", env);
        a = NewNode_bn("A", 2, net);
        b = NewNode_bn("B", 2, net);
        c = NewNode_bn("C", 2, net);
        AddLink_bn(a, b);
        AddLink_bn(b, c);
        const float pa[2] = {0.3f, 0.7f};
        SetNodeProbs_bn(a, nullptr, pa);
        if (drawn) {
            SetNodeVisPosition_bn(a, nullptr, 60, 40);
            SetNodeVisPosition_bn(b, nullptr, 160, 120);
            SetNodeVisPosition_bn(c, nullptr, 60, 200);
        }
        SetNetNumUndos_bn(net, 1000, 0, nullptr);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    // Runs the call; it must leave one step (or none when `steps` is 0)
    // whose undo gives back the text before and redo the text after, with a
    // write between each.
    void OneStep(const char* what, const std::function<void()>& call, int steps = 1) {
        SCOPED_TRACE(what);
        const std::string before = Text();
        const int depth = Steps();
        call();
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(Steps() - depth, steps);
        const std::string after = Text();
        if (steps == 0) {
            EXPECT_TRUE(after == before) << editsteps::FirstDifference(before, after);
            return;
        }
        ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
        std::string now = Text();
        EXPECT_TRUE(now == before) << editsteps::FirstDifference(before, now);
        ASSERT_EQ(RedoNetOper_bn(net, -1), 0);
        now = Text();
        EXPECT_TRUE(now == after) << editsteps::FirstDifference(after, now);
    }
};

TEST_F(SmallNetTest, NodesetCallsAreOneStepEach) {
    for (bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "drawn" : "no drawing");
        if (net) DeleteNet_bn(net);
        Make(drawn);
        OneStep("a node into a new nodeset", [&] { AddNodeToNodeset_bn(a, "Sensors"); });
        OneStep("a node into that nodeset", [&] { AddNodeToNodeset_bn(b, "Sensors"); });
        OneStep("its colour", [&] { EXPECT_EQ(SetNodesetColor_bn("Sensors", 0x336699, net, nullptr), -2); });
        OneStep("its colour again", [&] { EXPECT_EQ(SetNodesetColor_bn("Sensors", 0x112233, net, nullptr), 0x336699); });
        OneStep("a built-in one's colour", [&] { SetNodesetColor_bn("Decision", 0x445566, net, nullptr); });
        OneStep("reading the colour", [&] { EXPECT_EQ(SetNodesetColor_bn("Sensors", -1, net, nullptr), 0x112233); }, 0);
        OneStep("a node out of it", [&] { RemoveNodeFromNodeset_bn(a, "Sensors"); });
        // Refused: no step and no change.
        OneStep("a colour of no nodeset", [&] {
            EXPECT_EQ(SetNodesetColor_bn("Nowhere", 0x010203, net, nullptr), -1);
            EXPECT_EQ(LastErrorNumber(), -2761);
            ClearErrors_ihv(*env, XXX_ERR, false);
        }, 0);
        OneStep("a node into a nodeset of a bad name", [&] {
            AddNodeToNodeset_bn(a, "9 bad");
            EXPECT_NE(LastErrorNumber(), 0);
            ClearErrors_ihv(*env, XXX_ERR, false);
        }, 0);
    }
}

// Only a net without a drawing gets one for a colour, and reading a colour
// makes none.
TEST_F(SmallNetTest, ReadingANodesetColourMakesNoDrawing) {
    Make(false);
    AddNodeToNodeset_bn(a, "Sensors");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(SetNodesetColor_bn("Sensors", -1, net, nullptr), -2);
    EXPECT_EQ(net->vnets.num(), 0);
    EXPECT_EQ(LastErrorNumber(), 0);
}

// Undoing a parent's new state-numbers or levels gives back the child's
// mark that its table may not follow its equation.
TEST_F(SmallNetTest, UndoingAParentsLevelsGivesBackItsChildsEquationMark) {
    Make(false);
    SetNodeEquation_bn(c, "P (C | B) = B == 1 ? 0.9 : 0.2");
    EquationToTable_bn(c, 1, false, false);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_EQ(Text().find("EqnDirty"), std::string::npos) << Text();
    const double numbers[2] = {1, 2};
    OneStep("state-numbers", [&] { SetNodeStateNumbers_bn(b, 2, numbers); });
    ASSERT_NE(Text().find("EqnDirty = TRUE"), std::string::npos) << Text();
    const double others[2] = {5, 7};
    OneStep("levels", [&] { SetNodeLevels_bn(b, 2, others); });
    while (UndoNetLastOper_bn(net, -1) == 0) {
    }
    EXPECT_EQ(Text().find("EqnDirty"), std::string::npos);
}

// Removing a user field moves the last one into its place; undo puts both
// back where they stood, and redo removes it again.
TEST_F(SmallNetTest, UndoingARemovedUserFieldPutsItBackInItsPlace) {
    Make(false);
    for (const char* nm : {"first", "second", "third"}) {
        SetNetUserField_bn(net, nm, nm, (int)std::string(nm).size(), 0);
        SetNodeUserField_bn(b, nm, nm, (int)std::string(nm).size(), 0);
    }
    auto nth = [&](int i, bool node) {
        const char* name = nullptr;
        if (node) GetNodeNthUserField_bn(b, i, &name, nullptr, nullptr, 0);
        else GetNetNthUserField_bn(net, i, &name, nullptr, nullptr, 0);
        return std::string(name ? name : "");
    };
    OneStep("the net's first removed", [&] { SetNetUserField_bn(net, "first", nullptr, 0, 0); });
    OneStep("the node's first removed", [&] { SetNodeUserField_bn(b, "first", nullptr, 0, 0); });
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    for (bool node : {false, true}) {
        EXPECT_EQ(nth(0, node), "first");
        EXPECT_EQ(nth(1, node), "second");
        EXPECT_EQ(nth(2, node), "third");
    }
}

// The count limit covers the drawing's steps too: they are steps of the
// net's one time line, and the newest are kept, whatever their kind.
TEST_F(SmallNetTest, TheCountLimitCoversTheDrawingsSteps) {
    Make(true);
    SetNetNumUndos_bn(net, 3, -1, nullptr);
    EXPECT_LE(Steps(), 3);
    std::vector<std::string> texts{Text()};
    for (int i = 0; i < 1000; ++i) {
        SetNodeVisPosition_bn(a, nullptr, 60 + i % 50, 40 + i % 7);
        if (i % 100 == 0) SetNodeTitle_bn(b, ("t" + std::to_string(i)).c_str());
        ASSERT_LE(Steps(), 3) << i;
        texts.push_back(Text());
    }
    EXPECT_EQ(Steps(), 3);
    WalkDownAndUp(std::vector<std::string>(texts.end() - 4, texts.end()));
    // Lowering the limit keeps the newest steps, of either kind, one fewer
    // than it (room for the next).
    SetNetNumUndos_bn(net, 2, -1, nullptr);
    EXPECT_EQ(Steps(), 1);
}

// Copying a node that stands beyond the destination's drawing grows the
// drawing; undo gives back the drawing's size with the rest.
TEST_F(SmallNetTest, UndoingACopyThatGrewTheDrawingGivesBackItsSize) {
    Make(true);
    net_bn* src = NewNet_bn("Far", env);
    node_bn* far = NewNode_bn("Far", 2, src);
    SetNodeVisPosition_bn(far, nullptr, 3000, 2500);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    nodelist_bn* list = NewNodeList2_bn(0, src);
    AddNodeToList_bn(far, list, -10);
    OneStep("a copy from far", [&] {
        nodelist_bn* copies = CopyNodes_bn(list, net, nullptr);
        EXPECT_NE(copies, nullptr);
        if (copies) DeleteNodeList_bn(copies);
    });
    DeleteNodeList_bn(list);
    DeleteNet_bn(src);
}

// A successful EM run is one step, the compile inside it included.
TEST_F(UndoStepsTest, EMLearningIsOneStep) {
    net = Read(DecisionNet);
    ASSERT_NE(net, nullptr);
    SetNetNumUndos_bn(net, 1000, 0, nullptr);
    // A has experience now, so that learning it goes ahead.
    SetNodeExperience_bn(GetNodeNamed_bn("A", net), nullptr, 10);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string before = Text();
    const int depth = Steps();
    nodelist_bn* list = List({"A"});
    EXPECT_NE(LearnCPTs_bn(Learner(3), list, Cases("A P\na0 p1\na1 *\n"), 1), GetUndefDbl_hv());
    DeleteNodeList_bn(list);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(Steps(), depth + 1);
    const std::string after = Text();
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    std::string now = Text();
    EXPECT_TRUE(now == before) << editsteps::FirstDifference(before, now);
    // Redone, the compile may put the nodes in another parents-first order
    // (a known limit): the node blocks are compared in any order.
    ASSERT_EQ(RedoNetOper_bn(net, -1), 0);
    now = editsteps::NodesSorted(Text());
    EXPECT_TRUE(now == editsteps::NodesSorted(after)) << editsteps::FirstDifference(editsteps::NodesSorted(after), now);
}

}  // namespace
