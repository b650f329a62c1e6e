// Printing a node's tables as text: the parenthesised form of the net file,
// with a header of column names and a comment after each row that names the
// row's parent states.
#pragma once

class FileStr;
class BndList_bn;
struct Bnode_bn;

// Element types of a table array.
enum TableElemEN { TABLE_INT16 = 9, TABLE_INT32 = 10, TABLE_FLOAT = 12, TABLE_DOUBLE = 13 };

// Appends the table `data` (of `type`) over the parents `list` of `node`:
// with `own`, each row is a vector over the node's states, otherwise one
// value.  `digits` sets the precision of numbers and the column width.
// `comments` writes the header line and the row comments; `compact` joins
// values with "," and drops the leading 0 of a decimal fraction.  The file
// form is the one the net reader reads back.  `linkNames` (may be null)
// names the parent columns where it has an entry.
void PrintMultiDimn(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                    const BndList_bn& list, char* const* linkNames, int digits, bool comments, bool compact);
// The same over the node's parents, its link names naming the columns.
void PrintMultiDimnPreds(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node, int digits,
                         bool comments, bool compact);
