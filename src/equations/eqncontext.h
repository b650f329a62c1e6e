// The equation services the net model uses: equation contexts and the
// holder of a parsed expression.
//
// Least form until the equations subsystem lands: an expression holds its
// text, and nothing is compiled.
#pragma once

// An expression; the equation subsystem replaces the text by a tree.
struct exprn_hv {
    char* text = nullptr;     // owned
    explicit exprn_hv(const char* t);
    ~exprn_hv();
    exprn_hv(const exprn_hv&) = delete;
    exprn_hv& operator=(const exprn_hv&) = delete;
};

// A context of named values, chained to its parent.
class EqnConx_hv {
public:
    EqnConx_hv* parent = nullptr;
    explicit EqnConx_hv(EqnConx_hv* p) : parent(p) {}
};
extern EqnConx_hv* GlobalEqnContext_hv;

// Sampling bounds cached for a node's equation.
struct ProbBound;
void DeleteProbBound_hv(ProbBound* bound);
// The compiled equation of a node.
struct ProbFunc_hv;

exprn_hv* DupExprn_hv(const exprn_hv* e);
void DeleteArrEqn(exprn_hv** arr, int n);
bool EqualArrEqn(exprn_hv* const* a, exprn_hv* const* b, int n);
// The expression printed into a new string (delete[]).
char* ToNewString(const exprn_hv* e, const EqnConx_hv* context);
// Memory held by an expression.
int ExprnMemUsed(const exprn_hv* e);
