// Fading, softening and hardening of tables, and experience for nodes.
#include "analyses/fading.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ApiCheck.h"
#include "core/memory.h"
#include "core/errors.h"
#include "core/questions.h"
#include "editing/autoupdate.h"
#include "editing/commands.h"
#include "editing/setters.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// Revises nodes' tables as counts and gives nodes experience tables. The fade and soften routines
// hand a per-table change to ReviseCounts, which brackets it between a start and an end call so
// that the change works on plain counts. The interactive commands first filter and ready the
// nodes, building a CPT or filling in experience where it is lacking, then ask for a number and
// apply it under undo grouping. FadeCPTable_bn is the API entry: the inner routines do not check
// the degree, so its checks have to come first.
inline constexpr int ENTER_EXPER_CMND = 3137;

// The revision of the nodes' tables as counts, with `change` applied to each
// node's table (factor 1) between the start and the end.
template <class F>
void ReviseCounts(const BndList_bn& nodes, F&& change) {
    // A copy, because `nodes` is const and `end` keeps a reference to this list. It is declared
    // before `end` so that it is still alive when the destructor of `end` runs.
    BndList_bn ready = nodes;
    StartReviseCPTs(ready, FILL_BASE_EXPERIENCE);
    // Ends the revision on every way out, also when `change` or an assertion throws. EndReviseCPTs
    // reports by throwing, and an exception leaving a destructor would terminate the program, so
    // it is caught here.
    struct End {
        BndList_bn& ready;
        ~End() {
            try {
                EndReviseCPTs(ready);
            } catch (rept_hv*) {
                // In the thread's list already.
            }
        }
    } end{ready};
    for (Bnode_bn* nd : ready) {
        if (!nd) continue;
        if (!nd->rel.probs || !nd->rel.probs->isAllocated()) FailAssert_hv("nd->rel.probs.isAllocated()", __FILE__, __LINE__);
        // The factor has to be 1 before `change` sees the raw entries, since it mixes them with
        // the base experience, which is not scaled by any factor.
        nd->rel.probs->make_factor_do_(1);
        change(*nd, nd->rel.probs->data, nd->rel.probs->numEntries);
    }
}

// A constant experience table of `value` for the node (null: none), no
// checking, undoable.
rept_hv* SetConstantExper(Bnode_bn& nd, double value, bool remove) {
    // Removal ignores `value` and goes through the same setter as setting a table.
    if (remove) return nd.setExperTable(nullptr, NO_CHECK);
    const int rows = nd.rel.numConfigs();
    // At least one entry is allocated and filled even when the node reports no configurations, so
    // the allocation size and the fill below must use the same minimum.
    float* table = NewFloatTableMayFail(rows > 0 ? rows : 1);   // the node takes it
    if (!table) return newerr_mem_hv(-2183, 4.0 * rows, "to make an experience table for >-node '%s'", nd.getName());
    std::fill(table, table + (rows > 0 ? rows : 1), ToFloatClip_hv(value));
    return nd.setExperTable(table, NO_CHECK);
}

// The Okay and NoReq reports are ruled out by address before the severity is read; null also
// counts as no failure.
bool IsSevere(const rept_hv* r) { return r && r != Okay_rept_hv && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// A CPT built from the node's function table, as part of the edit; false
// (its report cleared unless memory ran out) when there is none to build.
bool MakeCPTFromFunctionTable(Bnode_bn& nd) {
    // An existing CPT is kept as it is; the function table is used only when there is no CPT.
    if (nd.rel.hasCPT()) return true;
    if (!nd.rel.determin && !nd.rel.determinv) return false;
    // The old tables are kept before makeProbsFromDetermin_ changes the relation, so that undo has
    // something to go back to.
    KeepRelnTables(nd, 4220);
    rept_hv* r = nd.rel.makeProbsFromDetermin_();
    // The absence of a severe report is not enough to succeed: the answer is whether a CPT now
    // exists.
    if (!IsSevere(r)) return nd.rel.hasCPT();
    if (!r->isInCategory(OUT_OF_MEMORY_COND)) r->clear();
    return false;
}

// The interactive commands pass over nodes of other kinds without a message.
bool IsTableKind(const Bnode_bn& nd) { return nd.kind == NATURE_NODE || nd.kind == DISCONNECTED_NODE; }

}  // namespace

// Moves each count the share `degree` of the way to the base. With base 1 and degree 0.1, a count
// of 11 becomes 0.9 * 11 + 0.1 * 1 = 10; degree 1 leaves every non-negative count at the base.
void FadeCPTable_ibn(const BndList_bn& nodes, double degree) {
    if (degree == 0 || nodes.num() == 0) return;
    ReviseCounts(nodes, [&](Bnode_bn& nd, float* x, int n) {
        const double base = nd.rel.getExperBase();
        // Negative entries are left untouched, as blending them would turn them into
        // ordinary-looking numbers.
        for (int i = 0; i < n; ++i)
            if (x[i] >= 0) x[i] = ToFloatClip_hv((1 - degree) * x[i] + degree * base);
    });
}

