// Link names: the names a node gives its parent links, and the shared sets
// of plain names (x0.., X0.., arg0.., Arg0.., x y z u v w, X Y Z U V W) that
// every node whose link names equal one of them points at instead of keeping
// its own copy.  A shared set is never freed or changed through a node: a
// node that must change a name takes a private copy first.
//
// An array of link names has one entry per parent; an entry may be null, the
// whole array may be null, and the undefined-array marker UNDEF_PTR is passed
// through unchanged by every operation here.
#pragma once

#include "jovira.h"

// Room in the shared table (the used slots are followed by a null entry).
inline constexpr int MaxCommonLinkNames = 16;

extern char** CommonLinkNames[MaxCommonLinkNames];
extern int CommonNumpreds[MaxCommonLinkNames];
extern int NumCommonLinkNames;
// DefaultLinkNames_bn (include/jovira.h) points at the "Arg0" to "Arg20"
// set: names for inputs with neither a link name nor a parent node to take a
// name from.

// Start-up hook: when starting appends the ten sets from the current count
// and ends the table with a null entry; when closing sets the count to 0.
void InitBNode_bn(bool start);

// Whether `names` is one of the shared sets.
bool IsCommonLinkNames(const char* const* names);
// Copies n link names: mode 0 keeps a shared set shared and deep-copies a
// private array; mode 1 makes private (a shared set is deep-copied, a
// private array returned as is); mode 2 always deep-copies.  Null or the
// marker give themselves in mode 0, else null for n 0 or n null entries.
char** DupLinkNames_bn(const char* const* names, int n, int mode);
// A shared set becomes a private deep copy; anything else is returned.
char** UnCommonizeLinkNames_hv(char** names, int n);
// Takes over `names` and returns the array to keep: null when every entry is
// null (the array is freed), the first shared set whose first n names equal
// them (the array is freed), else the array itself.
char** CommonizeLinkNames_hv(char** names, int n);
// Frees the strings and the array, unless it is a shared set (or null, or
// the marker).
void FreeLinkNames_bn(char** names, int n);
