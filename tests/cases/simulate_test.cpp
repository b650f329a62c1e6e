// Simulated case files: the forward-sampling writer's IDs, missing values,
// appending and rejection question; the exhaustive file's expected counts
// against the joint distribution; the junction-tree writer against its
// findings; hostile targets; and the console command with and without user
// input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cases/caseset.h"
#include "cases/sampling.h"
#include "cases/simulate.h"
#include "core/questions.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "inference/infer_fixture.h"
#include "support/file_guards.h"
#include "textio/stream.h"

namespace {

std::vector<std::vector<std::string>> Rows(const std::string& text) {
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

class SimulateTest : public InferTest {
protected:
    RandGen_hv* gen = nullptr;
    Bnode_bn *A = nullptr, *B = nullptr;
    FILE* typed = nullptr;
    std::string answers;
    int savedInput = 0;
    std::string dir;

    void SetUp() override {
        InferTest::SetUp();
        if (HasFatalFailure()) return;
        gen = NewRandGen("777", env, false);
        A = Node("A", 2);
        B = Node("B", 2);
        Link(A, B);
        CPT(A, {0.25f, 0.75f});
        CPT(B, {0.0f, 1.0f, 0.5f, 0.5f});
        savedInput = env->userInputMode;
        char tmpl[] = "/tmp/jovira_sim_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        SetQuestionInput_hv(nullptr);
        if (typed) fclose(typed);
        env->userInputMode = savedInput;
        DeleteRandGen(gen);
        Use_uniform_for_missing_distributions_during_simulation_pref = true;
        std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty()) (void)!system(cmd.c_str());
        InferTest::TearDown();
    }
    void Type(const std::string& lines) {
        answers = lines;
        typed = fmemopen(answers.data(), answers.size(), "r");
        ASSERT_NE(typed, nullptr);
        SetQuestionInput_hv(typed);
        ScreenOn();
        env->HasGUI = 0;   // yes-or-no questions read the typed answer
    }
    std::unique_ptr<FileSpec_hv> Mem() {
        return std::make_unique<FileSpec_hv>(MemoryStreamTag_hv{}, NewCopy("sim.cas"), env, nullptr);
    }
    static std::string Text(FileSpec_hv& f) {
        int64_t n = 0;
        const char* t = f.getString(&n);
        return std::string(t, (size_t)n);
    }
};

// IDs 1..n under an IDnum heading, none for a first ID of -1; every value
// missing at 100 %; appending adds rows without a second heading; no
// acceptance ratio without findings.
TEST_F(SimulateTest, ForwardWriterIdsMissingAndAppend) {
    const BndList_bn ab = List({A, B});
    auto f = Mem();
    StartOutput();
    ASSERT_EQ(MakeCaseFileByForwardSampling(ab, 5, *f, 1, 0, false, *gen), 0);
    EXPECT_EQ(Output(), "");
    auto rows = Rows(Text(*f));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{" IDnum", "A", "B"}));
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(rows[(size_t)i][0], std::to_string(i));
        // B never takes its first state when A does.
        EXPECT_FALSE(rows[(size_t)i][1] == "#0" && rows[(size_t)i][2] == "#0");
    }
    ASSERT_EQ(MakeCaseFileByForwardSampling(ab, 3, *f, 6, 0, true, *gen), 0);
    rows = Rows(Text(*f));
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[8][0], "8");
    auto g = Mem();
    ASSERT_EQ(MakeCaseFileByForwardSampling(ab, 4, *g, -1, 1.0, false, *gen), 0);
    rows = Rows(Text(*g));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"A", "B"}));
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], (std::vector<std::string>{"*", "*"}));
    EXPECT_EQ(MakeCaseFileByForwardSampling(BndList_bn(), 4, *g, -1, 0, false, *gen), 1);
}

// Findings apart from the nodes written that can't occur together (a copy
// of A found 1 while A is found 0): the writer fails with the error of
// belief updating and writes no case; findings that can occur give the file.
TEST_F(SimulateTest, ForwardWriterRefusesFindingsThatCannotOccur) {
    Bnode_bn* X = Node("X", 2);
    Bnode_bn* Y = Node("Y", 2);
    Link(X, Y);
    CPT(X, {0.5f, 0.5f});
    CPT(Y, {1.0f, 0.0f, 0.0f, 1.0f});
    for (int y : {1, 0}) {
        SCOPED_TRACE(y);
        X->enterFinding(0, false, NO_CHECK);
        Y->enterFinding(y, false, NO_CHECK);
        ClearErrors_ihv(*env, XXX_ERR, false);
        auto f = Mem();
        const int res = MakeCaseFileByForwardSampling(List({A, B}), 5, *f, 1, 0, false, *gen);
        if (y == 1) {
            EXPECT_EQ(res, -3);
            EXPECT_EQ(LastErrorNumber(), -2078);
            EXPECT_EQ(Text(*f), "");
        } else {
            EXPECT_EQ(res, 0);
            EXPECT_EQ(LastErrorNumber(), 0);
            EXPECT_EQ(Rows(Text(*f)).size(), 6u);
        }
    }
}

