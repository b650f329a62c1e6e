// The block ciphers, their modes and the stream ciphers: published vectors,
// and OpenSSL as the reference on seeded random keys, lengths and splits.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <gtest/gtest.h>

#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <cstring>

#include "crypto/aesni.h"
#include "crypto/ciphers.h"
#include "crypto/crypto_oracle.h"
#include "crypto/cryptosettings.h"
#include "support/library_fixture.h"

namespace {

// ---- OpenSSL references -------------------------------------------------------

const EVP_CIPHER* AesCipher(const char* mode, size_t keyLen) {
    // Only 16 and 24 are tested for, so a key of another length gets the 256-bit cipher, and a
    // mode name that matches no line below gets GCM.
    const bool k16 = keyLen == 16, k24 = keyLen == 24;
    if (!strcmp(mode, "ecb")) return k16 ? EVP_aes_128_ecb() : k24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    if (!strcmp(mode, "cbc")) return k16 ? EVP_aes_128_cbc() : k24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    if (!strcmp(mode, "cfb")) return k16 ? EVP_aes_128_cfb128() : k24 ? EVP_aes_192_cfb128() : EVP_aes_256_cfb128();
    if (!strcmp(mode, "ctr")) return k16 ? EVP_aes_128_ctr() : k24 ? EVP_aes_192_ctr() : EVP_aes_256_ctr();
    return k16 ? EVP_aes_128_gcm() : k24 ? EVP_aes_192_gcm() : EVP_aes_256_gcm();
}

// Runs a whole message through OpenSSL in one go. The cipher is chosen from the key's length in
// bytes. With padding off, ecb and cbc need an input of whole 16-byte blocks, while cfb and ctr
// take any length.
Bytes OsslCrypt(const char* mode, bool enc, const Bytes& key, const Bytes& iv, const Bytes& in) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // ECB has no IV, so its callers pass an empty one, which goes in as null.
    EVP_CipherInit_ex(ctx, AesCipher(mode, key.size()), nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                      enc ? 1 : 0);
    // With padding on, OpenSSL would add a 17th to 32nd byte to a 16-byte ECB or CBC message, and
    // the result could no longer equal the library's output, which is as long as its input.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(in.size() + 16);
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), (int)in.size());
    EVP_CipherFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    // The buffer was made 16 bytes larger than the input, so it is cut to what the two calls
    // report. Callers compare whole vectors, length included.
    out.resize((size_t)(n + m));
    return out;
}

// GCM through OpenSSL: the ciphertext followed by the 16-byte tag.
Bytes OsslGcm(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& in) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The cipher is chosen first, without key or nonce, because the nonce's length has to be set
    // before the nonce itself is read. Passing both here would make OpenSSL take its default of 12
    // bytes, whatever iv holds.
    EVP_EncryptInit_ex(ctx, AesCipher("gcm", key.size()), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, (int)iv.size(), nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data());
    int n = 0;
    // A null output marks these bytes as authenticated only. They have to go in before any
    // plaintext. The count left in n is overwritten by the data update below, so it does not shift
    // the place where the final call writes.
    if (!aad.empty()) EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), (int)aad.size());
    Bytes out(in.size() + 16);
    EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), (int)in.size());
    int m = 0;
    EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
    // The tag exists only after the final call. GCM's ciphertext is as long as its plaintext, so
    // the tag starts at in.size() and fills the 16 bytes reserved for it.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + in.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

class CipherTest : public StartedLibraryTest {};

// ---- AES --------------------------------------------------------------------------

TEST_F(CipherTest, AesBlockVectorsBothWaysInPlace) {
    const Bytes pt = Hex("00112233445566778899aabbccddeeff");
    struct Case {
        const char* key;
        const char* ct;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case& c : cases) {
        const Bytes key = Hex(c.key);
        CipherRij enc, dec;
        // The direction is fixed when the key is set, so each way needs its own object. Key
        // lengths are given in bits here: 32 bytes become 256.
        enc.setKey(ENCRYPT_DIR, key.data(), (int)key.size() * 8);
        dec.setKey(DECRYPT_DIR, key.data(), (int)key.size() * 8);
        // One buffer is source and destination for both calls, so a cipher that wrote output
        // before it had read its whole input block would fail here.
        Bytes block = pt;
        enc.cryptBlock(block.data(), block.data());
        EXPECT_EQ(ToHex(block), c.ct) << c.key;
        dec.cryptBlock(block.data(), block.data());
        EXPECT_EQ(block, pt) << c.key;
    }
}

