// The variable of a node: its kind, measurement level, units, states with
// their names, titles and comments, and its levels; the built-in state-name
// sets shared by many variables; and the mapping between reals and states.
#pragma once
#include <cstdint>

class rept_hv;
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
