// Variables: the built-in state-name sets, copies and comparison, level
// checks and the mapping of reals to states.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/numparse.h"
#include "tables/variable.h"
#include "tables/var_fixture.h"

namespace {

// Tests variables against a started library: the shared built-in name sets, copying and swapping,
// the checks of levels and the way reals become states. A discrete variable has one level per
// state, while a continuous one has thresholds, one more than its states. Most checks run from
// small tables of cases. The mapping test reads the environment's last report, so it clears the
// errors between steps; otherwise an old report would pass for a new one. The restart test starts
// and closes the library itself.
class VariableTest : public StartedLibraryTest {};

TEST_F(VariableTest, BuiltInStateNameSets) {
    ASSERT_EQ(NumCommonStateNames, 34);
    EXPECT_EQ(CommonStateNames[34], nullptr);
    EXPECT_STREQ(CommonStateNames[4][0], "s1");
    // Sets 0 and 4 share storage: set 4 is the same array entered one place later, so it begins
    // with "s1" instead of "s0".
    EXPECT_EQ(CommonStateNames[4], CommonStateNames[0] + 1);
    EXPECT_EQ(DefaultStateNames_bn, CommonStateNames[2]);
    EXPECT_STREQ(FT_StateNames_bn[0], "F");
    // The set is the expected index into CommonStateNames, or -1 where no built-in set fits. A set
    // fits when its first names match: "low", "medium" finds set 28, which goes on with "high",
    // but "low", "high" skips a name and finds none.
    struct Case { std::vector<const char*> names; int set; };
    const Case cases[] = {
        {{"s0", "s1", "s2"}, 0},      {{"low", "medium"}, 28},     {{"True", "False"}, 9},
        {{"true", "false"}, 8},       {{"yes", "no"}, 18},         {{"no", "yes"}, 20},
        {{"state0", "state1"}, 2},    {{"Absent", "Present"}, 33}, {{"low", "high"}, -1},
    };
    for (const Case& c : cases) {
        char** arr = Texts(c.names);
        char** got = CommonizeStateNames_hv(arr, (int)c.names.size());
        if (c.set < 0) {
            EXPECT_EQ(got, arr);
            // Without a match the caller gets its own array back and still has to free it. A
            // built-in set is shared and must not be freed here.
            FreeStateNames_bn(got, (int)c.names.size());
        } else {
            EXPECT_EQ(got, CommonStateNames[c.set]) << c.names[0];
        }
    }
    // An array with nothing but null entries holds no names, so the result is null, the same as
    // for an unnamed variable.
    EXPECT_EQ(CommonizeStateNames_hv(Texts({nullptr, nullptr, nullptr}), 3), nullptr);
    // A private copy before a change leaves the set alone.
    char** mine = UnCommonizeStateNames_hv(CommonStateNames[2], 2);
    EXPECT_NE(mine, CommonStateNames[2]);
    FreeStateNames_bn(mine, 2);
    EXPECT_STREQ(CommonStateNames[2][1], "state1");
}

TEST(VariableRestart, SetsSurviveCloseAndStart) {
    ASSERT_TRUE(StartLibrary());
    CloseLibrary();
    EXPECT_EQ(NumCommonStateNames, 0);
    ASSERT_TRUE(StartLibrary());
    EXPECT_EQ(NumCommonStateNames, 34);
    EXPECT_STREQ(CommonStateNames[28][2], "high");
    ASSERT_NE(BoolVarModel, nullptr);
    EXPECT_EQ(BoolVarModel->statenames, CommonStateNames[12]);
}

TEST_F(VariableTest, CopiesEqualityAndMemory) {
    Varbl_bn a("A", DISCRETE_VAR, 2);
    a.statenames = CommonStateNames[8];
    EXPECT_EQ(a.getMemUsed(), 93);
    Varbl_bn b(a, nullptr, 0);
    EXPECT_EQ(b.statenames, a.statenames) << "built-in sets stay shared";
    EXPECT_TRUE(a.equals(b));
    // 0.0 and -0.0 are equal as numbers but differ in the sign bit, so this pair shows whether
    // equals looks at bytes or at values.
    const double zero[] = {0.0, 1.0}, negzero[] = {-0.0, 1.0};
    a.setLevels(zero, 2);
    b.setLevels(negzero, 2);
    EXPECT_FALSE(a.equals(b)) << "levels compare bytewise";
    {
        // The inner block ends the shallow copy's life before the levels of a are read again
        // below.
        Varbl_bn shallow(a, true);
        EXPECT_EQ(shallow.levels, a.levels);
    }
    EXPECT_EQ(a.levels[1], 1.0) << "a shallow copy frees nothing";
    Varbl_bn c("C", CONTINUOUS_VAR, 0);
    const double range[] = {-5, 5};
    c.setLevels(range, 2);
    // The source has no states, yet its two levels, the ends -5 and 5, have to reach the copy.
    Varbl_bn d(c, nullptr, 2);
    ASSERT_NE(d.levels, nullptr);
    EXPECT_EQ(d.levels[1], 5);
    Bnode_bn* na = reinterpret_cast<Bnode_bn*>(&a);   // any distinct addresses
    Bnode_bn* nd = reinterpret_cast<Bnode_bn*>(&d);
    a.setBnode(na);
    d.setBnode(nd);
    // The swap exchanges name and contents, but each object keeps its own bnode: a becomes "C" and
    // still points to na. The made-up node pointers are only compared here.
    a.swap(d);
    EXPECT_EQ(a.bnode, na);
    EXPECT_EQ(d.bnode, nd);
    EXPECT_STREQ(a.getName(), "C");
}

TEST_F(VariableTest, CheckLevels) {
    const double U = UndefDbl_hv, I = InfinityDbl_hv;
    // The expected number is 0 where the levels are accepted and CheckLevels returns null.
    // Otherwise the text is a fragment that the message must contain.
    struct Case {
        std::vector<double> levels;
        int count, states;
        VarDiscreteEN disc;
        VarMeasureEN measure;
        int number;
        const char* text;
    };
    // Two states of a continuous variable need three thresholds, so {0, 10} fails, while with no
    // states two levels pass. Order is not demanded of a nominal measure: {0, 10, 5} passes there
    // and fails as ordinal. Infinite ends suit thresholds but not the levels of a discrete
    // variable.
    const Case cases[] = {
        {{0, 10, 20}, 3, 2, CONTINUOUS_VAR, UNKNOWN_MEASURE, 0, ""},
        {{0, 10}, 2, 2, CONTINUOUS_VAR, UNKNOWN_MEASURE, -3279, "have 2, but"},
        {{0, 10, 5}, 3, 2, CONTINUOUS_VAR, ORDINAL_MEASURE, -3284, "mostly ascend, but level 1 is 10, while level 2 is 5"},
        {{10, 5, 7}, 3, 2, CONTINUOUS_VAR, RATIO_MEASURE, -3284, "mostly descend, but level 1 is 5, while level 2 is 7"},
        {{0, 10, 5}, 3, 2, CONTINUOUS_VAR, NOMINAL_MEASURE, 0, ""},
        {{-I, 0, I}, 3, 2, CONTINUOUS_VAR, UNKNOWN_MEASURE, 0, ""},
        {{1, I}, 2, 2, DISCRETE_VAR, NOMINAL_MEASURE, -3283, "(the second one)"},
        {{0, 1, U}, 3, 2, CONTINUOUS_VAR, UNKNOWN_MEASURE, -3282, "the end of the last interval"},
        {{0, 1}, 2, 0, CONTINUOUS_VAR, UNKNOWN_MEASURE, 0, ""},
    };
    for (const Case& c : cases) {
        rept_hv* r = CheckLevels(c.levels.data(), c.count, c.states, c.disc, c.measure);
        if (!c.number) {
            EXPECT_EQ(r, nullptr) << c.levels.size();
            continue;
        }
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_EQ(r->number, c.number);
        EXPECT_NE(Mesg(r).find(c.text), std::string::npos) << Mesg(r);
    }
    EXPECT_EQ(CheckLevels(nullptr, -1, 2, DISCRETE_VAR, NOMINAL_MEASURE)->number, -3278);
}

TEST_F(VariableTest, RealsToStates) {
    Varbl_bn d("D", DISCRETE_VAR, 3);
    const double lv[] = {1, 2, 4};
    d.setLevels(lv, 3);
    // A real need not hit a discrete level exactly: 2.00001 still counts as level 2, which is
    // state 1, but 2.0001 is too far off.
    EXPECT_EQ(d.toStateFromReal(2.00001), 1);
    EXPECT_EQ(d.toStateFromReal(2.0001), BAD_STATE);
    EXPECT_EQ(d.toStateFromReal(0), BAD_STATE);
    EXPECT_EQ(d.toStateFromReal(UndefDbl_hv), UNDEF_STATE);

    Varbl_bn c("Cv", CONTINUOUS_VAR, 2);
    const double th[] = {0, 10, 20};
    c.setLevels(th, 3);
    // Thresholds 0, 10, 20 give state 0 from 0 up to but not including 10, and state 1 from 10 to
    // 20 with both ends included.
    struct Case { double x; int state; };
    for (Case k : {Case{0, 0}, Case{9.99, 0}, Case{10, 1}, Case{20, 1}, Case{-1, VAL_TOO_LOW}, Case{20.5, VAL_TOO_HIGH}})
        EXPECT_EQ(c.toStateFromReal(k.x), k.state) << k.x;
    EXPECT_TRUE(c.areStateAndRealConsistent(1, 10));
    // A real on an inner threshold is consistent with the states on both sides, although the
    // mapping itself picks the upper one.
    EXPECT_TRUE(c.areStateAndRealConsistent(0, 10));

    EXPECT_EQ(c.toStateFromRealModify(25, OUTBOUNDS_QUIET), VAL_TOO_HIGH);
    EXPECT_EQ(LastReportNumber(), 0);
    EXPECT_EQ(c.toStateFromRealModify(25, OUTBOUNDS_ERROR), VAL_TOO_HIGH);
    EXPECT_EQ(LastErrorNumber(), -2025);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    // Stretching moves the top threshold from 20 to 25 so that the value fits state 1. It has to
    // come after the other two modes, as 25 is no longer out of bounds afterwards.
    EXPECT_EQ(c.toStateFromRealModify(25, OUTBOUNDS_STRETCH_NOTE), 1);
    EXPECT_EQ(c.levels[2], 25);
    rept_hv* note = LatestReport(NOTICE_ERR, -2468);
    ASSERT_NE(note, nullptr);
    EXPECT_NE(Mesg(note).find("highest declared value is 20"), std::string::npos) << Mesg(note);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);

