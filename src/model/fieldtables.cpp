// Names and status arrays of the numbered net and node fields.
//
// Least form: the compare and copy tables by field number, which the net
// file writer and reader will use, are not built yet.
#include "model/fieldtables.h"

const char* const BNetFieldNames_bn[NUM_BNET_FIELDS_bn] = {
    "name",     "nodes", "numdimensions", "eqncontext", "AutoCompile", "autoupdate", "NodeSet", "ElimOrder",
    "title",    "comment", "author",      "whochanged", "whenchanged", "<dummy>",    "definenodes"};

const char* const BNodeFieldNames_bn[NUM_BNODE_FIELDS_bn] = {
    "name",        "discrete",  "measure",    "numstates", "states",     "statetitles", "StateComments",
    "levels",      "units",     "kind",       "chance",    "parents",    "inputs",      "functable",
    "probs",       "numcases",  "ExperBase",  "equation",  "EqnDirty",   "delays",      "persist",
    "position",    "title",     "comment",    "author",    "whochanged", "whenchanged", "evidence",
    "value",       "likelihood", "Finding",   "belief",    "<dummy>",    "children",    "<NotDefn>",
    "net",         "visual",    "definenodes", "isdefine", "fields"};

// Written out by a loop at load time would need a start-up hook; the four
// arrays are constants instead.
const int32_t NoBnetFields_bn[NUM_BNET_FIELDS_bn] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const int32_t AllBnetFields_bn[NUM_BNET_FIELDS_bn] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
const int32_t NoBnodeFields_bn[NUM_BNODE_FIELDS_bn] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const int32_t AllBnodeFields_bn[NUM_BNODE_FIELDS_bn] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                                        3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

const char* BNetFieldName(int field) {
    return field >= 0 && field < NUM_BNET_FIELDS_bn ? BNetFieldNames_bn[field] : "<NotDefn>";
}

const char* BNodeFieldName(int field) {
    return field >= 0 && field < NUM_BNODE_FIELDS_bn ? BNodeFieldNames_bn[field] : "<NotDefn>";
}
