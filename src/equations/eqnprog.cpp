// Expression trees compiled into straight-line code (see eqnprog.h).
#include "equations/eqnprog.h"

#include <algorithm>
#include <cmath>

#include "core/memory.h"
#include "equations/builtins.h"
#include "foundation/numparse.h"

namespace {

enum OpCode : uint8_t {
    OP_NUM,        // s[dst] = num
    OP_VAR,        // s[dst] = values[a]
    OP_SLOT,       // s[dst] = s[a]
    OP_CACHE,      // s[dst] = cache[a]
    OP_CONST,      // s[dst] = the constant's value
    OP_ZERO,       // s[dst .. dst + a) = 0
    OP_FIXED,      // s[dst] = fixed (s + dst)
    OP_VARARITY,   // s[dst] = var (a, s + dst)
    OP_RESULT,     // s[dst] = s[a], a user function's value
    OP_JUMP,       // to b
    OP_JZ,         // to b when s[a] is 0
    OP_JNZ,        // to b when s[a] is not 0
    OP_JIFFALSE,   // to b when s[a] selects the else branch
    OP_JEQ,        // to b when s[a] equals s[dst]
    OP_SELECT0,    // by s[dst] through the table at jumps[b], a arguments
    OP_SELECT1,
    OP_BAIL        // the bad value
};

// Most steps a compiled tree may have, and most user functions inside one
// another.
constexpr size_t MAX_OPS = 1u << 20;
// User functions are expanded in place, so one that calls itself would expand without end.
// compileApp gives up at this depth, and the whole tree is then left to the tree evaluator.
constexpr int MAX_DEPTH = 64;

// Both null and the UNDEF_PTR marker mean that there is no tree here; neither may be dereferenced.
bool IsTree(const exprn_hv* e) { return e && (const void*)e != UNDEF_PTR; }

// A constant's value as the tree evaluator gives it; false for one without
// a value.
bool ConstValue(const EqnConst_hv* c, double& x) {
    // A constant carries a state index and a real, and either may be unset: a negative state, or
    // UndefDbl_hv as the real. With both unset there is no value.
    const int s = c->value.state;
    const double r = c->value.real;
    const int n = c->var.numstates;
    if (s < 0) {
        if (r == UndefDbl_hv) return false;
        if (n != 2) {
            x = r;
            return true;
        }
    }
    // When the two states have boolean names, the state decides and the real is ignored: state 0
    // gives 0, or 1 when the names come in reversed order. Without such names the real is
    // preferred, if there is one.
    if (n == 2) {
        bool rev = false;
        if (s >= 0 && c->var.statenames && (const void*)c->var.statenames != UNDEF_PTR &&
            IsBoolStateNames_bn(c->var.statenames, &rev)) {
            x = rev ? 1 - s : s;
            return true;
        }
        if (s < 0) {
            x = r;
            return true;
        }
    }
    // Negative states have all returned above, so the state used as the fallback here is 0 or
    // more.
    x = r == UndefDbl_hv ? (double)s : r;
    return true;
}

}  // namespace

// A node's level is the highest among its variables, capped at innermost_: with x at level 0, y at
// level 2 and innermost_ 3, f(x, y) has level 2 and can be hoisted. A missing tree or a bad
// variable index counts as innermost_, which keeps it out of hoisting and leaves compileNode to
// reject it.
int EqnProgram_hv::level(const exprn_hv* e) const {
    if (!IsTree(e)) return innermost_;
    switch (e->kind) {
        case VAR_EXPRN: {
            const int i = static_cast<const exprnv_hv*>(e)->index;
            return i >= 0 && i < nvars_ ? std::min(levels_[i], innermost_) : innermost_;
        }
        case FUNC_EXPRN: {
            const exprnf_hv* app = static_cast<const exprnf_hv*>(e);
            int m = -1;
            for (int i = 0; i < app->args.count && m < innermost_; ++i) m = std::max(m, level(app->args[i]));
            return m;
        }
        default: return -1;
    }
}

// Returns an index rather than a reference, since later steps may move the vector's storage;
// compileApp uses it to fill in jump targets afterwards.
int EqnProgram_hv::emit(std::vector<Op>& ops, const Op& op) {
    ops.push_back(op);
    return (int)ops.size() - 1;
}

