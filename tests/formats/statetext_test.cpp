// States from words, printable titles and cut lists of node names.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "netfile_fixture.h"
#include "core/questions.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "model/netnames.h"
#include "formats/statetext.h"

namespace {

// Turns words such as state names, "#2" and numbers into state indexes, one at a time or as whole
// lists, and cleans or shortens node names and titles for showing. Apart from the titles and name
// lists, each test runs a table of cases over nodes it makes in the fixture's net. A mode tells
// whether numbers are indexes or values, and the pasting tests show a text being read again once a
// later word settles it. Errors are recognised by report number, and the test of the questions
// feeds typed answers through a stream.
class StateTextTest : public NetFileTest {};

// Mode 1 reads a number as an index, 0 as a value, and -1 is not settled yet; the call may settle
// it. "#2" turns -1 into 1 but is refused under 0, while "#7" settles the mode even though D has
// no such state. For C, "5" is past the last index and so must be a value, which sets 0; "1" could
// be either, so it gives index 1 and leaves -1.
TEST_F(StateTextTest, ParseVarStateByMode) {
    Bnode_bn* d = net->newNode("D", 3);
    Names(d, {"low", "mid", "high"});
    Bnode_bn* c = net->newNode("C", 2);
    c->var.discrete = CONTINUOUS_VAR;
    // Three bounds make two states: 0 to 10 is state 0 and 10 to 20 is state 1, so 15 as a value
    // gives 1 and 25 fits neither way.
    const double levels[3] = {0, 10, 20};
    c->var.setLevels(levels, 3);
    struct Case {
        Bnode_bn* node;
        const char* text;
        int modeIn;
        int state;
        int modeOut;
    } cases[] = {
        {d, "#2", -1, 2, 1},      {d, "#2", 0, BAD_STATE, 0},   {d, "#7", -1, BAD_STATE, 1},
        {d, "mid", 0, 1, 0},      {d, "", -1, UNDEF_STATE, -1}, {d, "?", -1, UNDEF_STATE, -1},
        {d, "x", -1, IMPOSS_STATE, -1}, {d, "*", 1, EVERY_STATE, 1}, {d, "@imposs", 0, IMPOSS_STATE, 0},
        {d, "@any", 0, EVERY_STATE, 0}, {d, "what", -1, BAD_STATE, -1}, {d, "1", 1, 1, 1},
        {c, "5", -1, 0, 0},       {c, "7", 1, BAD_STATE, 1},    {c, "1", -1, 1, -1},
        {c, "15", 0, 1, 0},       {c, "25", -1, BAD_STATE, -1}, {c, "1x", -1, BAD_STATE, -1},
    };
    for (const Case& k : cases) {
        int mode = k.modeIn;
        EXPECT_EQ(ParseVarState(k.node->var, k.text, mode), k.state) << k.node->getName() << " " << k.text;
        EXPECT_EQ(mode, k.modeOut) << k.node->getName() << " " << k.text;
    }
}

TEST_F(StateTextTest, SafeTitlesAndNameLists) {
    Bnode_bn* a = net->newNode("Alpha", 2);
    char buf[32];
    EXPECT_STREQ(SafeNodeTitle(*a, buf, 10), "Alpha");
    // The two leading blanks are skipped before the length is counted, and the limit of 10 does
    // not include the terminating null.
    a->docn.title = NewStrCopy_hv("  Twenty characters!");
    EXPECT_STREQ(SafeNodeTitle(*a, buf, 10), "Twenty ...");   // the first 7 and "..."
    delete[] a->docn.title;
    a->docn.title = NewStrCopy_hv("tab\there\x01");
    EXPECT_STREQ(SafeNodeTitle(*a, buf, 20), "tab here ");
    BndList_bn list = List({a, net->newNode("Beta", 2), net->newNode("Gamma", 2)});
    EXPECT_STREQ(NodeNamesToStr(list, buf, ", ", 3), "...");
    EXPECT_STREQ(NodeNamesToStr(list, buf, ", ", 2), "..");
    EXPECT_STREQ(NodeNamesToStr(list, buf, ", ", 30), "Alpha, Beta, Gamma");
    // The full list needs 18 characters. At 14, "Alpha, Beta" takes 11 and the dots the other 3,
    // so the cut leaves no separator hanging.
    EXPECT_STREQ(NodeNamesToStr(list, buf, ", ", 14), "Alpha, Beta...");
    EXPECT_STREQ(NodeNamesToStr(BndList_bn(), buf, ", ", 10), "");
}

// Pasting: entries by blanks and commas, repeated to fill, values or
// indexes for a variable with levels.  Without user input every question
// takes its default.
TEST_F(StateTextTest, PastedStatesFillTheDestination) {
    Bnode_bn* d = net->newNode("D", 2);
    Names(d, {"a", "b"});
    Bnode_bn* c = net->newNode("C", 2);
    c->var.discrete = CONTINUOUS_VAR;
    const double levels[3] = {0, 10, 20};
    c->var.setLevels(levels, 3);
    struct Case {
        Bnode_bn* node;
        const char* text;
        int size;
        // When true, a text with too few entries gives just those entries; when false they start
        // over until size is reached, so "a b" into 5 gives 0, 1, 0, 1, 0.
        bool noRepeat;
        std::vector<int> states;
        // Number of the report returned, or 0 for Okay_rept_hv. Blank text is an error when there
        // is something to fill, but a size of 0 or below gives an empty result.
        int error;
    } cases[] = {
        {d, "a b", 5, false, {0, 1, 0, 1, 0}, 0},
        {d, "a b", 5, true, {0, 1}, 0},
        {d, " a,b ,  #1\n", 3, false, {0, 1, 1}, 0},
        {d, "a,,b", 3, false, {0, UNDEF_STATE, 1}, 0},
        {d, "a b a b", 2, false, {0, 1}, 0},
        {d, "? x * @imposs", 4, false, {UNDEF_STATE, IMPOSS_STATE, EVERY_STATE, IMPOSS_STATE}, 0},
        // "5" fits no index of two states: values, so everything is read again as values.
        {c, "1 5 15", 3, false, {0, 0, 1}, 0},
        // Fits both ways: the question's default keeps indexes.
        {c, "1 0", 2, false, {1, 0}, 0},
        {d, "", 2, false, {}, -2172},
        {d, " \t\n", 1, false, {}, -2172},
        {d, "a zz", 2, false, {}, -2173},
        {d, "a b #9", 3, false, {}, -2173},
        {d, "", 0, false, {}, 0},
        {d, "a", -7, false, {}, 0},
        {d, "abcdefghijklmnopqrstuvwxyzabcdefghij", 1, false, {}, -2173},
        {d, "a", 2147483647, false, {}, -5817},   // never repeated into

        {c, "25", 1, false, {}, -2173},
    };
    for (const Case& k : cases) {
        // Reports outlive the call that made them, so each case starts with none left from the one
        // before.
        ClearErrors_ihv(*env, XXX_ERR, false);
        vec_hv<int> states;
        states.add(99);   // cleared first
        rept_hv* r = ReadVectorStates(states, k.text, k.size, k.noRepeat, k.node->var);
        if (k.error) {
            ASSERT_NE(r, nullptr) << k.text;
            EXPECT_EQ(r->number, k.error) << k.text;
            continue;
        }
        EXPECT_EQ(r, Okay_rept_hv) << k.text << ": " << Mesg(r);
        EXPECT_EQ(std::vector<int>(states.arr, states.arr + states.num()), k.states) << k.text;
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    vec_hv<int> states;
    ReadVectorStates(states, "a zz", 2, false, d->var);
    EXPECT_NE(Mesg(LatestReport(ERROR_ERR, -2173)).find("unreadable state 'zz' for the second entry"), std::string::npos)
        << Mesg(LatestReport(ERROR_ERR, -2173));
}

// With user input the questions are put: declining the repeat or the
// overflow halts; the choice question can make numbers values.
TEST_F(StateTextTest, PastingAsksWhenTheSizesDoNotFit) {
    Bnode_bn* d = net->newNode("D", 2);
    Names(d, {"a", "b"});
    Bnode_bn* c = net->newNode("C", 2);
    c->var.discrete = CONTINUOUS_VAR;
    const double levels[3] = {0, 10, 20};
    c->var.setLevels(levels, 3);
    const int savedInput = env->userInputMode;
    // The questions are put only with user input on; the old mode is set back after the cases.
    env->userInputMode = 1;
    struct Case {
        Bnode_bn* node;
        const char* text;
        int size;
        // The answer typed. For "1 0" on C, answer 2 reads values, and as 1 and 0 both lie in 0 to
        // 10, both become state 0; answer 1 keeps them as indexes 1 and 0.
        const char* typed;
        bool halted;
        std::vector<int> states;
    } cases[] = {
        {d, "a b", 5, "n\n", true, {}},
        {d, "a b", 5, "y\n", false, {0, 1, 0, 1, 0}},
        {d, "a b a", 2, "n\n", true, {}},
        {d, "a b a", 2, "y\n", false, {0, 1}},
        {c, "1 0", 2, "2\n", false, {0, 0}},   // numeric variable values
        {c, "1 0", 2, "1\n", false, {1, 0}},
    };
    for (const Case& k : cases) {
        std::string typed = k.typed;
        // The stream reads from the string's own storage, so typed has to live until the stream is
        // closed.
        FILE* in = fmemopen(typed.data(), typed.size(), "r");
        ASSERT_NE(in, nullptr);
        SetQuestionInput_hv(in);
        vec_hv<int> states;
        rept_hv* r = nullptr;
        r = ReadVectorStates(states, k.text, k.size, false, k.node->var);
        // The question input is detached before the stream is closed, so that it does not go on
        // pointing at a closed file.
        SetQuestionInput_hv(nullptr);
        std::fclose(in);
        if (k.halted) {
            EXPECT_EQ(r, Abort_rept_hv) << k.text << " " << k.typed;
            continue;
        }
        EXPECT_EQ(r, Okay_rept_hv) << k.text << " " << k.typed << ": " << Mesg(r);
        EXPECT_EQ(std::vector<int>(states.arr, states.arr + states.num()), k.states) << k.text << " " << k.typed;
    }
    env->userInputMode = savedInput;
}

// One state per node of a list, or a number of states of one node: the
// right count of known states, and every way a text can miss it.
TEST_F(StateTextTest, StatesOfAListOfNodes) {
    Bnode_bn* a = net->newNode("A", 2);
    Names(a, {"a0", "a1"});
    Bnode_bn* b = net->newNode("B", 3);
    Names(b, {"b0", "b1", "b2"});
    // Child is not linked to A or B. It serves the messages, whose count of 2 parents therefore
    // comes from the list.
    Bnode_bn* child = net->newNode("Child", 2);
    const BndList_bn list = List({a, b});
    struct Case {
        const char* text;
        std::vector<int> states;
        int error;
        // Part of the message expected. The first entry that fails is the one reported, so "b0 b1"
        // blames A, and an overlong name is quoted only to its first 30 characters.
        const char* words;
    } cases[] = {
        {"a1 b2", {1, 2}, 0, ""},
        {" a0 ,b1 ", {0, 1}, 0, ""},
        {"* #2", {EVERY_STATE, 2}, 0, ""},
        {"@undef @imposs", {UNDEF_STATE, IMPOSS_STATE}, 0, ""},
        {"a1", {}, -2551, ">-node Child has 2 parents, but only 1 states were given"},
        {"", {}, -2551, "only 0 states"},
        {nullptr, {}, -2551, "only 0 states"},
        {"a1 b2 b0", {}, -2554, ">-node Child has 2 parents, so state 'b0' is extra"},
        {"a1 b2 )", {}, -2554, "state ')' is extra"},
        {"a1,,b2", {}, -2553, "the second state name is empty"},
        {"(a1 b2)", {}, -2553, "the first state name is empty"},
        {"a1 b9", {}, -2550, ">-node B has no state named 'b9'"},
        {"b0 b1", {}, -2550, ">-node A has no state named 'b0'"},
        {"a1 b1234567890123456789012345678901234567890", {}, -2550, "'b12345678901234567890123456789'"},
        {"a1 \xC3\xA9", {}, -2550, "no state named"},
    };
    for (const Case& k : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        // Room for four although two are needed: a given array that is large enough is used, and
        // its own address comes back.
        int buffer[4] = {7, 7, 7, 7};
        int* got = StringToStates(k.text, list, child, buffer, 4);
        if (k.error) {
            EXPECT_EQ(got, nullptr) << (k.text ? k.text : "(null)");
            EXPECT_NE(Mesg(LatestReport(ERROR_ERR, k.error)).find(k.words), std::string::npos)
                << (k.text ? k.text : "(null)") << ": " << Mesg(LatestReport(ERROR_ERR));
            continue;
        }
        ASSERT_EQ(got, buffer) << k.text;
        EXPECT_EQ(std::vector<int>(got, got + 2), k.states) << k.text;
    }
    // Without the node the count messages say how many were needed.
    int* got = StringToStates("a1", list, nullptr, nullptr, 0);
    EXPECT_EQ(got, nullptr);
    EXPECT_NE(Mesg(LatestReport(ERROR_ERR, -2552)).find("(2 needed, but only 1 given)"), std::string::npos);
    got = StringToStates("a1 b1 b2", list, nullptr, nullptr, 0);
    EXPECT_NE(Mesg(LatestReport(ERROR_ERR, -2555)).find("(only 2 required, so state 'b2' is extra)"), std::string::npos);
    // Too little room: a new array.
    int small[1];
    got = StringToStates("a1 b0", list, child, small, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, small);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 0);
    delete[] got;
    // A number of states of one node; a hostile count or text.
    int buf[3];
    got = StringToStates2("b2 b0 *", 3, *b, buf, 3);
    ASSERT_EQ(got, buf);
    EXPECT_EQ(std::vector<int>(buf, buf + 3), (std::vector<int>{2, 0, EVERY_STATE}));
    EXPECT_EQ(StringToStates2("b2", -1, *b, buf, 3), nullptr);
    EXPECT_NE(LatestReport(ERROR_ERR, -5816), nullptr);
    EXPECT_EQ(StringToStates2("b2", 2000000000, *b, nullptr, 0), nullptr);   // no allocation of the count
    EXPECT_NE(LatestReport(ERROR_ERR, -2552), nullptr);
    // Zero states is a valid request: it returns an array to be freed, not the null that means
    // failure.
    got = StringToStates2("", 0, *b, nullptr, 0);
    ASSERT_NE(got, nullptr);
    delete[] got;
    // A UTF-16 text is refused by throwing.
    const char u16[] = "\xFF\xFE" "b\0" "0\0" "\0\0";
    // The bytes FF FE mark the text as UTF-16. This error arrives as an exception and not as a
    // null return, so a caller has to be ready for both.
    rept_hv* thrown = nullptr;
    try {
        StringToStates2(u16, 1, *b, buf, 3);
    } catch (rept_hv* r) {
        thrown = r;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->number, -4136);
}

// A node without a title shows just its name under each labeling, so the forms with two parts do
// not repeat it. In a title the tab and the newline each become a blank.
TEST_F(StateTextTest, NodeLabelsForPeople) {
    Bnode_bn* a = net->newNode("Alpha", 2);
    Bnode_bn* b = net->newNode("Beta", 2);
    b->docn.title = NewStrCopy_hv("Second\tone\nhere");
    struct Case {
        int labeling;
        const char* a;
        const char* b;
    } cases[] = {
        {0, "Alpha", "Second one here"},
        {1, "Alpha", "Beta"},
        {2, "Alpha", "Second one here"},
        {3, "Alpha", "Beta: Second one here"},
        {4, "Alpha", "Second one here (Beta)"},
    };
    for (const Case& k : cases) {
        strin_hv ta, tb;
        PrintNodeLabelHuman(*a, ta, k.labeling);
        PrintNodeLabelHuman(*b, tb, k.labeling);
        EXPECT_STREQ(ta.getCStr(), k.a) << k.labeling;
        EXPECT_STREQ(tb.getCStr(), k.b) << k.labeling;
    }
    strin_hv both;
    PrintNodesHuman(List({a, b}), both, " & ", 3);
    EXPECT_STREQ(both.getCStr(), "Alpha & Beta: Second one here");
}

}  // namespace
