// Properties of every learning and testing call.  Over random case files
// for a fixed net: whatever the rows' weights (0, fractional, huge, past the
// float range) and the degrees of the caseset and of the call, after a
// learning call every table entry is a finite probability and every row
// sums to 1, and a call that reports an error leaves the net written out
// byte for byte as before it.  Over random nets and hostile case files
// (unknown values and columns, malformed intervals and likelihoods, bad
// weights, byte-order marks, stray bytes, cut rows): every learning and testing call either succeeds without an
// error (and then gives no failure value, and one undo gives back the net
// as it was) or fails with an error and the net as it was.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "learning/iterative_fixture.h"
#include "foundation/numparse.h"
#include "model/discretizer.h"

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
        EXPECT_TRUE(TablesAreProbabilities({A, B, C})) << what;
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


// A random net of 2 to 5 nodes (2 or 3 states, up to two parents each)
// whose tables are random: with experience, without it (such a table can't
// take counts), or none.  Case files over it are hostile as a host's files
// may be.  Every call is checked against the rule.
class LearnRandomNetTest : public LearningTest {
protected:
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    std::vector<Bnode_bn*> nodes;
    std::vector<nodelist_bn*> own;   // lists of the current net, deleted with it
    double savedBase = 1.0;

    void SetUp() override {
        LearningTest::SetUp();
        savedBase = BaseExperience_bn;
    }
    void TearDown() override {
        DropLists();
        BaseExperience_bn = savedBase;
        LearningTest::TearDown();
    }
    uint32_t Next(uint32_t below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(seed >> 33) % below;
    }
    template <size_t N>
    auto Pick(const std::array<const char*, N>& from) {
        return from[Next((uint32_t)N)];
    }
    void DropLists() {
        for (nodelist_bn* l : own) DeleteNodeList_bn(l);
        own.clear();
    }
    nodelist_bn* Own(const std::vector<Bnode_bn*>& of) {
        nodelist_bn* l = NewNodeList2_bn(0, net);
        for (Bnode_bn* nd : of) AddNodeToList_bn(nd, l, -10);
        own.push_back(l);
        return l;
    }
    // Some of the nodes, at least one.
    std::vector<Bnode_bn*> SomeNodes() {
        std::vector<Bnode_bn*> out;
        for (Bnode_bn* nd : nodes)
            if (Next(3) != 0) out.push_back(nd);
        if (out.empty()) out.push_back(nodes[Next((uint32_t)nodes.size())]);
        return out;
    }
    static std::string StateName(int k) { return "s" + std::to_string(k); }

