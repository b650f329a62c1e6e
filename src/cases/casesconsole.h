// Reading one case of a case file into the findings, and saving the
// findings as a one-case file, at the console.  The net remembers its case
// file and the case read last, so repeated calls walk through the file.
#pragma once
#include "model/bnodes.h"

struct rept_hv;
struct Bnet_bn;

// Preferences reloaded each time the user picks a file to read a case from:
// what to do with states the net lacks and with values out of range.
extern int Add_new_states_when_reading_in_a_case_from_gui_pref;
extern int Expand_range_when_reading_in_a_case_from_gui_pref;

// Enters a case of a file as the findings of the nodes (all the net's when
// null): the next (or, backwards, the previous) case without a question
// when `inTurn`, else the case the user picks.  One undo takes it back.
// The error that ended the command, or Okay_rept_hv.
rept_hv* ReadCaseAsk(Bnet_bn* net, const BndList_bn* nodes, bool inTurn, bool backwards);
// Writes the findings of the nodes (all the net's when null) as a one-case
// file: the net's one-case file again without a question, unless
// `saveAs`; a file of more cases is never overwritten.
rept_hv* SaveCaseAsk(Bnet_bn* net, const BndList_bn* nodes, bool saveAs);
