// Deterministic updating: the calculated values of nodes that are
// functions of their parents, worked out from the parents' calculated
// values until nothing more follows, checked against the nodes' own
// findings, and entered into the junction tree as evidence.
#pragma once

#include "foundation/vect.h"

struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;

// When on, belief updating brings the calculated values up to date before
// it enters evidence, and a propagated net's calculated values are trusted.
extern bool Do_deterministic_updating_before_every_belief_updating_pref;

// Brings the calculated values of the whole net up to date: passes over the
// nodes until one changes nothing.  The first error ends it and is returned.
rept_hv* DoDeterministicUpdating(Bnet_bn& net);
// Computes one node's value from its parents' calculated values and
// combines it into its calculated value; *changed (when given) is set when
// that changed.  Errors -2436, -2437, -2438 are installed and returned.
rept_hv* DeterminUpdateNode(Bnode_bn& node, bool* changed, bool unused);
// Makes the node's calculated value as determined as its ancestors allow,
// evaluating them first; whether the value is then known.
bool DeterminUpdateNodeRecurse(Bnode_bn& node);
bool DeterminUpdateNodeRecurse_Cycle(Bnode_bn& node, long long label);
// The node's deterministic equation at its parents' calculated values: 0
// with the state (discrete) or real written, or -3 without an answer.
int GetDeterminEqnResult(Bnode_bn& node, int& state, double& real, vec_hv<double>& parentValues);
// Whether the node can be evaluated deterministically: a function table, or
// an equation that compiles to a deterministic one.
bool PrepareDeterminReln(Bnode_bn& node);
// Registered by the equation subsystem at start-up: the evaluation behind
// GetDeterminEqnResult, and whether a node's equation compiles to a
// deterministic one.
extern int (*DeterminEqnResultHook)(Bnode_bn& node, int& state, double& real, vec_hv<double>& parentValues);
extern bool (*DeterminEqnUsableHook)(Bnode_bn& node);
// Whether the node has a real function table without undefined entries.
bool DeterminvAllDefined(const Bnode_bn& node);
