// Edits that undo must give back exactly, through the exported functions:
// state edits of a node linked twice to one child or linked to itself,
// tables whose shape or form an edit changes, deletions that a listener
// refuses or answers with new links, one undo step per call, and the
// documentation and node order that undo gives back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/edit_steps.h"
#include "support/library_fixture.h"

namespace {

// A net (made by the test's SetUp, deleted after it) and the text it writes.
class NetTextTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;

    void TearDown() override {
        DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
    std::string Text() { return editsteps::NetText(net, env); }
    // Undoes one step and checks the text is `before`, then redoes it and
    // checks the text is `after`.
    void UndoRedo(const std::string& before, const std::string& after) {
        ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
        std::string now = Text();
        EXPECT_TRUE(now == before) << editsteps::FirstDifference(before, now);
        ASSERT_GE(RedoNetOper_bn(net, -1), 0);
        now = Text();
        EXPECT_TRUE(now == after) << editsteps::FirstDifference(after, now);
    }
};

class ExactUndoTest : public NetTextTest {
protected:
    node_bn* a = nullptr;
    node_bn* b = nullptr;

    void SetUp() override {
        NetTextTest::SetUp();
        if (HasFatalFailure()) return;
        net = NewNet_bn("X", env);
        a = NewNode_bn("A", 2, net);
        b = NewNode_bn("B", 2, net);
        SetNetNumUndos_bn(net, 1000, 0, nullptr);
    }
    // The whole CPT of a node.
    std::vector<float> Table(node_bn* nd, int cells) {
        const float* p = GetNodeProbs_bn(nd, nullptr);
        return p ? std::vector<float>(p, p + cells) : std::vector<float>();
    }
};

// B has A as both parents, with cell (a1, a2, b) = 0.1 * (a1 * 2 + a2) + 0.05
// for b = 0 and the rest for b = 1.  State edits of A map both dimensions.
TEST_F(ExactUndoTest, StateEditsOfAParentLinkedTwiceMapEveryPosition) {
    ASSERT_EQ(AddLink_bn(a, b), 0);
    ASSERT_EQ(AddLink_bn(a, b), 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    std::vector<float> cpt;
    auto cell = [](int a1, int a2) { return 0.1f * (float)(a1 * 2 + a2) + 0.05f; };
    for (int a1 = 0; a1 < 2; ++a1)
        for (int a2 = 0; a2 < 2; ++a2) {
            cpt.push_back(cell(a1, a2));
            cpt.push_back(1 - cell(a1, a2));
        }
    SetNodeProbs_bn(b, nullptr, cpt.data());
    const std::string start = Text();

    // A state inserted at 1: old states 0, 1 become 0, 2.
    AddNodeStates_bn(a, 1, nullptr, 1, -1);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string added = Text();
    const int old[3] = {0, -1, 1};
    std::vector<float> t = Table(b, 18);
    ASSERT_EQ(t.size(), 18u);
    for (int a1 = 0; a1 < 3; ++a1)
        for (int a2 = 0; a2 < 3; ++a2) {
            const float* row = &t[(size_t)(a1 * 3 + a2) * 2];
            if (old[a1] < 0 || old[a2] < 0) {
                EXPECT_FLOAT_EQ(row[0], 0.5f) << a1 << "," << a2;
            } else {
                EXPECT_FLOAT_EQ(row[0], cell(old[a1], old[a2])) << a1 << "," << a2;
            }
        }
    UndoRedo(start, added);

    // Reversed order of the three states.
    const int order[3] = {2, 1, 0};
    ReorderNodeStates_bn(a, order);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string reordered = Text();
    std::vector<float> r = Table(b, 18);
    for (int a1 = 0; a1 < 3; ++a1)
        for (int a2 = 0; a2 < 3; ++a2)
            EXPECT_FLOAT_EQ(r[(size_t)((2 - a1) * 3 + (2 - a2)) * 2], t[(size_t)(a1 * 3 + a2) * 2]);
    UndoRedo(added, reordered);

    // The new state (now at 1 again) removed: back to the first table.
    RemoveNodeState_bn(a, 1);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    std::vector<float> back = Table(b, 8);
    for (int a1 = 0; a1 < 2; ++a1)
        for (int a2 = 0; a2 < 2; ++a2)
            EXPECT_FLOAT_EQ(back[(size_t)(a1 * 2 + a2) * 2], cell(1 - a1, 1 - a2));
    const std::string removed = Text();
    UndoRedo(reordered, removed);
    while (UndoNetLastOper_bn(net, -1) >= 0 && Text() != start) {
    }
    EXPECT_EQ(Text(), start);
}

// A node linked to itself: its CPT has its states as parent and as own
// dimension, and both follow every state edit.
TEST_F(ExactUndoTest, StateEditsOfANodeLinkedToItselfReshapeBothDimensions) {
    ASSERT_EQ(AddLink_bn(a, a), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const float cpt[4] = {0.9f, 0.1f, 0.2f, 0.8f};
    SetNodeProbs_bn(a, nullptr, cpt);
    const std::string start = Text();

    AddNodeStates_bn(a, -1, nullptr, 1, -1);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_EQ(GetNodeNumberStates_bn(a), 3);
    const std::vector<float> t = Table(a, 9);
    const std::vector<float> want = {0.9f, 0.1f, 0, 0.2f, 0.8f, 0, 0.5f, 0.5f, 0};
    ASSERT_EQ(t.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(t[i], want[i]) << i;
    const std::string added = Text();
    UndoRedo(start, added);

    const int order[3] = {1, 2, 0};
    ReorderNodeStates_bn(a, order);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string reordered = Text();
    UndoRedo(added, reordered);

    RemoveNodeState_bn(a, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(Table(a, 4).size(), 4u);
    UndoRedo(reordered, Text());
}

// Writing the net repairs its link names (an unnamed input takes its
// parent's name, a repeated name a number).  The repair must leave names
// that pass the next write unchanged: a node linked to itself three times,
// with only the middle link named after it and a third link added, once
// came out "(B, B, B1)" and, on the next write, "(B, B1, B2)", so redoing
// the added link gave other names than making it.
TEST_F(ExactUndoTest, RepairedLinkNamesOfASelfLinkedNodeStayPutThroughUndoAndRedo) {
    ASSERT_EQ(AddLink_bn(b, b), 0);
    ASSERT_GE(AddLink_bn(b, b), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodeInputName_bn(b, 1, "B");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_STREQ(GetNodeInputName_bn(b, 0), "");
    const std::string before = Text();
    ASSERT_GE(AddLink_bn(b, b), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string after = Text();
    EXPECT_EQ(Text(), after);
    // Each input has a name of its own after the repair.
    const std::string n0 = GetNodeInputName_bn(b, 0), n1 = GetNodeInputName_bn(b, 1), n2 = GetNodeInputName_bn(b, 2);
    EXPECT_FALSE(n0.empty());
    EXPECT_NE(n0, n1);
    EXPECT_NE(n0, n2);
    EXPECT_NE(n1, n2);
    UndoRedo(before, after);
    UndoRedo(before, after);
}

// Listeners of node A for the deletion tests: one refuses, one links A to
// the node its data names, one switches that node's first parent to A.
int Refuse(const void*, int event, void*, void*) { return event == REMOVE_EVENT ? -1 : 0; }
int LinkFromIt(const void* object, int event, void* data, void*) {
    if (event == REMOVE_EVENT) AddLink_bn((node_bn*)object, (node_bn*)data);
    return 0;
}
int SwitchToIt(const void* object, int event, void* data, void*) {
    if (event == REMOVE_EVENT) SwitchNodeParent_bn(0, (node_bn*)data, (node_bn*)object);
    return 0;
}

TEST_F(ExactUndoTest, ARefusedDeletionLeavesTheNetAndItsHistoryAsTheyWere) {
    ASSERT_EQ(AddLink_bn(a, b), 0);
    const std::string before = Text();
    const int steps = editsteps::UndoSteps(net);
    AddNodeListener_bn(a, Refuse, nullptr, -1);
    DeleteNode_bn(a);
    EXPECT_LT(LastErrorNumber(), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GetNodeNamed_bn("A", net), a);
    EXPECT_EQ(NthNode_bn(GetNodeParents_bn(b), 0), a);
    EXPECT_EQ(editsteps::UndoSteps(net), steps);
    EXPECT_EQ(Text(), before);
}

// A listener that links the node being deleted: the deletion sees the new
// link, so the other node keeps a stub, never the freed node.
TEST_F(ExactUndoTest, LinksMadeByAListenerOfTheDeletedNodeBecomeStubs) {
    struct Case {
        const char* what;
        listener_bn listener;
    };
    for (const Case& c : {Case{"AddLink", LinkFromIt}, Case{"SwitchNodeParent", SwitchToIt}}) {
        SCOPED_TRACE(c.what);
        net_bn* n2 = NewNet_bn("Y", env);
        node_bn* x = NewNode_bn("A", 2, n2);
        node_bn* y = NewNode_bn("B", 2, n2);
        node_bn* z = NewNode_bn("C", 2, n2);
        AddLink_bn(z, y);
        SetNetNumUndos_bn(n2, 1000, 0, nullptr);
        const std::string before = editsteps::NetText(n2, env);
        AddNodeListener_bn(x, c.listener, y, -1);
        DeleteNode_bn(x);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(GetNodeNamed_bn("A", n2), nullptr);
        node_bn* parent = NthNode_bn(GetNodeParents_bn(y), LengthNodeList_bn(GetNodeParents_bn(y)) - 1);
        ASSERT_NE(parent, nullptr);
        EXPECT_NE(parent, x);
        // Calls on B work on live nodes, and undo gives back the first net.
        SetNodeTitle_bn(y, "still here");
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        while (UndoNetLastOper_bn(n2, -1) >= 0) {
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(editsteps::NetText(n2, env), before);
        DeleteNet_bn(n2);
    }
}

// A node with only a function table given a CPT row: the CPT built from
// the function table is part of the one undo step, and undoing the state
// edit made before it leaves tables of the right size.
TEST_F(ExactUndoTest, ACPTRowOnAFunctionTableIsOneStepThatUndoesWhole) {
    ASSERT_EQ(AddLink_bn(a, b), 0);
    for (int s = 0; s < 2; ++s) SetNodeFuncState_bn(b, &s, 1 - s);
    const std::string start = Text();
    AddNodeStates_bn(a, -1, nullptr, 1, -1);
    const std::string added = Text();
    const int steps = editsteps::UndoSteps(net);
    const int cond = 2;
    const float row[2] = {0.25f, 0.75f};
    SetNodeProbs_bn(b, &cond, row);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(editsteps::UndoSteps(net), steps + 1);
    const std::string rowSet = Text();
    UndoRedo(added, rowSet);
    ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
    ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), start);
}

// Each of these calls on a node without tables makes a table and sets an
// entry: one undo step, and one undo gives back the net without the table.
TEST_F(ExactUndoTest, SettingAnEntryOfATableNotYetMadeIsOneStep) {
    struct Case {
        const char* what;
        void (*call)(node_bn*);
    };
    const Case cases[] = {
        {"SetNodeFuncState", [](node_bn* nd) { const int c[1] = {0}; SetNodeFuncState_bn(nd, c, 1); }},
        {"SetNodeProbs row", [](node_bn* nd) { const int c[1] = {1}; const float p[2] = {0.5f, 0.5f}; SetNodeProbs_bn(nd, c, p); }},
        {"SetNodeExperience", [](node_bn* nd) { const int c[1] = {0}; SetNodeExperience_bn(nd, c, 3); }},
    };
    ASSERT_EQ(AddLink_bn(a, b), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Text();
        const int steps = editsteps::UndoSteps(net);
        c.call(b);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(editsteps::UndoSteps(net), steps + 1);
        const std::string after = Text();
        EXPECT_NE(after, before);
        UndoRedo(before, after);
        ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(Text(), before);
    }
}

// Undo gives back who changed the node and the net and when, and the
// chance kind of a node without a table; state titles set on a node that
// had none leave no array behind.
TEST_F(ExactUndoTest, UndoGivesBackTheDocumentationAndKindsOfWhatItChanged) {
    a->docn.whenchanged = 1000;
    net->docn.whenchanged = 2000;
    const std::string before = Text();
    SetNodeStateTitle_bn(a, 1, "high");
    SetNodeStateComment_bn(a, 0, "low end");
    RemoveNodeState_bn(b, 0);
    AddLink_bn(a, b);
    DeleteNode_bn(b);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    for (int i = 0; i < 5; ++i) ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(a->docn.whenchanged, 1000);
    EXPECT_EQ(net->docn.whenchanged, 2000);
    EXPECT_EQ(a->var.statetitles, nullptr);
    EXPECT_EQ(Text(), before);
}

// A relation with only an experience table is laid out by its parents'
// states too: switching a parent to a node of another state count is
// refused, and the net is still written whole.
TEST_F(ExactUndoTest, SwitchingAParentUnderAnExperienceTableKeepsItsShape) {
    node_bn* c = NewNode_bn("C", 3, net);
    ASSERT_EQ(AddLink_bn(a, b), 0);
    const int cond = 1;
    SetNodeExperience_bn(b, &cond, 4);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string before = Text();
    SwitchNodeParent_bn(0, b, c);
    EXPECT_EQ(LastErrorNumber(), -3201);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(NthNode_bn(GetNodeParents_bn(b), 0), a);
    EXPECT_EQ(Text(), before);
}

// Writing the net settles the chance kind of a node that its equation
// tells (Text() writes it).  Undoing the equation gives back the kind the
// node had before, in the file and in what IsNodeDeterministic_bn says,
// and redo the settled one: a save changes nothing undo gives back.
TEST_F(ExactUndoTest, AChanceKindSettledBySavingGoesBackWithTheEditsUndo) {
    ASSERT_EQ(AddLink_bn(a, b), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string start = Text();
    const bool wasDetermin = IsNodeDeterministic_bn(b);
    SetNodeEquation_bn(b, "B (A) = A");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string after = Text();
    ASSERT_NE(after.find("chance = DETERMIN"), std::string::npos) << after;
    EXPECT_TRUE(IsNodeDeterministic_bn(b));
    ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(IsNodeDeterministic_bn(b), wasDetermin);
    EXPECT_EQ(Text(), start);
    ASSERT_GE(RedoNetOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), after);
    EXPECT_TRUE(IsNodeDeterministic_bn(b));
}

// Undoing a compile gives back the text the net wrote before it, byte for
// byte: beliefs that an update after the compile made valid are stale
// again, and beliefs valid before it (a node's own finding) stay.
TEST_F(ExactUndoTest, UndoingACompileWritesWhatTheNetWroteBefore) {
    ASSERT_EQ(AddLink_bn(a, b), 0);
    const float pa[2] = {0.3f, 0.7f}, pb[4] = {0.1f, 0.9f, 0.4f, 0.6f};
    SetNodeProbs_bn(a, nullptr, pa);
    SetNodeProbs_bn(b, nullptr, pb);
    ClearErrors_ihv(*env, XXX_ERR, false);
    struct Case {
        const char* what;
        bool autoUpdate, query, finding;
    } cases[] = {
        {"updating automatically", true, false, false},
        {"beliefs asked for", false, true, false},
        {"a finding entered before", true, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RetractNetFindings_bn(net);
        SetNetAutoUpdate_bn(net, k.autoUpdate ? 256 : 0);   // 256: BELIEF_UPDATE
        if (k.finding) EnterFinding_bn(a, 1);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const std::string before = Text();
        CompileNet_bn(net);
        if (k.query) {
            ASSERT_NE(GetNodeBeliefs_bn(b), nullptr);
        }
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const std::string compiled = Text();
        const char* line = k.finding ? "belief = (0.4, 0.6);" : "belief = (0.31, 0.69);";
        EXPECT_NE(compiled.find(line), std::string::npos) << compiled;
        ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(Text(), before);
        EXPECT_FALSE(IsBeliefUpdated_bn(b));
        EXPECT_EQ(IsBeliefUpdated_bn(a), k.finding);
    }
}

// The same for a decision net: compiling marks the policy undecided and
// the update fills it; undo gives back the text written before.
TEST_F(ExactUndoTest, UndoingACompileOfADecisionNetWritesWhatItWroteBefore) {
    node_bn* u = NewNode_bn("U", 0, net);
    SetNodeKind_bn(b, DECISION_NODE);
    SetNodeKind_bn(u, UTILITY_NODE);
    ASSERT_EQ(AddLink_bn(a, b), 0);
    ASSERT_GE(AddLink_bn(a, u), 0);
    ASSERT_GE(AddLink_bn(b, u), 0);
    const float pa[2] = {0.3f, 0.7f};
    SetNodeProbs_bn(a, nullptr, pa);
    const double util[2][2] = {{20, 100}, {70, 0}};
    for (int ai = 0; ai < 2; ++ai)
        for (int bi = 0; bi < 2; ++bi) {
            const int ps[] = {ai, bi};
            SetNodeFuncReal_bn(u, ps, util[ai][bi]);
        }
    SetNetAutoUpdate_bn(net, 256);   // BELIEF_UPDATE
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string before = Text();
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_NE(Text(), before);
    ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), before);
    ASSERT_GE(RedoNetOper_bn(net, -1), 0);
    ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), before);
}

// Undoing a revision of tables by the findings gives back the text the net
// wrote before it: a node whose finding fixes its belief keeps that belief
// valid, and with automatic updating the others are worked out again.
TEST_F(ExactUndoTest, UndoingARevisionByFindingsWritesWhatTheNetWroteBefore) {
    node_bn* c = NewNode_bn("C", 2, net);
    ASSERT_EQ(AddLink_bn(a, b), 0);
    ASSERT_EQ(AddLink_bn(b, c), 0);
    const float pa[2] = {0.3f, 0.7f}, pb[4] = {0.1f, 0.9f, 0.4f, 0.6f}, pc[4] = {0.5f, 0.5f, 0.2f, 0.8f};
    SetNodeProbs_bn(a, nullptr, pa);
    SetNodeProbs_bn(b, nullptr, pb);
    SetNodeProbs_bn(c, nullptr, pc);
    SetNodeExperience_bn(a, nullptr, 10);
    for (int s = 0; s < 2; ++s) SetNodeExperience_bn(b, &s, 10);
    ClearErrors_ihv(*env, XXX_ERR, false);
    for (const bool autoUpdate : {false, true}) {
        SCOPED_TRACE(autoUpdate ? "updating automatically" : "not updating");
        RetractNetFindings_bn(net);
        SetNetAutoUpdate_bn(net, autoUpdate ? 256 : 0);   // 256: BELIEF_UPDATE
        CompileNet_bn(net);
        EnterFinding_bn(a, 1);
        EnterFinding_bn(b, 0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(IsBeliefUpdated_bn(c), autoUpdate);
        const bool valid[3] = {IsBeliefUpdated_bn(a) != 0, IsBeliefUpdated_bn(b) != 0, IsBeliefUpdated_bn(c) != 0};
        const std::string before = Text();
        ASSERT_NE(before.find("belief = (1, 0);"), std::string::npos) << before;
        nodelist_bn* found = NewNodeList2_bn(0, net);
        AddNodeToList_bn(a, found, -10);   // -10: at the end
        AddNodeToList_bn(b, found, -10);
        ReviseCPTsByFindings_bn(found, 0, 1.0);
        DeleteNodeList_bn(found);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NE(Text(), before);
        ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(IsBeliefUpdated_bn(a) != 0, valid[0]);
        EXPECT_TRUE(IsBeliefUpdated_bn(b));
        EXPECT_EQ(IsBeliefUpdated_bn(c) != 0, valid[2]);
        // Redone and undone again, the same.
        ASSERT_GE(RedoNetOper_bn(net, -1), 0);
        EXPECT_NE(Text(), before);
        ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(Text(), before);
    }
}

// Saving a compiled net that updates automatically writes that it compiles
// automatically, but the net itself keeps its own setting: undoing the
// compile does not compile it again and record a new step, and the steps
// run out.
TEST_F(ExactUndoTest, UndoAfterSavingACompiledNetEnds) {
    ASSERT_EQ(AddLink_bn(a, b), 0);
    SetNetAutoUpdate_bn(net, 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string compiled = Text();
    EXPECT_NE(compiled.find("AutoCompile"), std::string::npos) << compiled;
    EXPECT_EQ(Text(), compiled);
    int undone = 0;
    while (UndoNetLastOper_bn(net, -1) >= 0 && undone < 50) ++undone;
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_LT(undone, 50) << "undo never ran out of steps";
    // A net read from that text compiles automatically: its history, from
    // a compile on, runs out too.
    stream_hv* s = NewMemoryStream_hv("auto.dne", env, nullptr);
    SetStreamContents_hv(s, compiled.data(), (long long)compiled.size(), 1);
    net_bn* read = ReadNet_bn(s, 0);
    DeleteStream_hv(s);
    ASSERT_NE(read, nullptr);
    SetNetNumUndos_bn(read, 1000, 0, nullptr);
    UncompileNet_bn(read);
    CompileNet_bn(read);
    undone = 0;
    while (UndoNetLastOper_bn(read, -1) >= 0 && undone < 50) ++undone;
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_LT(undone, 50) << "undo of the read net never ran out of steps";
    DeleteNet_bn(read);
}

}  // namespace

namespace {

// The net of the random runs (A -> B -> C, drawn), for steps on it.
class ExactUndoDrawnTest : public NetTextTest {
protected:
    void SetUp() override {
        NetTextTest::SetUp();
        if (HasFatalFailure()) return;
        net = editsteps::MakeStartNet(env, true);
    }
    node_bn* Node(const char* name) { return GetNodeNamed_bn(name, net); }
};

// A reversed link puts the nodes in another parents-first order when the
// net is written: undo gives back the order written before, redo the one
// written after.
TEST_F(ExactUndoDrawnTest, ARedoneReversalWritesTheNodesInTheOrderItWroteThem) {
    const std::string before = Text();
    ReverseLink_bn(Node("A"), Node("B"));
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    UndoRedo(before, Text());
}

}  // namespace

namespace {

// A placeholder parent left unused by a switch of parents is removed when
// the net is written: undo gives back the net as it was written before.
TEST_F(ExactUndoDrawnTest, APlaceholderLeftUnusedByASwitchComesBackInItsPlace) {
    node_bn* d = NewNode_bn("D", 3, net);
    AddLink_bn(Node("C"), d);
    NewNode_bn("E", 3, net);
    DeleteNode_bn(Node("B"));   // C and nothing else gets a placeholder parent
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    const std::string before = Text();
    ASSERT_NE(before.find("param "), std::string::npos) << before;
    SwitchNodeParent_bn(0, Node("C"), Node("E"));
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    UndoRedo(before, Text());
}

}  // namespace

namespace {

// The drawn links of the net, as the net holds them (not as written).
std::string HeldLinks(net_bn* net) {
    std::string s;
    for (Vnet_hv* vn : net->vnets)
        for (Vnode_hv* v : vn->vnodes) {
            s += std::string(v->node ? v->node->getName() : "?") + " (" + std::to_string(v->centre.x) + "," +
                 std::to_string(v->centre.y) + "):";
            for (const VnLink_hv& l : v->links) {
                s += " [";
                for (const coord_hv& p : l.path) s += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
                s += "] " + std::to_string(l.labelRect.left) + "," + std::to_string(l.labelRect.top);
            }
            s += "\n";
        }
    return s;
}

// Writing lays the drawn links on their nodes' edges and brings them into
// the drawing for the file only: the net keeps its own, so two writes give
// the same text, and undo after a write gives back what was written before
// the step, with paths and label places as they were.
TEST_F(ExactUndoDrawnTest, WritingLeavesTheDrawingAndWhatUndoGivesBackAsTheyWere) {
    struct Step {
        const char* node;
        double x, y;
    };
    // A node not placed yet: each write places it in the file only.
    NewNode_bn("E", 2, net);
    AddLink_bn(Node("E"), Node("B"));
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    // Into the middle, onto the drawing's edges and corner, and far out.
    const Step steps[] = {{"B", 240, 100}, {"B", 0, 0}, {"C", 5, 28}, {"A", 3000, 5}, {"C", 100, 0}};
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.node) + " to " + std::to_string((int)st.x) + "," + std::to_string((int)st.y));
        const std::string held = HeldLinks(net);
        const std::string before = Text();
        EXPECT_EQ(HeldLinks(net), held) << "writing changed the drawing";
        EXPECT_EQ(Text(), before);
        SetNodeVisPosition_bn(Node(st.node), nullptr, st.x, st.y);
        ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
        const std::string heldAfter = HeldLinks(net);
        const std::string after = Text();
        EXPECT_EQ(HeldLinks(net), heldAfter) << "writing changed the drawing";
        // No joint of a written link lies off the drawing.
        for (size_t at = after.find("path = ("); at != std::string::npos; at = after.find("path = (", at + 1)) {
            const std::string line = after.substr(at, after.find('\n', at) - at);
            EXPECT_EQ(line.find('-'), std::string::npos) << line;
        }
        ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(HeldLinks(net), held);
        EXPECT_EQ(Text(), before);
        ASSERT_GE(RedoNetOper_bn(net, -1), 0);
        EXPECT_EQ(HeldLinks(net), heldAfter);
        EXPECT_EQ(Text(), after);
    }
}

// Deleting a link and undoing it gives back the order the nodes were
// written in; so does deleting a node with a child (which gets a
// placeholder parent) and undoing it.
TEST_F(ExactUndoDrawnTest, UndoingADeletionGivesBackTheWrittenNodeOrder) {
    NewNode_bn("D", 2, net);
    AddLink_bn(Node("D"), Node("A"));
    ReverseLink_bn(Node("B"), Node("C"));
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    const struct {
        const char* what;
        std::function<void()> step;
    } cases[] = {
        {"a link", [&] { DeleteLink_bn(0, Node("A")); }},
        {"the link reversed", [&] { DeleteLink_bn(0, Node("B")); }},
        {"a node", [&] { DeleteNode_bn(Node("C")); }},
        {"a parent", [&] { DeleteNode_bn(Node("D")); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string before = Text();
        k.step();
        ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
        ASSERT_NO_FATAL_FAILURE(UndoRedo(before, Text()));
        ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(Text(), before);
    }
}

}  // namespace

namespace {

// A node drawn with belief bars grows and shrinks with its states, and its
// links are laid anew for its size: a link from a deleted parent whose free
// end the top of the drawing holds, a loop into the node, and a bent link
// out of it.  Undo gives back the links, their labels and the drawing
// exactly as written before the change, and redo as written after it,
// whatever laying them anew for the old size would give.
TEST_F(ExactUndoDrawnTest, StateChangesOfADrawnNodeGiveBackItsLinksExactly) {
    node_bn* b = Node("B");
    SetNodeVisStyle_bn(b, nullptr, "BeliefBars");
    SetNodeVisPosition_bn(b, nullptr, 160, 40);
    AddLink_bn(b, b);
    DeleteNode_bn(Node("A"));
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    // The link to C bent by hand.
    Vnode_hv* vc = GetVnode(Node("C"), net->vnets[0]);
    ASSERT_NE(vc, nullptr);
    ASSERT_EQ(vc->links.num(), 1);
    vc->links[0].path.add(vc->links[0].path[1]);
    vc->links[0].path[1] = coord_hv(240, 150);
    vc->updateLinkBounds(0);
    const std::string start = Text();
    ASSERT_NE(start.find("labelposn"), std::string::npos) << start;
    ASSERT_NE(start.find("(240, 150)"), std::string::npos) << start;

    struct Case {
        const char* what;
        std::function<void()> step;
    } cases[] = {
        {"two states added", [&] { AddNodeStates_bn(b, 1, nullptr, 2, -1); }},
        {"a state removed", [&] { RemoveNodeState_bn(b, 0); }},
        {"five states added at the end", [&] { AddNodeStates_bn(b, -1, nullptr, 5, -1); }},
        {"the last state removed", [&] { RemoveNodeState_bn(b, GetNodeNumberStates_bn(b) - 1); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string before = Text();
        k.step();
        ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
        const std::string after = Text();
        ASSERT_NE(after, before);
        UndoRedo(before, after);
    }
    // All four back, then forward again.
    const std::string end = Text();
    for (int i = 0; i < 4; ++i) ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
    std::string now = Text();
    EXPECT_TRUE(now == start) << editsteps::FirstDifference(start, now);
    for (int i = 0; i < 4; ++i) ASSERT_GE(RedoNetOper_bn(net, -1), 0);
    now = Text();
    EXPECT_TRUE(now == end) << editsteps::FirstDifference(end, now);
}

}  // namespace

namespace {

// A node whose links from placeholder parents are not all laid yet (a
// copy's, say): writing lays the missing ones for the file only, each
// turned away from the links already there.  Deleting a link and undoing
// it gives back the links as they were, the missing one still missing, so
// the file lays it as before.
TEST_F(ExactUndoDrawnTest, UndoingALinkDeletionLeavesALinkNotYetLaidUnlaid) {
    node_bn* b = Node("B");
    AddLink_bn(NewNode_bn("E", 2, net), b);
    DeleteNode_bn(Node("A"));
    DeleteNode_bn(Node("E"));
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    Vnode_hv* vb = GetVnode(b, net->vnets[0]);
    ASSERT_NE(vb, nullptr);
    ASSERT_EQ(vb->links.num(), 2);
    ASSERT_TRUE(vb->links[1].exists());
    // The laid one comes from the upper right, so the file lays the other
    // from the upper left.
    vb->links[1].path[0] = coord_hv(vb->centre.x + 50, vb->centre.y - 70);
    vb->links[1].path[vb->links[1].path.num() - 1] = vb->calcEdgePointInDirec(vb->links[1].path[0]);
    vb->updateLinkBounds(1);
    vb->links[0].path.clear();
    const std::string before = Text();
    DeleteLink_bn(0, b);
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    const std::string after = Text();
    ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_FALSE(vb->links[0].exists());
    std::string now = Text();
    EXPECT_TRUE(now == before) << editsteps::FirstDifference(before, now);
    ASSERT_GE(RedoNetOper_bn(net, -1), 0);
    now = Text();
    EXPECT_TRUE(now == after) << editsteps::FirstDifference(after, now);
}

}  // namespace

namespace {

// A node whose size is not the one measuring it would give (a copy keeps
// its source's): a change of its style and the undo of it give back that
// size, and with it the links laid on its edges, as written before.
TEST_F(ExactUndoDrawnTest, UndoingAStyleGivesBackASizeThatMeasuringWouldNotGive) {
    node_bn* b = Node("B");
    SetNodeVisStyle_bn(b, nullptr, "LabeledBox");
    DeleteNode_bn(Node("A"));
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    Vnode_hv* vb = GetVnode(b, net->vnets[0]);
    ASSERT_NE(vb, nullptr);
    vb->size = coord_hv(vb->size.x + 6, vb->size.y - 2);
    vb->bounds.setFromCenterSize(vb->centre, vb->size);
    vb->recalcLinksAfterNodeResized(false);
    for (const char* style : {"BeliefLine", "Shape", "LabeledBox"}) {
        SCOPED_TRACE(style);
        const std::string before = Text();
        SetNodeVisStyle_bn(b, nullptr, style);
        ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
        const std::string after = Text();
        UndoRedo(before, after);
    }
}

// A style a node has already changes nothing: the same text and no step,
// each style in turn.
TEST_F(ExactUndoDrawnTest, AStyleTheNodeHasLeavesNoStep) {
    node_bn* b = Node("B");
    for (const char* style : {"Default", "BeliefLine", "Shape", "LabeledBox", "BeliefBars", "Meter", "Absent"}) {
        SCOPED_TRACE(style);
        SetNodeVisStyle_bn(b, nullptr, style);
        ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
        const std::string before = Text();
        const int steps = editsteps::UndoSteps(net);
        SetNodeVisStyle_bn(b, nullptr, style);
        ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(editsteps::UndoSteps(net), steps);
    }
}

}  // namespace

namespace {

// A link kept across a change of parents (here a placeholder's, drawn by
// hand) that reforming the node lays anew after the change: undo gives it
// back as drawn before, redo as laid after.
TEST_F(ExactUndoDrawnTest, UndoingAnAddedLinkGivesBackAKeptLinkAsDrawnBefore) {
    SetNodeVisPosition_bn(NewNode_bn("D", 2, net), nullptr, 300, 40);
    node_bn* b = Node("B");
    DeleteNode_bn(Node("A"));   // B's first parent becomes a placeholder
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    Vnode_hv* vb = GetVnode(b, net->vnets[0]);
    ASSERT_NE(vb, nullptr);
    ASSERT_GE(vb->links.num(), 1);
    ASSERT_TRUE(vb->links[0].exists());
    // B at the drawing's left edge, the placeholder's link pointing left
    // from it: laid again for the node, it shrinks to a point on the
    // node's edge, which writing lays elsewhere.
    SetNodeVisPosition_bn(b, nullptr, 50, 58);
    VnLink_hv& stub = vb->links[0];
    stub.path.N = 2;
    stub.path[0] = coord_hv(32, 0);
    stub.path[1] = coord_hv(47, 0);
    vb->updateLinkBounds(0);
    const std::string before = Text();
    AddLink_bn(Node("D"), b);
    ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    const std::string after = Text();
    UndoRedo(before, after);
}

}  // namespace

namespace {

// A finding that fixes a node's state fixes its belief, which the net
// writes.  Edits of other nodes, another node's finding and state edits of
// the node itself leave that belief as undo and redo find it: undo gives
// back the text written before, redo the one written after.
TEST_F(ExactUndoDrawnTest, ABeliefAFindingFixesComesBackWithUndo) {
    const float row[3] = {0.1f, 0.1f, 0.8f};
    const int a0 = 0;
    const struct {
        const char* what;
        std::function<void()> step;
    } cases[] = {
        {"experience of another node", [&] { SetNodeExperience_bn(Node("B"), &a0, 5); }},
        {"a row of another node's table", [&] { SetNodeProbs_bn(Node("B"), &a0, row); }},
        {"a link", [&] { AddLink_bn(Node("A"), Node("C")); }},
        {"another node's finding", [&] { EnterFinding_bn(Node("C"), 0); }},
        {"another node's likelihood", [&] {
             const float like[3] = {0.2f, 0.5f, 1.0f};
             EnterNodeLikelihood_bn(Node("B"), like);
         }},
        {"a state added to the node", [&] { AddNodeStates_bn(Node("A"), -1, nullptr, 1, -1); }},
        {"a state removed from the node", [&] { RemoveNodeState_bn(Node("A"), 0); }},
        {"the state of its finding removed", [&] { RemoveNodeState_bn(Node("A"), 1); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DeleteNet_bn(net);
        net = editsteps::MakeStartNet(env, true);
        EnterFinding_bn(Node("A"), 1);
        ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
        const std::string before = Text();
        ASSERT_NE(before.find("belief = (0, 1);"), std::string::npos) << before;
        k.step();
        ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
        ASSERT_NO_FATAL_FAILURE(UndoRedo(before, Text()));
        ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(Text(), before);
    }
}

// Writing a drawn net settles, for that writing only, whether its drawing
// is written (by the writer's control or by asking): the drawing's own
// setting stays as it was.
TEST_F(ExactUndoDrawnTest, WritingLeavesWhetherTheDrawingIsSaved) {
    ASSERT_EQ(net->vnets.num(), 1);
    Vnet_hv* vn = net->vnets[0];
    vn->saveDisplay = false;
    const std::string text = Text();
    EXPECT_FALSE(vn->saveDisplay);
    EXPECT_EQ(Text(), text);
    vn->saveDisplay = true;
}

}  // namespace
