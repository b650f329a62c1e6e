// Time-slice expansion: a time-delay net unrolled along one delay dimension
// into an ordinary net in which each node occurs once per time at which it
// takes a new value, each copy linked to the copies of its parents current
// at the delayed times; an optional burn-in period is absorbed away.
#pragma once
#include "model/bnet.h"

// The name of the user field in which each copy keeps its source node's
// name, so that the copies of one node are found by it.
extern const char* const ExpandedFromField_bn;

// The new net (the host's), or null with the error pending.  Never a partly
// built net: on any error the net built so far is deleted.  `vertical`
// lays the slices out downwards.
Bnet_bn* ExpandTimeNet(Bnet_bn& net, int dimn, double resultTime, double burnTime, bool vertical);
// The copy of the node named `name` valid at *time, or null; *time becomes
// the end of its validity.
Bnode_bn* GetNodeAtTime_ibn(Bnet_bn& net, const char* name, double* time);
