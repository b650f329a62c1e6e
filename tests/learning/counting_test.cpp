// Counting learning: the base experience a new table starts from, the
// weight of a row (degree, NumCases), rows that fix only part of a family,
// parents whose values follow from file columns, the three kinds of source
// (case data file, knowledge-base file, caseset) against each other,
// unlearning, undo, and hostile files.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <fcntl.h>

#include "learning/learning_fixture.h"
#include "cases/caseset.h"
#include "learning/counting.h"
#include "model/discretizer.h"

namespace {

class CountingTest : public LearningTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr;
    double savedBase = 1.0;
    bool savedPropagate = true;
    void SetUp() override {
        LearningTest::SetUp();
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1,b2");
        Link(A, B);
        savedBase = BaseExperience_bn;
        savedPropagate = Propagate_determin_during_learning_CPTs_pref;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        BaseExperience_bn = savedBase;
        Propagate_determin_during_learning_CPTs_pref = savedPropagate;
        LearningTest::TearDown();
    }
    // Another net with the nodes A and B, A the parent, no tables.
    Bnet_bn* Twin() {
        Bnet_bn* t = NewNet_bn("Twin", env);
        Bnode_bn* a = NewNode_bn("A", 2, t);
        SetNodeStateNames_bn(a, "a0,a1");
        Bnode_bn* b = NewNode_bn("B", 3, t);
        SetNodeStateNames_bn(b, "b0,b1,b2");
        AddLink_bn(a, b);
        return t;
    }
    rept_hv* Learn(const std::string& text, const BndList_bn& nodes, double degree, IncorpStats* stats = nullptr,
                   const char* name = "cases.cas") {
        return IncorpCaseFile(*net, nodes, *Mem(name, text), degree, stats);
    }
};

// A node without a table starts from the base experience per state, by
// file and by findings alike; a negative base is a total over the states.
TEST_F(CountingTest, NewTablesStartFromTheBaseExperience) {
    EXPECT_EQ(Learn("A\na0\n", List({A}), 1), nullptr) << LastErrorMesg();
    EXPECT_TRUE(Near(Counts(A), {2, 1}));
    EXPECT_NEAR(GetNodeProbs_bn(A, nullptr)[0], 2.0 / 3, 1e-6);

    Bnode_bn* X = Node("X", "x0,x1");
    EnterFinding_bn(X, 0);
    ReviseCPTsByFindings_bn(ListOf({X}), 0, 1);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_TRUE(Near(Counts(X), {2, 1}));

    BaseExperience_bn = -2;
    Bnode_bn* C = Node("C", "c0,c1,c2");
    EXPECT_EQ(Learn("C\nc1\n", List({C}), 1), nullptr);
    EXPECT_TRUE(Near(Counts(C), {2.0 / 3, 5.0 / 3, 2.0 / 3}));
}

// What one row adds: the degree, times its NumCases when the file has that
// column (empty means 1).
TEST_F(CountingTest, RowWeightIsFrequencyTimesDegree) {
    struct Row {
        const char* text;
        double degree;
        double added;
    } rows[] = {
        {"NumCases A\n3 a1\n", 2, 6},
        {"A\na1\n", 2, 2},
        {"A NumCases\na1 *\n", 2, 2},
        {"A NumCases\na1 0.5\n", 1, 0.5},
        {"NumCases A\n0 a1\n", 3, 0},
    };
    for (const Row& r : rows) {
        DeleteNodeTables_bn(A);
        IncorpStats st;
        EXPECT_EQ(Learn(r.text, List({A}), r.degree, &st), nullptr) << r.text << LastErrorMesg();
        EXPECT_TRUE(Near(Counts(A), {1, 1 + r.added})) << r.text;
        EXPECT_EQ(st.casesRead, 1);
        EXPECT_EQ(st.casesUsed, 1);
    }
}

// A row missing the parent's value leaves the child alone, yet is used (and
// counts for the parent).
TEST_F(CountingTest, PartialRowsCountOnlyWholeFamilies) {
    IncorpStats st;
    EXPECT_EQ(Learn("A B\n* b2\na1 b0\na1 *\n", List({A, B}), 1, &st), nullptr) << LastErrorMesg();
    EXPECT_EQ(st.casesRead, 3);
    EXPECT_EQ(st.casesUsed, 3);
    EXPECT_EQ(st.totalWeight, 3);
    EXPECT_EQ(st.nodes, 2);
    EXPECT_TRUE(Near(Counts(A), {1, 3}));
    EXPECT_TRUE(Near(Counts(B), {1, 1, 1, 2, 1, 1}));
}

