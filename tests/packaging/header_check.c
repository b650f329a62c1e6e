/* Compiled as strict C99: the public header must be valid C on its own. */
#include "jovira.h"
#include "jovira.h" /* and guarded against a second inclusion */

int main(void) {
    environ_hv* env = 0;
    const char* version = 0;
    (void)env;
    (void)version;
    return 0;
}
