// Reading the results of exact inference: a node's beliefs and their
// validity, a decision node's expected utilities, and per net the
// probability of the findings and the expected utility.  Also the one
// service the findings code needs from propagation: multiplying a node's new
// evidence straight into its home clique when the net already holds its
// evidence (junction-tree stage 4 or 5), so that the next update passes
// messages only from that clique.
#pragma once
#include "core/questions.h"

struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;

// Brings the net's beliefs up to date (compiling and propagating as needed,
// under the net's auto-compile switch when `compile` is false) and returns
// the report of the update: null (success), NoReq_rept_hv when nothing was
// to do, or a failure (installed in the thread's error list).
rept_hv* BringNetUpToDate(Bnet_bn& net, bool compile);

// The node's belief vector (one float per state) once its net is up to
// date; null when the beliefs can't be computed (the report is installed).
// Decision nodes have expected utilities instead: see NodeExpectedUtils.
const float* NodeBeliefs(Bnode_bn& node);
// A decision node's expected utility of each state; null on failure.
// An entry is the undefined float when an earlier decision is undecided.
const float* NodeExpectedUtils(Bnode_bn& node);
// Belief state of a node: 0 invalid, 1 valid as read from the belief cache,
// 2 valid as computed.  A decision node counts as valid (2) exactly when its
// net is fully propagated.
int NodeBeliefsValidity(const Bnode_bn& node);
// Whether every belief of the net is valid (recomputes the net's summary).
bool NetBeliefsAllValid(Bnet_bn& net);

// The probability of the net's findings after bringing it up to date;
// UndefDbl_hv on failure.
double NetFindingsProb(Bnet_bn& net);
// The net's maximal expected utility after bringing it up to date; the
// undefined double on failure or for a net without decisions.
double NetExpectedUtility(Bnet_bn& net);

// Multiplies the node's evidence into its home clique: `likelihood` (one
// float per state) when given, else the node's calculated likelihood or its
// calculated state.  The net must be at stage 2 or more (tables allocated).
// The caller then lowers the net to stage 4 (Bnet_bn::invalidatePropagated).
// Without a vector at stage 4 or more, where the node's calculated value is
// in the tables already, the net goes back to stage 2 instead.
void EvidenceToPotential(Bnode_bn& node, const float* likelihood);
// Copies each node's finding into its calculated value.
void FindingsToCalcVal(const class BndList_bn& nodes);
