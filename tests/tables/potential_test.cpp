// Table and constant potentials: pointwise operations, summing out,
// restriction to a scene, and the text and equation forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "model/bnet.h"
#include "tables/potential.h"
#include "tables/pottable.h"
#include "textio/FileStr.h"

namespace {

// Checks potentials by comparing the true values of their results with values computed directly.
// Tab builds a potential that owns its table, an operation is called on it, and Names and Values
// read the variables and cells of whatever comes back. A successful operation takes over the
// object it is called on and returns the potential to keep using, which may be the same object or
// a replacement, so tests delete the returned pointer. A refused operation throws and leaves the
// receiver as it was, still owned by the test.
class PotentialTest : public NetTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr;

    PotentialTest() : NetTest("pots") {}
    void SetUp() override {
        NetTest::SetUp();
        // Stops when the base SetUp has failed, because the nodes below can't be made without its
        // net.
        if (HasFatalFailure()) return;
        A = net->newNode("A", 2);
        B = net->newNode("B", 3);
        C = net->newNode("C", 2);
    }
    // An owned table potential over the nodes with these true values.
    static TablePot* Tab(const BndList_bn& nodes, const std::vector<double>& values, double factor = 1) {
        auto* t = new PotTable_bn(nodes);
        t->allocateOrThrow();
        EXPECT_EQ((int)values.size(), t->numEntries);
        // Stores value / factor, so the true values are the same whatever factor a test picks. A
        // value of 4 with factor 2 is stored as 2.
        for (int i = 0; i < t->numEntries; ++i) t->data[i] = (float)(values[(size_t)i] / factor);
        t->factor = factor;
        // The true hands the table over to the potential, which then owns it, so tests delete just
        // the potential.
        return new TablePot(t, true);
    }
    static std::vector<double> Values(const Potential* p) {
        // The cast below relies on this kind. ASSERT can't be used in a function that returns a
        // value, so a mismatch is recorded but doesn't stop the function.
        EXPECT_EQ(p->getKind(), TABLE_POT);
        const PotTable_bn& t = *static_cast<const TablePot*>(p)->table;
        std::vector<double> v((size_t)t.numEntries);
        for (int i = 0; i < t.numEntries; ++i) v[(size_t)i] = t.data[i] * t.factor;
        return v;
    }
    // The variables in table order, which decides what each cell of Values stands for.
    static std::vector<std::string> Names(const Potential* p) {
        std::vector<std::string> n;
        for (const Bnode_bn* nd : static_cast<const TablePot*>(p)->table->nodes) n.push_back(nd->getName());
        return n;
    }
    static void ExpectValues(const Potential* p, const std::vector<double>& want, const std::string& what) {
        std::vector<double> got = Values(p);
        ASSERT_EQ(got.size(), want.size()) << what;
        // The tolerance is absolute, which suits the small numbers used in these tests.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " cell " << i;
    }
    static double Value(const Potential* p) {
        EXPECT_EQ(p->getKind(), CONSTANT_POT);
        return static_cast<const ConstantPot*>(p)->value;
    }
};

// The cell for a and c is a * 2 + c. No value is zero, so the table can be a divisor in all six
// operations.
const std::vector<double> T4 = {0.5, 1, 2, 4};   // a table over (A, C)

TEST_F(PotentialTest, ZeroConstantTimesOrOverATableStaysZero) {
    std::unique_ptr<TablePot> t(Tab(List({A, C}), T4));
    for (PotOperEN op : {MULTIPLY_OPER, DIVIDE_OPER}) {
        ConstantPot* k = new ConstantPot(0);
        Potential* r = k->operPointwise(*t, op);
        // The same object has to come back: zero times or over this table is zero everywhere, so
        // no table is made. There is therefore one object to delete, through r.
        EXPECT_EQ(r, k) << op;
        EXPECT_EQ(Value(r), 0.0);
        delete r;
    }
}

