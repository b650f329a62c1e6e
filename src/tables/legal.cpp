// Legality checks of names and tables.
#include "tables/legal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/ProbUtils.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "foundation/stredit.h"

namespace {

// Field names and the object kind as messages show them.
constexpr const char* FUNCTABLE_FIELD = "functable";
constexpr const char* PROBS_FIELD = "probs";
constexpr const char* NODE_KIND = "node";

// Lets a missing name go into a %s format as an empty string.
const char* Safe(const char* text) {
    return text ? text : "";
}

// UNDEF_PTR is a marker address and not text, so it has to be ruled out, like null, before a
// pointer is read or freed.
bool IsRealText(const char* text) {
    return text && text != UNDEF_PTR;
}

// Sets the repair status of a report of its own (a shared report stands for
// many faults) and throws one the user halted.
rept_hv* Settle(rept_hv* r, int status) {
    if (!r) return r;
    // With ERR_REMAINS the report keeps the status it already has. The status is set before the
    // throw below, so a halted report carries it too.
    if (status != ERR_REMAINS && !r->isGeneric()) r->fixed = status;
    if (r->didUserAbort()) ThrowRept(r);
    return r;
}

// Keeps the first report of severity error or worse; until there is one,
// the latest.
void Keep(rept_hv*& kept, rept_hv* r) {
    if (!r) return;
    // Given two warnings and then two errors, the second warning replaces the first, the first
    // error replaces that, and the second error is dropped.
    if (kept && kept->severity >= ERROR_ERR) return;
    kept = r;
}

// Fills the empty entries of a name array after its check, making the array
// when it is missing.
void FillEmptyNames(char**& names, int n, const DefaultName_fn& defaultName, bool blanksToUnderscores) {
    ASSERT_hv(n >= 0);
    if (!IsRealText((const char*)names)) {
        // `names` is a reference, so the caller receives the new array and owns it. The array and
        // its strings come from new[] and must be released with delete[].
        names = new char*[(size_t)(n > 0 ? n : 1)];
        for (int i = 0; i < n; ++i) names[i] = nullptr;
    }
    for (int i = 0; i < n; ++i) {
        char* name = names[i];
        // Usable names stay as they are; null, the undefined marker and the empty string all get a
        // default.
        if (IsRealText(name) && name[0]) continue;
        char buf[32] = {0};
        defaultName(i, buf);
        // Ends the text within the buffer even if the callback filled all 32 bytes; a callback
        // must not write more than that.
        buf[31] = 0;
        if (blanksToUnderscores)
            for (char* p = buf; *p; ++p)
                if (*p == ' ') *p = '_';
        // Only an empty string gets here as real text, and it is freed before its slot is
        // overwritten. Null and the marker own no memory.
        if (IsRealText(name)) delete[] name;
        size_t len = strlen(buf);
        names[i] = new char[len + 1];
        memcpy(names[i], buf, len + 1);
    }
}

}  // namespace

// ---- Names ----

rept_hv* CheckNetName(char* name, const Bnet_bn*, bool fix) {
    char mesg[LEGAL_NAME_MESG_LEN];
    // With `fix` the name is repaired in place, while the message and the returned flags still
    // lead to a report, marked as patched.
    int problems = CheckLegalName_hv(name, ALL_NAME_PROBLEMS, mesg, fix);
    if (!problems) return nullptr;
    rept_hv* r = newerrwait_hv(-3274, "%s", mesg);
    return Settle(r, fix ? ERR_PATCHED : ERR_REMAINS);
}

int LegalNodeName(char* name, const NameTaken_fn& taken, char* buf, bool fix) {
    int problems = CheckLegalName_hv(name, ALL_NAME_PROBLEMS, buf, fix);
    // Asked after the legality check, so a name that was just repaired is tested in its new form.
    // A clash is only reported, not repaired, and its message replaces the one already in `buf`.
    if (IsRealText(name) && taken && taken(name)) {
        if (buf) Snprintf8_hv(buf, LEGAL_NAME_MESG_LEN, "'%s' is the name of another node", name);
        problems |= NAME_REPEATED;
    }
    return problems;
}

