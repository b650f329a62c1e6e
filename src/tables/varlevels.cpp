// Levels of a variable: their validation, the mapping of reals to states,
// the range of values, ordering, and whether two variables' values agree.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/utils.h"
#include "model/netnames.h"
#include "model/bnode.h"
#include "tables/variable.h"
#include "textio/Print.h"

namespace {

// Validates level arrays and converts real values to state indexes and back to a value range. A
// discrete variable has one state-number per state and is matched to the nearest one, while other
// variables have thresholds and are matched by interval. The mapping methods return a state index
// or a negative special number, and differ mainly in what they report: toStateFromReal is silent,
// toStateFromRealChecked adds error reports, and toStateFromRealModify may also stretch the
// thresholds. The searches depend on the measure, because ordered levels are searched as a sorted
// array, so levels and measure must agree before a lookup. LEVEL_TOLERANCE is the closeness
// demanded of a nearest state-number.
constexpr double LEVEL_TOLERANCE = 1e-5;

// NaN compares unequal even to itself, so it needs its own test beside the undefined marker.
bool IsUndefReal(double x) { return x == UndefDbl_hv || std::isnan(x); }

// The interval of x over the n + 1 thresholds: a state, VAL_TOO_LOW or VAL_TOO_HIGH.
int IntervalOf(double x, const double* th, int n) {
    // The search covers n + 1 thresholds but there are n states, so a position of n or more lies
    // beyond the last interval. With thresholds 0, 10, 20 and x = 12 the result is state 1.
    int r = PosnArrDouble1_hv(x, th, n + 1);
    if (r < 0) return VAL_TOO_LOW;
    if (r >= n) return VAL_TOO_HIGH;
    return r;
}

// The nearest of the n levels to x, by bisection or by a full search.
int Nearest(double x, const double* levels, int n, bool sorted) {
    return sorted ? FindIndexOfClosestElementInOrderedArray_hv(x, levels, n)
                  : FindIndexOfClosestElement_hv(x, levels, n);
}

// Equal neighbours pass, and arrays of zero or one element count as ordered because the loop does
// not run.
bool NonDecreasing(const double* a, int n) {
    for (int i = 0; i + 1 < n; ++i)
        if (a[i] > a[i + 1]) return false;
    return true;
}
bool NonIncreasing(const double* a, int n) {
    for (int i = 0; i + 1 < n; ++i)
        if (a[i] < a[i + 1]) return false;
    return true;
}

}  // namespace

// Expects one state-number per state for a discrete variable, otherwise numstates + 1 thresholds
// and at least 2, so a variable without states still needs both ends of its range. A count of -1
// skips the length test, and the caller then vouches for the array having that many entries. The
// first problem found is the one reported.
rept_hv* CheckLevels(const double* levels, int count, int numstates, VarDiscreteEN discrete, VarMeasureEN measure) {
    ASSERT_hv(numstates >= 0);
    if (!levels) return newerrwait_hv(-3278, "is missing");
    int L = discrete == DISCRETE_VAR ? numstates : (numstates + 1 < 2 ? 2 : numstates + 1);
    if (count != -1 && count != L)
        return newerrwait_hv(-3279,
                             "don't have the right number of entries (have %d, but a >-discrete >-Bnode with %d "
                             "states requires %d)",
                             count, numstates, L);
    char ord[BUF_GetOrdinalStr];
    for (int i = 0; i < L; ++i) {
        double v = levels[i];
        if (discrete == DISCRETE_VAR) {
            if (IsUndefReal(v))
                return newerrwait_hv(-3280, "have an undefined state-number (the %s one)",
                                     GetOrdinalStr_0_Based_hv(i + 1, ord));
            // Infinity is refused just for state-numbers; a threshold may be infinite, which
            // leaves an end interval open.
            if (IsInfinity_hv(v))
                return newerrwait_hv(
                    -3283, "have a state-number (the %s one) that is infinite (which is not allowed for discrete >-Bnode-s)",
                    GetOrdinalStr_0_Based_hv(i + 1, ord));
        } else if (IsUndefReal(v)) {
            if (i == L - 1)
                return newerrwait_hv(-3282, "have an undefined discretization threshold (the end of the last interval)");
            return newerrwait_hv(-3281, "have an undefined discretization threshold (the start of the %s interval)",
                                 GetOrdinalStr_0_Based_hv(i + 1, ord));
        }
    }
    // An unknown measure still demands order when the variable is continuous, since its levels are
    // thresholds.
    bool ordered = measure >= ORDINAL_MEASURE || (measure == UNKNOWN_MEASURE && discrete == CONTINUOUS_VAR);
    if (ordered && L >= 2) {
        // The two end levels decide the expected direction, and each neighbouring pair is then
        // held to it. For 5, 7, 3 the last is below the first, so the levels should descend and
        // the pair 5, 7 is reported. Equal neighbours are accepted either way.
        bool rising = levels[L - 1] >= levels[0];
        for (int i = 0; i + 1 < L; ++i) {
            bool bad = rising ? levels[i] > levels[i + 1] : levels[i] < levels[i + 1];
            if (bad)
                return newerrwait_hv(-3284, "mostly %s, but level %d is %.30g, while level %d is %.30g",
                                     rising ? "ascend" : "descend", i, levels[i], i + 1, levels[i + 1]);
        }
    }
    return Okay_rept_hv;
}