// A state the node lacks skips its row (read, not used) under the setting
// at start, which the reading leaves as it was.
TEST_F(CountingTest, UnknownStatesSkipTheirRow) {
    IncorpStats st;
    EXPECT_EQ(Learn("A\na9\na1\n", List({A}), 1, &st), nullptr) << LastErrorMesg();
    EXPECT_EQ(st.casesRead, 2);
    EXPECT_EQ(st.casesUsed, 1);
    EXPECT_TRUE(Near(Counts(A), {1, 2}));
    EXPECT_EQ(A->getNumStates(), 2);
    EXPECT_EQ(Add_newly_seen_states_during_learning_CPTs_pref, DONT_ADD_NEW);
    EXPECT_EQ(Expand_var_bounds_if_required_during_learning_CPTs_pref, DONT_ADD_NEW);
}

// A parent that is a function of file columns makes its child learnable,
// unless deterministic propagation is off.
TEST_F(CountingTest, DeterministicParentsFollowFromColumns) {
    Bnode_bn* F = Node("F", "f0,f1");
    Bnode_bn* P = Node("P", "p0,p1");
    Bnode_bn* C = Node("C", "c0,c1");
    Link(F, P);
    Link(P, C);
    const int f0 = 0, f1 = 1;
    SetNodeFuncState_bn(P, &f0, 1);   // P = not F
    SetNodeFuncState_bn(P, &f1, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string cases = "F C\nf0 c1\nf0 c1\nf1 c0\n";
    rept_hv* first = Learn(cases, List({C}), 1);
    EXPECT_EQ(first, nullptr) << first->number << Mesg(first);
    // P = p1 twice with C = c1, P = p0 once with C = c0.
    EXPECT_TRUE(Near(Counts(C), {2, 1, 1, 3}));
    EXPECT_EQ(GetNodeFuncState_bn(P, &f0), 1) << "the parent's own table is not touched";

    Propagate_determin_during_learning_CPTs_pref = false;
    ClearErrors_ihv(*env, XXX_ERR, false);
    rept_hv* r = Learn(cases, List({C}), 1);
    EXPECT_EQ(r, LatestReport(WARNING_ERR));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3384);
    EXPECT_EQ(Mesg(r),
              "can't learn the CPTs using counting-learning, because for none of the requested nodes is there case "
              "information for the node and all its parents");
    EXPECT_TRUE(Near(Counts(C), {2, 1, 1, 3})) << "unchanged";
}

// A file counting learns nothing from is a warning (a notice alone went
// unheard), and nothing changes: a heading naming no node, or rows of which
// none gives a node and its parents a state.
TEST_F(CountingTest, LearningNothingFromAFileIsAWarning) {
    const std::string before = Text();
    // Nor does it leave an undo step (a heading naming no node left one).
    SetNetNumUndos_bn(net, 100, -1, nullptr);
    const UndoRec_hv* newest = net->undoer.undos.newest();
    rept_hv* r = Learn("Q R\n1 2\n", List({A, B}), 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2845);
    EXPECT_EQ(r->severity, WARNING_ERR);
    EXPECT_EQ(Mesg(r), "can't read any applicable information from this set of cases");
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(net->undoer.undos.newest(), newest);
    EXPECT_EQ(IncorpCaseFile(*net, BndList_bn(), *Mem("e.cas", "A\na0\n"), 1, nullptr), NoReq_rept_hv);
    // Every case skipped, no case with a state for both, or no case at all.
    for (const char* text : {"A B\naz b0\na0 bz\n", "A B\n* b0\na1 *\n", "A B\n"}) {
        SCOPED_TRACE(text);
        ClearErrors_ihv(*env, XXX_ERR, false);
        IncorpStats stats;
        r = Learn(text, List({B}), 1, &stats);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -2849) << Mesg(r);
        EXPECT_EQ(r->severity, WARNING_ERR);
        EXPECT_EQ(LastError(), nullptr) << LastErrorMesg();
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(net->undoer.undos.newest(), newest);
    }
    // One case that counts is learning.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(Learn("A B\naz b0\na0 b1\n", List({B}), 1), nullptr);
    EXPECT_EQ(LatestReport(WARNING_ERR), nullptr);
}

