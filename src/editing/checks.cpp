// Consistency checks and value checkers.
#include "editing/checks.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "model/bnet.h"

// Stored numbers are tested against ranges here, and bad ones are reported and, when fixing is on,
// replaced by a default. A numeric checker classifies its value with Locate, returns null when it
// lies inside, and otherwise has a report built before Repaired stores the default and Finish
// marks or throws the report. The two forms of each checker differ in their text: one takes it
// from the fixed range texts, the other from the caller's format. The start-up hook at the end
// creates and destroys the model nodes.
Bnode_bn* NewNodeModel_bn = nullptr;
Bnode_bn* CasesNodeModel_bn = nullptr;

namespace {

// Where a value lies against its range.
enum Place { INSIDE, SINGLE, BELOW, ABOVE };

// A value that is not a number passes no test and so counts as above.
template <class T>
Place Locate(T v, T min, T max) {
    if (v >= min && v <= max) return INSIDE;
    // Tested before the direction, so 7 against the range 5 to 5 gives SINGLE and not ABOVE, and
    // the message names the one allowed value.
    if (min == max) return SINGLE;
    if (v < min) return BELOW;
    return ABOVE;
}

// The range texts, with the number format of the value's type.
struct RangeTexts {
    const char* single;
    const char* small;
    const char* large;
};
constexpr RangeTexts IntTexts = {"`%s` of %s '%s' is %d, but it should be %d",
                                 "`%s` of %s '%s' is too small (= %d, but minimum is %d)",
                                 "`%s` of %s '%s' is too large (= %d, but maximum is %d)"};
// Thirty digits keep a value just past a bound distinct from it: 1.0000000000000002 would print as
// plain 1 with the six digits %g uses by default.
constexpr RangeTexts DoubleTexts = {"`%s` of %s '%s' is %.30g, but it should be %.30g",
                                    "`%s` of %s '%s' is too small (= %.30g, but minimum is %.30g)",
                                    "`%s` of %s '%s' is too large (= %.30g, but maximum is %.30g)"};
constexpr RangeTexts XTexts = {"X component of `%s` in %s '%s' is %d, but it should be %d",
                               "X component of `%s` in %s '%s' is too small (= %d, but minimum is %d)",
                               "X component of `%s` in %s '%s' is too large (= %d, but maximum is %d)"};
constexpr RangeTexts YTexts = {"Y component of `%s` in %s '%s' is %d, but it should be %d",
                               "Y component of `%s` in %s '%s' is too small (= %d, but minimum is %d)",
                               "Y component of `%s` in %s '%s' is too large (= %d, but maximum is %d)"};

// INSIDE would fall through to the "too large" text, so callers must have returned for inside
// values first, as CheckInRange does.
const char* TextFor(const RangeTexts& texts, Place where) {
    return where == SINGLE ? texts.single : where == BELOW ? texts.small : texts.large;
}

// The bound a message names: the one value, the minimum or the maximum.
template <class T>
T BoundFor(Place where, T min, T max) {
    // SINGLE takes min, which then equals max.
    return where == ABOVE ? max : min;
}

// Passing null for %s is undefined in printf-style formatting, so a null name becomes an empty
// text.
const char* Safe(const char* text) {
    return text ? text : "";
}

template <class T>
rept_hv* RangeReport(const RangeTexts& texts, Place where, T v, T min, T max, int number, const char* fieldname,
                     const Checker& checker) {
    // The argument order is fixed by the texts: field, kind, object name, value, bound. T must
    // also suit their number format, %d or %.30g.
    return newerr_hv(number, TextFor(texts, where), Safe(fieldname), Safe(checker.kind), Safe(checker.name), v,
                     BoundFor(where, min, max));
}

// Marks a repaired report (a shared report stands for many faults, so only
// a report of its own records the repair) and throws one the user halted.
rept_hv* Finish(rept_hv* r, bool fixed) {
    if (!r) return r;
    if (fixed && !r->isGeneric()) r->fixed = ERR_PATCHED;
    // Thrown only after the mark is set, so whoever catches the report sees that the value was
    // already repaired.
    if (r->didUserAbort()) ThrowRept(r);
    return r;
}

// The stored enumeration as an int; asserts a known width.
int ReadEnum(const void* value, int nbytes) {
    switch (nbytes) {
    // One byte is read unsigned and two bytes signed: a stored 0xFF gives 255, but 0xFFFF gives
    // -1.
    case 1: return *static_cast<const uint8_t*>(value);
    case 2: return *static_cast<const int16_t*>(value);
    case 4: return *static_cast<const int32_t*>(value);
    default: ASSERT_hv(0); return 0;
    }
}

// The casts keep only the low bits, so the default must fit the stored width. Both enumeration
// checkers call ReadEnum first, which asserts that width.
void WriteEnum(void* value, int nbytes, int v) {
    switch (nbytes) {
    case 1: *static_cast<uint8_t*>(value) = (uint8_t)v; break;
    case 2: *static_cast<int16_t*>(value) = (int16_t)v; break;
    default: *static_cast<int32_t*>(value) = (int32_t)v; break;
    }
}

// The caller owns `args`: it starts and ends the list, and must not read from it again after this
// call.
rept_hv* FormatReport(int number, const char* format, va_list args) {
    return vnewerr_hv(number, format, args);
}

// A check's end once its report is made: `repair` puts the default in when
// fixing, then the report is finished.
template <class Repair>
rept_hv* Repaired(rept_hv* r, bool fix, Repair repair) {
    // The repair comes before Finish because Finish may throw; a halted check still leaves the
    // default stored.
    if (fix) repair();
    return Finish(r, fix);
}

// A value checked against its range as the checker says: null inside,
// else the range report in `texts`, repaired when the checker fixes.
template <class T, class Repair>
rept_hv* CheckInRange(const RangeTexts& texts, T v, T min, T max, int number, const char* fieldname,
                      const Checker& checker, Repair repair) {
    // `v` is a copy, so the report shows the bad value whatever the repair later does to the
    // original.
    Place where = Locate(v, min, max);
    if (where == INSIDE) return nullptr;
    return Repaired(RangeReport(texts, where, v, min, max, number, fieldname, checker), checker.fix, repair);
}

}  // namespace

