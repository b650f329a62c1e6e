// The simplex maximiser (see maximiser.h).
#include "equations/maximiser.h"

#include <cmath>
#include <vector>

#include "core/errors.h"
#include "equations/nodecompile.h"
#include "equations/nodeeval.h"
#include "foundation/numparse.h"
#include "foundation/random.h"

namespace {

// The largest dimension count whose working arrays need no heap; a search in 21 dimensions
// allocates.
constexpr int ON_STACK = 20;

// Sums each coordinate over all ndim + 1 points, the worst included. Trial moves derive the
// centroid of the other points from these sums instead of adding the points up again.
void GetPsum(double** p, int ndim, double* psum) {
    for (int j = 0; j < ndim; ++j) {
        double sum = 0;
        for (int i = 0; i <= ndim; ++i) sum += p[i][j];
        psum[j] = sum;
    }
}

// A null bound leaves its side open, and a point exactly on a bound counts as inside.
bool InBounds(const double* x, const double* lo, const double* hi, int ndim) {
    for (int j = 0; j < ndim; ++j) {
        if (lo && x[j] < lo[j]) return false;
        if (hi && x[j] > hi[j]) return false;
    }
    return true;
}

// Working arrays on the stack up to ON_STACK dimensions.
class Scratch {
public:
    // Above ON_STACK, one heap block holds both arrays, ptry starting ndim entries in. The
    // pointers refer to the object's own storage, so a copied Scratch would still point into the
    // one it was copied from.
    explicit Scratch(int ndim) {
        if (ndim > ON_STACK) {
            heap_.assign((size_t)ndim * 2, 0.0);
            psum = heap_.data();
            ptry = psum + ndim;
        }
    }
    double* psum = local_;
    double* ptry = local_ + ON_STACK;

private:
    double local_[2 * ON_STACK] = {};
    std::vector<double> heap_;
};

}  // namespace

void AllocAmoeba_hv(double**& p, double*& y, int ndim) {
    p = new double*[(size_t)ndim + 1];
    for (int i = 0; i <= ndim; ++i) p[i] = new double[(size_t)(ndim > 0 ? ndim : 1)]();
    y = new double[(size_t)ndim + 1]();
}

// Needs the same ndim as the allocation, since the row count is not stored. Rows may have been
// swapped in between, because each is freed through its own pointer.
void FreeAmoeba_hv(double**& p, double*& y, int ndim) {
    if (p)
        for (int i = 0; i <= ndim; ++i) delete[] p[i];
    delete[] p;
    delete[] y;
    p = nullptr;
    y = nullptr;
}

bool PrepareAmoeba_hv(const double* lo, const double* hi, int ndim, AmoebaFunc_hv funk, int& nfunc, double** p,
                      double* y, void* data) {
    for (int j = 0; j < ndim; ++j) p[0][j] = lo[j];
    for (int i = 1; i <= ndim; ++i) {
        ASSERT_hv(lo[i - 1] <= hi[i - 1] && "bndslo[i-1] <= bndshi[i-1]");
        for (int j = 0; j < ndim; ++j) p[i][j] = lo[j];
        // With lo (0, 0) and hi (1, 2) the points are (0, 0), (1, 0) and (0, 2).
        p[i][i - 1] = hi[i - 1];
    }
    bool allZero = true;
    for (int i = 0; i <= ndim; ++i) {
        y[i] = funk(p[i], data);
        if (y[i] != 0) allZero = false;
    }
    nfunc += ndim;
    return allZero;
}

void Prepare1Amoeba_hv(const double* start, const double* lo, const double* hi, int ndim, AmoebaFunc_hv funk,
                       int& nfunc, double** p, double* y, void* data) {
    // `start` may be one of the points: read it into a copy first.
    double local[ON_STACK];
    std::vector<double> heap;
    double* s = local;
    if (ndim > ON_STACK) {
        heap.assign((size_t)ndim, 0.0);
        s = heap.data();
    }
    for (int j = 0; j < ndim; ++j) s[j] = start[j];
    for (int i = 0; i <= ndim; ++i)
        if (p[i] != start)
            for (int j = 0; j < ndim; ++j) p[i][j] = s[j];
    for (int i = 1; i <= ndim; ++i) {
        const int j = i - 1;
        const double step = (hi[j] - lo[j]) / 3;
        // With a box of 0 to 9 the step is 3: a start of 5 moves to 8, while 7 would reach 10 and
        // so moves to 4. When `start` is one of the rows past the first, that row is moved too,
        // but p[0] still holds the unmoved start.
        p[i][j] = s[j] + step <= hi[j] ? s[j] + step : s[j] - step;
    }
    for (int i = 0; i <= ndim; ++i) y[i] = funk(p[i], data);
    nfunc += ndim;
}

