// Node equations kept compiled: the argument reordering checked against a
// lookup by name, compile errors and refreshing, constant nodes as named
// constants, the parents' values, and equation texts that follow renames
// and copies (each undone byte for byte).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "support/net_text.h"
#include "../tables/var_fixture.h"
#include "editing/linkedits.h"
#include "editing/undo.h"
#include "equations/eqneval.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "equations/rewrite.h"
#include "foundation/strin.h"
#include "foundation/numparse.h"
#include "foundation/vect.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

class NodeCompileTest : public NetTest {
protected:
    Bnode_bn* a = nullptr;    // continuous
    Bnode_bn* ab = nullptr;   // continuous, a longer name beginning with a's
    Bnode_bn* y = nullptr;    // three states
    Bnode_bn* x = nullptr;    // states false, true; parents a, ab, y
    Bnode_bn* z = nullptr;    // continuous; parent a

    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        a = Continuous("a");
        ab = Continuous("ab");
        y = net->newNode("y", 3);
        y->var.statenames = Texts({"s0", "s1", "s2"});
        x = net->newNode("x", 2);
        x->var.statenames = Texts({"false", "true"});
        z = Continuous("z");
        for (Bnode_bn* p : {a, ab, y}) ASSERT_EQ(AddLink_ibn(p, x), nullptr);
        ASSERT_EQ(AddLink_ibn(a, z), nullptr);
        net->undoer.setNumUndos(100, 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    Bnode_bn* Continuous(const char* name) {
        Bnode_bn* n = net->newNode(name, 0);
        n->var.discrete = CONTINUOUS_VAR;
        return n;
    }
    // Sets a text without reading it (as a net file may hold one).
    static void RawText(Bnode_bn* node, const char* text) { node->rel.setEqnText(text ? NewStrCopy_hv(text) : nullptr); }
    static std::string Eqn(const Bnode_bn* node) { return node->rel.eqntext ? node->rel.eqntext : ""; }
};

// The reordering moves each input's value to the argument of the same name;
// the oracle looks every argument up by name among the inputs.
TEST_F(NodeCompileTest, ArgumentReorderingAgreesWithALookupByName) {
    struct Case {
        const char* text;
        bool identity;
    } cases[] = {
        {"x (a, ab, y) = a > ab", true},           // the parents in link order: no reordering
        {"x (a, ab) = a > ab", false},             // fewer arguments than parents
        {"x (ab, a, y) = a > ab", false},          // another order
        {"p (x | a, ab, y) = a > ab", false},      // probabilistic: the node comes first
        {"p (x | y) = y == s1", false},
        {"P (x) = 0.5", false},
    };
    const double inputs[] = {10, 20, 2, 1};   // a, ab, y, x
    const char* inputNames[] = {"a", "ab", "y", "x"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        SetNodeEquation_bn(x, k.text);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ProbFunc_hv* pf = x->rel.getEqnCompiled();
        ASSERT_NE(pf, nullptr);
        EXPECT_EQ(x->rel.argorder == nullptr, k.identity);
        vec_hv<double> scratch;
        for (int i = 0; i < 8; ++i) scratch.add(-99);
        const double* args = ReorderArgs_hv(inputs, x->rel.argorder, 4, scratch);
        const int n = pf->func->formals.count;
        for (int i = 0; i < n; ++i) {
            const char* name = pf->func->formals[i].name;
            int at = -1;
            for (int j = 0; j < 4; ++j)
                if (std::strcmp(inputNames[j], name) == 0) at = j;
            ASSERT_GE(at, 0) << name;
            EXPECT_EQ(args[i], inputs[at]) << name;
        }
        // The compiled form is kept until something drops it.
        EXPECT_EQ(x->rel.getEqnCompiled(), pf);
    }
}

TEST_F(NodeCompileTest, LinkNamesAreTheInputNames) {
    char** names = new char*[3]();
    names[1] = NewStrCopy_hv("b");   // ab goes by b; the others by their names
    ASSERT_EQ(x->setLinkNames(names, 3), Okay_rept_hv);
    SetNodeEquation_bn(x, "x (a, b, y) = a > b");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_NE(x->rel.getEqnCompiled(), nullptr);
    EXPECT_EQ(x->rel.argorder, nullptr);
    // A link name changed behind the compiled form: the arguments no longer
    // match, so the compiled form is dropped (nothing is then evaluated by
    // position), and reading the text again fails.
    delete[] x->rel.linknames[1];
    x->rel.linknames[1] = NewStrCopy_hv("c");
    delete[] x->rel.argorder;
    x->rel.argorder = nullptr;
    ClearErrors_ihv(*env, XXX_ERR, false);
    rept_hv* r = x->rel.compileEqn();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2011);
    EXPECT_EQ(Mesg(r),
              "equation for >-node 'x' contains argument 'b', which does not match any of its input names or parent "
              "names");
    EXPECT_EQ(x->rel.eqncompiled, nullptr);
    EXPECT_EQ(x->rel.argorder, nullptr);
    EXPECT_EQ(x->rel.getEqnCompiled(), nullptr);
    EXPECT_NE(LastErrorNumber(), 0);
}

