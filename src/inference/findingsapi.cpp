// The findings functions of the interface: entering, retracting and reading
// findings and calculated values.  The entering functions add to the
// finding a node has (a different finding must be retracted first), except
// EnterUvfFinding_bn with "retract_existing".
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "inference/actions.h"
#include "inference/findings.h"
#include "model/bnet.h"
#include "tables/vecframe.h"

namespace {

// A state argument: within the states, or a node that has none.
void CheckState(const Bnode_bn* node, int state, int level) {
    // Below level 2 nothing is tested here, so an out-of-range state goes on to the caller's next
    // step; EnterFindingNot_bn therefore tests the range again itself.
    if (level < 2) return;
    // A node without states is refused first, because no state could be in range for it and this
    // message tells the host the real cause.
    if (node->getNumStates() <= 0)
        APIArgError_hv(-5106,
                       "passed >-int_state (=%d) is illegal (can't use this function with >-Bnode '%s' since it isn't "
                       "continuous, and hasn't been discretized)",
                       state, node->getName());
    // Reached only for a node that has states, so the range test has a real upper limit to compare
    // with.
    APICheckStateIndex_hv(state, node);
}

// Gives an uninitialized vector, so the caller must fill every entry before passing it on. A count
// of 0 or less still allocates one entry, and a failed allocation becomes an error report thrown
// like the others, instead of std::bad_alloc. The callers hand the vector to enterLikeli and
// neither use nor delete it afterwards.
float* NewVector(int n) {
    float* v = new (std::nothrow) float[(size_t)(n > 0 ? n : 1)];
    if (!v) ThrowRept(newerr_mem_hv(-2183, 4.0 * n, "for a likelihood vector"));
    return v;
}

// True for discrete nodes and for continuous ones that have been discretized; a continuous node
// without thresholds has no states and gives false.
bool Within(const Bnode_bn* node) { return node->getNumStates() > 0; }

// A value from the host: the library's own marks (undefined, infinity) are
// finite numbers, so a NaN or a true infinity is a mistake of the caller.
// Taken quietly, a NaN would read as "no value" and the call would seem to
// have entered a finding it never entered.
void CheckValue(const Bnode_bn* node, double value) {
    // Tested at every checking level, unlike the state arguments, since CheckValue takes no level
    // at all.
    if (!std::isfinite(value))
        APIArgError_hv(-5858, "the value passed for >-Bnode '%s' is %g, but it must be a finite number (use "
                              "GetInfinityDbl_hv or GetUndefDbl_hv for an unbounded or missing value)",
                       node->getName(), value);
}

}  // namespace

// ---- Entering ----------------------------------------------------------------------------------

JOVIRA_API void EnterFinding_bn(node_bn* node, int state) {
    // The work runs as a lambda inside the frame, which is given the node's mutex. An argument
    // check or ThrowIfError that throws ends the lambda at once, so no later step runs on a
    // refused argument.
    APIFrameVoid_hv("EnterFinding_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckState(node, state, level);
        // The `true` asks to add to the finding the node already has; a report of failure comes
        // back as a return value and is turned into a throw here.
        ThrowIfError(node->enterFinding(state, true, REGULAR_CHECK));
    });
}

JOVIRA_API void EnterFindingNot_bn(node_bn* node, int state) {
    APIFrameVoid_hv("EnterFindingNot_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckState(node, state, level);
        // At level 2 and above CheckState has already refused such a state, so this matters only
        // below it: the call then ends without an error and the finding stays as it was. With 3
        // states, 3 and -1 both return here; with no states, every number does.
        if (state < 0 || state >= node->getNumStates()) return;   // unchecked: nothing sensible to enter
        ThrowIfError(EnterFindingNot_ibn(*node, state));
    });
}

JOVIRA_API void EnterNodeValue_bn(node_bn* node, double value) {
    APIFrameVoid_hv("EnterNodeValue_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // Must come before enterReal, which would otherwise receive a NaN as though it were one of
        // the library's own marks.
        CheckValue(node, value);
        ThrowIfError(node->enterReal(value, true, REGULAR_CHECK));
    });
}

