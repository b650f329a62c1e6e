// Case processing: the control file's items and its errors (a table of
// faulty texts), the output table checked against posteriors worked out by
// hand, ranges by name and by number, appending, a case file naming no
// node, and the findings as they were (after the retraction the user
// agreed to, which one undo takes back).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cases/casefile_fixture.h"
#include "cases/caseset.h"
#include "cases/processcases.h"
#include "core/errors.h"
#include "core/questions.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

class ProcessCasesTest : public CaseFileTest {
protected:
    Bnode_bn *X = nullptr, *Y = nullptr, *T = nullptr;
    void SetUp() override {
        CaseFileTest::SetUp();
        if (HasFatalFailure()) return;
        // A, B, C, D of the case-file fixture stay unlinked, with no tables;
        // they are deleted so that the net compiles.
        for (Bnode_bn* nd : {A, B, C, D}) DeleteNode_bn(nd);
        A = B = C = D = nullptr;
        X = NewNode_bn("X", 2, net);
        SetNodeStateNames_bn(X, "s1,s2");
        Y = NewNode_bn("Y", 3, net);
        SetNodeStateNames_bn(Y, "lo,mid,hi");
        const double levels[3] = {1, 2, 5};
        SetNodeLevels_bn(Y, 3, levels);
        T = NewNode_bn("T", 0, net);
        const double th[3] = {10, 20, 30};
        SetNodeLevels_bn(T, 2, th);
        AddLink_bn(X, Y);
        AddLink_bn(X, T);
        const float px[2] = {0.3f, 0.7f};
        SetNodeProbs_bn(X, nullptr, px);
        const int s0 = 0, s1 = 1;
        const float y0[3] = {0.2f, 0.5f, 0.3f}, y1[3] = {0.6f, 0.3f, 0.1f};
        SetNodeProbs_bn(Y, &s0, y0);
        SetNodeProbs_bn(Y, &s1, y1);
        const float t0[2] = {0.9f, 0.1f}, t1[2] = {0.4f, 0.6f};
        SetNodeProbs_bn(T, &s0, t0);
        SetNodeProbs_bn(T, &s1, t1);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    std::unique_ptr<PCControl> Parse(const std::string& text) {
        auto f = Mem("control.txt", text);
        return std::unique_ptr<PCControl>(ParsePCControl(*f, net));
    }
    // Processes the case text with the control text into `out`.
    rept_hv* Run(const std::string& control, const std::string& cases, FileSpec_hv& out, int* count,
                 bool append = false) {
        auto ctl = Parse(control);
        EXPECT_TRUE(ctl);
        std::unique_ptr<Caseset> cs(NewCasesetFromFile(Mem("cases.cas", cases).release(), net->nodes, 1.0));
        EXPECT_TRUE(cs);
        return ProcessCases(*ctl, *cs, out, net, count, append);
    }
    static std::vector<std::vector<std::string>> Rows(const std::string& text) {
        std::vector<std::vector<std::string>> rows;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            size_t at = 0;
            for (;;) {
                const size_t tab = line.find('\t', at);
                f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
                if (tab == std::string::npos) break;
                at = tab + 1;
            }
            rows.push_back(f);
        }
        return rows;
    }
    static std::string Text(FileSpec_hv& f) {
        int64_t n = 0;
        const char* t = f.getString(&n);
        return std::string(t, (size_t)n);
    }
};

