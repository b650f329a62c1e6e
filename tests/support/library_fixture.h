// What the tests share: bringing the library up and down, the fixtures built
// on that, and small helpers for reports, growable strings, thrown reports
// and captured output.
//
// Fixtures:
//   StartedLibraryTest  each test runs in the process's library (started on
//                       first need, left running) and begins and ends with an
//                       empty error list, the default checking level and
//                       concurrency mode, and the console modes as they were.
//   ConcurrencyModeTest a StartedLibraryTest in the external-threads mode
//                       its parameter names.
//   FilesTest           a StartedLibraryTest with a fresh scratch directory.
//   LibrarySuiteTest    the library is started for a suite and closed after
//                       it; each test ends with an empty error list.
//   OwnLibraryTest      each test starts the library afresh and closes it at
//                       the end.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "foundation/strin.h"
#include "support/utf16_text.h"

// ---- Starting and closing ----------------------------------------------------

// Starts the process's library unless it is ready already.
inline ::testing::AssertionResult StartLibrary() {
    if (CurEnv_hv && CurEnv_hv->stage == ENV_READY) return ::testing::AssertionSuccess();
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    if (!env) return ::testing::AssertionFailure() << "no environment: " << MainEnv.failureText;
    char mesg[MESG_LEN_hv];
    if (InitJovira2_bn(env, mesg) != 0) return ::testing::AssertionFailure() << mesg;
    return ::testing::AssertionSuccess();
}

// Brings the process's library back to closed, with no reports pending.
inline void CloseLibrary() {
    char mesg[MESG_LEN_hv];
    if (CurEnv_hv) ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    for (int i = 0; i < 3 && MainEnv.stage != ENV_CLOSED; ++i) CloseJovira_bn(&MainEnv, mesg);
}

// ---- Reports -------------------------------------------------------------------

// The calling thread's latest pending report of at least this severity (and
// with this number, unless it is -1), or null.
inline rept_hv* LatestReport(int severity, int number = -1) {
    return GetLatestError(severity, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, number);
}
// The number of that report, or 0 when there is none.
inline int LatestNumber(int severity) {
    rept_hv* r = LatestReport(severity);
    return r ? r->number : 0;
}
inline std::string Mesg(const rept_hv* r) { return r && r->mesg ? r->mesg : ""; }

// The latest pending error (severity 5 or more), its number and its message.
inline rept_hv* LastError() { return LatestReport(ERROR_ERR); }
inline int LastErrorNumber() { return LatestNumber(ERROR_ERR); }
inline std::string LastErrorMesg() { return Mesg(LastError()); }
// The number of the latest pending report of any severity, or 0.
inline int LastReportNumber() { return LatestNumber(FALSE_ALERT_ERR); }

// Runs f and returns the report it throws (null when it throws none).
template <class F>
rept_hv* ThrownReport(F&& f) {
    try {
        f();
    } catch (rept_hv* r) {
        return r;
    }
    return nullptr;
}

// Whether f throws a report (as a failed internal check does).
template <class F>
bool Asserts(F&& f) {
    try {
        f();
    } catch (rept_hv*) {
        return true;
    }
    return false;
}

// ---- Texts -------------------------------------------------------------------

// The characters of a growable string (empty when it has no buffer).
inline std::string Text(const strin_hv& s) { return std::string(s.start ? s.start : "", (size_t)s.num()); }

// A copy made with new[], for calls that take ownership of their text.
inline char* NewCopy(const char* s) {
    char* p = new char[std::strlen(s) + 1];
    std::strcpy(p, s);
    return p;
}

