// Relations: deep copies onto new lists, handing tables to a saved relation
// and taking them back, rows written one at a time, handing function tables
// out, the range of a real table and the list of nodes missing tables.  Over
// a child c (3 states) of p (2), with d (3 states, parent p) as a second
// node of the same shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/net_fixture.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/linknames.h"
#include "model/relation.h"
#include "tables/pottable.h"

namespace {

class RelationSavedTest : public MemoryLimitNetTest {
protected:
    Bnode_bn *p = nullptr, *c = nullptr, *d = nullptr;
    RelationSavedTest() : MemoryLimitNetTest("RS") {}
    void SetUp() override {
        MemoryLimitNetTest::SetUp();
        p = net->newNode("p", 2);
        c = net->newNode("c", 3);
        d = net->newNode("d", 3);
        c->addParent_(p);
        d->addParent_(p);
    }
    static void GiveAllTables(Reln_bn& rel) {
        rel.setProbsTable(new float[6]{1, 0, 0, 0, 1, 0}, true);
        rel.setExperTable(new float[2]{4, 5});
        rel.setDeterminTable(new int[2]{0, 1});
        rel.setRealTable(new float[2]{1.5f, 2.5f});
    }
    static std::vector<float> CPT(const Reln_bn& rel) {
        std::vector<float> out;
        if (!rel.hasCPT()) return out;
        for (int i = 0; i < rel.probs->numEntries; ++i) out.push_back((float)(rel.probs->data[i] * rel.probs->factor));
        return out;
    }
};

TEST_F(RelationSavedTest, ACopyOnNewListsIsDeepAndOwnsEverything) {
    GiveAllTables(c->rel);
    c->rel.setEqnText(NewStrCopy_hv("c (p) = p"));
    c->rel.linknames = DupLinkNames_bn(std::vector<const char*>{"arg"}.data(), 1, 0);
    c->rel.ExperBase = 3;
    c->rel.chance = INVERTABLE_TYPE;
    Reln_bn copy;
    ASSERT_EQ(copy.copyInit_(c->rel, &d->preds, &d->preds_self), nullptr);
    EXPECT_TRUE(copy.owns_data);
    EXPECT_EQ(copy.ownbits, -1);
    EXPECT_EQ(copy.outputNode(), d);
    EXPECT_EQ(copy.probs->nodes[1], d);
    EXPECT_EQ(CPT(copy), CPT(c->rel));
    EXPECT_NE(copy.probs->data, c->rel.probs->data);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(copy.numcases[i], c->rel.numcases[i]);
        EXPECT_EQ(copy.determin[i], c->rel.determin[i]);
        EXPECT_EQ(copy.determinv[i], c->rel.determinv[i]);
    }
    EXPECT_NE(copy.numcases, c->rel.numcases);
    EXPECT_NE(copy.determin, c->rel.determin);
    EXPECT_NE(copy.determinv, c->rel.determinv);
    EXPECT_STREQ(copy.eqntext, "c (p) = p");
    EXPECT_NE(copy.eqntext, c->rel.eqntext);
    ASSERT_NE(copy.linknames, nullptr);
    EXPECT_STREQ(copy.linknames[0], "arg");
    EXPECT_EQ(copy.ExperBase, 3);
    EXPECT_EQ(copy.chance, INVERTABLE_TYPE);
    EXPECT_EQ(copy.getMemUsed(), c->rel.getMemUsed());
    // The original can go; the copy stands alone (ASan would tell).
    c->rel.clear_();
    EXPECT_EQ(copy.determin[1], 1);
}

