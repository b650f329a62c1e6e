// The state and level functions of the interface: a node's number of
// states, their names, titles and comments, its levels, and the adding,
// removing and reordering of states.  Every change goes through the node's
// editing operations with full checks, which record undo, note the change
// and keep the tables of the node and of its children in step.
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "model/netnames.h"
#include "model/settertexts.h"
#include "foundation/numparse.h"
#include "foundation/strarray.h"
#include "foundation/strin.h"
#include "model/apitexts.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

// The frame's state-index check, with the text for a node without states.
void CheckState(const Bnode_bn* node, int state, int level) {
    // Below level 2 any index passes, so code after this call must cope with a bad one, as
    // StateText does. The check for a node without states comes before the index check because no
    // index could be right there, and its message says why.
    if (level < 2) return;
    if (node->getNumStates() <= 0)
        APIArgError_hv(-5152,
                       "passed >-int_state (=%d) is illegal (can't use this function with >-Bnode '%s' since it "
                       "isn't continuous, and hasn't been discretized)",
                       state, node->getName());
    APICheckStateIndex_hv(state, node);
}

// Entry `state` of a per-state text array, "" when there is none.
const char* StateText(char** arr, int state, int n) {
    // This range test matters below checking level 2, where CheckState lets any index through. The
    // array itself may be null or the UNDEF_PTR marker, and neither may be indexed. With n = 3,
    // indexes 0 to 2 reach the array, while -1 and 3 give "".
    if (!arr || (void*)arr == UNDEF_PTR || state < 0 || state >= n) return "";
    // A single entry may be null even when the array exists. The host gets "" in that case, so a
    // successful read does not hand back NULL.
    return arr[state] ? arr[state] : "";
}

// The number of level entries read from the caller for numstates states.
int LevelsToRead(bool discrete, int numstates) {
    // A discrete node has one number per state, so 3 states mean 3 entries.
    if (discrete) return numstates;
    // Intervals need one threshold more than there are states: 3 states are bounded by 4
    // thresholds. A count of 0 still reads 2 entries, so the host's array must hold at least two
    // values even then.
    return numstates > 0 ? numstates + 1 : 2;
}

// The shared body of the three level setters.
void SetLevelsW(Bnode_bn* node, int numstates, const double* levels, bool readAsDiscrete) {
    // Arrays are sized by the count: a negative one is refused at every level.
    if (numstates < 0)
        APIArgError_hv(-5502, "argument 'num_states' passed for >-Bnode '%s' is negative (= %d)", node->getName(),
                       numstates);
    // The count sizes the array read and every vector of the node.
    if (numstates > MaxTableEntries_bn)
        APIArgError_hv(-5860, "argument 'num_states' is %d, but a >-Bnode can have at most %d states", numstates,
                       MaxTableEntries_bn);
    // The host keeps its own array, and the node is given this copy. Until the node accepts it the
    // unique_ptr owns it, so leaving by an exception frees it. With null levels it stays null, and
    // null is what the node's operation receives.
    std::unique_ptr<double[]> copy;
    if (levels) {
        // The count comes from how the caller says to read the array, which for
        // SetNodeIntervals_bn is as thresholds whatever the node's type. The host's array must
        // hold at least this many doubles, since its real length cannot be checked.
        const int n = LevelsToRead(readAsDiscrete, numstates);
        // A discrete count of 0 gives n = 0. One element is allocated then, so the node still
        // receives a non-null pointer, which keeps "no entries" distinct from "no levels passed".
        copy.reset(new double[(size_t)(n > 0 ? n : 1)]);
        std::memcpy(copy.get(), levels, sizeof(double) * (size_t)n);
    }
    rept_hv* r;
    // An unchanged count replaces just the levels. Any other count has to go through setStates,
    // which is given null for the other arrays, so that everything sized by the number of states
    // changes with it.
    if (numstates == node->getNumStates()) {
        r = node->setLevels(copy.get(), REGULAR_CHECK);
    } else {
        r = node->setStates(numstates, nullptr, copy.get(), nullptr, nullptr, false, REGULAR_CHECK);
    }
    // Only reports of ERROR_ERR or above count as failure. A null report, the NoReq_rept_hv marker
    // or a milder report means the change was made. The marker is compared first so that its
    // severity is not consulted.
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);   // the copy is still ours
    // The node has taken the array by now, so the unique_ptr must give it up without freeing it.
    // Reaching this line after a failure would leak the copy, and leaving it out after a success
    // would free the node's levels.
    copy.release();
}

