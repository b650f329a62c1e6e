// Automatic layout of visual nodes: a few nodes go on a circle; more go
// through a grid search, which moves nodes between the cells of a
// rectangular grid by simulated annealing so that linked nodes end near
// each other.  Also where nodes added to a net go, and the comparators that
// order visual nodes by their centres.
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/platform.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/dagorder.h"
#include "model/netqueries.h"
#include "visual/vnlayout.h"

namespace {

// Chooses and carries out placements for visual nodes. Layout sends large sets to
// LayoutAsRectArray and puts the rest on an ellipse; LayoutUnplacedOnGrid and LayoutNewNode
// compute places without a search. The grid search builds a LayoutDesign from random cells or from
// present centres, exchanges cells while FindCost measures the links, and hands the best design to
// applyToNet. In a design, nds and cellOf mirror each other and must change together. A centre
// coordinate of -1 marks a node without a place throughout.
bool Halting() { return LayoutHalting(); }

int Rounded(double v) { return LayoutRounded(v); }

// One missing coordinate is enough, so a node with only x set still counts as unplaced.
bool Unplaced(const Vnode_hv& vn) { return vn.centre.x == -1 || vn.centre.y == -1; }

using Generator = LayoutGenerator;

}  // namespace

// Halves go up rather than away from zero: 2.5 becomes 3 and -2.5 becomes -2. The range is checked
// before the cast, which would be undefined for a value outside int.
int LayoutRounded(double v) {
    const double r = std::floor(v + 0.5);
    ASSERT_hv(r >= INT_MIN);
    ASSERT_hv(r <= INT_MAX);
    return (int)r;
}

// Only reads the state; LayoutAsRectArray clears it after its search has stopped.
bool LayoutHalting() { return rex_hv == -4; }

// A net's own generator is used without a lock, while the environment's is locked from here until
// the destructor. With neither, gen stays null, and callers must test it before drawing.
LayoutGenerator::LayoutGenerator(const Vnet_hv& vn) {
    Bnet_bn* net = vn.bnet;
    if (net && net->randGen) {
        gen = net->randGen;
    } else if (CurEnv_hv) {
        gen = CurEnv_hv->randGen;
        mutex = CurEnv_hv->randMutex;
    }
    if (mutex) EnterMutex_fc(mutex);
}

// The mutex is set only when the environment's generator was chosen, so a net's own generator
// releases nothing.
LayoutGenerator::~LayoutGenerator() {
    if (mutex) LeaveMutex_fc(mutex);
}

int LayoutGenerator::draw(int n) { return NewRandomInt_hv(n, *gen); }
double LayoutGenerator::frac() { return NewRandomFrac_hv(*gen); }

// ---- Designs ------------------------------------------------------------------------

void LayoutDesign::setSize(int cols, int rows) {
    ncols = cols;
    nrows = rows;
    nds.assign((size_t)numPosns(), nullptr);
}

// Writes only the target cell. A caller moving a node must refill or empty the cell it came from,
// as the grid search does.
void LayoutDesign::place(Bnode_bn* node, int s) {
    nds[(size_t)s] = node;
    cellOf[node] = s;
}

// Scans the cells once and takes each with chance left / posns, which spreads the nodes evenly and
// still places them all. With 2 nodes and 8 cells the first cell is taken 2 times in 8; if 2 cells
// remain for 2 nodes, both are taken. The nodes keep their parents-first order along the rows, so
// parents tend to start above their children.
void LayoutDesign::initRandom(const BndList_bn& nodes, coord_hv cellSize, const rect_hv& region, RandGen_hv& rng) {
    ASSERT_hv(nodes.num() <= numPosns());
    cell = cellSize;
    area = region;
    std::fill(nds.begin(), nds.end(), nullptr);
    cellOf.clear();
    BndList_bn ordered;
    SortDagOrder(ordered, nodes);
    int next = 0;
    for (int s = 0; s < numPosns() && next < ordered.num(); ++s) {
        const int left = ordered.num() - next, posns = numPosns() - s;
        ASSERT_hv(left <= posns);
        if (NewRandomInt_hv(posns, rng) < left) place(ordered[next++], s);
    }
}

