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
#pragma once
#include "model/relation.h"

class rept_hv;
class PotTable_bn;

class RelnStatesChange {
public:
    explicit RelnStatesChange(Reln_bn& rel) : rel_(rel) {}
    // Frees whatever was prepared and not committed.
    ~RelnStatesChange();
    RelnStatesChange(const RelnStatesChange&) = delete;
    RelnStatesChange& operator=(const RelnStatesChange&) = delete;

    // One change per object.  Each answers null, or an error report with
    // nothing prepared.  A broken precondition throws (an internal error)
    // before anything is made.  `fill` is the value of new cells; exactly 1
    // stands for the default (see relstates.cpp).
    rept_hv* prepareStatesAdded(int st, int num, float fill);
    rept_hv* prepareStateRemoved(int st);
    rept_hv* prepareStatesChanged(const int* newOrder, int newNum, float fill);
    rept_hv* prepareParentStatesAdded(int ip, int st, int num, float fill);
    rept_hv* prepareParentStateRemoved(int ip, int st);
    // With `reorder` the order is a permutation and the bookkeeping fields
    // are left alone.
    rept_hv* prepareParentStatesChanged(int ip, const int* newOrder, int newNum, float fill, bool reorder);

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
    void setCPT(PotTable_bn* t);
    // Drops the experience table for the commit; true when its counts are to
    // go into the CPT (`hasCPT`), which then stays in counts form.
    bool dropExperience(bool hasCPT);
    // Reshapes `t` (null: a copy of the CPT, in counts form with `toCounts`)
    // with `adjust` and keeps it for the commit; null on success, else the
    // failure report with nothing kept.
    template <class F>
    rept_hv* reshapeCPT(PotTable_bn* t, bool toCounts, F&& adjust);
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
    bool committed_ = false;
};

// Exchanges between two relations over the same lists the tables named by
// `mask` (with their ownership bits) and the fields that describe the
// tables: completeness, chance kind, normalised flag, equation-dirty flag
// and base experience.
void SwapRelnTables(Reln_bn& a, Reln_bn& b, int mask);