// A copy of an order array; a null one is refused from level 2.
std::vector<int> OrderCopy(const Bnode_bn* node, const int* order, int level) {
    // Below level 2 a null order becomes an empty vector, which ReorderW turns back into a null
    // pointer for the node to deal with.
    if (!order) {
        if (level >= 2) APIArgError_hv(-5651, "argument 'order' is NULL");
        return {};
    }
    // Reads one entry per current state, so the host's array must be at least that long. For a
    // node with 4 states, order[0] to order[3] are copied.
    return std::vector<int>(order, order + node->getNumStates());
}

void ReorderW(Bnode_bn* node, const int* order, int level) {
    std::vector<int> copy = OrderCopy(node, order, level);
    // The copy is lent for the length of the call and freed on return, unlike the levels and
    // names, which are handed over. An empty vector is passed as an explicit null because data()
    // on an empty vector need not be null.
    ThrowIfError(node->reorderStates(copy.empty() ? nullptr : copy.data(), REGULAR_CHECK, nullptr));
}

}  // namespace

// ---- Readers ----

JOVIRA_API int GetNodeNumberStates_bn(const node_bn* node) {
    // The frame is given the result for a failed call, here -1, which cannot be mistaken for a
    // count of 0 states. Readers pass false before it, while the functions that change the node
    // pass true.
    return APIFrame_hv<int>("GetNodeNumberStates_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, -1, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        return node->getNumStates();
    });
}

JOVIRA_API const char* GetNodeStateName_bn(const node_bn* node, int state) {
    return APIFrame_hv<const char*>("GetNodeStateName_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false,
                                    APIErrRetStr, [&]() -> const char* {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckState(node, state, level);
        // The pointer is to the node's own text and not to a copy, so the host must not free it or
        // rely on it after the state names change.
        return StateText(node->var.statenames, state, node->getNumStates());
    });
}

JOVIRA_API const char* GetNodeStateTitle_bn(const node_bn* node, int state) {
    return APIFrame_hv<const char*>("GetNodeStateTitle_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false,
                                    APIErrRetStr, [&]() -> const char* {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckState(node, state, level);
        return StateText(node->var.statetitles, state, node->getNumStates());
    });
}

JOVIRA_API const char* GetNodeStateComment_bn(const node_bn* node, int state) {
    return APIFrame_hv<const char*>("GetNodeStateComment_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false,
                                    APIErrRetStr, [&]() -> const char* {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckState(node, state, level);
        return StateText(node->var.statecomments, state, node->getNumStates());
    });
}

JOVIRA_API const double* GetNodeLevels_bn(const node_bn* node) {
    return APIFrame_hv<const double*>("GetNodeLevels_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, nullptr,
                                      [&]() -> const double* {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // Hands out the node's own array, null when it has no levels. Neither the node's type nor
        // the number of entries is reported here; GetNodeStateNumbers_bn and GetNodeIntervals_bn
        // give the count as well.
        return node->var.levels;
    });
}

// The count of a levels getter: -1 until the call has worked, and 0 with no
// levels to hand back, so a host never reads entries from a NULL result.
JOVIRA_API const double* GetNodeStateNumbers_bn(const node_bn* node, int* num) {
    if (num) *num = -1;
    return APIFrame_hv<const double*>("GetNodeStateNumbers_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false,
                                      nullptr, [&]() -> const double* {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2 && node->var.discrete != DISCRETE_VAR)
            APIArgError_hv(-5281,
                           "node '%s' is not discrete, but this function requires that.  Otherwise use "
                           ">-GetNodeIntervals_bn",
                           node->getName());
        // From level 2 the node is known to be discrete, so the count is the number of states.
        // Below that its type has not been checked, and numLevels() is asked for the length
        // instead.
        if (num) *num = !node->var.levels ? 0 : level >= 2 ? node->getNumStates() : node->var.numLevels();
        return node->var.levels;
    });
}

