// Hashes, MACs and key derivation.
#include "crypto/hashes.h"

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/errors.h"
#include "core/memory.h"
#include "crypto/ciphers.h"
#include "crypto/cryptosettings.h"

namespace {

// Computes SHA-512 and SHA-384, and builds HMAC, PBKDF2 and a scrypt variant on top of them;
// BLAKE2b stands beside them and borrows the SHA-512 initial values. The constants are computed on
// first use and shared by the whole process. The hasher objects take data in pieces: init or
// setKey first, then update as often as needed, then finish, after which the object must be
// started again. The one-shot functions wrap that order and wipe their temporary digests.
inline uint64_t LoadBE64(const unsigned char* p) {
    uint64_t v;
    // Copying instead of casting the pointer lets p have any alignment. The swap that follows is
    // unconditional, which fits a little-endian processor.
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline void StoreBE64(unsigned char* p, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = (unsigned char)v;
        v >>= 8;
    }
}
inline uint64_t LoadLE64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline void StoreLE64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = (unsigned char)v;
        v >>= 8;
    }
}
// n must lie between 1 and 63, since a shift by 64 is undefined; the callers pass constants in
// that range.
inline uint64_t Rotr64(uint64_t v, int n) { return (v >> n) | (v << (64 - n)); }

// ---- SHA-512 constants ------------------------------------------------------------
//
// The round constants are the first 64 bits of the fractional parts of the
// cube roots of the first 80 primes, the initial values those of the square
// roots of the first 8 primes (SHA-512) and of the 9th to 16th (SHA-384).
// They are computed once, exactly, with integer roots by bisection.

struct ShaConstants {
    uint64_t K[80];
    uint64_t IV512[8];
    uint64_t IV384[8];
};
// Filled once through ShaTables and only read afterwards.
ShaConstants Sha;
std::once_flag ShaOnce;

// Multiplies two numbers of 4 64-bit limbs (least significant first), the
// result cut to 4 limbs (the callers stay below 2^256).
void Mul256(const uint64_t* a, const uint64_t* b, uint64_t* out) {
    // The product is collected in a local array because IntegerRoot passes the same array as input
    // and output.
    uint64_t r[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        unsigned __int128 carry = 0;
        for (int j = 0; i + j < 4; ++j) {
            // This sum cannot overflow: (2^64 - 1)^2 plus two further values of at most 2^64 - 1
            // is exactly 2^128 - 1 at most.
            const unsigned __int128 cur = (unsigned __int128)a[i] * b[j] + r[i + j] + carry;
            r[i + j] = (uint64_t)cur;
            carry = cur >> 64;
        }
    }
    std::memcpy(out, r, sizeof r);
}
// Compares numbers of 4 limbs.
int Cmp256(const uint64_t* a, const uint64_t* b) {
    // The most significant limb is compared first, so the first difference decides.
    for (int i = 3; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}
// The largest X < 2^70 with X^power <= target (4 limbs).
unsigned __int128 IntegerRoot(const uint64_t* target, int power) {
    unsigned __int128 x = 0;
    // Builds the root from the top bit down, keeping a bit when the power still does not exceed
    // the target. 70 bits are enough: the largest roots needed are below 8 * 2^64, and the cube of
    // a 70-bit trial stays under 2^210, within the four limbs.
    for (int bit = 69; bit >= 0; --bit) {
        const unsigned __int128 trial = x | ((unsigned __int128)1 << bit);
        const uint64_t t[4] = {(uint64_t)trial, (uint64_t)(trial >> 64), 0, 0};
        uint64_t acc[4] = {t[0], t[1], 0, 0};
        for (int k = 1; k < power; ++k) Mul256(acc, t, acc);
        if (Cmp256(acc, target) <= 0) x = trial;
    }
    return x;
}

void ComputeShaConstants() {
    int primes[80];
    int found = 0;
    for (int n = 2; found < 80; ++n) {
        bool prime = true;
        for (int d = 2; d * d <= n; ++d)
            if (n % d == 0) {
                prime = false;
                break;
            }
        if (prime) primes[found++] = n;
    }
    for (int i = 0; i < 80; ++i) {
        // The cube root of p * 2^192 is the cube root of p times 2^64. The cast on the next line
        // drops the whole part and keeps 64 fractional bits; for p = 2 the root is 1.2599... *
        // 2^64 and the leading 1 falls away.
        const uint64_t target[4] = {0, 0, 0, (uint64_t)primes[i]};   // p * 2^192
        Sha.K[i] = (uint64_t)IntegerRoot(target, 3);
    }
    for (int i = 0; i < 16; ++i) {
        // For square roots a factor of 2^128 is enough to bring out the same 64 fractional bits.
        const uint64_t target[4] = {0, 0, (uint64_t)primes[i], 0};   // p * 2^128
        const uint64_t v = (uint64_t)IntegerRoot(target, 2);
        if (i < 8) Sha.IV512[i] = v;
        else Sha.IV384[i - 8] = v;
    }
}

inline const ShaConstants& ShaTables() {
    // Concurrent first callers wait here until the tables are complete; later calls go straight
    // on.
    std::call_once(ShaOnce, ComputeShaConstants);
    return Sha;
}

}  // namespace

