// The densities and cumulative distribution functions of the continuous
// distributions of the equation language, as plain functions of x and the
// parameters.  Each gives the bad value BadDbl_hv for invalid parameters and
// never throws.  The cumulative forms carry the prefix Cum; at the library's
// infinity (or beyond) they give 1, at its negative 0.
#pragma once

double UniformDist(double x, double lo, double hi);
double CumUniformDist(double x, double lo, double hi);
// A symmetric triangle of half-width w about the mode.
double TriangularDist(double x, double mode, double w);
double CumTriangularDist(double x, double mode, double w);
// A triangle from mode - left to mode + right.
double Triangular3Dist(double x, double mode, double left, double right);
double CumTriangular3Dist(double x, double mode, double left, double right);
// A triangle given by its ends lo <= mode <= hi.
double TriangularEnd3Dist(double x, double mode, double lo, double hi);
double CumTriangularEnd3Dist(double x, double mode, double lo, double hi);
double NormalDist(double x, double mean, double sd);
double CumNormalDist(double x, double mean, double sd);
double LognormalDist(double x, double mu, double sigma);
double CumLognormalDist(double x, double mu, double sigma);
double GammaDist(double x, double shape, double scale);
double CumGammaDist(double x, double shape, double scale);
double WeibullDist(double x, double shape, double scale);
double CumWeibullDist(double x, double shape, double scale);
double BetaDist(double x, double a, double b);
double CumBetaDist(double x, double a, double b);
// The beta distribution moved to [lo, hi].
double Beta4Dist(double x, double a, double b, double lo, double hi);
double CumBeta4Dist(double x, double a, double b, double lo, double hi);
double BetaPertDist(double x, double lo, double mode, double hi);
double CumBetaPertDist(double x, double lo, double mode, double hi);
double ExponentialDist(double x, double rate);
double CumExponentialDist(double x, double rate);
double LaplaceDist(double x, double loc, double scale);
double CumLaplaceDist(double x, double loc, double scale);
double LogisticDist(double x, double loc, double scale);
double CumLogisticDist(double x, double loc, double scale);
double ExtremeValueDist(double x, double loc, double scale);
double CumExtremeValueDist(double x, double loc, double scale);
double ParetoDist(double x, double shape, double scale);
double CumParetoDist(double x, double shape, double scale);
double LevyDist(double x, double loc, double scale);
double CumLevyDist(double x, double loc, double scale);
double CauchyDist(double x, double loc, double scale);
double CumCauchyDist(double x, double loc, double scale);
double ChiSquareDist(double x, double dof);
double CumChiSquareDist(double x, double dof);
double StudentTDist(double x, double dof);
double CumStudentTDist(double x, double dof);
double FDist(double x, double d1, double d2);
double CumFDist(double x, double d1, double d2);

// The discrete distributions: the probability of x and P(X <= x), the
// cumulative forms taking any x (the whole numbers up to its floor count).
// Where a value must be whole, the truncation test takes one that equals its
// truncation to a 32-bit int, and the floor test one that equals its floor.
double SingleDist(double x, double s);
double CumSingleDist(double x, double s);
double BernoulliDist(double x, double p);
double CumBernoulliDist(double x, double p);
double DiscUniformDist(double x, double lo, double hi);
double CumDiscUniformDist(double x, double lo, double hi);
double BinomialDist(double x, double n, double p);
double CumBinomialDist(double x, double n, double p);
double PoissonDist(double x, double lambda);
double CumPoissonDist(double x, double lambda);
// x marked among n drawn from total items of which k are marked.
double HypergeometricDist(double x, double n, double k, double total);
double CumHypergeometricDist(double x, double n, double k, double total);
// Failures x before the n-th success.
double NegBinomialDist(double x, double n, double p);
double CumNegBinomialDist(double x, double n, double p);
// Failures x before the first success.
double GeometricDist(double x, double p);
double CumGeometricDist(double x, double p);

// The logarithmic series distribution on 1, 2, ... (0 < p < 1).
double LogarithmicDist(double x, double p);
double CumLogarithmicDist(double x, double p);

