// Parsing one expression of the equation language.
//
// Least form until the equation reader lands: an expression is a number
// (with an optional sign; "infinity" and "INFINITY" allowed), or one of the
// booleans "true" and "false".  Anything else is a syntax error.
#pragma once

struct exprn_hv;
class EqnConx_hv;
class rept_hv;

// Value types of expressions.
enum ExprnTypeEN { ETYPE_NONE = 0, ETYPE_BOOLEAN = 1, ETYPE_STATE = 2, ETYPE_INTEGER = 3, ETYPE_REAL = 4,
                   ETYPE_NUMERIC = 5, ETYPE_ANY = 6 };
// "none", "boolean", "state", "integer", "real", "numeric", "any".
extern const char* const Etype_Strs_hv[7];

// Parses `text` (null reads as empty) in the context: the okay report (null)
// with a new expression in *out and its type in *type, or a report of
// severity 5 or more (nothing in *out).  A UTF-16 text is refused (-4136).
rept_hv* ParseExprn(const char* text, EqnConx_hv* context, exprn_hv** out, int* type);
// The value of a numeric expression; false for anything else.
bool ExprnNumber(const exprn_hv* e, double* value);
