// Compiled expression code against the tree evaluator: random trees over
// every kind of node (the lazy built-ins, a user function, constants with
// and without a value, bad and non-finite values) walked over an odometer
// of variable values with their hoisted parts kept between steps; every
// value the code gives must be the tree's to the bit, and every evaluation
// it declines must be one where the tree gives the bad value.  Trees of a
// shape the code does not cover are declined whole.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/expr_trees.h"
#include "support/library_fixture.h"
#include "core/errors.h"
#include "core/memory.h"
#include "equations/eqneval.h"
#include "equations/eqnprog.h"
#include "model/exprn.h"
#include "foundation/numparse.h"

namespace {

using ExprTrees::App;
using ExprTrees::Num;
using ExprTrees::Var;

bool SameValue(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

class EqnProgTest : public StartedLibraryTest {
protected:
    std::unique_ptr<EqnConx_hv> cx;
    std::vector<func_hv*> funcs;
    func_hv* user = nullptr;   // u (p, q) = a random body over its two arguments
    std::vector<EqnConst_hv*> consts;
    std::vector<double> pool;
    std::mt19937_64 rng{20261217};

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        cx = std::make_unique<EqnConx_hv>(GlobalEqnContext_hv);
        const char* names[] = {"plus",   "minus", "mult",    "div",     "mod",   "rem",   "power", "and",
                               "or",     "if",    "not",     "neg",     "less",  "equal", "sqrt",  "log",
                               "min",    "max",   "select0", "select1", "member", "floor", "factorial",
                               "avg",    "clip",  "xor",     "NumberTrue", "NormalDist", "BinomialDist"};
        for (const char* n : names) {
            func_hv* f = LookupFunc_hv(n, -1, GlobalEqnContext_hv);
            ASSERT_NE(f, nullptr) << n;
            funcs.push_back(f);
        }
        consts.push_back(LookupConst_hv("pi", GlobalEqnContext_hv));
        consts.push_back(AddEqnConst_hv(cx.get(), "unset_c", UndefDbl_hv, 2, nullptr));
        consts.push_back(AddEqnConst_hv(cx.get(), "huge_c", 1e300, 2, nullptr));
        for (EqnConst_hv* c : consts) ASSERT_NE(c, nullptr);
        pool = {0,   1,    2,     3,   -1, 0.5, -2.5, 7.25, 1e300, -1e300, -0.0, InfinityDbl_hv, NegInfinityDbl_hv,
                std::numeric_limits<double>::quiet_NaN(), BadDbl_hv, UndefDbl_hv};
        user = new func_hv(NewCopy("u"), 2, cx.get());
        user->body.tree = Tree(3, 2, false);
        cx->functions.add(user);
    }
    void TearDown() override {
        cx.reset();
        ClearErrors_ihv(*env, XXX_ERR, false);
        StartedLibraryTest::TearDown();
    }

    int Pick(int n) { return (int)(rng() % (uint64_t)n); }
    double Value() { return Pick(4) == 0 ? pool[(size_t)Pick((int)pool.size())] : (double)(Pick(7) - 2); }

    // A random tree of at most `depth` levels over `nvars` variables (with
    // calls of the user function when `withUser`).
    exprn_hv* Tree(int depth, int nvars, bool withUser) {
        const int kind = depth <= 0 ? Pick(3) : Pick(10);
        if (kind == 0) return Num(Value());
        if (kind == 1 || (kind == 2 && Pick(3) != 0)) return Var(Pick(nvars));
        if (kind == 2) return new exprnc_hv(consts[(size_t)Pick((int)consts.size())]);
        func_hv* f = withUser && Pick(8) == 0 ? user : funcs[(size_t)Pick((int)funcs.size())];
        const int n = f->varArity ? 1 + Pick(4) : f->formals.count;
        exprnf_hv* a = new exprnf_hv(f);
        for (int i = 0; i < n; ++i) a->args.add(Tree(depth - 1, nvars, withUser));
        return a;
    }
};

TEST_F(EqnProgTest, RandomTreesGiveTheTreeEvaluatorsValueOverAWalk) {
    constexpr int NV = 4, VALUES = 3;
    int compared = 0, declined = 0, hoistedTrees = 0;
    for (int t = 0; t < 4000; ++t) {
        std::unique_ptr<exprn_hv> tree(Tree(2 + Pick(4), NV, true));
        // Variable v is set by walk position levels[v]; the last position
        // changes every step.  Some trees hoist nothing, some everything.
        int levels[NV];
        for (int v = 0; v < NV; ++v) levels[v] = v;
        std::shuffle(levels, levels + NV, rng);
        const int innermost = t % 5 == 0 ? -1 : NV - 1;
        double choices[NV][VALUES];
        for (auto& c : choices)
            for (double& x : c) x = Value();
        EqnProgram_hv prog;
        ASSERT_TRUE(prog.compile(tree.get(), levels, NV, innermost));
        hoistedTrees += prog.hoisted() > 0;
        int at[NV] = {0, 0, 0, 0};   // by walk position
        double values[NV];
        int changed = -1;
        for (int step = 0; step < 81; ++step) {
            for (int v = 0; v < NV; ++v) values[v] = choices[v][at[levels[v]]];
            prog.refresh(changed, values);
            double fast = 0, slow = 0;
            const bool ok = prog.evaluate(values, fast);
            (void)eval_num_eqn(tree.get(), cx.get(), values, &slow);
            if (ok) {
                ASSERT_TRUE(SameValue(fast, slow)) << "tree " << t << " step " << step << ": " << fast << " vs " << slow;
                ASSERT_FALSE(slow == BadDbl_hv);
                ++compared;
            } else {
                ASSERT_EQ(slow, BadDbl_hv) << "tree " << t << " step " << step;
                ++declined;
            }
            for (int p = NV - 1; p >= 0; --p) {
                changed = p;
                if (++at[p] < VALUES) break;
                at[p] = 0;
            }
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // The walk must exercise both outcomes and the hoisting.
    EXPECT_GT(compared, 10000);
    EXPECT_GT(declined, 1000);
    EXPECT_GT(hoistedTrees, 500);
}

TEST_F(EqnProgTest, LazyArgumentsThatAreSkippedStayZeroAndUncomputed) {
    func_hv* iff = LookupFunc_hv("if", -1, GlobalEqnContext_hv);
    func_hv* sel0 = LookupFunc_hv("select0", -1, GlobalEqnContext_hv);
    func_hv* sel1 = LookupFunc_hv("select1", -1, GlobalEqnContext_hv);
    func_hv* andf = LookupFunc_hv("and", -1, GlobalEqnContext_hv);
    func_hv* member = LookupFunc_hv("member", -1, GlobalEqnContext_hv);
    func_hv* div = LookupFunc_hv("div", -1, GlobalEqnContext_hv);
    // 1 / 0 is bad: a tree that reaches it gives the bad value; one that
    // skips it does not.
    auto bad = [&] { return App(div, {Num(1), Num(0)}); };
    struct Case {
        const char* what;
        exprn_hv* tree;
        double x;        // variable 0
        double expect;   // BadDbl_hv: declined
    } cases[] = {
        {"if true", App(iff, {Var(0), Num(5), bad()}), 1, 5},
        {"if false", App(iff, {Var(0), bad(), Num(6)}), 0, 6},
        {"if NaN takes the then branch", App(iff, {Var(0), Num(5), bad()}), std::nan(""), 5},
        {"if reaches the bad branch", App(iff, {Var(0), bad(), Num(6)}), 1, BadDbl_hv},
        {"select0 picks one", App(sel0, {Var(0), bad(), Num(8), bad()}), 1.9, 8},
        {"select0 out of range", App(sel0, {Var(0), bad(), bad()}), 2, BadDbl_hv},
        {"select1 picks one", App(sel1, {Var(0), Num(3), bad()}), 1, 3},
        {"select1 below range", App(sel1, {Var(0), Num(3), bad()}), 0.5, BadDbl_hv},
        {"and stops at 0", App(andf, {Var(0), bad()}), 0, 0},
        {"member stops at a match", App(member, {Var(0), Num(4), Num(2), bad()}), 2, 1},
        {"member goes on to the bad one", App(member, {Var(0), Num(4), bad()}), 2, BadDbl_hv},
        {"a bad variable", App(iff, {Num(1), Var(0), Num(0)}), BadDbl_hv, BadDbl_hv},
    };
    for (const Case& c : cases) {
        std::unique_ptr<exprn_hv> tree(c.tree);
        for (int innermost : {-1, 0, 1}) {
            const int level = 0;
            EqnProgram_hv prog;
            ASSERT_TRUE(prog.compile(tree.get(), &level, 1, innermost)) << c.what;
            prog.refresh(-1, &c.x);
            double fast = 0, slow = 0;
            const bool ok = prog.evaluate(&c.x, fast);
            (void)eval_num_eqn(tree.get(), cx.get(), &c.x, &slow);
            EXPECT_TRUE(SameValue(slow, c.expect)) << c.what << ": tree gives " << slow;
            if (c.expect == BadDbl_hv) {
                EXPECT_FALSE(ok) << c.what;
            } else {
                EXPECT_TRUE(ok) << c.what;
                EXPECT_TRUE(SameValue(fast, c.expect)) << c.what << ": " << fast;
            }
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

TEST_F(EqnProgTest, ShapesItDoesNotCoverAreDeclinedWhole) {
    func_hv* plus = LookupFunc_hv("plus", -1, GlobalEqnContext_hv);
    func_hv* minus = LookupFunc_hv("minus", -1, GlobalEqnContext_hv);
    func_hv* bodiless = new func_hv(NewCopy("nobody"), 1, cx.get());
    bodiless->bodyIsTree = 0;
    cx->functions.add(bodiless);
    // A user function whose body reads an argument it does not have, and
    // one that calls itself.
    func_hv* reaching = new func_hv(NewCopy("reach"), 1, cx.get());
    reaching->body.tree = Var(3);
    cx->functions.add(reaching);
    func_hv* looping = new func_hv(NewCopy("loop"), 1, cx.get());
    looping->body.tree = App(looping, {Var(0)});
    cx->functions.add(looping);
    const int levels[2] = {0, 1};
    struct Case {
        const char* what;
        exprn_hv* tree;
    } cases[] = {
        {"variable beyond the list", App(plus, {Var(0), Var(2)})},
        {"negative variable", Var(-1)},
        {"fixed arity with a missing argument", App(minus, {Var(0)})},
        {"a function without body", App(bodiless, {Num(1)})},
        {"a user function reading past its arguments", App(reaching, {Num(1)})},
        {"a user function calling itself", App(looping, {Num(1)})},
    };
    for (const Case& c : cases) {
        std::unique_ptr<exprn_hv> tree(c.tree);
        for (int innermost : {-1, 1}) {
            EqnProgram_hv prog;
            EXPECT_FALSE(prog.compile(tree.get(), levels, 2, innermost)) << c.what;
            EXPECT_FALSE(prog.usable());
            double out = 7;
            const double zeros[2] = {0, 0};
            EXPECT_FALSE(prog.evaluate(zeros, out));
            EXPECT_EQ(out, 7);
        }
    }
    // The null tree and the unset pointer.
    EqnProgram_hv prog;
    EXPECT_FALSE(prog.compile(nullptr, levels, 2, 1));
    EXPECT_FALSE(prog.compile(static_cast<const exprn_hv*>(UNDEF_PTR), levels, 2, 1));
}

}  // namespace