// Emits steps that leave the value of e in slot dst, with the slots above dst as scratch, so
// values below dst survive. argBase and argCount locate the arguments of the enclosing user
// function and are -1 outside one. A false result abandons the whole compilation, so steps already
// emitted need no undoing.
bool EqnProgram_hv::compileNode(std::vector<Op>& ops, const exprn_hv* e, int dst, int argBase, int argCount,
                                bool hoisting, int depth) {
    if (!IsTree(e) || ops.size() > MAX_OPS || dst > (int)MAX_OPS) return false;
    // The frame grows while compiling, so that run can index it without checks or allocation.
    if ((int)slots_.size() <= dst) slots_.resize((size_t)dst + 1, 0.0);
    // A subtree that changes less often than every evaluation is computed
    // apart and kept.
    if (hoisting && (e->kind == FUNC_EXPRN || e->kind == CONST_EXPRN)) {
        const int lv = level(e);
        if (lv < innermost_) {
            // The cache index taken here is still right after the recursive call, because hoisting
            // is off in there and no inner subtree adds a cache entry. The block computes into
            // slot 0, which is free because refresh runs between evaluations, not during one.
            Block blk{(int)hoistOps_.size(), 0, (int)cache_.size(), lv, 0};
            if (!compileNode(hoistOps_, e, 0, -1, -1, false, depth)) return false;
            blk.end = (int)hoistOps_.size();
            // Starting as bad makes an evaluation that reads this entry before the first refresh
            // fail, rather than use a value that was not computed.
            cache_.push_back(BadDbl_hv);
            blocks_.push_back(blk);
            maxHoistLevel_ = std::max(maxHoistLevel_, lv);
            emit(ops, Op(OP_CACHE, dst, blk.cache));
            return true;
        }
    }
    switch (e->kind) {
        case NUMBER_EXPRN: {
            const double v = e->getNum()->value;
            // A bad number becomes a step, not a compile failure: a lazy function may jump over
            // it, and the tree then still has a value.
            if (v == BadDbl_hv) {
                emit(ops, Op(OP_BAIL, dst));
            } else {
                Op op(OP_NUM, dst);
                op.num = v;
                emit(ops, op);
            }
            return true;
        }
        case CONST_EXPRN: {
            const EqnConst_hv* c = static_cast<const exprnc_hv*>(e)->constant;
            if (!c) return false;
            Op op(OP_CONST, dst);
            // The step keeps the pointer and reads the constant when it runs, so the constant must
            // outlive the program.
            op.constant = c;
            emit(ops, op);
            return true;
        }
        case VAR_EXPRN: {
            const int i = static_cast<const exprnv_hv*>(e)->index;
            if (argCount >= 0) {
                // Inside a user function: its arguments' slots.
                if (i < 0 || i >= argCount) return false;
                emit(ops, Op(OP_SLOT, dst, argBase + i));
            } else {
                if (i < 0 || i >= nvars_) return false;
                emit(ops, Op(OP_VAR, dst, i));
            }
            return true;
        }
        case FUNC_EXPRN:
            return compileApp(ops, static_cast<const exprnf_hv*>(e), dst, argBase, argCount, hoisting, depth);
        default: return false;
    }
}

