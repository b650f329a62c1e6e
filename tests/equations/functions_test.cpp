// Factorials and the standard normal functions.
#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.h"
#include "equations/functions.h"

namespace {

// The tables come from the start-up hook; each test builds and frees them.
class FunctionsTest : public ::testing::Test {
protected:
    void SetUp() override { InitFunctions_hv(true); }
    void TearDown() override { InitFunctions_hv(false); }
};

// std::erf integrates exp(-t*t), so dividing x by sqrt(2) rescales it to unit variance;
// ExactPhi(0) is 0.5.
double ExactPhi(double x) { return 0.5 + 0.5 * std::erf(x / std::sqrt(2.0)); }

TEST_F(FunctionsTest, Factorials) {
    EXPECT_EQ(IntFactorialTable[0], 1u);
    // 20! is the last factorial that fits in 64 unsigned bits; 21! is about 5.1e19, past the limit
    // of 1.8e19.
    EXPECT_EQ(IntFactorialTable[20], 2432902008176640000ULL);
    EXPECT_EQ(Factorial_hv(20), 2432902008176640000.0);
    EXPECT_EQ(Factorial_hv(0), 1.0);
    EXPECT_EQ(Factorial_hv(5), 120.0);
    // Exact equality is fair even at 20!: it has 18 factors of two, so its significant bits fit a
    // double.
    for (int n = 0; n <= 20; ++n) EXPECT_EQ(Factorial_hv(n), (double)IntFactorialTable[n]) << n;
    EXPECT_DOUBLE_EQ(Factorial_hv(150), FactorialTable[150]);
    // Above the table: the exponential of the log-factorial, rounded.
    EXPECT_NEAR(Factorial_hv(160) / std::exp(std::lgamma(161.0)), 1.0, 1e-12);
    // 200! is near 7.9e374, beyond the largest double, and must come back as infinity, not as an
    // error.
    EXPECT_TRUE(std::isinf(Factorial_hv(200)));
    EXPECT_NEAR(LogFactorial_hv(100), std::lgamma(101.0), 1e-9);
    EXPECT_THROW(Factorial_hv(-1), rept_hv*);
    EXPECT_THROW(LogFactorial_hv(-3), rept_hv*);
}

TEST_F(FunctionsTest, BitsToStore) {
    // The argument is the largest value to hold, not a count of values: 4 needs 3 bits, and 256
    // needs 9 where 255 needs 8.
    const long long n[] = {0, 1, 2, 3, 4, 7, 255, 256};
    const int bits[] = {0, 1, 2, 2, 3, 3, 8, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(BitsToStore(n[i]), bits[i]) << n[i];
}

TEST_F(FunctionsTest, TableFormsAgreeWithTheExactForms) {
    for (double x = -3; x <= 3; x += 0.0137) {
        EXPECT_NEAR(myerf_hv(x), myerf_acc_hv(x), 1e-10) << x;
        EXPECT_NEAR(mygauss_hv(x), mygauss_acc_hv(x), 1e-10) << x;
        EXPECT_EQ(myerf_hv(-x), -myerf_hv(x)) << x;
    }
    EXPECT_EQ(myerf_hv(0), 0.0);
    EXPECT_NEAR(myerf_hv(1.96), 0.5 * std::erf(1.96 / std::sqrt(2.0)), 1e-10);
    // exp(-41*41/2) is about 1e-365, below the smallest double, so zero is the exact form's answer
    // too.
    EXPECT_EQ(mygauss_hv(41), 0.0);
    EXPECT_EQ(mygauss_hv(2), mygauss_acc_hv(2));
    EXPECT_EQ(myerf_hv(11), 0.5);
    EXPECT_EQ(myerf_hv(-11), -0.5);

    // Without the tables the exact forms answer.
    InitFunctions_hv(false);
    // TearDown releases the tables again after this test, so a second InitFunctions_hv(false) has
    // to be harmless.
    EXPECT_EQ(myerf_hv(0.3), myerf_acc_hv(0.3));
    EXPECT_EQ(mygauss_hv(0.3), mygauss_acc_hv(0.3));
}

TEST_F(FunctionsTest, ErfDiffIsTheProbabilityBetween) {
    struct Case {
        double a, b;
    };
    // The last two pairs fix the edge rules: equal bounds give 0, and reversed bounds give the
    // negative, about -0.683 for 1 to -1.
    const Case cases[] = {{-1, 1}, {0, 0.5}, {-0.25, 3}, {1.5, 2.5}, {3, 4}, {-4, -3},
                          {-12, 12}, {5, 8}, {2, 2}, {1, -1}};
    for (const Case& c : cases) {
        double expect = ExactPhi(c.b) - ExactPhi(c.a);
        EXPECT_NEAR(erfdiff_hv(c.a, c.b, nullptr), expect, 1e-10) << c.a << ".." << c.b;
    }
    // In the tails the relative accuracy is kept.
    double tail = ExactPhi(-7) - ExactPhi(-8);   // about 1.3e-12
    // The reference uses erfc because ExactPhi rounds at about 1e-16, which is far too coarse for
    // a 1e-9 relative check on 1.3e-12.
    EXPECT_NEAR(erfdiff_hv(-8, -7, nullptr) / (0.5 * std::erfc(7 / std::sqrt(2.0)) -
                                              0.5 * std::erfc(8 / std::sqrt(2.0))), 1.0, 1e-9);
    EXPECT_GT(tail, 0);
    EXPECT_NEAR(erfdiff_hv(7, 8, nullptr) / (0.5 * std::erfc(7 / std::sqrt(2.0)) -
                                            0.5 * std::erfc(8 / std::sqrt(2.0))), 1.0, 1e-9);
}

TEST_F(FunctionsTest, ErfDiffCacheGivesTheSameSums) {
    const double bounds[] = {-11, -2.5, -1, -0.3, 0, 0.4, 1.7, 2.1, 3.5, 11};
    // The pair holds a bound and its myerf_hv value, so zeros are already a valid entry:
    // myerf_hv(0) is 0.
    double cache[2] = {0, 0};
    double sumCached = 0, sumPlain = 0;
    // Neighbouring intervals share a bound, so the upper value cached by one call can serve as the
    // lower value of the next.
    for (int i = 0; i + 1 < 10; ++i) {
        double withCache = erfdiff_hv(bounds[i], bounds[i + 1], cache);
        double without = erfdiff_hv(bounds[i], bounds[i + 1], nullptr);
        EXPECT_DOUBLE_EQ(withCache, without) << i;
        sumCached += withCache;
        sumPlain += without;
    }
    EXPECT_NEAR(sumCached, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(sumCached, sumPlain);
    // The tail intervals neither read nor write the cache.
    EXPECT_EQ(cache[0], 2.1);
    // 2.1 closes the interval from 1.7, the last to use the cache; the two after it leave the
    // entry alone.
    EXPECT_EQ(cache[1], myerf_hv(2.1));
}

}  // namespace
