// Split potentials (decision trees over variables) and the builders that
// make them from tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/pottable.h"
#include "tables/splitpot.h"
#include "textio/FileStr.h"

namespace {

// Builds small trees of split potentials with constant or table leaves, applies one operation to
// each and compares the outcome with values worked out by hand. SetUp makes fresh nodes A and B (2
// states), X (3) and Y (4), whose var members the trees split on. A result is flattened either by
// Leaves, in branch order, or by Dense, as a full table in a chosen node order. An operation that
// returns a potential takes the place of the one it was called on, so tests go on with the
// returned pointer and delete only that. The last tests go the other way, from tables to trees.
class SplitPotTest : public NetTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *X = nullptr, *Y = nullptr;

    SplitPotTest() : NetTest("splits") {}
    void SetUp() override {
        NetTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the nodes would be made on a net that may not exist.
        if (HasFatalFailure()) return;
        A = net->newNode("A", 2);
        B = net->newNode("B", 2);
        X = net->newNode("X", 3);
        Y = net->newNode("Y", 4);
    }
    // A split of the given kind on a variable with constant leaves.
    template <class S, class... Extra>
    static S* Consts(Varbl_bn* var, const std::vector<double>& leaves, Extra... extra) {
        // The constructor has already sized subs: one branch per state for Splita_bn, two for
        // Splito_bn and Splitr_bn, whose extra argument is the value they compare with. The leaves
        // given must match that count.
        S* s = new S(var, extra...);
        EXPECT_EQ(s->subs.num(), (int)leaves.size());
        for (int i = 0; i < s->subs.num(); ++i) s->subs[i] = new ConstantPot(leaves[(size_t)i]);
        return s;
    }
    // The values passed are the true ones. The table stores each divided by factor, so {4, 5, 6}
    // with factor 2 is held as 2, 2.5, 3 and reads back right only when data is multiplied by
    // factor.
    static TablePot* Tab(const BndList_bn& nodes, const std::vector<double>& values, double factor = 1) {
        auto* t = new PotTable_bn(nodes);
        t->allocateOrThrow();
        for (int i = 0; i < t->numEntries; ++i) t->data[i] = (float)(values[(size_t)i] / factor);
        t->factor = factor;
        return new TablePot(t, true);
    }
    // For a potential of another kind the answer is NAN, which equals nothing, so the caller's
    // comparison fails as well and no wrong cast is made.
    static double Value(const Potential* p) {
        EXPECT_EQ(p->getKind(), CONSTANT_POT);
        return p->getKind() == CONSTANT_POT ? static_cast<const ConstantPot*>(p)->value : NAN;
    }
    // Collects leaves depth first in branch order. Whatever is not a constant is cast to a split,
    // so a tree with table branches must go through Dense instead.
    static std::vector<double> Leaves(const Potential* p) {
        std::vector<double> v;
        if (p->getKind() == CONSTANT_POT) return {Value(p)};
        for (const Potential* b : static_cast<const SplitPot*>(p)->subs) {
            std::vector<double> w = Leaves(b);
            v.insert(v.end(), w.begin(), w.end());
        }
        return v;
    }
    // The true values of a potential written into a table over the nodes.
    static std::vector<double> Dense(const Potential& p, const BndList_bn& nodes) {
        PotTable_bn t(nodes);
        t.allocateOrThrow();
        // An entry that toTable leaves out keeps the -1 fill and shows up in the comparison, as
        // the expected values are positive.
        t.fill(-1);
        p.toTable(t);
        std::vector<double> v;
        for (int i = 0; i < t.numEntries; ++i) v.push_back(t.data[i] * t.factor);
        return v;
    }
    static std::string PrintText(const Potential& p) {
        FileStr out;
        p.print(out);
        return Text(out);
    }
};

TEST_F(SplitPotTest, PruneCollapsesEqualBranchesOnly) {
    Potential* p = Prune(Consts<Splita_bn>(&X->var, {1, 1, 1}));
    EXPECT_EQ(Value(p), 1.0);
    delete p;
    // The first and last branches agree and only the middle one differs, so comparing neighbours
    // of the ends is not enough to collapse the split.
    p = Prune(Consts<Splita_bn>(&X->var, {1, 2, 1}));
    EXPECT_EQ(p->getKind(), SPLITA_POT);
    delete p;
    // From the leaves up: an inner split that collapses makes its parent's
    // branches equal.
    Splita_bn* outer = new Splita_bn(&A->var);
    outer->subs[0] = Consts<Splita_bn>(&X->var, {4, 4, 4});
    outer->subs[1] = new ConstantPot(4);
    p = Prune(outer);
    EXPECT_EQ(Value(p), 4.0);
    delete p;
}

