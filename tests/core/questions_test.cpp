// Console questions, driven through a pipe that stands in for the console.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "support/library_fixture.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/questions.h"
#include "support/question_feed.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/nodelookup.h"

namespace {

// Questions read the console and messages reach standard output, until the
// test ends.
class QuestionsTest : public StartedLibraryTest {
protected:
    QuestionFeed input;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        env->userInputMode = 1;
        env->consoleOutputMode = 1;
        env->messageOutputMode = 1;
    }
    void TearDown() override {
        input.close();
        StartedLibraryTest::TearDown();
    }
    // Makes `text` the whole of the console input that is still to come.
    void Feed(const std::string& text) { ASSERT_TRUE(input.feed(text)); }
    // Input left unread by the questions.
    std::string Rest() { return input.rest(); }
};

TEST_F(QuestionsTest, WithoutUserInputEveryQuestionTakesItsDefaultSilently) {
    env->userInputMode = 0;
    Feed("n\n3\n");
    StartOutput();
    EXPECT_TRUE(AskYesOrNoC_hv(0, 0, -1, nullptr, "Go?"));
    bool3 d = 0;
    bool cancelled = true;
    EXPECT_FALSE(AskYesOrNo_hv(0, 0, d, &cancelled, "Go?"));
    EXPECT_EQ(d, 0);
    EXPECT_FALSE(cancelled);
    std::unique_ptr<strin_hv> choice(AskChoice_hv(0, 0, "red,green,blue", "green", "Colour?"));
    EXPECT_STREQ(choice->getCStr(), "green");
    std::unique_ptr<strin_hv> none(AskChoice_hv(0, 0, "red,green,blue", nullptr, "Colour?"));
    EXPECT_STREQ(none->getCStr(), "");
    double x = 12;
    EXPECT_FALSE(AskNumber_hv(x, nullptr, 0, 10, false, "Number?"));
    EXPECT_EQ(x, 10);
    int k = -4;
    EXPECT_FALSE(AskInteger_hv(k, nullptr, 0, 10, false, "Count?"));
    EXPECT_EQ(k, 0);
    bool save = true;
    EXPECT_EQ(AskSaveChanges_fc_hv("net", "/tmp", false, &save), 1);
    EXPECT_TRUE(save);
    char line[20] = "keep";
    EXPECT_TRUE(InputLine_hv(line, 10, 2));
    EXPECT_STREQ(line, "keep");
    EXPECT_EQ(InputString_hv(line, "xy", 10, 0), 'x');
    char name[31] = "Untitled_1";
    EXPECT_FALSE(AskIDName_hv(name, false, "Name?"));
    // An illegal default can never be changed without input: cancelled, not a loop.
    std::strcpy(name, "9 lives");
    EXPECT_TRUE(AskIDName_hv(name, false, "Name?"));
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(Rest(), "n\n3\n");
}

