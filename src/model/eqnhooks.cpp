// The equation services the net model asks for (see eqnhooks.h).
#include "model/eqnhooks.h"

EqnModelHooks_bn EqnModelHooks;
