// The case record: one observation over a list of nodes, a value (state,
// real, likelihood vector, interval or Gaussian) per node, with an ID number
// and a frequency.  Cases carry observations between case files, findings,
// calculated values, in-memory case lists and learning.  Also the guard
// that holds findings while an operation enters its own, and the plain case
// a host hands in (a node and a state per variable).
#pragma once
#include <memory>
#include <vector>

#include "core/questions.h"
#include "model/bnodes.h"
#include "model/docn.h"
#include "tables/value.h"

struct rept_hv;
class strin_hv;

// A case over a node list.  The case shares the list's node array (it never
// frees it), so the list must outlive the case and must not grow while the
// case lives.  Null node entries are allowed: every operation skips them.
class icase_bn {
public:
    std::unique_ptr<Valu2_bn[]> values;   // one per node; null over no nodes
    Bnode_bn* const* nodes = nullptr;     // the shared node array of the list
    long long IDnum = -1;                 // the case's ID number; -1 for none
    int rowIndex = -1;                    // reserved for the case's users: the case file reader
                                          // keeps the row's line number here
    double freq = 1.0;                    // how many identical observations the case stands for

    // A case over no nodes.
    icase_bn() = default;
    // A case over `list`, every value empty; with `load`, the nodes'
    // current findings.
    icase_bn(const BndList_bn& list, bool load);
    ~icase_bn() = default;
    icase_bn(const icase_bn&) = delete;
    icase_bn& operator=(const icase_bn&) = delete;

    int numVars() const { return numVals_; }
    Bnode_bn* getNode(int i) const;
    Varbl_bn* getVar(int i) const;
    Valu2_bn& getValue(int i);
    const Valu2_bn& getValue(int i) const;
    int getState(int i) const { return getValue(i).state; }

    // IDnum and the row index back to -1, the values freed, the case over
    // no nodes; the frequency stays.
    void reset();

    // Copying values (null node entries skipped; each destination gets its
    // own copy of a likelihood vector).
    void loadFromFindings();
    void loadFromCalcVals();
    void applyToCalcVals() const;
    // For each node of `other` that is also in this case, its value from
    // other; this case's other values stay as they are.
    void loadWith(const icase_bn& other);

    // The states in node order into `buffer`; when `capacity` is too small,
    // into a new array the caller owns.  Returns the array written.
    int* toStateArray(int* buffer, int capacity) const;
    // Each value from the state array (UNDEF_STATE or a state of its node):
    // no vector, the level as real when the node is discrete with levels.
    void fromStateArray(const int* states);
    // Every value without a known state takes state 0.
    void setUnknownToZero();
    // The mixed-radix index of the states, first node most significant; 0
    // over no nodes; -1 when a state is negative or a node entry null, and
    // when the index would pass the int range.
    int getMultiDimnIndex() const;

    // Whether some value holds a state, a real or a vector.
    bool hasInfo() const;
    // Whether every informative value of this case whose node is in other
    // agrees with other's value for it.
    bool isConsistentWith(const icase_bn& other) const;
    // The same informative values over the same nodes, in any order.
    bool equals(const icase_bn& other) const;
    // Appends name=value for each informative value, the separator (when
    // given) between two.
    void print(strin_hv& out, const char* separator) const;

    // Exchanges the case's values with the findings of its nodes (constant
    // nodes whose value changed notify), then invalidates what the change
    // reaches and notes it on the net.  No undo records, no checks.
    void swapWithFindings();
    // Makes the case's values the findings, recording no undo; the case
    // keeps its values.
    void applyToFindings();
    // Makes the case's values the findings of the nodes of `nodes` (the
    // case's own when null), written straight in without the checks of
    // finding entry: the list's nodes outside the case lose their findings,
    // the case's nodes outside the list keep theirs, constants are left
    // alone with `spareConstants`.  `undo`: 1 record it, 0 not, -1 when the
    // net records undo; one record takes back the whole list.  The belief
    // cache stays unless a node outside its keys changes; the junction tree
    // stays compiled.  `anyFinding`: some value applied holds information;
    // `changed`: some finding changed.
    void applyToFindings(const BndList_bn* nodes, bool3 undo, bool spareConstants, bool* anyFinding,
                         bool* changed) const;
    // Enters each value (only for the nodes of `nodes`, when given) through
    // the node's own finding entry, added to its findings with `add`; stops
    // at the first error and returns it, else the last entry's report
    // (no-action when there is nothing to apply).
    rept_hv* applyToFindingsSlow(bool add, const BndList_bn* nodes) const;

private:
    int numVals_ = 0;
};

// A case that is always empty (over no nodes).
extern icase_bn EmptyCase;

// When and by whom a net and the listed nodes were last changed, kept while
// an operation enters findings of its own (a query, a learner's cases) and
// given back when it goes: findings put back as they were changed nothing.
// Should the operation change the model itself meanwhile (tables, links,
// states: anything but findings), the stamps of that change stay.
class KeptChangeStamps {
public:
    explicit KeptChangeStamps(const BndList_bn& nodes);
    ~KeptChangeStamps();
    KeptChangeStamps(const KeptChangeStamps&) = delete;
    KeptChangeStamps& operator=(const KeptChangeStamps&) = delete;

private:
    struct Stamp {
        Docn_hv* docn;
        int64_t when;
        const char* who;
    };
    Bnet_bn* net_ = nullptr;
    int64_t modelTick_ = 0;
    std::vector<Stamp> stamps_;
};

// Holds the findings of a net (or of a node list) while an operation enters
// findings of its own, and puts them back when it goes, on every way out,
// with the net's and the nodes' stamps of change.
class RestoreFindingsOnExit {
public:
    explicit RestoreFindingsOnExit(const BndList_bn& nodes) : nodes_(nodes), stamps_(nodes_), saved_(nodes_, true) {}
    explicit RestoreFindingsOnExit(Bnet_bn& net);
    ~RestoreFindingsOnExit();
    RestoreFindingsOnExit(const RestoreFindingsOnExit&) = delete;
    RestoreFindingsOnExit& operator=(const RestoreFindingsOnExit&) = delete;

private:
    BndList_bn nodes_;          // the case shares this list's node array
    KeptChangeStamps stamps_;   // given back after the findings (members go in reverse)
    icase_bn saved_;
};

// A case handed in by the host: a node (null allowed) and a state per variable.
struct icase2_bn {
    int numVars = 0;
    Bnode_bn** nodes = nullptr;   // not owned
    int* states = nullptr;        // not owned; -3, -4, -5 or a state of its node
};
