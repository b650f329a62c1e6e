// Discretization of nodes: feeding a node's discretizer with the values
// that cases and function tables give it, asking how many states a
// continuous node should get, and giving the node its new states and
// thresholds (or, when the data shows few distinct values, making it a
// discrete numeric node).
#pragma once
#include "model/bnodes.h"

class icase_bn;
struct rept_hv;
class LearnWork;

// Enters the case's values for its continuous nodes into their
// discretizers (made when missing): a real; an interval's point (its
// midpoint, or its finite end when the other is infinite) and its ends; a
// Gaussian's mean and the mean less and plus one deviation.
void EnterCaseForDiscretization(const icase_bn& cs);

// Discretizes the continuous variables of `vars` whose discretizers hold
// data (with `redo`, also those that have states already).  A variable
// with no more distinct values than states wanted becomes a discrete node
// with one state per value.  With a work record the number of states and
// whether to ask come from its learn control; without one, 5 and asking.
void DoDiscretization(const Varbls& vars, bool redo, LearnWork* work);

// Makes sure the nodes' discretizers have data: a continuous node with a
// real function table is refilled from the table's defined entries; when
// other nodes lack data, a case file is asked for and read.  Okay, NoReq
// when there is nothing to do, Abort when no file is given (also without
// user input), or the reading's error.
rept_hv* AddDiscInfoIfNecc(const BndList_bn& nodes);

// Collects data for the nodes and discretizes each continuous one into
// `states` states (asked for each node where questions may be put;
// states < 0 means ask, and a cancelled question then ends it).
void DiscretizeFromCases(const BndList_bn& nodes, int states);

struct Bnet_bn;
// Updates beliefs 16 times, moving the thresholds of the continuous
// equation nodes halfway toward equal-probability intervals between
// updates and rebuilding their tables from their equations.
rept_hv* UpdateBeliefsAdjustLevels(Bnet_bn& net, signed char a, bool b, bool c);
