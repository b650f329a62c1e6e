// Variables of nodes: the record, its copies, comparison and memory estimate,
// and the built-in state-name sets.
#include "tables/variable.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "foundation/unicode.h"
#include "foundation/utils.h"

// Shared state-name sets, with the size of each at the same index in CommonNumStates. A record may
// point straight at one of these arrays instead of owning a copy, and the code tells the two apart
// by address, so registered arrays must never be freed or edited through a record.
char** CommonStateNames[MAX_COMMON_STATE_NAMES];
int CommonNumStates[MAX_COMMON_STATE_NAMES];
int NumCommonStateNames = 0;
char** DefaultStateNames_bn = nullptr;
char** Integer_StateNames_bn = nullptr;
char** TrueFalse_StateNames_bn = nullptr;
char** FT_StateNames_bn = nullptr;
Varbl_bn* BoolVarModel = nullptr;
Varbl_bn* ContinVarModel = nullptr;

const char* const DefStateNames[21] = {"#0",  "#1",  "#2",  "#3",  "#4",  "#5",  "#6",
                                       "#7",  "#8",  "#9",  "#10", "#11", "#12", "#13",
                                       "#14", "#15", "#16", "#17", "#18", "#19", "#20"};

namespace {

// The texts of the built-in sets live in static storage; the arrays are
// static too, so the sets survive every close and start of the library.
char* Numbered[4][21];
// Ten bytes hold the longest text built here, "state20", which takes 8 with its terminator.
char NumberedText[4][21][10];
const char* const NumberedPrefix[4] = {"s", "S", "state", "State"};

struct FixedSet { const char* names[5]; int n; };
// Order matters: InitVariable_bn registers eight numbered sets first, so row 0 here lands at index
// 8 of CommonStateNames, and the start-up code picks rows 0, 4 and 5 by fixed index (8, 12, 13).
// Inserting or reordering rows near the top would change what those pointers mean.
const FixedSet FixedSets[] = {
    {{"true", "false"}, 2},   {{"True", "False"}, 2},   {{"T", "F"}, 2},
    {{"false", "true"}, 2},   {{"False", "True"}, 2},   {{"F", "T"}, 2},
    {{"faulty", "okay"}, 2},  {{"Faulty", "Okay"}, 2},  {{"okay", "faulty"}, 2},
    {{"Okay", "Faulty"}, 2},  {{"yes", "no"}, 2},       {{"Yes", "No"}, 2},
    {{"no", "yes"}, 2},       {{"No", "Yes"}, 2},       {{"on", "off"}, 2},
    {{"On", "Off"}, 2},       {{"off", "on"}, 2},       {{"Off", "On"}, 2},
    {{"present", "absent"}, 2}, {{"Present", "Absent"}, 2},
    {{"low", "medium", "high"}, 3}, {{"Low", "Medium", "High"}, 3},
    {{"very_low", "low", "medium", "high", "very_high"}, 5},
    {{"Very_low", "Low", "Medium", "High", "Very_high"}, 5},
    {{"absent", "present"}, 2}, {{"Absent", "Present"}, 2},
};
constexpr int NUM_FIXED_SETS = sizeof FixedSets / sizeof FixedSets[0];
char* FixedArrays[NUM_FIXED_SETS][5];

// Fills the static arrays once per process. Later starts reuse the same addresses, so a pointer to
// a set kept across a close is recognized again after the next start.
void BuildStaticSets() {
    static bool built = false;
    if (built) return;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= 20; ++i) {
            Snprintf8_hv(NumberedText[k][i], sizeof NumberedText[k][i], "%s%d", NumberedPrefix[k], i);
            Numbered[k][i] = NumberedText[k][i];
        }
    // The const_cast only fits the literals to the char** type used for names; writing to these
    // texts is undefined behaviour, so a set has to be copied before it is edited.
    for (int s = 0; s < NUM_FIXED_SETS; ++s)
        for (int i = 0; i < FixedSets[s].n; ++i) FixedArrays[s][i] = const_cast<char*>(FixedSets[s].names[i]);
    built = true;
}

