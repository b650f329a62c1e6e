// Findings, utilities and compiling given hostile numbers: values that are
// NaN or true infinities, Gaussian findings without a curve, utilities that
// would poison the expected utilities, and a memory limit met at every step
// of compiling and propagating.  Each refusal leaves the net as it was and a
// later call gives the right answers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/memory.h"
#include "jovira.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// A chain a (2) -> b (3) -> c (2), and a continuous x with three intervals.
class HostileInferenceTest : public MemoryLimitNetTest {
protected:
    HostileInferenceTest() : MemoryLimitNetTest("H") {}
    node_bn* a = nullptr;
    node_bn* b = nullptr;
    node_bn* c = nullptr;
    node_bn* x = nullptr;

    void SetUp() override {
        MemoryLimitNetTest::SetUp();
        if (HasFatalFailure()) return;
        a = NewNode_bn("a", 2, net);
        b = NewNode_bn("b", 3, net);
        c = NewNode_bn("c", 2, net);
        x = NewNode_bn("x", 0, net);
        AddLink_bn(a, b);
        AddLink_bn(b, c);
        const double thresholds[4] = {0, 1, 2, 3};
        SetNodeLevels_bn(x, 3, thresholds);
        const float pa[2] = {0.3f, 0.7f};
        const float pb[6] = {0.2f, 0.3f, 0.5f, 0.6f, 0.2f, 0.2f};
        const float pc[6] = {0.9f, 0.1f, 0.5f, 0.5f, 0.1f, 0.9f};
        SetNodeProbs_bn(a, nullptr, pa);
        SetNodeProbs_bn(b, nullptr, pb);
        SetNodeProbs_bn(c, nullptr, pc);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    int ErrorOf(const std::function<void()>& f) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        f();
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
    static std::vector<float> Beliefs(node_bn* nd) {
        int n = 0;
        const float* bel = GetNodeBeliefs2_bn(nd, &n);
        return n > 0 ? std::vector<float>(bel, bel + n) : std::vector<float>();
    }
};

// A NaN value used to be taken as "no value": the call seemed to enter a
// finding and entered nothing.  NaN and true infinities are now refused with
// one error, whatever the node, and the finding stays as it was.
TEST_F(HostileInferenceTest, ValuesMustBeFinite) {
    const double numbers[3] = {1, 2, 3};
    SetNodeStateNumbers_bn(b, 3, numbers);
    EnterFinding_bn(a, 1);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    for (node_bn* nd : {a, b, x}) {
        for (double v : {NaN, Inf, -Inf}) {
            SCOPED_TRACE(std::string(GetNodeName_bn(nd)) + " " + std::to_string(v));
            const int before = GetNodeFinding_bn(nd);
            EXPECT_EQ(ErrorOf([&] { EnterNodeValue_bn(nd, v); }), -5858);
            EXPECT_EQ(ErrorOf([&] { EnterActionValue_bn(nd, v); }), -5858);
            EXPECT_EQ(GetNodeFinding_bn(nd), before);
        }
    }
    // The library's undefined value still means "no value" and adds nothing.
    EXPECT_EQ(ErrorOf([&] { EnterNodeValue_bn(x, GetUndefDbl_hv()); }), 0);
    EXPECT_EQ(GetNodeFinding_bn(x), -3);
    EXPECT_EQ(ErrorOf([&] { EnterNodeValue_bn(x, 2.5); }), 0);
    EXPECT_EQ(GetNodeFinding_bn(x), 2);
}

// A Gaussian finding needs a curve: a NaN or infinite mean (before: entered
// as nothing, or refused as "all zeros"), or an infinite deviation (before:
// a flat likelihood reported as entered), is refused.  A deviation of 0 is a
// point at the mean, and a denormal one is as good as 0.
TEST_F(HostileInferenceTest, GaussianFindingsWithoutACurveAreRefused) {
    const struct {
        double mean, sd;
        int number;
    } cases[] = {
        {NaN, 1, -5859}, {Inf, 1, -5859}, {-Inf, 1, -5859}, {1, Inf, -5859},
        {1, -1, -5671},  {1, NaN, -5671}, {1, -Inf, -5671},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.mean) + ", " + std::to_string(k.sd));
        EXPECT_EQ(ErrorOf([&] { EnterGaussianFinding_bn(x, k.mean, k.sd); }), k.number);
        EXPECT_EQ(GetNodeFinding_bn(x), -3);
        int n = 0;
        const float* lik = GetNodeLikelihood2_bn(x, &n);
        EXPECT_EQ(std::vector<float>(lik, lik + n), (std::vector<float>{1, 1, 1}));
    }
    for (double sd : {0.0, -0.0, 5e-324}) {
        SCOPED_TRACE(sd);
        EXPECT_EQ(ErrorOf([&] { EnterGaussianFinding_bn(x, 2.5, sd); }), 0);
        EXPECT_EQ(GetNodeFinding_bn(x), 2);
        RetractNodeFindings_bn(x);
    }
}

