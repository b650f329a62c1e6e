// Two more layouts: columns by depth with a random search for an order that
// keeps links short and off other nodes, and the arc of a tree-augmented
// naive Bayes net around its root.
#include <climits>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/dagorder.h"
#include "model/netqueries.h"
#include "visual/vnlayout.h"
#include "visual/vnundo.h"

// Arranges nodes in columns by depth and reorders them within the columns, and separately sets a
// net out on an arc around its first node. LayoutLayered works out depths, fills a LayeredDesign
// column by column, pads the columns to one height, then tries random swaps and undoes those that
// raise cost. The fields cols and at describe one arrangement from two sides, so a change must
// update both; swap does so for whichever of its two places holds a node. Places become centres
// only once the search is over, and links are redone last. LayoutAsTAN computes its centres
// directly, without a search.
void LayeredDesign::swap(int c, int a, int b) {
    std::vector<Bnode_bn*>& col = cols[(size_t)c];
    std::swap(col[(size_t)a], col[(size_t)b]);
    if (col[(size_t)a]) at[col[(size_t)a]].second = a;
    if (col[(size_t)b]) at[col[(size_t)b]].second = b;
}

// Both the column list and the column itself grow on demand, and the gaps this opens are filled
// with null, which counts as an empty place.
void LayeredDesign::place(Bnode_bn* node, int c, int p) {
    if ((int)cols.size() <= c) cols.resize((size_t)c + 1);
    if ((int)cols[(size_t)c].size() <= p) cols[(size_t)c].resize((size_t)p + 1, nullptr);
    cols[(size_t)c][(size_t)p] = node;
    at[node] = {c, p};
}

// A column or position outside the arrangement counts as free, so callers may probe columns of
// uneven length.
bool LayeredDesign::occupied(int c, int p) const {
    return c >= 0 && c < (int)cols.size() && p >= 0 && p < (int)cols[(size_t)c].size() && cols[(size_t)c][(size_t)p];
}

// Walks each link once, from the child's side, and skips parents that were not laid out. A parent
// at (0, 1) with a child at (3, 4) adds 3 for length, then probes (1, 2) and (2, 3) on the line
// between them. The division truncates, so a line passing between two places is tested at the one
// nearer the parent. Links between neighbouring columns have no column to probe.
long long LayeredDesign::cost() const {
    long long total = 0;
    for (const auto& [node, where] : at) {
        for (const Bnode_bn* p : node->preds) {
            const auto it = p ? at.find(p) : at.end();
            if (it == at.end()) continue;
            const auto [pc, pp] = it->second;
            const auto [nc, np] = where;
            total += std::abs(pp - np);
            const int k = nc - pc;
            for (int j = 1; j < k; ++j)
                if (occupied(pc + j, pp + (j * (np - pp)) / k)) total += pp == np ? 20 : 10;
        }
    }
    return total;
}