void SoftenProbs_ibn(const BndList_bn& nodes, double degree) {
    if (degree == 0 || nodes.num() == 0) return;
    ReviseCounts(nodes, [&](Bnode_bn& nd, float* x, int n) {
        const double base = nd.rel.getExperBase();
        // The old base was read into `base` first, because both this line and the amount added
        // below derive from it. With base 1 and degree 0.5, the new base is 1.5 and a count of 3
        // becomes 3.5.
        nd.rel.ExperBase = base * (1 + degree);
        const double add = degree * base;
        // Hardening subtracts, so a cell that held just the base can end as a tiny rounding
        // remainder or below zero; anything under this floor becomes exactly 0. With base 1 and
        // degree -1, a count of 3 becomes 2 and a count of 1 becomes 0.
        const double floor = 4e-6 * std::fabs(add);
        for (int i = 0; i < n; ++i) {
            if (!(x[i] >= 0)) continue;
            const double v = x[i] + add;
            x[i] = v < floor ? 0.0f : ToFloatClip_hv(v);
        }
    });
}

void FadeSoftHardCPTsAsk(const BndList_bn& nodes, int what) {
    if (what != FADE_CPT_CMND && what != SOFTEN_CPT_CMND && what != HARDEN_CPT_CMND)
        FailAssert_hv("what == FADE_CPT_CMND || what == SOFTEN_CPT_CMND || what == HARDEN_CPT_CMND", __FILE__, __LINE__);
    const char* verb = what == FADE_CPT_CMND ? "fade" : what == SOFTEN_CPT_CMND ? "soften" : "harden";
    Bnet_bn* net = nullptr;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) {
            net = nd->net;
            break;
        }
    if (!net) return;
    // One group for the whole command, the experience tables it adds included.
    UndoGroupScope group(&net->undoer, net, what);
    BndList_bn work;
    // Stays undefined until the user has been asked, so the question comes at most once and its
    // answer serves all later nodes that need it.
    double exper = UndefDbl_hv;
    for (Bnode_bn* nd : nodes) {
        if (!nd || !IsTableKind(*nd)) continue;
        if (!MakeCPTFromFunctionTable(*nd)) {
            newerr_hv(-2075, "can't %s probabilities for >-node '%s', because it doesn't have a >-CPTable", verb,
                      nd->getName());
            // A nonzero rex_hv after the message ends the whole command; otherwise only this node
            // is left out.
            if (rex_hv != 0) return;
            continue;
        }
        // A normalized table without numcases holds proportions but not how many cases stand
        // behind them, so it can't be turned into counts until an experience is given.
        if (nd->rel.probs_norm && !nd->rel.numcases) {
            if (exper == UndefDbl_hv) {
                double answer = 100;
                if (AskNumber_hv(answer, nullptr, 0, InfinityDbl_hv, false, "Enter experience number to use:")) return;
                exper = answer;
            }
            ThrowIfError(SetConstantExper(*nd, exper, false));
        }
        work.add(nd);
    }
    if (work.num() == 0) return;
    // Proposed answers: 0.01 for fading, 1 for softening and hardening. Only softening has no
    // upper limit.
    double degree = what == FADE_CPT_CMND ? 0.01 : 1;
    const double most = what == SOFTEN_CPT_CMND ? InfinityDbl_hv : 1;
    const char* question = what == FADE_CPT_CMND     ? "Enter degree of fading (0-1):"
                           : what == SOFTEN_CPT_CMND ? "Enter degree of softening (0-INFINITY):"
                                                     : "Enter degree of hardening (0-1):";
    if (AskNumber_hv(degree, nullptr, 0, most, false, "%s", question)) return;
    // Holds back automatic updating while the tables of all the nodes are being revised.
    AutoUpdateSuspension suspend(net);
    // Hardening is softening by a negative degree.
    if (what == FADE_CPT_CMND) FadeCPTable_ibn(work, degree);
    else SoftenProbs_ibn(work, what == SOFTEN_CPT_CMND ? degree : -degree);
}

