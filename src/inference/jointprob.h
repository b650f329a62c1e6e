// The joint probability of states at several nodes given the findings:
// from the smallest clique holding them all, or, when no clique does, by
// entering the states as findings and comparing the probability of the
// findings before and after.  The joint table of the last node list asked
// for is kept in the net and reused until the net or its findings change.
#pragma once
#include <cstdint>
#include <vector>

#include "model/bnodes.h"

struct rept_hv;
struct Bnet_bn;

// The kept joint table: true probabilities over `nodes` (last fastest),
// valid while the net's change stamp is `stamp`.
struct JointTable_bn {
    BndList_bn nodes;
    std::vector<double> entries;
    int64_t stamp = -1;
};

// Enters each state as an added finding of its node, in list order; the
// first report of error severity, else null.
rept_hv* SetEvidScene(const int* states, const BndList_bn& nodes, bool add);
// Fills `out` (one entry per configuration of `nodes`, last fastest) with
// the joint posterior of the nodes, read from `clique`'s table.  Failures
// are thrown; inconsistent findings give all zeros.
void GetJointProbabilities(std::vector<double>& out, const BndList_bn& nodes, Bnet_bn& net);
// P(nodes = states | findings); the undefined double when it can't be
// worked out (the report in the thread's list), the impossible double for
// inconsistent findings on the entering path.
double JointProbability_ibn(const BndList_bn& nodes, const int* states);
// JointProbability_ibn over a case's nodes and states.
double GetJointProbability(const class icase_bn& c);
// The same by entering the states as findings.
double JointProbabCalc(const BndList_bn& nodes, const int* states);
// How many joint tables have been filled by marginalising a clique (a
// process-wide count, for tests of the table's reuse).
int64_t JointTableFillCount();
