// How strongly a conditional table depends on one of its nodes, read in
// place from the float array of a table over a node list (parents first,
// the child last).  Divergences between the child's rows for different
// states of a parent measure the strength of a link; the spread of the
// entries along a node's dimension, judged by a caller's function, finds
// links a table does not depend on and the node it varies most with.
#pragma once

class BndList_bn;

// The divergence in bits of row p from row q (n entries each): the sum of
// p(k) log2(p(k) / q(k)), each term formed in float and the sum in double,
// terms with p(k) = 0 skipped; infinite where p(k) > 0 and q(k) = 0.
double RowDivergence(const float* p, const float* q, int n);

// The rows that differ only in the state of the node at `position` form a
// group; for every ordered pair of different rows of a group, the
// divergence (bits) of the first from the second.  With weights (one per
// row) the result is the sum of w_i × D × w_j, and pairs with a zero weight
// are skipped unless `largest` is asked for; without them, the sum divided
// by the number of rows.  An infinite divergence between rows of non-zero
// weight is the result at once.  *largest (may be null) gets the largest
// divergence met.  `unused` is not read.
double CalcLinkEffectOnCpt(const float* table, const BndList_bn& nodes, int position, const float* weights,
                           const float* unused, double* largest);
double CalcLinkEffectOnCpt1(const float* table, const BndList_bn& nodes, int position, const float* weights,
                            double* largest);
// The largest divergence over the same pairs (0 when none).
double CalcMaxLinkEffectOnCpt(const float* table, const BndList_bn& nodes, int position);
// For every line of entries along the dimension at `position` (all other
// nodes fixed), r = measure(smallest entry, largest entry).  Whether the
// smallest r is at least `low` and the largest at most `high`; the walk
// stops as soon as the answer is known.  The outputs (may be null) get the
// smallest and largest r met.
bool MaxProbsDiff(const float* table, const BndList_bn& nodes, int position, double (*measure)(double, double),
                  double low, double high, double* smallest, double* largest);