void LayoutDesign::initWithCurrentLayout(const BndList_bn& nodes, const Vnet_hv& vnet, coord_hv cellSize,
                                         const rect_hv& region) {
    cell = cellSize;
    area = region;
    std::fill(nds.begin(), nds.end(), nullptr);
    cellOf.clear();
    const int n = numPosns();
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        const Vnode_hv* vn = GetVnode(node, &vnet);
        if (!vn) continue;
        // Adding half a cell rounds to the nearest column: with cells 100 wide and a left edge of
        // 50, a centre at 240 gives 240 / 100 = 2. The max guards against division by zero.
        const int col = (vn->centre.x + cell.x / 2 - area.left) / std::max(cell.x, 1);
        const int row = (vn->centre.y + cell.y / 2 - area.top) / std::max(cell.y, 1);
        long long s = (long long)row * ncols + col;
        // Centres outside the area, including the -1 of unplaced nodes, are brought to a cell of
        // the grid.
        s = std::clamp(s, 0LL, (long long)n - 1);
        // A taken cell sends the node on to the next free one, wrapping from the last cell to the
        // first. The grid must have at least as many cells as nodes for each to find one.
        for (int k = 0; k < n; ++k) {
            const int t = (int)((s + k) % n);
            if (!nds[(size_t)t]) {
                place(node, t);
                break;
            }
        }
    }
}

// The nodes must share one visual net, since that of the first is used for all. Cell s stands at
// column s % ncols and row s / ncols; with 5 columns, cell 13 is column 3, row 2.
void LayoutDesign::applyToNet(const VnodeList_hv& nodes, bool onlyUnplaced) const {
    if (nodes.num() == 0 || !nodes[0]) return;
    Vnet_hv* vnet = nodes[0]->vnet;
    for (int s = numPosns() - 1; s >= 0; --s) {
        Bnode_bn* node = nds[(size_t)s];
        Vnode_hv* vn = node ? GetVnode(node, vnet) : nullptr;
        if (!vn) continue;
        if (!onlyUnplaced || Unplaced(*vn)) {
            const coord_hv p(area.left + (s % ncols) * cell.x, area.top + (s / ncols) * cell.y);
            vn->centre = vnet->getClosestGridPoint(p);
        }
        vn->updateBounds_();
    }
    // Links are redone only after all centres are final, because a path depends on both of its
    // ends.
    for (Vnode_hv* vn : nodes)
        if (vn) {
            vn->straightenLinks(false);
            vn->recalcLinksAfterNodesMoved();
        }
}

// Measures the node as if it stood at pos, whatever cell it holds, which lets the search price a
// move. A neighbour one row and two columns away adds 20 * (1 + 4) = 100.
int FindCost(const LayoutDesign& d, const Bnode_bn* node, coord_hv pos) {
    if (!node) return 0;
    long long cost = 0;
    auto add = [&](const Bnode_bn* y) {
        const auto it = d.cellOf.find(y);
        if (it == d.cellOf.end()) return;   // not laid out: does not count
        const int col = it->second % d.ncols, row = it->second / d.ncols;
        cost += 20LL * ((long long)(row - pos.y) * (row - pos.y) + (long long)(col - pos.x) * (col - pos.x));
    };
    for (const Bnode_bn* p : node->preds) add(p);
    for (const Bnode_bn* c : node->succs) add(c);
    // The cap keeps the sum within int for nodes with very many or very distant links.
    return (int)std::min(cost, (long long)INT_MAX / 4);
}

// ---- The grid search -----------------------------------------------------------------

