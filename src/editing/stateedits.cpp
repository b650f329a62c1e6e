// State edits of one node: adding, removing and reordering states, and
// replacing its levels, with their undo records.  The node's tables and its
// children's, its finding, calculated value and beliefs follow each edit.
//
// Every new table of every relation the edit reaches is made before
// anything changes (RelnStatesChange), so an edit that can't get its memory
// fails whole.  The records keep the replaced tables themselves (not copies)
// and a copy of the variable; running a record exchanges them with the live
// ones, so one record serves undo and redo.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "editing/setters.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "model/bnet.h"
#include "model/relstates.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

bool Failed(rept_hv* r) {
    return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR;
}

bool IsUndef(double x) {
    return x == UndefDbl_hv || std::isnan(x);
}

// One relation an edit reshapes, with every place the node stands in it:
// its positions among the owner's parents (more than one when it is linked
// twice), and its own states when the owner is the node (also when it is
// linked to itself).
struct RelnPlace {
    Bnode_bn* owner;
    std::vector<int> ips;
    bool own;
};

std::vector<RelnPlace> PlacesOf(Bnode_bn& nd) {
    std::vector<RelnPlace> out;
    auto placeFor = [&](Bnode_bn* owner) -> RelnPlace& {
        for (RelnPlace& p : out)
            if (p.owner == owner) return p;
        out.push_back({owner, {}, false});
        return out.back();
    };
    placeFor(&nd).own = true;
    for (Bnode_bn* child : nd.succs) {
        if (!child) continue;
        RelnPlace& p = placeFor(child);
        if (!p.ips.empty()) continue;   // a child listed twice
        for (int ip = 0; ip < child->preds.num(); ++ip)
            if (child->preds[ip] == &nd) p.ips.push_back(ip);
    }
    return out;
}

// The replaced tables of one relation, kept by a record.
struct SavedReln {
    Bnode_bn* owner;
    std::unique_ptr<Reln_bn> rel;
    int mask;
};

int64_t SavedMem(const SavedReln& s) {
    const Reln_bn& r = *s.rel;
    const int64_t n = NumProduct(s.owner->preds);
    int64_t mem = 192;
    if (r.probs) mem += r.probs->getMemUsed();
    if (r.numcases) mem += 4 * n;
    if (r.determin) mem += 4 * n;
    if (r.determinv) mem += 4 * n;
    return mem;
}

// Prepares one change per relation: `parent` for each position of the node
// among the owner's parents, then `own` when the relation is the node's.
// Null, or the first failure (nothing changed).
template <class P, class O>
rept_hv* PrepareAll(const std::vector<RelnPlace>& places, std::vector<std::unique_ptr<RelnStatesChange>>& changes,
                    P&& parent, O&& own) {
    for (const RelnPlace& p : places) {
        changes.emplace_back(new RelnStatesChange(p.owner->rel));
        for (int ip : p.ips) {
            rept_hv* r = parent(*changes.back(), ip);
            if (Failed(r)) return r;
        }
        if (p.own) {
            rept_hv* r = own(*changes.back());
            if (Failed(r)) return r;
        }
    }
    return Okay_rept_hv;
}

inline constexpr int ALL_TABLE_BITS = OWN_CPT_BIT | OWN_EXPER_BIT | OWN_DETERMIN_BIT | OWN_DETERMINV_BIT;

