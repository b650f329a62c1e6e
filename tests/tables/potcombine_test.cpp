// Operations on several tables: products, quotients, sums, differences,
// marginals and maxima, copies between layouts, and removal of the nodes a
// table doesn't depend on.  The general cases are checked against the true
// values (entry × factor) that a plain loop over the configurations gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "cases/caseset.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

// Checks table operations by comparing their results either with exact stored entries or with true
// values, meaning entry times factor. SetUp adds four nodes to the net, and each test builds its
// tables over ordered lists of them. Set and Fill allocate a table and write it, ForEach walks the
// configurations of a list, At reads the value an operand should contribute at one of them, and
// Truth with ExpectNear compares the outcome. Expected values have to be taken before an operation
// that works in place, since it overwrites its own operand. The held state of a node, state39, is
// shared through the node, so a test sets it before the call that depends on it.
class PotCombineTest : public MemoryLimitNetTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;

    PotCombineTest() : MemoryLimitNetTest("combine") {}
    void SetUp() override {
        MemoryLimitNetTest::SetUp();
        // A failed ASSERT in the base SetUp just returns from that function, so without this check
        // the lines below would go on to use a net that may not be there.
        if (HasFatalFailure()) return;
        // The state counts are 2, 3, 2 and 4. Tables are stored with the last node changing
        // fastest, so over (A, B) the cell for a and b is a * 3 + b, and over (B, A) it is b * 2 +
        // a.
        A = net->newNode("A", 2);
        B = net->newNode("B", 3);
        C = net->newNode("C", 2);
        D = net->newNode("D", 4);
    }

    // Gives the table these stored entries; its true values are the entries times the factor. The
    // list must hold one value for each configuration, in flat-index order.
    static void Set(PotTable0_bn& t, const std::vector<float>& v, double factor = 1) {
        t.allocateOrThrow();
        // A size mismatch leaves Set here, before the copy could run past the end of either array.
        // The calling test itself goes on.
        ASSERT_EQ(t.numEntries, (int)v.size());
        // The 4 is the size in bytes of one float entry.
        std::memcpy(t.data, v.data(), 4 * v.size());
        t.factor = factor;
    }
    // Distinct positive entries (seeded) with this factor.
    static void Fill(PotTable0_bn& t, double factor, unsigned seed) {
        t.allocateOrThrow();
        // Gives quarters from 0.25 to 2.75, which floats hold exactly; with seed 1, cell 0 is (1 +
        // 13 % 11) / 4 = 0.75. No entry is zero, so a filled table can serve as a divisor. The
        // pattern repeats after 11 cells.
        for (int i = 0; i < t.numEntries; ++i) t.data[i] = (float)(1 + (i * 7 + seed * 13) % 11) / 4;
        t.factor = factor;
    }
    // Stored entries without the factor, for tests that also fix how a value is split between
    // entry and factor.
    static std::vector<float> Entries(const PotTable0_bn& t) {
        return std::vector<float>(t.data, t.data + t.numEntries);
    }
    // Entry times factor in double, for tests where an operation is free to rescale the entries as
    // long as the product stays right.
    static std::vector<double> Truth(const PotTable0_bn& t) {
        std::vector<double> v(t.numEntries);
        for (int i = 0; i < t.numEntries; ++i) v[i] = t.data[i] * t.factor;
        return v;
    }
    // The true value of t's cell at a configuration of `over`: t's nodes
    // that `over` lacks are read at their state39.  A plain loop.
    static double At(const PotTable0_bn& t, const BndList_bn& over, const std::vector<int>& states) {
        long long index = 0;
        for (int i = 0; i < t.nodes.num(); ++i) {
            Bnode_bn* n = t.nodes[i];
            int k = over.indexOf(n);
            // A node that is in `over` takes its state from the configuration even if it also has
            // a held state; the held state counts just for the nodes `over` lacks.
            int s = k >= 0 ? states[k] : n->state39;
            // Builds the flat index one node at a time. For a table over (C, A) with C = 1 and A =
            // 0 it is 1 * 2 + 0 = 2.
            index = index * n->getNumStates() + s;
        }
        return t.data[index] * t.factor;
    }
    // Calls f with each configuration of the list, in flat-index order.
    static void ForEach(const BndList_bn& l, const std::function<void(int, const std::vector<int>&)>& f) {
        std::vector<int> s(l.num(), 0);
        int total = 1;
        // An empty list leaves the total at 1, so f is called once, with index 0 and no states.
        // That matches the single cell of a table without nodes.
        for (Bnode_bn* n : l) total *= n->getNumStates();
        for (int k = 0; k < total; ++k) {
            int r = k;
            // Splits the index into states from the last node back. Index 5 over (A, B) gives B =
            // 5 % 3 = 2, then A = 1, and 1 * 3 + 2 is 5 again.
            for (int i = l.num() - 1; i >= 0; --i) {
                s[i] = r % l[i]->getNumStates();
                r /= l[i]->getNumStates();
            }
            f(k, s);
        }
    }
    // The tolerance is relative, with a floor of 1e-30, so a wanted zero has to come out as
    // practically zero. The size check comes first because the loop indexes both vectors.
    static void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5 * std::fabs(want[i]) + 1e-30) << what << " cell " << i;
    }
};

