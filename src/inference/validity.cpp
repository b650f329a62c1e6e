// Belief validity: which beliefs a change makes stale, the junction-tree
// stages that changes lower, provisional beliefs, and automatic updating.
#include <cstdio>
#include <cstring>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "inference/beliefs.h"
#include "inference/clique.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/dconnect.h"
#include "tables/pottable.h"

// Tracks how far a net's beliefs can be relied on: a beliefsValid mark per node, a three-valued
// summary on the net (1 all valid, 0 some stale, -1 to be worked out again) and the stage
// junc_step, which alone decides the validity of decision nodes. Changes reach the invalidate
// methods, which clear marks for a list of nodes or for those connected to it. CheckAutoUpdating
// later compiles if need be and hands over to UpdateBeliefs. Until then InitBeliefIfNecc can fill
// a node with provisional numbers, without marking them valid. The exported pair at the end
// switches automatic updating.
bool If_beliefs_invalid_and_no_parents_then_use_cpt_to_display_beliefs_pref = false;

// ---- Node states -------------------------------------------------------------------------------

void SetNodeBeliefsValid_(Bnode_bn& node) {
    node.beliefsValid = 2;
    // One node becoming valid doesn't settle the whole net, so the summary goes to unknown; a node
    // becoming invalid does settle it, as 0.
    if (node.net) node.net->allBeliefsValid = -1;
}

void SetNodeBeliefsInvalid(Bnode_bn& node) {
    node.beliefsValid = 0;
    if (node.net) node.net->allBeliefsValid = 0;
}

bool IsNodeUtilsValid(const Bnode_bn& node) {
    return node.net && node.net->junc_step == JS_PROPAGATED;
}

// Tries the sources in order: a valid vector is kept, a calculated state gives a vector fixed on
// that state, a stale vector stays unless `refresh` is set, then the node's own table (if the
// preference is on) or a uniform vector. beliefsValid is left alone, so the result still counts as
// stale.
void InitBeliefIfNecc(Bnode_bn& node, bool refresh) {
    const int n = node.getNumStates();
    const bool valid = node.kind == DECISION_NODE ? IsNodeUtilsValid(node) : node.beliefsValid != 0;
    if (valid && node.beliefs) return;
    if (node.beliefs && node.calcval.state >= 0 && node.calcval.state < n) {
        SetDeterminBelvec_hv(node.beliefs, node.calcval.state, n);
        return;
    }
    if (node.beliefs && !refresh) return;
    // At least one element is allocated, even for a node without states.
    if (!node.beliefs) node.beliefs = new float[(size_t)(n > 0 ? n : 1)];
    if (node.calcval.state >= 0 && node.calcval.state < n) {
        SetDeterminBelvec_hv(node.beliefs, node.calcval.state, n);
        return;
    }
    if (If_beliefs_invalid_and_no_parents_then_use_cpt_to_display_beliefs_pref && node.preds.num() == 0 &&
        node.rel.probs && node.rel.probs->data && node.rel.probs->numEntries >= n) {
        // A parentless node's own table is a better guess than a uniform one.
        if (!node.rel.probs_norm) node.rel.normalize_();
        const PotTable_bn& t = *node.rel.probs;
        // Stored entries are scaled by the table's factor: 0.25 with a factor of 2 gives 0.5.
        // Other markers are copied unscaled, since multiplying would make them ordinary numbers.
        for (int i = 0; i < n; ++i) {
            const float e = t.data[i];
            // An impossible entry shows as 0: a marker is no belief.
            node.beliefs[i] = e == ImpossFloat_hv ? 0.0f : IsTableMarker_bn(e) ? e : (float)(e * t.factor);
        }
        FillUndefWithUniformBelvec(node.beliefs, n);
        return;
    }
    for (int i = 0; i < n; ++i) node.beliefs[i] = 1.0f / (float)n;
}

// ---- Net stages ----------------------------------------------------------------------------------

void Bnet_bn::removeJuncTree() {
    DeleteJuncTree(this);
}

// Falls back only to the tree stage, so the tree itself can be used again; stages below table
// allocation are left as they are.
void Bnet_bn::invalidateHasJuncTables() {
    if (junc_step >= TABLES_ALLOC_JS) {
        DeAllocateCliquePotentials(this);
        junc_step = JS_TREE;
    }
}

void Bnet_bn::updateExpectedUtility() {
    expUtility = UndefDbl_hv;
}

// The answer holds only while no change has moved changeTick on; a negative optimizedTick means
// there is none, even if the two are equal.
bool Bnet_bn::holdsOptimizedAnswer() const {
    return optimizedTick >= 0 && optimizedTick == changeTick;
}

// ---- Validity ----------------------------------------------------------------------------------

void Bnet_bn::updateAllBeliefsValid_() {
    // Starts from valid and stops at the first stale node, so a net without nodes counts as valid.
    allBeliefsValid = 1;
    for (Bnode_bn* nd : theNodes<11>()) {
        const bool valid = nd->kind == DECISION_NODE ? IsNodeUtilsValid(*nd) : nd->beliefsValid != 0;
        if (!valid) {
            allBeliefsValid = 0;
            return;
        }
    }
}

