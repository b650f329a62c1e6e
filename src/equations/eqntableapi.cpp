// The exported functions that build a node's table from its equation.
#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "equations/eqntable.h"
#include "foundation/random.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

// The shared checks and the call of both functions; `gen` null: the net's.
void EquationToTableFrame(node_bn* node, int num_samples, bool_hv samp_unc, bool_hv add_to_existing,
                          randgen_hv* gen, bool withGen) {
    const int level = APICheckLevel_hv();
    RandGen_hv* g = nullptr;
    if (level > 1) {
        APICheckNodeFrom2_hv(node, level);
        if (num_samples < 1)
            ThrowRept(newerr_hv(-5572, "argument 'num_samples' must be one or more (it is %d)", num_samples));
        const unsigned char unc = (unsigned char)samp_unc;
        if (unc > 1) ThrowRept(newerr_hv(-5573, "argument 'samp_unc' must be 0 or 1 (it is %d)", (int)unc));
    }
    if (withGen && gen) g = CheckRandGenArg_hv(gen, level);
    if (!node) ThrowRept(Fail_rept_hv);   // unchecked levels: fail rather than crash
    rept_hv* r = EquationToTable_ibn(node, num_samples < 1 ? 1 : num_samples, (unsigned char)samp_unc != 0,
                                     (unsigned char)add_to_existing != 0, g);
    (void)r;   // failures stay in the thread's error list
}

}  // namespace

JOVIRA_API void EquationToTable_bn(node_bn* node, int num_samples, bool_hv samp_unc, bool_hv add_to_existing) {
    APIFrameVoid_hv("EquationToTable_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        EquationToTableFrame(node, num_samples, samp_unc, add_to_existing, nullptr, false);
    });
}

JOVIRA_API void EquationToTable2_bn(node_bn* node, int num_samples, bool_hv samp_unc, bool_hv add_to_existing,
                                    randgen_hv* rand) {
    APIFrameVoid_hv("EquationToTable2_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        EquationToTableFrame(node, num_samples, samp_unc, add_to_existing, rand, true);
    });
}
