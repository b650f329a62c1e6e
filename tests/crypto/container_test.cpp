// The container file: its bytes, reading back, wrong keys, damage of every
// kind, hostile headers and members.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <new>
#include <type_traits>
#include <fstream>
#include <string>

#include "core/memory.h"
#include "crypto/ciphers.h"
#include "crypto/container.h"
#include "crypto/crypto_oracle.h"
#include "crypto/cryptosettings.h"
#include "crypto/passwordkey.h"
#include "support/library_fixture.h"

namespace {

// Exercises the container writer and readers from outside: tests build a file in memory, read it
// back with the right key, then change keys, bits, lengths or header fields and check the exact
// error number. MakeKind supplies key material, Write turns contents into a container, and Read
// hands a copy to the library and returns its report. HostileContainerTest adds Build and Member
// to assemble containers that Write would not produce. Zlib and OpenSSL serve as independent
// readers, so a mistake shared by the library's writer and reader still shows. The tests share the
// process-wide CryptoSettings and the error list in env, which SetUp and TearDown put in order
// around each test.
class ContainerTest : public FilesTest {
protected:
    // Strong containers are written with few key-derivation rounds, and a
    // file may ask for only a few more, so that the thousands of damaged
    // variants below each derive a key in microseconds; the tests that are
    // about the derivation's cost set the library's own numbers.
    void SetUp() override {
        // The base fixture goes first here and last in TearDown, so the settings and the error
        // list are touched only while the base set-up is in force.
        FilesTest::SetUp();
        CryptoSettings().strongKeyRounds = 64;
        // The maximum still matters for damaged files. With 64 rounds stored, flipping bit 11 of
        // the field gives 2112, which is derived and then fails at the tag, while flipping bit 12
        // gives 4160, which is refused before any derivation.
        CryptoSettings().maxStrongKeyRounds = 4096;
    }
    void TearDown() override {
        // CryptoSettings outlives the fixture, so without this reset later tests in the same
        // process would run with 64 rounds and a maximum of 4096. Tests that change the two
        // numbers themselves rely on it as well.
        CryptoSettings().strongKeyRounds = DEFAULT_STRONG_KEY_ROUNDS;
        CryptoSettings().maxStrongKeyRounds = DEFAULT_MAX_STRONG_KEY_ROUNDS;
        ClearErrors_ihv(*env, XXX_ERR, false);
        FilesTest::TearDown();
    }