JOVIRA_API const double* GetNodeIntervals_bn(const node_bn* node, int* num) {
    if (num) *num = -1;
    return APIFrame_hv<const double*>("GetNodeIntervals_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false,
                                      nullptr, [&]() -> const double* {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2 && node->var.discrete != CONTINUOUS_VAR)
            APIArgError_hv(-5282,
                           "node '%s' is not continuous, but this function requires that.  Otherwise use "
                           ">-GetNodeStateNumbers_bn",
                           node->getName());
        // Counts thresholds and not states: a node with 3 states reports 4, and one with levels
        // but no states reports 2. LevelsToRead is used here as in the setter, so what is read
        // back has the length that was set.
        if (num) *num = !node->var.levels              ? 0
                        : level >= 2 ? LevelsToRead(false, node->getNumStates())
                                     : node->var.numLevels();
        return node->var.levels;
    });
}

JOVIRA_API int GetStateNamed_bn(const char* name, const node_bn* node) {
    return APIFrame_hv<int>("GetStateNamed_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, UNDEF_STATE, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        // No name is the host's fault, not a name no state has: both give
        // UNDEF_STATE, only the first with an error.
        if (level >= 2 && !name) APIArgError_hv(-5705, "NULL passed for the state name");
        APIText_hv text(name, -5182, "in argument 'name', ");
        const int st = FindStateNamed(text.get(), node->var);
        // Any negative result of the search is folded into the one value the host is told to test
        // for.
        return st < 0 ? UNDEF_STATE : st;
    });
}

// ---- Names, titles and comments ----

JOVIRA_API void SetNodeStateName_bn(node_bn* node, int state, const char* state_name) {
    APIFrameVoid_hv("SetNodeStateName_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        APIText_hv name(state_name, -5183, "in argument 'state_name', ");
        CheckState(node, state, level);
        // An empty name is refused, but a null one passes this test and the next and reaches
        // setStateName as null.
        if (level >= 2 && name.get() && !name.get()[0]) APIArgError_hv(-5142, "empty string passed for name");
        if (level >= 3 && name.get()) APICheck_namestring(name.get(), false);
        // The node takes this copy when setStateName succeeds. On an error it is still ours, so it
        // is deleted before the report is thrown. A null copy needs no special case, as delete[]
        // accepts null.
        char* copy = NewStrCopy_hv(name.get());
        rept_hv* r = node->setStateName(state, copy, 0, REGULAR_CHECK);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            delete[] copy;
            ThrowRept(r);
        }
    });
}

JOVIRA_API void SetNodeStateNames_bn(node_bn* node, const char* state_names) {
    APIFrameVoid_hv("SetNodeStateNames_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        APIText_hv text(state_names, -5182, "in argument 'state_names', ");
        vec_strings items;
        if (text.get()) StringToArrStrings_hv(text.get(), items);
        const int n = node->getNumStates();
        // Checked before the names array is allocated, so a wrong count leaves nothing to free by
        // hand.
        if (level >= 2 && items.num() != n)
            APIArgError_hv(-5645, "list of state names has %d entries, but this >-Bnode has %d states", items.num(),
                           n);
        // At level 1 missing names stay empty and extra ones are ignored.
        char** names = new char*[(size_t)(n > 0 ? n : 1)]();
        // Moves each text from the parsed list to the array for the node. With 3 states and 2
        // names, entries 0 and 1 are filled and entry 2 keeps the null from the zeroed allocation.
        for (int i = 0; i < n && i < items.num(); ++i) {
            names[i] = items[i];
            // Clearing the list's entry leaves the text with one owner; otherwise the list and the
            // new array would both hold it.
            items[i] = nullptr;
        }
        rept_hv* r = node->setStateNames(names, REGULAR_CHECK);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            // On failure both the array and the texts moved into it are still ours. On success
            // they belong to the node and must not be touched.
            FreeTextArray(names, n);
            ThrowRept(r);
        }
    });
}

