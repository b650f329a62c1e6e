// Expression trees, function records and equation contexts: lookups through
// parent contexts, defining and shadowing constants, structural equality,
// deep copies, the memory estimate and the arrays of per-link trees.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "support/expr_trees.h"
#include "support/library_fixture.h"
#include "core/memory.h"
#include "equations/eqncontext.h"
#include "foundation/numparse.h"
#include "foundation/utils.h"

namespace {

// Trees are made by hand until the equation reader exists.
using ExprTrees::App;
using ExprTrees::Num;
using ExprTrees::Var;

// Adds a function record to a context: `count` formals (-1 variable arity),
// an optional operator symbol.
func_hv* AddFunc(EqnConx_hv& cx, const char* name, int count, const char* symbol = nullptr) {
    // The record gets its own copy of the name, and the context's list gets the record's address.
    // Tests keep the raw pointer only to compare with lookup results and never delete it.
    func_hv* f = new func_hv(NewCopy(name), count, &cx);
    // A new record starts with bodyIsTree 1 and a null body. These stand for functions that have
    // no tree to evaluate, so the mark is cleared.
    f->bodyIsTree = 0;
    if (symbol) f->symbol = NewCopy(symbol);
    cx.functions.add(f);
    return f;
}

class ExprnTest : public StartedLibraryTest {
protected:
    // The message of the internal error that f raises ("" when none).
    template <class F>
    std::string InternalError(F&& f) {
        return InternalErrorOf(*env, f);
    }
};

// The search order under test is cx, then p2, then p1, then root, which is reached only through
// p1. Within one context the record added last is met first, and the argument count must fit as
// well as the name.
TEST_F(ExprnTest, LookupsSearchTheContextThenItsParentsLastAddedFirst) {
    // The order of declaration matters: locals are destroyed in reverse, so cx goes before the
    // contexts it points to as parents.
    EqnConx_hv root(nullptr), p1(&root), p2(nullptr), cx(&p1);
    cx.parents.add(&p2);   // searched before p1
    func_hv* plus = AddFunc(root, "plus", -1, "+");
    func_hv* minus = AddFunc(root, "minus", 2, "-");
    func_hv* neg = AddFunc(root, "neg", 1, "-");
    // Its arity of 1 fits the calls below that ask for "", so the null they expect can only come
    // from the empty text being refused, not from a count that fails to match.
    func_hv* blank = AddFunc(root, "", 1, "");
    func_hv* f1 = AddFunc(p1, "f", 1);
    func_hv* f2 = AddFunc(p2, "f", 1);
    func_hv* f2b = AddFunc(p2, "f", 2);
    func_hv* g1 = AddFunc(cx, "g", 0);
    func_hv* g2 = AddFunc(cx, "g", 0);   // added later: it wins

    struct Case {
        const char* name;
        // A count of -1 accepts any arity. That is why "f" with -1 gives f2b, the later of p2's
        // two records, while "f" with 3 finds nothing.
        int count;
        bool oper;
        func_hv* want;
    } cases[] = {
        {"+", 1, true, plus},  {"+", 7, true, plus},     {"-", 2, true, minus},  {"-", 1, true, neg},
        {"-", 3, true, nullptr}, {"", 1, true, nullptr}, {"", 1, false, nullptr}, {nullptr, 1, false, nullptr},
        {"f", 1, false, f2},   {"f", 2, false, f2b},     {"f", -1, false, f2b},  {"f", 3, false, nullptr},
        {"g", 0, false, g2},   {"plus", 0, false, plus}, {"plu", -1, false, nullptr}, {"plus", 2, true, nullptr},
        {"neg", 1, false, neg}, {"minus", 1, false, nullptr},
    };
    // Counts decide between records that share a symbol: "-" with 2 gives minus, with 1 gives neg,
    // and with 3 nothing. Variable arity fits 7 arguments as well as 0. Asking for the operator
    // "plus" gives null because operators are matched by symbol and not by function name.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " " + std::to_string(c.count));
        func_hv* got = c.oper ? LookupOper_hv(c.name, c.count, &cx) : LookupFunc_hv(c.name, c.count, &cx);
        EXPECT_EQ(got, c.want);
    }
    (void)blank;
    (void)f1;
    (void)g1;
    EXPECT_EQ(LookupFunc_hv("plus", -1, nullptr), nullptr);
    EXPECT_EQ(LookupFunc_hv("g", -1, &root), nullptr);   // children are not searched
    // A context that is its own ancestor ends the search instead of looping.
    EqnConx_hv loop(nullptr);
    loop.parents.add(&loop);
    EXPECT_EQ(LookupFunc_hv("nothing", -1, &loop), nullptr);
    EXPECT_EQ(LookupConst_hv("nothing", &loop), nullptr);
}