int LegalLinkName(const char* name, int predn, const char* const* inputNames, int numInputs, bool hasLinkNames,
                  int skip, char* buf) {
    ASSERT_hv(0 <= predn && predn < numInputs);
    // Flags in `skip` are problems the caller accepts, so they are removed from the set to look
    // for.
    int problems = CheckLegalName_hv(name, ALL_NAME_PROBLEMS & ~skip, buf);
    if (hasLinkNames && !(skip & NAME_REPEATED) && IsRealText(name) && inputNames) {
        for (int i = 0; i < numInputs; ++i) {
            // The input's own slot is passed over, since the name may already be stored there.
            if (i == predn || !streql_hv(name, inputNames[i])) continue;
            // An earlier problem keeps its message; the repeat then shows only in the returned
            // flags.
            if (!problems && buf) Snprintf8_hv(buf, LEGAL_NAME_MESG_LEN, "is not unique");
            problems |= NAME_REPEATED;
            break;
        }
    }
    return problems;
}

int CheckStateName(const char* name, int state, const char* const* stateNames, int numStates, int skip,
                   char* buf) {
    // `state` may equal numStates, which suits a name for a state not yet in the array: each
    // existing name then belongs to another state.
    ASSERT_hv(0 <= state && state <= numStates);
    int problems = CheckLegalName_hv(name, ALL_NAME_PROBLEMS & ~skip, buf);
    if (stateNames && !(skip & NAME_REPEATED) && IsRealText(name)) {
        for (int i = 0; i < numStates; ++i) {
            if (!IsRealText(stateNames[i]) || !streql_hv(name, stateNames[i])) continue;
            // The search ends at the first match, even when that is the state's own slot. With
            // names a, b, a, checking state 0 finds itself and reports nothing, while checking
            // state 2 meets state 0 and reports the repeat.
            if (i != state) {
                if (!problems && buf) Snprintf8_hv(buf, LEGAL_NAME_MESG_LEN, "%.30s is not unique", name);
                problems |= NAME_REPEATED;
            }
            break;
        }
    }
    return problems;
}

int LegalLinknames(char** names, int n, char* buf, bool fix) {
    // Link names are optional both as a whole and one by one, so neither kind of absence is looked
    // for.
    return CheckLegalNames_hv(names, n, ALL_NAME_PROBLEMS & ~(NAMES_MISSING | NAME_MISSING), buf, fix);
}

int CheckStateNames(char** names, int n, char* buf, bool fix) {
    // State names may be missing altogether, but an array that exists must name each state: only
    // NAMES_MISSING is masked out here, not NAME_MISSING.
    return CheckLegalNames_hv(names, n, ALL_NAME_PROBLEMS & ~NAMES_MISSING, buf, fix);
}

rept_hv* CheckLinknames(char**& names, int n, const DefaultName_fn& defaultName, bool fix) {
    // A repair may have to fill empty entries, which needs the callback; a plain check does not.
    ASSERT_hv(defaultName || !fix);
    char mesg[LEGAL_NAMES_MESG_LEN];
    // With `fix` this call already repairs the names in place, but `mesg` is kept for the report.
    // Entries that are still empty are filled further down.
    if (!LegalLinknames(names, n, mesg, fix)) return nullptr;
    rept_hv* r = newerrwait_hv(-3276, "%s", mesg);
    if (!fix) return Settle(r, ERR_REMAINS);
    FillEmptyNames(names, n, defaultName, true);
    // A filled-in default (the parent's name) may repeat another input's
    // name; those repeats are renamed now, so that the repaired names pass
    // the next check unchanged.
    LegalLinknames(names, n, nullptr, true);
    return Settle(r, ERR_COVERED);
}

bool HoldsStateNames(char* const* names, int n) {
    if (!names || (const void*)names == UNDEF_PTR) return false;
    for (int i = 0; i < n; ++i)
        if (names[i] && names[i] != UNDEF_PTR) return true;
    return false;
}

char* DefaultStateName(int i, char* buf) {
    // The buffer must have room for 32 characters, the size FillEmptyNames provides. State 0
    // becomes s0.
    Snprintf8_hv(buf, 32, "s%d", i);
    return buf;
}

