// Setters of a node's tables: the CPT, the two function tables and the
// experience table, whole or one entry at a time (an entry's parent state
// -5 stands for every state of that parent), and clearing them.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <memory>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "editing/setters.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// Every table of the node's relation, taken out of it.
class undo_BnodeTables : public NodeUndoRec {
public:
    Reln_bn held;
    undo_BnodeTables(int code, Bnode_bn& nd) : NodeUndoRec(code, nd) { held.init_(&nd.preds, &nd.preds_self); }
    void undo() override {
        node->rel.swapTables(held);
        node->adjustForRelnChange(true, true);
    }
};

class undo_BnodeProbsEntry : public NodeUndoRec {
public:
    int row;
    std::vector<float> vec;
    int complete, chance;
    // A relation without a state table when the row was set: saving the net
    // may since have derived one from the CPT, which the row's old values
    // no longer give, so it is exchanged with the row (kept for redo).
    bool swapDetermin;
    int* determin = nullptr;
    bool determinOwned = false;
    undo_BnodeProbsEntry(Bnode_bn& nd, int r)
        : NodeUndoRec(4210, nd), row(r), complete(nd.rel.complete), chance(nd.rel.chance),
          swapDetermin(!nd.rel.determin) {}
    ~undo_BnodeProbsEntry() override {
        if (determinOwned) delete[] determin;
    }
    void undo() override {
        Reln_bn& rel = node->rel;
        rel.normalize_();
        PotTable_bn& t = *rel.probs;
        if (t.factor != 1) t.make_factor_do_(1);
        const int m = (int)vec.size();
        float* p = t.data + (size_t)row * m;
        for (int k = 0; k < m; ++k) std::swap(p[k], vec[(size_t)k]);
        // The chance kind and completeness go back with the row (saving the
        // net may have settled them since).
        std::swap(rel.complete, complete);
        std::swap(rel.chance, chance);
        if (swapDetermin) {
            const bool liveOwned = rel.determin && rel.ownsTable(OWN_DETERMIN_BIT);
            std::swap(rel.determin, determin);
            if (rel.determin && determinOwned) rel.ownbits |= OWN_DETERMIN_BIT;
            determinOwned = liveOwned;
        }
        node->adjustForRelnChange(false, true);
    }
};

// One entry of a per-configuration table.
template <class T>
class undo_BnodeEntry : public NodeUndoRec {
public:
    int index;
    T kept;
    T* Reln_bn::*table;
    undo_BnodeEntry(int code, Bnode_bn& nd, int i, T* Reln_bn::*tbl)
        : NodeUndoRec(code, nd), index(i), kept((nd.rel.*tbl)[i]), table(tbl) {}
    void undo() override {
        std::swap((node->rel.*table)[index], kept);
        node->adjustForRelnChange(false, true);
    }
};

class undo_BnodeExperTable : public NodeUndoRec {
public:
    float* kept = nullptr;
    bool owned = false;
    explicit undo_BnodeExperTable(Bnode_bn& nd) : NodeUndoRec(4232, nd) {}
    ~undo_BnodeExperTable() override {
        if (owned) delete[] kept;
    }
    void undo() override {
        node->rel.undoSetExperTable(kept, owned);
        node->adjustForRelnChange(false, true);
    }
};

// The first parent without states, or null.
const Bnode_bn* StatelessParent(const Bnode_bn& nd) {
    for (const Bnode_bn* p : nd.preds)
        if (!p || p->getNumStates() <= 0) return p;
    return nullptr;
}

// Takes every table out of the relation: into a record, or freed.
undo_BnodeTables* TakeTables(Bnode_bn& nd, int code) {
    auto* rec = NewNodeRec<undo_BnodeTables>(nd, code, nd);
    if (rec) {
        const int chance = nd.rel.chance;
        rec->held.swapTables(nd.rel);
        // A relation left without tables keeps its chance kind.
        nd.rel.chance = chance;
        rec->memsize = 304 + rec->held.getMemUsed();
    } else nd.rel.clearTables();
    return rec;
}

}  // namespace

void KeepRelnTables(Bnode_bn& nd, int code) {
    auto* rec = NewNodeRec<undo_BnodeTables>(nd, code, nd);
    if (!rec) return;
    rec->held.copyFrom_(nd.rel);
    rec->held.complete = nd.rel.complete;
    rec->held.ExperBase = nd.rel.ExperBase;
    rec->held.EqnDirty = nd.rel.EqnDirty;
    rec->memsize = 304 + rec->held.getMemUsed();
}

