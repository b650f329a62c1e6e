// D-connection (a Bayes-ball search over the current findings), Markov
// blankets, and the related-node query driven by relation words.
#pragma once
#include "model/bnodes.h"

// The relation of a related-node query.
enum RelnEN { RELN_PARENTS = 1, RELN_CHILDREN = 2, RELN_ANCESTORS = 3, RELN_DESCENDENTS = 4, RELN_CONNECTED = 5,
              RELN_D_CONNECTED = 6, RELN_MARKOV_BLANKET = 7 };

// Bits of a node's `ballmarks` during a d-connection search.
inline constexpr int BALL_FROM_CHILD = 1, BALL_FROM_PARENT = 2, BALL_ON_STACK = 4, BALL_LISTED = 8,
                     BALL_SOURCE = 16;

// Appends to `out` the nodes d-connected to the sources given the current
// findings.  `fromparent`: the ball enters the sources from a parent (a
// change to their tables) rather than from a child.  `listobserved`: nodes
// with a state finding are listed too.  `stack` (may be null) is lent as the
// search's stack so that the search allocates nothing; it ends empty.  No
// null sources.
void GetD_ConnectedNodes(BndList_bn& out, const BndList_bn& sources, bool fromparent, bool listobserved,
                         BndList_bn* stack);
// The same, but every (non-null) source is listed at once whatever its
// finding and passes the ball both ways.
void GetD_ConnectedNodes2(BndList_bn& out, const BndList_bn& sources, bool fromparent, bool listobserved,
                          BndList_bn* stack);
// Appends the node's Markov blanket, skipping nodes carrying `label` and
// stamping those it adds.
void GetMarkovBlanket(BndList_bn& out, Bnode_bn* node, bool withfindings, int64_t label);
// The union of the blankets of the nodes, without the nodes themselves.
void GetMarkovBlanketMult(BndList_bn& out, const BndList_bn& nodes, bool withfindings);
// Stores each node's own blanket in its `mblanket`.
void FillMarkovBlanketFields(const BndList_bn& nodes, bool withfindings);
// The related-node query (the fifth argument is not consulted).
void GetRelatedNodes(BndList_bn& out, const BndList_bn& nodes, RelnEN relation, bool append, bool ignored,
                     bool withfindings);
// Parses a relation text and runs the query; throws an error report on a
// bad text before changing anything.
void GetRelatedNodes_ibn(BndList_bn& out, const char* text, const BndList_bn& nodes);
// Whether the relation text's options keep the output list's entries
// ("append", "union", "intersection", "subtract"); a bad text throws the
// report GetRelatedNodes_ibn would.
bool RelationKeepsList_ibn(const char* text);
// Whether `node` stands in the relation of the text to `other`.
bool IsNodeRelated_ibn(Bnode_bn* node, const char* text, Bnode_bn* other);
// Leaves in the list the nodes exactly |n| links from the node (children
// for n > 0, parents for n < 0).
void GetDirectlyRelatedNodes(BndList_bn& list, Bnode_bn* node, int n);
