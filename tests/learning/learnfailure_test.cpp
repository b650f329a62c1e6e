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

class LearnFailureTest : public KeptLearnersTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr;
    void SetUp() override {
        KeptLearnersTest::SetUp();
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1");
        Link(A, B);
        SetCPT(A, {0.5f, 0.5f}, 2);
        SetCPT(B, {0.6f, 0.4f, 0.3f, 0.7f}, 2);
        ClearErrors_ihv(*env, XXX_ERR, false);
        AgeStamps();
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
        EXPECT_TRUE(TablesAreProbabilities({A, B})) << degree;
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

// Counts that would pass the float range, one row at a time, summed over
// rows in one cell, or summed over the cells of one row (the experience),
// are refused with -5930 and leave the net as it was.
TEST_F(LearnFailureTest, CountsPastTheFloatRangeAreRefused) {
    const struct {
        const char* what;
        const char* file;
    } rows[] = {
        {"one row past it", "A B NumCases\na0 b0 1e39\n"},
        {"two rows into one cell", "A B NumCases\na0 b0 3e38\na0 b0 3e38\n"},
        {"two cells of one row", "A B NumCases\na0 b0 2e38\na0 b1 2e38\n"},
        {"one row at the library's infinity", "A B NumCases\na0 b0 3.4e38\n"},
    };
    for (const auto& r : rows) {
        const std::string before = Text();
        ReviseCPTsByCaseFile_bn(Mem("c.cas", r.file), ListOf({A, B}), 0, 1);
        EXPECT_EQ(Take(), -5930) << r.what;
        EXPECT_EQ(Text(), before) << r.what;
        EXPECT_TRUE(TablesAreProbabilities({A, B})) << r.what;
        EXPECT_EQ(LearnCPTs_bn(Learner(1), ListOf({A, B}), Caseset(r.file), 1), UndefDbl_hv) << r.what;
        EXPECT_EQ(Take(), -5930) << r.what;
        EXPECT_EQ(Text(), before) << r.what;
    }
    // Up to the edge it counts: a row just fits.
    ReviseCPTsByCaseFile_bn(Mem("c.cas", "A B NumCases\na0 b0 1e38\n"), ListOf({B}), 0, 1);
    EXPECT_EQ(Take(), 0);
    EXPECT_TRUE(TablesAreProbabilities({A, B}));
    const int a0 = 0;
    EXPECT_GT(GetNodeProbs_bn(B, &a0)[0], 0.999f);
    EXPECT_LE(GetNodeExperience_bn(B, &a0), (double)FLT_MAX);
}

// Revising by findings with a huge degree: the first call fits, the second
// would pass the range and changes nothing; beliefs stay sound.
TEST_F(LearnFailureTest, RevisingByFindingsPastTheRangeChangesNothing) {
    EnterFinding_bn(A, 0);
    EnterFinding_bn(B, 0);
    ReviseCPTsByFindings_bn(ListOf({A, B}), 0, 3e38);
    EXPECT_EQ(Take(), 0);
    EXPECT_TRUE(TablesAreProbabilities({A, B}));
    const std::string before = Text();
    ReviseCPTsByFindings_bn(ListOf({A, B}), 0, 3e38);
    EXPECT_EQ(Take(), -5930);
    EXPECT_EQ(Text(), before);
    // Undo still takes back the first call, and only it.
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_TRUE(TablesAreProbabilities({A, B}));
    EXPECT_TRUE(Near(Counts(A), {1, 1}));
}

// A bad row part way through a file: the rows before it stay uncounted,
// through both counting entry points.
TEST_F(LearnFailureTest, ABadRowLeavesEarlierRowsUncounted) {
    const std::string file = "A B\na0 b0\na0 b1\na0 b0\na1\na1 b1\n";
    const std::string before = Text();
    ReviseCPTsByCaseFile_bn(Mem("c.cas", file), ListOf({A, B}), 0, 1);
    EXPECT_NE(Take(), 0);
    EXPECT_EQ(Text(), before);
    EXPECT_TRUE(Near(Counts(A), {1, 1}));
    EXPECT_EQ(LearnCPTs_bn(Learner(1), ListOf({A, B}), Caseset(file), 1), UndefDbl_hv);
    EXPECT_NE(Take(), 0);
    EXPECT_EQ(Text(), before);
    // Undo has nothing of the failed calls to take back.
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_NE(Text(), before);
}

// EM with counts past the range (the degree, a file's NumCases, or expected
// counts that only overflow once summed) fails with -5930 rather than
// learning uniform rows, and leaves the net as it was.
TEST_F(LearnFailureTest, EMRefusesCountsPastTheRange) {
    const struct {
        const char* what;
        const char* file;
        double degree;
        int error;
    } rows[] = {
        {"the degree", "A B\na0 b0\na1 *\n", 1e39, -5930},
        {"a row's frequency", "A B NumCases\na0 b0 1e39\na1 * 1\n", 1, -5930},
        {"the sum of rows", "A B NumCases\na0 b0 3e38\na0 b0 3e38\na1 * 1\n", 1, -5930},
        // The reader refuses a negative frequency itself.
        {"a negative frequency", "A B NumCases\na0 b0 -1\na1 * 1\n", 1, -2083},
    };
    for (int method : {3, 4}) {
        for (const auto& r : rows) {
            if (method == 4 && std::string(r.what) == "the sum of rows") continue;   // no counts summed
            const std::string before = Text();
            EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({A, B}), Caseset(r.file), r.degree), UndefDbl_hv)
                << method << " " << r.what;
            EXPECT_EQ(Take(), r.error) << method << " " << r.what;
            EXPECT_EQ(Text(), before) << method << " " << r.what;
        }
    }
}

