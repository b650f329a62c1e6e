// Rewriting trees in place: the hidden wrappers and their undoing, merging
// nested associative calls (against a count of the nodes that vanish and
// the order of the leaves that stay), and the per-link arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/expr_trees.h"
#include "support/library_fixture.h"
#include "core/memory.h"
#include "equations/eqncontext.h"
#include "equations/rewrite.h"
#include "foundation/numparse.h"

namespace {

using ExprTrees::App;
using ExprTrees::Num;
using ExprTrees::Var;
const exprnf_hv* AsApp(const exprn_hv* e) { return static_cast<const exprnf_hv*>(e); }

func_hv* NewFunc(EqnConx_hv& cx, const char* name, int count, bool assoc) {
    func_hv* f = new func_hv(NewCopy(name), count, &cx);
    f->bodyIsTree = 0;
    f->assoc = assoc;
    cx.functions.add(f);
    return f;
}

// The root context's hidden functions the wrappers use, added for the test
// when the root lacks them (and removed after); and plus, minus, and, or
// with the flags of the built-in table in a context of the test's own.
class RewriteTest : public StartedLibraryTest {
protected:
    EqnConx_hv own{nullptr};
    func_hv *plus = nullptr, *minus = nullptr, *andf = nullptr, *orf = nullptr, *mult = nullptr;
    int added = 0;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* name : {"_discretize", "_levels", "_find0", "_select0", "_not", "_BernoulliDist"}) {
            if (LookupFunc_hv(name, -1, GlobalEqnContext_hv)) continue;
            NewFunc(*GlobalEqnContext_hv, name, std::string(name) == "_not" ? 1 : -1, false);
            ++added;
        }
        plus = NewFunc(own, "plus", -1, true);
        minus = NewFunc(own, "minus", 2, false);
        andf = NewFunc(own, "and", -1, true);
        orf = NewFunc(own, "or", -1, true);
        mult = NewFunc(own, "mult", -1, true);
    }
    void TearDown() override {
        EqnVec_hv<func_hv*>& fs = GlobalEqnContext_hv->functions;
        for (; added > 0; --added) delete fs.items[--fs.count];
        StartedLibraryTest::TearDown();
    }
    func_hv* Root(const char* name) { return LookupFunc_hv(name, -1, GlobalEqnContext_hv); }
    // The message of the internal error that f raises ("" when none).
    template <class F>
    std::string InternalError(F&& f) {
        return InternalErrorOf(*env, f);
    }
};

TEST_F(RewriteTest, NestedAssociativeCallsMerge) {
    struct Case {
        const char* what;
        exprn_hv* tree;
        exprn_hv* want;
        int merges;
    } cases[] = {
        {"plus(plus(a,b),c,plus(d,plus(e,f)))",
         App(plus, {App(plus, {Var(0), Var(1)}), Var(2), App(plus, {Var(3), App(plus, {Var(4), Var(5)})})}),
         App(plus, {Var(0), Var(1), Var(2), Var(3), Var(4), Var(5)}), 3},
        {"minus(minus(a,b),c)", App(minus, {App(minus, {Var(0), Var(1)}), Var(2)}),
         App(minus, {App(minus, {Var(0), Var(1)}), Var(2)}), 0},
        {"and(and(a,b),or(c,d))", App(andf, {App(andf, {Var(0), Var(1)}), App(orf, {Var(2), Var(3)})}),
         App(andf, {Var(0), Var(1), App(orf, {Var(2), Var(3)})}), 1},
        {"minus(plus(plus(a,b),c),d)", App(minus, {App(plus, {App(plus, {Var(0), Var(1)}), Var(2)}), Var(3)}),
         App(minus, {App(plus, {Var(0), Var(1), Var(2)}), Var(3)}), 1},
        {"plus(mult(mult(a,b)),plus(null))", App(plus, {App(mult, {App(mult, {Var(0), Var(1)})}), App(plus, {nullptr})}),
         App(plus, {App(mult, {Var(0), Var(1)}), nullptr}), 2},
        {"plus()", App(plus, {}), App(plus, {}), 0},
        {"a number", Num(1), Num(1), 0},
    };
    for (Case& c : cases) {
        EXPECT_EQ(AssocFlattenEqn(c.tree), c.merges) << c.what;
        EXPECT_TRUE(c.tree->equals(c.want)) << c.what;
        delete c.tree;
        delete c.want;
    }
    EXPECT_EQ(AssocFlattenEqn(nullptr), 0);
    // Associative without variable arity, or variable arity without the
    // flag: nothing merges.
    func_hv* fixed = NewFunc(own, "fixed", 2, true);
    func_hv* loose = NewFunc(own, "loose", -1, false);
    for (func_hv* f : {fixed, loose}) {
        std::unique_ptr<exprn_hv> t(App(f, {App(f, {Var(0), Var(1)}), Var(2)}));
        std::unique_ptr<exprn_hv> same(DupExprn_hv(t.get()));
        EXPECT_EQ(AssocFlattenEqn(t.get()), 0) << f->name;
        EXPECT_TRUE(t->equals(same.get())) << f->name;
    }
    // A placeholder argument stays where it is.
    exprn_hv* const undef = static_cast<exprn_hv*>(UNDEF_PTR);
    std::unique_ptr<exprn_hv> t(App(plus, {undef, App(plus, {Var(0), undef})}));
    EXPECT_EQ(AssocFlattenEqn(t.get()), 1);
    ASSERT_EQ(AsApp(t.get())->args.count, 3);
    EXPECT_EQ(AsApp(t.get())->args[0], undef);
    EXPECT_EQ(AsApp(t.get())->args[2], undef);
}

