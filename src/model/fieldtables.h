// The numbered fields of nets and nodes as the text net format knows them:
// their names, and the field-status arrays the file reader and
// check-and-fix pass beside a net or node.
#pragma once
#include <cstdint>

inline constexpr int NUM_BNET_FIELDS_bn = 15;
inline constexpr int NUM_BNODE_FIELDS_bn = 40;

// Field names by number; numbers without a field of their own read
// "<NotDefn>" (nodes) or "<dummy>".
extern const char* const BNetFieldNames_bn[NUM_BNET_FIELDS_bn];
extern const char* const BNodeFieldNames_bn[NUM_BNODE_FIELDS_bn];

// Status arrays: 1 in every entry (no statement read), 3 in every entry
// (every field given).
extern const int32_t NoBnetFields_bn[NUM_BNET_FIELDS_bn];
extern const int32_t NoBnodeFields_bn[NUM_BNODE_FIELDS_bn];
extern const int32_t AllBnetFields_bn[NUM_BNET_FIELDS_bn];
extern const int32_t AllBnodeFields_bn[NUM_BNODE_FIELDS_bn];

// Reading status of each field of a net or node being read.
enum FieldStatusEN {
    FAILED_FIELD = 0, UNSET_FIELD = 1, DEFERRED_FIELD = 2, READ_FIELD = 3, IMPLIED_FIELD = 4, INHERITED = 5
};

// The name of a field, or "<NotDefn>" for a number out of range.
const char* BNetFieldName(int field);
const char* BNodeFieldName(int field);

struct Bnet_bn;
struct Bnode_bn;

// Whether two nets (nodes) hold the same value in one field; and the copy
// of one node field from `src` into `dst`.  The copies overwrite what `dst`
// held (they are meant for a node just made), except the name, which
// replaces the old one, the finding parts, which combine into the finding
// there (a conflicting part is left out), and the whole finding, which
// replaces it.  An entry for a number without a field of its own fails an
// internal check.
using EqualBnetField_fn = bool (*)(const Bnet_bn& a, const Bnet_bn& b);
using EqualBnodeField_fn = bool (*)(const Bnode_bn& a, const Bnode_bn& b);
using DupBnodeField_fn = void (*)(Bnode_bn& dst, const Bnode_bn& src);
extern const EqualBnetField_fn equal_bnetfield[NUM_BNET_FIELDS_bn];
extern const EqualBnodeField_fn equal_bnodefield[NUM_BNODE_FIELDS_bn];
extern const DupBnodeField_fn dup_bnodefield[NUM_BNODE_FIELDS_bn];
