// Chains of tiny tables: findings whose probability lies far below the
// float range (1e-40 to 1e-300), and below the double range, driven
// through every path that reads or compares probabilities (beliefs and
// the probability of the findings, the checks at entry with automatic
// updating on, the most probable configuration, joint probabilities,
// sensitivity and sampling) against the enumeration in double.  Within the
// double range every answer is exact and the call leaves no error; below
// it the call leaves exactly one error, which says so.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "inference/random_net.h"
#include "jovira.h"
#include "support/net_text.h"

namespace {

// One link of a chain: the node's states and, for each state above 0, its
// probability when the parent is in a state above 0 (`hi`; the prior of the
// first node) and when it is in state 0 (`lo`); state 0 takes the rest.
struct Link_ {
    int states;
    float hi, lo;
};

// The findings of a case: per node, -1 none, else the state, or a
// likelihood.
struct Chain {
    const char* name;
    std::vector<Link_> links;
    std::vector<int> state;
    std::vector<std::vector<float>> lik;
    double order;   // the probability of the findings, roughly
};

// Every node needs the finding to reach the tiny cells: the products that
// leave only them lie below the float range within one clique, so that
// only the pass in double has the answer.
std::vector<Chain> Chains() {
    auto same = [](int n, Link_ l) { return std::vector<Link_>((size_t)n, l); };
    std::vector<Chain> out;
    // The two nodes of cells 1e-30 and 1e-25.
    out.push_back({"pair", {{2, 1e-30f, 0}, {2, 1e-25f, 0}}, {-1, 1}, {{}, {}}, 1e-55});
    // A leak below the parent's 0: the beliefs between findings are not 0 or 1.
    {
        Chain c{"leaky", same(8, {2, 1e-20f, 5e-21f}), std::vector<int>(8, -1),
                std::vector<std::vector<float>>(8), 1e-40};
        c.state[3] = 1;
        c.state[7] = 1;
        out.push_back(c);
    }
    {
        Chain c{"five", same(5, {2, 1e-20f, 0}), std::vector<int>(5, -1), std::vector<std::vector<float>>(5), 1e-100};
        c.state[4] = 1;
        out.push_back(c);
    }
    // Three states and a likelihood finding with a zero.
    {
        Chain c{"three", same(10, {3, 1e-20f, 0}), std::vector<int>(10, -1), std::vector<std::vector<float>>(10),
                1e-200};
        c.lik[9] = {0.0f, 0.25f, 1.0f};
        out.push_back(c);
    }
    {
        Chain c{"fifteen", same(15, {2, 1e-20f, 0}), std::vector<int>(15, -1), std::vector<std::vector<float>>(15),
                1e-300};
        c.state[14] = 1;
        out.push_back(c);
    }
    return out;
}

// Below the double range (1e-340): not inconsistent, but beyond a double.
Chain BelowDouble() {
    Chain c{"seventeen", std::vector<Link_>(17, {2, 1e-20f, 0}), std::vector<int>(17, -1),
            std::vector<std::vector<float>>(17), 0};
    c.state[16] = 1;
    return c;
}

class TinyChainTest : public RandomNetTest {
protected:
    RandomNet rn;
    std::vector<nodelist_bn*> lists;

    void TearDown() override {
        for (nodelist_bn* l : lists) DeleteNodeList_bn(l);
        RandomNetTest::TearDown();
    }

