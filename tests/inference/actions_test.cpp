// Actions and calibrations on the chain A -> B -> C: cutting and
// reconnecting links, the auto-compile flag, one undo per action, and the
// calibration's tolerance and refusals.
#include <cmath>

#include "inference/actions.h"
#include "inference/chain_fixture.h"
#include "support/net_text.h"

namespace {

class ActionTest : public ChainNetTest {
protected:
    void SetUp() override {
        ChainNetTest::SetUp();
        net->undoer.setNumUndos(100, 0);
    }
    // Runs a record back with its members, newest first.
    static void Run(UndoRec_hv* rec) {
        if (rec->members)
            for (int i = 0; i < rec->members->num(); ++i) Run(rec->members->at(i));
        rec->undo();
    }
    bool LinkedToParent() const { return B->preds.num() == 1 && B->preds[0] == A; }
};

TEST_F(ActionTest, AnActionCutsTheParentsAndEndingItReconnectsThem) {
    EnterAction_bn(B, 1);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_TRUE(B->isaction);
    EXPECT_EQ(B->finding.state, 1);
    ASSERT_EQ(B->preds.num(), 1);
    EXPECT_TRUE(B->preds[0]->isStub());
    EXPECT_TRUE(net->autocompile);   // the net was compiled
    // The action says nothing about its cause, but reaches its effect.
    EXPECT_VEC_NEAR(ApiBelOf(A), (std::vector<double>{0.2, 0.8}), 1e-6);
    EXPECT_VEC_NEAR(ApiBelOf(C), (std::vector<double>{0.1, 0.9}), 1e-6);
    RetractNodeFindings_bn(B);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_FALSE(B->isaction);
    EXPECT_FALSE(B->hasFinding());
    EXPECT_TRUE(LinkedToParent());
}

TEST_F(ActionTest, EndingAnActionOnANodeThatIsNotOneChangesNothing) {
    EnterFinding_bn(B, 0);
    const int undos = net->undoer.undos.num();
    const bool autocompile = net->autocompile;
    EXPECT_EQ(B->enterAction(UNDEF_STATE, REGULAR_CHECK), NoReq_rept_hv);
    EXPECT_EQ(B->finding.state, 0);
    EXPECT_TRUE(LinkedToParent());
    EXPECT_EQ(net->undoer.undos.num(), undos);
    EXPECT_EQ(net->autocompile, autocompile);
    // The interface refuses the negative state at the default level.
    EnterAction_bn(B, -3);
    EXPECT_EQ(TakeError(), -5106);
    EXPECT_EQ(B->finding.state, 0);
}

TEST_F(ActionTest, OneUndoTakesTheWholeActionBack) {
    EnterAction_bn(B, 0);
    ASSERT_FALSE(LinkedToParent());
    Run(net->undoer.undos.newest());
    EXPECT_TRUE(LinkedToParent());
    EXPECT_FALSE(B->isaction);
}

TEST_F(ActionTest, AnActionOnANetWithoutJunctionTreeClearsAutoCompile) {
    net->removeJuncTree();
    net->autocompile = true;
    EXPECT_EQ(B->enterAction(1, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_FALSE(net->autocompile);
}

// A randomised action that is refused leaves the net as it was: its links,
// the node's finding, its text and its undo list (nothing to undo).
TEST_F(ActionTest, ARefusedRandomisedActionChangesNothing) {
    struct Case {
        const char* what;
        float probs[2];
        NodeKindEN kind;
        bool compiled;
        int error;
    };
    const Case cases[] = {
        {"a decision node", {0.5f, 0.5f}, DECISION_NODE, true, -3583},
        {"an uncompiled net", {0.5f, 0.5f}, NATURE_NODE, false, -3589},
        {"a vector summing to 0.9", {0.4f, 0.5f}, NATURE_NODE, true, -3587},
        {"a negative entry", {1.5f, -0.5f}, NATURE_NODE, true, -5793},
        {"NaN", {NAN, 0.5f}, NATURE_NODE, true, -3587},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        B->kind = c.kind;
        if (!c.compiled) net->removeJuncTree();
        EnterFinding_bn(B, 0);
        ASSERT_EQ(TakeError(), 0);
        const std::string before = WrittenNetText(env, net);
        const int undos = net->undoer.undos.num();
        EnterActionRandomized_bn(B, c.probs, 2);
        EXPECT_EQ(TakeError(), c.error);
        EXPECT_TRUE(LinkedToParent());
        EXPECT_FALSE(B->isaction);
        EXPECT_EQ(B->finding.state, 0);
        EXPECT_EQ(net->undoer.undos.num(), undos);
        EXPECT_EQ(WrittenNetText(env, net), before);
        B->kind = NATURE_NODE;
        RetractNodeFindings_bn(B);
        CompileNet_bn(net);
        ASSERT_EQ(TakeError(), 0);
    }
}

TEST_F(ActionTest, ARandomisedActionSetsTheDistribution) {
    const float probs[2] = {0.25f, 0.75f};
    EnterActionRandomized_bn(B, probs, 2);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_TRUE(B->isaction);
    EXPECT_VEC_NEAR(ApiBelOf(B), (std::vector<double>{0.25, 0.75}), 1e-5);
    EXPECT_VEC_NEAR(ApiBelOf(A), (std::vector<double>{0.2, 0.8}), 1e-5);
}

struct CalibCase {
    const char* what;
    float calib[2];
    int error;
};

TEST_F(ActionTest, CalibrationTolerance) {
    const CalibCase cases[] = {
        {"sums to 0.999999", {0.4f, 0.599999f}, 0},
        {"sums to 0.99", {0.4f, 0.59f}, -3587},
        {"all zeros", {0.0f, 0.0f}, -3586},
        {"not a number", {NAN, 0.5f}, -3587},
        {"a negative entry", {1.5f, -0.5f}, -5793},
    };
    for (const CalibCase& c : cases) {
        SCOPED_TRACE(c.what);
        RetractNodeFindings_bn(B);
        EnterNodeCalibration_bn(B, c.calib, 2);
        rept_hv* r = LastError();
        EXPECT_EQ(r ? r->number : 0, c.error);
        if (c.error == -3587 && !std::isnan(c.calib[0])) {
            EXPECT_EQ(Mesg(r), "not a legal calibration vector, because it does not sum to one (sums to 0.99)");
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        if (c.error == 0) {
            EXPECT_VEC_NEAR(ApiBelOf(B), (std::vector<double>{c.calib[0], c.calib[1]}), 1e-5);
        } else {
            EXPECT_FALSE(B->hasFinding());
        }
    }
}

TEST_F(ActionTest, CalibrationRefusals) {
    // A state of belief 0 can't be given probability.
    CPT(A, {1.0f, 0.0f});
    net->invalidateJuncTablesInit();
    net->invalidateBeliefs();
    const float calib[2] = {0.5f, 0.5f};
    EXPECT_EQ(EnterNodeCalibration(*A, calib)->number, -3588);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A finding that makes a belief 0 is retracted first.
    CPT(A, {0.2f, 0.8f});
    net->invalidateJuncTablesInit();
    net->invalidateBeliefs();
    EnterFinding_bn(C, 0);
    EnterFinding_bn(B, 0);
    EXPECT_EQ(EnterNodeCalibration(*B, calib), nullptr);
    EXPECT_VEC_NEAR(ApiBelOf(B), (std::vector<double>{0.5, 0.5}), 1e-5);
    // No junction tree and no automatic compiling.
    RetractNodeFindings_bn(B);
    net->removeJuncTree();
    net->autocompile = false;
    rept_hv* r = EnterNodeCalibration(*A, calib);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3589);
    Bnode_bn* u = Node("U", 2, UTILITY_NODE);
    EXPECT_EQ(EnterNodeCalibration(*u, calib)->number, -3583);
    Bnode_bn* x = Node("X", 0);
    EXPECT_EQ(CheckCalibrationAllowed(*x, true)->number, -3584);
    EXPECT_EQ(Mesg(LastError()), "can only enter calibration actions for discrete >-node-s, but 'X' isn't");
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace
