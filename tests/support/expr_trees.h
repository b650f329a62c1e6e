// Small builders of equation trees for the tests that make trees by hand:
// a number, a variable by index, and a call with its arguments (the call
// owns them).
#pragma once
#include <cstdint>
#include <initializer_list>

#include "model/exprn.h"

namespace ExprTrees {

inline exprn_hv* Num(double x, int32_t digits = DEFAULT_EQN_DIGITS) { return new exprnn_hv(x, digits); }
inline exprn_hv* Var(int i) { return new exprnv_hv(i); }
inline exprn_hv* App(func_hv* f, std::initializer_list<exprn_hv*> args) {
    exprnf_hv* a = new exprnf_hv(f);
    for (exprn_hv* x : args) a->args.add(x);
    return a;
}

}  // namespace ExprTrees
