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

int64_t ExprnMemUsed(const exprn_hv* e) {
    return e && (const void*)e != UNDEF_PTR ? e->getMemUsedItself1() : 0;
}

void DeleteProbFunc_hv(ProbFunc_hv* compiled) { delete compiled; }
