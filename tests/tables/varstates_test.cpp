// States of a variable: lookup from text, the texts written for states, and
// adding, removing and reordering states with the checks of those changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/numparse.h"
#include "foundation/strarray.h"
#include "foundation/strin.h"
#include "tables/variable.h"
#include "tables/var_fixture.h"

namespace {

// Tests how texts become states, how states become texts, and how the set of states is changed.
// Lookups go from strict ones, which take exact names and indices, to FindStateDenoted, which also
// ignores case, reads numbers through the levels and can fall back to a state called "other".
// Changes have to keep names, titles, comments and levels in step with the state count, and must
// not touch the shared built-in sets or take memory the caller still owns. The checkArgs methods
// return a report for a bad request, or null.
class VarStatesTest : public StartedLibraryTest {};

using S = std::vector<std::string>;

// ---- Lookup ----

TEST_F(VarStatesTest, FindStateNamedOnPlainDiscreteVariable) {
    Var v(DISCRETE_VAR, 3, {"a", "b", "c"});
    struct Case { const char* text; int want; };
    // With three states the valid indices are 0 to 2, so "2" and "#2" work but "3" and "#3" do
    // not. Names and the special "@" words must match in case and in full. The last index is too
    // large for a 64-bit integer and must be refused, not wrapped into range.
    const Case cases[] = {
        {"b", 1},        {"2", 2},          {"#2", 2},      {"#3", BAD_STATE}, {"3", BAD_STATE},
        {"@imposs", IMPOSS_STATE}, {"@Imposs", BAD_STATE}, {"@impossible", BAD_STATE},
        {"@undef", UNDEF_STATE},   {"@every", EVERY_STATE}, {"#", BAD_STATE}, {"", BAD_STATE},
        {"B", BAD_STATE}, {"#-1", BAD_STATE}, {"#99999999999999999999", BAD_STATE},
    };
    for (const Case& c : cases) EXPECT_EQ(FindStateNamed(c.text, v), c.want) << c.text;
    // A null text means undefined, whereas the empty text above is a bad state.
    EXPECT_EQ(FindStateNamed(nullptr, v), UNDEF_STATE);

    Var lv(DISCRETE_VAR, 3, {}, {1, 2, 3});
    EXPECT_EQ(FindStateNamed("1", lv), BAD_STATE) << "levels: no bare index";
    Var cont(CONTINUOUS_VAR, 2, {}, {0, 1, 2});
    EXPECT_EQ(FindStateNamed("1", cont), BAD_STATE);
}

TEST_F(VarStatesTest, MemberLookupsEndAtHashIndex) {
    Var v(DISCRETE_VAR, 3, {"a", "b", "c"});
    // The third title looks like an index on purpose: "#1" can now mean state 2 by title or state
    // 1 by index.
    v.statetitles = Texts({"Alpha", nullptr, "#1"});
    // The member lookups answer UNDEF_STATE when nothing fits, where the free function
    // FindStateNamed gives BAD_STATE.
    EXPECT_EQ(v.findStateNamed("#7"), UNDEF_STATE);
    EXPECT_EQ(v.findStateNamed("x"), UNDEF_STATE);
    EXPECT_EQ(v.findStateNamed("Alpha"), UNDEF_STATE);
    EXPECT_EQ(v.findStateTitled("Alpha"), 0);
    EXPECT_EQ(v.findStateTitled("#1"), 2) << "an exact title comes before the index";
    EXPECT_EQ(v.findState("#1", true), 2);
    EXPECT_EQ(v.findState("c"), 2);
    // With true only titles are searched, so the name "c" is not found.
    EXPECT_EQ(v.findState("c", true), UNDEF_STATE);
    EXPECT_EQ(v.findState("#"), UNDEF_STATE) << "'#' without digits";
    EXPECT_EQ(v.findState("# 1"), 1) << "the C-string form reads as strtol does";
    EXPECT_EQ(v.findState(nullptr), UNDEF_STATE);
    // Span forms: the text ends at the span's end and needs digits there.
    const char* text = "#1xyz";
    // The same two characters give different states: the name lookup ignores titles and reads
    // index 1, while findState meets the title first.
    EXPECT_EQ(v.findStateNamed(text, text + 2), 1);
    EXPECT_EQ(v.findState(text, text + 2), 2) << "the title \"#1\"";
    EXPECT_EQ(v.findState(text, text + 3), UNDEF_STATE);
    const char* sp = "# 1";
    EXPECT_EQ(v.findState(sp, sp + 3), UNDEF_STATE);
    EXPECT_EQ(v.findState(text, text + 1), UNDEF_STATE) << "'#' alone";
    const char* bb = "bc";
    EXPECT_EQ(v.findStateNamed(bb, bb + 1), 1);
}

TEST_F(VarStatesTest, FindStateDenotedOrderOfPreference) {
    Var c(CONTINUOUS_VAR, 2, {"lo", "hi"}, {0, 10, 20});
    EXPECT_EQ(FindStateDenoted("15", c), 1);
    EXPECT_EQ(FindStateDenoted("20", c), 1);
    // The two forms differ for a number outside the thresholds: the C-string form gives
    // UNDEF_STATE, the span form says on which side the value lies.
    EXPECT_EQ(FindStateDenoted("25", c), UNDEF_STATE);
    const char* t = "25";
    EXPECT_EQ(FindStateDenoted(t, t + 2, c), VAL_TOO_HIGH);
    const char* m = "-5";
    EXPECT_EQ(FindStateDenoted(m, m + 2, c), VAL_TOO_LOW);
    EXPECT_EQ(FindStateDenoted("HI", c), 1);
    EXPECT_EQ(FindStateDenoted("1", c), 0) << "a number through the thresholds, not an index";

    Var lv(DISCRETE_VAR, 3, {}, {1, 2, 3});
    EXPECT_EQ(FindStateDenoted("1", lv), 0);
    EXPECT_EQ(FindStateDenoted("2.0", lv), 1);
    EXPECT_EQ(FindStateDenoted("0", lv), UNDEF_STATE) << "a number that is no level";

    // Here "other" is a state name, so it takes the texts that match nothing else. "LOW" must find
    // "low" without regard to case and must not be confused by "Low2".
    Var low(DISCRETE_VAR, 3, {"low", "Low2", "other"});
    EXPECT_EQ(FindStateDenoted("low", low), 0);
    EXPECT_EQ(FindStateDenoted("LOW", low), 0);
    EXPECT_EQ(FindStateDenoted("zzz", low), 2);
    EXPECT_EQ(FindStateDenoted("1", low), 1);
    EXPECT_EQ(FindStateDenoted("#9", low), UNDEF_STATE) << "'#' is decisive";
    EXPECT_EQ(FindStateDenoted("#", low), UNDEF_STATE);
    // FindStateLabeled has no fallback; the variant with _Other adds it.
    EXPECT_EQ(FindStateLabeled("zzz", low), UNDEF_STATE);
    EXPECT_EQ(FindStateLabeled_Other("zzz", low), 2);

    // A state titled "other" catches what matches nothing, except numbers of
    // a continuous variable with thresholds.
    Var ct(CONTINUOUS_VAR, 2, {"a", "b"}, {0, 10, 20});
    ct.statetitles = Texts({nullptr, "other"});
    EXPECT_EQ(FindStateDenoted("what", ct), 1);
    EXPECT_EQ(FindStateDenoted("99", ct), UNDEF_STATE);
    // This function does not weigh the number against the thresholds, so "99" is just an unknown
    // label and goes to "other".
    EXPECT_EQ(FindStateLabeled_Other("99", ct), 1);

    // The 16-bit form: 8-bit when it can be, emptied afterwards.
    strinu u;
    u.add(u"LOW");
    EXPECT_EQ(FindStateDenoted(u, low), 0);
    EXPECT_EQ(u.length(), 0);
    u.add(u"\u4e00");
    EXPECT_EQ(FindStateDenoted(u, low), 2) << "a UTF-16 text matches nothing but 'other'";
}

TEST_F(VarStatesTest, Utf16NamesMatchOnlyExactly) {
    Var v(DISCRETE_VAR, 2, {"a", nullptr});
    // Marked UTF-16 "ab" as a name.
    const char marked[] = "\xFF\xFE" "a\0b\0\0";
    delete[] v.statenames[1];
    v.statenames[1] = new char[sizeof marked];
    // The text has zero bytes inside, so it is copied by size; a string copy would stop right
    // after the 'a'.
    std::memcpy(v.statenames[1], marked, sizeof marked);
    EXPECT_EQ(v.findStateNamed(marked), 1);
    // Neither a change of case nor the 8-bit spelling finds the marked name; only the same bytes
    // do.
    EXPECT_EQ(FindStateDenoted("AB", v), UNDEF_STATE);
    EXPECT_EQ(FindStateDenoted("ab", v), UNDEF_STATE);
}

// ---- Texts ----

TEST_F(VarStatesTest, LabelsForMessages) {
    Var v(DISCRETE_VAR, 13);
    char buf[72];
    EXPECT_STREQ(statetostr1(12, &v, buf), "state12");
    EXPECT_STREQ(statetostr1(3, &v, buf), "state3");
    EXPECT_STREQ(statetostr1(-3, &v, buf), " ");
    EXPECT_STREQ(statetostr1(-4, &v, buf), "x");
    EXPECT_STREQ(statetostr1(-7, &v, buf), "<bad>");
    EXPECT_STREQ(statetostr1(13, &v, buf), "<out-of-range>");
    // Without a variable there is no state count to check against, so 40 gets a default label,
    // while a bad negative code is still recognized.
    EXPECT_STREQ(statetostr1(40, nullptr, buf), "state40");
    EXPECT_STREQ(statetostr1(-6, nullptr, buf), "<bad>");

    Var t(DISCRETE_VAR, 3, {"very_low", "b", "c"});
    t.statetitles = Texts({nullptr, "", "A\tB\x01\x02z"});
    char b2[81];
    // The last argument limits the number of characters: 4 leaves "very". With more room the
    // underscore of the name shows as a blank.
    EXPECT_STREQ(statetostr2(0, &t, b2, 4), "very");
    EXPECT_STREQ(statetostr2(0, &t, b2, 20), "very low");
    EXPECT_STREQ(statetostr1(1, &t, buf), "b") << "an empty title falls back to the name";
    EXPECT_STREQ(statetostr2(2, &t, b2, 20), "A B z") << "control characters in a row give one blank";
    // getStateLabel3 gives the title as stored: an empty one stays empty and the tab is kept,
    // unlike in the two functions above.
    EXPECT_STREQ(t.getStateLabel3(1, 10, b2), "");
    EXPECT_STREQ(t.getStateLabel3(2, 2, b2), "A\t");
    EXPECT_EQ(MaxStateNameLen(t), 8);
    // The longest title has six characters, so the result is the limit passed in.
    EXPECT_EQ(MaxStateTitleLen2(t, 3), 3);
}

TEST_F(VarStatesTest, HumanLevelTextsAndConditions) {
    char buf[69];
    // An infinite end stands for an open side: the text then names only the finite threshold, and
    // with both sides open it becomes "Any Value".
    Var w(CONTINUOUS_VAR, 3, {}, {NegInfinityDbl_hv, 5, 6, InfinityDbl_hv});
    Var u(CONTINUOUS_VAR, 2, {}, {0.5, 1.25, 2});
    Var any(CONTINUOUS_VAR, 1, {}, {NegInfinityDbl_hv, InfinityDbl_hv});
    EXPECT_STREQ(StateToStrHumanLevels(0, &w, VerboseIntervalStrs_hv, buf), "Less than 5");
    EXPECT_STREQ(StateToStrHumanLevels(2, &w, TerseIntervalStrs_hv, buf), ">= 6");
    EXPECT_STREQ(StateToStrHumanLevels(0, &u, VerboseIntervalStrs_hv, buf), "0.5 to 1.25");
    EXPECT_STREQ(StateToStrHumanLevels(0, &any, VerboseIntervalStrs_hv, buf), "Any Value");
    // A negative state gives null, but an index past the last state, as with d further down,
    // throws a report.
    EXPECT_EQ(StateToStrHumanLevels(-1, &u, VerboseIntervalStrs_hv, buf), nullptr);
    // These thresholds differ only in the seventh digit. With six significant digits both would
    // print as 1, so the text needs more precision.
    Var close(CONTINUOUS_VAR, 1, {}, {1.000001, 1.000002});
    EXPECT_STREQ(StateToStrHumanLevels(0, &close, TerseIntervalStrs_hv, buf), "1.000001 to 1.000002");
    Var d(DISCRETE_VAR, 3, {}, {2, 2.5, 1999.125});
    EXPECT_STREQ(StateToStrHumanLevels(0, &d, TerseIntervalStrs_hv, buf), "2");
    EXPECT_STREQ(StateToStrHumanLevels(1, &d, TerseIntervalStrs_hv, buf), "2.5");
    EXPECT_STREQ(StateToStrHumanLevels(2, &d, TerseIntervalStrs_hv, buf), "1999.125");
    EXPECT_STREQ(statetostr1(0, &u, buf), "0.5 to 1.25") << "levels before the default";
    EXPECT_NE(ThrownReport([&] { StateToStrHumanLevels(3, &d, TerseIntervalStrs_hv, buf); }), nullptr);

    char c[97];
    Var x(CONTINUOUS_VAR, 2, {}, {0, 10, 20});
    x.setName("x");
    // The return value points to the end of the text, which is how the string is built here. A
    // null name means the variable's own name is used. Each interval leaves out its upper end
    // except the last, which includes it.
    EXPECT_EQ(std::string(c, StateToStr1(c, x, nullptr, 0)), "0<=x<10");
    EXPECT_EQ(std::string(c, StateToStr1(c, x, nullptr, 1)), "10<=x<=20");
    EXPECT_STREQ(c, "10<=x<=20");
    StateToStr1(c, w, "W", 0);
    EXPECT_STREQ(c, "W<5");
    StateToStr1(c, w, "W", 2);
    EXPECT_STREQ(c, "6<=W");
    StateToStr1(c, any, "A", 0);
    EXPECT_STREQ(c, "A=any-value");
    // The sign form depends on the state's name, not on there being two states: "true" gives "+B",
    // "false" gives "-B", and "maybe" is written out.
    Var b(DISCRETE_VAR, 3, {"false", "true", "maybe"});
    StateToStr1(c, b, "B", 1);
    EXPECT_STREQ(c, "+B");
    StateToStr1(c, b, "B", 0);
    EXPECT_STREQ(c, "-B");
    StateToStr1(c, b, "B", 2);
    EXPECT_STREQ(c, "B=maybe");
    StateToStr1(c, b, "B", -4);
    EXPECT_STREQ(c, "B=@imposs");
    // A very long name is cut to the buffer.
    std::string longName(200, 'n');
    char* end = StateToStr1(c, b, longName.c_str(), 2);
    // The buffer has 97 bytes, so 96 characters leave room for the closing zero.
    EXPECT_EQ(end - c, 96);
}

TEST_F(VarStatesTest, DefaultTextsAndBooleanWords) {
    char buf[16];
    EXPECT_STREQ(ToStringmState_bn(3, buf), "#3");
    EXPECT_STREQ(ToStringmState_bn(21, buf), "#21");
    EXPECT_STREQ(ToStringmState_bn(-4, buf), "@imposs");
    // This function writes a negative code as a plain number; it does not turn it into an "@" word
    // as ToStringmState_bn does.
    EXPECT_STREQ(GetDefaultStateStringm_bn(-2, buf), "#-2");
    EXPECT_STREQ(GetDefaultStateIDName_bn(5, buf), "s5");
    EXPECT_STREQ(GetDefaultStateIDName_bn(25, buf), "s25");
    EXPECT_NE(ThrownReport([] { ToStringmSpecialState_bn(-6); }), nullptr);

    // The flag is set when the positive word comes first, as in "Yes", "NO", and cleared for "no",
    // "yes". Two words that are not opposites, such as "on" and "yes" or "true" twice, are not a
    // boolean pair. The flag pointer may be null.
    bool rev = false;
    char* yn[] = {(char*)"Yes", (char*)"NO"};
    EXPECT_TRUE(IsBoolStateNames_bn(yn, &rev));
    EXPECT_TRUE(rev);
    char* ny[] = {(char*)"no", (char*)"yes"};
    EXPECT_TRUE(IsBoolStateNames_bn(ny, &rev));
    EXPECT_FALSE(rev);
    char* mixed[] = {(char*)"on", (char*)"yes"};
    EXPECT_FALSE(IsBoolStateNames_bn(mixed, nullptr));
    char* same[] = {(char*)"true", (char*)"true"};
    EXPECT_FALSE(IsBoolStateNames_bn(same, nullptr));
    EXPECT_FALSE(IsBoolStateNames_bn(nullptr, nullptr));
    // The sign carries the answer: above zero for a positive word, below zero for a negative one,
    // and 0 for a text that is neither.
    EXPECT_EQ(IsPositiveState_bn("YES"), 5);
    EXPECT_EQ(IsPositiveState_bn("f"), -3);
    EXPECT_EQ(IsPositiveState_bn("maybe"), 0);
    EXPECT_EQ(IsPositiveState_bn("presentpresentpresent"), 0);
    EXPECT_EQ(IsPositiveState_bn(nullptr), 0);

    strin_hv s;
    Var v(DISCRETE_VAR, 2, {"a", nullptr});
    v.printmStateName(0, s);
    // The second state has no name, so its index is written as "#1". Each call appends to the text
    // without a separator.
    v.printmStateName(1, s);
    v.printmStateName(-3, s);
    EXPECT_EQ(std::string(s.getCStr()), "a#1@undef");
}

// ---- State changes ----

TEST_F(VarStatesTest, AddStatesMakesUpNamesAndInsertsThresholds) {
    Var v(DISCRETE_VAR, 3, {"a", "b", "c"});
    v.addStates(1, 2, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(v.names(), (S{"a", "added_state_1", "added_state_2", "b", "c"}));

    // "added_state_1" is already in use, so the made-up names start from 2 to stay unique.
    Var taken(DISCRETE_VAR, 2, {"added_state_1", "b"});
    taken.addStates(2, 2, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(taken.names(), (S{"added_state_1", "b", "added_state_2", "added_state_3"}));

    // Once the new states have names the old ones need them too, so they become "orig_state_1" and
    // "orig_state_2".
    Var unnamed(DISCRETE_VAR, 2);
    char** given = Texts({"x", "y"});
    unnamed.addStates(0, 2, given, nullptr, nullptr, nullptr, true);
    delete[] given;   // the texts were taken over, the array was not
    EXPECT_EQ(unnamed.names(), (S{"x", "y", "orig_state_1", "orig_state_2"}));

    Var c(CONTINUOUS_VAR, 2, {}, {0, 10, 20});
    // The new threshold goes in after the lower end of state 1, which splits 10 to 20 into 10 to
    // 15 and 15 to 20.
    double th = 15;
    c.addStates(1, 1, nullptr, nullptr, nullptr, &th, true);
    EXPECT_EQ(c.lv(), (std::vector<double>{0, 10, 15, 20}));
    EXPECT_EQ(c.numstates, 3);
    Var c0(CONTINUOUS_VAR, 2, {}, {0, 10, 20});
    // Adding at the front is different: the new threshold becomes the first one and extends the
    // range downward to -5.
    double below = -5;
    c0.addStates(0, 1, nullptr, nullptr, nullptr, &below, true);
    EXPECT_EQ(c0.lv(), (std::vector<double>{-5, 0, 10, 20}));
    Var c1(CONTINUOUS_VAR, 2, {}, {0, 10, 20});
    // With no threshold given the last one is repeated, so that three states still have four
    // thresholds.
    c1.addStates(2, 1, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(c1.lv(), (std::vector<double>{0, 10, 20, 20}));

    // Starting from no states, the levels are filled with zeros: three for two intervals, but two
    // for two discrete states.
    Var fresh(CONTINUOUS_VAR, 0);
    fresh.addStates(0, 2, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(fresh.lv(), (std::vector<double>{0, 0, 0}));
    Var dfresh(DISCRETE_VAR, 0);
    dfresh.addStates(0, 2, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(dfresh.lv(), (std::vector<double>{0, 0}));

    Var d(DISCRETE_VAR, 2, {}, {1, 2});
    d.statetitles = Texts({"one", nullptr});
    double lv = 7;
    // Only the text is handed over; the array holding it is a local one. The title moves into slot
    // 1, beside the new level 7.
    char* seven[] = {NewStrCopy_hv("seven")};
    d.addStates(1, 1, nullptr, seven, nullptr, &lv, true);
    EXPECT_EQ(d.lv(), (std::vector<double>{1, 7, 2}));
    EXPECT_STREQ(d.statetitles[1], "seven");
    EXPECT_EQ(d.statenames, nullptr) << "an unnamed variable stays unnamed";
}

TEST_F(VarStatesTest, AddStatesByTextAndBuiltInSets) {
    Var v(DISCRETE_VAR, 2, {"a", "b"});
    v.addStates(2, 2, NewStrCopy_hv("p, q"), true);
    EXPECT_EQ(v.names(), (S{"a", "b", "p", "q"}));
    Var fewer(DISCRETE_VAR, 1, {"a"});
    // Three states are asked for but the text holds two names, and only two states are added.
    fewer.addStates(0, 3, NewStrCopy_hv("p q"), true);
    EXPECT_EQ(fewer.names(), (S{"p", "q", "a"}));
    Var one(DISCRETE_VAR, 1, {"a"});
    // For a single state the text is not split, so the blank becomes part of the name.
    one.addStates(1, 1, NewStrCopy_hv("two words"), true);
    EXPECT_EQ(one.names(), (S{"a", "two words"}));

    Var set(DISCRETE_VAR, 3);
    set.statenames = CommonStateNames[28];   // low, medium, high
    char* huge[] = {NewStrCopy_hv("huge")};
    // The variable points straight at the shared set, so it must switch to an array of its own
    // before it grows. Otherwise every user of the set would see "huge".
    set.addStates(3, 1, huge, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(set.names(), (S{"low", "medium", "high", "huge"}));
    EXPECT_NE(set.statenames, CommonStateNames[28]);
    EXPECT_STREQ(CommonStateNames[28][2], "high");
    EXPECT_EQ(CommonNumStates[28], 3);

    Var rm(DISCRETE_VAR, 3);
    rm.statenames = CommonStateNames[28];
    rm.removeState(0, false);
    EXPECT_EQ(rm.names(), (S{"medium", "high"}));
    EXPECT_STREQ(CommonStateNames[28][0], "low");

    Var shallowSrc(DISCRETE_VAR, 2, {"a", "b"});
    Varbl_bn shallow(shallowSrc, true);
    // A shallow copy uses arrays that belong to its source, so it refuses to change its states and
    // throws a report.
    EXPECT_NE(ThrownReport([&] { shallow.addStates(0, 1, nullptr, nullptr, nullptr, nullptr, true); }), nullptr);
}

TEST_F(VarStatesTest, RemoveAndReorderStates) {
    Var c(CONTINUOUS_VAR, 3, {"p", "q", "r"}, {0, 1, 2, 3});
    // For a continuous variable the index may be that of a threshold: 3 is the top one, and the
    // last state goes with it.
    c.removeState(3, true);
    EXPECT_EQ(c.lv(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(c.names(), (S{"p", "q"}));
    Var c2(CONTINUOUS_VAR, 3, {"p", "q", "r"}, {0, 1, 2, 3});
    // Dropping threshold 1 joins the intervals 0 to 1 and 1 to 2. The joined one keeps the name
    // "p", and "q" is lost.
    c2.removeState(1, true);
    EXPECT_EQ(c2.lv(), (std::vector<double>{0, 2, 3}));
    EXPECT_EQ(c2.names(), (S{"p", "r"}));

    Var d(DISCRETE_VAR, 3, {"a", "b", "c"}, {1, 2, 3});
    d.statecomments = Texts({"ca", nullptr, "cc"});
    // Entry i is the new position of old state i: "a" goes to 2, "b" to 0 and "c" to 1. Levels and
    // comments have to move along with the names.
    int order[] = {2, 0, 1};
    d.reorderStates(order);
    EXPECT_EQ(d.names(), (S{"b", "c", "a"}));
    EXPECT_EQ(d.lv(), (std::vector<double>{2, 3, 1}));
    EXPECT_STREQ(d.statecomments[1], "cc");
    EXPECT_STREQ(d.statecomments[2], "ca");
    // Names kept for the caller are not freed.
    char* kept = d.statenames[0];
    d.removeState(0, false);
    EXPECT_STREQ(kept, "b");
    delete[] kept;
    EXPECT_EQ(d.names(), (S{"c", "a"}));
}

TEST_F(VarStatesTest, ChecksOfStateChanges) {
    Var v(DISCRETE_VAR, 3, {"a", "b", "c"});
    v.setName("X");
    struct Case { rept_hv* r; int number; const char* text; };
    vec_strings got;
    // The reports are made while this table is filled and read only in the loop, so each has to
    // stay valid through the later checks.
    const Case cases[] = {
        {v.checkArgsAddStates(4, nullptr, 1, "node", nullptr), -2688, "(which has 3 states), starting at state 4"},
        {v.checkArgsAddStates(0, nullptr, -1, "node", nullptr), -2689, "can't add -1 states"},
        {v.checkArgsAddStates(0, "p q r", 2, "node", nullptr), -2702, "has 3 entries"},
        {v.checkArgsAddStates(0, "p b", 2, "node", nullptr), -2704, "since the 2nd new state b is not unique"},
        {v.checkArgsAddStates(0, "x y", 1, "node", nullptr), -2704, "since the  new state 'x y' contains a space"},
        {v.checkArgsAddStates(0, "p p", 2, "node", nullptr), -2703, "requested state name 'p' appears more than once"},
        {v.checkArgsRemoveState(3, "node"), -2691, "can't remove state #3 from node X (which has states from #0 to #2)"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.r, nullptr) << c.number;
        EXPECT_EQ(c.r->number, c.number);
        EXPECT_NE(Mesg(c.r).find(c.text), std::string::npos) << Mesg(c.r);
    }
    EXPECT_EQ(v.checkArgsAddStates(1, "p, q", 2, "node", &got), nullptr);
    ASSERT_EQ(got.num(), 2);
    EXPECT_STREQ(got[1], "q");
    // The start may equal the state count, which means adding at the end, and adding no states is
    // allowed.
    EXPECT_EQ(v.checkArgsAddStates(3, nullptr, 0, "node", nullptr), nullptr);
    Var unnamed(DISCRETE_VAR, 2);
    // The check is stricter than addStates, which would make up names for the old states.
    EXPECT_EQ(unnamed.checkArgsAddStates(0, "p", 1, "node", nullptr)->number, -2701);

    Var one(DISCRETE_VAR, 1, {"a"});
    one.setName("X");
    // The only state is protected before the index is looked at, so -1 and 5 give the same report
    // as 0.
    for (int i : {-1, 0, 5}) {
        rept_hv* r = one.checkArgsRemoveState(i, "node");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -2692);
        EXPECT_EQ(Mesg(r), "can't remove the only state of node X (discrete nodes must have at least one state)");
    }
    Var c(CONTINUOUS_VAR, 0);
    EXPECT_EQ(c.checkArgsRemoveState(0, "node")->number, -2690);
    Var c1(CONTINUOUS_VAR, 1, {}, {0, 1});
    EXPECT_EQ(c1.checkArgsRemoveState(0, "node")->number, -3733);
    Var c2(CONTINUOUS_VAR, 2, {}, {0, 1, 2});
    EXPECT_EQ(c2.checkArgsRemoveState(2, "node"), nullptr) << "a threshold index";
    EXPECT_EQ(c2.checkArgsRemoveState(3, "node")->number, -2691);

    // Entries must lie between 0 and 2 and each may occur once. The messages count from one, so
    // the fault at index 1 is called the second entry.
    int dup[] = {0, 0, 1}, out[] = {0, 3, 1}, ok[] = {2, 0, 1};
    rept_hv* r = v.checkArgsReorderStates(dup, "node", nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2696);
    EXPECT_NE(Mesg(r).find("its second entry is a duplicate (0) of a previous entry"), std::string::npos) << Mesg(r);
    r = v.checkArgsReorderStates(out, "node", nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2695);
    EXPECT_NE(Mesg(r).find("its second entry is 3, but they must be between 0 and 2 inclusive"), std::string::npos);
    EXPECT_EQ(v.checkArgsReorderStates(ok, "node", nullptr), nullptr);
    // Clearing here makes sure the report number read below comes from the ordinal case. There the
    // reordering is allowed, hence null, but a report is left and the measure stays ordinal.
    ClearErrors_ihv(*env, XXX_ERR, false);
    v.measure = ORDINAL_MEASURE;
    EXPECT_EQ(v.checkArgsReorderStates(ok, "node", nullptr), nullptr);
    EXPECT_EQ(LastReportNumber(), -2694);
    EXPECT_EQ(v.measure, ORDINAL_MEASURE);
    EXPECT_EQ(c2.checkArgsReorderStates(ok, "node", nullptr)->number, -2693);
}

}  // namespace
