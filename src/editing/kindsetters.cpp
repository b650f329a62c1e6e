// Setters that change what a node is: its kind and whether its variable is
// discrete or continuous, with the conversions of its function tables.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/HashTable.h"
#include "tables/legal.h"
#include "model/visualhooks.h"
#include "editing/setters.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

class undo_BnodeKind : public NodeUndoRec {
public:
    NodeKindEN kept;
    BndList_bn order;   // the net's former elimination order
    undo_BnodeKind(Bnode_bn& nd) : NodeUndoRec(4105, nd), kept(nd.kind) { order.setUndef(); }
    void undo() override {
        Bnet_bn& n = *node->net;
        Uncompile(n);
        InvalidateAllBeliefs(n);
        SwapVect(order, n.elimOrder);
        std::swap(kept, node->kind);
        if (kept == CONSTANT_NODE || node->kind == CONSTANT_NODE) n.constantNamesChanged();
        if (VisualHooks.kindChanged) VisualHooks.kindChanged(*node, kept, node->kind, this);
        n.nodelistsReset = false;
        UndoChangeShape(*this);
    }
};

// A CPT names its output node last in its own node list: after a swap of
// node contents it must name the node that now holds it.
void PointCPTAt(Bnode_bn& nd) {
    PotTable_bn* t = nd.rel.probs;
    if (!t || t->nodes.num() < 1) return;
    t->makeOwnsData();
    t->nodes[t->nodes.num() - 1] = &nd;
}

// Keeps a copy of the whole node, and the tables of its children, for a
// change of the node's variable.
class undo_BnodeWhole : public NodeUndoRec {
public:
    Bnode_bn* copy = nullptr;
    std::vector<Reln_bn*> childRelns;   // tables of the children, in child order
    undo_BnodeWhole(int code, Bnode_bn& nd) : NodeUndoRec(code, nd) {}
    ~undo_BnodeWhole() override {
        for (Reln_bn* r : childRelns) delete r;
        delete copy;
    }
    void undo() override {
        Bnode_bn& nd = *node;
        DropProbBound(nd);
        InvalidateConnectedBeliefs(nd);
        if (nd.net) Uncompile(*nd.net);
        RetractNodeCalcvalRecurse(nd);
        nd.swap(*copy);
        // A CPT names its output node in its own node list.
        PointCPTAt(nd);
        PointCPTAt(*copy);
        // Nodeset memberships and visual nodes stay with the node.
        SwapVect(nd.nodesets, copy->nodesets);
        SwapVect(nd.vns, copy->vns);
        if (VisualHooks.relinkVnodes) {
            VisualHooks.relinkVnodes(nd);
            VisualHooks.relinkVnodes(*copy);
        }
        const int k = std::min((int)childRelns.size(), nd.succs.num());
        for (int i = 0; i < k; ++i) nd.succs[i]->rel.swapTables(*childRelns[(size_t)i]);
        // The name table keys the node by its name text: after the swap that
        // text belongs to the copy, even when the name is the same, and goes
        // with the record.  The node is keyed again by its own text.
        if (nd.net && nd.net->nameTable && copy->getName() != nd.getName()) {
            nd.net->nameTable->remove(copy->getName());
            nd.net->nameTable->enter(nd.getName(), &nd, 3);
        }
        UndoChangeShape(*this);
    }
};

// A copy of the node to keep in a whole-node record.
Bnode_bn* CopyForUndo(const Bnode_bn& nd) {
    return new Bnode_bn(nd, nd.net, 0, true, true, false, true, NODESET_XFER_NONE, true, false, 0);
}

// Takes the tables of each child out (into the record when there is one).
void ClearChildTables(Bnode_bn& nd, undo_BnodeWhole* rec) {
    for (Bnode_bn* child : nd.succs) {
        if (rec) {
            auto* r = new Reln_bn;
            r->init_(&child->preds, &child->preds_self);
            rec->childRelns.push_back(r);
            r->swapTables(child->rel);
        }
        child->rel.clearTables();
    }
}

double* NewLevels(int n) {
    return new double[(size_t)(n > 0 ? n : 1)]();
}

}  // namespace