namespace {

// Gathers the parents given -5 into `slice`, holding the others at their
// given states; false when there is no wildcard.
bool GatherWildcard(Bnode_bn& nd, const int* states, BndList_bn& slice) {
    bool any = false;
    for (int i = 0; i < nd.preds.num(); ++i) {
        if (states[i] == EVERY_STATE) {
            slice.add(nd.preds[i]);
            any = true;
        } else nd.preds[i]->state39 = states[i];
    }
    return any;
}

// -3082 for a node without states (when it must have them), `number` for a
// parent without states.
rept_hv* CheckStates(int check, const Bnode_bn& nd, bool own, int number, const char* noStates,
                     const char* noParentStates) {
    if (check == NO_CHECK) return nullptr;
    if (own && nd.getNumStates() <= 0) return RefuseCheck(check, -3082, noStates, nd.getName());
    if (const Bnode_bn* p = StatelessParent(nd)) return RefuseCheck(check, number, noParentStates, nd.getName(), p->getName());
    return nullptr;
}

// What a whole-table setter answers to the check `r` of its new table: null
// when the check found no error, Fail for a quick check, else the check's
// report reworded to name the node and the table (`table`).
rept_hv* RefuseNewTable(rept_hv* r, int check, const Bnode_bn& nd, const char* table) {
    if (!r || r->severity < ERROR_ERR) return nullptr;
    if (check == QUICK_CHECK) return Fail_rept_hv;
    char mesg[600];
    Snprintf8_hv(mesg, sizeof mesg, "%s", r->mesg ? r->mesg : "");
    return RewordRept(r, "couldn't change the %s of >-node '%s', because new %s", table, nd.getName(), mesg);
}

// Puts a new table (null: none) in place of the node's tables, the old ones
// kept for undo under `code`; NoReq when there was none and none is given.
template <class T, class Set>
rept_hv* ReplaceTables(Bnode_bn& nd, const T* table, int code, Set set) {
    if (!table && !nd.rel.hasMainTable()) return NoReq_rept_hv;
    TakeTables(nd, code);
    set();
    nd.adjustForRelnChange(true, false);
    return Okay_rept_hv;
}

// Whether a setter's answer is an error that leaves a handed-over table with
// the caller.
bool Refused(const rept_hv* r) {
    return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR;
}

}  // namespace

void Bnode_bn::adjustForRelnChange(bool, bool fromUndo) {
    if (net) {
        net->invalidateJuncTablesInit();
        InvalidateConnectedBeliefs(*this);
        RetractNodeCalcvalRecurse(*this);
    }
    if (!fromUndo) noteChange(CHANGE_TABLES, 0);
}

// ---- Whole tables ----

rept_hv* Bnode_bn::setProbsTable(float* probs, bool normalized, int check) {
    if (probs && check != NO_CHECK) {
        if (rept_hv* r = CheckStates(check, *this, true, -3081,
                                     "can't give >-node '%s' a >-CPTable, because it is not a discrete or discretized variable",
                                     "can't give >-node '%s' a >-CPTable, because it has a parent >-node ('%s') which is not a discrete or discretized variable"))
            return r;
        if (rept_hv* r = RefuseNewTable(CheckProbabs(probs, *this, normalized, true, false, false, true, true, nullptr),
                                        check, *this, ">-CPTable"))
            return r;
    }
    return ReplaceTables(*this, probs, 4220, [&] { rel.setProbsTable(probs, normalized); });
}

rept_hv* Bnode_bn::setDeterminTable(int* table, int check) {
    if (table && check != NO_CHECK) {
        if (rept_hv* r = CheckStates(check, *this, true, -3081,
                                     "can't give >-node '%s' a discrete >-functable, because it is not a discrete or discretized variable",
                                     "can't give >-node '%s' a >-functable, because it has a parent >-node ('%s') which is not a discrete or discretized variable"))
            return r;
        if (rept_hv* r = RefuseNewTable(CheckDetermin(table, *this, true, false), check, *this, ">-functable"))
            return r;
    }
    return ReplaceTables(*this, table, 4234, [&] { rel.setDeterminTable(table); });
}

