// Conversions between function tables and probability tables.
#include "tables/functable.h"

#include <climits>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "tables/pottable.h"

namespace {

// The child's state count and the number of rows of a table over the nodes.
void RowShape(const BndList_bn& nodes, int* nstates, int* nrows) {
    // The last node is the child, so the list can't be empty. Counts 2, 3, 4 give 24 cells, hence
    // 4 states and 6 rows; a node without states gives no rows, and the callers' loops then do
    // nothing.
    ASSERT_hv(nodes.num() >= 1);
    long long total = 1;
    for (int i = 0; i < nodes.num(); ++i) {
        ASSERT_hv(nodes[i] != nullptr);
        int m = nodes[i]->getNumStates();
        if (m <= 0) {
            total = 0;
            break;
        }
        total *= m;
        ASSERT_hv(total <= INT_MAX);
    }
    *nstates = nodes[nodes.num() - 1]->getNumStates();
    *nrows = *nstates > 0 ? (int)(total / *nstates) : 0;
}

}  // namespace

void MapDeterminToProbs(float* probs, const int* determin, const BndList_bn& nodes, bool impossAsZeros) {
    ASSERT_hv(determin && probs);
    int n, nrows;
    RowShape(nodes, &n, &nrows);
    const float undef = UndefFloat_hv, imposs = ImpossFloat_hv;
    for (int r = 0; r < nrows; ++r) {
        // The product is taken in 64 bits before it moves the pointer.
        float* row = probs + (long long)r * n;
        int s = determin[r];
        if (s == -3 || s == -4) {
            float v = s == -3 ? undef : (impossAsZeros ? 0.0f : imposs);
            for (int k = 0; k < n; ++k) row[k] = v;
            continue;
        }
        if (s < 0) s = 0;
        ASSERT_hv(s < n);
        for (int k = 0; k < n; ++k) row[k] = 0;
        row[s] = 1;
    }
}

bool MapProbsToDetermin(int* determin, const float* probs, const BndList_bn& nodes, bool mostProbable) {
    ASSERT_hv(determin && probs);
    int n, nrows;
    RowShape(nodes, &n, &nrows);
    const float undef = UndefFloat_hv, imposs = ImpossFloat_hv;
    for (int r = 0; r < nrows; ++r) {
        const float* row = probs + (long long)r * n;
        // The first entry equal to 1 or to a marker settles the row and ends the scan; entries
        // after it are not read.
        int state = -5;     // not decided yet
        int best = -1;      // most probable: the first largest entry so far
        for (int k = 0; k < n && state == -5; ++k) {
            float e = row[k];
            if (e == 0) continue;
            if (e == 1) state = k;
            else if (e == undef) state = -3;
            else if (e == imposs) state = -4;
            else if (!mostProbable || e < 0 || e != e) return false;
            else if (best < 0 || e > row[best]) best = k;
        }
        // Nothing settled the row: either a best entry was seen, or all entries were zero.
        if (state == -5) state = best >= 0 ? best : -4;
        determin[r] = state;
    }
    return true;
}

rept_hv* PotTable0_bn::makeFromDetermin(const int* determin, const BndList_bn& /*unused*/) {
    // The table's storage must exist before rows are written into `data`; a failed allocation is
    // handed back with no row converted.
    if (rept_hv* r = allocate()) return r;
    // Impossible rows are stored as zeros and not as markers.
    MapDeterminToProbs(data, determin, nodes, true);
    factor = 1;   // the rows written are true values
    return nullptr;
}
