// Decision nets: the utility half of the messages, the net's maximal
// expected utility at the root, and each decision's expected utilities and
// optimal policy from its home clique.
//
// Tables are eliminated member by member in elimination order: nature nodes
// are summed out, decisions not yet made are maximised (utilities) or
// averaged (probabilities, a uniform policy), and decisions already made are
// read at their chosen state.
#include <cmath>
#include <vector>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "inference/beliefsvc.h"
#include "inference/clique.h"
#include "inference/junctree.h"
#include "inference/propagate_internal.h"
#include "inference/tablewalk.h"
#include "model/bnet.h"

namespace {

enum ReduceEN { RED_SUM, RED_MAX, RED_AVG, RED_PICK };

bool IsUndecided(const Bnode_bn* nd) {
    return nd->kind == DECISION_NODE && nd->calcval.state < 0;
}

// Removes dimension j of a table over `dims` (last fastest).
void Reduce(std::vector<double>& t, std::vector<int>& dims, int j, ReduceEN how, int pick,
            std::vector<double>& scratch) {
    int outer = 1, inner = 1;
    for (int d = 0; d < j; ++d) outer *= dims[(size_t)d];
    for (size_t d = (size_t)j + 1; d < dims.size(); ++d) inner *= dims[d];
    const int n = dims[(size_t)j];
    scratch.assign((size_t)outer * (size_t)inner, 0.0);
    for (int o = 0; o < outer; ++o)
        for (int i = 0; i < inner; ++i) {
            double r = 0;
            if (how == RED_PICK) {
                r = (pick >= 0 && pick < n) ? t[((size_t)o * n + (size_t)pick) * inner + i] : 0;
            } else if (how == RED_MAX) {
                r = -HUGE_VAL;
                for (int s = 0; s < n; ++s) r = std::max(r, t[((size_t)o * n + (size_t)s) * inner + i]);
                if (n == 0) r = 0;
            } else {
                for (int s = 0; s < n; ++s) r += t[((size_t)o * n + (size_t)s) * inner + i];
                if (how == RED_AVG && n > 0) r /= n;
            }
            scratch[(size_t)o * inner + i] = r;
        }
    t.swap(scratch);
    dims.erase(dims.begin() + j);
}

// P (true values) and P x U over the clique's members.
void ProbAndProduct(const Clique_bn& c, std::vector<double>& p, std::vector<double>& pu) {
    const int n = c.prob.size;
    p.resize((size_t)n);
    pu.resize((size_t)n);
    for (int i = 0; i < n; ++i) {
        p[(size_t)i] = (double)c.prob.data[i] * c.prob.factor;
        pu[(size_t)i] = p[(size_t)i] * (c.util.data ? c.util.data[i] : 0.0);
    }
}

// Eliminates every member of the clique that `keep` rejects, in member
// order: P by sums and averages, P x U by sums and maxima.
template <class Keep>
void EliminateExcept(const Clique_bn& c, std::vector<double>& p, std::vector<double>& pu, Keep&& keep) {
    std::vector<int> dims(c.dims);
    std::vector<int> dimsU(c.dims);
    std::vector<double> scratch;
    int at = 0;
    for (int m = 0; m < c.num(); ++m) {
        Bnode_bn* nd = c[m];
        if (keep(nd)) {
            ++at;
            continue;
        }
        if (nd->kind == DECISION_NODE && !IsUndecided(nd)) {
            Reduce(p, dims, at, RED_PICK, nd->calcval.state, scratch);
            Reduce(pu, dimsU, at, RED_PICK, nd->calcval.state, scratch);
        } else if (IsUndecided(nd)) {
            Reduce(p, dims, at, RED_AVG, 0, scratch);
            Reduce(pu, dimsU, at, RED_MAX, 0, scratch);
        } else {
            Reduce(p, dims, at, RED_SUM, 0, scratch);
            Reduce(pu, dimsU, at, RED_SUM, 0, scratch);
        }
    }
}

}  // namespace

