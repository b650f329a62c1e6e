// Forward sampling with rejection into the net's sampler, and belief
// updating by sampling for nets that are not compiled.
#include "analyses/forwardsample.h"

#include <cmath>
#include <cstring>
#include <new>

#include "analyses/sensitivity.h"
#include "cases/sampling.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/platform.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "inference/samplinghook.h"
#include "equations/nodecompile.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/ownedhooks.h"
#include "tables/pottable.h"

namespace {

// Estimates beliefs by drawing whole cases and counting the accepted ones. InferByForwardSampling
// picks the net and generator, and SampleRun keeps or replaces the net's Sampler, readies the
// nodes and draws until enough cases are accepted. Each accepted case sits in the nodes' scratch
// fields state39 and value39, from which accum39 adds it to the tallies; toBelief then turns the
// tallies into beliefs. For sensitivity work the sampler also counts each node's states jointly
// with the target's, and the query functions near the end read those counts. Tallies live on the
// net, so a later run on the same problem continues them.
bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

// Nodes whose states are counted: with states and not of utility kind.
bool Counted(const Bnode_bn& nd) { return nd.getNumStates() > 0 && nd.kind != UTILITY_NODE; }
// Nodes whose reals are summed: continuous or with levels.
bool Summed(const Bnode_bn& nd) { return !nd.var.isDiscrete() || nd.var.levels != nullptr; }

// Gives at least one element, and the parentheses zero them all, so counters start at 0 and row
// pointers at null.
template <class T>
T* ZeroedArray(size_t n) {
    return new T[n > 0 ? n : 1]();
}

// Rows may be null, as for uncounted nodes or after an allocation failed halfway; delete[] ignores
// those. The caller's pointer is reset, so a second call does nothing.
void FreeRows(int64_t**& rows, int n) {
    if (!rows) return;
    for (int i = 0; i < n; ++i) delete[] rows[i];
    delete[] rows;
    rows = nullptr;
}
void FreeRows(double**& rows, int n) {
    if (!rows) return;
    for (int i = 0; i < n; ++i) delete[] rows[i];
    delete[] rows;
    rows = nullptr;
}

}  // namespace

// ---- The sampler ----------------------------------------------------------------------------

Sampler::Sampler(const BndList_bn& list, Sensv1_bn* sv) : sensv(sv) {
    // Null entries and constant nodes are dropped, so positions in `nodes` can differ from those
    // in `list`. Every array below is indexed by position in `nodes`.
    for (Bnode_bn* nd : list)
        if (nd && nd->kind != CONSTANT_NODE) nodes.add(nd);
    const int n = nodes.num();
    // The destructor does not run for an object whose constructor throws, so what was allocated so
    // far is freed in the catch below.
    try {
        stateCounts = ZeroedArray<int64_t*>((size_t)n);
        for (int i = 0; i < n; ++i) {
            Bnode_bn* nd = nodes[i];
            // Remembers the node's position so that indexOf can usually answer without a search.
            nd->workint = i;
            // A null row marks a node whose states are not counted; accum39 and toBelief test for
            // it.
            if (Counted(*nd)) stateCounts[i] = ZeroedArray<int64_t>((size_t)nd->getNumStates());
        }
        sums = ZeroedArray<double>((size_t)n);
        sumsSq = ZeroedArray<double>((size_t)n);
        inUse = true;
        if (sensv) {
            // Pair counts are indexed by each node's state, so sensitivity sampling needs every
            // node to have countable states.
            for (Bnode_bn* nd : nodes)
                if (!Counted(*nd)) FailAssert_hv("IF (for_sv, nd.actsDiscreteShould())", __FILE__, __LINE__);
            target = sensv->target;
            initPairCounts();
        }
    } catch (...) {
        FreeRows(stateCounts, n);
        delete[] sums;
        delete[] sumsSq;
        FreeRows(counts, n);
        FreeRows(targetSum, n);
        FreeRows(targetSumSq, n);
        throw;
    }
}

Sampler::~Sampler() {
    const int n = nodes.num();
    FreeRows(stateCounts, n);
    delete[] sums;
    delete[] sumsSq;
    FreeRows(counts, n);
    FreeRows(targetSum, n);
    FreeRows(targetSumSq, n);
}

// The number of target columns in the pair counts: a target without counted states gets a single
// column.
int Sampler::targetWidth() const { return target && Counted(*target) ? target->getNumStates() : 1; }

