// Password keys, salts and password hash strings.
#include "crypto/passwordkey.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string.h>
#include <sys/random.h>

#include "core/errors.h"
#include "crypto/cryptosettings.h"
#include "crypto/hashes.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "foundation/utils.h"
#include "textio/Print.h"
#include "textio/stream.h"

// Turns user passwords into keys for encrypted files, draws random salts, and makes and checks
// password hash strings. A password is checked, narrowed from 8-bit or UTF-16 text to single
// bytes, and then kept as text in a plain key or shown only as a row of 'o's in a strong one. Both
// kinds carry the hash, so a plain key can become a strong one without the password being asked
// for again. Hash strings take a path of their own: one function draws a salt, runs scrypt and
// joins the fields with dots, and its counterpart parses those fields, repeats the derivation and
// compares the Base57 texts.
PasswordKey::PasswordKey(const PasswordKey& other) : kind(other.kind), strong(other.strong) {
    memcpy(text, other.text, sizeof text);
    memcpy(key, other.key, sizeof key);
}

PasswordKey::~PasswordKey() {
    WipeErase(text, sizeof text);
    WipeErase(key, sizeof key);
}

namespace {
// The 32 bytes a strong key keeps: the start of the SHA-512 digest of the
// password and the settings' application text.
void HashPassword(unsigned char* key, const unsigned char* chars, int n) {
    // The application text is part of the hashed input, so changing that setting gives different
    // key bytes for the same password, and keys made before and after no longer agree.
    const char* app = CryptoSettings().strongKeyAppText;
    CryptoHasherSha512 hasher(false);
    hasher.update(chars, n);
    if (app) hasher.update(reinterpret_cast<const unsigned char*>(app), (int)strlen(app));
    unsigned char digest[64];
    hasher.finish(digest);
    memcpy(key, digest, PASSWORD_KEY_BYTES);
    WipeErase(digest, sizeof digest);
}
}  // namespace

// Sets only the text and the hash; the caller sets `kind` and `strong`. The row of 'o's stops at
// 56 while the hash covers all characters: a 70-character password shows 56 'o's, with the
// terminator in the last element of `text`. A zero or negative `n` leaves an empty row.
void PasswordKey::hashFrom(const unsigned char* chars, int n) {
    const int shown = n < MAX_PLAIN_PASSWORD_LEN ? n : MAX_PLAIN_PASSWORD_LEN;
    memset(text, 'o', (size_t)(shown > 0 ? shown : 0));
    text[shown > 0 ? shown : 0] = 0;
    HashPassword(key, chars, n);
}

// Nothing is hashed here: the copy already holds the hash that a plain key was given when it was
// made, so only the kind, the flag and the text change. The caller owns the result.
PasswordKey* PasswordKey::newStrongKey() const {
    PasswordKey* copy = new PasswordKey(*this);
    if (!strong) {
        copy->kind = STRONG_PASSWORD_KEY;
        copy->strong = true;
        // The length has to be taken before the wipe destroys the password. The memset below
        // writes no terminator, so the row relies on the wipe leaving zeros after it.
        const size_t n = strnlen(text, MAX_PLAIN_PASSWORD_LEN);
        WipeErase(copy->text, sizeof copy->text);
        memset(copy->text, 'o', n);
    }
    return copy;
}

// One strnlen serves both kinds, since a strong key's row of 'o's is as long as the password it
// stands for, up to 56.
const char* PasswordKey::getAskText(const PasswordKey* key, char* buf) {
    buf[0] = 0;
    if (!key || key->kind == NO_PASSWORD_KEY) return buf;
    const size_t n = strnlen(key->text, MAX_PLAIN_PASSWORD_LEN);
    memset(buf, 'o', n);
    buf[n] = 0;
    return buf;
}

// The pointer leads into the key itself, so it is valid only as long as the key lives and must not
// be freed.
const char* PasswordKey::getTextCompatible(const PasswordKey* key) {
    if (!key || key->kind == NO_PASSWORD_KEY) return nullptr;
    ASSERT_hv(key->kind != STRONG_PASSWORD_KEY);
    return key->text;
}