// The utility message of clique c to its neighbour at index ni, given the
// probability message already in the separator's accumulator (sums without
// averaging): writes the expected utility given the separator into the
// separator's utility table and adds the change into the target's.  The
// accumulator is turned into the averaged probability message.  Returns
// whether the utilities changed.
bool SendUtilityMessage(Clique_bn& c, int ni) {
    Clique_bn& target = *c.neighs[(size_t)ni];
    Clique_bn& sep = *c.seps[(size_t)ni];
    if (!c.util.data || !sep.util.data || !target.util.data) return false;
    std::vector<double> p, pu;
    ProbAndProduct(c, p, pu);
    const int64_t L = New_BN_Klabel();
    for (Bnode_bn* nd : sep) nd->klabel = L;
    EliminateExcept(c, p, pu, [&](const Bnode_bn* nd) { return nd->klabel == L; });
    for (Bnode_bn* nd : sep) nd->klabel = 2;
    const int n = sep.util.size;
    bool changed = false;
    float* diff = sep.util2.data;
    for (int s = 0; s < n; ++s) {
        const double eu = p[(size_t)s] > 0 ? pu[(size_t)s] / p[(size_t)s] : 0;
        const double d = eu - sep.util.data[s];
        diff[s] = (float)d;
        if (std::fabs(d) > 1e-6) changed = true;
        sep.util.data[s] = (float)eu;
    }
    const int bi = c.backIndex[(size_t)ni];
    const std::vector<int>& ts = target.sepStrides[(size_t)bi];
    float* tu = target.util.data;
    WalkMapped(target.num(), target.dims.data(), ts.data(), target.util.size, 0,
               [&](int i, int t) { tu[i] += diff[t]; });
    return changed;
}

// The averaging divisor of a probability message: the state counts of the
// undecided decisions that the message sums out.
double AveragingDivisor(const Clique_bn& c, const Clique_bn& sep) {
    double d = 1;
    for (Bnode_bn* nd : c)
        if (IsUndecided(nd) && sep.indexOf(nd) < 0) d *= nd->getNumStates();
    return d;
}

// The root's probability total (undecided decisions averaged) and the
// net's maximal expected utility.
void RootTotals(const Clique_bn& root, double& prob, double& eu) {
    std::vector<double> p, pu;
    ProbAndProduct(root, p, pu);
    EliminateExcept(root, p, pu, [](const Bnode_bn*) { return false; });
    prob = p.empty() ? 0 : p[0];
    eu = prob > 0 ? pu[0] / prob : UndefDbl_hv;
}

namespace {

// A decision's expected utilities and policy from P and P x U over its home
// clique (`p` and `pu`, consumed).  Only ratios of the two are read (the
// expected utility of a state, the best state of a row), so both may carry
// any common scale.
void DecisionUtilsFrom(Bnode_bn& node, std::vector<double>& p, std::vector<double>& pu) {
    const int n = node.getNumStates();
    Clique_bn& h = *node.homecliq;
    std::vector<double> scratch;
    std::vector<int> dims(h.dims), dimsU(h.dims);
    const int self = h.indexOf(&node);
    // Decisions met after this one are made earlier: while one of them is
    // open, this one's utilities are undefined.  Its policy is not: those
    // decisions are among its parents, and it says what to choose for each
    // of their states.
    bool earlierOpen = false;
    for (int m = self + 1; m < h.num(); ++m)
        if (IsUndecided(h[m])) earlierOpen = true;
    for (int m = 0; m < self; ++m) {
        Bnode_bn* nd = h[m];
        if (nd->kind == DECISION_NODE && !IsUndecided(nd)) {
            Reduce(p, dims, 0, RED_PICK, nd->calcval.state, scratch);
            Reduce(pu, dimsU, 0, RED_PICK, nd->calcval.state, scratch);
        } else if (IsUndecided(nd)) {
            Reduce(p, dims, 0, RED_AVG, 0, scratch);
            Reduce(pu, dimsU, 0, RED_MAX, 0, scratch);
        } else {
            Reduce(p, dims, 0, RED_SUM, 0, scratch);
            Reduce(pu, dimsU, 0, RED_SUM, 0, scratch);
        }
    }
    // Now this node leads; the rest are the members eliminated after it,
    // which are its parents.  The policy: the best state per configuration.
    int rest = 1;
    for (size_t d = 1; d < dimsU.size(); ++d) rest *= dimsU[d];
    // While decision optimisation's answer stands, its policies are the
    // net's: the update leaves them.
    if (node.rel.determin && node.calcval.state < 0 && !(node.net && node.net->holdsOptimizedAnswer())) {
        std::vector<int> pstride((size_t)h.num(), 0);
        int s = 1;
        for (int j = node.preds.num() - 1; j >= 0; --j) {
            const int at = h.indexOf(node.preds[j]);
            if (at > self) pstride[(size_t)at] = s;
            s *= node.preds[j]->getNumStates();
        }
        const int configs = node.rel.numConfigs();
        for (int r = 0; r < rest; ++r) {
            int best = 0;
            for (int st = 1; st < n; ++st)
                if (pu[(size_t)st * rest + r] > pu[(size_t)best * rest + r]) best = st;
            int idx = 0, rem = r;
            for (int m = h.num() - 1; m > self; --m) {
                const int dm = h.dims[(size_t)m];
                idx += (rem % dm) * pstride[(size_t)m];
                rem /= dm;
            }
            if (idx < configs) node.rel.determin[idx] = best;
        }
    }
    if (earlierOpen) {
        for (int i = 0; i < n; ++i) node.utils[i] = UndefFloat_hv;
        return;
    }
    while (dims.size() > 1) {
        Reduce(p, dims, 1, RED_SUM, 0, scratch);
        Reduce(pu, dimsU, 1, RED_SUM, 0, scratch);
    }
    for (int i = 0; i < n; ++i) {
        const double pr = p[(size_t)i];
        node.utils[i] = pr != 0 ? (float)(pu[(size_t)i] / pr) : 0.0f;
    }
    if (node.calcval.state >= 0)
        for (int i = 0; i < n; ++i)
            if (i != node.calcval.state) node.utils[i] = 0;
}

}  // namespace