int Sampler::indexOf(const Bnode_bn* node) const {
    if (!node) return -1;
    const int h = node->workint;
    // `workint` is a scratch field on the node that other work may overwrite, so it is only a
    // hint: it is believed if the node really stands at that position, and otherwise the list is
    // searched.
    if (h >= 0 && h < nodes.num() && nodes[h] == node) return h;
    return nodes.indexOf(node);
}

void Sampler::initPairCounts() {
    if (!target) FailAssert_hv("target", __FILE__, __LINE__);
    const int n = nodes.num();
    const int nT = targetWidth();
    // Arrays that already exist are kept and only zeroed, so the pair counts can be started afresh
    // without allocating again.
    if (!counts) {
        counts = new (std::nothrow) int64_t*[(size_t)(n > 0 ? n : 1)]();
        if (!counts) ThrowRept(newerr_mem_hv(-3665, 8.0 * n, "sensitivity sampling updating"));
    }
    for (int i = 0; i < n; ++i) {
        // One cell for each pair of target state t and node state y, at t + nT * y. With a target
        // of 3 states and a node of 4 there are 12 cells, and t = 2, y = 1 is cell 5.
        const size_t m = (size_t)nT * (size_t)nodes[i]->getNumStates();
        if (!counts[i]) {
            counts[i] = new (std::nothrow) int64_t[m > 0 ? m : 1];
            if (!counts[i]) ThrowRept(newerr_mem_hv(-3665, 8.0 * (double)m, "sensitivity sampling updating"));
        }
        std::memset(counts[i], 0, m * sizeof(int64_t));
    }
    // Only a target with real values gets these sums; processSample takes a non-null targetSum as
    // the sign of one.
    if (Summed(*target)) {
        if (!targetSum) targetSum = ZeroedArray<double*>((size_t)n);
        if (!targetSumSq) targetSumSq = ZeroedArray<double*>((size_t)n);
        for (int i = 0; i < n; ++i) {
            const size_t m = (size_t)nodes[i]->getNumStates();
            if (!targetSum[i]) targetSum[i] = ZeroedArray<double>(m);
            if (!targetSumSq[i]) targetSumSq[i] = ZeroedArray<double>(m);
            std::fill(targetSum[i], targetSum[i] + m, 0.0);
            std::fill(targetSumSq[i], targetSumSq[i] + m, 0.0);
        }
    }
}

// Call once per accepted draw, after every node of the draw has its value, because it reads the
// whole case from the nodes.
void Sampler::accum39() {
    const int n = nodes.num();
    for (int i = 0; i < n; ++i) {
        const Bnode_bn& nd = *nodes[i];
        // A state outside the node's range, such as an undefined one, is not counted, though the
        // sample still counts in numSamples.
        if (stateCounts[i] && nd.state39 >= 0 && nd.state39 < nd.getNumStates()) ++stateCounts[i][nd.state39];
        if (Summed(nd) && Defined(nd.value39)) {
            sums[i] += nd.value39;
            sumsSq[i] += nd.value39 * nd.value39;
        }
    }
    ++numSamples;
    if (sensv) processSample();
}

void Sampler::processSample() {
    const int nT = targetWidth();
    int t = nT == 1 ? 0 : target->state39;
    if (t < 0 || t >= nT) t = 0;
    const bool real = targetSum != nullptr;
    const double x = Defined(target->value39) ? target->value39 : 0.0;
    for (int i = 0; i < nodes.num(); ++i) {
        const int y = nodes[i]->state39;
        // A node without a valid state in this case adds nothing to its pair counts.
        if (y < 0 || y >= nodes[i]->getNumStates()) continue;
        ++counts[i][t + nT * y];
        if (real) {
            targetSum[i][y] += x;
            targetSumSq[i][y] += x * x;
        }
    }
}

void Sampler::toBelief(bool /*mpe*/) {
    // Without samples the beliefs stay as they were, which also avoids dividing by zero.
    if (numSamples < 1) return;
    const double n = (double)numSamples;
    for (int i = 0; i < nodes.num(); ++i) {
        Bnode_bn& nd = *nodes[i];
        // The tallies are only read here, so this can run during sampling for interim results and
        // again at the end. 250 hits in 1000 samples give a belief of 0.25, and the mean of the
        // real values goes into walkval.
        if (Summed(nd)) nd.walkval = sums[i] / n;
        if (stateCounts[i]) {
            const int m = nd.getNumStates();
            if (!nd.beliefs) nd.beliefs = new float[(size_t)m];
            for (int s = 0; s < m; ++s) nd.beliefs[s] = (float)((double)stateCounts[i][s] / n);
            SetNodeBeliefsValid_(nd);
        }
    }
}

