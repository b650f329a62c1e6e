// The exported counting and score functions: their argument errors with the
// exact words hosts match on, and that each reaches its worker.
#include <gtest/gtest.h>

#include <cmath>

#include "learning/learning_fixture.h"

namespace {

class LearnApiTest : public LearningTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr;
    void SetUp() override {
        LearningTest::SetUp();
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1");
        Link(A, B);
    }
    // The number and message of the latest error, cleared.
    std::pair<int, std::string> Take() {
        rept_hv* r = LastError();
        std::pair<int, std::string> out(r ? r->number : 0, Mesg(r));
        ClearErrors_ihv(*env, XXX_ERR, false);
        return out;
    }
};

TEST_F(LearnApiTest, UpdatingMustBeZero) {
    const std::string words = "argument 'updating' should be 0 with this version of >-Jovira (it is 1)";
    ReviseCPTsByFindings_bn(ListOf({A}), 1, 1);
    EXPECT_EQ(Take(), std::make_pair(-5540, words));
    ReviseCPTsByFindings_bn(nullptr, 1, 1);
    EXPECT_EQ(Take(), std::make_pair(-5540, words));
    stream_hv* s = Mem("c.cas", "A\na0\n");
    ReviseCPTsByCaseFile_bn(s, ListOf({A}), 1, 1);
    EXPECT_EQ(Take(), std::make_pair(-5539, words));
    ReviseCPTsByCaseFile_bn(s, nullptr, 1, 1);
    EXPECT_EQ(Take(), std::make_pair(-5539, words));
    EXPECT_FALSE(A->rel.hasCPT()) << "nothing learned";
}

TEST_F(LearnApiTest, StreamsAndListsAreChecked) {
    ReviseCPTsByCaseFile_bn(nullptr, ListOf({A}), 0, 1);
    EXPECT_EQ(Take().first, -5103);
    stream_hv* gone = NewMemoryStream_hv("g.cas", env, nullptr);
    DeleteStream_hv(gone);
    ReviseCPTsByCaseFile_bn(gone, ListOf({A}), 0, 1);
    EXPECT_EQ(Take().first, -5141);
    nodelist_bn* dead = NewNodeList2_bn(0, net);
    DeleteNodeList_bn(dead);
    ReviseCPTsByCaseFile_bn(Mem("c.cas", "A\na0\n"), dead, 0, 1);
    EXPECT_EQ(Take().first, -5180);
    ReviseCPTsByFindings_bn(dead, 0, 1);
    EXPECT_EQ(Take().first, -5180);
    // A null or empty list learns nothing and is no error.
    ReviseCPTsByCaseFile_bn(Mem("c.cas", "A\na0\n"), nullptr, 0, 1);
    ReviseCPTsByFindings_bn(nullptr, 0, 1);
    EXPECT_EQ(Take().first, 0);
    EXPECT_FALSE(A->rel.hasCPT());
}

TEST_F(LearnApiTest, RevisingReachesTheTables) {
    ReviseCPTsByCaseFile_bn(Mem("c.cas", "A B\na0 b1\na0 b1\na1 b0\n"), ListOf({A, B}), 0, 1);
    EXPECT_EQ(Take().first, 0);
    EXPECT_TRUE(Near(Counts(A), {3, 2}));
    EXPECT_TRUE(Near(Counts(B), {1, 3, 2, 1}));
    EnterFinding_bn(A, 1);
    EnterFinding_bn(B, 1);
    ReviseCPTsByFindings_bn(ListOf({B}), 0, 0.5);
    EXPECT_EQ(Take().first, 0);
    EXPECT_TRUE(Near(Counts(B), {1, 3, 2, 1.5}));
    // A notice comes back through the error list, not as a failure.
    ReviseCPTsByCaseFile_bn(Mem("c.cas", "Q\nq\n"), ListOf({A}), 0, 1);
    EXPECT_EQ(LatestNumber(NOTICE_ERR), -2845);
}

