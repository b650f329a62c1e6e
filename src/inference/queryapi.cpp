// The belief and value queries of the interface.  The vectors handed back
// belong to the node (or to the library) and stay valid until the net
// changes; on failure the vector functions hand back shared zeros at least
// as long as the node's state count (see tables/vecframe.h).
#include <cmath>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "inference/findings.h"
#include "inference/queries.h"
#include "model/bnet.h"
#include "tables/vecframe.h"

namespace {

// Below level 2 nothing is examined here, so a usable net pointer is then the caller's duty: the
// net functions dereference it right after this call.
void CheckNet(const Bnet_bn* net, int level) {
    if (level >= 2) APICheckNet_hv(net, level);
}

// The worker reports failure through `r` and still hands back a vector, so the report is looked at
// before that vector is passed on.
const float* BeliefsW(Bnode_bn* node) {
    rept_hv* r = nullptr;
    const float* b = GetNodeBeliefs_ibn<true>(*node, &r);
    ThrowIfError(r);
    return b;
}

const float* UtilsW(Bnode_bn* node) {
    rept_hv* r = nullptr;
    const float* u = GetNodeExpectedUtils_ibn(*node, &r);
    ThrowIfError(r);
    return u;
}

// `number` is the error number of the calling function, so each caller's complaint can be told
// apart. Below level 2 every kind gets through, which is why the callers test the kind again
// themselves.
void NeedNature(const Bnode_bn* node, int number, int level) {
    if (level >= 2 && node->kind != NATURE_NODE && node->kind != DISCONNECTED_NODE)
        APIArgError_hv(number, ">-node_bn argument must be a >-nature_node, but it is a %s >-node",
                       NodeKindName_bn(node->kind));
}

// The order inside matters: the node is checked before its state count is read, and the count goes
// to `length` before the beliefs are computed, so it is already known if the computation fails.
const float* BeliefsFrame(const char* name, node_bn* node, int* num_entries) {
    return APIStateVectorFrame_hv(name, node, num_entries, [&](auto length) {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        length(node->getNumStates());
        return BeliefsW(node);
    });
}

const float* UtilsFrame(const char* name, node_bn* node, int* num_entries) {
    return APIStateVectorFrame_hv(name, node, num_entries, [&](auto length) {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // A utility node has one expected utility however many states it reports; other nodes have
        // one per state.
        length(node->kind == UTILITY_NODE ? 1 : node->getNumStates());
        return UtilsW(node);
    });
}

}  // namespace

JOVIRA_API const float* GetNodeBeliefs_bn(node_bn* node) { return BeliefsFrame("GetNodeBeliefs_bn", node, nullptr); }

JOVIRA_API const float* GetNodeBeliefs2_bn(node_bn* node, int* num_entries) {
    return BeliefsFrame("GetNodeBeliefs2_bn", node, num_entries);
}

JOVIRA_API const float* GetNodeExpectedUtils_bn(node_bn* node) {
    return UtilsFrame("GetNodeExpectedUtils_bn", node, nullptr);
}

JOVIRA_API const float* GetNodeExpectedUtils2_bn(node_bn* node, int* num_entries) {
    return UtilsFrame("GetNodeExpectedUtils2_bn", node, num_entries);
}

JOVIRA_API double GetNodeExpectedValue_bn(node_bn* node, double* std_dev, double* x3, double* x4) {
    // Set before the frame is entered, so the caller finds the undefined double, not an old value,
    // after any failure.
    if (std_dev) *std_dev = UndefDbl_hv;
    return APIFrame_hv<double>("GetNodeExpectedValue_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, UndefDbl_hv,
                               [&] {
        const int level = APICheckLevel_hv();
        // `x3` and `x4` take no part in the result; below level 2 a non-null pointer is simply
        // ignored.
        if (level >= 2 && x3)
            APIArgError_hv(-5613, "argument 'x3' should be 0 (i.e. NULL) with this version of >-Jovira");
        if (level >= 2 && x4)
            APIArgError_hv(-5614, "argument 'x4' should be 0 (i.e. NULL) with this version of >-Jovira");
        APICheckNodeFrom2_hv(node, level);
        NeedNature(node, -5271, level);
        // Needed although NeedNature has just run: below level 2 that check lets decision and
        // utility nodes through, and they must not reach the worker.
        if (node->kind != NATURE_NODE && node->kind != DISCONNECTED_NODE) return UndefDbl_hv;
        // Mode 0 is BELIEFS_UPDATE, and the null vector makes the worker use the node's own
        // finding and beliefs.
        return GetNodeExpectedValue_ibn(*node, std_dev, 0, nullptr);
    });
}

