// Impossible conditions (see impossible.h).
#include "inference/impossible.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "editing/setters.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "tables/pottable.h"

bool HasZeroedBelvec(const float* array, int n, int rows) {
    if (!array || n <= 0) return false;
    for (int r = 0; r < rows; ++r) {
        const float* row = array + (size_t)r * (size_t)n;
        bool zero = true;
        for (int j = 0; j < n && zero; ++j) zero = row[j] == 0;
        if (zero) return true;
    }
    return false;
}

int ZeroedBelvecsToUniform_hv(float* array, int n, int rows, double value) {
    if (!array || n <= 0) return 0;
    int changed = 0;
    const float u = (float)(value / n);
    for (int r = 0; r < rows; ++r) {
        float* row = array + (size_t)r * (size_t)n;
        bool zero = true;
        for (int j = 0; j < n && zero; ++j) zero = row[j] == 0;
        if (!zero) continue;
        for (int j = 0; j < n; ++j) row[j] = u;
        ++changed;
    }
    return changed;
}

void MakeZeroedBelvecsImposs(float* array, int n, int rows) {
    ASSERT_hv(n >= 1);
    if (!array) return;
    for (int r = 0; r < rows; ++r) {
        float* row = array + (size_t)r * (size_t)n;
        bool zero = true;
        for (int j = 0; j < n && zero; ++j) zero = row[j] == 0;
        if (zero)
            for (int j = 0; j < n; ++j) row[j] = ImpossFloat_hv;
    }
}

void ImpossToZeroedBelvecs(float* array, int n, int rows) {
    if (!array || n <= 0 || rows <= 0) return;
    const size_t total = (size_t)n * (size_t)rows;
    for (size_t i = 0; i < total; ++i)
        if (array[i] == ImpossFloat_hv) array[i] = 0;
}

void BigNegUtilToImposs(float* array, int count) {
    if (!array) return;
    for (int i = 0; i < count; ++i)
        if (array[i] == ImpossUtilFloat_bn) array[i] = ImpossFloat_hv;
}

void ImpossToBigNegUtil(float* array, int count) {
    if (!array) return;
    for (int i = 0; i < count; ++i)
        if (array[i] == ImpossFloat_hv) array[i] = ImpossUtilFloat_bn;
}

namespace {

// The CPT rows of a relation: its data, row length and row count; false
// without a usable CPT.
bool CPTRows(const Reln_bn& rel, float*& data, int& n, int& rows) {
    const PotTable_bn* p = rel.probs;
    if (!p || !p->data || p->numEntries <= 0 || p->nodes.num() < 1) return false;
    data = p->data;
    n = p->rowLength();
    rows = n > 0 ? p->numEntries / n : 0;
    return n > 0;
}

bool RowIsImposs(const float* row, int n) {
    bool zero = true, marks = true;
    for (int j = 0; j < n; ++j) {
        zero = zero && row[j] == 0;
        marks = marks && row[j] == ImpossFloat_hv;
    }
    return zero || marks;
}

bool HasImpossRow(const Reln_bn& rel) {
    float* d;
    int n, rows;
    if (!CPTRows(rel, d, n, rows)) return false;
    for (int r = 0; r < rows; ++r)
        if (RowIsImposs(d + (size_t)r * (size_t)n, n)) return true;
    return false;
}

}  // namespace

bool RelnHasImposs(const Reln_bn& rel, bool utility) {
    const int configs = rel.numConfigs();
    if (rel.determin) {
        for (int i = 0; i < configs; ++i)
            if (rel.determin[i] == -4) return true;
        return false;
    }
    if (rel.determinv) {
        for (int i = 0; i < configs; ++i)
            if (rel.determinv[i] == ImpossFloat_hv || (utility && rel.determinv[i] == ImpossUtilFloat_bn)) return true;
        return false;
    }
    if (HasImpossRow(rel)) return true;
    // A marker anywhere in a CPT declares its row's condition impossible.
    const PotTable_bn* p = rel.probs;
    if (p && p->data)
        for (int i = 0; i < p->numEntries; ++i)
            if (p->data[i] == ImpossFloat_hv) return true;
    return false;
}

