// Table fills over node lists: incomplete rows made uniform (counts
// normalised first), uniform tables, removed tables, one undo for a call,
// and a row set on a node without a table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/net_fixture.h"
#include "editing/tablefills.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "model/bnode.h"
#include "model/relation.h"
#include "tables/pottable.h"

namespace {

// The tests give C the single parent A, so C's table has 2 rows of 3 entries: indexes 0 to 2
// belong to A's state 0 and 3 to 5 to state 1. They set rows or counts on C, call a table function
// on a node list, read the result through Cpt, and take it back with UndoNewest, which runs the
// newest record directly instead of going through the net's own undo.
class TableFillsTest : public ThreeNodeNetTest {
protected:
    TableFillsTest() : ThreeNodeNetTest("Fills") {}
    void SetUp() override {
        ThreeNodeNetTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this test
        // the lines below would use nodes that may not exist.
        if (HasFatalFailure()) return;
        BndList_bn pa = List({a});
        ASSERT_EQ(c->changePreds(pa, nullptr, false, 1, 1, false), nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // C's CPT as true values, row by row (A's state, then C's).
    std::vector<float> Cpt(Bnode_bn* n) const {
        std::vector<float> v;
        const PotTable_bn* t = n->rel.probs;
        if (!t || !t->data) return v;
        for (int i = 0; i < t->numEntries; ++i) {
            const float e = t->data[i];
            // Entries are stored divided by the table's factor. A marker is passed on
            // unmultiplied, because Undef compares its exact bits.
            v.push_back(IsTableMarker_bn(e) ? e : (float)(e * t->factor));
        }
        return v;
    }
    // Runs the newest record; a group runs its members, newest first.
    void UndoNewest() const {
        UndoRec_hv* rec = net->undoer.undos.newest();
        ASSERT_NE(rec, nullptr);
        // Only a group has members. Age 0 is the newest, so counting up runs the last change
        // first.
        if (rec->members)
            for (int i = 0; i < rec->members->num(); ++i) rec->members->at(i)->undo();
        rec->undo();
    }
    // Comparing bits works even for a NaN marker, which == would call unequal to itself.
    static bool Undef(float e) { return std::memcmp(&e, &UndefFloat_hv, sizeof e) == 0; }
};

TEST_F(TableFillsTest, OneRowOnANodeWithoutATableLeavesTheOthersUndefined) {
    const int s0[] = {0};
    const float row[] = {0.2f, 0.3f, 0.5f};
    ASSERT_EQ(c->setProbsEntry2(s0, row, true, REGULAR_CHECK), nullptr);
    const std::vector<float> t = Cpt(c);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_FLOAT_EQ(t[0], 0.2f);
    EXPECT_FLOAT_EQ(t[2], 0.5f);
    // Entries 3 to 5 are the row of A's state 1, which was never set.
    for (int i = 3; i < 6; ++i) EXPECT_TRUE(Undef(t[(size_t)i])) << i;
    EXPECT_FALSE(c->rel.isCPTableComplete());
}

TEST_F(TableFillsTest, FillMakesOnlyTheIncompleteRowUniformAndOneUndoTakesItBack) {
    const int s0[] = {0};
    const float row[] = {0.2f, 0.3f, 0.5f};
    ASSERT_EQ(c->setProbsEntry2(s0, row, true, REGULAR_CHECK), nullptr);
    const std::vector<float> before = Cpt(c);
    const int undos = net->undoer.undos.num();
    FillMissingCPTs(List({a, b, c}));
    EXPECT_EQ(net->undoer.undos.num(), undos + 1) << "one group for the call";
    const std::vector<float> t = Cpt(c);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_FLOAT_EQ(t[0], 0.2f);
    EXPECT_FLOAT_EQ(t[1], 0.3f);
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(t[(size_t)i], 1.0 / 3, 1e-7);
    EXPECT_TRUE(c->rel.isCPTableComplete());
    EXPECT_EQ(a->rel.probs, nullptr) << "a node without a CPT is left alone";
    UndoNewest();
    const std::vector<float> back = Cpt(c);
    ASSERT_EQ(back.size(), 6u);
    // Undefined entries are matched through Undef, since == cannot be relied on for the marker.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(back[i] == before[i] || (Undef(back[i]) && Undef(before[i]))) << i;
    EXPECT_TRUE(net->autoupdate) << "automatic updating is switched back on";
}

TEST_F(TableFillsTest, CountsAreNormalisedFirstWithTheirTotalsAsExperience) {
    float* counts = new float[6]{2, 2, 4, 0, 0, 0};
    // The second row is marked as missing; left as zeros it would be given counts.
    counts[3] = counts[4] = counts[5] = UndefFloat_hv;
    ASSERT_EQ(c->setProbsTable(counts, false, NO_CHECK), nullptr);
    FillMissingCPTs(List({c}));
    const std::vector<float> t = Cpt(c);
    ASSERT_EQ(t.size(), 6u);
    // The counts 2, 2, 4 add up to 8, giving 0.25, 0.25 and 0.5, and the 8 is kept as the row's
    // experience.
    EXPECT_FLOAT_EQ(t[0], 0.25f);
    EXPECT_FLOAT_EQ(t[2], 0.5f);
    EXPECT_NEAR(t[4], 1.0 / 3, 1e-7);
    ASSERT_NE(c->rel.numcases, nullptr);
    EXPECT_FLOAT_EQ(c->rel.numcases[0], 8);
}

TEST_F(TableFillsTest, UniformSkipsANodeWithoutStatesAndOneUndoRestoresEveryTable) {
    Bnode_bn* x = net->newNode("X", 0);
    const int s1[] = {1};
    const float row[] = {0.1f, 0.1f, 0.8f};
    ASSERT_EQ(c->setProbsEntry2(s1, row, true, REGULAR_CHECK), nullptr);
    const std::vector<float> before = Cpt(c);
    ClearErrors_ihv(*env, XXX_ERR, false);
    UniformizeNodesProbs(List({x, a, c}));
    // The node without states gets a warning, and the call still goes on to a and c.
    rept_hv* w = LatestReport(WARNING_ERR, -2671);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(Mesg(w).find("'X' is not discrete or discretized"), std::string::npos) << Mesg(w);
    EXPECT_EQ(x->rel.probs, nullptr);
    for (float e : Cpt(a)) EXPECT_FLOAT_EQ(e, 0.5f);
    for (float e : Cpt(c)) EXPECT_NEAR(e, 1.0 / 3, 1e-7);
    UndoNewest();
    EXPECT_EQ(a->rel.probs, nullptr);
    const std::vector<float> back = Cpt(c);
    ASSERT_EQ(back.size(), before.size());
    // Index 4 is row 1, column 1 (1 * 3 + 1), from the row set above; index 0 lies in the row that
    // was never set.
    EXPECT_FLOAT_EQ(back[4], 0.1f);
    EXPECT_TRUE(Undef(back[0]));
}

TEST_F(TableFillsTest, RemovingTablesIsOneUndoableStep) {
    ASSERT_EQ(UniformizeNodeProbs(a), nullptr);
    ASSERT_EQ(UniformizeNodeProbs(c), nullptr);
    RemoveRelnTable(List({a, c}));
    EXPECT_FALSE(a->rel.hasTables());
    EXPECT_FALSE(c->rel.hasTables());
    // With a separate record for each node, this single step would bring back just one of the two
    // tables.
    UndoNewest();
    EXPECT_TRUE(a->rel.hasCPT());
    EXPECT_TRUE(c->rel.hasCPT());
}

TEST_F(TableFillsTest, EmptyListsDoNothing) {
    const int undos = net->undoer.undos.num();
    BndList_bn none;
    FillMissingCPTs(none);
    UniformizeNodesProbs(none);
    RemoveRelnTable(none);
    // Even an empty group stays in the list as a record, so an unchanged count shows that none was
    // left behind.
    EXPECT_EQ(net->undoer.undos.num(), undos);
}

}  // namespace
