// Parameter tables on the net A -> C <- B, C -> D (A, B, D two states, C
// three): layout against the CPT, the vector operations against plain loops,
// family joints and gradients against enumeration of the joint, log-space
// parameters, tables shared through "CPT_ID", sizes refused, and every write
// to the CPTs against its undo.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory.h"
#include "model/nodeops.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "inference/infer_fixture.h"
#include "learning/paramtable.h"
#include "support/net_text.h"

namespace {

constexpr double LogZero = -708.3964185322641;
constexpr double Floor = 1.192093411720041e-7;
constexpr double Gap = 15.942384719848633;

class ParamTableTest : public InferTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;
    std::vector<double> pA{0.3, 0.7}, pB{0.6, 0.4}, pD{0.9, 0.1, 0.2, 0.8, 0.5, 0.5};
    std::vector<double> pC{0.2, 0.3, 0.5, 0.1, 0.1, 0.8, 0.6, 0.3, 0.1, 0.25, 0.25, 0.5};

    void SetUp() override {
        InferTest::SetUp();
        if (HasFatalFailure()) return;
        A = Node("A", 2);
        B = Node("B", 2);
        C = Node("C", 3);
        D = Node("D", 2);
        Link(A, C);
        Link(B, C);
        Link(C, D);
        CPT(A, F(pA));
        CPT(B, F(pB));
        CPT(C, F(pC));
        CPT(D, F(pD));
        net->undoer.setNumUndos(100, 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    static std::vector<float> F(const std::vector<double>& v) { return std::vector<float>(v.begin(), v.end()); }
    static std::vector<double> CptOf(const Bnode_bn* nd) {
        const PotTable_bn& t = *nd->rel.probs;
        std::vector<double> v((size_t)t.numEntries);
        for (int i = 0; i < t.numEntries; ++i) v[(size_t)i] = t.data[i] * t.factor;
        return v;
    }
    // P(A, B, C | D = d) by enumeration over the given CPT of C (rows by
    // (A, B), C fastest), unnormalised when `norm` is false.
    std::vector<double> FamilyJointOfC(const std::vector<double>& c, int d, bool norm = true) const {
        std::vector<double> j(12);
        double total = 0;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int x = 0; x < 3; ++x) {
                    const int i = (a * 2 + b) * 3 + x;
                    j[(size_t)i] = pA[(size_t)a] * pB[(size_t)b] * c[(size_t)i] * (d < 0 ? 1 : pD[(size_t)(x * 2 + d)]);
                    total += j[(size_t)i];
                }
        if (norm)
            for (double& x : j) x /= total;
        return j;
    }
    // Two children X1, X2 of A sharing one CPT through "CPT_ID".
    std::pair<Bnode_bn*, Bnode_bn*> SharedPair(const char* id2 = "s") {
        Bnode_bn* x1 = Node("X1", 2);
        Bnode_bn* x2 = Node("X2", 2);
        Link(A, x1);
        Link(A, x2);
        CPT(x1, {0.5f, 0.5f, 0.1f, 0.9f});
        CPT(x2, {0.7f, 0.3f, 0.4f, 0.6f});
        x1->setUserField("CPT_ID", "s", 1);
        x2->setUserField("CPT_ID", id2, (int)std::strlen(id2));
        return {x1, x2};
    }
    void Fill(ParameterTable& t, uint32_t seed) {
        uint32_t x = seed * 2654435761u + 1;
        for (int i = 0; i < t.length; ++i) {
            x = x * 1664525u + 1013904223u;
            t.parameters[i] = ((double)(x >> 8) / (1 << 24)) * 4 - 2;
        }
    }
    std::string Written() { return WrittenNetText(env, net); }
    // The number of the latest pending error (0: none), the list then cleared.
    int TakeError() {
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
};

TEST_F(ParamTableTest, ShapeFollowsTheFirstNodeAndTheCPTCopiesWithoutReindexing) {
    ParameterTable t(C);
    EXPECT_EQ(t.numStates, 3);
    EXPECT_EQ(t.numParentConfigs, 4);
    EXPECT_EQ(t.familySize, 3);
    EXPECT_EQ(t.length, 12);
    // Counts read back: each row times its experience, entry (c, s) at c × 3 + s.
    float* exper = new float[4]{10, 20, 30, 40};
    C->rel.setExperTable(exper);
    t.fillFromUnnormalizedCPT();
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < 3; ++s)
            EXPECT_NEAR(t.parameters[c * 3 + s], pC[(size_t)(c * 3 + s)] * 10 * (c + 1), 1e-5) << c << "," << s;
    // A root's table is one row.
    ParameterTable r(A);
    EXPECT_EQ(r.numParentConfigs, 1);
    EXPECT_EQ(r.length, 2);
    // A copy has its own parameters.
    ParameterTable copy(t);
    copy.parameters[0] = -1;
    EXPECT_NE(t.parameters[0], -1);
    EXPECT_EQ(copy.length, 12);
    EXPECT_EQ(copy.nodes[0], C);
}

TEST_F(ParamTableTest, VectorOperationsAgreeWithPlainLoops) {
    ParameterTable x(C), y(C);
    struct Op {
        const char* what;
        std::function<void(ParameterTable&, const ParameterTable&)> run;
        std::function<double(double, double)> each;   // the new entry from (this, other)
    };
    const Op ops[] = {
        {"scaleAndAddOn 0.5", [](ParameterTable& a, const ParameterTable& b) { a.scaleAndAddOn(0.5, &b); },
         [](double a, double b) { return a * 0.5 + b; }},
        {"scaleAndAddOn 1", [](ParameterTable& a, const ParameterTable& b) { a.scaleAndAddOn(1, &b); },
         [](double a, double b) { return a + b; }},
        {"scaleAndAddOn 0.5 null", [](ParameterTable& a, const ParameterTable&) { a.scaleAndAddOn(0.5, nullptr); },
         [](double a, double) { return a * 0.5; }},
        {"scaleAndAddOn 1 null", [](ParameterTable& a, const ParameterTable&) { a.scaleAndAddOn(1, nullptr); },
         [](double a, double) { return a; }},
        {"add", [](ParameterTable& a, const ParameterTable& b) { a.add(b, -1.5, 3); },
         [](double a, double b) { return a * -1.5 + b * 3; }},
        {"fillFromTable", [](ParameterTable& a, const ParameterTable& b) { a.fillFromTable(b); },
         [](double, double b) { return b; }},
        {"addConstant", [](ParameterTable& a, const ParameterTable&) { a.addConstant(0.25); },
         [](double a, double) { return a + 0.25; }},
        {"fillUniformly", [](ParameterTable& a, const ParameterTable&) { a.fillUniformly(7); },
         [](double, double) { return 7.0; }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.what);
        Fill(x, 1);
        Fill(y, 2);
        std::vector<double> before(x.parameters, x.parameters + x.length);
        op.run(x, y);
        for (int i = 0; i < x.length; ++i) EXPECT_EQ(x.parameters[i], op.each(before[(size_t)i], y.parameters[i])) << i;
    }
    // The dot product against a sum in another order (exact on these
    // values: multiples of 2^-22 with few bits).
    Fill(x, 3);
    Fill(y, 4);
    double dot = 0;
    for (int i = x.length - 1; i >= 0; --i) dot += x.parameters[i] * y.parameters[i];
    EXPECT_NEAR(x.dotProduct(y), dot, 1e-12);
    EXPECT_EQ(x.dotProduct(y), y.dotProduct(x));
    // A table paired with itself.
    Fill(x, 5);
    std::vector<double> b(x.parameters, x.parameters + x.length);
    x.scaleAndAddOn(3, &x);
    for (int i = 0; i < x.length; ++i) EXPECT_EQ(x.parameters[i], b[(size_t)i] * 4);
    x.add(x, 1, -1);
    for (int i = 0; i < x.length; ++i) EXPECT_EQ(x.parameters[i], 0);
}

TEST_F(ParamTableTest, NormalizeMagnitudeGivesUnitRowsAndLeavesZeroRows) {
    // Row lengths with kernels of their own and without.
    Bnode_bn* one = Node("One", 1);
    Bnode_bn* wide = Node("Wide", 17);
    Link(A, one);
    Link(A, wide);
    Link(B, wide);
    for (Bnode_bn* nd : {C, one, wide}) {
        SCOPED_TRACE(nd->getName());
        ParameterTable t(nd);
        const int m = t.numStates;
        Fill(t, 9);
        for (int s = 0; s < m; ++s) t.parameters[m + s] = 0;   // row 1 all zeros
        std::vector<double> before(t.parameters, t.parameters + t.length);
        t.normalizeMagnitude();
        for (int r = 0; r < t.numParentConfigs; ++r) {
            double ss = 0, len = 0;
            for (int s = 0; s < m; ++s) len += before[(size_t)(r * m + s)] * before[(size_t)(r * m + s)];
            len = std::sqrt(len);
            for (int s = 0; s < m; ++s) {
                ss += t.parameters[r * m + s] * t.parameters[r * m + s];
                // Divided by the row's length, as a plain loop would.
                EXPECT_EQ(t.parameters[r * m + s], r == 1 ? 0 : before[(size_t)(r * m + s)] / len) << r << "," << s;
            }
            if (r != 1) {
                EXPECT_NEAR(ss, 1, 1e-14) << r;
            }
        }
    }
}

TEST_F(ParamTableTest, FillRandomlyDrawsInIndexOrderFromAToOne) {
    ParameterTable t(C);
    for (double a : {0.0, 0.3, 1.0}) {
        SCOPED_TRACE(a);
        RandGen_hv gen("17", false, env);
        RandGen_hv same("17", false, env);
        t.fillRandomly(gen, a);
        for (int i = 0; i < t.length; ++i) {
            EXPECT_EQ(t.parameters[i], NewRandomFrac_hv(same) * (1 - a) + a) << i;
            EXPECT_GE(t.parameters[i], a);
            if (a < 1) EXPECT_LT(t.parameters[i], 1);
            else EXPECT_EQ(t.parameters[i], 1);
        }
    }
}

TEST_F(ParamTableTest, ExpectedFrequenciesAddTheFamilyJointOfEnumeration) {
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    Finding(D, 1);
    ParameterTable t(C);
    t.fillUniformly(0);
    t.updateExpectedFrequency(2);
    t.updateExpectedFrequency(0.5);
    const std::vector<double> j = FamilyJointOfC(pC, 1);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(t.parameters[i], 2.5 * j[(size_t)i], 1e-6) << i;
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ParamTableTest, GradientIsTheDerivativeOfLogLikelihoodInLogSpace) {
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    Finding(D, 1);
    GradientTables g(List({C}));
    g.setToZero();
    g.updateGradient(1.5);
    const GradientTable& t = *static_cast<GradientTable*>(g.tables[0]);
    // Oracle: the numeric derivative of ln P(D = 1) with C's rows the
    // normalised exponentials of β = ln θ, by enumeration.
    std::vector<double> beta(12);
    for (int i = 0; i < 12; ++i) beta[(size_t)i] = std::log(pC[(size_t)i]);
    auto logLik = [&](const std::vector<double>& b) {
        std::vector<double> c(12);
        for (int r = 0; r < 4; ++r) {
            double z = 0;
            for (int s = 0; s < 3; ++s) z += std::exp(b[(size_t)(r * 3 + s)]);
            for (int s = 0; s < 3; ++s) c[(size_t)(r * 3 + s)] = std::exp(b[(size_t)(r * 3 + s)]) / z;
        }
        double p = 0;
        for (double x : FamilyJointOfC(c, 1, false)) p += x;
        return std::log(p);
    };
    const double h = 1e-6;
    for (int i = 0; i < 12; ++i) {
        std::vector<double> up = beta, down = beta;
        up[(size_t)i] += h;
        down[(size_t)i] -= h;
        const double numeric = (logLik(up) - logLik(down)) / (2 * h);
        // The CPT is held in floats, so the gradient is of the float table.
        EXPECT_NEAR(t.parameters[i], 1.5 * numeric, 1e-6) << i;
    }
    // The rows of a gradient in log space sum to zero (to the rounding of
    // the float CPT's rows).
    for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(t.parameters[r * 3] + t.parameters[r * 3 + 1] + t.parameters[r * 3 + 2], 0, 1e-7);
    // The joint and CPT of the last update are kept.
    EXPECT_NEAR(t.joint[5], FamilyJointOfC(pC, 1)[5], 1e-6);
    EXPECT_NEAR(t.cpt[5], pC[5], 1e-7);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ParamTableTest, ExpectedFrequenciesOfASharedTableAddEveryNodesFamily) {
    auto [x1, x2] = SharedPair();
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    Finding(D, 0);
    ParameterTables ts(List({x1, x2}), false);
    ASSERT_EQ(ts.tables.num(), 1);
    ts.setToZero();
    ts.tables[0]->updateExpectedFrequency(1);
    // P(A | D = 0) by enumeration; X1 and X2 are children of A alone.
    const std::vector<double> j = FamilyJointOfC(pC, 0);
    const double a0 = j[0] + j[1] + j[2] + j[3] + j[4] + j[5], a1 = 1 - a0;
    const double want[4] = {a0 * (0.5 + 0.7), a0 * (0.5 + 0.3), a1 * (0.1 + 0.4), a1 * (0.9 + 0.6)};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ts.tables[0]->parameters[i], want[i], 1e-6) << i;
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ParamTableTest, LogSpaceParametersOfZeroAndTheFloorOfDistantEntries) {
    CPT(C, {0, 0.5f, 0.5f, 0.25f, 0.25f, 0.5f, 1, 0, 0, 0.2f, 0.3f, 0.5f});
    BetaTables bt(List({C}));
    bt.fillFromCPT();
    BetaTable& t = *static_cast<BetaTable*>(bt.tables[0]);
    EXPECT_EQ(t.parameters[0], LogZero);
    EXPECT_EQ(t.parameters[7], -708.3964185322641);
    EXPECT_EQ(t.parameters[1], std::log((double)0.5f));
    EXPECT_EQ(t.parameters[9], std::log((double)0.2f));
    // Row 0: equal values give a uniform row; row 1: one entry just inside
    // the gap and one just past it; row 2 as read; row 3 with NaN and
    // infinite values, which must not reach the CPT.
    const double inside = -(Gap - 1e-9), past = -(Gap + 1e-9);
    const double rows[12] = {4, 4, 4, 10, 10 + inside, 10 + past, 0, LogZero, LogZero, NAN, INFINITY, 1};
    std::memcpy(t.parameters, rows, sizeof rows);
    const std::string before = Written();
    bt.toCPT();
    const std::vector<double> c = CptOf(C);
    for (int s = 0; s < 3; ++s) EXPECT_FLOAT_EQ((float)c[(size_t)s], 1.0f / 3);
    const double e = std::exp(inside), z = 1 + e + Floor;
    EXPECT_FLOAT_EQ((float)c[3], (float)(1 / z));
    EXPECT_FLOAT_EQ((float)c[4], (float)(e / z));
    EXPECT_FLOAT_EQ((float)c[5], (float)(Floor / z));
    EXPECT_GT(c[7], 0);
    EXPECT_FLOAT_EQ((float)c[6], (float)(1 / (1 + 2 * Floor)));
    for (int s = 9; s < 12; ++s) {
        EXPECT_FALSE(std::isnan(c[(size_t)s])) << s;
        EXPECT_GT(c[(size_t)s], 0) << s;
    }
    EXPECT_TRUE(C->rel.probs_norm);
    // The parameters keep their log values, NaN included.
    EXPECT_EQ(std::memcmp(t.parameters, rows, sizeof rows), 0);
    // One undo step gives back the CPT, byte for byte in the written net.
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Written(), before);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ParamTableTest, LogSpaceRoundTripGivesTheCPTBack) {
    BetaTables bt(List({A, B, C, D}));
    bt.fillFromCPT();
    const std::vector<std::vector<double>> before = {CptOf(A), CptOf(B), CptOf(C), CptOf(D)};
    // Shifting a row in log space changes nothing once normalised.
    bt.addConstant(3.5);
    bt.toCPT();
    const Bnode_bn* nodes[] = {A, B, C, D};
    for (int n = 0; n < 4; ++n) {
        const std::vector<double> after = CptOf(nodes[n]);
        for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], before[(size_t)n][i], 2e-7) << n << "," << i;
    }
    // A CPT in counts form is read as its probabilities.
    float* exper = new float[4]{10, 20, 30, 40};
    C->rel.setExperTable(exper);
    C->rel.unnormalize_();
    BetaTable t(C);
    t.fillFromCPT();
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(t.parameters[i], std::log(pC[(size_t)i]), 1e-6) << i;
}

