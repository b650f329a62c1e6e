// Refreshing the equations of nodes after their net or context changed
// (RefreshEqn, RefreshEqns: see nodecompile.h).
#pragma once
#include "equations/nodecompile.h"