// The part of the findings' probability that comes from nodes without parents and from actions.
// SampleRun multiplies it by the share of draws accepted.
double Sampler::getBaseProbab() const {
    double p = 1;
    for (Bnode_bn* nd : nodes) {
        const int st = nd->finding.isValuU() ? -1 : nd->finding.state;
        // An action is taken as it is: its table is read as uniform, whatever
        // its parents (as exact inference reads it).
        if (st < 0 || (nd->preds.num() > 0 && !nd->isaction)) continue;
        const int m = nd->getNumStates();
        if (m <= 0 || st >= m) continue;
        const Reln_bn& rel = nd->rel;
        if (nd->isaction || !rel.hasCPT() || !rel.probs->data) {
            p *= 1.0 / m;
            continue;
        }
        // Entry `st` can be read straight from the start of the table, because a node that gets
        // here has no parents and so just one row.
        const float* row = rel.probs->data;
        const double factor = rel.probs->factor;
        // An undefined entry is read as uniform over the row's undefined entries: a row of four
        // with none given yields 1/4. The count is at least 1, since the entry for `st` is itself
        // undefined.
        if (row[st] == UndefFloat_hv) {
            int undef = 0;
            for (int s = 0; s < m; ++s) undef += row[s] == UndefFloat_hv;
            p *= 1.0 / undef;
        } else {
            p *= row[st] * factor;
        }
    }
    return p;
}

// ---- Problems and preparation ----------------------------------------------------------------

void RegisterNetSamplerHooks_hv() {
    NetOwnedHooks.deleteSampler = &DeleteSampler;
    // Spares a sampler that a run is still using; deleteSampler makes no such test.
    NetOwnedHooks.deleteIdleSampler = [](Sampler*& s) {
        if (!IsInUse(s)) DeleteSampler(s);
    };
}

// Keeps the sampler only if the nodes are the same in the same order and the sensitivity request
// and its target match. A kept sampler goes on from its earlier counts, so any difference must
// discard it.
void DeleteSamplerIfDifferentProblem(Bnet_bn& net, const BndList_bn& nodes, Sensv1_bn* sensv) {
    Sampler* s = net.sampler;
    if (!s) return;
    bool same = s->nodes.num() == nodes.num();
    for (int i = 0; same && i < nodes.num(); ++i) same = s->nodes[i] == nodes[i];
    if (same) same = (s->sensv != nullptr) == (sensv != nullptr);
    if (same && sensv) same = s->target == sensv->target && s->sensv == sensv;
    if (!same) DeleteSampler(net.sampler);
}

rept_hv* PrepareForSampling(Bnet_bn& net) {
    // Equations are refreshed once per net while the flag holds. The flag is set only after the
    // halt test, so a refresh the user halted is done again next time.
    if (!net.samplingPrepared) {
        rept_hv* r = RefreshEqns(net.nodes);
        if (r && r != NoReq_rept_hv && r->isInCategory(USER_HALTED_COND)) ThrowRept(r);
        net.samplingPrepared = true;
    }
    // Brings the decision-net status up to date before isDecnNet reads it.
    net.updateWhetherDecnNet();
    if (net.isDecnNet())
        return newerr_hv(-3411, "can't use sampling for decision nets (i.e. must not have any decision or utility nodes)");
    if (net.mpeMode) return newerr_hv(-3412, "can't use sampling to find the most probable explanation");
    return Okay_rept_hv;
}

// ---- Sampling -----------------------------------------------------------------------------------

