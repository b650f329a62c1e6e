// The discretizer of a continuous variable: it collects the values that
// cases give the variable and turns them into levels (equal-frequency
// thresholds moved to short decimals, the distinct values themselves,
// equal-width thresholds, or equal-probability thresholds under a belief).
// Each node owns at most one; the net model deletes it with the node and
// counts its memory.
#pragma once
#include "foundation/vect.h"

class Varbl_bn;

class Discretizer {
public:
    // Status of the entries and levels.
    enum { RAW = 0, SORTED = 1, DISCRETE_LEVELS = 2, DATA_LEVELS = 3 };

    Varbl_bn& var;
    int status = RAW;
    vec_hv<double> entries;       // the values entered
    vec_hv<double> intervalEnds;  // ends of interval and Gaussian values entered
    int desiredNumStates = 0;
    double leeway = 0;            // how far a threshold may move (fraction of one state's share)
    double edgeReduction = 0.2;   // share of the two outer states in makeLevelsFromBelief
    int compactedSize = 1000;     // entries kept by compact
    vec_hv<int> counts;           // multiplicity of each entry after reduceByUnique_
    vec_hv<double> levels;        // result of the last level maker

    explicit Discretizer(Varbl_bn& v) : var(v) {}
    Discretizer(const Discretizer&) = delete;
    Discretizer& operator=(const Discretizer&) = delete;

    // Adding data: each entry makes the status raw.
    void addEntry(double x) { entries.add(x); status = RAW; }
    void addIntervalEnd(double x) { intervalEnds.add(x); status = RAW; }

    void setDesiredNumStates(int n);
    void setLeeway(double l);
    void setCompactedSize(int n);
    void sort_();
    int getNumUniqueValuesEntered();
    // Folds the sorted entries into groups of values within tol of the
    // group's first value: one entry per group, its size in counts.
    void reduceByUnique_(double tol);
    // Keeps at most compactedSize entries, evenly spread over the sorted
    // entries (the first and the last among them).
    void compact();
    // The levels become the distinct entries.
    void makeLevelsDiscreteFromCases();
    // Equal-frequency thresholds, each moved within the leeway to a short
    // decimal; a value more frequent than one state's share gets a state
    // of its own.
    void makeLevelsFromData();
    // Equal-frequency thresholds on the raw ranks.
    void makeLevelsFromData1();
    // Equal-width thresholds between the smallest and largest entries.
    void makeLinearLevels();
    // Thresholds of equal probability under `belief` over the variable's
    // current thresholds (the outer states get edgeReduction of a share).
    void makeLevelsFromBelief(const float* belief);
    // Hands the levels to the caller (delete[]-able, null for none), their
    // count through n; the status becomes sorted.
    double* giveLevels(int* n);
    int getMemUsed() const;
};

extern "C" double BaseExperience_bn;
