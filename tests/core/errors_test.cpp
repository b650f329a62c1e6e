// Error reports, per-thread lists, flood limits, display, printing, host
// texts, emergency errors, and the makers and searches of reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/library_fixture.h"
#include "core/console.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"

namespace {

// Exercises error reports from their making to their clearing: lists, searches, flood limits,
// display, printing and the wording given to the host. A report from the usual makers joins the
// calling thread's list, whose root Errs_TLS exists while reports are pending, and counts in
// Num_repts_TLS. When that count is too high, a shared permanent report is answered instead of a
// new one. Tests that need output, a function name or a client type set it before the call that
// uses it, and start from the empty list the fixture provides.
class ErrorsTest : public StartedLibraryTest {};

TEST_F(ErrorsTest, SharedReportsHaveTheirTextsSeveritiesAndCategories) {
    struct Row { rept_hv* r; const char* mesg; int severity; uint32_t cats; };
    const Row rows[] = {
        {NoReq_rept_hv, "No action required", 2, 0},
        {Abort_rept_hv, "Action halted by user", 5, 0x20},
        {NoMem_rept_hv, "Out of memory", 5, 8},
        {VecOver_rept_hv, "List too long", 5, 8},
        {Fail_rept_hv, "Unspecified error", 5, 0},
        {XXX_rept_hv, "Internal failure", 6, 0x20},
        {Warn_rept_hv, "General warning", 4, 0},
        {Notice_rept_hv, "Just some unspecified notice", 3, 0},
    };
    // Success is a null pointer, not a report, so it has no row in the table.
    EXPECT_EQ(Okay_rept_hv, nullptr);
    for (const Row& row : rows) {
        ASSERT_NE(row.r, nullptr) << row.mesg;
        EXPECT_STREQ(row.r->mesg, row.mesg);
        EXPECT_EQ(row.r->severity, row.severity) << row.mesg;
        EXPECT_EQ(row.r->categories, row.cats) << row.mesg;
        EXPECT_EQ(row.r->number, 0);
        // isGeneric tells a shared report from a fresh one; the flood test relies on it.
        EXPECT_TRUE(row.r->isGeneric());
        EXPECT_EQ(row.r->group, nullptr);
        // Permanent reports survive clearing and deletion.
        row.r->clear();
        row.r->deleteThis();
        EXPECT_STREQ(row.r->mesg, row.mesg);
    }
    EXPECT_EQ(NumPending(), 0);
}

TEST_F(ErrorsTest, PrintWithDetailZeroHasTheFixedLayout) {
    rept_hv* r = newerrwait_hv(-2005, "abc");
    // A fixed thread number keeps the expected text the same on every run.
    r->thread = 7;
    strin_hv out;
    int count = 0;
    r->print(out, NUM_DISPLAY_ERR, 0, 1000, count);
    // The number loses its sign and starts at column 8, the dash stands at column 13, and the
    // message gains a full stop.
    EXPECT_EQ(std::string(out.getCStr()), "error   2005 - t 7: abc.\n");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(r->disp, PRINT_ERR);     // a report never displayed is marked printed
    // Printed again with `upto` at its display level: nothing, not counted.
    r->print(out, PRINT_ERR, 0, 1000, count);
    EXPECT_EQ(std::string(out.getCStr()), "error   2005 - t 7: abc.\n");
    EXPECT_EQ(count, 1);
}

TEST_F(ErrorsTest, PrintDetailShowsFileReasonAndSubReports) {
    rept_hv* r = newerrwait_hv(-2005, "abc");
    r->thread = 7;
    r->filename = new char[6];
    std::strcpy(r->filename, "a.dne");
    r->posn = 42;
    r->addCategory(0x88u);
    // This goes straight into r's own subs, not into the thread's list. It is printed under r and
    // counted, so count ends at 2.
    rept_hv* sub = new rept_hv(-17, WARNING_ERR, env, true);
    sub->thread = 7;
    r->subs.add(sub);
    strin_hv out;
    // With the tab, "error" ends at column 9, already past column 8 where the number normally
    // starts, so a single space follows instead of three.
    out.add("\t");                      // a tab counts as 4 columns
    int count = 0;
    r->print(out, NUM_DISPLAY_ERR, 4, 1000, count);
    EXPECT_EQ(std::string(out.getCStr()),
              "\terror 2005 - t 7 in file 'a.dne', position 42: abc.  reason 00000088, not displayed, still remains."
              "--- Sub Errors ------------------\n"
              "warning 17   - t 7:   reason 00000000, not displayed, still remains.\n\n"
              "---------------------------------\n\n\n");
    EXPECT_EQ(count, 2);
}

TEST_F(ErrorsTest, FloodLimitsCountLiveReportsBySeverity) {
    // The limits compare the thread's whole live count, whatever the severities in it: notices
    // stop at 50, warnings at 75 and errors at 100. The 101st error therefore comes back as the
    // shared report and its text is lost.
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(newerrwait_hv(-3000, "e%d", i)->isGeneric());
    EXPECT_EQ(NumPending(), 100);
    EXPECT_EQ(newerrwait_hv(-3000, "one too many"), Fail_rept_hv);
    EXPECT_EQ(newwarn_hv(-3001, "w"), Warn_rept_hv);
    EXPECT_EQ(newnotice_hv(-3002, "n"), Notice_rept_hv);
    // Internal errors are always made.
    rept_hv* x = NewError_ihv_hv(false, 0, XXX_ERR, env, -3003, "internal");
    EXPECT_FALSE(x->isGeneric());
    EXPECT_EQ(NumPending(), 101);

    ClearErrors_ihv(*env, 6, false);
    // The count must be back at 0, or the fills of 75 and 50 below would reach the wrong limits.
    EXPECT_EQ(Num_repts_TLS, 0);
    for (int i = 0; i < 75; ++i) newerrwait_hv(-3000, "e");
    EXPECT_EQ(newwarn_hv(-3001, "w"), Warn_rept_hv);
    EXPECT_FALSE(newerrwait_hv(-3000, "still room for errors")->isGeneric());
    ClearErrors_ihv(*env, 6, false);
    for (int i = 0; i < 50; ++i) newerrwait_hv(-3000, "e");
    EXPECT_EQ(newnotice_hv(-3002, "n"), Notice_rept_hv);
    EXPECT_FALSE(newwarn_hv(-3001, "w")->isGeneric());
    // Clearing one report makes room again.
    ClearErrors_ihv(*env, 6, false);
    EXPECT_FALSE(newnotice_hv(-3002, "n")->isGeneric());
}

TEST_F(ErrorsTest, RootIsMadeWithTheFirstReportAndGoesWithTheLast) {
    EXPECT_EQ(Errs_TLS, nullptr);
    rept_hv* r = newerrwait_hv(-2005, "abc");
    ASSERT_NE(Errs_TLS, nullptr);
    EXPECT_EQ(r->group, Errs_TLS);
    // The root is its own group, while a listed report points to the root.
    EXPECT_EQ(Errs_TLS->group, Errs_TLS);
    EXPECT_EQ(Errs_TLS->severity, 5);
    EXPECT_EQ(GetErrJustInstalled(env), r);
    r->clear();
    EXPECT_EQ(Errs_TLS, nullptr);
    // With no root, a search answers null.
    EXPECT_EQ(GetLatestError(1, env, nullptr, 0, 4, -1), nullptr);
}

TEST_F(ErrorsTest, UninstallRecomputesTheRootSeverity) {
    rept_hv* w = newwarn_hv(-1, "w");
    rept_hv* e = newerrwait_hv(-2, "e");
    // The root carries the highest severity in its list, so it falls from 5 to 4 when the error
    // leaves.
    EXPECT_EQ(Errs_TLS->severity, 5);
    EXPECT_TRUE(e->uninstall());
    EXPECT_EQ(Errs_TLS->severity, 4);
    EXPECT_FALSE(e->uninstall());       // no longer in a list
    // Uninstalling takes the report out of the list without freeing it, so clearing the list would
    // no longer reach it.
    e->deleteThis();
    EXPECT_EQ(NumPending(), 1);
    EXPECT_EQ(Pending(0), w);
}

TEST_F(ErrorsTest, DeletingAListedReportTakesItOutOfItsList) {
    rept_hv* a = newerrwait_hv(-1, "a");
    rept_hv* b = newwarn_hv(-2, "b");
    a->deleteThis();                      // without uninstalling first
    ASSERT_EQ(NumPending(), 1);
    EXPECT_EQ(Pending(0), b);
    EXPECT_EQ(Errs_TLS->severity, 4);
    b->deleteThis();
    EXPECT_EQ(Errs_TLS, nullptr);
}

TEST_F(ErrorsTest, SearchesFromReportsOutsideTheList) {
    rept_hv* a = newerrwait_hv(-1, "a");
    rept_hv* b = newerrwait_hv(-2, "b");
    // A private report is made but not listed, which gives the searches a starting point they
    // cannot find.
    rept_hv* loose = priverr_hv(-3, "private");
    EXPECT_EQ(Errs_TLS->getNext(loose, -1, 1, 0, 4), a);     // starts at the first
    // Searching backwards from an unlisted report finds nothing, while searching forwards begins
    // at the first.
    EXPECT_EQ(Errs_TLS->getLast(loose, -1, 1, 0, 4), nullptr);
    // -1 as the number matches any report: b is found although its number is -2.
    EXPECT_EQ(Errs_TLS->getNext(a, -1, 1, 0, 4), b);
    EXPECT_EQ(Errs_TLS->getLast(b, -1, 1, 0, 4), a);
    EXPECT_EQ(GetLatestError(1, env, nullptr, 0, 4, -1), b);
    EXPECT_EQ(GetLatestError(1, env, nullptr, 0, 4, -1 * 1), b);
    EXPECT_EQ(GetNextError(1, env, nullptr, 0, 4, -2), b);   // by number
    // A private report is in no list.
    EXPECT_EQ(loose->group, nullptr);
    EXPECT_EQ(NumPending(), 2);
    // No list holds this report, so the fixture's clearing would miss it.
    loose->deleteThis();
}

TEST_F(ErrorsTest, ClearLessSevereKeepsErrorsInOrder) {
    rept_hv* e1 = newerrwait_hv(-1, "e1");
    newwarn_hv(-2, "w");
    rept_hv* x = NewError_ihv_hv(false, 0, XXX_ERR, env, -3, "x");
    newnotice_hv(-4, "n");
    rept_hv* e2 = newerrwait_hv(-5, "e2");
    // Severity 4 and below go, so the warning and the notice are dropped. The errors and the
    // internal error keep their order, and the live count falls from 5 to 3.
    Errs_TLS->clearLessSevere(4, 0, true);
    ASSERT_EQ(NumPending(), 3);
    EXPECT_EQ(Pending(0), e1);
    EXPECT_EQ(Pending(1), x);
    EXPECT_EQ(Pending(2), e2);
    EXPECT_EQ(Num_repts_TLS, 3);
}

TEST_F(ErrorsTest, ResultCodesAndCategories) {
    // Codes run from 1, nothing needed, through 0 for a warning to negative failures. Abort and
    // the internal failure share category 0x20 and both give -4; the plain failure has no category
    // and gives -3.
    EXPECT_EQ(NoReq_rept_hv->toResCode(), 1);
    EXPECT_EQ(newwarn_hv(-1, "w")->toResCode(), 0);
    EXPECT_EQ(NoMem_rept_hv->toResCode(), -5);
    EXPECT_EQ(Abort_rept_hv->toResCode(), -4);
    EXPECT_EQ(XXX_rept_hv->toResCode(), -4);
    EXPECT_EQ(Fail_rept_hv->toResCode(), -3);

    // No category is added here: it comes from the number itself, as the neighbouring -3308 shows.
    EXPECT_TRUE(newerrwait_hv(-3307, "x")->isInCategory(INCONSIS_FINDINGS_COND));
    EXPECT_FALSE(newerrwait_hv(-3308, "x")->isInCategory(INCONSIS_FINDINGS_COND));
    EXPECT_FALSE(IsInCategory_hv(nullptr, 0x20));
    // Permanent reports keep their categories.
    Fail_rept_hv->addCategory(USER_HALTED_COND);
    EXPECT_FALSE(Fail_rept_hv->isInCategory(USER_HALTED_COND));
}

TEST_F(ErrorsTest, DisplayNeedsUserInputAndFoldsRepeats) {
    rept_hv* r = newerrwait_hv(-2005, "quiet");
    EXPECT_EQ(r->display(3, 0, false), 0);     // user input is off after start-up
    // A report that was not shown stays unmarked.
    EXPECT_EQ(r->disp, 0);
    ClearErrors_ihv(*env, 6, false);

    ScreenOn();
    rept_hv* a = newerrwait_hv(-2005, "first");
    rept_hv* b = newerrwait_hv(-2005, "second");
    rept_hv* c = newerrwait_hv(-2005, "third");
    StartOutput();
    a->display(3, 0, false);
    b->display(3, 0, false);
    c->display(3, 0, false);
    std::string out = Output();
    // All three share number 2005: the first is shown in full, the second in a short form and the
    // third not at all. Its disp stays 0, so it can still be shown once the mode changes.
    EXPECT_EQ(out, "\n**2005** First.\n\n**2005** More errors of the form: second.\n");
    EXPECT_EQ(a->disp, 3);
    EXPECT_EQ(b->disp, 3);
    EXPECT_EQ(c->disp, 0);

    // Mode 3 shows every report in full; mode 0 none.
    Err_Disp_TLS = 3;
    StartOutput();
    c->display(3, 0, false);
    EXPECT_EQ(Output(), "\n**2005** Third.\n");
    Err_Disp_TLS = 0;
    EXPECT_EQ(newerrwait_hv(-2006, "x")->display(3, 0, false), 0);
    // Back to mode 2, so that later tests fold repeats again.
    Err_Disp_TLS = 2;
}

TEST_F(ErrorsTest, UserHaltingAtTheHaltQuestion) {
    ScreenOn();
    // This has to follow ScreenOn, which turns HasGUI on and would have questions answered by
    // their default.
    env->HasGUI = 0;                      // so the question reads its answer
    // Each question gets its own answer ("y": halt).
    char answer1[] = "y";
    char answer2[] = "y";
    // A length of 1 leaves out the terminator, so the stream holds just the letter y.
    FILE* in1 = fmemopen(answer1, 1, "r");
    FILE* in2 = fmemopen(answer2, 1, "r");
    ASSERT_TRUE(in1 && in2);
    StartOutput();
    // The input must be in place first, because making the warning displays it and asks at once.
    SetQuestionInput_hv(in1);
    rept_hv* w = newwarn_hv(-2100, "a warning");
    SetQuestionInput_hv(in2);
    bool thrown = false;
    try {
        // ASK_HALT_THROW turns the halt into a throw of the report itself, which the catch
        // recognises by its number.
        newerr_hv(-2101, ASK_HALT_THROW, "an error");
    } catch (rept_hv* r) {
        thrown = r->number == -2101;
    }
    std::string out = Output();
    // Detached before the streams are closed, so that the library is not left pointing at a closed
    // file.
    SetQuestionInput_hv(nullptr);
    std::fclose(in1);
    std::fclose(in2);
    EXPECT_NE(out.find("\n**2100** A warning.\nHalt?"), std::string::npos) << out;
    // Halting marks the report and makes a warning an error.
    EXPECT_TRUE(w->didUserAbort());
    EXPECT_EQ(w->severity, ERROR_ERR);
    EXPECT_TRUE(thrown);
}

TEST_F(ErrorsTest, MessageForTheHostIsRewordedAndKeptOnce) {
    // The name is taken when the report is made, so it can be cleared before the host text is
    // asked for.
    CurrentAPIFuncName = "ReadNet_bn";
    rept_hv* r = newerrwait_hv(-1234, "bad >-Bnode here");
    CurrentAPIFuncName = nullptr;
    EXPECT_STREQ(r->funcname, "ReadNet_bn");
    env->clientType = 0;
    // The first request builds the text and keeps it. The later change of message therefore does
    // not show, nor would a change of client type.
    const char* text = r->getMessageAPI();
    EXPECT_STREQ(text, "In function ReadNet_bn: bad node here");
    r->setMessage(0, "changed");
    EXPECT_STREQ(r->getMessageAPI(), "In function ReadNet_bn: bad node here");
    env->clientType = 1;
    // Without a function name: the message, its first letter raised.
    EXPECT_STREQ(newerrwait_hv(-1, "a >-Bnet")->getMessageAPI(), "A net_bn");
    // Without a message: the severity word.
    rept_hv* bare = new rept_hv(-9, WARNING_ERR, env, false);
    // This report comes from the constructor, not from a maker, so the test raises the live count
    // itself.
    ++Num_repts_TLS;
    EXPECT_STREQ(bare->getMessageAPI(), "Warning");
}

TEST_F(ErrorsTest, CallbackFunctionNamesAreCopied) {
    char buf[101] = "Callback of Outer_bn: Inner_bn";
    CurrentAPIFuncName = buf;
    rept_hv* r = newerrwait_hv(-1, "x");
    CurrentAPIFuncName = nullptr;
    // Had the report kept the pointer instead of a copy, its funcname would now read
    // "overwritten".
    std::strcpy(buf, "overwritten");
    EXPECT_STREQ(r->funcname, "Callback of Outer_bn: Inner_bn");
}

TEST_F(ErrorsTest, EmergencyReportCarriesNumberMessageAndFailureText) {
    rept_hv* e = AlertEmergencyError_hv(-5100, "NULL passed for >-Enviro");
    EXPECT_TRUE(IsEmergencyRept_hv(e));
    EXPECT_EQ(e->number, -5100);
    EXPECT_STREQ(e->mesg, "NULL passed for >-Enviro");
    EXPECT_STREQ(env->failureText, "NULL passed for >-Enviro");
    EXPECT_EQ(e->severity, XXX_ERR);
    // The emergency report is in no list, so nothing becomes pending.
    EXPECT_EQ(e->group, nullptr);
    EXPECT_EQ(NumPending(), 0);
    // Its host text follows its current message.
    env->clientType = 1;
    EXPECT_STREQ(e->getMessageAPI(), "NULL passed for environ_hv");
    // The same report is reused: e shows the new text without being fetched again, and its host
    // text is rebuilt rather than kept.
    SimpleEmergencyError(-7, nullptr);
    EXPECT_STREQ(e->mesg, "<no message>");
    EXPECT_STREQ(e->getMessageAPI(), "<no message>");
    env->failureText[0] = 0;
}

TEST_F(ErrorsTest, MemoryAndHaltErrors) {
    newerrwait_hv(-3364, "limit reached");
    rept_hv* m = newerr_mem_hv(-77, 0, "for hashtable %s", "abc");
    EXPECT_EQ(Mesg(m), "not enough memory for hashtable abc");
    EXPECT_TRUE(m->isInCategory(OUT_OF_MEMORY_COND));
    ASSERT_EQ(NumPending(), 1);        // the -3364 error is gone
    EXPECT_EQ(Pending(0), m);

    rept_hv* a = newerr_abort(-78, -0.5, 0, nullptr, "learning");
    // With an error already pending, a halt marks that one and answers it instead of making
    // another.
    EXPECT_EQ(a, m);                   // the latest pending error is marked
    ClearErrors_ihv(*env, 6, false);
    a = newerr_abort(-78, -0.5, 0, nullptr, "learning");
    // The sign of the fraction picks the wording: -0.5 means cancelled at 50%, 0.25 means going on
    // with the 25% done, and an undefined value leaves the remark out.
    EXPECT_EQ(Mesg(a), "user halted learning \n(so canceling operation that was 50% done)");
    EXPECT_TRUE(a->didUserAbort());
    EXPECT_EQ(a->fracdone, -0.5);
    ClearErrors_ihv(*env, 6, false);
    a = newerr_abort(-78, 0.25, 0, nullptr, nullptr);
    EXPECT_EQ(Mesg(a), "user stopped operation \n(continuing with the 25% completed)");
    ClearErrors_ihv(*env, 6, false);
    a = newerr_abort(-78, UndefDbl_hv, 0, nullptr, "it");
    EXPECT_EQ(Mesg(a), "user halted it");
    rex_hv = -4;
    FinalizeAbortRept(*a);
    EXPECT_EQ(rex_hv, 0);
}

TEST_F(ErrorsTest, FailedAssertionRecordsInternalErrorAndThrows) {
    ScreenOn();
    StartOutput();
    rept_hv* thrown = nullptr;
    try {
        FailAssert_hv("s", "/some/dir/ApiCheck.cpp", 191);
    } catch (rept_hv* r) {
        thrown = r;
    }
    std::string out = Output();
    // The throw carries the shared internal failure. The details are in a separate listed report
    // with number 1000.
    EXPECT_EQ(thrown, XXX_rept_hv);
    // The directory and the extension are dropped, so /some/dir/ApiCheck.cpp at 191 becomes
    // ApiCheck-191.
    EXPECT_NE(out.find("\nJovira Internal Error: \nApiCheck-191 (s).\n"), std::string::npos) << out;
    rept_hv* x = GetLatestError(6, env, nullptr, 0, 4, -1);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->number, 1000);
    EXPECT_EQ(Mesg(x), "ApiCheck-191 (s).");

