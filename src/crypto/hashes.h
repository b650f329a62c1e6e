// Hashes, MACs and key derivation: SHA-512 and SHA-384, HMAC over them,
// PBKDF2, the library's scrypt (PBKDF2-HMAC-SHA-512 and an 8-round ChaCha
// core in its block mix) and BLAKE2b.
#pragma once
#include <cstdint>

class CryptoHasherSha512 {
public:
    explicit CryptoHasherSha512(bool is384 = false);
    CryptoHasherSha512(const CryptoHasherSha512&) = default;
    CryptoHasherSha512& operator=(const CryptoHasherSha512&) = default;
    ~CryptoHasherSha512() { wipeErase(); }
    void init();
    void update(const unsigned char* data, int len);
    void finish(unsigned char* out);
    void makeHash(unsigned char* out, const unsigned char* data, int len);
    void hashBlock(const unsigned char* block);
    int digestLen() const { return is384 ? 48 : 64; }
    void wipeErase();

private:
    bool is384 = false;
    uint64_t num_hi = 0, num_lo = 0;   // byte count; num_hi -1 once finished
    uint64_t h[8] = {0};
    unsigned char block[128] = {0};
    uint64_t sched[16] = {0};   // the message schedule of the block being hashed
};

class CryptoHasherHmac {
public:
    explicit CryptoHasherHmac(bool is384 = false) : hasher(is384) {}
    ~CryptoHasherHmac();
    void setKey(const unsigned char* key, int len);
    void update(const unsigned char* data, int len) { hasher.update(data, len); }
    void reset();
    void finish(unsigned char* out);
    void makeHash(unsigned char* out, const unsigned char* data, int len, const unsigned char* key, int key_len);
    int digestLen() const { return hasher.digestLen(); }

private:
    CryptoHasherSha512 hasher;
    unsigned char ipad[128] = {0};
    unsigned char opad[128] = {0};
};

class CryptoHasherBlake {
public:
    static constexpr int MAX_OUT_LEN = 64;
    static constexpr int MAX_KEY_LEN = 64;
    CryptoHasherBlake() = default;
    ~CryptoHasherBlake() { wipeErase(); }
    void init(int out_len, const unsigned char* key, int key_len);
    void update(const unsigned char* data, int len);
    void finish(unsigned char* out, unsigned char out_len);
    void incr_counter(int n);
    void wipeErase();

private:
    uint64_t h[8] = {0};
    uint64_t t[2] = {0};
    uint64_t f[2] = {0};
    unsigned char buf[128] = {0};
    int buflen = -1;
};

void HashBlakeCore(unsigned long long* h, const unsigned long long* t, const unsigned long long* f,
                   const unsigned char* block);

void HashCryptoFull(unsigned char* out, const unsigned char* data, int len, bool is384);
void HashCrypto(unsigned char* out, int out_len, const unsigned char* data, int len);
void HashCryptoKeyed(unsigned char* out, int out_len, const unsigned char* data, int data_len,
                     const unsigned char* key, int key_len);
void HashCryptoPbkdf2(unsigned char* out, int out_len, const unsigned char* password, int password_len,
                      const unsigned char* salt, int salt_len, int iterations);
int HashCryptoScrypt(unsigned char* out, int out_len, const unsigned char* password, int password_len,
                     const unsigned char* salt, int salt_len, int N, int r, int p);
int HashBlake(unsigned char* out, const unsigned char* in, int in_len, const unsigned char* key, int key_len,
              int out_len);

// The parts of the scrypt construction, open so that tests can run them with
// another core and another pseudo-random function: the block mix over 2r
// 64-byte blocks with the given core, and ROMix over one block of 128r bytes.
using ScryptCore_hv = void (*)(unsigned char* out, const unsigned int* in);
using ScryptPrf_hv = void (*)(unsigned char* out, int out_len, const unsigned char* password, int password_len,
                              const unsigned char* salt, int salt_len);
void BlockMix(unsigned int* out, const unsigned int* in, int r, ScryptCore_hv core = nullptr);
// Returns 0, or -1 when the table cannot be allocated.
int ScryptWith(unsigned char* out, int out_len, const unsigned char* password, int password_len,
               const unsigned char* salt, int salt_len, int N, int r, int p, ScryptCore_hv core, ScryptPrf_hv prf);
