// The gamma and beta functions and the regularised incomplete beta and gamma
// functions that the equation language's distributions rest on.  The
// factorials and the normal functions, which the base needs too, are in
// foundation/mathfns.h.
#pragma once
#include <cmath>

#include "foundation/mathfns.h"

// ln Gamma(x), as the math library gives it (+infinity at 0).
double LogGamma_hv(double x);
// ln B(a, b) = lnG(a) + lnG(b) - lnG(a + b), and B(a, b).
double LogBetaFunc(double a, double b);
double BetaFunc_hv(double a, double b);
// A six-term Lanczos log-gamma for x > 0 (assertion "x > 0").  Kept as a
// second form; the library uses LogGamma_hv.
double LogGamma1(double x);

// The regularised incomplete beta function I_x(a, b).  The bad value when
// its continued fraction does not converge, or the result is not a number.
double BetaIncomplete_hv(double a, double b, double x);
// The continued fraction behind it (I_x(a, b) times a B(a, b) / (x^a
// (1-x)^b)); the bad value when it does not converge to the double's
// precision in 1000 + 40 sqrt(max(a, b)) steps or converges to a negative
// value.
double BetaIncCF(double a, double b, double x);

// The regularised lower and upper incomplete gamma functions P(a, x) and
// Q(a, x) = 1 - P(a, x), for a > 0 and x >= 0 (assertions "a > 0", "x >= 0";
// x may be the library's infinity).  To about 1e-13 relative up to shapes
// of 1e8, by the series or the fraction (the bad value when the one taken
// does not converge in 1000 + 40 sqrt(a) rounds); above that from the
// cube-root normal form.
double GammaInc_hv(double a, double x);
double GammaIncCompl_hv(double a, double x);

// Logarithms of the tails, for values far below the double range: ln Phi(z)
// of the standard normal; ln P(a, x), or ln Q(a, x) when `upper`; ln I_x(a,
// b), given 1 - x as well (a caller that has it exactly keeps its digits).
// Minus infinity for a tail that is 0; the bad value where the plain
// function gives it.  A tail that is not 0 but whose logarithm itself lies
// beyond the double range is LnBeyond_hv.
double LnPhi_hv(double z);
double LnGammaInc_hv(double a, double x, bool upper);
double LnBetaInc_hv(double a, double b, double x, double oneMinusX);
// The logarithm given for a chance that is above 0 but so small that its
// logarithm is below the double range (a tail a thousand scales out of an
// extreme-value distribution): the most negative double, which orders it
// below every other chance that is not 0, and above 0.
inline constexpr double LnBeyond_hv = -1.7976931348623157e308;

// Whole-number tests of the equation language's bodies.  The truncation
// test takes a value equal to its truncation to a 32-bit int (one outside the
// int range is not whole, and is never converted); the floor test one equal
// to its floor.
inline bool IsWholeTrunc_hv(double v) { return v >= -2147483648.0 && v <= 2147483647.0 && v == (double)(int)v; }
inline bool IsWholeFloor_hv(double v) { return v == std::floor(v); }
// ln n! for a whole n >= 0 of any size (the table up to 150, lgamma above).
double LogFactorialWhole_hv(double n);
