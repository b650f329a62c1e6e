// The net tester: refusals, scores worked out by hand on small case files,
// frequencies, ties, infinite losses, real-value errors, findings put back,
// the bin tables against a plain scan, and the binary scores (ROC, Gini,
// area) against a count of rightly ranked case pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cases/caseset.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/library_fixture.h"
#include "testing/nettest.h"
#include "testing/testreport.h"
#include "learning/learncontrol.h"
#include <unistd.h>
#include "textio/stream.h"

namespace {

// X (4 states, uniform) -> T (2 states) and X -> C (continuous, cut at 0,
// 10, 20).  T's beliefs by X: x0 (0.8, 0.2), x1 (0.5, 0.5), x2 (1, 0),
// x3 (0, 1); C's: x0 all in [0,10), x1 even, x2 and x3 all in [10,20].
class NetTesterTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    node_bn *X = nullptr, *T = nullptr, *C = nullptr;
    std::vector<stream_hv*> streams;
    std::vector<caseset_cs*> casesets;
    std::vector<tester_bn*> testers;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        net = NewNet_bn("Tst", env);
        X = NewNode_bn("X", 4, net);
        SetNodeStateNames_bn(X, "x0,x1,x2,x3");
        T = NewNode_bn("T", 2, net);
        SetNodeStateNames_bn(T, "t0,t1");
        C = NewNode_bn("C", 0, net);
        const double cuts[3] = {0, 10, 20};
        SetNodeLevels_bn(C, 2, cuts);
        AddLink_bn(X, T);
        AddLink_bn(X, C);
        const float px[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        SetNodeProbs_bn(X, nullptr, px);
        const float pt[4][2] = {{0.8f, 0.2f}, {0.5f, 0.5f}, {1, 0}, {0, 1}};
        const float pc[4][2] = {{1, 0}, {0.5f, 0.5f}, {0, 1}, {0, 1}};
        for (int x = 0; x < 4; ++x) {
            SetNodeProbs_bn(T, &x, pt[x]);
            SetNodeProbs_bn(C, &x, pc[x]);
        }
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    void TearDown() override {
        for (tester_bn* t : testers) DeleteNetTester_bn(t);
        for (caseset_cs* c : casesets) DeleteCaseset_cs(c);
        for (stream_hv* s : streams) DeleteStream_hv(s);
        if (net) DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
    nodelist_bn* Nodes(std::initializer_list<node_bn*> nodes) {
        nodelist_bn* list = NewNodeList2_bn(0, net);
        for (node_bn* nd : nodes) AddNodeToList_bn(nd, list, -10);
        return list;
    }
    tester_bn* NewTester(std::initializer_list<node_bn*> nodes, int tests = -1) {
        nodelist_bn* list = Nodes(nodes);
        tester_bn* t = NewNetTester_bn(list, nullptr, tests);
        DeleteNodeList_bn(list);
        if (t) testers.push_back(t);
        return t;
    }
    caseset_cs* Cases(const std::string& text) {
        stream_hv* s = NewMemoryStream_hv("cases.cas", env, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        streams.push_back(s);
        caseset_cs* cs = NewCaseset_cs(nullptr, env);
        AddFileToCaseset_cs(cs, s, 1.0, nullptr);
        casesets.push_back(cs);
        return cs;
    }
    // A tester of T and C over the text.
    tester_bn* Run(const std::string& text) {
        tester_bn* t = NewTester({T, C});
        TestWithCaseset_bn(t, Cases(text));
        return t;
    }
    static const cumul& Rec(tester_bn* t, int i) { return t->cums[(size_t)i]; }
    int TakeError() {
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
};

TEST_F(NetTesterTest, ScoresOfOneCaseByHand) {
    tester_bn* t = Run("X T\nx0 t0\n");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_NEAR(GetTestLogLoss_bn(t, T), 0.2231436, 1e-6);
    EXPECT_NEAR(GetTestQuadraticLoss_bn(t, T), 0.08, 1e-6);
    EXPECT_NEAR(Rec(t, 0).spherical, 0.9701425, 1e-6);
    EXPECT_EQ(GetTestErrorRate_bn(t, T), 0);
    EXPECT_EQ(GetTestConfusion_bn(t, T, 0, 0), 1);
    EXPECT_EQ(GetTestConfusion_bn(t, T, 1, 0), 0);
}

TEST_F(NetTesterTest, FrequenciesWeighEverySum) {
    // NumCases 3 counts three times wherever one case counts once.
    tester_bn* once = Run("X T\nx0 t1\n");
    tester_bn* thrice = Run("NumCases X T\n3 x0 t1\n");
    const cumul &a = Rec(once, 0), &b = Rec(thrice, 0);
    EXPECT_EQ(b.total, 3 * a.total);
    EXPECT_EQ(b.errors, 3 * a.errors);
    EXPECT_NEAR(b.logloss, 3 * a.logloss, 1e-9);
    EXPECT_NEAR(b.quadloss, 3 * a.quadloss, 1e-9);
    EXPECT_NEAR(b.spherical, 3 * a.spherical, 1e-9);
    for (size_t i = 0; i < a.hits.size(); ++i) {
        EXPECT_EQ(b.hits[i], 3 * a.hits[i]);
        EXPECT_EQ(b.totals[i], 3 * a.totals[i]);
    }
    EXPECT_EQ(GetTestConfusion_bn(thrice, T, 0, 1), 3);
    EXPECT_NEAR(GetTestLogLoss_bn(thrice, T), -std::log(0.2), 1e-6);
    // Two rows of weights 2 and 1, only the first mispredicted.
    tester_bn* t = Run("NumCases X T\n2 x0 t1\n1 x0 t0\n");
    EXPECT_NEAR(GetTestErrorRate_bn(t, T), 2.0 / 3, 1e-12);
}

// A row the reader refuses (a malformed interval, a wrong number of
// fields) fails the test of that file, and the tester keeps the sums it
// had: the good rows before the bad one are not scored either.
TEST_F(NetTesterTest, ARefusedRowScoresNothingOfItsFile) {
    tester_bn* t = Run("X T\nx0 t1\n");
    ASSERT_EQ(TakeError(), 0);
    const cumul before = Rec(t, 0);
    for (const char* bad : {"X T\nx0 t0\nx1 [t1,t0]\n", "X T\nx0 t0\nx1 {t0 -1}\n", "X T\nx0 t0\nx1\n"}) {
        SCOPED_TRACE(bad);
        TestWithCaseset_bn(t, Cases(bad));
        EXPECT_NE(TakeError(), 0);
        EXPECT_EQ(Rec(t, 0).total, before.total);
        EXPECT_EQ(Rec(t, 0).errors, before.errors);
        EXPECT_EQ(Rec(t, 0).confusion, before.confusion);
        EXPECT_EQ(GetTestErrorRate_bn(t, T), 1);
    }
}

// A fault thrown while the rows are read (here a NUL byte, in memory and on
// disk) fails the test of that file, and the tester keeps the sums it had:
// the rows read before it were kept, beside the error.
TEST_F(NetTesterTest, AFaultThrownWhileReadingScoresNothingOfItsFile) {
    tester_bn* t = Run("X T\nx0 t1\n");
    ASSERT_EQ(TakeError(), 0);
    const cumul before = Rec(t, 0);
    std::string bad = "X T\n";
    for (int i = 0; i < 10; ++i) bad += "x0 t0\n";
    bad += std::string("x1 t1\0\n", 7);
    char tmpl[] = "/tmp/jovira_nultest_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/bad.cas";
    WriteWholeFile(path, bad);
    for (bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "on disk" : "in memory");
        caseset_cs* cs = onDisk ? nullptr : Cases(bad);
        stream_hv* file = nullptr;
        if (onDisk) {
            file = NewFileStream_hv(path.c_str(), env, nullptr);
            cs = NewCaseset_cs(nullptr, env);
            AddFileToCaseset_cs(cs, file, 1.0, nullptr);
        }
        TestWithCaseset_bn(t, cs);
        EXPECT_EQ(TakeError(), -3906);
        EXPECT_EQ(Rec(t, 0).total, before.total);
        EXPECT_EQ(Rec(t, 0).errors, before.errors);
        EXPECT_EQ(Rec(t, 0).confusion, before.confusion);
        EXPECT_EQ(GetTestErrorRate_bn(t, T), 1);
        if (onDisk) {
            DeleteCaseset_cs(cs);
            DeleteStream_hv(file);
        }
    }
    std::remove(path.c_str());
    rmdir(tmpl);
}

TEST_F(NetTesterTest, TiesPredictTheLowestState) {
    tester_bn* t = Run("X T\nx1 t1\n");
    EXPECT_EQ(GetTestConfusion_bn(t, T, 0, 1), 1);
    EXPECT_EQ(GetTestErrorRate_bn(t, T), 1);
}

TEST_F(NetTesterTest, BeliefZeroInTheActualStateMakesLogLossInfiniteForGood) {
    tester_bn* t = Run("X T\nx2 t1\nx0 t0\nx3 t1\n");
    EXPECT_EQ(GetTestLogLoss_bn(t, T), InfinityDbl_hv);
    EXPECT_EQ(LastErrorNumber(), 0);
    // quadratic: (1 - 0 + 1) + 0.08 + (1 - 2 + 1)
    EXPECT_NEAR(GetTestQuadraticLoss_bn(t, T), 2.08 / 3, 1e-6);
}

TEST_F(NetTesterTest, TestingTwiceDoublesEverySum) {
    const std::string text = "X T C\nx0 t0 3\nx1 t1 12\nx2 t0 0\nx3 t1 *\n";
    tester_bn* once = Run(text);
    tester_bn* twice = Run(text);
    TestWithCaseset_bn(twice, Cases(text));
    for (int i = 0; i < 2; ++i) {
        const cumul &a = Rec(once, i), &b = Rec(twice, i);
        for (size_t k = 0; k < a.confusion.size(); ++k) EXPECT_EQ(b.confusion[k], 2 * a.confusion[k]);
        for (size_t k = 0; k < a.hits.size(); ++k) {
            EXPECT_EQ(b.hits[k], 2 * a.hits[k]);
            EXPECT_EQ(b.totals[k], 2 * a.totals[k]);
        }
        EXPECT_EQ(b.total, 2 * a.total);
        EXPECT_EQ(b.errors, 2 * a.errors);
        EXPECT_NEAR(b.quadloss, 2 * a.quadloss, 1e-9);
        EXPECT_NEAR(b.spherical, 2 * a.spherical, 1e-9);
        EXPECT_EQ(b.realWeight, 2 * a.realWeight);
        EXPECT_NEAR(b.absErr, 2 * a.absErr, 1e-9);
        EXPECT_NEAR(b.sqErr, 2 * a.sqErr, 1e-9);
        EXPECT_EQ(b.maxAbsErr, a.maxAbsErr);
    }
}

TEST_F(NetTesterTest, RealValueErrorsByHand) {
    // C's expectation: x0 -> 5 (sd 0), x1 -> 10 (sd 5).
    tester_bn* t = Run("X C\nx0 7\nx1 16\nx1 10\n");
    const cumul& c = Rec(t, 1);
    EXPECT_EQ(c.realWeight, 3);
    EXPECT_NEAR(GetTestRealError_bn(t, C), (2 + 6 + 0) / 3.0, 1e-5);
    EXPECT_NEAR(GetTestRMSError_bn(t, C), std::sqrt((4 + 36 + 0) / 3.0), 1e-5);
    EXPECT_NEAR(GetTestRelativeError_bn(t, C), (2 / 7.0 + 6 / 16.0) / 3, 1e-5);
    EXPECT_EQ(c.maxAbsErr, 6);
    EXPECT_NEAR(c.maxRelErr, 6 / 16.0, 1e-6);
    // An actual 0 missed makes the relative error infinite.
    tester_bn* z = Run("X C\nx1 0\nx0 3\n");
    EXPECT_EQ(GetTestRelativeError_bn(z, C), InfinityDbl_hv);
    EXPECT_EQ(Rec(z, 1).maxRelErr, INFINITY);
    // A discrete node has no real-value cases: undefined, with its error.
    EXPECT_EQ(GetTestRealError_bn(z, T), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5954);
}

TEST_F(NetTesterTest, Refusals) {
    EXPECT_EQ(NewTester({T}, 0), nullptr);
    EXPECT_EQ(TakeError(), -5581);
    node_bn* U = NewNode_bn("U", 0, net);   // continuous, not discretized
    EXPECT_EQ(NewTester({U}), nullptr);
    EXPECT_EQ(TakeError(), -2843);
    tester_bn* t = Run("X T\nx0 t0\n");
    EXPECT_EQ(GetTestConfusion_bn(t, T, 2, 0), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5106);
    EXPECT_EQ(GetTestErrorRate_bn(t, X), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5583);
    DeleteNetTester_bn(nullptr);
    EXPECT_EQ(LastReportNumber(), 0);
    // No case scored yet: undefined rather than 0/0.
    tester_bn* fresh = NewTester({T});
    EXPECT_EQ(GetTestErrorRate_bn(fresh, T), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5952);
}

// A deleted tester, or another object passed as one, is refused by every
// tester function without its memory being read (the sanitizer would see a
// read of freed memory), and deleting it again frees nothing twice.
TEST_F(NetTesterTest, DeletedAndWrongKindTestersAreRefused) {
    caseset_cs* cases = Cases("X T\nx0 t0\n");
    nodelist_bn* list = Nodes({T});
    tester_bn* gone = NewNetTester_bn(list, nullptr, -1);
    DeleteNodeList_bn(list);
    ASSERT_NE(gone, nullptr);
    DeleteNetTester_bn(gone);
    ASSERT_EQ(LastReportNumber(), 0);
    for (tester_bn* bad : {gone, (tester_bn*)(void*)net}) {
        SCOPED_TRACE(bad == gone ? "deleted" : "a net");
        EXPECT_EQ(GetTestErrorRate_bn(bad, T), UndefDbl_hv);
        EXPECT_EQ(TakeError(), -5154);
        EXPECT_EQ(GetTestConfusion_bn(bad, T, 0, 0), UndefDbl_hv);
        EXPECT_EQ(TakeError(), -5154);
        int points = 7;
        const double* xs = nullptr;
        EXPECT_EQ(GetTestBinaryScore_bn(bad, "AUROC", T, 0, &points, &xs, -1), nullptr);
        EXPECT_EQ(TakeError(), -5154);
        TestWithCaseset_bn(bad, cases);
        EXPECT_EQ(TakeError(), -5154);
        DeleteNetTester_bn(bad);
        EXPECT_EQ(TakeError(), -5154);
    }
    // A new tester at another address still works.
    tester_bn* t = Run("X T\nx0 t0\n");
    EXPECT_EQ(GetTestErrorRate_bn(t, T), 0);
    EXPECT_EQ(TakeError(), 0);
}

// A tester outlives what it tests: after its net, or a node it tests or
// withholds, was deleted (freed, or kept for undo), every tester function
// but the deletion refuses it (-5913) without reading the node; the deletion
// still frees it.
TEST_F(NetTesterTest, ATesterWhoseNetOrNodesWereDeletedIsRefused) {
    enum Gone { WHOLE_NET, TESTED_NODE_FREED, TESTED_NODE_KEPT, WITHHELD_NODE };
    for (Gone gone : {WHOLE_NET, TESTED_NODE_FREED, TESTED_NODE_KEPT, WITHHELD_NODE}) {
        SCOPED_TRACE((int)gone);
        net_bn* other = CopyNet_bn(net, "Other", env, nullptr);
        SetNetNumUndos_bn(other, gone == TESTED_NODE_KEPT ? 10 : 0, -1, nullptr);
        CompileNet_bn(other);
        node_bn* t = GetNode_bn(other, "T");
        node_bn* x = GetNode_bn(other, "X");
        nodelist_bn* tested = NewNodeList2_bn(0, other);
        AddNodeToList_bn(t, tested, -10);
        AddNodeToList_bn(GetNode_bn(other, "C"), tested, -10);
        nodelist_bn* withheld = NewNodeList2_bn(0, other);
        AddNodeToList_bn(x, withheld, -10);
        tester_bn* tester = NewNetTester_bn(tested, withheld, -1);
        DeleteNodeList_bn(tested);
        DeleteNodeList_bn(withheld);
        ASSERT_NE(tester, nullptr);
        caseset_cs* cases = Cases("X T C\nx0 t0 5\nx2 t0 15\n");
        node_bn* score = GetNode_bn(other, "C");   // a node the scores are asked of, still live
        if (gone == WHOLE_NET) {
            DeleteNet_bn(other);
            score = T;   // of another net, but live
        } else {
            DeleteNode_bn(gone == WITHHELD_NODE ? x : t);
        }
        ASSERT_EQ(TakeError(), 0);
        TestWithCaseset_bn(tester, cases);
        EXPECT_EQ(TakeError(), -5913);
        const std::vector<std::pair<const char*, double (*)(tester_bn*, node_bn*)>> scores = {
            {"error rate", GetTestErrorRate_bn},       {"log loss", GetTestLogLoss_bn},
            {"quadratic loss", GetTestQuadraticLoss_bn}, {"real error", GetTestRealError_bn},
            {"RMS error", GetTestRMSError_bn},         {"relative error", GetTestRelativeError_bn}};
        for (const auto& f : scores) {
            EXPECT_EQ(f.second(tester, score), UndefDbl_hv) << f.first;
            EXPECT_EQ(TakeError(), -5913) << f.first;
        }
        EXPECT_EQ(GetTestConfusion_bn(tester, score, 0, 0), UndefDbl_hv);
        EXPECT_EQ(TakeError(), -5913);
        int points = 7;
        const double* xs = nullptr;
        EXPECT_EQ(GetTestBinaryScore_bn(tester, "AUROC", score, 0, &points, &xs, -1), nullptr);
        EXPECT_EQ(TakeError(), -5913);
        DeleteNetTester_bn(tester);
        EXPECT_EQ(TakeError(), 0);
        if (gone == TESTED_NODE_KEPT) {
            // Undone, the node is back and a new tester over it works.
            UndoNetLastOper_bn(other, -1);
            EXPECT_EQ(GetNode_bn(other, "T"), t);
        }
        if (gone != WHOLE_NET) DeleteNet_bn(other);
        ASSERT_EQ(TakeError(), 0);
    }
}

TEST_F(NetTesterTest, ConstantAndDecisionNetsRefused) {
    node_bn* K = NewNode_bn("K", 2, net);
    SetNodeKind_bn(K, CONSTANT_NODE);
    EXPECT_EQ(NewTester({K}), nullptr);
    EXPECT_EQ(TakeError(), -2579);
    node_bn* D = NewNode_bn("D", 2, net);
    SetNodeKind_bn(D, DECISION_NODE);
    EXPECT_EQ(NewTester({T}), nullptr);
    EXPECT_EQ(TakeError(), -2363);
}

TEST_F(NetTesterTest, UncompiledNetReadsNoCase) {
    tester_bn* t = NewTester({T});
    UncompileNet_bn(net);
    TestWithCaseset_bn(t, Cases("X T\nx0 t0\n"));
    EXPECT_EQ(TakeError(), -2448);
    EXPECT_EQ(Rec(t, 0).total, 0);
}

TEST_F(NetTesterTest, FileWithoutNodesGivesNoticeAndNoSums) {
    tester_bn* t = NewTester({T});
    TestWithCaseset_bn(t, Cases("Q R\n1 2\n"));
    EXPECT_NE(LatestReport(NOTICE_ERR, -2844), nullptr);
    EXPECT_EQ(Rec(t, 0).total, 0);
}

TEST_F(NetTesterTest, FindingsRetractedForTheRunAndPutBack) {
    EnterFinding_bn(X, 1);
    EnterFinding_bn(T, 0);
    node_bn* W = NewNode_bn("W", 2, net);   // not in the file
    CompileNet_bn(net);
    EnterFinding_bn(W, 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    tester_bn* t = Run("X T\nx0 t0\n");
    EXPECT_NE(LatestReport(FALSE_ALERT_ERR, -2335), nullptr);
    EXPECT_NE(LatestReport(NOTICE_ERR, -2449), nullptr);
    // The case's X, not the retracted finding x1, gave the beliefs.
    EXPECT_NEAR(GetTestLogLoss_bn(t, T), 0.2231436, 1e-6);
    EXPECT_EQ(GetNodeFinding_bn(X), 1);
    EXPECT_EQ(GetNodeFinding_bn(T), 0);
    EXPECT_EQ(GetNodeFinding_bn(W), 1);
    const float* b = GetNodeBeliefs_bn(T);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b[0], 1.0f);
}

TEST_F(NetTesterTest, OneWarningPerFileNodeWithAFinding) {
    EnterFinding_bn(X, 1);
    EnterFinding_bn(T, 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    (void)Run("X T\nx0 t0\n");
    int count = 0;
    rept_hv* r = nullptr;
    while ((r = GetLatestError(FALSE_ALERT_ERR, CurEnv_hv, r, 0, NUM_DISPLAY_ERR, -2335))) ++count;
    EXPECT_EQ(count, 2);
}

TEST_F(NetTesterTest, InconsistentCasesAreReadNotUsed) {
    // x2 gives T belief 0 in t1: a finding T = t1 is withheld (T is a test
    // node), so instead make X and C clash through C's column for a tester of T only.
    tester_bn* t = NewTester({T});
    TestWithCaseset_bn(t, Cases("X C T\nx0 15 t0\nx0 5 t0\n"));
    EXPECT_EQ(Rec(t, 0).total, 1);
    EXPECT_NE(LatestReport(WARNING_ERR, -5953), nullptr);
}

// ---- Bins ----------------------------------------------------------------------

// The bin by the general rule, by a plain scan.
int ScanBin(double y, const double* e, int numEdges) {
    if (y == 0) return 0;
    if (y == 1) return numEdges - 2;
    int k = 1;
    for (int i = 1; i <= numEdges - 3; ++i)
        if (e[i] <= y) k = i;
    return k;
}

TEST(NetTestBins, LastBinsAndFixedEdges) {
    EnsureNetTestBreaks_hv();
    const double* mixed = MixedBreaks.load();
    const double* even = EvenBreaks.load();
    const double* extreme = ExtremeBreaks.load();
    ASSERT_EQ(MixedBreaksNum, 1084);
    EXPECT_EQ(TestBinOf(1.0f, mixed, MixedBreaksNum - 1), 1082);
    EXPECT_EQ(TestBinOf(1.0f, even, EVEN_BREAKS_NUM - 1), 1001);
    EXPECT_EQ(TestBinOf(1.0f, extreme, EXTREME_BREAKS_NUM - 1), 1400);
    EXPECT_EQ(TestBinOf(1.0f, DisplayBreaks, DISPLAY_BREAKS_NUM - 1), 33);
    EXPECT_EQ(TestBinOf(0.001f, mixed, MixedBreaksNum - 1), 83);
    for (const double* e : {mixed, even, extreme}) EXPECT_EQ(TestBinOf(0.0f, e, 10), 0);
    EXPECT_EQ(extreme[900], 0.5);
    EXPECT_NEAR(extreme[2], 5e-13, 1e-13);
    EXPECT_NEAR(1 - extreme[1399], 1.6e-5, 1e-6);
    EXPECT_EQ(TestBinOf(-0.1f, mixed, MixedBreaksNum - 1), -1);
    EXPECT_EQ(TestBinOf(NAN, mixed, MixedBreaksNum - 1), -1);
}

TEST(NetTestBins, FormulasAgreeWithAScanAtEveryEdge) {
    EnsureNetTestBreaks_hv();
    struct Table {
        const double* e;
        int n;
    } tables[] = {{MixedBreaks.load(), MixedBreaksNum},
                  {EvenBreaks.load(), EVEN_BREAKS_NUM},
                  {ExtremeBreaks.load(), EXTREME_BREAKS_NUM},
                  {DisplayBreaks, DISPLAY_BREAKS_NUM}};
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> uni(0, 1);
    for (const Table& t : tables) {
        std::vector<float> ys;
        for (int i = 0; i < t.n; ++i) {
            const float f = (float)t.e[i];
            ys.push_back(f);
            ys.push_back(std::nextafter(f, 0.0f));
            ys.push_back(std::nextafter(f, 2.0f));
        }
        for (int i = 0; i < 20000; ++i) ys.push_back(uni(gen));
        for (int i = 0; i < 2000; ++i) ys.push_back(std::pow(10.0f, -13 * uni(gen)));
        for (float y : ys) {
            if (!(y >= 0 && y <= 1)) continue;
            ASSERT_EQ(TestBinOf(y, t.e, t.n - 1), ScanBin(y, t.e, t.n)) << "y=" << y << " table of " << t.n;
        }
    }
}

// ---- Binary scores -----------------------------------------------------------------

TEST_F(NetTesterTest, PerfectPredictorGivesGiniOneAndAreaOne) {
    tester_bn* t = Run("X T\nx2 t0\nx3 t1\nx2 t0\nx3 t1\n");
    int n = -1;
    const double* pts = (const double*)1;
    const double* g = GetTestBinaryScore_bn(t, "Gini_score", T, 0, &n, &pts, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_DOUBLE_EQ(*g, 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(pts, nullptr);
    EXPECT_DOUBLE_EQ(*GetTestBinaryScore_bn(t, "AUROC", T, 0, nullptr, nullptr, 0), 1);
    EXPECT_DOUBLE_EQ(*GetTestBinaryScore_bn(t, "ROC_curve_dips", T, 0, nullptr, nullptr, 0), 0);
}

TEST_F(NetTesterTest, FewerThanTwoPointsGiveGiniMinusOne) {
    NetTest_bn fresh;
    EXPECT_EQ(fresh.calcGiniScore(nullptr), -1);
    EXPECT_EQ(*fresh.getBinaryTestScore("area_under_ROC"), 0);
}

TEST_F(NetTesterTest, ScoreNamesByPrefix) {
    tester_bn* t = Run("X T\nx0 t0\nx1 t1\nx0 t1\n");
    int n = 0;
    const double* pts = nullptr;
    const double* s = GetTestBinaryScore_bn(t, "sensitivityXYZ", T, 0, &n, &pts, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(n, 1);
    EXPECT_EQ(pts, t->binArrays[BA_CUTOFF].data());
    EXPECT_EQ(s[0], 1);       // cutoff 0: every case positive
    EXPECT_EQ(s[n - 1], 0);   // cutoff 1: none
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GetTestBinaryScore_bn(t, "Sensitivity", T, 0, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5715);
    EXPECT_EQ(LastErrorMesg(), "argument 'score' has an unrecognized value: 'Sensitivity'");
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A UTF-16 score name is taken as its ASCII text.
    const char16_t wide[] = u"\xFEFF" u"accuracy";
    std::string bytes = "\xFF\xFE";
    for (size_t i = 1; i < sizeof wide / 2; ++i) {
        bytes += (char)(wide[i] & 0xFF);
        bytes += (char)(wide[i] >> 8);
    }
    bytes += std::string(2, '\0');
    EXPECT_NE(GetTestBinaryScore_bn(t, bytes.c_str(), T, 0, nullptr, nullptr, 0), nullptr) << LastErrorMesg();
}

TEST_F(NetTesterTest, GranularityPointsAndRefusal) {
    tester_bn* t = Run("X T\nx0 t0\nx1 t1\nx2 t0\nx3 t1\nx0 t1\n");
    int n = 0;
    ASSERT_NE(GetTestBinaryScore_bn(t, "Pp even_those_on_plot", T, 0, &n, nullptr, 0), nullptr);
    EXPECT_EQ(n, MixedBreaksNum - 1 + 1);
    int dropped = 0;
    ASSERT_NE(GetTestBinaryScore_bn(t, "Pp", T, 0, &dropped, nullptr, 0), nullptr);
    EXPECT_LT(dropped, n);
    // -1 stands for max(4, 0.3 sqrt(W)): 4 here.
    int byDefault = 0, byFour = 0;
    std::vector<double> a, b;
    const double* v = GetTestBinaryScore_bn(t, "Np", T, 0, &byDefault, nullptr, -1);
    a.assign(v, v + byDefault);
    v = GetTestBinaryScore_bn(t, "Np", T, 0, &byFour, nullptr, 4);
    b.assign(v, v + byFour);
    EXPECT_EQ(a, b);
    n = 77;
    EXPECT_EQ(GetTestBinaryScore_bn(t, "Pp", T, 0, &n, nullptr, -2), nullptr);
    EXPECT_EQ(TakeError(), -5716);
    EXPECT_EQ(n, 77);
    SetAPICheckLevel_hv(1);
    EXPECT_EQ(GetTestBinaryScore_bn(t, "Pp", T, 0, &n, nullptr, -0.5), nullptr);
    EXPECT_EQ(TakeError(), -5716);
}

TEST_F(NetTesterTest, PositiveStateNeverActual) {
    tester_bn* t = Run("X T\nx0 t1\nx1 t1\nx3 t1\n");
    int n = 0;
    const double* s = GetTestBinaryScore_bn(t, "sensitivity", T, 0, &n, nullptr, 0);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < n; ++i) EXPECT_EQ(s[i], 1);
    const double* f = GetTestBinaryScore_bn(t, "false_negative_rate", T, 0, &n, nullptr, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(f[i], 0);
}

TEST_F(NetTesterTest, AreaEqualsShareOfPairsRankedRightly) {
    // Beliefs in t0 by X: 0.8, 0.5, 1, 0, each in a Mixed bin of its own.
    const double belief[4] = {0.8, 0.5, 1, 0};
    std::mt19937 gen(11);
    std::string text = "NumCases X T\n";
    struct Row {
        int x, t;
        double w;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 60; ++i) {
        Row r{(int)(gen() % 4), (int)(gen() % 2), (double)(1 + gen() % 3)};
        if (r.x == 2) r.t = 0;   // belief 1 in t0 leaves no room for t1
        if (r.x == 3) r.t = 1;
        rows.push_back(r);
        text += std::to_string((int)r.w) + " x" + std::to_string(r.x) + " t" + std::to_string(r.t) + "\n";
    }
    tester_bn* t = Run(text);
    ASSERT_EQ(Rec(t, 0).total, [&] {
        double w = 0;
        for (const Row& r : rows) w += r.w;
        return w;
    }());
    double right = 0, pairs = 0;
    for (const Row& p : rows)
        for (const Row& q : rows) {
            if (p.t != 0 || q.t != 1) continue;
            const double w = p.w * q.w;
            pairs += w;
            const double bp = belief[p.x], bq = belief[q.x];
            right += bp > bq ? w : bp == bq ? w / 2 : 0;
        }
    const double* area = GetTestBinaryScore_bn(t, "area_under_ROC even_those_on_plot", T, 0, nullptr, nullptr, 0);
    ASSERT_NE(area, nullptr);
    EXPECT_NEAR(*area, right / pairs, 1e-12);
    // Without the plotting flag the dropped points lie on straight runs, so
    // the area stays.
    EXPECT_NEAR(*GetTestBinaryScore_bn(t, "AUROC", T, 0, nullptr, nullptr, 0), right / pairs, 1e-12);
}

}  // namespace

// ---- The text test report ------------------------------------------------------------

namespace {

class TestReportTest : public NetTesterTest {
protected:
    node_bn* Z = nullptr;
    void SetUp() override {
        NetTesterTest::SetUp();
        if (HasFatalFailure()) return;
        Z = NewNode_bn("Z", 3, net);
        SetNodeStateNames_bn(Z, "za,zb,zc");
        AddLink_bn(X, Z);
        const float pz[4][3] = {{0.6f, 0.3f, 0.1f}, {0.2f, 0.3f, 0.5f}, {0.1f, 0.8f, 0.1f}, {0, 0, 1}};
        for (int x = 0; x < 4; ++x) SetNodeProbs_bn(Z, &x, pz[x]);
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ScreenOn();
    }
    std::string Report(std::initializer_list<node_bn*> nodes, const std::string& text, rept_hv** result = nullptr,
                       TestNetResults* results = nullptr) {
        stream_hv* s = NewMemoryStream_hv("report.cas", env, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        streams.push_back(s);
        BndList_bn list;
        for (node_bn* nd : nodes) list.add(nd);
        StartOutput();
        rept_hv* r = TestNet(list, *s, *net, false, results);
        if (result) *result = r;
        return Output();
    }
};

TEST_F(TestReportTest, TwoStateNodeReport) {
    TestNetResults results;
    const std::string out = Report({T}, "X T\nx0 t0\nx0 t1\nx2 t1\nx3 t1\n", nullptr, &results);
    EXPECT_NE(out.find("\nFor T:\n-----\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nConfusion:\n  ...Predicted..\n      t0      t1    Actual\n  ------  ------    ------\n"
                       "       1       0    t0\n       2       1    t1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nError rate = 50%\n"), std::string::npos) << out;
    // Columns of the surprise table start 18 apart after the label.
    EXPECT_NE(out.find("\n  t0           0.00 (0/1)       0.00 (0/1)      100.00 (1/1)      100.00 (1/1)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  Logarithmic loss = INFINITY\n"), std::string::npos) << out;
    // quadratic: 0.08, 1.28, 2, 0 over 4
    EXPECT_NE(out.find("  Quadratic loss   = 0.84\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nQuality of Test for state 't0':\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Sensitivity of Test:"), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + std::string(79, '-') + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Read 4 cases, and used 4 of them to test net.\n"), std::string::npos) << out;
    EXPECT_DOUBLE_EQ(results.errorRate, 0.5);
    EXPECT_EQ(results.logLoss, InfinityDbl_hv);
    EXPECT_EQ(results.realError, UndefDbl_hv);
}

TEST_F(TestReportTest, ThreeStateNodeReportAndTargetState) {
    std::string text = "X Z\n";
    for (int i = 0; i < 40; ++i) text += std::string(i % 4 == 0 ? "x0 za\n" : i % 4 == 1 ? "x1 zc\n" : i % 4 == 2 ? "x2 zb\n" : "x3 zc\n");
    std::string out = Report({Z}, text);
    EXPECT_NE(out.find("\nSensitivity of Test:\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Quality of Test"), std::string::npos) << out;
    EXPECT_NE(out.find("\nError rate = 0%\n"), std::string::npos) << out;
    SetNodeUserField_bn(Z, "target_state", "zc", 2, 0);
    out = Report({Z}, text);
    EXPECT_NE(out.find("\nQuality of Test for state 'zc':\n"), std::string::npos) << out;
    // A target naming no state: the warning, and for a two-state node the table of state 0.
    SetNodeUserField_bn(T, "target_state", "nope", 4, 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    out = Report({T}, "X T\nx0 t0\n");
    EXPECT_NE(LatestReport(WARNING_ERR, -3742), nullptr);
    EXPECT_NE(out.find("\nQuality of Test for state 't0':\n"), std::string::npos) << out;
}

TEST_F(TestReportTest, NoApplicableCasesAndConstantsOnly) {
    std::string out = Report({T}, "X\nx0\n");
    EXPECT_NE(out.find("\nFor T:\n-----\n\nNo applicable cases\n"), std::string::npos) << out;
    node_bn* K = NewNode_bn("K", 2, net);
    SetNodeKind_bn(K, CONSTANT_NODE);
    rept_hv* r = nullptr;
    out = Report({K}, "X T\nx0 t0\n", &r);
    EXPECT_EQ(r, NoReq_rept_hv);
    EXPECT_EQ(out, "");
}

TEST_F(TestReportTest, SensitivityNearOneShowsSevenDigits) {
    // Beliefs 0.99999 in t0 for x0; with x1 (0.5, 0.5) cases the cutoffs
    // give a sensitivity of 0.99999 ... or the rates at the bins; check the
    // printing rule through a record made by hand.
    NetTest_bn t;
    t.tag = NETTEST_TAG_bn;
    cumul c;
    c.numstates = 2;
    c.numbins = DISPLAY_BREAKS_NUM - 1;
    c.edges = DisplayBreaks;
    c.confusion.assign(4, 0);
    c.hits.assign(3 * (size_t)c.numbins, 0);
    c.totals.assign(3 * (size_t)c.numbins, 0);
    // 99999 positives with belief 1, one with belief 0; 100000 negatives with belief 0.
    c.hit(0, c.numbins - 1) = 99999;
    c.tot(0, c.numbins - 1) = 99999;
    c.hit(0, 0) = 1;
    c.tot(0, 0) = 100001;
    c.hit(1, 0) = 100000;
    c.tot(1, 0) = 100000;
    c.hit(1, c.numbins - 1) = 1;
    c.tot(1, c.numbins - 1) = 100000;
    c.total = 200000;
    ScreenOn();
    StartOutput();
    t.printBinaryTestScores(c, *T, 0);
    const std::string out = Output();
    EXPECT_NE(out.find("        99.999"), std::string::npos) << out;
    EXPECT_NE(out.find("        100.00"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST_F(TestReportTest, LargeMatrixTakesTheDefaultYes) {
    node_bn* big = NewNode_bn("Big", 41, net);
    AddLink_bn(X, big);
    CompileNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    env->userInputMode = 0;   // the question answers its default at once
    const std::string out = Report({big}, "X Big\nx0 #3\n");
    EXPECT_NE(out.find("\nConfusion:\n"), std::string::npos) << out.substr(0, 400);
    const size_t dots = out.find("  ....");
    ASSERT_NE(dots, std::string::npos);
    // 8 * 41 - 10 = 318 halved is 159, clamped to 80 on each side.
    EXPECT_EQ(out.substr(dots, 2 + 80 + 9 + 80), "  " + std::string(80, '.') + "Predicted" + std::string(80, '.'));
}

TEST_F(TestReportTest, TestNetAskSettlesItsFile) {
    LearnControl control;
    LearnWork work(control);
    BndList_bn nodes;
    nodes.add(T);
    control.testFileChoice = "[bogus]";
    rept_hv* r = ThrownReport([&] { TestNetAsk(nodes, *net, &work); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3559);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // No user input: the question can't be put, so no file is chosen.
    control.testFileChoice = "[ask]";
    env->userInputMode = 0;
    r = ThrownReport([&] { TestNetAsk(nodes, *net, &work); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3564);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A path: the results of the first test node go into the work record.
    char tmpl[] = "/tmp/jovira_testask_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/t.cas";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("X T\nx0 t0\nx1 t1\n", f);
    std::fclose(f);
    control.testFileChoice = path;
    StartOutput();
    r = ThrownReport([&] { TestNetAsk(nodes, *net, &work); });
    (void)Output();
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(work.testFileName, path);
    EXPECT_DOUBLE_EQ(work.errorRate, 0.5);
    EXPECT_NEAR(work.logLoss, (-std::log(0.8) - std::log(0.5)) / 2, 1e-6);
    EXPECT_EQ(work.realError, UndefDbl_hv);
    std::remove(path.c_str());
    rmdir(tmpl);
}

}  // namespace

namespace {

// Case weights each near the largest double sum past it.  The tester's sums
// cannot hold that: the file is refused with an error and the tester keeps
// exactly what it held; weights that fit give the scores of the same cases
// at weight 1 (a ratio of weighted sums does not see a common factor).
TEST_F(NetTesterTest, WeightsSummingPastTheLargestDoubleAreRefused) {
    const std::string rows[3] = {"x0 t0\n", "x3 t1\n", "x1 t1\n"};
    auto file = [&](const char* w) {
        std::string text = "NumCases X T\n";
        for (const std::string& r : rows) text += std::string(w) + " " + r;
        return text;
    };
    tester_bn* plain = Run("X T\n" + rows[0] + rows[1] + rows[2]);
    ASSERT_EQ(TakeError(), 0);
    const double err = GetTestErrorRate_bn(plain, T), log = GetTestLogLoss_bn(plain, T),
                 quad = GetTestQuadraticLoss_bn(plain, T);
    EXPECT_NEAR(err, 1.0 / 3, 1e-12);   // x1 gives (0.5, 0.5): t0 is predicted, t1 happened

    tester_bn* fits = Run(file("5e307"));
    EXPECT_EQ(TakeError(), 0);
    EXPECT_NEAR(GetTestErrorRate_bn(fits, T), err, 1e-12);
    EXPECT_NEAR(GetTestLogLoss_bn(fits, T), log, 1e-9);
    EXPECT_NEAR(GetTestQuadraticLoss_bn(fits, T), quad, 1e-9);

    // A tester that has scored one file keeps it when the next is refused.
    tester_bn* t = Run("X T\n" + rows[0]);
    ASSERT_EQ(TakeError(), 0);
    const std::vector<double> confusion = Rec(t, 0).confusion;
    const double total = Rec(t, 0).total, loss = Rec(t, 0).logloss;
    for (const char* w : {"1e308", "1.7e308"}) {
        TestWithCaseset_bn(t, Cases(file(w)));
        EXPECT_EQ(TakeError(), -5959) << w;
        EXPECT_EQ(Rec(t, 0).total, total);
        EXPECT_EQ(Rec(t, 0).logloss, loss);
        EXPECT_EQ(Rec(t, 0).confusion, confusion);
        EXPECT_EQ(GetTestErrorRate_bn(t, T), 0);
        EXPECT_EQ(TakeError(), 0);
    }
    // One weight whose log loss alone passes the largest double (-ln 0.2
    // times 1.7e308 for x0 and t1).
    TestWithCaseset_bn(t, Cases("NumCases X T\n1.7e308 x0 t1\n"));
    EXPECT_EQ(TakeError(), -5959);
    EXPECT_EQ(Rec(t, 0).logloss, loss);
    // The findings the net had are back after a refused file.
    EXPECT_EQ(GetNodeFinding_bn(X), UNDEF_STATE);
}

}  // namespace