// UNDEF_PTR is a non-null marker, not an array, so it must be ruled out before anything is indexed
// or freed.
bool IsRealArray(char** names) { return names && (void*)names != UNDEF_PTR; }

// Frees an owned array of `n` texts (titles, comments).
void FreeTexts(char** texts, int n) {
    // The count must be the one the array was allocated with: a smaller one leaks texts, a larger
    // one reads past the end. Null entries are fine, since delete[] ignores them.
    if (!texts || (void*)texts == UNDEF_PTR) return;
    for (int i = 0; i < n; ++i) delete[] texts[i];
    delete[] texts;
}

// A copy of an array of `n` texts, or null.  Each text is the variable's own
// and is copied whole: a UTF-16 one to its zero unit, not to its first zero
// byte.
char** DupTexts(char* const* texts, int n) {
    if (!texts || n <= 0) return nullptr;
    char** out = new char*[n]();
    for (int i = 0; i < n; ++i) out[i] = DupStr_hv(texts[i]);
    return out;
}

// Size of a text with its terminator; a marked UTF-16 text counts 2 bytes a
// unit plus its marker.
int TextBytes(const char* t) {
    if (!t) return 0;
    // The bytes FF FE mark UTF-16, where strlen would stop at the first zero byte. Two units give
    // 2 for the marker + 4 + 2 for the zero unit = 8.
    if ((unsigned char)t[0] == 0xFF && (unsigned char)t[1] == 0xFE)
        return (int)(2 + Utf16UnitBytes_hv(t + 2, (size_t)1 << 30) + 2);
    return (int)std::strlen(t) + 1;
}

bool TextEmpty(const char* t) { return !t || !t[0]; }

// Entry-by-entry equality; a missing array equals one of null or empty entries.
bool TextArraysEqual(char* const* a, char* const* b, int n) {
    if (a == b) return true;
    for (int i = 0; i < n; ++i) {
        const char* x = a ? a[i] : nullptr;
        const char* y = b ? b[i] : nullptr;
        if (TextEmpty(x) && TextEmpty(y)) continue;
        // One side can still be null here when the other holds text, so this test must come before
        // strcmp.
        if (!x || !y || std::strcmp(x, y) != 0) return false;
    }
    return true;
}

}  // namespace

// ---- State-name arrays ----------------------------------------------------------

bool IsCommonStateNames(char** names) {
    // Compares addresses, not texts: a private array that spells "true", "false" is not common
    // until CommonizeStateNames_hv swaps it for the shared set.
    if (!names) return false;
    for (int i = 0; i < NumCommonStateNames; ++i)
        if (CommonStateNames[i] == names) return true;
    return false;
}

// Mode 0 shares a common set and copies a private array; mode 1 does the reverse, returning a
// private array itself and copying a common one; any other mode copies both. Without a real array,
// mode 0 passes null or the marker through, while the other modes give n null entries to fill in,
// or null when n is 0.
char** DupStateNames_bn(char** names, int n, int mode) {
    const int numstates = n;
    ASSERT_hv(numstates >= 0);
    if (IsRealArray(names)) {
        bool common = IsCommonStateNames(names);
        if (mode == 0 && common) return names;
        if (mode == 1 && !common) return names;
        char** out = n > 0 ? new char*[n]() : nullptr;
        for (int i = 0; i < n; ++i) out[i] = NewStrCopy_hv(names[i]);
        return out;
    }
    if (mode == 0) return names;
    if (n == 0) return nullptr;
    return new char*[n]();
}

// Takes over `names` and returns what the caller should hold from then on: null, a shared set or
// the same array. The argument must not be used afterwards, because it may have been freed.
char** CommonizeStateNames_hv(char** names, int n) {
    if (!names) return nullptr;
    if ((void*)names == UNDEF_PTR || IsCommonStateNames(names)) return names;
    bool allNull = true;
    for (int i = 0; i < n; ++i)
        if (names[i]) { allNull = false; break; }
    // Also reached when n is 0. There are no texts to free, only the array itself.
    if (allNull) {
        delete[] names;
        return nullptr;
    }
    for (int s = 0; s < NumCommonStateNames && CommonStateNames[s]; ++s) {
        // A set may be longer than needed, since only its first n names are compared: "low",
        // "medium" matches the three-name set. Shorter sets are skipped so that set[i] stays in
        // range.
        if (CommonNumStates[s] < n) continue;
        char** set = CommonStateNames[s];
        bool same = true;
        // A null entry matches nothing, so a partly named array stays private.
        for (int i = 0; i < n && same; ++i) same = names[i] && std::strcmp(names[i], set[i]) == 0;
        if (!same) continue;
        FreeTexts(names, n);
        return set;
    }
    return names;
}

