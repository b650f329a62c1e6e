// Impossible conditions: rows of zeros that the net never reaches, rows it
// reaches (named with their parent condition), the first of two culprits
// passed over, the relations left as they were, and the row routines.
#include <cstring>

#include "inference/impossible.h"
#include "inference/infer_fixture.h"
#include "foundation/numparse.h"

namespace {

class ImpossTest : public InferTest {
protected:
    Bnode_bn *R = nullptr, *X = nullptr, *Y = nullptr;
    // R -> X -> Y; X has a zero row for R=1, Y for X=1.
    void Build(std::vector<float> r) {
        R = Node("R", 2);
        X = Node("X", 2);
        Y = Node("Y", 2);
        Link(R, X);
        Link(X, Y);
        CPT(R, r);
        CPT(X, {0.5f, 0.5f, 0.0f, 0.0f});
        CPT(Y, {0.5f, 0.5f, 0.0f, 0.0f});
        net->autoupdate = false;
    }
    static std::vector<float> Table(const Bnode_bn* nd) {
        const PotTable_bn* p = nd->rel.probs;
        return std::vector<float>(p->data, p->data + p->numEntries);
    }
};

TEST_F(ImpossTest, ZeroRowsTheNetNeverReachesAreHarmless) {
    R = Node("R", 2);
    X = Node("X", 2);
    Link(R, X);
    CPT(R, {1.0f, 0.0f});
    CPT(X, {0.5f, 0.5f, 0.0f, 0.0f});
    net->autoupdate = false;
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    CheckImpossConds(nullptr, *net);
    rept_hv* r = LatestReport(NOTICE_ERR);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3805);
    EXPECT_EQ(Mesg(r), "none of the >-node-s of this >-net contain erroneous \"impossible condition\" indicators");
    EXPECT_FALSE(net->impossCondsMatter);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(ImpossTest, AReachableRowIsNamedAfterTheUpdateAndOnlyTheSecondCulpritIsNamed) {
    Build({1.0f, 0.0f});   // X's zero row is unreachable, Y's is reachable
    const PotTable_bn* xTable = X->rel.probs;
    const std::vector<float> xBefore = Table(X), yBefore = Table(Y);
    ClearErrors_ihv(*env, XXX_ERR, false);
    (void)CompileAndUpdate();
    rept_hv* r = LatestReport(ERROR_ERR, -2489);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Mesg(r), "the >-CPTable of >-node Y indicates a condition is impossible (e.g. with a row of Xs, or a "
                       "vector of all zeros), but in this net it is possible.  >-cr-Condition is [X=" +
                           std::string(X->var.statenames && X->var.statenames[1] ? X->var.statenames[1] : "1") +
                           "]");
    EXPECT_TRUE(net->impossCondsMatter);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The relations are as before and the net still answers.
    EXPECT_EQ(X->rel.probs, xTable);
    EXPECT_EQ(Table(X), xBefore);
    EXPECT_EQ(Table(Y), yBefore);
    // Y's zero row removes the half of the mass where X=1.
    EXPECT_NEAR(net->probFindings, 0.5, 1e-6);
    EXPECT_VEC_NEAR(Bel(X), (std::vector<double>{1, 0}), 1e-6);
    EXPECT_VEC_NEAR(Bel(Y), (std::vector<double>{0.5, 0.5}), 1e-6);
}

TEST_F(ImpossTest, ACulpritOutsideTheCheckedNodes) {
    Build({0.5f, 0.5f});
    ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    BndList_bn only = List({R});
    CheckImpossConds(&only, *net);
    EXPECT_EQ(LastErrorNumber(), -2488);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Checking X alone names X (its row R=1 is reachable).
    only = List({X});
    CheckImpossConds(&only, *net);
    rept_hv* r = LatestReport(ERROR_ERR, -2489);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(Mesg(r).find(">-node X indicates"), std::string::npos) << Mesg(r);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(ImpossTest, UtilityEntriesOf1e32StandForTheImpossibleMarker) {
    Bnode_bn* d = Node("D", 2, DECISION_NODE);
    Bnode_bn* u = Node("U", 0, UTILITY_NODE);
    Link(d, u);
    Utils(u, {5.0f, ImpossUtilFloat_bn});
    EXPECT_TRUE(RelnHasImposs(u->rel, true));
    EXPECT_FALSE(RelnHasImposs(u->rel, false));
    EXPECT_TRUE(NetHasImposs(*net));
    float t[3] = {1e-32f, 2.0f, 1e-32f};
    BigNegUtilToImposs(t, 3);
    EXPECT_EQ(t[0], ImpossFloat_hv);
    EXPECT_EQ(t[1], 2.0f);
    ImpossToBigNegUtil(t, 3);
    EXPECT_EQ(t[2], 1e-32f);
    BigNegUtilToImposs(nullptr, 3);
}

TEST_F(ImpossTest, RowRoutines) {
    float rows[6] = {0, 0, 0.25f, 0.75f, 0, 0};
    EXPECT_TRUE(HasZeroedBelvec(rows, 2, 3));
    EXPECT_FALSE(HasZeroedBelvec(rows + 2, 2, 1));
    EXPECT_FALSE(HasZeroedBelvec(nullptr, 2, 3));
    EXPECT_EQ(ZeroedBelvecsToUniform_hv(rows, 2, 3, 1.0), 2);
    EXPECT_EQ(rows[0], 0.5f);
    EXPECT_EQ(rows[5], 0.5f);
    EXPECT_EQ(ZeroedBelvecsToUniform_hv(nullptr, 2, 3, 1.0), 0);
    float marks[4] = {0, 0, 1, 0};
    MakeZeroedBelvecsImposs(marks, 2, 2);
    EXPECT_EQ(marks[0], ImpossFloat_hv);
    EXPECT_EQ(marks[3], 0);
    ImpossToZeroedBelvecs(marks, 2, 2);
    EXPECT_EQ(marks[0], 0);
    // A CPT row of markers declares a condition impossible too.
    Bnode_bn* a = Node("A", 2);
    CPT(a, {ImpossFloat_hv, ImpossFloat_hv});
    EXPECT_TRUE(RelnHasImposs(a->rel, false));
}

}  // namespace
