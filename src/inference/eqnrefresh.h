// Recompiling the equations of a net's nodes before the net is compiled:
// registered at start-up by the equation subsystem; while null, equations
// are left as they are.  The hook's report is in the user-halted category
// when the thread's halt flag stopped it.
#pragma once

class rept_hv;
class BndList_bn;

extern rept_hv* (*RefreshEqnsHook)(const BndList_bn& nodes);
