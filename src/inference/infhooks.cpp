// Least form of the inference services the net model calls, until the
// inference subsystem lands: no junction tree is ever built, so there is
// nothing to update.
#include "inference/infhooks.h"

#include "core/errors.h"
#include "model/bnet.h"

rept_hv* CheckAutoUpdating(Bnet_bn* /*net*/, bool3 /*ask*/) {
    return NoReq_rept_hv;
}

void DeleteBnetCache(Bnet_bn* net) {
    delete net->beliefCache;
    net->beliefCache = nullptr;
}

void DeleteJuncTree(Bnet_bn* net) {
    net->junctree.clear();
    net->junc_step = 0;
}

bool HasInfoOn(const SceneH& scene, const vect_hv<Varbl_bn*>& vars) {
    if (scene.getNum() == 0) return false;
    for (const Varbl_bn* var : vars)
        if (scene.retrieve(var, -1) >= 0) return true;
    return false;
}

void GetUnsetVars(vect_hv<Varbl_bn*>& out, const vect_hv<Varbl_bn*>& vars, const SceneH& scene) {
    out.clear();
    const bool empty = scene.getNum() == 0;
    for (Varbl_bn* var : vars)
        if (empty || scene.retrieveIndex(var) < 0) out.add(var);
}
