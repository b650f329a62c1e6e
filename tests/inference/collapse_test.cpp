// Clique tables held at known states: propagation walks only the slice of
// the states the findings fix, and must give what the whole tables give.
// Random nets are checked against enumeration (sums and maxima), with many
// state findings, findings added to a propagated tree, and findings taken
// back; decision nets against the same findings entered as 0/1 likelihoods,
// which are never held.
#include <algorithm>
#include <cmath>
#include <random>

#include "infer_fixture.h"
#include "random_net.h"
#include "foundation/numparse.h"

namespace {

using Net = RandomNet;

class CollapseTest : public InferTest {
protected:
    std::mt19937 rng{20261214};

    float U01() { return std::uniform_real_distribution<float>(0.01f, 1.0f)(rng); }
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // A fresh random net of up to `most` nodes of 2-4 states, up to 3
    // parents each (a joint of at most about 60000 cells).
    Net Make(int most) {
        delete net;
        net = new Bnet_bn("R", env);
        Net rn;
        const int n = Pick(1, most);
        double space = 1;
        char name[16];
        for (int i = 0; i < n; ++i) {
            int s = Pick(2, 4);
            if (space * s > 60000) s = 2;
            space *= s;
            std::snprintf(name, sizeof name, "N%d", i);
            rn.nodes.push_back(Node(name, s));
            rn.parents.emplace_back();
            const int k = Pick(0, i < 3 ? i : 3);
            for (int j = 0; j < k; ++j) {
                const int p = Pick(0, i - 1);
                if (std::find(rn.parents.back().begin(), rn.parents.back().end(), p) != rn.parents.back().end())
                    continue;
                rn.parents.back().push_back(p);
                Link(rn.nodes[(size_t)p], rn.nodes.back());
            }
        }
        for (size_t i = 0; i < rn.nodes.size(); ++i) RandomCPT(rn.nodes[i]);
        return rn;
    }
    void RandomCPT(Bnode_bn* nd) {
        int rows = 1;
        for (Bnode_bn* p : nd->preds) rows *= p->getNumStates();
        std::vector<float> t;
        for (int r = 0; r < rows; ++r) {
            std::vector<float> row;
            float sum = 0;
            for (int s = 0; s < nd->getNumStates(); ++s) {
                row.push_back(U01());
                sum += row.back();
            }
            for (float v : row) t.push_back(v / sum);
        }
        CPT(nd, t);
    }

    // Every clique and separator table is 0 wherever a held member is off
    // its state, so readers of the whole table see the right values.
    void ExpectZeroOutsideHeld() {
        std::vector<Clique_bn*> all;
        for (Clique_bn* c : net->junctree) {
            all.push_back(c);
            for (size_t i = 0; i < c->neighs.size(); ++i)
                if (c->number < c->neighs[i]->number) all.push_back(c->seps[i]);
        }
        for (Clique_bn* c : all) {
            if (!c->prob.data) continue;
            for (int cell = 0; cell < c->prob.size; ++cell) {
                bool off = false;
                for (int m = 0; m < c->num(); ++m) {
                    const int h = c->held[(size_t)m];
                    if (h >= 0 && (cell / c->strides[(size_t)m]) % c->dims[(size_t)m] != h) off = true;
                }
                if (off) {
                    ASSERT_EQ(c->prob.data[cell], 0.0f) << "clique " << c->number << " cell " << cell;
                }
            }
        }
    }

