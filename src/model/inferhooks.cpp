// The inference services the model calls, filled in by inference at
// start-up, and the removal of a net's belief cache.
#include "model/inferhooks.h"

#include "model/bnet.h"

InferHooks_bn InferHooks;

void DeleteBnetCache(Bnet_bn* net) {
    delete net->beliefCache;
    net->beliefCache = nullptr;
}
