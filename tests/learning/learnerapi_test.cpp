// The exported learner functions: their argument errors with the exact words
// hosts match on, the learner's settings, learning through each method, and
// what learning leaves behind (findings, undo history, tables on failure).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <cstdio>
#include <unistd.h>

#include "learning/iterative_fixture.h"
#include "foundation/numparse.h"
#include "learning/learncontrol.h"

namespace {

class LearnerApiTest : public KeptLearnersTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr;
    void SetUp() override {
        KeptLearnersTest::SetUp();
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1");
        C = Node("C", "c0,c1,c2");
        Link(A, B);
        Link(B, C);
        SetCPT(A, {0.5f, 0.5f}, 1);
        SetCPT(B, {0.6f, 0.4f, 0.3f, 0.7f}, 1);
        SetCPT(C, {0.2f, 0.3f, 0.5f, 0.6f, 0.3f, 0.1f}, 1);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        ArgumentChecking_hv(3, env);
        KeptLearnersTest::TearDown();
    }
    caseset_cs* Caseset(const std::string& text, const char* name = "cases.cas") {
        caseset_cs* cs = NewCaseset_cs(nullptr, env);
        AddFileToCaseset_cs(cs, Mem(name, text), 1.0, nullptr);
        casesets.push_back(cs);
        return cs;
    }
    std::pair<int, std::string> Take() {
        rept_hv* r = LastError();
        std::pair<int, std::string> out(r ? r->number : 0, Mesg(r));
        ClearErrors_ihv(*env, XXX_ERR, false);
        return out;
    }
    // Cases with C hidden in every third row and A in every fifth.
    std::string SomeCases(int n) {
        const char* a[] = {"a0", "a1"};
        const char* b[] = {"b0", "b1"};
        const char* c[] = {"c0", "c1", "c2"};
        std::string text = "A B C\n";
        uint32_t x = 12345;
        for (int i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            const int ia = (x >> 10) % 2, ib = ((x >> 12) + ia) % 2, ic = ((x >> 14) % 3 + ib) % 3;
            text += std::string(i % 5 == 0 ? "*" : a[ia]) + " " + b[ib] + " " + (i % 3 == 0 ? "*" : c[ic]) + "\n";
        }
        return text;
    }
};

TEST_F(LearnerApiTest, MethodNumbersMapToMethods) {
    const struct {
        int number;
        AlgoTypeEN method;
    } rows[] = {{1, COUNTING_LEARN}, {2, MINDEP_LEARN}, {3, EM_LEARN}, {4, GRADIENT_LEARN}};
    for (const auto& r : rows) {
        learner_bn* l = Learner(r.number);
        ASSERT_NE(l, nullptr) << r.number;
        EXPECT_EQ(l->method, r.method) << r.number;
    }
    for (int bad : {5, 0, -1}) {
        EXPECT_EQ(Learner(bad), nullptr);
        EXPECT_EQ(Take(), std::make_pair(-5632, "argument 'method' is out-of-range (" + std::to_string(bad) + ")"));
    }
    ArgumentChecking_hv(1, env);
    learner_bn* l = Learner(7);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->method, COUNTING_LEARN);
}

TEST_F(LearnerApiTest, OptionsAreRefusedOnlyAtCompleteChecking) {
    const std::string words = "argument 'options' must be empty or null (0) with this version of >-Jovira, but it is:  x";
    learner_bn* empty = NewLearner_bn(3, "", env);
    EXPECT_NE(empty, nullptr);
    DeleteLearner_bn(empty);
    EXPECT_EQ(Take().first, 0);
    const std::string utf16x = Utf16(u"x");
    for (const char* options : {"x", utf16x.c_str()}) {
        ArgumentChecking_hv(3, env);
        learner_bn* l = NewLearner_bn(3, options, env);
        EXPECT_NE(l, nullptr);
        DeleteLearner_bn(l);
        ArgumentChecking_hv(4, env);
        EXPECT_EQ(NewLearner_bn(3, options, env), nullptr);
        EXPECT_EQ(Take(), std::make_pair(-5653, words));
    }
    const std::string foreign = Utf16(u"\u00e9");
    EXPECT_EQ(NewLearner_bn(3, foreign.c_str(), env), nullptr);
    EXPECT_EQ(Take().first, -5182);
}