    StartOutput();
    // Unlike a failed assertion, this returns to its caller, and its number appears in the
    // heading.
    errxxx_hv(-5621, "unhandled system-level fault");
    out = Output();
    EXPECT_EQ(out.rfind("\nJovira Internal Error (5621): \nUnhandled system-level fault\n", 0), 0u) << out;
}

TEST_F(ErrorsTest, InstallCaughtErrorLeavesAnErrorForEveryFailure) {
    InstallCaughtError(Fail_rept_hv, -5624);
    ASSERT_EQ(NumPending(), 1);
    // A shared report cannot join a list, so a new one is made with the given number and the
    // shared text.
    EXPECT_EQ(Pending(0)->number, -5624);
    EXPECT_EQ(Mesg(Pending(0)), "Unspecified error");

    // With an error pending, a shared report adds nothing.
    InstallCaughtError(Fail_rept_hv, -5624);
    EXPECT_EQ(NumPending(), 1);
    ClearErrors_ihv(*env, 6, false);

    // A pending warning does not tell of a failure: an error is added.
    newwarn_hv(-1, "w");
    InstallCaughtError(NoMem_rept_hv, -5624);
    ASSERT_EQ(NumPending(), 2);
    EXPECT_EQ(Pending(1)->number, -5624);
    EXPECT_EQ(Mesg(Pending(1)), "Out of memory");
    ClearErrors_ihv(*env, 6, false);

    // A fresh report not in a list is installed; a warning thrown alone
    // still leaves an error.
    rept_hv* p = priverr_hv(-11, "private");
    InstallCaughtError(p, -5624);
    // The private report itself is listed, not a copy, so clearing the list now takes care of it.
    EXPECT_EQ(p->group, Errs_TLS);
    ClearErrors_ihv(*env, 6, false);

    // A halt during an exported call marks the pending error.
    newerrwait_hv(-12, "was going on");
    // The name stands for an exported call in progress, the condition under which the halt marks
    // the pending error instead of adding one.
    CurrentAPIFuncName = "Some_bn";
    InstallCaughtError(Abort_rept_hv, -5624);
    CurrentAPIFuncName = nullptr;
    ASSERT_EQ(NumPending(), 1);
    EXPECT_EQ(Mesg(Pending(0)), "User halted: was going on");
    EXPECT_TRUE(Pending(0)->didUserAbort());
}

