// Whether the findings of a net can occur at all, worked out without a
// junction tree: the nodes' tables and findings are read as exact
// inference reads them, only as whether each entry is above 0, and the
// variables are summed out (as "or") one by one.  Samplers that draw only
// part of a net use it to tell findings that can't occur elsewhere.
#pragma once

struct Bnet_bn;
struct rept_hv;

// 1 when some configuration of the net agrees with every finding and has
// probability above 0 (however small), 0 when none does, and -1 when the
// answer would need a table of more than `maxCells` cells.
int FindingsCanOccur(Bnet_bn& net, double maxCells);

// The error that belief updating gives when the findings (or, without
// findings, the tables alone) leave a total of 0: number -2078 or -2378.
rept_hv* InconsistentFindings(Bnet_bn* net, int number);