TEST_F(LearnerApiTest, SettersReturnThePreviousValue) {
    learner_bn* l = Learner(3);
    EXPECT_EQ(SetLearnerMaxTol_bn(l, -1), 1e-5);
    EXPECT_EQ(l->tolerance, 1e-5);
    EXPECT_EQ(SetLearnerMaxTol_bn(l, 0), 1e-5);
    EXPECT_EQ(SetLearnerMaxTol_bn(l, 0.25), 0);
    EXPECT_EQ(SetLearnerMaxTol_bn(l, -0.5), -1);
    EXPECT_EQ(Take(), std::make_pair(-5634, std::string("the tolerance argument is negative (-0.5)")));
    EXPECT_EQ(SetLearnerMaxTol_bn(l, NAN), -1);
    EXPECT_EQ(Take().first, -5634);
    EXPECT_EQ(l->tolerance, 0.25);

    EXPECT_EQ(SetLearnerMaxIters_bn(l, 0), 1000);
    EXPECT_EQ(SetLearnerMaxIters_bn(l, -1), 0);
    EXPECT_EQ(SetLearnerMaxIters_bn(l, -2), -1);
    EXPECT_EQ(Take(), std::make_pair(-5633, std::string("argument 'max_iters' is negative (-2)")));
    EXPECT_EQ(SetLearnerMaxIters_bn(l, 2147483647), 0);
    EXPECT_EQ(l->maxIters, 2147483647);

    // Checks off, every value but -1 is stored.
    ArgumentChecking_hv(1, env);
    EXPECT_EQ(SetLearnerMaxTol_bn(l, -0.5), 0.25);
    EXPECT_EQ(l->tolerance, -0.5);
    EXPECT_EQ(Take().first, 0);
}

TEST_F(LearnerApiTest, DeletedLearnersAndGenerators) {
    DeleteLearner_bn(nullptr);
    EXPECT_EQ(Take().first, 0);
    learner_bn* l = NewLearner_bn(3, nullptr, env);
    randgen_hv* g = NewRandomGenerator_hv("3", env, nullptr);
    SetLearnerRandomGen_bn(l, g, 1);
    DeleteLearner_bn(l);
    EXPECT_EQ(Take().first, 0);
    // The learner is gone, and the generator it was given to keep with it.
    EXPECT_EQ(SetLearnerMaxTol_bn(l, -1), -1);
    EXPECT_EQ(Take(), std::make_pair(-5179, std::string("deleted or damaged >-learner_bn passed")));
    DeleteLearner_bn(l);
    EXPECT_EQ(Take().first, -5179);
    GetRandomGenState_hv(g, nullptr);
    EXPECT_EQ(Take().first, -5189);

    // A private generator goes when another replaces it; a shared one stays.
    learner_bn* m = Learner(4);
    randgen_hv* g1 = NewRandomGenerator_hv("1", env, nullptr);
    randgen_hv* g2 = NewRandomGenerator_hv("2", env, nullptr);
    SetLearnerRandomGen_bn(m, g1, 1);
    SetLearnerRandomGen_bn(m, g2, 0);
    GetRandomGenState_hv(g1, nullptr);
    EXPECT_EQ(Take().first, -5189);
    DeleteLearner_bn(m);
    learners.clear();
    GetRandomGenState_hv(g2, nullptr);
    EXPECT_EQ(Take().first, 0);
    DeleteRandomGen_hv(g2);

    learner_bn* n = Learner(4);
    SetLearnerRandomGen_bn(n, nullptr, 0);
    EXPECT_EQ(Take().first, -5188);
    SetLearnerRandomGen_bn(nullptr, nullptr, 0);
    EXPECT_EQ(Take().first, -5178);
}

