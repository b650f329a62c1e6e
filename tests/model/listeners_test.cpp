// Listeners: registering, the order of calls, how answers combine and are
// reported, the veto, the global lists' limit and the interface functions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "core/mutex.h"
#include "model/bnet.h"
#include "model/listeners.h"

namespace {

// What the callbacks do, by their listener data.
struct Behaviour {
    // Tests fill these fields by position, as {0, true} for a callback that throws, so their order
    // must stay.
    int answer = 0;
    bool throws = false;
    const char* tag = "";
};
// Points at the fixture's `calls` from SetUp to TearDown and is null otherwise, so Act checks it
// before logging.
std::vector<std::string>* Calls = nullptr;

// Logs its tag before it throws, so a throwing callback still shows in the call order. The thrown
// value is a plain int, which a handler for std::exception would not catch.
int Act(const void*, int, void* data, void*) {
    const Behaviour& b = *static_cast<Behaviour*>(data);
    if (Calls) Calls->push_back(b.tag);
    if (b.throws) throw 5;
    return b.answer;
}
int Other(const void*, int, void*, void*) { return 0; }

// Gives a test a net of its own and a log of the calls. The global lists outlive a test and keep
// pointers to listener data, much of it on the test's stack, so TearDown has to empty them. A test
// must expose the net before its listeners are called.
class ListenersTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;
    std::vector<std::string> calls;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // asked about here before env is used.
        if (HasFatalFailure()) return;
        net = new Bnet_bn("Heard", env);
        net->building = false;
        Calls = &calls;
    }
    void TearDown() override {
        Calls = nullptr;
        {
            // Each global list has its own mutex. The block ends before the net is deleted, so
            // neither of these locks is held during the delete.
            MutexLock_hv a(NetListeners_mutx), b(NodeListeners_mutx);
            NetListeners.clear();
            NodeListeners.clear();
        }
        // Null when a test has closed the net itself or SetUp stopped early. The lists are emptied
        // and the net is hidden before the delete, so that no callback can run on data that went
        // with the test's stack.
        if (net) {
            net->listeners.clear();
            for (Bnode_bn* n : net->nodes) n->listeners.clear();
            net->exposed = false;
            delete net;
        }
        StartedLibraryTest::TearDown();
    }
};

TEST_F(ListenersTest, AnswersCombineToTheLowest) {
    struct Case {
        std::vector<int> answers;   // in calling order; 1 stands for a throw
        // The lowest answer wins, after some are replaced: a positive answer counts as 0, -1000
        // and -2000 become -1001, and -1003, the veto, is kept. A throw gives -1002 whatever came
        // before it.
        int combined;
        // Kept apart from the combined answer because a throw hides the veto there: {-1003, 1}
        // combines to -1002, though the veto still counts.
        bool vetoed;
    };
    const Case cases[] = {
        {{0, 0, -5}, -5, false},        {{-5, 3}, -5, false},          {{3, -5}, -5, false},
        {{-9, -7}, -9, false},          {{-1000}, -1001, false},       {{-2000, -5}, -1001, false},
        {{-1003, -1003}, -1003, true},  {{-5, -1003, 0}, -1003, true}, {{-1003, 1}, -1002, true},
        {{-1003, -1000}, -1003, true},  {{}, 0, false},                {{7}, 0, false},
    };
    for (const Case& c : cases) {
        // Sized once, before the addresses of its elements go into the list; growing the vector
        // afterwards could leave those pointers dangling.
        std::vector<Behaviour> bs(c.answers.size());
        ListenerList_bn own, global;
        for (size_t i = 0; i < bs.size(); ++i) {
            bs[i].answer = c.answers[i];
            bs[i].throws = c.answers[i] == 1;
        }
        // The own list is called newest first.
        for (int i = (int)bs.size() - 1; i >= 0; --i) AddListener(own, Act, &bs[i], -1);
        // Starts as the opposite of what is expected, so a call that does not write it fails the
        // check.
        bool vetoed = !c.vetoed;
        EXPECT_EQ(CallUserCallbacks(nullptr, REMOVE_EVENT, nullptr, own, global, nullptr, &vetoed), c.combined)
            << ::testing::PrintToString(c.answers);
        EXPECT_EQ(vetoed, c.vetoed) << ::testing::PrintToString(c.answers);
    }
}

