// Resolving a decision into its utility node when memory runs out.  This
// file is a test program of its own: it replaces the global operator new so
// that one allocation of a chosen size fails, which must not touch the other
// tests.
//
// The decision's tables (the best utility and the policy for each
// configuration of its parents) are the only blocks of their size that the
// absorption makes; each of them failing in turn must end in the library's
// own out-of-memory report, with the net left as it was so that a second
// try with memory to spare solves it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "inference/infer_fixture.h"
#include "jovira.h"
#include "support/replaced_new.h"

namespace {

// The size of the allocations counted, and how many of them still pass
// before one fails (negative: none fails).
std::atomic<std::size_t> watchedSize{0};
std::atomic<long long> watchedLeft{-1};

}  // namespace

void* TestAllocate(std::size_t n) {
    if (n == watchedSize.load(std::memory_order_relaxed) && watchedLeft.load(std::memory_order_relaxed) >= 0 &&
        watchedLeft.fetch_sub(1, std::memory_order_relaxed) == 0)
        throw std::bad_alloc();
    return HeapAllocate(n);
}

namespace {

class AbsorbAllocationTest : public InferTest {};

// X with 1009 states (a size no other block of the absorption shares), D
// seeing X, U(D, X).  The k-th block of 1009 ints or floats fails: the
// absorption runs first on a private copy of the net and then on the net
// itself, each taking two work vectors (-2141) and then the two tables D
// and U take over (-2302); the ninth block and later pass.
TEST_F(AbsorbAllocationTest, EachDecisionTableRunningOutOfMemoryIsReported) {
    constexpr int kStates = 1009;
    watchedSize = sizeof(float) * kStates;
    static_assert(sizeof(float) == sizeof(int));
    const int expected[] = {-2141, -2141, -2302, -2302, -2141, -2141, -2302, -2302};
    constexpr int kFailing = (int)(sizeof expected / sizeof expected[0]);
    for (int k = 0; k <= kFailing; ++k) {
        SCOPED_TRACE(k);
        delete net;
        net = new Bnet_bn("A", env);
        Bnode_bn* x = Node("X", kStates);
        Bnode_bn* d = Node("D", 2, DECISION_NODE);
        Bnode_bn* u = Node("U", 0, UTILITY_NODE);
        Link(x, d);
        Link(d, u);
        Link(x, u);
        CPT(x, std::vector<float>(kStates, 1.0f / kStates));
        // U(d, x): d0 is worth x % 7, d1 worth 3; the best choice is d0
        // where x % 7 >= 3 (the lowest state on ties).
        float* util = new float[2 * kStates];
        for (int s = 0; s < kStates; ++s) {
            util[s] = (float)(s % 7);
            util[kStates + s] = 3;
        }
        u->rel.setRealTable(util);
        ClearErrors_hv(env, XXX_ERR);

        nodelist_bn* list = NewNodeList2_bn(0, net);
        AddNodeToList_bn(d, list, -10);
        watchedLeft = k;
        AbsorbNodes_bn(list);
        watchedLeft = -1;
        if (k < kFailing) {
            ASSERT_EQ(LastErrorNumber(), expected[k]) << LastErrorMesg();
            EXPECT_NE(LastErrorMesg().find("for decision table of"), std::string::npos) << LastErrorMesg();
            EXPECT_EQ(LatestNumber(XXX_ERR), 0);
            // Nothing of D or U changed: the tables were not yet taken over.
            EXPECT_EQ(u->preds.num(), 2);
            EXPECT_EQ(d->rel.determin, nullptr);
            ASSERT_NE(u->rel.determinv, nullptr);
            EXPECT_EQ(u->rel.determinv[kStates + 5], 3);
            ClearErrors_hv(env, XXX_ERR);
            // A failed absorption leaves the host's list as it was: D again.
            ASSERT_EQ(LengthNodeList_bn(list), 1);
            AbsorbNodes_bn(list);
        }
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ASSERT_NE(d->rel.determin, nullptr);
        ASSERT_NE(u->rel.determinv, nullptr);
        for (int s = 0; s < kStates; ++s) {
            const int best = s % 7 >= 3 ? 0 : 1;
            ASSERT_EQ(d->rel.determin[s], best) << s;
            ASSERT_EQ(u->rel.determinv[s], (float)(best == 0 ? s % 7 : 3)) << s;
        }
        DeleteNodeList_bn(list);
    }
}

}  // namespace