// Gradient ascent gives the learned nodes the counts the data supports: on
// complete data each row's experience is the number of cases in it (plus
// EM's 1e-5 an entry), as EM gives it without prior counts.
TEST_F(LearnFailureTest, GradientLeavesTheExperienceTheDataSupports) {
    DeleteNodeTables_bn(A);
    DeleteNodeTables_bn(B);
    const std::string file = "A B NumCases\na0 b0 3\na0 b1 1\na1 b1 2.5\n";
    EXPECT_NE(LearnCPTs_bn(Learner(4), ListOf({A, B}), Caseset(file, 2), 1), UndefDbl_hv);
    EXPECT_EQ(Take(), 0);
    const int a0 = 0, a1 = 1;
    EXPECT_NEAR(GetNodeExperience_bn(A, nullptr), 2 * 6.5 + 2e-5, 1e-4);
    EXPECT_NEAR(GetNodeExperience_bn(B, &a0), 2 * 4 + 2e-5, 1e-4);
    EXPECT_NEAR(GetNodeExperience_bn(B, &a1), 2 * 2.5 + 2e-5, 1e-4);
    EXPECT_TRUE(TablesAreProbabilities({A, B}));
}

// With checks off, EM is still refused a negative degree (a negative count)
// and the net stays usable and writable.
TEST_F(LearnFailureTest, EMRefusesANegativeDegreeWithChecksOff) {
    ArgumentChecking_hv(1, env);
    const std::string before = Text();
    for (int method : {3, 4}) {
        EXPECT_EQ(LearnCPTs_bn(Learner(method), ListOf({A, B}), Caseset("A B\na0 b0\na1 *\n"), -1), UndefDbl_hv)
            << method;
        EXPECT_EQ(Take(), -5930) << method;
    }
    ArgumentChecking_hv(3, env);
    EXPECT_EQ(Text(), before);
    const int a0 = 0;
    EXPECT_NE(GetNodeProbs_bn(B, &a0), nullptr);
    EXPECT_EQ(Take(), 0);
    EXPECT_TRUE(TablesAreProbabilities({A, B}));
}

// Failed learning calls between undoable ones leave the undo history sound:
// a counted case's undo record points into the CPT it counted into, and a
// failure must not take that table away.  Undoing everything afterwards
// gives back the net written at the start, byte for byte.
TEST_F(LearnFailureTest, FailuresKeepTheUndoHistorySound) {
    const std::string start = Text();
    EnterFinding_bn(A, 0);
    EnterFinding_bn(B, 1);
    ReviseCPTsByFindings_bn(ListOf({A, B}), 0, 2);
    EXPECT_EQ(Take(), 0);
    RetractNetFindings_bn(net);
    std::string counted = Text();
    const struct {
        const char* what;
        int method;   // 0 revising by file, 5 revising by findings
        const char* file;
        double degree;
    } calls[] = {
        {"a bad row, by file", 0, "A B\na0 b0\na1\n", 1},
        {"a count past the range, by file", 0, "A B NumCases\na0 b0 3.4e38\n", 1},
        {"a bad row, counting learner", 1, "A B\na0 b0\na1\n", 1},
        {"a count past the range, EM", 3, "A B NumCases\na0 b0 1e39\na1 * 1\n", 1},
        {"the sum of rows past the range, EM", 3, "A B NumCases\na0 b0 3e38\na0 b0 3e38\na1 * 1\n", 1},
        {"a count past the range, gradient", 4, "A B NumCases\na0 b0 1e39\na1 * 1\n", 1},
        {"a degree past the range, by findings", 5, "", 3e38},
    };
    for (const auto& c : calls) {
        if (c.method == 0) {
            ReviseCPTsByCaseFile_bn(Mem("c.cas", c.file), ListOf({A, B}), 0, c.degree);
        } else if (c.method == 5) {
            // The first fits (another counted case); the second passes the range.
            EnterFinding_bn(A, 0);
            EnterFinding_bn(B, 1);
            ReviseCPTsByFindings_bn(ListOf({A, B}), 0, c.degree);
            EXPECT_EQ(Take(), 0) << c.what;
            RetractNetFindings_bn(net);
            counted = Text();
            EnterFinding_bn(A, 0);
            EnterFinding_bn(B, 1);
            ReviseCPTsByFindings_bn(ListOf({A, B}), 0, c.degree);
            EXPECT_EQ(Take(), -5930) << c.what;
            RetractNetFindings_bn(net);
            // The findings entered and retracted here are the host's: they stamp the net.
            EXPECT_EQ(Unstamped(Text()), Unstamped(counted)) << c.what;
            continue;
        } else {
            EXPECT_EQ(LearnCPTs_bn(Learner(c.method), ListOf({A, B}), Caseset(c.file), c.degree), UndefDbl_hv)
                << c.what;
        }
        EXPECT_NE(Take(), 0) << c.what;
        EXPECT_EQ(Text(), counted) << c.what;
    }
    // Undo takes back the counted cases (and findings), step by step, to the
    // net written at the start.
    for (int i = 0; i < 12 && Text() != start; ++i) ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0) << i;
    EXPECT_EQ(Take(), 0);
    EXPECT_EQ(Text(), start);
    EXPECT_TRUE(TablesAreProbabilities({A, B}));
}

}  // namespace
