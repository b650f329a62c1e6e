// Forward sampling with rejection and junction-tree sampling of random
// cases, and the one-case draw behind GenerateRandomCase_bn.
#include "cases/sampling.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "cases/caselists.h"
#include "foundation/stredit.h"
#include "model/caserecord.h"
#include "cases/caseset.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "editing/autoupdate.h"
#include "equations/eqnsample.h"
#include "model/exprn.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "equations/nodeeval.h"
#include "model/condtext.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "inference/clique.h"
#include "inference/detupdate.h"
#include "inference/impossible.h"
#include "inference/junctree.h"
#include "inference/possible.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/dagorder.h"
#include "model/dconnect.h"
#include "model/graphwalk.h"
#include "model/netqueries.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"
#include "tables/value.h"

#define CHECK_TEXT(cond, text) \
    do { if (!(cond)) FailAssert_hv(text, __FILE__, __LINE__); } while (0)

bool Use_uniform_for_missing_distributions_during_simulation_pref = true;
bool Enter_uniform_random_real_finding_to_match_random_state_pref = true;

namespace {

Bnet_bn* NetOfList(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) return nd->net;
    return nullptr;
}

bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

// Whether the node's finding gives its value outright.
bool HasKnownValue(const Bnode_bn& nd) {
    if (nd.var.isDiscrete()) return nd.finding.state >= 0;
    return !nd.finding.isValuU() && Defined(nd.finding.real);
}

// "name=value, ..." of the parents' scratch values, or "none".
void ParentValuesText(const Bnode_bn& nd, strin_hv& out) {
    if (nd.preds.num() == 0) {
        out.add("none");
        return;
    }
    char buf[80];
    for (int i = 0; i < nd.preds.num(); ++i) {
        const Bnode_bn* p = nd.preds[i];
        if (!p) continue;
        if (i > 0) out.add(", ");
        out.add(p->getName()).add("=");
        if (Defined(p->value39)) Snprintf8_hv(buf, sizeof buf, "%g", p->value39);
        else if (p->state39 >= 0) (void)statetostr1(p->state39, &p->var, buf);
        else Snprintf8_hv(buf, sizeof buf, "-");
        out.add(buf);
    }
}

// The scratch state of a node whose state is taken from its scratch real;
// -3 after reporting -3419 when the real falls in no state.
int StateFromScratchReal(Bnode_bn& nd) {
    if (nd.state39 >= 0 || !Defined(nd.value39) || !nd.var.levels) return 0;
    const int s = nd.var.toStateFromReal(nd.value39);
    if (s >= 0) {
        nd.state39 = s;
        return 0;
    }
    strin_hv parents;
    ParentValuesText(nd, parents);
    newerr_hv(-3419,
              "the real value of node %s was found to be %g, but that does correspond to any state.  Parent values "
              "were: %s",
              nd.getName(), nd.value39, parents.getCStr());
    return -3;
}

// A state drawn from a table row of true values (the row's scale factor
// applied); undefined entries share what the defined ones leave below 1
// when `undefShare`.  -1 when the row offers nothing to draw.
int DrawFromRow(const float* row, int n, double factor, bool undefShare, RandGen_hv& gen) {
    double defined = 0;
    int undef = 0;
    for (int i = 0; i < n; ++i) {
        if (row[i] == UndefFloat_hv) ++undef;
        else if (row[i] > 0) defined += row[i] * factor;
    }
    double share = 0;
    if (undef > 0 && undefShare && defined < 1) share = (1 - defined) / undef;
    const double total = defined + share * undef;
    if (!(total > 0)) return -1;
    double u = NewRandomFrac_hv(gen) * total;
    int last = -1;
    for (int i = 0; i < n; ++i) {
        const double p = row[i] == UndefFloat_hv ? share : row[i] > 0 ? row[i] * factor : 0;
        if (p <= 0) continue;
        last = i;
        u -= p;
        if (u < 0) return i;
    }
    return last;   // rounding left a sliver past the last cell
}

