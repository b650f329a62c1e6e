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
struct rept_hv;
rept_hv* AddNode(Bnode_bn* node, Bnet_bn* net, const double* position, bool linksInPlace);

// A node modelled on `prototype` (its states and kind; null: a NATURE node
// of 2 states) named from `name` ("Node" when null) by the first naming
// method, added to `net`; null when refused.
Bnode_bn* AddNewNode(Bnet_bn* net, const Bnode_bn* prototype, const char* name, const double* position);
// A title node (`title` true) or note node holding `text`, named TITLE1,
// NOTE1, ..., as one undo group; null when refused.  Fonts are not set yet.
Bnode_bn* AddDocnNode(Bnet_bn* net, const char* text, const double* position, int fontSize, bool title);
// Removes one node that has no children from its net.
rept_hv* RemoveNode1(Bnode_bn* node);
// Makes one two-state indicator node per state of `node` ("true" when the
// node is in that state, "false" otherwise), each named after the state
// and the node and linked from it.  Nodes are placed only where the net is
// shown; without a visual net they are made all the same.  Null on success,
// or the shared failure report when an indicator could not be made (those
// made so far stay).
rept_hv* SplitNode(Bnode_bn* node);
