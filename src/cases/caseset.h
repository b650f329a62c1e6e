// The case services the net model uses: a caseset attached to a net
// (opaque here), holding findings while an operation enters its own, and
// turning node lists' case slots into findings.
#pragma once
#include "cases/caserecord.h"

// A set of cases attached to a net; opaque here.
class Caseset {
public:
    virtual ~Caseset() = default;
};

// Holds the findings of a net (or of a node list) while an operation enters
// findings of its own, and puts them back when it goes, on every way out.
class RestoreFindingsOnExit {
public:
    explicit RestoreFindingsOnExit(const BndList_bn& nodes) : nodes_(nodes), saved_(nodes_, true) {}
    explicit RestoreFindingsOnExit(Bnet_bn& net);
    ~RestoreFindingsOnExit();
    RestoreFindingsOnExit(const RestoreFindingsOnExit&) = delete;
    RestoreFindingsOnExit& operator=(const RestoreFindingsOnExit&) = delete;

private:
    BndList_bn nodes_;   // the case shares this list's node array
    icase_bn saved_;
};

// Retracts the findings of every listed node that is not a constant, as one
// undoable operation; the net's case index becomes -2.
rept_hv* RemoveEvid(const BndList_bn& nodes);
// Makes each node's case slot (state39, value39) its finding; anyFinding
// tells whether a slot held a value, anyChanged whether a finding changed.
void Case39ToFindings(const BndList_bn& nodes, bool skipConstants, bool* anyFinding, bool* anyChanged);