// ---- SHA-512 and SHA-384 -------------------------------------------------------------

CryptoHasherSha512::CryptoHasherSha512(bool is384_) : is384(is384_) { init(); }

// Starts a new message, also after finish, whose end mark in num_hi is cleared here. The block
// buffer needs no clearing, because a zero count means none of its bytes are in use.
void CryptoHasherSha512::init() {
    const ShaConstants& C = ShaTables();
    std::memcpy(h, is384 ? C.IV384 : C.IV512, sizeof h);
    num_hi = num_lo = 0;
}

void CryptoHasherSha512::hashBlock(const unsigned char* data) {
    // Read without ShaTables because the constructor has already gone through init, which fills
    // the table.
    const uint64_t* K = Sha.K;
    // The message schedule lives in the object (wiped with it), so no copy
    // of the message is left behind on the stack.
    uint64_t* w = sched;
    for (int i = 0; i < 16; ++i) w[i] = LoadBE64(data + 8 * i);
    uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    // A round on the eight working words named in their current roles: the
    // roles rotate by one each round, so eight rounds are written out and
    // no word is moved.
    auto round = [K](uint64_t A, uint64_t B, uint64_t C, uint64_t& D, uint64_t E, uint64_t F, uint64_t G,
                     uint64_t& H, int i, uint64_t wi) {
        const uint64_t t1 = H + (Rotr64(E, 14) ^ Rotr64(E, 18) ^ Rotr64(E, 41)) + ((E & F) ^ (~E & G)) + K[i] + wi;
        // The second term is the majority of A, B and C: where A and B agree their bit comes out,
        // and where they differ C decides.
        const uint64_t t2 = (Rotr64(A, 28) ^ Rotr64(A, 34) ^ Rotr64(A, 39)) + ((A & B) ^ (C & (A ^ B)));
        D += t1;
        H = t1 + t2;
    };
    // Sixteen words serve as a ring: slot i & 15 still holds word i - 16 when the new word is
    // added to it. For i = 16, slot 0 gains terms from slots 1, 9 and 14. Each i from 16 up must
    // therefore be asked for exactly once and in order.
    auto next = [w](int i) {
        const uint64_t w15 = w[(i - 15) & 15], w2 = w[(i - 2) & 15];
        const uint64_t s0 = Rotr64(w15, 1) ^ Rotr64(w15, 8) ^ (w15 >> 7);
        const uint64_t s1 = Rotr64(w2, 19) ^ Rotr64(w2, 61) ^ (w2 >> 6);
        return w[i & 15] += s0 + w[(i - 7) & 15] + s1;
    };
    for (int i = 0; i < 80; i += 8) {
        auto word = [&](int j) { return j < 16 ? w[j] : next(j); };
        round(a, b, c, d, e, f, g, hh, i, word(i));
        round(hh, a, b, c, d, e, f, g, i + 1, word(i + 1));
        round(g, hh, a, b, c, d, e, f, i + 2, word(i + 2));
        round(f, g, hh, a, b, c, d, e, i + 3, word(i + 3));
        round(e, f, g, hh, a, b, c, d, i + 4, word(i + 4));
        round(d, e, f, g, hh, a, b, c, i + 5, word(i + 5));
        round(c, d, e, f, g, hh, a, b, i + 6, word(i + 6));
        round(b, c, d, e, f, g, hh, a, i + 7, word(i + 7));
    }
    // Adding the old state makes the step one-way; without it the rounds could be run backwards.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
}

