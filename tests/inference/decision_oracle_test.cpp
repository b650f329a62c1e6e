// Random influence diagrams against a decision tree solved by brute force
// (decision_tree.h).
//
// Each diagram has 1 to 3 decisions in a fixed sequence (each a parent of
// the next), chance nodes before, between and after them, and utility
// nodes over any of these.  Every decision remembers all that was seen and
// decided before it (no forgetting).  Compiling and updating solves each
// diagram, and so does decision optimisation: both against the oracle and
// against each other.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decision_tree.h"
#include "infer_fixture.h"
#include "foundation/numparse.h"
#include "jovira.h"

namespace {

class DecisionOracleTest : public InferTest {
protected:
    // With `tiny`, about half the chance tables' cells are drawn from
    // 1e-30 to 1e-10 before each row is normalised.
    RandomID Make(std::mt19937& rng, bool tiny = false) {
        RandomID id;
        std::uniform_int_distribution<int> nChance(2, 6), nDec(1, 3), states(2, 3);
        std::uniform_real_distribution<float> prob(0.05f, 1.0f);
        std::uniform_int_distribution<int> util(-20, 100);
        const int chance = nChance(rng), decisions = nDec(rng);
        // Where the decisions stand among the chance nodes.
        std::vector<bool> kinds((size_t)(chance + decisions), false);
        for (int k = 0; k < decisions; ++k) kinds[(size_t)k] = true;
        std::shuffle(kinds.begin(), kinds.end(), rng);
        char name[32];
        for (size_t i = 0; i < kinds.size(); ++i) {
            const bool dec = kinds[i];
            std::snprintf(name, sizeof name, dec ? "D%zu" : "X%zu", i);
            id.nodes.push_back(Node(name, states(rng), dec ? DECISION_NODE : NATURE_NODE));
            id.decision.push_back(dec);
            id.parents.emplace_back();
            std::vector<int>& ps = id.parents.back();
            if (dec && !id.decisions.empty()) ps.push_back(id.decisions.back());
            // Up to two more parents among the nodes before (chance nodes
            // only for a decision: the earlier decisions are linked above).
            const int more = (int)(rng() % 3);
            for (int t = 0; t < more && i > 0; ++t) {
                const int q = (int)(rng() % i);
                if (dec && id.decision[(size_t)q]) continue;
                if (std::find(ps.begin(), ps.end(), q) != ps.end()) continue;
                ps.push_back(q);
            }
            for (int q : ps) Link(id.nodes[(size_t)q], id.nodes[i]);
            if (dec) id.decisions.push_back((int)i);
        }
        for (size_t i = 0; i < id.nodes.size(); ++i) {
            std::vector<float> t;
            if (!id.decision[i]) {
                int rows = 1;
                for (int q : id.parents[i]) rows *= id.nodes[(size_t)q]->getNumStates();
                const int ns = id.nodes[i]->getNumStates();
                for (int r = 0; r < rows; ++r) {
                    std::vector<float> row;
                    float sum = 0;
                    for (int s = 0; s < ns; ++s) {
                        row.push_back(prob(rng));
                        if (tiny && rng() % 2 == 0) row.back() = std::pow(10.0f, -(float)(10 + rng() % 21));
                        sum += row.back();
                    }
                    for (float v : row) t.push_back(v / sum);
                }
                CPT(id.nodes[i], t);
            }
            id.cpt.push_back(t);
        }
        const int utilities = 1 + (int)(rng() % 2);
        for (int k = 0; k < utilities; ++k) {
            std::snprintf(name, sizeof name, "U%d", k);
            Bnode_bn* u = Node(name, 0, UTILITY_NODE);
            std::vector<int> ps;
            const int count = 1 + (int)(rng() % 3);
            for (int t = 0; t < count; ++t) {
                const int q = (int)(rng() % id.nodes.size());
                if (std::find(ps.begin(), ps.end(), q) == ps.end()) ps.push_back(q);
            }
            // Every diagram's utility hangs on some decision.
            if (k == 0 && std::none_of(ps.begin(), ps.end(), [&](int q) { return id.decision[(size_t)q]; }))
                ps.push_back(id.decisions[rng() % id.decisions.size()]);
            int rows = 1;
            for (int q : ps) {
                Link(id.nodes[(size_t)q], u);
                rows *= id.nodes[(size_t)q]->getNumStates();
            }
            std::vector<float> t;
            for (int r = 0; r < rows; ++r) t.push_back((float)util(rng));
            float* a = new float[t.size()];
            std::copy(t.begin(), t.end(), a);
            u->rel.setRealTable(a);
            id.uparents.push_back(ps);
            id.utable.push_back(t);
        }
        net->autoupdate = false;
        return id;
    }

