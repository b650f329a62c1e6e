// Reading equation text into expression trees.
//
// The reader infers a type for every subexpression, resolves names
// (variables, states, constants, functions) against its declared variables
// and the equation contexts, checks arguments against the functions' formal
// types, and rewrites some of them so that comparisons of states and levels
// work (see the checks below).  Errors are made installed and not shown;
// inside the reader a serious report is thrown and caught again at the
// reader's entry points, which destroy the half-built tree.
#pragma once
#include <cstdint>

#include "model/exprn.h"

struct rept_hv;
class Parser_hv;
struct Bead;

// Most levels of parentheses, prefix operators, right-associative operands
// and calls that the reader goes into (its own recursion); past it the text
// is refused with error -5971, so that hostile text cannot exhaust the stack.
inline constexpr int MAX_EQN_NESTING = 256;
// Most levels of the tree read, counted as the tree stands once calls of
// an associative function are merged (a + b + c is one level above its
// operands) and hidden wrappers are added.  A chain of operators that do
// not associate (a - b - c ...) nests one level per operator without any
// nesting in the text, so it gets a limit of its own, within what the
// recursive walks of a tree (evaluating, printing, copying, freeing) take
// safely on a thread's stack; past it the text is refused with -5971.
inline constexpr int MAX_EQN_HEIGHT = 1024;

// Whether an operand of type `seen` may stand where `required` is asked
// for, given the common type of the operands read so far: the new common
// type, or NONE_ETYPE.
EqnTypeEN FormCompatibleEtype_hv(EqnTypeEN seen, EqnTypeEN required, EqnTypeEN context);

// The state of one parse.
class EqnReader_hv {
public:
    EqnVec_hv<char*> names;          // declared names (owned); index i is variable i
    int headerCount = 0;             // how many come from an equation's header
    Varbl_0_bn* vars = nullptr;      // owned variable records (new[])
    int numVars = 0;
    bool outputAllowed = true;       // whether the last declared name may appear in a body
    EqnConst_hv* remembered = nullptr;   // last discrete constant with state names read
    vect_hv<Bead>* beads = nullptr;  // not owned; spans of names read, when kept
    int depth = 0;                   // current nesting (see MAX_EQN_NESTING)

    EqnReader_hv() = default;
    ~EqnReader_hv();
    EqnReader_hv(const EqnReader_hv&) = delete;
    EqnReader_hv& operator=(const EqnReader_hv&) = delete;

    // Declares `n` variables as copies of `models` under `names` (one of
    // each per variable; a null model leaves that name without record).
    void setVars(const Varbl_0_bn* const* models, const char* const* varNames, int n);
    // Frees the declared names.
    void clearNames();
    // The record of the variable named by declared name i, or null (i = -1
    // gives null; another i outside the names is an internal error).
    const Varbl_0_bn* getEqnVarInfo(int i) const;

    // One expression (the out tree null when none stands there).
    rept_hv* parseExprn(Parser_hv& ps, EqnConx_hv* context, func_hv* enclosing, exprn_hv** out, int* type,
                        int* curvar, bool declare);
    // A deterministic equation x (a, b) = body, from the start of the text;
    // the variable records must be set, the output variable's last.
    rept_hv* parseFuncDefn(Parser_hv& ps, EqnConx_hv* context, func_hv** out);

    // ---- Used inside the reader; each throws its errors ----
    struct Operand {
        exprn_hv* tree = nullptr;
        EqnTypeEN type = ANY_ETYPE;
        int height = 0;
    };
    Operand readExprn(Parser_hv& ps, EqnConx_hv* cx, func_hv* enclosing, int& cv, bool declare);
    Operand readRemainingOperands(Parser_hv& ps, func_hv* oper, Operand first, EqnConx_hv* cx, int cv,
                                  bool declare);
    Operand readUnaryOperand(Parser_hv& ps, func_hv* oper, EqnConx_hv* cx, int& cv, bool declare);
    Operand readFuncExprn(Parser_hv& ps, const char* name, EqnConx_hv* cx, int& cv, bool declare);
    Operand readNoisyTable(Parser_hv& ps, func_hv* f, EqnConx_hv* cx, bool sum);
    func_hv* readFuncDefn(Parser_hv& ps, EqnConx_hv* cx);
    // Throws the report when the argument used as a boolean fails; a wrapper
    // may replace *slot.
    rept_hv* checkBoolArg(exprn_hv** slot, int cv, const func_hv* f);
    // The argument just added to a call of f, whose formal type is `formal`
    // in a context of type `context`: a variable or number where a truth
    // value goes is checked as one (a failure throws when the formal type
    // is boolean) and typed boolean when it passes.
    void settleBoolArg(exprn_hv** slot, Operand& arg, EqnTypeEN formal, EqnTypeEN context, int cv, const func_hv* f);
    bool checkEqualStates(exprnf_hv* app);
    bool checkShouldBeDiscretized(exprnf_hv* app);
    void enter();
    void leave() { --depth; }
};

// The argument checks that run on every application the reader builds
// (except prefix operators): levels compared with state indices are
// compared by state.
void Check_levels_funcs(exprnf_hv* app);

// Parses one expression from `text` (null reads as empty) with a fresh
// reader: the okay report (null) with the tree in *out, or a report of
// severity 5 or more and no tree.  A UTF-16 text is refused (-4136).  *end,
// when asked, receives the position where reading stopped; *curvar (may be
// null) the current variable.  With `declare`, a name that resolves to
// nothing becomes a new constant of the context of value BadDbl_hv.
rept_hv* ParseExprn(const char* text, EqnConx_hv* context, func_hv* enclosing, exprn_hv** out, int64_t* end,
                    int* type, int* curvar, bool declare);
// The same without enclosing operator or current variable; the text must
// hold nothing more than the expression and blanks, else -5972.
rept_hv* ParseExprn(const char* text, EqnConx_hv* context, exprn_hv** out, int* type, bool declare = false);
// The same on a tokenizer the caller owns.
rept_hv* ParseExprn(Parser_hv& ps, EqnConx_hv* context, func_hv* enclosing, exprn_hv** out, int* type,
                    int* curvar, bool declare);
// As the previous, with the tokenizer switched to the equation character
// classes for the call (and restored after, also on failure).
rept_hv* ReadExprn(Parser_hv& ps, EqnConx_hv* context, func_hv* enclosing, exprn_hv** out, int* type,
                   int* curvar, bool declare);
