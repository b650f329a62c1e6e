// Tree-augmented naive Bayes structure learning: the class node loses its
// parents, and every other node (attribute) gets the class as its first
// parent and at most one attribute as its second, the attribute links
// forming a maximum-weight spanning tree over the conditional mutual
// information of attribute pairs given the class, counted from a case file.
#pragma once
#include <cstdint>

#include "foundation/vect.h"
#include "model/bnodes.h"

class LearnWork;
class strin_hv;
struct Caseset;
struct IncorpStats;

// A candidate tree link: its weight and the two attribute indices, the
// larger first.
struct LinkWeighted {
    double weight;
    int32_t a;
    int32_t b;
};

// Orders links largest weight first: 1 when the first weight is smaller,
// -1 when it is larger, 0 when equal.
int CompareLinksWeighted(const LinkWeighted* x, const LinkWeighted* y);

// Appends the matrix of mutual information (n x n, row major) with the
// attributes' names as row and column titles.
void PrintMutInfo(strin_hv& text, const double* matrix, const BndList_bn& attributes);

// Gives `label` to the attribute at `index` and to every attribute
// reachable from it through the adjacency lists whose label differs.
void PropagateLabel(int label, int index, vec_hv<vec_hv<int>>& adjacency, vec_hv<int>& labels);

// Orients the tree that holds `root` away from it: each attribute reached
// keeps only its parent in its list, the root none.  `visited` (one flag
// per attribute) marks those reached.
void RemoveForwardLinks(int root, vec_hv<vec_hv<int>>& adjacency, vec_hv<char>& visited);

// Learns the TAN structure over `nodes` (the class's first occurrence left
// out) from the caseset's file, as one undoable operation.  Each tree of a
// forest is oriented from its lowest attribute.  A failed count (severity
// error or worse) is thrown before any table or link changes.
void LearnTAN(Bnode_bn& classNode, const BndList_bn& nodes, Caseset& caseset, IncorpStats* stats);

// The structure step of a learning run: picks the nodes (all nature and
// disconnected nodes when `nodes` holds the class alone), the class (the one
// node of `targets`) and the case file, and learns.  `nodes` loses its
// constant nodes.  Failures are thrown.
void LearnStructAsk(BndList_bn& nodes, const BndList_bn& targets, LearnWork* work);