// A decision net whose utility table was given NaN or infinity had NaN or
// infinite expected utilities; those values are refused, so the utilities
// stay those of the finite table.
TEST_F(HostileInferenceTest, UtilitiesMustBeFinite) {
    node_bn* d = NewNode_bn("d", 2, net);
    node_bn* u = NewNode_bn("u", 0, net);
    SetNodeKind_bn(d, 3);
    SetNodeKind_bn(u, 4);
    AddLink_bn(d, u);
    AddLink_bn(c, u);
    const int s00[2] = {0, 0}, s01[2] = {0, 1}, s10[2] = {1, 0}, s11[2] = {1, 1};
    SetNodeFuncReal_bn(u, s00, 1);
    SetNodeFuncReal_bn(u, s01, 2);
    SetNodeFuncReal_bn(u, s10, 3);
    SetNodeFuncReal_bn(u, s11, 4);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    for (double v : {NaN, Inf, -Inf}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(ErrorOf([&] { SetNodeFuncReal_bn(u, s11, v); }), -5856);
        const float f = (float)v;
        EXPECT_EQ(ErrorOf([&] { SetNodeTable_bn(u, "function", s11, 2, &f, 1); }), -5856);
    }
    CompileNet_bn(net);
    int n = 0;
    const float* eu = GetNodeExpectedUtils2_bn(d, &n);
    ASSERT_EQ(n, 2) << LastErrorMesg();
    // P(c = 0) = 0.3 * (0.2*0.9 + 0.3*0.5 + 0.5*0.1) + 0.7 * (0.6*0.9 + 0.2*0.5 + 0.2*0.1) = 0.576
    EXPECT_NEAR(eu[0], 0.576 * 1 + 0.424 * 2, 1e-5);
    EXPECT_NEAR(eu[1], 0.576 * 3 + 0.424 * 4, 1e-5);
    EXPECT_NEAR(GetNetExpectedUtility_bn(net), eu[1], 1e-5);
}

