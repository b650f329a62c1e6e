// Settings of the encryption subsystem: the fixed texts and bytes that the
// container writers and readers share, and the delay paid on a failed
// decryption.  They live here, in one place, so that reading and writing
// always agree; a host or a test may change them before use.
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
    // Seconds slept before a wrong password or a damaged file is reported,
    // which slows down guessing.
    double failureDelaySeconds;
};

extern CryptoSettings_hv CryptoSettings_hv_;
inline CryptoSettings_hv& CryptoSettings() { return CryptoSettings_hv_; }

// Writes n zero bytes at p (nothing when n <= 0), in a way the compiler
// keeps.
void WipeErase(void* p, long long n);
