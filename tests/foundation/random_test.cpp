// Random generators: the stream against an independent reference of the
// algorithm, the state text round trip, seed-text errors, the host
// functions, and the draws built on a generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/random.h"
#include "foundation/numparse.h"
#include "model/bnet.h"

namespace {

// An independent reference of the algorithm: splitmix64 fills sixteen words
// from the seed, xorshift1024* steps them, and a fraction is the top 52 bits
// of an output scaled into [0, 1).
struct RefGen {
    uint64_t s[16];
    int p = 0;
    explicit RefGen(uint64_t seed) {
        for (int i = 0; i < 16; ++i) {
            seed += 0x9e3779b97f4a7c15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            s[i] = z ^ (z >> 31);
        }
    }
    uint64_t next() {
        uint64_t a = s[p];
        p = (p + 1) % 16;
        uint64_t b = s[p];
        b ^= b << 31;
        s[p] = b ^ a ^ (b >> 11) ^ (a >> 30);
        return s[p] * 0x106689d45497fdb5ull;
    }
    double frac() { return (double)(next() >> 12) / 4503599627370496.0; }  // top 52 bits / 2^52
};

class RandomTest : public LibrarySuiteTest {
protected:
    // The number (as the host reads it) of the latest error, then clears.
    static int TakeErrorNumber(std::string* message = nullptr) {
        report_hv* r = GetLastError_hv(env, 5, nullptr);
        int n = r ? ErrorNumber_hv(r) : 0;
        if (r && message) *message = ErrorMessage_hv(r);
        ClearErrors_hv(env, 6);
        return n;
    }
    static std::string StateOf(randgen_hv* g) { return GetRandomGenState_hv(g, nullptr); }
};

TEST_F(RandomTest, StreamMatchesReferenceForSeveralSeeds) {
    struct Case { const char* text; uint64_t seed; };
    const Case cases[] = {{"0", 0}, {"1", 1}, {"123456789", 123456789},
                          {"9223372036854775807", 9223372036854775807ull},
                          {"+42", 42}, {"-0", 0}};
    for (const Case& c : cases) {
        randgen_hv* g = NewRandomGenerator_hv(c.text, env, nullptr);
        ASSERT_NE(g, nullptr) << c.text;
        RefGen ref(c.seed);
        double got[40];
        GenerateRandomNumbers_hv(g, got, 40, nullptr);
        for (int i = 0; i < 40; ++i) ASSERT_EQ(got[i], ref.frac()) << c.text << " draw " << i;
        DeleteRandomGen_hv(g);
    }
}

TEST_F(RandomTest, SeedZeroStateText) {
    randgen_hv* g = NewRandomGenerator_hv("0", env, nullptr);
    ASSERT_NE(g, nullptr);
    std::string st = StateOf(g);
    ASSERT_EQ(st.size(), 273u);
    EXPECT_EQ(st.substr(0, 16), "RandomState 02 /");
    EXPECT_EQ(st.substr(16, 16), "e220a8397b1dcdaf");
    EXPECT_EQ(st.back(), '0');
    // Every word of the reference, in order.
    RefGen ref(0);
    for (int w = 0; w < 16; ++w) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)ref.s[w]);
        EXPECT_EQ(st.substr(16 + 16 * w, 16), hex) << "word " << w;
    }
    DeleteRandomGen_hv(g);
}

TEST_F(RandomTest, StateTextContinuesTheStream) {
    randgen_hv* g = NewRandomGenerator_hv("987", env, nullptr);
    ASSERT_NE(g, nullptr);
    GenerateRandomNumbers_hv(g, nullptr, 21, nullptr);  // index part-way through the words
    std::string st = StateOf(g);
    EXPECT_EQ(StateOf(g), st);  // asking again without drawing gives the same text
    EXPECT_NE(st.back(), '0');

    randgen_hv* copy = NewRandomGenerator_hv(st.c_str(), env, nullptr);
    ASSERT_NE(copy, nullptr);
    // Upper-case digits and trailing text are accepted too.
    std::string upper = st;
    for (size_t i = 16; i < upper.size(); ++i) upper[i] = (char)std::toupper((unsigned char)upper[i]);
    upper += " and more";
    randgen_hv* copy2 = NewRandomGenerator_hv(upper.c_str(), env, nullptr);
    ASSERT_NE(copy2, nullptr);

    double a[50], b[50], c[50];
    GenerateRandomNumbers_hv(g, a, 50, nullptr);
    GenerateRandomNumbers_hv(copy, b, 50, nullptr);
    GenerateRandomNumbers_hv(copy2, c, 50, nullptr);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(a[i], b[i]) << i;
        ASSERT_EQ(a[i], c[i]) << i;
    }
    DeleteRandomGen_hv(g);
    DeleteRandomGen_hv(copy);
    DeleteRandomGen_hv(copy2);
}

