// Expression trees, function records and equation contexts: how every
// equation of the library is held.
//
// A tree is made of four kinds of node (a number, a named constant, a
// variable named by index, an application of a function to argument
// subtrees).  A function record describes a built-in function, operator,
// distribution or user function; an equation context names constants and
// functions and is searched before its parents.  There is one root context,
// `GlobalEqnContext_hv`, made at start-up; each net's context has the root as
// its parent.
//
// These are held with the net model because nets own a context and nodes own
// the trees of their link delays and persistence; reading, evaluating and
// compiling equations is the equation subsystem's.
#pragma once
#include <cstdint>

#include "foundation/vect.h"
#include "tables/value.h"
#include "tables/variable.h"

class UnitsMeasure_hv;
struct exprnn_hv;
class EqnConx_hv;
struct func_hv;
struct EqnConst_hv;

// The type of an expression as the parser infers it.
enum EqnTypeEN : int32_t {
    NONE_ETYPE = 0,      // no type; compatible with nothing
    BOOLEAN_ETYPE = 1,   // a truth value, 1 or 0
    STATE_ETYPE = 2,     // a state index of a discrete variable
    INTEGER_ETYPE = 3,   // a whole number
    REAL_ETYPE = 4,      // a real number
    NUMERIC_ETYPE = 5,   // integer or real, not yet decided
    ANY_ETYPE = 6        // unconstrained
};
// "none", "boolean", "state", "integer", "real", "numeric", "any" (set when
// the library is loaded, and again at start-up).
extern const char* Etype_Strs_hv[7];

// A named, typed slot: a formal argument, a result, or a tree's variable.
struct EqnVar_hv {
    char* name = nullptr;   // owned; may be null; FF FE first means UTF-16
    EqnTypeEN type = NONE_ETYPE;
};
// The default slot: no name, type real (after start-up).
extern EqnVar_hv RealVar;

// A growable vector of pointers or slots (pointer, count, capacity); growing
// past the int range throws the list-too-long report.
// The elements are plain records (pointers or slots) moved bit for bit.
template <class T>
struct EqnVec_hv {
    T* items = nullptr;
    int count = 0;
    int capacity = 0;
    EqnVec_hv() = default;
    ~EqnVec_hv() { delete[] items; }
    EqnVec_hv(const EqnVec_hv&) = delete;
    EqnVec_hv& operator=(const EqnVec_hv&) = delete;
    // Makes the capacity at least n (exactly n when it grows here).
    void reserve(int n) {
        if (n <= capacity) return;
        T* na = new T[(size_t)n];
        for (int i = 0; i < count; ++i) na[i] = items[i];
        delete[] items;
        items = na;
        capacity = n;
    }
    // Appends one item, growing by the library's rule (past the int range:
    // the list-too-long report).
    void add(const T& item) {
        if (count >= capacity) {
            T copy = item;   // item may live in the array being replaced
            reserve(VectGrownCapacity_hv(capacity, 1));
            items[count++] = copy;
            return;
        }
        items[count++] = item;
    }
    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
};

// Kinds of tree node.
enum : uint32_t { NUMBER_EXPRN = 0, CONST_EXPRN = 1, VAR_EXPRN = 2, FUNC_EXPRN = 3 };

// The abstract tree node.
struct exprn_hv {
    uint32_t kind;
    explicit exprn_hv(uint32_t k) : kind(k) {}
    virtual ~exprn_hv() = default;
    // Bytes used by this node and everything below it.
    virtual int64_t getMemUsedItself1() const = 0;
    bool isVar() const { return kind == VAR_EXPRN; }
    bool isFuncExpr() const { return kind == FUNC_EXPRN; }
    // The node as a number; it must be one.
    exprnn_hv* getNum();
    const exprnn_hv* getNum() const;
    // Structural equality (see the definition).
    bool equals(const exprn_hv* other) const;
    exprn_hv(const exprn_hv&) = delete;
    exprn_hv& operator=(const exprn_hv&) = delete;
};

// Default print digits of a number (5 significant digits).
constexpr int32_t DEFAULT_EQN_DIGITS = 0x7fff;
// Print digits of a number that prints in full (the fewest digits that
// read back as the same double).
constexpr int32_t FULL_EQN_DIGITS = 17;