// A constant against a table: the constant is replaced by a table potential
// holding the result, for all six operations.
TEST_F(PotentialTest, ConstantAgainstATableGivesATable) {
    std::unique_ptr<TablePot> t(Tab(List({A, C}), T4, 2));
    struct Case {
        PotOperEN op;
        double (*f)(double k, double x);
    } cases[] = {
        {ADD_OPER, [](double k, double x) { return k + x; }},
        {SUBTRACT_OPER, [](double k, double x) { return k - x; }},
        {SUBTRACT_FROM_OPER, [](double k, double x) { return x - k; }},
        {MULTIPLY_OPER, [](double k, double x) { return k * x; }},
        {DIVIDE_OPER, [](double k, double x) { return k / x; }},
        {DIVIDE_INTO_OPER, [](double k, double x) { return x / k; }},
    };
    for (const Case& c : cases) {
        // The new constant is given up to the call. It is replaced by the result, so r is the
        // pointer to delete.
        Potential* r = (new ConstantPot(2))->operPointwise(*t, c.op);
        std::vector<double> want;
        for (double x : T4) want.push_back(c.f(2, x));
        ExpectValues(r, want, "op " + std::to_string(c.op));
        // The result must have storage of its own. If it shared the operand's table, deleting r
        // would take the table away from t.
        EXPECT_NE(static_cast<TablePot*>(r)->table, t->table);
        delete r;
    }
    ExpectValues(t.get(), T4, "operand untouched");
}

// A table against a constant, and against a table over other variables: the
// result covers table 1's variables in order, then table 2's new ones.
TEST_F(PotentialTest, TableOperationsWidenInAFixedOrder) {
    // Both tables contain B, so the result has 2 * 3 * 2 = 12 cells. For A = 1, B = 2, C = 0 the
    // operands are ab[5] = 6 and bc[4] = 2.5, and their sum is 8.5.
    const std::vector<double> ab = {1, 2, 3, 4, 5, 6}, bc = {0.5, 1, 1.5, 2, 2.5, 4};
    struct Case {
        PotOperEN op;
        double (*f)(double x, double y);
    } cases[] = {
        {ADD_OPER, [](double x, double y) { return x + y; }},
        {SUBTRACT_OPER, [](double x, double y) { return x - y; }},
        {SUBTRACT_FROM_OPER, [](double x, double y) { return y - x; }},
        {MULTIPLY_OPER, [](double x, double y) { return x * y; }},
        {DIVIDE_OPER, [](double x, double y) { return x / y; }},
        {DIVIDE_INTO_OPER, [](double x, double y) { return y / x; }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TablePot> other(Tab(List({B, C}), bc, 0.5));
        // The factors 4 and 0.5 differ, so adding or subtracting stored entries without bringing
        // them to a common factor would give wrong values.
        Potential* r = Tab(List({A, B}), ab, 4)->operPointwise(*other, c.op);
        EXPECT_EQ(Names(r), (std::vector<std::string>{"A", "B", "C"})) << c.op;
        std::vector<double> want;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 3; ++b)
                for (int cc = 0; cc < 2; ++cc) want.push_back(c.f(ab[(size_t)(a * 3 + b)], bc[(size_t)(b * 2 + cc)]));
        ExpectValues(r, want, "op " + std::to_string(c.op));
        delete r;
    }
    for (const Case& c : cases) {
        // A constant brings no new variables, so the table keeps its four cells and each is
        // combined with 4.
        Potential* r = Tab(List({A, C}), T4)->operPointwise(ConstantPot(4), c.op);
        std::vector<double> want;
        for (double x : T4) want.push_back(c.f(x, 4));
        ExpectValues(r, want, "constant op " + std::to_string(c.op));
        delete r;
    }
}