// Keys of different kinds are unequal even when they come from the same password and hold the same
// hash. To compare across kinds, convert the plain one with newStrongKey first.
bool PasswordKey::isEqual(const PasswordKey* other) const {
    if (other == this) return true;
    if (!other) return false;
    switch (kind) {
    case NO_PASSWORD_KEY:
        return other->kind == NO_PASSWORD_KEY;
    case PLAIN_PASSWORD_KEY:
        return other->kind == PLAIN_PASSWORD_KEY && strcmp(text, other->text) == 0;
    case STRONG_PASSWORD_KEY: {
        if (other->kind != STRONG_PASSWORD_KEY) return false;
        // Differences are gathered over all 32 bytes instead of stopping at the first, so the
        // running time does not tell where two keys part.
        unsigned diff = 0;
        for (int i = 0; i < PASSWORD_KEY_BYTES; ++i) diff |= (unsigned)(key[i] ^ other->key[i]);
        return diff == 0;
    }
    default:
        ASSERT_hv(0);
        return false;
    }
}

// `strong`, not `kind`, decides the form here, so the two must be kept in step. The strong form
// writes 32 bytes and no terminator; the plain form writes 56 characters and a zero, which the
// returned length leaves out.
int PasswordKey::prepareKey(unsigned char* out, const char* builtin) const {
    if (strong) {
        memcpy(out, key, PASSWORD_KEY_BYTES);
        return PASSWORD_KEY_BYTES;
    }
    ASSERT_hv(builtin && strlen(builtin) == (size_t)MAX_PLAIN_PASSWORD_LEN);
    char* dst = reinterpret_cast<char*>(out);
    OvStrings_hv(dst, MAX_PLAIN_PASSWORD_LEN, text, builtin);
    dst[MAX_PLAIN_PASSWORD_LEN] = 0;
    return MAX_PLAIN_PASSWORD_LEN;
}

int PrepareKeyMaterial(const PasswordKey* key, unsigned char* out, const char* builtin) {
    if (key) return key->prepareKey(out, builtin);
    // The builtin text must be exactly 56 characters, as the copy takes that many without looking
    // for its end.
    ASSERT_hv(builtin && strlen(builtin) == (size_t)MAX_PLAIN_PASSWORD_LEN);
    memcpy(out, builtin, MAX_PLAIN_PASSWORD_LEN);
    out[MAX_PLAIN_PASSWORD_LEN] = 0;
    return MAX_PLAIN_PASSWORD_LEN;
}

namespace {

// The characters of a password, 8-bit or UTF-16 after its mark, unit by
// unit in whole units up to its zero unit.
struct PasswordChars {
    const char* password;
    bool wide;
    size_t n;
    // A null password counts as zero characters, so callers that loop up to `n` never read through
    // the null pointer.
    explicit PasswordChars(const char* pw) : password(pw), wide(pw && IsMarkedUtf16_hv(pw)), n(0) {
        if (!pw) return;
        n = wide ? Utf16UnitBytes_hv(pw + 2, (size_t)-1) / 2 : strlen(pw);
    }
    // Skips the two mark bytes and joins each pair with the low byte first: the bytes 41 00 give
    // 0x41. `i` must be below `n`, as nothing is checked here.
    unsigned at(size_t i) const {
        if (!wide) return (unsigned char)password[i];
        return (unsigned char)password[2 + 2 * i] | ((unsigned)(unsigned char)password[3 + 2 * i] << 8);
    }
};

}  // namespace

// The tests run in a fixed order, so a password with several faults reports the first kind found:
// a non-ASCII character, then the length, then a non-printing character.
rept_hv* CheckUserPassword(const char* password, bool strong) {
    if (!password) return Okay_rept_hv;
    const PasswordChars pw(password);
    char ord[BUF_GetOrdinalStr + 2];
    for (size_t i = 0; i < pw.n; ++i)
        if (pw.at(i) >= 128)
            return newerr_hv(-3655, "the %s character of the password is not allowed (only ascii characters are)",
                             GetOrdinalStr_0_Based_hv((int)i + 1, ord));
    if (strong && pw.n > (size_t)MAX_STRONG_PASSWORD_LEN)
        return newerr_hv(-4161, "password is too long (%d characters, but max is %d)", (int)pw.n,
                         MAX_STRONG_PASSWORD_LEN);
    if (!strong && pw.n > (size_t)MAX_PLAIN_PASSWORD_LEN)
        return newerr_hv(-3656,
                         "password is too long for a non-strong one (%d chars, but max is %d).  For passwords that "
                         "long, use strong encryption",
                         (int)pw.n, MAX_PLAIN_PASSWORD_LEN);
    for (size_t i = 0; i < pw.n; ++i) {
        const unsigned c = pw.at(i);
        if (c < 32 || c == 127) {
            // Only the position is named: nothing of the password reaches a message.
            return newerr_hv(-4162, "the %s character of the password is not allowed, because it is non-printing",
                             GetOrdinalStr_0_Based_hv((int)i + 1, ord));
        }
    }
    return Okay_rept_hv;
}