    // The three kinds of containers the net files use: digit 0 (the built-in
    // key text), 1 (a plain password over it), 2 (a strong key).
    struct Kind {
        // Used twice: Write puts it into the encrypt line of the text part, and Read passes it to
        // the library as the kind of key to expect.
        int digit;
        Bytes material;
    };
    // Digit 0 leaves key null, and PrepareKeyMaterial then works from the built-in key text alone.
    // The buffer starts at the largest size and is cut to the returned length, so material.size()
    // is the true key length that the writer and reader are given.
    static Kind MakeKind(int digit) {
        PasswordKey* key = nullptr;
        if (digit) NewPasswordKey(&key, "a fine password", digit == 2);
        Bytes m(KEY_MATERIAL_BYTES);
        const int n = PrepareKeyMaterial(key, m.data(), CryptoSettings().builtinKeyText);
        m.resize((size_t)n);
        delete key;
        return {digit, m};
    }
    // The closing zero byte is appended as a separate string because a zero inside a literal would
    // end the conversion to std::string. The length is 69 bytes for each of the digits 0, 1 and 2,
    // so containers of different kinds with equally long contents have their binary header at the
    // same offset.
    static std::string TextPart(int digit) {
        return "// stamp = \"File created\";\r\n// comment = \"a net\";\r\n// encrypt = " + std::to_string(digit) +
               ";\r\n" + std::string(1, '\0');
    }
    static Bytes Write(const Kind& k, const Bytes& contents, long long mtime = 0) {
        const std::string text = TextPart(k.digit);
        // A null out asks the writer to allocate the result itself, which is why it is released
        // with xfree_hv once it has been copied. BuffersSuppliedByTheCaller covers the other mode,
        // where out points at the caller's room and n holds its capacity.
        unsigned char* out = nullptr;
        int n = 0;
        const int r = Compress_And_Encrypt_Halbin_File_Strong(
            "JOVA=1", k.digit == 2, (const unsigned char*)text.data(), (int)text.size(), contents.data(),
            (int)contents.size(), k.material.data(), (int)k.material.size(), &out, &n, mtime);
        EXPECT_EQ(r, 0);
        Bytes b(out, out + (r == 0 ? n : 0));
        xfree_hv(out);
        return b;
    }
    // Reads a container (a copy of it); the report, and the contents.
    static rept_hv* Read(const Kind& k, Bytes file, Bytes* contents = nullptr) {
        // The file parameter is taken by value because the reader decrypts in place; callers can
        // therefore read the same container again and again.
        unsigned char* out = nullptr;
        int n = 0;
        rept_hv* r = Decrypt_Decompress_And_Null_Term_Halbin_File(file.data(), (int)file.size(), false,
                                                                  k.material.data(), (int)k.material.size(), k.digit,
                                                                  &out, &n);
        if (contents) contents->clear();
        // Contents are handed over only when the report is absent or no worse than a warning.
        // After an error the vector stays empty, so a test comparing it cannot mistake leftover
        // output for a result.
        if (out && contents && !(r && r->severity > WARNING_ERR)) {
            contents->assign(out, out + n);
            // The reader promises two zero bytes after the contents, which n does not count. They
            // are checked on every successful read that asks for the contents.
            EXPECT_EQ(out[n], 0);
            EXPECT_EQ(out[n + 1], 0);
        }
        if (out) xfree_hv(out);
        return r;
    }
    // A null report, Okay_rept_hv and a warning all count as success. Tests that expect a warning
    // must therefore look for it with GetLatestError, since this function does not tell it from a
    // clean read.
    static bool Failed(rept_hv* r) { return r && r != Okay_rept_hv && r->severity > WARNING_ERR; }
    static Bytes Contents(size_t n) {
        Bytes b(n);
        // The pattern is 33 bytes long and repeats, so it compresses very well. Tests that need a
        // member about as large as its contents use random bytes instead.
        for (size_t i = 0; i < n; ++i) b[i] = (unsigned char)("node Rain {states = (yes, no);};\n"[i % 33]);
        return b;
    }
};

// Inflates a gzip member with zlib's own gzip framing: the reference for
// the member the writer makes.
Bytes ZlibGunzip(const Bytes& member) {
    z_stream z;
    memset(&z, 0, sizeof z);
    // 31 is the largest window, 15 bits, plus 16, which makes zlib expect a gzip header and
    // trailer and check the CRC and length itself.
    inflateInit2(&z, 31);
    // The room is fixed at 1,048,576 bytes and inflate is called once, so contents larger than
    // that come back empty, just as a damaged member does. Callers compare with non-empty
    // contents, so either outcome fails their check.
    Bytes out(1 << 20);
    z.next_in = const_cast<unsigned char*>(member.data());
    z.avail_in = (uInt)member.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    const int status = inflate(&z, Z_FINISH);
    out.resize(status == Z_STREAM_END ? z.total_out : 0);
    inflateEnd(&z);
    return out;
}

// Pins the format byte by byte, so that a change to the writer which its own reader would also
// accept is still noticed. It goes from an unencrypted container, where every field is visible, to
// a strong one opened with separate primitives, and then to the 32-byte legacy header.
TEST_F(ContainerTest, WrittenBytes) {
    const std::string text = TextPart(0);
    const Bytes contents = Contents(300);
    const Bytes none;
    unsigned char* out = nullptr;
    int n = 0;
    // Without a key: nothing is encrypted, so every byte can be checked.
    const unsigned char dummy = 0;
    // The key length is 0, so the dummy byte only provides a valid pointer. The last argument is a
    // modification time of 0, which keeps the member's header fixed and comparable.
    ASSERT_EQ(Compress_And_Encrypt_Halbin_File_Strong("JOVA=1", false, (const unsigned char*)text.data(),
                                                      (int)text.size(), contents.data(), 300, &dummy, 0, &out, &n, 0),
              0);
    const Bytes file(out, out + n);
    xfree_hv(out);
    // The first line carries the length of the text part and of the uncompressed contents, here 69
    // and 300. The text length includes the closing zero byte.
    const std::string line = "// ~->[JOVA=1]->~ " + std::to_string(text.size()) + " 300\r\n";
    ASSERT_GT(file.size(), line.size() + text.size() + 96);
    EXPECT_EQ(std::string(file.begin(), file.begin() + (long)line.size()), line);
    EXPECT_EQ(std::string(file.begin() + (long)line.size(), file.begin() + (long)(line.size() + text.size())), text);
    const size_t h = line.size() + text.size();
    // Four little-endian 64-bit fields: version 10, the magic number, header size 0x60 = 96, and
    // contents length 0x012c = 300. The length repeats the second number of the first line, and a
    // reader refuses a file in which the two differ.
    EXPECT_EQ(ToHex(&file[h], 32), "0a00000000000000" "50caea7000000000" "6000000000000000" "2c01000000000000");
    EXPECT_EQ(ToHex(&file[h + 32], 64), std::string(128, '0'));   // no salt, no tag without strong mode
    const Bytes member(file.begin() + (long)h + 96, file.end());
    // Gzip's fixed header is 10 bytes: the signature, method 8 for deflate, flags 09 for text and
    // a stored name, a zero time, and two more bytes. The name "internal" with its zero adds 9,
    // which gives the 19 bytes that later tests strip off.
    EXPECT_EQ(ToHex(member.data(), 19), "1f8b0809" "00000000" "0003" + ToHex(Str(std::string("internal") + '\0')));
    const uint32_t crc = (uint32_t)crc32(0, contents.data(), 300);
    const size_t e = member.size();
    // The trailer's CRC is little-endian. The top byte is cast to an unsigned type before the
    // shift, because a value of 128 or more shifted by 24 would not fit a signed int.
    EXPECT_EQ(member[e - 8] | (member[e - 7] << 8) | (member[e - 6] << 16) | ((uint32_t)member[e - 5] << 24), crc);
    EXPECT_EQ(ToHex(&member[e - 4], 4), "2c010000");
    EXPECT_EQ(ZlibGunzip(member), contents);

    // Strong mode: the nonce at +32, the key derivation at +44 (PBKDF2-HMAC-
    // SHA-512) with its rounds at +48, the tag at +64 and the derivation's
    // salt at +80; the member is AES-256-GCM under the derived key with
    // every byte before it as data.
    const Kind strong = MakeKind(2);
    const Bytes sealed = Write(strong, contents);
    // Both text parts are 69 bytes, so the difference is 0 today. Computing it keeps the strong
    // offsets right if the text for digit 2 ever gets a different length.
    const size_t hs = h + (TextPart(2).size() - text.size());
    const Bytes nonce(sealed.begin() + (long)hs + 32, sealed.begin() + (long)hs + 44);
    EXPECT_NE(nonce, Bytes(12, 0));
    // Derivation 1 and 0x40 = 64 rounds, the number set in SetUp, followed by 12 bytes that must
    // be zero up to the tag at +64.
    EXPECT_EQ(ToHex(&sealed[hs + 44], 20), "01000000" "40000000" + std::string(24, '0'));
    EXPECT_NE(ToHex(&sealed[hs + 80], 16), std::string(32, '0'));
    Bytes aad(sealed.begin(), sealed.begin() + (long)hs + 96);
    // The tag cannot cover itself, so it is computed with its own 16 bytes taken as zero.
    // Authenticating the header as stored, with the tag filled in, would fail.
    std::fill(aad.begin() + (long)hs + 64, aad.begin() + (long)hs + 80, 0);
    Bytes plain(sealed.size() - hs - 96), key(32);
    DeriveHalbinKey(key.data(), strong.material.data(), &sealed[hs + 80], 16, 64);
    ASSERT_TRUE(DecryptAndAuthenticate(plain.data(), &sealed[hs + 96], (int)plain.size(), key.data(), 32,
                                       nonce.data(), 12, aad.data(), (int)aad.size(), &sealed[hs + 64], 16));
    EXPECT_EQ(ZlibGunzip(plain), contents);

    // The legacy writer: 32-byte header, read by the current reader.
    const Kind plainKind = MakeKind(1);
    // Write used its own local pointer, so out still holds the address freed earlier. It must be
    // null again here, or the writer would take it for a buffer supplied by the caller.
    out = nullptr;
    ASSERT_EQ(Compress_And_Encrypt_Halbin_File_hv("JOVA=1", (const unsigned char*)text.data(), (int)text.size(),
                                                  contents.data(), 300, plainKind.material.data(),
                                                  (int)plainKind.material.size(), &out, &n),
              0);
    const Bytes legacy(out, out + n);
    xfree_hv(out);
    EXPECT_EQ(legacy[h + 16], 32);
    Bytes back;
    // The text part was made for digit 0 while the key is a plain password. The read is still
    // expected to succeed, because Read states the digit itself.
    EXPECT_FALSE(Failed(Read(plainKind, legacy, &back)));
    EXPECT_EQ(back, contents);

    // Writers and callers size buffers with these bounds, so the numbers are fixed here. The
    // second builds on the first: 1000 bytes may need 1387 as a gzip member, and 10 bytes of text
    // plus 257 for the first line and header make 1654.
    EXPECT_EQ(GetDestBufSizeForCompressGzip(1000), 1000 + 1 + 386);
    EXPECT_EQ(GetDestBufSizeToCreateHalbin(1000, 10), 1387 + 10 + 257);
}

TEST_F(ContainerTest, ReadsBackAndRefusesWrongKeys) {
    for (int digit : {0, 1, 2}) {
        const Kind k = MakeKind(digit);
        // The sizes run from a single byte to 200,000, so that both a nearly empty member and one
        // inflating to many times its own size are read back for each kind of key.
        for (size_t size : {1u, 100u, 5000u, 200000u}) {
            const Bytes contents = Contents(size);
            const Bytes file = Write(k, contents);
            Bytes back;
            EXPECT_FALSE(Failed(Read(k, file, &back))) << digit << " " << size;
            EXPECT_EQ(back, contents) << digit << " " << size;
        }
    }
    const Bytes contents = Contents(1000);
    // A wrong strong key: -3781, and the member's bytes are zeroed.
    Kind strong = MakeKind(2);
    Bytes file = Write(strong, contents);
    // One flipped bit in the key is enough: the derived key is then entirely different and the tag
    // no longer matches.
    strong.material[5] ^= 1;
    unsigned char* out = nullptr;
    int n = 0;
    // Called directly instead of through Read, because the test needs to see that out stays null
    // after a wrong key and that the caller has nothing to release.
    rept_hv* r = Decrypt_Decompress_And_Null_Term_Halbin_File(file.data(), (int)file.size(), false,
                                                              strong.material.data(), 32, 2, &out, &n);
    ASSERT_TRUE(Failed(r));
    EXPECT_EQ(r->number, -3781);
    EXPECT_STREQ(r->mesg, "password is wrong or file is corrupted");
    EXPECT_EQ(out, nullptr);
    // A key shorter than AES-256 needs is a wrong key, never read past.
    file = Write(MakeKind(2), contents);
    const unsigned char shortKey[5] = {1, 2, 3, 4, 5};
    r = Decrypt_Decompress_And_Null_Term_Halbin_File(file.data(), (int)file.size(), false, shortKey, 5, 2, &out, &n);
    ASSERT_TRUE(Failed(r));
    EXPECT_EQ(r->number, -3781);
    // Wrong plain keys and a plain key for a password-less file: -2848.
    const Kind plain = MakeKind(1), none = MakeKind(0);
    Kind wrongPlain = plain;
    wrongPlain.material[0] ^= 1;
    // The members are references, so the Kind objects must be named locals that outlive the array.
    // The pairs cover a wrong password, a password offered for a file without one, and no password
    // for a file that has one.
    struct Case {
        const Kind& writer;
        const Kind& reader;
    } cases[] = {{plain, wrongPlain}, {none, plain}, {plain, none}};
    for (const Case& c : cases) {
        r = Read(c.reader, Write(c.writer, contents));
        ASSERT_TRUE(Failed(r));
        // Plain and password-less containers report -2848 where strong ones report -3781. The
        // message is the same for both, so callers that tell the kinds apart must go by the
        // number.
        EXPECT_EQ(r->number, -2848);
        EXPECT_STREQ(r->mesg, "password is wrong or file is corrupted");
    }
}

// A wrong key is reported as soon as the tag fails: no sleep holds up the
// caller (the derivation's cost is what slows guessing).
TEST_F(ContainerTest, WrongStrongKeyZeroesTheMemberAtOnce) {
    const Kind strong = MakeKind(2);
    Bytes file = Write(strong, Contents(500));
    Kind wrong = strong;
    wrong.material[0] ^= 0x80;
    const int64_t start = GetMillisecTicks_fc_hv();
    unsigned char* out = nullptr;
    int n = 0;
    // The inner function is called with copy_first false, so it works directly on file. Only that
    // makes the wiping visible afterwards; Read would have wiped its private copy.
    rept_hv* r = Decrypt_And_Decompress_Halbin_File_Strong(file.data(), (int)file.size(), false, true,
                                                           wrong.material.data(), 32, &out, &n);
    // With 64 rounds the derivation takes next to no time, so a limit of 1000 ms leaves room for a
    // slow machine and would still expose a deliberate pause of a second or more.
    EXPECT_LT(GetMillisecTicks_fc_hv() - start, 1000);
    ASSERT_TRUE(Failed(r));
    EXPECT_EQ(r->number, -3781);
    int lineLen = 0, textLen = 0, hs = 0;
    long long binLen = 0;
    // The lengths can still be parsed after the failed read, because the wiping covers the member
    // and the tag field but leaves the first line and the header's size fields alone.
    ASSERT_EQ(Get_Halbin_File_Part_Lengths_hv(file.data(), (int)file.size(), &lineLen, &textLen, &hs, &binLen), 0);
    const size_t memberAt = (size_t)(lineLen + textLen + hs);
    EXPECT_EQ(Bytes(file.begin() + (long)memberAt, file.end()), Bytes(file.size() - memberAt, 0));
    EXPECT_EQ(ToHex(&file[(size_t)(lineLen + textLen) + 64], 16), std::string(32, '0'));   // the tag field
}

TEST_F(ContainerTest, TwoWritesDifferInSaltAndCiphertext) {
    const Bytes contents = Contents(700);
    for (int digit : {2}) {
        const Kind k = MakeKind(digit);
        const Bytes a = Write(k, contents, 0), b = Write(k, contents, 0);
        // Equal contents deflate to equally long members and GCM adds no padding, so only random
        // fields may differ. The equal sizes also allow the offset taken from a to be used for b.
        ASSERT_EQ(a.size(), b.size());
        int lineLen = 0, textLen = 0;
        Get_Halbin_File_Part_Lengths_hv(a.data(), (int)a.size(), &lineLen, &textLen, nullptr, nullptr);
        const size_t h = (size_t)(lineLen + textLen);
        // The nonce at +32 must be new for each write, because reusing one with the same GCM key
        // would expose relations between the two contents. The salt at +80 is compared separately,
        // since it makes the derived keys differ as well.
        EXPECT_NE(Bytes(a.begin() + (long)h + 32, a.begin() + (long)h + 44),
                  Bytes(b.begin() + (long)h + 32, b.begin() + (long)h + 44));
        EXPECT_NE(Bytes(a.begin() + (long)h + 96, a.end()), Bytes(b.begin() + (long)h + 96, b.end()));
        // The key derivation's salt differs too.
        EXPECT_NE(Bytes(a.begin() + (long)h + 80, a.begin() + (long)h + 96),
                  Bytes(b.begin() + (long)h + 80, b.begin() + (long)h + 96));
        EXPECT_NE(Bytes(a.begin() + (long)h + 80, a.begin() + (long)h + 96), Bytes(16, 0));
    }
}

// Every single flipped bit and every truncation of a container of each kind
// is refused with an error.
TEST_F(ContainerTest, EveryFlippedBitAndTruncationIsRefused) {
    const Bytes contents = Contents(150);
    for (int digit : {0, 1, 2}) {
        const Kind k = MakeKind(digit);
        const Bytes file = Write(k, contents);
        // The undamaged file must read first. Otherwise a fault in the set-up would make every
        // damaged variant fail too, and the loops below would pass without proving anything.
        ASSERT_FALSE(Failed(Read(k, file)));
        for (size_t i = 0; i < file.size(); ++i)
            for (int bit = 0; bit < 8; ++bit) {
                // Each variant starts from a new copy, so exactly one bit differs from the valid
                // file. The loop covers the first line, the text, the header and the member alike.
                Bytes bad = file;
                bad[i] ^= (unsigned char)(1u << bit);
                Bytes back;
                rept_hv* r = Read(k, bad, &back);
                EXPECT_TRUE(Failed(r)) << "digit " << digit << ", byte " << i << ", bit " << bit;
                // Cleared inside the loop so that reports from thousands of failed reads do not
                // pile up. The report is tested before this call, and the same order is kept
                // wherever a test goes on after an expected error.
                ClearErrors_ihv(*env, XXX_ERR, false);
            }
        // Cuts run from 1 byte to one byte short of the whole file, so they fall inside each part
        // and also exactly on the borders between parts.
        for (size_t len = 1; len < file.size(); ++len) {
            Bytes cut(file.begin(), file.begin() + (long)len);
            EXPECT_TRUE(Failed(Read(k, cut))) << "digit " << digit << ", cut to " << len;
            ClearErrors_ihv(*env, XXX_ERR, false);
        }
    }
}

// OpenSSL's AES-256-GCM, the independent reader of a strong container.
bool OpensslGcmDecrypt(Bytes& plain, const Bytes& key, const unsigned char* iv, const Bytes& aad,
                       const unsigned char* cipher, size_t n, const unsigned char* tag) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    plain.assign(n, 0);
    // The order is fixed by OpenSSL: choose the cipher, set the nonce length, then give key and
    // nonce; data passed with a null output is only authenticated. The tag must be set before the
    // final call, which returns 1 only if it matches. Plaintext is already in the buffer by then,
    // so callers must drop it when this returns false.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), iv) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, aad.data(), (int)aad.size()) == 1 &&
              EVP_DecryptUpdate(ctx, plain.data(), &len, cipher, (int)n) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(tag)) == 1 &&
              EVP_DecryptFinal_ex(ctx, plain.data() + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// Decrypts a strong container with OpenSSL alone: PBKDF2-HMAC-SHA-512 over
// the password's key bytes with the header's salt and rounds, then
// AES-256-GCM with every byte before the member (the tag field zero) as
// data.  The gzip member, or empty when it does not authenticate.
Bytes OpensslReadStrong(const Bytes& file, const Bytes& keyBytes, uint32_t* roundsOut = nullptr,
                        bool keyBytesAsKey = false) {
    int lineLen = 0, textLen = 0, hs = 0;
    long long binLen = 0;
    // Only the 96-byte header has the nonce, tag and salt fields read below. A 32-byte legacy
    // header gives an empty result, the same answer as a failed authentication.
    if (Get_Halbin_File_Part_Lengths_hv(file.data(), (int)file.size(), &lineLen, &textLen, &hs, &binLen) != 0 ||
        hs != 96)
        return {};
    const size_t h = (size_t)(lineLen + textLen);
    // The rounds are assembled byte by byte from little-endian storage, so the result does not
    // depend on the machine's byte order. They are handed out before decryption and are therefore
    // known even when it fails.
    const uint32_t rounds = (uint32_t)file[h + 48] | ((uint32_t)file[h + 49] << 8) | ((uint32_t)file[h + 50] << 16) |
                            ((uint32_t)file[h + 51] << 24);
    if (roundsOut) *roundsOut = rounds;
    Bytes key(32);
    // With keyBytesAsKey the derivation is skipped and the password's key bytes are tried as the
    // AES key, which lets a caller show that they do not open the file. Both branches read 32
    // bytes of keyBytes, so it must hold at least that many.
    if (file[h + 44] == 1 && !keyBytesAsKey)
        PKCS5_PBKDF2_HMAC((const char*)keyBytes.data(), 32, &file[h + 80], 16, (int)rounds, EVP_sha512(), 32,
                          key.data());
    else
        key.assign(keyBytes.begin(), keyBytes.begin() + 32);
    Bytes aad(file.begin(), file.begin() + (long)h + 96);
    std::fill(aad.begin() + (long)h + 64, aad.begin() + (long)h + 80, 0);
    Bytes plain;
    if (!OpensslGcmDecrypt(plain, key, &file[h + 32], aad, &file[h + 96], file.size() - h - 96, &file[h + 64]))
        return {};
    return plain;
}

// A strong container written with the library's own settings: its key comes
// from PBKDF2-HMAC-SHA-512 with 210,000 rounds and a fresh 16-byte salt,
// both in the header, and OpenSSL alone decrypts it; the password's key
// bytes themselves, as files of earlier versions used them, do not.  (One
// derivation at full cost, shown; the library's reading is checked with few
// rounds elsewhere.)
TEST_F(ContainerTest, StrongKeysAreDerivedSlowlyWithAFreshSalt) {
    // Only the writer's number is raised. The maximum stays at the 4096 set by SetUp, so the
    // library would refuse to read this container, and OpenSSL does the reading instead.
    CryptoSettings().strongKeyRounds = DEFAULT_STRONG_KEY_ROUNDS;
    const Kind strong = MakeKind(2);
    const Bytes contents = Contents(900);
    const int64_t start = GetMillisecTicks_fc_hv();
    const Bytes a = Write(strong, contents);
    const int64_t writeMs = GetMillisecTicks_fc_hv() - start;
    uint32_t rounds = 0;
    // A failed decryption returns an empty vector, which ZlibGunzip turns into empty output, so
    // any fault along the chain ends as a mismatch with the 900 bytes expected.
    EXPECT_EQ(ZlibGunzip(OpensslReadStrong(a, strong.material, &rounds)), contents);
    EXPECT_EQ(rounds, 210000u);
    // The counterpart of the check above: it shows that the derivation is really part of the key
    // and that the rounds field does more than sit in the header.
    EXPECT_TRUE(OpensslReadStrong(a, strong.material, nullptr, true).empty());
    int lineLen = 0, textLen = 0;
    ASSERT_EQ(Get_Halbin_File_Part_Lengths_hv(a.data(), (int)a.size(), &lineLen, &textLen, nullptr, nullptr), 0);
    const size_t h = (size_t)(lineLen + textLen);
    // 50 34 03 00 read as little-endian is 0x00033450 = 210,000, stored after derivation number 1.
    EXPECT_EQ(ToHex(&a[h + 44], 8), "01000000" "50340300");
    EXPECT_EQ(ToHex(&a[h + 52], 12), std::string(24, '0'));
    printf("[ writing with the key derivation took %lld ms; it needs no memory beyond two hasher states ]\n",
           (long long)writeMs);
}

// The library's derivation is PBKDF2-HMAC-SHA-512 as OpenSSL computes it,
// on random key bytes and salts, with thousands of rounds too.
TEST_F(ContainerTest, TheKeyDerivationAgreesWithOpenssl) {
    // A fixed seed gives the same keys, salts and round counts on every run, so a mismatch can be
    // reproduced.
    std::mt19937 gen(77);
    for (int round = 0; round < 12; ++round) {
        const Bytes keyBytes = RandomBytes(gen, 32), salt = RandomBytes(gen, 16);
        // The first ten passes use 1 to 300 rounds, and the last two use 4000 to 4999. Small
        // counts include the edge near a single round, and large ones show that the repeated
        // hashing does not drift.
        const int rounds = round < 10 ? 1 + (int)(gen() % 300) : 4000 + (int)(gen() % 1000);
        Bytes ours(32), ref(32);
        DeriveHalbinKey(ours.data(), keyBytes.data(), salt.data(), 16, rounds);
        PKCS5_PBKDF2_HMAC((const char*)keyBytes.data(), 32, salt.data(), 16, rounds, EVP_sha512(), 32, ref.data());
        EXPECT_EQ(ToHex(ours), ToHex(ref)) << rounds;
    }
}

// The key derivation's fields are checked before any work: rounds beyond
// the maximum (a hostile file's minutes of work) and none at all, an
// unknown derivation, stray bytes around the fields, and a derivation on a
// container that is not strong are refused at once.
TEST_F(ContainerTest, KeyDerivationFieldsOutsideTheRulesAreRefused) {
    // The maximum goes back to the library's default so that the first case tests the real limit.
    // Writing still uses 64 rounds and stays quick.
    CryptoSettings().maxStrongKeyRounds = DEFAULT_MAX_STRONG_KEY_ROUNDS;
    const Kind strong = MakeKind(2), plain = MakeKind(1);
    const Bytes file = Write(strong, Contents(300)), plainFile = Write(plain, Contents(300));
    int lineLen = 0, textLen = 0;
    ASSERT_EQ(Get_Halbin_File_Part_Lengths_hv(file.data(), (int)file.size(), &lineLen, &textLen, nullptr, nullptr), 0);
    // One offset serves both files: the text parts are equally long and both contents are 300
    // bytes, so their first lines are equally long too.
    const size_t h = (size_t)(lineLen + textLen);
    // Both helpers take the file by value and return the changed copy, so each case differs from a
    // valid container only in the bytes named and no change carries over into the next case.
    auto rounds = [&](Bytes f, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[h + 48 + (size_t)i] = (unsigned char)(v >> (8 * i));
        return f;
    };
    auto set = [&](Bytes f, size_t at, unsigned char v) {
        f[at] = v;
        return f;
    };
    // The offsets probe the edges of the fields: +45 lies just after the derivation number, +63 is
    // the last byte before the tag, and +90 is inside the salt. The derivation placed on the plain
    // file has a valid number and 64 rounds, so only the kind of container can be the reason for
    // refusing it.
    struct Case {
        const char* what;
        const Kind& kind;
        Bytes file;
        int number;
    } cases[] = {
        {"rounds past the maximum", strong, rounds(file, DEFAULT_MAX_STRONG_KEY_ROUNDS + 1u), -5976},
        {"all rounds", strong, rounds(file, 0xFFFFFFFFu), -5976},
        {"no rounds", strong, rounds(file, 0), -5976},
        {"unknown derivation", strong, set(file, h + 44, 2), -5977},
        {"byte after the derivation", strong, set(file, h + 45, 1), -2846},
        {"byte after the rounds", strong, set(file, h + 63, 1), -2846},
        {"derivation on a plain file", plain, set(rounds(plainFile, 64), h + 44, 1), -2846},
        {"salt without derivation", plain, set(plainFile, h + 90, 1), -2846},
    };
    for (const Case& c : cases) {
        const int64_t start = GetMillisecTicks_fc_hv();
        rept_hv* r = Read(c.kind, c.file);
        // The time limit shows that the check comes before the work. A reader that began on
        // 4,294,967,295 rounds would run far beyond 500 ms.
        EXPECT_LT(GetMillisecTicks_fc_hv() - start, 500) << c.what;
        ASSERT_TRUE(Failed(r)) << c.what;
        EXPECT_EQ(r->number, c.number) << c.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // The file is read anew because the loop has cleared the earlier reports. The index depends on
    // the order of the array: 1 is the case with all bits of the rounds set.
    EXPECT_STREQ(Read(strong, cases[1].file)->mesg,
                 "file asks for 4294967295 rounds of key derivation, but this version accepts 1 to 4200000; file is "
                 "corrupted or hostile");
}

// A seal of zeros in a current header is damage and refused; the 32-byte
// legacy header, which has no seal, reads with a warning that says so.
TEST_F(ContainerTest, ZeroSealsAreRefusedAndLegacyHeadersWarned) {
    const Bytes contents = Contents(400);
    for (int digit : {0, 1}) {
        const Kind k = MakeKind(digit);
        Bytes file = Write(k, contents);
        int lineLen = 0, textLen = 0;
        ASSERT_EQ(Get_Halbin_File_Part_Lengths_hv(file.data(), (int)file.size(), &lineLen, &textLen, nullptr, nullptr),
                  0);
        // Clears the 16 bytes at +64, where these kinds keep their seal, and leaves everything
        // else as written. The missing seal must be an error here, or zeroing the field would be a
        // way around the check.
        std::fill(file.begin() + lineLen + textLen + 64, file.begin() + lineLen + textLen + 80, 0);
        rept_hv* r = Read(k, file);
        ASSERT_TRUE(Failed(r)) << digit;
        // A wrong password gives the same number, -2848, so it is the message that tells a missing
        // seal from a wrong key.
        EXPECT_EQ(r->number, -2848);
        EXPECT_STREQ(r->mesg, "file is corrupted (its seal is missing)");
        // Emptying the list here ensures that the warning found below comes from reading the
        // legacy file.
        ClearErrors_ihv(*env, XXX_ERR, false);
        const std::string text = TextPart(digit);
        unsigned char* out = nullptr;
        int n = 0;
        ASSERT_EQ(Compress_And_Encrypt_Halbin_File_hv("JOVA=1", (const unsigned char*)text.data(), (int)text.size(),
                                                      contents.data(), (int)contents.size(), k.material.data(),
                                                      (int)k.material.size(), &out, &n),
                  0);
        const Bytes legacy(out, out + n);
        xfree_hv(out);
        Bytes back;
        EXPECT_FALSE(Failed(Read(k, legacy, &back)));
        EXPECT_EQ(back, contents);
        // The legacy read counts as a success, so its warning has to be fetched from the error
        // list by number.
        rept_hv* w = GetLatestError(WARNING_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -5978);
        ASSERT_NE(w, nullptr) << digit;
        EXPECT_STREQ(w->mesg,
                     "file was written in an older form that carries no seal against damage or tampering; save it "
                     "again to seal it");
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// Containers built by hand: the header fields and the member.
class HostileContainerTest : public ContainerTest {
protected:
    // A container without a key, its header line, binary header and member
    // given piece by piece.
    static Bytes Build(const std::string& line, const Bytes& text, long long version, long long magic,
                       long long hsize, long long binLen, const Bytes& member) {
        Bytes b = Str(line);
        b.insert(b.end(), text.begin(), text.end());
        // The header takes 96 bytes unless hsize is 32, while the size field stores hsize as
        // given. A case can thus state 64 over a 96-byte header. Bytes from +32 on stay zero, so
        // these containers carry no seal and have to be read without a key.
        Bytes hdr((size_t)(hsize == 32 ? 32 : 96), 0);
        auto put = [&](size_t at, long long v) {
            // Going through uint64_t stores negative values in two's complement, so version -1
            // becomes eight bytes of ff.
            for (int i = 0; i < 8; ++i) hdr[at + (size_t)i] = (unsigned char)((uint64_t)v >> (8 * i));
        };
        put(0, version);
        put(8, magic);
        put(16, hsize);
        put(24, binLen);
        b.insert(b.end(), hdr.begin(), hdr.end());
        b.insert(b.end(), member.begin(), member.end());
        return b;
    }
    static Bytes Member(const Bytes& contents) {
        Bytes m(GetDestBufSizeForCompressGzip((int)contents.size()));
        // n goes in as the capacity and comes back as the length used. The bound from
        // GetDestBufSizeForCompressGzip must therefore be large enough for any contents given
        // here.
        int n = (int)m.size();
        EXPECT_EQ(CompressGzip(m.data(), &n, contents.data(), (int)contents.size(), 6, "internal", 0), 0);
        m.resize((size_t)n);
        return m;
    }
    // The null key of length 0 means that nothing is decrypted, so the member reaches the gzip
    // reader exactly as Build placed it. The output is dropped, because callers only look at the
    // report.
    static rept_hv* ReadPlain(Bytes file) {
        unsigned char* out = nullptr;
        int n = 0;
        rept_hv* r = Decrypt_Decompress_And_Null_Term_Halbin_File(file.data(), (int)file.size(), false, nullptr, 0, 0,
                                                                  &out, &n);
        if (out) xfree_hv(out);
        return r;
    }
};

TEST_F(HostileContainerTest, HeadersOutsideTheRulesAreRefused) {
    const Bytes contents = Contents(64);
    const Bytes member = Member(contents);
    const Bytes text = Str(std::string("abc") + '\0');
    const std::string good = "// ~->[JOVA=1]->~ 4 64\r\n";
    // This baseline must read, so that each case below fails for the one thing it changes. The
    // next two lines mark what is still accepted: version 999, with 1000 refused below, and the
    // 32-byte header.
    ASSERT_FALSE(Failed(ReadPlain(Build(good, text, 10, HALBIN_MAGIC, 96, 64, member))));
    EXPECT_FALSE(Failed(ReadPlain(Build(good, text, 999, HALBIN_MAGIC, 96, 64, member))));
    EXPECT_FALSE(Failed(ReadPlain(Build(good, text, 10, HALBIN_MAGIC, 32, 64, member))));
    // Two numbers per case, because some faults get past the header parse. Lengths 65 and 64 each
    // parse well and only the reader compares them, so code is 0 there. The 17-byte member is one
    // short of gzip's smallest frame, a 10-byte header and an 8-byte trailer.
    struct Case {
        const char* what;
        Bytes file;
        int number;
        int code;   // of the header parse, 0 when it passes
    } cases[] = {
        {"version 1000", Build(good, text, 1000, HALBIN_MAGIC, 96, 64, member), -2846, -13},
        {"negative version", Build(good, text, -1, HALBIN_MAGIC, 96, 64, member), -2846, -15},
        {"magic", Build(good, text, 10, HALBIN_MAGIC + 1, 96, 64, member), -2846, -11},
        {"header size 64", Build(good, text, 10, HALBIN_MAGIC, 64, 64, member), -2846, -12},
        {"no stamp", Build("// ~->(JOVA=1]->~ 4 64\r\n", text, 10, HALBIN_MAGIC, 96, 64, member), -2846, -4},
        {"no equals", Build("// ~->[JOVA-1]->~ 4 64\r\n", text, 10, HALBIN_MAGIC, 96, 64, member), -2846, -5},
        {"no arrow", Build("// ~->[JOVA=1]-]~ 4 64\r\n", text, 10, HALBIN_MAGIC, 96, 64, member), -2846, -6},
        {"one number", Build("// ~->[JOVA=1]->~ 4\r\n", text, 10, HALBIN_MAGIC, 96, 64, member), -2846, -7},
        {"negative text", Build("// ~->[JOVA=1]->~ -4 64\r\n", text, 10, HALBIN_MAGIC, 96, 64, member), -2846, -10},
        {"leading zero", Build("// ~->[JOVA=1]->~ 04 64\r\n", text, 10, HALBIN_MAGIC, 96, 64, member), -2846, -14},
        {"text beyond", Build("// ~->[JOVA=1]->~ 99999 64\r\n", text, 10, HALBIN_MAGIC, 96, 64, member), -2846, -9},
        {"huge text", Build("// ~->[JOVA=1]->~ 2147483647 64\r\n", text, 10, HALBIN_MAGIC, 96, 64, member), -2846,
         -9},
        {"lengths differ", Build("// ~->[JOVA=1]->~ 4 65\r\n", text, 10, HALBIN_MAGIC, 96, 64, member), -2846, 0},
        {"too large", Build("// ~->[JOVA=1]->~ 4 2147483647\r\n", text, 10, HALBIN_MAGIC, 96, 2147483647, member),
         -3757, 0},
        {"short member", Build(good, text, 10, HALBIN_MAGIC, 96, 64, Bytes(member.begin(), member.begin() + 17)),
         -2846, 0},
        {"no line end", Str("// ~->[JOVA=1]->~ 4 64"), -2846, -8},
    };
    for (Case& c : cases) {
        // All outputs are null, which the parser allows when only its verdict is wanted. It must
        // come to the same verdict on the bytes as they stand, before ReadPlain works on its own
        // copy.
        EXPECT_EQ(Get_Halbin_File_Part_Lengths_hv(c.file.data(), (int)c.file.size(), nullptr, nullptr, nullptr,
                                                  nullptr),
                  c.code)
            << c.what;
        rept_hv* r = ReadPlain(c.file);
        ASSERT_TRUE(Failed(r)) << c.what;
        EXPECT_EQ(r->number, c.number) << c.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    rept_hv* r = ReadPlain(cases[0].file);
    EXPECT_STREQ(r->mesg, "file is corrupted or of wrong format (has incorrect header)");
    r = ReadPlain(Build("// ~->[JOVA=1]->~ 4 2147483647\r\n", text, 10, HALBIN_MAGIC, 96, 2147483647, member));
    EXPECT_STREQ(r->mesg, "file is too large for this version (expands to 2147483647)");
    // Lengths that differ: the warning, once, then the refusal.
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Index 12 is the case "lengths differ", so new cases belong after it or the index must move
    // along. The search below continues from w and must find nothing, which shows that the warning
    // is given once.
    ReadPlain(cases[12].file);
    rept_hv* w = GetLatestError(WARNING_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -2627);
    EXPECT_NE(w, nullptr);
    EXPECT_EQ(GetLatestError(WARNING_ERR, env, w, 0, NUM_DISPLAY_ERR, -2627), nullptr);
}

TEST_F(HostileContainerTest, MembersOutsideTheRulesAreRefused) {
    const Bytes contents = Contents(64);
    const std::string good = "// ~->[JOVA=1]->~ 0 64\r\n";
    Bytes m = Member(contents);
    auto with = [&](const Bytes& member) { return Build(good, {}, 10, HALBIN_MAGIC, 96, 64, member); };
    auto trailer = [&](uint32_t crc, uint32_t isize) {
        Bytes t(8);
        for (int i = 0; i < 4; ++i) {
            t[(size_t)i] = (unsigned char)(crc >> (8 * i));
            t[4 + (size_t)i] = (unsigned char)(isize >> (8 * i));
        }
        return t;
    };
    const uint32_t crc = (uint32_t)crc32(0, contents.data(), 64);
    // Strips the 19-byte header that Member writes and the 8-byte trailer, leaving the bare
    // deflate data for make to wrap in other headers and trailers.
    Bytes deflated(m.begin() + 19, m.end() - 8);
    auto make = [&](Bytes head, uint32_t c, uint32_t isize, const Bytes& data) {
        head.insert(head.end(), data.begin(), data.end());
        const Bytes t = trailer(c, isize);
        head.insert(head.end(), t.begin(), t.end());
        return head;
    };
    // Flags 0, so there is no name and the header is just 10 bytes. Messages that quote the
    // member's name therefore show it empty.
    const Bytes plainHead = Hex("1f8b080000000000 0003");
    // The container states 64 bytes, and that is the room given to the gzip reader. A trailer
    // claiming 65 is refused for lack of room with -2734, while 63 gets past that check and fails
    // as corrupt with -2725. The extra field claims ff7f, that is 32,767 bytes. In the
    // unterminated name and comment, the zeros in the trailer (64 is 40 00 00 00) must not pass
    // for the missing end.
    struct Case {
        const char* what;
        Bytes member;
        int number;
    } cases[] = {
        {"crc", make(plainHead, crc ^ 1, 64, deflated), -2727},
        {"isize larger", make(plainHead, crc, 65, deflated), -2734},
        {"isize smaller", make(plainHead, crc, 63, deflated), -2725},
        {"isize huge", make(plainHead, crc, 0xFFFFFFF0u, deflated), -2734},
        {"cut data", make(plainHead, crc, 64, Bytes(deflated.begin(), deflated.end() - 3)), -2725},
        {"extra beyond", make(Hex("1f8b080400000000 0003 ff7f"), crc, 64, deflated), -2846},
        {"name without end", make(Hex("1f8b080800000000 0003"), crc, 64, Str(std::string(30, 'n'))), -2846},
        {"comment without end", make(Hex("1f8b081000000000 0003"), crc, 64, Str(std::string(30, 'c'))), -2846},
        {"method", make(Hex("1f8b070000000000 0003"), crc, 64, deflated), -2848},
    };
    for (const Case& c : cases) {
        rept_hv* r = ReadPlain(with(c.member));
        ASSERT_TRUE(Failed(r)) << c.what;
        EXPECT_EQ(r->number, c.number) << c.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // Index 3 claims 0xFFFFFFF0 = 4,294,967,280 bytes. The message must print it as an unsigned
    // number, and the 64 in it is the room taken from the container's header.
    rept_hv* r = ReadPlain(with(cases[3].member));
    EXPECT_STREQ(r->mesg, "buffer to decompress gzip '' is too small (is 64 but 4294967280 needed)");
    r = ReadPlain(with(cases[0].member));
    char expect[200];
    snprintf(expect, sizeof expect,
             "crc of uncompressed file (%u) does not match stored original crc (%u); file may be corrupted", crc,
             crc ^ 1);
    EXPECT_STREQ(r->mesg, expect);
    // The optional fields, a long name among them, are skipped as they stand.
    const Bytes extra = Hex("1f8b081e00000000 0003 0300 abcdef");
    Bytes head = extra;
    const std::string longName(400, 'L');
    head.insert(head.end(), longName.begin(), longName.end());
    head.push_back(0);
    // A one-letter comment with its zero, then two arbitrary bytes as the header checksum. The
    // member is expected to read, so the reader must step over the checksum without comparing it.
    head.insert(head.end(), {'c', 0, 0x12, 0x34});
    const Bytes full = make(head, crc, 64, deflated);
    EXPECT_FALSE(Failed(ReadPlain(with(full))));
    unsigned char* out = nullptr;
    unsigned int n = 0;
    char name[256];
    int mtime = -1;
    // The name buffer holds 256 bytes, so the 400-letter name is expected cut to 255 and a closing
    // zero. Starting mtime at -1 shows that the 0 checked below was written by the reader.
    EXPECT_FALSE(Failed(UncompressGzip(&out, &n, full.data(), (int)full.size(), name, &mtime)));
    EXPECT_EQ(std::string(name), longName.substr(0, 255));
    EXPECT_EQ(mtime, 0);
    EXPECT_EQ(Bytes(out, out + n), contents);
    xfree_hv(out);
    // Reserved flag bits: a warning, and the member still reads.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_FALSE(Failed(ReadPlain(with(make(Hex("1f8b082000000000 0003"), crc, 64, deflated)))));
    EXPECT_NE(GetLatestError(WARNING_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -2733), nullptr);
}

// A stated size takes memory only as the contents prove it by inflating.
// A size more than the member could ever inflate to is refused before any
// room is taken; one the member might hold, but does not, costs what it
// inflates to: with the memory limit 64 MB above what is in use, a claim of
// 1,000,000,000 bytes over 1 MB of data is refused as corrupt, not for want
// of memory, by the container reader and the gzip reader alike.  Contents
// that inflate well past the first room grow into it and read back whole.
TEST_F(HostileContainerTest, StatedSizesTakeMemoryOnlyAsTheContentsInflate) {
    // Changes only the stated size in the last four bytes. The compressed data and the CRC stay
    // valid, so the size is the one thing left to refuse.
    auto withSize = [](Bytes member, uint32_t isize) {
        for (int i = 0; i < 4; ++i) member[member.size() - 4 + (size_t)i] = (unsigned char)(isize >> (8 * i));
        return member;
    };
    auto lineFor = [](long long binLen) { return "// ~->[JOVA=1]->~ 4 " + std::to_string(binLen) + "\r\n"; };
    const Bytes text = Str(std::string("abc") + '\0');
    std::mt19937 gen(77);
    // Random bytes hardly compress, so this member is about 1 MB itself. Deflate can reach roughly
    // 1032 to 1, which means a claim of 1,000,000,000 bytes is still possible in principle and has
    // to be disproved by inflating.
    const Bytes noise = RandomBytes(gen, 1 << 20);
    const struct {
        const char* what;
        Bytes member;
        long long claim;
    } cases[] = {
        {"small member, huge claim", Member(Contents(64)), 1500000000},
        {"1 MB member, 1 GB claim", Member(noise), 1000000000},
        {"1 MB member, claim just past what it holds", Member(noise), (1 << 20) + 1},
    };
    // The limit is relative to what is in use now, with the cases already built, and stays in
    // force until it is restored below. The large contents that follow are read after that.
    const double saved = LimitMemoryUsage_hv((double)MemoryInUse_hv() + 64e6, env);
    for (const auto& c : cases) {
        const Bytes member = withSize(c.member, (uint32_t)c.claim);
        ClearErrors_ihv(*env, XXX_ERR, false);
        // The first line, the binary header and the trailer all state the same claim. If they
        // differed, the read would stop at an earlier comparison and never get as far as the
        // memory question.
        rept_hv* r = ReadPlain(Build(lineFor(c.claim), text, 10, HALBIN_MAGIC, 96, c.claim, member));
        ASSERT_TRUE(Failed(r)) << c.what;
        EXPECT_EQ(r->number, -2725) << c.what << ": " << r->mesg;
        ClearErrors_ihv(*env, XXX_ERR, false);
        unsigned char* out = nullptr;
        unsigned int n = 0;
        r = UncompressGzip(&out, &n, member.data(), (int)member.size(), nullptr, nullptr);
        ASSERT_TRUE(Failed(r)) << c.what;
        EXPECT_EQ(r->number, -2725) << c.what << ": " << r->mesg;
        EXPECT_LE((long long)n, 64LL << 20) << c.what;   // the room taken, for the caller to wipe
        // After an error out may still point at the room taken so far, with n as its size, so the
        // caller has to release it even though the read failed.
        if (out) xfree_hv(out);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    const Bytes small = withSize(Member(Contents(64)), 1500000000);
    // The message counts only the deflate data, so the 19-byte header and the 8-byte trailer are
    // taken off the member's size.
    const std::string expect = "stated original uncompressed size (1500000000) is more than " +
                               std::to_string(small.size() - 19 - 8) +
                               " bytes of compressed data can hold; file is corrupted";
    EXPECT_EQ(std::string(ReadPlain(Build(lineFor(1500000000), text, 10, HALBIN_MAGIC, 96, 1500000000, small))->mesg),
              expect);
    LimitMemoryUsage_hv(saved, env);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // 3 MB that deflate about 300 to 1: the reader's room doubles many times.
    const Bytes big = Contents(3 << 20);
    const Bytes bigMember = Member(big);
    // Keeps the premise true: the member must be below 32,768 bytes, so the 3,145,728 bytes of
    // contents are more than 96 times its size and cannot fit a first room chosen from the member
    // alone.
    ASSERT_LT(bigMember.size() * 8, (size_t)(256 << 10));
    Bytes back;
    unsigned char* out = nullptr;
    int n = 0;
    Bytes file = Build(lineFor((long long)big.size()), text, 10, HALBIN_MAGIC, 96, (long long)big.size(), bigMember);
    rept_hv* r = Decrypt_Decompress_And_Null_Term_Halbin_File(file.data(), (int)file.size(), false, nullptr, 0, 0,
                                                              &out, &n);
    ASSERT_FALSE(Failed(r)) << r->mesg;
    ASSERT_EQ(n, (int)big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), out));
    EXPECT_EQ(out[n], 0);
    EXPECT_EQ(out[n + 1], 0);
    xfree_hv(out);
    unsigned char* gz = nullptr;
    unsigned int gzLen = 0;
    ASSERT_FALSE(Failed(UncompressGzip(&gz, &gzLen, bigMember.data(), (int)bigMember.size(), nullptr, nullptr)));
    ASSERT_EQ(gzLen, big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), gz));
    xfree_hv(gz);
}

TEST_F(HostileContainerTest, BuffersSuppliedByTheCaller) {
    const Bytes contents = Contents(200);
    const Kind k = MakeKind(1);
    Bytes file = Write(k, contents);
    // Exactly the length and two more: the contents and two zeros.
    Bytes room(202 + 16, 0xEE);
    unsigned char* out = room.data();
    // The capacity must include the two closing zeros, hence 200 + 2. On return n holds 200, the
    // length without them. The 16 bytes of 0xEE behind the stated capacity reveal any write past
    // it.
    int n = 202;
    Bytes copy = file;
    EXPECT_FALSE(Failed(Decrypt_Decompress_And_Null_Term_Halbin_File(copy.data(), (int)copy.size(), false,
                                                                      k.material.data(), (int)k.material.size(), 1,
                                                                      &out, &n)));
    EXPECT_EQ(n, 200);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + 200), contents);
    EXPECT_EQ(room[200], 0);
    EXPECT_EQ(room[201], 0);
    EXPECT_EQ(room[202], 0xEE);
    // One byte less: refused, nothing written beyond.
    copy = file;
    n = 201;
    std::fill(room.begin(), room.end(), 0xEE);
    rept_hv* r = Decrypt_Decompress_And_Null_Term_Halbin_File(copy.data(), (int)copy.size(), false, k.material.data(),
                                                              (int)k.material.size(), 1, &out, &n);
    ASSERT_TRUE(Failed(r));
    EXPECT_EQ(r->number, -2847);
    // The whole room must be untouched, including the part that would have fitted, so the size
    // check has to come before the first byte is written.
    EXPECT_EQ(room, Bytes(room.size(), 0xEE));
    // copy_first leaves the caller's ciphertext as it was.
    copy = file;
    unsigned char* made = nullptr;
    EXPECT_FALSE(Failed(Decrypt_And_Decompress_Halbin_File_Strong(copy.data(), (int)copy.size(), true, false,
                                                                   k.material.data(), (int)k.material.size(), &made,
                                                                   &n)));
    EXPECT_EQ(copy, file);
    xfree_hv(made);

    // The writer's room: too small gives -1 and nothing past the capacity.
    const std::string text = TextPart(0);
    Bytes small(200, 0xAB);
    unsigned char* dest = small.data();
    // The first line takes 26 bytes, the text 69 and the header 96, together 191, so 150 is too
    // little even before the member. The 50 bytes behind the capacity show whether the writer kept
    // within it.
    int cap = 150;
    EXPECT_EQ(Compress_And_Encrypt_Halbin_File_Strong("JOVA=1", false, (const unsigned char*)text.data(),
                                                      (int)text.size(), contents.data(), 200, k.material.data(), 56,
                                                      &dest, &cap),
              -1);
    EXPECT_EQ(Bytes(small.begin() + 150, small.end()), Bytes(50, 0xAB));
    // The capacity is left unchanged on failure, so callers cannot take it for a length; only the
    // return value tells them.
    EXPECT_EQ(cap, 150);
    const unsigned char one = 'x';
    // Empty contents and a stamp without an equals sign are treated as misuse by the caller and
    // thrown as a report, whereas a buffer that is too small is an ordinary result of -1.
    EXPECT_THROW(Compress_And_Encrypt_Halbin_File_Strong("JOVA=1", false, &one, 1, &one, 0, &one, 0, &dest, &cap),
                 rept_hv*);
    EXPECT_THROW(Compress_And_Encrypt_Halbin_File_Strong("JOVA1", false, &one, 1, &one, 1, &one, 0, &dest, &cap),
                 rept_hv*);
}

TEST_F(ContainerTest, FileTools) {
    const Bytes contents = Contents(3000);
    for (int digit : {0, 1, 2}) {
        const Kind k = MakeKind(digit);
        const Bytes file = Write(k, contents);
        const std::string in = Path("f" + std::to_string(digit) + ".jova"), out = Path("out.txt");
        std::ofstream(in, std::ios::binary).write((const char*)file.data(), (long)file.size());
        EXPECT_EQ(IsHalbinFileEncrypted(in.c_str()), digit ? 1 : 0);
        const char* pw = digit ? "a fine password" : nullptr;
        // The output of the previous pass has to go, or a conversion that wrote nothing could be
        // judged by an older file.
        remove(out.c_str());
        ASSERT_EQ(Convert_Halbin_File_To_Plain(in.c_str(), out.c_str(), pw, false), 0) << digit;
        std::ifstream got(out, std::ios::binary);
        const Bytes back((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>());
        EXPECT_EQ(back, contents);
        // With the last argument true the tool writes the decrypted gzip member as it is, so it
        // takes ZlibGunzip to get back to the contents.
        ASSERT_EQ(Convert_Halbin_File_To_Plain(in.c_str(), out.c_str(), pw, true), 0) << digit;
        std::ifstream gz(out, std::ios::binary);
        const Bytes member((std::istreambuf_iterator<char>(gz)), std::istreambuf_iterator<char>());
        EXPECT_EQ(ZlibGunzip(member), contents);
        // A wrong password writes nothing.
        remove(out.c_str());
        if (digit) {
            EXPECT_EQ(Convert_Halbin_File_To_Plain(in.c_str(), out.c_str(), "another password", false), -10);
            // A failed conversion must not even leave an empty output file behind, since a later
            // step could take that for a result.
            EXPECT_NE(access(out.c_str(), F_OK), 0);
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    const std::string in = Path("f1.jova"), out = Path("o");
    EXPECT_EQ(Convert_Halbin_File_To_Plain(in.c_str(), out.c_str(), std::string(57, 'p').c_str(), false), -11);
    EXPECT_EQ(Convert_Halbin_File_To_Plain(Path("none").c_str(), out.c_str(), nullptr, false), -1);
    // Each write to /dev/full fails for lack of space. Buffered output may not reach the device
    // until the file is closed, so the error can show up at either of two places, each with its
    // own code.
    const int full = Convert_Halbin_File_To_Plain(in.c_str(), "/dev/full", "a fine password", false);
    EXPECT_TRUE(full == -8 || full == -9) << full;   // the write, or its flush at closing
    EXPECT_EQ(IsHalbinFileEncrypted(Path("none").c_str()), -1);
    // A FIFO nobody writes to, and a device, are refused at once.
    const std::string fifo = Path("fifo.jova");
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a tool
    // that opened and read them like ordinary files would hang here. Both must give the same -1 as
    // a missing file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(IsHalbinFileEncrypted(fifo.c_str()), -1);
    EXPECT_EQ(Convert_Halbin_File_To_Plain(fifo.c_str(), out.c_str(), nullptr, false), -1);
    EXPECT_EQ(Convert_Halbin_File_To_Plain("/dev/zero", out.c_str(), nullptr, false), -1);
    std::ofstream(Path("short"), std::ios::binary) << "// encrypt = 2;";
    // The file has neither a first line nor a binary header, yet it counts as encrypted, so the
    // answer comes from the encrypt line in the text.
    EXPECT_EQ(IsHalbinFileEncrypted(Path("short").c_str()), 1);
    // The bare decryption: where the member lies, and whether it is gzip.
    const Kind none = MakeKind(0);
    Bytes file = Write(none, contents);
    const char* saved = CryptoSettings().decryptDefaultKey;
    // With a null key the bare decryption falls back on decryptDefaultKey. It has to equal the
    // built-in text that Write used for digit 0, and it is put back straight after the call
    // because the setting is shared.
    CryptoSettings().decryptDefaultKey = CryptoSettings().builtinKeyText;
    unsigned char* member = nullptr;
    int memberLen = 0;
    EXPECT_EQ(Decrypt_Halbin_File(file.data(), (int)file.size(), nullptr, 0, &member, &memberLen), 0);
    CryptoSettings().decryptDefaultKey = saved;
    // The member is not a copy: the pointer leads into file's own buffer and its end is the end of
    // the file. It is valid only as long as file is, and must not be freed.
    EXPECT_EQ(member + memberLen, file.data() + file.size());
    // Written again because the call above decrypted the buffer in place, so the old bytes no
    // longer form a valid container.
    file = Write(none, contents);
    EXPECT_EQ(Decrypt_Halbin_File(file.data(), (int)file.size(), (const unsigned char*)"wrong", 5, &member, &memberLen),
              -4);
    EXPECT_EQ(Decrypt_Halbin_File(file.data(), 10, nullptr, 0, nullptr, nullptr), -3);
}

// Key schedules and key material are wiped when their holders are
// released.
TEST_F(ContainerTest, CipherStateIsWipedOnRelease) {
    const unsigned char key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    auto wipedAfter = [](auto make, size_t size) {
        // The object is built inside this vector, so its bytes may still be examined after the
        // destructor has run. The vector starts as zeros, which means any non-zero byte found
        // before release was put there by the object.
        std::vector<unsigned char> raw(size + 64);
        void* at = raw.data();
        auto* obj = make(at);
        bool nonzero = false;
        for (size_t i = 0; i < size; ++i) nonzero = nonzero || raw[i] != 0;
        using T = std::remove_pointer_t<decltype(obj)>;
        // The destructor is called explicitly because placement new took no memory of its own; the
        // vector owns the storage. Requiring nonzero as well as zero keeps the test from passing
        // for an object that never held key data.
        obj->~T();
        bool zero = true;
        for (size_t i = 0; i < size; ++i) zero = zero && raw[i] == 0;
        return nonzero && zero;
    };
    // Blowfish takes its 16-byte key in the constructor, whereas ChaCha gets all 32 bytes, 256
    // bits, through setKey. That call has to happen inside the lambda so that the key is in place
    // when the bytes are first examined.
    EXPECT_TRUE(wipedAfter([&](void* at) { return new (at) BlowfishECB(key, 16); }, sizeof(BlowfishECB)));
    EXPECT_TRUE(wipedAfter(
        [&](void* at) {
            auto* c = new (at) CipherChacha;
            c->setKey(key, 256);
            return c;
        },
        sizeof(CipherChacha)));
}

}  // namespace