int Prepare2Amoeba_hv(const double* lo, const double* hi, int ndim, AmoebaFunc_hv funk, int ntries, int& nfunc,
                      double** p, double* y, void* data, RandGen_hv& gen) {
    // A true result means that all corners are 0, a flat simplex with no direction to climb, so
    // only then are random points tried.
    if (!PrepareAmoeba_hv(lo, hi, ndim, funk, nfunc, p, y, data)) return 0;
    for (int t = 0; t < ntries; ++t) {
        for (int j = 0; j < ndim; ++j) p[0][j] = NewRandomFloat_hv(lo[j], hi[j], gen);
        if (funk(p[0], data) > 0) {
            Prepare1Amoeba_hv(p[0], lo, hi, ndim, funk, nfunc, p, y, data);
            return 0;
        }
        ++nfunc;
    }
    // By now p[0] may be a random point while y still holds the corner values, so the simplex must
    // not be searched.
    return -3;
}

double amotry(double** p, double* y, double* psum, int ndim, AmoebaFunc_hv funk, const double* lo, const double* hi,
              int ihi, int& nfunc, double* ptry, double fac, void* data) {
    const double fac1 = (1 - fac) / ndim;
    const double fac2 = fac1 - fac;
    // Since psum includes point ihi, fac2 takes its share out again. In two dimensions with fac
    // -1, fac1 is 1 and fac2 is 2: coordinates 0, 3 and 6 with the worst at 0 give 9 - 0 = 9, the
    // mirror image of 0 through the centroid 4.5.
    for (int j = 0; j < ndim; ++j) ptry[j] = psum[j] * fac1 - p[ihi][j] * fac2;
    double ytry;
    if (!InBounds(ptry, lo, hi, ndim)) {
        // Minus infinity is never greater than the value held, so an outside trial is never
        // accepted.
        ytry = NegInfinityDbl_hv;
    } else {
        ytry = funk(ptry, data);
        ++nfunc;
    }
    if (ytry > y[ihi]) {
        y[ihi] = ytry;
        for (int j = 0; j < ndim; ++j) {
            // The sum must be adjusted before the old coordinate is overwritten on the next line.
            psum[j] += ptry[j] - p[ihi][j];
            p[ihi][j] = ptry[j];
        }
    }
    return ytry;
}

