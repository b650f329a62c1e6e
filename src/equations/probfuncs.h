// The distributions of the equation language as function bodies: each
// density or probability routine is named after its distribution with the
// ending _fcn, each cumulative one with the prefix Cum as well.  They take
// the argument values (the count first for variable arity) and write the
// result; they never throw.
#pragma once

#define JOVIRA_DIST_BODIES(name)                  \
    void name##_fcn(const double* a, double& r); \
    void Cum##name##_fcn(const double* a, double& r);
JOVIRA_DIST_BODIES(UniformDist)
JOVIRA_DIST_BODIES(TriangularDist)
JOVIRA_DIST_BODIES(Triangular3Dist)
JOVIRA_DIST_BODIES(TriangularEnd3Dist)
JOVIRA_DIST_BODIES(NormalDist)
JOVIRA_DIST_BODIES(LognormalDist)
JOVIRA_DIST_BODIES(GammaDist)
JOVIRA_DIST_BODIES(WeibullDist)
JOVIRA_DIST_BODIES(BetaDist)
JOVIRA_DIST_BODIES(Beta4Dist)
JOVIRA_DIST_BODIES(BetaPertDist)
JOVIRA_DIST_BODIES(ExponentialDist)
JOVIRA_DIST_BODIES(LaplaceDist)
JOVIRA_DIST_BODIES(LogisticDist)
JOVIRA_DIST_BODIES(ExtremeValueDist)
JOVIRA_DIST_BODIES(ParetoDist)
JOVIRA_DIST_BODIES(LevyDist)
JOVIRA_DIST_BODIES(CauchyDist)
JOVIRA_DIST_BODIES(ChiSquareDist)
JOVIRA_DIST_BODIES(StudentTDist)
JOVIRA_DIST_BODIES(FDist)
JOVIRA_DIST_BODIES(SingleDist)
JOVIRA_DIST_BODIES(BernoulliDist)
JOVIRA_DIST_BODIES(DiscUniformDist)
JOVIRA_DIST_BODIES(BinomialDist)
JOVIRA_DIST_BODIES(PoissonDist)
JOVIRA_DIST_BODIES(NegBinomialDist)
JOVIRA_DIST_BODIES(GeometricDist)
JOVIRA_DIST_BODIES(LogarithmicDist)
#undef JOVIRA_DIST_BODIES
void HypergeometricDist_fcn(const double* a, double& r);
void CumHypergeometricDist_fcn(const double* a, double& r);

// The families of variable arity.
void MultinomialDist_fcn(int n, const double* a, double& r);
void NoisyOrMultiDist_fcn(int n, const double* a, double& r);
void NoisyOrDist_fcn(int n, const double* a, double& r);
void NoisyAndDist_fcn(int n, const double* a, double& r);
void NoisyMaxTableDist_fcn(int n, const double* a, double& r);
void NoisySumTableDist_fcn(int n, const double* a, double& r);
