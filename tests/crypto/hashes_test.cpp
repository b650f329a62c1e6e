// Hashes, MACs and key derivation: published vectors, and OpenSSL as the
// reference on seeded random inputs.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

#include "crypto/ciphers.h"
#include "crypto/crypto_oracle.h"
#include "crypto/hashes.h"
#include "support/library_fixture.h"

namespace {

// Checks SHA-2, HMAC, PBKDF2, scrypt and BLAKE2b in two ways: against fixed expected values
// written in hexadecimal, and against OpenSSL on inputs drawn at random. Sha and OsslDigest bring
// both sides to the same shape, a byte vector of exactly the digest's length, so results compare
// directly. The generators have fixed seeds, so a failing round comes back on the next run, as
// long as the order of the draws stays the same. For scrypt, the tests hand their own core and key
// derivation to ScryptWith, so one construction is held against both the published function and
// the library's variant.
class HashTest : public StartedLibraryTest {};

// The flag chooses both the buffer size and the hash, and the two must agree: 48 bytes for
// SHA-384, 64 for SHA-512.
Bytes Sha(const Bytes& data, bool is384) {
    Bytes out(is384 ? 48 : 64);
    HashCryptoFull(out.data(), data.data(), (int)data.size(), is384);
    return out;
}

Bytes OsslDigest(const EVP_MD* md, const Bytes& data) {
    // The buffer has room for the longest digest OpenSSL knows; the resize then cuts it to the n
    // bytes really written, without which comparisons with Sha would fail on length.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr);
    out.resize(n);
    return out;
}

TEST_F(HashTest, ShaVectors) {
    const std::string m112 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
                             "klmnopqrlmnopqrsmnopqrstnopqrstu";
    // The length matters: SHA-512 padding adds at least 17 bytes (one marker, 16 for the length),
    // and 112 + 17 = 129 no longer fits one 128-byte block.
    ASSERT_EQ(m112.size(), 112u);
    struct Case {
        std::string msg;
        const char *sha512, *sha384;
    } cases[] = {
        {"",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e",
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
        {"abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {m112,
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909",
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToHex(Sha(Str(c.msg), false)), c.sha512) << c.msg.size();
        EXPECT_EQ(ToHex(Sha(Str(c.msg), true)), c.sha384) << c.msg.size();
    }
    // Padding across a block boundary: 111, 112, 127, 128 and 129 bytes.
    for (size_t n : {111u, 112u, 127u, 128u, 129u, 239u, 240u, 256u}) {
        // 111 + 17 = 128 just fills one block and 112 needs a second; 239 + 17 = 256 fills two and
        // 240 needs a third. The fill letter varies with the length, for example 111 % 26 = 7
        // gives 'h'.
        const Bytes m(n, (unsigned char)('a' + n % 26));
        EXPECT_EQ(Sha(m, false), OsslDigest(EVP_sha512(), m)) << n;
        EXPECT_EQ(Sha(m, true), OsslDigest(EVP_sha384(), m)) << n;
    }
}

TEST_F(HashTest, ShaAgreesWithReferenceInPieces) {
    std::mt19937 gen(180);
    for (int round = 0; round < 40; ++round) {
        const Bytes m = RandomBytes(gen, gen() % 1000);
        // Odd rounds take SHA-384, even rounds SHA-512.
        const bool is384 = round & 1;
        CryptoHasherSha512 h(is384);
        size_t at = 0;
        while (at < m.size()) {
            // Pieces run from 0 to 199 bytes, so updates can be empty, stay inside a 128-byte
            // block or cross its end. An empty piece leaves the position alone and the loop simply
            // draws again.
            const size_t piece = std::min<size_t>(m.size() - at, gen() % 200);
            h.update(m.data() + at, (int)piece);
            at += piece;
        }
        // The buffer has room for the longer digest in both modes; the resize afterwards drops the
        // tail that SHA-384 does not use.
        Bytes out(64);
        h.finish(out.data());
        out.resize(is384 ? 48 : 64);
        EXPECT_EQ(out, OsslDigest(is384 ? EVP_sha384() : EVP_sha512(), m)) << round;
        EXPECT_THROW(h.update(m.data(), 1), rept_hv*);   // finished until init
    }
}

// Output and input are the same buffer here, so the reference digest has to be computed before the
// call overwrites the message.
TEST_F(HashTest, HashInPlaceLeavesNoInputBehind) {
    Bytes buf(100);
    for (int i = 0; i < 100; ++i) buf[(size_t)i] = (unsigned char)(i + 1);
    const Bytes full = Sha(buf, false);
    HashCrypto(buf.data(), 32, buf.data(), 100);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 32), Bytes(full.begin(), full.begin() + 32));
    // Of the 100 input bytes, the first 32 now hold the digest's start, and the remaining 100 - 32
    // = 68 must have been zeroed.
    EXPECT_EQ(Bytes(buf.begin() + 32, buf.end()), Bytes(68, 0));
    // A SHA-512 digest has 64 bytes, so a request for 65 must throw.
    EXPECT_THROW(HashCrypto(buf.data(), 65, buf.data(), 10), rept_hv*);
}