// The families of variable arity: `args` holds `count` arguments, the
// child's value x first.  Each gives the probability that the child takes
// x; argument errors make a report with their own number and give the bad
// value.
// NoisyOrDist(x, leak, c1, p1, c2, p2, ...), a boolean child.
double NoisyOrDist(int count, const double* args);
// NoisyAndDist(x, first, c1, p1, ...): pairs whose condition is not 1 take
// part.
double NoisyAndDist(int count, const double* args);
// NoisyOrMultiDist(x, m, leak0, ..., leak(m-1), then clauses of condition,
// state, probability).
double NoisyOrMultiDist(int count, const double* args);
// NoisyMaxTableDist(x, m, then clauses of m probabilities and a condition).
double NoisyMaxTableDist(int count, const double* args);
// Never computes: such equations are converted to tables first.
double NoisySumTableDist(int count, const double* args);
// MultinomialDist(x, n, k1, p1, k2, p2, ...): whether counts k occur in n
// draws (n = -1 for any total) with category weights p.
double MultinomialDist(int count, const double* args);

// The logarithms of the tails of the distributions above, which keep their
// proportions where the plain forms reach 0 or 1 in double: ln P(X <= x),
// or ln P(X > x) when `upper` (for the discrete ones over the whole numbers
// up to the floor of x).  Each takes x and the distribution's parameters in
// the order of its call; minus infinity for a tail that is 0, the bad value
// for invalid parameters.  LnTailDist answers at the library's infinities
// and passes every other x to the distribution's own.
using LnTailFn_hv = double (*)(double x, const double* params, bool upper);
double LnTailDist(double x, bool upper, LnTailFn_hv tail, const double* params);
double LnTailNormal(double x, const double* p, bool upper);
double LnTailLognormal(double x, const double* p, bool upper);
double LnTailGamma(double x, const double* p, bool upper);
double LnTailChiSquare(double x, const double* p, bool upper);
double LnTailWeibull(double x, const double* p, bool upper);
double LnTailExponential(double x, const double* p, bool upper);
double LnTailLaplace(double x, const double* p, bool upper);
double LnTailLogistic(double x, const double* p, bool upper);
double LnTailExtremeValue(double x, const double* p, bool upper);
double LnTailPareto(double x, const double* p, bool upper);
double LnTailLevy(double x, const double* p, bool upper);
double LnTailCauchy(double x, const double* p, bool upper);
double LnTailStudentT(double x, const double* p, bool upper);
double LnTailF(double x, const double* p, bool upper);
double LnTailBeta(double x, const double* p, bool upper);
double LnTailBeta4(double x, const double* p, bool upper);
double LnTailBetaPert(double x, const double* p, bool upper);
double LnTailBinomial(double x, const double* p, bool upper);
double LnTailPoisson(double x, const double* p, bool upper);
double LnTailNegBinomial(double x, const double* p, bool upper);
double LnTailGeometric(double x, const double* p, bool upper);
double LnTailHypergeometric(double x, const double* p, bool upper);
double LnTailLogarithmic(double x, const double* p, bool upper);

// ln P(lo < X <= hi) from the parameters, for the heavy tails whose two
// tails agree to many digits far out (LnTailDist's conventions).
double LnChanceCauchy(double lo, double hi, const double* p);
double LnChancePareto(double lo, double hi, const double* p);

// The logarithms of the densities and masses, for values below the double
// range: minus infinity where the body gives 0, the bad value where it
// gives the bad value, LnBeyond_hv where the logarithm overflows.
double LnDensityNormal(double x, const double* p);
double LnDensityLognormal(double x, const double* p);
double LnDensityLevy(double x, const double* p);
double LnDensityStudentT(double x, const double* p);
double LnDensityF(double x, const double* p);
double LnDensityGamma(double x, const double* p);
double LnDensityChiSquare(double x, const double* p);
double LnDensityExponential(double x, const double* p);
double LnDensityLaplace(double x, const double* p);
double LnDensityLogistic(double x, const double* p);
double LnDensityExtremeValue(double x, const double* p);
double LnDensityWeibull(double x, const double* p);
double LnDensityCauchy(double x, const double* p);
double LnDensityPareto(double x, const double* p);
double LnDensityBeta(double x, const double* p);
double LnDensityBeta4(double x, const double* p);
double LnDensityBetaPert(double x, const double* p);
double LnDensityPoisson(double x, const double* p);
double LnDensityBinomial(double x, const double* p);
double LnDensityNegBinomial(double x, const double* p);
double LnDensityGeometric(double x, const double* p);
double LnDensityHypergeometric(double x, const double* p);
double LnDensityLogarithmic(double x, const double* p);
