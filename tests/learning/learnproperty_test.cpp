// A property of every learner over random case files: whatever the rows'
// weights (0, fractional, huge, past the float range) and the degrees of
// the caseset and of the call, after a learning call every table entry is a
// finite probability and every row sums to 1, and a call that reports an
// error leaves the net written out byte for byte as before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "learning/iterative_fixture.h"
#include "foundation/numparse.h"

namespace {

class LearnPropertyTest : public IterativeTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr;
    uint64_t seed = 0x9E3779B97F4A7C15ull;

    void SetUp() override {
        IterativeTest::SetUp();
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1,b2");
        C = Node("C", "c0,c1");
        Link(A, B);
        Link(B, C);
        Link(A, C);
        SetCPT(A, {0.5f, 0.5f}, 2);
        SetCPT(B, {0.2f, 0.3f, 0.5f, 0.6f, 0.3f, 0.1f}, 3);
        ClearErrors_ihv(*env, XXX_ERR, false);
        AgeStamps();
    }
    uint32_t Next(uint32_t below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(seed >> 33) % below;
    }
    template <size_t N>
    double Pick(const double (&from)[N]) {
        return from[Next((uint32_t)N)];
    }
    std::string RandomFile() {
        static const double weights[] = {0,    1,     1,    0.5,    2.75, 1e-30, 1e10,
                                         1e30, 1e38,  3e38, 3.4e38, 1e39, -1,    -0.25};
        const char* a[] = {"a0", "a1", "*"};
        const char* b[] = {"b0", "b1", "b2", "*"};
        const char* c[] = {"c0", "c1", "*"};
        const bool withFreq = Next(4) != 0;
        std::string text = withFreq ? "A B C NumCases\n" : "A B C\n";
        const int rows = 1 + (int)Next(7);
        for (int i = 0; i < rows; ++i) {
            text += std::string(a[Next(3)]) + " " + b[Next(4)] + " " + c[Next(3)];
            if (withFreq) {
                char num[40];
                std::snprintf(num, sizeof num, " %.17g", Pick(weights));
                text += num;
            }
            text += "\n";
        }
        return text;
    }
    // Every entry of every table a finite probability, each row summing to 1.
    ::testing::AssertionResult TablesAreProbabilities() {
        for (Bnode_bn* nd : {A, B, C}) {
            if (!nd->rel.hasCPT()) continue;
            const int n = nd->getNumStates();
            const int rows = nd->rel.numConfigs();
            std::vector<int> ps((size_t)nd->preds.num() + 1, 0);
            for (int r = 0; r < rows; ++r) {
                RowParents(nd, r, ps);
                const float* p = GetNodeProbs_bn(nd, ps.data());
                if (!p) return ::testing::AssertionFailure() << nd->getName() << " row " << r << " unreadable";
                double sum = 0;
                for (int s = 0; s < n; ++s) {
                    if (!(p[s] >= 0 && p[s] <= 1))
                        return ::testing::AssertionFailure() << nd->getName() << " row " << r << " entry " << p[s];
                    sum += p[s];
                }
                if (!(std::fabs(sum - 1) < 1e-5))
                    return ::testing::AssertionFailure() << nd->getName() << " row " << r << " sums to " << sum;
                const double e = GetNodeExperience_bn(nd, ps.data());
                if (!(std::isfinite(e) && e < 3.5e38))
                    return ::testing::AssertionFailure() << nd->getName() << " row " << r << " experience " << e;
            }
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(LearnPropertyTest, TablesStayProbabilitiesAndFailuresChangeNothing) {
    static const double casesetDegrees[] = {1, 1, 0.3, 0, 1e20, 1e38, 3e38, -1, (double)NAN};
    static const double callDegrees[] = {1, 1, 0.5, 0, 1e20, 1e38, 2e38};
    int failures = 0, successes = 0;
    for (int trial = 0; trial < 240; ++trial) {
        const int kind = trial % 4;   // 0 counting by file, 1 counting learner, 2 EM, 3 gradient
        const std::string file = RandomFile();
        const double setDegree = Pick(casesetDegrees);
        const double degree = Pick(callDegrees);
        // Now and then a node loses its table, so that learners start from none.
        if (Next(5) == 0) DeleteNodeTables_bn(Next(2) ? B : C);
        ClearErrors_ihv(*env, XXX_ERR, false);
        const std::string before = Text();
        caseset_cs* cs = nullptr;
        learner_bn* learner = nullptr;
        if (kind == 0) {
            ReviseCPTsByCaseFile_bn(Mem("c.cas", file), ListOf({A, B, C}), 0, degree);
        } else {
            cs = NewCaseset_cs("cs", env);
            AddFileToCaseset_cs(cs, Mem("c.cas", file), setDegree, nullptr);
            learner = NewLearner_bn(kind == 1 ? 1 : kind == 2 ? 3 : 4, nullptr, env);
            SetLearnerMaxIters_bn(learner, 20);
            LearnCPTs_bn(learner, ListOf({A, B, C}), cs, degree);
        }
        rept_hv* err = LastError();
        const std::string what = "trial " + std::to_string(trial) + " kind " + std::to_string(kind) + " degrees " +
                                 std::to_string(setDegree) + " " + std::to_string(degree) + "\n" + file +
                                 (err ? "error " + std::to_string(err->number) + " " + Mesg(err) : "");
        if (err) {
            ++failures;
            EXPECT_EQ(Text(), before) << what;
        } else {
            ++successes;
        }
        EXPECT_TRUE(TablesAreProbabilities()) << what;
        if (learner) DeleteLearner_bn(learner);
        if (cs) DeleteCaseset_cs(cs);
        ClearErrors_ihv(*env, XXX_ERR, false);
        // Counts grow without bound over the trials: now and then they start again.
        if (trial % 16 == 15) {
            SetCPT(A, {0.5f, 0.5f}, 2);
            SetCPT(B, {0.2f, 0.3f, 0.5f, 0.6f, 0.3f, 0.1f}, 3);
            DeleteNodeTables_bn(C);
        }
    }
    // Both ways out were taken often.
    EXPECT_GT(failures, 30);
    EXPECT_GT(successes, 30);
}

}  // namespace