// Only -1 asks for variable arity, and it makes two entries. Another negative count such as -5 is
// taken as no arguments at all.
TEST_F(ExprnTest, FunctionRecordsStartAsTheyShould) {
    EqnConx_hv cx(nullptr);
    struct Case {
        int count;
        bool varArity;
        int formals;
    } cases[] = {{-1, true, 2}, {0, false, 0}, {-5, false, 0}, {1, false, 1}, {3, false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // The record is a local that is not added to cx, so it is destroyed at the end of the
        // round; cx is only pointed to.
        func_hv f(NewCopy("f"), c.count, &cx);
        EXPECT_EQ(f.varArity, c.varArity);
        // A wrong count stops the test here, since the loop below indexes the entries.
        ASSERT_EQ(f.formals.count, c.formals);
        for (int i = 0; i < f.formals.count; ++i) {
            EXPECT_EQ(f.formals[i].name, nullptr);
            EXPECT_EQ(f.formals[i].type, REAL_ETYPE);
        }
        EXPECT_EQ(f.result.type, REAL_ETYPE);
        EXPECT_EQ(f.result.name, nullptr);
        EXPECT_EQ(f.bodyIsTree, 1);
        EXPECT_TRUE(f.leftAssoc);
        EXPECT_FALSE(f.assoc);
        EXPECT_EQ(f.lazy, 0);
        EXPECT_EQ(f.symbol, nullptr);
        EXPECT_EQ(f.body.any, nullptr);
        EXPECT_EQ(f.cumulative, nullptr);
        EXPECT_EQ(f.context, &cx);
    }
    // With variable arity the entry for argument 5 is entry 1.
    func_hv v(NewCopy("v"), -1, &cx);
    // The two entries get different types so that the checks can tell which one an argument number
    // leads to: 0 stays at entry 0, while 5 is held to the last entry, 1.
    v.formals[0].type = BOOLEAN_ETYPE;
    v.formals[1].type = INTEGER_ETYPE;
    // Comparing addresses shows that formal() hands back the stored entry itself, so a change made
    // through it would reach the record.
    EXPECT_EQ(&v.formal(5), &v.formals[1]);
    EXPECT_EQ(v.formal(0).type, BOOLEAN_ETYPE);
    EXPECT_EQ(v.formal(5).type, INTEGER_ETYPE);
}

// Almost every field is set to something a fresh record would not have, so a field the copy
// constructor left out would show its default instead. bodyIsTree keeps its initial 1, which marks
// the body as a tree to be duplicated.
TEST_F(ExprnTest, CopyingAFunctionWithATreeBodyCopiesEverything) {
    EqnConx_hv cx(nullptr);
    func_hv* plus = AddFunc(cx, "plus", -1, "+");
    func_hv f(NewCopy("h"), 2, &cx);
    f.formals[0].name = NewCopy("x");
    f.formals[1].type = STATE_ETYPE;
    f.symbol = NewCopy("#");
    f.symbol2 = NewCopy(":");
    f.precedence = 77;
    f.leftAssoc = false;
    f.lazy = 3;
    f.bodyType = NUMERIC_ETYPE;
    f.result.type = INTEGER_ETYPE;
    // The call points to plus, which belongs to cx. Because cx is declared first it outlives both
    // f and g.
    f.body.tree = App(plus, {Var(0), Var(1), Num(2)});
    func_hv g(f);
    EXPECT_STREQ(g.name, "h");
    // The same text at another address: the copy has a string of its own, so neither record
    // depends on how long the other lives.
    EXPECT_NE(g.name, f.name);
    EXPECT_STREQ(g.formals[0].name, "x");
    EXPECT_NE(g.formals[0].name, f.formals[0].name);
    EXPECT_EQ(g.formals[1].name, nullptr);
    EXPECT_EQ(g.formals[1].type, STATE_ETYPE);
    EXPECT_STREQ(g.symbol, "#");
    EXPECT_STREQ(g.symbol2, ":");
    EXPECT_EQ(g.precedence, 77);
    EXPECT_FALSE(g.leftAssoc);
    EXPECT_EQ(g.lazy, 3);
    EXPECT_EQ(g.bodyType, NUMERIC_ETYPE);
    EXPECT_EQ(g.result.type, INTEGER_ETYPE);
    EXPECT_EQ(g.context, &cx);
    ASSERT_NE(g.body.tree, nullptr);
    EXPECT_NE(g.body.tree, f.body.tree);
    EXPECT_TRUE(g.body.tree->equals(f.body.tree));
}

// Two trees are equal when kinds, values, functions, argument counts and argument order agree all
// the way down. Constants and functions are compared by record, so two constants that both hold 1
// still differ.
TEST_F(ExprnTest, EqualityIsStructural) {
    EqnConx_hv cx(nullptr);
    func_hv* plus = AddFunc(cx, "plus", -1, "+");
    func_hv* mult = AddFunc(cx, "mult", -1, "*");
    EqnConst_hv* k1 = AddEqnConst_hv(&cx, "k1", 1, 2, ContinVarModel);
    EqnConst_hv* k2 = AddEqnConst_hv(&cx, "k2", 1, 2, ContinVarModel);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This is a marker and not the address of a tree, so equals() has to recognise it before
    // reading anything through it.
    exprn_hv* const undef = static_cast<exprn_hv*>(UNDEF_PTR);
    struct Case {
        const char* what;
        exprn_hv* a;
        exprn_hv* b;
        bool equal;
    } cases[] = {
        {"2 and 2.0 with other digits", Num(2, 1), Num(2.0, 3), true},
        {"two NaNs", Num(nan), Num(nan), false},
        {"0 and -0", Num(0.0), Num(-0.0), true},
        {"a number and a variable", Num(0), Var(0), false},
        {"same variable", Var(3), Var(3), true},
        {"other variable", Var(3), Var(4), false},
        {"same constant", new exprnc_hv(k1), new exprnc_hv(k1), true},
        {"constants of the same value", new exprnc_hv(k1), new exprnc_hv(k2), false},
        {"a + b twice", App(plus, {Var(0), Var(1)}), App(plus, {Var(0), Var(1)}), true},
        {"a + b and b + a", App(plus, {Var(0), Var(1)}), App(plus, {Var(1), Var(0)}), false},
        {"a + b and a * b", App(plus, {Var(0), Var(1)}), App(mult, {Var(0), Var(1)}), false},
        {"a + b and a + b + c", App(plus, {Var(0), Var(1)}), App(plus, {Var(0), Var(1), Var(2)}), false},
        {"nested", App(plus, {App(mult, {Num(2), Var(1)}), Num(1)}), App(plus, {App(mult, {Num(2), Var(1)}), Num(1)}),
         true},
        {"a null argument on both sides", App(plus, {nullptr, Var(1)}), App(plus, {nullptr, Var(1)}), true},
        {"a null argument on one side", App(plus, {nullptr, Var(1)}), App(plus, {Var(0), Var(1)}), false},
    };
    for (Case& c : cases) {
        // Both directions are tried because the two sides may be of different kinds, and then each
        // direction starts from a different node type.
        EXPECT_EQ(c.a->equals(c.b), c.equal) << c.what;
        EXPECT_EQ(c.b->equals(c.a), c.equal) << c.what;
        // In the NaN row this passes although a second NaN node is unequal, so identical pointers
        // must be accepted before any values are compared.
        EXPECT_TRUE(c.a->equals(c.a)) << c.what;   // the same pointer, a NaN included
        EXPECT_FALSE(c.a->equals(nullptr)) << c.what;
        EXPECT_FALSE(c.a->equals(undef)) << c.what;
        // The table holds raw pointers, so the trees are freed here. The functions and constants
        // they refer to are shared by several rows and stay with cx.
        delete c.a;
        delete c.b;
    }
}

TEST_F(ExprnTest, DeepCopiesKeepStateUnitsAndRefuseAnUnknownKind) {
    EqnConx_hv cx(nullptr);
    func_hv* plus = AddFunc(cx, "plus", -1, "+");
    EqnConst_hv* k = AddEqnConst_hv(&cx, "k", 4, 2, ContinVarModel);
    // The arguments cover the four kinds of node, a nested call and a null. Digits 9 and the state
    // units are there to show that the copy keeps more than the value.
    std::unique_ptr<exprn_hv> t(
        App(plus, {new exprnn_hv(1, 9, StateUnits), nullptr, new exprnc_hv(k), App(plus, {Var(2), Num(0.5)})}));
    std::unique_ptr<exprn_hv> d(DupExprn_hv(t.get()));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->equals(t.get()));
    const exprnf_hv* a = static_cast<const exprnf_hv*>(d.get());
    ASSERT_EQ(a->args.count, 4);
    EXPECT_EQ(a->args.capacity, 4);   // exactly as many slots as the source has
    EXPECT_NE(a->args[0], static_cast<const exprnf_hv*>(t.get())->args[0]);
    EXPECT_EQ(a->args[0]->getNum()->units, StateUnits);
    EXPECT_EQ(a->args[0]->getNum()->digits, 9);
    EXPECT_EQ(a->args[1], nullptr);
    // Nodes are duplicated but the records they name are not: the copy points to the same
    // constant, and below to the same function, as its source.
    EXPECT_EQ(static_cast<const exprnc_hv*>(a->args[2])->constant, k);
    EXPECT_EQ(a->func, plus);
    EXPECT_EQ(DupExprn_hv(nullptr), nullptr);

    // A kind outside 0 to 3, anywhere in the tree.
    exprnn_hv odd(1);
    odd.kind = 4;
    // rfind with position 0 can only match at the start of the string, so this checks that the
    // message begins with "Equation-".
    EXPECT_EQ(InternalError([&] { DupExprn_hv(&odd); }).rfind("Equation-", 0), 0u);
    exprnf_hv* holder = static_cast<exprnf_hv*>(App(plus, {Num(1), new exprnn_hv(2)}));
    // The first argument is sound and the second is not, so the copy meets the bad kind only below
    // the top node, after it has started.
    holder->args[1]->kind = 99;
    EXPECT_NE(InternalError([&] { delete DupExprn_hv(holder); }), "");
    // The real kind is put back before the delete, so that the tree is destroyed as the number
    // node it is.
    holder->args[1]->kind = NUMBER_EXPRN;
    delete holder;
    // odd still has kind 4 here, and getNum() refuses a node that is not marked as a number.
    EXPECT_NE(InternalError([&] { odd.getNum(); }), "");
}

