// Console messages, the message log, and the rewording of marked words for
// each kind of client.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/library_fixture.h"
#include "core/console.h"
#include "core/wording.h"

namespace {

// Fixture for tests that write messages while the library is running. The log switches and the
// file name are globals, so whatever a test changes there would carry over into the next one
// unless TearDown put it back. The path is also kept in logPath, so the file can be removed after
// the library's copy of the name is gone.
class ConsoleTest : public StartedLibraryTest {
protected:
    std::string logPath;
    void TearDown() override {
        LoggingToFileOn_hv = false;
        NoScreenWhenLog_hv = false;
        AlwaysCloseLogFile_hv = true;
        // The log is closed while its name still exists; the name is freed afterwards. In a test
        // that never named a log, the pointer is null and delete[] does nothing.
        CloseMessageLog_hv();
        delete[] LogFileName_hv;
        LogFileName_hv = nullptr;
        if (!logPath.empty()) std::remove(logPath.c_str());
        StartedLibraryTest::TearDown();
    }
    void LogTo() {
        char path[] = "/tmp/jovira_log_XXXXXX";
        // mkstemp creates the file, which reserves a unique name. The descriptor is closed at once
        // because the library is given the name, not the descriptor.
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        logPath = path;
        // Allocated with new[] to match the delete[] in TearDown, with one extra char for the
        // terminator.
        LogFileName_hv = new char[logPath.size() + 1];
        std::snprintf(LogFileName_hv, logPath.size() + 1, "%s", logPath.c_str());
        LoggingToFileOn_hv = true;
    }
    std::string LogText() const {
        // Reads through a stream of its own, so it sees just what has already reached the file,
        // not text still held in a buffer.
        std::ifstream f(logPath);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(ConsoleTest, NothingReachesTheScreenByDefault) {
    // Start-up leaves the console output switch at 0.
    EXPECT_EQ(env->consoleOutputMode, 0);
    StartOutput();
    EXPECT_EQ(Printf_hv("x"), 0);
    EXPECT_EQ(RawPrintf_hv("y"), 0);
    EXPECT_EQ(ErrPrintf_hv(-2005, 5, 3, 1, "'%s' is not a proper number", "x"), 0);
    EXPECT_EQ(Output(), "");
    // Both output switches are needed.
    env->consoleOutputMode = 1;
    env->messageOutputMode = 0;
    StartOutput();
    EXPECT_EQ(RawPrintf_hv("y"), 0);
    EXPECT_EQ(Output(), "");
}

TEST_F(ConsoleTest, ErrorLinesHaveTheirForms) {
    ScreenOn();
    struct Case { int number; int severity; int level; const char* format; const char* out; };
    // Severities 4 and 5 put the number between stars, 3 puts it in brackets, and 2 shows the text
    // alone; the severity 6 row has stars but no number. The first letter is capitalised and a
    // full stop added. Level 0 silences even severity 5.
    const Case cases[] = {
        {-2005, 5, 3, "'x' is not a proper number", "\n**2005** 'x' is not a proper number.\n"},
        {-2005, 4, 1, "a >-Bnet problem", "\n**2005** A Bayes net problem.\n"},
        {1000, 6, 1, "internal", "\n**** Internal.\n"},
        {-2005, 3, 1, "just so", "[2005]  Just so.\n"},
        {0, 2, 1, "plain", "Plain.\n"},
        {-2005, 5, 0, "level 0 writes nothing", ""},
    };
    for (const Case& c : cases) {
        StartOutput();
        // The text goes in as an argument of "%s", so the >-Bnet row also shows that marks are
        // replaced after the arguments are filled in.
        EXPECT_EQ(ErrPrintf_hv(c.number, c.severity, c.level, 0, "%s", c.format), 0);
        EXPECT_EQ(Output(), c.out) << c.format;
    }
    StartOutput();
    AlertPrintf_hv("careful with the >-Bnode");
    EXPECT_EQ(Output(), "Careful with the node.\n");
}

TEST_F(ConsoleTest, HaltingThreadPrintsNothingAndThrowsInModeTwo) {
    ScreenOn();
    rex_hv = -4;
    StartOutput();
    EXPECT_EQ(Printf_hv("x"), 0);
    // With rex_hv nonzero, ErrPrintf_hv returns that value instead of 0, while Printf_hv above
    // still returns 0.
    EXPECT_EQ(ErrPrintf_hv(-1, 5, 3, 1, "x"), -4);
    EXPECT_EQ(Output(), "");
    bool thrown = false;
    try {
        ErrPrintf_hv(-1, 5, 3, 2, "x");
    } catch (rept_hv* r) {
        // The exception is a pointer, so the check is for the shared abort report itself, not for
        // one with equal contents.
        thrown = r == Abort_rept_hv;
    }
    rex_hv = 0;
    EXPECT_TRUE(thrown);
}

TEST_F(ConsoleTest, BeepsAreCounted) {
    ScreenOn();
    // The count is global and may not start at 0, so the test compares against its value
    // beforehand.
    int before = NumErrBeepsThisCommand;
    StartOutput();
    ErrPrintf_hv(-1, 5, 2, 0, "beep");
    Output();
    EXPECT_EQ(NumErrBeepsThisCommand, before + 1);
}

TEST_F(ConsoleTest, PrintfRewordsAndLongTextsSurvive) {
    ScreenOn();
    StartOutput();
    Printf_hv("%s >-Bnodes\n", "two");
    std::string big(5000, 'z');
    int n = Printf_hv("%s", big.c_str());
    std::string out = Output();
    // "two nodes\n" is exactly 10 characters, so the z's start right after it.
    EXPECT_EQ(out.substr(0, 10), "two nodes\n");
    EXPECT_EQ(n, 5000);
}

TEST_F(ConsoleTest, DebugOutputFollowsItsLevel) {
    ScreenOn();
    StartOutput();
    EXPECT_EQ(DPrintf_hv(1, "hidden"), 0);
    // A message is written when its level is no higher than this one: at 2, level 3 stays hidden
    // and level 2 appears. The fixture does not reset it, so the test does.
    DebugPrintLevel_hv = 2;
    EXPECT_EQ(DPrintf_hv(3, "hidden"), 0);
    EXPECT_EQ(DPrintf_hv(2, "shown"), 5);
    DebugPrintLevel_hv = 0;
    EXPECT_EQ(Output(), "shown");
}

TEST_F(ConsoleTest, LogGetsEveryMessageAndCanReplaceTheScreen) {
    LogTo();
    ScreenOn();
    StartOutput();
    // The result counts the characters of the finished text once, though it goes to both screen
    // and log: "first 1\n" is 8.
    EXPECT_EQ(RawPrintf_hv("first %d\n", 1), 8);
    NoScreenWhenLog_hv = true;
    EXPECT_EQ(RawPrintf_hv("second\n"), 7);
    env->consoleOutputMode = 0;           // the log does not need the screen
    EXPECT_EQ(RawPrintf_hv("third\n"), 6);
    EXPECT_EQ(Output(), "first 1\n");
    EXPECT_EQ(LogText(), "first 1\nsecond\nthird\n");
}

TEST_F(ConsoleTest, Utf16TextIsOnlyNotedInTheLog) {
    LogTo();
    ScreenOn();
    NoScreenWhenLog_hv = true;
    StartOutput();
    // The result is the length of the note, not of the text: "<Unicode>" plus a newline is 10,
    // while "wide" has 4 characters.
    EXPECT_EQ(RawPrintf_hv(u"wide"), 10);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(LogText(), "<Unicode>\n");
}

TEST_F(ConsoleTest, LogStaysOpenWhenAsked) {
    LogTo();
    AlwaysCloseLogFile_hv = false;
    RawPrintf_hv("a");
    RawPrintf_hv("b");
    // The log is still open here, so both messages must have been flushed to the file as they were
    // written.
    EXPECT_EQ(LogText(), "ab");
    EXPECT_EQ(TurnOnMessageLogging_fc_hv(false, nullptr), 0);
    EXPECT_FALSE(LoggingToFileOn_hv);
    // Turning on needs a file name.
    delete[] LogFileName_hv;
    LogFileName_hv = nullptr;
    EXPECT_EQ(TurnOnMessageLogging_fc_hv(true, "log to"), 1);
    EXPECT_FALSE(LoggingToFileOn_hv);
}

// The log file's name is a text of the host's (a C host has no way to make
// a block the library could free): the library writes through it and the
// close leaves it alone, so a host may give it a static array.
TEST_F(ConsoleTest, TheHostsLogFileNameOutlivesTheClose) {
    char path[] = "/tmp/jovira_hostlog_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    logPath = path;
    static char hostName[64];
    std::snprintf(hostName, sizeof hostName, "%s", path);
    LogFileName_hv = hostName;
    LoggingToFileOn_hv = true;
    RawPrintf_hv("before");
    CloseLibrary();
    EXPECT_EQ(LogFileName_hv, hostName);
    ASSERT_TRUE(StartLibrary());
    // The restart may give a different environment, so the fixture's pointer is fetched again.
    env = CurEnv_hv;
    RawPrintf_hv(" after");
    // The name and the switch both survive the close, and the reopened file is appended to:
    // starting it afresh would leave just " after".
    EXPECT_EQ(LogText(), "before after");
    LogFileName_hv = nullptr;   // not the fixture's to free
}

TEST_F(ConsoleTest, NotDoneIsAnErrorWithoutUserInput) {
    TellNotDone_hv();
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2195);
    // The stored message keeps its mark; making the report does not reword it.
    EXPECT_EQ(Mesg(r), "that is not yet available with this version of >-Jovira");
}

// ---- Wording -----------------------------------------------------------------

std::string Reword(const char* text, int kind) {
    char out[400];
    ModifyMesgForClient_hv(out, sizeof out, text, kind);
    return out;
}

TEST(WordingTest, MarkedWordsByClientKind) {
    struct Case { const char* text; int kind; const char* out; };
    // A hyphen right after a marked word ends it and is dropped, as in >-Jovira-'s. A word is cut
    // at 30 characters: the 26 letters and 0123 remain, and 456789 is lost rather than copied as
    // plain text.
    const Case cases[] = {
        {">-Bnet and >-node", 0, "Bayes net and node"},
        {">-Bnode", 1, "node_bn"},
        {">-finding", 1, "finding"},                   // not in the C table: the library's word
        {">-nosuchword here", 1, "nosuchword here"},   // in no table: the word itself
        {"a >-cr b", 0, "a \n b"},
        {"a >-cr b", 1, "a \n b"},                     // empty C entry: the library's word
        {">-Jovira-'s", 1, "Jovira's"},
        {">-Jovira-'s", 3, "Jovira's"},
        {">-Halvek", 1, "Halvek"},
        {">-Bnet", 9, "Bayes net"},                   // unknown kinds read as kind 0
        {">- Bnet!", 1, "net_bn!"},                    // characters before the word are skipped
        {"no marks", 1, "no marks"},
        {">-abcdefghijklmnopqrstuvwxyz0123456789 end", 1, "abcdefghijklmnopqrstuvwxyz0123 end"},
        {"In function >-GetNodeBeliefs2_bn: x", 1, "In function GetNodeBeliefs2_bn: x"},
    };
    for (const Case& c : cases) EXPECT_EQ(Reword(c.text, c.kind), c.out) << c.text << " kind " << c.kind;
}

TEST(WordingTest, LookupsAndSingleWords) {
    EXPECT_STREQ(LookupWord("Bnet", 1), "net_bn");
    // An empty entry gives "", and a missing word or an unknown kind gives null.
    // ModifyMesgForClient_hv falls back to the library's word in all these cases.
    EXPECT_STREQ(LookupWord("cr", 1), "");
    EXPECT_EQ(LookupWord("finding", 1), nullptr);
    EXPECT_EQ(LookupWord("Bnet", 7), nullptr);
    const char* plain = "plain";
    // Compares addresses: unmarked text comes back as the same pointer, not a copy.
    EXPECT_EQ(TransWord_hv(plain, 1), plain);
    EXPECT_STREQ(TransWord_hv(">-Bnodes", 1), "nodelist_bn");
    // The sized form never writes past its room.
    char small[8];
    ModifyMesgForClient_hv(small, sizeof small, ">-APICheckingLevelEN", 0);
    // Eight chars hold 7 characters, "degree" and a space, plus the terminator; the rest of the
    // wording is cut off.
    EXPECT_STREQ(small, "degree ");
}

}  // namespace