TEST_F(RandomTest, GenerateCountsSteps) {
    randgen_hv* g = NewRandomGenerator_hv("5", env, nullptr);
    RefGen ref(5);
    double first = ref.frac();
    for (int i = 0; i < 4; ++i) ref.next();
    EXPECT_EQ(GenerateRandomNumbers_hv(g, nullptr, 5, nullptr), first);  // five steps, the first returned
    double expect = ref.frac();
    EXPECT_EQ(GenerateRandomNumbers_hv(g, nullptr, 0, nullptr), expect);  // num 0: one step
    double out = -1;
    double ret = GenerateRandomNumbers_hv(g, &out, 1, nullptr);
    EXPECT_EQ(ret, ref.frac());
    EXPECT_EQ(out, ret);
    DeleteRandomGen_hv(g);
}

TEST_F(RandomTest, SeedTextErrors) {
    struct Case { const char* seed; const char* options; int error; };
    std::string allDigits(30, '7');
    std::string oldState = std::string("RandomState 01 /") + std::string(257, '0');
    std::string shortState = std::string("RandomState 02 /") + std::string(200, '0');
    const Case cases[] = {
        {"9223372036854775808", nullptr, 3840},  // one past the largest 64-bit value
        {" 1", nullptr, 3840},
        {"1 ", nullptr, 3840},
        {"12x", nullptr, 3840},
        {"-1", nullptr, 3841},
        {allDigits.c_str(), nullptr, 3843},       // 25 or more characters must be a state text
        {oldState.c_str(), nullptr, 3842},
        {shortState.c_str(), nullptr, 3612},
        {"", nullptr, 5712},
        {nullptr, nullptr, 5712},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewRandomGenerator_hv(c.seed, env, c.options), nullptr) << (c.seed ? c.seed : "(null)");
        EXPECT_EQ(TakeErrorNumber(), c.error) << (c.seed ? c.seed : "(null)");
    }
}

TEST_F(RandomTest, BadHexDigitNamesItsPosition) {
    std::string st = std::string("RandomState 02 /") + std::string(257, 'a');
    st[16] = 'g';
    std::string mesg;
    EXPECT_EQ(NewRandomGenerator_hv(st.c_str(), env, nullptr), nullptr);
    EXPECT_EQ(TakeErrorNumber(&mesg), 3839);
    EXPECT_NE(mesg.find("17th"), std::string::npos) << mesg;
}

TEST_F(RandomTest, OptionsOfNewGenerator) {
    // Nondeterministic accepts any integer text, negative included.
    randgen_hv* g = NewRandomGenerator_hv("-5", env, "Nondeterministic");
    ASSERT_NE(g, nullptr);
    double x = GenerateRandomNumbers_hv(g, nullptr, 1, nullptr);
    EXPECT_TRUE(x >= 0 && x < 1);
    DeleteRandomGen_hv(g);
    // Two clock-seeded generators made at once still differ.
    randgen_hv* g1 = NewRandomGenerator_hv("", env, "Nondeterministic");
    randgen_hv* g2 = NewRandomGenerator_hv("", env, "Nondeterministic");
    ASSERT_NE(g1, nullptr);
    ASSERT_NE(g2, nullptr);
    EXPECT_NE(StateOf(g1), StateOf(g2));
    DeleteRandomGen_hv(g1);
    DeleteRandomGen_hv(g2);
    // An unknown option warns and still makes the generator from the seed.
    randgen_hv* g3 = NewRandomGenerator_hv("0", env, "Quick");
    ASSERT_NE(g3, nullptr);
    EXPECT_EQ(StateOf(g3).substr(16, 16), "e220a8397b1dcdaf");
    report_hv* w = GetLastError_hv(env, 4, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ErrorNumber_hv(w), 5713);
    DeleteRandomGen_hv(g3);
}