// Gives `saved` copies of the tables of `live` that the change left alone
// (those not in `mask`), so that the record exchanges every table: undo then
// gives back the tables as they were even when something outside the record
// (saving the net settles a CPT into a function table) changed them since.
// The mask the record is to exchange: every table, or only those of the
// change when a copy can't be had.
int KeepOtherTables(const Reln_bn& live, Reln_bn& saved, int mask, int configs) {
    const size_t n = (size_t)(configs > 0 ? configs : 1);
    bool ok = true;
    auto dup = [&](auto* table, auto*& slot, int bit) {
        if ((mask & bit) || !table || !ok) return;
        using T = std::remove_pointer_t<decltype(table)>;
        T* copy = new (std::nothrow) T[n];
        if (!copy) {
            ok = false;
            return;
        }
        std::copy(table, table + n, copy);
        slot = copy;
        saved.ownbits |= bit;
    };
    dup(live.numcases, saved.numcases, OWN_EXPER_BIT);
    dup(live.determin, saved.determin, OWN_DETERMIN_BIT);
    dup(live.determinv, saved.determinv, OWN_DETERMINV_BIT);
    if (ok && !(mask & OWN_CPT_BIT) && live.hasCPT()) {
        auto* t = new (std::nothrow) PotTable_bn();
        if (t && !t->copyInit_(*live.probs)) saved.probs = t;
        else {
            delete t;
            ok = false;
        }
    }
    if (ok) return ALL_TABLE_BITS;
    // Back to the tables of the change only.
    auto drop = [&](auto*& slot, int bit) {
        if (mask & bit) return;
        delete[] slot;
        slot = nullptr;
    };
    drop(saved.numcases, OWN_EXPER_BIT);
    drop(saved.determin, OWN_DETERMIN_BIT);
    drop(saved.determinv, OWN_DETERMINV_BIT);
    if (!(mask & OWN_CPT_BIT)) {
        delete saved.probs;
        saved.probs = nullptr;
    }
    return mask;
}

// Installs the prepared changes; the replaced tables go to `saved` when given.
void CommitAll(const std::vector<RelnPlace>& places, std::vector<std::unique_ptr<RelnStatesChange>>& changes,
               std::vector<SavedReln>* saved) {
    for (size_t i = 0; i < changes.size(); ++i) {
        Bnode_bn* owner = places[i].owner;
        // A relation whose tables stay still keeps its chance kind and
        // completeness in the record.
        if (!saved) {
            changes[i]->commit(nullptr);
            continue;
        }
        SavedReln s{owner, std::make_unique<Reln_bn>(), changes[i]->mask()};
        s.rel->init_(&owner->preds, &owner->preds_self);
        changes[i]->commit(s.rel.get());
        s.mask = KeepOtherTables(owner->rel, *s.rel, s.mask, NumProduct(owner->preds));
        saved->push_back(std::move(s));
    }
}

// A vector over the states with `count` zeros inserted at `first`; null for null.
float* WidenVector(const float* v, int n, int first, int count) {
    if (!v) return nullptr;
    float* out = new float[(size_t)(n + count)];
    std::copy(v, v + first, out);
    std::fill(out + first, out + first + count, 0.0f);
    std::copy(v + first, v + n, out + first + count);
    return out;
}

// The value after `count` states were inserted at `first` (the new vector
// made beforehand).
void ValueStatesAdded(Valu2_bn& v, int first, int count, float* likeli) {
    if (v.isValuU()) return;
    if (v.state >= first) v.state += count;
    if (likeli) {
        delete[] v.likeli;
        v.likeli = likeli;
    }
}

void ValueStateRemoved(Valu2_bn& v, int st, int n) {
    if (v.isValuU()) return;
    if (v.likeli)
        for (int i = st; i < n - 1; ++i) v.likeli[i] = v.likeli[i + 1];
    if (v.state == st) {
        v.state = UNDEF_STATE;
        v.real = UndefDbl_hv;
    } else if (v.state > st) --v.state;
}

template <class T>
void PermuteVector(T* v, const int* order, int n) {
    if (!v) return;
    std::vector<T> old(v, v + n);
    for (int i = 0; i < n; ++i) v[order[i]] = old[(size_t)i];
}

void ValueReordered(Valu2_bn& v, const int* order, int n) {
    if (v.isValuU()) return;
    if (v.state >= 0 && v.state < n) v.state = order[v.state];
    PermuteVector(v.likeli, order, n);
}

// ---- Records ----

