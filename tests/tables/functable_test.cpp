// Function tables and the probability tables of 0/1 rows that stand for them.
#include <gtest/gtest.h>

#include <vector>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/functable.h"
#include "tables/pottable.h"

namespace {

class FuncTableTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;
    BndList_bn nodes;   // a parent of 3 states, then a child of 2

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        net = new Bnet_bn("functions", env);
        nodes.add(net->newNode("parent", 3));
        nodes.add(net->newNode("child", 2));
    }
    void TearDown() override {
        delete net;
        StartedLibraryTest::TearDown();
    }
};

TEST_F(FuncTableTest, FunctionTableToProbabilities) {
    const float u = UndefFloat_hv, im = ImpossFloat_hv;
    const int determin[3] = {1, -3, -4};
    std::vector<float> probs(6, 7.0f);
    MapDeterminToProbs(probs.data(), determin, nodes, false);
    EXPECT_EQ(probs, (std::vector<float>{0, 1, u, u, im, im}));
    MapDeterminToProbs(probs.data(), determin, nodes, true);
    EXPECT_EQ(probs, (std::vector<float>{0, 1, u, u, 0, 0}));

    // Other negative states (every state, bad) write the row of state 0.
    const int odd[3] = {-5, -6, 0};
    MapDeterminToProbs(probs.data(), odd, nodes, false);
    EXPECT_EQ(probs, (std::vector<float>{1, 0, 1, 0, 1, 0}));

    // A state past the child's count is refused rather than written outside the row.
    const int past[3] = {0, 2, 0};
    EXPECT_TRUE(Asserts([&] { MapDeterminToProbs(probs.data(), past, nodes, false); }));
    EXPECT_TRUE(Asserts([&] { MapDeterminToProbs(nullptr, determin, nodes, false); }));
    EXPECT_TRUE(Asserts([&] { MapDeterminToProbs(probs.data(), determin, BndList_bn(), false); }));
}

TEST_F(FuncTableTest, ProbabilitiesToFunctionTable) {
    const float u = UndefFloat_hv, im = ImpossFloat_hv;
    struct Case { std::vector<float> probs; bool mostProbable; bool result; std::vector<int> want; };
    const Case cases[] = {
        {{0, 1, 0.5f, 0.5f, 1, 0}, false, false, {1, 9, 9}},   // stops at the soft row
        {{0, 1, 0.5f, 0.5f, 1, 0}, true, true, {1, 0, 0}},
        {{0, 0, u, u, im, im}, false, true, {-4, -3, -4}},
        {{0, 0, u, 0.3f, 0.3f, im}, true, true, {-4, -3, -4}},   // markers decide at once
        {{0.2f, 0.8f, 0, 1, 1, 0}, false, false, {9, 9, 9}},
        {{0.2f, 0.8f, 0, 1, 1, 0}, true, true, {1, 1, 0}},
        {{0.4f, 0.4f, 0, 1.5f, 1, 0}, true, true, {0, 1, 0}},   // ties keep the first
        {{0, 1, -0.5f, 0.5f, 1, 0}, true, false, {1, 9, 9}},     // a stray negative value
    };
    for (const Case& c : cases) {
        std::vector<int> out(3, 9);
        EXPECT_EQ(MapProbsToDetermin(out.data(), c.probs.data(), nodes, c.mostProbable), c.result)
            << c.probs[2] << " " << c.mostProbable;
        EXPECT_EQ(out, c.want) << c.probs[2] << " " << c.mostProbable;
    }
    int out[3];
    EXPECT_TRUE(Asserts([&] { MapProbsToDetermin(out, nullptr, nodes, true); }));
}

TEST_F(FuncTableTest, TableFromFunctionTable) {
    const int determin[3] = {1, -3, -4};
    PotTable_bn t(nodes);
    t.fill(1);
    t.factor = 4;   // whatever scale the table had, the rows are true values
    ASSERT_EQ(t.makeFromDetermin(determin, nodes), nullptr);
    EXPECT_EQ(t.factor, 1);
    const float u = UndefFloat_hv;
    EXPECT_EQ(std::vector<float>(t.data, t.data + 6), (std::vector<float>{0, 1, u, u, 0, 0}));

    // Without memory the report is returned and nothing is written.
    BndList_bn big;
    big.add(net->newNode("wide", 300000));
    big.add(net->newNode("child2", 2));
    PotTable_bn b(big);
    double saved = MaxMemoryLimit;
    MaxMemoryLimit = (double)MemoryInUse_hv() + 1000000;
    std::vector<int> wide(300000, 0);
    rept_hv* r = b.makeFromDetermin(wide.data(), big);
    MaxMemoryLimit = saved;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2183);
    EXPECT_NE(Mesg(r).find("to make full 2 dimensional table"), std::string::npos) << Mesg(r);
    EXPECT_FALSE(b.isAllocated());
}

}  // namespace