void LayoutLayered(const VnodeList_hv& nodes, bool onlyUnplaced) {
    if (nodes.num() == 0 || !nodes[0] || !nodes[0]->vnet || LayoutHalting()) return;
    Vnet_hv& vnet = *nodes[0]->vnet;
    LayoutGenerator rng(vnet);
    // Neither the net nor the environment has a generator, so no search is possible and the nodes
    // stay as they are.
    if (!rng.gen) return;
    const coord_hv avg = FindAverageSize(nodes);
    coord_hv cell(RoundToInt_hv(2.0 * avg.x) + 20, RoundToInt_hv(2.0 * avg.y) + 20);
    BndList_bn all, real;
    nodes.toRealNoDocn(all);
    for (Bnode_bn* n : all)
        if (n && !IsSolitary(*n)) real.add(n);
    if (real.num() == 0) return;
    rect_hv extent;
    // Only nodes with links count here; solitary ones were left out above and keep their centres.
    FindExtentOfCenters(Vnodes_hv(real, nullptr), extent);
    coord_hv origin(extent.left, extent.top);
    // No spread in one direction means there is no usable earlier layout to anchor to, so the
    // columns start half a cell from the drawing's corner.
    if (extent.right - extent.left == 0 || extent.bottom - extent.top == 0) origin = coord_hv(cell.x / 2, cell.y / 2);

    // Depths, parents first: one more than the deepest laid-out parent that
    // is not disconnected.
    BndList_bn sorted;
    SortDagOrder(sorted, real);
    std::unordered_map<const Bnode_bn*, int> depth;
    // The value -1 marks a depth not yet known; the loop below ignores such parents.
    for (Bnode_bn* n : real) depth[n] = -1;
    int deepest = 0;
    // Parents-first order makes each parent's depth final before its children read it. With links
    // A to B, A to C and B to C, the depths are 0, 1 and 2, because C takes its deepest parent.
    for (Bnode_bn* n : sorted) {
        int d = 0;
        for (const Bnode_bn* p : n->preds) {
            const auto it = p ? depth.find(p) : depth.end();
            if (it == depth.end() || p->kind == DISCONNECTED_NODE || it->second < 0) continue;
            d = std::max(d, it->second + 1);
        }
        depth[n] = d;
        deepest = std::max(deepest, d);
    }
    const int C = deepest + 1;
    std::vector<int> perDepth((size_t)C, 0);
    for (const auto& [n, d] : depth) ++perDepth[(size_t)d];
    // S is the size of the fullest depth, and so the number of places each column gets.
    int S = 0;
    for (int c : perDepth) S = std::max(S, c);

    coord_hv corner(origin.x + cell.x * C, origin.y + cell.y * (S + 1));
    // Cells shrink when the columns would pass the limit. With origin 0, 200 columns and cells 140
    // wide, 28000 exceeds 16243, so the width becomes 16243 / 200 = 81.
    if (corner.x > 16383 - cell.x) {
        corner.x = 16383 - cell.x;
        cell.x = std::max((corner.x - origin.x) / C, 1);
    }
    if (corner.y > 16383 - cell.y) {
        corner.y = 16383 - cell.y;
        cell.y = std::max((corner.y - origin.y) / (S + 1), 1);
    }
    vnet.enlargeDrawingSize(coord_hv(corner.x + cell.x, corner.y + cell.y));
    if ((long long)C * (S + 1) < real.num()) FailAssert_hv("numposns >= nds.num()", __FILE__, __LINE__);

    // Columns: depth 0 in parents-first order, then the children of each
    // column that lie one deeper, in child order.
    LayeredDesign L;
    std::vector<Bnode_bn*> col;
    for (Bnode_bn* n : sorted)
        if (depth[n] == 0) col.push_back(n);
    // Each round fills one column and collects the next. A child two or more deeper is left for a
    // later column, and the check on L.at keeps a child with several parents in this column from
    // being added twice.
    for (int d = 0; !col.empty(); ++d) {
        L.cols.push_back(col);
        for (int i = 0; i < (int)col.size(); ++i) L.at[col[(size_t)i]] = {d, i};
        std::vector<Bnode_bn*> next;
        for (Bnode_bn* n : L.cols.back())
            for (Bnode_bn* child : n->succs) {
                const auto it = child ? depth.find(child) : depth.end();
                if (it != depth.end() && it->second == d + 1 && !L.at.count(child)) {
                    L.at[child] = {d + 1, (int)next.size()};
                    next.push_back(child);
                }
            }
        col.swap(next);
    }
    // Equal heights let the search index each column with the same range, and the null places give
    // nodes room to move into.
    for (auto& c : L.cols) c.resize((size_t)S, nullptr);
    const int built = (int)L.cols.size();

    // With a single place per column there is nothing to exchange, and the draw of a second,
    // different position below would not end.
    if (S > 1) {
        long long best = INT_MAX;
        long long lastImproved = 1;
        struct Swap {
            int c, a, b;
        };
        std::vector<Swap> swaps;
        for (long long iter = 1; iter <= 100000000LL; ++iter) {
            // Ends once the search has run about two and a half times as long as it took to reach
            // the last improvement: if that came at iteration 1000, it stops at 2500. The first
            // 1000 iterations run regardless.
            if (iter > 1000 && (2 * iter) / lastImproved > 4) break;
            if (LayoutHalting()) break;
            // One to four exchanges are judged together, which lets the search leave orders that
            // no single exchange improves.
            const int k = rng.draw(4) + 1;
            swaps.clear();
            for (int s = 0; s < k; ++s) {
                const int c = rng.draw(built);
                const int a = rng.draw(S);
                int b;
                do b = rng.draw(S);
                while (b == a);
                L.swap(c, a, b);
                swaps.push_back({c, a, b});
            }
            const long long cost = L.cost();
            // Undone in reverse order, since the exchanges may share places. Equal cost falls
            // through both branches and is kept, so the search can drift between equally good
            // orders.
            if (cost > best) {
                for (auto it = swaps.rbegin(); it != swaps.rend(); ++it) L.swap(it->c, it->a, it->b);
            } else if (cost < best) {
                RawPrintf_hv("Cost = %5d,   Iters = %5d,   Numswaps = %2d\n", (int)cost, (int)iter, k);
                lastImproved = iter;
                best = cost;
            }
        }
    }

    for (const auto& [node, where] : L.at) {
        Vnode_hv* vn = GetVnode(node, &vnet);
        if (!vn) continue;
        if (!onlyUnplaced || vn->centre.x == -1 || vn->centre.y == -1)
            vn->centre = vnet.getClosestGridPoint(
                coord_hv(origin.x + cell.x * where.first, origin.y + cell.y * where.second));
        vn->updateBounds_();
    }
    // Links wait for this second pass because their paths depend on nodes that the first pass may
    // not have moved yet.
    for (Vnode_hv* vn : nodes) {
        if (!vn) continue;
        vn->straightenLinks(false);
        vn->recalcLinksAfterNodesMoved();
    }
}

