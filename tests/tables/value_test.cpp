// Values of variables: setting, combining with conflicts, comparing and
// showing the real part.
#include <gtest/gtest.h>

#include <string>

#include "support/library_fixture.h"
#include "foundation/numparse.h"
#include "tables/value.h"
#include "tables/variable.h"

namespace {

// Checks how a value keeps its state, real and likelihood vector in step. The set calls replace
// what was there; the add calls combine with it and return 0, or a conflict number with the value
// left unchanged. d ties its states to the reals 10, 20 and 30 and plain has no levels, so calls
// can be tried with and without a real part.
class ValueTest : public StartedLibraryTest {
protected:
    Varbl_bn d{"D", DISCRETE_VAR, 3};
    Varbl_bn plain{"P", DISCRETE_VAR, 3};
    void SetUp() override {
        StartedLibraryTest::SetUp();
        const double lv[] = {10, 20, 30};
        d.setLevels(lv, 3);
    }
    // Made with new[] because the value takes the array over and frees it.
    static float* Vec(float a, float b, float c) { return new float[3]{a, b, c}; }
};

TEST_F(ValueTest, Setting) {
    Valu2_bn v;
    v.setLikeli(Vec(1, 1, 0), plain);
    v.setState(UNDEF_STATE, plain);
    EXPECT_EQ(v.state, UNDEF_STATE);
    EXPECT_EQ(v.real, UndefDbl_hv);
    EXPECT_EQ(v.likeli, nullptr);
    EXPECT_EQ(v.setState(2, d), 30);
    // One nonzero entry is enough to fix the state, whatever its weight; two, as in the next
    // vector, leave it undefined.
    v.setLikeli(Vec(0, 0.7f, 0), plain);
    EXPECT_EQ(v.state, 1);
    v.setLikeli(Vec(0.2f, 0.7f, 0), plain);
    EXPECT_EQ(v.state, UNDEF_STATE);
    Valu2_bn w;
    EXPECT_EQ(w.addState(1, d), 0);
    EXPECT_EQ(w.state, 1);
    EXPECT_EQ(w.real, 20);
    Valu2_bn u;
    u.makeInterval(1, 5);
    u.deleteLikeli_();   // frees nothing: the third word is a number
    EXPECT_EQ(u.likeli, nullptr);
}

TEST_F(ValueTest, CombiningReportsConflictsAndKeepsTheValue) {
    Valu2_bn v;
    v.setLikeli(Vec(1, 1, 0), plain);
    EXPECT_EQ(v.addState(2, plain), 1);
    EXPECT_EQ(v.state, UNDEF_STATE);
    EXPECT_EQ(v.likeli[0], 1);
    EXPECT_EQ(v.addState(1, plain), 0);
    EXPECT_EQ(v.likeli[0], 0);
    EXPECT_EQ(v.likeli[1], 1);

    Valu2_bn r;
    r.real = 10;
    // Reals agree within a small tolerance: 10.0001 matches 10, but 10.01 conflicts.
    EXPECT_EQ(r.addReal(10.0001, plain), 0);
    EXPECT_EQ(r.addReal(10.01, plain), 1);
    EXPECT_EQ(r.real, 10);

    Valu2_bn s;
    s.setState(2, plain);
    // 2 reports a clash of states, 1 a clash of reals as below.
    EXPECT_EQ(s.addStateReal(1, UndefDbl_hv, plain), 2);

    // A conflict on the real leaves the state as it was too.
    Valu2_bn t;
    t.real = 15;
    EXPECT_EQ(t.addStateReal(1, 25, d), 1);
    EXPECT_EQ(t.state, UNDEF_STATE);
    EXPECT_EQ(t.real, 15);

    Valu2_bn l;
    l.setLikeli(Vec(1, 0, 0), plain);
    EXPECT_EQ(l.addLikeli(Vec(0, 1, 1), plain), 1);   // the vector passed is freed
    EXPECT_EQ(l.likeli[0], 1);

    Valu2_bn a, b;
    EXPECT_TRUE(a.isConsistentWith(b, plain));
}

TEST_F(ValueTest, RealText) {
    char buf[64];
    Valu2_bn v;
    EXPECT_STREQ(v.toStringReal(buf, plain), "??");
    Varbl_bn c("C", CONTINUOUS_VAR, 2);
    const double th[] = {0, 1, 5};
    c.setLevels(th, 3);
    // State 1 lies between the second and third level, hence 1 to 5.
    v.setState(1, c);
    EXPECT_STREQ(v.toStringReal(buf, c), "1 to 5");
}

}  // namespace
