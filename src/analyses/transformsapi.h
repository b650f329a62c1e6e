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
/* Removes the listed nodes keeping what the net says about the rest (findings folded in, decisions resolved), as one undo step; the list is emptied. */
JOVIRA_API void AbsorbNodes_bn(nodelist_bn* nodes);
/* Gives each decision node of the list's net its optimal policy and the net its expected utility (one utility node; nothing else changes). */
JOVIRA_API void OptimizeDecisions_bn(nodelist_bn* nodes);
#ifdef __cplusplus
}
#endif
