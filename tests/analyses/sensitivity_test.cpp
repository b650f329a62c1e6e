// Sensitivity to findings: every measure against a brute-force enumeration
// of the joint on random nets, the worked mutual-information examples, the
// refusals, the caching, what the computation leaves of the net, and the
// watch on deleted nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <memory>
#include <random>
#include <vector>

#include "analyses/sensitivity.h"
#include "analyses/sampler.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "inference/random_net.h"
#include "support/library_fixture.h"
#include "testing/sensvreport.h"
#include "textio/FileStr.h"

namespace {

constexpr int ALL_SENSV = BELIEF_SENSV | ENTROPY_SENSV | REAL_SENSV | NODEVAR_SENSV | RATIO_SENSV | VARIANCE_SENSV |
                          RANGE_SENSV;

// The measures of one target against every other node, from the joint of
// all nodes enumerated in double given the findings.
struct Oracle {
    std::vector<double> pt;                         // P(t | e)
    std::vector<std::vector<double>> py;            // P(y | e) per node
    std::vector<std::vector<std::vector<double>>> joint;   // [i][t][y]
};

Oracle Enumerate2(const RandomNet& rn, size_t target, const std::vector<int>& found) {
    const size_t n = rn.nodes.size();
    const int nT = rn.nodes[target]->getNumStates();
    Oracle o;
    o.pt.assign((size_t)nT, 0);
    o.py.resize(n);
    o.joint.resize(n);
    for (size_t i = 0; i < n; ++i) {
        o.py[i].assign((size_t)rn.nodes[i]->getNumStates(), 0);
        o.joint[i].assign((size_t)nT, std::vector<double>((size_t)rn.nodes[i]->getNumStates(), 0));
    }
    std::vector<int> x(n, 0);
    double total = 0;
    while (true) {
        double p = 1;
        for (size_t i = 0; i < n && p != 0; ++i) {
            Bnode_bn* nd = rn.nodes[i];
            int row = 0;
            for (int q : rn.parents[i]) row = row * rn.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
            p *= nd->rel.probs->data[row * nd->getNumStates() + x[i]];
            if (found[i] >= 0 && x[i] != found[i]) p = 0;
        }
        total += p;
        o.pt[(size_t)x[target]] += p;
        for (size_t i = 0; i < n; ++i) {
            o.py[i][(size_t)x[i]] += p;
            o.joint[i][(size_t)x[target]][(size_t)x[i]] += p;
        }
        size_t d = n;
        while (d-- > 0) {
            if (++x[d] < rn.nodes[d]->getNumStates()) break;
            x[d] = 0;
        }
        if (d == (size_t)-1) break;
    }
    for (double& v : o.pt) v /= total;
    for (auto& v : o.py)
        for (double& e : v) e /= total;
    for (auto& m : o.joint)
        for (auto& r : m)
            for (double& e : r) e /= total;
    return o;
}

class SensvOracleTest : public RandomNetTest {};

// Mutual information, belief variance, probvar, probmin and probmax, the
// expected real value of the target given each state of a node and the
// variance reduction all equal the enumeration's, on seeded random nets
// with random findings and levels on some nodes.
TEST_F(SensvOracleTest, EveryMeasureEqualsEnumerationOfTheJoint) {
    int nonzero = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        delete net;
        net = new Bnet_bn("Inf", env);
        std::mt19937 rng(seed);
        RandomNet rn = Make(rng, 0, 20000, 9);
        const size_t n = rn.nodes.size();
        // Levels (state numbers) on some nodes, always on the target.
        const size_t target = std::uniform_int_distribution<size_t>(0, n - 1)(rng);
        for (size_t i = 0; i < n; ++i) {
            if (i != target && rng() % 2) continue;
            const int m = rn.nodes[i]->getNumStates();
            double* lv = new double[(size_t)m];
            for (int s = 0; s < m; ++s) lv[s] = std::uniform_real_distribution<double>(-5, 20)(rng);
            ASSERT_TRUE(Entered(rn.nodes[i]->setLevels(lv, REGULAR_CHECK)));
        }
        // Findings on up to two other nodes, and sometimes the target.
        std::vector<int> found(n, -1);
        for (int k = 0; k < 2 && n > 1; ++k) {
            const size_t i = std::uniform_int_distribution<size_t>(0, n - 1)(rng);
            if (i == target && rng() % 4) continue;
            found[i] = (int)(rng() % (unsigned)rn.nodes[i]->getNumStates());
            Finding(rn.nodes[i], found[i]);
        }
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        Bnode_bn* T = rn.nodes[target];
        BndList_bn wiggle;
        for (Bnode_bn* nd : rn.nodes) wiggle.add(nd);
        std::unique_ptr<Sensv1_bn> s(NewSensv(T, wiggle, ALL_SENSV, nullptr));
        const Oracle o = Enumerate2(rn, target, found);
        const int nT = T->getNumStates();
        const double* L = T->var.levels;
        double mean = 0, var = 0;
        for (int t = 0; t < nT; ++t) mean += o.pt[(size_t)t] * L[t];
        for (int t = 0; t < nT; ++t) var += o.pt[(size_t)t] * (L[t] - mean) * (L[t] - mean);
        double H = 0;
        for (double p : o.pt)
            if (p > 0) H -= p * std::log2(p);
        EXPECT_NEAR(s->getEntropy(), H, 1e-5);
        EXPECT_NEAR(s->getMutualInfo(T), H, 1e-5);
        EXPECT_NEAR(s->getVarianceRealCur(), var, 1e-5 * (1 + var));
        EXPECT_NEAR(s->getVarianceReduction(T), var, 1e-5 * (1 + var));
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(rn.nodes[i]->getName());
            Bnode_bn* Y = rn.nodes[i];
            const int ny = Y->getNumStates();
            const auto& J = o.joint[i];
            const auto& Py = o.py[i];
            double mi = 0, varbel = 0, vr = 0;
            std::vector<double> given((size_t)ny, 0);
            for (int t = 0; t < nT; ++t)
                for (int y = 0; y < ny; ++y) {
                    const double j = J[(size_t)t][(size_t)y];
                    if (j > 0) mi += j * std::log2(j / (o.pt[(size_t)t] * Py[(size_t)y]));
                    if (Py[(size_t)y] > 0) {
                        const double d = j / Py[(size_t)y] - o.pt[(size_t)t];
                        varbel += j * d * d;
                        given[(size_t)y] += j / Py[(size_t)y] * L[t];
                    }
                }
            for (int y = 0; y < ny; ++y) vr += Py[(size_t)y] * given[(size_t)y] * given[(size_t)y];
            vr -= mean * mean;
            EXPECT_NEAR(s->getMutualInfo(Y), mi, 1e-5);
            EXPECT_NEAR(s->getVarianceOfBeliefs(Y), varbel, 1e-5);
            EXPECT_NEAR(s->getVarianceReduction(Y), vr, 1e-5 * (1 + var));
            for (int t = 0; t < nT; ++t) {
                double pv = 0, lo = o.pt[(size_t)t], hi = lo;
                for (int y = 0; y < ny; ++y) {
                    if (Py[(size_t)y] <= 0) continue;
                    const double c = J[(size_t)t][(size_t)y] / Py[(size_t)y];
                    pv += Py[(size_t)y] * (c - o.pt[(size_t)t]) * (c - o.pt[(size_t)t]);
                    lo = std::min(lo, c);
                    hi = std::max(hi, c);
                }
                double gv = 0, gmin = 0, gmax = 0, cur = 0;
                s->getBeliefChange(Y, t, &gv, &gmin, &gmax, &cur);
                EXPECT_NEAR(gv, pv, 1e-5);
                EXPECT_NEAR(gmin, lo, 1e-5);
                EXPECT_NEAR(gmax, hi, 1e-5);
                EXPECT_NEAR(cur, o.pt[(size_t)t], 1e-5);
            }
            // The expected real value given each state of Y.
            for (int y = 0; y < ny; ++y) {
                if (Py[(size_t)y] > 1e-9) {
                    EXPECT_NEAR(s->realGiven[i][(size_t)y], given[(size_t)y], 1e-4 * (1 + std::fabs(given[(size_t)y])));
                }
            }
            double rmin = 0, rmax = 0;
            s->getRealChange(Y, nullptr, &rmin, &rmax, nullptr);
            EXPECT_LE(rmin, rmax);
        }
        nonzero += s->getMutualInfo(rn.nodes[(target + 1) % n]) > 1e-4;
        s.reset();
        // The findings are those entered, and no more.
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(rn.nodes[i]->finding.state, found[i] >= 0 ? found[i] : UNDEF_STATE);
    }
    EXPECT_GT(nonzero, 5);   // the nets are not all made of independent nodes
}

