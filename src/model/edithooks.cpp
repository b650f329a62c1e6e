// The editing services the net model calls, filled in at start-up.
#include "model/edithooks.h"

ModelEditHooks_bn ModelEditHooks;
