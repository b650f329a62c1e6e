// Connects the model's inference hooks (model/inferhooks.h) to the services
// below: automatic updating and junction-tree removal live with validity and
// compiling, the kept joint table with joint probabilities, and the
// notice of a changed constant with the belief services.
#include "inference/infhooks.h"

#include "inference/beliefsvc.h"
#include "inference/junctree.h"

rept_hv* FillPolicies(Bnet_bn* net);   // decisions.cpp

void RegisterInferenceHooks_hv() {
    InferHooks.checkAutoUpdating = &CheckAutoUpdating;
    InferHooks.deleteJuncTree = &DeleteJuncTree;
    InferHooks.deleteJointTable = &DeleteJointTable;
    InferHooks.compileNetCliq = &CompileNetCliq;
    InferHooks.constNodeChanged = &NotifyConstNodeChanged_bn;
    InferHooks.checkElimOrder = &CheckElimOrder;
    InferHooks.fillPolicies = &FillPolicies;
}
