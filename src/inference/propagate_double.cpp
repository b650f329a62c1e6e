// Propagation in double, for findings whose answer hangs on cells that the
// float tables can't hold.  A clique's table is the product of the node
// tables homed there and of its findings; when one configuration's product
// lies more than the float range below another's (two table cells of 1e-30
// and 1e-25 meeting in one clique), a float table keeps only the larger,
// and findings that leave only the smaller make the answer wrong or
// "inconsistent".  Here every clique's table is made and every message
// passed in double, each table rescaled to a largest cell near 1 after
// each product with its power of two kept apart, so that only a product
// below the double range relative to its table is lost.  The float tables
// are then written from the result (every clique the joint of its members
// and the findings), so that beliefs and every query read them as after
// any propagation.
#include <cfloat>
#include <cmath>
#include <vector>

#include "inference/propagate_internal.h"

namespace {

// Calls f(i, j) for every cell i of a table over `dims` (last fastest), j
// being the offset in a second table whose stride for dimension d is so[d],
// plus `base`.
template <class F>
void WalkWith(const std::vector<int>& dims, const std::vector<int>& so, int base, size_t cells, F&& f) {
    const size_t k = dims.size();
    std::vector<int> idx(k, 0);
    int j = base;
    for (size_t i = 0; i < cells; ++i) {
        f(i, j);
        for (size_t d = k; d-- > 0;) {
            j += so[d];
            if (++idx[d] < dims[d]) break;
            j -= so[d] * dims[d];
            idx[d] = 0;
        }
    }
}

// Moves the table's scale into its exponent, its largest cell into [0.5, 1).
void Rescale(DoubleTable_bn& t) {
    double mx = 0;
    for (double x : t.v) mx = x > mx ? x : mx;
    if (!(mx > 0) || !std::isfinite(mx)) return;
    int e = 0;
    (void)std::frexp(mx, &e);
    const double s = std::ldexp(1.0, -e);
    for (double& x : t.v) x *= s;
    t.exp += e;
}

// cell *= y, noting a product of two non-zero numbers below the double
// range.
inline void Times(double& cell, double y, bool& lost) {
    const double a = cell;
    cell = a * y;
    lost |= cell < DBL_MIN && a != 0 && y != 0;
}

// The member dims of a clique (its full state counts).
std::vector<int> DimsOf(Clique_bn& c) {
    std::vector<int> d((size_t)c.num());
    for (int m = 0; m < c.num(); ++m) d[(size_t)m] = c[m]->getNumStates();
    return d;
}

// Multiplies the node's table (entries as inference reads them: rows with
// undefined entries uniform, markers and negative entries 0, the scale
// factor applied) into the clique's double table.
void MultiplyNodeTable(Clique_bn& c, const std::vector<int>& dims, DoubleTable_bn& t, Bnode_bn& nd, bool& lost) {
    const int n = nd.getNumStates();
    if (!HasUsableCPT(nd)) {
        if (n > 1)
            for (double& x : t.v) x /= n;
        return;
    }
    const PotTable_bn* p = nd.rel.probs;
    const BndList_bn& nodes = p->nodes;
    std::vector<double> rows((size_t)p->numEntries);
    for (int r = 0; r + n <= p->numEntries; r += n) {
        bool undef = false;
        for (int j = 0; j < n; ++j) undef = undef || p->data[r + j] == UndefFloat_hv;
        for (int j = 0; j < n; ++j) {
            const float e = p->data[r + j];
            rows[(size_t)(r + j)] = undef ? 1.0 / n : (IsSpecial(e) || e < 0) ? 0 : (double)e * p->factor;
        }
    }
    std::vector<int> so((size_t)c.num(), 0);
    int stride = 1, base = 0;
    for (int j = nodes.num() - 1; j >= 0; --j) {
        Bnode_bn* q = nodes[j];
        const int at = c.indexOf(q);
        if (at >= 0) so[(size_t)at] += stride;
        else base += (q->state39 > 0 ? q->state39 : 0) * stride;
        stride *= q->getNumStates();
    }
    WalkWith(dims, so, base, t.v.size(), [&](size_t i, int j) { Times(t.v[i], rows[(size_t)j], lost); });
}

// Multiplies a vector over member `at`'s states into the table.
void MultiplyOnMember(const std::vector<int>& dims, DoubleTable_bn& t, int at, const double* vec, bool& lost) {
    std::vector<int> so(dims.size(), 0);
    so[(size_t)at] = 1;
    WalkWith(dims, so, 0, t.v.size(), [&](size_t i, int j) { Times(t.v[i], vec[j], lost); });
}

// The sums (with `byMax` the maxima) of the clique's table onto a separator
// (member strides `so`).
DoubleTable_bn Marginal(const std::vector<int>& dims, const DoubleTable_bn& t, const std::vector<int>& so, int cells,
                        bool byMax) {
    DoubleTable_bn m;
    m.v.assign((size_t)cells, 0);
    m.exp = t.exp;
    if (byMax)
        WalkWith(dims, so, 0, t.v.size(), [&](size_t i, int j) {
            if (t.v[i] > m.v[(size_t)j]) m.v[(size_t)j] = t.v[i];
        });
    else
        WalkWith(dims, so, 0, t.v.size(), [&](size_t i, int j) { m.v[(size_t)j] += t.v[i]; });
    return m;
}

// Writes a double table into a float one: the cells as they are (their
// largest below 1), the power of two as the factor.  False when that factor
// falls outside the double range.
bool Store(const DoubleTable_bn& t, CliqTable_bn& f) {
    const double factor = std::ldexp(1.0, t.exp);
    if (!(factor > 0) || !std::isfinite(factor)) return false;
    for (size_t i = 0; i < t.v.size(); ++i) f.data[i] = (float)t.v[i];
    f.factor = factor;
    f.floor = 0;
    return true;
}

// The tree's clique tables in double, with the member dims of each, and
// whether a product fell below the double range on the way.
struct DoubleTree_bn {
    std::vector<DoubleTable_bn> table;
    std::vector<std::vector<int>> dims;
    bool lost = false;
};

// Whether the findings can be taken in double: a likelihood that is no
// probability weight (negative, not a number, infinite) has no answer in
// double either, and the float pass reports it.
bool LikelihoodsAreWeights(Bnet_bn* net) {
    for (Bnode_bn* nd : net->nodes) {
        if (!nd->calcval.hasLikeli()) continue;
        for (int s = 0; s < nd->getNumStates(); ++s) {
            const float e = nd->calcval.likeli[s];
            if (!IsSpecial(e) && !(e >= 0 && std::isfinite(e))) return false;
        }
    }
    return true;
}

// The cells of the clique and separator tables of the tree.
double TreeCells(Bnet_bn* net) {
    double cells = 0;
    for (Clique_bn* c : net->junctree) {
        cells += c->numCells();
        for (size_t i = 0; i < c->neighs.size(); ++i) cells += c->seps[i]->numCells();
    }
    return cells;
}

// Makes every clique's table in double: the node tables homed there, the
// likelihood findings, and each member `held(c, m)` names a state of
// (-1: none) held at that state.  `extra`, when given, is one more
// likelihood over the states of `extraNode`.
template <class Held>
void FillInDouble(Bnet_bn* net, DoubleTree_bn& dt, Held&& held, const Bnode_bn* extraNode, const double* extra) {
    const size_t nc = (size_t)net->junctree.num();
    dt.table.assign(nc, DoubleTable_bn());
    dt.dims.assign(nc, std::vector<int>());
    dt.lost = false;
    for (Clique_bn* c : net->junctree) {
        const size_t k = (size_t)c->number;
        dt.dims[k] = DimsOf(*c);
        dt.table[k].v.assign((size_t)c->numCells(), 1.0);
    }
    // The node tables, each into its home clique, and the findings: a known
    // state as an indicator, a likelihood as it stands.
    for (Bnode_bn* nd : net->nodes) {
        if (nd->kind != NATURE_NODE && nd->kind != DISCONNECTED_NODE) continue;
        Clique_bn* h = nd->homecliq;
        if (!h) continue;
        DoubleTable_bn& t = dt.table[(size_t)h->number];
        MultiplyNodeTable(*h, dt.dims[(size_t)h->number], t, *nd, dt.lost);
        Rescale(t);
    }
    std::vector<double> vec;
    for (Bnode_bn* nd : net->nodes) {
        if (nd->kind != NATURE_NODE && nd->kind != DISCONNECTED_NODE) continue;
        Clique_bn* h = nd->homecliq;
        const bool own = nd->calcval.hasLikeli(), more = nd == extraNode && extra;
        if (!h || (!own && !more)) continue;
        const int at = h->indexOf(nd);
        if (at < 0) continue;
        const size_t k = (size_t)h->number;
        vec.assign((size_t)nd->getNumStates(), 1.0);
        for (size_t s = 0; own && s < vec.size(); ++s) {
            const float e = nd->calcval.likeli[s];
            vec[s] = IsSpecial(e) || e < 0 ? 0 : e;
        }
        for (size_t s = 0; more && s < vec.size(); ++s) vec[s] *= extra[s];
        MultiplyOnMember(dt.dims[k], dt.table[k], at, vec.data(), dt.lost);
        Rescale(dt.table[k]);
    }
    for (Clique_bn* c : net->junctree) {
        const size_t k = (size_t)c->number;
        DoubleTable_bn& t = dt.table[k];
        for (int m = 0; m < c->num(); ++m) {
            const int s = held(*c, m);
            if (s < 0) continue;
            vec.assign((size_t)dt.dims[k][(size_t)m], 0.0);
            if ((size_t)s < vec.size()) vec[(size_t)s] = 1;
            MultiplyOnMember(dt.dims[k], t, m, vec.data(), dt.lost);
        }
        Rescale(t);
    }
}

// Passes the messages in towards the root, children before parents (sums,
// or maxima with `byMax`); each clique's message is kept in `up`.
void CollectInDouble(const std::vector<Clique_bn*>& order, DoubleTree_bn& dt, std::vector<DoubleTable_bn>& up,
                     bool byMax) {
    up.assign(dt.table.size(), DoubleTable_bn());
    for (size_t at = order.size(); at-- > 1;) {
        Clique_bn* c = order[at];
        Clique_bn* p = c->up;
        const int ni = c->upIndex;
        const int sepCells = c->seps[(size_t)ni]->numCells();
        DoubleTable_bn& m = up[(size_t)c->number];
        m = Marginal(dt.dims[(size_t)c->number], dt.table[(size_t)c->number], c->sepStrides[(size_t)ni], sepCells,
                     byMax);
        DoubleTable_bn& tp = dt.table[(size_t)p->number];
        WalkWith(dt.dims[(size_t)p->number], p->sepStrides[(size_t)c->backIndex[(size_t)ni]], 0, tp.v.size(),
                 [&](size_t i, int j) { Times(tp.v[i], m.v[(size_t)j], dt.lost); });
        tp.exp += m.exp;
        Rescale(tp);
    }
}

}  // namespace