// The memory limit is met at every step of compiling, entering findings and
// propagating: each call either works or fails with a clear error, the net is
// left uncompiled or whole, the findings entered stay, and with the limit
// raised again the beliefs are those of an unhindered run.
TEST_F(HostileInferenceTest, MemoryLimitAtEveryStepLeavesNothingHalfBuilt) {
    std::vector<node_bn*> ns;
    for (int i = 0; i < 10; ++i) ns.push_back(NewNode_bn(nullptr, 5, net));
    AddLink_bn(c, ns[0]);
    for (int i = 1; i < 10; ++i)
        for (int back = 1; back <= 3 && back <= i; ++back) AddLink_bn(ns[i - back], ns[i]);
    for (node_bn* nd : ns) {
        const nodelist_bn* parents = GetNodeParents_bn(nd);
        int rows = 1;
        for (int i = 0; i < LengthNodeList_bn(parents); ++i) rows *= GetNodeNumberStates_bn(NthNode_bn(parents, i));
        std::vector<float> t((size_t)rows * 5);
        for (int r = 0; r < rows; ++r) {
            float sum = 0;
            for (int k = 0; k < 5; ++k) sum += t[r * 5 + k] = (float)((r * 7 + k * 13) % 11 + 1);
            for (int k = 0; k < 5; ++k) t[r * 5 + k] /= sum;
        }
        SetNodeProbs_bn(nd, nullptr, t.data());
    }
    EnterFinding_bn(ns[9], 2);
    EnterFinding_bn(ns[0], 1);
    CompileNet_bn(net);
    const std::vector<float> expected = Beliefs(ns[4]);
    ASSERT_EQ(expected.size(), 5u) << LastErrorMesg();
    RetractNodeFindings_bn(ns[0]);
    UncompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();

    const double inUse = (double)MemoryInUse_hv();
    int refusals = 0;
    for (int extra = -2000; extra < 12000; extra += 100) {
        SCOPED_TRACE(extra);
        MaxMemoryLimit = inUse + extra;
        ClearErrors_ihv(*env, XXX_ERR, false);
        CompileNet_bn(net);
        EnterFinding_bn(ns[0], 1);
        const std::vector<float> got = Beliefs(ns[4]);
        const int number = LastErrorNumber();
        if (number != 0) {
            ++refusals;
            EXPECT_EQ(number, -3632) << LastErrorMesg();
        } else {
            ASSERT_EQ(got.size(), 5u);
            for (int i = 0; i < 5; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5);
        }
        EXPECT_EQ(GetNodeFinding_bn(ns[0]), 1);
        EXPECT_EQ(GetNodeFinding_bn(ns[9]), 2);
        MaxMemoryLimit = savedLimit;
        ClearErrors_ihv(*env, XXX_ERR, false);
        CompileNet_bn(net);
        const std::vector<float> after = Beliefs(ns[4]);
        ASSERT_EQ(after.size(), 5u) << LastErrorMesg();
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(after[i], expected[i], 1e-5);
        RetractNodeFindings_bn(ns[0]);
        UncompileNet_bn(net);
    }
    EXPECT_GT(refusals, 0) << "the limit was never met";
}

}  // namespace

namespace {

// A negative method used to give -1, the failure value, with no error.
TEST_F(HostileInferenceTest, SizeOfTheTreeRefusesEveryMethodButTheTwo) {
    CompileNet_bn(net);
    for (int method : {-1, INT_MIN, 2, INT_MAX}) {
        SCOPED_TRACE(method);
        double size = 0;
        EXPECT_EQ(ErrorOf([&] { size = SizeCompiledNet_bn(net, method); }), -5609);
        EXPECT_EQ(size, -1);
    }
    EXPECT_GT(SizeCompiledNet_bn(net, 0), 0);
}

// A node of a million states: its table, a finding on its last state and the
// beliefs of its child.
TEST_F(HostileInferenceTest, AMillionStates) {
    const int n = 1000000;
    node_bn* big = NewNode_bn("big", n, net);
    ASSERT_NE(big, nullptr) << LastErrorMesg();
    AddLink_bn(big, c);
    // Rows by (b, big), big fastest: c's old rows for an odd state of big,
    // their mirror for an even one.
    const float pc[6] = {0.9f, 0.1f, 0.5f, 0.5f, 0.1f, 0.9f};
    std::vector<float> rows((size_t)n * 6);
    for (int bi = 0; bi < 3; ++bi)
        for (int s = 0; s < n; ++s) {
            const size_t r = ((size_t)bi * n + s) * 2;
            rows[r] = s % 2 ? pc[bi * 2] : pc[bi * 2 + 1];
            rows[r + 1] = s % 2 ? pc[bi * 2 + 1] : pc[bi * 2];
        }
    SetNodeProbs_bn(c, nullptr, rows.data());
    EnterFinding_bn(big, n - 1);
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(GetNodeFinding_bn(big), n - 1);
    const std::vector<float> bel = Beliefs(c);
    ASSERT_EQ(bel.size(), 2u);
    EXPECT_NEAR(bel[0], 0.576, 1e-5);
    EXPECT_EQ(ErrorOf([&] { EnterFinding_bn(big, n); }), -5106);
}

}  // namespace