// ---- Through the interface ------------------------------------------------------------------

// A uniform; B = A with probability 0.9; C unlinked (d-separated from A);
// made through the exported functions, so the net is the host's.
class SensvApiTest : public StartedLibraryTest {
protected:
    net_bn* n = nullptr;
    node_bn *A = nullptr, *B = nullptr, *C = nullptr, *K = nullptr;
    nodelist_bn* list = nullptr;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        n = NewNet_bn("Sv", env);
        A = NewNode_bn("A", 2, n);
        B = NewNode_bn("B", 2, n);
        C = NewNode_bn("C", 3, n);
        K = NewNode_bn("K", 0, n);
        SetNodeKind_bn(K, CONSTANT_NODE);
        AddLink_bn(A, B);
        const float pa[] = {0.5f, 0.5f};
        SetNodeProbs_bn(A, nullptr, pa);
        const int s0[] = {0}, s1[] = {1};
        const float b0[] = {0.9f, 0.1f}, b1[] = {0.1f, 0.9f};
        SetNodeProbs_bn(B, s0, b0);
        SetNodeProbs_bn(B, s1, b1);
        const float pc[] = {0.2f, 0.3f, 0.5f};
        SetNodeProbs_bn(C, nullptr, pc);
        CompileNet_bn(n);
        list = NewNodeList2_bn(2, n);
        SetNthNode_bn(list, 0, B);
        SetNthNode_bn(list, 1, C);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    void TearDown() override {
        DeleteNodeList_bn(list);
        if (n) DeleteNet_bn(n);
        StartedLibraryTest::TearDown();
    }
};

