// The inference services the net model calls through its hooks
// (model/inferhooks.h), which inference registers at start-up, and that the
// subsystems above call directly: the automatic update of beliefs after a
// change, the belief cache and junction tree.
//
#pragma once
#include "core/questions.h"
#include "foundation/HashTable.h"
#include "foundation/vect.h"
#include "model/inferhooks.h"
#include "tables/sceneh.h"

struct rept_hv;
class Varbl_bn;
struct Bnet_bn;
struct Bnode_bn;

struct Clique_bn;

typedef vec_hv<Varbl_bn*> Varbls_vec;

// Runs the automatic belief update when it is due; the no-action report otherwise.
rept_hv* CheckAutoUpdating(Bnet_bn* net, bool3 ask);
// Frees the net's kept joint table (inference/jointprob.cpp).
void DeleteJointTable(Bnet_bn* net);
// After a successful propagation: stores the results under the current
// findings when the net has a belief cache; the result code (0 stored).
int StoreBeliefsInCache(Bnet_bn& net);
// Before propagating: the results for the current findings from the net's
// belief cache; 0 when recovered, a negative code otherwise.
int RecoverCachedBeliefs(Bnet_bn& net);
// Counts an event of the cache statistics ("infers_computed", ...).
void IncrCacheCount(Bnet_bn& net, const char* name);
// Runs after an update of a net without findings whose probability of the
// findings came out below 1: finds the impossible condition that can occur
// and reports it in the thread's error list (inference/impossible.cpp).
rept_hv* UpdateTriggersImpossCheck(Bnet_bn* net);
void DeleteJuncTree(Bnet_bn* net);
// Fills in the inference services the model calls (model/inferhooks.h).
void RegisterInferenceHooks_hv();
