// The exported learner functions: making, tuning and deleting a learner,
// and learning a node list's tables from a caseset with it.
#include <cmath>

#include "jovira.h"
#include "cases/casesapi.h"
#include "cases/caseset.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "learning/learncontrol.h"
#include "learning/learner.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/bnodes.h"

namespace {

// The method numbers of the interface, in the learner's own terms; checks
// off, any other number counts.
AlgoTypeEN MethodOf(int method) {
    // The numbers don't follow AlgoTypeEN's values, so a cast won't do: 2 is GRADIENT_LEARN in the
    // enum but must become MINDEP_LEARN here, and 4 has no enumerator.
    switch (method) {
        case 2: return MINDEP_LEARN;
        case 3: return EM_LEARN;
        case 4: return GRADIENT_LEARN;
        default: return COUNTING_LEARN;
    }
}

}  // namespace

// The caller owns the learner returned and gives it back through DeleteLearner_bn. Method 2 is
// accepted here, but LearnCPTs_ibn refuses such a learner with -5874.
JOVIRA_API learner_bn* NewLearner_bn(int method, const char* options, environ_hv* env) {
    return APIFrame_hv<learner_bn*>("NewLearner_bn", APILOCK_SERIAL3, nullptr, true, nullptr, [&]() -> learner_bn* {
        const int level = APICheckLevel_hv();
        env = APICheckEnv_hv(env, level);
        APIText_hv opts(options, -5182, OptionsArgPrefix_hv);
        if (level >= 4 && !OptionsEmpty_hv(opts.get()))
            APIArgError_hv(-5653,
                           "argument 'options' must be empty or null (0) with this version of >-Jovira, but it is:  %.80s",
                           opts.get());
        if (level >= 2 && (method < 1 || method > 4))
            APIArgError_hv(-5632, "argument 'method' is out-of-range (%d)", method);
        LearnControl* learner = new LearnControl;
        learner->method = MethodOf(method);
        return learner;
    });
}

// A null learner returns before the frame is entered, so that call takes no lock and raises no
// report.
JOVIRA_API void DeleteLearner_bn(learner_bn* learner) {
    if (!learner) return;
    APIFrameVoid_hv("DeleteLearner_bn", APILOCK_OBJECT, nullptr, false, [&] {
        APICheckLearner_hv(learner, APICheckLevel_hv());
        delete learner;
    });
}

JOVIRA_API void SetLearnerRandomGen_bn(learner_bn* learner, randgen_hv* rand, int is_private) {
    APIFrameVoid_hv("SetLearnerRandomGen_bn", APILOCK_OBJECT, nullptr, true, [&] {
        const int level = APICheckLevel_hv();
        APICheckLearner_hv(learner, level);
        RandGen_hv* gen = CheckRandGenArg_hv(rand, level);
        // With a non-zero `is_private` the learner takes the generator over, and the caller must
        // not delete it. LearnCPTs_bn passes no generator of its own, so this one comes before the
        // net's in EM and gradient learning.
        learner->setRand(gen, is_private != 0);
    });
}

JOVIRA_API double SetLearnerMaxTol_bn(learner_bn* learner, double tol) {
    return APIFrame_hv<double>("SetLearnerMaxTol_bn", APILOCK_OBJECT, nullptr, true, -1.0, [&] {
        const int level = APICheckLevel_hv();
        APICheckLearner_hv(learner, level);
        const double previous = learner->tolerance;
        // -1 only asks for the current value. It must be tested before the range check, which
        // would refuse it as negative.
        if (tol == -1) return previous;
        // Written as !(tol >= 0) so that a NaN, which fails every comparison, is refused too.
        if (level >= 2 && !(tol >= 0)) APIArgError_hv(-5634, "the tolerance argument is negative (%g)", tol);
        learner->tolerance = tol;
        return previous;
    });
}

JOVIRA_API int SetLearnerMaxIters_bn(learner_bn* learner, int max_iters) {
    return APIFrame_hv<int>("SetLearnerMaxIters_bn", APILOCK_OBJECT, nullptr, true, -1, [&] {
        const int level = APICheckLevel_hv();
        APICheckLearner_hv(learner, level);
        const int previous = learner->maxIters;
        // As with the tolerance, -1 reads the limit without changing it. A limit of 0 is accepted,
        // and EM and gradient learning then return 0 and leave the net alone.
        if (max_iters == -1) return previous;
        if (level >= 2 && max_iters < -1) APIArgError_hv(-5633, "argument 'max_iters' is negative (%d)", max_iters);
        learner->maxIters = max_iters;
        return previous;
    });
}

JOVIRA_API double LearnCPTs_bn(learner_bn* learner, const nodelist_bn* nodes, caseset_cs* cases, double degree) {
    return APIFrame_hv<double>("LearnCPTs_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, UndefDbl_hv, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            APICheckLearner_hv(learner, level);
            APICheckCaseset_hv(cases, level);
            APICheckNodeList_hv(nodes, level, false);
            // Counting is left out, so a negative degree gets past this check for it. For the
            // other two methods zero passes and NaN doesn't.
            if ((learner->method == GRADIENT_LEARN || learner->method == EM_LEARN) && !(degree >= 0))
                APIArgError_hv(-5635, "the degree argument must be positive with %s learning, but it is %g",
                               learner->method == EM_LEARN ? "EM" : "gradient", degree);
        }
        if (!learner || !nodes || !cases) return UndefDbl_hv;   // unchecked and missing
        // The frame was given the node list's mutex, not the caseset's, so that one is taken here.
        // It is held until learning ends, and must come after the null test because it reads
        // `cases`.
        MutexLock_hv lock(cases->mutex);
        return LearnCPTs_ibn(*learner, nodes->nodes, *cases, degree, nullptr);
    });
}
