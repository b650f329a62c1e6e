// The text form of node values: the reader of states, intervals, likelihood
// lists, reals and Gaussians, and the writers that it reads back.
#include "tables/value.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "tables/variable.h"

// AddMissing writes this character, but ReadValue knows only '*', '?' and empty text as no value,
// so another character here would not read back as one.
int CaseFileMissingChar = '*';

namespace {

// The text being read: a NUL-terminated copy of the caller's span, so that
// the C library's readers never run past it.
struct Text {
    // b and e point into this string, so a Text must not be copied or moved; the readers take it
    // by const reference.
    std::string copy;
    const char* b;      // start of the copy
    const char* e;      // its end
    explicit Text(const char* s, const char* end) : copy(s, (size_t)(end - s)) {
        b = copy.c_str();
        e = b + copy.size();
    }
    // Up to 128 characters from p, for messages.
    std::string quote(const char* p) const {
        size_t n = (size_t)(e - p);
        if (n > 128) n = 128;
        std::string q(p, n);
        return std::string(q.c_str());   // stops at an embedded NUL
    }
};

bool IsBlank(char c) { return std::isspace((unsigned char)c) != 0; }
// Returns e when only blanks remain, so callers compare with e before they look at the character.
const char* SkipBlanks(const char* p, const char* e) {
    while (p < e && IsBlank(*p)) ++p;
    return p;
}
bool IsNegInf(double x) { return IsNegInfinity_hv(x); }
bool IsPosInf(double x) { return IsPosInfinity_hv(x); }
bool IsContinuous(const Varbl_bn& var) { return var.discrete == CONTINUOUS_VAR; }

// A number at p (no leading blanks): true with the value and the end.
bool ReadNumber(const char* p, const char* e, double* x, const char** stop) {
    // On failure neither *x nor *stop is written, so callers may use them only after a true
    // result.
    if (p >= e) return false;
    const char* q = nullptr;
    double v = StrinToDoubleStd_hv(p, e, &q);
    // Undefined is the reader's sign of failure, and an end that did not move means that no number
    // stood there.
    if (v == UndefDbl_hv || !q || q == p) return false;
    // Beyond the largest doubles the library's own infinities stand.
    if (v >= InfinityDbl_hv) v = InfinityDbl_hv;
    if (v <= NegInfinityDbl_hv) v = NegInfinityDbl_hv;
    *x = v;
    *stop = q;
    return true;
}

// A state at p: index, or UNDEF_STATE; *stop after what was read.
int ReadState(const char* p, const char* e, const Varbl_bn& var, const char** stop) {
    *stop = p;
    // The first character picks the form: '#' and an index, a quoted label, a bare label, or a
    // number. *stop can move past text that names no state, so callers must judge by the index
    // returned.
    p = SkipBlanks(p, e);
    if (p >= e) return UNDEF_STATE;
    const int n = var.numstates;
    char c = *p;
    if (c == '#') {
        if (!var.hasStates()) {
            newerr_hv(-2807, "value of variable '%s' starts with #, but that variable isn't discrete or discretized",
                      var.getName());
            return UNDEF_STATE;
        }
        const char* q = nullptr;
        long long k = ParseInteger<long long>(p + 1, e, &q);
        const char* digits = p + 1;
        // Steps over a sign so that the test below can tell a lone sign from a number: in "#+" the
        // parse ends where the digits should begin.
        if (digits < e && (*digits == '+' || *digits == '-')) ++digits;
        if (q == digits) return UNDEF_STATE;   // '#' without digits names no state
        *stop = q;
        if (q < e && std::isdigit((unsigned char)*q)) return UNDEF_STATE;   // too many digits
        // An index out of range is still consumed: with 3 states, "#7" gives UNDEF_STATE and *stop
        // after the 7.
        return k >= 0 && k < n ? (int)k : UNDEF_STATE;
    }
    if (c == '"') {
        const char* q = FindNextQuote(p + 1, e);
        // A label whose closing quote is absent runs to the end of the text.
        if (q > e) q = e;
        int s = FindStateLabeled_Other(p + 1, q, var);
        *stop = q < e ? q + 1 : e;
        return s >= 0 ? s : UNDEF_STATE;
    }
    // A bare label ends at the first character that is not a letter, digit or underscore, so
    // "low-mid" is looked up as "low" here; such a label needs quotes inside lists and intervals.
    if (std::isalpha((unsigned char)c) || c == '_') {
        const char* q = p;
        while (q < e && (std::isalnum((unsigned char)*q) || *q == '_')) ++q;
        int s = FindStateLabeled_Other(p, q, var);
        *stop = q;
        return s >= 0 ? s : UNDEF_STATE;
    }
    // For a continuous variable a plain number is a real, not a state index, and is left for the
    // caller to read.
    if (var.discrete != DISCRETE_VAR) return UNDEF_STATE;
    // With levels, a number means a level and not an index: for levels 10, 20, 30 the text "20" is
    // looked up as a level, giving state 1.
    if (var.levels) {
        double x;
        const char* q;
        if (!ReadNumber(p, e, &x, &q)) return UNDEF_STATE;
        *stop = q;
        int s = var.findStateWithLevel(x);
        return s >= 0 ? s : UNDEF_STATE;
    }
    // Without levels the number is the index itself, so with 3 states "2" is the last one and "3"
    // is none.
    const char* q = nullptr;
    long long k = ParseInteger<long long>(p, e, &q);
    const char* digits = p < e && (*p == '+' || *p == '-') ? p + 1 : p;
    if (q == digits) return UNDEF_STATE;
    *stop = q;
    if (q < e && std::isdigit((unsigned char)*q)) return UNDEF_STATE;
    return k >= 0 && k < n ? (int)k : UNDEF_STATE;
}

// An interval of states after '[', '<' or '>' at t.  Fail_rept_hv when no
// state follows the opening character.
rept_hv* ReadIntervalDiscrete(const Text& tx, const char* t, const Varbl_bn& var, const char** stop, int* lo,
                              int* hi) {
    const char* e = tx.e;
    const char c = *t;
    const char* q;
    int s1 = ReadState(t + 1, e, var, &q);
    // Fail_rept_hv is a signal and not a report: the callers then try the same text as an interval
    // of reals. Once a first state has been read, errors come back as real reports instead.
    if (s1 < 0) return Fail_rept_hv;
    // Both one-sided forms include the named state: with 5 states, "<#2" covers 0 to 2 and ">#2"
    // covers 2 to 4.
    if (c == '<') {
        *lo = 0;
        *hi = s1;
        *stop = q;
        return nullptr;
    }
    if (c == '>') {
        *lo = s1;
        *hi = var.numstates - 1;
        *stop = q;
        return nullptr;
    }
    q = SkipBlanks(q, e);
    if (q >= e)
        return newerrwait_hv(-2808,
                             "expecting a comma or slash after '[' and state, but there was no more (perhaps a "
                             "delimiter)");
    if (*q != ',' && *q != '/')
        return newerrwait_hv(-2809, "expecting a comma or slash after '[' and state, but there was '%c'", *q);
    ++q;
    const char* r;
    int s2 = ReadState(q, e, var, &r);
    if (s2 < 0)
        return newerrwait_hv(-2810, "illegal bracketed interval: '%.20s' is not a valid state followed by ']'",
                             tx.quote(SkipBlanks(q, e)).c_str());
    // Equal ends are allowed and give a range of one state.
    if (s2 < s1)
        return newerrwait_hv(-2811, "illegal bracketed interval: first state is greater than second in '%.40s'",
                             tx.quote(t).c_str());
    r = SkipBlanks(r, e);
    if (r >= e || *r != ']')
        return newerrwait_hv(-2812, "illegal bracketed interval: missing close ']' (instead has: %.10s...)",
                             tx.quote(r).c_str());
    *lo = s1;
    *hi = s2;
    *stop = r + 1;
    return nullptr;
}

// Maps an end of an interval of reals to a state with the caller's policy;
// an error report under the error policy.
rept_hv* EndState(double x, Varbl_bn& var, OutBoundsEN policy, int* st) {
    // An infinite end comes from '<' or '>' or from the text, and means the first or last state.
    // Settling it here keeps the out-of-bounds policy from treating an open end as a value outside
    // the range.
    if (IsNegInf(x)) {
        *st = 0;
        return nullptr;
    }
    if (IsPosInf(x)) {
        *st = var.numstates - 1;
        return nullptr;
    }
    *st = var.toStateFromRealModify(x, policy);
    if (policy == OUTBOUNDS_ERROR && (*st == VAL_TOO_LOW || *st == VAL_TOO_HIGH)) {
        // Fetches the report for the bound that was passed. If none is found, Fail_rept_hv stands
        // in, because a null result would read as success.
        rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, *st == VAL_TOO_LOW ? -2023 : -2025);
        return r ? r : Fail_rept_hv;
    }
    return nullptr;
}

