// Parse errors: the one message layout, the report kept for a parse step,
// warnings about unknown words, halts, and the Java client's lowering.
#include <string>

#include "tokenizer_fixture.h"
#include "core/memory.h"
#include "core/wording.h"

namespace {

using ParseErrorTest = TokenizerTest;

// Checks how a parser builds a report from a format, its context fields and a position, and which
// report it keeps for the current step. The kept report is state that making, taking in or
// checking for errors may change, and that clearing or displaying empties, so the order of calls
// in a test matters. Halts and reports made elsewhere live outside the parser until checkError
// brings them in. Tests that change global settings put them back before they check results.
TEST_F(ParseErrorTest, MessageLayout) {
    struct Case {
        const char* kind;
        const char* name;
        const char* field;
        int64_t posn;
        const char* file;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, 5, "net.dne", "bad thing, on line 2 char 3 of file 'net.dne'"},
        {"node", "A", "states", 5, "net.dne",
         "bad thing, while reading field `states` of node 'A', on line 2 char 3 of file 'net.dne'"},
        {"node", "A", nullptr, 5, "net.dne", "bad thing, while reading node 'A', on line 2 char 3 of file 'net.dne'"},
        {"node", nullptr, "states", 0, "net.dne", "bad thing, while reading a node, on line 1 char 1 of file 'net.dne'"},
        {nullptr, "A", "states", 5, "net.dne", "bad thing, on line 2 char 3 of file 'net.dne'"},
        {nullptr, nullptr, nullptr, -1, "net.dne", "bad thing, in file 'net.dne'"},
        {nullptr, nullptr, nullptr, 5, "", "bad thing, on line 2 char 3"},
        {nullptr, nullptr, nullptr, -1, "", "bad thing"},
    };
    for (const Case& c : cases) {
        OpenParser op = Open("ab\ncdef", basic, false, c.file);
        // The field is named only if both kind and name are set, and a name without a kind is
        // ignored. A position of -1 leaves out line and character, and an empty file name leaves
        // out the file.
        op->kind = c.kind;
        op->name = c.name;
        op->field = c.field;
        rept_hv* r = op->makeErrorAt(c.posn, -3001, "bad %s", "thing");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Mesg(r), c.expected);
        EXPECT_EQ(r->severity, ERROR_ERR);
        EXPECT_EQ(r->posn, c.posn);
    }
}

TEST_F(ParseErrorTest, LongMessageIsCutKeepingThePosition) {
    OpenParser op = Open("x\ny", basic, false, "some/file.dne");
    op->gotoPosn(2);
    std::string longText(700, 'm');
    rept_hv* r = op->makeError(-3002, "%s", longText.c_str());
    std::string m = Mesg(r);
    std::string tail = ", on line 2 char 1 of file 'some/file.dne'";
    // The limit covers the whole message. The position part takes 42 characters, which leaves at
    // most 470 for the text before it.
    EXPECT_EQ(m.size(), 512u);
    // Guards the subtraction below, which is unsigned and would wrap for a shorter message.
    ASSERT_GE(m.size(), tail.size());
    EXPECT_EQ(m.substr(m.size() - tail.size()), tail);
}

TEST_F(ParseErrorTest, FileFormNamesTheFile) {
    OpenParser op = Open("line one\nline two", basic, true);
    // The second line starts at offset 9, so 14 is its sixth character.
    op->gotoPosn(14);
    rept_hv* r = op->makeWarning(-3003, "odd");
    EXPECT_EQ(r->severity, WARNING_ERR);
    std::string m = Mesg(r);
    EXPECT_EQ(m.rfind("odd, on line 2 char 6 of file '" + dir, 0), 0u) << m;
}

TEST_F(ParseErrorTest, KeptReportIsTheMostSevereOfTheStep) {
    OpenParser op = Open("text", basic);
    EXPECT_EQ(op->kept, nullptr);
    rept_hv* first = op->makeError(-3004, "first");
    op->makeError(-3005, "second");
    op->makeWarning(-3006, "a warning");
    op->makeNotice(-3007, "a notice");
    // A later error of the same severity does not replace the first one, and weaker reports do not
    // either.
    EXPECT_EQ(op->kept, first);
    rept_hv* worse = NewError_ihv_hv(false, NOTDISP_ERR, XXX_ERR, env, -3008, "internal");
    // This report was made without the parser and is more severe, so it takes the place of the
    // kept error.
    op->handleError(*worse);
    EXPECT_EQ(op->kept, worse);

    // Clearing only lets go of the kept report; the first one is still valid and is set again
    // below.
    op->clearError();
    EXPECT_EQ(op->kept, nullptr);
    rept_hv* w = NewError_ihv_hv(false, NOTDISP_ERR, WARNING_ERR, env, -3009, "w");
    op->setError(w);
    EXPECT_EQ(op->kept, w);
    EXPECT_EQ(w->posn, 0);   // given the current position
    op->setError(first);
    EXPECT_EQ(op->kept, first);
    // Setting a weaker report has no effect while a more severe one is kept.
    op->setError(w);
    EXPECT_EQ(op->kept, first);
}