    Varbl_bn n3("N3", DISCRETE_VAR, 3);
    struct ModCase { double x; int state; int number; };
    // Without levels the real is itself the state index: 2 is valid, 2.4 is not whole, and 3 lies
    // above the last index 2. The quiet mode returns the same codes but leaves no report.
    const ModCase mods[] = {{2, 2, 0}, {2.4, BAD_STATE, -2558}, {3, VAL_TOO_HIGH, -2024}, {-1, VAL_TOO_LOW, -2022}};
    for (const ModCase& m : mods) {
        EXPECT_EQ(n3.toStateFromRealModify(m.x, OUTBOUNDS_QUIET), m.state);
        EXPECT_EQ(LastReportNumber(), 0);
        EXPECT_EQ(n3.toStateFromRealModify(m.x, OUTBOUNDS_ERROR), m.state);
        EXPECT_EQ(LastErrorNumber(), m.number) << m.x;
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    }
    EXPECT_EQ(Varbl_bn("D4", DISCRETE_VAR, 4).findMaxValue(), 3);
    EXPECT_EQ(Varbl_bn("C0", CONTINUOUS_VAR, 0).findMaxValue(), InfinityDbl_hv);
}

TEST_F(VariableTest, OrdinalAndCompatibility) {
    Varbl_bn c("C", CONTINUOUS_VAR, 0);
    c.measure = RATIO_MEASURE;
    c.makeOrdinalIfCouldBe();
    EXPECT_EQ(c.measure, ORDINAL_MEASURE);
    Varbl_bn nom("N", DISCRETE_VAR, 2);
    nom.measure = NOMINAL_MEASURE;
    nom.makeOrdinalIfCouldBe();
    EXPECT_EQ(nom.measure, NOMINAL_MEASURE);
    Varbl_bn iv("I", DISCRETE_VAR, 3);
    iv.measure = INTERVAL_MEASURE;
    // The levels 3, 1, 2 have no order, so the interval measure has to stay as it is.
    const double unordered[] = {3, 1, 2};
    iv.setLevels(unordered, 3);
    iv.makeOrdinalIfCouldBe();
    EXPECT_EQ(iv.measure, INTERVAL_MEASURE);

    Varbl_bn a("A", DISCRETE_VAR, 3), b("B", DISCRETE_VAR, 3), four("F", DISCRETE_VAR, 4);
    const double lv[] = {1, 2, 3};
    a.setLevels(lv, 3);
    b.setLevels(lv, 3);
    char buf[134];
    EXPECT_EQ(AreValueCompatible(a, b, true, buf), 1);
    EXPECT_EQ(AreValueCompatible(a, four, true, buf), 0);
    // The text is still a format: its two %s are left for the caller to fill in.
    EXPECT_STREQ(buf, "%s has 3 states, but %s must have 4 states");
    EXPECT_EQ(AreValueCompatible(a, four, false, nullptr), -1);
}

}  // namespace
