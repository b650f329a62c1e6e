// The densities and cumulative distribution functions of the continuous
// distributions of the equation language, as plain functions of x and the
// parameters.  Each gives the bad value BadDbl_hv for invalid parameters and
// never throws.  The cumulative forms carry the prefix Cum.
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