// A table without experience can't take counts (the confidence in it is
// unknown): the call fails with that node's error and no other node learns
// either, so that the net is written out as it was.
TEST_F(LearnApiTest, TableWithoutExperienceFailsTheCall) {
    const float half[2] = {0.5f, 0.5f};
    for (int a = 0; a < 2; ++a) SetNodeProbs_bn(B, &a, half);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string before = Text();
    ReviseCPTsByCaseFile_bn(Mem("c.cas", "A B\na0 b1\n"), ListOf({A, B}), 0, 1);
    EXPECT_EQ(Take().first, -2474);
    EXPECT_EQ(Text(), before);
    EXPECT_FALSE(A->rel.hasCPT());
    EXPECT_FALSE(B->rel.numcases);
    // Learned alone, A is no trouble.
    ReviseCPTsByCaseFile_bn(Mem("c.cas", "A B\na0 b1\n"), ListOf({A}), 0, 1);
    EXPECT_EQ(Take().first, 0);
    EXPECT_TRUE(Near(Counts(A), {2, 1}));
}

TEST_F(LearnApiTest, ScoreArgumentsAndResult) {
    caseset_cs* cs = NewCaseset_cs("cs", env);
    AddFileToCaseset_cs(cs, Mem("s.cas", "A B\na0 b0\na1 *\n"), 1.0, nullptr);
    ASSERT_EQ(Take().first, 0);
    EXPECT_EQ(CalcMeanNegLogLikeli_bn(nullptr, cs, nullptr, nullptr), -1);
    EXPECT_EQ(Take().first, -5104);
    net_bn* other = NewNet_bn("Other", env);
    DeleteNet_bn(other);
    EXPECT_EQ(CalcMeanNegLogLikeli_bn(other, cs, nullptr, nullptr), -1);
    EXPECT_EQ(Take().first, -5143);
    EXPECT_EQ(CalcMeanNegLogLikeli_bn(net, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(Take().first, -5176);
    caseset_cs* deadSet = NewCaseset_cs("d", env);
    DeleteCaseset_cs(deadSet);
    EXPECT_EQ(CalcMeanNegLogLikeli_bn(net, deadSet, nullptr, nullptr), -1);
    EXPECT_EQ(Take().first, -5177);
    nodelist_bn* dead = NewNodeList2_bn(0, net);
    DeleteNodeList_bn(dead);
    EXPECT_EQ(CalcMeanNegLogLikeli_bn(net, cs, dead, nullptr), -1);
    EXPECT_EQ(Take().first, -5180);

    // Uniform tables: -ln(1/4) for the full case, -ln(1/2) for the half one.
    const float half[2] = {0.5f, 0.5f};
    SetNodeProbs_bn(A, nullptr, half);
    for (int a = 0; a < 2; ++a) SetNodeProbs_bn(B, &a, half);
    CompileNet_bn(net);
    double zero = -1;
    EXPECT_NEAR(CalcMeanNegLogLikeli_bn(net, cs, nullptr, &zero), (std::log(4.0) + std::log(2.0)) / 2, 1e-6);
    EXPECT_EQ(zero, 0);
    EXPECT_NEAR(CalcMeanNegLogLikeli_bn(net, cs, ListOf({A}), nullptr), std::log(2.0), 1e-6);
    EXPECT_EQ(Take().first, 0);
    DeleteCaseset_cs(cs);
}

// Revising by findings is one undoable step: undone, the net written out is
// the one before it, change stamps and beliefs included, and redone the one
// after it.  B's finding is taken back (itself an undoable step) before the
// writing after, so that B's beliefs show the table they came from; the
// stamps are aged first, so that a stamp made and not taken back would show.
TEST_F(LearnApiTest, RevisingByFindingsUndoesToTheSameNet) {
    ReviseCPTsByCaseFile_bn(Mem("c.cas", "A B\na0 b1\na0 b1\na1 b0\n"), ListOf({A, B}), 0, 1);
    ASSERT_EQ(Take().first, 0);
    SetNetAutoUpdate_bn(net, 0);
    CompileNet_bn(net);
    EnterFinding_bn(A, 1);
    GetNodeBeliefs2_bn(B, nullptr);
    AgeStamps();
    const std::string before = Text();
    EnterFinding_bn(B, 1);
    ReviseCPTsByFindings_bn(ListOf({B}), 0, 0.5);
    ASSERT_EQ(Take().first, 0);
    RetractNodeFindings_bn(B);
    GetNodeBeliefs2_bn(B, nullptr);
    const std::string after = Text();
    ASSERT_NE(before, after);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0) << i;   // retraction, revision, finding
    GetNodeBeliefs2_bn(B, nullptr);
    EXPECT_EQ(Text(), before);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(RedoNetOper_bn(net, -1), 0) << i;
    GetNodeBeliefs2_bn(B, nullptr);
    EXPECT_EQ(Text(), after);
}

}  // namespace
