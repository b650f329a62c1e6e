// The table steps of a learning run (CPT learning and smoothing), whole
// learning runs from an empty net, and learning scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "learning/cptsteps.h"
#include "learning/learnrun_fixture.h"
#include "learning/learnruns.h"
#include "model/nodesets.h"
#include "support/question_feed.h"

namespace {

class RunStepsTest : public LearnRunTest {};

TEST_F(RunStepsTest, ConstantNodesOnlyFailBeforeAnyFileOpens) {
    Bnode_bn* K = Node("K", "k");
    K->setKind(CONSTANT_NODE, 3);
    LearnControl control;
    control.learnFile = dir + "missing.cas";
    LearnWork work(control);
    BndList_bn nodes;
    nodes.add(K);
    rept_hv* r = ThrownReport([&] { LearnCPTsAsk(nodes, COUNTING_LEARN, &work); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2573);
    EXPECT_EQ(Mesg(r), "no (non-constant) >-node-s selected to learn from cases");
    EXPECT_EQ(work.cptFileName, "");
    // A method without an algorithm is refused before the file or a table goes.
    Bnode_bn* A = Node("A", "a0,a1");
    const float p[2] = {0.3f, 0.7f};
    SetNodeProbs_bn(A, nullptr, p);
    BndList_bn one;
    one.add(A);
    r = ThrownReport([&] { LearnCPTsAsk(one, MINDEP_LEARN, &work); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5874);
    EXPECT_TRUE(A->rel.hasCPT());
    EXPECT_EQ(work.cptFileName, "");
    BndList_bn none;
    r = ThrownReport([&] { SmoothCPTsAsk(none, &work); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3571);
}

// With a degree of 2 every case counts twice and no degree is asked for;
// the counts match those counted by hand.
TEST_F(RunStepsTest, DegreeWeightsEachCase) {
    Bnode_bn* A = Node("A", "a0,a1");
    Bnode_bn* B = Node("B", "b0,b1");
    Link(A, B);
    LearnControl control;
    control.degree = 2;
    control.learnFile = File("l.cas", "A\tB\na0\tb0\na0\tb1\na0\tb0\na1\tb1\n");
    LearnWork work(control);
    BndList_bn nodes;
    nodes.add(A);
    nodes.add(B);
    Ask_for_degree_when_learn_from_cases_pref = true;
    env->userInputMode = 1;
    QuestionFeed feed;
    ASSERT_TRUE(feed.feed(""));   // any question would find the input ended
    StartOutput();
    LearnCPTsAsk(nodes, COUNTING_LEARN, &work);
    const std::string out = Output();
    env->userInputMode = 0;
    EXPECT_EQ(out.find("degree"), std::string::npos) << out;
    EXPECT_EQ(work.degree, 2);
    // Base experience 1 per state from the absent tables, then the counts.
    const std::vector<double> a = Counts(A), b = Counts(B);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0] - a[1], 2 * 3 - 2 * 1, 1e-4);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_NEAR(b[0] - b[1], 2 * 2 - 2 * 1, 1e-4);   // under a0: b0 twice, b1 once
    EXPECT_NEAR(b[3] - b[2], 2 * 1, 1e-4);           // under a1: b1 once
}

// EM runs through the learner with its own limits: every row of the tables
// learned is a distribution.
TEST_F(RunStepsTest, EMLearnsThroughTheLearner) {
    Bnode_bn* A = Node("A", "a0,a1");
    Bnode_bn* B = Node("B", "b0,b1");
    Link(A, B);
    LearnControl control;
    control.learnFile = File("l.cas", "A\tB\na0\tb0\na0\t*\n*\tb1\na1\tb1\na0\tb0\n");
    control.maxIters = 1;   // the step sets its own
    LearnWork work(control);
    BndList_bn nodes;
    nodes.add(A);
    nodes.add(B);
    StartOutput();
    rept_hv* r = ThrownReport([&] { LearnCPTsAsk(nodes, EM_LEARN, &work); });
    Output();
    EXPECT_EQ(r, nullptr) << Mesg(r);
    for (Bnode_bn* nd : {A, B}) {
        ASSERT_TRUE(nd->rel.hasCPT()) << nd->getName();
        for (int ps = 0; ps < nd->rel.numConfigs(); ++ps) {
            const float* p = GetNodeProbs_bn(nd, nd == B ? &ps : nullptr);
            ASSERT_NE(p, nullptr);
            EXPECT_NEAR(p[0] + p[1], 1.0, 1e-5);
        }
    }
}

TEST_F(RunStepsTest, SmoothingLowersByBaseAndAddsUniformShare) {
    Bnode_bn* A = Node("A", "a0,a1");
    const float p[2] = {0.75f, 0.25f};
    SetNodeProbs_bn(A, nullptr, p);
    SetNodeExperience_bn(A, nullptr, 4);   // counts 3 and 1
    A->rel.ExperBase = 1;
    BndList_bn nodes;
    nodes.add(A);
    const std::string before = Text();
    EXPECT_EQ(SmoothCPTsAsk(nodes, nullptr), nullptr);
    const std::vector<double> c = Counts(A);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NEAR(c[0], 2.5, 1e-5);
    EXPECT_NEAR(c[1], 0.5, 1e-5);
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), before);
    // A marginal share: each row gets M times the normalised sum of the
    // row distributions.  Rows (3, 1) and (1, 1): conditionals (.75, .25)
    // and (.5, .5), summed (1.25, .75), normalised (.625, .375).
    Bnode_bn* P = Node("P", "p0,p1");
    Bnode_bn* Q = Node("Q", "q0,q1");
    Link(P, Q);
    const float r0[2] = {0.75f, 0.25f}, r1[2] = {0.5f, 0.5f};
    int s = 0;
    SetNodeProbs_bn(Q, &s, r0);
    SetNodeExperience_bn(Q, &s, 4);
    s = 1;
    SetNodeProbs_bn(Q, &s, r1);
    SetNodeExperience_bn(Q, &s, 2);
    Q->rel.ExperBase = 0;
    LearnControl control;
    control.smoothUniformStateFactor = 0;
    control.smoothMarginalFixedFactor = 1;   // M = 2
    LearnWork work(control);
    BndList_bn q;
    q.add(Q);
    EXPECT_EQ(SmoothCPTsAsk(q, &work), nullptr);
    const std::vector<double> qc = Counts(Q);
    ASSERT_EQ(qc.size(), 4u);
    EXPECT_NEAR(qc[0], 3 + 1.25, 1e-4);
    EXPECT_NEAR(qc[1], 1 + 0.75, 1e-4);
    EXPECT_NEAR(qc[2], 1 + 1.25, 1e-4);
    EXPECT_NEAR(qc[3], 1 + 0.75, 1e-4);
}

class LearnRunsTest : public LearnRunTest {
protected:
    // A class C that A copies 80% of the time, B 60%.
    std::string Cases(int n) {
        std::string text = "A\tB\tC\n";
        for (int i = 0; i < n; ++i) {
            const int c = i % 2;
            const int a = i % 5 == 0 ? 1 - c : c;
            const int b = i % 5 < 2 ? 1 - c : c;
            text += std::string(a ? "x" : "y") + "\t" + (b ? "u" : "v") + "\t" + (c ? "yes" : "no") + "\n";
        }
        return text;
    }
};

TEST_F(LearnRunsTest, DefaultRunFromAnEmptyNet) {
    LearnControl control;
    control.learnFile = File("learn.cas", Cases(200));
    control.testFile = File("test.cas", Cases(100));
    LearnWork work(control);
    StartOutput();
    LearnComplete(*net, work, BndList_bn());
    Output();
    Bnode_bn* A = GetNodeNamed_bn("A", net);
    Bnode_bn* C = GetNodeNamed_bn("C", net);
    ASSERT_TRUE(A && C);
    ASSERT_EQ(work.targetVars.num(), 1);
    EXPECT_EQ(work.targetVars[0], &C->var);
    EXPECT_EQ(work.learnVars.num(), 3);
    ASSERT_EQ(work.testVars.num(), 1);
    EXPECT_EQ(work.testVars[0], &C->var);
    EXPECT_EQ(ParentNames(A), std::vector<std::string>{"C"});
    EXPECT_TRUE(A->rel.hasCPT());
    // A alone decides: it is wrong on 1 case in 5.
    EXPECT_NEAR(work.errorRate, 0.2, 1e-9);
    EXPECT_NE(work.logLoss, UndefDbl_hv);
}

