// The forward-sampling accumulator a net keeps between sampling runs: the
// state counts and real-value sums of the nodes it serves, its accepted
// samples and draws, and, when it serves a sensitivity object, the pair
// counts of target and node states.  Repeated runs on the same problem add
// samples instead of starting over; the net's change notes (level 2 or
// more) drop it while no run is going on, through the hooks the net model
// declares (model/ownedhooks.h) and analyses/forwardsample.cpp registers.
#pragma once
#include <cstdint>

#include "model/bnodes.h"

struct Sensv1_bn;
struct Bnode_bn;

class Sampler {
public:
    BndList_bn nodes;                 // the nodes served (the caller's list without constants)
    int64_t** stateCounts = nullptr;  // per node, one count per state (null for nodes without states)
    double* sums = nullptr;           // per node: sum of the drawn reals
    double* sumsSq = nullptr;         // per node: sum of their squares
    int64_t numSamples = 0;           // accepted samples
    int64_t numDraws = 0;             // samples drawn, accepted or not
    bool inUse = false;               // a sampling run is going on
    Sensv1_bn* sensv = nullptr;       // the sensitivity object served, or null
    Bnode_bn* target = nullptr;       // its target
    int64_t** counts = nullptr;       // per node: pair counts [t + nT'·y]
    double** targetSum = nullptr;     // per node, per state y: sum of the target's drawn real
    double** targetSumSq = nullptr;   // and of its square

    // Serves `list` (constant nodes left out); with `sensv`, pair counts
    // against its target too.
    Sampler(const BndList_bn& list, Sensv1_bn* sensv);
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Enough samples for the beliefs to be shown while a run goes on.
    bool isStable() const { return numSamples >= 500; }
    // The target's number of states as the pair counts see it (1 for a
    // target without states or of utility kind).
    int targetWidth() const;
    // Allocates (when missing) and zeroes the pair counts and target sums.
    void initPairCounts();
    // Adds the sample now in the nodes' case slots.
    void accum39();
    void processSample();
    // The nodes' beliefs (and sampled means) from the counts.
    void toBelief(bool mpe);
    // The probability of the findings that rejection does not test.
    double getBaseProbab() const;
    // The node's position in `nodes` (its hint checked first), or -1.
    int indexOf(const Bnode_bn* node) const;
};

inline void DeleteSampler(Sampler*& s) {
    delete s;
    s = nullptr;
}
inline bool IsInUse(const Sampler* s) { return s && s->inUse; }
inline int64_t GetNumSamples(const Sampler* s) { return s ? s->numSamples : 0; }
