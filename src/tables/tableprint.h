// Printing a node's tables as text (the HTML form is testing/tablehtml.h).
//
// The text printer has two forms: the file form, the parenthesised syntax
// that the net reader reads back (with a header of column names and a
// comment after each row naming the row's parent states), and the human
// form of reports (aligned columns, state labels, a blank for an undefined
// entry and "x" for an impossible one).
#pragma once

class FileStr;
class BndList_bn;
struct Bnode_bn;

// The text of the finite float `f` with `digits` significant digits (noise
// removed) when it reads back as the same float, else with as many more
// digits as that takes (nine always do), so that a net written and read
// again holds the same numbers, bit for bit.  Returns `buf`.
char* ExactFloatText(char* buf, int size, float f, int digits);

// Element types of a table array.
enum TableElemEN { TABLE_INT16 = 9, TABLE_INT32 = 10, TABLE_FLOAT = 12, TABLE_DOUBLE = 13 };

// Appends the table `data` (of `type`) over the nodes `list` of `node`, the
// last node varying fastest: with `own`, each row is a vector over the
// node's states, otherwise one value.  `digits` sets the precision of
// numbers and the column width.  `comments` writes the header line and the
// row comments; `fileForm` chooses the file form over the human form;
// `tabs` separates columns by tabs; `compact` joins values with "," and
// drops the leading 0 of a decimal fraction.  `linkNames` (may be null)
// names the list's columns where it has an entry.
void PrintMultiDimn(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                    const BndList_bn& list, char* const* linkNames, int digits, bool comments, bool fileForm,
                    bool tabs, bool compact);
// The file form without tabs.
void PrintMultiDimn(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                    const BndList_bn& list, char* const* linkNames, int digits, bool comments, bool compact);
// The same over the node's parents, its link names naming the columns.
void PrintMultiDimnPreds(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node, int digits,
                         bool comments, bool fileForm, bool tabs, bool compact);
// The table over a node list; when the list ends with the node itself, that
// entry is dropped and `own` tells whether the node's states form the
// innermost dimension, else the whole list is used with no own dimension.
void PrintMultiDimnNodes(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                         const BndList_bn& list, int digits, bool comments, bool fileForm, bool tabs,
                         bool compact);
