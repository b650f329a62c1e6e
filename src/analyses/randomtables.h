// Random tables for existing nodes.
#pragma once
#include "tables/pottable.h"

struct rept_hv;
struct Bnode_bn;
struct RandGen_hv;

// Gives a node with states a full CPT over its family (parents, then the
// node), each row a random probability vector drawn by `method` with
// `param` from `gen`, installed as an undoable table change.  -2183 (and
// the node keeps its table) when the table can't be allocated; otherwise
// the report of the table change.
rept_hv* RandomizeNodeProbs(Bnode_bn& node, RandomizeMethodEN method, double param, RandGen_hv& gen);
