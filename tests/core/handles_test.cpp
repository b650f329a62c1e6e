// Handles a host may pass back wrongly: nets, nodes and node lists that have
// been deleted (a net a moment after DeleteNet_bn, a node of a deleted net,
// a node freed by DeleteNode_bn, a freed list), objects of the wrong kind,
// handles from before the library was closed, nodes of two nets mixed, and
// listeners that call back into the library from inside their callbacks.
// Each must end in the function's usual error, never in a read of freed
// memory (the address sanitizer watches these tests).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "core/mutex.h"
#include "model/bnet.h"
#include "model/listeners.h"

namespace {

// One exported call on a handle, with its result as text.
struct HandleCall {
    const char* name;
    // Results of every type are turned into text, so one table can hold calls returning pointers,
    // strings, numbers or nothing, and one comparison serves them all.
    std::function<std::string()> call;
    std::string failure;   // what the call returns when it refuses
};

// Tells only null from non-null. The address can't be known in advance, so a table entry can't
// expect a particular one.
std::string Ptr(const void* p) { return p ? "object" : "null"; }
// A null char pointer must not reach the std::string constructor, so it gets a text of its own. It
// then shows up in a failed comparison as "<null>" rather than crashing the test.
std::string Str(const char* s) { return s ? s : "<null>"; }

// Fixture for all tests here. A test deletes or misuses handles while the fixture remembers each
// net it was given, so that whatever is still alive at the end is deleted before the base class's
// teardown runs.
class HandlesTest : public StartedLibraryTest {
protected:
    // Nets to delete at the end. Entries may already be deleted when TearDown sees them, so they
    // must pass IsLiveModelObject_hv before any use. Tests that get a net from somewhere other
    // than MakeNet push it here themselves.
    std::vector<net_bn*> nets;