    // Builds the chain as a fresh net, compiled, with no findings.
    void Build(const Chain& c) {
        delete net;
        net = new Bnet_bn("Chain", env);
        rn = RandomNet();
        for (size_t i = 0; i < c.links.size(); ++i) {
            const Link_& l = c.links[i];
            Bnode_bn* nd = Node(("X" + std::to_string(i)).c_str(), l.states);
            std::vector<float> cpt;
            const int parentStates = i == 0 ? 1 : c.links[i - 1].states;
            for (int ps = 0; ps < parentStates; ++ps) {
                const float p = i == 0 || ps > 0 ? l.hi : l.lo;
                cpt.push_back(1.0f - (float)(l.states - 1) * p);
                for (int s = 1; s < l.states; ++s) cpt.push_back(p);
            }
            if (i > 0) {
                Link(rn.nodes.back(), nd);
                rn.parents.push_back({(int)i - 1});
            } else {
                rn.parents.push_back({});
            }
            CPT(nd, cpt);
            std::vector<double> levels;
            for (int s = 0; s < l.states; ++s) levels.push_back(s);
            SetNodeLevels_bn(nd, l.states, levels.data());
            rn.nodes.push_back(nd);
        }
        net->autoupdate = false;
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }

    // Enters the chain's findings through the interface.
    void EnterAll(const Chain& c) {
        for (size_t i = 0; i < rn.nodes.size(); ++i) {
            if (c.state[i] >= 0) EnterFinding_bn(rn.nodes[i], c.state[i]);
            if (!c.lik[i].empty()) EnterNodeLikelihood2_bn(rn.nodes[i], c.lik[i].data(), (int)c.lik[i].size());
            ASSERT_EQ(LastErrorNumber(), 0) << "node " << i << ": " << LastErrorMesg();
        }
    }

    double Oracle(const Chain& c, std::vector<std::vector<double>>& marg, bool byMax = false) {
        return Enumerate(rn, c.state, c.lik, byMax, marg);
    }

    nodelist_bn* ApiList(const std::vector<Bnode_bn*>& nodes) {
        nodelist_bn* l = NewNodeList2_bn(0, net);
        for (Bnode_bn* nd : nodes) AddNodeToList_bn(nd, l, -10);
        lists.push_back(l);
        return l;
    }

    // The host's findings as the interface reads them back.
    std::vector<std::vector<float>> FindingsReadBack() {
        std::vector<std::vector<float>> out;
        for (Bnode_bn* nd : net->nodes) {
            std::vector<float> v{(float)GetNodeFinding_bn(nd)};
            if (const float* l = GetNodeLikelihood_bn(nd)) v.insert(v.end(), l, l + nd->getNumStates());
            out.push_back(v);
        }
        return out;
    }

    // The net as written to a file (its creation line without a date).
    std::string Written() { return WrittenNetText(env, net); }

