// The library's SHA-512 and AES-256-GCM against OpenSSL's EVP over 1 MiB,
// back to back: the library on the processor's AES and carry-less multiply
// instructions (where it has them) and on its tables alone, OpenSSL at full
// speed, and OpenSSL held to portable code
// (AES-NI and carry-less multiplication masked through OPENSSL_ia32cap,
// which OpenSSL reads only when it loads, so that run is a child process of
// this one).  Then a 50 MB net written and read through the container under
// a strong key, and the key derivations.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_library.h"
#include "bench_nets.h"
#include "core/env.h"
#include "core/memory.h"
#include "crypto/ciphers.h"
#include "crypto/container.h"
#include "crypto/cryptosettings.h"
#include "crypto/hashes.h"
#include "crypto/passwordkey.h"
#include "formats/netwrite.h"
#include "model/bnet.h"
#include "tables/pottable.h"
#include "textio/FileStr.h"

namespace {

constexpr size_t MiB = 1 << 20;

const std::vector<unsigned char>& Data() {
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> d(MiB);
        std::mt19937 gen(5);
        for (auto& c : d) c = (unsigned char)gen();
        return d;
    }();
    return data;
}

const unsigned char Key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const unsigned char Iv[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};

// One AES-256-GCM encryption of 1 MiB with its tag through OpenSSL's EVP.
void OsslGcm(unsigned char* out, unsigned char* tag) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, Key, Iv);
    int n = 0;
    EVP_EncryptUpdate(ctx, out, &n, Data().data(), (int)MiB);
    EVP_EncryptFinal_ex(ctx, out + n, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
}

// Bytes per second of OpenSSL's AES-256-GCM, measured over about a second.
double OsslGcmRate() {
    std::vector<unsigned char> out(MiB + 16);
    unsigned char tag[16];
    OsslGcm(out.data(), tag);
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    double seconds = 0;
    do {
        OsslGcm(out.data(), tag);
        ++rounds;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 1.0);
    return rounds * (double)MiB / seconds;
}

// The child run: OpenSSL loaded with AES-NI and carry-less multiplication
// masked prints its rate and ends before the benchmarks start.
const bool ChildRun = [] {
    const char* child = getenv("JOVIRA_BENCH_GCM_CHILD");
    if (!child || strcmp(child, "1") != 0) return false;
    printf("%.6e\n", OsslGcmRate());
    fflush(stdout);
    _exit(0);
}();

// The rate of OpenSSL held to portable code, from a child process; 0 when
// it cannot be run.
double PortableOsslGcmRate() {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        setenv("JOVIRA_BENCH_GCM_CHILD", "1", 1);
        // Bit 57: AES-NI; bit 33: PCLMULQDQ (of the first capability word).
        setenv("OPENSSL_ia32cap", "~0x200000200000000", 1);
        execl("/proc/self/exe", "jovira_bench", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    char buf[64] = {0};
    const ssize_t got = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got > 0 ? atof(buf) : 0;
}

void BM_Sha512_Ours(benchmark::State& state) {
    unsigned char out[64];
    for (auto _ : state) {
        HashCryptoFull(out, Data().data(), (int)MiB, false);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)MiB);
}
BENCHMARK(BM_Sha512_Ours)->Unit(benchmark::kMillisecond);

void BM_Sha512_OpenSSL(benchmark::State& state) {
    unsigned char out[64];
    unsigned n = 0;
    for (auto _ : state) {
        EVP_Digest(Data().data(), MiB, out, &n, EVP_sha512(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)MiB);
}
BENCHMARK(BM_Sha512_OpenSSL)->Unit(benchmark::kMillisecond);

void BM_Aes256Gcm_Ours(benchmark::State& state) {
    std::vector<unsigned char> out(MiB);
    unsigned char tag[16];
    for (auto _ : state) {
        EncryptAndMakeTag(out.data(), Data().data(), (int)MiB, Key, 32, Iv, 12, nullptr, 0, tag, 16);
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)MiB);
}
BENCHMARK(BM_Aes256Gcm_Ours)->Unit(benchmark::kMillisecond);

// The same on the tables alone, as on a processor without the instructions.
void BM_Aes256Gcm_OursTables(benchmark::State& state) {
    std::vector<unsigned char> out(MiB);
    unsigned char tag[16];
    CryptoSettings().processorInstructions = false;
    for (auto _ : state) {
        EncryptAndMakeTag(out.data(), Data().data(), (int)MiB, Key, 32, Iv, 12, nullptr, 0, tag, 16);
        benchmark::DoNotOptimize(tag);
    }
    CryptoSettings().processorInstructions = true;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)MiB);
}
BENCHMARK(BM_Aes256Gcm_OursTables)->Unit(benchmark::kMillisecond);

void BM_Aes256Gcm_OpenSSL(benchmark::State& state) {
    std::vector<unsigned char> out(MiB + 16);
    unsigned char tag[16];
    for (auto _ : state) {
        OsslGcm(out.data(), tag);
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)MiB);
}
BENCHMARK(BM_Aes256Gcm_OpenSSL)->Unit(benchmark::kMillisecond);