// An interval of reals after '[', '<' or '>' at t.
rept_hv* ReadIntervalReal(const Text& tx, const char* t, Varbl_bn& var, OutBoundsEN policy, const char** stop,
                          int* ls, int* hs, double* lo, double* hi) {
    const char* e = tx.e;
    const char c = *t;
    const char* p = SkipBlanks(t + 1, e);
    double x1, x2;
    const char* q;
    if (!ReadNumber(p, e, &x1, &q))
        return newerrwait_hv(-2813, "after '%c', expecting a number for continuous variable %s, but instead was: %.20s",
                             c, var.getName(), tx.quote(p).c_str());
    // The open side becomes an infinity, so "<5" is held as minus infinity to 5 and EndState can
    // map it to the first state.
    if (c == '<') {
        *lo = NegInfinityDbl_hv;
        *hi = x1;
    } else if (c == '>') {
        *lo = x1;
        *hi = InfinityDbl_hv;
    } else {
        q = SkipBlanks(q, e);
        if (q >= e)
            return newerrwait_hv(-2775,
                                 "expecting a comma or slash after '[' and number, but there was no more (perhaps a "
                                 "delimiter)");
        if (*q != ',' && *q != '/')
            return newerrwait_hv(-2776, "expecting a comma or slash after '[' and number, but there was '%c'", *q);
        q = SkipBlanks(q + 1, e);
        const char* r;
        if (!ReadNumber(q, e, &x2, &r))
            return newerrwait_hv(-2777, "illegal bracketed interval: Where the second number should be is '%.20s...'",
                                 tx.quote(q).c_str());
        // Equal numbers pass, and ReadValue then enters "[5,5]" as the single real 5.
        if (x2 < x1)
            return newerrwait_hv(-2731, "illegal bracketed interval: First number is greater than second in [%g,%g]",
                                 x1, x2);
        if (r >= e || *r != ']')
            return newerrwait_hv(-2774,
                                 "illegal bracketed interval: Should have closing ']' after 2 numbers indicating "
                                 "range (instead has: %.10s...)",
                                 tx.quote(r).c_str());
        q = r + 1;
        *lo = x1;
        *hi = x2;
    }
    *stop = q;
    *ls = *hs = 0;
    // State indices exist only for a variable with states; for others both stay 0 and only lo and
    // hi carry the interval.
    if (var.hasStates()) {
        if (rept_hv* r = EndState(*lo, var, policy, ls)) return r;
        if (rept_hv* r = EndState(*hi, var, policy, hs)) return r;
    }
    return nullptr;
}

