// Actions and calibrations on the chain A -> B -> C: cutting and
// reconnecting links, the auto-compile flag, one undo per action, and the
// calibration's tolerance and refusals.
#include <cmath>

#include "cases/sampling.h"
#include "foundation/random.h"
#include "inference/actions.h"
#include "inference/chain_fixture.h"
#include "inference/random_net.h"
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

// On a net without a junction tree an action leaves the auto-compile flag
// as it was: set by an earlier action (or by the host), it stays set.
TEST_F(ActionTest, AnActionOnANetWithoutJunctionTreeKeepsAutoCompile) {
    for (bool was : {false, true}) {
        SCOPED_TRACE(was);
        net->removeJuncTree();
        net->autocompile = was;
        EXPECT_EQ(B->enterAction(1, REGULAR_CHECK), Okay_rept_hv);
        EXPECT_EQ(net->autocompile, was);
        EXPECT_EQ(B->retractFindings(), Okay_rept_hv);
        EXPECT_EQ(net->autocompile, was);
    }
}

// A net compiled before an action compiles itself again after it, after
// its retraction and after a second action on the net the first one left
// uncompiled: calibrations and randomised actions are then accepted.
TEST_F(ActionTest, ANetCompiledBeforeAnActionStaysSelfCompiling) {
    const float calib[2] = {0.4f, 0.6f};
    const int size = SizeCompiledNet_bn(net, 0);
    ASSERT_GT(size, 0);
    EnterAction_bn(B, 1);
    RetractNodeFindings_bn(B);
    ASSERT_EQ(TakeError(), 0);
    EXPECT_TRUE(net->autocompile);
    EnterNodeCalibration_bn(A, calib, 2);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_VEC_NEAR(ApiBelOf(A), (std::vector<double>{0.4, 0.6}), 1e-5);
    EXPECT_EQ(SizeCompiledNet_bn(net, 0), size);
    RetractNodeFindings_bn(A);
    // Two actions, the second on the net the first uncompiled.
    EnterAction_bn(B, 1);
    EnterActionRandomized_bn(C, calib, 2);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_VEC_NEAR(ApiBelOf(C), (std::vector<double>{0.4, 0.6}), 1e-5);
    EXPECT_VEC_NEAR(ApiBelOf(A), (std::vector<double>{0.2, 0.8}), 1e-5);
    EXPECT_GT(SizeCompiledNet_bn(net, 0), 0);
    RetractNodeFindings_bn(C);
    RetractNodeFindings_bn(B);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_VEC_NEAR(ApiBelOf(C), (std::vector<double>{0.268, 0.732}), 1e-5);
    EXPECT_EQ(SizeCompiledNet_bn(net, 0), size);
}

