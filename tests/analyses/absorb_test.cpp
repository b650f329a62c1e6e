// Node absorption (remaining beliefs against enumerated posteriors) and
// decision optimisation (against an exhaustive search over policies).
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "inference/random_net.h"
#include "support/net_text.h"
#include "analyses/absorb.h"
#include "jovira.h"
#include "editing/undo.h"

namespace {

class AbsorbTest : public RandomNetTest {
protected:
    BnodesAPI* HostList(std::initializer_list<Bnode_bn*> nodes) {
        nodelist_bn* list = NewNodeList2_bn(0, net);
        for (Bnode_bn* nd : nodes) AddNodeToList_bn(nd, list, -10);
        return list;
    }
    // X uniform, D seeing X, U(D, X) 10 at (d0, x0), 8 at (d1, x1), else 0.
    void SmallDecisionNet(Bnode_bn*& x, Bnode_bn*& d, Bnode_bn*& u) {
        x = Node("X", 2);
        d = Node("D", 2, DECISION_NODE);
        u = Node("U", 0, UTILITY_NODE);
        Link(x, d);
        Link(d, u);
        Link(x, u);
        CPT(x, {0.5f, 0.5f});
        Utils(u, {10, 0, 0, 8});
    }
};

TEST_F(AbsorbTest, OptimizingGivesThePolicyAndChangesNothingElse) {
    net->undoer.setNumUndos(100, 0);
    Bnode_bn *x, *d, *u;
    SmallDecisionNet(x, d, u);
    const std::string before = WrittenNetText(env, net);
    const int undos = net->undoer.undos.num();
    nodelist_bn* list = HostList({x});
    OptimizeDecisions_bn(list);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_NE(d->rel.determin, nullptr);
    EXPECT_EQ(d->rel.determin[0], 0);   // x0 -> d0
    EXPECT_EQ(d->rel.determin[1], 1);   // x1 -> d1
    EXPECT_NEAR(net->expUtility, 9, 1e-6);
    EXPECT_EQ(net->undoer.undos.num(), undos);
    // Taking the policy out again gives the net as it was.
    const int chance = d->rel.chance;
    d->rel.setDeterminTable(nullptr);
    d->rel.chance = chance;
    EXPECT_EQ(WrittenNetText(env, net), before);
    DeleteNodeList_bn(list);
}

TEST_F(AbsorbTest, OptimizingRefusesBeforeAnyChange) {
    struct Case {
        const char* what;
        std::function<void(Bnode_bn*, Bnode_bn*, Bnode_bn*)> make;
        int number;
    } cases[] = {
        {"two utilities", [this](Bnode_bn*, Bnode_bn* d, Bnode_bn*) { AddLink_bn(d, Node("V", 0, UTILITY_NODE)); }, -2113},
        {"no utility", [](Bnode_bn*, Bnode_bn*, Bnode_bn* u) { u->kind = NATURE_NODE; }, -2262},
        {"no decision", [](Bnode_bn*, Bnode_bn* d, Bnode_bn*) { d->kind = NATURE_NODE; }, -2105},
        {"forgetting", [this](Bnode_bn*, Bnode_bn* d, Bnode_bn* u) {
             Bnode_bn* e = Node("E", 2, DECISION_NODE);
             Bnode_bn* y = Node("Y", 2);
             CPT(y, {0.5f, 0.5f});
             AddLink_bn(y, d);
             AddLink_bn(d, e);
             AddLink_bn(e, u);
         }, -2264},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        delete net;
        net = new Bnet_bn("T", env);
        Bnode_bn *x, *d, *u;
        SmallDecisionNet(x, d, u);
        k.make(x, d, u);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(OptimizeDecisions_ibn(List({x}))->number, k.number);
        EXPECT_EQ(d->rel.determin, nullptr);
    }
}

// Random nets of one decision: the policy and expected utility equal the
// best of all policies, found by enumeration.
TEST_F(AbsorbTest, OptimalPolicyMatchesExhaustiveSearch) {
    std::mt19937 rng(8);
    for (int trial = 0; trial < 25; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("T", env);
        const int k = 1 + (int)(rng() % 3);
        std::vector<Bnode_bn*> xs;
        for (int i = 0; i < k; ++i) {
            xs.push_back(Node(("X" + std::to_string(i)).c_str(), 2));
            for (int j = 0; j < i; ++j)
                if (rng() % 2) Link(xs[(size_t)j], xs.back());
        }
        Bnode_bn* d = Node("D", 2 + (int)(rng() % 2), DECISION_NODE);
        std::vector<int> dpar, upar;
        for (int i = 0; i < k; ++i)
            if (rng() % 2) dpar.push_back(i), Link(xs[(size_t)i], d);
        Bnode_bn* u = Node("U", 0, UTILITY_NODE);
        Link(d, u);
        for (int i = 0; i < k; ++i)
            if (rng() % 2) upar.push_back(i), Link(xs[(size_t)i], u);
        std::uniform_real_distribution<float> pr(0.05f, 1.0f), ut(-5.0f, 10.0f);
        for (Bnode_bn* x : xs) {
            std::vector<float> t;
            for (int r = 0; r < x->rel.numConfigs(); ++r) {
                const float a = pr(rng);
                t.push_back(a / (a + 1)), t.push_back(1 / (a + 1));
            }
            CPT(x, t);
        }
        std::vector<float> ut_(u->rel.numConfigs());
        for (float& v : ut_) v = ut(rng);
        {
            float* a = new float[ut_.size()];
            std::memcpy(a, ut_.data(), sizeof(float) * ut_.size());
            u->rel.setRealTable(a);
        }
        // Enumeration: the probability of each joint configuration of the Xs.
        const int nx = 1 << k;
        std::vector<double> px((size_t)nx);
        for (int c = 0; c < nx; ++c) {
            double p = 1;
            for (int i = 0; i < k; ++i) {
                int row = 0;
                for (Bnode_bn* q : xs[(size_t)i]->preds) {
                    const int qi = (int)(std::find(xs.begin(), xs.end(), q) - xs.begin());
                    row = row * 2 + ((c >> qi) & 1);
                }
                p *= xs[(size_t)i]->rel.probs->data[row * 2 + ((c >> i) & 1)];
            }
            px[(size_t)c] = p;
        }
        const int nd = d->getNumStates();
        const int m = 1 << (int)dpar.size();
        auto dRow = [&](int c) {
            int row = 0;
            for (int i : dpar) row = row * 2 + ((c >> i) & 1);
            return row;
        };
        auto uval = [&](int c, int ds) {
            int idx = ds;
            for (int i : upar) idx = idx * 2 + ((c >> i) & 1);
            return (double)ut_[(size_t)idx];
        };
        double bestEU = -1e300;
        std::vector<int> policy((size_t)m, 0);
        for (long long code = 0;; ++code) {
            long long rest = code;
            for (int r = 0; r < m; ++r) policy[(size_t)r] = (int)(rest % nd), rest /= nd;
            if (rest) break;
            double eu = 0;
            for (int c = 0; c < nx; ++c) eu += px[(size_t)c] * uval(c, policy[(size_t)dRow(c)]);
            bestEU = std::max(bestEU, eu);
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        ASSERT_EQ(OptimizeDecisions_ibn(List({d})), nullptr) << LastErrorMesg();
        EXPECT_NEAR(net->expUtility, bestEU, 1e-4);
        ASSERT_NE(d->rel.determin, nullptr);
        double got = 0;
        for (int c = 0; c < nx; ++c) got += px[(size_t)c] * uval(c, d->rel.determin[dRow(c)]);
        EXPECT_NEAR(got, bestEU, 1e-4);
    }
}

// Absorbing a random subset of a random net with findings leaves every
// other node's beliefs at its posterior by enumeration of the first net.
TEST_F(AbsorbTest, RemainingBeliefsAreThePosteriors) {
    std::mt19937 rng(4);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("T", env);
        RandomNet rn = Make(rng, 0, 3000, 6);
        const size_t n = rn.nodes.size();
        std::vector<int> state(n, -1);
        std::vector<std::vector<float>> lik(n);
        for (size_t i = 0; i < n; ++i) {
            const int kind = (int)(rng() % 6);
            if (kind == 0) {
                state[i] = (int)(rng() % (unsigned)rn.nodes[i]->getNumStates());
                Finding(rn.nodes[i], state[i]);
            } else if (kind == 1) {
                for (int s = 0; s < rn.nodes[i]->getNumStates(); ++s)
                    lik[i].push_back(std::uniform_real_distribution<float>(0.1f, 1.0f)(rng));
                Likelihood(rn.nodes[i], lik[i]);
            }
        }
        std::vector<std::vector<double>> marg;
        if (Enumerate(rn, state, lik, marg) <= 1e-12) continue;
        BndList_bn chosen;
        std::vector<bool> gone(n, false);
        for (size_t i = 0; i < n; ++i)
            if (rng() % 2) chosen.add(rn.nodes[i]), gone[i] = true;
        if (chosen.num() == 0) continue;
        rept_hv* r = AbsorbNodes_ibn(chosen, true);
        ASSERT_FALSE(r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) << Mesg(r);
        ASSERT_EQ(CompileAndUpdate(), nullptr) << LastErrorMesg();
        for (size_t i = 0; i < n; ++i) {
            if (gone[i]) continue;
            SCOPED_TRACE(rn.nodes[i]->getName());
            EXPECT_VEC_NEAR(Bel(rn.nodes[i]), marg[i], 1e-5);
        }
    }
}

// A node that can't be absorbed stops the call before anything goes: the
// barren node absorbed first stays, and the net's text, its undo list and
// the host's list are as they were.
TEST_F(AbsorbTest, AFailureLeavesTheNetAsItWas) {
    net->undoer.setNumUndos(100, 0);
    Bnode_bn* x = Node("X", 2);   // barren: it goes first
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);   // no table: absorbing A would lose it
    Link(a, b);
    CPT(x, {0.5f, 0.5f});
    CPT(a, {0.3f, 0.7f});
    nodelist_bn* list = HostList({x, a});
    const std::string before = WrittenNetText(env, net);
    const int undos = net->undoer.undos.num();
    AbsorbNodes_bn(list);
    EXPECT_NE(LastErrorNumber(), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    EXPECT_EQ(net->undoer.undos.num(), undos);
    EXPECT_EQ(net->nodes.num(), 3);
    EXPECT_EQ(LengthNodeList_bn(list), 2);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // With B's table given the same call absorbs both, as one undo step.
    CPT(b, {0.9f, 0.1f, 0.2f, 0.8f});
    AbsorbNodes_bn(list);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_EQ(net->nodes.num(), 1);
    EXPECT_EQ(LengthNodeList_bn(list), 0);
    DeleteNodeList_bn(list);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(net->nodes.num(), 3);
}

TEST_F(AbsorbTest, EvidenceProblemsAndHostArguments) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Link(a, b);
    CPT(a, {1.0f, 0.0f});
    CPT(b, {0.5f, 0.5f, 0.2f, 0.8f});
    Finding(a, 1);
    BndList_bn one = List({a});
    rept_hv* r = AbsorbNodes_ibn(one, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2491);
    EXPECT_EQ(Mesg(r), "couldn't absorb >-node A, because according to this model, the evidence entered is inconsistent");
    RetractAll();
    // A likelihood finding goes by way of a new node named for it.
    Likelihood(a, {0.5f, 0.25f});
    BndList_bn list = List({a});
    ASSERT_EQ(AbsorbNodes_ibn(list, true), nullptr) << LastErrorMesg();
    EXPECT_EQ(net->nodes.num(), 1);
    EXPECT_STREQ(net->nodes[0]->getName(), "B");
    // The host's functions: null does nothing, a constant list is refused.
    ClearErrors_ihv(*env, XXX_ERR, false);
    AbsorbNodes_bn(nullptr);
    EXPECT_EQ(LastReportNumber(), 0);
    AbsorbNodes_bn(const_cast<nodelist_bn*>(GetNetNodes2_bn(net, nullptr)));
    EXPECT_EQ(LastErrorNumber(), -5181);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// A decision whose only parent is a stub: absorbing it cuts the stub's last
// link (the decision going with its entered choice, or dropping the parent
// its utility does not need), which takes the stub out of the net, freed at
// once where the net keeps no undo, while the stub is still on the lists
// absorbing keeps.  Absorbed with and without undo; undo gives back the
// written net.
TEST_F(AbsorbTest, ADecisionOnAStubTakesTheStubWithIt) {
    for (const bool entered : {true, false})
        for (const bool undo : {false, true}) {
            SCOPED_TRACE(std::string(entered ? "choice entered" : "no choice") + (undo ? ", with undo" : ", without undo"));
            net->undoer.setNumUndos(undo ? 100 : 0, 0);
            Bnode_bn* a = Node("A", 2);
            Bnode_bn* d = Node("D", 2, DECISION_NODE);
            Bnode_bn* u = Node("U", 0, UTILITY_NODE);
            Link(a, d);
            Link(d, u);
            CPT(a, {0.5f, 0.5f});
            Utils(u, {3, 5});
            DeleteNode_bn(a);   // D keeps a stub where A was
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            ASSERT_EQ(d->preds.num(), 1);
            ASSERT_TRUE(d->preds[0]->isStub());
            if (entered) Finding(d, 1);
            const std::string before = WrittenNetText(env, net);
            nodelist_bn* list = HostList({d});
            AbsorbNodes_bn(list);
            EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            EXPECT_EQ(LengthNodeList_bn(list), 0);
            DeleteNodeList_bn(list);
            for (Bnode_bn* nd : net->nodes) EXPECT_FALSE(nd->isStub()) << nd->getName();
            EXPECT_EQ(net->nodes.num(), entered ? 1 : 2);
            EXPECT_EQ(u->preds.num(), 0);
            ASSERT_NE(u->rel.determinv, nullptr);
            EXPECT_FLOAT_EQ(u->rel.determinv[0], 5);
            if (undo) {
                ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
                EXPECT_EQ(WrittenNetText(env, net), before);
            }
            ClearErrors_ihv(*env, XXX_ERR, false);
            while (net->nodes.num() > 0) DeleteNode_bn(net->nodes[0]);
        }
}

// Undoing the absorbing of a node with an entered state gives back the net
// as written, the belief that state fixes included.
TEST_F(AbsorbTest, UndoGivesBackANodeWithItsEnteredState) {
    net->undoer.setNumUndos(100, 0);
    Bnode_bn* a = Node("A", 3);
    Bnode_bn* b = Node("B", 2);
    Link(a, b);
    CPT(a, {0.2f, 0.3f, 0.5f});
    CPT(b, {0.5f, 0.5f, 0.2f, 0.8f, 0.6f, 0.4f});
    Finding(a, 2);
    const std::string before = WrittenNetText(env, net);
    ASSERT_NE(before.find("belief = (0, 0, 1);"), std::string::npos) << before;
    nodelist_bn* list = HostList({a});
    AbsorbNodes_bn(list);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    DeleteNodeList_bn(list);
    ASSERT_EQ(net->nodes.num(), 1);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
}

}  // namespace
