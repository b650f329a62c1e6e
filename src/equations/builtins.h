// The built-in functions and operators of the equation language and its
// probability distributions, added to the root context at start-up.
#pragma once

// Adds every built-in function and operator to GlobalEqnContext_hv.
void InitBuiltinEqnFuncs_hv();
// Adds every probability distribution to GlobalEqnContext_hv.
void InitProbFuncs_hv();