LayoutResult LayoutAsRectArray(const VnodeList_hv& nodes, bool onlyUnplaced, int minGainRate, double timeLimit,
                               bool askFresh) {
    LayoutResult result;
    if (nodes.num() == 0 || !nodes[0] || Halting()) return result;
    Vnet_hv& vnet = *nodes[0]->vnet;
    Generator rng(vnet);
    if (!rng.gen) return result;
    // A negative size means it has not been computed yet, and the average that sets the cell size
    // needs real ones.
    for (Vnode_hv* vn : nodes)
        if (vn && (vn->size.x < 0 || vn->size.y < 0)) vn->calcSize();
    const coord_hv avg = FindAverageSize(nodes);
    coord_hv cell(RoundToInt_hv(2.0 * avg.x) + 20, RoundToInt_hv(2.0 * avg.y) + 20);
    // The model nodes, the solitary ones last.
    BndList_bn all, real;
    nodes.toRealNoDocn(all);
    for (Bnode_bn* n : all)
        if (n && !IsSolitary(*n)) real.add(n);
    // The order counts in initWithCurrentLayout, where earlier nodes get first choice of a cell;
    // initRandom sorts the list again.
    for (Bnode_bn* n : all)
        if (n && IsSolitary(*n)) real.add(n);
    const int n = real.num();
    if (n == 0) return result;
    rect_hv extent;
    FindExtentOfCenters(nodes, extent);
    bool fresh = extent.right - extent.left == 0 || extent.bottom - extent.top == 0;
    coord_hv corner(cell.x / 2, cell.y / 2);
    // The question is put only when the present centres spread in both directions, since otherwise
    // there is no arrangement to keep.
    if (!fresh && askFresh) {
        bool3 answer = 0;
        bool cancelled = false;
        fresh = AskYesOrNo_hv(-9062, 0, answer, &cancelled, "Ignore existing node positions and start fresh?");
        if (cancelled) return result;
        if (fresh) corner = coord_hv(extent.left, extent.top);
    }
    LayoutDesign trial;
    int cols = 0, rows = 0;
    if (!fresh) {
        const double W = extent.right - extent.left, H = extent.bottom - extent.top;
        // About four cells per node, with columns and rows in proportion to the present extent.
        // For 30 nodes spread over 5 cell widths and 2 cell heights, q is 120 * 6 / 3 = 240,
        // giving 15 columns and 8 rows.
        const double q = (4.0 * n * (W / cell.x + 1)) / (H / cell.y + 1);
        cols = std::max(RoundToInt_hv(std::sqrt(q)), 1);
        rows = (cols - 1 + RoundToInt_hv(4.0 * n)) / cols;
        // A kept grid of one row or one column has no spacing to keep: it
        // starts fresh instead.
        if (cols < 2 || rows < 2) {
            fresh = true;
            corner = coord_hv(extent.left, extent.top);
        } else {
            // Dividing by one less than the count puts the first and last columns and rows on the
            // edges of the present extent.
            cell = coord_hv((int)W / (cols - 1), (int)H / (rows - 1));
            if (cell.x < 1) cell.x = 1;
            if (cell.y < 1) cell.y = 1;
            trial.setSize(cols, rows);
            trial.initWithCurrentLayout(real, vnet, cell, extent);
        }
    }
    if (fresh) {
        // Also four cells per node, but taller than wide: 30 nodes get 5 columns and 24 rows.
        cols = std::max((int)std::sqrt((float)n), 1);
        rows = (cols - 1 + RoundToInt_hv(4.0 * n)) / cols;
        coord_hv lr(corner.x + cols * cell.x, corner.y + rows * cell.y);
        // Too wide a grid keeps its columns and gets narrower cells, never below 1; the same
        // follows for its height.
        if (lr.x > 16383 - cell.x) {
            lr.x = 16383 - cell.x;
            cell.x = std::max((lr.x - corner.x) / cols, 1);
        }
        if (lr.y > 16383 - cell.y) {
            lr.y = 16383 - cell.y;
            cell.y = std::max((lr.y - corner.y) / rows, 1);
        }
        vnet.enlargeDrawingSize(coord_hv(lr.x + cell.x, lr.y + cell.y));
        trial.setSize(cols, rows);
        trial.initRandom(real, cell, rect_hv(corner.x, corner.y, lr.x, lr.y), *rng.gen);
    }
    ASSERT_hv(trial.numPosns() >= n);
    const int posns = trial.numPosns();
    // Holds the cost of the node in each cell, with 0 meaning unknown. A node whose cost really is
    // 0 is simply computed again.
    std::vector<int> cache((size_t)posns, 0);
    auto costAt = [&](const Bnode_bn* node, int s) {
        return FindCost(trial, node, coord_hv(s % trial.ncols, s / trial.ncols));
    };
    auto cached = [&](int s) {
        if (!trial.nds[(size_t)s]) return 0;
        if (!cache[(size_t)s]) cache[(size_t)s] = costAt(trial.nds[(size_t)s], s);
        return cache[(size_t)s];
    };
    long long T0 = 0;
    // Summing over nodes counts each link between laid-out nodes twice, once from either end.
    for (int s = 0; s < posns; ++s) T0 += cached(s);
    long long T = T0, best = LLONG_MAX;
    LayoutDesign bestDesign;
    bool haveBest = false;
    const int64_t start = GetMillisecTicks_fc_hv();
    RawPrintf_hv("\nDoing rectangular grid layout...  Press <ctrl> + <mouse button> to halt.\n\n");
    // Steered at each attempt by the square root of better / (3 * worse), held between 0.98 and
    // 1.02. With both counters at 50 the root is 0.58, so the factor is 0.98 and the temperature
    // drops to 49. It settles where improving moves are three times as frequent as worsening ones.
    double temperature = 50.0;
    // Starting at 50 keeps the first few moves from deciding the temperature or the stopping test.
    int better = 50, worse = 50, neutral = 50, rejected = 50;
    long long lastPrinted = -1;
    for (long long iter = 1;; ++iter) {
        int i;
        // Draws until it hits an occupied cell, so the design must hold at least one node.
        do i = rng.draw(posns);
        while (!trial.nds[(size_t)i]);
        Bnode_bn* A = trial.nds[(size_t)i];
        const int costAi = cached(i);
        bool accepted = false;
        for (int attempt = 0; attempt < 5 && !accepted; ++attempt) {
            // The target lies at most 6 columns and 6 rows away; clamping brings targets past the
            // border onto the edge.
            const int col = std::clamp(i % trial.ncols + rng.draw(13) - 6, 0, trial.ncols - 1);
            const int row = std::clamp(i / trial.ncols + rng.draw(13) - 6, 0, trial.nrows - 1);
            const int j = row * trial.ncols + col;
            ASSERT_hv(0 <= j && j < posns);
            if (j == i) continue;
            Bnode_bn* B = trial.nds[(size_t)j];
            const int costBj = cached(j);
            // The new costs, with A and B exchanged and every other node in
            // its cell; a link between A and B keeps its length.
            trial.nds[(size_t)i] = B;
            trial.nds[(size_t)j] = A;
            trial.cellOf[A] = j;
            if (B) trial.cellOf[B] = i;
            const int newA = costAt(A, j), newB = B ? costAt(B, i) : 0;
            trial.nds[(size_t)i] = A;
            trial.nds[(size_t)j] = B;
            trial.cellOf[A] = i;
            if (B) trial.cellOf[B] = j;
            // Doubled because the neighbours' costs change by as much as those of A and B, and T
            // counts both ends.
            const long long d = 2LL * ((long long)newA + newB - costAi - costBj);
            // A counter halved to nothing leaves the temperature as it is.
            if (better > 0 && worse > 0)
                temperature *= std::clamp(std::sqrt((double)better / (3.0 * worse)), 0.98, 1.02);
            // Moves that do not raise the cost pass without a draw. A rise of 200 at temperature
            // 50 is accepted with chance exp(-2), about 0.14; refusing it goes on to another
            // target for the same node.
            if (d > 0 && !(rng.frac() < std::exp(-std::sqrt((double)d / temperature)))) continue;
            trial.place(A, j);
            if (B) trial.place(B, i);
            else trial.nds[(size_t)i] = nullptr;
            cache[(size_t)j] = newA;
            cache[(size_t)i] = newB;
            // The neighbours' stored costs depend on where A and B stand, so they are reset to
            // unknown. A and B are skipped because their new costs were just stored.
            for (Bnode_bn* x : {A, B}) {
                if (!x) continue;
                for (const BndList_bn* list : {&x->preds, &x->succs})
                    for (const Bnode_bn* y : *list) {
                        const auto it = trial.cellOf.find(y);
                        if (it != trial.cellOf.end() && y != A && y != B) cache[(size_t)it->second] = 0;
                    }
            }
            T += d;
            if (T < best) {
                bestDesign = trial;
                haveBest = true;
                best = T;
            }
            if (d < 0) ++better;
            else if (d > 0) ++worse;
            else ++neutral;
            accepted = true;
        }
        // Takes effect only while no design has been saved, so that one exists even if the first
        // node finds no acceptable move.
        if (!accepted) {
            if (T < best) {
                bestDesign = trial;
                haveBest = true;
                best = T;
            }
            ++rejected;
        }
        // Halving makes the counters favour recent moves and keeps their total at 400 or less.
        if (iter % 200 == 0) {
            better /= 2;
            worse /= 2;
            neutral /= 2;
            rejected /= 2;
        }
        if (iter % 100 == 0 && T / 100 != lastPrinted / 100) {
            RawPrintf_hv("Quality = %d     \r", (int)((T0 - T) / 100));
            lastPrinted = T;
        }
        const int total = better + worse + neutral + rejected;
        // As the total stays within 400, a single counted improvement already exceeds a rate of 1
        // in 4000; with that setting the search ends when better has fallen to 0.
        if (minGainRate != 0 && (double)better / std::max(total, 1) < 1.0 / minGainRate) break;
        if (timeLimit != 0 && GetMillisecTicks_fc_hv() - start > timeLimit * 1000) break;
        if (Halting()) break;
        result.iterations = iter;
    }
    // The halt is used up here: it ends the search, yet the best design so far is still applied
    // and the caller carries on.
    if (rex_hv == -4) rex_hv = 0;
    RawPrintf_hv("Quality = %d\n", (int)((T0 - best) / 100));
    // The best design found is the one applied.
    const LayoutDesign& chosen = haveBest ? bestDesign : trial;
    chosen.applyToNet(nodes, onlyUnplaced);
    result.startCost = T0;
    result.finalCost = haveBest ? best : T;
    return result;
}

