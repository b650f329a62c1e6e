// Reading and saving a case at the console, driven by typed answers: the
// walk through a file with its wrap-around warnings and one undo per case,
// files without cases, and saving that never overwrites a file of several
// cases, rewrites a one-case file silently and offers long paths whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cases/casefile_fixture.h"
#include "cases/caseset.h"
#include "cases/casesconsole.h"
#include "core/questions.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

class CasesConsoleTest : public CaseFileTest {
protected:
    FILE* typed = nullptr;
    std::string answers;
    void Type(const std::string& lines) {
        if (typed) fclose(typed);
        answers = lines;
        typed = fmemopen(answers.data(), answers.size(), "r");
        ASSERT_NE(typed, nullptr);
        SetQuestionInput_hv(typed);
        ScreenOn();
        env->HasGUI = 0;
    }
    void NoInput() {
        env->userInputMode = 0;
        env->consoleOutputMode = 0;
    }
    void TearDown() override {
        SetQuestionInput_hv(nullptr);
        if (typed) fclose(typed);
        typed = nullptr;
        CaseFileTest::TearDown();
    }
    int CaseCount(const std::string& path) {
        int rows = 0;
        for (char c : ReadFile(path)) rows += c == '\n';
        return rows - 1;   // the heading
    }
};

// The first read asks for the file and the case (default 1); two reads in
// turn then enter case 2 and, with the forward warning, case 1; backwards
// from case 1 wraps to case 2 with the other wording; one undo takes back a
// whole case.
TEST_F(CasesConsoleTest, ReadWalksThroughTheFile) {
    SetNetNumUndos_bn(net, 50, 1e7, nullptr);
    const std::string path = Path("two.cas");
    WriteFile(path, "A\tB\nyes\tlo\nno\thi\n");
    Type(path + "\n\n");
    StartOutput();
    EXPECT_EQ(ReadCaseAsk(net, nullptr, false, false), Okay_rept_hv) << LastErrorMesg();
    std::string out = Output();
    EXPECT_NE(out.find("Enter case index (1-2):"), std::string::npos) << out;
    EXPECT_EQ(A->finding.state, 0);
    EXPECT_EQ(B->finding.state, 0);
    NoInput();
    EXPECT_EQ(ReadCaseAsk(net, nullptr, true, false), Okay_rept_hv) << LastErrorMesg();
    EXPECT_EQ(A->finding.state, 1);
    EXPECT_EQ(B->finding.state, 2);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ReadCaseAsk(net, nullptr, true, false), Okay_rept_hv) << LastErrorMesg();
    EXPECT_EQ(A->finding.state, 0);
    rept_hv* w = LatestReport(FALSE_ALERT_ERR, -2379);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Mesg(w), "already read last (2nd) case from file '" + path + "', so starting over with first");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ReadCaseAsk(net, nullptr, true, true), Okay_rept_hv);
    EXPECT_EQ(A->finding.state, 1);
    w = LatestReport(FALSE_ALERT_ERR, -2379);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Mesg(w), "starting at the end of the list, reading the 2nd case, from file '" + path + "'");
    // One undo: case 1 again, both findings.
    ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(A->finding.state, 0);
    EXPECT_EQ(B->finding.state, 0);
    EXPECT_EQ(net->caseIndex, 0);
}

// A file without cases fails with -2380; a file of one case is entered
// without asking which; without user input the file can't be asked for.
TEST_F(CasesConsoleTest, EmptyAndSingleFiles) {
    const std::string empty = Path("empty.cas"), one = Path("one.cas");
    WriteFile(empty, "A\tB\n");
    WriteFile(one, "A\tB\nno\tmid\n");
    Type(empty + "\n");
    rept_hv* r = ReadCaseAsk(net, nullptr, false, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2380);
    Type(one + "\n");
    StartOutput();
    EXPECT_EQ(ReadCaseAsk(net, nullptr, false, false), Okay_rept_hv);
    const std::string out = Output();
    EXPECT_EQ(out.find("Enter case"), std::string::npos);
    EXPECT_EQ(A->finding.state, 1);
    EXPECT_EQ(B->finding.state, 1);
    NoInput();
    delete net->casefile;
    net->casefile = nullptr;
    net->caseIndex = -2;
    r = ReadCaseAsk(net, nullptr, false, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5916);
}

// Saving: no findings gives -2298; the first save asks for the file, a
// second without save-as rewrites it silently; a file of three cases
// written by WriteNetFindings_bn is never overwritten; a default name of
// more than 300 characters is offered whole.
TEST_F(CasesConsoleTest, SaveNeverOverwritesSeveralCases) {
    NoInput();
    rept_hv* r = SaveCaseAsk(net, nullptr, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2298);
    EXPECT_EQ(Mesg(r), "there are no findings entered");
    EnterFinding_bn(A, 1);
    const std::string path = Path("saved.cas");
    Type(path + "\n");
    EXPECT_EQ(SaveCaseAsk(net, nullptr, false), Okay_rept_hv) << LastErrorMesg();
    EXPECT_EQ(ReadFile(path), "A\nno\n");
    EnterFinding_bn(B, 2);
    NoInput();
    EXPECT_EQ(SaveCaseAsk(net, nullptr, false), Okay_rept_hv) << LastErrorMesg();
    EXPECT_EQ(ReadFile(path), "A\tB\nno\thi\n");
    // Three rows through the findings-file function make that file the
    // net's case file.
    const std::string three = Path("three.cas");
    stream_hv* s = NewFileStream_hv(three.c_str(), env, nullptr);
    BnodesAPI* ab = net->getNodesAPI("");
    for (int i = 0; i < 3; ++i) WriteNetFindings_bn(ab, s, -1, -1);
    DeleteStream_hv(s);
    ASSERT_EQ(CaseCount(three), 3);
    r = SaveCaseAsk(net, nullptr, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5916);
    EXPECT_EQ(CaseCount(three), 3);
    // A default name longer than any fixed buffer (the net's case file in a
    // directory of more than 300 characters) is offered safely.
    const std::string deep = dir + std::string(150, 'a') + "/" + std::string(150, 'b') + "/case.cas";
    delete net->casefile;
    net->casefile = new Caseset(nullptr, new FileSpec_hv(NewCopy(deep.c_str()), env), 1.0);
    net->casefile->setToSingleCase(1, List({A}));
    net->caseIndex = 0;
    const std::string other = Path("other.cas");
    Type(other + "\n");
    StartOutput();
    EXPECT_EQ(SaveCaseAsk(net, nullptr, true), Okay_rept_hv) << LastErrorMesg();
    const std::string out = Output();
    EXPECT_NE(out.find(deep.substr(0, 200)), std::string::npos) << out;
    EXPECT_EQ(CaseCount(other), 1);
}

}  // namespace