    void ExpectMatches(const Net& rn, const std::vector<int>& state, const std::vector<std::vector<float>>& lik,
                       bool byMax, const char* phase) {
        SCOPED_TRACE(phase);
        std::vector<std::vector<double>> marg;
        const double pe = Enumerate(rn, state, lik, byMax, marg);
        if (!byMax) {
            EXPECT_NEAR(NetFindingsProb(*net), pe, 1e-5 * pe);
        }
        for (size_t i = 0; i < rn.nodes.size(); ++i) {
            SCOPED_TRACE(rn.nodes[i]->getName());
            EXPECT_VEC_NEAR(Bel(rn.nodes[i]), marg[i], 1e-6);
        }
        ExpectZeroOutsideHeld();
    }
};

// Most nodes carry a state finding; further findings are then added to the
// propagated tree one at a time, one is taken back (the tables are filled
// afresh), and one more is added after that.  Sums and maxima.
TEST_F(CollapseTest, ManyStateFindingsAddedAndRetractedMatchEnumeration) {
    for (int trial = 0; trial < 80; ++trial) {
        SCOPED_TRACE(trial);
        const bool byMax = trial % 3 == 2;
        Net rn = Make(12);
        net->mpeMode = byMax;
        const size_t n = rn.nodes.size();
        std::vector<int> state(n, -1);
        std::vector<std::vector<float>> lik(n);
        for (size_t i = 0; i < n; ++i) {
            const int k = Pick(0, 9);
            if (k < 5) {
                state[i] = Pick(0, rn.nodes[i]->getNumStates() - 1);
                Finding(rn.nodes[i], state[i]);
            } else if (k == 5) {
                for (int s = 0; s < rn.nodes[i]->getNumStates(); ++s) lik[i].push_back(U01());
                Likelihood(rn.nodes[i], lik[i]);
            }
        }
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        ExpectMatches(rn, state, lik, byMax, "first");

        // Added one at a time to the propagated tree.
        for (int more = 0; more < 3; ++more) {
            std::vector<size_t> free;
            for (size_t i = 0; i < n; ++i)
                if (state[i] < 0 && lik[i].empty()) free.push_back(i);
            if (free.empty()) break;
            const size_t f = free[(size_t)Pick(0, (int)free.size() - 1)];
            state[f] = Pick(0, rn.nodes[f]->getNumStates() - 1);
            Finding(rn.nodes[f], state[f], true);
            EXPECT_EQ(net->junc_step, JS_EVIDENCE);
            ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
            ExpectMatches(rn, state, lik, byMax, "added");
        }

        // One taken back, then a state of the same node added again.
        std::vector<size_t> known;
        for (size_t i = 0; i < n; ++i)
            if (state[i] >= 0) known.push_back(i);
        if (known.empty()) continue;
        const size_t r = known[(size_t)Pick(0, (int)known.size() - 1)];
        {
            NoAutoUpdate hold(net);
            ASSERT_TRUE(Entered(rn.nodes[r]->retractFindings()));
        }
        state[r] = -1;
        ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
        ExpectMatches(rn, state, lik, byMax, "retracted");
        state[r] = Pick(0, rn.nodes[r]->getNumStates() - 1);
        Finding(rn.nodes[r], state[r], true);
        ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
        ExpectMatches(rn, state, lik, byMax, "added again");
    }
}

// A finding replaced by another state, and a value changed under a
// propagated tree without the tree being told: the tables held at the old
// state can't serve, and the update fills them afresh.
TEST_F(CollapseTest, HeldStateThatChangesIsNotReadAtTheNewState) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 3);
    Bnode_bn* C = Node("C", 2);
    Link(A, B);
    Link(B, C);
    CPT(A, {0.2f, 0.8f});
    CPT(B, {0.5f, 0.3f, 0.2f, 0.1f, 0.6f, 0.3f});
    CPT(C, {0.9f, 0.1f, 0.4f, 0.6f, 0.25f, 0.75f});
    Net rn{{A, B, C}, {{}, {0}, {1}}};
    std::vector<std::vector<float>> lik(3);
    Finding(B, 1);
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    ExpectMatches(rn, {-1, 1, -1}, lik, false, "first");

    Finding(B, 2);   // replaced through the node
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    ExpectMatches(rn, {-1, 2, -1}, lik, false, "replaced");

    // Behind the tree's back: the value moves while the net stays propagated.
    B->finding.state = 0;
    B->calcval.state = 0;
    net->invalidatePropagated();
    net->invalidateBeliefs();
    for (Bnode_bn* nd : rn.nodes) nd->beliefsValid = 0;
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    ExpectMatches(rn, {-1, 0, -1}, lik, false, "moved");
}

// Every node known: each clique is a single cell, and P(findings) is the
// product of the CPT entries.
TEST_F(CollapseTest, EveryNodeKnownLeavesSingleCells) {
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        Net rn = Make(10);
        const size_t n = rn.nodes.size();
        std::vector<int> state(n);
        std::vector<std::vector<float>> lik(n);
        for (size_t i = 0; i < n; ++i) {
            state[i] = Pick(0, rn.nodes[i]->getNumStates() - 1);
            Finding(rn.nodes[i], state[i]);
        }
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        ExpectMatches(rn, state, lik, false, "all known");
        for (Clique_bn* c : net->junctree) {
            TableSlice_bn sl;
            sl.build(*c);
            EXPECT_EQ(sl.cells, 1);
        }
    }
}