void EnterExperAsk(const BndList_bn& nodes) {
    Bnet_bn* net = nullptr;
    // The CPTs made from function tables and the experience entered are one
    // step.
    Bnet_bn* owner = nullptr;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) {
            owner = nd->net;
            break;
        }
    OneUndoStep step(owner);
    BndList_bn work;
    // `proposal` comes from a real experience table and wins over `estimate`, which is guessed
    // from probabilities. Each is taken from the first node that can supply it.
    double proposal = UndefDbl_hv, estimate = UndefDbl_hv;
    for (Bnode_bn* nd : nodes) {
        if (!nd || !IsTableKind(*nd)) continue;
        if (!MakeCPTFromFunctionTable(*nd)) {
            newerr_hv(-2669, "can't enter experience for >-node '%s', because it doesn't have a >-CPTable",
                      nd->getName());
            if (rex_hv != 0) return;
            continue;
        }
        if (!net) net = nd->net;
        work.add(nd);
        if (proposal != UndefDbl_hv) continue;
        // Normalizing comes before numcases is read, so that a table still held as counts is not
        // judged by its unnormalized entries.
        if (!nd->rel.probs_norm) nd->rel.normalize_();
        if (nd->rel.numcases) {
            proposal = nd->rel.numcases[0];
        } else if (estimate == UndefDbl_hv && nd->rel.probs && nd->rel.probs->isAllocated()) {
            const PotTable_bn& t = *nd->rel.probs;
            // Takes the smallest non-negative entry as if it came from a single base count: with
            // base 1 and a smallest probability of 0.01, the estimate is 1 / 0.01 = 100.
            float m = InfinityFloat_hv;
            for (int i = 0; i < t.numEntries; ++i) {
                const float v = (float)(t.data[i] * t.factor);
                if (v >= 0 && v < m) m = v;
            }
            const int states = nd->getNumStates();
            // No estimate is made from a zero entry, which would divide by zero, or from a table
            // whose smallest entry is about 1 / states, as 0.25 with four states: a uniform table
            // says nothing about experience. With no usable entry, `m` is still infinite and fails
            // the test too.
            if (m > 0 && states > 0 && m < 1.0 / states - 2e-6) estimate = nd->rel.getExperBase() / m;
        }
    }
    if (work.num() == 0 || !net) return;
    double answer = proposal != UndefDbl_hv ? proposal : estimate;
    if (AskNumber_hv(answer, nullptr, 0, InfinityDbl_hv, true, "Enter experience for selected nodes:")) return;
    UndoGroupScope group(&net->undoer, net, ENTER_EXPER_CMND);
    for (Bnode_bn* nd : work) ThrowIfError(SetConstantExper(*nd, answer, answer == UndefDbl_hv));
}

// The caller must have set the scratch states of every family first. An empty list gives 1.
double GetProbScene39(const BndList_bn& nodes) {
    double p = 1;
    for (const Bnode_bn* nd : nodes) {
        if (!nd || nd->kind == CONSTANT_NODE) continue;
        const PotTable_bn* t = nd->rel.probs;
        if (!t || !t->isAllocated() || !nd->rel.family) return UndefDbl_hv;
        const int cell = MultiArrState39ToIndex(*nd->rel.family);
        if (cell < 0) return UndefDbl_hv;
        const float v = t->data[cell];
        // Tested before multiplying, so that a special entry is returned unscaled instead of being
        // mixed into the product.
        if (v < 0) return v;
        p *= v * t->factor;
    }
    return p;
}

namespace {

// Readying a CPT for counting refuses one that is partly given (-2473) or
// given without its experience (-2474), but only after it has begun on the
// net (its undo list, its compiled tables).  Both are known beforehand:
// refused here, they change nothing.  A CPT with no entry given is made
// afresh and refuses nothing.
void CheckCountsReady(const Bnode_bn& node) {
    const Reln_bn& rel = node.rel;
    // Needs a node that has a CPT, since `probs` is dereferenced without a test; FadeCPTable_bn
    // checks hasCPT first.
    const PotTable_bn& t = *rel.probs;
    if (!t.isAllocated()) return;
    const float undef = UndefFloat_hv;
    // This test must precede the next one, or a table with no entry given would be refused as
    // partly given.
    if (std::all_of(t.data, t.data + t.numEntries, [undef](float x) { return x == undef; })) return;
    if (!t.isAllDefined())
        ThrowRept(newerr_hv(-2473,
                            "for >-node '%s', can't learn revised >-CPTable, because some probabilities in >-CPTable "
                            "are already present, and some aren't",
                            node.getName()));
    if (!rel.numcases && rel.probs_norm)
        ThrowRept(newerr_hv(-2474,
                            "for >-node '%s', can't learn revised >-CPTable, because >-node already has a >-CPTable "
                            "but not its confidence (experience).  Provide experience values or remove existing "
                            ">-CPTable before doing this operation",
                            node.getName()));
}

}  // namespace

// The checks run in order: the node, the degree, the presence of a CPT, then its readiness for
// counting. The degree test is written as a negated range so that NaN is refused as well. Degree 0
// passes the checks and then changes nothing.
JOVIRA_API void FadeCPTable_bn(node_bn* node, double degree) {
    APIFrameVoid_hv("FadeCPTable_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // The degree is checked at every level: a value outside 0 to 1
        // would turn counts negative or past the base.
        if (!(degree >= 0 && degree <= 1))
            APIArgError_hv(-5516, "argument 'degree' is %g, but it should be within 0 to 1 inclusive", degree);
        if (!node->rel.hasCPT()) APIArgError_hv(-5518, ">-Bnode '%s' doesnt have any >-CPTable", node->getName());
        CheckCountsReady(*node);
        BndList_bn one;
        one.add(node);
        FadeCPTable_ibn(one, degree);
    });
}