// With fix on, 12 against 0 to 10 and default 5 reports "too large (= 12, but maximum is 10)" and
// leaves 5 in `value`. The default itself is not tested against the range.
rept_hv* CheckInt_hv(int& value, int min, int max, int dflt, int number, const char* fieldname,
                     const Checker& checker) {
    ASSERT_hv(max >= min);
    return CheckInRange(IntTexts, value, min, max, number, fieldname, checker, [&] { value = dflt; });
}

rept_hv* CheckInt_hv(int& value, int min, int max, int dflt, int number, bool fix, const char* format, ...) {
    ASSERT_hv(max >= min);
    if (Locate(value, min, max) == INSIDE) return nullptr;
    va_list args;
    va_start(args, format);
    rept_hv* r = FormatReport(number, format, args);
    // Ended before Repaired, which may throw and would otherwise skip it.
    va_end(args);
    return Repaired(r, fix, [&] { value = dflt; });
}

rept_hv* CheckDouble_hv(double& value, double min, double max, double dflt, int number, const char* fieldname,
                        const Checker& checker) {
    ASSERT_hv(max >= min);
    return CheckInRange(DoubleTexts, value, min, max, number, fieldname, checker, [&] { value = dflt; });
}

rept_hv* CheckDouble_hv(double& value, double min, double max, double dflt, int number, bool fix,
                        const char* format, ...) {
    ASSERT_hv(max >= min);
    if (Locate(value, min, max) == INSIDE) return nullptr;
    // The null result is then the same as for a value inside the range, so the caller cannot tell
    // from it that `value` was replaced.
    if (!format) {
        if (fix) value = dflt;
        return nullptr;
    }
    va_list args;
    va_start(args, format);
    rept_hv* r = FormatReport(number, format, args);
    va_end(args);
    return Repaired(r, fix, [&] { value = dflt; });
}