// The parents' states for indexing the node's tables, from their scratch
// values.  0, or -3 after reporting -3418.
int GatherParentStates(Bnode_bn& nd, SimScratch& sc, int& config) {
    const int k = nd.preds.num();
    if ((int)sc.states.size() < k) sc.states.resize((size_t)k);
    config = 0;
    for (int i = 0; i < k; ++i) {
        Bnode_bn* p = nd.preds[i];
        if (p->state39 < 0 && p->var.levels && Defined(p->value39)) {
            const int s = p->var.toStateFromReal(p->value39);
            if (s < 0) {
                newerr_hv(-3418,
                          "the real value of node %s was found to be %g, but that does correspond to any of its "
                          "states",
                          p->getName(), p->value39);
                return -3;
            }
            p->state39 = s;
        }
        const int ns = p->getNumStates();
        CHECK_TEXT(0 <= p->state39 && p->state39 < ns, "0 <= pred->state39 && pred->state39 < pred->getNumStates()");
        sc.states[(size_t)i] = p->state39;
        // The row of the parents' states, first parent most significant.
        config = config * ns + p->state39;
    }
    return 0;
}

int Impossible(Bnode_bn& nd, SimScratch& sc) {
    (void)ImpossViolated(nd, nullptr, sc.states.data());
    return -11;
}

// Checks a drawn value against the node's finding (step 7).
int CheckAgainstFinding(Bnode_bn& nd, RandGen_hv& gen) {
    if (nd.getNumStates() <= 0) return 0;
    const Valu2_bn& f = nd.finding;
    if (f.isValuU()) return 0;
    if (f.state >= 0) {
        if (nd.state39 < 0 && StateFromScratchReal(nd) < 0) return -3;
        return nd.state39 == f.state ? 0 : -13;
    }
    const bool likeli = f.hasLikeli();
    if (!likeli && !Defined(f.real)) return 0;
    if (nd.state39 < 0 && StateFromScratchReal(nd) < 0) return -3;
    if (!likeli) return 0;
    if (nd.state39 < 0) return -13;
    const double u = NewRandomFrac_hv(gen);
    return u >= f.likeli[nd.state39] ? -13 : 0;
}

// A real within the drawn state for a continuous node; the level for a
// discrete one.
void StateToValue(Bnode_bn& nd, const float* row, RandGen_hv& gen) {
    const int st = nd.state39;
    if (!nd.var.isDiscrete()) {
        nd.value39 = st >= 0 && nd.var.levels ? RandomSampleArray2_hv(nd.var.levels, st, nd.getNumStates(), row, gen)
                                              : UndefDbl_hv;
    } else {
        nd.value39 = st >= 0 && nd.var.levels ? nd.var.levels[st] : UndefDbl_hv;
    }
}

// The row passed to the tail sampler must hold plain probabilities with
// the drawn state's entry above 0; otherwise the tail is drawn without it.
const float* RowForTails(const float* row, int n, int st) {
    if (!row || st < 0) return nullptr;
    for (int i = 0; i < n; ++i)
        if (row[i] == UndefFloat_hv || IsTableMarker_bn(row[i]) || row[i] < 0) return nullptr;
    return row[st] > 0 ? row : nullptr;
}

// A node with only an equation: its value at the parents' drawn values (a
// deterministic equation's, a range too narrow stretched with a notice), or
// one drawn from its probabilistic equation.
int DrawFromEqn(Bnode_bn& nd, const ProbFunc_hv& eqn, SimScratch& /*sc*/, RandGen_hv& gen) {
    vec_hv<double> vals;
    if (GetPredValsForEqn(nd, vals, "when simulating value of ") < 0) return -3;
    EqnConx_hv* cx = GlobalEqnContext_hv;
    if (nd.net) {
        RegisterConstNodes(*nd.net);
        if (nd.net->eqncontext) cx = nd.net->eqncontext;
    }
    vals.add(UndefDbl_hv);   // the node's own slot
    double x = UndefDbl_hv;
    const int r = eqn.deterministic ? EvalEqnDeterminNode(x, nd, vals.arr, cx, OUTBOUNDS_STRETCH_NOTE)
                                    : RandomSamplePfunc(x, nd, vals.arr, cx, OUTBOUNDS_STRETCH_NOTE, gen);
    if (r == EQN_EVAL_NO_VALUE) {
        // The equation found the parents' values impossible: they are listed.
        (void)ImpossViolated(nd, vals.arr, nullptr);
        return -11;
    }
    if (r < 0) return r;
    if (nd.var.isDiscrete()) {
        nd.state39 = (int)x;
        nd.value39 = nd.var.levels ? nd.var.levels[nd.state39] : UndefDbl_hv;
    } else {
        nd.value39 = x;
        nd.state39 = UNDEF_STATE;
        if (nd.getNumStates() > 0) {
            const int st = nd.var.toStateFromReal(x);
            if (st < 0) {
                strin_hv text;
                PredValsToStr(vals.arr, nd, text, "none");
                newerr_hv(-3419,
                          "the real value of node %s was found to be %g, but that does correspond to any state.  Parent "
                          "values were: %s",
                          nd.getName(), x, text.getCStr());
                return -3;
            }
            nd.state39 = st;
        }
    }
    return CheckAgainstFinding(nd, gen);
}

}  // namespace

