// The range of values a variable can take.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/numparse.h"
#include "tables/variable.h"

namespace {

// Checks the smallest and largest value a variable reports, which come from its levels if it has
// some and otherwise from its kind: the state indices if discrete, an unbounded range if
// continuous. The second test does the same for a continuous variable that has states.
TEST(Variable, FindMinMaxValue) {
    struct Case {
        const char* what;
        VarDiscreteEN disc;
        VarMeasureEN measure;
        int states;
        std::vector<double> levels;
        double min, max;
    };
    // For ordinal levels only the two ends are compared, so {7, 100, 2} gives 2 to 7 and passes
    // over the 100. As nominal levels all three are searched and the maximum is 100.
    const Case cases[] = {
        {"continuous, no thresholds", CONTINUOUS_VAR, UNKNOWN_MEASURE, 0, {}, 0, 0},
        {"ascending thresholds", CONTINUOUS_VAR, INTERVAL_MEASURE, 3, {0, 1, 5, 9}, 0, 9},
        {"descending thresholds", CONTINUOUS_VAR, INTERVAL_MEASURE, 2, {10, 4, -2}, -2, 10},
        {"discrete, no levels", DISCRETE_VAR, NOMINAL_MEASURE, 4, {}, 0, 3},
        {"ordinal levels, ends only", DISCRETE_VAR, ORDINAL_MEASURE, 3, {7, 100, 2}, 2, 7},
        {"nominal levels, all searched", DISCRETE_VAR, NOMINAL_MEASURE, 3, {7, 100, 2}, 2, 100},
    };
    for (const Case& c : cases) {
        Varbl_bn v("X", c.disc, c.states);
        v.measure = c.measure;
        if (!c.levels.empty()) v.setLevels(c.levels.data(), (int)c.levels.size());
        double lo = -1, hi = -1;
        v.findMinMaxValue(lo, hi);
        // The zeros in this row of the table are not used; the expected range is infinite on both
        // sides.
        if (c.disc == CONTINUOUS_VAR && c.levels.empty()) {
            EXPECT_EQ(lo, NegInfinityDbl_hv) << c.what;
            EXPECT_EQ(hi, InfinityDbl_hv) << c.what;
        } else {
            EXPECT_EQ(lo, c.min) << c.what;
            EXPECT_EQ(hi, c.max) << c.what;
        }
    }
}

// A continuous variable discretized into states acts as discrete, but its
// levels stay thresholds, one more than its states.
TEST(Variable, DiscretizedContinuousVariable) {
    Varbl_bn v("S", CONTINUOUS_VAR, 3);
    EXPECT_TRUE(v.hasStates());
    EXPECT_FALSE(v.isDiscrete());
    // Three states need four thresholds. As these descend, the minimum is the last one, -3, and
    // the maximum the first, 9.
    const double down[] = {9, 4, 0, -3};
    v.setLevels(down, 4);
    EXPECT_EQ(v.numLevels(), 4);
    EXPECT_TRUE(v.levelsInverted());
    double lo, hi;
    v.findMinMaxValue(lo, hi);
    EXPECT_EQ(lo, -3);
    EXPECT_EQ(hi, 9);
    Varbl_bn c("C", CONTINUOUS_VAR, 0);
    EXPECT_FALSE(c.hasStates());
}

}  // namespace