rept_hv* PropagateInDouble(Bnet_bn* net, int& outcome, std::vector<DoubleTable_bn>* keep) {
    outcome = 2;
    Clique_bn* root = Root(net);
    if (!root) return Okay_rept_hv;
    const std::vector<Clique_bn*>& order = root->treeOrder;
    const int nc = net->junctree.num();
    if ((int)order.size() != nc) return Okay_rept_hv;   // not shaped: the float answer stands
    if (!LikelihoodsAreWeights(net)) return Okay_rept_hv;
    for (Clique_bn* c : net->junctree)
        if (!c->prob.data || c->prob.size != c->numCells()) return Okay_rept_hv;
    const double cells = TreeCells(net);
    if (!WorkingMemoryFits(16.0 * cells))
        return newerr_mem_hv(-2698, 16.0 * cells, "to do >-exact_inference");
    // Max-products where the net looks for its most probable configuration.
    const bool byMax = net->mpeMode;
    for (Clique_bn* c : net->junctree) c->holdKnown();
    DoubleTree_bn dt;
    FillInDouble(net, dt, [](Clique_bn& c, int m) { return c.held[(size_t)m]; }, nullptr, nullptr);
    std::vector<DoubleTable_bn>& table = dt.table;
    const std::vector<std::vector<int>>& dims = dt.dims;
    bool& lost = dt.lost;
    std::vector<DoubleTable_bn> up;
    CollectInDouble(order, dt, up, byMax);
    for (size_t at = 1; at < order.size(); ++at) {
        Clique_bn* c = order[at];
        Clique_bn* p = c->up;
        const int ni = c->upIndex;
        const int pi = c->backIndex[(size_t)ni];
        Clique_bn* sep = c->seps[(size_t)ni];
        const DoubleTable_bn down = Marginal(dims[(size_t)p->number], table[(size_t)p->number],
                                             p->sepStrides[(size_t)pi], sep->numCells(), byMax);
        const DoubleTable_bn& old = up[(size_t)c->number];
        std::vector<double> ratio(down.v.size(), 0.0);
        for (size_t j = 0; j < ratio.size(); ++j) ratio[j] = old.v[j] != 0 ? down.v[j] / old.v[j] : 0;
        DoubleTable_bn& tc = table[(size_t)c->number];
        WalkWith(dims[(size_t)c->number], c->sepStrides[(size_t)ni], 0, tc.v.size(),
                 [&](size_t i, int j) { Times(tc.v[i], ratio[(size_t)j], lost); });
        tc.exp += down.exp - old.exp;
        Rescale(tc);
        // The separator holds the message out, the marginal both sides share.
        DoubleTable_bn sm = down;
        Rescale(sm);
        if (!Store(sm, sep->prob)) lost = true;
        sep->onesMessage = false;
        sep->oldAt = nullptr;
        sep->kept.reset();
    }
    const DoubleTable_bn& rt = table[(size_t)root->number];
    double total = 0;
    for (double x : rt.v) total += x;
    const double pe = std::ldexp(total, rt.exp);
    for (Clique_bn* c : net->junctree) {
        if (!Store(table[(size_t)c->number], c->prob)) lost = true;
        c->status = CLIQ_QUIET;
        c->pending.clear();
        c->onesLeft = false;
        c->numFillLeft = 0;
        std::fill(c->msgflags.begin(), c->msgflags.end(), 1);
    }
    root->lostMass = false;
    root->filledInDouble = true;
    root->mpeTables = byMax;
    if (!(pe > 0) || (lost && pe < 1e-290)) {
        net->probFindings = 0;
        net->invalidateJuncTablesInit();
        if (lost || total > 0)
            return newerr_hv(-5862,
                             "can't update the beliefs of >-net '%s', because the probability of the findings entered "
                             "is below the smallest number a double can hold (they are not inconsistent, only very "
                             "improbable)",
                             net->name);
        outcome = 1;   // the caller reports the findings inconsistent
        return Okay_rept_hv;
    }
    net->probFindings = pe > 1 ? 1 : pe;
    outcome = 0;
    if (keep) keep->swap(table);
    return Okay_rept_hv;
}

int FindingPossibleInDouble(Bnet_bn* net, const Bnode_bn& node, const double* weights) {
    if (net->junc_step < JS_TREE) return -1;
    Clique_bn* root = Root(net);
    if (!root || !node.homecliq || node.homecliq->indexOf(&node) < 0) return -1;
    const std::vector<Clique_bn*>& order = root->treeOrder;
    if ((int)order.size() != net->junctree.num() || !LikelihoodsAreWeights(net)) return -1;
    const double cells = TreeCells(net);
    if (!WorkingMemoryFits(16.0 * cells)) return -1;
    DoubleTree_bn dt;
    FillInDouble(net, dt, [](Clique_bn& c, int m) { return KnownState(*c[m]); }, &node, weights);
    std::vector<DoubleTable_bn> up;
    CollectInDouble(order, dt, up, false);
    const DoubleTable_bn& rt = dt.table[(size_t)root->number];
    double total = 0;
    for (double x : rt.v) total += x;
    // As the update would take it: a product lost below the double range
    // may be all there was, which is no proof of probability 0.
    const double pe = std::ldexp(total, rt.exp);
    if (!(pe > 0) || (dt.lost && pe < 1e-290)) return dt.lost || total > 0 ? 2 : 0;
    return 1;
}
