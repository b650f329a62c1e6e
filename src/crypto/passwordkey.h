// Password keys: the key made from a user's password that a stream or a net
// uses to encrypt or decrypt a container file; fresh salts; and password
// hash strings built on the scrypt variant.
#pragma once
#include <cstdint>

struct rept_hv;
class strin_hv;

enum PasswordKeyKindEN { NO_PASSWORD_KEY = 0, PLAIN_PASSWORD_KEY = 1, STRONG_PASSWORD_KEY = 2 };

inline constexpr int MAX_PLAIN_PASSWORD_LEN = 56;
inline constexpr int MAX_STRONG_PASSWORD_LEN = 1000;
inline constexpr int PASSWORD_KEY_BYTES = 32;
// Room for the key material prepareKey writes (56 characters and a zero).
inline constexpr int KEY_MATERIAL_BYTES = MAX_PLAIN_PASSWORD_LEN + 1;
// A password shorter than this is warned about.
inline constexpr int MIN_GOOD_PASSWORD_LEN = 8;

class PasswordKey {
public:
    int kind = PLAIN_PASSWORD_KEY;
    bool strong = false;
    // A plain key's password; a strong key's row of 'o's, one per byte of
    // its password (at most 56), which shows its length and nothing else.
    char text[MAX_PLAIN_PASSWORD_LEN + 1] = {0};
    // The hash of the password that a strong container's key is derived
    // from.  A plain key has it too, so that a plain key given for a file
    // that turns out to be strongly encrypted can still read it.
    unsigned char key[PASSWORD_KEY_BYTES] = {0};

    PasswordKey() = default;
    PasswordKey(const PasswordKey& other);
    PasswordKey& operator=(const PasswordKey&) = delete;
    // Wipes the text and the key bytes.
    ~PasswordKey();

    // Makes the strong key from the password's `n` characters (bytes): the
    // first 32 bytes of the SHA-512 digest of the characters followed by the
    // application text of the settings (when there is one).  A container
    // derives each file's key from these bytes with the file's salt and a
    // slow derivation (files of earlier versions use the bytes themselves).
    void hashFrom(const unsigned char* chars, int n);
    // A new strong key for the same password: for a plain key, the strong
    // key its password makes; for a strong key, a copy.
    PasswordKey* newStrongKey() const;
    // The text shown when a password is asked for: a row of 'o's as long as
    // the password, for either kind (the password itself is never shown).
    // Empty for a null key or kind 0.  `buf` holds KEY_MATERIAL_BYTES.
    static const char* getAskText(const PasswordKey* key, char* buf);
    // The password of a plain key; null for a null key or kind 0.  A strong
    // key has none (internal error).
    static const char* getTextCompatible(const PasswordKey* key);
    bool isEqual(const PasswordKey* other) const;
    // Writes the cipher key material into `out` (KEY_MATERIAL_BYTES of room)
    // and returns its length: a strong key's 32 bytes; a plain key's password
    // laid over the 56-character `builtin` text (56).  Callers wipe `out`.
    int prepareKey(unsigned char* out, const char* builtin) const;
};

// The key material for a stream or net that may have no key: `builtin`
// itself (56 bytes) when `key` is null, else key->prepareKey.
int PrepareKeyMaterial(const PasswordKey* key, unsigned char* out, const char* builtin);

// Checks a password (8-bit, or UTF-16 after the bytes 0xFF 0xFE): only
// ASCII (-3655), at most 1000 characters for a strong key (-4161) or 56 for a
// plain one (-3656), no non-printing character (-4162).  Null or the shared
// success report when acceptable.  No message shows any part of the password.
rept_hv* CheckUserPassword(const char* password, bool strong);

// Checks `password` and makes a key for it in *out, or none for a null or
// empty password.  A password that is refused gives its error report and no
// key.  A key made from a password of fewer than 8 characters comes with
// warning -5926; otherwise the shared success report.
rept_hv* NewPasswordKey(PasswordKey** out, const char* password, bool strong);

// 10 when the password has at least 8 bytes; else appends why it is weak to
// `message` and returns 0.
int CheckPasswordStrength(strin_hv& message, const char* password);

// Fills `len_salt` bytes (at most 64) with fresh random bytes from the
// operating system.  False when the system gives none: then nothing that
// needs a salt may go on.  The texts and data of the callers are accepted for
// the callers' sake and not mixed in.
bool MakeCryptoSalt(unsigned char* salt, int len_salt, const char* pers1, const char* pers2, const char* pers3,
                    const unsigned char* data, long long data_len);

// Password hash strings: ".Scp5.<params>.<salt>.<hash>", params as
// "%02x%02x%02x%04x" (log2 N, r, p, hash length), salt and hash in Base57.
void MakeCryptoMcf(strin_hv& mcf, int N, int r, int p, int hash_len, bool leading_dot, const char* salt_text,
                   const char* hash_text);
rept_hv* MakeHashAndMCF(strin_hv& mcf, const char* password, int password_len, int N, int r, int p, int hash_len,
                        int salt_len);
rept_hv* CheckAgainstHash(bool& matches, const char* mcf, const char* password, int password_len,
                          long long max_work);

// Whether `bytes` match a pattern of hexadecimal digit pairs ('*' as the
// first character of a pair matches any byte; white space between pairs is
// skipped).  `len` -1 compares as many bytes as the pattern has pairs.
bool MatchesByteArray(const unsigned char* bytes, const char* pattern, int len);

// Gives the streams the means to make, copy and wipe keys (called when the
// environment is made).
void RegisterStreamKeys_hv();
