// The shared base of the iterative learners, and expectation-maximisation.
#include "learning/em.h"

#include "analyses/randomtables.h"
#include "model/caserecord.h"
#include "cases/caseset.h"
#include "core/errors.h"
#include "editing/autoupdate.h"
#include "foundation/numparse.h"
#include "inference/findings.h"
#include "learning/paramtable.h"
#include "learning/workingdata.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/graphwalk.h"
#include "model/netqueries.h"
#include "model/relation.h"
#include "tables/pottable.h"

// ---- The stopping rule ----------------------------------------------------------------------

ConvergenceRule::ConvergenceRule(int limit, double tolerance, double firstScore)
    : limit_(limit), tolerance_(tolerance), previous_(firstScore), r_(UndefDbl_hv) {
    if (LearningAlgo::scoreTrace) LearningAlgo::scoreTrace->push_back(firstScore);
}

bool ConvergenceRule::goOn() const {
    // The limit is tested first, so a limit of 0 allows no step at all. Before the first step
    // there is no improvement to judge, and the run goes on.
    if (steps_ >= limit_) return false;
    return r_ == UndefDbl_hv || !(r_ < tolerance_);
}

void ConvergenceRule::record(double score) {
    if (LearningAlgo::scoreTrace) LearningAlgo::scoreTrace->push_back(score);
    // Scores fall as the fit improves, so going from 2.0 to 1.5 gives 0.25 and a rise gives a
    // negative number. A previous score of 0 counts as no improvement, which avoids dividing by
    // zero.
    r_ = previous_ == 0 ? 0 : (previous_ - score) / previous_;
    previous_ = score;
    steps_ += 1;
}

double ConvergenceRule::result() const {
    if (r_ == UndefDbl_hv) return UndefDbl_hv;
    // A run that settles in its third step returns 3; one stopped by the limit with a last
    // improvement of 0.01 returns -0.01. The sign tells the caller which happened.
    if (r_ <= tolerance_) return steps_;
    return -r_;
}

// ---- Pausing a net's bookkeeping ------------------------------------------------------------

UndoPause::UndoPause(Bnet_bn& net) : net_(net), paused_(net.recordsUndo()) {
    if (paused_) was_ = net_.undoer.setUndoingXXX(false);
}

UndoPause::~UndoPause() {
    if (paused_) net_.undoer.setUndoingXXX(was_);
}

LearningPause::LearningPause(Bnet_bn& net)
    : net_(net), autoUpdate_(net.autoupdate), undo_(net.undoer.recording), paused_(false),
      redraw_(net.displayUpdateLevel) {
    // The initializer list has already copied the old settings, so they can be changed from here
    // on and restored by the destructor.
    if (autoUpdate_) net_.setAutoUpdateLocal(false);
    // Only the flag is switched: switching recording off the ordinary way
    // would discard the user's undo history.
    if (net_.recordsUndo()) {
        net_.undoer.setUndoingXXX(false);
        paused_ = true;
    }
    net_.displayUpdateLevel = 0;
}

LearningPause::~LearningPause() {
    net_.displayUpdateLevel = redraw_;
    if (paused_) net_.undoer.setUndoingXXX(undo_);
    if (autoUpdate_) {
        // An exception leaving a destructor would end the program, so a failure to switch
        // automatic updating back on is swallowed.
        try {
            net_.setAutoUpdateLocal(true);
        } catch (...) {
        }
    }
}

// ---- The base ---------------------------------------------------------------------------------

LearningAlgo::LearningAlgo(const BndList_bn& learn, const BndList_bn& cases) : nodesToLearn(learn), caseNodes(cases) {
    const bool hasNodesToLearn = nodesToLearn.num() > 0 && nodesToLearn[0] != nullptr;
    ASSERT_hv(hasNodesToLearn);
    // The first node decides the net for the whole learner, so the check that it exists has to
    // come before this access.
    net = nodesToLearn[0]->net;
    ASSERT_hv(net != nullptr);
}

LearningAlgo::~LearningAlgo() = default;

double LearningAlgo::scoreOf(WorkingData& cases) { return CalcMeanNegLogLikeli(cases, *net, nullptr); }

void LearningAlgo::retractCaseFindings_() {
    UndoPause pause(*net);
    // Success may come back as null, as the NoReq_rept_hv marker or as a mild report; only a real
    // error is thrown.
    rept_hv* r = RemoveEvid(caseNodes);
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
}

