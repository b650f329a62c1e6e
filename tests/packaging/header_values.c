/* The constants of the public header as a host compiled as plain C sees
   them, by name, for the check against the library's own values. */
#include <stddef.h>
#include "jovira.h"
#include "header_values.h"

#define NAMED(x) {#x, (long)(x)}

const struct jovira_named_value jovira_header_values[] = {
    NAMED(UNDEF_STATE), NAMED(IMPOSS_STATE), NAMED(EVERY_STATE),
    NAMED(NATURE_NODE), NAMED(CONSTANT_NODE), NAMED(DECISION_NODE), NAMED(UTILITY_NODE),
    NAMED(DISCONNECTED_NODE),
    NAMED(CONTINUOUS_TYPE), NAMED(DISCRETE_TYPE),
    NAMED(FALSE_ALERT_ERR), NAMED(REPORT_ERR), NAMED(NOTICE_ERR), NAMED(WARNING_ERR), NAMED(ERROR_ERR),
    NAMED(XXX_ERR),
    NAMED(NO_CHECK), NAMED(QUICK_CHECK), NAMED(REGULAR_CHECK), NAMED(COMPLETE_CHECK),
    NAMED(OUT_OF_MEMORY_COND), NAMED(USER_HALTED_COND), NAMED(API_MADE_COND), NAMED(INCONSIS_FINDINGS_COND),
    NAMED(BELIEF_UPDATE), NAMED(ALL_THREADS),
    NAMED(CREATE_EVENT), NAMED(DUPLICATE_EVENT), NAMED(REMOVE_EVENT),
    NAMED(NO_VISUAL_INFO), NAMED(NO_WINDOW), NAMED(MINIMIZED_WINDOW), NAMED(REGULAR_WINDOW),
    NAMED(COUNTING_LEARNING), NAMED(NO_LEARNING), NAMED(EM_LEARNING), NAMED(GRADIENT_DESCENT_LEARNING),
    {NULL, 0}};

/* The value types have the sizes the library's vectors use. */
const long jovira_header_type_sizes[] = {
    (long)sizeof(state_bn), (long)sizeof(prob_bn), (long)sizeof(util_bn), (long)sizeof(level_bn),
    (long)sizeof(nodekind_bn), (long)sizeof(nodetype_bn), (long)sizeof(checking_hv),
    (long)sizeof(errseverity_hv)};
