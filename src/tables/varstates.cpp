// States of a variable: looking a state up from text, the texts written for
// states, and adding, removing and reordering states with the checks of
// those changes.
#include "tables/variable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "tables/legal.h"
#include "foundation/arrays.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/strarray.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "foundation/unicode.h"
#include "textio/Print.h"

// Turns text into state indexes, states into display text, and carries out changes to the set of
// states. Lookups wrap their input in a Look and try a sequence of steps, from exact name to
// looser matches, where the order of the steps decides between competing readings. Label functions
// choose among title, name, level text and a default, and may return the variable's own string
// instead of the caller's buffer. The check methods examine arguments and report errors, while
// addStates, removeState and reorderStates rely on assertions or on no test at all, so the checks
// belong before them. Changes keep names, titles, comments and levels in step with numstates.
char OtherState_bn[31] = "other";

namespace {

// UNDEF_PTR is a marker and not an array, so it must be filtered out before an entry is read.
bool IsRealArray(char* const* a) { return a && (const void*)a != UNDEF_PTR; }

char* const* NamesOf(const Varbl_0_bn& v) { return IsRealArray(v.statenames) ? v.statenames : nullptr; }
char* const* TitlesOf(const Varbl_0_bn& v) { return IsRealArray(v.statetitles) ? v.statetitles : nullptr; }

// The bytes of a text: a marked UTF-16 text up to its zero unit.
size_t TextLen(const char* t) {
    // Half of the bytes of plain Latin letters in UTF-16 are zero, so strlen would stop inside the
    // text. The 2 counts the marker.
    if (IsMarkedUtf16_hv(t)) return 2 + Utf16UnitBytes_hv(t + 2, (size_t)INT_MAX);
    return std::strlen(t);
}

// A text to look up: a span of bytes, and whether it came as a C string
// (whose numbers are read by the C library's rules).
struct Look {
    const char* s;
    const char* e;
    bool cform;
    size_t len() const { return (size_t)(e - s); }
    // Recognises the marker bytes by length as well as value, since a span need not end in a zero
    // byte.
    bool marked() const { return len() >= 2 && (unsigned char)s[0] == 0xFF && (unsigned char)s[1] == 0xFE; }
};

Look CLook(const char* text) { return Look{text, text + TextLen(text), true}; }

// Compares raw bytes, marker included, so a UTF-16 text matches a UTF-16 entry with the same units
// but not the same word stored in 8 bits.
bool SameBytes(const Look& t, const char* entry) {
    if (!entry) return false;
    size_t n = TextLen(entry);
    return n == t.len() && std::memcmp(t.s, entry, n) == 0;
}

// The first match wins when entries repeat. Null entries, which stand for states without a text,
// are skipped.
int FindIn(const Look& t, char* const* arr, int n) {
    if (!arr) return UNDEF_STATE;
    for (int i = 0; i < n; ++i)
        if (SameBytes(t, arr[i])) return i;
    return UNDEF_STATE;
}

// Case is folded byte by byte, which would corrupt the comparison of 16-bit units, so marked
// entries are refused. The casts matter because toupper is undefined for negative char values.
bool SameIgnoringCase(const Look& t, const char* entry) {
    if (!entry || IsMarkedUtf16_hv(entry)) return false;
    size_t n = std::strlen(entry);
    if (n != t.len()) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper((unsigned char)t.s[i]) != std::toupper((unsigned char)entry[i])) return false;
    return true;
}

int FindInsens(const Look& t, char* const* arr, int n) {
    if (!arr || t.marked()) return UNDEF_STATE;
    for (int i = 0; i < n; ++i)
        if (SameIgnoringCase(t, arr[i])) return i;
    return UNDEF_STATE;
}

// A decimal integer making up the whole of [s, e): with the C form, as strtol
// reads it (leading blanks and a sign), with at least one digit; otherwise an
// optional sign and one or more digits.  Out-of-range values saturate.
bool ReadWholeInt(const char* s, const char* e, bool cform, long long* k) {
    const char* p = s;
    // Only the C form skips leading blanks, as strtol would; a span starting with a blank is not a
    // number.
    if (cform) {
        while (p < e && std::isspace((unsigned char)*p)) ++p;
    }
    bool neg = false;
    if (p < e && (*p == '+' || *p == '-')) neg = *p++ == '-';
    if (p == e || !std::isdigit((unsigned char)*p)) return false;
    long long v = 0;
    // Once v reaches ten times INT_MAX further digits are read but not added. That keeps v from
    // overflowing while leaving it far above a possible state index, so a very long number is out
    // of range and does not wrap to a valid state.
    for (; p < e && std::isdigit((unsigned char)*p); ++p)
        if (v < (long long)INT_MAX * 10) v = v * 10 + (*p - '0');
    // Trailing characters spoil the number: "3x" is not state 3.
    if (p != e) return false;
    *k = neg ? -v : v;
    return true;
}

// Step H: '#' and an index.  1: valid and in range (state in *st); 0: the
// text begins with '#' but names no state; -1: it does not begin with '#'.
int IndexStep(const Look& t, int n, int* st) {
    if (t.len() == 0 || t.s[0] != '#') return -1;
    long long k;
    if (ReadWholeInt(t.s + 1, t.e, t.cform, &k) && k >= 0 && k < n) {
        *st = (int)k;
        return 1;
    }
    // Kept apart from -1 so that the lenient lookups can stop here. With 3 states "#2" gives 1,
    // "#3" gives 0 and "abc" gives -1.
    return 0;
}

// Step D: a bare index.
int BareIndex(const Look& t, int n) {
    long long k;
    if (ReadWholeInt(t.s, t.e, t.cform, &k) && k >= 0 && k < n) return (int)k;
    return UNDEF_STATE;
}