TEST_F(NodeCompileTest, CompileErrorsAndRefreshing) {
    // No text.
    rept_hv* r = x->rel.compileEqn();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2017);
    EXPECT_EQ(Mesg(r), ">-node 'x' doesnt have a defining equation");
    EXPECT_EQ(x->rel.getEqnCompiled(), nullptr);
    EXPECT_EQ(RefreshEqn(*x), NoReq_rept_hv);
    // A text that does not read (as a net file may hold): the parser's
    // number, reworded, and the next use tries again.
    RawText(x, "p (x | a) = a > zz");
    RawText(z, "z (a) = a * 2");
    ClearErrors_ihv(*env, XXX_ERR, false);
    r = x->rel.compileEqn();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2091);
    EXPECT_EQ(Mesg(r).rfind("problem with equation of >-node 'x':  unknown name 'zz'", 0), 0u) << Mesg(r);
    EXPECT_EQ(x->rel.eqncompiled, nullptr);
    // Refreshing a list: every node is compiled, the first error returned.
    ClearErrors_ihv(*env, XXX_ERR, false);
    r = RefreshEqns(List({a, x, z}));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2091);
    EXPECT_NE(z->rel.eqncompiled, nullptr);
    RawText(x, "p (x | a) = a > 3");
    EXPECT_EQ(x->rel.eqncompiled, nullptr);
    EXPECT_EQ(RefreshEqns(List({a, x, z})), Okay_rept_hv);
    ASSERT_NE(x->rel.eqncompiled, nullptr);
    ASSERT_NE(x->rel.argorder, nullptr);
    // Changing a parent's states drops the compiled forms that may name them.
    ASSERT_NE(z->rel.getEqnCompiled(), nullptr);
    InvalidateCompiledEqnsAndCalcval(*a);
    EXPECT_EQ(x->rel.eqncompiled, nullptr);
    EXPECT_EQ(x->rel.argorder, nullptr);
    EXPECT_EQ(z->rel.eqncompiled, nullptr);
    // A new text drops the compiled form, and its undo too.
    ASSERT_NE(z->rel.getEqnCompiled(), nullptr);
    SetNodeEquation_bn(z, "z (a) = a * 3");
    EXPECT_EQ(z->rel.eqncompiled, nullptr);
    ASSERT_NE(z->rel.getEqnCompiled(), nullptr);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(z->rel.eqncompiled, nullptr);
    EXPECT_EQ(Eqn(z), "z (a) = a * 2");
}

// Compiling the net compiles its equations afresh, whatever becomes of the
// rest of the compilation.
TEST_F(NodeCompileTest, CompilingTheNetCompilesItsEquations) {
    RawText(z, "z (a) = a * 2");
    RawText(x, "p (x | a) = a > 3");
    ASSERT_EQ(z->rel.eqncompiled, nullptr);
    CompileNet_bn(net);
    EXPECT_NE(z->rel.eqncompiled, nullptr);
    EXPECT_NE(x->rel.eqncompiled, nullptr);
    EXPECT_NE(x->rel.argorder, nullptr);
}