int CheckPasswordStrength(strin_hv& message, const char* password) {
    const int n = password ? (int)strlen(password) : 0;
    if (n >= MIN_GOOD_PASSWORD_LEN) return 10;
    message.add("it has only ");
    message.add(n);
    message.add(" characters, but needs at least 8");
    return 0;
}

// An empty password succeeds without a key, so a caller must look at *out and not only at the
// report. When a key is made it belongs to the caller, even if a warning comes back with it.
rept_hv* NewPasswordKey(PasswordKey** out, const char* password, bool strong) {
    ASSERT_hv(out);
    *out = nullptr;
    if (!password) return Okay_rept_hv;
    // This check must come before the copying below: it limits the password to 1000 or 56
    // characters, which is what keeps it inside `chars` and `key->text`, and to ASCII, which lets
    // each unit fit in one byte.
    rept_hv* r = CheckUserPassword(password, strong);
    if (r && r != Okay_rept_hv && r->severity > WARNING_ERR) return r;
    const PasswordChars pw(password);
    if (pw.n == 0) return Okay_rept_hv;
    PasswordKey* key = new PasswordKey;
    key->strong = strong;
    unsigned char chars[MAX_STRONG_PASSWORD_LEN + 1];
    for (size_t i = 0; i < pw.n; ++i) chars[i] = (unsigned char)pw.at(i);
    chars[pw.n] = 0;
    if (strong) {
        key->kind = STRONG_PASSWORD_KEY;
        key->hashFrom(chars, (int)pw.n);
    } else {
        key->kind = PLAIN_PASSWORD_KEY;
        memcpy(key->text, chars, pw.n);
        key->text[pw.n] = 0;
        // A plain key needs the hash as well, because newStrongKey copies it rather than computing
        // it.
        HashPassword(key->key, chars, (int)pw.n);
    }
    *out = key;
    // The key is made either way; a weak one is warned about.
    strin_hv why;
    // The narrowed characters are measured, not `password`: strlen on UTF-16 text would stop at
    // the zero high byte of its first ASCII character.
    const bool shortOne = CheckPasswordStrength(why, reinterpret_cast<const char*>(chars)) == 0;
    WipeErase(chars, sizeof chars);
    if (shortOne) return newwarn_hv(-5926, "the password is weak: %s", why.getCStr());
    return Okay_rept_hv;
}

bool MakeCryptoSalt(unsigned char* salt, int len_salt, const char*, const char*, const char*, const unsigned char*,
                    long long) {
    ASSERT_hv(len_salt <= 64);
    if (len_salt <= 0) return true;
    ASSERT_hv(salt);
    int got = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // asks for the rest until the salt is full.
    while (got < len_salt) {
        const ssize_t r = getrandom(salt + got, (size_t)(len_salt - got), 0);
        if (r > 0) got += (int)r;
        else if (r < 0 && errno == EINTR) continue;
        else {
            // A partly filled salt is erased, so a caller cannot go on with it by mistake.
            WipeErase(salt, len_salt);
            return false;
        }
    }
    return true;
}

// ---- Password hash strings ----------------------------------------------------------

void MakeCryptoMcf(strin_hv& mcf, int N, int r, int p, int hash_len, bool leading_dot, const char* salt_text,
                   const char* hash_text) {
    // Each of these has two hex digits in the parameter field, and the reader expects exactly ten
    // in total. N = 16384, r = 8, p = 1 and a 32-byte hash give "0e08010020".
    ASSERT_hv(r <= 0xFF && p <= 0xFF);
    if (leading_dot) mcf.add(".");
    mcf.add("Scp5.");
    char params[32];
    Snprintf8_hv(params, sizeof params, "%02x%02x%02x%04x", (unsigned)ilog2_hv((double)N), (unsigned)r, (unsigned)p,
             (unsigned)hash_len);
    mcf.add(params);
    mcf.add(".");
    if (salt_text) mcf.add(salt_text);
    if (hash_text) {
        mcf.add(".");
        mcf.add(hash_text);
    }
}