TEST_F(LearnerApiTest, LearnCPTsChecksInOrder) {
    learner_bn* em = Learner(3);
    learner_bn* dead = NewLearner_bn(3, nullptr, env);
    DeleteLearner_bn(dead);
    caseset_cs* cs = Caseset("A B\na0 b1\n");
    caseset_cs* goneCs = NewCaseset_cs(nullptr, env);
    DeleteCaseset_cs(goneCs);
    nodelist_bn* list = ListOf({A, B});
    nodelist_bn* goneList = NewNodeList2_bn(0, net);
    DeleteNodeList_bn(goneList);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const struct {
        learner_bn* l;
        nodelist_bn* nodes;
        caseset_cs* cases;
        double degree;
        int error;
    } rows[] = {
        {nullptr, nullptr, nullptr, -1, -5178}, {dead, nullptr, nullptr, -1, -5179},
        {em, nullptr, nullptr, -1, -5176},      {em, nullptr, goneCs, -1, -5177},
        {em, nullptr, cs, -1, -5110},           {em, goneList, cs, -1, -5180},
        {em, list, cs, -1, -5635},              {em, list, cs, NAN, -5635},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(LearnCPTs_bn(r.l, r.nodes, r.cases, r.degree), UndefDbl_hv);
        EXPECT_EQ(Take().first, r.error);
    }
    LearnCPTs_bn(em, list, cs, -1);
    EXPECT_EQ(Take().second, "the degree argument must be positive with EM learning, but it is -1");
    LearnCPTs_bn(Learner(4), list, cs, -2.5);
    EXPECT_EQ(Take().second, "the degree argument must be positive with gradient learning, but it is -2.5");
    // The degree check is for EM and gradient ascent only; EM takes 0.
    LearnCPTs_bn(Learner(1), list, cs, -1);
    EXPECT_NE(Take().first, -5635);
    EXPECT_NE(LearnCPTs_bn(em, list, cs, 0), UndefDbl_hv);
    EXPECT_EQ(Take().first, 0);
}

TEST_F(LearnerApiTest, CountingReturnsOneUnlessItFails) {
    EXPECT_EQ(LearnCPTs_bn(Learner(1), ListOf({A, B}), Caseset("A B\na0 b1\na1 b1\n"), 1), 1.0);
    EXPECT_EQ(Take().first, 0);
    EXPECT_TRUE(Near(Counts(B), {0.6, 0.4 + 1, 0.3, 0.7 + 1}));
    // Nothing to learn: a notice, and still 1.
    EXPECT_EQ(LearnCPTs_bn(Learner(1), ListOf({C}), Caseset("A B\na0 b1\n"), 1), 1.0);
    EXPECT_EQ(Take().first, 0);
    // A file that can't be read fails.
    caseset_cs* missing = NewCaseset_cs(nullptr, env);
    casesets.push_back(missing);
    stream_hv* nowhere = NewFileStream_hv("/nonexistent/dir/cases.cas", env, nullptr);
    streams.push_back(nowhere);
    AddFileToCaseset_cs(missing, nowhere, 1.0, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(LearnCPTs_bn(Learner(1), ListOf({A, B}), missing, 1), UndefDbl_hv);
    EXPECT_NE(Take().first, 0);
}

// Every method keeps one rule: success without an error, or an error with
// the net as it was.  A node whose table has no experience fails the call
// for all (-2474).  A value that names no state: EM and gradient ascent,
// whose reader reports it (-2084), refuse the file; counting skips that row
// with a notice and learns what the file without it teaches.
TEST_F(LearnerApiTest, AnyErrorLeavesTheNetAsItWas) {
    const float half[2] = {0.5f, 0.5f};
    Bnode_bn* D = Node("D", "d0,d1");
    Link(C, D);
    for (int c = 0; c < 3; ++c) SetNodeProbs_bn(D, &c, half);   // no experience
    ClearErrors_ihv(*env, XXX_ERR, false);
    CompileNet_bn(net);
    AgeStamps();
    const std::string before = Text();
    const char* noExperience = "A B C D\na0 b1 c2 d0\na1 b0 * d1\n";
    for (int method : {1, 3, 4}) {
        EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({A, B, C, D}), Caseset(noExperience), 1), UndefDbl_hv)
            << method;
        EXPECT_EQ(Take().first, -2474) << method;
        EXPECT_EQ(Text(), before) << method;
    }
    ReviseCPTsByCaseFile_bn(Mem("c.cas", noExperience), ListOf({A, B, C, D}), 0, 1);
    EXPECT_EQ(Take().first, -2474);
    EXPECT_EQ(Text(), before);

    const char* unknown = "A B C\na0 b1 c2\na1 bx c0\na1 b0 c1\n";
    for (int method : {3, 4}) {
        EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({A, B, C}), Caseset(unknown), 1), UndefDbl_hv) << method;
        EXPECT_EQ(Take().first, -2084) << method;
        EXPECT_EQ(Text(), before) << method;
    }
    EXPECT_EQ(LearnCPTs_bn(Learner(1), ListOf({A, B, C}), Caseset(unknown), 1), 1.0);
    EXPECT_EQ(Take().first, 0);
    const std::string skipped = Text();
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(LearnCPTs_bn(Learner(1), ListOf({A, B, C}), Caseset("A B C\na0 b1 c2\na1 b0 c1\n"), 1), 1.0);
    EXPECT_EQ(Take().first, 0);
    // Learned again, a second later perhaps: the same tables.
    EXPECT_EQ(Unstamped(Text()), Unstamped(skipped));
}