RandGen_hv* NetRandGen(Bnet_bn* net) {
    if (net && net->randGen) return net->randGen;
    Enviro_hv* env = net && net->env ? net->env : CurEnv_hv;
    return env ? env->randGen : nullptr;
}

int SimulateNodeValue(Bnode_bn& nd, int64_t label, SimScratch& sc, RandGen_hv& gen) {
    // 1. A value the finding gives, unless the parents are drawn in this run.
    // An action's value is set from outside, whatever its parents drew.
    if (HasKnownValue(nd) &&
        (nd.isaction || nd.preds.num() == 0 || !nd.preds[0] || nd.preds[0]->klabel2 != label)) {
        nd.state39 = nd.finding.state >= 0 ? nd.finding.state : UNDEF_STATE;
        nd.value39 = nd.finding.real;
        return 0;
    }
    // 2. Constants keep their value.
    if (nd.kind == CONSTANT_NODE) return 0;
    const int n = nd.getNumStates();
    // An action without a known value (a randomised one, whose likelihood
    // the check below applies) ignores the node's own table, as inference
    // does: it is drawn uniformly.
    if (nd.isaction && n > 0) {
        nd.state39 = NewRandomInt_hv(n, gen);
        StateToValue(nd, nullptr, gen);
        return CheckAgainstFinding(nd, gen);
    }
    Reln_bn& rel = nd.rel;
    // 3. The tables; a node with only an equation is drawn from it.
    if (!rel.hasMainTable() && rel.eqntext && rel.eqntext[0]) {
        const ProbFunc_hv* eqn = rel.getEqnCompiled();
        if (!eqn) return -3;
        return DrawFromEqn(nd, *eqn, sc, gen);
    }
    const float* row = nullptr;
    bool drawn = false;
    if (rel.hasMainTable()) {
        int config = 0;
        if (GatherParentStates(nd, sc, config) < 0) return -3;
        // a. State function.
        if (rel.determin) {
            const int s = rel.determin[config];
            if (s == IMPOSS_STATE) return Impossible(nd, sc);
            if (s >= 0) {
                nd.state39 = s;
                StateToValue(nd, nullptr, gen);
                return CheckAgainstFinding(nd, gen);
            }
        }
        // b. Real function.
        if (rel.determinv) {
            const float v = rel.determinv[config];
            if (v == ImpossFloat_hv) return Impossible(nd, sc);
            nd.state39 = UNDEF_STATE;
            if (v == UndefFloat_hv) nd.value39 = nd.kind == UTILITY_NODE ? 0.0 : UndefDbl_hv;
            else if (v == InfinityFloat_hv) nd.value39 = InfinityDbl_hv;
            else if (v == NegInfinityFloat_hv) nd.value39 = NegInfinityDbl_hv;
            else nd.value39 = v;
            return CheckAgainstFinding(nd, gen);
        }
        // c. Probability table.
        if (rel.hasCPT() && n > 0) {
            if (!rel.probs_norm) rel.normalize_();
            float* r = rel.probs->data ? rel.probs->data + (size_t)config * (size_t)n : nullptr;
            if (r && r[0] == ImpossFloat_hv) return Impossible(nd, sc);
            bool hasUndef = false;
            for (int i = 0; r && i < n; ++i) hasUndef = hasUndef || r[i] == UndefFloat_hv;
            const bool pref = Use_uniform_for_missing_distributions_during_simulation_pref;
            if (r && (pref || !hasUndef)) {
                const int s = DrawFromRow(r, n, rel.probs->factor, pref, gen);
                if (s >= 0) {
                    nd.state39 = s;
                    row = r;
                    drawn = true;
                }
            }
        }
    }
    // d. No usable table row.
    if (!drawn) {
        if (!Use_uniform_for_missing_distributions_during_simulation_pref || n <= 0) return -12;
        nd.state39 = NewRandomInt_hv(n, gen);
        row = nullptr;
    }
    // 6. The value of the drawn state (the row shapes the tails of a
    // continuous node's open-ended states).
    StateToValue(nd, nd.var.isDiscrete() ? nullptr : RowForTails(row, n, nd.state39), gen);
    return CheckAgainstFinding(nd, gen);
}

