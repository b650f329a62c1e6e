// The net tester functions of the exported interface: thin frames around
// the tester, locked by the mutex of the tester's net.
#include <cmath>
#include <cstring>
#include <vector>

#include "cases/caseset.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "jovira.h"
#include "model/changestamps.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/modelkinds.h"
#include "testing/nettest.h"
#include "textio/stream.h"

namespace {

// The count of states comes first: with none there is no range to hold the index against, so such
// a node gets its own message instead of the index error.
void CheckState(const Bnode_bn* node, int state) {
    if (node->getNumStates() <= 0)
        APIArgError_hv(-5106,
                       "passed >-int_state (=%d) is illegal (can't use this function with >-Bnode '%s' since it isn't "
                       "continuous, and hasn't been discretized)",
                       state, node->getName());
    APICheckStateIndex_hv(state, node);
}

// The tester argument, from level 2: the tester itself, then each node it
// tests or withholds, which must still be in its net (a tester may outlive
// its nodes and their net, and would otherwise read them freed).
void CheckTester(const NetTest_bn* tester, int level) {
    // Below level 2 nothing of the tester is read here, so callers that must hold a rule at every
    // level test it themselves.
    if (level < 2) return;
    APICheckTester_hv(tester, level);
    // The position in `withheld` tells the two kinds of node apart: test nodes come first, then
    // the unobserved ones. With two test nodes, entries 0 and 1 are reported as "test" and entry 2
    // as "unobserved".
    for (int i = 0; i < tester->withheld.num(); ++i) {
        const Bnode_bn* nd = tester->withheld[i];
        // The order of the tests matters: a null entry is passed over, and the live set is asked
        // before `deleted` is read, because that flag lies in the node's own memory.
        if (nd && (!IsLiveOfType_hv(nd, BNODE_TYPE) || nd->deleted))
            APIArgError_hv(-5913,
                           "the passed tester_bn is over a >-Bnode that has been deleted (its %s node %d), or its "
                           ">-Bnet was deleted",
                           i < tester->nodes.num() ? "test" : "unobserved", i);
    }
}

// The shared checks of the score functions: tester, then node.
void CheckTesterNode(const NetTest_bn* tester, const Bnode_bn* node, int level) {
    if (level >= 2) {
        CheckTester(tester, level);
        APICheckNode_hv(node, level);
    }
}

// The record of a test node, or null with -5583 installed.
const cumul* RecordOf(NetTest_bn& t, const Bnode_bn* node) {
    // The index that FindIndex gives is also the index into `cums`, so the two lists must stay in
    // step. The pointer leads into the tester's own storage and is used only while the frame's
    // lock is held.
    const int i = FindIndex(node, t);
    return i < 0 ? nullptr : &t.cums[(size_t)i];
}

// A score over the discrete cases: undefined, with -5952, before any was scored.
double DiscreteScore(const cumul& c, const Bnode_bn* node, double sum) {
    // The total is the divisor below, so zero must leave here. The record holds plain sums: 3
    // errors over a total of 12 give 0.25.
    if (c.total == 0) {
        newerr_hv(-5952, "no case has been scored yet for >-node '%s' by this tester, so its score is undefined",
                  node->getName());
        return UndefDbl_hv;
    }
    // An infinite sum is answered with the library's own infinity value and is not divided.
    return sum == INFINITY ? InfinityDbl_hv : sum / c.total;
}

// A score over the real-valued cases: undefined, with -5954, when none was.
bool RealCasesScored(const cumul& c, const Bnode_bn* node) {
    // The weight of real-valued cases is counted apart from `total`, so a node can have discrete
    // scores and still no real-value score.
    if (c.realWeight != 0) return true;
    newerr_hv(-5954,
              "no case with a real value has been scored yet for >-node '%s' by this tester, so its real-value "
              "error is undefined",
              node->getName());
    return false;
}

// Runs one score query: lock, argument checks, lookup of the node's record, then `score` on that
// record. A node the tester doesn't test gives the undefined value before `score` is called, so
// the callbacks may rely on a record.
template <class F>
double ScoreFrame(const char* name, NetTest_bn* tester, node_bn* node, F&& score) {
    // The mutex is worked out before the frame's body runs, thus before any argument check. That
    // is why APITesterMutex_hv asks the live set before it reads the tester.
    return APIFrame_hv(name, APILOCK_OBJECT, APITesterMutex_hv(tester), true, UndefDbl_hv, [&]() -> double {
        CheckTesterNode(tester, node, APICheckLevel_hv());
        const cumul* c = RecordOf(*tester, node);
        if (!c) return UndefDbl_hv;
        return score(*c);
    });
}


}  // namespace

