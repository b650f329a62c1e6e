// Belief-vector utilities: checks and their descriptions, repair and
// normalisation, state classification, filling undefined entries, the
// shared constant vectors, vectors over a continuous variable's intervals,
// and distances.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "tables/variable.h"

namespace {

// U marks an undefined entry and X an impossible one. Tests compare both with ==, so each has to
// equal itself, which a NaN would not.
const float U = UndefFloat_hv;
const float X = ImpossFloat_hv;

TEST(BelvecCheck, Flags) {
    struct Case { std::vector<float> v; int flags; };
    // Flags combine as bits. An empty vector counts as all zero. A missing entry keeps the sum
    // from being judged, so {0.5, U} gets no 0x10. {-0.5, 1} gets no 0x10 either, although its
    // plain total is 0.5. A zero beside X is no contradiction, but 0.3 beside X adds 0x200.
    const Case cases[] = {
        {{}, 0x100},
        {{0.5f, 0.5f}, 0},
        {{0.5f, 0.4999985f}, 0},   // within 0.999998
        {{0.5f, 0.49f}, 0x10},
        {{0.5f, U}, 0x4},
        {{U, U}, 0x4 | 0x8},
        {{1, U, U}, 0x4},          // an exact sum of 1 clears "several undefined"
        {{X, 0}, 0x2},
        {{X, 0.3f}, 0x2 | 0x200},
        {{-0.5f, 1}, 0x400},
        {{std::nanf(""), 1}, 0x800},           // a NaN is no negative number
        {{-std::nanf(""), 1}, 0x800},          // whatever its sign bit
        {{std::nanf(""), -0.5f, 1}, 0x800 | 0x400},
        {{0, 0}, 0x100},
        {{1.5f, 0}, 0x80 | 0x10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckBelvec_hv(c.v.data(), (int)c.v.size()), c.flags) << ::testing::PrintToString(c.v);
}

TEST(BelvecCheck, Messages) {
    char buf[CheckBelvecMesgLen_hv];
    EXPECT_STREQ(CheckBelvecMesg_hv(0, false, buf), "okay");
    EXPECT_STREQ(CheckBelvecMesg_hv(0x10 | 0x80, false, buf),
                 "has a probability greater than 1, sum of probabilities isn't 1 (100%)");
    // With true as the second argument the phrase about the sum is dropped, while the other one
    // stays.
    EXPECT_STREQ(CheckBelvecMesg_hv(0x10 | 0x80, true, buf), "has a probability greater than 1");
    // Suppressed phrases: 0x100 hides 0x10, 0x400 hides 0x100, 0x200 hides 0x2; 0x8 replaces 0x4.
    EXPECT_STREQ(CheckBelvecMesg_hv(0x100 | 0x10, false, buf), "all probabilities are 0 (and none are empty)");
    EXPECT_STREQ(CheckBelvecMesg_hv(0x400 | 0x100, false, buf), "has a negative probability");
    EXPECT_STREQ(CheckBelvecMesg_hv(0x800 | 0x100, false, buf), "has a probability that is not a number (NaN)");
    EXPECT_STREQ(CheckBelvecMesg_hv(0x2 | 0x200, false, buf),
                 "some probabilities indicate an impossible condition and some don't");
    EXPECT_STREQ(CheckBelvecMesg_hv(0x4 | 0x8, false, buf), "has some missing probabilities");
    // Several phrases are joined with commas in a fixed order. 0x4 alone speaks of one missing
    // probability, and adding 0x8 turns that into the plural.
    EXPECT_STREQ(CheckBelvecMesg_hv(0x2000 | 0x1000 | 0x4, false, buf),
                 "has too few probabilities, has too many probabilities, has a missing probability");
    // A bit without a phrase gives an empty string; "okay" is kept for flags of exactly 0.
    EXPECT_STREQ(CheckBelvecMesg_hv(0x40, false, buf), "");
    // The longest combination fits the buffer.
    EXPECT_LT(std::strlen(CheckBelvecMesg_hv(0x3FFE & ~0x400 & ~0x100, false, buf)) + 1,
              (size_t)CheckBelvecMesgLen_hv);
    // The mask above leaves out 0x400 and 0x100 because they would hide other phrases and shorten
    // the text. Here they are set too, and the result still has to fit. The + 1 counts the
    // terminating null.
    EXPECT_LT(std::strlen(CheckBelvecMesg_hv(0x3FFF, false, buf)) + 1, (size_t)CheckBelvecMesgLen_hv);
}

TEST(BelvecCheck, FixRepairs) {
    std::vector<float> a = {0.2f, 0.2f};
    // The return value describes the vector as it was before the repair: the sum was 0.4, and each
    // entry is then divided by it.
    EXPECT_EQ(CheckBelvecFix_hv(a.data(), 2, 0), 0x10);
    EXPECT_FLOAT_EQ(a[0], 0.5f);
    EXPECT_FLOAT_EQ(a[1], 0.5f);

    std::vector<float> b = {0.5f, 0.5000009f};
    EXPECT_EQ(CheckBelvecFix_hv(b.data(), 2, 0), 0);
    EXPECT_EQ(b[1], 0.5000009f);  // small error left alone
    // With 1 as the third argument even an error inside the tolerance is scaled away. The returned
    // flags stay 0, because the input already passed the check.
    EXPECT_EQ(CheckBelvecFix_hv(b.data(), 2, 1), 0);
    EXPECT_LT(std::fabs(b[0] + b[1] - 1.0), 1e-7);

    std::vector<float> c = {0.5f, -0.5f, 0.2f};
    // The negative entry becomes undefined and the other two are divided by their own sum, 0.7.
    EXPECT_EQ(CheckBelvecFix_hv(c.data(), 3, 0), 0x400 | 0x10);
    EXPECT_EQ(c[1], U);
    EXPECT_FLOAT_EQ(c[0], 0.5f / 0.7f);
    EXPECT_FLOAT_EQ(c[2], 0.2f / 0.7f);

    std::vector<float> d = {X, 0.0f, X};
    EXPECT_EQ(CheckBelvecFix_hv(d.data(), 3, 0), 0x2 | 0x200);  // a zero counts as a probability here
    // When X stands beside probabilities the vector is zeroed as a whole, and no scaling follows
    // since nothing is left to divide by.
    for (float x : d) EXPECT_EQ(x, 0.0f);

    std::vector<float> e = {0.3f, U};  // the undefined entry takes the rest
    EXPECT_EQ(CheckBelvecFix_hv(e.data(), 2, 1), 0x4);
    // 0.3 is not scaled up to 1 here, because the missing entry accounts for the other 0.7.
    EXPECT_EQ(e[0], 0.3f);
}

// A positive entry whose quotient is too small for a normal float becomes
// the smallest normal float (as a reader enters such a number), in every
// normaliser: a table normalised by one reads back as it was written.
TEST(BelvecNormalize, TinyQuotientsBecomeTheSmallestNormalFloat) {
    // In the first row 0.2 / 1.111e38 is about 1.8e-39, below FLT_MIN (about 1.18e-38), so it is
    // raised. The zero in the second row must stay 0, since only positive entries are raised. The
    // third row shows that ordinary quotients are untouched.
    struct Case {
        std::vector<float> row;
        std::vector<float> want;
    } cases[] = {
        {{1.111e38f, 0.2f}, {1, FLT_MIN}},
        {{3e38f, 1e-3f, 0}, {1, FLT_MIN, 0}},
        {{0.25f, 0.25f}, {0.5f, 0.5f}},
    };
    for (const Case& k : cases) {
        // The normalisers work in place, so each one needs its own copy of the row.
        std::vector<float> a = k.row, b = k.row, c = k.row;
        (void)CheckBelvecFix_hv(a.data(), (int)a.size(), 0);
        NormalizeBelvec_hv(b.data(), (int)b.size(), nullptr);
        (void)NormalizeBelvecCheck_hv(c.data(), (int)c.size(), nullptr);
        for (size_t i = 0; i < k.want.size(); ++i) {
            EXPECT_EQ(a[i], k.want[i]) << "check and fix, entry " << i;
            EXPECT_EQ(b[i], k.want[i]) << "normalise, entry " << i;
            EXPECT_EQ(c[i], k.want[i]) << "normalise and check, entry " << i;
        }
    }
}

TEST(BelvecNormalize, Variants) {
    std::vector<float> v = {1, 3};
    double sum = 0;
    // The sum before scaling comes back through the pointer, which may be null when the caller
    // does not want it.
    NormalizeBelvec_hv(v.data(), 2, &sum);
    EXPECT_EQ(sum, 4);
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    std::vector<float> z = {0, 0};
    NormalizeBelvec_hv(z.data(), 2, &sum);
    EXPECT_EQ(z[0], 0.0f);  // a zero sum leaves the vector

    std::vector<float> l = {0.2f, 0.5f, 0.1f};
    double mx = 0;
    // A likelihood vector is scaled by its largest entry, not by its sum: 0.2 / 0.5 = 0.4, and the
    // largest becomes 1. The old maximum is returned through the pointer.
    NormalizeLikevec_hv(l.data(), 3, &mx);
    EXPECT_FLOAT_EQ((float)mx, 0.5f);
    EXPECT_FLOAT_EQ(l[1], 1.0f);
    EXPECT_FLOAT_EQ(l[0], 0.4f);

    std::vector<float> t = {1, 1, 0, 0, 2, 6};
    // The table holds two rows of three, each scaled on its own: the first by 2 and the second by
    // 8, so 6 becomes 0.75.
    NormalizeBelvecTable(t.data(), 2, 3);
    EXPECT_FLOAT_EQ(t[0], 0.5f);
    EXPECT_EQ(t[2], 0.0f);
    EXPECT_FLOAT_EQ(t[5], 0.75f);

    float s = 0;
    std::vector<float> c1 = {1, U, 3};
    // An undefined entry is left out of the sum, 1 + 3 = 4, and stays undefined.
    EXPECT_EQ(NormalizeBelvecCheck_hv(c1.data(), 3, &s), 0);
    EXPECT_EQ(s, 4.0f);
    EXPECT_FLOAT_EQ(c1[2], 0.75f);
    EXPECT_EQ(c1[1], U);
    // The call above already normalised c1, so this one returns 20 instead of 0. The order of the
    // two calls matters.
    EXPECT_EQ(NormalizeBelvecCheck_hv(c1.data(), 3, &s), 20);
    std::vector<float> c2 = {0, 0};
    // Unusable input gives negative codes: -20 for a zero sum, and -16 for an impossible entry,
    // which also reports a sum of 1.
    EXPECT_EQ(NormalizeBelvecCheck_hv(c2.data(), 2, &s), -20);
    std::vector<float> c3 = {0.5f, X};
    EXPECT_EQ(NormalizeBelvecCheck_hv(c3.data(), 2, &s), -16);
    EXPECT_EQ(s, 1.0f);

    std::vector<float> i1 = {0, 0.9999f, 0};
    // An entry this close to 1 is set to exactly 1. The second vector shows that it also works
    // from just above 1, even with another entry of 0.5.
    ImproveBelvec_hv(i1.data(), 3);
    EXPECT_EQ(i1[1], 1.0f);
    std::vector<float> i2 = {0.5f, 1.0000001f, 0};
    ImproveBelvec_hv(i2.data(), 3);
    EXPECT_EQ(i2[1], 1.0f);
}

TEST(BelvecState, Classifiers) {
    // s1 is expected from GetStateFromBelvec and s2 from GetStateFromBelvec2. A result of 0 or
    // more is the index of the certain state, and negative results classify the vector. Only the
    // second function tells a uniform vector (-7) from other spreads (-5). They also differ on {X,
    // X}, on a missing entry beside a probability, and on a negative entry, so one cannot replace
    // the other.
    struct Case { std::vector<float> v; int s1; int s2; };
    const Case cases[] = {
        {{0, 1, 0}, 1, 1},
        {{0, 0, 0}, -4, -4},
        {{0, 0.4f, 0.6f}, -5, -5},
        {{0.25f, 0.25f, 0.25f, 0.25f}, -5, -7},
        {{1, 0, 0}, 0, 0},
        {{0.3f, 0, 0.7f}, -5, -5},
        {{U, U}, -3, -3},
        {{U, 0.5f}, -3, -5},
        {{X, X}, -3, -4},
        {{0, -0.1f}, -3, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.v));
        EXPECT_EQ(GetStateFromBelvec(c.v.data(), (int)c.v.size()), c.s1);
        EXPECT_EQ(GetStateFromBelvec2(c.v.data(), (int)c.v.size()), c.s2);
    }
    const float d[3] = {0, 0, 2};
    // The single nonzero entry marks the state; it need not be 1. With no such entry there is no
    // state to return, hence the throw below.
    EXPECT_EQ(GetStateFromDeterminBelvec_hv(d, 3), 2);
    const float none[2] = {0, 0};
    EXPECT_THROW(GetStateFromDeterminBelvec_hv(none, 2), rept_hv*);

    int count = 0;
    const float ones[4] = {0.2f, 0.9999991f, 1, 0.5f};
    // The first entry close enough to 1 wins, even though an exact 1 follows it. The cut-off lies
    // between 0.999999, which is refused below with -3, and 0.9999991.
    EXPECT_EQ(FindIndexOfOne_bn(ones, 4, &count), 1);
    EXPECT_EQ(count, 1);
    const float almost[2] = {0.999999f, 0};
    EXPECT_EQ(FindIndexOfOne_bn(almost, 2, &count), -3);
}

TEST(BelvecState, Predicates) {
    const float a[3] = {0, 0.5f, 0.5f}, b[3] = {0.3f, 0, 0.7f}, c[3] = {1, 0, 0};
    EXPECT_TRUE(IsDeterminBelvec_hv(c, 3));
    EXPECT_FALSE(IsDeterminBelvec_hv(a, 3));
    // With length 0 the entries are not looked at, and an empty vector counts as impossible.
    EXPECT_TRUE(IsImpossBelvec(a, 0));
    // Starting at a + 1 skips the zero, leaving two equal entries.
    EXPECT_TRUE(IsUniformBelvec(a + 1, 2));
    EXPECT_FALSE(IsSoftBelvec_hv(a, 3));
    // Vectors are inconsistent when no state is possible in both. Here a and b share state 2,
    // while a and c share none.
    EXPECT_FALSE(AreInconsistentBelvecs_hv(a, b, 3));
    EXPECT_TRUE(AreInconsistentBelvecs_hv(a, c, 3));
    EXPECT_EQ(FindInconsistentCalibState(a, b, 3), 1);  // b is 0 where a is not
    EXPECT_TRUE(IsInconsistentCalib(a, b, 3));
    // -3 means that no such state was found: a vector cannot conflict with itself.
    EXPECT_EQ(FindInconsistentCalibState(b, b, 3), -3);
    const float n1[2] = {0.5f, 0.5f}, n2[2] = {0.5000005f, 0.4999995f}, n3[2] = {0.5001f, 0.4999f};
    // Differences of 5e-7 pass as equal and 1e-4 does not. A null vector is not equal to a real
    // one.
    EXPECT_TRUE(AreEqualBelvecs_hv(n1, n2, 2));
    EXPECT_FALSE(AreEqualBelvecs_hv(n1, n3, 2));
    EXPECT_FALSE(AreEqualBelvecs_hv(n1, nullptr, 2));
}

TEST(BelvecUndef, Fill) {
    std::vector<float> a = {0.3f, U};
    EXPECT_TRUE(IsFillableBelvec(a.data(), 2));
    // One gap is determined by the rest: 1 - 0.3 = 0.7.
    EXPECT_EQ(FillUndefBelvec_hv(a.data(), 2), 0);
    EXPECT_FLOAT_EQ(a[1], 0.7f);

    std::vector<float> b = {0.3f, U, U};
    EXPECT_FALSE(IsFillableBelvec(b.data(), 3));
    // Two gaps share the remaining 0.7 in no determined way, so the fill is refused with -18.
    EXPECT_EQ(FillUndefBelvec_hv(b.data(), 3), -18);

    std::vector<float> c = {1, U, U};
    EXPECT_TRUE(IsFillableBelvec(c.data(), 3));
    // The sum is already 1, so both gaps can only be 0, however many there are.
    EXPECT_EQ(FillUndefBelvec_hv(c.data(), 3), 0);
    EXPECT_EQ(c, (std::vector<float>{1, 0, 0}));

    std::vector<float> d = {0.8f, 0.8f, U};
    EXPECT_FALSE(IsFillableBelvec(d.data(), 3));
    // 0.8 + 0.8 is over 1 and leaves nothing valid for the gap, so the result is -19.
    EXPECT_EQ(FillUndefBelvec_hv(d.data(), 3), -19);

    std::vector<float> e = {X, U};
    EXPECT_FALSE(IsFillableBelvec(e.data(), 2));
    // A false from IsFillableBelvec does not mean that the fill fails. Here the known entry is
    // impossible, so the gap becomes impossible too and the call succeeds.
    EXPECT_EQ(FillUndefBelvec_hv(e.data(), 2), 0);
    EXPECT_EQ(e[1], X);
    std::vector<float> f = {X, 0.5f};
    // X beside a real probability is contradictory and gives -16.
    EXPECT_EQ(FillUndefBelvec_hv(f.data(), 2), -16);

    const float table[6] = {0.5f, 0.5f, 0.2f, U, 1, 0};
    EXPECT_TRUE(HasFillableBelvec(table, 2, 3));
    // Counts of 2 and 1 cover just the first two entries, and neither of them is undefined.
    EXPECT_FALSE(HasFillableBelvec(table, 2, 1));

    std::vector<float> g = {0.2f, U, U, 0.4f};
    // The missing mass, 1 - 0.6 = 0.4, is shared equally by the two gaps. This is how a vector
    // that FillUndefBelvec_hv refuses with -18 can still be completed.
    FillUndefWithUniformBelvec(g.data(), 4);
    EXPECT_FLOAT_EQ(g[1], 0.2f);
    EXPECT_FLOAT_EQ(g[2], 0.2f);
}

TEST(BelvecMake, Vectors) {
    float v[4];
    SetDeterminBelvec_hv(v, 2, 4);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_THROW(SetDeterminBelvec_hv(v, 4, 4), rept_hv*);
    // The named state gets 0 and the others 1, which is evidence that the variable is not in that
    // state.
    SetLikelihoodNot_hv(v, 0, 4);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0, 1, 1, 1}));
    // The codes are those GetStateFromBelvec2 returns: -3 writes undefined entries, -4 impossible
    // ones, -7 a uniform vector, and 0 or more a certain state. GetStateFromBelvec would read the
    // -4 vector back as -3.
    SetBelvecFromState(v, 4, -3);
    EXPECT_EQ(v[3], U);
    SetBelvecFromState(v, 4, -4);
    EXPECT_EQ(v[0], X);
    SetBelvecFromState(v, 4, -7);
    EXPECT_EQ(v[1], 0.25f);
    SetBelvecFromState(v, 4, 1);
    EXPECT_EQ(v[1], 1.0f);
    float* u = NewUniformBelvec_hv(3);
    EXPECT_EQ(u[2], (float)(1.0 / 3));
    // Vectors from the New functions belong to the caller and are released with delete[].
    delete[] u;
    float* d = NewDeterminBelvec_hv(0, 2);
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_EQ(d[1], 0.0f);
    delete[] d;
    // A negative length raises the standard exception from new[], thrown by value, and not a
    // rept_hv pointer.
    EXPECT_THROW(NewUniformBelvec_hv(-1), std::bad_array_new_length);
}

