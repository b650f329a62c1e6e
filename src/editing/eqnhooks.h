// What node renames and copies ask of the equation subsystem, which
// registers itself at start-up; while a hook is null, equation texts are
// left as they are.
#pragma once

class rept_hv;
struct Bnode_bn;

struct EqnEditHooks_bn {
    // Before a node's name changes: rewrites the equations that name it
    // (its own and its children's), recording the old texts for undo.
    rept_hv* (*nameChange)(Bnode_bn& node, const char* newName) = nullptr;
    // After a copy is linked: rewrites the copy's equation for the copy's
    // name and the names of its parents.
    rept_hv* (*dupNode)(const Bnode_bn& source, Bnode_bn& copy) = nullptr;
};
extern EqnEditHooks_bn EqnEditHooks;
