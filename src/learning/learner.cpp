// The learner and trainer over the iterative algorithms, and learning a
// node list's CPTs from a caseset through a learner's settings.
#include "learning/learner.h"

#include <memory>
#include <vector>

#include "cases/caselists.h"
#include "cases/caseset.h"
#include "cases/sampling.h"
#include "core/env.h"
#include "core/errors.h"
#include "editing/autoupdate.h"
#include "editing/setters.h"
#include "foundation/numparse.h"
#include "inference/findings.h"
#include "inference/junctree.h"
#include "learning/counting.h"
#include "learning/em.h"
#include "learning/gradient.h"
#include "learning/learncheckpoint.h"
#include "learning/paramtable.h"
#include "learning/workingdata.h"
#include "model/changestamps.h"
#include "model/bnet.h"
#include "model/undo.h"
#include "model/bnode.h"
#include "model/netqueries.h"
#include "tables/pottable.h"
#include "textio/stream.h"

namespace {

// The net's nodes that cases can hold values for: all but title and note nodes.
void CaseNodesOf(const Bnet_bn& net, BndList_bn& out) {
    for (Bnode_bn* nd : net.nodes)
        if (nd && !nd->isDocnNode()) out.add(nd);
}

}  // namespace

// ---- Learner ----------------------------------------------------------------------------------

namespace qel {

Learner_bn::Learner_bn(const BndList_bn& learn, const BndList_bn& cases, AlgoTypeEN method) : nodesToLearn(learn) {
    const bool hasNodesToLearn = nodesToLearn.num() > 0 && nodesToLearn[0] != nullptr;
    ASSERT_hv(hasNodesToLearn);
    net = nodesToLearn[0]->net;
    if (method == EM_LEARN)
        algorithm.reset(new EMAlgo(nodesToLearn, cases));
    else if (method == GRADIENT_LEARN)
        algorithm.reset(new GradientAscent(nodesToLearn, cases));
}

Learner_bn::~Learner_bn() = default;

double Learner_bn::learn(RandGen_hv& gen) {
    ASSERT_hv(algorithm != nullptr);
    int iterations = numberIterations;
    if (numberDivisions > 1)
        iterations = crossExplore(gen);
    else if (testData)
        iterations = simpleExplore(gen);
    algorithm->numberIterations = iterations;
    algorithm->data = data;
    algorithm->initCPTs(gen);
    return algorithm->learn();
}

int Learner_bn::simpleExplore(RandGen_hv& gen) {
    ASSERT_hv(algorithm != nullptr);
    ASSERT_hv(data != nullptr && testData != nullptr);
    algorithm->data = data;
    algorithm->testData = testData;
    algorithm->numberIterations = numberIterations;
    algorithm->initCPTs(gen);
    return algorithm->explore();
}

int Learner_bn::crossExplore(RandGen_hv& gen) {
    ASSERT_hv(algorithm != nullptr);
    ASSERT_hv(data != nullptr);
    data->setNumberDivisions(numberDivisions);
    BndList_bn caseNodes;
    CaseNodesOf(*net, caseNodes);
    int sum = 0;
    for (int d = 0; d < numberDivisions; ++d) {
        data->setCurrentDivisionNumber(d);
        WorkingData testPart(caseNodes, 1.0), trainPart(caseNodes, 1.0);
        data->getDataAtCurrentDivision(testPart);
        data->getRemainingData(trainPart);
        algorithm->data = &trainPart;
        algorithm->testData = &testPart;
        algorithm->numberIterations = numberIterations;
        // The parts go with this division: the algorithm must not keep them.
        struct Forget {
            LearningAlgo& algo;
            ~Forget() { algo.data = algo.testData = nullptr; }
        } forget{*algorithm};
        algorithm->initCPTs(gen);
        sum += algorithm->explore();
    }
    return numberDivisions >= 1 ? sum / numberDivisions : 0;
}

}  // namespace qel

// ---- Trainer ----------------------------------------------------------------------------------

Trainer_bn::Trainer_bn(const BndList_bn& learn, const BndList_bn& cases, AlgoTypeEN method)
    : nodesToLearn(learn), statistics(new ScoreStats) {
    const bool hasNodesToLearn = nodesToLearn.num() > 0 && nodesToLearn[0] != nullptr;
    ASSERT_hv(hasNodesToLearn);
    net = nodesToLearn[0]->net;
    learner.reset(new qel::Learner_bn(nodesToLearn, cases, method));
}

Trainer_bn::~Trainer_bn() = default;

double Trainer_bn::train(RandGen_hv& gen) {
    if (!trainingData) {
        newerr_hv(-2588, "trainingData is not specified");
        return UndefDbl_hv;
    }
    if (numberDivisions > 1) {
        crossTrain(gen);
        return 0;
    }
    return simpleTrain(gen);
}

double Trainer_bn::simpleTrain(RandGen_hv& gen) {
    learner->data = trainingData;
    const double r = learner->learn(gen);
    if (testData) statistics->update(CalcMeanNegLogLikeli(*testData, *net, nullptr));
    return r;
}