// Reports nothing, so callers must test for a negative result. An undefined x gives UNDEF_STATE,
// but missing levels are tested first and give BAD_STATE even then.
int Varbl_0_bn::toStateFromReal(double x) const {
    if (!levels) return BAD_STATE;
    if (IsUndefReal(x)) return UNDEF_STATE;
    if (discrete != DISCRETE_VAR) {
        if (numstates <= 0) return BAD_STATE;
        return IntervalOf(x, levels, numstates);
    }
    if (numstates <= 0) return BAD_STATE;
    int s = Nearest(x, levels, numstates, levelsOrdered());
    // The nearest state-number always exists, so closeness must be tested separately. For
    // state-numbers 1, 2, 5 and x = 3 the nearest is 2, which is too far away, and the result is
    // BAD_STATE.
    return eqf_hv(levels[s], x, LEVEL_TOLERANCE) ? s : BAD_STATE;
}

// Leaves the mapping to toStateFromReal and turns its failures into error reports, returning the
// same number. An undefined x passes through as UNDEF_STATE without a report.
int Varbl_0_bn::toStateFromRealChecked(double x) const {
    const char* nm = getName();
    if (!levels) {
        if (discrete == DISCRETE_VAR)
            newerr_hv(-2559, "variable %s cannot have a real value, because it is discrete, and hasn't been given output levels", nm);
        else
            newerr_hv(-2560, "variable %s cannot have a state value, because it is not discrete, and hasn't been discretized", nm);
        return BAD_STATE;
    }
    int s = toStateFromReal(x);
    if (s == VAL_TOO_LOW) {
        // Thresholds may fall as well as rise, so the lower of the two ends is quoted. For 20, 10,
        // 0 that is the last one, 0.
        double lo = std::fmin(levels[0], levels[numstates]);
        newerr_hv(-2562, "value of variable %s is %g, which is less than its declared lowest value (%g)", nm, x, lo);
    } else if (s == VAL_TOO_HIGH) {
        double hi = std::fmax(levels[0], levels[numstates]);
        newerr_hv(-2563, "value of variable %s is %g, which is greater than its declared highest value (%g)", nm, x, hi);
    } else if (s == BAD_STATE && discrete == DISCRETE_VAR && numstates > 0) {
        int k = FindIndexOfClosestElement_hv(x, levels, numstates);
        newerr_hv(-2561, "value of variable '%s' is %g, which is too far from its nearest allowable value (%g)", nm, x,
                  levels[k]);
    }
    return s;
}

