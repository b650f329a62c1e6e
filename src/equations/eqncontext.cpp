// The equation services the net model uses (see eqncontext.h).
#include "equations/eqncontext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "equations/nodeeqn.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "model/eqnhooks.h"

// Frees compiled equations and puts the equation services into a table of plain function pointers.
// The model calls through that table, so it can free and print equations without calling this code
// by name.
void DeleteProbFunc_hv(ProbFunc_hv* compiled) { delete compiled; }

void RegisterEquationModelHooks_hv() {
    EqnModelHooks.deleteProbBound = &DeleteProbBound_hv;
    EqnModelHooks.deleteProbFunc = &DeleteProbFunc_hv;
    EqnModelHooks.exprnToString = &ToNewString;
}
