// The environment functions of the interface, and the concurrency controls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "core/mutex.h"

namespace {

// Calls the library's environment functions with good and bad arguments and checks the answer, the
// environment's fields and the report a failure leaves in the calling thread's list. The
// environment outlives a test, so the fixture saves the language name, client type and memory
// limit on top of what its base handles, and puts them back afterwards. Where failures follow one
// another, the list is cleared between them or the newest report is read. The last tests switch
// the concurrency modes and empty the thread's list.
class EnvFuncsTest : public StartedLibraryTest {
protected:
    char savedLanguage[100] = {0};
    int savedClient = 0;
    double savedLimit = 0;
    void SetUp() override {
        // The base assigns env, so it has to run before the lines below read from it.
        StartedLibraryTest::SetUp();
        std::memcpy(savedLanguage, env->languageName, sizeof savedLanguage);
        savedClient = env->clientType;
        savedLimit = MaxMemoryLimit;
    }
    void TearDown() override {
        std::memcpy(env->languageName, savedLanguage, sizeof savedLanguage);
        env->clientType = savedClient;
        MaxMemoryLimit = savedLimit;
        // Reset rather than saved: the InternalThreads cases leave it at -3.
        NumThreadsMA = 0;
        // A refused environment leaves its message here as well as in the list, so clearing the
        // reports does not empty it.
        env->failureText[0] = 0;
        StartedLibraryTest::TearDown();
    }
};

TEST_F(EnvFuncsTest, ArgumentCheckingReadsAndSetsTheLevel) {
    EXPECT_EQ(ArgumentChecking_hv(-1, nullptr), 3);
    EXPECT_EQ(APICheckLevel_hv(), 3);
    // Setting answers the old level: this call returns 3 while storing 4, which the next query
    // sees.
    EXPECT_EQ(ArgumentChecking_hv(4, nullptr), 3);
    EXPECT_EQ(ArgumentChecking_hv(-1, env), 4);
    // These lie just outside the accepted values, -1 and 1 to 4. Each refusal answers -1 and
    // leaves the level at 4, as checked after the loop.
    for (int bad : {0, 5, -2}) {
        EXPECT_EQ(ArgumentChecking_hv(bad, nullptr), -1);
        EXPECT_EQ(LastErrorNumber(), -5529);
        ClearErrors_hv(env, 6);
    }
    EXPECT_EQ(APICheckLevel_hv(), 4);
    ArgumentChecking_hv(0, nullptr);
    EXPECT_EQ(Mesg(LastError()), "argument 'setting' is 0, but it should be -1 or between 1 and 4 inclusive");
}

TEST_F(EnvFuncsTest, DamagedEnvironmentIsRefusedAtEveryLevel) {
    uint16_t fake[64] = {38276};
    environ_hv* bad = reinterpret_cast<environ_hv*>(fake);
    // Level 1 is the lowest setting, so the refusals below do not depend on a higher checking
    // level.
    ArgumentChecking_hv(1, env);
    EXPECT_EQ(ArgumentChecking_hv(-1, bad), -1);
    EXPECT_EQ(LastErrorNumber(), -5527);
    EXPECT_EQ(Mesg(LastError()), "ArgumentChecking_hv: NULL or damaged environ_hv passed");
    // The text lands in the real environment, although the damaged one was passed.
    EXPECT_STREQ(env->failureText, "ArgumentChecking_hv: NULL or damaged environ_hv passed");
    ClearErrors_hv(env, 6);
    EXPECT_EQ(GetEnvironUserData_hv(bad, 0), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5527);
    ClearErrors_hv(env, 6);
    SetEnvironUserData_hv(bad, 0, nullptr);
    EXPECT_EQ(LastErrorNumber(), -5624);       // fails with the unspecified-error report
    EXPECT_EQ(UserAllowed_hv(bad, 1), -1);
    EXPECT_EQ(LastErrorNumber(), -5619);
}

TEST_F(EnvFuncsTest, UserDataIsKept) {
    int token = 0;
    SetEnvironUserData_hv(nullptr, 0, &token);
    EXPECT_EQ(GetEnvironUserData_hv(env, 0), &token);
    // Null can also mean that no data is set, so the error number is what shows this call was
    // refused.
    EXPECT_EQ(GetEnvironUserData_hv(env, 4), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5631);
    SetEnvironUserData_hv(env, 1, nullptr);
    EXPECT_EQ(LastErrorNumber(), -5630);
    EXPECT_EQ(GetEnvironUserData_hv(env, 0), &token);
    // The token is a local variable, so its address must not stay in the environment after the
    // test.
    SetEnvironUserData_hv(env, 0, nullptr);
}

TEST_F(EnvFuncsTest, UserAllowedSetsAndReturnsThePreviousValue) {
    EXPECT_EQ(UserAllowed_hv(nullptr, -1), 0);    // start-up turned it off
    // The answer is the mode before the call, so the new value has to be read from the field or by
    // the next query.
    EXPECT_EQ(UserAllowed_hv(env, 1), 0);
    EXPECT_EQ(env->userInputMode, 1);
    EXPECT_EQ(UserAllowed_hv(env, -1), 1);
    EXPECT_EQ(UserAllowed_hv(env, 0), 1);
    EXPECT_EQ(env->userInputMode, 0);
    EXPECT_EQ(UserAllowed_hv(env, 2), -1);
    EXPECT_EQ(LastErrorNumber(), -5528);
    EXPECT_EQ(Mesg(LastError()), "argument 'setting' is 2, but it should be -1 or between 0 and 1 inclusive");
    EXPECT_EQ(env->userInputMode, 0);
}

TEST_F(EnvFuncsTest, MemoryLimitQueriesAndSets) {
    MaxMemoryLimit = 2e9;
    EXPECT_EQ(LimitMemoryUsage_hv(-1, nullptr), 2e9);
    // One byte under the minimum. The refusal changes nothing: the later call with 200000 still
    // answers the old 2e9.
    EXPECT_EQ(LimitMemoryUsage_hv(199999, nullptr), -1);
    EXPECT_EQ(LastErrorNumber(), -5620);
    EXPECT_EQ(Mesg(LastError()),
              "argument 'max_mem' is 199999 bytes, but it must be 200000 or greater (or -1 to just query) with this "
              "version of >-Jovira");
    EXPECT_EQ(LimitMemoryUsage_hv(200000, nullptr), 2e9);
    EXPECT_EQ(LimitMemoryUsage_hv(-1, env), 200000);
}

TEST_F(EnvFuncsTest, LanguageSetsTheClientKind) {
    std::strcpy(env->languageName, "C");
    env->clientType = 1;
    // The answer is the name being replaced: "C" here, then "Python" from the query with a null
    // language.
    EXPECT_STREQ(SetLanguage_hv(nullptr, "Python"), "C");
    EXPECT_EQ(env->clientType, 4);
    EXPECT_STREQ(SetLanguage_hv(nullptr, nullptr), "Python");
    EXPECT_STREQ(env->languageName, "Python");
    EXPECT_EQ(env->clientType, 4);
    EXPECT_STREQ(SetLanguage_hv(env, ".NET"), "Python");
    EXPECT_EQ(env->clientType, 5);
    // An unknown language keeps the previous one.
    EXPECT_STREQ(SetLanguage_hv(env, "Fortran"), "error");
    EXPECT_EQ(LastErrorNumber(), -5228);
    EXPECT_EQ(Mesg(LastError()),
              "argument 'language' is 'Fortran', but it should be 'Python', 'Java', 'C++', 'C', 'C#', 'Visual Basic' "
              "or 'COM'");
    EXPECT_STREQ(env->languageName, ".NET");
    EXPECT_EQ(env->clientType, 5);
    // Long names are cut at 48 characters.
    std::string longName(70, 'L');
    SetLanguage_hv(env, longName.c_str());
    EXPECT_STREQ(env->languageName, ".NET");
    // The closing quote makes the cut exact: with a 49th L before it, this text would not be
    // found.
    EXPECT_NE(Mesg(LastError()).find("'" + std::string(48, 'L') + "'"), std::string::npos);
}

TEST_F(EnvFuncsTest, WindowPositionsCheckTheirArguments) {
    int l = 9, t = 9, w = 9, h = 9;
    EXPECT_STREQ(GetAppWindowPosition_hv(env, &l, &t, &w, &h), "None");
    EXPECT_EQ(l + t + w + h, 0);
    EXPECT_STREQ(GetAppWindowPosition_hv(env, nullptr, nullptr, nullptr, nullptr), "None");
    // A refused environment still gives every position its 0.
    l = t = w = h = 9;
    int fake = 0;
    EXPECT_STREQ(GetAppWindowPosition_hv((environ_hv*)(void*)&fake, &l, &t, &w, &h), "error");
    EXPECT_TRUE(GetError_hv(env, ERROR_ERR, nullptr) || GetError_hv(nullptr, ERROR_ERR, nullptr));
    // Or-ing the four values gives 0 just when each of them is 0, whereas a sum could cancel out.
    EXPECT_EQ(l | t | w | h, 0);
    // The refusal may sit in this list or be known only to a call with a null environment, so both
    // are emptied before the count below.
    ClearErrors_hv(env, 6);
    while (report_hv* r = GetError_hv(nullptr, ERROR_ERR, nullptr)) ClearError_hv(r);
    // -1 is accepted for all four numbers, and so are null options.
    SetAppWindowPosition_hv(env, -1, -1, -1, -1, nullptr);
    EXPECT_EQ(NumPending(), 0);
    struct Case { int l, t, w, h, number; };
    // Each row has one value out of range and three zeros, so the error number shows which
    // argument was refused. The limits are -1 and 32000, hence -2 and 32001.
    const Case cases[] = {
        {32001, 0, 0, 0, -5664}, {0, -2, 0, 0, -5665}, {0, 0, 32001, 0, -5666}, {0, 0, 0, 99999, -5667}};
    for (const Case& c : cases) {
        SetAppWindowPosition_hv(env, c.l, c.t, c.w, c.h, "");
        EXPECT_EQ(LastErrorNumber(), c.number);
        ClearErrors_hv(env, 6);
    }
    SetAppWindowPosition_hv(env, 0, 0, 32001, 0, "");
    EXPECT_EQ(Mesg(LastError()), "argument 'width' is 32001, but it should be between 0 and 32000 inclusive (or -1)");
}

TEST_F(EnvFuncsTest, MessagesWindowPrintsToTheConsole) {
    ScreenOn();
    StartOutput();
    PrintToMessagesWindow_hv(env, "hello\n", nullptr);
    // UTF-16 text led by a byte order mark. The literal's own terminator supplies the second byte
    // of the closing 16-bit zero.
    PrintToMessagesWindow_hv(env, "\xFF\xFEo\0k\0\0", "");
    EXPECT_EQ(Output(), "hello\nok");
    ArgumentChecking_hv(4, env);
    PrintToMessagesWindow_hv(env, "x", "opts");
    EXPECT_EQ(LastErrorNumber(), -5198);
    ClearErrors_hv(env, 6);
    PrintToMessagesWindow_hv(env, "x", "\xFF\xFE\xE9\0\0");
    EXPECT_EQ(LastErrorNumber(), -5182);
    // Finding the text at index 0 with rfind tests that the message starts with it.
    EXPECT_EQ(Mesg(LastError()).rfind("in argument 'options', ", 0), 0u);
}

TEST_F(EnvFuncsTest, WindowedHostEntryPoints) {
    EXPECT_STREQ(SupportQad_hv("cmd", "val", nullptr, -1, nullptr, 0, nullptr, nullptr), "error");
    EXPECT_NE(LastError(), nullptr);      // the failure is told
    ClearErrors_hv(env, 6);
    EXPECT_STREQ(SupportQad_hv("cmd", "val", "data", 4, nullptr, 0, nullptr, nullptr), "error");
    EXPECT_EQ(LastErrorNumber(), -5689);
    ClearErrors_hv(env, 6);
    uint16_t fakeNet[64] = {38054};
    SupportQad_hv("cmd", "val", nullptr, -1, nullptr, 0, reinterpret_cast<net_bn*>(fakeNet), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5143);
    ClearErrors_hv(env, 6);
    EXPECT_STREQ(ExecuteScript_hv(env, "x", "y"), "");
    EXPECT_EQ(NumPending(), 0);
    EXPECT_STREQ(GetThreadInfoReport(), "");
    EXPECT_STREQ(GetAtlVersion_hv(), "NONE");
}

TEST_F(EnvFuncsTest, HasGuiAndQuit) {
    env->HasGUI = 1;
    EXPECT_FALSE(HasGUI_ihv(-1, env));
    EXPECT_TRUE(HasGUI_ihv(2, env));
    EXPECT_EQ(env->userInputMode, 1);
    EXPECT_FALSE(HasGUI_ihv(0, env));
    EXPECT_EQ(env->HasGUI, 0);
    // With console output off, asking for mode 1 throws a report pointer instead of answering.
    env->consoleOutputMode = 0;
    EXPECT_THROW(HasGUI_ihv(1, env), rept_hv*);
    ClearErrors_hv(env, 6);
    // Starts from a nonzero value so that the reset by QuitProgram_hv can be seen.
    rex_hv = -5;
    EXPECT_EQ(QuitProgram_hv(), 0);
    EXPECT_EQ(rex_hv, 0);
    // The fixture does not restore this global, so the test puts it back for those that follow.
    QuittingProgram_hv = 0;
}

// ---- Concurrency ---------------------------------------------------------------------

TEST_F(EnvFuncsTest, ExternalThreadsSetsTheMode) {
    struct Case { const char* value; int mode; };
    // NormalBlocking comes last on purpose: the unknown value "Lots" must leave its mode 2 in
    // place.
    const Case cases[] = {{"Serialize", 3}, {"SingleThread", 0}, {"CallerAssuresSafety", 1}, {"NormalBlocking", 2}};
    for (const Case& c : cases) {
        EXPECT_STREQ(ControlConcurrency_hv(env, "ExternalThreads", c.value), "");
        EXPECT_EQ(APIControlMT, c.mode) << c.value;
    }
    EXPECT_EQ(NumPending(), 0);
    EXPECT_STREQ(ControlConcurrency_hv(env, "ExternalThreads", "Lots"), "");
    EXPECT_EQ(APIControlMT, 2);
    // An unknown value answers an empty string and gives a warning. LastError looks from severity
    // 5 up, so the search here asks for 4.
    rept_hv* w = GetLatestError(4, env, nullptr, 0, 4, -1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->number, -5195);
    EXPECT_EQ(w->severity, 4);
    EXPECT_EQ(Mesg(w), "unknown value 'Lots' for concurrency command 'ExternalThreads'");
}

TEST_F(EnvFuncsTest, InternalThreadsAndUnknownCommands) {
    struct Case { const char* value; int recorded; int warning; };
    // The rows depend on their order: "12x" and the empty value are refused, so they must still
    // find the -3 recorded by the row before.
    const Case cases[] = {{"SingleThread", 1, 0}, {"MultiThread", 0, 0}, {"12", 12, 0}, {"-3", -3, 0},
                          {"12x", -3, -5196}, {"", -3, -5196}};
    for (const Case& c : cases) {
        EXPECT_STREQ(ControlConcurrency_hv(env, "InternalThreads", c.value), "");
        EXPECT_EQ(NumThreadsMA, c.recorded) << c.value;
        rept_hv* w = GetLatestError(4, env, nullptr, 0, 4, -1);
        EXPECT_EQ(w ? w->number : 0, c.warning) << c.value;
        // Without this, a warning would still be pending when the next row looks for its own.
        ClearErrors_hv(env, 6);
    }
    EXPECT_STREQ(ControlConcurrency_hv(env, "Threads", "x"), "");
    rept_hv* w = GetLatestError(4, env, nullptr, 0, 4, -1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->number, -5197);
    EXPECT_EQ(Mesg(w), "unknown concurrency command 'Threads'");
    ClearErrors_hv(env, 6);
    // A command that is not ascii is an error, unlike the unknown command above, which gives a
    // warning and an empty answer.
    EXPECT_STREQ(ControlConcurrency_hv(env, "\xFF\xFE\xE9\0\0", "x"), "error");
    EXPECT_EQ(LastErrorNumber(), -5182);
}

TEST_F(EnvFuncsTest, CleanupThreadEndingClearsTheCallersList) {
    // Severities 6 and 3 show that the thread's list goes as a whole, whatever its reports weigh.
    // A null Errs_TLS means that no list is left.
    NewError_hv(env, 1, 6, "a");
    NewError_hv(env, 2, 3, "b");
    CleanupThreadEnding_hv(nullptr);
    EXPECT_EQ(Errs_TLS, nullptr);
    // Repeated at the lowest checking level, where a null environment must work as well.
    ArgumentChecking_hv(1, env);
    NewError_hv(env, 1, 5, "c");
    CleanupThreadEnding_hv(nullptr);
    EXPECT_EQ(Errs_TLS, nullptr);
}

}  // namespace