TEST_F(ParamTableTest, NodesWithOneCPTIDShareATableAndEndWithEqualCounts) {
    auto [x1, x2] = SharedPair();
    // X2 listed twice and a null entry: passed over.
    BndList_bn list = List({x1, C, nullptr, x2, x2});
    ParameterTables ts(list, false);
    ASSERT_EQ(ts.tables.num(), 2);
    ASSERT_EQ(ts.nodes.num(), 2);
    EXPECT_EQ(ts.nodes[0], x1);
    EXPECT_EQ(ts.nodes[1], C);
    ASSERT_EQ(ts.tables[0]->nodes.num(), 2);
    EXPECT_EQ(ts.tables[0]->nodes[1], x2);
    EXPECT_EQ(ts.numberParameters(), 4 + 12);
    // Counts read: the sum of both nodes' counts.  Without an experience
    // table each row's experience is the base experience times the 2 states.
    ts.fillFromUnnormalizedCPT();
    const double base = x1->rel.getExperBase() * 2;
    const double sum[4] = {(0.5 + 0.7) * base, (0.5 + 0.3) * base, (0.1 + 0.4) * base, (0.9 + 0.6) * base};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ts.tables[0]->parameters[i], sum[i], 1e-6) << i;
    // Written back: both nodes get the same counts, the parameters halved.
    const std::string before = Written();
    const double set[4] = {4, 6, 1, 3};
    std::memcpy(ts.tables[0]->parameters, set, sizeof set);
    ts.tables[1]->fillUniformly(2);
    rept_hv* r = ts.toUnnormalizedCPT();
    EXPECT_TRUE(r == nullptr || r->severity < ERROR_ERR);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ts.tables[0]->parameters[i], set[i] / 2);
    for (Bnode_bn* x : {x1, x2}) {
        EXPECT_FALSE(x->rel.probs_norm);
        const std::vector<double> c = CptOf(x);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c[(size_t)i], set[i] / 2) << x->getName();
    }
    EXPECT_EQ(CptOf(C), std::vector<double>(12, 2.0));
    // One undo step per node written; undone, the net is as it was, byte
    // for byte.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Written(), before);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ParamTableTest, IncompleteCPTsGetNullEntriesThatReadingPassesOver) {
    CPT(B, std::vector<float>{UndefFloat_hv, 1.0f});
    ParameterTables ts(List({A, B, C}), true);
    ASSERT_EQ(ts.tables.num(), 3);
    EXPECT_NE(ts.tables[0], nullptr);
    EXPECT_EQ(ts.tables[1], nullptr);
    EXPECT_EQ(ts.nodes[1], B);
    EXPECT_EQ(ts.numberParameters(), 2 + 12);
    ts.fillFromUnnormalizedCPT();
    ts.fillUniformly(1);
    ts.normalizeMagnitude();
    ParameterTables other(List({A, B, C}), true);
    other.fillUniformly(2);
    EXPECT_NEAR(ts.dotProduct(other), 2 * (2 / std::sqrt(2.0) + 12 / std::sqrt(3.0)), 1e-12);
    ts.scaleAndAddOn(0.5, other);
    ts.add(other, 1, 1);
    ts.fillFromTables(other);
    EXPECT_EQ(ts.tables[2]->parameters[11], 2);
    // Without onlyComplete every node has a table; paired with a null entry
    // of the other collection, scaleAndAddOn only scales.
    ParameterTables all(List({A, B, C}), false);
    ASSERT_NE(all.tables[1], nullptr);
    all.fillUniformly(3);
    all.scaleAndAddOn(0.5, other);
    EXPECT_EQ(all.tables[0]->parameters[0], 3.5);
    EXPECT_EQ(all.tables[1]->parameters[0], 1.5);
    EXPECT_EQ(all.tables[1]->parameters[1], 1.5);
}