// Moves the nearer end of a stateless variable's range out to x.
void StretchRange(Varbl_bn& var, double x, bool notify) {
    // A stateless variable keeps its range as two levels in either order, so the lower and upper
    // ends are found by comparing. With levels {10, 0} and x = 12, levels[0] is the upper end and
    // becomes 12. Without levels there is no range to move.
    if (!var.levels) return;
    double* lo = var.levels[0] <= var.levels[1] ? &var.levels[0] : &var.levels[1];
    double* hi = lo == &var.levels[0] ? &var.levels[1] : &var.levels[0];
    if (x < *lo) {
        if (notify)
            newnotice_hv(-2469, "value of >-var %s is %g, but lowest declared value is %g, so >-var-'s range is being extended",
                         var.getName(), x, *lo);
        *lo = x;
    } else if (x > *hi) {
        if (notify)
            newnotice_hv(-2468,
                         "value of >-var %s is %g, but highest declared value is %g, so >-var-'s range is being extended",
                         var.getName(), x, *hi);
        *hi = x;
    }
}

// The vector goes first, while state still tells whether the union holds one.
void MakeNoValue(Valu2_bn& v) {
    v.deleteLikeli_();
    v.state = UNDEF_STATE;
    v.real = UndefDbl_hv;
}

// Enters one real number with the caller's out-of-bounds policy: a real
// outside the range stretches it (policies 1 and 2), is an error (3) or gives
// no value (0).
rept_hv* EnterReal(Valu2_bn& v, Varbl_bn& var, double x, OutBoundsEN policy) {
    // With states, toStateFromRealModify applies the policy and returns the state, which is stored
    // together with the exact real. A negative result is either an error under the error policy or
    // no value.
    if (var.hasStates()) {
        int s = var.toStateFromRealModify(x, policy);
        if (s >= 0) {
            v.setStateReal(s, x, var);
            return nullptr;
        }
        if (policy == OUTBOUNDS_ERROR && (s == VAL_TOO_LOW || s == VAL_TOO_HIGH)) {
            // The conversion has already raised the report, so it is looked up here instead of
            // being written again; Fail_rept_hv keeps a failed lookup from passing as success.
            rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, s == VAL_TOO_LOW ? -2023 : -2025);
            return r ? r : Fail_rept_hv;
        }
        MakeNoValue(v);
        return nullptr;
    }
    double mn, mx;
    var.findMinMaxValue(mn, mx);
    // Only a stateless variable gets here, so the range check and the stretching are done in this
    // function and not by a conversion to a state.
    if (!(mn <= x && x <= mx)) {
        switch (policy) {
        case OUTBOUNDS_QUIET: MakeNoValue(v); return nullptr;
        case OUTBOUNDS_ERROR:
            if (x < mn)
                return newerrwait_hv(-2023, "value for >-var '%s' is %g, which is less than its declared lowest value (%g%s)",
                                     var.getName(), x, mn, var.getUnitsStringBlank());
            return newerrwait_hv(-2025, "value for >-var '%s' is %g, which is greater than its declared highest value (%g%s)",
                                 var.getName(), x, mx, var.getUnitsStringBlank());
        // The stretching policies change the variable itself and then go on to store the real,
        // which now lies at the end of the range.
        default: StretchRange(var, x, policy == OUTBOUNDS_STRETCH_NOTE); break;
        }
    }
    v.setStateReal(UNDEF_STATE, x, var);
    return nullptr;
}