TEST_F(ListenersTest, GlobalsFirstOwnNewestFirstAndAThrowStops) {
    Behaviour g1{0, false, "g1"}, g2{0, false, "g2"}, o1{0, false, "o1"}, o2{0, false, "o2"}, o3{0, false, "o3"};
    AddNetListener_bn(nullptr, Act, &g1, -1);
    AddNetListener_bn(nullptr, Act, &g2, -1);
    AddNetListener_bn(net, Act, &o1, -1);
    AddNetListener_bn(net, Act, &o2, -1);
    AddNetListener_bn(net, Act, &o3, -1);
    ASSERT_EQ(LastErrorNumber(), 0);
    net->exposed = true;
    EXPECT_EQ(net->callUserCallbacks(CREATE_EVENT, nullptr), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"g1", "g2", "o3", "o2", "o1"}));

    // Same listener data again: one entry, in place, with the last callback.
    AddNetListener_bn(net, Other, &o2, -1);
    AddNetListener_bn(net, Act, &o2, -1);
    ASSERT_EQ(net->listeners.num(), 3);
    // The list is stored oldest first and called from its end, so o2, registered second, sits at
    // index 1 before and after the two replacements.
    EXPECT_EQ(net->listeners[1].data, &o2);
    EXPECT_EQ(net->listeners[1].callback, Act);

    // A throw stops the calls and is reported under the net's name.
    o2.throws = true;
    calls.clear();
    EXPECT_EQ(net->callUserCallbacks(REMOVE_EVENT, nullptr), -1002);
    // o2 is logged before it throws; o1, the oldest and so the last in line, is not called.
    EXPECT_EQ(calls, (std::vector<std::string>{"g1", "g2", "o3", "o2"}));
    rept_hv* r = LatestReport(ERROR_ERR, -3636);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(Mesg(r).find("'Heard' REMOVE_EVENT, threw an exception."), std::string::npos) << Mesg(r);

    // A null callback removes the entry; the others keep their order.
    AddNetListener_bn(net, nullptr, &o3, -1);
    AddNetListener_bn(net, nullptr, &g1, -1);   // not registered on the net: nothing
    ASSERT_EQ(net->listeners.num(), 2);
    EXPECT_EQ(net->listeners[0].data, &o1);
    EXPECT_EQ(net->listeners[1].data, &o2);
}

