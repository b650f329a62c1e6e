// Exported functions of the transforms, until they join the public header.
#pragma once
#include "jovira.h"

#ifdef __cplusplus
extern "C" {
#endif
/* The most probable configuration of the states of nodes (the net's whole list, in its order) given the findings; nth must be 0. */
JOVIRA_API void MostProbableConfig_bn(const nodelist_bn* nodes, state_bn* config, int nth);
/* The same, with *num_entries (when given) the length of config on entry, -1 on failure and the number of nodes on success. */
JOVIRA_API void MostProbableConfig2_bn(const nodelist_bn* nodes, state_bn* config, int* num_entries, int nth);
/* Fills the setting with the most probable configuration of its nodes; net is not examined; nth must be 0. */
JOVIRA_API void MostProbableSetting_bn(net_bn* net, setting_bn* setting, int nth);
#ifdef __cplusplus
}
#endif