// Installs a filled vector of n floats as the value's likelihood.
void InstallVector(Valu2_bn& v, std::vector<float>& vec, const Varbl_bn& var) {
    // The vector is copied into a new[] array because setLikeli takes ownership and the value
    // later frees it with delete[]. setLikeli also derives the state when the vector is
    // determinate.
    const int n = var.numstates;
    MakeNoValue(v);
    // A variable without states cannot hold a vector, so it is left with no value.
    if (n <= 0) return;
    float* p = new float[(size_t)n];
    std::memcpy(p, vec.data(), sizeof(float) * (size_t)n);
    v.setLikeli(p, var);
}

// Reads a likelihood list; t at '{' or '(' (after '~' for a complement).
rept_hv* ReadList(const Text& tx, const char* t, Valu2_bn& v, Varbl_bn& var, OutBoundsEN policy, bool complement,
                  const char** stop) {
    const char* e = tx.e;
    const int n = var.numstates;
    // Unlisted states weigh 0 in a plain list and 1 in a complement. With states a, b, c, "{a, b
    // 0.5}" gives {1, 0.5, 0} and "~{b 0.25}" gives {1, 0.25, 1}.
    std::vector<float> vec((size_t)(n > 0 ? n : 0), complement ? 1.0f : 0.0f);
    const char* p = t + 1;
    const char* endp;
    // Text that ends right after the bracket is accepted as an empty list, and the starting vector
    // stands as it is.
    if (p >= e) {
        endp = e;
    } else if (*p == '}' || *p == ')') {
        endp = p + 1;
    } else {
        const char* cont = IsContinuous(var) ? " continuous" : "";
        for (;;) {
            p = SkipBlanks(p, e);
            const char* item = p;
            enum { STATES, REALS, GAUSS } kind = STATES;
            int s1 = 0, s2 = 0;
            double a = 0, b = 0;
            const char* q = p;
            if (p < e && (*p == '<' || *p == '>' || *p == '[')) {
                // Starting from the failure signal sends a variable without states straight to the
                // interval of reals.
                rept_hv* r = Fail_rept_hv;
                if (var.hasStates()) r = ReadIntervalDiscrete(tx, p, var, &q, &s1, &s2);
                // A genuine report means that the text did start as an interval of states, so
                // reading it again as reals would only hide the better message.
                if (r && r != Fail_rept_hv) return r;
                if (r == Fail_rept_hv) {
                    if (!IsContinuous(var)) return newerrwait_hv(-2814, "error in '%.40s'", tx.quote(item).c_str());
                    int ls, hs;
                    if (rept_hv* r2 = ReadIntervalReal(tx, p, var, policy, &q, &ls, &hs, &a, &b)) return r2;
                    kind = REALS;
                }
            } else {
                // A single state is treated as a range of one, so it shares the weighting loop
                // with intervals.
                s1 = s2 = ReadState(p, e, var, &q);
                // A state given by its number ends at a blank or the item's
                // end: "0.2" is no state 0 with weight .2, and a number split
                // in two would enter a finding the text never meant.
                const bool numbered =
                    p < e && (*p == '#' || (!var.levels && (std::isdigit((unsigned char)*p) || *p == '+' || *p == '-')));
                if (s1 >= 0 && numbered && q < e && !IsBlank(*q) && !std::strchr(",/)}", *q)) {
                    const char* itemEnd = q;
                    while (itemEnd < e && !std::strchr(",/)}", *itemEnd)) ++itemEnd;
                    const std::string text(item, (size_t)(itemEnd - item));
                    return newerrwait_hv(-2819,
                                         "the likelihood item '%.40s' of variable %s has a state number run into "
                                         "what follows it (a state and its weight need a blank between them, as in "
                                         "'1 0.25', or name the state, as in 'yes 0.25')",
                                         text.c_str(), var.getName());
                }
                // Whatever is not a state must be a mean and a standard deviation joined by "+-",
                // such as "5+-2".
                if (s1 < 0) {
                    double mean, sd;
                    const char* r;
                    // r + 2 < e ensures that at least one character follows the sign pair before
                    // it is read.
                    bool ok = ReadNumber(p, e, &mean, &r) && r + 2 < e && r[0] == '+' && r[1] == '-';
                    if (!ok) {
                        // A leading letter suggests a misspelt label, which deserves a clearer
                        // message than a general syntax error.
                        if (p < e && std::isalpha((unsigned char)*p))
                            return newerrwait_hv(-2878, "unknown state '%.40s' for value of%s variable %s",
                                                 tx.quote(item).c_str(), cont, var.getName());
                        return newerrwait_hv(-2779, "syntax error in '%.40s' for value of%s variable %s",
                                             tx.quote(item).c_str(), cont, var.getName());
                    }
                    if (!ReadNumber(r + 2, e, &sd, &q))
                        return newerrwait_hv(-2816, "'%.20s' does not start with a valid number", tx.quote(r + 2).c_str());
                    if (sd < 0)
                        return newerrwait_hv(-2817,
                                             "standard deviations in gaussian findings must not be negative, but %g is",
                                             sd);
                    a = mean;
                    b = sd;
                    kind = GAUSS;
                }
            }
            p = SkipBlanks(q, e);
            // The weight of an item that gives none: a listed state counts fully in a plain list
            // and is excluded in a complement.
            double w = complement ? 0 : 1;
            if (p >= e)
                return newerrwait_hv(-2730, "'%.20s' does not start with a valid number", tx.quote(p).c_str());
            // strchr also finds the terminating NUL of its list, so a NUL inside the text has to
            // be tested for separately, or it would pass as a separator.
            if (!std::strchr(",/)}", *p) || *p == 0) {
                const char* r = nullptr;
                int err = 0;
                // This reader is given no end pointer; the NUL at the end of the Text copy is what
                // stops it.
                w = strtod2_hv(p, &r, &err);
                if (err || !r || r == p || w == UndefDbl_hv)
                    return newerrwait_hv(-2730, "'%.20s' does not start with a valid number", tx.quote(p).c_str());
                if (w < 0)
                    return newerrwait_hv(-2818,
                                         "likelihood numbers in a likelihood finding must not be negative, but %g is", w);
                if (w > FLT_MAX) w = FLT_MAX;   // what a likelihood entry can hold
                p = SkipBlanks(r, e);
                if (p >= e)
                    return newerrwait_hv(-2730, "'%.20s' does not start with a valid number", tx.quote(p).c_str());
                if (!std::strchr(",/)}", *p) || *p == 0)
                    return newerrwait_hv(-2781, "syntax error before '%.40s'", tx.quote(p).c_str());
            }
            // Without states the items are still checked for syntax, but there is no vector to
            // fill.
            if (n > 0) {
                if (kind == STATES) {
                    // In a plain list the greatest weight wins where items overlap, so "{a 0.3, a
                    // 0.8}" leaves 0.8 in either order. In a complement the later item overwrites
                    // the earlier one.
                    for (int i = s1; i <= s2; ++i) {
                        if (complement) vec[(size_t)i] = (float)w;
                        else if ((float)w > vec[(size_t)i]) vec[(size_t)i] = (float)w;
                    }
                } else if (kind == REALS) {
                    IncrRectLikevec(vec.data(), w, a, b, var);
                } else {
                    IncrGaussLikevec(vec.data(), w, a, b, var);
                }
            }
            ++p;   // the separator
            if (p >= e) {
                endp = e;
                break;
            }
            if (*p == ')' || *p == '}') {
                endp = p + 1;
                break;
            }
            if (SkipBlanks(p, e) >= e)
                return newerrwait_hv(-2779, "syntax error in '%.40s' for value of%s variable %s", tx.quote(item).c_str(),
                                     cont, var.getName());
        }
    }
    // The value is touched only here, after the whole list has been read without an error.
    InstallVector(v, vec, var);
    *stop = endp;
    return nullptr;
}