// Maps like toStateFromReal, but bounds chooses what happens to a value outside the thresholds,
// and a discrete variable without levels takes x itself as the state index. The stretch choices
// change the variable's levels.
int Varbl_bn::toStateFromRealModify(double x, OutBoundsEN bounds) {
    const char* nm = getName();
    if (numstates <= 0) {
        if (bounds == OUTBOUNDS_ERROR)
            newerr_hv(-2556, ">-var %s cannot have a state value, because it is not discrete, and hasn't been discretized",
                      nm);
        return BAD_STATE;
    }
    if (IsUndefReal(x)) return UNDEF_STATE;
    if (discrete != DISCRETE_VAR) {
        ASSERT_hv(hasLevels());
        int s = IntervalOf(x, levels, numstates);
        if (s >= 0) return s;
        switch (bounds) {
        case OUTBOUNDS_QUIET: return s;
        case OUTBOUNDS_ERROR:
            if (s == VAL_TOO_LOW)
                newerr_hv(-2023, "value for >-var '%s' is %g, which is less than its declared lowest value (%g%s)", nm,
                          x, findMinValue(), getUnitsStringBlank());
            else
                newerr_hv(-2025, "value for >-var '%s' is %g, which is greater than its declared highest value (%g%s)",
                          nm, x, findMaxValue(), getUnitsStringBlank());
            return s;
        default:
            // The end threshold is moved out to x first, so the levels have to be read again for
            // the second mapping.
            expandRangeToInclude(x, bounds == OUTBOUNDS_STRETCH_NOTE);
            return toStateFromReal(x);
        }
    }
    if (levels) {
        int s = findStateWithLevel(x);
        if (s >= 0) return s;
        if (bounds != OUTBOUNDS_QUIET) {
            int k = FindIndexOfClosestElement_hv(x, levels, numstates);
            newerr_hv(-2557, "value for >-var '%s' is %g, which is too far from its nearest allowable value (%g)", nm,
                      x, levels[k]);
        }
        return BAD_STATE;
    }
    const char* suffix = " without state-numbers";
    double rr = std::floor(x + 0.5);
    // Converting a double outside the range of int is undefined in C++, so the rounded value is
    // clamped before the cast.
    int r = rr >= (double)INT_MAX ? INT_MAX : rr <= (double)INT_MIN ? INT_MIN : (int)rr;
    // Tells whole numbers from fractions: x = 2 gives r = 2 and goes on to the range test, while x
    // = 2.4 also rounds to 2, differs from it and ends as BAD_STATE.
    if ((double)r == x) {
        if (r >= 0 && r < numstates) return r;
        if (r >= numstates) {
            if (bounds != OUTBOUNDS_QUIET)
                newerr_hv(-2024,
                          "value for >-node '%s' is %d, which is greater than its highest allowed state %d (they "
                          "start at 0), since this >-node is >-discrete%s",
                          nm, r, numstates - 1, suffix);
            return VAL_TOO_HIGH;
        }
        if (bounds != OUTBOUNDS_QUIET)
            newerr_hv(-2022,
                      "value for >-node '%s' is %d, which is not a valid state index, because it is negative (and "
                      "this >-node is >-discrete%s)",
                      nm, r, suffix);
        return VAL_TOO_LOW;
    }
    if (bounds != OUTBOUNDS_QUIET)
        newerr_hv(-2558, "value for >-node '%s' is %g, but it should be an integer, since this is a >-discrete >-node%s",
                  nm, x, suffix);
    return BAD_STATE;
}

int Varbl_0_bn::findStateWithLevel(double x) const {
    if (!levels || numstates <= 0) return UNDEF_STATE;
    // Thresholds of a continuous variable are sorted whatever its measure says, so bisection may
    // be used for them too. For a nominal or proximal discrete variable the order is arbitrary and
    // needs the full search.
    bool sorted = discrete == CONTINUOUS_VAR || levelsOrdered();
    int s = Nearest(x, levels, numstates, sorted);
    return eqf_hv(levels[s], x, LEVEL_TOLERANCE) ? s : UNDEF_STATE;
}

