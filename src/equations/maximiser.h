// A downhill-simplex (Nelder-Mead) search for the maximum of a function
// inside a box, with restarts and an evaluation budget: the sampler of
// probabilistic equations bounds a density over each box of parent and
// child values with it.
//
// The simplex is ndim + 1 points of ndim doubles (an array of pointers) and
// their values y.  Every routine adds the evaluations it makes to the
// caller's count.
#pragma once

#include "foundation/vect.h"

class EqnConx_hv;
struct ProbFunc_hv;
struct RandGen_hv;

// The objective: larger is better.
using AmoebaFunc_hv = double (*)(const double* point, void* data);

// Allocates the pointer array, every point and y; frees them again and sets
// both pointers to null.
void AllocAmoeba_hv(double**& p, double*& y, int ndim);
void FreeAmoeba_hv(double**& p, double*& y, int ndim);

// The corner simplex: p[0] = lo, p[i] = lo with coordinate i - 1 at hi.
// Evaluates all points (adding ndim to the count); true when every value is
// exactly 0.
bool PrepareAmoeba_hv(const double* lo, const double* hi, int ndim, AmoebaFunc_hv funk, int& nfunc, double** p,
                      double* y, void* data);
// A simplex around `start`: each p[i] a copy of it with coordinate i - 1
// moved a third of the box's width (up when that stays inside, else down).
// Evaluates all points, adding ndim to the count.
void Prepare1Amoeba_hv(const double* start, const double* lo, const double* hi, int ndim, AmoebaFunc_hv funk,
                       int& nfunc, double** p, double* y, void* data);
// The corner simplex when some corner value is not 0; else one around the
// first of up to `ntries` uniform random points with a positive value.  0
// when a simplex is ready, -3 when none could be made.
int Prepare2Amoeba_hv(const double* lo, const double* hi, int ndim, AmoebaFunc_hv funk, int ntries, int& nfunc,
                      double** p, double* y, void* data, RandGen_hv& gen);
// Runs the search on a prepared simplex, never evaluating outside [lo, hi]
// (either may be null).  0 when it converged (to within ftol, twice in a
// row around the best point), -3 when the count reached nmax.  Either way
// p[0] and y[0] hold the best point and its value.
int MaximizeFuncAmoeba_hv(double** p, double* y, int ndim, double ftol, AmoebaFunc_hv funk, const double* lo,
                          const double* hi, int nmax, int& nfunc, void* data);
// One trial move of point ihi through the centroid c of the others, to
// c + fac (p[ihi] - c); a trial outside the box is not evaluated and has the
// value NegInfinityDbl_hv.  A better trial replaces the point.  The trial's
// value.
double amotry(double** p, double* y, double* psum, int ndim, AmoebaFunc_hv funk, const double* lo, const double* hi,
              int ihi, int& nfunc, double* ptry, double fac, void* data);

// The sampler's objective: a probabilistic equation's value at a point of
// input values, moved into argument order by `order` (count entries).
struct PMfuncData {
    const EqnConx_hv* context = nullptr;
    const ProbFunc_hv* eqn = nullptr;
    const int* order = nullptr;
    int count = 0;
    vec_hv<double> scratch;
};
// A value that is not a probability (undefined, impossible) counts as 0.
double PMfunc(const double* point, void* data);