void Trainer_bn::crossTrain(RandGen_hv& gen) {
    ASSERT_hv(trainingData != nullptr);
    trainingData->setNumberDivisions(numberDivisions);
    BndList_bn caseNodes;
    CaseNodesOf(*net, caseNodes);
    for (int d = 0; d < numberDivisions; ++d) {
        trainingData->setCurrentDivisionNumber(d);
        WorkingData testPart(caseNodes, 1.0), trainPart(caseNodes, 1.0);
        trainingData->getDataAtCurrentDivision(testPart);
        trainingData->getRemainingData(trainPart);
        learner->data = &trainPart;
        struct Forget {
            qel::Learner_bn& learner;
            ~Forget() {
                learner.data = nullptr;
                if (learner.algorithm) learner.algorithm->data = learner.algorithm->testData = nullptr;
            }
        } forget{*learner};
        learner->learn(gen);
        statistics->update(CalcMeanNegLogLikeli(testPart, *net, nullptr));
    }
}

// ---- Learning from a caseset ------------------------------------------------------------------

namespace {


bool IsFailure(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// After gradient ascent, which learns probabilities only, each learned node
// gets the experience the data supports, as EM gives it: for each parent
// configuration the expected number of cases in it under the learned net
// (the data's weight times each case's frequency times the probability of
// the configuration given the case), plus the 1e-5 per entry that EM adds.
// Nodes sharing a table share its counts.  Throws when the counts don't fit
// a table (nothing installed then).
void GiveDataExperience(const BndList_bn& list, WorkingData& data, const BndList_bn& caseNodes) {
    ParameterTables expected(list, false);
    expected.setToZero();
    {
        RestoreFindingsOnExit keep(caseNodes);
        for (int c = 0; c < data.numCases(); ++c) {
            icase_bn& cs = *data.caseAt(c);
            if (cs.freq == 0) continue;
            cs.applyToFindings();
            for (ParameterTable* t : expected.tables)
                if (t) t->updateExpectedFrequency(cs.freq);
        }
    }
    for (ParameterTable* t : expected.tables)
        if (t) t->scaleAndAddOn(data.weight(), nullptr);
    expected.addConstant(1e-5);
    for (ParameterTable* t : expected.tables)
        if (t)
            if (rept_hv* r = t->checkCounts()) ThrowRept(r);
    for (ParameterTable* t : expected.tables) {
        if (!t) continue;
        const double share = 1.0 / t->nodes.num();
        for (Bnode_bn* nd : t->nodes) {
            float* exper = new float[(size_t)(t->numParentConfigs > 0 ? t->numParentConfigs : 1)];
            for (int r = 0; r < t->numParentConfigs; ++r) {
                double total = 0;
                for (int k = 0; k < t->numStates; ++k) total += t->parameters[(size_t)r * t->numStates + k];
                exper[r] = (float)(total * share);
            }
            rept_hv* res = nd->setExperTable(exper, NO_CHECK);
            if (IsFailure(res)) ThrowRept(res);
        }
    }
}

double LearnIteratively(LearnControl& control, BndList_bn& list, Caseset& caseset, double degree, RandGen_hv* gen) {
    Bnet_bn& net = *list[0]->net;
    // The nodes that cases give values to: those without a finding now.
    BndList_bn unobserved;
    for (Bnode_bn* nd : net.nodes)
        if (nd && nd->kind != CONSTANT_NODE && !nd->isDocnNode() && !HasAnyFinding(*nd)) unobserved.add(nd);
    if (unobserved.num() == 0)
        ThrowRept(newerr_hv(-5961,
                            "can't learn the >-CPTable-s by %s, because every >-node of >-net '%s' has a finding, so "
                            "the cases can give none of them a value",
                            control.method == EM_LEARN ? "EM" : "gradient ascent", net.name));

    // The cases are read whole before anything changes: a file that stops
    // at a bad row teaches nothing (its report stands in the thread's list).
    double weight = 1.0;
    FileSpec_hv* file = caseset.getFileFavorText(0, &weight);
    if (!file) return UndefDbl_hv;
    Cases cases(unobserved);
    // A row the reader takes without a value it could not read (one that
    // names no state) leaves its error pending: the file is refused, as
    // counting refuses it, rather than learned from what is left.
    rept_hv* latest = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    rept_hv* read = cases.addCasesFromFile(*file, &net, false, nullptr);
    if (read && read != NoReq_rept_hv && read->severity >= ERROR_ERR) return UndefDbl_hv;
    if (GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1) != latest) return UndefDbl_hv;
    cases.freqMult = weight;
    cases.removeEmpties();
    if (cases.cases.num() == 0)
        ThrowRept(newerr_hv(-5943, "can't learn the >-CPTable-s from >-Caseset '%s', because it holds no cases",
                            caseset.name ? caseset.name : ""));
    // Each case counts its frequency times the file's weight times the
    // degree, which must be a count a table can hold, as in counting.
    const double each = weight * degree;
    for (icase_bn* cs : cases.cases)
        if (!CountFitsEntry(cs->freq) || !CountFitsEntry(cs->freq * each))
            ThrowRept(newerr_hv(INCR_PAST_RANGE,
                                "the amount of case %lld (frequency %g times degree %g) is not a number of cases a "
                                "table entry can hold, reading file '%s'",
                                cs->IDnum >= 0 ? cs->IDnum : (long long)cs->rowIndex, cs->freq, each,
                                file->path ? file->path : ""));
    // No step asked for: nothing is learned, and nothing changes (not even
    // the random start tables without values would get).
    if (control.maxIters == 0) return 0;

    AutoUpdateSuspension autoPause(&net);
    struct RedrawBack {
        Bnet_bn& net;
        int level;
        ~RedrawBack() { net.displayUpdateLevel = level; }
    } redrawBack{net, net.displayUpdateLevel};
    net.displayUpdateLevel = 0;
    // A call that learns is one step: the compile's changes (an elimination
    // order, links into decisions dropped) with the tables learned.
    OneUndoStep step(&net);
    // Whatever fails inside the learner, the net is left as it was.
    LearnCheckpoint before(net, list);
    rept_hv* errorBefore = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    rept_hv* compiled = CompileNetCliq(&net, false, false, false, false);
    // What the compile recorded runs back on failure; what follows, the
    // tables' revision, is put back from the copies.
    before.tablesFromNow();
    if (IsFailure(compiled)) {
        before.restore();
        return UndefDbl_hv;
    }

    // Entering and retracting the cases' findings stamps the net and the
    // nodes as changed, and none of it is recorded: the stamps from before
    // are put back once the findings are gone, and only the tables learned
    // (the net with them) are stamped, by the undoable step.
    ChangeStamps_bn stamps(&net);
    double result = UndefDbl_hv;
    bool failed = false;
    {
        // The tables before learning are recorded here, as one undoable
        // step; nothing after it is recorded.
        const int asked = list.num();
        StartReviseCPTs(list, FILL_UNDEFINED);
        UndoPause undoPause(net);
        try {
            // A node whose table could not be readied (its error is in the
            // list) fails the call, as in counting.
            if (list.num() < asked) ThrowRept(Fail_rept_hv);
            if (list.num() == 0) ThrowRept(NoReq_rept_hv);
            WorkingData data(cases, degree);
            RandGen_hv* g = gen ? gen : control.randGen ? control.randGen : NetRandGen(&net);
            ASSERT_hv(g != nullptr);
            Trainer_bn trainer(list, unobserved, control.method);
            trainer.learner->numberDivisions = 1;
            trainer.learner->numberIterations = control.maxIters;
            trainer.trainingData = &data;
            trainer.numberDivisions = 1;
            trainer.learner->algorithm->tolerance = control.tolerance;
            result = trainer.train(*g);
            // An error a case left while the others were learned (findings
            // the net holds impossible, say) fails the call too: the tables
            // are not kept beside it.
            failed = result == UndefDbl_hv ||
                     GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1) != errorBefore;
            if (!failed && control.method == GRADIENT_LEARN) GiveDataExperience(list, data, unobserved);
        } catch (rept_hv* r) {
            // Failures are installed when made; the shared reports carry nothing to show.
            (void)r;
            failed = true;
        }
        // The findings training entered go, without undo records.
        RemoveEvid(unobserved);
    }
    if (failed) {
        before.restore();
        if (GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1) == errorBefore)
            newerr_hv(-5944, "couldn't learn the >-CPTable-s by %s, so none was changed",
                      control.method == EM_LEARN ? "EM" : "gradient ascent");
        return UndefDbl_hv;
    }
    stamps.restore();
    EndReviseCPTs(list);
    return result;
}

}  // namespace