// Adding or removing states: the other state set (a copy of the variable),
// finding and calculated value, and the tables of the node and children
// that the edit replaced.
class undo_BnodeStateSet : public NodeUndoRec {
public:
    std::unique_ptr<Varbl_bn> var;
    Valu2_bn finding, calcval;
    std::vector<SavedReln> relns;
    // The node's belief vector over the other state set and whether it was
    // valid (a belief a state finding fixes is, and comes back with it).
    std::unique_ptr<float[]> beliefs;
    int beliefsValid = 0;
    ChangeLevelEN level;
    undo_BnodeStateSet(int code, Bnode_bn& nd, ChangeLevelEN lev) : NodeUndoRec(code, nd), level(lev) {}
    void undo() override {
        Bnode_bn& nd = *node;
        std::unique_ptr<float[]> nowBeliefs(nd.beliefs);
        const int nowValid = nd.beliefsValid;
        nd.beliefs = nullptr;
        nd.prepareForStatesChanging(false, false);
        if (nd.net) nd.net->hasFindings = -1;
        nd.var.swap(*var);
        // The name and units stay with the node (the net's name table
        // points at the name).
        std::swap(nd.var.name, var->name);
        std::swap(nd.var.units, var->units);
        SWAPc(nd.finding, finding);
        SWAPc(nd.calcval, calcval);
        for (SavedReln& s : relns) SwapRelnTables(s.owner->rel, *s.rel, s.mask);
        nd.beliefs = beliefs.release();
        nd.beliefsValid = nd.beliefs ? beliefsValid : 0;
        if (nd.beliefsValid && nd.net) nd.net->allBeliefsValid = -1;
        beliefs = std::move(nowBeliefs);
        beliefsValid = nowValid;
        nd.postpareForStatesChanging(level, SHAPE_STATES, this, true);
    }
};

class undo_BnodeReorderStates : public NodeUndoRec {
public:
    std::vector<int> order, inverse;
    undo_BnodeReorderStates(Bnode_bn& nd, const int* ord, int n) : NodeUndoRec(4123, nd), order(ord, ord + n) {}
    void undo() override {
        const int n = (int)order.size();
        if (inverse.empty()) {
            inverse.resize((size_t)n);
            for (int i = 0; i < n; ++i) inverse[(size_t)order[(size_t)i]] = i;
        }
        std::swap(order, inverse);
        node->reorderStates(order.data(), NO_CHECK, this);
    }
};

class undo_BnodeLevels : public NodeUndoRec {
public:
    double* levels = nullptr;
    Valu2_bn finding;
    int eqnDirty = 0;
    // The children whose equations the change marked as not followed by
    // their tables, each with the mark it had (each child once).
    std::vector<std::pair<Bnode_bn*, int>> childDirty;
    explicit undo_BnodeLevels(Bnode_bn& nd) : NodeUndoRec(4140, nd) {}
    ~undo_BnodeLevels() override { delete[] levels; }
    void undo() override {
        Bnode_bn& nd = *node;
        DropProbBound(nd);
        std::swap(nd.var.levels, levels);
        SWAPc(nd.finding, finding);
        std::swap(nd.rel.EqnDirty, eqnDirty);
        for (auto& [child, dirty] : childDirty) std::swap(child->rel.EqnDirty, dirty);
        UndoChangeShape(*this);
        InvalidateConnectedBeliefs(nd);
        nd.rel.invalidateCompiledEqn();
    }
};

class undo_BnodeLevel : public NodeUndoRec {
public:
    int state;
    double level;
    Valu2_bn finding;
    int eqnDirty = 0;
    undo_BnodeLevel(Bnode_bn& nd, int st, double lev) : NodeUndoRec(4135, nd), state(st), level(lev) {}
    void undo() override {
        Bnode_bn& nd = *node;
        nd.rel.invalidateCompiledEqn();
        InvalidateConnectedBeliefs(nd);
        DropProbBound(nd);
        std::swap(nd.rel.EqnDirty, eqnDirty);
        std::swap(nd.var.levels[state], level);
        SWAPc(nd.finding, finding);
        UndoChangeShape(*this);
    }
};

// The number of levels the node's variable holds.
int ExpectedLevels(const Varbl_bn& var) {
    if (var.discrete == DISCRETE_VAR) return var.numstates;
    return var.numstates > 0 ? var.numstates + 1 : 2;
}

// The finding read again through new levels.
void RefitFinding(Bnode_bn& nd) {
    Valu2_bn& f = nd.finding;
    if (f.isValuU()) return;
    Varbl_bn& var = nd.var;
    if (var.discrete != DISCRETE_VAR) {
        if (!IsUndef(f.real)) {
            double lo = 0, hi = 0;
            var.findMinMaxValue(lo, hi);
            if (f.real < lo || f.real > hi) f.real = UndefDbl_hv;
        }
        f.deleteLikeli_();
        int st = UNDEF_STATE;
        if (!IsUndef(f.real) && var.hasLevels() && var.numstates > 0) st = var.toStateFromReal(f.real);
        f.state = st >= 0 && st < var.numstates ? st : UNDEF_STATE;
    } else {
        f.real = f.state >= 0 && f.state < var.numstates && var.hasLevels() ? var.levels[f.state] : UndefDbl_hv;
    }
}