// ---- The entry ------------------------------------------------------------------------

void Layout(const VnodeList_hv& nodes, const rect_hv& area, bool fitInArea, bool onlyUnplaced, bool noGridSearch,
            double timeLimit) {
    const int n = nodes.num();
    if (n == 0 || !nodes[0] || !nodes[0]->vnet) return;
    Vnet_hv& vnet = *nodes[0]->vnet;
    int unplaced = 0;
    for (const Vnode_hv* vn : nodes)
        if (vn && Unplaced(*vn)) ++unplaced;
    // When only unplaced nodes may move and there are none, just the bounds are refreshed.
    if (!(onlyUnplaced && unplaced == 0)) {
        // The search needs more than 25 nodes, and either all of them unplaced or permission to
        // move the placed ones; a partly placed set goes on the ellipse instead.
        if (n > 25 && (unplaced == n || !onlyUnplaced) && !noGridSearch) {
            LayoutAsRectArray(nodes, onlyUnplaced, 4000, timeLimit, true);
            return;
        }
        const rect_hv drawing = vnet.bounds;
        rect_hv r(std::max(area.left, drawing.left), std::max(area.top, drawing.top),
                  std::min(area.right, drawing.right), std::min(area.bottom, drawing.bottom));
        // The radius grows with the square root of the count: 25 nodes give 400.
        const int R = (int)(std::sqrt((float)n) * 80.0);
        int Rx = R, Ry = R;
        if (fitInArea) {
            Rx = std::min(R, (r.right - r.left) / 2 - 20);
            Ry = std::min(R, (r.bottom - r.top) / 2 - 7);
        }
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // Targets are collected first because the shift that keeps them inside the drawing is
        // known only after all have been computed.
        std::vector<coord_hv> at((size_t)n);
        // Every node ends inside the drawing: where the circle would pass
        // its left or upper edge, all it places move right or down by as
        // much, and the drawing grows to hold them (as far as the largest
        // drawing allows; past it a node stays at the edge).
        long long minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (int i = 0; i < n; ++i) {
            const Vnode_hv* vn = nodes[i];
            if (!vn) continue;
            // The negative angle runs clockwise on screen: of four nodes, the first goes right,
            // then below, left and above.
            const double t = -2 * std::numbers::pi * i / n;
            const coord_hv old = vn->centre;
            coord_hv p = old;
            // Each coordinate is decided separately, so a node missing only one keeps the other.
            if (old.x == -1 || !onlyUnplaced) p.x = cx + Rounded(std::cos(t) * Rx);
            if (old.y == -1 || !onlyUnplaced) p.y = cy - Rounded(std::sin(t) * Ry);
            at[(size_t)i] = p;
            if (p == old) continue;
            const coord_hv h((std::max(vn->size.x, 0) + 1) / 2, (std::max(vn->size.y, 0) + 1) / 2);
            if (p.x != old.x) {
                minX = std::min(minX, (long long)p.x - h.x);
                maxX = std::max(maxX, (long long)p.x + h.x);
            }
            if (p.y != old.y) {
                minY = std::min(minY, (long long)p.y - h.y);
                maxY = std::max(maxY, (long long)p.y + h.y);
            }
        }
        const coord_hv shift((int)std::min(-minX, (long long)MaxDrawCoord_hv),
                             (int)std::min(-minY, (long long)MaxDrawCoord_hv));
        // A grid step of room, since the centres snap to the grid.
        const coord_hv slack((int)std::ceil(vnet.gridH), (int)std::ceil(vnet.gridV));
        vnet.enlargeDrawingSize(coord_hv((int)std::min(maxX + shift.x + slack.x, (long long)MaxDrawCoord_hv),
                                         (int)std::min(maxY + shift.y + slack.y, (long long)MaxDrawCoord_hv)));
        // Read after the enlargement, since the clamping below needs the final size.
        const coord_hv room = vnet.drawSize();
        for (int i = 0; i < n; ++i) {
            Vnode_hv* vn = nodes[i];
            if (!vn) continue;
            const coord_hv old = vn->centre;
            coord_hv p = at[(size_t)i];
            if (p == old) continue;
            if (p.x != old.x) p.x += shift.x;
            if (p.y != old.y) p.y += shift.y;
            p = vnet.getClosestGridPoint(p);
            const coord_hv h((std::max(vn->size.x, 0) + 1) / 2, (std::max(vn->size.y, 0) + 1) / 2);
            // A node larger than the drawing gets the middle as its lower limit. The max in the
            // upper limits keeps them from falling below lo, which std::clamp requires.
            const coord_hv lo(std::min(h.x, room.x / 2), std::min(h.y, room.y / 2));
            if (p.x != old.x) p.x = std::clamp(p.x, lo.x, std::max(room.x - h.x, lo.x));
            if (p.y != old.y) p.y = std::clamp(p.y, lo.y, std::max(room.y - h.y, lo.y));
            vn->centre = p;
        }
    }
    for (Vnode_hv* vn : nodes)
        if (vn && !Unplaced(*vn)) vn->updateBounds_();
}