// The whole text as a real: strtod for the C form, the string's own reader
// for spans.
bool ReadWholeReal(const Look& t, double* x) {
    if (t.len() == 0) return false;
    if (t.cform) {
        if (t.marked()) return false;
        char* end = nullptr;
        errno = 0;
        // strtod reads until the text stops being a number, which needs the terminating zero that
        // a C-form Look has and a span may lack.
        double v = std::strtod(t.s, &end);
        // The number must reach the end exactly, so "3 kg" is rejected.
        if (end == t.s || end != t.e) return false;
        *x = v;
        return true;
    }
    const char* stop = nullptr;
    double v = StrinToDouble_hv(t.s, t.e, &stop);
    // The reader signals failure by the undefined value, so a text that yields that value cannot
    // be used as a number.
    if (v == UndefDbl_hv || stop != t.e) return false;
    *x = v;
    return true;
}

int FindOtherIn(char* const* arr, int n) {
    if (!arr || n <= 0) return UNDEF_STATE;
    // The last state is tried first, so a catch-all at the end wins over an earlier state of the
    // same name. For "other", "a", "other" the answer is 2.
    if (arr[n - 1] && std::strcmp(arr[n - 1], OtherState_bn) == 0) return n - 1;
    for (int i = 0; i < n; ++i)
        if (arr[i] && std::strcmp(arr[i], OtherState_bn) == 0) return i;
    return UNDEF_STATE;
}

int OtherStep(const Varbl_0_bn& v) {
    int s = FindOtherIn(NamesOf(v), v.numstates);
    if (s >= 0) return s;
    return FindOtherIn(TitlesOf(v), v.numstates);
}

// Guards the bare-index step: with levels, or on a continuous variable, a plain number may mean a
// value and must not be taken for an index.
bool NoLevelsNotContinuous(const Varbl_0_bn& v) { return !v.levels && v.discrete != CONTINUOUS_VAR; }

// Name and/or title, then '#' and an index (decisive).
int FindStateCore(const Varbl_0_bn& v, const Look& t, bool names, bool titles) {
    int n = v.numstates;
    if (names) {
        int s = FindIn(t, NamesOf(v), n);
        if (s >= 0) return s;
    }
    if (titles) {
        int s = FindIn(t, TitlesOf(v), n);
        if (s >= 0) return s;
    }
    int st;
    // The index form comes last, so a state actually named "#1" is found by its name before "#1"
    // is read as an index.
    int h = IndexStep(t, n, &st);
    return h == 1 ? st : UNDEF_STATE;
}

// The family of lenient lookups: N, T, H (decisive), then the later steps.
enum LenientEN { DENOTED, LABELED_OTHER, LABELED };

// Exact matches come before looser ones, so that a state named "A" beside one named "a" is found
// by its own spelling. how decides whether numbers go through the levels and whether a failed
// search may end at the "other" state.
int FindLenient(const Varbl_0_bn& v, const Look& t, LenientEN how) {
    int n = v.numstates;
    int s = FindIn(t, NamesOf(v), n);
    if (s >= 0) return s;
    s = FindIn(t, TitlesOf(v), n);
    if (s >= 0) return s;
    int h = IndexStep(t, n, &s);
    if (h == 1) return s;
    // A '#' text that names no state ends the search, so "#9" on a variable with 3 states does not
    // end up at "other".
    if (h == 0) return UNDEF_STATE;
    if (how == DENOTED && v.levels) {
        double x;
        if (ReadWholeReal(t, &x)) {
            int r = v.toStateFromReal(x);
            if (r >= 0) return r;
            // An out-of-range number on a continuous variable does not fall back to "other". With
            // thresholds 0, 10, 20 the text "25" gives UNDEF_STATE in the C form, while a span
            // returns the special number from the mapping.
            if (v.discrete == CONTINUOUS_VAR) return t.cform ? UNDEF_STATE : r;
            return OtherStep(v);   // its levels skip step D
        }
    }
    s = FindInsens(t, NamesOf(v), n);
    if (s >= 0) return s;
    s = FindInsens(t, TitlesOf(v), n);
    if (s >= 0) return s;
    // Reached by a text that is not a number, or when there are no levels; a bare index has no
    // meaning for a continuous variable.
    if (how == DENOTED && v.discrete == CONTINUOUS_VAR) return OtherStep(v);
    if (NoLevelsNotContinuous(v)) {
        s = BareIndex(t, n);
        if (s >= 0) return s;
    }
    return how == LABELED ? UNDEF_STATE : OtherStep(v);
}

}  // namespace

// ---- State lookup --------------------------------------------------------------------

int Varbl_0_bn::findStateNamed(const char* text) const {
    return text ? FindStateCore(*this, CLook(text), true, false) : UNDEF_STATE;
}
int Varbl_0_bn::findStateNamed(const char* start, const char* end) const {
    return start ? FindStateCore(*this, Look{start, end, false}, true, false) : UNDEF_STATE;
}
int Varbl_0_bn::findStateTitled(const char* text) const {
    return text ? FindStateCore(*this, CLook(text), false, true) : UNDEF_STATE;
}
int Varbl_0_bn::findStateTitled(const char* start, const char* end) const {
    return start ? FindStateCore(*this, Look{start, end, false}, false, true) : UNDEF_STATE;
}
int Varbl_0_bn::findState(const char* text, bool titlesOnly) const {
    return text ? FindStateCore(*this, CLook(text), !titlesOnly, true) : UNDEF_STATE;
}
int Varbl_0_bn::findState(const char* start, const char* end, bool titlesOnly) const {
    return start ? FindStateCore(*this, Look{start, end, false}, !titlesOnly, true) : UNDEF_STATE;
}

// Stricter than the lenient lookups: titles, other letter case and "other" are not tried. Unlike
// them it tells a text that matches nothing, BAD_STATE, from the explicit "@undef", though a null
// text also gives UNDEF_STATE.
int FindStateNamed(const char* text, const Varbl_0_bn& var) {
    if (!text) return UNDEF_STATE;
    Look t = CLook(text);
    int n = var.numstates;
    int s = FindIn(t, NamesOf(var), n);
    if (s >= 0) return s;
    if (IndexStep(t, n, &s) == 1) return s;
    if (NoLevelsNotContinuous(var)) {
        s = BareIndex(t, n);
        if (s >= 0) return s;
    }
    // Tested after the names, so a state whose name is "@undef" takes precedence over the special
    // word.
    if (text[0] == '@') {
        if (std::strcmp(text, "@undef") == 0) return UNDEF_STATE;
        if (std::strcmp(text, "@imposs") == 0) return IMPOSS_STATE;
        if (std::strcmp(text, "@every") == 0) return EVERY_STATE;
    }
    return BAD_STATE;
}

