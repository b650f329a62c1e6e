// Updating a named constant of an equation context in place, for a caller
// that has found it already (the net's constant nodes registered in one
// pass over a name index).
#pragma once

struct EqnConst_hv;
class Varbl_bn;

// Gives the constant `value`, its variable made a copy of `model` (null: a
// plain real) unless it already is one: what AddEqnConst_hv does to a
// constant it finds.
void UpdateEqnConst_hv(EqnConst_hv& c, double value, const Varbl_bn* model);