// A number; with units `StateUnits` it is a state index, written "#k".
struct exprnn_hv : exprn_hv {
    double value = 0;
    int32_t digits = DEFAULT_EQN_DIGITS;
    UnitsMeasure_hv* units = nullptr;   // null or StateUnits; not freed with the node
    explicit exprnn_hv(double v = 0, int32_t d = DEFAULT_EQN_DIGITS, UnitsMeasure_hv* u = nullptr)
        : exprn_hv(NUMBER_EXPRN), value(v), digits(d), units(u) {}
    int64_t getMemUsedItself1() const override { return (int64_t)sizeof(*this); }
};

// A named constant of some context (not owned).
struct exprnc_hv : exprn_hv {
    EqnConst_hv* constant = nullptr;
    explicit exprnc_hv(EqnConst_hv* c) : exprn_hv(CONST_EXPRN), constant(c) {}
    int64_t getMemUsedItself1() const override { return (int64_t)sizeof(*this); }
};

// A variable, by index into the variable list that travels with the tree.
struct exprnv_hv : exprn_hv {
    int32_t index = 0;
    explicit exprnv_hv(int32_t i) : exprn_hv(VAR_EXPRN), index(i) {}
    int64_t getMemUsedItself1() const override { return (int64_t)sizeof(*this); }
};

// An application of a function (not owned) to owned argument subtrees.  A
// slot of a per-link array may hold UNDEF_PTR.
struct exprnf_hv : exprn_hv {
    func_hv* func = nullptr;
    EqnVec_hv<exprn_hv*> args;
    // An operator read in its call form (the conditional as if (c, a, b)):
    // printed in that form again, since the reader types the two forms
    // differently.  Trees that differ only in it compute alike and compare
    // equal.
    bool writtenAsCall = false;
    explicit exprnf_hv(func_hv* f) : exprn_hv(FUNC_EXPRN), func(f) {}
    ~exprnf_hv() override;
    int64_t getMemUsedItself1() const override;
};

// The routine of a built-in: a fixed-arity one takes the argument values
// and the result; a variable-arity one takes the argument count first.
// Bodies never throw; a domain error gives BadDbl_hv.
using EqnFixedBody_hv = void (*)(const double* args, double& result);
using EqnVarBody_hv = void (*)(int count, const double* args, double& result);

// A function record.
struct func_hv {
    char* name = nullptr;                 // owned
    EqnConx_hv* context = nullptr;        // not owned
    bool varArity = false;
    EqnVec_hv<EqnVar_hv> formals;         // names owned
    int32_t bodyIsTree = 1;
    char* symbol = nullptr;               // owned; null for plain functions
    char* symbol2 = nullptr;              // owned; ":" of the conditional
    EqnTypeEN bodyType = NONE_ETYPE;
    int32_t precedence = 0;
    bool leftAssoc = true;
    bool assoc = false;
    int32_t lazy = 0;
    union {
        void* any;
        EqnFixedBody_hv fixed;
        EqnVarBody_hv var;
        exprn_hv* tree;   // owned when bodyIsTree
    } body{nullptr};
    EqnFixedBody_hv cumulative = nullptr;   // fixed arity; null unless a distribution
    EqnVarBody_hv cumulativeVar = nullptr;  // variable arity; null unless a distribution
    // ln P(X <= x), or ln P(X > x) when `upper`, given x and the parameters
    // that follow it: for the distributions whose tails reach beyond the
    // double range.  Null for the others.
    double (*lnTail)(double x, const double* params, bool upper) = nullptr;
    // ln P(lo < X <= hi) straight from the parameters, for the distributions
    // whose tails fall so slowly that the difference of two tails would lose
    // digits; null for the others.
    double (*lnChance)(double lo, double hi, const double* params) = nullptr;
    // ln of the body's value (density or probability) at x, for the
    // distributions whose values fall below the double range; null for the
    // others.
    double (*lnDensity)(double x, const double* params) = nullptr;
    EqnVar_hv result;                       // its type is the result type

