// The table steps of a learning run: learning the CPTs of a node list from
// a case file with the run's method, and smoothing them (counts lowered by
// the base experience, then a uniform share and a share of the node's
// overall distribution added).  Both also work without a work record,
// taking default settings.
#pragma once
#include "learning/learncontrol.h"
#include "model/bnodes.h"

struct rept_hv;

// Whether the CPT step asks before removing old tables, and asks for the
// degree (when the run does not fix them).
extern bool Ask_to_remove_cpts_when_learn_from_cases_pref;
extern bool Ask_for_degree_when_learn_from_cases_pref;

// Learns the CPTs of `nodes` (which loses its constant nodes).  Failures
// are thrown.
void LearnCPTsAsk(BndList_bn& nodes, AlgoTypeEN method, LearnWork* work);

// Smooths the CPTs of `nodes` as one revision; the report of ending it.
rept_hv* SmoothCPTsAsk(BndList_bn& nodes, LearnWork* work);

// Smooths one node's CPT (counts form) within a revision.
void SmoothCPTs(Bnode_bn& node, const LearnControl& control);
