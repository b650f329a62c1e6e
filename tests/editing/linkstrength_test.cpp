// Link strengths and vacuous links on small tables, the mutual information
// of a link against a sum written out here, and text search in nodes.
#include <gtest/gtest.h>

#include <cmath>

#include "inference/infer_fixture.h"
#include "editing/linkstrength.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "inference/linkinfo.h"
#include "model/bnode.h"

namespace {

// Checks link strengths on nets of two-state nodes small enough to work out by hand. Child links a
// node to its parents and gives it a CPT, and the tests then ask whether links are vacuous, how
// strong they are and what removing them leaves. The strength and vacuous-link tests read the CPTs
// without compiling, while mutual information needs CompileAndUpdate first. The last test is apart
// from these and searches the texts of a node.
class LinkStrengthTest : public InferTest {
protected:
    void SetUp() override {
        InferTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this test
        // the next line could use a net that was not made.
        if (HasFatalFailure()) return;
        net->undoer.setNumUndos(100, 0);
    }
    // A child of the listed parents (2 states each) with the given CPT.
    Bnode_bn* Child(const char* name, std::initializer_list<Bnode_bn*> parents, const std::vector<float>& cpt) {
        Bnode_bn* c = Node(name, 2);
        BndList_bn pa = List(parents);
        // The parents go in before the CPT, because they decide its size. EXPECT is used since
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(c->changePreds(pa, nullptr, false, 1, 1, false), nullptr);
        CPT(c, cpt);
        return c;
    }
    // A NaN is unequal even to itself, so the comparison alone could miss an undefined result.
    static bool Undef(double x) { return x == UndefDbl_hv || std::isnan(x); }
};

// The odds ratio of the two rows decides. For 0.300003 against 0.3 it is about 1.000014, which
// still counts as vacuous; for 0.31 it is (0.31 x 0.7) / (0.3 x 0.69), about 1.048, which does
// not.
TEST_F(LinkStrengthTest, VacuousOnlyWithinTheOddsRatioBound) {
    Bnode_bn* a = Node("A", 2);
    struct Case {
        float second;   // P(c0 | a1), against P(c0 | a0) = 0.3
        bool vacuous;
    } cases[] = {{0.3f, true}, {0.300003f, true}, {0.31f, false}};
    int i = 0;
    for (const Case& k : cases) {
        char name[16];
        snprintf(name, sizeof name, "C%d", i++);
        Bnode_bn* c = Child(name, {a}, {0.3f, 0.7f, k.second, 1 - k.second});
        EXPECT_EQ(IsVacuousLink(c, 0), k.vacuous) << k.second;
    }
    Bnode_bn* bare = Node("Bare", 2);
    BndList_bn pa = List({a});
    ASSERT_EQ(bare->changePreds(pa, nullptr, false, 1, 1, false), nullptr);
    EXPECT_FALSE(IsVacuousLink(bare, 0)) << "no CPT, no vacuous link";
    EXPECT_EQ(LinkStrength(bare, 0), 0);
}

TEST_F(LinkStrengthTest, StrengthIsTheLargestOddsRatioAndInfiniteAgainstZero) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* c = Child("C", {a}, {0.2f, 0.8f, 0.5f, 0.5f});
    // The odds are 0.2 to 0.8 in one row and 0.5 to 0.5 in the other, so the ratio is 0.4 / 0.1 =
    // 4.
    EXPECT_NEAR(LinkStrength(c, 0), (0.5 * 0.8) / (0.2 * 0.5), 1e-5);
    // A state that is impossible in one row and possible in the other makes the odds ratio
    // infinite, however small the 0.01 is.
    Bnode_bn* z = Child("Z", {a}, {0.0f, 1.0f, 0.01f, 0.99f});
    EXPECT_EQ(LinkStrength(z, 0), InfinityDbl_hv);
    EXPECT_EQ(CalcMaxLinkStrength(z, 0, 0, nullptr), InfinityDbl_hv) << "a zero row diverges without bound";
}

