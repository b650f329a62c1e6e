// Drawing random cases from a net: forward sampling with rejection (parents
// first, each node from its table given its parents' drawn values, the draw
// thrown away when it contradicts a finding), and junction-tree sampling
// (clique by clique from the propagated clique tables, never rejected).
// The drawn values are left in each node's scratch slots (state39,
// value39); GenerateRandomCase_ibn enters them as findings.
#pragma once
#include <cstdint>
#include <vector>

#include "model/bnodes.h"

struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;
struct RandGen_hv;

// The methods of GenerateRandomCase_ibn.
inline constexpr int DEFAULT_SAMPLING = 0, JUNCTION_TREE_SAMPLING = 1, FORWARD_SAMPLING = 2;

// A node without a usable table row is drawn uniformly over its states, and
// the undefined entries of a row share what its defined entries leave.
extern bool Use_uniform_for_missing_distributions_during_simulation_pref;
// After a junction-tree draw, continuous nodes get a real within their
// drawn state.
extern bool Enter_uniform_random_real_finding_to_match_random_state_pref;

// Working vectors reused across nodes and tries, so that a draw allocates
// nothing once they have grown.
struct SimScratch {
    std::vector<int> states;
    std::vector<double> values;
    SimScratch() {
        states.reserve(20);
        values.reserve(20);
    }
};

// The generator a net draws with: its own, else its environment's default.
RandGen_hv* NetRandGen(Bnet_bn* net);

// Draws one node given its parents' scratch values (parents already drawn
// carry `label` as klabel2).  0 drawn and consistent with the node's
// finding, -13 rejected, -12 nothing to draw from, -11 the parents' values
// hit a condition declared impossible (reported), -3 failed with a report
// pending.
int SimulateNodeValue(Bnode_bn& node, int64_t label, SimScratch& scratch, RandGen_hv& gen);
// Draws the nodes (parents first) until a try is accepted or `maxTries`
// tries were made: 0, -13 when all were rejected, or another code of
// SimulateNodeValue (-12 reported as -2139).  *tries (when given) gets the
// tries made.
int SimulateNodesReject(const BndList_bn& nodes, int64_t label, int64_t maxTries, RandGen_hv& gen,
                        SimScratch& scratch, int64_t* tries = nullptr);
// The nodes a draw of the targets must visit (those d-connected to them
// given the findings, with the found nodes among them and their ancestors
// so labelled), parents first.  Private reports: -2098 for a cycle, -2099
// for a delay link.
rept_hv* FindRelevantNodes(Bnodes_bn& out, const BndList_bn& targets);
// Whether the net of the nodes can be forward sampled (the compile check).
rept_hv* CheckNetForwardSimulate(const BndList_bn& nodes);
// The net check and the relevant nodes, a failure shown as "can't simulate
// case because ..." and returned.
rept_hv* PrepareForwardSampling(const BndList_bn& nodes, Bnodes_bn& relevant);
// Before forward draws of the nodes stamped `label` (the relevant nodes):
// null when every finding the draws do not check (one apart from those
// nodes, or taken as it is) is shown possible together with the others,
// else the error of belief updating (-2078 when the findings can't occur).
rept_hv* CheckFindingsBeyondDraw(Bnet_bn& net, int64_t label);

// Draws one case into the scratch slots of the listed nodes (and of the
// nodes the draw needs), as GenerateRandomCase_ibn without entering it.
int DrawRandomCase_ibn(const BndList_bn& nodes, int method, double maxTries, RandGen_hv* gen);
// Draws one case into the listed nodes' findings: method 0 picks, 1
// junction tree, 2 forward sampling with at most `maxTries` tries.  0, or a
// negative code (-13 every try rejected, -3 failed with a report pending).
int GenerateRandomCase_ibn(const BndList_bn& nodes, int method, double maxTries, RandGen_hv* gen);

// Junction-tree sampling: every node's scratch value from its finding, then
// the clique tables drawn from root outwards into the scratch states of
// their members.  The net must be compiled with its beliefs up to date.
// Okay_rept_hv or the failure.
rept_hv* SimulateCaseJuncNet(const BndList_bn& wanted, RandGen_hv& gen);
// Gives the continuous nodes of the list a real within their scratch
// state: the finding's real, else the calculated real, else the real
// function's entry when it agrees with the state, else a draw within the
// state's interval.
void RandomizeRealFromState39(const BndList_bn& nodes, RandGen_hv& gen);
