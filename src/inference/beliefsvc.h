// What findings, deterministic updating and the queries need from belief
// propagation, in one place: belief validity of a node, invalidating what a
// change of findings reaches, multiplying added evidence into the home
// clique, and bringing a net's beliefs up to date.
#pragma once

struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;

// The node's beliefs are valid as computed; the net's summary is unknown.
void SetBeliefsValid_bn(Bnode_bn& node);
// Messages must pass again, the evidence staying in the potentials.
void InvalidatePropagated_bn(Bnet_bn& net);
// After a change of the node's finding: the beliefs it can reach go
// invalid (with withFindings, those of nodes with findings too).
void InvalidateBeliefsOfDConnected_bn(Bnode_bn& node, bool withFindings);
// A constant's value changed: constants are registered again, the junction
// tree goes and every belief is invalid.
void NotifyConstNodeChanged_bn(Bnode_bn& node);
// Multiplies newly added evidence of the node into its home clique and
// marks the propagation stale; UseCalcStateMarker_bn asks for the node's
// calculated state.  Where the tree can't take it, the clique tables are
// marked for re-initialisation instead, so the next update is full.
void EvidenceToPotential_bn(Bnode_bn& node, const float* likelihood);
// Compiles (when `compile`, or when the net's auto-compile flag says so)
// and updates the net's beliefs; the report of the update.
rept_hv* UpdateNetBeliefs_bn(Bnet_bn& net, bool compile);
