// The distributions as equation-function bodies, and their registration in
// the root equation context.
#include "equations/probfuncs.h"

#include <initializer_list>

#include "equations/builtins.h"
#include "equations/distributions.h"
#include "model/exprn.h"

// Each body passes its arguments in order to the plain function.
#define JOVIRA_DIST2(name)                                                              \
    void name##_fcn(const double* a, double& r) { r = name(a[0], a[1]); }               \
    void Cum##name##_fcn(const double* a, double& r) { r = Cum##name(a[0], a[1]); }
// Neither body receives a count, so both read exactly three values, with x in a[0] and the
// parameters in a[1] and a[2]. A distribution made with this macro must therefore be registered
// with a count of 3: a smaller count would let the bodies read past the values supplied, a larger
// one would leave values ignored.
#define JOVIRA_DIST3(name)                                                                    \
    void name##_fcn(const double* a, double& r) { r = name(a[0], a[1], a[2]); }               \
    void Cum##name##_fcn(const double* a, double& r) { r = Cum##name(a[0], a[1], a[2]); }
// The same pair for x and three parameters, a[0] to a[3]; names made with it are registered with a
// count of 4.
#define JOVIRA_DIST4(name)                                                                          \
    void name##_fcn(const double* a, double& r) { r = name(a[0], a[1], a[2], a[3]); }               \
    void Cum##name##_fcn(const double* a, double& r) { r = Cum##name(a[0], a[1], a[2], a[3]); }
// The number of arguments varies from call to call, so this body gets it as n and hands it on
// before the values. No cumulative body is made, which is why the AddDist overload for variable
// arity has no parameter for one.
#define JOVIRA_DIST_VAR(name) \
    void name##_fcn(int n, const double* a, double& r) { r = name(n, a); }

// Each line expands to whole function definitions and so needs no semicolon. The generated names
// have to match the declarations in probfuncs.h and the names JOVIRA_WITH_CUM builds further down;
// a distribution registered there without its line here would fail to link.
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
// Five values are one more than the largest macro passes, so both Beta4Dist bodies are written
// out. The last index, a[4], goes with the count of 5 at registration.
void CumBeta4Dist_fcn(const double* a, double& r) { r = CumBeta4Dist(a[0], a[1], a[2], a[3], a[4]); }
// BetaPertDist takes one value fewer than Beta4Dist: x and three parameters.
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
void CumHypergeometricDist_fcn(const double* a, double& r) { r = CumHypergeometricDist(a[0], a[1], a[2], a[3]); }
JOVIRA_DIST3(NegBinomialDist)
JOVIRA_DIST2(GeometricDist)
JOVIRA_DIST2(LogarithmicDist)
JOVIRA_DIST_VAR(MultinomialDist)
JOVIRA_DIST_VAR(NoisyOrMultiDist)
JOVIRA_DIST_VAR(NoisyOrDist)
JOVIRA_DIST_VAR(NoisyAndDist)
JOVIRA_DIST_VAR(NoisyMaxTableDist)
JOVIRA_DIST_VAR(NoisySumTableDist)

// ---------------------------------------------------------------------------
// Registration

func_hv* _BernoulliDist_eqnfunc = nullptr;
// These pointers are null until InitProbFuncs_hv stores the registered functions in them, so code
// that compares a call's function with one of them has to run after it.
func_hv* MultinomialDist_eqnfunc = nullptr;
func_hv* NoisyOrMultiDist_eqnfunc = nullptr;
func_hv* NoisyOrDist_eqnfunc = nullptr;
func_hv* NoisyAndDist_eqnfunc = nullptr;
func_hv* NoisyMaxTableDist_eqnfunc = nullptr;
func_hv* NoisySumTableDist_eqnfunc = nullptr;

namespace {

// Short names for the type lists at registration. Real has none because an argument left out of a
// list is real already.
constexpr EqnTypeEN BOOL = BOOLEAN_ETYPE, INT = INTEGER_ETYPE, STATE = STATE_ETYPE;

// Fixed arity (x counted), real arguments unless `types` gives them.
func_hv* AddDist(const char* name, int count, EqnFixedBody_hv body, EqnFixedBody_hv cumulative,
                 std::initializer_list<EqnTypeEN> types = {}) {
    // The count includes x, so a distribution with two parameters passes 3.
    func_hv* f = NewBuiltinFunc_hv(name, count, REAL_ETYPE);
    f->body.fixed = body;
    f->cumulative = cumulative;
    int i = 0;
    // The list covers the leading arguments only: with a count of 3 and {INT, INT}, formals[0] and
    // formals[1] become integers and formals[2] stays real. It may hold at most `count` entries,
    // since i indexes formals directly.
    for (EqnTypeEN t : types) f->formals[i++].type = t;
    return f;
}

// Variable arity: the type of x, and none for the rest, whose types the
// parser works out from their positions.
func_hv* AddDist(const char* name, EqnVarBody_hv body, EqnTypeEN first) {
    // The count of -1 stands for variable arity, and the body goes into body.var, whose signature
    // takes the number of arguments, instead of body.fixed. Callers have to choose the member by
    // arity.
    func_hv* f = NewBuiltinFunc_hv(name, -1, REAL_ETYPE);
    f->body.var = body;
    f->formals[0].type = first;
    f->formals[1].type = NONE_ETYPE;
    return f;
}

}  // namespace