double LearnCPTs_ibn(LearnControl& control, const BndList_bn& nodes, Caseset& caseset, double degree,
                     RandGen_hv* gen) {
    if (control.method == MINDEP_LEARN)
        ThrowRept(newerr_hv(-5874, "can't learn with a >-learner_bn of method 2, because that method has no learning "
                                   "algorithm"));
    BndList_bn list;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->kind != CONSTANT_NODE) list.add(nd);
    if (list.num() == 0 || !list[0]->net)
        ThrowRept(newerr_hv(-5960,
                            nodes.num() == 0 ? "can't learn the >-CPTable-s, because the list of >-node-s passed is empty"
                                             : "can't learn the >-CPTable-s, because the list of >-node-s passed holds "
                                               "only constant >-node-s, which have no >-CPTable to learn"));
    Bnet_bn& net = *list[0]->net;
    if (!caseset.getFileFavorText(0, nullptr))
        ThrowRept(newerr_hv(-5943, "can't learn the >-CPTable-s from >-Caseset '%s', because it has no case file",
                            caseset.name ? caseset.name : ""));
    if (control.method == COUNTING_LEARN) {
        rept_hv* r = IncorpCaseFile(net, list, caseset, degree, nullptr);
        return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR ? UndefDbl_hv : 1.0;
    }
    ASSERT_hv(control.method == EM_LEARN || control.method == GRADIENT_LEARN);
    return LearnIteratively(control, list, caseset, degree, gen);
}