JOVIRA_API tester_bn* NewNetTester_bn(nodelist_bn* test_nodes, nodelist_bn* unobsv_nodes, int tests) {
    // No tester exists yet, so the lock is found through the list of test nodes.
    return APIFrame_hv("NewNetTester_bn", APILOCK_OBJECT, APINodeListMutex_hv(test_nodes), true,
                       (tester_bn*)nullptr, [&]() -> tester_bn* {
                           const int level = APICheckLevel_hv();
                           if (level >= 2) {
                               APICheckNodeList_hv(test_nodes, level, false);
                               if (unobsv_nodes) APICheckNodeList_hv(unobsv_nodes, level, false);
                               // The tester enters findings into the unobserved
                               // nodes and reads beliefs of the tested ones: one net.
                               if (unobsv_nodes && test_nodes->net && unobsv_nodes->net &&
                                   unobsv_nodes->net != test_nodes->net)
                                   APICheckNodesInNet(unobsv_nodes->nodes, *test_nodes->net,
                                                      ">-net of the nodes to test");
                               if (tests != -1)
                                   APIArgError_hv(-5581,
                                                  "argument 'tests' is %d, but with this version of >-Jovira it "
                                                  "must be -1",
                                                  tests);
                           }
                           // The bin edges must exist before MixedBreaks is loaded for the call
                           // below; a null ExtremeBreaks is taken as the sign that they still have
                           // to be made.
                           if (!ExtremeBreaks.load(std::memory_order_acquire)) InitNetTestBreaks_hv(true);
                           // The tester gets the same bin edges that TestNet uses for its higher
                           // resolution. A null second list means that no nodes are withheld
                           // besides the tested ones.
                           return StartTestingNet_ibn(test_nodes->nodes, unobsv_nodes ? &unobsv_nodes->nodes : nullptr,
                                                      tests, MixedBreaks.load(std::memory_order_acquire),
                                                      MixedBreaksNum);
                       });
}

JOVIRA_API void DeleteNetTester_bn(tester_bn* tester) {
    // Null is accepted and does nothing; it returns before a mutex is looked up.
    if (!tester) return;
    APIFrameVoid_hv("DeleteNetTester_bn", APILOCK_OBJECT, APITesterMutex_hv(tester), false, [&] {
        // At every level: deleting a tester twice would free it twice.
        if (!IsLiveOfTypeNumber_hv(tester, NETTEST_TYPE))
            APIArgError_hv(-5154, "deleted or damaged tester_bn passed");
        // Only the tester itself is checked, not its nodes as CheckTester does, since it is about
        // to be ended and not used for scoring.
        APICheckTester_hv(tester, APICheckLevel_hv());
        EndTestingNet_ibn(tester);
    });
}

JOVIRA_API void TestWithCaseset_bn(tester_bn* test, caseset_cs* cases) {
    APIFrameVoid_hv("TestWithCaseset_bn", APILOCK_OBJECT, APITesterMutex_hv(test), true, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            CheckTester(test, level);
            APICheckCaseset_hv(cases, level);
        }
        // Locks are taken in a fixed order: the net's mutex by the frame, then the caseset's, then
        // the file's. Code that takes them in another order could deadlock with this.
        MutexLock_hv lock(cases->mutex);
        FileSpec_hv* file = cases->getFileFavorText(0, nullptr);
        if (!file) return;
        // Both policies are set on the tester itself and stay there after the run; each call sets
        // them again.
        test->statePolicy = DONT_ADD_NEW;
        test->numberPolicy = DONT_ADD_NEW;
        MutexLock_hv fileLock(file->mutex);
        // Declared after the locks, so it is destroyed first, while both are still held. It gets
        // null when the tester has no first node to name a net.
        KeepChangeStamps_bn stamps(test->nodes.num() > 0 && test->nodes[0] ? test->nodes[0]->net : nullptr);
        (void)TestWithCaseFile(*test, *file, nullptr);
    });
}

JOVIRA_API double GetTestErrorRate_bn(tester_bn* test, node_bn* node) {
    return ScoreFrame("GetTestErrorRate_bn", test, node,
                      [&](const cumul& c) { return DiscreteScore(c, node, c.errors); });
}

JOVIRA_API double GetTestLogLoss_bn(tester_bn* test, node_bn* node) {
    return ScoreFrame("GetTestLogLoss_bn", test, node,
                      [&](const cumul& c) { return DiscreteScore(c, node, c.logloss); });
}

JOVIRA_API double GetTestQuadraticLoss_bn(tester_bn* test, node_bn* node) {
    return ScoreFrame("GetTestQuadraticLoss_bn", test, node,
                      [&](const cumul& c) { return DiscreteScore(c, node, c.quadloss); });
}

JOVIRA_API double GetTestRealError_bn(tester_bn* test, node_bn* node) {
    return ScoreFrame("GetTestRealError_bn", test, node, [&](const cumul& c) {
        return RealCasesScored(c, node) ? c.absErr / c.realWeight : UndefDbl_hv;
    });
}

