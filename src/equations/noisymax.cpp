// Noisy-max relations.
//
// Least form until the equation forms of noisy-max relations are built: the
// parameter count is real, and making a node noisy-max is refused.
#include "equations/noisymax.h"

#include "core/errors.h"
#include "model/bnode.h"

long long NumCIParams(const Bnode_bn& node) {
    long long rows = 1;
    for (const Bnode_bn* p : node.preds) rows += p ? p->getNumStates() : 0;
    return rows * node.getNumStates();
}

rept_hv* Bnode_bn::makeIntoNoisyMax(const double*, bool) {
    return newerr_hv(-5736, "can't make >-node '%s' a noisy-max >-node: noisy-max relations are not available yet",
                     getName());
}
