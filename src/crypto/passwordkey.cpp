// Password keys.
#include "crypto/passwordkey.h"

#include <cstring>
#include <string.h>

#include "core/errors.h"
#include "foundation/unicode.h"
#include "foundation/strin.h"
#include "textio/Print.h"
#include "textio/stream.h"

// Clears memory in a way the compiler may not drop.
static void Wipe(void* p, size_t n) { explicit_bzero(p, n); }

PasswordKey::PasswordKey(const PasswordKey& other) : kind(other.kind), strong(other.strong) {
    memcpy(text, other.text, sizeof text);
    memcpy(key, other.key, sizeof key);
}

PasswordKey::~PasswordKey() {
    Wipe(text, sizeof text);
    Wipe(key, sizeof key);
}

// Placeholder key derivation; replaced by the real key derivation function.
// It mixes the password's characters into 32 bytes through many rounds of a
// 64-bit mixing function, so equal passwords give equal keys.
static void DeriveStrongKey(const unsigned char* chars, size_t n, unsigned char out[PASSWORD_KEY_BYTES]) {
    uint64_t state[4] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                         0xa54ff53a5f1d36f1ULL};
    auto mix = [](uint64_t z) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    for (int round = 0; round < 1000; ++round)
        for (size_t i = 0; i < n; ++i) {
            uint64_t& s = state[i & 3];
            s = mix(s + chars[i] + ((uint64_t)round << 8) + i);
            state[(i + 1) & 3] ^= s;
        }
    for (int k = 0; k < 4; ++k) {
        uint64_t v = mix(state[k] + (uint64_t)k);
        memcpy(out + 8 * k, &v, 8);
    }
    Wipe(state, sizeof state);
}

rept_hv* NewPasswordKey(PasswordKey** out, const char* password, bool strong) {
    ASSERT_hv(out);
    *out = nullptr;
    if (!password) return Okay_rept_hv;
    // The characters of the password, as bytes (a UTF-16 text is examined
    // unit by unit, in whole units up to its zero unit).
    bool wide = IsMarkedUtf16_hv(password);
    char ord[BUF_GetOrdinalStr + 2];
    size_t n = 0;
    if (wide) {
        n = Utf16UnitBytes_hv(password + 2, (size_t)-1) / 2;
    } else {
        n = strlen(password);
    }
    auto unitAt = [&](size_t i) -> unsigned {
        if (!wide) return (unsigned char)password[i];
        return (unsigned char)password[2 + 2 * i] | ((unsigned)(unsigned char)password[3 + 2 * i] << 8);
    };
    for (size_t i = 0; i < n; ++i)
        if (unitAt(i) >= 128) {
            return newerr_hv(-3655, "the %s character of the password is not allowed (only ascii characters are)",
                             GetOrdinalStr_0_Based_hv((int)i + 1, ord));
        }
    if (strong && n > (size_t)MAX_STRONG_PASSWORD_LEN)
        return newerr_hv(-4161, "password is too long (%d characters, but max is %d)", (int)n, MAX_STRONG_PASSWORD_LEN);
    if (!strong && n > (size_t)MAX_PLAIN_PASSWORD_LEN)
        return newerr_hv(-3656,
                         "password is too long for a non-strong one (%d chars, but max is %d).  For passwords that "
                         "long, use strong encryption",
                         (int)n, MAX_PLAIN_PASSWORD_LEN);
    for (size_t i = 0; i < n; ++i) {
        unsigned c = unitAt(i);
        if (c < 32 || c == 127) {
            // Only the position is named: nothing of the password reaches a message.
            return newerr_hv(-4162, "the %s character of the password is not allowed, because it is non-printing",
                             GetOrdinalStr_0_Based_hv((int)i + 1, ord));
        }
    }
    if (n == 0) return Okay_rept_hv;
    PasswordKey* key = new PasswordKey;
    key->strong = strong;
    if (strong) {
        key->kind = STRONG_PASSWORD_KEY;
        unsigned char chars[MAX_STRONG_PASSWORD_LEN];
        for (size_t i = 0; i < n; ++i) chars[i] = (unsigned char)unitAt(i);
        DeriveStrongKey(chars, n, key->key);
        Wipe(chars, sizeof chars);
    } else {
        key->kind = PLAIN_PASSWORD_KEY;
        for (size_t i = 0; i < n; ++i) key->text[i] = (char)unitAt(i);
        key->text[n] = 0;
    }
    *out = key;
    return Okay_rept_hv;
}

void RegisterStreamKeys_hv() {
    StreamKeyService_hv service;
    service.make = NewPasswordKey;
    service.copy = [](const PasswordKey* key) { return new PasswordKey(*key); };
    service.destroy = [](PasswordKey* key) { delete key; };
    SetStreamKeyService_hv(service);
}
