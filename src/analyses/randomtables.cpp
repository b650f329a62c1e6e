// Random tables for existing nodes.
#include "analyses/randomtables.h"

#include <cstring>
#include <new>

#include "core/errors.h"
#include "model/nodeops.h"
#include "model/bnode.h"

rept_hv* RandomizeNodeProbs(Bnode_bn& node, RandomizeMethodEN method, double param, RandGen_hv& gen) {
    const bool hasStates = node.getNumStates() > 0;
    ASSERT_hv(hasStates);
    // The rows are drawn in a table of the family, then handed to the node in
    // the array form its relation takes over.
    PotTable0_bn table(node.preds_self);
    if (rept_hv* r = table.allocate()) return r;
    table.randomizeProbVecs(method, param, gen);
    const int n = table.numEntries;
    float* probs = new (std::nothrow) float[(size_t)(n > 0 ? n : 1)];
    if (!probs) return newerr_mem_hv(-2183, 4.0 * n, "to make full %d dimensional table", table.nodes.num());
    if (n > 0) std::memcpy(probs, table.data, sizeof(float) * (size_t)n);
    return node.setProbsTable(probs, true, NO_CHECK);
}