    // Decision optimisation of the net, through the interface; the number
    // of the error it left (0: none).
    int Optimize() {
        nodelist_bn* list = NewNodeList2_bn(0, net);
        AddNodeToList_bn(id_nodes0_, list, -10);
        ClearErrors_ihv(*env, XXX_ERR, false);
        OptimizeDecisions_bn(list);
        const int e = LastErrorNumber();
        DeleteNodeList_bn(list);
        return e;
    }
    Bnode_bn* id_nodes0_ = nullptr;

    // Optimises the net, adding first the no-forgetting links it asks for
    // (which mean the same to the oracle, which assumes no forgetting); the
    // number of the error left (0: none).
    int OptimizeAddingMissingLinks(RandomID& id) {
        id_nodes0_ = id.nodes[0];
        int e = Optimize();
        if (e != -2263 && e != -2264) return e;
        for (const auto& [q, d] : MissingNoForgettingLinks(id)) {
            AddLink_bn(id.nodes[(size_t)q], id.nodes[(size_t)d]);
            EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            id.parents[(size_t)d].push_back(q);
        }
        return Optimize();
    }
    // The first decision's expected utilities against the tree's.
    void ExpectFirstDecisionUtilities(const RandomID& id, const DecisionTree& tree, double tol) {
        const std::vector<double> want = tree.expectedUtilities(0, {});
        const std::vector<float> got = EU(id.nodes[(size_t)id.decisions[0]]);
        ASSERT_EQ(got.size(), want.size());
        for (size_t s = 0; s < want.size(); ++s) EXPECT_NEAR(got[s], want[s], tol) << "state " << s;
    }

    // The no-forgetting links the diagram lacks: into each decision, from
    // every earlier decision and every parent of one.
    static std::vector<std::pair<int, int>> MissingNoForgettingLinks(const RandomID& id) {
        std::vector<std::pair<int, int>> missing;
        std::vector<int> known;
        for (int d : id.decisions) {
            const std::vector<int>& ps = id.parents[(size_t)d];
            for (int q : known)
                if (std::find(ps.begin(), ps.end(), q) == ps.end()) missing.emplace_back(q, d);
            for (int q : ps)
                if (std::find(known.begin(), known.end(), q) == known.end()) known.push_back(q);
            known.push_back(d);
        }
        return missing;
    }
    std::vector<std::vector<int>> PolicyTables(const RandomID& id) {
        std::vector<std::vector<int>> out;
        for (int d : id.decisions) {
            const Bnode_bn* nd = id.nodes[(size_t)d];
            out.emplace_back();
            if (nd->rel.determin) out.back().assign(nd->rel.determin, nd->rel.determin + nd->rel.numConfigs());
        }
        return out;
    }
};

TEST_F(DecisionOracleTest, RandomDiagramsMatchTheDecisionTree) {
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 250; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("ID", env);
        RandomID id = Make(rng);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        const DecisionTree whole(id, {});
        const double meu = whole.maxExpectedUtility();
        const double tol0 = 2e-3 * (1 + std::fabs(meu)) + 1e-3;
        // Every decision's policy, the later ones while the earlier are
        // still open, is best at every history.
        const std::vector<int> byCompiling = ExpectOptimalPolicies(id, whole, tol0, "compiling");
        if (HasFailure()) return;
        std::vector<int> made;
        for (size_t k = 0; k <= id.decisions.size(); ++k) {
            SCOPED_TRACE("decisions made: " + std::to_string(k));
            const DecisionTree tree(id, made);
            const double meu = tree.maxExpectedUtility();
            const double tol = 2e-3 * (1 + std::fabs(meu)) + 1e-3;
            EXPECT_NEAR(NetExpectedUtility(*net), meu, tol);
            if (k == id.decisions.size()) break;
            Bnode_bn* d = id.nodes[(size_t)id.decisions[k]];
            const std::vector<double> want = tree.expectedUtilities(k, made);
            const std::vector<float> got = EU(d);
            ASSERT_EQ(got.size(), want.size());
            for (size_t s = 0; s < want.size(); ++s) EXPECT_NEAR(got[s], want[s], tol) << d->getName() << " state " << s;
            // The policy picks a best state for every history that can
            // happen, reading only nodes already known.
            tree.forHistories(k, made, [&](size_t h, const std::vector<int>& values) {
                double prob = 0;
                std::vector<double> eu;
                tree.history(k, h, prob, eu);
                if (prob < 1e-9) return;
                const int chosen = PolicyFor(id, d, values);
                ASSERT_GE(chosen, 0) << d->getName() << " reads a node not known when it is made";
                const double best = *std::max_element(eu.begin(), eu.end());
                EXPECT_GE(eu[(size_t)chosen], best - tol) << d->getName() << " history " << h;
            });
            if (HasFailure()) return;
            const int s = (int)(rng() % (unsigned)d->getNumStates());
            made.push_back(s);
            Finding(d, s);
        }
        if (HasFailure()) return;

        // Decision optimisation solves the same diagram, or refuses it with
        // the reason (two utility nodes, a no-forgetting link it needs) and
        // leaves the net as it was.
        RetractAll();
        id_nodes0_ = id.nodes[0];
        const std::vector<std::vector<int>> before = PolicyTables(id);
        int e = Optimize();
        if (id.uparents.size() > 1) {
            EXPECT_EQ(e, -2113) << LastErrorMesg();
            EXPECT_EQ(PolicyTables(id), before);
            continue;
        }
        const std::vector<std::pair<int, int>> missing = MissingNoForgettingLinks(id);
        if (e == -2263 || e == -2264) {
            EXPECT_FALSE(missing.empty());
            EXPECT_EQ(PolicyTables(id), before);
            // With the links added the optimiser takes the diagram, which
            // means the same to the oracle (it assumes no forgetting).
            for (const auto& [q, d] : missing) {
                AddLink_bn(id.nodes[(size_t)q], id.nodes[(size_t)d]);
                ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
                id.parents[(size_t)d].push_back(q);
            }
            e = Optimize();
        }
        ASSERT_EQ(e, 0) << LastErrorMesg();
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), meu, tol0);
        const std::vector<int> byOptimising = ExpectOptimalPolicies(id, whole, tol0, "optimising");
        ExpectSameChoices(id, whole, tol0, byCompiling, byOptimising);
        if (HasFailure()) return;
    }
}

