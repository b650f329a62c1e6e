// The error functions of the interface.
#include <gtest/gtest.h>

#include <string>

#include "support/library_fixture.h"

namespace {

class ErrFuncsTest : public StartedLibraryTest {};

TEST_F(ErrFuncsTest, NewErrorIsFoundAndRead) {
    report_hv* r = NewError_hv(env, 7, 5, "mine");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetError_hv(env, 5, nullptr), r);
    EXPECT_EQ(ErrorNumber_hv(r), 7);
    EXPECT_EQ(ErrorSeverity_hv(r), 5);
    EXPECT_TRUE(ErrorCategory_hv(0x80, r));
    EXPECT_FALSE(ErrorCategory_hv(0x8, r));
    EXPECT_STREQ(ErrorMessage_hv(r), "In function NewError_hv: mine");
    EXPECT_EQ(GetLastError_hv(env, 5, nullptr), r);
    EXPECT_EQ(GetLastError_hv(env, 6, nullptr), nullptr);
    // A NULL environment means the current one.
    report_hv* w = NewError_hv(nullptr, 8, 4, "a warning");
    EXPECT_EQ(GetError_hv(env, 4, nullptr), r);
    EXPECT_EQ(GetError_hv(env, 4, r), w);
    EXPECT_EQ(GetError_hv(env, 5, r), nullptr);
    EXPECT_EQ(GetLastError_hv(env, 1, nullptr), w);
    EXPECT_EQ(GetLastError_hv(env, 1, w), r);
}

TEST_F(ErrFuncsTest, ReportFunctionsAnswerNullQuietly) {
    EXPECT_EQ(ErrorNumber_hv(nullptr), 0);
    EXPECT_EQ(ErrorSeverity_hv(nullptr), 1);
    EXPECT_FALSE(ErrorCategory_hv(0x80, nullptr));
    EXPECT_STREQ(ErrorMessage_hv(nullptr), "");
    ClearError_hv(nullptr);
    EXPECT_EQ(NumPending(), 0);
}

TEST_F(ErrFuncsTest, DamagedReportIsRefused) {
    uint16_t fake[64] = {38276};
    const report_hv* bad = reinterpret_cast<const report_hv*>(fake);
    EXPECT_EQ(ErrorNumber_hv(bad), 0);
    rept_hv* e = LastError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, -5140);
    EXPECT_STREQ(ErrorMessage_hv(e), "In function ErrorNumber_hv: deleted or damaged report_hv passed");
}

TEST_F(ErrFuncsTest, NewErrorRefusesBadNumbersAndSeverities) {
    struct Case { int number; int severity; const char* mesg; };
    const Case cases[] = {
        {0, 5, "argument 'number' is 0, but it should be between 1 and 999 inclusive"},
        {1000, 5, "argument 'number' is 1000, but it should be between 1 and 999 inclusive"},
        {7, 0, "argument 'severity' is 0, but it should be between 1 and 6 inclusive"},
        {7, 7, "argument 'severity' is 7, but it should be between 1 and 6 inclusive"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewError_hv(env, c.number, c.severity, "x"), nullptr);
        rept_hv* e = LastError();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, -5563);
        EXPECT_EQ(Mesg(e), c.mesg);
        ClearErrors_hv(env, 6);
    }
    // Below level 2 the severity is not checked (the number always is).
    ArgumentChecking_hv(1, env);
    EXPECT_NE(NewError_hv(env, 7, 0, "x"), nullptr);
}

TEST_F(ErrFuncsTest, NewErrorTakesUtf16MessagesThatAreAscii) {
    const char mesg[] = "\xFF\xFEh\0i\0\0";
    report_hv* r = NewError_hv(env, 9, 5, mesg);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Mesg(r), "hi");
    const char bad[] = "\xFF\xFEh\0\xE9\0\0";
    EXPECT_EQ(NewError_hv(env, 9, 5, bad), nullptr);
    ASSERT_NE(LastError(), nullptr);
    EXPECT_EQ(LastError()->number, -5182);
    EXPECT_EQ(Mesg(LastError()), "in argument 'mesg', unacceptable character U+00E9 (i.e. not ascii) detected at position 2");
}