TEST_F(NodeCompileTest, NodesWithEquations) {
    Bnode_bn* k = Continuous("k");
    k->kind = CONSTANT_NODE;
    RawText(k, "k () = 2");
    RawText(z, "z (a) = a * 2");
    RawText(x, "p (x | a) = a > zz");   // does not compile
    struct Case {
        bool includeConst, requireCompiled;
        std::vector<Bnode_bn*> want;
    } cases[] = {
        {false, false, {x, z}},
        {true, false, {x, z, k}},
        {false, true, {z}},
    };
    for (const Case& c : cases) {
        BndList_bn in = List({a, x, z, k}), out = List({y});
        GetNodesWithEqns(out, in, c.includeConst, c.requireCompiled);
        ASSERT_EQ(out.num(), (int)c.want.size());
        for (int i = 0; i < out.num(); ++i) EXPECT_EQ(out[i], c.want[i]);
        // The same list in and out.
        GetNodesWithEqns(in, in, c.includeConst, c.requireCompiled);
        ASSERT_EQ(in.num(), (int)c.want.size());
        for (int i = 0; i < in.num(); ++i) EXPECT_EQ(in[i], c.want[i]);
    }
}

// A constant node is a named constant of its own net: one named pi shadows
// the built-in there and nowhere else, and a new value is seen once the
// constants are registered again.
TEST_F(NodeCompileTest, ConstantNodeShadowsABuiltInForItsNetOnly) {
    Bnode_bn* pi = Continuous("pi");
    pi->kind = CONSTANT_NODE;
    pi->finding.real = 3;
    net->constantsRegistered = false;
    SetNodeEquation_bn(z, "z (a) = a * pi");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    auto value = [&](Bnode_bn* node) {
        ProbFunc_hv* pf = node->rel.getEqnCompiled();
        EXPECT_NE(pf, nullptr);
        if (!pf) return UndefDbl_hv;
        const double in[] = {2};
        double out = 0;
        EXPECT_EQ(eval_num_eqn(pf->func->body.tree, node->net->eqncontext, in, &out), nullptr);
        return out;
    };
    EXPECT_EQ(value(z), 6);
    // Another net reads pi as the built-in.
    Bnet_bn other("Other", env);
    Bnode_bn* oa = other.newNode("a", 0);
    oa->var.discrete = CONTINUOUS_VAR;
    Bnode_bn* oz = other.newNode("z", 0);
    oz->var.discrete = CONTINUOUS_VAR;
    ASSERT_EQ(AddLink_ibn(oa, oz), nullptr);
    SetNodeEquation_bn(oz, "z (a) = a * pi");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_DOUBLE_EQ(value(oz), 2 * 3.141592653589793);
    // A new value: the constant is updated in place once registered again.
    pi->finding.real = 4;
    EXPECT_EQ(value(z), 6);
    net->constantsRegistered = false;
    RegisterConstNodes(*net);
    EXPECT_EQ(value(z), 8);
    EXPECT_EQ(value(oz), 2 * 3.141592653589793);
    // A discrete constant stands for its state index, -3 without one.
    Bnode_bn* d = net->newNode("d", 3);
    d->kind = CONSTANT_NODE;
    net->constantsRegistered = false;
    RegisterConstNodes(*net);
    EqnConst_hv* c = LookupConst_hv("d", net->eqncontext);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value.state, UNDEF_STATE);
    EXPECT_EQ(LookupConst_hv("d", other.eqncontext), nullptr);
}

