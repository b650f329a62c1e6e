// AES and GHASH with the processor's instructions.
#include "crypto/aesni.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// The processor is asked once, on the first call. The function-local static keeps the answer, and
// C++ makes its initialisation safe when several threads arrive together.
bool CpuHasAesInstructions_hv() {
    static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3");
    return has;
}

bool CpuHasClmulInstructions_hv() {
    // SSSE3 is required as well because the GHASH code reverses bytes with _mm_shuffle_epi8, an
    // SSSE3 instruction.
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return has;
}

// The target attribute lets this one function use AES instructions without building the rest of
// the program for them, so a caller must have seen CpuHasAesInstructions_hv() return true. Round
// key 0 is XORed in first, keys 1 to rounds - 1 go through full rounds, and the last key through
// the final round, which has no MixColumns step.
__attribute__((target("aes,sse2"))) void AesHwCryptBlock(const unsigned char* keys, int rounds, bool decrypt,
                                                         unsigned char* out, const unsigned char* in) {
    const __m128i* k = reinterpret_cast<const __m128i*>(keys);
    __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), _mm_loadu_si128(k));
    if (!decrypt) {
        for (int r = 1; r < rounds; ++r) s = _mm_aesenc_si128(s, _mm_loadu_si128(k + r));
        s = _mm_aesenclast_si128(s, _mm_loadu_si128(k + rounds));
    } else {
        // The decrypt instruction applies InvMixColumns before it adds the round key. That is why
        // the middle keys must already have been passed through InvMixColumns, as
        // CipherRij::setKey does.
        for (int r = 1; r < rounds; ++r) s = _mm_aesdec_si128(s, _mm_loadu_si128(k + r));
        s = _mm_aesdeclast_si128(s, _mm_loadu_si128(k + rounds));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

// Within one block each round waits for the previous one, but the two blocks do not depend on each
// other, so the processor can overlap their rounds. Both inputs are loaded before either output is
// stored.
__attribute__((target("aes,sse2"))) void AesHwEncryptTwo(const unsigned char* keys, int rounds, unsigned char* out0,
                                                         const unsigned char* in0, unsigned char* out1,
                                                         const unsigned char* in1) {
    const __m128i* k = reinterpret_cast<const __m128i*>(keys);
    const __m128i k0 = _mm_loadu_si128(k);
    __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in0)), k0);
    __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in1)), k0);
    for (int r = 1; r < rounds; ++r) {
        const __m128i kr = _mm_loadu_si128(k + r);
        a = _mm_aesenc_si128(a, kr);
        b = _mm_aesenc_si128(b, kr);
    }
    const __m128i kl = _mm_loadu_si128(k + rounds);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out0), _mm_aesenclast_si128(a, kl));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out1), _mm_aesenclast_si128(b, kl));
}

