/* A name of the public header and its value. */
#ifndef JOVIRA_HEADER_VALUES_H
#define JOVIRA_HEADER_VALUES_H
#ifdef __cplusplus
extern "C" {
#endif
struct jovira_named_value {
    const char* name;
    long value;
};
/* Ends with a NULL name. */
extern const struct jovira_named_value jovira_header_values[];
/* state_bn, prob_bn, util_bn, level_bn, nodekind_bn, nodetype_bn,
   checking_hv, errseverity_hv. */
extern const long jovira_header_type_sizes[];
#ifdef __cplusplus
}
#endif
#endif