void CryptoHasherSha512::update(const unsigned char* data, int len) {
    // An all-ones num_hi marks a finished hasher, which needs init before it takes more data.
    ASSERT_hv((int64_t)num_hi != -1);
    if (len <= 0) return;
    // The byte count modulo 128 is also the number of bytes waiting in block, so no separate fill
    // level is kept.
    int fill = (int)(num_lo & 127);
    const uint64_t before = num_lo;
    num_lo += (uint64_t)len;
    // A sum smaller than before means the low word wrapped, so the carry goes into the high word.
    if (num_lo < before) ++num_hi;
    if (fill) {
        // With 100 bytes waiting and 50 arriving, 28 complete the block, it is hashed, and the
        // other 22 start the next one.
        const int take = 128 - fill < len ? 128 - fill : len;
        std::memcpy(block + fill, data, (size_t)take);
        data += take;
        len -= take;
        // The block is still not full; going on would hash a partly filled one.
        if (fill + take < 128) return;
        hashBlock(block);
    }
    // Whole blocks are hashed straight from the caller's memory, without passing through the
    // buffer.
    while (len >= 128) {
        hashBlock(data);
        data += 128;
        len -= 128;
    }
    if (len > 0) std::memcpy(block, data, (size_t)len);
}

void CryptoHasherSha512::finish(unsigned char* out) {
    ASSERT_hv((int64_t)num_hi != -1);
    const int fill = (int)(num_lo & 127);
    // The padding states the length in bits, so the 128-bit byte count is multiplied by 8, with
    // three bits crossing between the words.
    const uint64_t bits_hi = (num_hi << 3) | (num_lo >> 61), bits_lo = num_lo << 3;
    block[fill] = 0x80;
    // The 0x80 byte and the 16-byte length must both fit. With 111 bytes waiting they just do;
    // with 112 the padding runs into a second block, and this one is hashed first.
    if (fill + 1 > 112) {
        std::memset(block + fill + 1, 0, (size_t)(127 - fill));
        hashBlock(block);
        std::memset(block, 0, 112);
    } else {
        std::memset(block + fill + 1, 0, (size_t)(111 - fill));
    }
    StoreBE64(block + 112, bits_hi);
    StoreBE64(block + 120, bits_lo);
    hashBlock(block);
    // SHA-384 gives out only six of the eight words, 48 bytes.
    const int words = is384 ? 6 : 8;
    for (int i = 0; i < words; ++i) StoreBE64(out + 8 * i, h[i]);
    WipeErase(block, sizeof block);
    WipeErase(sched, sizeof sched);
    // Marks the hasher as finished, so that update or finish without a new init trips their
    // assertion.
    num_hi = (uint64_t)-1;
}

// The message is fully absorbed before the digest is written, so out may point into data.
void CryptoHasherSha512::makeHash(unsigned char* out, const unsigned char* data, int len) {
    init();
    update(data, len);
    finish(out);
}

void CryptoHasherSha512::wipeErase() {
    WipeErase(h, sizeof h);
    WipeErase(sched, sizeof sched);
    WipeErase(block, sizeof block);
    // The end mark goes as well, but h is now zero, so init has to load the initial values before
    // another message.
    num_lo = 0;
    num_hi = 0;
}