void CalcDecisionUtils(Bnode_bn& node) {
    std::vector<double> p, pu;
    ProbAndProduct(*node.homecliq, p, pu);
    DecisionUtilsFrom(node, p, pu);
}

// A utility node's expected value under the current findings: its table
// weighted by the marginal of its home clique (every earlier decision
// decided, so the decisions in that clique are held at their states).  A
// known value is its own expectation.  The undefined value when there is
// nothing to weigh by.
double UtilityNodeExpectation(const Bnode_bn& node) {
    if (node.calcval.real != UndefDbl_hv) return node.calcval.real;
    const Clique_bn* h = node.homecliq;
    const float* table = node.rel.determinv;
    if (!h || !h->prob.data) return UndefDbl_hv;
    const int k = h->num();
    std::vector<int> sub((size_t)k, 0);
    int stride = 1, base = 0;
    for (int j = node.preds.num() - 1; j >= 0; --j) {
        const Bnode_bn* p = node.preds[j];
        const int at = h->indexOf(p);
        if (at >= 0) sub[(size_t)at] += stride;
        else base += (p->state39 > 0 ? p->state39 : 0) * stride;
        stride *= p->getNumStates();
    }
    const float* d = h->prob.data;
    double mass = 0, sum = 0;
    WalkMapped(k, h->dims.data(), sub.data(), h->prob.size, base, [&](int i, int t) {
        if (d[i] == 0) return;
        mass += d[i];
        if (table && table[t] != UndefFloat_hv) sum += (double)d[i] * table[t];
    });
    return mass > 0 ? sum / mass : UndefDbl_hv;
}

rept_hv* FillPolicies(Bnet_bn* net) {
    if (!net || net->junc_step < JS_TREE || net->junc_step >= JS_PROPAGATED || !net->isDecnNet() ||
        net->holdsOptimizedAnswer())
        return NoReq_rept_hv;
    return UpdateNetBeliefs_bn(*net, false);
}

void MarkPoliciesUndecided(Bnet_bn* net) {
    if (net->holdsOptimizedAnswer()) return;
    for (Bnode_bn* nd : net->nodes)
        if (nd->kind == DECISION_NODE) {
            const int configs = nd->rel.numConfigs();
            int* t = new int[(size_t)(configs > 0 ? configs : 1)];
            for (int i = 0; i < configs; ++i) t[i] = -3;   // undecided
            nd->rel.setDeterminTable(t);
        }
}

// ---- Decision nets in double ----------------------------------------------------------------