TEST_F(NodeCompileTest, ParentValues) {
    vec_hv<double> v;
    // Calculated values: a continuous parent's real, a discrete one's state.
    a->calcval.real = 1.5;
    ab->calcval.real = -2;
    y->calcval.state = 2;
    ASSERT_TRUE(GetPredValsForEqnChecked(*x, v));
    ASSERT_EQ(v.num(), 3);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -2);
    EXPECT_EQ(v[2], 2);
    y->calcval.state = UNDEF_STATE;
    EXPECT_FALSE(GetPredValsForEqnChecked(*x, v));
    y->calcval.state = 0;
    ab->calcval.real = UndefDbl_hv;
    EXPECT_FALSE(GetPredValsForEqnChecked(*x, v));
    // Drawn values: a discrete parent without a drawn state takes it from
    // its drawn real, by its levels, and keeps it.
    const double levels[] = {0, 10, 20};
    y->var.setLevels(levels, 3);
    a->value39 = 7;
    ab->value39 = 8;
    y->state39 = UNDEF_STATE;
    y->value39 = 10;
    ASSERT_EQ(GetPredValsForEqn(*x, v, "sampling: "), 0);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], 8);
    EXPECT_EQ(v[2], 1);
    EXPECT_EQ(y->state39, 1);
    // A value past the states: -3, with an error only when a prefix is given.
    y->var.setLevels(nullptr, 0);
    y->state39 = UNDEF_STATE;
    y->value39 = 7;
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GetPredValsForEqn(*x, v, nullptr), -3);
    EXPECT_EQ(LastErrorNumber(), 0);
    y->state39 = UNDEF_STATE;
    EXPECT_EQ(GetPredValsForEqn(*x, v, "sampling: "), -3);
    EXPECT_EQ(LastErrorNumber(), -3417);
    EXPECT_EQ(LastErrorMesg(), "sampling: node 'x', couldn't find valid value for parent 'y'");
}

// Random node equations of both forms print, read back as the same
// equation, and print the same again.
TEST_F(NodeCompileTest, RandomNodeEquationsPrintAndReadBackTheSame) {
    std::mt19937 rng(40);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    bool both = true;   // ab is an input too
    std::function<std::string(int)> num = [&](int depth) -> std::string {
        const int k = depth <= 0 ? pick(3) : pick(9);
        const std::string l = depth > 0 ? num(depth - 1) : "", r = depth > 0 ? num(depth - 1) : "";
        switch (k) {
            case 0: {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.*g", 1 + pick(5), (double)(rng() % 100000) / 100);
                return buf;
            }
            case 1: return pick(2) && both ? "ab" : "a";
            case 2: return "pi";
            case 3: return "(" + l + ") + (" + r + ")";
            case 4: return "(" + l + ") * (" + r + ")";
            case 5: return "(" + l + ") / (" + r + ")";
            case 6: return "-(" + l + ")";
            case 7: return "max (" + l + ", " + r + ")";
            default: {
                const std::string c = both ? "a > ab" : "a > 1";
                return pick(2) ? "if (" + c + ", " + l + ", " + r + ")" : "(" + c + ") ? (" + l + ") : (" + r + ")";
            }
        }
    };
    auto print = [&](const ProbFunc_hv* pf) {
        strin_hv s;
        pf->print(s, net->eqncontext);
        return std::string(s.start ? s.start : "", (size_t)s.num());
    };
    for (int trial = 0; trial < 200; ++trial) {
        const bool prob = pick(2) != 0;
        both = prob;
        Bnode_bn* node = prob ? x : z;
        const std::string text = prob ? "p (x | a, ab) = x ? (" + num(1 + pick(3)) + ") : (" + num(1 + pick(3)) + ")"
                                      : "z (a) = " + num(1 + pick(3));
        SCOPED_TRACE(text);
        ProbFunc_hv* pf = nullptr;
        rept_hv* r = ParseNodeEqn(*node, text.c_str(), net->eqncontext, &pf, nullptr);
        ASSERT_NE(pf, nullptr) << Mesg(r);
        const std::string printed = print(pf);
        ProbFunc_hv* again = nullptr;
        r = ParseNodeEqn(*node, printed.c_str(), net->eqncontext, &again, nullptr);
        ASSERT_NE(again, nullptr) << printed << ": " << Mesg(r);
        EXPECT_EQ(print(again), printed);
        EXPECT_EQ(again->deterministic, pf->deterministic);
        EXPECT_EQ(again->func->formals.count, pf->func->formals.count);
        AssocFlattenEqn(pf->func->body.tree);
        AssocFlattenEqn(again->func->body.tree);
        EXPECT_TRUE(again->func->body.tree->equals(pf->func->body.tree)) << printed;
        delete pf;
        delete again;
    }
}