namespace {

// Findings of vanishing probability: a denormal prior was scaled by its float
// reciprocal (infinite), which turned the other cells into NaN and gave a NaN
// probability of the findings and wrong beliefs.
TEST_F(HostileInferenceTest, ADenormalPriorKeepsItsMeaning) {
    const float den = std::numeric_limits<float>::denorm_min();
    const float pa[2] = {den, 1};
    const float pb[6] = {1, 0, 0, 0, 1, 0};
    SetNodeProbs_bn(a, nullptr, pa);
    SetNodeProbs_bn(b, nullptr, pb);
    CompileNet_bn(net);
    EnterFinding_bn(b, 0);
    EXPECT_EQ(Beliefs(a), (std::vector<float>{1, 0}));
    EXPECT_FLOAT_EQ((float)FindingsProbability_bn(net), den);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

// 300 findings of probability 0.01 each: together about 1e-600, below the
// double range.  They were reported inconsistent; now the error says what
// happened, the findings stay, and taking one away gives beliefs again.
TEST_F(HostileInferenceTest, FindingsBelowTheDoubleRangeAreNotCalledInconsistent) {
    std::vector<node_bn*> chain;
    const float first[2] = {0.99f, 0.01f};
    const float step[4] = {0.99f, 0.01f, 0.01f, 0.99f};
    for (int i = 0; i < 300; ++i) {
        chain.push_back(NewNode_bn(nullptr, 2, net));
        if (i > 0) AddLink_bn(chain[(size_t)i - 1], chain[(size_t)i]);
        SetNodeProbs_bn(chain.back(), nullptr, i > 0 ? step : first);
        EnterFinding_bn(chain.back(), i % 2);
    }
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(ErrorOf([&] { CompileNet_bn(net); }), -5862);
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(GetFindingsProbab_bn(net), -1); }), -5862);
    EXPECT_EQ(ErrorOf([&] { Beliefs(chain[0]); }), -5862) << "refused again, not from stale tables";
    for (int i = 0; i < 300; ++i) EXPECT_EQ(GetNodeFinding_bn(chain[(size_t)i]), i % 2);
    // With the first 200 findings gone the rest have probability about 1e-200.
    // (The first retractions still leave too little, and their automatic
    // updates say so.)
    for (int i = 0; i < 200; ++i) RetractNodeFindings_bn(chain[(size_t)i]);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::vector<float> bel = Beliefs(chain[150]);
    ASSERT_EQ(bel.size(), 2u) << LastErrorMesg();
    EXPECT_NEAR(bel[0] + bel[1], 1, 1e-5);
    EXPECT_GT(GetFindingsProbab_bn(net), 0);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

}  // namespace