// The four blocks of the modes' published examples, for 128 and 256-bit keys.
TEST_F(CipherTest, ModeVectors) {
    const Bytes pt = Hex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
                         "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");
    const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
    const Bytes ctr = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    struct Case {
        const char* key;
        const char *ecb, *cbc, *cfb, *ctr;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7",
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6",
         "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b",
         "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407bdf10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471",
         "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c52b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
    };
    for (const Case& c : cases) {
        const Bytes key = Hex(c.key);
        const int bits = (int)key.size() * 8;
        CipherRij enc, dec;
        enc.setKey(ENCRYPT_DIR, key.data(), bits);
        dec.setKey(DECRYPT_DIR, key.data(), bits);
        Bytes out(64), back(64);
        for (int b = 0; b < 4; ++b) enc.cryptBlock(out.data() + 16 * b, pt.data() + 16 * b);
        EXPECT_EQ(ToHex(out), c.ecb);
        // The mode calls advance the IV they are given so that a later call can chain on, so each
        // run starts from a fresh copy of iv.
        Bytes v = iv;
        enc.cryptCBC(ENCRYPT_DIR, out.data(), pt.data(), 64, v.data());
        EXPECT_EQ(ToHex(out), c.cbc);
        v = iv;
        dec.cryptCBC(DECRYPT_DIR, back.data(), out.data(), 64, v.data());
        EXPECT_EQ(back, pt);
        v = iv;
        int pos = 0;
        // v and pos together are the running state of CFB: the feedback block and the place
        // reached in it. A new message needs both reset, which is why pos goes back to 0 whenever
        // v is reloaded.
        enc.cryptCFB(ENCRYPT_DIR, out.data(), pt.data(), 64, v.data(), pos);
        EXPECT_EQ(ToHex(out), c.cfb);
        v = iv;
        pos = 0;
        // CFB runs the block cipher forwards in both directions, so decryption uses the object
        // keyed for encryption. The direction argument only tells which side is the ciphertext
        // that feeds the next block. The object dec would give wrong bytes here.
        enc.cryptCFB(DECRYPT_DIR, back.data(), out.data(), 64, v.data(), pos);
        EXPECT_EQ(back, pt);
        // Counter mode in one call and in chunks of 1, 15 and 17 bytes.
        Bytes counter = ctr, stream(16);
        pos = 0;
        enc.cryptCTR(out.data(), pt.data(), 64, counter.data(), stream.data(), pos);
        EXPECT_EQ(ToHex(out), c.ctr);
        // Chunks of 15 and 17 drift across the block edges: 15 gives 15, 15, 15, 15 and 4 bytes,
        // 17 gives 17, 17, 17 and 13. Unused keystream therefore has to survive in stream between
        // calls, with pos marking where to go on.
        for (int chunk : {1, 15, 17}) {
            counter = ctr;
            // stream is not cleared and still holds keystream from the run before. A pos of 0 must
            // make the cipher produce a new block instead of using those bytes.
            pos = 0;
            Bytes split(64);
            for (int at = 0; at < 64; at += chunk)
                enc.cryptCTR(split.data() + at, pt.data() + at, std::min(chunk, 64 - at), counter.data(),
                             stream.data(), pos);
            EXPECT_EQ(split, out) << "chunks of " << chunk;
        }
        Bytes once(64);
        // The one-shot call takes the key's length in bytes, where setKey takes bits. It gets the
        // starting counter as const data, so ctr itself is not advanced.
        EncryptDecryptAes(once.data(), pt.data(), 64, key.data(), (int)key.size(), ctr.data(), 16);
        EXPECT_EQ(once, out);
    }
}

// The 128-bit counter must carry through all 16 bytes: the first block is made from FF..FF, the
// second from 00..00, and 00..01 is left for the next one. GCM's counter differs, as it steps in
// its last 32 bits only.
TEST_F(CipherTest, CounterOfAllOnesWraps) {
    const Bytes key(16, 0x42);
    CipherRij enc;
    enc.setKey(ENCRYPT_DIR, key.data(), 128);
    Bytes counter(16, 0xFF), stream(16);
    int pos = 0;
    // Encrypting zeros yields the bare keystream, so the second half of out can be compared
    // directly with one encrypted counter block.
    Bytes zeros(32, 0), out(32);
    enc.cryptCTR(out.data(), zeros.data(), 32, counter.data(), stream.data(), pos);
    Bytes second(16, 0);
    enc.cryptBlock(second.data(), second.data());   // the wrapped counter, all zero
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), second);
    // The counter is left pointing at the next unused block, two steps on from FF..FF, and not at
    // the last one used.
    EXPECT_EQ(counter, Bytes(Hex("00000000000000000000000000000001")));
}

// Every mode against OpenSSL on seeded random keys, IVs, lengths and splits.
TEST_F(CipherTest, ModesAgreeWithReference) {
    // A fixed seed makes each run draw the same data, so a failing round can be repeated. Adding
    // or moving a draw from gen changes everything drawn after it.
    std::mt19937 gen(20261215);
    for (int round = 0; round < 60; ++round) {
        // Rounds cycle through keys of 16, 24 and 32 bytes, 20 rounds of each.
        const size_t keyLen = 16 + 8 * (round % 3);
        const Bytes key = RandomBytes(gen, keyLen), iv = RandomBytes(gen, 16);
        const size_t blocks = 1 + gen() % 20;
        const Bytes pt = RandomBytes(gen, 16 * blocks);
        // A length from 1 to the whole plaintext. It may happen to be a multiple of 16, so both
        // partial and full last blocks come up.
        const size_t odd = gen() % (16 * blocks) + 1;
        const Bytes ptOdd(pt.begin(), pt.begin() + (long)odd);
        const int bits = (int)keyLen * 8;
        CipherRij enc, dec;
        enc.setKey(ENCRYPT_DIR, key.data(), bits);
        dec.setKey(DECRYPT_DIR, key.data(), bits);

        Bytes out(pt.size()), v = iv;
        for (size_t b = 0; b < blocks; ++b) enc.cryptBlock(out.data() + 16 * b, pt.data() + 16 * b);
        EXPECT_EQ(out, OsslCrypt("ecb", true, key, {}, pt));
        // Decrypts each block onto itself, so this also covers the in-place case for random keys.
        for (size_t b = 0; b < blocks; ++b) dec.cryptBlock(out.data() + 16 * b, out.data() + 16 * b);
        EXPECT_EQ(out, pt);

        // CBC in two calls that chain.
        const int first = 16 * (int)(gen() % (blocks + 1));
        // The cut lies on a block edge, from 0 up to the full length, so either call may get no
        // bytes at all. With 3 blocks, first is 0, 16, 32 or 48. An empty call has to leave v as
        // it was.
        enc.cryptCBC(ENCRYPT_DIR, out.data(), pt.data(), first, v.data());
        enc.cryptCBC(ENCRYPT_DIR, out.data() + first, pt.data() + first, (int)pt.size() - first, v.data());
        EXPECT_EQ(out, OsslCrypt("cbc", true, key, iv, pt));
        // The two calls above moved v on to the last ciphertext block, so decryption needs the
        // original IV again.
        v = iv;
        Bytes back(pt.size());
        EncryptDecryptAesCbc(false, back.data(), out.data(), (int)out.size(), key.data(), (int)keyLen, v.data());
        EXPECT_EQ(back, pt);

        // CFB and CTR on an odd length, split at a random place.
        const int cut = (int)(gen() % (odd + 1));
        Bytes o(odd);
        v = iv;
        int pos = 0;
        // Both v and pos pass from this call to the next without a reset. With cut 21, the second
        // call has to go on at byte 5 of the second block, not at the start of a new one.
        enc.cryptCFB(ENCRYPT_DIR, o.data(), ptOdd.data(), cut, v.data(), pos);
        enc.cryptCFB(ENCRYPT_DIR, o.data() + cut, ptOdd.data() + cut, (int)odd - cut, v.data(), pos);
        EXPECT_EQ(o, OsslCrypt("cfb", true, key, iv, ptOdd));
        Bytes counter = iv, stream(16);
        pos = 0;
        // For CTR the unused keystream has to be carried as well, so stream joins counter and pos
        // as state that both calls share.
        enc.cryptCTR(o.data(), ptOdd.data(), cut, counter.data(), stream.data(), pos);
        enc.cryptCTR(o.data() + cut, ptOdd.data() + cut, (int)odd - cut, counter.data(), stream.data(), pos);
        EXPECT_EQ(o, OsslCrypt("ctr", true, key, iv, ptOdd));
    }
}