// ---- HMAC ---------------------------------------------------------------------------

CryptoHasherHmac::~CryptoHasherHmac() {
    // The pads are the key XORed with known constants, so they are as secret as the key itself.
    WipeErase(ipad, sizeof ipad);
    WipeErase(opad, sizeof opad);
}

// Brings the key to one 128-byte block: a longer key is replaced by its digest, a shorter one is
// filled up with zeros. A 200-byte key under SHA-512 becomes 64 digest bytes and 64 zeros.
void CryptoHasherHmac::setKey(const unsigned char* key, int len) {
    unsigned char k[128] = {0};
    if (len > 128) {
        hasher.makeHash(k, key, len);
        len = hasher.digestLen();
    } else if (len > 0) {
        std::memcpy(k, key, (size_t)len);
    }
    for (int i = 0; i < 128; ++i) {
        ipad[i] = (unsigned char)(k[i] ^ 0x36);
        opad[i] = (unsigned char)(k[i] ^ 0x5C);
    }
    WipeErase(k, sizeof k);
    // Hashing a long key has used the hasher, so it is restarted with the inner pad; update can
    // follow at once.
    reset();
}

void CryptoHasherHmac::reset() {
    hasher.init();
    hasher.update(ipad, 128);
}

// Hashes the inner digest again behind the outer pad. The hasher is left finished, so another
// message under the same key needs reset first, though not setKey.
void CryptoHasherHmac::finish(unsigned char* out) {
    unsigned char inner[64];
    hasher.finish(inner);
    hasher.init();
    hasher.update(opad, 128);
    hasher.update(inner, hasher.digestLen());
    hasher.finish(out);
    WipeErase(inner, sizeof inner);
}

void CryptoHasherHmac::makeHash(unsigned char* out, const unsigned char* data, int len, const unsigned char* key,
                                int key_len) {
    setKey(key, key_len);
    update(data, len);
    finish(out);
}

// ---- One-shot functions ------------------------------------------------------------------

void HashCryptoFull(unsigned char* out, const unsigned char* data, int len, bool is384) {
    CryptoHasherSha512 hasher(is384);
    unsigned char digest[64];
    hasher.makeHash(digest, data, len);
    const int n = hasher.digestLen();
    std::memcpy(out, digest, (size_t)n);
    // When hashing in place, the rest of the message behind the digest is wiped. SHA-384 over 100
    // bytes leaves 48 digest bytes and 52 zeros.
    if (out == data && len > n) WipeErase(out + n, len - n);
    WipeErase(digest, sizeof digest);
}

void HashCrypto(unsigned char* out, int out_len, const unsigned char* data, int len) {
    ASSERT_hv(out_len <= 64);
    unsigned char digest[64];
    CryptoHasherSha512 hasher(false);
    hasher.makeHash(digest, data, len);
    // A shorter result is the leading part of the full SHA-512 digest; a length of zero or less
    // writes none of it.
    if (out_len > 0) std::memcpy(out, digest, (size_t)out_len);
    // In place, the message bytes that the digest did not cover are wiped, which is all of them
    // when out_len is zero or less.
    if (out == data && len > out_len) WipeErase(out + (out_len > 0 ? out_len : 0), len - (out_len > 0 ? out_len : 0));
    WipeErase(digest, sizeof digest);
}

void HashCryptoKeyed(unsigned char* out, int out_len, const unsigned char* data, int data_len,
                     const unsigned char* key, int key_len) {
    ASSERT_hv(out_len <= 64);
    unsigned char digest[64];
    CryptoHasherHmac hmac(false);
    hmac.makeHash(digest, data, data_len, key, key_len);
    // A shorter MAC is likewise the front part of the full HMAC-SHA-512 value.
    if (out_len > 0) std::memcpy(out, digest, (size_t)out_len);
    WipeErase(digest, sizeof digest);
}