TEST_F(ExprnTest, MemoryEstimate) {
    EqnConx_hv cx(nullptr);
    func_hv* f = AddFunc(cx, "f", 2);
    exprnf_hv app(f);
    // Reserving first fixes the capacity at 2, which makes the expected size exact: one call node,
    // two pointer slots, one number node and one variable node.
    app.args.reserve(2);
    app.args.add(Num(3));
    app.args.add(Var(0));
    EXPECT_EQ(app.args.capacity, 2);
    EXPECT_EQ(app.getMemUsedItself1(),
              (int64_t)(sizeof(exprnf_hv) + 2 * sizeof(exprn_hv*) + sizeof(exprnn_hv) + sizeof(exprnv_hv)));
    EXPECT_EQ(ExprnMemUsed(&app), app.getMemUsedItself1());
    EXPECT_EQ(ExprnMemUsed(nullptr), 0);
    // Spare capacity counts; null arguments add nothing.
    app.args.add(nullptr);   // grows to 2 * 2 + 32 slots
    EXPECT_EQ(app.args.capacity, 36);
    // Only three slots are in use but all 36 are counted. The null argument costs no more than its
    // slot.
    EXPECT_EQ(app.getMemUsedItself1(),
              (int64_t)(sizeof(exprnf_hv) + 36 * sizeof(exprn_hv*) + sizeof(exprnn_hv) + sizeof(exprnv_hv)));
    exprnv_hv v(1);
    EXPECT_EQ(v.getMemUsedItself1(), (int64_t)sizeof(exprnv_hv));
}