TEST_F(SplitPotTest, PointwiseWithAConstantReachesEveryLeafAndPrunes) {
    Potential* p = Consts<Splita_bn>(&X->var, {1, 2, 3});
    p = p->operPointwise(ConstantPot(2), MULTIPLY_OPER);
    EXPECT_EQ(Leaves(p), (std::vector<double>{2, 4, 6}));
    // Multiplying 2, 4, 6 by 0 makes the three leaves equal, so the split itself must go and a
    // single constant remain.
    p = p->operPointwise(ConstantPot(0), MULTIPLY_OPER);
    EXPECT_EQ(Value(p), 0.0);
    delete p;
    // A constant on the left takes the split's place.
    std::unique_ptr<Potential> s(Consts<Splito_bn>(&X->var, {1, 4}, 1));
    // The constant stays the left operand in each leaf: 8 / 1 = 8 and 8 / 4 = 2. The split is only
    // read, which lets the subtraction below use it again.
    p = (new ConstantPot(8))->operPointwise(*s, DIVIDE_OPER);
    ASSERT_EQ(p->getKind(), SPLITO_POT);
    EXPECT_EQ(Leaves(p), (std::vector<double>{8, 2}));
    delete p;
    p = (new ConstantPot(8))->operPointwise(*s, SUBTRACT_OPER);
    EXPECT_EQ(Leaves(p), (std::vector<double>{7, 4}));
    delete p;
}

