// The one place where the encryption subsystem's fixed texts and bytes are
// given their values.
#include "crypto/cryptosettings.h"

#include <string.h>

CryptoSettings_hv CryptoSettings_hv_ = {
    /* builtinKeyText */ "k7#Vq2!mZr9@Lw4$Tn8%Hx3^Bd6&Pj1*Gs5(Fy0)Ec2-Ua7+Ov4=Ri9~",
    /* strongKeyAppText */ nullptr,
    /* containerIV */ {0x3A, 0x91, 0x5E, 0xC7, 0x08, 0xB4, 0x6D, 0xF2},
    /* containerTail */ 0xA5,
    /* containerSaltText */ "net container salt v10.",
    /* hashSaltText */ "Scp5",
    /* decryptDefaultKey */ "k7#Vq2!mZr9@Lw4$Tn8%Hx3^Bd6&Pj1*Gs5(Fy0)Ec2-Ua7+Ov4=Ri9~",
    /* strongKeyRounds */ DEFAULT_STRONG_KEY_ROUNDS,
    /* maxStrongKeyRounds */ DEFAULT_MAX_STRONG_KEY_ROUNDS,
    /* processorInstructions */ true,
};

void WipeErase(void* p, long long n) {
    if (p && n > 0) explicit_bzero(p, (size_t)n);
}
