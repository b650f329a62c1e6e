// The case record: indexes of state combinations, resetting, values whose
// vector slot holds a number, copying to and from the nodes, and comparing
// cases.
#include <gtest/gtest.h>

#include <climits>

#include "model/caserecord.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/bnode.h"
#include "support/net_fixture.h"

namespace {

class CaseRecordTest : public NetTest {
protected:
    CaseRecordTest() : NetTest("Cases") {}
};

TEST_F(CaseRecordTest, MultiDimnIndexMatchesEnumeration) {
    BndList_bn nodes = FreshNodes({2, 3, 4});
    icase_bn c(nodes, false);
    // Every combination, walked as an odometer with the last node fastest,
    // must get the next index.
    int expected = 0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 3; ++b)
            for (int d = 0; d < 4; ++d) {
                const int st[3] = {a, b, d};
                c.fromStateArray(st);
                EXPECT_EQ(c.getMultiDimnIndex(), expected++);
            }
    const int st[3] = {1, 2, 3};
    c.fromStateArray(st);
    EXPECT_EQ(c.getMultiDimnIndex(), 23);
    c.values[1].state = UNDEF_STATE;
    EXPECT_EQ(c.getMultiDimnIndex(), -1);
    icase_bn none;
    EXPECT_EQ(none.getMultiDimnIndex(), 0);
    EXPECT_FALSE(none.hasInfo());
}

TEST_F(CaseRecordTest, MultiDimnIndexNeverWrapsPastTheIntRange) {
    // Three nodes of 2000 states: 8e9 combinations.  The last combination
    // would wrap in 32 bits; it must be refused instead.
    BndList_bn nodes = FreshNodes({2000, 2000, 2000});
    icase_bn c(nodes, false);
    for (int i = 0; i < 3; ++i) c.values[i].state = 1999;
    EXPECT_EQ(c.getMultiDimnIndex(), -1);
    // Still in range: 536 * 2000 * 2000 + ... < 2^31.
    c.values[0].state = 536;
    c.values[1].state = 0;
    c.values[2].state = 0;
    EXPECT_EQ(c.getMultiDimnIndex(), 536 * 4000000);
    c.values[0].state = 537;
    EXPECT_EQ(c.getMultiDimnIndex(), -1);
}

TEST_F(CaseRecordTest, ResetKeepsTheFrequencyAndIntervalSlotsAreNeverFreed) {
    BndList_bn nodes = FreshNodes({0, 0, 2});
    {
        icase_bn c(nodes, false);
        c.freq = 3.0;
        c.IDnum = 12;
        c.rowIndex = 4;
        c.values[0].makeInterval(1.5, 2.5);
        c.values[1].makeGaussian(10, 2);
        float* like = new float[2]{0.25f, 1};   // taken over by the value
        c.values[2].setLikeli(like, nodes[2]->var);
        EXPECT_TRUE(c.hasInfo());
        // Copies of values with a number in the vector slot keep the number.
        icase_bn d(nodes, false);
        d.loadWith(c);
        EXPECT_EQ(d.values[0].upper, 2.5);
        EXPECT_EQ(d.values[1].upper, 2.0);
        ASSERT_TRUE(d.values[2].hasLikeli());
        EXPECT_NE(d.values[2].likeli, c.values[2].likeli);
        EXPECT_TRUE(d.equals(c));
        c.reset();
        EXPECT_EQ(c.freq, 3.0);
        EXPECT_EQ(c.IDnum, -1);
        EXPECT_EQ(c.rowIndex, -1);
        EXPECT_EQ(c.numVars(), 0);
        EXPECT_FALSE(c.hasInfo());
        // d is freed at the end of the scope: the sanitizer reports a free
        // of the interval's upper end or of the Gaussian's deviation.
    }
}

TEST_F(CaseRecordTest, EqualsIgnoresOrderAndCountsEveryInformativeValue) {
    BndList_bn ab = List({net->newNode("A", 2), net->newNode("B", 3)});
    BndList_bn ba = List({ab[1], ab[0]});
    BndList_bn abc = List({ab[0], ab[1], net->newNode("C", 2)});
    icase_bn x(ab, false), y(ba, false), z(abc, false);
    const int s[2] = {1, 2}, r[2] = {2, 1}, t[3] = {1, 2, UNDEF_STATE};
    x.fromStateArray(s);
    y.fromStateArray(r);
    z.fromStateArray(t);
    EXPECT_TRUE(x.equals(y));
    EXPECT_TRUE(y.equals(x));
    EXPECT_TRUE(x.equals(z));   // z's third value is empty
    z.values[2].state = 0;
    EXPECT_FALSE(x.equals(z));   // z's value for C matched nothing
    EXPECT_FALSE(z.equals(x));   // x has no C at all
    y.values[0].state = UNDEF_STATE;
    EXPECT_FALSE(y.equals(x));   // an empty value where x has a state
    EXPECT_FALSE(x.equals(y));
    // Consistency looks only at the nodes both hold.
    EXPECT_TRUE(x.isConsistentWith(z));
    z.values[0].state = 0;
    EXPECT_FALSE(x.isConsistentWith(z));
    icase_bn e1, e2;
    EXPECT_TRUE(e1.equals(e2));
    strin_hv text;
    x.print(text, ", ");
    EXPECT_STREQ(text.getCStr(), "A=#1, B=#2");
}

TEST_F(CaseRecordTest, StateArraysAndUnknownsToZero) {
    BndList_bn nodes = FreshNodes({2, 3});
    double levels[3] = {10, 20, 30};
    nodes[1]->var.setLevels(levels, 3);
    icase_bn c(nodes, false);
    const int s[2] = {UNDEF_STATE, 2};
    c.fromStateArray(s);
    EXPECT_EQ(c.values[1].real, 30);
    EXPECT_EQ(c.values[0].real, UndefDbl_hv);
    int buf[1] = {77};
    int* out = c.toStateArray(buf, 1);
    ASSERT_NE(out, buf);
    EXPECT_EQ(buf[0], 77);
    EXPECT_EQ(out[0], UNDEF_STATE);
    EXPECT_EQ(out[1], 2);
    delete[] out;
    c.setUnknownToZero();
    EXPECT_EQ(c.values[0].state, 0);
    EXPECT_EQ(c.values[1].state, 2);
    int two[2];
    EXPECT_EQ(c.toStateArray(two, 2), two);
    // Calculated values go out and come back.
    c.applyToCalcVals();
    EXPECT_EQ(nodes[1]->calcval.state, 2);
    icase_bn d(nodes, false);
    d.loadFromCalcVals();
    EXPECT_TRUE(d.equals(c));
    // A state out of range is an internal failure, not a stored value.
    const int bad[2] = {2, 0};
    EXPECT_NE(FailureText([&] { c.fromStateArray(bad); }), "");
}

}  // namespace
