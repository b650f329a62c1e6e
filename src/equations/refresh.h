// Refreshing the equations of nodes after their net or context changed.
#pragma once

class BndList_bn;
class rept_hv;

// Recompiles the equation of each listed node, in order; the first report
// of error severity (the okay report when none), stopping at once on a
// report of the user-halted category.
// Least form until the equation compiler lands: equations are kept as their
// text, so refreshing only discards what was compiled.
rept_hv* RefreshEqns(const BndList_bn& nodes);
