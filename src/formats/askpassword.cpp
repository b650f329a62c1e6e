// The password question of a net.
#include "formats/askpassword.h"

#include <cstring>

#include "core/errors.h"
#include "core/questions.h"
#include "crypto/cryptosettings.h"
#include "crypto/passwordkey.h"
#include "model/nodeops.h"
#include "model/bnet.h"

// Turns a typed answer into the key a net is encrypted with. The level is read once per dialogue
// and fixes both the length limit and the kind of key; the question then repeats until the answer
// is cancelled, unchanged, empty or accepted by NewPasswordKey.
int Encrypt_at_level_pref = 10;

bool AskSetBnetPassword(Bnet_bn& net, bool forFile) {
    if (Encrypt_at_level_pref == 0) {
        newerr_hv(-2839, "this version of >-Jovira is a special version created without encryption capability, "
                         "so you cannot enter a password");
        return true;
    }
    const bool strong = Encrypt_at_level_pref >= 20;
    const int limit = strong ? MAX_STRONG_PASSWORD_LEN : MAX_PLAIN_PASSWORD_LEN;
    // The edit starts as the current key's ask text (a row of 'o's, never
    // the password itself); without user input it stays so and nothing
    // changes.
    char startBuf[KEY_MATERIAL_BYTES];
    const char* startText = PasswordKey::getAskText(net.password, startBuf);
    const size_t startLen = strlen(startText);
    if (!QuestionsAllowed_hv()) return false;
    char answer[MAX_STRONG_PASSWORD_LEN + 1];
    for (;;) {
        // Clearing the whole buffer supplies the terminator, since memcpy copies at most `limit`
        // bytes without one and the buffer has a byte to spare. Doing it every round also keeps a
        // refused answer from being offered again.
        memset(answer, 0, sizeof answer);
        memcpy(answer, startText, startLen < (size_t)limit ? startLen : (size_t)limit);
        bool cancelled = false;
        if (forFile)
            AskString_fc_hv(answer, limit, 0, &cancelled, 0,
                            "Enter password to %sencrypt file: \n(empty for no encryption)", strong ? "strongly " : "");
        else
            AskString_fc_hv(answer, limit, 0, &cancelled, 0,
                            "Enter password to %sencrypt this net when it is saved: \n(empty for no encryption)",
                            strong ? "strongly " : "");
        if (cancelled) {
            WipeErase(answer, sizeof answer);
            return true;
        }
        const size_t len = strlen(answer);
        // This test comes before the one for an empty answer, so when the starting text is itself
        // empty, an empty answer ends here and setPassword is not called.
        if (len == startLen && memcmp(answer, startText, len) == 0) {
            WipeErase(answer, sizeof answer);
            return false;
        }
        if (len == 0) {
            net.setPassword(nullptr, REGULAR_CHECK);
            return false;
        }
        PasswordKey* key = nullptr;
        rept_hv* r = NewPasswordKey(&key, answer, strong);
        WipeErase(answer, sizeof answer);
        // A report below ERROR_ERR does not refuse the password; its key is still used.
        if (r && r != Okay_rept_hv && r->severity >= ERROR_ERR) {
            // The key starts as null, so deleting it is harmless when none was made.
            delete key;
            continue;   // refused: the question comes again
        }
        net.setPassword(key, REGULAR_CHECK);
        return false;
    }
}