// The smallest and largest value of a real function table; false when it
// holds none.
bool RealTableRange(const Bnode_bn& nd, double& lo, double& hi) {
    if (!nd.rel.determinv) return false;
    const int n = NumProduct(nd.preds);
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const float x = nd.rel.determinv[i];
        if (IsTableMarker_bn(x) || std::isnan(x)) continue;
        if (!any) lo = hi = x;
        lo = std::min(lo, (double)x);
        hi = std::max(hi, (double)x);
        any = true;
    }
    return any;
}

void SetEqnDirtyWithText(Bnode_bn& nd) {
    if (nd.rel.eqntext) nd.rel.EqnDirty = 1;
    for (Bnode_bn* child : nd.succs)
        if (child && child->rel.eqntext) child->rel.EqnDirty = 1;
}

}  // namespace

// ---- Readying and finishing ----

bool Bnode_bn::prepareForStatesChanging(bool keepBeliefs, bool keepJuncTree) {
    DropProbBound(*this);
    if (net) {
        if (keepJuncTree) InvalidateJuncTables(*net);
        else Uncompile(*net);
    }
    if (!keepBeliefs) {
        InvalidateConnectedBeliefs(*this);
        beliefsValid = 0;
        delete[] beliefs;
        beliefs = nullptr;
        delete[] utils;
        utils = nullptr;
        delete[] pconfigs;
        pconfigs = nullptr;
    }
    rel.invalidateCompiledEqn();
    for (Bnode_bn* child : succs)
        if (child) child->rel.invalidateCompiledEqn();
    return false;
}

void Bnode_bn::postpareForStatesChanging(ChangeLevelEN level, int shapeKind, UndoRecBN_bn* rec, bool fromUndo) {
    if (fromUndo) {
        if (rec) UndoChangeShape(*rec);
        return;
    }
    ChangeShape(*this, rec, shapeKind);
    noteChange(level, 0);
}

// ---- Adding states ----

rept_hv* Bnode_bn::addStates(int first, char* names, int count, float fill, int check) {
    const int n = var.numstates;
    if (first == -1) first = n;
    if (check != NO_CHECK) {
        rept_hv* r = var.checkArgsAddStates(first, names, count, "node", nullptr);
        if (Failed(r)) return r;
    }
    ASSERT_hv(0 <= first && first <= n);
    if (count < 1) {
        delete[] names;
        return NoReq_rept_hv;
    }
    const std::vector<RelnPlace> places = PlacesOf(*this);
    std::vector<std::unique_ptr<RelnStatesChange>> changes;
    rept_hv* r = PrepareAll(
        places, changes, [&](RelnStatesChange& c, int ip) { return c.prepareParentStatesAdded(ip, first, count, fill); },
        [&](RelnStatesChange& c) { return c.prepareStatesAdded(first, count, fill); });
    if (Failed(r)) return r;
    // The vectors over the states, made before anything changes.
    std::unique_ptr<float[]> newBeliefs(beliefsValid ? WidenVector(beliefs, n, first, count) : nullptr);
    std::unique_ptr<float[]> findLikeli(finding.hasLikeli() ? WidenVector(finding.likeli, n, first, count) : nullptr);
    std::unique_ptr<float[]> calcLikeli(calcval.hasLikeli() ? WidenVector(calcval.likeli, n, first, count) : nullptr);
    std::unique_ptr<Varbl_bn> varCopy;
    undo_BnodeStateSet* rec = nullptr;
    if (recordsUndo()) {
        varCopy.reset(new Varbl_bn(var, nullptr, 0));
        rec = NewNodeRec<undo_BnodeStateSet>(*this, 4115, *this, CHANGE_4);
    }
    // From here nothing fails.
    const int validBefore = beliefsValid;
    prepareForStatesChanging(true, false);
    if (rec) {
        rec->var = std::move(varCopy);
        rec->finding.dup(finding, n);
        rec->calcval.dup(calcval, n);
        rec->beliefs.reset(beliefs);
        rec->beliefsValid = validBefore;
    } else {
        delete[] beliefs;
    }
    beliefs = beliefsValid ? newBeliefs.release() : nullptr;
    ValueStatesAdded(finding, first, count, findLikeli.release());
    ValueStatesAdded(calcval, first, count, calcLikeli.release());
    delete[] utils;
    utils = nullptr;
    delete[] pconfigs;
    pconfigs = nullptr;
    CommitAll(places, changes, rec ? &rec->relns : nullptr);
    var.addStates(first, count, names, true);
    if (rec) {
        int64_t mem = 440 + 8LL * (int64_t)rec->relns.capacity();
        for (const SavedReln& s : rec->relns) mem += SavedMem(s);
        if (rec->finding.hasLikeli()) mem += 4LL * n;
        if (rec->calcval.hasLikeli()) mem += 4LL * n;
        if (rec->beliefs) mem += 4LL * n;
        rec->memsize = mem;
    }
    postpareForStatesChanging(CHANGE_4, SHAPE_STATES, rec, false);
    return Okay_rept_hv;
}

