// Threads that start using the ciphers at once (their tables are built on
// first use) and write and read containers side by side: every thread gets
// the results one thread alone gets, and the salts all differ.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/memory.h"
#include "crypto/ciphers.h"
#include "crypto/container.h"
#include "crypto/cryptosettings.h"
#include "crypto/hashes.h"
#include "support/library_fixture.h"

namespace {

// Runs one fixed workload, Work, on eight threads and once more on the main thread, then compares
// the outcomes. A call hashes, encrypts, writes a container and reads it back, and returns what it
// found by value in a Results. The threads share the contents string, which Work only reads, and a
// vector in which each has its own slot. The lone run comes after the joins, so in this test body
// the threads reach the ciphers first.
class ContainerThreadsTest : public StartedLibraryTest {};

struct Results {
    std::string aes, sha, blowfish, salt;
    bool roundTrip = false;
};

Results Work(const std::string& contents) {
    Results r;
    const unsigned char key[32] = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    unsigned char block[16] = {1, 2, 3};
    CipherRij aes;
    aes.setKey(ENCRYPT_DIR, key, 256);
    aes.cryptBlock(block, block);
    r.aes.assign((const char*)block, 16);
    unsigned char digest[64];
    HashCryptoFull(digest, (const unsigned char*)contents.data(), (int)contents.size(), false);
    r.sha.assign((const char*)digest, 64);
    // substr makes a separate string, so encrypting in place through the cast below changes this
    // copy and not the contents other threads are reading.
    std::string bf = contents.substr(0, 64);
    EncryptBlowfish_hv((unsigned char*)bf.data(), (int)bf.size(), key, 20, key, 0x11);
    r.blowfish = bf;
    const char text[] = "// encrypt = 2;\r\n";
    unsigned char* out = nullptr;
    int n = 0;
    // On failure the early return leaves roundTrip false, which the test reports. sizeof text also
    // counts the closing zero byte.
    if (Compress_And_Encrypt_Halbin_File_Strong("JOVA=1", true, (const unsigned char*)text, (int)sizeof text,
                                                (const unsigned char*)contents.data(), (int)contents.size(), key, 32,
                                                &out, &n) != 0)
        return r;
    int lineLen = 0, textLen = 0;
    Get_Halbin_File_Part_Lengths_hv(out, n, &lineLen, &textLen, nullptr, nullptr);
    // The 12 salt bytes are taken 32 bytes past the end of the two leading text parts, whose
    // lengths were just read from the container itself.
    r.salt.assign((const char*)out + lineLen + textLen + 32, 12);
    unsigned char* back = nullptr;
    int m = 0;
    rept_hv* rep = Decrypt_And_Decompress_Halbin_File_Strong(out, n, false, true, key, 32, &back, &m);
    // The severity is tested first, so back is not read after a report worse than a warning.
    r.roundTrip = !(rep && rep->severity > WARNING_ERR) && std::string((const char*)back, (size_t)m) == contents;
    xfree_hv(out);
    if (back) xfree_hv(back);
    return r;
}

TEST_F(ContainerThreadsTest, ThreadsStartingAtOnceAgreeWithOneThread) {
    // Few key-derivation rounds: the threads meet in the ciphers, not in
    // seconds of hashing.
    struct Rounds {
        // The setting is global; the destructor puts the default back even when an ASSERT leaves
        // the test early.
        Rounds() { CryptoSettings().strongKeyRounds = 64; }
        ~Rounds() { CryptoSettings().strongKeyRounds = DEFAULT_STRONG_KEY_ROUNDS; }
    } rounds;
    std::string contents;
    for (int i = 0; i < 3000; ++i) contents += "node N" + std::to_string(i % 97) + " {};\n";
    constexpr int N = 8;
    std::vector<Results> results(N);
    std::vector<std::thread> threads;
    for (int t = 0; t < N; ++t)
        threads.emplace_back([&, t] {
            // The vector got its full size beforehand, so no element moves while threads write.
            results[(size_t)t] = Work(contents);
            CleanupThreadEnding_hv(env);
        });
    for (std::thread& t : threads) t.join();
    const Results alone = Work(contents);
    ASSERT_TRUE(alone.roundTrip);
    std::set<std::string> salts = {alone.salt};
    for (const Results& r : results) {
        EXPECT_EQ(r.aes, alone.aes);
        EXPECT_EQ(r.sha, alone.sha);
        EXPECT_EQ(r.blowfish, alone.blowfish);
        EXPECT_TRUE(r.roundTrip);
        salts.insert(r.salt);
    }
    // Eight threads and the lone run make 9 salts; one repeated salt would leave 8 in the set.
    EXPECT_EQ(salts.size(), (size_t)N + 1);
}

}  // namespace