// Without levels, a discrete variable ranges over its state indexes and another one over the whole
// real line. With levels, the two ends are enough when they are ordered; otherwise the array is
// scanned.
void Varbl_0_bn::findMinMaxValue(double& min, double& max) const {
    if (!levels) {
        if (discrete == DISCRETE_VAR) {
            min = 0;
            max = numstates - 1;
        } else {
            min = NegInfinityDbl_hv;
            max = InfinityDbl_hv;
        }
        return;
    }
    int n = numLevels();
    bool ends = discrete == CONTINUOUS_VAR;
    if (!ends && measure <= PROXIMAL_MEASURE) {
        min = max = levels[0];
        for (int i = 1; i < n; ++i) {
            if (levels[i] < min) min = levels[i];
            if (levels[i] > max) max = levels[i];
        }
        return;
    }
    double first = levels[0];
    double last = discrete == DISCRETE_VAR ? levels[numstates - 1] : levels[n - 1];
    // The ends are compared because ordered levels may run downwards.
    min = first < last ? first : last;
    max = first < last ? last : first;
}

double Varbl_0_bn::findMinValue() const {
    double lo, hi;
    findMinMaxValue(lo, hi);
    return lo;
}

double Varbl_0_bn::findMaxValue() const {
    double lo, hi;
    findMinMaxValue(lo, hi);
    return hi;
}

// Unknown information contradicts nothing, so an undefined state or value, or a variable without
// levels, counts as consistent. Other negative states do not.
bool Varbl_bn::areStateAndRealConsistent(int state, double x) const {
    if (state == UNDEF_STATE || IsUndefReal(x) || !levels) return true;
    if (state < 0 || state >= numstates) return false;
    // The match is exact here, without the tolerance used by the lookups.
    if (discrete == DISCRETE_VAR) return levels[state] == x;
    double a = levels[state], b = levels[state + 1];
    double lo = a < b ? a : b, hi = a < b ? b : a;
    // Both ends are included, so a value on a threshold agrees with both neighbours: with 0, 10,
    // 20, the value 10 fits state 0 and state 1.
    return x >= lo && x <= hi;
}

// Raises or lowers the measure to ordinal when the order of the states carries meaning. A discrete
// variable qualifies if it has no levels or they run one way; a nominal or proximal one keeps its
// measure unless it is continuous.
void Varbl_0_bn::makeOrdinalIfCouldBe() {
    if (measure == ORDINAL_MEASURE) return;
    bool could = false;
    if (discrete == CONTINUOUS_VAR) could = true;
    else if (measure == UNKNOWN_MEASURE || measure == INTERVAL_MEASURE || measure == RATIO_MEASURE) {
        if (discrete != DISCRETE_VAR) could = true;
        else could = !levels || NonDecreasing(levels, numstates) || NonIncreasing(levels, numstates);
    }
    if (could) measure = ORDINAL_MEASURE;
}

// Gives the index at which a state for level x should be inserted, which is the end when the
// levels are unordered. It may change the measure, even though no state is added here.
int Varbl_0_bn::newStateForLevel(double x) {
    makeOrdinalIfCouldBe();
    if ((discrete == CONTINUOUS_VAR || levelsOrdered()) && levels)
        return FindIndexToAddNewElementToOrderedArray(x, levels, numstates, -1);
    return numstates;
}