// Random trees of plus, mult and minus: after merging no associative call
// has a direct argument of its own function, the leaves keep their order,
// and the count is the number of application nodes that vanished.
TEST_F(RewriteTest, MergingRandomTreesKeepsTheLeavesAndCountsWhatVanished) {
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int leaf = 0;
    std::function<exprn_hv*(int)> build = [&](int depth) -> exprn_hv* {
        if (depth == 0 || next() % 4 == 0) return Var(leaf++);
        func_hv* f = next() % 3 == 0 ? minus : next() % 2 ? plus : mult;
        const int n = f == minus ? 2 : 1 + (int)(next() % 4);
        exprnf_hv* a = new exprnf_hv(f);
        for (int i = 0; i < n; ++i) a->args.add(build(depth - 1));
        return a;
    };
    std::function<void(const exprn_hv*, std::vector<int>&, int&)> walk = [&](const exprn_hv* e, std::vector<int>& leaves,
                                                                              int& apps) {
        if (!e->isFuncExpr()) {
            leaves.push_back(static_cast<const exprnv_hv*>(e)->index);
            return;
        }
        ++apps;
        const exprnf_hv* a = AsApp(e);
        for (int i = 0; i < a->args.count; ++i) walk(a->args[i], leaves, apps);
    };
    std::function<bool(const exprn_hv*)> flat = [&](const exprn_hv* e) {
        if (!e->isFuncExpr()) return true;
        const exprnf_hv* a = AsApp(e);
        for (int i = 0; i < a->args.count; ++i) {
            const exprn_hv* x = a->args[i];
            if (a->func->assoc && x->isFuncExpr() && AsApp(x)->func == a->func) return false;
            if (!flat(x)) return false;
        }
        return true;
    };
    for (int round = 0; round < 200; ++round) {
        leaf = 0;
        std::unique_ptr<exprn_hv> t(build(6));
        std::vector<int> before, after;
        int appsBefore = 0, appsAfter = 0;
        walk(t.get(), before, appsBefore);
        const int merges = AssocFlattenEqn(t.get());
        walk(t.get(), after, appsAfter);
        EXPECT_EQ(after, before) << round;
        EXPECT_EQ(merges, appsBefore - appsAfter) << round;
        EXPECT_TRUE(flat(t.get())) << round;
        EXPECT_EQ(AssocFlattenEqn(t.get()), 0) << round;   // merging again changes nothing
    }
}