// A row with a malformed interval, likelihood or Gaussian, after rows that
// read well: every learning call refuses the file with the reader's error
// and the net as it was (counting used to keep the rows before it and
// succeed with the error pending).
TEST_F(LearnerApiTest, MalformedValuesFailEveryLearningCallAndChangeNothing) {
    CompileNet_bn(net);
    AgeStamps();
    const std::string before = Text();
    struct Bad {
        const char* field;   // B's field in the third row
        int error;
    } bad[] = {
        {"[b1,b0]", -2811}, {"[b0,zz]", -2810},   {"[b0,b1 1]", -2812}, {"[b0,b1", -2088},
        {"<zz", -3628},     {"{zz}", -2878},      {"{0.2,0.8}", -2819}, {"{b0 -1}", -2818},
        {"<b0)", -2787},
    };
    for (const Bad& b : bad) {
        const std::string file = std::string("A B C\na0 b1 c2\na1 b0 c0\na1 ") + b.field + " c1\na0 b0 c1\n";
        SCOPED_TRACE(file);
        ReviseCPTsByCaseFile_bn(Mem("c.cas", file), ListOf({A, B, C}), 0, 1);
        EXPECT_EQ(Take().first, b.error);
        EXPECT_EQ(Text(), before);
        for (int method : {1, 3, 4}) {
            EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({A, B, C}), Caseset(file), 1), UndefDbl_hv) << method;
            EXPECT_EQ(Take().first, b.error) << method;
            EXPECT_EQ(Text(), before) << method;
        }
    }
}

// A NUL byte in a case file on disk, after rows that read well: the file
// channel took it for the end of the file, so counting kept the rows before
// it and succeeded beside error -3906.  Every learning call refuses the file
// and leaves the net as it was, as for the same text in memory.
TEST_F(LearnerApiTest, ANulByteInAFileOnDiskFailsEveryLearningCall) {
    CompileNet_bn(net);
    AgeStamps();
    const std::string before = Text();
    char tmpl[] = "/tmp/jovira_nulrow_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/c.cas";
    std::string rows = "A B C\n";
    for (int i = 0; i < 40; ++i) rows += i % 2 ? "a0 b1 c2\n" : "a1 b0 c0\n";
    rows += std::string("a1 b1\0 c1\n", 10) + "a0 b0 c1\n";
    WriteWholeFile(path, rows);
    stream_hv* file = NewFileStream_hv(path.c_str(), env, nullptr);
    ReviseCPTsByCaseFile_bn(file, ListOf({A, B, C}), 0, 1);
    EXPECT_EQ(Take().first, -3906);
    EXPECT_EQ(Text(), before);
    for (int method : {1, 3, 4}) {
        caseset_cs* cs = NewCaseset_cs(nullptr, env);
        casesets.push_back(cs);
        AddFileToCaseset_cs(cs, file, 1.0, nullptr);
        EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({A, B, C}), cs, 1), UndefDbl_hv) << method;
        EXPECT_EQ(Take().first, -3906) << method;
        EXPECT_EQ(Text(), before) << method;
    }
    DeleteStream_hv(file);
    std::remove(path.c_str());
    rmdir(tmpl);
}

// A failure value comes with an error: nothing to learn in the list (empty,
// or only constant nodes), or (EM, gradient) no node left for the cases to
// give a value, because each has a finding.  Counting with nothing it can
// learn from the file still succeeds, with its notice.
TEST_F(LearnerApiTest, NothingToLearnIsAnError) {
    Bnode_bn* K = Node("K", "k0,k1");
    SetNodeKind_bn(K, CONSTANT_NODE);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string before = Text();
    caseset_cs* cs = Caseset(SomeCases(10));
    for (int method : {1, 3, 4}) {
        EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({}), cs, 1), UndefDbl_hv) << method;
        EXPECT_EQ(Take(), std::make_pair(-5960, std::string("can't learn the >-CPTable-s, because the list of "
                                                            ">-node-s passed is empty")));
        EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({K}), cs, 1), UndefDbl_hv) << method;
        EXPECT_EQ(Take().first, -5960) << method;
        EXPECT_EQ(Text(), before) << method;
    }
    for (Bnode_bn* nd : {A, B, C}) EnterFinding_bn(nd, 0);
    const std::string observed = Text();
    for (int method : {3, 4}) {
        EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({A, B, C}), cs, 1), UndefDbl_hv) << method;
        EXPECT_EQ(Take().first, -5961) << method;
        EXPECT_EQ(Text(), observed) << method;
    }
}

