// Readying relations for counting, undoing it, single increments and the
// merging of one relation's table into another.  Over a child c (3 states)
// of p (2).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/ApiCheck.h"
#include "foundation/numparse.h"
#include "model/discretizer.h"
#include "model/bnet.h"
#include "model/relation.h"
#include "tables/pottable.h"

namespace {

// Drives a relation through being turned into counts, restored from a saved relation, changed in
// one cell and blended with another relation. The fixture links c under p, so c's CPT has two rows
// of three cells, and binds `saved` to c's own parent lists so that it can take c's old tables. A
// typical test loads tables through SetCPT and the setters, makes the call, and compares true
// values through Cells and RowTotals. The default confidence outlives a test, so SetUp resets it
// before each one.
class RelnLearnTest : public NetTest {
protected:
    Bnode_bn* p = nullptr;
    Bnode_bn* c = nullptr;
    Reln_bn saved;
    RelnLearnTest() : NetTest("L") {}
    void SetUp() override {
        NetTest::SetUp();
        p = net->newNode("p", 2);
        c = net->newNode("c", 3);
        c->addParent_(p);
        saved.init_(&c->preds, &c->preds_self);
        // ProbabilitiesWithoutExperience leaves this default at 0, which would change the counts
        // of a later test that gives no experience.
        SetLastCPTConfidence_bn(1);
    }
    void TearDown() override {
        // `saved` was given the addresses of c's parent lists, so it is emptied before the base
        // fixture is torn down.
        saved.clear_();
        NetTest::TearDown();
    }
    // Takes two rows of three, one row per state of p. The relation gets its own heap copy, and
    // `true` marks the numbers as probabilities rather than counts.
    void SetCPT(std::vector<float> t) { c->rel.setProbsTable(Copy(t), true); }
    static float* Copy(const std::vector<float>& t) {
        float* a = new float[t.size()];
        std::copy(t.begin(), t.end(), a);
        return a;
    }
    // The CPT's true values.
    static std::vector<float> Cells(const Reln_bn& rel) {
        std::vector<float> out;
        if (!rel.hasCPT()) return out;
        // Entries are stored divided by a common factor. The undefined marker is passed through
        // unscaled, since a multiplied marker would no longer compare equal to UndefFloat_hv.
        for (int i = 0; i < rel.probs->numEntries; ++i)
            out.push_back(rel.probs->data[i] == UndefFloat_hv ? UndefFloat_hv
                                                                : (float)(rel.probs->data[i] * rel.probs->factor));
        return out;
    }
    static std::vector<float> RowTotals(const Reln_bn& rel) {
        std::vector<float> cells = Cells(rel), out;
        // The step of 3 is c's number of states: six cells give rows starting at 0 and 3, and no
        // CPT gives no totals. Markers would be summed as numbers, so this suits fully defined
        // tables.
        for (size_t r = 0; r + 3 <= cells.size(); r += 3) out.push_back(cells[r] + cells[r + 1] + cells[r + 2]);
        return out;
    }
};

TEST_F(RelnLearnTest, ExperienceBecomesCountsAndUndoRestoresExactly) {
    SetCPT({0.1f, 0.2f, 0.7f, 1.0f / 3, 1.0f / 3, 1.0f / 3});
    c->rel.setExperTable(new float[2]{10, 10});
    const std::vector<float> before = Cells(c->rel);
    // With experience 10 the first row 0.1, 0.2, 0.7 becomes 1, 2, 7, and both rows total 10.
    ASSERT_EQ(c->rel.prepareForLearning(true, FILL_BASE_EXPERIENCE, &saved), Okay_rept_hv);
    EXPECT_FALSE(c->rel.probs_norm);
    for (float t : RowTotals(c->rel)) EXPECT_NEAR(t, 10, 1e-5);
    // The saved relation holds the same counts (with its experience).
    Reln_bn copy(saved, 0);
    // Done on a copy because `saved` must keep its tables as they are for the undo below.
    // Multiplying by the experience gives the counts c now holds.
    copy.unnormalize_();
    EXPECT_EQ(Cells(copy), Cells(c->rel));
    copy.clear_();

    c->rel.undoPrepareForLearning(saved);
    EXPECT_TRUE(c->rel.probs_norm);
    // Compared exactly, not within a tolerance: the old table itself has to come back. Dividing
    // the counts by 10 again could round thirds differently.
    EXPECT_EQ(Cells(c->rel), before) << "bit for bit";
    ASSERT_NE(c->rel.numcases, nullptr);
    EXPECT_EQ(c->rel.numcases[0], 10);
    // Undoing again redoes.
    c->rel.undoPrepareForLearning(saved);
    EXPECT_FALSE(c->rel.probs_norm);
    EXPECT_NEAR(RowTotals(c->rel)[1], 10, 1e-5);
}

TEST_F(RelnLearnTest, ProbabilitiesWithoutExperience) {
    SetCPT({0.1f, 0.2f, 0.7f, 0, 1, 0});
    const std::vector<float> before = Cells(c->rel);
    // While an exported function runs, nobody can be asked: refused.
    const char* running = CurrentAPIFuncName;
    // A non-null name here makes the library believe that an exported function is running.
    CurrentAPIFuncName = "LearnCPTs_bn";
    rept_hv* r = c->rel.prepareForLearning(true, FILL_BASE_EXPERIENCE, &saved);
    // Restored before the first ASSERT, which would leave the test on failure and keep the global
    // set.
    CurrentAPIFuncName = running;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2474);
    EXPECT_NE(Mesg(r).find("but not its confidence (experience).  Provide experience values"), std::string::npos);
    EXPECT_TRUE(c->rel.probs_norm) << "nothing counted";
    EXPECT_EQ(Cells(c->rel), before);
    ClearErrors_ihv(*env, XXX_ERR, false);

