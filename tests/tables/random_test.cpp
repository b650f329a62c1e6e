// Random tables and drawing a cell of a table in proportion to its entries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/net_fixture.h"
#include "foundation/random.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

// Each test gets a net with A (2 states) and B (3 states), so a table over both has 6 cells, with
// B running fastest: cell = a * 3 + b. The generator is made anew with the same seed for each
// test, which keeps the drawn numbers the same from run to run.
class RandomTableTest : public NetTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr;
    RandGen_hv* gen = nullptr;

    RandomTableTest() : NetTest("chance") {}
    void SetUp() override {
        NetTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, not this one; without the
        // check the lines below would go on to use net.
        if (HasFatalFailure()) return;
        A = net->newNode("A", 2);
        B = net->newNode("B", 3);
        gen = NewRandGen("12345", env, false);
        ASSERT_NE(gen, nullptr);
    }
    void TearDown() override {
        DeleteRandGen(gen);
        NetTest::TearDown();
    }
    // Copies the stored floats without applying the factor, so a result can be compared after the
    // table has changed.
    static std::vector<float> Entries(const PotTable0_bn& t) { return std::vector<float>(t.data, t.data + t.numEntries); }
    // Every row a probability vector: finite, non-negative, summing to 1.
    static void ExpectRowsAreDistributions(const PotTable0_bn& t, const char* what) {
        const int len = t.rowLength();
        // Six entries with a row length of 3 give rows 0 and 1; a table over B alone is a single
        // row.
        for (int r = 0; r < t.numEntries / len; ++r) {
            double sum = 0;
            for (int k = 0; k < len; ++k) {
                const float e = t.data[r * len + k];
                EXPECT_TRUE(std::isfinite(e) && e >= 0) << what << " row " << r << " entry " << e;
                sum += e;
            }
            // The entries are floats, so their sum may miss 1 by rounding; the tolerance allows
            // for that.
            EXPECT_NEAR(sum, 1.0, 1e-6) << what << " row " << r;
        }
    }
};

TEST_F(RandomTableTest, UniformRowsSumToOneWithFactorOneAndRepeatWithTheSeed) {
    PotTable_bn t(List({A, B}));
    t.allocateOrThrow();
    // Start from rows that sum to 1.5 and a factor other than 1, so the checks pass only if the
    // call replaces the entries and resets the factor.
    t.fill(0.5f);
    t.factor = 2;
    t.randomizeProbVecs(UNIFORM_RANDOMIZE, 0, *gen);
    EXPECT_EQ(t.factor, 1.0);
    ExpectRowsAreDistributions(t, "uniform");
    std::vector<float> first = Entries(t);
    // Equal entries would also sum to 1; this shows that the row was really drawn.
    EXPECT_NE(first[0], first[1]);

    // gen has already moved on, so repeating the numbers takes a new generator with the same seed.
    // u is neither filled nor given a factor, so the exact match also shows that earlier contents
    // have no influence.
    RandGen_hv* again = NewRandGen("12345", env, false);
    PotTable_bn u(List({A, B}));
    u.allocateOrThrow();
    u.randomizeProbVecs(UNIFORM_RANDOMIZE, 0, *again);
    DeleteRandGen(again);
    EXPECT_EQ(Entries(u), first);
}

// Every method gives distributions, including with parameters a host could
// pass by mistake: they must neither hang nor give negative or NaN entries.
TEST_F(RandomTableTest, EveryMethodGivesDistributionsEvenWithWildParameters) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        RandomizeMethodEN method;
        double parameter;
    } cases[] = {
        {DIFFUSE_RANDOMIZE, 0.2}, {DIFFUSE_RANDOMIZE, -5},   {DIFFUSE_RANDOMIZE, 7},    {DIFFUSE_RANDOMIZE, nan},
        {SHARP_RANDOMIZE, 3},     {SHARP_RANDOMIZE, 1e9},    {SHARP_RANDOMIZE, -4},     {SHARP_RANDOMIZE, nan},
        {QUALITATIVE_RANDOMIZE, 4}, {QUALITATIVE_RANDOMIZE, 1e300}, {QUALITATIVE_RANDOMIZE, -1},
        {QUALITATIVE_RANDOMIZE, 0},
    };
    for (const Case& c : cases) {
        PotTable_bn t(List({A, B}));
        t.allocateOrThrow();
        // A factor of 3 beforehand means the 1.0 checked below must come from the call.
        t.factor = 3;
        t.randomizeProbVecs(c.method, c.parameter, *gen);
        EXPECT_EQ(t.factor, 1.0);
        std::string what = "method " + std::to_string(c.method) + " parameter " + std::to_string(c.parameter);
        ExpectRowsAreDistributions(t, what.c_str());
    }
    // Diffuse with floor 1 is uniform.
    PotTable_bn t(List({B}));
    t.allocateOrThrow();
    t.randomizeProbVecs(DIFFUSE_RANDOMIZE, 1, *gen);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(t.data[k], 1.0f / 3);
}