// ---- Removing a state ----

rept_hv* Bnode_bn::removeState(int state, int check) {
    if (check != NO_CHECK) {
        rept_hv* r = var.checkArgsRemoveState(state, "node");
        if (Failed(r)) return r;
    }
    const int n = var.numstates;
    // A continuous node's index counts thresholds: the last one stands for
    // the last interval.
    const int ti = var.discrete != DISCRETE_VAR && state == n ? n - 1 : state;
    ASSERT_hv(0 <= ti && ti < n);
    const std::vector<RelnPlace> places = PlacesOf(*this);
    std::vector<std::unique_ptr<RelnStatesChange>> changes;
    rept_hv* r = PrepareAll(
        places, changes, [&](RelnStatesChange& c, int ip) { return c.prepareParentStateRemoved(ip, ti); },
        [&](RelnStatesChange& c) { return c.prepareStateRemoved(ti); });
    if (Failed(r)) return r;
    // Beliefs stay valid when the state removed had none.
    const bool keep = beliefsValid && beliefs && beliefs[ti] == 0;
    std::unique_ptr<Varbl_bn> varCopy;
    undo_BnodeStateSet* rec = nullptr;
    if (recordsUndo()) {
        varCopy.reset(new Varbl_bn(var, nullptr, 0));
        rec = NewNodeRec<undo_BnodeStateSet>(*this, 4120, *this, CHANGE_5);
    }
    if (rec && beliefs) {
        // The vector over the old states goes to the record (a copy when
        // it stays with the node, cut to the states left).
        rec->beliefsValid = beliefsValid;
        if (keep) {
            rec->beliefs.reset(new float[(size_t)n]);
            std::copy(beliefs, beliefs + n, rec->beliefs.get());
        } else {
            rec->beliefs.reset(beliefs);
            beliefs = nullptr;
        }
    }
    prepareForStatesChanging(keep, false);
    if (rec) {
        rec->var = std::move(varCopy);
        rec->finding.dup(finding, n);
        rec->calcval.dup(calcval, n);
    }
    if (net && hasFinding()) net->hasFindings = -1;
    ValueStateRemoved(finding, ti, n);
    ValueStateRemoved(calcval, ti, n);
    if (keep) {
        for (int i = ti; i < n - 1; ++i) beliefs[i] = beliefs[i + 1];
    } else {
        delete[] beliefs;
        beliefs = nullptr;
    }
    delete[] utils;
    utils = nullptr;
    delete[] pconfigs;
    pconfigs = nullptr;
    const bool emptied = changes[0]->rowEmptied();   // the node's own relation comes first
    CommitAll(places, changes, rec ? &rec->relns : nullptr);
    var.removeState(state, true);
    if (rec) {
        int64_t mem = 454 + 8LL * (int64_t)rec->relns.capacity();
        for (const SavedReln& s : rec->relns) mem += SavedMem(s);
        if (rec->finding.hasLikeli()) mem += 4LL * n;
        if (rec->calcval.hasLikeli()) mem += 4LL * n;
        if (rec->beliefs) mem += 4LL * n;
        rec->memsize = mem;
    }
    postpareForStatesChanging(CHANGE_5, SHAPE_STATES, rec, false);
    if (emptied)
        newwarn_hv(-2708,
                   "removing state %d from >-node %s creates a row in its CPT table having all zeros (i.e. "
                   "indicates impossible condition)",
                   ti, getName());
    return Okay_rept_hv;
}