void LayoutUnplacedOnGrid(const VnodeList_hv& nodes) {
    if (nodes.num() == 0 || !nodes[0] || !nodes[0]->vnet) return;
    Vnet_hv& vnet = *nodes[0]->vnet;
    std::vector<Vnode_hv*> todo;
    coord_hv largest(16, 16);
    // Stays -1 when no node has a place, and the grid then starts at the top.
    int placedBottom = -1;
    for (Vnode_hv* vn : nodes) {
        if (!vn) continue;
        if (vn->size.x < 0 || vn->size.y < 0) vn->calcSize();
        const coord_hv s(std::max(vn->size.x, 1), std::max(vn->size.y, 1));
        if (Unplaced(*vn)) {
            todo.push_back(vn);
            largest = coord_hv(std::max(largest.x, s.x), std::max(largest.y, s.y));
        } else {
            placedBottom = std::max(placedBottom, vn->centre.y + (s.y + 1) / 2);
        }
    }
    if (todo.empty()) return;
    // Cells as large as the largest node with a margin, below the nodes that
    // have a place, in rows about half again as wide as the grid is tall;
    // smaller cells only when the largest drawing could not hold them.
    const int k = (int)todo.size();
    const int left = 10;
    int top = placedBottom >= 0 ? placedBottom + 30 : 10;
    // Placed nodes reaching past the middle of the largest drawing would leave too little height,
    // so the grid starts at the top again.
    if (top > MaxDrawCoord_hv / 2) top = 10;
    const int width = MaxDrawCoord_hv - left - 1, height = MaxDrawCoord_hv - top - 1;
    coord_hv cell(std::min(largest.x + 30, width), std::min(largest.y + 30, height));
    // For 12 nodes in cells of 100 by 60, the root of 1.5 * 12 * 60 / 100 is 3.3, giving 4 columns
    // and 3 rows.
    int cols = std::clamp((int)std::ceil(std::sqrt(1.5 * k * cell.y / cell.x)), 1, k);
    cols = std::min(cols, std::max(width / cell.x, 1));
    int rows = (k + cols - 1) / cols;
    // Rows that do not fit get lower cells. If even cells of height 1 are too many, the row count
    // is fixed at the height and the nodes spread over more, narrower columns.
    if ((long long)rows * cell.y > height) {
        cell.y = std::max(height / rows, 1);
        if ((long long)rows * cell.y > height) {
            rows = height;
            cols = (k + rows - 1) / rows;
            cell.x = std::max(width / cols, 1);
        }
    }
    vnet.enlargeDrawingSize(coord_hv(std::min(left + cols * cell.x, (int)MaxDrawCoord_hv),
                                     std::min(top + rows * cell.y, (int)MaxDrawCoord_hv)));
    // Snapping is allowed only in cells over two grid steps wide and high, so that neighbours
    // cannot land on the same grid point.
    const bool snap = cell.x > 2 * vnet.gridH && cell.y > 2 * vnet.gridV;
    for (int i = 0; i < k; ++i) {
        const coord_hv p(left + (i % cols) * cell.x + cell.x / 2, top + (i / cols) * cell.y + cell.y / 2);
        todo[(size_t)i]->centre = snap ? vnet.getClosestGridPoint(p) : p;
        todo[(size_t)i]->updateBounds_();
    }
}

