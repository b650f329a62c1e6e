// Setters that change what a node is: its kind and whether its variable is
// discrete or continuous, with the conversions of its function tables.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/HashTable.h"
#include "editing/setters.h"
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
        const int k = std::min((int)childRelns.size(), nd.succs.num());
        for (int i = 0; i < k; ++i) nd.succs[i]->rel.swapTables(*childRelns[(size_t)i]);
        if (nd.net && nd.net->nameTable && std::strcmp(copy->getName(), nd.getName()) != 0) {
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
            double* levels = NewLevels(n);
            for (int i = 0; i < (int)distinct.size(); ++i) levels[i] = distinct[(size_t)i];
            delete[] var.levels;
            var.levels = levels;
            var.numstates = n;
            int* det = new int[(size_t)(rows > 0 ? rows : 1)];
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
                float* real = new float[(size_t)(rows > 0 ? rows : 1)];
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