TEST_F(SplitPotTest, ToTableWritesEveryStateABranchStandsFor) {
    std::unique_ptr<Potential> one(Consts<Splito_bn>(&X->var, {5, 9}, 1));
    // Splito_bn with value 1 gives its first branch to state 1 alone and its second to the other
    // states, hence 9, 5, 9.
    EXPECT_EQ(Dense(*one, List({X})), (std::vector<double>{9, 5, 9}));
    std::unique_ptr<Potential> range(Consts<Splitr_bn>(&Y->var, {5, 9}, 1));
    // Splitr_bn with value 1 gives its first branch to states 0 and 1 and its second to states 2
    // and 3.
    EXPECT_EQ(Dense(*range, List({Y})), (std::vector<double>{5, 5, 9, 9}));
    // A tree over (A, X): A's branches are X splits and a table over X.
    Splita_bn* tree = new Splita_bn(&A->var);
    tree->subs[0] = Consts<Splita_bn>(&X->var, {1, 2, 3});
    tree->subs[1] = Tab(List({X}), {4, 5, 6}, 2);
    std::unique_ptr<Potential> t(tree);
    EXPECT_EQ(Dense(*t, List({A, X})), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // The last node in the list varies fastest. With A last, the two A values for each X state
    // stand side by side: 1 and 4, then 2 and 5, then 3 and 6.
    EXPECT_EQ(Dense(*t, List({X, A})), (std::vector<double>{1, 4, 2, 5, 3, 6}));
}

// Summing a split's own variable out adds its branches.
TEST_F(SplitPotTest, SummingOutTheSplitVariableAddsTheBranches) {
    vec_hv<const Varbl_bn*> vars;
    vars.add(&X->var);
    Potential* p = Consts<Splita_bn>(&X->var, {0.2, 0.3, 0.5});
    p = p->sumOutVars(vars);
    EXPECT_DOUBLE_EQ(Value(p), 1.0);
    delete p;
    vars.clear();
    vars.add(&Y->var);
    p = Consts<Splito_bn>(&Y->var, {0.1, 0.3}, 2);
    p = p->sumOutVars(vars);
    // The first leaf stands for state 2 only and the second for the other three states of Y, so it
    // counts three times: 0.1 + 0.9 = 1.
    EXPECT_NEAR(Value(p), 0.1 + 3 * 0.3, 1e-12);
    delete p;
    // Another variable: each leaf is multiplied by its state count.
    vars.clear();
    vars.add(&A->var);
    p = Consts<Splita_bn>(&X->var, {1, 2, 3});
    p = p->sumOutVars(vars);
    EXPECT_EQ(Leaves(p), (std::vector<double>{2, 4, 6}));
    delete p;
    // Branches that are tables over another variable: summing both out.
    Splita_bn* s = new Splita_bn(&A->var);
    s->subs[0] = Tab(List({X}), {1, 2, 3});
    s->subs[1] = Tab(List({X}), {4, 5, 6});
    // The list still holds A from the step above, so A and X are both summed out here.
    vars.add(&X->var);
    p = s->sumOutVars(vars);
    ASSERT_EQ(p->getKind(), TABLE_POT);
    const PotTable_bn& t = *static_cast<TablePot*>(p)->table;
    // With no variables left, the table has no nodes and a single entry, 1 + 2 + 3 + 4 + 5 + 6 =
    // 21.
    EXPECT_EQ(t.nodes.num(), 0);
    EXPECT_NEAR(t.data[0] * t.factor, 21, 1e-5);
    delete p;
    vars.clear();
}

TEST_F(SplitPotTest, SummingOutARangeSplitsVariableFailsBeforeAnyChange) {
    Splita_bn* outer = new Splita_bn(&A->var);
    // The X split comes first on purpose: an operation that changed branches as it went would
    // already have summed it before meeting the range split on Y.
    outer->subs[0] = Consts<Splita_bn>(&X->var, {1, 2, 3});
    outer->subs[1] = Consts<Splitr_bn>(&Y->var, {5, 6}, 1);
    std::unique_ptr<Potential> tree(outer);
    vec_hv<const Varbl_bn*> vars;
    vars.add(&X->var);
    vars.add(&Y->var);
    EXPECT_FALSE(FailureText([&] { tree->sumOutVars(vars); }).empty());
    // The tree is whole after the failure and still belongs to the unique_ptr, since the failed
    // call returned nothing to take its place.
    EXPECT_EQ(Leaves(tree.get()), (std::vector<double>{1, 2, 3, 5, 6}));
    // Summing out another variable is fine.
    vars.clear();
    vars.add(&B->var);
    Potential* r = Consts<Splitr_bn>(&Y->var, {5, 6}, 1)->sumOutVars(vars);
    EXPECT_EQ(Leaves(r), (std::vector<double>{10, 12}));
    delete r;
    vars.clear();
}

TEST_F(SplitPotTest, ComplexityCountsSplitNodesAndLeaves) {
    Splita_bn* root = new Splita_bn(&A->var);
    root->subs[0] = Consts<Splita_bn>(&X->var, {1, 2, 3});
    root->subs[1] = Consts<Splito_bn>(&Y->var, {4, 5}, 0);
    std::unique_ptr<Potential> tree(root);
    int count = 0;
    // The return value counts leaves, 3 under X and 2 under Y, while the count passed by pointer
    // takes the split nodes: A, X and Y.
    EXPECT_EQ(tree->findComplexity(&count), 5.0);
    EXPECT_EQ(count, 3);
}

TEST_F(SplitPotTest, DupInContextPicksTheBranchOfTheFixedState) {
    std::unique_ptr<Potential> r(Consts<Splitr_bn>(&Y->var, {5, 6}, 1));
    SceneH scene(0.35, 3.0);
    scene.enter(&Y->var, 2);
    std::unique_ptr<Potential> d(r->dupInContext(scene));
    // State 2 is above the split value 1, so the copy is just the second branch, without the
    // split.
    EXPECT_EQ(Value(d.get()), 6.0);
    scene.remove(&Y->var);
    // With no state fixed for Y the whole split is copied: equal in content, but a separate object
    // with its own owner.
    d.reset(r->dupInContext(scene));
    EXPECT_TRUE(d->equals(*r));
    EXPECT_NE(d.get(), r.get());
}

TEST_F(SplitPotTest, EqualityComparesKindVariableValueAndBranches) {
    std::unique_ptr<Potential> a(Consts<Splito_bn>(&X->var, {1, 2}, 1));
    std::unique_ptr<Potential> same(Consts<Splito_bn>(&X->var, {1, 2}, 1));
    // This one and the three after it each differ from a in a single respect, so a comparison that
    // skipped that respect would be caught.
    std::unique_ptr<Potential> value(Consts<Splito_bn>(&X->var, {1, 2}, 2));
    std::unique_ptr<Potential> kind(Consts<Splitr_bn>(&X->var, {1, 2}, 1));
    std::unique_ptr<Potential> var(Consts<Splito_bn>(&Y->var, {1, 2}, 1));
    std::unique_ptr<Potential> leaf(Consts<Splito_bn>(&X->var, {1, 3}, 1));
    EXPECT_TRUE(a->equals(*same));
    for (const Potential* o : {value.get(), kind.get(), var.get(), leaf.get()}) EXPECT_FALSE(a->equals(*o));
}

TEST_F(SplitPotTest, TextAndEquationForms) {
    Splita_bn* root = new Splita_bn(&A->var);
    root->subs[0] = Consts<Splitr_bn>(&Y->var, {1, 2}, 1);
    root->subs[1] = Consts<Splito_bn>(&X->var, {3, 4}, 2);
    std::unique_ptr<Potential> tree(root);
    const std::string text = PrintText(*tree);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix of the text.
    EXPECT_EQ(text.rfind("Split (on var A):\n", 0), 0u) << text;
    EXPECT_NE(text.find("Split (on var Y)\n"), std::string::npos) << text;
    // Each level of the tree adds a tab, and the two branches are labelled by the test that leads
    // to them.
    EXPECT_NE(text.find("\t\t<= 1: 1\n\t\t> 1: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t= 2: 3\n\t\t!= 2: 4\n"), std::string::npos) << text;
    FileStr eqn;
    tree->toEqn(eqn);
    EXPECT_EQ(Text(eqn), "select0 (A,\n\t((Y <= 1) ?\n\t\t1: \n\t\t2),\n\t((X == 2) ?\n\t\t3: \n\t\t4))");
    // A table branch is written in its equation form.
    Splita_bn* s = new Splita_bn(&A->var);
    s->subs[0] = Tab(List({X}), {1, 2, 3});
    s->subs[1] = new ConstantPot(0);
    tree.reset(s);
    FileStr eqn2;
    tree->toEqn(eqn2);
    EXPECT_NE(Text(eqn2).find("ProductTable (1, X, 3, "), std::string::npos) << Text(eqn2);
}

// ---- Builders ----

TEST_F(SplitPotTest, BuildersOnASingleVariable) {
    std::unique_ptr<TablePot> even(Tab(List({A}), {0.5, 0.5}));
    std::unique_ptr<Potential> p(MakeSplitaMaxStrength(*even));
    // Both entries are equal, so the state of A makes no difference and these two builders return
    // a bare constant.
    EXPECT_EQ(Value(p.get()), 0.5);
    p.reset(MakeSplitaSearch(*even));
    EXPECT_EQ(Value(p.get()), 0.5);
    vec_hv<Varbl_bn*> list;
    list.add(&A->var);
    p.reset(MakeSplitaByVarList(*even, list));
    // This builder does not prune: the split stays although both of its leaves are 0.5.
    ASSERT_EQ(p->getKind(), SPLITA_POT);
    EXPECT_EQ(Leaves(p.get()), (std::vector<double>{0.5, 0.5}));
    p.reset(MakeSplita(*even, A->var));
    // MakeSplita makes one split on the given variable and leaves tables as its branches, even
    // when no other variable remains to split on.
    EXPECT_EQ(static_cast<SplitPot*>(p.get())->subs[1]->getKind(), TABLE_POT);
}

TEST_F(SplitPotTest, StrengthSplitsCollapseWhereAParentDoesNotMatter) {
    // Over (A, B), B last, rows (0.3, 0.7) for both states of A.
    std::unique_ptr<TablePot> t(Tab(List({A, B}), {0.3, 0.7, 0.3, 0.7}));
    std::unique_ptr<Potential> p(MakeSplitaMaxStrength(*t));
    ASSERT_EQ(p->getKind(), SPLITA_POT);
    EXPECT_EQ(static_cast<SplitPot*>(p.get())->var, &B->var);
    // The table stores floats, so the leaves equal 0.3f and 0.7f widened to double, not the
    // doubles 0.3 and 0.7.
    EXPECT_EQ(Leaves(p.get()), (std::vector<double>{0.3f, 0.7f}));
    std::unique_ptr<Potential> q(MakeSplitaSearch(*t));
    EXPECT_EQ(static_cast<SplitPot*>(q.get())->var, &B->var);
    // The full tree keeps both levels.
    vec_hv<Varbl_bn*> list;
    // Only A is listed, yet B is split below it too: one split on A and two on B, with four
    // leaves.
    list.add(&A->var);
    std::unique_ptr<Potential> full(MakeSplitaByVarList(*t, list));
    int count = 0;
    EXPECT_EQ(full->findComplexity(&count), 4.0);
    EXPECT_EQ(count, 3);
    // Every tree stands for the same table.
    const std::vector<double> want = {0.3f, 0.7f, 0.3f, 0.7f};
    EXPECT_EQ(Dense(*p, List({A, B})), want);
    EXPECT_EQ(Dense(*full, List({A, B})), want);
    EXPECT_EQ(Dense(*q, List({A, B})), want);
}

TEST_F(SplitPotTest, SearchFindsTheSmallestTree) {
    // Over (A, X): the entries depend on X only where A is 1.
    std::unique_ptr<TablePot> t(Tab(List({A, X}), {0.2, 0.2, 0.2, 0.1, 0.5, 0.4}, 2));
    // With A on top, the row 0.2, 0.2, 0.2 shrinks to one leaf and only the other row needs an X
    // split: 2 splits and 4 leaves. With X on top, each state would need its own A split: 4 splits
    // and 6 leaves.
    std::unique_ptr<Potential> p(MakeSplitaSearch(*t));
    int count = 0;
    EXPECT_EQ(p->findComplexity(&count), 4.0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(static_cast<SplitPot*>(p.get())->var, &A->var);
    std::vector<double> dense = Dense(*p, List({A, X}));
    const double want[6] = {0.2, 0.2, 0.2, 0.1, 0.5, 0.4};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(dense[(size_t)i], want[i], 1e-6);
}

TEST_F(SplitPotTest, LeavesScaleByTheFactorButKeepMarkers) {
    PotTable_bn* t = new PotTable_bn(EmptyBNodes);
    t->allocateOrThrow();
    t->data[0] = 0.25f;
    t->factor = 2;
    TablePot p(t, true);
    vec_hv<Varbl_bn*> none;
    std::unique_ptr<Potential> leaf(MakeSplitaByVarList(p, none));
    // The table has no nodes and one entry, so the tree is a single leaf holding the true value,
    // 0.25 * 2.
    EXPECT_EQ(Value(leaf.get()), 0.5);
    // The marker must come through as it is. Scaled by the factor 2 it would no longer compare
    // equal to ImpossFloat_hv.
    t->data[0] = ImpossFloat_hv;
    leaf.reset(MakeSplitaMaxStrength(p));
    EXPECT_EQ(Value(leaf.get()), (double)ImpossFloat_hv);
}

TEST_F(SplitPotTest, SplittTestPrintsTheStrengthTreeAndTheComparison) {
    // A node without parents: a split on the node itself, 1 split node
    // before and after, unless its states are equally likely.
    struct Case {
        std::vector<float> probs;
        const char* line;
    } cases[] = {
        {{0.2f, 0.8f}, "Num nodes 1 -> 1, num probabs 2 -> 2\n"},
        {{0.5f, 0.5f}, "Num nodes 1 -> 0, num probabs 2 -> 1\n"},
    };
    // A node with no table at all is refused with its error.
    Bnode_bn* bare = net->newNode("Bare", 2);
    BndList_bn bareList = List({bare});
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The table check has to come before any tree is built, since this node has no probabilities
    // to build one from.
    EXPECT_NE(ThrownReport([&] { SplittTest(bareList); }), nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    ScreenOn();
    for (const Case& c : cases) {
        Bnode_bn* n = net->newNode("N", 2);
        // The table runs over the node's parents and then the node itself. With no parents that is
        // the 2 entries filled below.
        auto* t = new PotTable_bn(n->preds_self);
        t->allocateOrThrow();
        for (int i = 0; i < 2; ++i) t->data[i] = c.probs[(size_t)i];
        n->rel.setProbs(t, true);
        BndList_bn list = List({n});
        StartOutput();
        SplittTest(list);
        const std::string out = Output();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // The strength-built tree is printed first.
        EXPECT_EQ(out.rfind(c.probs[0] == c.probs[1] ? "0.5\n" : "Split (on var N):\n", 0), 0u) << out;
    }
}

}  // namespace