    void NewRandomNet() {
        DropLists();
        delete net;
        net = new Bnet_bn("Learn", env);
        net->undoer.setNumUndos(100, 0);
        SetNetAutoUpdate_bn(net, 0);
        nodes.clear();
        const int n = 2 + (int)Next(4);
        for (int i = 0; i < n; ++i) {
            const int m = 2 + (int)Next(2);
            std::string names;
            for (int k = 0; k < m; ++k) names += (k ? "," : "") + StateName(k);
            Bnode_bn* nd = Node(("N" + std::to_string(i)).c_str(), names.c_str());
            for (int j = 0; j < i; ++j)
                if (nd->preds.num() < 2 && Next(3) == 0) Link(nodes[(size_t)j], nd);
            nodes.push_back(nd);
        }
        for (Bnode_bn* nd : nodes) {
            const uint32_t kind = Next(6);
            if (kind == 0) continue;   // no table
            const int m = nd->getNumStates();
            const int rows = nd->rel.numConfigs();
            std::vector<float> table((size_t)rows * m);
            for (int r = 0; r < rows; ++r) {
                double sum = 0;
                for (int k = 0; k < m; ++k) sum += table[(size_t)r * m + k] = (float)Next(5);
                for (int k = 0; k < m; ++k)
                    table[(size_t)r * m + k] = sum ? (float)(table[(size_t)r * m + k] / sum) : 1.0f / m;
            }
            SetNodeProbs_bn(nd, nullptr, table.data());
            if (kind == 1) continue;   // without experience
            static const double experiences[] = {0.5, 1, 3, 0, 1e6};
            std::vector<int> ps((size_t)nd->preds.num() + 1, 0);
            for (int r = 0; r < rows; ++r) {
                RowParents(nd, r, ps);
                SetNodeExperience_bn(nd, ps.data(), experiences[Next(5)]);
            }
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }

    // A case file over the net, with the faults hosts' files have.
    std::string HostileFile() {
        static const std::array<const char*, 12> weights = {"1",     "0",    "2.5", "-1",  "1e308", "1e39",
                                                            "3e38",  "nan",  "inf", "x",   "",      "1e-40"};
        // Values the reader can't take: unknown states, numbers, and
        // malformed intervals and likelihoods, which every learning call,
        // counting as well as EM, must refuse or skip without changing the net.
        static const std::array<const char*, 16> odd = {"zz",       "*",       "?",         "3.5",
                                                        "",         "s9",      "[s1,s0]",   "[s0,zz]",
                                                        "[s0,s1 x]", "<zz",    "{zz}",      "{0.2,0.8}",
                                                        "{s0 -1}",  "<s0)",    "{s0 0.5}",  ">s1"};
        std::vector<std::string> columns;
        for (Bnode_bn* nd : nodes)
            if (Next(6) != 0) columns.push_back(nd->getName());
        if (Next(5) == 0) columns.push_back("Extra");
        if (Next(8) == 0 && !columns.empty()) columns.push_back(columns[0]);   // a column twice
        for (size_t i = columns.size(); i > 1; --i) std::swap(columns[i - 1], columns[Next((uint32_t)i)]);
        const bool freq = Next(3) == 0, id = Next(4) == 0;
        const char delim = Next(3) == 0 ? ',' : Next(2) ? '\t' : ' ';
        const std::string eol = Next(5) == 0 ? "\r\n" : "\n";
        std::string text;
        switch (Next(10)) {
            case 0: text = "\xFF\xFE"; break;
            case 1: text = "\xEF\xBB\xBF"; break;
            case 2: text = "// cases" + eol; break;
            default: break;
        }
        auto head = [&](const std::string& w) {
            if (!text.empty() && text.back() != '\n' && text.back() != '\xFE' && text.back() != '\xBF') text += delim;
            text += w;
        };
        if (id) head("IDnum");
        for (const std::string& c : columns) head(c);
        if (freq) head("NumCases");
        text += eol;
        const int rows = (int)Next(8);
        for (int r = 0; r < rows; ++r) {
            std::string row;
            auto field = [&](const std::string& w) {
                if (!row.empty()) row += delim;
                row += w;
            };
            if (id) field(std::to_string(r + 1));
            for (const std::string& c : columns) {
                Bnode_bn* nd = nullptr;
                for (Bnode_bn* x : nodes)
                    if (c == x->getName()) nd = x;
                if (!nd || Next(9) == 0)
                    field(Pick(odd));
                else
                    field(StateName((int)Next((uint32_t)nd->getNumStates())));
            }
            if (freq) field(Next(3) ? "1" : Pick(weights));
            switch (Next(16)) {
                case 0: row = row.substr(0, row.size() / 2); break;   // cut short
                case 1: row += delim + std::string("s0"); break;      // a field too many
                case 2: row += std::string(1, '\0') + "s0"; break;    // a stray NUL
                case 3: row = std::string(3000, 's'); break;          // one long word
                case 4: text += eol; break;                           // a blank line before
                default: break;
            }
            text += row;
            if (r + 1 < rows || Next(4) != 0) text += eol;
        }
        return text;
    }

    // The net written out, without its lines of beliefs: whether beliefs
    // are up to date at the moment is no part of what a call changes.
    std::string Settled() {
        const std::string text = Text();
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
};

TEST_F(LearnRandomNetTest, EveryCallSucceedsCleanlyOrChangesNothing) {
    static const double degrees[] = {1, 1, 2, 0.5, 0, -1, 1e30, 3e38, (double)NAN, -1e-9};
    static const double bases[] = {1, 1, 0, 0.25, -2};
    const char* names[] = {"counting by file", "counting by findings", "counting learner", "EM", "gradient ascent",
                           "score", "tester", "fading"};
    int failures = 0, successes = 0, changes = 0;
    for (int trial = 0; trial < 400; ++trial) {
        if (trial % 10 == 0) {
            NewRandomNet();
            BaseExperience_bn = bases[Next(5)];
        }
        const int kind = (int)Next(8);
        const std::string file = HostileFile();
        double degree = degrees[Next(10)];
        // EM and gradient ascent take no negative degree: that is an
        // argument error, checked elsewhere.
        if ((kind == 3 || kind == 4) && !(degree >= 0)) degree = 1;
        // Scoring and testing need a compiled net; learning compiles it too.
        CompileNet_bn(net);
        RetractNetFindings_bn(net);
        if (kind == 1 || Next(6) == 0)
            for (Bnode_bn* nd : nodes)
                if (Next(2)) EnterFinding_bn(nd, (int)Next((uint32_t)nd->getNumStates()));
        ClearErrors_ihv(*env, XXX_ERR, false);
        AgeStamps();
        const std::string before = Settled();
        caseset_cs* cs = NewCaseset_cs("cs", env);
        AddFileToCaseset_cs(cs, Mem(Next(4) ? "c.cas" : "c.csv", file), 1, nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
        std::string what = "trial " + std::to_string(trial) + " " + names[kind] + " degree " + std::to_string(degree) +
                           " base " + std::to_string(BaseExperience_bn) + "\n" + file;
        bool failedValue = false;   // the call returned its failure value
        bool undoable = false;      // a success is one undoable step
        switch (kind) {
            case 0:
                ReviseCPTsByCaseFile_bn(Mem("c.cas", file), Own(SomeNodes()), 0, degree);
                undoable = true;
                break;
            case 1:
                ReviseCPTsByFindings_bn(Own(SomeNodes()), 0, degree);
                undoable = true;
                break;
            case 2:
            case 3:
            case 4: {
                learner_bn* l = NewLearner_bn(kind == 2 ? 1 : kind, nullptr, env);
                SetLearnerMaxIters_bn(l, 15);
                failedValue = LearnCPTs_bn(l, Own(SomeNodes()), cs, degree) == UndefDbl_hv;
                DeleteLearner_bn(l);
                undoable = true;
                break;
            }
            case 5: {
                double zero = 0;
                failedValue =
                    CalcMeanNegLogLikeli_bn(net, cs, Next(2) ? Own(SomeNodes()) : nullptr, Next(2) ? &zero : nullptr) ==
                    -1;
                break;
            }
            case 6: {
                std::vector<Bnode_bn*> tested = SomeNodes();
                tester_bn* t = NewNetTester_bn(Own(tested), nullptr, -1);
                if (t) {
                    TestWithCaseset_bn(t, cs);
                    for (Bnode_bn* nd : tested) {
                        if (LastError()) break;
                        const double rate = GetTestErrorRate_bn(t, nd);
                        const double logLoss = GetTestLogLoss_bn(t, nd);
                        const double quad = GetTestQuadraticLoss_bn(t, nd);
                        if (LastError()) {
                            EXPECT_TRUE(rate == UndefDbl_hv || logLoss == UndefDbl_hv || quad == UndefDbl_hv) << what;
                        }
                    }
                    DeleteNetTester_bn(t);
                }
                break;
            }
            case 7:
                FadeCPTable_bn(nodes[Next((uint32_t)nodes.size())], Next(2) ? degree : Next(100) / 100.0);
                undoable = true;
                break;
        }
        DeleteCaseset_cs(cs);
        rept_hv* err = LastError();
        if (err) what += "\nerror " + std::to_string(err->number) + " " + Mesg(err);
        const std::string after = Settled();
        if (err) {
            ++failures;
            EXPECT_EQ(after, before) << what;
        } else {
            ++successes;
            EXPECT_FALSE(failedValue) << "a failure value without an error: " << what;
            // A learning call that changed the net is one step: undone, the
            // net is the one before, byte for byte.  (Redone, a table learned
            // from findings may differ in the last digits of some entries,
            // so redo is not compared here.)
            if (undoable && after != before) {
                ++changes;
                EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0) << what;
                EXPECT_EQ(Settled(), before) << "undone: " << what;
                EXPECT_EQ(RedoNetOper_bn(net, -1), 0) << what;
            }
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_TRUE(TablesAreProbabilities(nodes)) << what;
        DropLists();
        if (HasFailure()) break;   // the first trial that breaks the rule says enough
    }
    // Both ways out were taken often, and learning did learn.
    EXPECT_GT(failures, 40);
    EXPECT_GT(successes, 40);
    EXPECT_GT(changes, 20);
}

}  // namespace