int FindStateDenoted(const char* text, const Varbl_0_bn& var) {
    return text ? FindLenient(var, CLook(text), DENOTED) : UNDEF_STATE;
}

int FindStateDenoted(const char* start, const char* end, const Varbl_0_bn& var) {
    return start ? FindLenient(var, Look{start, end, false}, DENOTED) : UNDEF_STATE;
}

int FindStateDenoted(strinu& text, const Varbl_0_bn& var) {
    const int n = text.length();
    const char16_t* u = text.getCStr();
    bool narrow = true;
    for (int i = 0; i < n; ++i)
        if (u[i] > 255) narrow = false;
    // Sized for the wide case: 2 marker bytes, 2 per unit and a 2-byte zero. Three units need 10
    // bytes.
    char* c = new char[2 * (size_t)n + 4];
    if (narrow) {
        for (int i = 0; i < n; ++i) c[i] = (char)u[i];
        c[n] = 0;
    } else {
        // The marker makes TextLen and the comparisons treat the bytes as UTF-16, so that they can
        // match a marked name or title.
        c[0] = (char)0xFF;
        c[1] = (char)0xFE;
        std::memcpy(c + 2, u, 2 * (size_t)n);
        c[2 + 2 * n] = 0;
        c[3 + 2 * n] = 0;
    }
    // Done after the units have been copied into c, since u points at the string's own text.
    text.clear();
    int s = UNDEF_STATE;
    try {
        s = FindStateDenoted(c, var);
    } catch (...) {
        // The buffer is a plain array, so it has to be released here as well before the exception
        // travels on.
        delete[] c;
        throw;
    }
    delete[] c;
    return s;
}

int FindStateLabeled_Other(const char* text, const Varbl_0_bn& var) {
    return text ? FindLenient(var, CLook(text), LABELED_OTHER) : UNDEF_STATE;
}
int FindStateLabeled_Other(const char* start, const char* end, const Varbl_0_bn& var) {
    return start ? FindLenient(var, Look{start, end, false}, LABELED_OTHER) : UNDEF_STATE;
}
int FindStateLabeled(const char* text, const Varbl_0_bn& var) {
    return text ? FindLenient(var, CLook(text), LABELED) : UNDEF_STATE;
}

// ---- State texts ---------------------------------------------------------------------

const IntervalStrs TerseIntervalStrs_hv = {"Any Value", "< ", ">= ", " to "};
const IntervalStrs VerboseIntervalStrs_hv = {"Any Value", "Less than ", "More than ", " to "};
const IntervalStrs VeryTerseIntervalStrs_hv = {"Any", "<", ">=", "-"};

// The order carries meaning: each pair has its negative word at an even index and its positive
// word at the next odd one, and the functions below divide by 2 to find the pair. Entries must be
// lower case, because BoolWordIndex folds just the text it is given.
const char* const bool_table[10] = {"false", "true", "f", "t", "no", "yes", "off", "on", "absent", "present"};

const NumFormat_hv HumanLevelsNF = {6, 0, 2, false, true, false, false, 0, 0};
const NumFormat_hv HumanLevelsExactNF = {32767, 0, 1, false, false, false, false, 0, 0};
const NumFormat_hv HumanLevelsDateNF = {8, 0, 0, false, false, false, false, 0, 0};

namespace {

const char* const DefaultLabels[10] = {"state0", "state1", "state2", "state3", "state4",
                                       "state5", "state6", "state7", "state8", "state9"};

bool IsUndefReal(double x) { return x == UndefDbl_hv || std::isnan(x); }

// The label of a negative or out-of-range state, or null for a state of the
// variable.
const char* SpecialLabel(int st, const Varbl_0_bn* var) {
    // Tested before the sign of st; without a variable there is no upper limit, and a large st
    // goes on to get a default label.
    if (var && st >= var->numstates) return "<out-of-range>";
    if (st >= 0) return nullptr;
    if (st == IMPOSS_STATE) return "x";
    if (st == UNDEF_STATE) return " ";
    return "<bad>";
}

const char* DefaultLabel(int st, char* buf) {
    // A negative st would read before the table. LabelSource has already answered those through
    // SpecialLabel.
    if (st <= 9) return DefaultLabels[st];
    Snprintf8_hv(buf, 72, "state%d", st);
    return buf;
}

// The source text of a label: title, name, level text, default.
const char* LabelSource(int st, const Varbl_0_bn* var, const IntervalStrs& strs, char* buf) {
    // The result may be a literal, the variable's own title or name, or buf, so a caller must not
    // free it or assume that buf was written.
    const char* special = SpecialLabel(st, var);
    if (special) return special;
    if (!var) return DefaultLabel(st, buf);
    char* const* titles = TitlesOf(*var);
    // An empty or UTF-16 title is passed over in favour of the name, as the result is used as an
    // 8-bit text.
    if (titles && titles[st] && titles[st][0] && !IsMarkedUtf16_hv(titles[st])) return titles[st];
    char* const* names = NamesOf(*var);
    if (names && names[st]) return names[st];
    if (var->levels) {
        // Null comes back for an undefined level, and the default label is used then.
        const char* lv = StateToStrHumanLevels(st, var, strs, buf);
        if (lv) return lv;
    }
    return DefaultLabel(st, buf);
}

bool IsNegInf(double x) { return IsNegInfinity_hv(x); }
bool IsPosInf(double x) { return IsPosInfinity_hv(x); }

// Index of a word of bool_table, ignoring case, or -1.
int BoolWordIndex(const char* name) {
    if (!name) return -1;
    for (int k = 0; k < 10; ++k) {
        const char* w = bool_table[k];
        size_t i = 0;
        for (; w[i] && name[i]; ++i)
            if (std::tolower((unsigned char)name[i]) != w[i]) break;
        // Both words must end together, so "t" does not match "true" and goes on to its own entry
        // at index 3.
        if (!w[i] && !name[i]) return k;
    }
    return -1;
}

// printf into a buffer of `size` bytes, cut to fit; the characters written.
int Fmt(char* buf, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int k = Vsnprintf8_hv(buf, (size_t)size, format, args);
    va_end(args);
    return k;
}

// A number by "%g" into buf.
const char* G(double x, char* buf, int size) {
    Snprintf8_hv(buf, (size_t)size, "%g", x);
    return buf;
}

}  // namespace

