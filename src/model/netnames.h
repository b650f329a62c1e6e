// Texts and node-name lists of the net file formats: the words of variable
// kinds and measurement levels, lists of node names written and read, and
// configurations written as node=state (model/condtext.h).
#pragma once

class Parser_hv;
class BndList_bn;
class strin_hv;

extern const char* Discrete_Strs_bn[3];
extern const char* Measure_Strs_bn[6];
// Words of node kinds and chance types, indexed by their enumerations.
extern const char* const Kind_Strs_bn[7];
extern const char* const Chance_Strs_bn[4];
// The word of a kind or measure; "?" out of range.
const char* DiscreteText_bn(int discrete);
const char* MeasureText_bn(int measure);

// The names of the list's nodes joined by `sep` into buf, ending with "..."
// when they do not fit in `maxLen` characters.
char* NodeNamesToStr(const BndList_bn& nodes, char* buf, const char* sep, int maxLen);
// Reads node names (opening character 'a': to the end of the text, comma
// separated) and appends the nodes found in list1, list2 or list3; returns
// the count of unknown names, or -1 after a stop.  Modes: 1 unknown names
// append null; 2 also error -3295; other positive modes error -3294 and
// stop; 0 or less nothing appended.
int ParseBnodeList(Parser_hv& parser, BndList_bn& list, char open, int mode, const BndList_bn* list1,
                   const BndList_bn* list2, const BndList_bn* list3);
