// Learning and scoring at the edges of what a call is given: caseset
// degrees that are no counts, casesets without a file or a case, node lists
// of another net, and learners asked for no step.  A call that fails reports
// an error and changes nothing; one that succeeds leaves probabilities.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "learning/iterative_fixture.h"
#include "foundation/numparse.h"

namespace {

class LearnFailureTest : public IterativeTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr;
    std::vector<learner_bn*> learners;
    std::vector<caseset_cs*> casesets;
    void SetUp() override {
        IterativeTest::SetUp();
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1");
        Link(A, B);
        SetCPT(A, {0.5f, 0.5f}, 2);
        SetCPT(B, {0.6f, 0.4f, 0.3f, 0.7f}, 2);
        ClearErrors_ihv(*env, XXX_ERR, false);
        AgeStamps();
    }
    void TearDown() override {
        for (learner_bn* l : learners) DeleteLearner_bn(l);
        for (caseset_cs* c : casesets) DeleteCaseset_cs(c);
        IterativeTest::TearDown();
    }
    learner_bn* Learner(int method) {
        learner_bn* l = NewLearner_bn(method, nullptr, env);
        if (l) learners.push_back(l);
        return l;
    }
    caseset_cs* Caseset(const std::string& text, double degree = 1.0) {
        caseset_cs* cs = NewCaseset_cs("cs", env);
        casesets.push_back(cs);
        AddFileToCaseset_cs(cs, Mem("cases.cas", text), degree, nullptr);
        return cs;
    }
    // The number of the latest error (0 for none), which is cleared.
    int Take() {
        rept_hv* r = LastError();
        const int n = r ? r->number : 0;
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
    // Every entry of every table a finite probability, every row summing to 1.
    ::testing::AssertionResult TablesAreProbabilities() {
        for (Bnode_bn* nd : {A, B}) {
            if (!nd->rel.hasCPT()) continue;
            const std::vector<double> c = Counts(nd);
            const int n = nd->getNumStates();
            for (size_t r = 0; r < c.size(); r += (size_t)n) {
                std::vector<int> ps((size_t)nd->preds.num() + 1, 0);
                if (nd->preds.num() > 0) ps[0] = (int)(r / (size_t)n);
                const float* p = GetNodeProbs_bn(nd, ps.data());
                if (!p) return ::testing::AssertionFailure() << nd->getName() << " has no row " << r / n;
                double sum = 0;
                for (int s = 0; s < n; ++s) {
                    if (!(p[s] >= 0 && p[s] <= 1))
                        return ::testing::AssertionFailure() << nd->getName() << " entry " << p[s];
                    sum += p[s];
                }
                if (!(std::fabs(sum - 1) < 1e-5)) return ::testing::AssertionFailure() << nd->getName() << " sums " << sum;
            }
        }
        return ::testing::AssertionSuccess();
    }
};

// A caseset's degree must be a count a table entry can hold: a negative
// one, NaN, or one at or past the library's infinity is refused (-5942), and
// the caseset stays without a file; 0, fractions and large counts are taken.
TEST_F(LearnFailureTest, CasesetDegreesThatAreNoCountsAreRefused) {
    for (double degree : {-1.0, -1e-300, (double)NAN, (double)INFINITY, 1e39, (double)FLT_MAX,
                          (double)InfinityFloat_hv, InfinityDbl_hv}) {
        caseset_cs* cs = NewCaseset_cs("cs", env);
        casesets.push_back(cs);
        AddFileToCaseset_cs(cs, Mem("cases.cas", "A B\na0 b0\n"), degree, nullptr);
        EXPECT_EQ(Take(), -5942) << degree;
        // Still without a file: one can be added, and learning then works.
        AddFileToCaseset_cs(cs, Mem("cases.cas", "A B\na0 b0\na1 *\n"), 1, nullptr);
        EXPECT_EQ(Take(), 0) << degree;
        EXPECT_NE(LearnCPTs_bn(Learner(3), ListOf({A, B}), cs, 1), UndefDbl_hv) << degree;
        EXPECT_EQ(Take(), 0) << degree;
        EXPECT_TRUE(TablesAreProbabilities()) << degree;
    }
    for (double degree : {0.0, 0.5, 1e30}) {
        Caseset("A B\na0 b0\n", degree);
        EXPECT_EQ(Take(), 0) << degree;
    }
}

// Scoring with the nodes of another net is refused with the error for lists
// over more than one net (-5792), where it entered nothing and gave 0.
TEST_F(LearnFailureTest, ScoringWithAnotherNetsNodesIsRefused) {
    net_bn* other = NewNet_bn("Other", env);
    Bnode_bn* oa = NewNode_bn("A", 2, other);
    SetNodeStateNames_bn(oa, "a0,a1");
    nodelist_bn* list = NewNodeList2_bn(0, other);
    AddNodeToList_bn(oa, list, -10);
    caseset_cs* cs = Caseset("A B\na0 b0\na1 b1\n");
    CompileNet_bn(net);
    const std::string before = Text();
    EXPECT_EQ(CalcMeanNegLogLikeli_bn(net, cs, list, nullptr), -1);
    EXPECT_EQ(Take(), -5792);
    EXPECT_EQ(GetNodeFinding_bn(oa), UNDEF_STATE);
    EXPECT_EQ(Text(), before);
    // A list mixing this net's node with the other's is refused too.
    AddNodeToList_bn(A, list, -10);
    EXPECT_EQ(CalcMeanNegLogLikeli_bn(net, cs, list, nullptr), -1);
    EXPECT_EQ(Take(), -5792);
    // This net's own node scores: P(A) is 1/2 for either case.
    EXPECT_NEAR(CalcMeanNegLogLikeli_bn(net, cs, ListOf({A}), nullptr), std::log(2.0), 1e-6);
    EXPECT_EQ(Take(), 0);
    DeleteNodeList_bn(list);
    DeleteNet_bn(other);
}

// A caseset without a file fails with -5943 for every method and for
// scoring; a file with no case to score fails too, where it gave 0.
TEST_F(LearnFailureTest, NothingToLearnOrScoreIsAnError) {
    const std::string before = Text();
    caseset_cs* empty = NewCaseset_cs("empty", env);
    casesets.push_back(empty);
    for (int method : {1, 3, 4}) {
        EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({A, B}), empty, 1), UndefDbl_hv) << method;
        EXPECT_EQ(Take(), -5943) << method;
    }
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(CalcMeanNegLogLikeli_bn(net, empty, nullptr, nullptr), -1);
    EXPECT_EQ(Take(), -5943);
    // A file of only a heading, an empty one, and one whose only case has weight 0.
    CompileNet_bn(net);
    for (const char* text : {"A B\n", "", "A B NumCases\na0 b0 0\n"}) {
        EXPECT_EQ(CalcMeanNegLogLikeli_bn(net, Caseset(text), nullptr, nullptr), -1) << text;
        EXPECT_NE(Take(), 0) << text;
    }
    // EM and gradient ascent from a file without cases fail with a report.
    const std::string compiled = Text();
    for (int method : {3, 4}) {
        EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({A, B}), Caseset("A B\n"), 1), UndefDbl_hv) << method;
        EXPECT_EQ(Take(), -5943) << method;
    }
    EXPECT_EQ(Text(), compiled);
}

// EM and gradient ascent asked for no step learn nothing, report success
// (0 steps), and leave the tables untouched, also a table without values
// that would otherwise get a random start.
TEST_F(LearnFailureTest, NoIterationsChangeNothing) {
    DeleteNodeTables_bn(B);
    const std::string before = Text();
    for (int method : {3, 4}) {
        learner_bn* l = Learner(method);
        SetLearnerMaxIters_bn(l, 0);
        EXPECT_EQ(LearnCPTs_bn(l, ListOf({A, B}), Caseset("A B\na0 b0\na1 *\n"), 1), 0) << method;
        EXPECT_EQ(Take(), 0) << method;
        EXPECT_EQ(Text(), before) << method;
        EXPECT_FALSE(HasNodeTable_bn(B, nullptr)) << method;
    }
}

}  // namespace
