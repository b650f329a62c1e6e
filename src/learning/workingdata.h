// The working set of cases that learners work on (an ordered list of case
// pointers with a weight, cut into equal divisions for cross-validation),
// the mean negative log-likelihood of cases under a net, and two small
// trackers of scores met while learning.
#pragma once
#include <vector>

#include "model/bnodes.h"

class Cases;
class icase_bn;
struct Bnet_bn;
struct Caseset;
struct RandGen_hv;

class WorkingData {
public:
    // No cases yet; cases are added with addCase.
    WorkingData(const BndList_bn& nodes, double weight);
    // Shares the case array of `cases` (which must outlive this and not
    // grow meanwhile); the weight is w times its frequency multiplier.
    WorkingData(Cases& cases, double w);
    // Shares the other's case array, nodes and weight.
    WorkingData(const WorkingData& other);
    WorkingData& operator=(const WorkingData&) = delete;

    const BndList_bn& nodes() const { return *nodes_; }
    int numCases() const { return num_; }
    icase_bn* caseAt(int i) const { return cases_[i]; }
    double weight() const { return weight_; }
    void setWeight(double w) { weight_ = w; }

    int numberDivisions() const { return numDivisions_; }
    int divisionSize() const { return divisionSize_; }
    int currentDivisionStart() const { return divisionStart_; }
    int currentDivisionEnd() const { return divisionEnd_; }

    // n divisions of numCases / n cases each (the remainder in none); the
    // current division becomes 0.
    void setNumberDivisions(int n);
    void setCurrentDivisionNumber(int d);
    // Adds the cases of the current division to `out`, in order.
    void getDataAtCurrentDivision(WorkingData& out) const;
    // Adds the cases before and after the current division to `out`.
    void getRemainingData(WorkingData& out) const;
    // Only on a working set that owns its array (made with no cases).
    void addCase(icase_bn* cs);
    // Puts the cases in a random order drawn from `gen`.
    void shuffle(RandGen_hv& gen);
    // The case indexes, at debug level 1.
    void print() const;
    // Enters each case as findings and appends it to the file at `path`
    // with its index as ID; the last case's findings stay entered.
    void writeCasesToFile(const char* path);

private:
    const BndList_bn* nodes_;
    icase_bn* const* cases_ = nullptr;   // owned_ when this set grew it itself
    int num_ = 0;
    std::vector<icase_bn*> owned_;
    bool owns_ = false;
    double weight_;
    int numDivisions_ = 0;
    int divisionSize_ = 0;
    int currentDivision_ = 0;
    int divisionStart_ = 0;
    int divisionEnd_ = -1;
};

// The lowest score met and the iteration it came at.
class BestScore {
public:
    int iteration = -1;
    double best;
    BestScore();
    // Keeps the score when it is strictly lower (the earliest of equals stays).
    void update(int iteration, double score);
    int getIterationNumber() const { return iteration; }
};

// Running statistics of a series of scores.
class ScoreStats {
public:
    int count = 0;
    double mean = 0;
    double minimum;
    double maximum;
    double stdDev;   // the sample form; the largest double until two values are in
    double sum = 0;
    double sumSquares = 0;
    ScoreStats();
    void update(double x);
    void printTitle() const {}
    void printValue() const {}
    void print() const {
        printTitle();
        printValue();
    }
};

// The frequency-weighted mean of -ln P(case) over the working set's cases,
// each entered as findings; the findings before are entered again after,
// however it ends.  A case of probability 0 makes the result the library's
// infinity, unless `zeroProbWeight` is given: then it is left out and its
// frequency added there.  A case whose probability the net cannot give is
// left out, its report telling which case it was.  0 when no case counts;
// `scoredWeight` (may be null) gets the frequencies of the cases scored.
double CalcMeanNegLogLikeli(WorkingData& data, Bnet_bn& net, double* zeroProbWeight,
                            double* scoredWeight = nullptr);
// The same over the cases of a caseset's first file, over `nodes`.  Fails
// with -5943 when the caseset has no file, and with -5945 when no case was
// scored and none was left out as impossible.
double CalcMeanNegLogLikeli(Caseset& caseset, Bnet_bn& net, const BndList_bn* nodes, double* zeroProbWeight);
