// Settings of the encryption subsystem: the fixed texts and bytes that the
// container writers and readers share, the cost of the key derivation that
// makes a strong container's key from its password, and whether the ciphers
// use the processor's instructions.  They live here, in one place, so that
// reading and writing always agree; a host or a test may change them before
// use.
#pragma once
#include <cstddef>

struct CryptoSettings_hv {
    // The 56-character key text that a plain password is laid over, and the
    // key material of a container written without a password.
    const char* builtinKeyText;
    // An application text appended to a password before it is hashed into a
    // strong key (none when null).
    const char* strongKeyAppText;
    // The initialisation vector and the tail byte of the legacy container
    // cipher.
    unsigned char containerIV[8];
    unsigned char containerTail;
    // Personalisation texts fed into the salts of containers (23 characters)
    // and of password hash strings (4 characters).
    const char* containerSaltText;
    const char* hashSaltText;
    // The 56-character key that the bare decrypting reader uses when it is
    // given none.
    const char* decryptDefaultKey;
    // Rounds of PBKDF2-HMAC-SHA-512 with which a strong container's key is
    // derived from its password and salt; the count is stored in the file, so
    // raising it here leaves earlier files readable.  This cost, paid per
    // guess, is what slows down guessing.
    int strongKeyRounds;
    // The most rounds a file may ask for: a file asking for more is refused
    // before any work is done, so that a hostile file cannot make the reader
    // spend minutes on its key.
    int maxStrongKeyRounds;
    // Whether AES and GHASH use the processor's instructions where it has
    // them (checked at run time); false keeps every cipher on its tables.
    // Read when a cipher's key is set.
    bool processorInstructions;
};

inline constexpr int DEFAULT_STRONG_KEY_ROUNDS = 210000;
inline constexpr int DEFAULT_MAX_STRONG_KEY_ROUNDS = 20 * DEFAULT_STRONG_KEY_ROUNDS;

extern CryptoSettings_hv CryptoSettings_hv_;
inline CryptoSettings_hv& CryptoSettings() { return CryptoSettings_hv_; }

// Writes n zero bytes at p (nothing when n <= 0), in a way the compiler
// keeps.
void WipeErase(void* p, long long n);