// Faulty items: the error each gives, and what is kept.
TEST_F(ProcessCasesTest, ControlFileErrors) {
    Bnode_bn* Dn = NewNode_bn("Dn", 2, net);
    SetNodeKind_bn(Dn, DECISION_NODE);
    struct Case {
        const char* text;
        int number;
        const char* mesg;   // the start of the message
        size_t kept;
    } cases[] = {
        {"foo(X)", -2418, "[Is this a control file?]   Unknown function 'foo'", 0},
        {"IDnum() foo(X) freq()", -2418, "Unknown function 'foo'", 2},
        {"IDnum freq()", -2409, "[Is this a control file?]   Missing '(' after 'IDnum'", 1},
        {"bel(X)", -3795, "not enough arguments (bel takes 2, but there are only 1)", 0},
        {"freq(X)", -3794, "too many arguments (freq takes only 0)", 0},
        {"bel(Z, s1) freq()", -2411, "first argument 'Z' is not the name of a >-node in >-net Cases", 1},
        {"bel(X, s9)", -2414, "unknown state 's9' of >-node X", 0},
        {"belrange(Y, lo, zz)", -3798, "unknown state 'zz' of >-node Y", 0},
        {"util(X, s1)", -2471, "util function is given a nature >-node X, but it requires a >-decision_node", 0},
        {"belvec(Dn)", -2412, "belvec function is given a decision >-node Dn, but it requires a >-nature_node", 0},
        {"percentile(T, 150)", -3762,
         "Bad 2nd argument to percentile; the number must be between 0 and 100, but it is 150", 1},
        {"percentile(T, x)", -3761, "bad 2nd argument to percentile (it should be a real number): 'x'", 1},
        {"belrange(T, 25, 15)", -3800, "2nd argument is 25, and 3rd is 15, but the 3rd must be", 0},
        {"bel(X s1) freq()", -3799, "missing punctuation after 1st argument 'X'", 1},
        {"bel(,) freq()", -3792, "unexpected punctuation ','", 1},
    };
    for (const Case& c : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        auto ctl = Parse(c.text);
        ASSERT_TRUE(ctl) << c.text;
        EXPECT_EQ(ctl->fields.size(), c.kept) << c.text;
        rept_hv* r = LatestReport(FALSE_ALERT_ERR, c.number);
        ASSERT_NE(r, nullptr) << c.text << ": " << LastErrorMesg();
        EXPECT_EQ(Mesg(r).rfind(c.mesg, 0), 0u) << c.text << ": " << Mesg(r);
    }
    // The kept percentile is the median.
    auto ctl = Parse("percentile(T, 150) percentile(T, 90) iqr(T) conf_interval(T, 80) median(T)");
    ASSERT_EQ(ctl->fields.size(), 5u);
    EXPECT_EQ(PCHeading(*ctl),
              "median T\t90 percentile T\tinterquartile range T\t80% conf interval T\tmedian T\n");
    // Hostile texts: a UTF-16 mark, a lone parenthesis, nothing at all.
    for (const char* t : {"\xFF\xFE" "b\0e\0l\0", ")(", "", "/* open comment", "bel(X, \"s1"})
        (void)Parse(t);
}

// The output table: heading, then per case "?" for no ID, P(X=s1 | case)
// and E[Y | case] worked out by hand; a case with no value gives the prior.
TEST_F(ProcessCasesTest, TableOfResults) {
    auto out = Mem("out.txt", "");
    int count = -1;
    rept_hv* r = Run("IDnum() bel(X, s1) expval(Y) belrange(Y, hi, mid) belrange(T, 15, 25) belrange(T, 40, 50)",
                     "Y\tT\nmid\t*\n*\t*\n", *out, &count);
    EXPECT_EQ(r, Okay_rept_hv) << LastErrorMesg();
    EXPECT_EQ(count, 2);
    const auto rows = Rows(Text(*out));
    ASSERT_EQ(rows.size(), 3u) << Text(*out);
    EXPECT_EQ(rows[0], (std::vector<std::string>{" IDnum", "P(X=s1)", "E[Y]", "P(mid<=Y<=hi)", "P(15<=T<25)",
                                                  "P(40<=T<50)"}));
    // Y = mid: P(X=s1) = .3 * .5 / (.3 * .5 + .7 * .3).
    const double post = 0.15 / (0.15 + 0.21);
    EXPECT_EQ(rows[1][0], "?");
    EXPECT_NEAR(std::stod(rows[1][1]), post, 1e-5);
    EXPECT_NEAR(std::stod(rows[1][2]), 2.0, 1e-5);
    EXPECT_NEAR(std::stod(rows[1][3]), 1.0, 1e-5);
    const double t0 = post * 0.9 + (1 - post) * 0.4;
    EXPECT_NEAR(std::stod(rows[1][4]), 0.5 * t0 + 0.5 * (1 - t0), 1e-5);
    EXPECT_EQ(std::stod(rows[1][5]), 0.0);
    // No value: the priors.
    EXPECT_NEAR(std::stod(rows[2][1]), 0.3, 1e-5);
    const double ey = 0.3 * (0.2 * 1 + 0.5 * 2 + 0.3 * 5) + 0.7 * (0.6 * 1 + 0.3 * 2 + 0.1 * 5);
    EXPECT_NEAR(std::stod(rows[2][2]), ey, 1e-5);
    EXPECT_NEAR(std::stod(rows[2][3]), 0.3 * 0.8 + 0.7 * 0.4, 1e-5);
}