// A finding of prior 0.0008 on a drawn child: the cancel question comes
// once 1000 × n tries have passed; "no" goes on and the ratio printed is
// near 0.08 %; "yes" ends with -3 and the cancel error.
TEST_F(SimulateTest, ForwardWriterAsksWhenManyAreRejected) {
    CPT(B, {0.9992f, 0.0008f, 0.9992f, 0.0008f});
    Finding(B, 1);
    const BndList_bn ab = List({A, B});
    Type("n\nn\nn\n");
    auto f = Mem();
    StartOutput();
    ASSERT_EQ(MakeCaseFileByForwardSampling(ab, 200, *f, 1, 0, false, *gen), 0);
    const std::string out = Output();
    size_t asked = 0;
    for (size_t at = out.find("Many cases are being rejected"); at != std::string::npos;
         at = out.find("Many cases are being rejected", at + 1))
        ++asked;
    EXPECT_EQ(asked, 1u) << out;
    const size_t r = out.find("Acceptance ratio = ");
    ASSERT_NE(r, std::string::npos) << out;
    const double ratio = std::atof(out.c_str() + r + 19);
    EXPECT_GT(ratio, 0.065);
    EXPECT_LT(ratio, 0.095);
    EXPECT_EQ(Rows(Text(*f)).size(), 201u);
    SetQuestionInput_hv(nullptr);
    fclose(typed);
    typed = nullptr;
    Type("y\n");
    auto g = Mem();
    StartOutput();
    EXPECT_EQ(MakeCaseFileByForwardSampling(ab, 200, *g, 1, 0, false, *gen), -3);
    const std::string out2 = Output();
    ASSERT_NE(LastError(), nullptr) << out2;
    EXPECT_EQ(LastError()->number, -5917);
    // The rows accepted before the question stay.
    EXPECT_LT(Rows(Text(*g)).size(), 201u);
}

// The exhaustive file of two binary nodes, N = 1000: the configuration of
// probability 0 left out, the counts the joint probabilities times N (they
// sum to N); with a finding on A only B varies.
TEST_F(SimulateTest, ExhaustiveFileCountsTheJoint) {
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    auto f = Mem();
    ASSERT_EQ(MakeCompleteCaseFile(List({A, B}), 1000, *f, false), Okay_rept_hv);
    auto rows = Rows(Text(*f));
    ASSERT_EQ(rows[0], (std::vector<std::string>{"NumCases", "A", "B"}));
    ASSERT_EQ(rows.size(), 4u);   // A=0,B=0 has probability 0
    const double expect[3] = {250, 375, 375};
    double sum = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_NEAR(std::atof(rows[i][0].c_str()), expect[i - 1], 1e-3);
        sum += std::atof(rows[i][0].c_str());
    }
    EXPECT_NEAR(sum, 1000, 1e-3);
    Finding(A, 1);
    auto g = Mem();
    ASSERT_EQ(MakeCompleteCaseFile(List({A, B}), 10, *g, false), Okay_rept_hv);
    rows = Rows(Text(*g));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], "5");
    EXPECT_EQ(rows[1][1], "#1");
    EXPECT_EQ(rows[2][2], "#1");
}

// The junction-tree writer keeps the state finding in every row; a hostile
// target (/dev/full) or a missing table fails as an error, never as success.
TEST_F(SimulateTest, TreeWriterAndFailures) {
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    Finding(B, 0);
    auto f = Mem();
    ASSERT_EQ(SimulateMakeCaseFile(List({A, B}), 300, *f, 1, 0, false, *gen), Okay_rept_hv);
    // The cases went to the file: the net's findings are still the host's.
    EXPECT_FALSE(net->findingsRandomCase);
    auto rows = Rows(Text(*f));
    ASSERT_EQ(rows.size(), 301u);
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i][1], "#1");   // B=0 only with A=1
        ASSERT_EQ(rows[i][2], "#0");
    }
    RetractAll();
    FileSpec_hv full(NewCopy("/dev/full"), env);
    EXPECT_EQ(MakeCaseFileByForwardSampling(List({A, B}), 50, full, 1, 0, false, *gen), -3);
    EXPECT_NE(LastError(), nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    Bnode_bn* C = Node("C", 2);
    Use_uniform_for_missing_distributions_during_simulation_pref = false;
    auto g = Mem();
    EXPECT_EQ(MakeCaseFileByForwardSampling(List({A, C}), 5, *g, 1, 0, false, *gen), -3);
    EXPECT_EQ(LastError()->number, -2101);
    EXPECT_EQ(LastErrorMesg(), "table (e.g. >-CPTable) missing for >-node 'C'");
}

// The console command: without user input it can't ask for the file and
// says so (no success reported); with typed answers it writes the file by
// forward sampling on an uncompiled net, and by the tree when compiled and
// the exhaustive file is declined; an empty list is refused.
TEST_F(SimulateTest, ConsoleCommand) {
    ScreenOn();
    env->userInputMode = 0;
    StartOutput();
    rept_hv* r = GenerateRandomCasesAsk_bn(List({A, B}));
    std::string out = Output();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5916);
    EXPECT_EQ(out.find("Generated"), std::string::npos);
    EXPECT_EQ(GenerateRandomCasesAsk_bn(BndList_bn())->number, -2097);
    const std::string path = dir + "cases.cas";
    Type("7\n" + path + "\n0\nn\n");
    StartOutput();
    r = GenerateRandomCasesAsk_bn(List({A, B}));
    out = Output();
    EXPECT_EQ(r, Okay_rept_hv) << LastErrorMesg();
    EXPECT_NE(out.find("Generated 7 random cases, and put them in file 'cases.cas'.\n"), std::string::npos) << out;
    EXPECT_EQ(Rows(ReadWholeFile(path)).size(), 8u) << out << ReadWholeFile(path);
    SetQuestionInput_hv(nullptr);
    fclose(typed);
    typed = nullptr;
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    const std::string path2 = dir + "tree.cas";
    Type("4\n" + path2 + "\n50\nn\n");
    StartOutput();
    r = GenerateRandomCasesAsk_bn(List({A, B}));
    out = Output();
    EXPECT_EQ(r, Okay_rept_hv) << LastErrorMesg();
    EXPECT_NE(out.find("exhaustive case file"), std::string::npos) << out;
    EXPECT_EQ(Rows(ReadWholeFile(path2)).size(), 5u);
}

}  // namespace