// ---- Products, quotients, sums and differences over layouts ----------------------

struct Layout {
    const char* name;
    // The order counts as well as the members: {2, 0} means a table over (C, A), whose cells lie
    // differently from one over (A, C).
    std::vector<int> mine, other;   // indexes into A, B, C, D
};

TEST_F(PotCombineTest, BinaryOperationsMatchTrueValuesOverLayouts) {
    Bnode_bn* pool[] = {A, B, C, D};
    const Layout layouts[] = {
        {"same list", {0, 1, 2}, {0, 1, 2}},
        {"one node", {0, 1, 2}, {1}},
        {"permuted subset", {0, 1, 2}, {2, 0}},
        {"reversed", {0, 1, 2}, {2, 1, 0}},
        {"other without nodes", {0, 1, 2}, {}},
        {"this without nodes", {}, {1, 3}},
        {"other has a held node", {0, 1}, {1, 3}},
        {"disjoint", {2, 0}, {3}},
    };
    // Where `other` has a node that `mine` lacks, the operand is read at these states. For the
    // layout without nodes in `mine` that is B = 2 and D = 3, cell 2 * 4 + 3 = 11. A and C are in
    // `mine` whenever `other` uses them, so their held states must make no difference.
    A->state39 = 1;
    B->state39 = 2;
    C->state39 = 0;
    D->state39 = 3;
    enum Op { MULT, DIV, ADD, SUB, PRODUCT, COPY };
    for (const Layout& lay : layouts) {
        BndList_bn mine, other;
        for (int i : lay.mine) mine.add(pool[i]);
        for (int i : lay.other) other.add(pool[i]);
        for (Op op : {MULT, DIV, ADD, SUB, PRODUCT, COPY}) {
            // With 0.5 against the operand's 3, a result that dropped either factor, or applied
            // one twice, would be off by far more than the tolerance.
            for (double f1 : {1.0, 0.5}) {
                SCOPED_TRACE(std::string(lay.name) + " op " + std::to_string(op) + " factor " + std::to_string(f1));
                PotTable_bn t(mine), o(other);
                Fill(t, f1, 1);
                Fill(o, 3, 2);
                std::vector<double> want(t.numEntries);
                // The expected values are worked out before the operation runs, because multBy39,
                // divideBy39, addOn39 and subtractOff39 change t itself.
                ForEach(mine, [&](int k, const std::vector<int>& s) {
                    double x = t.data[k] * t.factor, y = At(o, mine, s);
                    switch (op) {
                        case MULT: case PRODUCT: want[k] = x * y; break;
                        case DIV: want[k] = x / y; break;
                        case ADD: want[k] = x + y; break;
                        case SUB: want[k] = x - y; break;
                        case COPY: want[k] = y; break;
                    }
                });
                // Left unallocated on purpose: makeProductOf and copyDataFrom have to make the
                // storage of their destination themselves.
                PotTable_bn result(mine);
                switch (op) {
                    case MULT: t.multBy39(o); break;
                    // The check ahead of the division makes sure that an error number seen
                    // afterwards comes from the division and not from an earlier turn.
                    case DIV: EXPECT_EQ(LastErrorNumber(), 0); t.divideBy39(o); break;
                    case ADD: t.addOn39(o, false); break;
                    case SUB: t.subtractOff39(o, 0); break;
                    case PRODUCT: result.makeProductOf(t, o); break;
                    case COPY: result.copyDataFrom(o); break;
                }
                EXPECT_EQ(LastErrorNumber(), 0);
                // The product and the copy are read from `result`, the in-place operations from t.
                // The comparison uses true values because the entries and the factor may be split
                // differently from the plain loop; the factor just has to stay positive.
                ExpectNear(op == PRODUCT || op == COPY ? Truth(result) : Truth(t), want, lay.name);
                EXPECT_GT(op == PRODUCT || op == COPY ? result.factor : t.factor, 0);
            }
        }
    }
}

TEST_F(PotCombineTest, ScalarOperandOnlyChangesTheFactor) {
    // The braces matter: with parentheses, half(BndList_bn()) would be read as the declaration of
    // a function. A table over an empty list has one cell and acts as a scalar.
    PotTable_bn t(List({A, B})), half{BndList_bn()};
    Fill(t, 1, 3);
    std::vector<float> before = Entries(t);
    Set(half, {0.5f});
    // From a factor of 1 the calls are expected to return 0.5 and then 0.5 / 0.5 = 1.0, while the
    // stored entries stay identical to the last bit.
    EXPECT_EQ(t.multBy39(half), 0.5);
    EXPECT_EQ(Entries(t), before);
    EXPECT_EQ(t.divideBy39(half), 1.0);
    EXPECT_EQ(Entries(t), before);
}

