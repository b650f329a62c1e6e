// Table fills over node lists (see tablefills.h), and setting one CPT row of
// a node that may have no CPT yet.
#include "editing/autoupdate.h"
#include "editing/tablefills.h"

#include <cstring>
#include <new>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "model/nodeops.h"
#include "editing/setters.h"
#include "editing/undo.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/relation.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

inline constexpr int FILL_MISSING_CMND = 3200;
inline constexpr int UNIFORM_CPTS_CMND = 3140;
inline constexpr int REMOVE_TABLES_CMND = 3100;

// The net of the first listed node that has one.
Bnet_bn* FirstNet(const BndList_bn& nodes) {
    for (Bnode_bn* node : nodes)
        if (node && node->net) return node->net;
    return nullptr;
}

Bnet_bn* FirstNodesNet(const BndList_bn& nodes) { return nodes.num() > 0 && nodes[0] ? nodes[0]->net : nullptr; }

NetUndos_bn* UndosOf(Bnet_bn* net) { return net ? &net->undoer : nullptr; }

// A fresh array of `n` floats (n > 0 counted as at least 1), or null.
float* NewFloats(long long n) {
    if (n < 0 || n > MaxTableEntries_bn) return nullptr;
    return new (std::nothrow) float[(size_t)(n > 0 ? n : 1)];
}

// Completes one node's CPT; false when the copy could not be made.
bool FillOne(Bnode_bn& node) {
    Reln_bn& rel = node.rel;
    if (rel.isCPTableComplete()) return true;
    if (!rel.hasCPT()) return true;   // nothing to complete: no CPT was built
    if (!rel.probs_norm) rel.normalize_();
    PotTable_bn& t = *rel.probs;
    float* copy = NewFloats(t.numEntries);
    if (!copy) return false;
    for (int i = 0; i < t.numEntries; ++i) {
        const float e = t.data[i];
        copy[i] = t.factor == 1 || IsTableMarker_bn(e) ? e : (float)(e * t.factor);
    }
    PotTable0_bn view(t.nodes, copy);
    view.substUndefWithUniform();
    // Installing a CPT takes every table of the node, so the experience
    // (the row totals of counts among them) is put back after it.
    float* exper = nullptr;
    if (rel.numcases) {
        const int rows = NumProduct(node.preds);
        exper = NewFloats(rows);
        if (!exper) {
            delete[] copy;
            return false;
        }
        std::memcpy(exper, rel.numcases, sizeof(float) * (size_t)(rows > 0 ? rows : 1));
    }
    node.setProbsTable(copy, true, NO_CHECK);
    if (exper) node.setExperTable(exper, NO_CHECK);
    return true;
}

}  // namespace

void FillMissingCPTs(const BndList_bn& nodes) {
    if (nodes.num() == 0) return;
    UndoGroupScope group(UndosOf(FirstNet(nodes)), FirstNet(nodes), FILL_MISSING_CMND);
    AutoUpdateSuspension suspend(FirstNodesNet(nodes));
    for (Bnode_bn* node : nodes) {
        if (!node || (node->kind != NATURE_NODE && node->kind != DISCONNECTED_NODE) || node->getNumStates() <= 0)
            continue;
        if (!FillOne(*node)) {
            newerr_hv(-2865, "to fill incomplete entries in >-CPTable-s");
            return;
        }
    }
}

rept_hv* UniformizeNodeProbs(Bnode_bn* node) {
    const int m = node->getNumStates();
    const long long n = (long long)NumProduct(node->preds) * m;
    float* table = m > 0 ? NewFloats(n) : nullptr;
    if (!table) return newerr_hv(-2183, "to make full %d dimensional table", node->preds.num() + 1);
    const float u = 1.0f / (float)m;
    for (long long i = 0; i < n; ++i) table[i] = u;
    return node->setProbsTable(table, true, NO_CHECK);
}

void UniformizeNodesProbs(const BndList_bn& nodes) {
    if (nodes.num() == 0) return;
    UndoGroupScope group(UndosOf(FirstNet(nodes)), FirstNet(nodes), UNIFORM_CPTS_CMND);
    AutoUpdateSuspension suspend(FirstNodesNet(nodes));
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        if (node->getNumStates() <= 0) {
            newwarn_hv(-2671, ">-node '%s' is not discrete or discretized, so it was skipped when making probabilities uniform",
                       node->getName());
            continue;
        }
        UniformizeNodeProbs(node);
    }
}

void RemoveRelnTable(const BndList_bn& nodes) {
    if (nodes.num() == 0) return;
    AutoUpdateSuspension suspend(FirstNodesNet(nodes));
    UndoGroupScope group(UndosOf(FirstNet(nodes)), FirstNet(nodes), REMOVE_TABLES_CMND);
    for (Bnode_bn* node : nodes)
        if (node) node->clearTables();
}

rept_hv* Bnode_bn::setProbsEntry2(const int* parentStates, const float* vec, bool normalized, int check) {
    if (!rel.hasCPT()) {
        if (rel.determin || rel.determinv) {
            // The CPT built from the function table (and a state table built
            // from a real one) is part of the edit.
            KeepRelnTables(*this, 4220);
            if (rept_hv* r = rel.makeProbsFromDetermin_(); r && r->severity >= ERROR_ERR) return r;
        } else {
            const long long n = (long long)NumProduct(preds) * getNumStates();
            float* fresh = NewFloats(n);
            if (!fresh) return newerr_hv(-2183, "to make full %d dimensional table", preds.num() + 1);
            for (long long i = 0; i < n; ++i) fresh[i] = UndefFloat_hv;
            rept_hv* r = setProbsTable(fresh, normalized, NO_CHECK);
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return r;
        }
    }
    return setProbsEntry(parentStates, vec, normalized, check);
}