// The reading into a fresh value `v`.
rept_hv* ReadValue(const Text& tx, Valu2_bn& v, Varbl_bn& var, OutBoundsEN policy, const char** stop) {
    const char* e = tx.e;
    const char* t = SkipBlanks(tx.b, e);
    const int n = var.numstates;
    // The whole text names a state.
    if (t < e) {
        // Comes before all the syntax below, so a text that as a whole names a state is taken as
        // that state even if it begins with a character such as '[' or '*'.
        int s = var.findState(t, e);
        if (s >= 0) {
            v.setState(s, var);
            *stop = e;
            return nullptr;
        }
    }
    // Empty or blank text is a success with no value, as v is still unset.
    if (t >= e) {
        *stop = e;
        return nullptr;
    }
    const char c = *t;
    // Only this one character is consumed; *stop lets the caller deal with what follows.
    if (c == '*' || c == '?') {
        *stop = t + 1;
        return nullptr;
    }
    if (c == '<' || c == '>' || c == '[') {
        rept_hv* r = Fail_rept_hv;
        int lo = 0, hi = 0;
        if (var.hasStates()) r = ReadIntervalDiscrete(tx, t, var, stop, &lo, &hi);
        if (!r) {
            // A range of one state is stored as a plain state, which also brings the real of its
            // level for a discrete variable. A wider range needs a likelihood vector.
            if (lo == hi) {
                v.setState(lo, var);
            } else {
                std::vector<float> vec((size_t)n);
                SetRectStatesLikevec(vec.data(), lo, hi, var);
                InstallVector(v, vec, var);
            }
            return nullptr;
        }
        // Only the failure signal goes on to the interval of reals, and only a continuous variable
        // may use that form.
        if (r != Fail_rept_hv) return r;
        if (!IsContinuous(var))
            return newerrwait_hv(-3628, "error starting with '%.40s' for value of discrete variable %s",
                                 tx.quote(t).c_str(), var.getName());
        int ls, hs;
        double a, b;
        if (rept_hv* r2 = ReadIntervalReal(tx, t, var, policy, stop, &ls, &hs, &a, &b)) return r2;
        // An interval of no width is a known real, so it goes through the same range policy as a
        // plain number.
        if (a == b) return EnterReal(v, var, a, policy);
        // An interval open at both ends says nothing, so it is accepted as no value.
        if (IsNegInf(a) && IsPosInf(b)) return nullptr;
        if (var.hasStates()) {
            // Both ends in one bin make a plain state, and the exact ends are dropped: with
            // boundaries 0, 10, 20 the interval "[2,8]" is just the first state.
            if (ls == hs) {
                if (ls >= 0) v.setState(ls, var);   // both ends beyond one side: no value
            } else {
                std::vector<float> vec((size_t)n);
                SetRectLikevec(vec.data(), a, b, var);
                InstallVector(v, vec, var);
            }
        } else {
            // Without states the ends themselves are kept. The call needs a value that owns no
            // vector, which holds because v is fresh.
            v.makeInterval(a, b);
        }
        return nullptr;
    }
    if (c == '{' || c == '(') return ReadList(tx, t, v, var, policy, false, stop);
    if (c == '~') {
        if (t + 1 < e && (t[1] == '{' || t[1] == '('))
            return ReadList(tx, t + 1, v, var, policy, true, stop);
        return newerrwait_hv(-2778, "'~' must be followed by '{' or '(', but it isn't in '%.40s'", tx.quote(t).c_str());
    }
    const char* q;
    // A state is tried before a number. ReadState declines plain numbers for a continuous
    // variable, so those reach the real and Gaussian forms below.
    int s = ReadState(t, e, var, &q);
    if (s >= 0) {
        v.setState(s, var);
        *stop = q;
        return nullptr;
    }
    // A discrete variable has no further forms, so its text ends here with an error.
    if (!IsContinuous(var))
        return newerrwait_hv(-3629, "error starting with '%.40s' for value of discrete variable %s",
                             tx.quote(t).c_str(), var.getName());
    double x;
    if (!ReadNumber(t, e, &x, &q))
        return newerrwait_hv(-2815, "illegal number '%.30s' for variable '%s'", tx.quote(t).c_str(), var.getName());
    // Without a '+' directly after it the number is a plain real, and the rest of the text is left
    // to the caller through *stop.
    if (q >= e || *q != '+') {
        *stop = q;
        return EnterReal(v, var, x, policy);
    }
    if (q + 1 >= e || q[1] != '-')
        return newerrwait_hv(-2784, "'+' must be followed by '-' for standard deviation in '%.30s' for variable '%s'",
                             tx.quote(t).c_str(), var.getName());
    double sd;
    const char* r;
    if (!ReadNumber(q + 2, e, &sd, &r))
        return newerrwait_hv(-2783, "illegal number '%.30s' as standard deviation for variable '%s'",
                             tx.quote(q + 2).c_str(), var.getName());
    if (sd < 0)
        return newerrwait_hv(-3845, "standard deviation is given as '%.30s', but must not be negative, for variable '%s'",
                             tx.quote(q + 2).c_str(), var.getName());
    *stop = r;
    // No spread means that the mean is known exactly, so it is entered as a real under the range
    // policy.
    if (sd == 0) return EnterReal(v, var, x, policy);
    // An unlimited spread tells nothing about the variable, hence no value.
    if (IsPosInf(sd)) return nullptr;
    // With states the Gaussian is turned into weights over them, and the mean and deviation are
    // not kept; a stateless variable stores the two numbers.
    if (var.hasStates()) {
        std::vector<float> vec((size_t)n);
        SetGaussLikevec(vec.data(), x, sd, var);
        InstallVector(v, vec, var);
    } else {
        v.makeGaussian(x, sd);
    }
    return nullptr;
}

