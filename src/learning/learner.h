// The learner, which runs one iterative learning algorithm (EM or gradient
// ascent) for a number of iterations chosen outright, by the best score of a
// held-out set, or by cross-validation; the trainer above it, which learns
// once on all the training data or once per division of a k-fold
// cross-validation; and the worker that learns a node list's CPTs from a
// caseset through a learner's settings.
#pragma once
#include <memory>

#include "learning/learncontrol.h"
#include "model/bnodes.h"

class LearningAlgo;
class ScoreStats;
class WorkingData;
struct Bnet_bn;
struct Caseset;
struct RandGen_hv;

namespace qel {

class Learner_bn {
public:
    int numberDivisions = 5;        // cross-validation above 1
    int numberIterations = -1;
    BndList_bn nodesToLearn;
    Bnet_bn* net = nullptr;
    WorkingData* data = nullptr;      // not owned
    WorkingData* testData = nullptr;  // not owned
    std::unique_ptr<LearningAlgo> algorithm;   // null for a method without one

    Learner_bn(const BndList_bn& nodesToLearn, const BndList_bn& caseNodes, AlgoTypeEN method);
    ~Learner_bn();
    Learner_bn(const Learner_bn&) = delete;
    Learner_bn& operator=(const Learner_bn&) = delete;

    // The algorithm's learn result, after its iteration limit is chosen.
    double learn(RandGen_hv& gen);
    // The best iteration count on the test data.
    int simpleExplore(RandGen_hv& gen);
    // The mean best iteration count over the divisions (integer division).
    int crossExplore(RandGen_hv& gen);
};

}  // namespace qel

class Trainer_bn {
public:
    Bnet_bn* net = nullptr;
    BndList_bn nodesToLearn;
    WorkingData* trainingData = nullptr;   // not owned
    WorkingData* testData = nullptr;       // not owned
    std::unique_ptr<qel::Learner_bn> learner;
    std::unique_ptr<ScoreStats> statistics;   // the test scores
    int numberDivisions = 5;

    Trainer_bn(const BndList_bn& nodesToLearn, const BndList_bn& caseNodes, AlgoTypeEN method);
    ~Trainer_bn();
    Trainer_bn(const Trainer_bn&) = delete;
    Trainer_bn& operator=(const Trainer_bn&) = delete;

    // Without training data raises -2588 and gives the undefined value;
    // with divisions above 1 cross-trains and gives 0; else simpleTrain.
    double train(RandGen_hv& gen);
    // Learns on the training data; scores the test data when there is some.
    double simpleTrain(RandGen_hv& gen);
    // Learns once per division, each scored on its held-out part.
    void crossTrain(RandGen_hv& gen);
};

// Learns the CPTs of `nodes` from the caseset's cases by the learner's
// method: 1.0 for counting (the undefined value when counting failed
// outright), the trainer's result for EM and gradient ascent (0, with
// nothing changed, for an iteration limit of 0), the undefined value when
// nothing could be learned (a report then stands in the thread's list;
// -5943 is thrown for a caseset without a file, or without cases for EM and
// gradient ascent, -5930 for a case whose amount no table entry holds).  A
// failure leaves the net as it was; gradient ascent gives the nodes it
// learned the experience the data supports, as EM does.  `gen` may be null:
// the learner's generator, else the net's, else the environment's.
double LearnCPTs_ibn(LearnControl& control, const BndList_bn& nodes, Caseset& caseset, double degree,
                     RandGen_hv* gen);