rept_hv* Bnode_bn::setKind(NodeKindEN newKind, int check) {
    if (newKind == kind) return NoReq_rept_hv;
    if (check != NO_CHECK) {
        if (newKind == DISCONNECTED_NODE)
            return RefuseCheck(REGULAR_CHECK, -3056,
                               "can't change the kind of >-node '%s' to >-disconnected_node_int, because that can "
                               "only be done by disconnecting links",
                               getName());
        if (newKind == UTILITY_NODE && var.discrete != CONTINUOUS_VAR)
            return RefuseCheck(REGULAR_CHECK, -3083,
                               "can't change >-node '%s' to a >-utility_node, because it isn't a >-continuous >-node",
                               getName());
    }
    undo_BnodeKind* rec = nullptr;
    const NodeKindEN old = kind;
    if (net) {
        rec = NewNodeRec<undo_BnodeKind>(*this, *this);
        if (rec) {
            SwapVect(rec->order, net->elimOrder);
            rec->memsize = 136 + 8LL * (rec->order.capacity());
        }
        net->elimOrder.freeArr();
        net->elimOrder.setUndef();
        Uncompile(*net);
        InvalidateAllBeliefs(*net);
    }
    if (old == DISCONNECTED_NODE && succs.num() > 0) {
        const Bnode_bn* child = succs[0];
        Bnet_bn* n = getNetOrOrigin();
        const int dims = n ? n->numdimensions : 0;
        if (child && child->position && !position && dims > 0) {
            position = new double[(size_t)dims];
            std::memcpy(position, child->position, sizeof(double) * (size_t)dims);
        }
    }
    kind = newKind;
    if (net && (old == CONSTANT_NODE || newKind == CONSTANT_NODE)) net->constantNamesChanged();
    if (VisualHooks.kindChanged) VisualHooks.kindChanged(*this, old, newKind, rec);
    if (net) net->nodelistsReset = false;
    ChangeShape(*this, rec, SHAPE_KIND);
    noteChange(CHANGE_KIND, 0);
    return Okay_rept_hv;
}

