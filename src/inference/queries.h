// Belief and value queries of an updated net: beliefs, expected utilities,
// expected value and deviation, median and central interval, entropy, the
// net's expected utility, the probability of the findings and the most
// probable configuration.  Each makes what it needs valid first: results
// already valid are used as they are; otherwise the net is compiled (when
// its auto-compile flag says so) and its beliefs updated.
#pragma once

struct rept_hv;
class BndList_bn;
struct Bnet_bn;
struct Bnode_bn;

// Allows expected values and medians of continuous nodes whose first or
// last threshold is infinite: the unbounded end interval gets the width of
// its neighbour.
extern bool Calc_expected_value_even_if_unbounded_range_pref;

// Modes of the value queries: update beliefs when not valid; use only
// valid beliefs; use the stored vector, valid or not.
enum BeliefModeEN { BELIEFS_UPDATE = 0, BELIEFS_VALID_ONLY = 1, BELIEFS_STORED = 2 };

// The node's belief vector; on failure a shared vector of zeros (ZerosOnFail)
// or of undefined values; null for a node without states.  *report (when
// given) receives the outcome.
template <bool ZerosOnFail>
const float* GetNodeBeliefs_ibn(Bnode_bn& node, rept_hv** report);
// Expected utilities of a decision node (per state) or a utility node.
const float* GetNodeExpectedUtils_ibn(Bnode_bn& node, rept_hv** report);
// The undefined double when there is no answer.  A given `beliefs` vector
// is the node's distribution; its finding and beliefs are then not read.
double GetNodeExpectedValue_ibn(Bnode_bn& node, double* stdDev, int mode, const float* beliefs);
// The median; *width and *low (when given) receive the width and low end
// of the interval holding `mass` of the probability around it.
double GetNodeMedianValue_ibn(Bnode_bn& node, double* width, double* low, double mass, int mode,
                              const float* beliefs);
// Entropy in bits.
double GetNodeEntropy(Bnode_bn& node, int mode, const float* beliefs);
// The net's maximal expected utility; the undefined double when it has
// none (no utilities) or it can't be computed.
double GetNetExpectedUtility_ibn(Bnet_bn& net);
// 1 without findings; 0 for inconsistent findings (the report cleared
// unless `keepError`); -1 on other failures, the report given back.
double GetFindingsProbab_ibn(Bnet_bn& net, rept_hv** report, bool keepError);
// One state per node of `nodes` (which must be the net's node list) that
// together are a most probable configuration given the findings.
void MostProbableConfig_ibn(const BndList_bn& nodes, int* states, int unused);
