// The minimal net model: the list of all nets, net listeners under the
// callback name and their veto, traversal labels, the net's random generator and the close of a net.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "foundation/random.h"
#include "model/bnet.h"

namespace {

// Builds nets straight on MainEnv and checks the shared AllBnets_bn list, listener calls, labels
// and generator ownership. A net enters the list when constructed and leaves it when deleted or
// closed, while the permanent prototype stays outside. The two listener functions share no state
// with the net: one answers with the integer its data points to, the other copies
// CurrentAPIFuncName into a global that the test reads once callUserCallbacks has returned.
class BnetTest : public OwnLibraryTest {};

TEST_F(BnetTest, NetsJoinAndLeaveTheListInCreationOrder) {
    Bnet_bn* a = new Bnet_bn("A", &MainEnv);
    Bnet_bn* b = new Bnet_bn("B", &MainEnv);
    Bnet_bn* c = new Bnet_bn("C", &MainEnv);
    ASSERT_EQ(AllBnets_bn.num(), 3);
    EXPECT_EQ(AllBnets_bn[0], a);
    EXPECT_EQ(AllBnets_bn[2], c);
    EXPECT_EQ(a->tag, BNET_TAG_bn);
    EXPECT_NE(a->mutex, nullptr);
    // A plain delete also takes the net off the list, and the gap closes: c moves from index 2 to
    // index 1.
    delete b;
    ASSERT_EQ(AllBnets_bn.num(), 2);
    EXPECT_EQ(AllBnets_bn[1], c);
    EXPECT_EQ(CloseBnetAndFree(a), 0);
    EXPECT_EQ(CloseBnetAndFree(c), 0);
    EXPECT_EQ(AllBnets_bn.num(), 0);
}

TEST_F(BnetTest, NamesAreCutTo30Characters) {
    Bnet_bn* net = new Bnet_bn("a_name_that_runs_well_past_thirty_characters", &MainEnv);
    // The given name has 44 characters, so the last 14 are dropped.
    EXPECT_EQ(std::string(net->name).size(), 30u);
    Bnode_bn* node = net->newNode("N1", 3);
    EXPECT_EQ(node->net, net);
    EXPECT_EQ(node->getNumStates(), 3);
    EXPECT_EQ(node->tag, BNODE_TAG_bn);
    delete net;
}

TEST_F(BnetTest, StartUpMakesThePermanentEmptyNetAndNode) {
    ASSERT_NE(EmptyNet_bn, nullptr);
    ASSERT_NE(EmptyNode_bn, nullptr);
    EXPECT_STREQ(EmptyNode_bn->getName(), "Empty_Node");
    // The mask clears bits 0x100 and 0x200 before the comparison, because the prototype's tag
    // carries 0x100 on top of BNET_TAG_bn.
    EXPECT_EQ(EmptyNet_bn->tag & 0xFCFF, BNET_TAG_bn);
    EXPECT_NE(EmptyNet_bn->tag & 0x100, 0);
    ASSERT_EQ(EmptyNodeList_bn->num(), 1);
    EXPECT_EQ((*EmptyNodeList_bn)[0], EmptyNode_bn);
    EXPECT_EQ(AllBnets_bn.num(), 0) << "the prototype is not an open net";
    // Closing the prototype reports success like any other close but leaves it in place, which is
    // why its tag can still be read afterwards.
    EXPECT_EQ(CloseBnetAndFree(EmptyNet_bn), 0);
    EXPECT_NE(EmptyNet_bn->tag & 0x100, 0) << "a prototype is not freed";
    EXPECT_GE(NetListeners.capacity(), MAX_GLOBAL_LISTENERS_bn);
}

int Answer(const void*, int, void* data, void*) {
    // The value is read at the time of the call, so the integer behind data must outlive the
    // listener's registration.
    return *static_cast<int*>(data);
}

std::string NameTextInCallback;
int SeeName(const void*, int, void*, void*) {
    // The text is copied because callUserCallbacks puts the earlier name back before it returns.
    NameTextInCallback = CurrentAPIFuncName ? CurrentAPIFuncName : "";
    return -5;
}

TEST_F(BnetTest, NetListenersRunUnderTheCallbackName) {
    Bnet_bn* net = new Bnet_bn("Net1", &MainEnv);
    int data = 0;
    net->addListener(SeeName, &data, -1);
    EXPECT_EQ(net->callUserCallbacks(REMOVE_EVENT, nullptr), 1) << "not exposed: nothing is called";
    net->exposed = true;
    CurrentAPIFuncName = "DeleteNet_bn";
    EXPECT_EQ(net->callUserCallbacks(REMOVE_EVENT, nullptr), -5);
    EXPECT_STREQ(CurrentAPIFuncName, "DeleteNet_bn");
    CurrentAPIFuncName = nullptr;
    EXPECT_EQ(NameTextInCallback, "Callback of DeleteNet_bn: ");
    // The negative answer is handed back to the caller and also recorded as error -5173.
    rept_hv* r = GetLatestError(ERROR_ERR, &MainEnv, nullptr, 0, NUM_DISPLAY_ERR, -5173);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(std::string(r->mesg).find("'Net1' REMOVE_EVENT, returned negative (-5)"), std::string::npos)
        << r->mesg;
    net->exposed = false;
    delete net;
}

TEST_F(BnetTest, VetoKeepsTheNetOpen) {
    Bnet_bn* net = new Bnet_bn("Kept", &MainEnv);
    net->exposed = true;
    int veto = LISTENER_VETO_bn;
    net->addListener(Answer, &veto, -1);
    // A result of 2 means vetoed: the net was not freed, so the pointer stays valid and the net
    // stays listed.
    EXPECT_EQ(CloseBnetAndFree(net), 2);
    ASSERT_EQ(AllBnets_bn.num(), 1);
    EXPECT_EQ(GetLatestError(ERROR_ERR, &MainEnv, nullptr, 0, NUM_DISPLAY_ERR, -1), nullptr)
        << "a veto is not a fault";
    // A null function with the same data pointer takes the veto away, so the next close succeeds.
    net->addListener(nullptr, &veto, -1);
    EXPECT_EQ(CloseBnetAndFree(net), 0);
    EXPECT_EQ(AllBnets_bn.num(), 0);
}

TEST_F(BnetTest, TraversalLabelsAreFresh) {
    Bnet_bn* net = new Bnet_bn("L", &MainEnv);
    uint64_t a = net->newKlabel(), b = net->newKlabel();
    EXPECT_NE(a, b);
    uint64_t g1 = New_BN_Klabel(), g2 = New_BN_Klabel();
    EXPECT_NE(g1, g2);
    delete net;
}

TEST_F(BnetTest, OwnedRandomGeneratorIsDeletedWithTheNet) {
    Bnet_bn* net = new Bnet_bn("R", &MainEnv);
    RandGen_hv* first = NewRandGen("1", &MainEnv, false);
    RandGen_hv* second = NewRandGen("2", &MainEnv, false);
    RandGen_hv* shared = NewRandGen("3", &MainEnv, false);
    ASSERT_TRUE(first && second && shared);
    net->setRand(first, true);
    net->setRand(first, true);      // the same one again: kept
    net->setRand(second, true);     // the first is deleted here
    EXPECT_EQ(net->randGen, second);
    net->setRand(shared, false);    // the second is deleted; the shared one is not owned
    delete net;
    // The net took this one without ownership, so it outlives the net and must be freed here.
    DeleteRandGen(shared);
    // Leaks or double deletions are caught by the address sanitizer.
}

}  // namespace
