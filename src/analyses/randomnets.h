// Random function tables, randomizing the tables of a list of nodes, and
// generated nets: random nets of a given size and connectivity, and
// hypercube nets whose nodes sit on the points of a grid.
#pragma once
#include "tables/pottable.h"

struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;
struct RandGen_hv;
class BndList_bn;

// Gives a node with states a function table with one uniformly drawn state
// per parent configuration, as an undoable change; the relation's report
// when the table can't be made (nothing changes then).
rept_hv* RandomizeNodeDetermin(Bnode_bn& node, RandGen_hv& gen);
// Random tables for every node of `nodes` that has states: function tables
// for nodes meant to be deterministic, probability tables drawn by
// `method` with `param` for the others.  One undo group (3150) on the first
// node's net, automatic updating held off meanwhile.
void RandomizeNodesRelns(const BndList_bn& nodes, RandomizeMethodEN method, double param, RandGen_hv& gen);
// A random net of numNodes nodes (negative: a random count up to -numNodes)
// of numStates states (negative: 2 .. -numStates per node); nodes from the
// 28th on get numParents parents (negative: 0 .. -numParents per node)
// drawn among the first 27.  With makeVisual the net is a new document with
// a drawing, otherwise a bare net named "rand".
Bnet_bn* RandomNet(int numNodes, int numStates, int numParents, bool randomizeCPTs, bool makeVisual,
                   RandGen_hv& gen);
// A net with one node per point of a numDims-dimensional grid (shape[d]
// points along dimension d, or shapeAll along each when shape is null), each
// linked from its predecessor along every dimension.  Null, with an error
// pending, for a shape the node names can't express.
Bnet_bn* MakeHypercubeBnet(int numDims, int shapeAll, const int* shape, int numStates, bool makeVisual);