bool NetHasImposs(Bnet_bn& net) {
    // Worked out afresh: tables can be installed without a change note, and
    // the answer is only asked for when an update has failed.
    net.hasImpossEntries = 0;
    for (Bnode_bn* nd : net.nodes)
        if (RelnHasImposs(nd->rel, nd->kind == UTILITY_NODE)) {
            net.hasImpossEntries = 1;
            break;
        }
    return net.hasImpossEntries == 1;
}

namespace {

// "name=value,..." of the parents' values (printed with %g), the parents
// named as their inputs.
void PredValuesText(const Bnode_bn& node, const double* values, char* buf, size_t size) {
    size_t used = 0;
    buf[0] = 0;
    for (int i = 0; i < node.preds.num() && used + 1 < size; ++i) {
        const int k = Snprintf8_hv(buf + used, size - used, "%s%s=%g", i ? "," : "", GetInputName(i, node), values[i]);
        if (k < 0) break;
        used += (size_t)k;
    }
}

}  // namespace

rept_hv* ImpossViolated(Bnode_bn& node, const double* values, const int* states) {
    char cond[1000];
    cond[0] = 0;
    if (values) {
        PredValuesText(node, values, cond, sizeof cond);
        return newerr_hv(-2102, "in the CPT of node %s, parent conditions declared \"impossible\" have occurred: %s",
                         node.getName(), cond);
    }
    if (states) PredStatesToStr(node, states, cond, sizeof cond);
    if (node.rel.hasMainTable()) {
        if (node.rel.isTableDetermin() == 1)
            return newerr_hv(-2489,
                             "the >-functable of >-node %s indicates a condition is impossible (e.g. with an X), but in "
                             "this net it is possible.  >-cr-Condition is [%s]",
                             node.getName(), cond);
        return newerr_hv(-2489,
                         "the >-CPTable of >-node %s indicates a condition is impossible (e.g. with a row of Xs, or a "
                         "vector of all zeros), but in this net it is possible.  >-cr-Condition is [%s]",
                         node.getName(), cond);
    }
    if (node.rel.eqntext)
        return newerr_hv(-2487,
                         "the equation of >-node %s indicates a condition is impossible, but in this net it is "
                         "possible.  >-cr-Condition is [%s]",
                         node.getName(), cond);
    ASSERT_hv(0);
    return nullptr;
}

namespace {

// A node whose CPT was exchanged for a probe copy during the check.
struct Swapped {
    Bnode_bn* node;
    std::unique_ptr<PotTable_bn> aside;   // the table not in the node now
    bool restored = false;
};

// The node's CPT exchanged with `table` (no notes, no undo).
void SwapCPT(Bnode_bn& node, std::unique_ptr<PotTable_bn>& table) {
    PotTable_bn* t = table.release();
    table.reset(node.rel.probs);
    node.rel.probs = t;
}

// A copy of the node's CPT with impossible rows made uniform.
std::unique_ptr<PotTable_bn> UniformCopy(const Bnode_bn& node) {
    std::unique_ptr<PotTable_bn> copy(new PotTable_bn(*node.rel.probs));
    if (!copy->data) return nullptr;
    ImpossToZeroedBelvecs(copy->data, copy->rowLength(), copy->numEntries / copy->rowLength());
    ZeroedBelvecsToUniform_hv(copy->data, copy->rowLength(), copy->numEntries / copy->rowLength(), 1.0 / copy->factor);
    return copy;
}

// Propagates from fresh clique tables; false when it fails.
bool Reupdate(Bnet_bn& net, double& pf) {
    net.invalidateJuncTablesInit();
    for (Bnode_bn* nd : net.nodes) SetNodeBeliefsInvalid(*nd);
    rept_hv* r = CompileNetCliq(&net, false, true, true, false);
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return false;
    r = UpdateBeliefsNoImpossCheck(&net, 0, false, true);
    // A total of 0 is the probe's answer, not a failure of it: the update
    // that called for the check has reported it already.
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR && (r->number == -2378 || r->number == -2078)) {
        r->clear();
        pf = 0;
        return true;
    }
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return false;
    pf = net.probFindings;
    return true;
}