// A knowledge-base case the reader takes without an entry it could not read
// (no '=', a number that is none) fails the call, after cases that counted,
// and leaves the tables as they were.
TEST_F(CountingTest, BadKnowledgeBaseEntryFailsTheCall) {
    const std::string before = Text();
    for (const char* bad : {"A a0; B = b0;", "A = a0; B = b1"}) {
        SCOPED_TRACE(bad);
        const std::string kb = std::string("case c1 { A = a0; B = b1; }\ncase c2 { ") + bad + " }\ncase c3 { A = a1; B = b2; }\n";
        ClearErrors_ihv(*env, XXX_ERR, false);
        rept_hv* r = IncorpCaseFile(*net, List({A, B}), *Mem("bad.kbc", kb), 1, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_GE(r->severity, ERROR_ERR);
        EXPECT_NE(LastError(), nullptr);
        EXPECT_EQ(Text(), before);
    }
}

// A knowledge-base file and a caseset count like the same cases in a case
// data file, to the last bit.
TEST_F(CountingTest, EverySourceCountsTheSame) {
    Bnet_bn* twin = Twin();
    const std::string text = "A B NumCases\na0 b1 2\na1 b2 1\n* b0 1\na1 b2 3\n";
    EXPECT_EQ(Learn(text, List({A, B}), 1.5), nullptr);
    const std::vector<double> fromText = Counts(B);

    Bnode_bn* A2 = twin->nodes[0];
    Bnode_bn* B2 = twin->nodes[1];
    const std::string kb =
        "case c1 { A = a0; B = b1; }\ncase c2 { A = a1; B = b2; }\ncase c3 { B = b0; }\n"
        "case c4 { A = a1; B = b2; }\ncase c5 { A = a1; B = b2; }\ncase c6 { A = a0; B = b1; }\n"
        "case c7 { A = a1; B = b2; }\n";
    EXPECT_EQ(IncorpCaseFile(*twin, List({A2, B2}), *Mem("cases.kbc", kb), 1.5, nullptr), nullptr)
        << LastErrorMesg();
    EXPECT_EQ(Counts(B2), fromText);

    Bnet_bn* third = Twin();
    Caseset cs(nullptr, new FileSpec_hv(*Mem("set.cas", text)), 0.5);
    EXPECT_EQ(IncorpCaseFile(*third, List({third->nodes[0], third->nodes[1]}), cs, 3, nullptr), nullptr);
    EXPECT_EQ(Counts(third->nodes[1]), fromText);
    Caseset empty(nullptr);
    EXPECT_EQ(IncorpCaseFile(*third, List({third->nodes[1]}), empty, 1, nullptr), NoReq_rept_hv);
    DeleteNet_bn(twin);
    DeleteNet_bn(third);
}

// Unlearning a case restores the counts; unlearning more than was learned
// leaves the entry as it was and names the node (and, from a file, the row).
TEST_F(CountingTest, UnlearningStopsAtZero) {
    EXPECT_EQ(Learn("A B\na1 b2\n", List({A, B}), 1), nullptr);
    const std::vector<double> once = Counts(B);
    EXPECT_EQ(Learn("A B\na0 b0\n", List({A, B}), 1), nullptr);
    EXPECT_EQ(Learn("A B\na0 b0\n", List({A, B}), -1), nullptr);
    EXPECT_EQ(Counts(B), once);

    EnterFinding_bn(A, 1);
    EnterFinding_bn(B, 2);
    ReviseCPTsByFindings_bn(ListOf({B}), 0, -1);
    EXPECT_TRUE(Near(Counts(B), {1, 1, 1, 1, 1, 1}));
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(IncorpCase_bn(List({B}), -1.5), -2190);
    EXPECT_EQ(LastErrorMesg(), "attempt to unlearn (degree = -1.5) more cases than were learned, for >-node 'B'");
    EXPECT_TRUE(Near(Counts(B), {1, 1, 1, 1, 1, 1}));

    ClearErrors_ihv(*env, XXX_ERR, false);
    rept_hv* r = Learn("IDnum A B\n4 a0 b0\n9 a1 b2\n", List({B}), -1.5, nullptr, "un.cas");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2189);
    EXPECT_EQ(Mesg(r),
              "attempt to unlearn (degree = -1.5) more cases than were learned, for >-node 'B' (at case 4), reading "
              "file 'un.cas'");
    EXPECT_TRUE(Near(Counts(B), {1, 1, 1, 1, 1, 1}));
}