// Gives the caller an array it may edit. Only a common set is copied; a private array, null or the
// marker comes back unchanged.
char** UnCommonizeStateNames_hv(char** names, int n) {
    if (!IsCommonStateNames(names)) return names;
    return DupStateNames_bn(names, n, 2);
}

// Every release of state names should go through here, because FreeTexts alone would try to delete
// the static sets.
void FreeStateNames_bn(char** names, int n) {
    if (!IsRealArray(names) || IsCommonStateNames(names)) return;
    FreeTexts(names, n);
}

double* CloneLevels(const Varbl_0_bn& var) {
    if (!var.levels) return nullptr;
    int n = var.numLevels();
    // Allocates at least one element, so a non-null source still yields a non-null copy when the
    // count is 0.
    double* out = new double[n > 0 ? n : 1];
    if (n > 0) std::memcpy(out, var.levels, sizeof(double) * (size_t)n);
    return out;
}

// ---- The record -------------------------------------------------------------------

Varbl_0_bn::Varbl_0_bn(const Varbl_0_bn& o, char* newName, int namesMode)
    : discrete(o.discrete), measure(o.measure), numstates(o.numstates) {
    try {
        // A given newName is adopted, not copied, so it must come from new[] and belongs to the
        // record from here on.
        name = newName ? newName : NewStrCopy_hv(o.name);
        statenames = DupStateNames_bn(o.statenames, o.numstates, namesMode);
        statetitles = DupTexts(o.statetitles, o.numstates);
        statecomments = DupTexts(o.statecomments, o.numstates);
        units = UnitsMeasure_hv::clone(o.units);
        levels = CloneLevels(o);
    } catch (...) {
        // C++ does not run the destructor of an object whose constructor throws, so the pieces
        // built so far are released by hand.
        this->~Varbl_0_bn();
        throw;
    }
}

// Makes a shallow view that borrows all of o's pointers; the bool only selects this overload. With
// sharesubs set, the destructor frees nothing, so o must outlive the view and keep its arrays in
// place.
Varbl_0_bn::Varbl_0_bn(const Varbl_0_bn& o, bool)
    : name(o.name), sharesubs(true), discrete(o.discrete), measure(o.measure), units(o.units),
      numstates(o.numstates), statenames(o.statenames), statetitles(o.statetitles),
      statecomments(o.statecomments), levels(o.levels) {}

Varbl_0_bn::~Varbl_0_bn() {
    if (sharesubs) return;
    // Uses numstates as the length of all three text arrays, so it must not change while they keep
    // their old size.
    FreeStateNames_bn(statenames, numstates);
    FreeTexts(statetitles, numstates);
    FreeTexts(statecomments, numstates);
    delete[] levels;
    UnitsMeasure_hv::free_(units);
    delete[] name;
    statenames = statetitles = statecomments = nullptr;
    levels = nullptr;
    units = nullptr;
    name = nullptr;
}

