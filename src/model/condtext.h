// Small text builders that name things in messages, reports and net files:
// the name under which a node's table knows each parent, conditions
// name=state over a node's parents or any node list, labels
// "P(...|...)" for table entries, node lists in parentheses, and display
// texts of beliefs as percentages and of expected utilities.  None of them
// changes a net.
//
// Builders that take a growable text append to it and return its whole text
// (still owned by it).  Builders that take a character buffer write there
// and return the buffer; a condition takes at most 96 characters, so a
// scene over k nodes needs 97 * k + 1 bytes.
#pragma once

class strin_hv;
class BndList_bn;
struct Bnode_bn;

// Room a ParamToStr buffer must have.
inline constexpr int ParamNameRoom_bn = 31;
// Room a buffer must have per condition of a scene or parent text.
inline constexpr int ConditionRoom_bn = 97;

// The name of the node's n-th parent link: its link name when set; "Arg"
// and n when the parent is missing or an input placeholder; else the
// parent's name, decorated with "_" and one delay-rank digit per time
// dimension when a time-delay net links that parent more than once.
// `buffer` holds ParamNameRoom_bn characters.  n must be a parent index.
const char* ParamToStr(int n, const Bnode_bn& node, char* buffer);

// parent=state for each parent (state n of `states`), joined by ','.
const char* PredStatesToStr(const int* states, const Bnode_bn& node, strin_hv& text);
char* PredStatesToStr(const int* states, const Bnode_bn& node, char* buffer, char** end = nullptr);

// node=state for each non-null entry of the list, joined by ','; a null
// entry still takes its state.  A state the node lacks is written as unknown.
const char* SceneToStr(const int* states, const BndList_bn& nodes, strin_hv& text);
char* SceneToStr(const int* states, const BndList_bn& nodes, char* buffer, char** end = nullptr);

// "P(" scene of list 1 "|" scene of list 2 ")".
const char* CondProbToStr(const BndList_bn& nodes1, const int* states1, const BndList_bn& nodes2,
                          const int* states2, strin_hv& text);
// P(node=state|parents in parentStates).
const char* NodeProbToStr(const Bnode_bn& node, int state, const int* parentStates, strin_hv& text);
// A new text (delete[]) naming entry `index` of the node's table: "?+" for
// -1, "??" for -2, else the NodeProbToStr label of that entry.
char* AddrToCondProbStr(int index, const Bnode_bn& node);

// parent=value ("%g") for each parent, joined by ','; a node without
// parents appends noParentsText (nothing when null).
const char* PredValsToStr(const double* values, const Bnode_bn& node, strin_hv& text, const char* noParentsText);
// node=value, then "|" and the parents as PredValsToStr when any is listed.
// values: one per parent, then the node's own; with skipLast the last parent
// is left out and the node's own value is at its position.
const char* PredValsToStr1(const double* values, const Bnode_bn& node, bool skipLast, strin_hv& text);

// BndList_bn::printToString and BndList_bn::print (model/bnodes.h) are
// defined with these builders.

// Room a BeliefPercentStr buffer must have.
inline constexpr int BeliefPercentRoom_bn = 16;
// A belief as a percentage for display, with `digits` significant digits
// (fewer for small ones; " 0 +" below 0.001 %); empty when the node has no
// belief vector or the probability is not a number.
char* BeliefPercentStr(double probability, const Bnode_bn& node, int digits, char* buffer);
// Widths above this are taken as this one.
inline constexpr int MaxUtilWidth_bn = 255;
// An expected utility right-aligned in width + 1 characters (`buffer`
// holds width + 2); empty when the node's utilities or beliefs are not
// valid, the value is undefined, or an undecided decision precedes it.
char* DecnUtilStr(double value, const Bnode_bn& node, int width, char* buffer);