// A non-zero value over a zero divisor is error -2240 and changes nothing;
// 0 over 0 gives 0.
TEST_F(PotentialTest, ZeroDivisorsAreRefusedWithoutChange) {
    // The zero in cell 0 meets 0.5 when this table divides T4, and 3 or 5 when it divides a
    // constant, so each of those divisions has to be refused.
    const std::vector<double> withZero = {0, 1, 2, 4};
    std::unique_ptr<TablePot> t(Tab(List({A, C}), T4));
    std::unique_ptr<TablePot> z(Tab(List({A, C}), withZero));
    std::unique_ptr<Potential> k(new ConstantPot(5)), zero(new ConstantPot(0));
    struct Case {
        const char* name;
        std::function<void()> run;
        // The potential that the call would have changed. The unique_ptrs go on owning these
        // objects because every call in the list throws; a call that succeeded could replace the
        // object behind its owner's back.
        Potential* operand;
    } cases[] = {
        {"table over table", [&] { t->operPointwise(*z, DIVIDE_OPER); }, t.get()},
        {"table into table", [&] { z->operPointwise(*t, DIVIDE_INTO_OPER); }, z.get()},
        {"scalar over table", [&] { z->divScalarBy(3); }, z.get()},
        {"table over constant 0", [&] { t->operPointwise(ConstantPot(0), DIVIDE_OPER); }, t.get()},
        {"constant over constant 0", [&] { k->operPointwise(ConstantPot(0), DIVIDE_OPER); }, k.get()},
        {"constant over table", [&] { k->operPointwise(*z, DIVIDE_OPER); }, k.get()},
        {"table into constant 0", [&] { zero->operPointwise(*t, DIVIDE_INTO_OPER); }, zero.get()},
    };
    for (const Case& c : cases) {
        // Each case starts with no recorded errors, so one refused division can't affect the next.
        ClearErrors_ihv(*env, XXX_ERR, false);
        rept_hv* r = ThrownReport(c.run);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->number, -2240) << c.name;
        // The tables are compared after each case, while the two constants are checked once after
        // the loop.
        if (c.operand == t.get()) ExpectValues(t.get(), T4, c.name);
        if (c.operand == z.get()) ExpectValues(z.get(), withZero, c.name);
    }
    EXPECT_EQ(Value(k.get()), 5.0);
    EXPECT_EQ(Value(zero.get()), 0.0);
    ClearErrors_ihv(*env, XXX_ERR, false);

    // 0 over 0 is 0, both ways.
    std::unique_ptr<TablePot> z2(Tab(List({A, C}), withZero));
    // Dividing {0, 1, 2, 4} by itself gives 1 in every cell but the first, where 0 over 0 is taken
    // as 0.
    Potential* r = Tab(List({A, C}), withZero)->operPointwise(*z2, DIVIDE_OPER);
    ExpectValues(r, {0, 1, 1, 1}, "0/0");
    delete r;
    r = Tab(List({A, C}), withZero)->operPointwise(*z2, DIVIDE_INTO_OPER);
    ExpectValues(r, {0, 1, 1, 1}, "0/0 into");
    delete r;
    std::unique_ptr<TablePot> allZero(Tab(List({A, C}), {0, 0, 0, 0}));
    // The unique_ptr gives up the table first because the call succeeds and takes it over; r is
    // deleted below instead.
    r = allZero.release()->operPointwise(ConstantPot(0), DIVIDE_OPER);
    ExpectValues(r, {0, 0, 0, 0}, "zeros/0");
    delete r;
}

// Operations the potentials do not have are internal failures raised before
// anything changes.
TEST_F(PotentialTest, UnsupportedOperationsFailBeforeAnyChange) {
    std::unique_ptr<TablePot> t(Tab(List({A, C}), T4));
    std::unique_ptr<Potential> k(new ConstantPot(3));
    // Neither -1 nor 6 names an operation, and the cast lets them through to the check made at run
    // time.
    for (int op : {-1, 6}) {
        EXPECT_FALSE(FailureText([&] { t->operPointwise(*k, (PotOperEN)op); }).empty()) << op;
        EXPECT_FALSE(FailureText([&] { k->operPointwise(*t, (PotOperEN)op); }).empty()) << op;
    }
    ExpectValues(t.get(), T4, "table");
    EXPECT_EQ(Value(k.get()), 3.0);
    vec_hv<const Varbl_bn*> vars;
    vars.add(&A->var);
    // Left empty while `vars` has one entry. Each variable needs its number of states beside it,
    // so the unequal lengths are refused before any summing.
    vec_hv<int> counts;
    EXPECT_NE(FailureText([&] { t->sumOutVars_sub(vars, counts); }).find("over_vars.num() == numstates.num()"),
              std::string::npos);
    ExpectValues(t.get(), T4, "table after sum");
    vars.clear();
}

TEST_F(PotentialTest, SummingOut) {
    vec_hv<const Varbl_bn*> vars;
    // A constant is multiplied by the numbers of states.
    std::unique_ptr<Potential> k(new ConstantPot(0.5));
    vars.add(&A->var);
    vars.add(&B->var);
    // Summing a constant over A and B multiplies it by 2 * 3, so 0.5 becomes 3. The same object is
    // changed and returned.
    EXPECT_EQ(k->sumOutVars(vars), k.get());
    EXPECT_DOUBLE_EQ(Value(k.get()), 3.0);
    // A variable the table lacks doubles it (2 states).
    vars.clear();
    vars.add(&C->var);
    std::unique_ptr<Potential> t(Tab(List({A, B}), {1, 2, 3, 4, 5, 6}, 2));
    EXPECT_EQ(t->sumOutVars(vars), t.get());
    ExpectValues(t.get(), {2, 4, 6, 8, 10, 12}, "absent variable");
    // One of its own variables: the rest keep their order.
    vars.clear();
    vars.add(&A->var);
    // Adds the cells for the two states of A: 2 + 8, 4 + 10 and 6 + 12. Just B remains, with the
    // values {10, 14, 18}.
    t->sumOutVars(vars);
    EXPECT_EQ(Names(t.get()), std::vector<std::string>{"B"});
    ExpectValues(t.get(), {10, 14, 18}, "A out");
    // Everything: a table of no dimensions holding the total.
    vars.add(&B->var);
    t->sumOutVars(vars);
    EXPECT_TRUE(Names(t.get()).empty());
    ExpectValues(t.get(), {84}, "all out");   // (10 + 14 + 18) × 2 for A again
    vars.clear();
}