JOVIRA_API double GetTestRMSError_bn(tester_bn* test, node_bn* node) {
    // The root is taken after the division: squared errors summing to 50 over a weight of 2 give
    // 5.
    return ScoreFrame("GetTestRMSError_bn", test, node, [&](const cumul& c) {
        return RealCasesScored(c, node) ? std::sqrt(c.sqErr / c.realWeight) : UndefDbl_hv;
    });
}

JOVIRA_API double GetTestRelativeError_bn(tester_bn* test, node_bn* node) {
    return ScoreFrame("GetTestRelativeError_bn", test, node, [&](const cumul& c) {
        if (!RealCasesScored(c, node)) return UndefDbl_hv;
        // The result is a plain ratio; the text report multiplies the same quotient by 100 to show
        // a percentage.
        return c.relErr == INFINITY ? InfinityDbl_hv : c.relErr / c.realWeight;
    });
}

JOVIRA_API double GetTestConfusion_bn(tester_bn* test, node_bn* node, state_bn predicted, state_bn actual) {
    return APIFrame_hv("GetTestConfusion_bn", APILOCK_OBJECT, APITesterMutex_hv(test), true, UndefDbl_hv,
                       [&]() -> double {
                           const int level = APICheckLevel_hv();
                           CheckTesterNode(test, node, level);
                           if (level >= 2) {
                               CheckState(node, predicted);
                               CheckState(node, actual);
                           }
                           const cumul* c = RecordOf(*test, node);
                           if (!c) return UndefDbl_hv;
                           // Repeated at every level, because CheckState is skipped below level 2
                           // and a bad state would index outside the matrix.
                           if (predicted < 0 || predicted >= c->numstates || actual < 0 || actual >= c->numstates)
                               return UndefDbl_hv;
                           // Rows are actual states and columns predicted ones. With 3 states,
                           // actual 1 and predicted 2 are at 1 * 3 + 2 = 5. The weight is returned
                           // unrounded, while the printed matrix rounds it.
                           return c->confusion[(size_t)actual * c->numstates + predicted];
                       });
}

JOVIRA_API const double* GetTestBinaryScore_bn(tester_bn* test, const char* score, node_bn* node, state_bn positive_state,
                                               int* num_points, const double** points, double granularity) {
    return APIFrame_hv(
        "GetTestBinaryScore_bn", APILOCK_OBJECT, APITesterMutex_hv(test), true, (const double*)nullptr,
        [&]() -> const double* {
            const int level = APICheckLevel_hv();
            if (level >= 2) CheckTester(test, level);
            APIText_hv name(score, -5182, "in argument 'score', ");
            if (level >= 2) {
                APICheckNode_hv(node, level);
                CheckState(node, positive_state);
            }
            // The granularity is checked at every level: a bad one would
            // corrupt the sweep, not just slow it.
            if (!(granularity == -1 || granularity >= 0))
                APIArgError_hv(-5716, "argument 'granularity' must be -1 or >= 0, but it is %g", granularity);
            const char* text = name.get() ? name.get() : "";
            const int i = FindIndex(node, *test);
            if (i < 0) return nullptr;
            const cumul& c = test->cums[(size_t)i];
            if (positive_state < 0 || positive_state >= c.numstates) return nullptr;
            double g = granularity;
            // The default grows with the root of the total but is never under 4: a total of 100
            // gives 3, raised to 4, and 2500 gives 15.
            if (g == -1) g = std::max(4.0, 0.3 * std::sqrt(c.total));
            const bool plot = std::strstr(text, "even_those_on_plot") != nullptr;
            // This fills the tester's binArrays, so it must run before their size, data and scores
            // are read below. The array handed out through `points` belongs to the tester; a
            // caller must not free it or count on it after another such call or the tester's
            // deletion.
            test->calcBinaryTestConfusion(c, node, positive_state, g, plot);
            // These scores are one number instead of a curve, so the count is 1 and there are no
            // cutoffs. Only the beginning of the text is compared, which leaves room for the plot
            // option after the name.
            const bool single = std::strncmp(text, "Gini_score", 10) == 0 ||
                                std::strncmp(text, "area_under_ROC", 14) == 0 ||
                                std::strncmp(text, "ROC_curve_dips", 14) == 0 || std::strncmp(text, "AUROC", 5) == 0;
            if (num_points) *num_points = single ? 1 : (int)test->binArrays[BA_CUTOFF].size();
            if (points) *points = single ? nullptr : test->binArrays[BA_CUTOFF].data();
            const double* values = test->getBinaryTestScore(text);
            if (!values) APIArgError_hv(-5715, "argument 'score' has an unrecognized value: '%.40s'", text);
            return values;
        });
}