// Accepts just these two numbers; callers must deal with BAD_STATE or EVERY_STATE beforehand.
const char* ToStringmSpecialState_bn(int st) {
    if (st == IMPOSS_STATE) return "@imposs";
    if (st == UNDEF_STATE) return "@undef";
    ASSERT_hv(0);
}

const char* ToStringmState_bn(int st, char* buf) {
    if (st < 0) return ToStringmSpecialState_bn(st);
    // The table has 21 entries, for states 0 to 20. Larger numbers are written to buf, where '#',
    // ten digits and the zero byte fit in 16 bytes.
    if (st <= 20) return DefStateNames[st];
    Snprintf8_hv(buf, 16, "#%d", st);
    return buf;
}

// Unlike ToStringmState_bn, a negative state is not checked here and is written with its sign, as
// in "#-3".
const char* GetDefaultStateStringm_bn(int st, char* buf) {
    if (st >= 0 && st <= 20) return DefStateNames[st];
    Snprintf8_hv(buf, 16, "#%d", st);
    return buf;
}

const char* GetDefaultStateIDName_bn(int st, char* buf) {
    // The first built-in set is read up to entry 20, so it must hold at least 21 names. Before the
    // sets exist the names are written as "s0", "s1" and so on.
    if (st >= 0 && st <= 20 && NumCommonStateNames > 0) return CommonStateNames[0][st];
    Snprintf8_hv(buf, 16, "s%d", st);
    return buf;
}

void Varbl_bn::printmStateName(int st, strin_hv& out) const {
    if (st < 0) {
        out.add8(ToStringmSpecialState_bn(st));
        return;
    }
    char* const* names = NamesOf(*this);
    // A state at or beyond numstates is treated as unnamed and gets the default text, not an
    // assertion.
    const char* name = names && st < numstates ? names[st] : nullptr;
    if (name) {
        if (IsMarkedUtf16_hv(name)) {
            // Units may stand at any byte boundary: copy them out aligned.
            size_t bytes = Utf16UnitBytes_hv(name + 2, (size_t)INT_MAX);
            char16_t* u = new char16_t[bytes / 2 + 1];
            std::memcpy(u, name + 2, bytes);
            u[bytes / 2] = 0;
            out.addUnicode(u);
            delete[] u;
        } else {
            out.add8(name);
        }
        return;
    }
    char buf[16];
    out.add8(GetDefaultStateStringm_bn(st, buf));
}

// The text is not cut or cleaned, and it may point into the variable, so it lasts only as long as
// that title or name does.
const char* statetostr1(int st, const Varbl_0_bn* var, char* buf) {
    return LabelSource(st, var, VerboseIntervalStrs_hv, buf);
}

char* statetostr2(int st, const Varbl_0_bn* var, char* buf, int limit) {
    // The label is built apart from buf because limit may make buf smaller than the 72 bytes the
    // label functions may need.
    char src[72];
    const char* text = LabelSource(st, var, TerseIntervalStrs_hv, src);
    bool title8 = false;
    if (var && st >= 0 && st < var->numstates) {
        char* const* titles = TitlesOf(*var);
        // With an 8-bit title underscores are left as they are; in other labels, such as names,
        // where they stand in for spaces, they become blanks.
        title8 = titles && titles[st] && !IsMarkedUtf16_hv(titles[st]);
    }
    // Control characters become blanks (one for a run); letters beyond
    // ASCII stay, and the cut at the limit falls between characters.
    int k = 0;
    for (const char* p = text; *p && k < limit; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c < 32 || c == 127) {
            // Drops a control character that follows a blank, so "a", tab, newline, "b" becomes "a
            // b". Ordinary blanks in a row are kept.
            if (k > 0 && buf[k - 1] == ' ') continue;
            c = ' ';
        } else if (c == '_' && !title8) {
            c = ' ';
        }
        buf[k++] = (char)c;
    }
    if (k > 0 && ((unsigned char)buf[k - 1] & 0x80)) {
        // Back to the first byte of the last character; drop it unless it
        // is whole.
        int lead = k - 1;
        while (lead > 0 && ((unsigned char)buf[lead] & 0xC0) == 0x80) --lead;
        const unsigned char c = (unsigned char)buf[lead];
        // The first byte of a UTF-8 character gives its length. If a limit of 3 cuts a text of
        // "ab" and a 2-byte letter, one byte of the letter was copied where 2 are needed, so k
        // goes back to 2 and "ab" remains.
        const int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (k - lead < need) k = lead;
    }
    buf[k] = 0;
    return buf;
}

const char* StateToStrHumanName(int st, const Varbl_0_bn& var, char* buf, int limit, bool useName) {
    char* const* names = NamesOf(var);
    // A name is returned whole, without regard to limit; the limit applies to the label made
    // below.
    if (useName && names && st >= 0 && st < var.numstates && names[st]) return names[st];
    return statetostr2(st, &var, buf, limit);
}