TEST_F(PotentialTest, RestrictionToAScene) {
    std::unique_ptr<TablePot> t(Tab(List({A, B}), {1, 2, 3, 4, 5, 6}));
    SceneH scene(0.35, 3.0);
    // Fixes B at state 2, which selects cells 2 and 5 of a table over (A, B).
    scene.enter(&B->var, 2);
    // The copy covers just the variables the scene leaves open, so it is a two-cell table over A
    // with the values 3 and 6. The original is untouched and is used again below.
    std::unique_ptr<Potential> d(t->dupInContext(scene));
    EXPECT_EQ(Names(d.get()), std::vector<std::string>{"A"});
    ExpectValues(d.get(), {3, 6}, "dup");
    // A constant operation under the scene works on the slice alone.
    Potential* r = t.release()->operPointwise_sub(ConstantPot(10), ADD_OPER, scene);
    ExpectValues(r, {13, 16}, "add under scene");
    delete r;
    // And a constant writes its value into every cell of a table's slice.
    PotTable_bn dest(List({A, B}));
    dest.allocateOrThrow();
    // The zeros make it visible that cells outside the slice are left alone; the constant goes
    // into cells 2 and 5.
    dest.fill(0);
    ConstantPot(7).toTable_sub(dest, scene);
    std::vector<float> got(dest.data, dest.data + 6);
    EXPECT_EQ(got, (std::vector<float>{0, 0, 7, 0, 0, 7}));
    std::unique_ptr<TablePot> u(Tab(List({A, B}), {1, 2, 3, 4, 5, 6}, 4));
    PotTable_bn whole(List({B, A}));
    // The destination has the reversed order and no storage yet, so the values have to be moved by
    // variable and not by position: cell b * 2 + a receives 1 + a * 3 + b.
    u->toTable(whole);
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 2; ++a) EXPECT_NEAR(whole.data[b * 2 + a] * whole.factor, 1 + a * 3 + b, 1e-6);
}

TEST_F(PotentialTest, EqualityAndSize) {
    std::unique_ptr<TablePot> t(Tab(List({A, C}), T4)), u(Tab(List({A, C}), T4)), v(Tab(List({A, C}), {1, 1, 1, 1}));
    EXPECT_TRUE(t->equals(*u));
    EXPECT_FALSE(t->equals(*v));
    // Potentials of different kinds are unequal, whatever their values.
    EXPECT_FALSE(t->equals(ConstantPot(1)));
    EXPECT_TRUE(ConstantPot(2).equals(ConstantPot(2)));
    // NaN differs from itself in floating-point comparison, so two NaN constants are not equal.
    EXPECT_FALSE(ConstantPot(NAN).equals(ConstantPot(NAN)));
    // The complexity of a table is its number of cells, 2 * 2 = 4, and a constant counts as one.
    EXPECT_EQ(t->findComplexity(nullptr), 4.0);
    EXPECT_EQ(ConstantPot(9).findComplexity(nullptr), 1.0);
}