// ---- GCM ------------------------------------------------------------------------

TEST_F(CipherTest, GcmVectors) {
    // These strings are hex, so every count of characters is twice the count of bytes: Z16 is 32
    // digits, and K1 with its own first 16 digits is a 24-byte key.
    const std::string K1 = "feffe9928665731c6d6a8f9467308308";
    const std::string P = "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                          "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
    // 120 digits are 60 bytes, three whole blocks and one of 12 bytes, so the cases using it
    // exercise a partial last block.
    const std::string P60 = P.substr(0, 120);
    const std::string A = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
    const std::string IV12 = "cafebabefacedbaddecaf888", IV8 = "cafebabefacedbad";
    const std::string IV60 = "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728"
                             "c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b";
    const std::string Z16(32, '0'), Z24(48, '0'), Z32(64, '0'), Z12(24, '0');
    struct Case {
        int number;
        std::string key, iv, aad, pt, ct, tag;
    } cases[] = {
        {1, Z16, Z12, "", "", "", "58e2fccefa7e3061367f1d57a4e7455a"},
        {2, Z16, Z12, "", Z16, "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
        {3, K1, IV12, "", P,
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985",
         "4d5c2af327cd64a62cf35abd2ba6fab4"},
        {4, K1, IV12, A, P60,
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091",
         "5bc94fbc3221a5db94fae95ae7121a47"},
        {5, K1, IV8, A, P60,
         "61353b4c2806934a777ff51fa22a4755699b2a714fcdc6f83766e5f97b6c742373806900e49f24b22b097544d4896b424989b5e1ebac0f07c23f4598",
         "3612d2e79e3b0785561be14aaca2fccb"},
        {6, K1, IV60, A, P60,
         "8ce24998625615b603a033aca13fb894be9112a5c3a211a8ba262a3cca7e2ca701e4a9a4fba43c90ccdcb281d48c7c6fd62875d2aca417034c34aee5",
         "619cc5aefffe0bfa462af43c1699d050"},
        {7, Z24, Z12, "", "", "", "cd33b28ac773f74ba00ed1f312572435"},
        {8, Z24, Z12, "", Z16, "98e7247c07f0fe411c267e4384b0f600", "2ff58d80033927ab8ef4d4587514f0fb"},
        {9, K1 + K1.substr(0, 16), IV12, "", P,
         "3980ca0b3c00e841eb06fac4872a2757859e1ceaa6efd984628593b40ca1e19c7d773d00c144c525ac619d18c84a3f4718e2448b2fe324d9ccda2710acade256",
         "9924a7c8587336bfb118024db8674a14"},
        {10, K1 + K1.substr(0, 16), IV12, A, P60,
         "3980ca0b3c00e841eb06fac4872a2757859e1ceaa6efd984628593b40ca1e19c7d773d00c144c525ac619d18c84a3f4718e2448b2fe324d9ccda2710",
         "2519498e80f1478f37ba55bd6d27618c"},
        {11, K1 + K1.substr(0, 16), IV8, A, P60,
         "0f10f599ae14a154ed24b36e25324db8c566632ef2bbb34f8347280fc4507057fddc29df9a471f75c66541d4d4dad1c9e93a19a58e8b473fa0f062f7",
         "65dcc57fcf623a24094fcca40d3533f8"},
        {12, K1 + K1.substr(0, 16), IV60, A, P60,
         "d27e88681ce3243c4830165a8fdcf9ff1de9a1d8e6b447ef6ef7b79828666e4581e79012af34ddd9e2f037589b292db3e67c036745fa22e7e9b7373b",
         "dcf566ff291c25bbb8568fc3d376a6d9"},
        {13, Z32, Z12, "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {14, Z32, Z12, "", Z16, "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        {15, K1 + K1, IV12, "", P,
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
         "b094dac5d93471bdec1a502270e3cc6c"},
        {16, K1 + K1, IV12, A, P60,
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
         "76fc6ece0f4e1768cddf8853bb2d551b"},
        {17, K1 + K1, IV8, A, P60,
         "c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0feb582d33934a4f0954cc2363bc73f7862ac430e64abe499f47c9b1f",
         "3a337dbf46a792c45e454913fe2ea8f2"},
        {18, K1 + K1, IV60, A, P60,
         "5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf40fc0c3b780f244452da3ebf1c5d82cdea2418997200ef82e44ae7e3f",
         "a44a8266ee1c8eb0c8b5d4cf5ae9f19a"},
    };
    for (const Case& c : cases) {
        const Bytes key = Hex(c.key), iv = Hex(c.iv), aad = Hex(c.aad), pt = Hex(c.pt);
        // The spare byte keeps data() pointing at real storage when the plaintext is empty. The
        // comparisons therefore look at the first pt.size() bytes and not at the whole vector.
        Bytes ct(pt.size() + 1), tag(16);
        EncryptAndMakeTag(ct.data(), pt.data(), (int)pt.size(), key.data(), (int)key.size(), iv.data(),
                          (int)iv.size(), aad.data(), (int)aad.size(), tag.data(), 16);
        EXPECT_EQ(ToHex(ct.data(), pt.size()), c.ct) << "case " << c.number;
        EXPECT_EQ(ToHex(tag), c.tag) << "case " << c.number;
        Bytes back(pt.size() + 1);
        EXPECT_TRUE(DecryptAndAuthenticate(back.data(), ct.data(), (int)pt.size(), key.data(), (int)key.size(),
                                           iv.data(), (int)iv.size(), aad.data(), (int)aad.size(), tag.data(), 16));
        EXPECT_EQ(Bytes(back.begin(), back.begin() + (long)pt.size()), pt) << "case " << c.number;
        // Cases 1, 7 and 13 have no plaintext, so there would be no output whose clearing could be
        // tested.
        if (pt.empty()) continue;
        // One flipped tag bit: refused, and the output is all zeros.
        tag[(size_t)c.number % 16] ^= (unsigned char)(1u << (c.number % 8));
        // The case number picks the flipped bit, so different cases touch different parts of the
        // tag: case 10 flips bit 2 of byte 10, and case 18 flips bit 2 of byte 2.
        EXPECT_FALSE(DecryptAndAuthenticate(back.data(), ct.data(), (int)pt.size(), key.data(), (int)key.size(),
                                            iv.data(), (int)iv.size(), aad.data(), (int)aad.size(), tag.data(), 16));
        // back still held the right plaintext from the successful call above, so zeros here show
        // that the refused call really overwrote the buffer and did not merely leave it alone.
        EXPECT_EQ(Bytes(back.begin(), back.begin() + (long)pt.size()), Bytes(pt.size(), 0)) << "case " << c.number;
    }
}

TEST_F(CipherTest, GcmAgreesWithReferenceInPieces) {
    std::mt19937 gen(46);
    for (int round = 0; round < 60; ++round) {
        const Bytes key = RandomBytes(gen, 16 + 8 * (round % 3));
        // Every fourth round draws a nonce of 1 to 70 bytes, which GCM has to hash into its
        // starting counter. The other rounds use 12 bytes, which form the counter block directly.
        const Bytes iv = RandomBytes(gen, round % 4 == 0 ? 1 + gen() % 70 : 12);
        const Bytes aad = RandomBytes(gen, gen() % 50);
        const Bytes pt = RandomBytes(gen, gen() % 300);
        const Bytes expect = OsslGcm(key, iv, aad, pt);
        CipherGCM g;
        g.setKey(key.data(), (int)key.size() * 8);
        g.start(ENCRYPT_DIR, iv.data(), (int)iv.size(), aad.data(), (int)aad.size());
        Bytes out(pt.size() + 16);
        // Pieces of whole blocks, the last of any length.
        const int first = 16 * (int)(gen() % (pt.size() / 16 + 1));
        // Only the last piece may end inside a block, so the cut is a multiple of 16. With 100
        // bytes of plaintext it is one of 0, 16 and so on up to 96. Either piece may be empty.
        g.update(out.data(), pt.data(), first);
        g.update(out.data() + first, pt.data() + first, (int)pt.size() - first);
        // The tag goes right behind the ciphertext, the same layout that OsslGcm returns, so one
        // comparison covers both.
        g.makeTag(out.data() + pt.size(), 16);
        EXPECT_EQ(out, expect) << "round " << round;
        // The counter-mode shortcut gives GCM's ciphertext for a 12-byte nonce.
        if (iv.size() == 12) {
            // With a 12-byte nonce GCM keeps counter value 1 for masking the tag and encrypts data
            // from 2 on, so the shortcut has to start there too. The test is on the length, not
            // the round, since a random nonce can also come out at 12 bytes.
            Bytes ctr(pt.size());
            EncryptDecryptAes2(ctr.data(), pt.data(), (int)pt.size(), key.data(), (int)key.size(), iv.data());
            EXPECT_EQ(ctr, Bytes(expect.begin(), expect.begin() + (long)pt.size()));
        }
    }
}

// GCM's field, written out here as an oracle independent of the cipher's
// tables and instructions: 128-bit elements in the bit order of GCM's
// blocks (the first bit of byte 0 is the coefficient of x^0).
struct Gf128 {
    // The top bit of hi is the coefficient of x^0 and the lowest bit of lo that of x^127.
    // Multiplying by x is therefore a shift to the right.
    uint64_t hi = 0, lo = 0;
};
// Reads 16 bytes, most significant first, so that the first bit of byte 0 lands in the top bit of
// hi. The caller must supply all 16.
Gf128 GfLoad(const unsigned char* p) {
    Gf128 a;
    for (int i = 0; i < 8; ++i) a.hi = (a.hi << 8) | p[i];
    for (int i = 8; i < 16; ++i) a.lo = (a.lo << 8) | p[i];
    return a;
}
// Addition in this field is XOR, and so is subtraction, which the solving of the nonce further
// down relies on.
Gf128 GfXor(Gf128 a, Gf128 b) { return {a.hi ^ b.hi, a.lo ^ b.lo}; }
// Shift-and-add multiplication: at step i, v holds y times x^i, and it is added to z when x has
// the coefficient of x^i. With x equal to one (only the top bit of hi set), just step 0 adds, and
// the result is y.
Gf128 GfMul(Gf128 x, Gf128 y) {
    Gf128 z, v = y;
    for (int i = 0; i < 128; ++i) {
        const uint64_t bit = i < 64 ? (x.hi >> (63 - i)) & 1 : (x.lo >> (127 - i)) & 1;
        if (bit) z = GfXor(z, v);
        // The bit about to be shifted out is the coefficient of x^127, which becomes x^128. It has
        // to be read before the shift, and lo has to take over the low bit of hi before hi moves.
        const bool carry = v.lo & 1;
        v.lo = (v.lo >> 1) | (v.hi << 63);
        v.hi >>= 1;
        // x^128 reduces to x^7 + x^2 + x + 1. In this bit order those four terms are the bits of
        // the leading byte 0xE1, 11100001.
        if (carry) v.hi ^= 0xE100000000000000ULL;
    }
    return z;
}
// a^(2^128 - 2), the inverse of a nonzero a.
Gf128 GfInverse(Gf128 a) {
    Gf128 r{0x8000000000000000ULL, 0};   // one
    // The exponent 2^128 - 2 is 127 one bits followed by a zero. Square-and-multiply from the top
    // gives the powers 1, 3, 7 and so on to 2^127 - 1, and the last step, bit 0, only squares. An
    // input of zero would yield zero, which is no inverse.
    for (int bit = 127; bit >= 0; --bit) {
        r = GfMul(r, r);
        if (bit > 0) r = GfMul(r, a);
    }
    return r;
}
// GHASH of a nonce that is not 12 bytes: the counter block it starts from.
Gf128 GhashNonce(Gf128 h, const Bytes& iv) {
    Bytes padded = iv;
    // Pads the nonce with zeros to whole blocks and adds one more block for its length. For 60
    // bytes that is 75 / 16 * 16 + 16 = 80 bytes, or five blocks.
    padded.resize((iv.size() + 15) / 16 * 16 + 16, 0);
    const uint64_t bits = (uint64_t)iv.size() * 8;
    // The length in bits fills the last 8 bytes, most significant first. 60 bytes are 480 bits,
    // 0x01E0, so the padded nonce ends in 01 E0.
    for (int i = 0; i < 8; ++i) padded[padded.size() - 1 - (size_t)i] = (unsigned char)(bits >> (8 * i));
    Gf128 y;
    // Each block is added and the sum multiplied by h, so with five blocks the first one is
    // multiplied by h five times and the length block once.
    for (size_t at = 0; at < padded.size(); at += 16) y = GfMul(GfXor(y, GfLoad(&padded[at])), h);
    return y;
}

// The counter of GCM steps in its last 32 bits only: with a 60-byte nonce
// made (by solving GHASH, which is linear in the nonce's blocks) to start
// the counter at ...FFFFFFFF, the very first block's counter wraps to
// ...00000000 and leaves the first 96 bits alone.  Tables and instructions
// both give OpenSSL's ciphertext and tag, and decrypt it again.
TEST_F(CipherTest, GcmCounterWrapsInItsLast32Bits) {
    // The setting is shared by the whole program, so it is put back in a destructor. That also
    // runs when an ASSERT below returns early, and later tests do not inherit the value of the
    // last pass.
    struct Restore {
        bool saved = CryptoSettings().processorInstructions;
        ~Restore() { CryptoSettings().processorInstructions = saved; }
    } restore;
    std::mt19937 gen(3217);
    for (int round = 0; round < 6; ++round) {
        const size_t keyLen = 16 + 8 * (round % 3);
        const Bytes key = RandomBytes(gen, keyLen);
        // GCM's hash key H is the encryption of an all-zero block. The temporary vector lives
        // until the end of the statement, so reading through data() here is valid.
        const Gf128 h = GfLoad(OsslCrypt("ecb", true, key, {}, Bytes(16, 0)).data());
        Bytes iv = RandomBytes(gen, 60);
        // The start wanted: 96 random bits, then all ones (or all ones but
        // the last bit, which wraps at the second block).
        Bytes want = RandomBytes(gen, 16);
        // The start value itself masks the tag, and data begins one step later. From FFFFFFFF the
        // first data block uses 00000000. From FFFFFFFE it uses FFFFFFFF, and the second uses
        // 00000000.
        for (int i = 12; i < 16; ++i) want[(size_t)i] = 0xFF;
        if (round % 2) want[15] = 0xFE;
        // The nonce's first block X1 enters GHASH times H^5 (4 nonce blocks
        // and the length block follow it): X1 = (want - rest) / H^5.
        for (int i = 0; i < 16; ++i) iv[(size_t)i] = 0;
        // With the first block set to zero, the hash is exactly what the other nonce blocks and
        // the length block contribute. Those blocks must not change after this point, or x1 no
        // longer fits.
        const Gf128 rest = GhashNonce(h, iv);
        const Gf128 h5 = GfMul(GfMul(GfMul(h, h), GfMul(h, h)), h);
        // Solves X1 * H^5 + rest = want. The subtraction is the XOR, and the division a product
        // with the inverse, which needs H to be nonzero.
        const Gf128 x1 = GfMul(GfXor(GfLoad(want.data()), rest), GfInverse(h5));
        // Stores x1 most significant byte first, the reverse of GfLoad, so that hashing the nonce
        // reads back the same element.
        for (int i = 0; i < 8; ++i) {
            iv[(size_t)i] = (unsigned char)(x1.hi >> (56 - 8 * i));
            iv[(size_t)i + 8] = (unsigned char)(x1.lo >> (56 - 8 * i));
        }
        // Hashes the finished nonce again to prove that the arithmetic above hit the wanted
        // counter. These are ASSERTs because without that start the rest of the round would not
        // test the wrap.
        const Gf128 start = GhashNonce(h, iv);
        ASSERT_EQ(start.hi, GfLoad(want.data()).hi);
        ASSERT_EQ(start.lo, GfLoad(want.data()).lo);
        // Nine blocks and 0 to 5 bytes more, so the data runs well past the wrap, and every round
        // but the first ends in a partial block.
        const Bytes aad = RandomBytes(gen, 20), pt = RandomBytes(gen, 16 * 9 + round);
        const Bytes expect = OsslGcm(key, iv, aad, pt);
        for (int hw = 0; hw < 2; ++hw) {
            CryptoSettings().processorInstructions = hw == 1;
            Bytes out(pt.size() + 16);
            EncryptAndMakeTag(out.data(), pt.data(), (int)pt.size(), key.data(), (int)keyLen, iv.data(),
                              (int)iv.size(), aad.data(), (int)aad.size(), out.data() + pt.size(), 16);
            EXPECT_EQ(ToHex(out), ToHex(expect)) << "round " << round << " hw " << hw;
            Bytes back(pt.size());
            // Decrypts OpenSSL's message and not the one just produced, so an error shared by the
            // library's two directions cannot cancel out.
            EXPECT_TRUE(DecryptAndAuthenticate(back.data(), expect.data(), (int)pt.size(), key.data(), (int)keyLen,
                                               iv.data(), (int)iv.size(), aad.data(), (int)aad.size(),
                                               expect.data() + pt.size(), 16))
                << "round " << round << " hw " << hw;
            EXPECT_EQ(back, pt) << "round " << round << " hw " << hw;
        }
    }
}

// ---- The processor's instructions -------------------------------------------------

// AES and GHASH on the processor's instructions (where it has them) give
// what the tables give and what OpenSSL gives, on random keys, nonces, data
// and lengths: blocks both ways, two blocks at once, and whole GCM runs.
TEST_F(CipherTest, ProcessorInstructionsAgreeWithTablesAndReference) {
    struct Restore {
        bool saved = CryptoSettings().processorInstructions;
        ~Restore() { CryptoSettings().processorInstructions = saved; }
    } restore;
    std::mt19937 gen(909);
    for (int round = 0; round < 90; ++round) {
        const size_t keyLen = 16 + 8 * (round % 3);
        const Bytes key = RandomBytes(gen, keyLen);
        const Bytes iv = RandomBytes(gen, round % 5 == 0 ? 1 + gen() % 40 : 12);
        const Bytes aad = RandomBytes(gen, gen() % 70), pt = RandomBytes(gen, gen() % 700);
        // At least two blocks, because encryptTwo below reads and writes 32 bytes whatever the
        // round.
        const Bytes blocks = RandomBytes(gen, 16 * (2 + gen() % 6));
        // The references do not depend on the library's setting, so one set serves both passes.
        const Bytes gcmRef = OsslGcm(key, iv, aad, pt), ecbRef = OsslCrypt("ecb", true, key, {}, blocks);
        Bytes gcm[2];
        for (int hw = 0; hw < 2; ++hw) {
            // The setting is changed before the objects are made and keyed, since usesProcessor is
            // asked right after setKey and has to reflect it.
            CryptoSettings().processorInstructions = hw == 1;
            CipherRij enc, dec;
            enc.setKey(ENCRYPT_DIR, key.data(), (int)keyLen * 8);
            dec.setKey(DECRYPT_DIR, key.data(), (int)keyLen * 8);
            // On a processor without AES instructions both passes are expected to report false, so
            // the second pass then repeats the tables instead of failing.
            EXPECT_EQ(enc.usesProcessor(), hw == 1 && CpuHasAesInstructions_hv());
            EXPECT_EQ(dec.usesProcessor(), hw == 1 && CpuHasAesInstructions_hv());
            Bytes out(blocks.size()), two(blocks.size());
            for (size_t b = 0; b < blocks.size(); b += 16) enc.cryptBlock(&out[b], &blocks[b]);
            EXPECT_EQ(out, ecbRef) << round << " hw " << hw;
            // The arguments come in pairs of destination and source, one pair for each block. The
            // result must equal two separate ECB blocks.
            enc.encryptTwo(&two[0], &blocks[0], &two[16], &blocks[16]);
            EXPECT_EQ(Bytes(two.begin(), two.begin() + 32), Bytes(ecbRef.begin(), ecbRef.begin() + 32));
            for (size_t b = 0; b < out.size(); b += 16) dec.cryptBlock(&out[b], &out[b]);
            EXPECT_EQ(out, blocks) << round << " hw " << hw;
            CipherGCM g;
            g.setKey(key.data(), (int)keyLen * 8);
            // For GCM the answer depends on the carry-less multiply instructions and not on the
            // AES ones, so the two classes may differ on the same processor.
            EXPECT_EQ(g.usesProcessor(), hw == 1 && CpuHasClmulInstructions_hv());
            g.start(ENCRYPT_DIR, iv.data(), (int)iv.size(), aad.data(), (int)aad.size());
            gcm[hw].assign(pt.size() + 16, 0);
            g.update(gcm[hw].data(), pt.data(), (int)pt.size());
            g.makeTag(gcm[hw].data() + pt.size(), 16);
            Bytes back(pt.size() + 1);
            EXPECT_TRUE(DecryptAndAuthenticate(back.data(), gcm[hw].data(), (int)pt.size(), key.data(), (int)keyLen,
                                               iv.data(), (int)iv.size(), aad.data(), (int)aad.size(),
                                               gcm[hw].data() + pt.size(), 16));
            EXPECT_EQ(Bytes(back.begin(), back.begin() + (long)pt.size()), pt);
        }
        // Comparing the two passes with each other as well as with OpenSSL shows at once whether
        // they disagree or share the same error.
        EXPECT_EQ(gcm[1], gcm[0]) << round;
        EXPECT_EQ(gcm[1], gcmRef) << round;
    }
    // The skip stands at the end so that the comparisons with the tables have already run and any
    // failure in them is recorded.
    if (!CpuHasAesInstructions_hv() || !CpuHasClmulInstructions_hv())
        GTEST_SKIP() << "this processor lacks the AES or carry-less multiply instructions: only the tables ran";
}

TEST_F(CipherTest, GcmRefusesMisuse) {
    const Bytes key(32, 1), iv(12, 2);
    Bytes data(40, 3);
    CipherGCM g;
    // The library throws pointers, so the expected type needs its star; rept_hv alone would not
    // match. The calls in this test build on each other: key, then start, then update, and each
    // refusal depends on the state reached so far.
    EXPECT_THROW(g.start(ENCRYPT_DIR, iv.data(), 12, nullptr, 0), rept_hv*);   // no key
    g.setKey(key.data(), 256);
    EXPECT_THROW(g.update(data.data(), data.data(), 16), rept_hv*);            // no message started
    g.start(ENCRYPT_DIR, iv.data(), 12, nullptr, 0);
    // Five bytes are accepted as the last piece of a message. After that no further data may
    // follow, as the next block would no longer line up with the counter and the hash.
    g.update(data.data(), data.data(), 5);
    EXPECT_THROW(g.update(data.data(), data.data(), 16), rept_hv*);            // after a partial piece
    EXPECT_THROW(g.makeTag(data.data(), 3), rept_hv*);
    EXPECT_THROW(g.start(ENCRYPT_DIR, iv.data(), -1, nullptr, 0), rept_hv*);
    CipherRij aes;
    // 100 bits is no AES key size. The refused call must leave the object without a key, which is
    // why cryptBlock on the next line has to throw too.
    EXPECT_THROW(aes.setKey(ENCRYPT_DIR, key.data(), 100), rept_hv*);
    EXPECT_THROW(aes.cryptBlock(data.data(), data.data()), rept_hv*);
}

// ---- Blowfish -----------------------------------------------------------------------

TEST_F(CipherTest, BlowfishVectors) {
    struct Case {
        const char *key, *pt, *ct;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    };
    for (const Case& c : cases) {
        const Bytes key = Hex(c.key), pt = Hex(c.pt);
        BlowfishECB bf(key.data(), (int)key.size());
        // The halves are read most significant byte first: 0123456789abcdef becomes l = 0x01234567
        // and r = 0x89abcdef.
        unsigned int l = (pt[0] << 24) | (pt[1] << 16) | (pt[2] << 8) | pt[3];
        unsigned int r = (pt[4] << 24) | (pt[5] << 16) | (pt[6] << 8) | pt[7];
        const unsigned int l0 = l, r0 = r;
        bf.encryptBlock(l, r);
        char got[17];
        // The width of 8 keeps leading zeros. Without it the last case, whose ciphertext begins
        // with 0aceab0f, would print one digit short. The buffer holds 16 digits and the
        // terminating zero.
        snprintf(got, sizeof got, "%08x%08x", l, r);
        EXPECT_STREQ(got, c.ct) << c.key;
        bf.decryptBlock(l, r);
        EXPECT_EQ(l, l0);
        EXPECT_EQ(r, r0);
    }
    EXPECT_TRUE(BlowfishECB::testSelf());
}

TEST_F(CipherTest, BlowfishAgreesWithReference) {
    std::mt19937 gen(56);
    for (int round = 0; round < 40; ++round) {
        // Keys run from 1 byte to Blowfish's longest, 56 bytes.
        const Bytes key = RandomBytes(gen, 1 + gen() % 56), iv = RandomBytes(gen, 8);
        // Whole 8-byte blocks only, so no tail is left for the 0x5A argument to act on and the
        // result can equal plain CBC.
        const Bytes pt = RandomBytes(gen, 8 * (1 + gen() % 20));
        BF_KEY ref;
        BF_set_key(&ref, (int)key.size(), key.data());
        // BF_cbc_encrypt advances the IV it is given, so it works on a copy and iv stays valid for
        // the library's calls below.
        Bytes expect(pt.size()), ivRef = iv;
        BF_cbc_encrypt(pt.data(), expect.data(), (long)pt.size(), &ref, ivRef.data(), BF_ENCRYPT);
        Bytes buf = pt;
        EncryptBlowfish_hv(buf.data(), (int)buf.size(), key.data(), (int)key.size(), iv.data(), 0x5A);
        EXPECT_EQ(buf, expect) << "round " << round;
        DecryptBlowfish_hv(buf.data(), (int)buf.size(), key.data(), (int)key.size(), iv.data(), 0x5A);
        EXPECT_EQ(buf, pt);
    }
}

TEST_F(CipherTest, BlowfishTailAndLongKeys) {
    const Bytes key = Hex("00112233445566778899aabbccddeeff"), iv = Hex("0102030405060708");
    // 20 bytes are two whole blocks and a tail of 4, the part CBC cannot take.
    Bytes buf(20);
    for (int i = 0; i < 20; ++i) buf[(size_t)i] = (unsigned char)(i * 7);
    const Bytes pt = buf;
    EncryptBlowfish_hv(buf.data(), 20, key.data(), 16, iv.data(), 0xC3);
    Bytes head(pt.begin(), pt.begin() + 16);
    // The class encrypts only the 16 bytes of whole blocks, which shows that the tail has no
    // influence on what comes before it.
    BlowfishCBC cbc(key.data(), 16, iv.data());
    cbc.encrypt(head.data(), head.data(), 16);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 16), head);
    // Tail bytes are XORed with the last argument alone, without key or IV. Byte 16 is 112, or
    // 0x70, and becomes 0xB3.
    for (int i = 16; i < 20; ++i) EXPECT_EQ(buf[(size_t)i], pt[(size_t)i] ^ 0xC3);
    DecryptBlowfish_hv(buf.data(), 20, key.data(), 16, iv.data(), 0xC3);
    EXPECT_EQ(buf, pt);
    // A key of 70 bytes is its first 56.
    std::mt19937 gen(70);
    const Bytes longKey = RandomBytes(gen, 70);
    Bytes a = pt, b = pt;
    EncryptBlowfish_hv(a.data(), 20, longKey.data(), 70, iv.data(), 1);
    // The same buffer with a stated length of 56, so the two calls differ only in the 14 key bytes
    // that must be ignored.
    EncryptBlowfish_hv(b.data(), 20, longKey.data(), 56, iv.data(), 1);
    EXPECT_EQ(a, b);
    // Fewer than 8 bytes are only XORed.
    Bytes small = {1, 2, 3};
    // There is no whole block here, so key and IV play no part: 1 XOR 0xFF is 0xFE, 2 gives 0xFD
    // and 3 gives 0xFC.
    EncryptBlowfish_hv(small.data(), 3, key.data(), 16, iv.data(), 0xFF);
    EXPECT_EQ(small, Bytes({0xFE, 0xFD, 0xFC}));
}