namespace {
// Base57 text of bytes in a new array that is wiped and freed with it.
struct Base57Text {
    char* text = nullptr;
    int size = 0;
    Base57Text(const unsigned char* bytes, int n) {
        // One more than the digit count, for the terminator; the text is later used as a C string.
        size = NumBase57DigitsForNBytes(n) + 1;
        text = new char[(size_t)size];
        EncodeBase57(text, size, bytes, n, true);
    }
    ~Base57Text() {
        WipeErase(text, size);
        delete[] text;
    }
};
// Owns a zero-filled array and wipes it on every way out of the function, early error returns
// included. It must not be copied, as each destructor frees `p`. A size of 0 still allocates one
// byte, so `p` is never null.
struct WipedBytes {
    unsigned char* p;
    int n;
    explicit WipedBytes(int size) : p(new unsigned char[(size_t)(size > 0 ? size : 1)]()), n(size) {}
    ~WipedBytes() {
        WipeErase(p, n);
        delete[] p;
    }
};
}  // namespace

// The string is appended to `mcf`, and only after both the salt and the hash have succeeded, so a
// failure leaves `mcf` as it was. A `password_len` of -1 means a zero-terminated password.
rept_hv* MakeHashAndMCF(strin_hv& mcf, const char* password, int password_len, int N, int r, int p, int hash_len,
                        int salt_len) {
    ASSERT_hv(r >= 1 && p >= 1 && N >= 2);
    ASSERT_hv(hash_len >= 0 && salt_len >= 0);
    ASSERT_hv(salt_len <= 64);
    if (password_len == -1) password_len = password ? (int)strlen(password) : 0;
    WipedBytes salt(salt_len), hash(hash_len);
    if (!MakeCryptoSalt(salt.p, salt_len, nullptr, nullptr, CryptoSettings().hashSaltText, nullptr, 0))
        return newerr_hv(-5928, "the operating system gave no random bytes for a salt, so no password hash was made");
    const unsigned char* pw = reinterpret_cast<const unsigned char*>(password ? password : "");
    // The size for the error report starts from a double, so the product is not computed in int,
    // where large parameters would overflow.
    if (HashCryptoScrypt(hash.p, hash_len, pw, password_len, salt.p, salt_len, N, r, p) < 0)
        return newerr_mem_hv(-4152, (double)p * N * r * 128, "to create a password hash");
    Base57Text saltText(salt.p, salt_len), hashText(hash.p, hash_len);
    MakeCryptoMcf(mcf, N, r, p, hash_len, true, saltText.text, hashText.text);
    return Okay_rept_hv;
}