TEST_F(PotCombineTest, DivisionByABroadcastBlock) {
    PotTable_bn t(List({A, C})), d(List({A}));
    Set(t, {0, 0, 3, 4});
    Set(d, {0, 2});
    // Each cell of d divides the two cells of t that share its state of A. The block for A = 0 is
    // 0 / 0 and stays 0; the block for A = 1 becomes 3 / 2 and 4 / 2.
    t.divideBy39(d);
    EXPECT_EQ(Entries(t), (std::vector<float>{0, 0, 1.5f, 2}));
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(PotCombineTest, NonZeroOverZeroDivisorReportsAndLeavesTheTable) {
    struct Case {
        const char* name;
        BndList_bn mine, other;
        // Every case has at least one non-zero entry that meets a zero divisor: 3 / 0 in the first
        // three and 5 / 0 in the last. Other cells are valid or 0 / 0, so the division has to find
        // the bad one before it changes any of them.
        std::vector<float> t, d;
    } cases[] = {
        {"broadcast", List({A, C}), List({A}), {0, 0, 3, 4}, {2, 0}},
        {"same list", List({A, C}), List({A, C}), {1, 0, 3, 4}, {1, 1, 0, 2}},
        {"scalar divisor", List({A, C}), BndList_bn(), {0, 0, 3, 4}, {0}},
        {"this without nodes", BndList_bn(), List({A}), {5}, {2, 0}},
    };
    // Needed by the case without nodes, which reads the divisor at the held state of A. State 1
    // selects the 0 in {2, 0}; at state 0 the division would be a valid 5 / 2.
    A->state39 = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PotTable_bn t(c.mine), d(c.other);
        Set(t, c.t, 2);
        Set(d, c.d);
        rept_hv* err = nullptr;
        // The report comes back through the pointer and is also recorded as the last error, so
        // both are checked.
        t.divideBy39(d, &err);
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(err->number, -2240);
        EXPECT_EQ(LastErrorNumber(), -2240);
        EXPECT_EQ(Entries(t), c.t);
        EXPECT_EQ(t.factor, 2);
        // Clears the recorded error so that the next case can't pass on the number left by this
        // one.
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // 0 / 0 is 0 without a report.
    PotTable_bn z(List({A, C})), d(List({A}));
    Set(z, {0, 0, 3, 4});
    Set(d, {0, 2});
    rept_hv* err = nullptr;
    z.divideBy39(d, &err);
    EXPECT_EQ(err, nullptr);
}

TEST_F(PotCombineTest, QuotientOfThreeLayouts) {
    PotTable_bn t1(List({A, B})), t2(List({A, B})), sep(List({B}));
    Fill(t1, 2, 1);
    Fill(t2, 0.25, 2);
    // Unlike divideBy39, quotientOf gives 0 for a non-zero value over zero: t1 is positive in cell
    // 4, and the quotient there is expected to be 0.
    t2.data[4] = 0;
    // With the factor of 0.5 the true divisors are 1, 2 and 4, one for each state of B, and each
    // is used for both states of A.
    Set(sep, {2, 4, 8}, 0.5);
    PotTable_bn q(List({A, B}));
    q.allocateOrThrow();
    q.quotientOf(t1, t2);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(q.data[i] * q.factor, i == 4 ? 0 : t1.data[i] * 2 / (t2.data[i] * 0.25), 1e-5) << i;
    // Over the reversed list: t1 is moved into this table's layout first.
    PotTable_bn r(List({B, A}));
    r.allocateOrThrow();
    r.quotientOf(t1, sep);
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 2; ++a)
            EXPECT_NEAR(r.data[b * 2 + a] * r.factor, t1.data[a * 3 + b] * 2 / (sep.data[b] * 0.5), 1e-5);
}

TEST_F(PotCombineTest, LongProductsKeepTheirMagnitudeInTheFactor) {
    PotTable_bn acc(List({A, B}));
    acc.fill(1e-3f);
    PotTable_bn small(List({B}));
    Set(small, {1e-3f, 2e-3f, 1e-3f});
    double naive = 1e-3;
    float plain = 1e-3f;
    // The loop brings cell 0 to about 1e-150, far below the smallest positive float, which is
    // about 1.4e-45. The double `naive` can still hold it, while `plain` shows that a lone float
    // ends up as 0.
    for (int k = 0; k < 49; ++k) {
        acc.multBy39(small);
        naive *= 1e-3;
        plain *= 1e-3f;
    }
    EXPECT_EQ(plain, 0.0f);
    // The tolerance of 1e-4 leaves room for the rounding error that gathers over 49 float
    // multiplications.
    EXPECT_NEAR(acc.data[0] * acc.factor / naive, 1, 1e-4);
    // Column B = 1 was multiplied by 2e-3 each time, so it ends 2^49, about 5.6e14, times larger
    // than column B = 0. Rescaling must keep that ratio between the stored entries.
    EXPECT_NEAR(acc.data[1] * acc.factor / (naive * std::pow(2.0, 49)), 1, 1e-4);
    double stored = 0;
    for (int i = 0; i < acc.numEntries; ++i) stored += acc.data[i];
    EXPECT_GE(stored, 1e-10) << "the stored entries never underflow";
    EXPECT_LT(acc.factor, 1e-100) << "the factor carries the magnitude";
}

