// Link delays and persistence of time-delay nets, worked out into numbers
// from their equations, and the value sequences that map times to the
// copies of a node when a time-delay net is unrolled.
//
// A persistence value is positive when the node states it itself, negative
// while a value passed down from an ancestor (or a delayed cycle) is being
// worked out, and the library's infinity value when nothing limits it.
#pragma once
#include "model/bnet.h"
#include "foundation/vect.h"

// Evaluates the delay of the link from parent `parent` of the node in
// `dim`; *value gets the delay (the stored one when the equation fails or
// gives a negative number).  Returns whether the stored value changed.
bool EvalDelayEqn(Bnode_bn& node, int parent, int dim, double* value);
// Evaluates every delay equation of the node (a node without equations
// loses its delay values) and the node's own persistence equations.
void EvalDelayEqnsOfNode(Bnode_bn& node);
// The delay equations of every node that is neither constant nor
// disconnected and has delay equations or values.
void EvalDelayEqns(Bnet_bn& net);
// Persistence of every node in every dimension: stated, passed down from
// ancestors, or limited by a delayed cycle through the node.  Problems are
// reported and the computation goes on.
void CalcNodePersists(Bnet_bn& net);
// Passes `value` (negative: passed down) to the node's descendants that
// state no persistence of their own and hold a longer one; returns the last
// value met.
double PropagatePersist(Bnode_bn& node, double value, int dim);
// The order of two nodes by persistence in `dim`: -1 when a's is shorter,
// 1 when longer, 0 when equal.  A missing persistence is infinite.
int persist_longer(const Bnode_bn* a, const Bnode_bn* b, int dim);
// The node's persistence in `dim` (the infinity value when it has none).
double NodePersist(const Bnode_bn& node, int dim);
// The node's delay of parent j in `dim` (0 when it has none).
double NodeLinkDelay(const Bnode_bn& node, int j, int dim);
// Zeroes the node's delays in `dim` and drops their equations; arrays left
// with nothing are freed.
void NullifyDelayDimn(Bnode_bn& node, int dim);
// The same for the node's persistence value and equation in `dim`.
void NullifyPersistDimn(Bnode_bn& node, int dim);
// Appends every node of the net (documentation nodes aside) whose value
// has expired by `time`: position + persistence <= time (no position: 0).
void GetNodesExpiredAfterTime(BndList_bn& list, Bnet_bn& net, int dim, double time);

// The copies (and values) of one node over time slots of equal width.
class ValSeq_bn {
public:
    vec_hv<double> vals;
    vec_hv<Bnode_bn*> nodes;
    int numslots = 0;
    double start = 0;
    double width;
    Bnode_bn* node;
    double sum = 0, sumsq = 0;

    ValSeq_bn(Bnode_bn* node, double width) : width(width), node(node) {}
    // The slot of time t (negative before the start; INT_MAX past the int range).
    long long slotOf(double t) const;
    // The value of the slot of t, or the undefined value outside the slots in use.
    void getVal(double t, double* value) const;
    // Stores a value in the slot of t, keeping the running sums.
    void setVal(double t, double value);
};

// Stands for "no such slot" in GetValseqNode (never a real node).
extern Bnode_bn* const NoSuchSlot_bn;
// The node stored for the slot of t: null before the start, NoSuchSlot_bn
// at or past the slots in use.
Bnode_bn* GetValseqNode(const ValSeq_bn& seq, double t);
// Stores the node in the slot of t (a negative slot is an internal error).
void SetValseqNode(ValSeq_bn& seq, double t, Bnode_bn* node);

// Registers (or, with false, withdraws) the evaluators with the editing
// layer; done when the library is loaded.
void InitLinkDelays(bool start);