rept_hv* CheckStatenames(char**& names, int n, bool fix) {
    char mesg[LEGAL_NAMES_MESG_LEN];
    if (!CheckStateNames(names, n, mesg, fix)) return nullptr;
    rept_hv* r = newerrwait_hv(-3275, "%s", mesg);
    if (!fix) return Settle(r, ERR_REMAINS);
    // The defaults contain no blanks, so there is nothing to turn into underscores.
    FillEmptyNames(names, n, [](int i, char* buf) { DefaultStateName(i, buf); }, false);
    CheckStateNames(names, n, nullptr, true);   // a default may repeat a given name
    return Settle(r, ERR_COVERED);
}

// ---- Tables ----

int64_t TableShape::numRows() const {
    ASSERT_hv(numParents >= 0);
    // A node without parents has one row; parents with 2 and 3 states have 6; a parent without
    // states gives 0.
    int64_t rows = 1;
    for (int p = 0; p < numParents; ++p) {
        const int k = parentStates[p];
        ASSERT_hv(k >= 0);
        // The zero test has to come first because k is a divisor. Dividing the limit, and not
        // multiplying the rows, keeps the check itself from overflowing.
        if (k != 0 && rows > INT64_MAX / 2 / k) ThrowRept(VecOver_rept_hv);
        rows *= k;
    }
    return rows;
}

void TableShape::rowToStates(int64_t row, int* states) const {
    // The last parent varies fastest: with parents of 2 and 3 states, row 4 gives 4 % 3 = 1 and
    // leaves 1, so the states are 1, 1. Each count must be positive, which holds for a row below
    // numRows(), since a zero count leaves no rows.
    for (int p = numParents - 1; p >= 0; --p) {
        const int k = parentStates[p];
        states[p] = (int)(row % k);
        row /= k;
    }
}

void TableShape::conditionText(int64_t row, strin_hv& text) const {
    // Without parents the text stays as it was, so the messages built below show an empty pair of
    // brackets.
    if (numParents == 0) return;
    int* states = new int[(size_t)numParents];
    try {
        rowToStates(row, states);
        // A supplied callback formats the whole condition. Otherwise the text is built here, and a
        // parent without a name appears by position, as in Arg0=1,Arg1=2.
        if (condition) {
            condition(states, text);
        } else {
            for (int p = 0; p < numParents; ++p) {
                if (p > 0) text.addch(',');
                if (parentNames && parentNames[p]) text.add(parentNames[p]);
                else text.printf("Arg%d", p);
                text.printf("=%d", states[p]);
            }
        }
    } catch (...) {
        // The callback or the text may throw, and the state array would then leak without this
        // release.
        delete[] states;
        throw;
    }
    delete[] states;
}

rept_hv* CheckDetermin(int* table, const TableShape& shape, bool named, bool fix) {
    const char* nodeName = Safe(shape.nodeName);
    if (!table) {
        return named ? newerrwait_hv(-3263, "discrete `%s` of %s '%s' is missing", FUNCTABLE_FIELD, NODE_KIND,
                                     nodeName)
                     : newerrwait_hv(-3264, "discrete `%s` is missing", FUNCTABLE_FIELD);
    }
    const int highest = shape.numStates - 1;
    const int64_t rows = shape.numRows();
    rept_hv* kept = nullptr;
    for (int64_t row = 0; row < rows; ++row) {
        const int v = table[row];
        // For a child with 3 states the accepted range is -4 to 2, so -5 is reported as negative
        // and 3 as too high. The negative values from -4 to -1 all pass.
        if (v >= -4 && v <= highest) continue;
        strin_hv cond;
        shape.conditionText(row, cond);
        const char* c = cond.getCStr();
        rept_hv* r;
        if (v < -4) {
            r = named ? newerrwait_hv(-3265, "discrete `%s` of %s '%s' is negative (%d) for condition [%s]",
                                      FUNCTABLE_FIELD, NODE_KIND, nodeName, v, c)
                      : newerrwait_hv(-3266, "discrete `%s` entry is negative (%d) for condition [%s]",
                                      FUNCTABLE_FIELD, v, c);
        } else {
            r = named ? newerrwait_hv(-3267,
                                      "discrete `%s` of %s '%s' contains a %d, which is greater than the highest "
                                      "state (%d), for condition [%s]",
                                      FUNCTABLE_FIELD, NODE_KIND, nodeName, v, highest, c)
                      : newerrwait_hv(-3268,
                                      "discrete `%s` entry contains a %d, which is greater than the highest state "
                                      "(%d), for condition [%s]",
                                      FUNCTABLE_FIELD, v, highest, c);
        }
        // Thrown before the repair, so when the user halts, this entry keeps its bad value, though
        // rows before it may already have been changed.
        if (r && r->didUserAbort()) ThrowRept(r);
        // The repaired row points at state 0, and the report is marked as covered and not as
        // patched.
        if (fix) table[row] = 0;
        Keep(kept, Settle(r, fix ? ERR_COVERED : ERR_REMAINS));
    }
    return kept;
}