TEST_F(PotCombineTest, AddingOntoASmallerFactorRescalesFirst) {
    PotTable_bn t(List({A, C})), o(List({A, C}));
    Set(t, {4, 8, 12, 16}, 1);
    Set(o, {1, 1, 2, 2}, 4);
    // The table moves to the larger factor, 4, which turns its entries into {1, 2, 3, 4}. Adding
    // {1, 1, 2, 2} then gives {2, 3, 5, 6}.
    t.addOn39(o, false);
    EXPECT_EQ(t.factor, 4);
    EXPECT_EQ(Entries(t), (std::vector<float>{2, 3, 5, 6}));
    // The larger factor stays and the addend is weighted.
    PotTable_bn u(List({A, C}));
    Set(u, {1, 1, 1, 1}, 8);
    // The addend is weighted by 4 / 8 = 0.5, so its 1 adds 0.5 and its 2 adds 1.
    u.addOn39(o, false);
    EXPECT_EQ(u.factor, 8);
    EXPECT_EQ(Entries(u), (std::vector<float>{1.5f, 1.5f, 2, 2}));
}

TEST_F(PotCombineTest, AddingWithTheLastNodesAligned) {
    Bnode_bn* E = net->newNode("E", 2);   // stands for C
    PotTable_bn t(List({A, C})), o(List({E}));
    Set(t, {1, 1, 1, 1});
    Set(o, {10, 20});
    // E is not in t's list, so without the flag it would count as a node t lacks and be read at
    // its held state. With the flag it is matched to t's last node, and each row gets 1 + 10 and 1
    // + 20.
    t.addOn39(o, true);
    EXPECT_EQ(Entries(t), (std::vector<float>{11, 21, 11, 21}));
    EXPECT_EQ(t.nodes[1], C) << "the list is left as it was";
}

TEST_F(PotCombineTest, SubtractionWithToleranceGivesExactZeros) {
    PotTable_bn t(List({A, B}));
    Fill(t, 0.3, 4);
    // The operand is the table itself, so the method must not depend on the operand staying
    // unchanged while it writes.
    t.subtractOff39(t, 1e-6);
    EXPECT_TRUE(t.isAllZeros());
    // The general path keeps a positive factor and zeroes small differences.
    PotTable_bn u(List({A, B})), v(List({B}));
    // The fourth entry is the next float above 1. Its true value exceeds the 2 it is paired with
    // by about 2.4e-7, within the tolerance of 1e-6, so it too must become an exact 0.
    Set(u, {1, 2, 3, 1.0000001f, 2, 3}, 2);
    Set(v, {2, 4, 6});
    u.subtractOff39(v, 1e-6);
    // A zero factor would make all the true values zero whatever the entries were, so the factor
    // and the entries are checked separately.
    EXPECT_GT(u.factor, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(u.data[i], 0.0f) << i;
    // calcSubtraction of a table from itself, as inference calls it.
    PotTable_bn w(List({A, B})), x(List({A, B}));
    Fill(w, 1, 5);
    Fill(x, 4, 5);
    // x is both the value subtracted and the destination. With equal entries and factors 1 and 4,
    // each cell is d - 4d = -3d.
    x.calcSubtraction(w, x, 1e-6);
    // Both were filled alike: w's true values minus four times them.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(x.data[i] * x.factor, -3.0 * w.data[i] * w.factor, 1e-5);
}

TEST_F(PotCombineTest, CalcSubtractionIntoAnotherLayoutReadsTheOperandFirst) {
    PotTable_bn t1(List({A, B})), t2(List({B, A}));
    Fill(t1, 1, 6);
    Fill(t2, 1, 7);
    // Saved first because t2 is about to be overwritten with t1 - t2. The two layouts differ, so
    // bringing t1 into t2's storage too early would destroy the values still to be subtracted.
    std::vector<float> old2 = Entries(t2);
    t2.calcSubtraction(t1, t2, 0);
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 2; ++a)
            EXPECT_FLOAT_EQ(t2.data[b * 2 + a] * (float)t2.factor, t1.data[a * 3 + b] - old2[b * 2 + a]);
}

// ---- Marginals and maxima --------------------------------------------------------------