// Under a small memory limit each copy reports its own number and is left
// out; the copy of a relation goes on with the other parts.
TEST_F(RelationSavedTest, CopiesThatCantBeHadAreReportedAndLeftOut) {
    Bnode_bn* wide = net->newNode("wide", 300000);
    c->addParent_(wide);
    d->addParent_(wide);
    Reln_bn& rel = c->rel;
    rel.setExperTable(rel.newExperTable(2));
    rel.setDeterminTable(rel.newDeterminTable(1));
    ASSERT_NE(rel.numcases, nullptr);
    ASSERT_NE(rel.determin, nullptr);
    float* reals = rel.newDeterminvTable(0.5);
    ASSERT_NE(reals, nullptr);
    rel.determinv = reals;   // beside the state table, as a real table's states are
    rel.setEqnText(NewStrCopy_hv("c (p, wide) = p"));
    LowMemoryLimit();
    struct Case {
        int number;
        std::function<bool()> copies;
    };
    const Case cases[] = {
        {-2199, [&] { return DupDetermin(*c) != nullptr; }},
        {-2200, [&] { return DupDeterminv(*c) != nullptr; }},
        {-2198, [&] { return DupExper(*c) != nullptr; }},
    };
    for (const Case& k : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_FALSE(k.copies()) << k.number;
        EXPECT_EQ(LastErrorNumber(), k.number);
        EXPECT_NE(LastErrorMesg().find("'c'"), std::string::npos) << LastErrorMesg();
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    Reln_bn copy;
    rept_hv* r = copy.copyInit_(rel, &d->preds, &d->preds_self);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2198);   // the first table that could not be copied
    EXPECT_TRUE(r->isInCategory(OUT_OF_MEMORY_COND));
    EXPECT_EQ(copy.numcases, nullptr);
    EXPECT_EQ(copy.determin, nullptr);
    EXPECT_EQ(copy.determinv, nullptr);
    EXPECT_STREQ(copy.eqntext, "c (p, wide) = p");
    ClearErrors_ihv(*env, XXX_ERR, false);
    MaxMemoryLimit = savedLimit;
}

// Tables handed to a saved relation come back whole; without one they are
// freed.  Either way the live relation is left without tables.
TEST_F(RelationSavedTest, ClearingIntoASavedRelationAndTakingItBack) {
    GiveAllTables(c->rel);
    c->rel.setEqnText(NewStrCopy_hv("c (p) = p"));
    const float* cpt = c->rel.probs->data;
    const float* exper = c->rel.numcases;
    Reln_bn saved;
    c->rel.clearTables2(&saved);
    EXPECT_FALSE(c->rel.hasTables());
    EXPECT_EQ(c->rel.complete, 0);
    EXPECT_EQ(c->rel.EqnDirty, 0);
    EXPECT_STREQ(c->rel.eqntext, "c (p) = p");
    ASSERT_TRUE(saved.hasCPT());
    EXPECT_EQ(saved.probs->data, cpt);
    EXPECT_EQ(saved.numcases, exper);
    EXPECT_EQ(saved.determin[1], 1);
    EXPECT_EQ(saved.EqnDirty, 1);
    c->rel.undoSetProbs(saved);
    EXPECT_EQ(c->rel.probs->data, cpt);
    EXPECT_EQ(c->rel.numcases, exper);
    EXPECT_EQ(c->rel.determinv[1], 2.5f);
    EXPECT_EQ(c->rel.EqnDirty, 1);
    EXPECT_EQ(c->rel.chance, UNKNOWN_CHANCE);
    EXPECT_EQ(c->rel.complete, -1);
    EXPECT_FALSE(saved.hasTables());
    // Without a saved relation, and for a saved one no longer wanted.
    c->rel.clearTables2(nullptr);
    EXPECT_FALSE(c->rel.hasTables());
    GiveAllTables(c->rel);
    c->rel.clearTables2(&saved);
    saved.freeSetProbs();
    EXPECT_FALSE(saved.hasTables());
}

// Replacing tables keeps the experience when asked; tables the relation
// shares but does not own are let go, never freed.
TEST_F(RelationSavedTest, PreparingToSetATableFreesOnlyWhatItOwns) {
    GiveAllTables(c->rel);
    {
        Reln_bn copy(c->rel, -1);   // the copy owns every table now
        c->rel.prepSetTable_(nullptr, true);
        EXPECT_EQ(c->rel.determin, nullptr);
        EXPECT_EQ(c->rel.determinv, nullptr);
        // The experience stays, still the copy's.
        EXPECT_EQ(c->rel.numcases, copy.numcases);
        EXPECT_FALSE(c->rel.ownsTable(OWN_EXPER_BIT));
        EXPECT_TRUE(c->rel.ownsTable(OWN_DETERMIN_BIT));
        EXPECT_EQ(copy.determin[1], 1);
        EXPECT_EQ(copy.numcases[1], 5);
        c->rel.clearTables();
    }
    GiveAllTables(c->rel);
    c->rel.setEqnText(NewStrCopy_hv("c (p) = p"));
    c->rel.prepSetTable_(nullptr, true);
    ASSERT_NE(c->rel.numcases, nullptr);
    EXPECT_EQ(c->rel.numcases[1], 5);
    EXPECT_EQ(c->rel.determin, nullptr);
    EXPECT_TRUE(c->rel.hasCPT());
    EXPECT_EQ(c->rel.chance, UNKNOWN_CHANCE);
    EXPECT_EQ(c->rel.complete, -1);
    EXPECT_EQ(c->rel.EqnDirty, 1);
}

