// Relations: the table allocators, the two forms of the CPT, moving and
// sharing, the equation flags, the deterministic and completeness queries,
// and the making of state tables.  Over a child c (3 states) of p (2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/net_fixture.h"
#include "foundation/numparse.h"
#include "model/discretizer.h"
#include "model/bnet.h"
#include "model/relation.h"
#include "tables/pottable.h"

namespace {

// Exercises the relation of c, whose CPT holds two rows of three entries, one row for each state
// of p, while its other tables hold one entry per state of p. Tests install tables through the
// setters or write the relation's fields directly, run an operation, then compare the tables, the
// ownership bits and the cached flags. Because many tests run several cases on the same relation,
// they clear its tables in between so that leftovers do not settle the next answer. The memory
// limit and the base experience live outside the relation, so tests that change them put the old
// value back.
class RelationTest : public MemoryLimitNetTest {
protected:
    Bnode_bn* p = nullptr;
    Bnode_bn* c = nullptr;
    RelationTest() : MemoryLimitNetTest("R") {}
    // The base class goes first because net is used straight after it.
    void SetUp() override {
        MemoryLimitNetTest::SetUp();
        p = net->newNode("p", 2);
        c = net->newNode("c", 3);
        c->addParent_(p);
    }
    // Installs a CPT in probability form.
    void SetCPT(std::vector<float> t) {
        // The array comes from new[] and is handed over, so nothing here frees it. The length is
        // not checked: with p as the only parent, t must hold 2 x 3 = 6 values.
        float* a = new float[t.size()];
        std::copy(t.begin(), t.end(), a);
        c->rel.setProbsTable(a, true);
    }
    // Entries are stored apart from a factor common to the table, so the true value is the product
    // of the two. A CPT must be present, since probs is dereferenced unchecked.
    std::vector<float> CPT() const {
        const PotTable_bn& t = *c->rel.probs;
        std::vector<float> out;
        for (int i = 0; i < t.numEntries; ++i) out.push_back((float)(t.data[i] * t.factor));
        return out;
    }
};

TEST_F(RelationTest, AllocatorsFillAllButTwelve) {
    struct Case {
        const char* what;
        std::function<float(double, int)> entryOf;   // fill → entry i (freed after)
        int entries;
    };
    Reln_bn& rel = c->rel;
    // Reads the entry before freeing the table, so each call to entryOf uses up one fresh
    // allocation.
    auto f = [](float* t, int i) {
        float v = t[i];
        delete[] t;
        return v;
    };
    const Case cases[] = {
        {"cpt", [&](double x, int i) { return f(rel.newCPTable(x), i); }, 6},
        {"exper", [&](double x, int i) { return f(rel.newExperTable(x), i); }, 2},
        {"real", [&](double x, int i) { return f(rel.newDeterminvTable(x), i); }, 2},
        {"state", [&](double x, int i) {
             int* t = rel.newDeterminTable((int)x);
             float v = (float)t[i];
             delete[] t;
             return v;
         }, 2},
    };
    for (const Case& k : cases) {
        const bool states = k.what == std::string("state");
        // 11.5 and 12.5 lie on either side of 12 to show that a float fill counts as "leave unset"
        // only when it is exactly 12, with no rounding.
        for (double fill : {11.5, 12.5, 0.0, -3.0}) {
            if (states && fill == 12.5) continue;   // an int fill: 12 exactly
            // The cast to int truncates, so for 11.5 a state table holds 11 while the float tables
            // hold 11.5.
            const float want = states ? (float)(int)fill : (float)fill;
            for (int i = 0; i < k.entries; ++i) EXPECT_EQ(k.entryOf(fill, i), want) << k.what << " " << fill;
        }
    }
    // 12 leaves the entries as the heap gave them: write a marker block,
    // free it, and see that a table of the same size is not all 12s.
    float* t = rel.newCPTable(12);
    ASSERT_NE(t, nullptr);
    int twelves = 0;
    for (int i = 0; i < 6; ++i) twelves += t[i] == 12;
    EXPECT_LT(twelves, 6);
    delete[] t;
}

TEST_F(RelationTest, AllocatorsReportOutOfMemoryNamingTheNode) {
    // With p this makes 600000 configurations, so even the tables with one entry per configuration
    // are large, and the CPT needs 1800000 entries. The node is made before the limit drops, so
    // that only the table allocations fail.
    Bnode_bn* wide = net->newNode("wide", 300000);
    c->addParent_(wide);
    LowMemoryLimit();
    struct Case {
        int number;
        const char* text;
        std::function<bool()> allocates;
    };
    Reln_bn& rel = c->rel;
    const Case cases[] = {
        {-3376, "to make full >-CPTable for >-node 'c'", [&] { return rel.newCPTable(0) != nullptr; }},
        {-2076, "to make full >-expertable for >-node 'c'", [&] { return rel.newExperTable(0) != nullptr; }},
        {-2201, "to make full >-functable for >-node 'c'", [&] { return rel.newDeterminvTable(0) != nullptr; }},
        {-2136, "to make full >-functable for >-node 'c'", [&] { return rel.newDeterminTable(0) != nullptr; }},
    };
    for (const Case& k : cases) {
        // Clears the report of the case before, so that LastError can only return the one made by
        // this allocation.
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_FALSE(k.allocates()) << k.number;
        rept_hv* r = LastError();
        ASSERT_NE(r, nullptr) << k.number;
        EXPECT_EQ(r->number, k.number);
        EXPECT_NE(Mesg(r).find(k.text), std::string::npos) << Mesg(r);
        EXPECT_TRUE(r->isInCategory(OUT_OF_MEMORY_COND));
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    MaxMemoryLimit = savedLimit;
    // Past the int range nothing is tried, whatever the limit.
    Bnode_bn* wider = net->newNode("wider", 300000);
    c->addParent_(wider);
    EXPECT_EQ(rel.newCPTable(0), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3376);
}

TEST_F(RelationTest, CountsFormUsesTheBaseExperience) {
    const double savedBase = BaseExperience_bn;
    BaseExperience_bn = 1;
    SetCPT({0.2f, 0.3f, 0.5f, 0, 1, 0});
    ASSERT_EQ(c->rel.numcases, nullptr);
    // Turning probabilities into counts multiplies each row by its experience. No experience table
    // exists yet, so each row gets the base of 1 for each of the 3 states, 3 in all, and 0.2
    // becomes 0.6. The table made on the way records those 3s.
    c->rel.unnormalize_();
    EXPECT_FALSE(c->rel.probs_norm);
    const std::vector<float> times3 = {0.6f, 0.9f, 1.5f, 0, 3, 0};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(CPT()[i], times3[i]) << i;
    ASSERT_NE(c->rel.numcases, nullptr);
    EXPECT_EQ(c->rel.numcases[0], 3);
    EXPECT_EQ(c->rel.numcases[1], 3);
    // Going back divides each row by its total, 1.5 / 3 = 0.5, and the experience of 3 is kept.
    c->rel.normalize_();
    EXPECT_FLOAT_EQ(CPT()[2], 0.5f);
    EXPECT_FLOAT_EQ(c->rel.numcases[1], 3);

    // A base experience of 4 on 3 states is 12 a row: a real fill, not the
    // "leave unset" value of the allocators.
    c->rel.clearTables();
    SetCPT({0.5f, 0.5f, 0, 0, 0, 1});
    // The relation's own base takes precedence over BaseExperience_bn, which is still 1 and would
    // give 3 a row.
    c->rel.ExperBase = 4;
    c->rel.unnormalize_();
    EXPECT_EQ(c->rel.numcases[0], 12);
    EXPECT_FLOAT_EQ(CPT()[5], 12);

    // A negative default counts per state; a row given no experience (-1)
    // counts as the base too, never as negative counts.
    c->rel.clearTables();
    BaseExperience_bn = -6;
    // A negative base is a total spread over the states: 6 / 3 = 2 for each. The 4 set on the
    // relation above no longer applies after clearTables.
    EXPECT_DOUBLE_EQ(c->rel.getExperBase(), 2);
    SetCPT({0.5f, 0.5f, 0, 0, 0, 1});
    // Row 0 has its own experience, so its first entry becomes 0.5 x 5 = 2.5. Row 1 falls back to
    // 2 x 3 = 6, so its last entry becomes 1 x 6 = 6.
    c->rel.setExperTable(new float[2]{5, -1});
    c->rel.unnormalize_();
    EXPECT_FLOAT_EQ(CPT()[0], 2.5f);
    EXPECT_FLOAT_EQ(CPT()[5], 6);
    BaseExperience_bn = savedBase;
}

TEST_F(RelationTest, NormalisingRowsThatSumToOneKeepsNoExperience) {
    SetCPT({0.2f, 0.3f, 0.5f, 0, 1, 0});
    // Writing the flag directly makes the same numbers be read as counts, with no rescaling.
    c->rel.probs_norm = false;   // counts that happen to total 1
    c->rel.normalize_();
    EXPECT_TRUE(c->rel.probs_norm);
    EXPECT_EQ(c->rel.numcases, nullptr);
    // Counts of other totals leave their totals as the experience.
    SetCPT({2, 3, 5, 0, 4, 0});
    c->rel.probs_norm = false;
    c->rel.normalize_();
    ASSERT_NE(c->rel.numcases, nullptr);
    EXPECT_FLOAT_EQ(c->rel.numcases[0], 10);
    EXPECT_FLOAT_EQ(c->rel.numcases[1], 4);
    EXPECT_FLOAT_EQ(CPT()[4], 1);
}

// A relation with all four tables.
void GiveAllTables(Reln_bn& rel) {
    // The CPT and the state table agree: row 0 is certain of state 0 and row 1 of state 1. Entry 4
    // is the 1 of the second row, which several tests read back.
    rel.setProbsTable(new float[6]{1, 0, 0, 0, 1, 0}, true);
    rel.setExperTable(new float[2]{4, 5});
    rel.setDeterminTable(new int[2]{0, 1});
    rel.setRealTable(new float[2]{1.5f, 2.5f});
}

TEST_F(RelationTest, SharingSplitsOwnership) {
    struct Case {
        // The mask picks what the copy takes over. -1 has every bit set; -9 has every bit but 8,
        // which leaves the real table with the live relation.
        int mask, liveOwns;
    } cases[] = {{-1, 0}, {-9, OWN_DETERMINV_BIT}};
    const int tables = OWN_EXPER_BIT | OWN_DETERMIN_BIT | OWN_DETERMINV_BIT;
    for (const Case& k : cases) {
        GiveAllTables(c->rel);
        const float* data = c->rel.probs->data;
        {
            Reln_bn copy(c->rel, k.mask);
            EXPECT_EQ(c->rel.ownbits & tables, k.liveOwns) << k.mask;
            // Each of the three tables has exactly one owner after the split, so none is freed
            // twice though both relations point at it.
            EXPECT_EQ(copy.ownbits & tables, tables & ~k.liveOwns) << k.mask;
            EXPECT_EQ(copy.numcases, c->rel.numcases);
            EXPECT_EQ(copy.determinv, c->rel.determinv);
            // The CPT's data went with the copy; the live one views it.
            EXPECT_EQ(copy.probs->data, data);
            EXPECT_TRUE(copy.probs->ownsData);
            EXPECT_FALSE(c->rel.probs->ownsData);
            // Memory use counts only owned tables. Apart from the CPT object, the live relation is
            // left with either nothing or the real table, two floats of 4 bytes.
            EXPECT_EQ(c->rel.getMemUsed() - c->rel.probs->getMemUsed(), k.liveOwns ? 8 : 0);
            // The live relation lets go of what it does not own; the copy
            // frees the rest as it goes.
            c->rel.clearTables();
        }
    }
    // Without bit 1 the CPT is copied.
    GiveAllTables(c->rel);
    Reln_bn copy(c->rel, OWN_EXPER_BIT);
    EXPECT_NE(copy.probs->data, c->rel.probs->data);
    EXPECT_EQ(copy.probs->data[4], 1);
    EXPECT_TRUE(c->rel.probs->ownsData);
    EXPECT_EQ(c->rel.ownbits & tables, OWN_DETERMIN_BIT | OWN_DETERMINV_BIT);
}

TEST_F(RelationTest, AMovedFromRelationOwnsNothing) {
    GiveAllTables(c->rel);
    c->rel.setEqnText(NewStrCopy_hv("c = p"));
    // Taken before the move, since afterwards the whole amount is counted for the new relation and
    // none for the old.
    const int used = c->rel.getMemUsed();
    Reln_bn moved(std::move(c->rel));
    EXPECT_EQ(c->rel.getMemUsed(), 0);
    EXPECT_EQ(moved.getMemUsed(), used);
    EXPECT_STREQ(moved.eqntext, "c = p");
    EXPECT_EQ(moved.determin[1], 1);
    EXPECT_EQ(moved.probs->data[4], 1);
    // Emptying the moved-from relation frees nothing (ASan would tell).
    c->rel.clear_();
    EXPECT_EQ(moved.numcases[1], 5);
    EXPECT_EQ(moved.probs->data[0], 1);
}

TEST_F(RelationTest, EquationFlags) {
    struct Case {
        // Text that opens with p( or P( is a probability equation and gives 0. Leading blanks are
        // not skipped, so " p(c)" gives 1, as does empty text.
        const char* text;
        int determin;
    } cases[] = {{"p(c | p) = 0.5", 0}, {"P(c | p) = 0.5", 0}, {"c = p + 1", 1}, {" p(c)", 1}, {"", 1}};
    for (const Case& k : cases) {
        c->rel.setEqnText(NewStrCopy_hv(k.text));
        EXPECT_EQ(c->rel.isEqnDetermin(), k.determin) << k.text;
    }
    c->rel.setEqnText(nullptr);
    // No equation at all is a third answer, distinct from the 1 for empty text.
    EXPECT_EQ(c->rel.isEqnDetermin(), -1);

    // Dirty only when some table may no longer follow from the equation.
    EXPECT_FALSE(c->rel.setEqnText(NewStrCopy_hv("c = p")));
    EXPECT_EQ(c->rel.EqnDirty, 0);
    // Experience alone does not make a new equation dirty. Once a CPT is there the flag is set,
    // even though the text is the same as before.
    c->rel.setExperTable(new float[2]{1, 1});
    EXPECT_FALSE(c->rel.setEqnText(NewStrCopy_hv("c = p")));
    SetCPT({1, 0, 0, 0, 1, 0});
    EXPECT_TRUE(c->rel.setEqnText(NewStrCopy_hv("c = p")));
    EXPECT_EQ(c->rel.EqnDirty, 1);
}

TEST_F(RelationTest, NullStateTableKeepsOnlyTheCPT) {
    GiveAllTables(c->rel);
    c->rel.setEqnText(NewStrCopy_hv("c = p"));
    // Reset by hand, because setting the equation over existing tables has already made it dirty;
    // the 1 checked below must come from setDeterminTable.
    c->rel.EqnDirty = 0;
    c->rel.setDeterminTable(nullptr);
    ASSERT_TRUE(c->rel.hasCPT());
    EXPECT_EQ(c->rel.probs->data[4], 1);
    EXPECT_EQ(c->rel.determin, nullptr);
    EXPECT_EQ(c->rel.determinv, nullptr);
    EXPECT_EQ(c->rel.numcases, nullptr);
    EXPECT_EQ(c->rel.EqnDirty, 1);
    // -1 means completeness has not been worked out, unlike the answers 0 and 1, so a cached
    // answer does not outlive the change of tables.
    EXPECT_EQ(c->rel.complete, -1);
}

TEST_F(RelationTest, CompletenessBuildsTheCPTFromAStateTable) {
    c->rel.setDeterminTable(new int[2]{2, 0});
    int where = 7;
    EXPECT_TRUE(c->rel.isCPTableComplete(&where));
    ASSERT_TRUE(c->rel.hasCPT()) << "the CPT built stays";
    // State 2 becomes the row 0, 0, 1 and state 0 the row 1, 0, 0.
    EXPECT_EQ(CPT(), (std::vector<float>{0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(c->rel.complete, 1);
    EXPECT_TRUE(c->rel.isCPTableComplete());

    // An undefined state gives an undefined row: incomplete, found where.
    c->rel.clearTables();
    c->rel.setDeterminTable(new int[2]{1, UNDEF_STATE});
    EXPECT_FALSE(c->rel.isCPTableComplete(&where));
    // The position is an entry index, not a row number: row 1 starts at 1 x 3 = 3.
    EXPECT_EQ(where, 3);
    EXPECT_EQ(c->rel.complete, 0);

    // Nothing to build from: -2, and no report left behind.
    c->rel.clearTables();
    // Emptied first, so that the 0 below shows the failed build left no error of its own.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_FALSE(c->rel.isCPTableComplete(&where));
    EXPECT_EQ(where, -2);
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(RelationTest, TableAllPresentInAnyForm) {
    const float u = UndefFloat_hv;
    struct Case {
        const char* name;
        std::function<void(Reln_bn&)> give;
        bool present;
    } cases[] = {
        {"no table", [](Reln_bn&) {}, false},
        {"full CPT", [](Reln_bn& r) { r.setProbsTable(new float[6]{1, 0, 0, 0, 1, 0}, true); }, true},
        {"CPT with a gap", [&](Reln_bn& r) { r.setProbsTable(new float[6]{1, 0, 0, u, u, u}, true); }, false},
        {"full state table", [](Reln_bn& r) { r.setDeterminTable(new int[2]{0, 2}); }, true},
        {"state table with a gap", [](Reln_bn& r) { r.setDeterminTable(new int[2]{0, UNDEF_STATE}); }, false},
        {"full real table", [](Reln_bn& r) { r.setRealTable(new float[2]{0, 1}); }, true},
        {"real table with a gap", [&](Reln_bn& r) { r.setRealTable(new float[2]{u, 1}); }, false},
        {"gappy CPT beside a full state table", [&](Reln_bn& r) {
             r.setProbsTable(new float[6]{1, 0, 0, u, u, u}, true);
             r.setDeterminTable(new int[2]{0, 1});
         }, true},
        {"experience only", [](Reln_bn& r) { r.setExperTable(new float[2]{1, 1}); }, false},
    };
    for (const Case& k : cases) {
        c->rel.clearTables();
        k.give(c->rel);
        // Unlike isCPTableComplete, this query must not build a CPT from a state table, so its
        // presence is compared before and after.
        const bool hadCPT = c->rel.hasCPT();
        EXPECT_EQ(c->rel.isTableAllPresent(), k.present) << k.name;
        EXPECT_EQ(c->rel.hasCPT(), hadCPT) << k.name << ": changes nothing";
    }
}

TEST_F(RelationTest, DeterminismSettlesTheChanceKind) {
    c->rel.setRealTable(new float[2]{1, 2});
    // Set to unknown so that the query has to settle the kind itself. A real table gives one value
    // per configuration, which counts as deterministic.
    c->rel.chance = UNKNOWN_CHANCE;
    EXPECT_EQ(c->rel.isTableDetermin(), 1);
    EXPECT_EQ(c->rel.chance, DETERMIN_TYPE);
    EXPECT_TRUE(c->rel.isDetermin());

    c->rel.clearTables();
    // One row split between states is enough to make the whole relation a chance one, although row
    // 1 is certain.
    SetCPT({0.5f, 0.5f, 0, 0, 1, 0});
    EXPECT_FALSE(c->rel.isDetermin());
    EXPECT_EQ(c->rel.chance, CHANCE_TYPE);
    // The CHANCE_TYPE settled just above does not stick: with a new CPT the answer is worked out
    // again.
    SetCPT({0, 0, 1, 0, 1, 0});
    EXPECT_TRUE(c->rel.isDetermin());

    // Without tables the equation decides, then the kept kind.
    c->rel.clearTables();
    // Forget the kind settled by the earlier tables, so that the equation alone gives the answer.
    c->rel.chance = UNKNOWN_CHANCE;
    c->rel.setEqnText(NewStrCopy_hv("p(c | p) = 1/3"));
    EXPECT_FALSE(c->rel.isDetermin());
    c->rel.setEqnText(nullptr);
    c->rel.chance = INVERTABLE_TYPE;
    EXPECT_TRUE(c->rel.isDetermin());
    EXPECT_TRUE(c->rel.doesUserWantDetermin());
}

TEST_F(RelationTest, StateTableFromTheCPT) {
    SetCPT({0, 0, 1, 0, 1, 0});
    EXPECT_EQ(c->rel.makeDeterminFromProbs(false), 0);
    ASSERT_NE(c->rel.determin, nullptr);
    EXPECT_EQ(c->rel.determin[0], 2);
    EXPECT_EQ(c->rel.determin[1], 1);
    EXPECT_TRUE(c->rel.hasCPT());

    c->rel.clearTables();
    SetCPT({0.2f, 0.7f, 0.1f, 0, 1, 0});
    // With false, a row must be certain of one state, and 0.2, 0.7, 0.1 is not, so the result is
    // -3 and no table is made. With true, the likeliest state is taken, here state 1 with 0.7.
    EXPECT_EQ(c->rel.makeDeterminFromProbs(false), -3);
    EXPECT_EQ(c->rel.determin, nullptr);
    EXPECT_EQ(c->rel.makeDeterminFromProbs(true), 0);
    EXPECT_EQ(c->rel.determin[0], 1);

    c->rel.clearTables();
    EXPECT_EQ(c->rel.makeDeterminFromProbs(true), -3) << "no CPT";

    // A kind said to be deterministic is reconciled with the CPT.
    SetCPT({0, 1, 0, 0, 0, 1});
    // The kind is claimed by hand. Where the CPT bears it out, a state table is built to match;
    // where a row is split, as in the second half, the CPT wins and the kind changes instead.
    c->rel.chance = DETERMIN_TYPE;
    c->rel.reconcileDetermin();
    ASSERT_NE(c->rel.determin, nullptr);
    EXPECT_EQ(c->rel.determin[1], 2);
    EXPECT_EQ(c->rel.chance, DETERMIN_TYPE);
    c->rel.clearTables();
    SetCPT({0.5f, 0.5f, 0, 0, 0, 1});
    c->rel.chance = DETERMIN_TYPE;
    c->rel.reconcileDetermin();
    EXPECT_EQ(c->rel.determin, nullptr);
    EXPECT_EQ(c->rel.chance, CHANCE_TYPE);
}

TEST_F(RelationTest, OwningASharedStateTable) {
    int shared[2] = {1, 2};
    c->rel.determin = shared;
    // The array is on the stack, so the ownership bit has to go; with it set, the relation could
    // try to free memory that never came from new[].
    c->rel.ownbits &= ~OWN_DETERMIN_BIT;
    ASSERT_EQ(c->rel.makeDeterminTableOwned(), nullptr);
    EXPECT_NE(c->rel.determin, shared);
    EXPECT_EQ(c->rel.determin[1], 2);
    EXPECT_TRUE(c->rel.ownsTable(OWN_DETERMIN_BIT));
    c->rel.makeDeterminTable(0);   // writes the private copy only
    EXPECT_EQ(shared[0], 1);
    EXPECT_EQ(c->rel.determin[1], 0);
    c->rel.makeDeterminTable(12);
    EXPECT_EQ(c->rel.determin[1], 0) << "12 leaves it";

    // No memory for the copy: -3938, the shared table kept and not owned.
    c->rel.clearTables();
    Bnode_bn* wide = net->newNode("wide", 300000);
    c->addParent_(wide);
    // The size must match the 2 x 300000 configurations, as the copy would read that many entries.
    std::vector<int> big(600000, 1);
    c->rel.determin = big.data();
    c->rel.ownbits &= ~OWN_DETERMIN_BIT;
    LowMemoryLimit();
    rept_hv* r = c->rel.makeDeterminTableOwned();
    // Put back before the checks, because a failing ASSERT leaves the test at once and would skip
    // it.
    MaxMemoryLimit = savedLimit;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3938);
    EXPECT_NE(Mesg(r).find("(with 600000 entries) for variable c"), std::string::npos) << Mesg(r);
    EXPECT_EQ(c->rel.determin, big.data());
    EXPECT_FALSE(c->rel.ownsTable(OWN_DETERMIN_BIT));
    // The vector frees its memory when the test ends, so the relation must not keep pointing at
    // it.
    c->rel.determin = nullptr;
}

TEST_F(RelationTest, MakingAStateTableDropsTheOthers) {
    GiveAllTables(c->rel);
    // Removed by hand so that makeDeterminTable has to make a new table instead of overwriting the
    // present one. The pointer is set to null so that the freed block is not used or freed again.
    delete[] c->rel.determin;
    c->rel.determin = nullptr;
    c->rel.makeDeterminTable(2);
    EXPECT_FALSE(c->rel.hasCPT());
    EXPECT_EQ(c->rel.determinv, nullptr);
    EXPECT_EQ(c->rel.numcases, nullptr);
    EXPECT_EQ(c->rel.determin[0], 2);
    EXPECT_EQ(c->rel.determin[1], 2);
    EXPECT_EQ(c->rel.chance, DETERMIN_TYPE);
}

}  // namespace
