// Beliefs by conditioning: a few nodes that cut the largest cliques are
// fixed at each of their joint configurations in turn, exact propagation
// runs for each, and the beliefs are mixed, weighted by the probability of
// the findings.  The configurations of the later picks (the sample nodes)
// are visited in a keyed pseudo-random order, so that the running mixture
// after any prefix is a random-order partial estimate; a second pass prints
// how far that estimate still is from the exact mixture after each
// configuration.  A console tool for interactive hosts.
#pragma once
#include <vector>

struct rept_hv;
struct Bnet_bn;
class strin_hv;

// The key of the visiting order (13 characters, used with 10 rounds): the
// same in every run, so that the order repeats.  A host may change it.
extern const char* JuncSamplerKey_setting;

// How close approximate distributions are to exact ones, over many nodes.
struct ProbabAccuracySummary {
    int count = 0;
    double klMax = 0, klSum = 0, deltaMax = 0, deltaSum = 0;
    double ratioMin;
    double ratioSum = 0;
    ProbabAccuracySummary();
    void reset();
    // Adds one comparison of n states.
    void testProbabDist(const float* exact, const float* approx, int n);
    // Appends the averages and extremes as one line (no newline).
    void printResults(strin_hv& text) const;
};

// Runs the two passes over the compiled net; the net ends with its
// findings, modes and undo history as before, its beliefs the mixture
// (marked valid) and its probability of findings the mixture's total.
// `mpe`, `spareFlag` and `display` have no effect.  Okay, or the report
// that stopped it.
rept_hv* ApproxUpdateBeliefsNoImpossCheck(Bnet_bn* net, bool mpe, bool spareFlag, bool display);