TEST_F(LinkStrengthTest, RemovingTestsThePositionAgainAfterARemovalAndIsOneUndo) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Bnode_bn* d = Node("D", 2);
    // Depends on D only (D varies fastest): A and B at positions 0 and 1 are vacuous.
    std::vector<float> cpt;
    // Four passes, one for each pair of A and B states, write the same two rows for D, giving 4 x
    // 2 x 2 = 16 entries.
    for (int i = 0; i < 4; ++i) cpt.insert(cpt.end(), {0.9f, 0.1f, 0.2f, 0.8f});
    Bnode_bn* c = Child("C", {a, b, d}, cpt);
    vec_hv<LinkRef_bn> found;
    FindVacuousLinks(found, List({c}), 3);
    ASSERT_EQ(found.num(), 2);
    EXPECT_EQ(found[0].parent, 0);
    EXPECT_EQ(found[1].parent, 1);
    const int undos = net->undoer.undos.num();
    // When A at position 0 goes, B moves into its place. A loop that went straight on to position
    // 1 would meet D and leave B behind.
    RemoveVacuousLinks1(List({c}));
    ASSERT_EQ(c->preds.num(), 1);
    EXPECT_EQ(c->preds[0], d);
    EXPECT_EQ(net->undoer.undos.num(), undos + 1) << "one group for the call";
}

TEST_F(LinkStrengthTest, MutualInformationNeedsAPropagatedNetAndMatchesTheSum) {
    Bnode_bn* a = Node("A", 2);
    CPT(a, {0.2f, 0.8f});
    Bnode_bn* b = Child("B", {a}, {0.9f, 0.1f, 0.3f, 0.7f});
    // The calculation needs the parent's probabilities as well as the child's CPT, so before
    // propagation the answer is undefined, not 0.
    EXPECT_TRUE(Undef(CalcMILinkStrength(b, 0, 0, nullptr))) << "not compiled";
    EXPECT_TRUE(Undef(DispLinkStrength(b, 0)));
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    const double pa[2] = {0.2, 0.8};
    const double cond[2][2] = {{0.9, 0.1}, {0.3, 0.7}};
    // P(B) sums over A: 0.18 + 0.24 = 0.42 and 0.02 + 0.56 = 0.58. The information then comes to
    // about 0.183 bits.
    const double pb[2] = {0.2 * 0.9 + 0.8 * 0.3, 0.2 * 0.1 + 0.8 * 0.7};
    double mi = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) mi += pa[i] * cond[i][j] * std::log2(cond[i][j] / pb[j]);
    EXPECT_NEAR(CalcMILinkStrength(b, 0, 0, nullptr), mi, 1e-6);
    // The displayed strength is the share of B's entropy that the link accounts for, about 0.183 /
    // 0.981 = 0.186.
    const double hb = -(pb[0] * std::log2(pb[0]) + pb[1] * std::log2(pb[1]));
    EXPECT_NEAR(DispLinkStrength(b, 0), mi / hb, 1e-5);
    EXPECT_TRUE(ShowLinkStrength(b));
}

TEST_F(LinkStrengthTest, TextSearchAnswersWhereTheTextIsFound) {
    Bnode_bn* n = Node("Pump", 3);
    char** names = new char*[3]{NewStrCopy_hv("off"), NewStrCopy_hv("low"), NewStrCopy_hv("high")};
    ASSERT_EQ(n->setStateNames(names, REGULAR_CHECK), nullptr) << "state names";
    strin_hv answer;
    const char* r = DoesNodeContainString(n, "ow", false, 0, answer);
    ASSERT_NE(r, nullptr);
    // The answer counts states from 1, so "low" at index 1 is reported as the 2nd.
    EXPECT_STREQ(r, "2nd state-name \"low\"");
    // Mode 1 ignores case, so "pum" finds "Pump"; mode 0 below does not.
    EXPECT_STREQ(DoesNodeContainString(n, "pum", false, 1, answer), "name");
    EXPECT_EQ(DoesNodeContainString(n, "pum", false, 0, answer), nullptr) << "case counts in exact mode";
    EXPECT_EQ(DoesNodeContainString(n, "ow", true, 0, answer), nullptr) << "names and titles only";
    EXPECT_EQ(DoesNodeContainString(n, "zzz", false, 1, answer), nullptr);
}

}  // namespace
