// The case services the net model uses.
//
// Least form until the cases subsystem lands: a caseset attached to a net is
// opaque, and a single case is a node list with a state per node, or (when
// loaded from findings) a node list with a whole value per node.
#pragma once
#include <memory>

#include "model/bnodes.h"
#include "tables/value.h"

// A set of cases attached to a net; opaque here.
class Caseset {
public:
    virtual ~Caseset() = default;
};

// A case over a node list: one state per node.  A case loaded from findings
// owns a copy of its node list and one value (state, real and likelihood)
// per node; `nodes` then points into that copy.
struct icase_bn {
    int numVars = 0;
    Bnode_bn* const* nodes = nullptr;   // not owned (points into ownNodes when loaded)
    const int* states = nullptr;        // not owned; null for a loaded case
    BndList_bn ownNodes;
    std::unique_ptr<Valu2_bn[]> values;

    icase_bn() = default;
    // A case over n nodes with their states (neither owned).
    icase_bn(int n, Bnode_bn* const* nodeArray, const int* stateArray)
        : numVars(n), nodes(nodeArray), states(stateArray) {}

    // The mixed-radix index of the states, first node most significant; -1
    // when a state is negative; 0 over no nodes.
    int getMultiDimnIndex() const;
    // Copies the list and each node's finding into this case.
    void loadFromFindings(const BndList_bn& list);
    // Exchanges the case's values with the findings of its nodes (constant
    // nodes whose value changed notify), then invalidates what the change
    // reaches and notes it on the net.  No undo records, no checks.
    void swapWithFindings();
    // Makes the case's values the findings again; the findings it replaced
    // are dropped with the case's values.
    void applyToFindings();
};

// Holds the findings of a net (or of a node list) while an operation enters
// findings of its own, and puts them back when it goes, on every way out.
class RestoreFindingsOnExit {
public:
    explicit RestoreFindingsOnExit(const BndList_bn& nodes) { saved_.loadFromFindings(nodes); }
    explicit RestoreFindingsOnExit(Bnet_bn& net);
    ~RestoreFindingsOnExit();
    RestoreFindingsOnExit(const RestoreFindingsOnExit&) = delete;
    RestoreFindingsOnExit& operator=(const RestoreFindingsOnExit&) = delete;

private:
    icase_bn saved_;
};

// Retracts the findings of every listed node that is not a constant, as one
// undoable operation; the net's case index becomes -2.
rept_hv* RemoveEvid(const BndList_bn& nodes);
// Makes each node's case slot (state39, value39) its finding; anyFinding
// tells whether a slot held a value, anyChanged whether a finding changed.
void Case39ToFindings(const BndList_bn& nodes, bool skipConstants, bool* anyFinding, bool* anyChanged);