// Deep assignment, except that a common name set is shared and newName, if given, is adopted. The
// bnode link is left as it was.
void Varbl_0_bn::copy(const Varbl_0_bn& o, char* newName) {
    if (&o == this) {
        if (newName && newName != name) { delete[] name; name = newName; }
        return;
    }
    sharesubs = false;
    // The old arrays have to be freed with their old length, and numstates is overwritten just
    // below.
    int oldN = numstates;
    discrete = o.discrete;
    measure = o.measure;
    numstates = o.numstates;
    if (newName) {
        if (newName != name) { delete[] name; name = newName; }
    } else if (o.name != name) {
        delete[] name;
        name = NewStrCopy_hv(o.name);
    }
    // Equal pointers mean both records already use the same set, or both have none, so there is
    // nothing to replace.
    if (statenames != o.statenames) {
        FreeStateNames_bn(statenames, oldN);
        // Cleared before the copy so that, if the allocation throws, the destructor does not free
        // the old array a second time. The fields below follow the same pattern.
        statenames = nullptr;
        statenames = DupStateNames_bn(o.statenames, o.numstates, 0);
    }
    if (statetitles != o.statetitles) {
        FreeTexts(statetitles, oldN);
        statetitles = nullptr;
        statetitles = DupTexts(o.statetitles, o.numstates);
    }
    if (statecomments != o.statecomments) {
        FreeTexts(statecomments, oldN);
        statecomments = nullptr;
        statecomments = DupTexts(o.statecomments, o.numstates);
    }
    if (units != o.units) {
        UnitsMeasure_hv::free_(units);
        units = nullptr;
        units = UnitsMeasure_hv::clone(o.units);
    }
    if (levels != o.levels) {
        delete[] levels;
        levels = nullptr;
        levels = CloneLevels(o);
    }
}

bool Varbl_0_bn::equals(const Varbl_0_bn& o) const {
    if (discrete != o.discrete || measure != o.measure || numstates != o.numstates) return false;
    if (!streql_hv(name, o.name)) return false;
    // The marker is treated as no names at all, which keeps TextArraysEqual from indexing it and
    // makes it equal to null or to all-empty names.
    char** a = (void*)statenames == UNDEF_PTR ? nullptr : statenames;
    char** b = (void*)o.statenames == UNDEF_PTR ? nullptr : o.statenames;
    if (!TextArraysEqual(a, b, numstates)) return false;
    if (!TextArraysEqual(statetitles, o.statetitles, numstates)) return false;
    if (!TextArraysEqual(statecomments, o.statecomments, numstates)) return false;
    if (!UnitsMeasure_hv::Equals(units, o.units)) return false;
    if (levels == o.levels) return true;
    if (!levels || !o.levels) return false;
    // One count serves both sides, as discrete and numstates were found equal above. The
    // comparison is bitwise, so 0.0 and -0.0 differ.
    return std::memcmp(levels, o.levels, sizeof(double) * (size_t)numLevels()) == 0;
}

// Exchanges the records byte by byte, so owned pointers and the sharesubs flag change hands
// without any allocation. The bnode links are then put back, because each record stays with its
// own node.
void Varbl_0_bn::swap(Varbl_0_bn& o) {
    Bnode_bn* mine = bnode;
    Bnode_bn* theirs = o.bnode;
    char buf[sizeof(Varbl_0_bn)];
    std::memcpy(buf, static_cast<void*>(this), sizeof buf);
    std::memcpy(static_cast<void*>(this), static_cast<void*>(&o), sizeof buf);
    std::memcpy(static_cast<void*>(&o), buf, sizeof buf);
    bnode = mine;
    o.bnode = theirs;
}

// A rough estimate, not a measurement: names count a flat 31 per state even when the set is
// shared. Two states with names and levels but no titles, comments or units give 31 + 62 + 24 =
// 117.
int Varbl_0_bn::getMemUsed() const {
    int mem = 31;
    if (IsRealArray(statenames)) mem += 31 * numstates;
    for (char** texts : {statetitles, statecomments}) {
        if (!texts) continue;
        for (int i = 0; i < numstates; ++i) mem += 8 + TextBytes(texts[i]);
    }
    if (levels) mem += 8 * (numstates + 1);
    if (units && units != StateUnits) mem += 24;
    return mem;
}

// Passes the levels to the caller, who must delete[] them; clearing the field keeps the destructor
// from freeing them too.
double* Varbl_0_bn::giveLevels_() {
    double* out = levels;
    levels = nullptr;
    return out;
}

const char* Varbl_0_bn::getUnitsString() const {
    return units ? UnitsMeasure_hv::toString(units) : "";
}

