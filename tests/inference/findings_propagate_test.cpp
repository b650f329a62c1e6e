// Findings on compiled nets: evidence added to propagated potentials, the
// probability of findings, beliefs through the interface and the most
// probable configuration.
#include <cmath>
#include <vector>

#include "inference/infer_fixture.h"
#include "inference/findings.h"
#include "foundation/ProbUtils.h"
#include "inference/queries.h"
#include "inference/findings_fixture.h"
#include "inference/scene.h"
#include "model/netqueries.h"

namespace {

class FindingsOnTreeTest : public InferTest {
protected:
    Bnode_bn* a = nullptr;
    Bnode_bn* b = nullptr;
    Bnode_bn* c = nullptr;
    // A -> B -> C and A -> C.
    void Diamond() {
        a = Node("A", 2);
        b = Node("B", 3);
        c = Node("C", 2);
        Link(a, b);
        Link(a, c);
        Link(b, c);
        CPT(a, {0.3f, 0.7f});
        CPT(b, {0.2f, 0.5f, 0.3f, 0.6f, 0.1f, 0.3f});
        CPT(c, {0.9f, 0.1f, 0.4f, 0.6f, 0.5f, 0.5f, 0.2f, 0.8f, 0.7f, 0.3f, 0.05f, 0.95f});
    }
    std::vector<std::vector<float>> All() { return {Bel(a), Bel(b), Bel(c)}; }
    // The beliefs after starting the update over from the CPTs.
    std::vector<std::vector<float>> FullUpdate() {
        net->invalidateJuncTablesInit();
        EXPECT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
        return All();
    }
    static void ExpectSame(const std::vector<std::vector<float>>& x, const std::vector<std::vector<float>>& y) {
        ASSERT_EQ(x.size(), y.size());
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(x[i].size(), y[i].size()) << "node " << i;
            for (size_t j = 0; j < x[i].size(); ++j) EXPECT_NEAR(x[i][j], y[i][j], 1e-6) << "node " << i << " state " << j;
        }
    }
};

