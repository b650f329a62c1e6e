// Knowledge-base case files: cases written as blocks of named entries
// ("case c1 { Age = 30; Smoker = yes; }"), each case naming only the
// variables observed in it.  The library reads this format and does not
// write it.
#pragma once
#include <vector>

#include "cases/casefile.h"

class Parser_hv;
class InChannel_hv;

// One case of a knowledge-base file: its variables in the order of the
// entries, each with a state (UNDEF_STATE for none) and a real (undefined
// for none).
struct KbcCase {
    std::vector<Bnode_bn*> nodes;
    std::vector<int> states;
    std::vector<double> reals;
    long long IDnum = -1;
    double freq = 1.0;
    void clear() {
        nodes.clear();
        states.clear();
        reals.clear();
    }
};

// Reads one case block (from before or after the word "case") into the case
// (which holds no nodes), resolving each variable to a node of the net and
// each value to a state or a number; by the policy, adds the nodes, states
// and ranges the net lacks (new nodes at *position, which advances; the
// first-node position when it is null).  Recoverable faults are reported
// and reading goes on; those that end the block are thrown.  Returns false
// when the case is to be skipped (a value the policy would not add).
bool ReadCaseFromKnowBase(KbcCase& cs, Bnet_bn* net, Parser_hv& parser, AddCaseNewEN policy, double* position);

// Reads the objects of a knowledge-base file through the channel: the case
// blocks into `cases` (skipped cases left out), other objects skipped with
// warning -2790.  A fault that ends the file is thrown.
void ReadKnowBaseCases(InChannel_hv& chan, Bnet_bn* net, AddCaseNewEN policy, std::vector<KbcCase>& cases);