void HashCryptoPbkdf2(unsigned char* out, int out_len, const unsigned char* password, int password_len,
                      const unsigned char* salt, int salt_len, int iterations) {
    // The hasher states after the key's inner and outer pad blocks are kept,
    // so each round hashes only its own 64 bytes twice: the cost an attacker
    // pays per round, and no more for the one who knows the password.
    unsigned char k[128] = {0};
    CryptoHasherSha512 inner0(false), outer0(false);
    // inner0 serves here as an ordinary hasher for a long password; the init below starts it
    // afresh for the pad.
    if (password_len > 128) inner0.makeHash(k, password, password_len);
    else if (password_len > 0) std::memcpy(k, password, (size_t)password_len);
    unsigned char pad[128];
    for (int i = 0; i < 128; ++i) pad[i] = (unsigned char)(k[i] ^ 0x36);
    inner0.init();
    inner0.update(pad, 128);
    for (int i = 0; i < 128; ++i) pad[i] = (unsigned char)(k[i] ^ 0x5C);
    outer0.init();
    outer0.update(pad, 128);
    WipeErase(pad, sizeof pad);
    WipeErase(k, sizeof k);
    unsigned char u[64], t[64], index[4];
    CryptoHasherSha512 h(false);
    // Output comes in 64-byte pieces numbered from 1. For 100 bytes, block 1 gives 64 and block 2
    // the remaining 36, each at the full cost of all rounds.
    for (uint32_t block = 1; out_len > 0; ++block) {
        index[0] = (unsigned char)(block >> 24);
        index[1] = (unsigned char)(block >> 16);
        index[2] = (unsigned char)(block >> 8);
        index[3] = (unsigned char)block;
        // Assigning the saved state also replaces the end mark that finish leaves, so h can be
        // used again without init.
        h = inner0;
        h.update(salt, salt_len);
        h.update(index, 4);
        h.finish(u);
        h = outer0;
        // u is both input and output here, which works because update has absorbed it before
        // finish writes.
        h.update(u, 64);
        h.finish(u);
        std::memcpy(t, u, 64);
        // The first round was done above, so a count of 1 or less skips this loop and gives the
        // one-round result.
        for (int j = 2; j <= iterations; ++j) {
            h = inner0;
            h.update(u, 64);
            h.finish(u);
            h = outer0;
            h.update(u, 64);
            h.finish(u);
            // Each round's value is folded into t, so no round can be left out without changing
            // the result.
            for (int q = 0; q < 64; ++q) t[q] ^= u[q];
        }
        const int n = out_len < 64 ? out_len : 64;
        std::memcpy(out, t, (size_t)n);
        out += n;
        out_len -= n;
    }
    WipeErase(u, sizeof u);
    WipeErase(t, sizeof t);
}

// ---- scrypt ---------------------------------------------------------------------------------

namespace {

void ChachaCore8(unsigned char* out, const unsigned int* in) { HashChacha(out, in, 8); }

void Pbkdf2Sha512Once(unsigned char* out, int out_len, const unsigned char* password, int password_len,
                      const unsigned char* salt, int salt_len) {
    // One round is enough here: scrypt takes its cost from the memory mixing, not from this
    // function.
    HashCryptoPbkdf2(out, out_len, password, password_len, salt, salt_len, 1);
}

// Buffers of key material that are wiped before they are released.
struct WipedWords {
    unsigned int* p = nullptr;
    long long bytes = 0;
    explicit WipedWords(long long n) : p(new unsigned int[(size_t)(n / 4)]), bytes(n) {}
    ~WipedWords() {
        WipeErase(p, bytes);
        delete[] p;
    }
};

}  // namespace