// ---- Writing ----

// The fewest significant digits that the reader reads back as the same
// double ("%g" whenever that suffices).
void AddReal(strin_hv& out, double x) {
    char buf[40];
    // Seventeen significant digits are enough for a double. 0.1 stops at once as "0.1", while 1/3
    // goes on to 16 digits.
    for (int digits = 6; digits <= 17; ++digits) {
        Snprintf8_hv(buf, sizeof buf, "%.*g", digits, x);
        const char* end = nullptr;
        double back = StrinToDoubleStd_hv(buf, buf + std::strlen(buf), &end);
        if (back == x) break;
    }
    out.add8(buf);
}

void AddMissing(strin_hv& out) {
    if (CaseFileMissingChar) out.addch((char)CaseFileMissingChar);
}

// The name of a state in a list: the variable's name, else '#' and the index.
void AddListName(strin_hv& out, int i, const Varbl_bn& var, bool human) {
    if (human) {
        char buf[72];
        out.add(statetostr1(i, &var, buf));
        return;
    }
    // The whole array can be null or the UNDEF_PTR marker, and a single entry can be null, so each
    // is tested before a name is used.
    char* const* names = var.statenames && (const void*)var.statenames != UNDEF_PTR ? var.statenames : nullptr;
    if (names && names[i]) {
        var.printmStateName(i, out);
        return;
    }
    char buf[16];
    out.add8(GetDefaultStateStringm_bn(i, buf));
}

