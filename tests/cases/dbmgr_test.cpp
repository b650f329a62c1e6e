// The database functions: every argument check in its order, the refusal
// of a system without database connectivity, the terse connection text that
// hides passwords, and handles that are not managers (never read or freed).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cases/dbmgr.h"
#include "foundation/strin.h"
#include "jovira.h"
#include "support/library_fixture.h"

namespace {

// Checks the database functions through their public calls, with a net, two node lists and a
// caseset that SetUp makes afresh for each fixture test. A test makes a call that must fail, then
// takes the pending error with TakeError, which also clears it, so each expected number belongs to
// one call. The caseset also stands in as a handle of the wrong kind. The password-hiding test
// uses no fixture, as it needs only a string in and a string out.
class DBFnTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    nodelist_bn* empty = nullptr;
    nodelist_bn* one = nullptr;
    caseset_cs* cs = nullptr;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this test
        // the lines below would go on with a library that may not have started.
        if (HasFatalFailure()) return;
        net = NewNet_bn("DB", env);
        node_bn* a = NewNode_bn("A", 2, net);
        empty = NewNodeList2_bn(0, net);
        one = NewNodeList2_bn(0, net);
        AddNodeToList_bn(a, one, -10);
        cs = NewCaseset_cs("cs", env);
        // An error left by the calls above would otherwise be taken for the result of a test's
        // first call.
        ASSERT_EQ(LastErrorNumber(), 0);
    }
    // What SetUp made goes before the base TearDown, since the net and the caseset were created in
    // env.
    void TearDown() override {
        DeleteCaseset_cs(cs);
        DeleteNodeList_bn(empty);
        DeleteNodeList_bn(one);
        DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
    // Number and text are read before the list is cleared.
    int TakeError(std::string* mesg = nullptr) {
        const int n = LastErrorNumber();
        if (mesg) *mesg = LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
};

constexpr const char NoDB[] =
    "this function (and all >-Jovira direct database connectivity) is not yet available for this operating system";

// The table fixes the order of checks: a null connect with "foo" gives -5646, so connect comes
// before options, and "foo" with a good connect gives -5647, so options come before the refusal.
// Null options are accepted, but "" is not, and "Pooling" shows that case matters.
TEST_F(DBFnTest, NewManagerChecksThenRefuses) {
    struct Case {
        const char* connect;
        const char* options;
        int error;
    } cases[] = {
        {"DSN=x", "pooling", -2667}, {"DSN=x", "no_pooling", -2667}, {"DSN=x", nullptr, -2667},
        {"DSN=x", "foo", -5647},     {"DSN=x", "", -5647},           {"DSN=x", "Pooling", -5647},
        {nullptr, "pooling", -5646}, {nullptr, "foo", -5646},
    };
    for (const Case& c : cases) {
        std::string mesg;
        EXPECT_EQ(NewDBManager_cs(c.connect, c.options, env), nullptr);
        EXPECT_EQ(TakeError(&mesg), c.error) << (c.options ? c.options : "(null)");
        if (c.error == -2667) {
            EXPECT_EQ(mesg, NoDB);
        }
    }
    // Options in UTF-16 are read as their characters; a character outside
    // ASCII names the argument.
    const std::string pooling16 = Utf16(u"pooling"), bad16 = Utf16(u"pool\u00e9");
    EXPECT_EQ(NewDBManager_cs("DSN=x", pooling16.c_str(), env), nullptr);
    EXPECT_EQ(TakeError(), -2667);
    std::string mesg;
    EXPECT_EQ(NewDBManager_cs("DSN=x", bad16.c_str(), env), nullptr);
    EXPECT_EQ(TakeError(&mesg), -5182);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(mesg.rfind("in argument 'options', ", 0), 0u);
    const std::string connect16 = Utf16(u"DSN=\u00e9");
    EXPECT_EQ(NewDBManager_cs(connect16.c_str(), "pooling", env), nullptr);
    EXPECT_EQ(TakeError(&mesg), -5182);
    EXPECT_EQ(mesg.rfind("in argument 'connect_str', ", 0), 0u);
}

// Rows with two bad arguments show which is checked first: with both the manager and the command
// null, the command's -5648 is reported.
TEST_F(DBFnTest, OperationsCheckInOrderAndDoNothing) {
    // Something that is not a manager: a caseset.
    dbmgr_cs* notMgr = reinterpret_cast<dbmgr_cs*>(cs);
    const int nodesBefore = GetNetNodes2_bn(net, nullptr) ? LengthNodeList_bn(GetNetNodes2_bn(net, nullptr)) : -1;
    struct Case {
        const char* what;
        std::function<void()> call;
        int error;
    } cases[] = {
        {"delete null", [&] { DeleteDBManager_cs(nullptr); }, 0},
        {"delete caseset", [&] { DeleteDBManager_cs(notMgr); }, -5244},
        {"sql null cmd first", [&] { ExecuteDBSql_cs(nullptr, nullptr, "x"); }, -5648},
        {"sql null mgr", [&] { ExecuteDBSql_cs(nullptr, "SELECT 1", nullptr); }, -5644},
        {"sql not mgr", [&] { ExecuteDBSql_cs(notMgr, "SELECT 1", nullptr); }, -5244},
        {"cases mgr before list", [&] { AddDBCasesToCaseset_cs(cs, nullptr, empty, "a", "t", "", 1, nullptr); }, -5644},
        {"cases caseset first", [&] { AddDBCasesToCaseset_cs(nullptr, nullptr, empty, "a", "t", "", 1, nullptr); }, -5176},
        {"insert null mgr", [&] { InsertFindingsIntoDB_bn(nullptr, one, "A", "t", nullptr); }, -5644},
        {"insert not mgr", [&] { InsertFindingsIntoDB_bn(notMgr, one, "A", "t", nullptr); }, -5244},
        {"nodes favor_discrete", [&] { AddNodesFromDB_bn(nullptr, net, "A", "t", "", "favor_discrete"); }, -5644},
        {"nodes not mgr", [&] { AddNodesFromDB_bn(notMgr, net, "A", "t", "", nullptr); }, -5244},
    };
    for (const Case& c : cases) {
        // The lambdas run here, not when the table is built.
        c.call();
        EXPECT_EQ(TakeError(), c.error) << c.what;
    }
    // The caseset passed as a manager is still a usable caseset.
    EXPECT_EQ(GetNumberCases_cs(cs), -1);
    // This error is about the caseset's state, where a wrong kind of handle gave -5244.
    EXPECT_EQ(TakeError(), -2195);
    EXPECT_EQ(LengthNodeList_bn(GetNetNodes2_bn(net, nullptr)), nodesBefore);
}

// The stream's name alone brings the refusal, in either letter case, as its content is plain case
// text.
TEST_F(DBFnTest, DatabaseAndSpreadsheetSourcesRefusedEverywhere) {
    nodelist_bn* list = one;
    for (const char* name : {"x.xls", "x.XLSX", "x.mdb", "x.accdb"}) {
        stream_hv* s = NewMemoryStream_hv(name, env, nullptr);
        SetStreamContents_hv(s, "A\nyes\n", 6, 1);
        std::string mesg;
        AddFileToCaseset_cs(cs, s, 1, nullptr);
        EXPECT_EQ(TakeError(&mesg), -2751) << name;
        EXPECT_EQ(mesg, NoDB);
        // The return value is the one that also ends a normal walk, so only the pending error
        // tells a refusal from the end of the cases.
        EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, list, nullptr, nullptr), NO_MORE_CASES);
        EXPECT_EQ(TakeError(), -2751);
        EXPECT_EQ(WriteNetFindings_bn(list, s, -1, -1), -1);
        EXPECT_EQ(TakeError(), -2751);
        long long n = 0;
        // The refused write must leave the six bytes as they were.
        EXPECT_EQ(std::string(GetStreamContents_hv(s, &n)), "A\nyes\n");
        DeleteStream_hv(s);
    }
    // The caseset took no file: a text file is still accepted.
    stream_hv* t = NewMemoryStream_hv("x.txt", env, nullptr);
    AddFileToCaseset_cs(cs, t, 1, nullptr);
    EXPECT_EQ(TakeError(), 0);
    DeleteStream_hv(t);
}

// Keys match whole and in any letter case, with blanks around them ignored, so PWDX and XPWD keep
// their values. Everything after the equals sign up to the separator is replaced: " pwd = s "
// becomes " pwd =***". In {a;b}};c} the doubled brace does not close the value, so both inner
// semicolons are hidden with it.
TEST(TerseConnectText, HidesPasswordValues) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"DSN=x", "DSN=x"},
        {"DSN=x;UID=u;PWD=s", "DSN=x;UID=u;PWD=***"},
        {"Password=secret;DSN=x", "Password=***;DSN=x"},
        {"dsn=x; pwd = s ;uid=u", "dsn=x; pwd =***;uid=u"},
        {"PASSWORD={a;b}};c};DSN=y", "PASSWORD=***;DSN=y"},
        {"DSN=x;PWD=", "DSN=x;PWD=***"},
        {"PWDX=1;XPWD=2", "PWDX=1;XPWD=2"},
        {"DSN=x;;flag;PWD=s;", "DSN=x;;flag;PWD=***;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        strin_hv out;
        MakeTerseConnectStrMesg(out, c.in);
        EXPECT_EQ(Text(out), c.out) << c.in;
    }
}

}  // namespace
