// The equation services the net model uses (see eqncontext.h).
#include "equations/eqncontext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/utils.h"

void DeleteProbBound_hv(ProbBound* bound) {
    // No bounds are made until equations are compiled.
    (void)bound;
}

namespace {

// A number with its print digits: full digits give the shortest text that
// reads back as the same double, others that many significant digits (the
// default mark 5).
void PrintNum(std::string& out, const exprnn_hv& n) {
    if (n.units == StateUnits) out += '#';
    const double x = n.value;
    if (x >= InfinityDbl_hv || x <= NegInfinityDbl_hv) {
        out += x > 0 ? "INFINITY" : "-INFINITY";
    } else if (std::isnan(x)) {
        out += "NaN";
    } else {
        char buf[64];
        if (n.digits >= FULL_EQN_DIGITS && n.digits != DEFAULT_EQN_DIGITS) {
            auto r = std::to_chars(buf, buf + sizeof buf - 1, x);
            *r.ptr = 0;
        } else {
            // More than 17 significant digits tell nothing more of a double.
            int d = n.digits == DEFAULT_EQN_DIGITS || n.digits <= 0 ? 5 : n.digits;
            if (d > FULL_EQN_DIGITS) d = FULL_EQN_DIGITS;
            std::snprintf(buf, sizeof buf, "%.*g", d, x);
        }
        out += buf;
    }
    if (n.units && n.units != StateUnits) out += UnitsMeasure_hv::toStringSpace(n.units);
}

}  // namespace

char* ToNewString(const exprn_hv* e, const EqnConx_hv*) {
    std::string out;
    if (e && (const void*)e != UNDEF_PTR) {
        if (e->kind == NUMBER_EXPRN) PrintNum(out, *e->getNum());
        else if (e->kind == CONST_EXPRN && static_cast<const exprnc_hv*>(e)->constant)
            out += static_cast<const exprnc_hv*>(e)->constant->getName();
        else out += '?';
    }
    return NewStrCopy_hv(out.c_str());
}

int64_t ExprnMemUsed(const exprn_hv* e) {
    return e && (const void*)e != UNDEF_PTR ? e->getMemUsedItself1() : 0;
}