TEST_F(PotCombineTest, MarginalsOfATwoByThreeTable) {
    PotTable_bn src(List({A, B}));
    Set(src, {1, 2, 3, 4, 5, 6}, 0.5);
    PotTable_bn rows(List({A}));
    // Sums over B, giving 1 + 2 + 3 = 6 and 4 + 5 + 6 = 15. The destination was not allocated
    // beforehand, and the source's factor is carried over instead of being multiplied into the
    // entries.
    rows.marginalizeFrom(src);
    EXPECT_EQ(Entries(rows), (std::vector<float>{6, 15}));
    EXPECT_EQ(rows.factor, 0.5);
    PotTable_bn total{BndList_bn()};
    total.marginalizeFrom(src);
    EXPECT_EQ(Entries(total), (std::vector<float>{21}));
    EXPECT_EQ(total.factor, 0.5);
}

TEST_F(PotCombineTest, MarginalIntoAHeldSliceKeepsTheOtherCells) {
    PotTable_bn src(List({A, B}));
    Set(src, {1, 2, 3, 4, 5, 6}, 0.5);
    PotTable_bn dst(List({A, C}));
    Set(dst, {7, 7, 7, 7}, 2);
    // src lacks C, so the marginal goes to the slice C = 1, which is cells 1 and 3 of dst. Their
    // true values are 6 * 0.5 = 3 and 15 * 0.5 = 7.5.
    C->state39 = 1;
    dst.marginalizeFrom(src);
    // Cells with C = 0 keep their true value 14; C = 1 holds the row sums.
    EXPECT_NEAR(dst.data[0] * dst.factor, 14, 1e-5);
    EXPECT_NEAR(dst.data[2] * dst.factor, 14, 1e-5);
    EXPECT_NEAR(dst.data[1] * dst.factor, 3, 1e-5);
    EXPECT_NEAR(dst.data[3] * dst.factor, 7.5, 1e-5);
}

TEST_F(PotCombineTest, MarginalsMatchTrueValuesOverLayouts) {
    PotTable_bn src(List({A, B, C}));
    Fill(src, 0.25, 8);
    D->state39 = 2;
    for (BndList_bn onto : {List({A}), List({C}), List({C, A}), List({B, C}), List({A, D})}) {
        // Cells outside D's held slice keep their true value 3.
        PotTable_bn m(onto);
        m.allocateOrThrow();
        // The earlier contents have a true value of 3 everywhere, so a cell that is wrongly kept,
        // cleared or added onto shows up.
        for (int i = 0; i < m.numEntries; ++i) m.data[i] = 1;
        m.factor = 3;
        std::vector<double> want(m.numEntries, 3);
        // The cells the marginal will write start from 0 so that sums can be gathered in them; the
        // cells outside D's held slice keep the 3.
        ForEach(onto, [&](int k, const std::vector<int>& s) {
            int j = onto.indexOf(D);
            if (j < 0 || s[j] == D->state39) want[k] = 0;
        });
        m.marginalizeFrom(src);
        // Adds each source cell to the destination cell with the same states, taking D, which src
        // lacks, at its held state. Onto (A, D) with A = 1, the cell is 1 * 4 + 2 = 6.
        ForEach(src.nodes, [&](int k, const std::vector<int>& s) {
            std::vector<int> os(onto.num());
            for (int i = 0; i < onto.num(); ++i) {
                int j = src.nodes.indexOf(onto[i]);
                os[i] = j >= 0 ? s[j] : onto[i]->state39;
            }
            long long idx = 0;
            for (int i = 0; i < onto.num(); ++i) idx = idx * onto[i]->getNumStates() + os[i];
            want[idx] += src.data[k] * src.factor;
        });
        ExpectNear(Truth(m), want, "marginal");
    }
}

TEST_F(PotCombineTest, MarginalWithAGivenReorder) {
    PotTable_bn src(List({A, B}));
    Set(src, {1, 2, 3, 4, 5, 6});
    PotTable_bn m(List({B, A}));
    int reorder[] = {1, 0};
    m.marginalizeFrom(src, reorder);
    // No node is summed out, so this is a pure rearrangement: cell b * 2 + a receives source cell
    // a * 3 + b.
    EXPECT_EQ(Entries(m), (std::vector<float>{1, 4, 2, 5, 3, 6}));
}

TEST_F(PotCombineTest, MaximaAndTheFirstArgMax) {
    PotTable_bn src(List({A, B}));
    Set(src, {1, 5, 5, 7, 2, 7}, 2);
    PotTable_bn m(List({A}));
    m.allocateOrThrow();
    int arg[2] = {-1, -1};
    // For each state of A the array receives the state of B where the maximum lies. Row {1, 5, 5}
    // gives 5 at B = 1 and row {7, 2, 7} gives 7 at B = 0.
    m.maxOf(src, arg);
    EXPECT_EQ(Entries(m), (std::vector<float>{5, 7}));
    EXPECT_EQ(m.factor, 2);
    EXPECT_EQ(arg[0], 1) << "the first of equal maxima";
    EXPECT_EQ(arg[1], 0);
    PotTable_bn all{BndList_bn()};
    all.allocateOrThrow();
    // With both nodes maximised out, the array holds one state for each of them, in source order.
    // The first 7 is cell 3, which is A = 1 and B = 0.
    int states[2] = {-1, -1};
    all.maxOf(src, states);
    EXPECT_EQ(all.data[0], 7);
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 0);
    PotTable_bn none(List({A}));
    none.maxOf(src, nullptr);   // unallocated, no arg-max: nothing
    EXPECT_FALSE(none.isAllocated());
}