// The last argument but one of AddEqnConst_hv is the mode, which decides whether an existing name
// is refused, shadowed, duplicated or updated. net and other are children of the root, so the
// root's pi is visible from both.
TEST_F(ExprnTest, ConstantsAreDefinedShadowedAndUpdatedByMode) {
    EqnConst_hv* pi = LookupConst_hv("pi", GlobalEqnContext_hv);
    ASSERT_NE(pi, nullptr);
    EqnConx_hv net(GlobalEqnContext_hv);
    EXPECT_EQ(LookupConst_hv("pi", &net), pi);
    EXPECT_EQ(LookupConst_hv("", &net), nullptr);
    EXPECT_EQ(LookupConst_hv(nullptr, &net), nullptr);
    // Mode 1: an existing name (here the parent's) gives null, a new one is added.
    EXPECT_EQ(AddEqnConst_hv(&net, "pi", 3, 1, ContinVarModel), nullptr);
    EqnConst_hv* x = AddEqnConst_hv(&net, "x", 2.5, 1, ContinVarModel);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->context, &net);
    EXPECT_STREQ(x->getName(), "x");
    EXPECT_EQ(x->value.real, 2.5);
    EXPECT_EQ(x->value.state, UNDEF_STATE);
    // Mode 3 shadows the root's pi in this context only; again updates it here.
    EqnConst_hv* mine = AddEqnConst_hv(&net, "pi", 3, 3, ContinVarModel);
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, pi);
    EXPECT_EQ(LookupConst_hv("pi", &net), mine);
    EXPECT_EQ(LookupConst_hv("pi", GlobalEqnContext_hv), pi);
    EXPECT_EQ(pi->value.real, 3.141592653589793);
    EXPECT_EQ(AddEqnConst_hv(&net, "pi", 4, 3, ContinVarModel), mine);
    EXPECT_EQ(mine->value.real, 4);
    // x and the shadowing pi. Neither the refused call in mode 1 nor the second call in mode 3
    // added a record.
    EXPECT_EQ(net.constants.count, 2);
    // Mode 2 always adds; the newest wins.
    EqnConst_hv* again = AddEqnConst_hv(&net, "x", 7, 2, ContinVarModel);
    EXPECT_NE(again, x);
    EXPECT_EQ(LookupConst_hv("x", &net), again);
    // Mode 4 updates wherever the constant is: here the root's own record.
    EqnConx_hv other(GlobalEqnContext_hv);
    EXPECT_EQ(AddEqnConst_hv(&other, "pi", 3.25, 4, ContinVarModel), pi);
    EXPECT_EQ(pi->value.real, 3.25);
    EXPECT_EQ(other.constants.count, 0);
    // The root's own record was changed above, not a copy, so its value is put back before the
    // test ends.
    EXPECT_EQ(AddEqnConst_hv(&other, "pi", 3.141592653589793, 4, ContinVarModel), pi);
    EXPECT_EQ(pi->value.real, 3.141592653589793);
}