// Learned counts keep their experience whatever a row totals: rows that
// total exactly 1 (a base of 0 and one case, a base of 0.25 and a degree of
// 0.5, one case unlearned from a new node) are read back with experience 1,
// and learning goes on.  (A state of probability 0 can't be entered as a
// finding, so the steps keep to states a finding can take.)  The counts after every step, read back each time
// (reading normalises the table), must be the base plus the tally of the
// degrees, by findings and by file alike.
TEST_F(CountingTest, RowsTotallingOneKeepTheirExperience) {
    struct Step {
        int a;
        double degree;
    };
    struct Case {
        double base;
        std::vector<Step> steps;
    } cases[] = {
        {0, {{0, 1}, {0, 1}, {0, -1}}},
        {0.25, {{0, 0.5}, {0, 0.5}, {1, 0.5}}},
        {1, {{0, -1}, {1, 1}, {1, -1}}},
        {0, {{1, 2}, {1, -1}, {1, 0.5}}},
    };
    for (int byFile = 0; byFile < 2; ++byFile)
        for (const Case& c : cases) {
            BaseExperience_bn = c.base;
            DeleteNodeTables_bn(A);
            ClearErrors_ihv(*env, XXX_ERR, false);
            std::vector<double> tally = {c.base, c.base};
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const Step& st = c.steps[i];
                if (byFile) {
                    EXPECT_EQ(Learn(st.a ? "A\na1\n" : "A\na0\n", List({A}), st.degree), nullptr) << LastErrorMesg();
                } else {
                    EnterFinding_bn(A, st.a);
                    ReviseCPTsByFindings_bn(ListOf({A}), 0, st.degree);
                    RetractNodeFindings_bn(A);
                }
                EXPECT_EQ(LastErrorNumber(), 0) << c.base << " step " << i << ": " << LastErrorMesg();
                tally[(size_t)st.a] += st.degree;
                EXPECT_TRUE(Near(Counts(A), tally)) << c.base << " step " << i << " by file " << byFile;
                EXPECT_NEAR(GetNodeExperience_bn(A, nullptr), tally[0] + tally[1], 1e-6);
            }
        }
}

// A row whose counts come to nothing (its cases unlearned, or none counted
// over a base of 0) is no distribution: it reads as uniform with experience
// 0, beliefs can be updated, and the next case counts from there.  Over a
// table that the host gave with experience, and over a new table.
TEST_F(CountingTest, RowsUnlearnedToNothingBecomeUniform) {
    const float certain[2] = {1, 0};
    for (int fromTable = 0; fromTable < 2; ++fromTable) {
        DeleteNodeTables_bn(A);
        DeleteNodeTables_bn(B);
        BaseExperience_bn = fromTable ? 1 : 0;
        if (fromTable) {
            SetNodeProbs_bn(A, nullptr, certain);
            SetNodeExperience_bn(A, nullptr, 1);
        } else {
            EnterFinding_bn(A, 0);
            ReviseCPTsByFindings_bn(ListOf({A}), 0, 1);
            RetractNodeFindings_bn(A);
        }
        EXPECT_TRUE(Near(Counts(A), {1, 0}));
        EnterFinding_bn(A, 0);
        ReviseCPTsByFindings_bn(ListOf({A}), 0, -1);
        RetractNodeFindings_bn(A);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const float* p = GetNodeProbs_bn(A, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 0.5f);
        EXPECT_EQ(p[1], 0.5f);
        EXPECT_EQ(GetNodeExperience_bn(A, nullptr), 0);
        // B's rows were never counted over a base of 0: uniform too.
        if (!fromTable) {
            EXPECT_EQ(Learn("A B\na1 b2\n", List({B}), 1), nullptr);
            const int a0 = 0;
            const float* q = GetNodeProbs_bn(B, &a0);
            for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(q[k], 1.0f / 3) << k;
        } else {
            const float rows[6] = {0.2f, 0.3f, 0.5f, 0.6f, 0.3f, 0.1f};
            SetNodeProbs_bn(B, nullptr, rows);
        }
        CompileNet_bn(net);
        const float* bel = GetNodeBeliefs2_bn(A, nullptr);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ASSERT_NE(bel, nullptr);
        EXPECT_FLOAT_EQ(bel[0], 0.5f);
        EnterFinding_bn(A, 1);
        ReviseCPTsByFindings_bn(ListOf({A}), 0, 1);
        RetractNodeFindings_bn(A);
        EXPECT_TRUE(Near(Counts(A), {0, 1})) << fromTable;
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        UncompileNet_bn(net);
    }
}

