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

// The name of a field, or "<NotDefn>" for a number out of range.
const char* BNetFieldName(int field);
const char* BNodeFieldName(int field);
