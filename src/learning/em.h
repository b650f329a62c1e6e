// Iterative learning of CPTs from cases that may leave nodes unobserved:
// the base every iterative learner shares (its settings, its data, the
// random start of tables that hold no values, and the rule that stops it),
// and expectation-maximisation.
//
// Every learner works on a compiled net: it enters each case as findings,
// asks the net for family joints or probabilities of findings, and writes
// the nodes' CPTs back.  Nothing else may use the net meanwhile.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "model/bnodes.h"

class ParameterTables;
class Userwait_hv;
class WorkingData;
struct Bnet_bn;
struct RandGen_hv;

// What a learner's `learn` returns, from the relative improvements r of the
// score: a positive step count when the last r fell below the tolerance
// (a worse step, with r < 0, stops it too), -r when the limit was reached
// while the score still improved, the undefined value when no step ran.
class ConvergenceRule {
public:
    ConvergenceRule(int limit, double tolerance, double firstScore);
    // Whether another step may run.
    bool goOn() const;
    // Takes the score after a step.
    void record(double score);
    double result() const;
    int steps() const { return steps_; }

private:
    int limit_;
    double tolerance_;
    double previous_;
    double r_;
    int steps_ = 0;
};

class LearningAlgo {
public:
    int numberIterations = -1;        // the limit of learn, the exact steps of explore
    double tolerance = 2e-8;          // relative improvement below which learn stops
    double randomizingParam = 0.7;    // the parameter of the random start
    Bnet_bn* net = nullptr;           // the net of the first node to learn
    BndList_bn nodesToLearn;
    BndList_bn caseNodes;             // the nodes whose findings learn retracts after each step
    WorkingData* data = nullptr;      // not owned
    WorkingData* testData = nullptr;  // not owned; the held-out cases of explore

    // When set on the calling thread, learn appends to it the score it
    // starts from and the score after each step (for measurements and
    // checks of the learners' progress).
    inline static thread_local std::vector<double>* scoreTrace = nullptr;

    LearningAlgo(const BndList_bn& nodesToLearn, const BndList_bn& caseNodes);
    virtual ~LearningAlgo();
    LearningAlgo(const LearningAlgo&) = delete;
    LearningAlgo& operator=(const LearningAlgo&) = delete;

    // Runs to convergence or the iteration limit; see ConvergenceRule.
    virtual double learn() = 0;
    // Runs exactly numberIterations steps and returns the step count after
    // which the test data scored best (the earliest on ties).
    virtual int explore() = 0;
    // Gives each node to learn whose CPT holds no values a random one drawn
    // from `gen` (limited rows with randomizingParam); no undo records.
    void initCPTs(RandGen_hv& gen);

    // The mean negative log-likelihood of a working set under the net.
    virtual double scoreOf(WorkingData& cases);

protected:
    // Retracts the findings of the case nodes, without undo records.
    void retractCaseFindings_();
};

// Holds a net's undo recording off while it lives, when the net records;
// only the flag is switched, so the records already made stay.
class UndoPause {
public:
    explicit UndoPause(Bnet_bn& net);
    ~UndoPause();
    UndoPause(const UndoPause&) = delete;
    UndoPause& operator=(const UndoPause&) = delete;

private:
    Bnet_bn& net_;
    bool paused_;
    bool was_ = false;
};

// For the length of one batch over a net: no automatic updating, no undo
// records, no redrawing; put back on every way out, the redrawing level
// first, then undo recording, then automatic updating.
class LearningPause {
public:
    explicit LearningPause(Bnet_bn& net);
    ~LearningPause();
    LearningPause(const LearningPause&) = delete;
    LearningPause& operator=(const LearningPause&) = delete;

private:
    Bnet_bn& net_;
    bool autoUpdate_;
    bool undo_;
    bool paused_;
    int redraw_;
};

class EMAlgo : public LearningAlgo {
public:
    // Sizes of the work of the last step (for measurements).
    int64_t jointsComputed = 0;   // family joints added
    int64_t jointsSkipped = 0;    // tables a case left alone (no node of theirs observed or above an observation)

    // Turns the CPTs of the nodes to learn into counts (rows times
    // experience) and keeps them as the prior counts.
    EMAlgo(const BndList_bn& nodesToLearn, const BndList_bn& caseNodes);
    ~EMAlgo() override;
    double learn() override;
    int explore() override;
    // One step over the data: expected counts from every case, times the
    // data's weight, plus the prior counts and 1e-5, become the count CPTs.
    // The findings of the last case stay entered.
    void doEMStep_(Userwait_hv* progress = nullptr);

    ParameterTables& expectedCounts() { return *expected_; }
    ParameterTables& priorCounts() { return *prior_; }

protected:
    // One step as learn and explore run it (tests may count or script them).
    virtual void step_() { doEMStep_(nullptr); }

private:
    std::unique_ptr<ParameterTables> expected_;
    std::unique_ptr<ParameterTables> prior_;
    BndList_bn observed_;        // scratch of each case, kept between cases
    std::vector<char> marked_;   // whether each table learns from the case
};