    // Outside one, with user input off, the default confidence (1) is taken.
    ASSERT_EQ(c->rel.prepareForLearning(true, FILL_BASE_EXPERIENCE, &saved), Okay_rept_hv);
    EXPECT_FALSE(c->rel.probs_norm);
    for (float t : RowTotals(c->rel)) EXPECT_NEAR(t, 1, 1e-6);
    SetLastCPTConfidence_bn(4);
    c->rel.undoPrepareForLearning(saved);
    // The default was changed to 4 just before the undo, and the restored probabilities do not
    // depend on it.
    EXPECT_EQ(Cells(c->rel), before);
    EXPECT_TRUE(c->rel.probs_norm);
    ASSERT_EQ(c->rel.prepareForLearning(true, FILL_BASE_EXPERIENCE, nullptr), Okay_rept_hv);
    EXPECT_NEAR(RowTotals(c->rel)[0], 4, 1e-5) << "the last answer is the default";
    // An answer of 0 is taken as a tiny confidence, never as no counts.
    c->rel.clearTables();
    // The previous call left counts in the table, so fresh probabilities are loaded; otherwise
    // there would be nothing to convert.
    SetCPT({0.1f, 0.2f, 0.7f, 0, 1, 0});
    SetLastCPTConfidence_bn(0);
    ASSERT_EQ(c->rel.prepareForLearning(true, FILL_BASE_EXPERIENCE, nullptr), Okay_rept_hv);
    EXPECT_NEAR(RowTotals(c->rel)[0], 1e-10, 1e-15);
}

TEST_F(RelnLearnTest, AbsentCPTIsFilled) {
    const float u = UndefFloat_hv;
    const double savedBase = BaseExperience_bn;
    // The base experience is global, so its old value is kept and put back at the end. 0.5 differs
    // from the other expected fills, so a cell of 0.5 can come from nowhere else.
    BaseExperience_bn = 0.5;
    // Experience without a CPT is spread evenly over the states and overrides the fill: 6 over 3
    // states gives 2 per cell and a base of 2. An experience of -1 counts as not given, so that
    // row ends like plain FILL_ZEROS.
    struct Case {
        const char* name;
        FillIfAbsentEN fill;
        std::vector<float> exper;   // empty: none
        float cell;
        double experBase;           // UndefDbl_hv: unchanged
    } cases[] = {
        {"experience 6s on 3 states", FILL_ZEROS, {6, 6}, 2, 2},
        {"base experience", FILL_BASE_EXPERIENCE, {}, 0.5f, UndefDbl_hv},
        {"zeros", FILL_ZEROS, {}, 0, UndefDbl_hv},
        {"undefined", FILL_UNDEFINED, {}, u, UndefDbl_hv},
        {"any other value is undefined", (FillIfAbsentEN)3, {}, u, UndefDbl_hv},
        {"experience never given", FILL_ZEROS, {-1, -1}, 0, UndefDbl_hv},
    };
    for (const Case& k : cases) {
        c->rel.clearTables();
        if (!k.exper.empty()) c->rel.setExperTable(Copy(k.exper));
        ASSERT_EQ(c->rel.prepareForLearning(true, k.fill, &saved), Okay_rept_hv) << k.name;
        // Exact comparison also works for the undefined rows, because Cells hands the marker
        // through unchanged.
        EXPECT_EQ(Cells(c->rel), std::vector<float>(6, k.cell)) << k.name;
        EXPECT_FALSE(c->rel.probs_norm) << k.name;
        EXPECT_EQ(c->rel.ExperBase, k.experBase) << k.name;
        c->rel.undoPrepareForLearning(saved);
        EXPECT_FALSE(c->rel.hasCPT()) << k.name;
        EXPECT_EQ(c->rel.ExperBase, UndefDbl_hv) << k.name;
    }
    // A CPT of nothing but undefined entries counts as absent.
    c->rel.clearTables();
    SetCPT(std::vector<float>(6, u));
    ASSERT_EQ(c->rel.prepareForLearning(true, FILL_ZEROS, nullptr), Okay_rept_hv);
    EXPECT_EQ(Cells(c->rel), std::vector<float>(6, 0));
    BaseExperience_bn = savedBase;
}

