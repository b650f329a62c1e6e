// The variable of a node: its kind, measurement level, units, states with
// their names, titles and comments, and its levels; the built-in state-name
// sets shared by many variables; and the mapping between reals and states.
#pragma once
#include <cstdint>

struct rept_hv;
class strin_hv;
class strinu;
class vec_strings;
struct NumFormat_hv;
class UnitsMeasure_hv;
struct Bnode_bn;

enum VarDiscreteEN { UNKNOWN_DISCRETENESS = 0, CONTINUOUS_VAR = 1, DISCRETE_VAR = 2 };
enum VarMeasureEN {
    UNKNOWN_MEASURE = 0, NOMINAL_MEASURE = 1, PROXIMAL_MEASURE = 2, ORDINAL_MEASURE = 3,
    INTERVAL_MEASURE = 4, RATIO_MEASURE = 5
};

// Special state numbers.
inline constexpr int UNDEF_STATE = -3;
inline constexpr int IMPOSS_STATE = -4;
inline constexpr int EVERY_STATE = -5;
inline constexpr int BAD_STATE = -6;
inline constexpr int VAL_TOO_LOW = -11;
inline constexpr int VAL_TOO_HIGH = -12;

// What toStateFromRealModify does with a real outside the thresholds.
enum OutBoundsEN { OUTBOUNDS_QUIET = 0, OUTBOUNDS_STRETCH = 1, OUTBOUNDS_STRETCH_NOTE = 2, OUTBOUNDS_ERROR = 3 };

typedef char* StateName_t;

// The record of a variable.  Levels: one per state of a discrete variable
// (its state-numbers); numstates + 1 thresholds of any other variable with
// states; 2 (the range) for a non-discrete variable without states.  State
// name arrays may be built-in sets (shared, never freed) or UNDEF_PTR.
class Varbl_0_bn {
public:
    char* name = nullptr;                // owned (new[])
    Bnode_bn* bnode = nullptr;           // the node whose variable this is; not owned
    bool sharesubs = false;              // a shallow copy that owns nothing
    VarDiscreteEN discrete = UNKNOWN_DISCRETENESS;
    VarMeasureEN measure = UNKNOWN_MEASURE;
    UnitsMeasure_hv* units = nullptr;    // owned unless it is StateUnits
    int numstates = 0;
    char** statenames = nullptr;         // numstates entries, null, UNDEF_PTR or a built-in set
    char** statetitles = nullptr;        // owned, entries may be null
    char** statecomments = nullptr;      // owned, entries may be null
    double* levels = nullptr;            // owned (new[])

    Varbl_0_bn() = default;
    // Deep copy; `newName` (new[]) is taken over, else the other's name is
    // copied; `namesMode` as DupStateNames_bn.
    Varbl_0_bn(const Varbl_0_bn& other, char* newName, int namesMode);
    // Shallow copy: shares every array of `other` and owns nothing.
    Varbl_0_bn(const Varbl_0_bn& other, bool shallow);
    ~Varbl_0_bn();
    Varbl_0_bn(const Varbl_0_bn&) = delete;
    Varbl_0_bn& operator=(const Varbl_0_bn&) = delete;

    // Makes this record an owning copy of `other` (newName taken over, or null).
    void copy(const Varbl_0_bn& other, char* newName);
    bool equals(const Varbl_0_bn& other) const;
    // Exchanges everything but `bnode`.
    void swap(Varbl_0_bn& other);
    int getMemUsed() const;
    void setBnode(Bnode_bn* node) { bnode = node; }
    // Hands the levels to the caller (delete[]), leaving none.
    double* giveLevels_();
    const char* getUnitsString() const;
    const char* getUnitsStringBlank() const;
    const char* getName() const { return name ? name : ""; }

    int getNumStates() const { return numstates; }
    bool isDiscrete() const { return discrete == DISCRETE_VAR; }
    // Has states (discrete, or continuous discretized).
    bool hasStates() const { return numstates > 0; }
    bool hasLevels() const { return levels != nullptr; }
    // Whether levels are thresholds (any kind but DISCRETE).
    bool hasThresholds() const { return discrete != DISCRETE_VAR; }
    // Number of level entries the variable holds when it has levels.
    int numLevels() const;
    const double* getLevels() const { return levels; }
    bool levelsInverted() const;
    // Replaces the levels by a copy of `n` values (null removes them).
    void setLevels(const double* values, int n);
    // Replaces the name by a copy of `text` (null: none).
    void setName(const char* text);