int SimulateNodesReject(const BndList_bn& nodes, int64_t label, int64_t maxTries, RandGen_hv& gen, SimScratch& sc,
                        int64_t* tries) {
    if (tries) *tries = 0;
    if (maxTries < 1) return -13;
    int res = 0;
    Bnode_bn* failed = nullptr;
    for (int64_t t = 1;; ++t) {
        if (tries) *tries = t;
        res = 0;
        for (Bnode_bn* nd : nodes) {
            res = SimulateNodeValue(*nd, label, sc, gen);
            if (res < 0) {
                failed = nd;
                break;
            }
        }
        if (res != -13 || t >= maxTries) break;
    }
    if (res == -12 && failed)
        newerr_hv(-2139, "table (e.g. >-CPTable) missing for >-node '%s'", failed->getName());
    return res;
}

rept_hv* FindRelevantNodes(Bnodes_bn& out, const BndList_bn& targets) {
    out.clear();
    if (targets.num() == 0) return Okay_rept_hv;
    BndList_bn sources;
    for (Bnode_bn* nd : targets)
        if (nd) sources.add(nd);
    BndList_bn dconn;
    GetD_ConnectedNodes(dconn, sources, false, true, nullptr);
    const int64_t key = NewKlabel(dconn.num() > 0 ? dconn : sources);
    for (Bnode_bn* nd : dconn) nd->klabel = key;
    BndList_bn found, wanted;
    AddNodesWithFindings(found, dconn);
    UnionNodes2(wanted, found, sources);
    for (Bnode_bn* nd : wanted) nd->klabel = key;
    if (SortedAncestors(wanted, out, key) > 0) {
        out.clear();
        return priverr_hv(-2098, "there is a directed cycle in the >-net");
    }
    for (Bnode_bn* nd : out)
        for (int j = 0; j < nd->preds.num(); ++j)
            if (IsDelayLink(*nd, j)) {
                rept_hv* r = priverr_hv(-2099, "one of the >-node-s involved (%s) has a delay link", nd->getName());
                out.clear();
                return r;
            }
    return Okay_rept_hv;
}

rept_hv* CheckNetForwardSimulate(const BndList_bn& nodes) {
    Bnet_bn* net = NetOfList(nodes);
    if (!net) return Okay_rept_hv;
    // Structure only: rows that are missing are handled as the draw goes,
    // and continuous nodes are drawn from their tables' rows directly.
    rept_hv* r = CanCompileNet(net->theNodes<4>(), 3, true);
    return r == NoReq_rept_hv ? Okay_rept_hv : r;
}

rept_hv* PrepareForwardSampling(const BndList_bn& nodes, Bnodes_bn& relevant) {
    rept_hv* r = FindRelevantNodes(relevant, nodes);
    if (!r || r == Okay_rept_hv) r = CheckNetForwardSimulate(nodes);
    if (!r || r == Okay_rept_hv || r == NoReq_rept_hv) return Okay_rept_hv;
    if (r->isGeneric()) return r;
    strin_hv old;
    old.add(r->mesg ? r->mesg : "");
    r->install();
    r->setMessage(DIALOG_ERR, "can't simulate case because %s", old.getCStr());
    return r;
}

// ---- Junction-tree sampling ------------------------------------------------------------