TEST_F(RelnLearnTest, Refusals) {
    const float u = UndefFloat_hv;
    // Some entries given and some not.
    SetCPT({0.5f, 0.5f, 0, u, u, u});
    // Experience is supplied so that the half-filled CPT is the one reason left for refusing.
    c->rel.setExperTable(new float[2]{1, 1});
    rept_hv* r = c->rel.prepareForLearning(true, FILL_ZEROS, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2473);
    EXPECT_EQ(Mesg(r), "can't learn revised >-CPTable, because some probabilities in >-CPTable are already present, and some aren't");

    // Unequal experience without a CPT.
    c->rel.clearTables();
    // With 3 states these rows would need 1/3 and 2/3 per cell, so no single base experience fits
    // both.
    c->rel.setExperTable(new float[2]{1, 2});
    r = c->rel.prepareForLearning(true, FILL_ZEROS, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3626);
    EXPECT_FALSE(c->rel.hasCPT());

    // A continuous node.
    Bnode_bn* x = net->newNode("x", 0);
    r = x->rel.prepareForLearning(true, FILL_ZEROS, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3059);

    // Too many cells: 1000 × 1000 × 401 is past 4e8.
    Bnode_bn* a = net->newNode("a", 1000);
    Bnode_bn* b = net->newNode("b", 1000);
    Bnode_bn* d = net->newNode("d", 401);
    d->addParent_(a);
    d->addParent_(b);
    // 4.01e8 float cells would take about 1.6 GB. The refusal leaves d without a CPT.
    r = d->rel.prepareForLearning(true, FILL_ZEROS, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3625);
    EXPECT_EQ(Mesg(r), "can't create >-CPTable for >-node 'd', because the >-CPTable would be too large (4.01e+08), due to too many parent >-node-s");
    EXPECT_FALSE(d->rel.hasCPT());
}

TEST_F(RelnLearnTest, AStateTableIsFoldedAndUndoBringsItBack) {
    // State 0 of p gives state 2 of c and state 1 gives state 0, which agrees with the equation: 2
    // - 2*0 = 2 and 2 - 2*1 = 0.
    c->rel.setDeterminTable(new int[2]{2, 0});
    c->rel.setEqnText(NewStrCopy_hv("c = 2 - 2 * p"));
    // 0 says that equation and tables agree. Learning changes the tables, so the flag must become
    // 1, and the undo must bring 0 back with the state table.
    c->rel.EqnDirty = 0;
    ASSERT_EQ(c->rel.prepareForLearning(true, FILL_ZEROS, &saved), Okay_rept_hv);
    EXPECT_EQ(c->rel.determin, nullptr);
    EXPECT_EQ(c->rel.EqnDirty, 1);
    for (float t : RowTotals(c->rel)) EXPECT_FLOAT_EQ(t, 1);
    c->rel.undoPrepareForLearning(saved);
    ASSERT_NE(c->rel.determin, nullptr);
    EXPECT_EQ(c->rel.determin[0], 2);
    EXPECT_EQ(c->rel.determin[1], 0);
    EXPECT_FALSE(c->rel.hasCPT());
    EXPECT_EQ(c->rel.EqnDirty, 0);
    EXPECT_TRUE(c->rel.ownsTable(OWN_DETERMIN_BIT));
    // Ownership has to travel with the array, or two relations would free it. A leftover bit in
    // `saved` is accepted as long as its pointer is null.
    EXPECT_FALSE(saved.ownsTable(OWN_DETERMIN_BIT) && saved.determin) << "one owner";
}