rept_hv* Bnode_bn::setDiscrete(VarDiscreteEN newDiscrete, bool zeroThresholds, int check) {
    if (newDiscrete == var.discrete) return NoReq_rept_hv;
    if (check != NO_CHECK && newDiscrete == DISCRETE_VAR && kind == UTILITY_NODE && !var.hasLevels())
        return RefuseCheck(REGULAR_CHECK, -3084,
                           "can't make >-node '%s' >-discrete, because it is a >-utility_node and has no "
                           "discretization thresholds defined",
                           getName());
    undo_BnodeWhole* rec = nullptr;
    if (net && recordsUndo()) {
        std::unique_ptr<Bnode_bn> copy(CopyForUndo(*this));
        rec = NewNodeRec<undo_BnodeWhole>(*this, 4108, *this);
        if (rec) rec->copy = copy.release();
    }
    DropProbBound(*this);
    RetractNodeCalcvalRecurse(*this);
    if (net) {
        InvalidateConnectedBeliefs(*this);
        Uncompile(*net);
    }
    const int oldStates = var.numstates;
    const VarDiscreteEN oldDiscrete = var.discrete;
    // A conversion whose table can't be had puts back what had changed
    // (the discreteness and the number of states; nothing else has moved
    // yet) and drops the record, running it back to the node's copy.
    auto failConversion = [&](int number, double bytes) {
        var.discrete = oldDiscrete;
        var.numstates = oldStates;
        DelNewUndo(rec, true);
        return newerr_mem_hv(number, bytes, "to convert value table of >-node %s", getName());
    };
    var.discrete = newDiscrete;
    if (newDiscrete == DISCRETE_VAR) {
        if (var.numstates <= 0) var.numstates = 1;
        if (rel.determinv) {
            // The levels become the distinct values of the real table.
            const int rows = NumProduct(preds);
            std::vector<double> vals;
            for (int i = 0; i < rows; ++i) {
                const float x = rel.determinv[i];
                if (x == UndefFloat_hv || x == ImpossFloat_hv) continue;
                vals.push_back(x);
            }
            std::sort(vals.begin(), vals.end());
            std::vector<double> distinct;
            for (double v : vals)
                if (distinct.empty() || !eqf_hv(distinct.back(), v, 1e-5)) distinct.push_back(v);
            const int n = distinct.empty() ? 1 : (int)distinct.size();
            int* det = NewIntTableMayFail(rows);
            if (!det) return failConversion(-3069, 4.0 * rows);
            double* levels = NewLevels(n);
            for (int i = 0; i < (int)distinct.size(); ++i) levels[i] = distinct[(size_t)i];
            delete[] var.levels;
            var.levels = levels;
            var.numstates = n;
            rel.makeDeterminFromDeterminv(det, rel.determinv);
            float* real = rel.determinv;
            rel.determinv = nullptr;
            if (rel.owns_data && (rel.ownbits & OWN_DETERMINV_BIT)) delete[] real;
            rel.setDeterminTable(det);
        }
    } else if (newDiscrete == CONTINUOUS_VAR) {
        const int n = var.numstates;
        if (var.hasLevels()) {
            if (rel.determin) {
                const int rows = NumProduct(preds);
                float* real = NewFloatTableMayFail(rows);
                if (!real) return failConversion(-3078, 4.0 * rows);
                // The levels are read as state levels: the node was discrete.
                var.discrete = DISCRETE_VAR;
                MakeDeterminvFromDetermin(real, rel.determin, *this);
                var.discrete = CONTINUOUS_VAR;
                int* det = rel.determin;
                rel.determin = nullptr;
                if (rel.owns_data && (rel.ownbits & OWN_DETERMIN_BIT)) delete[] det;
                rel.setRealTable(real);
            }
            const int had = n > 0 ? n : 1;
            double* levels = NewLevels(had + 1);
            std::memcpy(levels, var.levels, sizeof(double) * (size_t)had);
            levels[had] = levels[had - 1];
            delete[] var.levels;
            var.levels = levels;
        } else if (zeroThresholds) {
            delete[] var.levels;
            var.levels = NewLevels(n > 0 ? n + 1 : 2);
        } else {
            // An undiscretized continuous node: no states, no tables, and
            // its children's tables go with them.
            rel.clearTables();
            ClearChildTables(*this, rec);
            finding.deleteLikeli_();
            finding.state = UNDEF_STATE;
            finding.real = UndefDbl_hv;
            FreeStateNames_bn(var.statenames, n);
            var.statenames = nullptr;
            for (char*** arr : {&var.statetitles, &var.statecomments}) {
                if (*arr && (void*)*arr != UNDEF_PTR)
                    for (int i = 0; i < n; ++i) delete[] (*arr)[i];
                if ((void*)*arr != UNDEF_PTR) delete[] *arr;
                *arr = nullptr;
            }
            delete[] beliefs;
            beliefs = nullptr;
            delete[] utils;
            utils = nullptr;
            var.numstates = 0;
        }
    }
    if (var.numstates != oldStates && newDiscrete == DISCRETE_VAR) {
        // Arrays sized by the former states no longer fit: the per-state
        // texts, the beliefs, the node's CPT and its children's tables.
        FreeStateNames_bn(var.statenames, oldStates);
        var.statenames = nullptr;
        for (char*** arr : {&var.statetitles, &var.statecomments}) {
            if (*arr && (void*)*arr != UNDEF_PTR) {
                for (int i = 0; i < oldStates; ++i) delete[] (*arr)[i];
                delete[] *arr;
            }
            *arr = nullptr;
        }
        delete[] beliefs;
        beliefs = nullptr;
        delete[] utils;
        utils = nullptr;
        delete rel.probs;
        rel.probs = nullptr;
        if (rel.owns_data && (rel.ownbits & OWN_EXPER_BIT)) delete[] rel.numcases;
        rel.numcases = nullptr;
        ClearChildTables(*this, rec);
        if (finding.state >= var.numstates) {
            finding.deleteLikeli_();
            finding.state = UNDEF_STATE;
        }
    }
    if (var.discrete == DISCRETE_VAR && var.hasLevels() && finding.state >= 0 && finding.state < var.numstates)
        finding.real = var.levels[finding.state];
    else if (!finding.isValuU())
        finding.real = UndefDbl_hv;
    if (rec) {
        int64_t mem = 136 + 936 + rec->copy->getMemUsed();
        for (Reln_bn* r : rec->childRelns) mem += r->getMemUsed() + 192;
        rec->memsize = mem;
    }
    ChangeShape(*this, rec, SHAPE_DISCRETE);
    noteChange(CHANGE_STRUCTURE, 0);
    return Okay_rept_hv;
}

