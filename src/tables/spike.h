// Spike tables: probability tables that leave out the dimensions of the
// nodes whose value is fixed (a calculated value with a definite state), so
// that the potentials of inference shrink as findings fix nodes.  A node is
// fixed when its calcval state is 0 or more, open otherwise; the table's
// `nodes` are the open nodes of its defining list, in the list's order.
#pragma once
#include "tables/pottable.h"

class spike_bn : public PotTable_bn {
public:
    spike_bn() = default;
    // An owning table over the open nodes of the list, without data.
    explicit spike_bn(const BndList_bn& nodes);

    // Moves the table to the open nodes of the list (an owned array large
    // enough is kept, its entries stale), factor 1; unallocated when
    // allocation fails.
    void changeToTableFor(const BndList_bn& nodes);
    // Makes the table cover the open nodes of the list and allocates it.
    // The same open nodes in the same order keep the data; otherwise the
    // table is reset.  Out of memory: -2009, the table left unallocated.
    rept_hv* resetAllocate(const BndList_bn& nodes);
    // doCollapse when some node of the table is fixed; 1 otherwise.
    int checkCollapse();
    // Drops the dimensions of the table's fixed nodes, keeping the slice at
    // their states and the factor: 1 when nothing is fixed, 0 when done, -5
    // when the smaller table can't be allocated (this one is then unchanged).
    int doCollapse();
};

// Whether a node's value is fixed at a state.
bool IsNodeFixed_bn(const Bnode_bn* node);
