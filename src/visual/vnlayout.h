// Automatic layout of visual nodes: the grid search's designs, its cost and
// its entry, and where nodes added to a net go (Layout itself is declared
// in vnet.h).
#pragma once
#include <unordered_map>
#include <vector>

#include "visual/vnet.h"

struct RandGen_hv;
// An arrangement of model nodes in the cells of a grid (row-major).
struct LayoutDesign {
    int ncols = 0, nrows = 0;
    std::vector<Bnode_bn*> nds;                         // one per cell; null: empty
    std::unordered_map<const Bnode_bn*, int> cellOf;    // the cell of each node placed
    coord_hv cell;                                       // the size of a cell
    rect_hv area;                                        // cell (0, 0) at its upper-left corner
    int numPosns() const { return ncols * nrows; }
    void setSize(int cols, int rows);
    void place(Bnode_bn* node, int s);
    // At random, in parents-first order.
    void initRandom(const BndList_bn& nodes, coord_hv cell, const rect_hv& area, RandGen_hv& rng);
    // From the nodes' present centres.
    void initWithCurrentLayout(const BndList_bn& nodes, const Vnet_hv& vnet, coord_hv cell, const rect_hv& area);
    // Moves the visual nodes to their cells (with `onlyUnplaced` only those without a place).
    void applyToNet(const VnodeList_hv& nodes, bool onlyUnplaced) const;
};
// The cost of a node standing at the cell of column pos.x and row pos.y:
// 20 times the squared grid distance to each laid-out parent and child.
int FindCost(const LayoutDesign& d, const Bnode_bn* node, coord_hv pos);
struct LayoutResult {
    long long startCost = 0, finalCost = 0, iterations = 0;
};
// The grid search: ends when fewer than one move in `minGainRate` improves
// the cost (0: never), after `timeLimit` seconds (0: none) or on a halt; the
// best arrangement found is applied.  `askFresh`: with nodes already placed,
// ask (-9062) whether to start afresh.
LayoutResult LayoutAsRectArray(const VnodeList_hv& nodes, bool onlyUnplaced, int minGainRate, double timeLimit,
                               bool askFresh = true);
// The centre of the i-th of n nodes added in a style: 0 none, 1 the point,
// 3 the origin, 4 a row centred at the point, 5 above it, 6 below it.
coord_hv LayoutNewNode(const Vnet_hv& vnet, int style, coord_hv point, int i, int n);
// Sort comparators by centre x and by centre y.
int bycenterx(Vnode_hv** a, Vnode_hv** b);
int bycentery(Vnode_hv** a, Vnode_hv** b);