TEST_F(ListenersTest, ReportsOfNetAndNodeListeners) {
    Bnode_bn* node = net->newNode("N", 2);
    Behaviour b;
    net->addListener(Act, &b, -1);
    node->addListener(Act, &b, -1);
    // The 1 differs from the 0 of listeners that had no complaint, so a caller can tell that
    // nobody was asked.
    EXPECT_EQ(node->callUserCallbacks(CREATE_EVENT, nullptr), 1) << "the net is not exposed: no calls";
    EXPECT_TRUE(calls.empty());
    net->exposed = true;

    struct Case {
        int answer;
        bool throws;
        int netNumber, nodeNumber;   // 0: no error
        const char* text;
    };
    // -1003 is below -1000 too but counts as a veto, so it has to be told apart from the
    // out-of-range answers. Neither it nor a positive answer is reported as an error.
    const Case cases[] = {
        {-5, false, -5173, -5174, "returned negative (-5)"},
        {-1000, false, -3637, -3639, "returned an out-of-range (<-1000) value"},
        {0, true, -3636, -3638, "threw an exception."},
        {-1003, false, 0, 0, ""},
        {4, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Both listeners share b, so one change sets the answer for the net and for the node.
        b.answer = c.answer;
        b.throws = c.throws;
        // Cleared before the call, so that the number read after it comes from that call and a
        // case without an error sees 0.
        ClearErrors_ihv(*env, XXX_ERR, false);
        net->callUserCallbacks(DUPLICATE_EVENT, nullptr);
        EXPECT_EQ(LastErrorNumber(), c.netNumber) << c.answer;
        if (c.netNumber) {
            EXPECT_NE(LastErrorMesg().find(c.text), std::string::npos) << LastErrorMesg();
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        node->callUserCallbacks(7, nullptr);
        EXPECT_EQ(LastErrorNumber(), c.nodeNumber) << c.answer;
        if (c.nodeNumber) {
            EXPECT_NE(LastErrorMesg().find("'N' UNKNOWN_EVENT"), std::string::npos) << LastErrorMesg();
        }
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// A host binding that turns its exception into report -2578 before throwing.
int ThrowsWithReport(const void*, int, void*, void*) {
    // Filed before the throw, so it is already there when the exception is caught and its text can
    // be joined to the error.
    newerr_hv(-2578, "the host's reason");
    throw 1;
}

TEST_F(ListenersTest, AThrownHostReportIsCarriedIntoTheError) {
    net->addListener(ThrowsWithReport, nullptr, -1);
    net->exposed = true;
    EXPECT_EQ(net->callUserCallbacks(CREATE_EVENT, nullptr), -1002);
    // Two reports become one: -2578 is gone and its text follows the message of -3636.
    EXPECT_EQ(LatestReport(FALSE_ALERT_ERR, -2578), nullptr) << "the host's report is taken over";
    rept_hv* r = LatestReport(ERROR_ERR, -3636);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(Mesg(r).find("threw an exception.  the host's reason"), std::string::npos) << Mesg(r);
}

TEST_F(ListenersTest, AnyVetoKeepsTheNet) {
    // Two vetoing listeners need two data objects: the data identifies an entry, and registering
    // the same one again would replace it.
    Behaviour veto{-1003}, veto2{-1003}, thrower{0, true};
    net->exposeToApi();
    net->addListener(Act, &veto, -1);
    net->addListener(Act, &veto2, -1);
    // 2 tells that the net was kept, and the test goes on using it; the 0 at the end tells that it
    // is gone.
    EXPECT_EQ(CloseBnetAndFree(net), 2) << "two vetoes still veto";
    EXPECT_EQ(LastErrorNumber(), 0);
    net->listeners.clear();
    net->addListener(Act, &thrower, -1);
    net->addListener(Act, &veto, -1);   // newest: called first, then the thrower
    // The combined answer is -1002 here, as for {-1003, 1} in the table of combined answers, so
    // closing cannot go by that number alone and needs the separate veto flag. The throw is still
    // reported.
    EXPECT_EQ(CloseBnetAndFree(net), 2) << "a later throw does not undo the veto";
    EXPECT_EQ(LastErrorNumber(), -3636);
    ClearErrors_ihv(*env, XXX_ERR, false);
    net->listeners.clear();
    EXPECT_EQ(CloseBnetAndFree(net), 0);
    // The net has been freed; null keeps TearDown from deleting it a second time.
    net = nullptr;
}

TEST_F(ListenersTest, GlobalListsHold64) {
    // One more than fits: data[64] is the listener too many. Static storage keeps the pointers in
    // the global lists valid after this function returns.
    static Behaviour data[MAX_GLOBAL_LISTENERS_bn + 1];
    for (int i = 0; i < MAX_GLOBAL_LISTENERS_bn; ++i) AddNetListener_bn(nullptr, Act, &data[i], -1);
    EXPECT_EQ(LastErrorNumber(), 0);
    ASSERT_EQ(NetListeners.num(), 64);
    // Remembered to check below that the array has not moved once the list was filled, cut by one
    // and filled again.
    void* const storage = NetListeners.arr;

    AddNetListener_bn(nullptr, Act, &data[64], -1);
    EXPECT_EQ(LastErrorNumber(), -5262);
    EXPECT_NE(LastErrorMesg().find("Attempt to add more than 64 global"), std::string::npos) << LastErrorMesg();
    ClearErrors_ihv(*env, XXX_ERR, false);
    // data[3] is already registered, so this would not make the list longer, yet it is refused and
    // the old callback stays. A net's own list with room takes such a replacement.
    AddNetListener_bn(nullptr, Other, &data[3], -1);
    EXPECT_EQ(LastErrorNumber(), -5262) << "a full list refuses a replacement too";
    EXPECT_EQ(NetListeners[3].callback, Act);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Level 1 lets an odd filter through, as ArgumentChecks shows, but it does not lift this
    // limit.
    SetAPICheckLevel_hv(1);
    AddNetListener_bn(nullptr, Act, &data[64], -1);
    EXPECT_EQ(LastErrorNumber(), -5262) << "the limit holds at every level";
    SetAPICheckLevel_hv(3);
    ClearErrors_ihv(*env, XXX_ERR, false);

    AddNetListener_bn(nullptr, nullptr, &data[0], -1);
    EXPECT_EQ(LastErrorNumber(), 0) << "a removal is accepted";
    EXPECT_EQ(NetListeners.num(), 63);
    // The later entries move down by one, so data[1] takes index 0 and the order of calls is kept.
    EXPECT_EQ(NetListeners[0].data, &data[1]);
    AddNetListener_bn(nullptr, Act, &data[64], -1);
    EXPECT_EQ(NetListeners.num(), 64);
    EXPECT_EQ(NetListeners.arr, storage) << "the reserved room is never outgrown";

    // The node list has its own 64 places and its own error number, and the same data can stand in
    // both lists.
    for (int i = 0; i < MAX_GLOBAL_LISTENERS_bn; ++i) AddNodeListener_bn(nullptr, Act, &data[i], -1);
    AddNodeListener_bn(nullptr, Act, &data[64], -1);
    EXPECT_EQ(LastErrorNumber(), -5263);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(ListenersTest, ArgumentChecks) {
    Bnode_bn* node = net->newNode("N", 2);
    Behaviour b;
    struct Case {
        const char* what;
        std::function<void()> call;
        int number;
    };
    // The filters 0, 4, 1 and -2 are refused where -1 is taken. For the "deleted" cases a live
    // node is passed as a net and a live net as a node: the memory can be read, but it does not
    // hold the kind of object asked for.
    const Case cases[] = {
        {"net filter", [&] { AddNetListener_bn(net, Act, &b, 0); }, -5611},
        {"global net filter", [&] { AddNetListener_bn(nullptr, Act, &b, 4); }, -5611},
        {"node filter", [&] { AddNodeListener_bn(node, Act, &b, 1); }, -5612},
        {"global node filter", [&] { AddNodeListener_bn(nullptr, Act, &b, -2); }, -5612},
        {"deleted net", [&] { AddNetListener_bn(reinterpret_cast<net_bn*>(node), Act, &b, -1); }, -5143},
        {"deleted node", [&] { AddNodeListener_bn(reinterpret_cast<node_bn*>(net), Act, &b, -1); }, -5144},
    };
    for (const Case& c : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        c.call();
        EXPECT_EQ(LastErrorNumber(), c.number) << c.what << ": " << LastErrorMesg();
    }
    // A refused call must leave the four lists as they were, which here means empty.
    EXPECT_EQ(net->listeners.num() + node->listeners.num() + NetListeners.num() + NodeListeners.num(), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    AddNetListener_bn(net, Act, &b, 0);
    EXPECT_NE(LastErrorMesg().find("argument 'filter' is 0, but with this version of"), std::string::npos);
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetAPICheckLevel_hv(1);
    AddNodeListener_bn(node, Act, &b, 9);
    // Set back before the ASSERT, which would leave the test at once if it failed.
    SetAPICheckLevel_hv(3);
    ASSERT_EQ(node->listeners.num(), 1) << "unchecked, the filter is stored";
    EXPECT_EQ(node->listeners[0].filter, 9);
}

// A global listener that registers another while the globals are called.
Behaviour Late;
// Changes the global list from inside a call made from that list. Late sits at namespace scope
// because the entry keeps its address after the callback returns.
int AddsAnother(const void*, int, void*, void*) {
    AddNetListener_bn(nullptr, Act, &Late, -1);
    return 0;
}

TEST_F(ListenersTest, ChangingTheGlobalsWhileTheyRun) {
    Behaviour after{0, false, "after"};
    // Registered first, so that `after` is still waiting its turn when the list changes.
    AddNetListener_bn(nullptr, AddsAnother, nullptr, -1);
    AddNetListener_bn(nullptr, Act, &after, -1);
    net->exposed = true;
    net->callUserCallbacks(CREATE_EVENT, nullptr);
    EXPECT_EQ(LastErrorNumber(), -3640);
    EXPECT_TRUE(calls.empty()) << "the rest of the globals is skipped";
    // The registration itself stands: the two listeners from above plus Late, which is not called
    // for this event.
    EXPECT_EQ(NetListeners.num(), 3);
}

// A callback may call exported functions: they run as nested calls.
void* SeenData = nullptr;
// The object arrives as a const void pointer, so it is cast back to the net and loses its const
// for the setter. The address of SeenData serves as a non-null value that is easy to recognise
// when read back.
int CallsIn(const void* object, int, void*, void*) {
    Bnet_bn* net = const_cast<Bnet_bn*>(static_cast<const Bnet_bn*>(object));
    SetNetUserData_bn(net, 0, &SeenData);
    SeenData = GetNetUserData_bn(net, 0);
    return 0;
}

TEST_F(ListenersTest, CallbacksMayCallTheInterface) {
    AddNetListener_bn(net, CallsIn, nullptr, -1);
    // Set by hand as if CopyNet_bn were running. The exported functions called from the callback
    // must put this name back, or the outer call would go on under the name of an inner one.
    CurrentAPIFuncName = "CopyNet_bn";
    net->exposed = true;
    net->callUserCallbacks(DUPLICATE_EVENT, nullptr);
    EXPECT_STREQ(CurrentAPIFuncName, "CopyNet_bn");
    CurrentAPIFuncName = nullptr;
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(SeenData, &SeenData);
}

}  // namespace