JOVIRA_API void SetNodeStateTitle_bn(node_bn* node, int state, const char* state_title) {
    APIFrameVoid_hv("SetNodeStateTitle_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckState(node, state, level);
        // A title is free text, so the tests for an empty or badly formed name do not apply. The
        // copy follows the same rule as a name: the node's on success, deleted here on failure.
        char* copy = CopyHostFreeText(state_title);
        rept_hv* r = node->setStateTitle(state, copy, REGULAR_CHECK);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            delete[] copy;
            ThrowRept(r);
        }
    });
}

JOVIRA_API void SetNodeStateComment_bn(node_bn* node, int state, const char* state_comment) {
    APIFrameVoid_hv("SetNodeStateComment_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckState(node, state, level);
        char* copy = CopyHostFreeText(state_comment);
        // Unlike the name and title operations, this one takes no check level; its report is
        // handled in the same way.
        rept_hv* r = node->setStateComment(state, copy);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            delete[] copy;
            ThrowRept(r);
        }
    });
}

// ---- Levels ----

JOVIRA_API void SetNodeLevels_bn(node_bn* node, int num_states, const double* levels) {
    APIFrameVoid_hv("SetNodeLevels_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2) {
            if (num_states < 0)
                APIArgError_hv(-5502, "argument 'numstates' passed for >-Bnode '%s' is negative (= %d)",
                               node->getName(), num_states);
            // Only a continuous node may change its number of states through its levels, since new
            // thresholds define new intervals. Giving 5 to a discrete node with 3 states is
            // refused here.
            if (num_states != node->getNumStates() && node->var.discrete != CONTINUOUS_VAR)
                APIArgError_hv(-5503,
                               "trying to change the number of states of a discrete >-Bnode ('%s') from %d to %d",
                               node->getName(), node->getNumStates(), num_states);
        }
        // The node's own type decides how many entries are read: for 3 states, 3 if it is discrete
        // and 4 otherwise.
        SetLevelsW(node, num_states, levels, node->var.discrete == DISCRETE_VAR);
    });
}

JOVIRA_API void SetNodeIntervals_bn(node_bn* node, int num_states, const double* thresholds) {
    APIFrameVoid_hv("SetNodeIntervals_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2 && node->var.discrete != CONTINUOUS_VAR)
            APIArgError_hv(-3941, "this function is only for continuous >-Bnode-s, but '%s' is %s", node->getName(),
                           DiscreteText_bn(node->var.discrete));
        SetLevelsW(node, num_states, thresholds, false);
    });
}

JOVIRA_API void SetNodeStateNumbers_bn(node_bn* node, int num_states, const double* state_numbers) {
    APIFrameVoid_hv("SetNodeStateNumbers_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2) {
            if (node->var.discrete != DISCRETE_VAR)
                APIArgError_hv(-3940, "this function is only for discrete >-Bnode-s, but '%s' is %s",
                               node->getName(), DiscreteText_bn(node->var.discrete));
            // A negative count is let past on purpose, so that SetLevelsW reports it as negative
            // and not as an attempt to change the number of states.
            if (num_states >= 0 && num_states != node->getNumStates())
                APIArgError_hv(-5503,
                               "trying to change the number of states of a discrete >-Bnode ('%s') from %d to %d",
                               node->getName(), node->getNumStates(), num_states);
        }
        SetLevelsW(node, num_states, state_numbers, true);
    });
}

// ---- Adding, removing and reordering states ----