// Standard output written between StartOutput() and Output().
inline void StartOutput() {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
}
inline std::string Output() {
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// The message of the internal error (1000) that f raises, with what it
// prints kept out of the test's output; "" when f raises none.  The reports
// of `env` are cleared before and after.
template <class F>
std::string InternalErrorOf(Enviro_hv& env, F&& f) {
    ClearErrors_ihv(env, XXX_ERR, false);
    StartOutput();
    const bool threw = Asserts(f);
    Output();
    if (!threw) return "";
    rept_hv* r = LatestReport(XXX_ERR, 1000);
    std::string m = r ? Mesg(r) : "<no report>";
    ClearErrors_ihv(env, XXX_ERR, false);
    return m;
}

// ---- Fixtures ------------------------------------------------------------------

class StartedLibraryTest : public ::testing::Test {
protected:
    Enviro_hv* env = nullptr;
    int savedInput = 0, savedConsole = 0, savedMessage = 0, savedGUI = 0;

    void SetUp() override {
        ASSERT_TRUE(StartLibrary());
        env = CurEnv_hv;
        savedInput = env->userInputMode;
        savedConsole = env->consoleOutputMode;
        savedMessage = env->messageOutputMode;
        savedGUI = env->HasGUI;
        ClearErrors_ihv(*env, XXX_ERR, false);
        SetAPICheckLevel_hv(3);
        SetAPIConcurrencyMode_hv(2);
    }
    void TearDown() override {
        if (!env) return;
        ClearErrors_ihv(*env, XXX_ERR, false);
        env->userInputMode = savedInput;
        env->consoleOutputMode = savedConsole;
        env->messageOutputMode = savedMessage;
        env->HasGUI = savedGUI;
        SetAPICheckLevel_hv(3);
        SetAPIConcurrencyMode_hv(2);
        CurrentAPIFuncName = nullptr;
    }
    // Messages reach standard output; questions answer their default at once.
    void ScreenOn() {
        env->userInputMode = 1;
        env->consoleOutputMode = 1;
        env->messageOutputMode = 1;
        env->HasGUI = 1;
    }
    // The calling thread's pending reports, oldest first.
    int NumPending() const { return Errs_TLS ? Errs_TLS->subs.num() : 0; }
    rept_hv* Pending(int i) const { return Errs_TLS->subs[i]; }
};

// A StartedLibraryTest run once for each external-threads mode its parameter
// names ("Serialize", "NormalBlocking", ...); the default mode comes back
// after it.
class ConcurrencyModeTest : public StartedLibraryTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_STREQ(ControlConcurrency_hv(env, "ExternalThreads", GetParam()), "");
    }
    void TearDown() override {
        ControlConcurrency_hv(env, "ExternalThreads", "NormalBlocking");
        StartedLibraryTest::TearDown();
    }
};

// Writes `bytes` as the whole file at `path` (a test failure when it cannot
// be made).
inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
// The bytes of the file at `path`; "<missing>" when it cannot be opened.
inline std::string ReadWholeFile(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

class FilesTest : public StartedLibraryTest {
protected:
    std::string dir;   // a fresh directory, with its final '/'

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        char tmpl[] = "/tmp/jovira_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override {
        StartedLibraryTest::TearDown();
        std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty()) (void)!system(cmd.c_str());
    }

    std::string Path(const std::string& name) const { return dir + name; }
    void WriteFile(const std::string& path, const std::string& bytes) const { WriteWholeFile(path, bytes); }
    std::string ReadFile(const std::string& path) const { return ReadWholeFile(path); }
};

class LibrarySuiteTest : public ::testing::Test {
protected:
    inline static environ_hv* env = nullptr;

    static void SetUpTestSuite() {
        ASSERT_TRUE(StartLibrary());
        env = CurEnv_hv;
    }
    static void TearDownTestSuite() { CloseLibrary(); }
    void TearDown() override {
        if (env) ClearErrors_ihv(*env, XXX_ERR, false);
    }
};

class OwnLibraryTest : public ::testing::Test {
protected:
    Enviro_hv* env = nullptr;

    void SetUp() override {
        CloseLibrary();
        ASSERT_TRUE(StartLibrary());
        env = CurEnv_hv;
    }
    void TearDown() override { CloseLibrary(); }
};
