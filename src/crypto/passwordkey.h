// Password keys: the key made from a user's password that a stream uses to
// encrypt or decrypt a container file.
#pragma once
#include <cstdint>

class rept_hv;

enum PasswordKeyKindEN { PLAIN_PASSWORD_KEY = 1, STRONG_PASSWORD_KEY = 2 };

inline constexpr int MAX_PLAIN_PASSWORD_LEN = 56;
inline constexpr int MAX_STRONG_PASSWORD_LEN = 1000;
inline constexpr int PASSWORD_KEY_BYTES = 32;

class PasswordKey {
public:
    int kind = PLAIN_PASSWORD_KEY;
    bool strong = false;
    char text[MAX_PLAIN_PASSWORD_LEN + 1] = {0};   // the password of a plain key
    unsigned char key[PASSWORD_KEY_BYTES] = {0};   // the derived key of a strong one

    PasswordKey() = default;
    PasswordKey(const PasswordKey& other);
    PasswordKey& operator=(const PasswordKey&) = delete;
    // Wipes the text and the key bytes.
    ~PasswordKey();
};

// Checks `password` (8-bit, or UTF-16 after the bytes 0xFF 0xFE) and makes a
// key for it in *out, or none for a null or empty password.  A password that
// is refused gives an error report (-3655, -3656, -4161 or -4162) and no key;
// success gives the shared success report.  No message ever shows any part
// of the password.
rept_hv* NewPasswordKey(PasswordKey** out, const char* password, bool strong);

// Gives the streams the means to make, copy and wipe keys (called when the
// environment is made).
void RegisterStreamKeys_hv();