void Varbl_bn::expandRangeToInclude(double x, bool notify) {
    if (IsUndefReal(x)) return;
    // The end levels: thresholds of a continuous variable; a discrete one
    // should not come here, and its last state-number stands in for the
    // last threshold.
    Bnode_bn* node = bnode && &bnode->var == this ? bnode : nullptr;
    int last = numstates;
    if (discrete == DISCRETE_VAR) {
        errxxx_hv(-5796, "expanding the range of discrete >-var %s", getName());
        last = numstates - 1;
    }
    if (!levels || last <= 0) {
        // No thresholds yet: the value becomes the first one.
        if (node) node->setLevel(0, x, NO_CHECK);
        else if (!levels && numLevels() > 0) {
            const int n = numLevels();
            double* fresh = new double[(size_t)n];
            for (int i = 0; i < n; ++i) fresh[i] = x;
            levels = fresh;
        } else if (levels) {
            levels[0] = x;
        }
        return;
    }
    // Rising thresholds have the lowest first; falling ones the highest.
    const bool rising = levels[0] <= levels[last];
    // Indexes of the lowest and highest threshold, so that the rest works for both directions.
    // With 0, 10, 20 and x = 25, the last one becomes 25 and the inner threshold stays at 10.
    const int lo = rising ? 0 : last;
    const int hi = rising ? last : 0;
    int end;
    if (x < levels[lo]) {
        if (notify)
            newnotice_hv(-2469, "value of >-var %s is %g, but lowest declared value is %g, so >-var-'s range is being extended",
                         getName(), x, levels[lo]);
        end = lo;
    } else if (x > levels[hi]) {
        if (notify)
            newnotice_hv(-2468,
                         "value of >-var %s is %g, but highest declared value is %g, so >-var-'s range is being extended",
                         getName(), x, levels[hi]);
        end = hi;
    } else {
        return;
    }
    // A variable that belongs to a node is changed through the node; writing to the array directly
    // is for free-standing variables and copies.
    if (node) node->setLevel(end, x, NO_CHECK);
    else levels[end] = x;
}

// The tests run in order and stop at the first difference. A different state count, or states
// against none, gives 0 with must and otherwise -1; later differences give -1 regardless. The
// doubled percent signs leave two %s in the message for the caller to fill with subjects, so buf
// is itself a format and needs 134 bytes.
int AreValueCompatible(const Varbl_0_bn& a, const Varbl_0_bn& b, bool must, char* buf) {
    char local[134];
    if (!buf) buf = local;
    buf[0] = 0;
    if (a.numstates > 0 && a.numstates != b.numstates) {
        Snprintf8_hv(buf, 134, must ? "%%s has %d states, but %%s must have %d states" : "%%s has %d states, but %%s had %d states",
                 a.numstates, b.numstates);
        return must ? 0 : -1;
    }
    if (a.numstates == 0 && b.numstates > 0) {
        Snprintf8_hv(buf, 134, must ? "%%s is a %s variable, but %%s must be a %s variable" : "%%s is a %s variable, but %%s was a %s variable",
                 DiscreteText_bn(a.discrete), DiscreteText_bn(b.discrete));
        return must ? 0 : -1;
    }
    if (a.measure < b.measure) {
        Snprintf8_hv(buf, 134, "%%s is a %s variable, but %%s was at least a %s variable", MeasureText_bn(a.measure),
                 MeasureText_bn(b.measure));
        return -1;
    }
    if (!UnitsMeasure_hv::IsEquiv(a.units, b.units, nullptr, nullptr)) {
        Snprintf8_hv(buf, 134, "%%s is in %s units, but %%s was in %s (or equivalent) units", a.getUnitsString(),
                 b.getUnitsString());
        return -1;
    }
    if (a.levels && b.levels) {
        int n = a.numLevels();
        for (int i = 0; i < n; ++i) {
            double x = a.levels[i], y = b.levels[i];
            // Equal infinities have to be accepted here, since their difference below would be
            // NaN.
            if (x == y) continue;
            double big = std::fmax(std::fabs(x), std::fabs(y));
            // The allowance grows with the values, so rounding noise is ignored at any scale. Near
            // 1000 it is about 2.2e-11.
            if (std::fabs(x - y) <= 2.220446049250313e-14 * big) continue;
            Snprintf8_hv(buf, 134, "level %d of %%s is %g%s, but that level of %%s was %g", i, x, "", y);
            return -1;
        }
    }
    return 1;
}