// An action sets its node from outside: a state its own table never gives
// (in every row, or in a root's one row) is taken all the same, and its
// children follow the state chosen.  Retracting gives the table back.
TEST_F(ActionTest, AnActionTakesAStateItsTableNeverGives) {
    CPT(B, {1.0f, 0.0f, 1.0f, 0.0f});
    net->invalidateJuncTablesInit();
    net->invalidateBeliefs();
    EnterAction_bn(B, 1);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_VEC_NEAR(ApiBelOf(C), (std::vector<double>{0.1, 0.9}), 1e-6);
    EXPECT_VEC_NEAR(ApiBelOf(A), (std::vector<double>{0.2, 0.8}), 1e-6);
    EXPECT_VEC_NEAR(ApiBelOf(B), (std::vector<double>{0.0, 1.0}), 1e-6);
    EXPECT_EQ(TakeError(), 0);
    // With a finding on the child: the cause still hears nothing.
    EnterFinding_bn(C, 0);
    EXPECT_VEC_NEAR(ApiBelOf(A), (std::vector<double>{0.2, 0.8}), 1e-6);
    EXPECT_GT(FindingsProbability_bn(net), 0);
    RetractNodeFindings_bn(C);
    // A randomised action over the state the table never gives.
    const float probs[2] = {0.25f, 0.75f};
    EnterActionRandomized_bn(B, probs, 2);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_VEC_NEAR(ApiBelOf(B), (std::vector<double>{0.25, 0.75}), 1e-5);
    EXPECT_VEC_NEAR(ApiBelOf(C), (std::vector<double>{0.2, 0.8}), 1e-5);
    RetractNodeFindings_bn(B);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_VEC_NEAR(ApiBelOf(C), (std::vector<double>{0.5, 0.5}), 1e-6);
    EXPECT_TRUE(LinkedToParent());
    // A root whose table never gives the state.
    CPT(A, {1.0f, 0.0f});
    CPT(B, {0.9f, 0.1f, 0.3f, 0.7f});
    net->invalidateJuncTablesInit();
    net->invalidateBeliefs();
    EnterAction_bn(A, 1);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_VEC_NEAR(ApiBelOf(B), (std::vector<double>{0.3, 0.7}), 1e-6);
    RetractNodeFindings_bn(A);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_VEC_NEAR(ApiBelOf(B), (std::vector<double>{0.9, 0.1}), 1e-6);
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

// Refusals that come after the call changed the net (the node cut from its
// parents, its finding retracted) run the change back: the written net,
// beliefs included, is byte for byte the one before, with undo recording on
// and off, and no undo step is left.  C = 1 makes B = 1 impossible once B is
// cut from A and read as uniform.
TEST_F(ActionTest, ARefusalAfterTheCutGivesTheNetBack) {
    CPT(C, {0.5f, 0.5f, 1.0f, 0.0f});
    net->invalidateJuncTablesInit();
    net->invalidateBeliefs();
    const float half[2] = {0.5f, 0.5f};
    struct Case {
        const char* what;
        bool findingOnB;
        void (*call)(Bnode_bn*, const float*);
    };
    const Case cases[] = {
        {"randomised action", false, [](Bnode_bn* b, const float* p) { EnterActionRandomized_bn(b, p, 2); }},
        {"randomised action over a finding", true,
         [](Bnode_bn* b, const float* p) { EnterActionRandomized_bn(b, p, 2); }},
        {"calibration over a finding", true, [](Bnode_bn* b, const float* p) { EnterNodeCalibration_bn(b, p, 2); }},
    };
    for (bool undo : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (undo ? ", undo on" : ", undo off"));
            net->undoer.setNumUndos(undo ? 100 : 0, 0);
            RetractNetFindings_bn(net);
            EnterFinding_bn(C, 1);
            if (c.findingOnB) EnterFinding_bn(B, 0);
            ASSERT_FALSE(ApiBelOf(A).empty());
            ASSERT_EQ(TakeError(), 0);
            const std::string before = WrittenNetText(env, net);
            const int undos = net->undoer.undos.num();
            c.call(B, half);
            EXPECT_EQ(TakeError(), -3588);
            EXPECT_EQ(WrittenNetText(env, net), before);
            EXPECT_TRUE(LinkedToParent());
            EXPECT_EQ(net->nodes.num(), 3);
            EXPECT_FALSE(B->isaction);
            EXPECT_EQ(B->finding.state, c.findingOnB ? 0 : UNDEF_STATE);
            EXPECT_EQ(net->undoer.undos.num(), undos);
            EXPECT_GE(SizeCompiledNet_bn(net, 0), 0);
            ASSERT_EQ(TakeError(), 0);
        }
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

// ---- Random nets against cutting the parents -----------------------------------------------------

namespace {

// The posterior marginals of a random net with node `b` cut from its
// parents and given the table `cut` over its states alone, given the state
// findings `state` (-1: none); returns the probability of the findings.
double EnumerateCut(const RandomNet& rn, size_t b, const std::vector<double>& cut, const std::vector<int>& state,
                    std::vector<std::vector<double>>& marg) {
    const size_t n = rn.nodes.size();
    marg.assign(n, {});
    for (size_t i = 0; i < n; ++i) marg[i].assign((size_t)rn.nodes[i]->getNumStates(), 0);
    std::vector<int> x(n, 0);
    double total = 0;
    for (;;) {
        double p = 1;
        for (size_t i = 0; i < n && p != 0; ++i) {
            if (state[i] >= 0 && x[i] != state[i]) p = 0;
            if (i == b) {
                p *= cut[(size_t)x[i]];
                continue;
            }
            const Bnode_bn* nd = rn.nodes[i];
            int row = 0;
            for (int q : rn.parents[i]) row = row * rn.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
            p *= nd->rel.probs->data[row * nd->getNumStates() + x[i]];
        }
        total += p;
        for (size_t i = 0; i < n; ++i) marg[i][(size_t)x[i]] += p;
        size_t d = n;
        while (d-- > 0) {
            if (++x[d] < rn.nodes[d]->getNumStates()) break;
            x[d] = 0;
        }
        if (d == (size_t)-1) break;
    }
    for (auto& m : marg)
        for (double& v : m) v = total > 0 ? v / total : 0;
    return total;
}

// The written net without its beliefs: what a later update computes, by
// another propagation after an undo, agrees only to float rounding.
std::string ModelText(Enviro_hv* env, Bnet_bn* net) {
    std::string text = WrittenNetText(env, net), out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, 9, "\tbelief =") != 0) out.append(text, at, end - at);
        at = end;
    }
    return out;
}

std::vector<double> Indicator(int k, int s) {
    std::vector<double> v((size_t)k, 0);
    v[(size_t)s] = 1;
    return v;
}

class ActionRandomNetTest : public RandomNetTest {};

