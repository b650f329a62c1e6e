// Running the cases of a case file through a net: a control file of items
// such as bel(X, s) or expval(Y) says which results to write, one column
// each; every case is entered as findings, the beliefs updated and a line
// of the results written to a tab-separated table under a heading.
#pragma once
#include <string>
#include <vector>

#include "model/bnodes.h"

struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;
struct Caseset;
struct FileSpec_hv;

// The kinds of output column, by their keyword's place in the table.
enum PCFieldTypeEN {
    PC_UNKNOWN = 0, PC_IDNUM, PC_FREQ, PC_CASEPROB, PC_BEL, PC_BELRANGE, PC_BELVEC, PC_MOSTPROB, PC_UTIL,
    PC_UTILRANGE, PC_UTILVEC, PC_BEST, PC_EXPVAL, PC_STDDEV, PC_PERCENTILE, PC_CONF_INTERVAL, PC_FINDING,
    NUM_PC_FIELD_TYPES
};

// One output column.
struct PCField {
    int type = PC_UNKNOWN;
    Bnode_bn* node = nullptr;
    int state = -1, upperState = -1;   // bel, util: the state; ranges: first and last state
    double lowFrac = 1, highFrac = 1;  // ranges: the share of the first and last state covered
    std::string arg2, arg3;            // ranges: the texts of the bounds, for the heading
    double fraction = 0.5;             // percentile and conf_interval: the percent / 100
    bool byName = true;                // a range given by state names (else by numbers)
    std::string pctText;               // percentile and conf_interval: the percent as read ("" for none)
};

// The columns of a control file, in file order.
struct PCControl {
    std::vector<PCField> fields;
};

// The keywords, their aliases ("" for none) and their numbers of arguments.
extern const char* const PCFieldNames[NUM_PC_FIELD_TYPES];
extern const char* const PCFieldNames2[NUM_PC_FIELD_TYPES];
extern const int PCFieldMaxArgs[NUM_PC_FIELD_TYPES];

// Reads a control file against the net.  Faulty items are reported with
// their positions and left out; null only when the file can't be read or
// the user halted.  The caller deletes the result.
PCControl* ParsePCControl(FileSpec_hv& file, Bnet_bn* net);
void DeletePcControl(PCControl* control);
// The control as control-file text that reads back to the same columns:
// states by index ("#2"), numeric range bounds and percents as read.
std::string PrintPCControl(const PCControl& control);
// The heading line of the control's columns (tab separated, ending '\n').
std::string PCHeading(const PCControl& control);

// Enters each case of the caseset's file as findings, updates and writes a
// line of the control's columns to `out` (appending, with the heading only
// when the file does not already begin with it).  *count gets the number of
// cases read.  The findings end as they were before the first case (after
// the retraction the user may have agreed to).  NoReq_rept_hv without a
// file; the first error met, else Okay_rept_hv.
rept_hv* ProcessCases(const PCControl& control, Caseset& cases, FileSpec_hv& out, Bnet_bn* net, int* count,
                      bool append);
// The console command: asks for the control file, the case file and the
// output, then processes.  The error that ended it, or Okay_rept_hv.
rept_hv* ProcessCasesAsk(const BndList_bn* nodes, Bnet_bn* net);
