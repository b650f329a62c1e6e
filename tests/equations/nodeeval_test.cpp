// Evaluating node equations: results of deterministic nodes checked
// against the state-index and threshold rules, probabilities of chance
// nodes, interval probabilities against the normal distribution written out
// here and the noisy-sum rule against a convolution, the shape tests, and
// nodes with only an equation in deterministic updating and case sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "cases/sampling.h"
#include "core/errors.h"
#include "editing/linkedits.h"
#include "model/exprn.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "equations/nodeeval.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "inference/detupdate.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

class NodeEvalTest : public NetTest {
protected:
    Bnode_bn* a = nullptr;   // two states
    Bnode_bn* b = nullptr;   // two states
    Bnode_bn* x = nullptr;   // three states; parent a
    Bnode_bn* c = nullptr;   // continuous, thresholds 0 10 20; parent a

    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        a = net->newNode("a", 2);
        b = net->newNode("b", 2);
        x = net->newNode("x", 3);
        c = Continuous("c", {0, 10, 20});
        ASSERT_EQ(AddLink_ibn(a, x), nullptr);
        ASSERT_EQ(AddLink_ibn(a, c), nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    Bnode_bn* Continuous(const char* name, std::vector<double> levels) {
        Bnode_bn* n = net->newNode(name, levels.empty() ? 0 : (int)levels.size() - 1);
        n->var.discrete = CONTINUOUS_VAR;
        if (!levels.empty()) n->var.setLevels(levels.data(), (int)levels.size());
        return n;
    }
    // Sets and compiles an equation, failing the test when it does not read.
    void Eqn(Bnode_bn* node, const std::string& text) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        SetNodeEquation_bn(node, text.c_str());
        ASSERT_EQ(LastErrorNumber(), 0) << text << ": " << LastErrorMesg();
        ASSERT_NE(node->rel.getEqnCompiled(), nullptr) << text;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    EqnConx_hv* Context() {
        RegisterConstNodes(*net);
        return net->eqncontext;
    }
    // The probabilistic equation's value with `own` in the node's slot.
    int Chance(Bnode_bn* node, std::vector<double> inputs, double& out) {
        vec_hv<double> scratch;
        const double* args = ReorderArgs_hv(inputs.data(), node->rel.argorder, (int)inputs.size(), scratch);
        return EvalEqnChanceNode(out, *node, inputs.data(), args, 0, Context());
    }
    double Interval(Bnode_bn* node, std::vector<double> inputs, double lo, double hi) {
        vec_hv<double> scratch;
        const double* args = ReorderArgs_hv(inputs.data(), node->rel.argorder, (int)inputs.size(), scratch);
        double out = -1;
        EvalIntervalProbEqn(out, node->rel.eqncompiled, Context(), args, lo, hi);
        return out;
    }
};

// A discrete node's result is a state index only when it rounds to one
// within a relative 1e-5 (zero equals only zero).
TEST_F(NodeEvalTest, DiscreteResultsMustBeStateIndexes) {
    struct Case {
        const char* value;
        int code;
        int error;
        double state;
    } cases[] = {
        {"1.000001", 0, 0, 1}, {"2", 0, 0, 2},        {"0", 0, 0, 0},         {"1.1", -3, -2574, 0},
        {"1e-9", -3, -2574, 0}, {"-3", -3, -3416, 0}, {"3", -3, -2115, 0},    {"-1", -3, -2115, 0},
        {"0.9999999", 0, 0, 1}, {"1e30", -3, -2574, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        Eqn(x, std::string("x (a) = ") + k.value);
        const double inputs[] = {1, UndefDbl_hv};
        double out = -99;
        EXPECT_EQ(EvalEqnDeterminNode(out, *x, inputs, Context(), OUTBOUNDS_ERROR), k.code);
        EXPECT_EQ(LastErrorNumber(), k.error) << LastErrorMesg();
        if (k.code == 0) {
            EXPECT_EQ(out, k.state);
        }
    }
    Eqn(x, "x (a) = 1.1");
    const double inputs[] = {1, UndefDbl_hv};
    double out = 0;
    ASSERT_EQ(EvalEqnDeterminNode(out, *x, inputs, Context(), OUTBOUNDS_ERROR), -3);
    EXPECT_EQ(LastErrorMesg(),
              "since x is discrete, its equation should return a state-index, which is an integer, but it is returning "
              "1.1 with input a=1");
    Eqn(x, "x (a) = 3");
    ASSERT_EQ(EvalEqnDeterminNode(out, *x, inputs, Context(), OUTBOUNDS_ERROR), -3);
    EXPECT_EQ(LastErrorMesg(),
              "since x is discrete, its equation should return a state-index between 0 and 2, but it is returning 3 "
              "with input a=1");
}

// A result outside a continuous node's thresholds, under each mode.
TEST_F(NodeEvalTest, ResultsOutsideTheThresholds) {
    struct Case {
        OutBoundsEN mode;
        int code;
        int error;
        double last;
    } cases[] = {
        {OUTBOUNDS_QUIET, -3, 0, 20},
        {OUTBOUNDS_STRETCH, 0, 0, 25},
        {OUTBOUNDS_STRETCH_NOTE, 0, 0, 25},
        {OUTBOUNDS_ERROR, -3, -2116, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        const double levels[] = {0, 10, 20};
        c->var.setLevels(levels, 3);
        Eqn(c, "c (a) = a * 20 + 5");
        const double inputs[] = {1, UndefDbl_hv};
        double out = -99;
        EXPECT_EQ(EvalEqnDeterminNode(out, *c, inputs, Context(), k.mode), k.code);
        EXPECT_EQ(LastErrorNumber(), k.error);
        EXPECT_EQ(c->var.levels[0], 0);
        EXPECT_EQ(c->var.levels[2], k.last);
        if (k.mode == OUTBOUNDS_STRETCH_NOTE) {
            EXPECT_EQ(LastReportNumber(), -2468);
        }
        if (k.mode == OUTBOUNDS_QUIET) {
            EXPECT_EQ(LastReportNumber(), 0);
        }
        if (k.code == 0) {
            EXPECT_EQ(out, 25);
        }
    }
    EXPECT_EQ(LastErrorMesg(),
              "equation for c is returning 25, which is not between the lowest (0) and highest (20) discretization "
              "thresholds.  Its input is a=1");
    // Inside the thresholds, and without thresholds: the result as it is.
    Eqn(c, "c (a) = a * 20 - 7.5");
    const double inputs[] = {1, UndefDbl_hv};
    double out = 0;
    EXPECT_EQ(EvalEqnDeterminNode(out, *c, inputs, Context(), OUTBOUNDS_ERROR), 0);
    EXPECT_EQ(out, 12.5);
    Bnode_bn* free = Continuous("f", {});
    ASSERT_EQ(AddLink_ibn(a, free), nullptr);
    Eqn(free, "f (a) = a * 1000");
    EXPECT_EQ(EvalEqnDeterminNode(out, *free, inputs, Context(), OUTBOUNDS_ERROR), 0);
    EXPECT_EQ(out, 1000);
}

// An evaluator error is reworded with the node and its input; the bad
// value from an input gives no value and no report.
TEST_F(NodeEvalTest, EvaluatorErrorsNameTheNode) {
    Eqn(c, "c (a) = log (a - 1)");
    double out = 0;
    const double inputs[] = {1, UndefDbl_hv};
    EXPECT_EQ(EvalEqnDeterminNode(out, *c, inputs, Context(), OUTBOUNDS_ERROR), -3);
    EXPECT_EQ(LastErrorNumber(), -2354);
    EXPECT_EQ(LastErrorMesg(), "error evaluating function:  log (0) in equation of >-node c, with input a=1");
    ClearErrors_ihv(*env, XXX_ERR, false);
    const double bad[] = {BadDbl_hv, UndefDbl_hv};
    Eqn(c, "c (a) = a");
    EXPECT_EQ(EvalEqnDeterminNode(out, *c, bad, Context(), OUTBOUNDS_ERROR), -11);
    EXPECT_EQ(LastReportNumber(), 0);
}

// Probabilities: a negative one is an error; the bad value is impossible.
TEST_F(NodeEvalTest, ChanceNodeProbabilities) {
    Eqn(x, "p (x | a) = a - 0.2");
    double out = 0;
    EXPECT_EQ(EvalProbEqn(out, x->rel.eqncompiled, std::vector<double>{0, 0}.data(), Context())->number, -2114);
    EXPECT_EQ(out, UndefFloat_hv);
    EXPECT_EQ(LastErrorMesg(), "probability equation generated negative value (-0.2)");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(Chance(x, {0, 0}, out), -3);
    EXPECT_EQ(out, UndefFloat_hv);
    EXPECT_EQ(LastErrorNumber(), -2114);
    EXPECT_EQ(LastErrorMesg(),
              "probability equation generated negative value (-0.2) in equation of >-node x for state state0, with "
              "input a=0");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(Chance(x, {1, 0}, out), 0);
    EXPECT_NEAR(out, 0.8, 1e-12);
    EXPECT_EQ(Chance(x, {BadDbl_hv, 0}, out), 0);
    EXPECT_EQ(out, ImpossFloat_hv);
    EXPECT_EQ(LastReportNumber(), 0);
    // An evaluator error names the state.
    Eqn(x, "p (x | a) = log (a)");
    EXPECT_EQ(Chance(x, {0, 0}, out), -3);
    EXPECT_EQ(out, UndefFloat_hv);
    EXPECT_EQ(LastErrorMesg(), "error evaluating function:  log (0) in equation of >-node x for state state0, with input a=0");
    // No compiled equation.
    double v = 0;
    EXPECT_NE(EvalProbEqn(v, nullptr, nullptr, Context()), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3406);
    EXPECT_EQ(v, UndefFloat_hv);
}

double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// Interval probabilities from the cumulative form agree with the normal
// distribution written out here, and are never negative.
TEST_F(NodeEvalTest, IntervalProbabilitiesFromTheCumulativeForm) {
    Eqn(c, "p (c | a) = NormalDist (c, a * 10, 4)");
    for (double m : {0.0, 1.0}) {
        for (auto [lo, hi] : std::vector<std::pair<double, double>>{{0, 10}, {10, 20}, {-3, 7.5}, {-1e300, 1e300}}) {
            const double want = Phi((hi - m * 10) / 4) - Phi((lo - m * 10) / 4);
            EXPECT_NEAR(Interval(c, {m, 0}, lo, hi), want, 1e-9) << m << " " << lo << " " << hi;
            EXPECT_NEAR(Interval(c, {m, 0}, hi, lo), want, 1e-9);
        }
    }
    // A bad parameter: the impossible float and -2584 with the interval and
    // the values.
    Eqn(c, "p (c | a) = NormalDist (c, 5, a - 2)");
    EXPECT_EQ(Interval(c, {1, 0}, 0, 10), ImpossFloat_hv);
    EXPECT_EQ(LastErrorNumber(), -2584);
    EXPECT_EQ(LastErrorMesg(), "error evaluating function:  NormalDist (interval 0 to 10, 5, -1)");
}

// The noisy-sum rule against the figures and a convolution of the
// groups' distributions.
TEST_F(NodeEvalTest, NoisySumIntervalProbabilities) {
    Bnode_bn* s = Continuous("s", {0, 1, 2, 3, 6});
    ASSERT_EQ(AddLink_ibn(a, s), nullptr);
    Eqn(s, "p (s | a) = NoisySumTableDist (s, 0, a, 1, 0.3, 2, true, 1, 0.5, 3)");
    struct Case {
        double a, lo, hi, want;
    } cases[] = {
        {1, 2, 3, 0.15}, {1, 3, 6, 0.5}, {1, 0, 1, 0.35}, {1, 5, 6, 0.15}, {1, 1, 2, 0},
        // The first group's trigger is 0: it adds nothing.
        {0, 3, 6, 0.5},  {0, 0, 1, 0.5}, {0, 2, 3, 0},
    };
    for (const Case& k : cases) EXPECT_NEAR(Interval(s, {k.a, 0}, k.lo, k.hi), k.want, 1e-12) << k.lo;

    // Random groups: each value's probability against the convolution.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20; ++trial) {
        std::string text = "p (s | a) = NoisySumTableDist (s, 0";
        std::map<int, double> dist{{0, 1.0}};
        const int groups = 1 + (int)(rng() % 4);
        for (int g = 0; g < groups; ++g) {
            const int pairs = (int)(rng() % 3);
            const bool on = rng() % 4 != 0;
            text += on ? ", true, " : ", false, ";
            text += std::to_string(pairs);
            std::map<int, double> entries;
            double left = 1;
            for (int k = 0; k < pairs; ++k) {
                const double p = (double)(1 + rng() % 4) / 10.0;
                const int v = (int)(rng() % 5);
                left -= p;
                entries[v] += p;
                text += ", " + std::to_string(p) + ", " + std::to_string(v);
            }
            if (!on) continue;
            if (left > 1e-9) entries[0] += left;
            std::map<int, double> next;
            for (auto [s1, p1] : dist)
                for (auto [s2, p2] : entries) next[s1 + s2] += p1 * p2;
            dist = next;
        }
        text += ")";
        SCOPED_TRACE(text);
        Eqn(s, text);
        for (int v = 0; v <= 20; ++v) {
            const double want = dist.count(v) ? dist[v] : 0.0;
            EXPECT_NEAR(Interval(s, {1, 0}, v - 0.5, v + 0.5), want, 1e-9) << v;
        }
    }
}

// A count that does not fit the arguments gives the bad value; too many
// combinations for one interval is refused.
TEST_F(NodeEvalTest, NoisySumWalkIsGuarded) {
    Bnode_bn* s = Continuous("s", {0, 1, 2, 3, 6});
    ASSERT_EQ(AddLink_ibn(a, s), nullptr);
    for (double count : {2.5, -1.0, 4.0, 1e12}) {
        SCOPED_TRACE(count);
        Eqn(s, "p (s | a) = NoisySumTableDist (s, 0, a, 1, 0.3, 2, true, 1, 0.5, 3)");
        auto* call = static_cast<exprnf_hv*>(s->rel.eqncompiled->func->body.tree);
        ASSERT_EQ(call->args[3]->kind, NUMBER_EXPRN);
        call->args[3]->getNum()->value = count;
        EXPECT_EQ(Interval(s, {1, 0}, 0, 1), ImpossFloat_hv);
        EXPECT_EQ(LastErrorNumber(), -2584);
    }
    std::string text = "p (s | a) = NoisySumTableDist (s, 0";
    for (int g = 0; g < 8; ++g) {
        text += ", true, 8";
        for (int k = 0; k < 8; ++k) text += ", 0.1, " + std::to_string(k);
    }
    text += ")";
    Eqn(s, text);
    EXPECT_EQ(Interval(s, {1, 0}, 0, 1), ImpossFloat_hv);
    EXPECT_EQ(LastErrorNumber(), -5866);
}

TEST_F(NodeEvalTest, WhichEquationsEvaluateByIntegral) {
    Bnode_bn* s = Continuous("s", {0, 1, 2});
    ASSERT_EQ(AddLink_ibn(a, s), nullptr);
    struct Case {
        Bnode_bn* node;
        const char* text;
        bool on, off;
    } cases[] = {
        {c, "p (c | a) = NormalDist (c, a, 2)", true, false},
        {c, "p (c | a) = NormalDist (c + 1, a, 2)", false, false},
        {c, "p (c | a) = NormalDist (a, c, 2)", false, false},
        {c, "p (c | a) = NormalDist (c, a * c, 2)", false, false},
        // Distributions of c picked by conditions on the parents, or weighed
        // and added, have their distributions' interval chances; any other
        // use of c is sampled.
        {c, "p (c | a) = a > 0 ? NormalDist (c, a, 2) : NormalDist (c, 0, 1)", true, false},
        {c, "p (c | a) = 0.3 * NormalDist (c, a, 2) + GammaDist (c, 2, 1) * 0.7 / (1 + a)", true, false},
        {c, "p (c | a) = a > 0 ? 0 : LaplaceDist (c, 1, a + 1)", true, false},
        {c, "p (c | a) = c > 0 ? NormalDist (c, a, 2) : NormalDist (c, 0, 1)", false, false},
        {c, "p (c | a) = a > 0 ? 0.5 : NormalDist (c, 0, 1)", false, false},
        {c, "p (c | a) = NormalDist (c, a, 2) * NormalDist (c, 0, 1)", false, false},
        {c, "p (c | a) = NormalDist (c, a, 2) - NormalDist (c, 0, 1)", false, false},
        {c, "p (c | a) = NormalDist (c, a, 2) / c", false, false},
        {c, "p (c | a) = HypergeometricDist (c, 10, 5, 3)", true, false},
        {x, "p (x | a) = NormalDist (x, a, 2)", false, false},
        {s, "p (s | a) = NoisySumTableDist (s, 0, a, 1, 0.3, 2)", true, true},
        {x, "p (x | a) = NoisyMaxTableDist (x, 3, 0.2, 0.3, 0.5, a)", true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Eqn(k.node, k.text);
        EXPECT_EQ(CanEvalByIntegral(*k.node, k.node->rel.eqncompiled), k.on);
        Calc_eqn_to_table_using_integral_pref_bn = false;
        EXPECT_EQ(CanEvalByIntegral(*k.node, k.node->rel.eqncompiled), k.off);
        Calc_eqn_to_table_using_integral_pref_bn = true;
    }
}

TEST_F(NodeEvalTest, EqualityConstrainedNodes) {
    Bnode_bn* e = net->newNode("e", 2);
    ASSERT_EQ(AddLink_ibn(a, e), nullptr);
    ASSERT_EQ(AddLink_ibn(b, e), nullptr);
    struct Case {
        const char* names[2];
        const char* text;
        int stateWhenEqual;
    } cases[] = {
        {{"false", "true"}, "e (a, b) = a == b", 1},
        {{"false", "true"}, "e (a, b) = b == a", 1},
        {{"false", "true"}, "e (a, b) = a != b", 0},
        {{"false", "true"}, "e (a, b) = ! (a == b)", 0},
        {{"true", "false"}, "e (a, b) = a == b", 0},
        {{"yes", "no"}, "e (a, b) = a != b", 1},
        {{"no", "yes"}, "e (a, b) = a != b", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        SetNodeStateNames_bn(e, (std::string(k.names[0]) + "," + k.names[1]).c_str());
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        Eqn(e, k.text);
        ASSERT_EQ(RefreshEqn(*e), nullptr);   // the reader reads the order of the names
        e->calcval.state = k.stateWhenEqual;
        EXPECT_EQ(GetEqualityConstrainedNode(*e, a), nullptr);
        e->calcval.state = 1 - k.stateWhenEqual;
        EXPECT_EQ(GetEqualityConstrainedNode(*e, a), b);
        EXPECT_EQ(GetEqualityConstrainedNode(*e, b), a);
        e->calcval.state = UNDEF_STATE;
        EXPECT_EQ(GetEqualityConstrainedNode(*e, b), a);
    }
    // Other shapes and too few parents.
    e->calcval.state = 0;
    Eqn(e, "e (a, b) = a == 1");
    EXPECT_EQ(GetEqualityConstrainedNode(*e, a), nullptr);
    Eqn(e, "e (a, b) = a < b");
    EXPECT_EQ(GetEqualityConstrainedNode(*e, a), nullptr);
    SetNodeStateNames_bn(e, "yes,no");
    Eqn(e, "e (a, b) = ! (a != b)");   // read as two wrappers, for the true-first names
    EXPECT_EQ(GetEqualityConstrainedNode(*e, a), nullptr);
    Bnode_bn* one = net->newNode("one", 2);
    SetNodeStateNames_bn(one, "false,true");
    ASSERT_EQ(AddLink_ibn(a, one), nullptr);
    Eqn(one, "one (a) = a == a");
    one->calcval.state = 0;
    EXPECT_EQ(GetEqualityConstrainedNode(*one, a), nullptr);
}

// Nodes with only an equation get their values in deterministic updating
// and in forward sampling.
TEST_F(NodeEvalTest, EquationOnlyNodesAreEvaluated) {
    Eqn(x, "x (a) = a + 1");
    Eqn(c, "c (a) = a * 10 + 2.5");
    EXPECT_TRUE(PrepareDeterminReln(*x));
    EnterFinding_bn(a, 1);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_EQ(DoDeterministicUpdating(*net), nullptr);
    EXPECT_EQ(x->calcval.state, 2);
    EXPECT_EQ(c->calcval.real, 12.5);
    EXPECT_EQ(c->calcval.state, 1);
    // A probabilistic equation gives no calculated value.
    Eqn(x, "p (x | a) = 1/3");
    EXPECT_FALSE(PrepareDeterminReln(*x));

    Eqn(x, "x (a) = 2 - a");
    SimScratch sc;
    RandGen_hv* gen = NetRandGen(net);
    ASSERT_NE(gen, nullptr);
    for (int s = 0; s < 2; ++s) {
        a->state39 = s;
        ASSERT_EQ(SimulateNodeValue(*x, net->newKlabel(), sc, *gen), 0) << LastErrorMesg();
        EXPECT_EQ(x->state39, 2 - s);
        ASSERT_EQ(SimulateNodeValue(*c, net->newKlabel(), sc, *gen), 0) << LastErrorMesg();
        EXPECT_EQ(c->value39, s * 10 + 2.5);
        EXPECT_EQ(c->state39, s);
    }
    // A value outside the equation's states fails the draw with its error.
    Eqn(x, "x (a) = a + 5");
    EXPECT_EQ(SimulateNodeValue(*x, net->newKlabel(), sc, *gen), -3);
    EXPECT_EQ(LastErrorNumber(), -2115);
}

}  // namespace