namespace {

// The sum of the utility nodes homed in clique c, over its cells (a known
// value as a constant; special entries as 0), as the fill makes the float
// utility table.
void LocalUtilities(Bnet_bn& net, const Clique_bn& c, std::vector<double>& u) {
    const int k = c.num();
    int cells = 1;
    for (int m = 0; m < k; ++m) cells *= c.dims[(size_t)m];
    u.assign((size_t)cells, 0.0);
    std::vector<int> sub((size_t)k, 0);
    for (Bnode_bn* nd : net.nodes) {
        if (nd->kind != UTILITY_NODE || nd->homecliq != &c) continue;
        if (nd->calcval.real != UndefDbl_hv) {
            for (double& x : u) x += nd->calcval.real;
            continue;
        }
        const float* table = nd->rel.determinv;
        if (!table) continue;
        std::fill(sub.begin(), sub.end(), 0);
        int stride = 1, base = 0;
        for (int j = nd->preds.num() - 1; j >= 0; --j) {
            const Bnode_bn* q = nd->preds[j];
            const int at = c.indexOf(q);
            if (at >= 0) sub[(size_t)at] += stride;
            else base += (q->state39 > 0 ? q->state39 : 0) * stride;
            stride *= q->getNumStates();
        }
        WalkMapped(k, c.dims.data(), sub.data(), cells, base, [&](int i, int t) {
            const float e = table[t];
            if (!IsSpecial(e)) u[(size_t)i] += e;
        });
    }
}

// The strides, in the order of clique t's members, of a table over the
// members of clique c that `kept` marks (in c's order, last fastest): 0 for
// a member of t outside it.
std::vector<int> KeptStrides(const Clique_bn& c, const std::vector<char>& kept, const Clique_bn& t) {
    std::vector<int> sub((size_t)t.num(), 0);
    int stride = 1;
    for (int m = c.num() - 1; m >= 0; --m) {
        if (!kept[(size_t)m]) continue;
        const int at = t.indexOf(c[m]);
        if (at >= 0) sub[(size_t)at] = stride;
        stride *= c.dims[(size_t)m];
    }
    return sub;
}

// The expected utility of clique c's side given each configuration of the
// separator toward `other`, from c's probability table `prob` (any scale)
// and utility table `util`: over the separator's members in c's order, 0
// where the configuration has probability 0.  `p` and `pu` are scratch.
void SeparatorExpectation(const Clique_bn& c, const Clique_bn& other, const std::vector<double>& prob,
                          const std::vector<double>& util, std::vector<char>& kept, std::vector<double>& p,
                          std::vector<double>& pu, std::vector<double>& eu) {
    kept.assign((size_t)c.num(), 0);
    for (int m = 0; m < c.num(); ++m) kept[(size_t)m] = other.indexOf(c[m]) >= 0;
    p.assign(prob.begin(), prob.end());
    pu.resize(p.size());
    for (size_t i = 0; i < p.size(); ++i) pu[i] = p[i] * util[i];
    EliminateExcept(c, p, pu, [&](const Bnode_bn* nd) { return other.indexOf(nd) >= 0; });
    eu.resize(p.size());
    for (size_t s = 0; s < p.size(); ++s) eu[s] = p[s] > 0 ? pu[s] / p[s] : 0;
}

// Adds a table over the kept members of clique c (see KeptStrides) into
// clique t's utility table.
void AddOver(const Clique_bn& c, const std::vector<char>& kept, const Clique_bn& t, const std::vector<double>& add,
             std::vector<double>& util) {
    const std::vector<int> sub = KeptStrides(c, kept, t);
    WalkMapped(t.num(), t.dims.data(), sub.data(), (int)util.size(), 0,
               [&](int i, int j) { util[(size_t)i] += add[(size_t)j]; });
}

}  // namespace

