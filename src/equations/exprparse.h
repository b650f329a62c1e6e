// Parsing one expression of the equation language.
//
// Least form until the equation reader lands: an expression is a number
// (with an optional sign; "infinity" and "INFINITY" allowed), which becomes
// a number node that prints in full (a magnitude at or past the library's
// infinity value InfinityDbl_hv becomes that value, with its sign), or one of the booleans "true" and
// "false", which become the named constants of that name found from the
// context (the root context when it is null), or the numbers 1 and 0 when
// no such constant is registered.  Anything else is a syntax error.
#pragma once
#include "equations/exprn.h"

class rept_hv;

// Parses `text` (null reads as empty) in the context: the okay report (null)
// with a new expression in *out and its type in *type, or a report of
// severity 5 or more (nothing in *out).  A UTF-16 text is refused (-4136).
rept_hv* ParseExprn(const char* text, EqnConx_hv* context, exprn_hv** out, int* type);
// The value of a number node, or of a named real constant; false for
// anything else.
bool ExprnNumber(const exprn_hv* e, double* value);
