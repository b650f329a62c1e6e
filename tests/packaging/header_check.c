/* Compiled as strict C99: the public header must be valid C on its own. */
#include "jovira.h"
#include "jovira.h" /* and guarded against a second inclusion */

/* The constants are usable where C wants constant expressions. */
static const int every_kind[] = {NATURE_NODE, CONSTANT_NODE, DECISION_NODE, UTILITY_NODE, DISCONNECTED_NODE};

int main(void) {
    environ_hv* env = 0;
    const char* version = 0;
    state_bn states[2];
    prob_bn probs[2];
    util_bn util = 0;
    level_bn level = 0;
    nodekind_bn kind = DECISION_NODE;
    nodetype_bn type = DISCRETE_TYPE;
    checking_hv checking = REGULAR_CHECK;
    errseverity_hv severity = ERROR_ERR;
    states[0] = EVERY_STATE;
    states[1] = UNDEF_STATE;
    probs[0] = probs[1] = 0.5f;
    switch (kind) {
    case NATURE_NODE: case CONSTANT_NODE: case DECISION_NODE: case UTILITY_NODE: case DISCONNECTED_NODE:
        break;
    default:
        return 1;
    }
    (void)env;
    (void)version;
    (void)states;
    (void)probs;
    (void)util;
    (void)level;
    (void)type;
    (void)checking;
    (void)severity;
    (void)every_kind;
    return IMPOSS_STATE < 0 && BELIEF_UPDATE > 0 ? 0 : 1;
}
