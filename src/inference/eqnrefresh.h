// Recompiling the equations of a net's nodes before the net is compiled:
// registered at start-up by the equation subsystem; while null, equations
// are left as they are.  The hook's report is in the user-halted category
// when the thread's halt flag stopped it.
#pragma once

struct rept_hv;
class BndList_bn;

extern rept_hv* (*RefreshEqnsHook)(const BndList_bn& nodes);

// The interactive rebuilding of tables from equations (with onlyOutOfDate,
// of the nodes whose tables may no longer follow their equation), run when
// the user asks for it while compiling; registered by the equation
// subsystem.  It may throw a halt or the abort report.
extern void (*EqnsToTablesQueryHook)(BndList_bn& nodes, bool onlyOutOfDate);
