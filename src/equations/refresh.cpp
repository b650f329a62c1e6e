// Refreshing equations (see refresh.h).
#include "equations/refresh.h"

#include "core/errors.h"
#include "model/bnode.h"
#include "model/bnodes.h"

// Invalidates the compiled equation of each node in the list, skipping null entries; always
// reports Okay.
rept_hv* RefreshEqns(const BndList_bn& nodes) {
    for (Bnode_bn* node : nodes)
        if (node) node->rel.invalidateCompiledEqn();
    return Okay_rept_hv;
}