JOVIRA_API void EnterNodeLikelihood_bn(node_bn* node, const float* likelihood) {
    APIFrameVoid_hv("EnterNodeLikelihood_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        // There is no count to compare with here, so the host must supply one entry for each
        // state; EnterNodeLikelihood2_bn is the form that can check the length.
        if (level >= 2 && !likelihood)
            APIArgError_hv(-5514, "argument 'likelihood' is NULL, for >-Bnode %s", node->getName());
        ThrowIfError(node->enterLikeliConst(likelihood, true));
    });
}

JOVIRA_API void EnterNodeLikelihood2_bn(node_bn* node, const float* likelihood, int num_entries) {
    APIFrameVoid_hv("EnterNodeLikelihood2_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2 && !likelihood)
            APIArgError_hv(-5720, "argument 'likelihood' is NULL, for >-Bnode %s", node->getName());
        // The count is checked at every level: it is all that keeps the
        // copy within the host's vector.
        if (num_entries != node->getNumStates())
            APIArgError_hv(-3942,
                           "the likelihood vector passed has %d entries, but it must have one for each state (i.e. %d "
                           "entries) of >-Bnode '%s'",
                           num_entries, node->getNumStates(), node->getName());
        // The vector belongs to the host and is const, so it goes to enterLikeliConst; enterLikeli
        // is for vectors made here with NewVector.
        ThrowIfError(node->enterLikeliConst(likelihood, true));
    });
}

// Turns the interval into a likelihood vector over the states and enters that, so the node ends up
// with a likelihood finding and not a real value. Equal bounds are accepted. The order test is
// written as !(high >= low) so that a NaN in either bound fails it as well.
JOVIRA_API void EnterIntervalFinding_bn(node_bn* node, double low, double high) {
    APIFrameVoid_hv("EnterIntervalFinding_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        const char* nm = node->getName();
        const int n = node->getNumStates();
        // Every check runs at every level: each guards the vector's bounds.
        if (!(high >= low))
            APIArgError_hv(-5674, "high (=%g) should not be less than low (=%g).  (>-node is %s)", high, low, nm);
        // Decides what the bounds mean: real values for a continuous node, state numbers for a
        // discrete one, even when its states have been given levels.
        const bool continuous = !node->var.isDiscrete();
        if (continuous && n <= 0)
            APIArgError_hv(-5675, ">-node %s is continuous, so it should be discretized to use this function", nm);
        float* v = nullptr;
        if (!continuous) {
            if (low < 0) APIArgError_hv(-5676, "low (=%g) should not be negative, for discrete >-node %s", low, nm);
            if (high > n)
                APIArgError_hv(-5677, "high (=%g) should not be more than the number of states of discrete >-node %s (%d)",
                               high, nm, n);
            // Rounding and comparing with the original finds fractions: 2.5 becomes a whole
            // number, differs from 2.5 and is refused, while 2.0 gives 2 and passes. The range
            // tests come first, so a large value gets the message about the range.
            const int lo = RoundToIntClipped_hv(low), hi = RoundToIntClipped_hv(high);
            if ((double)lo != low) APIArgError_hv(-5678, "low (=%g) must be an integer, for discrete >-node %s", low, nm);
            if ((double)hi != high)
                APIArgError_hv(-5679, "high (=%g) must be an integer, for discrete >-node %s", high, nm);
            // With no states, low = high = 0 passes all the tests above, as 0 is not more than 0.
            // Without this line the last state below would be worked out as n - 1 = -1.
            if (n <= 0) APIArgError_hv(-5677, "high (=%g) should not be more than the number of states of discrete >-node %s (%d)",
                                       high, nm, n);
            // A high equal to the number of states stands for the last state.
            v = NewVector(n);
            // With 4 states, low 1 and high 4 cover states 1 to 3, the same as high 3 does,
            // because the upper bound is included.
            SetRectStatesLikevec(v, lo, hi < n ? hi : n - 1, node->var);
        } else {
            v = NewVector(n);
            // The bounds go on as given, neither rounded nor limited to the range of the variable.
            SetRectLikevec(v, low, high, node->var);
        }
        // Both branches meet here with a filled vector, which is combined with the finding the
        // node has and does not replace it.
        ThrowIfError(node->enterLikeli(v, true, REGULAR_CHECK));
    });
}

