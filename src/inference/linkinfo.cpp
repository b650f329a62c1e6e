// The mutual information of a link, from the node's home clique (see
// linkinfo.h).
#include "inference/linkinfo.h"

#include <cmath>
#include <vector>

#include "core/errors.h"
#include "editing/linkstrength.h"
#include "foundation/numparse.h"
#include "inference/clique.h"
#include "inference/queries.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// Works out how much a link tells about its child, in bits or as a share of the child's entropy.
// The parents' joint distribution is summed out of the child's propagated home clique, then
// combined with the child's own conditional table, which gives P(child | parents).
// DispLinkStrength divides that result by the entropy of the node's beliefs. Preconditions that
// fail yield UndefDbl_hv, which callers must test for before doing arithmetic.
bool IsUndefReal(double x) { return x == UndefDbl_hv || std::isnan(x); }

}  // namespace

double CalcMILinkStrength(Bnode_bn* node, int parent, int, int* out) {
    if (out) *out = 0;
    ASSERT_hv(node && 0 <= parent && parent < node->preds.num());
    Reln_bn& rel = node->rel;
    if (!rel.hasCPT() && !rel.determin && !rel.determinv) return UndefDbl_hv;
    // A node given only as a function gets its probability table made here, so this query can
    // change the node's relation; a nonzero result abandons the calculation.
    if (!rel.hasCPT() && rel.makeProbsFromDetermin_()) return UndefDbl_hv;
    if (!rel.isCPTableComplete()) return UndefDbl_hv;
    Bnet_bn* net = node->net;
    Clique_bn* home = node->homecliq;
    // Tables propagated for the most probable configuration hold maxima, which can't be summed
    // into a distribution of the parents.
    if (!net || net->junc_step < JS_PROPAGATED || !home || !home->prob.data || home->mpeTables) return UndefDbl_hv;
    PotTable_bn* t = ProbTable(node);
    if (!t) return UndefDbl_hv;
    const BndList_bn& pa = node->preds;
    const int k = pa.num(), m = node->getNumStates();
    const int rows = NumProduct(pa);
    if (rows <= 0 || m <= 0) return UndefDbl_hv;
    // Where each clique member lands in the CPT's row index (0: not a parent).
    const int members = home->num();
    std::vector<long long> rowStride((size_t)members, 0);
    {
        long long stride = 1;
        for (int j = k - 1; j >= 0; --j) {
            const int at = home->indexOf(pa[j]);
            if (at < 0) return UndefDbl_hv;
            // The last parent varies fastest: with parents of 2 and 3 states the strides are 3 and
            // 1, so states (1, 2) give row 5.
            rowStride[(size_t)at] += stride;
            stride *= pa[j]->getNumStates();
        }
    }
    // P(parents): the home clique's table marginalised onto them.
    std::vector<double> pPa((size_t)rows, 0.0);
    std::vector<int> idx((size_t)members, 0);
    double total = 0;
    for (int e = 0; e < home->prob.size; ++e) {
        long long row = 0;
        int rem = e;
        // Decodes the cell number from the last member, the fastest, back to the first; members
        // that aren't parents have stride 0 and are thereby summed out.
        for (int j = members - 1; j >= 0; --j) {
            const int d = home->dims[(size_t)j];
            idx[(size_t)j] = rem % d;
            rem /= d;
            row += rowStride[(size_t)j] * idx[(size_t)j];
        }
        const double v = home->prob.data[e];
        pPa[(size_t)row] += v;
        total += v;
    }
    // Written as a negation so that a NaN total is refused too, before the division.
    if (!(total > 0)) return UndefDbl_hv;
    for (double& v : pPa) v /= total;
    // P(p) and the layout of the CPT around the parent: before, own, after.
    int before = 1, after = 1;
    for (int j = 0; j < parent; ++j) before *= pa[j]->getNumStates();
    const int own = pa[parent]->getNumStates();
    for (int j = parent + 1; j < k; ++j) after *= pa[j]->getNumStates();
    std::vector<double> pP((size_t)own, 0.0);
    // For parents of 2, 3 and 4 states and parent 1, before, own and after are 2, 3 and 4, and
    // states (1, 2, 3) give row (1*3+2)*4+3 = 23.
    for (int b = 0; b < before; ++b)
        for (int s = 0; s < own; ++s)
            for (int a = 0; a < after; ++a) pP[(size_t)s] += pPa[((size_t)b * own + s) * after + a];
    // M(c, rest) = sum over the parent's states of P(c | parents) P(p).
    std::vector<double> M((size_t)before * after * m, 0.0);
    // The weight is the parent's marginal P(p), not its distribution given the other parents.
    for (int b = 0; b < before; ++b)
        for (int s = 0; s < own; ++s)
            for (int a = 0; a < after; ++a) {
                const float* cond = t->data + (((size_t)b * own + s) * after + a) * m;
                double* mm = M.data() + ((size_t)b * after + a) * m;
                for (int c = 0; c < m; ++c) mm[c] += cond[c] * pP[(size_t)s];
            }
    // Sum over parents of P(parents) sum_c P(c | parents) log2(P(c | parents) / M).
    double mi = 0;
    for (int b = 0; b < before; ++b)
        for (int s = 0; s < own; ++s)
            for (int a = 0; a < after; ++a) {
                const size_t row = ((size_t)b * own + s) * after + a;
                const float* cond = t->data + row * m;
                const double* mm = M.data() + ((size_t)b * after + a) * m;
                double sum = 0;
                // Zero entries add nothing. M can be 0 beside a positive entry only where P(p) is
                // 0; skipping it keeps an infinity from being multiplied by a zero row weight. A
                // child copying a parent with two equally likely states gets log2(1 / 0.5) = 1 bit
                // per row, so 1 bit in all.
                for (int c = 0; c < m; ++c)
                    if (cond[c] > 0 && mm[c] > 0) sum += cond[c] * std::log2(cond[c] / mm[c]);
                mi += pPa[row] * sum;
            }
    return mi;
}

double DispLinkStrength(Bnode_bn* node, int parent) {
    const double mi = CalcMILinkStrength(node, parent, 0, nullptr);
    if (IsUndefReal(mi)) return UndefDbl_hv;
    const double h = GetNodeEntropy(*node, 0, nullptr);
    // A node already certain has entropy 0, which leaves the ratio undefined.
    if (IsUndefReal(h) || !(h > 0)) return UndefDbl_hv;
    return mi / h;
}
