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
/* A new net: the time-delay net unrolled along dimension dimn up to result_time, the first burn_time absorbed away; options must be empty or NULL. */
JOVIRA_API net_bn* ExpandNet_bn(net_bn* net, int dimn, double result_time, double burn_time, const char* options);
/* The node of an expanded net standing for name at *time (which becomes the end of its validity), or NULL. */
JOVIRA_API node_bn* GetNodeAtTime_bn(net_bn* net, const char* name, double* time);
#ifdef __cplusplus
}
#endif