TEST_F(RandomTest, HostFunctionArgumentChecks) {
    EXPECT_TRUE(GenerateRandomNumbers_hv(nullptr, nullptr, 1, nullptr) == GetUndefDbl_hv());
    EXPECT_EQ(TakeErrorNumber(), 5188);
    EXPECT_STREQ(GetRandomGenState_hv(nullptr, nullptr), "error");
    EXPECT_EQ(TakeErrorNumber(), 5188);

    randgen_hv* g = NewRandomGenerator_hv("3", env, nullptr);
    EXPECT_TRUE(GenerateRandomNumbers_hv(g, nullptr, -2, nullptr) == GetUndefDbl_hv());
    EXPECT_EQ(TakeErrorNumber(), 5194);
    // Options are checked only at level 4.
    EXPECT_GE(GenerateRandomNumbers_hv(g, nullptr, 1, "x"), 0.0);
    int old = ArgumentChecking_hv(4, env);
    EXPECT_TRUE(GenerateRandomNumbers_hv(g, nullptr, 1, "x") == GetUndefDbl_hv());
    EXPECT_EQ(TakeErrorNumber(), 5193);
    EXPECT_STREQ(GetRandomGenState_hv(g, "x"), "error");
    EXPECT_EQ(TakeErrorNumber(), 5192);
    ArgumentChecking_hv(old, env);

    // A damaged generator is refused by its tag.
    RandGen_hv* gen = reinterpret_cast<RandGen_hv*>(g);
    uint16_t tag = gen->tag;
    gen->tag = 38276;
    EXPECT_STREQ(GetRandomGenState_hv(g, nullptr), "error");
    EXPECT_EQ(TakeErrorNumber(), 5189);
    DeleteRandomGen_hv(g);
    EXPECT_EQ(TakeErrorNumber(), 5189);
    gen->tag = tag;
    DeleteRandomGen_hv(g);
    DeleteRandomGen_hv(nullptr);  // allowed
    EXPECT_EQ(TakeErrorNumber(), 0);
}

TEST_F(RandomTest, NetTakesItsGenerator) {
    Bnet_bn* net = new Bnet_bn("n", reinterpret_cast<Enviro_hv*>(env));
    net_bn* hnet = reinterpret_cast<net_bn*>(net);
    randgen_hv* g1 = NewRandomGenerator_hv("1", env, nullptr);
    randgen_hv* g2 = NewRandomGenerator_hv("2", env, nullptr);
    SetNetRandomGen_bn(hnet, g1, 1);
    EXPECT_EQ(net->randGen, reinterpret_cast<RandGen_hv*>(g1));
    EXPECT_TRUE(net->ownsRand);
    SetNetRandomGen_bn(hnet, g2, 0);  // the owned g1 goes with the change (a leak shows otherwise)
    EXPECT_EQ(net->randGen, reinterpret_cast<RandGen_hv*>(g2));
    EXPECT_FALSE(net->ownsRand);
    SetNetRandomGen_bn(nullptr, g2, 0);
    EXPECT_EQ(TakeErrorNumber(), 5104);
    SetNetRandomGen_bn(hnet, nullptr, 0);
    EXPECT_EQ(TakeErrorNumber(), 5188);
    EXPECT_EQ(CloseBnetAndFree(net), 0);  // not owned: g2 lives on
    EXPECT_GE(GenerateRandomNumbers_hv(g2, nullptr, 1, nullptr), 0.0);
    DeleteRandomGen_hv(g2);
}

TEST_F(RandomTest, DefaultGeneratorIsSeededWithZero) {
    // A fresh start: a test run before this one in the same process may have
    // drawn from the generator of the library it left open.
    CloseLibrary();
    ASSERT_TRUE(StartLibrary());
    env = CurEnv_hv;
    Enviro_hv* e = reinterpret_cast<Enviro_hv*>(env);
    ASSERT_NE(e->randGen, nullptr);
    ASSERT_NE(e->randMutex, nullptr);
    RandGen_hv fresh("0", false, nullptr);
    EXPECT_STREQ(e->randGen->getStateDesc(), fresh.getStateDesc());
}