TEST_F(ParamTableTest, OneCPTIDOverTablesOfDifferentShapesIsRefused) {
    auto [x1, x2] = SharedPair();
    C->setUserField("CPT_ID", "s", 1);
    rept_hv* r = ThrownReport([&] { ParameterTables ts(List({x1, x2, C}), false); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5936);
    EXPECT_EQ(Mesg(r),
              "can't share one table between >-node 'X1' and >-node 'C' through their \"CPT_ID\", because their "
              ">-CPTable-s have different shapes");
    TakeError();
    // Different "CPT_ID" texts: no sharing.
    C->setUserField("CPT_ID", "t", 1);
    ParameterTables ok(List({x1, x2, C}), false);
    EXPECT_EQ(ok.tables.num(), 2);
}

TEST_F(ParamTableTest, TablesTooLargeAreRefusedBeforeAnythingIsAllocated) {
    // 2^27 parent configurations × 2 states × 8 bytes = 2^31 bytes: one past
    // the limit.  Nodes with no states give empty tables.
    Bnode_bn* big = Node("Big", 2);
    for (int i = 0; i < 27; ++i) Link(Node("P", 2), big);
    const long long inUse = MemoryInUse_hv();
    rept_hv* r = ThrownReport([&] { ParameterTable t(big); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3379);
    EXPECT_NE(Mesg(r).find("not enough memory to make full table for >-node 'Big'"), std::string::npos) << Mesg(r);
    EXPECT_EQ(MemoryInUse_hv(), inUse);
    TakeError();
    // A state count that is no power of two: 3 × 2^27 × 8 bytes.
    Bnode_bn* odd = Node("Odd", 3);
    for (int i = 0; i < 27; ++i) Link(big->preds[i], odd);
    r = ThrownReport([&] { GradientTables g(List({A, odd})); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3379);
    TakeError();
    // A collection with a table too large frees what it made.
    r = ThrownReport([&] { ParameterTables ts(List({A, B, big}), false); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3379);
    TakeError();
    // A node without states under 2^32 parent configurations: refused too,
    // rather than a row count past the int range.
    Bnode_bn* wide = Node("Wide", 0);
    for (int i = 0; i < 27; ++i) Link(big->preds[i], wide);
    for (int i = 0; i < 5; ++i) Link(Node("P", 2), wide);
    r = ThrownReport([&] { ParameterTable t(wide); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3379);
    TakeError();
    Bnode_bn* none = Node("None", 0);
    ParameterTable e(none);
    EXPECT_EQ(e.length, 0);
    e.fillUniformly(1);
    e.normalizeMagnitude();
    EXPECT_EQ(e.dotProduct(e), 0);
}

TEST_F(ParamTableTest, AChangedNodeIsRefusedAndNoCPTIsLeftAlone) {
    ParameterTable t(C);
    t.fillUniformly(1);
    BetaTable b(D);
    b.fillFromCPT();
    // D loses its CPT: reading refuses, writing puts one back.
    D->rel.clearTables();
    rept_hv* r = ThrownReport([&] { b.fillFromCPT(); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5938);
    TakeError();
    b.toCPT();
    EXPECT_TRUE(D->rel.hasCPT());
    // C gains a parent: its table no longer fits.
    Link(Node("Q", 2), C);
    r = t.toUnnormalizedCPT();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5937);
    TakeError();
    r = ThrownReport([&] { t.fillFromUnnormalizedCPT(); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5937);
    TakeError();
    // A node in no net has no family joint.
    Bnode_bn loose(nullptr, "Loose", 2, NATURE_NODE);
    ParameterTable l(&loose);
    r = ThrownReport([&] { l.updateExpectedFrequency(1); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5939);
    TakeError();
}

TEST_F(ParamTableTest, PrintShowsRowsUnderTheNodeName) {
    ParameterTables ts(List({A, D}), false);
    ts.tables[0]->parameters[0] = 0.5;
    ts.tables[0]->parameters[1] = 1e-7;
    for (int i = 0; i < 6; ++i) ts.tables[1]->parameters[i] = i;
    EXPECT_EQ(ts.print(),
              "A\n0.5 1e-07 \n-------------------------\nD\n0 1 \n2 3 \n4 5 \n-------------------------\n");
}

}  // namespace