// The result is in `matches`; the report only tells whether the string could be processed. A wrong
// password is therefore a success report with `matches` false. `max_work` limits p * r * N: the
// parameters "0e08010020" need 1 * 8 * 16384 = 131072.
rept_hv* CheckAgainstHash(bool& matches, const char* mcf, const char* password, int password_len,
                          long long max_work) {
    // Set first, so that every error return below leaves it false.
    matches = false;
    if (password_len == -1) password_len = password ? (int)strlen(password) : 0;
    const char* s = mcf ? mcf : "";
    if (*s == '.') ++s;
    const char* dot = strchr(s, '.');
    if (!dot) {
        if (strcmp(s, "Scp5") == 0) return newerr_hv(-4154, "MCF is missing its hashing parameters");
        return newerr_hv(-4153, "MCF indicates unknown hashing algorithm '%s'", s);
    }
    if ((size_t)(dot - s) != 4 || strncmp(s, "Scp5", 4) != 0)
        return newerr_hv(-4153, "MCF indicates unknown hashing algorithm '%.*s'", (int)(dot - s), s);
    const char* params = dot + 1;
    const char* paramsEnd = strchr(params, '.');
    const size_t paramsLen = paramsEnd ? (size_t)(paramsEnd - params) : strlen(params);
    unsigned logN = 0, r = 0, p = 0, hashLen = 0;
    char paramText[16];
    // The length and the digits are checked by hand because sscanf's %x also accepts white space,
    // a sign or a 0x prefix, which would let malformed fields through.
    bool scanned = paramsLen == 10;
    if (scanned) {
        memcpy(paramText, params, 10);
        paramText[10] = 0;
        for (int i = 0; i < 10; ++i)
            if (!isxdigit((unsigned char)paramText[i])) scanned = false;
        scanned = scanned && sscanf(paramText, "%02x%02x%02x%04x", &logN, &r, &p, &hashLen) == 4;
    }
    if (!scanned) return newerr_hv(-4155, "MCF hashing parameters are not in correct format");
    if (p == 0 || r == 0 || logN < 1 || logN > 31 || hashLen == 0)
        return newerr_hv(-4169, "MCF parameters are out-of-range");
    const long long N = 1LL << logN;
    // Checked before any hashing, with room for the products.
    const double work = (double)p * (double)r * (double)N;
    // The parameters come from the string itself, so the cost they ask for is held to the caller's
    // limit before memory or time is spent on it.
    if (work > (double)max_work) return newerr_hv(-4157, "MCF requires too much computation");
    if (!paramsEnd || paramsEnd[1] == 0 || paramsEnd[1] == '.') return newerr_hv(-4158, "MCF is missing its salt");
    const char* saltText = paramsEnd + 1;
    const char* saltEnd = strchr(saltText, '.');
    const int saltTextLen = saltEnd ? (int)(saltEnd - saltText) : (int)strlen(saltText);
    if (!saltEnd || saltEnd[1] == 0) return newerr_hv(-4159, "MCF is missing its hash");
    const char* hashText = saltEnd + 1;
    // The hash ends at the next dot, if there is one, and whatever follows it is ignored.
    const char* hashEnd = strchr(hashText, '.');
    const int hashTextLen = hashEnd ? (int)(hashEnd - hashText) : (int)strlen(hashText);
    WipedBytes salt(NumBytesEncodedByBase57Digits(saltTextLen) + 1);
    int saltLen = 0;
    rept_hv* bad = DecodeBase57(salt.p, salt.n, saltText, saltTextLen, &saltLen);
    if (bad && bad != Okay_rept_hv && bad->severity > WARNING_ERR) return bad;
    // The scrypt variant's own limits, which the parameters may still break.
    if ((int64_t)r * p >= UINT32_MAX / 128 || (int64_t)r * N >= UINT32_MAX / 128)
        return newerr_hv(-4169, "MCF parameters are out-of-range");
    // The limits just checked also make the casts to int below valid: r * N stays under 33554431,
    // so N does too. With r = 8, a log2 N of 21 passes, while 22 gives 33554432 and is refused.
    WipedBytes hash((int)hashLen);
    const unsigned char* pw = reinterpret_cast<const unsigned char*>(password ? password : "");
    if (HashCryptoScrypt(hash.p, (int)hashLen, pw, password_len, salt.p, saltLen, (int)N, (int)r, (int)p) < 0)
        return newerr_mem_hv(-4160, (double)p * r * N * 128, "to create a password hash");
    Base57Text computed(hash.p, (int)hashLen);
    // Time depends only on the computed text's length.
    const int n = (int)strlen(computed.text);
    // A length difference alone makes `diff` nonzero: 44 against 43 gives 7. The loop still runs
    // over the whole computed text, with the index wrapping to stay inside the given one. An empty
    // given hash, as when two dots follow the salt, is forced to mismatch and never reaches the
    // modulo.
    unsigned diff = (unsigned)(n ^ hashTextLen);
    if (hashTextLen == 0) diff |= 1;
    for (int i = 0; i < n; ++i)
        diff |= (unsigned)(computed.text[i] ^ (hashTextLen ? hashText[i % hashTextLen] : 0));
    matches = diff == 0;
    return Okay_rept_hv;
}

// A `len` of 0 or below -1 matches without looking at the pattern. With `len` -1 the pattern sets
// the length, so `bytes` must hold at least as many bytes as it has pairs: "1F ** 0A" reads three
// and accepts any second byte.
bool MatchesByteArray(const unsigned char* bytes, const char* pattern, int len) {
    if (len != -1 && len <= 0) return true;
    const char* s = pattern ? pattern : "";
    auto hexValue = [](char c) -> int {
        const unsigned char u = (unsigned char)c;
        if (u >= sizeof AsciiToHexArr_hv) return 0;
        return AsciiToHexArr_hv[u];
    };
    for (int i = 0; len == -1 || i < len; ++i) {
        while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
        // Running out of pattern is a match only when the pattern sets the length; with a given
        // `len` it means too few pairs. Pairs beyond `len` are not looked at.
        if (!*s) return len == -1;
        if (!s[1] || s[1] == ' ' || s[1] == '\t' || s[1] == '\n' || s[1] == '\r') return false;   // a lone digit
        if (*s != '*') {
            const int v = hexValue(s[0]) * 16 + hexValue(s[1]);
            if (bytes[i] != (unsigned char)v) return false;
        }
        // Both characters are passed over for a wildcard too, so whatever follows the '*' within
        // its pair has no effect.
        s += 2;
    }
    return true;
}

// Copies and keys made through this service come from new, so they are to be given back through
// `destroy`, whose delete runs the destructor that wipes them.
void RegisterStreamKeys_hv() {
    StreamKeyService_hv service;
    service.make = NewPasswordKey;
    service.copy = [](const PasswordKey* key) { return new PasswordKey(*key); };
    service.destroy = [](PasswordKey* key) { delete key; };
    SetStreamKeyService_hv(service);
}