// Returned pointers are shared and not freed by the caller. Code may hold one across later
// requests, so growing the cache must neither free nor change what an older pointer reads.
TEST(BelvecConst, CachesGrowAndKeepOldVectors) {
    const float* d5 = GetConstDeterminBelvec_hv(2, 5);
    EXPECT_EQ(std::vector<float>(d5, d5 + 5), (std::vector<float>{0, 0, 1, 0, 0}));
    const float* d100 = GetConstDeterminBelvec_hv(99, 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(d100[i], i == 99 ? 1.0f : 0.0f);
    const float* d0 = GetConstDeterminBelvec_hv(0, 100);
    EXPECT_EQ(d0[0], 1.0f);
    EXPECT_EQ(d0[99], 0.0f);
    // The earlier pointer still reads the same five values.
    EXPECT_EQ(std::vector<float>(d5, d5 + 5), (std::vector<float>{0, 0, 1, 0, 0}));

    const float* ones = GetConstUniformLikelihood_hv(3);
    const float* manyOnes = GetConstUniformLikelihood_hv(500);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(manyOnes[i], 1.0f);
    // The first pointer is read after the much longer request, so it must have survived that.
    EXPECT_EQ(ones[2], 1.0f);
    const float* undef = GetConstUndefBelvec_hv(40);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(undef[i], U);
    const float* zeros = GetConstZeroedBelvec_hv(21);
    for (int i = 0; i < 21; ++i) ASSERT_EQ(zeros[i], 0.0f);
    // Sharing one zero vector between lengths works only as long as nobody writes to it.
    EXPECT_EQ(GetConstZeroedBelvec_hv(3), zeros);  // a long enough vector is reused
}

TEST(BelvecConst, FailureVectorCoversLargeNodes) {
    const float* small = GetBelvecXXX_hv(3);
    ASSERT_NE(small, nullptr);
    // Reading entry 199 after asking for 3 shows that at least 200 zeros stand behind the pointer,
    // whatever length was requested.
    EXPECT_EQ(small[199], 0.0f);
    const float* big = GetBelvecXXX_hv(1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(big[i], 0.0f);
}

// A continuous variable with the given ascending thresholds.
struct ContVar : Varbl_bn {
    // State i spans levels[i] to levels[i + 1], so n thresholds give n - 1 states and {0, 10, 20,
    // 30} gives three. At least two thresholds are needed for one state. The values are copied
    // into a new array because th ends with the constructor.
    explicit ContVar(std::vector<double> th) : Varbl_bn("x", CONTINUOUS_VAR, 0) {
        numstates = (int)th.size() - 1;
        levels = new double[th.size()];
        std::copy(th.begin(), th.end(), levels);
    }
};

TEST(BelvecOverVariable, RectLikelihoods) {
    ContVar var({0, 10, 20, 30});
    // Each entry is the fraction of that state's interval covered by lo..hi: 5..25 covers half of
    // 0..10, all of 10..20 and half of 20..30. A range inside one state is the exception, so
    // 12..14 gives 1 and not 0.2.
    struct Case { double lo, hi; std::vector<float> like; };
    const Case cases[] = {
        {5, 25, {0.5f, 1, 0.5f}},
        {10, 10, {0, 1, 0}},     // a point on a threshold marks the state above
        {40, 50, {0, 0, 1}},     // above the range: the last state
        {-9, -5, {1, 0, 0}},     // below the range: the first state
        {12, 14, {0, 1, 0}},
        {0, 30, {1, 1, 1}},
        {20, 20, {0, 0, 1}},
        {15, 20, {0, 1, 0}},     // inside one state: likelihood 1 there
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that every entry is overwritten.
        std::vector<float> v(3, -1);
        SetRectLikevec(v.data(), c.lo, c.hi, var);
        EXPECT_EQ(v, c.like) << c.lo << ".." << c.hi;
    }
    // Incrementing never lowers an entry and weights the fractions.
    std::vector<float> v = {0.9f, 0, 0.1f};
    // The new values are 0.5 * {0.5, 1, 0.5} = {0.25, 0.5, 0.25}, and each entry keeps the larger
    // of old and new. The bounds must be in order; 5..4 throws below.
    IncrRectLikevec(v.data(), 0.5, 5, 25, var);
    EXPECT_EQ(v, (std::vector<float>{0.9f, 0.5f, 0.25f}));
    EXPECT_THROW(SetRectLikevec(v.data(), 5, 4, var), rept_hv*);

    ContVar states({0, 1, 2, 3, 4});
    // Both state bounds are inclusive. The likelihood form writes 1 for each state in the range,
    // while the belief form below shares 1 among them, a third for each of states 1 to 3.
    SetRectStatesLikevec(v.data(), 1, 2, var);
    EXPECT_EQ(v, (std::vector<float>{0, 1, 1}));
    std::vector<float> w(4);
    SetRectStatesBelvec(w.data(), 1, 3, states);
    EXPECT_FLOAT_EQ(w[1], 1.0f / 3);
    EXPECT_EQ(w[0], 0.0f);
}

TEST(BelvecOverVariable, RectAndGaussBeliefs) {
    ContVar var({0, 10, 20, 40});
    std::vector<float> v(3);
    // Belief is shared by overlap width, not by the fraction of each state: 5, 10 and 5 out of 20.
    // The last state is wider than the others here, so the two rules would give different results.
    SetRectBelvec_hv(v.data(), 5, 25, var);
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    EXPECT_FLOAT_EQ(v[1], 0.5f);
    EXPECT_FLOAT_EQ(v[2], 0.25f);
    SetRectBelvec_hv(v.data(), -100, 100, var);  // clipped to the range 0..40
    EXPECT_FLOAT_EQ(v[2], 0.5f);

    SetGaussBelvec_hv(v.data(), 10, 10, var);
    EXPECT_NEAR(v[0], 0.3413447 / 0.8399948, 1e-4);  // Phi(0) - Phi(-1) over the mass inside 0..40
    // The mass outside 0..40 is dropped and the rest scaled up, so the entries still sum to 1.
    EXPECT_NEAR(v[0] + v[1] + v[2], 1, 1e-6);
    // A deviation of 0 puts all belief in the state that contains the mean.
    SetGaussBelvec_hv(v.data(), 15, 0, var);
    EXPECT_EQ(v, (std::vector<float>{0, 1, 0}));

    // The outer thresholds may be infinite; a standard Gaussian then splits evenly at 0.
    ContVar open({NegInfinityDbl_hv, 0, InfinityDbl_hv});
    std::vector<float> o(2);
    SetGaussBelvec_hv(o.data(), 0, 1, open);
    EXPECT_NEAR(o[0], 0.5, 1e-6);
    EXPECT_NEAR(o[1], 0.5, 1e-6);
}

TEST(BelvecOverVariable, GaussLikelihoods) {
    ContVar var({0, 10, 20, 500});
    std::vector<float> v(3);
    // A state's likelihood is the curve's height, relative to its peak, at the point of the state
    // nearest the mean. State 1 contains 15 and gets 1. The others begin 5 deviations away, giving
    // exp(-25 / 2), so the width of the last state plays no part.
    SetGaussLikevec(v.data(), 15, 1, var);
    EXPECT_EQ(v[1], 1.0f);
    EXPECT_FLOAT_EQ(v[2], (float)std::exp(-12.5));
    EXPECT_FLOAT_EQ(v[0], (float)std::exp(-12.5));
    SetGaussLikevec(v.data(), 60, 1, var);  // 40 deviations away or more: exactly 0
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 1.0f);
    std::vector<float> w = {0.1f, 0.9f, 0};
    // The edge at 10 is half a deviation from 15, so state 0 gets 0.5 * exp(-0.125), about 0.44,
    // which beats 0.1. State 1 would get 0.5 and keeps its 0.9.
    IncrGaussLikevec(w.data(), 0.5, 15, 10, var);
    EXPECT_EQ(w[1], 0.9f);
    EXPECT_FLOAT_EQ(w[0], (float)(0.5 * std::exp(-0.125)));
}

TEST(BelvecDistance, Measures) {
    const float a[2] = {0.5f, 0.5f}, b[2] = {0.25f, 0.75f}, z[2] = {0, 1};
    // Each squared difference is 0.0625, and the result is their total, not divided by the two
    // entries.
    EXPECT_DOUBLE_EQ(CalcMeanSquaredDistance_hv(a, b, 2), 0.125);
    // Each ratio is taken as larger over smaller, 2 and 1.5 here, and the greatest wins. Equal
    // vectors therefore give 1, not 0, and a zero facing a positive entry gives infinity.
    EXPECT_DOUBLE_EQ(CalcMaxRatioDistance_hv(a, b, 2), 2);
    EXPECT_DOUBLE_EQ(CalcMaxRatioDistance_hv(a, a, 2), 1);
    EXPECT_EQ(CalcMaxRatioDistance_hv(a, z, 2), InfinityDbl_hv);
    // Ratios 2 and 1.5, divided by 1 - 0.5 * log2(b): 2 / 2 and 1.5 / 1.2075.
    EXPECT_NEAR(CalcAdjMaxRatioDistance_hv(a, b, 2), 1.5 / (1 - 0.5 * std::log2(0.75)), 1e-6);
}

}  // namespace