TEST_F(SensvApiTest, MutualInformationOfTheNoisyCopy) {
    sensv_bn* s = NewSensvToFinding_bn(A, list, ALL_SENSV & ~REAL_SENSV);
    ASSERT_NE(s, nullptr) << LastErrorMesg();
    EXPECT_NEAR(GetMutualInfo_bn(s, B), 0.531004, 1e-6);
    EXPECT_NEAR(GetMutualInfo_bn(s, A), 1.0, 1e-7);   // the entropy
    EXPECT_EQ(GetMutualInfo_bn(s, C), 0.0);
    EXPECT_TRUE(s->isIndep(C));
    EXPECT_FALSE(s->isIndep(B));
    EXPECT_EQ(s->getVarianceOfBeliefs(C), 0.0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(s->SRatioMatrix(C)[k], 1.0);
    // P(B=0 | A=0) / P(B=0) = 0.9 / 0.5.
    EXPECT_NEAR(s->SRatioMatrix(B)[0], 1.8, 1e-6);
    FileStr html;
    ReportSensitivityTableHtml(html, nullptr, A, List({B}), *s, "MutualInfo%", true, false, 1, nullptr);
    EXPECT_NE(Text(html).find("<td>53.1</td>"), std::string::npos) << Text(html);
    // With a finding on A: ratios 1, nothing left to learn.
    EnterFinding_bn(A, 0);
    EXPECT_EQ(GetMutualInfo_bn(s, B), 0.0);
    EXPECT_EQ(s->getVarianceOfBeliefs(B), 0.0);
    const double* r = s->SRatioMatrix(B);
    EXPECT_EQ(r[0], 1.0);   // column t = 0 (P = 1)
    EXPECT_EQ(r[2], 1.0);
    EXPECT_EQ(r[1], UndefDbl_hv);   // column t = 1 (P = 0)
    EXPECT_EQ(GetNodeFinding_bn(A), 0);
    DeleteSensvToFinding_bn(s);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

TEST_F(SensvApiTest, RefusalsName) {
    // A node of another net.
    net_bn* other = NewNet_bn("Other", env);
    node_bn* X = NewNode_bn("X", 2, other);
    EXPECT_EQ(NewSensvToFinding_bn(X, list, ENTROPY_SENSV), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5601);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Also when only a later node is of the other net.
    nodelist_bn* mixed = NewNodeList2_bn(2, n);
    SetNthNode_bn(mixed, 0, B);
    mixed->nodes[1] = X;   // the list functions refuse it; a host below level 3 is not stopped
    SetAPICheckLevel_hv(2);
    EXPECT_EQ(NewSensvToFinding_bn(A, mixed, ENTROPY_SENSV), nullptr);
    SetAPICheckLevel_hv(3);
    EXPECT_EQ(LastErrorNumber(), -5601);
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNodeList_bn(mixed);
    // Queried about nodes outside the list.
    sensv_bn* s = NewSensvToFinding_bn(A, list, ENTROPY_SENSV);
    ASSERT_NE(s, nullptr);
    node_bn* D = NewNode_bn("D", 2, n);
    SetNodeProbs_bn(D, nullptr, std::vector<float>{0.5f, 0.5f}.data());
    EXPECT_EQ(GetMutualInfo_bn(s, D), -1.0);
    EXPECT_EQ(LastErrorNumber(), -2516);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GetMutualInfo_bn(s, K), -1.0);
    EXPECT_EQ(LastErrorNumber(), -2376);
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteSensvToFinding_bn(s);
    // A decision net.
    NewNode_bn("Dc", 2, other);
    SetNodeKind_bn(GetNodeNamed_bn("Dc", other), DECISION_NODE);
    nodelist_bn* ol = NewNodeList2_bn(0, other);
    EXPECT_EQ(NewSensvToFinding_bn(X, ol, ENTROPY_SENSV), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2362);
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNodeList_bn(ol);
    DeleteNet_bn(other);
    // The null and stale handles.
    EXPECT_EQ(GetMutualInfo_bn(nullptr, B), -1.0);
    EXPECT_EQ(LastErrorNumber(), -5155);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GetMutualInfo_bn(s, B), -1.0);   // deleted above: known gone without reading it
    EXPECT_EQ(LastErrorNumber(), -5156);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// Each measure not asked for is refused under its own number.
TEST_F(SensvApiTest, MeasuresNotAskedForAreRefused) {
    struct Case {
        int flags;
        int number;
        std::function<void(Sensv1_bn&)> ask;
    };
    Bnode_bn* b = B;
    const std::vector<Case> cases = {
        {BELIEF_SENSV, -2517, [&](Sensv1_bn& s) { s.getVarianceReduction(b); }},
        {REAL_SENSV, -2518, [&](Sensv1_bn& s) { s.getVarianceReduction(b); }},
        {BELIEF_SENSV, -2519, [&](Sensv1_bn& s) { s.getVarianceRealCur(); }},
        {BELIEF_SENSV, -2520, [&](Sensv1_bn& s) { s.getMutualInfo(b); }},
        {BELIEF_SENSV, -2521, [&](Sensv1_bn& s) { s.getVarianceOfBeliefs(b); }},
        {BELIEF_SENSV, -2522, [&](Sensv1_bn& s) { s.SRatioMatrix(b); }},
        {ENTROPY_SENSV, -2523, [&](Sensv1_bn& s) { s.getBeliefChange(b, 0, nullptr, nullptr, nullptr, nullptr); }},
        {BELIEF_SENSV, -2524, [&](Sensv1_bn& s) { double v; s.getBeliefChange(b, 0, &v, nullptr, nullptr, nullptr); }},
        {BELIEF_SENSV, -2525, [&](Sensv1_bn& s) { double v; s.getBeliefChange(b, 0, nullptr, &v, nullptr, nullptr); }},
        {BELIEF_SENSV, -2526, [&](Sensv1_bn& s) { s.getRealChange(b, nullptr, nullptr, nullptr, nullptr); }},
        {REAL_SENSV, -2527, [&](Sensv1_bn& s) { double v; s.getRealChange(b, &v, nullptr, nullptr, nullptr); }},
        {REAL_SENSV, -2528, [&](Sensv1_bn& s) { double v; s.getRealChange(b, nullptr, nullptr, &v, nullptr); }},
    };
    const double lv[] = {1, 2};
    SetNodeLevels_bn(A, 2, lv);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        std::unique_ptr<Sensv1_bn> s(NewSensv(A, List({B, C}), c.flags, nullptr));
        rept_hv* r = ThrownReport([&] { c.ask(*s); });
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, c.number);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

TEST_F(SensvApiTest, TwoQueriesComputeOnceAndAFindingElsewhereRecomputes) {
    std::unique_ptr<Sensv1_bn> s(NewSensv(A, List({B, C}), ALL_SENSV & ~REAL_SENSV, nullptr));
    const double first = s->getMutualInfo(B);
    const int64_t tick = n->changeTick;
    EXPECT_EQ(s->calcTick, tick);
    EXPECT_EQ(s->getMutualInfo(B), first);
    EXPECT_EQ(s->getVarianceOfBeliefs(C), 0.0);
    EXPECT_EQ(n->changeTick, tick);   // no finding went in and out again
    EnterFinding_bn(C, 1);
    EXPECT_EQ(s->getMutualInfo(B), first);
    EXPECT_NE(n->changeTick, tick);
    EXPECT_EQ(s->calcTick, n->changeTick);
    EnterFinding_bn(B, 1);
    EXPECT_EQ(s->getMutualInfo(B), 0.0);
}

// What the computation leaves: the findings, automatic updating, the MPE
// mode and the undo and redo lists as they were, after success and after
// a failure part-way (findings that contradict each other).
TEST_F(SensvApiTest, TheNetIsLeftAsItWasAlsoAfterAFailure) {
    SetNetNumUndos_bn(n, 50, 0, nullptr);
    EnterFinding_bn(C, 2);
    const float pc[] = {0.25f, 0.25f, 0.5f};
    SetNodeProbs_bn(C, nullptr, pc);
    UndoNetLastOper_bn(n, -1);   // one record to redo
    ASSERT_EQ(GetNodeFinding_bn(C), 2);
    ASSERT_GE(n->undoer.redos.num(), 1);
    const float likeliA[] = {0.3f, 0.6f};
    EnterNodeLikelihood_bn(A, likeliA);
    n->mpeMode = true;
    auto snapshot = [&] {
        return std::make_tuple(n->undoer.undos.num(), n->undoer.redos.num(), n->autoupdate, n->mpeMode,
                               GetNodeFinding_bn(C), A->finding.hasLikeli() ? A->finding.likeli[1] : -1.0f);
    };
    const auto before = snapshot();
    {
        std::unique_ptr<Sensv1_bn> s(NewSensv(A, List({B, C}), ALL_SENSV & ~REAL_SENSV, nullptr));
        EXPECT_GT(s->getMutualInfo(B), 0.0);
        EXPECT_EQ(snapshot(), before);
    }
    // B = A with probability 0.9 as a deterministic copy makes B's finding
    // impossible with A's likelihood of 0 on that side.
    const float onlyA0[] = {1.0f, 0.0f};
    EnterNodeLikelihood_bn(A, onlyA0);
    const int s0[] = {0}, s1[] = {1};
    const float b0[] = {1.0f, 0.0f}, b1[] = {0.0f, 1.0f};
    SetNodeProbs_bn(B, s0, b0);
    SetNodeProbs_bn(B, s1, b1);
    EnterFinding_bn(B, 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const auto before2 = snapshot();
    std::unique_ptr<Sensv1_bn> s(NewSensv(A, List({C}), ENTROPY_SENSV, nullptr));
    rept_hv* r = ThrownReport([&] { s->getMutualInfo(C); });
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isInCategory(INCONSIS_FINDINGS_COND)) << r->number;
    EXPECT_EQ(snapshot(), before2);
    EXPECT_EQ(GetNodeFinding_bn(B), 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    n->mpeMode = false;
}

// Once its target or a listed node is deleted, the object refuses instead
// of reading it; deleting the object after its net is safe.
TEST_F(SensvApiTest, DeletedNodesAreNeverRead) {
    sensv_bn* s = NewSensvToFinding_bn(A, list, ENTROPY_SENSV);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(GetMutualInfo_bn(s, B), 0.5);
    DeleteNode_bn(C);
    EXPECT_EQ(GetMutualInfo_bn(s, B), -1.0);
    EXPECT_EQ(LastErrorNumber(), -5879);
    ClearErrors_ihv(*env, XXX_ERR, false);
    nodelist_bn* empty = NewNodeList2_bn(0, n);
    sensv_bn* s2 = NewSensvToFinding_bn(B, empty, ENTROPY_SENSV);
    DeleteNodeList_bn(empty);
    ASSERT_NE(s2, nullptr);
    DeleteNet_bn(n);
    n = nullptr;
    rept_hv* r = ThrownReport([&] { s2->getMutualInfo(s2->target); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5879);
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteSensvToFinding_bn(s);
    DeleteSensvToFinding_bn(s2);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

// A node taken out by undoing its addition is known gone too.
TEST_F(SensvApiTest, NodeRemovedByUndoIsKnownGone) {
    SetNetNumUndos_bn(n, 50, 0, nullptr);
    node_bn* E = NewNode_bn("E", 2, n);
    std::unique_ptr<Sensv1_bn> s(NewSensv(A, List({B, E}), ENTROPY_SENSV, nullptr));
    UndoNetLastOper_bn(n, -1);
    rept_hv* r = ThrownReport([&] { s->getMutualInfo(B); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5879);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// The one-number helpers clear their failures and answer undefined.
TEST_F(SensvApiTest, OneNumberHelpers) {
    EXPECT_NEAR(CalcMutualInfo(A, B, false, nullptr), 0.531004, 1e-6);
    EXPECT_NEAR(CalcMutualInfo(A, B, true, nullptr), 0.531004, 1e-6);   // entropy 1
    EXPECT_EQ(CalcVarianceReal(A, B, false, nullptr), UndefDbl_hv);   // no levels: -2331, cleared
    EXPECT_EQ(LastErrorNumber(), 0);
    const double lv[] = {0, 10};
    SetNodeLevels_bn(A, 2, lv);
    // Var(A) = 25; E[A | B] = 1 or 9, so the reduction is 16.
    EXPECT_NEAR(CalcVarianceReal(A, B, false, nullptr), 16.0, 1e-4);
    EXPECT_NEAR(CalcVarianceReal(A, B, true, nullptr), 16.0 / 25.0, 1e-6);
    sensv_bn* s = NewSensvToFinding_bn(A, list, REAL_SENSV | VARIANCE_SENSV);
    ASSERT_NE(s, nullptr) << LastErrorMesg();
    EXPECT_NEAR(GetVarianceOfReal_bn(s, B), 16.0, 1e-4);
    EXPECT_NEAR(GetVarianceOfReal_bn(s, A), 25.0, 1e-4);
    EXPECT_EQ(GetVarianceOfReal_bn(s, C), 0.0);
    DeleteSensvToFinding_bn(s);
}

// An uncompiled net, with the user choosing sampling at the console: the
// measures come from the sampler's pair counts, within sampling error, and
// the net stays uncompiled.
TEST_F(SensvApiTest, SampledWhenTheUserChoosesSampling) {
    UncompileNet_bn(n);
    char answer[] = "2\n";
    FILE* in = fmemopen(answer, 2, "r");
    ScreenOn();
    SetQuestionInput_hv(in);
    StartOutput();
    std::unique_ptr<Sensv1_bn> s(NewSensv(A, List({B, C}), ENTROPY_SENSV | NODEVAR_SENSV, nullptr));
    const double mi = s->getMutualInfo(B);
    Output();
    SetQuestionInput_hv(nullptr);
    fclose(in);
    EXPECT_TRUE(s->useSampling);
    EXPECT_NEAR(mi, 0.531004, 0.03);
    EXPECT_EQ(s->getMutualInfo(C), 0.0);   // d-separated
    EXPECT_EQ(n->junc_step, JS_NONE);
    ASSERT_NE(n->sampler, nullptr);
    EXPECT_EQ(n->sampler->numSamples, 10000);
}

}  // namespace