// `count` is one past the last valid value: min 0 and count 4 allow 0 to 3, and a stored 4 is
// reported against maximum 3.
rept_hv* CheckEnum_hv(void* value, int nbytes, int min, int count, int dflt, int number, const char* fieldname,
                      const Checker& checker) {
    ASSERT_hv(count - 1 >= min);
    const int v = ReadEnum(value, nbytes);
    return CheckInRange(IntTexts, v, min, count - 1, number, fieldname, checker,
                        [&] { WriteEnum(value, nbytes, dflt); });
}

rept_hv* CheckEnum_hv(void* value, int nbytes, int min, int count, int dflt, int number, bool fix,
                      const char* format, ...) {
    ASSERT_hv(count - 1 >= min);
    const int v = ReadEnum(value, nbytes);
    if (Locate(v, min, count - 1) == INSIDE) return nullptr;
    va_list args;
    va_start(args, format);
    rept_hv* r = FormatReport(number, format, args);
    va_end(args);
    return Repaired(r, fix, [&] { WriteEnum(value, nbytes, dflt); });
}

rept_hv* CheckCoord_hv(coord_hv& value, coord_hv min, coord_hv max, coord_hv dflt, int number,
                       const char* fieldname, const Checker& checker) {
    ASSERT_hv(max.x >= min.x);
    ASSERT_hv(max.y >= min.y);
    // Both components are checked, so two reports may be made and two repairs done although one
    // report is returned. If the user halts the x report, the throw leaves y unchecked.
    rept_hv* rx = CheckInRange(XTexts, value.x, min.x, max.x, number, fieldname, checker, [&] { value.x = dflt.x; });
    rept_hv* ry = CheckInRange(YTexts, value.y, min.y, max.y, number, fieldname, checker, [&] { value.y = dflt.y; });
    return rx ? rx : ry;
}

rept_hv* CheckCoord_hv(coord_hv& value, coord_hv min, coord_hv max, coord_hv dflt, int number, bool fix,
                       const char* format, ...) {
    ASSERT_hv(max.x >= min.x);
    ASSERT_hv(max.y >= min.y);
    // Each component keeps its own flag so that a good one survives the repair: (5, -3) within (0,
    // 0) to (10, 10) with default (1, 1) becomes (5, 1).
    const bool badX = Locate(value.x, min.x, max.x) != INSIDE;
    const bool badY = Locate(value.y, min.y, max.y) != INSIDE;
    if (!badX && !badY) return nullptr;
    va_list args;
    va_start(args, format);
    rept_hv* r = FormatReport(number, format, args);
    va_end(args);
    return Repaired(r, fix, [&] {
        if (badX) value.x = dflt.x;
        if (badY) value.y = dflt.y;
    });
}

// The flag is never read or written, so fixing cannot change it.
rept_hv* CheckBool_hv(bool&, bool, int, const char*, const Checker&) {
    return nullptr;
}

rept_hv* CheckBool_hv(bool&, bool, int, bool, const char*, ...) {
    return nullptr;
}

void InitBNOps2_hv(bool start) {
    if (start) {
        // Created only when absent, so a repeated start keeps the existing node.
        if (!NewApiNodeModel) NewApiNodeModel = new Bnode_bn(nullptr, "NewNode", 2, NATURE_NODE);
        if (!BnodeModelAddFromCases_bn)
            BnodeModelAddFromCases_bn = new Bnode_bn(nullptr, "CasesNodeModel", 0, NATURE_NODE);
    } else {
        delete NewApiNodeModel;
        delete BnodeModelAddFromCases_bn;
        // Cleared after deletion, so a second stop deletes null, which does nothing, and a later
        // start builds new nodes.
        NewApiNodeModel = nullptr;
        BnodeModelAddFromCases_bn = nullptr;
    }
    // These are second pointers to the same nodes, not owners. Refreshing them after either branch
    // keeps them from pointing at deleted nodes.
    NewNodeModel_bn = NewApiNodeModel;
    CasesNodeModel_bn = BnodeModelAddFromCases_bn;
}
