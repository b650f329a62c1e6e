// The equations' start-up and close hook.
#include "equations/functions.h"

// The equation language's global context and functions: none until the
// equations exist.
void InitEquation_hv(bool) {}