namespace {

bool Failed(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// The draw limit before sampling gives up on findings that reject nearly
// every draw.  Without user input it stops with an error; with it, the user
// is asked whether to cancel (yes throws the halt), and no raises the limit.
bool PastDrawLimit(Sampler& s, int64_t requested, double& maxDraws, rept_hv*& failure) {
    // On true, `failure` holds the report to return; on false, drawing goes on.
    if ((double)s.numDraws <= maxDraws) return false;
    if (!QuestionsAllowed_hv()) {
        failure = newerr_hv(-5878,
                            "sampling stopped after %lld draws gave %lld accepted samples of the %lld asked for, "
                            "because too many samples were rejected (the findings are impossible or very unlikely)",
                            (long long)s.numDraws, (long long)s.numSamples, (long long)requested);
        return true;
    }
    if (AskYesOrNoCancelThrowsC(-9079, 0, 0, "Many cases are being rejected.  Cancel operation?")) {
        failure = Abort_rept_hv;
        return true;
    }
    // For 10000 samples the limit starts at 10,000,000 draws, and the first "no" raises it to
    // 40,000,000.
    maxDraws *= 4;
    return false;
}

rept_hv* SampleRun(Bnet_bn& net, const BndList_bn& nodes, int64_t requested, Sensv1_bn* sensv, bool mpe,
                   RandGen_hv& gen) {
    // Must come first: the tests of net.sampler below take a remaining sampler as belonging to
    // this very problem.
    DeleteSamplerIfDifferentProblem(net, nodes, sensv);
    rept_hv* r = Okay_rept_hv;
    if (!net.sampler) {
        r = PrepareForSampling(net);
        if (Failed(r)) return r;
    }
    // The nodes a draw visits: those asked for (and the target a sensitivity
    // count needs), the d-connected nodes with findings, and their ancestors.
    BndList_bn wanted(nodes);
    if (sensv && sensv->target && wanted.indexOf(sensv->target) < 0) wanted.add(sensv->target);
    Bnodes_bn relevant;
    r = PrepareForwardSampling(wanted, relevant);
    if (Failed(r)) return r;
    // Made only after the preparations succeeded, so that a failure there leaves no empty sampler
    // on the net. It tallies `nodes`, not the wider set that is drawn.
    if (!net.sampler) net.sampler = new Sampler(nodes, sensv);
    Sampler& s = *net.sampler;
    s.inUse = true;
    // Clears values from earlier runs, so that a node this run does not sum shows undefined
    // instead of an old mean.
    for (Bnode_bn* nd : net.nodes)
        if (!nd->isDocnNode()) nd->walkval = UndefDbl_hv;
    // Constants are not tallied by the sampler; their scratch values come from their findings and
    // are set once for the run.
    for (Bnode_bn* nd : nodes)
        if (nd && nd->kind == CONSTANT_NODE) {
            nd->state39 = nd->finding.isValuU() ? UNDEF_STATE : nd->finding.state;
            nd->value39 = nd->finding.real;
        }
    // A fresh label marks the relevant nodes without first clearing the marks left on others: a
    // node belongs to this run just when its klabel2 equals it.
    const int64_t label = relevant.num() > 0 && relevant[0]->net ? relevant[0]->net->newKlabel() : New_BN_Klabel();
    for (Bnode_bn* nd : relevant) nd->klabel2 = label;
    // Findings the draws don't check that can't occur would leave beliefs
    // of a net that has none.
    if (rept_hv* e = CheckFindingsBeyondDraw(net, label)) return e;
    double maxDraws = 1000.0 * (double)requested;
    int64_t nextRefresh = GetMillisecTicks_fc_hv();
    SimScratch sc;
    while (s.numSamples < requested) {
        if (PastDrawLimit(s, requested, maxDraws, r)) return r;
        // Memory reserve and cancellation are looked at once in 1024 draws, to keep the cost per
        // draw low.
        if ((s.numDraws & 1023) == 0) {
            if (!SpareReserveExists_hv()) return newerr_mem_hv(-3665, 0, "sensitivity sampling updating");
            if (rex_hv == -4) return Abort_rept_hv;
        }
        // Counted before the outcome is known, because the acceptance ratio and the draw limit
        // both need the rejected draws too.
        ++s.numDraws;
        int res = 0;
        Bnode_bn* failed = nullptr;
        // Stops at the first node that fails, since the rest of the case can no longer matter.
        for (Bnode_bn* nd : relevant) {
            res = SimulateNodeValue(*nd, label, sc, gen);
            if (res < 0) {
                failed = nd;
                break;
            }
        }
        // The codes that mean real trouble are sorted out first: a missing table, an error already
        // reported, a halt. Any other negative result is just a rejected draw, and the loop tries
        // again.
        if (res == -12)
            return newerr_hv(-3415, "table (e.g. >-CPTable) missing for >-node '%s'", failed->getName());
        if (res == -11 || res == -3) {
            rept_hv* e = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
            return e ? e : Fail_rept_hv;
        }
        if (res == -4) return Abort_rept_hv;
        if (res < 0) continue;   // rejected
        s.accum39();
        // Interim beliefs are shown at most about once a second, and the clock is read only on
        // every tenth accepted sample.
        if (s.numSamples % 10 == 0 && GetMillisecTicks_fc_hv() >= nextRefresh && s.isStable()) {
            SingleStep_fc_hv();
            s.toBelief(mpe);
            nextRefresh += 1000;
        }
    }
    // A halt that arrives after the last check is dropped, because all the samples asked for are
    // in.
    if (rex_hv == -4) rex_hv = 0;
    s.toBelief(mpe);
    // With a base probability of 0.2 and 10000 samples accepted from 40000 draws, the findings get
    // 0.2 * 0.25 = 0.05.
    net.probFindings = s.numDraws > 0 ? s.getBaseProbab() * (double)s.numSamples / (double)s.numDraws
                                      : s.getBaseProbab();
    return Okay_rept_hv;
}

}  // namespace

// The net is taken from the first node that has one; an empty list or nodes without a net need no
// work. A failure may come back as a report or as a thrown one.
rept_hv* InferByForwardSampling(const BndList_bn& nodes, int64_t numSamples, Sensv1_bn* sensv, bool mpe,
                                bool /*spareFlag*/, bool display, RandGen_hv* gen) {
    if (nodes.num() == 0) return NoReq_rept_hv;
    Bnet_bn* net = nullptr;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) {
            net = nd->net;
            break;
        }
    if (!net) return NoReq_rept_hv;
    DeleteJointTable(net);
    if (!gen) gen = NetRandGen(net);
    if (!gen) return newerr_hv(-5915, "there is no random generator to draw a case for >-net '%s' with", net->name);
    rept_hv* r = Okay_rept_hv;
    try {
        r = SampleRun(*net, nodes, numSamples, sensv, mpe, *gen);
    } catch (rept_hv* thrown) {
        // The mark is cleared on every way out, or the idle hook would never delete this sampler.
        if (net->sampler) net->sampler->inUse = false;
        throw;
    } catch (...) {
        if (net->sampler) net->sampler->inUse = false;
        throw;
    }
    if (net->sampler) net->sampler->inUse = false;
    if (Failed(r) && (display || net->junc_step > TABLES_ALLOC_JS)) (void)r->displayIfHavent(0, false);
    return r;
}

