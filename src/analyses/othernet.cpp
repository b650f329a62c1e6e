// Tables from another net, and states ranked by a target node.
#include "analyses/othernet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/caserecord.h"
#include "cases/caseset.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/questions.h"
#include "editing/autoupdate.h"
#include "editing/setters.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "foundation/perms.h"
#include "inference/junctree.h"
#include "inference/queries.h"
#include "inference/scene.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/nodelookup.h"
#include "tables/bnmultiarray.h"
#include "tables/variable.h"

namespace {

inline constexpr int BUILD_CPT_OTHER_NET_CMND = 3240;

// Null and the two shared reports for "okay" and "nothing required" are ruled out before severity
// is read.
bool IsSevere(const rept_hv* r) { return r && r != Okay_rept_hv && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// The MPE mode of a net switched off for a while, and its undo recording
// paused (findings and modes put back leave no records behind).
class Neutral {
public:
    explicit Neutral(Bnet_bn& net) : net_(net), mpe_(net.mpeMode) {
        // Recording is paused before the mode is switched, so the switch itself goes unrecorded.
        // paused_ is set only if recording was on, which keeps the destructor from turning on what
        // was off.
        if (!net.building && net.recordsUndo()) paused_ = true, net.undoer.setUndoingXXX(false);
        if (mpe_) (void)net.setMPEMode(false, 3);
    }
    ~Neutral() {
        // The mode goes back first, while recording is still paused.
        if (mpe_) (void)net_.setMPEMode(true, 0);
        if (paused_) net_.undoer.setUndoingXXX(true);
    }
    Neutral(const Neutral&) = delete;
    Neutral& operator=(const Neutral&) = delete;

private:
    Bnet_bn& net_;
    bool mpe_;
    bool paused_ = false;
};

// Whether the last state of the node is the catch-all "other".
bool LastIsOther(const Bnode_bn& nd) {
    const int m = nd.getNumStates();
    char buf[40];
    const char* name = m > 0 ? statetostr1(m - 1, &nd.var, buf) : nullptr;
    return name && std::strcmp(name, OtherState_bn) == 0;
}

}  // namespace

// Fills each node's table by entering every parent configuration into the source net and copying
// the counterpart's beliefs as a row. Nodes without a counterpart, or whose parents cannot all be
// mapped, keep their tables.
void BuildTablesUsingOtherNet(const BndList_bn& nodes, Bnet_bn& source) {
    if (nodes.num() == 0 || !nodes[0]) return;
    Bnet_bn& target = *nodes[0]->net;
    UndoGroupScope group(&target.undoer, &target, BUILD_CPT_OTHER_NET_CMND);
    AutoUpdateSuspension targetUpdating(&target);
    Neutral sourceModes(source);
    AutoUpdateSuspension sourceUpdating(&source);
    rept_hv* r = CompileNetCliq(&source, false, true, true, true);
    if (IsSevere(r)) {
        r->displayIfHavent(0, false);
        return;
    }
    BndList_bn sourceNodes;
    for (Bnode_bn* nd : source.nodes)
        if (nd && !nd->isDocnNode()) sourceNodes.add(nd);
    // Declared after the other guards and so destroyed before them: the findings return while undo
    // recording and updating are still held off.
    RestoreFindingsOnExit atEnd(sourceNodes);
    icase_bn remembered(sourceNodes, true);
    for (Bnode_bn* nd : nodes) {
        if (!nd) continue;
        Bnode_bn* counterpart = MapNodeSameStates(nd, &source);
        if (!counterpart) continue;
        BndList_bn parents;
        if (MapNodeListSameStates(nd->preds, &source, parents) < 0) continue;
        const int states = nd->getNumStates();
        // Sizes are computed in double so they cannot wrap. Thirty-two two-state parents give 2^32
        // rows, which fails the limit below and is reported instead of allocated. That ends the
        // whole run, but nodes already done keep their new tables.
        const double rows = NumProductBig(nd->preds);
        const double cells = rows * states;
        float* table = cells <= 2147483647.0 ? NewFloatTableMayFail((int64_t)cells) : nullptr;
        if (!table) {
            newerr_mem_hv(-3376, 4.0 * cells, "to build a >-CPTable for >-node '%s'", nd->getName());
            return;
        }
        Scene2_bn scene(parents);
        bool failed = false;
        for (int64_t row = 0; row < (int64_t)rows && !failed; ++row) {
            ApplyToFindings(scene, false);
            rept_hv* got = nullptr;
            const float* beliefs = GetNodeBeliefs_ibn<true>(*counterpart, &got);
            // Impossible parents give a row of zeros, their error cleared.
            const bool bad = IsSevere(got);
            // An impossible configuration is an expected outcome and the loop goes on; any other
            // severe error abandons this node only.
            if (bad && got->isInCategory(INCONSIS_FINDINGS_COND)) got->clear();
            else if (bad) failed = true;
            // Rows lie one after another: with 3 states, row 2 fills entries 6 to 8. The scene
            // must advance once per row to stay in step.
            for (int s = 0; s < states; ++s) table[row * states + s] = bad || !beliefs ? 0.0f : beliefs[s];
            NextScene(scene.states, parents);
        }
        // The source's own findings back before the next node.
        remembered.applyToFindings();
        if (failed) {
            delete[] table;
            continue;
        }
        rept_hv* set = nd->setProbsTable(table, true, NO_CHECK);
        // The table is freed here only when it was refused; after success it must not be touched.
        if (IsSevere(set)) delete[] table;
    }
}

// Scores each state of node by the average state index of target once that state is entered as a
// finding, then orders the states by rising score.
rept_hv* ReorderStatesByTargetNode(vec_hv<int>& order, Bnode_bn& node, Bnode_bn& target) {
    Bnet_bn& net = *node.net;
    if (net.junc_step < JS_TREE || net.junctree.num() == 0) return newerr_hv(-3372, "net must be compiled first");
    const int m = node.getNumStates();
    if (m <= 0)
        return newerr_hv(-3373, "can't reorder states of node '%s' because it is not discrete or discretized",
                         node.getName());
    BndList_bn one;
    one.add(&node);
    // Puts the node's own findings back on every return, including a cancelled question. They are
    // retracted next, so the check below sees only findings on other nodes.
    RestoreFindingsOnExit kept(one);
    node.retractFindings();
    bool findings = false;
    for (const Bnode_bn* nd : net.nodes)
        if (nd && nd->hasFinding()) findings = true;
    if (findings) {
        bool cancelled = false;
        const bool yes = AskYesOrNoC_hv(-9026, 0, 1, &cancelled,
                                        "The findings entered will influence the results.  Do you want to continue?");
        if (!yes || cancelled) return Abort_rept_hv;
    }
    const bool mpe = net.mpeMode;
    net.mpeMode = false;
    // The mode is changed directly in the field, so this guard restores it the same way when the
    // function ends.
    struct PutBack {
        Bnet_bn& net;
        bool mpe;
        ~PutBack() { net.mpeMode = mpe; }
    } putBack{net, mpe};
    const int tm = target.getNumStates();
    const bool nodeOther = LastIsOther(node), targetOther = LastIsOther(target);
    const int tUsed = targetOther ? tm - 1 : tm;
    std::vector<double> values((size_t)m);
    for (int i = 0; i < m; ++i) {
        if (nodeOther && i == m - 1) {
            // An infinite score keeps the catch-all state last.
            values[(size_t)i] = InfinityDbl_hv;
            continue;
        }
        node.enterFinding(i, false, 0);
        rept_hv* got = nullptr;
        const float* b = GetNodeBeliefs_ibn<true>(target, &got);
        if (IsSevere(got) && got->isInCategory(INCONSIS_FINDINGS_COND)) got->clear();
        double sum = 0, weighted = 0;
        for (int j = 0; b && j < tUsed; ++j) {
            sum += b[j];
            weighted += (double)j * b[j];
        }
        // Dividing by sum makes up for a left-out "other" state: beliefs 0.2, 0.3 and 0.5, the
        // last being "other", give 0.3 / 0.5 = 0.6. Without usable beliefs the score is the
        // highest index, which no average can exceed.
        values[(size_t)i] = sum > 0 ? weighted / sum : tm - 1;
    }
    // values stays in state order, because the reordering is worked out by matching it against the
    // sorted copy.
    std::vector<double> sorted = values;
    std::stable_sort(sorted.begin(), sorted.end());
    if (m <= 99) {
        Printf_hv("\nState Values:");
        for (double v : sorted) Printf_hv("  %g", v);
        Printf_hv("\n");
    }
    order.freeArr();
    order.realloc_(m);
    order.N = m;
    MakeReorderFromNumLists(values.data(), sorted.data(), m, order.arr);
    return Okay_rept_hv;
}