TEST_F(FindingsOnTreeTest, AddingToPropagatedPotentialsMatchesAFullUpdate) {
    Diamond();
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    net->autoupdate = false;
    // A likelihood, then a state on top of it, then a second node.
    ASSERT_EQ(b->enterLikeli(FindingsTest::Vec({1, 0.5f, 0.25f}), true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(net->junc_step, JS_EVIDENCE);   // only the propagation is stale
    const auto afterLikeli = All();
    ExpectSame(afterLikeli, FullUpdate());
    ASSERT_EQ(b->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(net->junc_step, JS_EVIDENCE);
    const auto afterState = All();
    EXPECT_NEAR(afterState[1][1], 1, 1e-6);
    ExpectSame(afterState, FullUpdate());
    ASSERT_EQ(c->enterFinding(0, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(net->junc_step, JS_EVIDENCE);
    ExpectSame(All(), FullUpdate());
    // Replacing starts over.
    ASSERT_EQ(c->enterFinding(1, false, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(net->junc_step, TABLES_ALLOC_JS);
    const auto afterReplace = All();
    ExpectSame(afterReplace, FullUpdate());
    // Undoing an added finding also starts over.
    net->undoer.setNumUndos(10, 0);
    ASSERT_EQ(a->enterFinding(0, true, REGULAR_CHECK), Okay_rept_hv);
    net->undoer.undos.newest()->undo();
    ExpectSame(All(), afterReplace);
}

TEST_F(FindingsOnTreeTest, AutomaticUpdatingKeepsBeliefsCurrent) {
    Diamond();
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    net->autoupdate = true;
    ASSERT_EQ(a->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(net->junc_step, JS_PROPAGATED);
    const auto now = All();
    ExpectSame(now, FullUpdate());
    // A state the model gives probability 0 is refused once beliefs are valid.
    Bnode_bn* d = Node("D", 2);
    Link(a, d);
    CPT(d, {0.5f, 0.5f, 1, 0});
    net->removeJuncTree();
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    rept_hv* r = d->enterFinding(1, true, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3302);
    EXPECT_FALSE(d->hasFinding());
}

TEST_F(FindingsOnTreeTest, ProbabilityOfInconsistentFindings) {
    a = Node("A", 2);
    b = Node("B", 2);
    Link(a, b);
    CPT(a, {0.4f, 0.6f});
    CPT(b, {1, 0, 0.2f, 0.8f});
    net->autoupdate = false;   // no model checks: the findings go in as they are
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    ASSERT_EQ(b->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_NEAR(GetFindingsProbab_bn(net), 0.6 * 0.8, 1e-6);
    ASSERT_EQ(a->enterFinding(0, true, REGULAR_CHECK), Okay_rept_hv);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(FindingsProbability_bn(net), -1);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isInCategory(INCONSIS_FINDINGS_COND));
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GetFindingsProbab_bn(net), 0);
    EXPECT_EQ(LastErrorNumber(), 0);
    // The beliefs of an inconsistent net are the failure vector.
    EXPECT_EQ(GetNodeBeliefs_bn(b), BelvecXXX);
    ClearErrors_ihv(*env, XXX_ERR, false);
    RetractNetFindings_bn(net);
    EXPECT_EQ(FindingsProbability_bn(net), 1);
}

TEST_F(FindingsOnTreeTest, BeliefsThroughTheInterfaceCompileWhenAsked) {
    a = Node("A", 2);
    b = Node("B", 2);
    Link(a, b);
    CPT(a, {0.4f, 0.6f});
    CPT(b, {0.5f, 0.5f, 0.2f, 0.8f});
    net->autocompile = true;
    const float* bel = GetNodeBeliefs_bn(b);
    EXPECT_EQ(LastErrorNumber(), 0);
    EXPECT_NEAR(bel[1], 0.4 * 0.5 + 0.6 * 0.8, 1e-6);
    EXPECT_TRUE(IsBeliefUpdated_bn(b));
    double sd = 0;
    EXPECT_NEAR(GetNodeExpectedValue_bn(b, &sd, nullptr, nullptr), 0.68, 1e-6);
    EXPECT_NEAR(GetNodeEntropy(*b, BELIEFS_VALID_ONLY, nullptr), -(0.32 * std::log2(0.32) + 0.68 * std::log2(0.68)),
                1e-5);
}

TEST_F(FindingsOnTreeTest, MostProbableConfiguration) {
    a = Node("A", 2);
    b = Node("B", 2);
    Link(a, b);
    CPT(a, {0.4f, 0.6f});
    CPT(b, {0.5f, 0.5f, 0.2f, 0.8f});
    int states[2] = {-1, -1};
    MostProbableConfig_ibn(net->nodes, states, 0);
    EXPECT_EQ(LastErrorNumber(), 0);
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 1);
    EXPECT_FALSE(net->mpeMode);
}

TEST_F(FindingsOnTreeTest, MostProbableConfigurationBreaksTiesTowardsTheLowerState) {
    a = Node("A", 2);
    b = Node("B", 2);
    Link(a, b);
    // a0 b0 and a1 b1 are equally likely.
    CPT(a, {0.5f, 0.5f});
    CPT(b, {1, 0, 0, 1});
    int states[2] = {-1, -1};
    MostProbableConfig_ibn(net->nodes, states, 0);
    EXPECT_EQ(LastErrorNumber(), 0);
    EXPECT_EQ(states[0], 0);
    EXPECT_EQ(states[1], 0);
    EXPECT_FALSE(a->hasFinding());
    EXPECT_FALSE(b->hasFinding());
    EXPECT_FALSE(net->mpeMode);
}

}  // namespace

namespace {

// Scenes entered as findings, and whether all beliefs of a list are current.
class SceneFindingsTest : public InferTest {};

TEST_F(SceneFindingsTest, ScenesBecomeFindingsAndBeliefValidityFollows) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Bnode_bn* c = Node("C", 2);
    Link(a, b);
    Link(b, c);
    CPT(a, {0.2f, 0.8f});
    CPT(b, {0.9f, 0.1f, 0.3f, 0.7f});
    CPT(c, {0.5f, 0.5f, 0.1f, 0.9f});
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    net->autoupdate = false;
    BndList_bn both;
    both.add(a);
    both.add(b);
    BndList_bn all(both);
    all.add(c);
    EXPECT_TRUE(AreAllBeliefsValid(BndList_bn()));
    EXPECT_TRUE(AreAllBeliefsValid(both));

    Scene2_bn scene(both);
    scene.states[0] = 1;
    scene.states[1] = 0;
    EXPECT_EQ(ApplyToFindings(scene, false), Okay_rept_hv);
    EXPECT_EQ(a->finding.state, 1);
    EXPECT_EQ(b->finding.state, 0);
    // A state finding fixes its own node's belief; C's is stale.
    EXPECT_TRUE(AreAllBeliefsValid(both)) << "the findings fix the beliefs of their nodes";
    EXPECT_FALSE(AreAllBeliefsValid(all)) << "the findings made C's belief stale";
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    EXPECT_TRUE(AreAllBeliefsValid(all));

    // Adding the states already there changes nothing (the last entry's
    // no-request report); the variable scene replaces B's finding.
    EXPECT_EQ(ApplyToFindings(scene, true), NoReq_rept_hv);
    EXPECT_TRUE(AreAllBeliefsValid(both));
    Varbls vars;
    vars.add(&b->var);
    Scene_bn vscene(vars);
    vscene.states[0] = 1;
    EXPECT_EQ(vscene.applyToFindings(), Okay_rept_hv);
    EXPECT_EQ(b->finding.state, 1);
}

}  // namespace