TEST_F(ErrFuncsTest, ClearErrorsBySeverityAndAllThreadsBit) {
    auto fill = [&] {
        NewError_hv(env, 1, 3, "notice");
        NewError_hv(env, 2, 4, "warning");
        NewError_hv(env, 3, 5, "error");
        NewError_hv(env, 4, 6, "internal");
    };
    fill();
    ClearErrors_hv(env, 4);
    ASSERT_EQ(NumPending(), 2);
    EXPECT_EQ(ErrorNumber_hv(Pending(0)), 3);
    EXPECT_EQ(ErrorNumber_hv(Pending(1)), 4);
    ClearErrors_hv(env, 6);
    EXPECT_EQ(NumPending(), 0);
    fill();
    ClearErrors_hv(env, 0x26);            // ALL_THREADS with severity 6
    EXPECT_EQ(NumPending(), 0);
    EXPECT_EQ(Num_repts_req_TLS, 0);

    ClearErrors_hv(env, 0x27);
    ASSERT_EQ(NumPending(), 1);
    EXPECT_EQ(Pending(0)->number, -5714);
    EXPECT_EQ(Mesg(Pending(0)),
              "argument 'severity' is 7 after removing 32 for ALL_THREADS, but should be between 1 and 6 inclusive");
    ClearErrors_hv(env, 6);
    ClearErrors_hv(env, 0);
    ASSERT_EQ(NumPending(), 1);
    EXPECT_EQ(Pending(0)->number, -5535);
}

TEST_F(ErrFuncsTest, ClearErrorFreesOneReport) {
    report_hv* a = NewError_hv(env, 1, 5, "a");
    report_hv* b = NewError_hv(env, 2, 5, "b");
    ClearError_hv(a);
    ASSERT_EQ(NumPending(), 1);
    EXPECT_EQ(Pending(0), b);
    ClearError_hv(Fail_rept_hv);          // shared reports stay
    EXPECT_STREQ(Fail_rept_hv->mesg, "Unspecified error");
    ClearError_hv(b);
    EXPECT_EQ(Errs_TLS, nullptr);
}

TEST_F(ErrFuncsTest, GetErrorChecksOnlyAtLevelFour) {
    NewError_hv(env, 1, 3, "notice");
    report_hv* first = Pending(0);
    EXPECT_EQ(GetError_hv(env, 0, nullptr), first);      // no complaint at level 3
    EXPECT_EQ(NumPending(), 1);
    ArgumentChecking_hv(4, env);
    report_hv* r = GetError_hv(env, 0, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ErrorNumber_hv(r), 5534);
    EXPECT_STREQ(ErrorMessage_hv(r),
                 "In function GetError_hv: argument 'severity' is 0, but should be between 1 and 6 inclusive");
    // A NULL environment at level 4: the emergency report is the answer, and
    // the list tells of it too.
    report_hv* e = GetError_hv(nullptr, 5, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ErrorNumber_hv(e), 5100);
    EXPECT_EQ(GetLastError_hv(env, 5, nullptr)->number, -5100);
    env->failureText[0] = 0;
}

TEST_F(ErrFuncsTest, GetLastErrorWithoutEnvironmentFails) {
    EXPECT_EQ(GetLastError_hv(nullptr, 5, nullptr), nullptr);
    rept_hv* e = LastError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, -5100);
    EXPECT_EQ(Mesg(e), "NULL passed for >-Enviro");
    EXPECT_EQ(GetLastError_hv(env, 0, nullptr), nullptr);
    EXPECT_EQ(LastError()->number, -5536);
    env->failureText[0] = 0;
}

TEST_F(ErrFuncsTest, FaultRecoveryTests) {
    struct Case { int test; int result; int pending; };
    const Case cases[] = {
        {1, 1, -5245},  {2, 1, 1000},   {3, 1, 0},      {4, 1, 0},      {11, 1, 0},     {14, 1, 0},
        {21, 1, -5624}, {22, 1, -5621}, {23, 1, -5621}, {24, 1, -5623}, {31, 1, 0},     {41, 1, 0},
        {5, 0, 0},      {49, 0, 0},     {60, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TestFaultRecovery_hv(env, c.test), c.result) << "test " << c.test;
        if (c.pending) {
            rept_hv* e = LastError();
            ASSERT_NE(e, nullptr) << "test " << c.test;
            EXPECT_EQ(e->number, c.pending) << "test " << c.test;
        } else {
            EXPECT_EQ(NumPending(), 0) << "test " << c.test;
        }
        ClearErrors_hv(env, 6);
    }
    EXPECT_EQ(TestFaultRecovery_hv(env, 21), 1);
    EXPECT_EQ(Mesg(LastError()), "Unspecified error");
    ClearErrors_hv(env, 6);
    TestFaultRecovery_hv(env, 24);
    EXPECT_EQ(Mesg(LastError()), "unhandled standard library fault: std::bad_alloc");
    ClearErrors_hv(env, 6);
    ArgumentChecking_hv(1, env);
    EXPECT_EQ(TestFaultRecovery_hv(env, 1), 0);
    EXPECT_EQ(NumPending(), 0);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST_F(ErrFuncsTest, FaultRecoveryHugeAllocation) {
    // The sanitizers stop the process on so large a request, so this runs in
    // the plain builds only.
    EXPECT_EQ(TestFaultRecovery_hv(env, 26), 1);
    rept_hv* e = LastError();
    if (e) {
        EXPECT_EQ(e->number, -5623);
    }
}
#endif

}  // namespace