// Decision nets: a state finding on a nature node gives exactly what the
// same finding entered as a 0/1 likelihood gives (likelihoods are never
// held), for beliefs, expected utilities, policies and the net's expected
// utility; decided decisions are held too.
class CollapseDecisionTest : public CollapseTest {
protected:
    struct Outcome {
        std::vector<std::vector<float>> beliefs, utils;
        std::vector<std::vector<int>> policies;
        double eu = 0, pe = 0;
    };
    struct Model {
        std::vector<Bnode_bn*> nature, decisions;
    };

    // Nature nodes N0.. in a random DAG; decision D0 with random nature
    // parents; nature nodes after D0 may depend on it; D1 (when made) comes
    // after D0; a utility node on a few nodes and each decision.
    Model MakeDecisionNet() {
        delete net;
        net = new Bnet_bn("Dn", env);
        Model m;
        char name[16];
        const int before = Pick(1, 4), after = Pick(0, 3);
        auto nature = [&](bool mayUseDecisions) {
            std::snprintf(name, sizeof name, "N%d", (int)m.nature.size());
            Bnode_bn* nd = Node(name, Pick(2, 3));
            const int k = Pick(0, std::min(2, (int)m.nature.size()));
            for (int j = 0; j < k; ++j) {
                Bnode_bn* p = m.nature[(size_t)Pick(0, (int)m.nature.size() - 1)];
                if (nd->preds.indexOf(p) < 0) Link(p, nd);
            }
            if (mayUseDecisions && Pick(0, 1) == 0) Link(m.decisions.back(), nd);
            m.nature.push_back(nd);
        };
        for (int i = 0; i < before; ++i) nature(false);
        Bnode_bn* D0 = Node("D0", Pick(2, 3), DECISION_NODE);
        for (Bnode_bn* p : m.nature)
            if (Pick(0, 1) == 0) Link(p, D0);
        m.decisions.push_back(D0);
        for (int i = 0; i < after; ++i) nature(true);
        if (Pick(0, 2) == 0) {
            Bnode_bn* D1 = Node("D1", 2, DECISION_NODE);
            Link(D0, D1);
            if (after > 0) Link(m.nature.back(), D1);
            m.decisions.push_back(D1);
        }
        for (Bnode_bn* nd : m.nature) RandomCPT(nd);
        Bnode_bn* U = Node("U", 0, UTILITY_NODE);
        for (Bnode_bn* d : m.decisions) Link(d, U);
        Link(m.nature[(size_t)Pick(0, (int)m.nature.size() - 1)], U);
        int configs = 1;
        for (Bnode_bn* p : U->preds) configs *= p->getNumStates();
        float* t = new float[(size_t)configs];
        for (int i = 0; i < configs; ++i) t[i] = (float)Pick(0, 100);
        U->rel.setRealTable(t);
        return m;
    }

    Outcome Read(const Model& m) {
        Outcome o;
        for (Bnode_bn* nd : m.nature) o.beliefs.push_back(Bel(nd));
        for (Bnode_bn* d : m.decisions) {
            o.utils.push_back(EU(d));
            std::vector<int> pol;
            if (d->rel.determin)
                for (int i = 0; i < d->rel.numConfigs(); ++i) pol.push_back(d->rel.determin[i]);
            o.policies.push_back(pol);
        }
        o.eu = NetExpectedUtility(*net);
        o.pe = NetFindingsProb(*net);
        return o;
    }
};