    // Takes over `name`.  count -1: variable arity (two formal entries);
    // count <= 0: none; else count entries, each a copy of RealVar.
    func_hv(char* name, int count, EqnConx_hv* context);
    // Deep copy; only of functions whose body is a tree.
    func_hv(const func_hv& other);
    func_hv& operator=(const func_hv&) = delete;
    ~func_hv();
    // The formal entry for argument i: entry min(i, count - 1).
    const EqnVar_hv& formal(int i) const;
};

// A named constant owned by a context.
struct EqnConst_hv {
    EqnConx_hv* context = nullptr;   // not owned
    Varbl_0_bn var;                  // a copy of the model, bearing the constant's name
    Valu2_bn value;
    bool ofNode = false;             // stands for a constant node of the context's net
    const char* getName() const { return var.getName(); }
};

// An equation context: constants, functions (both owned, in the order
// added) and parent contexts (not owned; searched last added first).
// `retired` holds constants taken out of the lookups (a constant node
// renamed or gone) that trees read earlier may still point at: they are
// owned until the context goes, and are found by no lookup.
class EqnConx_hv {
public:
    EqnVec_hv<EqnConst_hv*> constants;
    EqnVec_hv<EqnConst_hv*> retired;
    EqnVec_hv<func_hv*> functions;
    EqnVec_hv<EqnConx_hv*> parents;
    explicit EqnConx_hv(EqnConx_hv* parent);
    ~EqnConx_hv();
    EqnConx_hv(const EqnConx_hv&) = delete;
    EqnConx_hv& operator=(const EqnConx_hv&) = delete;
};
extern EqnConx_hv* GlobalEqnContext_hv;

// Lookups: the context's entries from the last added, then its parents from
// the last added, depth first.  count -1 accepts any arity.  A null context
// and a null or empty name or symbol find nothing.
func_hv* LookupFunc_hv(const char* name, int count, const EqnConx_hv* context);
func_hv* LookupOper_hv(const char* symbol, int count, const EqnConx_hv* context);
EqnConst_hv* LookupConst_hv(const char* name, const EqnConx_hv* context);
// Defines or updates a constant (mode 1: only when none is found; 2: always
// a new one here; 3: update when here, else shadow here; other: update
// wherever found).  Null in mode 1 when one exists.
EqnConst_hv* AddEqnConst_hv(EqnConx_hv* context, const char* name, double value, int mode, const Varbl_bn* model);

// Four shared number nodes: 0, 1, infinity and negative infinity (the last
// two get their values at start-up).  They belong to no tree.
extern exprnn_hv Numc_0, Numc_1, Numc_Inf, Numc_NegInf;

// Adds pi, deg, Infinity, true and false to the root context.
void InitBuiltinEqnConsts_hv();

// Whole trees.  A kind outside 0 to 3 is internal error 1000 (source
// "Equation").
exprn_hv* DupExprn_hv(const exprn_hv* tree);
exprn_hv** DupArrEqn(exprn_hv* const* array, int n);
bool EqualArrEqn(exprn_hv* const* a, exprn_hv* const* b, int n);
void DeleteArrEqn(exprn_hv** array, int n);
bool VarAppearsInEqn(int index, const exprn_hv* tree);

// Memory held by an expression; 0 for null.
int64_t ExprnMemUsed(const exprn_hv* e);

// Gives every number of the tree the digits that print it in full, so that
// an expression read from stored text (a net file, a delay set by a host)
// is written back with every digit it had.
void KeepNumbersExact(exprn_hv* tree);

// The value of a number node, or of a named real constant; false for
// anything else.
bool ExprnNumber(const exprn_hv* e, double* value);

// Per-link arrays (entries may be null or UNDEF_PTR, which stay): numbers
// equal to infinity, or to 0, are deleted and their entries set to null.
// A null array or n <= 0 does nothing.
void NullifyInfinityArrEqn(exprn_hv** arr, int n);
void NullifyZeroArrEqn(exprn_hv** arr, int n);
// As above; an array left with only null entries is then freed and the
// pointer set to null.  A null array is left alone.
void DeleteIfFullOfNullOrInfinity(exprn_hv*** arrv, int n);
void DeleteIfFullOfNullOrZero(exprn_hv*** arrv, int n);