// ---- Reordering ----

rept_hv* Bnode_bn::reorderStates(const int* order, int check, UndoRecBN_bn* runRec) {
    const int n = var.numstates;
    if (check != NO_CHECK) {
        rept_hv* r = var.checkArgsReorderStates(order, "node", runRec);
        if (Failed(r)) return r;
    }
    ASSERT_hv(order || n == 0);
    const std::vector<RelnPlace> places = PlacesOf(*this);
    std::vector<std::unique_ptr<RelnStatesChange>> changes;
    rept_hv* r = PrepareAll(
        places, changes,
        [&](RelnStatesChange& c, int ip) { return c.prepareParentStatesChanged(ip, order, n, 0, true, false); },
        [&](RelnStatesChange& c) { return c.prepareStatesChanged(order, n, 0); });
    if (Failed(r)) return r;
    UndoRecBN_bn* rec = runRec;
    if (!runRec && recordsUndo()) {
        auto* made = NewNodeRec<undo_BnodeReorderStates>(*this, *this, order, n);
        if (made) made->memsize = 128 + 8LL * n;
        rec = made;
    }
    prepareForStatesChanging(true, true);
    ValueReordered(finding, order, n);
    ValueReordered(calcval, order, n);
    PermuteVector(beliefs, order, n);
    PermuteVector(utils, order, n);
    delete[] pconfigs;
    pconfigs = nullptr;
    CommitAll(places, changes, nullptr);
    var.reorderStates(order);
    postpareForStatesChanging(CHANGE_DOCN, SHAPE_STATE_TEXTS, rec, runRec != nullptr);
    return Okay_rept_hv;
}

// ---- Levels ----

rept_hv* Bnode_bn::setLevels(double* levels, int check) {
    const int L = ExpectedLevels(var);
    // An array of only undefined entries removes the levels; it is freed
    // once accepted (a refusal leaves it with the caller).
    double* given = nullptr;
    if (levels && levels != var.levels) {
        bool allUndef = true;
        for (int i = 0; i < L && allUndef; ++i) allUndef = IsUndef(levels[i]);
        if (allUndef) {
            if (!var.levels) {
                delete[] levels;
                return NoReq_rept_hv;
            }
            given = levels;
            levels = nullptr;
        }
    }
    if (levels && levels == var.levels) return NoReq_rept_hv;
    if (levels && var.levels && std::memcmp(levels, var.levels, sizeof(double) * (size_t)L) == 0) {
        delete[] levels;
        return NoReq_rept_hv;
    }
    const char* what = var.discrete == DISCRETE_VAR ? "state-numbers" : "discretization thresholds";
    if (!levels) {
        if (!var.levels) return NoReq_rept_hv;
        if (check != NO_CHECK && var.discrete == CONTINUOUS_VAR && var.numstates > 0)
            return RefuseCheck(check, -3086,
                               "can't remove the discretization thresholds of a >-continuous >-node (%s), when it "
                               "still has states",
                               getName());
    } else if (check != NO_CHECK) {
        rept_hv* r = CheckLevels(levels, L, var.numstates, var.discrete, var.measure);
        if (Failed(r)) {
            const std::string why = r->mesg ? r->mesg : "";
            return RewordRept(r, "couldn't change the %s of >-node %s, because new ones %s", what, getName(),
                              why.c_str());
        }
        double lo = 0, hi = 0;
        if (RealTableRange(*this, lo, hi)) {
            const double newLo = std::min(levels[0], levels[L - 1]), newHi = std::max(levels[0], levels[L - 1]);
            if (newLo > lo)
                return RefuseCheck(check, -3050,
                                   "couldn't change the discretization thresholds of >-node %s, because new lowest "
                                   "range (%.30g) isn't as low as the lowest value of the >-node's continuous "
                                   ">-functable (%.30g)",
                                   getName(), newLo, lo);
            if (newHi < hi)
                return RefuseCheck(check, -3058,
                                   "couldn't change the discretization thresholds of >-node %s, because new highest "
                                   "range (%.30g) isn't as high as the highest value of the >-node's continuous "
                                   ">-functable (%.30g)",
                                   getName(), newHi, hi);
        }
    }
    delete[] given;
    auto* rec = NewNodeRec<undo_BnodeLevels>(*this, *this);
    if (rec) {
        rec->levels = var.levels;
        rec->finding.dup(finding, var.numstates);
        rec->eqnDirty = rel.EqnDirty;
        for (Bnode_bn* child : succs)
            if (child && child != this && child->rel.eqntext &&
                std::find_if(rec->childDirty.begin(), rec->childDirty.end(),
                             [child](const std::pair<Bnode_bn*, int>& k) { return k.first == child; }) ==
                    rec->childDirty.end())
                rec->childDirty.emplace_back(child, child->rel.EqnDirty);
        rec->memsize = 168 + 8LL * var.numstates + (finding.hasLikeli() ? 4LL * var.numstates : 0) +
                       16LL * (int64_t)rec->childDirty.size();
    } else {
        delete[] var.levels;
    }
    var.levels = nullptr;
    if (net) InvalidateConnectedBeliefs(*this);
    rel.invalidateCompiledEqn();
    if (var.discrete != DISCRETE_VAR) finding.deleteLikeli_();
    DropProbBound(*this);
    var.levels = levels;
    RefitFinding(*this);
    ChangeShape(*this, rec, SHAPE_LEVELS);
    SetEqnDirtyWithText(*this);
    noteChange(CHANGE_TABLES, 0);
    return Okay_rept_hv;
}