rept_hv* Bnode_bn::setRealTable(float* table, int check) {
    if (table && check != NO_CHECK) {
        if (rept_hv* r = CheckStates(check, *this, false, -3081, "",
                                     "can't give >-node '%s' a >-functable, because it has a parent ('%s') which is not a discrete or discretized variable"))
            return r;
        if (rept_hv* r = RefuseNewTable(CheckDeterminv(table, *this, true, false), check, *this, ">-functable"))
            return r;
    }
    return ReplaceTables(*this, table, 4235, [&] { rel.setRealTable(table); });
}

rept_hv* Bnode_bn::clearTables() {
    if (!rel.hasMainTable()) return NoReq_rept_hv;
    TakeTables(*this, 4230);
    adjustForRelnChange(true, false);
    return Okay_rept_hv;
}

rept_hv* Bnode_bn::setExperTable(float* table, int check) {
    if (table && check != NO_CHECK) {
        if (rept_hv* r = CheckStates(check, *this, true, -3081,
                                     "can't give >-node '%s' an >-expertable, because it is not a discrete or discretized variable",
                                     "can't give >-node '%s' an >-expertable, because it has a parent >-node ('%s') which is not a discrete or discretized variable"))
            return r;
    }
    if (!table && !rel.numcases) return NoReq_rept_hv;
    auto* rec = NewNodeRec<undo_BnodeExperTable>(*this, *this);
    if (rec) {
        rec->kept = rel.saveExperTable(rec->owned);
        rec->memsize = 128 + (rec->owned ? 4LL * NumProduct(preds) : 0);
    }
    rel.setExperTable(table);
    adjustForRelnChange(false, false);
    return Okay_rept_hv;
}

// ---- Entries ----

rept_hv* Bnode_bn::setProbsEntry(const int* states, const float* vec, bool normalized, int check) {
    const int m = getNumStates();
    if (check != NO_CHECK) {
        if (!rel.hasCPT())
            return RefuseCheck(check, -3071,
                               "couldn't change a >-CPTable entry of >-node '%s', because it doesn't have a CPT table yet",
                               getName());
        int bad = CheckBelvec_hv(vec, m);
        int counted = BELVEC_NEGATIVE | BELVEC_NOT_NUMBER | BELVEC_IMPOSS_COND | BELVEC_IMPOSS_MIXED;
        if (normalized) counted |= BELVEC_ABOVE_1 | BELVEC_SUM_NOT_1;
        if (bad & counted) {
            char mesg[CheckBelvecMesgLen_hv];
            return RefuseCheck(check, -3072, "couldn't change a >-CPTable vector of >-node '%s', because new vector %s",
                               getName(), CheckBelvecMesg_hv(bad & counted, true, mesg));
        }
    }
    // Turning the table into the other form is part of the edit (it may
    // make or drop the experience table).
    if (rel.probs_norm != normalized) KeepRelnTables(*this, 4220);
    if (normalized) rel.normalize_();
    else rel.unnormalize_();
    PotTable_bn& t = *rel.probs;
    BndList_bn slice;
    if (GatherWildcard(*this, states, slice)) {
        const int rows = NumProduct(preds);
        if (recordsUndo()) {
            float* copy = new (std::nothrow) float[(size_t)rows * m];
            if (!copy) return NoMem_rept_hv;
            for (int i = 0; i < rows * m; ++i) copy[i] = (float)(t.data[i] * t.factor);
            StoreMultiDimn(copy, preds, slice, vec, 4 * m);
            // One record for the whole write: the table and the experience put back.
            UndoGroupScope group(&net->undoer, net, 4220);
            bool owned = false;
            float* exper = rel.saveExperTable(owned);
            if (exper && !owned) {
                float* mine = new float[(size_t)rows];
                std::memcpy(mine, exper, sizeof(float) * (size_t)rows);
                exper = mine;
            }
            rept_hv* r = setProbsTable(copy, normalized, NO_CHECK);
            if (exper) setExperTable(exper, NO_CHECK);
            return r;
        }
        if (t.factor != 1) t.make_factor_do_(1);
        StoreMultiDimn(t.data, preds, slice, vec, 4 * m);
        rel.tablestatus = -1;
        rel.complete = -1;
        rel.chance = UNKNOWN_CHANCE;
        adjustForRelnChange(false, false);
        return Okay_rept_hv;
    }
    const int row = MultiArrIndexBN_bn(states, preds);
    std::vector<float> current((size_t)m);
    for (int k = 0; k < m; ++k) current[(size_t)k] = (float)(t.data[(size_t)row * m + k] * t.factor);
    if (AreEqualBelvecs_hv(current.data(), vec, m)) return NoReq_rept_hv;
    auto* rec = NewNodeRec<undo_BnodeProbsEntry>(*this, *this, row);
    if (rec) {
        rec->vec = current;
        rec->memsize = 128 + 4LL * m;
    }
    if (t.factor != 1) t.make_factor_do_(1);
    std::memcpy(t.data + (size_t)row * m, vec, sizeof(float) * (size_t)m);
    rel.complete = -1;
    rel.chance = UNKNOWN_CHANCE;
    adjustForRelnChange(false, false);
    return Okay_rept_hv;
}