// Actions on random nets whose action node gives the chosen state
// probability 0 in every row of its table, with a finding elsewhere: every
// belief is that of the net with the node cut from its parents and its
// state fixed (a randomised action: the mixture of those nets by the
// chosen distribution).  Undoing the action gives back the written net.
TEST_F(ActionRandomNetTest, ActionsMatchCuttingTheParents) {
    std::mt19937 rng(101);
    int checked = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            delete net;
            net = new Bnet_bn("Inf", env);
        }
        RandomNet rn = Make(rng, 0, 4000, 7);
        const size_t n = rn.nodes.size();
        if (n < 2) continue;
        // The action node: the last one with parents, else the last one.
        size_t b = n - 1;
        for (size_t i = 0; i < n; ++i)
            if (!rn.parents[i].empty()) b = i;
        Bnode_bn* B = rn.nodes[b];
        const int k = B->getNumStates();
        const int s = std::uniform_int_distribution<int>(0, k - 1)(rng);
        float* t = B->rel.probs->data;
        for (int r = 0; r + k <= B->rel.probs->numEntries; r += k) {
            t[r + s] = 0;
            float sum = 0;
            for (int j = 0; j < k; ++j) sum += t[r + j];
            for (int j = 0; j < k; ++j) t[r + j] /= sum;
        }
        // A finding on another node, kept when every state of the action
        // node leaves it possible.
        std::vector<int> state(n, -1);
        const size_t f = (b + 1 + (size_t)std::uniform_int_distribution<int>(0, (int)n - 2)(rng)) % n;
        state[f] = std::uniform_int_distribution<int>(0, rn.nodes[f]->getNumStates() - 1)(rng);
        std::vector<std::vector<double>> marg, mix;
        for (int x = 0; x < k; ++x)
            if (EnumerateCut(rn, b, Indicator(k, x), state, marg) <= 0) state[f] = -1;
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        net->undoer.setNumUndos(100, 0);
        if (state[f] >= 0) EnterFinding_bn(rn.nodes[f], state[f]);
        ASSERT_EQ(LastErrorNumber(), 0);
        const std::string before = ModelText(env, net);

        EnterAction_bn(B, s);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ASSERT_GT(EnumerateCut(rn, b, Indicator(k, s), state, marg), 0);
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const float* bel = GetNodeBeliefs_bn(rn.nodes[i]);
            ASSERT_NE(bel, nullptr) << LastErrorMesg();
            for (size_t j = 0; j < marg[i].size(); ++j) EXPECT_NEAR(bel[j], marg[i][j], 2e-5);
        }
        UndoNetLastOper_bn(net, -1);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(ModelText(env, net), before);

        // A randomised action.
        std::vector<float> probs((size_t)k);
        float sum = 0;
        for (float& p : probs) sum += p = std::uniform_real_distribution<float>(0.05f, 1.0f)(rng);
        for (float& p : probs) p /= sum;
        EnterActionRandomized_bn(B, probs.data(), k);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        mix.assign(n, {});
        for (size_t i = 0; i < n; ++i) mix[i].assign(marg[i].size(), 0);
        for (int x = 0; x < k; ++x) {
            EnumerateCut(rn, b, Indicator(k, x), state, marg);
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < marg[i].size(); ++j) mix[i][j] += probs[(size_t)x] * marg[i][j];
        }
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const float* bel = GetNodeBeliefs_bn(rn.nodes[i]);
            ASSERT_NE(bel, nullptr) << LastErrorMesg();
            for (size_t j = 0; j < mix[i].size(); ++j) EXPECT_NEAR(bel[j], mix[i][j], 5e-5);
        }
        UndoNetLastOper_bn(net, -1);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(ModelText(env, net), before);
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

}  // namespace

namespace {

// Random cases drawn by forward sampling read an action as inference does:
// a randomised action over a state B's table never gives sets B's
// distribution, and C follows it (P(C = 0) = 0.25 * 0.5 + 0.75 * 0.1).
TEST_F(ActionTest, ForwardSamplingFollowsARandomisedAction) {
    CPT(B, {1.0f, 0.0f, 1.0f, 0.0f});
    net->invalidateJuncTablesInit();
    net->invalidateBeliefs();
    const float probs[2] = {0.25f, 0.75f};
    EnterActionRandomized_bn(B, probs, 2);
    ASSERT_EQ(TakeError(), 0);
    RandGen_hv* gen = NewRandGen("777", env, false);
    BndList_bn asked;
    asked.add(C);
    const int draws = 20000;
    int c0 = 0;
    for (int i = 0; i < draws; ++i) {
        ASSERT_EQ(GenerateRandomCase_ibn(asked, FORWARD_SAMPLING, 100, gen), 0) << LastErrorMesg();
        c0 += C->finding.state == 0;
        C->enterFinding(UNDEF_STATE, false, NO_CHECK);
    }
    DeleteRandGen(gen);
    EXPECT_NEAR(c0 / (double)draws, 0.2, 0.012);
}

}  // namespace