JOVIRA_API void EnterGaussianFinding_bn(node_bn* node, double mean, double std_dev) {
    APIFrameVoid_hv("EnterGaussianFinding_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        const char* nm = node->getName();
        // Written as a negated comparison so that a NaN deviation is refused here too; the finite
        // test below then only has an infinite one left to catch. A deviation of exactly 0 is
        // accepted.
        if (!(std_dev >= 0))
            APIArgError_hv(-5671, "std_dev should not be negative, but it is %g, for >-Bnode %s", std_dev, nm);
        // A NaN or infinite mean, or an infinite deviation, gives no curve to
        // weigh the states by: refused rather than entered as a flat or an
        // empty likelihood.
        if (!std::isfinite(mean) || !std::isfinite(std_dev))
            APIArgError_hv(-5859, "mean (=%g) and std_dev (=%g) must be finite numbers, for >-Bnode %s", mean, std_dev,
                           nm);
        // Discrete nodes are refused before the states are counted, so that the next message,
        // about missing discretization, is only given for continuous variables.
        if (node->var.isDiscrete())
            APIArgError_hv(-5672, ">-Bnode %s should be a discretized >-node for a continuous variable, but it is just discrete",
                           nm);
        if (node->getNumStates() <= 0)
            APIArgError_hv(-5673,
                           ">-Bnode %s should be a discretized >-node for a continuous variable, but it hasn't been "
                           "discretized yet",
                           nm);
        // The number of states is known to be above 0 by now, so the vector has exactly one entry
        // for each state.
        float* v = NewVector(node->getNumStates());
        SetGaussLikevec(v, mean, std_dev, node->var);
        ThrowIfError(node->enterLikeli(v, true, REGULAR_CHECK));
    });
}

JOVIRA_API void EnterUvfFinding_bn(node_bn* node, const char* text, int* num_chars, const char* options) {
    // The count of characters read, given back on every way out: none when
    // the call fails before reading the text.
    int used = 0;
    // The lambda captures by reference, so `used` keeps what was set in it even when it ends by a
    // throw.
    APIFrameVoid_hv("EnterUvfFinding_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        // The incoming number is only tested for its sign. It does not limit how much text is
        // read, and it is overwritten at the end.
        if (num_chars && *num_chars < 0)
            APIArgError_hv(-5721,
                           "the value for number of characters passed in must be greater or equal to zero, but it is %d",
                           *num_chars);
        if (!text) APIArgError_hv(-5114, "NULL passed for the value text, for >-Bnode %s", node->getName());
        APIText_hv value(text, -5722, "the value text");
        // Missing options count as an empty text, so the defaults hold: add to the finding, and
        // treat a value out of bounds as an error.
        APIText_hv opts(options ? options : "", -5722, "the options");
        // The options are looked for as substrings, case-sensitive, so their order and separators
        // don't matter and unknown words are passed over without an error.
        const bool replace = std::strstr(opts.get(), "retract_existing") != nullptr;
        const OutBoundsEN bounds =
            std::strstr(opts.get(), "expand_if_out_of_bounds") ? OUTBOUNDS_STRETCH : OUTBOUNDS_ERROR;
        // EnterUvfFinding_ibn returns nothing and leaves its failures in the thread's error list.
        // The latest error is noted first, so that one left by an earlier call is not taken for a
        // failure of this one.
        rept_hv* before = GetLatestError(ERROR_ERR, nullptr, nullptr, 0, NUM_DISPLAY_ERR, -1);
        // Starts at the beginning of the text, so the count comes out as 0 if the reading never
        // moves it.
        const char* end = value.get();
        EnterUvfFinding_ibn(*node, value.get(), &end, !replace, bounds, REGULAR_CHECK);
        const long long read = end - value.get();
        // Set before the error test below, so the host learns how far the reading got even when
        // the value is refused. Longer distances are cut to INT_MAX to fit the int.
        used = read > INT_MAX ? INT_MAX : (int)read;
        rept_hv* after = GetLatestError(ERROR_ERR, nullptr, nullptr, 0, NUM_DISPLAY_ERR, -1);
        // Only a report other than the one noted before the call is thrown; the same pointer, or
        // none, means that the value was entered.
        if (after && after != before) ThrowRept(after);
    });
    if (num_chars) *num_chars = used;
}

