// A variable-to-state map: the variables it holds are fixed at those
// states.  Table operations take one to know which slice of a table they
// work on; inference and the potentials build them.  The map is open
// addressing keyed by the variable's address (a null key stored as a fixed
// replacement marker).
#pragma once
#include "foundation/HashTable.h"
#include "foundation/vect.h"

class Varbl_bn;

typedef HashTable5<const Varbl_bn*, int> SceneH;

// Whether some variable of `vars` is in the scene with a state of 0 or more.
bool HasInfoOn(const SceneH& scene, const vect_hv<Varbl_bn*>& vars);
// `out` = the variables of `vars` that the scene does not hold, in order.
void GetUnsetVars(vect_hv<Varbl_bn*>& out, const vect_hv<Varbl_bn*>& vars, const SceneH& scene);
