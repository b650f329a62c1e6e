// Automatic layout of visual nodes: the grid search's designs, its cost and
// its entry, and where nodes added to a net go (Layout itself is declared
// in vnet.h).
#pragma once
#include <unordered_map>
#include <vector>

#include "visual/vnet.h"

struct RandGen_hv;
struct Mutex_hv;

// The generator a layout draws from: the model net's, else the
// environment's default (held under its mutex while the object lives).
struct LayoutGenerator {
    RandGen_hv* gen = nullptr;
    Mutex_hv* mutex = nullptr;
    explicit LayoutGenerator(const Vnet_hv& vn);
    ~LayoutGenerator();
    LayoutGenerator(const LayoutGenerator&) = delete;
    LayoutGenerator& operator=(const LayoutGenerator&) = delete;
    int draw(int n);
    double frac();
};
// floor(v + 0.5) as an int (an internal failure outside the int range).
int LayoutRounded(double v);
// Whether the calling thread is halting (layouts stop at once).
bool LayoutHalting();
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
// Places the listed visual nodes that have no place (all of one visual net)
// on a grid below those that have one, in list order, each cell as large as
// the largest node with a margin, and grows the drawing to hold the grid:
// every node gets its own place, at once, and a net read twice is laid out
// the same.
void LayoutUnplacedOnGrid(const VnodeList_hv& nodes);
// The centre of the i-th of n nodes added in a style: 0 none, 1 the point,
// 3 the origin, 4 a row centred at the point, 5 above it, 6 below it.
coord_hv LayoutNewNode(const Vnet_hv& vnet, int style, coord_hv point, int i, int n);
// Sort comparators by centre x and by centre y.
int bycenterx(Vnode_hv** a, Vnode_hv** b);
int bycentery(Vnode_hv** a, Vnode_hv** b);

// A layered arrangement: columns of places (null: empty) and where each
// placed node stands.
struct LayeredDesign {
    std::vector<std::vector<Bnode_bn*>> cols;
    std::unordered_map<const Bnode_bn*, std::pair<int, int>> at;   // (column, position)
    // Puts the node at (column, position), growing the columns as needed.
    void place(Bnode_bn* node, int c, int p);
    // Exchanges two places of a column (nodes or empty places).
    void swap(int c, int a, int b);
    bool occupied(int c, int p) const;
    // The link lengths in places between placed parents and children, plus,
    // for a link spanning columns, 10 for each column where a node stands on
    // its straight line (20 when the link is level).
    long long cost() const;
};
// Lays the nodes out in columns by depth (parents to the left), then swaps
// nodes within columns at random while links get shorter and stay off other
// nodes; with `onlyUnplaced` only nodes without a centre move.
void LayoutLayered(const VnodeList_hv& nodes, bool onlyUnplaced);
// Places a tree-augmented naive Bayes net: its first node in parents-first
// order on top, the others on an arc around it.  The list must not be empty.
void LayoutAsTAN(const BndList_bn& nodes);

// The interactive layout command (450): asks for a style (-9116, "Grid" by
// default), records the nodes' places and link paths for undo and lays them
// out by the grid search or in layers.  Nothing for fewer than two nodes.
void DoAutoLayout(const VnodeList_hv& nodes);
// The same with the style already chosen: "Grid" or "Layered"; any other
// answer (a host's "Cancel"), or a halting thread, ends the command with
// nothing recorded.  Returns whether a layout ran.
bool DoAutoLayoutAs(const VnodeList_hv& nodes, const char* style);