    // The errors pending, newest first.
    static std::vector<int> Errors() {
        std::vector<int> out;
        for (rept_hv* r = LatestReport(ERROR_ERR); r; r = GetLatestError(ERROR_ERR, CurEnv_hv, r, 0, NUM_DISPLAY_ERR, -1))
            out.push_back(r->number);
        return out;
    }
};

// Beliefs and the probability of the findings, in either order, exact, and
// no error left by any call.
TEST_F(TinyChainTest, BeliefsAndProbabilityOfFindingsAreExact) {
    for (const Chain& c : Chains()) {
        SCOPED_TRACE(c.name);
        Build(c);
        EnterAll(c);
        std::vector<std::vector<double>> marg;
        const double pe = Oracle(c, marg);
        ASSERT_GT(pe, 0);
        EXPECT_LT(pe, 1e5 * c.order);
        EXPECT_GT(pe, 1e-5 * c.order);
        EXPECT_NEAR(GetFindingsProbab_bn(net) / pe, 1, 1e-4);
        EXPECT_EQ(Errors(), std::vector<int>());
        for (size_t i = 0; i < rn.nodes.size(); ++i) {
            const float* b = GetNodeBeliefs_bn(rn.nodes[i]);
            ASSERT_NE(b, nullptr) << LastErrorMesg();
            for (int s = 0; s < rn.nodes[i]->getNumStates(); ++s)
                EXPECT_NEAR(b[s], marg[i][(size_t)s], 1e-6 + 1e-5 * marg[i][(size_t)s]) << "node " << i << " state " << s;
        }
        EXPECT_NEAR(FindingsProbability_bn(net) / pe, 1, 1e-4);
        EXPECT_EQ(Errors(), std::vector<int>());
        // The answer came from the pass in double: the float pass alone
        // loses the cells the findings leave.
        EXPECT_TRUE(net->junctree[0]->treeRoot ? net->junctree[0]->treeRoot->filledInDouble
                                               : net->junctree[0]->filledInDouble);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// Below the double range: one error, -5862, telling the findings are only
// very improbable, and not that they are inconsistent.
TEST_F(TinyChainTest, BelowTheDoubleRangeLeavesOneClearError) {
    const Chain c = BelowDouble();
    Build(c);
    EnterAll(c);
    std::vector<std::vector<double>> marg;
    EXPECT_EQ(Oracle(c, marg), 0);   // the enumeration itself underflows
    GetNodeBeliefs_bn(rn.nodes[0]);
    EXPECT_EQ(Errors(), std::vector<int>{-5862});
    EXPECT_NE(LastErrorMesg().find("not inconsistent"), std::string::npos) << LastErrorMesg();
    ClearErrors_ihv(*env, XXX_ERR, false);
    FindingsProbability_bn(net);
    EXPECT_EQ(Errors(), std::vector<int>{-5862});
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The most probable configuration is refused the same way.
    std::vector<int> config(rn.nodes.size(), -9);
    MostProbableConfig_bn(GetNetNodes2_bn(net, nullptr), config.data(), 0);
    EXPECT_EQ(Errors(), std::vector<int>{-5862});
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Entered with automatic updating on, the finding is refused the same
    // way, and the net is left as it was.
    Build(c);
    SetNetAutoUpdate_bn(net, 256);
    EnterFinding_bn(rn.nodes.back(), 1);
    EXPECT_EQ(Errors(), std::vector<int>{-5862});
    EXPECT_EQ(GetNodeFinding_bn(rn.nodes.back()), -3);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(FindingsProbability_bn(net), 1);
    EXPECT_EQ(Errors(), std::vector<int>());
}

// With automatic updating on, each finding is entered one at a time, every
// kind of entry in turn (state, value, likelihood, negative): each is
// accepted, and the beliefs after it are exact.  Findings of probability 0
// are still refused, by the same number as before.
TEST_F(TinyChainTest, EntryChecksWithAutoUpdateDecideInDouble) {
    enum Kind { STATE, VALUE, LIKELIHOOD, NEGATIVE };
    for (const Chain& c : Chains()) {
        for (int kind : {STATE, VALUE, LIKELIHOOD, NEGATIVE}) {
            SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(kind));
            Build(c);
            SetNetAutoUpdate_bn(net, 256);
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            for (size_t i = 0; i < rn.nodes.size(); ++i) {
                Bnode_bn* nd = rn.nodes[i];
                const int ns = nd->getNumStates();
                if (!c.lik[i].empty()) {
                    EnterNodeLikelihood2_bn(nd, c.lik[i].data(), ns);
                } else if (c.state[i] >= 0) {
                    const int s = c.state[i];
                    std::vector<float> one((size_t)ns, 0.0f);
                    one[(size_t)s] = 1;
                    if (kind == STATE) EnterFinding_bn(nd, s);
                    else if (kind == VALUE) EnterNodeValue_bn(nd, s);
                    else if (kind == LIKELIHOOD) EnterNodeLikelihood2_bn(nd, one.data(), ns);
                    else
                        for (int t = 0; t < ns; ++t)
                            if (t != s) EnterFindingNot_bn(nd, t);
                }
                ASSERT_EQ(Errors(), std::vector<int>()) << "node " << i << ": " << LastErrorMesg();
            }
            std::vector<std::vector<double>> marg;
            const double pe = Oracle(c, marg);
            EXPECT_NEAR(GetFindingsProbab_bn(net) / pe, 1, 1e-4);
            for (size_t i = 0; i < rn.nodes.size(); ++i) {
                const float* b = GetNodeBeliefs_bn(rn.nodes[i]);
                ASSERT_NE(b, nullptr);
                for (int s = 0; s < rn.nodes[i]->getNumStates(); ++s)
                    EXPECT_NEAR(b[s], marg[i][(size_t)s], 1e-6 + 1e-5 * marg[i][(size_t)s]);
            }
            EXPECT_EQ(Errors(), std::vector<int>());
            ClearErrors_ihv(*env, XXX_ERR, false);
        }
    }
    // The tiny finding accepted is one undo step: undone, the net written
    // out is the same, byte for byte.
    const Chain pair = Chains()[0];
    Build(pair);
    SetNetAutoUpdate_bn(net, 256);
    SetNetNumUndos_bn(net, 100, -1, nullptr);
    const std::string before = Written();
    EnterFinding_bn(rn.nodes[1], 1);
    ASSERT_EQ(Errors(), std::vector<int>()) << LastErrorMesg();
    EXPECT_NE(Written(), before);
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Written(), before);
    EXPECT_EQ(RedoNetOper_bn(net, -1), 0);
    EXPECT_EQ(GetNodeFinding_bn(rn.nodes[1]), 1);
    ASSERT_EQ(Errors(), std::vector<int>()) << LastErrorMesg();
    // A finding of probability 0 with the tiny ones: refused, nothing changed.
    const float zero[2] = {1, 0};
    struct Refusal {
        int kind, number;
    };
    for (Refusal t : {Refusal{STATE, -3302}, Refusal{VALUE, -3312}, Refusal{LIKELIHOOD, -3305}}) {
        SCOPED_TRACE(t.kind);
        if (t.kind == STATE) EnterFinding_bn(rn.nodes[0], 0);
        else if (t.kind == VALUE) EnterNodeValue_bn(rn.nodes[0], 0);
        else EnterNodeLikelihood2_bn(rn.nodes[0], zero, 2);
        EXPECT_EQ(Errors(), std::vector<int>{t.number});
        EXPECT_EQ(GetNodeFinding_bn(rn.nodes[0]), -3);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// The most probable configuration by max-products in double: the arg-max
// of the enumeration, with the findings read back the same after the call.
TEST_F(TinyChainTest, MostProbableConfigurationIsTheArgMax) {
    for (const Chain& c : Chains()) {
        SCOPED_TRACE(c.name);
        Build(c);
        EnterAll(c);
        std::vector<std::vector<double>> marg;
        ASSERT_GT(Oracle(c, marg, true), 0);
        const auto before = FindingsReadBack();
        std::vector<int> config(rn.nodes.size(), -9);
        MostProbableConfig_bn(GetNetNodes2_bn(net, nullptr), config.data(), 0);
        ASSERT_EQ(Errors(), std::vector<int>()) << LastErrorMesg();
        for (size_t i = 0; i < rn.nodes.size(); ++i)
            EXPECT_EQ(marg[i][(size_t)config[(size_t)net->nodes.indexOf(rn.nodes[i])]], 1) << "node " << i;
        EXPECT_EQ(FindingsReadBack(), before);
        // And sums again afterwards, still exact.
        std::vector<std::vector<double>> sums;
        EXPECT_NEAR(GetFindingsProbab_bn(net) / Oracle(c, sums), 1, 1e-4);
        EXPECT_EQ(Errors(), std::vector<int>());
    }
}

// Joint probabilities, of two nodes of one clique (read from its table)
// and of the chain's two ends (findings entered and taken back), and the
// sensitivity of the first node to the others.
TEST_F(TinyChainTest, JointProbabilityAndSensitivity) {
    for (const Chain& c : Chains()) {
        SCOPED_TRACE(c.name);
        Build(c);
        EnterAll(c);
        const size_t n = rn.nodes.size();
        std::vector<std::vector<double>> marg;
        const double pe = Oracle(c, marg);
        const auto before = FindingsReadBack();
        // P(first = s, second = t | findings) by enumeration with both set.
        auto joint = [&](size_t a, int s, size_t b, int t) {
            Chain d = c;
            if ((d.state[a] >= 0 && d.state[a] != s) || (d.state[b] >= 0 && d.state[b] != t)) return 0.0;
            d.state[a] = s;
            d.state[b] = t;
            std::vector<std::vector<double>> m;
            double p = Enumerate(rn, d.state, d.lik, false, m);
            return p / pe;
        };
        for (auto [a, b] : {std::pair<size_t, size_t>{0, 1}, {n - 2, n - 1}, {0, n - 1}}) {
            nodelist_bn* l = ApiList({rn.nodes[a], rn.nodes[b]});
            for (int s = 0; s < rn.nodes[a]->getNumStates(); ++s)
                for (int t = 0; t < rn.nodes[b]->getNumStates(); ++t) {
                    const int st[2] = {s, t};
                    const double want = joint(a, s, b, t);
                    const double got = b == a + 1 ? JointProbability_bn(l, st) : C_JointProbabCalc(l, st);
                    EXPECT_NEAR(got, want, 1e-6 + 1e-5 * want) << a << "=" << s << " " << b << "=" << t;
                    EXPECT_EQ(Errors(), std::vector<int>()) << LastErrorMesg();
                }
        }
        EXPECT_EQ(FindingsReadBack(), before);
        // Mutual information between the first node and each other one.
        std::vector<Bnode_bn*> others(rn.nodes.begin() + 1, rn.nodes.end());
        sensv_bn* sv = NewSensvToFinding_bn(rn.nodes[0], ApiList(others), ENTROPY_SENSV);
        ASSERT_NE(sv, nullptr) << LastErrorMesg();
        for (size_t b = 1; b < n; ++b) {
            double mi = 0;
            for (int s = 0; s < rn.nodes[0]->getNumStates(); ++s)
                for (int t = 0; t < rn.nodes[b]->getNumStates(); ++t) {
                    const double p = joint(0, s, b, t);
                    if (p > 0) mi += p * std::log2(p / (marg[0][(size_t)s] * marg[b][(size_t)t]));
                }
            EXPECT_NEAR(GetMutualInfo_bn(sv, rn.nodes[b]), mi, 1e-6) << "node " << b;
        }
        DeleteSensvToFinding_bn(sv);
        EXPECT_EQ(Errors(), std::vector<int>()) << LastErrorMesg();
        EXPECT_EQ(FindingsReadBack(), before);
    }
}

// A random case drawn through the junction tree agrees with the findings
// and has positive probability, however small.
TEST_F(TinyChainTest, SamplingDrawsAPossibleCase) {
    randgen_hv* gen = NewRandomGenerator_hv("17", env, nullptr);
    for (const Chain& c : Chains()) {
        SCOPED_TRACE(c.name);
        Build(c);
        EnterAll(c);
        for (int draw = 0; draw < 5; ++draw) {
            EXPECT_EQ(GenerateRandomCase_bn(GetNetNodes2_bn(net, nullptr), 1, 0, gen), 0) << LastErrorMesg();
            ASSERT_EQ(Errors(), std::vector<int>()) << LastErrorMesg();
            std::vector<int> drawn;
            for (Bnode_bn* nd : rn.nodes) drawn.push_back(GetNodeFinding_bn(nd));
            Chain d = c;
            for (size_t i = 0; i < drawn.size(); ++i) {
                ASSERT_GE(drawn[i], 0);
                if (c.state[i] >= 0) {
                    EXPECT_EQ(drawn[i], c.state[i]);
                }
                if (!c.lik[i].empty()) {
                    EXPECT_GT(c.lik[i][(size_t)drawn[i]], 0);
                }
                d.state[i] = drawn[i];
            }
            std::vector<std::vector<double>> m;
            EXPECT_GT(Enumerate(rn, d.state, d.lik, false, m), 0);
            // The chain's own findings again for the next draw.
            RetractNetFindings_bn(net);
            EnterAll(c);
        }
    }
    DeleteRandomGen_hv(gen);
}

}  // namespace