// Parent states of row `row` of the node's CPT (last parent fastest).
void RowToStates(const Bnode_bn& node, int row, std::vector<int>& states) {
    const int k = node.preds.num();
    states.assign((size_t)(k > 0 ? k : 1), 0);
    for (int i = k - 1; i >= 0; --i) {
        const int n = node.preds[i]->getNumStates() > 0 ? node.preds[i]->getNumStates() : 1;
        states[(size_t)i] = row % n;
        row /= n;
    }
}

// The row search for a node found responsible: rows of its own table that
// are impossible are zeroed one at a time (in order) in a uniform copy; the
// first whose zeroing changes the probability of no findings is reported.
void FindViolatedRow(Swapped& s, Bnet_bn& net, double p1) {
    Bnode_bn& node = *s.node;
    std::unique_ptr<PotTable_bn> probe = UniformCopy(node);
    if (!probe) return;
    float* own;
    int n, rows;
    if (!CPTRows(node.rel, own, n, rows)) return;
    std::vector<float> ownRows(own, own + (size_t)n * (size_t)rows);
    SwapCPT(node, probe);   // the probe is in the node; its own table aside
    std::vector<int> states;
    for (int r = 0; r < rows; ++r) {
        if (!RowIsImposs(&ownRows[(size_t)r * (size_t)n], n)) continue;
        float* cur = node.rel.probs->data + (size_t)r * (size_t)n;
        for (int j = 0; j < n; ++j) cur[j] = 0;
        double pf = 0;
        if (!Reupdate(net, pf)) break;
        if (pf == p1) continue;
        SwapCPT(node, probe);
        probe.reset();
        RowToStates(node, r, states);
        ImpossViolated(node, nullptr, states.data());
        return;
    }
    SwapCPT(node, probe);
}

}  // namespace

void CheckImpossConds(const BndList_bn* only, Bnet_bn& net) {
    if (net.mpeMode) return;   // maxima are no probability of the findings
    // The probes' results are no results of the net's: nothing is cached.
    Cache* cache = net.beliefCache;
    net.beliefCache = nullptr;
    struct PutBack {
        Bnet_bn& net;
        Cache* cache;
        ~PutBack() { net.beliefCache = cache; }
    } putBack{net, cache};
    double p0 = 0;
    if (!Reupdate(net, p0)) return;
    std::vector<Swapped> swapped;
    for (Bnode_bn* nd : net.nodes) {
        if (nd->kind != NATURE_NODE || !HasImpossRow(nd->rel)) continue;
        if (!nd->rel.probs_norm) nd->rel.normalize_();
        std::unique_ptr<PotTable_bn> copy = UniformCopy(*nd);
        if (!copy) continue;
        SwapCPT(*nd, copy);
        swapped.push_back(Swapped{nd, std::move(copy)});
    }
    auto restoreAll = [&] {
        bool any = false;
        for (Swapped& s : swapped)
            if (!s.restored) {
                SwapCPT(*s.node, s.aside);
                s.restored = true;
                any = true;
            }
        double pf;
        if (any || !swapped.empty()) (void)Reupdate(net, pf);
    };
    if (swapped.empty()) return;
    try {
        double p1 = 0;
        if (!Reupdate(net, p1)) {
            restoreAll();
            return;
        }
        net.impossCondsMatter = p1 != p0;
        if (p1 == p0) {
            newnotice_hv(-3805,
                         "none of the >-node-s of this >-net contain erroneous \"impossible condition\" indicators");
            restoreAll();
            return;
        }
        for (Swapped& s : swapped) {
            if (only && only->indexOf(s.node) < 0) continue;
            SwapCPT(*s.node, s.aside);
            s.restored = true;
            double pf = 0;
            if (!Reupdate(net, pf)) break;
            if (pf == p1) continue;
            FindViolatedRow(s, net, p1);
            restoreAll();
            return;
        }
        newerr_hv(-2488,
                  "the >-CPTable of some >-node contains erroneous \"impossible condition\" indicators (row of Xs, or "
                  "vector of all zeros), but it is not one of the >-node-s checked");
        restoreAll();
    } catch (...) {
        for (Swapped& s : swapped)
            if (!s.restored) SwapCPT(*s.node, s.aside);
        throw;
    }
}

rept_hv* UpdateTriggersImpossCheck(Bnet_bn* net) {
    CheckImpossConds(nullptr, *net);
    return Okay_rept_hv;
}