// The human form shows the label from statetostr1, the file form the name that the variable prints
// for its states.
void AddState(strin_hv& out, int st, const Varbl_bn& var, bool human) {
    if (human) {
        char buf[72];
        out.add(statetostr1(st, &var, buf));
    } else {
        var.printmStateName(st, out);
    }
}

// Tries the shortest faithful form first: Gaussian, interval, real, single state, run of states,
// and at last a list of weights. The Gaussian and interval cases must come first because the union
// then holds a number, which must not be read as a vector pointer.
void WriteValue(const Valu2_bn& v, strin_hv& out, const Varbl_bn& var, bool human, const char* noneText) {
    const int n = var.numstates;
    if (v.state == VALU_GAUSSIAN) {
        AddReal(out, v.real);
        out.add8("+-");
        AddReal(out, v.upper);
        return;
    }
    if (v.state == VALU_INTERVAL) {
        out.addch('[');
        AddReal(out, v.real);
        out.add8(human ? ", " : ",");
        AddReal(out, v.upper);
        out.addch(']');
        return;
    }
    // The real is preferred for a continuous variable because a state tells only its bin. A
    // discrete variable goes on to write its state.
    if (IsContinuous(var) && v.real != UndefDbl_hv && !std::isnan(v.real)) {
        AddReal(out, v.real);
        return;
    }
    const float* p = v.likeli;
    if (!p || n <= 0) {
        if (v.state >= 0 && v.state < n) AddState(out, v.state, var, human);
        else if (human) {
            if (noneText) out.add(noneText);
        } else {
            AddMissing(out);
        }
        return;
    }
    // Only a weight of exactly 1 allows the bare state. State 1 with {0, 0.5, 0} goes on to the
    // list form, which keeps the 0.5.
    if (v.state >= 0 && v.state < n && p[v.state] == 1) {
        AddState(out, v.state, var, human);
        return;
    }
    // A run of states can be written as an interval only where their order means something.
    // Variables of unknown measure count as ordered, and the comparison relies on the order of the
    // measure constants.
    bool ordered = (var.hasStates() && IsContinuous(var)) || var.measure == UNKNOWN_MEASURE ||
                   var.measure >= ORDINAL_MEASURE;
    if (ordered) {
        int first = -1, last = -1;
        // Looks for one unbroken run of ones with zeros elsewhere: {0, 1, 1, 0} gives first 1 and
        // last 2, while {1, 0, 1} or a weight of 0.5 ends the search.
        bool run = true;
        for (int i = 0; i < n && run; ++i) {
            if (p[i] == 1) {
                if (first < 0) first = i;
                else if (last != i - 1) run = false;
                last = i;
            } else if (p[i] != 0) {
                run = false;
            }
        }
        if (run && first >= 0) {
            // Continuous runs are written by their bin boundaries, the upper one being levels[last
            // + 1]. With boundaries 0, 10, 20, 30, 40, states 1 to 2 are written as "[10,30]".
            const bool cont = IsContinuous(var) && var.levels;
            // Full weight on every state rules nothing out, which is the same as no value.
            if (first == 0 && last == n - 1) {
                AddMissing(out);
            } else if (first == 0) {
                // A run from the first state needs only its upper end; the branch for '>' does the
                // same with the lower end of a run that reaches the last state.
                out.addch('<');
                if (cont) AddReal(out, var.levels[last + 1]);
                else AddState(out, last, var, human);
            } else if (last == n - 1) {
                out.addch('>');
                if (cont) AddReal(out, var.levels[first]);
                else AddState(out, first, var, human);
            } else {
                out.addch('[');
                if (cont) AddReal(out, var.levels[first]);
                else AddState(out, first, var, human);
                out.add8(human ? ", " : ",");
                if (cont) AddReal(out, var.levels[last + 1]);
                else AddState(out, last, var, human);
                out.addch(']');
            }
            return;
        }
    }
    int ones = 0;
    for (int i = 0; i < n; ++i)
        if (p[i] == 1) ++ones;
    // The complement is chosen when more than half of the weights are 1, as it then has fewer
    // entries. For states a to e with {1, 1, 0, 1, 0.5}, three ones exceed 5 / 2 = 2, giving "~{c,
    // e 0.5}".
    const bool complement = ones > n / 2;
    // skip is the weight of a state left out and bare the weight of a name without a number. Both
    // must match the starting vector and the default weight in ReadList, or lists would read back
    // with other weights.
    const float skip = complement ? 1.0f : 0.0f, bare = complement ? 0.0f : 1.0f;
    if (complement) out.addch('~');
    out.addch('{');
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (p[i] == skip) continue;
        if (any) out.add8(", ");
        any = true;
        AddListName(out, i, var, human);
        if (p[i] != bare) out.printf(" %.7g", (double)p[i]);
    }
    out.addch('}');
}

}  // namespace