// ---- Draws on a generator ----

class DrawTest : public ::testing::Test {
protected:
    RandGen_hv gen{"2024", false, nullptr};
};

TEST_F(DrawTest, IntAndFloatFormulas) {
    RefGen ref(2024);
    for (int i = 0; i < 200; ++i) {
        int n = 1 + i * 37;
        int expect = (int)(((ref.next() >> 32) * (uint64_t)n) >> 32);
        ASSERT_EQ(NewRandomInt_hv(n, gen), expect);
    }
    double f = NewRandomFloat_hv(-3, 5, gen);
    EXPECT_DOUBLE_EQ(f, ref.frac() * 8 - 3);
}

TEST_F(DrawTest, GaussianMoments) {
    const int N = 40000;
    double sum = 0, sq = 0;
    for (int i = 0; i < N; ++i) {
        double x = NewRandomGaussian_hv(10, 2, gen);
        sum += x;
        sq += x * x;
    }
    double mean = sum / N, var = sq / N - mean * mean;
    EXPECT_NEAR(mean, 10, 0.05);
    EXPECT_NEAR(std::sqrt(var), 2, 0.05);
}

TEST_F(DrawTest, SampleCumvecEdges) {
    const double zeros[25] = {};
    EXPECT_EQ(RandomSampleCumvec_hv(zeros, 5, gen), -1);
    EXPECT_EQ(RandomSampleCumvec_hv(zeros, 25, gen), -1);
    // Short and long arrays follow the same distribution: state i has weight i + 1.
    for (int n : {5, 30}) {
        std::vector<double> cum(n);
        for (int i = 0; i < n; ++i) cum[i] = (i + 1) * (i + 2) / 2.0;
        std::vector<int> counts(n, 0);
        const int N = 60000;
        for (int k = 0; k < N; ++k) {
            int s = RandomSampleCumvec_hv(cum.data(), n, gen);
            ASSERT_TRUE(s >= 0 && s < n);
            ++counts[s];
        }
        double total = cum[n - 1];
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(counts[i] / (double)N, (i + 1) / total, 0.01) << "n=" << n << " state " << i;
    }
    // A leading zero-width state is never chosen.
    const float cumf[3] = {0, 0.5f, 1};
    for (int k = 0; k < 1000; ++k) ASSERT_NE(RandomSampleCumvec_hv(cumf, 3, gen), 0);
}

TEST_F(DrawTest, SampleBelvecs) {
    const float low[3] = {0, 0, 0};  // sums below any fraction
    EXPECT_EQ(RandomSampleBelvec_hv(low, 3, gen), 2);
    const float vec[3] = {0.2f, 0, 0.8f};
    int counts[3] = {};
    for (int k = 0; k < 20000; ++k) ++counts[RandomSampleBelvec_hv(vec, 3, gen)];
    EXPECT_EQ(counts[1], 0);
    EXPECT_NEAR(counts[0] / 20000.0, 0.2, 0.015);
    // Undefined entries share what the defined ones leave: 0.4 each here.
    const float undef[3] = {UndefFloat_hv, 0.2f, UndefFloat_hv};
    int c2[3] = {};
    for (int k = 0; k < 30000; ++k) ++c2[RandomSampleBelvec2(undef, 3, gen)];
    EXPECT_NEAR(c2[0] / 30000.0, 0.4, 0.015);
    EXPECT_NEAR(c2[1] / 30000.0, 0.2, 0.015);
    EXPECT_NEAR(c2[2] / 30000.0, 0.4, 0.015);
}

