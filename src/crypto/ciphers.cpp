// Block ciphers, modes and stream ciphers.
#include "crypto/ciphers.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/errors.h"
#include "crypto/aesni.h"
#include "crypto/cryptosettings.h"

namespace {

// ---- Byte order helpers -----------------------------------------------------

inline uint32_t LoadBE32(const unsigned char* p) {
    // Each byte is widened to uint32_t before its shift, since a plain unsigned char would become
    // a signed int and could be shifted into the sign bit. Bytes 01 02 03 04 give 0x01020304
    // whatever the host's byte order or the pointer's alignment.
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
inline void StoreBE32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}
inline uint64_t LoadBE64(const unsigned char* p) { return ((uint64_t)LoadBE32(p) << 32) | LoadBE32(p + 4); }
inline void StoreBE64(unsigned char* p, uint64_t v) {
    StoreBE32(p, (uint32_t)(v >> 32));
    StoreBE32(p + 4, (uint32_t)v);
}
inline uint32_t LoadLE32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void StoreLE32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}
// `n` must lie between 1 and 31, because a shift by 32 is undefined in C++. BuildAesTables
// therefore handles its rotation by zero separately.
inline uint32_t Rotl32(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
inline uint32_t Rotr32(uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

// Adds one to a 16-byte big-endian counter (all FF wraps to all zero).
inline void IncrementCounter(unsigned char* c) {
    // The loop stops at the first byte that does not wrap, so a carry runs through all 16 bytes if
    // it must.
    for (int i = 15; i >= 0; --i)
        if (++c[i] != 0) break;
}
// GCM's counter step: adds one to the last 32 bits only, modulo 2^32; the
// first 96 bits stay as the nonce (or its hash) set them.
inline void IncrementCounter32(unsigned char* c) {
    for (int i = 15; i >= 12; --i)
        if (++c[i] != 0) break;
}

// ---- AES tables ---------------------------------------------------------------

struct AesTables {
    // The S-box and its inverse, used on their own in the last round, which mixes no columns, and
    // in the key schedule.
    unsigned char S[256], Si[256];
    // Each entry joins the S-box lookup with one column of MixColumns (Te) or InvMixColumns (Td),
    // so a round needs just four lookups and XORs per word. Table t is table 0 rotated right by 8t
    // bits, for the byte in row t.
    uint32_t Te[4][256], Td[4][256];
    // Ten constants are enough: a 128-bit key uses the most, with its last at word 40, index 40 /
    // 4 - 1 = 9.
    uint32_t Rcon[10];
};
AesTables Aes;
std::once_flag AesOnce;

// Doubling in GF(2^8): when the top bit is shifted out, 0x1B brings the result back into the
// field.
unsigned char XTime(unsigned char x) { return (unsigned char)((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }
unsigned char GfMul(unsigned char a, unsigned char b) {
    // Shift-and-add multiplication: `a` doubles at each step and is XORed into the result for each
    // bit set in `b`. For b = 3 that is a ^ 2a.
    unsigned char r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

// The S-box is the multiplicative inverse in GF(2^8) followed by the affine
// map of the standard; the round tables follow from it.
void BuildAesTables() {
    // p walks through all 255 nonzero field elements as powers of 3 while q is divided by 3 each
    // time, so q remains the inverse of p and no search is needed. The first step gives p = 3, q =
    // 0xF6, and so S[3] = 0x7B.
    unsigned char p = 1, q = 1;
    auto rotl8 = [](unsigned char x, int s) { return (unsigned char)((x << s) | (x >> (8 - s))); };
    do {
        p = (unsigned char)(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));   // p *= 3
        q ^= (unsigned char)(q << 1);                                   // q /= 3
        q ^= (unsigned char)(q << 2);
        q ^= (unsigned char)(q << 4);
        if (q & 0x80) q ^= 0x09;
        Aes.S[p] = (unsigned char)(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    // Zero has no inverse and the loop above never reaches it, so its entry, the affine constant
    // alone, is set by hand.
    Aes.S[0] = 0x63;
    // The inverse table needs S complete, and the round tables in the next loop need both, so the
    // order of these loops matters.
    for (int i = 0; i < 256; ++i) Aes.Si[Aes.S[i]] = (unsigned char)i;
    for (int i = 0; i < 256; ++i) {
        const unsigned char s = Aes.S[i], si = Aes.Si[i];
        // The bytes are the MixColumns multipliers 2, 1, 1, 3 from the top down; the decryption
        // word below uses 14, 9, 13, 11.
        const uint32_t e = ((uint32_t)GfMul(s, 2) << 24) | ((uint32_t)s << 16) | ((uint32_t)s << 8) | GfMul(s, 3);
        const uint32_t d = ((uint32_t)GfMul(si, 14) << 24) | ((uint32_t)GfMul(si, 9) << 16) |
                           ((uint32_t)GfMul(si, 13) << 8) | GfMul(si, 11);
        for (int t = 0; t < 4; ++t) {
            Aes.Te[t][i] = t ? Rotr32(e, 8 * t) : e;
            Aes.Td[t][i] = t ? Rotr32(d, 8 * t) : d;
        }
    }
    unsigned char rc = 1;
    for (int i = 0; i < 10; ++i) {
        Aes.Rcon[i] = (uint32_t)rc << 24;
        rc = XTime(rc);
    }
}

inline const AesTables& Tables() {
    // call_once makes later callers wait until the tables are built. CipherRij::setKey comes
    // through here, which lets the block functions read Aes directly afterwards.
    std::call_once(AesOnce, BuildAesTables);
    return Aes;
}

inline uint32_t SubWord(const AesTables& T, uint32_t w) {
    return ((uint32_t)T.S[w >> 24] << 24) | ((uint32_t)T.S[(w >> 16) & 0xFF] << 16) |
           ((uint32_t)T.S[(w >> 8) & 0xFF] << 8) | T.S[w & 0xFF];
}

}  // namespace

// ---- AES ----------------------------------------------------------------------

void CipherRij::setKey(DirectionEN direction, const unsigned char* key, int keysize) {
    ASSERT_hv(keysize == 128 || keysize == 192 || keysize == 256);
    ASSERT_hv(key);
    const AesTables& T = Tables();
    // nk is the key length in 32-bit words: 4, 6 or 8. It gives 10, 12 or 14 rounds and 44, 52 or
    // 60 round key words.
    const int nk = keysize / 32;
    rounds = nk + 6;
    const int total = 4 * (rounds + 1);
    for (int i = 0; i < nk; ++i) rk[i] = LoadBE32(key + 4 * i);
    for (int i = nk; i < total; ++i) {
        uint32_t t = rk[i - 1];
        // The first word of each group of nk is rotated, substituted and given a round constant.
        // Keys of 256 bits (nk = 8) also substitute the word in the middle of the group.
        if (i % nk == 0) t = SubWord(T, Rotl32(t, 8)) ^ T.Rcon[i / nk - 1];
        else if (nk > 6 && i % nk == 4) t = SubWord(T, t);
        rk[i] = rk[i - nk] ^ t;
    }
    if (direction == DECRYPT_DIR) {
        // The equivalent inverse cipher: round keys in reverse order, the
        // middle ones passed through InvMixColumns.
        for (int i = 0, j = total - 4; i < j; i += 4, j -= 4)
            for (int k = 0; k < 4; ++k) {
                // Whole round keys trade places, four words at a time, while the order of words
                // inside each key stays the same.
                const uint32_t t = rk[i + k];
                rk[i + k] = rk[j + k];
                rk[j + k] = t;
            }
        for (int i = 4; i < total - 4; ++i) {
            // The Td tables apply the inverse S-box first, so looking up S[byte] cancels that and
            // leaves only the InvMixColumns multiplication. The first and last round keys are left
            // out because no InvMixColumns step stands next to them.
            const uint32_t w = rk[i];
            rk[i] = T.Td[0][T.S[w >> 24]] ^ T.Td[1][T.S[(w >> 16) & 0xFF]] ^ T.Td[2][T.S[(w >> 8) & 0xFF]] ^
                    T.Td[3][T.S[w & 0xFF]];
        }
    }
    // The direction is fixed with the key, since the two directions hold different round keys.
    // Changing it means calling setKey again.
    dir = direction;
    key_size = keysize;
    // The instructions take the same round keys (the equivalent inverse
    // cipher's for decryption), as bytes.
    hw = CryptoSettings().processorInstructions && CpuHasAesInstructions_hv();
    if (hw)
        for (int i = 0; i < total; ++i) StoreBE32(hwKeys + 4 * i, rk[i]);
}

void CipherRij::cryptBlock(unsigned char* out, const unsigned char* in) const {
    // A nonzero key size shows that setKey has run, and with it that the tables are built.
    // wipeErase sets it back to zero, so a wiped object needs a new key first.
    ASSERT_hv(key_size != 0);
    if (hw) {
        AesHwCryptBlock(hwKeys, rounds, dir == DECRYPT_DIR, out, in);
        return;
    }
    const AesTables& T = Aes;
    const uint32_t* k = rk;
    uint32_t s0 = LoadBE32(in) ^ k[0], s1 = LoadBE32(in + 4) ^ k[1], s2 = LoadBE32(in + 8) ^ k[2],
             s3 = LoadBE32(in + 12) ^ k[3];
    uint32_t t0, t1, t2, t3;
    if (dir == ENCRYPT_DIR) {
        for (int r = 1; r < rounds; ++r) {
            k += 4;
            // The byte taken from row n comes from the column n places further on, which performs
            // ShiftRows. All four new words are computed from the old ones before any is replaced.
            t0 = T.Te[0][s0 >> 24] ^ T.Te[1][(s1 >> 16) & 0xFF] ^ T.Te[2][(s2 >> 8) & 0xFF] ^ T.Te[3][s3 & 0xFF] ^ k[0];
            t1 = T.Te[0][s1 >> 24] ^ T.Te[1][(s2 >> 16) & 0xFF] ^ T.Te[2][(s3 >> 8) & 0xFF] ^ T.Te[3][s0 & 0xFF] ^ k[1];
            t2 = T.Te[0][s2 >> 24] ^ T.Te[1][(s3 >> 16) & 0xFF] ^ T.Te[2][(s0 >> 8) & 0xFF] ^ T.Te[3][s1 & 0xFF] ^ k[2];
            t3 = T.Te[0][s3 >> 24] ^ T.Te[1][(s0 >> 16) & 0xFF] ^ T.Te[2][(s1 >> 8) & 0xFF] ^ T.Te[3][s2 & 0xFF] ^ k[3];
            s0 = t0, s1 = t1, s2 = t2, s3 = t3;
        }
        k += 4;
        // The last round substitutes and shifts rows but mixes no columns, so it reads the plain
        // S-box instead of the round tables.
        auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t kk) {
            return ((uint32_t)T.S[a >> 24] << 24 | (uint32_t)T.S[(b >> 16) & 0xFF] << 16 |
                    (uint32_t)T.S[(c >> 8) & 0xFF] << 8 | T.S[d & 0xFF]) ^ kk;
        };
        t0 = last(s0, s1, s2, s3, k[0]);
        t1 = last(s1, s2, s3, s0, k[1]);
        t2 = last(s2, s3, s0, s1, k[2]);
        t3 = last(s3, s0, s1, s2, k[3]);
    } else {
        for (int r = 1; r < rounds; ++r) {
            k += 4;
            // Decryption shifts the rows the other way, so the columns are taken in the order 0,
            // 3, 2, 1 instead of 0, 1, 2, 3.
            t0 = T.Td[0][s0 >> 24] ^ T.Td[1][(s3 >> 16) & 0xFF] ^ T.Td[2][(s2 >> 8) & 0xFF] ^ T.Td[3][s1 & 0xFF] ^ k[0];
            t1 = T.Td[0][s1 >> 24] ^ T.Td[1][(s0 >> 16) & 0xFF] ^ T.Td[2][(s3 >> 8) & 0xFF] ^ T.Td[3][s2 & 0xFF] ^ k[1];
            t2 = T.Td[0][s2 >> 24] ^ T.Td[1][(s1 >> 16) & 0xFF] ^ T.Td[2][(s0 >> 8) & 0xFF] ^ T.Td[3][s3 & 0xFF] ^ k[2];
            t3 = T.Td[0][s3 >> 24] ^ T.Td[1][(s2 >> 16) & 0xFF] ^ T.Td[2][(s1 >> 8) & 0xFF] ^ T.Td[3][s0 & 0xFF] ^ k[3];
            s0 = t0, s1 = t1, s2 = t2, s3 = t3;
        }
        k += 4;
        auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t kk) {
            return ((uint32_t)T.Si[a >> 24] << 24 | (uint32_t)T.Si[(b >> 16) & 0xFF] << 16 |
                    (uint32_t)T.Si[(c >> 8) & 0xFF] << 8 | T.Si[d & 0xFF]) ^ kk;
        };
        t0 = last(s0, s3, s2, s1, k[0]);
        t1 = last(s1, s0, s3, s2, k[1]);
        t2 = last(s2, s1, s0, s3, k[2]);
        t3 = last(s3, s2, s1, s0, k[3]);
    }
    // Nothing is written until the whole input has been read and transformed, so `out` and `in`
    // may be the same block.
    StoreBE32(out, t0);
    StoreBE32(out + 4, t1);
    StoreBE32(out + 8, t2);
    StoreBE32(out + 12, t3);
}

void CipherRij::encryptTwo(unsigned char* out0, const unsigned char* in0, unsigned char* out1,
                           const unsigned char* in1) const {
    // Only encryption has a paired form. CipherGCM::update uses it for two successive counter
    // blocks, since GCM runs the cipher forward in both directions.
    ASSERT_hv(key_size != 0 && dir == ENCRYPT_DIR);
    if (hw) {
        AesHwEncryptTwo(hwKeys, rounds, out0, in0, out1, in1);
        return;
    }
    const AesTables& T = Aes;
    const uint32_t* k = rk;
    uint32_t a0 = LoadBE32(in0) ^ k[0], a1 = LoadBE32(in0 + 4) ^ k[1], a2 = LoadBE32(in0 + 8) ^ k[2],
             a3 = LoadBE32(in0 + 12) ^ k[3];
    uint32_t b0 = LoadBE32(in1) ^ k[0], b1 = LoadBE32(in1 + 4) ^ k[1], b2 = LoadBE32(in1 + 8) ^ k[2],
             b3 = LoadBE32(in1 + 12) ^ k[3];
    auto col = [&](uint32_t w, uint32_t x, uint32_t y, uint32_t z, uint32_t kk) {
        return T.Te[0][w >> 24] ^ T.Te[1][(x >> 16) & 0xFF] ^ T.Te[2][(y >> 8) & 0xFF] ^ T.Te[3][z & 0xFF] ^ kk;
    };
    for (int r = 1; r < rounds; ++r) {
        k += 4;
        // The steps for the two blocks alternate round by round under the same round key; the
        // results are those of two cryptBlock calls.
        const uint32_t t0 = col(a0, a1, a2, a3, k[0]), t1 = col(a1, a2, a3, a0, k[1]), t2 = col(a2, a3, a0, a1, k[2]),
                       t3 = col(a3, a0, a1, a2, k[3]);
        const uint32_t u0 = col(b0, b1, b2, b3, k[0]), u1 = col(b1, b2, b3, b0, k[1]), u2 = col(b2, b3, b0, b1, k[2]),
                       u3 = col(b3, b0, b1, b2, k[3]);
        a0 = t0, a1 = t1, a2 = t2, a3 = t3;
        b0 = u0, b1 = u1, b2 = u2, b3 = u3;
    }
    k += 4;
    auto last = [&](uint32_t w, uint32_t x, uint32_t y, uint32_t z, uint32_t kk) {
        return ((uint32_t)T.S[w >> 24] << 24 | (uint32_t)T.S[(x >> 16) & 0xFF] << 16 |
                (uint32_t)T.S[(y >> 8) & 0xFF] << 8 | T.S[z & 0xFF]) ^ kk;
    };
    StoreBE32(out0, last(a0, a1, a2, a3, k[0]));
    StoreBE32(out0 + 4, last(a1, a2, a3, a0, k[1]));
    StoreBE32(out0 + 8, last(a2, a3, a0, a1, k[2]));
    StoreBE32(out0 + 12, last(a3, a0, a1, a2, k[3]));
    StoreBE32(out1, last(b0, b1, b2, b3, k[0]));
    StoreBE32(out1 + 4, last(b1, b2, b3, b0, k[1]));
    StoreBE32(out1 + 8, last(b2, b3, b0, b1, k[2]));
    StoreBE32(out1 + 12, last(b3, b0, b1, b2, k[3]));
}

void CipherRij::cryptCTR(unsigned char* out, const unsigned char* in, int len, unsigned char* counter,
                         unsigned char* stream, int& pos) const {
    ASSERT_hv(len >= 0);
    for (int i = 0; i < len; ++i) {
        // `pos` is the number of bytes already used from `stream`. At 0 a new block is made from
        // the counter, which is then stepped, so the counter is one ahead of the block in use. A
        // caller that keeps counter, stream and pos can split the data at any byte.
        if (pos == 0) {
            cryptBlock(stream, counter);
            IncrementCounter(counter);
        }
        out[i] = (unsigned char)(in[i] ^ stream[pos]);
        pos = (pos + 1) & 15;
    }
}

int CipherRij::cryptCFB(DirectionEN mode, unsigned char* out, const unsigned char* in, int len, unsigned char* iv,
                        int& pos) const {
    ASSERT_hv(len >= 0);
    for (int i = 0; i < len; ++i) {
        // `iv` serves as both keystream and feedback. It is encrypted in place when a block
        // starts, and each byte is then replaced by the ciphertext byte, so that after 16 bytes it
        // holds the next cipher input.
        if (pos == 0) cryptBlock(iv, iv);
        const unsigned char c = in[i];
        out[i] = (unsigned char)(c ^ iv[pos]);
        // The feedback is the ciphertext in both modes: the output when encrypting, the input when
        // decrypting. The input byte was saved in `c` first because `out` may be `in`.
        iv[pos] = mode == ENCRYPT_DIR ? out[i] : c;
        pos = (pos + 1) & 15;
    }
    return pos;
}

void CipherRij::cryptCBC(DirectionEN mode, unsigned char* out, const unsigned char* in, int length,
                         unsigned char* iv) const {
    // No padding is added here, so the length must be a multiple of 16, and the mode must be the
    // direction given to setKey because the round keys differ.
    ASSERT_hv(length % 16 == 0);
    ASSERT_hv(mode == dir);
    unsigned char block[16];
    for (int at = 0; at < length; at += 16) {
        if (mode == ENCRYPT_DIR) {
            for (int k = 0; k < 16; ++k) block[k] = (unsigned char)(in[at + k] ^ iv[k]);
            cryptBlock(out + at, block);
            // The last ciphertext block stays in `iv`, so a following call continues the same
            // chain.
            std::memcpy(iv, out + at, 16);
        } else {
            unsigned char c[16];
            // The ciphertext block is copied first: when decrypting in place the output overwrites
            // it, yet it is still needed to chain the next block.
            std::memcpy(c, in + at, 16);
            cryptBlock(block, c);
            for (int k = 0; k < 16; ++k) out[at + k] = (unsigned char)(block[k] ^ iv[k]);
            std::memcpy(iv, c, 16);
        }
    }
    WipeErase(block, sizeof block);
}

void CipherRij::wipeErase() {
    WipeErase(rk, sizeof rk);
    WipeErase(hwKeys, sizeof hwKeys);
    // The flags are reset with the keys, so that key_size is 0 and the assertions in cryptBlock
    // and encryptTwo catch use before the next setKey.
    hw = false;
    key_size = 0;
    rounds = 0;
    dir = ENCRYPT_DIR;
}

namespace {
// Makes a local AES object that is wiped on every way out.
struct LocalAes {
    CipherRij c;
};
}  // namespace

void EncryptDecryptAesCbc(bool encrypt, unsigned char* out, const unsigned char* in, int length,
                          const unsigned char* key, int key_len, unsigned char* iv) {
    ASSERT_hv(key_len == 16 || key_len == 24 || key_len == 32);
    LocalAes a;
    const DirectionEN d = encrypt ? ENCRYPT_DIR : DECRYPT_DIR;
    a.c.setKey(d, key, key_len * 8);
    a.c.cryptCBC(d, out, in, length, iv);
}

void EncryptDecryptAes(unsigned char* out, const unsigned char* in, int len, const unsigned char* key,
                       int key_len, const unsigned char* nonce, int nonce_len) {
    ASSERT_hv(key_len == 16 || key_len == 24 || key_len == 32);
    ASSERT_hv(0 <= nonce_len && nonce_len <= 16);
    LocalAes a;
    a.c.setKey(ENCRYPT_DIR, key, key_len * 8);
    unsigned char counter[16] = {0}, stream[16];
    // The nonce fills the front of the counter block and the rest stays zero; a 16-byte nonce is
    // thus the whole starting counter. Running the function again with the same key and nonce
    // undoes it, since the keystream is only XORed in.
    if (nonce_len) std::memcpy(counter, nonce, (size_t)nonce_len);
    int pos = 0;
    a.c.cryptCTR(out, in, len, counter, stream, pos);
    WipeErase(stream, sizeof stream);
}

void EncryptDecryptAes2(unsigned char* out, const unsigned char* in, int len, const unsigned char* key,
                        int key_len, const unsigned char* nonce) {
    ASSERT_hv(key_len == 16 || key_len == 24 || key_len == 32);
    LocalAes a;
    a.c.setKey(ENCRYPT_DIR, key, key_len * 8);
    unsigned char counter[16] = {0}, stream[16];
    std::memcpy(counter, nonce, 12);
    // Starting at 2 gives the keystream that CipherGCM uses for its data with a 12-byte IV: value
    // 1 masks the tag and the first data block takes 2. No tag is made or checked here.
    counter[15] = 2;
    int pos = 0;
    a.c.cryptCTR(out, in, len, counter, stream, pos);
    WipeErase(stream, sizeof stream);
}

// ---- GCM ----------------------------------------------------------------------

namespace {
// The reduction of the four bits shifted out of the product, for the 4-bit
// table method.
constexpr uint64_t Last4[16] = {0x0000, 0x1c20, 0x3840, 0x2460, 0x7080, 0x6ca0, 0x48c0, 0x54e0,
                                0xe100, 0xfd20, 0xd940, 0xc560, 0x9180, 0x8da0, 0xa9c0, 0xb5e0};
// Two of those reduction steps at once, for the byte shifted out: the low
// nibble's reduction (itself shifted by the second step) and the high
// nibble's.
struct Last8Table {
    uint64_t v[256];
    constexpr Last8Table() : v() {
        // For the byte 0x10 the low nibble is 0, so the entry is Last4[1] << 48 = 0x1c20 << 48.
        // The low nibble leaves first, and its reduction is moved right by the second step, hence
        // 44 instead of 48.
        for (int b = 0; b < 256; ++b) v[b] = (Last4[b & 15] << 44) ^ (Last4[b >> 4] << 48);
    }
};
constexpr Last8Table Last8;
}  // namespace

void CipherGCM::setKey(const unsigned char* key, int keysize) {
    // GCM uses the block cipher forward only, so the key is set for encryption even when the
    // messages will be decrypted.
    aes.setKey(ENCRYPT_DIR, key, keysize);
    makeTables();
    // A length of -1 means that no message is open; update and makeTag assert against it until
    // start sets the length to 0.
    len = -1;
}

void CipherGCM::makeTables() {
    unsigned char h[16] = {0};
    // The hash key H is the encryption of the zero block, so the AES key has to be set before the
    // tables are made.
    aes.cryptBlock(h, h);
    std::memcpy(H, h, 16);
    clmul = CryptoSettings().processorInstructions && CpuHasClmulInstructions_hv();
    uint64_t vh = LoadBE64(h), vl = LoadBE64(h + 8);
    // The field's bits are reflected, so nibble 8 stands for 1 and its entry is H itself. Entries
    // 4, 2 and 1 are H multiplied by x once, twice and three times.
    HL[8] = vl;
    HH[8] = vh;
    HH[0] = HL[0] = 0;
    for (int i = 4; i > 0; i >>= 1) {
        // Multiplying by x is a right shift in this bit order. If a bit drops out at the bottom,
        // 0xe1 is XORed into the top byte as the reduction.
        const uint64_t t = (vl & 1) * 0xe1000000ULL;
        vl = (vh << 63) | (vl >> 1);
        vh = (vh >> 1) ^ (t << 32);
        HL[i] = vl;
        HH[i] = vh;
    }
    // The remaining entries follow by adding, because multiplication distributes over XOR: entry 3
    // is entry 2 ^ entry 1, and entry 13 is entry 8 ^ entry 5.
    for (int i = 2; i <= 8; i *= 2) {
        vh = HH[i];
        vl = HL[i];
        for (int j = 1; j < i; ++j) {
            HH[i + j] = vh ^ HH[j];
            HL[i + j] = vl ^ HL[j];
        }
    }
    // Each entry shifted by one nibble with its reduction, for the low
    // nibble of a byte, which is one step further from the end.
    for (int i = 0; i < 16; ++i) {
        SL[i] = (HH[i] << 60) | (HL[i] >> 4);
        SH[i] = (HH[i] >> 4) ^ (Last4[HL[i] & 15] << 48);
    }
    WipeErase(h, sizeof h);
}

void CipherGCM::multByH(unsigned char* x) const {
    if (clmul) {
        GhashHwMultiply(x, H);
        return;
    }
    // Byte by byte from the last: the product so far is shifted by a byte
    // with its reduction, then the high nibble's entry and the low nibble's
    // shifted entry are added; the same as a nibble at a time.
    uint64_t zh = 0, zl = 0;
    // Each turn consumes one byte of x. The byte about to be shifted out is saved in `rem` first,
    // because the shift of zl destroys it and its reduction is needed for zh.
    for (int i = 15; i >= 0; --i) {
        const unsigned lo = x[i] & 0xF, hi = x[i] >> 4;
        const unsigned rem = (unsigned)(zl & 0xFF);
        zl = (zh << 56) | (zl >> 8);
        zh = (zh >> 8) ^ Last8.v[rem];
        zh ^= SH[lo] ^ HH[hi];
        zl ^= SL[lo] ^ HL[hi];
    }
    StoreBE64(x, zh);
    StoreBE64(x + 8, zl);
}

void CipherGCM::absorb(const unsigned char* data, long long n) {
    for (long long at = 0; at < n; at += 16) {
        // A short last block is XORed only over its own bytes, which equals padding it with zeros.
        // Data given in several calls therefore hashes as one stream only if every call but the
        // last has a multiple of 16 bytes.
        const long long m = n - at < 16 ? n - at : 16;
        for (long long k = 0; k < m; ++k) buf[k] ^= data[at + k];
        multByH(buf);
    }
}

void CipherGCM::start(DirectionEN direction, const unsigned char* iv, int iv_len, const unsigned char* aad,
                      int aad_len) {
    ASSERT_hv(iv);
    // Widening to 64 bits keeps the sign, so a negative length has its top bits set and fails this
    // check as well.
    ASSERT_hv((((uint64_t)(int64_t)iv_len) >> 61) == 0);
    ASSERT_hv((((uint64_t)(int64_t)aad_len) >> 61) == 0);
    ASSERT_hv(aad_len == 0 || aad != nullptr);
    ASSERT_hv(getKeySize() != 0);
    dir = direction;
    std::memset(buf, 0, 16);
    std::memset(counter, 0, 16);
    // A 12-byte IV is used directly, followed by the 32-bit value 1. An IV of another length is
    // hashed together with its length in bits, and the hash becomes the starting counter.
    if (iv_len == 12) {
        std::memcpy(counter, iv, 12);
        counter[15] = 1;
    } else {
        absorb(iv, iv_len);
        unsigned char lenblock[16] = {0};
        StoreBE64(lenblock + 8, (uint64_t)iv_len * 8);
        absorb(lenblock, 16);
        std::memcpy(counter, buf, 16);
        // The hash buffer was borrowed for the IV and must be zero again before the additional
        // data is absorbed, or the tag would be wrong.
        std::memset(buf, 0, 16);
    }
    // The encrypted starting counter is kept for masking the tag. update steps the counter before
    // each use, so the data blocks start with the next value.
    aes.cryptBlock(base_ectr, counter);
    absorb(aad, aad_len);
    add_len = aad_len;
    len = 0;
}

void CipherGCM::update(unsigned char* out, const unsigned char* in, int length) {
    ASSERT_hv((int64_t)len != -1);
    // A message may come in several calls, but each call before the last must end on a 16-byte
    // boundary, as the unused keystream of a partial block is not kept.
    ASSERT_hv(len % 16 == 0);
    ASSERT_hv(length >= 0);
    // The limit is 2^36 - 32 bytes, that is 2^32 - 2 blocks. With a 12-byte IV the data counters
    // run from 2 to 2^32 - 1 at most, so they never come round to the tag's value 1.
    ASSERT_hv(len + length <= 0xFFFFFFFE0LL && len + length >= len);
    // `out` may equal `in` or lie before it. If it lies after it, the two must not overlap, or
    // input would be overwritten before it is read.
    ASSERT_hv(!(out > in) || (size_t)(out - in) >= (size_t)length);
    len += length;
    unsigned char ectr[16];
    int at = 0;
    // Whole blocks on the processor's instructions, when it has both kinds.
    if (clmul && aes.usesProcessor() && length >= 16) {
        GcmHwBlocks(aes.processorKeys(), aes.roundCount(), H, counter, buf, in, out, length / 16,
                    dir == ENCRYPT_DIR);
        // The instructions leave fewer than 16 bytes, so the pair loop and the single-block step
        // below are skipped. For 100 bytes `at` becomes 96 and the last four bytes go to the
        // partial block.
        at = length / 16 * 16;
    }
    // Whole blocks, two keystream blocks at a time, a word at a time.
    unsigned char ectr2[32], second[16];
    auto absorbBlock = [&](const unsigned char* keystream) {
        // Input, keystream and hash are copied into words before anything is written, which allows
        // any alignment and `out` equal to `in`. The hash takes the ciphertext, whichever side of
        // the XOR that is.
        uint64_t x[2], k[2], acc[2];
        std::memcpy(x, in + at, 16);
        std::memcpy(k, keystream, 16);
        std::memcpy(acc, buf, 16);
        const uint64_t o0 = x[0] ^ k[0], o1 = x[1] ^ k[1];
        if (dir == ENCRYPT_DIR) acc[0] ^= o0, acc[1] ^= o1;
        else acc[0] ^= x[0], acc[1] ^= x[1];
        std::memcpy(out + at, &o0, 8);
        std::memcpy(out + at + 8, &o1, 8);
        std::memcpy(buf, acc, 16);
        multByH(buf);
        at += 16;
    };
    // Without the processor path, 52 bytes are one pair (32), one single block (16) and a partial
    // block of 4.
    while (at + 32 <= length) {
        IncrementCounter32(counter);
        std::memcpy(second, counter, 16);
        IncrementCounter32(second);
        aes.encryptTwo(ectr2, counter, ectr2 + 16, second);
        // The second block's value is the last one spent, so it becomes the counter from which the
        // next step goes on.
        std::memcpy(counter, second, 16);
        absorbBlock(ectr2);
        absorbBlock(ectr2 + 16);
    }
    if (at + 16 <= length) {
        IncrementCounter32(counter);
        aes.cryptBlock(ectr, counter);
        absorbBlock(ectr);
    }
    WipeErase(ectr2, sizeof ectr2);
    if (at < length) {
        const int m = length - at;
        IncrementCounter32(counter);
        aes.cryptBlock(ectr, counter);
        for (int k = 0; k < m; ++k) {
            const unsigned char c = in[at + k];
            const unsigned char o = (unsigned char)(c ^ ectr[k]);
            // Only the m bytes present enter the hash; the rest of the block counts as zero. The
            // multiplication after the loop completes the block, so no more data may follow.
            buf[k] ^= dir == ENCRYPT_DIR ? o : c;
            out[at + k] = o;
        }
        multByH(buf);
    }
    WipeErase(ectr, sizeof ectr);
}

void CipherGCM::makeTag(unsigned char* tag, int tag_len) {
    ASSERT_hv(tag_len == 4 || tag_len == 8 || (12 <= tag_len && tag_len <= 16));
    ASSERT_hv(tag);
    ASSERT_hv((int64_t)len != -1);
    unsigned char lenblock[16];
    // The final block holds the bit lengths of the additional data and of the message, in that
    // order, so that moving bytes from one to the other changes the tag.
    StoreBE64(lenblock, (uint64_t)add_len * 8);
    StoreBE64(lenblock + 8, (uint64_t)len * 8);
    absorb(lenblock, 16);
    // A shorter tag is the front part of the full one. The length block has now been absorbed into
    // `buf`, so a second call without a new start would give a different tag.
    for (int k = 0; k < tag_len; ++k) tag[k] = (unsigned char)(base_ectr[k] ^ buf[k]);
}

void CipherGCM::wipeErase() {
    aes.wipeErase();
    WipeErase(HL, sizeof HL);
    WipeErase(HH, sizeof HH);
    WipeErase(SL, sizeof SL);
    WipeErase(SH, sizeof SH);
    WipeErase(H, sizeof H);
    WipeErase(counter, sizeof counter);
    WipeErase(base_ectr, sizeof base_ectr);
    WipeErase(buf, sizeof buf);
    // This closes the message, so update and makeTag fail their assertions until a new key and
    // start are given.
    len = -1;
    add_len = 0;
}

void EncryptAndMakeTag(unsigned char* out, const unsigned char* in, int len, const unsigned char* key, int key_len,
                       const unsigned char* iv, int iv_len, const unsigned char* aad, int aad_len,
                       unsigned char* tag, int tag_len) {
    ASSERT_hv(key_len == 16 || key_len == 24 || key_len == 32);
    // The order setKey, start, update, makeTag is required: start needs the hash tables, and the
    // tag needs the hash of all the ciphertext.
    CipherGCM g;
    g.setKey(key, key_len * 8);
    g.start(ENCRYPT_DIR, iv, iv_len, aad, aad_len);
    g.update(out, in, len);
    g.makeTag(tag, tag_len);
}

bool DecryptAndAuthenticate(unsigned char* out, const unsigned char* in, int len, const unsigned char* key,
                            int key_len, const unsigned char* iv, int iv_len, const unsigned char* aad,
                            int aad_len, const unsigned char* tag, int tag_len) {
    ASSERT_hv(key_len == 16 || key_len == 24 || key_len == 32);
    CipherGCM g;
    g.setKey(key, key_len * 8);
    g.start(DECRYPT_DIR, iv, iv_len, aad, aad_len);
    // The plaintext is written to `out` before the tag is checked. It counts only if the function
    // returns true; on a mismatch it is wiped below.
    g.update(out, in, len);
    unsigned char check[16];
    // makeTag also asserts the permitted tag lengths, at most 16, so the comparison stays within
    // `check`.
    g.makeTag(check, tag_len);
    // Compared in constant time: every byte pair counts, no early exit.
    unsigned diff = 0;
    for (int k = 0; k < tag_len; ++k) diff |= (unsigned)(check[k] ^ tag[k]);
    WipeErase(check, sizeof check);
    if (diff != 0) {
        WipeErase(out, len);
        return false;
    }
    return true;
}

// ---- Blowfish -------------------------------------------------------------------

namespace {

// The initial P-array and S-boxes are the fractional hexadecimal digits of
// pi, 18 + 4 * 256 words of them; they are computed once, exactly, by
// Machin's formula pi = 16 atan(1/5) - 4 atan(1/239) in fixed point.
constexpr int BF_WORDS = 18 + 4 * 256;
uint32_t PiWords[BF_WORDS];
std::once_flag PiOnce;

void ComputePiWords() {
    // Each division drops a fraction of the last word, and these small errors add up over the
    // series. The four extra words take them up, so the 1042 words that are kept come out right.
    constexpr int W = BF_WORDS + 4;   // fraction words, with guard words
    // Fixed point: a[0] the integer part, a[1..W] the fraction, most
    // significant first.
    using Num = std::vector<uint32_t>;
    // Long division from the most significant word down. The remainder is smaller than d, so each
    // quotient fits 32 bits: 16 / 5 gives the integer 3 and then the word 0x33333333 repeated.
    auto divSmall = [](Num& a, uint32_t d) {
        uint64_t rem = 0;
        for (int i = 0; i <= W; ++i) {
            const uint64_t cur = (rem << 32) | a[(size_t)i];
            a[(size_t)i] = (uint32_t)(cur / d);
            rem = cur % d;
        }
    };
    // Works from the least significant word up. The carry is at most one either way, so a single
    // correction by 2^32 brings each word back into range.
    auto addTo = [](Num& a, const Num& b, bool subtract) {
        int64_t carry = 0;
        for (int i = W; i >= 0; --i) {
            int64_t v = (int64_t)a[(size_t)i] + (subtract ? -(int64_t)b[(size_t)i] : (int64_t)b[(size_t)i]) + carry;
            carry = 0;
            if (v < 0) {
                v += (int64_t)1 << 32;
                carry = -1;
            } else if (v >= ((int64_t)1 << 32)) {
                v -= (int64_t)1 << 32;
                carry = 1;
            }
            a[(size_t)i] = (uint32_t)v;
        }
    };
    auto isZero = [](const Num& a) {
        for (int i = 0; i <= W; ++i)
            if (a[(size_t)i]) return false;
        return true;
    };
    // sum += mult * atan(1/x)
    auto atanInv = [&](Num& sum, uint32_t mult, uint32_t x) {
        // `power` holds mult / x^(2k+1). Dividing a copy of it by 2k + 1 gives the term of the
        // arctangent series, and the terms with odd k are subtracted. The loop ends when the power
        // has shrunk to zero in this precision.
        Num power((size_t)W + 1, 0), term((size_t)W + 1, 0);
        power[0] = mult;
        divSmall(power, x);   // mult / x
        for (uint32_t k = 0;; ++k) {
            if (isZero(power)) break;
            term = power;
            divSmall(term, 2 * k + 1);
            addTo(sum, term, k & 1);
            divSmall(power, x * x);   // 25 and 57121 both fit a word
        }
    };
    Num pi((size_t)W + 1, 0);
    atanInv(pi, 16, 5);
    Num second((size_t)W + 1, 0);
    atanInv(second, 4, 239);
    addTo(pi, second, true);
    // Index 0 holds the integer part 3 and is skipped, so the first word kept is 0x243F6A88, the
    // start of pi's fraction in hexadecimal.
    for (int i = 0; i < BF_WORDS; ++i) PiWords[i] = pi[(size_t)i + 1];
}

}  // namespace

BlowfishECB::BlowfishECB(const unsigned char* key, int key_len) {
    std::call_once(PiOnce, ComputePiWords);
    std::memcpy(P, PiWords, sizeof P);
    // The first 18 words went to P and the S-boxes take the next 1024, so each object starts from
    // its own copy that the key can change.
    std::memcpy(S, PiWords + 18, sizeof S);
    // Without a key the object keeps the plain pi tables, and the key-dependent replacement below
    // is skipped.
    if (key_len <= 0) return;
    ASSERT_hv(key);
    int j = 0;
    for (int i = 0; i < 18; ++i) {
        uint32_t d = 0;
        for (int k = 0; k < 4; ++k) {
            // The key bytes are used in a circle until all 18 words (72 bytes) are covered, so a
            // short key repeats: with 8 bytes, P[2] gets the same key bytes as P[0].
            d = (d << 8) | key[j];
            if (++j >= key_len) j = 0;
        }
        P[i] ^= d;
    }
    // Starting from a zero block, the cipher is run on its own output, and each result replaces
    // the next two table words. Later runs already use the replaced words, so the order is part of
    // the cipher. It takes 9 + 512 = 521 encryptions in all.
    unsigned int l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        encryptBlock(l, r);
        P[i] = l;
        P[i + 1] = r;
    }
    for (int b = 0; b < 4; ++b)
        for (int i = 0; i < 256; i += 2) {
            encryptBlock(l, r);
            S[b][i] = l;
            S[b][i + 1] = r;
        }
}

BlowfishECB::~BlowfishECB() {
    WipeErase(P, sizeof P);
    WipeErase(S, sizeof S);
}

inline uint32_t BlowfishECB::F(uint32_t x) const {
    // The additions wrap modulo 2^32 as the cipher requires, and their alternation with XOR makes
    // the parentheses significant.
    return ((S[0][x >> 24] + S[1][(x >> 16) & 0xFF]) ^ S[2][(x >> 8) & 0xFF]) + S[3][x & 0xFF];
}

void BlowfishECB::encryptBlock(unsigned int& left, unsigned int& right) const {
    uint32_t l = left, r = right;
    // Each pass does two of the 16 rounds with the roles of l and r exchanged, which saves
    // swapping the halves after every round.
    for (int i = 0; i < 16; i += 2) {
        l ^= P[i];
        r ^= F(l);
        r ^= P[i + 1];
        l ^= F(r);
    }
    l ^= P[16];
    r ^= P[17];
    // The halves are returned crossed over, as the cipher's final step demands. decryptBlock does
    // the same, so its output lines up with the original left and right.
    left = r;
    right = l;
}

void BlowfishECB::decryptBlock(unsigned int& left, unsigned int& right) const {
    uint32_t l = left, r = right;
    // The same network with the P words taken from 17 down to 0 undoes encryptBlock; F is used
    // forward here too and needs no inverse.
    for (int i = 17; i > 1; i -= 2) {
        l ^= P[i];
        r ^= F(l);
        r ^= P[i - 1];
        l ^= F(r);
    }
    l ^= P[1];
    r ^= P[0];
    left = r;
    right = l;
}

bool BlowfishECB::testSelf() {
    // Two published pairs: an 8-byte key of zeros, and the 17-byte key of
    // the cipher's variable-key-length vectors.
    struct Case {
        unsigned char key[17];
        int key_len;
        uint32_t inL, inR, outL, outR;
    } cases[] = {
        {{0}, 8, 0, 0, 0x4EF99745u, 0x6198DD78u},
        {{0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F, 0x00},
         17, 0xFEDCBA98u, 0x76543210u, 0x03429E83u, 0x8CE2D14Bu},
    };
    for (const Case& c : cases) {
        BlowfishECB bf(c.key, c.key_len);
        unsigned int l = c.inL, r = c.inR;
        bf.encryptBlock(l, r);
        if (l != c.outL || r != c.outR) return false;
        // Decrypting the result just checked must give back the input, so both directions and the
        // key setup are covered by each case.
        bf.decryptBlock(l, r);
        if (l != c.inL || r != c.inR) return false;
    }
    return true;
}

BlowfishCBC::BlowfishCBC(const unsigned char* key, int key_len, const unsigned char* iv) : ecb(key, key_len) {
    setCBC_IV(iv);
}

BlowfishCBC::~BlowfishCBC() {
    chainL = chainR = 0;
}

void BlowfishCBC::setCBC_IV(const unsigned char* iv) {
    // Reads exactly 8 bytes, the cipher's block size. Calling this again on an object starts a new
    // chain under the same key.
    chainL = LoadBE32(iv);
    chainR = LoadBE32(iv + 4);
}

void BlowfishCBC::encrypt(const unsigned char* in, unsigned char* out, long long len) {
    ASSERT_hv(len % 8 == 0);
    for (long long at = 0; at < len; at += 8) {
        // Each block is XORed with the previous ciphertext, held in chainL and chainR. These
        // outlive the call, so a message may be split at any multiple of 8 bytes.
        unsigned int l = LoadBE32(in + at) ^ chainL, r = LoadBE32(in + at + 4) ^ chainR;
        ecb.encryptBlock(l, r);
        chainL = l;
        chainR = r;
        StoreBE32(out + at, l);
        StoreBE32(out + at + 4, r);
    }
}

void BlowfishCBC::decrypt(const unsigned char* in, unsigned char* out, long long len) {
    ASSERT_hv(len % 8 == 0);
    for (long long at = 0; at < len; at += 8) {
        // The ciphertext is kept in cl and cr because `out` may be `in` and the next block still
        // needs it for chaining.
        const uint32_t cl = LoadBE32(in + at), cr = LoadBE32(in + at + 4);
        unsigned int l = cl, r = cr;
        ecb.decryptBlock(l, r);
        StoreBE32(out + at, l ^ chainL);
        StoreBE32(out + at + 4, r ^ chainR);
        chainL = cl;
        chainR = cr;
    }
}

static void CryptBlowfish(bool encrypt, unsigned char* buf, int buf_len, const unsigned char* key, int key_len,
                          const unsigned char* iv, unsigned char tail) {
    ASSERT_hv(buf_len >= 0);
    // The length is rounded down to whole 8-byte blocks: 21 bytes give 16 for the cipher and 5 for
    // the tail.
    const int whole = buf_len & ~7;
    if (whole >= 8) {
        // Key bytes after the 56th, Blowfish's 448-bit limit, are ignored.
        BlowfishCBC bf(key, key_len > 56 ? 56 : key_len, iv);
        if (encrypt) bf.encrypt(buf, buf, whole);
        else bf.decrypt(buf, buf, whole);
    }
    // The bytes after the last whole block are XORed with the single byte `tail`. XOR undoes
    // itself, so this step is the same in both directions, and the buffer keeps its length.
    for (int i = whole; i < buf_len; ++i) buf[i] ^= tail;
}

void EncryptBlowfish_hv(unsigned char* buf, int buf_len, const unsigned char* key, int key_len,
                        const unsigned char* iv, unsigned char tail) {
    CryptBlowfish(true, buf, buf_len, key, key_len, iv, tail);
}

void DecryptBlowfish_hv(unsigned char* buf, int buf_len, const unsigned char* key, int key_len,
                        const unsigned char* iv, unsigned char tail) {
    CryptBlowfish(false, buf, buf_len, key, key_len, iv, tail);
}

// ---- ChaCha and Salsa20 ------------------------------------------------------------

namespace {
// Four add, XOR and rotate steps, each using the result of the one before; every word is changed
// twice. Only additions, XORs and fixed rotations occur, so no table is read.
inline void QuarterChacha(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
    a += b; d ^= a; d = Rotl32(d, 16);
    c += d; b ^= c; b = Rotl32(b, 12);
    a += b; d ^= a; d = Rotl32(d, 8);
    c += d; b ^= c; b = Rotl32(b, 7);
}
}  // namespace

void HashChacha(unsigned char* out, const unsigned int* in, int rounds) {
    uint32_t x[16], orig[16];
    for (int i = 0; i < 16; ++i) x[i] = orig[i] = in[i];
    // Each pass is two rounds, one over the columns of the 4 by 4 state and one over its
    // diagonals, so 20 rounds are ten passes. An odd count is rounded up to the next even one.
    for (int r = 0; r < rounds; r += 2) {
        QuarterChacha(x[0], x[4], x[8], x[12]);
        QuarterChacha(x[1], x[5], x[9], x[13]);
        QuarterChacha(x[2], x[6], x[10], x[14]);
        QuarterChacha(x[3], x[7], x[11], x[15]);
        QuarterChacha(x[0], x[5], x[10], x[15]);
        QuarterChacha(x[1], x[6], x[11], x[12]);
        QuarterChacha(x[2], x[7], x[8], x[13]);
        QuarterChacha(x[3], x[4], x[9], x[14]);
    }
    // Adding the input words back makes the result impossible to invert simply by running the
    // rounds backwards. The words are written least significant byte first.
    for (int i = 0; i < 16; ++i) StoreLE32(out + 4 * i, x[i] + orig[i]);
    WipeErase(x, sizeof x);
    WipeErase(orig, sizeof orig);
}

void HashSalsa(unsigned char* out, unsigned int* in, int rounds) {
    uint32_t x[16], orig[16];
    for (int i = 0; i < 16; ++i) x[i] = orig[i] = in[i];
    // Salsa20's quarter step differs from ChaCha's: each word is XORed with a rotated sum of two
    // others, by 7, 9, 13 and 18 bits in turn.
    auto q = [](uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
        b ^= Rotl32(a + d, 7);
        c ^= Rotl32(b + a, 9);
        d ^= Rotl32(c + b, 13);
        a ^= Rotl32(d + c, 18);
    };
    for (int r = 0; r < rounds; r += 2) {
        q(x[0], x[4], x[8], x[12]);
        q(x[5], x[9], x[13], x[1]);
        q(x[10], x[14], x[2], x[6]);
        q(x[15], x[3], x[7], x[11]);
        // The second half of a pass works along the rows, each starting from its diagonal word,
        // after the first half has worked down the columns.
        q(x[0], x[1], x[2], x[3]);
        q(x[5], x[6], x[7], x[4]);
        q(x[10], x[11], x[8], x[9]);
        q(x[15], x[12], x[13], x[14]);
    }
    for (int i = 0; i < 16; ++i) StoreLE32(out + 4 * i, x[i] + orig[i]);
    WipeErase(x, sizeof x);
    WipeErase(orig, sizeof orig);
}

CipherChacha::~CipherChacha() {
    WipeErase(state, sizeof state);
}

void CipherChacha::setKey(const unsigned char* key, int keysize) {
    ASSERT_hv(keysize == 128 || keysize == 256);
    // The state's first four words are a fixed text naming the key size, which keeps the two key
    // sizes apart even when the key words are the same.
    const char* constants = keysize == 256 ? "expand 32-byte k" : "expand 16-byte k";
    for (int i = 0; i < 4; ++i) state[i] = LoadLE32((const unsigned char*)constants + 4 * i);
    for (int i = 0; i < 4; ++i) state[4 + i] = LoadLE32(key + 4 * i);
    // A 128-bit key fills both halves of the key area, while a 256-bit key supplies its second 16
    // bytes. Words 12 to 15 are left alone, so setIV must follow before the first crypt.
    const unsigned char* second = keysize == 256 ? key + 16 : key;
    for (int i = 0; i < 4; ++i) state[8 + i] = LoadLE32(second + 4 * i);
}

void CipherChacha::setIV(const unsigned char* iv) {
    // Words 12 and 13 form a 64-bit block counter that starts again at zero, and the 8-byte IV
    // takes the last two words.
    state[12] = state[13] = 0;
    state[14] = LoadLE32(iv);
    state[15] = LoadLE32(iv + 4);
}

void CipherChacha::crypt(unsigned char* out, const unsigned char* in, int len, int rounds) {
    ASSERT_hv(len >= 0);
    unsigned char block[64];
    for (int at = 0; at < len; at += 64) {
        HashChacha(block, state, rounds);
        // The low word carries into the high one when it wraps, so the counter runs on over 2^64
        // blocks.
        if (++state[12] == 0) ++state[13];
        // The unused end of a last short block is dropped: 100 bytes take two blocks and the next
        // call starts with the third. Data split over several calls must therefore be cut at
        // multiples of 64 to give the same result as one call.
        const int m = len - at < 64 ? len - at : 64;
        for (int k = 0; k < m; ++k) out[at + k] = (unsigned char)(in[at + k] ^ block[k]);
    }
    WipeErase(block, sizeof block);
}

void EncryptChacha(unsigned char* out, const unsigned char* in, int len, const unsigned char* key, int keysize,
                   const unsigned char* iv, int rounds) {
    CipherChacha c;
    c.setKey(key, keysize);
    c.setIV(iv);
    // The keystream is only XORed in, so the same call with the same key, IV and round count also
    // decrypts.
    c.crypt(out, in, len, rounds);
}
