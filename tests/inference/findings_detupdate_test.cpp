// Deterministic updating: calculated values through function tables, their
// conflicts with findings, impossible combinations and cycles.
#include "inference/findings_fixture.h"
#include "inference/detupdate.h"
#include "tables/pottable.h"

namespace {

class DetUpdateTest : public FindingsTest {
protected:
    // A -> B -> C, B and C functions of their parent: B = A, C = 1 - B.
    Bnode_bn* a = nullptr;
    Bnode_bn* b = nullptr;
    Bnode_bn* c = nullptr;
    void Chain(bool reversed) {
        // The net's node list in either order.
        if (reversed) {
            c = Node("C", 2);
            b = Node("B", 2);
            a = Node("A", 2);
        } else {
            a = Node("A", 2);
            b = Node("B", 2);
            c = Node("C", 2);
        }
        Link(a, b);
        Link(b, c);
        ASSERT_EQ(b->setDeterminTable(IVec({0, 1}), REGULAR_CHECK), Okay_rept_hv);
        ASSERT_EQ(c->setDeterminTable(IVec({1, 0}), REGULAR_CHECK), Okay_rept_hv);
    }
};

TEST_F(DetUpdateTest, AChainGetsItsStatesInAnyListOrder) {
    for (bool reversed : {false, true}) {
        delete net;
        net = new Bnet_bn("F", env);
        Chain(reversed);
        ASSERT_EQ(a->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
        EXPECT_EQ(DoDeterministicUpdating(*net), Okay_rept_hv);
        EXPECT_EQ(b->calcval.state, 1) << reversed;
        EXPECT_EQ(c->calcval.state, 0) << reversed;
        EXPECT_FALSE(c->hasFinding());
    }
}

TEST_F(DetUpdateTest, TheRecursiveFormEvaluatesAncestorsFirst) {
    Chain(false);
    ASSERT_EQ(a->enterFinding(0, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_TRUE(DeterminUpdateNodeRecurse(*c));
    EXPECT_EQ(c->calcval.state, 1);
    EXPECT_EQ(CalcNodeState_bn(c), 1);
    ASSERT_EQ(a->retractFindings(), Okay_rept_hv);
    EXPECT_FALSE(DeterminUpdateNodeRecurse(*c));
    EXPECT_EQ(CalcNodeState_ibn(*c), UNDEF_STATE);
}

TEST_F(DetUpdateTest, AFindingAgainstTheFunctionTable) {
    Chain(false);
    ASSERT_EQ(a->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(c->enterFinding(1, true, NO_CHECK), Okay_rept_hv);
    rept_hv* r = DoDeterministicUpdating(*net);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2437);
    EXPECT_EQ(Mesg(r), "inconsistency between the finding entered for >-node C (= state1), and its state calculated "
                       "locally from its parents' values using the >-node's equation or table (= state0)");
}

TEST_F(DetUpdateTest, ARealAgainstTheRealTableUnlessARandomCase) {
    Bnode_bn* p = Node("P", 2);
    Bnode_bn* x = Node("X", 0);
    Link(p, x);
    ASSERT_EQ(x->setRealTable(Vec({5.1f, 7.0f}), REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(p->enterFinding(0, true, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(x->enterReal(5.0, true, NO_CHECK), Okay_rept_hv);
    rept_hv* r = DoDeterministicUpdating(*net);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2438);
    EXPECT_EQ(Mesg(r), "inconsistency between the value entered for >-node X (= 5), and its value calculated locally "
                       "from its parents' values using the >-node's equation or table (= 5.1)");
    ClearErrors_ihv(*env, XXX_ERR, false);
    net->findingsRandomCase = true;
    EXPECT_EQ(DoDeterministicUpdating(*net), Okay_rept_hv);
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(DetUpdateTest, AnImpossibleEntryIsReportedAndLeavesTheValueUnknown) {
    Chain(false);
    ASSERT_EQ(b->setDeterminTable(IVec({0, IMPOSS_STATE}), REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(a->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
    rept_hv* r = DoDeterministicUpdating(*net);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2489);
    EXPECT_NE(Mesg(r).find("condition is impossible (e.g. with an X), but in this net it is possible.  >-cr-Condition is [A=1]"),
              std::string::npos)
        << Mesg(r);
    EXPECT_EQ(b->calcval.state, UNDEF_STATE);
    EXPECT_EQ(c->calcval.state, UNDEF_STATE);
}


// A function table holding a state the node does not have is a fault of the
// table, not of the findings: it must not be counted among inconsistent
// findings (whose number -2490 belongs to impossible-condition markers).
TEST_F(DetUpdateTest, AStateOutOfRangeInTheFunctionTableIsAnInternalFault) {
    Chain(false);
    ASSERT_EQ(a->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
    for (int bad : {2, 7, -1, -5}) {
        b->rel.determin[1] = bad;   // damaged behind the setter's back
        rept_hv* r = DoDeterministicUpdating(*net);
        ASSERT_NE(r, nullptr) << bad;
        EXPECT_EQ(r->number, -5973) << bad;
        EXPECT_EQ(r->severity, XXX_ERR) << bad;
        EXPECT_FALSE(IsInCategory_hv(r, INCONSIS_FINDINGS_COND)) << bad;
        EXPECT_NE(Mesg(r).find("function table of >-node 'B' holds state"), std::string::npos) << Mesg(r);
        EXPECT_EQ(b->calcval.state, UNDEF_STATE) << bad;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}
TEST_F(DetUpdateTest, ACycleOfCalculatedValuesEnds) {
    Bnode_bn* x = Node("X", 2);
    Bnode_bn* y = Node("Y", 2);
    Link(x, y);
    Link(y, x);
    ASSERT_EQ(x->setDeterminTable(IVec({1, 0}), NO_CHECK), Okay_rept_hv);
    ASSERT_EQ(y->setDeterminTable(IVec({1, 0}), NO_CHECK), Okay_rept_hv);
    EXPECT_FALSE(DeterminUpdateNodeRecurse(*x));
    EXPECT_EQ(DoDeterministicUpdating(*net), Okay_rept_hv);
    EXPECT_EQ(x->calcval.state, UNDEF_STATE);
}

TEST_F(DetUpdateTest, CPTToFunctionTable) {
    Chain(false);
    Bnode_bn* d = Node("D", 2);
    Link(a, d);
    ASSERT_EQ(d->setProbsTable(Vec({0, 1, 0.3f, 0.7f}), true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(d->rel.makeDeterminFromProbs(false), UNDEF_STATE);
    EXPECT_EQ(d->rel.determin, nullptr);
    EXPECT_EQ(d->rel.makeDeterminFromProbs(true), 0);
    ASSERT_NE(d->rel.determin, nullptr);
    EXPECT_EQ(d->rel.determin[0], 1);
    EXPECT_EQ(d->rel.determin[1], 1);
    EXPECT_TRUE(DeterminvAllDefined(*d) == false);
    EXPECT_EQ(b->rel.makeDeterminFromProbs(false), 0);   // has one already
}

TEST_F(DetUpdateTest, PrematureDecisionFindings) {
    Bnode_bn* d1 = Node("D1", 2);
    Bnode_bn* d2 = Node("D2", 2);
    ASSERT_EQ(d1->setKind(DECISION_NODE, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(d2->setKind(DECISION_NODE, REGULAR_CHECK), Okay_rept_hv);
    Link(d1, d2);
    EXPECT_FALSE(net->hasDecnPrematureFinding());
    ASSERT_EQ(d2->enterFinding(0, true, NO_CHECK), Okay_rept_hv);
    EXPECT_TRUE(net->hasDecnPrematureFinding());
    ASSERT_EQ(d1->enterFinding(1, true, NO_CHECK), Okay_rept_hv);
    EXPECT_FALSE(net->hasDecnPrematureFinding());
}

}  // namespace