namespace {

// Values near the end of the double range: the squares in the deviation (and
// the sums of interval ends) overflowed, and the expected value or the
// deviation came back infinite.  Uniform beliefs (floats: six digits), so
// the answers are known.
TEST_F(HostileInferenceTest, ExpectedValueOfValuesNearTheDoubleRange) {
    node_bn* d = NewNode_bn("d", 3, net);
    node_bn* w = NewNode_bn("w", 0, net);
    const double numbers[3] = {-1e300, 0, 1e300};
    const double thresholds[4] = {-1e308, 0, 1e308, 1.7e308};
    SetNodeStateNumbers_bn(d, 3, numbers);
    SetNodeIntervals_bn(w, 3, thresholds);
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    double sd = 0;
    const double mean = GetNodeExpectedValue_bn(d, &sd, nullptr, nullptr);
    EXPECT_NEAR(mean, 0, 1e285);
    EXPECT_NEAR(sd / 1e300, std::sqrt(2.0 / 3), 1e-6);
    // The intervals' means are -5e307, 5e307 and 1.35e308; in units of 1e308
    // the second moments are 1/3, 1/3 and (1 + 1.7 + 2.89) / 3.
    const double wmean = GetNodeExpectedValue_bn(w, &sd, nullptr, nullptr);
    EXPECT_NEAR(wmean / 1e308, 0.45, 1e-6);
    const double second = (1.0 / 3 + 1.0 / 3 + (1 + 1.7 + 2.89) / 3) / 3;
    EXPECT_NEAR(sd / 1e308, std::sqrt(second - 0.45 * 0.45), 1e-6);
    // A value finding on w is a known point; an interval finding, uniform.
    EnterIntervalFinding_bn(w, 1e308, 1.7e308);
    EXPECT_NEAR(GetNodeExpectedValue_bn(w, &sd, nullptr, nullptr) / 1e308, 1.35, 1e-6);
    EXPECT_NEAR(sd / 1e308, 0.35 / std::sqrt(3.0), 1e-6);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

// A host reads as many entries of a vector as the count it was given, or as
// the node has states.  Every failed vector getter reports the count -1 and
// hands back a vector it may read that far: a 5,000-state node in a net not
// compiled must not send the host past the end of a 200-entry vector.
TEST_F(HostileInferenceTest, FailedVectorGettersGiveCountMinusOneAndAVectorLongEnough) {
    const int big = 5000;
    node_bn* w = NewNode_bn("w", big, net);
    node_bn* d = NewNode_bn("d", big, net);
    node_bn* u = NewNode_bn("u", 0, net);
    SetNodeKind_bn(d, 3);
    SetNodeKind_bn(u, 4);
    AddLink_bn(a, w);
    AddLink_bn(d, u);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    struct Getter {
        const char* name;
        node_bn* node;
        std::function<const float*(node_bn*, int*)> get;
    };
    const std::vector<Getter> getters = {
        {"GetNodeBeliefs2_bn", w, [](node_bn* nd, int* n) { return GetNodeBeliefs2_bn(nd, n); }},
        {"GetNodeBeliefs_bn", w, [](node_bn* nd, int*) { return GetNodeBeliefs_bn(nd); }},
        {"GetNodeExpectedUtils2_bn", d, [](node_bn* nd, int* n) { return GetNodeExpectedUtils2_bn(nd, n); }},
        {"GetNodeExpectedUtils_bn", d, [](node_bn* nd, int*) { return GetNodeExpectedUtils_bn(nd); }},
    };
    for (const Getter& g : getters) {
        SCOPED_TRACE(g.name);
        ClearErrors_ihv(*env, XXX_ERR, false);
        int n = 12345;
        const float* v = g.get(g.node, &n);
        ASSERT_NE(LastErrorNumber(), 0) << "the net is not compiled, so the call must fail";
        if (n != 12345) {
            EXPECT_EQ(n, -1);
        }
        ASSERT_NE(v, nullptr);
        float sum = 0;
        for (int i = 0; i < big; ++i) sum += v[i];  // past the end under the address checker when short
        EXPECT_EQ(sum, 0);
    }
    // Bad handles: the count is -1 and the vector is the shared one of zeros.
    for (node_bn* bad : {(node_bn*)nullptr, (node_bn*)net}) {
        int n = 7;
        EXPECT_NE(ErrorOf([&] { GetNodeBeliefs2_bn(bad, &n); }), 0);
        EXPECT_EQ(n, -1);
        n = 7;
        EXPECT_NE(ErrorOf([&] { GetNodeExpectedUtils2_bn(bad, &n); }), 0);
        EXPECT_EQ(n, -1);
        n = 7;
        EXPECT_NE(ErrorOf([&] { GetNodeLikelihood2_bn(bad, &n); }), 0);
        EXPECT_EQ(n, -1);
        n = 7;
        EXPECT_EQ(GetNodeStateNumbers_bn(bad, &n), nullptr);
        EXPECT_EQ(n, -1);
        n = 7;
        EXPECT_EQ(GetNodeIntervals_bn(bad, &n), nullptr);
        EXPECT_EQ(n, -1);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // The levels getters: a refused kind gives -1, and no levels to hand back
    // gives NULL with the count 0, never a count to read from NULL.
    int n = 7;
    EXPECT_EQ(ErrorOf([&] { GetNodeStateNumbers_bn(x, &n); }), -5281);
    EXPECT_EQ(n, -1);
    n = 7;
    EXPECT_EQ(ErrorOf([&] { GetNodeIntervals_bn(w, &n); }), -5282);
    EXPECT_EQ(n, -1);
    n = 7;
    EXPECT_EQ(GetNodeStateNumbers_bn(w, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    n = 7;
    const double* th = GetNodeIntervals_bn(x, &n);
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(th[3], 3);
    // Once compiled, the same calls give the counts and the vectors.
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    n = 0;
    const float* bel = GetNodeBeliefs2_bn(w, &n);
    EXPECT_EQ(n, big);
    EXPECT_NEAR(bel[big - 1], 1.0 / big, 1e-7);
    n = 0;
    GetNodeExpectedUtils2_bn(d, &n);
    EXPECT_EQ(n, big);
    EnterFinding_bn(d, 0);
    n = 0;
    GetNodeExpectedUtils2_bn(u, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

}  // namespace
