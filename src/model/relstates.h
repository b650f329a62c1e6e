// Reshaping a relation's tables when its node, or one of its parents, gains,
// loses or reorders states.
//
// A change is made in two steps.  `prepare...` builds every new table the
// change needs (the CPT, the state and real function tables, the experience
// table) while the relation stays exactly as it was, and answers a failure
// (out of memory, a table too large) with nothing changed.  `commit` then
// installs them all, which cannot fail.  An edit that reaches several
// relations (a node and each of its children) prepares them all first and
// commits only when every one succeeded, so the edit fails whole.
//
// The numbers of states read while preparing are the counts before the
// change: the caller changes the variable only after committing.
//
// One object may prepare several changes of the same relation, one for each
// place a node stands in it: each of its positions among the parents (a
// parent linked twice), then its own states (a node linked to itself).
// Each works on the tables the earlier ones prepared, with the state counts
// they left; the parent positions must come before the own states.
#pragma once
#include <vector>

#include "model/relation.h"

struct rept_hv;
class PotTable_bn;

class RelnStatesChange {
public:
    explicit RelnStatesChange(Reln_bn& rel) : rel_(rel) {}
    // Frees whatever was prepared and not committed.
    ~RelnStatesChange();
    RelnStatesChange(const RelnStatesChange&) = delete;
    RelnStatesChange& operator=(const RelnStatesChange&) = delete;

    // Each answers null, or an error report with nothing prepared (the
    // object then changes nothing).  A broken precondition throws (an internal error)
    // before anything is made.  `fill` is the value of new cells; exactly 1
    // stands for the default (see relstates.cpp).
    rept_hv* prepareStatesAdded(int st, int num, float fill);
    rept_hv* prepareStateRemoved(int st);
    rept_hv* prepareStatesChanged(const int* newOrder, int newNum, float fill);
    rept_hv* prepareParentStatesAdded(int ip, int st, int num, float fill);
    rept_hv* prepareParentStateRemoved(int ip, int st);
    // With `reorder` the order is a permutation and the bookkeeping fields
    // are left alone.
    // `removal` marks the removal of one parent state (its bookkeeping).
    rept_hv* prepareParentStatesChanged(int ip, const int* newOrder, int newNum, float fill, bool reorder,
                                        bool removal);

    // Installs what was prepared.  The tables replaced go to `saved` when
    // given (it must hold none of the tables named by mask(); exchanging
    // them back with SwapRelnTables restores the relation), else those the
    // relation owned are freed.
    void commit(Reln_bn* saved);
    // The tables the change replaces (OWN_*_BIT bits); 0 when it changes none.
    int mask() const { return mask_; }
    // After removing a state of the node: whether a state-table entry became
    // impossible or a CPT row was left all zeros.
    bool rowEmptied() const { return emptied_; }

private:
    void start();
    // The tables as the changes prepared so far leave them.
    float* curCPT() const;
    double curFactor() const;
    float* curNumcases() const;
    int* curDetermin() const;
    float* curDeterminv() const;
    // Parent configurations by the current counts.
    long long configs() const;
    void setCPT(PotTable_bn* t);
    void setCPTCells(float* cells, long long count, double factor);
    // The CPT with dimension `dim` (the parents', then the node's own)
    // rearranged: old state s goes to order[s] (-1: dropped), states that
    // nothing fills get `fill`.  Null, or the failure report.
    rept_hv* rearrangeCPT(int dim, const int* order, int newNum, float fill);
    // The CPT turned into counts by the experience table.
    rept_hv* cptToCounts();
    // Drops the experience table; a CPT of probabilities takes the counts
    // and stays in counts form.
    rept_hv* dropExperience();
    template <class T>
    void setTable(T*& slot, T* table, int bit);

    Reln_bn& rel_;
    int mask_ = 0;
    PotTable_bn* probs_ = nullptr;
    float* numcases_ = nullptr;
    int* determin_ = nullptr;
    float* determinv_ = nullptr;
    int complete_ = 0, chance_ = 0, eqnDirty_ = 0;
    bool probsNorm_ = true;
    bool emptied_ = false;
    bool used_ = false;
    bool ownDone_ = false;
    std::vector<long long> sizes_;   // state counts of the parents, then the node's own
    bool committed_ = false;
};

// Exchanges between two relations over the same lists the tables named by
// `mask` (with their ownership bits) and the fields that describe the
// tables: completeness, chance kind, normalised flag, equation-dirty flag
// and base experience.
void SwapRelnTables(Reln_bn& a, Reln_bn& b, int mask);
