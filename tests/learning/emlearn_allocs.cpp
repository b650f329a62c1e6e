// Heap allocations per case of an EM step and of a likelihood-score pass.
// This file is a test program of its own: it replaces the global operator
// new to count every allocation, which must not touch the other tests.
//
// A pass over 2n cases is set against a pass over n of them (the first n
// the same), each after a first pass over the same cases that makes the
// scratch arrays, so that what is counted is what each further case costs.
// The learners' own work, entering each case's findings included, must cost
// nothing per case: an EM step and a score pass allocate per case exactly
// what one belief update from fresh clique tables allocates by itself
// (measured in the same way alongside).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "learning/iterative_fixture.h"
#include "inference/junctree.h"
#include "learning/em.h"
#include "support/replaced_new.h"

namespace {

std::atomic<long long> allocations{0};

}  // namespace

void* TestAllocate(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return HeapAllocate(n);
}

namespace {

// Five nodes with a loop (A to B and C, both to D, D to E), so that the
// junction tree has several cliques and a separator of two; about a fifth
// of the values left out.
class EMAllocationTest : public IterativeTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *E = nullptr;
    void SetUp() override {
        IterativeTest::SetUp();
        if (HasFatalFailure()) return;
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1,b2");
        C = Node("C", "c0,c1");
        D = Node("D", "d0,d1");
        E = Node("E", "e0,e1,e2");
        Link(A, B);
        Link(A, C);
        Link(B, D);
        Link(C, D);
        Link(D, E);
        SetCPT(A, {0.3f, 0.7f}, 1);
        SetCPT(B, {0.2f, 0.5f, 0.3f, 0.6f, 0.1f, 0.3f}, 1);
        SetCPT(C, {0.9f, 0.1f, 0.4f, 0.6f}, 1);
        SetCPT(D, {0.5f, 0.5f, 0.1f, 0.9f, 0.7f, 0.3f, 0.2f, 0.8f, 0.6f, 0.4f, 0.35f, 0.65f}, 1);
        SetCPT(E, {0.1f, 0.2f, 0.7f, 0.5f, 0.25f, 0.25f}, 1);
        SetNetAutoUpdate_bn(net, 0);
        net->undoer.setNumUndos(0, 0);
        CompileNet_bn(net);
    }
    // `n` cases drawn from a fixed sequence (the same first cases whatever n).
    static std::string CaseText(int n) {
        const char* names[5][3] = {{"a0", "a1", ""}, {"b0", "b1", "b2"}, {"c0", "c1", ""},
                                   {"d0", "d1", ""}, {"e0", "e1", "e2"}};
        const int states[5] = {2, 3, 2, 2, 3};
        std::string text = "A B C D E\n";
        uint64_t x = 0x2545F4914F6CDD1Dull;
        for (int i = 0; i < n; ++i) {
            for (int v = 0; v < 5; ++v) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                text += v ? " " : "";
                text += (x >> 40) % 5 == 0 ? "*" : names[v][(x >> 20) % (uint64_t)states[v]];
            }
            text += "\n";
        }
        return text;
    }
    // The allocations of `pass` run once more after a first run.
    template <class Pass>
    static long long AllocationsOf(Pass pass) {
        pass();
        const long long before = allocations.load();
        pass();
        return allocations.load() - before;
    }
};

TEST_F(EMAllocationTest, NoAllocationPerCase) {
    const int n = 300;
    BndList_bn all = net->nodes;
    WorkingData& few = DataOf(all, CaseText(n));
    WorkingData& more = DataOf(all, CaseText(2 * n));
    ASSERT_EQ(few.numCases(), n);
    ASSERT_EQ(more.numCases(), 2 * n);

    // What updating beliefs from fresh clique tables costs by itself, once
    // per case.
    auto updating = [&](WorkingData& data) {
        data.caseAt(0)->applyToFindings();
        return AllocationsOf([&] {
            for (int c = 0; c < data.numCases(); ++c) {
                net->invalidateJuncTablesInit();
                (void)UpdateBeliefs(net, 0, false, true);
            }
        });
    };
    const long long perUpdate = updating(more) - updating(few);

    EMAlgo em(all, all);
    auto step = [&](WorkingData& data) {
        em.data = &data;
        return AllocationsOf([&] { em.doEMStep_(); });
    };
    auto score = [&](WorkingData& data) {
        return AllocationsOf([&] { (void)CalcMeanNegLogLikeli(data, *net, nullptr); });
    };
    const long long perStep = step(more) - step(few);
    const long long perScore = score(more) - score(few);
    RecordProperty("belief_update_allocations_per_case", std::to_string((double)perUpdate / n));
    // Updating beliefs itself keeps its buffers between calls.
    EXPECT_EQ(perUpdate, 0) << "a belief update allocates " << (double)perUpdate / n << " per case";
    EXPECT_EQ(perStep, perUpdate) << "an EM step allocates " << (double)(perStep - perUpdate) / n
                                  << " per case of its own";
    EXPECT_EQ(perScore, perUpdate) << "a score pass allocates " << (double)(perScore - perUpdate) / n
                                   << " per case of its own";
}

}  // namespace