// Expands to two arguments, the plain body and then the cumulative one, in the order AddDist takes
// them. Building both from one name keeps a distribution from being paired with another's
// cumulative.
#define JOVIRA_WITH_CUM(name) name##_fcn, Cum##name##_fcn

// Creates one function per name through AddDist, then attaches the logarithmic routines where the
// distribution has them and fills the global pointers above. The name strings are the keys by
// which LookupFunc_hv finds these functions, so renaming one here also means changing the code
// that looks it up.
void InitProbFuncs_hv() {
    AddDist("UniformDist", 3, JOVIRA_WITH_CUM(UniformDist));
    AddDist("TriangularDist", 3, JOVIRA_WITH_CUM(TriangularDist));
    AddDist("Triangular3Dist", 4, JOVIRA_WITH_CUM(Triangular3Dist));
    AddDist("TriangularEnd3Dist", 4, JOVIRA_WITH_CUM(TriangularEnd3Dist));
    // AddDist sets only the plain and cumulative bodies, so the returned function is kept to add
    // lnTail and lnDensity. Distributions whose result is dropped, such as UniformDist and the
    // triangular ones, get neither here.
    func_hv* normal = AddDist("NormalDist", 3, JOVIRA_WITH_CUM(NormalDist));
    normal->lnTail = LnTailNormal;
    normal->lnDensity = LnDensityNormal;
    func_hv* lognormalDist = AddDist("LognormalDist", 3, JOVIRA_WITH_CUM(LognormalDist));
    lognormalDist->lnTail = LnTailLognormal;
    lognormalDist->lnDensity = LnDensityLognormal;
    func_hv* gammaDist = AddDist("GammaDist", 3, JOVIRA_WITH_CUM(GammaDist));
    gammaDist->lnTail = LnTailGamma;
    gammaDist->lnDensity = LnDensityGamma;
    func_hv* weibullDist = AddDist("WeibullDist", 3, JOVIRA_WITH_CUM(WeibullDist));
    weibullDist->lnTail = LnTailWeibull;
    weibullDist->lnDensity = LnDensityWeibull;
    func_hv* betaDist = AddDist("BetaDist", 3, JOVIRA_WITH_CUM(BetaDist));
    betaDist->lnTail = LnTailBeta;
    betaDist->lnDensity = LnDensityBeta;
    func_hv* beta4Dist = AddDist("Beta4Dist", 5, JOVIRA_WITH_CUM(Beta4Dist));
    beta4Dist->lnTail = LnTailBeta4;
    beta4Dist->lnDensity = LnDensityBeta4;
    func_hv* betaPertDist = AddDist("BetaPertDist", 4, JOVIRA_WITH_CUM(BetaPertDist));
    betaPertDist->lnTail = LnTailBetaPert;
    betaPertDist->lnDensity = LnDensityBetaPert;
    func_hv* exponentialDist = AddDist("ExponentialDist", 2, JOVIRA_WITH_CUM(ExponentialDist));
    exponentialDist->lnTail = LnTailExponential;
    exponentialDist->lnDensity = LnDensityExponential;
    func_hv* laplaceDist = AddDist("LaplaceDist", 3, JOVIRA_WITH_CUM(LaplaceDist));
    laplaceDist->lnTail = LnTailLaplace;
    laplaceDist->lnDensity = LnDensityLaplace;
    func_hv* logisticDist = AddDist("LogisticDist", 3, JOVIRA_WITH_CUM(LogisticDist));
    logisticDist->lnTail = LnTailLogistic;
    logisticDist->lnDensity = LnDensityLogistic;
    func_hv* extremeValueDist = AddDist("ExtremeValueDist", 3, JOVIRA_WITH_CUM(ExtremeValueDist));
    extremeValueDist->lnTail = LnTailExtremeValue;
    extremeValueDist->lnDensity = LnDensityExtremeValue;
    func_hv* pareto = AddDist("ParetoDist", 3, JOVIRA_WITH_CUM(ParetoDist));
    pareto->lnTail = LnTailPareto;
    // Besides the two usual routines, ParetoDist and CauchyDist are the only ones given an
    // lnChance.
    pareto->lnChance = LnChancePareto;
    pareto->lnDensity = LnDensityPareto;
    func_hv* levyDist = AddDist("LevyDist", 3, JOVIRA_WITH_CUM(LevyDist));
    levyDist->lnTail = LnTailLevy;
    levyDist->lnDensity = LnDensityLevy;
    func_hv* cauchy = AddDist("CauchyDist", 3, JOVIRA_WITH_CUM(CauchyDist));
    cauchy->lnTail = LnTailCauchy;
    cauchy->lnChance = LnChanceCauchy;
    cauchy->lnDensity = LnDensityCauchy;
    func_hv* chiSquareDist = AddDist("ChiSquareDist", 2, JOVIRA_WITH_CUM(ChiSquareDist));
    chiSquareDist->lnTail = LnTailChiSquare;
    chiSquareDist->lnDensity = LnDensityChiSquare;
    func_hv* studenttDist = AddDist("StudentTDist", 2, JOVIRA_WITH_CUM(StudentTDist));
    studenttDist->lnTail = LnTailStudentT;
    studenttDist->lnDensity = LnDensityStudentT;
    func_hv* fDist = AddDist("FDist", 3, JOVIRA_WITH_CUM(FDist));
    fDist->lnTail = LnTailF;
    fDist->lnDensity = LnDensityF;
    // Both x and the parameter are integers here.
    AddDist("SingleDist", 2, JOVIRA_WITH_CUM(SingleDist), {INT, INT});
    AddDist("BernoulliDist", 2, JOVIRA_WITH_CUM(BernoulliDist), {BOOL});
    // A second function over the same bodies, under the hidden name Make_Bernoullied_Eqn looks up.
    // As a separate object it can be told from a plain BernoulliDist call by comparing pointers,
    // though both compute the same values.
    _BernoulliDist_eqnfunc = AddDist("_BernoulliDist", 2, JOVIRA_WITH_CUM(BernoulliDist), {BOOL});
    AddDist("DiscUniformDist", 3, JOVIRA_WITH_CUM(DiscUniformDist), {INT, INT, INT});
    func_hv* binomial = AddDist("BinomialDist", 3, JOVIRA_WITH_CUM(BinomialDist), {INT, INT});
    binomial->lnTail = LnTailBinomial;
    binomial->lnDensity = LnDensityBinomial;
    // Only x is an integer; the one parameter keeps the real default.
    func_hv* poisson = AddDist("PoissonDist", 2, JOVIRA_WITH_CUM(PoissonDist), {INT});
    poisson->lnTail = LnTailPoisson;
    poisson->lnDensity = LnDensityPoisson;
    // All four arguments are integers, so no real default remains.
    func_hv* hypergeometric = AddDist("HypergeometricDist", 4, JOVIRA_WITH_CUM(HypergeometricDist), {INT, INT, INT, INT});
    hypergeometric->lnTail = LnTailHypergeometric;
    hypergeometric->lnDensity = LnDensityHypergeometric;
    func_hv* negbinomial = AddDist("NegBinomialDist", 3, JOVIRA_WITH_CUM(NegBinomialDist), {INT, INT});
    negbinomial->lnTail = LnTailNegBinomial;
    negbinomial->lnDensity = LnDensityNegBinomial;
    func_hv* geometric = AddDist("GeometricDist", 2, JOVIRA_WITH_CUM(GeometricDist), {INT});
    geometric->lnTail = LnTailGeometric;
    geometric->lnDensity = LnDensityGeometric;
    func_hv* logarithmic = AddDist("LogarithmicDist", 2, JOVIRA_WITH_CUM(LogarithmicDist), {INT});
    logarithmic->lnTail = LnTailLogarithmic;
    logarithmic->lnDensity = LnDensityLogarithmic;
    // From here the variable-arity overload is chosen, because the second argument is a body that
    // takes a count. The last argument is the type of x: boolean for these four, a state for
    // NoisyMaxTableDist and real for NoisySumTableDist.
    MultinomialDist_eqnfunc = AddDist("MultinomialDist", MultinomialDist_fcn, BOOL);
    NoisyOrMultiDist_eqnfunc = AddDist("NoisyOrMultiDist", NoisyOrMultiDist_fcn, BOOL);
    NoisyOrDist_eqnfunc = AddDist("NoisyOrDist", NoisyOrDist_fcn, BOOL);
    NoisyAndDist_eqnfunc = AddDist("NoisyAndDist", NoisyAndDist_fcn, BOOL);
    NoisyMaxTableDist_eqnfunc = AddDist("NoisyMaxTableDist", NoisyMaxTableDist_fcn, STATE);
    NoisySumTableDist_eqnfunc = AddDist("NoisySumTableDist", NoisySumTableDist_fcn, REAL_ETYPE);
}
