// The variable of a node: its discreteness, measurement level, number of
// states and levels.
#pragma once

enum VarDiscreteEN { UNKNOWN_DISCRETENESS = 0, CONTINUOUS_VAR = 1, DISCRETE_VAR = 2 };
enum VarMeasureEN {
    UNKNOWN_MEASURE = 0, NOMINAL_MEASURE = 1, PROXIMAL_MEASURE = 2, ORDINAL_MEASURE = 3,
    INTERVAL_MEASURE = 4, RATIO_MEASURE = 5
};

// The numeric core of a variable.  Levels are one per state for a discrete
// variable, or numStates + 1 thresholds for a continuous one (state i covers
// threshold i to threshold i + 1, ascending or descending); the ends may be
// the infinity special values.
class Varbl_0_bn {
public:
    VarDiscreteEN discreteness = UNKNOWN_DISCRETENESS;
    VarMeasureEN measure = UNKNOWN_MEASURE;
    int numStates = 0;
    double* levels = nullptr;     // owned (new[]); null when the variable has none

    Varbl_0_bn() = default;
    ~Varbl_0_bn();
    Varbl_0_bn(const Varbl_0_bn&) = delete;
    Varbl_0_bn& operator=(const Varbl_0_bn&) = delete;

    int getNumStates() const { return numStates; }
    // A variable that has states acts as discrete.
    bool isDiscrete() const { return numStates > 0 || discreteness == DISCRETE_VAR; }
    bool isContinuous() const { return !isDiscrete(); }
    bool hasLevels() const { return levels != nullptr; }
    // Whether the variable is continuous by nature (possibly discretized into
    // states); its levels are then thresholds.
    bool hasThresholds() const { return discreteness == CONTINUOUS_VAR; }
    // Levels held: numStates + 1 thresholds when continuous, else numStates.
    int numLevels() const;
    const double* getLevels() const { return levels; }
    // Whether the thresholds run from high to low.
    bool levelsInverted() const;
    // Copies `n` levels (n as numLevels() asks); null removes them.
    void setLevels(const double* values, int n);
    // The smallest and the largest value the variable can take.
    void findMinMaxValue(double& min, double& max) const;
};

class Varbl_bn : public Varbl_0_bn {
public:
    char name[31] = {0};
    Varbl_bn() = default;
    // A discrete (numStates > 0) or continuous (numStates 0) variable.
    Varbl_bn(const char* name, VarDiscreteEN discreteness, int numStates);
};

// Start-up and close hook of variables.
void InitVariable_bn(bool start);