const char* Varbl_bn::getStateLabel3(int st, int limit, char* buf) const {
    char* const* titles = TitlesOf(*this);
    const char* title = titles && st >= 0 && st < numstates ? titles[st] : nullptr;
    if (!title) return statetostr2(st, this, buf, limit);
    int chars;
    if (IsMarkedUtf16_hv(title)) {
        size_t bytes = Utf16UnitBytes_hv(title + 2, (size_t)INT_MAX);
        chars = (int)(bytes / 2);
        // A second marker at the start of the units is not a visible character and is not counted.
        if (chars > 0 && (unsigned char)title[2] == 0xFF && (unsigned char)title[3] == 0xFE) --chars;
    } else {
        chars = (int)std::strlen(title);
    }
    // A title that fits is returned directly and buf stays untouched, so callers must use the
    // returned pointer.
    if (chars <= limit) return title;
    // The marker of a UTF-16 title counts as one of the characters copied.
    const bool wide = IsMarkedUtf16_hv(title);
    // For a limit of 10, a wide title takes the marker, 10 units and a zero unit, the 24 bytes
    // that the buffer rule allows for.
    const int n = CopyStrLimited_hv(buf, title, wide ? limit + 1 : limit);
    // The cut falls between characters: a character the limit would split
    // (a UTF-8 sequence, a surrogate pair) is left out whole.
    if (wide) {
        if (n > 1) {
            // The last unit is put together from bytes, low byte first, as buf may not be aligned
            // for 16-bit reads. A value from D800 to DBFF is the first half of a surrogate pair
            // whose second half was cut off.
            const unsigned unit = (unsigned char)buf[2 * (n - 1)] | (unsigned)(unsigned char)buf[2 * (n - 1) + 1] << 8;
            if (unit >= 0xD800 && unit <= 0xDBFF) buf[2 * (n - 1)] = buf[2 * (n - 1) + 1] = 0;
        }
    }
    return buf;
}

const char* StateToStrHumanLevels(int st, const Varbl_0_bn* var, const IntervalStrs& strs, char* buf) {
    const int size = 69;
    if (st < 0 || !var || !var->levels) return nullptr;
    // levels[st + 1] is read further down, so st must be an actual state.
    ASSERT_hv(st < var->getNumStates());
    const char* u = var->getUnitsStringBlank();
    char a[40], b[40];
    if (var->discrete == DISCRETE_VAR) {
        double L = var->levels[st];
        if (IsUndefReal(L)) return nullptr;
        // The format depends on the number. Whole ones use the exact format; from 1500 to 3000, a
        // number with four decimals that two cannot hold uses the date format. Thus 2000.0625
        // takes the date format and 2000.5 the ordinary one.
        const NumFormat_hv* nf = &HumanLevelsNF;
        if (L == std::floor(L)) nf = &HumanLevelsExactNF;
        else if (L * 1e4 == std::floor(L * 1e4) && L * 100 != std::floor(L * 100) && L >= 1500 && L <= 3000)
            nf = &HumanLevelsDateNF;
        PrintNumber_hv(a, L, *nf);
        Fmt(buf, size, "%s%s", a, u);
        return buf;
    }
    double x = var->levels[st], y = var->levels[st + 1];
    if (IsUndefReal(x) || IsUndefReal(y)) return nullptr;
    // An interval of no width is a single value and is written as one number.
    if (x == y) {
        PrintNumber_hv(a, x, HumanLevelsNF);
        Fmt(buf, size, "%s%s", a, u);
        return buf;
    }
    // Sorted so that the text runs from low to high for falling thresholds too.
    double lo = x < y ? x : y, hi = x < y ? y : x;
    if (IsNegInf(lo) && IsPosInf(hi)) return strs.any;
    if (IsNegInf(lo)) {
        PrintNumber_hv(b, hi, HumanLevelsNF);
        Fmt(buf, size, "%s%s%s", strs.less, b, u);
    } else if (IsPosInf(hi)) {
        PrintNumber_hv(a, lo, HumanLevelsNF);
        Fmt(buf, size, "%s%s%s", strs.more, a, u);
    } else {
        NumFormat_hv nf = HumanLevelsNF;
        PrintNumber_hv(a, lo, nf);
        PrintNumber_hv(b, hi, nf);
        // Raises the precision until the two ends look different, up to 12 digits. At six
        // significant digits 1000001 and 1000002 would print alike and the interval would seem
        // empty. The copy nf is needed because the shared format is constant.
        while (std::strcmp(a, b) == 0 && nf.sigDigits < 12) {
            ++nf.sigDigits;
            PrintNumber_hv(a, lo, nf);
            PrintNumber_hv(b, hi, nf);
        }
        Fmt(buf, size, "%s%s%s%s", a, strs.to, b, u);
    }
    return buf;
}

char* StateToStr1(char* buf, const Varbl_0_bn& var, const char* name, int st) {
    const int size = 97;
    ASSERT_hv(st < var.getNumStates());
    const char* V = name ? name : var.getName();
    const char* u = var.getUnitsStringBlank();
    char* const* names = NamesOf(var);
    char a[32], b[32];
    int k;
    if (st < 0) {
        k = Fmt(buf, size, "%s=%s", V, ToStringmSpecialState_bn(st));
    } else if (names && names[st]) {
        // Names from bool_table are shortened to a sign, so state "yes" of x reads "+x" and "no"
        // reads "-x".
        int pos = IsPositiveState_bn(names[st]);
        if (pos > 0) k = Fmt(buf, size, "+%s", V);
        else if (pos < 0) k = Fmt(buf, size, "-%s", V);
        else k = Fmt(buf, size, "%s=%s", V, names[st]);
    } else if (!var.levels) {
        k = Fmt(buf, size, "%s=%d", V, st);
    } else if (var.discrete == DISCRETE_VAR) {
        k = Fmt(buf, size, "%s=%s%s", V, G(var.levels[st], a, 32), u);
    } else {
        double x = var.levels[st], y = var.levels[st + 1];
        bool xinf = IsNegInf(x) || IsPosInf(x);
        // The lower end is excluded if it is infinite, or if the state before has no width and
        // already holds that value. With thresholds 0, 5, 5, 10, state 1 is written "x=5" and
        // state 2 "5<x<=10".
        const char* left = xinf || (st > 0 && x == var.levels[st - 1]) ? "<" : "<=";
        // The last state includes a finite upper end, while an inner state leaves it to its
        // neighbour: thresholds 0, 10, 20 give "0<=x<10" and "10<=x<=20".
        const char* right = st == var.numstates - 1 && !(IsNegInf(y) || IsPosInf(y)) ? "<=" : "<";
        if (IsNegInf(x) && IsPosInf(y)) k = Fmt(buf, size, "%s=any-value", V);
        else if (IsNegInf(x)) k = Fmt(buf, size, "%s%s%s%s", V, right, G(y, b, 32), u);
        else if (IsPosInf(y)) k = Fmt(buf, size, "%s%s%s%s", G(x, a, 32), u, left, V);
        else if (x == y) k = Fmt(buf, size, "%s=%s%s", V, G(x, a, 32), u);
        else k = Fmt(buf, size, "%s%s%s%s%s%s", G(x, a, 32), left, V, right, G(y, b, 32), u);
    }
    // A failed format counts as no characters, so the returned end does not fall before buf.
    if (k < 0) k = 0;
    // A text cut to the buffer ends on a whole character, which may be
    // before size - 1: its end is where the text ends.
    if (k > size - 1) k = (int)std::strlen(buf);
    return buf + k;
}

