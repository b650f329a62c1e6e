// The exported functions of node equations.
#include <cstring>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "equations/nodecompile.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"

JOVIRA_API const char* GetNodeEquation_bn(const node_bn* node) {
    return APIFrame_hv<const char*>("GetNodeEquation_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, APIErrRetStr,
                                    [&]() -> const char* {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        return node->rel.eqntext ? node->rel.eqntext : "";
    });
}

JOVIRA_API void SetNodeEquation_bn(node_bn* node, const char* eqn) {
    APIFrameVoid_hv("SetNodeEquation_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APIText_hv text(eqn, -5183, "in argument 'eqn', ");
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        char* copy = eqn ? NewStrCopy_hv(text) : nullptr;
        // Constant nodes are read as the net's named constants.
        if (node->net) RegisterConstNodes(*node->net);
        // The node takes the copy over unless the text is refused.
        rept_hv* r = node->setEquation(copy, node->net ? node->net->eqncontext : nullptr, 0, 3);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            delete[] copy;
            ThrowRept(r);
        }
    });
}