TEST_F(QuestionsTest, YesOrNoAnswersByDefaultAndKey) {
    struct Case { bool3 dflt; const char* input; bool answer; const char* label; const char* rest; };
    const Case cases[] = {
        {1, "\n", true, "YES/no", ""},
        {1, "n\nz", false, "YES/no", "z"},
        {1, "x\n", true, "YES/no", ""},        // any key but a no key is yes
        {0, "\n", false, "yes/NO", ""},
        {0, "T\n", true, "yes/NO", ""},
        {0, "q\n", false, "yes/NO", ""},
        {-1, "\nq\n0\nz", false, "yes/no", "z"},  // undecided: Enter is passed over
        {-1, "1\n", true, "yes/no", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Feed(c.input);
        bool3 d = c.dflt;
        bool cancelled = true;
        StartOutput();
        EXPECT_EQ(AskYesOrNo_hv(0, 0, d, &cancelled, "Save %s?", "it"), c.answer);
        EXPECT_EQ(Output(), std::string("Save it? (") + c.label + ") ");
        EXPECT_EQ(d, c.answer ? 1 : 0);
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(Rest(), c.rest);
    }
}

TEST_F(QuestionsTest, YesOrNoAtEndOfInputIsCancelledAndKeepsDefault) {
    Feed("");
    bool3 d = -1;
    bool cancelled = false;
    StartOutput();
    EXPECT_TRUE(AskYesOrNo_hv(0, 0, d, &cancelled, "Go?"));
    Output();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(d, -1);
    Feed("");
    StartOutput();
    EXPECT_FALSE(AskYesOrNoCancelThrowsC(0, 0, 0, "Go?"));
    Output();
}

TEST_F(QuestionsTest, QuestionsInARowEachTakeOneLine) {
    Feed("yes please\nno\n");
    StartOutput();
    EXPECT_TRUE(AskYesOrNoC_hv(0, 0, 0, nullptr, "First?"));
    EXPECT_TRUE(CantUndo_hv(-9016) == false);
    EXPECT_EQ(Output(), "First? (yes/NO) Can't undo this operation.  Proceed? (YES/no) ");
}

TEST_F(QuestionsTest, ChoicePicksByDigitElseDefault) {
    struct Case { const char* input; const char* dflt; const char* result; };
    const Case cases[] = {
        {"3\n", "green", "blue"}, {"1\n", "green", "red"}, {"5\n", "green", "green"},
        {"\n", "green", "green"}, {"", "green", "green"},   {"9\n", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Feed(c.input);
        StartOutput();
        std::unique_ptr<strin_hv> r(AskChoice_hv(0, 0, "red,green,blue", c.dflt, "which >-Bnet colour, 1 to %d: ", 3));
        EXPECT_EQ(Output(), "Which Bayes net colour, 1 to 3: ");
        EXPECT_STREQ(r->getCStr(), c.result);
    }
    std::unique_ptr<strin_hv> first(AskChoice_fc_hv(0, 0, "one", "two", "three"));
    EXPECT_STREQ(first->getCStr(), "one");
}

TEST_F(QuestionsTest, InputLineEditsAndShowsItsDefault) {
    struct Case { int mode; const char* start; const char* input; int maxlen; bool ok; const char* result; const char* shown; };
    const Case cases[] = {
        {2, "abc", "\n", 10, true, "abc", " (abc): \n"},
        {2, "abc", "xy\n", 10, true, "xy", " (abc): \n"},
        {2, "abc", "x\b\n", 10, true, "", " (abc): \n"},       // typed then erased: empty
        {2, "abcdef", "\n", 3, true, "abc", " (abc): \n"},     // the default is cut to fit
        {0, "old", "\n", 10, true, "", "\n"},
        {1, "old", "ab\bc\n", 10, true, "ac", ": \n"},
        {0, "", "abcdef\n", 3, true, "abc", "\n"},             // extra keys are refused
        {0, "old", "ab\033rest\n", 10, false, "ab", "\n"},     // Escape cancels
        {2, "abc", "xy", 10, false, "abc", " (abc): \n"},      // end of input cancels
        // UTF-8 characters stay whole: a default cut to fit, keys refused
        // inside a character, and an erase takes the whole character.
        {2, "ab\xE2\x82\xAC", "\n", 3, true, "ab", " (ab): \n"},
        {2, "ab\xE2\x82\xAC", "\n", 4, true, "ab", " (ab): \n"},
        {2, "ab\xE2\x82\xAC", "\n", 5, true, "ab\xE2\x82\xAC", " (ab\xE2\x82\xAC): \n"},
        {0, "", "a\xF0\x9D\x84\x9E\n", 3, true, "a", "\n"},
        {0, "", "a\xF0\x9D\x84\x9Ez\n", 4, true, "a", "\n"},
        {0, "", "a\xC3\xA9\b\n", 10, true, "a", "\n"},
        {0, "", "a\xC3\xA9\b\bx\n", 10, true, "x", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Feed(c.input);
        char buf[20];
        std::strcpy(buf, c.start);
        StartOutput();
        EXPECT_EQ(InputLine_hv(buf, c.maxlen, c.mode), c.ok);
        EXPECT_EQ(Output(), c.shown);
        EXPECT_STREQ(buf, c.result);
        EXPECT_EQ(Rest(), "");
    }
    Feed("abc\n");
    char buf[8] = "z";
    EXPECT_EQ(InputString_hv(buf, "\n", 5, 7), 0);   // an unknown mode reads nothing
    EXPECT_EQ(Rest(), "abc\n");
}

TEST_F(QuestionsTest, AskStringShowsPromptAsItStandsAndReportsCancel) {
    Feed("yes\n");
    char text[21] = "";
    bool cancelled = true;
    StartOutput();
    AskString_fc_hv(text, 20, 0, &cancelled, 0, "%s", "100% sure >-Bnet?");
    EXPECT_EQ(Output(), "100% sure >-Bnet?\n");
    EXPECT_STREQ(text, "yes");
    EXPECT_FALSE(cancelled);

    Feed("\033\n");
    StartOutput();
    AskString_fc_hv(text, 20, 0, &cancelled, 0, "Again?");
    Output();
    EXPECT_TRUE(cancelled);

    Feed("");
    StartOutput();
    bool threw = false;
    try {
        AskStringCancelThrows_fc(text, 20, 0, 0, "Name?");
    } catch (rept_hv* r) {
        threw = r == Abort_rept_hv;
    }
    Output();
    EXPECT_TRUE(threw);
}

TEST_F(QuestionsTest, AskNumberRetriesUntilAcceptable) {
    // Each refusal prints its error and asks "Halt?"; the empty answer says no.
    Feed("abc\n\n20\n\n3.140\n");
    double x = 5;
    int digits = 3;
    StartOutput();
    EXPECT_FALSE(AskNumber_hv(x, &digits, 0, 10, false, "How many?"));
    std::string out = Output();
    EXPECT_EQ(x, 3.14);
    EXPECT_EQ(digits, 4);
    EXPECT_NE(out.find("How many? (5): "), std::string::npos) << out;
    EXPECT_NE(out.find("**2005** 'abc' is not a proper number."), std::string::npos) << out;
    EXPECT_NE(out.find("**2140** The number must be between 0 and 10."), std::string::npos) << out;
    EXPECT_NE(out.find("Halt? (yes/NO) "), std::string::npos) << out;

    // An empty answer where none is allowed, then the user halts.
    Feed("x\b\ny\n");
    StartOutput();
    EXPECT_TRUE(AskNumber_hv(x, nullptr, 0, 10, false, "Again?"));
    out = Output();
    EXPECT_NE(out.find("**2397** A number must be entered (or press cancel)."), std::string::npos) << out;
    EXPECT_EQ(x, 3.14);

    Feed("");
    StartOutput();
    EXPECT_TRUE(AskNumber_hv(x, nullptr, 0, 10, false, "Again?"));
    Output();
}

TEST_F(QuestionsTest, AskIntegerRefusesFractionsAndAllowsEmpty) {
    Feed("2.5\n\n7\n");
    int v = 1;
    StartOutput();
    EXPECT_FALSE(AskInteger_hv(v, nullptr, 0, 10, false, "Count?"));
    std::string out = Output();
    EXPECT_EQ(v, 7);
    EXPECT_NE(out.find("**2268** The number must be an integer (no digits after the decimal point)."),
              std::string::npos) << out;

    bool empty = true;   // undefined start: nothing is offered, Enter gives empty
    Feed("\n");
    StartOutput();
    EXPECT_FALSE(AskInteger_hv(v, &empty, 0, 10, true, "Count?"));
    Output();
    EXPECT_TRUE(empty);
    EXPECT_EQ(v, 7);

    empty = false;
    Feed("x\b\n");
    StartOutput();
    EXPECT_FALSE(AskInteger_hv(v, &empty, 0, 10, true, "Count?"));
    Output();
    EXPECT_TRUE(empty);
}

TEST_F(QuestionsTest, AskIDNameAsksAgainUntilLegal) {
    // The refusal is shown and asks "Halt?"; Enter says no.
    Feed("9lives\n\ngood_name\n");
    char name[31] = "";
    StartOutput();
    EXPECT_FALSE(AskIDName_hv(name, false, "ID for %s: ", "project"));
    std::string out = Output();
    EXPECT_STREQ(name, "good_name");
    EXPECT_NE(out.find("ID for project: \n"), std::string::npos) << out;
    EXPECT_NE(out.find("**2498** That is not allowed as an ID name, because '9lives' starts with"), std::string::npos) << out;
    EXPECT_NE(out.find("ID for project:  (9lives): \n"), std::string::npos) << out;
    ClearErrors_ihv(*env, XXX_ERR, false);

    name[0] = 0;
    Feed("\n");
    StartOutput();
    EXPECT_FALSE(AskIDName_hv(name, true, "ID: "));
    Output();
    EXPECT_STREQ(name, "");
}

TEST_F(QuestionsTest, AskIDNameRefusesTypedNameBeginningFFFEWithoutReadingPastIt) {
    // Typed bytes FF FE and 28 letters fill the 31-byte buffer to its one
    // zero byte: taken as a 16-bit text, its check would read past the end.
    Feed("\xFF\xFE" + std::string(28, 'A') + "\n\ngood_name\n");
    std::unique_ptr<char[]> name(new char[31]());
    StartOutput();
    EXPECT_FALSE(AskIDName_hv(name.get(), false, "ID: "));
    const std::string out = Output();
    EXPECT_STREQ(name.get(), "good_name");
    EXPECT_NE(out.find("**2498** That is not allowed as an ID name"), std::string::npos) << out;
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(QuestionsTest, AskNodeNameTakesAFullLineBeginningFFFEWithoutReadingPastIt) {
    // 256 typed bytes fill the answer; beginning FF FE, the text is searched
    // as a 16-bit one, which once ran past the buffer's one zero byte.  No
    // node matches, "Halt?" takes Enter (no), and the next answer picks Sun.
    Bnet_bn net("Ask", env);
    net.newNode("Rain", 2);
    Bnode_bn* sun = net.newNode("Sun", 2);
    Feed("\xFF\xFE" + std::string(254, 'A') + "\n\nsu\n");
    StartOutput();
    EXPECT_EQ(AskNodeName(&net), sun);
    Output();
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(QuestionsTest, SaveChangesKeys) {
    struct Case { const char* input; int result; int save; };
    const Case cases[] = {
        {"d\n", 0, 0}, {"N\n", 0, 0}, {"s\n", 0, 1}, {"o\n", 0, 1},
        {"\033\n", 1, -1}, {"c\n", 1, -1}, {"\n", 1, -1}, {"", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Feed(c.input);
        int save = -1;
        bool s = false;
        StartOutput();
        int r = AskSaveChanges_fc_hv("Cancer", "/nets", true, &s);
        std::string out = Output();
        EXPECT_EQ(out, "Save changes to Jovira document 'Cancer' in directory /nets before quitting (y/n)? ");
        EXPECT_EQ(r, c.result);
        if (r == 0) save = s;
        EXPECT_EQ(save, c.save);
    }
    Feed("y\n");
    StartOutput();
    bool s = false;
    EXPECT_EQ(AskSaveChanges_fc_hv("Cancer", nullptr, false, &s), 0);
    EXPECT_EQ(Output(), "Save changes to Jovira document 'Cancer' before closing (y/n)? ");
    EXPECT_TRUE(s);
}

// The default input is the process's standard input.
TEST_F(QuestionsTest, ReadsStandardInputByDefault) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char text[] = "n\n";
    ASSERT_EQ(write(fds[1], text, 2), 2);
    close(fds[1]);
    int savedFd = dup(0);
    ASSERT_GE(savedFd, 0);
    dup2(fds[0], 0);
    close(fds[0]);
    clearerr(stdin);
    StartOutput();
    bool answer = AskYesOrNoC_hv(0, 0, 1, nullptr, "Go?");
    Output();
    dup2(savedFd, 0);
    close(savedFd);
    clearerr(stdin);
    EXPECT_FALSE(answer);
}

}  // namespace
