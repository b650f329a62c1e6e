// The keyed Feistel permutation and its self-tests.
#include "crypto/feistel.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/errors.h"
#include "crypto/ciphers.h"
#include "crypto/hashes.h"
#include "foundation/mathfns.h"
#include "foundation/stredit.h"

// Permutes a small integer range under a key and measures how evenly keys spread over the possible
// orders. The constructor fixes the range; setKey supplies the round material and round count that
// hash, encrypt1 and encrypt then read, so it has to come first. The self-test keys one object
// repeatedly, turns each resulting order into a single number and compares the tallies with an
// even spread.
CipherFeistel::CipherFeistel(int val_limitA) {
    ASSERT_hv(val_limitA >= 2);
    limit = val_limitA;
    bits = BitsToStore((long long)val_limitA - 1);
}

void CipherFeistel::setKey(const unsigned char* key, int key_len, int numRounds) {
    ASSERT_hv(numRounds <= 16);
    unsigned char digest[64];
    HashCrypto(digest, 64, key, key_len > 0 ? key_len : 0);
    for (int i = 0; i < 16; ++i)
        keyhash[i] = (uint32_t)digest[4 * i] | (uint32_t)digest[4 * i + 1] << 8 | (uint32_t)digest[4 * i + 2] << 16 |
                     (uint32_t)digest[4 * i + 3] << 24;
    // Without a given count the last digest word decides: values above a third of its range give 3
    // rounds, the rest 2. The word is then cleared and takes no part in hash.
    rounds = numRounds > 0 ? numRounds : (keyhash[15] > 0x55555555u ? 3 : 2);
    keyhash[15] = 0;
}

unsigned int CipherFeistel::hash(unsigned int x, int round) const {
    unsigned int in[16];
    in[0] = x;
    for (int i = 1; i < 15; ++i) in[i] = keyhash[i];
    in[15] = 0;
    unsigned char out[64];
    HashChacha(out, in, 10);
    // Each round takes its own word of the 16 in the block, hence the limit of 16 rounds in
    // setKey.
    const unsigned char* w = out + 4 * round;
    return (unsigned int)w[0] | (unsigned int)w[1] << 8 | (unsigned int)w[2] << 16 | (unsigned int)w[3] << 24;
}

long long CipherFeistel::encrypt1(long long x) const {
    const int c = bits / 2;
    const int d = bits - c;
    const unsigned long long lowMaskD = (1ULL << d) - 1;
    const unsigned long long lowMaskC = (1ULL << c) - 1;
    unsigned long long v = (unsigned long long)x;
    for (int i = 0; i < rounds; ++i) {
        const unsigned long long L = v & lowMaskD;
        const unsigned long long H = v >> d;
        const unsigned long long F = hash((unsigned int)L, i) & lowMaskC;
        // L survives in the upper bits, so F can be recomputed from the result and the step
        // undone. With 3 bits (c = 1, d = 2), v = 6 and F = 0: L = 2, H = 1, giving 5.
        v = (L << c) | (H ^ F);
    }
    return (long long)v;
}

long long CipherFeistel::encrypt(long long x) const {
    ASSERT_hv(x >= 0 && x < limit);
    // The walk ends because encrypt1 permutes a finite set: the cycle through x returns at the
    // latest to x itself, which is in range.
    do x = encrypt1(x);
    while (x >= limit);
    return x;
}

long long FeistelPermutationRank(const CipherFeistel& perm) {
    const int n = perm.getLimit();
    std::vector<char> used((size_t)n, 0);
    long long rank = 0;
    for (int i = 0; i < n; ++i) {
        const long long v = perm.encrypt(i);
        int below = 0;
        for (long long k = 0; k < v; ++k) below += used[(size_t)k] ? 0 : 1;
        used[(size_t)v] = 1;
        // For the order 2, 0, 1 the rank goes 2, then 2 * 2 + 0 = 4, then 4 * 1 + 0 = 4; the
        // identity gives 0.
        rank = rank * (n - i) + below;
    }
    return rank;
}

void CountFeistelPermutations(int limit, const char* prefix, int pass, int trials, std::vector<long long>& counts) {
    counts.assign((size_t)Factorial_hv(limit), 0);
    CipherFeistel perm(limit);
    std::string key;
    for (int t = 0; t < trials; ++t) {
        key = prefix ? prefix : "";
        key += std::to_string(t);
        key += std::to_string(pass);
        perm.setKey((const unsigned char*)key.data(), (int)key.size(), 0);
        ++counts[(size_t)FeistelPermutationRank(perm)];
    }
}

int TestFeistel(long long limit, const char* prefix) {
    // limit! counters: more than 8 values is more than the test can count.
    if (limit < 2 || limit > 8) {
        newerr_hv(-5955, "the range of the permutation self-test must be 2 to 8 values (it is %lld)", limit);
        return -1;
    }
    const int trials = 600000;
    std::vector<long long> counts;
    for (int pass = 0; pass < 30; ++pass) {
        CountFeistelPermutations((int)limit, prefix, pass, trials, counts);
        const double perms = (double)counts.size();
        // For limit 4 there are 24 orders, so each expects 25000 of the 600000 keys.
        const double e = trials / perms;
        double S = 0;
        for (long long c : counts) S += ((double)c - e) * ((double)c - e);
        RawPrintf_hv("num_rounds = %2d   std_dev/mean = %f   chi-square = %f (df=%d)\n", 0, std::sqrt(S) / (perms * e),
                     S / e, (int)perms - 1);
    }
    return 0;
}

void* Test1b(void*) {
    static std::atomic<int> counter{0};
    // The atomic step gives concurrent callers different numbers, and so different key prefixes.
    const int n = counter.fetch_add(1);
    char prefix[32];
    Snprintf8_hv(prefix, sizeof prefix, "test%d", n);
    TestFeistel(4, prefix);
    return nullptr;
}