TEST_F(HashTest, HmacVectors) {
    // 131 bytes is longer than the 128-byte block, which makes HMAC hash the key first and use the
    // digest in its place.
    const Bytes key131(131, 0xaa);
    struct Case {
        Bytes key;
        std::string data;
        const char *h512, *h384;
    } cases[] = {
        {Bytes(20, 0x0b), "Hi There",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854",
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
        {Str("Jefe"), "what do ya want for nothing?",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737",
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
        {key131, "Test Using Larger Than Block-Size Key - Hash Key First",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598",
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952"},
        {key131,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
         "be hashed before being used by the HMAC algorithm.",
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58",
         "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110c46523e"},
    };
    for (const Case& c : cases) {
        const Bytes data = Str(c.data);
        Bytes out(64);
        CryptoHasherHmac h512(false), h384(true);
        h512.makeHash(out.data(), data.data(), (int)data.size(), c.key.data(), (int)c.key.size());
        EXPECT_EQ(ToHex(out), c.h512);
        h384.makeHash(out.data(), data.data(), (int)data.size(), c.key.data(), (int)c.key.size());
        EXPECT_EQ(ToHex(out.data(), 48), c.h384);
        HashCryptoKeyed(out.data(), 20, data.data(), (int)data.size(), c.key.data(), (int)c.key.size());
        // The keyed hash cut to 20 bytes must equal the start of the full HMAC-SHA-512; 20 bytes
        // are 40 hexadecimal digits.
        EXPECT_EQ(ToHex(out.data(), 20), std::string(c.h512).substr(0, 40));
    }
}

TEST_F(HashTest, HmacAndPbkdf2AgreeWithReference) {
    std::mt19937 gen(2104);
    for (int round = 0; round < 30; ++round) {
        // Key lengths from 0 to 299 fall on both sides of the 128-byte block, so keys used as they
        // are and keys hashed first both occur.
        const Bytes key = RandomBytes(gen, gen() % 300), data = RandomBytes(gen, gen() % 400);
        Bytes ours(64), ref(64);
        unsigned n = 0;
        CryptoHasherHmac h(false);
        h.makeHash(ours.data(), data.data(), (int)data.size(), key.data(), (int)key.size());
        HMAC(EVP_sha512(), key.data(), (int)key.size(), data.data(), data.size(), ref.data(), &n);
        EXPECT_EQ(ours, ref) << round;
        // PBKDF2 with 1, 2 and more iterations and outputs that cut a block.
        const int iterations = 1 + (int)(gen() % 5);
        // PBKDF2 yields 64 bytes per block here, so the longest output, 200 bytes, takes three
        // full blocks and 8 bytes of a fourth.
        const int outLen = 1 + (int)(gen() % 200);
        const Bytes salt = RandomBytes(gen, gen() % 40);
        Bytes dk(200), dkRef(200);
        HashCryptoPbkdf2(dk.data(), outLen, key.data(), (int)key.size(), salt.data(), (int)salt.size(), iterations);
        PKCS5_PBKDF2_HMAC((const char*)key.data(), (int)key.size(), salt.data(), (int)salt.size(), iterations,
                          EVP_sha512(), outLen, dkRef.data());
        // Only the first outLen bytes are compared, since the buffers have a fixed 200 bytes
        // whatever was asked for.
        EXPECT_EQ(ToHex(dk.data(), (size_t)outLen), ToHex(dkRef.data(), (size_t)outLen)) << round;
    }
    // 100 bytes: two blocks, the second cut; an iteration count below 2 is 1.
    const Bytes pw = Str("password"), salt = Str("salt");
    Bytes a(100), b(100);
    HashCryptoPbkdf2(a.data(), 100, pw.data(), 8, salt.data(), 4, 1);
    HashCryptoPbkdf2(b.data(), 100, pw.data(), 8, salt.data(), 4, 0);
    EXPECT_EQ(a, b);
}

// ---- scrypt -----------------------------------------------------------------------------

void Salsa8(unsigned char* out, const unsigned int* in) {
    unsigned int copy[16];
    // HashSalsa is given a copy, so the caller's const words stay unchanged whatever it does with
    // its input.
    std::memcpy(copy, in, sizeof copy);
    HashSalsa(out, copy, 8);
}

void Pbkdf2Sha256(unsigned char* out, int outLen, const unsigned char* pw, int pwLen, const unsigned char* salt,
                  int saltLen) {
    // The iteration count is fixed at 1, as scrypt prescribes for both of its PBKDF2 steps.
    PKCS5_PBKDF2_HMAC((const char*)pw, pwLen, salt, saltLen, 1, EVP_sha256(), outLen, out);
}

// With the Salsa20/8 core and PBKDF2-HMAC-SHA-256 the construction is the
// published scrypt.
TEST_F(HashTest, ScryptWithPublishedPartsGivesPublishedValues) {
    struct Case {
        const char *pw, *salt;
        // N is the cost, r the block size and p the parallelism. The work area grows with 128 * N
        // * r bytes: 1024 and 8 give 1 MiB.
        int N, r, p;
        const char* out;
    } cases[] = {
        {"", "", 16, 1, 1,
         "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
        {"password", "NaCl", 1024, 8, 16,
         "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
    };
    for (const Case& c : cases) {
        Bytes out(64);
        // ScryptWith reports success with 0; the ASSERT keeps an unfilled buffer from being
        // compared.
        ASSERT_EQ(ScryptWith(out.data(), 64, (const unsigned char*)c.pw, (int)strlen(c.pw),
                             (const unsigned char*)c.salt, (int)strlen(c.salt), c.N, c.r, c.p, Salsa8, Pbkdf2Sha256),
                  0);
        EXPECT_EQ(ToHex(out), c.out);
    }
    std::mt19937 gen(7914);
    for (int round = 0; round < 6; ++round) {
        const Bytes pw = RandomBytes(gen, gen() % 20), salt = RandomBytes(gen, gen() % 20);
        // Shifting 2 left by 0 to 5 gives 2, 4, 8 up to 64, so N is a power of 2 above 1, as
        // scrypt requires.
        const int N = 2 << (gen() % 6), r = 1 + (int)(gen() % 3), p = 1 + (int)(gen() % 2);
        const int outLen = 1 + (int)(gen() % 80);
        Bytes ours((size_t)outLen), ref((size_t)outLen);
        ASSERT_EQ(ScryptWith(ours.data(), outLen, pw.data(), (int)pw.size(), salt.data(), (int)salt.size(), N, r, p,
                             Salsa8, Pbkdf2Sha256),
                  0);
        // OpenSSL signals success with 1, unlike ScryptWith's 0. The 0 before the output buffer
        // selects its default memory limit.
        ASSERT_EQ(EVP_PBE_scrypt((const char*)pw.data(), pw.size(), salt.data(), salt.size(), (uint64_t)N,
                                 (uint64_t)r, (uint64_t)p, 0, ref.data(), ref.size()),
                  1);
        EXPECT_EQ(ours, ref) << N << " " << r << " " << p;
    }
}

// The library's own variant (8-round ChaCha core, PBKDF2-HMAC-SHA-512):
// values fixed once, which stored hash strings depend on.
TEST_F(HashTest, ScryptVariantGoldenValues) {
    struct Case {
        const char *pw, *salt;
        int N, r, p;
        const char* out;
    } cases[] = {
        {"", "", 16, 1, 1, "e2057c44f9559f64bed57f8569c78c7f2b91d69a6cf8575561253deeb8d58cdc2dd553848c06aa37"},
        {"password", "NaCl", 2, 1, 1, "98d166f9799866ddcb4cdc861ec4abaad7a57f761315813d93106efa362ac789e126fa37bb45533b"},
        {"pleaseletmein", "SodiumChloride", 256, 2, 3, "0b3a2a092c622115724c47c3c0401bb36504bb92f9665dc1531aede4a0eba7233064a0d13594672d"},
    };
    for (const Case& c : cases) {
        Bytes out(40);
        // A mismatch here means the derived bytes have changed, and hash strings stored earlier
        // would no longer match their passwords.
        ASSERT_EQ(HashCryptoScrypt(out.data(), 40, (const unsigned char*)c.pw, (int)strlen(c.pw),
                                   (const unsigned char*)c.salt, (int)strlen(c.salt), c.N, c.r, c.p),
                  0);
        EXPECT_EQ(ToHex(out), c.out);
    }
    // The library's variant with the core and function swapped in by hand.
    Bytes a(32), b(32);
    HashCryptoScrypt(a.data(), 32, (const unsigned char*)"pw", 2, (const unsigned char*)"s", 1, 4, 1, 1);
    // The lambdas capture nothing, so they can stand in for plain functions. They supply the
    // 8-round ChaCha core and a single PBKDF2 iteration; equal output shows that HashCryptoScrypt
    // uses the same construction.
    ScryptWith(b.data(), 32, (const unsigned char*)"pw", 2, (const unsigned char*)"s", 1, 4, 1, 1,
               [](unsigned char* out, const unsigned int* in) { HashChacha(out, in, 8); },
               [](unsigned char* out, int n, const unsigned char* pw, int pl, const unsigned char* s, int sl) {
                   HashCryptoPbkdf2(out, n, pw, pl, s, sl, 1);
               });
    EXPECT_EQ(a, b);
    EXPECT_THROW(HashCryptoScrypt(a.data(), 32, a.data(), 1, b.data(), 1, 3, 1, 1), rept_hv*);   // N not a power of 2
    // N = 1 is a power of 2 but still too small, and in the next call r = 0 must be refused.
    EXPECT_THROW(HashCryptoScrypt(a.data(), 32, a.data(), 1, b.data(), 1, 1, 1, 1), rept_hv*);
    EXPECT_THROW(HashCryptoScrypt(a.data(), 32, a.data(), 1, b.data(), 1, 4, 0, 1), rept_hv*);
}

// ---- BLAKE2b ---------------------------------------------------------------------------

TEST_F(HashTest, BlakeVectorsAndReference) {
    Bytes out(64);
    HashBlake(out.data(), (const unsigned char*)"abc", 3, nullptr, 0, 64);
    EXPECT_EQ(ToHex(out), "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
                          "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
    Bytes key(64);
    // The key takes the full 64 bytes BLAKE2b allows, with values 0 to 63, and the message is
    // empty, so the key block is all that gets hashed.
    for (int i = 0; i < 64; ++i) key[(size_t)i] = (unsigned char)i;
    HashBlake(out.data(), nullptr, 0, key.data(), 64, 64);
    EXPECT_EQ(ToHex(out), "10ebb67700b1868efb4417987acf4690ae9d972fb7a590c2f02871799aaa4786"
                          "b5e996e8f0f4eb981fc214b005f42d2ff4233499391653df7aefcbc13fc51568");
    std::mt19937 gen(7693);
    for (int round = 0; round < 30; ++round) {
        // The first four rounds use 127, 128, 129 and 130 bytes, around the 128-byte block.
        // BLAKE2b must hold back a full block until it knows whether more follows, because the
        // last one is processed differently.
        const Bytes m = RandomBytes(gen, round < 4 ? 127 + (size_t)round : gen() % 600);
        CryptoHasherBlake b;
        b.init(64, nullptr, 0);
        size_t at = 0;
        while (at < m.size()) {
            // Pieces of up to 299 bytes can span more than two blocks in one update, and empty
            // ones occur too.
            const size_t piece = std::min<size_t>(m.size() - at, gen() % 300);
            b.update(m.data() + at, (int)piece);
            at += piece;
        }
        b.finish(out.data(), 64);
        EXPECT_EQ(out, OsslDigest(EVP_blake2b512(), m)) << m.size();
        EXPECT_THROW(b.update(m.data(), 1), rept_hv*);   // wiped until init
    }
    // Keyed, against the reference's keyed BLAKE2b.
    for (int round = 0; round < 10; ++round) {
        const Bytes k = RandomBytes(gen, 1 + gen() % 64), m = RandomBytes(gen, gen() % 300);
        // The output length is mixed into BLAKE2b's starting state, so a shorter digest is not the
        // beginning of a longer one. The reference must therefore be told the length as well.
        const int outLen = 1 + (int)(gen() % 64);
        Bytes ours((size_t)outLen), ref((size_t)outLen);
        HashBlake(ours.data(), m.data(), (int)m.size(), k.data(), (int)k.size(), outLen);
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "BLAKE2BMAC", nullptr);
        ASSERT_NE(mac, nullptr);
        EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
        // The parameter list keeps a pointer to sz rather than its value, so sz has to live until
        // EVP_MAC_init has read it.
        size_t sz = (size_t)outLen;
        OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t("size", &sz), OSSL_PARAM_construct_end()};
        EVP_MAC_init(ctx, k.data(), k.size(), params);
        EVP_MAC_update(ctx, m.data(), m.size());
        size_t got = 0;
        EVP_MAC_final(ctx, ref.data(), &got, ref.size());
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
        EXPECT_EQ(ours, ref) << round;
    }
    CryptoHasherBlake b;
    // Output lengths run from 1 to 64 and keys reach 64 bytes at most; the values just outside, 0,
    // 65 and a 65-byte key, must throw.
    EXPECT_THROW(b.init(0, nullptr, 0), rept_hv*);
    EXPECT_THROW(b.init(65, nullptr, 0), rept_hv*);
    EXPECT_THROW(b.init(32, key.data(), 65), rept_hv*);
}

}  // namespace
