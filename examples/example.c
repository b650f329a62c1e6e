/* A small host program: brings the library up, prints its version and the
   start-up message, closes it and prints the close message. */
#include <stdio.h>
#include "jovira.h"

int main(void) {
    char mesg[600];
    const char* version = NULL;
    environ_hv* env = NewJoviraEnviron_hv(NULL, NULL, NULL);
    if (!env) {
        fprintf(stderr, "could not create the Jovira environment\n");
        return 1;
    }
    int res = InitJovira2_bn(env, mesg);
    printf("%s\n", mesg);
    if (res < 0) {
        fprintf(stderr, "start-up failed\n");
        CloseJovira_bn(env, mesg);
        return 1;
    }
    GetJoviraVersion_bn(env, &version);
    printf("Version: %s (%d)\n", version ? version : "?", GetJoviraVersion_bn(env, NULL));
    res = CloseJovira_bn(env, mesg);
    printf("%s", mesg);
    return res == 0 ? 0 : 1;
}
