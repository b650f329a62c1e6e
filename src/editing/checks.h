// Consistency checks of nets and nodes, the shared value checkers, and the
// model nodes used for new nodes.
#pragma once

class rept_hv;
struct Bnet_bn;
struct Bnode_bn;

// The context of the value checks of one object.
struct Checker {
    bool fix = false;             // replace a bad value by the default
    const char* kind = "";        // the kind of object, as shown in messages ("node")
    const char* name = "";        // the object's name, as shown in messages
};

// Checks a net's (or node's) consistency without repairing or showing
// anything; null (the okay report) or the first report raised.
rept_hv* CheckBnet(const Bnet_bn* net, int display);
rept_hv* CheckBnode(const Bnode_bn* node, int display);

// Checks an enumeration stored in `nbytes` (1 unsigned, 2 signed, 4 int)
// against min to count - 1; null when valid, else error `number` naming the
// field, the kind and the object.  With the checker's fix flag the default is
// stored and the report marked patched.  A report the user halted is thrown.
rept_hv* CheckEnum_hv(void* value, int nbytes, int min, int count, int dflt, int number,
                      const char* fieldname, const Checker& checker);

// Start-up hook: makes (true) or destroys (false) the model nodes "NewNode"
// and "CasesNodeModel".
void InitBNOps2_hv(bool start);
extern Bnode_bn* NewNodeModel_bn;
extern Bnode_bn* CasesNodeModel_bn;