TEST_F(RewriteTest, WrappersAndTheirUndoing) {
    const double levels[] = {1.5, 2.5, 7};
    exprn_hv* v = Var(3);
    exprn_hv* e = Make_Levels_Eqn(v, levels, 3);
    ASSERT_TRUE(e->isFuncExpr());
    const exprnf_hv* a = AsApp(e);
    EXPECT_EQ(a->func, Root("_levels"));
    ASSERT_EQ(a->args.count, 4);
    EXPECT_EQ(a->args.capacity, 4);   // room for all at once
    EXPECT_EQ(a->args[0], v);
    for (int i = 0; i < 3; ++i) {
        const exprnn_hv* n = a->args[i + 1]->getNum();
        EXPECT_EQ(n->value, levels[i]);
        EXPECT_EQ(n->digits, DEFAULT_EQN_DIGITS);
        EXPECT_EQ(n->units, nullptr);
    }
    exprn_hv* back = e;
    undo_make_levels_eqn(&back);
    EXPECT_EQ(back, v);   // the numbers went with the application (ASan)
    undo_make_levels_eqn(&back);
    EXPECT_EQ(back, v);   // anything else is left alone
    // RepnsVarToJustVar takes _levels and _discretize off, nothing else.
    const double thresholds[] = {0, 10};
    for (int k = 0; k < 3; ++k) {
        exprn_hv* w = k == 0 ? Make_Levels_Eqn(back, levels, 3)
                    : k == 1 ? Make_Discretize_Eqn(back, thresholds, 2)
                             : Make_Level_To_State_Eqn(back, levels, 3);
        exprn_hv* r = w;
        RepnsVarToJustVar(&r);
        if (k < 2) {
            EXPECT_EQ(r, v) << k;
        } else {
            EXPECT_EQ(r, w);
            EXPECT_EQ(AsApp(w)->func, Root("_find0"));
            exprn_hv* u = w;
            undo_make_levels_eqn(&u);   // not a _levels application
            EXPECT_EQ(u, w);
            RemoveOuterFuncCall(&r);
            EXPECT_EQ(r, v);
        }
        back = r;
    }
    // The mapping takes ints as numbers; the negation has one argument.
    const int map[] = {2, 0, 1};
    std::unique_ptr<exprn_hv> m(Make_Mapping_Eqn(Var(0), map, 3));
    std::unique_ptr<exprn_hv> want(App(Root("_select0"), {Var(0), Num(2), Num(0), Num(1)}));
    EXPECT_TRUE(m->equals(want.get()));
    std::unique_ptr<exprn_hv> neg(Make_Priv_Negated_Eqn(Var(1)));
    std::unique_ptr<exprn_hv> wantNeg(App(Root("_not"), {Var(1)}));
    EXPECT_TRUE(neg->equals(wantNeg.get()));
    // Bernoulli: the node's variable, negated when its states run true first.
    std::unique_ptr<exprn_hv> b1(Make_Bernoullied_Eqn(Num(0.3), 0, false));
    std::unique_ptr<exprn_hv> w1(App(Root("_BernoulliDist"), {Var(0), Num(0.3)}));
    EXPECT_TRUE(b1->equals(w1.get()));
    std::unique_ptr<exprn_hv> b2(Make_Bernoullied_Eqn(Num(0.3), 0, true));
    std::unique_ptr<exprn_hv> w2(App(Root("_BernoulliDist"), {App(Root("_not"), {Var(0)}), Num(0.3)}));
    EXPECT_TRUE(b2->equals(w2.get()));
    // No numbers: the wrapper holds the tree alone.
    std::unique_ptr<exprn_hv> bare(Make_Discretize_Eqn(Var(2), nullptr, 0));
    EXPECT_EQ(AsApp(bare.get())->args.count, 1);
    delete v;
}

// The negation's function turns 0 into 1 and anything else into 0, when the
// root holds the built-in body.
TEST_F(RewriteTest, TheNegationGivesTheOppositeBoolean) {
    std::unique_ptr<exprn_hv> neg(Make_Priv_Negated_Eqn(Var(0)));
    const func_hv* f = AsApp(neg.get())->func;
    if (f->bodyIsTree || !f->body.fixed) GTEST_SKIP() << "no built-in body for _not";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : {0.0, -0.0, 1.0, 2.0, -3.5, nan}) {
        double r = -1;
        f->body.fixed(&x, r);
        EXPECT_EQ(r, x == 0 ? 1 : 0) << x;
    }
}