namespace {

// The shared path of the three per-configuration entry setters once checked.
template <class T>
rept_hv* SetEntry(Bnode_bn& nd, const int* states, T value, T* Reln_bn::*table, int entryCode, int tableCode) {
    BndList_bn slice;
    const int rows = NumProduct(nd.preds);
    if (GatherWildcard(nd, states, slice)) {
        if (nd.recordsUndo()) {
            T* copy = new (std::nothrow) T[(size_t)(rows > 0 ? rows : 1)];
            if (!copy) return NoMem_rept_hv;
            std::memcpy(copy, nd.rel.*table, sizeof(T) * (size_t)rows);
            StoreMultiDimn(copy, nd.preds, slice, &value, (int)sizeof(T));
            if constexpr (std::is_same_v<T, int>) return nd.setDeterminTable(copy, NO_CHECK);
            else if (tableCode == 4235) return nd.setRealTable(copy, NO_CHECK);
            else return nd.setExperTable(copy, NO_CHECK);
        }
        StoreMultiDimn(nd.rel.*table, nd.preds, slice, &value, (int)sizeof(T));
        nd.adjustForRelnChange(false, false);
        return Okay_rept_hv;
    }
    const int index = MultiArrIndexBN_bn(states, nd.preds);
    if ((nd.rel.*table)[index] == value) return NoReq_rept_hv;
    auto* rec = NewNodeRec<undo_BnodeEntry<T>>(nd, entryCode, nd, index, table);
    if (rec) rec->memsize = 128;
    (nd.rel.*table)[index] = value;
    nd.adjustForRelnChange(false, false);
    return Okay_rept_hv;
}

}  // namespace

rept_hv* Bnode_bn::setDeterminEntry(const int* states, int state, int check) {
    if (check != NO_CHECK) {
        if (!rel.determin)
            return RefuseCheck(check, -3075,
                               "couldn't change an entry of the discrete >-functable of >-node '%s', because it doesn't have a >-functable",
                               getName());
        if (state < IMPOSS_STATE || state >= getNumStates()) {
            char cond[400];
            PredStatesToStr(*this, states, cond, sizeof cond);
            if (state < IMPOSS_STATE)
                return RefuseCheck(check, -3088,
                                   "couldn't change an entry of the discrete >-functable of >-node '%s', because the new entry is negative (%d).  New entry was for condition %s",
                                   getName(), state, cond);
            return RefuseCheck(check, -3089,
                               "couldn't change an entry of the discrete >-functable of >-node '%s', because the new entry (%d) is greater than the highest state (%d).  New entry was for condition %s",
                               getName(), state, getNumStates() - 1, cond);
        }
    }
    return SetEntry<int>(*this, states, state, &Reln_bn::determin, 4214, 4234);
}

rept_hv* Bnode_bn::setRealEntry(const int* states, double value, int check) {
    if (check != NO_CHECK) {
        if (!rel.determinv)
            return RefuseCheck(check, -3076,
                               "couldn't change an entry of the continuous >-functable of >-node '%s', because it doesn't have a >-functable",
                               getName());
        if (var.hasLevels()) {
            double lo, hi;
            var.findMinMaxValue(lo, hi);
            if (value < lo || value > hi) {
                char cond[400];
                PredStatesToStr(*this, states, cond, sizeof cond);
                const bool low = value < lo;
                return RefuseCheck(check, -3090,
                                   "couldn't change an entry of the continuous >-functable of >-node '%s', because it is %.30g, which is %s than the %s range (= %.30g).  New entry was for condition [%s]",
                                   getName(), value, low ? "lower" : "higher", low ? "lowest" : "highest",
                                   low ? lo : hi, cond);
            }
        }
    }
    return SetEntry<float>(*this, states, (float)value, &Reln_bn::determinv, 4216, 4235);
}