// ---- Copies between layouts ----------------------------------------------------------

TEST_F(PotCombineTest, CopiesIntoSlicesAndFromBlocks) {
    PotTable_bn src(List({A, B})), dst(List({B, C, A}));
    Set(src, {1, 2, 3, 4, 5, 6}, 2);
    Set(dst, std::vector<float>(12, 1), 1);
    C->state39 = 1;
    // Writes just the slice where C, the node src lacks, is at its held state 1. Taking over the
    // factor 2 means that the untouched cells, whose true value is 1, must be stored as 0.5.
    dst.copyMultDataFrom39(src, List({C}));
    EXPECT_EQ(dst.factor, 2);
    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 2; ++c)
            for (int a = 0; a < 2; ++a)
                EXPECT_FLOAT_EQ(dst.data[(b * 2 + c) * 2 + a], c == 1 ? src.data[a * 3 + b] : 0.5f);
    // One child distribution for every configuration of A with B held at 2.
    PotTable_bn cpt(List({A, B, C}));
    Set(cpt, std::vector<float>(12, 0), 4);
    B->state39 = 2;
    const float row[2] = {0.25f, 0.75f};
    // The two entries of `row` run over C and are repeated for both states of A, in the block with
    // B at 2. The other cells are 0, so their true value survives the change of factor from 4 to
    // 1.
    cpt.copyMultDataFrom39(List({A, B}), row, 2, List({A}));
    EXPECT_EQ(cpt.factor, 1);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(cpt.data[(a * 3 + b) * 2 + c], b == 2 ? row[c] : 0.0f);
}

TEST_F(PotCombineTest, PutAndPickAlongOneNode) {
    PotTable_bn src(List({A}));
    Set(src, {5, 9}, 3);
    PotTable_bn big(List({A, C}));
    Set(big, {1, 1, 1, 1}, 1);
    // Gives a state of C for each cell of the smaller table: the value for A = 0 goes to C = 1,
    // cell 1, and the value for A = 1 goes to C = 0, cell 2.
    int states[] = {1, 0};
    big.putDataFrom(src, states);
    EXPECT_EQ(big.factor, 3);
    // Cell 0 is not a target, so its true value of 1 has to survive the new factor, which means it
    // is now stored as 1 / 3.
    EXPECT_NEAR(big.data[0] * 3, 1, 1e-6);
    EXPECT_FLOAT_EQ(big.data[1], 5);
    EXPECT_FLOAT_EQ(big.data[2], 9);
    PotTable_bn back(List({A}));
    // Reads back along the same states, so it undoes the put and returns the original entries.
    back.pickDataFrom(big, states);
    EXPECT_EQ(back.factor, 3);
    EXPECT_EQ(Entries(back), (std::vector<float>{5, 9}));
}

