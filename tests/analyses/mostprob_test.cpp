// The exported most-probable-configuration functions: their refusals, and
// their answer against the arg-max of the enumerated joint distribution.
#include <algorithm>
#include <random>
#include <vector>

#include "inference/random_net.h"
#include "jovira.h"

namespace {

class MostProbTest : public RandomNetTest {};

// The host's findings as the interface reads them back: per node the
// finding's state code and the likelihood vector.
std::vector<std::vector<float>> FindingsOf(Bnet_bn* net) {
    std::vector<std::vector<float>> out;
    for (Bnode_bn* nd : net->nodes) {
        std::vector<float> v{(float)GetNodeFinding_bn(nd)};
        if (const float* l = GetNodeLikelihood_bn(nd)) v.insert(v.end(), l, l + nd->getNumStates());
        out.push_back(v);
    }
    return out;
}

// Random nets with state and likelihood findings (some with one non-zero
// entry, some with zeros) and tables with tied rows, so that the search
// often fixes the nodes one at a time: the configuration is a maximum of
// the enumerated joint, and the host's findings read back the same after
// every call.
TEST_F(MostProbTest, ConfigIsTheArgMaxOfTheJoint) {
    std::mt19937 rng(21);
    int tied = 0;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("T", env);
        net->undoer.setNumUndos(100, 0);
        RandomNet rn = Make(rng, 0, 5000, 6);
        const size_t n = rn.nodes.size();
        // Some tables uniform: their nodes tie.
        for (size_t i = 0; i < n; ++i)
            if (rng() % 3 == 0) {
                PotTable_bn* t = rn.nodes[i]->rel.probs;
                for (int e = 0; e < t->numEntries; ++e) t->data[e] = 1.0f / (float)rn.nodes[i]->getNumStates();
            }
        std::vector<int> state(n, -1);
        std::vector<std::vector<float>> lik(n);
        for (size_t i = 0; i < n; ++i) {
            const int ns = rn.nodes[i]->getNumStates();
            const int pick = (int)(rng() % 8);
            if (pick == 0) {
                state[i] = (int)(rng() % (unsigned)ns);
                Finding(rn.nodes[i], state[i]);
            } else if (pick <= 2) {
                // One non-zero entry below 1, or a soft vector with zeros.
                std::vector<float> l((size_t)ns, 0.0f);
                if (pick == 1) {
                    l[rng() % (unsigned)ns] = 0.001f;
                } else {
                    for (float& v : l) v = rng() % 3 == 0 ? 0.0f : 0.25f + (float)(rng() % 4) / 4;
                    if (*std::max_element(l.begin(), l.end()) == 0) l[0] = 0.5f;
                }
                Likelihood(rn.nodes[i], l);
                lik[i] = l;
            }
        }
        // The largest joint weight by enumeration.
        std::vector<int> x(n, 0);
        double top = -1;
        auto weight = [&](const std::vector<int>& y) {
            double p = 1;
            for (size_t i = 0; i < n; ++i) {
                Bnode_bn* nd = rn.nodes[i];
                int row = 0;
                for (int q : rn.parents[i]) row = row * rn.nodes[(size_t)q]->getNumStates() + y[(size_t)q];
                p *= nd->rel.probs->data[row * nd->getNumStates() + y[i]];
                if (state[i] >= 0 && y[i] != state[i]) p = 0;
                if (!lik[i].empty()) p *= lik[i][(size_t)y[i]];
            }
            return p;
        };
        while (true) {
            top = std::max(top, weight(x));
            size_t d = n;
            while (d-- > 0) {
                if (++x[d] < rn.nodes[d]->getNumStates()) break;
                x[d] = 0;
            }
            if (d == (size_t)-1) break;
        }
        ASSERT_GT(top, 0);
        const nodelist_bn* all = GetNetNodes2_bn(net, nullptr);
        const auto before = FindingsOf(net);
        const int undoDepth = net->undoer.undos.num();
        std::vector<int> config(n, -9);
        int entries = (int)n;
        MostProbableConfig2_bn(all, config.data(), &entries, 0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(entries, (int)n);
        EXPECT_EQ(FindingsOf(net), before);
        EXPECT_EQ(net->undoer.undos.num(), undoDepth);
        std::vector<int> best(n);
        for (size_t i = 0; i < n; ++i) best[i] = config[(size_t)net->nodes.indexOf(rn.nodes[i])];
        EXPECT_NEAR(weight(best) / top, 1, 1e-5);
        for (size_t i = 0; i < n; ++i) tied += rn.nodes[i]->rel.probs->data[0] == rn.nodes[i]->rel.probs->data[1];
        // The setting form gives the same, with no net passed.
        setting_bn* s = NewSetting_bn(all, false);
        MostProbableSetting_bn(nullptr, s, 0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(GetSettingState_bn(s, rn.nodes[i]), best[i]);
        DeleteSetting_bn(s);
        EXPECT_EQ(FindingsOf(net), before);
        EXPECT_EQ(net->undoer.undos.num(), undoDepth);
    }
    EXPECT_GT(tied, 10);   // the one-at-a-time path was taken
}

// A tie sends the search through fixing nodes one at a time; a likelihood
// with one non-zero entry comes back as that likelihood, not as a state,
// and the probability of the findings is what it was.
TEST_F(MostProbTest, TieKeepsALikelihoodWithOneNonZeroEntry) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Bnode_bn* c = Node("C", 3);
    Link(a, b);
    CPT(a, {0.5f, 0.5f});
    CPT(b, {1, 0, 0, 1});
    CPT(c, {0.5f, 0.28f, 0.22f});
    Likelihood(c, {0, 0, 0.001f});
    net->autoupdate = false;
    CompileNet_bn(net);
    const double pe = FindingsProbability_bn(net);
    EXPECT_NEAR(pe, 0.00022, 1e-9);
    std::vector<int> config(3, -9);
    MostProbableConfig_bn(GetNetNodes2_bn(net, nullptr), config.data(), 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(config, (std::vector<int>{0, 0, 2}));
    const float* l = GetNodeLikelihood_bn(c);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(std::vector<float>(l, l + 3), (std::vector<float>{0, 0, 0.001f}));
    EXPECT_NEAR(FindingsProbability_bn(net), pe, 1e-9);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

TEST_F(MostProbTest, Refusals) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    CPT(a, {0.3f, 0.7f});
    CPT(b, {0.6f, 0.4f});
    const nodelist_bn* all = GetNetNodes2_bn(net, nullptr);
    int config[4] = {-9, -9, -9, -9};
    int entries = 3;
    MostProbableConfig2_bn(all, config, &entries, 0);
    EXPECT_EQ(LastErrorNumber(), -3944);
    EXPECT_EQ(LastErrorMesg(), "the config vector passed has 3 entries, but it must have one for each node (i.e. 2 "
                               "entries) of the >-Bnodes");
    EXPECT_EQ(entries, -1);
    struct Case {
        int nth;
        int number;
    } cases[] = {{1, -5556}, {-1, -5556}};
    for (const Case& k : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        MostProbableConfig_bn(all, config, k.nth);
        EXPECT_EQ(LastErrorNumber(), k.number);
    }
    setting_bn* s = NewSetting_bn(all, false);
    ClearErrors_ihv(*env, XXX_ERR, false);
    MostProbableSetting_bn(nullptr, s, 2);
    EXPECT_EQ(LastErrorNumber(), -5608);
    EXPECT_EQ(LastErrorMesg(), "argument 'nth' should be 0 with this version of >-Jovira (it is 2)");
    DeleteSetting_bn(s);
    // A list other than the net's whole list, in its order.
    nodelist_bn* part = NewNodeList2_bn(0, net);
    AddNodeToList_bn(b, part, -10);
    AddNodeToList_bn(a, part, -10);
    ClearErrors_ihv(*env, XXX_ERR, false);
    entries = 2;
    MostProbableConfig2_bn(part, config, &entries, 0);
    EXPECT_EQ(LastErrorNumber(), -2350);
    EXPECT_EQ(entries, -1);
    DeleteNodeList_bn(part);
    ClearErrors_ihv(*env, XXX_ERR, false);
    MostProbableConfig_bn(nullptr, config, 0);
    EXPECT_EQ(LastErrorNumber(), -5110);
    MostProbableSetting_bn(nullptr, nullptr, 0);
    EXPECT_EQ(LastErrorNumber(), -5157);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// A NULL config vector for a list with nodes is refused at every checking
// level (it was written through); for an empty list there is nothing to
// write and the call succeeds.
TEST_F(MostProbTest, NullConfigIsRefusedNotWrittenThrough) {
    Bnode_bn* a = Node("A", 2);
    CPT(a, {0.3f, 0.7f});
    const nodelist_bn* all = GetNetNodes2_bn(net, nullptr);
    for (const int level : {1, 3, 4}) {   // no checks, regular, complete
        SCOPED_TRACE(level);
        ArgumentChecking_hv((checking_hv)level, env);
        ClearErrors_ihv(*env, XXX_ERR, false);
        MostProbableConfig_bn(all, nullptr, 0);
        EXPECT_EQ(LastErrorNumber(), -5557);
        EXPECT_EQ(LastErrorMesg(), "NULL passed for the config vector");
        ClearErrors_ihv(*env, XXX_ERR, false);
        int entries = 1;
        MostProbableConfig2_bn(all, nullptr, &entries, 0);
        EXPECT_EQ(LastErrorNumber(), -5557);
        EXPECT_EQ(entries, -1);
        // The net is as it was: the answer afterwards is the right one.
        ClearErrors_ihv(*env, XXX_ERR, false);
        int config = -9;
        MostProbableConfig_bn(all, &config, 0);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(config, 1);
    }
    ArgumentChecking_hv(REGULAR_CHECK, env);
    Bnet_bn* empty = new Bnet_bn("Empty", env);
    ClearErrors_ihv(*env, XXX_ERR, false);
    int entries = 0;
    MostProbableConfig2_bn(GetNetNodes2_bn(empty, nullptr), nullptr, &entries, 0);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(entries, 0);
    delete empty;
}

}  // namespace
