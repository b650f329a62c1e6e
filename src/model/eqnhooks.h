// What the net model asks of the equation subsystem for the equation data
// its nets and nodes hold: freeing a node's compiled equation and sampling
// bounds, and printing an expression for the host.  The equation subsystem
// registers itself at start-up; while a hook is null nothing of the kind
// can exist, so freeing does nothing and printing gives no text.
#pragma once

struct exprn_hv;
class EqnConx_hv;
struct ProbBound;
struct ProbFunc_hv;

struct EqnModelHooks_bn {
    // Frees the sampling bounds cached for a node's equation (null: nothing).
    void (*deleteProbBound)(ProbBound* bound) = nullptr;
    // Frees the compiled equation of a relation (null: nothing).
    void (*deleteProbFunc)(ProbFunc_hv* compiled) = nullptr;
    // The expression printed into a new string (delete[]), read in
    // `context`; an empty string for null.
    char* (*exprnToString)(const exprn_hv* e, const EqnConx_hv* context) = nullptr;
};
extern EqnModelHooks_bn EqnModelHooks;
