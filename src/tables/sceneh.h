// A variable-to-state map: the variables it holds are fixed at those
// states.  Table operations take one to know which slice of a table they
// work on; inference and the potentials build them.  The map is open
// addressing keyed by the variable's address (a null key stored as a fixed
// replacement marker).
#pragma once
#include "foundation/HashTable.h"

class Varbl_bn;

typedef HashTable5<const Varbl_bn*, int> SceneH;