TEST_F(LearnerApiTest, MethodTwoIsRefusedAndChangesNothing) {
    EnterFinding_bn(A, 1);
    const std::string before = Text();
    EXPECT_EQ(LearnCPTs_bn(Learner(2), ListOf({A, B, C}), Caseset(SomeCases(20)), 1), UndefDbl_hv);
    const auto e = Take();
    EXPECT_EQ(e, std::make_pair(-5874, std::string("can't learn with a >-learner_bn of method 2, because that "
                                                   "method has no learning algorithm")));
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(GetNodeFinding_bn(A), 1);
}

TEST_F(LearnerApiTest, ACutDataSetTeachesNothing) {
    const std::string before = Text();
    // A row short of a field stops the reading of the cases.
    const std::string text = SomeCases(10) + "a0 b1\n" + SomeCases(10).substr(6);
    for (int method : {3, 4}) {
        EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({A, B, C}), Caseset(text), 1), UndefDbl_hv);
        EXPECT_EQ(Take().first, -2088);
        EXPECT_EQ(Text(), before) << method;
    }
}

// EM and gradient ascent through the interface reach the same score on the
// same cases, from tables that were removed, and leave the findings as the
// host had them.
TEST_F(LearnerApiTest, EMAndGradientAgreeOnTheScore) {
    caseset_cs* cs = Caseset(SomeCases(300));
    double scores[2];
    for (int i = 0; i < 2; ++i) {
        for (Bnode_bn* nd : {A, B, C}) DeleteNodeTables_bn(nd);
        learner_bn* l = Learner(i == 0 ? 3 : 4);
        SetLearnerMaxTol_bn(l, i == 0 ? 1e-9 : 1e-9);
        randgen_hv* g = NewRandomGenerator_hv("5", env, nullptr);
        SetLearnerRandomGen_bn(l, g, 1);
        const double r = LearnCPTs_bn(l, ListOf({A, B, C}), cs, 1);
        EXPECT_EQ(Take().first, 0);
        EXPECT_NE(r, UndefDbl_hv);
        for (Bnode_bn* nd : {A, B, C}) EXPECT_EQ(GetNodeFinding_bn(nd), UNDEF_STATE);
        scores[i] = CalcMeanNegLogLikeli_bn(net, cs, nullptr, nullptr);
    }
    EXPECT_NEAR(scores[1], scores[0], 1e-3 * scores[0]);
}

// Learning keeps the user's undo history: one undo takes back the learning,
// the next the edit before it.  The texts compared hold the change stamps,
// aged first so that a stamp left by learning's findings would show.
TEST_F(LearnerApiTest, OneUndoTakesBackTheLearning) {
    // Learning compiles the net; the texts compared are all of a compiled net.
    CompileNet_bn(net);
    AgeStamps();
    const std::string original = Text();
    SetNodeTitle_bn(C, "The third");
    const std::string edited = Text();
    ASSERT_NE(edited, original);
    for (int method : {3, 4}) {
        EXPECT_NE(LearnCPTs_bn(Learner(method), ListOf({A, B, C}), Caseset(SomeCases(40)), 1), UndefDbl_hv);
        EXPECT_EQ(Take(), std::make_pair(0, std::string()));
        EXPECT_NE(Text(), edited);
        EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(Text(), edited) << method;
    }
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), original);
}

// Learning only some of the nodes from cases that give all of them values:
// the nodes learned and the net are stamped as changed, the others keep the
// stamps they had, though each case entered findings on them; one undo gives
// back the net as it was, stamps included.
TEST_F(LearnerApiTest, NodesOnlyObservedKeepTheirChangeStamps) {
    CompileNet_bn(net);
    for (int method : {3, 4}) {
        AgeStamps();
        const int64_t past = net->docn.whenchanged;
        const std::string original = Text();
        EXPECT_NE(LearnCPTs_bn(Learner(method), ListOf({B}), Caseset(SomeCases(40)), 1), UndefDbl_hv);
        EXPECT_EQ(Take(), std::make_pair(0, std::string()));
        EXPECT_EQ(A->docn.whenchanged, past) << method;
        EXPECT_EQ(C->docn.whenchanged, past) << method;
        EXPECT_NE(B->docn.whenchanged, past) << method;
        EXPECT_NE(net->docn.whenchanged, past) << method;
        ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(Text(), original) << method;
    }
}

}  // namespace
