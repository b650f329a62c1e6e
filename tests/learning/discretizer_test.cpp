// The discretizer's level makers: equal-frequency thresholds (with their
// rounding to short decimals and states of their own for heavy values),
// distinct values, equal-width thresholds, thresholds from a belief, and the
// bounds on what it stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "model/discretizer.h"
#include "support/library_fixture.h"
#include "tables/variable.h"

namespace {

// Feeds values to a Discretizer, has one of its makers build levels, and compares the array it
// gives up with thresholds known beforehand. The helpers carry the usual path: FromData fills and
// configures a fresh discretizer and runs the equal-frequency maker, then Levels takes the result
// out. Taking levels empties the discretizer of them but keeps its entries, so a test must call a
// maker again before it asks for levels again. Tests of compacting, counting and failed checks
// work on the object directly.
class DiscretizerTest : public StartedLibraryTest {
protected:
    Varbl_bn var{"x", CONTINUOUS_VAR, 0};

    // Takes the levels away from the discretizer, so a second call without a new make finds none.
    // The array belongs to the caller and is freed here; a null array comes with a count of 0 and
    // yields an empty vector.
    std::vector<double> Levels(Discretizer& d) {
        // Starts at -1 so that a count left unset is not taken for a real one; the clamp below
        // then gives an empty vector.
        int n = -1;
        double* lv = d.giveLevels(&n);
        std::vector<double> out(lv, lv + (n > 0 ? n : 0));
        delete[] lv;
        return out;
    }
    std::vector<double> FromData(const std::vector<double>& values, int states, double leeway,
                                 const std::vector<double>& ends = {}) {
        Discretizer d(var);
        for (double x : values) d.addEntry(x);
        for (double x : ends) d.addIntervalEnd(x);
        d.setDesiredNumStates(states);
        d.setLeeway(leeway);
        d.makeLevelsFromData();
        // Checked before Levels, since giving the levels away moves the status on.
        EXPECT_EQ(d.status, Discretizer::DATA_LEVELS);
        return Levels(d);
    }
    // Both ends are included, and each whole number is divided by scale: Range(1, 100, 100) runs
    // from 0.01 to 1 in 100 values.
    static std::vector<double> Range(int from, int to, double scale = 1) {
        std::vector<double> v;
        for (int i = from; i <= to; ++i) v.push_back(i / scale);
        return v;
    }
};

struct FromDataCase {
    const char* what;
    std::vector<double> values;
    int states;
    double leeway;
    std::vector<double> ends;
    // One more entry than there are states. A threshold that appears twice marks a state of zero
    // width, which holds a single value.
    std::vector<double> levels;
};

TEST_F(DiscretizerTest, EqualFrequencyLevels) {
    std::vector<double> zerosThenTen(90, 0.0);
    for (int i = 1; i <= 10; ++i) zerosThenTen.push_back(i);
    // With leeway 0 the four states of 1 to 100 hold exactly 25 values each. With 0.2 the
    // thresholds 51 and 76 move to the rounder 50 and 80, so the states hold 25, 24, 30 and 21.
    // For the ninety zeros, {0, 0, 5, 10} gives 0 a state to itself and splits 1 to 10 at 5. Among
    // the interval ends, -3 replaces the lowest level while the two infinities have no effect.
    const std::vector<FromDataCase> cases = {
        {"one distinct value", {5, 5, 5}, 3, 0, {}, {5, 5}},
        {"1 to 100, exact", Range(1, 100), 4, 0, {}, {1, 26, 51, 76, 100}},
        {"1 to 100, leeway", Range(1, 100), 4, 0.2, {}, {1, 26, 50, 80, 100}},
        {"0.01 to 1, leeway", Range(1, 100, 100), 4, 0.2, {}, {0.01, 0.26, 0.5, 0.8, 1}},
        {"a heavy value gets its own state", zerosThenTen, 3, 0, {}, {0, 0, 5, 10}},
        {"fewer values than states", {1, 2, 2, 2}, 5, 0, {}, {1, 1, 2, 2}},
        {"an interval end widens", Range(1, 100), 4, 0, {-3, InfinityDbl_hv, NegInfinityDbl_hv}, {-3, 26, 51, 76, 100}},
        {"one state", Range(1, 10), 1, 0.2, {}, {1, 10}},
        // Unsorted input, negative values.
        {"unsorted negatives", {3, -1, 2, -2, 1, 0, -3}, 6, 0, {}, {-3, -2, -1, 0, 1, 2, 3}},
    };
    for (const FromDataCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> got = FromData(c.values, c.states, c.leeway, c.ends);
        // Fatal on purpose: the loop below indexes both vectors by the same i.
        ASSERT_EQ(got.size(), c.levels.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.levels[i]) << i;
    }
}

// Levels made for shuffled data of many repeated values are ascending, and
// each state (between two adjacent levels) holds about its share, counted
// independently of the maker from the sorted values.
TEST_F(DiscretizerTest, LevelsSplitTheDataEvenly) {
    std::mt19937 gen(7);
    std::vector<double> values;
    // Rounding down to whole numbers creates the ties: near 50 a single number takes about 2.7% of
    // the 20000 values, some 530 of them. The fixed seed makes each run see the same data.
    for (int i = 0; i < 20000; ++i) values.push_back(std::floor(std::normal_distribution<double>(50, 15)(gen)));
    std::vector<double> lv = FromData(values, 5, 0, {});
    ASSERT_EQ(lv.size(), 6u);
    EXPECT_TRUE(std::is_sorted(lv.begin(), lv.end()));
    EXPECT_EQ(lv.front(), *std::min_element(values.begin(), values.end()));
    EXPECT_EQ(lv.back(), *std::max_element(values.begin(), values.end()));
    for (size_t s = 0; s + 1 < lv.size(); ++s) {
        // States are closed below and open above, so a value on a threshold is counted once. The
        // last state also includes its upper end, or the largest values would be counted nowhere.
        const bool last = s + 2 == lv.size();
        auto n = std::count_if(values.begin(), values.end(),
                               [&](double x) { return x >= lv[s] && (last ? x <= lv[s + 1] : x < lv[s + 1]); });
        // An exact fifth can't be asked for, because equal values can't be divided between two
        // states. The margin allows 3000 to 5000 values in each.
        EXPECT_NEAR((double)n / values.size(), 0.2, 0.05) << "state " << s;
    }
}

TEST_F(DiscretizerTest, GivingLevelsLetsThemBeMadeAgain) {
    Discretizer d(var);
    for (double x : Range(1, 100)) d.addEntry(x);
    d.setDesiredNumStates(4);
    d.makeLevelsFromData();
    EXPECT_EQ(Levels(d).size(), 5u);
    // Back to SORTED rather than to an empty state: the entries are still there, which is what
    // lets the next make succeed without adding them again.
    EXPECT_EQ(d.status, Discretizer::SORTED);
    d.makeLevelsFromData();
    EXPECT_EQ(Levels(d), (std::vector<double>{1, 26, 51, 76, 100}));
    // Nothing to give: null, with a count of 0.
    int n = -1;
    EXPECT_EQ(d.giveLevels(&n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(DiscretizerTest, DistinctValuesAndUniqueCount) {
    Discretizer d(var);
    for (double x : {3.0, 1.0, 3.0, 2.0, 1.0}) d.addEntry(x);
    EXPECT_EQ(d.getNumUniqueValuesEntered(), 3);
    d.makeLevelsDiscreteFromCases();
    EXPECT_EQ(d.status, Discretizer::DISCRETE_LEVELS);
    EXPECT_EQ(Levels(d), (std::vector<double>{1, 2, 3}));
    d.reduceByUnique_(0);
    // Counts follow the distinct values in ascending order: 1 twice, 2 once, 3 twice. An argument
    // of 0 leaves them whole.
    EXPECT_EQ(std::vector<int>(d.counts.begin(), d.counts.end()), (std::vector<int>{2, 1, 2}));
    // Values added later are counted afresh from the entries as they stand.
    d.addEntry(3);
    // The raw counts are now 2, 1 and 3, and the argument 0.5 brings them to 1, 1 and 2; a value
    // met once keeps a count of 1.
    d.reduceByUnique_(0.5);
    EXPECT_EQ(std::vector<int>(d.counts.begin(), d.counts.end()), (std::vector<int>{1, 1, 2}));
}

TEST_F(DiscretizerTest, CompactKeepsEvenlySpreadEntries) {
    Discretizer d(var);
    // Each value equals its own rank in sorted order, so a kept entry shows directly which rank
    // was picked. The shuffle means the order of arrival can't produce the right answer.
    std::vector<double> v = Range(0, 4999);
    std::shuffle(v.begin(), v.end(), std::mt19937(3));
    for (double x : v) d.addEntry(x);
    const int before = d.getMemUsed();
    d.compact();
    ASSERT_EQ(d.entries.num(), 1000);
    // The 1000 picks are spread over ranks 0 to 4999 with the fraction dropped: k = 1 gives 4999 /
    // 999 = 5.004, so 5, and k = 999 gives 4999. Both extremes therefore survive.
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(d.entries[k], (double)((long long)k * 4999 / 999)) << k;
    EXPECT_EQ(d.entries[0], 0);
    EXPECT_EQ(d.entries[999], 4999);
    EXPECT_LT(d.getMemUsed(), before);
    EXPECT_EQ(d.getMemUsed(), 1000 * 8);
    // At or under the size nothing changes.
    d.compact();
    EXPECT_EQ(d.entries.num(), 1000);
}

TEST_F(DiscretizerTest, LevelsFromBelief) {
    Varbl_bn v4("y", CONTINUOUS_VAR, 4);
    const double th[5] = {0, 1, 2, 3, 4};
    v4.setLevels(th, 5);
    Discretizer d(v4);
    d.setDesiredNumStates(4);
    const float uniform[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    d.makeLevelsFromBelief(uniform);
    std::vector<double> lv = Levels(d);
    // These are not the old thresholds 0 to 4. With the belief spread evenly inside each old
    // state, the new states hold 1/12, 5/12, 5/12 and 1/12 of it, symmetric about 2.
    const std::vector<double> want = {0, 1.0 / 3, 2, 11.0 / 3, 4};
    ASSERT_EQ(lv.size(), want.size());
    for (size_t i = 0; i < lv.size(); ++i) EXPECT_NEAR(lv[i], want[i], 1e-6) << i;
    // All the belief on one state: every inner threshold falls inside it.
    const float spike[4] = {0, 1, 0, 0};
    d.makeLevelsFromBelief(spike);
    lv = Levels(d);
    ASSERT_EQ(lv.size(), 5u);
    for (int i = 1; i < 4; ++i) {
        EXPECT_GE(lv[(size_t)i], 1);
        EXPECT_LE(lv[(size_t)i], 2);
    }
}

TEST_F(DiscretizerTest, LinearAndRankLevels) {
    Discretizer d(var);
    for (double x : Range(0, 100)) d.addEntry(x);
    // An undefined entry must not stretch the range: the levels below still span 0 to 100 in steps
    // of 25.
    d.addEntry(UndefDbl_hv);
    d.setDesiredNumStates(4);
    d.makeLinearLevels();
    EXPECT_EQ(Levels(d), (std::vector<double>{0, 25, 50, 75, 100}));
    Discretizer r(var);
    for (double x : Range(0, 100)) r.addEntry(x);
    r.setDesiredNumStates(4);
    // Here value and rank coincide, as the 101 entries are 0 to 100, so the quarter ranks 25, 50
    // and 75 are also the expected thresholds.
    r.makeLevelsFromData1();
    EXPECT_EQ(Levels(r), (std::vector<double>{0, 25, 50, 75, 100}));
}

// Preconditions are internal checks: they fail the operation, never crash.
TEST_F(DiscretizerTest, BadArgumentsFailTheirChecks) {
    Discretizer d(var);
    EXPECT_ANY_THROW(d.setDesiredNumStates(0));
    EXPECT_ANY_THROW(d.setLeeway(1.5));
    EXPECT_ANY_THROW(d.setLeeway(-0.1));
    EXPECT_ANY_THROW(d.setCompactedSize(1));
    // A valid number of states, so that the two makers below fail for want of entries and not
    // because of this setting.
    d.setDesiredNumStates(3);
    EXPECT_ANY_THROW(d.makeLevelsFromData());   // no entries
    EXPECT_ANY_THROW(d.makeLevelsDiscreteFromCases());
    // Clears the errors in the current environment so that none outlast the test.
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

// Huge magnitudes keep their size when rounded (no int overflow).
TEST_F(DiscretizerTest, HugeValuesRoundInDouble) {
    // The values run from 1e15 to 1.099e15, far beyond a 32-bit int. The leeway of 0.2 in the next
    // line matters, since it is what brings the rounding into play.
    std::vector<double> v;
    for (int i = 0; i < 100; ++i) v.push_back(1e15 + i * 1e12);
    std::vector<double> lv = FromData(v, 4, 0.2, {});
    ASSERT_EQ(lv.size(), 5u);
    EXPECT_TRUE(std::is_sorted(lv.begin(), lv.end()));
    for (double x : lv) {
        EXPECT_GE(x, 1e15 - 1e13);
        EXPECT_LE(x, 1.2e15);
    }
}

}  // namespace