// Findings on chance nodes that no decision reaches (seen before a
// decision, below a utility's parent, never seen), as states and as
// likelihoods, with tables whose cells run down to 1e-30, so that histories
// reach 1e-48 to 1e-98 and the findings' probability falls below the float
// range.  Compiling, optimising (with the findings in place) and compiling
// again after optimising each give the tree's expected utility and a best
// state at every history that can happen, however improbable.
TEST_F(DecisionOracleTest, FindingsAndTinyTablesMatchTheTreeEveryWay) {
    std::mt19937 rng(20261218);
    int tinyHistories = 0, optimised = 0;   // histories below the float range; nets optimised
    double smallest = 1;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("ID", env);
        RandomID id = Make(rng, trial % 3 != 0);
        const size_t n = id.nodes.size();
        id.finding.assign(n, {});
        std::vector<bool> reached(n, false);   // a descendant of some decision
        for (size_t i = 0; i < n; ++i)
            for (int q : id.parents[i]) reached[i] = reached[i] || id.decision[(size_t)q] || reached[(size_t)q];
        for (size_t i = 0; i < n; ++i) {
            if (id.decision[i] || reached[i] || rng() % 3 != 0) continue;
            const int ns = id.nodes[i]->getNumStates();
            std::vector<double>& f = id.finding[i];
            if (rng() % 2) {
                const int s = (int)(rng() % (unsigned)ns);
                Finding(id.nodes[i], s);
                f.assign((size_t)ns, 0);
                f[(size_t)s] = 1;
            } else {
                std::vector<float> l((size_t)ns);
                for (float& x : l) x = rng() % 4 == 0 ? 0.0f : (float)(1 + rng() % 1000) / 1000;
                l[rng() % l.size()] = 0.5f;
                Likelihood(id.nodes[i], l);
                f.assign(l.begin(), l.end());
            }
        }
        const DecisionTree tree(id, {});
        const double meu = tree.maxExpectedUtility();
        ASSERT_TRUE(std::isfinite(meu));
        const double tol = 2e-3 * (1 + std::fabs(meu)) + 1e-3;
        for (size_t k = 0; k < id.decisions.size(); ++k)
            tree.forHistories(k, {}, [&](size_t h, const std::vector<int>&) {
                double prob = 0;
                std::vector<double> eu;
                tree.history(k, h, prob, eu);
                if (prob > 0 && prob < 1e-38) ++tinyHistories;
                if (prob > 0) smallest = std::min(smallest, prob);
            });

        rept_hv* r = CompileAndUpdate();
        ASSERT_EQ(r, nullptr) << r->number << " " << r->mesg;
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NEAR(NetExpectedUtility(*net), meu, tol);
        ExpectFirstDecisionUtilities(id, tree, tol);
        const std::vector<int> byCompiling = ExpectOptimalPolicies(id, tree, tol, "compiling", 0);
        if (HasFailure()) return;

        // The optimiser takes one utility node, and every no-forgetting
        // link that matters (added where it asks for one).
        if (id.uparents.size() > 1) continue;
        const int e = OptimizeAddingMissingLinks(id);
        ASSERT_EQ(e, 0) << LastErrorMesg();
        ++optimised;
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), meu, tol) << "optimising";
        const std::vector<int> byOptimising = ExpectOptimalPolicies(id, tree, tol, "optimising", 0);
        ExpectSameChoices(id, tree, tol, byCompiling, byOptimising, 0);
        // Compiled afresh after optimising, the net reports the same.
        UncompileNet_bn(net);
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), meu, tol) << "compiling after optimising";
        ExpectOptimalPolicies(id, tree, tol, "compiling after optimising", 0);
        if (HasFailure()) return;
    }
    // The nets reach what the test is for.
    EXPECT_GT(tinyHistories, 100);
    EXPECT_LT(smallest, 1e-70);
    EXPECT_GT(optimised, 100);
}