namespace {

// GHASH's field holds its bits reflected: with the bytes reversed, the
// product of the two 128-bit values is taken carry-less in four 64-bit
// multiplications, shifted left by one bit (the reflection's offset), and
// reduced modulo x^128 + x^7 + x^2 + x + 1.  Both values and the product
// are byte-reversed.
__attribute__((target("pclmul,ssse3,sse2"))) inline __m128i GfMultiply(__m128i a, __m128i b) {
    // The last argument picks the 64-bit halves: 0x00 is low by low, 0x11 high by high, and 0x10
    // and 0x01 are the two cross products. Addition in this field is XOR, so the cross products
    // are simply XORed together.
    __m128i lo = _mm_clmulepi64_si128(a, b, 0x00);
    __m128i mid = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x10), _mm_clmulepi64_si128(a, b, 0x01));
    __m128i hi = _mm_clmulepi64_si128(a, b, 0x11);
    // The cross products weigh 2^64, so they straddle the two halves: their low 64 bits go into
    // the top of lo and their high 64 bits into the bottom of hi.
    lo = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
    hi = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));
    // The 256-bit product (hi:lo) shifted left by one bit.
    __m128i carryLo = _mm_srli_epi32(lo, 31), carryHi = _mm_srli_epi32(hi, 31);
    // SSE2 has no bit shift over all 128 bits. Each 32-bit lane is shifted alone, and the top bit
    // it loses, saved beforehand in carryLo or carryHi, is moved up into the next lane.
    lo = _mm_slli_epi32(lo, 1);
    hi = _mm_slli_epi32(hi, 1);
    // The top bit of lo belongs in the lowest bit of hi. Moving carryLo down by 12 bytes brings
    // its highest lane to the lowest one; this must happen before carryLo itself is moved below.
    const __m128i across = _mm_srli_si128(carryLo, 12);
    carryHi = _mm_slli_si128(carryHi, 4);
    carryLo = _mm_slli_si128(carryLo, 4);
    lo = _mm_or_si128(lo, carryLo);
    hi = _mm_or_si128(_mm_or_si128(hi, carryHi), across);
    // Reduction: first the words shifted left by 31, 30 and 25 bits ...
    __m128i t = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(lo, 31), _mm_slli_epi32(lo, 30)), _mm_slli_epi32(lo, 25));
    // Moving t up by 12 bytes keeps only its lowest word in lo. The other three words would be
    // lost, so they are saved here and added in the second phase.
    const __m128i spill = _mm_srli_si128(t, 4);
    lo = _mm_xor_si128(lo, _mm_slli_si128(t, 12));
    // ... then shifted right by 1, 2 and 7 bits.
    __m128i u = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(lo, 1), _mm_srli_epi32(lo, 2)), _mm_srli_epi32(lo, 7));
    u = _mm_xor_si128(u, spill);
    lo = _mm_xor_si128(lo, u);
    // After the two phases lo holds what the low half contributes modulo the polynomial, and
    // XORing it into hi gives the reduced 128-bit product.
    return _mm_xor_si128(hi, lo);
}

// _mm_set_epi8 lists the highest byte first, so result byte 0 takes source byte 15 and byte 15
// takes byte 0. Applying the same shuffle twice restores the value, so one mask serves for loading
// and storing.
__attribute__((target("ssse3,sse2"))) inline __m128i ByteReversed() {
    return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// GCM's counter step, as the cipher's tables take it: adds one to the last
// 32 bits of the 16-byte big-endian counter, modulo 2^32.
inline void IncrementCounter32(unsigned char* c) {
    // The carry moves on only while a byte wraps to zero: 00 00 00 FF becomes 00 00 01 00, and FF
    // FF FF FF becomes all zero without touching byte 11.
    for (int i = 15; i >= 12; --i)
        if (++c[i] != 0) break;
}

}  // namespace

// The values are reversed on the way in and the product is reversed on the way out, so callers see
// only GCM's byte order.
__attribute__((target("pclmul,ssse3,sse2"))) void GhashHwMultiply(unsigned char* x, const unsigned char* h) {
    const __m128i reverse = ByteReversed();
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)), reverse);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), reverse);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x), _mm_shuffle_epi8(GfMultiply(a, b), reverse));
}

