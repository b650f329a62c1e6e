// The case services the net model uses.
//
// Least form until the cases subsystem lands: a caseset attached to a net is
// opaque, and a single case is a node list with a state per node.
#pragma once
#include "model/bnodes.h"

// A set of cases attached to a net; opaque here.
class Caseset {
public:
    virtual ~Caseset() = default;
};

// A case over a node list: one state per node.
struct icase_bn {
    int numVars = 0;
    Bnode_bn* const* nodes = nullptr;   // not owned
    const int* states = nullptr;        // not owned
    // The mixed-radix index of the states, first node most significant; -1
    // when a state is negative; 0 over no nodes.
    int getMultiDimnIndex() const;
};
