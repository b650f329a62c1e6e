// Joint probabilities on the chain A -> B -> C: the clique path and the
// entering path, the kept table, found states, the interface's checks, and
// what every way out restores.
#include <cmath>

#include "cases/caseset.h"
#include "inference/chain_fixture.h"
#include "inference/jointprob.h"
#include "foundation/numparse.h"

namespace {

using JointTest = ChainNetTest;

// One row of the answers table. `list` picks the node list built in the loop, and `states` runs
// parallel to that list, so {B, A} with {0, 1} means B=0, A=1. For the empty list the states are
// ignored and the answer is 1.
struct JointCase {
    const char* what;
    int list;               // 0 {A,B}, 1 {A,C}, 2 {}, 3 {B,A}, 4 {A,A}
    int states[2];
    double expected;
};

// Expected values are written as products of the chain's tables, summing B out where it is not in
// the list. For A=0, C=0 that is 0.2 * (0.9 * 0.5 + 0.1 * 0.1) = 0.092.
TEST_F(JointTest, TableOfAnswers) {
    const JointCase cases[] = {
        {"one clique", 0, {0, 0}, 0.18},
        {"one clique, other states", 0, {1, 1}, 0.8 * 0.7},
        {"entering path", 1, {0, 0}, 0.2 * (0.9 * 0.5 + 0.1 * 0.1)},
        {"entering path, other states", 1, {1, 1}, 0.8 * (0.3 * 0.5 + 0.7 * 0.9)},
        {"empty list", 2, {0, 0}, 1},
        {"list order follows the states", 3, {0, 1}, 0.8 * 0.3},
        {"a node twice, agreeing", 4, {1, 1}, 0.8},
        {"a node twice, disagreeing", 4, {0, 1}, 0},
    };
    for (const JointCase& c : cases) {
        SCOPED_TRACE(c.what);
        nodelist_bn* l = c.list == 0   ? ApiList({A, B})
                         : c.list == 1 ? ApiList({A, C})
                         : c.list == 2 ? ApiList({})
                         : c.list == 3 ? ApiList({B, A})
                                       : ApiList({A, A});
        EXPECT_NEAR(JointProbability_bn(l, c.states), c.expected, 1e-6);
        // The same question with an explicit count, which has to equal the list's length: 0 for
        // the empty list, 2 for the rest.
        EXPECT_NEAR(GetJointProbability_bn(l, c.states, c.list == 2 ? 0 : 2), c.expected, 1e-6);
        EXPECT_EQ(TakeError(), 0);
    }
    // A case over the same nodes.
    const BndList_bn ab = List({A, B});
    const int st[2] = {0, 0};
    // The case takes its states in the order of `ab`, so this asks for A=0, B=0 again, 0.2 * 0.9 =
    // 0.18.
    icase_bn c(ab, false);
    c.fromStateArray(st);
    EXPECT_NEAR(GetJointProbability(c), 0.18, 1e-6);
    // The entering path serves any list, one clique or not.
    int s[2] = {0, 0};
    EXPECT_NEAR(C_JointProbabCalc(ApiList({A, B}), s), 0.18, 1e-6);
    EXPECT_NEAR(C_JointProbabCalc(ApiList({A, C}), s), 0.092, 1e-6);
}

TEST_F(JointTest, SameListTwiceMarginalisesOnceAndAnyChangeOfFindingsRefills) {
    nodelist_bn* l = ApiList({A, B});
    int s[2] = {0, 0};
    // The fill counter is read first and only differences are compared, so earlier fills do not
    // matter.
    const int64_t before = JointTableFillCount();
    EXPECT_NEAR(JointProbability_bn(l, s), 0.18, 1e-6);
    s[1] = 1;
    // Only the states differ from the previous call, so the kept table must answer: P(A=0, B=1) =
    // 0.2 * 0.1 = 0.02, still at one fill.
    EXPECT_NEAR(JointProbability_bn(l, s), 0.02, 1e-6);
    EXPECT_EQ(JointTableFillCount() - before, 1);
    // A finding entered and asked about at once, without an update between.
    EnterFinding_bn(A, 0);
    // With A=0 found, the answer is conditional on it: P(A=0, B=1 | A=0) = 0.1 rather than 0.02.
    // The stale table would give 0.02, hence the second fill.
    EXPECT_NEAR(JointProbability_bn(l, s), 0.1, 1e-6);
    EXPECT_EQ(JointTableFillCount() - before, 2);
    RetractNodeFindings_bn(A);
    EXPECT_NEAR(JointProbability_bn(l, s), 0.02, 1e-6);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(JointTest, AFoundStateHasProbabilityOneAndTheOthersZero) {
    EnterFinding_bn(B, 1);
    // B comes first in both lists, so entry 0 of each state array is B's. The one-node list uses
    // that entry alone; with C added, the answer for the found state becomes P(C=0 | B=1).
    for (nodelist_bn* l : {ApiList({B}), ApiList({B, C})}) {
        int found[2] = {1, 0}, other[2] = {0, 0};
        const double pc0 = 0.1;   // P(C=c0 | B=b1)
        const bool pair = LengthNodeList_bn(l) == 2;
        EXPECT_NEAR(JointProbability_bn(l, found), pair ? pc0 : 1, 1e-6);
        EXPECT_NEAR(JointProbability_bn(l, other), 0, 1e-7);
    }
    // The entering path, whose states add to the finding: a state that
    // contradicts it has probability 0, as on the clique path.
    int s[2] = {1, 0};
    // The result is conditioned on the standing finding B=1: 0.02 / (0.02 + 0.56), about 0.0345.
    EXPECT_NEAR(C_JointProbabCalc(ApiList({B, A}), s), 0.2 * 0.1 / (0.2 * 0.1 + 0.8 * 0.7), 1e-6);
    s[0] = 0;
    EXPECT_EQ(C_JointProbabCalc(ApiList({B, A}), s), 0);
    // The query's own states must be gone afterwards: B keeps its finding, and A, which had none,
    // reads -3 again.
    EXPECT_EQ(GetNodeFinding_bn(B), 1);
    EXPECT_EQ(GetNodeFinding_bn(A), -3);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(JointTest, ArgumentChecks) {
    int s[2] = {0, 0};
    EXPECT_EQ(JointProbability_bn(nullptr, s), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5110);
    // A zero-filled block stands in for a list that is not one; it must be refused with its own
    // error, distinct from the null list's.
    int junk[8] = {0};
    EXPECT_EQ(JointProbability_bn(reinterpret_cast<nodelist_bn*>(junk), s), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5180);
    EXPECT_EQ(JointProbability_bn(ApiList({A}), nullptr), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5111);
    EXPECT_EQ(GetJointProbability_bn(ApiList({A, B}), s, 1), UndefDbl_hv);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3943);
    EXPECT_EQ(Mesg(r), "the vector of states passed has 1 entries, but it must have one for each node in the list "
                       "(i.e. 2 entries)");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GetJointProbability_bn(ApiList({A, B}), nullptr, 2), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5111);
    // A huge count is refused before anything is read.
    EXPECT_EQ(GetJointProbability_bn(ApiList({A}), s, 1 << 30), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -3943);
    // B has two states, so 7 is out of range.
    int bad[2] = {0, 7};
    EXPECT_EQ(JointProbability_bn(ApiList({A, B}), bad), UndefDbl_hv);
    EXPECT_NE(TakeError(), 0);
    EXPECT_EQ(C_JointProbabCalc(nullptr, s), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5110);
    // A node of another net in the list.
    Bnet_bn* other = new Bnet_bn("Other", env);
    Bnode_bn* z = other->newNode("Z", 2);
    z->kind = NATURE_NODE;
    nodelist_bn* mixed = NewNodeList2_bn(0, net);
    AddNodeToList_bn(A, mixed, -10);
    SetAPICheckLevel_hv(2);
    // The foreign node is put straight into the list's array, not through AddNodeToList_bn, so
    // that the query itself has to notice it.
    mixed->nodes.add(z);
    EXPECT_EQ(JointProbability_bn(mixed, s), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5792);
    SetAPICheckLevel_hv(3);
    // The list goes before the other net, since it still points at that net's node.
    DeleteNodeList_bn(mixed);
    delete other;
}

TEST_F(JointTest, NoJunctionTreeFails) {
    net->removeJuncTree();
    int s[2] = {0, 0};
    BndList_bn ab = List({A, B});
    // The two entries fail differently without a tree: this one returns the undefined value and
    // leaves a report, while GetJointProbabilities below throws its report.
    EXPECT_EQ(JointProbability_ibn(ab, s), UndefDbl_hv);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2337);
    EXPECT_EQ(Mesg(r), "can't find joint probability, because >-net 'Inf' hasn't been recently compiled");
    ClearErrors_ihv(*env, XXX_ERR, false);
    std::vector<double> out;
    rept_hv* thrown = nullptr;
    try {
        GetJointProbabilities(out, ab, *net);
    } catch (rept_hv* t) {
        thrown = t;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->number, -2752);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(JointTest, FindingsModeAndAutoUpdatingAreRestoredOnEveryWayOut) {
    EnterFinding_bn(C, 1);
    net->autoupdate = true;
    ASSERT_EQ(net->setMPEMode(true, NO_CHECK), Okay_rept_hv);
    // Taken before any query, as the reference for what the queries must restore.
    const std::vector<float> mpeBefore = Bel(A);
    int s[2] = {0, 0};
    // Success on both paths, and a failure (contradicting state) on the entering one.
    EXPECT_GT(JointProbability_bn(ApiList({A, B}), s), 0);
    int s2[2] = {0, 1};
    // Sum-probabilities are expected even though the net is in MPE mode: 0.108 / (0.108 + 0.624),
    // about 0.1475.
    EXPECT_NEAR(C_JointProbabCalc(ApiList({A, C}), s2), 0.2 * (0.9 * 0.5 + 0.1 * 0.9) / (0.2 * 0.54 + 0.8 * 0.78),
                1e-6);
    // C=0 contradicts the finding C=1, so the answer is 0 and the entering path leaves by its
    // failure route.
    int clash[2] = {0, 0};
    EXPECT_EQ(C_JointProbabCalc(ApiList({A, C}), clash), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_TRUE(net->mpeMode);
    EXPECT_TRUE(net->autoupdate);
    EXPECT_EQ(C->finding.state, 1);
    EXPECT_FALSE(A->hasFinding());
    EXPECT_FALSE(B->hasFinding());
    // Max-marginals again, not the sum beliefs of the query.
    EXPECT_VEC_NEAR(Bel(A), std::vector<double>(mpeBefore.begin(), mpeBefore.end()), 1e-6);
    // Max-marginals are scaled so that the largest is 1: for A they are 0.09 and 0.504, giving
    // about (0.179, 1). Sum beliefs would be about (0.148, 0.852), so a largest entry of 1 shows
    // the mode is really back.
    float mx = 0;
    for (float x : Bel(A)) mx = std::max(mx, x);
    EXPECT_NEAR(mx, 1.0f, 1e-6);
}

TEST_F(JointTest, InconsistentFindingsGiveUndefinedThroughTheInterface) {
    // C=1 now has probability 0 in both rows, so the finding entered below is impossible. The
    // tables and beliefs are invalidated by hand so that the new table is taken up.
    CPT(C, {1.0f, 0.0f, 1.0f, 0.0f});
    net->invalidateJuncTablesInit();
    net->invalidateBeliefs();
    EnterFinding_bn(C, 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    int s[2] = {0, 0};
    // The internal call tells an impossible finding apart with ImpossDbl_hv; the interface call on
    // the next line turns it into UndefDbl_hv.
    EXPECT_EQ(JointProbabCalc(List({A, C}), s), ImpossDbl_hv);
    EXPECT_EQ(C_JointProbabCalc(ApiList({A, C}), s), UndefDbl_hv);
    // The clique path fills zeros.
    EXPECT_EQ(JointProbability_ibn(List({A, B}), s), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(C->finding.state, 1);
}

}  // namespace