namespace {

// Draws the free members of a clique given its members already drawn
// (stamped with `drawn` in klabel2): the cell at u × (sum of the cells that
// agree with them).  false when those cells hold no probability.
bool DrawClique(Clique_bn& c, int64_t drawn, RandGen_hv& gen, std::vector<int>& freeIdx, std::vector<int>& odo) {
    const int m = c.num();
    const float* d = c.prob.data;
    if (!d) return false;
    int base = 0;
    freeIdx.clear();
    for (int i = 0; i < m; ++i) {
        Bnode_bn* nd = c[i];
        if (nd->klabel2 == drawn) base += nd->state39 * c.strides[(size_t)i];
        else if (c.held[(size_t)i] >= 0) {
            nd->state39 = c.held[(size_t)i];
            nd->klabel2 = drawn;
            base += nd->state39 * c.strides[(size_t)i];
        } else freeIdx.push_back(i);
    }
    const int k = (int)freeIdx.size();
    odo.assign((size_t)k, 0);
    // Pass 1: the total; pass 2: the cell where the running sum passes u × total.
    double total = 0;
    for (int pass = 0; pass < 2; ++pass) {
        double target = 0;
        if (pass == 1) {
            if (!(total > 0)) return false;
            target = NewRandomFrac_hv(gen) * total;
            std::fill(odo.begin(), odo.end(), 0);
        }
        int off = base;
        double run = 0;
        int lastOff = -1;
        while (true) {
            const float v = d[off];
            if (v > 0) {
                if (pass == 0) total += v;
                else {
                    run += v;
                    lastOff = off;
                    if (run > target) break;
                }
            }
            int j = k - 1;
            for (; j >= 0; --j) {
                const int mi = freeIdx[(size_t)j];
                off += c.strides[(size_t)mi];
                if (++odo[(size_t)j] < c.dims[(size_t)mi]) break;
                off -= odo[(size_t)j] * c.strides[(size_t)mi];
                odo[(size_t)j] = 0;
            }
            if (j < 0) {
                if (pass == 1 && lastOff >= 0) {
                    // Rounding left the target just past the last cell with
                    // probability: take that cell (dense tables, so its free
                    // states follow from its offset).
                    for (int jj = 0; jj < k; ++jj) {
                        const int mi = freeIdx[(size_t)jj];
                        odo[(size_t)jj] = (lastOff / c.strides[(size_t)mi]) % c.dims[(size_t)mi];
                    }
                }
                break;
            }
        }
        if (pass == 1) {
            if (lastOff < 0) return false;
            for (int jj = 0; jj < k; ++jj) {
                Bnode_bn* nd = c[freeIdx[(size_t)jj]];
                nd->state39 = odo[(size_t)jj];
                nd->klabel2 = drawn;
            }
        }
    }
    return true;
}

}  // namespace

rept_hv* SimulateCaseJuncNet(const BndList_bn& wanted, RandGen_hv& gen) {
    CHECK_TEXT(wanted.num() > 0, "!show_nds.isEmpty()");
    Bnet_bn* net = NetOfList(wanted);
    if (!net) return Okay_rept_hv;
    for (Bnode_bn* nd : net->nodes) {
        nd->state39 = nd->finding.state >= 0 ? nd->finding.state : UNDEF_STATE;
        nd->value39 = nd->finding.isValuU() ? UndefDbl_hv : nd->finding.real;
    }
    if (net->junctree.num() == 0) return Okay_rept_hv;
    // The clique tables must hold the joint given the findings.
    if (net->junc_step < JS_PROPAGATED) {
        rept_hv* r = UpdateBeliefs(net, -1, false, false);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return r;
    }
    const int64_t drawn = net->newKlabel();
    const int64_t seen = net->newKlabel();
    std::vector<int> freeIdx, odo;
    std::vector<Clique_bn*> stack;
    // Depth-first from the first clique through its neighbours: each clique
    // is drawn given the members its neighbour already fixed.
    for (Clique_bn* start : net->junctree) {
        if (start->klabel == seen) continue;
        start->klabel = seen;
        stack.push_back(start);
        while (!stack.empty()) {
            Clique_bn* c = stack.back();
            stack.pop_back();
            if (!DrawClique(*c, drawn, gen, freeIdx, odo))
                return newerr_hv(-5914,
                                 "can't draw a random case from the junction tree of >-net '%s', because its tables "
                                 "give the findings no probability (update the beliefs first)",
                                 net->name);
            for (size_t i = c->neighs.size(); i-- > 0;) {
                Clique_bn* o = c->neighs[i];
                if (o->klabel == seen) continue;
                o->klabel = seen;
                stack.push_back(o);
            }
        }
    }
    if (Enter_uniform_random_real_finding_to_match_random_state_pref) RandomizeRealFromState39(wanted, gen);
    return Okay_rept_hv;
}