TEST_F(PotentialTest, TextAndEquationForms) {
    struct Case {
        double value;
        const char* text;
    } numbers[] = {{0.5, "0.5"}, {1e-7, "1e-07"}, {-3, "-3"}};
    for (const Case& c : numbers) {
        FileStr out;
        ConstantPot(c.value).print(out);
        EXPECT_EQ(Text(out), c.text);
    }
    // With a factor of 2 the value 0.7 is stored as 0.35, so the searches for 0.7 and 0.4 below
    // fail if a form writes stored entries instead of true values.
    std::unique_ptr<TablePot> t(Tab(List({A, B}), {0.1, 0.2, 0.7, 0.3, 0.3, 0.4}, 2));
    FileStr eqn;
    t->toEqn(eqn);
    // The form begins with the number of variables, followed by each name and its number of
    // states. Calling rfind with position 0 tests for a prefix.
    EXPECT_EQ(Text(eqn).rfind("ProductTable (2, A, 2, B, 3, ", 0), 0u) << Text(eqn);
    EXPECT_NE(Text(eqn).find("0.7"), std::string::npos) << Text(eqn);
    EXPECT_EQ(Text(eqn).substr(Text(eqn).size() - 2), ")\n");
    FileStr text;
    t->print(text);
    EXPECT_EQ(Text(text).rfind("Table (over vars A, B)\n\t", 0), 0u) << Text(text);
    EXPECT_NE(Text(text).find("0.4"), std::string::npos) << Text(text);
    // Printing reads the true values without touching the table, which may
    // be a view of another's storage.
    EXPECT_EQ(t->table->factor, 2.0);
    EXPECT_FLOAT_EQ(t->table->data[2], 0.35f);
}

// The polynomial form cannot stand alone: a minimal completion shows its
// scalar operations, and a table refuses it as an operand.
struct TestPoly : PolyPot {
    // These overrides make the type concrete so that an object can be created. The test calls the
    // scalar operations and none of these directly.
    bool equals(const Potential&) const override { return false; }
    Potential* operPointwise(const Potential&, PotOperEN) override { return this; }
    Potential* sumOutVars(PotVars&) override { return this; }
    Potential* operPointwise_sub(const Potential&, PotOperEN, SceneH&) override { return this; }
    Potential* sumOutVars_sub(PotVars&, vect_hv<int>&) override { return this; }
};

TEST_F(PotentialTest, PolynomialScalarOperations) {
    TestPoly p;
    p.numcoefs = 2;
    p.coefs[1] = new double[2]{1, -2};
    p.constant = 3;
    // Adding affects the constant alone and multiplying affects every coefficient, so the constant
    // becomes (3 + 1) * 2 = 8 and the coefficients {2, -4}.
    p.addScalar(1);
    p.multScalar(2);
    EXPECT_EQ(p.constant, 8.0);
    EXPECT_EQ(p.coefs[1][1], -4.0);
    // Computes 10 minus the polynomial: the constant becomes 10 - 8 = 2 and the coefficients
    // change sign, so 2 becomes -2.
    p.subFromScalar(10);
    EXPECT_EQ(p.constant, 2.0);
    EXPECT_EQ(p.coefs[1][0], -2.0);
    EXPECT_EQ(p.findComplexity(nullptr), 0.0);
    SceneH scene(0.35, 3.0);
    EXPECT_EQ(p.dupInContext(scene), nullptr);
    // A scalar divided by a polynomial is not a polynomial in general, so the operation is refused
    // as a failure.
    EXPECT_FALSE(FailureText([&] { p.divScalarBy(2); }).empty());
    std::unique_ptr<TablePot> t(Tab(List({A, C}), T4));
    EXPECT_FALSE(FailureText([&] { t->operPointwise(p, ADD_OPER); }).empty());
    std::unique_ptr<Potential> k(new ConstantPot(1));
    EXPECT_FALSE(FailureText([&] { k->operPointwise(p, MULTIPLY_OPER); }).empty());
    ExpectValues(t.get(), T4, "table");
    EXPECT_EQ(Value(k.get()), 1.0);
}

// A widening past the largest table is refused with the table's memory
// error, and the table stays as it was.
TEST_F(PotentialTest, AWideningTooLargeToMakeIsRefused) {
    Bnode_bn* n[4];
    for (int i = 0; i < 4; ++i) n[i] = net->newNode("Big", 1000);
    // Each table has 1000 * 1000 = 1,000,000 cells and fits in memory. With no variable in common,
    // their sum would need 10^12 cells, more than a 32-bit int can count.
    std::vector<double> ones(1000000, 1.0);
    std::unique_ptr<TablePot> t(Tab(List({n[0], n[1]}), ones));
    std::unique_ptr<TablePot> u(Tab(List({n[2], n[3]}), ones));
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The call throws before it takes over t, so the unique_ptr still owns a valid potential and
    // the checks below may read it.
    EXPECT_NE(ThrownReport([&] { t->operPointwise(*u, ADD_OPER); }), nullptr);
    EXPECT_EQ(t->table->numEntries, 1000000);
    EXPECT_EQ(t->table->nodes.num(), 2);
    // Looks at the last cell to show that the old storage is still there at its full length.
    EXPECT_EQ(t->table->data[999999], 1.0f);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace
