// Discretizing nodes from the values cases give them, and adding nodes to a
// net from case data files and knowledge-base case files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/caserecord.h"
#include "foundation/numparse.h"
#include "learning/discretize.h"
#include "model/discretizer.h"
#include "learning/learnrun_fixture.h"
#include "learning/nodesfromcases.h"
#include "tables/value.h"
#include "tables/variable.h"

namespace {

class NodesFromCasesTest : public LearnRunTest {
protected:
    std::vector<double> Entries(Bnode_bn* nd) {
        if (!nd->discretizer) return {};
        return std::vector<double>(nd->discretizer->entries.begin(), nd->discretizer->entries.end());
    }
    std::vector<double> Ends(Bnode_bn* nd) {
        if (!nd->discretizer) return {};
        return std::vector<double>(nd->discretizer->intervalEnds.begin(), nd->discretizer->intervalEnds.end());
    }
    std::vector<double> LevelsOf(Bnode_bn* nd) {
        const double* lv = nd->var.levels;
        if (!lv) return {};
        return std::vector<double>(lv, lv + nd->var.numLevels());
    }
    // A continuous node that has collected the values.
    Bnode_bn* Collected(const char* name, const std::vector<double>& values) {
        Bnode_bn* nd = net->newNode(name, 0);
        nd->discretizer = new Discretizer(nd->var);
        for (double x : values) nd->discretizer->addEntry(x);
        return nd;
    }
    Bnode_bn* Named(const char* name) { return GetNodeNamed_bn(name, net); }
};

TEST_F(NodesFromCasesTest, CasesEnterTheirValuesForDiscretization) {
    Bnode_bn* X = net->newNode("X", 0);
    Bnode_bn* D = net->newNode("D", 2);
    ASSERT_EQ(X->var.discrete, CONTINUOUS_VAR);
    BndList_bn nodes;
    nodes.add(X);
    nodes.add(D);
    struct Row {
        const char* what;
        int kind;   // 0 real, 1 interval, 2 Gaussian
        double a, b;
        std::vector<double> entries, ends;
    };
    const double inf = InfinityDbl_hv, ninf = NegInfinityDbl_hv;
    const std::vector<Row> rows = {
        {"interval", 1, 2, 6, {4}, {2, 6}},
        {"open below", 1, ninf, 6, {6}, {ninf, 6}},
        {"open above", 1, 2, inf, {2}, {2, inf}},
        {"Gaussian", 2, 10, 2, {10}, {8, 12}},
        {"real", 0, 7.5, 0, {7.5}, {}},
        {"no value", 0, UndefDbl_hv, 0, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        delete X->discretizer;
        X->discretizer = nullptr;
        icase_bn cs(nodes, false);
        if (r.kind == 1) cs.getValue(0).makeInterval(r.a, r.b);
        else if (r.kind == 2) cs.getValue(0).makeGaussian(r.a, r.b);
        else cs.getValue(0).real = r.a;
        cs.getValue(1).setState(1, D->var);
        EnterCaseForDiscretization(cs);
        EXPECT_EQ(Entries(X), r.entries);
        EXPECT_EQ(Ends(X), r.ends);
        EXPECT_EQ(D->discretizer, nullptr);   // only continuous nodes collect
    }
}

TEST_F(NodesFromCasesTest, FewDistinctValuesMakeADiscreteNode) {
    LearnControl control;
    LearnWork work(control);
    Bnode_bn* two = Collected("Two", {1, 4, 4, 1, 1});
    Bnode_bn* seven = Collected("Seven", {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7});
    Varbls vars;
    vars.add(&two->var);
    vars.add(&seven->var);
    StartOutput();
    DoDiscretization(vars, false, &work);
    EXPECT_EQ(Output(), "");   // no question without asking
    EXPECT_EQ(two->var.discrete, DISCRETE_VAR);
    EXPECT_EQ(two->getNumStates(), 2);
    EXPECT_EQ(LevelsOf(two), (std::vector<double>{1, 4}));
    EXPECT_EQ(seven->var.discrete, CONTINUOUS_VAR);
    ASSERT_EQ(seven->getNumStates(), 3);
    std::vector<double> th = LevelsOf(seven);
    ASSERT_EQ(th.size(), 4u);
    EXPECT_EQ(th.front(), 1);
    EXPECT_EQ(th.back(), 7);
    EXPECT_TRUE(work.discretized);
    EXPECT_EQ(work.discretizeResult, 3);
    // Nodes with states are left alone unless redone.
    seven->discretizer->addEntry(100);
    DoDiscretization(vars, false, &work);
    EXPECT_EQ(LevelsOf(seven).back(), 7);
    DoDiscretization(vars, true, &work);
    EXPECT_EQ(LevelsOf(seven).back(), 100);
}

TEST_F(NodesFromCasesTest, CaseFileGivesNodesStatesAndTheClass) {
    LearnControl control;
    LearnWork work(control);
    const std::string before = Text();
    std::string text = "A\tB\tC\n";
    for (int i = 0; i < 14; ++i) text += std::to_string(i % 7) + "\t" + (i % 2 ? "yes" : "no") + "\t" + std::to_string(i % 2) + "\n";
    stream_hv* s = Mem("learn.cas", text);
    EXPECT_EQ(AddNodesFromCaseFile_bn(*net, *s, -1, 1, false, &work), nullptr);
    Bnode_bn* A = Named("A");
    Bnode_bn* B = Named("B");
    Bnode_bn* C = Named("C");
    ASSERT_TRUE(A && B && C);
    EXPECT_EQ(A->var.discrete, CONTINUOUS_VAR);
    EXPECT_EQ(A->getNumStates(), 3);
    EXPECT_EQ(B->getNumStates(), 2);
    EXPECT_EQ(C->var.discrete, DISCRETE_VAR);
    EXPECT_EQ(C->getNumStates(), 2);
    ASSERT_EQ(work.targetVars.num(), 1);
    EXPECT_EQ(work.targetVars[0], &C->var);
    EXPECT_EQ(work.targetText, "[last_var]");
    // One undo takes it all back, to the byte.
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), before);
}

TEST_F(NodesFromCasesTest, NoRowsAddsTheHeadingOnly) {
    LearnControl control;
    control.targetNodesChoice = "[first_var]";
    LearnWork work(control);
    stream_hv* s = Mem("learn.cas", "P\tQ\n1.5\t2\n2.5\t3\n");
    EXPECT_EQ(AddNodesFromCaseFile_bn(*net, *s, 0, 1, false, &work), nullptr);
    ASSERT_NE(Named("P"), nullptr);
    EXPECT_EQ(Named("P")->getNumStates(), 0);   // nothing discretized for lack of data
    EXPECT_EQ(Named("P")->discretizer, nullptr);
    ASSERT_EQ(work.targetVars.num(), 1);
    EXPECT_EQ(work.targetVars[0], &Named("P")->var);
    // A file whose columns name existing nodes adds none, but adds states.
    const int count = net->nodes.num();
    stream_hv* s2 = Mem("more.cas", "Q\n7\n");
    EXPECT_EQ(AddNodesFromCaseFile_bn(*net, *s2, -1, 0, false, nullptr), nullptr);
    EXPECT_EQ(net->nodes.num(), count);
}

TEST_F(NodesFromCasesTest, SpreadsheetAndBadSourcesAddNothing) {
    LearnControl control;
    control.learnFile = File("data.xls", "A\tB\n1\t2\n");
    LearnWork work(control);
    const std::string before = Text();
    rept_hv* r = ThrownReport([&] { AddNodesFromCaseFileAsk(*net, &work); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2751);
    EXPECT_EQ(Text(), before);
    EXPECT_FALSE(work.nodesAdded);
    // A bad choice, and "[ask]" without user input, fail with the step's error.
    for (const char* choice : {"[bogus]", "[ask]"}) {
        control.addNodesFileChoice = choice;
        r = ThrownReport([&] { AddNodesFromCaseFileAsk(*net, &work); });
        ASSERT_NE(r, nullptr) << choice;
        EXPECT_EQ(r->number, -3561) << choice;
        EXPECT_EQ(Mesg(r), "missing file name for case data to add variables");
    }
    // Without a work record the file is asked for: no user input, the same error.
    r = ThrownReport([&] { AddNodesFromCaseFileAsk(*net, nullptr); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3561);
    // A state number beyond reason is refused and adds nothing.
    stream_hv* s = Mem("big.cas", "K\n#2000000000\n");
    r = AddNodesFromCaseFile_bn(*net, *s, -1, 1, false, nullptr);
    Bnode_bn* K = Named("K");
    if (K) {
        EXPECT_LT(K->getNumStates(), 1000);
    }
    EXPECT_NE(LatestReport(ERROR_ERR, -2084), nullptr);
}

TEST_F(NodesFromCasesTest, KnowledgeBaseFileGivesNodesInOneGroup) {
    const std::string before = Text();
    stream_hv* s = Mem("kb.kbc", "case c1 { A = 1.5; B = red; }\ncase c2 { B = blue; C = 3; }\n");
    LearnControl control;
    LearnWork work(control);
    EXPECT_EQ(AddNodesFromKnowBase(*net, *s, &work), nullptr);
    ASSERT_EQ(net->nodes.num(), 3);
    EXPECT_STREQ(net->nodes[0]->getName(), "A");
    EXPECT_STREQ(net->nodes[1]->getName(), "B");
    EXPECT_STREQ(net->nodes[2]->getName(), "C");
    EXPECT_EQ(Named("B")->getNumStates(), 2);
    // The numeric nodes are discretized as a case data file's would be.
    EXPECT_EQ(Named("A")->var.discrete, DISCRETE_VAR);
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), before);
    // A stray ';' after a block ends the reading with -2789; what was read stays.
    stream_hv* bad = Mem("bad.kbc", "case { A = 1; };\ncase { Z = 2; }\n");
    rept_hv* r = AddNodesFromKnowBase(*net, *bad, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2789);
    EXPECT_NE(Named("A"), nullptr);
    EXPECT_EQ(Named("Z"), nullptr);
    // A state number beyond reason is refused and adds no states.
    stream_hv* big = Mem("big.kbc", "case { A = #2000000000; }\n");
    (void)AddNodesFromKnowBase(*net, *big, nullptr);
    EXPECT_NE(LatestReport(ERROR_ERR, -2798), nullptr);
    EXPECT_LT(Named("A")->getNumStates(), 1000);
}