    // Value mapping.
    int toStateFromReal(double x) const;
    int toStateFromRealChecked(double x) const;
    int findStateWithLevel(double x) const;
    double findMinValue() const;
    double findMaxValue() const;
    void findMinMaxValue(double& min, double& max) const;
    void makeOrdinalIfCouldBe();
    int newStateForLevel(double x);
    // Whether the levels are searched as a sorted array.
    bool levelsOrdered() const { return measure > PROXIMAL_MEASURE; }

    // ---- State lookup and state changes (varstates.cpp) ----
    // Lookups give a state index or UNDEF_STATE.  The C-string forms read
    // '#' and an index as strtol does; the span forms [start, end) need one
    // or more digits reaching the end.  A null text gives UNDEF_STATE.
    int findStateNamed(const char* text) const;
    int findStateNamed(const char* start, const char* end) const;
    int findStateTitled(const char* text) const;
    int findStateTitled(const char* start, const char* end) const;
    // By name, then title (or titles only), then '#' and an index.
    int findState(const char* text, bool titlesOnly = false) const;
    int findState(const char* start, const char* end, bool titlesOnly = false) const;
    // Whether `name` may be the name of state `state` (0 to numstates):
    // 0 or the problem bits, with a message in buf (LEGAL_NAME_MESG_LEN).
    int checkStateName(const char* name, int state, char* buf) const;

    // Inserts `count` states before state `first` (0 to numstates).  The
    // texts given are taken over; missing names are made up.  Levels may be
    // null.  With freeOld the replaced arrays are deleted (their texts move
    // into the new arrays); otherwise the caller keeps them.
    void addStates(int first, int count, char** names, char** titles, char** comments, const double* levels,
                   bool freeOld);
    // The same with the names in one text (new[], taken over): with count 1
    // the whole text, else split at commas and white space.
    void addStates(int first, int count, char* namesText, bool freeOld);
    // Removes a state (a threshold index of a non-discrete variable); with
    // freeTexts its name, title and comment are freed, else left to the caller.
    void removeState(int index, bool freeTexts);
    // Moves the entries of old state i to position order[i] (unchecked).
    void reorderStates(const int* order);
};

class Varbl_bn : public Varbl_0_bn {
public:
    Varbl_bn() = default;
    Varbl_bn(const Varbl_bn& other, char* newName, int namesMode) : Varbl_0_bn(other, newName, namesMode) {}
    Varbl_bn(const Varbl_bn& other, bool shallow) : Varbl_0_bn(other, shallow) {}
    // A free-standing variable with `numstates` unnamed states.
    Varbl_bn(const char* name, VarDiscreteEN discrete, int numstates);

    int toStateFromRealModify(double x, OutBoundsEN bounds);
    bool areStateAndRealConsistent(int state, double x) const;
    // Moves the nearer end threshold out to x (through the owning node).
    void expandRangeToInclude(double x, bool notify);

    // ---- State texts and checks of state changes (varstates.cpp) ----
    // Appends the state's name ('#' and the index when unnamed; a special
    // word for a negative state).
    void printmStateName(int st, strin_hv& out) const;
    // The state's title (cut to limit characters into buf, which holds
    // 2 x limit + 4 bytes for a UTF-16 title), else statetostr2.
    const char* getStateLabel3(int st, int limit, char* buf) const;
    // Checks of the arguments of addStates, removeState and reorderStates;
    // `word` names the kind of object ("node").  Null, or an error report.
    // The names of the text go to `list` when it is given.
    rept_hv* checkArgsAddStates(int first, const char* namesText, int count, const char* word,
                                vec_strings* list) const;
    rept_hv* checkArgsRemoveState(int index, const char* word) const;
    rept_hv* checkArgsReorderStates(const int* order, const char* word, const void* undo) const;
};

// Level arrays and state-name arrays.
double* CloneLevels(const Varbl_0_bn& var);
char** DupStateNames_bn(char** names, int n, int mode);
char** CommonizeStateNames_hv(char** names, int n);
char** UnCommonizeStateNames_hv(char** names, int n);
void FreeStateNames_bn(char** names, int n);
bool IsCommonStateNames(char** names);

// Checks a set of levels; the okay report (null) or an error made with
// newerrwait_hv whose message follows a subject.
rept_hv* CheckLevels(const double* levels, int count, int numstates, VarDiscreteEN discrete, VarMeasureEN measure);
// Whether values of b can stand for values of a: 1 yes, 0 no, -1 with a warning.
int AreValueCompatible(const Varbl_0_bn& a, const Varbl_0_bn& b, bool must, char* buf);

