// Small text services beside the net reader and writer: one state of a
// variable from a word, and node titles cut to a printable line.
#pragma once

class Varbl_bn;
struct Bnode_bn;

// The state that `text` names: '#' and an index, a state name, "?" or
// "@undef" (-3), "x" or "@imposs" (-4), "*" or "@any" (-5), or a number
// read as an index or as a value mapped by the levels, as `indexMode`
// says: 1 indexes, 0 values, -1 undecided (settled by the first number
// that fits one way only).  -6 when nothing fits.
int ParseVarState(const Varbl_bn& var, const char* text, int& indexMode);

// A printable one-line title of at most `length` characters (buf holds
// length + 1): the title, or the name when there is none; characters
// outside 32..126 become blanks; a cut title ends in "...".
char* SafeNodeTitle(const Bnode_bn& node, char* buf, int length);
