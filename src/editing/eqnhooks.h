// What node renames and copies, and the setters of equation texts and link
// delays, ask of the equation subsystem, which registers itself at start-up;
// while a hook is null, equation texts are left as they are (and see each
// hook for what its caller does then).
#pragma once

struct rept_hv;
struct Bnode_bn;
struct exprn_hv;
class EqnConx_hv;

struct EqnEditHooks_bn {
    // Before a node's name changes: rewrites the equations that name it
    // (its own and its children's), recording the old texts for undo.
    rept_hv* (*nameChange)(Bnode_bn& node, const char* newName) = nullptr;
    // After a copy is linked: rewrites the copy's equation for the copy's
    // name and the names of its parents.
    rept_hv* (*dupNode)(const Bnode_bn& source, Bnode_bn& copy) = nullptr;
    // Parses a whole expression text in `context`: the parser's report, the
    // tree in *out and its type in *type.  While null, delay and persistence
    // texts parse to nothing and are refused as not numeric.
    rept_hv* (*parseExprn)(const char* text, EqnConx_hv* context, exprn_hv** out, int* type) = nullptr;
    // Evaluates an expression without variables in `context` into *result.
    // While null, such an expression has no value (undefined).
    rept_hv* (*evalNumEqn)(const exprn_hv* tree, const EqnConx_hv* context, const double* values,
                           double* result) = nullptr;
    // Checks a node's equation text against the node's inputs in `context`:
    // the parser's report.  While null, only its parentheses are checked.
    rept_hv* (*checkNodeEqn)(const Bnode_bn& node, const char* text, EqnConx_hv* context) = nullptr;
};
extern EqnEditHooks_bn EqnEditHooks;
