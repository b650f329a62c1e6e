// Findings and case data files: reading one case of a file into the
// findings of a list of nodes, and appending their findings to a file as a
// new case.  Each reading or writing makes the file the net's caseset.
#pragma once

#include "model/caserecord.h"

struct FileSpec_hv;

// Case positions: a byte position in the file (0 or more), or one of these.
inline constexpr long long CASE_POSN_FIRST_hv = -15;   // read the first case
inline constexpr long long CASE_POSN_NEXT_hv = -14;    // read the case after the last one read through the stream
inline constexpr long long NO_MORE_CASES_hv = -13;     // the end was reached

// Reads one case into the findings of the nodes that are columns of the
// file (adding to their findings with `add`), as one undoable step.
// `casePosn` (may be null: the first case) gets the row's position, or
// NO_MORE_CASES at the end and on every failure (an error then pending).
// Returns the report of the failure, or null.
rept_hv* ReadNetFindings_ibn(long long* casePosn, FileSpec_hv& file, const BndList_bn& nodes, bool add,
                             long long* IDnum, double* freq);
// Appends the nodes' findings as one row (with the ID when not -1 and the
// frequency when not -1); a new file gets a heading first.  Returns the
// byte position at which the row begins, or -1 (its error pending).
long long WriteCase_ibn(const BndList_bn& nodes, FileSpec_hv& file, long long IDnum, double freq);