bool EqnProgram_hv::compileApp(std::vector<Op>& ops, const exprnf_hv* app, int dst, int argBase, int argCount,
                               bool hoisting, int depth) {
    const func_hv* F = app->func;
    const int n = app->args.count;
    if (!F || (!F->varArity && n != F->formals.count) || !F->body.any) return false;
    if (F->bodyIsTree && depth >= MAX_DEPTH) return false;
    if ((int)slots_.size() <= dst + n) slots_.resize((size_t)(dst + n) + 1, 0.0);
    auto node = [&](int i, int at) { return compileNode(ops, app->args[i], at, argBase, argCount, hoisting, depth); };
    // A later argument of a lazy function is computed above the argument
    // slots and moved down, so that the ones it skips stay 0.
    const int tmp = dst + n;
    auto lazyArg = [&](int i) {
        if (!node(i, tmp)) return false;
        emit(ops, Op(OP_SLOT, dst + i, tmp));
        return true;
    };
    std::vector<int> toCall;   // jumps to the call, set once it is placed
    const int lazy = n > 0 ? F->lazy : 0;
    switch (lazy) {
        case LAZY_AND:
        case LAZY_OR:
        case LAZY_MEMBER: {
            if (!node(0, dst)) return false;
            // Zeroing has to follow the first argument, whose own steps may have used these slots
            // as scratch.
            emit(ops, Op(OP_ZERO, dst + 1, n - 1));
            // The first argument alone can settle these two: and(0, x, y) jumps to the call with
            // slots 0, 0, 0. For member there is nothing to compare yet.
            if (lazy != LAZY_MEMBER && n > 1) toCall.push_back(emit(ops, Op(lazy == LAZY_AND ? OP_JZ : OP_JNZ, dst, dst)));
            for (int i = 1; i < n; ++i) {
                if (!lazyArg(i)) return false;
                // The last argument needs no jump, as the call comes next anyway. OP_JEQ compares
                // with the first argument: member(2, 1, 2, 3) jumps once the second 2 is computed
                // and leaves the slot of the 3 at 0.
                if (i + 1 < n) {
                    const uint8_t c = lazy == LAZY_AND ? OP_JZ : lazy == LAZY_OR ? OP_JNZ : OP_JEQ;
                    toCall.push_back(emit(ops, Op(c, dst, dst + i)));
                }
            }
            break;
        }
        case LAZY_IF: {
            if (!node(0, dst)) return false;
            emit(ops, Op(OP_ZERO, dst + 1, n - 1));
            if (n > 1) {
                // The target is not known yet. It becomes the first step of the else argument, or
                // the call itself when there are only two arguments, whose second slot then stays
                // 0.
                const int branch = emit(ops, Op(OP_JIFFALSE, dst, dst));
                if (!lazyArg(1)) return false;
                toCall.push_back(emit(ops, Op(OP_JUMP, dst)));
                if (n > 2) {
                    ops[(size_t)branch].b = (int)ops.size();
                    if (!lazyArg(2)) return false;
                } else {
                    toCall.push_back(branch);
                }
            }
            break;
        }
        case LAZY_SELECT0:
        case LAZY_SELECT1: {
            if (!node(0, dst)) return false;
            emit(ops, Op(OP_ZERO, dst + 1, n - 1));
            // An index is kept, not a pointer, because a select nested in an argument grows jumps_
            // too. Entry 0 leads straight to the call, for a selector that picks nothing; entry i
            // leads to argument i.
            const int table = (int)jumps_.size();
            jumps_.resize(jumps_.size() + (size_t)n, 0);
            emit(ops, Op(lazy == LAZY_SELECT0 ? OP_SELECT0 : OP_SELECT1, dst, n, table));
            for (int i = 1; i < n; ++i) {
                jumps_[(size_t)(table + i)] = (int)ops.size();
                if (!lazyArg(i)) return false;
                toCall.push_back(emit(ops, Op(OP_JUMP, dst)));
            }
            jumps_[(size_t)table] = (int)ops.size();
            break;
        }
        default:
            // The order from left to right matters: argument i uses the slots above dst + i as
            // scratch, which may overwrite those of later arguments but not of earlier ones.
            for (int i = 0; i < n; ++i)
                if (!node(i, dst + i)) return false;
            break;
    }
    // This has to stand after the last argument and before the call is emitted, so that the size
    // is the index of the call's first step.
    for (int at : toCall) ops[(size_t)at].b = (int)ops.size();
    // The body computes at tmp, above its arguments, which it may read more than once. Hoisting is
    // off for it, since level would take the indices of its formals for the tree's own variables.
    if (F->bodyIsTree) {
        // A user function: its body in place, over its argument slots.
        if (!compileNode(ops, F->body.tree, tmp, dst, n, false, depth + 1)) return false;
        emit(ops, Op(OP_RESULT, dst, tmp));
    } else if (F->varArity) {
        Op op(OP_VARARITY, dst, n);
        op.var = F->body.var;
        emit(ops, op);
    } else {
        Op op(OP_FIXED, dst);
        op.fixed = F->body.fixed;
        emit(ops, op);
    }
    return true;
}

// The levels array is read only during this call and need not outlive it. With null levels the
// tree counts as having no variables, so compiling one that uses a variable fails.
bool EqnProgram_hv::compile(const exprn_hv* tree, const int* levels, int nvars, int innermost) {
    ops_.clear();
    hoistOps_.clear();
    jumps_.clear();
    blocks_.clear();
    slots_.clear();
    cache_.clear();
    maxHoistLevel_ = -2;
    levels_ = levels;
    nvars_ = levels ? nvars : 0;
    innermost_ = innermost;
    usable_ = compileNode(ops_, tree, 0, -1, -1, true, 0);
    levels_ = nullptr;
    if (!usable_) {
        ops_.clear();
        hoistOps_.clear();
        blocks_.clear();
    }
    return usable_;
}