rept_hv* Bnode_bn::setLevel(int state, double value, int check) {
    const int L = ExpectedLevels(var);
    if (!var.levels) {
        if (L <= 0) return NoReq_rept_hv;
        double* fresh = new double[(size_t)L];
        std::fill(fresh, fresh + L, value);
        return setLevels(fresh, REGULAR_CHECK);
    }
    const char* what = var.discrete == DISCRETE_VAR ? "state-number" : "discretization threshold";
    if (check != NO_CHECK) {
        auto refuse = [&](int number, const std::string& why) {
            return RefuseCheck(check, number, "couldn't change %s of state %d of >-node %s, because %s", what, state,
                               getName(), why.c_str());
        };
        if (state < 0) return refuse(-3066, "state can't be negative");
        if (state >= L) return refuse(-3067, "it doesn't have that many states");
        if (var.levels[state] == value) return NoReq_rept_hv;
        double lo = 0, hi = 0;
        if (RealTableRange(*this, lo, hi) && (state == 0 || state == L - 1)) {
            const bool upperEnd = var.levels[state] >= var.levels[state == 0 ? L - 1 : 0];
            char buf[200];
            if (upperEnd && value < hi) {
                Snprintf8_hv(buf, sizeof buf,
                              "new level (%.30g) is less than the highest value of the >-node's continuous "
                              ">-functable (%.30g)",
                              value, hi);
                return refuse(-3060, buf);
            }
            if (!upperEnd && value > lo) {
                Snprintf8_hv(buf, sizeof buf,
                              "new level (%.30g) is more than the lowest value of the >-node's continuous "
                              ">-functable (%.30g)",
                              value, lo);
                return refuse(-3052, buf);
            }
        }
        const double old = var.levels[state];
        var.levels[state] = value;
        rept_hv* r = CheckLevels(var.levels, L, var.numstates, var.discrete, var.measure);
        var.levels[state] = old;
        if (Failed(r)) {
            const std::string why = std::string("new ones ") + (r->mesg ? r->mesg : "");
            return RewordRept(r, "couldn't change %s of state %d of >-node %s, because %s", what, state, getName(),
                              why.c_str());
        }
    }
    ASSERT_hv(0 <= state && state < L);
    if (var.levels[state] == value) return NoReq_rept_hv;
    auto* rec = NewNodeRec<undo_BnodeLevel>(*this, *this, state, var.levels[state]);
    if (rec) {
        rec->finding.dup(finding, var.numstates);
        rec->eqnDirty = rel.EqnDirty;
        rec->memsize = 168 + (finding.hasLikeli() ? 4LL * var.numstates : 0);
    } else {
        finding.deleteLikeli_();
    }
    if (net) InvalidateConnectedBeliefs(*this);
    DropProbBound(*this);
    rel.invalidateCompiledEqn();
    var.levels[state] = value;
    RefitFinding(*this);
    ChangeShape(*this, rec, SHAPE_LEVELS);
    noteChange(CHANGE_TABLES, 0);
    return Okay_rept_hv;
}