namespace {

bool UndefLevel(double x) {
    return x == UndefDbl_hv || std::isnan(x);
}

// Whether every entry of a name array is missing or empty.
bool AllNamesEmpty(char** names, int n) {
    if (!names || (void*)names == UNDEF_PTR) return true;
    if (IsCommonStateNames(names)) return false;
    for (int i = 0; i < n; ++i)
        if (!IsEmptyText(names[i])) return false;
    return true;
}

bool AllLevelsUndef(const double* levels, int n) {
    if (!levels) return true;
    for (int i = 0; i < n; ++i)
        if (!UndefLevel(levels[i])) return false;
    return true;
}

// Frees a name array handed to setStates that is not stored.
void FreeGivenNames(char** names, int n) {
    if (names && (void*)names != UNDEF_PTR) FreeStateNames_bn(names, n);
}

}  // namespace

rept_hv* Bnode_bn::setStates(int n, char** names, double* levels, const int* stateMap, const int* /*stateMap2*/,
                             bool /*flag*/, int check) {
    // A negative count is refused whatever the mode: every array below
    // would be sized by it.
    if (n < 0)
        return RefuseCheck(REGULAR_CHECK, -3054,
                           "can't change the number of states of >-node '%s' to %d, because that is negative",
                           getName(), n);
    const int numLevels = var.discrete == DISCRETE_VAR ? n : (n + 1 < 2 ? 2 : n + 1);
    // Names of only empty texts, and levels all undefined, count as none.
    bool dropNames = false, dropLevels = false;
    if (check != NO_CHECK) {
        dropNames = names && AllNamesEmpty(names, n);
        dropLevels = levels && AllLevelsUndef(levels, numLevels);
    }
    char** newNames = dropNames ? nullptr : names;
    double* newLevels = dropLevels ? nullptr : levels;
    if ((void*)newNames == UNDEF_PTR) newNames = nullptr;

    // The same state set: nothing to do.  The arrays were handed over.
    {
        char** current = (void*)var.statenames == UNDEF_PTR ? nullptr : var.statenames;
        bool same = n == var.numstates && SameTextArrays(newNames, current, n);
        if (same && (newLevels != nullptr) == var.hasLevels() && newLevels)
            same = var.numLevels() == numLevels &&
                   std::equal(newLevels, newLevels + numLevels, var.levels,
                              [](double x, double y) { return x == y || (UndefLevel(x) && UndefLevel(y)); });
        else if (newLevels || var.hasLevels()) same = false;
        if (same && stateMap)
            for (int i = 0; i < n && same; ++i) same = stateMap[i] == i;
        if (same) {
            if (!(newNames && newNames == current)) FreeGivenNames(names, n);
            delete[] levels;
            return NoReq_rept_hv;
        }
    }

    if (check != NO_CHECK) {
        if (n == 0 && var.discrete == DISCRETE_VAR)
            return RefuseCheck(REGULAR_CHECK, -3096,
                               "can't change the number of states of >-node '%s' to %d, because it is a discrete "
                               ">-node, and discrete >-node-s must have at least one state",
                               getName(), 0);
        if (n > 0 && var.discrete == CONTINUOUS_VAR && !newLevels)
            return RefuseCheck(REGULAR_CHECK, -3085,
                               "can't make >-node '%s' have %d states, because it is a continuous >-node and no "
                               "discretization thresholds are defined",
                               getName(), n);
        if (newNames && !IsCommonStateNames(newNames)) {
            char mesg[LEGAL_NAMES_MESG_LEN];
            if (CheckStateNames(newNames, n, mesg, false))
                return RefuseCheck(REGULAR_CHECK, -3068,
                                   "couldn't change the state names of >-node '%s', because new %s", getName(), mesg);
        }
        if (newLevels) {
            rept_hv* r = CheckLevels(newLevels, numLevels, n, var.discrete, var.measure);
            if (r && r->severity >= ERROR_ERR) {
                const std::string why = r->mesg ? r->mesg : "";
                return RewordRept(r, "couldn't change the %s of >-node %s, because new ones %s",
                                  var.discrete == DISCRETE_VAR ? "state-numbers" : "discretization thresholds",
                                  getName(), why.c_str());
            }
        }
    }
    // Accepted: the arrays are the node's from here.
    if (dropNames) FreeGivenNames(names, n);
    if (dropLevels) delete[] levels;
    if (newNames && !IsCommonStateNames(newNames)) newNames = NormTextArray(newNames, n);

    // Ready the node: keep the beliefs, drop the junction tree.
    DropProbBound(*this);
    RetractNodeCalcvalRecurse(*this);
    rel.invalidateCompiledEqn();
    if (net) {
        Uncompile(*net);
        InvalidateConnectedBeliefs(*this);
    }

    undo_BnodeWhole* rec = nullptr;
    if (net && recordsUndo()) {
        std::unique_ptr<Bnode_bn> copy(CopyForUndo(*this));
        rec = NewNodeRec<undo_BnodeWhole>(*this, 4112, *this);
        if (rec) rec->copy = copy.release();
    }

    // Where the finding goes: by the map, else by name, else nowhere.
    int newState = UNDEF_STATE;
    const int old = finding.state;
    if (old >= 0 && old < var.numstates) {
        if (stateMap) newState = stateMap[old];
        else if (newNames && var.statenames && (void*)var.statenames != UNDEF_PTR && var.statenames[old]) {
            for (int i = 0; i < n; ++i)
                if (newNames[i] && std::strcmp(newNames[i], var.statenames[old]) == 0) {
                    newState = i;
                    break;
                }
        }
        if (newState < 0 || newState >= n) newState = UNDEF_STATE;
    }

    // A real function table of a continuous node given thresholds is kept
    // to be read by the new thresholds.
    std::unique_ptr<float[]> reals;
    const int rows = NumProduct(preds);
    if (newLevels && var.discrete == CONTINUOUS_VAR && rel.determinv) {
        reals.reset(new float[(size_t)(rows > 0 ? rows : 1)]);
        std::copy(rel.determinv, rel.determinv + rows, reals.get());
    }

    rel.clearTables();
    ClearChildTables(*this, rec);
    finding.deleteLikeli_();
    finding.state = UNDEF_STATE;
    finding.real = UndefDbl_hv;

    const int oldStates = var.numstates;
    delete[] beliefs;
    beliefs = nullptr;
    if (n > 0) {
        beliefs = new float[(size_t)n];
        std::fill(beliefs, beliefs + n, 1.0f / (float)n);
    }
    delete[] utils;
    utils = nullptr;
    for (char*** arr : {&var.statetitles, &var.statecomments}) {
        if (*arr && (void*)*arr != UNDEF_PTR) {
            for (int i = 0; i < oldStates; ++i) delete[] (*arr)[i];
            delete[] *arr;
        }
        *arr = nullptr;
    }
    if (var.statenames && (void*)var.statenames != UNDEF_PTR) FreeStateNames_bn(var.statenames, oldStates);
    var.statenames = newNames;
    var.numstates = n;
    delete[] var.levels;
    var.levels = newLevels;
    if (newState != UNDEF_STATE) finding.setState(newState, var);

    rept_hv* result = Okay_rept_hv;
    if (reals) {
        int* det = new int[(size_t)(rows > 0 ? rows : 1)];
        if (rel.makeDeterminFromDeterminv(det, reals.get()) != 0)
            result = newwarn_hv(-3657, "some values of the deterministic table were outside the range of the "
                                       "discretization");
        rel.setDeterminTable(det);
    }
    if (rec) {
        int64_t mem = 136 + 936 + rec->copy->getMemUsed();
        for (Reln_bn* r : rec->childRelns) mem += r->getMemUsed() + 192;
        rec->memsize = mem;
    }
    ChangeShape(*this, rec, SHAPE_STATES);
    noteChange(CHANGE_STRUCTURE, 0);
    return result;
}