// The steps work in slots_, a member, so one program must not be run by two threads at once. Jump
// targets are absolute indices into ops, which lets the same loop serve the main code and a block
// inside hoistOps_. Steps that are jumped over cannot make the run fail.
bool EqnProgram_hv::run(const std::vector<Op>& ops, int begin, int end, const double* values) {
    double* s = slots_.data();
    const Op* code = ops.data();
    for (int pc = begin; pc < end;) {
        // pc moves on before the step is carried out, so a jump simply overwrites it.
        const Op& o = code[pc++];
        switch ((OpCode)o.code) {
            case OP_NUM: s[o.dst] = o.num; break;
            case OP_VAR: {
                const double x = values[o.a];
                if (x == BadDbl_hv) return false;
                s[o.dst] = x;
                break;
            }
            case OP_SLOT: {
                const double x = s[o.a];
                if (x == BadDbl_hv) return false;
                s[o.dst] = x;
                break;
            }
            case OP_CACHE: {
                const double x = cache_[(size_t)o.a];
                if (x == BadDbl_hv) return false;
                s[o.dst] = x;
                break;
            }
            case OP_CONST: {
                double x = BadDbl_hv;
                if (!ConstValue(o.constant, x) || x == BadDbl_hv) return false;
                s[o.dst] = x;
                break;
            }
            case OP_ZERO:
                for (int i = 0; i < o.a; ++i) s[o.dst + i] = 0;
                break;
            case OP_FIXED: {
                // Starting r as bad makes a body that sets nothing count as failed. The result
                // then overwrites the first argument, which is no longer needed.
                double r = BadDbl_hv;
                o.fixed(s + o.dst, r);
                if (!std::isfinite(r) || r == BadDbl_hv) return false;
                s[o.dst] = r;
                break;
            }
            case OP_VARARITY: {
                double r = BadDbl_hv;
                o.var(o.a, s + o.dst, r);
                if (!std::isfinite(r) || r == BadDbl_hv) return false;
                s[o.dst] = r;
                break;
            }
            case OP_RESULT: {
                const double r = s[o.a];
                if (!std::isfinite(r) || r == BadDbl_hv) return false;
                s[o.dst] = r;
                break;
            }
            case OP_JUMP: pc = o.b; break;
            case OP_JZ:
                if (s[o.a] == 0) pc = o.b;
                break;
            case OP_JNZ:
                if (s[o.a] != 0) pc = o.b;
                break;
            case OP_JIFFALSE: {
                const double x = s[o.a];
                // Only a value equal to 0 takes the else branch; NaN goes on to the second
                // argument.
                if (!(x != 0 || std::isnan(x))) pc = o.b;
                break;
            }
            case OP_JEQ:
                if (s[o.a] == s[o.dst]) pc = o.b;
                break;
            case OP_SELECT0:
            case OP_SELECT1: {
                const double x = s[o.dst];
                const int n = o.a;
                const int* table = jumps_.data() + o.b;
                const double low = o.code == OP_SELECT0 ? 0 : 1;
                // The negated test sends NaN to entry 0 as well, and the range check keeps the
                // conversion to int in range. For select0 with n = 3, x = 1.7 truncates to 1 and k
                // is 2, the last argument; x = 2 gives k = 3, past the table, so entry 0 is used.
                if (x < low || !(x < n)) {
                    pc = table[0];
                } else {
                    const int k = (int)std::trunc(x) + (o.code == OP_SELECT0 ? 1 : 0);
                    pc = k < n ? table[k] : table[0];
                }
                break;
            }
            case OP_BAIL: return false;
        }
    }
    return true;
}

// A block that fails stores the bad value, which spoils just the evaluations that read it. Blocks
// of level -1, such as hoisted constants, are computed again only for from <= -1, so a changed
// constant needs such a call.
void EqnProgram_hv::refresh(int from, const double* values) {
    if (!usable_ || from > maxHoistLevel_) return;
    for (const Block& b : blocks_)
        if (b.level >= from || from <= -1)
            cache_[(size_t)b.cache] = run(hoistOps_, b.begin, b.end, values) ? slots_[(size_t)b.slot] : BadDbl_hv;
}

// compile places the tree's value in slot 0. On failure out is left untouched.
bool EqnProgram_hv::evaluate(const double* values, double& out) {
    if (!usable_ || !run(ops_, 0, (int)ops_.size(), values)) return false;
    out = slots_[0];
    return true;
}