rept_hv* Bnode_bn::setExperEntry(const int* states, double value, int check) {
    if (check != NO_CHECK) {
        if (!rel.numcases)
            return RefuseCheck(check, -3074,
                               "couldn't change an experience quantity of >-node '%s', because it doesn't have an >-expertable",
                               getName());
        if (value < 0 && value != -1)
            return RefuseCheck(check, -3073,
                               "couldn't change an experience quantity of >-node '%s', because the new value is negative (%g)",
                               getName(), value);
    }
    return SetEntry<float>(*this, states, (float)value, &Reln_bn::numcases, 4212, 4232);
}

// ---- Learning steps ----

namespace {

// One increment of a CPT cell: the cell and its former value, and, when
// readying the relation made or folded tables (no CPT before, or a state
// table beside it), what the relation saved to put them back.  Running the
// record swaps both ways, so it serves undo and redo.
class undo_BnodeIncrProb : public NodeUndoRec {
public:
    bool hadCPT;
    bool useSaved;
    bool undone = false;
    float old = 0;
    float* cell = nullptr;
    Reln_bn saved;
    undo_BnodeIncrProb(Bnode_bn& nd, bool had, bool keep) : NodeUndoRec(4217, nd), hadCPT(had), useSaved(keep) {
        saved.init_(&nd.preds, &nd.preds_self);
    }
    void undo() override {
        Reln_bn& rel = node->rel;
        if (!undone) {
            if (cell) rel.undoIncrProbEntry(cell, &old);
            if (useSaved) rel.undoPrepareForLearning(saved);
            if (!hadCPT) rel.tablestatus = 0;
        } else {
            if (useSaved) rel.undoPrepareForLearning(saved);
            if (cell) rel.undoIncrProbEntry(cell, &old);
        }
        undone = !undone;
        node->adjustForRelnChange(false, true);
    }
};

// A revision of the node's CPT: what readying it saved, swapped back.
class undo_BnodeReviseProbs : public NodeUndoRec {
public:
    Reln_bn saved;
    explicit undo_BnodeReviseProbs(Bnode_bn& nd) : NodeUndoRec(4222, nd) { saved.init_(&nd.preds, &nd.preds_self); }
    void undo() override {
        node->rel.undoPrepareForLearning(saved);
        if (node->net) InvalidateJuncTables(*node->net);
        InvalidateConnectedBeliefs(*node);
    }
};

}  // namespace

int Bnode_bn::incrProbEntry(const int* states, double amount) {
    const bool had = rel.hasCPT();
    // Readying makes or folds tables only without a CPT or beside a state
    // table; only then does the record keep what it replaced.
    const bool keep = !had || rel.determin;
    auto* rec = NewNodeRec<undo_BnodeIncrProb>(*this, *this, had, keep);
    Reln_bn* saved = rec && keep ? &rec->saved : nullptr;
    rept_hv* r = rel.prepareForLearning(true, FILL_ZEROS, saved);
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
        // Readying may have folded a state table into a CPT before it failed:
        // the record runs back what it kept (the state table), or is dropped
        // when it kept nothing.
        if (rec) DelNewUndo(rec, rec->saved.determin != nullptr);
        RewordRept(r, "for >-node %s, %s", getName(), std::string(r->mesg ? r->mesg : "").c_str());
        return -3;
    }
    if (rec) rec->memsize = 136 + rec->saved.getMemUsed();
    const int result = rel.incrProbEntry(states, (float)amount, rec ? &rec->old : nullptr, rec ? &rec->cell : nullptr);
    adjustForRelnChange(false, false);
    return result;
}

