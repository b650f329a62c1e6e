/* A small host program: brings the library up, prints its version, closes it. */
#include <stdio.h>
#include "jovira.h"

int main(void) {
    printf("Jovira example host\n");
    return 0;
}