void RandomizeRealFromState39(const BndList_bn& nodes, RandGen_hv& gen) {
    BndList_bn sorted;
    const BndList_bn* list = &nodes;
    if (IsInDagOrder(nodes) != 1) {
        SortDagOrder(sorted, nodes);
        list = &sorted;
    }
    vec_hv<double> parentVals;
    for (Bnode_bn* nd : *list) {
        if (!nd || nd->var.isDiscrete() || nd->kind == CONSTANT_NODE) continue;
        const int st = nd->state39;
        if (!nd->finding.isValuU() && Defined(nd->finding.real)) {
            nd->value39 = nd->finding.real;
            continue;
        }
        if (!nd->calcval.isValuU() && Defined(nd->calcval.real)) {
            nd->value39 = nd->calcval.real;
            continue;
        }
        double x = UndefDbl_hv;
        if (nd->rel.eqntext && nd->rel.eqntext[0]) {
            int s = UNDEF_STATE;
            double r = UndefDbl_hv;
            if (GetDeterminEqnResult(*nd, s, r, parentVals) == 0) x = r;
        }
        if (!Defined(x) && nd->rel.determinv) {
            bool all = true;
            std::vector<int> ps((size_t)nd->preds.num());
            for (int i = 0; i < nd->preds.num(); ++i) {
                const int s = nd->preds[i] ? nd->preds[i]->calcval.state : -1;
                if (s < 0) all = false;
                ps[(size_t)i] = s;
            }
            if (all) {
                const int c = nd->preds.num() > 0 ? MultiArrIndexBN_bn(ps.data(), nd->preds) : 0;
                const float v = nd->rel.determinv[c];
                if (v != UndefFloat_hv && !IsTableMarker_bn(v)) x = v;
            }
        }
        if (Defined(x) && st >= 0 && nd->var.areStateAndRealConsistent(st, x)) {
            nd->value39 = x;
            continue;
        }
        nd->value39 = st >= 0 && nd->var.levels ? RandomSampleArray2_hv(nd->var.levels, st, nd->getNumStates(), nullptr, gen)
                                                : UndefDbl_hv;
    }
}

// ---- One random case ---------------------------------------------------------------------