TEST_F(RelationSavedTest, WritingOneRowOfTheCPT) {
    struct Case {
        const char* what;
        std::function<void(Reln_bn&)> before;
        bool byStates, normalized;
        std::vector<float> cpt;   // afterwards
        bool counts;
    };
    const float row[3] = {0.2f, 0.3f, 0.5f};
    const Case cases[] = {
        {"by index", [](Reln_bn& r) { r.setProbsTable(new float[6]{1, 0, 0, 0, 1, 0}, true); }, false, true,
         {1, 0, 0, 0.2f, 0.3f, 0.5f}, false},
        {"by parent states", [](Reln_bn& r) { r.setProbsTable(new float[6]{1, 0, 0, 0, 1, 0}, true); }, true, true,
         {1, 0, 0, 0.2f, 0.3f, 0.5f}, false},
        // Counts: the other row is scaled by its experience first.
        {"as counts", [](Reln_bn& r) {
             r.setProbsTable(new float[6]{1, 0, 0, 0, 1, 0}, true);
             r.setExperTable(new float[2]{4, 5});
         },
         false, false, {4, 0, 0, 0.2f, 0.3f, 0.5f}, true},
        // A state table only: the CPT is built from it, then the row written.
        {"from a state table", [](Reln_bn& r) { r.setDeterminTable(new int[2]{2, 0}); }, false, true,
         {0, 0, 1, 0.2f, 0.3f, 0.5f}, false},
        // Nothing at all: the other row stays undefined.
        {"no table", [](Reln_bn&) {}, false, true, {UndefFloat_hv, UndefFloat_hv, UndefFloat_hv, 0.2f, 0.3f, 0.5f},
         false},
    };
    const int states[1] = {1};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c->rel.clearTables();
        k.before(c->rel);
        rept_hv* r = k.byStates ? c->rel.setProbsVecOverLastVar(states, row, k.normalized)
                                : c->rel.setProbsVecOverLastVar(1, row, k.normalized);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(CPT(c->rel), k.cpt);
        EXPECT_EQ(c->rel.probs_norm, !k.counts);
        EXPECT_EQ(c->rel.determin, nullptr);
        EXPECT_EQ(c->rel.determinv, nullptr);
    }
    // A row that is not there is an internal failure that changes nothing.
    const std::vector<float> before = CPT(c->rel);
    const int badStates[1] = {2};
    for (int config : {-1, 2, 1 << 30}) {
        EXPECT_ANY_THROW(c->rel.setProbsVecOverLastVar(config, row, true)) << config;
        EXPECT_EQ(CPT(c->rel), before);
    }
    EXPECT_ANY_THROW(c->rel.setProbsVecOverLastVar(badStates, row, true));
    EXPECT_ANY_THROW(c->rel.setProbsVecOverLastVar(1, nullptr, true));
    EXPECT_EQ(CPT(c->rel), before);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(RelationSavedTest, HandingFunctionTablesOut) {
    GiveAllTables(c->rel);
    bool owned = false;
    int* states = c->rel.giveDeterminTable_(owned);
    EXPECT_TRUE(owned);
    EXPECT_EQ(c->rel.determin, nullptr);
    EXPECT_EQ(states[1], 1);
    delete[] states;
    // Shared with a copy that owns it: handed out, but not the caller's to free.
    Reln_bn copy(c->rel, -1);
    float* reals = c->rel.giveDeterminvTable_(owned);
    EXPECT_FALSE(owned);
    EXPECT_EQ(reals, copy.determinv);
    EXPECT_EQ(c->rel.determinv, nullptr);
    c->rel.clearTables();
}

TEST_F(RelationSavedTest, RangeOfTheRealTableLeavesMarkersOut) {
    Bnode_bn* q = net->newNode("q", 4);
    c->addParent_(q);   // 8 configurations
    struct Case {
        std::vector<float> table;
        double lo, hi;
    } cases[] = {
        {{1.5f, UndefFloat_hv, -2, 7, ImpossFloat_hv, 0, 3, 3}, -2, 7},
        {{UndefFloat_hv, UndefFloat_hv, UndefFloat_hv, UndefFloat_hv, UndefFloat_hv, UndefFloat_hv, UndefFloat_hv,
          UndefFloat_hv},
         -2, 7},   // nothing to go by: the last range stays
        {{4, 4, 4, 4, 4, 4, 4, 4}, 4, 4},
    };
    for (const Case& k : cases) {
        float* t = new float[8];
        std::copy(k.table.begin(), k.table.end(), t);
        c->rel.setRealTable(t);
        c->rel.updateMinMax();
        EXPECT_EQ(c->rel.minval, k.lo);
        EXPECT_EQ(c->rel.maxval, k.hi);
    }
}

