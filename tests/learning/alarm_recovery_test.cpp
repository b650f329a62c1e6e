// Counting learning recovers a real net's tables: cases drawn from the
// alarm net by a forward sampler of this test's own, written as a case file
// and counted into a copy of the net whose tables were removed, agree with
// this test's own tally exactly and with the true tables within sampling
// error; the likelihood score of the true net on the same cases agrees with
// this test's own sum of logarithms.  Skipped when the public nets are absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "learning/learning_fixture.h"
#include "formats/foreign.h"

namespace {

std::string AlarmPath() { return std::string(JOVIRA_NETS_DIR) + "/net/alarm.net"; }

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
    void TearDown() override {
        if (truth) DeleteNet_bn(truth);
        if (learned) DeleteNet_bn(learned);
        LearningTest::TearDown();
    }
};

TEST_F(AlarmRecoveryTest, CountingRecoversTheTables) {
    if (!std::ifstream(AlarmPath()).good()) GTEST_SKIP() << "no " << AlarmPath();
    truth = ReadForeignNetFile_hv(AlarmPath().c_str(), 12, false);
    learned = ReadForeignNetFile_hv(AlarmPath().c_str(), 12, false);
    ASSERT_NE(truth, nullptr);
    ASSERT_NE(learned, nullptr);
    const int n = truth->nodes.num();
    ASSERT_EQ(learned->nodes.num(), n);

    std::vector<TrueNode> nodes((size_t)n);
    for (int i = 0; i < n; ++i) {
        TrueNode& t = nodes[(size_t)i];
        t.node = truth->nodes[i];
        t.k = t.node->getNumStates();
        for (Bnode_bn* p : t.node->preds) t.parents.push_back(truth->nodes.indexOf(p));
        t.rows = 1;
        for (int p : t.parents) t.rows *= truth->nodes[p]->getNumStates();
        std::vector<int> ps(t.parents.size() + 1, 0);
        for (int r = 0; r < t.rows; ++r) {
            int rest = r;
            for (int j = (int)t.parents.size() - 1; j >= 0; --j) {
                const int kp = truth->nodes[t.parents[(size_t)j]]->getNumStates();
                ps[(size_t)j] = rest % kp;
                rest /= kp;
            }
            const float* p = GetNodeProbs_bn(t.node, ps.data());
            ASSERT_NE(p, nullptr) << t.node->getName();
            for (int s = 0; s < t.k; ++s) t.theta.push_back(p[s]);
        }
    }
    // Parents before children.
    std::vector<int> order;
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

    // Draw the cases, tallying as they are drawn and writing them out.
    const int N = 100000;
    uint64_t s = 0x9E3779B97F4A7C15ull;
    auto uniform = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (double)(s >> 11) * (1.0 / 9007199254740992.0);
    };
    std::vector<std::vector<double>> nxu((size_t)n), nu((size_t)n);
    for (int i = 0; i < n; ++i) {
        nxu[(size_t)i].assign(nodes[(size_t)i].theta.size(), 0);
        nu[(size_t)i].assign((size_t)nodes[(size_t)i].rows, 0);
    }
    std::string text;
    for (int i = 0; i < n; ++i) text += std::string(i ? "\t" : "") + nodes[(size_t)i].node->getName();
    text += "\n";
    double negLog = 0;
    std::vector<int> value((size_t)n);
    for (int c = 0; c < N; ++c) {
        for (int i : order) {
            const TrueNode& t = nodes[(size_t)i];
            int r = 0;
            for (int p : t.parents) r = r * truth->nodes[p]->getNumStates() + value[(size_t)p];
            const double* th = &t.theta[(size_t)r * t.k];
            double x = uniform(), acc = 0;
            int v = t.k - 1;
            for (int j = 0; j < t.k; ++j) {
                acc += th[j];
                if (x < acc) {
                    v = j;
                    break;
                }
            }
            value[(size_t)i] = v;
            negLog -= std::log(th[v]);
            nxu[(size_t)i][(size_t)r * t.k + v] += 1;
            nu[(size_t)i][(size_t)r] += 1;
        }
        for (int i = 0; i < n; ++i) {
            if (i) text += '\t';
            text += GetNodeStateName_bn(nodes[(size_t)i].node, value[(size_t)i]);
        }
        text += '\n';
    }

    for (Bnode_bn* nd : learned->nodes) DeleteNodeTables_bn(nd);
    nodelist_bn* all = NewNodeList2_bn(0, learned);
    for (Bnode_bn* nd : learned->nodes) AddNodeToList_bn(nd, all, -10);
    lists.push_back(all);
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
            int rest = r;
            for (int j = (int)t.parents.size() - 1; j >= 0; --j) {
                const int kp = truth->nodes[t.parents[(size_t)j]]->getNumStates();
                ps[(size_t)j] = rest % kp;
                rest /= kp;
            }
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

}  // namespace