void BlockMix(unsigned int* out, const unsigned int* in, int r, ScryptCore_hv core) {
    // Output is written before all input is read. With r = 2, block 1 goes to position 2 while
    // input block 2 is still to come, so working in place would destroy it.
    ASSERT_hv(out != in);
    if (!core) core = ChachaCore8;
    unsigned int x[16];
    unsigned char y[64];
    // The chain starts from the last input block, so every output block depends on it.
    std::memcpy(x, in + (2 * r - 1) * 16, 64);
    for (int i = 0; i < 2 * r; ++i) {
        for (int k = 0; k < 16; ++k) x[k] ^= in[i * 16 + k];
        core(y, x);
        for (int k = 0; k < 16; ++k)
            x[k] = (unsigned)y[4 * k] | ((unsigned)y[4 * k + 1] << 8) | ((unsigned)y[4 * k + 2] << 16) |
                   ((unsigned)y[4 * k + 3] << 24);
        // Even blocks to the first half, odd ones to the second.
        std::memcpy(out + ((i & 1) ? (r + i / 2) : (i / 2)) * 16, x, 64);
    }
    WipeErase(x, sizeof x);
    WipeErase(y, sizeof y);
}

int ScryptWith(unsigned char* out, int out_len, const unsigned char* password, int password_len,
               const unsigned char* salt, int salt_len, int N, int r, int p, ScryptCore_hv core, ScryptPrf_hv prf) {
    ASSERT_hv(r >= 1);
    ASSERT_hv(p >= 1);
    ASSERT_hv((int64_t)r * p < UINT_MAX / 128);
    ASSERT_hv((int64_t)r * N < UINT_MAX / 128);
    ASSERT_hv(N >= 2);
    // N must be a power of two so that the mask N - 1 below can stand in for a remainder.
    ASSERT_hv((N & (N - 1)) == 0);
    ASSERT_hv(0 <= out_len && (uint64_t)out_len < (((uint64_t)(1) << 32) - 1) * 32);
    ASSERT_hv(out && password && salt);
    if (!prf) prf = Pbkdf2Sha512Once;
    const long long blockBytes = 128LL * r;
    const int words = 32 * r;
    WipedWords B(blockBytes * p);
    WipedWords scratch(2 * blockBytes);
    unsigned char* bbytes = reinterpret_cast<unsigned char*>(B.p);
    prf(bbytes, (int)(blockBytes * p), password, password_len, salt, salt_len);
    // One copy of the state for each of the N steps: N = 16384 with r = 8 takes 16 MiB. The p
    // lanes run one after another and reuse this memory.
    const long long vbytes = (long long)N * blockBytes;
    unsigned int* V = static_cast<unsigned int*>(xmallocf_hv(vbytes));
    // Nothing has been written to out at this point.
    if (!V) return -1;
    unsigned int* X = scratch.p;
    unsigned int* Y = scratch.p + words;
    for (int i = 0; i < p; ++i) {
        unsigned char* bi = bbytes + (long long)i * blockBytes;
        // Words are put together from bytes in little-endian order, so the result does not depend
        // on the processor.
        for (int k = 0; k < words; ++k)
            X[k] = (unsigned)bi[4 * k] | ((unsigned)bi[4 * k + 1] << 8) | ((unsigned)bi[4 * k + 2] << 16) |
                   ((unsigned)bi[4 * k + 3] << 24);
        // First pass: V[j] records the state before mixing step j.
        for (int j = 0; j < N; ++j) {
            std::memcpy(V + (long long)j * words, X, (size_t)blockBytes);
            BlockMix(Y, X, r, core);
            std::memcpy(X, Y, (size_t)blockBytes);
        }
        for (int j = 0; j < N; ++j) {
            // The second pass picks its entry of V from the state itself, namely the first two
            // words of the last 64-byte block. The order of the reads is thus unknown beforehand,
            // which forces the whole table to be kept or recomputed.
            const unsigned int* last = X + (2 * r - 1) * 16;
            const uint64_t integer = (uint64_t)last[0] | ((uint64_t)last[1] << 32);
            // With N = 16 the mask is 15, so a value of 43 picks entry 11.
            const long long kk = (long long)(integer & (uint64_t)(N - 1));
            const unsigned int* v = V + kk * words;
            for (int k = 0; k < words; ++k) X[k] ^= v[k];
            BlockMix(Y, X, r, core);
            std::memcpy(X, Y, (size_t)blockBytes);
        }
        for (int k = 0; k < words; ++k) {
            bi[4 * k] = (unsigned char)X[k];
            bi[4 * k + 1] = (unsigned char)(X[k] >> 8);
            bi[4 * k + 2] = (unsigned char)(X[k] >> 16);
            bi[4 * k + 3] = (unsigned char)(X[k] >> 24);
        }
    }
    // V holds states derived from the password, so it is wiped before it goes back to the
    // allocator.
    WipeErase(V, vbytes);
    xfree_hv(V);
    // The mixed lanes act as the salt of the final derivation, so the output depends on every one
    // of them.
    prf(out, out_len, password, password_len, bbytes, (int)(blockBytes * p));
    return 0;
}