TEST_F(RelnLearnTest, IncrementsAndTheirUndo) {
    SetCPT({0.5f, 0.5f, 0, 0, 1, 0});
    c->rel.setExperTable(new float[2]{2, 4});
    ASSERT_EQ(c->rel.prepareForLearning(true, FILL_ZEROS, nullptr), Okay_rept_hv);
    // Parent state first, own state last: p = 1 and c = 2 address cell 1*3 + 2 = 5. The counts
    // before the increment are 1, 1, 0 and 0, 4, 0.
    const int states[2] = {1, 2};
    float old = -1;
    float* cell = nullptr;
    EXPECT_EQ(c->rel.incrProbEntry(states, 3, &old, &cell), 0);
    EXPECT_FLOAT_EQ(old, 0);
    EXPECT_FLOAT_EQ(Cells(c->rel)[5], 3);
    // Row 1 is now 0, 4, 3, so normalising moves its total 7 into the experience and leaves 4/7 in
    // cell 4.
    c->rel.normalize_();
    EXPECT_FLOAT_EQ(c->rel.numcases[1], 7);
    EXPECT_FLOAT_EQ(Cells(c->rel)[4], 4.0f / 7);
    // The table holds probabilities again at this point, so the undo has to return it to counts
    // before the old value 0 fits into the cell.
    c->rel.undoIncrProbEntry(cell, &old);
    EXPECT_FALSE(c->rel.probs_norm);
    EXPECT_FLOAT_EQ(Cells(c->rel)[5], 0);
    EXPECT_FLOAT_EQ(Cells(c->rel)[4], 4);
    // Taking off more than the cell holds is refused.
    const int s0[2] = {0, 0};
    // The cell holds 0.5 * 2 = 1, so -5 would make it negative. Both output pointers may be null.
    EXPECT_NE(c->rel.incrProbEntry(s0, -5, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(Cells(c->rel)[0], 1);
}

TEST_F(RelnLearnTest, AddingAnotherRelationLeavesItAlone) {
    Bnode_bn* q = net->newNode("q", 3);
    q->addParent_(p);
    SetCPT({0.5f, 0.5f, 0, 0, 1, 0});
    c->rel.setExperTable(new float[2]{2, 2});
    q->rel.setProbsTable(Copy({0, 0, 1, UndefFloat_hv, 0.5f, 0.5f}), true);
    q->rel.setExperTable(new float[2]{4, 2});
    const std::vector<float> theirs = Cells(q->rel);

    EXPECT_EQ(c->rel.addToTable(1, q->rel, 0, false), NoReq_rept_hv);
    EXPECT_TRUE(c->rel.probs_norm) << "weight 0 changes nothing";

    ASSERT_EQ(c->rel.addToTable(0.5, q->rel, 2, false), Okay_rept_hv);
    EXPECT_FALSE(c->rel.probs_norm);
    // Row 0: half of 1, 1, 0 plus twice 0, 0, 4. Row 1: half of 0, 2, 0 plus twice 1, 1 in the
    // last two cells; q's undefined cell adds nothing, so the first stays 0.
    const std::vector<float> want = {0.5f, 0.5f, 8, 0, 1 + 2, 2};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(Cells(c->rel)[i], want[i]) << i;
    EXPECT_EQ(Cells(q->rel), theirs) << "the other relation is not changed";
    EXPECT_TRUE(q->rel.probs_norm);

    // Subtracting the other's base experience from every defined cell.
    q->rel.ExperBase = 0.25;
    // Cell 2 held 8 and gains q's 4 less the base of 0.25, giving 11.75.
    ASSERT_EQ(c->rel.addToTable(1, q->rel, 1, true), Okay_rept_hv);
    EXPECT_FLOAT_EQ(Cells(c->rel)[2], 8 + 4 - 0.25f);

    // Real tables: weighted, undefined on either side stays undefined.
    c->rel.clearTables();
    q->rel.clearTables();
    c->rel.setRealTable(Copy({1, UndefFloat_hv}));
    q->rel.setRealTable(Copy({3, 5}));
    ASSERT_EQ(c->rel.addToTable(2, q->rel, 0.5, false), Okay_rept_hv);
    EXPECT_FLOAT_EQ(c->rel.determinv[0], 2 * 1 + 0.5f * 3);
    EXPECT_EQ(c->rel.determinv[1], UndefFloat_hv);
    EXPECT_EQ(q->rel.determinv[0], 3);

    // Only the other has one: a copy of it.
    c->rel.clearTables();
    ASSERT_EQ(c->rel.addToTable(1, q->rel, 1, false), Okay_rept_hv);
    ASSERT_NE(c->rel.determinv, nullptr);
    // The arrays must differ, since each relation releases its own.
    EXPECT_NE(c->rel.determinv, q->rel.determinv);
    EXPECT_EQ(c->rel.determinv[1], 5);
}

}  // namespace