// ---- ChaCha and Salsa20 ----------------------------------------------------------------

TEST_F(CipherTest, ChachaAndSalsaBlockVectors) {
    // The ChaCha20 block function example: key 00..1f, counter 1, nonce
    // 00000009 0000004a 00000000.
    unsigned int state[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504,
                              0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                              0x00000001, 0x09000000, 0x4a000000, 0x00000000};
    unsigned char out[64];
    // The state words are little-endian readings of the bytes, so the nonce bytes 00 00 00 09
    // appear as 0x09000000. The block function just mixes 16 words, so this example's 32-bit
    // counter and 96-bit nonce work although the stream cipher below splits those words
    // differently.
    HashChacha(out, state, 20);
    EXPECT_EQ(ToHex(out, 64), "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                              "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
    // The Salsa20/8 core example.
    const Bytes in = Hex("7e879a214f3ec9867ca940e641718f26baee555b8c61c1b50df846116dcd3b1d"
                         "ee24f319df9b3d8514121e4b5ac5aa3276021d2909c74829edebc68db8b8c25e");
    unsigned int words[16];
    // Assembles each word with its lowest byte first: 7e 87 9a 21 becomes 0x219a877e. The top byte
    // is cast to unsigned because a shift by 24 could otherwise reach the sign bit of an int.
    for (int i = 0; i < 16; ++i)
        words[i] = in[4 * i] | (in[4 * i + 1] << 8) | (in[4 * i + 2] << 16) | ((unsigned)in[4 * i + 3] << 24);
    HashSalsa(out, words, 8);
    EXPECT_EQ(ToHex(out, 64), "a41f859c6608cc993b81cacb020cef05044b2181a2fd337dfd7b1c6396682f29"
                              "b4393168e3c9e6bcfe6bc5b7a06d96bae424cc102c91745c24ad673dc7618f81");
}

TEST_F(CipherTest, ChachaStreamAgreesWithReferenceAndStartsOnBlocks) {
    std::mt19937 gen(8439);
    for (int round = 0; round < 20; ++round) {
        const Bytes key = RandomBytes(gen, 32), nonce = RandomBytes(gen, 8);
        const Bytes pt = RandomBytes(gen, 1 + gen() % 500);
        Bytes ours(pt.size());
        // The key's length is in bits, the last argument is the number of rounds, and the nonce is
        // 8 bytes. 20 rounds are needed to match OpenSSL's ChaCha20.
        EncryptChacha(ours.data(), pt.data(), (int)pt.size(), key.data(), 256, nonce.data(), 20);
        // OpenSSL's ChaCha20 takes a 16-byte IV: the 64-bit counter (here 0)
        // then the 64-bit nonce, which is this cipher's layout.
        Bytes iv(16, 0);
        std::memcpy(iv.data() + 8, nonce.data(), 8);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_chacha20(), nullptr, key.data(), iv.data());
        Bytes ref(pt.size());
        int n = 0;
        // A stream cipher holds no output back, so this single update yields the whole message and
        // no final call is needed.
        EVP_EncryptUpdate(ctx, ref.data(), &n, pt.data(), (int)pt.size());
        EVP_CIPHER_CTX_free(ctx);
        EXPECT_EQ(ours, ref) << "round " << round;
    }
    const Bytes key(32, 9), nonce(8, 4), pt(100, 0x33);
    Bytes one(100), split(100), halves(100);
    CipherChacha c;
    c.setKey(key.data(), 256);
    c.setIV(nonce.data());
    c.crypt(one.data(), pt.data(), 100, 20);
    // Setting the nonce again restarts the stream at its first block. Without it this run would go
    // on from the blocks the previous one used up and could not match.
    c.setIV(nonce.data());
    // The cut falls exactly on ChaCha's 64-byte block, so the second call begins where a single
    // call would have been.
    c.crypt(split.data(), pt.data(), 64, 20);
    c.crypt(split.data() + 64, pt.data() + 64, 36, 20);
    EXPECT_EQ(one, split);
    c.setIV(nonce.data());
    // 50 bytes use part of the first block, and its last 14 keystream bytes are dropped. The
    // second call starts at keystream byte 64 instead of 50, so the outputs agree up to byte 50
    // and differ after it. A caller that splits a message has to cut at multiples of 64.
    c.crypt(halves.data(), pt.data(), 50, 20);
    c.crypt(halves.data() + 50, pt.data() + 50, 50, 20);
    EXPECT_NE(one, halves);   // each call starts a new block
    EXPECT_EQ(Bytes(one.begin(), one.begin() + 50), Bytes(halves.begin(), halves.begin() + 50));
}

}  // namespace
