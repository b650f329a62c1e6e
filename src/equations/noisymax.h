// Noisy-max relations: a node's distribution as the maximum of independent
// effects of its parents' states, given by rows of parameters.
#pragma once

struct Bnode_bn;

// The length of a node's noisy-max parameter array: one row of the node's
// states for the leak and one for each state of each parent,
// (1 + the sum of the parents' state counts) times the node's state count.
long long NumCIParams(const Bnode_bn& node);