// ---- Emergency reports: never freed, and bounded in number ----

class ErrFuncsOwnLibraryTest : public OwnLibraryTest {};

// At checking level 4 an environment fault is the static emergency report
// itself; clearing it, before or after the close, must leave it in place.
TEST_F(ErrFuncsOwnLibraryTest, EmergencyReportIsNeverFreed) {
    SetAPICheckLevel_hv(4);
    report_hv* early = GetError_hv(nullptr, ERROR_ERR, nullptr);
    ASSERT_TRUE(IsEmergencyRept_hv(early));
    EXPECT_EQ(ErrorNumber_hv(early), 5100);
    char mesg[MESG_LEN_hv];
    ASSERT_EQ(CloseJovira_bn(env, mesg), 0) << mesg;
    ClearError_hv(early);
    EXPECT_TRUE(IsLiveReport_hv(early));
    report_hv* late = GetError_hv(env, ERROR_ERR, nullptr);
    ASSERT_EQ(late, early);
    EXPECT_EQ(ErrorNumber_hv(late), 5101);
    ClearError_hv(late);
    ClearError_hv(late);
    EXPECT_TRUE(IsLiveReport_hv(late));
    EXPECT_EQ(ErrorNumber_hv(late), 5101);
    SetAPICheckLevel_hv(3);
}

// Environment faults are told through the emergency report; the stand-in
// copies each thread's list gets count against the flood limits.
TEST_F(ErrFuncsTest, EmergencyStandInsKeepToTheFloodLimit) {
    for (int i = 0; i < 3000; ++i) GetLastError_hv(nullptr, ERROR_ERR, nullptr);
    EXPECT_GE(NumPending(), 1);
    EXPECT_LE(NumPending(), env->floodLimit + 1);
    EXPECT_EQ(ErrorNumber_hv(GetLastError_hv(env, ERROR_ERR, nullptr)), 5100);
    // Below the limit again, every fault is told on its own.
    ClearErrors_hv(env, XXX_ERR);
    GetLastError_hv(nullptr, ERROR_ERR, nullptr);
    NewError_hv(env, 7, ERROR_ERR, "mine");
    ASSERT_EQ(NumPending(), 2);
    EXPECT_EQ(ErrorNumber_hv(Pending(0)), 5100);
    EXPECT_EQ(ErrorNumber_hv(Pending(1)), 7);
}

// A call that fails always leaves a report, even before the library is up or
// after it closed: where there is no environment to hold it, the emergency
// report tells of it, until the host clears it.
TEST_F(ErrFuncsOwnLibraryTest, CallsBeforeStartUpLeaveAReport) {
    char mesg[MESG_LEN_hv];
    ASSERT_EQ(CloseJovira_bn(env, mesg), 0) << mesg;
    for (int level : {1, 2, 3, 4}) {
        SCOPED_TRACE(level);
        SetAPICheckLevel_hv(level);
        for (environ_hv* e : {(environ_hv*)nullptr, (environ_hv*)env}) {
            EXPECT_EQ(NewNet_bn("Early", e), nullptr);
            report_hv* r = GetError_hv(e, ERROR_ERR, nullptr);
            ASSERT_NE(r, nullptr) << "NewNet_bn failed and left no report";
            EXPECT_NE(ErrorNumber_hv(r), 0);
            EXPECT_NE(std::string(ErrorMessage_hv(r)), "");
            EXPECT_EQ(GetNthNet_bn(0, e), nullptr);
            ClearError_hv(r);
            if (level < 4) {
                // Cleared, it is told no more (at level 4 GetError_hv refuses
                // the closed environment itself, with that report).
                EXPECT_EQ(GetError_hv(e, ERROR_ERR, nullptr), nullptr);
            }
            ClearErrors_hv(e, XXX_ERR);
        }
    }
    SetAPICheckLevel_hv(3);
}