TEST_F(RelationSavedTest, NodesMissingTables) {
    Bnode_bn* u = net->newNode("u", 0);
    Bnode_bn* v = net->newNode("v", 0);
    Bnode_bn* dec = net->newNode("dec", 2);
    u->kind = v->kind = UTILITY_NODE;
    dec->kind = DECISION_NODE;
    u->addParent_(p);
    v->addParent_(p);
    p->rel.setProbsTable(new float[2]{0.5f, 0.5f}, true);
    c->rel.setProbsTable(new float[6]{1, 0, 0, UndefFloat_hv, UndefFloat_hv, UndefFloat_hv}, true);
    d->rel.setDeterminTable(new int[2]{0, 2});   // complete through its state table
    u->rel.setRealTable(new float[2]{1, UndefFloat_hv});
    v->rel.setRealTable(new float[2]{1, 2});
    BndList_bn all, out;
    for (Bnode_bn* nd : {p, c, d, u, v, dec}) all.add(nd);
    out.add(p);   // cleared first
    GetNodesWithMissingCPTs(out, all);
    std::vector<std::string> names;
    for (Bnode_bn* nd : out) names.push_back(nd->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"c", "u"}));
}

TEST_F(RelationSavedTest, ResetRebindsAndDropsTheCPT) {
    GiveAllTables(c->rel);
    c->rel.setEqnText(NewStrCopy_hv("c (p) = p"));
    ASSERT_EQ(c->rel.EqnDirty, 1);
    float* exper = c->rel.numcases;
    c->rel.reset(&c->preds, &c->preds_self);
    EXPECT_FALSE(c->rel.hasCPT());
    EXPECT_EQ(c->rel.EqnDirty, 0);
    EXPECT_EQ(c->rel.numcases, exper);   // everything else untouched
    EXPECT_STREQ(c->rel.eqntext, "c (p) = p");
}

TEST_F(RelationSavedTest, SwappingKeepsAnEquationOnlyThisOneHad) {
    struct Case {
        const char *mine, *theirs;       // equation texts before
        const char *mineAfter, *theirsAfter;
    } cases[] = {
        {"c (p) = p", nullptr, "c (p) = p", nullptr},
        {nullptr, "d (p) = p", "d (p) = p", nullptr},
        {"c (p) = p", "d (p) = p", "d (p) = p", "c (p) = p"},
    };
    for (const Case& k : cases) {
        Reln_bn other;
        other.init_(&d->preds, &d->preds_self);
        c->rel.clear_();
        GiveAllTables(c->rel);
        if (k.mine) c->rel.setEqnText(NewStrCopy_hv(k.mine));
        if (k.theirs) other.setEqnText(NewStrCopy_hv(k.theirs));
        c->rel.swapExceptNullEqn(other);
        EXPECT_TRUE(other.hasCPT());   // the tables went across
        EXPECT_FALSE(c->rel.hasCPT());
        EXPECT_STREQ(c->rel.eqntext, k.mineAfter);
        EXPECT_STREQ(other.eqntext, k.theirsAfter);
        other.swap(c->rel);
        other.clear_();
    }
}

// A relation whose contents moved away forgets them and starts again
// empty and owning; an orphan frees what it owns and nothing else.
TEST_F(RelationSavedTest, MovedAwayAndOrphanedRelations) {
    GiveAllTables(c->rel);
    c->rel.setEqnText(NewStrCopy_hv("c (p) = p"));
    Reln_bn moved(std::move(c->rel));
    c->rel.makeNotOwnsDataIntoClearAndOwns();
    EXPECT_TRUE(c->rel.owns_data);
    EXPECT_FALSE(c->rel.hasTables());
    EXPECT_EQ(c->rel.eqntext, nullptr);
    EXPECT_EQ(c->rel.complete, 0);
    EXPECT_EQ(moved.determin[1], 1);
    EXPECT_STREQ(moved.eqntext, "c (p) = p");
    // The moved-from side of a second move frees nothing as an orphan.
    Reln_bn again(std::move(moved));
    moved.freeOrphan_();
    EXPECT_EQ(moved.complete, 0);
    EXPECT_EQ(again.numcases[1], 5);
    again.freeOrphan_();
    EXPECT_FALSE(again.hasTables());
    EXPECT_EQ(again.eqntext, nullptr);
}

}  // namespace
