// The keyed Feistel permutation: a permutation of its range for every key,
// repeatable, the round count the key picks, agreement with a reference
// built here from OpenSSL's SHA-512 and a plain ChaCha block, and how evenly
// keys spread over the permutations of four values.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "crypto/feistel.h"
#include "support/library_fixture.h"

namespace {

class FeistelTest : public StartedLibraryTest {
protected:
    static CipherFeistel Keyed(int limit, const std::string& key, int rounds = 0) {
        CipherFeistel f(limit);
        f.setKey((const unsigned char*)key.data(), (int)key.size(), rounds);
        return f;
    }
    static std::vector<long long> Order(const CipherFeistel& f) {
        std::vector<long long> out;
        for (int i = 0; i < f.getLimit(); ++i) out.push_back(f.encrypt(i));
        return out;
    }
};

// The reference: the key's SHA-512 as 16 little-endian words (the last
// cleared after choosing the round count), ChaCha of (x, words 1…14, 0) with
// 5 double rounds and the input added, the Feistel rounds and cycle walking.
struct ReferenceFeistel {
    uint32_t k[16];
    int rounds, limit, bits;
    static uint32_t Rotl(uint32_t v, int n) { return v << n | v >> (32 - n); }
    static void Quarter(uint32_t* s, int a, int b, int c, int d) {
        s[a] += s[b]; s[d] = Rotl(s[d] ^ s[a], 16);
        s[c] += s[d]; s[b] = Rotl(s[b] ^ s[c], 12);
        s[a] += s[b]; s[d] = Rotl(s[d] ^ s[a], 8);
        s[c] += s[d]; s[b] = Rotl(s[b] ^ s[c], 7);
    }
    ReferenceFeistel(int lim, const std::string& key) : limit(lim) {
        unsigned char d[64];
        SHA512((const unsigned char*)key.data(), key.size(), d);
        std::memcpy(k, d, 64);   // little-endian machine
        rounds = k[15] > 0x55555555u ? 3 : 2;
        k[15] = 0;
        bits = 0;
        while ((1LL << bits) <= lim - 1) ++bits;
    }
    uint32_t F(uint32_t x, int round) const {
        uint32_t in[16], s[16];
        in[0] = x;
        for (int i = 1; i < 16; ++i) in[i] = k[i];
        std::memcpy(s, in, sizeof s);
        for (int r = 0; r < 5; ++r) {
            Quarter(s, 0, 4, 8, 12); Quarter(s, 1, 5, 9, 13); Quarter(s, 2, 6, 10, 14); Quarter(s, 3, 7, 11, 15);
            Quarter(s, 0, 5, 10, 15); Quarter(s, 1, 6, 11, 12); Quarter(s, 2, 7, 8, 13); Quarter(s, 3, 4, 9, 14);
        }
        return s[round] + in[round];
    }
    long long Pass(long long x) const {
        const int c = bits / 2, d = bits - c;
        for (int i = 0; i < rounds; ++i) {
            const long long L = x & ((1LL << d) - 1), H = x >> d;
            x = (L << c) | (H ^ (F((uint32_t)L, i) & ((1LL << c) - 1)));
        }
        return x;
    }
    long long Perm(long long x) const {
        do x = Pass(x);
        while (x >= limit);
        return x;
    }
};

TEST_F(FeistelTest, EveryKeyGivesAPermutationThatRepeats) {
    for (const char* key : {"a", "sampler key 1", "", "another key"}) {
        const std::vector<long long> order = Order(Keyed(10, key));
        std::vector<long long> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<long long> all(10);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(sorted, all) << key;
        EXPECT_EQ(Order(Keyed(10, key)), order) << key;
    }
    // Keys tell orders apart (10! orders: a clash among these is not chance).
    std::set<std::vector<long long>> orders;
    for (int i = 0; i < 20; ++i) orders.insert(Order(Keyed(10, "key" + std::to_string(i))));
    EXPECT_GE(orders.size(), 19u);
}

TEST_F(FeistelTest, AgreesWithTheReference) {
    for (int limit : {3, 10, 1000, 70000}) {
        for (const char* key : {"x", "0123456789abc"}) {
            const CipherFeistel f = Keyed(limit, key);
            const ReferenceFeistel ref(limit, key);
            EXPECT_EQ(f.getRounds(), ref.rounds);
            EXPECT_EQ(f.getBits(), ref.bits);
            for (long long x = 0; x < limit; x += 1 + limit / 500) EXPECT_EQ(f.encrypt(x), ref.Perm(x)) << limit << " " << x;
        }
    }
}

TEST_F(FeistelTest, RoundsPassesAndSmallRanges) {
    // The key picks 2 or 3 rounds, the same each time; a given count stands.
    std::set<int> seen;
    for (int i = 0; i < 40; ++i) {
        const std::string key = "k" + std::to_string(i);
        const int r = Keyed(10, key).getRounds();
        EXPECT_TRUE(r == 2 || r == 3);
        EXPECT_EQ(Keyed(10, key).getRounds(), r);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(Keyed(10, "k", 10).getRounds(), 10);
    // One pass is one to one below 2^bits.
    for (int limit : {5, 1000, 4097}) {
        const CipherFeistel f = Keyed(limit, "pass", 10);
        const long long n = 1LL << f.getBits();
        std::vector<char> hit((size_t)n, 0);
        for (long long x = 0; x < n; ++x) {
            const long long y = f.encrypt1(x);
            ASSERT_GE(y, 0);
            ASSERT_LT(y, n);
            EXPECT_FALSE(hit[(size_t)y]) << limit << " " << x;
            hit[(size_t)y] = 1;
        }
    }
    // Two values: every round leaves them as they are.
    for (const char* key : {"a", "b", "c"}) EXPECT_EQ(Order(Keyed(2, key)), (std::vector<long long>{0, 1}));
    // One value is refused.
    EXPECT_THROW(CipherFeistel(1), rept_hv*);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// Keys spread evenly over the 24 permutations of four values: chi-square
// with 23 degrees of freedom below 49.7 (the 0.1% point).
TEST_F(FeistelTest, KeysSpreadOverThePermutationsOfFour) {
    std::vector<long long> counts;
    const int trials = 4800;
    CountFeistelPermutations(4, "spread", 0, trials, counts);
    ASSERT_EQ(counts.size(), 24u);
    const double e = trials / 24.0;
    double chi = 0;
    for (long long c : counts) chi += (c - e) * (c - e) / e;
    EXPECT_LT(chi, 49.7);
    // The self-test takes 2 to 8 values only.
    EXPECT_EQ(TestFeistel(9, "t"), -1);
    EXPECT_EQ(LastErrorNumber(), -5955);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(TestFeistel(1, "t"), -1);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace
