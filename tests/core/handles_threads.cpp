// Handles crossing threads: a net made on one thread and used, then deleted,
// on another in each concurrency mode; two threads editing and compiling
// one net at once where the mode serializes calls on it; a net deleted while
// another thread reads its beliefs under the serial lock; a thread that made
// nets cleaning up as it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "model/bnet.h"
#include "model/modelkinds.h"

namespace {

// A net A (2 states) -> B (2 states) with tables.
net_bn* SmallNet(const char* name) {
    net_bn* net = NewNet_bn(name, nullptr);
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* b = NewNode_bn("B", 2, net);
    AddLink_bn(a, b);
    const float pa[] = {0.4f, 0.6f};
    const float pb[] = {0.9f, 0.1f, 0.2f, 0.8f};
    SetNodeProbs_bn(a, nullptr, pa);
    SetNodeProbs_bn(b, nullptr, pb);
    return net;
}

class HandleThreadsTest : public ConcurrencyModeTest {};

// In every mode a net may move between threads that take turns: what one
// thread made, another compiles, queries and deletes; each thread's errors
// stay its own.
TEST_P(HandleThreadsTest, ANetMadeOnOneThreadIsUsedAndDeletedOnAnother) {
    net_bn* net = SmallNet("Moved");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    node_bn* b = GetNode_bn(net, "B");
    float belief = -1;
    int refused = 0, leftThere = -1;
    std::thread([&] {
        CompileNet_bn(net);
        EnterFinding_bn(GetNode_bn(net, "A"), 1);
        const float* bel = GetNodeBeliefs_bn(b);
        if (bel) belief = bel[1];
        EnterFinding_bn(GetNode_bn(net, "A"), 0);   // refused: contradicts the finding
        refused = LastErrorNumber();
        DeleteNet_bn(net);
        leftThere = LastErrorNumber();
        CleanupThreadEnding_hv(nullptr);
    }).join();
    EXPECT_NEAR(belief, 0.8f, 1e-6);
    EXPECT_EQ(refused, -3310);
    EXPECT_EQ(leftThere, -3310);
    EXPECT_EQ(LastErrorNumber(), 0) << "the other thread's errors stayed there";
    // The net went with the other thread's call.
    EXPECT_EQ(GetNodeName_bn(b), std::string("error"));
    EXPECT_EQ(LastErrorNumber(), -5144);
    EXPECT_EQ(GetNthNet_bn(0, env), nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllModes, HandleThreadsTest,
                         ::testing::Values("Serialize", "NormalBlocking", "CallerAssuresSafety", "SingleThread"));

// The modes that lock a net's calls: two threads may edit and compile one net
// at once.  Each call runs whole, so neither thread meets an internal fault
// and the net ends as both threads left it.  (What one thread reads between
// its calls may come from the other's changes, so only faults are counted
// while both run; a belief vector a call returns is not read meanwhile.)
class LockedModesTest : public HandleThreadsTest {};

TEST_P(LockedModesTest, TwoThreadsEditAndCompileOneNet) {
    net_bn* net = SmallNet("Shared");
    node_bn* a = GetNode_bn(net, "A");
    node_bn* b = GetNode_bn(net, "B");
    constexpr int kRounds = 60;
    std::atomic<int> bad{0};
    std::mutex whyMutex;
    std::string why;
    auto fault = [&](const std::string& what) {
        ++bad;
        std::lock_guard<std::mutex> lock(whyMutex);
        if (why.empty()) why = what;
    };
    auto faults = [&] {
        if (LatestNumber(XXX_ERR) != 0) fault(Mesg(LatestReport(XXX_ERR)));
        ClearErrors_hv(nullptr, 6);
    };
    // One thread adds a child of B, compiles, reads it and deletes it again.
    std::thread editor([&] {
        for (int r = 0; r < kRounds; ++r) {
            node_bn* c = NewNode_bn("C", 2, net);
            if (!c || AddLink_bn(b, c) != 0) {
                fault("no node C or no link: " + LastErrorMesg());
                ClearErrors_hv(nullptr, 6);
                continue;
            }
            const float pc[] = {0.5f, 0.5f, 0.25f, 0.75f};
            SetNodeProbs_bn(c, nullptr, pc);
            CompileNet_bn(net);
            GetNodeBeliefs_bn(c);   // may find the net uncompiled by the other thread meanwhile
            faults();
            DeleteNode_bn(c);
            if (LastErrorNumber() != 0) fault("editor: " + LastErrorMesg());
            faults();
        }
        CleanupThreadEnding_hv(nullptr);
    });
    // The other enters and retracts findings on A, compiles and reads B.
    std::thread reader([&] {
        for (int r = 0; r < kRounds; ++r) {
            EnterFinding_bn(a, r % 2);
            CompileNet_bn(net);
            GetNodeBeliefs_bn(b);
            if (GetNodeFinding_bn(a) != r % 2) fault("finding of A lost");
            RetractNodeFindings_bn(a);
            if (r % 10 == 0) UncompileNet_bn(net);
            faults();
        }
        CleanupThreadEnding_hv(nullptr);
    });
    editor.join();
    reader.join();
    EXPECT_EQ(bad.load(), 0) << why;
    EXPECT_EQ(LengthNodeList_bn(GetNetNodes2_bn(net, nullptr)), 2);
    EXPECT_EQ(GetNodeFinding_bn(a), -3);
    CompileNet_bn(net);
    EXPECT_NEAR(GetNodeBeliefs_bn(b)[1], 0.4f * 0.1f + 0.6f * 0.8f, 1e-5);
    EnterFinding_bn(a, 1);
    EXPECT_NEAR(GetNodeBeliefs_bn(b)[1], 0.8f, 1e-5);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    DeleteNet_bn(net);
}

INSTANTIATE_TEST_SUITE_P(LockingModes, LockedModesTest, ::testing::Values("Serialize", "NormalBlocking"));

// Copying nodes changes the net they go to as well as reading the net they
// come from: both nets are locked, in an order that lets two threads copy
// between the same nets in opposite directions while a third edits one.
TEST_P(LockedModesTest, CopiesBetweenTwoNetsInBothDirections) {
    net_bn* one = SmallNet("One");
    net_bn* two = SmallNet("Two");
    const nodelist_bn* fromOne = GetNetNodes2_bn(one, nullptr);
    const nodelist_bn* fromTwo = GetNetNodes2_bn(two, nullptr);
    nodelist_bn* listOne = DupNodeList_bn(fromOne);
    nodelist_bn* listTwo = DupNodeList_bn(fromTwo);
    constexpr int kRounds = 40;
    std::atomic<int> bad{0};
    auto copier = [&](nodelist_bn* from, net_bn* to) {
        for (int r = 0; r < kRounds; ++r) {
            nodelist_bn* copies = CopyNodes_bn(from, to, nullptr);
            if (!copies || LengthNodeList_bn(copies) != 2) ++bad;
            for (int i = 0; copies && i < 2; ++i) DeleteNode_bn(NthNode_bn(copies, 1 - i));
            DeleteNodeList_bn(copies);
            if (LastErrorNumber() != 0) ++bad;
            ClearErrors_hv(nullptr, 6);
        }
        CleanupThreadEnding_hv(nullptr);
    };
    std::thread forth(copier, listOne, two), back(copier, listTwo, one);
    std::thread editor([&] {
        for (int r = 0; r < kRounds; ++r) {
            node_bn* d = NewNode_bn("D", 2, two);
            if (!d) ++bad;
            DeleteNode_bn(d);
            ClearErrors_hv(nullptr, 6);
        }
        CleanupThreadEnding_hv(nullptr);
    });
    forth.join();
    back.join();
    editor.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(LengthNodeList_bn(GetNetNodes2_bn(one, nullptr)), 2);
    EXPECT_EQ(LengthNodeList_bn(GetNetNodes2_bn(two, nullptr)), 2);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    DeleteNodeList_bn(listOne);
    DeleteNodeList_bn(listTwo);
    DeleteNet_bn(one);
    DeleteNet_bn(two);
}

// Calls that return texts, on two nets in two threads at once: each text a
// thread reads is its own node's, whatever the other thread does meanwhile
// (a former text is kept with its node, not in one buffer of the process).
TEST_P(LockedModesTest, TextsReturnedOnTwoNetsInTwoThreads) {
    constexpr int kRounds = 400;
    std::atomic<int> wrong{0}, errors{0};
    auto worker = [&](int id) {
        net_bn* net = SmallNet(id == 0 ? "Left" : "Right");
        SetNetNumUndos_bn(net, 0, -1, nullptr);
        node_bn* b = GetNode_bn(net, "B");
        const std::string name = id == 0 ? "Left" : "Right";
        std::string delay = "", persist = "";
        for (int r = 0; r < kRounds; ++r) {
            const std::string d = std::to_string(id * 100000 + r + 1);
            const char* was = SetNodeInputDelay_bn(b, 0, 0, d.c_str());
            if (r > 0 && (!was || delay != was)) ++wrong;
            const std::string wasText = was ? was : d;
            // Passed straight back in: the former delay is read before it goes.
            const char* back = SetNodeInputDelay_bn(b, 0, 0, was ? was : d.c_str());
            if (!back || d != back) ++wrong;
            delay = wasText;
            const std::string p = std::to_string(id * 100000 + r + 2);
            const char* former = SetNodePersistence_bn(b, 0, p.c_str());
            if (r > 0 && (!former || persist != former)) ++wrong;
            persist = p;
            if (name != GetNetName_bn(net) || std::string("B") != GetNodeName_bn(b)) ++wrong;
            if (LastErrorNumber() != 0) ++errors;
            ClearErrors_hv(nullptr, 6);
        }
        DeleteNet_bn(net);
        CleanupThreadEnding_hv(nullptr);
    };
    std::thread left(worker, 0), right(worker, 1);
    left.join();
    right.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(errors.load(), 0);
}

// A call that waits for a net's lock while another thread deletes the net
// gets the lock after the net is gone and refuses the net, instead of
// locking a destroyed mutex.  The deleting thread's listener starts the
// other thread's call while the deletion holds the lock.
struct WaitingCall {
    net_bn* net = nullptr;
    std::atomic<bool> go{false};
    std::atomic<bool> started{false};
};
int StartTheWaitingCall(const void*, int event, void* data, void*) {
    if (event != REMOVE_EVENT) return 0;
    WaitingCall& w = *static_cast<WaitingCall*>(data);
    w.go = true;
    while (!w.started.load()) std::this_thread::yield();
    // The other thread is now on its way into the lock this deletion holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}

TEST_P(LockedModesTest, ACallWaitingForANetThatIsDeletedIsRefused) {
#if defined(__SANITIZE_THREAD__)
    // With a lock per net the call reads the handle to find the lock before
    // it waits, unordered with the deletion's writes: the host's fault by
    // the rules, so ThreadSanitizer is right to name it.  The serial lock
    // reads nothing first.
    if (std::string(GetParam()) == "NormalBlocking") GTEST_SKIP() << "the handle is read before the lock";
#endif
    for (int round = 0; round < 5; ++round) {
        WaitingCall w;
        w.net = SmallNet("Doomed");
        AddNetListener_bn(w.net, StartTheWaitingCall, &w, -1);
        std::string name;
        int error = 0;
        std::thread waiter([&] {
            while (!w.go.load()) std::this_thread::yield();
            // The handle is looked at while the net still stands; the call
            // then waits for the lock the deletion holds.
            w.started = true;
            const char* got = GetNetName_bn(w.net);
            name = got ? got : "<null>";
            error = LastErrorNumber();
            ClearErrors_hv(nullptr, 6);
            CleanupThreadEnding_hv(nullptr);
        });
        DeleteNet_bn(w.net);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        waiter.join();
        // The call reached the lock after the deletion began, so it runs
        // after the net is gone: refused, never answered from a dying net.
        EXPECT_EQ(name, "error");
        EXPECT_EQ(error, -5143);
        EXPECT_FALSE(IsLiveModelObject_hv(w.net));
        ClearErrors_hv(nullptr, 6);
    }
}

// Under the serial lock a net may be deleted while another thread reads its
// beliefs: every read either sees the whole net or is refused as deleted.
class SerializedTest : public HandleThreadsTest {};

TEST_P(SerializedTest, ANetDeletedWhileAnotherThreadReadsBeliefs) {
    net_bn* net = SmallNet("Doomed");
    node_bn* b = GetNode_bn(net, "B");
    CompileNet_bn(net);
    std::atomic<int> reads{0}, wrong{0}, refusedWith{0};
    std::thread reader([&] {
        for (;;) {
            // The beliefs are brought up to date under the lock; the vector
            // itself is not read here, since the net may go right after.
            GetNodeBeliefs_bn(b);
            int error = LastErrorNumber();
            if (error == 0 && GetNodeNumberStates_bn(b) != 2) {
                error = LastErrorNumber();
                if (error == 0) ++wrong;
            }
            ClearErrors_hv(nullptr, 6);
            if (error != 0) {
                refusedWith = error;
                break;
            }
            ++reads;
        }
        CleanupThreadEnding_hv(nullptr);
    });
    while (reads.load() < 20) std::this_thread::yield();
    DeleteNet_bn(net);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(refusedWith.load(), -5144);
}

INSTANTIATE_TEST_SUITE_P(Serial, SerializedTest, ::testing::Values("Serialize"));

// A thread that made nets and cleans up as it ends takes only its errors
// with it: the nets stay, for any thread to use and delete.
class ThreadEndingTest : public StartedLibraryTest {};

TEST_F(ThreadEndingTest, AThreadThatMadeNetsCleansUpOnlyItsErrors) {
    net_bn* made[3] = {};
    node_bn* extra = nullptr;
    bool hadErrors = false, cleared = false;
    report_hv* mine = NewError_hv(env, 7, 5, "the main thread's");
    std::thread([&] {
        for (int i = 0; i < 3; ++i) made[i] = SmallNet(("Left" + std::to_string(i)).c_str());
        extra = NewNode_bn("C", 2, made[0]);
        EnterFinding_bn(GetNode_bn(made[1], "A"), 0);
        EnterFinding_bn(GetNode_bn(made[1], "A"), 1);   // refused
        hadErrors = LastErrorNumber() == -3310;
        CleanupThreadEnding_hv(nullptr);
        cleared = Errs_TLS == nullptr;
    }).join();
    EXPECT_TRUE(hadErrors);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(GetError_hv(env, 1, nullptr), mine);
    EXPECT_EQ(GetError_hv(env, 1, mine), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GetNetName_bn(made[i]), "Left" + std::to_string(i));
    EXPECT_EQ(GetNodeFinding_bn(GetNode_bn(made[1], "A")), 0);
    EXPECT_STREQ(GetNodeName_bn(extra), "C");
    ClearError_hv(mine);
    for (net_bn* n : made) DeleteNet_bn(n);
    EXPECT_EQ(GetNthNet_bn(0, env), nullptr);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

}  // namespace