    void TearDown() override {
        {
            // Both listener lists are emptied under their own locks. Listeners left registered
            // hold pointers to locals of the finished test, and the net deletions below would call
            // them. The block ends first, so the deletions run without these two locks held by
            // this function.
            MutexLock_hv a(NetListeners_mutx), b(NodeListeners_mutx);
            NetListeners.clear();
            NodeListeners.clear();
        }
        // Many tests delete their nets themselves, and those handles are still in the list. The
        // liveness test skips them, so no net is deleted twice.
        for (net_bn* n : nets)
            if (IsLiveModelObject_hv(n)) DeleteNet_bn(n);
        // Comes last because DeleteNet_bn above needs the library still open.
        StartedLibraryTest::TearDown();
    }
    // A net of nodes A (2 states) -> B (3 states), with tables, kept for the
    // test's end.
    net_bn* MakeNet(const char* name) {
        net_bn* n = NewNet_bn(name, env);
        EXPECT_NE(n, nullptr);
        // Stored before the nodes are made, so the net is cleaned up even if a later step of the
        // set-up fails.
        nets.push_back(n);
        node_bn* a = NewNode_bn("A", 2, n);
        node_bn* b = NewNode_bn("B", 3, n);
        AddLink_bn(a, b);
        const float pa[] = {0.3f, 0.7f};
        // One row of three for each state of A, each summing to 1: 0.2 + 0.3 + 0.5 for the first
        // state and 0.6 + 0.3 + 0.1 for the second.
        const float pb[] = {0.2f, 0.3f, 0.5f, 0.6f, 0.3f, 0.1f};
        SetNodeProbs_bn(a, nullptr, pa);
        SetNodeProbs_bn(b, nullptr, pb);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        return n;
    }
    // Runs each call and expects its failure value with error `number`.
    void ExpectRefused(const std::vector<HandleCall>& calls, int number, const std::string& what) {
        for (const HandleCall& c : calls) {
            // Cleared before each call, so the number read afterwards can only come from this call
            // and not from the one before it in the table.
            ClearErrors_hv(env, 6);
            // The value is checked first because this is where the call runs. LastErrorNumber
            // below then reads the error it left.
            EXPECT_EQ(c.call(), c.failure) << c.name << " with " << what;
            EXPECT_EQ(LastErrorNumber(), number) << c.name << " with " << what << ": " << LastErrorMesg();
        }
        // The last refusal leaves an error behind. Clearing it lets the caller go on with checks
        // that expect error 0.
        ClearErrors_hv(env, 6);
    }
};

// The net calls of the table, on one net handle.
std::vector<HandleCall> NetCalls(net_bn* net) {
    // The lambdas capture the handle by value, so the table stays usable after this function
    // returns. Functions without a result give an empty text, which always matches, so for them
    // the error number alone proves the refusal. DeleteNet_bn stands last: were it to accept the
    // handle, the entries before it would already have run.
    return {
        {"GetNetName_bn", [=] { return Str(GetNetName_bn(net)); }, "error"},
        {"SetNetTitle_bn", [=] { SetNetTitle_bn(net, "t"); return std::string(); }, ""},
        {"NewNode_bn", [=] { return Ptr(NewNode_bn("C", 2, net)); }, "null"},
        {"GetNode_bn", [=] { return Ptr(GetNode_bn(net, "A")); }, "null"},
        {"GetNetNodes2_bn", [=] { return Ptr(GetNetNodes2_bn(net, nullptr)); }, "null"},
        {"CompileNet_bn", [=] { CompileNet_bn(net); return std::string(); }, ""},
        {"RetractNetFindings_bn", [=] { RetractNetFindings_bn(net); return std::string(); }, ""},
        {"CopyNet_bn", [=] { return Ptr(CopyNet_bn(net, "Copy", nullptr, nullptr)); }, "null"},
        {"NewNodeList2_bn", [=] { return Ptr(NewNodeList2_bn(0, net)); }, "null"},
        {"AddNetListener_bn", [=] { AddNetListener_bn(net, nullptr, nullptr, -1); return std::string(); }, ""},
        {"SetNetUserData_bn", [=] { SetNetUserData_bn(net, 0, nullptr); return std::string(); }, ""},
        {"UndoNetLastOper_bn", [=] { return std::to_string(UndoNetLastOper_bn(net, -1)); }, "-1"},
        {"DeleteNet_bn", [=] { DeleteNet_bn(net); return std::string(); }, ""},
    };
}

// The node calls of the table, on one node handle.
std::vector<HandleCall> NodeCalls(node_bn* node) {
    // Failure values differ by return type: "error" for a name, "null" for most pointers, "-1" for
    // counts and link indexes. GetNodeBeliefs_bn is the exception among the pointers, as it
    // returns a non-null vector even when it refuses. AddLink_bn gets the bad handle on both
    // sides, so neither argument is valid.
    return {
        {"GetNodeName_bn", [=] { return Str(GetNodeName_bn(node)); }, "error"},
        {"GetNodeNet_bn", [=] { return Ptr(GetNodeNet_bn(node)); }, "null"},
        {"GetNodeNumberStates_bn", [=] { return std::to_string(GetNodeNumberStates_bn(node)); }, "-1"},
        {"SetNodeTitle_bn", [=] { SetNodeTitle_bn(node, "t"); return std::string(); }, ""},
        {"EnterFinding_bn", [=] { EnterFinding_bn(node, 0); return std::string(); }, ""},
        {"GetNodeBeliefs_bn", [=] { return Ptr(GetNodeBeliefs_bn(node)); }, "object"},   // the shared failure vector
        {"GetNodeParents_bn", [=] { return Ptr(GetNodeParents_bn(node)); }, "null"},
        {"GetNodeProbs_bn", [=] { return Ptr(GetNodeProbs_bn(node, nullptr)); }, "null"},
        {"AddLink_bn", [=] { return std::to_string(AddLink_bn(node, node)); }, "-1"},
        {"AddNodeListener_bn", [=] { AddNodeListener_bn(node, nullptr, nullptr, -1); return std::string(); }, ""},
        {"DeleteNode_bn", [=] { DeleteNode_bn(node); return std::string(); }, ""},
    };
}

// ---- Deleted objects -------------------------------------------------------------

TEST_F(HandlesTest, ANetJustDeletedIsRefused) {
    net_bn* net = MakeNet("Gone");
    DeleteNet_bn(net);
    // The first deletion must succeed without an error. Otherwise the refusals below would say
    // nothing about a deleted net.
    ASSERT_EQ(LastErrorNumber(), 0);
    // The table ends with DeleteNet_bn, so this also covers deleting the same net a second time.
    ExpectRefused(NetCalls(net), -5143, "a deleted net");
    // The other nets are untouched.
    net_bn* kept = MakeNet("Kept");
    // The kept net sits at index 0 although it was made second, which shows that the deleted one
    // left the environment's list. Null at index 1 marks the end of that list.
    EXPECT_EQ(GetNthNet_bn(0, env), kept);
    EXPECT_EQ(GetNthNet_bn(1, env), nullptr);
}

TEST_F(HandlesTest, NodesOfADeletedNetAreRefused) {
    net_bn* net = MakeNet("Gone");
    // The node handle has to be fetched before the deletion, as GetNode_bn refuses the net
    // afterwards.
    node_bn* a = GetNode_bn(net, "A");
    DeleteNet_bn(net);
    ExpectRefused(NodeCalls(a), -5144, "a node of a deleted net");
}

TEST_F(HandlesTest, ANodeDeletedAloneIsRefusedWhetherFreedOrKeptForUndo) {
    // The same deletion is tried with undo off, where the node is freed, and with undo on, where
    // the net keeps it. The two cases give different error numbers.
    for (bool undo : {false, true}) {
        net_bn* net = MakeNet(undo ? "Undone" : "Freed");
        // This must come before DeleteNode_bn, because the setting in force at the deletion
        // decides whether the node is kept.
        SetNetNumUndos_bn(net, undo ? 10 : 0, undo ? -1 : 0, nullptr);
        node_bn* b = GetNode_bn(net, "B");
        DeleteNode_bn(b);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        // A freed node is unknown; one held for undo is known to be deleted.
        ExpectRefused(NodeCalls(b), undo ? -5184 : -5144, undo ? "a node kept for undo" : "a freed node");
        if (undo) {
            // Undo puts back the same object, not a copy. The handle that was refused a moment ago
            // is valid again, and looking the node up by name returns the same pointer.
            ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
            EXPECT_EQ(GetNode_bn(net, "B"), b);
            EXPECT_STREQ(GetNodeName_bn(b), "B");
        }
    }
}

// Every node function of the interface, with a node whose net is gone: each
// refuses it as unknown, before reading anything of it.
TEST_F(HandlesTest, EveryNodeFunctionRefusesANodeOfADeletedNet) {
    net_bn* net = MakeNet("Sweep");
    node_bn* node = GetNode_bn(net, "B");
    DeleteNet_bn(net);
    // A live list, made from the environment and not from the deleted net. It leaves the node as
    // the only bad handle in the GetRelatedNodes_bn call.
    nodelist_bn* related = NewNodeList_bn(0, env);
    // Only the error number matters in this sweep, so the results are dropped and no failure value
    // is stored.
    struct Call { const char* name; std::function<void()> call; };
    // The other arguments are mere fillers: null arrays, index 0, the name "x". Several would be
    // doubtful even for a live node, such as the null table given to SetNodeProbs_bn. Expecting
    // the unknown-node error for each therefore also checks that the node is tested before the
    // other arguments are complained about. A new function taking a node should get a row here.
    const Call calls[] = {
        {"SetNodeUserData_bn", [=] { SetNodeUserData_bn(node, 0, nullptr); }},
        {"GetNodeUserData_bn", [=] { (void)GetNodeUserData_bn(node, 0); }},
        {"SetNodeUserField_bn", [=] { SetNodeUserField_bn(node, "x", nullptr, 0, 0); }},
        {"GetNodeUserField_bn", [=] { (void)GetNodeUserField_bn(node, "x", nullptr, 0); }},
        {"GetNodeNthUserField_bn", [=] { GetNodeNthUserField_bn(node, 0, nullptr, nullptr, nullptr, 0); }},
        {"GetRelatedNodes_bn", [=] { GetRelatedNodes_bn(related, "parents", node); }},
        {"IsNodeRelated_bn", [=] { (void)IsNodeRelated_bn(node, "x", node); }},
        {"SetNodeProbs_bn", [=] { SetNodeProbs_bn(node, nullptr, nullptr); }},
        {"GetNodeProbs_bn", [=] { (void)GetNodeProbs_bn(node, nullptr); }},
        {"SetNodeExperience_bn", [=] { SetNodeExperience_bn(node, nullptr, 0.5); }},
        {"GetNodeExperience_bn", [=] { (void)GetNodeExperience_bn(node, nullptr); }},
        {"SetNodeFuncState_bn", [=] { SetNodeFuncState_bn(node, nullptr, 0); }},
        {"GetNodeFuncState_bn", [=] { (void)GetNodeFuncState_bn(node, nullptr); }},
        {"SetNodeFuncReal_bn", [=] { SetNodeFuncReal_bn(node, nullptr, 0.5); }},
        {"GetNodeFuncReal_bn", [=] { (void)GetNodeFuncReal_bn(node, nullptr); }},
        {"SetNodeTable_bn", [=] { SetNodeTable_bn(node, "x", nullptr, 0, nullptr, 0); }},
        {"GetNodeTable_bn", [=] { (void)GetNodeTable_bn(node, "x", nullptr); }},
        {"DeleteNodeTables_bn", [=] { DeleteNodeTables_bn(node); }},
        {"IsNodeDeterministic_bn", [=] { (void)IsNodeDeterministic_bn(node); }},
        {"HasNodeTable_bn", [=] { (void)HasNodeTable_bn(node, nullptr); }},
        {"GetNodeNumberStates_bn", [=] { (void)GetNodeNumberStates_bn(node); }},
        {"GetNodeStateName_bn", [=] { (void)GetNodeStateName_bn(node, 0); }},
        {"GetNodeStateTitle_bn", [=] { (void)GetNodeStateTitle_bn(node, 0); }},
        {"GetNodeStateComment_bn", [=] { (void)GetNodeStateComment_bn(node, 0); }},
        {"GetNodeLevels_bn", [=] { (void)GetNodeLevels_bn(node); }},
        {"GetNodeStateNumbers_bn", [=] { (void)GetNodeStateNumbers_bn(node, nullptr); }},
        {"GetNodeIntervals_bn", [=] { (void)GetNodeIntervals_bn(node, nullptr); }},
        {"GetStateNamed_bn", [=] { (void)GetStateNamed_bn("x", node); }},
        {"SetNodeStateName_bn", [=] { SetNodeStateName_bn(node, 0, "x"); }},
        {"SetNodeStateNames_bn", [=] { SetNodeStateNames_bn(node, "x"); }},
        {"SetNodeStateTitle_bn", [=] { SetNodeStateTitle_bn(node, 0, "x"); }},
        {"SetNodeStateComment_bn", [=] { SetNodeStateComment_bn(node, 0, "x"); }},
        {"SetNodeLevels_bn", [=] { SetNodeLevels_bn(node, 0, nullptr); }},
        {"SetNodeIntervals_bn", [=] { SetNodeIntervals_bn(node, 0, nullptr); }},
        {"SetNodeStateNumbers_bn", [=] { SetNodeStateNumbers_bn(node, 0, nullptr); }},
        {"AddNodeStates_bn", [=] { AddNodeStates_bn(node, 0, "x", 0, 0.5); }},
        {"RemoveNodeState_bn", [=] { RemoveNodeState_bn(node, 0); }},
        {"ReorderNodeStates_bn", [=] { ReorderNodeStates_bn(node, nullptr); }},
        {"ReorderNodeStates2_bn", [=] { ReorderNodeStates2_bn(node, nullptr, 0); }},
        {"AddLink_bn", [=] { (void)AddLink_bn(node, node); }},
        {"DeleteLink_bn", [=] { DeleteLink_bn(0, node); }},
        {"SwitchNodeParent_bn", [=] { SwitchNodeParent_bn(0, node, node); }},
        {"GetNodeParents_bn", [=] { (void)GetNodeParents_bn(node); }},
        {"GetNodeChildren_bn", [=] { (void)GetNodeChildren_bn(node); }},
        {"GetNodeInputName_bn", [=] { (void)GetNodeInputName_bn(node, 0); }},
        {"SetNodeInputName_bn", [=] { SetNodeInputName_bn(node, 0, "x"); }},
        {"GetInputNamed_bn", [=] { (void)GetInputNamed_bn("x", node); }},
        {"SetNodeInputDelay_bn", [=] { (void)SetNodeInputDelay_bn(node, 0, 0, "x"); }},
        {"SetNodePersistence_bn", [=] { (void)SetNodePersistence_bn(node, 0, "x"); }},
        {"SetNodePersistance_bn", [=] { SetNodePersistance_bn(node, 0, "x"); }},
        {"DeleteNode_bn", [=] { DeleteNode_bn(node); }},
        {"GetNodeName_bn", [=] { (void)GetNodeName_bn(node); }},
        {"GetNodeKind_bn", [=] { (void)GetNodeKind_bn(node); }},
        {"GetNodeType_bn", [=] { (void)GetNodeType_bn(node); }},
        {"GetNodeNet_bn", [=] { (void)GetNodeNet_bn(node); }},
        {"SetNodeKind_bn", [=] { SetNodeKind_bn(node, 0); }},
        {"SetNodeName_bn", [=] { SetNodeName_bn(node, "x"); }},
        {"GetNodeTitle_bn", [=] { (void)GetNodeTitle_bn(node); }},
        {"SetNodeTitle_bn", [=] { SetNodeTitle_bn(node, "x"); }},
        {"GetNodeComment_bn", [=] { (void)GetNodeComment_bn(node); }},
        {"SetNodeComment_bn", [=] { SetNodeComment_bn(node, "x"); }},
        {"GetNodeFullTitle_bn", [=] { (void)GetNodeFullTitle_bn(node, nullptr, 0, "x"); }},
        {"GetNodeStateFullTitle_bn", [=] { (void)GetNodeStateFullTitle_bn(node, 0, nullptr, 0, "x"); }},
        {"EnterFinding_bn", [=] { EnterFinding_bn(node, 0); }},
        {"EnterFindingNot_bn", [=] { EnterFindingNot_bn(node, 0); }},
        {"EnterNodeValue_bn", [=] { EnterNodeValue_bn(node, 0.5); }},
        {"EnterNodeLikelihood_bn", [=] { EnterNodeLikelihood_bn(node, nullptr); }},
        {"EnterNodeLikelihood2_bn", [=] { EnterNodeLikelihood2_bn(node, nullptr, 0); }},
        {"EnterIntervalFinding_bn", [=] { EnterIntervalFinding_bn(node, 0.5, 0.5); }},
        {"EnterGaussianFinding_bn", [=] { EnterGaussianFinding_bn(node, 0.5, 0.5); }},
        {"EnterUvfFinding_bn", [=] { EnterUvfFinding_bn(node, "x", nullptr, "x"); }},
        {"EnterNodeCalibration_bn", [=] { EnterNodeCalibration_bn(node, nullptr, 0); }},
        {"EnterAction_bn", [=] { EnterAction_bn(node, 0); }},
        {"EnterActionValue_bn", [=] { EnterActionValue_bn(node, 0.5); }},
        {"EnterActionRandomized_bn", [=] { EnterActionRandomized_bn(node, nullptr, 0); }},
        {"RetractNodeFindings_bn", [=] { RetractNodeFindings_bn(node); }},
        {"GetNodeFinding_bn", [=] { (void)GetNodeFinding_bn(node); }},
        {"GetNodeValueEntered_bn", [=] { (void)GetNodeValueEntered_bn(node); }},
        {"GetNodeLikelihood_bn", [=] { (void)GetNodeLikelihood_bn(node); }},
        {"GetNodeLikelihood2_bn", [=] { (void)GetNodeLikelihood2_bn(node, nullptr); }},
        {"CalcNodeState_bn", [=] { (void)CalcNodeState_bn(node); }},
        {"CalcNodeValue_bn", [=] { (void)CalcNodeValue_bn(node); }},
        {"GetNodeBeliefs_bn", [=] { (void)GetNodeBeliefs_bn(node); }},
        {"GetNodeBeliefs2_bn", [=] { (void)GetNodeBeliefs2_bn(node, nullptr); }},
        {"GetNodeExpectedUtils_bn", [=] { (void)GetNodeExpectedUtils_bn(node); }},
        {"GetNodeExpectedUtils2_bn", [=] { (void)GetNodeExpectedUtils2_bn(node, nullptr); }},
        {"GetNodeExpectedValue_bn", [=] { (void)GetNodeExpectedValue_bn(node, nullptr, nullptr, nullptr); }},
        {"GetNodeMedianValue_bn", [=] { (void)GetNodeMedianValue_bn(node, nullptr, nullptr, 0.5); }},
        {"IsBeliefUpdated_bn", [=] { (void)IsBeliefUpdated_bn(node); }},
        {"AddNodeToNodeset_bn", [=] { AddNodeToNodeset_bn(node, "x"); }},
        {"RemoveNodeFromNodeset_bn", [=] { RemoveNodeFromNodeset_bn(node, "x"); }},
        {"IsNodeInNodeset_bn", [=] { (void)IsNodeInNodeset_bn(node, "x"); }},
    };
    for (const Call& c : calls) {
        ClearErrors_hv(env, 6);
        c.call();
        // One number is expected for all rows: -5144, the same as for the shorter NodeCalls table.
        // The name in the message tells which row failed.
        EXPECT_EQ(LastErrorNumber(), -5144) << c.name << ": " << LastErrorMesg();
    }
    ClearErrors_hv(env, 6);
    // This list belongs to the test and not to a net, so nothing in TearDown would free it.
    DeleteNodeList_bn(related);
}

// Every net function of the interface, with a net just deleted.
TEST_F(HandlesTest, EveryNetFunctionRefusesADeletedNet) {
    // A second net that stays alive supplies a valid node list. In calls that take both a net and
    // a list, the deleted net is then the only bad handle.
    net_bn* live = MakeNet("Live");
    // GetNetNodes2_bn returns the net's own list, which is const here. The duplicate belongs to
    // the test, so it can be passed where a writable list is wanted and deleted at the end.
    nodelist_bn* list = DupNodeList_bn(GetNetNodes2_bn(live, nullptr));
    net_bn* net = MakeNet("Sweep");
    DeleteNet_bn(net);
    struct Call { const char* name; std::function<void()> call; };
    // As in the node sweep, the remaining arguments are fillers, for example a null stream for
    // WriteNet_bn or zero states for NewNode_bn. The deleted net must be noticed before any of
    // them is.
    const Call calls[] = {
        {"SetNetRandomGen_bn", [=] { SetNetRandomGen_bn(net, nullptr, 0); }},
        {"NewNodeList2_bn", [=] { (void)NewNodeList2_bn(0, net); }},
        {"SetNetUserData_bn", [=] { SetNetUserData_bn(net, 0, nullptr); }},
        {"GetNetUserData_bn", [=] { (void)GetNetUserData_bn(net, 0); }},
        {"SetNetUserField_bn", [=] { SetNetUserField_bn(net, "x", nullptr, 0, 0); }},
        {"GetNetUserField_bn", [=] { (void)GetNetUserField_bn(net, "x", nullptr, 0); }},
        {"GetNetNthUserField_bn", [=] { GetNetNthUserField_bn(net, 0, nullptr, nullptr, nullptr, 0); }},
        {"CompileNet_bn", [=] { CompileNet_bn(net); }},
        {"UncompileNet_bn", [=] { UncompileNet_bn(net); }},
        {"SetNetElimOrder_bn", [=] { SetNetElimOrder_bn(net, list); }},
        {"GetNetElimOrder_bn", [=] { (void)GetNetElimOrder_bn(net); }},
        {"SetNetAutoUpdate_bn", [=] { (void)SetNetAutoUpdate_bn(net, 0); }},
        {"GetNetAutoUpdate_bn", [=] { (void)GetNetAutoUpdate_bn(net); }},
        {"SizeCompiledNet_bn", [=] { (void)SizeCompiledNet_bn(net, 0); }},
        {"ReportJunctionTree_bn", [=] { (void)ReportJunctionTree_bn(net); }},
        {"WriteNet_bn", [=] { WriteNet_bn(net, nullptr); }},
        {"CopyNet_bn", [=] { (void)CopyNet_bn(net, "x", nullptr, "x"); }},
        {"GetNetName_bn", [=] { (void)GetNetName_bn(net); }},
        {"SetNetName_bn", [=] { SetNetName_bn(net, "x"); }},
        {"GetNetTitle_bn", [=] { (void)GetNetTitle_bn(net); }},
        {"SetNetTitle_bn", [=] { SetNetTitle_bn(net, "x"); }},
        {"GetNetComment_bn", [=] { (void)GetNetComment_bn(net); }},
        {"SetNetComment_bn", [=] { SetNetComment_bn(net, "x"); }},
        {"GetNetFileName_bn", [=] { (void)GetNetFileName_bn(net); }},
        {"GetNetNodes2_bn", [=] { (void)GetNetNodes2_bn(net, "x"); }},
        {"NewNode_bn", [=] { (void)NewNode_bn("x", 0, net); }},
        {"GetNode_bn", [=] { (void)GetNode_bn(net, "x"); }},
        {"GetNodeNamed_bn", [=] { (void)GetNodeNamed_bn("x", net); }},
        {"RetractNetFindings_bn", [=] { RetractNetFindings_bn(net); }},
        {"GetNetExpectedUtility_bn", [=] { (void)GetNetExpectedUtility_bn(net); }},
        {"FindingsProbability_bn", [=] { (void)FindingsProbability_bn(net); }},
        {"GetFindingsProbab_bn", [=] { (void)GetFindingsProbab_bn(net); }},
        {"UndoNetLastOper_bn", [=] { (void)UndoNetLastOper_bn(net, -1); }},
        {"RedoNetOper_bn", [=] { (void)RedoNetOper_bn(net, -1); }},
        {"SetNetNumUndos_bn", [=] { SetNetNumUndos_bn(net, 0, 0.5, "x"); }},
        {"GetNetOper_bn", [=] { (void)GetNetOper_bn(net); }},
        {"ControlNetCaching_bn", [=] { (void)ControlNetCaching_bn(net, "x", "x", list); }},
        {"GetAllNodesets_bn", [=] { (void)GetAllNodesets_bn(net, 0, nullptr); }},
        {"GetNodesInNodeset_bn", [=] { GetNodesInNodeset_bn(list, "x", net, "x"); }},
        {"SetNodesetColor_bn", [=] { (void)SetNodesetColor_bn("x", 0, net, nullptr); }},
        {"ReorderNodesets_bn", [=] { ReorderNodesets_bn(net, "x", nullptr); }},
        {"CopyNodes_bn", [=] { (void)CopyNodes_bn(list, net, "x"); }},
    };
    for (const Call& c : calls) {
        ClearErrors_hv(env, 6);
        c.call();
        // Deleted nets give -5143, one number for the whole table, distinct from the -5144 that
        // node functions give.
        EXPECT_EQ(LastErrorNumber(), -5143) << c.name << ": " << LastErrorMesg();
    }
    ClearErrors_hv(env, 6);
    // The duplicate is not owned by the live net, so the test frees it.
    DeleteNodeList_bn(list);
}

// Every node-list function of the interface, with a list already deleted.
TEST_F(HandlesTest, EveryListFunctionRefusesADeletedList) {
    // The net and node stay alive, so that in calls such as SetNthNode_bn or SetNetElimOrder_bn
    // the list is the only handle to refuse.
    net_bn* live = MakeNet("Live");
    node_bn* node = GetNode_bn(live, "A");
    nodelist_bn* list = DupNodeList_bn(GetNetNodes2_bn(live, nullptr));
    DeleteNodeList_bn(list);
    // Two entries, one for each node the list held before it was deleted. The arrays are real
    // memory, so nothing but the list can be the reason for a refusal.
    int states[2] = {0, 0};
    char buffer[256];
    struct Call { const char* name; std::function<void()> call; };
    // These lambdas capture by reference, which is enough because they run before the locals go
    // out of scope. Functions taking two lists, such as MapStateList_bn and
    // GetRelatedNodesMult_bn, get the deleted one in both places.
    const Call calls[] = {
        {"ClearNodeList_bn", [&] { ClearNodeList_bn(list); }},
        {"DupNodeList_bn", [&] { (void)DupNodeList_bn(list); }},
        {"LengthNodeList_bn", [&] { (void)LengthNodeList_bn(list); }},
        {"NthNode_bn", [&] { (void)NthNode_bn(list, 0); }},
        {"SetNthNode_bn", [&] { SetNthNode_bn(list, 0, node); }},
        {"RemoveNthNode_bn", [&] { (void)RemoveNthNode_bn(list, 0); }},
        {"IndexOfNodeInList_bn", [&] { (void)IndexOfNodeInList_bn(node, list, 0); }},
        {"AddNodeToList_bn", [&] { AddNodeToList_bn(node, list, 0); }},
        {"GetRelatedNodes_bn", [&] { GetRelatedNodes_bn(list, "x", node); }},
        {"GetRelatedNodesMult_bn", [&] { GetRelatedNodesMult_bn(list, "x", list); }},
        {"SetNetElimOrder_bn", [&] { SetNetElimOrder_bn(live, list); }},
        {"C_SceneToStr_bn", [&] { (void)C_SceneToStr_bn(states, list, buffer, nullptr); }},
        {"MapStateList_bn", [&] { MapStateList_bn(states, list, states, list); }},
        {"MapStateList2_bn", [&] { MapStateList2_bn(states, 0, list, states, 0, list); }},
        {"JointProbability_bn", [&] { (void)JointProbability_bn(list, states); }},
        {"GetJointProbability_bn", [&] { (void)GetJointProbability_bn(list, states, 0); }},
        {"C_JointProbabCalc", [&] { (void)C_JointProbabCalc(list, states); }},
        {"ControlNetCaching_bn", [&] { (void)ControlNetCaching_bn(live, "x", "x", list); }},
        {"GetNodesInNodeset_bn", [&] { GetNodesInNodeset_bn(list, "x", live, "x"); }},
        {"CopyNodes_bn", [&] { (void)CopyNodes_bn(list, live, "x"); }},
    };
    for (const Call& c : calls) {
        ClearErrors_hv(env, 6);
        c.call();
        // Deleted lists have a number of their own, -5180, also where a live net is passed along
        // with the list.
        EXPECT_EQ(LastErrorNumber(), -5180) << c.name << ": " << LastErrorMesg();
    }
    ClearErrors_hv(env, 6);
}

TEST_F(HandlesTest, DeletedNodeListsAreRefused) {
    net_bn* net = MakeNet("Lists");
    node_bn* a = GetNode_bn(net, "A");
    node_bn* b = GetNode_bn(net, "B");
    // The list is tied to the net, but the test owns it and deletes it with DeleteNodeList_bn
    // below.
    nodelist_bn* list = NewNodeList2_bn(0, net);
    AddNodeToList_bn(a, list, -10);
    DeleteNodeList_bn(list);
    ASSERT_EQ(LastErrorNumber(), 0);
    // The failure value for a probability is the library's undefined double. It is turned into
    // text by std::to_string on both sides, so the two texts can be compared.
    const std::vector<HandleCall> calls = {
        {"LengthNodeList_bn", [=] { return std::to_string(LengthNodeList_bn(list)); }, "-1"},
        {"NthNode_bn", [=] { return Ptr(NthNode_bn(list, 0)); }, "null"},
        {"AddNodeToList_bn", [=] { AddNodeToList_bn(b, list, -10); return std::string(); }, ""},
        {"DupNodeList_bn", [=] { return Ptr(DupNodeList_bn(list)); }, "null"},
        {"GetJointProbability_bn", [=] { int s = 0; return std::to_string(GetJointProbability_bn(list, &s, 1)); },
         std::to_string(GetUndefDbl_hv())},
    };
    ExpectRefused(calls, -5180, "a deleted list");
    // Deleting a list twice is reported as -5226, not as the -5180 of the other list functions.
    // That is why this call stands outside the table.
    DeleteNodeList_bn(list);
    EXPECT_EQ(LastErrorNumber(), -5226);
    ClearErrors_hv(env, 6);
    // The library's own lists go with their node or net.
    const nodelist_bn* parents = GetNodeParents_bn(b);
    const nodelist_bn* all = GetNetNodes2_bn(net, nullptr);
    ASSERT_EQ(LengthNodeList_bn(parents), 1);
    ASSERT_EQ(LengthNodeList_bn(all), 2);
    // With undo off, DeleteNode_bn frees B at once, and its parent list with it. With undo on, the
    // node would be kept instead.
    SetNetNumUndos_bn(net, 0, 0, nullptr);
    DeleteNode_bn(b);
    // The list pointer is refused just like one deleted by the host: length -1 and error -5180.
    EXPECT_EQ(LengthNodeList_bn(parents), -1);
    EXPECT_EQ(LastErrorNumber(), -5180);
    ClearErrors_hv(env, 6);
    // The net stays in `nets`, and TearDown skips it because it is no longer live.
    DeleteNet_bn(net);
    EXPECT_EQ(LengthNodeList_bn(all), -1);
    EXPECT_EQ(LastErrorNumber(), -5180);
}

TEST_F(HandlesTest, AListOutlivingItsNetIsRefusedWhereItsNodesAreRead) {
    net_bn* net = MakeNet("Short");
    nodelist_bn* list = NewNodeList2_bn(0, net);
    AddNodeToList_bn(GetNode_bn(net, "A"), list, -10);
    AddNodeToList_bn(GetNode_bn(net, "B"), list, -10);
    // The net goes while the host's list still names both of its nodes. The list is not deleted
    // along with it.
    DeleteNet_bn(net);
    // Its length and entries are the list's own...
    EXPECT_EQ(LengthNodeList_bn(list), 2);
    // NthNode_bn returns the stored pointer without looking at the node. A non-null result is
    // therefore no proof that the node still exists.
    node_bn* first = NthNode_bn(list, 0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(LastErrorNumber(), 0);
    // ...but the nodes they name are gone.
    EXPECT_STREQ(GetNodeName_bn(first), "error");
    EXPECT_EQ(LastErrorNumber(), -5144);
    ClearErrors_hv(env, 6);
    const int states[] = {0, 0};
    // Here the list is valid and its entries are not, which has its own number, -5145. Compare
    // -5180 for a list that is itself deleted and -5144 for a single dead node.
    EXPECT_EQ(GetJointProbability_bn(list, states, 2), GetUndefDbl_hv());
    EXPECT_EQ(LastErrorNumber(), -5145);
    ClearErrors_hv(env, 6);
    // Copying has to look at the nodes, so it fails with null and the same -5145. There is no
    // second list to free.
    nodelist_bn* copy = DupNodeList_bn(list);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(LastErrorNumber(), -5145);
    ClearErrors_hv(env, 6);
    // A node of a live net is not mixed with them; the message names no
    // net that is gone.
    net_bn* other = MakeNet("Other");
    // The list still counts as holding nodes of another net, although that net is gone. The whole
    // message is compared because it must replace the dead net's name with '(deleted)' rather than
    // read it.
    AddNodeToList_bn(GetNode_bn(other, "A"), list, -10);
    EXPECT_EQ(LastErrorMesg(), "can't add node 'A' of net named 'Other' to list, because list has nodes from a "
                               "different net named '(deleted)'");
    // The refused addition left the length at 2.
    EXPECT_EQ(LengthNodeList_bn(list), 2);
    SetNthNode_bn(list, 0, GetNode_bn(other, "B"));
    // The refused replacement left slot 0 as it was, so it does not hold node B of the new net.
    EXPECT_NE(NthNode_bn(list, 0), GetNode_bn(other, "B"));
    ClearErrors_hv(env, 6);
    // The list itself can still be emptied and deleted.
    ClearNodeList_bn(list);
    EXPECT_EQ(LengthNodeList_bn(list), 0);
    DeleteNodeList_bn(list);
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(HandlesTest, HandlesFromBeforeACloseAreRefusedAfterIt) {
    net_bn* net = MakeNet("Closed");
    node_bn* a = GetNode_bn(net, "A");
    nodelist_bn* list = NewNodeList2_bn(0, net);
    AddNodeToList_bn(a, list, -10);
    // Net, node and list are left undeleted on purpose, so their handles cross the close.
    CloseLibrary();
    // The environment is closed: every call refuses.
    EXPECT_STREQ(GetNetName_bn(net), "error");
    EXPECT_EQ(NewNet_bn("Late", env), nullptr);
    EXPECT_EQ(NewNodeList_bn(0, env), nullptr);
    EXPECT_EQ(GetNthNet_bn(0, env), nullptr);
    // The library is started again so that the old handles meet an environment that is ready.
    // Before this, any call would refuse simply because the library is closed.
    ASSERT_TRUE(StartLibrary());
    // The checks below go on using `env`, so it must be the environment now in force. The
    // assertion stops the test if it is not.
    ASSERT_EQ(CurEnv_hv, env);
    ClearErrors_hv(env, 6);
    ExpectRefused(NetCalls(net), -5143, "a net from before the close");
    ExpectRefused(NodeCalls(a), -5144, "a node from before the close");
    // The host's list outlives the close; the node it names does not.
    EXPECT_EQ(LengthNodeList_bn(list), 1);
    EXPECT_STREQ(GetNodeName_bn(NthNode_bn(list, 0)), "error");
    EXPECT_EQ(LastErrorNumber(), -5144);
    DeleteNodeList_bn(list);
    // These handles belong to the closed session. Dropping them leaves TearDown with nothing to
    // look at.
    nets.clear();
}

// ---- Objects of the wrong kind ------------------------------------------------------

TEST_F(HandlesTest, ObjectsOfTheWrongKindAreRefused) {
    net_bn* net = MakeNet("Kinds");
    node_bn* a = GetNode_bn(net, "A");
    // This is the net's own list, so it is not deleted at the end, unlike the stream and the
    // generator.
    const nodelist_bn* all = GetNetNodes2_bn(net, nullptr);
    stream_hv* stream = NewMemoryStream_hv("s", env, nullptr);
    randgen_hv* gen = NewRandomGenerator_hv("7", env, nullptr);
    const report_hv* report = Warn_rept_hv;
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(gen, nullptr);
    int small = 0;   // smaller than any tag: must not be read
    struct Wrong { const char* what; const void* p; };
    // Each object is real and live but of another kind. It is passed as an untyped pointer, so the
    // compiler raises no objection, as when a host mixes up its handles.
    const Wrong others[] = {{"list", all}, {"stream", stream}, {"generator", gen},
                            {"report", report}, {"environment", env}, {"int", &small}};
    for (const Wrong& w : others) {
        // Going through a void pointer keeps the address unchanged and only alters the static
        // type. The library sees exactly the pointer of the other object.
        ExpectRefused(NetCalls(const_cast<net_bn*>(static_cast<const net_bn*>(w.p))), -5143, w.what);
        ExpectRefused(NodeCalls(const_cast<node_bn*>(static_cast<const node_bn*>(w.p))), -5144, w.what);
    }
    // A net passed as a node and a node passed as a net are the likeliest mix-ups, as both are
    // live model objects. Each must get the error of the kind that was asked for: -5144 for a node
    // function, -5143 for a net function.
    ExpectRefused(NodeCalls(reinterpret_cast<node_bn*>(net)), -5144, "net");
    ExpectRefused(NetCalls(reinterpret_cast<net_bn*>(a)), -5143, "node");
    // The same check for functions that expect a list, a stream or a generator. Each kind has its
    // own number: -5180, -5141 and -5189.
    EXPECT_EQ(LengthNodeList_bn(reinterpret_cast<nodelist_bn*>(net)), -1);
    EXPECT_EQ(LastErrorNumber(), -5180);
    ClearErrors_hv(env, 6);
    EXPECT_EQ(GetStreamContents_hv(reinterpret_cast<stream_hv*>(net), nullptr), std::string("error"));
    EXPECT_EQ(LastErrorNumber(), -5141);
    ClearErrors_hv(env, 6);
    EXPECT_EQ(GenerateRandomNumbers_hv(reinterpret_cast<randgen_hv*>(a), nullptr, 1, nullptr), GetUndefDbl_hv());
    EXPECT_EQ(LastErrorNumber(), -5189);
    ClearErrors_hv(env, 6);
    // All of them still work as what they are.
    EXPECT_STREQ(GetNodeName_bn(a), "A");
    EXPECT_EQ(LengthNodeList_bn(all), 2);
    EXPECT_STREQ(ErrorMessage_hv(report), "General warning");
    // The stream and the generator are the test's own, so it deletes them itself. Error 0 shows
    // they were still valid to delete.
    DeleteStream_hv(stream);
    DeleteRandomGen_hv(gen);
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(HandlesTest, AnythingButTheEnvironmentIsRefusedAsOneUnread) {
    net_bn* net = MakeNet("NotAnEnv");
    // Blocks too small to hold a tag, a net, and a copy of the environment's
    // bytes elsewhere: none is the environment.
    char* small = new char[1];
    small[0] = 0;
    // Raw storage, because no constructor is to run for this object. The bytes come from the
    // memcpy below.
    Enviro_hv* copy = static_cast<Enviro_hv*>(::operator new(sizeof(Enviro_hv)));
    // The copy agrees with the real environment in every byte, so its contents can't give it away.
    // Only its address can tell that it is not the environment.
    std::memcpy(static_cast<void*>(copy), static_cast<const void*>(env), sizeof(Enviro_hv));
    const void* notEnvs[] = {small, net, copy};
    for (const void* p : notEnvs) {
        environ_hv* e = const_cast<environ_hv*>(static_cast<const environ_hv*>(p));
        // The error number is stored with each case because the functions don't share one: most
        // give -5139, ArgumentChecking_hv gives -5527 and UserAllowed_hv gives -5619.
        struct Case { const char* name; std::function<std::string()> call; std::string failure; int number; };
        const Case cases[] = {
            {"NewNet_bn", [&] { return Ptr(NewNet_bn("X", e)); }, "null", -5139},
            {"GetNthNet_bn", [&] { return Ptr(GetNthNet_bn(0, e)); }, "null", -5139},
            {"NewMemoryStream_hv", [&] { return Ptr(NewMemoryStream_hv("s", e, nullptr)); }, "null", -5139},
            {"ControlConcurrency_hv", [&] { return Str(ControlConcurrency_hv(e, "ExternalThreads", "Serialize")); },
             "error", -5139},
            {"ArgumentChecking_hv", [&] { return std::to_string(ArgumentChecking_hv(-1, e)); }, "-1", -5527},
            {"UserAllowed_hv", [&] { return std::to_string(UserAllowed_hv(e, -1)); }, "-1", -5619},
        };
        for (const Case& c : cases) {
            // Errors are cleared and read through the real environment, never through the handle
            // under test.
            ClearErrors_hv(env, 6);
            EXPECT_EQ(c.call(), c.failure) << c.name;
            EXPECT_EQ(LastErrorNumber(), c.number) << c.name << ": " << LastErrorMesg();
        }
        ClearErrors_hv(env, 6);
        // The failure text kept in the real environment is emptied as well, so each pointer starts
        // from the same state.
        env->failureText[0] = 0;
    }
    EXPECT_EQ(APIConcurrencyMode_hv(), 2);
    ::operator delete(copy);
    delete[] small;
}

TEST_F(HandlesTest, NullHandlesAreRefusedEverywhere) {
    // NULL means "every net" or "every node" to the listener functions, and
    // DeleteNet_bn does nothing with it.
    auto refusing = [](std::vector<HandleCall> calls) {
        // Drops every call whose name contains "Listener", and DeleteNet_bn. Of the 13 net calls
        // 11 remain, and of the 11 node calls 10. DeleteNode_bn stays in, so a null node is an
        // error there, although a null net is accepted by DeleteNet_bn.
        std::vector<HandleCall> out;
        for (HandleCall& c : calls)
            if (std::string(c.name).find("Listener") == std::string::npos && std::string(c.name) != "DeleteNet_bn")
                out.push_back(c);
        return out;
    };
    // Null has numbers of its own, -5104 for nets and -5105 for nodes, so a host can tell it from
    // a stale handle (-5143, -5144).
    ExpectRefused(refusing(NetCalls(nullptr)), -5104, "NULL");
    ExpectRefused(refusing(NodeCalls(nullptr)), -5105, "NULL");
    // ExpectRefused has just cleared the errors, so error 0 here means that this call reported
    // nothing.
    DeleteNet_bn(nullptr);
    EXPECT_EQ(LastErrorNumber(), 0);
}

// ---- Two nets mixed ------------------------------------------------------------------

TEST_F(HandlesTest, NodesOfTwoNetsAreNotMixed) {
    net_bn* one = MakeNet("One");
    net_bn* two = MakeNet("Two");
    node_bn* a1 = GetNode_bn(one, "A");
    node_bn* b1 = GetNode_bn(one, "B");
    node_bn* a2 = GetNode_bn(two, "A");
    node_bn* b2 = GetNode_bn(two, "B");
    // A `number` of 0 means that any error will do; it does not mean success.
    struct Case { const char* name; std::function<void()> call; int number; };
    // Tied to net One from the start, and given one node of it.
    nodelist_bn* list = NewNodeList2_bn(0, one);
    AddNodeToList_bn(a1, list, -10);
    // Made from the environment with two empty slots, so it belongs to no net yet. Placing `a1` in
    // slot 0 is what makes a node of net Two foreign to it.
    nodelist_bn* mixed = NewNodeList_bn(2, env);
    SetNthNode_bn(mixed, 0, a1);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const Case cases[] = {
        {"AddLink_bn", [&] { AddLink_bn(a1, b2); }, -3212},
        {"SwitchNodeParent_bn", [&] { SwitchNodeParent_bn(0, b1, a2); }, -3213},
        {"AddNodeToList_bn", [&] { AddNodeToList_bn(a2, list, -10); }, -5264},
        {"SetNthNode_bn", [&] { SetNthNode_bn(mixed, 1, b2); }, -5265},
        {"SetNetElimOrder_bn", [&] { SetNetElimOrder_bn(two, list); }, 0},
    };
    for (const Case& c : cases) {
        ClearErrors_hv(env, 6);
        c.call();
        // Each case has to fail. The exact number is compared only where one is given.
        EXPECT_NE(LastErrorNumber(), 0) << c.name;
        if (c.number) {
            EXPECT_EQ(LastErrorNumber(), c.number) << c.name << ": " << LastErrorMesg();
        }
    }
    ClearErrors_hv(env, 6);
    // Neither net changed.
    EXPECT_EQ(LengthNodeList_bn(GetNodeParents_bn(b1)), 1);
    EXPECT_EQ(NthNode_bn(GetNodeParents_bn(b1), 0), a1);
    EXPECT_EQ(LengthNodeList_bn(GetNodeChildren_bn(a2)), 1);
    EXPECT_EQ(LengthNodeList_bn(list), 1);
    // Slot 1 is still empty after the refused SetNthNode_bn, and net Two has no elimination order
    // after the refused SetNetElimOrder_bn.
    EXPECT_EQ(NthNode_bn(mixed, 1), nullptr);
    EXPECT_EQ(GetNetElimOrder_bn(two), nullptr);
    // Compiling walks the structure of the whole net, so it would trip over a half-made link.
    CompileNet_bn(two);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    DeleteNodeList_bn(list);
    DeleteNodeList_bn(mixed);
}

// ---- Listeners that call back in -------------------------------------------------------

// The errors the nested calls of the listeners below left, in order.
std::vector<int> NestedErrors;
// Call it straight after a nested call. It records the number, 0 if the call succeeded, and then
// clears the errors, so that neither the next nested call nor the operation around the listener
// finds them.
void NoteNestedError() {
    NestedErrors.push_back(LastErrorNumber());
    ClearErrors_hv(nullptr, 6);
}
// Reacts to removal only, and deletes the very node whose removal is being announced. It returns 0
// even after the refusal, because a failing answer would make the outer deletion fail too.
int DeleteTheNode(const void* object, int event, void*, void*) {
    if (event != REMOVE_EVENT) return 0;
    DeleteNode_bn(const_cast<node_bn*>(static_cast<const node_bn*>(object)));
    NoteNestedError();
    return 0;
}
int DeleteTheNet(const void* object, int event, void*, void*) {
    if (event != REMOVE_EVENT) return 0;
    DeleteNet_bn(const_cast<net_bn*>(static_cast<const net_bn*>(object)));
    NoteNestedError();
    return 0;
}
// The object's kind can't be seen from the untyped pointer, so `data` tells it: non-null when
// registered for nets, null when registered for nodes.
int DeleteOnCreate(const void* object, int event, void* data, void*) {
    if (event != CREATE_EVENT) return 0;
    if (data) DeleteNet_bn(const_cast<net_bn*>(static_cast<const net_bn*>(object)));
    else DeleteNode_bn(const_cast<node_bn*>(static_cast<const node_bn*>(object)));
    NoteNestedError();
    return 0;
}
// Serves twice: as the counter for Count, and by its address as the data that identifies a
// listener in AListenerAddingAndRemovingListenersInsideItsCall.
int Heard = 0;
int Count(const void*, int, void*, void*) {
    ++Heard;
    return 0;
}
// Changes the net's listener list while the library is going through it. The caller registers it
// with `&Heard` as data, so the first call below replaces its own entry by Count, and the second,
// with a null function, removes the entry having that data.
int AddListenerInside(const void* object, int, void* data, void*) {
    net_bn* net = const_cast<net_bn*>(static_cast<const net_bn*>(object));
    AddNetListener_bn(net, Count, data, -1);
    AddNetListener_bn(net, nullptr, &Heard, -1);   // removes this one
    return 0;
}

TEST_F(HandlesTest, ANodeListenerDeletingItsNodeWhileItIsDeleted) {
    for (bool undo : {false, true}) {
        net_bn* net = MakeNet("Reenter");
        SetNetNumUndos_bn(net, undo ? 10 : 0, undo ? -1 : 0, nullptr);
        node_bn* a = GetNode_bn(net, "A");
        AddNodeListener_bn(a, DeleteTheNode, nullptr, -1);
        NestedErrors.clear();
        DeleteNode_bn(a);
        // The nested deletion is refused; the outer one goes ahead.
        EXPECT_EQ(NestedErrors, std::vector<int>{-5845});
        EXPECT_EQ(GetNode_bn(net, "A"), nullptr);
        // Only B is left, so the outer deletion removed A once and nothing else.
        EXPECT_EQ(LengthNodeList_bn(GetNetNodes2_bn(net, nullptr)), 1);
        ClearErrors_hv(env, 6);
        // The net still works.
        CompileNet_bn(net);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
}

TEST_F(HandlesTest, ANetListenerDeletingItsNetWhileItIsDeleted) {
    net_bn* net = MakeNet("Reenter");
    AddNetListener_bn(net, DeleteTheNet, nullptr, -1);
    NestedErrors.clear();
    DeleteNet_bn(net);
    // A net being deleted gives -5846 where a node being deleted gives -5845.
    EXPECT_EQ(NestedErrors, std::vector<int>{-5846});
    EXPECT_FALSE(IsLiveModelObject_hv(net));
    EXPECT_EQ(GetNthNet_bn(0, env), nullptr);
    ClearErrors_hv(env, 6);
    // A node listener deleting its node while the whole net goes.
    net = MakeNet("Reenter2");
    // Both nodes get the listener, since deleting a net announces the removal of each node in it.
    // That gives two refusals below, one for each node.
    AddNodeListener_bn(GetNode_bn(net, "A"), DeleteTheNode, nullptr, -1);
    AddNodeListener_bn(GetNode_bn(net, "B"), DeleteTheNode, nullptr, -1);
    NestedErrors.clear();
    DeleteNet_bn(net);
    EXPECT_EQ(NestedErrors, (std::vector<int>{-5845, -5845}));
    EXPECT_FALSE(IsLiveModelObject_hv(net));
}

TEST_F(HandlesTest, ListenersDeletingWhatIsBeingMade) {
    // Refused inside the callback: what the call made is handed out live.
    int net = 1;
    NestedErrors.clear();
    // A null net registers the listener for every net, which is the only way to hear of one that
    // doesn't exist yet.
    AddNetListener_bn(nullptr, DeleteOnCreate, &net, -1);
    net_bn* made = NewNet_bn("Unborn", env);
    nets.push_back(made);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(GetNetName_bn(made), "Unborn");
    // Removed before MakeNet below. Otherwise the making of "Host" would be heard too and add
    // another entry to NestedErrors.
    AddNetListener_bn(nullptr, nullptr, &net, -1);
    ClearErrors_hv(env, 6);
    net_bn* host = MakeNet("Host");
    // Registered after "Host" has its nodes, so only the making of C is heard. The null data tells
    // the listener to treat the object as a node.
    AddNodeListener_bn(nullptr, DeleteOnCreate, nullptr, -1);
    node_bn* node = NewNode_bn("C", 2, host);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(GetNodeName_bn(node), "C");
    AddNodeListener_bn(nullptr, nullptr, nullptr, -1);
    // One refusal for the net and one for the node, in the order they were made.
    EXPECT_EQ(NestedErrors, (std::vector<int>{-5846, -5845}));
    ClearErrors_hv(env, 6);
}

// Calls on the node's net from inside the node's removal.
int UndoInside(const void* object, int event, void*, void*) {
    if (event != REMOVE_EVENT) return 0;
    // The node is still readable while its removal is announced, so its net can be asked for here.
    net_bn* net = GetNodeNet_bn(static_cast<const node_bn*>(object));
    // Undo, redo and deletion of the net are tried in this order, each recorded separately, so
    // NestedErrors gets three entries per removal.
    UndoNetLastOper_bn(net, -1);
    NoteNestedError();
    RedoNetOper_bn(net, -1);
    NoteNestedError();
    DeleteNet_bn(net);
    NoteNestedError();
    return 0;
}

TEST_F(HandlesTest, ANodeListenerUndoingOrDeletingItsNetWhileTheNodeIsDeleted) {
    net_bn* net = MakeNet("Undoes");
    // Undo must be on before C is made, so that there really is an operation for the nested undo
    // to take back.
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    node_bn* c = NewNode_bn("C", 2, net);   // the operation an undo would take back
    ASSERT_NE(c, nullptr);
    AddNodeListener_bn(c, UndoInside, nullptr, -1);
    NestedErrors.clear();
    DeleteNode_bn(c);
    // Undo and redo are refused with -5847 while the node is being deleted, and deleting the net
    // with -5846.
    EXPECT_EQ(NestedErrors, (std::vector<int>{-5847, -5847, -5846}));
    EXPECT_EQ(GetNode_bn(net, "C"), nullptr);
    ClearErrors_hv(env, 6);
    // Undo and redo still work on the net afterwards.
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(GetNode_bn(net, "C"), c);
    CompileNet_bn(net);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

int CloseInside(const void*, int event, void* data, void*) {
    // The result goes out through `data`, as the listener's own return value is the library's.
    // Filtering on creation means only the making of C triggers the attempt.
    if (event == CREATE_EVENT) *static_cast<int*>(data) = CloseJovira_bn(nullptr, nullptr);
    return 0;
}

TEST_F(HandlesTest, ListenersMayNotCloseTheLibrary) {
    net_bn* net = MakeNet("Open");
    // Starts at a value other than the expected -2, so a listener that was never called can't pass
    // for a refusal.
    int closed = 1;
    AddNodeListener_bn(nullptr, CloseInside, &closed, -1);
    node_bn* c = NewNode_bn("C", 2, net);
    // `closed` is a local of the test, so the listener pointing to it is removed once C is made.
    AddNodeListener_bn(nullptr, nullptr, &closed, -1);
    EXPECT_EQ(closed, -2);
    ASSERT_EQ(env->stage, ENV_READY);
    EXPECT_STREQ(GetNodeName_bn(c), "C");
    EXPECT_EQ(GetNthNet_bn(0, env), net);
    // The refusal is reported only through the return value -2. No error is left in the thread
    // after NewNode_bn.
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

// A listener that clears the thread's errors whatever it hears, while the
// calls that announce events may hold reports of their own.
int ClearsErrors(const void*, int, void* data, void*) {
    if (data) CleanupThreadEnding_hv(nullptr);
    else ClearErrors_hv(nullptr, 6);
    NewError_hv(nullptr, 9, 5, "left by a listener");
    return data ? -1 : 0;   // a failing answer makes the caller report too
}

TEST_F(HandlesTest, ListenersClearingTheThreadsErrorsInsideTheirCalls) {
    int cleanup = 1;
    // Built before the listeners are registered, so its own set-up is not disturbed by failing
    // answers.
    net_bn* net = MakeNet("Cleared");
    // The net listener has null data and answers 0; the node listener has `&cleanup` and answers
    // -1. Between them the operations below meet both behaviours.
    AddNetListener_bn(nullptr, ClearsErrors, nullptr, -1);
    AddNodeListener_bn(nullptr, ClearsErrors, &cleanup, -1);
    net_bn* copy = CopyNet_bn(net, "Copy", nullptr, nullptr);
    nets.push_back(copy);
    nodelist_bn* copies = CopyNodes_bn(GetNetNodes2_bn(net, nullptr), copy, nullptr);
    DeleteNodeList_bn(copies);
    DeleteNode_bn(GetNode_bn(net, "B"));   // refused by the failing answer
    EXPECT_NE(GetNode_bn(net, "B"), nullptr);
    // The error left for the caller is the library's own -5174 for the refused deletion, not the
    // one the listener planted.
    EXPECT_EQ(LastErrorNumber(), -5174) << LastErrorMesg();
    DeleteNet_bn(copy);
    ClearErrors_hv(env, 6);
    // Only the failing listener goes, found by its data. The same deletion now succeeds, which
    // shows that the earlier refusal left B undamaged. The net listener stays until TearDown
    // clears it.
    AddNodeListener_bn(nullptr, nullptr, &cleanup, -1);
    DeleteNode_bn(GetNode_bn(net, "B"));
    EXPECT_EQ(GetNode_bn(net, "B"), nullptr);
    ClearErrors_hv(env, 6);
}

// A listener that deletes another node than the one it is told about: at
// the first call of `event` it deletes the node named `target` of `net` (of
// the net it is told about when null), unless that is the node told about.
struct DeleteOther {
    bool onNet;        // registered as a net listener (told about nets)
    int event;
    std::string target;
    // Fixed to one net, or null for the net of the object being announced.
    net_bn* net;
    // Limits the listener to one attempt. It is set before the deletion, because DeleteNode_bn
    // announces a removal of its own and so calls this listener again.
    bool done = false;
    // Remains 0 when the deletion succeeded, and also when no target was ever found.
    int error = 0;
};
int DeleteOtherNode(const void* object, int event, void* data, void*) {
    DeleteOther& d = *static_cast<DeleteOther*>(data);
    if (d.done || event != d.event) return 0;
    // Null for a net listener, whose object is a net. The comparison with `target` below can then
    // never match.
    const node_bn* told = d.onNet ? nullptr : static_cast<const node_bn*>(object);
    // An explicit net comes first. Otherwise the announced object gives it, either as the net
    // itself or as the node's net.
    net_bn* net = d.net ? d.net : d.onNet ? const_cast<net_bn*>(static_cast<const net_bn*>(object)) : GetNodeNet_bn(told);
    node_bn* target = GetNode_bn(net, d.target.c_str());
    // The lookup may fail, for instance when the net has no node of that name. Its error is
    // cleared so that the operation around the listener doesn't find it.
    ClearErrors_hv(nullptr, 6);
    // Returns without setting `done`, so a later event of the same kind may still find a target.
    if (!target || target == told) return 0;
    d.done = true;
    DeleteNode_bn(target);
    d.error = LastErrorNumber();
    ClearErrors_hv(nullptr, 6);
    return 0;
}

// From each kind of listener call (node and net listeners; creation,
// copying and removal), every other node of the nets an operation works on
// is deleted, with undo on (the node is kept) and off (it is freed), for
// every operation that calls listeners.  The deletion either goes or is
// refused (-5845, a node the operation still works on); the operation never
// walks a freed node (the address sanitizer watches), what it hands back is
// live, and every net it leaves writes out.
TEST_F(HandlesTest, ListenersDeletingAnyOtherNodeOfTheNetsInvolved) {
    // The same shape as the nets from MakeNet, A -> B, but with two states for B. Read from text,
    // it gives ReadNet_bn nodes and a link to announce.
    const char* const netText = "// ~->[DNET-1]->~\nbnet Read {\n"
                                "node A { kind = NATURE; discrete = TRUE; states = (a0, a1); parents = (); "
                                "probs = (0.5, 0.5); };\n"
                                "node B { kind = NATURE; discrete = TRUE; states = (b0, b1); parents = (A); "
                                "probs = ((0.5, 0.5), (0.1, 0.9)); };\n};\n";
    struct Op {
        const char* name;
        // Runs the operation on `src` (A -> B) and `dest` (E); returns the
        // nets and nodes it made, to be checked and freed.
        std::function<void(net_bn* src, net_bn* dest, std::vector<net_bn*>& made, std::vector<node_bn*>& out)> run;
    };
    const std::vector<Op> ops = {
        {"NewNode_bn", [](net_bn* src, net_bn*, auto&, auto& out) { out.push_back(NewNode_bn("C", 2, src)); }},
        {"CopyNodes_bn to another net",
         [](net_bn* src, net_bn* dest, auto&, auto& out) {
             // The copies belong to `dest`. Their pointers are taken out first, and then only the
             // list holding them is deleted.
             nodelist_bn* copies = CopyNodes_bn(GetNetNodes2_bn(src, nullptr), dest, nullptr);
             for (int i = 0; i < LengthNodeList_bn(copies); ++i) out.push_back(NthNode_bn(copies, i));
             DeleteNodeList_bn(copies);
         }},
        {"CopyNodes_bn within the net",
         [](net_bn* src, net_bn*, auto&, auto& out) {
             // Copying into the source net itself puts originals and copies side by side, so a
             // listener can hit a node still to be copied or one just made.
             nodelist_bn* copies = CopyNodes_bn(GetNetNodes2_bn(src, nullptr), src, nullptr);
             for (int i = 0; i < LengthNodeList_bn(copies); ++i) out.push_back(NthNode_bn(copies, i));
             DeleteNodeList_bn(copies);
         }},
        {"CopyNet_bn", [](net_bn* src, net_bn*, auto& made, auto&) { made.push_back(CopyNet_bn(src, "Copy", nullptr, nullptr)); }},
        {"DeleteNode_bn", [](net_bn* src, net_bn*, auto&, auto&) { DeleteNode_bn(GetNode_bn(src, "B")); }},
        {"DeleteNet_bn", [](net_bn* src, net_bn*, auto&, auto&) { DeleteNet_bn(src); }},
        {"ReadNet_bn",
         [netText](net_bn*, net_bn*, auto& made, auto&) {
             stream_hv* s = NewMemoryStream_hv("read.dne", nullptr, nullptr);
             SetStreamContents_hv(s, netText, (long long)std::strlen(netText), 1);
             made.push_back(ReadNet_bn(s, 0));
             DeleteStream_hv(s);
         }},
    };
    // Seven operations, two listener kinds, three events, four target names, three choices of net
    // and two undo settings make 7 * 2 * 3 * 4 * 3 * 2 = 1008 rounds. In many the target doesn't
    // exist, such as E in the source net; then nothing is deleted and the operation must simply
    // work.
    for (const Op& op : ops)
        for (bool onNet : {false, true})
            for (int event : {(int)CREATE_EVENT, (int)DUPLICATE_EVENT, (int)REMOVE_EVENT})
                for (const char* target : {"A", "B", "E", "C"})
                    for (int where = 0; where < 3; ++where)   // the source, the other net, the net told about
                        for (bool undo : {false, true}) {
                            // With so many rounds a bare failure would say little. The trace names
                            // the combination it happened in.
                            SCOPED_TRACE(std::string(op.name) + (onNet ? " net" : " node") + " listener, event " +
                                         std::to_string(event) + ", deleting " + target + " of net " +
                                         std::to_string(where) + (undo ? ", undo on" : ", undo off"));
                            // Nets, nodes and undo settings are all in place before the listener
                            // is registered, so it hears only the operation under test.
                            net_bn* src = MakeNet("Src");
                            net_bn* dest = NewNet_bn("Dest", env);
                            nets.push_back(dest);
                            NewNode_bn("E", 2, dest);
                            for (net_bn* n : {src, dest}) SetNetNumUndos_bn(n, undo ? 10 : 0, -1, nullptr);
                            // `done` and `error` keep their defaults, so each round starts with a
                            // fresh attempt. The third choice of `where` leaves the net null,
                            // meaning the net told about.
                            DeleteOther d{onNet, event, target, where == 0 ? src : where == 1 ? dest : nullptr};
                            if (onNet) AddNetListener_bn(nullptr, DeleteOtherNode, &d, -1);
                            else AddNodeListener_bn(nullptr, DeleteOtherNode, &d, -1);
                            std::vector<net_bn*> made;
                            std::vector<node_bn*> out;
                            op.run(src, dest, made, out);
                            // Removed right after the operation. `d` ends with the round, and the
                            // clean-up below deletes nets, which would call the listener again.
                            if (onNet) AddNetListener_bn(nullptr, nullptr, &d, -1);
                            else AddNodeListener_bn(nullptr, nullptr, &d, -1);
                            ClearErrors_hv(env, 6);
                            EXPECT_TRUE(d.error == 0 || d.error == -5845) << d.error;
                            // An operation may have returned null here, so the loops below test
                            // for null as well as for liveness.
                            for (net_bn* n : made) nets.push_back(n);
                            for (node_bn* nd : out) {
                                // Null is allowed, as an operation may end without making the
                                // node. A non-null pointer must be a live object that answers to
                                // its name.
                                if (!nd) continue;
                                ASSERT_TRUE(IsLiveModelObject_hv(nd));
                                EXPECT_STRNE(GetNodeName_bn(nd), "error");
                            }
                            for (net_bn* n : nets) {
                                if (!n || !IsLiveModelObject_hv(n)) continue;
                                stream_hv* w = NewMemoryStream_hv("out.dne", env, nullptr);
                                // Writing visits the nodes, links and tables of the net, so a
                                // leftover reference to a deleted node would come up here as an
                                // error.
                                WriteNet_bn(n, w);
                                DeleteStream_hv(w);
                                EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
                                ClearErrors_hv(env, 6);
                            }
                            // Everything is deleted within the round, since the next one makes
                            // nets of the same names. The list is then emptied, because a stale
                            // address in it could later be that of a new net.
                            for (net_bn* n : nets)
                                if (n && IsLiveModelObject_hv(n)) DeleteNet_bn(n);
                            nets.clear();
                            ClearErrors_hv(env, 6);
                        }
    // The case of the fault: while the nodes are copied, a listener told of
    // one source deletes the other; the deletion is refused and the copy
    // is whole.
    net_bn* src = MakeNet("Src");
    net_bn* dest = NewNet_bn("Dest", env);
    nets.push_back(dest);
    // With undo off, a deletion that went through would free B while the copying still needs it,
    // which is the hardest case.
    SetNetNumUndos_bn(src, 0, -1, nullptr);
    DeleteOther d{false, DUPLICATE_EVENT, "B", src};
    // Registered on A alone, so the node told about is never the target B and the deletion is
    // attempted at the first copying event.
    AddNodeListener_bn(GetNode_bn(src, "A"), DeleteOtherNode, &d, -1);
    nodelist_bn* copies = CopyNodes_bn(GetNetNodes2_bn(src, nullptr), dest, nullptr);
    EXPECT_EQ(d.error, -5845);
    EXPECT_EQ(LengthNodeList_bn(copies), 2);
    EXPECT_NE(GetNode_bn(src, "B"), nullptr);
    EXPECT_NE(GetNode_bn(dest, "B"), nullptr);
    DeleteNodeList_bn(copies);
    // The copy of A took A's listener: both nets go while `d` stands.
    DeleteNet_bn(src);
    DeleteNet_bn(dest);
    ClearErrors_hv(env, 6);
}

TEST_F(HandlesTest, AListenerAddingAndRemovingListenersInsideItsCall) {
    net_bn* net = MakeNet("Adds");
    // Only its address is used, as data that keeps this Count listener apart from the one
    // registered with `&Heard`.
    int data = 0;
    Heard = 0;
    // The data must be `&Heard`, since AddListenerInside removes the entry by that address.
    AddNetListener_bn(net, AddListenerInside, &Heard, -1);
    AddNetListener_bn(net, Count, &data, -1);
    net_bn* copy = CopyNet_bn(net, "Copied", nullptr, nullptr);
    nets.push_back(copy);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    // The net heard of its copy and the copy of its making, each through
    // the listener it had (the first one replaced itself by Count, then
    // removed that entry).
    EXPECT_EQ(Heard, 2);
    // One entry is left, Count with `&data`. The cast to Bnet_bn is needed to reach the listener
    // list, which the test reads directly.
    EXPECT_EQ(static_cast<Bnet_bn*>(net)->listeners.num(), 1);
}

}  // namespace