JOVIRA_API void EnterNodeCalibration_bn(node_bn* node, const float* calibration, int num_supplied) {
    APIFrameVoid_hv("EnterNodeCalibration_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2 && !calibration)
            APIArgError_hv(-5701, "argument 'calibration' is NULL, for >-Bnode %s", node->getName());
        // The count serves only for this comparison and is not passed on, so `calibration` has to
        // hold one entry for each state.
        if (level >= 2 && num_supplied != node->getNumStates())
            APIArgError_hv(-5719, "the number of probabilities supplied is %d, but >-Bnode %s has %d states",
                           num_supplied, node->getName(), node->getNumStates());
        ThrowIfError(EnterNodeCalibration(*node, calibration));
    });
}

JOVIRA_API void EnterAction_bn(node_bn* node, int state) {
    APIFrameVoid_hv("EnterAction_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckState(node, state, level);
        // Goes through enterAction, not enterFinding, so the state is recorded as an action on the
        // node and not as an observation.
        ThrowIfError(node->enterAction(state, REGULAR_CHECK));
    });
}

JOVIRA_API void EnterActionValue_bn(node_bn* node, double value) {
    APIFrameVoid_hv("EnterActionValue_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        CheckValue(node, value);
        ThrowIfError(node->enterReal(value, true, REGULAR_CHECK));
    });
}

JOVIRA_API void EnterActionRandomized_bn(node_bn* node, const float* probs, int num_supplied) {
    APIFrameVoid_hv("EnterActionRandomized_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2 && !probs) APIArgError_hv(-5261, "argument 'probs' is NULL, for >-Bnode %s", node->getName());
        // As with the calibration, the count is only compared here; enterActionCalib gets the
        // vector alone.
        if (level >= 2 && num_supplied != node->getNumStates())
            APIArgError_hv(-5690, "the number of probabilities supplied is %d, but >-Bnode %s has %d states",
                           num_supplied, node->getName(), node->getNumStates());
        ThrowIfError(node->enterActionCalib(probs, REGULAR_CHECK));
    });
}

// ---- Retracting ----------------------------------------------------------------------------------

JOVIRA_API void RetractNodeFindings_bn(node_bn* node) {
    APIFrameVoid_hv("RetractNodeFindings_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        ThrowIfError(node->retractFindings());
    });
}

JOVIRA_API void RetractNetFindings_bn(net_bn* net) {
    // Takes the net's mutex where the other calls take a node's, since the findings of many nodes
    // change in one call.
    APIFrameVoid_hv("RetractNetFindings_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckNet_hv(net, level);
        // A copy: retracting may refresh the net's cached lists.
        BndList_bn nodes;
        nodes.copy(net->theNodes<4>());
        ThrowIfError(RemoveEvid(nodes));
    });
}

// ---- Reading -------------------------------------------------------------------------------------

JOVIRA_API int GetNodeFinding_bn(const node_bn* node) {
    // UNDEF_STATE is handed to the frame as the result for a call that fails.
    return APIFrame_hv<int>("GetNodeFinding_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, UNDEF_STATE, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2 && !Within(node))
            APIArgError_hv(-5515, "argument 'node' is '%s', which is not discrete or discretized", node->getName());
        // The result is not always a state number: no finding, a likelihood and a negative finding
        // come back as codes below 0, so the host must test the sign before using it as an index.
        return GetNodeFinding_ibn(*node);
    });
}

