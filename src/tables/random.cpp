// The two table operations that involve chance: filling a conditional table
// with random distributions, and drawing a cell of a table in proportion to
// its entries (how cases are simulated through a junction tree: the drawn
// cell of a clique gives the states of the clique's nodes).
#include <cmath>

#include "core/errors.h"
#include "foundation/random.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// The parameter of the integer methods, truncated and kept within bounds
// that let every row be drawn: a power above 30 (or 10 to the minus 30 and
// beyond) leaves a float row all zeros so often that the redrawing of an
// all-zero row would run practically forever, and a negative one makes no
// distribution at all.  NaN counts as 0.
int IntParameter(double parameter, int least) {
    if (!(parameter >= least)) return least;
    if (parameter >= 30) return 30;
    return (int)parameter;
}

}  // namespace

void PotTable0_bn::randomizeProbVecs(RandomizeMethodEN method, double parameter, RandGen_hv& gen) {
    ASSERT_hv(isAllocated());
    if (method < UNIFORM_RANDOMIZE || method > QUALITATIVE_RANDOMIZE) return;
    factor = 1;
    const int rowLen = rowLength();
    if (rowLen <= 0 || numEntries <= 0) return;
    const int rows = numEntries / rowLen;
    // The diffuse floor is a probability: outside 0 to 1 it would give
    // negative entries (or a NaN row) rather than a distribution.
    const double floor = parameter >= 0 ? (parameter <= 1 ? parameter : 1) : 0;
    const int power = IntParameter(parameter, 0);
    const int orders = IntParameter(parameter, 1);
    for (int r = 0; r < rows; ++r) {
        float* row = data + (long long)r * rowLen;
        switch (method) {
            case UNIFORM_RANDOMIZE: SetRandomUniformBelvec_hv(row, rowLen, gen); break;
            case DIFFUSE_RANDOMIZE: SetRandomLimitedBelvec_hv(row, rowLen, floor, gen); break;
            case SHARP_RANDOMIZE: SetRandomSquaredBelvec_hv(row, rowLen, power, gen); break;
            case QUALITATIVE_RANDOMIZE: SetRandomQualitBelvec(row, rowLen, orders, gen); break;
        }
    }
}

int PotTable0_bn::drawRandomlyFrom(const BndList_bn& slice, double target, int* position) {
    ASSERT_hv(isAllocated());
    if (nodes.num() == 0) {
        if (position) *position = 0;
        return 0;
    }
    // The running sum is of stored entries, so the target is brought to
    // stored units rather than every entry to true values.
    int index = DrawFromProbs(data, nodes, slice, target / factor, position);
    ASSERT_hv(index >= 0);
    return index;
}