TEST_F(LearnRunsTest, NodeChoices) {
    LearnControl control;
    control.learnFile = File("learn.cas", Cases(20));
    control.testFile = File("test.cas", Cases(20));
    control.targetNodesChoice = "Zz";
    {
        LearnWork work(control);
        StartOutput();
        rept_hv* r = ThrownReport([&] { LearnComplete(*net, work, BndList_bn()); });
        Output();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -3566);
        EXPECT_EQ(Mesg(r), "target nodes Zz not specified");
    }
    // Without the add-nodes phase, a nodeset "target" names the class, and
    // "[selected]" learns exactly the selected nodes.
    Bnode_bn* A = GetNodeNamed_bn("A", net);
    Bnode_bn* B = GetNodeNamed_bn("B", net);
    Bnode_bn* C = GetNodeNamed_bn("C", net);
    ASSERT_TRUE(A && B && C);
    AddNodeToNodeset_ibn(B, "target");
    control.setPhasesToDo(LEARN_STRUCT_PHASE, LEARN_STRUCT_PHASE);
    control.targetNodesChoice = "[last_var]";
    control.learnNodesChoice = "[selected]";
    LearnWork work(control);
    BndList_bn selected;
    selected.add(A);
    selected.add(B);
    StartOutput();
    LearnComplete(*net, work, selected);
    Output();
    ASSERT_EQ(work.targetVars.num(), 1);
    EXPECT_EQ(work.targetVars[0], &B->var);
    EXPECT_EQ(work.learnVars.num(), 2);
    EXPECT_EQ(ParentNames(A), std::vector<std::string>{"B"});
    // With the structure phase off and no class, the default test choice fails.
    RemoveNodeFromNodeset_ibn(B, "target");
    control.setPhasesToDo(TEST_NET_PHASE, TEST_NET_PHASE);
    control.testNodesChoice = "[default]";
    LearnWork work2(control);
    rept_hv* r = ThrownReport([&] { LearnComplete(*net, work2, selected); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3569);
}

TEST_F(LearnRunsTest, ScriptTabulatesEachRun) {
    const std::string a = File("a.cas", Cases(200));
    const std::string b = File("b.cas", Cases(100));
    strin_hv result;
    StartOutput();
    RunLearningScript(nullptr, BndList_bn(), (a + "  " + b).c_str(), result);
    Output();
    const std::string text = ::Text(result);
    ASSERT_EQ(text.substr(0, 1), "a") << text;
    const size_t eol = text.find('\n');
    ASSERT_NE(eol, std::string::npos);
    const std::string line = text.substr(0, eol);
    ASSERT_GE(line.size(), 66u) << line;
    EXPECT_EQ(line.substr(1, 24), std::string(24, ' '));
    EXPECT_EQ(line.substr(25, 5), "b.cas");
    EXPECT_EQ(line.substr(50, 3), "0.2");
    EXPECT_NE(line[65], ' ');
    EXPECT_EQ(text.substr(eol + 1, 19), "\nMean error rate = ");
    EXPECT_EQ(text.substr(eol + 20, 3), "0.2");
    // An empty script appends only a new line.
    strin_hv empty;
    RunLearningScript(nullptr, BndList_bn(), "  ", empty);
    EXPECT_EQ(::Text(empty), "\n");
}

TEST_F(LearnRunsTest, ScriptGoesOnPastAnUnreadableFile) {
    const std::string good = File("good.cas", Cases(100));
    strin_hv result;
    const std::string script = "\"" + dir + "gone.cas\" " + good + " " + good + " " + good;
    StartOutput();
    RunLearningScript(net, BndList_bn(), script.c_str(), result);
    Output();
    const std::string text = ::Text(result);
    // The failed line writes nothing; the next runs on the same net.
    EXPECT_EQ(text.substr(0, 4), "good") << text;
    EXPECT_NE(GetNodeNamed_bn("C", net), nullptr);
    EXPECT_EQ(text.find("gone"), std::string::npos);
}

// Hostile scripts: UTF-16 text is refused; a directory, an empty file and
// a learning file of binary bytes each fail their own line only.
TEST_F(LearnRunsTest, HostileScripts) {
    strin_hv result;
    const std::string utf16 = Utf16(u"a.cas b.cas");
    rept_hv* r = ThrownReport([&] { RunLearningScript(net, BndList_bn(), utf16.c_str(), result); });
    const int number = r ? r->number : LastErrorNumber();
    EXPECT_EQ(number, -4136);
    EXPECT_EQ(::Text(result).find("a "), std::string::npos);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string good = File("good.cas", Cases(100));
    const std::string empty = File("empty.cas", "");
    const std::string binary = File("bin.cas", std::string("\xFF\xFE\0\x01\x02garbage\n\0\0", 15));
    strin_hv out;
    const std::string script = dir + " " + good + " " + empty + " " + good + " " + binary + " " + good;
    StartOutput();
    RunLearningScript(nullptr, BndList_bn(), script.c_str(), out);
    Output();
    EXPECT_EQ(::Text(out).find("Mean error rate = "), std::string::npos) << ::Text(out);
    EXPECT_EQ(::Text(out).substr(0, 1), "\n") << ::Text(out);
}

}  // namespace