TEST_F(ExprnTest, AConstantsValueFollowsItsVariable) {
    EqnConx_hv cx(nullptr);
    // A discretized continuous variable: the state is the interval holding x.
    Varbl_bn cont("T", CONTINUOUS_VAR, 3);
    // Four thresholds bound three intervals, each including its lower end, so 10 falls in state 1.
    // The top threshold 30 still belongs to state 2, while -5 gives -1 and 31 gives 3.
    const double thresholds[] = {0, 10, 20, 30};
    cont.setLevels(thresholds, 4);
    // A discrete variable with levels, and one without.
    Varbl_bn lev("L", DISCRETE_VAR, 3);
    // A discrete variable has one level per state and x is taken as a state number: 2 gives 7, and
    // 0.9 is cut to state 0, which gives 1.5. Without levels, as in plain, the state is set but
    // the real value stays undefined.
    const double levels[] = {1.5, 2.5, 7};
    lev.setLevels(levels, 3);
    Varbl_bn plain("P", DISCRETE_VAR, 2);
    struct Case {
        const Varbl_bn* model;
        double x;
        int state;
        double real;   // NaN: the undefined value
    } cases[] = {
        {&cont, 15, 1, 15},   {&cont, 10, 1, 10},      {&cont, -5, -1, -5},  {&cont, 30, 2, 30},   {&cont, 31, 3, 31},
        {&cont, UndefDbl_hv, UNDEF_STATE, UndefDbl_hv}, {ContinVarModel, 15, UNDEF_STATE, 15},
        {&lev, 2, 2, 7},      {&lev, 0.9, 0, 1.5},     {&lev, -3, UNDEF_STATE, NAN},
        {&plain, 1, 1, NAN},  {nullptr, 8, UNDEF_STATE, 8},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        // Each row gets a fresh name, so no constant hides another; c0, the first row, is updated
        // again after the loop.
        std::string name = "c" + std::to_string(i++);
        EqnConst_hv* k = AddEqnConst_hv(&cx, name.c_str(), c.x, 2, c.model);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->value.state, c.state);
        // NaN cannot be tested with ==, so in the table it is only a mark. The value looked for is
        // UndefDbl_hv, which does compare equal to itself.
        if (std::isnan(c.real)) {
            EXPECT_EQ(k->value.real, UndefDbl_hv);
        } else {
            EXPECT_EQ(k->value.real, c.real);
        }
        // The constant copies its model's variable but puts its own name on it, so "T" becomes
        // "c0".
        EXPECT_STREQ(k->var.name, name.c_str());
        if (c.model) {
            EXPECT_EQ(k->var.numstates, c.model->numstates);
        }
    }
    // Updating with another model re-copies it: the constant changes kind.
    EqnConst_hv* k = AddEqnConst_hv(&cx, "c0", 2, 4, &lev);
    EXPECT_EQ(k->var.discrete, DISCRETE_VAR);
    EXPECT_EQ(k->value.state, 2);
    EXPECT_EQ(k->value.real, 7);
    EXPECT_STREQ(k->var.name, "c0");
    // A likelihood vector the constant holds is freed with it (ASan).
    k->value.likeli = new float[3]{0.2f, 0.3f, 0.5f};
    // An update drops the vector, since it described the earlier value. The one assigned next is
    // left for the constant's destruction.
    AddEqnConst_hv(&cx, "c0", 1, 4, &lev);
    EXPECT_EQ(k->value.likeli, nullptr);
    k->value.likeli = new float[3]{0.2f, 0.3f, 0.5f};
    // A state that the variable lacks is an internal error from "Value".
    for (double bad : {2.0, -1.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        const std::string m = InternalError([&] { AddEqnConst_hv(&cx, "bad", bad, 2, &plain); });
        EXPECT_EQ(m.rfind("Value-", 0), 0u) << bad << ": " << m;
        EXPECT_NE(m.find("st == UNDEF_STATE || (0 <= st && st < var.getNumStates())"), std::string::npos) << m;
    }
}

