// Expression trees compiled into straight-line code, for evaluating one
// equation over many sets of input values (every cell of a table).
//
// The tree is flattened once into a list of steps over a frame of double
// slots: numbers and variables are loaded into slots, each function's
// arguments lie in consecutive slots and its native body is called on
// them, and the lazy built-ins (and, or, if, select, member) jump over the
// arguments they do not compute, leaving them 0 as the tree evaluator
// does.  User functions are expanded in place.  Nothing is allocated while
// evaluating.
//
// Subtrees whose variables all change less often than the innermost ones
// are computed apart (hoisted) and kept: each variable has a level (the
// position of the input that sets it in the caller's walk; -1 for none),
// and a subtree of level L is computed again only when an input of level L
// or less changes (see refresh).
//
// The code gives exactly the tree evaluator's value, or reports that it
// met the bad value (an argument, a constant without a value, or a function
// whose value is not finite): the caller then computes that evaluation with
// eval_num_eqn, which makes the same error reports it always did.  Since
// every built-in is a pure function, computing again gives the same value.
#pragma once

#include <cstdint>
#include <vector>

#include "model/exprn.h"

class EqnProgram_hv {
public:
    // Compiles `tree` over `nvars` variables, variable v having level
    // levels[v]; subtrees whose level is below `innermost` are hoisted.
    // False (and usable() false) when the tree has a shape the code does not
    // cover (a variable index outside the list, a function whose arity or
    // body is missing, user functions nested too deep, a tree too large):
    // the caller then evaluates the tree itself.
    bool compile(const exprn_hv* tree, const int* levels, int nvars, int innermost);
    bool usable() const { return usable_; }
    // Computes again the hoisted subtrees of level `from` or more (all of
    // them for from <= -1), for the variable values given.  Call after an
    // input of level `from` changes, before evaluate().
    void refresh(int from, const double* values);
    // The tree's value at `values` (whose hoisted parts match the last
    // refresh): true with *out set, or false when the bad value arose.
    bool evaluate(const double* values, double& out);
    // How many subtrees are hoisted.
    int hoisted() const { return (int)blocks_.size(); }

private:
    // One step: an operation code (see eqnprog.cpp), the slot it writes or
    // reads first, two operands, and a number, native body or constant.
    struct Op {
        uint8_t code = 0;
        int32_t dst = 0;
        int32_t a = 0;
        int32_t b = 0;
        union {
            double num;
            EqnFixedBody_hv fixed;
            EqnVarBody_hv var;
            const EqnConst_hv* constant;
        };
        Op() : num(0) {}
        Op(uint8_t c, int d, int aa = 0, int bb = 0) : code(c), dst(d), a(aa), b(bb), num(0) {}
    };
    struct Block {
        int begin, end;   // steps in hoistOps_
        int cache;        // where the value is kept
        int level;
        int slot;         // where the steps leave the value
    };
    int level(const exprn_hv* e) const;
    int emit(std::vector<Op>& ops, const Op& op);
    bool compileNode(std::vector<Op>& ops, const exprn_hv* e, int dst, int argBase, int argCount, bool hoisting,
                     int depth);
    bool compileApp(std::vector<Op>& ops, const exprnf_hv* app, int dst, int argBase, int argCount, bool hoisting,
                    int depth);
    bool run(const std::vector<Op>& ops, int begin, int end, const double* values);

    std::vector<Op> ops_;        // the main code
    std::vector<Op> hoistOps_;   // the hoisted subtrees' code
    std::vector<int> jumps_;     // jump tables of select0 and select1
    std::vector<Block> blocks_;
    std::vector<double> slots_;
    std::vector<double> cache_;
    const int* levels_ = nullptr;
    int nvars_ = 0;
    int innermost_ = 0;
    int maxHoistLevel_ = -2;
    [[maybe_unused]] int resultSlot_ = 0;
    bool usable_ = false;
};