// Fills `vec` with the distribution of the node's states among samples whose target state was t;
// it needs room for every state of the node. Counts of 30 and 10 give 0.75 and 0.25. An unknown
// node or a t never sampled gives zeros.
void GetSensvProbab(float* vec, const Sampler& s, int t, const Bnode_bn& node) {
    const int i = s.indexOf(&node);
    const int m = node.getNumStates();
    if (i < 0 || !s.counts || !s.counts[i]) {
        for (int y = 0; y < m; ++y) vec[y] = 0;
        return;
    }
    const int nT = s.targetWidth();
    double total = 0;
    for (int y = 0; y < m; ++y) total += (double)s.counts[i][t + nT * y];
    for (int y = 0; y < m; ++y) vec[y] = total > 0 ? (float)((double)s.counts[i][t + nT * y] / total) : 0.0f;
}

// The mean of the target's real value over samples in which the node was in state y: a sum of 100
// over 40 samples gives 2.5. It returns 0 when there is nothing to average.
double GetExpectedTGivenWState(const Sampler& s, const Bnode_bn& node, int y) {
    const int i = s.indexOf(&node);
    if (i < 0 || !s.targetSum || !s.stateCounts[i] || y < 0 || y >= node.getNumStates()) return 0;
    const int64_t c = s.stateCounts[i][y];
    return c > 0 ? s.targetSum[i][y] / (double)c : 0;
}

// On false the outputs are left untouched. The variance follows from the results as meanSq - mean
// * mean.
bool GetSampledMoments(const Sampler& s, const Bnode_bn& node, double& mean, double& meanSq) {
    const int i = s.indexOf(&node);
    if (i < 0 || s.numSamples < 1) return false;
    mean = s.sums[i] / (double)s.numSamples;
    meanSq = s.sumsSq[i] / (double)s.numSamples;
    return true;
}

// Asks for 10000 samples in total over every node that is not a documentation node.
rept_hv* UpdateBeliefsBySampling(Bnet_bn* net, bool mpe, bool display) {
    BndList_bn all;
    for (Bnode_bn* nd : net->nodes)
        if (!nd->isDocnNode()) all.add(nd);
    return InferByForwardSampling(all, 10000, nullptr, mpe, false, display, NetRandGen(net));
}

// Until this has run, the hook does not lead to the sampling update here.
void RegisterForwardSampling_hv() { UpdateBySamplingHook = &UpdateBeliefsBySampling; }