// Appending twice with one control file writes one heading; IDs are
// written; a case file naming no node of the net gives -2842 and writes
// nothing.
TEST_F(ProcessCasesTest, AppendAndNothingApplicable) {
    const std::string path = Path("out.txt");
    int count = 0;
    for (int i = 0; i < 2; ++i) {
        FileSpec_hv out(NewCopy(path.c_str()), env);
        EXPECT_EQ(Run("IDnum() mostprob(X) finding(Y)", "IDnum\tY\n7\tlo\n8\thi\n", out, &count, true), Okay_rept_hv)
            << LastErrorMesg();
    }
    const auto rows = Rows(ReadFile(path));
    ASSERT_EQ(rows.size(), 5u) << ReadFile(path);
    EXPECT_EQ(rows[0], (std::vector<std::string>{" IDnum", "most-prob X", "finding Y"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"7", "s2", "lo"}));
    EXPECT_EQ(rows[3][0], "7");
    auto out = Mem("none.txt", "");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(Run("bel(X, s1)", "Q\tR\n1\t2\n", *out, &count), Okay_rept_hv);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Text(*out), "");
    EXPECT_NE(LatestReport(FALSE_ALERT_ERR, -2842), nullptr);
}

// Findings: without user input the retraction is agreed to (one undoable
// step); processing leaves the findings as they were after it, and undo
// brings the user's finding back.  A bad row ends the processing with its
// error, the lines before it kept and the findings put back all the same.
TEST_F(ProcessCasesTest, FindingsAsBeforeAndErrorsReturned) {
    SetNetNumUndos_bn(net, 20, 1e7, nullptr);
    EnterFinding_bn(Y, 0);
    EnterFinding_bn(T, 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    auto out = Mem("out.txt", "");
    int count = 0;
    EXPECT_EQ(Run("bel(X, s1)", "Y\nmid\nlo\n", *out, &count), Okay_rept_hv) << LastErrorMesg();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Rows(Text(*out)).size(), 3u);
    EXPECT_EQ(Y->hasFinding(), false);
    EXPECT_EQ(T->hasFinding(), false);
    ASSERT_GE(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(GetNodeFinding_bn(Y), 0);
    EXPECT_EQ(GetNodeFinding_bn(T), 1);
    // The findings of the user stay when they are not retracted: the column
    // of a found node is then not read.
    RetractNetFindings_bn(net);
    EnterFinding_bn(X, 1);
    auto out2 = Mem("out2.txt", "");
    EXPECT_EQ(Run("bel(X, s1) finding(X)", "X\tY\ns1\tmid\n", *out2, &count), Okay_rept_hv);
    const auto rows = Rows(Text(*out2));
    ASSERT_EQ(rows.size(), 2u);
    // Retracted (no user to say otherwise), so the column is read.
    EXPECT_EQ(rows[1][1], "s1");
    // A row the reader refuses.
    auto out3 = Mem("out3.txt", "");
    rept_hv* r = Run("bel(X, s1)", "Y\tT\nmid\t12\nlo\t15\textra\n", *out3, &count);
    EXPECT_NE(r, Okay_rept_hv);
    EXPECT_EQ(Rows(Text(*out3)).size(), 2u);
    EXPECT_FALSE(Y->hasFinding());
}

// The console command: without user input it can't ask for the control
// file and says so; with typed answers it processes and reports the count.
TEST_F(ProcessCasesTest, ConsoleCommand) {
    env->userInputMode = 0;
    rept_hv* r = ProcessCasesAsk(nullptr, net);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5916);
    const std::string ctl = Path("control.txt"), cases = Path("cases.cas"), out = Path("out.txt");
    WriteFile(ctl, "IDnum() bel(X, s1)\n");
    WriteFile(cases, "IDnum\tY\n1\tlo\n2\thi\n");
    const std::string typedText = ctl + "\n" + cases + "\n" + out + "\n";
    FILE* typed = fmemopen((void*)typedText.data(), typedText.size(), "r");
    ASSERT_NE(typed, nullptr);
    SetQuestionInput_hv(typed);
    ScreenOn();
    env->HasGUI = 0;
    StartOutput();
    r = ProcessCasesAsk(nullptr, net);
    const std::string printed = Output();
    SetQuestionInput_hv(nullptr);
    fclose(typed);
    EXPECT_EQ(r, Okay_rept_hv) << LastErrorMesg();
    EXPECT_NE(printed.find("All 2 cases from file 'cases.cas' were processed, and output sent to file 'out.txt'.\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(Rows(ReadFile(out)).size(), 3u);
}

}  // namespace
