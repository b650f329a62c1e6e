// Finding nodes by name, title or a loosely typed text; finding a parent
// from a name; carrying nodes and node lists over to another net by name.
// The net's own exact-name lookup (findNodeNamed) and its name index are
// members of Bnet_bn, defined with these.
#pragma once

struct Bnet_bn;
struct Bnode_bn;
class BndList_bn;

// Frees the net's compact copy of its name table (made by findNodeNamed).
void DeleteNameIndex_bn(Bnet_bn& net);

// Position of the first node of `list` named exactly `name`, or -1.
int FindNodeIndexByName(const char* name, const BndList_bn& list);
// The first node of `list` named exactly `name`, or null.
Bnode_bn* FindNodeByName(const char* name, const BndList_bn& list);
// The first node of `list` whose title equals `title` (either may be UTF-16).
Bnode_bn* FindNodeByTitle(const char* title, const BndList_bn& list);

// The node a person most likely means by `text`: exact name, exact title,
// name ignoring case, title ignoring case, name beginning with the text,
// title beginning with it (blanks and control characters skipped); the
// first node in net order of the first tier that has one.  With `other`,
// a second node of that same tier is stored there (null when none).
Bnode_bn* FindNodeDenoted(const char* text, Bnet_bn* net);
Bnode_bn* FindNodeDenoted(const char* text, Bnet_bn* net, Bnode_bn** other);

// The index of the parent of `node` that `text` denotes: by parent name,
// then by link name, then as a number 0 ... parents - 1; otherwise -1.
int FindPredDenoted(const char* text, const Bnode_bn& node);

// The node of `net` with the same name as `node` (null for none or null).
Bnode_bn* MapNode(const Bnode_bn* node, Bnet_bn* net);
// The same, but null with error -3422 when there is none and -3423 when its
// number of states differs.
Bnode_bn* MapNodeSameStates(const Bnode_bn* node, Bnet_bn* net);
// Replaces each non-null entry by the same-named node of `net` (or null).
void MapNodesToNewNet(BndList_bn& list, Bnet_bn* net);
// The same-named nodes of `net`, entry by entry, into `out` (resized).
void MapNodeList(const BndList_bn& list, Bnet_bn* net, BndList_bn& out);
BndList_bn MapNodeList(const BndList_bn& list, Bnet_bn* net);
// As MapNodeList, stopping at the first entry without a same-named node
// (-3424) or with another number of states (-3425) and returning -3; else 0.
int MapNodeListSameStates(const BndList_bn& list, Bnet_bn* net, BndList_bn& out);

// Asks on the console for a node of `net` by name or title until the answer
// denotes exactly one node; null when cancelled, halted, or when the
// environment takes no console input.
Bnode_bn* AskNodeName(Bnet_bn* net);
