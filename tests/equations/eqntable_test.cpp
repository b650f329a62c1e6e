// Tables built from equations: function tables checked cell by cell against
// the equation computed here, CPT rows against the normal distribution
// written out here, sampled rows in whole samples, failures that leave the
// node's tables byte for byte as they were, and a list conversion undone
// to the same net text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "support/net_text.h"
#include "core/errors.h"
#include "editing/linkedits.h"
#include "editing/undo.h"
#include "equations/eqntable.h"
#include "equations/nodecompile.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/relation.h"
#include "tables/pottable.h"

namespace {

class EqnTableTest : public MemoryLimitNetTest {
protected:
    EqnTableTest() : MemoryLimitNetTest("T") {}
    Bnode_bn* a = nullptr;   // two states
    Bnode_bn* b = nullptr;   // three states
    Bnode_bn* x = nullptr;   // three states; parents a, b

    void SetUp() override {
        MemoryLimitNetTest::SetUp();
        if (HasFatalFailure()) return;
        a = net->newNode("a", 2);
        b = net->newNode("b", 3);
        x = net->newNode("x", 3);
        ASSERT_EQ(AddLink_ibn(a, x), nullptr);
        ASSERT_EQ(AddLink_ibn(b, x), nullptr);
        net->undoer.setNumUndos(100, 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
        Equations_can_generate_CPTs_with_impossible_conditions_pref = 0;
    }
    Bnode_bn* Continuous(const char* name, std::vector<double> levels) {
        Bnode_bn* n = net->newNode(name, levels.empty() ? 0 : (int)levels.size() - 1);
        n->var.discrete = CONTINUOUS_VAR;
        if (!levels.empty()) n->var.setLevels(levels.data(), (int)levels.size());
        return n;
    }
    void Eqn(Bnode_bn* node, const std::string& text) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        SetNodeEquation_bn(node, text.c_str());
        ASSERT_EQ(LastErrorNumber(), 0) << text << ": " << LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // The node's CPT rows, normalised.
    std::vector<std::vector<double>> Rows(Bnode_bn* node) {
        std::vector<std::vector<double>> rows;
        const int n = node->getNumStates(), configs = node->rel.numConfigs();
        std::vector<int> ps((size_t)node->preds.num() + 1, 0);
        for (int r = 0; r < configs; ++r) {
            int k = r;
            for (int i = node->preds.num() - 1; i >= 0; --i) {
                const int ns = node->preds[i]->getNumStates();
                ps[(size_t)i] = k % ns;
                k /= ns;
            }
            const float* p = GetNodeProbs_bn(node, ps.data());
            std::vector<double> row;
            for (int i = 0; p && i < n; ++i) row.push_back(p[i]);
            rows.push_back(row);
        }
        return rows;
    }
    // Every table of a node as bytes, for before-and-after comparisons.
    static std::string TableBytes(const Bnode_bn* node) {
        const Reln_bn& r = node->rel;
        const long long rows = r.numConfigs(), n = node->getNumStates();
        std::string s;
        auto add = [&](const char* tag, const void* p, size_t bytes) {
            s += tag;
            if (p) s.append((const char*)p, bytes);
            else s += "none";
        };
        add("cpt", r.probs ? r.probs->data : nullptr, (size_t)(rows * n * 4));
        add("exp", r.numcases, (size_t)rows * 4);
        add("det", r.determin, (size_t)rows * 4);
        add("detv", r.determinv, (size_t)rows * 4);
        s += r.probs_norm ? "norm" : "counts";
        return s;
    }
};

// Discrete parents and a deterministic discrete equation: a state function
// table, one evaluation per row, whatever samples are asked for.
TEST_F(EqnTableTest, DiscreteParentsGiveAStateFunctionTable) {
    Eqn(x, "x (a, b) = (a + 2 * b + 1) %% 3");
    for (int samples : {1, 7}) {
        EquationToTable_bn(x, samples, 0, 0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ASSERT_NE(x->rel.determin, nullptr);
        EXPECT_EQ(x->rel.probs, nullptr);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(x->rel.determin[i * 3 + j], (i + 2 * j + 1) % 3) << i << j;
        EXPECT_EQ(x->rel.EqnDirty, 0);
        EXPECT_EQ(x->rel.chance, UNKNOWN_CHANCE);
    }
    // Within a relative 1e-5 a result is a state.
    Eqn(x, "x (a, b) = b * 1.000001");
    EquationToTable_bn(x, 1, 0, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    for (int j = 0; j < 3; ++j) EXPECT_EQ(x->rel.determin[j], j);
}

// A continuous parent sampled 10 times per cell: CPT rows in tenths; a
// continuous node's deterministic equation gives a real function table.
TEST_F(EqnTableTest, SampledRowsAndRealTables) {
    Bnode_bn* c = Continuous("c", {0, 10, 20});
    Bnode_bn* y = net->newNode("y", 2);
    ASSERT_EQ(AddLink_ibn(c, y), nullptr);
    Eqn(y, "y (c) = c > 15");
    EquationToTable_bn(y, 10, 0, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_NE(y->rel.probs, nullptr);
    auto rows = Rows(y);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<double>{1, 0}));
    double tenths = rows[1][1] * 10;
    EXPECT_NEAR(tenths, std::round(tenths), 1e-5);
    EXPECT_NEAR(rows[1][0] + rows[1][1], 1, 1e-6);

    // Real function tables: 1 sample, and the average of 5.
    Bnode_bn* r = Continuous("r", {0, 100});
    ASSERT_EQ(AddLink_ibn(a, r), nullptr);
    Eqn(r, "r (a) = a * 10 + 0.5");
    EquationToTable_bn(r, 1, 0, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_NE(r->rel.determinv, nullptr);
    EXPECT_EQ(r->rel.determinv[0], 0.5f);
    EXPECT_EQ(r->rel.determinv[1], 10.5f);
    Bnode_bn* m = Continuous("m", {});
    ASSERT_EQ(AddLink_ibn(c, m), nullptr);
    Eqn(m, "m (c) = c * 2");
    EquationToTable_bn(m, 1000, 0, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_NE(m->rel.determinv, nullptr);
    EXPECT_NEAR(m->rel.determinv[0], 10, 1.0);    // twice the mean of U(0, 10)
    EXPECT_NEAR(m->rel.determinv[1], 30, 1.0);
}

double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// A normal child of a discrete parent with levels: by integral, each row
// equals the normal distribution's mass over the intervals, normalised.
TEST_F(EqnTableTest, NormalRowsByIntegral) {
    Bnode_bn* m = net->newNode("mp", 3);
    const double ml[] = {-1, 2.5, 6};
    m->var.setLevels(ml, 3);
    const std::vector<double> th = {-4, 0, 1, 3, 5, 9};
    Bnode_bn* c = Continuous("xc", th);
    ASSERT_EQ(AddLink_ibn(m, c), nullptr);
    Eqn(c, "p (xc | mp) = NormalDist (xc, mp, 2)");
    EquationToTable_bn(c, 1, 0, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    auto rows = Rows(c);
    ASSERT_EQ(rows.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        std::vector<double> want;
        double sum = 0;
        for (size_t i = 0; i + 1 < th.size(); ++i) {
            want.push_back(Phi((th[i + 1] - ml[r]) / 2) - Phi((th[i] - ml[r]) / 2));
            sum += want.back();
        }
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(rows[(size_t)r][i], want[i] / sum, 1e-6) << r << i;
    }
}

// A failing cell: the reworded error names the row, the earlier error
// stays, and the node keeps the tables it had, byte for byte.
TEST_F(EqnTableTest, FailuresLeaveTheTablesAsTheyWere) {
    struct Case {
        const char* text;
        int first, second;
        const char* mesg;
    } cases[] = {
        {"x (a, b) = a + b * 0.5", -2558, -2352,
         "error evaluating equation of >-node 'x':  value for >-node 'x' is 0.5, but it should be an integer, since this "
         "is a >-discrete >-node without state-numbers.  >-cr-Condition was: a=0,b=1"},
        {"x (a, b) = a + b + 1", -2024, -2352, nullptr},
        {"x (a, b) = a - b", -2022, -2352, nullptr},
        {"p (x | a, b) = b == 2 ? -0.5 : 1/3", -2114, -2353,
         "error evaluating equation for state state0 of >-node 'x':  probability equation generated negative value "
         "(-0.5).  >-cr-Condition was: a=0,b=2"},
    };
    const float before[] = {0.2f, 0.3f, 0.5f};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j) {
                const int ps[] = {i, j};
                SetNodeProbs_bn(x, ps, before);
            }
        Eqn(x, k.text);
        const std::string tables = TableBytes(x);
        const std::string text = WrittenNetText(env, net);
        for (int addTo : {0, 1}) {
            ClearErrors_ihv(*env, XXX_ERR, false);
            EquationToTable_bn(x, 1, 0, addTo);
            if (addTo && k.second == -2353) {
                // Adding to a CPT that has no experience is refused first.
                EXPECT_EQ(LastErrorNumber(), -2284);
                EXPECT_EQ(TableBytes(x), tables);
                continue;
            }
            EXPECT_EQ(LastErrorNumber(), k.second);
            // The specific error stays, unless its message is carried.
            if (k.second == -2352) {
                EXPECT_NE(LatestReport(ERROR_ERR, k.first), nullptr);
            }
            if (k.mesg) {
                EXPECT_EQ(LastErrorMesg(), k.mesg);
            }
            EXPECT_EQ(TableBytes(x), tables);
            EXPECT_EQ(WrittenNetText(env, net), text);
        }
        // Without undo recording the same holds.
        net->undoer.setNumUndos(0, 0);
        EquationToTable_bn(x, 1, 0, 0);
        EXPECT_EQ(TableBytes(x), tables);
        net->undoer.setNumUndos(100, 0);
    }
}

// Rows of zeros: without user input they become uniform ("Always
// Uniform").
TEST_F(EqnTableTest, AllZeroRowsBecomeUniform) {
    Eqn(x, "p (x | a, b) = a == 1 ? 0 : (x == 0 ? 1 : 0)");
    EquationToTable_bn(x, 1, 0, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(Equations_can_generate_CPTs_with_impossible_conditions_pref, 1);
    auto rows = Rows(x);
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        if (r < 3) {
            EXPECT_EQ(rows[(size_t)r], (std::vector<double>{1, 0, 0}));
        } else {
            for (double p : rows[(size_t)r]) EXPECT_NEAR(p, 1.0 / 3, 1e-6);
        }
    }
}

// A parentless node whose equation gives 0 to every state fails with -3810
// and keeps what it had (no table, or a CPT), with nothing left to undo:
// the net written out is the same before and after, with undo recorded or
// not, clearing first or adding.
TEST_F(EqnTableTest, AllZeroParentlessNodeKeepsItsTables) {
    Bnode_bn* lone = net->newNode("lone", 2);
    Eqn(lone, "p (lone) = 0");
    const float had[] = {0.3f, 0.7f};
    for (bool withTable : {false, true})
        for (int undos : {100, 0})
            for (int addTo : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << withTable << " " << undos << " " << addTo);
                net->undoer.setNumUndos(undos, 0);
                if (withTable) SetNodeProbs_bn(lone, nullptr, had);
                else DeleteNodeTables_bn(lone);
                ClearErrors_ihv(*env, XXX_ERR, false);
                // Stamps from long ago: a failed call that stamps the net
                // or the node shows in the text whatever second it runs in.
                net->docn.whenchanged = 1000;
                for (Bnode_bn* nd : net->nodes) nd->docn.whenchanged = 1000;
                const std::string tables = TableBytes(lone);
                const std::string text = WrittenNetText(env, net);
                const UndoRec_hv* newest = net->undoer.undos.newest();
                EquationToTable_bn(lone, 1, 0, (bool_hv)addTo);
                if (addTo && withTable) {
                    // A CPT without experience cannot be added to.
                    EXPECT_EQ(LastErrorNumber(), -2284);
                } else {
                    EXPECT_EQ(LastErrorNumber(), -3810);
                    EXPECT_EQ(LastErrorMesg(),
                              "In equation of >-node lone, its equation specified zero for all its states, which is "
                              "not allowed for a node with no parents. (Its tables were left as they were)");
                }
                EXPECT_EQ(TableBytes(lone), tables);
                EXPECT_EQ(WrittenNetText(env, net), text);
                EXPECT_EQ(net->undoer.undos.newest(), newest);
            }
}

// Rows whose interval masses all lie below the float range (a distribution
// far beyond the last threshold) keep their shape: the row is scaled in
// double before it becomes floats.  The reference is the masses computed
// here in double and normalised; the row's largest cell takes nearly all.
TEST_F(EqnTableTest, RowsBelowTheFloatRangeKeepTheirShape) {
    const std::vector<double> th = {0, 1, 2, 4, 8};
    struct Case {
        const char* eqn;
        double (*cdf)(double);
    } cases[] = {
        {"p (xt) = NormalDist (xt, 40, 1)", [](double v) { return 0.5 * std::erfc((40 - v) / std::sqrt(2.0)); }},
        // Chi-square with 200 degrees of freedom: the lower tail in logs.
        {"p (xt) = ChiSquareDist (xt, 200)",
         [](double v) {
             if (v <= 0) return 0.0;
             // P(X < v) = sum over the series of the regularised lower
             // gamma function, for v far below the mean.
             const double a = 100, h = v / 2;
             double term = 1, sum = 1;
             for (int k = 1; k < 200; ++k) {
                 term *= h / (a + k);
                 sum += term;
             }
             return std::exp(a * std::log(h) - h - std::lgamma(a + 1)) * sum;
         }},
        // Masses of ordinary size are stored as they were.
        {"p (xt) = NormalDist (xt, 3, 2)", [](double v) { return 0.5 * std::erfc((3 - v) / (2 * std::sqrt(2.0))); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.eqn);
        Bnode_bn* c = Continuous("xt", th);
        Eqn(c, k.eqn);
        EquationToTable_bn(c, 1, 0, 0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        std::vector<double> want;
        double sum = 0;
        for (size_t i = 0; i + 1 < th.size(); ++i) {
            want.push_back(k.cdf(th[i + 1]) - k.cdf(th[i]));
            sum += want.back();
        }
        ASSERT_GT(sum, 0);
        const auto rows = Rows(c);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(rows[0][i], want[i] / sum, 1e-6) << i;
        DeleteNode_bn(c);
    }
}

// Fault: rows with a sampled dimension added each sample's cells to the
// table as floats, so a row whose masses all lay below the float range came
// out flat.  Sampled rows are summed in double and scaled before they are
// stored, as whole rows are.  References: an equation whose cells factor
// into (state + 1) times a function of the parent has those proportions in
// every row; any other equation gives the rows it gives at ordinary size,
// drawn from the same seed.
TEST_F(EqnTableTest, SampledRowsBelowTheFloatRangeKeepTheirProportions) {
    Bnode_bn* c = Continuous("c", {0, 1, 2, 4});
    Bnode_bn* y = net->newNode("y", 3);
    ASSERT_EQ(AddLink_ibn(c, y), nullptr);
    Bnode_bn* s = Continuous("s", {0, 1, 2, 4});   // the node itself sampled
    // The node's rows from `eqn`, 10 samples per cell from seed 7.
    auto rowsOf = [&](Bnode_bn* node, const std::string& eqn, int samples = 10) {
        Eqn(node, eqn);
        randgen_hv* gen = NewRandomGenerator_hv("7", env, nullptr);
        EquationToTable2_bn(node, samples, 0, 0, gen);
        DeleteRandomGen_hv(gen);
        EXPECT_EQ(LastErrorNumber(), 0) << eqn << ": " << LastErrorMesg();
        return Rows(node);
    };
    for (const char* k : {"1e-60", "1e-200", "1e-300"}) {
        SCOPED_TRACE(k);
        const auto rows = rowsOf(y, std::string("p (y | c) = ") + k + " * (y + 1) * (1 + c)");
        ASSERT_EQ(rows.size(), 3u);
        for (const auto& row : rows)
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(row[(size_t)i], (i + 1) / 6.0, 1e-6) << i;
        struct Pair {
            Bnode_bn* node;
            std::string eqn;   // with K for the factor
        } pairs[] = {{y, "p (y | c) = K * exp (-(y - c) ^ 2)"}, {s, "p (s |) = K * exp (-s)"}};
        for (const Pair& p : pairs) {
            auto with = [&](const std::string& factor) {
                std::string e = p.eqn;
                e.replace(e.find('K'), 1, factor);
                return e;
            };
            const auto tiny = rowsOf(p.node, with(k)), plain = rowsOf(p.node, with("1"));
            ASSERT_EQ(tiny.size(), plain.size());
            for (size_t r = 0; r < tiny.size(); ++r)
                for (size_t i = 0; i < tiny[r].size(); ++i) EXPECT_NEAR(tiny[r][i], plain[r][i], 1e-6) << p.eqn << r << i;
        }
    }
    // The parentless node's row against the exact masses of exp (-s): each
    // sample of an interval, uniform within it, gives a density times the
    // interval's width, whose mean over 4000 samples is near the mass.
    const auto rows = rowsOf(s, "p (s |) = 1e-80 * exp (-s)", 4000);
    ASSERT_EQ(rows.size(), 1u);
    const double th[] = {0, 1, 2, 4};
    double mass[3], total = 0;
    for (int i = 0; i < 3; ++i) total += mass[i] = std::exp(-th[i]) - std::exp(-th[i + 1]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rows[0][(size_t)i], mass[i] / total, 0.02) << i;
    // A mass at the library's infinity passes what an entry holds: its row
    // ends before that sample with warning -2852 (it used to drop the
    // cell silently), and a row left empty becomes uniform.
    const auto ends = rowsOf(y, "p (y | c) = c > 2 ? (y == 0 ? INFINITY : 1) : (y + 1)");
    EXPECT_NE(LatestReport(WARNING_ERR, -2852), nullptr);
    ASSERT_EQ(ends.size(), 3u);
    for (size_t r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(ends[r][(size_t)i], r < 2 ? (i + 1) / 6.0 : 1 / 3.0, 1e-6) << r << i;
}

TEST_F(EqnTableTest, ArgumentAndSizeErrors) {
    Eqn(x, "x (a, b) = a");
    EquationToTable_bn(x, 0, 0, 0);
    EXPECT_EQ(LastErrorNumber(), -5572);
    EXPECT_EQ(LastErrorMesg(), "argument 'num_samples' must be one or more (it is 0)");
    EXPECT_EQ(x->rel.determin, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EquationToTable2_bn(x, 1, 2, 0, nullptr);
    EXPECT_EQ(LastErrorNumber(), -5573);
    EXPECT_EQ(x->rel.determin, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EquationToTable_bn(nullptr, 1, 0, 0);
    EXPECT_EQ(LastErrorNumber(), -5105);

    // A continuous parent without intervals.
    Bnode_bn* c = Continuous("c", {});
    Bnode_bn* y = net->newNode("y", 2);
    ASSERT_EQ(AddLink_ibn(c, y), nullptr);
    Eqn(y, "y (c) = c > 1");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EquationToTable_bn(y, 5, 0, 0);
    EXPECT_EQ(LastErrorNumber(), -2020);

    // Too large a table, and past the memory limit inside a call.
    Bnode_bn* big = net->newNode("big", 10);
    std::string text = "big (";
    for (int i = 0; i < 10; ++i) {
        Bnode_bn* p = net->newNode(("q" + std::to_string(i)).c_str(), 10);
        ASSERT_EQ(AddLink_ibn(p, big), nullptr);
        text += (i ? ", " : "") + std::string(p->getName());
    }
    Eqn(big, text + ") = 0");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EquationToTable_bn(big, 1, 0, 0);
    EXPECT_EQ(LastErrorNumber(), -3811);
    EXPECT_EQ(LastErrorMesg(),
              "cannot create table for >- node big because the table would be too large");
    Bnode_bn* mid = net->newNode("mid", 10);
    text = "p (mid | ";
    for (int i = 0; i < 6; ++i) {
        Bnode_bn* p = net->newNode(("r" + std::to_string(i)).c_str(), 10);
        ASSERT_EQ(AddLink_ibn(p, mid), nullptr);
        text += (i ? ", " : "") + std::string(p->getName());
    }
    Eqn(mid, text + ") = 0.1");
    LowMemoryLimit();
    ClearErrors_ihv(*env, XXX_ERR, false);
    EquationToTable_bn(mid, 1, 0, 0);
    EXPECT_EQ(LastErrorNumber(), -3812);
    EXPECT_EQ(mid->rel.probs, nullptr);
}

// A list converts parents first as one undo step; undone, the net writes
// out as before.
TEST_F(EqnTableTest, ListConversionIsOneUndoStep) {
    ASSERT_EQ(AddLink_ibn(a, b), nullptr);
    Eqn(x, "x (a, b) = (a + b) %% 3");
    Eqn(b, "p (b | a) = a == 0 ? 1/3 : (b == 2 ? 1 : 0)");
    const std::string text = WrittenNetText(env, net);
    BndList_bn list;
    list.add(x);
    list.add(b);
    net->displayUpdateLevel = 2;
    rept_hv* r = EqnsToTables(list, 1, false, true, nullptr);
    ASSERT_FALSE(r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) << Mesg(r);
    EXPECT_NE(b->rel.probs, nullptr);
    EXPECT_NE(x->rel.determin, nullptr);
    EXPECT_EQ(net->displayUpdateLevel, 2);
    ASSERT_NE(net->undoer.undos.newest(), nullptr);
    EXPECT_EQ(net->undoer.undos.newest()->code, 3120);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), text);
    EXPECT_EQ(x->rel.determin, nullptr);
    EXPECT_EQ(b->rel.probs, nullptr);
}

}  // namespace

namespace {

// A table that the memory limit refuses half way (the allocation throws):
// the net's automatic updating and redrawing level come back, and so do
// the node's tables.
TEST_F(EqnTableTest, SettingsComeBackAfterAThrownReport) {
    Bnode_bn* z = net->newNode("z", 2);
    std::string text = "z (";
    for (int i = 0; i < 6; ++i) {
        Bnode_bn* p = net->newNode(("p" + std::to_string(i)).c_str(), 10);
        ASSERT_EQ(AddLink_ibn(p, z), nullptr);
        text += (i ? ", " : "") + std::string(p->getName());
    }
    Eqn(z, text + ") = 1");
    net->autoupdate = 1;
    net->displayUpdateLevel = 2;
    const std::string tables = TableBytes(z);
    LowMemoryLimit();
    EquationToTable_bn(z, 1, 0, 0);
    EXPECT_NE(LastErrorNumber(), 0);
    EXPECT_EQ(net->autoupdate, 1);
    EXPECT_EQ(net->displayUpdateLevel, 2);
    EXPECT_EQ(TableBytes(z), tables);
    MaxMemoryLimit = savedLimit;
    ClearErrors_ihv(*env, XXX_ERR, false);
    EquationToTable_bn(z, 1, 0, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_NE(z->rel.determin, nullptr);
    EXPECT_EQ(z->rel.determin[999999], 1);
    EXPECT_EQ(net->autoupdate, 1);
    EXPECT_EQ(net->displayUpdateLevel, 2);
}

}  // namespace

namespace {

// The interactive form without user input: the remembered 10 samples per
// cell, only the out-of-date nodes when asked.
TEST_F(EqnTableTest, InteractiveConversionTakesItsDefaults) {
    Bnode_bn* c = Continuous("c", {0, 10, 20});
    Bnode_bn* y = net->newNode("y", 2);
    ASSERT_EQ(AddLink_ibn(c, y), nullptr);
    Eqn(y, "y (c) = c > 5");
    Eqn(x, "x (a, b) = b");
    BndList_bn list;
    list.add(x);
    list.add(y);
    list.add(c);
    EqnsToTablesQuery(list, false);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_NE(y->rel.probs, nullptr);
    ASSERT_NE(x->rel.determin, nullptr);
    auto rows = Rows(y);
    EXPECT_NEAR(rows[0][1] * 10, std::round(rows[0][1] * 10), 1e-5);
    EXPECT_EQ(rows[1], (std::vector<double>{0, 1}));
    // A new equation marks x out of date; y is left alone.
    Eqn(x, "x (a, b) = 2 - b");
    EXPECT_EQ(x->rel.EqnDirty, 1);
    const std::string before = TableBytes(y);
    BndList_bn again;
    again.add(x);
    again.add(y);
    EqnsToTablesQuery(again, true);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(x->rel.determin[0], 2);
    EXPECT_EQ(x->rel.EqnDirty, 0);
    EXPECT_EQ(TableBytes(y), before);
}

}  // namespace

namespace {

// Thresholds stretched to hold a deterministic result are narrowed again by
// the undo of the conversion, and by a conversion that fails later on.
TEST_F(EqnTableTest, StretchedThresholdsComeBack) {
    Bnode_bn* c = Continuous("c", {0, 10, 20});
    Bnode_bn* y = Continuous("y", {0, 10, 20});
    ASSERT_EQ(AddLink_ibn(c, y), nullptr);
    Eqn(y, "y (c) = c * 3");
    const std::string text = WrittenNetText(env, net);
    EquationToTable_bn(y, 4, 0, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_GT(y->var.levels[2], 20);
    ASSERT_NE(y->rel.probs, nullptr);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), text);

    Eqn(y, "y (c) = c > 15 ? log (-1) : c * 3");
    const std::string text2 = WrittenNetText(env, net);
    for (int records : {100, 0}) {
        net->undoer.setNumUndos(records, 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EquationToTable_bn(y, 50, 0, 0);
        EXPECT_EQ(LastErrorNumber(), -2352);
        EXPECT_EQ(y->var.levels[2], 20);
        EXPECT_EQ(WrittenNetText(env, net), text2);
    }
}

}  // namespace

namespace {

// Four parents of 3, 4, 2 and 5 states (the header naming them in another
// order than the links), formulas whose parts depend on the outer parents
// only, lazy operators and selections: every row of the state function
// table against the formula written out here.  A cell that fails after
// many good rows names its own condition; a probabilistic equation whose
// own state changes within the row gives each state its value.
TEST_F(EqnTableTest, ManyParentTablesMatchTheFormulaRowByRow) {
    Bnode_bn* u = net->newNode("u", 3);
    Bnode_bn* v = net->newNode("v", 4);
    Bnode_bn* w = net->newNode("w", 2);
    Bnode_bn* z = net->newNode("z", 5);
    Bnode_bn* y = net->newNode("y", 7);
    for (Bnode_bn* p : {u, v, w, z}) ASSERT_EQ(AddLink_ibn(p, y), nullptr);
    struct Case {
        const char* text;
        int (*formula)(int u, int v, int w, int z);
    } cases[] = {
        {"y (u, v, w, z) = (u + 2 * v + w * z - z + u * v) %% 7",
         [](int u, int v, int w, int z) { return ((u + 2 * v + w * z - z + u * v) % 7 + 7) % 7; }},
        {"y (z, v, u, w) = u > 1 ? (v * z + w) %% 7 : (z - v + 7) %% 7",
         [](int u, int v, int w, int z) { return u > 1 ? (v * z + w) % 7 : (z - v + 7) % 7; }},
        {"y (u, v, w, z) = select0 (w, (u * v) %% 7, max (z, v) + min (u, w))",
         [](int u, int v, int w, int z) { return w == 0 ? (u * v) % 7 : std::max(z, v) + std::min(u, w); }},
        {"y (u, v, w, z) = (u == 2 && v != 1) || z == 3 ? 6 : (v + z) %% 6",
         [](int u, int v, int, int z) { return (u == 2 && v != 1) || z == 3 ? 6 : (v + z) % 6; }},
        {"y (u, v, w, z) = floor (sqrt (u * 9 + v)) + (member (z, 1, 3) ? 1 : 0)",
         [](int u, int v, int, int z) { return (int)std::floor(std::sqrt(u * 9.0 + v)) + (z == 1 || z == 3); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Eqn(y, k.text);
        EquationToTable_bn(y, 1, 0, 0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ASSERT_NE(y->rel.determin, nullptr);
        int row = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                for (int l = 0; l < 2; ++l)
                    for (int m = 0; m < 5; ++m, ++row)
                        ASSERT_EQ(y->rel.determin[row], k.formula(i, j, l, m)) << i << j << l << m;
    }

    // The bad value deep in the walk: the condition of that row.
    Eqn(y, "y (u, v, w, z) = (v + z) %% 7 + (u == 2 && z == 4 ? 1 / (w - w) : 0)");
    const std::string tables = TableBytes(y);
    EquationToTable_bn(y, 1, 0, 0);
    EXPECT_EQ(LastErrorNumber(), -2352);
    const std::string mesg = LastErrorMesg();
    EXPECT_NE(mesg.find("div"), std::string::npos) << mesg;
    EXPECT_NE(mesg.find("Condition was: u=2,v=0,w=0,z=4"), std::string::npos) << mesg;
    EXPECT_EQ(TableBytes(y), tables);

    // A probabilistic equation of the node's own state: 3/4 on the state the
    // parents pick, the rest spread evenly.
    Eqn(y, "p (y | u, v, w, z) = y == (u + v * z + w) %% 7 ? 0.75 : 0.25 / 6");
    EquationToTable_bn(y, 1, 0, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    auto rows = Rows(y);
    ASSERT_EQ(rows.size(), 120u);
    int row = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            for (int l = 0; l < 2; ++l)
                for (int m = 0; m < 5; ++m, ++row) {
                    ASSERT_EQ(rows[(size_t)row].size(), 7u);
                    for (int s = 0; s < 7; ++s)
                        ASSERT_NEAR(rows[(size_t)row][(size_t)s], s == (i + j * m + l) % 7 ? 0.75 : 0.25 / 6, 1e-6)
                            << i << j << l << m << " state " << s;
                }
}

}  // namespace
