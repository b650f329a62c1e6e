// Adding a node to a net and emptying node relations, which the net model
// does itself, and the node-set transfer and checking modes its declarations
// use (copying nodes is in editing/copynodes.h).
#pragma once

struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;
class BndList_bn;

enum NodesetXferEN { NODESET_XFER_NONE = 1, NODESET_XFER_EXISTING = 2, NODESET_XFER_NEW = 3, NODESET_XFER_ALL = 4 };

// Adds a node to a net (no undo record yet); null on success.
rept_hv* AddNodeOnly(Bnode_bn* node, Bnet_bn* net);
// Empties the relations of the listed nodes.
void ClearNodeRelns(const BndList_bn& nodes);

// How far a setter validates its argument: 0 not at all; 1 a refusal is
// the shared failure report without a message; any other value (the
// exported functions pass 3) a refusal is an error report with a message.
enum CheckEN { NO_CHECK = 0, QUICK_CHECK = 1, REGULAR_CHECK = 3 };