JOVIRA_API double GetNodeMedianValue_bn(node_bn* node, double* quantile_value, double* width, double quantile) {
    if (quantile_value) *quantile_value = UndefDbl_hv;
    if (width) *width = UndefDbl_hv;
    return APIFrame_hv<double>("GetNodeMedianValue_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, UndefDbl_hv, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        NeedNature(node, -5272, level);
        // At every level: the worker relies on both.
        if (node->kind != NATURE_NODE && node->kind != DISCONNECTED_NODE) return UndefDbl_hv;
        // Written as a negated range test so that a NaN, for which both comparisons are false, is
        // rejected too.
        if (!(quantile >= 0 && quantile <= 1))
            APIArgError_hv(-5270, "argument 'quantile' should be between 0 and 1 inclusive, but it is %g", quantile);
        // A quantile is one end of a central interval. For 0.1 the mass is |1 - 0.2| = 0.8, an
        // interval from the 0.1 to the 0.9 quantile, so the answer is its low end; 0.9 gives the
        // same mass, but the answer is the high end.
        const double mass = std::fabs(1 - 2 * quantile);
        double w = UndefDbl_hv, low = UndefDbl_hv;
        const double median = GetNodeMedianValue_ibn(*node, &w, &low, mass, 0, nullptr);
        if (quantile_value) {
            // The high end is a sum, so both parts must be defined; adding to the undefined double
            // would give a number that no longer compares equal to it.
            const bool both = low != UndefDbl_hv && w != UndefDbl_hv;
            *quantile_value = quantile > 0.5 ? (both ? low + w : UndefDbl_hv) : low;
        }
        if (width) *width = w;
        // The return value is the median whichever quantile was asked for; the quantile itself
        // leaves only through the pointer.
        return median;
    });
}

JOVIRA_API double GetNetExpectedUtility_bn(net_bn* net) {
    return APIFrame_hv<double>("GetNetExpectedUtility_bn", APILOCK_OBJECT, APINetMutex_hv(net), true,
                               UndefDbl_hv, [&] {
        CheckNet(net, APICheckLevel_hv());
        return GetNetExpectedUtility_ibn(*net);
    });
}

JOVIRA_API double FindingsProbability_bn(net_bn* net) {
    return APIFrame_hv<double>("FindingsProbability_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, -1.0, [&] {
        CheckNet(net, APICheckLevel_hv());
        rept_hv* r = nullptr;
        // With `true` the report of inconsistent findings is kept, so here they count as an error,
        // unlike in GetFindingsProbab_bn.
        const double p = GetFindingsProbab_ibn(*net, &r, true);
        ThrowIfError(r);
        // A zero that arrives without an error becomes -1 as well, so callers of this function
        // never see 0.
        return p == 0 ? -1.0 : p;
    });
}

JOVIRA_API double GetFindingsProbab_bn(net_bn* net) {
    return APIFrame_hv<double>("GetFindingsProbab_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, -1.0, [&] {
        CheckNet(net, APICheckLevel_hv());
        rept_hv* r = nullptr;
        // With `false` the report of inconsistent findings is cleared, so 0 (impossible findings)
        // stays distinct from -1 (failure).
        const double p = GetFindingsProbab_ibn(*net, &r, false);
        ThrowIfError(r);
        return p;
    });
}

JOVIRA_API bool IsBeliefUpdated_bn(const node_bn* node) {
    return APIFrame_hv<bool>("IsBeliefUpdated_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, false, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // A decision node is judged by its net's propagation step, not by `beliefsValid`, and
        // counts as not updated when it has no net. This function only looks; it starts no
        // updating.
        if (node->kind == DECISION_NODE) return node->net && node->net->junc_step == JS_PROPAGATED;
        return node->beliefsValid != 0;
    });
}
