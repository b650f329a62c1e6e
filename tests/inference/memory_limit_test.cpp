// Inference under the host's memory limit: the order search, the copies of
// incomplete tables, the utility messages and the decisions' expected
// utilities each report when their working memory cannot be had, and the
// net gives exact answers again once the limit allows.
#include <cmath>
#include <string>
#include <vector>

#include "infer_fixture.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "jovira.h"

namespace {

class MemoryLimitTest : public InferTest {
protected:
    double saved = 0;
    void* ballast = nullptr;
    void SetUp() override {
        InferTest::SetUp();
        if (HasFatalFailure()) return;
        saved = LimitMemoryUsage_hv(-1, nullptr);
        net->autoupdate = false;
    }
    void TearDown() override {
        LimitMemoryUsage_hv(saved, nullptr);
        xfree_hv(ballast);
        InferTest::TearDown();
    }
    // Leaves about `room` bytes under the limit.  The ballast keeps the
    // limit above the least one the host may set.
    void Tighten(double room) {
        if (!ballast) ballast = xmalloc_hv(400000);
        ASSERT_GT(LimitMemoryUsage_hv((double)MemoryInUse_hv() + room, nullptr), 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void Loosen() { LimitMemoryUsage_hv(saved, nullptr); }
    static int Number(rept_hv* r) { return r && r != NoReq_rept_hv ? r->number : 0; }
};

// A chain too long for the order search's memory: -2296 is left in the
// list and compiling goes on in the net's own order, which for a chain is
// as good; the beliefs match the chain's forward recursion.
TEST_F(MemoryLimitTest, OrderSearchFallsBackOnTheNetOrder) {
    const int n = 4000;
    std::vector<Bnode_bn*> chain;
    for (int i = 0; i < n; ++i) {
        chain.push_back(net->newNode(("N" + std::to_string(i)).c_str(), 2));
        if (i == 0) {
            CPT(chain[0], {0.3f, 0.7f});
        } else {
            Link(chain[(size_t)i - 1], chain[(size_t)i]);
            CPT(chain[(size_t)i], {0.9f, 0.1f, 0.2f, 0.8f});
        }
    }
    net->updateNodelists_();
    Tighten(100000);
    CompileNet_bn(net);
    Loosen();
    ASSERT_NE(LatestReport(ERROR_ERR, -2296), nullptr) << LastErrorNumber() << " " << LastErrorMesg();
    EXPECT_GE(net->junc_step, JS_TREE);
    ASSERT_EQ(net->elimOrder.num(), n);
    for (int i = 0; i < n; i += 997) EXPECT_EQ(net->elimOrder[i], chain[(size_t)i]) << i;
    ClearErrors_ihv(*env, XXX_ERR, false);
    double p = 0.3;
    for (int i = 1; i < n; ++i) p = 0.9 * p + 0.2 * (1 - p);
    EXPECT_VEC_NEAR(Bel(chain.back()), (std::vector<double>{p, 1 - p}), 1e-5);
    // With room, the search runs and reports nothing.
    UncompileNet_bn(net);
    net->elimOrder.setUndef();
    CompileNet_bn(net);
    EXPECT_EQ(LatestReport(ERROR_ERR, -2296), nullptr);
}

// C over A and B (50 states each) with one row undefined: the table that
// stands in for it cannot be made, the tables are freed, and the next
// update with room gives the enumerated beliefs.
TEST_F(MemoryLimitTest, IncompleteTableCopyLeavesTheNetAsItWas) {
    Bnode_bn* A = Node("A", 50);
    Bnode_bn* B = Node("B", 50);
    Bnode_bn* C = Node("C", 3);
    Link(A, C);
    Link(B, C);
    std::vector<float> pa(50), pb(50), pc(7500);
    for (int i = 0; i < 50; ++i) pa[(size_t)i] = pb[(size_t)i] = 0.02f;
    for (int r = 0; r < 2500; ++r) {
        const float x = (float)((r % 7) + 1) / 10.0f;
        pc[(size_t)r * 3] = x * 0.5f;
        pc[(size_t)r * 3 + 1] = x * 0.5f;
        pc[(size_t)r * 3 + 2] = 1 - x;
    }
    for (int j = 0; j < 3; ++j) pc[(size_t)1234 * 3 + (size_t)j] = UndefFloat_hv;
    CPT(A, pa);
    CPT(B, pb);
    CPT(C, pc);
    // The enumeration, the undefined row uniform.
    std::vector<double> want(3, 0);
    for (int r = 0; r < 2500; ++r)
        for (int j = 0; j < 3; ++j) want[(size_t)j] += 0.0004 * (r == 1234 ? 1.0 / 3 : pc[(size_t)r * 3 + (size_t)j]);
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_VEC_NEAR(Bel(C), want, 1e-5);
    net->invalidateJuncTablesInit();   // the tables are filled again next time
    Tighten(10000);
    rept_hv* r = UpdateBeliefs(net, -1, false, false);
    Loosen();
    EXPECT_EQ(Number(r), -2699);
    EXPECT_EQ(net->junc_step, JS_TREE);   // compiled, its tables to be made afresh
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_VEC_NEAR(Bel(C), want, 1e-5);
}

// Y (50) -> Z (50) -> X -> U <- D: the utility message of the clique over
// Y and Z needs more than the limit leaves.  Nothing is passed, the update
// fails with -2698 after -2367, and with room the utilities are exact.
TEST_F(MemoryLimitTest, UtilityMessageWithoutRoomPassesNothing) {
    Bnode_bn* Y = Node("Y", 50);
    Bnode_bn* Z = Node("Z", 50);
    Bnode_bn* X = Node("X", 2);
    Bnode_bn* D = Node("D", 2, DECISION_NODE);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(Y, Z);
    Link(Z, X);
    Link(X, U);
    Link(D, U);
    std::vector<float> py(50, 0.02f), pz(2500), px(100);
    for (int y = 0; y < 50; ++y)
        for (int z = 0; z < 50; ++z) pz[(size_t)y * 50 + (size_t)z] = z == y ? 0.51f : 0.01f;
    for (int z = 0; z < 50; ++z) {
        px[(size_t)z * 2] = (float)z / 49.0f;
        px[(size_t)z * 2 + 1] = 1 - (float)z / 49.0f;
    }
    CPT(Y, py);
    CPT(Z, pz);
    CPT(X, px);
    Utils(U, {10, 0, 0, 30});   // (x0,d0) (x0,d1) (x1,d0) (x1,d1)
    double x0 = 0;
    for (int y = 0; y < 50; ++y)
        for (int z = 0; z < 50; ++z) x0 += 0.02 * pz[(size_t)y * 50 + (size_t)z] * px[(size_t)z * 2];
    const std::vector<double> want{10 * x0, 30 * (1 - x0)};
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_VEC_NEAR(EU(D), want, 1e-3);
    net->invalidateJuncTablesInit();
    Tighten(1000);
    rept_hv* r = UpdateBeliefs(net, -1, false, false);
    Loosen();
    EXPECT_EQ(Number(r), -2698);
    EXPECT_NE(LatestReport(ERROR_ERR, -2367), nullptr);
    EXPECT_NE(net->junc_step, JS_PROPAGATED);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_VEC_NEAR(EU(D), want, 1e-3);
}

// W (500 states) seen before D, U(W, D): one clique, no messages, but the
// decision's expected utilities need more than the limit leaves.  The
// update fails with -2368, the utilities are not valid, and with room they
// are exact.
TEST_F(MemoryLimitTest, DecisionUtilitiesWithoutRoomStayInvalid) {
    Bnode_bn* W = Node("W", 500);
    Bnode_bn* D = Node("D", 2, DECISION_NODE);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(W, D);
    Link(W, U);
    Link(D, U);
    std::vector<float> pw(500, 0.002f), u(1000);
    for (int w = 0; w < 500; ++w) {
        u[(size_t)w * 2] = (float)w;
        u[(size_t)w * 2 + 1] = 250.0f;
    }
    CPT(W, pw);
    float* t = new float[1000];
    std::copy(u.begin(), u.end(), t);
    U->rel.setRealTable(t);
    // Unobserved W: each choice weighed over W.  E[w] = 249.5.
    const std::vector<double> want{249.5, 250};
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_VEC_NEAR(EU(D), want, 1e-2);
    net->invalidateJuncTablesInit();
    Tighten(1000);
    rept_hv* r = UpdateBeliefs(net, -1, false, false);
    Loosen();
    EXPECT_EQ(Number(r), -2368);
    EXPECT_FALSE(IsNodeUtilsValid(*D));
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_VEC_NEAR(EU(D), want, 1e-2);
}

}  // namespace