void StartReviseCPTs(BndList_bn& nodes, FillIfAbsentEN fill) {
    if (nodes.num() <= 0) return;
    Bnet_bn* net = nodes[0]->net;
    UndoGroupScope group(net ? &net->undoer : nullptr, net, 4223);
    int kept = 0;
    for (int i = 0; i < nodes.num(); ++i) {
        Bnode_bn* nd = nodes[i];
        InvalidateConnectedBeliefs(*nd);
        if (nd->getNumStates() <= 0) {
            newerrwait_hv(-3614,
                          "can't make a >-CPTable because it is a continuous variable which hasn't been discretized");
            continue;
        }
        const double entries = NumProductBig(nd->preds_self);
        if (entries > 4e8) {
            newerrwait_hv(-3615,
                          "can't create >-CPTable for >-node '%s', because the >-CPTable would be too large (%g), due "
                          "to too many parent >-node-s",
                          nd->getName(), entries);
            continue;
        }
        auto* rec = NewNodeRec<undo_BnodeReviseProbs>(*nd, *nd);
        if (rec) rec->memsize = 304 + (int64_t)(4 * entries);
        rept_hv* r = nd->rel.prepareForLearning(true, fill, rec ? &rec->saved : nullptr);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            // As in incrProbEntry: a state table folded before the failure
            // comes back.
            if (rec) DelNewUndo(rec, rec->saved.determin != nullptr);
            if (r->didUserAbort())
                newnotice_hv(0, "cancelling revising CPTs for >-node '%s' as requested", nd->getName());
            else
                RewordRept(r, "for >-node '%s', %s", nd->getName(), std::string(r->mesg ? r->mesg : "").c_str());
            continue;
        }
        nodes[kept++] = nd;
    }
    nodes.N = kept;
    if (net) InvalidateJuncTables(*net);
}

void EndReviseCPTs(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes) nd->noteChange(CHANGE_TABLES, 0);
}

void EndChangeTables(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes) nd->noteChange(CHANGE_TABLES, 0);
}

// ---- A whole relation ----

namespace {

// Takes a table out of a relation: the array itself when the relation owns
// it (left without it), else a copy.
template <class T>
T* TakeTable(Reln_bn& reln, T*& table, int bit, int n) {
    if (!table) return nullptr;
    if (reln.owns_data && (reln.ownbits & bit)) {
        T* out = table;
        table = nullptr;
        return out;
    }
    T* out = new T[(size_t)(n > 0 ? n : 1)];
    std::copy(table, table + n, out);
    table = nullptr;
    return out;
}

}  // namespace

rept_hv* Bnode_bn::setReln(Reln_bn& reln, bool keepCopies, int check) {
    const int n = NumProduct(preds);
    // One undo reverses the whole relation.
    UndoGroupScope group(net && recordsUndo() ? &net->undoer : nullptr, net, 4230);
    // A function table moves over whole; a refused one is freed, and with
    // `keepCopies` the relation gets a copy of what the node took.
    auto moveFuncTable = [&](auto*& table, int bit, auto set, auto dup) {
        auto* t = TakeTable(reln, table, bit, n);
        rept_hv* r = (this->*set)(t, check);
        if (Refused(r)) {
            delete[] t;
            return r;
        }
        if (keepCopies) table = dup(*this);
        return r;
    };
    if (reln.determinv && !var.hasStates())
        return moveFuncTable(reln.determinv, OWN_DETERMINV_BIT, &Bnode_bn::setRealTable, DupDeterminv);
    if (reln.determin) return moveFuncTable(reln.determin, OWN_DETERMIN_BIT, &Bnode_bn::setDeterminTable, DupDetermin);
    float* probs = nullptr;
    if (reln.hasCPT()) {
        const int entries = reln.probs->numEntries;
        probs = new float[(size_t)(entries > 0 ? entries : 1)];
        for (int i = 0; i < entries; ++i) probs[i] = (float)(reln.probs->data[i] * reln.probs->factor);
    }
    rept_hv* r = setProbsTable(probs, reln.probs_norm, check);
    if (Refused(r)) {
        delete[] probs;
        return r;
    }
    if (probs) {
        rel.tablestatus = reln.tablestatus;
        if (!keepCopies) {
            delete reln.probs;
            reln.probs = nullptr;
        } else {
            reln.EqnDirty = reln.eqntext ? 1 : 0;
        }
    }
    if (reln.numcases) {
        float* exper = TakeTable(reln, reln.numcases, OWN_EXPER_BIT, n);
        setExperTable(exper, NO_CHECK);
        if (keepCopies) reln.numcases = DupExper(*this);
    }
    return r;
}
