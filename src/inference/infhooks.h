// The inference services the net model calls: the automatic update of
// beliefs after a change, the belief cache and junction tree, and the
// questions asked of scenes.
//
// The belief cache is still in its least form: deleting it only frees it.
#pragma once
#include "core/questions.h"
#include "foundation/HashTable.h"
#include "foundation/vect.h"

class rept_hv;
class Varbl_bn;
struct Bnet_bn;
struct Bnode_bn;

// The belief cache of a net: the nodes it was built over.
struct Cache {
    vec_hv<Bnode_bn*> observable;
};
struct Clique_bn;

// A variable-to-state map: the variables it holds are fixed at those states.
typedef HashTable5<const Varbl_bn*, int> SceneH;
typedef vec_hv<Varbl_bn*> Varbls_vec;

// Runs the automatic belief update when it is due; the no-action report otherwise.
rept_hv* CheckAutoUpdating(Bnet_bn* net, bool3 ask);
void DeleteBnetCache(Bnet_bn* net);
void DeleteJuncTree(Bnet_bn* net);
// Whether some variable of `vars` is in the scene with a state of 0 or more.
bool HasInfoOn(const SceneH& scene, const vect_hv<Varbl_bn*>& vars);
// `out` = the variables of `vars` that the scene does not hold, in order.
void GetUnsetVars(vect_hv<Varbl_bn*>& out, const vect_hv<Varbl_bn*>& vars, const SceneH& scene);