TEST_F(ExprnTest, ArraysOfPerLinkTrees) {
    exprn_hv* const undef = static_cast<exprn_hv*>(UNDEF_PTR);
    // One entry of each sort an array may hold: trees, a null and the undefined marker. The marker
    // must be passed on as it is and never followed.
    exprn_hv** a = new exprn_hv*[4]{Num(1), nullptr, undef, Var(2)};
    exprn_hv** b = DupArrEqn(a, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b[0], a[0]);
    EXPECT_EQ(b[1], nullptr);
    EXPECT_EQ(b[2], undef);
    EXPECT_TRUE(EqualArrEqn(a, b, 4));
    EXPECT_TRUE(EqualArrEqn(a, a, 4));
    EXPECT_TRUE(EqualArrEqn(nullptr, nullptr, 4));
    EXPECT_FALSE(EqualArrEqn(a, nullptr, 4));
    EXPECT_FALSE(EqualArrEqn(nullptr, b, 4));
    // Changing the copy's number must not reach a, so the two arrays now differ, in entry 0 only.
    b[0]->getNum()->value = 5;
    EXPECT_FALSE(EqualArrEqn(a, b, 4));
    EXPECT_TRUE(EqualArrEqn(a + 1, b + 1, 3));   // only the first n count
    EXPECT_TRUE(EqualArrEqn(a, b, 0));
    EXPECT_EQ(DupArrEqn(nullptr, 3), nullptr);
    // No entries still gives a real array, unlike a null source, so it has to be released with
    // DeleteArrEqn.
    exprn_hv** none = DupArrEqn(a, 0);
    EXPECT_NE(none, nullptr);
    DeleteArrEqn(none, 0);
    EXPECT_TRUE(Asserts([&] { DupArrEqn(a, -1); }));
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Variables anywhere in a tree.
    EqnConx_hv cx(nullptr);
    func_hv* f = AddFunc(cx, "f", -1);
    // The walk has to step over a null and the marker to finish, and must find variable 7 one call
    // down. The number 1 does not count as variable 1.
    std::unique_ptr<exprn_hv> t(App(f, {Num(1), App(f, {nullptr, Var(7)}), undef}));
    EXPECT_TRUE(VarAppearsInEqn(7, t.get()));
    EXPECT_FALSE(VarAppearsInEqn(1, t.get()));
    EXPECT_FALSE(VarAppearsInEqn(0, nullptr));
    EXPECT_TRUE(VarAppearsInEqn(2, a[3]));
    DeleteArrEqn(a, 4);
    DeleteArrEqn(b, 4);
    DeleteArrEqn(nullptr, 3);
}

}  // namespace
