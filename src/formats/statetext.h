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

class BndList_bn;
struct rept_hv;
class strin_hv;
template <class T> class vec_hv;

// Fills `states` (cleared first) with up to `size` states of `var` read from
// pasted text: entries separated by blanks and/or one comma, each read as
// ParseVarState reads it.  A text shorter than `size` is repeated (unless
// `noRepeat`), after asking when `size` is no multiple of it.  Returns the
// okay report, Abort_rept_hv when the user declined a question, or an
// installed error report (-2172 empty text, -2173 an unreadable entry,
// -5817 a size above 100,000,000).
rept_hv* ReadVectorStates(vec_hv<int>& states, const char* text, int size, bool noRepeat, const Varbl_bn& var);

// Reads one state for each node of `list` from `text` (names, '#' and an
// index, the special words, "*" for every state).  The states go into
// `buffer` when `room` holds them, else into a new[] array; null after an
// installed error report (-2550 to -2555).  `node`, when given, is the node
// whose parents `list` holds (it words the count messages).  A UTF-16 text
// is refused by throwing -4136.
int* StringToStates(const char* text, const BndList_bn& list, const Bnode_bn* node, int* buffer, int room);
// The same for `count` states of `node`.
int* StringToStates2(const char* text, int count, const Bnode_bn& node, int* buffer, int room);

// Appends the node's label by `labeling` (LabelingEN): with a title that is
// not UTF-16, 1 the name, 3 name ": " title, 0 and 2 the title, 4 title
// " (" name ")", the title's white space turned into blanks; without one,
// the name.  Another labeling writes nothing.
void PrintNodeLabelHuman(const Bnode_bn& node, strin_hv& text, int labeling);
// The labels of the list's nodes joined by `separator`.
void PrintNodesHuman(const BndList_bn& list, strin_hv& text, const char* separator, int labeling);
