// Replacing a node's whole set of user fields at once.
#pragma once

struct rept_hv;
class UserFields;
struct Bnode_bn;

// The node takes over the storage of `fields` (left empty) as its user
// fields; the old set goes to an undo record when the net records undo, and
// is released otherwise.  A documentation-level change.
rept_hv* SetNodeUserFields(Bnode_bn& node, UserFields& fields);