// The net's summary and propagation are dropped for any list that isn't empty, even if every node
// in it then keeps its belief because of a state finding.
void Bnet_bn::invalidateBeliefs(const BndList_bn& list) {
    if (list.num() == 0) return;
    allBeliefsValid = 0;
    invalidatePropagated();
    for (Bnode_bn* nd : list) {
        if (!nd) continue;
        // A finding that fixes the node's state fixes its belief too; a
        // likelihood (or a finding that leaves several states possible)
        // does not, and the belief follows the rest of the net.
        if (nd->kind != DECISION_NODE && nd->hasFinding() && nd->finding.state >= 0) continue;
        nd->beliefsValid = 0;
    }
}

void Bnet_bn::invalidateBeliefs() {
    invalidateBeliefs(nodes);
}

// Makes no exception for state findings: needed where the findings themselves change, as a belief
// fixed by the old one no longer stands.
void Bnet_bn::invalidateBeliefsEvenWithFindings(const BndList_bn& list) {
    if (list.num() == 0) return;
    allBeliefsValid = 0;
    invalidatePropagated();
    for (Bnode_bn* nd : list)
        if (nd) nd->beliefsValid = 0;
}

void Bnet_bn::setBeliefsInvalid(const BndList_bn& list) {
    if (list.num() == 0) return;
    allBeliefsValid = 0;
    // Decision nodes are judged by junc_step, so clearing their marks alone would leave them
    // counted as valid.
    if (isDecnNet()) invalidatePropagated();
    for (Bnode_bn* nd : list)
        if (nd) nd->beliefsValid = 0;
}

void Bnet_bn::invalidateBeliefsOf_S_Connected(const BndList_bn& list) {
    if (list.num() == 0) return;
    // The scratch lists belong to the net and are reused between calls, so leftovers must be
    // cleared first; the search must not be nested within another use of them.
    invalScratch1.clear();
    invalScratch2.clear();
    GetD_ConnectedNodes(invalScratch1, list, true, true, &invalScratch2);
    invalidateBeliefs(invalScratch1);
}

void Bnet_bn::invalidateBeliefsOf_D_Connected(const BndList_bn& list, bool withFindings) {
    if (list.num() == 0) return;
    // A decision net skips the connection search and makes the whole net stale, apart from state
    // findings on nodes outside `list`.
    if (isDecnNet()) {
        if (withFindings) invalidateBeliefsEvenWithFindings(list);
        invalidateBeliefs();
        return;
    }
    invalScratch1.clear();
    invalScratch2.clear();
    GetD_ConnectedNodes2(invalScratch1, list, false, true, &invalScratch2);
    // Only the nodes whose findings change lose beliefs their findings
    // fixed: another node's state finding still fixes its own.
    if (withFindings) invalidateBeliefsEvenWithFindings(list);
    invalidateBeliefs(invalScratch1);
}

// ---- Automatic updating --------------------------------------------------------------------------

rept_hv* CheckAutoUpdating(Bnet_bn* net, bool3 mode) {
    if (!net || !net->autoupdate) return NoReq_rept_hv;
    // The `updating` test keeps an update that is already running from starting another.
    if (net->junc_step > JS_EVIDENCE || net->updating) return NoReq_rept_hv;
    if (net->junc_step < JS_TREE) {
        if (!net->autocompile) return NoReq_rept_hv;
        rept_hv* r = CompileNetCliq(net, false, true, false, false);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            // The new error is built before `r` is cleared, because its text is taken from r's
            // message.
            rept_hv* w = newerr_hv(r->number, "can't update net because can't compile it: %s", r->mesg ? r->mesg : "");
            r->clear();
            return w;
        }
        // Compiling can end without an error and still not reach the tree stage; then there is
        // nothing to update.
        if (net->junc_step < JS_TREE) return NoReq_rept_hv;
    }
    // A stage without the tree it stands for has nothing to update.
    if (net->junctree.num() == 0 && net->theNodes<14>().num() > 0) return NoReq_rept_hv;
    return UpdateBeliefs(net, mode, false, false);
}

// ---- Exported --------------------------------------------------------------------------------------

JOVIRA_API int SetNetAutoUpdate_bn(net_bn* net, int auto_update) {
    return APIFrame_hv<int>("SetNetAutoUpdate_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, -1, [&]() -> int {
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckNet_hv(net, level);
        // 1 is accepted as another way to write 256. Only that bit counts afterwards: where the
        // check level is below 2, 257 switches updating on and 2 switches it off.
        if (auto_update == 1) auto_update = 256;
        if (level > 1 && (auto_update & ~256))
            APIArgError_hv(-5241, "argument 'auto_update' is %d, but it should be 0 or BELIEF_UPDATE (%d)",
                           auto_update, 256);
        // Read before the change, in the form the function accepts, so a caller can pass it back
        // later to restore the setting.
        const int previous = net->autoupdate ? 256 : 0;
        rept_hv* r = net->setAutoUpdate((auto_update & 256) != 0, true);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
        return previous;
    });
}

JOVIRA_API int GetNetAutoUpdate_bn(const net_bn* net) {
    return APIFrame_hv<int>("GetNetAutoUpdate_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, -1, [&]() -> int {
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckNet_hv(net, level);
        return net->autoupdate ? 256 : 0;
    });
}
