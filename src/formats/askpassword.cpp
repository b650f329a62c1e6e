// The password question of a net (least form: one answer, strong keys only).
#include "formats/askpassword.h"

#include "core/errors.h"
#include "core/questions.h"
#include "crypto/cryptosettings.h"
#include "crypto/passwordkey.h"
#include "editing/nodeops.h"
#include "model/bnet.h"

void AskSetBnetPassword(Bnet_bn& net, bool) {
    if (!QuestionsAllowed_hv()) return;
    // Room for the longest password a strong key takes, and its terminator.
    char answer[1001] = {0};
    bool cancelled = false;
    AskString_fc_hv(answer, 1000, 0, &cancelled, 0,
                    "Enter the password to encrypt net '%s' with when it is saved (nothing for none):", net.name);
    if (cancelled) {
        WipeErase(answer, sizeof answer);
        return;
    }
    PasswordKey* key = nullptr;
    rept_hv* r = answer[0] ? NewPasswordKey(&key, answer, true) : nullptr;
    WipeErase(answer, sizeof answer);
    if (r && r != Okay_rept_hv && r->severity >= ERROR_ERR) return;
    net.setPassword(key, REGULAR_CHECK);
}