TEST_F(CollapseDecisionTest, HeldStatesGiveWhatZeroOneLikelihoodsGive) {
    int compared = 0;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        Model m = MakeDecisionNet();
        std::vector<int> state(m.nature.size(), -1);
        for (size_t i = 0; i < m.nature.size(); ++i)
            if (Pick(0, 2) == 0) state[i] = Pick(0, m.nature[i]->getNumStates() - 1);
        const int decided = Pick(0, 2) == 0 ? Pick(0, m.decisions[0]->getNumStates() - 1) : -1;

        // As 0/1 likelihoods first.
        for (size_t i = 0; i < m.nature.size(); ++i)
            if (state[i] >= 0) {
                std::vector<float> v((size_t)m.nature[i]->getNumStates(), 0.0f);
                v[(size_t)state[i]] = 1;
                Likelihood(m.nature[i], v);
            }
        if (decided >= 0) Finding(m.decisions[0], decided);
        rept_hv* r = CompileAndUpdate();
        if (r) continue;   // an inconsistent draw or a refused net: nothing to compare
        const Outcome asLikelihoods = Read(m);

        // The same as state findings, on the compiled tree.
        for (size_t i = 0; i < m.nature.size(); ++i)
            if (state[i] >= 0) Finding(m.nature[i], state[i]);
        rept_hv* ru = UpdateBeliefs(net, -1, false, false);
        ASSERT_TRUE(ru == nullptr || ru == NoReq_rept_hv) << ru->number << " " << ru->mesg;
        const Outcome asStates = Read(m);
        ExpectZeroOutsideHeld();

        EXPECT_NEAR(asStates.pe, asLikelihoods.pe, 1e-5 * asLikelihoods.pe);
        if (asLikelihoods.eu != UndefDbl_hv)
            EXPECT_NEAR(asStates.eu, asLikelihoods.eu, 1e-3 + 1e-5 * std::fabs(asLikelihoods.eu));
        else
            EXPECT_EQ(asStates.eu, UndefDbl_hv);
        for (size_t i = 0; i < m.nature.size(); ++i) {
            ASSERT_EQ(asStates.beliefs[i].size(), asLikelihoods.beliefs[i].size());
            for (size_t s = 0; s < asStates.beliefs[i].size(); ++s)
                EXPECT_NEAR(asStates.beliefs[i][s], asLikelihoods.beliefs[i][s], 1e-6);
        }
        for (size_t d = 0; d < m.decisions.size(); ++d) {
            ASSERT_EQ(asStates.utils[d].size(), asLikelihoods.utils[d].size());
            for (size_t s = 0; s < asStates.utils[d].size(); ++s) {
                const float a = asStates.utils[d][s], b = asLikelihoods.utils[d][s];
                if (b == UndefFloat_hv) EXPECT_EQ(a, UndefFloat_hv);
                else EXPECT_NEAR(a, b, 1e-3 + 1e-5 * std::fabs(b));
            }
            EXPECT_EQ(asStates.policies[d], asLikelihoods.policies[d]);
        }
        ++compared;
    }
    EXPECT_GE(compared, 30);
}

// X (0.4, 0.6) -> Y observed; X observed before D; U(x0,d0) = 100,
// U(x1,d1) = 50, else 0.  Worked by hand.
TEST_F(CollapseDecisionTest, KnownStatesInASmallDecisionNet) {
    Bnode_bn* X = Node("X", 2);
    Bnode_bn* Y = Node("Y", 2);
    Bnode_bn* D = Node("D", 2, DECISION_NODE);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(X, Y);
    Link(X, D);
    Link(X, U);
    Link(D, U);
    CPT(X, {0.4f, 0.6f});
    CPT(Y, {0.9f, 0.1f, 0.2f, 0.8f});
    Utils(U, {100, 0, 0, 50});
    struct Case {
        int y, x, d;
        std::vector<double> eu;
        double netEU, pe;
    } cases[] = {
        {-1, -1, -1, {40, 30}, 70, 1},
        {0, -1, -1, {75, 12.5}, 87.5, 0.48},      // P(x0|y0) = 0.36 / 0.48
        {-1, 0, -1, {100, 0}, 100, 0.4},
        {0, 1, -1, {0, 50}, 50, 0.12},
        {0, -1, 1, {0, 12.5}, 12.5, 0.48},        // decided: 0 at the other state
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << " x " << c.x << " d " << c.d);
        RetractAll();
        if (c.y >= 0) Finding(Y, c.y);
        if (c.x >= 0) Finding(X, c.x);
        if (c.d >= 0) Finding(D, c.d);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        EXPECT_VEC_NEAR(EU(D), c.eu, 1e-3);
        EXPECT_NEAR(NetExpectedUtility(*net), c.netEU, 1e-3);
        EXPECT_NEAR(NetFindingsProb(*net), c.pe, 1e-6);
        ExpectZeroOutsideHeld();
    }
}

}  // namespace
