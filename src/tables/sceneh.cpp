// Questions asked of a scene about a list of variables.
#include "tables/sceneh.h"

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
