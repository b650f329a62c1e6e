// The settings of a learning task (the learner the host makes) and the
// working record of one learning run, with the way each step of a run finds
// the case file it reads.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "cases/casefile.h"
#include "model/bnodes.h"

struct FileSpec_hv;
struct RandGen_hv;

inline constexpr uint16_t LEARNER_TAG_bn = 38068;

// The learning method a learner holds.
enum AlgoTypeEN { COUNTING_LEARN = 0, MINDEP_LEARN = 1, GRADIENT_LEARN = 2, EM_LEARN = 3 };

// The phases of a learning run, in their order of execution.
enum LearningPhaseEN {
    ADD_NODES_PHASE = 0,
    DISCRETIZE_PHASE = 1,
    LEARN_STRUCT_PHASE = 2,
    LEARN_CPTS_PHASE = 3,
    SMOOTH_CPTS_PHASE = 4,
    TEST_NET_PHASE = 6
};
inline constexpr int NUM_LEARN_PHASES = 7;

// The settings of a learning task.  A setting naming a case file holds a
// path or "[ask]" (per-phase choices also "[learning]"); a setting naming
// nodes holds a name or "[selected]", "[first_var]", "[last_var]", "[all]"
// or "[default]".
struct LearnControl {
public:
    uint16_t tag = 38275;   // 38068 once built, 38276 once deleted
    std::string learnFile = "[ask]";
    std::string testFile = "[ask]";
    RandGen_hv* randGen = nullptr;
    bool ownsRandGen = false;

    bool phases[NUM_LEARN_PHASES] = {};
    std::string addNodesFileChoice = "[learning]";
    bool askNumStates = false;
    int32_t numStates = 3;
    std::string structFileChoice = "[learning]";
    std::string learnNodesChoice = "[all]";
    std::string targetNodesChoice = "[last_var]";
    int32_t removeTables = 1;   // non-zero yes, 0 no, -1 ask
    std::string cptFileChoice = "[learning]";
    double degree = 1.0;        // the undefined value means ask
    AlgoTypeEN method = COUNTING_LEARN;
    int32_t maxIters = 1000;
    double tolerance = 1e-5;
    double smoothUniformFixed = 2.0;
    double smoothUniformFixedFactor = 0;
    double smoothUniformPerState = 0.5;
    double smoothUniformStateFactor = 1.0;
    double smoothMarginalFixed = 2.0;
    double smoothMarginalFixedFactor = 0;
    double smoothMarginalPerState = 0.5;
    double smoothMarginalStateFactor = 0;
    bool smoothFromConditionals = true;
    std::string testFileChoice = "[testing]";
    std::string testNodesChoice = "[default]";
    AddCaseNewEN testNewStates = DONT_ADD_NEW;
    AddCaseNewEN testOutOfBounds = QUIETLY_ADD_NEW;

    LearnControl();
    ~LearnControl();
    LearnControl(const LearnControl&) = delete;
    LearnControl& operator=(const LearnControl&) = delete;

    // Phase i is enabled exactly when first <= i <= last.
    void setPhasesToDo(int first, int last);
    // False for any phase outside 0..6.
    bool isPhaseEnabled(int phase) const;
    // Deletes the generator it owned, then holds `gen` (deleting it later
    // only when `owns`).
    void setRand(RandGen_hv* gen, bool owns);
};

// Registers learners with the frame (their live set), for its checks.
void RegisterLearnerKind_hv();

// The working record of one learning run over a learn control it does not
// own.  Nodes are kept as variables, so that they survive nodes being added
// and removed during the run.
class LearnWork {
public:
    LearnControl& control;
    std::unique_ptr<FileSpec_hv> learnStream;
    std::unique_ptr<FileSpec_hv> testStream;
    bool nodesAdded = false;
    std::string addNodesFileName;
    bool discretized = false;
    int32_t discretizeResult = -10;
    std::string structFileName;
    std::string learnNodesText;
    Varbls learnVars;
    std::string targetText;
    Varbls targetVars;
    bool tablesRemoved = false;
    std::string cptFileName;
    double degree = -1.0;
    std::string testFileName;
    std::string testNodesText;
    Varbls testVars;
    AddCaseNewEN testNewStates = DONT_ADD_NEW;
    AddCaseNewEN testOutOfBounds = QUIETLY_ADD_NEW;
    double errorRate, logLoss, realError;

    explicit LearnWork(LearnControl& control);
    ~LearnWork();
    LearnWork(const LearnWork&) = delete;
    LearnWork& operator=(const LearnWork&) = delete;
};

// Makes sure the work record holds the opened learning (testing) stream:
// a path in `learnFile` (`testFile`) becomes a new stream, "[ask]" asks on
// the console (a cancelled question throws the abort report); anything else,
// and "[ask]" when no question may be put, fails with -3563 (-3564).
void GetLearningFile(LearnWork& work);
void GetTestingFile(LearnWork& work);

// The steps of a learning run that read cases, each with its own file choice.
enum LearnStepFileEN { ADD_NODES_STEP = 0, LEARN_STRUCT_STEP = 1, LEARN_CPTS_STEP = 2 };
// A new stream (the caller's) for the step's file choice: a path, a copy of
// the learning stream for "[learning]", or the console's answer for "[ask]"
// (and for "[learning]" without a work record); anything else, and a
// question that may not be put, fails with the step's error (-3561, -3573,
// -3562).  A cancelled question throws the abort report.  The chosen file's name goes into the work record.
FileSpec_hv* GetStepCaseFile(LearnControl& control, LearnWork* work, LearnStepFileEN step, Enviro_hv* env);