// Reads into a fresh value and swaps it in only on success, so an error leaves this value as it
// was, and the destructor of v frees whatever is discarded. The variable is passed on to be
// changed in place, since a stretching policy can widen its range.
rept_hv* Valu2_bn::fromStringm(const char* start, const char* end, Varbl_bn& var, OutBoundsEN policy,
                               const char** stop) {
    // Set before reading, so that on an error the caller finds *stop at the start.
    if (stop) *stop = start;
    static const char none[] = "";   // no text reads as empty
    Text tx(start ? start : none, start ? end : none);
    Valu2_bn v;
    const char* at = tx.b;
    rept_hv* r = ReadValue(tx, v, var, policy, &at);
    if (r) return r;
    SWAPc(*this, v);
    // The reader's position lies in the private copy, so its offset is carried over to the
    // caller's own text. With a null start there is no such text, and *stop stays null.
    if (stop && start) *stop = start + (at - tx.b);
    return nullptr;
}

rept_hv* Valu2_bn::fromStringm(const strin_hv& text, Varbl_bn& var, OutBoundsEN policy, const char** stop) {
    // A string without a buffer is read as empty text, and its end pointer is then not used.
    const char* s = text.start ? text.start : "";
    const char* e = text.start ? text.endText : s;
    return fromStringm(s, e, var, policy, stop);
}

// The file form has no text of its own for an absent value; it relies on CaseFileMissingChar,
// hence the null.
void Valu2_bn::toStringm(strin_hv& out, const Varbl_bn& var) const { WriteValue(*this, out, var, false, nullptr); }

void Valu2_bn::toStringHuman(strin_hv& out, const Varbl_bn& var, const char* noneText) const {
    WriteValue(*this, out, var, true, noneText);
}
