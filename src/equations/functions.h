// What the equations use of the base: the special functions (factorials,
// the standard normal functions) and the spans of tokenized text; and the
// equations' own start-up and close hook.
#pragma once
#include "foundation/mathfns.h"
#include "textio/spans.h"

// The equation language's global context and functions.
void InitEquation_hv(bool start);