namespace {

// Whether the root node's table gives its finding's state probability 0
// (as inference reads the table), so that a draw taking the finding as it
// is shows nothing about it.
bool RootFindingHasZeroPrior(const Bnode_bn& nd) {
    const int s = nd.finding.isValuU() ? UNDEF_STATE : nd.finding.state;
    const int n = nd.getNumStates();
    if (s < 0 || s >= n || nd.isaction || nd.preds.num() > 0) return false;
    const Reln_bn& rel = nd.rel;
    if (rel.hasCPT() && rel.probs->data && rel.probs->numEntries >= n) {
        const float* row = rel.probs->data;
        for (int i = 0; i < n; ++i)
            if (row[i] == UndefFloat_hv) return false;
        const float e = row[s];
        return !(e > 0 && e != InfinityFloat_hv && e >= MinRealFloat_hv) || (double)e * rel.probs->factor <= 0;
    }
    if (rel.determin) return rel.determin[0] != s && rel.determin[0] != UNDEF_STATE;
    return false;
}

// The states a node defined by its deterministic equation alone gives under
// each configuration of its discrete parents, worked out as the draw works
// out its value (the parents' states, the net's equation context), the net
// left as it is: 1 and the cells (see EqnSupportFn), 0 when it can't be
// told that way (a probabilistic equation, a continuous parent or node, a
// result naming no state), -3 when the equation made an error report.  A
// configuration the equation calls impossible gives no state.
int DeterminEqnSupport(Bnode_bn& nd, std::vector<char>& cells) {
    const ProbFunc_hv* eqn = nd.rel.getEqnCompiled();
    const int n = nd.getNumStates();
    if (!eqn || !eqn->deterministic || !nd.var.isDiscrete() || n <= 0) return 0;
    const int np = nd.preds.num();
    std::vector<int> ks((size_t)np, 0), x((size_t)np, 0);
    double rows = 1;
    for (int i = 0; i < np; ++i) {
        const Bnode_bn* p = nd.preds[i];
        if (!p || !p->var.isDiscrete() || p->getNumStates() <= 0) return 0;
        ks[(size_t)i] = p->getNumStates();
        rows *= ks[(size_t)i];
    }
    if (rows * n > (double)(1 << 22)) return 0;
    EqnConx_hv* cx = GlobalEqnContext_hv;
    if (nd.net) {
        RegisterConstNodes(*nd.net);
        if (nd.net->eqncontext) cx = nd.net->eqncontext;
    }
    cells.assign((size_t)(rows * n), 0);
    std::vector<double> vals((size_t)np + 1, UndefDbl_hv);
    for (size_t row = 0; row < (size_t)rows; ++row) {
        for (int i = 0; i < np; ++i) vals[(size_t)i] = (double)x[(size_t)i];
        vals[(size_t)np] = UndefDbl_hv;
        double v = UndefDbl_hv;
        const int r = EvalEqnDeterminNode(v, nd, vals.data(), cx, OUTBOUNDS_QUIET);
        if (r == EQN_EVAL_FAILED) return -3;
        if (r == 0) {
            if (!(v >= 0 && v < n)) return 0;
            cells[row * (size_t)n + (size_t)std::lround(v)] = 1;
        } else if (r != EQN_EVAL_NO_VALUE) {
            return 0;
        }
        for (int d = np; d-- > 0;) {
            if (++x[(size_t)d] < ks[(size_t)d]) break;
            x[(size_t)d] = 0;
        }
    }
    return 1;
}

// After a forward draw of the nodes stamped `label` (`drawn`: it was
// accepted; else every try was rejected): null when the net's findings are
// shown possible, else the report of belief updating (-2078 when they
// can't occur).  A draw accepted shows possible the findings it checked,
// those of nodes it drew from their parents.  The others (apart from the
// drawn nodes, or taken as they are), and findings that rejected every
// try, are tested exactly: by belief updating on a compiled net, else by
// summing out the variables over whether each entry is above 0.
rept_hv* FindingsShownPossible(Bnet_bn& net, int64_t label, bool drawn) {
    if (drawn) {
        // A table that declares a condition impossible may make the whole
        // net impossible from outside the nodes drawn.
        bool needed = NetHasImposs(net);
        for (Bnode_bn* nd : net.nodes) {
            if (needed) break;
            if (!nd || nd->kind == UTILITY_NODE || nd->kind == CONSTANT_NODE || !nd->finding.isSet()) continue;
            if (nd->klabel2 != label) {
                needed = true;
            } else if (HasKnownValue(*nd) && !nd->isaction) {
                // Taken as it is: a root's by its own table, another's
                // whose parents were not drawn by nothing at all.
                needed = nd->preds.num() == 0 ? RootFindingHasZeroPrior(*nd)
                                              : !nd->preds[0] || nd->preds[0]->klabel2 != label;
            }
        }
        if (!needed) return nullptr;
    }
    if (net.junc_step >= JS_TREE) {
        rept_hv* r = UpdateBeliefs(&net, -1, false, false);
        return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR ? r : nullptr;
    }
    // A table this large is left to the draw: the findings it can't tell
    // go unchecked, as they would with no test at all.
    const EqnSupportFn eqn = DeterminEqnSupport;
    const int can = FindingsCanOccur(net, 1 << 22, &eqn);
    if (can == -3) {
        rept_hv* r = GetLatestError(ERROR_ERR, nullptr, nullptr, 0, NUM_DISPLAY_ERR, -1);
        return r ? r : Fail_rept_hv;
    }
    if (can != 0) return nullptr;
    rept_hv* r = InconsistentFindings(&net, -2078);
    return r ? r : Fail_rept_hv;
}

}  // namespace

rept_hv* CheckFindingsBeyondDraw(Bnet_bn& net, int64_t label) { return FindingsShownPossible(net, label, true); }