// Portable OpenSSL, measured in the child; each iteration stands for one
// MiB at that rate.
void BM_Aes256Gcm_OpenSSLPortable(benchmark::State& state) {
    static const double rate = PortableOsslGcmRate();
    if (rate <= 0) {
        state.SkipWithError("the child run with OPENSSL_ia32cap failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime((double)MiB / rate);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)MiB);
}
BENCHMARK(BM_Aes256Gcm_OpenSSLPortable)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- A 50 MB net through the container -------------------------------------------------

// A net whose text is about 50 MB: 315 nodes of 10 states, node i with the
// three nodes before it as parents (a table of 10^4 random probabilities).
Bnet_bn* BigNet() {
    StartLibrary();
    static Bnet_bn* net = NewChainOfTens("Big", 315, 100000);
    return net;
}

const std::string& BigNetText() {
    static const std::string text = NetFileText(*BigNet());
    return text;
}

long PeakRssKiB() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_BigNetThroughContainer(benchmark::State& state) {
    StartLibrary();
    environ_hv* env = CurEnv_hv;
    net_bn* net = BigNet();
    long long textBytes = (long long)BigNetText().size(), fileBytes = 0;
    const long before = PeakRssKiB();
    for (auto _ : state) {
        stream_hv* s = NewMemoryStream_hv("big.jova", env, nullptr);
        SetStreamEncryption_hv(s, "strong", "a strong pass phrase");
        WriteNet_bn(net, s);
        GetStreamContents_hv(s, &fileBytes);
        net_bn* back = ReadNet_bn(s, 0);
        if (!back) state.SkipWithError("the big net did not read back");
        else DeleteNet_bn(back);
        DeleteStream_hv(s);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * textBytes * 2);
    state.counters["text_MB"] = (double)textBytes / 1e6;
    state.counters["file_MB"] = (double)fileBytes / 1e6;
    state.counters["peak_RSS_MB"] = (double)PeakRssKiB() / 1024.0;
    state.counters["RSS_growth_MB"] = (double)(PeakRssKiB() - before) / 1024.0;
}
BENCHMARK(BM_BigNetThroughContainer)->Unit(benchmark::kMillisecond)->Iterations(2);

// The container alone on the same 50 MB text: compress, encrypt, and back.
void BM_BigTextContainerOnly(benchmark::State& state) {
    StartLibrary();
    const std::string& text = BigNetText();
    const char header[] = "// encrypt = 2;\r\n";
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int n = 0;
        Compress_And_Encrypt_Halbin_File_Strong("JOVA=1", true, (const unsigned char*)header, (int)sizeof header,
                                                (const unsigned char*)text.data(), (int)text.size(), Key, 32, &out, &n);
        unsigned char* back = nullptr;
        int m = 0;
        Decrypt_And_Decompress_Halbin_File_Strong(out, n, false, true, Key, 32, &back, &m);
        xfree_hv(out);
        xfree_hv(back);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size() * 2);
}
BENCHMARK(BM_BigTextContainerOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Key derivation -------------------------------------------------------------------

// The key bytes of a strong password: one SHA-512 pass over the password
// (each file's AES key is then derived from them, below).
void BM_StrongKeyFromPassword(benchmark::State& state) {
    StartLibrary();
    for (auto _ : state) {
        PasswordKey* key = nullptr;
        NewPasswordKey(&key, "a strong pass phrase", true);
        benchmark::DoNotOptimize(key);
        delete key;
    }
}
BENCHMARK(BM_StrongKeyFromPassword)->Unit(benchmark::kMicrosecond);

// A strong file's AES key from the password's key bytes: PBKDF2-HMAC-SHA-512
// with the rounds new files get, paid once per write and once per read (and
// by a guesser per guess).  It needs no memory beyond two hasher states.
void BM_StrongFileKeyDerivation(benchmark::State& state) {
    StartLibrary();
    unsigned char out[32];
    const unsigned char salt[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
    for (auto _ : state) {
        DeriveHalbinKey(out, Key, salt, 16, DEFAULT_STRONG_KEY_ROUNDS);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StrongFileKeyDerivation)->Unit(benchmark::kMillisecond);

// The same derivation through OpenSSL, the reference for its cost.
void BM_StrongFileKeyDerivation_OpenSSL(benchmark::State& state) {
    unsigned char out[32];
    const unsigned char salt[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC((const char*)Key, 32, salt, 16, DEFAULT_STRONG_KEY_ROUNDS, EVP_sha512(), 32, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StrongFileKeyDerivation_OpenSSL)->Unit(benchmark::kMillisecond);

// The scrypt variant of the password hash strings at N = 16384, r = 8, p = 1.
void BM_ScryptVariant(benchmark::State& state) {
    StartLibrary();
    unsigned char out[32];
    for (auto _ : state) {
        HashCryptoScrypt(out, 32, (const unsigned char*)"password", 8, (const unsigned char*)"salt", 4, 16384, 8, 1);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ScryptVariant)->Unit(benchmark::kMillisecond);

}  // namespace