int HashCryptoScrypt(unsigned char* out, int out_len, const unsigned char* password, int password_len,
                     const unsigned char* salt, int salt_len, int N, int r, int p) {
    // The two nulls choose the ChaCha core and PBKDF2-HMAC-SHA-512. Standard scrypt uses Salsa20/8
    // and HMAC-SHA-256, so its results do not match these.
    return ScryptWith(out, out_len, password, password_len, salt, salt_len, N, r, p, nullptr, nullptr);
}

// ---- BLAKE2b ----------------------------------------------------------------------------------

namespace {
// The order in which each round takes the message words. The last two rows repeat the first two,
// so the 12 rounds can index the table directly.
const unsigned char Sigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};
}  // namespace

void HashBlakeCore(unsigned long long* h, const unsigned long long* t, const unsigned long long* f,
                   const unsigned char* block) {
    const uint64_t* IV = ShaTables().IV512;   // the same initial values as SHA-512
    uint64_t m[16], v[16];
    for (int i = 0; i < 16; ++i) m[i] = LoadLE64(block + 8 * i);
    for (int i = 0; i < 8; ++i) {
        v[i] = h[i];
        v[i + 8] = IV[i];
    }
    // The byte count and the final-block flags enter here, so equal blocks at different places in
    // a message compress differently.
    v[12] ^= t[0];
    v[13] ^= t[1];
    v[14] ^= f[0];
    v[15] ^= f[1];
    auto G = [&](int a, int b, int c, int d, uint64_t x, uint64_t y) {
        v[a] = v[a] + v[b] + x;
        v[d] = Rotr64(v[d] ^ v[a], 32);
        v[c] = v[c] + v[d];
        v[b] = Rotr64(v[b] ^ v[c], 24);
        v[a] = v[a] + v[b] + y;
        v[d] = Rotr64(v[d] ^ v[a], 16);
        v[c] = v[c] + v[d];
        v[b] = Rotr64(v[b] ^ v[c], 63);
    };
    for (int r = 0; r < 12; ++r) {
        const unsigned char* s = Sigma[r];
        // The first four calls mix the columns of the 4 by 4 state, the next four its diagonals,
        // so that a change spreads over all words.
        G(0, 4, 8, 12, m[s[0]], m[s[1]]);
        G(1, 5, 9, 13, m[s[2]], m[s[3]]);
        G(2, 6, 10, 14, m[s[4]], m[s[5]]);
        G(3, 7, 11, 15, m[s[6]], m[s[7]]);
        G(0, 5, 10, 15, m[s[8]], m[s[9]]);
        G(1, 6, 11, 12, m[s[10]], m[s[11]]);
        G(2, 7, 8, 13, m[s[12]], m[s[13]]);
        G(3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    // Both halves are folded into the old h, which keeps the step from being run backwards.
    for (int i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
    WipeErase(m, sizeof m);
    WipeErase(v, sizeof v);
}

void CryptoHasherBlake::init(int out_len, const unsigned char* key, int key_len) {
    ASSERT_hv(1 <= out_len && out_len <= MAX_OUT_LEN);
    // A key pointer needs a length of at least 1; with a null pointer the length is ignored.
    ASSERT_hv(!key || (1 <= key_len && key_len <= MAX_KEY_LEN));
    if (!key) key_len = 0;
    const uint64_t* IV = ShaTables().IV512;
    for (int i = 0; i < 8; ++i) h[i] = IV[i];
    // The digest length goes into the lowest byte and the key length into the next. A 64-byte
    // digest with a 16-byte key gives 0x01011040. Digests of different lengths are therefore
    // unrelated, not prefixes of one another.
    h[0] ^= 0x01010000ULL | ((uint64_t)key_len << 8) | (uint64_t)out_len;
    t[0] = t[1] = f[0] = f[1] = 0;
    std::memset(buf, 0, sizeof buf);
    buflen = 0;
    if (key_len > 0) {
        unsigned char padded[128] = {0};
        std::memcpy(padded, key, (size_t)key_len);
        // The key fills a whole first block, which waits in the buffer; with an empty message,
        // finish compresses it as the last block.
        update(padded, 128);
        WipeErase(padded, sizeof padded);
    }
}

void CryptoHasherBlake::incr_counter(int n) {
    const uint64_t before = t[0];
    t[0] += (uint64_t)(int64_t)n;
    // A smaller sum means the low word wrapped, so the carry moves up.
    if (t[0] < before) ++t[1];
}

void CryptoHasherBlake::update(const unsigned char* data, int len) {
    ASSERT_hv(buflen >= 0);
    while (len > 0) {
        // The last block must be compressed with the final flag set, so a full buffer has to wait
        // until it is known not to be the last. After 128 bytes nothing has been compressed; byte
        // 129 sets it off.
        if (buflen == 128) {
            // A full buffer is compressed only now that more data follows.
            incr_counter(128);
            HashBlakeCore((unsigned long long*)h, (const unsigned long long*)t, (const unsigned long long*)f, buf);
            buflen = 0;
        }
        const int take = 128 - buflen < len ? 128 - buflen : len;
        std::memcpy(buf + buflen, data, (size_t)take);
        buflen += take;
        data += take;
        len -= take;
    }
}

void CryptoHasherBlake::finish(unsigned char* out, unsigned char out_len) {
    ASSERT_hv(buflen >= 0);
    // Unused space is filled with zeros; a full buffer gets none.
    std::memset(buf + buflen, 0, (size_t)(128 - buflen));
    f[0] = ~0ULL;
    // Only real bytes are counted, not the zeros, which tells a short last block from one that
    // truly ends in zeros.
    incr_counter(buflen);
    HashBlakeCore((unsigned long long*)h, (const unsigned long long*)t, (const unsigned long long*)f, buf);
    unsigned char full[64];
    for (int i = 0; i < 8; ++i) StoreLE64(full + 8 * i, h[i]);
    // out_len should equal the length given to init, which is already mixed into h; it must not
    // exceed 64.
    std::memcpy(out, full, out_len);
    WipeErase(full, sizeof full);
    wipeErase();
}

void CryptoHasherBlake::wipeErase() {
    WipeErase(h, sizeof h);
    WipeErase(t, sizeof t);
    WipeErase(f, sizeof f);
    WipeErase(buf, sizeof buf);
    // A fill level of -1 marks the object as used up: update and finish assert on it until init
    // runs again.
    buflen = -1;
}

int HashBlake(unsigned char* out, const unsigned char* in, int in_len, const unsigned char* key, int key_len,
              int out_len) {
    CryptoHasherBlake b;
    // A key length of zero or less selects the unkeyed hash even when a key pointer is given.
    b.init(out_len, key_len > 0 ? key : nullptr, key_len);
    b.update(in, in_len);
    b.finish(out, (unsigned char)out_len);
    return 0;
}