TEST_F(ParseErrorTest, RewordedReportGetsContextAndPositionOnce) {
    OpenParser op = Open("abc", basic);
    op->kind = "node";
    op->name = "B";
    rept_hv* r = newerrwait_hv(-3010, "raw conversion text");
    op->gotoPosn(1);
    // The report's own message is the argument of its new text, so it is both source and target of
    // the rewording.
    op->makeError(*r, "%s", r->mesg);
    EXPECT_EQ(Mesg(r), "raw conversion text, while reading node 'B', on line 1 char 2 of file 'text'");
    // Taking it into the step again does not add the context twice.
    op->handleError(*r);
    op->checkError();
    EXPECT_EQ(Mesg(r), "raw conversion text, while reading node 'B', on line 1 char 2 of file 'text'");
}

TEST_F(ParseErrorTest, UnknownWordWarningsAreLimited) {
    OpenParser op = Open("text", basic);
    for (int i = 1; i <= 4; ++i) {
        rept_hv* r = op->makeWarningUnknown("colour", -3011, "unknown word '%s'", "colour");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Mesg(r).rfind("unknown word 'colour'", 0), 0u);
        ASSERT_NE(r->subject, nullptr);
        EXPECT_STREQ(r->subject, "colour");
    }
    // Four warnings come in full, the fifth announces that there are more, and from the sixth on
    // the result is null, which callers must allow for.
    rept_hv* fifth = op->makeWarningUnknown("colour", -3011, "unknown word '%s'", "colour");
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(Mesg(fifth).rfind("More warnings of the form: unknown word 'colour'", 0), 0u);
    EXPECT_EQ(op->makeWarningUnknown("colour", -3011, "unknown word '%s'", "colour"), nullptr);
    EXPECT_EQ(Count(-3011), 5);

    strin_hv other("shade");
    // The limit is counted for each pair of word and number, so a new word or a new number starts
    // afresh.
    EXPECT_NE(op->makeWarningUnknown(other, -3011, "unknown word '%s'", "shade"), nullptr);
    EXPECT_NE(op->makeWarningUnknown("colour", -3012, "unknown word '%s'", "colour"), nullptr);
}

TEST_F(ParseErrorTest, HaltIsTakenIntoTheStepAndThrown) {
    OpenParser op = Open("text", basic);
    rex_hv = -4;
    op->checkError();
    // Reset before the first assertion, because a failing ASSERT leaves the test at once and would
    // carry the halt into later ones.
    rex_hv = 0;
    rept_hv* r = op->kept;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3605);
    EXPECT_EQ(Mesg(r).rfind("user halted reading", 0), 0u);
    EXPECT_TRUE(r->isInCategory(USER_HALTED_COND));
    try {
        // The kept report itself is thrown, as a pointer, and the parser lets go of it even though
        // the call does not return normally.
        op->displayError();
        ADD_FAILURE() << "no throw";
    } catch (rept_hv* thrown) {
        EXPECT_EQ(thrown, r);
    }
    EXPECT_EQ(op->kept, nullptr);
}

TEST_F(ParseErrorTest, PendingErrorJoinsTheStepAndStaysListed) {
    OpenParser op = Open("text", basic);
    rept_hv* elsewhere = newerrwait_hv(-3013, "made elsewhere");
    op->checkError();
    EXPECT_EQ(op->kept, elsewhere);
    // Unlike a halt, an ordinary error is not thrown. It only leaves the step, and the same report
    // stays in the list.
    EXPECT_NO_THROW(op->displayError());
    EXPECT_EQ(op->kept, nullptr);
    EXPECT_EQ(Find(-3013), elsewhere);
}

TEST_F(ParseErrorTest, JavaClientGetsWarnings) {
    OpenParser op = Open("text", basic);
    int savedClient = env->clientType;
    const char* savedName = CurrentAPIFuncName;
    env->clientType = JAVA_CLIENT;
    CurrentAPIFuncName = "ReadNet_bn";
    rept_hv* r = op->makeError(-3014, "soft");
    // Both globals go back before the checks, and the second error below needs them restored to
    // show that it is not lowered.
    env->clientType = savedClient;
    CurrentAPIFuncName = savedName;
    EXPECT_EQ(r->severity, WARNING_ERR);
    // Outside an interface call the error stays an error.
    rept_hv* plain = op->makeError(-3015, "hard");
    EXPECT_EQ(plain->severity, ERROR_ERR);
}

}  // namespace