// An unknown method changes nothing at all: the entries keep their true
// values, so the factor must stay too.
TEST_F(RandomTableTest, UnknownMethodChangesNothing) {
    PotTable_bn t(List({A, B}));
    t.allocateOrThrow();
    // Eighths are exact in a float, and the rows sum to 6/8 and 15/8, so any normalizing would
    // show up as a changed entry.
    for (int i = 0; i < 6; ++i) t.data[i] = (float)(i + 1) / 8;
    t.factor = 2;
    std::vector<float> before = Entries(t);
    for (int m : {-1, 4, 99}) {
        t.randomizeProbVecs((RandomizeMethodEN)m, 1, *gen);
        EXPECT_EQ(Entries(t), before) << m;
        EXPECT_EQ(t.factor, 2.0) << m;
    }
}

// Without allocateOrThrow the table has nodes but no entries. Both calls must stop at their
// isAllocated() check, whose text FailureText returns.
TEST_F(RandomTableTest, UnallocatedTablesAreInternalFailures) {
    PotTable_bn t(List({A, B}));
    EXPECT_NE(FailureText([&] { t.randomizeProbVecs(UNIFORM_RANDOMIZE, 0, *gen); }).find("isAllocated()"),
              std::string::npos);
    EXPECT_NE(FailureText([&] { t.drawRandomlyFrom(t.nodes, 0.5, nullptr); }).find("isAllocated()"),
              std::string::npos);
}

// The running sum counts the factor, and a sum equal to the target is enough. With factor 2 and
// target 0.6 the sums are 0.25, 0.5 and 1.0, giving cell 2; the stored values alone add up to only
// 0.5. Target 0 is reached at once, so cell 0 is drawn even when its entry is 0.
TEST_F(RandomTableTest, DrawFindsTheCellWhereTheRunningSumReachesTheTarget) {
    struct Case {
        double factor;
        float stored[3];
        double target;
        int cell;
    } cases[] = {
        {1, {0.25f, 0.25f, 0.5f}, 0.3, 1},   {1, {0.25f, 0.25f, 0.5f}, 0, 0},
        {1, {0.25f, 0.25f, 0.5f}, 0.5, 1},   {1, {0.25f, 0.25f, 0.5f}, 0.999, 2},
        {2, {0.125f, 0.125f, 0.25f}, 0.3, 1}, {2, {0.125f, 0.125f, 0.25f}, 0.6, 2},
        {1, {0.0f, 0.0f, 1.0f}, 0, 0},
    };
    for (const Case& c : cases) {
        PotTable_bn t(List({B}));
        t.allocateOrThrow();
        for (int k = 0; k < 3; ++k) t.data[k] = c.stored[k];
        t.factor = c.factor;
        // -7 is no cell index, so the check below fails if position isn't written.
        int position = -7;
        EXPECT_EQ(t.drawRandomlyFrom(t.nodes, c.target, &position), c.cell) << c.target << " factor " << c.factor;
        EXPECT_EQ(position, c.cell);
    }
}

TEST_F(RandomTableTest, DrawOverASliceHoldsTheOtherNodesAtTheirScratchStates) {
    PotTable_bn t(List({A, B}));
    t.allocateOrThrow();
    // The row for A = 0 is 0.5, 0.5, 0 and the row for A = 1 is 0.1, 0.1, 0.8, so one target gives
    // different cells in the two slices.
    const float e[6] = {0.5f, 0.5f, 0, 0.1f, 0.1f, 0.8f};
    for (int i = 0; i < 6; ++i) t.data[i] = e[i];
    // With A at 1 the sums are 0.1 and then 0.2, which passes 0.15 at B = 1; with A at 0 the first
    // 0.5 already does.
    A->state39 = 1;
    EXPECT_EQ(t.drawRandomlyFrom(List({B}), 0.15, nullptr), 1);
    A->state39 = 0;
    EXPECT_EQ(t.drawRandomlyFrom(List({B}), 0.15, nullptr), 0);
    // Over the whole table the cell index counts A too.
    int position = -1;
    // The sums run 0.5, 1.0, 1.0, 1.1, so 1.05 is reached at cell 3, which is A = 1, B = 0. The
    // whole table sums to 2, so a target above 1 is valid here.
    EXPECT_EQ(t.drawRandomlyFrom(t.nodes, 1.05, &position), 3);
    EXPECT_EQ(position, 3);
}

TEST_F(RandomTableTest, TargetsNeverReachedAreInternalFailures) {
    PotTable_bn t(List({B}));
    t.allocateOrThrow();
    t.data[0] = 0.25f, t.data[1] = 0.25f, t.data[2] = 0.5f;
    // The entries sum to 1, below 1.5 and infinity, and a comparison with NaN is false for any
    // sum; so no cell is found and the index check fails.
    for (double target : {1.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_NE(FailureText([&] { t.drawRandomlyFrom(t.nodes, target, nullptr); }).find("index >= 0"),
                  std::string::npos)
            << target;
}

// A table over no nodes still has one cell, and its entry 1 reaches the target 0.7.
TEST_F(RandomTableTest, ATableWithoutNodesDrawsCellZero) {
    PotTable_bn t(EmptyBNodes);
    t.allocateOrThrow();
    t.data[0] = 1;
    int position = -1;
    EXPECT_EQ(t.drawRandomlyFrom(EmptyBNodes, 0.7, &position), 0);
    EXPECT_EQ(position, 0);
}

}  // namespace