const char* Varbl_0_bn::getUnitsStringBlank() const {
    return units ? UnitsMeasure_hv::toStringSpace(units) : "";
}

// A discrete variable has one level per state. Otherwise levels are the bounds of intervals, so 3
// states need 4 values, and with no states there are still 2.
int Varbl_0_bn::numLevels() const {
    if (discrete == DISCRETE_VAR) return numstates;
    return numstates > 0 ? numstates + 1 : 2;
}

// Looks only at the two ends and so relies on the levels being in order: 10, 5, 0 is inverted,
// while equal ends are not.
bool Varbl_0_bn::levelsInverted() const {
    int n = numLevels();
    return levels && n >= 2 && levels[0] > levels[n - 1];
}

// n is not stored, and readers take numLevels() values, so it must agree with discrete and
// numstates. The old array is freed first, so `values` must not point into it. Null or an empty
// count just clears the levels.
void Varbl_0_bn::setLevels(const double* values, int n) {
    delete[] levels;
    levels = nullptr;
    if (!values || n <= 0) return;
    levels = new double[n];
    std::memcpy(levels, values, sizeof(double) * (size_t)n);
}

void Varbl_0_bn::setName(const char* text) {
    // Copying before freeing lets `text` be the current name, and leaves the old name in place if
    // the allocation throws.
    char* copy = NewStrCopy_hv(text);
    delete[] name;
    name = copy;
}

Varbl_bn::Varbl_bn(const char* nm, VarDiscreteEN disc, int states) {
    name = NewStrCopy_hv(nm ? nm : "");
    discrete = disc;
    numstates = states > 0 ? states : 0;
}

// ---- Start-up ---------------------------------------------------------------------

void InitVariable_bn(bool start) {
    if (start) {
        BuildStaticSets();
        int k = NumCommonStateNames;
        auto append = [&k](char** set, int n) {
            // Keeps the last slot for the null end mark; sets beyond that are dropped silently.
            if (k >= MAX_COMMON_STATE_NAMES - 1) return;
            CommonStateNames[k] = set;
            CommonNumStates[k] = n;
            ++k;
        };
        for (int s = 0; s < 4; ++s) append(Numbered[s], 21);
        // The same arrays entered one element later, so names counted from 1, such as "s1", "s2",
        // also match a shared set.
        for (int s = 0; s < 4; ++s) append(Numbered[s] + 1, 20);
        for (int s = 0; s < NUM_FIXED_SETS; ++s) append(FixedArrays[s], FixedSets[s].n);
        CommonStateNames[k] = nullptr;
        CommonNumStates[k] = 0;
        NumCommonStateNames = k;
        // Indices follow the append order above: 0 is "s0"..., 2 is "state0"..., 8 is "true",
        // "false" and 13 is "F", "T".
        DefaultStateNames_bn = CommonStateNames[2];
        Integer_StateNames_bn = CommonStateNames[0];
        TrueFalse_StateNames_bn = CommonStateNames[8];
        FT_StateNames_bn = CommonStateNames[13];
        if (!BoolVarModel) {
            BoolVarModel = new Varbl_bn("BoolModel", DISCRETE_VAR, 2);
            BoolVarModel->measure = NOMINAL_MEASURE;
            // Index 12 is "False", "True", so state 0 is false. The set is shared, not copied.
            BoolVarModel->statenames = CommonStateNames[12];
        }
        if (!ContinVarModel) {
            ContinVarModel = new Varbl_bn("ContinModel", CONTINUOUS_VAR, 0);
            ContinVarModel->measure = RATIO_MEASURE;
        }
    } else {
        // The models go before the count is reset: BoolVarModel points at a common set, and with a
        // count of 0 its destructor would take that set for a private array and try to free static
        // storage.
        delete BoolVarModel;
        delete ContinVarModel;
        BoolVarModel = ContinVarModel = nullptr;
        DefaultStateNames_bn = Integer_StateNames_bn = TrueFalse_StateNames_bn = FT_StateNames_bn = nullptr;
        NumCommonStateNames = 0;
        CommonStateNames[0] = nullptr;
        CommonNumStates[0] = 0;
    }
}