// Styles 0, 1 and 3 answer at once, and 0 returns the mark of an unplaced node. The rest share a
// strip 80 wide per node, which is fitted into the drawing before it is divided.
coord_hv LayoutNewNode(const Vnet_hv& vnet, int style, coord_hv p, int i, int n) {
    switch (style) {
        case 0: return coord_hv(-1, -1);
        case 1: return p;
        case 3: return coord_hv(0, 0);
        case 4: case 5: case 6: break;
        default: FailAssert_hv("0", __FILE__, __LINE__);
    }
    if (style == 5) p.y -= 60;
    if (style == 6) p.y += 60;
    rect_hv r;
    r.setFromCenterSize(p, coord_hv(80 * n, 20));
    r.moveAndSizeToFit(vnet.bounds);
    // Takes the middle of the i-th of n equal slots: in a strip 240 wide, three nodes stand 40,
    // 120 and 200 from its left edge.
    const long long x = r.left + ((long long)(r.right - r.left) * (2LL * i + 1)) / (2LL * std::max(n, 1));
    return vnet.getClosestGridPoint(coord_hv((int)x, (r.top + r.bottom) / 2));
}

// The sign of the difference gives the order: centres at 40 and 100 yield -60, so the first node
// sorts ahead.
int bycenterx(Vnode_hv** a, Vnode_hv** b) { return (*a)->centre.x - (*b)->centre.x; }
int bycentery(Vnode_hv** a, Vnode_hv** b) { return (*a)->centre.y - (*b)->centre.y; }