rept_hv* SolveDecisionsInDouble(Bnet_bn* net, int& outcome) {
    outcome = 2;
    Clique_bn* root = Root(net);
    if (!root || !root->util.data) return Okay_rept_hv;
    const std::vector<Clique_bn*>& order = root->treeOrder;
    const int nc = net->junctree.num();
    if ((int)order.size() != nc) return Okay_rept_hv;
    double cells = 0, largest = 0;
    for (Clique_bn* c : net->junctree) {
        if (!c->util.data || c->util.size != c->numCells()) return Okay_rept_hv;
        cells += c->util.size;
        largest = std::max(largest, (double)c->util.size);
    }
    if (!WorkingMemoryFits(8.0 * cells + 32.0 * largest))
        return newerr_mem_hv(-2698, 8.0 * cells + 32.0 * largest, "to do >-exact_inference");
    // The joint in double, every clique's table its marginal (undecided
    // decisions weigh 1 per state here, where the float pass averages:
    // a common scale per configuration of the rest, which no ratio sees).
    std::vector<DoubleTable_bn> prob;
    rept_hv* r = PropagateInDouble(net, outcome, &prob);
    if (r != Okay_rept_hv || outcome != 0) return r;
    if ((int)prob.size() != nc) {
        outcome = 2;
        return Okay_rept_hv;
    }
    std::vector<std::vector<double>> util((size_t)nc), up((size_t)nc);
    for (Clique_bn* c : net->junctree) LocalUtilities(*net, *c, util[(size_t)c->number]);
    std::vector<char> kept;
    std::vector<double> p, pu, eu;
    // Utility messages in towards the root (each clique's table then holds
    // its own utilities and those of the cliques beyond it), then out, each
    // made without what the target sent.
    for (size_t at = order.size(); at-- > 1;) {
        Clique_bn& c = *order[at];
        Clique_bn& parent = *c.up;
        const size_t k = (size_t)c.number;
        SeparatorExpectation(c, *c.seps[(size_t)c.upIndex], prob[k].v, util[k], kept, p, pu, eu);
        AddOver(c, kept, parent, eu, util[(size_t)parent.number]);
        up[k] = eu;
    }
    std::vector<char> childKept;
    std::vector<double> without;
    for (size_t at = 1; at < order.size(); ++at) {
        Clique_bn& c = *order[at];
        Clique_bn& parent = *c.up;
        const size_t k = (size_t)parent.number;
        // The parent's utilities less the child's message up: what lies
        // beyond the separator seen from the child.
        without = util[k];
        childKept.assign((size_t)c.num(), 0);
        for (int m = 0; m < c.num(); ++m) childKept[(size_t)m] = parent.indexOf(c[m]) >= 0;
        std::vector<double>& msg = up[(size_t)c.number];
        for (double& x : msg) x = -x;
        AddOver(c, childKept, parent, msg, without);
        SeparatorExpectation(parent, *c.seps[(size_t)c.upIndex], prob[k].v, without, kept, p, pu, eu);
        AddOver(parent, kept, c, eu, util[(size_t)c.number]);
    }
    // Each decision from its home clique, the net's totals from the root.
    for (Bnode_bn* nd : net->nodes) {
        if (nd->kind != DECISION_NODE || !nd->homecliq) continue;
        const size_t k = (size_t)nd->homecliq->number;
        float*& utils = nd->utils;
        if (!utils) utils = new float[(size_t)(nd->getNumStates() > 0 ? nd->getNumStates() : 1)]();
        p = prob[k].v;
        pu.resize(p.size());
        for (size_t i = 0; i < p.size(); ++i) pu[i] = p[i] * util[k][i];
        DecisionUtilsFrom(*nd, p, pu);
    }
    {
        const size_t k = (size_t)root->number;
        p = prob[k].v;
        pu.resize(p.size());
        for (size_t i = 0; i < p.size(); ++i) pu[i] = p[i] * util[k][i];
        EliminateExcept(*root, p, pu, [](const Bnode_bn*) { return false; });
        const double total = p.empty() ? 0 : p[0];
        net->expUtility = total > 0 ? pu[0] / total : UndefDbl_hv;
        // Undecided decisions outside the root were summed, not averaged.
        double divisor = 1;
        for (Bnode_bn* nd : net->nodes)
            if (nd->homecliq && IsUndecided(nd) && root->indexOf(nd) < 0) divisor *= nd->getNumStates();
        const double pe = std::ldexp(total, prob[k].exp) / divisor;
        net->probFindings = pe > 1 ? 1 : pe;
    }
    // The float utility tables as the float pass leaves them, for readers
    // of the tables.
    for (Clique_bn* c : net->junctree) {
        const std::vector<double>& u = util[(size_t)c->number];
        for (size_t i = 0; i < u.size(); ++i) c->util.data[i] = (float)u[i];
    }
    // The beliefs of the other nodes, from the float tables the double pass
    // wrote.
    double normaliser = 1;
    for (Bnode_bn* nd : net->theNodes<11>()) {
        if (nd->kind == DECISION_NODE) continue;
        CalcBeliefFromPotential(*nd, normaliser);
        if (normaliser == 0) {
            outcome = 1;
            return Okay_rept_hv;
        }
    }
    return Okay_rept_hv;
}
