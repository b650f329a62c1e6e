// The built-in functions and distributions (see builtins.h).
//
// Least form until the built-ins land: the root context gets no functions
// and no distributions.
#include "equations/builtins.h"

void InitBuiltinEqnFuncs_hv() {}

void InitProbFuncs_hv() {}