rept_hv* CheckDeterminv(float* table, const TableShape& shape, bool continuous, double* levels, int numLevels,
                        bool named, bool fix) {
    const char* nodeName = Safe(shape.nodeName);
    if (!table) {
        return named ? newerrwait_hv(-3269, "continuous `%s` of %s '%s' is missing", FUNCTABLE_FIELD, NODE_KIND,
                                     nodeName)
                     : newerrwait_hv(-3270, "continuous `%s` is missing", FUNCTABLE_FIELD);
    }
    if (!continuous) {
        rept_hv* r = newerrwait_hv(-3271, "%s '%s' is not continuous, so it can't have a continuous `%s`",
                                   NODE_KIND, nodeName, FUNCTABLE_FIELD);
        return Settle(r, ERR_REMAINS);
    }
    // Without levels there are no bounds to compare with, so the table passes.
    if (!levels || numLevels <= 0) return nullptr;
    const int64_t rows = shape.numRows();
    rept_hv* kept = nullptr;
    for (int64_t row = 0; row < rows; ++row) {
        // The bounds are found afresh: a repair may have widened them.
        double lowest = levels[0], highest = levels[0];
        for (int i = 1; i < numLevels; ++i) {
            if (levels[i] < lowest) lowest = levels[i];
            if (levels[i] > highest) highest = levels[i];
        }
        const double v = table[row];
        // A NaN entry makes both comparisons false and therefore passes as being inside the
        // bounds.
        const bool below = v < lowest, above = v > highest;
        if (!below && !above) continue;
        const double bound = below ? lowest : highest;
        strin_hv cond;
        shape.conditionText(row, cond);
        const char* c = cond.getCStr();
        const char* side = below ? "lower" : "higher";
        const char* end = below ? "lowest" : "highest";
        rept_hv* r = named ? newerrwait_hv(-3272,
                                           "continuous `%s` of %s '%s' has entry %.30g (which is %s than the %s "
                                           "interval (=%.30g)) for condition [%s]",
                                           FUNCTABLE_FIELD, NODE_KIND, nodeName, v, side, end, bound, c)
                           : newerrwait_hv(-3273,
                                           "continuous `%s` has entry %.30g (which is %s than the %s interval "
                                           "(=%.30g)) for condition [%s]",
                                           FUNCTABLE_FIELD, v, side, end, bound, c);
        if (r && r->didUserAbort()) ThrowRept(r);
        if (fix) {
            // The repair widens the interval and leaves the entry alone. With levels 0, 5, 10 and
            // an entry of 12, the bound is 10, levels[0] differs from it, and the last level
            // becomes 12; an entry of 11 in a later row then passes. With levels 10, 5, 0 it is
            // levels[0] that moves. This relies on the lowest and highest levels standing at the
            // two ends.
            double& moved = levels[0] == bound ? levels[0] : levels[numLevels - 1];
            moved = v;
        }
        Keep(kept, Settle(r, fix ? ERR_PATCHED : ERR_REMAINS));
    }
    return kept;
}

