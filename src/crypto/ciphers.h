// Block ciphers, their modes, and stream ciphers: AES with CTR, CFB and CBC,
// AES-GCM, Blowfish (ECB and CBC), ChaCha and the Salsa20 core.  Cipher
// objects take key sizes in bits, the one-shot functions in bytes.  Broken
// preconditions are internal errors; the only failure result is
// DecryptAndAuthenticate's false.
#pragma once
#include <cstdint>

enum DirectionEN { ENCRYPT_DIR = 0, DECRYPT_DIR = 1 };

// AES (Rijndael with 128-bit blocks).
class CipherRij {
public:
    CipherRij() = default;
    CipherRij(const CipherRij&) = delete;
    CipherRij& operator=(const CipherRij&) = delete;
    ~CipherRij() { wipeErase(); }
    void setKey(DirectionEN direction, const unsigned char* key, int keysize);
    int getKeySize() const { return key_size; }
    DirectionEN getDirection() const { return dir; }
    void cryptBlock(unsigned char* out, const unsigned char* in) const;
    // Two blocks at once (a cipher keyed for encryption), interleaved so the
    // processor works on both while table lookups are pending.
    void encryptTwo(unsigned char* out0, const unsigned char* in0, unsigned char* out1,
                    const unsigned char* in1) const;
    void cryptCTR(unsigned char* out, const unsigned char* in, int len, unsigned char* counter,
                  unsigned char* stream, int& pos) const;
    int cryptCFB(DirectionEN mode, unsigned char* out, const unsigned char* in, int len, unsigned char* iv,
                 int& pos) const;
    void cryptCBC(DirectionEN mode, unsigned char* out, const unsigned char* in, int length,
                  unsigned char* iv) const;
    void wipeErase();
    // Whether the processor's AES instructions run this cipher (decided
    // when the key is set).
    bool usesProcessor() const { return hw; }
    // The round keys as the instructions take them, and the round count.
    const unsigned char* processorKeys() const { return hwKeys; }
    int roundCount() const { return rounds; }

private:
    int key_size = 0;
    int rounds = 0;
    DirectionEN dir = ENCRYPT_DIR;
    bool hw = false;
    uint32_t rk[60] = {0};
    unsigned char hwKeys[15 * 16] = {0};   // the round keys as bytes, for the instructions
};

// AES in Galois/counter mode.
class CipherGCM {
public:
    CipherGCM() = default;
    CipherGCM(const CipherGCM&) = delete;
    CipherGCM& operator=(const CipherGCM&) = delete;
    ~CipherGCM() { wipeErase(); }
    void setKey(const unsigned char* key, int keysize);
    int getKeySize() const { return aes.getKeySize(); }
    void start(DirectionEN direction, const unsigned char* iv, int iv_len, const unsigned char* aad, int aad_len);
    void update(unsigned char* out, const unsigned char* in, int length);
    void makeTag(unsigned char* tag, int tag_len);
    void multByH(unsigned char* x) const;
    void wipeErase();
    // Whether GHASH runs on the processor's carry-less multiply.
    bool usesProcessor() const { return clmul; }

private:
    void makeTables();
    void absorb(const unsigned char* data, long long n);   // GHASH over whole blocks, the last zero-padded

    DirectionEN dir = ENCRYPT_DIR;
    CipherRij aes;
    uint64_t HL[16] = {0}, HH[16] = {0};   // multiples of H by a nibble
    uint64_t SL[16] = {0}, SH[16] = {0};   // the same shifted by a nibble, reduced
    unsigned char H[16] = {0};             // the hash key, for the carry-less multiply
    bool clmul = false;
    unsigned char counter[16] = {0};
    unsigned char base_ectr[16] = {0};
    unsigned char buf[16] = {0};   // GHASH accumulator
    long long len = -1;            // message bytes so far; -1 before start
    long long add_len = 0;
};

void EncryptDecryptAesCbc(bool encrypt, unsigned char* out, const unsigned char* in, int length,
                          const unsigned char* key, int key_len, unsigned char* iv);
void EncryptDecryptAes(unsigned char* out, const unsigned char* in, int len, const unsigned char* key,
                       int key_len, const unsigned char* nonce, int nonce_len);
void EncryptDecryptAes2(unsigned char* out, const unsigned char* in, int len, const unsigned char* key,
                        int key_len, const unsigned char* nonce);
void EncryptAndMakeTag(unsigned char* out, const unsigned char* in, int len, const unsigned char* key, int key_len,
                       const unsigned char* iv, int iv_len, const unsigned char* aad, int aad_len,
                       unsigned char* tag, int tag_len);
bool DecryptAndAuthenticate(unsigned char* out, const unsigned char* in, int len, const unsigned char* key,
                            int key_len, const unsigned char* iv, int iv_len, const unsigned char* aad,
                            int aad_len, const unsigned char* tag, int tag_len);

// Blowfish.
class BlowfishECB {
public:
    BlowfishECB(const unsigned char* key, int key_len);
    BlowfishECB(const BlowfishECB&) = delete;
    BlowfishECB& operator=(const BlowfishECB&) = delete;
    // The key schedule lives in the P-array and S-boxes: wiped on release.
    ~BlowfishECB();
    void encryptBlock(unsigned int& left, unsigned int& right) const;
    void decryptBlock(unsigned int& left, unsigned int& right) const;
    static bool testSelf();

private:
    uint32_t F(uint32_t x) const;
    uint32_t P[18];
    uint32_t S[4][256];
};

class BlowfishCBC {
public:
    BlowfishCBC(const unsigned char* key, int key_len, const unsigned char* iv);
    ~BlowfishCBC();
    void setCBC_IV(const unsigned char* iv);
    void encrypt(const unsigned char* in, unsigned char* out, long long len);
    void decrypt(const unsigned char* in, unsigned char* out, long long len);

private:
    BlowfishECB ecb;
    uint32_t chainL = 0, chainR = 0;
};

void EncryptBlowfish_hv(unsigned char* buf, int buf_len, const unsigned char* key, int key_len,
                        const unsigned char* iv, unsigned char tail);
void DecryptBlowfish_hv(unsigned char* buf, int buf_len, const unsigned char* key, int key_len,
                        const unsigned char* iv, unsigned char tail);

// ChaCha and Salsa20.
class CipherChacha {
public:
    CipherChacha() = default;
    CipherChacha(const CipherChacha&) = delete;
    CipherChacha& operator=(const CipherChacha&) = delete;
    // The state holds the key: wiped on release.
    ~CipherChacha();
    void setKey(const unsigned char* key, int keysize);
    void setIV(const unsigned char* iv);
    void crypt(unsigned char* out, const unsigned char* in, int len, int rounds);

private:
    uint32_t state[16] = {0};
};

// The ChaCha and Salsa20 block functions on 16 words: rounds / 2 double
// rounds, the input added, 64 bytes written little-endian (out may be the
// input itself).
void HashChacha(unsigned char* out, const unsigned int* in, int rounds);
void HashSalsa(unsigned char* out, unsigned int* in, int rounds);
void EncryptChacha(unsigned char* out, const unsigned char* in, int len, const unsigned char* key, int keysize,
                   const unsigned char* iv, int rounds);
