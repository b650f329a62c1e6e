// The equations' start-up and close hook.
#include "equations/functions.h"

#include "equations/builtins.h"
#include "model/exprn.h"
#include "foundation/numparse.h"

void InitEquation_hv(bool start) {
    if (!start) {
        delete GlobalEqnContext_hv;
        GlobalEqnContext_hv = nullptr;
        return;
    }
    static const char* const names[7] = {"none", "boolean", "state", "integer", "real", "numeric", "any"};
    for (int i = 0; i < 7; ++i) Etype_Strs_hv[i] = names[i];
    Numc_Inf.value = InfinityDbl_hv;
    Numc_NegInf.value = NegInfinityDbl_hv;
    RealVar.name = nullptr;
    RealVar.type = REAL_ETYPE;
    // A second start without a close keeps the root: nets' contexts may
    // point to it.
    if (GlobalEqnContext_hv) return;
    GlobalEqnContext_hv = new EqnConx_hv(nullptr);
    InitBuiltinEqnFuncs_hv();
    InitBuiltinEqnConsts_hv();
    InitProbFuncs_hv();
}