// The flag telling that the tables may be out of date with the equation
// comes back with the text.
TEST_F(NodeCompileTest, EquationEditsUndoExactly) {
    SetNodeEquation_bn(z, "z (a) = a * 2");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    for (int dirty : {1, 0}) {
        SCOPED_TRACE(dirty);
        z->rel.EqnDirty = dirty;
        const std::string before = WrittenNetText(env, net);
        SetNodeEquation_bn(z, "z (a) = a * 3");
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ASSERT_TRUE(UndoLastOper(net, false));
        EXPECT_EQ(WrittenNetText(env, net), before);
    }
    // A new link name drops the compiled form, which reads inputs by it.
    ASSERT_NE(z->rel.getEqnCompiled(), nullptr);
    ASSERT_EQ(z->setLinkName(0, NewStrCopy_hv("q"), 0, 3), Okay_rept_hv);
    EXPECT_EQ(z->rel.eqncompiled, nullptr);
    // The text still names the input a, which now goes by q.
    EXPECT_EQ(z->rel.getEqnCompiled(), nullptr);
    EXPECT_NE(LastErrorNumber(), 0);
}

// ---- Renames and copies -------------------------------------------------------------------

TEST_F(NodeCompileTest, RenameRewritesOnlyTheNamesOfTheNodeAndUndoesExactly) {
    SetNodeEquation_bn(x, "p (x | a, ab) = a > 3 ? 0.2 + ab : pi * a");
    SetNodeEquation_bn(z, "z (a) = a * 2");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string before = WrittenNetText(env, net);
    SetNodeName_bn(a, "b");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(Eqn(x), "p (x | b, ab) = b > 3 ? 0.2 + ab : pi * b");
    EXPECT_EQ(Eqn(z), "z (b) = b * 2");
    ASSERT_NE(x->rel.getEqnCompiled(), nullptr);
    const std::string after = WrittenNetText(env, net);
    // One undo takes back the name and every text.
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(WrittenNetText(env, net), before);
    ASSERT_EQ(RedoNetOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), after);
    ASSERT_TRUE(UndoLastOper(net, false));
    // The node's own equation: its name on the left and in the body.
    SetNodeEquation_bn(z, "z (a) = a * 2");
    Bnode_bn* w = Continuous("w");
    ASSERT_EQ(AddLink_ibn(z, w), nullptr);
    SetNodeEquation_bn(w, "w (z) = z + 1");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    SetNodeName_bn(z, "zed");
    EXPECT_EQ(Eqn(z), "zed (a) = a * 2");
    EXPECT_EQ(Eqn(w), "w (zed) = zed + 1");
    // A child that names the parent by its link name is left alone.
    char** names = new char*[1]();
    names[0] = NewStrCopy_hv("q");
    ASSERT_EQ(w->setLinkNames(names, 3), Okay_rept_hv);
    SetNodeEquation_bn(w, "w (q) = q + 1");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    SetNodeName_bn(z, "zz");
    EXPECT_EQ(Eqn(w), "w (q) = q + 1");
}

TEST_F(NodeCompileTest, RenameLeavesEquationsThatDoNotReadWithAWarning) {
    SetNodeEquation_bn(x, "p (x | a) = a > 3 ? 0.2 : 0.7");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    // The node's own equation does not read: nothing is rewritten, the
    // children included, and the rename goes on.
    RawText(a, "a () = 1 +");
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodeName_bn(a, "b");
    EXPECT_STREQ(a->getName(), "b");
    EXPECT_EQ(Eqn(a), "a () = 1 +");
    EXPECT_EQ(Eqn(x), "p (x | a) = a > 3 ? 0.2 : 0.7");
    rept_hv* w = LatestReport(WARNING_ERR);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->number, -2614);
    EXPECT_EQ(Mesg(w).rfind("couldn't adjust the equation of >-node a for the >-node changing its name, because of "
                            "parsing problem: ",
                            0),
              0u)
        << Mesg(w);
    EXPECT_EQ(LatestReport(ERROR_ERR), nullptr);
    // A child's equation that does not read.
    RawText(a, nullptr);
    RawText(z, "z (b) = b +");
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodeName_bn(a, "c");
    EXPECT_EQ(Eqn(z), "z (b) = b +");
    w = LatestReport(WARNING_ERR);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->number, -2782);
    EXPECT_EQ(Mesg(w).rfind("couldn't adjust the equation of >-node z for the name change of its parent >-node b, "
                            "because of parsing problem: ",
                            0),
              0u)
        << Mesg(w);
}

