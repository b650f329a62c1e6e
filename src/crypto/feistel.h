// A keyed permutation of 0 … limit-1: a balanced Feistel network over the
// smallest power of two that covers the range, with a round function made
// from the ChaCha block, fitted to the range by cycle walking.  The same key
// gives the same order; the junction-tree sampler visits its configurations
// in that order.
#pragma once
#include <cstdint>
#include <vector>

class CipherFeistel {
public:
    // For the range 0 … limit-1 (limit at least 2).  A key must be set
    // before use.
    explicit CipherFeistel(int val_limitA);
    // Keys the permutation with SHA-512 of the key bytes.  A positive
    // `rounds` is the round count (at most 16); otherwise the key picks 2 or 3.
    void setKey(const unsigned char* key, int key_len, int rounds);
    // The round function: word `round` of the ChaCha block of x and the key.
    unsigned int hash(unsigned int x, int round) const;
    // One pass of the network over values below 2^bits (one to one there).
    long long encrypt1(long long x) const;
    // The permutation of the range: x in 0 … limit-1.
    long long encrypt(long long x) const;

    int getLimit() const { return limit; }
    int getBits() const { return bits; }
    int getRounds() const { return rounds; }

private:
    int limit;
    int bits;
    uint32_t keyhash[16] = {0};
    int rounds = 0;
};

// The rank, in mixed radix, of the permutation a keyed object gives of its
// range: for each position the number of smaller values not used before it,
// weighted by the number of values still free.
long long FeistelPermutationRank(const CipherFeistel& perm);

// Counts, over `trials` keys "<prefix><t><pass>", how often each of the
// limit! permutations comes up (round count from the key).  `counts` gets
// limit! entries.
void CountFeistelPermutations(int limit, const char* prefix, int pass, int trials, std::vector<long long>& counts);

// Self-test of how evenly keys spread over the permutations of a small range:
// 30 passes of 600,000 keys each, one line per pass.  A limit outside 2 … 8
// is refused with an error (-1); 0 when run.
int TestFeistel(long long limit, const char* prefix);
// Runs TestFeistel(4, "test<n>") with the next number n of a process-wide
// counter; returns null.
void* Test1b(void* arg);
