/* A host that brings the library up, reads its version and closes it. */
#include <stdio.h>
#include "jovira.h"

int main(void) {
    char mesg[600];
    const char* version = NULL;
    environ_hv* env = NewJoviraEnviron_hv(NULL, NULL, NULL);
    if (!env) return 1;
    if (InitJovira2_bn(env, mesg) != 0) {
        fprintf(stderr, "start-up failed: %s\n", mesg);
        return 2;
    }
    if (GetJoviraVersion_bn(env, &version) != 607 || !version) return 3;
    printf("%s\n", version);
    if (CloseJovira_bn(env, mesg) != 0) {
        fprintf(stderr, "close failed: %s\n", mesg);
        return 4;
    }
    return 0;
}
