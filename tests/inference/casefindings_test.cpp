// Findings of node lists and cases: retracting a list as one undoable
// operation, case slots made findings, and a case exchanged with the
// findings.
#include "cases/caseset.h"
#include "inference/chain_fixture.h"
#include "inference/beliefcache.h"
#include "foundation/numparse.h"

namespace {

// K is a constant that holds state 1 throughout, so a test can tell a retracted or overwritten
// finding from one that was left alone.
class CaseFindingsTest : public ChainNetTest {
protected:
    Bnode_bn* K = nullptr;   // a constant
    void SetUp() override {
        ChainNetTest::SetUp();
        K = Node("K", 2, CONSTANT_NODE);
        // Set directly on the node, not through EnterFinding_bn, and before the net is compiled.
        K->finding.setState(1, K->var);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        net->undoer.setNumUndos(100, 0);
    }
};

TEST_F(CaseFindingsTest, RemoveEvidKeepsConstantsAndSetsTheCaseIndexUndoably) {
    // Any value other than -2 will do here, so that the check below proves RemoveEvid wrote the
    // index even though A has no finding and K is kept.
    net->caseIndex = 7;
    // Even with no finding to retract.
    EXPECT_EQ(RemoveEvid(List({A, K})), nullptr);
    EXPECT_EQ(net->caseIndex, -2);
    EXPECT_EQ(K->finding.state, 1);
    net->caseIndex = 5;
    EnterFinding_bn(A, 0);
    EnterFinding_bn(C, 1);
    net->findingsRandomCase = true;
    // Counted after both findings are entered, so the difference below belongs to the retraction
    // alone.
    const int undos = net->undoer.undos.num();
    RetractNetFindings_bn(net);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_FALSE(A->hasFinding());
    EXPECT_FALSE(C->hasFinding());
    EXPECT_EQ(K->finding.state, 1);
    EXPECT_EQ(net->caseIndex, -2);
    EXPECT_FALSE(net->findingsRandomCase);
    // One group for the whole list, and it takes the case index back.
    ASSERT_EQ(net->undoer.undos.num(), undos + 1);
    UndoRec_hv* group = net->undoer.undos.newest();
    EXPECT_EQ(group->code, 620);
    ASSERT_NE(group->members, nullptr);
    // The oldest member of the group is the case index change. Undoing that record by itself
    // brings back 5, the value set before the findings were entered.
    UndoRec_hv* first = group->members->oldest();
    EXPECT_EQ(first->code, 625);
    first->undo();
    EXPECT_EQ(net->caseIndex, 5);
    // An empty list gives NoReq_rept_hv, unlike the list of A and K above, which gave nullptr
    // though it had nothing to retract.
    EXPECT_EQ(RemoveEvid(BndList_bn()), NoReq_rept_hv);
}

TEST_F(CaseFindingsTest, CaseSlotsBecomeFindings) {
    Bnode_bn* D = Node("D", 3);
    double levels[3] = {1, 2, 3};
    // States 0, 1 and 2 stand for 1, 2 and 3. So 2.0000001 is 1e-7 from level 2 and gives state 1,
    // yet the real is kept unrounded; 2.5 matches no level and leaves the state undefined.
    D->var.setLevels(levels, 3);
    struct Slot {
        const char* what;
        int state;
        double value;
        int expectState;
        double expectReal;
    };
    const Slot slots[] = {
        {"a real within 1e-5 of a level", -1, 2.0000001, 1, 2.0000001},
        {"a real between levels", -1, 2.5, UNDEF_STATE, 2.5},
        {"a state takes its level", 2, UndefDbl_hv, 2, 3},
    };
    for (const Slot& s : slots) {
        SCOPED_TRACE(s.what);
        D->state39 = s.state;
        D->value39 = s.value;
        bool any = false, changed = false;
        Case39ToFindings(List({D}), true, &any, &changed);
        EXPECT_TRUE(any);
        EXPECT_TRUE(changed);
        EXPECT_EQ(D->finding.state, s.expectState);
        EXPECT_DOUBLE_EQ(D->finding.real, s.expectReal);
        // The same slots again: changed is still true from the first call, so the call itself must
        // reset it to false.
        Case39ToFindings(List({D}), true, &any, &changed);
        EXPECT_FALSE(changed);
    }
    // Constants are skipped when asked.
    K->state39 = 0;
    K->value39 = UndefDbl_hv;
    bool any = true, changed = true;
    Case39ToFindings(List({K}), true, &any, &changed);
    EXPECT_FALSE(any);
    EXPECT_EQ(K->finding.state, 1);
    Case39ToFindings(BndList_bn(), false, &any, &changed);
    EXPECT_FALSE(changed);
}

TEST_F(CaseFindingsTest, CaseSlotsOutsideTheObservableNodesDropTheCache) {
    ControlNetCaching_bn(net, "set_obsvervable_nodes", nullptr, ApiList({A}));
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    A->state39 = 1;
    A->value39 = UndefDbl_hv;
    // Both result pointers may be null. A is in the observable list, so its new finding leaves the
    // cache in place; C, further down, is not, and its finding drops it.
    Case39ToFindings(List({A}), true, nullptr, nullptr);
    EXPECT_NE(net->beliefCache, nullptr);
    C->state39 = 1;
    C->value39 = UndefDbl_hv;
    Case39ToFindings(List({C}), true, nullptr, nullptr);
    EXPECT_EQ(net->beliefCache, nullptr);
}

TEST_F(CaseFindingsTest, SwappingACaseWithTheFindingsTwiceRestoresBoth) {
    EnterFinding_bn(A, 1);
    const float like[2] = {0.3f, 0.6f};
    EnterNodeLikelihood2_bn(C, like, 2);
    const BndList_bn abc = List({A, B, C});
    // Must be built before the retraction, since it captures A's state and C's likelihood. Its
    // values follow the list order: 0 is A, 1 is B, 2 is C.
    icase_bn saved(abc, true);
    RetractNetFindings_bn(net);
    EnterFinding_bn(B, 0);
    const std::vector<float> withB = ApiBelOf(A);
    saved.swapWithFindings();
    EXPECT_EQ(A->finding.state, 1);
    EXPECT_FALSE(B->hasFinding());
    ASSERT_TRUE(C->finding.hasLikeli());
    // The likelihood comes back exactly as entered, not scaled to sum to 1.
    EXPECT_EQ(C->finding.likeli[0], 0.3f);
    EXPECT_EQ(saved.values[1].state, 0);
    EXPECT_VEC_NEAR(ApiBelOf(A), (std::vector<double>{0, 1}), 1e-7);
    saved.swapWithFindings();
    EXPECT_FALSE(A->hasFinding());
    EXPECT_EQ(B->finding.state, 0);
    EXPECT_FALSE(C->hasFinding());
    EXPECT_EQ(saved.values[0].state, 1);
    ASSERT_TRUE(saved.values[2].hasLikeli());
    // Compared exactly, without a tolerance: after the second swap B = 0 is again the only
    // finding, as when withB was taken.
    EXPECT_EQ(ApiBelOf(A), withB);
    EXPECT_EQ(TakeError(), 0);
}

}  // namespace