// Counts bytes, not characters. States without a name add nothing, and a variable without names
// gives 0.
int MaxStateNameLen(const Varbl_0_bn& var) {
    char* const* names = NamesOf(var);
    int m = 0;
    if (!names) return 0;
    for (int i = 0; i < var.numstates; ++i)
        if (names[i]) m = std::max(m, (int)std::strlen(names[i]));
    return m;
}

int MaxStateTitleLen(const Varbl_0_bn& var) {
    char buf[72];
    int m = 0;
    // Measures the label that would be shown, so a state without a title counts with its name,
    // level text or default label.
    for (int i = 0; i < var.numstates; ++i) m = std::max(m, (int)std::strlen(statetostr1(i, &var, buf)));
    return m;
}

int MaxStateTitleLen2(const Varbl_0_bn& var, int limit) {
    // buf has room for 80 bytes and the terminating zero. A label is cut to limit, so the loop can
    // stop once a label of that length is found.
    ASSERT_hv(limit <= 80);
    char buf[81];
    int m = 0;
    for (int i = 0; i < var.numstates && m < limit; ++i)
        m = std::max(m, (int)std::strlen(statetostr2(i, &var, buf, limit)));
    return m;
}

bool IsBoolStateNames_bn(char* const* names, bool* reversed) {
    if (!IsRealArray(names) || !names[0] || !names[1]) return false;
    int a = BoolWordIndex(names[0]), b = BoolWordIndex(names[1]);
    // Both words must belong to one pair and differ: "yes" and "off" fail, and so do "yes" and
    // "YES". For "Yes", "No" the indexes are 5 and 4, so the pair is 2 and the positive word comes
    // first.
    if (a < 0 || b < 0 || a / 2 != b / 2 || a == b) return false;
    if (reversed) *reversed = (a % 2 == 1);
    return true;
}

int IsPositiveState_bn(const char* name) {
    int k = BoolWordIndex(name);
    if (k < 0) return 0;
    // The negative side adds 1 because "false" has index 0, which would otherwise look like no
    // match. "false" gives -1, "true" 1 and "absent" -9.
    return k % 2 == 1 ? k : -(k + 1);
}

// ---- State changes ---------------------------------------------------------------------

int Varbl_0_bn::checkStateName(const char* name, int state, char* buf) const {
    return CheckStateName(name, state, NamesOf(*this), numstates, 0, buf);
}

namespace {

bool InArray(const char* text, char* const* arr, int n) {
    if (!arr) return false;
    for (int i = 0; i < n; ++i)
        if (arr[i] && std::strcmp(arr[i], text) == 0) return true;
    return false;
}

// A made-up name: prefix and the counter, the first not in `avoid`.
char* MadeUpName(const char* prefix, int& counter, char* const* avoid, int n) {
    char buf[32];
    for (;;) {
        // The counter belongs to the caller and moves on with each attempt, so consecutive calls
        // cannot produce the same name.
        Snprintf8_hv(buf, sizeof buf, "%s%d", prefix, counter++);
        if (!InArray(buf, avoid, n)) return NewStrCopy_hv(buf);
    }
}

// The array of n + k texts for a names, titles or comments array: old ones
// around the given ones.  Old texts move (a built-in set is copied).
char** MergeTexts(char** old, bool common, int n, int first, int k, char** given) {
    char** out = new char*[(size_t)(n + k) > 0 ? (size_t)(n + k) : 1]();
    for (int i = 0; i < n; ++i) {
        char* t = old ? old[i] : nullptr;
        // Built-in texts are shared and must not become owned by this variable. Other texts move
        // as pointers, so afterwards just the old array may be deleted, not its texts.
        if (t && common) t = NewStrCopy_hv(t);
        // With 3 old states and 2 new ones at index 1, old states 0, 1, 2 go to 0, 3, 4, and the
        // new ones take 1 and 2.
        out[i < first ? i : i + k] = t;
    }
    for (int j = 0; j < k; ++j) out[first + j] = given ? given[j] : nullptr;
    return out;
}

}  // namespace

