// Learning recovers a real net's tables: cases drawn from the alarm net by a
// forward sampler of this test's own, written as a case file and learned
// into a copy of the net whose tables were removed.  Counted, the tables
// agree with this test's own tally exactly and with the true tables within
// sampling error, and the likelihood score of the true net on the cases
// agrees with this test's own sum of logarithms.  With a fifth of the values
// hidden, EM comes close to the true tables, never lets the score rise from
// one step to the next, and gradient ascent reaches the score EM reaches.
// Fails when the public nets are absent.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "learning/learning_fixture.h"
#include "formats/foreign.h"
#include "foundation/numparse.h"
#include "learning/em.h"

namespace {

// The nets folder: $JOVIRA_NETS when set (as for the benchmarks), else the
// one beside the work tree.
std::string AlarmPath() {
    const char* dir = std::getenv("JOVIRA_NETS");
    return std::string(dir && dir[0] ? dir : JOVIRA_NETS_DIR) + "/net/alarm.net";
}

// One node of the true net: parents by index, states, and its table.
struct TrueNode {
    Bnode_bn* node;
    std::vector<int> parents;
    int k;
    int rows;
    std::vector<double> theta;   // rows x k
};

class AlarmRecoveryTest : public LearningTest {
protected:
    Bnet_bn* truth = nullptr;
    Bnet_bn* learned = nullptr;
    std::vector<TrueNode> nodes;
    std::vector<int> order;   // parents before children
    void TearDown() override {
        if (truth) DeleteNet_bn(truth);
        if (learned) DeleteNet_bn(learned);
        LearningTest::TearDown();
    }
    // Reads the net twice and takes the true tables and an order of the
    // nodes, parents first.
    void Load() {
        truth = ReadForeignNetFile_hv(AlarmPath().c_str(), 12, false);
        learned = ReadForeignNetFile_hv(AlarmPath().c_str(), 12, false);
        ASSERT_NE(truth, nullptr);
        ASSERT_NE(learned, nullptr);
        const int n = truth->nodes.num();
        ASSERT_EQ(learned->nodes.num(), n);
        nodes.assign((size_t)n, TrueNode{});
        for (int i = 0; i < n; ++i) {
            TrueNode& t = nodes[(size_t)i];
            t.node = truth->nodes[i];
            t.k = t.node->getNumStates();
            for (Bnode_bn* p : t.node->preds) t.parents.push_back(truth->nodes.indexOf(p));
            t.rows = 1;
            for (int p : t.parents) t.rows *= truth->nodes[p]->getNumStates();
            std::vector<int> ps(t.parents.size() + 1, 0);
            for (int r = 0; r < t.rows; ++r) {
                Unrank(t, r, ps);
                const float* p = GetNodeProbs_bn(t.node, ps.data());
                ASSERT_NE(p, nullptr) << t.node->getName();
                for (int s = 0; s < t.k; ++s) t.theta.push_back(p[s]);
            }
        }
        std::vector<bool> done((size_t)n, false);
        while ((int)order.size() < n) {
            const size_t before = order.size();
            for (int i = 0; i < n; ++i) {
                if (done[(size_t)i]) continue;
                bool ready = true;
                for (int p : nodes[(size_t)i].parents) ready = ready && done[(size_t)p];
                if (!ready) continue;
                done[(size_t)i] = true;
                order.push_back(i);
            }
            ASSERT_GT(order.size(), before) << "a cycle";
        }
    }
    // The parent states of row r (the last parent fastest).
    void Unrank(const TrueNode& t, int r, std::vector<int>& ps) const {
        for (int j = (int)t.parents.size() - 1; j >= 0; --j) {
            const int kp = truth->nodes[t.parents[(size_t)j]]->getNumStates();
            ps[(size_t)j] = r % kp;
            r /= kp;
        }
    }
    // The row of node i's table that case c's values select.
    int RowOf(int i, const int* values) const {
        int r = 0;
        for (int p : nodes[(size_t)i].parents) r = r * truth->nodes[p]->getNumStates() + values[p];
        return r;
    }
    // Draws N cases by forward sampling with a fixed seed: values[c * n + i].
    std::vector<int> Draw(int N) const {
        const int n = (int)nodes.size();
        std::vector<int> values((size_t)N * n);
        uint64_t s = 0x9E3779B97F4A7C15ull;
        for (int c = 0; c < N; ++c) {
            int* v = &values[(size_t)c * n];
            for (int i : order) {
                const TrueNode& t = nodes[(size_t)i];
                const double* th = &t.theta[(size_t)RowOf(i, v) * t.k];
                const double x = Uniform(s);
                double acc = 0;
                int pick = t.k - 1;
                for (int j = 0; j < t.k; ++j) {
                    acc += th[j];
                    if (x < acc) {
                        pick = j;
                        break;
                    }
                }
                v[i] = pick;
            }
        }
        return values;
    }
    static double Uniform(uint64_t& s) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (double)(s >> 11) * (1.0 / 9007199254740992.0);
    }
    // The first N cases as a case file, each value left out ('*') with
    // probability `hide` (drawn from a generator of its own).
    std::string CaseText(const std::vector<int>& values, int N, double hide) const {
        const int n = (int)nodes.size();
        std::string text;
        for (int i = 0; i < n; ++i) text += std::string(i ? "\t" : "") + nodes[(size_t)i].node->getName();
        text += "\n";
        uint64_t s = 0xD1B54A32D192ED03ull;
        for (int c = 0; c < N; ++c) {
            for (int i = 0; i < n; ++i) {
                if (i) text += '\t';
                if (hide > 0 && Uniform(s) < hide)
                    text += '*';
                else
                    text += GetNodeStateName_bn(nodes[(size_t)i].node, values[(size_t)c * n + i]);
            }
            text += '\n';
        }
        return text;
    }
    // The learned net's distance from the true tables: the sum over nodes
    // and rows of the rows' frequency in the complete cases times the
    // Kullback-Leibler divergence of the learned row from the true one.
    double Divergence(const std::vector<int>& values, int N) {
        const int n = (int)nodes.size();
        double D = 0;
        for (int i = 0; i < n; ++i) {
            const TrueNode& t = nodes[(size_t)i];
            std::vector<double> nu((size_t)t.rows, 0);
            for (int c = 0; c < N; ++c) nu[(size_t)RowOf(i, &values[(size_t)c * n])] += 1;
            // Compiling may put the net's nodes in another order: by name.
            Bnode_bn* nd = GetNodeNamed_bn(t.node->getName(), learned);
            if (!nd || nd->preds.num() != (int)t.parents.size() || nd->getNumStates() != t.k) return INFINITY;
            std::vector<int> ps(t.parents.size() + 1, 0);
            for (int r = 0; r < t.rows; ++r) {
                if (nu[(size_t)r] == 0) continue;
                Unrank(t, r, ps);
                const float* p = GetNodeProbs_bn(nd, ps.data());
                if (!p) return INFINITY;
                for (int x = 0; x < t.k; ++x) {
                    const double th = t.theta[(size_t)r * t.k + x];
                    if (th > 0) D += nu[(size_t)r] / N * th * std::log(th / p[x]);
                }
            }
        }
        return D;
    }
    static double Seconds(std::chrono::steady_clock::time_point since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
    nodelist_bn* AllLearned() {
        nodelist_bn* all = NewNodeList2_bn(0, learned);
        for (Bnode_bn* nd : learned->nodes) AddNodeToList_bn(nd, all, -10);
        lists.push_back(all);
        return all;
    }
};

TEST_F(AlarmRecoveryTest, CountingRecoversTheTables) {
    ASSERT_TRUE(std::ifstream(AlarmPath()).good()) << "no " << AlarmPath();
    Load();
    if (HasFatalFailure()) return;
    const int n = (int)nodes.size();

    // Draw the cases, tallying them and writing them out.
    const int N = 100000;
    const std::vector<int> values = Draw(N);
    std::vector<std::vector<double>> nxu((size_t)n), nu((size_t)n);
    for (int i = 0; i < n; ++i) {
        nxu[(size_t)i].assign(nodes[(size_t)i].theta.size(), 0);
        nu[(size_t)i].assign((size_t)nodes[(size_t)i].rows, 0);
    }
    double negLog = 0;
    for (int c = 0; c < N; ++c) {
        const int* v = &values[(size_t)c * n];
        for (int i = 0; i < n; ++i) {
            const TrueNode& t = nodes[(size_t)i];
            const int r = RowOf(i, v);
            negLog -= std::log(t.theta[(size_t)r * t.k + v[i]]);
            nxu[(size_t)i][(size_t)r * t.k + v[i]] += 1;
            nu[(size_t)i][(size_t)r] += 1;
        }
    }
    const std::string text = CaseText(values, N, 0);

    for (Bnode_bn* nd : learned->nodes) DeleteNodeTables_bn(nd);
    nodelist_bn* all = AllLearned();
    stream_hv* file = Mem("alarm.cas", text);
    ReviseCPTsByCaseFile_bn(file, all, 0, 1.0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();

    // (a) the tally, (b) the true tables within sampling error and in KL.
    double D = 0;
    int badA = 0, badB = 0;
    for (int i = 0; i < n; ++i) {
        const TrueNode& t = nodes[(size_t)i];
        Bnode_bn* nd = learned->nodes[i];
        std::vector<int> ps(t.parents.size() + 1, 0);
        for (int r = 0; r < t.rows; ++r) {
            Unrank(t, r, ps);
            const float* p = GetNodeProbs_bn(nd, ps.data());
            ASSERT_NE(p, nullptr);
            const double e = GetNodeExperience_bn(nd, ps.data());
            const double n_u = nu[(size_t)i][(size_t)r];
            if (std::fabs(e - (n_u + t.k)) > 1e-6 * (n_u + t.k)) ++badA;
            const double w = n_u / N;
            for (int x = 0; x < t.k; ++x) {
                const double want = (nxu[(size_t)i][(size_t)r * t.k + x] + 1) / (n_u + t.k);
                if (std::fabs(p[x] - want) > 1e-6 * want) {
                    if (++badA < 5)
                        ADD_FAILURE() << nd->getName() << " row " << r << " state " << x << ": " << p[x] << " vs "
                                      << want;
                }
                const double th = t.theta[(size_t)r * t.k + x];
                if (n_u > 0) {
                    const double bound = 4 * std::sqrt(th * (1 - th) / n_u) + 2.0 * t.k / n_u;
                    if (std::fabs(p[x] - th) > bound && ++badB < 5)
                        ADD_FAILURE() << nd->getName() << " row " << r << ": " << p[x] << " vs true " << th;
                    if (th > 0) D += w * th * std::log(th / p[x]);
                }
            }
        }
    }
    EXPECT_EQ(badA, 0);
    EXPECT_EQ(badB, 0);
    EXPECT_LE(D, 0.005);

    // (c) the score of the true net on the same cases.
    caseset_cs* cs = NewCaseset_cs("alarm", env);
    AddFileToCaseset_cs(cs, file, 1.0, nullptr);
    CompileNet_bn(truth);
    const double score = CalcMeanNegLogLikeli_bn(truth, cs, nullptr, nullptr);
    EXPECT_NEAR(score, negLog / N, 1e-6 * negLog / N);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    DeleteCaseset_cs(cs);
}

// Under the sanitizers a tenth of the cases, a looser tolerance and no
// gradient ascent keep the tests short; the optimised build runs them whole.
#ifdef NDEBUG
constexpr int EMCases = 100000, GradientCases = 10000;
constexpr double EMDivergence = 0.01, EMTolerance = 1e-6;
#else
constexpr int EMCases = 10000;
constexpr double EMDivergence = 0.1, EMTolerance = 1e-4;
#endif

TEST_F(AlarmRecoveryTest, EMRecoversTheTablesFromIncompleteCases) {
    ASSERT_TRUE(std::ifstream(AlarmPath()).good()) << "no " << AlarmPath();
    Load();
    if (HasFatalFailure()) return;
    const std::vector<int> values = Draw(EMCases);
    caseset_cs* cs = NewCaseset_cs("alarm", env);
    AddFileToCaseset_cs(cs, Mem("alarm.cas", CaseText(values, EMCases, 0.2)), 1.0, nullptr);

    for (Bnode_bn* nd : learned->nodes) DeleteNodeTables_bn(nd);
    learner_bn* em = NewLearner_bn(3, nullptr, env);
    SetLearnerMaxTol_bn(em, EMTolerance);
    SetLearnerRandomGen_bn(em, NewRandomGenerator_hv("1", env, nullptr), 1);
    std::vector<double> trace;
    LearningAlgo::scoreTrace = &trace;
    const auto start = std::chrono::steady_clock::now();
    const double steps = LearnCPTs_bn(em, AllLearned(), cs, 1.0);
    const double seconds = Seconds(start);
    LearningAlgo::scoreTrace = nullptr;
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_GT(steps, 1);
    EXPECT_EQ((double)trace.size(), steps + 1);
    for (size_t i = 1; i < trace.size(); ++i)
        EXPECT_LE(trace[i], trace[i - 1] * (1 + 1e-6)) << "step " << i;
    const double D = Divergence(values, EMCases);
    EXPECT_LE(D, EMDivergence);
    RecordProperty("em_steps", std::to_string(steps));
    RecordProperty("em_divergence", std::to_string(D));
    RecordProperty("em_score", std::to_string(trace.empty() ? 0.0 : trace.back()));
    RecordProperty("em_seconds", std::to_string(seconds));
    DeleteLearner_bn(em);
    DeleteCaseset_cs(cs);
}

#ifdef NDEBUG
// Gradient ascent against EM on the first cases, both from removed tables
// and the same random start (too slow under the sanitizers to be run there).
TEST_F(AlarmRecoveryTest, GradientAscentReachesTheScoreOfEM) {
    ASSERT_TRUE(std::ifstream(AlarmPath()).good()) << "no " << AlarmPath();
    Load();
    if (HasFatalFailure()) return;
    const std::vector<int> values = Draw(GradientCases);
    caseset_cs* few = NewCaseset_cs("few", env);
    AddFileToCaseset_cs(few, Mem("few.cas", CaseText(values, GradientCases, 0.2)), 1.0, nullptr);
    double scores[2], seconds[2];
    for (int method : {3, 4}) {
        for (Bnode_bn* nd : learned->nodes) DeleteNodeTables_bn(nd);
        learner_bn* l = NewLearner_bn(method, nullptr, env);
        SetLearnerMaxTol_bn(l, method == 3 ? 1e-6 : 1e-7);
        SetLearnerRandomGen_bn(l, NewRandomGenerator_hv("2", env, nullptr), 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(LearnCPTs_bn(l, AllLearned(), few, 1.0), UndefDbl_hv);
        seconds[method - 3] = Seconds(start);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        scores[method - 3] = CalcMeanNegLogLikeli_bn(learned, few, nullptr, nullptr);
        DeleteLearner_bn(l);
    }
    EXPECT_NEAR(scores[1], scores[0], 1e-3 * scores[0]);
    RecordProperty("em_score", std::to_string(scores[0]));
    RecordProperty("gradient_score", std::to_string(scores[1]));
    RecordProperty("em_seconds", std::to_string(seconds[0]));
    RecordProperty("gradient_seconds", std::to_string(seconds[1]));
    DeleteCaseset_cs(few);
}
#endif

}  // namespace
