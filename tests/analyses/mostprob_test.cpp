// The exported most-probable-configuration functions: their refusals, and
// their answer against the arg-max of the enumerated joint distribution.
#include <random>
#include <vector>

#include "inference/random_net.h"
#include "jovira.h"

namespace {

class MostProbTest : public RandomNetTest {};

TEST_F(MostProbTest, ConfigIsTheArgMaxOfTheJoint) {
    std::mt19937 rng(21);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("T", env);
        RandomNet rn = Make(rng, 0, 5000, 6);
        const size_t n = rn.nodes.size();
        std::vector<int> state(n, -1);
        std::vector<std::vector<float>> lik(n);
        for (size_t i = 0; i < n; ++i)
            if (rng() % 4 == 0) {
                state[i] = (int)(rng() % (unsigned)rn.nodes[i]->getNumStates());
                Finding(rn.nodes[i], state[i]);
            }
        // The arg-max by enumeration, in the net's order.
        std::vector<int> x(n, 0), best;
        double top = -1;
        while (true) {
            double p = 1;
            for (size_t i = 0; i < n; ++i) {
                Bnode_bn* nd = rn.nodes[i];
                int row = 0;
                for (int q : rn.parents[i]) row = row * rn.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
                p *= nd->rel.probs->data[row * nd->getNumStates() + x[i]];
                if (state[i] >= 0 && x[i] != state[i]) p = 0;
            }
            if (p > top) top = p, best = x;
            size_t d = n;
            while (d-- > 0) {
                if (++x[d] < rn.nodes[d]->getNumStates()) break;
                x[d] = 0;
            }
            if (d == (size_t)-1) break;
        }
        ASSERT_GT(top, 0);
        const nodelist_bn* all = GetNetNodes2_bn(net, nullptr);
        std::vector<int> config(n, -9);
        int entries = (int)n;
        MostProbableConfig2_bn(all, config.data(), &entries, 0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(entries, (int)n);
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(config[(size_t)net->nodes.indexOf(rn.nodes[i])], best[i]) << rn.nodes[i]->getName();
        // The setting form gives the same, with no net passed.
        setting_bn* s = NewSetting_bn(all, false);
        MostProbableSetting_bn(nullptr, s, 0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(GetSettingState_bn(s, rn.nodes[i]), best[i]);
        DeleteSetting_bn(s);
    }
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