JOVIRA_API void AddNodeStates_bn(node_bn* node, int first_state, const char* state_names, int num_states,
                                 double cpt_fill) {
    APIFrameVoid_hv("AddNodeStates_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        // Gathers the edits made during the call into one undo step, for as long as this object
        // lives. It reads node->net, so it has to come after the node check.
        OneUndoStep step(node->net);
        APIText_hv names(state_names, -5182, "in argument 'state_names', ");
        const int n = node->getNumStates();
        if (level >= 2) {
            // The upper end n is allowed because it is the place after the last state. With 3
            // states, -1 and 0 to 3 pass and 4 is refused.
            if (first_state != -1 && (first_state < 0 || first_state > n))
                APIArgError_hv(-5644, "passed state index should be -1, or between 0 and %d, but it is %d", n,
                               first_state);
            if (!(cpt_fill == -1 || cpt_fill == 0 || cpt_fill == UndefDbl_hv))
                APIArgError_hv(-5644, "passed cpt_fill should be -1, 0, or UNDEF_DBL, but it is %g", cpt_fill);
        }
        // Every array of the node is sized by the new count.
        if (num_states > 0 && (long long)n + num_states > MaxTableEntries_bn)
            APIArgError_hv(-5644, "passed number of states to add (%d) is too large", num_states);
        // The host's -1 becomes 1, and the undefined double becomes the undefined float by name,
        // since a plain cast need not produce that marker. From level 2 only 0 is left for the
        // cast; below it other values are passed on as they are.
        float fill = cpt_fill == -1 ? 1.0f : cpt_fill == UndefDbl_hv ? UndefFloat_hv : (float)cpt_fill;
        char* copy = NewStrCopy_hv(names.get());
        rept_hv* r = node->addStates(first_state, copy, num_states, fill, REGULAR_CHECK);
        // As in the other setters, the names copy goes to the node unless the report is an error.
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            delete[] copy;
            ThrowRept(r);
        }
    });
}

JOVIRA_API void RemoveNodeState_bn(node_bn* node, int state) {
    APIFrameVoid_hv("RemoveNodeState_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        OneUndoStep step(node->net);
        CheckState(node, state, level);
        // Nothing was allocated for this call, so the report can be passed straight on without
        // cleaning up first.
        ThrowIfError(node->removeState(state, REGULAR_CHECK));
    });
}

JOVIRA_API void ReorderNodeStates_bn(node_bn* node, const int* new_order) {
    APIFrameVoid_hv("ReorderNodeStates_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        OneUndoStep step(node->net);
        ReorderW(node, new_order, level);
    });
}

JOVIRA_API void ReorderNodeStates2_bn(node_bn* node, const int* new_order, int num_states) {
    APIFrameVoid_hv("ReorderNodeStates2_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        OneUndoStep step(node->net);
        // The host's count serves only for this comparison. The number of entries read comes from
        // the node, so this catches an array of the wrong length before OrderCopy reads it.
        if (level >= 2 && num_states != node->getNumStates())
            APIArgError_hv(-3939,
                           "the new order passed has %d entries, but it must have one for each state (i.e. %d "
                           "entries) of >-Bnode '%s'",
                           num_states, node->getNumStates(), node->getName());
        ReorderW(node, new_order, level);
    });
}

// Merging and splitting states are not offered: both refuse with the report
// the library makes for what it does not offer, and change nothing.
namespace {
void RefuseNotOffered(const char* function, node_bn* node) {
    // Passes false as the readers do, since nothing is changed. The node serves only to choose the
    // mutex, and the other arguments of the two functions are not examined, so they have no effect
    // on the report.
    APIFrameVoid_hv(function, APILOCK_OBJECT, APINodeMutex_hv(node), false,
                    [] { newerr_hv(-2195, "that is not yet available with this version of >-Jovira"); });
}
}  // namespace

JOVIRA_API void MergeNodeStates_bn(node_bn* node, int /*first_state*/, int /*num_states*/, const char* /*new_name*/) {
    RefuseNotOffered("MergeNodeStates_bn", node);
}

JOVIRA_API void SplitNodeState_bn(node_bn* node, int /*state*/, int /*num_states*/, const char* /*new_names*/) {
    RefuseNotOffered("SplitNodeState_bn", node);
}
