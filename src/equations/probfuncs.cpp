// The distributions as equation-function bodies, and their registration in
// the root equation context.
#include "equations/probfuncs.h"

#include "equations/distributions.h"

// Each body passes its arguments in order to the plain function.
#define JOVIRA_DIST2(name)                                                              \
    void name##_fcn(const double* a, double& r) { r = name(a[0], a[1]); }               \
    void Cum##name##_fcn(const double* a, double& r) { r = Cum##name(a[0], a[1]); }
#define JOVIRA_DIST3(name)                                                                    \
    void name##_fcn(const double* a, double& r) { r = name(a[0], a[1], a[2]); }               \
    void Cum##name##_fcn(const double* a, double& r) { r = Cum##name(a[0], a[1], a[2]); }
#define JOVIRA_DIST4(name)                                                                          \
    void name##_fcn(const double* a, double& r) { r = name(a[0], a[1], a[2], a[3]); }               \
    void Cum##name##_fcn(const double* a, double& r) { r = Cum##name(a[0], a[1], a[2], a[3]); }
#define JOVIRA_DIST_VAR(name) \
    void name##_fcn(int n, const double* a, double& r) { r = name(n, a); }

JOVIRA_DIST3(UniformDist)
JOVIRA_DIST3(TriangularDist)
JOVIRA_DIST4(Triangular3Dist)
JOVIRA_DIST4(TriangularEnd3Dist)
JOVIRA_DIST3(NormalDist)
JOVIRA_DIST3(LognormalDist)
JOVIRA_DIST3(GammaDist)
JOVIRA_DIST3(WeibullDist)
JOVIRA_DIST3(BetaDist)
void Beta4Dist_fcn(const double* a, double& r) { r = Beta4Dist(a[0], a[1], a[2], a[3], a[4]); }
void CumBeta4Dist_fcn(const double* a, double& r) { r = CumBeta4Dist(a[0], a[1], a[2], a[3], a[4]); }
JOVIRA_DIST4(BetaPertDist)
JOVIRA_DIST2(ExponentialDist)
JOVIRA_DIST3(LaplaceDist)
JOVIRA_DIST3(LogisticDist)
JOVIRA_DIST3(ExtremeValueDist)
JOVIRA_DIST3(ParetoDist)
JOVIRA_DIST3(LevyDist)
JOVIRA_DIST3(CauchyDist)
JOVIRA_DIST2(ChiSquareDist)
JOVIRA_DIST2(StudentTDist)
JOVIRA_DIST3(FDist)
JOVIRA_DIST2(SingleDist)
JOVIRA_DIST2(BernoulliDist)
JOVIRA_DIST3(DiscUniformDist)
JOVIRA_DIST3(BinomialDist)
JOVIRA_DIST2(PoissonDist)
void HypergeometricDist_fcn(const double* a, double& r) { r = HypergeometricDist(a[0], a[1], a[2], a[3]); }
JOVIRA_DIST3(NegBinomialDist)
JOVIRA_DIST2(GeometricDist)
JOVIRA_DIST2(LogarithmicDist)
JOVIRA_DIST_VAR(MultinomialDist)
JOVIRA_DIST_VAR(NoisyOrMultiDist)
JOVIRA_DIST_VAR(NoisyOrDist)
JOVIRA_DIST_VAR(NoisyAndDist)
JOVIRA_DIST_VAR(NoisyMaxTableDist)
JOVIRA_DIST_VAR(NoisySumTableDist)