void Varbl_0_bn::addStates(int first, int k, char** names, char** titles, char** comments, const double* lv,
                           bool freeOld) {
    // A shallow copy shares its arrays with another record, which would be left with deleted or
    // changed arrays.
    ASSERT_hv(!sharesubs);
    const int n = numstates;
    ASSERT_hv(0 <= first && first <= n && k >= 0);
    // Names.
    char** oldNames = IsRealArray(statenames) ? statenames : nullptr;
    // When neither side has names the variable stays unnamed. Otherwise the whole array must be
    // filled, and the missing side gets made-up names.
    if (oldNames || names) {
        bool common = IsCommonStateNames(oldNames);
        char** out = MergeTexts(oldNames, common, n, first, k, names);
        int counter = 1;
        if (!oldNames) {
            for (int i = 0; i < n + k; ++i) {
                if (i >= first && i < first + k) continue;
                // Avoids the names being added. Two unnamed states with "x" inserted at 1 become
                // "orig_state_1", "x", "orig_state_2".
                out[i] = MadeUpName("orig_state_", counter, names, k);
            }
        }
        if (!names) {
            for (int j = 0; j < k; ++j) out[first + j] = MadeUpName("added_state_", counter, oldNames, n);
        }
        // The texts have moved to the new array, so just the array of pointers is deleted, and a
        // built-in set is left alone.
        if (freeOld && oldNames && !common) delete[] oldNames;
        statenames = out;
    }
    // Titles and comments.
    char** oldTitles = IsRealArray(statetitles) ? statetitles : nullptr;
    if (oldTitles || titles) {
        char** out = MergeTexts(oldTitles, false, n, first, k, titles);
        if (freeOld) delete[] oldTitles;
        statetitles = out;
    }
    char** oldComments = IsRealArray(statecomments) ? statecomments : nullptr;
    if (oldComments || comments) {
        char** out = MergeTexts(oldComments, false, n, first, k, comments);
        if (freeOld) delete[] oldComments;
        statecomments = out;
    }
    // Levels.
    if (!levels && !lv) {
        if (n == 0 && k > 0) {
            int L = discrete == DISCRETE_VAR ? k : k + 1;
            levels = new double[L]();
        }
    } else {
        double* out;
        if (discrete == DISCRETE_VAR) {
            out = new double[(size_t)(n + k) > 0 ? (size_t)(n + k) : 1]();
            // State-numbers shift in the same way as the texts, which keeps each with its state.
            for (int i = 0; i < n; ++i) out[i < first ? i : i + k] = levels ? levels[i] : 0;
            for (int j = 0; j < k; ++j) out[first + j] = lv ? lv[j] : 0;
        } else if (n == 0) {
            out = new double[(size_t)k + 1]();
            // The first states of a variable that is not discrete need k + 1 thresholds in lv, one
            // more than when states are added to existing ones.
            if (lv)
                for (int j = 0; j <= k; ++j) out[j] = lv[j];
        } else {
            // Thresholds: the given ones go right after threshold `first`
            // (before threshold 0 when first is 0).
            out = new double[(size_t)(n + k) + 1];
            // For thresholds 0, 10, 20 with 12 and 15 added at state 1 the result is 0, 10, 12,
            // 15, 20. Without new values the threshold at first is repeated, so adding one state
            // gives 0, 10, 10, 20, and the new state has no width.
            int w = 0;
            if (first == 0) {
                for (int j = 0; j < k; ++j) out[w++] = lv ? lv[j] : levels[0];
                for (int i = 0; i <= n; ++i) out[w++] = levels ? levels[i] : lv[k - 1];
            } else {
                for (int i = 0; i <= first; ++i) out[w++] = levels ? levels[i] : lv[0];
                for (int j = 0; j < k; ++j) out[w++] = lv ? lv[j] : levels[first];
                for (int i = first + 1; i <= n; ++i) out[w++] = levels ? levels[i] : lv[k > 0 ? k - 1 : 0];
            }
        }
        // Must follow the copying above, which reads the old levels.
        if (freeOld) delete[] levels;
        levels = out;
    }
    numstates = n + k;
}

void Varbl_0_bn::addStates(int first, int k, char* text, bool freeOld) {
    if (!text) {
        addStates(first, k, nullptr, nullptr, nullptr, nullptr, freeOld);
        return;
    }
    if (k == 1) {
        // A single name is not split, so it may contain commas or blanks; its text passes to the
        // variable as it is.
        char* one[1] = {text};
        addStates(first, 1, one, nullptr, nullptr, nullptr, freeOld);
        return;
    }
    vec_strings items;
    StringToArrStrings_hv(text, items);
    delete[] text;
    // The number of names found limits the number of states: with k = 3 and the text "a,b" two
    // states are added. checkArgsAddStates reports such a mismatch beforehand.
    int m = std::min(k, items.num());
    char** names = new char*[(size_t)m > 0 ? (size_t)m : 1];
    for (int i = 0; i < m; ++i) {
        names[i] = items[i];
        items[i] = nullptr;   // taken over by the variable
    }
    addStates(first, m, names, nullptr, nullptr, nullptr, freeOld);
    // Frees the temporary pointer array alone; the names in it now belong to the variable.
    delete[] names;
}

void Varbl_0_bn::removeState(int index, bool freeTexts) {
    ASSERT_hv(!sharesubs);
    const int n = numstates;
    // A built-in set becomes a private copy, whose removed name nobody else holds.
    const bool wasCommon = IsCommonStateNames(statenames);
    // The shifting below works in place and would otherwise alter a set that other variables
    // share.
    if (wasCommon) statenames = UnCommonizeStateNames_hv(statenames, n);
    // There is one more threshold than states, so the state and the level to remove may have
    // different indexes. With 0, 10, 20, 30, index 1 removes state 1 and threshold 10, so state 0
    // then reaches to 20; index 3 removes state 2 and threshold 30.
    int st = index, lvIndex = index;
    if (discrete != DISCRETE_VAR && index == n) {
        st = n - 1;
        lvIndex = n;
    }
    ASSERT_hv(0 <= st && st < n);
    char** arrays[3] = {IsRealArray(statenames) ? statenames : nullptr, statetitles, statecomments};
    for (char** arr : arrays) {
        if (!arr) continue;
        if (freeTexts || (wasCommon && arr == statenames)) delete[] arr[st];
        for (int i = st; i < n - 1; ++i) arr[i] = arr[i + 1];
        // The array keeps its size, and clearing the last entry avoids two entries pointing at one
        // text.
        arr[n - 1] = nullptr;
    }
    if (levels) {
        // Must be taken before numstates is lowered, as it is the old number of levels that has to
        // be shifted.
        int L = numLevels();
        for (int i = lvIndex; i < L - 1; ++i) levels[i] = levels[i + 1];
    }
    numstates = n - 1;
}

void Varbl_0_bn::reorderStates(const int* order) {
    ASSERT_hv(!sharesubs);
    const int n = numstates;
    // The rearrangement is done in place, so a shared built-in set must first become a private
    // copy.
    if (IsCommonStateNames(statenames)) statenames = UnCommonizeStateNames_hv(statenames, n);
    char** arrays[3] = {IsRealArray(statenames) ? statenames : nullptr, statetitles, statecomments};
    // The same order is applied to each array, so texts and levels stay with their state. For a,
    // b, c and order 2, 0, 1 the result is b, c, a. An order with repeated or out-of-range entries
    // must be refused beforehand by checkArgsReorderStates.
    for (char** arr : arrays)
        if (arr) ReorderArrayBlocksInplace(arr, 1, n, order);
    if (levels) ReorderArrayBlocksInplace(levels, 1, n, order);
}