TEST_F(DrawTest, SampleArrayTails) {
    const int N = 40000;
    // Open to the right, the neighbour below 2 wide: mean excess 2.
    const double right[3] = {8, 10, InfinityDbl_hv};
    double sum = 0;
    for (int i = 0; i < N; ++i) {
        double x = RandomSampleArray_hv(right, 1, 2, nullptr, gen);
        ASSERT_GE(x, 10);
        sum += x - 10;
    }
    EXPECT_NEAR(sum / N, 2, 0.05);
    // Open to the left, the neighbour above 3 wide: mean shortfall 3.
    const double left[3] = {NegInfinityDbl_hv, 0, 3};
    sum = 0;
    for (int i = 0; i < N; ++i) {
        double x = RandomSampleArray_hv(left, 0, 2, nullptr, gen);
        ASSERT_LE(x, 0);
        sum -= x;
    }
    EXPECT_NEAR(sum / N, 3, 0.08);
    // Both ends open: two-sided, scale 1 around 0.
    const double both[2] = {NegInfinityDbl_hv, InfinityDbl_hv};
    double abssum = 0, signsum = 0;
    for (int i = 0; i < N; ++i) {
        double x = RandomSampleArray_hv(both, 0, 1, nullptr, gen);
        abssum += std::fabs(x);
        signsum += x > 0 ? 1 : -1;
    }
    EXPECT_NEAR(abssum / N, 1, 0.03);
    EXPECT_NEAR(signsum / N, 0, 0.03);
    // A closed interval is uniform inside it and reports its width.
    const double closed[2] = {4, 6};
    double width = 0;
    double x = RandomSampleArray_hv(closed, 0, 1, &width, gen);
    EXPECT_TRUE(x >= 4 && x < 6);
    EXPECT_EQ(width, 2);
}

TEST_F(DrawTest, RandomBelvecsAreNormalised) {
    float v[7];
    auto check = [&](const char* what) {
        double s = 0;
        for (float x : v) {
            ASSERT_GE(x, 0) << what;
            s += x;
        }
        EXPECT_NEAR(s, 1, 1e-5) << what;
    };
    SetRandomUniformBelvec_hv(v, 7, gen);
    check("uniform");
    SetRandomLimitedBelvec_hv(v, 7, 0.5, gen);
    check("limited");
    for (float x : v) EXPECT_GT(x, 0.5f / 7 / 1.01f);  // every entry keeps its floor
    SetRandomSquaredBelvec_hv(v, 7, 3, gen);
    check("squared");
    SetRandomQualitBelvec(v, 7, 3, gen);
    check("qualit");
}

TEST_F(DrawTest, MasksSubsetsShuffles) {
    for (int ones : {0, 3, 5, 9, 10}) {
        unsigned char* m = CreateRandomMask_hv(10, ones, nullptr, gen);
        EXPECT_EQ(std::count(m, m + 10, 1), ones);
        EXPECT_EQ(std::count(m, m + 10, 0), 10 - ones);
        delete[] m;
    }
    // Too few positions holding `from` is refused instead of drawing forever.
    unsigned char buf[8] = {1, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_THROW(FillRandomMask_hv(buf, 8, 3, 1, 2, gen), rept_hv*);

    int data[12];
    std::iota(data, data + 12, 0);
    int picked[5];
    PickRandomSubsetOrdered_hv(data, 12, sizeof(int), 5, picked, nullptr, gen);
    for (int i = 0; i < 4; ++i) EXPECT_LT(picked[i], picked[i + 1]);

    int arr[50];
    std::iota(arr, arr + 50, 0);
    ShuffleArr_hv(arr, 50, sizeof(int), nullptr, gen);
    std::vector<int> sorted(arr, arr + 50);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(sorted[i], i);
    EXPECT_FALSE(std::is_sorted(arr, arr + 50));

    // Every position of a shuffle is equally likely for each element.
    int firstCounts[4] = {};
    for (int k = 0; k < 20000; ++k) {
        int a[4] = {0, 1, 2, 3};
        ShuffleArr_hv(a, 4, sizeof(int), nullptr, gen);
        ++firstCounts[a[0]];
    }
    for (int c : firstCounts) EXPECT_NEAR(c / 20000.0, 0.25, 0.015);
}

TEST_F(DrawTest, JumpCommutesWithStepping) {
    // The jump is a polynomial in the step, so jumping then stepping equals
    // stepping then jumping; and it moves the state.
    RandomNumXorshift1024 a = *gen.state, b = *gen.state;
    a.jump();
    EXPECT_NE(std::memcmp(a.s, gen.state->s, sizeof a.s), 0);
    for (int i = 0; i < 5; ++i) a.next();
    for (int i = 0; i < 5; ++i) b.next();
    b.jump();
    EXPECT_EQ(std::memcmp(a.s, b.s, sizeof a.s), 0);
    EXPECT_EQ(a.p, b.p);
}

}  // namespace
