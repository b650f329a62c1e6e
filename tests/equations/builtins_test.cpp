// The root equation context after start-up: its function list, in order,
// against the language's table written once below; the distributions through
// their records; the logarithmic distribution against sums of its terms; and
// every registered body called as a hostile host would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "equations/builtinbodies.h"
#include "equations/builtins.h"
#include "model/exprn.h"
#include "equations/functions.h"
#include "equations/probfuncs.h"
#include "foundation/numparse.h"
#include "support/library_fixture.h"

namespace {

// Short names keep each table row on one line. NO also stands as the type of the later arguments
// in the rows made by DistV, where the first argument alone has a declared type.
constexpr EqnTypeEN NO = NONE_ETYPE, BO = BOOLEAN_ETYPE, ST = STATE_ETYPE, IN = INTEGER_ETYPE, RE = REAL_ETYPE,
                    NU = NUMERIC_ETYPE, AN = ANY_ETYPE;
// Negative, so it can't be mistaken for a real argument count. ExpectRootMatchesTable uses it to
// decide which of the two body pointers to compare.
constexpr int VAR = -1;

// One record as the language defines it.  `args` holds one type per
// argument, or for variable arity the type of the first and of the rest.
struct Row {
    const char* name;
    const char* symbol;    // null for plain functions
    const char* symbol2;   // the conditional's second symbol
    int precedence;
    const char* flags;     // "L" or "R", then "A" when associative
    // Compared as a plain number with the record's own field. It is nonzero only for and, or, if,
    // member and the select family, including _levels.
    int lazy;
    int arity;             // VAR for variable arity
    // Its size must equal the record's count of formals, so a variable-arity row holds exactly two
    // types however many arguments a call may pass.
    std::vector<EqnTypeEN> args;
    EqnTypeEN result;
    // Exactly one of fixed and var is set in each row: fixed when arity is a count, var when arity
    // is VAR. The helpers below fill the other with null.
    EqnFixedBody_hv fixed;
    EqnVarBody_hv var;
    // Null except in rows made by Dist. The variable-arity distributions have no cumulative.
    EqnFixedBody_hv cumulative;
};

// The helpers fill Row by position, so a field added or moved in Row must be matched in each of
// their return lists. An operator may have a null symbol, as pow does: it shares power's body but
// is written only as a call.
Row Op(const char* name, const char* sym, int prec, const char* flags, int lazy, int arity,
       std::vector<EqnTypeEN> args, EqnTypeEN result, EqnFixedBody_hv body) {
    return {name, sym, nullptr, prec, flags, lazy, arity, std::move(args), result, body, nullptr, nullptr};
}
Row OpV(const char* name, const char* sym, int prec, const char* flags, int lazy, std::vector<EqnTypeEN> args,
        EqnTypeEN result, EqnVarBody_hv body) {
    return {name, sym, nullptr, prec, flags, lazy, VAR, std::move(args), result, nullptr, body, nullptr};
}
Row Fn(const char* name, std::vector<EqnTypeEN> args, EqnTypeEN result, EqnFixedBody_hv body) {
    // The count is taken while args is still full, because the return statement moves the vector
    // away.
    int n = (int)args.size();
    return {name, nullptr, nullptr, 0, "L", 0, n, std::move(args), result, body, nullptr, nullptr};
}
// The defaults suit most rows. Only min, max and xor pass "LA", and only member and the select
// family pass a lazy value.
Row FnV(const char* name, std::vector<EqnTypeEN> args, EqnTypeEN result, EqnVarBody_hv body, const char* flags = "L",
        int lazy = 0) {
    return {name, nullptr, nullptr, 0, flags, lazy, VAR, std::move(args), result, nullptr, body, nullptr};
}
Row Dist(const char* name, int arity, EqnFixedBody_hv body, EqnFixedBody_hv cum, std::vector<EqnTypeEN> args = {}) {
    // Fills the missing types with real, so a continuous distribution needs no list: arity 3 with
    // none given becomes {RE, RE, RE}. The discrete ones list every argument, and for them the
    // resize changes nothing. A list longer than arity would be cut without notice.
    args.resize(arity, RE);
    return {name, nullptr, nullptr, 0, "L", 0, arity, std::move(args), RE, body, nullptr, cum};
}
// Two types are always given, that of the first argument and NO for the rest, to match the
// variable-arity form of Row. The result is a real probability.
Row DistV(const char* name, EqnVarBody_hv body, EqnTypeEN first) {
    return {name, nullptr, nullptr, 0, "L", 0, VAR, {first, NO}, RE, nullptr, body, nullptr};
}

// The language's table: the operators, the other built-ins, the
// distributions, in registration order.
std::vector<Row> LanguageTable() {
    // Built apart because Op has no parameter for a second symbol, and the conditional is the one
    // row that needs it.
    Row ifRow = Op("if", "?", 700, "R", 3, 3, {BO, AN, AN}, AN, if_fcn);
    ifRow.symbol2 = ":";
    // Order is part of the contract: row i is compared with function i of the root, so a new
    // built-in must be inserted here at the place where it is registered. Several names share one
    // body, such as ceil and ceiling, or increasing_eq and nondecreasing, and each still needs its
    // own row. The symbol of mod is really two percent signs, since the strings are compared as
    // they stand.
    return {
        Op("neg", "-", 2000, "L", 0, 1, {NU}, NU, neg_fcn),
        Op("not", "!", 2000, "L", 0, 1, {BO}, BO, not_fcn),
        Op("equal", "==", 1200, "L", 0, 2, {AN, AN}, BO, equal_fcn),
        Op("not_equal", "!=", 1200, "L", 0, 2, {AN, AN}, BO, not_equal_fcn),
        Op("less", "<", 1300, "L", 0, 2, {NU, NU}, BO, less_fcn),
        Op("greater", ">", 1300, "L", 0, 2, {NU, NU}, BO, greater_fcn),
        Op("less_eq", "<=", 1300, "L", 0, 2, {NU, NU}, BO, less_eq_fcn),
        Op("greater_eq", ">=", 1300, "L", 0, 2, {NU, NU}, BO, greater_eq_fcn),
        Op("approx_eq", "~=", 1300, "L", 0, 2, {RE, RE}, BO, approx_eq_fcn),
        OpV("plus", "+", 1500, "LA", 0, {NU, NU}, NU, plus_fcn),
        Op("minus", "-", 1500, "L", 0, 2, {NU, NU}, NU, minus_fcn),
        OpV("mult", "*", 1600, "LA", 0, {NU, NU}, NU, mult_fcn),
        Op("div", "/", 1600, "L", 0, 2, {RE, RE}, RE, div_fcn),
        Op("mod", "%%", 1600, "L", 0, 2, {IN, IN}, IN, mod_fcn),
        Op("rem", "%", 1600, "L", 0, 2, {IN, IN}, IN, rem_fcn),
        Op("power", "^", 1700, "R", 0, 2, {NU, NU}, NU, power_fcn),
        Op("pow", nullptr, 0, "R", 0, 2, {NU, NU}, NU, power_fcn),
        OpV("and", "&&", 900, "LA", 1, {BO, BO}, BO, and_fcn),
        OpV("or", "||", 800, "LA", 2, {BO, BO}, BO, or_fcn),
        ifRow,
        Fn("_not", {BO}, BO, not_fcn),
        Fn("sqrt", {RE}, RE, sqrt_fcn),
        Fn("exp", {RE}, RE, exp_fcn),
        Fn("log", {RE}, RE, log_fcn),
        Fn("log2", {RE}, RE, log2_fcn),
        Fn("log10", {RE}, RE, log10_fcn),
        Fn("sin", {RE}, RE, sin_fcn),
        Fn("cos", {RE}, RE, cos_fcn),
        Fn("tan", {RE}, RE, tan_fcn),
        Fn("asin", {RE}, RE, asin_fcn),
        Fn("acos", {RE}, RE, acos_fcn),
        Fn("atan", {RE}, RE, atan_fcn),
        Fn("atan2", {RE, RE}, RE, atan2_fcn),
        Fn("sinh", {RE}, RE, sinh_fcn),
        Fn("cosh", {RE}, RE, cosh_fcn),
        Fn("tanh", {RE}, RE, tanh_fcn),
        Fn("ceil", {RE}, IN, ceil_fcn),
        Fn("ceiling", {RE}, IN, ceil_fcn),
        Fn("floor", {RE}, IN, floor_fcn),
        Fn("frac", {RE}, RE, frac_fcn),
        Fn("integer", {RE}, IN, integer_fcn),
        FnV("min", {NU, NU}, NU, min_fcn, "LA"),
        FnV("max", {NU, NU}, NU, max_fcn, "LA"),
        FnV("argmin0", {RE, RE}, IN, argmin0_fcn),
        FnV("argmin1", {RE, RE}, IN, argmin1_fcn),
        FnV("argmax0", {RE, RE}, IN, argmax0_fcn),
        FnV("argmax1", {RE, RE}, IN, argmax1_fcn),
        FnV("nearest0", {NU, NU}, IN, nearest0_fcn),
        FnV("nearest1", {NU, NU}, IN, nearest1_fcn),
        FnV("_find0", {NU, NU}, IN, find0_fcn),
        FnV("member", {AN, AN}, BO, member_fcn, "L", 9),
        FnV("discretize", {NU, NU}, IN, discretize_fcn),
        FnV("_discretize", {NU, NU}, IN, discretize_fcn),
        FnV("select0", {IN, AN}, AN, select0_fcn, "L", 4),
        FnV("_select0", {IN, AN}, AN, select0_fcn, "L", 4),
        FnV("_levels", {IN, AN}, AN, select0_fcn, "L", 4),
        FnV("select1", {IN, AN}, AN, select1_fcn, "L", 5),
        FnV("avg", {NU, NU}, NU, avg_fcn),
        FnV("mag", {NU, NU}, NU, mag_fcn),
        Fn("clip", {NU, NU, NU}, NU, clip_fcn),
        Fn("rect", {NU, NU, NU}, NU, rect_fcn),
        Fn("AsState", {NU}, ST, AsState_fcn),
        FnV("increasing", {RE, RE}, BO, increasing_fcn),
        FnV("increasing_eq", {RE, RE}, BO, increasing_eq_fcn),
        FnV("nondecreasing", {RE, RE}, BO, increasing_eq_fcn),
        Fn("eqnear", {RE, RE, RE}, BO, eqnear_fcn),
        Fn("roundto", {RE, RE}, RE, roundto_fcn),
        Fn("round", {RE}, IN, round_fcn),
        Fn("sign", {RE}, IN, sign_fcn),
        Fn("abs", {NU}, NU, abs_fcn),
        FnV("xor", {BO, BO}, BO, xor_fcn, "LA"),
        Fn("factorial", {IN}, IN, factorial_fcn),
        Fn("logfactorial", {IN}, RE, logfactorial_fcn),
        Fn("gamma", {RE}, RE, gamma_fcn),
        Fn("loggamma", {RE}, RE, loggamma_fcn),
        Fn("beta", {RE, RE}, RE, beta_fcn),
        Fn("erf", {RE}, RE, erf_fcn),
        Fn("erfc", {RE}, RE, erfc_fcn),
        Fn("logit", {RE}, RE, logit_fcn),
        Fn("logistic", {RE}, RE, logistic_fcn),
        Fn("binomial", {IN, IN}, IN, binomial_fcn),
        FnV("multinomial", {IN, IN}, IN, multinomial_fcn),
        FnV("ExactlyOneTrue", {BO, BO}, BO, ExactlyOneTrue_fcn),
        FnV("NumberTrue", {BO, BO}, IN, NumberTrue_fcn),
        FnV("AllUnique", {AN, AN}, BO, AllUnique_fcn),
        Dist("UniformDist", 3, UniformDist_fcn, CumUniformDist_fcn),
        Dist("TriangularDist", 3, TriangularDist_fcn, CumTriangularDist_fcn),
        Dist("Triangular3Dist", 4, Triangular3Dist_fcn, CumTriangular3Dist_fcn),
        Dist("TriangularEnd3Dist", 4, TriangularEnd3Dist_fcn, CumTriangularEnd3Dist_fcn),
        Dist("NormalDist", 3, NormalDist_fcn, CumNormalDist_fcn),
        Dist("LognormalDist", 3, LognormalDist_fcn, CumLognormalDist_fcn),
        Dist("GammaDist", 3, GammaDist_fcn, CumGammaDist_fcn),
        Dist("WeibullDist", 3, WeibullDist_fcn, CumWeibullDist_fcn),
        Dist("BetaDist", 3, BetaDist_fcn, CumBetaDist_fcn),
        Dist("Beta4Dist", 5, Beta4Dist_fcn, CumBeta4Dist_fcn),
        Dist("BetaPertDist", 4, BetaPertDist_fcn, CumBetaPertDist_fcn),
        Dist("ExponentialDist", 2, ExponentialDist_fcn, CumExponentialDist_fcn),
        Dist("LaplaceDist", 3, LaplaceDist_fcn, CumLaplaceDist_fcn),
        Dist("LogisticDist", 3, LogisticDist_fcn, CumLogisticDist_fcn),
        Dist("ExtremeValueDist", 3, ExtremeValueDist_fcn, CumExtremeValueDist_fcn),
        Dist("ParetoDist", 3, ParetoDist_fcn, CumParetoDist_fcn),
        Dist("LevyDist", 3, LevyDist_fcn, CumLevyDist_fcn),
        Dist("CauchyDist", 3, CauchyDist_fcn, CumCauchyDist_fcn),
        Dist("ChiSquareDist", 2, ChiSquareDist_fcn, CumChiSquareDist_fcn),
        Dist("StudentTDist", 2, StudentTDist_fcn, CumStudentTDist_fcn),
        Dist("FDist", 3, FDist_fcn, CumFDist_fcn),
        Dist("SingleDist", 2, SingleDist_fcn, CumSingleDist_fcn, {IN, IN}),
        Dist("BernoulliDist", 2, BernoulliDist_fcn, CumBernoulliDist_fcn, {BO, RE}),
        Dist("_BernoulliDist", 2, BernoulliDist_fcn, CumBernoulliDist_fcn, {BO, RE}),
        Dist("DiscUniformDist", 3, DiscUniformDist_fcn, CumDiscUniformDist_fcn, {IN, IN, IN}),
        Dist("BinomialDist", 3, BinomialDist_fcn, CumBinomialDist_fcn, {IN, IN, RE}),
        Dist("PoissonDist", 2, PoissonDist_fcn, CumPoissonDist_fcn, {IN, RE}),
        Dist("HypergeometricDist", 4, HypergeometricDist_fcn, CumHypergeometricDist_fcn, {IN, IN, IN, IN}),
        Dist("NegBinomialDist", 3, NegBinomialDist_fcn, CumNegBinomialDist_fcn, {IN, IN, RE}),
        Dist("GeometricDist", 2, GeometricDist_fcn, CumGeometricDist_fcn, {IN, RE}),
        Dist("LogarithmicDist", 2, LogarithmicDist_fcn, CumLogarithmicDist_fcn, {IN, RE}),
        DistV("MultinomialDist", MultinomialDist_fcn, BO),
        DistV("NoisyOrMultiDist", NoisyOrMultiDist_fcn, BO),
        DistV("NoisyOrDist", NoisyOrDist_fcn, BO),
        DistV("NoisyAndDist", NoisyAndDist_fcn, BO),
        DistV("NoisyMaxTableDist", NoisyMaxTableDist_fcn, ST),
        DistV("NoisySumTableDist", NoisySumTableDist_fcn, RE),
    };
}

// A std::string can't be made from a null pointer. Mapping null to a fixed text lets two missing
// symbols compare equal and a missing one show up readably against a present one.
std::string Text(const char* s) { return s ? s : "(null)"; }

// Every function of the root context against the table, in order.
void ExpectRootMatchesTable() {
    // An ASSERT returns from the enclosing function only, so this helper must return void, and a
    // fatal failure here ends the helper but not the test that called it.
    ASSERT_NE(GlobalEqnContext_hv, nullptr);
    const std::vector<Row> table = LanguageTable();
    const EqnVec_hv<func_hv*>& fns = GlobalEqnContext_hv->functions;
    // Must be fatal: the loop indexes the table by the root's count, and a longer root would read
    // past the end of the table.
    ASSERT_EQ(fns.count, (int)table.size());
    for (int i = 0; i < fns.count; ++i) {
        const func_hv& f = *fns[i];
        const Row& r = table[i];
        SCOPED_TRACE(std::string("entry ") + std::to_string(i) + " " + r.name);
        EXPECT_EQ(Text(f.name), r.name);
        // Each record points back to the context that holds it. After a restart this has to be the
        // new root.
        EXPECT_EQ(f.context, GlobalEqnContext_hv);
        EXPECT_EQ(Text(f.symbol), Text(r.symbol));
        EXPECT_EQ(Text(f.symbol2), Text(r.symbol2));
        EXPECT_EQ(f.precedence, r.precedence);
        // The first flag letter is always L or R, even for plain functions, so every record's
        // associativity is checked and not only that of the operators.
        EXPECT_EQ(f.leftAssoc, r.flags[0] == 'L');
        EXPECT_EQ(f.assoc, std::strchr(r.flags, 'A') != nullptr);
        EXPECT_EQ(f.lazy, r.lazy);
        EXPECT_EQ(f.varArity, r.arity == VAR);
        // Built-ins are native functions and not expression trees, so no record may claim a tree
        // body or a body type.
        EXPECT_EQ(f.bodyIsTree, 0);
        EXPECT_EQ(f.bodyType, NONE_ETYPE);
        // Fatal for the same reason as the count above, since r.args is indexed by the record's
        // own count of formals.
        ASSERT_EQ(f.formals.count, (int)r.args.size());
        for (int k = 0; k < f.formals.count; ++k) {
            EXPECT_EQ(f.formals[k].type, r.args[k]) << "argument " << k;
            EXPECT_EQ(f.formals[k].name, nullptr);
        }
        EXPECT_EQ(f.result.type, r.result);
        EXPECT_EQ(f.result.name, nullptr);
        // Only the pointer that fits the arity is compared. The row's other pointer is null and
        // says nothing about the record.
        if (r.arity == VAR)
            EXPECT_EQ(f.body.var, r.var);
        else
            EXPECT_EQ(f.body.fixed, r.fixed);
        EXPECT_EQ(f.cumulative, r.cumulative);
        // Holds for the variable-arity distributions too, whose rows leave the cumulative null as
        // well.
        EXPECT_EQ(f.cumulativeVar, nullptr);
    }
}

// Searches the root as it stands at the moment of the call, so a record found before a restart
// must be looked up again afterwards.
func_hv* Find(const char* name) { return LookupFunc_hv(name, -1, GlobalEqnContext_hv); }

// The records that other code recognises.
void ExpectGlobalsPointIntoRoot() {
    // A local array, filled on each call, so that after a restart it holds the new values of the
    // globals. A static one would keep the pointers from the first start.
    const std::pair<func_hv*, const char*> globals[] = {
        {not_eqnfunc, "not"},
        {equal_eqnfunc, "equal"},
        {not_equal_eqnfunc, "not_equal"},
        {if_eqnfunc, "if"},
        {_not_eqnfunc, "_not"},
        {_find0_eqnfunc, "_find0"},
        {_discretize_eqnfunc, "_discretize"},
        {select0_eqnfunc, "select0"},
        {_select0_eqnfunc, "_select0"},
        {_levels_eqnfunc, "_levels"},
        {select1_eqnfunc, "select1"},
        {AsState_eqnfunc, "AsState"},
        {_BernoulliDist_eqnfunc, "_BernoulliDist"},
        {MultinomialDist_eqnfunc, "MultinomialDist"},
        {NoisyOrMultiDist_eqnfunc, "NoisyOrMultiDist"},
        {NoisyOrDist_eqnfunc, "NoisyOrDist"},
        {NoisyAndDist_eqnfunc, "NoisyAndDist"},
        {NoisyMaxTableDist_eqnfunc, "NoisyMaxTableDist"},
        {NoisySumTableDist_eqnfunc, "NoisySumTableDist"},
    };
    // Two null pointers would compare equal here, so the callers run ExpectRootMatchesTable first.
    // That check is what shows these names to be in the root.
    for (const auto& [f, name] : globals) EXPECT_EQ(f, Find(name)) << name;
}

// The tests use the root context and the current environment without creating them, so they depend
// on the fixture having started the library.
class BuiltinsTest : public OwnLibraryTest {};

TEST_F(BuiltinsTest, RootContextHoldsTheLanguageTableInOrder) {
    ExpectRootMatchesTable();
    ExpectGlobalsPointIntoRoot();
    // Operators are found by symbol and operand count; "-" is neg with one
    // operand and minus with two, "+" is plus with any.
    EXPECT_EQ(LookupOper_hv("-", 1, GlobalEqnContext_hv), Find("neg"));
    EXPECT_EQ(LookupOper_hv("-", 2, GlobalEqnContext_hv), Find("minus"));
    EXPECT_EQ(LookupOper_hv("+", 1, GlobalEqnContext_hv), Find("plus"));
    // The conditional is found by its first symbol with all three operands counted, and must be
    // the same record that the global points to.
    EXPECT_EQ(LookupOper_hv("?", 3, GlobalEqnContext_hv), if_eqnfunc);

    // Closed and started again, the same list is made afresh.
    InitEquation_hv(false);
    // Closing must clear the global pointer. A pointer left over would let the checks after the
    // restart look at the old root.
    EXPECT_EQ(GlobalEqnContext_hv, nullptr);
    InitEquation_hv(true);
    ExpectRootMatchesTable();
    ExpectGlobalsPointIntoRoot();
}

// NaN is unequal to everything, itself included, so the results below are tested for it with
// std::isnan and not with ==.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Density or probability, and cumulative, through the records.
TEST_F(BuiltinsTest, DistributionsTableOfCases) {
    const double BAD = BadDbl_hv, INFV = InfinityDbl_hv;
    // Compared exactly, which is sound because the value is only copied and never computed. Being
    // negative, it can't be a real cumulative.
    const double NONE = -12345;   // the case has no such value to check
    // The arguments stand in call order, with x first and then the parameters of the distribution.
    struct Case {
        const char* name;
        std::vector<double> args;
        double value, cumulative;
    };
    // The finite values can be worked by hand. Binomial at 2 of 4 with p 0.5 is 6/16 = 0.375, and
    // its cumulative is (1 + 4 + 6)/16 = 11/16. Hypergeometric {1, 2, 2, 4} is 2 * 2 / 6 = 4/6,
    // and adding 1/6 for x = 0 gives 5/6. Pareto at 2 with shape 2 and scale 1 is 2/8 = 0.25, with
    // cumulative 1 - 1/4.
    const Case cases[] = {
        {"NormalDist", {1, 0, 0}, BAD, 1},
        {"NormalDist", {0, 0, 0}, BAD, 0},
        {"NormalDist", {0, 0, -1}, BAD, BAD},
        {"NormalDist", {INFV, 0, 1}, 0, 1},
        {"UniformDist", {2, 0, 2}, 0.5, 1},
        {"UniformDist", {1, 2, 2}, BAD, BAD},
        {"BetaDist", {0, 0.5, 2}, INFV, 0},
        {"BetaDist", {0, 1, 3}, 3, 0},
        {"BetaDist", {1, 2, 1}, 2, 1},
        {"Beta4Dist", {1, 0, 1, 0, 2}, BAD, BAD},
        {"ParetoDist", {1, 2, 1}, 0, 0},
        {"ParetoDist", {2, 2, 1}, 0.25, 0.75},
        {"BinomialDist", {2, 4, 0.5}, 0.375, 11.0 / 16},
        {"BinomialDist", {5, 4, 0.5}, 0, 1},
        {"BinomialDist", {1.5, 4, 0.5}, BAD, 5.0 / 16},   // the cumulative floors x
        {"PoissonDist", {2.7, 1}, BAD, NONE},
        {"HypergeometricDist", {1, 2, 2, 4}, 4.0 / 6, 5.0 / 6},
        {"SingleDist", {3, 3}, 1, 1},
        {"_BernoulliDist", {1, 0.3}, 0.3, 1},
        {"LogarithmicDist", {0, 0.5}, 0, 0},
        {"LogarithmicDist", {1, 0}, BAD, BAD},
        {"LogarithmicDist", {1.5, 0.5}, BAD, 0.5 / std::log(2.0)},
    };
    for (const Case& c : cases) {
        func_hv* f = Find(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        // A fixed body gets a bare pointer with no count, so a case with too few arguments would
        // make it read past the vector. Hence a fatal check before the call.
        ASSERT_EQ(f->formals.count, (int)c.args.size()) << c.name;
        double v = 0;
        f->body.fixed(c.args.data(), v);
        // The tolerance is relative, so an expected 0 allows no error at all: the body must return
        // exactly 0.
        EXPECT_NEAR(v, c.value, 1e-12 * std::fabs(c.value)) << c.name << " density";
        if (c.cumulative != NONE) {
            ASSERT_NE(f->cumulative, nullptr) << c.name;
            double cum = 0;
            f->cumulative(c.args.data(), cum);
            // Looser than for the density, but again relative, so that a cumulative of 0 must be
            // exact.
            EXPECT_NEAR(cum, c.cumulative, 1e-9 * std::fabs(c.cumulative)) << c.name << " cumulative";
        }
    }
    // The cumulative of the normal distribution with sd 0 is a step at the
    // mean; that of the Poisson floors x.
    double cumAbove = 0, cum27 = 0, cum2 = 0;
    // The smallest step above the mean must already give 1. The temporary vector lives until the
    // end of the statement, so the pointer from data() stays valid during the call.
    Find("NormalDist")->cumulative(std::vector<double>{1e-300, 0, 0}.data(), cumAbove);
    EXPECT_EQ(cumAbove, 1);
    Find("PoissonDist")->cumulative(std::vector<double>{2.7, 1}.data(), cum27);
    Find("PoissonDist")->cumulative(std::vector<double>{2, 1}.data(), cum2);
    // Exact equality is right, because after flooring both calls have the same x.
    EXPECT_EQ(cum27, cum2);
    // With mean 1 the first three terms are e^-1 times 1, 1 and 1/2, which sum to 2.5 e^-1, about
    // 0.92.
    EXPECT_NEAR(cum2, 2.5 * std::exp(-1.0), 1e-6);
    // The bad arguments above were answered by the bad value alone. None of the fixed bodies or
    // cumulatives called so far may have raised an error.
    EXPECT_EQ(LastErrorNumber(), 0);

    // The families of variable arity through their records.
    struct VarCase {
        const char* name;
        std::vector<double> args;
        double value;
        // Zero even for most cases that give the bad value: an out-of-range argument is answered
        // by the value alone, while a wrong number of arguments also raises an error.
        int error;
        const char* message;
    };
    // In the first NoisyOrDist case 0.1 is the leak and the pairs are a cause and its probability.
    // The cause that is 0 drops out, leaving 1 - 0.9 * 0.5 = 0.55. In the first MultinomialDist
    // case the total is 3 and the counts are 2 and 1, giving 3 * 0.5^3 = 0.375. With total 4 the
    // counts don't add up, so the probability is 0.
    const VarCase families[] = {
        {"NoisyOrDist", {1, 0.1, 1, 0.5, 0, 0.9}, 0.55, 0, nullptr},
        {"NoisyOrDist", {1, 0.1, 1, 1.5}, BAD, 0, nullptr},
        {"NoisyOrDist", {1, 0.1, 1}, BAD, -2770, "odd number of arguments to NoisyOrDist"},
        {"NoisyMaxTableDist", {1, 2, 0.3, 0.7, 1}, 0.7, 0, nullptr},
        {"NoisyMaxTableDist", {0, 2, 0.3, 0.7, 0}, 1, 0, nullptr},
        {"NoisyMaxTableDist", {2, 2, 0.3, 0.7, 1}, BAD, 0, nullptr},
        {"NoisyOrMultiDist", {3, 3, 0.9, 0.05, 0.05}, BAD, 0, nullptr},
        {"NoisyOrMultiDist", {0.5, 3, 0.9, 0.05, 0.05}, BAD, 0, nullptr},
        {"MultinomialDist", {1, 3, 2, 0.5, 1, 0.5}, 0.375, 0, nullptr},
        {"MultinomialDist", {1, 4, 2, 0.5, 1, 0.5}, 0, 0, nullptr},
    };
    for (const VarCase& c : families) {
        // Clears what the previous case left behind, so that the error number checked below
        // belongs to this case alone.
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
        func_hv* f = Find(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        double v = 0;
        // The count is passed beside the pointer, since a variable-arity body has no other way to
        // know where its arguments end.
        f->body.var((int)c.args.size(), c.args.data(), v);
        EXPECT_NEAR(v, c.value, 1e-15) << c.name;
        EXPECT_EQ(LastErrorNumber(), c.error) << c.name;
        if (c.message) {
            EXPECT_EQ(LastErrorMesg(), c.message) << c.name;
        }
    }
}

// The logarithmic distribution against its terms -p^j / (j ln(1 - p)) and
// their running sums, in long double; x from 1 up, and far out where the
// tail and then the tail's integral take over from the head of the series.
TEST_F(BuiltinsTest, LogarithmicDistAgainstTheSumOfItsTerms) {
    func_hv* f = Find("LogarithmicDist");
    ASSERT_NE(f, nullptr);
    // Density and cumulative share one signature, so one helper serves both. The arguments go in
    // as x and then p.
    auto call = [&](EqnFixedBody_hv body, double x, double p) {
        double a[2] = {x, p}, r = 0;
        body(a, r);
        return r;
    };
    for (double p : {0.01, 0.3, 0.5, 0.9, 0.999}) {
        // log1p gives ln(1 - p) without first rounding 1 - p, which matters for small p such as
        // 0.01.
        const long double lnq = std::log1p(-(long double)p);
        long double sum = 0, pj = 1;
        for (int j = 1; j <= 3000; ++j) {
            pj *= p;
            // For p = 0.5 the logarithm is -0.6931, so the first term is 0.5/0.6931 = 0.7213, the
            // second 0.25/(2 * 0.6931) = 0.1803, and the sum after two is 0.9017.
            long double prob = -pj / (j * lnq);
            sum += prob;
            // Each term enters the sum, but only the first 60 and then every 97th are compared,
            // which keeps down the number of calls to the cumulative.
            if (j <= 60 || j % 97 == 0) {
                // A relative tolerance, so tiny far terms are held to the same accuracy as large
                // ones. For p = 0.01 and j = 194 the term is too small for a double, so expected
                // value and tolerance are both 0 and the body must return exactly 0.
                EXPECT_NEAR(call(f->body.fixed, j, p), (double)prob, 1e-13 * (double)prob) << p << " " << j;
                EXPECT_NEAR(call(f->cumulative, j, p), (double)sum, 1e-13) << p << " " << j;
            }
        }
        // At x = 1 the sum has a single term, so the two bodies must agree to the last bit.
        EXPECT_EQ(call(f->cumulative, 1, p), call(f->body.fixed, 1, p)) << p;
        EXPECT_EQ(call(f->cumulative, InfinityDbl_hv, p), 1) << p;
    }
    // p so near 1 that both the head and the tail run past a million terms:
    // c x = -ln(p) x below 1 and above it.
    for (double p : {1 - 1e-8, 1 - 1e-6}) {
        const double lnq = std::log1p(-p);
        long double sum = 0, pj = 1;
        // Three million times 1e-8 is about 0.03, and times 1e-6 about 3, so this one x falls on
        // either side of 1 for the two values of p.
        const int far = 3000000;
        for (int j = 1; j <= far; ++j) {
            pj *= p;
            sum += pj / j;
        }
        // The constant factor -1/ln(1 - p) is applied once at the end and not to each of the three
        // million terms.
        EXPECT_NEAR(call(f->cumulative, far, p), (double)(-sum / lnq), 1e-9) << p;
        // One step of the cumulative must equal the density at that x. This ties the two bodies to
        // each other, apart from the reference sum.
        EXPECT_NEAR(call(f->cumulative, far - 1, p) + call(f->body.fixed, far, p), call(f->cumulative, far, p), 1e-9)
            << p;
    }
}

// Every body of the root context with hostile arguments: special values,
// infinities, NaN, values beyond every integer type, at its own arity (and
// for variable arity 0 to 8 arguments, none at all given as a null pointer),
// one at a time, all alike, and mixed at random.
// None throws; the sanitizers watch for conversions out of range and reads
// past the arguments.
TEST_F(BuiltinsTest, EveryBodyWithHostileArguments) {
    // 3e9 is too big for a 32-bit integer and 1e308 for a 64-bit one. 1e-320 is subnormal, and
    // -0.0 equals 0 but carries a sign.
    const std::vector<double> values = {0,     -0.0,   1,       -1,      0.5, 2, 3e9, -3e9, 1e308, -1e308,
                                        InfinityDbl_hv, NegInfinityDbl_hv, UndefDbl_hv,
                                        std::numeric_limits<double>::infinity(), NaN, 1e-320};
    const EqnVec_hv<func_hv*>& fns = GlobalEqnContext_hv->functions;
    for (int i = 0; i < fns.count; ++i) {
        const func_hv& f = *fns[i];
        SCOPED_TRACE(f.name);
        // The discrete distributions: a whole first argument and a
        // probability as result.
        const bool discrete = !f.varArity && std::strstr(f.name, "Dist") && f.formals[0].type != REAL_ETYPE;
        auto call = [&](const std::vector<double>& a) {
            // data() of an empty vector need not be null, so null is passed outright. With a count
            // of 0 a body may not touch the pointer.
            const double* p = a.empty() ? nullptr : a.data();
            double r = 0;
            if (f.varArity) {
                EXPECT_NO_THROW(f.body.var((int)a.size(), p, r));
            } else {
                EXPECT_NO_THROW(f.body.fixed(p, r));
                if (discrete) {
                    // Only discrete distributions are held to 0..1 here, since the density of a
                    // continuous one may rightly exceed 1, as BetaDist does with 3 above.
                    EXPECT_TRUE(r == BadDbl_hv || std::isnan(r) || (r >= 0 && r <= 1))
                        << r << " from " << ::testing::PrintToString(a);
                }
                // The range check on cumulatives covers the continuous distributions as well,
                // because a cumulative is a probability for both kinds.
                if (f.cumulative) {
                    EXPECT_NO_THROW(f.cumulative(p, r));
                    // A probability, the bad value, or no number (which the
                    // evaluator makes the bad value).
                    EXPECT_TRUE(r == BadDbl_hv || std::isnan(r) || (r >= 0 && r <= 1))
                        << r << " from " << ::testing::PrintToString(a);
                }
            }
        };
        // A fixed body must get exactly its own count of arguments. For variable arity, 6
        // positions are swept, and the loops further down vary the length.
        const int arity = f.varArity ? 6 : f.formals.count;
        // Each value in each position, the rest ordinary; then every value
        // repeated throughout.
        for (int pos = 0; pos < arity; ++pos)
            for (double v : values) {
                // The ordinary values are 1.5 everywhere with 2 in second place, so whole and
                // broken numbers both occur. The tested value is written last, or the 2 would
                // overwrite it when pos is 1.
                std::vector<double> a(arity, 1.5);
                if (arity > 1) a[1] = 2;
                a[pos] = v;
                call(a);
            }
        for (double v : values) call(std::vector<double>(arity, v));
        if (f.varArity)
            for (int n = 0; n <= 6; ++n)
                for (double v : values) call(std::vector<double>(n, v));
        // Mixtures drawn at random, whole numbers among them.
        std::mt19937 rng(11 + i);
        // Both bounds are included, so with 16 values the draw runs from 0 to 19. The four draws
        // past the end of the list stand for the whole numbers 0 to 3.
        std::uniform_int_distribution<size_t> pick(0, values.size() + 3);
        for (int round = 0; round < 300; ++round) {
            // Variable-arity bodies cycle through 0 to 8 arguments, so 300 rounds give each length
            // at least 33 draws, odd and even counts alike.
            std::vector<double> a(f.varArity ? round % 9 : arity);
            for (double& v : a) {
                size_t k = pick(rng);
                // A draw of 18 is past the 16 values and becomes 18 - 16 = 2.
                v = k < values.size() ? values[k] : (double)(k - values.size());
            }
            call(a);
        }
        // Some bodies raise errors on such input, as NoisyOrDist does for an odd count. Clearing
        // them after each function keeps them from carrying over to the next.
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    }
}

}  // namespace
