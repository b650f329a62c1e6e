// Making new nodes and putting them into a net.
#pragma once

struct Bnet_bn;
struct Bnode_bn;

// A node from the interface's prototype named `name` (null: "N1", "N2", ...;
// a name ending in '*': the text before it followed by the lowest free
// number), with `numStates` states (0: continuous), added to `net`; null
// when the net refused it (the report is pending).
Bnode_bn* NewNode_ibn(const char* name, int numStates, Bnet_bn* net, const double* position);
// Adds one node through the net's addNodes with full checking; on refusal
// the node is destroyed and the report returned.
class rept_hv;
rept_hv* AddNode(Bnode_bn* node, Bnet_bn* net, const double* position, bool linksInPlace);
