// Learning runs: a net taken through the phases a learn control enables
// (nodes from a case file, a TAN structure around a class node, CPTs
// learned and smoothed, then a test against a testing file), and learning
// scripts, which make one run per pair of files and tabulate the scores.
#pragma once
#include "model/bnodes.h"

class LearnWork;
class strin_hv;
struct Bnet_bn;

// One learning run over the enabled phases.  Failures are thrown; what
// earlier phases did stays done.
void LearnComplete(Bnet_bn& net, LearnWork& work, const BndList_bn& selected);

// One run per pair of tokens of `script` (a learning file, then a testing
// file), each on `net` or, when none is current, on a new net named after
// the learning file.  Appends a line per finished run and the means to
// `result`.
void RunLearningScript(Bnet_bn* net, const BndList_bn& selected, const char* script, strin_hv& result);