TEST_F(RewriteTest, MisuseIsAnInternalErrorAndTheTreeStaysWithTheCaller) {
    std::unique_ptr<exprn_hv> n(Num(4));
    const double levels[] = {1, 2};
    EXPECT_NE(InternalError([&] { Make_Levels_Eqn(n.get(), levels, 2); }).find("(eqn && eqn->isVar())"),
              std::string::npos);
    EXPECT_NE(InternalError([&] { Make_Levels_Eqn(nullptr, levels, 2); }), "");
    exprn_hv* p = n.get();
    EXPECT_NE(InternalError([&] { RemoveOuterFuncCall(&p); }).find("(*eqnv && (*eqnv)->isFuncExpr())"),
              std::string::npos);
    EXPECT_EQ(p, n.get());
    exprn_hv* none = nullptr;
    EXPECT_NE(InternalError([&] { RemoveOuterFuncCall(&none); }), "");
    undo_make_levels_eqn(&none);
    RepnsVarToJustVar(&none);
    EXPECT_EQ(none, nullptr);
    // A root without the hidden function: an internal error from "Equation".
    EqnConx_hv empty(nullptr);
    EqnConx_hv* root = GlobalEqnContext_hv;
    GlobalEqnContext_hv = &empty;
    const std::string m = InternalError([&] { Make_Priv_Negated_Eqn(n.get()); });
    GlobalEqnContext_hv = root;
    EXPECT_EQ(m.rfind("Equation-", 0), 0u) << m;
}

TEST_F(RewriteTest, PerLinkArraysDropTheirDefaults) {
    exprn_hv* const undef = static_cast<exprn_hv*>(UNDEF_PTR);
    auto inf = [] { return Num(InfinityDbl_hv); };
    // [infinity, null] goes; [infinity, 3] leaves [null, 3]; [placeholder] stays.
    exprn_hv** a = new exprn_hv*[2]{inf(), nullptr};
    DeleteIfFullOfNullOrInfinity(&a, 2);
    EXPECT_EQ(a, nullptr);
    exprn_hv** b = new exprn_hv*[2]{inf(), Num(3)};
    exprn_hv* three = b[1];
    DeleteIfFullOfNullOrInfinity(&b, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[0], nullptr);
    EXPECT_EQ(b[1], three);
    exprn_hv** c = new exprn_hv*[1]{undef};
    DeleteIfFullOfNullOrInfinity(&c, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], undef);
    delete[] c;
    // Negative infinity, a variable and NaN are not the default.
    exprn_hv** d = new exprn_hv*[3]{Num(NegInfinityDbl_hv), Var(0), Num(UndefDbl_hv)};
    DeleteIfFullOfNullOrInfinity(&d, 3);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d[0], nullptr);
    EXPECT_NE(d[1], nullptr);
    // Zeros for delays (-0 is 0 too), only over the first n entries.
    exprn_hv** z = new exprn_hv*[3]{Num(0), Num(-0.0), Num(0)};
    NullifyZeroArrEqn(z, 2);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z[0], nullptr);
    EXPECT_EQ(z[1], nullptr);
    EXPECT_NE(z[2], nullptr);
    DeleteIfFullOfNullOrZero(&z, 3);
    EXPECT_EQ(z, nullptr);
    // Null arrays and counts of 0 or less.
    exprn_hv** nul = nullptr;
    DeleteIfFullOfNullOrZero(&nul, 3);
    DeleteIfFullOfNullOrInfinity(&nul, 3);
    EXPECT_EQ(nul, nullptr);
    NullifyZeroArrEqn(nullptr, 4);
    NullifyInfinityArrEqn(b, -1);
    EXPECT_EQ(b[1], three);
    NullifyZeroArrEqn(b, 0);
    DeleteArrEqn(b, 2);
    DeleteArrEqn(d, 3);
}

}  // namespace