// The text without its lines of beliefs.
std::string WithoutBeliefs(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, 9, "\tbelief =") != 0) out += text.substr(at, end - at);
        at = end;
    }
    return out;
}

// One undo takes back a whole file's counting, to the byte.
TEST_F(CountingTest, OneUndoTakesBackAFile) {
    SetNetAutoUpdate_bn(net, 0);
    const float cpt[3] = {0.2f, 0.3f, 0.5f};
    for (int a = 0; a < 2; ++a) {
        SetNodeProbs_bn(B, &a, cpt);
        SetNodeExperience_bn(B, &a, 4);
    }
    const std::string before = Text();
    EXPECT_EQ(Learn("A B\na0 b0\na1 b1\na1 b2\n", List({A, B}), 1), nullptr);
    EXPECT_NE(Text(), before);
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), before);
    // And the same for one case learned from the findings.
    EnterFinding_bn(A, 0);
    EnterFinding_bn(B, 1);
    const std::string withFindings = Text();
    ReviseCPTsByFindings_bn(ListOf({A, B}), 0, 2);
    EXPECT_NE(Text(), withFindings);
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    // Beliefs are worked out again when next asked for; the rest is as it was.
    EXPECT_EQ(WithoutBeliefs(Text()), WithoutBeliefs(withFindings));
}

// The counts of random cases over a random family agree with a tally kept
// here, and a stream closed before is closed after while an open one stays
// open.
TEST_F(CountingTest, CountsAgreeWithATally) {
    Bnode_bn* C = Node("C", "c0,c1");
    Link(A, C);
    Link(B, C);
    std::mt19937 rng(7);
    std::string text = "B A C NumCases\n";
    std::vector<double> tally(12, 1.0);   // rows A, B; C fastest; base 1
    for (int i = 0; i < 300; ++i) {
        const int a = (int)(rng() % 3) - 1, b = (int)(rng() % 3), c = (int)(rng() % 2), f = (int)(rng() % 4);
        text += "b" + std::to_string(b) + " " + (a < 0 ? std::string("*") : "a" + std::to_string(a)) + " c" +
                std::to_string(c) + " " + std::to_string(f) + "\n";
        if (a >= 0) tally[(size_t)((a * 3 + b) * 2 + c)] += 0.25 * f;
    }
    stream_hv* s = Mem("tally.cas", text);
    EXPECT_FALSE(s->isOpen());
    EXPECT_EQ(IncorpCaseFile(*net, List({C}), *s, 0.25, nullptr), nullptr) << LastErrorMesg();
    EXPECT_FALSE(s->isOpen());
    EXPECT_TRUE(Near(Counts(C), tally));
}