TEST_F(ErrorsTest, ThrowLastErrorThrowsTheLatestOrTheUnspecifiedError) {
    try {
        ThrowLastError();
    } catch (rept_hv* r) {
        // Nothing is pending yet, so the shared unspecified error is thrown.
        EXPECT_EQ(r, Fail_rept_hv);
    }
    // In the same situation this one answers null and does not throw.
    EXPECT_EQ(ThrowIfLastError(), nullptr);
    rept_hv* e = newerrwait_hv(-1, "e");
    try {
        ThrowLastError();
    } catch (rept_hv* r) {
        // The thrown report is the listed one and still belongs to its list, so the catch must not
        // delete it.
        EXPECT_EQ(r, e);
    }
}

TEST_F(ErrorsTest, StringMessagesKeepTheirText) {
    strin_hv s("from a string");
    rept_hv* r = newerr_hv(-5, s);
    EXPECT_EQ(Mesg(r), "from a string");
    *r << strin_hv(" and more");
    EXPECT_EQ(Mesg(r), "from a string and more");
    // Messages are cut at 512 characters.
    std::string longText(600, 'x');
    rept_hv* l = newerrwait_hv(-6, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(l->mesg), 512u);
}

TEST_F(ErrorsTest, FlushErrorsTellsOfFilteredMessagesAndClears) {
    ScreenOn();
    for (int i = 0; i < 100; ++i) newerrwait_hv(-3000, "e");
    // The 101st error is over the limit and becomes the shared report, so its text is lost.
    // FlushErrors still counts it and tells of 101.
    newerrwait_hv(-3000, "lost");
    StartOutput();
    FlushErrors(*env, false);
    std::string out = Output();
    EXPECT_NE(out.find("There are more errors, but they won't be displayed"), std::string::npos) << out;
    EXPECT_NE(out.find("There were 101 times a message could have been displayed"), std::string::npos) << out;
    EXPECT_EQ(NumPending(), 0);
    EXPECT_EQ(Num_repts_TLS, 0);
}

TEST_F(ErrorsTest, PrintErrorsReportListsPendingReports) {
    newerrwait_hv(-1, "one")->thread = 3;
    strin_hv out;
    PrintErrorsReport(out, env);
    // Short numbers are padded so that the dash stays at column 13: 1 is followed by four spaces,
    // where 2005 has one.
    EXPECT_EQ(std::string(out.getCStr()), "error   1    - t 3: one.\n");
}

}  // namespace
