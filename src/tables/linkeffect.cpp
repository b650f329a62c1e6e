// Link-effect measures over a table's float array: divergences between the
// child's rows for the states of a parent, and the spread of the entries
// along one dimension.  Everything is read in place, nothing allocated.
#include "tables/linkeffect.h"

#include <cfloat>
#include <cmath>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "model/bnode.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

// An internal check whose report names the condition by `text`.
#define CHECK_TEXT(cond, text) \
    do { if (!(cond)) FailAssert_hv(text, __FILE__, __LINE__); } while (0)

double RowDivergence(const float* p, const float* q, int n) {
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        if (p[k] == 0) continue;
        if (q[k] == 0) return InfinityDbl_hv;
        float ratio = p[k] / q[k];
        sum += p[k] * log2f(ratio);
    }
    return sum;
}

namespace {

// The layout of the groups of rows for the parent at `position`: the child
// has `rowLen` states, the parent `numPar` with stride `stride`, and the
// groups start in `before` blocks of numPar × stride entries, at every
// multiple of rowLen below stride.
struct Groups {
    int rowLen = 1, numPar = 1, stride = 1, before = 1, rows = 0;
};

Groups LayGroups(const BndList_bn& nodes, int position) {
    CHECK_TEXT(nodes.num() > 0, "nds.hasSome()");
    CHECK_TEXT(0 <= position && position < nodes.num(), "0 <= iwnd && iwnd < nds.num()");
    // The child's own dimension has no rows to compare: lines along it lie
    // within one row.
    ASSERT_hv(position < nodes.num() - 1);
    Groups g;
    g.rowLen = nodes[nodes.num() - 1]->getNumStates();
    g.numPar = nodes[position]->getNumStates();
    g.stride = SpacingMultiArr(position, nodes);
    GetSizesForStateDecomp(nodes, position, nullptr, &g.before, nullptr, nullptr, nullptr);
    g.rows = g.rowLen > 0 ? NumProduct(nodes) / g.rowLen : 0;
    return g;
}

// Calls f(row i, row j, index of i, index of j) for every ordered pair of
// different rows of every group; stops when f returns false.
template <class F>
void ForEachPair(const float* table, const Groups& g, F f) {
    if (g.rowLen <= 0) return;
    const long long block = (long long)g.numPar * g.stride;
    for (int b = 0; b < g.before; ++b)
        for (int a = 0; a < g.stride; a += g.rowLen) {
            const long long base = b * block + a;
            for (int i = 0; i < g.numPar; ++i)
                for (int j = 0; j < g.numPar; ++j) {
                    if (i == j) continue;
                    const long long oi = base + (long long)i * g.stride, oj = base + (long long)j * g.stride;
                    if (!f(table + oi, table + oj, oi / g.rowLen, oj / g.rowLen)) return;
                }
        }
}

}  // namespace

double CalcLinkEffectOnCpt(const float* table, const BndList_bn& nodes, int position, const float* weights,
                           const float*, double* largest) {
    return CalcLinkEffectOnCpt1(table, nodes, position, weights, largest);
}

double CalcLinkEffectOnCpt1(const float* table, const BndList_bn& nodes, int position, const float* weights,
                            double* largest) {
    const Groups g = LayGroups(nodes, position);
    double total = 0, most = 0;
    bool infinite = false;
    ForEachPair(table, g, [&](const float* ri, const float* rj, long long i, long long j) {
        const double wi = weights ? weights[i] : 1, wj = weights ? weights[j] : 1;
        if (weights && !largest && (wi == 0 || wj == 0)) return true;
        const double d = RowDivergence(ri, rj, g.rowLen);
        if (IsPosInfinity_hv(d)) {
            if (wi != 0 && wj != 0) {
                infinite = true;
                return false;
            }
        } else {
            total += wi * d * wj;
        }
        if (d > most) most = d;
        return true;
    });
    if (infinite) {
        if (largest) *largest = InfinityDbl_hv;
        return InfinityDbl_hv;
    }
    if (largest) *largest = most;
    if (weights) return total;
    return g.rows > 0 ? total / g.rows : 0;
}

double CalcMaxLinkEffectOnCpt(const float* table, const BndList_bn& nodes, int position) {
    const Groups g = LayGroups(nodes, position);
    double most = 0;
    ForEachPair(table, g, [&](const float* ri, const float* rj, long long, long long) {
        const double d = RowDivergence(ri, rj, g.rowLen);
        if (d > most) most = d;
        return !IsPosInfinity_hv(d);
    });
    return most;
}

bool MaxProbsDiff(const float* table, const BndList_bn& nodes, int position, double (*measure)(double, double),
                  double low, double high, double* smallest, double* largest) {
    CHECK_TEXT(nodes.num() > 0, "nds.hasSome()");
    CHECK_TEXT(0 <= position && position < nodes.num(), "0 <= iwnd && iwnd < nds.num()");
    int before = 0, block = 0, own = 0, after = 0;
    GetSizesForStateDecomp(nodes, position, nullptr, &before, &block, &own, &after);
    double lo = InfinityDbl_hv, hi = NegInfinityDbl_hv;
    bool done = false;
    for (int b = 0; b < before && !done && own > 0; ++b) {
        const float* base = table + (long long)b * block;
        for (int a = 0; a < after; ++a) {
            float mn = base[a], mx = mn;
            for (int t = 1; t < own; ++t) {
                const float e = base[(long long)t * after + a];
                if (e < mn) mn = e;
                if (e > mx) mx = e;
            }
            const double r = measure(mn, mx);
            if (r < lo) {
                lo = r;
                if (r < low) {
                    done = true;
                    break;
                }
            }
            if (r > hi) {
                hi = r;
                if (r > high) {
                    done = true;
                    break;
                }
            }
            if (IsPosInfinity_hv(hi) && !smallest) {
                done = true;
                break;
            }
        }
    }
    if (smallest) *smallest = lo;
    if (largest) *largest = hi;
    return lo >= low && hi <= high;
}

double PotTable0_bn::calcEffectOfVar(int position, double (*measure)(double, double)) const {
    CHECK_TEXT(0 <= position && position < vars.num(), "0 <= varn && varn < vars.num()");
    ASSERT_hv(isAllocated());
    double most = NegInfinityDbl_hv;
    MaxProbsDiff(data, nodes, position, measure, NegInfinityDbl_hv, InfinityDbl_hv, nullptr, &most);
    return most;
}

int PotTable_bn::findStrongestVar(bool skipLast, double (*measure)(double, double)) {
    fillVars();
    if (vars.num() == 1) return 0;
    const int n = vars.num() - (skipLast ? 1 : 0);
    double best = -DBL_MAX;
    int at = 0;
    for (int i = 0; i < n; ++i) {
        const double e = calcEffectOfVar(i, measure);
        if (e > best) {
            best = e;
            at = i;
        }
    }
    return at;
}