int DrawRandomCase_ibn(const BndList_bn& nodes, int method, double maxTries, RandGen_hv* gen) {
    if (nodes.num() == 0) return 0;
    Bnet_bn* net = NetOfList(nodes);
    if (!net) return 0;
    const bool compiled = net->junc_step >= JS_TREE;
    if (method == DEFAULT_SAMPLING) {
        if (net->hasFindings < 0) (void)net->updateHasFinding_();
        method = net->hasFindings > 0 && compiled ? JUNCTION_TREE_SAMPLING : FORWARD_SAMPLING;
    }
    if (!gen) gen = NetRandGen(net);
    if (!gen) {
        newerr_hv(-5915, "there is no random generator to draw a case for >-net '%s' with", net->name);
        return -3;
    }
    if (method == JUNCTION_TREE_SAMPLING) {
        if (!compiled) {
            newerr_hv(-2077, "can't update beliefs because >-net '%s' needs to be compiled", net->name);
            return -3;
        }
        rept_hv* r = UpdateBeliefs(net, -1, false, false);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return -3;
        r = SimulateCaseJuncNet(nodes, *gen);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return -3;
        return 0;
    }
    // The default method may come to forward sampling with a maximum the
    // host never meant for it: refused as the argument it is.
    if (!(maxTries >= 0 && maxTries <= INT_MAX)) {
        newerr_hv(-5525,
                  "argument 'maxtries' should be between 1 and INT_MAX inclusive (it is %g) when the case is drawn by "
                  "forward sampling",
                  maxTries);
        return -3;
    }
    const int64_t tries = (int64_t)std::floor(maxTries);
    AutoUpdateSuspension pause(net);
    Bnodes_bn relevant;
    if (PrepareForwardSampling(nodes, relevant) != Okay_rept_hv) return -3;
    const int64_t label = net->newKlabel();
    for (Bnode_bn* nd : relevant) nd->klabel2 = label;
    SimScratch sc;
    const int res = SimulateNodesReject(relevant, label, tries, *gen, sc);
    if ((res == 0 || res == -13) && FindingsShownPossible(*net, label, res == 0)) return -3;
    return res;
}

int GenerateRandomCase_ibn(const BndList_bn& nodes, int method, double maxTries, RandGen_hv* gen) {
    if (nodes.num() == 0) return 0;
    Bnet_bn* net = NetOfList(nodes);
    if (!net) return 0;
    // Findings entered from a drawn case may disagree with what functions
    // compute from them; the mark lets updating accept them until the host
    // enters or retracts a finding of its own.  No case drawn, the findings
    // stay the host's, and so does the mark.
    const bool wasRandomCase = net->findingsRandomCase;
    net->findingsRandomCase = true;
    const int res = DrawRandomCase_ibn(nodes, method, maxTries, gen);
    if (res < 0) {
        net->findingsRandomCase = wasRandomCase;
        return res;
    }
    Case39ToFindings(nodes, true, nullptr, nullptr);
    return 0;
}

JOVIRA_API int GenerateRandomCase_bn(const nodelist_bn* nodes, int method, double maxtries, randgen_hv* gen) {
    return APIFrame_hv<int>("GenerateRandomCase_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, -1, [&]() -> int {
        const int level = APICheckLevel_hv();
        RandGen_hv* g = nullptr;
        if (level > 1) {
            APICheckNodeList_hv(nodes, level, false, false, level < 3);
            if ((unsigned)method > 2)
                APIArgError_hv(-5541, "argument 'method' should be 0, 1 or 2 with this version of %s (it is %d)",
                               "Jovira", method);
            if (method == FORWARD_SAMPLING && !(maxtries >= 0 && maxtries <= 2147483647.0))
                APIArgError_hv(-5525,
                               "argument 'maxtries' should be between 1 and INT_MAX inclusive (it is %g) when "
                               "'method' is FORWARD_SAMPLING",
                               maxtries);
        } else if (!nodes) {
            APIArgError_hv(-5110, "NULL passed for the >-Bnodes");
        }
        if (gen) g = CheckRandGenArg_hv(gen, level);
        if ((unsigned)method > 2) return -1;
        if (method == FORWARD_SAMPLING && !(maxtries >= 0 && maxtries <= 2147483647.0)) return -1;
        return GenerateRandomCase_ibn(nodes->nodes, method, maxtries, g);
    });
}