void LearningAlgo::initCPTs(RandGen_hv& gen) {
    for (Bnode_bn* nd : nodesToLearn) {
        if (!nd) continue;
        // A CPT that holds no values starts with the undefined marker.
        const PotTable_bn* t = nd->rel.probs;
        // The tests run from the missing table to its first entry, so nothing is read through a
        // null pointer. Only the first entry is looked at: a table that starts with a defined
        // number is kept as it is.
        const bool absent = !nd->rel.hasCPT() || !t || !t->data || t->numEntries <= 0 || t->data[0] == UndefFloat_hv;
        if (!absent) continue;
        UndoPause pause(*net);
        rept_hv* r = RandomizeNodeProbs(*nd, DIFFUSE_RANDOMIZE, randomizingParam, gen);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
    }
}

// ---- EM ---------------------------------------------------------------------------------------

EMAlgo::EMAlgo(const BndList_bn& learn, const BndList_bn& cases) : LearningAlgo(learn, cases) {
    tolerance = 2e-8;
    expected_.reset(new ParameterTables(nodesToLearn, false));
    prior_.reset(new ParameterTables(nodesToLearn, true));
    // The prior is captured once, before any step rewrites the CPTs. Reading it later would take
    // in counts already learned and add the cases again with every step.
    prior_->fillFromUnnormalizedCPT();
}

// Defined here because destroying the unique_ptr members needs the full ParameterTables type,
// which the header only declares.
EMAlgo::~EMAlgo() = default;

void EMAlgo::doEMStep_(Userwait_hv*) {
    ASSERT_hv(data != nullptr);
    LearningPause pause(*net);
    ParameterTables& expected = *expected_;
    // Each step counts from zero; leftovers of the previous step would otherwise be added to the
    // new expected counts.
    expected.setToZero();
    jointsComputed = jointsSkipped = 0;
    const int numTables = expected.tables.num();
    marked_.assign((size_t)numTables, 0);
    for (int c = 0; c < data->numCases(); ++c) {
        icase_bn& cs = *data->caseAt(c);
        cs.applyToFindings();
        // Only the tables of observed nodes and their ancestors learn from
        // this case: the others would get their own prior family back.
        observed_.clear();
        for (Bnode_bn* nd : net->nodes)
            if (nd && !nd->isDocnNode() && HasAnyFinding(*nd)) observed_.add(nd);
        // Fresh labels for each case make the marks of earlier cases stale without a pass to clear
        // them.
        const int64_t stop = net->newKlabel();
        const int64_t label = net->newKlabel();
        LabelAncestors(observed_, label, stop);
        // The marks are read before any table is updated: belief updating
        // labels the nodes with labels of its own.
        for (int t = 0; t < numTables; ++t) {
            ParameterTable* table = expected.tables[t];
            bool marked = false;
            // One marked node is enough for its whole table. In a chain A to B to C with only B
            // observed, the tables of A and B learn and that of C is skipped.
            for (int i = 0; table && !marked && i < table->nodes.num(); ++i) marked = table->nodes[i]->klabel == label;
            marked_[(size_t)t] = marked;
        }
        for (int t = 0; t < numTables; ++t) {
            ParameterTable* table = expected.tables[t];
            if (!table) continue;
            if (!marked_[(size_t)t]) {
                ++jointsSkipped;
                continue;
            }
            // A case with frequency 3 counts as three equal cases while its findings are entered
            // only once.
            table->updateExpectedFrequency(cs.freq);
            jointsComputed += table->nodes.num();
        }
    }
    // An expected count of 4 with weight 2 and prior 1 becomes 9, and then 9.00001. The small
    // constant comes after the scaling, so the weight does not multiply it, and it keeps cells
    // without any counts above zero.
    expected.scaleAndAddOn(data->weight(), *prior_);
    expected.addConstant(1e-5);
    // The CPTs are written only after the last case, so all cases of a step are judged by the same
    // tables.
    rept_hv* r = expected.toUnnormalizedCPT();
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
}

double EMAlgo::learn() {
    ASSERT_hv(data != nullptr);
    ASSERT_hv(numberIterations >= 0);
    // Learning that moves no table changed nothing: the cases' findings
    // entered and retracted leave the stamps of change as they were.
    KeptChangeStamps stamps(caseNodes);
    ConvergenceRule rule(numberIterations, tolerance, scoreOf(*data));
    while (rule.goOn()) {
        step_();
        // The step leaves its last case entered, so those findings are retracted before the net is
        // scored.
        retractCaseFindings_();
        rule.record(scoreOf(*data));
    }
    return rule.result();
}

int EMAlgo::explore() {
    ASSERT_hv(data != nullptr && testData != nullptr);
    ASSERT_hv(numberIterations >= 0);
    KeptChangeStamps stamps(caseNodes);
    BestScore best;
    // The score is taken before each step, so `i` is the number of steps already done. With 3
    // iterations the tables are scored after 0, 1, 2 and 3 steps, the last one after the loop.
    for (int i = 0; i < numberIterations; ++i) {
        best.update(i, scoreOf(*testData));
        step_();
    }
    best.update(numberIterations, scoreOf(*testData));
    return best.getIterationNumber();
}