// Hostile files: 16-bit text, amounts no table entry can hold, rows of the
// wrong length.  Each fails with its error and counts nothing: the node that
// had no table before has none after, and one with counts keeps them.
TEST_F(CountingTest, HostileFilesFailCleanly) {
    struct Case {
        std::string text;
        double degree;
        int error;
    } cases[] = {
        {"A NumCases\na0 1\na1 1e300\n", 1, -5930},
        {"A NumCases\na0 1\na1 1e20\n", 1e20, -5930},
        {"A NumCases\na0 1\na1 -2\n", 1, -2083},
        {"A NumCases\na0 1\na1 nan\n", 1, -2083},
        {"A B\na0 b0\na1\n", 1, -2088},
        {"A\na0\n", std::numeric_limits<double>::infinity(), -5930},
        {"A\na0\n", std::nan(""), -5930},
        {"A NumCases\na0 3e38\na0 3e38\n", 1, -5930},
    };
    for (const Case& c : cases) {
        DeleteNodeTables_bn(A);
        ClearErrors_ihv(*env, XXX_ERR, false);
        rept_hv* r = Learn(c.text, List({A}), c.degree);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_EQ(r->number, c.error) << c.text << ": " << Mesg(r);
        EXPECT_FALSE(HasNodeTable_bn(A, nullptr)) << c.text;
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(Learn("A\na0\na1\na1\n", List({A}), 1), nullptr) << c.text;
        r = Learn(c.text, List({A}), c.degree);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_EQ(r->number, c.error) << c.text;
        EXPECT_TRUE(Near(Counts(A), {2, 3})) << c.text;
    }
    // A file of 16-bit text is refused whole; handed over in memory, the
    // host's text is taken as the characters it stands for.
    const std::string utf16("\xFF\xFE" "A\0\n\0a\0" "0\0\n\0", 12);
    char path[] = "/tmp/jovira_learn_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, utf16.data(), utf16.size()), (ssize_t)utf16.size());
    close(fd);
    DeleteNodeTables_bn(A);
    stream_hv* disk = NewFileStream_hv(path, env, nullptr);
    streams.push_back(disk);
    ClearErrors_ihv(*env, XXX_ERR, false);
    rept_hv* r = IncorpCaseFile(*net, List({A}), *disk, 1, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3893);
    EXPECT_FALSE(A->rel.hasCPT());
    unlink(path);
    EXPECT_EQ(Learn(utf16, List({A}), 1), nullptr);
    EXPECT_TRUE(Near(Counts(A), {2, 1}));

    ClearErrors_ihv(*env, XXX_ERR, false);
    EnterFinding_bn(A, 0);
    EXPECT_EQ(IncorpCase_bn(List({A}), std::numeric_limits<double>::infinity()), -5931);
    EXPECT_EQ(IncorpCase_bn(List({A}), FLT_MAX * 4.0), -5931);
}

// Counting into free-standing tables: each row's frequency, whatever the
// degree would be, into every table whose nodes all have states; the nodes'
// own tables are left alone and, afterwards, the findings retracted.
TEST_F(CountingTest, FreeStandingTablesCountFrequencies) {
    PotTable_bn ab(List({A, B}));
    PotTable_bn b(List({B}));
    ASSERT_EQ(ab.allocate(), nullptr);
    ASSERT_EQ(b.allocate(), nullptr);
    ab.fill(0);
    b.fill(0);
    vec_hv<PotTable_bn*> tables;
    tables.add(&ab);
    tables.add(&b);
    EnterFinding_bn(A, 1);
    const std::string before = Text();
    IncorpStats st;
    EXPECT_EQ(DoCaseFile(*net, List({A, B}), *Mem("d.cas", "A B NumCases\na0 b1 2\n* b2 1\na1 b2 0.5\n"), tables, &st),
              nullptr)
        << LastErrorMesg();
    EXPECT_EQ(std::vector<float>(ab.data, ab.data + 6), (std::vector<float>{0, 2, 0, 0, 0, 0.5f}));
    EXPECT_EQ(std::vector<float>(b.data, b.data + 3), (std::vector<float>{0, 2, 1.5f}));
    EXPECT_EQ(st.casesUsed, 3);
    EXPECT_EQ(st.nodes, 2);
    EXPECT_FALSE(A->rel.hasCPT()) << "no relation is revised";
    EXPECT_EQ(A->finding.state, UNDEF_STATE);
    // A bad row fails the pass with the shared failure report.
    EXPECT_EQ(DoCaseFile(*net, List({A, B}), *Mem("d.cas", "A B\na0 b1 b2\n"), tables, nullptr), Fail_rept_hv);
}

