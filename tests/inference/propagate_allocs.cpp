// Belief updates whose allocations fail part way.  This file is a test
// program of its own: it replaces the global operator new so that the n-th
// allocation from a given point on fails, which must not touch the other
// tests.
//
// An update may fail when memory runs out, but the net must not keep the
// half-passed messages: the next update, with memory to spare, gives the
// enumeration's beliefs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "inference/random_net.h"
#include "support/replaced_new.h"

namespace {

// Allocations left before one fails (negative: none fails).
std::atomic<long long> allocationsLeft{-1};

}  // namespace

void* TestAllocate(std::size_t n) {
    if (allocationsLeft.load(std::memory_order_relaxed) >= 0 &&
        allocationsLeft.fetch_sub(1, std::memory_order_relaxed) == 0)
        throw std::bad_alloc();
    return HeapAllocate(n);
}

namespace {

class PropagateAllocationTest : public RandomNetTest {
protected:
    // A chain of n three-state nodes with random tables.
    RandomNet Chain(std::mt19937& draws, int n) {
        RandomNet rn;
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        for (int i = 0; i < n; ++i) {
            rn.nodes.push_back(Node(("C" + std::to_string(i)).c_str(), 3));
            rn.parents.emplace_back();
            if (i > 0) {
                rn.parents.back().push_back(i - 1);
                Link(rn.nodes[(size_t)i - 1], rn.nodes.back());
            }
            std::vector<float> t;
            for (int row = 0; row < (i > 0 ? 3 : 1); ++row) {
                const float a = u(draws), b = u(draws), c = u(draws);
                for (float v : {a, b, c}) t.push_back(v / (a + b + c));
            }
            CPT(rn.nodes.back(), t);
        }
        return rn;
    }
};

// Random nets, compiled afresh each time: the first update after a few
// findings fails at its n-th allocation, for n from 0 until one passes;
// after each, an update with memory to spare must match the enumeration.
TEST_F(PropagateAllocationTest, AnUpdateStoppedByMemoryLeavesNoHalfPassedMessages) {
    std::mt19937 rng(1201);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        for (long long failAt = 0;; ++failAt) {
            SCOPED_TRACE(failAt);
            delete net;
            net = new Bnet_bn("A", env);
            std::mt19937 draws(rng());
            // Odd trials: a chain, whose cliques all take a node table (so
            // that none is left at ones to be written at the end).
            RandomNet rn = trial % 2 ? Chain(draws, 6) : Make(draws, 0, 20000, 10);
            net->autoupdate = false;
            rept_hv* r = CompileNetCliq(net, false, false, false, false);
            ASSERT_FALSE(r && r->severity >= ERROR_ERR) << r->mesg;
            const size_t count = rn.nodes.size();
            std::vector<int> state(count, -1);
            std::vector<std::vector<float>> lik(count);
            for (int f = 0; f < 2; ++f) {
                const size_t i = draws() % count;
                state[i] = (int)(draws() % (unsigned)rn.nodes[i]->getNumStates());
                Finding(rn.nodes[i], state[i]);
            }
            // The update fails with an error, or throws as the library's
            // entry points catch it.
            allocationsLeft = failAt;
            try {
                (void)UpdateBeliefs(net, -1, false, false);
            } catch (const std::bad_alloc&) {
            }
            const bool hit = allocationsLeft.load() < 0;
            allocationsLeft = -1;
            ClearErrors_ihv(*env, XXX_ERR, false);
            rept_hv* again = UpdateBeliefs(net, -1, false, false);
            ASSERT_TRUE(again == nullptr || again == NoReq_rept_hv || again->severity < ERROR_ERR) << again->mesg;
            std::vector<std::vector<double>> marg;
            const double pe = Enumerate(rn, state, lik, marg);
            EXPECT_NEAR(net->probFindings / pe, 1, 1e-4);
            for (size_t j = 0; j < count; ++j) {
                ASSERT_NE(rn.nodes[j]->beliefs, nullptr) << "node " << j;
                for (int s = 0; s < rn.nodes[j]->getNumStates(); ++s)
                    ASSERT_NEAR(rn.nodes[j]->beliefs[s], marg[j][(size_t)s], 2e-5) << "node " << j;
            }
            if (!hit) break;
        }
    }
}

}  // namespace