JOVIRA_API double GetNodeValueEntered_bn(const node_bn* node) {
    return APIFrame_hv<double>("GetNodeValueEntered_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, UndefDbl_hv,
                               [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        // A discrete node without levels has no real values to report. A continuous node passes
        // whether or not it has been discretized.
        if (level >= 2 && node->var.isDiscrete() && !node->var.hasLevels())
            APIArgError_hv(-5578, "argument 'node' is '%s', which is not continuous, and has not been given real value levels",
                           node->getName());
        // Reads the stored field as it is and updates nothing; CalcNodeValue_bn is the call that
        // works a value out.
        return node->finding.real;
    });
}

namespace {

// Expresses whatever finding the node has as a likelihood vector. Nothing is copied or allocated
// here: the result is either the node's own vector or one supplied by the library, so it must not
// be freed or written to.
const float* LikelihoodW(const Bnode_bn* node, int level) {
    if (level >= 2 && !Within(node))
        APIArgError_hv(-5560, "argument 'node' is '%s', which is not discrete or discretized", node->getName());
    const int n = node->getNumStates();
    // Reached only below level 2, where a node without states was not refused; it gets a vector of
    // length 1, so that the result is still a vector.
    if (n <= 0) return GetBelvecXXX_hv(1);
    const Valu2_bn& f = node->finding;
    // A stored vector comes first, before the state is looked at, as it carries the finding in
    // full.
    if (f.hasLikeli()) return f.likeli;
    // The range test keeps codes below 0 from being used as a state number; those fall through to
    // the uniform vector, which favours no state.
    if (f.state >= 0 && f.state < n) return GetConstDeterminBelvec_hv(f.state, n);
    return GetConstUniformLikelihood_hv(n);
}

const float* LikelihoodFrame(const char* name, const node_bn* node, int* num_entries) {
    return APIStateVectorFrame_hv(name, node, num_entries, [&](auto length) {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        // Called after the node check, because it reads the node, and before LikelihoodW, which
        // may throw; the length has then been passed on already.
        length(node->getNumStates());
        return LikelihoodW(node, level);
    });
}

}  // namespace

JOVIRA_API const float* GetNodeLikelihood_bn(const node_bn* node) {
    // The null count tells the shared frame that this form has no number of entries to work with.
    return LikelihoodFrame("GetNodeLikelihood_bn", node, nullptr);
}

JOVIRA_API const float* GetNodeLikelihood2_bn(const node_bn* node, int* num_entries) {
    return LikelihoodFrame("GetNodeLikelihood2_bn", node, num_entries);
}

JOVIRA_API int CalcNodeState_bn(node_bn* node) {
    return APIFrame_hv<int>("CalcNodeState_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, UNDEF_STATE, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        // Tested at every level, unlike in GetNodeFinding_bn, so CalcNodeState_ibn is never asked
        // for the state of a node that has none.
        if (!Within(node))
            APIArgError_hv(-5579,
                           "argument 'node' is '%s', which is continuous, and hasn't been discretized with interval "
                           "thresholds (maybe you should use CalcNodeValue_bn)",
                           node->getName());
        return CalcNodeState_ibn(*node);
    });
}

JOVIRA_API double CalcNodeValue_bn(node_bn* node) {
    return APIFrame_hv<double>("CalcNodeValue_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, UndefDbl_hv, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        // Also tested at every level. Only a discrete node without levels is refused; a continuous
        // node needs no states here, since the answer is a real value.
        if (node->var.isDiscrete() && !node->var.hasLevels())
            APIArgError_hv(-5564,
                           "argument 'node' is '%s', which is not continuous, and has not been given real value levels "
                           "(maybe you should use CalcNodeState_bn)",
                           node->getName());
        return CalcNodeValue_ibn(*node);
    });
}