namespace {

// The check of a row of counts with its repairs: what CheckBelvecFix_hv
// repairs in a row of probabilities (a negative entry that is no marker, or
// a NaN, becomes undefined; a row with an impossibility marker becomes
// zeros), but the row is never rescaled: its total is its experience.
int CheckCountsRowFix(float* vec, int n) {
    const int flags = CheckBelvec_hv(vec, n);
    // An impossibility marker decides for the whole row, so it is handled before single entries.
    if (flags & BELVEC_IMPOSS_COND) {
        for (int i = 0; i < n; ++i) vec[i] = 0;
    } else if (flags & (BELVEC_NEGATIVE | BELVEC_NOT_NUMBER)) {
        for (int i = 0; i < n; ++i)
            if (!(vec[i] >= 0) && vec[i] != UndefFloat_hv) vec[i] = UndefFloat_hv;
    }
    // These flags describe the row before its repair, so CheckProbabs can still report what was
    // wrong.
    return flags;
}

}  // namespace

rept_hv* CheckProbabs(float* probs, const TableShape& shape, bool normalized, bool named, bool fix, bool fixSmall,
                      bool zeroOk, bool undefOk, bool* hadUndef) {
    // Cleared before the test for a missing table, so the caller gets a defined value on that path
    // too.
    if (hadUndef) *hadUndef = false;
    const char* nodeName = Safe(shape.nodeName);
    if (!probs) {
        return named ? newerrwait_hv(-3259, "`%s` of %s '%s' are missing", PROBS_FIELD, NODE_KIND, nodeName)
                     : newerrwait_hv(-3260, "`%s` are missing", PROBS_FIELD);
    }
    // Mask of the problems that lead to a report. It has no influence on the repairs: a row can be
    // changed by the fixing checks and still pass without a report.
    int counted = ~0;
    // A row of impossible-condition markers says the same as a row of zeros.
    if (zeroOk) counted &= ~(BELVEC_ALL_ZERO | BELVEC_IMPOSS_COND);
    if (undefOk) counted &= ~(BELVEC_UNDEF_ONE | BELVEC_UNDEF_SOME);
    // Counts are not probabilities: a row such as 3, 5 is valid though it exceeds 1 and does not
    // sum to 1.
    if (!normalized) counted &= ~(BELVEC_SUM_NOT_1 | BELVEC_ABOVE_1);
    const int n = shape.numStates;
    ASSERT_hv(n >= 0);
    const int64_t rows = shape.numRows();
    // Keeps row * n within 64 bits in the loop; n is tested first because it divides.
    if (n > 0 && rows > INT64_MAX / n) ThrowRept(VecOver_rept_hv);
    rept_hv* kept = nullptr;
    for (int64_t row = 0; row < rows; ++row) {
        float* vec = probs + row * n;
        // Without a repair flag the row is only inspected. Probabilities go to the repair that may
        // rescale them, and counts to the one that keeps their total.
        const int found = !(fix || fixSmall) ? CheckBelvec_hv(vec, n)
                          : normalized         ? CheckBelvecFix_hv(vec, n, fixSmall ? 1 : 0)
                                               : CheckCountsRowFix(vec, n);
        // Read from `found` and not from the masked flags, so the caller learns of undefined
        // entries even when undefOk accepts them.
        if ((found & BELVEC_UNDEF_ONE) && hadUndef) *hadUndef = true;
        const int problems = found & counted;
        if (!problems) continue;
        char what[CheckBelvecMesgLen_hv];
        CheckBelvecMesg_hv(problems, false, what);
        strin_hv cond;
        shape.conditionText(row, cond);
        const char* c = cond.getCStr();
        rept_hv* r = named ? newerrwait_hv(-3261, "`%s` of %s '%s' is bad (%s) for P[%s|%s]", PROBS_FIELD,
                                           NODE_KIND, nodeName, what, nodeName, c)
                           : newerrwait_hv(-3262, "`%s` is bad (%s) for P[%s|%s]", PROBS_FIELD, what, nodeName, c);
        // The row was already repaired by the check above, so unlike in CheckDetermin a halt here
        // comes after the change.
        if (r && r->didUserAbort()) ThrowRept(r);
        // Only `fix` marks the report as covered; with fixSmall alone the status is left as it
        // was.
        Keep(kept, Settle(r, fix ? ERR_COVERED : ERR_REMAINS));
    }
    return kept;
}