rept_hv* Varbl_bn::checkArgsAddStates(int first, const char* text, int k, const char* word,
                                      vec_strings* list) const {
    const int n = numstates;
    if (first < 0 || first > n)
        return newerrwait_hv(-2688,
                             "can't add states to %s '%s' (which has %d states), starting at state %d, because "
                             "there is no state with that index",
                             word, getName(), n, first);
    if (k < 0)
        return newerrwait_hv(-2689, "can't add %d states to %s '%s', because that number is negative", k, word,
                             getName());
    // Without a text there are no names to test, and addStates makes up any that are needed.
    if (!text) return nullptr;
    if (!NamesOf(*this))
        return newerrwait_hv(-2701,
                             "can't add states with state names to %s '%s', because its existing states are not "
                             "currently named (to fix, name existing states, or add states without names)",
                             word, getName());
    vec_strings own;
    vec_strings& names = list ? *list : own;
    // The caller's list may already hold entries, so the tests below look at those added from here
    // on.
    int start = names.num();
    if (k == 1) names.add(NewStrCopy_hv(text));
    else StringToArrStrings_hv(text, names);
    int m = names.num() - start;
    if (k != 1 && m != k)
        return newerrwait_hv(-2702, "can't add %d states to %s '%s', because supplied list of new state names has %d "
                                    "entries",
                             k, word, getName(), m);
    for (int i = 0; i < m; ++i) {
        const char* nm = names[start + i];
        if (!nm) continue;
        char mesg[LEGAL_NAME_MESG_LEN] = "";
        // n is the index just past the existing states, so the name is tested as that of a state
        // yet to be added.
        if (checkStateName(nm, n, mesg)) {
            char ord[BUF_GetOrdinalStr] = "";
            const char* o = m > 1 ? GetOrdinalStrNumeric_0_Based_hv(i + 1, ord) : "";
            return newerrwait_hv(-2704, "can't add the requested states to %s '%s', since the %s new state %s", word,
                                 getName(), o, mesg);
        }
    }
    // The test above knows just the names already in the variable, so repeats within the new list
    // have to be found here. Letter case counts.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < i; ++j) {
            const char* a = names[start + i];
            const char* b = names[start + j];
            if (a && b && std::strcmp(a, b) == 0)
                return newerr_hv(-2703,
                                 "can't add the requested states to %s '%s', because requested state name '%s' "
                                 "appears more than once",
                                 word, getName(), a);
        }
    return nullptr;
}

// Valid indexes run to n - 1 for a discrete variable and to n for others, where n means the last
// threshold, as in removeState. In both cases at least one state must remain.
rept_hv* Varbl_bn::checkArgsRemoveState(int index, const char* word) const {
    const int n = numstates;
    if (discrete == DISCRETE_VAR) {
        if (n == 1)
            return newerr_hv(-2692, "can't remove the only state of %s %s (discrete %ss must have at least one state)",
                             word, getName(), word);
        if (0 <= index && index < n) return nullptr;
    } else {
        if (n == 0)
            return newerr_hv(-2690,
                             "can't remove a state from %s %s, because it is a continuous variable which hasn't "
                             "been discretized",
                             word, getName());
        if (n == 1)
            return newerr_hv(-3733,
                             "removing the last state of continuous %s %s would undiscretize it, which can't be "
                             "done by this method",
                             word, getName());
        if (0 <= index && index <= n) return nullptr;
    }
    return newerr_hv(-2691,
                     "can't remove state #%d from %s %s (which has states from #0 to #%d), because there is no "
                     "state with that index",
                     index, word, getName(), n - 1);
}

rept_hv* Varbl_bn::checkArgsReorderStates(const int* order, const char* word, const void* /*undo*/) const {
    const int n = numstates;
    ASSERT_hv(order != nullptr || n == 0);
    if (discrete == CONTINUOUS_VAR)
        return newerr_hv(-2693, "can't change the order of states of %s %s, because it is continuous", word,
                         getName());
    // Only a warning: the tests go on and the reordering may still be accepted.
    if (measure > PROXIMAL_MEASURE)
        newwarn_hv(-2694, "changing the order of states of %s %s makes it no longer ordinal", word, getName());
    char ord[BUF_GetOrdinalStr];
    // This pass must come first, because the entries are used below as indexes into seen.
    for (int i = 0; i < n; ++i)
        if (order[i] < 0 || order[i] >= n)
            return newerr_hv(-2695,
                             "can't change the order of states of %s %s, because the reorder array is bad; its %s "
                             "entry is %d, but they must be between 0 and %d inclusive",
                             word, getName(), GetOrdinalStr_0_Based_hv(i + 1, ord), order[i], n - 1);
    bool stackMarks[60];
    // Up to 60 states are marked on the stack; a larger array comes from the heap and is deleted
    // after the loop, which ends without an early return for that reason.
    bool* seen = n <= 60 ? stackMarks : new bool[(size_t)n];
    std::memset(seen, 0, (size_t)(n > 0 ? n : 0));
    rept_hv* r = nullptr;
    for (int i = 0; i < n && !r; ++i) {
        // With n entries in range, the absence of duplicates proves that each state is moved
        // exactly once. For the order 0, 2, 2 the third entry is reported and state 1 would have
        // been left without an old state.
        if (seen[order[i]])
            r = newerr_hv(-2696,
                          "can't change the order of states of %s %s, because the reorder array is bad;  its %s entry "
                          "is a duplicate (%d) of a previous entry",
                          word, getName(), GetOrdinalStr_0_Based_hv(i + 1, ord), order[i]);
        seen[order[i]] = true;
    }
    if (seen != stackMarks) delete[] seen;
    return r;
}
