// The one rule for numbers that net readers store in float tables and
// finding vectors: what the setters refuse, a reader refuses too.
#pragma once
#include <cfloat>
#include <cmath>

#include "foundation/numparse.h"

// Why `x`, read from a file, can't be stored as a float entry, or null when
// it can.  The library's own markers (undefined, impossible, its infinities)
// are finite and map to their float forms; a true infinity, a NaN or a
// number past the float range would become an infinity that poisons every
// sum over the table (and normalising turns it into NaN).  With
// `probability`, the library's infinities are refused as well: normalising
// would quietly make a row of 1 and near-zeros.  (Negative probabilities
// each reader reports in its own words, as before.)
inline const char* UnfitFloatEntry(double x, bool probability) {
    if (x == UndefDbl_hv || x == ImpossDbl_hv) return nullptr;
    if (x == InfinityDbl_hv || x == NegInfinityDbl_hv) return probability ? "is not a finite number" : nullptr;
    if (!std::isfinite(x)) return "is not a finite number";
    if (x > FLT_MAX || x < -FLT_MAX) return "is past the range of a float";
    return nullptr;
}

// The report of an unfit entry: -5900 with the number, the node and the reason.
#define UNFIT_ENTRY_FORMAT "number %g for >-node '%s' %s"
inline constexpr int UnfitEntryError = -5900;
// The same where no node is at hand (-5901).
#define UNFIT_NUMBER_FORMAT "number %g %s"
inline constexpr int UnfitNumberError = -5901;