// Built-in state-name sets.
inline constexpr int MAX_COMMON_STATE_NAMES = 36;
extern char** CommonStateNames[MAX_COMMON_STATE_NAMES];
extern int CommonNumStates[MAX_COMMON_STATE_NAMES];
extern int NumCommonStateNames;
extern char** DefaultStateNames_bn;
extern char** Integer_StateNames_bn;
extern char** TrueFalse_StateNames_bn;
extern char** FT_StateNames_bn;
extern const char* const DefStateNames[21];
extern Varbl_bn* BoolVarModel;
extern Varbl_bn* ContinVarModel;

// Start-up and close hook of variables.
void InitVariable_bn(bool start);

// ---- State lookup (varstates.cpp) ----------------------------------------------
// Each gives a state index or a special state number; none reports an error.

// The name or title of a catch-all state.
extern char OtherState_bn[31];
// Exact name, '#' and an index, a bare index (no levels, not continuous),
// then "@undef", "@imposs", "@every"; BAD_STATE when nothing matches.
int FindStateNamed(const char* text, const Varbl_0_bn& var);
// Name, title, '#' and an index, a number through the levels, name or title
// in any case, a bare index, then a state called "other"; UNDEF_STATE when
// nothing matches.  The span form gives VAL_TOO_LOW / VAL_TOO_HIGH for a
// number outside a continuous variable's thresholds.  The 16-bit form
// empties its string.
int FindStateDenoted(const char* text, const Varbl_0_bn& var);
int FindStateDenoted(strinu& text, const Varbl_0_bn& var);
int FindStateDenoted(const char* start, const char* end, const Varbl_0_bn& var);
// Name, title, '#' and an index, any case, a bare index (no levels, not
// continuous), then "other" (only the _Other forms).
int FindStateLabeled_Other(const char* text, const Varbl_0_bn& var);
int FindStateLabeled_Other(const char* start, const char* end, const Varbl_0_bn& var);
int FindStateLabeled(const char* text, const Varbl_0_bn& var);

// ---- State texts (varstates.cpp) -----------------------------------------------

// The words of an interval: unbounded on both sides, before an upper bound,
// before a lower bound, between the bounds.
struct IntervalStrs {
    const char* any;
    const char* less;
    const char* more;
    const char* to;
};
extern const IntervalStrs TerseIntervalStrs_hv;
extern const IntervalStrs VerboseIntervalStrs_hv;
extern const IntervalStrs VeryTerseIntervalStrs_hv;
extern const char* const bool_table[10];
extern const NumFormat_hv HumanLevelsNF;
extern const NumFormat_hv HumanLevelsExactNF;
extern const NumFormat_hv HumanLevelsDateNF;

// "@imposs" or "@undef"; any other number fails an assertion.
const char* ToStringmSpecialState_bn(int st);
// Buffers hold at least 16 bytes.
const char* ToStringmState_bn(int st, char* buf);
const char* GetDefaultStateStringm_bn(int st, char* buf);
const char* GetDefaultStateIDName_bn(int st, char* buf);
// The label of a state for messages: title, name, level text, "stateN"; a
// buffer of 72 bytes.  `var` may be null.
const char* statetostr1(int st, const Varbl_0_bn* var, char* buf);
// The label, control characters made blanks, cut to `limit` bytes between
// characters (buf of limit + 1 bytes); letters beyond ASCII stay.
char* statetostr2(int st, const Varbl_0_bn* var, char* buf, int limit);
const char* StateToStrHumanName(int st, const Varbl_0_bn& var, char* buf, int limit, bool useName);
// The level or interval of a state with units (buf of 69 bytes), or null.
const char* StateToStrHumanLevels(int st, const Varbl_0_bn* var, const IntervalStrs& strs, char* buf);
// A condition such as "x=a", "+x", "0<=x<10 kg" (buf of 97 bytes); `name`
// defaults to the variable's.  Returns the end of the text.
char* StateToStr1(char* buf, const Varbl_0_bn& var, const char* name, int st);
int MaxStateNameLen(const Varbl_0_bn& var);
int MaxStateTitleLen(const Varbl_0_bn& var);
int MaxStateTitleLen2(const Varbl_0_bn& var, int limit);
// Whether the first two names are the negative and positive words of one
// pair of bool_table; `reversed` tells whether the positive comes first.
bool IsBoolStateNames_bn(char* const* names, bool* reversed);
// > 0 for a positive word of bool_table, < 0 for a negative one, else 0.
int IsPositiveState_bn(const char* name);

// Vectors over a variable's states (tables/varvecs.cpp).
#include "tables/varvecs.h"