TEST_F(NodeCompileTest, CopiesFollowTheCopiesNamesAndUndoExactly) {
    SetNodeEquation_bn(x, "p (x | a, ab) = a > 3 ? 0.2 + ab : 0.7");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string before = WrittenNetText(env, net);
    nodelist_bn* list = NewNodeList2_bn(0, net);
    AddNodeToList_bn(a, list, -10);
    AddNodeToList_bn(x, list, -10);
    nodelist_bn* copies = CopyNodes_bn(list, net, nullptr);
    ASSERT_NE(copies, nullptr) << LastErrorMesg();
    ASSERT_EQ(NthNode_bn(copies, 1)->getName(), std::string("x1"));
    // ab was not copied: the copy keeps it as its parent, and its name.
    EXPECT_EQ(Eqn(NthNode_bn(copies, 1)), "p (x1 | a1, ab) = a1 > 3 ? 0.2 + ab : 0.7");
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(WrittenNetText(env, net), before);
    DeleteNodeList_bn(copies);
    DeleteNodeList_bn(list);
}

// Names decided on the source text, all at once: a parent X copied as X1
// beside a parent X1 copied as X2 does not turn both into X2.
TEST_F(NodeCompileTest, CopyRenamesInOnePass) {
    Bnet_bn dest("Dest", env);
    Bnet_bn src("Src", env);
    Bnode_bn* p = src.newNode("X", 0);
    p->var.discrete = CONTINUOUS_VAR;
    Bnode_bn* p1 = src.newNode("X1", 0);
    p1->var.discrete = CONTINUOUS_VAR;
    Bnode_bn* c = src.newNode("C", 0);
    c->var.discrete = CONTINUOUS_VAR;
    ASSERT_EQ(AddLink_ibn(p, c), nullptr);
    ASSERT_EQ(AddLink_ibn(p1, c), nullptr);
    SetNodeEquation_bn(c, "C (X, X1) = X - X1");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    dest.newNode("X", 0);
    nodelist_bn* list = NewNodeList2_bn(0, &src);
    for (Bnode_bn* n : {p, p1, c}) AddNodeToList_bn(n, list, -10);
    nodelist_bn* copies = CopyNodes_bn(list, &dest, nullptr);
    ASSERT_NE(copies, nullptr) << LastErrorMesg();
    const std::string n0 = NthNode_bn(copies, 0)->getName(), n1 = NthNode_bn(copies, 1)->getName();
    ASSERT_EQ(n0, "X1");
    ASSERT_EQ(n1, "X2");
    EXPECT_EQ(Eqn(NthNode_bn(copies, 2)), "C (" + n0 + ", " + n1 + ") = " + n0 + " - " + n1);
    DeleteNodeList_bn(copies);
    DeleteNodeList_bn(list);
}

TEST_F(NodeCompileTest, CopyOfAnEquationThatDoesNotReadKeepsItWithAWarning) {
    RawText(x, "p (x | a) = a >");
    nodelist_bn* list = NewNodeList2_bn(0, net);
    AddNodeToList_bn(x, list, -10);
    ClearErrors_ihv(*env, XXX_ERR, false);
    nodelist_bn* copies = CopyNodes_bn(list, net, nullptr);
    ASSERT_NE(copies, nullptr) << LastErrorMesg();
    EXPECT_EQ(Eqn(NthNode_bn(copies, 0)), "p (x | a) = a >");
    rept_hv* w = LatestReport(WARNING_ERR);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->number, -3383);
    EXPECT_EQ(Mesg(w).rfind("couldn't adjust the equation of >-node x1 for the >-node being duplicated", 0), 0u)
        << Mesg(w);
    DeleteNodeList_bn(copies);
    DeleteNodeList_bn(list);
}

}  // namespace
