// Approximate inference by forward sampling with rejection: whole cases are
// drawn parents first, those that contradict the findings are thrown away,
// and the states of the requested nodes in the accepted ones are counted in
// the net's sampler, which gives their beliefs and the probability of the
// findings.  The sensitivity computation passes its object to count pairs
// of target and node states as well.
#pragma once
#include <cstdint>

#include "analyses/sampler.h"

struct rept_hv;
struct Bnet_bn;
struct RandGen_hv;

// Lets a net delete its sampler: when it goes, and on a change of its
// findings or model while no sampling run is going on.
void RegisterNetSamplerHooks_hv();
// Keeps the net's sampler only when it serves `nodes` (same nodes in the
// same order) for the same sensitivity object's target (or for none).
void DeleteSamplerIfDifferentProblem(Bnet_bn& net, const BndList_bn& nodes, Sensv1_bn* sensv);
// Once per net: refreshes its equations and refuses nets that sampling
// can't serve (-3411 decision nets, -3412 most-probable-explanation mode).
rept_hv* PrepareForSampling(Bnet_bn& net);
// Runs sampling until the net's sampler holds `numSamples` accepted
// samples.  NoReq for an empty list, Okay on success, else the failure
// (the samples drawn so far stay in the sampler).
rept_hv* InferByForwardSampling(const BndList_bn& nodes, int64_t numSamples, Sensv1_bn* sensv, bool mpe,
                                bool spareFlag, bool display, RandGen_hv* gen);
// P(node | target = t) from the pair counts, into vec (one per node state).
void GetSensvProbab(float* vec, const Sampler& sampler, int t, const Bnode_bn& node);
// The mean of the target's drawn real over the samples with node = y; 0
// when the node was never drawn in state y.
double GetExpectedTGivenWState(const Sampler& sampler, const Bnode_bn& node, int y);
// The mean and mean square of a node's drawn real over the accepted samples;
// false when the sampler does not serve the node or holds no sample.
bool GetSampledMoments(const Sampler& sampler, const Bnode_bn& node, double& mean, double& meanSq);

// Updates every belief of a net that is not compiled by sampling (10000
// samples): what belief updating does when the host allows it.
rept_hv* UpdateBeliefsBySampling(Bnet_bn* net, bool mpe, bool display);
// Connects belief updating to sampling (start-up).
void RegisterForwardSampling_hv();