// `counter` and `acc` carry the state between calls: on return the counter holds the last value
// used and the accumulator includes the last block. With `nblocks` 0 both keep their values.
__attribute__((target("aes,pclmul,ssse3,sse2"))) void GcmHwBlocks(const unsigned char* keys, int rounds,
                                                                  const unsigned char* h, unsigned char* counter,
                                                                  unsigned char* acc, const unsigned char* in,
                                                                  unsigned char* out, long long nblocks,
                                                                  bool encrypt) {
    const __m128i reverse = ByteReversed();
    const __m128i* k = reinterpret_cast<const __m128i*>(keys);
    const __m128i hr = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), reverse);
    __m128i x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc)), reverse);
    // H^2 to H^4: four blocks are hashed as (x + c0) H^4 + c1 H^3 + c2 H^2
    // + c3 H, four products the processor works on side by side.
    const __m128i h2 = GfMultiply(hr, hr), h3 = GfMultiply(h2, hr), h4 = GfMultiply(h3, hr);
    // Four counter blocks at a time through the rounds, so the processor
    // works on them side by side too.
    const __m128i k0 = _mm_loadu_si128(k), kl = _mm_loadu_si128(k + rounds);
    long long b = 0;
    // The counter is stepped before it is used, so the caller passes the last value already spent.
    // Round key 0 is XORed in here, which is why the round loops start at 1.
    auto nextCounter = [&]() {
        IncrementCounter32(counter);
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counter)), k0);
    };
    // Ten blocks, for example, make two passes of four here and leave two for the single-block
    // loop.
    for (; b + 4 <= nblocks; b += 4) {
        // Declarators in one declaration are evaluated from left to right, so s0 to s3 get
        // consecutive counter values.
        __m128i s0 = nextCounter(), s1 = nextCounter(), s2 = nextCounter(), s3 = nextCounter();
        for (int r = 1; r < rounds; ++r) {
            const __m128i kr = _mm_loadu_si128(k + r);
            s0 = _mm_aesenc_si128(s0, kr);
            s1 = _mm_aesenc_si128(s1, kr);
            s2 = _mm_aesenc_si128(s2, kr);
            s3 = _mm_aesenc_si128(s3, kr);
        }
        const __m128i* src = reinterpret_cast<const __m128i*>(in + 16 * b);
        __m128i* dst = reinterpret_cast<__m128i*>(out + 16 * b);
        // All four input blocks are read before any output is stored; the in-place case and the
        // hash when decrypting both need the old bytes.
        const __m128i p0 = _mm_loadu_si128(src), p1 = _mm_loadu_si128(src + 1), p2 = _mm_loadu_si128(src + 2),
                      p3 = _mm_loadu_si128(src + 3);
        const __m128i c0 = _mm_xor_si128(p0, _mm_aesenclast_si128(s0, kl)),
                      c1 = _mm_xor_si128(p1, _mm_aesenclast_si128(s1, kl)),
                      c2 = _mm_xor_si128(p2, _mm_aesenclast_si128(s2, kl)),
                      c3 = _mm_xor_si128(p3, _mm_aesenclast_si128(s3, kl));
        _mm_storeu_si128(dst, c0);
        _mm_storeu_si128(dst + 1, c1);
        _mm_storeu_si128(dst + 2, c2);
        _mm_storeu_si128(dst + 3, c3);
        // The hash takes the ciphertext: what was written when encrypting,
        // what was read when decrypting.
        const __m128i a0 = _mm_shuffle_epi8(encrypt ? c0 : p0, reverse),
                      a1 = _mm_shuffle_epi8(encrypt ? c1 : p1, reverse),
                      a2 = _mm_shuffle_epi8(encrypt ? c2 : p2, reverse),
                      a3 = _mm_shuffle_epi8(encrypt ? c3 : p3, reverse);
        // The running hash goes into the first block only, since that block is multiplied by the
        // highest power. The sum equals four single steps of (x + c) H.
        x = _mm_xor_si128(_mm_xor_si128(GfMultiply(_mm_xor_si128(x, a0), h4), GfMultiply(a1, h3)),
                          _mm_xor_si128(GfMultiply(a2, h2), GfMultiply(a3, hr)));
    }
    for (; b < nblocks; ++b) {
        __m128i s0 = nextCounter();
        for (int r = 1; r < rounds; ++r) s0 = _mm_aesenc_si128(s0, _mm_loadu_si128(k + r));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * b));
        const __m128i c = _mm_xor_si128(p, _mm_aesenclast_si128(s0, kl));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b), c);
        x = GfMultiply(_mm_xor_si128(x, _mm_shuffle_epi8(encrypt ? c : p, reverse)), hr);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc), _mm_shuffle_epi8(x, reverse));
}

#else

// On other processors both probes answer false, so CipherRij and CipherGCM keep to their tables.
// The empty functions below only satisfy the linker and do no work.
bool CpuHasAesInstructions_hv() { return false; }
bool CpuHasClmulInstructions_hv() { return false; }
void AesHwCryptBlock(const unsigned char*, int, bool, unsigned char*, const unsigned char*) {}
void AesHwEncryptTwo(const unsigned char*, int, unsigned char*, const unsigned char*, unsigned char*,
                     const unsigned char*) {}
void GhashHwMultiply(unsigned char*, const unsigned char*) {}
void GcmHwBlocks(const unsigned char*, int, const unsigned char*, unsigned char*, unsigned char*,
                 const unsigned char*, unsigned char*, long long, bool) {}

#endif
