// Connects the model's inference hooks (model/inferhooks.h) to the services
// below: automatic updating and junction-tree removal live with validity and
// compiling, the kept joint table with joint probabilities, and the
// notice of a changed constant with the belief services; and the scene
// services.
#include "inference/infhooks.h"

#include "inference/beliefsvc.h"
#include "inference/junctree.h"

void RegisterInferenceHooks_hv() {
    InferHooks.checkAutoUpdating = &CheckAutoUpdating;
    InferHooks.deleteJuncTree = &DeleteJuncTree;
    InferHooks.deleteJointTable = &DeleteJointTable;
    InferHooks.compileNetCliq = &CompileNetCliq;
    InferHooks.constNodeChanged = &NotifyConstNodeChanged_bn;
    InferHooks.checkElimOrder = &CheckElimOrder;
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