// Likelihood findings of entries down to 1e-35 on half the chance nodes no
// decision reaches, with tables down to 1e-30: the findings' probability
// lies far below the float range.  Each policy is read straight after
// compiling (the read fills it), and with the probability of the findings
// and the expected utilities it agrees with the tree; optimising agrees too
// (absorbing in float alone called such findings inconsistent).
TEST_F(DecisionOracleTest, TinyLikelihoodsMatchTheTreeEveryWay) {
    std::mt19937 rng(96100);
    int tinyHistories = 0, optimised = 0;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("ID", env);
        RandomID id = Make(rng, true);
        const size_t n = id.nodes.size();
        id.finding.assign(n, {});
        std::vector<bool> reached(n, false);
        for (size_t i = 0; i < n; ++i)
            for (int q : id.parents[i]) reached[i] = reached[i] || id.decision[(size_t)q] || reached[(size_t)q];
        for (size_t i = 0; i < n; ++i) {
            if (id.decision[i] || reached[i] || rng() % 2 != 0) continue;
            const int ns = id.nodes[i]->getNumStates();
            std::vector<float> l((size_t)ns);
            for (float& x : l) x = rng() % 2 == 0 ? 1e-30f : (rng() % 3 == 0 ? 0.0f : 1e-10f);
            l[rng() % l.size()] = 1e-35f;
            Likelihood(id.nodes[i], l);
            id.finding[i].assign(l.begin(), l.end());
        }
        const DecisionTree tree(id, {});
        const double meu = tree.maxExpectedUtility();
        if (!std::isfinite(meu)) continue;
        const double tol = 2e-3 * (1 + std::fabs(meu)) + 1e-3;
        for (size_t k = 0; k < id.decisions.size(); ++k)
            tree.forHistories(k, {}, [&](size_t h, const std::vector<int>&) {
                double prob = 0;
                std::vector<double> eu;
                tree.history(k, h, prob, eu);
                if (prob > 0 && prob < 1e-38) ++tinyHistories;
            });
        // P(findings), decisions at state 0 (no finding hangs on one).
        double pe = 0;
        {
            std::vector<int> x(n, 0);
            while (true) {
                double pr = 1;
                for (size_t i = 0; i < n; ++i) {
                    if (id.decision[i]) continue;
                    int row = 0;
                    for (int q : id.parents[i]) row = row * id.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
                    pr *= id.cpt[i][(size_t)(row * id.nodes[i]->getNumStates() + x[i])];
                    if (!id.finding[i].empty()) pr *= id.finding[i][(size_t)x[i]];
                }
                pe += pr;
                size_t d = n;
                while (d-- > 0) {
                    if (id.decision[d]) continue;
                    if (++x[d] < id.nodes[d]->getNumStates()) break;
                    x[d] = 0;
                }
                if (d == (size_t)-1) break;
            }
        }
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        // Each policy read straight after compiling, through the interface.
        for (int d : id.decisions) {
            std::vector<int> zeros((size_t)id.nodes[(size_t)d]->preds.num(), 0);
            EXPECT_GE(GetNodeFuncState_bn(id.nodes[(size_t)d], zeros.data()), 0) << LastErrorMesg();
        }
        const std::vector<int> byCompiling = ExpectOptimalPolicies(id, tree, tol, "compiling", 0);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), meu, tol);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NEAR(GetFindingsProbab_bn(net) / pe, 1, 1e-3) << pe;
        ExpectFirstDecisionUtilities(id, tree, tol);
        if (HasFailure()) return;
        if (id.uparents.size() > 1) continue;
        const int e = OptimizeAddingMissingLinks(id);
        ASSERT_EQ(e, 0) << LastErrorMesg();
        ++optimised;
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), meu, tol) << "optimising";
        const std::vector<int> byOptimising = ExpectOptimalPolicies(id, tree, tol, "optimising", 0);
        ExpectSameChoices(id, tree, tol, byCompiling, byOptimising, 0);
        if (HasFailure()) return;
    }
    EXPECT_GT(tinyHistories, 100);
    EXPECT_GT(optimised, 100);
}

}  // namespace