TEST_F(NodesFromCasesTest, CollectingMissingData) {
    // Nodes that all have data: nothing asked, nothing read.
    Bnode_bn* X = Collected("X", {1, 2, 3, 4, 5, 6});
    BndList_bn xs;
    xs.add(X);
    EXPECT_EQ(AddDiscInfoIfNecc(xs), nullptr);
    // A continuous node with a function table is refilled from its defined
    // entries each time.
    Bnode_bn* P = Node("P", "a,b");
    Bnode_bn* F = net->newNode("F", 0);
    Link(P, F);
    float* table = new float[2]{1.5f, UndefFloat_hv};
    ASSERT_EQ(F->setRealTable(table, 3), nullptr);
    BndList_bn fs;
    fs.add(F);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(AddDiscInfoIfNecc(fs), nullptr);
        EXPECT_EQ(Entries(F), std::vector<double>{1.5});
    }
    // A node lacking data needs a file; without user input none is given.
    Bnode_bn* Y = net->newNode("Y", 0);
    BndList_bn ys;
    ys.add(Y);
    EXPECT_EQ(AddDiscInfoIfNecc(ys), Abort_rept_hv);
    EXPECT_EQ(AddDiscInfoIfNecc(BndList_bn()), NoReq_rept_hv);
    // States 0 discretizes nothing, only compacts.
    for (int i = 0; i < 3000; ++i) X->discretizer->addEntry(i);
    DiscretizeFromCases(xs, 0);
    EXPECT_EQ(X->getNumStates(), 0);
    EXPECT_EQ(X->discretizer->entries.num(), 1000);
    DiscretizeFromCases(xs, 4);
    EXPECT_EQ(X->getNumStates(), 4);
}

}  // namespace