// Files on disk: one opened by the counting is closed again, one the host
// had open stays open; a FIFO whose writer sends a case file reads like it.
TEST_F(CountingTest, StreamsOnDiskAndPipes) {
    char dir[] = "/tmp/jovira_count_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/c.cas";
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("A\na1\n", f);
        fclose(f);
    }
    stream_hv* s = NewFileStream_hv(path.c_str(), env, nullptr);
    streams.push_back(s);
    EXPECT_EQ(IncorpCaseFile(*net, List({A}), *s, 1, nullptr), nullptr) << LastErrorMesg();
    EXPECT_FALSE(s->isOpen());
    bool wasOpen = false;
    s->open("rb", &wasOpen);
    ASSERT_TRUE(s->isOpen());
    EXPECT_EQ(IncorpCaseFile(*net, List({A}), *s, 1, nullptr), nullptr) << LastErrorMesg();
    EXPECT_TRUE(s->isOpen());
    EXPECT_TRUE(Near(Counts(A), {1, 3}));

    const std::string fifo = std::string(dir) + "/pipe.cas";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer waits for a reader without blocking, and gives up when the
    // counting has returned.
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        while (!returned.load()) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                usleep(1000);
                continue;
            }
            const char text[] = "A\na0\na0\n";
            (void)!write(fd, text, sizeof text - 1);
            close(fd);
            return;
        }
    });
    stream_hv* p = NewFileStream_hv(fifo.c_str(), env, nullptr);
    streams.push_back(p);
    rept_hv* r = IncorpCaseFile(*net, List({A}), *p, 1, nullptr);
    returned = true;
    writer.join();
    // Read like a file, or refused with an error: never a hang.
    if (r) {
        EXPECT_GE(r->severity, ERROR_ERR) << Mesg(r);
        EXPECT_TRUE(Near(Counts(A), {1, 3}));
    } else {
        EXPECT_TRUE(Near(Counts(A), {3, 3}));
    }
    unlink(fifo.c_str());
    unlink(path.c_str());
    rmdir(dir);
}

// Which nodes a file can teach, and which columns it needs.
TEST_F(CountingTest, RelevantNodesAndColumns) {
    Bnode_bn* C = Node("C", "c0,c1");
    Bnode_bn* D = Node("D", "d0,d1");
    Link(C, D);
    BndList_bn file = List({nullptr, A, B, C});
    BndList_bn learnable, computable;
    GetRelvNodesForCountingLearning(&learnable, &computable, file, List({B, D, A, B}), *net);
    EXPECT_EQ(learnable.num(), 2);
    EXPECT_EQ(learnable[0], B);
    EXPECT_EQ(learnable[1], A);
    EXPECT_EQ(file[3], nullptr) << "C is needed by no learnable family";
    EXPECT_EQ(file[1], A);
    EXPECT_EQ(computable.num(), 2);
}

// A deterministic parent whose value would have to follow from itself (a
// node linked to itself, or a cycle of such nodes) is known from no row; a
// long chain of deterministic parents down from a column is, link by link.
// The judging walks its own stack: a self-link ran it into the depth limit
// of the call stack, which under the sanitizers overflowed first.
TEST_F(CountingTest, DeterministicParentsOnACycleOrALongChain) {
    // D = D (linked to itself) and E = not F, F = E: no row fixes them.
    Bnode_bn* D = Node("D", "d0,d1");
    Bnode_bn* E = Node("E", "e0,e1");
    Bnode_bn* F = Node("F", "f0,f1");
    Bnode_bn* X = Node("X", "x0,x1");
    Link(D, D);
    Link(F, E);
    Link(E, F);
    Link(D, X);
    Link(E, X);
    for (int s = 0; s < 2; ++s) {
        SetNodeFuncState_bn(D, &s, s);
        SetNodeFuncState_bn(E, &s, 1 - s);
        SetNodeFuncState_bn(F, &s, s);
    }
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    BndList_bn file = List({X});
    BndList_bn learnable, computable;
    GetRelvNodesForCountingLearning(&learnable, &computable, file, List({X, D, E}), *net);
    EXPECT_EQ(learnable.num(), 0);
    // A chain of 3000 deterministic nodes from A to its end, whose child G
    // has a column: each follows from A's column.
    Bnode_bn* prev = A;
    for (int i = 0; i < 3000; ++i) {
        Bnode_bn* nd = NewNode_bn(("K" + std::to_string(i)).c_str(), 2, net);
        Link(prev, nd);
        for (int s = 0; s < 2; ++s) SetNodeFuncState_bn(nd, &s, s);
        prev = nd;
    }
    Bnode_bn* G = Node("G", "g0,g1");
    Link(prev, G);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    file = List({A, G});
    BndList_bn detOrder;
    GetRelvNodesForCountingLearning(&learnable, &computable, file, List({G}), *net, &detOrder);
    ASSERT_EQ(learnable.num(), 1);
    EXPECT_EQ(learnable[0], G);
    // Parents first: the chain in its own order.
    ASSERT_EQ(detOrder.num(), 3000);
    for (int i = 0; i < 3000; ++i) EXPECT_EQ(std::string(detOrder[i]->getName()), "K" + std::to_string(i)) << i;
}

}  // namespace
