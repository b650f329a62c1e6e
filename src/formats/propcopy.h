// The companion ".properties" file of a net file, carried along when the net
// is saved under a new name.
#pragma once

struct rept_hv;

// When a file named like `firstName` with its last extension replaced by
// ".properties" exists, asks whether to duplicate it as well (default yes,
// also taken when no user input is possible) and on yes copies its text to
// `chosenName` with its last extension replaced likewise.  The target is
// replaced only once the whole text is written, so a failed copy leaves it
// whole.  The okay report (null), or the error report of the copy.
rept_hv* DuplicatePropertiesFile(const char* firstName, const char* chosenName);
