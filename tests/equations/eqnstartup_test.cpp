// The equations' start-up and close: the root context and its constants,
// the type names and shared values, nets' contexts beneath the root, and a
// close and a new start that leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "support/library_fixture.h"
#include "editing/eqnhooks.h"
#include "equations/eqncontext.h"
#include "equations/exprparse.h"
#include "equations/functions.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/eqnhooks.h"

namespace {

// What start-up must leave: the five constants in order with their values
// and kinds, the type names, the default slot and the shared numbers.
void ExpectStartedState() {
    ASSERT_NE(GlobalEqnContext_hv, nullptr);
    EXPECT_EQ(GlobalEqnContext_hv->parents.count, 0);
    struct Const {
        const char* name;
        double real;      // NaN: the undefined value
        int state;
        VarDiscreteEN kind;
    } consts[] = {
        {"pi", 3.141592653589793, UNDEF_STATE, CONTINUOUS_VAR},
        {"deg", 0.017453292519943295, UNDEF_STATE, CONTINUOUS_VAR},
        {"Infinity", InfinityDbl_hv, UNDEF_STATE, CONTINUOUS_VAR},
        {"true", NAN, 1, DISCRETE_VAR},
        {"false", NAN, 0, DISCRETE_VAR},
    };
    ASSERT_EQ(GlobalEqnContext_hv->constants.count, 5);
    for (int i = 0; i < 5; ++i) {
        const Const& want = consts[i];
        SCOPED_TRACE(want.name);
        EqnConst_hv* c = LookupConst_hv(want.name, GlobalEqnContext_hv);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(GlobalEqnContext_hv->constants[i], c);
        EXPECT_EQ(c->context, GlobalEqnContext_hv);
        EXPECT_STREQ(c->getName(), want.name);
        EXPECT_EQ(c->value.state, want.state);
        if (std::isnan(want.real)) {
            EXPECT_EQ(c->value.real, UndefDbl_hv);
        } else {
            EXPECT_EQ(c->value.real, want.real);
        }
        EXPECT_EQ(c->var.discrete, want.kind);
        EXPECT_EQ(c->var.numstates, want.kind == DISCRETE_VAR ? 2 : 0);
    }
    EXPECT_EQ(0.017453292519943295, 3.141592653589793 / 180);
    const char* names[7] = {"none", "boolean", "state", "integer", "real", "numeric", "any"};
    for (int t = NONE_ETYPE; t <= ANY_ETYPE; ++t) EXPECT_STREQ(Etype_Strs_hv[t], names[t]);
    EXPECT_EQ(RealVar.type, REAL_ETYPE);
    EXPECT_EQ(RealVar.name, nullptr);
    EXPECT_EQ(Numc_0.value, 0);
    EXPECT_EQ(Numc_1.value, 1);
    EXPECT_EQ(Numc_Inf.value, InfinityDbl_hv);
    EXPECT_EQ(Numc_NegInf.value, NegInfinityDbl_hv);
    for (const exprnn_hv* n : {&Numc_0, &Numc_1, &Numc_Inf, &Numc_NegInf}) {
        EXPECT_EQ(n->digits, DEFAULT_EQN_DIGITS);
        EXPECT_EQ(n->units, nullptr);
    }
}

class EqnStartupTest : public StartedLibraryTest {};

TEST_F(EqnStartupTest, TheRootHoldsTheBuiltInConstants) {
    ExpectStartedState();
    // A second start without a close keeps the root and doubles nothing.
    EqnConx_hv* root = GlobalEqnContext_hv;
    const int funcs = root->functions.count;
    InitEquation_hv(true);
    EXPECT_EQ(GlobalEqnContext_hv, root);
    EXPECT_EQ(root->functions.count, funcs);
    ExpectStartedState();
}

TEST_F(EqnStartupTest, EachNetHasAContextBeneathTheRoot) {
    std::unique_ptr<Bnet_bn> n1(new Bnet_bn("N1", env)), n2(new Bnet_bn("N2", env));
    ASSERT_NE(n1->eqncontext, nullptr);
    ASSERT_EQ(n1->eqncontext->parents.count, 1);
    EXPECT_EQ(n1->eqncontext->parents[0], GlobalEqnContext_hv);
    EqnConst_hv* pi = LookupConst_hv("pi", GlobalEqnContext_hv);
    EXPECT_EQ(LookupConst_hv("pi", n1->eqncontext), pi);
    // A constant node named pi in one net shadows the root's for that net only.
    EqnConst_hv* mine = AddEqnConst_hv(n1->eqncontext, "pi", 3, 3, ContinVarModel);
    EXPECT_EQ(LookupConst_hv("pi", n1->eqncontext), mine);
    EXPECT_EQ(LookupConst_hv("pi", n2->eqncontext), pi);
    EXPECT_EQ(pi->value.real, 3.141592653589793);
    // Booleans read in a net's context name the root's constants.
    exprn_hv* e = nullptr;
    int type = 0;
    ASSERT_EQ(ParseExprn("true", n1->eqncontext, &e, &type), nullptr);
    ASSERT_EQ(e->kind, CONST_EXPRN);
    EXPECT_EQ(static_cast<exprnc_hv*>(e)->constant, LookupConst_hv("true", GlobalEqnContext_hv));
    delete e;
}

// The services the model and editing reach through hooks are filled at
// start-up, and do what the equation subsystem does: a delay text parsed,
// evaluated and printed through them reads, computes and prints as itself.
TEST_F(EqnStartupTest, StartUpFillsTheEquationHooks) {
    EXPECT_EQ(EqnModelHooks.deleteProbBound, &DeleteProbBound_hv);
    EXPECT_EQ(EqnModelHooks.deleteProbFunc, &DeleteProbFunc_hv);
    EXPECT_EQ(EqnModelHooks.exprnToString, &ToNewString);
    ASSERT_NE(EqnEditHooks.parseExprn, nullptr);
    ASSERT_NE(EqnEditHooks.evalNumEqn, nullptr);
    ASSERT_NE(EqnEditHooks.checkNodeEqn, nullptr);
    std::unique_ptr<Bnet_bn> net(new Bnet_bn("N", env));
    exprn_hv* e = nullptr;
    int type = NONE_ETYPE;
    ASSERT_EQ(EqnEditHooks.parseExprn("2 * pi", net->eqncontext, &e, &type), nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(type >= INTEGER_ETYPE && type <= ANY_ETYPE) << type;   // numeric, as a delay must be
    double x = 0;
    EXPECT_EQ(EqnEditHooks.evalNumEqn(e, net->eqncontext, nullptr, &x), nullptr);
    EXPECT_EQ(x, 2 * 3.141592653589793);
    char* text = EqnModelHooks.exprnToString(e, net->eqncontext);
    EXPECT_STREQ(text, "2 * pi");
    delete[] text;
    delete e;
    // A text that does not parse is refused with a serious report.
    e = nullptr;
    rept_hv* r = EqnEditHooks.parseExprn("2 *", net->eqncontext, &e, &type);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(r->severity, ERROR_ERR);
    EXPECT_EQ(e, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// The library closed and started again: the same root contents, and under
// ASan nothing of the first root leaks.
class EqnRestartTest : public OwnLibraryTest {};

TEST_F(EqnRestartTest, CloseAndStartAgain) {
    ExpectStartedState();
    // A net's constant in the root's last moments goes with its net.
    {
        std::unique_ptr<Bnet_bn> net(new Bnet_bn("N", env));
        AddEqnConst_hv(net->eqncontext, "pi", 3, 3, ContinVarModel);
    }
    CloseLibrary();
    EXPECT_EQ(GlobalEqnContext_hv, nullptr);
    InitEquation_hv(false);   // nothing to close: nothing happens
    EXPECT_EQ(GlobalEqnContext_hv, nullptr);
    ASSERT_TRUE(StartLibrary());
    env = CurEnv_hv;
    ExpectStartedState();
    // The module alone, closed and started again within a running library.
    InitEquation_hv(false);
    EXPECT_EQ(GlobalEqnContext_hv, nullptr);
    InitEquation_hv(true);
    ExpectStartedState();
}

}  // namespace