void LayoutAsTAN(const BndList_bn& nds_unsorted) {
    if (nds_unsorted.num() < 1) FailAssert_hv("nds_unsorted.num() >= 1", __FILE__, __LINE__);
    BndList_bn sorted;
    SortDagOrder(sorted, nds_unsorted);
    VnodeList_hv vns;
    // Nodes without a visual node are dropped, so vns[0] is the first node in parents-first order
    // that can be shown; it becomes the centre of the arc.
    for (Bnode_bn* n : sorted)
        if (Vnode_hv* vn = n ? GetVnode(n, nullptr) : nullptr) vns.add(vn);
    const int m = vns.num();
    if (m == 0) return;
    // The places the nodes leave (and the drawing's size) are kept for undo,
    // inside the operation that asked for the layout when one is running.
    if (Vnet_hv* owner = vns[0]->vnet) {
        std::vector<Vnode_hv*> moved;
        for (Vnode_hv* v : vns)
            if (v->vnet == owner) moved.push_back(v);
        if (owner->bnet) RecordDrawingSizes(owner->bnet, 6000);
        NewVnUndoRec<undo_vnodesMove>(6000, owner, moved);
    }
    const int k = m - 1;
    const coord_hv avg = FindAverageSize(vns);
    const int w = avg.x, h = avg.y, s = std::max(w, h);
    // D is the spacing, growing with the larger average side: a side of 20 gives 82, a side of 80
    // gives 170.
    const int D = s <= 30 ? 82 : s <= 39 ? (int)(2.4 * s + 10) : s <= 59 ? (int)(2.2 * s + 10) : (int)(2.0 * s + 10);
    constexpr double pi = std::numbers::pi;
    // a0 is the starting angle, f the fraction of a circle used and L the arc length between
    // neighbours. Up to 12 nodes stay below the centre node; more wrap around its sides, and
    // beyond 20 they fill the circle evenly with a gap at the top.
    double a0, f = 0, L;
    if (k <= 1) a0 = 3 * pi / 2, L = D + 50;
    else if (k <= 5) a0 = 1.15 * pi, f = 0.35, L = D + 50;
    else if (k <= 12) a0 = pi, f = 0.5, L = D + 10;
    else if (k <= 20) a0 = 3 * pi / 4, f = 0.75, L = D - 20;
    else a0 = pi / 2 + pi / k, f = 1 - 1.0 / k, L = D - 40;
    // For one node the value only avoids a division by zero. For 5 nodes it is 2 pi * 0.35 / 4, so
    // they run from 1.15 pi to 1.85 pi, symmetric about straight down.
    const double step = k <= 1 ? pi : 2 * pi * f / (k - 1);
    const double R = L / step;
    int cx = w / 2 + 30, cy = h / 2 + 30;
    // When the arc starts above the centre node, its first node is the highest, so the centre
    // moves down by that height. The next line makes room on the left in the same way, by the full
    // radius if the arc passes the leftmost point.
    if (R * std::sin(a0) >= 0) cy += (int)(R * std::sin(a0));
    cx += a0 >= pi ? (int)(-R * std::cos(a0)) : (int)R;
    vns[0]->moveTo(coord_hv(cx, cy));
    for (int i = 0; i < k; ++i) {
        const double t = a0 + i * step;
        // The sine is negated because y grows downward in the drawing.
        const double x = R * std::cos(t), y = -R * std::sin(t);
        if (!(INT_MIN <= x && x <= INT_MAX)) FailAssert_hv("INT_MIN <= x && x <= INT_MAX", __FILE__, __LINE__);
        if (!(INT_MIN <= y && y <= INT_MAX)) FailAssert_hv("INT_MIN <= y && y <= INT_MAX", __FILE__, __LINE__);
        vns[i + 1]->moveTo(coord_hv(cx + LayoutRounded(x), cy + LayoutRounded(y)));
    }
}