TEST_F(PotCombineTest, ChangeInputsCarriesTheEntries) {
    PotTable_bn t(List({A, B}));
    Set(t, {1, 2, 3, 4, 5, 6}, 0.5);
    int reorder[] = {1, 0};
    // The table is its own source here, so the old entries must stay readable until the new layout
    // is filled. A null result means success.
    ASSERT_EQ(t.changeInputs(List({B, A}), reorder, false, t), nullptr);
    EXPECT_EQ(t.nodes[0], B);
    EXPECT_EQ(Entries(t), (std::vector<float>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(t.factor, 0.5);
    // With the third argument true the entries are dropped, so the table takes the new list but
    // ends up unallocated.
    ASSERT_EQ(t.changeInputs(List({C}), nullptr, true, t), nullptr);
    EXPECT_FALSE(t.isAllocated());
}

TEST_F(PotCombineTest, BrokenPreconditionsThrow) {
    PotTable_bn empty(List({A})), full(List({A, B})), out(List({A}));
    Fill(full, 1, 1);
    // The refused calls are: an unallocated operand, an unallocated source, a table copied onto
    // itself with a reorder, and a put from a table that has more nodes than its destination.
    EXPECT_NE(ThrownReport([&] { out.makeProductOf(empty, full); }), nullptr);
    EXPECT_NE(ThrownReport([&] { out.marginalizeFrom(empty); }), nullptr);
    EXPECT_NE(ThrownReport([&] { full.copyDataFrom(full, (const int[]){1, 0}); }), nullptr);
    EXPECT_NE(ThrownReport([&] { out.putDataFrom(full, (const int[]){0}); }), nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(PotCombineTest, ProductThatCannotAllocateThrows) {
    Bnode_bn* big1 = net->newNode("Big1", 20000);
    Bnode_bn* big2 = net->newNode("Big2", 20000);
    PotTable_bn t1(List({big1})), t2(List({big2}));
    t1.fill(1);
    t2.fill(1);
    // The product would need 20000 * 20000 = 400 million entries, about 1.6 GB of floats, while
    // each operand takes just 80 kB.
    PotTable_bn prod(List({big1, big2}));
    // Lowered after both operands have been filled, so the allocation that fails is the one for
    // the product.
    LowMemoryLimit();
    rept_hv* r = ThrownReport([&] { prod.makeProductOf(t1, t2); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2717);
    EXPECT_NE(Mesg(r).find("to make full 2 dimensional table"), std::string::npos);
    EXPECT_FALSE(prod.isAllocated());
}

// ---- Vacuous nodes --------------------------------------------------------------------

TEST_F(PotCombineTest, RemovesTheNodeTheEntriesDoNotDependOn) {
    PotTable_bn t(List({A, B, C}));
    t.allocateOrThrow();
    const float rows[2][2] = {{0.2f, 0.8f}, {0.6f, 0.4f}};
    // The loops write the same two values for all three states of B, so B is the node to be
    // removed. What remains is `rows` itself, laid out over (A, C).
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 2; ++c) t.data[(a * 3 + b) * 2 + c] = rows[a][c];
    t.factor = 1;
    BndList_bn remaining;
    // Returns how many nodes were removed and puts those that are left into `remaining`.
    EXPECT_EQ(t.removeVacuousLinks(&remaining, true, true), 1);
    ASSERT_EQ(t.nodes.num(), 2);
    EXPECT_EQ(t.nodes[0], A);
    EXPECT_EQ(t.nodes[1], C);
    ASSERT_EQ(remaining.num(), 2);
    EXPECT_EQ(remaining[1], C);
    EXPECT_EQ(Entries(t), (std::vector<float>{0.2f, 0.8f, 0.6f, 0.4f}));
    // Nothing more to remove.
    EXPECT_EQ(t.removeVacuousLinks(&remaining, true, true), 0);
}

TEST_F(PotCombineTest, VacuousTestsByRatioKind) {
    // The lines along A differ by an odds ratio just over, then under, the bound.
    struct Case {
        // p and q are the first entries of the two lines along A, each completed to a sum of 1.
        // The odds ratio is about 1.0004 for 0.5001 against 0.5 and about 1.000016 for 0.500004,
        // so the bound lies between them. Zero against 1e-6 counts as a difference despite the
        // tiny gap, because no finite ratio relates the two.
        float p, q;
        bool cross, vacuous;
    } cases[] = {
        {0.5f, 0.5f, true, true},     {0.5f, 0.5001f, true, false}, {0.5f, 0.500004f, true, true},
        {0.3f, 0.3f, false, true},    {0.3f, 0.6f, false, false},   {0.0f, 1e-6f, true, false},
        {0.0f, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        float e[4] = {c.p, 1 - c.p, c.q, 1 - c.q};
        EXPECT_EQ(IsVacuousLinkOf(List({A, C}), 0, e, c.cross), c.vacuous) << c.p << " " << c.q;
    }
    // Every node vacuous, the last kept: a one-node table remains.
    PotTable_bn t(List({A, B}));
    Set(t, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 2);
    EXPECT_EQ(t.removeVacuousLinks(nullptr, true, false), 1);
    EXPECT_EQ(t.nodes.num(), 1);
    // The second argument decides whether the last node has to stay. With false it goes too,
    // leaving one cell with the true value 0.5 * 2 = 1.
    EXPECT_EQ(t.removeVacuousLinks(nullptr, false, false), 1);
    EXPECT_EQ(t.nodes.num(), 0);
    EXPECT_EQ(t.numEntries, 1);
    EXPECT_NEAR(t.data[0] * t.factor, 1, 1e-6);
}

TEST_F(PotCombineTest, VacuousRemovalOutOfMemoryStops) {
    Bnode_bn* big = net->newNode("Big", 2000000);
    PotTable_bn t(List({A, big}));
    // All the entries are equal, so nodes could be removed if memory allowed. The table has 4
    // million cells and is filled before the limit is lowered.
    t.fill(0.5f);
    BndList_bn remaining;
    LowMemoryLimit();
    EXPECT_EQ(t.removeVacuousLinks(&remaining, false, false), 0);
    EXPECT_EQ(LastErrorNumber(), -2183);
    EXPECT_EQ(t.nodes.num(), 2);
    // The list still receives the full set of nodes, so a caller that reads it after the failure
    // gets what the table really has.
    EXPECT_EQ(remaining.num(), 2);
}

// ---- Variables, iterator, checks and lookups ------------------------------------------

TEST_F(PotCombineTest, VariablesIteratorAndLookup) {
    PotTable_bn t(List({A, B}));
    EXPECT_EQ(t.fillVars().num(), 2);
    EXPECT_EQ(t.vars[1], &B->var);
    // Building a table from variables finds the nodes they belong to, so the round trip ends at
    // the same nodes.
    PotTable_bn fromVars(t.vars);
    EXPECT_EQ(fromVars.nodes[1], B);
    EXPECT_EQ(t.getMaiterTry(), &net->maiter);
    PotTable_bn none{BndList_bn()};
    // The pointer is reached through the table's nodes, so a table without nodes has none to give.
    EXPECT_EQ(none.getMaiterTry(), nullptr);

    Set(t, {1, 2, 3, 4, 5, 6}, 0.5);
    // Marks the cell for A = 1, B = 2 as undefined; the lookup below is meant to reach it.
    t.data[5] = UndefFloat_hv;
    BndList_bn ab = List({A, B}), a = List({A});
    int s11[] = {1, 1}, s1[] = {1}, bad[] = {1, UNDEF_STATE};
    icase_bn full(ab, false), parents(a, false), missing(ab, false);
    full.fromStateArray(s11);
    parents.fromStateArray(s1);
    missing.fromStateArray(bad);
    // The full case selects cell 1 * 3 + 1 = 4, giving 5 * 0.5 = 2.5. When the case has just the
    // parent A, the second argument supplies the state of B, so state 0 reads cell 3 and gives
    // 2.0.
    EXPECT_EQ(t.lookup(full, 0), 2.5);
    EXPECT_EQ(t.lookup(parents, 0), 2.0);
    // The undefined marker is returned as it is; multiplying it by the factor 0.5 would make it
    // unrecognisable.
    EXPECT_EQ(t.lookup(parents, 2), (double)UndefFloat_hv);
    EXPECT_EQ(t.lookup(missing, 0), -1);
    EXPECT_EQ(LastErrorNumber(), -2565);
    EXPECT_EQ(LastErrorMesg(), "case does not contain a state value for each >-node");
    // A state past the node's count is refused, not read from another row.
    icase_bn past(ab, false);
    past.values[0].state = 0;
    // State 5 with A = 0 would give index 0 * 3 + 5 = 5, which is inside the storage but belongs
    // to A = 1, B = 2. A check of the final index alone would miss it, so each state has to be
    // checked.
    past.values[1].state = 5;
    EXPECT_NE(ThrownReport([&] { t.lookup(past, 0); }), nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(PotCombineTest, ConditionalNormalisationOverEveryConditioningList) {
    // Leading nodes take a flat path, the others the walk: both must give
    // the blocks of a plain loop, and the true common sum.
    for (BndList_bn cond : {List({A}), List({A, B}), List({B}), List({C, A}), BndList_bn(), List({A, B, C})}) {
        PotTable_bn t(List({A, B, C}));
        Fill(t, 0.5, 9);
        std::vector<double> sums(64, 0), want(12);
        // Gives each conditioning block its own number, using a base-4 digit of state + 1 for each
        // conditioning node. The largest is (2 * 4 + 3) * 4 + 2 = 46, inside the 64 sums. An empty
        // list puts every cell in block 0.
        auto key = [&](const std::vector<int>& s) {
            int k = 0;
            for (int i = 0; i < 3; ++i)
                if (cond.indexOf(t.nodes[i]) >= 0) k = k * 4 + s[i] + 1;
            return k;
        };
        ForEach(t.nodes, [&](int k, const std::vector<int>& s) { sums[key(s)] += t.data[k]; });
        // Stored entries are enough here, because the table's factor cancels between a cell and
        // its block sum.
        ForEach(t.nodes, [&](int k, const std::vector<int>& s) { want[k] = t.data[k] / sums[key(s)]; });
        double common = 0;
        t.normalizeConditionals(cond, &common);
        EXPECT_EQ(t.factor, 1);
        ExpectNear(Truth(t), want, "normalised");
        // A common sum is reported when all the blocks agree; otherwise the value is BadDbl_hv.
        // With no conditioning nodes there is one block, which agrees with itself.
        EXPECT_TRUE(common == (double)BadDbl_hv || cond.num() == 0) << cond.num();
    }
}

TEST_F(PotCombineTest, ConditionalNormalisationAndProbabilityCheck) {
    PotTable_bn t(List({A, C}));
    Set(t, {1, 3, 2, 2}, 0.5);
    double common = 0;
    t.normalizeConditionals(List({A}), &common);
    EXPECT_EQ(t.factor, 1);
    EXPECT_EQ(Entries(t), (std::vector<float>{0.25f, 0.75f, 0.5f, 0.5f}));
    // Both rows have stored entries that add up to 4, so the common true sum is 4 * 0.5 = 2.
    EXPECT_EQ(common, 2.0);
    EXPECT_EQ(t.checkProbs(true, true, false, false, false, false, nullptr), nullptr);
    // The first row now adds up to 0.9 + 0.75 = 1.65, so it is no longer a distribution and the
    // check must report it.
    t.data[0] = 0.9f;
    rept_hv* r = t.checkProbs(true, true, false, false, false, false, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3261);
}

}  // namespace