int MaximizeFuncAmoeba_hv(double** p, double* y, int ndim, double ftol, AmoebaFunc_hv funk, const double* lo,
                          const double* hi, int nmax, int& nfunc, void* data) {
    Scratch work(ndim);
    double* psum = work.psum;
    double* ptry = work.ptry;
    const int mpts = ndim + 1;
    GetPsum(p, ndim, psum);
    // Minus infinity marks that no earlier convergence has been recorded.
    double prevBest = NegInfinityDbl_hv;
    int result = 0;
    int ibest = 0;
    for (;;) {
        // The best (the first with the largest value), the worst and the
        // next-worst.
        ibest = 0;
        for (int i = 1; i < mpts; ++i)
            if (y[i] > y[ibest]) ibest = i;
        int iworst = 0;
        for (int i = 1; i < mpts; ++i)
            if (y[i] < y[iworst]) iworst = i;
        // Starts from an index other than the worst; starting on the worst itself, no other point
        // could displace it.
        int inext = iworst == 0 ? (mpts > 1 ? 1 : 0) : 0;
        for (int i = 0; i < mpts; ++i)
            if (i != iworst && y[i] < y[inext]) inext = i;
        const double yb = y[ibest], yw = y[iworst];
        // With an infinite worst value the relative spread below would have no meaning, so the
        // search simply goes on. A zero sum is tested first to avoid 0 / 0. Values 1.0 and 0.98
        // give 0.04 / 1.98, about 0.02, which passes for an ftol of 0.03.
        if (yw != NegInfinityDbl_hv) {
            const double s = std::fabs(yb) + std::fabs(yw);
            if (s == 0 || ftol > 2 * std::fabs(yb - yw) / s) {
                if (prevBest != NegInfinityDbl_hv) {
                    const double s2 = std::fabs(yb) + std::fabs(prevBest);
                    if (s2 == 0 || ftol > 2 * std::fabs(yb - prevBest) / s2) {
                        result = 0;
                        break;
                    }
                }
                // Converged once: start again around the best point, to make
                // sure the simplex did not just collapse.
                if (lo && hi) {
                    Prepare1Amoeba_hv(p[ibest], lo, hi, ndim, funk, nfunc, p, y, data);
                    GetPsum(p, ndim, psum);
                    prevBest = yb;
                    continue;
                }
                // A restart needs the box's widths, so without both bounds the first convergence
                // is final.
                result = 0;
                break;
            }
        }
        // Tested once a round, after convergence, so the count can pass nmax by the evaluations of
        // one round.
        if (nfunc >= nmax) {
            result = -3;
            break;
        }
        double ytry = amotry(p, y, psum, ndim, funk, lo, hi, iworst, nfunc, ptry, -1.0, data);
        // A reflection at least as good as the best is pushed on to twice its distance from the
        // centroid; one no better than the next-worst would still be the worst, so the simplex
        // contracts instead.
        if (ytry >= y[ibest]) {
            (void)amotry(p, y, psum, ndim, funk, lo, hi, iworst, nfunc, ptry, 2.0, data);
        } else if (ytry <= y[inext]) {
            // The reflection may already have replaced the worst point, so the contraction starts
            // from whichever of the two was kept.
            const double ysave = y[iworst];
            // Halfway between the worst point and the centroid of the
            // others: inside the box, since the box is convex.
            const double fac1 = (1 - 0.5) / ndim, fac2 = fac1 - 0.5;
            for (int j = 0; j < ndim; ++j) ptry[j] = psum[j] * fac1 - p[iworst][j] * fac2;
            ytry = funk(ptry, data);
            ++nfunc;
            if (ytry > y[iworst]) {
                y[iworst] = ytry;
                for (int j = 0; j < ndim; ++j) {
                    psum[j] += ptry[j] - p[iworst][j];
                    p[iworst][j] = ptry[j];
                }
            }
            // Holds exactly when the contraction was not accepted. The best point stays put, so
            // its value needs no new evaluation.
            if (ytry <= ysave) {
                // Shrink toward the best point.
                for (int i = 0; i < mpts; ++i) {
                    if (i == ibest) continue;
                    for (int j = 0; j < ndim; ++j) p[i][j] = 0.5 * (p[i][j] + p[ibest][j]);
                    ASSERT_hv(InBounds(p[i], lo, hi, ndim) && "inbounds (p[i], bndslo, bndshi, ndim)");
                    y[i] = funk(p[i], data);
                    ++nfunc;
                }
                // Nearly every point has moved, so the running sums are rebuilt.
                GetPsum(p, ndim, psum);
            }
        }
    }
    if (ibest != 0) {
        // Swaps the row pointers, not the coordinates: a pointer to a row taken before the call
        // may now belong to another index.
        double* t = p[0];
        p[0] = p[ibest];
        p[ibest] = t;
        const double y0 = y[0];
        y[0] = y[ibest];
        y[ibest] = y0;
    }
    return result;
}

double PMfunc(const double* point, void* data) {
    PMfuncData& d = *static_cast<PMfuncData*>(data);
    // With order {1, 0} the point (5, 7) becomes the arguments (7, 5). The result may lie in
    // d.scratch, which the next evaluation overwrites, so one PMfuncData must not serve two
    // evaluations at once.
    const double* args = ReorderArgs_hv(point, d.order, d.count, d.scratch);
    double value = 0;
    rept_hv* r = EvalProbEqn(value, d.eqn, args, d.context);
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
        // A point where the density can't be had counts as 0; its report
        // would only flood the thread's list over a search.
        if (!r->isGeneric()) r->clear();
        return 0;
    }
    // NaN has to become 0 as well: it compares false with everything, which would upset the
    // simplex's ranking of its points.
    if (value == (double)UndefFloat_hv || value == (double)ImpossFloat_hv || std::isnan(value)) return 0;
    return value;
}
