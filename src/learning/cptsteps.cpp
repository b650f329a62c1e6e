// CPT learning and smoothing steps of a learning run.
#include "learning/cptsteps.h"

#include <memory>
#include <vector>

#include "cases/caseset.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/questions.h"
#include "editing/autoupdate.h"
#include "editing/setters.h"
#include "editing/tablefills.h"
#include "foundation/numparse.h"
#include "learning/counting.h"
#include "learning/learner.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/relation.h"
#include "tables/pottable.h"
#include "textio/stream.h"

// Runs two steps over a list of nodes: learning their tables from a file of cases, and smoothing
// tables that already hold counts. Learning settles its questions first (file, removal of old
// tables, degree), then wraps the file in a caseset and hands it to the counting code or the
// iterative learner. Smoothing rewrites each table in place between a start and an end of
// revision. Both work from a run's LearnWork when there is one and from default settings
// otherwise, and learning writes the choices it made back into that run.
bool Ask_to_remove_cpts_when_learn_from_cases_pref = true;
bool Ask_for_degree_when_learn_from_cases_pref = true;

namespace {

// The last answer to the removal question, offered as the next default.
bool3 RemoveTablesAnswer = -1;

// NoReq_rept_hv, returned when there is nothing to learn, is not a failure here, and neither is
// null.
bool Severe(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// An entry that holds a real count (not one of the special negative values).
bool IsCount(float x) { return x >= MinRealFloat_hv; }

// Compacts the caller's list in place, keeping the order; null entries go along with the
// constants, so later code may dereference what remains.
void DropConstants(BndList_bn& nodes) {
    int kept = 0;
    for (int i = 0; i < nodes.num(); ++i)
        if (nodes[i] && nodes[i]->kind != CONSTANT_NODE) nodes[kept++] = nodes[i];
    if (nodes.num() > 0) nodes.N = kept;
}

}  // namespace

void LearnCPTsAsk(BndList_bn& nodes, AlgoTypeEN method, LearnWork* work) {
    DropConstants(nodes);
    if (nodes.num() == 0) ThrowRept(newerr_hv(-2573, "no (non-constant) >-node-s selected to learn from cases"));
    // A method without a learning algorithm is refused before any file opens
    // or any table goes.
    if (method == MINDEP_LEARN)
        ThrowRept(newerr_hv(-5874, "can't learn with a >-learner_bn of method 2, because that method has no learning "
                                   "algorithm"));
    // The first node stands for the whole list, so all the nodes must belong to one net.
    Bnet_bn& net = *nodes[0]->net;
    std::unique_ptr<FileSpec_hv> file;
    if (work) {
        file.reset(GetStepCaseFile(work->control, work, LEARN_CPTS_STEP, net.env));
    } else {
        LearnControl defaults;
        defaults.cptFileChoice = "[ask]";
        file.reset(GetStepCaseFile(defaults, nullptr, LEARN_CPTS_STEP, net.env));
    }

    bool anyTable = false;
    for (Bnode_bn* nd : nodes)
        if (nd->rel.hasCPT() || nd->rel.numcases) anyTable = true;
    bool remove = false;
    if (anyTable) {
        // A run's removeTables has three states: -1 leaves the choice to the preference, 0 keeps
        // the tables, and other values remove them. With no question asked and no setting, the
        // tables stay.
        bool ask;
        if (work && work->control.removeTables != -1) {
            ask = false;
            remove = work->control.removeTables != 0;
        } else {
            ask = Ask_to_remove_cpts_when_learn_from_cases_pref;
        }
        if (ask) remove = AskYesOrNoCancelThrows(-9042, 0, RemoveTablesAnswer,
                                                 "Remove existing >-node >-CPT and experience tables first?");
    }
    if (work) work->tablesRemoved = remove;

    double degree = 1;
    if (work && work->control.degree != UndefDbl_hv) {
        degree = work->control.degree;
        work->degree = degree;
    } else {
        if (Ask_for_degree_when_learn_from_cases_pref &&
            AskNumber_hv(degree, nullptr, -1e300, 1e300, false, "Enter degree (normal is 1):"))
            ThrowRept(Abort_rept_hv);
        if (work) work->degree = degree;
    }

    // Lasts until the function returns or throws, so it covers both the removal and the learning.
    AutoUpdateSuspension noUpdates(&net);
    BndList_bn columns;
    // Columns come from the whole net, not just the selected nodes, because a node's counts also
    // need the states of its parents.
    for (Bnode_bn* nd : net.nodes)
        if (nd && nd->kind != CONSTANT_NODE) columns.add(nd);
    // The degree goes into the caseset here, which is why the learners below get 1.0: passing a
    // degree of 2 again would count each case 4 times.
    std::unique_ptr<Caseset> caseset(NewCasesetFromFile(file.release(), columns, degree));
    // Removal waits until the questions are answered, so that backing out at the degree prompt
    // costs no tables.
    if (remove) RemoveRelnTable(nodes);
    IncorpStats stats;
    rept_hv* r = Okay_rept_hv;
    if (method == COUNTING_LEARN) {
        r = IncorpCaseFile(net, nodes, *caseset, 1.0, &stats);
    } else {
        // EM and gradient ascent with their own limits, whatever the run's.
        LearnControl temp;
        temp.method = method;
        temp.maxIters = 1000;
        temp.tolerance = method == GRADIENT_LEARN ? 5e-8 : 2e-8;
        const double got = LearnCPTs_ibn(temp, nodes, *caseset, 1.0, nullptr);
        if (got == UndefDbl_hv) {
            rept_hv* last = GetLatestError(ERROR_ERR, net.env, nullptr, 0, NUM_DISPLAY_ERR, -1);
            if (last) ThrowRept(last);
        }
    }
    // Only the counting branch fills stats; after the other methods casesRead is still -1 and
    // nothing is printed. With 100 rows read, 90 used and a weight of 180, the report gives 90
    // cases, 180 considering multiplicity and 10 skipped.
    if (stats.casesRead >= 0) {
        Printf_hv("Used %g cases", (double)stats.casesUsed);
        if (stats.totalWeight != (double)stats.casesUsed)
            PrintfCont(" (%g considering multiplicity)", stats.totalWeight);
        if (stats.casesRead != stats.casesUsed)
            PrintfCont(" (%g cases skipped)", (double)(stats.casesRead - stats.casesUsed));
        PrintfCont(" to modify the CPT tables of %d nodes.\n", stats.nodes);
    }
    // A halted count, and a count that failed, end the run: a net whose
    // tables were not learned must not go on to be tested as if they were.
    if (IsInCategory_hv(r, 0x20) || Severe(r)) ThrowRept(r);
}

void SmoothCPTs(Bnode_bn& node, const LearnControl& c) {
    Reln_bn& rel = node.rel;
    if (!rel.hasCPT() || !rel.probs || !rel.probs->data) return;
    if (rel.probs_norm) rel.unnormalize_();
    const int n = node.getNumStates();
    const int rows = rel.numConfigs();
    if (n <= 0 || rows <= 0) return;
    float* d = rel.probs->data;
    const double base = rel.getExperBase();
    // Takes the base experience out first, so that the marginals below rest on the counts alone.
    // Special negative entries are left untouched here and in the later loops.
    for (long long i = 0; i < (long long)rows * n; ++i)
        if (IsCount(d[i])) d[i] = (float)(d[i] - base);
    // U is the uniform amount for a whole row, shared equally: 4 states at 0.5 each plus a fixed
    // 2, with both factors 1, give U = 4, or 1 per entry.
    const double U = c.smoothUniformPerState * n * c.smoothUniformStateFactor +
                     c.smoothUniformFixed * c.smoothUniformFixedFactor;
    // M is likewise a row's amount, but shared in proportion to the node's marginal over all rows.
    const double M = c.smoothMarginalPerState * n * c.smoothMarginalStateFactor +
                     c.smoothMarginalFixed * c.smoothMarginalFixedFactor;
    std::vector<double> marginal((size_t)n, 0.0);
    if (M != 0) {
        for (int r = 0; r < rows; ++r) {
            const float* row = d + (size_t)r * n;
            double sum = 0;
            for (int s = 0; s < n; ++s)
                if (IsCount(row[s])) sum += row[s];
            for (int s = 0; s < n; ++s) {
                if (!IsCount(row[s])) continue;
                // Rows (3,1) and (0,1) with M = 2 give shares 0.75 and 1.25 from conditionals,
                // where each row weighs the same, but 1.2 and 0.8 from pooled counts. A row
                // summing to 0 adds nothing, which avoids a division by zero.
                marginal[(size_t)s] += c.smoothFromConditionals ? (sum != 0 ? row[s] / sum : 0.0) : row[s];
            }
        }
        double total = 0;
        for (double m : marginal) total += m;
        for (double& m : marginal) m = total != 0 ? m / total * M : 0.0;
    }
    // Needs a pass of its own, since the marginal must be complete before any row changes.
    for (int r = 0; r < rows; ++r) {
        float* row = d + (size_t)r * n;
        for (int s = 0; s < n; ++s)
            if (IsCount(row[s])) row[s] = (float)(row[s] + marginal[(size_t)s] + U / n);
    }
}

rept_hv* SmoothCPTsAsk(BndList_bn& nodes, LearnWork* work) {
    if (nodes.num() == 0) ThrowRept(newerr_hv(-3571, "no >-node-s selected to smooth CPTs"));
    std::unique_ptr<LearnControl> defaults;
    const LearnControl* control = work ? &work->control : nullptr;
    if (!control) {
        defaults = std::make_unique<LearnControl>();
        control = defaults.get();
    }
    // The revision must be opened before the first table changes and closed after the last.
    StartReviseCPTs(nodes, FILL_BASE_EXPERIENCE);
    for (Bnode_bn* nd : nodes)
        if (nd) SmoothCPTs(*nd, *control);
    EndReviseCPTs(nodes);
    return Okay_rept_hv;
}
