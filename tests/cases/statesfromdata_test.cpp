// The states a node gets from the values of a case file: a state index
// (#k) makes the node's k + 1 states in one step, up to the most its tables
// and per-state vectors can take under the memory limit; past that the
// value is refused at once (error -2084) and nothing is made.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cases/casefile.h"
#include "core/memory.h"
#include "learning/nodesfromcases.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "textio/stream.h"

namespace {

class StatesFromDataTest : public MemoryLimitNetTest {
protected:
    StatesFromDataTest() : MemoryLimitNetTest("FromData") {}
    std::unique_ptr<FileSpec_hv> Mem(const std::string& text) {
        auto s = std::make_unique<FileSpec_hv>(MemoryStreamTag_hv{}, NewCopy("data.cas"), env, nullptr);
        char* block = (char*)xmalloc_hv((long long)text.size() + 2);
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = block[text.size() + 1] = 0;
        s->setOwnedContents(block, (int64_t)text.size());
        return s;
    }
    Bnode_bn* Named(const char* name) { return GetNodeNamed_bn(name, net); }
};

// The fuzzer's input: a file of 42 bytes whose #38888888 asked for a node of
// 38.9 million states, made one by one for a minute and 1.5 GB.  Under the
// fuzzer's memory limit it is refused at once.
TEST_F(StatesFromDataTest, HugeStateIndexRefusedAtOnce) {
    MaxMemoryLimit = 256.0 * 1024 * 1024;
    auto s = Mem("ID.wm,N,X\n0,,Y\n0,0,#38888888,#38888\"q r\"\n");
    const auto t0 = std::chrono::steady_clock::now();
    (void)AddNodesFromCaseFile_bn(*net, *s, -1, 0, false, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Bnode_bn* X = Named("X");
    ASSERT_NE(X, nullptr);
    EXPECT_LT(X->getNumStates(), 10);
    rept_hv* r = LatestReport(ERROR_ERR, -2084);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(Mesg(r).find("memory limit"), std::string::npos) << Mesg(r);
    EXPECT_LT(seconds, 5.0);
}

// The limit follows the memory left: about a megabyte gives a node with no
// relatives some thousands of states (each takes a table entry and the
// per-state vectors), a parent of 100 states shrinks that a hundredfold, and
// a count within it is made in one step.
TEST_F(StatesFromDataTest, LimitFollowsTheMemoryLeft) {
    LowMemoryLimit();
    struct Case {
        const char* value;
        int states;   // 0: refused
    } cases[] = {{"#99", 100}, {"#9999", 10000}, {"#49999", 0}, {"#2000000000", 0}, {"#-3", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ClearErrors_ihv(*env, XXX_ERR, false);
        Bnode_bn* K = net->newNode("K", 0);
        auto s = Mem(std::string("K\n") + c.value + "\n");
        (void)AddNodesFromCaseFile_bn(*net, *s, -1, 0, false, nullptr);
        if (c.states) {
            EXPECT_EQ(K->getNumStates(), c.states);
            EXPECT_EQ(LatestReport(ERROR_ERR, -2084), nullptr) << Mesg(LastError());
        } else {
            EXPECT_LT(K->getNumStates(), 2);
            EXPECT_NE(LatestReport(ERROR_ERR, -2084), nullptr);
        }
        DeleteNode_bn(K);
    }
    // A parent of 100 states: each state of the node now takes 100 entries.
    Bnode_bn* P = net->newNode("P", 100);
    Bnode_bn* K = net->newNode("K", 0);
    ASSERT_EQ(AddLink_bn(P, K), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    auto s = Mem("K\n#9999\n");
    (void)AddNodesFromCaseFile_bn(*net, *s, -1, 0, false, nullptr);
    EXPECT_LT(K->getNumStates(), 2);
    EXPECT_NE(LatestReport(ERROR_ERR, -2084), nullptr);
}

}  // namespace
